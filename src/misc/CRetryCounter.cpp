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
