#include "CLocalSocketGuard.h"

#include "CFolderTrust.h"
#include "CPrivateFile.h"

#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
QString systemError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// "/run/x/" and "/run/x" name the same folder, but lstat on the first looks through a link.
QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}
} // namespace

qint64 CLocalSocketGuard::peerUserId(qintptr descriptor)
{
    if (descriptor < 0)
        return -1;
    struct ucred credentials;
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return qint64(credentials.uid);
}

qint64 CLocalSocketGuard::peerProcessId(qintptr descriptor)
{
    if (descriptor < 0)
        return -1;
    struct ucred credentials;
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || credentials.pid <= 0)
        return -1;
    return qint64(credentials.pid);
}

bool CLocalSocketGuard::isSameUserPeer(qintptr descriptor)
{
    const qint64 uid = peerUserId(descriptor);
    return uid >= 0 && uid == qint64(::geteuid());
}

bool CLocalSocketGuard::isPrivateFolder(const QString &folder, QString *reason)
{
    // The same examination as every folder the program must hold alone (space roots included).
    const CFolderTrust::SFinding finding = CFolderTrust::examinePrivate(folder);
    if (finding.trusted())
        return true;
    *reason = CFolderTrust::describe(finding);
    return false;
}

bool CLocalSocketGuard::preparePrivateFolder(const QString &folder, QString *reason)
{
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/')) || folder.contains(QChar(0))) {
        *reason = QStringLiteral("not an absolute path");
        return false;
    }
    const QString path = withoutTrailingSeparators(folder);
    const QString parent = QFileInfo(path).path();
    if (!QFileInfo(parent).isDir())
        QDir().mkpath(parent);
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), S_IRWXU) == 0) {
        // Ours and new: the umask may have taken bits the owner needs. Through a descriptor of
        // the folder itself, never through a link.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, S_IRWXU);
            ::close(fd);
        }
    } else if (errno != EEXIST) {
        *reason = systemError("cannot create the folder");
        return false;
    }
    return isPrivateFolder(path, reason);
}

bool CLocalSocketGuard::isPrivateSocketPath(const QString &path, QString *reason)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        *reason = QStringLiteral("not an absolute path");
        return false;
    }
    QString folderReason;
    if (!isPrivateFolder(QFileInfo(path).path(), &folderReason)) {
        *reason = QStringLiteral("the socket folder is refused: ") + folderReason;
        return false;
    }
    return true;
}

bool CLocalSocketGuard::clearStaleSocket(const QString &path, QString *reason)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        *reason = systemError("cannot examine the socket path");
        return false;
    }
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
        // The socket is made anew at its name: what another user put there while the folder stood
        // open (a link, a pipe, a file, a socket of its own), or an entry of ours of another kind,
        // goes aside, and nothing planted there keeps the channel from listening.
        const CFolderTrust::SFinding standing = CPrivateFile::examineName(path);
        QString where;
        if (!CPrivateFile::setAside(path, &where, &standing)) {
            *reason = systemError("cannot set aside what stands at the socket path");
            return false;
        }
        QV_LOG_WARNING.noquote() << "what stood at the socket path" << path
                                 << "was not a socket of ours (" + CFolderTrust::describe(standing) + "):"
                                 << (where.isEmpty() ? QStringLiteral("removed")
                                                     : QStringLiteral("set aside as ") + where);
        return true;
    }
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        *reason = systemError("cannot remove the stale socket");
        return false;
    }
    return true;
}

bool CLocalSocketGuard::restrictToOwner(const QString &path, QString *reason)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
        *reason = QStringLiteral("the new socket is missing or not ours");
        return false;
    }
    if (::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0) {
        *reason = systemError("chmod failed");
        return false;
    }
    return true;
}
