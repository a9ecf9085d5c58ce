// Pictures of every page of the space wizard with realistic content, and of both summary results,
// for a person to look at.
#include "TestSupport.h"
#include "UserHome.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "gui/dialogs/CModalPrompt.h"
#include "spaceWizard/CDialogMembersInvite.h"
#include "spaceWizard/CMemberWizardSideWindow.h"
#include "spaceWizard/CSpaceCreateNew.h"
#include "spaceWizard/CSpaceCreator.h"
#include "spaceWizard/CSpaceExistingChoose.h"
#include "spaceWizard/CSpaceSummary.h"
#include "spaceWizard/CSpaceWizType.h"
#include "spaceWizard/CWizardDepotEditor.h"
#include "spaceWizard/MemberInviteWizard.h"

#include <QStandardItemModel>

#include <QDir>
#include <QtTest>

// Builds the pages and dialogs of the member and space wizards, fills them with sample content and
// writes each one to a PNG through save(). initTestCase() runs first and sets up what both tests
// share: a redirected home, the local user name, an automatic answer to prompts and fixed sources
// of rights. There are few comparisons, so a pass mainly means that each picture could be taken
// and written. The space pages are created on their own, so the test calls their initPage() and
// result slots in the order the page needs.
class TstWizardScreenshots : public QObject
{
    Q_OBJECT

private:
    // A failed QVERIFY returns from this helper only: the test is marked as failed, but its caller
    // goes on to the next picture. As a plain private method it is not run as a test.
    void save(QWidget &widget, const char *name)
    {
        widget.show();
        // Grabbing waits until the window system has exposed the window, so that layout and sizes
        // are settled in the picture.
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        const QString path = QStringLiteral(QV_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
        QVERIFY(widget.grab().save(path));
        widget.hide();
    }

    // A member, so the directory lasts as long as the test object and serves both tests.
    TestSupport::TempDir m_Dir;

private slots:
    void initTestCase()
    {
        // The home is redirected before the first use of the global data, which the tests later
        // ask for folders and settings.
        TestSupport::redirectHome(m_Dir);
        QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
        // Nobody is there to press a button, so each prompt that reaches this handler is answered
        // with Ok.
        CModalPrompt::setMessageAnswerer([](const CModalPrompt::Request &) { return QMessageBox::Ok; });
        CInvitableSpaceProxy::setRightsSource(
            [](unsigned int spaceID, QFlags<CRightMap::ERightFlag> &rights) {
                // Space 7, the one the member wizard is started with, gets 2047, which is the
                // eleven lowest bits set. For other spaces the id itself serves as the rights
                // value, so 1345 yields rights 1345.
                rights = QFlags<CRightMap::ERightFlag>(spaceID == 7 ? 2047 : int(spaceID));
                return true;
            });
        CMemberRightsSource::setMemberRights(
            [](unsigned int, const QString &name, QFlags<CRightMap::ERightFlag> &rights) {
                // Only dora has rights on record, whatever the space; for other names the lookup
                // reports failure and leaves the rights untouched.
                if (name != QLatin1String("dora"))
                    return false;
                rights = QFlags<CRightMap::ERightFlag>(1345);
                return true;
            });
    }

    void memberWizard()
    {
        MemberInviteWizard wizard;
        // Plays the part of the receiver of setSpaceInfo: it packs the name and id into invitation
        // data and sends them back for the subtitle. It is connected before startWizard(), so a
        // request made during the start is answered too.
        connect(&wizard, &MemberInviteWizard::setSpaceInfo, &wizard, [&wizard](QString name, quint32 id) {
            CInvitationData data(INV_TYPE_INVITE);
            data.setSpaceName(name);
            data.setLocalSpaceID(id);
            emit wizard.onSetSpaceSubtitleInInvite(data);
        });
        wizard.startWizard(QPoint(300, 300), QStringLiteral("Urlaubsfotos 2027"), 7, false, nullptr);
        MemberInviteWizardPage *page = wizard.page();
        // The four names cover different cases: a plain name, a mail address, a member with rights
        // on record and, with anna, the local user.
        page->addUser(QStringLiteral("bert"));
        page->addUser(QStringLiteral("carl@example.org"));
        page->addUser(QStringLiteral("dora"));
        page->addUser(QStringLiteral("anna"));
        wizard.checkComplete();
        save(wizard, "memberwizard-invitation");

        QStandardItemModel users;
        for (const char *name : {"zoe", "bert", "carl", "dora"})
            users.appendRow({new QStandardItem(QString::fromLatin1(name)), new QStandardItem(QString())});
        emit wizard.setModelInInviteWizard(&users);
        // save() hid the wizard, so it is shown again before the click that asks for the user
        // list. The side panel is then grabbed as a widget of its own.
        wizard.show();
        page->form().pshBtnUserlist->click();
        save(*page->sidePanel(), "memberwizard-userlist");

        QStandardItemModel spaces;
        // Each number is the space id in the first column and, through the rights source above,
        // also the rights value, so the three rows differ in their rights.
        for (int rights : {1345, 1875, 2047})
            spaces.appendRow({new QStandardItem(QString::number(rights)),
                new QStandardItem(QStringLiteral("Space %1").arg(rights))});
        CInvitableSpaceProxy proxy(nullptr);
        proxy.setSourceModel(&spaces);
        CDialogMembersInvite dialog(nullptr);
        dialog.setSpaceModel(&proxy, nullptr);
        save(dialog, "memberwizard-space-choice");
    }

    void spaceWizardPages()
    {
        CSpaceWizType start(nullptr);
        start.initPage();
        save(start, "spacewizard-0-start");

        // A depot access the person named, the default one.
        CGlobalData *global = QV2GlobalData();
        const QString keys = global->getLocalSAKFileFolder(true);
        QVERIFY(QDir().mkpath(keys));
        // The file name is appended directly, so the folder path must already end with a
        // separator. The same path is used below to make this key the default.
        CServerAccessKeyFile key(keys + QStringLiteral("MyWebDav.sakws"));
        key.setType(CServerAccessKeyFile::eWebDavs);
        key.setVersion(global->getSAKFileVersion());
        key.setGlobalDepotID("DAV-DEPOT-1");
        key.setHostUrl(QStringLiteral("davs://dav.example.org/remote.php/webdav/"));
        key.setHostName(QStringLiteral("MyWebDav"));
        key.setUserName(QStringLiteral("anna"));
        key.setPassword(QStringLiteral("secret"));
        key.setCryptUserName(global->getLocalUserName());
        key.setCryptPassPhrase(global->getQuorvexMasterPassPhrase());
        // The key must be on disk before the pages are initialised, because the depot box is
        // expected to list it.
        QVERIFY(key.save(true, true));
        CIniFileSettings::instance()->setDefaultDepotFile(keys + QStringLiteral("MyWebDav.sakws"));

        // A registered device is offered "Invite all my devices"; a local account is told why not.
        for (const bool registered : {true, false}) {
            // A device id other than 0 stands for a registered device, 0 for a local account. It
            // is set before the pages are built, so they start out with the right state.
            QV2GlobalData()->setRegServerDeviceID(registered ? 17 : 0);
            const QByteArray suffix = registered ? QByteArray() : QByteArray("-local-account");
            CSpaceCreateNew create(nullptr);
            create.initPage();
            create.ui().lnEditSpaceName->setText(QStringLiteral("Urlaubsfotos 2027"));
            // QLineEdit does not emit textEdited() for setText(), so the page is told about the
            // edit by hand.
            create.fieldEdited();
            // Confirms that the saved key was found and taken as default before the picture is
            // made. In English the expected text is "MyWebDav (WebDAV) - Default".
            QCOMPARE(create.ui().cmbBoxDepot->currentText(),
                QCoreApplication::translate("CSpaceDepotChoice", " - Default")
                    .prepend(QStringLiteral("MyWebDav (WebDAV)")));
            // The temporary byte array lives until the end of the full statement, so the pointer
            // from constData() stays valid throughout save().
            save(create, QByteArray("spacewizard-1-new-space" + suffix).constData());

            CSpaceExistingChoose existing(nullptr);
            existing.initPage();
            existing.ui().lnEditSpacePath->setText(QDir::homePath() + QStringLiteral("/Projekte/Haus"));
            existing.ui().lnEditSpaceName->setText(QStringLiteral("Haus"));
            save(existing, QByteArray("spacewizard-6-existing-folder" + suffix).constData());
        }
        QV2GlobalData()->setRegServerDeviceID(0);

        // No result is reported to this page, so it is pictured while still waiting for the space
        // to be created.
        CSpaceSummaryNew connecting(nullptr);
        connecting.onSetSpaceDataSummaryInSum(QStringLiteral("Urlaubsfotos 2027"),
            CSpaceCreator::spaceRootPath(QDir::homePath() + QStringLiteral("/Documents/Quorvex Spaces/"),
                QStringLiteral("Urlaubsfotos 2027")),
            QStringLiteral("MyWebDav"), QStringLiteral("anna::QuorvexMaster"));
        connecting.initPage();
        save(connecting, "spacewizard-4-summary-connecting");

        // A registered device is offered to invite members next; a local account is not.
        for (const bool registered : {true, false}) {
            QV2GlobalData()->setRegServerDeviceID(registered ? 17 : 0);
            CSpaceSummaryNew success(nullptr);
            success.onSetSpaceDataSummaryInSum(QStringLiteral("Urlaubsfotos 2027"),
                CSpaceCreator::spaceRootPath(QDir::homePath() + QStringLiteral("/Documents/Quorvex Spaces/"),
                    QStringLiteral("Urlaubsfotos 2027")),
                QStringLiteral("MyWebDav"), QStringLiteral("anna::QuorvexMaster"));
            success.initPage();
            // The result comes after the summary data and initPage(), as it changes a page that is
            // already set up.
            success.onCreatedSpace(true, QString());
            save(success,
                registered ? "spacewizard-4-summary-success" : "spacewizard-4-summary-success-local-account");
        }
        QV2GlobalData()->setRegServerDeviceID(0);

        CSpaceSummaryExisting failure(nullptr);
        failure.onSetSpaceDataSummaryInSum(QStringLiteral("Haus"),
            CSpaceCreator::spaceRootPath(
                QDir::homePath() + QStringLiteral("/Projekte/"), QStringLiteral("Haus")),
            QStringLiteral("hosting.example.org"), QStringLiteral("anna::QuorvexMaster"));
        failure.initPage();
        // The message is looked up in the CSpaceCreator context, so the picture shows it in the
        // active translation, if one is loaded.
        failure.onCreatedSpace(false,
            QCoreApplication::translate("CSpaceCreator", "Space create failed, could not create Path!"));
        save(failure, "spacewizard-5-summary-failure");
    }
};

QTEST_MAIN(TstWizardScreenshots)
#include "tst_wizardscreenshots.moc"
