#include "BookkeepingSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/QVEvents.h"
#include "jobs/CFileSystemScanJob.h"
#include "synchronizer/CFSJobSynchronizer.h"

#include <atomic>

namespace BookkeepingTest {

using DBAPITest::execBound;

CHandOverRecorder::CHandOverRecorder(CFSJobSynchronizer *worker)
{
    CGuardedHandOver::connect(worker, &CFSJobSynchronizer::newHistoryEvent, this,
        &CHandOverRecorder::onNewHistoryEvent, Qt::DirectConnection);
    CGuardedHandOver::connect(worker, &CFSJobSynchronizer::newFileSystemScanJob, this,
        &CHandOverRecorder::onNewFileSystemScanJob, Qt::DirectConnection);
}

void CHandOverRecorder::onNewHistoryEvent(AEvent *event)
{
    if (!event)
        return;
    SHistoryEntry entry;
    entry.classTypeID = event->getClassTypeID();
    entry.spaceID = event->getSpaceID();
    entry.creatorType = event->getCreatorType();
    entry.creatorID = event->getGlobalCreatorID();
    if (CEventsError *error = dynamic_cast<CEventsError *>(event))
        entry.message = error->getErrorMessage();
    if (CEventBlobError *blob = dynamic_cast<CEventBlobError *>(event))
        entry.globalID = blob->getGlobalID();
    else if (CEventDownloadFinished *download = dynamic_cast<CEventDownloadFinished *>(event))
        entry.globalID = download->getGlobalID();
    else if (CEventsFile *file = dynamic_cast<CEventsFile *>(event))
        entry.globalID = file->getGlobalID();
    if (CEventFileInfo *info = event->getFileInfo()) {
        entry.fileName = info->getFileName();
        entry.filePath = info->getFilePath();
    }
    history.append(entry);
    IGuardedEmit::deleteEvent(event);
}

void CHandOverRecorder::onNewFileSystemScanJob(CFileSystemScanJob *job)
{
    if (!job)
        return;
    SScanEntry entry;
    entry.strategy = job->getStrategy();
    entry.scanType = job->getScanType();
    entry.creatorType = job->getCreatorType();
    entry.directory = job->getDirectory();
    entry.rootPath = job->getRootPath();
    entry.globalID = job->getGlobalID();
    entry.spaceID = job->getSpaceID();
    entry.afterFailure = job->isScanAfterFailure();
    scans.append(entry);
    IGuardedEmit::deleteEvent(job);
}

quint32 insertEventIn(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID, const QByteArray &creatorID)
{
    QVariant id;
    if (!execBound(fixture.db().admin(),
            QStringLiteral("INSERT INTO tbl_eventin (SpaceID, EventStatus, Flags, CreatorID, Event) "
                           "VALUES (:sid, 1, 0, :creator, :event)"),
            {{QStringLiteral(":sid"), spaceID}, {QStringLiteral(":creator"), creatorID},
                {QStringLiteral(":event"), QByteArray("event")}},
            &id))
        return 0;
    return id.toUInt();
}

quint32 insertEventOut(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID)
{
    QVariant id;
    if (!execBound(fixture.db().admin(),
            QStringLiteral("INSERT INTO tbl_eventout (SpaceID, EventStatus, Event) VALUES (:sid, 1, :event)"),
            {{QStringLiteral(":sid"), spaceID}, {QStringLiteral(":event"), QByteArray("event")}}, &id))
        return 0;
    return id.toUInt();
}

bool eventInExists(ArchiverTest::CArchiverFixture &fixture, quint32 eventID)
{
    return fixture.db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE ID = %1").arg(eventID))
        == 1;
}

bool eventOutExists(ArchiverTest::CArchiverFixture &fixture, quint32 eventID)
{
    return fixture.db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE ID = %1").arg(eventID))
        == 1;
}

bool setSyncStatus(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID, int status)
{
    if (!execBound(fixture.db().admin(),
            QStringLiteral("UPDATE tbl_space SET SyncStatus = :v WHERE ID = :id"),
            {{QStringLiteral(":v"), status}, {QStringLiteral(":id"), spaceID}}))
        return false;
    fixture.reloadSpaces();
    return true;
}

AEvent *makeEvent(int classTypeID, quint32 spaceID, quint32 eventID, const QString &creatorID,
    int creatorType, const QString &fileName)
{
    ISerializable *object = ASerializeFactory::createClassInstance(static_cast<unsigned char>(classTypeID));
    AEvent *event = dynamic_cast<AEvent *>(object);
    if (!event) {
        if (object)
            ASerializeFactory::discard(object);
        return nullptr;
    }
    event->setSpaceID(spaceID);
    event->setEventID(eventID);
    event->setGlobalCreatorID(creatorID);
    event->setCreatorType(static_cast<unsigned char>(creatorType));
    CEventFileInfo *info = new CEventFileInfo();
    info->setFileName(fileName);
    info->setFilePath(QStringLiteral("/docs/"));
    event->setFileInfo(info);
    if (CEventFileRenamed *renamed = dynamic_cast<CEventFileRenamed *>(event))
        renamed->setNewFileName(QStringLiteral("b.txt"));
    if (CEventFolderRenamed *renamed = dynamic_cast<CEventFolderRenamed *>(event))
        renamed->setNewFileName(QStringLiteral("b.txt"));
    if (CEventFileMoved *moved = dynamic_cast<CEventFileMoved *>(event))
        moved->setNewPath(QStringLiteral("/target/"));
    if (CEventFolderMoved *moved = dynamic_cast<CEventFolderMoved *>(event))
        moved->setNewPath(QStringLiteral("/target/"));
    if (CEventFileMovedAndRenamed *moved = dynamic_cast<CEventFileMovedAndRenamed *>(event))
        moved->setNewName(QStringLiteral("b.txt"));
    if (CEventFolderMovedAndRenamed *moved = dynamic_cast<CEventFolderMovedAndRenamed *>(event))
        moved->setNewName(QStringLiteral("b.txt"));
    return event;
}

namespace {

// Reaches the program's observer slot, which only the observer class family may touch.
class CObserverSlot : public CFSSpaceObserver
{
public:
    static std::atomic<CFSSpaceObserver *> &slot() { return s_Instance; }
};

} // namespace

CObserverOverride::CObserverOverride(CFSSpaceObserver::TRootPathFinder finder, const QString &dataBaseName)
    : m_Observer(std::make_unique<CFSSpaceObserver>(std::move(finder), dataBaseName))
{
    // The program's observer exists before it is put aside, so it is the one restored.
    m_Previous = CFSSpaceObserver::instance();
    CObserverSlot::slot().store(m_Observer.get());
}

CObserverOverride::~CObserverOverride()
{
    CObserverSlot::slot().store(m_Previous);
    m_Observer.reset();
}

} // namespace BookkeepingTest
