/*
 * Packs a logs folder into one dated archive, prunes the backup folder down to the newest archives
 * and then deletes the logs folder. processBackup runs these steps in that order on the calling
 * thread; CLogBackupThread runs it on a worker thread and turns its result into an exit code.
 * Another thread can ask for a stop through a flag that is kept under a mutex and passed on to the
 * zipper. The code that notices the stop clears the flag, so the request does not carry over to a
 * later run.
 */
#include "CLogBackup.h"

#include "system/linux/CFolderTrust.h"

#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// Hidden entries are listed because one left behind would keep rmdir from removing its folder.
// Links are left out, so a recursive delete does not follow one out of the tree.
const QDir::Filters cListing
    = QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot;

} // namespace

CLogBackup::CLogBackup(const QString &logsFolder, const QString &backupFolder, const QString &zipFileName,
    unsigned int maxBackups)
    : QObject(nullptr)
    , m_Aborted(false)
    , m_Zipper(nullptr)
    , m_LogsFolder(logsFolder)
    , m_BackupFolder(backupFolder)
    , m_ZipFileName(zipFileName)
    , m_MaxBackups(maxBackups)
{
}

CLogBackup::~CLogBackup() { }

void CLogBackup::abort()
{
    setAborted(true);
}

void CLogBackup::setAborted(bool aborted)
{
    // The mutex is not recursive: a caller must not already hold it here, in isAborted or in
    // consumeAbort.
    QMutexLocker locker(&m_Mutex);
    m_Aborted = aborted;
    m_Zipper.setAborted(aborted);
}

bool CLogBackup::isAborted()
{
    QMutexLocker locker(&m_Mutex);
    // CBasicThread's own state counts too, so this can be true while m_Aborted is false.
    return m_Aborted || CBasicThread::selfTerminated() || CBasicThread::selfFinished();
}

// Leaves an empty logs folder path, which processBackup takes as nothing to do and reports as
// success.
void CLogBackup::reset()
{
    setAborted(false);
    m_LogsFolder.clear();
    m_BackupFolder.clear();
    m_ZipFileName.clear();
    m_MaxBackups = 1;
}

void CLogBackup::consumeAbort()
{
    QV_LOG_WARNING << "aborting ...";
    setAborted(false);
}

QString CLogBackup::archiveName(const QDateTime &time) const
{
    // The time runs from year down to second with leading zeros, so sorting by name sorts by age,
    // which the pruning relies on: on one day 095959 comes before 100000.
    return QStringLiteral("old_%1_%2").arg(time.toString(QStringLiteral("yyyyMMdd_hhmmss")), m_ZipFileName);
}

bool CLogBackup::backupLogs(const QString &logsFolder, const QString &backupFolder,
    const QString &zipFileName, unsigned int maxBackups)
{
    m_LogsFolder = logsFolder;
    m_BackupFolder = backupFolder;
    m_ZipFileName = zipFileName;
    m_MaxBackups = maxBackups;
    return processBackup();
}

bool CLogBackup::processBackup()
{
    if (isAborted()) {
        consumeAbort();
        return false;
    }
    // Without a logs folder there is nothing to pack, which counts as success.
    if (!QFileInfo(m_LogsFolder).exists())
        return true;
    if (!QFileInfo(m_BackupFolder).isDir() && !CFolderTrust::makeFolders(QDir::cleanPath(m_BackupFolder))) {
        QV_LOG_WARNING << "failed to create backup log dir:" << m_BackupFolder;
        return false;
    }
    // The two parts are simply joined, so the backup folder must be given with a slash at its end;
    // otherwise the archive would land beside the folder, where the pruning does not look.
    const QString archive = m_BackupFolder + archiveName(QDateTime::currentDateTime());
    if (isAborted()) {
        consumeAbort();
        return false;
    }
    if (!m_Zipper.zip(m_LogsFolder, archive, false)) {
        // A false from the zipper may come from a stop or from a real error, and only the error is
        // logged as a failure. Both return before the cleaning, so no logs are deleted without an
        // archive.
        if (isAborted()) {
            consumeAbort();
            return false;
        }
        QV_LOG_WARNING << "failed to zip logs:" << m_LogsFolder << archive;
        return false;
    }
    // The archive is in place: the rest runs to its end even when a stop was
    // asked for, so that a stopped backup never leaves more archives than are
    // kept, nor the packed folder. Both steps are quick. The pruning goes
    // first: a packed folder that a forced end still left behind is replaced
    // at the next start, surplus archives are not.
    bool done = removeOldBackups(false);
    if (!done)
        QV_LOG_WARNING << "failed to remove old backups";
    // Runs even when the pruning failed; a failure of either step makes the result false.
    if (!cleanDirectory(m_LogsFolder, false)) {
        QV_LOG_WARNING << "failed to clean logs dir:" << m_LogsFolder;
        done = false;
    }
    // An abort that came meanwhile was meant for this run: a later run starts
    // normally.
    setAborted(false);
    return done;
}

bool CLogBackup::removeOldBackups()
{
    return removeOldBackups(true);
}

bool CLogBackup::cleanDir(const QString &path)
{
    return cleanDirectory(path, true);
}

bool CLogBackup::stopRequested(bool abortable)
{
    // When not abortable, the flag is not even read, so a pending stop stays set until
    // processBackup clears it at its end.
    if (!abortable || !isAborted())
        return false;
    consumeAbort();
    return true;
}

bool CLogBackup::removeOldBackups(bool abortable)
{
    // Whatever is listed here and is not an archive gets deleted, subfolders included, so the
    // backup folder must hold nothing else. A leftover that cannot be deleted is only logged.
    const QFileInfoList entries = QDir(m_BackupFolder).entryInfoList(cListing, QDir::Name);
    QStringList archives;
    for (const QFileInfo &entry : entries) {
        if (stopRequested(abortable))
            return false;
        const QString path = entry.absoluteFilePath();
        if (entry.isDir()) {
            QV_LOG_DEBUG << "deleting unknown fragment:" << path.toUtf8().constData();
            if (!cleanDirectory(path, abortable)) {
                QV_LOG_WARNING << "failed to delete unknown fragment:" << path.toUtf8().constData();
            }
        } else if (path.endsWith(m_ZipFileName, Qt::CaseInsensitive)) {
            archives << path;
        } else {
            QV_LOG_DEBUG << "deleting unknown fragment:" << path.toUtf8().constData();
            if (!QFile::remove(path)) {
                QV_LOG_WARNING << "failed to delete unknown fragment:" << path.toUtf8().constData();
            }
        }
    }
    // With a limit of 3 and five archives, the first two, the oldest, go; a limit of 0 removes
    // even the archive just written. A failed removal ends the loop, which would otherwise try the
    // same file forever.
    while (archives.size() > int(m_MaxBackups)) {
        if (stopRequested(abortable))
            return false;
        const QString oldest = archives.first();
        QV_LOG_DEBUG << "deleting old backup:" << oldest.toUtf8().constData();
        if (!QFile::remove(oldest)) {
            QV_LOG_WARNING << "failed to delete old backup:" << oldest.toUtf8().constData();
            return false;
        }
        archives.removeFirst();
    }
    return true;
}

bool CLogBackup::cleanDirectory(const QString &path, bool abortable)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    // Files come before subfolders, and each subfolder is emptied by recursion first, because
    // rmdir removes only an empty folder. The first failure ends the walk and leaves the rest in
    // place.
    const QFileInfoList entries = QDir(path).entryInfoList(cListing, QDir::DirsLast);
    for (const QFileInfo &entry : entries) {
        if (stopRequested(abortable))
            return false;
        if (entry.isDir()) {
            if (!cleanDirectory(entry.absoluteFilePath(), abortable))
                return false;
        } else {
            QV_LOG_DEBUG << "deleting:" << entry.absoluteFilePath().toUtf8().constData();
            if (!QFile::remove(entry.absoluteFilePath()))
                return false;
        }
    }
    QV_LOG_DEBUG << "deleting:" << path.toUtf8().constData();
    return QDir().rmdir(path);
}

CLogBackupThread::CLogBackupThread()
    : CBasicThread(false, nullptr, "CLogBackupThread")
{
}

CLogBackupThread::~CLogBackupThread() { }

int CLogBackupThread::runMethod()
{
    // The cast gives null when the thread's object is no CLogBackup; that yields 1, the same code
    // as a failed or stopped backup.
    CLogBackup *backup = qobject_cast<CLogBackup *>(getImpl());
    if (!backup)
        return 1;
    return backup->processBackup() ? 0 : 1;
}
