#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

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
