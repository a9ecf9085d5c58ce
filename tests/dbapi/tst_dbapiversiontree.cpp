// The version tree of a file: edges, open leaves, conflicts and their
// resolution.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBParentVersionEntry.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QtTest>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// A tree written compactly: "v2<v1 v3<v1:r" is an open edge from v2 to its
// parent v1 and a resolved one from v3 to v1; "v1<0" an edge to parent 0; a
// lone "v4" a version without edges. Every version named gets a row of its
// own (number = its digit); they belong to `fileGlobalId`.
QList<DBAPITest::SSeed> treeSeed(const QByteArray &fileGlobalId, const QString &edges)
{
    using namespace DBAPITest;
    // Rows come out in a fixed order: the file, then its versions, then the edges, so each row
    // follows the ones it names. An empty tree string yields the file row alone.
    QList<SSeed> out {file(QStringLiteral("/"), QString::fromLatin1(fileGlobalId), fileGlobalId)};
    QStringList names;
    const QStringList list = edges.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &edge : list) {
        for (const QString &name : edge.section(QLatin1Char(':'), 0, 0).split(QLatin1Char('<'))) {
            // For "v3<v1:r" the cut at the colon leaves "v3<v1", which splits into v3 and v1. The
            // "0" is skipped because no version row stands for it, and a version named in several
            // edges gets only one row.
            if (name != QLatin1String("0") && !names.contains(name))
                names << name;
        }
    }
    // This is a text sort, so names need a single digit to stay in number order; "v10" would come
    // before "v2".
    names.sort();
    for (const QString &name : names)
        out << version(fileGlobalId, fileGlobalId + name.toLatin1(), name.mid(1).toInt());
    for (const QString &edge : list) {
        const QString pair = edge.section(QLatin1Char(':'), 0, 0);
        if (!pair.contains(QLatin1Char('<')))
            continue;
        const QString child = pair.section(QLatin1Char('<'), 0, 0);
        const QString parentName = pair.section(QLatin1Char('<'), 1, 1);
        // Parent 0 is passed as an empty global id. Flags 1 marks a resolved edge and 0 an open
        // one. A version named as child in two edges, as in "v4<v2 v4<v3", gets two rows here.
        out << parent(fileGlobalId + child.toLatin1(),
            parentName == QLatin1String("0") ? QByteArray() : fileGlobalId + parentName.toLatin1(),
            edge.endsWith(QLatin1String(":r")) ? 1u : 0u);
    }
    return out;
}

// Fails the n-th statement (counted from 1) the connection is asked to run.
CDBConnection::FaultHook failNth(int n, int *seen)
{
    *seen = 0;
    // The lambda keeps only the pointer, so the caller's counter must outlive the hook. Statements
    // other than the n-th get a default QSqlError, which carries no error.
    return [n, seen](const QString &, int) {
        if (++*seen == n)
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected failure"),
                QSqlError::StatementError, QStringLiteral("1064"));
        return QSqlError();
    };
}

} // namespace

// One fixture serves all tests. Each test starts with seedTree, which clears the database, so no
// test depends on what an earlier one left behind.
class TestDBAPIVersionTree : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    // Holds the ids from the latest seedTree call. Look ids up again through fileId() and vid()
    // after reseeding instead of keeping old values.
    DBAPITest::SSeeded m_Tree;

    CDBAPI &api() { return m_Fixture->api(); }
    unsigned int spaceId() const { return m_Tree.spaceId; }
    unsigned int fileId() const { return m_Tree.fileId("F1"); }
    // The prefix ties the lookup to F1: "v2" becomes "F1v2". The versions of F2 carry the same
    // short names and can't be reached this way.
    unsigned int vid(const QString &name) const { return m_Tree.versionId("F1" + name.toLatin1()); }

    // Seeds the tree of F1 and, in the same space, a fork for F2, so that
    // every read shows it keeps to its file.
    void seedTree(const QString &edges, unsigned int fileFlags = 0)
    {
        // Some checks count rows of the whole table, such as the final count of 2 in deletes(), so
        // nothing from an earlier seed may remain.
        QVERIFY(m_Fixture->clear());
        QList<DBAPITest::SSeed> rows = treeSeed("F1", edges);
        rows << treeSeed("F2", QStringLiteral("v2<v1 v3<v1"));
        m_Tree = m_Fixture->seed(rows);
        QVERIFY(m_Tree.spaceId != 0);
        // treeSeed takes no file flags, so they are written afterwards, and only to the row of F1.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET Flags = %1 WHERE ID = %2").arg(fileFlags).arg(fileId())));
    }

    // Keeps the order of the names. Comparisons against the result are therefore order-sensitive,
    // and an empty string gives an empty list.
    QList<unsigned int> ids(const QString &names) const
    {
        QList<unsigned int> out;
        for (const QString &name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            out << vid(name);
        return out;
    }

    // The edges of F1 as "version|parent|flags", by version then parent, with names.
    QStringList edges()
    {
        QStringList out;
        // The LEFT JOIN keeps edges whose parent is 0 and prints that parent as "0"; an inner join
        // would drop them. Removing the prefix turns "F1v2|F1v1|0" into "v2|v1|0".
        for (const QString &row :
            m_Fixture->rows(QStringLiteral(
                "SELECT v.GlobalID, IFNULL(p.GlobalID, '0'), pv.Flags FROM tbl_parentversion pv JOIN "
                "tbl_version "
                "v ON v.ID = pv.VersionID LEFT JOIN tbl_version p ON p.ID = pv.ParentID WHERE pv.FileID = %1 "
                "ORDER BY v.GlobalID, p.GlobalID")
                                .arg(fileId())))
            out << QString(row).remove(QStringLiteral("F1"));
        return out;
    }

    // Covers the edges and flags of both files. Since the edge ids are included, deleting an edge
    // and inserting an equal one would also show as a change.
    QStringList snapshot()
    {
        return m_Fixture->rows(QStringLiteral("SELECT * FROM tbl_parentversion ORDER BY ID"))
            + m_Fixture->rows(QStringLiteral("SELECT ID, Flags FROM tbl_file ORDER BY ID"));
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbapiversiontree");
        // A failure here makes Qt Test skip the test functions, so none of them runs with an
        // unusable fixture.
        QVERIFY(m_Fixture->isValid());
    }

    void cleanupTestCase() { m_Fixture.reset(); }

    void leavesAndConflicts_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("leaves");
        QTest::addColumn<QString>("conflicted");
        QTest::newRow("first version only") << ""
                                            << ""
                                            << "";
        // v1 has no edge of its own, v2 is the parent of v3, and v3 alone remains as a leaf. No
        // parent has two children, so nothing conflicts.
        QTest::newRow("chain") << "v2<v1 v3<v2"
                               << "v3"
                               << "";
        QTest::newRow("fork") << "v2<v1 v3<v1"
                              << "v2 v3"
                              << "v2 v3";
        // A resolved edge still makes its parent an inner node: v5 hides v4, yet is no leaf itself
        // because its only edge is resolved. That leaves v3. The conflict is between v2 and v3,
        // the two open children of v1; v4 is the only child of v2.
        QTest::newRow("single child of another parent") << "v2<v1 v3<v1 v4<v2 v5<v4:r"
                                                        << "v3"
                                                        << "v2 v3";
        // More than one open leaf: every open leaf counts as conflicted.
        QTest::newRow("two open branches") << "v2<v1 v3<v1 v4<v2"
                                           << "v3 v4"
                                           << "v2 v3 v4";
        QTest::newRow("resolved fork") << "v2<v1:r v3<v1:r"
                                       << ""
                                       << "";
        // Resolved siblings still count as children of v1, so v4 is conflicted although it is the
        // only open leaf.
        QTest::newRow("new child of a resolved fork") << "v2<v1:r v3<v1:r v4<v1"
                                                      << "v4"
                                                      << "v4";
        // v4 is the only child of v2 and also the only child of v3, and the single open leaf, so
        // neither ground for a conflict applies.
        QTest::newRow("merge of a resolved fork") << "v2<v1:r v3<v1:r v4<v2 v4<v3"
                                                  << "v4"
                                                  << "";
        // Parent 0 is shared by both edges, and both versions are open leaves.
        QTest::newRow("two first versions") << "v1<0 v2<0"
                                            << "v1 v2"
                                            << "v1 v2";
    }
    void leavesAndConflicts()
    {
        QFETCH(QString, tree);
        QFETCH(QString, leaves);
        QFETCH(QString, conflicted);
        seedTree(tree);
        // The last argument must make no difference for these trees: both values have to give the
        // same list in the same order.
        for (bool flag : {false, true}) {
            QList<unsigned int> got;
            QCOMPARE(api().getVersionTreeLeafNodes(spaceId(), fileId(), got, flag), !leaves.isEmpty());
            QCOMPARE(got, ids(leaves));
            got.clear();
            QCOMPARE(api().versionConflictsExists(spaceId(), fileId(), got, flag), !conflicted.isEmpty());
            QCOMPARE(got, ids(conflicted));
        }
        // An id the caller's list already holds is not appended again.
        if (!conflicted.isEmpty()) {
            // For the fork the list starts with v3 and must end with two ids, not three. Calling
            // last() needs a non-empty list, which the condition above ensures; the rows with
            // conflicts all name leaves as well.
            QList<unsigned int> got {ids(conflicted).last()};
            QVERIFY(api().versionConflictsExists(spaceId(), fileId(), got, true));
            QCOMPARE(got.size(), ids(conflicted).size());
            got = {ids(leaves).last()};
            QVERIFY(api().getVersionTreeLeafNodes(spaceId(), fileId(), got, false));
            QCOMPARE(got.size(), ids(leaves).size());
        }
        // The global ids of the open leaves replace the list; without leaves
        // it stays as passed.
        QList<QByteArray> globals {"before"};
        // Unlike the two calls above, this one returns true even when there are no open leaves.
        QVERIFY(api().getConflictedGlobalVersionIDsByID(spaceId(), fileId(), globals));
        QList<QByteArray> expected {"before"};
        if (!leaves.isEmpty()) {
            expected.clear();
            for (const QString &name : leaves.split(QLatin1Char(' ')))
                expected << "F1" + name.toLatin1();
        }
        // Only the set of global ids matters here, so they are sorted; the data rows already list
        // their leaves in ascending order.
        std::sort(globals.begin(), globals.end());
        QCOMPARE(globals, expected);
    }

    void readsKeepToTheirSpace()
    {
        seedTree(QStringLiteral("v2<v1 v3<v1"));
        // Seeds directly instead of through seedTree, which would clear F1 and overwrite m_Tree.
        // fileId() therefore still means F1, while other holds the second seed's space.
        const DBAPITest::SSeeded other = m_Fixture->seed(treeSeed("F9", QStringLiteral("v2<v1 v3<v1")));
        QList<unsigned int> got;
        QVERIFY(!api().getVersionTreeLeafNodes(other.spaceId, fileId(), got, false));
        QVERIFY(!api().versionConflictsExists(other.spaceId, fileId(), got, true));
        QList<QByteArray> globals;
        QVERIFY(api().getConflictedGlobalVersionIDsByID(other.spaceId, fileId(), globals));
        QVERIFY(globals.isEmpty());
        QVERIFY(!api().deleteParentVersionEntriesByFileID(other.spaceId, fileId()));
        QCOMPARE(thrown<Exceptions::CDBAPIException>([&] {
            api().setParentVersionEntryResolved(other.spaceId, fileId(), vid("v2"));
        })->getSecondaryErrorCode(),
            202);
        // Neither the refused delete nor the refused marking may have touched the edges of F1.
        QCOMPARE(edges(), (QStringList {"v2|v1|0", "v3|v1|0"}));
    }

    void insertAndRead()
    {
        // Lone names create versions without edges, so every edge of F1 in this test comes from
        // the inserts below.
        seedTree(QStringLiteral("v1 v2 v3 v4"));
        // A version with two parents, copying v1; parent left unset is stored as 0.
        unsigned int first = 0, second = 0, third = 0;
        CDBParentVersionEntry entry;
        entry.setSpaceID(spaceId());
        entry.setFileID(fileId());
        entry.setVersionID(vid("v1"));
        entry.setFlags(0);
        QVERIFY(api().insertParentVersionEntry(entry, first));
        // The entry is reused: space, file and flags carry over from the first insert. The third
        // insert likewise keeps v4 as version and v1 as the copied version.
        entry.setVersionID(vid("v4"));
        entry.setParentID(vid("v2"));
        entry.setDisplayParentID(vid("v2"));
        entry.setClonedVersionID(vid("v1"));
        QVERIFY(api().insertParentVersionEntry(entry, second));
        entry.setParentID(vid("v3"));
        entry.setDisplayParentID(vid("v3"));
        QVERIFY(api().insertParentVersionEntry(entry, third));
        QVERIFY(first != 0 && second != first && third != second);
        QCOMPARE(
            m_Fixture->rows(QStringLiteral(
                "SELECT ID, SpaceID, FileID, VersionID, ParentID, Flags, "
                "IFNULL(DisplayParentID, 'NULL'), IFNULL(ClonedVersionID, 'NULL') FROM tbl_parentversion "
                "WHERE FileID = %1 ORDER BY ID")
                                .arg(fileId())),
            (QStringList {QStringLiteral("%1|%2|%3|%4|0|0|NULL|NULL")
                              .arg(first)
                              .arg(spaceId())
                              .arg(fileId())
                              .arg(vid("v1")),
                QStringLiteral("%1|%2|%3|%4|%5|0|%5|%6")
                    .arg(second)
                    .arg(spaceId())
                    .arg(fileId())
                    .arg(vid("v4"))
                    .arg(vid("v2"))
                    .arg(vid("v1")),
                QStringLiteral("%1|%2|%3|%4|%5|0|%5|%6")
                    .arg(third)
                    .arg(spaceId())
                    .arg(fileId())
                    .arg(vid("v4"))
                    .arg(vid("v3"))
                    .arg(vid("v1"))}));

        // The parent 0 of the first version hides nothing (a NULL in the
        // parent list would hide every leaf).
        QList<unsigned int> leaves;
        QVERIFY(api().getVersionTreeLeafNodes(spaceId(), fileId(), leaves, false));
        // v2 and v3 have no edge of their own and are named as parents, which leaves v1 and v4.
        QCOMPARE(leaves, ids(QStringLiteral("v1 v4")));

        unsigned int cloned = 77;
        // The 1 already in the list shows that parents are appended to what the caller passes, not
        // written over it.
        QList<unsigned int> parents {1}, shown;
        QVERIFY(api().getParentVersionEntryInfoByVersionID(
            spaceId(), fileId(), vid("v4"), cloned, parents, shown));
        QCOMPARE(cloned, vid("v1"));
        QCOMPARE(parents, (QList<unsigned int> {1, vid("v2"), vid("v3")}));
        QCOMPARE(shown, ids(QStringLiteral("v2 v3")));
        // The first version's edge has no copied version: 0.
        QVERIFY(api().getParentVersionEntryInfoByVersionID(
            spaceId(), fileId(), vid("v1"), cloned, parents, shown));
        QCOMPARE(cloned, 0u);
        // Without edges the outputs stay untouched.
        cloned = 77;
        parents.clear();
        QVERIFY(!api().getParentVersionEntryInfoByVersionID(
            spaceId(), fileId(), vid("v2"), cloned, parents, shown));
        QCOMPARE(cloned, 77u);
        QVERIFY(parents.isEmpty());
    }

    void deletes()
    {
        seedTree(QStringLiteral("v2<v1 v3<v1 v4<v2 v4<v3"));
        // Two edges: both go, and the exactly-one rule reports false.
        QVERIFY(!api().deleteParentVersionEntry(spaceId(), fileId(), vid("v4")));
        // Both edges are gone although the call returned false, so false does not mean that
        // nothing was deleted.
        QCOMPARE(edges(), (QStringList {"v2|v1|0", "v3|v1|0"}));
        QVERIFY(api().deleteParentVersionEntry(spaceId(), fileId(), vid("v3")));
        QVERIFY(!api().deleteParentVersionEntry(spaceId(), fileId(), vid("v3")));
        CDBParentVersionEntry entry;
        entry.setSpaceID(spaceId());
        entry.setFileID(fileId());
        entry.setVersionID(vid("v2"));
        unsigned int deleted = 99;
        // This overload reports the number of deleted edges separately and returns true even when
        // that number is 0, as the second call shows.
        QVERIFY(api().deleteParentVersionEntry(entry, deleted));
        QCOMPARE(deleted, 1u);
        QVERIFY(api().deleteParentVersionEntry(entry, deleted));
        QCOMPARE(deleted, 0u);

        seedTree(QStringLiteral("v2<v1 v3<v1"));
        // Here two deleted rows count as success and only zero rows give false, unlike the delete
        // by version.
        QVERIFY(api().deleteParentVersionEntriesByFileID(spaceId(), fileId()));
        QVERIFY(edges().isEmpty());
        QVERIFY(!api().deleteParentVersionEntriesByFileID(spaceId(), fileId()));
        // The other file keeps its edges.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_parentversion")), 2);
    }

    void markResolved()
    {
        seedTree(QStringLiteral("v2<v1 v3<v1 v4<v2 v4<v3:r"));
        // v4 has one open edge and one already resolved; the call is accepted and leaves both
        // resolved.
        QVERIFY(api().setParentVersionEntryResolved(spaceId(), fileId(), vid("v4")));
        QVERIFY(api().setParentVersionEntryResolved(spaceId(), fileId(), vid("v2")));
        QCOMPARE(edges(), (QStringList {"v2|v1|1", "v3|v1|0", "v4|v2|1", "v4|v3|1"}));
        // Two ways to have nothing to mark: v2 was resolved just above, and v1 has no edge at all.
        for (const char *name : {"v2", "v1"}) {
            auto e = thrown<Exceptions::CDBAPIException>(
                [&] { api().setParentVersionEntryResolved(spaceId(), fileId(), vid(QLatin1String(name))); });
            QVERIFY(e);
            QCOMPARE(e->getPrimaryErrorCode(), 20);
            QCOMPARE(e->getSecondaryErrorCode(), 202);
            QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Unexpected rows affected."));
        }
    }

    void resolveConflict_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<unsigned int>("fileFlags");
        QTest::addColumn<QString>("resolve");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("edgesAfter");
        QTest::addColumn<unsigned int>("flagsAfter");
        QTest::addColumn<QString>("warning");
        // Without flag 4 on the file the call returns false and leaves even the named edges open.
        QTest::newRow("file not flagged")
            << "v2<v1 v3<v1" << 0u << "v2 v3" << false << QStringList {"v2|v1|0", "v3|v1|0"} << 0u << "";
        QTest::newRow("flagged, no conflict")
            << "v2<v1" << 4u << "v2" << true << QStringList {"v2|v1|0"} << 4u << "";
        // v3 is still an open child of v1 beside the resolved v2, so the conflict remains and the
        // file keeps its flag.
        QTest::newRow("one of two") << "v2<v1 v3<v1" << 4u << "v2" << true
                                    << QStringList {"v2|v1|1", "v3|v1|0"} << 4u << "still existing conflicts";
        QTest::newRow("none of two") << "v2<v1 v3<v1" << 4u << "" << true
                                     << QStringList {"v2|v1|0", "v3|v1|0"} << 4u
                                     << "still existing conflicts";
        // v1 has no edge and is passed over, whereas setParentVersionEntryResolved would throw for
        // it. With both real edges resolved the file's flag drops from 4 to 0.
        QTest::newRow("all, and one not conflicted")
            << "v2<v1 v3<v1" << 4u << "v1 v3 v2" << true << QStringList {"v2|v1|1", "v3|v1|1"} << 0u
            << "unsetConflicted: true";
    }
    void resolveConflict()
    {
        QFETCH(QString, tree);
        QFETCH(unsigned int, fileFlags);
        QFETCH(QString, resolve);
        QFETCH(bool, result);
        QFETCH(QStringList, edgesAfter);
        QFETCH(unsigned int, flagsAfter);
        QFETCH(QString, warning);
        seedTree(tree, fileFlags);
        const QStringList before = snapshot();
        const qlonglong otherFlags = m_Fixture->count(
            QStringLiteral("SELECT Flags FROM tbl_file WHERE ID = %1").arg(m_Tree.fileId("F2")));

        // Every failing statement leaves the tables as they were.
        int seen = 0;
        // Fails the first statement, then the second, and so on. Once n exceeds the number of
        // statements the call runs, no fault fires, nothing is thrown and the loop ends.
        for (int n = 1;; ++n) {
            api().dbConnection().setFaultHook(failNth(n, &seen));
            auto e = thrown([&] { api().resolveConflict(spaceId(), fileId(), ids(resolve)); });
            // The hook is removed right after the call, so it can't fail any later statement on
            // this connection.
            api().dbConnection().setFaultHook(CDBConnection::FaultHook());
            if (!e)
                break;
            QVERIFY(!api().dbConnection().isInTransaction());
            QCOMPARE(snapshot(), before);
            // Bounds the loop in case the call keeps throwing for some other reason than the
            // injected fault.
            QVERIFY(n < 20);
        }
        // The last pass of the loop ran without a fault and may have resolved edges, so the
        // checked run needs a fresh tree.
        seedTree(tree, fileFlags);

        // Must be registered before the call. Qt Test fails the test if the expected message never
        // appears, and the escaped pattern may match any part of it.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        QCOMPARE(api().resolveConflict(spaceId(), fileId(), ids(resolve)), result);
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(edges(), edgesAfter);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT Flags FROM tbl_file WHERE ID = %1").arg(fileId())),
            qlonglong(flagsAfter));
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT Flags FROM tbl_file WHERE ID = %1").arg(m_Tree.fileId("F2"))),
            otherFlags);
    }

    void resolveConflictJoinsTheCallersTransaction()
    {
        // The file needs flag 4, since resolveConflict returns false for an unflagged file.
        seedTree(QStringLiteral("v2<v1 v3<v1"), 4);
        CDBConnection &c = api().dbConnection();
        c.startTransaction();
        QVERIFY(api().resolveConflict(spaceId(), fileId(), ids(QStringLiteral("v2 v3"))));
        // The call must leave the caller's transaction open, so that the rollback below can still
        // undo its work.
        QVERIFY(c.isInTransaction());
        // Not committed yet: another connection still sees the open edges.
        QCOMPARE(edges(), (QStringList {"v2|v1|0", "v3|v1|0"}));
        c.rollbackTransaction();
        QCOMPARE(edges(), (QStringList {"v2|v1|0", "v3|v1|0"}));
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT Flags FROM tbl_file WHERE ID = %1").arg(fileId())), 4);
    }
};

QTEST_GUILESS_MAIN(TestDBAPIVersionTree)
#include "tst_dbapiversiontree.moc"
