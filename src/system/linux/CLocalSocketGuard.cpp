#include "CLocalSocketGuard.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
QString systemError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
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

bool CLocalSocketGuard::isSameUserPeer(qintptr descriptor)
{
    const qint64 uid = peerUserId(descriptor);
    return uid >= 0 && uid == qint64(::geteuid());
}

bool CLocalSocketGuard::isPrivateSocketPath(const QString &path, QString *reason)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        *reason = QStringLiteral("not an absolute path");
        return false;
    }
    const QString folder = QFileInfo(path).path();
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        *reason = systemError("cannot examine the socket folder");
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *reason = QStringLiteral("the socket folder is not a folder");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *reason = QStringLiteral("the socket folder belongs to another user");
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *reason = QStringLiteral("the socket folder is open to other users");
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
    if (!S_ISSOCK(info.st_mode)) {
        *reason = QStringLiteral("something other than a socket stands at the socket path");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *reason = QStringLiteral("the socket at the socket path belongs to another user");
        return false;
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
