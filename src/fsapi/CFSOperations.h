/*
 * Puts one object between callers and the code that touches the disk. Its pointer has the same
 * interface type that the class implements, so any IFSOperations, even another facade, can sit
 * behind it. The outcome comes back as a bool alone, so false does not tell a failed operation
 * from an absent implementation; isNull() does. The exchange entry point works through the public
 * steps near the end of the class, which take the same two times along.
 */
#pragma once

#include "IFSOperations.h"

// The file-operation facade every user owns an instance of (no singleton). It
// converts paths to native separators and forwards each call to its own
// platform implementation; without one (its allocation failed) every
// operation answers false. safeExchangeFile is composed here from the
// implementation's moves and deletes.
class CFSOperations : public IFSOperations
{
public:
    CFSOperations();
    // Takes over the given implementation (may be null): lets a caller or a test
    // put a different implementation behind the facade.
    explicit CFSOperations(IFSOperations *implementation);
    // The override compiles only because the base destructor is virtual, so deleting through an
    // IFSOperations pointer runs this one too.
    ~CFSOperations() override;

    // Tests the pointer alone: false means that calls have somewhere to go, not that they will
    // succeed.
    bool isNull() const { return m_FSOperations == nullptr; }

    bool tryExclusiveLock(const QString &path) override;
    bool tryWriteLock(const QString &path) override;
    bool fileExists(const QString &path) override;
    bool directoryExists(const QString &path) override;
    bool safeExchangeFile(const QString &xchgInFolder, const QString &xchgOutFolder,
        const QString &targetFolder, const QString &xchgName, const QString &targetName,
        const QDateTime &time1, const QDateTime &time2) override;
    // The three bools sit side by side and convert silently, so a swapped pair still compiles.
    // moveFile lacks the middle one: (true, false, true) here corresponds to (true, true) there.
    bool copyFile(
        const QString &source, const QString &destination, bool force, bool flag, bool overwrite) override;
    // In the variants that take a safePath, it comes directly after the path or paths and before
    // the times and bools.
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
    // The bool here is not the one of deleteDirectory: true in the same position there asks for a
    // recursive delete.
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
    // The answer comes through fsid, so read it only after a true return. The path is taken by
    // value, and the signature must match the interface exactly for the override to compile.
    bool getFSID(QString path, unsigned long long &fsid) override;
    bool isSymbolicLink(const QString &path) override;

    // The steps of the exchange; each answers false without an implementation.
    bool internalSafeExchangeFile(const QString &xchgInFolder, const QString &xchgOutFolder,
        const QString &targetFolder, const QString &xchgName, const QString &targetName,
        const QDateTime &time1, const QDateTime &time2);
    // The four steps differ in the paths they need: this one takes a parked path and no template,
    // exchangeBoth takes both, exchangeTemplateFile only the template, and exchangeNewFile
    // neither. All paths are plain QStrings, so their order is the caller's to keep.
    bool exchangeNormal(const QString &targetFile, const QString &incomingFile, const QString &parkedFile,
        const QDateTime &time1, const QDateTime &time2);
    bool exchangeBoth(const QString &targetFile, const QString &templateFile, const QString &incomingFile,
        const QString &parkedFile, const QDateTime &time1, const QDateTime &time2);
    bool exchangeTemplateFile(const QString &targetFile, const QString &templateFile,
        const QString &incomingFile, const QDateTime &time1, const QDateTime &time2);
    bool exchangeNewFile(const QString &targetFile, const QString &incomingFile, const QDateTime &time1,
        const QDateTime &time2);

private:
    bool removeOwnPlaceholder(const QString &templateFile);

    // The implementation is owned through a raw pointer, so a copy would leave two owners of one
    // object. Declaring these also keeps the compiler from generating moves; hand the facade on by
    // pointer or reference.
    CFSOperations(const CFSOperations &) = delete;
    CFSOperations &operator=(const CFSOperations &) = delete;

    // Null is a legal state, so a new forwarding method must test it before the call. There is no
    // default initializer: each constructor has to set it, or isNull() would read an indeterminate
    // value.
    IFSOperations *m_FSOperations;
};
