// The job synchroniser's loop and dispatcher: which handler an event of each class and creator
// reaches, the space lock refused by another module, a space whose synchronisation is off, an
// event of no known class, handlers that throw, an empty queue and the handlers not available yet.
// Real database, real spaces joined at the supervisor, the queue without threads; the loop runs in
// the test thread.
#include "ArchiverSupport.h"
#include "DispatchSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/CBasicThread.h"

#include "core/CWatchDog.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace ArchiverTest;
using namespace DispatchTest;

namespace {

typedef CModuleTypes M;

const char *const cOtherDevice = "DEVICE-OTHER-MEMBER";

quint32 synchronizerType()
{
    return quint32(IStatusInfoProducer::moduleToInt(M::eSynchronizer));
}

// The spaces of the status signals, in order.
QList<quint32> spacesOf(const QSignalSpy &spy)
{
    QList<quint32> spaces;
    for (const QList<QVariant> &args : spy) {
        if (args.value(0).toUInt() != synchronizerType())
            spaces << 0xFFFFFFFFu;
        else
            spaces << args.value(1).toUInt();
    }
    return spaces;
}

// How the event came to be: the user's own action here, a user action on another member's device,
// or an event the synchroniser made or forwarded.
enum ECreator
{
    eOwnGui,
    eOwnGuiLowerCase,
    eOtherDevice,
    eForwarded
};

struct SRoute
{
    unsigned char classTypeID;
    const char *gui;
    const char *received;
};

// The dispatch table: the handler of the user's own actions and of every other event.
const SRoute cRoutes[] = {
    {C_EVENTTYPE_FILE_DELETED, "processGuiDeleteFileEvent", "processDeleteFileEvent"},
    {C_EVENTTYPE_FILE_RENAMED, "processGuiRenameFileEvent", "processRenameFileEvent"},
    {C_EVENTTYPE_FILE_UNDELETED, "processGuiUndeleteFileEvent", "processUndeleteFileEvent"},
    {C_EVENTTYPE_FILE_MOVED, "processGuiMoveFileEvent", "processMoveFileEvent"},
    {C_EVENTTYPE_FILE_MOVEDANDRENAMED, "processGuiMoveAndRenameFileEvent", "processMoveAndRenameFileEvent"},
    {C_EVENTTYPE_FOLDER_CREATED, "processGuiCreateDirectoryEvent", "processCreateDirectoryEvent"},
    {C_EVENTTYPE_FOLDER_DELETED, "processGuiDeleteDirectoryEvent", "processDeleteDirectoryEvent"},
    {C_EVENTTYPE_FOLDER_RENAMED, "processGuiRenameDirectoryEvent", "processRenameDirectoryEvent"},
    {C_EVENTTYPE_FOLDER_MOVED, "processGuiMoveDirectoryEvent", "processMoveDirectoryEvent"},
    {C_EVENTTYPE_FOLDER_MOVEDANDRENAMED, "processGuiMoveAndRenameDirectoryEvent",
        "processMoveAndRenameDirectoryEvent"},
    {C_EVENTTYPE_USER_MARKER, "processActivateSpace", "processActivateSpace"},
    {C_EVENTTYPE_VERSION_CREATED, "processCreateVersionEvent", "processCreateVersionEvent"},
    {C_EVENTTYPE_VERSION_DELETED, "processGuiDeleteVersionFinallyEvent", "processDeleteVersionFinallyEvent"},
    {C_EVENTTYPE_FILE_DELETED_FINALLY, "processGuiDeleteFileFinallyEvent", "processDeleteFileFinallyEvent"},
    {C_EVENTTYPE_FIRST_FILE_CREATED, "processCreateFileEvent", "processCreateFileEvent"},
    {C_EVENTTYPE_VERSION_META_CREATED, "processCreateVersionMeta", "processCreateVersionMeta"},
    {C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT, "processGuiCreateVersionResolvingConflict",
        "processCreateVersionResolvingConflict"},
    {C_EVENTTYPE_VERSION_CONFLICT_IGNORED, "processGuiIgnoreVersionConflict", "processIgnoreVersionConflict"},
    {C_EVENTTYPE_BLOB_DOWNLOADED, "processDownloadFinishedEvent", "processDownloadFinishedEvent"},
    {C_EVENTTYPE_MAKE_VERSION_CURRENT, "processGuiVersionMakeCurrent", "processVersionMakeCurrent"},
    {C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH, "processGuiRecoverFileFromTrashEvent",
        "processRecoverFileFromTrashEvent"},
    {C_EVENTTYPE_FILE_DELETED_LOCALLY, "processPurgeFile", "processPurgeFile"},
};

} // namespace

Q_DECLARE_METATYPE(DispatchTest::EFault)

class TstSyncDispatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void dispatchTable_data();
    void dispatchTable();
    void refusedLockGoesBackToTheHead_data();
    void refusedLockGoesBackToTheHead();
    void turnBetweenTheArchiversJobs();
    void deactivatedSpaceIsDelayed();
    void unknownClassIsCleanedUp_data();
    void unknownClassIsCleanedUp();
    void throwingHandler_data();
    void throwingHandler();
    void putOffRowOfAFailedPass_data();
    void putOffRowOfAFailedPass();
    void keptRowIsFedAgainInThisRun();
    void settingsAreReadEachRun();
    void emptyQueueAndNullEvent();
    void loopDrainsTheQueueInAnyThread();

private:
    // A new event of the class for space A (B when `second`), queued; its id, 0 on failure.
    quint32 queue(unsigned char classTypeID, ECreator creator, bool second = false, bool stored = false);

    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CSynchronizer> m_Queue;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    quint32 m_NextEventID = 100000;
    int m_LiveBefore = 0;
};

void TstSyncDispatch::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<CArchiverFixture>("syncdispatch");
    QVERIFY(m_Fixture->isValid());
    SSpace a;
    a.name = QStringLiteral("dispatch-a");
    a.globalId = "GS-DISPATCH-A";
    m_SpaceA = m_Fixture->addSpace(a);
    SSpace b;
    b.name = QStringLiteral("dispatch-b");
    b.globalId = "GS-DISPATCH-B";
    m_SpaceB = m_Fixture->addSpace(b);
    QVERIFY(m_SpaceA && m_SpaceB);
}

void TstSyncDispatch::init()
{
    m_LiveBefore = IGuardedEmit::liveObjects();
    m_Queue = std::make_unique<CSynchronizer>(false);
}

void TstSyncDispatch::cleanup()
{
    m_Queue.reset();
    m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin"));
    // Every event the test made was let go of: none leaked, none released twice.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void TstSyncDispatch::cleanupTestCase()
{
    m_Fixture.reset();
}

quint32 TstSyncDispatch::queue(unsigned char classTypeID, ECreator creator, bool second, bool stored)
{
    const QString own = QV2GlobalData()->getGlobalDeviceID();
    QString creatorID = own;
    unsigned char creatorType = 6;
    switch (creator) {
    case eOwnGui:
        break;
    case eOwnGuiLowerCase:
        creatorID = own.toLower();
        break;
    case eOtherDevice:
        creatorID = QString::fromLatin1(cOtherDevice);
        break;
    case eForwarded:
        creatorType = 3;
        break;
    }
    AEvent *event = makeEvent(classTypeID, second ? m_SpaceB : m_SpaceA, creatorType, creatorID);
    if (!event)
        return 0;
    quint32 eventID = 0;
    if (stored) {
        eventID = storeEventIn(*m_Fixture, event);
    } else {
        eventID = ++m_NextEventID;
        event->setEventID(eventID);
    }
    if (!eventID) {
        IGuardedEmit::deleteEvent(event);
        return 0;
    }
    m_Queue->onNewEvent(event);
    return eventID;
}

void TstSyncDispatch::dispatchTable_data()
{
    QTest::addColumn<int>("classTypeID");
    QTest::addColumn<int>("creator");
    QTest::addColumn<QString>("handler");
    for (const SRoute &route : cRoutes) {
        const int id = route.classTypeID;
        QTest::addRow("%d own GUI", id) << id << int(eOwnGui) << QString::fromLatin1(route.gui);
        // A user action on another member's device is a received event here.
        QTest::addRow("%d other device", id)
            << id << int(eOtherDevice) << QString::fromLatin1(route.received);
        QTest::addRow("%d forwarded", id) << id << int(eForwarded) << QString::fromLatin1(route.received);
    }
    // Device ids are hex ids: their case does not matter.
    QTest::addRow("2 own GUI, id in lower case") << int(C_EVENTTYPE_FILE_DELETED) << int(eOwnGuiLowerCase)
                                                 << QStringLiteral("processGuiDeleteFileEvent");
}

void TstSyncDispatch::dispatchTable()
{
    QFETCH(int, classTypeID);
    QFETCH(int, creator);
    QFETCH(QString, handler);

    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy busy(m_Queue.get(), &CSynchronizer::busy);
    QSignalSpy ready(m_Queue.get(), &CSynchronizer::ready);
    const quint32 eventID = queue(quint8(classTypeID), ECreator(creator));
    QVERIFY(eventID);

    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(worker.callText(), QStringLiteral("%1:%2").arg(handler).arg(eventID));
    QCOMPARE(spacesOf(busy), QList<quint32> {m_SpaceA});
    QCOMPARE(spacesOf(ready), QList<quint32> {m_SpaceA});
    QVERIFY(!m_Queue->synchronizerJobsExist());
    // Let go of with its row kept: its next delivery is taken again.
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
}

void TstSyncDispatch::refusedLockGoesBackToTheHead_data()
{
    QTest::addColumn<bool>("twoSpaces");
    QTest::addColumn<unsigned long>("pause");
    QTest::newRow("the only queued space") << false << 500ul;
    QTest::newRow("two queued spaces") << true << 200ul;
}

void TstSyncDispatch::refusedLockGoesBackToTheHead()
{
    QFETCH(bool, twoSpaces);
    QFETCH(unsigned long, pause);

    // The archiver holds the spaces: the synchroniser may not work on them meanwhile.
    std::vector<std::unique_ptr<CWatchDogSpaceLocker>> held;
    for (quint32 spaceID : {m_SpaceA, m_SpaceB}) {
        held.push_back(std::make_unique<CWatchDogSpaceLocker>(
            IStatusInfoProducer::moduleToInt(M::eArchiver), spaceID, false));
        QVERIFY(held.back()->isLocked());
    }

    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy busy(m_Queue.get(), &CSynchronizer::busy);
    QSignalSpy ready(m_Queue.get(), &CSynchronizer::ready);
    const quint32 first = queue(C_EVENTTYPE_FILE_DELETED, eForwarded);
    const quint32 second = queue(C_EVENTTYPE_FILE_DELETED, eForwarded);
    const quint32 other = twoSpaces ? queue(C_EVENTTYPE_FILE_DELETED, eForwarded, true) : 0;
    QVERIFY(first && second && (other || !twoSpaces));

    QList<unsigned long> pauses;
    int handledAtPause = -1;
    int busyAtPause = -1;
    worker.setSleep([&](unsigned long msecs) {
        pauses << msecs;
        handledAtPause = worker.calls().size();
        busyAtPause = busy.count();
        // The other module is done: the next try gets the lock.
        held.clear();
    });

    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(pauses, QList<unsigned long> {pause});
    // Nothing was applied and no space reported busy before the lock was granted.
    QCOMPARE(handledAtPause, 0);
    QCOMPARE(busyAtPause, 0);
    QVERIFY(!m_Queue->synchronizerJobsExist());

    QList<quint32> handled;
    for (const SCall &call : worker.calls())
        handled << call.eventID;
    if (twoSpaces) {
        QCOMPARE(handled.size(), 3);
        QVERIFY(handled.contains(other));
        QVERIFY(handled.indexOf(first) < handled.indexOf(second));
        QCOMPARE(busy.count(), 3);
    } else {
        // The refused event went back to the head of its space's list and came back first.
        QCOMPARE(handled, (QList<quint32> {first, second}));
        QCOMPARE(busy.count(), 2);
    }
    QCOMPARE(spacesOf(ready), spacesOf(busy));
}

void TstSyncDispatch::turnBetweenTheArchiversJobs()
{
    // The archiver runs a job on the space and its next job waits to start. The synchroniser does
    // not sleep a back-off: it waits for the running job, and its turn takes every event of the
    // space that is queued before the archiver's next job gets the lock.
    CWatchDog *dog = CWatchDog::instance();
    const int archiver = IStatusInfoProducer::moduleToInt(M::eArchiver);
    const quint32 events[] = {queue(C_EVENTTYPE_FILE_DELETED, eForwarded),
        queue(C_EVENTTYPE_FILE_DELETED, eForwarded), queue(C_EVENTTYPE_FILE_DELETED, eForwarded)};
    for (quint32 id : events)
        QVERIFY(id);

    const QDeadlineTimer bound(120000);
    auto until = [&](const std::function<bool()> &condition) {
        while (!condition() && !bound.hasExpired())
            std::this_thread::yield();
        return condition();
    };
    std::atomic<bool> runningJob {false};
    std::atomic<int> queuedAtNextJob {-1};
    std::atomic<bool> steps {true};
    std::thread nextJob;
    std::thread archive([&] {
        if (!dog->lock(archiver, m_SpaceA, 0)) {
            steps = false;
            return;
        }
        runningJob = true;
        // The synchroniser waits behind the running job, then the next job asks.
        steps = until([&] { return dog->getTurnWaiters(m_SpaceA) == 1; });
        nextJob = std::thread([&] {
            if (dog->lock(archiver, m_SpaceA, 120000)) {
                queuedAtNextJob = m_Queue->synchronizerJobsExist() ? 1 : 0;
                dog->unlock(archiver, m_SpaceA);
            }
        });
        // Counted as a user once it waits (a reader is not refused by the archiver's hold).
        steps = steps && until([&] { return dog->getLockUsers(m_SpaceA) == 3; });
        dog->unlock(archiver, m_SpaceA);
    });
    QVERIFY(until([&] { return runningJob.load() || !steps; }));

    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    // The turn's length in time depends on how busy the machine is: held still, only the waiting
    // archiver's job ends the turn.
    worker.setTurnClock([] { return qint64(0); });
    QCOMPARE(worker.startProcessing(), 0);
    archive.join();
    if (nextJob.joinable())
        nextJob.join();
    QVERIFY(steps);
    QList<quint32> handled;
    for (const SCall &call : worker.calls())
        handled << call.eventID;
    QCOMPARE(handled, (QList<quint32> {events[0], events[1], events[2]}));
    // The whole queue went in the synchroniser's turn.
    QCOMPARE(queuedAtNextJob.load(), 0);
    QCOMPARE(dog->getLockUsers(m_SpaceA), 0);
}

void TstSyncDispatch::deactivatedSpaceIsDelayed()
{
    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy busy(m_Queue.get(), &CSynchronizer::busy);
    QSignalSpy ready(m_Queue.get(), &CSynchronizer::ready);
    m_Queue->deactivateSpace(m_SpaceA);
    const quint32 first = queue(C_EVENTTYPE_FILE_DELETED, eForwarded, false, true);
    const quint32 second = queue(C_EVENTTYPE_FOLDER_CREATED, eOwnGui, false, true);
    QVERIFY(first && second);

    QCOMPARE(worker.startProcessing(), 0);
    // Handed to the delay handling, not applied; every busy space is reported ready again.
    QCOMPARE(worker.callText(), QString());
    QCOMPARE(spacesOf(busy), (QList<quint32> {m_SpaceA, m_SpaceA}));
    QCOMPARE(spacesOf(ready), spacesOf(busy));
    QVERIFY(!m_Queue->synchronizerJobsExist());
    // Put aside as delayed, rows kept, to be applied once the space is on again.
    QCOMPARE(eventInStatus(*m_Fixture, first), 6);
    QCOMPARE(eventInStatus(*m_Fixture, second), 6);
    QVERIFY(!m_Queue->isEventIDKnown(first));
    QVERIFY(!m_Queue->isEventIDKnown(second));
}

void TstSyncDispatch::unknownClassIsCleanedUp_data()
{
    QTest::addColumn<int>("classTypeID");
    QTest::addColumn<int>("creator");
    QTest::newRow("file created") << int(C_EVENTTYPE_FILE_CREATED) << int(eForwarded);
    QTest::newRow("file modified") << int(C_EVENTTYPE_FILE_MODIFIED) << int(eForwarded);
    QTest::newRow("file modified, own GUI") << int(C_EVENTTYPE_FILE_MODIFIED) << int(eOwnGui);
    QTest::newRow("user joined") << int(C_EVENTTYPE_USER_JOINED) << int(eForwarded);
    QTest::newRow("space renamed") << int(C_EVENTTYPE_SPACE_RENAME) << int(eOtherDevice);
}

void TstSyncDispatch::unknownClassIsCleanedUp()
{
    QFETCH(int, classTypeID);
    QFETCH(int, creator);

    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy busy(m_Queue.get(), &CSynchronizer::busy);
    QSignalSpy ready(m_Queue.get(), &CSynchronizer::ready);
    const quint32 eventID = queue(quint8(classTypeID), ECreator(creator), false, true);
    QVERIFY(eventID);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);

    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("Unknown Event ClassTypeID: %1$").arg(classTypeID)));
    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(worker.callText(), QString());
    // It can never be applied: its row goes, instead of coming back at every start.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(spacesOf(busy), QList<quint32> {m_SpaceA});
    QCOMPARE(spacesOf(ready), QList<quint32> {m_SpaceA});
}

void TstSyncDispatch::throwingHandler_data()
{
    QTest::addColumn<DispatchTest::EFault>("fault");
    QTest::addColumn<bool>("endsRun");
    QTest::newRow("program exception, event held") << eProgramExceptionHeld << true;
    QTest::newRow("program exception after its clean-up") << eProgramExceptionReleased << true;
    QTest::newRow("int") << eIntHeld << true;
    QTest::newRow("standard exception by pointer") << eStandardPointerHeld << false;
    QTest::newRow("standard exception by value") << eStandardValueHeld << false;
}

void TstSyncDispatch::throwingHandler()
{
    QFETCH(DispatchTest::EFault, fault);
    QFETCH(bool, endsRun);

    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy busy(m_Queue.get(), &CSynchronizer::busy);
    QSignalSpy ready(m_Queue.get(), &CSynchronizer::ready);
    const quint32 broken = queue(C_EVENTTYPE_FILE_RENAMED, eForwarded, false, true);
    const quint32 next = queue(C_EVENTTYPE_FILE_DELETED, eForwarded, false, true);
    QVERIFY(broken && next);
    worker.setFault(broken, fault);

    if (endsRun)
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("exception catched \\.\\.\\.$")));
    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(worker.calls().size(), 1 + (endsRun ? 0 : 1));
    QCOMPARE(worker.calls().at(0).eventID, broken);
    // The space reported busy is reported ready again.
    QCOMPARE(spacesOf(busy), spacesOf(ready));
    QCOMPARE(busy.count(), worker.calls().size());
    // A program exception ends the run; the next run takes the rest.
    QCOMPARE(m_Queue->synchronizerJobsExist(), endsRun);
    if (endsRun) {
        QCOMPARE(worker.startProcessing(), 0);
        QCOMPARE(worker.calls().size(), 2);
    }
    QCOMPARE(worker.calls().at(1).eventID, next);

    // The broken event was let go of with its row kept, and its next delivery is applied again,
    // not refused as already processed.
    QCOMPARE(eventInStatus(*m_Fixture, broken), 1);
    QVERIFY(!m_Queue->isEventIDKnown(broken));
    worker.setFault(broken, eNoFault);
    AEvent *again = makeEvent(C_EVENTTYPE_FILE_RENAMED, m_SpaceA, 3, QString::fromLatin1(cOtherDevice));
    QVERIFY(again);
    again->setEventID(broken);
    m_Queue->onNewEvent(again);
    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(worker.calls().size(), 3);
    QCOMPARE(worker.calls().at(2).eventID, broken);
    QCOMPARE(spacesOf(busy), spacesOf(ready));
}

void TstSyncDispatch::putOffRowOfAFailedPass_data()
{
    QTest::addColumn<DispatchTest::EFault>("fault");
    QTest::addColumn<int>("status");
    // A row put off and never finished goes at the end of its pass.
    QTest::newRow("pass ends normally") << eRowPutOff << -1;
    // A pass that broke before the outgoing row was written keeps the user's action.
    QTest::newRow("program exception") << eRowPutOffThenProgramException << 1;
}

void TstSyncDispatch::putOffRowOfAFailedPass()
{
    QFETCH(DispatchTest::EFault, fault);
    QFETCH(int, status);

    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy busy(m_Queue.get(), &CSynchronizer::busy);
    QSignalSpy ready(m_Queue.get(), &CSynchronizer::ready);
    const quint32 eventID = queue(C_EVENTTYPE_FILE_RENAMED, eOwnGui, false, true);
    QVERIFY(eventID);
    worker.setFault(eventID, fault);

    if (status != -1)
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("exception catched \\.\\.\\.$")));
    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(worker.callText(), QStringLiteral("processGuiRenameFileEvent:%1").arg(eventID));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), status);
    // A deleted row's id is refused for a while; a kept row's next delivery is applied.
    QCOMPARE(m_Queue->isEventIDKnown(eventID), status == -1);
    QCOMPARE(spacesOf(busy), QList<quint32> {m_SpaceA});
    QCOMPARE(spacesOf(ready), QList<quint32> {m_SpaceA});
}

// A row kept by a failed event is read again in this run, not only at the next start: the queue
// asks for its space's stored events once the back-off has passed, and a row kept again soon after
// waits twice as long.
void TstSyncDispatch::keptRowIsFedAgainInThisRun()
{
    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy feeds(m_Queue.get(), &CSynchronizer::doFeedStoredEventsAgain);
    const quint32 broken = queue(C_EVENTTYPE_FILE_RENAMED, eForwarded, true, true);
    QVERIFY(broken);
    worker.setFault(broken, eStandardValueHeld);
    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(eventInStatus(*m_Fixture, broken), 1);
    QCOMPARE(m_Queue->keptRetryIntervalMsecs(), int(CSynchronizer::C_KEPT_RETRY_FIRST_MSECS));

    // Bounded by the test's time-out only: the request comes once the back-off has passed.
    QVERIFY(feeds.wait(60000));
    QCOMPARE(feeds.count(), 1);
    QCOMPARE(feeds.at(0).at(0).toUInt(), m_SpaceB);

    // Its next delivery fails again at once: the next request waits twice as long.
    AEvent *again = makeEvent(C_EVENTTYPE_FILE_RENAMED, m_SpaceB, 3, QString::fromLatin1(cOtherDevice));
    QVERIFY(again);
    again->setEventID(broken);
    m_Queue->onNewEvent(again);
    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(worker.calls().size(), 2);
    QVERIFY(feeds.wait(60000));
    QCOMPARE(feeds.count(), 2);
    QCOMPARE(m_Queue->keptRetryIntervalMsecs(), 2 * int(CSynchronizer::C_KEPT_RETRY_FIRST_MSECS));

    // A stopped queue asks for nothing more.
    m_Queue->shutDown();
    m_Queue->noteKeptRow(m_SpaceA);
    QCoreApplication::processEvents();
    QCOMPARE(feeds.count(), 2);
}

void TstSyncDispatch::settingsAreReadEachRun()
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    QVERIFY(settings);
    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());

    // A failed event is skipped while the setting asks to stop on failures, else delayed; the
    // worker reads the setting at the start of each run.
    settings->setSyncStopOnFailure(true);
    const quint32 skipped = queue(C_EVENTTYPE_FILE_DELETED, eForwarded, false, true);
    QVERIFY(skipped);
    worker.setFault(skipped, eDelayAfterFailure);
    QCOMPARE(worker.startProcessing(), 0);

    settings->setSyncStopOnFailure(false);
    const quint32 delayed = queue(C_EVENTTYPE_FILE_DELETED, eForwarded, true, true);
    QVERIFY(delayed);
    worker.setFault(delayed, eDelayAfterFailure);
    QCOMPARE(worker.startProcessing(), 0);
    settings->setSyncStopOnFailure(true);

    QCOMPARE(eventInStatus(*m_Fixture, skipped), 7);
    QCOMPARE(eventInStatus(*m_Fixture, delayed), 6);
}

void TstSyncDispatch::emptyQueueAndNullEvent()
{
    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy busy(m_Queue.get(), &CSynchronizer::busy);
    QSignalSpy ready(m_Queue.get(), &CSynchronizer::ready);
    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(busy.count(), 0);

    // A null event is a programming error: logged, nothing reported, nothing called.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("exception catched \\.\\.\\.$")));
    worker.processEvent(nullptr);
    QCOMPARE(worker.callText(), QString());
    QCOMPARE(busy.count(), 0);
    QCOMPARE(ready.count(), 0);

    // Without a queue the loop takes nothing.
    CRecordingSynchronizer alone(nullptr);
    QCOMPARE(alone.startProcessing(), 0);
}

void TstSyncDispatch::loopDrainsTheQueueInAnyThread()
{
    CRecordingSynchronizer worker(m_Queue.get());
    worker.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy busy(m_Queue.get(), &CSynchronizer::busy);
    QSignalSpy ready(m_Queue.get(), &CSynchronizer::ready);
    QVERIFY(queue(C_EVENTTYPE_FILE_DELETED, eForwarded));
    QVERIFY(queue(C_EVENTTYPE_FOLDER_CREATED, eOwnGui));
    QVERIFY(queue(C_EVENTTYPE_FILE_MOVED, eOtherDevice, true));

    // A thread that is not one of the program's worker threads counts as running: the loop ends
    // when the queue is empty, not at once.
    QVERIFY(CBasicThread::selfRunning());
    int result = -1;
    std::unique_ptr<QThread> runner(QThread::create([&] {
        if (CBasicThread::selfRunning())
            result = worker.startProcessing();
    }));
    runner->start();
    QVERIFY(runner->wait(60000));
    QCOMPARE(result, 0);
    QCOMPARE(worker.calls().size(), 3);
    QVERIFY(!m_Queue->synchronizerJobsExist());
    QCOMPARE(busy.count(), 3);
    QCOMPARE(spacesOf(ready), spacesOf(busy));
}

QTEST_GUILESS_MAIN(TstSyncDispatch)
#include "tst_syncdispatch.moc"
