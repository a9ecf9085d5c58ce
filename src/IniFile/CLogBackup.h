#pragma once

#include "CZipper.h"
#include "threading/CBasicThread.h"

#include <QMutex>
#include <QObject>
#include <QString>

// Packs the previous run's logs folder into a dated archive in the backup
// folder, keeps only the newest archives and deletes the packed folder.
// Abortable from any thread until the archive is in place; after that the
// job runs to its end.
class CLogBackup : public QObject
{
    Q_OBJECT

public:
    CLogBackup(const QString &logsFolder, const QString &backupFolder, const QString &zipFileName,
        unsigned int maxBackups);
    ~CLogBackup() override;

    // Stores the arguments and runs the job at once on the calling thread.
    bool backupLogs(const QString &logsFolder, const QString &backupFolder, const QString &zipFileName,
        unsigned int maxBackups);
    bool processBackup();
    // Both abortable between entries.
    bool removeOldBackups();
    bool cleanDir(const QString &path);

    void setAborted(bool aborted);
    bool isAborted();
    void reset();

    // "old_<yyyyMMdd_hhmmss>_<zip file name>" for the given moment.
    QString archiveName(const QDateTime &time) const;

public slots:
    void abort();

private:
    // Logs the abort and clears the flag, so a later run works normally.
    void consumeAbort();
    // Whether to stop here: only when `abortable` and aborted (consumed then).
    bool stopRequested(bool abortable);
    bool removeOldBackups(bool abortable);
    bool cleanDirectory(const QString &path, bool abortable);

    QMutex m_Mutex;
    bool m_Aborted;
    CZipper m_Zipper;
    QString m_LogsFolder;
    QString m_BackupFolder;
    QString m_ZipFileName;
    unsigned int m_MaxBackups;
};

// One-shot worker thread that runs the log backup it was started with.
class CLogBackupThread : public CBasicThread
{
    Q_OBJECT

public:
    CLogBackupThread();
    ~CLogBackupThread() override;

protected:
    int runMethod() override;
};
