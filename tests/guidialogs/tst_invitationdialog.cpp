// The invitation page: invitations of both kinds from the private server, the password of a
// protected one, the answers, and the recovery and rejoin of a space from an access file in a
// temporary folder. Modal calls are answered through the dialogs' seam.
#include "DBAPITestSupport.h"
#include "ModalAnswers.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "RegServerCom/InvitationInfo.h"
#include "app/CSpaceAccessFiles.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "dbapi/CInvitationEntry.h"
#include "gui/dialogs/CDialogInvitation.h"
#include "gui/dialogs/ISpaceAccessFiles.h"
#include "gui/forms/SideWindowInvitation.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGridLayout>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString cPassword = QStringLiteral("correct horse");
const QString cKey = QStringLiteral("space-key-of-thirty-two-bytes-32");
const QString cHostile = QStringLiteral("<b>Eve</b> & co");

// Under a fixed IV: which wrong passwords pass a bare padding check is the same on every run.
QString sealed(const QString &value, const QString &password)
{
    CStaticDataCrypter crypter(password,
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray out;
    QByteArray key;
    QByteArray iv = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
    if (!crypter.encrypt(value.toUtf8(), out, key, iv))
        return QString();
    return QString::fromLatin1(out.toHex());
}

// Near misses of the right password and unrelated ones, the same list on every run.
QStringList wrongPasswords(int count)
{
    QStringList wrong;
    for (int i = 0; wrong.size() < count; ++i) {
        QString guess = i % 2
            ? cPassword + QString::number(i, 36)
            : QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5)
                                      .toBase64()
                                      .left(1 + i % 14));
        if (i % 3 == 0 && !guess.isEmpty())
            guess[i % guess.size()] = QChar(ushort(0x21 + i % 0x5E));
        if (guess != cPassword)
            wrong << guess;
    }
    return wrong;
}

// The address element's padding alone: how the password was judged before.
bool paddingPasses(CStaticDataCrypter &crypter, const QString &url, const QString &password)
{
    QByteArray plain;
    return crypter.setPassPhrase(password)
        && crypter.decrypt(QByteArray::fromHex(sealed(url, cPassword).toLatin1()), plain);
}

// An invitation document; with a password its three protected elements are sealed by it.
QString document(const QString &url, const QString &password = QString(), bool withRights = true)
{
    auto value = [&](const QString &text) { return password.isEmpty() ? text : sealed(text, password); };
    QString xml
        = QStringLiteral("<document distributor=\"quorvex\" version=\"1\">"
                         "<Comment>Welcome aboard</Comment><DirCount>3</DirCount><FileCount>42</FileCount>"
                         "<ArchSize>3145728</ArchSize><SpaceURL>%1</SpaceURL><SpaceKey>%2</SpaceKey>")
              .arg(value(url), value(cKey));
    if (withRights)
        xml += QStringLiteral("<SpaceRights>%1</SpaceRights>").arg(value(QStringLiteral("1025")));
    return xml + QStringLiteral("</document>");
}

} // namespace

// Access files as a test tells them; records what the inbox wrote.
class CFakeAccessFiles : public ISpaceAccessFiles
{
public:
    std::unique_ptr<CPSSFile> read(const QString &path) override
    {
        calls << QStringLiteral("read ") + QFileInfo(path).fileName();
        if (!readable)
            return nullptr;
        std::unique_ptr<CPSSFile> file(CPSSFile::newRecord(path));
        file->m_SpaceName = QStringLiteral("Fake");
        file->m_GlobalOwnerName = QStringLiteral("carl::reg.example");
        return file;
    }
    std::unique_ptr<CPSSFile> newRecord(const QString &path) override
    {
        return std::unique_ptr<CPSSFile>(CPSSFile::newRecord(path));
    }
    bool save(CPSSFile &file) override
    {
        calls << QStringLiteral("save ") + QFileInfo(file.m_FilePath).fileName() + QLatin1Char(' ')
                + (file.m_SpacePath.isEmpty() ? QStringLiteral("-") : QStringLiteral("folder"));
        return true;
    }
    bool isOwn(const QString &) const override { return own; }
    QString ownCopyOf(const QString &path) override { return path; }

    bool readable = true;
    bool own = true;
    QStringList calls;
};

class TstInvitationDialog : public QObject
{
    Q_OBJECT

private:
    unsigned int store(const QString &space, const QByteArray &globalID, const QString &text,
        unsigned int type, int minutesAgo)
    {
        unsigned int id = 0;
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        if (!m_Fixture->api().insertInvitation(7, QStringLiteral("reg.example"), text, type, space, cHostile,
                QLatin1String(globalID), at, id))
            return 0;
        return id;
    }

    struct SPage
    {
        QWidget window;
        QWidget *container = nullptr;
        CSideWindowInvitationsList list;
        CSideWindowInvitationProfile profile;
        CSpaceAccessFiles accessFiles;
        std::unique_ptr<CDialogInvitation> dialog;
    };

    // With `files` null the page writes the program's access files.
    std::unique_ptr<SPage> page(CDBAPI *db, ISpaceAccessFiles *files = nullptr)
    {
        auto p = std::make_unique<SPage>();
        auto *layout = new QGridLayout(&p->window);
        p->container = new QWidget(&p->window);
        layout->addWidget(p->container, 0, 0);
        auto *inner = new QGridLayout(p->container);
        p->dialog = std::make_unique<CDialogInvitation>(
            db, files ? *files : p->accessFiles, &p->list, &p->profile, &p->window);
        p->dialog->setupUi(p->container, inner);
        p->window.resize(640, 560);
        return p;
    }

    // The message of the strip while it is open or opening.
    QString shownError(SPage &p) const
    {
        return p.dialog->messageFrame().isOpening() ? p.dialog->form().lblInvitationErrors->text()
                                                    : QString();
    }

    bool invoke(SPage &p, const char *slot) const { return QMetaObject::invokeMethod(p.dialog.get(), slot); }

    // Where this device keeps its copy of an access file chosen elsewhere.
    static QString ownCopy(const QString &file)
    {
        return QDir(QV2GlobalData()->localPSSFileFolder(true)).filePath(QFileInfo(file).fileName());
    }

    QStringList invitationRows(const QByteArray &globalID) const
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT Type, LEFT(MessageText, 10) FROM tbl_invitation WHERE GlobalID = '%1' "
                           "ORDER BY ID")
                .arg(QLatin1String(globalID)));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<InvitationInfo *>();
        m_Dir = std::make_unique<TestSupport::TempDir>();
        QVERIFY(m_Dir->isValid());
        m_Fixture = std::make_unique<DBAPITest::CFixture>("invitationdialog");
        QVERIFY(m_Fixture->isValid());
        QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
        m_Spaces = QDir(m_Dir->path()).canonicalPath() + QStringLiteral("/spaces/");
        QVERIFY(QDir().mkpath(m_Spaces));
        CIniFileSettings::instance()->setDefaultSpacesPath(m_Spaces);
        CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
        m_Controller = std::make_unique<CSpaceController>();
        QVERIFY(m_Fixture->addSpace(
            QStringLiteral("Known"), "GKNOWN", m_Dir->path() + QStringLiteral("/known/")));
        m_Controller->onInitModel();
        m_Answers = std::make_unique<CModalAnswers>();
    }
    void cleanupTestCase()
    {
        m_Answers.reset();
        m_Controller->finalize();
        m_Controller.reset();
        m_Fixture.reset();
    }
    void init()
    {
        QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_invitation")));
        m_Answers->clear();
    }

    // Both kinds are listed newest first; an invitation to a space held already, one whose text
    // is no document and a refusal are not.
    void listsBothKinds()
    {
        const unsigned int plain
            = store(QStringLiteral("Alpha"), "GALPHA", document(QStringLiteral("dav://h/a")), 1, 30);
        store(QStringLiteral("Beta"), "GBETA", document(QStringLiteral("davs://h/b"), cPassword), 15, 10);
        const unsigned int known
            = store(QStringLiteral("Known"), "GKNOWN", document(QStringLiteral("dav://h/k")), 1, 5);
        const unsigned int broken
            = store(QStringLiteral("Broken"), "GBROKEN", QStringLiteral("<document><x>"), 1, 4);
        store(QStringLiteral("Refused"), "GREFUSED", QStringLiteral("no"), 2, 3);
        auto p = page(&m_Fixture->api());
        QSignalSpy ignored(p->dialog.get(), &CDialogInvitation::doIgnoreInvitation);
        QSignalSpy counts(p->dialog.get(), &CDialogInvitation::doInvitationsCount);
        QVERIFY(p->dialog->init());
        QCOMPARE(ignored.size(), 2);
        QCOMPARE(ignored.at(0).at(0).toUInt(), broken);
        QCOMPARE(ignored.at(1).at(0).toUInt(), known);
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.at(0).at(0).toInt(), 2);
        QCOMPARE(p->list.rowCount(), 2);
        QCOMPARE(p->list.item(0, 0)->text(), QStringLiteral("Beta"));
        QCOMPARE(p->list.item(1, 1)->text(), cHostile);

        // The newest, protected one is shown: the password frame, Accept off until the password.
        Ui_FrameRecover &f = p->dialog->form();
        QCOMPARE(p->dialog->currentIndex(), 0);
        QCOMPARE(f.lblInvitationInfo->text(), QStringLiteral("(1/2)"));
        QVERIFY(f.framePassword->isVisibleTo(&p->window));
        QVERIFY(!f.pshBtnInvitationAccept->isEnabled());
        QCOMPARE(shownError(*p), QStringLiteral("You need a password to join this Space"));
        QCOMPARE(f.lblInvitationFromInfo->text(), cHostile);
        QCOMPARE(f.lblInvitationFromInfo->textFormat(), Qt::PlainText);
        QCOMPARE(f.lblInvitationFilesInfo->text(), QStringLiteral("42"));
        QCOMPARE(f.lblInvitationSpaceSizeInfo->text(), QStringLiteral("3.0 MB"));
        QCOMPARE(f.txtBrowserInvitationText->toPlainText(), QStringLiteral("Welcome aboard"));
        QCOMPARE(p->dialog->spacePath(), m_Spaces);
        QVERIFY(!f.pshBtnInvitationPrevious->isEnabled());
        QVERIFY(f.pshBtnInvitationNext->isEnabled());

        // The next one is plain: no password frame, Accept on.
        QTest::mouseClick(f.pshBtnInvitationNext, Qt::LeftButton);
        QCOMPARE(p->dialog->currentIndex(), 1);
        QCOMPARE(f.lblInvitationInfo->text(), QStringLiteral("(2/2)"));
        QVERIFY(!f.framePassword->isVisibleTo(&p->window));
        QVERIFY(f.pshBtnInvitationAccept->isEnabled());
        QVERIFY(shownError(*p).isEmpty());
        QCOMPARE(p->dialog->invitations().at(1)->getID(), plain);

        // A reload keeps the invitation shown.
        QVERIFY(p->dialog->init());
        QCOMPARE(p->dialog->currentIndex(), 1);
    }

    void noInvitations()
    {
        auto p = page(&m_Fixture->api());
        QSignalSpy counts(p->dialog.get(), &CDialogInvitation::doInvitationsCount);
        QVERIFY(!p->dialog->init());
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.at(0).at(0).toInt(), 0);
    }

    void password_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("wrong") << QStringLiteral("correct hors") << false;
        QTest::newRow("other case") << QStringLiteral("Correct horse") << false;
        QTest::newRow("right") << cPassword << true;
    }
    void password()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        store(QStringLiteral("Beta"), "GBETA", document(QStringLiteral("davs://h/b"), cPassword), 15, 10);
        auto p = page(&m_Fixture->api());
        QVERIFY(p->dialog->init());
        QTest::keyClicks(p->dialog->form().lnEditPassword, typed);
        QCOMPARE(p->dialog->form().pshBtnInvitationAccept->isEnabled(), enabled);
        QCOMPARE(shownError(*p).isEmpty(), enabled);
        // The row itself stays protected until it is accepted.
        QCOMPARE(p->dialog->invitations().at(0)->getType(), INV_TYPE_INVITE_ENCRYPTED);
        QCOMPARE(invitationRows("GBETA").size(), 1);
        QVERIFY(invitationRows("GBETA").at(0).startsWith(QLatin1String("15|")));
    }

    // Thousands of wrong passwords against one invitation: Accept stays off for every one of
    // them, though the padding of what they decrypt passes for some.
    void noWrongPasswordTaken()
    {
        const QString url = QStringLiteral("davs://h/b");
        store(QStringLiteral("Beta"), "GBETA", document(url, cPassword), 15, 10);
        auto p = page(&m_Fixture->api());
        QVERIFY(p->dialog->init());
        QLineEdit *edit = p->dialog->form().lnEditPassword;
        QPushButton *accept = p->dialog->form().pshBtnInvitationAccept;
        CStaticDataCrypter crypter(cPassword,
            CEncryptionSettings(
                CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
        QStringList padded;
        QStringList taken;
        {
            // Thousands of refused decryptions: kept out of the output.
            const TestSupport::LogCapture log;
            for (const QString &guess : wrongPasswords(5000)) {
                if (paddingPasses(crypter, url, guess))
                    padded << guess;
                edit->setText(guess);
                if (accept->isEnabled())
                    taken << guess;
            }
            QVERIFY(!log.contains(QStringLiteral("correct key")));
        }
        QVERIFY2(!padded.isEmpty(), "the list holds no password that passes the padding");
        QCOMPARE(taken, QStringList());
        edit->setText(cPassword);
        QVERIFY(accept->isEnabled());
    }

    // Accepting the protected invitation stores it plain for the program, sealed on the server,
    // in place of the protected row; the record carries the plain document and the choices.
    void acceptProtected()
    {
        store(QStringLiteral("Alpha"), "GALPHA", document(QStringLiteral("dav://h/a")), 1, 30);
        store(QStringLiteral("Beta"), "GBETA", document(QStringLiteral("davs://h/b"), cPassword), 15, 10);
        auto p = page(&m_Fixture->api());
        QVERIFY(p->dialog->init());
        p->profile.setProfileValue(QStringLiteral("profile/firstName"), QStringLiteral("Anna"));
        p->profile.setProfileValue(QStringLiteral("profile/phone"), QString());
        Ui_FrameRecover &f = p->dialog->form();
        QTest::keyClicks(f.lnEditPassword, cPassword);
        QTest::mouseClick(f.chkBoxCurrentVersion, Qt::LeftButton);
        QSignalSpy accepted(p->dialog.get(), &CDialogInvitation::doAccept);
        QSignalSpy closed(p->dialog.get(), &CDialogInvitation::doClose);
        QTest::mouseClick(f.pshBtnInvitationAccept, Qt::LeftButton);
        QCOMPARE(accepted.size(), 1);
        std::unique_ptr<InvitationInfo, IGuardedEmit::Releaser> info(
            accepted.at(0).at(0).value<InvitationInfo *>());
        QVERIFY(info);
        QCOMPARE(info->invitationType, 1u);
        QCOMPARE(info->spaceName, QStringLiteral("Beta"));
        QCOMPARE(info->globalSpaceID, QStringLiteral("GBETA"));
        QCOMPARE(info->spaceFolder, m_Spaces);
        QVERIFY(!info->metadataOnly);
        QVERIFY(info->currentVersionsOnly);
        QCOMPARE(info->profileValues.value(QStringLiteral("profile/firstName")).toString(),
            QStringLiteral("Anna"));
        QVERIFY(!info->profileValues.contains(QStringLiteral("profile/phone")));
        QVERIFY(info->invitationText.contains(QLatin1String("<SpaceURL>davs://h/b</SpaceURL>")));
        QVERIFY(info->invitationText.contains(QStringLiteral("<SpaceKey>%1</SpaceKey>").arg(cKey)));
        QVERIFY(info->invitationText.contains(QLatin1String("<SpaceRights>1025</SpaceRights>")));
        QVERIFY(info->invitationText.contains(QLatin1String("<Comment>Welcome aboard</Comment>")));

        // One row for the space, of the plain kind, its secrets sealed for the local user.
        const QStringList rows = invitationRows("GBETA");
        QCOMPARE(rows, QStringList {QStringLiteral("1|qvsealed1:")});
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_invitation WHERE MessageText LIKE '%%1%'")
                         .arg(cKey)),
            0);
        QCOMPARE(info->invitationID,
            m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_invitation WHERE GlobalID = 'GBETA'"))
                .at(0)
                .toUInt());

        // The access file of the space holds the choices.
        const QString pss = accepted.at(0).at(1).toString();
        QCOMPARE(pss,
            CPSSFile::createPssFilePath(
                QStringLiteral("anna"), QStringLiteral("Beta"), QDate::currentDate()));
        std::unique_ptr<CPSSFile> file(CPSSFile::readFromFile(pss));
        QVERIFY(file);
        QCOMPARE(file->m_SpacePath, m_Spaces);
        QVERIFY(file->m_OnlyCurrent);

        QCOMPARE(shownError(*p), QStringLiteral("Invitation Succesful"));
        QCOMPARE(f.frameErrors->property("green").toBool(), true);
        QVERIFY(!f.pshBtnInvitationAccept->isEnabled());
        QCOMPARE(p->dialog->invitations().size(), 1);
        // After the pause the invitation left is shown; the next pause is shorter.
        QTRY_COMPARE_WITH_TIMEOUT(f.lblInvitationInfo->text(), QStringLiteral("(1/1)"), 10000);
        QCOMPARE(p->dialog->showNextDelay(), 2500);
        QVERIFY(f.pshBtnInvitationAccept->isEnabled());
        QTest::mouseClick(f.pshBtnInvitationAccept, Qt::LeftButton);
        QCOMPARE(accepted.size(), 2);
        IGuardedEmit::deleteEvent(accepted.at(1).at(0).value<InvitationInfo *>());
        QVERIFY(closed.wait(10000));
    }

    void acceptRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("folderThere");
        QTest::addColumn<QString>("message");
        const QString update
            = QStringLiteral("Ihre Quorvex-Version unterstuetzt das Protokoll fuer die neue Einladung "
                             "noch nicht.\nBitte fuehren Sie ein Update Ihrer Quorvex Software durch!");
        QTest::newRow("ftp") << "ftp://h/a" << false << update;
        QTest::newRow("no scheme") << "h/a" << false << update;
        QTest::newRow("upper case dav") << "DAV://h/a" << false << QString();
        QTest::newRow("folder of that name") << "dav://h/a" << true << QString();
    }
    void acceptRefused()
    {
        QFETCH(QString, url);
        QFETCH(bool, folderThere);
        QFETCH(QString, message);
        store(QStringLiteral("Gamma"), "GGAMMA", document(url), 1, 10);
        auto p = page(&m_Fixture->api());
        QVERIFY(p->dialog->init());
        QDir(m_Spaces + QStringLiteral("Gamma")).removeRecursively();
        if (folderThere)
            QVERIFY(QDir().mkpath(m_Spaces + QStringLiteral("Gamma")));
        QSignalSpy accepted(p->dialog.get(), &CDialogInvitation::doAccept);
        QVERIFY(invoke(*p, "onAccept"));
        if (message.isEmpty() && !folderThere) {
            QCOMPARE(accepted.size(), 1);
            IGuardedEmit::deleteEvent(accepted.at(0).at(0).value<InvitationInfo *>());
            return;
        }
        QCOMPARE(accepted.size(), 0);
        QCOMPARE(p->dialog->invitations().size(), 1);
        if (folderThere)
            QVERIFY(!shownError(*p).isEmpty());
        else
            QCOMPARE(shownError(*p), message);
        QDir(m_Spaces + QStringLiteral("Gamma")).removeRecursively();
    }

    // A wrong password decrypts nothing: the row and the database stay as they were.
    void wrongPasswordOnAccept()
    {
        store(QStringLiteral("Beta"), "GBETA", document(QStringLiteral("davs://h/b"), cPassword), 15, 10);
        store(QStringLiteral("Delta"), "GDELTA", document(QStringLiteral("davs://h/d"), cPassword, false), 15,
            20);
        auto p = page(&m_Fixture->api());
        QVERIFY(p->dialog->init());
        QSignalSpy accepted(p->dialog.get(), &CDialogInvitation::doAccept);
        QTest::keyClicks(p->dialog->form().lnEditPassword, QStringLiteral("nope"));
        QVERIFY(invoke(*p, "onAccept"));
        QCOMPARE(shownError(*p), QStringLiteral("Unable to decrypt Invitation"));
        // The second lacks its rights element: the right password does not make it plain.
        QVERIFY(invoke(*p, "onNext"));
        QTest::keyClicks(p->dialog->form().lnEditPassword, cPassword);
        QVERIFY(invoke(*p, "onAccept"));
        QCOMPARE(shownError(*p), QStringLiteral("Unable to decrypt Invitation"));
        QCOMPARE(accepted.size(), 0);
        for (const CInvitationEntry *entry : p->dialog->invitations())
            QCOMPARE(entry->getType(), INV_TYPE_INVITE_ENCRYPTED);
        QVERIFY(invitationRows("GBETA").at(0).startsWith(QLatin1String("15|")));
        QVERIFY(invitationRows("GDELTA").at(0).startsWith(QLatin1String("15|")));
    }

    void decline()
    {
        for (int i = 0; i < 3; ++i)
            store(QStringLiteral("S%1").arg(i), "GS" + QByteArray::number(i),
                document(QStringLiteral("dav://h")), 1, 10 * (i + 1));
        auto p = page(&m_Fixture->api());
        QVERIFY(p->dialog->init());
        QSignalSpy declined(p->dialog.get(), &CDialogInvitation::doDecline);
        QSignalSpy closed(p->dialog.get(), &CDialogInvitation::doClose);
        QVERIFY(invoke(*p, "onNext"));
        QVERIFY(invoke(*p, "onNext"));
        QCOMPARE(p->dialog->currentIndex(), 2);
        // Declining the last shows the one before it at once.
        QTest::mouseClick(p->dialog->form().pshBtnInvitationDecline, Qt::LeftButton);
        QCOMPARE(declined.size(), 1);
        std::unique_ptr<InvitationInfo, IGuardedEmit::Releaser> info(
            declined.at(0).at(0).value<InvitationInfo *>());
        QCOMPARE(info->spaceName, QStringLiteral("S2"));
        QCOMPARE(info->globalSpaceID, QStringLiteral("GS2"));
        QCOMPARE(info->inviterName, cHostile);
        QCOMPARE(info->inviterRegServer, QStringLiteral("reg.example"));
        QCOMPARE(p->dialog->currentIndex(), 1);
        QCOMPARE(p->dialog->form().lblInvitationInfo->text(), QStringLiteral("(2/2)"));
        QCOMPARE(p->list.rowCount(), 2);
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(p->dialog->form().pshBtnInvitationDecline, Qt::LeftButton);
            IGuardedEmit::deleteEvent(declined.last().at(0).value<InvitationInfo *>());
        }
        QCOMPARE(declined.size(), 3);
        QCOMPARE(closed.size(), 1);
        QVERIFY(p->dialog->invitations().isEmpty());
    }

    void options()
    {
        store(QStringLiteral("Alpha"), "GALPHA", document(QStringLiteral("dav://h/a")), 1, 30);
        auto p = page(&m_Fixture->api());
        QVERIFY(p->dialog->init());
        Ui_FrameRecover &f = p->dialog->form();
        QTest::mouseClick(f.chkBoxMetadata, Qt::LeftButton);
        QTest::mouseClick(f.chkBoxCurrentVersion, Qt::LeftButton);
        QVERIFY(!f.chkBoxMetadata->isChecked());
        QVERIFY(f.chkBoxCurrentVersion->isChecked());
        QTest::mouseClick(f.chkBoxMetadata, Qt::LeftButton);
        QVERIFY(!f.chkBoxCurrentVersion->isChecked());
        QTest::mouseClick(f.chkBoxMetadata, Qt::LeftButton);
        QVERIFY(!f.chkBoxMetadata->isChecked() && !f.chkBoxCurrentVersion->isChecked());

        QTest::mouseClick(f.checkBxShowPassword, Qt::LeftButton);
        QCOMPARE(f.lnEditPassword->echoMode(), QLineEdit::Normal);

        // The folder choice starts in the default folder; a cancel keeps the folder.
        const QString other = m_Dir->path() + QStringLiteral("/other");
        QVERIFY(QDir().mkpath(other));
        m_Answers->folders << other;
        QTest::mouseClick(f.pshBtnSpacePath, Qt::LeftButton);
        QCOMPARE(p->dialog->spacePath(), other + QLatin1Char('/'));
        QCOMPARE(m_Answers->boxes.last(),
            QStringLiteral("Bitte waehlen Sie ein Verzeichnis in welchem QV die Spaces anlegen soll.|")
                + m_Spaces);
        QTest::mouseClick(f.pshBtnSpacePath, Qt::LeftButton);
        QCOMPARE(p->dialog->spacePath(), other + QLatin1Char('/'));
        QCOMPARE(f.lblPathInfo->toolTip(), other + QLatin1Char('/'));
    }

    void accessFilesAnswer_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("own file without a folder")
            << true << true << QStringList {"read x.pss", "save x.pss folder"};
        QTest::newRow("another device's file") << true << false << QStringList {"read x.pss"};
        QTest::newRow("unreadable") << false << true << QStringList {"read x.pss"};
    }
    // The recovery page shows the access file the inbox was given and writes back only a file
    // of this device, with the folder now named in it.
    void accessFilesAnswer()
    {
        QFETCH(bool, readable);
        QFETCH(bool, own);
        QFETCH(QStringList, calls);
        CFakeAccessFiles files;
        files.readable = readable;
        files.own = own;
        auto p = page(&m_Fixture->api(), &files);
        QCOMPARE(p->dialog->recoverSpaceByPSS(m_Dir->path() + QStringLiteral("/nowhere/x.pss")), readable);
        QCOMPARE(files.calls, calls);
        if (readable) {
            QCOMPARE(p->dialog->form().lblSpaceNameInfo->text(), QStringLiteral("Fake"));
            QCOMPARE(p->dialog->form().lblInvitationFromInfo->text(), QStringLiteral("carl"));
        }
    }

    // A space access file in a temporary folder fills the page for a recovery and for a rejoin.
    void accessFile_data()
    {
        QTest::addColumn<bool>("recover");
        QTest::addColumn<bool>("backup");
        QTest::newRow("recover, backup kept") << true << true;
        QTest::newRow("recover, no backup") << true << false;
        QTest::newRow("rejoin") << false << true;
    }
    void accessFile()
    {
        QFETCH(bool, recover);
        QFETCH(bool, backup);
        const QString path = m_Dir->path() + QStringLiteral("/import/anna_Omega.pss");
        QVERIFY(QDir().mkpath(m_Dir->path() + QStringLiteral("/import")));
        QFile::remove(path);
        const QString folder = m_Dir->path() + QStringLiteral("/recovered");
        {
            std::unique_ptr<CPSSFile> file(CPSSFile::newRecord(path));
            file->m_SpaceName = QStringLiteral("Omega");
            file->m_GlobalSpaceID = QStringLiteral("GOMEGA");
            file->m_GlobalOwnerName = QStringLiteral("bert::reg.example");
            file->m_SpacePath = folder;
            file->m_OnlyMeta = true;
            QVERIFY(file->saveToFile());
        }
        auto p = page(&m_Fixture->api());
        Ui_FrameRecover &f = p->dialog->form();
        QVERIFY(recover ? p->dialog->recoverSpaceByPSS(path) : p->dialog->reenterSpaceByPSS(path));
        QCOMPARE(p->dialog->mode(), recover ? CDialogInvitation::eRecover : CDialogInvitation::eRejoin);
        QCOMPARE(f.lblInvitationFromInfo->text(), QStringLiteral("bert"));
        QCOMPARE(f.lblSpaceNameInfo->text(), QStringLiteral("Omega"));
        // Date, size and files are an invitation's: the file does not tell them, the page leaves
        // their rows out instead of showing stand-ins.
        for (QLabel *row : {f.lblInvitationDate, f.lblInvitationDateInfo, f.lblInvitationSpaceSize,
                 f.lblInvitationSpaceSizeInfo, f.lblInvitationFiles, f.lblInvitationFilesInfo})
            QVERIFY2(!row->isVisibleTo(&p->window), qPrintable(row->objectName()));
        QVERIFY(f.lblInvitationFromInfo->isVisibleTo(&p->window));
        QCOMPARE(p->dialog->spacePath(), folder + QLatin1Char('/'));
        QVERIFY(f.chkBoxMetadata->isChecked());
        QCOMPARE(f.frameRecover->isVisibleTo(&p->window), recover);
        QCOMPARE(f.frameReenter->isVisibleTo(&p->window), !recover);
        QVERIFY(!f.frameInvitation->isVisibleTo(&p->window));
        QCOMPARE(f.lblInvitationInfoText->text(),
            recover ? QStringLiteral("Recover Space by PSS.") : QStringLiteral("Rejoin Space by PSS."));

        QSignalSpy recovered(p->dialog.get(), &CDialogInvitation::doRecoverSpace);
        QSignalSpy rejoined(p->dialog.get(), &CDialogInvitation::doReenterSpaceByPSS);
        QSignalSpy closed(p->dialog.get(), &CDialogInvitation::doClose);
        if (recover) {
            QVERIFY(f.chkBoxBackupSpaceFolder->isChecked());
            if (!backup) {
                QTest::mouseClick(f.chkBoxBackupSpaceFolder, Qt::LeftButton);
                QCOMPARE(m_Answers->boxes,
                    QStringList {
                        QStringLiteral("Space Recovery|We recommend not to disable the backup checkbox!")});
            }
            QVERIFY(f.pshBtnRecover->isEnabled());
            QTest::mouseClick(f.pshBtnRecover, Qt::LeftButton);
            QCOMPARE(recovered.size(), 1);
            QCOMPARE(recovered.at(0).at(0).toString(), path);
            QCOMPARE(recovered.at(0).at(1).toBool(), !backup);
        } else {
            QTest::mouseClick(f.pshBtnRejoinAccept, Qt::LeftButton);
            QCOMPARE(rejoined.size(), 1);
            // The rejoin goes on from this device's own copy of the file, into the folder confirmed.
            QCOMPARE(rejoined.at(0).at(0).toString(), ownCopy(path));
            QCOMPARE(rejoined.at(0).at(1).toString(), folder + QLatin1Char('/'));
        }
        QCOMPARE(closed.size(), 1);
        // The folder goes back into the file with its trailing "/": for a rejoin into this
        // device's copy, the file it came from keeps what it named.
        std::unique_ptr<CPSSFile> file(CPSSFile::readFromFile(recover ? path : ownCopy(path)));
        QVERIFY(file);
        QCOMPARE(file->m_SpacePath, folder + QLatin1Char('/'));
        QVERIFY(file->m_OnlyMeta);
        if (!recover) {
            std::unique_ptr<CPSSFile> source(CPSSFile::readFromFile(path));
            QVERIFY(source);
            QCOMPARE(source->m_SpacePath, folder);
            QVERIFY(QFile::remove(ownCopy(path)));
        }
    }

    // A second device on the machine of the device that made the space: the file names that
    // device's folder, where the space's folder stands already. The rejoin offers this device's
    // folder for spaces instead, and what is chosen goes into this device's copy only.
    void ownCopyKeepsAnotherSpacesFileOfTheSameName()
    {
        const auto record = [](const QString &at, const QString &globalID) {
            std::unique_ptr<CPSSFile> file(CPSSFile::newRecord(at));
            file->m_SpaceName = QStringLiteral("Tau");
            file->m_GlobalSpaceID = globalID;
            file->m_GlobalOwnerName = QStringLiteral("anna::reg.example");
            file->m_SpacePath = QStringLiteral("/nowhere/");
            return file->saveToFile();
        };
        const QString carried = m_Dir->path() + QStringLiteral("/import/anna_Tau.pss");
        QVERIFY(QDir().mkpath(m_Dir->path() + QStringLiteral("/import")));
        QVERIFY(QDir().mkpath(QV2GlobalData()->localPSSFileFolder(true)));
        QVERIFY(record(ownCopy(carried), QStringLiteral("GOTHER")));
        QVERIFY(record(carried, QStringLiteral("GTAU")));
        const QString copy = CPSSManager::ownCopyOf(carried);
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("anna_Tau (2).pss"));
        std::unique_ptr<CPSSFile> kept(CPSSFile::readFromFile(ownCopy(carried)));
        QVERIFY(kept);
        QCOMPARE(kept->m_GlobalSpaceID, QStringLiteral("GOTHER"));
        // The same space carried again refreshes its own copy instead of making a third.
        QCOMPARE(CPSSManager::ownCopyOf(carried), copy);
        QFile::remove(copy);
        QFile::remove(ownCopy(carried));
    }

    void rejoinOffersThisDevicesFolder_data()
    {
        QTest::addColumn<bool>("creatorFolderTaken");
        QTest::addColumn<bool>("choose");
        QTest::newRow("creator's folder taken: own folder offered") << true << false;
        QTest::newRow("creator's folder taken: another chosen") << true << true;
        QTest::newRow("creator's folder free here: kept") << false << false;
    }
    void rejoinOffersThisDevicesFolder()
    {
        QFETCH(bool, creatorFolderTaken);
        QFETCH(bool, choose);
        const QString creator = QDir(m_Dir->path()).canonicalPath() + QStringLiteral("/creator/");
        QVERIFY(QDir().mkpath(creator));
        QDir(creator + QStringLiteral("Sigma")).removeRecursively();
        if (creatorFolderTaken)
            QVERIFY(QDir().mkpath(creator + QStringLiteral("Sigma")));
        const QString path = m_Dir->path() + QStringLiteral("/import/anna_Sigma.pss");
        QVERIFY(QDir().mkpath(m_Dir->path() + QStringLiteral("/import")));
        QFile::remove(path);
        {
            std::unique_ptr<CPSSFile> file(CPSSFile::newRecord(path));
            file->m_SpaceName = QStringLiteral("Sigma");
            file->m_GlobalSpaceID = QStringLiteral("GSIGMA");
            file->m_GlobalOwnerName = QStringLiteral("anna::reg.example");
            file->m_SpacePath = creator;
            QVERIFY(file->saveToFile());
        }
        const QString other = QDir(m_Dir->path()).canonicalPath() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(other));
        auto p = page(&m_Fixture->api());
        Ui_FrameRecover &f = p->dialog->form();
        QVERIFY(p->dialog->reenterSpaceByPSS(path));
        const QString offered = creatorFolderTaken ? m_Spaces : creator;
        QCOMPARE(p->dialog->spacePath(), offered);
        QCOMPARE(f.lblPathInfo->toolTip(), offered);
        QVERIFY(f.pshBtnRejoinAccept->isEnabled());
        if (choose) {
            m_Answers->folders << other;
            QTest::mouseClick(f.pshBtnSpacePath, Qt::LeftButton);
            QCOMPARE(p->dialog->spacePath(), other + QLatin1Char('/'));
        }
        QSignalSpy rejoined(p->dialog.get(), &CDialogInvitation::doReenterSpaceByPSS);
        QTest::mouseClick(f.pshBtnRejoinAccept, Qt::LeftButton);
        QCOMPARE(rejoined.size(), 1);
        QCOMPARE(rejoined.at(0).at(0).toString(), ownCopy(path));
        std::unique_ptr<CPSSFile> copy(CPSSFile::readFromFile(ownCopy(path)));
        QVERIFY(copy);
        QCOMPARE(copy->m_SpacePath, choose ? other + QLatin1Char('/') : offered);
        QCOMPARE(copy->m_GlobalSpaceID, QStringLiteral("GSIGMA"));
        // The file of the device that made the space still names its own folder.
        std::unique_ptr<CPSSFile> source(CPSSFile::readFromFile(path));
        QVERIFY(source);
        QCOMPARE(source->m_SpacePath, creator);
        QVERIFY(QFile::remove(ownCopy(path)));
    }

    // The folder a carried file names is offered only when it is this user's alone; a folder the
    // person chooses that is not is refused on the page, with the reason.
    void rejoinRefusesFoldersNotTheUsers_data()
    {
        QTest::addColumn<QString>("named"); // "@x": under the test folder, made with the mode below
        QTest::addColumn<QString>("mode"); // octal; empty: not made
        QTest::addColumn<bool>("stranger"); // the folder is given to another user
        QTest::addColumn<bool>("offeredOwn"); // this device's folder for spaces is offered instead
        QTest::newRow("relative") << "../../x/"
                                  << "" << false << true;
        QTest::newRow("another user's 0777 folder") << "@shared"
                                                    << "777" << true << true;
        QTest::newRow("a folder others may write") << "@open"
                                                   << "757" << false << true;
        QTest::newRow("a sticky shared folder") << "@tmp"
                                                << "1777" << false << false;
        QTest::newRow("an own folder") << "@mine"
                                       << "755" << false << false;
    }
    void rejoinRefusesFoldersNotTheUsers()
    {
        QFETCH(QString, named);
        QFETCH(QString, mode);
        QFETCH(bool, stranger);
        QFETCH(bool, offeredOwn);
        if (::geteuid() != 0 && stranger)
            QSKIP("handing a folder to another user needs root");
        static int run = 0;
        const QString top = QDir(m_Dir->path()).canonicalPath() + QStringLiteral("/trust%1").arg(++run);
        QVERIFY(QDir().mkpath(top));
        QString folder = named;
        if (named.startsWith(QLatin1Char('@'))) {
            folder = top + QLatin1Char('/') + named.mid(1) + QLatin1Char('/');
            QVERIFY(QDir().mkpath(folder));
            const QByteArray native = QFile::encodeName(folder);
            QVERIFY(::chmod(native.constData(), mode.toUInt(nullptr, 8)) == 0);
            if (stranger)
                QVERIFY(::chown(native.constData(), 54321, 54321) == 0);
        }
        const QString path = m_Dir->path() + QStringLiteral("/import/anna_Rho%1.pss").arg(run);
        QVERIFY(QDir().mkpath(m_Dir->path() + QStringLiteral("/import")));
        {
            std::unique_ptr<CPSSFile> file(CPSSFile::newRecord(path));
            file->m_SpaceName = QStringLiteral("Rho");
            file->m_GlobalSpaceID = QStringLiteral("GRHO%1").arg(run);
            file->m_GlobalOwnerName = QStringLiteral("anna::reg.example");
            file->m_SpacePath = folder;
            QVERIFY(file->saveToFile());
        }
        auto p = page(&m_Fixture->api());
        Ui_FrameRecover &f = p->dialog->form();
        QVERIFY(p->dialog->reenterSpaceByPSS(path));
        QCOMPARE(p->dialog->spacePath(), offeredOwn ? m_Spaces : folder);
        QVERIFY(f.pshBtnRejoinAccept->isEnabled());

        // The same folder chosen by hand is refused where it is not the user's alone.
        if (named.startsWith(QLatin1Char('@'))) {
            m_Answers->folders << folder;
            QTest::mouseClick(f.pshBtnSpacePath, Qt::LeftButton);
            QCOMPARE(p->dialog->spacePath(), folder);
            QCOMPARE(f.pshBtnRejoinAccept->isEnabled(), !offeredOwn);
            if (offeredOwn) {
                const QString shown = f.lblInvitationErrors->text();
                QVERIFY2(shown.contains(QDir::cleanPath(folder)), qPrintable(shown));
                QVERIFY2(shown.contains(stranger ? QStringLiteral("belongs to another user")
                                                 : QStringLiteral("Other users may write")),
                    qPrintable(shown));
            }
        }
        QFile::remove(path);
    }

    void accessFileCancelAndUnreadable()
    {
        const QString garbage = m_Dir->path() + QStringLiteral("/garbage.pss");
        QVERIFY(TestSupport::writeFile(garbage, "not an access file"));
        auto p = page(&m_Fixture->api());
        QSignalSpy recovered(p->dialog.get(), &CDialogInvitation::doRecoverSpace);
        QVERIFY(!p->dialog->recoverSpaceByPSS(garbage));
        QCOMPARE(p->dialog->mode(), CDialogInvitation::eRecover);
        QCOMPARE(p->dialog->pssFile(), garbage);
        QVERIFY(p->dialog->form().chkBoxBackupSpaceFolder->isChecked());
        // Its write fails too: nothing leaves, the page stays.
        QVERIFY(invoke(*p, "onRecoverSpace"));
        QCOMPARE(recovered.size(), 0);

        // A file that is not there is refused; nothing is made in its name.
        const QString fresh = m_Dir->path() + QStringLiteral("/fresh.pss");
        QVERIFY(!p->dialog->reenterSpaceByPSS(fresh));
        QVERIFY(!QFileInfo::exists(fresh));
        QSignalSpy closed(p->dialog.get(), &CDialogInvitation::doClose);
        QTest::mouseClick(p->dialog->form().pshBtnRejoinCancel, Qt::LeftButton);
        QCOMPARE(closed.size(), 1);
    }

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    QString m_Spaces;
    std::unique_ptr<CModalAnswers> m_Answers;
};

QTEST_MAIN(TstInvitationDialog)
#include "tst_invitationdialog.moc"
