#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <iterator>

// Makes room for one more key in `entries`, a QHash of at most `maxKeys`: those not heard of for
// `quietMs` go first (they have only a count left to tell), then the one heard of least lately.
// `lastSeen(value)` gives a value's last time.
template <typename Hash, typename LastSeen>
void makeRoomForOneMore(Hash &entries, int maxKeys, qint64 now, qint64 quietMs, LastSeen lastSeen)
{
    if (entries.size() < maxKeys)
        return;
    for (auto entry = entries.begin(); entry != entries.end();)
        entry = now - lastSeen(entry.value()) >= quietMs ? entries.erase(entry) : std::next(entry);
    while (entries.size() >= maxKeys) {
        auto quietest = entries.begin();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry)
            if (lastSeen(entry.value()) < lastSeen(quietest.value()))
                quietest = entry;
        entries.erase(quietest);
    }
}

// Lets a repeated line through once per key and interval: what it holds back meanwhile is
// counted, and the next line that passes tells how many there were. A key that stays quiet for an
// interval starts afresh. Keys are bounded: a flood of new ones forgets the one heard of least
// lately. Times are milliseconds of the caller's monotonic clock.
class CLogThrottle
{
public:
    explicit CLogThrottle(qint64 intervalMs = 60 * 1000, int maxKeys = 256);

    // Whether the line for `key` is written at `now`; `heldBack` gets how many lines of the key
    // were held back since the last one written.
    bool admit(const QString &key, qint64 now, int *heldBack);
    qint64 intervalMs() const { return m_IntervalMs; }

private:
    struct TEntry
    {
        qint64 lastWritten;
        qint64 lastSeen;
        int heldBack;
    };

    qint64 m_IntervalMs;
    int m_MaxKeys;
    QHash<QString, TEntry> m_Entries;
};
