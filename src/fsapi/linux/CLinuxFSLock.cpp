#include "CLinuxFSLock.h"

#include "LinuxFSSupport.h"

#include "threading/LogMessageTemplate.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool allDigits(const char *name)
{
    if (!*name)
        return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// Whether the descriptor `fd` of a process was opened for writing, as its fdinfo tells.
bool openedForWriting(int procFd, const char *pid, const char *fd)
{
    const QByteArray info = QByteArray(pid) + "/fdinfo/" + fd;
    const int infoFd = ::openat(procFd, info.constData(), O_RDONLY | O_CLOEXEC);
    if (infoFd < 0)
        return false;
    char text[512];
    const ssize_t length = ::read(infoFd, text, sizeof(text) - 1);
    ::close(infoFd);
    if (length <= 0)
        return false;
    text[length] = 0;
    const char *flags = std::strstr(text, "flags:");
    if (!flags)
        return false;
    const int mode = int(std::strtol(flags + 6, nullptr, 8)) & O_ACCMODE;
    return mode == O_WRONLY || mode == O_RDWR;
}

// Whether one process has an open descriptor on the item (device, inode); with `writersOnly`,
// one opened for writing.
bool processHolds(int procFd, const char *pid, dev_t device, ino_t inode, bool writersOnly)
{
    const QByteArray fdFolder = QByteArray(pid) + "/fd";
    const int folderFd = ::openat(procFd, fdFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false; // gone, or another user's process we may not look into
    DIR *fds = ::fdopendir(folderFd);
    if (!fds) {
        ::close(folderFd);
        return false;
    }
    bool holds = false;
    while (const struct dirent *entry = ::readdir(fds)) {
        if (!allDigits(entry->d_name))
            continue;
        // stat follows the descriptor link to the open item itself, so hard
        // links, renames and relative paths compare correctly.
        struct stat st;
        if (::fstatat(::dirfd(fds), entry->d_name, &st, 0) == 0 && st.st_dev == device && st.st_ino == inode
            && (!writersOnly || openedForWriting(procFd, pid, entry->d_name))) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

} // namespace

CLinuxFSLock::CLinuxFSLock() { }

CLinuxFSLock::~CLinuxFSLock() { }

bool CLinuxFSLock::getExclusiveLock(const QString &path)
{
    return getPidsByPath(path).isEmpty();
}

bool CLinuxFSLock::getReadWriteLock(const QString &path)
{
    return getExclusiveLock(path);
}

bool CLinuxFSLock::getWriteLock(const QString &path)
{
    return getReadWriteLock(path);
}

bool CLinuxFSLock::getDeleteLock(const QString &path)
{
    return getWriteLock(path);
}

bool CLinuxFSLock::releaseLock()
{
    return true;
}

bool CLinuxFSLock::isLocked()
{
    return false;
}

QList<unsigned int> CLinuxFSLock::getPidsByPath(const QString &path)
{
    return holders(path, false);
}

QList<unsigned int> CLinuxFSLock::getWritingPidsByPath(const QString &path)
{
    return holders(path, true);
}

QList<unsigned int> CLinuxFSLock::holders(const QString &path, bool writersOnly)
{
    QList<unsigned int> pids;
    struct stat target;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &target) != 0)
        return pids; // nothing there, nobody can hold it

    DIR *proc = ::opendir("/proc");
    if (!proc) {
        const int error = errno;
        QV_LOG_WARNING << "opendir /proc" << LinuxFSSupport::errorText(error);
        return pids;
    }
    while (const struct dirent *entry = ::readdir(proc)) {
        if (!allDigits(entry->d_name))
            continue;
        if (processHolds(::dirfd(proc), entry->d_name, target.st_dev, target.st_ino, writersOnly))
            pids.append(static_cast<unsigned int>(strtoul(entry->d_name, nullptr, 10)));
    }
    ::closedir(proc);
    return pids;
}
