#include "CRevisionUpdates.h"

#include "CDataBase.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/COwnerOnlyFile.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char *const cUpgradeBackup = "mysql.zip";
const char *const cDuplicatesBackup = "mysql_xtr.zip";
const char *const cGuiSettingsGroup = "GUI";
const char cSeparator = '.';

// Writes a version to "LAST_VERSION"; a failure is logged here.
bool storeVersion(const CVersionNumber &version)
{
    const QString path = QV2GlobalData()->getOldVersionFile();
    if (version.writeToFile(path, QLatin1Char(cSeparator)))
        return true;
    QV_LOG_WARNING << "failed to write version" << version.toString() << "to:" << path;
    return false;
}

} // namespace

CRevisionUpdates::CRevisionUpdates()
    : m_DataBase(nullptr)
    , m_UpgradeDone(false)
{
}

CRevisionUpdates::~CRevisionUpdates()
{
    cleanUpDataBase();
}

CDBSpaceModelAPI *CRevisionUpdates::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("CRevisionUpdates"), QString());
    return m_DataBase;
}

void CRevisionUpdates::cleanUpDataBase()
{
    delete m_DataBase;
    m_DataBase = nullptr;
}

bool CRevisionUpdates::executeVersionUpdate(bool databaseRunning, QFlags<_UpdateResult_> &result)
{
    m_UpgradeDone = false;
    CGlobalData *data = QV2GlobalData();
    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    CDataBase *server = CDataBase::instance();

    const QString versionFile = data->getVersionFile();
    CVersionNumber currentVersion;
    if (!currentVersion.readFromFile(versionFile, QLatin1Char(cSeparator))) {
        QV_LOG_CRITICAL << "failed to read VersionNumber from:" << versionFile;
        return false;
    }
    QV_LOG_DEBUG << "Current Version:" << currentVersion.toString();

    const QString lastVersionFile = data->getOldVersionFile();
    CVersionNumber lastVersion;
    if (!lastVersion.readFromFile(lastVersionFile, QLatin1Char(cSeparator))) {
        // No file: the first start of this installation, nothing to upgrade.
        if (!QFileInfo::exists(lastVersionFile))
            return storeVersion(currentVersion);
        QV_LOG_WARNING << "failed to read VersionNumber from:" << lastVersionFile;
        return false;
    }
    QV_LOG_DEBUG << "Last Version:" << lastVersion.toString();

    if (lastVersion == currentVersion)
        return true;

    if (lastVersion > currentVersion) {
        QV_LOG_WARNING << "error: attempting to downgrade the installation";
        QV_LOG_WARNING << "assuming version is up to date ...";
        return storeVersion(currentVersion);
    }

    if (lastVersion.getMinor() < 3 && lastVersion.getBuild() < 71) {
        result = eVersionTooOld;
        return false;
    }

    bool backupTaken = false;
    if (settings->backupDBAtRevisionUpdate()) {
        backupTaken = server->backupDB(QLatin1String(cUpgradeBackup), true);
        if (!backupTaken) {
            QV_LOG_WARNING << "failed to backup db ...";
        }
        // The backup stops a running server.
        databaseRunning = databaseRunning && server->isRunning();
    }

    if (settings->checkForMultipleDataBaseXTRs() && server->hasMultipleDataBaseXTRs()) {
        QV_LOG_CRITICAL << "multiple XTRs found.";
        if (!server->backupDB(QLatin1String(cDuplicatesBackup), true) || !server->deleteOldDataBaseXTRs()) {
            result = eDataBaseCorrupted;
            return false;
        }
        databaseRunning = databaseRunning && server->isRunning();
    }

    if (processUpdate(lastVersion, currentVersion, databaseRunning, result)) {
        m_UpgradeDone = true;
        if (settings->checkForMultipleDataBaseXTRs() && server->hasMultipleDataBaseXTRs()) {
            QV_LOG_CRITICAL << "multiple XTRs found.";
            result = eContactSupport;
            return false;
        }
        deleteOldUpdater();
        return true;
    }

    // The upgrade failed. Without a backup the data stays as the failing step
    // left it, and "LAST_VERSION" names the last step that completed, so the
    // next start runs the failing step again.
    cleanUpDataBase();
    if (!backupTaken) {
        QV_LOG_CRITICAL << "unable to restore db after update error, no backup available...";
        result = eRestartUpdate;
        return false;
    }

    // The backup holds the data of the version read at the start: that
    // version goes back into "LAST_VERSION" before the data does, so that a
    // restore finished now or at the next start never meets the version of a
    // step whose changes it undid. If the version cannot be written the data
    // stays as it is, matching the version of the last completed step.
    if (!storeVersion(lastVersion)) {
        result = eRestartUpdate;
        return false;
    }

    const QString marker = data->getRestoreDBFile();
    if (!QFileInfo::exists(marker)) {
        QFile markerFile(marker);
        if (!COwnerOnlyFile::open(markerFile, QIODevice::WriteOnly)) {
            QV_LOG_WARNING << "failed to create file:" << marker;
            result = eRestartUpdate;
            return false;
        }
        markerFile.close();
    }

    if (!server->restoreDB(QLatin1String(cUpgradeBackup), true)) {
        // The marker stays: the next start tries the restore again.
        QV_LOG_CRITICAL << "failed to restore db ...";
        result = eContactSupport;
        return false;
    }
    QV_LOG_DEBUG << "db successfully restored after update error...";
    result = eRestartUpdate;
    if (!QFile::remove(marker)) {
        QV_LOG_WARNING << "failed to delete" << marker;
    }
    return false;
}

bool CRevisionUpdates::processUpdate(const CVersionNumber &lastVersion, const CVersionNumber &currentVersion,
    bool databaseRunning, QFlags<_UpdateResult_> &result)
{
    CGlobalData *data = QV2GlobalData();
    quint32 minor = lastVersion.getMinor();
    quint32 build = lastVersion.getBuild();
    const quint32 major = lastVersion.getMajor();
    // Records the version reached; the major number is the stored one.
    auto reached = [&](quint32 newMinor, quint32 newBuild) {
        minor = newMinor;
        build = newBuild;
        return storeVersion(CVersionNumber(major, minor, build));
    };

    // Older versions wrote an option file the running server no longer
    // accepts: it is made anew at the next server start.
    if (minor <= 2 && build <= 123) {
        const QString optionFile = data->getMysqlIniFileName(true);
        if (QFileInfo::exists(optionFile) && !QFile::remove(optionFile)) {
            QV_LOG_WARNING << "failed to delete" << optionFile;
        }
        if (!stopDataBase(databaseRunning)) {
            result = eRestartUpdate;
            return false;
        }
    }

    if (minor == 2) {
        if (build <= 70) {
            if (!updateTo22071(databaseRunning, result))
                return false;
            if (!reached(2, 71))
                return false;
        }
        if (build <= 98) {
            if (!updateTo22099(databaseRunning, result))
                return false;
            if (!reached(2, 99))
                return false;
        }
        if (!reached(3, 0))
            return false;
    }

    if (minor == 3) {
        if (build == 0) {
            if (!updateTo23001(databaseRunning, result))
                return false;
            if (!reached(3, 1))
                return false;
        }
        if (!reached(4, 0))
            return false;
    }

    CSingleton<CIniFileSettings>::instance()->removeSection(QLatin1String(cGuiSettingsGroup));

    if (databaseRunning) {
        QV_LOG_DEBUG << "end database";
        stopDataBase(databaseRunning);
    }

    return storeVersion(currentVersion);
}

bool CRevisionUpdates::stopDataBase(bool &databaseRunning)
{
    cleanUpDataBase();
    // Waiting (bounded) for the server's end: a server still on its way down
    // would count as running at the next start and vanish under its user.
    if (!CDataBase::instance()->shutDown(true))
        return false;
    databaseRunning = false;
    return true;
}

void CRevisionUpdates::deleteOldUpdater()
{
    const QString folder = QV2GlobalData()->getPath2TempUpdate(true);
    QDir dir(folder);
    if (!dir.exists())
        return;
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        if (!QFile::remove(path)) {
            QV_LOG_WARNING << "failed to delete" << path;
        }
    }
}
