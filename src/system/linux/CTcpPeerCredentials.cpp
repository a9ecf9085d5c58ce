#include "CTcpPeerCredentials.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Sockets that are no process's any more carry no owner (the kernel reports 0 for them): a
// connection waiting out its close, or one not accepted yet.
bool hasOwner(int state)
{
    return state != TCP_TIME_WAIT && state != TCP_LISTEN && state != 12 /* TCP_NEW_SYN_RECV */;
}

// An address as the kernel compares it: IPv4-mapped IPv6 addresses as IPv4.
QHostAddress plain(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}

// The 16 bytes the diagnostics take for an address of `family`.
void toDiagnostics(const QHostAddress &address, int family, __be32 out[4])
{
    std::memset(out, 0, 4 * sizeof(__be32));
    if (family == AF_INET) {
        out[0] = htonl(address.toIPv4Address());
        return;
    }
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(out, bytes.c, 16);
}

class CNetlinkSocket
{
public:
    CNetlinkSocket()
        : m_Fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG))
    {
        if (m_Fd < 0)
            return;
        // The kernel answers at once; a bound on the wait all the same.
        timeval limit = {1, 0};
        ::setsockopt(m_Fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    }
    ~CNetlinkSocket()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    CNetlinkSocket(const CNetlinkSocket &) = delete;
    CNetlinkSocket &operator=(const CNetlinkSocket &) = delete;
    int fd() const { return m_Fd; }

private:
    int m_Fd;
};

// -1: the kernel knows no such socket; -2: no answer.
qint64 askDiagnostics(
    int family, const QHostAddress &peer, quint16 peerPort, const QHostAddress &local, quint16 localPort)
{
    CNetlinkSocket socket;
    if (socket.fd() < 0)
        return -2;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message;
    std::memset(&message, 0, sizeof(message));
    static std::atomic<quint32> sequence {0};
    const quint32 seq = ++sequence;
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // One socket looked up by its four values, no listing of them all.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = seq;
    message.request.sdiag_family = quint8(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    // The peer's socket: its own end is the peer, its remote end is us.
    message.request.id.idiag_sport = htons(peerPort);
    message.request.id.idiag_dport = htons(localPort);
    toDiagnostics(peer, family, message.request.id.idiag_src);
    toDiagnostics(local, family, message.request.id.idiag_dst);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof(kernel));
    kernel.nl_family = AF_NETLINK;
    if (::sendto(
            socket.fd(), &message, sizeof(message), 0, reinterpret_cast<sockaddr *>(&kernel), sizeof(kernel))
        != ssize_t(sizeof(message)))
        return -2;
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        ssize_t size = ::recv(socket.fd(), buffer, sizeof(buffer), 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            return -2;
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, size);
             header = NLMSG_NEXT(header, size)) {
            if (header->nlmsg_seq != seq)
                continue;
            if (header->nlmsg_type == NLMSG_ERROR) {
                if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                    return -2;
                const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
                return error->error == -ENOENT ? -1 : -2;
            }
            if (header->nlmsg_type == NLMSG_DONE)
                return -1;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY
                || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return -2;
            const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            if (!hasOwner(found->idiag_state) || found->idiag_inode == 0)
                return -1;
            return qint64(found->idiag_uid);
        }
    }
}

// "0100007F:1F90" of a /proc/net/tcp line; false when it is no address of the table's form.
bool parseTableAddress(const QByteArray &text, QHostAddress *address, quint16 *port)
{
    const int colon = text.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArray hex = text.left(colon);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok, 16);
    if (!ok || number > 0xFFFF)
        return false;
    *port = quint16(number);
    // The kernel prints each 32-bit word of the address as a number of this machine's order.
    if (hex.size() == 8) {
        const quint32 word = hex.toUInt(&ok, 16);
        if (!ok)
            return false;
        quint8 bytes[4];
        std::memcpy(bytes, &word, 4);
        *address = QHostAddress((quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16)
            | (quint32(bytes[2]) << 8) | quint32(bytes[3]));
        return true;
    }
    if (hex.size() == 32) {
        Q_IPV6ADDR bytes;
        for (int i = 0; i < 4; ++i) {
            const quint32 word = hex.mid(i * 8, 8).toUInt(&ok, 16);
            if (!ok)
                return false;
            std::memcpy(bytes.c + i * 4, &word, 4);
        }
        *address = plain(QHostAddress(bytes));
        return true;
    }
    return false;
}

// -1: not in the table; -2: the table cannot be read.
qint64 searchTable(const char *path, const QHostAddress &peer, quint16 peerPort, const QHostAddress &local,
    quint16 localPort)
{
    QFile table(QString::fromLatin1(path));
    if (!table.open(QIODevice::ReadOnly))
        return -2;
    // The header line.
    table.readLine(4096);
    for (;;) {
        const QByteArray line = table.readLine(4096);
        if (line.isEmpty())
            return -1;
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        if (fields.size() < 10)
            continue;
        QHostAddress own;
        QHostAddress remote;
        quint16 ownPort = 0;
        quint16 remotePort = 0;
        if (!parseTableAddress(fields.at(1), &own, &ownPort) || ownPort != peerPort || own != peer)
            continue;
        if (!parseTableAddress(fields.at(2), &remote, &remotePort) || remotePort != localPort
            || remote != local)
            continue;
        bool ok = false;
        const int state = fields.at(3).toInt(&ok, 16);
        const qint64 uid = fields.at(7).toLongLong(&ok);
        // A socket no process holds any more shows the inode 0.
        if (!ok || !hasOwner(state) || fields.at(9) == "0")
            return -1;
        return uid;
    }
}

} // namespace

bool CTcpPeerCredentials::isLoopback(const QHostAddress &address)
{
    return plain(address).isLoopback();
}

qint64 CTcpPeerCredentials::peerUserIdByDiagnostics(
    const QHostAddress &local, quint16 localPort, const QHostAddress &peer, quint16 peerPort)
{
    const QHostAddress ours = plain(local);
    const QHostAddress theirs = plain(peer);
    if (ours.protocol() != theirs.protocol())
        return -1;
    // An IPv4 lookup finds the IPv6 sockets that speak IPv4 as well.
    const int family = ours.protocol() == QAbstractSocket::IPv4Protocol ? AF_INET : AF_INET6;
    return askDiagnostics(family, theirs, peerPort, ours, localPort);
}

qint64 CTcpPeerCredentials::peerUserIdByProcTable(
    const QHostAddress &local, quint16 localPort, const QHostAddress &peer, quint16 peerPort)
{
    const QHostAddress ours = plain(local);
    const QHostAddress theirs = plain(peer);
    const qint64 v4 = searchTable("/proc/net/tcp", theirs, peerPort, ours, localPort);
    if (v4 >= 0)
        return v4;
    const qint64 v6 = searchTable("/proc/net/tcp6", theirs, peerPort, ours, localPort);
    if (v6 >= 0)
        return v6;
    return v4 == -2 && v6 == -2 ? -2 : -1;
}

qint64 CTcpPeerCredentials::peerUserId(
    const QHostAddress &local, quint16 localPort, const QHostAddress &peer, quint16 peerPort)
{
    if (peer.isNull() || local.isNull())
        return -1;
    const qint64 uid = peerUserIdByDiagnostics(local, localPort, peer, peerPort);
    if (uid != -2)
        return uid;
    return qMax<qint64>(-1, peerUserIdByProcTable(local, localPort, peer, peerPort));
}
