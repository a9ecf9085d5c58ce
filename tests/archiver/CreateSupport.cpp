/*
 * Drives create, modify and folder jobs through a real archiver under test control and shows what
 * came of them. A submitted job sits in the archiver's queues until a test runs a pass: the normal
 * worker's in a fresh thread, the delayed worker's in its host thread after the test clock has
 * been moved. Signals the workers emit during a pass land in one mutex-guarded recorder, while the
 * row helpers read the results straight from the database. A road must report itself valid before
 * its delayed passes are used.
 */
#include "CreateSupport.h"

#include "EventsAndMessages/AEvent.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiver/CFSJobArchiver.h"
#include "jobs/CFileSystemScanJob.h"

#include <QDir>
#include <QMutexLocker>

namespace CreateTest {

using ArchiverTest::CArchiverFixture;

// ---- Recorder -----------------------------------------------------------------------------------

bool CRecorder::attach(CFSJobArchiver &worker)
{
    // A direct connection runs the slot in the emitting worker's thread before the emit returns,
    // so the records are complete when a pass ends. An automatic one would queue them for the
    // recorder's thread, which would have to run an event loop to see them.
    return connect(&worker, &CFSJobArchiver::newEvent, this, &CRecorder::onNewEvent, Qt::DirectConnection)
        && connect(&worker, &CFSJobArchiver::newFileSystemScanJob, this, &CRecorder::onNewFileSystemScanJob,
            Qt::DirectConnection)
        && connect(&worker, &CFSJobArchiver::nameCollisionDetected, this, &CRecorder::onNameCollisionDetected,
            Qt::DirectConnection)
        && connect(&worker, &CFSJobArchiver::refreshDBPathInfo, this, &CRecorder::onRefreshDBPathInfo,
            Qt::DirectConnection)
        && connect(&worker, &CFSJobArchiver::newHistoryEvent, this, &CRecorder::onNewHistoryEvent,
            Qt::DirectConnection);
}

QList<int> CRecorder::events() const
{
    // The list is copied under the lock, so a caller can walk the result while a worker goes on
    // recording.
    QMutexLocker locker(&m_Mutex);
    return m_Events;
}

QStringList CRecorder::collisions() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Collisions;
}

QStringList CRecorder::scans() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Scans;
}

QStringList CRecorder::refreshed() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Refreshed;
}

void CRecorder::clear()
{
    QMutexLocker locker(&m_Mutex);
    m_Events.clear();
    m_Collisions.clear();
    m_Scans.clear();
    m_Refreshed.clear();
}

void CRecorder::onNewEvent(AEvent *event)
{
    if (!event)
        return;
    {
        QMutexLocker locker(&m_Mutex);
        m_Events << int(quint8(event->getClassTypeID()));
    }
    // The type id is read above, as the event may not be touched from here on; the lock is already
    // released.
    IGuardedEmit::deleteEvent(event);
}

void CRecorder::onNewFileSystemScanJob(CFileSystemScanJob *job)
{
    if (!job)
        return;
    {
        QMutexLocker locker(&m_Mutex);
        // The directory goes in last because a chained arg() would also replace a "%2" inside text
        // inserted earlier. Scan type 2 after a failure in "/a/" gives "2|1|/a/".
        m_Scans << QStringLiteral("%1|%2|%3")
                       .arg(int(job->getScanType()))
                       .arg(job->isScanAfterFailure() ? 1 : 0)
                       .arg(job->getDirectory());
    }
    IGuardedEmit::deleteEvent(job);
}

void CRecorder::onNameCollisionDetected(quint32, const QString &path, const QString &name)
{
    QMutexLocker locker(&m_Mutex);
    m_Collisions << path + QLatin1Char('|') + name;
}

void CRecorder::onRefreshDBPathInfo(quint32, const QString &path)
{
    QMutexLocker locker(&m_Mutex);
    m_Refreshed << path;
}

void CRecorder::onNewHistoryEvent(AEvent *event)
{
    IGuardedEmit::deleteEvent(event);
}

// ---- Workers ------------------------------------------------------------------------------------

CRoadWorker::CRoadWorker(const CArchiver *archiver, bool delayed)
    : CFSJobArchiver(nullptr, archiver, delayed)
{
}

bool CRoadWorker::loadCompressionFilter(const QString &path)
{
    return m_BlobConverter.readInCompressionFilter(path);
}

// ---- Road ---------------------------------------------------------------------------------------

CRoad::CRoad(CArchiverFixture &fixture)
    : m_Fixture(fixture)
{
    registerInterfacePayloadMetaTypes();
    m_Archiver = std::make_unique<CArchiver>(CArchiver::eWithoutWorkers);
    m_Archiver->setClock(m_Clock.clock());
    m_Normal = std::make_unique<CRoadWorker>(m_Archiver.get(), false);
    m_Delayed = std::make_unique<CRoadWorker>(m_Archiver.get(), true);
    m_Fixture.prepareWorker(*m_Normal);
    m_Fixture.prepareWorker(*m_Delayed);
    // Leaving here keeps m_Valid false and m_Host null, and the delayed passes dereference m_Host.
    if (!m_Recorder.attach(*m_Normal) || !m_Recorder.attach(*m_Delayed))
        return;
    // Hosted last: the delayed worker is set up and connected while no other thread runs it.
    m_Host = std::make_unique<ArchiverTest::CWorkerHost>(*m_Delayed);
    m_Valid = m_Host->isValid();
}

CRoad::~CRoad()
{
    // The delayed worker stops in its thread before the queues go.
    m_Host.reset();
    m_Archiver->removeAllJobs(0);
    // Both workers hold a pointer to the archiver, so they go before it. The recorder is a member
    // and outlives this body, so signals emitted during shutdown still find it.
    m_Normal.reset();
    m_Delayed.reset();
    m_Archiver.reset();
}

bool CRoad::isValid() const
{
    return m_Valid;
}

void CRoad::submit(CArchiveJob *job)
{
    m_Archiver->onNewArchiveJob(job);
}

bool CRoad::runNormal()
{
    // True means only that the pass ended in time, not that its jobs succeeded. The worker must
    // live in the calling thread, so call this from the thread that built the road.
    return ArchiverTest::runWorkerOnce(*m_Normal);
}

// The clock never moves back: two calls leave it 2 * (C_MAX_DELAY_SECONDS_DELTA + 1) seconds
// ahead.
bool CRoad::runDelayed()
{
    // Longer than the longest wait of the delay schedule.
    return runDelayedAfter(CArchiver::C_MAX_DELAY_SECONDS_DELTA + 1);
}

bool CRoad::runDelayedAfter(int seconds)
{
    m_Clock.advance(seconds);
    return m_Host->runPass();
}

void CRoad::forceDelayed(quint32 spaceID)
{
    // Runs no pass itself; follow it with runDelayedAfter(0) to process the jobs without moving
    // the clock.
    m_Archiver->forceAllDelayedJobs(spaceID);
}

bool CRoad::loadCompressionFilter(const QString &path)
{
    // call() tells only whether the lambda ran, so the converter's own result comes back through
    // this variable, read last in the chain. When the normal worker fails to load, the delayed one
    // is left untouched.
    bool loaded = false;
    // The delayed worker lives in its own thread: its converter is changed there.
    return m_Normal->loadCompressionFilter(path)
        && m_Host->call([this, &path, &loaded] { loaded = m_Delayed->loadCompressionFilter(path); })
        && loaded;
}

int CRoad::delayedJobs(quint32 spaceID) const
{
    return m_Archiver->getDelayedJobCount(spaceID);
}

int CRoad::newJobs(quint32 spaceID) const
{
    return m_Archiver->getArchiveJobCount(spaceID);
}

// ---- Jobs and rows ------------------------------------------------------------------------------

std::unique_ptr<CRoad> freshSpaceWithRoad(CArchiverFixture &fixture, const QString &prefix, int number,
    quint32 &space, const QString &fileSystemName)
{
    ArchiverTest::SSpace fresh;
    fresh.name = prefix + QString::number(number);
    // Prefix "ren" and number 3 give the name "ren3" and the global id "RENSPACE3". A number must
    // not be reused with the same prefix on one fixture.
    fresh.globalId = prefix.toUpper().toLatin1() + QByteArray("SPACE") + QByteArray::number(number);
    fresh.fileSystemName = fileSystemName;
    space = fixture.addSpace(fresh);
    if (!space)
        return nullptr;
    // The road returned can still be invalid, so callers check isValid() as well as null.
    return std::make_unique<CRoad>(fixture);
}

CArchiveJob *createFileJob(quint32 spaceID, const QString &path, const QString &name)
{
    // The job carries the real time, not that of the road's test clock.
    return CArchiveJob::mkCreateFileJob(
        spaceID, 0, CModuleTypes::eWatcher, path, name, QDateTime::currentDateTimeUtc(), -1);
}

CArchiveJob *modifyFileJob(quint32 spaceID, const QString &path, const QString &name)
{
    return CArchiveJob::mkCreateFileVersionJob(
        spaceID, 0, CModuleTypes::eWatcher, path, name, 0, -1, QDateTime::currentDateTimeUtc());
}

CArchiveJob *createFolderJob(quint32 spaceID, const QString &path, const QString &name, bool movedIn)
{
    return movedIn ? CArchiveJob::mkCreateMovedDirectoryJob(
               spaceID, 0, CModuleTypes::eWatcher, path, name, QDateTime::currentDateTimeUtc())
                   : CArchiveJob::mkCreateDirectoryJob(
                       spaceID, 0, CModuleTypes::eWatcher, path, name, QDateTime::currentDateTimeUtc());
}

namespace {

QString quoted(QString text)
{
    // Backslashes are doubled as well as quotes because the server reads a backslash in a literal
    // as an escape: it's becomes 'it''s', and a\b becomes 'a\\b'.
    return QLatin1Char('\'')
        + text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
              .replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

} // namespace

unsigned int liveEntryID(CArchiverFixture &fixture, quint32 spaceID, const QString &path, const QString &name)
{
    // Path and name go in through one two-argument arg() call, so a "%3" within the path is not
    // replaced by the name.
    const QStringList found = fixture.db().rows(QStringLiteral(
        "SELECT ID FROM tbl_file WHERE SpaceID = %1 AND (Flags & 2) = 0 AND Path = %2 AND Name = %3")
                                                    .arg(spaceID)
                                                    .arg(quoted(path), quoted(name)));
    // Several matching rows also give 0, so a duplicate live entry looks like a missing one.
    return found.size() == 1 ? found.first().section(QLatin1Char('|'), 0, 0).toUInt() : 0;
}

int versionCount(CArchiverFixture &fixture, quint32 spaceID, unsigned int fileID)
{
    return int(fixture.db().count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND FileID = %2")
            .arg(spaceID)
            .arg(fileID)));
}

quint64 storedFSID(CArchiverFixture &fixture, quint32 spaceID, unsigned int fileID)
{
    const QStringList found = fixture.db().rows(
        QStringLiteral("SELECT FSID FROM tbl_file WHERE SpaceID = %1 AND ID = %2").arg(spaceID).arg(fileID));
    // Trashed entries are found too, since the flags are not tested. A result of 0 means either no
    // such row or a stored zero.
    return found.isEmpty() ? 0 : found.first().section(QLatin1Char('|'), 0, 0).toULongLong();
}

QStringList namesOnDisk(const QString &folder)
{
    // Hidden entries are included, so ".quorvex" shows up when a space's root is listed. A folder
    // that does not exist gives an empty list, just like an empty one.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace CreateTest
