#include "CRefusalLog.h"

#include <iterator>

const char *const CRefusalLog::cOtherPeers = "other peers";

namespace {
// Kinds a peer can meet: the servers' fixed texts are a few; room for all of them per peer.
const int cKindsPerPeer = 32;
} // namespace

CRefusalLog::CRefusalLog(qint64 intervalMs, int maxPeers)
    : m_MaxPeers(qMax(1, maxPeers))
    , m_Throttle(intervalMs, (qMax(1, maxPeers) + 1) * cKindsPerPeer)
{
}

QString CRefusalLog::counted(const QString &peer, qint64 now)
{
    auto it = m_Peers.find(peer);
    if (it != m_Peers.end()) {
        *it = now;
        return peer;
    }
    if (m_Peers.size() >= m_MaxPeers) {
        // A peer quiet for a whole interval has had its spell; its place is free again.
        for (auto entry = m_Peers.begin(); entry != m_Peers.end();)
            entry = now - *entry >= m_Throttle.intervalMs() ? m_Peers.erase(entry) : std::next(entry);
    }
    if (m_Peers.size() >= m_MaxPeers)
        return QString::fromLatin1(cOtherPeers);
    m_Peers.insert(peer, now);
    return peer;
}

QString CRefusalLog::admit(const QString &peer, const QString &kind, const QString &what, qint64 now)
{
    const QString who = counted(peer, now);
    int heldBack = 0;
    if (!m_Throttle.admit(who + QLatin1Char('|') + kind, now, &heldBack))
        return QString();
    if (heldBack > 0)
        return QStringLiteral("%1 - peer %2 - %3 more times in the last %4 s")
            .arg(kind, who)
            .arg(heldBack)
            .arg(m_Throttle.intervalMs() / 1000);
    return QStringLiteral("%1 - peer %2").arg(what, who);
}

QString CRefusalLog::shown(const QByteArray &bytes, int max)
{
    // Latin-1 keeps a character for each byte, and a byte that is not printable ASCII stays one
    // that is not; only what is shown is converted.
    const int count = qMin(bytes.size(), qMax(0, max));
    QString text = shown(QString::fromLatin1(bytes.constData(), count), count);
    if (bytes.size() > count)
        text += QLatin1String("...");
    return text;
}

QString CRefusalLog::shown(const QString &text, int max)
{
    QString out;
    const int count = qMin(text.size(), qMax(0, max));
    out.reserve(count + 3);
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(i);
        out += (c.unicode() >= 0x20 && c.unicode() < 0x7F) ? c : QLatin1Char('?');
    }
    if (text.size() > count)
        out += QLatin1String("...");
    return out;
}
