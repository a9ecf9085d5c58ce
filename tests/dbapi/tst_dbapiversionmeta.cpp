// Comments and public URLs of versions: stored, found by their own and by
// their version's global id, listed with their creators, and deleted.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include <QtTest>

#include <memory>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// Builds an entry for a seeded version and file. The two names are translated to local ids through
// the tree, so they have to be rows of the current seed. The type is the same for all entries;
// name, value, global id and time come from the test.
CDBVersionMetaEntry meta(const DBAPITest::SSeeded &tree, const QByteArray &version, const QByteArray &file,
    const char *name, const QString &value, const QByteArray &globalID, qint64 createdMs,
    const QByteArray &creator = "DEV1")
{
    CDBVersionMetaEntry e;
    // Marker for an ID the table does not hand out: insertAndRead checks that the insert returns
    // another one, so the record's own ID must not reach the row.
    e.setID(424242);
    e.setSpaceID(tree.spaceId);
    e.setVersionID(tree.versionId(version));
    e.setFileID(tree.fileId(file));
    e.setType("QVMeta");
    e.setName(name);
    e.setValue(value);
    e.setCreated(QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC));
    // QByteArray() is null and leaves the creator unset, which is stored differently from an empty
    // creator. The existence test passes it for its row without creator.
    if (!creator.isNull())
        e.setCreatorID(creator);
    e.setGlobalID(globalID);
    return e;
}

} // namespace

// The fixture lives for the whole run, but init() empties and reseeds the tables before each test
// function and each data row. No test may rely on rows or local ids of an earlier one; ids are
// looked up in m_Tree after the seed.
class TestDBAPIVersionMeta : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    // Points into m_Fixture and is not owned; it is valid from initTestCase() until the fixture is
    // reset.
    CDBAPI *m_Api = nullptr;
    DBAPITest::SSeeded m_Tree;

    // The global id comes first because deletions() cuts it out as section 0. Ordering by ID lets
    // lists be compared without sorting them.
    QStringList rows()
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT GlobalID, VersionID, Name, Value FROM tbl_versionmeta ORDER BY ID"));
    }
    // Returns the id reported by the insert, or 0 if the call leaves it alone. The result of the
    // insert is not checked here; an exception passes through to the test.
    unsigned int store(const CDBVersionMetaEntry &e)
    {
        unsigned int id = 0;
        m_Api->insertVersionMeta(e, id);
        return id;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("versionmeta");
        QVERIFY(m_Fixture->isValid());
        m_Api = &m_Fixture->api();
    }
    void init()
    {
        using namespace DBAPITest;
        QVERIFY(m_Fixture->clear());
        // Two versions in one file and a third in another file let a test tell the scopes apart:
        // V1 alone, all of F1 (V1 and V2), or the whole space.
        m_Tree = m_Fixture->seed({file("/", "a", "F1"), version("F1", "V1", 1), version("F1", "V2", 2),
            file("/", "b", "F2"), version("F2", "V3", 1)});
        QVERIFY(m_Tree.spaceId);
        // Has no WHERE and so covers all three seeded versions. DEV1 is also the default creator
        // in meta() and the device registered below.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_version SET CreatorID = 'DEV1'")));
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, GlobalID) VALUES (%1, 'Dave', 'U1')")
                .arg(m_Tree.spaceId)));
        // Must follow the user insert: MAX(ID) picks up the row just written there and ties the
        // device DEV1 to the user Dave. With no user, MAX(ID) would be NULL.
        QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, GlobalID) "
                                               "SELECT %1, MAX(ID), 'DEV1' FROM tbl_user")
                                    .arg(m_Tree.spaceId)));
    }
    void cleanupTestCase() { m_Fixture.reset(); }

    void insertAndRead()
    {
        // The time ends in 123 ms, so a column or conversion that cuts to whole seconds would fail
        // the comparison below.
        const CDBVersionMetaEntry comment = meta(
            m_Tree, "V1", "F1", "Comment", QStringLiteral("first \xF0\x9F\x98\x80"), "M1", 1600000000123);
        const unsigned int id = store(comment);
        QVERIFY(id != 0 && id != 424242);
        CDBVersionMetaEntry read;
        QVERIFY(m_Api->getVersionMetaEntryByGlobalID("M1", read));
        // Only the ID may differ between what was written and what is read. Comparing all values
        // at once also catches fields this test does not name.
        CDBVersionMetaEntry expected = comment;
        expected.setID(id);
        QCOMPARE(read.values(), expected.values());

        // Unknown: false, the record stays as passed.
        CDBVersionMetaEntry untouched = comment;
        QVERIFY(!m_Api->getVersionMetaEntryByGlobalID("M9", untouched));
        QCOMPARE(untouched.values(), comment.values());

        // Fields never set are written as NULL; the value, kept NOT NULL by
        // the table, as the empty string.
        CDBVersionMetaEntry sparse;
        sparse.setSpaceID(m_Tree.spaceId);
        sparse.setGlobalID("M2");
        store(sparse);
        // CONCAT gives NULL if one argument is NULL, so the brackets tell the cases apart: "[]"
        // can only come from an empty string.
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT IFNULL(VersionID, 'null'), IFNULL(Created, 'null'), "
                                    "IFNULL(CreatorID, 'null'), CONCAT('[', Value, ']') FROM tbl_versionmeta "
                                    "WHERE GlobalID = 'M2'")),
            QStringList {QStringLiteral("null|null|null|[]")});
    }

    // A value counts as existing only if exactly one row has the id and that row has a creator.
    // Two rows give false here, not an exception as in the delete by global id.
    void existence_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("withCreator");
        QTest::addColumn<bool>("exists");
        QTest::newRow("one with creator") << 1 << true << true;
        QTest::newRow("without creator") << 1 << false << false;
        QTest::newRow("two share the id") << 2 << true << false;
        QTest::newRow("none") << 0 << true << false;
    }
    void existence()
    {
        QFETCH(int, copies);
        QFETCH(bool, withCreator);
        QFETCH(bool, exists);
        // With 0 copies nothing is stored; with 2 copies both rows carry the global id M1, which
        // the table has to accept.
        for (int i = 0; i < copies; ++i)
            store(meta(m_Tree, "V1", "F1", "Comment", QStringLiteral("c"), "M1", 1000,
                withCreator ? QByteArray("DEV1") : QByteArray()));
        QCOMPARE(m_Api->versionMetaExists("M1"), exists);
    }

    // M1 and M2 belong to V1, M3 to V2 and M4 to V3 of the other file. The look-up by version V1
    // has to give M1 and M2, the one for public URLs of F1 has to give V1 and V2.
    void valuesOfAVersionAndOfAFile()
    {
        store(meta(m_Tree, "V1", "F1", "Comment", QStringLiteral("old"), "M1", 1000));
        store(meta(m_Tree, "V1", "F1", "PublicURL", QStringLiteral("https://x/1"), "M2", 2000));
        store(meta(m_Tree, "V2", "F1", "PublicURL", QStringLiteral("https://x/2"), "M3", 3000));
        store(meta(m_Tree, "V3", "F2", "PublicURL", QStringLiteral("https://x/3"), "M4", 4000));

        // Starts with one empty entry. It would show up as a third, empty id below, so the test
        // also proves that found values replace the list's content.
        QList<CDBVersionMetaEntry> list {CDBVersionMetaEntry()};
        QVERIFY(m_Api->getVersionMetaEntrysByGlobalID("V1", list));
        QStringList ids;
        for (const CDBVersionMetaEntry &e : list)
            ids << QString::fromLatin1(e.getGlobalID());
        ids.sort();
        QCOMPARE(ids, (QStringList {"M1", "M2"}));
        // A version without values leaves the list as passed.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, GlobalID, CreatorID) "
                                           "VALUES (%1, %2, 'V9', 'DEV1')")
                                .arg(m_Tree.spaceId)
                                .arg(m_Tree.fileId("F1"))));
        // Still true although nothing is found; the two entries are those of the call for V1
        // above.
        QVERIFY(m_Api->getVersionMetaEntrysByGlobalID("V9", list));
        QCOMPARE(list.size(), 2);

        // Every version of the file, only the key's name.
        CDBVersionMetaEntry key;
        key.setSpaceID(m_Tree.spaceId);
        key.setFileID(m_Tree.fileId("F1"));
        // The key names V2, yet V1 is expected in the result too: the version id in the key does
        // not narrow the search.
        key.setVersionID(m_Tree.versionId("V2"));
        key.setType("QVMeta");
        key.setName("PublicURL");
        QList<CDBVersionMetaEntry> published;
        QVERIFY(m_Api->getPublishedVersionMetaEntryByFileAndSpaceID(key, published));
        QList<unsigned int> versions;
        for (const CDBVersionMetaEntry &e : published) {
            versions << e.getVersionID();
            // The stored values are not empty, so this fixes that the call tells which versions
            // are published but not under which URL.
            QVERIFY(e.getValue().isEmpty());
        }
        std::sort(versions.begin(), versions.end());
        QCOMPARE(versions, (QList<unsigned int> {m_Tree.versionId("V1"), m_Tree.versionId("V2")}));
    }

    // Three values are stored and two are listed: the creator of M3 has no device row. The result
    // is compared unsorted, so newest first is part of the check.
    void listWithCreators()
    {
        store(meta(m_Tree, "V1", "F1", "Comment", QStringLiteral("older"), "M1", 1000));
        store(meta(m_Tree, "V1", "F1", "Comment", QStringLiteral("newer"), "M2", 2000));
        store(meta(m_Tree, "V1", "F1", "Comment", QStringLiteral("stranger"), "M3", 3000, "DEV-UNKNOWN"));
        // The device known in a second space gives no second row.
        QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, GlobalID) "
                                               "SELECT 99, UserID, GlobalID FROM tbl_device")));
        // A reference to the API's own prepared statement: the version has to be bound before it
        // is executed, and the rows are then read from the same object.
        QSqlQuery &q = m_Api->getPreparedVersionMetaEntryQuery();
        q.bindValue(QStringLiteral(":vmVersionID"), m_Tree.versionId("V1"));
        QVERIFY(m_Api->executeQuery(q));
        QStringList got;
        // Columns are read by position, 5 for the value and 8 for the user name. A change to the
        // order of the selected columns has to be followed here.
        while (q.next())
            got << q.value(5).toString() + QLatin1Char('|') + q.value(8).toString();
        QCOMPARE(got, (QStringList {"newer|Dave", "older|Dave"}));
    }

    void deletions_data()
    {
        // Selects the call in deletions(): 0 by version, 1 by file, anything else the whole space.
        QTest::addColumn<int>("by");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("one version") << 0 << QStringList {"M3", "M4", "M9"};
        QTest::newRow("one file") << 1 << QStringList {"M4", "M9"};
        QTest::newRow("whole space") << 2 << QStringList {"M9"};
    }
    void deletions()
    {
        QFETCH(int, by);
        QFETCH(QStringList, left);
        store(meta(m_Tree, "V1", "F1", "Comment", QStringLiteral("a"), "M1", 1000));
        store(meta(m_Tree, "V1", "F1", "PublicURL", QStringLiteral("b"), "M2", 1000));
        store(meta(m_Tree, "V2", "F1", "Comment", QStringLiteral("c"), "M3", 1000));
        store(meta(m_Tree, "V3", "F2", "Comment", QStringLiteral("d"), "M4", 1000));
        // Another space's row with the same local ids stays.
        CDBVersionMetaEntry other = meta(m_Tree, "V1", "F1", "Comment", QStringLiteral("e"), "M9", 1000);
        // M9 keeps the file and version ids of V1 and differs only in the space, so a delete that
        // forgot the space condition would take it along.
        other.setSpaceID(m_Tree.spaceId + 1000);
        store(other);
        const unsigned int s = m_Tree.spaceId, f = m_Tree.fileId("F1"), v = m_Tree.versionId("V1");
        // Runs the same delete twice below: the first call removes rows and returns true, the
        // second finds none and returns false.
        auto remove = [&] {
            switch (by) {
            case 0:
                return m_Api->deleteVersionMetaEntries(s, f, v);
            case 1:
                return m_Api->deleteVersionMetaEntriesByFileID(s, f);
            default:
                return m_Api->deleteAllVersionMetaEntries(s);
            }
        };
        QVERIFY(remove());
        QVERIFY(!remove());
        QStringList ids;
        for (const QString &row : rows())
            ids << row.section(QLatin1Char('|'), 0, 0);
        QCOMPARE(ids, left);
    }

    // The right global id in the wrong space counts as not found and throws. The row must survive
    // that, because the second delete, with the right space, has to find it.
    void deleteByGlobalID()
    {
        store(meta(m_Tree, "V1", "F1", "Comment", QStringLiteral("a"), "M1", 1000));
        auto e = thrown([&] { m_Api->deleteVersionMetaEntryByGlobalID(m_Tree.spaceId + 1, "M1"); });
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), 20);
        QCOMPARE(e->getSecondaryErrorCode(), 203);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray("No or multiple entries found."));
        QVERIFY(m_Api->deleteVersionMetaEntryByGlobalID(m_Tree.spaceId, "M1"));
        QVERIFY(rows().isEmpty());
    }

    void fileMetadata()
    {
        // Nothing is seeded into this table, so the first delete has no row to remove and reports
        // false.
        QVERIFY(!m_Api->deleteAllFileMetaEntries(m_Tree.spaceId));
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_filemeta (SpaceID, FileID) VALUES (%1, 5), (%1, 6), "
                           "(%2, 5)")
                .arg(m_Tree.spaceId)
                .arg(m_Tree.spaceId + 1)));
        QVERIFY(m_Api->deleteFileMetaEntriesByFileID(m_Tree.spaceId, 5));
        QVERIFY(!m_Api->deleteFileMetaEntriesByFileID(m_Tree.spaceId, 5));
        // Still true after the deletes for file 5, because the row of file 6 is left in the space.
        QVERIFY(m_Api->deleteAllFileMetaEntries(m_Tree.spaceId));
        // Never the version metadata, never another space.
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT SpaceID, FileID FROM tbl_filemeta")),
            QStringList {QStringLiteral("%1|5").arg(m_Tree.spaceId + 1)});
    }
};

QTEST_GUILESS_MAIN(TestDBAPIVersionMeta)
#include "tst_dbapiversionmeta.moc"
