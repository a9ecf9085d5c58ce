#include "CStartUp.h"

#include "CCoreWiring.h"
#include "CDataBase.h"
#include "CDataBaseWatch.h"
#include "CMainController.h"
#include "CStartUpEvent.h"
#include "CStartUpQuitRequest.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CLogBackup.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "RegServerCom/CInvitationData.h"
#include "RegServerCom/CMemberInviteDataWrapper.h"
#include "core/CCore.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CHistoryText.h"
#include "fsEventsDeamon/CFSDaemonController.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/CQV2SplashScreen.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceTypes/EInvitationType.h"
#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaType>
#include <QNetworkReply>
#include <QSystemTrayIcon>

namespace {

const char *const cLogFileName = "log.log";
const char *const cOldLogsFolder = "logs_old";
const char *const cLogsZipName = "logs.zip";
const unsigned int cMaxLogBackups = 5;
// A daemon asked to end is gone within this, else it is killed.
const int cDaemonEndBoundMs = 5000;

bool guiOn()
{
    return CIniFileSettings::instance()->startGUI();
}

} // namespace

CStartUp::CStartUp()
    : QObject(nullptr)
    , m_SplashScreen(nullptr)
    , m_MainWindow(nullptr)
    , m_Core(nullptr)
    , m_SpaceController(nullptr)
    , m_FileModelController(nullptr)
    , m_UserModelController(nullptr)
    , m_VersionModelController(nullptr)
    , m_HistoryModelController(nullptr)
    , m_Log(QString::fromLatin1(cLogFileName))
    , m_LogBackup(nullptr)
    , m_LogBackupThread(nullptr)
    , m_StartUpEventListener(nullptr)
    , m_ShowSteps(0)
    , m_UpdateSucceeded(false)
    , m_DataBaseRunning(false)
    , m_UpgradeRan(false)
{
    initialize();
}

CStartUp::~CStartUp()
{
    finalize();
}

void CStartUp::initialize()
{
    if (QCoreApplication::instance()) {
        const bool connResult = bool(connect(
            QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &CStartUp::onTermination));
        QV_THROW_ASSERT(connResult);
    }
    if (!m_StartUpEventListener) {
        m_StartUpEventListener = new CStartUpEventListener();
        const bool connResult = bool(connect(m_StartUpEventListener,
            &CStartUpEventListener::receivedStartUpEvent, this, &CStartUp::onReadyToStartCore));
        QV_THROW_ASSERT(connResult);
    }
    // Values of these types travel through queued signals.
    qRegisterMetaType<CMemberInviteDataWrapper>("CMemberInviteDataWrapper");
    qRegisterMetaType<CInvitationData>("CInvitationData");
    qRegisterMetaType<EInvitationType>("EInvitationType");
    qRegisterMetaType<CBlobConverter::TConvertError>("CBlobConverter::TConvertError");
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

CLog::TLogLevel CStartUp::logLevelFromMarkers(const QString &userFolder, CLog::TLogLevel level)
{
    return CLog::levelFromMarkers(userFolder, level);
}

bool CStartUp::startLogging(const QString &logFolder, CLog::TLogLevel level, CLog::TLogChannel channel,
    CLog::TFileLoggingStrategy strategy, bool perThreadLogging)
{
    CGlobalData *data = QV2GlobalData();
    const bool oldLogsSaved = saveOldLogs();
    const QString oldLogs = data->getUserAppPath() + QLatin1String(cOldLogsFolder);

    if (!m_LogBackupThread)
        m_LogBackupThread = new CLogBackupThread();
    if (!m_LogBackup) {
        m_LogBackup = new CLogBackup(oldLogsSaved ? oldLogs : logFolder, data->getLogsBackupFolder(true),
            QString::fromLatin1(cLogsZipName), cMaxLogBackups);
    }

    const CLog::TLogLevel chosen = logLevelFromMarkers(data->getUserAppPath(), level);

    // Made anew after the previous run's logs went aside: the user's alone whatever the umask.
    if (!QDir(logFolder).exists())
        CFolderTrust::makeFolders(QDir(logFolder).absolutePath());

    if (!m_Log.startLogging(logFolder, chosen, channel, strategy, perThreadLogging)) {
        QV_LOG_CRITICAL << "failed to start logging";
        return false;
    }

    if (oldLogsSaved && !m_LogBackupThread->startThread(m_LogBackup, QThread::InheritPriority)) {
        QV_LOG_CRITICAL << "failed to start backing up logs";
    }
    return true;
}

void CStartUp::stopLogging()
{
    m_Log.stopLogging();
    if (m_LogBackup)
        m_LogBackup->setAborted(true);
    if (m_LogBackupThread) {
        // Asked to end, then ended by force after 1000 ms: the wait that
        // follows is bounded as well.
        m_LogBackupThread->exitThread(0, 1000, true);
        if (!m_LogBackupThread->wait(10000)) {
            // A thread still running cannot be deleted; it and its job stay.
            QV_LOG_CRITICAL << "log backup thread did not end";
            m_LogBackupThread = nullptr;
            m_LogBackup = nullptr;
            return;
        }
        delete m_LogBackupThread;
        m_LogBackupThread = nullptr;
    }
    if (m_LogBackup) {
        delete m_LogBackup;
        m_LogBackup = nullptr;
    }
}

void CStartUp::newStep(const char *text)
{
    if (m_ShowSteps)
        emit doNewStep(tr(text));
}

bool CStartUp::stopAsked()
{
    return CStartUpQuitRequest::stopAsked().load();
}

bool CStartUp::startQV(int showSteps)
{
    m_ShowSteps = showSteps;
    // A stop asked for while a step waits (for the database server, for the daemon) ends that wait,
    // and the start ends after the step: the program stops at once, in order, at any moment.
    CDataBase::instance()->abandonStartsWhen(&CStartUpQuitRequest::stopAsked());
    CNetworkSettings::instance()->reinit();
    const bool gui = guiOn();

    if (m_ShowSteps)
        showSplashScreen();

    // 1. The start-up file.
    newStep(QT_TR_NOOP("\tPruefe Startup Settings...\n"));
    if (!checkStartupSettings()) {
        // The settings file could be neither read nor written: the disk or its rights.
        showErrorMessage(tr("StartUpSettings"), tr("No startup settings found."), QtWarningMsg);
        return false;
    }

    // 2. The system tray. A desktop without one (a plain X server, the
    // offscreen platform) still runs the program: it only has no tray icon.
    if (gui && !QSystemTrayIcon::isSystemTrayAvailable()) {
        QV_LOG_WARNING << "no system tray on this desktop, starting without a tray icon";
    }

    // 3. The registration, when no user exists yet.
    if (QV2GlobalData()->getLocalUserName().isEmpty()) {
        newStep(QT_TR_NOOP("\tPruefe Registrierungsdaten...\n"));
        if (!processRegistration())
            return false;
    }

    // 4. Portable mode.
    checkRemovableDevice();
    if (stopAsked())
        return false;

    // 5. The file-system events daemon.
    newStep(QT_TR_NOOP("\tPruefe Dateisystemueberwachung...\n"));
    if (!startFSEventDaemon()) {
        showDaemonFailure();
        return false;
    }

    // 6. The database client library.
    if (stopAsked())
        return false;
    newStep(QT_TR_NOOP("\tPruefe Datenbank Version...\n"));
    if (!checkMySqlClientVersion())
        return false;

    // 7. A waiting database restore.
    newStep(QT_TR_NOOP("\tPruefe auf Datenbankwiederherstellung...\n"));
    if (!checkForRestoreDB()) {
        showErrorMessage(tr("Wiederherstellen der Datenbank fehlgeschlagen!"),
            tr("Das Wiederherstellen der Datenbank nach vorherigem Fehler ist fehlgeschlagen. Bitte wenden "
               "Sie "
               "sich an den Support!"));
        return false;
    }

    // 8. Upgrade of an older installation (shows its own message).
    newStep(QT_TR_NOOP("\tPruefe Updates...\n"));
    if (!checkUpdate())
        return false;
    if (!checkVersionExpired())
        return false;

    // 9. The database server.
    if (stopAsked())
        return false;
    newStep(QT_TR_NOOP("\tStarte Datenbank...\n"));
    if (!startDataBase()) {
        // The cause (the server's own error, where it gave one) tells the user what to look at.
        const QString cause = CDataBase::instance()->lastStartError();
        // A full disk is said as such: the data is there, only the room to work with it is not.
        if (CDataBase::instance()->lastStartFoundDiskFull()) {
            showErrorMessage(tr("Fehler"),
                tr("Quorvex Datenbank konnte nicht gestartet werden: der Datentraeger ihres Ordners %1 "
                   "ist voll. Bitte schaffen Sie dort Platz und starten Sie Quorvex erneut.")
                    .arg(QV2GlobalData()->getMysqlDataPathUser(true)),
                QtWarningMsg);
            return false;
        }
        // A refused start is what another user left in the way, no fault of the program's.
        showErrorMessage(tr("Fehler"),
            tr("Quorvex Datenbank konnte nicht gestartet werden.")
                + (cause.isEmpty() ? QString() : QStringLiteral("\n") + cause),
            CDataBase::instance()->lastStartRefused() ? QtWarningMsg : QtCriticalMsg);
        return false;
    }

    // What stood at the database option file's name and was not the program's own was set aside by
    // this start: the person is told once the window is there (the log has its line); the start
    // goes on meanwhile.
    const QString setAside = CDataBase::instance()->lastSetAside();
    // A link at the name is removed, not kept (the set-aside name is then the option file's own):
    // the words say which of the two happened.
    if (!setAside.isEmpty() && setAside != QV2GlobalData()->getMysqlIniFileName(true))
        addStartNotice(CHistoryText::source(CHistoryText::cStartSetAside).arg(setAside));
    else if (!setAside.isEmpty())
        addStartNotice(CHistoryText::source(CHistoryText::cStartRewritten).arg(setAside));

    // 10. Client and server of one version.
    if (stopAsked())
        return false;
    newStep(QT_TR_NOOP("\tPruefe Client und Server Version...\n"));
    if (!checkClientAndServerVersion()) {
        showErrorMessage(tr("Fehler"),
            tr("Quorvex Datenbank Client- (%1) und Server-Komponente (%2) stimmen nicht ueberein.")
                .arg(m_ClientVersion, m_ServerVersion));
        return false;
    }

    // From now on a database server that goes is started again.
    startDataBaseWatch();

    // 11. Space states and the login item.
    if (stopAsked())
        return false;
    newStep(QT_TR_NOOP("\tKonsistenzcheck...\n"));
    resetSpacesUpdateState();
    checkConsistency();

    // 12. The default server access key.
    newStep(QT_TR_NOOP("\tPruefe Server-Zugangs-Dateien...\n"));
    checkSAK();

    // 13. The WebDAV host settings.
    newStep(QT_TR_NOOP("\tPruefe WebDAV Parameter...\n"));
    if (!checkWebDAVSettings())
        return false;

    // 14. The data models.
    if (stopAsked())
        return false;
    newStep(QT_TR_NOOP("\tInitialisiere Daten...\n"));
    if (!initDataModels())
        return false;

    // 15. The space folders.
    newStep(QT_TR_NOOP("\tPruefe Spaces...\n"));
    checkSpacesPathAndResetTraffic(m_ShowSteps);

    // 16. Main window, supervisor and core.
    if (stopAsked())
        return false;
    newStep(QT_TR_NOOP("\tInitialisiere Anwendung...\n"));
    if (!initMainForm())
        return false;

    // 17. What deleted spaces left behind.
    cleanUpFragments();

    // 18. Done.
    newStep(QT_TR_NOOP("\tFertig...\n"));
    if (gui && m_ShowSteps) {
        hideSplashScreen();
        if (m_MainWindow)
            m_MainWindow->show();
    }
    return true;
}

void CStartUp::showSplashScreen()
{
    if (!guiOn())
        return;
    if (!m_SplashScreen) {
        const QPixmap background = CQuorvexIcons::instance()->getPixmap(
            Icons::CIconProvider::eBackgroundStart, QIcon::Normal, QIcon::Off);
        m_SplashScreen = new CQV2SplashScreen(nullptr, background, Qt::WindowFlags());
        const bool connResult
            = bool(connect(this, &CStartUp::doNewStep, m_SplashScreen, &CQV2SplashScreen::onShowMessage));
        QV_THROW_ASSERT(connResult);
    }
    m_SplashScreen->showSplash();
}

void CStartUp::hideSplashScreen()
{
    if (guiOn() && m_SplashScreen)
        m_SplashScreen->hide();
}

QString CStartUp::daemonFailureText(const QString &refusedFolder, const QString &reason)
{
    QString text = tr("Daemon konnte nicht gestartet werden! Quorvex wird daher beendet!");
    if (!refusedFolder.isEmpty())
        text += QStringLiteral("\n\n")
            + tr("Der Ordner %1 der Dateisystemueberwachung wurde nicht von Quorvex fuer Ihren "
                 "Benutzer allein angelegt oder ist anderen zugaenglich und wird daher nicht "
                 "verwendet (%2). Bitte entfernen Sie den Ordner und starten Sie Quorvex erneut.")
                  .arg(refusedFolder, reason);
    return text;
}

void CStartUp::showDaemonFailure()
{
    // A runtime folder refused is somebody else's doing; a daemon that does not start otherwise is a fault.
    showErrorMessage(tr("Quorvex wird beendet!"),
        daemonFailureText(m_RefusedRuntimeFolder, m_RuntimeFolderRefusal),
        m_RuntimeFolderRefusal.isEmpty() ? QtCriticalMsg : QtWarningMsg);
}

void CStartUp::showErrorMessage(const QString &title, const QString &text, QtMsgType level)
{
    // A step that gave up because the program stops failed for no fault: nothing to tell.
    if (stopAsked()) {
        QV_LOG_DEBUG << "the start ends for the stop asked for:" << title << text;
        return;
    }
    QV_LOG(level) << title << text;
    if (!guiOn())
        return;
    hideSplashScreen();
    CModalPrompt::message(QMessageBox::Critical, nullptr, title, text);
}

QObject *CStartUp::getQuitTarget() const
{
    return m_Core;
}

void CStartUp::addStartNotice(const QString &text)
{
    if (!m_StartNotices.contains(text))
        m_StartNotices << text;
}

void CStartUp::onReadyToStartCore()
{
    // The window (or the tray) is there now: what the start has to tell waits in it.
    if (guiOn()) {
        if (CMainController *controller = m_Core ? CCoreWiring::mainController(m_Core) : nullptr) {
            for (const QString &text : qAsConst(m_StartNotices))
                controller->onShowStartNotice(text);
        }
    }
    m_StartNotices.clear();
    if (m_Core)
        m_Core->startFileCore();
}

bool CStartUp::stopDataBase()
{
    // Waits (bounded inside the server control) until the server has gone:
    // the program never leaves its database server running behind it.
    return CDataBase::instance()->shutDown(true);
}

void CStartUp::releaseCore()
{
    if (m_Core) {
        m_Core->stopApplication();
        delete m_Core;
        m_Core = nullptr;
        // The core's destructor released the space, file and user controllers.
        m_SpaceController = nullptr;
        m_FileModelController = nullptr;
        m_UserModelController = nullptr;
    }
}

void CStartUp::startDataBaseWatch()
{
    if (!m_DataBaseWatch)
        m_DataBaseWatch = std::make_unique<CDataBaseWatch>();
    m_DataBaseWatch->start();
}

void CStartUp::stopDataBaseWatch()
{
    // Before the program stops its server: an orderly stop is not started again.
    if (m_DataBaseWatch)
        m_DataBaseWatch->stop();
}

void CStartUp::onTermination()
{
    // Told at once, so that a look under way (a probe that waits on a server that does not answer)
    // ends while the core goes; waited for before the server stops.
    if (m_DataBaseWatch)
        m_DataBaseWatch->requestStop();
    releaseCore();
    stopDataBaseWatch();
    m_DataBaseRunning = !stopDataBase();
}

void CStartUp::finalize()
{
    // A core whose event loop never ran (a start that failed after it was
    // made) ends here, before the database server it used.
    stopDataBaseWatch();
    releaseCore();
    const bool dataBaseRunning = m_DataBaseRunning;
    // A daemon the core took ends as the core lets it go; one this program began that no core
    // reached (a stop while the start ran, or right after the watchdog started it again) would
    // otherwise wait out its first-client bound.
    CFSDaemonController().endBegunDaemons(cDaemonEndBoundMs);

    // What no one else owns any more goes with the start-up object.
    delete m_MainWindow;
    m_MainWindow = nullptr;
    delete m_SplashScreen;
    m_SplashScreen = nullptr;
    delete m_SpaceController;
    m_SpaceController = nullptr;
    delete m_FileModelController;
    m_FileModelController = nullptr;
    delete m_UserModelController;
    m_UserModelController = nullptr;
    delete m_VersionModelController;
    m_VersionModelController = nullptr;
    delete m_HistoryModelController;
    m_HistoryModelController = nullptr;

    if (dataBaseRunning)
        m_DataBaseRunning = !stopDataBase();
    m_DataBaseWatch.reset();
    stopLogging();
    disconnect();
    delete m_StartUpEventListener;
    m_StartUpEventListener = nullptr;
}
