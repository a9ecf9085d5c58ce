#pragma once

#include "fsapi/IFSOperations.h"

#include <QByteArray>
#include <functional>

class CException;
struct stat;

// The file operations on Linux, straight on POSIX calls. Stateless: any number
// of instances may exist and one may serve several threads. Composite
// operations call the simple ones through their virtual slots, so a subclass
// that replaces one operation changes every composite built on it.
class CLinuxFSOperations : public IFSOperations
{
public:
    CLinuxFSOperations();
    ~CLinuxFSOperations() override;

    bool tryExclusiveLock(const QString &path) override;
    bool tryWriteLock(const QString &path) override;
    bool fileExists(const QString &path) override;
    bool directoryExists(const QString &path) override;
    bool safeExchangeFile(const QString &xchgInFolder, const QString &xchgOutFolder,
        const QString &targetFolder, const QString &xchgName, const QString &targetName,
        const QDateTime &time1, const QDateTime &time2) override;
    bool copyFile(
        const QString &source, const QString &destination, bool force, bool flag, bool overwrite) override;
    bool safeCopyFile(const QString &source, const QString &destination, const QString &safePath, bool force,
        bool flag, bool overwrite) override;
    bool copyDirectory(const QString &source, const QString &destination) override;
    bool createFile(const QString &path, const QDateTime &creationTime, const QDateTime &modificationTime,
        const QDateTime &accessTime, const EFileSystemAttribute &attributes) override;
    bool createDirectory(const QString &path, const QDateTime &creationTime,
        const QDateTime &modificationTime, const QDateTime &accessTime,
        const EFileSystemAttribute &attributes, bool force) override;
    bool safeCreateDirectory(const QString &path, const QString &safePath, const QDateTime &creationTime,
        const QDateTime &modificationTime, const QDateTime &accessTime,
        const EFileSystemAttribute &attributes, bool force) override;
    bool renameFile(const QString &source, const QString &destination, bool overwrite) override;
    bool safeRenameFile(
        const QString &source, const QString &destination, const QString &safePath, bool overwrite) override;
    bool renameDirectory(const QString &source, const QString &destination) override;
    bool safeRenameDirectory(
        const QString &source, const QString &destination, const QString &safePath) override;
    bool moveFile(const QString &source, const QString &destination, bool force, bool overwrite) override;
    bool safeMoveFile(const QString &source, const QString &destination, const QString &safePath, bool force,
        bool overwrite) override;
    bool moveDirectory(const QString &source, const QString &destination, bool force) override;
    bool safeMoveDirectory(
        const QString &source, const QString &destination, const QString &safePath, bool force) override;
    bool deleteFile(const QString &path, bool flag) override;
    bool safeDeleteFile(const QString &path, const QString &safePath, bool flag) override;
    bool deleteDirectory(const QString &path, bool recursive) override;
    bool safeDeleteDirectory(const QString &path, const QString &safePath, bool recursive) override;
    bool cleanDirectory(const QString &path, bool recursive) override;
    bool safeCleanDirectory(const QString &path, const QString &safePath, bool recursive) override;
    bool setTimeStamps(const QString &path, const QDateTime &creationTime, const QDateTime &modificationTime,
        const QDateTime &accessTime, bool isDirectory) override;
    bool safeSetTimeStamps(const QString &path, const QString &safePath, const QDateTime &creationTime,
        const QDateTime &modificationTime, const QDateTime &accessTime, bool isDirectory) override;
    bool setAttributes(const QString &path, const EFileSystemAttribute &attributes) override;
    bool removeAttributes(const QString &path, const EFileSystemAttribute &attributes) override;
    bool getFSID(QString path, unsigned long long &fsid) override;
    bool isSymbolicLink(const QString &path) override;

    // Last name of a path, and its folder part with the trailing "/"; one
    // trailing "/" of the input is ignored: /a/b/c/ gives c and /a/b/.
    static QString fileFromFilename(QString path);
    static QString dirFromFilename(QString path);

    // The identity stored for an item: its inode number alone, 64 bits wide.
    // The device number stays out: it changes when a disk is plugged in again
    // or remounted, and every item of a space would then look replaced. Every
    // file-system id comes from here.
    static quint64 makeFSID(const struct stat &st);

    // Copies the whole content of one descriptor to another. 0 on success; -1
    // with errno telling why. Neither descriptor is closed.
    static int fdcopy(int in, int out);
    // Copies a file's content and permission bits. An existing destination is
    // replaced (with overwrite) through a temporary file beside it and a
    // rename, so a failed copy leaves the old content. 0 on success; -1 with
    // errno set to the first failure's cause.
    static int file_copy(const QString &source, const QString &destination, bool overwrite);

protected:
    // Copies a folder tree into a new folder. realRoot is the resolved top
    // source folder: symbolic links are only followed when they stay inside it.
    bool copyDirContents(const QString &source, const QString &destination, const QByteArray &realRoot);

private:
    bool copyLinkEntry(const QString &source, const QString &destination, const QByteArray &realRoot);
    // The opening checks of a move or copy: both paths given (false, logged,
    // when not) and the source there as a file or folder (thrown when not).
    bool sourceChecked(const char *function, const QString &source, const QString &destination,
        bool isDirectory, const char *missingText, const char *subException);
    // The opening checks of a delete: the path given (false, logged, when not)
    // and the item there (thrown when not).
    bool itemChecked(const char *function, const QString &path, bool isDirectory);
    // With force, a move first makes the destination's folder when it is missing.
    bool forceParentOf(const char *function, const QString &destination);
    // Runs attempt on path; when it fails for a missing folder on the way and
    // force is set, makes that folder and runs it once more. Other failures
    // throw. namePathOnSplit adds the path to the log of an unsplittable one.
    bool runMakingParent(const char *function, const QString &path, bool force, bool namePathOnSplit,
        const std::function<bool()> &attempt);
    // Removes what a failed operation built; a removal that throws is a
    // roll-back failure about item.
    bool removeForRollBack(const char *function, const QString &item, const std::function<bool()> &remove);
    // The moves, renames and deletes of the safe forms: park the item at the safe
    // path, run the work, and move the item back when the work fails or throws.
    bool parkAndRun(const char *function, const QString &item, const QString &safePath, bool isDirectory,
        const std::function<bool()> &work);
    // Moves a parked item back; failing that is a roll-back failure, whose cause
    // is the move's exception or else workError (taken over either way).
    void restoreParked(const char *function, const QString &item, const QString &safePath, bool isDirectory,
        CException *workError);
    bool walkAndDelete(
        const char *function, const QString &path, const QString &safePath, bool recursive, bool safe);
};
