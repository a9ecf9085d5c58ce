#include "CQuorvexLauncherLinuxPrivate.h"

#include "CFolderTrust.h"
#include "CLocalSocketGuard.h"
#include "CPrivateFile.h"

#include "system/CProcess_unix.h"
#include "system/IPlatformPaths.h"
#include "threading/LogMessageTemplate.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const char *const C_INSTANCE_LOCK_FILE = "qv2_instance.lock";
// Sent back by the running instance once it has the whole message.
const char C_MESSAGE_ACK = '\x06';
// A peer that does not finish its message within this time is dropped.
const int C_RECEIVE_LIMIT_MS = 5000;
// Bound of the connection test while claiming (a local connect answers at once).
const int C_PROBE_LIMIT_MS = 200;

QString withSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace

const int CQuorvexLauncherLinuxPrivate::cMaxMessageSize = 4096;

CQuorvexLauncherLinuxPrivate::CQuorvexLauncherLinuxPrivate()
    : m_UserId(uint(::geteuid()))
    , m_LockFd(-1)
    , m_Claimed(false)
    , m_Server(nullptr)
{
}

CQuorvexLauncherLinuxPrivate::CQuorvexLauncherLinuxPrivate(const QString &pidFolder)
    : m_PidFolder(withSlash(pidFolder))
    , m_UserId(uint(::geteuid()))
    , m_LockFd(-1)
    , m_Claimed(false)
    , m_Server(nullptr)
{
}

CQuorvexLauncherLinuxPrivate::CQuorvexLauncherLinuxPrivate(
    const QString &pidFolder, const QString &channelFolder, uint userId)
    : m_PidFolder(withSlash(pidFolder))
    , m_ChannelFolder(withSlash(channelFolder))
    , m_UserId(userId)
    , m_LockFd(-1)
    , m_Claimed(false)
    , m_Server(nullptr)
{
}

CQuorvexLauncherLinuxPrivate::~CQuorvexLauncherLinuxPrivate()
{
    release();
}

QString CQuorvexLauncherLinuxPrivate::pidFolder() const
{
    if (!m_PidFolder.isEmpty())
        return m_PidFolder;
    const IPlatformPaths *paths = IPlatformPaths::current();
    if (!paths)
        QV_LOG_WARNING << "no pid folder handed in";
    return paths ? paths->pidFolder() : QString();
}

bool CQuorvexLauncherLinuxPrivate::isInstanceRunning()
{
    const QString folder = pidFolder();
    // No folder handed in: nothing to look at (an empty path would be the working folder).
    if (folder.isEmpty())
        return false;
    // Listed by name alone: nothing that stands there is followed or opened yet.
    const QString base = withSlash(folder);
    const QStringList entries = QDir(folder).entryList(QStringList() << QStringLiteral("qv2_*.pid"),
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    QV_LOG_DEBUG << "Anzahl pids im Home-Verzeichnis: " << entries.size();
    if (entries.isEmpty())
        return false;

    static const QRegularExpression pattern(QStringLiteral("^qv2_(\\d+).pid$"));
    const qint64 ownPid = static_cast<qint64>(::getpid());
    for (const QString &fileName : entries) {
        QV_LOG_DEBUG << "checking:" << fileName;

        const QRegularExpressionMatch match = pattern.match(fileName);
        bool ok = false;
        const qint64 pid = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
        if (!ok) {
            // Not a file we wrote: it says nothing about other instances, so it
            // must not end the scan; leave it alone and look at the rest.
            QV_LOG_WARNING << "ignoring stray pid file:" << fileName;
            continue;
        }

        const QString path = base + fileName;
        // Only a plain file of ours with one link is a pid file an instance wrote: what else stands at
        // such a name (another user's entry from a time the folder stood open, a link, a pipe) says
        // nothing of an instance and goes aside, never read or waited on.
        const CFolderTrust::SFinding seen = CPrivateFile::examineName(path);
        if (seen.verdict == CFolderTrust::eAbsent)
            continue;
        if (seen.verdict != CFolderTrust::eTrusted) {
            QString where;
            if (!CPrivateFile::setAside(path, &where, &seen))
                QV_LOG_WARNING.noquote()
                    << "cannot set aside" << path << ", no pid file of ours:" << qt_error_string(errno);
            else
                QV_LOG_WARNING.noquote() << path << "was no pid file of ours:"
                                         << (where.isEmpty() ? QStringLiteral("removed")
                                                             : QStringLiteral("set aside as ") + where);
            continue;
        }
        if (pid == ownPid) {
            // Left behind by an earlier process that had our pid: we are not
            // "another" instance, and our own file is written right after this test.
            QFile::remove(path);
            continue;
        }

        if (!isProcessRunning(pid, path)) {
            QFile::remove(path);
            continue;
        }

        // Read only as a plain file of ours, never waiting on what stands at the name.
        const int fd = CPrivateFile::open(path, O_RDONLY);
        QFile file;
        if (fd < 0)
            continue;
        if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            continue;
        }
        QTextStream in(&file);
        QString line;
        while (in.readLineInto(&line)) {
            if (line.contains(QLatin1String("Quorvex"))) {
                QV_LOG_DEBUG << "found running deamon, pid:" << pid;
                return true;
            }
            QFile::remove(path);
        }
    }
    return false;
}

bool CQuorvexLauncherLinuxPrivate::isProcessRunning(qint64 pid, const QString &pidFilePath)
{
    if (pid <= 0)
        return false;

    errno = 0;
    const int rc = ::kill(static_cast<pid_t>(pid), 0);
    const int err = errno;
    QV_LOG_DEBUG << "kill(" << pid << ", 0) returned" << rc;
    if (rc == -1) {
        QV_LOG_DEBUG << "errno:" << err << "EPERM:" << EPERM;
        if (err != EPERM) {
            // ESRCH is the answer for a pid file its process left behind.
            if (err == ESRCH)
                QV_LOG_DEBUG << "kill(" << pid << ", 0), errno:" << err;
            else
                QV_LOG_WARNING << "kill(" << pid << ", 0), errno:" << err;
            return false;
        }
        QV_LOG_DEBUG << "errno:" << err << "EPERM:" << EPERM;
        errno = 0;
        if (::getsid(static_cast<pid_t>(pid)) == -1) {
            const int sidErr = errno;
            QV_LOG_WARNING << "getsid(" << pid << "), errno:" << sidErr;
            return false;
        }
    } else if (rc != 0) {
        return false;
    }
    if (CProcessPrivate::isZombie(pid))
        return false;

    // Record what the pid runs now; a process that ended meanwhile leaves the
    // file empty.
    const QString name = CProcessPrivate::programName(pid);
    // Only into the pid file itself: never through a link at its name, never waiting on a pipe.
    const int fd = CPrivateFile::open(pidFilePath, O_WRONLY | O_TRUNC);
    QFile file;
    if (fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (!name.isEmpty()) {
            file.write(QFile::encodeName(name));
            file.write("\n");
        }
        file.close();
    } else if (fd >= 0) {
        ::close(fd);
    }
    return true;
}

bool CQuorvexLauncherLinuxPrivate::createSystemUniqueName(const QString &name, QString &out)
{
    out = name;
    return true;
}

bool CQuorvexLauncherLinuxPrivate::createDesktopUniqueName(const QString &name, QString &out)
{
    out = name;
    return true;
}

bool CQuorvexLauncherLinuxPrivate::createSessionUniqueName(const QString &name, QString &out)
{
    out = name;
    return true;
}

bool CQuorvexLauncherLinuxPrivate::createTrusteeUniqueName(const QString &name, QString &out)
{
    out = name;
    return true;
}

// ---- Instance channel -------------------------------------------------------

QString CQuorvexLauncherLinuxPrivate::channelFolder() const
{
    if (!m_ChannelFolder.isEmpty())
        return m_ChannelFolder;
    const IPlatformPaths *paths = IPlatformPaths::current();
    if (!paths)
        QV_LOG_WARNING << "no channel folder handed in";
    return paths ? withSlash(paths->instanceChannelFolder()) : QString();
}

QString CQuorvexLauncherLinuxPrivate::serverName(const QString &uniqueName) const
{
    // Short, because a socket path is limited to 107 bytes: the user id in
    // clear, the unique name and the data folder as a digest. The data folder
    // keeps instances on separate data folders (tests, a second HOME) apart.
    QCryptographicHash digest(QCryptographicHash::Sha1);
    digest.addData(uniqueName.toUtf8());
    digest.addData(QByteArray(1, '\0'));
    digest.addData(QFileInfo(pidFolder()).absoluteFilePath().toUtf8());
    const QString token = QString::fromLatin1(digest.result().toHex().left(12));
    return channelFolder() + QStringLiteral("qv2_%1_%2").arg(m_UserId).arg(token);
}

bool CQuorvexLauncherLinuxPrivate::isClaimed() const
{
    return m_Claimed;
}

bool CQuorvexLauncherLinuxPrivate::isListening() const
{
    return m_Server && m_Server->isListening();
}

void CQuorvexLauncherLinuxPrivate::setMessageHandler(std::function<void(const QString &)> handler)
{
    m_Handler = std::move(handler);
}

CQuorvexLauncherLinuxPrivate::LockResult CQuorvexLauncherLinuxPrivate::takeLock()
{
    if (m_LockFd >= 0)
        return LockResult::eTaken;
    const QString folder = pidFolder();
    if (folder.isEmpty())
        return LockResult::eUnavailable;
    CFolderTrust::makeFolders(folder);
    const QByteArray path = QFile::encodeName(withSlash(folder) + QLatin1String(C_INSTANCE_LOCK_FILE));
    // Close-on-exec (the primitive adds it): the database server and other children must not
    // inherit the lock, or it would outlive a crashed instance. Another user's file at the name, or
    // one another name leads to, would let that user hold the lock and keep the user's own programs
    // from starting: it is set aside (told in one line) and the lock made anew, never used. A lock
    // of ours stays as it is, for an instance may hold it.
    const int fd = CPrivateFile::openAnew(QFile::decodeName(path), O_RDWR);
    if (fd < 0) {
        QV_LOG_WARNING << "cannot open instance lock" << QFile::decodeName(path) << "errno:" << errno;
        return LockResult::eUnavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return LockResult::eHeldByOther;
        QV_LOG_WARNING << "cannot lock" << QFile::decodeName(path) << "errno:" << err;
        return LockResult::eUnavailable;
    }
    m_LockFd = fd;
    return LockResult::eTaken;
}

void CQuorvexLauncherLinuxPrivate::dropLock()
{
    if (m_LockFd < 0)
        return;
    ::flock(m_LockFd, LOCK_UN);
    ::close(m_LockFd);
    m_LockFd = -1;
}

bool CQuorvexLauncherLinuxPrivate::prepareChannelFolder(const QString &folder) const
{
    // The fallback folder lies in /tmp, where another user could have made it, or a link in its
    // place, first: use it only when it is a real folder of ours that nobody else can enter.
    QString reason;
    if (!CLocalSocketGuard::preparePrivateFolder(folder, &reason)) {
        QV_LOG_WARNING << "instance channel folder refused:" << folder << reason;
        return false;
    }
    return true;
}

bool CQuorvexLauncherLinuxPrivate::probe(const QString &name) const
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(C_PROBE_LIMIT_MS))
        return false;
    const qint64 peer = CLocalSocketGuard::peerUserId(socket.socketDescriptor());
    socket.abort();
    if (peer != qint64(m_UserId) && peer != qint64(::geteuid())) {
        QV_LOG_WARNING << "instance channel answered by user" << peer << ", not by us:" << name;
        return false;
    }
    return true;
}

bool CQuorvexLauncherLinuxPrivate::isInstanceRunning(const QString &uniqueName)
{
    if (m_Claimed)
        return false;

    const LockResult lock = takeLock();
    if (lock == LockResult::eHeldByOther) {
        QV_LOG_DEBUG << "instance lock held by a running instance";
        return true;
    }

    const QString name = serverName(uniqueName);
    if (probe(name)) {
        // Someone listens on our channel without our lock (its lock file could
        // not be opened): it is the running instance.
        QV_LOG_DEBUG << "running instance answers on" << name;
        dropLock();
        return true;
    }

    m_Claimed = true;
    if (lock == LockResult::eUnavailable)
        QV_LOG_WARNING << "no instance lock; the instance channel alone keeps a second start out";

    // Nobody answers: a socket file still there was left by an instance that
    // ended without closing it, and would make listening fail.
    if (!prepareChannelFolder(channelFolder()))
        return false;
    // What else stands at the name (another user's entry from a time the folder stood open, a link)
    // goes aside too: later starts must be able to wake this instance.
    QString reason;
    if (!CLocalSocketGuard::clearStaleSocket(name, &reason))
        QV_LOG_WARNING << "the instance channel's name is taken:" << name << reason;
    if (!m_Server) {
        m_Server = new QLocalServer();
        QObject::connect(m_Server, &QLocalServer::newConnection, m_Server, [this]() { onNewConnection(); });
    }
    m_Server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_Server->listen(name))
        QV_LOG_WARNING << "cannot listen on" << name << ":" << m_Server->errorString()
                       << "- later starts cannot wake this instance";
    else
        QV_LOG_DEBUG << "instance channel open:" << name;

    // Pid files of instances that did not end cleanly.
    if (isInstanceRunning())
        QV_LOG_WARNING << "a pid file names a live instance, though the instance lock was free";
    return false;
}

void CQuorvexLauncherLinuxPrivate::release()
{
    if (m_Server) {
        m_Server->close();
        delete m_Server;
        m_Server = nullptr;
    }
    dropLock();
    m_Claimed = false;
}

void CQuorvexLauncherLinuxPrivate::onNewConnection()
{
    while (m_Server) {
        QLocalSocket *socket = m_Server->nextPendingConnection();
        if (!socket)
            break;
        accept(socket);
    }
}

void CQuorvexLauncherLinuxPrivate::accept(QLocalSocket *socket)
{
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const qint64 peer = CLocalSocketGuard::peerUserId(socket->socketDescriptor());
    if (peer != qint64(m_UserId) && peer != qint64(::geteuid())) {
        if (!m_RefusalClock.isValid())
            m_RefusalClock.start();
        const QString line = m_Refusals.admit(QStringLiteral("uid:%1").arg(peer),
            QStringLiteral("dropping instance message of another user"),
            QStringLiteral("dropping instance message of user %1").arg(peer), m_RefusalClock.elapsed());
        if (!line.isEmpty())
            QV_LOG_WARNING << qPrintable(line);
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A peer that stalls is dropped; the timer goes with the socket.
    QTimer::singleShot(C_RECEIVE_LIMIT_MS, socket, [socket]() { socket->abort(); });

    auto buffer = std::make_shared<QByteArray>();
    auto read = [this, socket, buffer]() {
        buffer->append(socket->readAll());
        if (buffer->size() < 4)
            return;
        quint32 length = 0;
        {
            QDataStream in(*buffer);
            in.setVersion(12);
            in >> length;
        }
        if (length > quint32(cMaxMessageSize)) {
            QV_LOG_WARNING << "instance message too long:" << length;
            socket->abort();
            return;
        }
        if (buffer->size() < 4 + int(length))
            return;
        if (buffer->size() > 4 + int(length)) {
            QV_LOG_WARNING << "instance message with trailing bytes dropped";
            socket->abort();
            return;
        }
        const QString message = QString::fromUtf8(buffer->mid(4));
        buffer->clear();
        // Written at once: the handler below may keep this thread from its
        // event loop for a while, and the sender waits for this byte only briefly.
        socket->write(&C_MESSAGE_ACK, 1);
        socket->flush();
        socket->disconnectFromServer();
        QV_LOG_DEBUG << "instance message received";
        if (m_Handler)
            m_Handler(message);
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
    if (socket->bytesAvailable() > 0)
        read();
}

bool CQuorvexLauncherLinuxPrivate::sendMessage(
    const QString &uniqueName, const QString &message, int timeoutMs)
{
    const QByteArray payload = message.toUtf8();
    if (payload.size() > cMaxMessageSize)
        return false;

    QElapsedTimer clock;
    clock.start();
    const auto remaining
        = [&clock, timeoutMs]() { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };

    const QString name = serverName(uniqueName);
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.state() != QLocalSocket::ConnectedState && !socket.waitForConnected(remaining())) {
        QV_LOG_DEBUG << "no instance answers on" << name << ":" << socket.errorString();
        return false;
    }
    const qint64 peer = CLocalSocketGuard::peerUserId(socket.socketDescriptor());
    if (peer != qint64(m_UserId) && peer != qint64(::geteuid())) {
        QV_LOG_WARNING << "instance channel answered by user" << peer << ", not by us:" << name;
        return false;
    }

    QByteArray frame;
    {
        QDataStream out(&frame, QIODevice::WriteOnly);
        out.setVersion(12);
        out << quint32(payload.size());
    }
    frame.append(payload);
    socket.write(frame);
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        const int left = remaining();
        if (left <= 0 || !socket.waitForBytesWritten(left))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        const int left = remaining();
        if (left <= 0 || !socket.waitForReadyRead(left)) {
            QV_LOG_DEBUG << "running instance did not confirm within" << timeoutMs << "ms";
            return false;
        }
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == C_MESSAGE_ACK;
}
