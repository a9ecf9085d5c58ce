// Space settings and look-ups, space metadata, the space statistics and the
// two summaries cached in the metadata.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include <QtTest>

#include <memory>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// Checks the exception that a setter throws when its row count is not what it expects. A failed
// QVERIFY or QCOMPARE returns from this helper alone, so the calling test runs on, although it is
// marked as failed. The null check has to come first, since a call that threw nothing hands in
// null. The pointer stays the caller's: the tests pass thrown(...).get(), whose temporary lives
// until the end of that statement.
void expectUnexpectedRows(CException *e)
{
    QVERIFY(e);
    QCOMPARE(e->getPrimaryErrorCode(), 20);
    QCOMPARE(e->getSecondaryErrorCode(), 202);
    QCOMPARE(QByteArray(e->getSubException()), QByteArray("Unexpected rows affected."));
}

// Builds an entry for writing as well as for looking up. The look-ups by name leave the value out,
// which makes it a null string.
CDBSpaceMetaEntry meta(
    unsigned int space, const char *type, const char *name, const QString &value = QString())
{
    CDBSpaceMetaEntry e;
    e.setSpaceID(space);
    e.setType(type);
    e.setName(name);
    e.setValue(value);
    return e;
}

} // namespace

// Tests the space calls of CDBAPI against a real database. Calls go through m_Api, while rows are
// seeded and read back with plain SQL through the fixture, so a wrong write is not hidden by an
// equally wrong read. One fixture serves the whole run, and init() empties it before each test, so
// the tests do not depend on their order.
class TestDBAPISpaces : public QObject
{
    Q_OBJECT

private:
    // Owns the database and the CDBAPI object that m_Api points at, so m_Api must not be used once
    // cleanupTestCase() has reset it.
    std::unique_ptr<CFixture> m_Fixture;
    CDBAPI *m_Api = nullptr;
    // Row IDs of the two spaces, set again by init() for each test. The global IDs "S1" and "S2"
    // are separate values. m_S2 mostly serves as the neighbour that a call for m_S1 must leave
    // alone.
    unsigned int m_S1 = 0;
    unsigned int m_S2 = 0;

    // Returns the row ID of the new user, read as the highest ID in the table. That holds as long
    // as IDs grow and nothing else inserts users in between. The insert's result is not checked
    // here. The texts go into the SQL unescaped, so a name must not contain a quote.
    unsigned int addUser(unsigned int space, const QString &name, const QByteArray &globalID)
    {
        m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, GlobalID, UserType, "
                           "UserStatus) VALUES (%1, '%2', 'reg.example', '%3', 1, 0)")
                .arg(space)
                .arg(name, QString::fromLatin1(globalID)));
        return uint(m_Fixture->count(QStringLiteral("SELECT MAX(ID) FROM tbl_user")));
    }
    // Reads the given columns of one space as a single text with "|" between the values. The
    // columns are pasted in as SQL, so expressions such as HEX(...) or IFNULL(...) work too.
    QStringList space(unsigned int id, const char *columns)
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT %1 FROM tbl_space WHERE ID = %2").arg(QLatin1String(columns)).arg(id));
    }
    // Lists the metadata of all spaces in the order of insertion, so a comparison also shows
    // whether a refresh kept its row or added another.
    QStringList metas()
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT SpaceID, Type, Name, Value FROM tbl_spacemeta ORDER BY ID"));
    }

private slots:
    // If the check fails here, Qt Test runs none of the test functions, so none of them meets a
    // null m_Api.
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("spaces");
        QVERIFY(m_Fixture->isValid());
        m_Api = &m_Fixture->api();
    }
    void init()
    {
        QVERIFY(m_Fixture->clear());
        m_S1 = m_Fixture->addSpace(QStringLiteral("one"), "S1");
        m_S2 = m_Fixture->addSpace(QStringLiteral("two"), "S2");
        QVERIFY(m_S1 && m_S2);
        // Both spaces start without an owner and a local user. localUserAndOwner() relies on it:
        // an owner can be set while the column is 0, and a second attempt throws.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET SpaceOwner = 0, LocalUser = 0")));
    }
    void cleanupTestCase() { m_Fixture.reset(); }

    // These setters report through their return value instead of throwing. What an unknown space
    // yields differs from call to call, so each case is pinned on its own.
    void settersWithoutRule()
    {
        QVERIFY(m_Api->updateLogPositionForSpace(m_S1, QStringLiteral("12_34")));
        QVERIFY(!m_Api->updateLogPositionForSpace(999999, QStringLiteral("1_1")));
        QVERIFY(m_Api->updatSpaceSyncState(m_S1, 3));
        // The same state again still matches the row.
        QVERIFY(m_Api->updatSpaceSyncState(m_S1, 3));
        QVERIFY(!m_Api->updatSpaceSyncState(999999, 3));
        // The number lies above the signed 64-bit maximum of 9223372036854775807, so it comes back
        // intact only if it stays unsigned all the way into the column.
        QVERIFY(m_Api->setRestoreID(m_S1, 18000000000000000000ull));
        // Unlike the log position and the sync state, the restore ID reports success even when no
        // space has this ID.
        QVERIFY(m_Api->setRestoreID(999999, 2));
        QVERIFY(m_Api->setSpaceDeleted(m_S1, 1));
        // Takes no space: the interval goes to both, which is why m_S2 is expected to read 90
        // below.
        QVERIFY(m_Api->setPollIntervall(90));
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET MarkerID = 'M1' WHERE ID = %1").arg(m_S1)));
        QCOMPARE(m_Api->getSpaceMarkerID(m_S1), QStringLiteral("M1"));
        QVERIFY(m_Api->deleteSpaceMarkerID(m_S1));
        // A null and an empty QString compare equal, so this line cannot tell them apart. The
        // IFNULL in the next query proves that the column is really NULL.
        QCOMPARE(m_Api->getSpaceMarkerID(m_S1), QString());
        QCOMPARE(space(m_S1,
                     "LogPosition, SyncStatus, RestoreID, Deleted, PollInterval, IFNULL(MarkerID, 'null')"),
            QStringList {QStringLiteral("12_34|3|18000000000000000000|1|90|null")});
        // Apart from the shared poll interval, the second space keeps its values, so the setters
        // above touched their own row only.
        QCOMPARE(space(m_S2, "PollInterval, RestoreID, Deleted"), QStringList {QStringLiteral("90|1|0")});

        QString position = QStringLiteral("old");
        QVERIFY(m_Api->getLogPositionForSpace(m_S1, position));
        QCOMPARE(position, QStringLiteral("12_34"));
        // A failed look-up also empties the output: position still held "12_34" from the call
        // before.
        QVERIFY(!m_Api->getLogPositionForSpace(999999, position));
        QVERIFY(position.isEmpty());
    }

    // These setters throw when no row matches. Setting the same root path twice must pass,
    // although the second call changes nothing in the row.
    void settersWithRule()
    {
        QVERIFY(m_Api->setSpaceLocalName(m_S1, QStringLiteral("Mine")));
        QVERIFY(m_Api->setSpaceRootPath(m_S1, QStringLiteral("/home/u/Mine")));
        QVERIFY(m_Api->setSpaceRootPath(m_S1, QStringLiteral("/home/u/Mine")));
        expectUnexpectedRows(thrown([&] { m_Api->setSpaceLocalName(999999, QStringLiteral("x")); }).get());
        expectUnexpectedRows(thrown([&] { m_Api->setSpaceRootPath(999999, QStringLiteral("/x")); }).get());
        QCOMPARE(space(m_S1, "LocalName, SpaceRoot"), QStringList {QStringLiteral("Mine|/home/u/Mine")});
    }

    void depotData()
    {
        // The explicit lengths are needed because both texts contain a zero byte. The password is
        // binary and keeps all three bytes, 70 00 77 in hex. The global ID is cut at its zero
        // byte, so "DEPOT" is stored and "junk" is dropped.
        QVERIFY(m_Api->updateSpaceDepotData(m_S1, QStringLiteral("https://depot.example/s/"), 2, "user",
            QByteArray("p\0w", 3), QByteArray("DEPOT\0junk", 10)));
        QVERIFY(!m_Api->updateSpaceDepotData(999999, QString(), 0, QByteArray(), QByteArray(), QByteArray()));
        QCOMPARE(space(m_S1, "URL, DepotType, DepotUserName, HEX(DepotPassword), DepotGlobalID"),
            QStringList {QStringLiteral("https://depot.example/s/|2|user|700077|DEPOT")});
    }

    void localUserAndOwner()
    {
        const unsigned int dave = addUser(m_S1, QStringLiteral("Dave"), "U-DAVE");
        const unsigned int eve = addUser(m_S1, QStringLiteral("Eve"), "U-EVE");
        // Eve's global id in another space is not a member of this one.
        addUser(m_S2, QStringLiteral("Eve"), "U-EVE2");
        // Both calls take a user's global ID but store the row ID of the member found in that
        // space, as the comparison with dave and eve below shows.
        QVERIFY(m_Api->updateUserInTblSpace(m_S1, QStringLiteral("U-DAVE")));
        QVERIFY(m_Api->updateOwnerInTblSpace(m_S1, QStringLiteral("U-EVE")));
        // The owner is set once.
        expectUnexpectedRows(
            thrown([&] { m_Api->updateOwnerInTblSpace(m_S1, QStringLiteral("U-DAVE")); }).get());
        expectUnexpectedRows(
            thrown([&] { m_Api->updateUserInTblSpace(999999, QStringLiteral("U-DAVE")); }).get());
        // The refused updates must not leave a transaction open, or the statements that follow
        // would run inside it.
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        // The owner is still Eve, so the refused change to Dave wrote nothing.
        QCOMPARE(
            space(m_S1, "LocalUser, SpaceOwner"), QStringList {QStringLiteral("%1|%2").arg(dave).arg(eve)});

        QCOMPARE(m_Api->getGlobalUserIDbySpaceID(m_S1), QStringLiteral("U-DAVE"));
        QCOMPARE(m_Api->getGlobalUserIDbySpaceID(m_S2), QString());

        // Filled beforehand so that the comparison proves that all four outputs were overwritten.
        QString name = QStringLiteral("n"), reg = QStringLiteral("r"), user = QStringLiteral("u"),
                spaceID = QStringLiteral("s");
        QVERIFY(m_Api->getUserInfoBySpaceIDAndUserID(m_S1, eve, name, reg, user, spaceID));
        QCOMPARE(QStringList({name, reg, user, spaceID}),
            QStringList({QStringLiteral("Eve"), QStringLiteral("reg.example"), QStringLiteral("U-EVE"),
                QStringLiteral("S1")}));
        // A member of another space: nothing changes.
        QVERIFY(m_Api->getUserInfoBySpaceIDAndUserID(m_S2, eve, name, reg, user, spaceID));
        QCOMPARE(name, QStringLiteral("Eve"));
        QCOMPARE(user, QStringLiteral("U-EVE"));

        QList<unsigned int> ids;
        QList<QString> spaceNames, regNames, userNames;
        QVERIFY(m_Api->getSpacesWhithUsernames(ids, spaceNames, regNames, userNames));
        // The second space is left out because its local user is still 0.
        QCOMPARE(ids, QList<unsigned int> {m_S1});
        QCOMPARE(spaceNames, QList<QString> {QStringLiteral("one")});
        QCOMPARE(userNames, QList<QString> {QStringLiteral("Dave")});
    }

    // Covers three spaces: m_S1 has an empty marker and no device, m_S2 has a marker, and s3 has
    // the device DEV1. A space is listed when it has no marker and lacks the device asked for.
    // DEV2 therefore gives m_S1 and s3, while DEV1 gives m_S1 alone.
    void spacesWithoutDevice()
    {
        const unsigned int s3 = m_Fixture->addSpace(QStringLiteral("three"), "S3");
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET MarkerID = '' WHERE ID = %1").arg(m_S1)));
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET MarkerID = 'M' WHERE ID = %1").arg(m_S2)));
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_device (SpaceID, GlobalID) VALUES (%1, 'DEV1')").arg(s3)));
        // The 77 must be gone afterwards: the call replaces the lists and does not append to them.
        QList<unsigned int> spaces {77}, users {77};
        QVERIFY(m_Api->getSpacesWhereGlobalDeviceIDMissing(QStringLiteral("DEV2"), spaces, users));
        // Sorted because the order of the result is not part of the check. After that the entries
        // no longer pair up with users, so only the size of users is compared.
        std::sort(spaces.begin(), spaces.end());
        QCOMPARE(spaces, (QList<unsigned int> {m_S1, s3}));
        QCOMPARE(users.size(), 2);
        QVERIFY(m_Api->getSpacesWhereGlobalDeviceIDMissing(QStringLiteral("DEV1"), spaces, users));
        QCOMPARE(spaces, QList<unsigned int> {m_S1});
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET MarkerID = 'M' WHERE ID = %1").arg(m_S1)));
        // With a marker on m_S1 no space qualifies. The call then returns false and still empties
        // both lists, which held an entry from the call before.
        QVERIFY(!m_Api->getSpacesWhereGlobalDeviceIDMissing(QStringLiteral("DEV1"), spaces, users));
        QVERIFY(spaces.isEmpty() && users.isEmpty());
    }

    // -- metadata

    void metadataRows()
    {
        // Three refreshes of the same space, type and name must end as one row: the first adds it,
        // the second repeats its value and the third changes it to "xfs".
        QVERIFY(m_Api->refreshSpaceMeta(
            meta(m_S1, "QV2_INTERNAL_FILESYSTEM", "SPACE_FS", QStringLiteral("ext4"))));
        QVERIFY(m_Api->refreshSpaceMeta(
            meta(m_S1, "QV2_INTERNAL_FILESYSTEM", "SPACE_FS", QStringLiteral("ext4"))));
        QVERIFY(m_Api->refreshSpaceMeta(
            meta(m_S1, "QV2_INTERNAL_FILESYSTEM", "SPACE_FS", QStringLiteral("xfs"))));
        // The same name under another type is a row of its own and leaves the file system entry as
        // it is.
        QVERIFY(m_Api->insertSpaceMeta(meta(m_S1, "QV2_ERROR_HOST", "SPACE_FS", QStringLiteral("0"))));
        QVERIFY(m_Api->insertSpaceMeta(meta(m_S2, "QV2_ERROR_HOST", "E1", QStringLiteral("0"))));
        QCOMPARE(metas(),
            (QStringList {QStringLiteral("%1|QV2_INTERNAL_FILESYSTEM|SPACE_FS|xfs").arg(m_S1),
                QStringLiteral("%1|QV2_ERROR_HOST|SPACE_FS|0").arg(m_S1),
                QStringLiteral("%1|QV2_ERROR_HOST|E1|0").arg(m_S2)}));

        QString name;
        QVERIFY(m_Api->getFileSystemNameForSpace(m_S1, name));
        QCOMPARE(name, QStringLiteral("xfs"));
        // A failed look-up leaves this output alone, whereas getLogPositionForSpace() empties its
        // own.
        name = QStringLiteral("untouched");
        QVERIFY(!m_Api->getFileSystemNameForSpace(m_S2, name));
        QCOMPARE(name, QStringLiteral("untouched"));
        QVERIFY(m_Api->spaceMetaExists(meta(m_S1, "QV2_INTERNAL_FILESYSTEM", "SPACE_FS")));
        QVERIFY(!m_Api->spaceMetaExists(meta(m_S2, "QV2_INTERNAL_FILESYSTEM", "SPACE_FS")));
        QVERIFY(m_Api->spaceMetaEntryValueExists(meta(m_S1, "QV2_INTERNAL_FILESYSTEM", "SPACE_FS", "xfs")));
        // "ext4" was replaced by the refresh, so the entry exists but no longer with this value.
        QVERIFY(!m_Api->spaceMetaEntryValueExists(meta(m_S1, "QV2_INTERNAL_FILESYSTEM", "SPACE_FS", "ext4")));

        // The call appends to the list but overwrites the count: the entry put in here stays at
        // index 0, the list grows to 2 and the count goes from 99 to 1.
        QList<CDBSpaceMetaEntry> errors {meta(m_S1, "x", "kept")};
        int count = 99;
        QVERIFY(m_Api->getSpaceHostErrorForSpace(int(m_S1), count, errors));
        QCOMPARE(count, 1);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.at(1).getName(), QByteArray("SPACE_FS"));
        QCOMPARE(errors.at(1).getType(), QByteArray("QV2_ERROR_HOST"));

        // By name, whatever the type, in one space only.
        QVERIFY(m_Api->deleteSpaceMetaByName(meta(m_S1, "", "SPACE_FS")));
        QCOMPARE(metas(), QStringList {QStringLiteral("%1|QV2_ERROR_HOST|E1|0").arg(m_S2)});
        QVERIFY(m_Api->deleteAllSpaceMetaEntriesByType(QStringLiteral("QV2_ERROR_HOST")));
        // Nothing of this type is left, and deleting no row is reported as false. The deletion by
        // value below behaves the same way.
        QVERIFY(!m_Api->deleteAllSpaceMetaEntriesByType(QStringLiteral("QV2_ERROR_HOST")));
        QVERIFY(m_Api->insertSpaceMeta(meta(m_S2, "T", "N", QStringLiteral("v"))));
        QVERIFY(m_Api->deleteSpaceMetaByValue(QStringLiteral("v")));
        QVERIFY(!m_Api->deleteSpaceMetaByValue(QStringLiteral("v")));
        QVERIFY(metas().isEmpty());
    }

    // -- statistics

    void statisticsAndSummaries()
    {
        using namespace DBAPITest;
        // F3 is the trashed file, and V5 is the deleted version. V2 and V3 are the current
        // versions of the two files that remain, and V1 is an older one that still takes up space.
        const SSeeded tree = m_Fixture->seed(
            {dir("/", "docs", "D1"), file("/docs/", "a", "F1"), file("/docs/", "b", "F2", 4),
                file("/docs/", "gone", "F3", 2), version("F1", "V1", 1, 0, 100),
                version("F1", "V2", 2, 8, 1000), version("F2", "V3", 1, 4, 10), version("F3", "V4", 1, 0, 7),
                version("F3", "V5", 2, 2, 5), current("F1", "V2"), current("F2", "V3")},
            m_S1);
        QVERIFY(tree.spaceId == m_S1);
        QCOMPARE(m_Api->getSpaceFileCount(m_S1), 2);
        QCOMPARE(m_Api->getSpaceDirCount(m_S1), 2); // the root and "docs"
        QCOMPARE(m_Api->getSpaceDeletedFileCount(m_S1), 1);
        // 100 + 1000 + 10 + 7 = 1117. V4 counts although its file is in the trash, while the 5
        // bytes of V5 do not.
        QCOMPARE(m_Api->getSumSpaceSize(m_S1), 1117ull); // every version but the deleted one
        // Current versions only: 1000 for V2 and 10 for V3.
        QCOMPARE(m_Api->getSumFileSystemSize(m_S1), 1010ull);
        // For the trash both versions of F3 count, the deleted one included: 7 + 5 = 12.
        QCOMPARE(m_Api->getSumDeletedFileSize(m_S1), 12ull);
        QCOMPARE(m_Api->getSumSpaceSize(m_S2), 0ull);
        QCOMPARE(m_Api->getSumAllSpaceSize(), 1117ull);
        qint64 archive = -1;
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_version SET ArchiveSize = 600 WHERE GlobalID = 'V2'")));
        QVERIFY(m_Api->getArchiveSize(archive));
        QCOMPARE(archive, 600);

        int dirs = 0, files = 0;
        unsigned long long spaceSize = 0, fsSize = 0;
        QVERIFY(m_Api->getSpaceSummary(m_S1, dirs, files, spaceSize, fsSize));
        QCOMPARE(QList<qulonglong>({qulonglong(dirs), qulonglong(files), spaceSize, fsSize}),
            QList<qulonglong>({2, 2, 1117, 1010}));
        // This summary is worked out without writing to the metadata, unlike the two cached ones
        // tested in cachedSummaries().
        QVERIFY(metas().isEmpty());
    }

    // The size of a space's trash counts the versions of that space's trashed files only, with
    // the other space's trash beside it.
    void trashSizePerSpace()
    {
        using namespace DBAPITest;
        // F1 and F3 are in the trash, F3 with a further flag set beside the 2 (6 = 4 + 2), so the
        // flag must be tested as a bit. The expected size is 5 + 7 + 11 = 23, without the 100
        // bytes of F2.
        m_Fixture->seed(
            {file("/", "a", "F1", 2), file("/", "b", "F2"), file("/", "c", "F3", 6),
                version("F1", "V1", 1, 0, 5), version("F1", "V2", 2, 0, 7), version("F2", "V3", 1, 0, 100),
                version("F3", "V4", 1, 4, 11), current("F2", "V3")},
            m_S1);
        // Uses the same global IDs as the first space on purpose: a query that matched files or
        // versions by global ID without the space would mix the two sums.
        m_Fixture->seed({file("/", "x", "F1", 2), file("/", "y", "F2"), version("F1", "V1", 1, 0, 1000),
                            version("F2", "V2", 1, 0, 50), current("F2", "V2")},
            m_S2);
        const unsigned int empty = m_Fixture->addSpace(QStringLiteral("three"), "S3");
        QVERIFY(empty);
        QCOMPARE(m_Api->getSumDeletedFileSize(m_S1), 23ull);
        QCOMPARE(m_Api->getSumDeletedFileSize(m_S2), 1000ull);
        QCOMPARE(m_Api->getSumDeletedFileSize(empty), 0ull);
        QCOMPARE(m_Api->getSpaceDeletedFileCount(m_S1), 2);
        QCOMPARE(m_Api->getSpaceDeletedFileCount(m_S2), 1);

        // Trashing a file of one space changes that space's figure alone, also through the
        // cached summary.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET Flags = 2 WHERE SpaceID = %1 AND GlobalID = 'F2'")
                .arg(m_S2)));
        int count = -1;
        unsigned long long size = 0;
        // Both files of m_S2 are now in the trash, which makes 1000 + 50 = 1050.
        QVERIFY(m_Api->getSpaceSummaryDeleted(m_S2, count, size));
        QCOMPARE(count, 2);
        QCOMPARE(size, 1050ull);
        QVERIFY(m_Api->getSpaceSummaryDeleted(m_S1, count, size));
        QCOMPARE(count, 2);
        QCOMPARE(size, 23ull);
    }

    // The cached size is trusted as long as the cached file count equals the current one. A
    // changed count, or a size that is missing, leads to a new sum.
    void cachedSummaries()
    {
        // An empty space: the missing count reads 0 and equals the count, so
        // only the size is written.
        int count = -1;
        unsigned long long size = 99;
        QVERIFY(m_Api->getSpaceSummarySmall(m_S2, count, size));
        QCOMPARE(count, 0);
        QCOMPARE(size, 0ull);
        QCOMPARE(metas(), QStringList {QStringLiteral("%1|QV2_INTERNAL|SPACE_SUM_FILESYSTEM|0").arg(m_S2)});

        using namespace DBAPITest;
        m_Fixture->seed({file("/", "a", "F1"), version("F1", "V1", 1, 0, 100), current("F1", "V1")}, m_S1);
        QVERIFY(m_Api->getSpaceSummarySmall(m_S1, count, size));
        QCOMPARE(count, 1);
        QCOMPARE(size, 100ull);
        // A bigger current version keeps the cached size while the count stays.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_version SET Size = 500")));
        // The count is still 1, so the cached 100 is returned and not the 500 now in the table.
        QVERIFY(m_Api->getSpaceSummarySmall(m_S1, count, size));
        QCOMPARE(size, 100ull);
        // Deleting the file changes both counts.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET Flags = 2 WHERE GlobalID = 'F1'")));
        // The count drops from the cached 1 to 0, so the size is summed again and the old 100 is
        // replaced.
        QVERIFY(m_Api->getSpaceSummarySmall(m_S1, count, size));
        QCOMPARE(count, 0);
        QCOMPARE(size, 0ull);
        // The trash has its own pair of cached values. None exists yet for this space, so the size
        // is read fresh and shows the 500 bytes.
        QVERIFY(m_Api->getSpaceSummaryDeleted(m_S1, count, size));
        QCOMPARE(count, 1);
        QCOMPARE(size, 500ull);
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT Name, Value FROM tbl_spacemeta WHERE SpaceID = %1 ORDER BY Name")
                         .arg(m_S1)),
            (QStringList {QStringLiteral("SPACE_DELETED_FILE_COUNT|1"),
                QStringLiteral("SPACE_DELETED_SUM_FILESIZE|500"), QStringLiteral("SPACE_FILE_COUNT|0"),
                QStringLiteral("SPACE_SUM_FILESYSTEM|0")}));
    }

    void summaryIsAllOrNothing()
    {
        using namespace DBAPITest;
        m_Fixture->seed({file("/", "a", "F1"), version("F1", "V1", 1, 0, 100), current("F1", "V1")}, m_S1);
        // Fail each statement in turn: the cache is left as it was.
        for (int failAt = 1;; ++failAt) {
            int n = 0;
            // The hook sees each statement before its outcome is decided, and an empty QSqlError
            // lets it pass. START TRANSACTION passes uncounted, so failAt = 1 hits the first
            // statement inside the transaction.
            m_Api->dbConnection().setFaultHook([&n, failAt](const QString &statement, int) {
                if (statement == QLatin1String("START TRANSACTION"))
                    return QSqlError();
                if (++n == failAt)
                    return QSqlError(QStringLiteral("injected"), QStringLiteral("refused"),
                        QSqlError::StatementError, QStringLiteral("1036"));
                return QSqlError();
            });
            int count = 0;
            unsigned long long size = 0;
            auto e = thrown([&] { m_Api->getSpaceSummarySmall(m_S1, count, size); });
            // The hook holds a reference to n, which ends with this round, so it must be removed
            // before then, whether or not the call threw.
            m_Api->dbConnection().setFaultHook(CDBConnection::FaultHook());
            QVERIFY(!m_Api->dbConnection().isInTransaction());
            // No exception means that no statement was left to fail, so this was the complete run
            // and its result can be checked.
            if (!e) {
                QCOMPARE(size, 100ull);
                break;
            }
            // A count without its size, or the reverse, would be a half-written cache. The message
            // names the statement that was made to fail.
            QVERIFY2(metas().isEmpty(), qPrintable(QString::number(failAt)));
            // Keeps the loop from running forever if the call should go on throwing.
            QVERIFY(failAt < 20);
        }
        // The successful round wrote both values, the file count and the size.
        QCOMPARE(metas().size(), 2);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDBAPISpaces)
#include "tst_dbapispaces.moc"
