// The history model over the history tables: loading and the start-up trim, unread count and
// read marks, deletion, sort and the filter proxies, each under the item-model tester; and the
// same on 100,000 rows.
#include "DBAPITestSupport.h"
#include "QV2DataModules/CHistoryFilterProxy.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CModelSort.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CHistoryItem.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using DBAPITest::CFixture;

namespace {

// One row to be written by seed. The space and the creator are not part of it: seed gives every
// row the space of m_Space and the same creator.
struct SRow
{
    unsigned int id;
    unsigned int type;
    // Milliseconds since the epoch, stored in CreationTime; the order of the loaded list depends
    // on it.
    qint64 timeMs;
    // Bit 2 marks a read row: 8 and 9 are unread, 10 and 11 are read.
    unsigned int flags;
    QString text; // empty: no message text row
};

// Times are given as small offsets from this value, so a test shows at a glance which row is
// newer.
const qint64 cBaseMs = 1700000000000LL;

} // namespace

// Tests reach the model in two ways. seed writes rows into the tables and initModel loads them,
// for what concerns the database; item and prependItem put entries straight into the model, for
// sorting, filtering and signals. The tables are emptied before each test, and each test builds
// its own model.
class TstHistoryModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    // The space every seeded row belongs to. init creates it anew for each test after emptying the
    // tables, and 0 means that this failed.
    unsigned int m_Space = 0;

    // Bulk rows straight into the tables, in chunks.
    bool seed(const QList<SRow> &rows)
    {
        // Keeps a single INSERT at a bounded length: the 100,000 rows of the large test go out as
        // 20 statements for the history and 20 for the texts.
        const int chunk = 5000;
        for (int start = 0; start < rows.size(); start += chunk) {
            QStringList history;
            QStringList meta;
            // The last chunk may be shorter, hence the smaller of the two ends; 12,000 rows would
            // give 5000, 5000 and 2000.
            for (int i = start; i < qMin(rows.size(), start + chunk); ++i) {
                const SRow &r = rows.at(i);
                // The time is formatted as a double with no decimals, so that it is written with
                // all its digits and not with an exponent. Values of this size are exact in a
                // double.
                history << QStringLiteral("(%1,%2,'DEV',%3,%4,%5,NULL,NULL)")
                               .arg(r.id)
                               .arg(m_Space)
                               .arg(r.type)
                               .arg(double(r.timeMs), 0, 'f', 0)
                               .arg(r.flags);
                // A row without a text gets no meta row at all. That differs from an empty text
                // and is what keeps such a row out of the loaded list.
                if (!r.text.isEmpty())
                    meta << QStringLiteral("('MsgTxt','%1',%2,%3)").arg(r.text).arg(r.id).arg(m_Space);
            }
            // Stops at the first statement that fails; chunks written before it stay in the tables
            // until the next init.
            if (!m_Fixture->exec(QStringLiteral("INSERT INTO tbl_history (ID, SpaceID, CreatorID, Type, "
                                                "CreationTime, Flags, FileID, VersionID) VALUES ")
                    + history.join(QLatin1Char(','))))
                return false;
            // A chunk may consist of rows without text, and an INSERT with no values would be a
            // syntax error.
            if (!meta.isEmpty()
                && !m_Fixture->exec(
                    QStringLiteral("INSERT INTO tbl_historymeta (Name, Value, HistoryID, SpaceID) VALUES ")
                    + meta.join(QLatin1Char(','))))
                return false;
        }
        // An empty list runs no statement and counts as success, which prependManyAsOneByOne uses
        // for its cases with nothing loaded.
        return true;
    }

    // Rows 1..n, listed, newer with the id, text "entry <id>".
    static QList<SRow> listed(int n, unsigned int flags = 8, unsigned int type = 41)
    {
        QList<SRow> rows;
        // One second lies between neighbours: listed(3) gives the ids 1, 2 and 3 with 3 the
        // newest, so "entry 3" becomes row 0 after loading.
        for (int i = 1; i <= n; ++i)
            rows << SRow {unsigned(i), type, cBaseMs + i * 1000, flags, QStringLiteral("entry %1").arg(i)};
        return rows;
    }

    std::unique_ptr<CHistoryModel> model(unsigned int limit = 1000)
    {
        // The model is returned unloaded. The caller can attach spies and testers first and must
        // then call initModel itself.
        auto m = std::make_unique<CHistoryModel>(nullptr, limit, m_Fixture->dataBaseName());
        return m;
    }

    static CHistoryItem item(unsigned int id, unsigned int type, const QString &text, const QString &space,
        const QString &user, qint64 ms, int flags = 8)
    {
        // Builds an entry that has no row in the tables. Its space id is fixed at 1 and is not
        // m_Space; the space and user names are given as text, since no lookup fills them.
        CHistoryItem i;
        i.m_HistoryID = id;
        i.m_HistoryType = type;
        i.m_Text = text;
        i.m_SpaceName = space;
        i.m_CreatorName = user;
        i.m_CreationTime = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        i.m_Flags = flags;
        i.m_SpaceID = 1;
        return i;
    }

    static QStringList columnTexts(const QAbstractItemModel &m, int c)
    {
        QStringList texts;
        // Reads what a view would show, from top to bottom, so the same check works for a model
        // and for a proxy on it.
        for (int r = 0; r < m.rowCount(); ++r)
            texts << m.data(m.index(r, c)).toString();
        return texts;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("historymodel");
        QVERIFY(m_Fixture->isValid());
    }
    void init()
    {
        QVERIFY(m_Fixture->clear());
        // Comes after clear, which would otherwise remove the space again.
        m_Space = m_Fixture->addSpace(QStringLiteral("Alpha"), "GSPACEALPHA");
        QVERIFY(m_Space);
    }
    void cleanupTestCase() { m_Fixture.reset(); }

    void emptyTableLoadsNothing_data()
    {
        QTest::addColumn<unsigned int>("limit");
        QTest::newRow("limit 1000") << 1000u;
        QTest::newRow("limit 0") << 0u;
    }
    void emptyTableLoadsNothing()
    {
        QFETCH(unsigned int, limit);
        // With limit 0 there are rows to load, so an empty list is the work of the limit and not
        // of an empty table.
        if (limit == 0)
            QVERIFY(seed(listed(3)));
        auto m = model(limit);
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy count(m.get(), &CHistoryModel::doMessageCountChanged);
        QVERIFY(m->initModel());
        QCOMPARE(m->rowCount(), 0);
        // Loading announces the unread count even if it is 0, so a display that still shows an
        // older number is corrected.
        QCOMPARE(count.count(), 1);
        QCOMPARE(count.first().first().toUInt(), 0u);
        // Nothing was loaded, so nothing is trimmed.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), limit == 0 ? 3 : 0);
    }

    void loadKeepsNewestAndTrimsOnlyWhatTheListDropped()
    {
        // Ids 1 to 1500 all qualify for the list. With a limit of 1000 the ids 501 to 1500 are
        // shown and 1 to 500 are dropped.
        QList<SRow> rows = listed(1500);
        // Beyond the limit: an error entry (kept), a row the list never shows (the factory's,
        // kept), a listed row without a text (dropped).
        rows << SRow {2001, 54, cBaseMs - 5000, 8, QStringLiteral("old error")};
        rows << SRow {2002, 49, cBaseMs - 4000, 0, QString()};
        // Older than every listed row, without a text and not of a kept kind: the one row above id
        // 2000 that the trim deletes.
        rows << SRow {2003, 49, cBaseMs - 3000, 9, QString()};
        // Newer than everything but without a text: not shown, and not behind the list either.
        rows << SRow {2004, 49, cBaseMs + 9000000, 8, QString()};
        QVERIFY(seed(rows));
        auto m = model(1000);
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(m->initModel());
        // Row 2004 is the newest of all but takes no place in the list; if it did, "entry 501"
        // would be pushed out.
        QCOMPARE(m->rowCount(), 1000);
        QCOMPARE(m->data(m->index(0, 1)).toString(), QStringLiteral("entry 1500"));
        QCOMPARE(m->data(m->index(999, 1)).toString(), QStringLiteral("entry 501"));
        QCOMPARE(m->getNewItemCount(), quint64(1000));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE ID <= 1500")), 1000);
        // Together with the count of 1000 this proves that exactly the ids 501 to 1500 are left,
        // so the table holds what the list shows.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT MIN(ID) FROM tbl_history WHERE ID <= 1500")), 501);
        // Of the four extra rows 2003 alone is missing.
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_history WHERE ID > 2000 ORDER BY ID")),
            (QStringList {QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("2004")}));
        // Meta rows of deleted rows go with them.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta hm WHERE NOT EXISTS "
                                                 "(SELECT 1 FROM tbl_history h WHERE h.ID = hm.HistoryID)")),
            0);
    }

    void unreadCountFollowsFlags()
    {
        QVERIFY(seed({{1, 41, cBaseMs + 1, 8, QStringLiteral("a")},
            {2, 41, cBaseMs + 2, 9, QStringLiteral("b")}, {3, 41, cBaseMs + 3, 10, QStringLiteral("c")},
            {4, 41, cBaseMs + 4, 11, QStringLiteral("d")}}));
        auto m = model();
        QVERIFY(m->initModel());
        // Two of the four rows, those with 8 and 9, lack the read bit. Bit 1 has no influence on
        // the count.
        QCOMPARE(m->getNewItemCount(), quint64(2));
        // Unread rows are bold.
        QCOMPARE(m->data(m->index(3, 2), Qt::FontRole).value<QFont>().weight(), int(QFont::Bold));
        // Row 0 is the newest entry, id 4 with flags 11, which is read.
        QCOMPARE(m->data(m->index(0, 2), Qt::FontRole).value<QFont>().weight(), int(QFont::Normal));
    }

    void readMarkReachesItemDatabaseAndViews()
    {
        QVERIFY(seed(
            {{1, 41, cBaseMs + 1, 8, QStringLiteral("a")}, {2, 41, cBaseMs + 2, 10, QStringLiteral("b")}}));
        auto m = model();
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(m->initModel());
        CHistoryProxyAll proxy;
        proxy.setSourceModel(m.get());
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Attached after initModel, so the announcement made by loading is not counted.
        QSignalSpy count(m.get(), &CHistoryModel::doMessageCountChanged);
        QSignalSpy changed(m.get(), &QAbstractItemModel::dataChanged);
        // Through the proxy, as the main window asks.
        QVERIFY(proxy.setData(proxy.index(1, 3), true, CHistoryModel::HISTORY_SET_READ_ROLE));
        // Row 1 is the older entry, id 1. Its flags go from 8 to 10: the read bit is added and the
        // rest stays.
        QCOMPARE(m->data(m->index(1, 4), CHistoryModel::HISTORY_RAW_ROLE).toUInt(), 10u);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT Flags FROM tbl_history WHERE ID = 1")), 10);
        QCOMPARE(count.count(), 1);
        // The signal carries the new unread count and not the number of rows changed; the other
        // row was read already, so none is left.
        QCOMPARE(count.first().first().toUInt(), 0u);
        QCOMPARE(changed.count(), 1);
        // One change for one row, reported with the row of the source model.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        // A read row: nothing happens, and the answer is still true.
        QVERIFY(m->setData(m->index(0, 0), true, CHistoryModel::HISTORY_SET_READ_ROLE));
        // Still the one announcement from before: marking a read row again must not make the
        // display update.
        QCOMPARE(count.count(), 1);
        // Without a valid index there is no row to mark, and this is the case in which the answer
        // is false.
        QVERIFY(!m->setData(QModelIndex(), true, CHistoryModel::HISTORY_SET_READ_ROLE));
    }

    void failedReadMarkKeepsItemAndCount_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("one row") << false;
        QTest::newRow("all rows") << true;
    }
    // The database write comes before the change in memory. If the order were turned round, a
    // refused write would leave rows shown as read that come back unread at the next start.
    void failedReadMarkKeepsItemAndCount()
    {
        QFETCH(bool, all);
        QVERIFY(seed(
            {{1, 41, cBaseMs + 1, 8, QStringLiteral("a")}, {2, 41, cBaseMs + 2, 8, QStringLiteral("b")}}));
        auto m = model();
        QVERIFY(m->initModel());
        QSignalSpy count(m.get(), &CHistoryModel::doMessageCountChanged);
        // The table is gone for the write: the database refuses.
        QVERIFY(m_Fixture->exec(QStringLiteral("RENAME TABLE tbl_history TO tbl_history_away")));
        // Each of these two lines stands for one expected critical message. QtTest also fails the
        // test if an announced message does not come, so both prove that the write was tried and
        // refused.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Failed to")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(".")));
        // Both ways of marking must behave alike on failure. The single one still answers true:
        // the result tells that the request was handled, not that the row is now read.
        if (all)
            m->setAllItemsAsRead();
        else
            QVERIFY(m->setData(m->index(0, 1), true, CHistoryModel::HISTORY_SET_READ_ROLE));
        // The table must be back before the checks below, as the last of them read and write it
        // again.
        QVERIFY(m_Fixture->exec(QStringLiteral("RENAME TABLE tbl_history_away TO tbl_history")));
        // The count and the rows agree with the database: still two unread.
        QCOMPARE(m->getNewItemCount(), quint64(2));
        // No change in the count, so nothing may be announced either.
        QCOMPARE(count.count(), 0);
        QCOMPARE(m->data(m->index(0, 4), CHistoryModel::HISTORY_RAW_ROLE).toUInt(), 8u);
        // Once the database takes it again, so does the model.
        m->setAllItemsAsRead();
        QCOMPARE(m->getNewItemCount(), quint64(0));
        // Both rows are stored as 10, which shows that the earlier failure did not keep the model
        // from trying again.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE Flags = 10")), 2);
    }

    void deleteByRowRemovesFromTheBottomUp()
    {
        // The newest comes first after loading: row 0 is id 3 "a" and unread, row 1 is id 2 "b",
        // row 2 is id 1 "c".
        QVERIFY(seed({{1, 41, cBaseMs + 1, 10, QStringLiteral("c")},
            {2, 41, cBaseMs + 2, 10, QStringLiteral("b")}, {3, 41, cBaseMs + 3, 8, QStringLiteral("a")}}));
        auto m = model();
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(m->initModel());
        QSignalSpy removed(m.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
        QSignalSpy count(m.get(), &CHistoryModel::doMessageCountChanged);
        // An empty selection must not start a removal, since a begin and end pair without rows is
        // invalid for a model.
        QList<unsigned int> none;
        m->deleteItemsByRow(none);
        QCOMPARE(removed.count(), 0);
        // Row 7 lies beyond the three rows and must be passed over. Rows 0 and 2 are not
        // neighbours, so they need two removals.
        QList<unsigned int> rows {0, 2, 7};
        m->deleteItemsByRow(rows);
        QCOMPARE(removed.count(), 2);
        // Argument 1 is the first removed row. Row 2 goes before row 0; from the top down,
        // removing row 0 would turn row 2 into row 1 and the next step would hit the wrong place.
        QCOMPARE(removed.at(0).at(1).toInt(), 2);
        QCOMPARE(removed.at(1).at(1).toInt(), 0);
        // Two removals, but one announcement at the end with the final count.
        QCOMPARE(count.count(), 1);
        QCOMPARE(m->getNewItemCount(), quint64(0));
        QCOMPARE(columnTexts(*m, 1), QStringList {QStringLiteral("b")});
        // Unlike the deletion by space, this one deletes the entries in the database too.
        QCOMPARE(
            m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_history")), QStringList {QStringLiteral("2")});
    }

    void deleteBySpaceAndClear()
    {
        QVERIFY(seed(listed(4)));
        auto m = model();
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(m->initModel());
        QSignalSpy count(m.get(), &CHistoryModel::doMessageCountChanged);
        // An id that no row has: neither the rows nor the count change, so nothing is announced.
        m->deleteItemsBySpaceID(m_Space + 100);
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(count.count(), 0);
        m->deleteItemsBySpaceID(m_Space);
        QCOMPARE(m->rowCount(), 0);
        // One block, one announcement of the new count.
        QCOMPARE(count.count(), 1);
        QCOMPARE(count.last().first().toUInt(), 0u);
        // The database rows stay: the space deletion removes them itself.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), 4);
        // The list is already empty here, and clear still has to empty the table, where the four
        // rows are left.
        m->clear();
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), 0);
        QCOMPARE(count.last().first().toUInt(), 0u);
    }

    void prependCountsUnreadOnce()
    {
        auto m = model();
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(m->initModel());
        QSignalSpy count(m.get(), &CHistoryModel::doMessageCountChanged);
        CHistoryItem unread
            = item(7, 41, QStringLiteral("x"), QStringLiteral("S"), QStringLiteral("u"), cBaseMs);
        // The first item is unread and raises the count from 0 to 1, with one signal; the read
        // item that follows must add none.
        m->prependItem(&unread);
        CHistoryItem read
            = item(8, 41, QStringLiteral("y"), QStringLiteral("S"), QStringLiteral("u"), cBaseMs, 10);
        m->prependItem(&read);
        QCOMPARE(count.count(), 1);
        QCOMPARE(m->rowCount(), 2);
        // The last prepended item is on top. Both have the same time, so the position comes from
        // the order of the calls.
        QCOMPARE(m->data(m->index(0, 1)).toString(), QStringLiteral("y"));
        // The model holds its own copy.
        unread.m_Text = QStringLiteral("changed");
        QCOMPARE(m->data(m->index(1, 1)).toString(), QStringLiteral("x"));
        // Rows just outside the range on both sides must give invalid indexes; with two rows, 0
        // and 1 are the valid ones.
        QVERIFY(!m->index(-1, 0).isValid());
        QVERIFY(!m->index(2, 0).isValid());
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QString());
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("File-Name"));
        QVERIFY(!m->headerData(0, Qt::Vertical).isValid());
        QCOMPARE(m->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
        // Rows can be selected but not edited, so the read mark goes through its own role and not
        // through an editor.
        QCOMPARE(m->flags(m->index(1, 3)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(m->flags(QModelIndex()), Qt::NoItemFlags);
    }

    // A burst prepended at once leaves the rows, the unread counts announced and what a proxy
    // shows exactly as prepending its items one by one, in one announced insertion.
    void prependManyAsOneByOne_data()
    {
        // Number of rows loaded from the database before the burst arrives.
        QTest::addColumn<int>("loaded");
        // One item per entry, in the order in which they are prepended.
        QTest::addColumn<QList<int>>("flags");
        QTest::newRow("nothing") << 0 << QList<int> {};
        QTest::newRow("one unread") << 0 << QList<int> {8};
        QTest::newRow("read and unread") << 0 << QList<int> {8, 10, 9, 11, 8};
        QTest::newRow("onto loaded rows") << 3 << QList<int> {10, 8, 8};
    }
    void prependManyAsOneByOne()
    {
        QFETCH(int, loaded);
        QFETCH(QList<int>, flags);
        QVERIFY(seed(listed(loaded)));
        QList<CHistoryItem> burst;
        // Types alternate between 41 and 54, so the error proxy gets every second item and both
        // proxies have something to compare. The times lie after those of the loaded rows.
        for (int i = 0; i < flags.size(); ++i)
            burst << item(unsigned(100 + i), 41u + unsigned(i % 2) * 13u, QStringLiteral("burst %1").arg(i),
                QStringLiteral("S"), QStringLiteral("u"), cBaseMs + 100000 + i, flags.at(i));

        // The proxies are declared after the model they read, so they are destroyed before it.
        struct SSide
        {
            std::unique_ptr<CHistoryModel> model;
            std::unique_ptr<CHistoryProxyAll> all;
            std::unique_ptr<CHistoryProxyError> errors;
        };
        const auto side = [this]() {
            SSide s {model(), std::make_unique<CHistoryProxyAll>(), std::make_unique<CHistoryProxyError>()};
            s.all->setSourceModel(s.model.get());
            s.errors->setSourceModel(s.model.get());
            return s;
        };
        // Two equal sets on the same tables: one takes the items one by one and serves as the
        // reference, the other takes them in a single call.
        SSide single = side();
        SSide together = side();
        QAbstractItemModelTester tester(
            together.model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyTester(
            together.all.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(single.model->initModel());
        QVERIFY(together.model->initModel());
        QSignalSpy singleCount(single.model.get(), &CHistoryModel::doMessageCountChanged);
        QSignalSpy togetherCount(together.model.get(), &CHistoryModel::doMessageCountChanged);
        // Connected after loading, so the insertion of the loaded rows is not counted.
        QSignalSpy inserted(together.model.get(), &QAbstractItemModel::rowsInserted);

        // A copy of each item, because prependItem takes a pointer to an item that can be changed
        // and the burst is needed again below.
        for (CHistoryItem i : burst)
            single.model->prependItem(&i);
        together.model->prependItems(burst);

        QCOMPARE(columnTexts(*together.model, 1), columnTexts(*single.model, 1));
        QCOMPARE(columnTexts(*together.all, 1), columnTexts(*single.all, 1));
        QCOMPARE(columnTexts(*together.errors, 1), columnTexts(*single.errors, 1));
        QCOMPARE(together.model->rowCount(), loaded + flags.size());
        // The burst ends up in reverse: its last item is row 0, as it would be after single calls.
        if (!burst.isEmpty())
            QCOMPARE(together.model->data(together.model->index(0, 1)).toString(), burst.last().m_Text);
        // A spy is a list of argument lists, so this compares the number of signals and the value
        // of each. For the flags 8, 10, 9, 11, 8 both sides announce 1, 2 and 3, one signal per
        // unread item.
        QCOMPARE(togetherCount, singleCount);
        QCOMPARE(together.model->getNewItemCount(), single.model->getNewItemCount());
        // The rows come in one insertion however many there are, and an empty burst must not
        // announce any.
        QCOMPARE(inserted.count(), burst.isEmpty() ? 0 : 1);
        // Without the parent index the arguments are the first and last new row: 0 and 4 for five
        // items.
        if (!burst.isEmpty())
            QCOMPARE(inserted.first().mid(1), (QList<QVariant> {0, flags.size() - 1}));
        // The model holds its own copies.
        if (!burst.isEmpty()) {
            burst.last().m_Text = QStringLiteral("changed");
            QCOMPARE(together.model->data(together.model->index(0, 1)).toString(),
                QStringLiteral("burst %1").arg(flags.size() - 1));
        }
    }

    void showInFileSystemByType_data()
    {
        QTest::addColumn<unsigned int>("type");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<bool>("trashed");
        // Type 45 is the one case here that asks with the trashed mark set.
        QTest::newRow("file deleted") << 45u << 1 << true;
        QTest::newRow("version") << 42u << 1 << false;
        // Entries of these types must not ask for a file, although the test gives them a file id
        // as well.
        for (unsigned int t : {51u, 54u, 55u, 72u, 95u, 100u})
            QTest::newRow(qPrintable(QStringLiteral("type %1").arg(t))) << t << 0 << false;
    }
    void showInFileSystemByType()
    {
        QFETCH(unsigned int, type);
        QFETCH(int, emitted);
        QFETCH(bool, trashed);
        auto m = model();
        QVERIFY(m->initModel());
        CHistoryItem i = item(1, type, QStringLiteral("t"), QString(), QString(), cBaseMs, 10);
        // The signal passes the file id first and the space id second; different values make a
        // swap visible.
        i.m_FileID = 33;
        i.m_SpaceID = 4;
        m->prependItem(&i);
        QSignalSpy show(m.get(), &CHistoryModel::doShowInFileSystem);
        m->onShowInFileSystem(m->index(0, 0));
        // An invalid index must emit nothing; a signal from it would raise the count above the
        // expected one.
        m->onShowInFileSystem(QModelIndex());
        QCOMPARE(show.count(), emitted);
        if (emitted)
            QCOMPARE(show.first(), (QList<QVariant> {33u, 4u, trashed}));
    }

    void proxiesFilterByTypeAndText_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("rows");
        // Rows: m1 (41, "Report ready", space Alpha, user anna), e1 (54, "disk full", Beta, bob),
        // d1 (0, "report.pdf", Beta, anna), u1 (1, "notes*.txt", Alpha, bob), x1 (55, "report", Alpha, anna)
        QTest::newRow("all, empty") << "all"
                                    << "" << QStringList {"m1", "e1", "d1", "u1", "x1"};
        QTest::newRow("msgtxt, empty") << "msgtxt"
                                       << "" << QStringList {"m1"};
        QTest::newRow("error, empty") << "error"
                                      << "" << QStringList {"e1"};
        // "NN" is found in "anna" regardless of case; the two rows of bob fall out.
        QTest::newRow("user, upper case") << "user"
                                          << "NN" << QStringList {"m1", "d1", "x1"};
        // The pattern is plain text. As a wildcard the asterisk would match all five rows and not
        // just "notes*.txt".
        QTest::newRow("asterisk is literal") << "all"
                                             << "*" << QStringList {"u1"};
        // m1 has the right type but "alph" occurs in its space name alone, and this proxy does not
        // search there. The all proxy in the next case does.
        QTest::newRow("msgtxt, space text only") << "msgtxt"
                                                 << "alph" << QStringList {};
        QTest::newRow("all, space text") << "all"
                                         << "alph" << QStringList {"m1", "u1", "x1"};
        QTest::newRow("space") << "space"
                               << "beta" << QStringList {"e1", "d1"};
        // "report" also occurs in m1 and x1, but the download proxy accepts type 0 alone, which
        // leaves d1.
        QTest::newRow("download") << "download"
                                  << "REPORT" << QStringList {"d1"};
        QTest::newRow("upload") << "upload"
                                << "notes" << QStringList {"u1"};
        // x1 contains the text but has type 55; of these rows the error proxy accepts just the one
        // with 54.
        QTest::newRow("error ignores 55") << "error"
                                          << "report" << QStringList {};
    }
    void proxiesFilterByTypeAndText()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, pattern);
        QFETCH(QStringList, rows);
        auto m = model();
        QVERIFY(m->initModel());
        // Listed from the bottom row up: each prepend goes on top, so id 1 ends as row 0 and the
        // rows read m1, e1, d1, u1, x1.
        const QList<CHistoryItem> items {item(5, 55, "report", "Alpha", "anna", cBaseMs + 5),
            item(4, 1, "notes*.txt", "Alpha", "bob", cBaseMs + 4),
            item(3, 0, "report.pdf", "Beta", "anna", cBaseMs + 3),
            item(2, 54, "disk full", "Beta", "bob", cBaseMs + 2),
            item(1, 41, "Report ready", "Alpha", "anna", cBaseMs + 1)};
        for (CHistoryItem i : items) {
            i.m_CreatorID = QStringLiteral("m1");
            m->prependItem(&i);
        }
        // Turns the history ids into the short names of the test table; the raw value of column 7
        // is that id.
        const QHash<unsigned int, QString> names {{1, "m1"}, {2, "e1"}, {3, "d1"}, {4, "u1"}, {5, "x1"}};
        std::unique_ptr<CHistoryFilterProxy> p;
        if (proxy == "all")
            p = std::make_unique<CHistoryProxyAll>();
        else if (proxy == "msgtxt")
            p = std::make_unique<CHistoryProxyMsgTxt>();
        else if (proxy == "error")
            p = std::make_unique<CHistoryProxyError>();
        else if (proxy == "user")
            p = std::make_unique<CHistoryProxyUser>();
        else if (proxy == "space")
            p = std::make_unique<CHistoryProxySpace>();
        else if (proxy == "download")
            p = std::make_unique<CHistoryProxyDownload>();
        else
            p = std::make_unique<CHistoryProxyUpload>();
        p->setSourceModel(m.get());
        QAbstractItemModelTester tester(p.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Set after the source, so the filter has to be applied again to rows the proxy already
        // shows.
        p->setPattern(pattern);
        QStringList seen;
        for (int r = 0; r < p->rowCount(); ++r)
            seen << names.value(
                m->data(m->index(p->mapToSource(p->index(r, 0)).row(), 7), CHistoryModel::HISTORY_RAW_ROLE)
                    .toUInt());
        QCOMPARE(seen, rows);
        // A plain history proxy shows nothing.
        CHistoryFilterProxy plain;
        plain.setSourceModel(m.get());
        // The base class accepts no row by itself; the classes derived from it decide which types
        // they show.
        QCOMPARE(plain.rowCount(), 0);
    }

    void sortAnnouncesLayoutSoProxiesFollow_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("texts");
        // The types are 57, 41, 41 and 0. "Ba" and "a" share 41 and keep their order from before
        // the sort.
        QTest::newRow("type descending")
            << 0 << int(Qt::DescendingOrder) << QStringList {"e", "Ba", "a", "ab"};
        // Capital letters come before small ones, so "Ba" stands before "a": the comparison is
        // case-sensitive, unlike the filter.
        QTest::newRow("text ascending") << 1 << int(Qt::AscendingOrder) << QStringList {"Ba", "a", "ab", "e"};
        // Three rows share the space X and must stay in the order Ba, ab, a; an unstable sort
        // could mix them.
        QTest::newRow("space ascending, stable")
            << 2 << int(Qt::AscendingOrder) << QStringList {"Ba", "ab", "a", "e"};
        QTest::newRow("time ascending") << 4 << int(Qt::AscendingOrder) << QStringList {"e", "a", "ab", "Ba"};
        QTest::newRow("time descending")
            << 4 << int(Qt::DescendingOrder) << QStringList {"Ba", "ab", "a", "e"};
    }
    void sortAnnouncesLayoutSoProxiesFollow()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, texts);
        auto m = model();
        QVERIFY(m->initModel());
        // Prepended in this order, so the model shows them reversed: Ba, ab, a, e.
        QList<CHistoryItem> items {item(4, 57, "e", "Y", "u", cBaseMs + 1),
            item(3, 41, "a", "X", "u", cBaseMs + 2), item(2, 0, "ab", "X", "u", cBaseMs + 2 + 0),
            item(1, 41, "Ba", "X", "u", cBaseMs + 4)};
        // Moves "ab" from offset 2 to 3. The four times are then 1, 2, 3 and 4 with no tie, so the
        // order by time has one right answer.
        items[2].m_CreationTime = items[2].m_CreationTime.addMSecs(1);
        for (CHistoryItem &i : items)
            m->prependItem(&i);
        CHistoryProxyAll all;
        all.setSourceModel(m.get());
        CHistoryProxyMsgTxt messages;
        messages.setSourceModel(m.get());
        QAbstractItemModelTester modelTester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester allTester(&all, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester messageTester(
            &messages, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Taken on "e" in the last row before the sort, to see that the model moves persistent
        // indexes along with their rows.
        const QPersistentModelIndex e = m->index(3, 1);
        QSignalSpy layout(m.get(), &QAbstractItemModel::layoutChanged);
        // Sorting through one proxy reorders the source model itself, so every proxy on it
        // follows. One layout change is announced even for time descending, where the rows are
        // already in order.
        all.sort(column, Qt::SortOrder(order));
        QCOMPARE(layout.count(), 1);
        QCOMPARE(columnTexts(*m, 1), texts);
        QCOMPARE(columnTexts(all, 1), texts);
        // The message proxy was not asked to sort but must show its two rows of type 41 in the new
        // order: for type descending that is Ba, a.
        QStringList onlyMessages;
        for (const QString &t : texts)
            if (t == "a" || t == "Ba")
                onlyMessages << t;
        QCOMPARE(columnTexts(messages, 1), onlyMessages);
        // A persistent index follows its row.
        QCOMPARE(e.data().toString(), QStringLiteral("e"));
        // For time ascending, for example, "e" moves from row 3 to row 0 and the index must say
        // so.
        QCOMPARE(e.row(), texts.indexOf(QStringLiteral("e")));
    }

    void sortKeyOfTimes()
    {
        CHistoryItem none;
        // Without a time the key is a fixed value above that of any usual date, so such entries
        // sort as if they were the newest.
        QCOMPARE(CModelSort::timeKey(none), 4294967295.0 * 1000.0);
        CHistoryItem before;
        before.m_CreationTime = QDateTime::fromMSecsSinceEpoch(-5000, Qt::UTC);
        // A time before the epoch gets the same key as a missing one and not a negative number.
        QCOMPARE(CModelSort::timeKey(before), 4294967295.0 * 1000.0);
        CHistoryItem a;
        a.m_CreationTime = QDateTime::fromMSecsSinceEpoch(cBaseMs + 7, Qt::UTC);
        // A normal time is its own key in milliseconds; the 7 at the end must not be lost to whole
        // seconds.
        QCOMPARE(CModelSort::timeKey(a), double(cBaseMs + 7));
        // An empty list and a list of one stay as they are; an unknown type changes nothing.
        QList<CHistoryItem *> list;
        // The bounds are the first and last position, both included, so an empty list is 0 and -1.
        CModelSort::quicksort(0, -1, CModelSort::SORT_FILE_NAME, Qt::AscendingOrder, list);
        list << &a << &none;
        CModelSort::quicksort(0, 1, CModelSort::_THistorySortType_(9), Qt::AscendingOrder, list);
        QCOMPARE(list.first(), &a);
    }

    // 100,000 rows from the database: load, sort, filter, read marks and deletion, with the
    // tester watching the model and a proxy.
    void hundredThousandRows()
    {
        const int n = 100000;
        QList<SRow> rows;
        rows.reserve(n);
        // Every tenth row is an error, which makes 10,000. Odd ids are unread, which makes 50,000.
        // Ids of error rows are multiples of ten and therefore read from the start.
        for (int i = 1; i <= n; ++i)
            rows << SRow {unsigned(i), (i % 10 == 0) ? 54u : 41u, cBaseMs + qint64(i) * 10,
                (i % 2) ? 8u : 10u, QStringLiteral("entry %1 %2").arg(i % 97).arg(i)};
        QVERIFY(seed(rows));
        // The limit equals the number of rows, so loading drops and trims nothing.
        auto m = model(n);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(m->initModel());
        const qint64 loadMs = clock.elapsed();
        QCOMPARE(m->rowCount(), n);
        QCOMPARE(m->getNewItemCount(), quint64(n / 2));
        CHistoryProxyError errors;
        errors.setSourceModel(m.get());
        // The item-model tester walks every cell on every change: it watches the small tables above.
        QCOMPARE(errors.rowCount(), n / 10);

        clock.restart();
        // Newest first is the order after loading, so this sort gets input that is already sorted,
        // a bad case for a simple quicksort.
        errors.sort(4, Qt::DescendingOrder); // presorted: the load order
        errors.sort(1, Qt::AscendingOrder);
        const qint64 sortMs = clock.elapsed();
        // Compares each row with the one above it; equal texts are allowed. It runs after the time
        // was taken, so it does not count as sorting.
        const auto sorted = [](const QAbstractItemModel &model) {
            for (int r = 1; r < model.rowCount(); ++r) {
                if (model.data(model.index(r, 1)).toString() < model.data(model.index(r - 1, 1)).toString())
                    return false;
            }
            return true;
        };
        QVERIFY(sorted(*m));
        QVERIFY(sorted(errors));
        QCOMPARE(errors.rowCount(), n / 10);

        clock.restart();
        // The space at the end keeps "entry 50" and the like out. Matches are the ids that leave 5
        // when divided by 97 and are multiples of ten: 490, 1460 and so on up to 99430, 103 rows
        // in all.
        errors.setPattern(QStringLiteral("ENTRY 5 "));
        const qint64 filterMs = clock.elapsed();
        for (int r = 0; r < errors.rowCount(); ++r)
            QVERIFY(errors.data(errors.index(r, 1)).toString().startsWith(QStringLiteral("entry 5 ")));
        QVERIFY(errors.rowCount() > 0);

        // One read mark, then all.
        const QModelIndex unread = m->index(m->rowCount() - 1, 0);
        // The last row after the sort by text may be read or unread, so its id is fetched to tell
        // which.
        const unsigned int id = m->data(m->index(unread.row(), 7), CHistoryModel::HISTORY_RAW_ROLE).toUInt();
        QVERIFY(m->setData(unread, true, CHistoryModel::HISTORY_SET_READ_ROLE));
        // An odd id was unread and lowers the count to 49,999; an even one was read already and
        // leaves it at 50,000.
        QCOMPARE(m->getNewItemCount(), quint64(n / 2 - (id % 2 ? 1 : 0)));
        m->setAllItemsAsRead();
        QCOMPARE(m->getNewItemCount(), quint64(0));
        // The check is made in the table, so the mark for all rows has to reach the database and
        // not just the items.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE Flags = 10")), n);

        // Delete the shown error rows, a block once the list is ordered by type.
        errors.sort(0, Qt::AscendingOrder);
        QList<unsigned int> gone;
        // All source rows are collected before anything is deleted, because each removal shifts
        // the rows below it. The pattern is still set, so these are the "entry 5" errors and not
        // all 10,000.
        for (int r = 0; r < errors.rowCount(); ++r)
            gone << unsigned(errors.mapToSource(errors.index(r, 0)).row());
        // Taken before the call, so the checks below do not depend on what the call does with the
        // list.
        const int goneCount = gone.size();
        m->deleteItemsByRow(gone);
        QCOMPARE(m->rowCount(), n - goneCount);
        // Other errors remain in the model, but none that matches the pattern.
        QCOMPARE(errors.rowCount(), 0);
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")), qlonglong(n - goneCount));
        // The times are printed for information; no limit is checked, so a slow machine does not
        // fail the test.
        qInfo("100000 rows: load %lld ms, two sorts %lld ms, filter %lld ms", loadMs, sortMs, filterMs);
    }
};

QTEST_MAIN(TstHistoryModel)
#include "tst_historymodel.moc"
