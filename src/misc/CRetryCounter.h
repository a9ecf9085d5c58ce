#pragma once

#include "CSafeBool.h"

#include <QtGlobal>

// The retry budget that repeated attempts loop on:
//
//     CRetryCounter retry(2, 1, false);
//     do { ... on a recoverable failure: retry.requestRetry(); ... } while (retry);
//
// As a condition it is true while a retry was asked for and tries are left. The
// flag stays set until it is cleared.
class CRetryCounter : public CSafeBool<CRetryCounter>
{
public:
    explicit CRetryCounter(qint32 remaining = 2, qint32 step = 1, bool retry = false);
    virtual ~CRetryCounter();

    // Asks for another pass: sets the flag and uses up one try while any are left.
    void requestRetry();
    void setRetry(bool retry) { m_Retry = retry; }
    void clearRetry() { m_Retry = false; }

    bool isRetry() const { return m_Retry; }
    qint32 getRemaining() const { return m_Remaining; }
    qint32 getStep() const { return m_Step; }
    void setStep(qint32 step) { m_Step = step; }

    bool boolean_test() const { return m_Retry && m_Remaining != 0; }

    // The pause before the next attempt once `attempts` have failed: `firstMs` after the first,
    // doubled after each one more, never beyond `maxMs`; none before any failed.
    static qint64 doublingPause(int attempts, qint64 firstMs, qint64 maxMs);

private:
    qint32 m_Remaining;
    qint32 m_Step;
    bool m_Retry;
};
