#pragma once

// Helpers of the deletion and move tests: a job worker whose job in hand the test sets, and a
// recorder of everything the worker tells the rest of the program (events, folder refreshes, the
// trash summary, name collisions, scan requests), which releases the guarded payloads it keeps.

#include "archiver/CFSJobArchiver.h"

#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <memory>

class AEvent;
class CArchiveJob;

namespace DelMoveTest {

// A worker in the test's thread that works on the job the test hands it.
class CStepProbe : public CFSJobArchiver
{
public:
    explicit CStepProbe(const CArchiver *archiver)
        : CFSJobArchiver(nullptr, archiver, false)
    {
    }
    // Takes a job into hand, as a fetch does (the worker's reference passes with it).
    void hold(CArchiveJob *job)
    {
        cleanUpCurrentJob();
        m_RetryCurrentJob = false;
        m_CurrentJob = job;
    }
    CArchiveJob *job() const { return m_CurrentJob; }
    // Whether the step left the job in hand for another try.
    bool waits() const { return m_RetryCurrentJob; }
};

// "FileDeleted", "FolderMovedAndRenamed", ...: the kind of an outgoing event; "?" for others.
QString eventKind(const AEvent *event);

class CRecorder
{
public:
    explicit CRecorder(CFSJobArchiver &worker);
    ~CRecorder();
    CRecorder(const CRecorder &) = delete;
    CRecorder &operator=(const CRecorder &) = delete;

    // The emitted events as "<kind> <path><name>" with the path and name of their file info.
    QStringList events() const;
    AEvent *event(int i) const;
    // Number of eventOutStarted signals.
    int eventsStarted() const { return m_Started.count(); }
    // The refreshed folders in order.
    QStringList refreshedPaths() const;
    // The trash summaries as "<count>|<size>".
    QStringList trashSummaries() const;
    // The collisions as "<path><name>".
    QStringList collisions() const;
    // Number of scan requests; each must be a whole-space scan after a failure.
    int scans() const;
    bool scansAreWholeSpaceAfterFailure(const QString &spaceRoot) const;
    // Whether nothing at all was told.
    bool silent() const;

private:
    QSignalSpy m_Events;
    QSignalSpy m_Started;
    QSignalSpy m_Refreshed;
    QSignalSpy m_Trash;
    QSignalSpy m_Collisions;
    QSignalSpy m_Scans;
};

} // namespace DelMoveTest
