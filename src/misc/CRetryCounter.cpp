/*
 * Counts down a retry budget and works out the growing pause between attempts.
 */
#include "CRetryCounter.h"

CRetryCounter::CRetryCounter(qint32 remaining, qint32 step, bool retry)
    : m_Remaining(remaining)
    , m_Step(step)
    , m_Retry(retry)
{
}

CRetryCounter::~CRetryCounter() { }

void CRetryCounter::requestRetry()
{
    m_Retry = true;
    if (m_Remaining > 0)
        --m_Remaining;
}

qint64 CRetryCounter::doublingPause(int attempts, qint64 firstMs, qint64 maxMs)
{
    if (attempts < 1)
        return 0;
    qint64 pause = firstMs;
    // Doubling ends at maxMs: a first pause of 100 with maxMs 500 gives 100, 200, 400, 500.
    for (int i = 1; i < attempts && pause < maxMs; ++i)
        pause *= 2;
    return qMin(pause, maxMs);
}
