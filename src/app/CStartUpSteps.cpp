// The bodies of the start-up steps, in the order the start-up runs them.

#include "CNetworkAccess.h"
#include "CStartUp.h"
#include "CStartUpGuard.h"
#include "CStartUpLocalAccount.h"
#include "CStartUpQuitRequest.h"

#include "CCoreWiring.h"
#include "CDataBase.h"
#include "CDesktopLauncher.h"
#include "CMainController.h"
#include "CRevisionUpdates.h"
#include "CSharedFolderPrompt.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "RegServerCom/CRegistration.h"
#include "RegistrationWizard/RegWizard.h"
#include "core/CCore.h"
#include "core/CFileBrowser.h"
#include "core/CSpaceDeleter.h"
#include "core/CWatchDog.h"
#include "fsEventsDeamon/CFSDaemonController.h"
#include "fsapi/CFSOperations.h"
#include "fsapi/COwnerOnlyFile.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/COpenUrl.h"
#include "spaceFacts/CSpaceController.h"

#include "gui/forms/CQV2SplashScreen.h"
#include "system/linux/CAutoStartLinux.h"
#include "threading/QVAssert.h"
#include <QUrl>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cerrno>

namespace {

const char *const cStartupFile = "startUp.xml";
const char *const cStartupFileOld = "startUp.xml.old";
const char *const cKeyStoreFile = "KVLM.Keys";
const char *const cRestoreArchive = "mysql.zip";
const char *const cWebDAVTemplate = "WebDAVSettings_template.xml";
// A daemon still starting is waited for (a loaded machine); one that ended is seen at once.
const int cDaemonStartTimeoutMs = 60000;

bool withGui()
{
    return CIniFileSettings::instance()->startGUI();
}

// A file that does not open is logged at `level`: the person's own files may go or lose their
// rights, a file of the installation may not.
QByteArray readWhole(const QString &path, bool &opened, QtMsgType level)
{
    QFile file(path);
    opened = file.open(QIODevice::ReadOnly);
    if (!opened) {
        QV_LOG(level) << "failed to open:" << QStringLiteral("\"%1\"").arg(path);
        return QByteArray();
    }
    return file.readAll();
}

} // namespace

bool CStartUp::checkStartupSettings()
{
    QV_LOG_DEBUG << "checking startup.xml ...";
    CGlobalData *data = QV2GlobalData();
    if (!data->isStartUpXmlLoaded()) {
        // On a first start there is no file yet: one that is there but did not load is a damaged
        // file on disk, replaced by the default.
        const bool present = QFileInfo::exists(data->getUserAppPath() + QLatin1String(cStartupFile));
        QV_LOG(present ? QtWarningMsg : QtDebugMsg) << "startup.xml not loaded, creating default ...";
        CStartUpLocalAccount::setDefaultRegServer();
        if (data->saveStartupSettings())
            data->loadStartupSettings();
        else
            QV_LOG_WARNING << "failed to save startup settings";
    }
    // A local account of an earlier version was given the built-in registration host: it goes,
    // so the account asks no server it has no device at.
    if (data->isStartUpXmlLoaded())
        CStartUpLocalAccount::keepLocalAccountQuiet();
    return data->isStartUpXmlLoaded();
}

bool CStartUp::processRegistration()
{
    if (!withGui()) {
        QV_LOG_WARNING << "no local user, and no registration without the GUI";
        return false;
    }
    CGlobalData *data = QV2GlobalData();
    const QString folder = data->getUserAppPath();
    // The account files as they were before the wizard: a start-up file the start could not
    // read (another device's, a copy from another machine) or a key store is not the wizard's
    // to delete when the user cancels.
    struct SFileState
    {
        QString path;
        bool existed;
        QDateTime modified;
        qint64 size;
    };
    QList<SFileState> before;
    for (const char *name : {cStartupFile, cStartupFileOld, cKeyStoreFile}) {
        const QFileInfo info(folder + QLatin1String(name));
        before.append({info.filePath(), info.exists(), info.lastModified(), info.size()});
    }
    CNetworkAccess network;
    RegWizard wizard(network);
    wizard.startWizard();
    const int result = CModalPrompt::exec(&wizard);
    if (result == RegWizard::cCancelledResult) {
        // The next start begins again with the wizard: what this run's wizard wrote goes.
        for (const SFileState &state : qAsConst(before)) {
            const QFileInfo info(state.path);
            if (!info.exists())
                continue;
            if (state.existed && info.lastModified() == state.modified && info.size() == state.size) {
                QV_LOG_WARNING << "registration cancelled: keeping" << info.fileName()
                               << "which it did not write";
                continue;
            }
            QFile::remove(state.path);
        }
        return false;
    }
    if (result == QDialog::Accepted)
        return !data->getLocalUserName().isEmpty() && wizard.m_StartAfterRegistration;
    return false;
}

void CStartUp::checkRemovableDevice()
{
    CGlobalData *data = QV2GlobalData();
    if (!data->runsOnRemovableDevice())
        return;
    // The option file and the path settings name folders of the last
    // machine: they are made again for this one.
    const QString iniFile = data->getMysqlIniFileName(true);
    QV_LOG_DEBUG << "dbIniFileName" << iniFile;
    if (QFileInfo::exists(iniFile)) {
        QV_LOG_DEBUG << "Loesche dbIniFile" << iniFile;
        QFile::remove(iniFile);
    }
    QV_LOG_DEBUG << "Loesche IniFileSections: <paths> <server>";
    CIniFileSettings::instance()->removeSection(QStringLiteral("paths"));
    CIniFileSettings::instance()->removeSection(QStringLiteral("server"));
}

bool CStartUp::startFSEventDaemon()
{
    if (!CIniFileSettings::instance()->useLiveFileEvents()) {
        QV_LOG_WARNING
            << "live file events are off (sync/liveFileEvents): local changes are found by the scans";
        return true;
    }
    // A stop asked for meanwhile ends the wait for the daemon.
    CFSDaemonController::Options options;
    options.abort = &CStartUpQuitRequest::stopAsked();
    CFSDaemonController controller(options);
    m_RefusedRuntimeFolder.clear();
    m_RuntimeFolderRefusal.clear();
    // A runtime folder somebody else made or changed is never used: the box says which and why.
    const auto noteRefusal = [&] {
        m_RuntimeFolderRefusal = controller.runtimeFolderRefusal();
        if (!m_RuntimeFolderRefusal.isEmpty())
            m_RefusedRuntimeFolder = controller.runtimeFolder();
    };
    if (!controller.checkDaemonConfig()) {
        QV_LOG_WARNING << "daemon config changed or missing ...";
        if (!controller.installDaemon()) {
            QV_LOG_WARNING << "failed to install fs events daemon.";
            noteRefusal();
            return false;
        }
    }
    // Ended with the program should the stop come before the core takes it (finalize).
    const bool started = controller.startDaeamon(cDaemonStartTimeoutMs);
    if (!started) {
        noteRefusal();
        if (stopAsked())
            return false;
        // A runtime folder refused is somebody else's doing; a daemon that does not come up a fault.
        QV_LOG(m_RuntimeFolderRefusal.isEmpty() ? QtCriticalMsg : QtWarningMsg) << "failed to start daemon";
        return false;
    }
    return true;
}

bool CStartUp::checkMySqlClientVersion()
{
    QString version;
    if (!CDataBase::instance()->getClientVersion(version))
        return false;
    QV_LOG_DEBUG << QStringLiteral("\"%1\"").arg(version);
    m_ClientVersion = version.section(QLatin1Char('-'), 0, 0);
    return true;
}

bool CStartUp::checkForRestoreDB()
{
    const QString marker = QV2GlobalData()->getRestoreDBFile();
    if (!QFileInfo::exists(marker))
        return true;
    if (!CDataBase::instance()->restoreDB(QString::fromLatin1(cRestoreArchive), true)) {
        // The marker stays: the next start tries again.
        QV_LOG_CRITICAL << "failed to restore db ...";
        return false;
    }
    if (!QFile::remove(marker))
        QV_LOG_WARNING << "failed to remove" << QStringLiteral("\"%1\"").arg(marker);
    return true;
}

QString CStartUp::updateErrorText(int errorValue)
{
    switch (errorValue) {
    case 1:
        return tr(
            "Beim Update von Quorvex ist ein Fehler aufgetreten. Bitte starten Sie QV fuer ein erneutes "
            "Update noch einmal oder wenden Sie sich an den Support!");
    case 4:
        return tr(
            "Beim Update von Quorvex ist ein Fehler aufgetreten. Sie haben mehrer identische Depotfiles fuer "
            "Ihre WebDAV-Zugaenge. Bitte loeschen Sie die doppelten SAKH-Files und starten Sie das Update "
            "erneut!");
    case 8:
        return tr("Beim Update von Quorvex ist ein Fehler aufgetreten. Die Datenbank konnte nicht gestartet "
                  "werden. Bitte starten Sie QV noch einmal!");
    case 16:
        return tr(
            "Beim Update von Quorvex ist ein Fehler aufgetreten. Ihre Version ist zu alt. Bitte machen Sie "
            "erst ein Update auf die Version 2.1.xxx!");
    case 32:
        return tr("Ihre Datenbank ist beschädigt. Bitte wenden Sie sich an den Support!");
    default:
        return tr(
            "Beim Update von Quorvex ist ein Fehler aufgetreten. Bitte wenden Sie sich an den Support!");
    }
}

bool CStartUp::checkUpdate()
{
    CIniFileSettings::instance()->setBackupDBAtRevisionUpdate(true);
    CRevisionUpdates updates;
    QFlags<CRevisionUpdates::_UpdateResult_> result(-1);
    m_UpdateSucceeded = updates.executeVersionUpdate(m_DataBaseRunning, result);
    const int errorValue = int(result);
    m_UpgradeRan = m_UpdateSucceeded && updates.upgradeDone();
    if (!m_UpdateSucceeded) {
        showErrorMessage(tr("Update fehlgeschlagen!"), updateErrorText(errorValue));
        return false;
    }
    return true;
}

bool CStartUp::checkVersionExpired()
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    // Cleared only after an upgrade to a newer version actually ran: an
    // expired version that was not replaced is told at every start.
    if (m_UpdateSucceeded && m_UpgradeRan && settings->isVersionExpired()) {
        settings->setVersionExpired(false);
        settings->setVersionUpdateURL(QString());
    }
    if (!settings->isVersionExpired())
        return true;
    showErrorMessage(tr("VersionExpired"),
        tr("Ihre aktuell verwendete Quorvex Version erfordert ein Update.\nBitte klicken Sie OK, damit ein "
           "Browser-Fenster fuer den Download einer neuen Quorvex-Version geoeffnet wird!"),
        QtWarningMsg);
    const QString url = settings->getVersionUpdateURL();
    if (!url.isEmpty() && withGui())
        COpenUrl::openUrl(QUrl(url));
    return false;
}

bool CStartUp::startDataBase()
{
    if (m_DataBaseRunning)
        return true;
    return qvStartUpGuard("startDataBase", "! Unkown exception.", false, [&]() -> bool {
        CDataBase *dataBase = CDataBase::instance();
        if (withGui() && m_SplashScreen) {
            disconnect(dataBase, &CDataBase::recoveryProgress, nullptr, nullptr);
            disconnect(dataBase, &CDataBase::repairProgress, nullptr, nullptr);
            const bool connectionRes = bool(connect(
                dataBase, &CDataBase::recoveryProgress, m_SplashScreen, &CQV2SplashScreen::onShowMessage));
            QV_THROW_ASSERT(connectionRes);
            const bool connectionRes2 = bool(connect(
                dataBase, &CDataBase::repairProgress, m_SplashScreen, &CQV2SplashScreen::onShowMessage));
            QV_THROW_ASSERT(connectionRes2);
        }
        // A server that answers counts as started, also when the start
        // command itself reported failure; never after a refused start: what answers then on the
        // socket of a refused folder is nobody's the program may talk to.
        m_DataBaseRunning = dataBase->startUp();
        if ((!m_DataBaseRunning && dataBase->lastStartRefused())
            || !dataBase->getServerVersion(m_ServerVersion)) {
            // A server half started must not stay behind a failed start.
            if (!stopDataBase())
                QV_LOG_CRITICAL << "failed to stop the database server after a failed start";
            m_DataBaseRunning = false;
            return false;
        }
        m_DataBaseRunning = true;
        return true;
    });
}

bool CStartUp::checkClientAndServerVersion()
{
    return m_ClientVersion == m_ServerVersion;
}

void CStartUp::resetSpacesUpdateState()
{
    if (m_UpdateSucceeded) {
        CRevisionUpdates updates;
        updates.resetSpacesUpdate();
    }
}

bool CStartUp::checkConsistency()
{
    if (!checkAutostart())
        QV_LOG_WARNING << "check/repair autostartSettings failed.";
    return true;
}

bool CStartUp::checkAutostart()
{
    const bool on = CIniFileSettings::instance()->isAutoStart() != 0;
    const QString entry = CAutoStartLinux::autostartEntryPath();
    CAutoStartLinux autoStart;
    // The entry is written anew at every start, so it names this program.
    bool result = autoStart.setAutostart(entry, false);
    if (on && result)
        result = autoStart.setAutostart(entry, true);
    return result;
}

bool CStartUp::checkSAK()
{
    CGlobalData *data = QV2GlobalData();
    const QString keyFile = data->getDefaultSAKName();
    if (QFileInfo::exists(keyFile))
        return true;
    // The default depot comes from the registration server; a local account has none, and the
    // built-in address knows nothing of it.
    if (!data->mayAskServer(QStringLiteral("communication/defaultRegServerUrl"))) {
        QV_LOG_DEBUG << "local account: no default depot asked of a registration server";
        return true;
    }
    CRegistration registration;
    registration.setRegServerUrl(data->getRegServerUrl());
    const QString answer = registration.getDepot(
        data->getRegServerDeviceID(), data->getLocalUserPasswordMD5(), data->getProgramVersion());
    if (!answer.isEmpty()) {
        CServerAccessKeyFile sak;
        sak.setCryptUserName(data->getLocalUserName());
        sak.setCryptPassPhrase(data->getQuorvexMasterPassPhrase());
        if (sak.loadFromString(answer) && !sak.save(true, false))
            QV_LOG_WARNING << "Saving Default SQKH failed!";
    }
    // The program also starts without a default key.
    return true;
}

bool CStartUp::checkWebDAVSettings()
{
    return qvStartUpGuard("copy WebDAV-Settings", "! Unkown exception.", false, [&]() -> bool {
        CGlobalData *data = QV2GlobalData();
        const QString userFile = data->getUserAppPath() + data->getWebDAVXMLFileName();
        const QString templateFile = data->workingDirectory() + QLatin1String(cWebDAVTemplate);
        if (QFileInfo::exists(userFile)) {
            bool userOpened = false;
            bool templateOpened = false;
            const QByteArray user = readWhole(userFile, userOpened, QtWarningMsg);
            if (!userOpened)
                return false;
            const QByteArray shipped = readWhole(templateFile, templateOpened, QtCriticalMsg);
            if (!templateOpened)
                return false;
            // The copy is the user's alone, also one an earlier version left readable.
            if (user == shipped) {
                COwnerOnlyFile::restrict(userFile);
                return true;
            }
        }
        CFSOperations fsOperations;
        if (!fsOperations.copyFile(templateFile, userFile, false, false, true))
            return false;
        // A copy takes the shipped file's mode: the user's copy is the user's alone.
        if (!COwnerOnlyFile::restrict(userFile))
            QV_LOG_WARNING << "the WebDAV settings" << userFile
                           << "stay open to other users:" << qt_error_string(errno);
        // The network settings read the file when they were made, before this step provided it (a
        // new device) or brought it up to date: the official white list is read again from it.
        CNetworkSettings::instance()->reload();
        return true;
    });
}

bool CStartUp::initDataModels()
{
    return qvStartUpGuard("init models", "! Unkown exception.", false, [&]() -> bool {
        CQuorvexIcons::installSpaceIcon();
        m_SpaceController = new CSpaceController(nullptr);
        if (!m_SpaceController->onInitModel()) {
            // An unreadable database is no empty one: going on would show no spaces and act on it.
            showErrorMessage(tr("Fehler"),
                tr("Quorvex konnte die Spaces nicht aus der Datenbank lesen. Es wurde nichts veraendert. "
                   "Bitte pruefen Sie, ob auf dem Datentraeger ihres Ordners %1 Platz ist, und starten "
                   "Sie Quorvex erneut.")
                    .arg(QV2GlobalData()->getMysqlDataPathUser(true)));
            return false;
        }
        m_FileModelController = new CFileModelController(nullptr);
        m_FileModelController->onInitModel();
        m_UserModelController = new CUserModelController(nullptr);
        m_UserModelController->onInitModel();
        m_VersionModelController = new CVersionModelController(nullptr);
        m_HistoryModelController = new CHistoryModelController(nullptr);
        return true;
    });
}

void CStartUp::checkSpacesPathAndResetTraffic(int showSteps)
{
    {
        CRevisionUpdates updates;
        updates.checkSpacesPathAndResetTraffic(showSteps);
    }
    // A failed reload keeps the rows read at the models' step (the model logs it).
    if (m_SpaceController)
        m_SpaceController->onInitModel();
}

bool CStartUp::initMainForm()
{
    if (withGui() && !m_MainWindow)
        m_MainWindow = CMainFormBase::getMainForm();
    // The core opens and reveals files on the desktop of this platform.
    static CDesktopLauncher desktop;
    // Its choosers open over the window they were asked from (the main window when none is active).
    const QPointer<QWidget> mainWindow = m_MainWindow;
    desktop.setDialogOwner([mainWindow] { return mainWindow.data(); });
    CFileBrowser::setDefaultLauncher(&desktop);
    // The space deleter asks about a folder other installations still use only when windows show.
    if (withGui()) {
        static CSharedFolderPrompt sharedFolderPrompt;
        CSpaceDeleter::setSharedFolderPrompt(&sharedFolderPrompt);
    }
    // The supervisor exists before the core, which hands it its start.
    CWatchDog::instance();
    if (m_Core)
        return true;
    m_Core = CCoreWiring::makeCore(m_MainWindow, m_ShowSteps, m_FileModelController, m_SpaceController,
        m_UserModelController, m_VersionModelController, m_HistoryModelController);
    // The controller's connections that need the core's own made first.
    if (CMainController *controller = CCoreWiring::mainController(m_Core))
        controller->connectCore(m_Core);
    const bool connres = bool(connect(m_Core, &CCore::doChangeLogLevel, &m_Log, &CLog::changeLogLevel));
    QV_THROW_ASSERT(connres);
    const bool connres2 = bool(connect(&m_Log, &CLog::logLevelChanged, m_Core, &CCore::onLogLevelChanged));
    QV_THROW_ASSERT(connres2);
    m_Core->onLogLevelChanged(quint32(m_Log.getLogLevel()));
    m_Core->UserAndDeviceConsistencyCheck();
    return true;
}
