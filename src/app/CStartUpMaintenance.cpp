// Housekeeping at start: the previous run's logs set aside for their backup,
// and the to-delete folder of removed spaces emptied.

#include "CStartUp.h"
#include "CStartUpGuard.h"

#include "IniFile/CGlobalData.h"
#include "archiveManager/CArchiveManager.h"
#include "fsapi/CFSOperations.h"
#include "system/linux/CFolderTrust.h"
#include "system/linux/CPrivateFile.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const cMaintainedOldLogsFolder = "logs_old";
const char *const cDaemonLogsCopy = "daemon_logs";
const char *const cDaemonLogsFolder = "logs";

// A log or a folder of logs of ours, looked at as itself: a link, a pipe, a second name of a file or
// another user's entry is none.
bool isOwnEntry(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && info.st_uid == ::geteuid()
        && (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink == 1));
}

// Where a log's name was set aside (by the logger or a clean-up before): "<name>.set-aside-...".
bool isSetAside(const QString &name)
{
    const int mark = name.indexOf(QLatin1String(".set-aside"));
    return mark > 0 && CPrivateFile::isSetAsideName(name, name.left(mark));
}

// What is no log or folder of ours in the logs folder (another user's entry, put there while the
// folder stood open, a link, a pipe) is not carried along to the previous logs, where it would keep
// them from being cleaned up: it goes aside in the folder, and there it is removed unless it is a
// folder of another user's that holds something. True when nothing of that kind is left.
bool setAsideForeignEntries(const QString &logs)
{
    bool clear = true;
    const QStringList names
        = QDir(logs).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = logs + name;
        const QByteArray native = QFile::encodeName(path);
        // Set aside at an earlier start (a folder that holds something): it stays where it is; what
        // holds nothing (a link, a pipe, a second name) goes.
        if (isSetAside(name)) {
            struct stat info;
            if (::lstat(native.constData(), &info) == 0 && !S_ISDIR(info.st_mode) && !isOwnEntry(native))
                ::unlink(native.constData());
            clear = clear && ::lstat(native.constData(), &info) != 0;
            continue;
        }
        if (isOwnEntry(native))
            continue;
        const CFolderTrust::SFinding seen = CPrivateFile::examineName(path);
        if (seen.verdict == CFolderTrust::eAbsent)
            continue;
        QString where;
        if (!CPrivateFile::setAside(path, &where, &seen)) {
            QV_LOG_WARNING.noquote() << path << "is no log of ours and cannot be set aside:"
                                     << qt_error_string(errno);
            clear = false;
            continue;
        }
        QV_LOG_WARNING.noquote() << path << "was no log of ours:"
                                 << (where.isEmpty() ? QStringLiteral("removed")
                                                     : QStringLiteral("set aside as ") + where);
        if (!where.isEmpty())
            clear = false;
    }
    return clear;
}

// The logs of ours moved one by one into the new folder of the previous logs: what stays set aside
// in the logs folder stays there.
bool moveOwnEntries(const QString &logs, const QString &oldLogs)
{
    if (!CFolderTrust::makeFolders(oldLogs))
        return false;
    bool moved = true;
    const QStringList names
        = QDir(logs).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QByteArray from = QFile::encodeName(logs + name);
        if (isSetAside(name) || !isOwnEntry(from))
            continue;
        const QByteArray to = QFile::encodeName(oldLogs + QLatin1Char('/') + name);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0)
            moved = false;
    }
    return moved;
}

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
        if (!setAsideForeignEntries(logs)) {
            if (!moveOwnEntries(logs, oldLogs)) {
                QV_LOG_WARNING << "failed to move logs!";
                return false;
            }
        } else if (!fsOperations.moveDirectory(logs, oldLogs, false)) {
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
