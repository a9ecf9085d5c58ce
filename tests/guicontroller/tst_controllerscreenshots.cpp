// Pictures of the main window as the controller sets it up over a seeded account, and of the tray
// menu, saved under build/screenshots/ for a person to look at.
#include "ControllerBedSupport.h"
#include "GuiFilesSupport.h"

#include "IniFile/CGlobalData.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "app/CMainController.h"
#include "core/CGUIFileEventBuffer.h"
#include "core/CGenerateEvent.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "fsapi/CDiskFull.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/CAnimatedTray.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/SideWindowMain.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QtTest>

#include <memory>

using namespace GuiFilesTest;

class TstControllerScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowAfterStart();
};

void TstControllerScreenshots::mainWindowAfterStart()
{
    CGuiFilesFixture fixture("controllershots");
    QVERIFY(fixture.isValid());
    const quint32 projects = fixture.addSpace(projectsSpace()).spaceId;
    QVERIFY(projects);
    const quint32 photos = fixture.addSpace(photosSpace()).spaceId;
    QVERIFY(photos);
    // On an own server the depot's user is the space's id there, shown as Space-ID; the
    // credentials are stored encrypted for the local user.
    QV2GlobalData()->setLocalUserName(QStringLiteral("me"));
    CUserSpecificDataCrypter crypter(
        QV2GlobalData()->getLocalUserName(), QV2GlobalData()->getQuorvexMasterPassPhrase());
    QByteArray user;
    QByteArray password;
    QVERIFY(crypter.encrypt(QByteArrayLiteral("SPACE42"), user)
        && crypter.encrypt(QByteArrayLiteral("secret"), password));
    QVERIFY(fixture.db().exec(
        QStringLiteral("UPDATE tbl_space SET DepotType = 2, URL = 'depot.example.org:8080/spaces/', "
                       "DepotUserName = UNHEX('%1'), DepotPassword = UNHEX('%2') WHERE ID = %3")
            .arg(QString::fromLatin1(user.toHex()), QString::fromLatin1(password.toHex()))
            .arg(projects)));
    fixture.reloadSpaces();

    CControllerBed bed(fixture);
    // The bed reads in the C locale; the pictures show dates and numbers in the catalogue's language.
    QLocale::setDefault(QLocale(QStringLiteral(QV_TEST_LANGUAGE)));
    CMainController *controller = bed.controller;
    CMainFormBase *form = bed.form;
    controller->showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    controller->onDataBySpaceID(0);

    QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
    const QString window = QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_window.png");
    QVERIFY(form->grab().save(window));
    QMenu *menu = controller->getTrayMenu();
    QVERIFY(menu);
    menu->adjustSize();
    QVERIFY(menu->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_traymenu.png")));

    // The side window with the Projects space selected, its values as the models give them.
    controller->onResetLastSpaceID();
    controller->onDataBySpaceID(projects);
    CAnimatedSideWindow *side = form->getSideWindow();
    if (side->isHidden())
        form->onClickedSidebar();
    side->changePage(0);
    QVERIFY(QTest::qWaitForWindowExposed(side));
    QVERIFY(side->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_sidewindow_space.png")));
    // A space's depot that did not answer: the status bar says so at once.
    CNetworkState *state = CNetworkState::instance();
    state->setSyncState(CNetworkState::eOnline);
    state->setDepotReachable(fixture.spaces()->getFirstSpaceID(), false);
    QCoreApplication::processEvents();
    QVERIFY(
        form->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_window_connection_lost.png")));
    state->setDepotReachable(fixture.spaces()->getFirstSpaceID(), true);

    // The depot of Projects refused the login: the status bar names it (a link to its depot's
    // dialog), the files view says why, the space's row and the side window mark it.
    auto *tray = controller->findChild<CAnimatedTray *>();
    QVERIFY(tray);
    CDepotFailure::note(QUrl(QStringLiteral("http://depot.example.org:8080/spaces/")),
        CDepotFailure(CDepotFailure::eLoginRefused, 401));
    state->setDepotLoginRefused(projects);
    fixture.spaces()->onDepotStates({}, {projects}, {{projects, QDateTime()}});
    tray->onUpdate();
    controller->onResetLastSpaceID();
    controller->onDataBySpaceID(projects);
    QCoreApplication::processEvents();
    QVERIFY(!form->depotStatusLabel()->isHidden());
    QVERIFY(form->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_window_login_refused.png")));
    QVERIFY(
        side->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_sidewindow_login_refused.png")));
    // The login passes again; an upload of Projects waits for its next try.
    state->setDepotReachable(projects, true);
    CDepotFailure::forgetAll();
    const QDateTime next = QDateTime::fromString(QStringLiteral("2026-05-04T14:03:27"), Qt::ISODate);
    state->setWaitingWork({{projects, next.toUTC()}});
    fixture.spaces()->onDepotStates({}, {}, {{projects, next.toUTC()}});
    tray->onUpdate();
    controller->onResetLastSpaceID();
    controller->onDataBySpaceID(projects);
    QCoreApplication::processEvents();
    QVERIFY(form->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_window_transfers_wait.png")));
    QVERIFY(
        side->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_sidewindow_transfers_wait.png")));
    state->setWaitingWork({});
    fixture.spaces()->onDepotStates({}, {}, {});
    tray->onUpdate();

    // The status bar in each sync state, beside the account of the depots that comes with it, at
    // the window's first width: the state whole, the account cut with "…" where room is short.
    QCOMPARE(form->width(), 468);
    const auto statusBar = [&](const char *name, const QSet<quint32> &silent, const QSet<quint32> &refused,
                               const QHash<quint32, QDateTime> &waiting) {
        for (const quint32 space : {projects, photos}) {
            if (silent.contains(space))
                state->setDepotReachable(space, false);
            else if (refused.contains(space))
                state->setDepotLoginRefused(space);
            else
                state->setDepotReachable(space, true);
        }
        state->setWaitingWork(waiting);
        fixture.spaces()->onDepotStates(silent, refused, waiting);
        tray->onUpdate();
        QCoreApplication::processEvents();
        QVERIFY(form->getStatusBar()->grab().save(
            QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_statusbar_%1.png").arg(QLatin1String(name))));
    };
    const QHash<quint32, QDateTime> soon {{projects, QDateTime::currentDateTimeUtc().addSecs(900)}};
    state->setSyncState(CNetworkState::eOnline);
    statusBar("on", {}, {}, {});
    statusBar("on_login_refused", {}, {photos}, {});
    statusBar("on_transfers_wait", {}, {}, soon);
    statusBar("held", {}, {projects, photos}, {});
    statusBar("offline", {projects}, {}, {});
    statusBar("offline_transfers_wait", {projects}, {}, soon);
    statusBar("offline_login_refused", {projects}, {photos}, {});
    state->setSyncState(CNetworkState::eStopped);
    statusBar("off", {}, {}, {});
    state->setSyncState(CNetworkState::eOnline);
    tray->onUpdate();

    // The box of a failed server test names the depot and the cause.
    CModalPrompt::Request shown;
    CModalPrompt::setMessageAnswerer([&shown](const CModalPrompt::Request &request) {
        shown = request;
        return QMessageBox::Ok;
    });
    CDepotFailure::note(QUrl(QStringLiteral("https://anna:geheim@dav.example.org:8443/remote/.quorvex/")),
        CDepotFailure(CDepotFailure::eServerError, 503));
    controller->onTestFailed(QStringLiteral("dav.example.org"));
    CDepotFailure::forgetAll();
    // In either language the box names the status.
    QVERIFY(shown.text.contains(QStringLiteral("503")));
    QMessageBox box(shown.icon, shown.title, shown.text, shown.buttons);
    box.setTextFormat(Qt::RichText);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(box.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_testfailed_box.png")));
    box.hide();

    // The refused login of a space without a depot key file here: for a space of another account
    // the box says whom to ask and where the new login comes in; for one of the own account on a
    // depot kind that has no dialog of its own, where its key file is imported.
    const QString accessPath = QV2GlobalData()->localPSSFileFolder(true) + QStringLiteral("me_Projects.pss");
    for (const char *owner : {"bert::local", "me::local"}) {
        QVERIFY(QDir().mkpath(QV2GlobalData()->localPSSFileFolder(true)));
        std::unique_ptr<CPSSFile> access(CPSSFile::newRecord(accessPath));
        access->m_SpaceName = access->m_OriginalName = QStringLiteral("Projects");
        access->m_SpaceURL = QStringLiteral("qv2://SPACE42:secret@depot.example.org:8080/spaces/");
        access->m_GlobalSpaceID = QStringLiteral("GPROJECTS");
        access->m_GlobalOwnerName = QLatin1String(owner);
        access->m_SpaceKey = "KEYKEYKEYKEYKEYKEYKEYKEYKEYKEYKE";
        access->m_SpacePassword = QStringLiteral("pw");
        access->m_SpaceType = QStringLiteral("STD");
        access->m_SpaceRights = 1;
        access->m_SpaceVersionRegular = 2;
        QVERIFY(access->saveToFile());
        shown = CModalPrompt::Request();
        controller->onEditDepotOfSpace(projects);
        QVERIFY2(shown.text.contains(QStringLiteral("depot.example.org:8080")), qPrintable(shown.text));
        QMessageBox refused(shown.icon, shown.title, shown.text, shown.buttons);
        refused.setTextFormat(Qt::RichText);
        refused.show();
        QVERIFY(QTest::qWaitForWindowExposed(&refused));
        QVERIFY(
            refused.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_login_refused_%1_box.png")
                                    .arg(QString::fromLatin1(owner).section(QLatin1Char(':'), 0, 0))));
    }
    QFile::remove(accessPath);

    // A full disk, as the window tells it where no notification service or status area takes it.
    tray->setNotificationBus(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("shots-none")));
    tray->hide();
    CDiskFull::instance()->resetForTests();
    CDiskFull::instance()->report(
        CDiskFull::eExchange, QStringLiteral("/home/anna/Projects/.quorvex/.xchgIn/"));
    auto *notice = form->findChild<QMessageBox *>(QStringLiteral("msgBoxNotice"));
    QVERIFY(notice);
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    QVERIFY(notice->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/maincontroller_disk_full_notice.png")));
    notice->hide();
    CDiskFull::instance()->resetForTests();
    // The start-up's box when the database's disk is full.
    QMessageBox startBox(QMessageBox::Critical, QCoreApplication::translate("CStartUp", "Fehler"),
        QCoreApplication::translate("CStartUp",
            "Quorvex Datenbank konnte nicht gestartet werden: der Datentraeger ihres Ordners %1 ist voll. "
            "Bitte "
            "schaffen Sie dort Platz und starten Sie Quorvex erneut.")
            .arg(QStringLiteral("/home/anna/.qv2/mysql/data/")),
        QMessageBox::Ok);
    startBox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&startBox));
    QVERIFY(startBox.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/startup_database_disk_full_box.png")));
    startBox.hide();
    // The start-up's box when the space list cannot be read.
    QMessageBox readBox(QMessageBox::Critical, QCoreApplication::translate("CStartUp", "Fehler"),
        QCoreApplication::translate("CStartUp",
            "Quorvex konnte die Spaces nicht aus der Datenbank lesen. Es wurde nichts veraendert. Bitte "
            "pruefen Sie, ob auf dem Datentraeger ihres Ordners %1 Platz ist, und starten Sie Quorvex "
            "erneut.")
            .arg(QStringLiteral("/home/anna/.qv2/mysql/data/")),
        QMessageBox::Ok);
    readBox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&readBox));
    QVERIFY(readBox.grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/startup_spaces_unreadable_box.png")));
    readBox.hide();
}

QTEST_MAIN(TstControllerScreenshots)
#include "tst_controllerscreenshots.moc"
