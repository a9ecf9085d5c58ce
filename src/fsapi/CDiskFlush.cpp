#include "CDiskFlush.h"

#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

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

bool CDiskFlush::askHook(const QString &path, bool isFolder)
{
    QMutexLocker lock(&s_HookMutex);
    if (s_Hook && !s_Hook(path, isFolder)) {
        errno = EIO;
        QV_LOG_WARNING << "could not force to disk:" << path << "(refused by the test hook)";
        return false;
    }
    return true;
}

bool CDiskFlush::forceOpen(int fd, const QString &path)
{
    int result = ::fsync(fd);
    while (result != 0 && errno == EINTR)
        result = ::fsync(fd);
    if (result != 0) {
        const int error = errno;
        QV_LOG_WARNING << "could not force to disk:" << path << std::strerror(error);
        errno = error;
        return false;
    }
    return true;
}

bool CDiskFlush::flush(const QString &path, bool isFolder)
{
    if (!askHook(path, isFolder))
        return false;
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int error = errno;
        QV_LOG_WARNING << "could not open to force to disk:" << path << std::strerror(error);
        errno = error;
        return false;
    }
    const bool forced = forceOpen(fd, path);
    const int error = errno;
    ::close(fd);
    errno = error;
    return forced;
}

bool CDiskFlush::descriptor(int fd, const QString &path)
{
    return askHook(path, false) && forceOpen(fd, path);
}

bool CDiskFlush::files(const QStringList &paths)
{
    if (paths.size() == 1)
        return file(paths.first());
    std::vector<int> open;
    open.reserve(size_t(paths.size()));
    bool forced = true;
    int error = 0;
    for (const QString &path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            QV_LOG_WARNING << "could not open to force to disk:" << path << std::strerror(error);
            forced = false;
            break;
        }
        open.push_back(fd);
        // Only started: the file system allocates and writes them side by side.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    for (size_t i = 0; forced && i < open.size(); ++i) {
        forced = askHook(paths.at(int(i)), false) && forceOpen(open.at(i), paths.at(int(i)));
        if (!forced)
            error = errno;
    }
    for (const int fd : open)
        ::close(fd);
    errno = error;
    return forced;
}

bool CDiskFlush::makeFolder(const QString &path)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList made;
    for (QString at = folder; !at.isEmpty() && !QFileInfo::exists(at);) {
        made.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    if (made.isEmpty())
        return QFileInfo(folder).isDir();
    if (!CFolderTrust::makeFolders(folder))
        return false;
    // From the top down: each new name stands in a folder that is itself on disk by then.
    bool forced = true;
    for (const QString &each : qAsConst(made))
        forced = folderOf(each) && forced;
    return forced;
}
