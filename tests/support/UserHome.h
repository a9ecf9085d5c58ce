#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace TestSupport {

// Points HOME and the runtime folder into `dir`, so that the process-wide
// global data (created on first use, after this call) puts its user folder
// at <dir>/home/.qv2/. Answers that user folder.
inline QString redirectHome(const TempDir &dir)
{
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString runtime = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qunsetenv("XDG_CONFIG_HOME");
    return home + QStringLiteral("/.qv2/");
}

// Permission bits of a file, -1 when it cannot be read.
inline int fileMode(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// What stands at a name, looked at as itself: a link there is not followed.
struct SEntry
{
    bool there = false;
    bool link = false;
    bool plainFile = false;
    bool socket = false;
    bool folder = false;
    uid_t owner = 0;
    nlink_t links = 0;
    int mode = 0;
};

inline SEntry entryAt(const QString &path)
{
    SEntry entry;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return entry;
    entry.there = true;
    entry.link = S_ISLNK(info.st_mode);
    entry.plainFile = S_ISREG(info.st_mode);
    entry.socket = S_ISSOCK(info.st_mode);
    entry.folder = S_ISDIR(info.st_mode);
    entry.owner = info.st_uid;
    entry.links = info.st_nlink;
    entry.mode = int(info.st_mode & 07777);
    return entry;
}

// A socket file bound at `path` and left behind, as a run that ended leaves it; false when it cannot
// be (the path too long for a socket, the name taken).
inline bool bindSocketAt(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    struct sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (size_t(native.size()) >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const bool bound = ::bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace TestSupport
