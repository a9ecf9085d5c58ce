/*
 * Turns what a job worker signals into plain strings that a test can compare. The recorder's spies
 * collect signal arguments from its construction on, and the query methods decode them anew at
 * each call, so a result reflects what has been emitted so far. Event and scan payloads stay
 * referenced until the recorder goes.
 */
#include "DelMoveSupport.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileMoved.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "EventsAndMessages/CEventFolderDeleted.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventFolderRenamed.h"
#include "jobs/CFileSystemScanJob.h"

#include <QHash>

namespace DelMoveTest {

namespace {

// The type ID is read through an instance, so a sample is made just for that and released at once
// through the guarded delete.
template <class E> void addKind(QHash<unsigned char, QString> &kinds, const char *name)
{
    E *sample = new E();
    kinds.insert(sample->getClassTypeID(), QLatin1String(name));
    IGuardedEmit::deleteEvent(sample);
}

const QHash<unsigned char, QString> &kinds()
{
    // Built on the first call and shared afterwards, so the samples are made once per process.
    static const QHash<unsigned char, QString> table = [] {
        QHash<unsigned char, QString> k;
        addKind<CEventFileDeleted>(k, "FileDeleted");
        addKind<CEventFolderDeleted>(k, "FolderDeleted");
        addKind<CEventFileRenamed>(k, "FileRenamed");
        addKind<CEventFolderRenamed>(k, "FolderRenamed");
        addKind<CEventFileMoved>(k, "FileMoved");
        addKind<CEventFolderMoved>(k, "FolderMoved");
        addKind<CEventFileMovedAndRenamed>(k, "FileMovedAndRenamed");
        addKind<CEventFolderMovedAndRenamed>(k, "FolderMovedAndRenamed");
        return k;
    }();
    return table;
}

} // namespace

QString eventKind(const AEvent *event)
{
    return event ? kinds().value(event->getClassTypeID(), QStringLiteral("?")) : QStringLiteral("null");
}

CRecorder::CRecorder(CFSJobArchiver &worker)
    : m_Events(&worker, &CFSJobArchiver::newEvent)
    , m_Started(&worker, &CFSJobArchiver::eventOutStarted)
    , m_Refreshed(&worker, &CFSJobArchiver::refreshDBPathInfo)
    , m_Trash(&worker, &CFSJobArchiver::refreshTrash)
    , m_Collisions(&worker, &CFSJobArchiver::nameCollisionDetected)
    , m_Scans(&worker, &CFSJobArchiver::newFileSystemScanJob)
{
}

// The member spies still exist while this body runs, so their lists can be read here. Pointers got
// from event() must not be used afterwards unless the caller holds a reference of its own.
CRecorder::~CRecorder()
{
    // The spies hold one share of every payload.
    for (const QList<QVariant> &args : m_Events)
        IGuardedEmit::deleteEvent(args.value(0).value<AEvent *>());
    for (const QList<QVariant> &args : m_Scans)
        IGuardedEmit::deleteEvent(args.value(0).value<CFileSystemScanJob *>());
}

// An index out of range gives null: value() falls back to an empty argument list, then to an
// invalid QVariant. The recorder keeps its reference, so the caller must not release the result.
AEvent *CRecorder::event(int i) const
{
    return m_Events.value(i).value(0).value<AEvent *>();
}

QStringList CRecorder::events() const
{
    QStringList out;
    for (int i = 0; i < m_Events.count(); ++i) {
        AEvent *e = event(i);
        CEventFileInfo *info = e ? e->getFileInfo() : nullptr;
        // The blank is added even without file info, so a null event reads "null " with a trailing
        // space.
        out << eventKind(e) + QLatin1Char(' ')
                + (info ? info->getFilePath() + info->getFileName() : QString());
    }
    return out;
}

QStringList CRecorder::refreshedPaths() const
{
    QStringList out;
    for (const QList<QVariant> &args : m_Refreshed)
        out << args.value(1).toString();
    return out;
}

QStringList CRecorder::trashSummaries() const
{
    QStringList out;
    // A count of 3 and a size of 2048 give "3|2048".
    for (const QList<QVariant> &args : m_Trash)
        out << QStringLiteral("%1|%2").arg(args.value(1).toInt()).arg(args.value(2).toULongLong());
    return out;
}

QStringList CRecorder::collisions() const
{
    QStringList out;
    for (const QList<QVariant> &args : m_Collisions)
        out << args.value(1).toString() + args.value(2).toString();
    return out;
}

int CRecorder::scans() const
{
    return m_Scans.count();
}

// True when no scan was requested at all, so a test that expects one must check scans() too. The
// directory must equal spaceRoot exactly, including any trailing slash.
bool CRecorder::scansAreWholeSpaceAfterFailure(const QString &spaceRoot) const
{
    for (const QList<QVariant> &args : m_Scans) {
        const CFileSystemScanJob *job = args.value(0).value<CFileSystemScanJob *>();
        if (!job || !job->isScanAfterFailure() || job->getDirectory() != spaceRoot
            || job->getStrategy() != CFileSystemScanJob::DefaultStrategy
            || job->getScanType() != CFileSystemScanJob::Equalize
            || job->getCreatorType() != CFileSystemScanJob::Archiver)
            return false;
    }
    return true;
}

bool CRecorder::silent() const
{
    return m_Events.isEmpty() && m_Started.isEmpty() && m_Refreshed.isEmpty() && m_Trash.isEmpty()
        && m_Collisions.isEmpty() && m_Scans.isEmpty();
}

} // namespace DelMoveTest
