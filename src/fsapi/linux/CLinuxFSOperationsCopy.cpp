// Copying file content and walking folders (copies and cleans).

#include "CLinuxFSOperations.h"
#include "LinuxFSSupport.h"

#include "misc/CPathOperations.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

using namespace LinuxFSSupport;

namespace {

// Largest copy buffer; smaller ones are tried when memory is short.
const size_t cCopyBufferSize = 16384;
const int cCopyBufferTries = 8;

} // namespace

int CLinuxFSOperations::fdcopy(int in, int out)
{
    // The kernel copies without a round trip through user space where it can;
    // anything it refuses falls back to plain reads and writes below.
    struct stat st;
    if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        off_t copied = 0;
        for (;;) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0) {
                copied += n;
                continue;
            }
            if (n == 0 && copied >= st.st_size)
                return 0;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && copied == 0
                && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP
                    || errno == EBADF || errno == EPERM || errno == ETXTBSY)) {
                break; // not offered here: copy by hand
            }
            if (n < 0) {
                const int error = errno;
                QV_LOG_DEBUG << "Could not write.";
                errno = error;
                return -1;
            }
            // 0 before the file's length (pseudo files report no length to the
            // kernel copy): copy the rest by hand.
            break;
        }
    }

    size_t size = cCopyBufferSize;
    char *buffer = nullptr;
    for (int i = 0; i < cCopyBufferTries; ++i) {
        buffer = new (std::nothrow) char[size];
        if (buffer)
            break;
        size /= 2;
    }
    if (!buffer) {
        errno = ENOMEM;
        return -1;
    }
    int result = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            QV_LOG_DEBUG << "Could not read.";
            errno = error;
            result = -1;
            break;
        }
        if (got == 0)
            break;
        ssize_t written = 0;
        while (written < got) {
            const ssize_t n = ::write(out, buffer + written, size_t(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : EIO;
                QV_LOG_DEBUG << "Could not write.";
                errno = error;
                result = -1;
                break;
            }
            written += n;
        }
        if (result != 0)
            break;
    }
    const int error = errno;
    delete[] buffer;
    errno = error;
    return result;
}

int CLinuxFSOperations::file_copy(const QString &source, const QString &destination, bool overwrite)
{
    const QByteArray nativeSource = encoded(source);
    const QByteArray nativeDestination = encoded(destination);

    // Non-blocking open so a named pipe cannot hang the copy; cleared at once.
    const int in = ::open(nativeSource.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        const int error = errno;
        QV_LOG_DEBUG << "Could not open " << source;
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(in, F_GETFL);
    if (flags >= 0)
        ::fcntl(in, F_SETFL, flags & ~O_NONBLOCK);

    // A new destination is written in place; an existing one is only replaced
    // once the whole copy stands beside it.
    QByteArray tempPath;
    int out = ::open(nativeDestination.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (out < 0 && errno == EEXIST && overwrite) {
        tempPath = encoded(dirFromFilename(destination)) + ".qvcopy-XXXXXX";
        out = ::mkostemp(tempPath.data(), O_CLOEXEC);
    }
    if (out < 0) {
        const int error = errno;
        ::close(in);
        QV_LOG_DEBUG << "Could not open " << destination;
        errno = error;
        return -1;
    }
    const QByteArray &written = tempPath.isEmpty() ? nativeDestination : tempPath;

    int error = 0;
    if (fdcopy(in, out) != 0) {
        error = errno;
        QV_LOG_DEBUG << "fdcopy failed";
    }
    struct stat st;
    const bool sourceStat = ::fstat(in, &st) == 0;
    if (error == 0 && sourceStat && ::fchmod(out, st.st_mode & 07777) != 0) {
        error = errno;
        QV_LOG_WARNING << "chmod failed for " << destination;
    }
    // Write-back errors (full disk, lost network volume) show up at close.
    if (::close(out) != 0 && error == 0) {
        error = errno;
        QV_LOG_DEBUG << "Could not write.";
    }
    ::close(in);

    if (error == 0 && !tempPath.isEmpty()
        && ::rename(tempPath.constData(), nativeDestination.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(written.constData());
        errno = error;
        return -1;
    }
    return 0;
}

bool CLinuxFSOperations::copyFile(
    const QString &source, const QString &destination, bool force, bool flag, bool overwrite)
{
    Q_UNUSED(flag)
    if (!sourceChecked(__FUNCTION__, source, destination, false, "File not found: ", cFileDoesNotExist))
        return false;
    if (!overwrite && fileExists(destination))
        QV_FS_THROW_EXISTS(QStringLiteral("Destination already exists: ") + destination);
    return runMakingParent(__FUNCTION__, destination, force, true,
        [&]() { return file_copy(source, destination, overwrite) == 0; });
}

bool CLinuxFSOperations::copyDirectory(const QString &source, const QString &destination)
{
    if (!sourceChecked(__FUNCTION__, source, destination, true, "File not found: ", cFileDoesNotExist))
        return false;
    char resolved[PATH_MAX];
    const QByteArray realRoot
        = ::realpath(encoded(source).constData(), resolved) ? QByteArray(resolved) : encoded(source);
    return copyDirContents(source, destination, realRoot);
}

bool CLinuxFSOperations::copyLinkEntry(
    const QString &source, const QString &destination, const QByteArray &realRoot)
{
    const QByteArray nativeSource = encoded(source);
    // A link to a file of the tree itself is copied as that file's content; any
    // other link (out of the tree, to a folder, dangling) is copied as the link,
    // never followed.
    char resolved[PATH_MAX];
    struct stat st;
    if (::realpath(nativeSource.constData(), resolved) && liesInside(QByteArray(resolved), realRoot)
        && ::stat(resolved, &st) == 0 && S_ISREG(st.st_mode)) {
        return file_copy(source, destination, true) == 0;
    }
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(nativeSource.constData(), target.data(), size_t(target.size()));
    if (length < 0 || length >= target.size()) {
        if (length >= 0)
            errno = ENAMETOOLONG;
        return false;
    }
    target.truncate(int(length));
    return ::symlink(target.constData(), encoded(destination).constData()) == 0;
}

bool CLinuxFSOperations::copyDirContents(
    const QString &source, const QString &destination, const QByteArray &realRoot)
{
    if (source.isEmpty()) {
        QV_LOG_CRITICAL << "Empty src path ...";
        return false;
    }
    if (!directoryExists(source)) {
        QV_LOG_WARNING << "Directory doesn't exists" << source;
        return false;
    }
    if (!createDirectory(destination, QDateTime(), QDateTime(), QDateTime(), cNoAttributes, false)) {
        QV_LOG_WARNING << "Could not create directory " << destination;
        return false;
    }

    // The entries' log lines name this function, not the lambda that visits them.
    const char *const function = __FUNCTION__;
    const auto failureText = [](int error) {
        return QStringLiteral("copyFile failed. Errno: %1: %2").arg(error).arg(errorText(error));
    };
    return walkFolder(
        function, source, true, failureText, [&](DIR *dir, const struct dirent *entry, int &error) {
            const QString name = QFile::decodeName(entry->d_name);
            const QString entrySource = CPathOperations::concatPath(source, name, QString(), true, false);
            const QString entryDestination
                = CPathOperations::concatPath(destination, name, QString(), true, false);
            bool ok = false;
            switch (entryKind(dir, entry)) {
            case eEntryDirectory:
                QV_LOG_IN(function, QtDebugMsg) << "found subdir: " << entrySource;
                try {
                    ok = copyDirContents(entrySource, entryDestination, realRoot);
                } catch (...) {
                    QV_LOG_IN(function, QtDebugMsg) << "Dir Copy failed!";
                    throw;
                }
                break;
            case eEntryLink:
                QV_LOG_IN(function, QtDebugMsg) << "found link: " << entrySource;
                ok = copyLinkEntry(entrySource, entryDestination, realRoot);
                error = ok ? 0 : errno;
                break;
            case eEntryFile:
                QV_LOG_IN(function, QtDebugMsg) << "found file: " << entrySource;
                ok = file_copy(entrySource, entryDestination, true) == 0;
                error = ok ? 0 : errno;
                break;
            case eEntrySpecial:
                // Pipes, sockets and devices have no content to copy.
                QV_LOG_IN(function, QtWarningMsg) << "skipping special file" << entrySource;
                ok = true;
                break;
            case eEntryVanished:
                ok = false;
                error = ENOENT;
                break;
            }
            QV_LOG_IN(function, QtDebugMsg)
                << "finished" << entrySource << entryDestination << (ok ? "true" : "false");
            return ok;
        });
}

bool CLinuxFSOperations::cleanDirectory(const QString &path, bool recursive)
{
    return walkAndDelete(__FUNCTION__, path, QString(), recursive, false);
}

bool CLinuxFSOperations::safeCleanDirectory(const QString &path, const QString &safePath, bool recursive)
{
    return walkAndDelete(__FUNCTION__, path, safePath, recursive, true);
}

bool CLinuxFSOperations::walkAndDelete(
    const char *function, const QString &path, const QString &safePath, bool recursive, bool safe)
{
    if (!pathGiven(function, path))
        return false;
    if (!directoryExists(path)) {
        QV_LOG_IN(function, QtCriticalMsg) << "directory doesn't exists" << path;
        return false;
    }

    const auto failureText
        = [](int error) { return QStringLiteral("deleteFile failed. Errno: ") + QString::number(error); };
    return walkFolder(
        function, path, safe, failureText, [&](DIR *dir, const struct dirent *entry, int &error) {
            const QString entryPath
                = CPathOperations::concatPath(path, QFile::decodeName(entry->d_name), QString(), true, false);
            const EEntryKind kind = entryKind(dir, entry);
            bool ok = true;
            if (kind == eEntryDirectory) {
                // Without recursion a sub-folder is left as it is, and that is no failure.
                if (!recursive)
                    return true;
                errno = 0;
                ok = safe ? safeDeleteDirectory(entryPath, safePath, true) : deleteDirectory(entryPath, true);
                error = ok ? 0 : errno;
            } else if (kind != eEntryVanished) {
                ok = safe ? safeDeleteFile(entryPath, safePath, false) : deleteFile(entryPath, false);
                error = ok ? 0 : errno;
            }
            return ok;
        });
}
