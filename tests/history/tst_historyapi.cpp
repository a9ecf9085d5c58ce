// The history tables: storing a row with its meta rows, flags, deletes, the display readers and
// pruning while the program runs.
#include "DBAPITestSupport.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CHistoryItem.h"

#include <QtTest>

#include <memory>

using DBAPITest::CFixture;

// Runs CDBHistoryAPI against a real database and checks the outcome twice: through the API's own
// readers and through plain SQL sent by the fixture. The fixture and the API object are made once
// and shared by the tests; QtTest calls init() before each test function and each data row, so the
// tests can count rows in absolute numbers. The tests build a CHistoryItem with item(), store it,
// and then work with the key that storing writes back into it. The two pruning tests skip that
// road and fill the tables by SQL, because they need thousands of rows.
class TestHistoryAPI : public QObject
{
    Q_OBJECT

private:
    // Declared before m_Api, so that on destruction the API object goes before the fixture whose
    // database it works on. cleanupTestCase() keeps the same order by hand.
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBHistoryAPI> m_Api;

    // Fills the columns by number: 0 space, 1 creator, 2 type, 3 time, 4 flags, 5 file, 6 version;
    // storing adds the key as column 7. The argument order differs between the accessors:
    // setData() takes the column last, data() takes it first, so data(7, 63) reads the key. A file
    // or version of 0 stands for none and ends up as NULL in the table.
    static CHistoryItem item(quint32 space, quint32 type, qint64 ms, int flags, const QString &text,
        quint32 file = 0, quint32 version = 0)
    {
        CHistoryItem i;
        i.setData(space, 63, 0);
        i.setData(QStringLiteral("DEV"), 63, 1);
        i.setData(type, 63, 2);
        i.setData(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), 63, 3);
        i.setData(flags, 63, 4);
        i.setData(file, 63, 5);
        i.setData(version, 63, 6);
        i.setData(text, 0, 0);
        return i;
    }

    // Keeps the order of the entries, so a comparison with its result checks the sorting of a
    // reader as well as its choice.
    QList<unsigned int> ids(const QList<CDBHistoryEntry> &entries)
    {
        QList<unsigned int> list;
        for (const auto &e : entries)
            list << e.getID();
        return list;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("historyapi");
        // Checked before the API object is built, as that one needs the name of a usable database.
        QVERIFY(m_Fixture->isValid());
        m_Api = std::make_unique<CDBHistoryAPI>(QStringLiteral("historyFactory"), m_Fixture->dataBaseName());
    }
    void init() { QVERIFY(m_Fixture->clear()); }
    void cleanupTestCase()
    {
        m_Api.reset();
        m_Fixture.reset();
    }

    // The time of 1250 ms is not a whole second, so the test also shows that milliseconds survive
    // the way into the table and back.
    void storesRowMetasAndId()
    {
        CHistoryItem i = item(1, 49, 1250, 8, QStringLiteral("a renamed to b."));
        i.addMetaItem(CHistoryMetaItem(QStringLiteral("newName"), QStringLiteral("b")));
        QVERIFY(m_Api->historyItemToDatabase(i));
        // The key comes from the item itself: historyItemToDatabase() writes it there after the
        // insert.
        const unsigned int id = i.data(7, 63).toUInt();
        QVERIFY(id > 0);
        // IFNULL makes a stored NULL visible as 'null'; a file or version written as 0 would show
        // up as 0 and fail here.
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT ID, SpaceID, CreatorID, Type, CreationTime, Flags, "
                                    "IFNULL(FileID,'null'), IFNULL(VersionID,'null') FROM tbl_history")),
            QStringList {QStringLiteral("%1|1|DEV|49|1250|8|null|null").arg(id)});
        // The text has no column in tbl_history. It becomes a meta row named MsgTxt, written ahead
        // of the metas added to the item, which the order by ID checks.
        QCOMPARE(
            m_Fixture->rows(QStringLiteral("SELECT Name, Value, HistoryID FROM tbl_historymeta ORDER BY ID")),
            (QStringList {QStringLiteral("MsgTxt|a renamed to b.|%1").arg(id),
                QStringLiteral("newName|b|%1").arg(id)}));
        // Read back: no file and no version are 0.
        const QList<CDBHistoryEntry> listed = m_Api->getAllHistoryEntries(10);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().getFileID(), 0u);
        QCOMPARE(listed.first().getVersionID(), 0u);
        QCOMPARE(listed.first().getMsgTxt(), QStringLiteral("a renamed to b."));
        QCOMPARE(listed.first().getCreationTime(), QDateTime::fromMSecsSinceEpoch(1250, Qt::UTC));
    }

    // With an empty text the history row is still written, but no meta row at all: newName is
    // dropped along with the missing MsgTxt, hence 0 and not 1. The two readers called here leave
    // such a row out.
    void emptyTextWritesNoMeta()
    {
        CHistoryItem i = item(1, 43, 5000, 0, QString());
        i.addMetaItem(CHistoryMetaItem(QStringLiteral("newName"), QStringLiteral("x")));
        QVERIFY(m_Api->historyItemToDatabase(i));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), 1);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta")), 0);
        QVERIFY(m_Api->getAllHistoryEntries(10).isEmpty());
        QVERIFY(m_Api->getAllNewHistoryEntries().isEmpty());
    }

    void duplicateInOwnTransactionLeavesNothing()
    {
        CHistoryItem first = item(1, 45, 7000, 8, QStringLiteral("x deleted."), 3, 4);
        QVERIFY(m_Api->historyItemToDatabase(first));
        // A new item with the same values, since the first one already carries its key; the zero
        // key checked below would otherwise prove nothing.
        CHistoryItem again = item(1, 45, 7000, 8, QStringLiteral("x deleted."), 3, 4);
        QVERIFY(!m_Api->historyItemToDatabase(again));
        QCOMPARE(again.data(7, 63).toUInt(), 0u);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), 1);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta")), 1);
        // The call opened the transaction itself, so it also has to end it when the insert is
        // refused. Left open, it would swallow the next writes on this connection.
        QVERIFY(!m_Api->dbConnection().isInTransaction());
    }

    // The same clash as in the test before, but inside a transaction that the caller started.
    // Returning false would hide from the caller that its unit of work is incomplete, so here the
    // error is thrown.
    void duplicateInCallersTransactionRaises()
    {
        CHistoryItem first = item(1, 45, 8000, 8, QStringLiteral("y"), 3, 4);
        QVERIFY(m_Api->historyItemToDatabase(first));
        m_Api->dbConnection().startTransaction();
        CHistoryItem again = item(1, 45, 8000, 8, QStringLiteral("y"), 3, 4);
        // Exceptions are thrown as pointers, and whoever catches one has to delete it. It is kept
        // outside the catch block so that the test can first check that there was one.
        CException *raised = nullptr;
        try {
            m_Api->historyItemToDatabase(again);
        } catch (CException *e) {
            raised = e;
        }
        QVERIFY(raised);
        delete raised;
        // The caller decides: its transaction is still open.
        QVERIFY(m_Api->dbConnection().isInTransaction());
        m_Api->dbConnection().rollbackTransaction();
        // The first row was committed before the transaction began, so the rollback leaves it
        // alone.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), 1);
    }

    void displayReaders()
    {
        // Ten displayable rows; ties of time go to the higher id.
        QList<unsigned int> made;
        // n / 2 gives the rows pairwise equal times: 0 and 1 at 0 ms, up to 8 and 9 at 4000 ms.
        // Flags alternate between 8 and 9, and the file number 100 + n keeps the two rows of a
        // pair from being duplicates.
        for (int n = 0; n < 10; ++n) {
            CHistoryItem i = item(1, 45, 1000 * (n / 2), 8 + (n % 2), QStringLiteral("t%1").arg(n), 100 + n);
            QVERIFY(m_Api->historyItemToDatabase(i));
            made << i.m_HistoryID;
        }
        // Rows 9 and 8 share 4000 ms, 7 and 6 share 3000 ms. Of the pair at 2000 ms only row 5
        // fits into the limit, as its id is higher than that of row 4.
        const QList<unsigned int> newest5 {made[9], made[8], made[7], made[6], made[5]};
        QCOMPARE(ids(m_Api->getAllHistoryEntries(5)), newest5);
        // A row without its text among the newest five: four come back, not the sixth.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("DELETE FROM tbl_historymeta WHERE HistoryID = %1").arg(made[7])));
        // The limit is applied to the rows before the missing text is noticed: 9, 8, 7, 6 and 5
        // are taken, 7 falls out, and row 4 does not move up.
        QCOMPARE(m_Api->getAllHistoryEntries(5).size(), 4);
        // Another limit on the same object is honoured.
        QCOMPARE(m_Api->getAllHistoryEntries(20).size(), 9);
        // Deleted rows are never shown; flags 9 is displayable but not new.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_history SET Flags = 12 WHERE ID = %1").arg(made[9])));
        QVERIFY(!ids(m_Api->getAllHistoryEntries(20)).contains(made[9]));
        const QList<unsigned int> fresh = ids(m_Api->getAllNewHistoryEntries());
        // The even rows 0, 2, 4, 6 and 8 have flags 8. The row that lost its text (7) and the one
        // set to 12 (9) are both odd, so neither changes this number.
        QCOMPARE(fresh.size(), 5);
        for (unsigned int id : fresh)
            QCOMPARE(
                m_Fixture->count(QStringLiteral("SELECT Flags FROM tbl_history WHERE ID = %1").arg(id)), 8);
        // New with text plus undisplayable, newest first.
        CHistoryItem hidden = item(1, 43, 99000, 0, QString());
        QVERIFY(m_Api->historyItemToDatabase(hidden));
        // Six rows qualify, the five new ones and the hidden one, so the limit of 3 cuts the
        // mixture as a whole. The hidden row's 99000 ms puts it first.
        const QList<CDBHistoryEntry> mixed = m_Api->getAllNewAndUndisplayableHistoryEntries(3);
        QCOMPARE(mixed.size(), 3);
        QCOMPARE(mixed.first().getID(), hidden.m_HistoryID);
        QVERIFY(mixed.first().getMsgTxt().isEmpty());
    }

    void flags()
    {
        CHistoryItem i = item(1, 45, 3000, 8, QStringLiteral("f"));
        QVERIFY(m_Api->historyItemToDatabase(i));
        // This call adds bits to what is there: 8 | 2 = 10. setEntryFlags() below replaces the
        // value, so the same argument 2 then leaves 2.
        QVERIFY(m_Api->updateHistoryFlagsByIDs({i.m_HistoryID}, 2));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT Flags FROM tbl_history")), 10);
        QVERIFY(m_Api->setEntryFlags(i.m_HistoryID, 2));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT Flags FROM tbl_history")), 2);
        // An empty id list touches nothing.
        QVERIFY(m_Api->updateHistoryFlagsByIDs({}, 4));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT Flags FROM tbl_history")), 2);
    }

    void deletes()
    {
        QList<QVariant> made;
        // The three in the middle are the types of CHistoryFactoryKept(); 45 and 43 are not, so
        // rows 0 and 4 can be deleted by the call that spares errors.
        const quint32 types[] = {45, 54, 56, 25, 43};
        for (int n = 0; n < 5; ++n) {
            CHistoryItem i = item(1, types[n], 1000 + n, 8, QStringLiteral("d%1").arg(n));
            QVERIFY(m_Api->historyItemToDatabase(i));
            made << i.m_HistoryID;
        }
        // An empty id list deletes no history row, negated or not.
        QVERIFY(m_Api->deleteHistoryEntriesExceptErrorsByIDs({}, CHistoryFactoryKept(), true));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), 5);
        QVERIFY(m_Api->deleteHistoryEntriesExceptErrorsByIDs({made[0]}, CHistoryFactoryKept(), true));
        // Row 0 (listed) and the kept types 54, 56, 25 stay; row 4 (type 43) goes with its meta.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), 4);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta")), 4);
        // With false the listed rows go: row 1, although its type 54 is one the other call spares.
        // This call looks at ids alone.
        QVERIFY(m_Api->deleteHistoryEntriesByIDs({made[1]}, false));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), 3);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta")), 3);
        // With true the list names what stays. Rows 0 and 3 go, and row 2 is left.
        QVERIFY(m_Api->deleteHistoryEntriesByIDs({made[2]}, true));
        QCOMPARE(
            m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_history")), QStringList {made[2].toString()});
        QVERIFY(m_Api->deleteAllHistoryEntries());
        // The second call meets empty tables and must succeed as well.
        QVERIFY(m_Api->deleteAllHistoryEntries());
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta")), 0);
    }

    // Of the 100,000 rows, 20 have type 54 (each 5000th) and each 7th has flags 0. Two rows, 35000
    // and 70000, are both: their type keeps them although they cannot be displayed. Each row gets
    // a text, so the flags alone decide here whether a row can be shown.
    void pruning()
    {
        // 100,000 rows, some kept error rows among the oldest, and undisplayable rows.
        QVERIFY(m_Fixture->exec(QStringLiteral(
            "INSERT INTO tbl_history (SpaceID, CreatorID, Type, CreationTime, Flags) "
            "SELECT 1, 'DEV', IF(seq % 5000 = 0, 54, 45), seq, IF(seq % 7 = 0, 0, 8) FROM seq_1_to_100000")));
        QVERIFY(
            m_Fixture->exec(QStringLiteral("INSERT INTO tbl_historymeta (Name, Value, HistoryID, SpaceID) "
                                           "SELECT 'MsgTxt', CONCAT('m', ID), ID, 1 FROM tbl_history")));
        const qlonglong kept
            = m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE Type = 54"));
        int total = 0;
        // One call deletes at most the 2000 rows given as its last argument, so a long history is
        // worked off in portions; 0 says that nothing is left to delete.
        for (;;) {
            const int deleted = m_Api->pruneHistory(1000, {54u, 56u, 25u}, 2000);
            QVERIFY(deleted >= 0);
            QVERIFY(deleted <= 2000);
            total += deleted;
            if (deleted == 0)
                break;
        }
        // The newest 1,000 displayable rows stay, so does every kept error row.
        const QList<CDBHistoryEntry> shown = m_Api->getAllHistoryEntries(1000);
        QCOMPARE(shown.size(), 1000);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE Type = 54")), kept);
        int keptShown = 0;
        for (const auto &e : shown)
            keptShown += e.getType() == 54 ? 1 : 0;
        // Error rows among the shown 1000 must not be counted twice. Here one of the 20, row
        // 100000, is among them, so 1000 + 20 - 1 = 1019 rows remain.
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), 1000 + kept - keptShown);
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE Type <> 54 AND Flags = 0")),
            0);
        QCOMPARE(
            m_Fixture->count(QStringLiteral(
                "SELECT COUNT(*) FROM tbl_historymeta WHERE HistoryID NOT IN (SELECT ID FROM tbl_history)")),
            0);
        QVERIFY(total > 0);
    }

    // The start's notices are the program's own rows (space 0, type 54): the running pruning keeps
    // them wherever they stand among a space's rows, and the trim after each one keeps the newest 50
    // of them without touching a space's rows of that type.
    void startNoticesOutlivePruning_data()
    {
        // Notice number seq gets the time firstNoticeMs + seq * noticeStepMs, for seq 1 to 60. The
        // space's rows lie at 1001 to 4000, so the three cases put the notices at 2 to 61, at 55
        // to 3005 and at 10001 to 10060.
        QTest::addColumn<int>("firstNoticeMs");
        QTest::addColumn<int>("noticeStepMs");
        QTest::newRow("older than every row of the space") << 1 << 1;
        QTest::newRow("among the rows of the space") << 5 << 50;
        QTest::newRow("newer than every row of the space") << 10000 << 1;
    }
    // Space 1 gets 3000 rows, six of them of type 54 (each 500th); space 0 gets the 60 notices.
    // Both kinds share the type, so only the space tells them apart.
    void startNoticesOutlivePruning()
    {
        QFETCH(int, firstNoticeMs);
        QFETCH(int, noticeStepMs);
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_history (SpaceID, CreatorID, Type, CreationTime, Flags) "
                           "SELECT 1, 'DEV', IF(seq % 500 = 0, 54, 45), 1000 + seq, 8 FROM seq_1_to_3000")));
        QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_history (SpaceID, CreatorID, Type, "
                                               "CreationTime, Flags) SELECT 0, '-', 54, %1 + seq * %2, 8 "
                                               "FROM seq_1_to_60")
                                    .arg(firstNoticeMs)
                                    .arg(noticeStepMs)));
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_historymeta (Name, Value, HistoryID, SpaceID) "
                           "SELECT 'MsgTxt', CONCAT('m', ID), ID, SpaceID FROM tbl_history")));
        const QString notices
            = QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE SpaceID = 0 AND Type = 54");
        const QString spaceErrors
            = QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE SpaceID = 1 AND Type = 54");
        // Bounded, so that a pruning that keeps reporting deletions ends in a failed count below
        // and not in an endless loop. 3000 rows at 500 a call need far fewer rounds.
        for (int round = 0; round < 100; ++round) {
            const int deleted = m_Api->pruneHistory(100, CHistoryFactoryKept(), 500);
            QVERIFY(deleted >= 0);
            if (deleted == 0)
                break;
        }
        // An upper limit and not an exact number, since rows of type 54 can take places among the
        // newest 100.
        QVERIFY(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE Type = 45")) <= 100);
        QCOMPARE(m_Fixture->count(notices), 60);
        QCOMPARE(m_Fixture->count(spaceErrors), 6);

        // Keeps 50 of the 60, so numbers 1 to 10 go and number 11 is the oldest left. In the
        // middle case its time is 5 + 11 * 50 = 555.
        QVERIFY(m_Api->trimProgramEntries(54, 50));
        QCOMPARE(m_Fixture->count(notices), 50);
        QCOMPARE(m_Fixture->count(QStringLiteral(
                     "SELECT MIN(CreationTime) FROM tbl_history WHERE SpaceID = 0 AND Type = 54")),
            qlonglong(firstNoticeMs + 11 * noticeStepMs));
        QCOMPARE(m_Fixture->count(spaceErrors), 6);
        QCOMPARE(
            m_Fixture->count(QStringLiteral(
                "SELECT COUNT(*) FROM tbl_historymeta WHERE HistoryID NOT IN (SELECT ID FROM tbl_history)")),
            0);
    }

private:
    // A plain private function and not a slot, so QtTest does not run it as a test. The types come
    // as QVariant because the calls taking them expect such a list.
    static QList<QVariant> CHistoryFactoryKept() { return {25u, 54u, 56u}; }
};

QTEST_MAIN(TestHistoryAPI)
#include "tst_historyapi.moc"
