#pragma once

#include "threading/CLogThrottle.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>

// The lines about one space that would come at every job while its state lasts (a root that is
// away, a space asked for after it went): each key is written once per spell, and the next line
// of it that passes tells how many were held back meanwhile. Any thread.
class CSpaceSpellLog
{
public:
    explicit CSpaceSpellLog(qint64 intervalMs = 60 * 1000);

    // Whether the line for `key` is written now; `heldBack` gets how many were held back before it.
    bool admit(const QString &key, int *heldBack);

    // Written at the end of a line that passes: nothing, or "(<n> more since)".
    struct THeldBack
    {
        int count;
    };

private:
    QMutex m_Lock;
    QElapsedTimer m_Clock;
    CLogThrottle m_Throttle;
};

QDebug operator<<(QDebug debug, CSpaceSpellLog::THeldBack held);
