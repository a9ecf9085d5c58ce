// Housekeeping at start: the previous run's logs set aside for their backup,
// and the to-delete folder of removed spaces emptied.

#include "CStartUp.h"
#include "CStartUpGuard.h"

#include "IniFile/CGlobalData.h"
#include "archiveManager/CArchiveManager.h"
#include "fsapi/CFSOperations.h"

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
