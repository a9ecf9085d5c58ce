#pragma once

// Helpers shared by the sources of CLinuxFSOperations; not for other users.

#include "fsapi/IFSOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <dirent.h>
#include <functional>

class CException;

namespace LinuxFSSupport {

extern const char *const cInvalidParameter;
extern const char *const cFileDoesNotExist;
extern const char *const cDirectoryDoesNotExist;
extern const char *const cRollBackFailed;

const IFSOperations::EFileSystemAttribute cNoAttributes = IFSOperations::eFSAttributeNone;

inline QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString errorText(int error);

// The throw helpers carry the operation's own name as the function of the
// exception; messages go in as Latin-1 text, both codes are -1. A cause is
// taken over by the new exception.
[[noreturn]] void throwFileSystem(const char *function, const char *file, unsigned int line,
    const QString &message, const CException *cause = nullptr);
[[noreturn]] void throwFileSystemSub(const char *function, const char *file, unsigned int line,
    const QString &message, const char *subException);
[[noreturn]] void throwFileExists(
    const char *function, const char *file, unsigned int line, const QString &message);
[[noreturn]] void throwDoesNotExist(const char *function, const char *file, unsigned int line,
    const QString &message, const char *subException = nullptr);
[[noreturn]] void throwDirectoryExists(
    const char *function, const char *file, unsigned int line, const QString &message);

// A safe form never puts an item over something already parked at the safe
// path: that may be the only copy of an item from an earlier failed operation.
void requireFreeSafePath(const char *function, const QString &safePath);

// The failure of a call on path: a missing path (or a missing folder on the
// way) is DoesNotExist, anything else "<operation> failed. Errno: <n>".
[[noreturn]] void throwPathFailure(
    const char *function, const char *operation, int error, const QString &path);

// The path of an operation is given; a missing one is logged, and the
// operation ends with false.
bool pathGiven(const char *function, const QString &path);

// Both paths of a two-path operation are given; each missing one is logged,
// and the operation ends with false.
bool pathsGiven(const char *function, const QString &source, const QString &destination);

// The checks of a rename: both paths given and splittable (false, logged,
// when not), and both in one folder (thrown when not).
bool renameInPlace(const char *function, const QString &source, const QString &destination);

bool pathExists(const QString &path);

// Two names of the very same item (a case-only rename on a case-insensitive volume).
bool sameItem(const QString &first, const QString &second);

// Rename that never replaces an existing destination; errno tells why it failed.
bool renameNoReplace(const QByteArray &source, const QByteArray &destination);

// The same on a file system without the no-replace flag: a file goes by a hard
// link, a folder by a rename after a look at the destination.
bool renameNoReplaceWithoutFlag(const QByteArray &source, const QByteArray &destination);

class DirectoryListing
{
public:
    explicit DirectoryListing(const QByteArray &path);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing &) = delete;
    DirectoryListing &operator=(const DirectoryListing &) = delete;

    DIR *dir() const { return m_Dir; }

private:
    DIR *m_Dir;
};

enum EEntryKind
{
    eEntryVanished,
    eEntryDirectory,
    eEntryLink,
    eEntryFile,
    eEntrySpecial
};

// The kind of a listed entry; listings that do not report it (DT_UNKNOWN, as
// on some network and FUSE file systems) are asked with lstat.
EEntryKind entryKind(DIR *dir, const struct dirent *entry);

bool isDotEntry(const char *name);

// Whether a resolved path lies inside a resolved folder (at a name boundary).
bool liesInside(const QByteArray &path, const QByteArray &root);

// Tracks the outcome of a walk: every entry counts, and the first failure's
// error number is kept before any later call can change errno.
class WalkResult
{
public:
    void entryFailed(int error)
    {
        if (m_Ok)
            m_FirstError = error;
        m_Ok = false;
    }
    bool ok() const { return m_Ok; }
    int firstError() const { return m_FirstError; }

private:
    bool m_Ok = true;
    int m_FirstError = 0;
};

// The walk over one folder's entries shared by copies and cleans. visit gets
// every entry but . and .. and returns whether it succeeded, with the
// failure's error number (0 when it has none). A folder that cannot be listed,
// and a walk with a failure that has an error number, throw failureText of
// that number; a failure without one gives false.
bool walkFolder(const char *function, const QString &path, bool logDotEntries,
    const std::function<QString(int)> &failureText,
    const std::function<bool(DIR *, const struct dirent *, int &)> &visit);

} // namespace LinuxFSSupport

#define QV_FS_THROW(message) LinuxFSSupport::throwFileSystem(__FUNCTION__, __FILE__, __LINE__, (message))
#define QV_FS_THROW_CAUSE(message, cause)                                                                    \
    LinuxFSSupport::throwFileSystem(__FUNCTION__, __FILE__, __LINE__, (message), (cause))
#define QV_FS_THROW_SUB(message, sub)                                                                        \
    LinuxFSSupport::throwFileSystemSub(__FUNCTION__, __FILE__, __LINE__, (message), (sub))
#define QV_FS_THROW_EXISTS(message)                                                                          \
    LinuxFSSupport::throwFileExists(__FUNCTION__, __FILE__, __LINE__, (message))
#define QV_FS_THROW_NOT_EXIST(message)                                                                       \
    LinuxFSSupport::throwDoesNotExist(__FUNCTION__, __FILE__, __LINE__, (message))
#define QV_FS_THROW_NOT_EXIST_SUB(message, sub)                                                              \
    LinuxFSSupport::throwDoesNotExist(__FUNCTION__, __FILE__, __LINE__, (message), (sub))
#define QV_FS_THROW_DIR_EXISTS(message)                                                                      \
    LinuxFSSupport::throwDirectoryExists(__FUNCTION__, __FILE__, __LINE__, (message))
