// The user's own actions: each GUI member applies its event through the received-event handler of
// its class (here the test's) and records it as an outgoing event. The outgoing row is written
// before the incoming row goes, a failure anywhere on the road leaves the incoming row (or both),
// never neither, and every guarded object made on the way is released.
#include "ArchiveSupport.h"
#include "ArchiverSupport.h"
#include "EventsAndMessages/QVEvents.h"
#include "GuiSupport.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "SyncTestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncRewrites.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/LogMessageTemplate.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <functional>
#include <memory>

using namespace GuiTest;

namespace {

// Goes by the statement's text: the word INSERT may stand in either case, but the table name must
// be lower case. A change in how the outgoing row is written has to keep matching here, or the
// order check sees no insert and the injected failure never fires.
bool isEventOutInsert(const QString &statement)
{
    return statement.contains(QStringLiteral("INSERT"), Qt::CaseInsensitive)
        && statement.contains(QStringLiteral("tbl_eventout"));
}

bool isEventInDelete(const QString &statement)
{
    return statement.contains(QStringLiteral("DELETE"), Qt::CaseInsensitive)
        && statement.contains(QStringLiteral("tbl_eventin"));
}

} // namespace

// One database and one queue serve the whole run, while each test function, and each row of its
// data, gets a worker of its own. A test stores an event with its incoming row, hands it to a GUI
// member of the worker, and then judges the result by the two event tables, the spied signals and
// the log.
class TstSyncGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void recordsOutgoingEvent_data();
    void recordsOutgoingEvent();
    void handlerDoesNotApply_data();
    void handlerDoesNotApply();
    void outgoingInsertFails();
    void faultSweep_data();
    void faultSweep();
    void notOwnGuiEvent_data();
    void notOwnGuiEvent();
    void nullEvent();
    void clashRewrittenMoveIsRecordedOnce();
    void restoreCarriedOutAsMoveIsRecordedAsRestore();
    void throughTheJobLoop();

private:
    // Gives null when the event could not be built or stored, so callers check it first. After the
    // event went to a GUI member or to the queue the tests do not touch it again; what they need
    // of it, such as its id, they read before.
    AEvent *storedEvent(int classTypeID, quint32 spaceID, bool withFileInfo = true);
    QList<SRow> rowsIn(quint32 spaceID) { return rows(m_Fix->db(), QStringLiteral("tbl_eventin"), spaceID); }
    QList<SRow> rowsOut(quint32 spaceID)
    {
        return rows(m_Fix->db(), QStringLiteral("tbl_eventout"), spaceID);
    }

    // Declared in the order of dependence: the worker is built with a plain pointer to the queue,
    // so members destroyed in reverse order take the worker down first and the database last.
    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fix;
    std::unique_ptr<CSynchronizer> m_Queue;
    std::unique_ptr<CGuiTestSynchronizer> m_Worker;
    // Asked before every statement of the worker's connection; a valid error fails it.
    std::function<QSqlError(const QString &)> m_Fault;
    quint32 m_On = 0;
    quint32 m_Off = 0;
    // Number of guarded objects alive before the test's worker was made; the count has to be back
    // at this number when the test is over.
    int m_Live = 0;
};

void TstSyncGui::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariants and needs their types known to Qt's meta-type
    // system, so the registration comes before the first spy.
    registerInterfacePayloadMetaTypes();
    m_Fix = std::make_unique<ArchiverTest::CArchiverFixture>("syncgui");
    QVERIFY(m_Fix->isValid());
    ArchiverTest::SSpace on;
    on.name = QStringLiteral("gui-on");
    on.globalId = "GSPACE-ON";
    m_On = m_Fix->addSpace(on);
    ArchiverTest::SSpace off;
    off.name = QStringLiteral("gui-off");
    off.globalId = "GSPACE-OFF";
    // The second space differs in this setting: an action there is still recorded and handed on by
    // newEvent, but eventOutStarted must stay silent.
    off.transferEnabled = false;
    m_Off = m_Fix->addSpace(off);
    QVERIFY(m_On && m_Off);
    // Outgoing row ids apart from incoming ones, so that the two can never be taken for each other.
    QVERIFY(m_Fix->db().exec(QStringLiteral("ALTER TABLE tbl_eventout AUTO_INCREMENT = 100000")));
    m_Queue = std::make_unique<CSynchronizer>(false);
    QVLogGate::setLevel(4);
}

void TstSyncGui::init()
{
    QVERIFY(m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventin")));
    // Emptied by DELETE and not by TRUNCATE, which would set the AUTO_INCREMENT counter back and
    // undo the gap that initTestCase puts between the two kinds of row ids.
    QVERIFY(m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventout")));
    // Taken before the worker exists, so that objects the worker still holds at the end would
    // count too if it were not destroyed ahead of the comparison in cleanup.
    m_Live = IGuardedEmit::liveObjects();
    m_Fault = nullptr;
    m_Worker = std::make_unique<CGuiTestSynchronizer>(m_Queue.get());
    m_Worker->setDataBaseName(m_Fix->dataBaseName());
    // The installed hook looks m_Fault up anew for each statement, so a test can set, replace or
    // clear its fault at any moment without touching the connection. With m_Fault empty it answers
    // with a default QSqlError, which is not valid, and the statement runs. The tests' own queries
    // go through the fixture and do not pass here.
    m_Worker->setDataBaseHook([this](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook(
            [this](const QString &statement, int) { return m_Fault ? m_Fault(statement) : QSqlError(); });
    });
}

void TstSyncGui::cleanup()
{
    // The worker goes first, because its hook calls m_Fault and because the count below must not
    // include what it still holds.
    m_Worker.reset();
    m_Fault = nullptr;
    QCOMPARE(IGuardedEmit::liveObjects(), m_Live);
}

void TstSyncGui::cleanupTestCase()
{
    // The queue can go now, as cleanup has already destroyed the last worker pointing to it; the
    // database follows last.
    m_Queue.reset();
    m_Fix.reset();
}

AEvent *TstSyncGui::storedEvent(int classTypeID, quint32 spaceID, bool withFileInfo)
{
    AEvent *event = makeEvent(classTypeID, spaceID, withFileInfo);
    // An event that could not be stored is deleted here, since the caller gets null and could not
    // release it; otherwise the live count would be off by one.
    if (event && !storeEventIn(m_Fix->db().api(), event)) {
        IGuardedEmit::deleteEvent(event);
        return nullptr;
    }
    return event;
}

// Each row says which signals an action must cause. Restoring a file expects one refresh of
// "/restored/", trashing a file one of "/docs/", and a folder move expects none, so its path stays
// empty and is not compared.
void TstSyncGui::recordsOutgoingEvent_data()
{
    QTest::addColumn<int>("classTypeID");
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<bool>("withFileInfo");
    QTest::addColumn<bool>("refreshes");
    QTest::addColumn<QString>("refreshPath");

    // A class added to guiClassTypeIDs gets its row here by itself, and is expected to cause no
    // refresh unless it is named in the condition below.
    for (int id : guiClassTypeIDs()) {
        // A trashing refreshes its folder too: the view may have read it before the row was trashed.
        const bool refreshes = id == C_EVENTTYPE_FILE_UNDELETED || id == C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH
            || id == C_EVENTTYPE_FILE_DELETED || id == C_EVENTTYPE_FOLDER_DELETED;
        const QString path
            = id == C_EVENTTYPE_FILE_UNDELETED ? QStringLiteral("/restored/") : QStringLiteral("/docs/");
        QTest::addRow("class %d", id) << id << true << true << refreshes << (refreshes ? path : QString());
    }
    QTest::newRow("trash, transfers off")
        << int(C_EVENTTYPE_FILE_DELETED) << false << true << true << QStringLiteral("/docs/");
    QTest::newRow("folder move, transfers off")
        << int(C_EVENTTYPE_FOLDER_MOVED) << false << true << false << QString();
    // Without the file record there is no folder to name, yet the refresh is still expected, with
    // an empty path.
    QTest::newRow("recovery without file record")
        << int(C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH) << true << false << true << QString();
}

void TstSyncGui::recordsOutgoingEvent()
{
    QFETCH(int, classTypeID);
    QFETCH(bool, transfer);
    QFETCH(bool, withFileInfo);
    QFETCH(bool, refreshes);
    QFETCH(QString, refreshPath);
    const quint32 space = transfer ? m_On : m_Off;

    AEvent *event = storedEvent(classTypeID, space, withFileInfo);
    QVERIFY(event);
    // Described before the call, because the event must not be read after the member had it. The
    // same map then serves twice, first for the stored row and then for the copy handed on, with
    // the fields that differ changed in between.
    QVariantMap expected = describe(event);
    QStringList order;
    // This hook only listens: it notes the two statements of interest in the order they reach the
    // connection and lets all of them run.
    m_Fault = [&order](const QString &statement) {
        if (isEventOutInsert(statement))
            order << QStringLiteral("insert out");
        else if (isEventInDelete(statement))
            order << QStringLiteral("delete in");
        return QSqlError();
    };
    QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);
    QSignalSpy started(m_Worker.get(), &CFSJobSynchronizer::eventOutStarted);
    QSignalSpy refresh(m_Worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);

    QVERIFY(callGuiMember(*m_Worker, event));
    // The incoming row goes only after the outgoing row is written, and within the member.
    QCOMPARE(order, QStringList({QStringLiteral("insert out"), QStringLiteral("delete in")}));
    // Ends the pass as the job loop would. The order list must stay at two entries: a third would
    // mean that the incoming row had been put down for a second deletion.
    m_Worker->context().bookkeeping().flushDeferredEventIns();
    QCOMPARE(order.size(), 2);

    QCOMPARE(m_Worker->calls, QList<int>({classTypeID}));
    QVERIFY(rowsIn(space).isEmpty());
    const QList<SRow> out = rowsOut(space);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.first().status, 1u);
    // The row holds the copy as it was written: numbered by its row only afterwards.
    expected[QStringLiteral("creatorType")] = 3;
    QCOMPARE(describeStored(out.first().event), expected);

    // The copy handed on carries the outgoing row's id.
    QCOMPARE(newEvent.size(), 1);
    // With an incoming row 7 and an outgoing row 100004, the stored event still says 7 while the
    // copy given to newEvent says 100004. Comparing both catches a mix-up of the two ids.
    expected[QStringLiteral("eventID")] = out.first().id;
    QCOMPARE(describe(newEvent.first().first().value<AEvent *>()), expected);
    // The signal depends on the space's transfer setting, unlike the row and newEvent, which were
    // checked above for both spaces alike.
    QCOMPARE(started.size(), transfer ? 1 : 0);
    if (transfer)
        QCOMPARE(started.first().first().toUInt(), quint32(classTypeID));
    QCOMPARE(refresh.size(), refreshes ? 1 : 0);
    if (refreshes) {
        QCOMPARE(refresh.first().at(0).toUInt(), space);
        QCOMPARE(refresh.first().at(1).toString(), refreshPath);
    }
    // The events caught by the spy belong to the test and count as live objects until released
    // here. A check failing further up returns early and skips this, so cleanup may then report a
    // count mismatch as a consequence.
    ArchiveTest::releaseSpied(newEvent);
}

// An empty text means that no particular log line is asked for: a plain refusal is a normal answer
// of the handler, whereas an exception has to leave its message in the log.
void TstSyncGui::handlerDoesNotApply_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("logged");

    QTest::newRow("refused") << int(eRefused) << QString();
    QTest::newRow("standard exception") << int(eThrowsStandard) << QStringLiteral("handler broke");
    // The program's own exceptions are told apart from standard ones only as unknown.
    QTest::newRow("program exception") << int(eThrowsProgram) << QStringLiteral("unknown exception ...");
    QTest::newRow("standard exception by pointer")
        << int(eThrowsStandardByPointer) << QStringLiteral("handler broke by pointer");
    QTest::newRow("exception after the clean-up")
        << int(eThrowsAfterCleanUp) << QStringLiteral("handler broke after its clean-up");
}

// However the handler fails, the outcome must be the same: the incoming row stays, nothing goes
// out, and no exception leaves the GUI member, which simply returns false.
void TstSyncGui::handlerDoesNotApply()
{
    QFETCH(int, outcome);
    QFETCH(QString, logged);
    m_Worker->outcome = EOutcome(outcome);
    AEvent *event = storedEvent(C_EVENTTYPE_FILE_MOVED, m_On);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);
    QSignalSpy started(m_Worker.get(), &CFSJobSynchronizer::eventOutStarted);
    TestSupport::LogCapture log;

    // The cast holds because the event was built with the class id of a file move; the two have to
    // be changed together.
    QVERIFY(!m_Worker->processGuiMoveFileEvent(static_cast<CEventFileMoved *>(event)));
    // Even the end of the pass keeps the row of an action that was not recorded.
    m_Worker->context().bookkeeping().flushDeferredEventIns();

    // Proves that the handler was really reached, so that the failure checked below comes from it
    // and not from an earlier refusal of the event.
    QCOMPARE(m_Worker->calls.size(), 1);
    const QList<SRow> in = rowsIn(m_On);
    QCOMPARE(in.size(), 1);
    QCOMPARE(in.first().id, eventID);
    QVERIFY(rowsOut(m_On).isEmpty());
    QCOMPARE(newEvent.size(), 0);
    QCOMPARE(started.size(), 0);
    // An id noted as known is held against a second delivery. This action has yet to be carried
    // out, so its id must stay unknown or a new delivery could be turned away.
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
    // The closing trace line must appear for the exceptions too, which shows that the member ran
    // to its end.
    QVERIFY(log.contains(QStringLiteral(" finished processing ...")));
}

void TstSyncGui::outgoingInsertFails()
{
    AEvent *event = storedEvent(C_EVENTTYPE_FILE_UNDELETED, m_On);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    // Fails each insert into the outgoing table, not just the first, so a repeated insert within
    // the member would not get through either. Other statements run as usual.
    m_Fault = [](const QString &statement) {
        return isEventOutInsert(statement) ? SyncTest::injectedFault() : QSqlError();
    };
    QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);
    QSignalSpy started(m_Worker.get(), &CFSJobSynchronizer::eventOutStarted);
    QSignalSpy refresh(m_Worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    TestSupport::LogCapture log;

    // The change is applied but could not be recorded for upload: a failure. Nothing goes to the
    // upload road (an event without its outgoing row would be sent again when the action is
    // recorded), and the incoming row stays so that the action is recorded when applied again.
    QVERIFY(!m_Worker->processGuiUndeleteFileEvent(static_cast<CEventFileUndeleted *>(event)));
    // Cleared before the pass ends, so that a deletion at that point could succeed. The incoming
    // row found afterwards is there because it was kept, not because deleting it failed.
    m_Fault = nullptr;
    m_Worker->context().bookkeeping().flushDeferredEventIns();

    QVERIFY(log.contains(QStringLiteral("failed to insert eventout")));
    QVERIFY(rowsOut(m_On).isEmpty());
    const QList<SRow> in = rowsIn(m_On);
    QCOMPARE(in.size(), 1);
    QCOMPARE(in.first().id, eventID);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    QCOMPARE(newEvent.size(), 0);
    QCOMPARE(started.size(), 0);
    // The refresh comes in spite of the failure, since the file was restored on disk and in the
    // tables and the view has to show it.
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(refresh.first().at(1).toString(), QStringLiteral("/restored/"));
}

// Two classes that take different roads: trashing a file also refreshes its folder, moving a
// folder does not.
void TstSyncGui::faultSweep_data()
{
    QTest::addColumn<int>("classTypeID");
    QTest::newRow("file trash") << int(C_EVENTTYPE_FILE_DELETED);
    QTest::newRow("folder move") << int(C_EVENTTYPE_FOLDER_MOVED);
}

// Round n lets statement n of the member fail, counted from 0, until a round passes with no
// failure. If the member ran 6 statements, rounds 0 to 5 would each break one and round 6 would
// run clean, giving 6 faults. A member with 50 statements or more would never reach its clean
// round, and the check after the loop would fail; the bound then has to grow.
void TstSyncGui::faultSweep()
{
    QFETCH(int, classTypeID);
    bool completed = false;
    int faults = 0;
    for (int n = 0; n < 50 && !completed; ++n) {
        QVERIFY(m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventin")));
        QVERIFY(m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventout")));
        // The worker is kept for all rounds, so its list of calls is emptied; the clean round
        // expects exactly one entry.
        m_Worker->calls.clear();
        AEvent *event = storedEvent(classTypeID, m_On);
        QVERIFY(event);
        const quint32 eventID = event->getEventID();
        int statements = 0;
        bool fired = false;
        m_Fault = [&](const QString &) {
            // Compares before counting up, so exactly one statement per round fails: for n = 2 the
            // first two pass, the third fails and the fourth passes again.
            if (statements++ != n)
                return QSqlError();
            fired = true;
            return SyncTest::injectedFault();
        };
        QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);
        TestSupport::LogCapture log;
        // The return value is left aside, because it depends on which statement failed. What must
        // hold in all rounds is the state of the two tables.
        callGuiMember(*m_Worker, event);
        // Taken out before the flush below, whose statements would otherwise be counted on. In the
        // clean round one of them could become number n, set fired, and the sweep would miss its
        // end.
        m_Fault = nullptr;

        const QString at = QStringLiteral("statement %1").arg(n);
        QList<SRow> in = rowsIn(m_On);
        QList<SRow> out = rowsOut(m_On);
        // Both rows at once are allowed, when the outgoing one was written and deleting the
        // incoming one failed. Two outgoing rows would send the action twice, and no row at all
        // would lose it.
        QVERIFY2(out.size() <= 1, qPrintable(at));
        QVERIFY2(!in.isEmpty() || !out.isEmpty(), qPrintable(at + QStringLiteral(": the action was lost")));
        // The end of the pass deletes only rows whose outgoing row exists.
        m_Worker->context().bookkeeping().flushDeferredEventIns();
        in = rowsIn(m_On);
        out = rowsOut(m_On);
        // Asked again after the flush, which may delete the incoming row late: it may be gone only
        // if the outgoing row is there.
        QVERIFY2(!in.isEmpty() || out.size() == 1,
            qPrintable(at + QStringLiteral(": lost at the end of the pass")));
        if (!out.isEmpty()) {
            QCOMPARE(describeStored(out.first().event).value(QStringLiteral("creatorType")).toInt(), 3);
            QCOMPARE(describeStored(out.first().event).value(QStringLiteral("class")).toInt(), classTypeID);
        }
        ArchiveTest::releaseSpied(newEvent);
        // Counted in each round and not just in cleanup, so that a leaked object shows up with the
        // round that caused it. The spied events have to be released first.
        QCOMPARE(IGuardedEmit::liveObjects(), m_Live);
        if (!fired) {
            completed = true;
            QVERIFY2(in.isEmpty(), qPrintable(at));
            QCOMPARE(out.size(), 1);
            QCOMPARE(m_Worker->calls, QList<int>({classTypeID}));
        } else {
            ++faults;
            Q_UNUSED(eventID);
        }
    }
    QVERIFY(completed);
    // Guards the sweep itself: if the hook were no longer called, round 0 would already count as
    // clean and nothing would have been tested.
    QVERIFY(faults > 0);
}

// Each row meets at most one of the two conditions for an action of this program's own GUI:
// creator type 6 with a foreign device, or this device with another creator type. Neither is
// enough alone.
void TstSyncGui::notOwnGuiEvent_data()
{
    QTest::addColumn<int>("creatorType");
    QTest::addColumn<QString>("creatorID");

    QTest::newRow("GUI event of another device") << 6 << QStringLiteral("OTHER-DEVICE");
    QTest::newRow("received event of this device")
        << 0 << QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID);
    QTest::newRow("forwarded event of this device")
        << 3 << QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID);
}

void TstSyncGui::notOwnGuiEvent()
{
    QFETCH(int, creatorType);
    QFETCH(QString, creatorID);
    AEvent *event = makeEvent(C_EVENTTYPE_FILE_RENAMED, m_On);
    QVERIFY(event);
    // Set before the event is stored, so that the row and the object agree on the creator; this is
    // why the event is built and stored in two steps here instead of through storedEvent.
    setCreator(event, static_cast<unsigned char>(creatorType), creatorID);
    QVERIFY(storeEventIn(m_Fix->db().api(), event));
    // Applied as a received event is: its row deleted and the event released by its handler.
    m_Worker->received = [this](AEvent *received) {
        // The last argument makes the call release the event as well. The handlers in the tests
        // below pass false there, because their event is still needed after the handler returns.
        m_Worker->context().bookkeeping().cleanUpEventIn(received, true, true);
        return true;
    };
    QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);
    TestSupport::LogCapture log;

    // False although the handler applied the event and returned true: the result tells whether an
    // action was recorded as outgoing, and this one was not.
    QVERIFY(!m_Worker->processGuiRenameFileEvent(static_cast<CEventFileRenamed *>(event)));

    QCOMPARE(m_Worker->calls, QList<int>({int(C_EVENTTYPE_FILE_RENAMED)}));
    QVERIFY(log.contains(QStringLiteral("not an event of this program's GUI")));
    QVERIFY(rowsOut(m_On).isEmpty());
    QVERIFY(rowsIn(m_On).isEmpty());
    QCOMPARE(newEvent.size(), 0);
}

void TstSyncGui::nullEvent()
{
    CGuiTestSynchronizer &w = *m_Worker;
    // Lists the GUI members by hand, so a new one has to be added here to be covered; the expected
    // line counts follow from the size of the list.
    const QList<std::function<bool()>> members = {[&] { return w.processGuiDeleteFileEvent(nullptr); },
        [&] { return w.processGuiRenameFileEvent(nullptr); },
        [&] { return w.processGuiUndeleteFileEvent(nullptr); },
        [&] { return w.processGuiMoveFileEvent(nullptr); },
        [&] { return w.processGuiMoveAndRenameFileEvent(nullptr); },
        [&] { return w.processGuiCreateDirectoryEvent(nullptr); },
        [&] { return w.processGuiDeleteDirectoryEvent(nullptr); },
        [&] { return w.processGuiRenameDirectoryEvent(nullptr); },
        [&] { return w.processGuiMoveDirectoryEvent(nullptr); },
        [&] { return w.processGuiMoveAndRenameDirectoryEvent(nullptr); },
        [&] { return w.processGuiDeleteFileFinallyEvent(nullptr); },
        [&] { return w.processGuiRecoverFileFromTrashEvent(nullptr); }};
    QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);
    TestSupport::LogCapture log;
    for (const auto &member : members)
        QVERIFY(!member());
    QVERIFY(m_Worker->calls.isEmpty());
    QCOMPARE(newEvent.size(), 0);
    // Only the two trace lines of each member.
    QCOMPARE(log.lines().size(), 2 * members.size());
    QCOMPARE(log.lines().filter(QStringLiteral("start processing ...")).size(), members.size());
    QCOMPARE(log.lines().filter(QStringLiteral(" finished processing ...")).size(), members.size());
}

void TstSyncGui::clashRewrittenMoveIsRecordedOnce()
{
    AEvent *event = storedEvent(C_EVENTTYPE_FILE_MOVED, m_On);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    // The move handling meets a name clash at the target: it rewrites the move into a
    // move-and-rename, has that recorded by its GUI member and lets go of the move.
    m_Worker->received = [this](AEvent *received) {
        // The handler runs twice, one call inside the other: first for the move, then for the
        // rewritten event, which comes back through its own GUI member and takes the lower branch.
        if (received->getClassTypeID() == C_EVENTTYPE_FILE_MOVED) {
            CEventFileMovedAndRenamed *rewritten
                = m_Worker->context().rewrites().createFileMovedAndRenamedEvent(
                    static_cast<CEventFileMoved *>(received), QStringLiteral("a (clash).txt"));
            if (rewritten)
                m_Worker->processGuiMoveAndRenameFileEvent(rewritten);
            // Lets go of the move without deleting its incoming row, which the rewritten event
            // shares. If the rewriting or its recording failed, that row is all that is left of
            // the action.
            m_Worker->context().bookkeeping().releaseEventKeepRow(received);
            // Returning false keeps the outer member from recording the plain move too. The outer
            // call therefore reports false, although the action was recorded once, by the inner
            // one.
            return false;
        }
        m_Worker->context().bookkeeping().cleanUpEventIn(received, true, false);
        return true;
    };
    QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);

    QVERIFY(!m_Worker->processGuiMoveFileEvent(static_cast<CEventFileMoved *>(event)));
    m_Worker->context().bookkeeping().flushDeferredEventIns();

    QCOMPARE(
        m_Worker->calls, QList<int>({int(C_EVENTTYPE_FILE_MOVED), int(C_EVENTTYPE_FILE_MOVEDANDRENAMED)}));
    QVERIFY(rowsIn(m_On).isEmpty());
    const QList<SRow> out = rowsOut(m_On);
    QCOMPARE(out.size(), 1);
    const QVariantMap stored = describeStored(out.first().event);
    QCOMPARE(stored.value(QStringLiteral("class")).toInt(), int(C_EVENTTYPE_FILE_MOVEDANDRENAMED));
    QCOMPARE(stored.value(QStringLiteral("creatorType")).toInt(), 3);
    QCOMPARE(stored.value(QStringLiteral("newName")).toString(), QStringLiteral("a (clash).txt"));
    QCOMPARE(stored.value(QStringLiteral("newPath")).toString(), QStringLiteral("/moved/"));
    // The rewritten event took over the id of the move's incoming row, which is how recording it
    // could delete that row.
    QCOMPARE(stored.value(QStringLiteral("eventID")).toUInt(), eventID);
    QCOMPARE(newEvent.size(), 1);
    AEvent *handed = newEvent.first().first().value<AEvent *>();
    // Copied out before the spied event is released and compared only afterwards, so that a
    // mismatch cannot return early and leave the event alive.
    const unsigned char handedClass = handed->getClassTypeID();
    const quint32 handedID = handed->getEventID();
    ArchiveTest::releaseSpied(newEvent);
    QCOMPARE(handedClass, C_EVENTTYPE_FILE_MOVEDANDRENAMED);
    QCOMPARE(handedID, out.first().id);
}

void TstSyncGui::restoreCarriedOutAsMoveIsRecordedAsRestore()
{
    AEvent *event = storedEvent(C_EVENTTYPE_FILE_UNDELETED, m_On);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    // The restore handling carries the restore out as a move: the row holds the move, whose
    // handler hands the row to the bookkeeping; the restore stays held and is what goes out.
    m_Worker->received = [this](AEvent *received) {
        if (received->getClassTypeID() == C_EVENTTYPE_FILE_UNDELETED) {
            CEventFileMoved *moved = m_Worker->context().rewrites().createFileMovedEvent(
                static_cast<CEventFileUndeleted *>(received));
            // Calls the handler for received moves and not the GUI member, which would record the
            // move as an outgoing action beside the restore. A null from the rewriting ends in the
            // same branch as a refused move.
            if (!moved || !m_Worker->processMoveFileEvent(moved)) {
                m_Worker->context().bookkeeping().releaseEventKeepRow(received);
                return false;
            }
            // The helper move is deleted here because its clean-up left it alive. The restore is
            // not released on this path: the GUI member still needs it for the outgoing row.
            IGuardedEmit::deleteEvent(moved);
            return true;
        }
        m_Worker->context().bookkeeping().cleanUpEventIn(received, true, false);
        return true;
    };
    QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);
    QSignalSpy refresh(m_Worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);

    QVERIFY(m_Worker->processGuiUndeleteFileEvent(static_cast<CEventFileUndeleted *>(event)));
    // Deleted within the member, not left to the end of the pass.
    QVERIFY(rowsIn(m_On).isEmpty());

    QCOMPARE(m_Worker->calls, QList<int>({int(C_EVENTTYPE_FILE_UNDELETED), int(C_EVENTTYPE_FILE_MOVED)}));
    const QList<SRow> out = rowsOut(m_On);
    QCOMPARE(out.size(), 1);
    const QVariantMap stored = describeStored(out.first().event);
    QCOMPARE(stored.value(QStringLiteral("class")).toInt(), int(C_EVENTTYPE_FILE_UNDELETED));
    QCOMPARE(stored.value(QStringLiteral("creatorType")).toInt(), 3);
    // The restore goes out with the id of its own incoming row, even though that row held the move
    // for a while.
    QCOMPARE(stored.value(QStringLiteral("eventID")).toUInt(), eventID);
    QCOMPARE(newEvent.size(), 1);
    const quint32 handedID = newEvent.first().first().value<AEvent *>()->getEventID();
    ArchiveTest::releaseSpied(newEvent);
    QCOMPARE(handedID, out.first().id);
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(refresh.first().at(1).toString(), QStringLiteral("/restored/"));
}

// Checks the whole road of two actions, from the queue through the job loop to the outgoing table,
// without calling a GUI member directly.
void TstSyncGui::throughTheJobLoop()
{
    // The user's actions come through the queue like every event: the job loop dispatches them
    // to their GUI members under the space lock.
    QList<quint32> queued;
    for (int id : {int(C_EVENTTYPE_FILE_DELETED), int(C_EVENTTYPE_FOLDER_CREATED)}) {
        AEvent *event = storedEvent(id, m_On);
        QVERIFY(event);
        // The id is read before the event goes to the queue, as the event may be gone once the
        // loop has run.
        queued << event->getEventID();
        m_Queue->onNewEvent(event);
    }
    QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);

    // Called directly, so the loop works in the test's own thread and the results can be checked
    // as soon as it returns, without waiting.
    QCOMPARE(m_Worker->startProcessing(), 0);

    QCOMPARE(newEvent.size(), 2);
    ArchiveTest::releaseSpied(newEvent);
    QCOMPARE(m_Worker->calls.size(), 2);
    QVERIFY(rowsIn(m_On).isEmpty());
    QList<int> classes;
    for (const SRow &row : rowsOut(m_On)) {
        const QVariantMap stored = describeStored(row.event);
        QCOMPARE(stored.value(QStringLiteral("creatorType")).toInt(), 3);
        classes << stored.value(QStringLiteral("class")).toInt();
    }
    // Sorted so that the order of the rows does not matter. The expected list must be in ascending
    // order of the class ids for the comparison to hold.
    std::sort(classes.begin(), classes.end());
    QCOMPARE(classes, QList<int>({int(C_EVENTTYPE_FILE_DELETED), int(C_EVENTTYPE_FOLDER_CREATED)}));
    // Their rows are gone: the ids stay known for a while against a late second delivery.
    for (quint32 id : queued)
        QVERIFY(m_Queue->isEventIDKnown(id));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSyncGui)
#include "tst_syncgui.moc"
