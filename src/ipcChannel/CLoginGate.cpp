/*
 * Decides when a login attempt may be answered and holds back frames whose peer has failed
 * recently. A socket is first turned into a peer name; admit asks delayBefore about that name and
 * either lets the frame through or keeps it in one list for all channels. A single timer, set by
 * arm for the earliest possible release, runs releaseDue, which emits the kept frames again.
 * Recorded outcomes change the pauses, so a frame's outcome has to be recorded before the next one
 * is judged.
 */
#include "CLoginGate.h"

#include "CSocketBase.h"
#include "system/linux/CLocalSocketGuard.h"
#include "system/linux/CTcpPeerCredentials.h"
#include "threading/QVAssert.h"

#include <QAbstractSocket>
#include <QHostAddress>

#include <climits>
#include <iterator>

#include <unistd.h>

const char *const CLoginGate::cStrangers = "strangers";

CLoginGate::CLoginGate(const TPolicy &policy, const TClock &clock, QObject *parent)
    : QObject(parent)
    , m_Policy(policy)
    , m_Clock(clock)
{
    if (m_Policy.ownUserId < 0)
        m_Policy.ownUserId = qint64(::geteuid());
    // strangerDelay needs a limit of at least 1: with 0 it would go on without any recent failure
    // and read past the end of an empty list.
    m_Policy.strangerFailuresPerWindow = qMax(1, m_Policy.strangerFailuresPerWindow);
    m_Elapsed.start();
    m_Timer.setSingleShot(true);
    const bool result = bool(connect(&m_Timer, &QTimer::timeout, this, &CLoginGate::releaseDue));
    QV_THROW_ASSERT(result);
}

void CLoginGate::setUidLookup(const TUidLookup &lookup)
{
    m_UidLookup = lookup;
}

QString CLoginGate::ownPeer() const
{
    return QStringLiteral("uid:") + QString::number(m_Policy.ownUserId);
}

QString CLoginGate::localPeerOf(CSocketBase *socket)
{
    if (!socket || socket->getType() != CSocketBase::eLocalSocket)
        return QStringLiteral("unknown");
    // A new process costs nothing, so the user, not the process, is the peer.
    const qint64 uid = CLocalSocketGuard::peerUserId(socket->socketDescriptor());
    return uid < 0 ? QStringLiteral("local:unknown") : QStringLiteral("uid:") + QString::number(uid);
}

QString CLoginGate::peerOf(CSocketBase *socket) const
{
    if (!socket)
        return QString::fromLatin1(cStrangers);
    if (socket->getType() == CSocketBase::eLocalSocket)
        return localPeerOf(socket);
    auto *tcp = qobject_cast<QAbstractSocket *>(socket->getDevice());
    if (!tcp)
        return QString::fromLatin1(cStrangers);
    const QHostAddress peer = tcp->peerAddress();
    // Every address of 127.0.0.0/8 is free for the taking: a local peer is told by its owner.
    const qint64 uid = m_UidLookup
        ? m_UidLookup(tcp->localAddress(), tcp->localPort(), peer, tcp->peerPort())
        : CTcpPeerCredentials::peerUserId(tcp->localAddress(), tcp->localPort(), peer, tcp->peerPort());
    if (uid == m_Policy.ownUserId)
        return ownPeer();
    if (uid >= 0 || CTcpPeerCredentials::isLoopback(peer))
        return QString::fromLatin1(cStrangers);
    // An IPv4 peer seen through an IPv6 socket gets its plain IPv4 form, so both forms count as
    // one peer.
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    return QStringLiteral("address:") + (mapped ? QHostAddress(v4) : peer).toString();
}

qint64 CLoginGate::now() const
{
    return m_Clock ? m_Clock() : m_Elapsed.elapsed();
}

bool CLoginGate::isStale(const TPeer &peer, qint64 now) const
{
    return now - peer.lastFailure >= m_Policy.forgetAfterMs;
}

// The times are in ascending order, so the last `recent` entries are those inside the window. With
// 30 failures allowed in 60000 ms, the oldest of 30 at 10000 and now at 50000, the wait is 10000 +
// 60000 - 50000 = 20000 ms.
qint64 CLoginGate::strangerDelay(qint64 now) const
{
    int recent = 0;
    for (qint64 at : m_StrangerFailures)
        recent += now - at < m_Policy.strangerWindowMs ? 1 : 0;
    if (recent < m_Policy.strangerFailuresPerWindow)
        return 0;
    // The window has room again when the oldest failure in it leaves it.
    const qint64 oldest = m_StrangerFailures.at(m_StrangerFailures.size() - recent);
    return qMax<qint64>(0, oldest + m_Policy.strangerWindowMs - now);
}

qint64 CLoginGate::delayBefore(const QString &peer, qint64 now) const
{
    const qint64 shared = isOwnPeer(peer) ? 0 : strangerDelay(now);
    const auto it = m_Peers.constFind(peer);
    if (it == m_Peers.constEnd() || it->failures <= 0 || isStale(*it, now))
        return shared;
    // With the defaults, 1 to 5 failures give 250, 500, 1000, 2000 and 4000 ms, counted from the
    // last failure. Doubling stops at the cap, so a high count cannot overflow the value.
    qint64 pause = m_Policy.firstDelayMs;
    for (int i = 1; i < it->failures && pause < m_Policy.maxDelayMs; ++i)
        pause *= 2;
    pause = qMin(pause, m_Policy.maxDelayMs);
    return qMax(shared, qMax<qint64>(0, it->lastFailure + pause - now));
}

int CLoginGate::failures(const QString &peer, qint64 now) const
{
    const auto it = m_Peers.constFind(peer);
    return it == m_Peers.constEnd() || isStale(*it, now) ? 0 : it->failures;
}

void CLoginGate::recordFailure(const QString &peer, qint64 now)
{
    if (!isOwnPeer(peer)) {
        m_StrangerFailures.append(now);
        while (m_StrangerFailures.size() > m_Policy.strangerFailuresPerWindow)
            m_StrangerFailures.removeFirst();
    }
    TPeer &entry = m_Peers[peer];
    // A new entry starts zeroed and a stale one starts over, so this failure counts as the first.
    if (entry.failures <= 0 || isStale(entry, now))
        entry.failures = 0;
    entry.failures = qMin(entry.failures + 1, 64);
    entry.lastFailure = now;
    if (m_Peers.size() <= m_Policy.maxPeers)
        return;
    // Many addresses guessing: the quiet ones go first, then the longest quiet.
    for (auto it = m_Peers.begin(); it != m_Peers.end();)
        it = isStale(*it, now) ? m_Peers.erase(it) : std::next(it);
    // The peer just recorded is passed over, or its failure would be lost at once; if it is the
    // only entry left, the loop ends.
    while (m_Peers.size() > m_Policy.maxPeers) {
        auto oldest = m_Peers.begin();
        for (auto it = m_Peers.begin(); it != m_Peers.end(); ++it)
            if (it.key() != peer && (oldest.key() == peer || it->lastFailure < oldest->lastFailure))
                oldest = it;
        if (oldest.key() == peer)
            break;
        m_Peers.erase(oldest);
    }
}

// Clears this peer's own count only; the shared window of stranger failures stays as it is, so one
// good login does not shorten it.
void CLoginGate::recordSuccess(const QString &peer)
{
    m_Peers.remove(peer);
}

bool CLoginGate::admit(quint32 channelID, const QString &peer, const QByteArray &frame, bool mayWait)
{
    bool behind = false;
    for (const THeld &held : qAsConst(m_Held))
        behind = behind || held.channelID == channelID;
    // A frame whose channel already has one waiting is kept even if it need not pause itself, or
    // it would overtake the earlier one.
    if (!behind && (!mayWait || delayBefore(peer, now()) == 0))
        return true;
    m_Held.append({channelID, peer, frame, mayWait});
    arm();
    return false;
}

int CLoginGate::heldFor(quint32 channelID) const
{
    int count = 0;
    for (const THeld &held : qAsConst(m_Held))
        count += held.channelID == channelID ? 1 : 0;
    return count;
}

void CLoginGate::forget(quint32 channelID)
{
    for (auto it = m_Held.begin(); it != m_Held.end();)
        it = it->channelID == channelID ? m_Held.erase(it) : std::next(it);
}

void CLoginGate::releaseDue()
{
    for (;;) {
        // The oldest kept frame of each channel is the only one that may go.
        int due = -1;
        QList<quint32> seen;
        const qint64 at = now();
        for (int i = 0; i < m_Held.size() && due < 0; ++i) {
            const THeld &held = m_Held.at(i);
            if (seen.contains(held.channelID))
                continue;
            seen.append(held.channelID);
            // The delay is worked out afresh because the timer may fire slightly early and an
            // outcome recorded in this loop may have added a new pause.
            if (!held.mayWait || delayBefore(held.peer, at) == 0)
                due = i;
        }
        if (due < 0)
            break;
        // Taken out as a copy before the signal, since a receiver may call admit or forget and
        // change the list; the search then starts again from the front.
        const THeld held = m_Held.takeAt(due);
        // The receiver answers it now and records the outcome before the next one is chosen.
        emit released(held.channelID, held.frame);
    }
    arm();
}

void CLoginGate::arm()
{
    qint64 next = -1;
    const qint64 at = now();
    QList<quint32> seen;
    for (const THeld &held : qAsConst(m_Held)) {
        // Only the oldest frame of a channel can go next.
        if (seen.contains(held.channelID))
            continue;
        seen.append(held.channelID);
        const qint64 wait = held.mayWait ? delayBefore(held.peer, at) : 0;
        next = next < 0 ? wait : qMin(next, wait);
    }
    if (next < 0) {
        m_Timer.stop();
        return;
    }
    // A wait of 0 fires from the event loop, not inside admit. The bound keeps the value within
    // the int that QTimer takes.
    m_Timer.start(int(qBound<qint64>(0, next, INT_MAX)));
}
