// Housekeeping at start: the previous run's logs set aside for their backup,
// and the to-delete folder of removed spaces emptied.

#include "CStartUp.h"
#include "CStartUpGuard.h"

#include "IniFile/CGlobalData.h"
#include "archiveManager/CArchiveManager.h"
#include "fsapi/CFSOperations.h"
#include "system/linux/CFolderTrust.h"

namespace {

const char *const cMaintainedOldLogsFolder = "logs_old";
const char *const cDaemonLogsCopy = "daemon_logs";
const char *const cDaemonLogsFolder = "logs";

} // namespace

bool CStartUp::saveOldLogs()
{
    return qvStartUpGuard("saveOldLogs", "! Unkown exception.", false, [&]() -> bool {
        CFSOperations fsOperations;
        CGlobalData *data = QV2GlobalData();
        const QString logs = data->localLogsFolder(true);
        if (!fsOperations.directoryExists(logs))
            return false;

        // Logs other programs write travel with ours as copies; a failure
        // here costs only those copies.
        qvStartUpGuard("saveExternalLogs", "Unkown exception.", false, [&]() -> bool {
            const QString serverLog = data->getMysqlDataBaseServerLogFilePath(true);
            if (fsOperations.fileExists(serverLog)) {
                const QString copy = logs + data->getMysqlDataBaseServerLogFileName();
                if (!fsOperations.copyFile(serverLog, copy, false, false, true)) {
                    QV_LOG_WARNING << "failed to copy" << data->getMysqlDataBaseServerLogFileName();
                }
            }
            const QString daemonLogs
                = data->getQuorvexApplicationSupportFolder() + QLatin1String(cDaemonLogsFolder);
            if (fsOperations.directoryExists(daemonLogs)) {
                const QString daemonCopy = logs + QLatin1String(cDaemonLogsCopy);
                // Emptied only when it holds what it is for: logs.
                if (fsOperations.directoryExists(daemonCopy) && !CFolderTrust::holdsOnlyLogs(daemonCopy)) {
                    QV_LOG_WARNING.noquote() << daemonCopy << "holds more than logs: kept as it is";
                    return false;
                }
                if (fsOperations.directoryExists(daemonCopy)
                    && !fsOperations.deleteDirectory(daemonCopy, true)) {
                    QV_LOG_WARNING << "failed to delete daemon_logs!";
                }
                if (!fsOperations.directoryExists(daemonCopy)
                    && !fsOperations.copyDirectory(daemonLogs, daemonCopy)) {
                    QV_LOG_WARNING << "failed to copy daemon logs!";
                }
            }
            return true;
        });

        const QString oldLogs = data->getUserAppPath() + QLatin1String(cMaintainedOldLogsFolder);
        // The previous logs are deleted only when they are logs: whatever else stands under the name
        // (the user's database, renamed there by someone else) is kept, and the logs stay put.
        if (fsOperations.directoryExists(oldLogs) && !CFolderTrust::holdsOnlyLogs(oldLogs)) {
            QV_LOG_WARNING.noquote() << oldLogs << "holds more than logs: kept as it is, the logs stay in"
                                     << logs;
            return false;
        }
        if (fsOperations.directoryExists(oldLogs) && !fsOperations.deleteDirectory(oldLogs, true)) {
            QV_LOG_WARNING << "failed to delete logs_old!";
            return false;
        }
        if (!fsOperations.moveDirectory(logs, oldLogs, false)) {
            QV_LOG_WARNING << "failed to move logs!";
            return false;
        }
        return fsOperations.directoryExists(oldLogs);
    });
}

void CStartUp::cleanUpFragments()
{
    qvStartUpGuard("cleanUpFragments", "Unkown exception.", false, [&]() -> bool {
        const QString toDelete = CArchiveManager::getLocalToDeleteFolder(true, true);
        CFSOperations fsOperations;
        if (!fsOperations.cleanDirectory(toDelete, true)) {
            QV_LOG_WARNING << QStringLiteral("\"%1\"").arg(toDelete) << "failed to clean !!!";
            return false;
        }
        return true;
    });
}
