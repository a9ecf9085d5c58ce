// The ledger of what waits to be looked at again later on the real server: a row is added once
// (added again, it keeps its looks and its age), replaced whole but for its age, read back with
// everything its kind keeps, looked at on its schedule (due rows the longest due first, across
// spaces or in one, a row ahead of the cap due as well), made due at once, and removed; every kind
// keeps a bounded number of rows per space (the oldest go, told once a spell), also when rows came
// in bulk; a row of a kind no code knows is passed over.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include <QtTest>

#include <memory>

using DBAPITest::CFixture;

Q_DECLARE_METATYPE(ELedgerKind)

namespace {

constexpr qint64 cNow = 1700000000000;
constexpr qint64 cMinute = 60 * 1000;

CDBAPI::SLedgerRow ledgerRow(unsigned int spaceID, ELedgerKind kind, const QByteArray &key, qint64 nextLook)
{
    CDBAPI::SLedgerRow row;
    row.spaceID = spaceID;
    row.kind = kind;
    row.key = key;
    row.nextLookMs = nextLook;
    return row;
}

QByteArrayList keysOf(const QList<CDBAPI::SLedgerRow> &rows)
{
    QByteArrayList keys;
    for (const CDBAPI::SLedgerRow &row : rows)
        keys << row.key;
    return keys;
}

} // namespace

class TestDBAPILedger : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    CDBAPI *m_Api = nullptr;

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("ledger");
        QVERIFY(m_Fixture->isValid());
        m_Api = &m_Fixture->api();
    }
    void init() { QVERIFY(m_Fixture->clear()); }
    void cleanupTestCase() { m_Fixture.reset(); }

    // Everything a kind keeps comes back as it was put; a second add keeps the first, a put
    // replaces all but the row's age.
    void rowsKeepWhatTheirKindKeeps()
    {
        CDBAPI::SLedgerRow row = ledgerRow(7, ELedgerKind::eGivenUpBlob, "V-1", cNow + cMinute);
        row.looks = 2;
        row.cause = 1;
        row.name = QStringLiteral("a file.txt");
        row.size = 300000;
        row.place = "12:34";
        row.detail = "56:78";
        row.counter = 3;
        row.copy.tag = "\"abc-123\"";
        row.copy.size = 300000;
        row.copy.modifiedMs = cNow - 3600000;
        bool added = false;
        QVERIFY(m_Api->ledgerAdd(row, cNow, &added));
        QVERIFY(added);
        CDBAPI::SLedgerRow read;
        QVERIFY(m_Api->ledgerGet(7, ELedgerKind::eGivenUpBlob, "V-1", read));
        QCOMPARE(read.spaceID, 7u);
        QCOMPARE(read.kind, ELedgerKind::eGivenUpBlob);
        QCOMPARE(read.key, QByteArray("V-1"));
        QCOMPARE(read.looks, 2u);
        QCOMPARE(read.nextLookMs, cNow + cMinute);
        QCOMPARE(read.sinceMs, cNow);
        QCOMPARE(read.cause, 1u);
        QCOMPARE(read.name, row.name);
        QCOMPARE(read.size, qint64(300000));
        QCOMPARE(read.place, QByteArray("12:34"));
        QCOMPARE(read.detail, QByteArray("56:78"));
        QCOMPARE(read.counter, 3u);
        QCOMPARE(read.copy.tag, row.copy.tag);
        QCOMPARE(read.copy.size, row.copy.size);
        QCOMPARE(read.copy.modifiedMs, row.copy.modifiedMs);
        // The same key of another kind or space is another row.
        QVERIFY(!m_Api->ledgerGet(7, ELedgerKind::ePassedLogEntry, "V-1", read));
        QVERIFY(!m_Api->ledgerGet(8, ELedgerKind::eGivenUpBlob, "V-1", read));

        // Added again: nothing changes.
        CDBAPI::SLedgerRow again = ledgerRow(7, ELedgerKind::eGivenUpBlob, "V-1", cNow);
        QVERIFY(m_Api->ledgerAdd(again, cNow + 5 * cMinute, &added));
        QVERIFY(!added);
        QVERIFY(m_Api->ledgerGet(7, ELedgerKind::eGivenUpBlob, "V-1", read));
        QCOMPARE(read.looks, 2u);
        QCOMPARE(read.nextLookMs, cNow + cMinute);
        QCOMPARE(read.name, row.name);

        // Put: everything but its age and since when it waits; nothing known is kept as nothing.
        CDBAPI::SLedgerRow put = ledgerRow(7, ELedgerKind::eGivenUpBlob, "V-1", cNow + 9 * cMinute);
        put.looks = 5;
        QVERIFY(m_Api->ledgerPut(put, cNow + 9 * cMinute));
        QVERIFY(m_Api->ledgerGet(7, ELedgerKind::eGivenUpBlob, "V-1", read));
        QCOMPARE(read.looks, 5u);
        QCOMPARE(read.nextLookMs, cNow + 9 * cMinute);
        QCOMPARE(read.sinceMs, cNow);
        QCOMPARE(read.size, qint64(-1));
        QVERIFY(read.copy.isEmpty());
        QVERIFY(read.place.isEmpty());
        // A put of a new key adds it.
        QVERIFY(m_Api->ledgerPut(ledgerRow(7, ELedgerKind::eGivenUpBlob, "V-2", cNow), cNow + 1));
        QVERIFY(m_Api->ledgerGet(7, ELedgerKind::eGivenUpBlob, "V-2", read));
        QCOMPARE(read.sinceMs, cNow + 1);
        // A tag beyond what is kept is not kept at all.
        put.copy.tag = QByteArray(129, 'x');
        QVERIFY(m_Api->ledgerPut(put, cNow));
        QVERIFY(m_Api->ledgerGet(7, ELedgerKind::eGivenUpBlob, "V-1", read));
        QVERIFY(read.copy.tag.isEmpty());

        // Found by what they wait for: the oldest first, of the one space and kind.
        CDBAPI::SLedgerRow waiting = ledgerRow(7, ELedgerKind::eWaitingEvent, "E-2", cNow);
        waiting.detail = "V-0";
        QVERIFY(m_Api->ledgerAdd(waiting, cNow));
        waiting.key = "E-1";
        QVERIFY(m_Api->ledgerAdd(waiting, cNow));
        waiting.spaceID = 8;
        QVERIFY(m_Api->ledgerAdd(waiting, cNow));
        QList<CDBAPI::SLedgerRow> waitingOn;
        QVERIFY(m_Api->ledgerRowsWithDetail(7, ELedgerKind::eWaitingEvent, "V-0", waitingOn));
        QCOMPARE(keysOf(waitingOn), (QByteArrayList {"E-2", "E-1"}));
        QVERIFY(m_Api->ledgerRowsWithDetail(7, ELedgerKind::eGivenUpBlob, "V-0", waitingOn));
        QVERIFY(waitingOn.isEmpty());

        QVERIFY(m_Api->ledgerRemove(7, ELedgerKind::eGivenUpBlob, "V-1"));
        QVERIFY(!m_Api->ledgerGet(7, ELedgerKind::eGivenUpBlob, "V-1", read));
        // Nothing there is no failure.
        QVERIFY(m_Api->ledgerRemove(7, ELedgerKind::eGivenUpBlob, "V-1"));
        int count = -1;
        QVERIFY(m_Api->ledgerCount(7, ELedgerKind::eGivenUpBlob, count));
        QCOMPARE(count, 1);
    }

    // Due rows: those whose next look has come, and those further ahead than the kind's cap (the
    // clock set back), the longest due first, up to the limit; in one space or in all.
    void dueRowsOnTheirSchedule()
    {
        const ELedgerKind passed = ELedgerKind::ePassedLogEntry;
        const qint64 cap = CLedgerSchedule(passed).maxPauseMs();
        QVERIFY(m_Api->ledgerAdd(ledgerRow(1, passed, "1:10", cNow - 1), cNow));
        QVERIFY(m_Api->ledgerAdd(ledgerRow(1, passed, "1:20", cNow - 5 * cMinute), cNow));
        QVERIFY(m_Api->ledgerAdd(ledgerRow(1, passed, "1:30", cNow + cMinute), cNow));
        QVERIFY(m_Api->ledgerAdd(ledgerRow(1, passed, "1:40", cNow + cap + 1), cNow));
        QVERIFY(m_Api->ledgerAdd(ledgerRow(2, passed, "2:10", cNow - 2 * cMinute), cNow));
        // Another kind's due row is not among them.
        QVERIFY(m_Api->ledgerAdd(ledgerRow(1, ELedgerKind::eWaitingEvent, "E1", cNow - cMinute), cNow));
        QList<CDBAPI::SLedgerRow> due;
        QVERIFY(m_Api->ledgerDue(1, passed, cNow, 10, due));
        QCOMPARE(keysOf(due), (QByteArrayList {"1:20", "1:10", "1:40"}));
        QVERIFY(m_Api->ledgerDue(0, passed, cNow, 10, due));
        QCOMPARE(keysOf(due), (QByteArrayList {"1:20", "2:10", "1:10", "1:40"}));
        QVERIFY(m_Api->ledgerDue(0, passed, cNow, 2, due));
        QCOMPARE(keysOf(due), (QByteArrayList {"1:20", "2:10"}));
        qint64 earliest = 0;
        QVERIFY(m_Api->ledgerEarliest(1, passed, earliest));
        QCOMPARE(earliest, cNow - 5 * cMinute);
        QVERIFY(!m_Api->ledgerEarliest(3, passed, earliest));

        // A look that did not settle it: its looks and its next look.
        QVERIFY(m_Api->ledgerLooked(1, passed, "1:20", 1, cNow + 20 * cMinute));
        QVERIFY(m_Api->ledgerDue(1, passed, cNow, 10, due));
        QCOMPARE(keysOf(due), (QByteArrayList {"1:10", "1:40"}));
        CDBAPI::SLedgerRow read;
        QVERIFY(m_Api->ledgerGet(1, passed, "1:20", read));
        QCOMPARE(read.looks, 1u);

        // A start: every row of the space due at once, the looks kept; the other space's stay.
        QVERIFY(m_Api->ledgerLooked(2, passed, "2:10", 0, cNow + 5 * cMinute));
        QVERIFY(m_Api->ledgerDueAtOnce(1, passed, cNow));
        QVERIFY(m_Api->ledgerDue(1, passed, cNow, 10, due));
        QCOMPARE(due.size(), 4);
        QVERIFY(m_Api->ledgerGet(1, passed, "1:20", read));
        QCOMPARE(read.looks, 1u);
        QVERIFY(m_Api->ledgerDue(2, passed, cNow, 10, due));
        QVERIFY(due.isEmpty());
        QVERIFY(m_Api->ledgerDueAtOnce(0, passed, cNow));
        QVERIFY(m_Api->ledgerDue(2, passed, cNow, 10, due));
        QCOMPARE(due.size(), 1);

        // A row of a kind no code knows (a newer program's) is no row of these.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_ledger SET Kind = 99 WHERE SpaceID = 1 AND ItemKey = '1:30'")));
        QList<CDBAPI::SLedgerRow> rows;
        QVERIFY(m_Api->ledgerRows(1, passed, rows));
        QCOMPARE(keysOf(rows), (QByteArrayList {"1:10", "1:20", "1:40"}));
    }

    // Every kind keeps a bounded number of rows per space: each one past the bound drops the
    // space's oldest of the kind (lowest id), the other spaces and kinds keep theirs, the drops of
    // one spell are told once, and a row added again drops nothing.
    void rowsAreBoundedPerSpaceAndKind_data()
    {
        QTest::addColumn<ELedgerKind>("kind");
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("addedAgain");
        QTest::newRow("a blob past the bound") << ELedgerKind::eGivenUpBlob << 1 << false;
        QTest::newRow("three passed entries past the bound") << ELedgerKind::ePassedLogEntry << 3 << false;
        QTest::newRow("a passed entry added again") << ELedgerKind::ePassedLogEntry << 1 << true;
        QTest::newRow("an own entry past the bound") << ELedgerKind::eOwnLogEntry << 2 << false;
    }
    void rowsAreBoundedPerSpaceAndKind()
    {
        QFETCH(ELedgerKind, kind);
        QFETCH(int, extra);
        QFETCH(bool, addedAgain);
        const int bound = CLedgerSchedule::kindOf(kind).maxRowsPerSpace;
        const unsigned int space = 100 + static_cast<unsigned int>(kind);
        const unsigned int other = 200;
        const ELedgerKind otherKind
            = kind == ELedgerKind::eGivenUpBlob ? ELedgerKind::ePassedLogEntry : ELedgerKind::eGivenUpBlob;
        QVERIFY(m_Api->ledgerAdd(ledgerRow(other, kind, "K0", cNow), cNow));
        QVERIFY(m_Api->ledgerAdd(ledgerRow(space, otherKind, "K0", cNow), cNow));
        const auto key = [](int n) { return QByteArray("K") + QByteArray::number(n); };
        // The rows up to the bound, all but the last as a start finds them.
        QStringList values;
        for (int n = 0; n < bound - 1; ++n)
            values << QStringLiteral("(%1, %2, '%3')")
                          .arg(space)
                          .arg(static_cast<unsigned int>(kind))
                          .arg(QString::fromLatin1(key(n)));
        QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey) VALUES ")
            + values.join(QLatin1Char(','))));
        QVERIFY(m_Api->ledgerAdd(ledgerRow(space, kind, key(bound - 1), cNow), cNow));
        TestSupport::LogCapture log;
        if (addedAgain)
            QVERIFY(m_Api->ledgerAdd(ledgerRow(space, kind, key(0), cNow), cNow));
        for (int n = bound; n < bound + extra; ++n)
            QVERIFY(m_Api->ledgerAdd(ledgerRow(space, kind, key(n), cNow), cNow));

        QList<CDBAPI::SLedgerRow> rows;
        QVERIFY(m_Api->ledgerRows(space, kind, rows));
        QCOMPARE(rows.size(), bound);
        QCOMPARE(rows.first().key, key(extra));
        QCOMPARE(rows.last().key, key(bound + extra - 1));
        int count = 0;
        QVERIFY(m_Api->ledgerCount(other, kind, count));
        QCOMPARE(count, 1);
        QVERIFY(m_Api->ledgerCount(space, otherKind, count));
        QCOMPARE(count, 1);
        const QString word = QString::fromLatin1(CLedgerSchedule::kindOf(kind).word);
        const QStringList told = log.lines(QtWarningMsg).filter(QStringLiteral("rows at most"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(
            told.first().contains(QStringLiteral("Space %1 keeps %2 %3").arg(space).arg(bound).arg(word)),
            qPrintable(told.first()));

        // Within the bound again (a row settled), the spell ends: the next drop is told anew.
        QVERIFY(m_Api->ledgerRemove(space, kind, key(bound)));
        QVERIFY(m_Api->ledgerAdd(ledgerRow(space, kind, "again-1", cNow), cNow));
        QVERIFY(m_Api->ledgerAdd(ledgerRow(space, kind, "again-2", cNow), cNow));
        QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("rows at most")).size(), 2);
    }

    // Rows made in bulk (a start's statement) are cut back to the bound of each space, the oldest
    // first; spaces within it and other kinds keep theirs.
    void bulkRowsAreTrimmed()
    {
        const ELedgerKind kind = ELedgerKind::eGivenUpBlob;
        const int bound = CLedgerSchedule::kindOf(kind).maxRowsPerSpace;
        QVERIFY(m_Fixture->exec(QStringLiteral(
            "INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey) SELECT 5, 1, CONCAT('B', seq) FROM "
            "seq_1_to_%1")
                                    .arg(bound + 7)));
        QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey) SELECT 6, 1, "
                                               "CONCAT('B', seq) FROM seq_1_to_3")));
        QVERIFY(m_Fixture->exec(QStringLiteral(
            "INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey) SELECT 5, 2, CONCAT('P', seq) FROM seq_1_to_%1")
                                    .arg(bound + 2)));
        TestSupport::LogCapture log;
        QVERIFY(m_Api->ledgerTrim(kind));
        int count = 0;
        QVERIFY(m_Api->ledgerCount(5, kind, count));
        QCOMPARE(count, bound);
        QList<CDBAPI::SLedgerRow> rows;
        QVERIFY(m_Api->ledgerRows(5, kind, rows));
        QCOMPARE(rows.first().key, QByteArray("B8"));
        QVERIFY(m_Api->ledgerCount(6, kind, count));
        QCOMPARE(count, 3);
        QVERIFY(m_Api->ledgerCount(5, ELedgerKind::ePassedLogEntry, count));
        QCOMPARE(count, bound + 2);
        QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("7 givenUpBlob rows beyond")).size(), 1);
        // Within the bound: nothing more goes, nothing is told.
        QVERIFY(m_Api->ledgerTrim(kind));
        QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("rows beyond")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDBAPILedger)
#include "tst_dbapiledger.moc"
