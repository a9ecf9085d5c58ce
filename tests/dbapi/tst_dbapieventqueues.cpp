// The incoming and outgoing event queues: inserts, the message builder's
// claim of the outgoing queue (also by two builders at once), the states of
// incoming events, and that event bytes never reach the log.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBEventInEntry.h"
#include "dbapi/CDBEventOutEntry.h"
#include "dbapi/CDBExceptions.h"

#include <QSet>
#include <QSqlError>
#include <QThread>
#include <QtTest>

#include <atomic>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// Recognisable bytes, with a zero byte and a high byte inside.
QByteArray eventBytes(int i)
{
    // The length 10 is given because the literal holds a zero byte: a constructor that looks for
    // the terminator would stop at once and drop the rest. The ten bytes are 00, FF and the eight
    // characters of "-payload", so eventBytes(1) is 15 bytes long, "EVT-1" followed by those ten.
    return QByteArray("EVT-") + QByteArray::number(i) + QByteArray("\0\xff-payload", 10);
}

// What a claim/read/delete round of the message builder handed out.
typedef QList<QList<unsigned int>> Batches;

// Keeps the order of the list, so callers can compare the result with an expected sequence and not
// just with a set.
QList<unsigned int> idsOf(const QList<CDBEventOutEntry> &list)
{
    QList<unsigned int> ids;
    for (const CDBEventOutEntry &e : list)
        ids << e.getID();
    return ids;
}

// One builder: claims, reads and deletes until a claim brings nothing.
// Builds batches until the queue is empty. A deadlock reaches the caller
// unretried; a builder then does what the event builder does: claims again on
// its next round, keeping the batches it has already sent.
Batches buildAll(CDBAPI &api, unsigned int spaceId)
{
    Batches batches;
    // Counts over the whole run, not per round: a batch that goes through does not set it back to
    // zero.
    int deadlocks = 0;
    for (;;) {
        try {
            // Claim, read and delete have to run in this order: the read returns what was claimed,
            // and the delete takes its ids from the read. A claim that finds nothing does not
            // fail; it shows only in the read below, which returns false for a list that stays
            // empty. That is the normal way out of the loop.
            api.updateEventsStateOut(spaceId, 2);
            QList<CDBEventOutEntry> list;
            if (!api.getEventsOutList(list, spaceId))
                return batches;
            QVariantList ids;
            for (const CDBEventOutEntry &e : list)
                ids << e.getID();
            if (!api.deleteEventsOut(ids))
                return batches << QList<unsigned int>(); // an empty batch marks the failed delete
            // Recorded only once the delete has gone through. A round cut short by an exception
            // therefore adds nothing, and its events are not counted twice if a later round hands
            // them out again.
            batches << idsOf(list);
        } catch (CException *e) {
            // 1213 is the MySQL server's error number for a deadlock, after which the server has
            // rolled the transaction back and the work may be tried again. Any other error is
            // passed on at once, without being counted.
            const bool deadlock = e->getPrimaryErrorCode() == 3 && e->getSecondaryErrorCode() == 1213;
            // The first 100 deadlocks are swallowed and the 101st is thrown on, so a queue that
            // never gets free ends in a failure and not in an endless loop. The rethrown pointer
            // then belongs to the caller; only a swallowed exception is deleted here.
            if (!deadlock || ++deadlocks > 100)
                throw;
            delete e;
        }
    }
}

// The error the fault hooks return in place of running a statement. Its native code 1064 differs
// from the deadlock code 1213 that buildAll() swallows. The text "statement refused" is what the
// log test searches for, so the two have to be changed together.
QSqlError injectedError()
{
    return QSqlError(QStringLiteral("injected"), QStringLiteral("statement refused"),
        QSqlError::StatementError, QStringLiteral("1064"));
}

} // namespace

// Throughout these tests an outgoing event in state 1 waits and one in state 2 is claimed. The
// test functions share one fixture and one CDBAPI object, which remembers its last claim between
// calls; init() gives each of them empty queues and two fresh spaces. Tests that need a second,
// independent session get their own object from newApi().
class TestDBAPIEventQueues : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    // Ids of the two spaces, set anew by init() before each test function. Most tests act on the
    // first and use the second to show that events of another space stay as they are.
    unsigned int m_Space = 0;
    unsigned int m_Other = 0;

    CDBAPI &api() { return m_Fixture->api(); }

    // `count` waiting outgoing events of a space in one statement; their ids.
    QList<unsigned int> addEventsOut(unsigned int spaceId, int count, unsigned int state = 1)
    {
        QStringList values;
        for (int i = 0; i < count; ++i)
            values << QStringLiteral("(%1, %2, 0x%3)")
                          .arg(spaceId)
                          .arg(state)
                          .arg(QString::fromLatin1(eventBytes(i).toHex()));
        // The highest id before the insert separates old rows from new ones; COALESCE turns the
        // NULL of an empty table into 0. This relies on ids that rise and on nobody else inserting
        // between the three statements, so call it before other sessions start to write.
        const qlonglong before
            = m_Fixture->count(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM tbl_eventout"));
        m_Fixture->exec(QStringLiteral("INSERT INTO tbl_eventout (SpaceID, EventStatus, Event) VALUES ")
            + values.join(','));
        QList<unsigned int> ids;
        for (const QString &id : m_Fixture->rows(
                 QStringLiteral("SELECT ID FROM tbl_eventout WHERE ID > %1 ORDER BY ID").arg(before)))
            ids << id.toUInt();
        return ids;
    }
    // Reads the table directly and not through the CDBAPI under test, so a wrong claim cannot hide
    // behind a matching wrong read. The ids come in ascending order, ready to be compared with
    // slices of what addEventsOut() returned.
    QList<unsigned int> idsInState(unsigned int spaceId, unsigned int state)
    {
        QList<unsigned int> ids;
        for (const QString &id : m_Fixture->rows(QStringLiteral(
                 "SELECT ID FROM tbl_eventout WHERE SpaceID = %1 AND EventStatus = %2 ORDER BY ID")
                                                     .arg(spaceId)
                                                     .arg(state)))
            ids << id.toUInt();
        return ids;
    }
    // The event must not be empty, because its hex digits are placed after a bare 0x in the
    // statement. The id is read back as the highest in the table, which is right only while no
    // other session inserts.
    unsigned int addEventIn(unsigned int spaceId, unsigned int state, const QByteArray &event = "E")
    {
        m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_eventin (SpaceID, EventStatus, Flags, CreatorID, Event) "
                           "VALUES (%1, %2, 0, 0x44, 0x%3)")
                .arg(spaceId)
                .arg(state)
                .arg(QString::fromLatin1(event.toHex())));
        return uint(m_Fixture->count(QStringLiteral("SELECT MAX(ID) FROM tbl_eventin")));
    }
    // One string for each row, with the columns joined by a vertical bar. HEX() makes zero bytes
    // and high bytes comparable as text; it writes capitals, which is why the expected values go
    // through toUpper().
    QStringList eventsIn()
    {
        return m_Fixture->rows(QStringLiteral("SELECT ID, SpaceID, EventStatus, Flags, HEX(CreatorID), "
                                              "HEX(Event) FROM tbl_eventin ORDER BY ID"));
    }
    QStringList eventsOut()
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT ID, SpaceID, EventStatus, HEX(Event) FROM tbl_eventout ORDER BY ID"));
    }
    // The checks return from this helper only, so after a failure here the calling test function
    // still runs its remaining lines. The null check comes first because the later ones
    // dereference the exception.
    static void checkRule(const CException *e, int kind, int code, const char *subText)
    {
        QVERIFY(e);
        QVERIFY(dynamic_cast<const Exceptions::CDBAPIException *>(e));
        QCOMPARE(e->getPrimaryErrorCode(), kind);
        QCOMPARE(e->getSecondaryErrorCode(), code);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray(subText));
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("eventqueues");
        QVERIFY(m_Fixture->isValid());
    }
    // Qt Test runs this before every test function and before every data row of one, so rows
    // cannot affect each other. The tables are cleared before the spaces are added, otherwise the
    // new spaces would be removed again.
    void init()
    {
        QVERIFY(m_Fixture->clear());
        m_Space = m_Fixture->addSpace(QStringLiteral("one"), "S1");
        m_Other = m_Fixture->addSpace(QStringLiteral("two"), "S2");
        QVERIFY(m_Space && m_Other);
        // A test that fails between setting and removing its hook would leave it in place, and the
        // reset below would then run into the injected error.
        api().dbConnection().setFaultHook(CDBConnection::FaultHook());
        // No claim of an earlier test function is left in the object.
        api().resetEventTableOut();
    }
    void cleanupTestCase() { m_Fixture.reset(); }

    void insertsReturnTheNewKeys()
    {
        unsigned int out1 = 0, out2 = 0, in1 = 0, in2 = 0;
        QVERIFY(api().insertEventOut(m_Space, eventBytes(1), out1, 1));
        QVERIFY(api().insertEventOut(m_Other, eventBytes(2), out2, 1));
        // The string is D, E, V, a zero byte and x: the escape \0 ends before the x, and the
        // length 5 carries the bytes past the zero. The expected column further down is therefore
        // 4445560078.
        QVERIFY(api().insertEventIn(m_Space, eventBytes(3), in1, 2, QByteArray("DEV\0x", 5), 1));
        // The border case of an empty event with an empty creator: both columns have to come back
        // as empty text, which gives the two bars at the end of the expected row.
        QVERIFY(api().insertEventIn(m_Other, QByteArray(), in2, 0, QByteArray(), 5));
        QVERIFY(out1 > 0 && out2 > out1);
        QVERIFY(in1 > 0 && in2 > in1);
        // Bytes stored exactly as given.
        QCOMPARE(eventsOut(),
            QStringList({QStringLiteral("%1|%2|1|%3")
                             .arg(out1)
                             .arg(m_Space)
                             .arg(QString(eventBytes(1).toHex().toUpper())),
                QStringLiteral("%1|%2|1|%3")
                    .arg(out2)
                    .arg(m_Other)
                    .arg(QString(eventBytes(2).toHex().toUpper()))}));
        QCOMPARE(eventsIn(),
            QStringList({QStringLiteral("%1|%2|1|2|4445560078|%3")
                             .arg(in1)
                             .arg(m_Space)
                             .arg(QString(eventBytes(3).toHex().toUpper())),
                QStringLiteral("%1|%2|5|0||").arg(in2).arg(m_Other)}));
    }

    void claimTakesTheLowestFiveHundred()
    {
        // 600 events are more than one claim takes: indexes 0 to 499 go to the first claim, and
        // 500 to 599 are left for the second.
        const QList<unsigned int> ids = addEventsOut(m_Space, 600);
        const QList<unsigned int> other = addEventsOut(m_Other, 3);
        QCOMPARE(ids.size(), 600);

        QVERIFY(api().updateEventsStateOut(m_Space, 2));
        QCOMPARE(idsInState(m_Space, 2), ids.mid(0, 500));
        QCOMPARE(idsInState(m_Space, 1), ids.mid(500));
        QCOMPARE(idsInState(m_Other, 1), other);

        QList<CDBEventOutEntry> list;
        QVERIFY(api().getEventsOutList(list, m_Space));
        QCOMPARE(idsOf(list), ids.mid(0, 500));
        QCOMPARE(list.at(7).getSpaceID(), m_Space);
        QCOMPARE(list.at(7).getEventStatus(), 2u);
        QCOMPARE(list.at(7).getEvent(), eventBytes(7));

        // The next claim takes the rest; the one after that nothing, and the
        // list passed in keeps what it held.
        QVERIFY(api().updateEventsStateOut(m_Space, 2));
        QList<CDBEventOutEntry> second;
        // The first 500 events are still in the table in state 2, as nothing has deleted them.
        // That only the last 100 are listed shows that the read follows the object's latest claim
        // and not the state alone.
        QVERIFY(api().getEventsOutList(second, m_Space));
        QCOMPARE(idsOf(second), ids.mid(500));
        QVERIFY(api().updateEventsStateOut(m_Space, 2));
        // The return value tells whether the list holds anything, not whether this call added
        // something. Here it is true because of the 100 entries from before, while the same empty
        // claim read into a new list gives false below.
        QVERIFY(api().getEventsOutList(second, m_Space));
        QCOMPARE(idsOf(second), ids.mid(500));
        QList<CDBEventOutEntry> none;
        QVERIFY(!api().getEventsOutList(none, m_Space));
        QCOMPARE(idsInState(m_Other, 1), other);
    }

    void readWithoutClaimListsEveryClaimedEvent()
    {
        addEventsOut(m_Space, 2, 1);
        const QList<unsigned int> claimed = addEventsOut(m_Space, 3, 2);
        addEventsOut(m_Other, 2, 2);
        // This object has never claimed, so it has no batch of its own to go by. It then lists the
        // events of the space in state 2, whoever put them there, and leaves out the waiting ones
        // and those of the other space.
        std::unique_ptr<CDBAPI> reader = m_Fixture->newApi(QStringLiteral("reader"));
        QList<CDBEventOutEntry> list;
        QVERIFY(reader->getEventsOutList(list, m_Space));
        QCOMPARE(idsOf(list), claimed);
    }

    void twoClaimsAtOnceAreDisjoint()
    {
        const QList<unsigned int> ids = addEventsOut(m_Space, 600);
        std::unique_ptr<CDBAPI> second = m_Fixture->newApi(QStringLiteral("second"));
        // The first builder's claim stays open (its rows locked) while the
        // second claims: the second neither waits nor takes them.
        CDBConnection &first = api().dbConnection();
        first.startTransaction();
        QVERIFY(api().updateEventsStateOut(m_Space, 2));
        // Both claims run on this one thread, so a second claim that waited for the first one's
        // row locks would be waiting for the commit further down, which could not be reached.
        // Getting past this line is itself part of the test.
        QVERIFY(second->updateEventsStateOut(m_Space, 2));
        QList<CDBEventOutEntry> mine, theirs;
        QVERIFY(api().getEventsOutList(mine, m_Space));
        first.commitTransaction();
        QVERIFY(second->getEventsOutList(theirs, m_Space));
        QCOMPARE(idsOf(mine), ids.mid(0, 500));
        QCOMPARE(idsOf(theirs), ids.mid(500));
        // Once both are committed, each still reads only its own batch.
        mine.clear();
        // The list was emptied first, so the comparison shows only what this read brings. All 600
        // events are in state 2 by now, yet the 100 of the second builder must not appear.
        QVERIFY(api().getEventsOutList(mine, m_Space));
        QCOMPARE(idsOf(mine), ids.mid(0, 500));
    }

    void uncommittedEventsAreNotClaimed()
    {
        const QList<unsigned int> ids = addEventsOut(m_Space, 2);
        std::unique_ptr<CDBAPI> producer = m_Fixture->newApi(QStringLiteral("producer"));
        producer->dbConnection().startTransaction();
        unsigned int pending = 0;
        // The insert stays open in the producer's transaction while the other session claims. The
        // claim may neither wait for this row nor take it, so after the commit the event is still
        // in state 1 and left for a later claim.
        QVERIFY(producer->insertEventOut(m_Space, eventBytes(9), pending, 1));
        QVERIFY(api().updateEventsStateOut(m_Space, 2));
        producer->dbConnection().commitTransaction();
        QList<CDBEventOutEntry> list;
        QVERIFY(api().getEventsOutList(list, m_Space));
        QCOMPARE(idsOf(list), ids);
        QCOMPARE(idsInState(m_Space, 1), QList<unsigned int>({pending}));
    }

    void buildersOnTwoThreadsShareTheQueue()
    {
        // 2300 is not a multiple of 500, so whatever way the builders share the work, at least one
        // batch is only partly filled.
        const QList<unsigned int> ids = addEventsOut(m_Space, 2300);
        addEventsOut(m_Other, 5);
        // Each thread writes only to the element with its own index, and the main thread reads
        // them after wait() has returned, so no lock is needed.
        Batches batches[2];
        QString failures[2];
        std::atomic<int> ready(0);
        QThread *threads[2];
        for (int t = 0; t < 2; ++t) {
            // The index t is captured by value because the loop changes it while the thread is
            // already running; the rest is captured by reference and has to outlive both threads.
            threads[t] = QThread::create([&, t] {
                try {
                    // Created inside the thread because Qt allows a database connection to be used
                    // only from the thread that made it. Asking for the connection before the
                    // start signal keeps the time of connecting out of the race.
                    std::unique_ptr<CDBAPI> builder = m_Fixture->newApi(QStringLiteral("builder%1").arg(t));
                    builder->dbConnection().getConnection();
                    // Start together, so that the claims overlap more often
                    // (the checks below hold whatever the interleaving).
                    ++ready;
                    while (ready.load() < 2)
                        QThread::yieldCurrentThread();
                    batches[t] = buildAll(*builder, m_Space);
                } catch (CException *e) {
                    // An exception must not leave the thread function, so its text is kept and
                    // checked on the main thread after both builders have ended.
                    failures[t] = QString::fromLocal8Bit(e->what());
                    delete e;
                }
            });
            threads[t]->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(300000));
            delete thread;
        }
        QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0]));
        QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1]));

        QList<unsigned int> all;
        for (const Batches &builder : batches) {
            for (const QList<unsigned int> &batch : builder) {
                // An empty batch is the mark buildAll() leaves when a delete did not find all its
                // events, which would mean that another builder had removed some of them.
                QVERIFY(!batch.isEmpty());
                QVERIFY(batch.size() <= 500);
                QList<unsigned int> sorted = batch;
                std::sort(sorted.begin(), sorted.end());
                QCOMPARE(batch, sorted);
                all << batch;
            }
        }
        // Every waiting event handed out once: no overlap, nothing skipped.
        QCOMPARE(all.size(), ids.size());
        // The batches of the two builders interleave, so the joined list is in order only after
        // sorting. It then equals ids exactly when no event is missing and none appears twice; a
        // duplicate making up for a gap would pass the size check but not this one.
        std::sort(all.begin(), all.end());
        QCOMPARE(all, ids);
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space)),
            0);
        QCOMPARE(idsInState(m_Other, 1).size(), 5);
    }

    void failedClaimChangesNothing()
    {
        const QList<unsigned int> ids = addEventsOut(m_Space, 3);
        const QStringList before = eventsOut();
        CDBConnection &c = api().dbConnection();
        // Each pass lets a later step of the claim fail, until a pass gets through without
        // reaching its failing step. With n steps seen by the hook, passes 1 to n fail and pass n
        // + 1 succeeds: for four steps the loop ends with failAt at 5.
        for (int failAt = 1;; ++failAt) {
            int seen = 0;
            c.setFaultHook(
                [&](const QString &, int) { return ++seen == failAt ? injectedError() : QSqlError(); });
            std::unique_ptr<CException> e = thrown([&] { api().updateEventsStateOut(m_Space, 2); });
            // The hook holds references to seen and failAt, so it has to be removed before this
            // pass ends. It would otherwise also be asked about the statements of the checks that
            // follow.
            c.setFaultHook(CDBConnection::FaultHook());
            if (!e) {
                QVERIFY2(failAt > 2, "the claim has a start, two statements and a commit");
                break;
            }
            QVERIFY(!c.isInTransaction());
            // An unchanged table also means that the next pass starts from the same three waiting
            // events, so the passes can be compared with one another.
            QCOMPARE(eventsOut(), before);
            // The failed claim hands out nothing.
            QList<CDBEventOutEntry> list;
            QVERIFY(!api().getEventsOutList(list, m_Space));
        }
        QCOMPARE(idsInState(m_Space, 2), ids);
        QList<CDBEventOutEntry> list;
        QVERIFY(api().getEventsOutList(list, m_Space));
        QCOMPARE(idsOf(list), ids);
    }

    void deleteEventsOut_data()
    {
        QTest::addColumn<QList<int>>("which");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("left");
        // Indexes into three events; -1 names an id that no longer exists.
        QTest::newRow("all found") << QList<int>({0, 2}) << true << 1;
        // The result is false because one id was not found, but the two events that do exist are
        // deleted all the same, which leaves one of three. A false result thus does not mean that
        // nothing happened.
        QTest::newRow("one gone") << QList<int>({0, -1, 2}) << false << 1;
        QTest::newRow("empty list") << QList<int>() << true << 3;
    }
    void deleteEventsOut()
    {
        QFETCH(QList<int>, which);
        QFETCH(bool, result);
        QFETCH(int, left);
        const QList<unsigned int> ids = addEventsOut(m_Space, 3);
        QVariantList list;
        for (int i : which)
            list << (i < 0 ? ids.last() + 100 : ids.at(i));
        // The missing id lies 100 above the last one inserted, so no row can have it.
        QCOMPARE(api().deleteEventsOut(list), result);
        QCOMPARE(idsInState(m_Space, 1).size(), left);
    }

    void deleteEventOutOfItsSpaceOnly()
    {
        const unsigned int id = addEventsOut(m_Space, 1).first();
        // Returns true although nothing matches, as does the last call for an event already gone.
        // The result does not tell whether a row was deleted, so the table is checked after the
        // first two calls.
        QVERIFY(api().deleteEventOut(m_Other, id));
        QCOMPARE(idsInState(m_Space, 1).size(), 1);
        QVERIFY(api().deleteEventOut(m_Space, id));
        QVERIFY(idsInState(m_Space, 1).isEmpty());
        QVERIFY(api().deleteEventOut(m_Space, id));
    }

    void resetPutsEveryEventBackToWaiting()
    {
        // Covers the states 0, 1 and 2 and both spaces. The claim below moves the second event to
        // state 2, so the reset has to bring back a row this object claimed, a row claimed
        // elsewhere and one in state 0.
        QList<unsigned int> ids = addEventsOut(m_Space, 1, 0);
        ids += addEventsOut(m_Space, 1, 1);
        ids += addEventsOut(m_Other, 1, 2);
        QVERIFY(api().updateEventsStateOut(m_Space, 2));
        QVERIFY(api().resetEventTableOut());
        QCOMPARE(idsInState(m_Space, 1) + idsInState(m_Other, 1), ids);
    }

    void incomingStateChanges_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QList<int>>("expectedStates");
        // Events in space one in states 0, 1, 2, 5, 7 and one in space two in 1.
        QTest::newRow("whole space delayed") << 0 << QList<int>({0, 6, 6, 6, 6, 1});
        QTest::newRow("skipped back to waiting") << 1 << QList<int>({0, 1, 2, 5, 1, 1});
        QTest::newRow("one event's blob delayed") << 2 << QList<int>({0, 5, 2, 5, 7, 1});
        QTest::newRow("one event rewritten") << 3 << QList<int>({0, 1, 2, 1, 7, 1});
        QTest::newRow("delete by state") << 4 << QList<int>({0, 1, 2, 5, -1, 1});
    }
    void incomingStateChanges()
    {
        QFETCH(int, operation);
        QFETCH(QList<int>, expectedStates);
        QList<unsigned int> ids;
        for (int state : {0, 1, 2, 5, 7})
            ids << addEventIn(m_Space, uint(state));
        ids << addEventIn(m_Other, 1);
        switch (operation) {
        case 0:
            QVERIFY(api().updateEventsStateIn(m_Space, 6));
            break;
        case 1:
            // The new state comes before the old one: events in state 7 go to state 1. Swapped,
            // the call would move the event in state 1 to 7 instead.
            QVERIFY(api().updateEventsStateInByOldState(m_Space, 1, 7));
            break;
        case 2:
            QVERIFY(api().updateEventInState(m_Space, ids.at(1), 5));
            break;
        case 3:
            QVERIFY(api().updateEventIn(m_Space, ids.at(3), "NEW", 1));
            break;
        default:
            QVERIFY(api().deleteEventsInByState(m_Space, 7));
        }
        QStringList expected;
        for (int i = 0; i < ids.size(); ++i) {
            // A -1 stands for an event that must be gone, so no line is expected for it.
            if (expectedStates.at(i) < 0)
                continue;
            expected << QStringLiteral("%1|%2|%3")
                            .arg(ids.at(i))
                            .arg(i < 5 ? m_Space : m_Other)
                            .arg(expectedStates.at(i));
        }
        QCOMPARE(
            m_Fixture->rows(QStringLiteral("SELECT ID, SpaceID, EventStatus FROM tbl_eventin ORDER BY ID")),
            expected);
        if (operation == 3)
            QCOMPARE(
                m_Fixture->rows(QStringLiteral("SELECT Event FROM tbl_eventin WHERE ID = %1").arg(ids.at(3))),
                QStringList({QStringLiteral("NEW")}));
    }

    void incomingRowRules_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("target");
        // Targets: 0 an unknown event, 1 the space-one event (state 5) named
        // with space two, 2 the same event with its own space.
        QTest::newRow("rewrite unknown") << 0 << 0;
        QTest::newRow("rewrite in another space") << 0 << 1;
        QTest::newRow("state of unknown") << 1 << 0;
        QTest::newRow("state of event in another space") << 1 << 1;
        // The event exists and the space is right, but it is already in state 5, so the update
        // changes nothing. That is reported with the same error as an event that cannot be found.
        QTest::newRow("state it already has") << 1 << 2;
    }
    void incomingRowRules()
    {
        QFETCH(int, operation);
        QFETCH(int, target);
        const unsigned int id = addEventIn(m_Space, 5);
        const QStringList before = eventsIn();
        const unsigned int eventId = target == 0 ? id + 100 : id;
        const unsigned int spaceId = target == 1 ? m_Other : m_Space;
        auto e = thrown([&] {
            if (operation == 0)
                api().updateEventIn(spaceId, eventId, "NEW", 1);
            else
                api().updateEventInState(spaceId, eventId, 5);
        });
        checkRule(e.get(), 20, 203, "No or multiple entries found.");
        QCOMPARE(eventsIn(), before);
    }

    // The reader over all spaces returns states 1 and 2 and passes over 5, 6 and 7, which are
    // reached through the delayed reader by naming the state. The events are inserted out of state
    // order, so the expected lists also show that the result goes by id.
    void readersOfTheIncomingQueue()
    {
        QList<unsigned int> ids;
        for (int state : {1, 5, 2, 6, 7, 1})
            ids << addEventIn(m_Space, uint(state), eventBytes(state));
        ids << addEventIn(m_Other, 2);
        auto listed = [](const QList<CDBEventInEntry> &list) {
            QStringList out;
            for (const CDBEventInEntry &e : list)
                out << QStringLiteral("%1|%2|%3|%4")
                           .arg(e.getID())
                           .arg(e.getSpaceID())
                           .arg(e.getEventStatus())
                           .arg(QString::fromLatin1(e.getEvent().toHex()));
            return out;
        };
        // Builds the expected line for index i of ids. The bytes follow from the state, as the
        // events of the first space were inserted with eventBytes(state); the one in the second
        // space has the default "E".
        auto row = [&](int i, unsigned int space, int state) {
            return QStringLiteral("%1|%2|%3|%4")
                .arg(ids.at(i))
                .arg(space)
                .arg(state)
                .arg(QString::fromLatin1((space == m_Space ? eventBytes(state) : QByteArray("E")).toHex()));
        };
        QList<CDBEventInEntry> all;
        QVERIFY(api().getAllEventsInList(all));
        QCOMPARE(listed(all),
            QStringList({row(0, m_Space, 1), row(2, m_Space, 2), row(5, m_Space, 1), row(6, m_Other, 2)}));
        QList<CDBEventInEntry> ofSpace;
        QVERIFY(api().getAllEventsInListBySpaceID(m_Other, ofSpace));
        QCOMPARE(listed(ofSpace), QStringList({row(6, m_Other, 2)}));
        // Appends to what the list holds; true with nothing found as long as
        // the list is not empty.
        QVERIFY(api().getAllEventsInDelayedList(ofSpace, 7));
        QCOMPARE(listed(ofSpace), QStringList({row(6, m_Other, 2), row(4, m_Space, 7)}));
        QList<CDBEventInEntry> none;
        QVERIFY(!api().getAllEventsInDelayedList(none, 3));
        QVERIFY(api().getAllEventsInDelayedList(ofSpace, 3));
    }

    void deleteEventInOfAnUnknownEventOnlyLogs()
    {
        const unsigned int id = addEventIn(m_Space, 1);
        QVERIFY(api().deleteEventIn(m_Other, id));
        QCOMPARE(eventsIn().size(), 1);
        {
            TestSupport::LogCapture log;
            QVERIFY(api().deleteEventIn(m_Space, id + 100));
            QVERIFY2(log.contains(QStringLiteral("Query: DELETE FROM tbl_eventin")), qPrintable(log.text()));
        }
        TestSupport::LogCapture log;
        QVERIFY(api().deleteEventIn(m_Space, id));
        QVERIFY(eventsIn().isEmpty());
        QVERIFY(!log.contains(QStringLiteral("Query:")));
    }

    void eventBytesNeverReachTheLog_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("insert outgoing") << 0;
        QTest::newRow("insert incoming") << 1;
        QTest::newRow("rewrite incoming") << 2;
        QTest::newRow("read claimed outgoing") << 3;
    }
    void eventBytesNeverReachTheLog()
    {
        QFETCH(int, operation);
        const QByteArray secret("SECRET-EVENT-BYTES");
        const unsigned int in = addEventIn(m_Space, 1);
        unsigned int out = 0;
        QVERIFY(api().insertEventOut(m_Space, secret, out, 1));
        // The outgoing event with the marked bytes is stored and claimed before the hook is set,
        // because from then on every statement fails. The read case needs a claimed event to ask
        // for.
        QVERIFY(api().updateEventsStateOut(m_Space, 2));
        TestSupport::LogCapture log;
        api().dbConnection().setFaultHook([](const QString &, int) { return injectedError(); });
        unsigned int id = 0;
        QList<CDBEventOutEntry> list;
        auto e = thrown([&] {
            switch (operation) {
            case 0:
                api().insertEventOut(m_Space, secret, id, 1);
                break;
            case 1:
                // The marked bytes are passed as the creator too, so both binary values of the
                // insert are covered.
                api().insertEventIn(m_Space, secret, id, 0, secret, 1);
                break;
            case 2:
                api().updateEventIn(m_Space, in, secret, 1);
                break;
            default:
                api().getEventsOutList(list, m_Space);
            }
        });
        api().dbConnection().setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        // Shows that the failure was really logged. Without this, the checks below would also pass
        // on an empty log.
        QVERIFY2(log.contains(QStringLiteral("statement refused")), qPrintable(log.text()));
        // Looks for the plain bytes, both spellings of hex and Base64, since a statement or a
        // bound value might be written out in any of them. The exception's text is searched as
        // well, as callers may log it.
        for (const QByteArray &form : {secret, secret.toHex(), secret.toHex().toUpper(), secret.toBase64()})
            QVERIFY2(!log.contains(QString::fromLatin1(form)) && !QByteArray(e->what()).contains(form),
                qPrintable(log.text()));
    }
};

QTEST_GUILESS_MAIN(TestDBAPIEventQueues)
#include "tst_dbapieventqueues.moc"
