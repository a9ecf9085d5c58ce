#pragma once

#include <QtGlobal>

// What the writer of one blob part sends next while the blob is still being packed, and when
// it gives the ranges up. One append is in flight at a time. A range starts where the depot
// confirmed the part to end and covers what the packer has reported final since: at least
// `step` bytes while the packing runs, the rest (however short) once the blob is finished.
//
// A refusal that shows the depot holding a beginning of what was packed (a lost answer, a
// restart, bytes the depot dropped) is resumed from there, a bounded number of times. The
// plan falls back (the blob goes whole, by the upload every depot takes) when the depot holds
// more than was packed, when it refused a range without writing anything although the part
// ended where the range began, when the part holds just the range after a write behind its
// beginning that the depot answered as written (the range replaced the part), or after too many refusals (it
// misreports sizes). The two middle ones show a depot that writes no ranges (showedNoRanges()): its owner
// keeps that, so that later blobs go whole at once.
//
// A depot not yet known to write ranges is probed first (probe()): the first ranges are a few bytes
// each, the head of the part and one range behind it, so that a depot that writes no ranges costs
// those bytes, not a whole range of the blob. A range behind the beginning stored as asked ends the
// probe (provedRanges()); a refusal judges as above.
//
// A failed request (no answer, a closed connection, a time-out, a server error) may send the same
// range again, but every one counts: after cMaxFailures in a row without progress the ranges are
// given up, without a sign about the depot (a failure without an answer shows nothing of ranges).
class CBlobPartPlan
{
public:
    // Files above this size are written up while they are packed; smaller ones go whole.
    static constexpr qint64 cThreshold = 64 * 1024 * 1024;
    // The packer's report step and the shortest range while packing.
    static constexpr qint64 cStep = 64 * 1024 * 1024;
    // Refusals one part may cost before its ranges are given up.
    static constexpr int cMaxRefusals = 3;
    // Failed ranged writes in a row (without bytes landing between) before the ranges are given up.
    static constexpr int cMaxFailures = 3;
    // The probe's first range at the part's beginning, and its range behind it.
    static constexpr qint64 cProbeHead = 16;
    static constexpr qint64 cProbeRange = 8;

    explicit CBlobPartPlan(qint64 step = cStep);

    static bool isForParts(qint64 fileSize) { return fileSize > cThreshold; }
    // Where a part resumes after a restart: the smaller of the size its row recorded and the
    // size the depot holds (-1 for either: not known, so from the start).
    static qint64 resumeOffset(qint64 recorded, qint64 stored);

    // The part holds `size` confirmed bytes (a resumed part); before any range.
    void resume(qint64 size);
    // The packer's report: `bytes` final bytes stand in the blob's file (a smaller report than
    // an earlier one changes nothing).
    void packed(qint64 bytes);
    // The blob is finished and has `total` bytes.
    void finished(qint64 total);

    // The next range to append; false when there is none now (one in flight, too little new,
    // everything confirmed, fallen back).
    bool nextRange(qint64 &offset, qint64 &length);
    // The append in flight was answered: the part holds `size` bytes.
    void stored(qint64 size);
    // The append in flight was refused; the depot holds `size` bytes (-1: not measured).
    // `written`: the depot had answered the range itself as written.
    void refused(qint64 size, bool written = false);
    // The append in flight failed without a judgement (no answer, time-out, server error): counted,
    // and after cMaxFailures in a row the plan falls back.
    void failed();
    // Failed appends in a row so far, and (for a plan made anew for the same part) set from an earlier one.
    int failures() const { return m_Failures; }
    void setFailures(int failures) { m_Failures = qMax(0, failures); }
    // The ranges start with the probe (before the first range; see above).
    void probe();
    bool probing() const { return m_Probing; }
    // A range behind the beginning was stored as asked: the depot writes ranges.
    bool provedRanges() const { return m_ProvedRanges; }
    // The part was measured (nothing in flight): it holds `size` bytes (0: it is not there).
    // More than was packed is not this blob's beginning: the plan falls back.
    void measured(qint64 size);

    // Every byte of the finished blob is confirmed: the part may be completed.
    bool readyToComplete() const;
    bool fellBack() const { return m_FellBack; }
    // The depot answered a range as a depot does that writes no ranges.
    bool showedNoRanges() const { return m_NoRanges; }
    // Gives the ranges up (the completion was refused, the part is deleted, the blob goes whole).
    void fallBack()
    {
        m_FellBack = true;
        m_InFlight = false;
    }
    qint64 confirmed() const { return m_Confirmed; }
    bool inFlight() const { return m_InFlight; }
    int refusals() const { return m_Refusals; }

private:
    qint64 available() const { return m_Total >= 0 ? m_Total : m_Packed; }

    qint64 m_Step;
    qint64 m_Packed = 0;
    qint64 m_Total = -1;
    qint64 m_Confirmed = 0;
    qint64 m_PendingOffset = 0;
    qint64 m_PendingLength = 0;
    bool m_InFlight = false;
    bool m_FellBack = false;
    bool m_NoRanges = false;
    bool m_Probing = false;
    bool m_ProvedRanges = false;
    bool m_AfterProbe = false;
    int m_Refusals = 0;
    int m_Failures = 0;
};
