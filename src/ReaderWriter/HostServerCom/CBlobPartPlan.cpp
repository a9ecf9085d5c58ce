#include "CBlobPartPlan.h"

#include "threading/LogMessageTemplate.h"

CBlobPartPlan::CBlobPartPlan(qint64 step)
    : m_Step(qMax<qint64>(1, step))
{
}

qint64 CBlobPartPlan::resumeOffset(qint64 recorded, qint64 stored)
{
    if (recorded < 0 || stored < 0)
        return 0;
    return qMin(recorded, stored);
}

void CBlobPartPlan::resume(qint64 size)
{
    if (m_InFlight)
        return;
    m_Confirmed = qMax<qint64>(0, size);
}

void CBlobPartPlan::packed(qint64 bytes)
{
    if (m_Total < 0)
        m_Packed = qMax(m_Packed, bytes);
}

void CBlobPartPlan::finished(qint64 total)
{
    m_Total = qMax<qint64>(0, total);
    m_Packed = m_Total;
    // A part longer than the whole blob is not this blob's beginning.
    if (m_Confirmed > m_Total) {
        QV_LOG_WARNING << "blob part holds" << m_Confirmed << "bytes of a blob of" << m_Total
                       << ": sent whole";
        fallBack();
    }
}

bool CBlobPartPlan::nextRange(qint64 &offset, qint64 &length)
{
    if (m_FellBack || m_InFlight)
        return false;
    const qint64 rest = available() - m_Confirmed;
    // The probe's ranges, and the rest of the step the probe began, follow without waiting for
    // another step.
    if (rest <= 0 || (m_Total < 0 && rest < m_Step && !(m_Probing && m_Confirmed > 0) && !m_AfterProbe))
        return false;
    m_AfterProbe = false;
    offset = m_PendingOffset = m_Confirmed;
    length = m_PendingLength = rest;
    if (m_Probing)
        length = m_PendingLength = qMin(rest, m_Confirmed == 0 ? cProbeHead : cProbeRange);
    m_InFlight = true;
    return true;
}

void CBlobPartPlan::stored(qint64 size)
{
    if (!m_InFlight)
        return;
    if (size != m_PendingOffset + m_PendingLength) {
        // Stored means exactly the range behind what was there; anything else is judged as refused.
        refused(size);
        return;
    }
    m_InFlight = false;
    if (size > m_Confirmed)
        m_Failures = 0;
    m_Confirmed = size;
    if (m_Probing && m_PendingOffset > 0) {
        m_Probing = false;
        m_ProvedRanges = true;
        m_AfterProbe = true;
    }
}

void CBlobPartPlan::probe()
{
    if (!m_InFlight && !m_FellBack && !m_ProvedRanges)
        m_Probing = true;
}

void CBlobPartPlan::refused(qint64 size, bool written)
{
    if (!m_InFlight)
        return;
    m_InFlight = false;
    if (size < 0 || size > available()) {
        QV_LOG_WARNING << "the depot holds" << size << "bytes of a blob part of which" << available()
                       << "are packed: sent whole";
        fallBack();
        return;
    }
    // Nothing written behind the part, or the range stored as the whole part. Behind the part's
    // beginning that shows a depot that writes no ranges, which whoever owns the plan tells
    // (once); at the beginning no range was asked for.
    if (size == m_PendingOffset || (written && m_PendingOffset > 0 && size == m_PendingLength)) {
        m_NoRanges = m_PendingOffset > 0;
        if (m_NoRanges)
            QV_LOG_DEBUG << "the depot holds" << size << "bytes after a range of" << m_PendingLength << "at"
                         << m_PendingOffset << ": it writes no ranges, sent whole";
        else
            QV_LOG_WARNING << "the depot took no blob part: sent whole";
        fallBack();
        return;
    }
    if (++m_Refusals > cMaxRefusals) {
        QV_LOG_WARNING << "blob part refused" << m_Refusals << "times: sent whole";
        fallBack();
        return;
    }
    m_Confirmed = size;
}

void CBlobPartPlan::failed()
{
    if (!m_InFlight)
        return;
    m_InFlight = false;
    if (++m_Failures >= cMaxFailures) {
        QV_LOG_WARNING << "a ranged write of a blob part failed" << m_Failures
                       << "times in a row without an answer that judges it: sent whole";
        fallBack();
    }
}

void CBlobPartPlan::measured(qint64 size)
{
    if (m_InFlight || m_FellBack)
        return;
    if (size < 0 || size > available()) {
        QV_LOG_WARNING << "the depot holds" << size << "bytes of a blob part of which" << available()
                       << "are packed: sent whole";
        fallBack();
        return;
    }
    // Bytes that landed although their answer was lost are progress.
    if (size > m_Confirmed)
        m_Failures = 0;
    m_Confirmed = size;
}

bool CBlobPartPlan::readyToComplete() const
{
    return !m_FellBack && !m_InFlight && m_Total >= 0 && m_Confirmed == m_Total && m_Total > 0;
}
