#include "CLedgerSchedule.h"

#include "CRetryCounter.h"

#include <QDateTime>

#include <limits>

namespace {

constexpr qint64 cSecondMs = 1000;
constexpr qint64 cMinuteMs = 60 * cSecondMs;
constexpr qint64 cHourMs = 60 * cMinuteMs;
constexpr qint64 cDayMs = 24 * cHourMs;
constexpr qint64 cMiB = 1024 * 1024;
// The writer reads its own entries back for four weeks after the write.
constexpr qint64 cOwnLooksEndMs = 28 * cDayMs;
// A wait for an earlier event ends only after this many reads of its space's log reached the end.
constexpr unsigned int cWaitReadsToEnd = 3;
// No first pause is shorter: no setting makes a fast rate of the looks.
constexpr qint64 cShortestFirstPauseMs = cSecondMs;

// One row per kind, in the order of their numbers.
const SLedgerKind cKinds[] = {
    // A look is one small request (its size, entity tag or a range) and a whole fetch only when the
    // depot's copy changed: a start asks about 100 of them, a pass (each minute) about 20, and
    // their whole fetches stay within 256 MiB a start and 64 MiB a pass.
    {ELedgerKind::eGivenUpBlob, "givenUpBlob", 15 * cMinuteMs, 8 * cHourMs, 1000, 0, 100, 20, 256 * cMiB,
        64 * cMiB, 0},
    // A look reads the one entry (a log slot, a package): the due ones of a space go out together
    // before its read, at most 16 a pass.
    {ELedgerKind::ePassedLogEntry, "passedLogEntry", 10 * cMinuteMs, 8 * cHourMs, 1000, 0, 0, 16, 0, 0, 0},
    // Read back where it lies, thinning out; a loss later than four weeks after the write goes
    // unnoticed by the writer. The due looks of a space go out together, on their own timer as
    // well as before a read, at most 64 a pass: a run of lost entries (a depot restored from an
    // older copy) is noticed within minutes, not one entry a read.
    {ELedgerKind::eOwnLogEntry, "ownLogEntry", cMinuteMs, 24 * cHourMs, 1000, cOwnLooksEndMs, 0, 64, 0, 0, 0},
    // Looked at again when the earlier event may have come. No calendar ends it: only a wait that
    // ran longer than the writer looks at its own entries (the writer wrote the earlier one
    // before this device could wait for it, and a run is never longer than the days it took), by
    // when a loss of it is no longer sent again; and only after reads of the log up to its end
    // came without it, so that a device whose depot was away all that time still waits.
    {ELedgerKind::eWaitingEvent, "waitingEvent", 10 * cSecondMs, 15 * cMinuteMs, 10000, 0, 0, 0, 0, 0,
        cOwnLooksEndMs + cDayMs, cWaitReadsToEnd},
    // Found by the arrival of the previous version, however late; never looked at.
    {ELedgerKind::eLeafAwaitingPrevious, "leafAwaitingPrevious", 24 * cHourMs, 24 * cHourMs, 10000, 0, 0, 0,
        0, 0, 0},
    // Found by the arrival of the earlier event, however late; never looked at.
    {ELedgerKind::eEventGivenUp, "eventGivenUp", 24 * cHourMs, 24 * cHourMs, 10000, 0, 0, 0, 0, 0, 0},
};

} // namespace

CLedgerSchedule::CLedgerSchedule(ELedgerKind kind, qint64 firstPauseMs)
    : m_Kind(&kindOf(kind))
    , m_FirstPauseMs(firstPauseMs > 0 ? qBound(cShortestFirstPauseMs, firstPauseMs, m_Kind->maxPauseMs)
                                      : m_Kind->firstPauseMs)
{
}

const SLedgerKind &CLedgerSchedule::kindOf(ELedgerKind kind)
{
    const SLedgerKind *found = storedKind(static_cast<unsigned int>(kind));
    return found ? *found : cKinds[0];
}

const SLedgerKind *CLedgerSchedule::storedKind(unsigned int number)
{
    for (const SLedgerKind &kind : cKinds) {
        if (static_cast<unsigned int>(kind.kind) == number)
            return &kind;
    }
    return nullptr;
}

QList<ELedgerKind> CLedgerSchedule::kinds()
{
    QList<ELedgerKind> all;
    for (const SLedgerKind &kind : cKinds)
        all.append(kind.kind);
    return all;
}

qint64 CLedgerSchedule::wallNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

TLedgerClock CLedgerSchedule::wallClock()
{
    return &CLedgerSchedule::wallNowMs;
}

qint64 CLedgerSchedule::pauseAfter(unsigned int looks) const
{
    // The doubling of every retry of the program: the pause before try n + 1 after n failures.
    return CRetryCounter::doublingPause(int(qMin(looks, 62u)) + 1, m_FirstPauseMs, maxPauseMs());
}

qint64 CLedgerSchedule::nextLookAt(unsigned int looks, qint64 nowMs) const
{
    const qint64 pause = pauseAfter(looks);
    return nowMs > std::numeric_limits<qint64>::max() - pause ? std::numeric_limits<qint64>::max()
                                                              : nowMs + pause;
}

bool CLedgerSchedule::isDue(qint64 nextLookMs, qint64 nowMs) const
{
    return nextLookMs <= nowMs || nextLookMs > latestNextLook(nowMs);
}

qint64 CLedgerSchedule::latestNextLook(qint64 nowMs) const
{
    return nowMs > std::numeric_limits<qint64>::max() - maxPauseMs() ? std::numeric_limits<qint64>::max()
                                                                     : nowMs + maxPauseMs();
}

bool CLedgerSchedule::hasEnded(qint64 sinceMs, qint64 nowMs) const
{
    return m_Kind->endAfterMs > 0 && sinceMs <= nowMs && nowMs - sinceMs >= m_Kind->endAfterMs;
}

qint64 CLedgerSchedule::ranSinceLastLook(
    unsigned int looks, qint64 nextLookMs, qint64 runStartMs, qint64 nowMs) const
{
    const qint64 pause = pauseAfter(looks);
    const qint64 lastLook
        = nextLookMs < std::numeric_limits<qint64>::min() + pause ? nextLookMs : nextLookMs - pause;
    const qint64 from = qMax(lastLook, runStartMs);
    // A clock set back ran nothing.
    if (nowMs <= from)
        return 0;
    return qMin(nowMs - from, pause);
}

bool CLedgerSchedule::hasRunOut(qint64 ranMs, unsigned int readsToEnd) const
{
    return m_Kind->endAfterRunMs > 0 && ranMs >= m_Kind->endAfterRunMs
        && readsToEnd >= m_Kind->endAfterReadsToEnd;
}

CLedgerBudget::CLedgerBudget(int looks, qint64 bytes)
    : m_Looks(qMax(0, looks))
    , m_Bytes(qMax<qint64>(0, bytes))
{
}

CLedgerBudget CLedgerBudget::forStart(ELedgerKind kind)
{
    const SLedgerKind &row = CLedgerSchedule::kindOf(kind);
    return CLedgerBudget(row.looksPerStart, row.bytesPerStart);
}

CLedgerBudget CLedgerBudget::forPass(ELedgerKind kind)
{
    const SLedgerKind &row = CLedgerSchedule::kindOf(kind);
    return CLedgerBudget(row.looksPerPass, row.bytesPerPass);
}

bool CLedgerBudget::hasLook() const
{
    return m_Looks == 0 || m_LooksTaken < m_Looks;
}

bool CLedgerBudget::takeLook()
{
    if (!hasLook())
        return false;
    ++m_LooksTaken;
    return true;
}

bool CLedgerBudget::fetchFits(qint64 bytes) const
{
    if (m_Bytes == 0 || m_Fetches == 0)
        return true;
    return bytes >= 0 && bytes <= m_Bytes - m_BytesTaken;
}

bool CLedgerBudget::takeFetch(qint64 bytes)
{
    if (!fetchFits(bytes))
        return false;
    countFetch(bytes);
    return true;
}

void CLedgerBudget::countFetch(qint64 bytes)
{
    ++m_Fetches;
    // An unknown size takes the rest: nothing else fits after it.
    const qint64 counted = bytes < 0 ? qMax<qint64>(0, m_Bytes - m_BytesTaken) : bytes;
    m_BytesTaken = m_BytesTaken > std::numeric_limits<qint64>::max() - counted
        ? std::numeric_limits<qint64>::max()
        : m_BytesTaken + counted;
}
