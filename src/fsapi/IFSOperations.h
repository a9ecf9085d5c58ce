#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Every change the program makes to files and folders, and most of its tests on
// them. A bool result means success; soft failures answer false with one log
// line, hard failures throw heap exceptions of the Exceptions::FileSystemException
// family by pointer.
//
// Safe forms take one more path, chosen by the caller: the item is parked there
// while the change is made, so a failed change can be rolled back.
class IFSOperations
{
public:
    // Attribute bits, passed as one 32-bit value. Only 2 (read-only: the write bits,
    // taken away by setAttributes, the owner's given back by removeAttributes) and 8
    // (owner read and execute, in setAttributes only) change anything on disk here.
    enum EFileSystemAttribute : quint32
    {
        eFSAttributeNone = 0,
        eFSAttributeFlag1 = 1,
        eFSAttributeReadOnly = 2,
        eFSAttributeFlag4 = 4,
        eFSAttributeOwnerReadExecute = 8
    };

    virtual bool tryExclusiveLock(const QString &path) = 0;
    virtual bool tryWriteLock(const QString &path) = 0;
    virtual bool fileExists(const QString &path) = 0;
    virtual bool directoryExists(const QString &path) = 0;
    virtual bool safeExchangeFile(const QString &xchgInFolder, const QString &xchgOutFolder,
        const QString &targetFolder, const QString &xchgName, const QString &targetName,
        const QDateTime &time1, const QDateTime &time2)
        = 0;
    virtual bool copyFile(
        const QString &source, const QString &destination, bool force, bool flag, bool overwrite)
        = 0;
    virtual bool safeCopyFile(const QString &source, const QString &destination, const QString &safePath,
        bool force, bool flag, bool overwrite)
        = 0;
    virtual bool copyDirectory(const QString &source, const QString &destination) = 0;
    virtual bool createFile(const QString &path, const QDateTime &creationTime,
        const QDateTime &modificationTime, const QDateTime &accessTime,
        const EFileSystemAttribute &attributes)
        = 0;
    virtual bool createDirectory(const QString &path, const QDateTime &creationTime,
        const QDateTime &modificationTime, const QDateTime &accessTime,
        const EFileSystemAttribute &attributes, bool force)
        = 0;
    virtual bool safeCreateDirectory(const QString &path, const QString &safePath,
        const QDateTime &creationTime, const QDateTime &modificationTime, const QDateTime &accessTime,
        const EFileSystemAttribute &attributes, bool force)
        = 0;
    virtual bool renameFile(const QString &source, const QString &destination, bool overwrite) = 0;
    virtual bool safeRenameFile(
        const QString &source, const QString &destination, const QString &safePath, bool overwrite)
        = 0;
    virtual bool renameDirectory(const QString &source, const QString &destination) = 0;
    virtual bool safeRenameDirectory(
        const QString &source, const QString &destination, const QString &safePath)
        = 0;
    virtual bool moveFile(const QString &source, const QString &destination, bool force, bool overwrite) = 0;
    virtual bool safeMoveFile(const QString &source, const QString &destination, const QString &safePath,
        bool force, bool overwrite)
        = 0;
    virtual bool moveDirectory(const QString &source, const QString &destination, bool force) = 0;
    virtual bool safeMoveDirectory(
        const QString &source, const QString &destination, const QString &safePath, bool force)
        = 0;
    virtual bool deleteFile(const QString &path, bool flag) = 0;
    virtual bool safeDeleteFile(const QString &path, const QString &safePath, bool flag) = 0;
    virtual bool deleteDirectory(const QString &path, bool recursive) = 0;
    virtual bool safeDeleteDirectory(const QString &path, const QString &safePath, bool recursive) = 0;
    virtual bool cleanDirectory(const QString &path, bool recursive) = 0;
    virtual bool safeCleanDirectory(const QString &path, const QString &safePath, bool recursive) = 0;
    virtual bool setTimeStamps(const QString &path, const QDateTime &creationTime,
        const QDateTime &modificationTime, const QDateTime &accessTime, bool isDirectory)
        = 0;
    virtual bool safeSetTimeStamps(const QString &path, const QString &safePath,
        const QDateTime &creationTime, const QDateTime &modificationTime, const QDateTime &accessTime,
        bool isDirectory)
        = 0;
    virtual bool setAttributes(const QString &path, const EFileSystemAttribute &attributes) = 0;
    virtual bool removeAttributes(const QString &path, const EFileSystemAttribute &attributes) = 0;
    virtual bool getFSID(QString path, unsigned long long &fsid) = 0;
    virtual bool isSymbolicLink(const QString &path) = 0;
    virtual ~IFSOperations() { }
};
