// The end of every handled event: its incoming or outgoing row deleted or kept, the queue's memory
// of its id, the GUI's progress signal, the put-off deletion of the user's own events until their
// outgoing row exists, the history notes of skipped events, blob errors and finished downloads,
// and the rescan asked for after a failure. Real database, real space folders.
#include "ArchiverSupport.h"
#include "BookkeepingSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "SyncTestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;
using namespace BookkeepingTest;

namespace {

// The creator of events that arrive from elsewhere. The expectations rest on it being different
// from ownDevice(), whatever the letter case, since a row in lower case still counts as this
// device.
const QString cOtherDevice = QStringLiteral("OTHER-DEVICE-0001");

// The id the worker takes for this device. As a creator it silences the progress signal in a space
// with sync status 0, and together with creator type 6 it marks an action of the local user.
QString ownDevice()
{
    return QString::fromLatin1(C_TEST_DEVICE_ID);
}

} // namespace

// The tests call the bookkeeping directly instead of running a worker loop: a row is inserted
// through the fixture, a matching event is built, usually passed through the real queue, and
// handed to one bookkeeping method. The outcome is then read from four places: the row in the
// database, the queue's memory of the id, the worker's signals and the count of live event
// objects.
class TstSyncBookkeeping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void cleanUpIn_data();
    void cleanUpIn();
    void nullEventsOnlyLog();
    void ownGuiDeletionWaitsForFinish();
    void flushDeletesEveryPutOffRow();
    void receivedCreatorTypeSixIsNotPutOff();
    void failedDeleteKeepsRowAndLetsTheIdGo();
    void cleanUpOut_data();
    void cleanUpOut();
    void skippedHistory_data();
    void skippedHistory();
    void blobErrorAndDownloadFinishedHistory();
    void scanJob_data();
    void scanJob();
    void scanJobLostRootEmitsNothing();
    void scanJobFollowsMovedRoot();
    void scanJobFillsEmptyRoot();

private:
    // A space of its own for a test, so that rows and sync status left by an earlier one cannot
    // affect it; 0 on failure, which callers check.
    quint32 freshSpace();
    // Queues an event for the row and takes it back as the worker does; the worker's reference.
    AEvent *takeQueued(
        int classTypeID, quint32 spaceID, quint32 eventID, const QString &creator, int creatorType);

    // One fixture, and so one database, serves the whole run, while the four members after it are
    // rebuilt by init() for each test. The worker holds a plain pointer to the queue, so the queue
    // has to outlive it; the declaration order gives that on destruction as well.
    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CTestClock> m_Clock;
    std::unique_ptr<CSynchronizer> m_Queue;
    std::unique_ptr<CFSJobSynchronizer> m_Worker;
    std::unique_ptr<CHandOverRecorder> m_Recorder;
    // Not reset between tests, because space names and global ids must stay unique in the shared
    // database.
    int m_Spaces = 0;
    // The number of event objects alive before a test; cleanup() expects the same number again.
    int m_LiveAtStart = 0;
};

void TstSyncBookkeeping::initTestCase()
{
    // Done before the first QSignalSpy is made, because a spy can record just those argument types
    // that Qt's meta-type system knows.
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<CArchiverFixture>("syncbookkeeping");
    QVERIFY(m_Fixture->isValid());
}

void TstSyncBookkeeping::init()
{
    // Taken before the queue and the worker exist, so that whatever they still hold after their
    // destruction shows up as a difference in cleanup().
    m_LiveAtStart = IGuardedEmit::liveObjects();
    // Replacing the clock here is possible because cleanup() has already destroyed the previous
    // queue and worker, which were reading the old one.
    m_Clock = std::make_unique<CTestClock>();
    m_Queue = std::make_unique<CSynchronizer>(false);
    // Queue and worker read the same test clock, so a test can pass the time for which an id is
    // remembered by calling advance() instead of waiting.
    m_Queue->setClock(m_Clock->clock());
    m_Worker = std::make_unique<CFSJobSynchronizer>(nullptr, m_Queue.get());
    m_Worker->setDataBaseName(m_Fixture->dataBaseName());
    m_Worker->setClock(m_Clock->clock());
    m_Recorder = std::make_unique<CHandOverRecorder>(m_Worker.get());
    // The settings object is a singleton and outlives the test, and scanJob() changes this value.
    // Setting it to 2 here keeps a preceding row with 0 from suppressing the scans that later
    // tests expect after a failure.
    CIniFileSettings::instance()->setScanOnFailure(2);
}

void TstSyncBookkeeping::cleanup()
{
    // Users go before what they use: the recorder listens to the worker, and the worker points to
    // the queue.
    m_Recorder.reset();
    m_Worker.reset();
    m_Queue.reset();
    // Compared last, when the queue has dropped whatever it still held. A test that forgets to
    // delete an event it kept, or a bookkeeping method that fails to release one, is reported
    // here.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

void TstSyncBookkeeping::cleanupTestCase()
{
    m_Fixture.reset();
}

// The counter is raised first, so the first call makes the space "bk-1" with the global id "GBK1"
// and the next one "bk-2" with "GBK2".
quint32 TstSyncBookkeeping::freshSpace()
{
    SSpace space;
    space.name = QStringLiteral("bk-%1").arg(++m_Spaces);
    space.globalId = QByteArray("GBK") + QByteArray::number(m_Spaces);
    return m_Fixture->addSpace(space);
}

// Going through the queue matters: it makes the queue remember the event's id, which the tests
// check afterwards with isEventIDKnown(). Failure is reported as nullptr because QVERIFY can be
// used just in functions returning void; callers verify the result.
AEvent *TstSyncBookkeeping::takeQueued(
    int classTypeID, quint32 spaceID, quint32 eventID, const QString &creator, int creatorType)
{
    AEvent *event = makeEvent(classTypeID, spaceID, eventID, creator, creatorType);
    if (!event)
        return nullptr;
    m_Queue->onNewEvent(event);
    AEvent *taken = nullptr;
    // No job comes out if the queue turned the event down, for example because it still knows the
    // id. failedDeleteKeepsRowAndLetsTheIdGo() relies on this when it delivers the same id twice.
    if (!m_Queue->getNextSynchronizerJob(&taken))
        return nullptr;
    return taken;
}

// The expected signal follows from three questions. It is sent if the row was deleted and either
// the creator is another device, the event is a finished download, or the space has sync status 1.
// Status 2 does not count as silenced: this device's deletion under status 2 gives no signal, just
// as under 0.
void TstSyncBookkeeping::cleanUpIn_data()
{
    QTest::addColumn<int>("classTypeID");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<int>("creatorType");
    QTest::addColumn<int>("syncStatus");
    QTest::addColumn<bool>("deleteRow");
    QTest::addColumn<bool>("release");
    QTest::addColumn<bool>("finished");

    const int deleted = C_EVENTTYPE_FILE_DELETED;
    const int download = C_EVENTTYPE_BLOB_DOWNLOADED;
    QTest::newRow("another device") << deleted << cOtherDevice << 3 << 0 << true << true << true;
    QTest::newRow("this device") << deleted << ownDevice() << 3 << 0 << true << true << false;
    // Device ids are compared without regard to case; otherwise this event would look like one
    // from another device and send the signal.
    QTest::newRow("this device in lower case")
        << deleted << ownDevice().toLower() << 3 << 0 << true << true << false;
    // The exception for this device's own events: a finished download is reported although the
    // creator is the device itself.
    QTest::newRow("this device, download finished")
        << download << ownDevice() << 3 << 0 << true << true << true;
    QTest::newRow("this device, space silenced") << deleted << ownDevice() << 3 << 1 << true << true << true;
    QTest::newRow("this device, other sync status")
        << deleted << ownDevice() << 3 << 2 << true << true << false;
    // Creator type 6 from this device is put off just when the event is not released. With release
    // set, the row goes at once.
    QTest::newRow("own action released at once") << deleted << ownDevice() << 6 << 0 << true << true << false;
    // The signal stands for a finished row, so a row that is kept sends none, even for another
    // device.
    QTest::newRow("row kept, event released") << deleted << cOtherDevice << 3 << 0 << false << true << false;
    // Holding the event does not put off the deletion by itself; that also takes this device as
    // creator and creator type 6.
    QTest::newRow("row deleted, event held") << deleted << cOtherDevice << 3 << 0 << true << false << true;
}

// Runs one cleanUpEventIn() call per data row and checks its effects separately, since deleting
// the row and releasing the object are independent switches.
void TstSyncBookkeeping::cleanUpIn()
{
    QFETCH(int, classTypeID);
    QFETCH(QString, creator);
    QFETCH(int, creatorType);
    QFETCH(int, syncStatus);
    QFETCH(bool, deleteRow);
    QFETCH(bool, release);
    QFETCH(bool, finished);

    const quint32 spaceID = freshSpace();
    QVERIFY(spaceID);
    QVERIFY(setSyncStatus(*m_Fixture, spaceID, syncStatus));
    const quint32 eventID = insertEventIn(*m_Fixture, spaceID, creator.toLatin1());
    QVERIFY(eventID);
    AEvent *event = takeQueued(classTypeID, spaceID, eventID, creator, creatorType);
    QVERIFY(event);
    // Counted after the event was taken, so it includes the event; a release must lower the number
    // by exactly one.
    const int liveBefore = IGuardedEmit::liveObjects();
    QSignalSpy done(m_Worker.get(), &CFSJobSynchronizer::eventInFinished);

    m_Worker->context().bookkeeping().cleanUpEventIn(event, deleteRow, release);

    QCOMPARE(eventInExists(*m_Fixture, eventID), !deleteRow);
    QCOMPARE(done.count(), finished ? 1 : 0);
    // The signal's first argument is the class type of the finished event, not the row's id.
    if (finished)
        QCOMPARE(done.first().first().toUInt(), quint32(classTypeID));
    QCOMPARE(IGuardedEmit::liveObjects(), release ? liveBefore - 1 : liveBefore);
    // Without release the reference stays with the caller, so the test has to drop it or cleanup()
    // would count one object too many.
    if (!release)
        IGuardedEmit::deleteEvent(event);
    // A deleted row's id is refused for a while, then forgotten; a kept one is left as it was.
    QVERIFY(m_Queue->isEventIDKnown(eventID));
    // One second beyond the limit, so the memory of a deleted row's id has certainly run out. An
    // id whose row was kept has no such limit and is still known.
    m_Clock->advance(CSynchronizer::C_KNOWN_ID_SECONDS + 1);
    QCOMPARE(m_Queue->isEventIDKnown(eventID), !deleteRow);
    QVERIFY(setSyncStatus(*m_Fixture, spaceID, 0));
}

// A null event must be survived by all three entry points. The two clean-up methods each log one
// line, giving the two expected; finishDeferredEventIn() answers false, as it does when nothing
// was put off.
void TstSyncBookkeeping::nullEventsOnlyLog()
{
    TestSupport::LogCapture log;
    m_Worker->context().bookkeeping().cleanUpEventIn(nullptr, true, true);
    m_Worker->context().bookkeeping().cleanUpEventOut(nullptr, true);
    QCOMPARE(log.lines().filter(QStringLiteral("event pointer is null")).size(), 2);
    QVERIFY(!m_Worker->context().bookkeeping().finishDeferredEventIn(nullptr));
}

// Follows one put-off row through its whole life. Three conditions meet here: this device as
// creator, creator type 6 and an event that is not released. cleanUpEventIn() then merely notes
// the deletion, although deleteRow is true, and finishDeferredEventIn() carries it out.
void TstSyncBookkeeping::ownGuiDeletionWaitsForFinish()
{
    const quint32 spaceID = freshSpace();
    QVERIFY(spaceID);
    const quint32 eventID = insertEventIn(*m_Fixture, spaceID, ownDevice().toLatin1());
    QVERIFY(eventID);
    AEvent *event = takeQueued(C_EVENTTYPE_FILE_RENAMED, spaceID, eventID, ownDevice(), 6);
    QVERIFY(event);
    QSignalSpy done(m_Worker.get(), &CFSJobSynchronizer::eventInFinished);

    // The handler is done, the outgoing row is not written yet: the incoming row stays.
    m_Worker->context().bookkeeping().cleanUpEventIn(event, true, false);
    QVERIFY(eventInExists(*m_Fixture, eventID));
    QCOMPARE(done.count(), 0);

    // True means that a put-off deletion was found for this event and carried out. The second call
    // further down returns false because the note is used up.
    QVERIFY(m_Worker->context().bookkeeping().finishDeferredEventIn(event));
    QVERIFY(!eventInExists(*m_Fixture, eventID));
    // Made by this device in a space that is not silenced: no progress signal.
    QCOMPARE(done.count(), 0);
    QVERIFY(m_Queue->isEventIDKnown(eventID));
    m_Clock->advance(CSynchronizer::C_KNOWN_ID_SECONDS + 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));

    // Nothing is left to finish, and a flush finds nothing either.
    QVERIFY(!m_Worker->context().bookkeeping().finishDeferredEventIn(event));
    m_Worker->context().bookkeeping().flushDeferredEventIns();
    // Neither cleanUpEventIn() without release nor finishDeferredEventIn() gives up the reference,
    // so it is still the test's to drop.
    IGuardedEmit::deleteEvent(event);
}

// The flush covers put-off rows of several spaces at once and must still apply each space's own
// rule for the signal. The two events have different class types so that the single expected
// signal shows which of them was reported.
void TstSyncBookkeeping::flushDeletesEveryPutOffRow()
{
    const quint32 spaceA = freshSpace();
    const quint32 spaceB = freshSpace();
    QVERIFY(spaceA && spaceB);
    QVERIFY(setSyncStatus(*m_Fixture, spaceB, 1));
    const quint32 first = insertEventIn(*m_Fixture, spaceA, ownDevice().toLatin1());
    const quint32 second = insertEventIn(*m_Fixture, spaceB, ownDevice().toLatin1());
    // A row of the same device and space that was never handed to the bookkeeping. It proves that
    // the flush deletes by noted id and not by creator or space.
    const quint32 other = insertEventIn(*m_Fixture, spaceA, ownDevice().toLatin1());
    QVERIFY(first && second && other);
    AEvent *a = takeQueued(C_EVENTTYPE_FILE_DELETED, spaceA, first, ownDevice(), 6);
    AEvent *b = takeQueued(C_EVENTTYPE_FOLDER_CREATED, spaceB, second, ownDevice(), 6);
    QVERIFY(a && b);
    QSignalSpy done(m_Worker.get(), &CFSJobSynchronizer::eventInFinished);
    m_Worker->context().bookkeeping().cleanUpEventIn(a, true, false);
    m_Worker->context().bookkeeping().cleanUpEventIn(b, true, false);
    // Each handler let go of its event; the put-off rows do not need the objects.
    IGuardedEmit::deleteEvent(a);
    IGuardedEmit::deleteEvent(b);
    QVERIFY(eventInExists(*m_Fixture, first));
    QVERIFY(eventInExists(*m_Fixture, second));

    m_Worker->context().bookkeeping().flushDeferredEventIns();

    QVERIFY(!eventInExists(*m_Fixture, first));
    QVERIFY(!eventInExists(*m_Fixture, second));
    QVERIFY(eventInExists(*m_Fixture, other));
    // Only the silenced space reports its finished event.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toUInt(), quint32(C_EVENTTYPE_FOLDER_CREATED));
    QVERIFY(m_Queue->isEventIDKnown(first));
    QVERIFY(m_Queue->isEventIDKnown(second));
    QVERIFY(setSyncStatus(*m_Fixture, spaceB, 0));
}

// Creator type 6 counts as the user's own action just when the creator is this device. A received
// event with that type has no outgoing row to wait for, so its row goes at once and nothing is
// left to finish.
void TstSyncBookkeeping::receivedCreatorTypeSixIsNotPutOff()
{
    const quint32 spaceID = freshSpace();
    QVERIFY(spaceID);
    const quint32 eventID = insertEventIn(*m_Fixture, spaceID, cOtherDevice.toLatin1());
    QVERIFY(eventID);
    AEvent *event = takeQueued(C_EVENTTYPE_FILE_DELETED, spaceID, eventID, cOtherDevice, 6);
    QVERIFY(event);
    m_Worker->context().bookkeeping().cleanUpEventIn(event, true, false);
    QVERIFY(!eventInExists(*m_Fixture, eventID));
    QVERIFY(!m_Worker->context().bookkeeping().finishDeferredEventIn(event));
    IGuardedEmit::deleteEvent(event);
}

// The opposite of a successful deletion, where the id stays refused for a while. If the id were
// still refused after a failed deletion, the row would remain in the database but could not be
// applied again during this run.
void TstSyncBookkeeping::failedDeleteKeepsRowAndLetsTheIdGo()
{
    const quint32 spaceID = freshSpace();
    QVERIFY(spaceID);
    const quint32 eventID = insertEventIn(*m_Fixture, spaceID, cOtherDevice.toLatin1());
    QVERIFY(eventID);
    // Reaches the worker's own database connection and makes one kind of statement fail. A default
    // QSqlError means no fault, so just a DELETE that names tbl_eventin is hit, while the space's
    // status can still be read.
    m_Worker->setDataBaseHook([](CDBFileSystemAPI *api) {
        api->dbConnection().setFaultHook([](const QString &statement, int) {
            if (!statement.contains(QLatin1String("tbl_eventin"), Qt::CaseInsensitive)
                || !statement.contains(QLatin1String("DELETE"), Qt::CaseInsensitive))
                return QSqlError();
            return SyncTest::injectedFault();
        });
    });
    AEvent *event = takeQueued(C_EVENTTYPE_FILE_DELETED, spaceID, eventID, cOtherDevice, 3);
    QVERIFY(event);
    QSignalSpy done(m_Worker.get(), &CFSJobSynchronizer::eventInFinished);
    TestSupport::LogCapture log;

    // The event is released even though the deletion fails; a kept reference would show in
    // cleanup(). That is why the retry needs a new object for the same row.
    m_Worker->context().bookkeeping().cleanUpEventIn(event, true, true);

    QVERIFY(log.contains(QStringLiteral("failed to delete event in db")));
    QVERIFY(eventInExists(*m_Fixture, eventID));
    QCOMPARE(done.count(), 0);
    // The row is still to be applied: its next delivery in this run is taken.
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    AEvent *again = takeQueued(C_EVENTTYPE_FILE_DELETED, spaceID, eventID, cOtherDevice, 3);
    QVERIFY(again);
    // An empty hook removes the fault, so the second delivery runs against a working database and
    // sends the one signal that the first attempt withheld.
    m_Worker->context().dataBase()->dbConnection().setFaultHook(CDBConnection::FaultHook());
    m_Worker->context().bookkeeping().cleanUpEventIn(again, true, true);
    QVERIFY(!eventInExists(*m_Fixture, eventID));
    QCOMPARE(done.count(), 1);
}

void TstSyncBookkeeping::cleanUpOut_data()
{
    QTest::addColumn<bool>("deleteRow");
    QTest::newRow("row deleted") << true;
    QTest::newRow("row kept") << false;
}

// Outgoing events are simpler: cleanUpEventOut() has no release switch and drops the event in both
// cases, so the test must not touch it afterwards. The event does not pass through the queue, as
// the queue's memory is not checked here.
void TstSyncBookkeeping::cleanUpOut()
{
    QFETCH(bool, deleteRow);
    const quint32 spaceID = freshSpace();
    QVERIFY(spaceID);
    const quint32 eventID = insertEventOut(*m_Fixture, spaceID);
    QVERIFY(eventID);
    AEvent *event = makeEvent(C_EVENTTYPE_FILE_RENAMED, spaceID, eventID, ownDevice(), 3);
    QVERIFY(event);
    const int liveBefore = IGuardedEmit::liveObjects();
    m_Worker->context().bookkeeping().cleanUpEventOut(event, deleteRow);
    QCOMPARE(eventOutExists(*m_Fixture, eventID), !deleteRow);
    QCOMPARE(IGuardedEmit::liveObjects(), liveBefore - 1);
}

// An empty text means that no history entry is expected. The new name b.txt and the folder
// /target/ are not columns; they are what makeEvent() puts into the events.
void TstSyncBookkeeping::skippedHistory_data()
{
    QTest::addColumn<int>("classTypeID");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<int>("creatorType");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");

    const QString a = QStringLiteral("a.txt");
    struct SRow
    {
        int id;
        const char *text;
    };
    const SRow rows[] = {{C_EVENTTYPE_FILE_DELETED, "Delete a.txt skipped."},
        {C_EVENTTYPE_FILE_RENAMED, "Rename a.txt to b.txt skipped."},
        {C_EVENTTYPE_FILE_UNDELETED, "Undelete a.txt skipped."},
        {C_EVENTTYPE_FILE_MOVED, "Move a.txt to /target/ skipped."},
        {C_EVENTTYPE_FILE_MOVEDANDRENAMED, "Move a.txt to /target/ and rename to b.txt skipped."},
        {C_EVENTTYPE_FOLDER_CREATED, "Create a.txt skipped."},
        {C_EVENTTYPE_FOLDER_DELETED, "Delete a.txt skipped."},
        {C_EVENTTYPE_FOLDER_RENAMED, "Rename a.txt to b.txt skipped."},
        {C_EVENTTYPE_FOLDER_MOVED, "Move a.txt to /target/ skipped."},
        {C_EVENTTYPE_FOLDER_MOVEDANDRENAMED, "Move a.txt to /target/ and rename to b.txt skipped."},
        {C_EVENTTYPE_VERSION_CREATED, "Create version of a.txt skipped."},
        {C_EVENTTYPE_FILE_DELETED_FINALLY, "Delete a.txt conclusive skipped."},
        {C_EVENTTYPE_FIRST_FILE_CREATED, "Create a.txt skipped."},
        {C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH, "Restore a.txt skipped."},
        // Classes without a text leave no note.
        {C_EVENTTYPE_VERSION_DELETED, ""}, {C_EVENTTYPE_VERSION_META_CREATED, ""},
        {C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT, ""}, {C_EVENTTYPE_VERSION_CONFLICT_IGNORED, ""},
        {C_EVENTTYPE_BLOB_DOWNLOADED, ""}, {C_EVENTTYPE_MAKE_VERSION_CURRENT, ""},
        {C_EVENTTYPE_FILE_DELETED_LOCALLY, ""}};
    for (const SRow &row : rows)
        QTest::addRow("class %d", row.id)
            << row.id << cOtherDevice << 3 << a << QString::fromLatin1(row.text);
    // The user's own action needs both marks, this device and creator type 6, and leaves no note.
    // The next row keeps the type but changes the device, and the note is written.
    QTest::newRow("own action") << int(C_EVENTTYPE_FILE_RENAMED) << ownDevice() << 6 << a << QString();
    QTest::newRow("creator type 6 of another device")
        << int(C_EVENTTYPE_FILE_RENAMED) << cOtherDevice << 6 << a
        << QStringLiteral("Rename a.txt to b.txt skipped.");
    // Guards against filling in the text one argument at a time. With a text such as "Rename %1 to
    // %2 skipped.", chained arg() calls would first give "Rename %2 %3.txt to %2 skipped." and
    // then replace both %2, ending in "Rename b.txt %3.txt to b.txt skipped."
    QTest::newRow("name holding a placeholder")
        << int(C_EVENTTYPE_FILE_RENAMED) << cOtherDevice << 3 << QStringLiteral("%2 %3.txt")
        << QStringLiteral("Rename %2 %3.txt to b.txt skipped.");
}

// Space 7 and event 11 are plain values that need no rows, because the note is built from the
// event alone.
void TstSyncBookkeeping::skippedHistory()
{
    QFETCH(int, classTypeID);
    QFETCH(QString, creator);
    QFETCH(int, creatorType);
    QFETCH(QString, fileName);
    QFETCH(QString, text);

    AEvent *event = makeEvent(classTypeID, 7, 11, creator, creatorType, fileName);
    QVERIFY(event);
    m_Worker->context().bookkeeping().createErrorSkippedEventAndEmitToHistory(event);
    // Writing the note does not take over the event, so the caller still has to delete it.
    IGuardedEmit::deleteEvent(event);

    if (text.isEmpty()) {
        QCOMPARE(m_Recorder->history.size(), 0);
        return;
    }
    QCOMPARE(m_Recorder->history.size(), 1);
    const SHistoryEntry &entry = m_Recorder->history.first();
    QCOMPARE(entry.classTypeID, int(C_EVENTTYPE_EVENT_SKIPPED_ERROR));
    QCOMPARE(entry.message, text);
    QCOMPARE(entry.spaceID, 7u);
    // The entry carries creator type 3 even if the skipped event had type 6, as in the row for
    // another device; the creator's id is passed on unchanged.
    QCOMPARE(entry.creatorType, 3);
    QCOMPARE(entry.creatorID, creator);
}

// Both methods build their entry from plain arguments, without an event from the caller. The
// creator type is not among these arguments, so the 3 in both entries is set by the bookkeeping.
// Different values in the two calls would reveal mixed-up fields.
void TstSyncBookkeeping::blobErrorAndDownloadFinishedHistory()
{
    m_Worker->context().bookkeeping().createBlobErrorEventAndEmitToHistory(5, QStringLiteral("VERSION-1"),
        QStringLiteral("/docs/"), QStringLiteral("a.txt"), cOtherDevice, QStringLiteral("blob broken"));
    m_Worker->context().bookkeeping().createDownloadFinishedEventAndEmitToHistory(
        6, QStringLiteral("VERSION-2"), QStringLiteral("/pics/"), QStringLiteral("b.png"), ownDevice());

    QCOMPARE(m_Recorder->history.size(), 2);
    const SHistoryEntry &blob = m_Recorder->history.at(0);
    QCOMPARE(blob.classTypeID, int(C_EVENTTYPE_BLOB_ERROR));
    QCOMPARE(blob.spaceID, 5u);
    QCOMPARE(blob.creatorType, 3);
    QCOMPARE(blob.creatorID, cOtherDevice);
    QCOMPARE(blob.globalID, QStringLiteral("VERSION-1"));
    QCOMPARE(blob.message, QStringLiteral("blob broken"));
    QCOMPARE(blob.filePath, QStringLiteral("/docs/"));
    QCOMPARE(blob.fileName, QStringLiteral("a.txt"));
    const SHistoryEntry &download = m_Recorder->history.at(1);
    QCOMPARE(download.classTypeID, int(C_EVENTTYPE_BLOB_DOWNLOADED));
    QCOMPARE(download.spaceID, 6u);
    QCOMPARE(download.creatorType, 3);
    QCOMPARE(download.creatorID, ownDevice());
    QCOMPARE(download.globalID, QStringLiteral("VERSION-2"));
    QCOMPARE(download.filePath, QStringLiteral("/pics/"));
    QCOMPARE(download.fileName, QStringLiteral("b.png"));
}

// A scan is asked for if the sync status is 0 and either nothing failed or scans on failure are
// switched on. The setting therefore has no say without a failure: status 0, no failure and
// setting 0 still gives a scan.
void TstSyncBookkeeping::scanJob_data()
{
    QTest::addColumn<int>("syncStatus");
    QTest::addColumn<bool>("afterFailure");
    QTest::addColumn<int>("scanOnFailure");
    QTest::addColumn<bool>("emitted");

    QTest::newRow("after failure, scans on") << 0 << true << 2 << true;
    QTest::newRow("after failure, scans off") << 0 << true << 0 << false;
    QTest::newRow("no failure, scans off") << 0 << false << 0 << true;
    QTest::newRow("no failure, scans on") << 0 << false << 2 << true;
    QTest::newRow("space silenced") << 1 << false << 2 << false;
    QTest::newRow("other sync status") << 2 << true << 2 << false;
}

void TstSyncBookkeeping::scanJob()
{
    QFETCH(int, syncStatus);
    QFETCH(bool, afterFailure);
    QFETCH(int, scanOnFailure);
    QFETCH(bool, emitted);

    const quint32 spaceID = freshSpace();
    QVERIFY(spaceID);
    QVERIFY(setSyncStatus(*m_Fixture, spaceID, syncStatus));
    CIniFileSettings::instance()->setScanOnFailure(scanOnFailure);
    // Not const, because generateScanJob() takes the root by reference and may correct it. Here
    // the folder exists, so it has to come back unchanged.
    QString root = m_Fixture->spaceRoot(spaceID);
    const QString directory = root + QStringLiteral("docs/");

    m_Worker->context().bookkeeping().generateScanJob(spaceID, "GLOBAL-SPACE", root, directory, afterFailure);

    QCOMPARE(root, m_Fixture->spaceRoot(spaceID));
    QCOMPARE(m_Recorder->scans.size(), emitted ? 1 : 0);
    if (emitted) {
        const SScanEntry &job = m_Recorder->scans.first();
        QCOMPARE(job.strategy, int(CFileSystemScanJob::DefaultStrategy));
        QCOMPARE(job.scanType, int(CFileSystemScanJob::Equalize));
        QCOMPARE(job.creatorType, int(CFileSystemScanJob::Synchronizer));
        QCOMPARE(job.directory, directory);
        QCOMPARE(job.rootPath, root);
        // The global id goes into the job as given; it is deliberately not the one freshSpace()
        // stored for this space.
        QCOMPARE(job.globalID, QByteArray("GLOBAL-SPACE"));
        QCOMPARE(job.spaceID, spaceID);
        QCOMPARE(job.afterFailure, afterFailure);
    }
    QVERIFY(setSyncStatus(*m_Fixture, spaceID, 0));
}

// The root folder is gone and no new place can be found. init() has switched scans on failure on,
// so the missing scan is due to the lost root and not to the setting. The caller's path must keep
// its old value.
void TstSyncBookkeeping::scanJobLostRootEmitsNothing()
{
    const quint32 spaceID = freshSpace();
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    const QString away = m_Fixture->tempPath(QStringLiteral("away-%1").arg(spaceID));
    QVERIFY(QDir().rename(root, away));
    QString rootPath = root;
    TestSupport::LogCapture log;

    m_Worker->context().bookkeeping().generateScanJob(spaceID, "GLOBAL-SPACE", rootPath, root, true);

    QVERIFY(log.contains(QStringLiteral("lost space root path - searching ...")));
    QVERIFY(log.contains(QStringLiteral("failed to find space space root path")));
    QCOMPARE(m_Recorder->scans.size(), 0);
    QCOMPARE(rootPath, root);
    // Moved back because the fixture lives on after this test and still counts this folder among
    // its spaces.
    QVERIFY(QDir().rename(away, root));
}

// The root has moved and the observer can name the new place. The correction has to reach four
// places: the caller's variable, the job's root, the job's directory and the space's row in the
// database.
void TstSyncBookkeeping::scanJobFollowsMovedRoot()
{
    const quint32 spaceID = freshSpace();
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    const QString moved = m_Fixture->tempPath(QStringLiteral("moved-%1/").arg(spaceID));
    {
        // Stands in for the search for the new place by always answering with the moved folder.
        // The block around it ends the override before the folder is moved back.
        CObserverOverride override(
            [moved](quint32, QString &rootPath) {
                rootPath = moved;
                return true;
            },
            m_Fixture->dataBaseName());
        // The space is registered under its old root while the folder is still there; the move
        // comes afterwards, as it would for a running program.
        QVERIFY(override.observer()->addSpace(spaceID, root));
        QVERIFY(QDir().rename(root, moved));
        QString rootPath = root;

        m_Worker->context().bookkeeping().generateScanJob(
            spaceID, "GLOBAL-SPACE", rootPath, root + QStringLiteral("docs/"), true);

        QCOMPARE(rootPath, moved);
        QCOMPARE(m_Recorder->scans.size(), 1);
        QCOMPARE(m_Recorder->scans.first().rootPath, moved);
        // The directory was passed below the old root and is carried over to the new one: the old
        // root plus "docs/" becomes the moved root plus "docs/".
        QCOMPARE(m_Recorder->scans.first().directory, moved + QStringLiteral("docs/"));
        QCOMPARE(m_Fixture->db().rows(
                     QStringLiteral("SELECT SpaceRoot FROM tbl_space WHERE ID = %1").arg(spaceID)),
            QStringList {moved});
    }
    QVERIFY(QDir().rename(moved, root));
}

// A caller that knows neither root nor directory may pass both empty. The root is then looked up
// from the space's id and written back to the caller, and the scan covers the whole space because
// the directory becomes the root itself.
void TstSyncBookkeeping::scanJobFillsEmptyRoot()
{
    const quint32 spaceID = freshSpace();
    QVERIFY(spaceID);
    QString rootPath;
    m_Worker->context().bookkeeping().generateScanJob(spaceID, "GLOBAL-SPACE", rootPath, QString(), true);
    QCOMPARE(m_Recorder->scans.size(), 1);
    QVERIFY(!m_Recorder->scans.first().rootPath.isEmpty());
    QCOMPARE(m_Recorder->scans.first().rootPath, rootPath);
    QCOMPARE(m_Recorder->scans.first().directory, rootPath);
    QVERIFY(QDir(rootPath).exists());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSyncBookkeeping)
#include "tst_syncbookkeeping.moc"
