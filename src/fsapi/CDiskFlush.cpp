#include "CDiskFlush.h"

#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QMutex s_HookMutex;
CDiskFlush::THook s_Hook;

} // namespace

void CDiskFlush::setHookForTests(const THook &hook)
{
    QMutexLocker lock(&s_HookMutex);
    s_Hook = hook;
}

bool CDiskFlush::file(const QString &path)
{
    return flush(path, false);
}

bool CDiskFlush::folder(const QString &path)
{
    return flush(path, true);
}

bool CDiskFlush::folderOf(const QString &path)
{
    return flush(QFileInfo(path).absolutePath(), true);
}

bool CDiskFlush::flush(const QString &path, bool isFolder)
{
    {
        QMutexLocker lock(&s_HookMutex);
        if (s_Hook && !s_Hook(path, isFolder)) {
            errno = EIO;
            QV_LOG_CRITICAL << "could not force to disk:" << path << "(refused by the test hook)";
            return false;
        }
    }
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int error = errno;
        QV_LOG_CRITICAL << "could not open to force to disk:" << path << std::strerror(error);
        errno = error;
        return false;
    }
    int result = ::fsync(fd);
    while (result != 0 && errno == EINTR)
        result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        QV_LOG_CRITICAL << "could not force to disk:" << path << std::strerror(error);
        errno = error;
        return false;
    }
    return true;
}
