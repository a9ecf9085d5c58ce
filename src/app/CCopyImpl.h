#pragma once

#include "adminPanel/CCopyCodes.h"
#include "threading/CBasicThread.h"

#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>
#include <memory>

struct stat;
class CFSFilter;
class CWatchDogSpaceLocker;

// Copies outside files and folders into a folder of a space, inside its copy thread. It holds the
// space's lock (as the copy module) while it lists and while it writes, never while the user
// answers the clashes; every file is written under a hidden name first and appears under its own
// name only when it is complete, so a cancel or a failure leaves nothing half written.
class CCopyImpl : public QObject
{
    Q_OBJECT

public:
    CCopyImpl();
    ~CCopyImpl() override;

    // GUI thread, before the thread starts.
    void init(
        QList<QString> paths, quint32 spaceID, QString sourcePath, QString targetPath, QString spaceRoot);
    // The whole copy; runs in the copy thread.
    virtual void startCopy();

    // True when the copy thread was asked to finish, or the copy to stop.
    bool isTerminated() const;
    // Asks the copy to stop at its next check point (also between the blocks of one file); any
    // thread. Ends the wait for the answers too.
    void requestStop();
    CFSFilter *getFSFilter() const { return m_FSFilter; }
    // GUI side: the answers are in the list.
    void wakeThread();
    // GUI side, while the worker waits: the free name (without folder) that a clash answered with
    // C_ERROR_RENAME is copied under, as the conflict dialog showed it.
    void setRenameTarget(const QString &key, const QString &name);

    void getFolderFiles(QString folder, QHash<QString, qint32> *list);
    bool checkCopyConflicts();
    bool copyFile(QString source, QString target);

    // Called in the copy thread after every block written (for the tests); before the start.
    typedef std::function<void(const QString &source, qint64 written)> TBlockObserver;
    void setBlockObserver(TBlockObserver observer) { m_BlockObserver = std::move(observer); }
    void blockWritten(const QString &source, qint64 written) const
    {
        if (m_BlockObserver)
            m_BlockObserver(source, written);
    }
    // Waits until a stop was asked for; false when the time ran out first.
    bool waitForStopRequest(unsigned long milliseconds);

    // The copy list (for the tests, after the copy).
    const TCopyList &fileList() const { return m_FileList; }
    // Folders and files written by the last copy, in the order they were made.
    QStringList writtenTargets() const { return m_Written; }

signals:
    void doCopy(QString targetFile, quint32 totalCount, quint32 actCount);
    void doConflicts(QHash<QString, qint32> *ioFileList, QString targetPath, quint32 spaceID);

private:
    enum EWrite
    {
        eWritten,
        eFailed,
        eStopped
    };

    // Takes the space's lock, retrying every 500 ms; false when stopped first.
    bool lockSpace();
    void unlockSpace();
    bool listEntries();
    void folderPass(QStringList &failedFolders);
    void filePass(const QStringList &failedFolders);
    bool replaceFile(const QString &source, const QString &target);
    QString renameTarget(const QString &key, const QString &source);
    bool makeFolder(const QString &path);
    // The target folder lies inside the space and is no link out of it; sources are not copied
    // onto themselves.
    bool targetIsSafe(const QString &target) const;
    bool sameFile(const QString &source, const QString &target) const;
    bool excluded(const QString &source, bool isFolder) const;
    // Writes source's content under a hidden name and renames it to target: without replacing
    // anything (replace false) or over what stands there (replace true).
    EWrite writeFile(const QString &source, const QString &target, bool replace);
    // The same without a name until the content is complete (where the file system can); tried
    // false when it could not be used and nothing was written.
    EWrite writeUnnamed(
        int in, const struct stat &st, const QString &source, const QString &target, bool &tried);
    QString stagingFolder(const QString &target);

    QList<QString> m_Paths;
    QHash<QString, qint32> m_FileList;
    quint32 m_SpaceID;
    QString m_TargetPath;
    QString m_SourcePath;
    QMutex m_Mutex;
    QWaitCondition m_WaitCondition;
    QString m_SpaceRoot;
    CFSFilter *m_FSFilter;

    // The answers are in (set by wakeThread, read under m_Mutex): a wake-up before the wait is kept.
    bool m_Answered;
    QAtomicInt m_StopRequested;
    QHash<QString, QString> m_RenameTargets;
    std::unique_ptr<CWatchDogSpaceLocker> m_Locker;
    QString m_CanonicalRoot;
    // Per copy: the hidden folder files are written in, and the target folders known to exist
    // inside the space (each looked at once, not once per file).
    QString m_StagingFolder;
    bool m_StagingLooked = false;
    QSet<QString> m_SafeFolders;
    QStringList m_Written;
    TBlockObserver m_BlockObserver;
};

// The one-shot thread of a copy unit.
class CCopyThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CCopyThread(QObject *parent = nullptr);
    ~CCopyThread() override;

protected:
    int runMethod() override;
};
