#include "CLogBackup.h"

#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

const QDir::Filters cListing = QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot;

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

CLogBackup::~CLogBackup() {}

void CLogBackup::abort()
{
    setAborted(true);
}

void CLogBackup::setAborted(bool aborted)
{
    QMutexLocker locker(&m_Mutex);
    m_Aborted = aborted;
    m_Zipper.setAborted(aborted);
}

bool CLogBackup::isAborted()
{
    QMutexLocker locker(&m_Mutex);
    return m_Aborted || CBasicThread::selfTerminated() || CBasicThread::selfFinished();
}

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
    QV_LOG_CRITICAL << "aborting ...";
    setAborted(false);
}

QString CLogBackup::archiveName(const QDateTime &time) const
{
    return QStringLiteral("old_%1_%2").arg(time.toString(QStringLiteral("yyyyMMdd_hhmmss")), m_ZipFileName);
}

bool CLogBackup::backupLogs(const QString &logsFolder, const QString &backupFolder, const QString &zipFileName,
                            unsigned int maxBackups)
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
    if (!QFileInfo(m_LogsFolder).exists())
        return true;
    if (!QFileInfo(m_BackupFolder).isDir() && !QDir().mkpath(m_BackupFolder)) {
        QV_LOG_CRITICAL << "failed to create backup log dir:" << m_BackupFolder;
        return false;
    }
    const QString archive = m_BackupFolder + archiveName(QDateTime::currentDateTime());
    if (isAborted()) {
        consumeAbort();
        return false;
    }
    if (!m_Zipper.zip(m_LogsFolder, archive, false)) {
        if (isAborted()) {
            consumeAbort();
            return false;
        }
        QV_LOG_CRITICAL << "failed to zip logs:" << m_LogsFolder << archive;
        return false;
    }
    if (isAborted()) {
        consumeAbort();
        return false;
    }
    if (!cleanDir(m_LogsFolder)) {
        QV_LOG_CRITICAL << "failed to clean logs dir:" << m_LogsFolder;
        return false;
    }
    if (isAborted()) {
        consumeAbort();
        return false;
    }
    if (!removeOldBackups()) {
        QV_LOG_CRITICAL << "failed to remove old backups";
        return false;
    }
    return true;
}

bool CLogBackup::removeOldBackups()
{
    const QFileInfoList entries = QDir(m_BackupFolder).entryInfoList(cListing, QDir::Name);
    QStringList archives;
    for (const QFileInfo &entry : entries) {
        if (isAborted()) {
            consumeAbort();
            return false;
        }
        const QString path = entry.absoluteFilePath();
        if (entry.isDir()) {
            QV_LOG_DEBUG << "deleting unknown fragment:" << path.toUtf8().constData();
            if (!cleanDir(path)) {
                QV_LOG_CRITICAL << "failed to delete unknown fragment:" << path.toUtf8().constData();
            }
        } else if (path.endsWith(m_ZipFileName, Qt::CaseInsensitive)) {
            archives << path;
        } else {
            QV_LOG_DEBUG << "deleting unknown fragment:" << path.toUtf8().constData();
            if (!QFile::remove(path)) {
                QV_LOG_CRITICAL << "failed to delete unknown fragment:" << path.toUtf8().constData();
            }
        }
    }
    while (archives.size() > int(m_MaxBackups)) {
        if (isAborted()) {
            consumeAbort();
            return false;
        }
        const QString oldest = archives.first();
        QV_LOG_DEBUG << "deleting old backup:" << oldest.toUtf8().constData();
        if (!QFile::remove(oldest)) {
            QV_LOG_CRITICAL << "failed to delete old backup:" << oldest.toUtf8().constData();
            return false;
        }
        archives.removeFirst();
    }
    return true;
}

bool CLogBackup::cleanDir(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    const QFileInfoList entries = QDir(path).entryInfoList(cListing, QDir::DirsLast);
    for (const QFileInfo &entry : entries) {
        if (isAborted()) {
            consumeAbort();
            return false;
        }
        if (entry.isDir()) {
            if (!cleanDir(entry.absoluteFilePath()))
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

CLogBackupThread::~CLogBackupThread() {}

int CLogBackupThread::runMethod()
{
    CLogBackup *backup = qobject_cast<CLogBackup *>(getImpl());
    if (!backup)
        return 1;
    return backup->processBackup() ? 0 : 1;
}
