// The outgoing event queue as the producers and the message builder use it:
// 100,000 serialised events of 1 KiB are queued, then claimed, read and
// deleted in batches of 500, through CDBAPI beside a plain QSqlQuery loop
// running the same statements, in the same run, on a private server started
// through the program's own server control (skipped with a message when no
// server can be started).
#include "BenchServer.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBEventOutEntry.h"
#include "threading/CException.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// At 500 events a group this makes 200 insert transactions, and the plain loop then needs 200
// claim rounds plus one empty round that ends it.
const int cEvents = 100000;
const int cEventSize = 1024;
const unsigned int cSpaceID = 1;
// Inserts are committed in groups, so that the server's log flush does not
// hide what the client side costs; each claim commits on its own, as the
// builder's do.
const int cCommitEvery = 500;

// The statements the access object runs (its catalogue's insert, read and
// delete, and the claim's lock and mark).
const char *const cInsert
    = "INSERT INTO tbl_eventout (ID, SpaceID, EventStatus, Event) VALUES (:eoutID, :eoutSpaceID, "
      ":eoutEventStatus, :eoutEvent)";
// SKIP LOCKED passes over rows another transaction holds instead of waiting for them. The row
// locks last only until the commit, so cMark has to run in the same transaction.
const char *const cLock = "SELECT ID FROM tbl_eventout WHERE SpaceID = :eoutSpaceID AND EventStatus = 1 "
                          "ORDER BY ID LIMIT 500 FOR UPDATE SKIP LOCKED";
// The status is tested again so that the affected-row count equals the number of ids only if each
// row was still waiting. An IN list cannot be bound as one value, hence the %1.
const char *const cMark = "UPDATE tbl_eventout SET EventStatus = 2 WHERE EventStatus = 1 AND ID IN ( %1 )";
const char *const cRead
    = "SELECT ID, SpaceID, EventStatus, Event FROM tbl_eventout WHERE EventStatus = 2 AND "
      "SpaceID = %1 AND ID IN ( %2 ) ORDER BY ID ASC";
const char *const cDelete = "DELETE FROM tbl_eventout WHERE ID IN ( %1 )";

// Each event gets its own content at a constant size: the fill byte is i & 0x7f, then four bytes
// are overwritten in place with i. For i = 300 the fill is 44 and the first bytes hold 300 in the
// machine's byte order.
QByteArray eventBytes(int i)
{
    QByteArray bytes(cEventSize, char(i & 0x7f));
    bytes.replace(0, 4, reinterpret_cast<const char *>(&i), 4);
    return bytes;
}

struct SPhases
{
    double insertSeconds = 0;
    double claimSeconds = 0;
    int claimed = 0;
};

// With 4 s of inserts and 2 s of claims for all 100,000 events the counters read 25,000, 50,000
// and about 16,667 per second.
void report(benchmark::State &state, const SPhases &p)
{
    state.counters["insert_ev_per_s"] = cEvents / p.insertSeconds;
    state.counters["claim_read_delete_ev_per_s"] = p.claimed / p.claimSeconds;
    state.counters["total_ev_per_s"] = cEvents / (p.insertSeconds + p.claimSeconds);
}

// ---- plain Qt ----------------------------------------------------------------------

bool plainRun(QSqlDatabase &db, SPhases &p)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery insert(db);
    if (!insert.prepare(QString::fromLatin1(cInsert)))
        return false;
    db.transaction();
    for (int i = 0; i < cEvents; ++i) {
        insert.bindValue(QStringLiteral(":eoutSpaceID"), cSpaceID);
        insert.bindValue(QStringLiteral(":eoutEventStatus"), 1u);
        insert.bindValue(QStringLiteral(":eoutEvent"), eventBytes(i));
        // :eoutID is left unbound, so the number comes from the server; reading it back also
        // checks that the row got one.
        if (!insert.exec() || insert.lastInsertId().toUInt() == 0)
            return false;
        if ((i + 1) % cCommitEvery == 0) {
            db.commit();
            db.transaction();
        }
    }
    // Closes the transaction opened after the last full group. It would hold the remaining rows if
    // cEvents were no multiple of cCommitEvery.
    db.commit();
    p.insertSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    QSqlQuery lock(db);
    if (!lock.prepare(QString::fromLatin1(cLock)))
        return false;
    for (;;) {
        db.transaction();
        lock.bindValue(QStringLiteral(":eoutSpaceID"), cSpaceID);
        if (!lock.exec())
            return false;
        QStringList ids;
        while (lock.next())
            ids << QString::number(lock.value(0).toUInt());
        // An empty claim is the normal end of the loop; the transaction just opened still has to
        // be closed.
        if (ids.isEmpty()) {
            db.commit();
            break;
        }
        const QString list = ids.join(QLatin1Char(','));
        QSqlQuery mark(db);
        if (!mark.prepare(QString::fromLatin1(cMark).arg(list)) || !mark.exec()
            || mark.numRowsAffected() != ids.size())
            return false;
        // Committing here releases the row locks before the read. The rows now have status 2, so a
        // later claim no longer selects them.
        db.commit();
        QSqlQuery read(db);
        // The first arg() fills %1 with the space and the second fills %2; the id list holds
        // digits and commas only, so it cannot bring in a new place marker.
        if (!read.prepare(QString::fromLatin1(cRead).arg(cSpaceID).arg(list)) || !read.exec())
            return false;
        // The rows are turned into the same entry objects the access object returns, so both sides
        // pay for building them.
        QList<CDBEventOutEntry> events;
        while (read.next()) {
            CDBEventOutEntry e;
            e.setID(read.value(0).toUInt());
            e.setSpaceID(read.value(1).toUInt());
            e.setEventStatus(read.value(2).toUInt());
            e.setEvent(read.value(3).toByteArray());
            events.append(e);
        }
        QSqlQuery remove(db);
        if (!remove.prepare(QString::fromLatin1(cDelete).arg(list)) || !remove.exec()
            || remove.numRowsAffected() != events.size())
            return false;
        p.claimed += events.size();
    }
    p.claimSeconds = timer.nsecsElapsed() / 1e9;
    // A count other than cEvents means that events were lost or that rows of an earlier run were
    // still queued.
    return p.claimed == cEvents;
}

void BM_Queue_PlainQSqlQuery(benchmark::State &state)
{
    const QString name = QStringLiteral("bench_plain");
    SPhases phases;
    {
        QSqlDatabase db = BenchSupport::openPlainConnection(name);
        if (!db.isOpen()) {
            state.SkipWithError("cannot open the plain connection");
        } else {
            for (auto _ : state) {
                // plainRun adds to the claimed count, so each iteration has to start from zero.
                phases = SPhases();
                if (!plainRun(db, phases)) {
                    state.SkipWithError("a statement of the plain loop failed");
                    break;
                }
            }
        }
        db.close();
    }
    // The inner block has ended by now, so no QSqlDatabase handle is left; Qt warns that the
    // connection is still in use when one is.
    QSqlDatabase::removeDatabase(name);
    report(state, phases);
}

// ---- the access object -------------------------------------------------------------

void apiRun(CDBAPI &api, SPhases &p)
{
    QElapsedTimer timer;
    timer.start();
    CDBConnection &connection = api.dbConnection();
    connection.startTransaction();
    for (int i = 0; i < cEvents; ++i) {
        unsigned int id = 0;
        api.insertEventOut(cSpaceID, eventBytes(i), id, 1);
        if ((i + 1) % cCommitEvery == 0) {
            connection.commitTransaction();
            connection.startTransaction();
        }
    }
    connection.commitTransaction();
    p.insertSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    for (;;) {
        api.updateEventsStateOut(cSpaceID, 2);
        QList<CDBEventOutEntry> events;
        // A false return ends the loop whatever its cause; the caller finds a premature end by
        // comparing the claimed count with cEvents.
        if (!api.getEventsOutList(events, cSpaceID))
            break;
        QVariantList ids;
        ids.reserve(events.size());
        for (const CDBEventOutEntry &e : events)
            ids << e.getID();
        if (!api.deleteEventsOut(ids))
            break;
        p.claimed += events.size();
    }
    p.claimSeconds = timer.nsecsElapsed() / 1e9;
}

void BM_Queue_CDBAPI(benchmark::State &state)
{
    CDBAPI api(QStringLiteral("bench_api"), QString());
    api.initialize();
    SPhases phases;
    try {
        for (auto _ : state) {
            phases = SPhases();
            apiRun(api, phases);
            if (phases.claimed != cEvents) {
                state.SkipWithError("not every event was claimed once");
                break;
            }
        }
    } catch (CException *e) {
        // Exceptions are thrown as pointers, so the catcher deletes them, after the text has been
        // handed over.
        state.SkipWithError(e->what());
        delete e;
    }
    report(state, phases);
}

// Alternated, several times each, so that drift of the server hits both alike.
BENCHMARK(BM_Queue_PlainQSqlQuery)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);
// Wall-clock time is reported because the client's own CPU time would leave out the waiting for
// the server.
BENCHMARK(BM_Queue_CDBAPI)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    // A server that cannot be started ends the program with 0, so a skipped run does not count as
    // a failure.
    if (!server.startOrSkip("bench_dbapi_queue"))
        return 0;
    benchmark::RunSpecifiedBenchmarks();
    server.stop();
    return 0;
}
