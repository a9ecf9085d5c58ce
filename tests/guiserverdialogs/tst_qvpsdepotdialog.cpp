// The personal-server depot dialog against a small personal server on 127.0.0.1 that decrypts
// the ping with the MD5 of its password and answers as such a server does: the key file is
// written only after an answer that decrypts and repeats the request's time; error replies,
// answers under another key and stale answers are shown and store nothing; an edit keeps the
// depot's global id, refuses to replace a key it could not read and announces the new address.
// The dialog's side alone, with a fake of the network side it is handed: the ping it asks for and
// how it shows each answer.
#include "FakeNetworkAccess.h"
#include "GuiServerDialogsSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "SettingsServices.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "app/CDepotAccessKeys.h"
#include "cryptography/CHasher.h"
#include "cryptography/CPassPhraseSeal.h"
#include "cryptography/keystore/CSAES.h"
#include "gui/dialogs/CDialogEditQVPSDepot.h"
#include "gui/dialogs/IDepotAccessKeys.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// One password for both sides: the fake server derives its key from it, and fillAndTest() types it
// unless told otherwise.
const char *const cServerPassword = "server-pass";

// The key depends on the password alone, so dialog and server agree on it without exchanging
// anything, and another password gives another key.
QByteArray keyOf(const QByteArray &password)
{
    QByteArray key;
    CHasher::generateHash(password, key, CHasher::eMD5);
    return key;
}

// Encrypts or decrypts in one call and returns an empty array on failure. The server's handler
// relies on that to notice a request it cannot read.
QByteArray crypt(bool encrypt, const QByteArray &key, const QByteArray &data)
{
    // The output has to be allocated beforehand, and its size differs with the direction, so the
    // AES class is asked for the length that belongs to each.
    QByteArray out(
        encrypt ? CSAES::aes_encrypt_dest_len(data.size()) : CSAES::aes_decrypt_dest_len(data.size()), '\0');
    CSAESBuffer aes;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const bool ok = encrypt ? aes.aes_encrypt_data(k, key.size(), in, data.size(), o, out.size())
                            : aes.aes_decrypt_data(k, key.size(), in, data.size(), o, out.size());
    return ok ? out : QByteArray();
}

// Error replies travel as plain XML, not encrypted, since a server that could not decrypt has no
// common key to answer with. The message goes in unescaped, so a caller must pass text that is
// already valid XML, such as "&lt;" for "<".
QByteArray errorReply(int status, int code, const QByteArray &message)
{
    return "<?xml version=\"1.0\"?><quorvex><status>" + QByteArray::number(status) + "</status><errorcode>"
        + QByteArray::number(code) + "</errorcode><message>" + message + "</message></quorvex>";
}

} // namespace

// How a test answers through the fake probe; the probe's request is handed along.
using TPingAnswer = std::function<void(CFakeProbe &)>;
// Needed for the data column of this type, as for EAnswer below.
Q_DECLARE_METATYPE(TPingAnswer)

// How the fake server answers a ping.
enum EAnswer
{
    eSound,
    eWrongKey,
    eStaleTime,
    eEmpty,
    eStatus3,
    eBadPassword,
    eOtherError,
    eGarbage,
    eDeepNesting,
    eAttributeFlood
};
Q_DECLARE_METATYPE(EAnswer)

// The key files' answers as a test sets them; records what the dialog asked.
class CFakeDepotKeys : public IDepotAccessKeys
{
public:
    // Writes the question down before it answers, so the order of the calls can be compared later,
    // also when the answer is "unreadable".
    bool reload() override
    {
        asked << QStringLiteral("reload");
        return readable;
    }
    bool knowsWebDavDepot(
        const QString &hostUrl, const QString &startDir, const QString &userName) const override
    {
        asked << QStringLiteral("webdav ") + hostUrl + QLatin1Char(' ') + startDir + QLatin1Char(' ')
                + userName;
        return known;
    }
    bool knowsOwnServerDepot(const QString &hostUrl) const override
    {
        asked << QStringLiteral("server ") + hostUrl;
        return known;
    }
    // The defaults describe the case in which a depot may be created: files readable, depot not
    // known.
    bool readable = true;
    bool known = false;
    // Mutable because the two questions are const in the interface and still have to be recorded.
    mutable QStringList asked;
};

// serviceAnswers() and proxyLoginToldInTheStatusLine() hand the dialog a fake network side and
// check that m_Server was not asked. keyFilesAnswer() fakes the key files alone and keeps the
// loopback server.
class TstQVPSDepotDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void createWritesKey();
    void answers_data();
    void answers();
    void freeNumberedName();
    void editKeepsGlobalIdAndAnnounces();
    void editRefusesUnreadableKey();
    void duplicateRefused();
    void keyFilesAnswer_data();
    void keyFilesAnswer();
    void backupReplacesOlderCopy_data();
    void backupReplacesOlderCopy();
    void abortIdleCloses();
    void serviceAnswers_data();
    void serviceAnswers();
    void proxyLoginToldInTheStatusLine();

private:
    // The path ends with a separator, so tests append a file name directly. It must not be asked
    // for before the home is redirected, or it could point to the real user's keys.
    QString folder() const { return QV2GlobalData()->getLocalSAKFileFolder(true); }
    // Fills the create form and presses Next; the server's answer decides the rest.
    void fillAndTest(CDialogEditQVPSDepot &dialog, const QString &password = QLatin1String(cServerPassword));

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    CLoopbackHttpServer m_Server;
    // Read by the server's handler at the time of the request, so a test sets it before it presses
    // Next. init() puts it back to the sound answer.
    EAnswer m_Answer = eSound;
    CRecordingPrompter m_Prompter;
    // One object serves several tests although the key files change between them, because the
    // dialog reloads it before it asks, as keyFilesAnswer() shows.
    CDepotAccessKeys m_DepotKeys;
};

void TstQVPSDepotDialog::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    // Comes before the settings and the key folder are used, so that both lie in the temporary
    // directory.
    TestSupport::redirectHome(*m_Dir);
    qunsetenv("http_proxy");
    // The key files are encrypted with the local user name, so it must be set before the first one
    // is written and stay the same until it is read.
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
    CIniFileSettings::instance()->setTimeOut(10000);
    QVERIFY(m_Server.listen());
    // Plays the personal server: it decrypts the request with its own key, takes the request's
    // time out of it and builds the reply that m_Answer names. It captures this, which is sound
    // because m_Server is a member of the same object.
    m_Server.setHandler([this](const CLoopbackRequest &request) {
        const QByteArray key = keyOf(cServerPassword);
        const QByteArray plain = crypt(false, key, request.body);
        // Reached when the body cannot be decrypted, for instance after a wrong password. The
        // reply is a readable error with the code that eBadPassword uses as well.
        if (plain.isEmpty())
            return CLoopbackHttpServer::reply(200, errorReply(0, -25104, "decryption failed"));
        // The time is copied as text, not parsed: the group takes everything up to the next "<",
        // so what the dialog gets back is character for character what it sent. Without a match
        // captured(1) is empty.
        const QRegularExpression time(QStringLiteral("<requesttime>([^<]*)</requesttime>"));
        const QString requestTime = time.match(QString::fromLatin1(plain)).captured(1);
        // A sound answer needs two things: status 1 and the time of this very request. The cases
        // below spoil one thing or another about it.
        const QByteArray answer = "<quorvex><status>1</status><requesttime>" + requestTime.toLatin1()
            + "</requesttime></quorvex>";
        switch (m_Answer) {
        case eSound:
            return CLoopbackHttpServer::reply(200, crypt(true, key, answer));
        case eWrongKey:
            // The content is right, time included, and only the key is wrong, so the dialog has to
            // fail at decryption.
            return CLoopbackHttpServer::reply(200, crypt(true, keyOf("other"), answer));
        case eStaleTime:
            // The opposite case: the right key and status 1, but a time the dialog did not send.
            // It stands for an old answer that is played again.
            return CLoopbackHttpServer::reply(200,
                crypt(true, key,
                    "<quorvex><status>1</status><requesttime>2001-01-01 "
                    "00:00:00.000</requesttime></quorvex>"));
        case eEmpty:
            return CLoopbackHttpServer::reply(200, QByteArray());
        case eStatus3:
            return CLoopbackHttpServer::reply(200, errorReply(3, 0, ""));
        case eBadPassword:
            return CLoopbackHttpServer::reply(200, errorReply(0, -25104, ""));
        case eOtherError:
            // Escaped here because errorReply() inserts it as it is; answers_data() expects the
            // dialog to show "disk <full>".
            return CLoopbackHttpServer::reply(200, errorReply(0, -1, "disk &lt;full&gt;"));
        case eGarbage:
            return CLoopbackHttpServer::reply(200, QByteArray("not encrypted at all, just bytes"));
        // The request's time repeated under the right key, in a form out of the XML bound.
        case eDeepNesting:
            // With quorvex as level 1 and the forty x elements as levels 2 to 41, the time stands
            // at level 42. The document is well formed, so it is its depth that must get it
            // refused.
            return CLoopbackHttpServer::reply(200,
                crypt(true, key,
                    "<quorvex>" + QByteArray("<x>").repeated(40) + "<requesttime>" + requestTime.toLatin1()
                        + "</requesttime>" + QByteArray("</x>").repeated(40) + "</quorvex>"));
        case eAttributeFlood: {
            QByteArray flood = "<quorvex";
            // Makes a0 to a99, a hundred different names, because XML forbids the same attribute
            // twice in one element. The document stays well formed and is refused for the number
            // alone.
            for (int i = 0; i < 100; ++i)
                flood += " a" + QByteArray::number(i) + "=\"\"";
            return CLoopbackHttpServer::reply(200,
                crypt(true, key,
                    flood + "><requesttime>" + requestTime.toLatin1() + "</requesttime></quorvex>"));
        }
        }
        // Not reached for a value of EAnswer, as each case returns. It gives the lambda a result
        // on the remaining path.
        return QByteArray();
    });
}

// Empties the key folder before each test and row. A key left by an earlier one would take the
// name "MyQVPSDepot" and, having the same server address, would also get the next depot refused as
// a duplicate.
void TstQVPSDepotDialog::init()
{
    m_Answer = eSound;
    m_Server.clearRequests();
    m_Prompter.boxes.clear();
    QDir dir(folder());
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        QVERIFY(QFile::remove(entry.absoluteFilePath()));
}

void TstQVPSDepotDialog::fillAndTest(CDialogEditQVPSDepot &dialog, const QString &password)
{
    Ui_DialogEditQVPSDepot &ui = dialog.form();
    ui.lnEditQVPSUrl->setText(QStringLiteral("http://127.0.0.1"));
    ui.lnEditQVPSPort->setText(QString::number(m_Server.port()));
    ui.lnEditQVPSPassword->clear();
    QTest::keyClicks(ui.lnEditQVPSPassword, password);
    // A disabled button would ignore the click. A failure here ends just this helper, and the
    // calling test runs on.
    QVERIFY(ui.pshBtnNext->isEnabled());
    ui.pshBtnNext->click();
}

void TstQVPSDepotDialog::createWritesKey()
{
    CDialogEditQVPSDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    m_Prompter.install();
    QSignalSpy changed(&dialog, &CDialogEditQVPSDepot::doDepotDataChanged);
    // true prepares the form for a new depot and false for an edit of an existing one, which must
    // have its data set beforehand. It comes before show().
    dialog.prepare(true);
    dialog.show();
    // The proposed name when the key folder is empty; freeNumberedName() covers the case in which
    // it is taken.
    QCOMPARE(dialog.form().lnEditQVPSDepotName->text(), QStringLiteral("MyQVPSDepot"));
    QCOMPARE(dialog.form().lblQVPSTextUrl->text(), QStringLiteral("QVPS URL:"));
    fillAndTest(dialog);
    // Set after the answer has been accepted and the key file written, so the event loop has to
    // run until then.
    QTRY_VERIFY(dialog.m_DepotSaved);
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("Depot successfully created."));
    // Once the depot is saved, Close takes the place of Next, so the same form cannot be sent
    // again.
    QVERIFY(dialog.form().pshBtnClose->isVisible());
    QVERIFY(!dialog.form().pshBtnNext->isVisible());
    // A new depot is not announced by this signal. An edit is, as editKeepsGlobalIdAndAnnounces()
    // checks.
    QCOMPARE(changed.count(), 0);

    // The request went encrypted: no readable command, no password.
    QCOMPARE(m_Server.requests().size(), 1);
    const CLoopbackRequest request = m_Server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/octet-stream"));
    // The command is inside the encrypted body, so its name must not be readable there. The two
    // checks below look at the other places where the password could show: the address and a login
    // header.
    QVERIFY(!request.body.contains("ping"));
    QVERIFY(!request.target.contains(cServerPassword));
    QVERIFY(request.header("Authorization").isEmpty());

    const QString path = folder() + QStringLiteral("MyQVPSDepot.sakp");
    QCOMPARE(dialog.m_SAKFilePath, path);
    bool loaded = false;
    // Reads the file back from disk instead of asking the dialog, so the checks below are about
    // what was really stored.
    const CServerAccessKeyFile key = loadUserKey(path, &loaded);
    QVERIFY(loaded);
    QCOMPARE(key.getType(), CServerAccessKeyFile::eQVP);
    // Address and port come from two fields and are kept as one address with its scheme.
    QCOMPARE(key.getHostUrl(), QStringLiteral("http://127.0.0.1:%1").arg(m_Server.port()));
    QCOMPARE(key.getHostName(), QStringLiteral("MyQVPSDepot"));
    QCOMPARE(key.getPassword(), QLatin1String(cServerPassword));
    QCOMPARE(key.getOwnerName(), QV2GlobalData()->getLocalUserNameAtRegserver());
    // The form has no such field: the id of a new depot is made while it is created.
    QVERIFY(!key.getGlobalDepotID().isEmpty());
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // loadUserKey() got the password back from this file, and here its text is missing in the raw
    // bytes, so it is stored encrypted.
    QVERIFY(!raw.readAll().contains(cServerPassword));

    // Can be ticked after the depot is saved; Close is what writes the key's path as the default
    // into the settings.
    dialog.form().chkBoxMakeDefault->setChecked(true);
    dialog.form().pshBtnClose->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(CIniFileSettings::instance()
                 ->readSettings(QStringLiteral("server"))
                 .value(QStringLiteral("defaultAccessKey"))
                 .toString(),
        path);
}

// The texts are compared with the dialog's character for character. Five of the rows share the
// decryption message: another key, a wrong time, garbage and the two oversized documents look the
// same to the user.
void TstQVPSDepotDialog::answers_data()
{
    QTest::addColumn<EAnswer>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("another key") << eWrongKey
                                 << "Decryption error: Failed to decrypt request from the QVPS server!";
    QTest::newRow("stale answer") << eStaleTime
                                  << "Decryption error: Failed to decrypt request from the QVPS server!";
    QTest::newRow("empty") << eEmpty << "Server response is empty! Check QVPS log file.";
    QTest::newRow("status 3") << eStatus3 << "Unkwown status returned: 3";
    // The password typed is the right one; the server's error code alone brings up this message.
    QTest::newRow("wrong password") << eBadPassword
                                    << "Decryption failed: The password you entered seems to be different to "
                                       "the one you defined in the QVPS!";
    QTest::newRow("other error") << eOtherError << "Unkwown error occured: disk <full>";
    QTest::newRow("garbage") << eGarbage
                             << "Decryption error: Failed to decrypt request from the QVPS server!";
    QTest::newRow("deep nesting") << eDeepNesting
                                  << "Decryption error: Failed to decrypt request from the QVPS server!";
    QTest::newRow("attribute flood") << eAttributeFlood
                                     << "Decryption error: Failed to decrypt request from the QVPS server!";
}

void TstQVPSDepotDialog::answers()
{
    QFETCH(EAnswer, answer);
    QFETCH(QString, message);
    // Set before Next is pressed, because the handler reads it when the request arrives.
    m_Answer = answer;
    CDialogEditQVPSDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    m_Prompter.install();
    dialog.prepare(true);
    dialog.show();
    fillAndTest(dialog);
    QTRY_COMPARE(dialog.form().lblInfo->text(), message);
    QVERIFY(!dialog.m_DepotSaved);
    // After a failure the form is open for another try, and no key file has been left behind.
    QVERIFY(dialog.form().pshBtnNext->isEnabled());
    QVERIFY(dialog.form().lnEditQVPSUrl->isEnabled());
    QVERIFY(!QFile::exists(folder() + QStringLiteral("MyQVPSDepot.sakp")));
}

void TstQVPSDepotDialog::freeNumberedName()
{
    // Empty files are enough: the choice of a name looks at which files exist and not at what they
    // contain. With the plain name and "(2)" taken, "(3)" is the first free one.
    QFile taken(folder() + QStringLiteral("MyQVPSDepot.sakp"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    QFile taken2(folder() + QStringLiteral("MyQVPSDepot(2).sakp"));
    QVERIFY(taken2.open(QIODevice::WriteOnly));
    taken2.close();
    CDialogEditQVPSDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    dialog.prepare(true);
    QCOMPARE(dialog.form().lnEditQVPSDepotName->text(), QStringLiteral("MyQVPSDepot(3)"));
    // The path follows from the name and is fixed by prepare(), before anything is asked or
    // written.
    QCOMPARE(dialog.m_SAKFilePath, folder() + QStringLiteral("MyQVPSDepot(3).sakp"));
}

void TstQVPSDepotDialog::editKeepsGlobalIdAndAnnounces()
{
    const QString path = folder() + QStringLiteral("Office.sakp");
    {
        // Written in a block of its own, so the object is gone before the dialog opens the same
        // file.
        CServerAccessKeyFile key(path);
        // User name and pass phrase have to be set before save(), since they are what the file is
        // encrypted with; loadUserKey() and the dialog could not read it otherwise.
        key.setCryptUserName(QV2GlobalData()->getLocalUserName());
        key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
        key.setType(CServerAccessKeyFile::eQVP);
        key.setVersion(QV2GlobalData()->getSAKFileVersion());
        key.setGlobalDepotID("DEPOT-1");
        key.setHostUrl(QStringLiteral("http://old.example:37655"));
        key.setHostName(QStringLiteral("Office"));
        key.setPassword(QStringLiteral("old"));
        QVERIFY(key.save(true, true));
    }
    CDialogEditQVPSDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    m_Prompter.install();
    QSignalSpy changed(&dialog, &CDialogEditQVPSDepot::doDepotDataChanged);
    // An edit takes its starting values from these members, so they are filled in before
    // prepare(false) puts them into the form.
    dialog.m_SAKFilePath = path;
    dialog.m_DepotName = QStringLiteral("Office");
    dialog.m_DepotUrl = QStringLiteral("http://old.example");
    dialog.m_DepotPort = QStringLiteral("37655");
    dialog.m_DepotPassword = QStringLiteral("old");
    dialog.prepare(false);
    dialog.show();
    // The name cannot be changed in an edit, so the changed key goes back into Office.sakp.
    QVERIFY(!dialog.form().lnEditQVPSDepotName->isEnabled());
    // Replaces the old address, port and password with those of the test server; the id is the one
    // thing that must survive.
    fillAndTest(dialog);
    QTRY_VERIFY(dialog.m_DepotSaved);
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("Changes successfully updated."));
    const CServerAccessKeyFile key = loadUserKey(path);
    // The id comes from the old file. If the edit wrote a fresh key with a new id, the depot would
    // no longer be recognised as the same one.
    QCOMPARE(key.getGlobalDepotID(), QByteArray("DEPOT-1"));
    QCOMPARE(key.getHostUrl(), QStringLiteral("http://127.0.0.1:%1").arg(m_Server.port()));
    QCOMPARE(changed.count(), 1);
    const QList<QVariant> args = changed.first();
    QCOMPARE(args.at(0).toByteArray(), QByteArray("DEPOT-1"));
    QCOMPARE(args.at(1).toString(), QStringLiteral("127.0.0.1:%1").arg(m_Server.port()));
    QCOMPARE(args.at(2).toUInt(), 5u);
    QVERIFY(args.at(3).toByteArray().isEmpty());
    QVERIFY(args.at(4).toByteArray().isEmpty());
}

void TstQVPSDepotDialog::editRefusesUnreadableKey()
{
    const QString path = folder() + QStringLiteral("Broken.sakp");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a key");
    file.close();
    CDialogEditQVPSDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    m_Prompter.install();
    QSignalSpy changed(&dialog, &CDialogEditQVPSDepot::doDepotDataChanged);
    dialog.m_SAKFilePath = path;
    dialog.m_DepotName = QStringLiteral("Broken");
    dialog.m_DepotUrl = QStringLiteral("http://old.example");
    dialog.prepare(false);
    dialog.show();
    fillAndTest(dialog);
    // The server would give a sound answer here, as init() set it, so it is the unreadable old key
    // that stops the save. Its global id cannot be known, and writing a new file would lose it.
    QTRY_COMPARE(dialog.form().lblInfo->text(), QStringLiteral("Error: failed to load server access key."));
    QVERIFY(!dialog.m_DepotSaved);
    QCOMPARE(changed.count(), 0);
    // The file object was closed after writing and is opened again, so this reads what is on the
    // disk now: the same bytes as before.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("not a key"));
}

void TstQVPSDepotDialog::duplicateRefused()
{
    {
        CServerAccessKeyFile key(folder() + QStringLiteral("Existing.sakp"));
        key.setCryptUserName(QV2GlobalData()->getLocalUserName());
        key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
        key.setType(CServerAccessKeyFile::eQVP);
        key.setVersion(QV2GlobalData()->getSAKFileVersion());
        key.setGlobalDepotID("DEPOT-2");
        // The address alone matches what fillAndTest() enters. File name and global id are
        // different, so it is the address that makes the depot a duplicate.
        key.setHostUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_Server.port()));
        QVERIFY(key.save(true, true));
    }
    CDialogEditQVPSDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    m_Prompter.install();
    dialog.prepare(true);
    dialog.show();
    fillAndTest(dialog);
    // Compared without waiting, because the refusal comes before any request is sent. The count of
    // 0 at the end confirms that.
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("Das Anlegen des Depots wird verweigert!"));
    QCOMPARE(m_Prompter.boxes,
        QStringList {QStringLiteral(
            "Anlegen fehlgeschlagen!|Sie haben bereits ein identisches Depotfile fuer diesen QVPS-Zugang!")});
    QCOMPARE(m_Server.requests().size(), 0);
}

void TstQVPSDepotDialog::keyFilesAnswer_data()
{
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("created");
    QTest::newRow("new depot") << true << false << true;
    QTest::newRow("depot already known") << true << true << false;
    // If the files cannot be read, a duplicate cannot be ruled out, so the answer is a refusal
    // even though "known" is false.
    QTest::newRow("key files unreadable") << false << false << false;
}

// Whether a depot may be created is the key files' answer the dialog was given: a known depot or
// unreadable files refuse it before the server is asked.
void TstQVPSDepotDialog::keyFilesAnswer()
{
    QFETCH(bool, readable);
    QFETCH(bool, known);
    QFETCH(bool, created);
    CFakeDepotKeys keys;
    keys.readable = readable;
    keys.known = known;
    CDialogEditQVPSDepot dialog(keys, TestSupport::networkAccess());
    m_Prompter.install();
    dialog.prepare(true);
    dialog.show();
    fillAndTest(dialog);
    const QString server = QStringLiteral("server http://127.0.0.1:%1").arg(m_Server.port());
    if (created) {
        // The second question is needed because time passes while the server is asked, and a key
        // for the same address could have appeared meanwhile.
        QTRY_VERIFY(dialog.m_DepotSaved);
        // Asked before the test and again before the key file is written.
        QCOMPARE(
            keys.asked, QStringList({QStringLiteral("reload"), server, QStringLiteral("reload"), server}));
        QVERIFY(m_Prompter.boxes.isEmpty());
        QCOMPARE(m_Server.requests().size(), 1);
        return;
    }
    // When reload() fails the dialog stops there: its question about the address would be answered
    // from files that were not read.
    QCOMPARE(keys.asked,
        readable ? QStringList({QStringLiteral("reload"), server}) : QStringList {QStringLiteral("reload")});
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("Das Anlegen des Depots wird verweigert!"));
    QCOMPARE(m_Prompter.boxes,
        QStringList {QStringLiteral(
            "Anlegen fehlgeschlagen!|Sie haben bereits ein identisches Depotfile fuer diesen QVPS-Zugang!")});
    QCOMPARE(m_Server.requests().size(), 0);
    QVERIFY(!dialog.m_DepotSaved);
}

void TstQVPSDepotDialog::backupReplacesOlderCopy_data()
{
    // What stands in the backup folder before; whether the backup has its pass phrase.
    QTest::addColumn<QString>("older");
    QTest::addColumn<bool>("passPhrase");
    QTest::addColumn<bool>("sealed");
    // The value "key" asks for a readable older key, "other" for a file of the user's own, and an
    // empty value for no file. "sealed" tells whether a new sealed copy must stand there
    // afterwards.
    QTest::newRow("unsealed copy of an older version") << "key" << true << true;
    QTest::newRow("no copy yet") << "" << true << true;
    // Whatever else stands there is the user's: kept.
    QTest::newRow("a file of another kind") << "other" << true << false;
    // Without the pass phrase nothing leaves the device there.
    QTest::newRow("no pass phrase") << "key" << false << false;
}

void TstQVPSDepotDialog::backupReplacesOlderCopy()
{
    QFETCH(QString, older);
    QFETCH(bool, passPhrase);
    QFETCH(bool, sealed);
    // A folder for each row, named after it, such as "backups/no copy yet/", so that no row finds
    // the copy of another. The closing slash lets the file name be appended below.
    const QString backups = m_Dir->filePath(QStringLiteral("backups/%1/").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(backups));
    CIniFileSettings *settings = CIniFileSettings::instance();
    settings->setDepotFilesPath(backups);
    settings->setPSSFilesPath(backups);
    const QString phrase = QStringLiteral("carry phrase");
    // The least number of iterations the class allows, to keep the test quick. An empty key stands
    // for a backup without a pass phrase.
    settings->setPSSBackupKey(passPhrase
            ? CPassPhraseSeal::newKey(phrase, CPassPhraseSeal::cMinimumIterations)
            : CPassPhraseSeal::TKey());
    // The backup has the same file name as the key, and "MyQVPSDepot" is what the dialog proposes,
    // since init() left the key folder empty.
    const QString copy = backups + QStringLiteral("MyQVPSDepot.sakp");
    QByteArray before;
    if (older == QLatin1String("key")) {
        // The copy an older version made: the key file as the key folder holds it.
        CServerAccessKeyFile key(copy);
        key.setType(CServerAccessKeyFile::eQVP);
        key.setVersion(QV2GlobalData()->getSAKFileVersion());
        key.setGlobalDepotID("OLDER");
        key.setHostUrl(QStringLiteral("http://127.0.0.1:1"));
        key.setPassword(QStringLiteral("older password"));
        key.setCryptUserName(QV2GlobalData()->getLocalUserName());
        key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
        QVERIFY(key.save(true, true));
    } else if (older == QLatin1String("other")) {
        QFile other(copy);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("the user's own notes");
        other.close();
    }
    // Remembers the bytes of the older copy, for the rows in which it must stay untouched.
    if (!older.isEmpty()) {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }
    CDialogEditQVPSDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    dialog.prepare(true);
    dialog.show();
    fillAndTest(dialog);
    QTRY_VERIFY(dialog.m_DepotSaved);
    // The key as the dialog wrote it into its own folder, to compare with the copy.
    QFile original(dialog.m_SAKFilePath);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray own = original.readAll();
    QFile after(copy);
    QByteArray now;
    if (after.open(QIODevice::ReadOnly))
        now = after.readAll();
    // Either a sealed copy has replaced what was there, or the old bytes are still there
    // unchanged. A missing file would leave "now" empty and fail both branches, since the rows
    // that keep a file all start with one.
    if (sealed) {
        // Sealed under the backup's pass phrase, private, never the key folder's bytes.
        QVERIFY(CPassPhraseSeal::isSealed(now));
        QVERIFY(now != own);
        // Octal 0600: the owner may read and write, nobody else has access.
        QCOMPARE(TestSupport::fileMode(copy), 0600);
        QByteArray document;
        QCOMPARE(CPassPhraseSeal::open(now, phrase, 1 << 20, document), CPassPhraseSeal::eOpened);
        // Loaded without the user name and pass phrase that the local key file needs, so the carry
        // phrase alone is enough to get the password out of a backup.
        CServerAccessKeyFile opened;
        QVERIFY(opened.loadFromString(QString::fromUtf8(document)));
        QCOMPARE(opened.getPassword(), QLatin1String(cServerPassword));
        QCOMPARE(opened.getType(), CServerAccessKeyFile::eQVP);
    } else {
        QCOMPARE(now, before);
    }
    // The settings object lives on after this test, and init() does not reset these values. Left
    // in place, they would make later tests write backups too.
    settings->setDepotFilesPath(QString());
    settings->setPSSFilesPath(QString());
    settings->setPSSBackupKey(CPassPhraseSeal::TKey());
}

void TstQVPSDepotDialog::abortIdleCloses()
{
    CDialogEditQVPSDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    dialog.prepare(true);
    dialog.show();
    // With no check running this button closes the dialog at once, without asking the server.
    dialog.form().pshBtnDecline->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TstQVPSDepotDialog::serviceAnswers_data()
{
    QTest::addColumn<bool>("makes"); // the network side has the transport
    QTest::addColumn<TPingAnswer>("answer");
    QTest::addColumn<QString>("info");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("reloads"); // the network settings read again
    const QString unreachable = QStringLiteral("Could not connect to Host!");
    // The reply has to be built when the probe is asked: the request's time is known only from its
    // body, which the fake keeps in lastBody.
    QTest::newRow("sound answer") << true << TPingAnswer([](CFakeProbe &p) {
        // The server's answer: the request's time, under the password's key.
        const QByteArray plain = crypt(false, keyOf(cServerPassword), p.lastBody);
        const QRegularExpression time(QStringLiteral("<requesttime>([^<]*)</requesttime>"));
        const QByteArray requestTime = time.match(QString::fromLatin1(plain)).captured(1).toLatin1();
        emit p.pinged(crypt(true, keyOf(cServerPassword),
            "<quorvex><status>1</status><requesttime>" + requestTime + "</requesttime></quorvex>"));
    }) << "Depot successfully created."
                                  << true << 1;
    // An answer that came through counts as one reload of the network settings even if its content
    // is useless. The rows in which no answer arrived expect 0.
    QTest::newRow("empty answer") << true << TPingAnswer([](CFakeProbe &p) { emit p.pinged(QByteArray()); })
                                  << "Server response is empty! Check QVPS log file." << false << 1;
    QTest::newRow("time-out") << true << TPingAnswer([](CFakeProbe &p) { emit p.timeOut(); }) << unreachable
                              << false << 0;
    QTest::newRow("proxy error") << true << TPingAnswer([](CFakeProbe &p) {
        emit p.proxyError(QNetworkReply::ProxyNotFoundError);
    }) << unreachable << false << 0;
    // The proxy's login, in the words the rest of the program tells it in: the depot's password is
    // not at fault.
    QTest::newRow("proxy refused")
        << true << TPingAnswer([](CFakeProbe &p) { emit p.proxyAuthenticationFailed(); })
        << "Depot http://127.0.0.1:%1: a proxy on the way to the server asks for a login of its own (HTTP "
           "status 407): enter the proxy and its login in the network settings"
        << false << 0;
    QTest::newRow("refused login") << true << TPingAnswer([](CFakeProbe &p) {
        emit p.transferError(int(AProtocol::eAuthenticationFailed));
    }) << "Authentication failed!" << false
                                   << 0;
    // The answer is an empty function here, which would throw when called; serviceAnswers() calls
    // it only in rows that have a transport.
    QTest::newRow("no transport") << false << TPingAnswer() << unreachable << false << 0;
}

// The test of the access asks the network side it was handed for one encrypted ping to the
// server's address (the own protocol's transport) and shows its answer; no server is asked.
void TstQVPSDepotDialog::serviceAnswers()
{
    QFETCH(bool, makes);
    QFETCH(TPingAnswer, answer);
    QFETCH(QString, info);
    QFETCH(bool, saved);
    QFETCH(int, reloads);
    CFakeNetworkAccess network;
    // Set before the dialog presses Next, because it decides whether the request for a transport
    // is met or comes back with nothing.
    network.makes = makes;
    CDialogEditQVPSDepot dialog(m_DepotKeys, network);
    m_Prompter.install();
    dialog.prepare(true);
    dialog.show();
    fillAndTest(dialog);
    QCOMPARE(network.transports, QList<INetworkAccess::ETransport> {INetworkAccess::eHttp});
    if (makes) {
        QVERIFY(network.probe);
        // The personal server's address travels as http.
        QCOMPARE(network.probe->asked.size(), 1);
        // The question mark right after the port shows that a query follows with no path before
        // it; the command itself is looked for in the encrypted body.
        QVERIFY2(network.probe->asked.first().startsWith(
                     QStringLiteral("ping http://127.0.0.1:%1?").arg(m_Server.port())),
            qPrintable(network.probe->asked.first()));
        QVERIFY(!network.probe->lastBody.isEmpty());
        QVERIFY(!network.probe->lastBody.contains("ping"));
        answer(*network.probe);
    }
    // Waits, since the text may appear after the signal has been handled. arg() is applied just to
    // the texts that contain %1.
    QTRY_COMPARE(
        dialog.form().lblInfo->text(), info.contains(QLatin1String("%1")) ? info.arg(m_Server.port()) : info);
    QCOMPARE(dialog.m_DepotSaved, saved);
    QCOMPARE(network.reloads, reloads);
    QCOMPARE(m_Server.requests().size(), 0);
    // Counts the files themselves: one new key after a saved depot, and an empty folder otherwise,
    // which init() guarantees at the start.
    QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), saved ? 1 : 0);
    if (!makes)
        QVERIFY(!network.probe);
}

// A proxy that asks for its login at every attempt: each attempt tells it in the dialog's status
// line, with no box over the dialog and no hint at a wrong password left from a failure before.
void TstQVPSDepotDialog::proxyLoginToldInTheStatusLine()
{
    CFakeNetworkAccess network;
    network.makes = true;
    CDialogEditQVPSDepot dialog(m_DepotKeys, network);
    m_Prompter.install();
    dialog.prepare(true);
    dialog.show();
    fillAndTest(dialog);
    QVERIFY(network.probe);
    // Ends the first attempt with another failure, so the first pass of the loop starts with an
    // old message in the status line.
    emit network.probe->proxyError(QNetworkReply::ProxyNotFoundError);
    QTRY_VERIFY(dialog.form().pshBtnNext->isEnabled());
    const QString proxyLine = QStringLiteral(
        "Depot http://127.0.0.1:%1: a proxy on the way to the server asks for a login of its own (HTTP "
        "status 407): enter the proxy and its login in the network settings")
                                  .arg(m_Server.port());
    // The first pass reports the login on the probe that has just failed. At its end fillAndTest()
    // starts a new attempt, and the next pass answers that one, so four attempts are started and
    // the last stays unanswered.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The failure comes on the heels of another one of the same attempt, as a proxy's may.
        emit network.probe->proxyAuthenticationFailed();
        QTRY_COMPARE(dialog.form().lblInfo->text(), proxyLine);
        // The hint at the depot's password sits in the tool tip of the frame, not in the label, so
        // it has to be checked separately.
        QVERIFY2(!dialog.form().frameInfo->toolTip().contains(QLatin1String("password")),
            qPrintable(dialog.form().frameInfo->toolTip()));
        QVERIFY(dialog.form().pshBtnNext->isEnabled());
        QVERIFY(!dialog.m_DepotSaved);
        fillAndTest(dialog);
        QVERIFY(network.probe);
    }
    // Checked after the loop, so a box from any of the attempts would be found; the message prints
    // those that were shown.
    QVERIFY2(m_Prompter.boxes.isEmpty(), qPrintable(m_Prompter.boxes.join(QLatin1Char('\n'))));
    QCOMPARE(m_Server.requests().size(), 0);
}

QTEST_MAIN(TstQVPSDepotDialog)
#include "tst_qvpsdepotdialog.moc"
