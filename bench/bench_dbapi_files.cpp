// File rows through the database access object beside a plain QSqlQuery loop
// running the same statement texts with the same values in the same
// transactions, in the same run: 100,000 files with one version each are
// inserted in transactions of 1,000, then each file is looked up by its path
// and name, again in transactions of 1,000. Reports rows per second for both
// phases and, at the end, the ratio of the medians.
//
// Runs on a private server started through the program's own server control
// (skipped with a message when none can be started). The tables are emptied
// before every run, outside the measured time.
#include "BenchServer.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBVersionEntry.h"
#include "threading/CException.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Has to be a multiple of cPerTransaction: a commit comes only after a full batch, so with 100,500
// files the last 500 would stay in an open transaction.
const int cFiles = 100000;
const int cPerTransaction = 1000;
const int cFilesPerFolder = 1000;
const int cRounds = 3;

// Set anew by resetTables() before each run and read by both variants, so the entries and look-ups
// of a run refer to the row just made.
unsigned int g_SpaceID = 0;

// Per variant: rows per second of each run, insert and look-up phase.
struct SResults
{
    std::vector<double> insert;
    std::vector<double> lookup;
};
SResults g_Plain;
SResults g_Api;

QString folderOf(int i)
{
    // File 12345 gives folder 12345 / 1000 = 12, so /bench/folder-012/, and nameOf() gives
    // file-012345.txt. The padding keeps paths and names at one length over the 100 folders.
    return QStringLiteral("/bench/folder-%1/").arg(i / cFilesPerFolder, 3, 10, QLatin1Char('0'));
}
QString nameOf(int i)
{
    return QStringLiteral("file-%1.txt").arg(i, 6, 10, QLatin1Char('0'));
}
QByteArray fileGlobalIDOf(int i)
{
    return QByteArray("FILE-") + QByteArray::number(i);
}
QByteArray versionGlobalIDOf(int i)
{
    return QByteArray("VERSION-") + QByteArray::number(i);
}
const double cCreated = 1600000000000.0;
const QByteArray cCreator("BENCH-DEVICE-0000000000000000000");
const QByteArray cFingerprint(32, 'f');

// The same row values on both sides.
CDBFileEntry fileEntryOf(int i)
{
    // What is not set here, such as the trash time, stays as the entry's constructor leaves it;
    // the plain variant binds it from there through the getVariant calls.
    CDBFileEntry entry;
    entry.setSpaceID(g_SpaceID);
    entry.setCreatorID(cCreator);
    entry.setName(nameOf(i));
    entry.setPath(folderOf(i));
    entry.setGlobalID(fileGlobalIDOf(i));
    entry.setCreated(cCreated);
    entry.setFlags(0);
    return entry;
}
CDBVersionEntry versionEntryOf(int i, unsigned int fileID)
{
    CDBVersionEntry entry;
    entry.setSpaceID(g_SpaceID);
    entry.setFileID(fileID);
    entry.setCreatorID(cCreator);
    entry.setGlobalID(versionGlobalIDOf(i));
    entry.setCreated(cCreated);
    entry.setSize(4096);
    entry.setVersionNo(-1);
    entry.setFlags(0);
    entry.setAddedToSpace(cCreated);
    entry.setFingerprint(cFingerprint);
    return entry;
}

// The look-up by path and name: the one live entry there (a file, so the
// answer is false, with its id set).
unsigned int lookUpFile(CDBAPI &api, const QString &path, const QString &name)
{
    // id starts at 0 so that a name not found can be told apart: BM_Files_CDBAPI takes a 0
    // returned from here as a failure.
    unsigned int id = 0;
    QByteArray globalID;
    api.directoryExists(g_SpaceID, path, name, id, globalID, false);
    return id;
}

// Empties the two tables and makes the space row (ids start again at 1).
bool resetTables(QSqlDatabase db)
{
    QSqlQuery q(db);
    // The && stops at the first statement that fails. The last term stores the new space's ID as
    // well as testing it; it is read back each time because DELETE, unlike TRUNCATE, does not
    // restart the numbering.
    return q.exec(QStringLiteral("TRUNCATE TABLE tbl_file"))
        && q.exec(QStringLiteral("TRUNCATE TABLE tbl_version"))
        && q.exec(QStringLiteral("DELETE FROM tbl_space"))
        && q.exec(
            QStringLiteral("INSERT INTO tbl_space (SpaceName, GlobalID) VALUES ('bench', 'BENCH-SPACE')"))
        && (g_SpaceID = q.lastInsertId().toUInt()) != 0;
}

QSqlDatabase adminConnection()
{
    const QString name = QStringLiteral("bench_admin");
    // The connection stays open between runs under its name, so emptying the tables uses neither
    // of the connections being measured.
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    return BenchSupport::openPlainConnection(name);
}

void report(benchmark::State &state, SResults &results, double insertSeconds, double lookupSeconds)
{
    // With manual time this is the only source of the time shown. Inserts of 100,000 files in 20 s
    // and look-ups in 10 s give 30 s, 5,000 and 10,000 rows/s; a file together with its version
    // counts as one.
    state.SetIterationTime(insertSeconds + lookupSeconds);
    results.insert.push_back(cFiles / insertSeconds);
    results.lookup.push_back(cFiles / lookupSeconds);
    state.counters["insert_rows_per_s"] = cFiles / insertSeconds;
    state.counters["lookup_rows_per_s"] = cFiles / lookupSeconds;
}

// The statement texts exactly as the catalogue builds them.
struct STexts
{
    QString insertFile;
    QString insertVersion;
    QString lookUp;
};
STexts catalogueTexts()
{
    CDBAPI api(QStringLiteral("bench_texts"), QString());
    api.initialize();
    // lastQuery() returns the text with its named placeholders, so it can be prepared again on
    // another connection and bound by name. The texts are copied out before api goes at the end of
    // the function.
    return {api.getPreparedInsertFileEntryQuery().lastQuery(),
        api.getPreparedInsertVersionEntryQuery().lastQuery(),
        api.getPreparedPathExistingFileEntryFlagsQuery().lastQuery()};
}

void BM_Files_PlainQSqlQuery(benchmark::State &state)
{
    const STexts texts = catalogueTexts();
    const QString name = QStringLiteral("bench_plain");
    {
        // The block makes db and the queries go before removeDatabase() below, which expects no
        // copy of the connection to be in use.
        QSqlDatabase db = BenchSupport::openPlainConnection(name);
        QSqlQuery insertFile(db);
        QSqlQuery insertVersion(db);
        QSqlQuery lookUp(db);
        // With an error set here the loop makes no pass, and control falls through to the closing
        // and removal of the connection.
        if (!db.isOpen() || !insertFile.prepare(texts.insertFile)
            || !insertVersion.prepare(texts.insertVersion) || !lookUp.prepare(texts.lookUp)) {
            state.SkipWithError("cannot prepare the plain statements");
        }
        for (auto _ : state) {
            if (!resetTables(adminConnection())) {
                state.SkipWithError("cannot empty the tables");
                break;
            }
            bool ok = true;
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < cFiles && ok; ++i) {
                // Batches open at i = 0, 1000, 2000 and are committed after i = 999, 1999, 2999,
                // so each holds 1,000 files with their versions.
                if (i % cPerTransaction == 0)
                    db.transaction();
                const CDBFileEntry file = fileEntryOf(i);
                insertFile.bindValue(QStringLiteral(":fSpaceID"), *file.getVariantSpaceID());
                insertFile.bindValue(QStringLiteral(":fCreatorID"), *file.getVariantCreatorID());
                insertFile.bindValue(QStringLiteral(":fName"), *file.getVariantName());
                insertFile.bindValue(QStringLiteral(":fPath"), *file.getVariantPath());
                insertFile.bindValue(QStringLiteral(":fFSID"), *file.getVariantFSID());
                insertFile.bindValue(QStringLiteral(":fGlobalID"), *file.getVariantGlobalID());
                insertFile.bindValue(QStringLiteral(":fCreated"), *file.getVariantCreated());
                insertFile.bindValue(QStringLiteral(":fTrashTime"), *file.getVariantTrashTime());
                insertFile.bindValue(QStringLiteral(":fFlags"), *file.getVariantFlags());
                insertFile.bindValue(QStringLiteral(":fNameConfirmed"), *file.getVariantNameConfirmed());
                insertFile.bindValue(
                    QStringLiteral(":fCurrentVersionID"), *file.getVariantCurrentVersionID());
                insertFile.bindValue(
                    QStringLiteral(":fCurrentVersionInFSID"), *file.getVariantCurrentVersionInFSID());
                insertFile.bindValue(QStringLiteral(":fPermissions"), *file.getVariantPermissions());
                ok = insertFile.exec();
                // The file's ID has to be read before the next insertFile.exec(). If the insert
                // failed, ok keeps the version from being written.
                const CDBVersionEntry version = versionEntryOf(i, insertFile.lastInsertId().toUInt());
                insertVersion.bindValue(QStringLiteral(":vSpaceID"), *version.getVariantSpaceID());
                insertVersion.bindValue(QStringLiteral(":vFileID"), *version.getVariantFileID());
                insertVersion.bindValue(QStringLiteral(":vCreatorID"), *version.getVariantCreatorID());
                insertVersion.bindValue(QStringLiteral(":vGlobalID"), *version.getVariantGlobalID());
                insertVersion.bindValue(QStringLiteral(":vCreated"), *version.getVariantCreated());
                insertVersion.bindValue(QStringLiteral(":vSize"), *version.getVariantSize());
                insertVersion.bindValue(QStringLiteral(":vArchiveSize"), *version.getVariantArchiveSize());
                insertVersion.bindValue(QStringLiteral(":vVersionNo"), *version.getVariantVersionNo());
                insertVersion.bindValue(QStringLiteral(":vFlags"), *version.getVariantFlags());
                insertVersion.bindValue(QStringLiteral(":vAddedToSpace"), *version.getVariantAddedToSpace());
                insertVersion.bindValue(QStringLiteral(":vFingerprint"), *version.getVariantFingerprint());
                insertVersion.bindValue(QStringLiteral(":vArchiveTime"), *version.getVariantArchiveTime());
                insertVersion.bindValue(QStringLiteral(":vTrashTime"), *version.getVariantTrashTime());
                insertVersion.bindValue(QStringLiteral(":vDeleterID"), *version.getVariantDeleterID());
                ok = ok && insertVersion.exec() && insertVersion.lastInsertId().toUInt() != 0;
                // commit() stands left of && and so runs whatever ok says; its own failure ends
                // the loop.
                if ((i + 1) % cPerTransaction == 0)
                    ok = db.commit() && ok;
            }
            // Includes the last batch's commit. After a failure the look-up loop makes no pass,
            // since ok is its condition too.
            const double insertSeconds = timer.nsecsElapsed() / 1e9;
            timer.restart();
            for (int i = 0; i < cFiles && ok; ++i) {
                if (i % cPerTransaction == 0)
                    db.transaction();
                lookUp.bindValue(QStringLiteral(":fSpaceID"), g_SpaceID);
                lookUp.bindValue(QStringLiteral(":fPath"), folderOf(i));
                lookUp.bindValue(QStringLiteral(":fName"), nameOf(i));
                // Just one row with a nonzero ID passes: none or two would mean that the path and
                // name do not pick out one live file. next() has to come before value(), which
                // reads the current row.
                ok = lookUp.exec() && lookUp.size() == 1 && lookUp.next() && lookUp.value(0).toUInt() != 0;
                if ((i + 1) % cPerTransaction == 0)
                    ok = db.commit() && ok;
            }
            const double lookupSeconds = timer.nsecsElapsed() / 1e9;
            if (!ok) {
                state.SkipWithError(
                    qPrintable(QStringLiteral("plain statement failed: ") + insertFile.lastError().text()
                        + insertVersion.lastError().text() + lookUp.lastError().text()));
                // Ends the batch a failed statement cut short, so its locks are gone before the
                // tables are emptied for the next run.
                db.rollback();
                break;
            }
            // Reached only by a run with both phases complete, so the medians take in no partial
            // figures.
            report(state, g_Plain, insertSeconds, lookupSeconds);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void BM_Files_CDBAPI(benchmark::State &state)
{
    CDBAPI api(QStringLiteral("bench_api"), QString());
    api.initialize();
    CDBConnection &connection = api.dbConnection();
    try {
        for (auto _ : state) {
            if (!resetTables(adminConnection())) {
                state.SkipWithError("cannot empty the tables");
                break;
            }
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < cFiles; ++i) {
                if (i % cPerTransaction == 0)
                    connection.startTransaction();
                unsigned int fileID = 0;
                api.insertFileEntry(fileEntryOf(i), fileID);
                unsigned int versionID = 0;
                api.insertVersionEntry(versionEntryOf(i, fileID), versionID);
                if (versionID == 0)
                    throw "no version id";
                if ((i + 1) % cPerTransaction == 0)
                    connection.commitTransaction();
            }
            const double insertSeconds = timer.nsecsElapsed() / 1e9;
            timer.restart();
            for (int i = 0; i < cFiles; ++i) {
                if (i % cPerTransaction == 0)
                    connection.startTransaction();
                if (lookUpFile(api, folderOf(i), nameOf(i)) == 0)
                    throw "file not found";
                if ((i + 1) % cPerTransaction == 0)
                    connection.commitTransaction();
            }
            const double lookupSeconds = timer.nsecsElapsed() / 1e9;
            report(state, g_Api, insertSeconds, lookupSeconds);
        }
    } catch (CException *e) {
        // The exception arrives by pointer and is owned by this handler, so it is deleted here,
        // after its text has been handed on.
        state.SkipWithError(e->what());
        delete e;
    } catch (const char *reason) {
        state.SkipWithError(reason);
    }
    // A throw can leave a batch half done; it is rolled back before api is destroyed. After a full
    // run the last batch is committed and there is nothing to undo.
    if (connection.isInTransaction())
        connection.rollbackTransaction();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Comes before the server is started, so that a call such as --help ends without one.
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    if (!server.startOrSkip("bench_dbapi_files"))
        return 0;
    // Alternated, so that drift of the server hits both alike.
    for (int round = 1; round <= cRounds; ++round) {
        // One iteration per registration, three registrations per variant: g_Plain and g_Api each
        // collect up to three values. Manual time makes the library take what report() sets.
        benchmark::RegisterBenchmark("BM_Files_PlainQSqlQuery", BM_Files_PlainQSqlQuery)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark("BM_Files_CDBAPI", BM_Files_CDBAPI)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    // A benchmark filter or a failed run can leave one side empty, and then there is no ratio to
    // print.
    if (!g_Plain.insert.empty() && !g_Api.insert.empty()) {
        const double plainInsert = BenchSupport::median(g_Plain.insert);
        const double apiInsert = BenchSupport::median(g_Api.insert);
        const double plainLookup = BenchSupport::median(g_Plain.lookup);
        const double apiLookup = BenchSupport::median(g_Api.lookup);
        std::printf("\nMedian rows/s over %zu runs each (%d files, one version each, %d per transaction):\n",
            std::min(g_Plain.insert.size(), g_Api.insert.size()), cFiles, cPerTransaction);
        // Above 1 the plain loop is faster: 10,000 against 8,000 rows/s gives 1.25x.
        std::printf("  insert: plain %.0f, CDBAPI %.0f, plain/CDBAPI %.2fx\n", plainInsert, apiInsert,
            plainInsert / apiInsert);
        std::printf("  look-up by path: plain %.0f, CDBAPI %.0f, plain/CDBAPI %.2fx\n", plainLookup,
            apiLookup, plainLookup / apiLookup);
    }
    // The connection exists only if a benchmark got as far as resetTables(). The copy used to
    // close it is gone at the end of its statement, as removeDatabase() needs, and both come
    // before the server stops.
    if (QSqlDatabase::contains(QStringLiteral("bench_admin"))) {
        QSqlDatabase::database(QStringLiteral("bench_admin")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
    }
    server.stop();
    return 0;
}
