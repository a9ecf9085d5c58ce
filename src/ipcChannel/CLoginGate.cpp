#include "CLoginGate.h"

#include "CSocketBase.h"
#include "system/linux/CLocalSocketGuard.h"
#include "threading/QVAssert.h"

#include <QAbstractSocket>
#include <QHostAddress>

#include <climits>
#include <iterator>

CLoginGate::CLoginGate(const TPolicy &policy, const TClock &clock, QObject *parent)
    : QObject(parent)
    , m_Policy(policy)
    , m_Clock(clock)
{
    m_Elapsed.start();
    m_Timer.setSingleShot(true);
    const bool result = bool(connect(&m_Timer, &QTimer::timeout, this, &CLoginGate::releaseDue));
    QV_THROW_ASSERT(result);
}

QString CLoginGate::peerOf(CSocketBase *socket)
{
    if (!socket)
        return QString();
    if (socket->getType() == CSocketBase::eLocalSocket) {
        // A new process costs nothing, so the user, not the process, is the peer.
        const qint64 uid = CLocalSocketGuard::peerUserId(socket->socketDescriptor());
        return uid < 0 ? QStringLiteral("local:unknown") : QStringLiteral("uid:") + QString::number(uid);
    }
    if (auto *tcp = qobject_cast<QAbstractSocket *>(socket->getDevice()))
        return QStringLiteral("address:") + tcp->peerAddress().toString();
    return QStringLiteral("unknown");
}

qint64 CLoginGate::now() const
{
    return m_Clock ? m_Clock() : m_Elapsed.elapsed();
}

bool CLoginGate::isStale(const TPeer &peer, qint64 now) const
{
    return now - peer.lastFailure >= m_Policy.forgetAfterMs;
}

qint64 CLoginGate::delayBefore(const QString &peer, qint64 now) const
{
    const auto it = m_Peers.constFind(peer);
    if (it == m_Peers.constEnd() || it->failures <= 0 || isStale(*it, now))
        return 0;
    qint64 pause = m_Policy.firstDelayMs;
    for (int i = 1; i < it->failures && pause < m_Policy.maxDelayMs; ++i)
        pause *= 2;
    pause = qMin(pause, m_Policy.maxDelayMs);
    return qMax<qint64>(0, it->lastFailure + pause - now);
}

int CLoginGate::failures(const QString &peer, qint64 now) const
{
    const auto it = m_Peers.constFind(peer);
    return it == m_Peers.constEnd() || isStale(*it, now) ? 0 : it->failures;
}

void CLoginGate::recordFailure(const QString &peer, qint64 now)
{
    TPeer &entry = m_Peers[peer];
    if (entry.failures <= 0 || isStale(entry, now))
        entry.failures = 0;
    entry.failures = qMin(entry.failures + 1, 64);
    entry.lastFailure = now;
    if (m_Peers.size() <= m_Policy.maxPeers)
        return;
    // Many addresses guessing: the quiet ones go first, then the longest quiet.
    for (auto it = m_Peers.begin(); it != m_Peers.end();)
        it = isStale(*it, now) ? m_Peers.erase(it) : std::next(it);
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

void CLoginGate::recordSuccess(const QString &peer)
{
    m_Peers.remove(peer);
}

bool CLoginGate::admit(quint32 channelID, const QString &peer, const QByteArray &frame, bool mayWait)
{
    bool behind = false;
    for (const THeld &held : qAsConst(m_Held))
        behind = behind || held.channelID == channelID;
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
            if (!held.mayWait || delayBefore(held.peer, at) == 0)
                due = i;
        }
        if (due < 0)
            break;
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
    m_Timer.start(int(qBound<qint64>(0, next, INT_MAX)));
}
