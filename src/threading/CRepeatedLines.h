#pragma once

#include "CLogThrottle.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>

// The lines of one owner that come again and again while their cause lasts (refused input from
// the same peer, a row met at each pass): each key is written once per interval of a CLogThrottle
// on the monotonic clock, from any thread. The owner's lifetime is the spell: a new owner tells
// afresh.
class CRepeatedLines
{
public:
    explicit CRepeatedLines(qint64 intervalMs = 60 * 1000);

    // Whether the line for `key` is written now; `heldBackNote` gets how many lines of the key were
    // held back since the last one written ("(N more since the last such line)"), or nothing.
    bool admit(const QString &key, QString *heldBackNote);

private:
    QMutex m_Mutex;
    CLogThrottle m_Throttle;
    QElapsedTimer m_Clock;
};
