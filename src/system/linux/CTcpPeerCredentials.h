#pragma once

#include <QHostAddress>
#include <QtGlobal>

// Who is at the other end of a TCP connection that came from this machine. Linux keeps the
// owner of every socket: the socket whose own address and port are the peer's, and whose remote
// end is ours, belongs to the user who made it. A peer on another machine has no socket here.
namespace CTcpPeerCredentials {
// The user id owning the peer's socket of the connection `local`:`localPort` (our end) to
// `peer`:`peerPort`; -1 when no such socket is known here (another machine, or gone already).
// Asks the kernel's socket diagnostics first and reads /proc/net/tcp{,6} where they cannot
// answer.
qint64 peerUserId(const QHostAddress &local, quint16 localPort, const QHostAddress &peer, quint16 peerPort);
// The two ways on their own (tests ask both). -2: this way cannot answer here at all.
qint64 peerUserIdByDiagnostics(
    const QHostAddress &local, quint16 localPort, const QHostAddress &peer, quint16 peerPort);
qint64 peerUserIdByProcTable(
    const QHostAddress &local, quint16 localPort, const QHostAddress &peer, quint16 peerPort);
// Whether the address is one of the loopback interface (IPv4-mapped forms included).
bool isLoopback(const QHostAddress &address);
} // namespace CTcpPeerCredentials
