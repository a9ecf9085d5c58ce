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

// Whether one process has an open descriptor on the item (device, inode).
bool processHolds(int procFd, const char *pid, dev_t device, ino_t inode)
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
        if (::fstatat(::dirfd(fds), entry->d_name, &st, 0) == 0 && st.st_dev == device && st.st_ino == inode) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

} // namespace

CLinuxFSLock::CLinuxFSLock()
{
}

CLinuxFSLock::~CLinuxFSLock()
{
}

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
    QList<unsigned int> pids;
    struct stat target;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &target) != 0)
        return pids; // nothing there, nobody can hold it

    DIR *proc = ::opendir("/proc");
    if (!proc) {
        const int error = errno;
        QV_LOG_CRITICAL << "opendir /proc" << LinuxFSSupport::errorText(error);
        return pids;
    }
    while (const struct dirent *entry = ::readdir(proc)) {
        if (!allDigits(entry->d_name))
            continue;
        if (processHolds(::dirfd(proc), entry->d_name, target.st_dev, target.st_ino))
            pids.append(static_cast<unsigned int>(strtoul(entry->d_name, nullptr, 10)));
    }
    ::closedir(proc);
    return pids;
}
