// Prepared insert + select round trips through CDBConnection beside plain
// QSqlQuery on the same statements, in the same run, on a private server
// started through the program's own server control (skipped with a message
// when no server can be started).
#include "BenchServer.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBQuery.h"
#include "threading/CException.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char *const cInsert = "INSERT INTO tbl_apiconfig (ConfigFile) VALUES (:apicConfigFile)";
const char *const cSelect = "SELECT ID, ConfigFile FROM tbl_apiconfig WHERE ID = :apicID";
// Commits are batched so that the server's log flush does not hide what the
// client side costs.
const int cCommitEvery = 500;

QString configFile(int i)
{
    return QStringLiteral("/home/user/.config/quorvex/api-%1.xml").arg(i);
}

// Plain Qt on a connection set up as every program connection is.
void BM_RoundTrip_PlainQSqlQuery(benchmark::State &state)
{
    const QString name = QStringLiteral("bench_plain");
    {
        QSqlDatabase db = BenchSupport::openPlainConnection(name);
        if (!db.isOpen()) {
            state.SkipWithError("cannot open the plain connection");
        } else {
            QSqlQuery insert(db);
            QSqlQuery select(db);
            insert.prepare(QString::fromLatin1(cInsert));
            select.prepare(QString::fromLatin1(cSelect));
            int i = 0;
            db.transaction();
            for (auto _ : state) {
                insert.bindValue(QStringLiteral(":apicConfigFile"), configFile(i));
                if (!insert.exec()) {
                    state.SkipWithError("insert failed");
                    break;
                }
                select.bindValue(QStringLiteral(":apicID"), insert.lastInsertId().toUInt());
                if (!select.exec() || !select.next()) {
                    state.SkipWithError("select failed");
                    break;
                }
                benchmark::DoNotOptimize(select.value(1));
                if (++i % cCommitEvery == 0) {
                    db.commit();
                    db.transaction();
                }
            }
            db.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    state.SetItemsProcessed(state.iterations());
}

// The same through the connection layer, as the statement catalogue uses it.
void BM_RoundTrip_CDBConnection(benchmark::State &state)
{
    CDBConnection connection(QStringLiteral("bench_layer"));
    if (!connection.aquireConnection()) {
        state.SkipWithError("cannot open the layer's connection");
        return;
    }
    try {
        CDBQuery insert(connection, QString::fromLatin1(cInsert));
        CDBQuery select(connection, QString::fromLatin1(cSelect));
        int i = 0;
        connection.startTransaction();
        for (auto _ : state) {
            insert.bindValue(QStringLiteral(":apicConfigFile"), configFile(i));
            connection.executeQuery(insert);
            unsigned int id = 0;
            connection.getLastInsertID(insert, id);
            select.bindValue(QStringLiteral(":apicID"), id);
            connection.executeQuery(select);
            if (!connection.checkRowCount(select, CDBConnection::eExactlyOneRow)) {
                state.SkipWithError("select found no row");
                break;
            }
            benchmark::DoNotOptimize(select.value(1));
            if (++i % cCommitEvery == 0) {
                connection.commitTransaction();
                connection.startTransaction();
            }
        }
        connection.commitTransaction();
    } catch (CException *e) {
        state.SkipWithError(e->what());
        delete e;
    }
    state.SetItemsProcessed(state.iterations());
}

// Alternated, several times each, so that drift of the server hits both alike.
BENCHMARK(BM_RoundTrip_PlainQSqlQuery)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RoundTrip_CDBConnection)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_dbconnection"))
        return 0;
    benchmark::RunSpecifiedBenchmarks();
    server.stop();
    return 0;
}
