#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

class CDBSpaceModelAPI;
class IFSLock;

// Restores one version of a file from the local archive into a folder outside the space: the
// archived blob is decrypted with the space's key into a copy that is, on request, read-only and
// named after its version number. One object per restore, in the thread that owns the database
// object handed in.
// The target folder is held for the whole restore: by the platform's delete lock, and, when it
// lies inside a space folder, by that space's lock as the archive manager, so that neither the
// scanner nor the synchroniser deletes or moves it while the copy is written.
class CFileVersionControler : public QObject
{
    Q_OBJECT

public:
    // dataBase stays the caller's.
    explicit CFileVersionControler(CDBSpaceModelAPI *dataBase, QObject *parent = nullptr);

    // An empty targetFolder means the restored-versions folder, an empty fileName the file's
    // name in the database, which must be one safe name. With versionedName the copy is named
    // "base[N].suffix" (base up to the first dot). A file of that name is replaced only when it
    // is this same copy again; otherwise the copy gets the next free name "base (2).suffix", … restoredPath
    // gets the final path. False on any failure (logged, "can't lock path for delete accecss" when a lock is
    // refused); nothing is written outside the target folder, and both locks are released on every path.
    bool restoreFileVersionFromArchive(quint32 spaceID, quint32 versionID, quint32 fileID,
        const QString &globalSpaceID, QString &restoredPath, const QString &targetFolder,
        const QString &fileName, bool setReadOnly, bool versionedName);

    // The same for a list of versions of one file, each copy named "base[N].suffix".
    // restoredPaths must be empty; it receives the final path of every copy in list order. The
    // first failure ends the list with false; the copies made before it stay, listed.
    bool restoreFileVersionsFromArchive(quint32 spaceID, QList<unsigned int> versionIDs, quint32 fileID,
        const QString &globalSpaceID, QList<QString> &restoredPaths, const QString &targetFolder,
        const QString &fileName, bool setReadOnly);

    // Puts the file pathAndName in the place of file fileID in its space folder, so that it becomes
    // the file's new content (the watcher and the scanner record it like any local change). The
    // folder and name from the database must lie inside the space; a missing folder is not made,
    // and a link or folder at the place is not replaced. A file there is replaced only when it is
    // exactly the version recorded in the folder (size, time and content); any other file is the
    // user's change: it stays untouched and the call fails (logged "refused to copy file back in
    // space:"). The copy is written beside the file and renamed over it. With updateTimeStamps it
    // is stamped now. After a copy put in place, and after a refusal for the user's change, the
    // space is handed to the supervisor for a scan, so that the change is recorded at once.
    bool archiveFileVersion(
        quint32 spaceID, quint32 fileID, const QString &pathAndName, bool updateTimeStamps);

    // Empties the restored-versions folder, which is made when missing; the folder itself stays.
    // A copy that a restore is still writing (its temporary name, younger than the leftover grace
    // period before now; unset: the current time) is left alone.
    static bool cleanUpLocalRestoredVersionsFolder(const QDateTime &now = QDateTime());
    // Whether name is the temporary name a restore writes its copy under.
    static bool isRestoreTemporaryName(const QString &name);

    // A default folder kept for the caller; the restores do not use it.
    QString getDefaultRestorePath() const;
    void setDefaultRestorePath(const QString &path);

    // "base[N].suffix" for name and version number N, the base up to the first dot; a name without
    // a dot gives "name[N].".
    static QString versionedFileName(const QString &name, int versionNumber);
    // name for the number-th restore to one name: name itself for 1, else " (number)" before
    // the first dot (at the end without one).
    static QString distinctFileName(const QString &name, int number);
    // Whether the two files hold the same bytes.
    static bool sameFileContent(const QString &first, const QString &second);

    // Makes the platform lock of the target folder; the caller's object goes to the restore.
    // Unset: the platform's own. For tests that watch the lock.
    typedef std::function<IFSLock *()> TFolderLockFactory;
    void setFolderLockFactory(const TFolderLockFactory &factory) { m_FolderLockFactory = factory; }

    // The space whose root folder holds folder (the folder itself or one below it, links on the
    // existing part resolved); preferred is asked first. 0 when the folder lies in no space.
    static quint32 spaceHoldingFolder(const QString &folder, quint32 preferred);

private:
    struct SVersionToRestore;
    struct SRestoreTarget;
    bool readVersionToRestore(quint32 spaceID, quint32 versionID, quint32 fileID,
        const QString &globalSpaceID, const QString &fileName, bool versionedName, SVersionToRestore &out);
    bool openRestoreTarget(quint32 spaceID, const QString &targetFolder, SRestoreTarget &target);
    bool restoreInto(const SRestoreTarget &target, quint32 spaceID, const SVersionToRestore &version,
        bool setReadOnly, QString &restoredPath);
    // Renames temporary to the first free distinct name in folder; the final path, "" on failure.
    static QString placeRestoredCopy(const QString &temporary, const QString &folder, const QString &name);

    QString m_DefaultRestorePath;
    mutable QMutex m_Mutex;
    CDBSpaceModelAPI *m_DataBase;
    TFolderLockFactory m_FolderLockFactory;
};
