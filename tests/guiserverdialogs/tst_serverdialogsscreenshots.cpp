// Pictures of the dialogs for servers and maintenance, each page that a user meets, for a
// person to look at.
#include "SettingsServices.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "WebDavSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "app/CArchiveMaintenance.h"
#include "app/CDepotAccessKeys.h"
#include "app/CFileShower.h"
#include "app/CSupportRequestSender.h"
#include "gui/dialogs/CAccessFileDepotPrompt.h"
#include "gui/dialogs/CDepotDialogCommon.h"
#include "gui/dialogs/CDialogChangeArchivePath.h"
#include "gui/dialogs/CDialogEditProxySettings.h"
#include "gui/dialogs/CDialogEditQVPSDepot.h"
#include "gui/dialogs/CDialogEditSpaceProfile.h"
#include "gui/dialogs/CDialogEditWebDavDepot.h"
#include "gui/dialogs/CDialogSendLogFiles.h"
#include "gui/dialogs/CDialogUpdate.h"
#include "gui/dialogs/CModalPrompt.h"

#include <QWebView>

#include <QDir>
#include <QHostAddress>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslError>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// A status text as the dialog writes it, through the catalogue the picture is taken in.
QString tr_(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

} // namespace

class TstServerDialogsScreenshots : public QObject
{
    Q_OBJECT

private:
    CDepotAccessKeys m_DepotKeys;
    CArchiveMaintenance m_Archive;
    void save(QWidget &widget, const char *name)
    {
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // A text set just before is laid out first: the picture shows what the window shows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        const QString path = QStringLiteral(QV_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
        QVERIFY(widget.grab().save(path));
    }

    std::unique_ptr<TestSupport::TempDir> m_Dir;

    // The dialog after a real test that failed, with a port where nothing listens, a password
    // Apache refuses, Apache's TLS port with its self-signed certificate or an https address at
    // its plain port, as a person sees it. `value` fills the cause's %1.
    void failedTest(const QString &kind, const char *cause, const QString &value = QStringLiteral("401"))
    {
        QUrl server;
        QString user;
        QString password;
        std::unique_ptr<CApacheDav> apache;
        if (kind == QLatin1String("wrong-port")) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            server = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
        } else {
            apache = std::make_unique<CApacheDav>();
            QVERIFY2(apache->start(), qPrintable(apache->errorText()));
            if (kind == QLatin1String("untrusted-certificate")) {
                server = apache->url(QStringLiteral("open"), true);
            } else if (kind == QLatin1String("plain-http-at-https")) {
                server = apache->url(QStringLiteral("open"));
                server.setScheme(QStringLiteral("https"));
            } else {
                server = apache->url(QStringLiteral("basic"));
                user = QString::fromLatin1(CDavServer::cUser);
                password = QStringLiteral("not-the-password");
            }
        }
        CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
        dialog.prepare(true);
        Ui_DialogEditWebDavDepot &ui = dialog.form();
        ui.lnEditWebDavUrl->setText(server.toString());
        ui.lnEditWebDavUserName->setText(user);
        ui.lnEditWebDavPassword->setText(password);
        ui.lnEditWebDavStartDir->setText(QStringLiteral("quorvex2"));
        dialog.show();
        ui.pshBtnNext->click();
        const QString shown = tr_("CDialogEditWebDavDepot", "The test of %1 failed: %2")
                                  .arg(server.toString() + QStringLiteral("quorvex2/"),
                                      tr_("CDepotFailure", cause).replace(QStringLiteral("%1"), value));
        QTRY_COMPARE_WITH_TIMEOUT(ui.lblInfo->text(), shown, 60000);
        QTRY_VERIFY(ui.pshBtnNext->isEnabled());
        save(dialog, qPrintable(QStringLiteral("dialog-webdav-error-") + kind));
    }

private slots:
    void initTestCase()
    {
        m_Dir.reset(new TestSupport::TempDir);
        TestSupport::redirectHome(*m_Dir);
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        CIniFileSettings::instance()->setPingURL(QStringLiteral("http://127.0.0.1:9/ping.xml"));
        // The WebDAV pictures run a real compatibility test.
        QVERIFY(QDir().mkpath(QV2GlobalData()->getUserAppPath()));
        CSingleton<CSlotManager>::instance()->setSlotCount(3);
    }

    void proxyDialog()
    {
        CIniFileSettings::instance()->writeProxySettings(
            QNetworkProxy(
                QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128, QStringLiteral("anna")),
            CIniFileSettings::eManualProxy);
        CDialogEditProxySettings dialog(TestSupport::networkAccess());
        save(dialog, "dialog-proxy-manual");

        Ui_DialogEditProxySettings &ui = dialog.form();
        ui.lnEditHttpProxy->setText(QStringLiteral("http://proxy.example:3128"));
        QTest::keyClick(ui.lnEditHttpProxy, Qt::Key_End);
        QTest::keyClicks(ui.lnEditHttpProxy, QStringLiteral("/"));
        save(dialog, "dialog-proxy-invalid-host");

        ui.stackedWidget->setCurrentIndex(CDialogEditProxySettings::PageProgress);
        ui.stackedWidget->show();
        ui.progressBar->setValue(40);
        save(dialog, "dialog-proxy-checking");

        ui.stackedWidget->setCurrentIndex(CDialogEditProxySettings::PageError);
        ui.frameErrorsProxy->show();
        ui.frameErrorsProxy->setFixedHeight(ui.frameErrorsProxy->sizeHint().height());
        ui.lblErrorsText->setText(tr_("CDialogEditProxySettings", "Error: %1")
                                      .arg(tr_("AProtocol", "ProxyAuthenticationRequiredError")));
        save(dialog, "dialog-proxy-error");

        ui.rdBtnNoProxy->click();
        save(dialog, "dialog-proxy-none");
    }

    void qvpsDialog()
    {
        CDialogEditQVPSDepot dialog(m_DepotKeys, TestSupport::networkAccess());
        dialog.prepare(true);
        save(dialog, "dialog-qvps-create");
        Ui_DialogEditQVPSDepot &ui = dialog.form();
        ui.lnEditQVPSUrl->setText(QStringLiteral("http://nas.example"));
        ui.lnEditQVPSPassword->setText(QStringLiteral("secret"));
        ui.frameInfo->show();
        ui.lblInfo->setText(tr_("CDialogEditQVPSDepot", "Testing depot"));
        ui.lblInfoProgress->setText(QStringLiteral("......."));
        ui.lblInfoProgress->show();
        save(dialog, "dialog-qvps-testing");
        ui.lblInfo->setText(QStringLiteral("Decryption failed: The password you entered seems to be "
                                           "different to the one you defined in the QVPS!"));
        ui.lblInfoProgress->hide();
        save(dialog, "dialog-qvps-error");
        // A proxy that asks for a login of its own at the test of this address.
        dialog.m_DepotUrl = QStringLiteral("http://nas.example");
        QVERIFY(QMetaObject::invokeMethod(&dialog, "onProxyAuthenticationFailed"));
        QVERIFY2(ui.lblInfo->text().contains(QLatin1String("http://nas.example:")),
            qPrintable(ui.lblInfo->text()));
        save(dialog, "dialog-qvps-proxy-login");
    }

    void webDavDialog()
    {
        CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
        dialog.prepare(true);
        Ui_DialogEditWebDavDepot &ui = dialog.form();
        ui.lnEditWebDavUrl->setText(QStringLiteral("https://dav.example/remote.php/webdav/"));
        ui.lnEditWebDavUserName->setText(QStringLiteral("anna"));
        ui.lnEditWebDavPassword->setText(QStringLiteral("secret"));
        save(dialog, "dialog-webdav-create");
        ui.frameInfo->show();
        ui.lblInfo->setText(tr_("CDialogEditWebDavDepot", "Test %1 von %2 ...").arg(4).arg(19));
        save(dialog, "dialog-webdav-testing");
        failedTest(QStringLiteral("wrong-port"),
            "the server refused the connection (nothing listens at this address)");
        failedTest(QStringLiteral("wrong-password"),
            "the server refused the login (user name or password; HTTP status %1)");
        // In the words of the SSL check, in the catalogue's language too.
        failedTest(QStringLiteral("untrusted-certificate"), "the server's certificate is not trusted: %1",
            QSslError(QSslError::SelfSignedCertificate).errorString());
        // A proxy that asks for a login of its own at the test of this address.
        dialog.m_DepotUrl = ui.lnEditWebDavUrl->text();
        QVERIFY(QMetaObject::invokeMethod(&dialog, "onProxyAuthenticationFailed"));
        QCOMPARE(ui.lblInfo->text(), DepotDialog::proxyLoginText(dialog.m_DepotUrl));
        // The taller line is laid out as the event loop would.
        QCoreApplication::processEvents();
        save(dialog, "dialog-webdav-proxy-login");
        failedTest(QStringLiteral("plain-http-at-https"),
            "the server answered without TLS (plain HTTP) at this https address: use http:// or the "
            "server's https port");
        ui.lblInfo->setText(tr_("CDialogEditWebDavDepot", "Depot-Directory already exists. Reusing.\n")
            + tr_("CDialogEditWebDavDepot", "Depot successfully created."));
        ui.pshBtnNext->hide();
        ui.pshBtnClose->show();
        save(dialog, "dialog-webdav-created");

        CDialogEditWebDavDepot edit(m_DepotKeys, TestSupport::networkAccess());
        edit.m_DepotName = QStringLiteral("Team");
        edit.m_DepotUrl = QStringLiteral("https://dav.example/webdav/");
        edit.m_DepotUserName = QStringLiteral("anna");
        edit.m_StartDir = QStringLiteral("data");
        edit.m_LogPageSize = 999;
        edit.prepare(false);
        save(edit, "dialog-webdav-edit");
    }

    // The login of a space's depot that this device reaches with the space's own access details,
    // changed for real against Apache; then the boxes of an imported access file of a space here
    // with other depot access details, and of imported depot key files.
    void spaceDepotLogin()
    {
        // The new login is stored encrypted for the local user.
        QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
        CApacheDav apache;
        QVERIFY2(apache.start(), qPrintable(apache.errorText()));
        const QString spaces = apache.folder(QStringLiteral("basic")) + QStringLiteral("/spaces");
        QVERIFY(QDir().mkpath(spaces));
        QVERIFY(apache.handOver(spaces));
        const QUrl server = apache.url(QStringLiteral("basic"));
        CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
        dialog.setSpaceAccess(QStringLiteral("Shared"));
        dialog.m_DepotName = QStringLiteral("%1:%2").arg(server.host()).arg(server.port());
        dialog.m_DepotUrl = QStringLiteral("http://%1:%2/").arg(server.host()).arg(server.port());
        dialog.m_StartDir = server.path().mid(1) + QStringLiteral("spaces");
        dialog.m_DepotUserName = QString::fromLatin1(CDavServer::cUser);
        dialog.m_DepotPassword = QStringLiteral("old password");
        dialog.prepare(false);
        save(dialog, "dialog-webdav-space-login");
        QSignalSpy announced(&dialog, &CDialogEditWebDavDepot::doSpaceDepotDataChanged);
        Ui_DialogEditWebDavDepot &ui = dialog.form();
        ui.lnEditWebDavPassword->setText(QString::fromLatin1(CDavServer::cPassword));
        ui.pshBtnNext->setEnabled(true);
        ui.pshBtnNext->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            ui.lblInfo->text(), tr_("CDialogEditWebDavDepot", "Changes successfully updated."), 60000);
        QCOMPARE(announced.count(), 1);
        save(dialog, "dialog-webdav-space-login-stored");

        const auto box = [this](const QString &title, const QString &text, QMessageBox::Icon icon,
                             QMessageBox::StandardButtons buttons, const char *name) {
            QMessageBox shown(icon, title, text, buttons);
            save(shown, name);
        };
        std::shared_ptr<CPSSFile> held(CPSSFile::newRecord(QString()));
        held->m_SpaceURL = QStringLiteral("dav://anna:old@dav.example.org:8443/remote/Shared/");
        std::shared_ptr<CPSSFile> carried(CPSSFile::newRecord(QString()));
        carried->m_SpaceURL = QStringLiteral("dav://anna:new@dav.example.org:8443/remote/Shared/");
        CPSSManager::TImport imported;
        imported.outcome = CPSSManager::TImport::eDepotDiffers;
        imported.held = held;
        imported.carried = carried;
        imported.difference = CPSSManager::depotDifference(*held, *carried);
        imported.verdict = CPSSManager::eMayTake;
        imported.spaceName = QStringLiteral("Shared");
        const QString name = QStringLiteral("anna_Shared_04.05.2026.pss");
        const QString title = tr_("CAccessFileDepotPrompt", "Import space access files");
        box(title, CAccessFileDepotPrompt::questionText(name, imported), QMessageBox::Question,
            QMessageBox::Yes | QMessageBox::No, "box-import-access-file-depot-question");
        QStringList lines;
        std::optional<CAccessFileDepotPrompt::TTaken> taken;
        CModalPrompt::setMessageAnswerer([](const CModalPrompt::Request &) { return QMessageBox::Yes; });
        lines << CAccessFileDepotPrompt::resolve(nullptr, name, imported, taken);
        CModalPrompt::clearAnswerers();
        QVERIFY(taken);
        for (CPSSManager::EDepotVerdict verdict : {CPSSManager::eKeptLoginWorks,
                 CPSSManager::eKeptFollowsKeyFile, CPSSManager::eKeptSpaceNotHere}) {
            imported.verdict = verdict;
            lines << CAccessFileDepotPrompt::resolve(nullptr, name, imported, taken);
        }
        box(title, lines.join(QLatin1Char('\n')), QMessageBox::Information, QMessageBox::Ok,
            "box-import-access-file-depot-outcomes");
        const QString keys
            = QStringLiteral("%1\n%2 %3\n%4 %5")
                  .arg(tr_("CAdminPanel",
                           "Kept: %1 (this device's depot key file of the depot has other access "
                           "details and is not older)")
                           .arg(QStringLiteral("Team.sakw")),
                      tr_("CAdminPanel",
                          "Updated: %1 (it is newer than this device's depot key file of the "
                          "depot, whose access details it replaced)")
                          .arg(QStringLiteral("Team.sakw")),
                      tr_("CImportedDepotKey", "The spaces %1 reach the depot with its login now.")
                          .arg(QStringLiteral("Shared")),
                      tr_("CAdminPanel", "Imported: %1").arg(QStringLiteral("Work.sakw")),
                      tr_("CImportedDepotKey",
                          "The spaces %1 reach the depot with access details of their own, which "
                          "the depot takes: they keep them.")
                          .arg(QStringLiteral("Photos")));
        box(tr_("CAdminPanel", "Import depot key files"), keys, QMessageBox::Information, QMessageBox::Ok,
            "box-import-depot-key-outcomes");
    }

    void updateDialog()
    {
        CDialogUpdate dialog(TestSupport::networkAccess());
        dialog.form().webViewUpdateQuorvex->setHtml(
            QStringLiteral("<html><body><h3>Quorvex 2.1.0</h3><ul><li>Faster scans</li><li>Proxy settings "
                           "checked before they are "
                           "stored</li></ul></body></html>"));
        save(dialog, "dialog-update");
    }

    void profileDialog()
    {
        QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
        CDialogEditSpaceProfile dialog;
        dialog.m_FirstName = QStringLiteral("Anna");
        dialog.m_LastName = QStringLiteral("Berg");
        dialog.m_Email = QStringLiteral("anna@example.org");
        dialog.m_Miscellaneous = QStringLiteral("Mornings only.");
        dialog.m_SpaceName = QStringLiteral("Holiday photos");
        dialog.m_UserName = QStringLiteral("anna");
        dialog.prepare(false);
        save(dialog, "dialog-profile-space");
    }

    void archiveJobsDialog()
    {
        CIniFileSettings::instance()->setDefaultArchivGroupPath(
            m_Dir->filePath(QStringLiteral("archive")) + QLatin1Char('/'));
        CDialogChangeArchivePath dialog(m_Archive);
        dialog.prepare(IArchiveMaintenance::eMoveArchive);
        save(dialog, "dialog-archive-move");
        dialog.prepare(IArchiveMaintenance::eCleanUpArchiveCache);
        dialog.form().frameInfo->show();
        dialog.form().lblInfo->setText(tr_("CDialogChangeArchivePath", "cleaning up archive ..."));
        dialog.form().prgrBarArchivePathChange->setValue(45);
        save(dialog, "dialog-archive-cleanup");
    }

    void supportRequestDialog()
    {
        QList<CModalPrompt::Request> boxes;
        CModalPrompt::setMessageAnswerer([&boxes](const CModalPrompt::Request &request) {
            boxes << request;
            return QMessageBox::Ok;
        });
        CFileShower files;
        CDialogSendLogFiles dialog(files, std::make_unique<CSupportRequestSender>());
        dialog.prepareShowing();
        save(dialog, "dialog-support-fresh");
        // The box before anything is sent speaks the program's language, as the dialog does.
        QTRY_COMPARE(boxes.size(), 1);
        const QString notice = boxes.first().text;
        QVERIFY2(notice.startsWith(QString::fromUtf8(qstrcmp(QV_TEST_LANGUAGE, "de") == 0
                         ? "Mit den Protokolldateien erfährt der Support"
                         : "With the log files, the support learns")),
            qPrintable(notice));
        QMessageBox box(boxes.first().icon, boxes.first().title, notice, boxes.first().buttons);
        box.setDefaultButton(boxes.first().defaultButton);
        save(box, "dialog-support-notice");
        Ui_CSendLogfilesDialogClass &ui = dialog.form();
        QTest::keyClicks(ui.lnEditContactPerson, QStringLiteral("Anna Berg"));
        QTest::keyClicks(ui.lnEditContactEmail, QStringLiteral("anna@example.org"));
        ui.txtBrowserDescription->setPlainText(QStringLiteral("The space stops syncing after a rename."));
        save(dialog, "dialog-support-filled");
        const QString attachment = m_Dir->filePath(QStringLiteral("screen.png"));
        QFile(attachment).open(QIODevice::WriteOnly);
        CModalPrompt::setOpenFilesAnswerer(
            [attachment](const CModalPrompt::Request &) { return QStringList {attachment}; });
        ui.tBoxViews->setCurrentIndex(1);
        QTest::mouseClick(ui.pshBtnAttachment, Qt::LeftButton);
        save(dialog, "dialog-support-attachments");
        dialog.onZipStarted();
        dialog.onZipProgress(10, 6, 48000, QStringLiteral("quorvex.log"));
        QMetaObject::invokeMethod(&dialog, "onChangeInputEnabledState", Q_ARG(int, Qt::Checked));
        dialog.onZipFinished();
        save(dialog, "dialog-support-packed");
        dialog.onUploadProgress(150, 200);
        dialog.onAllFinished();
        save(dialog, "dialog-support-sent");
        CModalPrompt::clearAnswerers();
    }
};

QTEST_MAIN(TstServerDialogsScreenshots)
#include "tst_serverdialogsscreenshots.moc"
