// The transfer queues: uploads, message downloads, blob downloads and
// server deletions; their row rules, the states the resets move, the
// duplicate blob download and the deletes by file.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBUploadEntry.h"

#include <QSqlError>
#include <QtTest>

using DBAPITest::CFixture;
using TestSupport::thrown;

// Each test puts rows in, mostly with raw SQL, calls the API, and compares the tables read back as
// text. One fixture and its connection serve the whole class, so a hook left set or a transaction
// left open in one test would reach the next.
class TestDBAPITransferQueues : public QObject
{
    Q_OBJECT

private:
    // Made in initTestCase, released in cleanupTestCase and emptied by init before each test or
    // data row.
    std::unique_ptr<CFixture> m_Fixture;
    // Seeded anew by init, so the tests build their expected rows from spaceId and fileId() and
    // not from fixed numbers.
    DBAPITest::SSeeded m_One;
    DBAPITest::SSeeded m_Two;

    CDBAPI &api() { return m_Fixture->api(); }

    // Runs an insert and returns the new row's id, or 0 when the statement fails. LAST_INSERT_ID()
    // is kept per connection, so this holds only while exec and count use the same one.
    unsigned int insertRow(const QString &statement)
    {
        if (!m_Fixture->exec(statement))
            return 0;
        return uint(m_Fixture->count(QStringLiteral("SELECT LAST_INSERT_ID()")));
    }
    // The fixed columns differ from each other (position 7, flags 1, event count 2), so a write to
    // the wrong one shows in the comparison. The file name goes into the statement unescaped: a
    // quote or a %n in it would break the SQL.
    unsigned int addUpload(unsigned int spaceId, unsigned int status, const QString &file)
    {
        return insertRow(
            QStringLiteral("INSERT INTO tbl_transferout (SpaceID, Position, ParentGlobalID, Type, "
                           "File, Status, Flags, EventCount) VALUES (%1, 7, 'P', 42, '%2', %3, 1, 2)")
                .arg(spaceId)
                .arg(file)
                .arg(status));
    }
    unsigned int addMessage(unsigned int spaceId, unsigned int status)
    {
        return insertRow(
            QStringLiteral("INSERT INTO tbl_transferin (SpaceID, File, Status) VALUES (%1, 'm', %2)")
                .arg(spaceId)
                .arg(status));
    }
    // The table takes a blob once per space, as duplicateDownload shows, so a second call with the
    // same pair adds no row.
    unsigned int addDownload(unsigned int spaceId, const QString &globalId)
    {
        return insertRow(
            QStringLiteral("INSERT INTO tbl_transferload (SpaceID, GlobalID, Priority, FileName, "
                           "Size) VALUES (%1, '%2', 0, 'f', 10)")
                .arg(spaceId)
                .arg(globalId));
    }
    unsigned int addDeletion(unsigned int spaceId, const QString &globalId)
    {
        return insertRow(QStringLiteral("INSERT INTO tbl_transferdelete (SpaceID, GlobalID, Status, Flags) "
                                        "VALUES (%1, '%2', 1, 0)")
                             .arg(spaceId)
                             .arg(globalId));
    }
    // Gives one string per row with the columns joined by "|". Ordering by ID puts the rows in the
    // order they were added, which the expected lists rely on.
    QStringList table(const char *columns, const char *table)
    {
        return m_Fixture->rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY ID")
                                   .arg(QLatin1String(columns), QLatin1String(table)));
    }
    QStringList uploads()
    {
        return table("ID, SpaceID, Position, ParentGlobalID, Type, File, Status, Flags, EventCount",
            "tbl_transferout");
    }
    QStringList messages() { return table("ID, SpaceID, File, Status", "tbl_transferin"); }
    QStringList downloads()
    {
        return table("ID, SpaceID, GlobalID, Priority, FileName, Size", "tbl_transferload");
    }
    QStringList deletions()
    {
        // Read as hex because a queued id may hold a zero byte, see addVersionToDelete.
        return table("ID, SpaceID, HEX(GlobalID), Status, Flags", "tbl_transferdelete");
    }
    // A snapshot of all four queues. Taken before and after a refused write, it also shows a
    // change in a queue the call had no business with.
    QStringList everything() { return uploads() + messages() + downloads() + deletions(); }

    // Expects the error for a write that did not hit exactly one row. The null check comes first
    // because the later lines use e. A failing check here returns from this helper only, so the
    // calling test runs on to its next line.
    static void checkRule(const CException *e)
    {
        QVERIFY(e);
        QVERIFY(dynamic_cast<const Exceptions::CDBAPIException *>(e));
        QCOMPARE(e->getPrimaryErrorCode(), 20);
        QCOMPARE(e->getSecondaryErrorCode(), 203);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray("No or multiple entries found."));
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("transferqueues");
        QVERIFY(m_Fixture->isValid());
    }
    void init()
    {
        using namespace DBAPITest;
        QVERIFY(m_Fixture->clear());
        // The same version ids in two spaces: the deletes by file must keep
        // to their own space.
        m_One = m_Fixture->seed({file("/", "a", "FA"), version("FA", "VA1", 1), version("FA", "VA2", 2),
            file("/", "b", "FB"), version("FB", "VB1", 1)});
        // VA1 is here once more, under the file FA2, so a delete that looked at the version id
        // alone would hit both spaces.
        m_Two = m_Fixture->seed({file("/", "a", "FA2"), version("FA2", "VA1", 1)});
        // Stops the test if a space got no id; otherwise rows would be written and expected under
        // space 0.
        QVERIFY(m_One.spaceId && m_Two.spaceId);
    }
    void cleanupTestCase() { m_Fixture.reset(); }

    void insertsStoreTheRow()
    {
        unsigned int upload = 99;
        // The bool is stored as Flags 1 or 0 and the number after it as EventCount, as the second
        // call shows with false and 17. The new id comes back through the last argument.
        QVERIFY(api().insertTransferOut(
            QStringLiteral("PKG"), m_One.spaceId, 42, 42, QStringLiteral("blob-1"), 0, true, 0, upload));
        unsigned int package = 0;
        QVERIFY(api().insertTransferOut(
            QString(), m_One.spaceId, 42, 42, QStringLiteral("PKG"), 0, false, 17, package));
        QVERIFY(upload > 0 && package > upload);
        QCOMPARE(uploads(),
            QStringList({QStringLiteral("%1|%2|0|PKG|42|blob-1|42|1|0").arg(upload).arg(m_One.spaceId),
                QStringLiteral("%1|%2|0||42|PKG|42|0|17").arg(package).arg(m_One.spaceId)}));

        // The ä must come back unchanged, so the text has to keep its encoding on the way in and
        // out.
        const unsigned int message = api().insertTransferIn(m_Two.spaceId, QStringLiteral("msg-ä"), 42);
        QVERIFY(message > 0);
        QCOMPARE(messages(), QStringList({QStringLiteral("%1|%2|msg-ä|42").arg(message).arg(m_Two.spaceId)}));

        // 5000000000 is more than 32 bits hold; cut to 32 bits it would read back as 705032704.
        const unsigned int download = api().insertTransferLoad(
            m_One.spaceId, QStringLiteral("VA1"), 0, QStringLiteral("/x/a"), 5000000000LL, true);
        QVERIFY(download > 0);
        QCOMPARE(downloads(),
            QStringList({QStringLiteral("%1|%2|VA1|0|/x/a|5000000000").arg(download).arg(m_One.spaceId)}));
    }

    void duplicateDownload_data()
    {
        // The value goes in as the last argument of insertTransferLoad: true turns a duplicate
        // into an exception, false into a logged message and the id 0.
        QTest::addColumn<bool>("reportDuplicates");
        QTest::newRow("skipped when filling a space again") << false;
        QTest::newRow("reported to the job manager") << true;
    }
    void duplicateDownload()
    {
        QFETCH(bool, reportDuplicates);
        const unsigned int first = api().insertTransferLoad(
            m_One.spaceId, QStringLiteral("VA1"), 0, QStringLiteral("f"), 1, false);
        QVERIFY(first > 0);
        // The same blob in another space is another job.
        QVERIFY(
            api().insertTransferLoad(m_Two.spaceId, QStringLiteral("VA1"), 0, QStringLiteral("f"), 1, false)
            > first);
        const QStringList before = downloads();
        TestSupport::LogCapture log;
        // Starts at a value other than 0, so the 0 expected below can only have come from the
        // call.
        unsigned int second = 99;
        auto e = thrown([&] {
            // File name and size differ from the first row's, so a duplicate that overwrote the
            // row instead of being refused would show in the comparison with before.
            second = api().insertTransferLoad(
                m_One.spaceId, QStringLiteral("VA1"), 0, QStringLiteral("g"), 2, reportDuplicates);
        });
        QCOMPARE(downloads(), before);
        if (reportDuplicates) {
            QVERIFY(e);
            QVERIFY(dynamic_cast<Exceptions::CDBDuplicateEntryFound *>(e.get()));
            QCOMPARE(e->getPrimaryErrorCode(), 206);
            // 1062 is MySQL's number for a duplicate key.
            QCOMPARE(e->getSecondaryErrorCode(), 1062);
        } else {
            QVERIFY(!e);
            QCOMPARE(second, 0u);
            // With no exception, the log is where the skipped row can still be seen.
            QVERIFY2(log.contains(QStringLiteral("Duplicate entry")), qPrintable(log.text()));
        }
        // The connection is usable afterwards, inside a transaction too.
        api().dbConnection().startTransaction();
        QVERIFY(
            api().insertTransferLoad(m_One.spaceId, QStringLiteral("VA2"), 0, QStringLiteral("f"), 1, false)
            > 0);
        // A duplicate within the open transaction gives 0 and must not undo the VA2 row inserted
        // just before it.
        QCOMPARE(
            api().insertTransferLoad(m_One.spaceId, QStringLiteral("VA2"), 0, QStringLiteral("f"), 1, false),
            0u);
        api().dbConnection().commitTransaction();
        // VA1 in both spaces and VA2 in the first: the two refused inserts added nothing.
        QCOMPARE(downloads().size(), 3);
    }

    void otherErrorsOfTheDownloadInsertPassOn()
    {
        // The hook fails every statement it sees with 1205, MySQL's lock wait timeout. The insert
        // is called with false, which silences duplicates only, so this error must still reach the
        // caller.
        api().dbConnection().setFaultHook([](const QString &, int) {
            return QSqlError(QStringLiteral("injected"), QStringLiteral("lock wait"),
                QSqlError::StatementError, QStringLiteral("1205"));
        });
        auto e = thrown([&] {
            api().insertTransferLoad(m_One.spaceId, QStringLiteral("VA1"), 0, QStringLiteral("f"), 1, false);
        });
        // Taken off before the checks: a failing QVERIFY returns at once and would leave the hook
        // on the connection for the next test.
        api().dbConnection().setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        QVERIFY(dynamic_cast<Exceptions::CDataBaseTransactionError *>(e.get()));
        QVERIFY(downloads().isEmpty());
    }

    // A package stored on the depot: its upload row's state and its look-again row go in one
    // commit, which its look-again row tells (no commit mark); a lost answer of that commit is
    // settled by that row, a refused statement leaves neither, and a row gone changes nothing.
    void packageStoredInOneCommit_data()
    {
        // loss picks the failure to inject, kept tells whether a look-again row is passed along,
        // and stored is the outcome expected from the call.
        QTest::addColumn<QString>("loss");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("stored");
        QTest::newRow("both rows") << "" << true << true;
        // Passes a null pointer for the look-again row; the upload's state must still change.
        QTest::newRow("nothing kept: the state alone") << "" << false << true;
        QTest::newRow("the commit's answer lost") << "commit answer" << true << true;
        QTest::newRow("the look-again row refused") << "ledger refused" << true << false;
        QTest::newRow("the upload row gone") << "row gone" << true << false;
    }

    void packageStoredInOneCommit()
    {
        QFETCH(QString, loss);
        QFETCH(bool, kept);
        QFETCH(bool, stored);
        const unsigned int upload = addUpload(m_One.spaceId, 42, QStringLiteral("PKG1"));
        QVERIFY(upload != 0);
        // The id stays valid as a number but has no row behind it any more.
        if (loss == QLatin1String("row gone"))
            QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_transferout WHERE ID = %1").arg(upload)));
        CDBAPI::SOwnLogKeep keep;
        keep.globalID = "PKG1";
        keep.writtenAt = "17";
        keep.size = 4096;
        // These times need 64 bits. The query on tbl_ledger below looks for both exactly, the
        // second one 60000 ms after the first.
        keep.sinceMs = 1798000000123;
        keep.nextLookMs = keep.sinceMs + 60000;
        // Compared again at the end, to show that no commit mark was added on the way.
        const qlonglong marksBefore = m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_commitmark"));
        CDBConnection &c = api().dbConnection();
        QStringList ran;
        int lost = 0;
        // Set in every case, since it also records the statements in ran, from which the COMMITs
        // are counted further down.
        c.setLostAnswerHook([&](const QString &statement, int) {
            ran << statement;
            // lost++ lets only the first COMMIT report the error 2013, MySQL's lost connection
            // during a query. A later COMMIT would pass, but it would also raise the count in ran.
            if (loss == QLatin1String("commit answer") && statement == QLatin1String("COMMIT") && lost++ == 0)
                return QSqlError(QStringLiteral("injected"), QStringLiteral("lost"),
                    QSqlError::StatementError, QStringLiteral("2013"));
            return QSqlError();
        });
        // Refuses only the insert into tbl_ledger. The change of state belongs to the same
        // transaction, so the upload must still read 42 afterwards.
        c.setFaultHook([&](const QString &statement, int) {
            if (loss == QLatin1String("ledger refused")
                && statement.startsWith(QLatin1String("INSERT INTO tbl_ledger")))
                return QSqlError(QStringLiteral("injected"), QStringLiteral("refused"),
                    QSqlError::StatementError, QStringLiteral("1064"));
            return QSqlError();
        });
        bool result = false;
        auto e = thrown(
            [&] { result = api().markPackageStored(upload, m_One.spaceId, kept ? &keep : nullptr); });
        // Both hooks hold references to locals of this function, so they must be off the
        // connection before the function returns, which any failing check below may cause.
        c.setLostAnswerHook(CDBConnection::FaultHook());
        c.setFaultHook(CDBConnection::FaultHook());
        // A false result and an exception both count as not stored.
        QCOMPARE(result && !e, stored);
        QVERIFY(!c.isInTransaction());
        // MAX over no rows is NULL, so COALESCE gives 0 for a deleted upload, which differs from
        // both states used here, 42 and 777.
        const qlonglong state = m_Fixture->count(
            QStringLiteral("SELECT COALESCE(MAX(Status), 0) FROM tbl_transferout WHERE ID = %1").arg(upload));
        const qlonglong ledger = m_Fixture->count(QStringLiteral(
            "SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 3 AND ItemKey = 'PKG1' AND Place = '17' "
            "AND Since = %1 AND NextLook = %2 AND Size = 4096")
                                                      .arg(keep.sinceMs)
                                                      .arg(keep.nextLookMs));
        if (loss == QLatin1String("row gone"))
            QCOMPARE(state, qlonglong(0));
        else
            QCOMPARE(state, stored ? qlonglong(777) : qlonglong(42));
        // The look-again row exists only where one was passed and the whole commit went through.
        QCOMPARE(ledger, stored && kept ? qlonglong(1) : qlonglong(0));
        // One commit, told by its own row where one is kept.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_commitmark")), marksBefore);
        // Holds for the lost answer too: the call finds its row already there and does not commit
        // a second time.
        if (stored && kept)
            QCOMPARE(ran.count(QStringLiteral("COMMIT")), 1);
        // Every data row uses the same key and times, so a ledger row left behind would match the
        // query of the next one.
        QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_ledger")));
        QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_transferout")));
    }

    // Writes that need exactly one row: the row's own id and space, an
    // unknown id, and (where a space is given) the id with another space.
    void rowRules_data()
    {
        // 0 to 2 act on an upload (position, state, delete), 3 and 4 on a message (state, delete).
        QTest::addColumn<int>("operation");
        // 0 is the row itself, 1 an unknown id, 2 the right id with the other space, and 3 writes
        // the position the row already has.
        QTest::addColumn<int>("target");
        // Empty means the call must throw and change nothing, "-" means the table must be empty
        // afterwards. Anything else is the row expected, with %1 for its id and %2 for its space.
        QTest::addColumn<QString>("expected");
        const QString upload = QStringLiteral("%1|%2|7|P|42|u|42|1|2");
        QTest::newRow("upload position") << 0 << 0 << QStringLiteral("%1|%2|123456789012|P|42|u|42|1|2");
        QTest::newRow("upload position, unknown") << 0 << 1 << QString();
        // MySQL by default counts only rows whose values really change, so writing 7 over 7 can
        // look like no row found. The call must succeed all the same.
        QTest::newRow("upload position, unchanged") << 0 << 3 << upload;
        QTest::newRow("upload state") << 1 << 0 << QStringLiteral("%1|%2|7|P|42|u|777|1|2");
        QTest::newRow("upload state, unknown") << 1 << 1 << QString();
        QTest::newRow("delete upload") << 2 << 0 << QStringLiteral("-");
        QTest::newRow("delete upload, unknown") << 2 << 1 << QString();
        QTest::newRow("delete upload, other space") << 2 << 2 << QString();
        QTest::newRow("message state") << 3 << 0 << QStringLiteral("%1|%2|m|3");
        QTest::newRow("message state, unknown") << 3 << 1 << QString();
        QTest::newRow("message state, other space") << 3 << 2 << QString();
        QTest::newRow("delete message") << 4 << 0 << QStringLiteral("-");
        QTest::newRow("delete message, unknown") << 4 << 1 << QString();
        QTest::newRow("delete message, other space") << 4 << 2 << QString();
    }
    void rowRules()
    {
        QFETCH(int, operation);
        QFETCH(int, target);
        QFETCH(QString, expected);
        const bool onUploads = operation < 3;
        const unsigned int row
            = onUploads ? addUpload(m_One.spaceId, 42, QStringLiteral("u")) : addMessage(m_One.spaceId, 42);
        const QStringList before = everything();
        // The queue holds just the one row added above, so 100 past its id is surely free.
        const unsigned int id = target == 1 ? row + 100 : row;
        const unsigned int spaceId = target == 2 ? m_Two.spaceId : m_One.spaceId;
        bool result = false;
        auto e = thrown([&] {
            switch (operation) {
            case 0:
                // 123456789012 does not fit into 32 bits, so a position narrowed on the way would
                // show.
                result = api().updateTransferOutPosition(target == 3 ? 7 : 123456789012ULL, id);
                break;
            case 1:
                result = api().updateTransferOutState(777, id);
                break;
            case 2:
                result = api().deleteTransferOut(spaceId, id);
                break;
            case 3:
                result = api().updateTransferInState(spaceId, id, 3);
                break;
            default:
                result = api().deleteTransferIn(spaceId, id);
            }
        });
        if (expected.isEmpty()) {
            checkRule(e.get());
            QCOMPARE(everything(), before);
            return;
        }
        QVERIFY(!e);
        QVERIFY(result);
        const QStringList after = onUploads ? uploads() : messages();
        if (expected == QLatin1String("-"))
            QVERIFY(after.isEmpty());
        else
            QCOMPARE(after, QStringList({expected.arg(row).arg(m_One.spaceId)}));
    }

    void uploadsAfterTheReset()
    {
        const unsigned int waiting = addUpload(m_One.spaceId, 42, QStringLiteral("w"));
        // The only row the reset moves, from 43 to 42. States 42, 777 and 5 stay as they are.
        const unsigned int failed = addUpload(m_Two.spaceId, 43, QStringLiteral("f"));
        // The ü shows below that the file comes back as its UTF-8 bytes, c3 bc.
        const unsigned int uploaded = addUpload(m_One.spaceId, 777, QStringLiteral("ü"));
        const unsigned int other = addUpload(m_One.spaceId, 5, QStringLiteral("o"));
        QVERIFY(api().resetTransferOutState());
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT ID, Status FROM tbl_transferout ORDER BY ID")),
            QStringList({QStringLiteral("%1|42").arg(waiting), QStringLiteral("%1|42").arg(failed),
                QStringLiteral("%1|777").arg(uploaded), QStringLiteral("%1|5").arg(other)}));

        // An entry already in the list, to show that loading appends behind it. It lives on the
        // stack, so the loop below starts at 1 and must not delete it.
        CDBUploadEntry kept;
        QList<CDBUploadEntry *> list {&kept};
        QVERIFY(api().getAllUploads(list));
        QVERIFY(!api().dbConnection().isInTransaction());
        // kept and three loaded rows: the row in state 5 is not loaded.
        QCOMPARE(list.size(), 4);
        QCOMPARE(list.at(0), &kept);
        QStringList got;
        for (int i = 1; i < list.size(); ++i) {
            const CDBUploadEntry *u = list.at(i);
            QVERIFY(u->getTimeStamp().isNull());
            got << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                       .arg(u->getID())
                       .arg(u->getSpaceID())
                       .arg(u->getType())
                       .arg(u->getStatus())
                       .arg(u->getPosition())
                       .arg(u->getFlags())
                       .arg(u->getEventCount())
                       .arg(QString::fromLatin1(u->getParentGlobalID().toHex()),
                           QString::fromLatin1(u->getFile().toHex()));
            // The loaded entries belong to the caller.
            delete u;
        }
        // The last two fields are hex: 50 is the parent "P", 77 is "w" and 66 is "f".
        QCOMPARE(got,
            QStringList({QStringLiteral("%1|%2|42|42|7|1|2|50|77").arg(waiting).arg(m_One.spaceId),
                QStringLiteral("%1|%2|42|42|7|1|2|50|66").arg(failed).arg(m_Two.spaceId),
                QStringLiteral("%1|%2|42|777|7|1|2|50|c3bc").arg(uploaded).arg(m_One.spaceId)}));

        // Nothing to load: true, the list as it was.
        m_Fixture->exec(QStringLiteral("DELETE FROM tbl_transferout"));
        QList<CDBUploadEntry *> empty;
        QVERIFY(api().getAllUploads(empty));
        QVERIFY(empty.isEmpty());
    }

    // A blob part's row: recorded before the packing, its confirmed size and its version kept,
    // never read as an upload, gone with its delete.
    void blobPartRows()
    {
        const QString name = QStringLiteral("00112233445566778899AABBCCDDEEFF_part");
        const unsigned int waiting = addUpload(m_One.spaceId, 42, QStringLiteral("w"));
        unsigned int part = 0;
        // The new row starts with type 44, state 50, position 0 and no parent, as the row of the
        // second part still shows below.
        QVERIFY(api().insertBlobPart(m_One.spaceId, name, part));
        unsigned int other = 0;
        QVERIFY(api().insertBlobPart(
            m_Two.spaceId, QStringLiteral("FFEEDDCCBBAA99887766554433221100_part"), other));
        QVERIFY(part > waiting && other > part);
        // The confirmed size is kept in the position column, and 5000000000 needs more than 32
        // bits.
        QVERIFY(api().updateTransferOutPosition(5000000000ULL, part));
        // The version goes as text into ParentGlobalID, which is why it is read back as "77".
        QVERIFY(api().setBlobPartVersion(part, 77));
        // A recording tried again finds its version there.
        QVERIFY(api().setBlobPartVersion(part, 77));
        // Not a part's row, or no row: nothing written.
        QVERIFY(!api().setBlobPartVersion(waiting, 78));
        QVERIFY(!api().setBlobPartVersion(other + 100, 79));
        // The upload still has its parent "P", so the refused version 78 did not reach it.
        QCOMPARE(uploads(),
            QStringList({QStringLiteral("%1|%2|7|P|42|w|42|1|2").arg(waiting).arg(m_One.spaceId),
                QStringLiteral("%1|%2|5000000000|77|44|%3|50|0|0").arg(part).arg(m_One.spaceId).arg(name),
                QStringLiteral("%1|%2|0||44|FFEEDDCCBBAA99887766554433221100_part|50|0|0")
                    .arg(other)
                    .arg(m_Two.spaceId)}));

        // The upload reload and its reset pass the parts by.
        QVERIFY(api().resetTransferOutState());
        QList<CDBUploadEntry *> read;
        QVERIFY(api().getAllUploads(read));
        // Only the upload in state 42 is read; both parts are in state 50.
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first()->getID(), waiting);
        qDeleteAll(read);
        // qDeleteAll frees the entries but leaves their pointers in the list, so it has to be
        // cleared before it is filled again.
        read.clear();

        // Takes no space: the parts of both spaces come back in one list, in the order of their
        // ids.
        QVERIFY(api().getBlobParts(read));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0)->getID(), part);
        QCOMPARE(read.at(0)->getSpaceID(), m_One.spaceId);
        QCOMPARE(read.at(0)->getPosition(), 5000000000ULL);
        QCOMPARE(read.at(0)->getParentGlobalID(), QByteArray("77"));
        QCOMPARE(read.at(0)->getFile(), name.toLatin1());
        QCOMPARE(read.at(1)->getID(), other);
        // A part without a recorded version yet reads back with an empty parent.
        QVERIFY(read.at(1)->getParentGlobalID().isEmpty());
        qDeleteAll(read);
        read.clear();

        QVERIFY(api().deleteTransferOut(m_One.spaceId, part));
        QVERIFY(api().getBlobParts(read));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first()->getID(), other);
        qDeleteAll(read);
    }

    void uploadsReadInTheCallersTransaction()
    {
        addUpload(m_One.spaceId, 42, QStringLiteral("w"));
        CDBConnection &c = api().dbConnection();
        c.startTransaction();
        QList<CDBUploadEntry *> list;
        QVERIFY(api().getAllUploads(list));
        // getAllUploads must not commit or end a transaction it did not start; outside of one it
        // opens and closes its own, as uploadsAfterTheReset checks.
        QVERIFY(c.isInTransaction());
        c.rollbackTransaction();
        QCOMPARE(list.size(), 1);
        qDeleteAll(list);

        // A failure anywhere in its own transaction leaves none open.
        for (const QString &failing :
            {QStringLiteral("START TRANSACTION"), QStringLiteral("SELECT"), QStringLiteral("COMMIT")}) {
            // Refuses each statement that begins with the given word, so the load fails in turn at
            // its start, while reading and at its commit.
            c.setFaultHook([&](const QString &statement, int) {
                return statement.startsWith(failing) ? QSqlError(QStringLiteral("injected"),
                           QStringLiteral("refused"), QSqlError::StatementError, QStringLiteral("1064"))
                                                     : QSqlError();
            });
            QList<CDBUploadEntry *> failed;
            auto e = thrown([&] { api().getAllUploads(failed); });
            // The hook refers to the loop variable, so it comes off within the same pass.
            c.setFaultHook(CDBConnection::FaultHook());
            QVERIFY2(e, qPrintable(failing));
            QVERIFY(!c.isInTransaction());
            // A refused COMMIT comes after the reading, so entries may already be in the list.
            qDeleteAll(failed);
        }
    }

    void messageResets()
    {
        const unsigned int handling = addMessage(m_One.spaceId, 3);
        const unsigned int aside = addMessage(m_One.spaceId, 5);
        const unsigned int asideOther = addMessage(m_Two.spaceId, 5);
        const unsigned int waiting = addMessage(m_Two.spaceId, 42);
        QVERIFY(api().resetTransferInState());
        // Space two's row in state 5 stays, so the first reset leaves that state alone; it is this
        // call, limited to space one, that moves the other such row to 42.
        QVERIFY(api().resetTransferInStateUpdate(m_One.spaceId));
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT ID, Status FROM tbl_transferin ORDER BY ID")),
            QStringList({QStringLiteral("%1|42").arg(handling), QStringLiteral("%1|42").arg(aside),
                QStringLiteral("%1|5").arg(asideOther), QStringLiteral("%1|42").arg(waiting)}));
    }

    // The deletes whose row check decides the result and never throws.
    void checkedDeletes_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("result");
        // rows: how many matching rows of space one there are (space two
        // always holds one that must stay).
        for (int operation = 0; operation < 3; ++operation) {
            // The index is the operation number used in checkedDeletes.
            const char *names[] = {"upload", "download", "deletion"};
            QTest::addRow("%s, one row", names[operation]) << operation << 1 << true;
            QTest::addRow("%s, none", names[operation]) << operation << 0 << false;
        }
        // Two matching rows are both deleted, yet the result is false, since it is true for
        // exactly one. Downloads have no such case because their queue refuses the same blob twice
        // in a space.
        QTest::addRow("upload, two rows") << 0 << 2 << false;
        QTest::addRow("deletion, two rows") << 2 << 2 << false;
    }
    void checkedDeletes()
    {
        QFETCH(int, operation);
        QFETCH(int, rows);
        QFETCH(bool, result);
        const QString id = QStringLiteral("VA1");
        for (int i = 0; i < rows; ++i) {
            if (operation == 0)
                addUpload(m_One.spaceId, 42, id);
            else if (operation == 1)
                addDownload(m_One.spaceId, id);
            else
                addDeletion(m_One.spaceId, id);
        }
        // One row with the same id in each queue of the other space, which no delete for space one
        // may touch.
        addUpload(m_Two.spaceId, 42, id);
        addDownload(m_Two.spaceId, id);
        addDeletion(m_Two.spaceId, id);
        bool got = false;
        auto e = thrown([&] {
            if (operation == 0)
                got = api().deleteTransferOutEntry(m_One.spaceId, id.toUtf8());
            else if (operation == 1)
                got = api().deleteTransferLoadEntry(m_One.spaceId, id.toUtf8());
            else
                got = api().deleteTransferDeleteEntry(m_One.spaceId, id.toUtf8());
        });
        QVERIFY(!e);
        QCOMPARE(got, result);
        // Every matching row of space one is gone, space two's stay.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT (SELECT COUNT(*) FROM tbl_transferout) + (SELECT "
                                                 "COUNT(*) FROM tbl_transferload) + (SELECT COUNT(*) FROM "
                                                 "tbl_transferdelete)")),
            3);
    }

    void deletesByFile_data()
    {
        QTest::addColumn<bool>("uploadsQueue");
        QTest::newRow("uploads") << true;
        QTest::newRow("downloads") << false;
    }
    void deletesByFile()
    {
        QFETCH(bool, uploadsQueue);
        // The version id is the File of an upload but the GlobalID of a download. These two
        // lambdas hide that, so the same steps run on either queue.
        auto add = [&](unsigned int spaceId, const char *globalId) {
            return uploadsQueue ? addUpload(spaceId, 42, QLatin1String(globalId))
                                : addDownload(spaceId, QLatin1String(globalId));
        };
        auto deleteByFile = [&](unsigned int spaceId, unsigned int fileId) {
            return uploadsQueue ? api().deleteTransferOutEntriesByFileID(spaceId, fileId)
                                : api().deleteTransferLoadEntriesByFileID(spaceId, fileId);
        };
        add(m_One.spaceId, "VA1");
        add(m_One.spaceId, "VA2");
        const unsigned int otherFile = add(m_One.spaceId, "VB1");
        const unsigned int otherSpace = add(m_Two.spaceId, "VA1");
        // The queues hold version ids, not file ids. FA has the versions VA1 and VA2, so those two
        // rows of space one go; VB1 belongs to FB, and the last VA1 to the other space.
        QVERIFY(deleteByFile(m_One.spaceId, m_One.fileId("FA")));
        const QString ids = uploadsQueue ? QStringLiteral("SELECT ID FROM tbl_transferout ORDER BY ID")
                                         : QStringLiteral("SELECT ID FROM tbl_transferload ORDER BY ID");
        QCOMPARE(
            m_Fixture->rows(ids), QStringList({QString::number(otherFile), QString::number(otherSpace)}));
        // Nothing left of that file: false, and nothing else touched.
        QVERIFY(!deleteByFile(m_One.spaceId, m_One.fileId("FA")));
        QCOMPARE(
            m_Fixture->rows(ids), QStringList({QString::number(otherFile), QString::number(otherSpace)}));
    }

    void addVersionToDelete_data()
    {
        QTest::addColumn<QByteArray>("globalId");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("queued");
        // A small m at the end is queued; only the capital M marks a message file.
        QTest::newRow("version") << QByteArray("V123m") << false << true;
        QTest::newRow("published copy") << QByteArray("V123") << true << true;
        QTest::newRow("message file") << QByteArray("V123M") << false << false;
        // The length is given because the text would otherwise end at the zero byte. The part
        // before the zero is "V1M", which ends in M, so nothing is queued.
        QTest::newRow("message file, bytes after a zero") << QByteArray("V1M\0zz", 6) << false << false;
        // Here the part before the zero is "V1", so the M behind it does not count and the id is
        // queued.
        QTest::newRow("zero byte before the M") << QByteArray("V1\0M", 4) << false << true;
    }
    void addVersionToDelete()
    {
        QFETCH(QByteArray, globalId);
        QFETCH(bool, flag);
        QFETCH(bool, queued);
        // Returns true for a message file as well: leaving it out of the queue is not a failure.
        QVERIFY(api().addVersionToDelete(m_Two.spaceId, globalId, flag));
        const QStringList rows = m_Fixture->rows(QStringLiteral(
            "SELECT SpaceID, HEX(GlobalID), Status, Flags, Created IS NOT NULL FROM tbl_transferdelete"));
        if (!queued) {
            QVERIFY(rows.isEmpty());
            return;
        }
        // The whole id is stored, including what follows a zero byte: "V1\0M" reads back as
        // 5631004D. toUpper is needed because HEX() writes capitals and toHex() small letters.
        QCOMPARE(rows,
            QStringList({QStringLiteral("%1|%2|1|%3|1")
                             .arg(m_Two.spaceId)
                             .arg(QString::fromLatin1(globalId.toHex().toUpper()))
                             .arg(flag ? 1 : 0)}));
    }
};

// Runs the tests with a core application and no GUI. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDBAPITransferQueues)
#include "tst_dbapitransferqueues.moc"
