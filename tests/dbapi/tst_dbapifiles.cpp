// File records, directories and the space root on the real server: the
// insert and the look-ups of tbl_file rows, the directory questions, the
// content lists and the creation of a space's root entry (alone, inside a
// caller's transaction, under injected faults and from two threads at once).
#include "DBAPIConcurrentCalls.h"
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"

#include <QSqlError>
#include <QtTest>

using namespace DBAPITest;
using TestSupport::thrown;

namespace {

// A tbl_file row in the order of CDBFileEntry's values, NULL as "N".
const char *const cFileRow
    = "SELECT ID, SpaceID, IFNULL(CreatorID,'N'), IFNULL(CurrentVersionID,'N'), "
      "IFNULL(CurrentVersionInFSID,'N'), "
      "Name, Path, IFNULL(FSID,'N'), IFNULL(GlobalID,'N'), IFNULL(CAST(Created AS SIGNED),'N'), "
      "IFNULL(CAST(TrashTime AS SIGNED),'N'), IFNULL(Flags,'N'), IFNULL(NameConfirmed,'N'), "
      "IFNULL(Permissions,'N') FROM tbl_file";

// Writes an entry in the same form as a row read with cFileRow, so record and table can be
// compared as text. This works as long as values() and the column list of cFileRow keep the same
// order.
QString describe(const CDBFileEntry &entry)
{
    QStringList fields;
    for (const QVariant &v : entry.values()) {
        if (v.isNull())
            fields << QStringLiteral("N");
        else if (v.type() == QVariant::Double)
            fields << QString::number(v.toDouble(), 'f', 0);
        else
            fields << v.toString();
    }
    return fields.join(QLatin1Char('|'));
}

QSqlError injected(int code)
{
    // QSqlError carries the server's code as text, hence the conversion. A fault hook returns such
    // an error to make a statement fail, and a default QSqlError() to let it run.
    return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"), QSqlError::StatementError,
        QString::number(code));
}

} // namespace

// The tests share one fixture and one API connection, and init() rebuilds both spaces before each
// data row. Most questions go to m_Tree; m_Other repeats some paths and the global id F1, so an
// answer taken from the wrong space is noticed. A test that sets a fault hook has to remove it, or
// the next test inherits it.
class TestDBAPIFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    SSeeded m_Tree;
    SSeeded m_Other;
    // The root row is not part of the seed list, so init() reads its global id back from the
    // table.
    QByteArray m_RootGlobalID;

    CDBAPI &api() { return m_Fixture->api(); }
    // Looks in m_Tree only. Tests combine such an id with m_Other.spaceId to ask for an entry that
    // exists but belongs to another space.
    unsigned int id(const QByteArray &globalId) const { return m_Tree.fileId(globalId); }
    // Reads through the fixture and not through the API's connection, so changes of a transaction
    // that is still open there do not show. The condition is put into the statement as it stands.
    QStringList fileRows(const QString &where = QString()) const
    {
        return m_Fixture->rows(QLatin1String(cFileRow)
            + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)
            + QStringLiteral(" ORDER BY ID"));
    }
    QString fileRow(unsigned int fileId) const
    {
        // value(0) gives an empty string when no row has this id, so a missing row ends as a
        // failed comparison and not as an index error.
        return fileRows(QStringLiteral("ID = %1").arg(fileId)).value(0);
    }
    // A space row without a root entry.
    unsigned int bareSpace(const QByteArray &globalId)
    {
        // The one text serves as name, global id and folder name. The new row is found again by
        // global id, so each call within one test needs a text of its own.
        m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_space (SpaceName, GlobalID, SpaceRoot) VALUES ('%1', '%1', "
                           "'/tmp/%1')")
                .arg(QString::fromLatin1(globalId)));
        return uint(m_Fixture->count(QStringLiteral("SELECT ID FROM tbl_space WHERE GlobalID = '%1'")
                                         .arg(QString::fromLatin1(globalId))));
    }
    // Compares the three parts that identify a refusal: kind, code and sub-text. The tests here
    // meet 20/203 for a row count other than one, 30/301 for a lost race for the root, and -1/-1
    // for two live entries at one path.
    static void checkRowRule(const CException *e, int kind, int code, const char *subText)
    {
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), kind);
        QCOMPARE(e->getSecondaryErrorCode(), code);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray(subText));
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbapifiles");
        QVERIFY(m_Fixture->isValid());
    }

    void init()
    {
        QVERIFY(m_Fixture->clear());
        // Some entries are traps. F1's file-system id is too large for a signed 64-bit number and
        // not exact as a double. At "/docs/old" two trashed directories share the place with a
        // live file. "a_b" and "p%q" have neighbours they would match as patterns. DUP stands for
        // two rows with one global id, and F10 has no version.
        m_Tree = m_Fixture->seed({
            dir("/", "docs", "D1"),
            file("/docs/", "a.txt", "F1", 0, Q_UINT64_C(0xFFFFFFFF00000005)),
            version("F1", "V1", 1),
            version("F1", "V2", 2),
            current("F1", "V2"),
            file("/docs/", "gone.txt", "F2", 2),
            version("F2", "V3", 1),
            dir("/docs/", "old", "D2", 2),
            dir("/docs/", "old", "D3", 2),
            file("/docs/", "old", "F3", 4),
            dir("/docs/", "sub", "D4", 4),
            file("/docs/sub/", "deep.txt", "F4"),
            file("/", "top.txt", "F5"),
            dir("/", "attic", "D10", 2),
            dir("/", "a_b", "D5"),
            file("/a_b/", "x", "F6"),
            dir("/", "aXb", "D6"),
            file("/aXb/", "y", "F7"),
            dir("/", "p%q", "D7"),
            file("/p%q/", "z", "F8"),
            dir("/", "pzq", "D8"),
            file("/pzq/", "w", "F9"),
            dir("/", "empty", "D9"),
            file("/docs/", "twin", "DUP"),
            file("/docs/", "twin", "DUP"),
            file("/docs/", "noversion", "F10"),
        });
        QVERIFY(m_Tree.spaceId != 0);
        // Another space with the same paths and one of the same global ids.
        m_Other = m_Fixture->seed({dir("/", "docs", "GD1"), file("/docs/", "a.txt", "F1"),
            dir("/docs/", "old", "GD2", 2), version("F1", "GV1", 1), current("F1", "GV1")});
        QVERIFY(m_Other.spaceId != 0);
        // D2 and D3 have the same path and name, so the trash time is what tells them apart: 1000
        // here against 2000 makes D3 the later one.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET TrashTime = 1000 WHERE ID = %1").arg(id("D2"))));
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET TrashTime = 2000 WHERE ID = %1").arg(id("D3"))));
        // F1 and its version V2 get times that differ from each other and from the seeded default,
        // both with odd milliseconds. Mixing up the two columns, or dropping the milliseconds,
        // then changes a result.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET Created = 1500000000123 WHERE ID = %1").arg(id("F1"))));
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_version SET Created = 1600000000456 WHERE ID = %1")
                                    .arg(m_Tree.versionId("V2"))));
        m_RootGlobalID
            = m_Fixture->rows(
                           QStringLiteral("SELECT GlobalID FROM tbl_file WHERE ID = %1").arg(m_Tree.rootId))
                  .value(0)
                  .toUtf8();
    }

    void cleanupTestCase() { m_Fixture.reset(); }

    // ---- file records ----------------------------------------------------------

    void insertFileEntryStoresTheRecord()
    {
        CDBFileEntry entry;
        // An id set by the caller must be ignored: the server assigns one, and insertFileEntry()
        // returns it in its second argument.
        entry.setID(999999);
        entry.setSpaceID(m_Tree.spaceId);
        entry.setCreatorID("DEV");
        entry.setName(QStringLiteral("ä b.txt"));
        entry.setPath(QStringLiteral("/docs/"));
        // The largest unsigned 64-bit value. Passing through a signed number or a double on the
        // way to the table would change it.
        entry.setFSID(Q_UINT64_C(18446744073709551615));
        entry.setGlobalID("NEW1");
        entry.setCreated(QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000789), Qt::UTC));
        entry.setFlags(4);
        entry.setCurrentVersionID(7);
        unsigned int first = 0;
        QVERIFY(api().insertFileEntry(entry, first));
        QVERIFY(first != 0 && first != 999999);
        // The last four fields are the trash time N, Flags 4, and 0 for NameConfirmed and
        // Permissions, which the entry did not set. The 7 is stored although the test creates no
        // version with that id.
        QCOMPARE(fileRow(first),
            QStringLiteral("%1|%2|DEV|7|N|ä b.txt|/docs/|18446744073709551615|NEW1|1700000000789|N|4|0|0")
                .arg(first)
                .arg(m_Tree.spaceId));

        // A null name and path are stored as empty texts; a second insert
        // gets a fresh id.
        CDBFileEntry bare;
        bare.setSpaceID(m_Tree.spaceId);
        unsigned int second = 0;
        QVERIFY(api().insertFileEntry(bare, second));
        QVERIFY(second != first);
        // Unset fields end up in three ways: name and path as empty texts, FSID, NameConfirmed and
        // Permissions as 0, and the remaining ones, Flags among them, as NULL.
        QCOMPARE(
            fileRow(second), QStringLiteral("%1|%2|N|N|N|||0|N|N|N|N|0|0").arg(second).arg(m_Tree.spaceId));
    }

    // The rows hold a space index (0 for m_Tree, 1 for m_Other) and a global id instead of real
    // ids, because this function runs before init() has seeded them.
    void fullRowLookups_data()
    {
        QTest::addColumn<bool>("byGlobalID");
        QTest::addColumn<int>("space");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("found");
        QTest::newRow("by local id") << false << 0 << QByteArray("F1") << true;
        QTest::newRow("by local id, NULL columns") << false << 0 << QByteArray("D10") << true;
        QTest::newRow("by local id of another space") << false << 1 << QByteArray("F3") << false;
        QTest::newRow("by global id") << true << 0 << QByteArray("F1") << true;
        QTest::newRow("by global id in the other space") << true << 1 << QByteArray("F1") << true;
        // Two matches count as not found. These look-ups answer with false, where the ones in
        // lookupFailures() throw.
        QTest::newRow("by global id two rows share") << true << 0 << QByteArray("DUP") << false;
        QTest::newRow("by unknown global id") << true << 0 << QByteArray("NONE") << false;
    }
    void fullRowLookups()
    {
        QFETCH(bool, byGlobalID);
        QFETCH(int, space);
        QFETCH(QByteArray, key);
        QFETCH(bool, found);
        const SSeeded &tree = space == 0 ? m_Tree : m_Other;
        CDBFileEntry entry;
        // Gives the entry a recognizable content, so a failed look-up that had already filled or
        // cleared part of it would be noticed.
        entry.setName(QStringLiteral("untouched"));
        const QString before = describe(entry);
        // The local id comes from m_Tree even when the question goes to m_Other. That is what
        // makes "by local id of another space" a real row in the wrong space, not an unknown id.
        const bool result = byGlobalID ? api().getFileEntryByGlobalID(tree.spaceId, key, entry)
                                       : api().getFileEntryByLocalID(tree.spaceId, m_Tree.fileId(key), entry);
        QCOMPARE(result, found);
        if (!found) {
            QCOMPARE(describe(entry), before);
            return;
        }
        // The expected text comes from a separate SELECT, so a column read into the wrong field
        // shows up without a check for each field.
        QCOMPARE(describe(entry), fileRow(tree.fileId(key)));
        // 64-bit file-system ids and the date read back as the record's kinds.
        QCOMPARE(entry.getVariantFSID()->type(), QVariant::ULongLong);
        // F1 of the first space is the one entry here seeded with a file-system id; the others
        // were stored with 0.
        QCOMPARE(entry.getFSID(), key == "F1" && space == 0 ? Q_UINT64_C(0xFFFFFFFF00000005) : Q_UINT64_C(0));
        // This holds for D10 as well: it is flagged as trashed, but init() sets a trash time for
        // D2 and D3 only.
        QVERIFY(entry.getVariantTrashTime()->isNull());
        QCOMPARE(entry.getVariantCurrentVersionInFSID()->isNull(), key == "D10");
    }

    void fullRowLookupLogsAFailure()
    {
        TestSupport::LogCapture log;
        // The hook sees each statement's text before it runs. Matching on FOR UPDATE hits the
        // locking SELECT that the look-up by local id uses; other statements get an empty error
        // and go through.
        api().dbConnection().setFaultHook([](const QString &statement, int) {
            return statement.contains(QLatin1String("FOR UPDATE")) ? injected(1105) : QSqlError();
        });
        CDBFileEntry entry;
        auto e = thrown([&] { api().getFileEntryByLocalID(m_Tree.spaceId, id("F1"), entry); });
        // Removed before the checks, because a failing QVERIFY returns at once and would leave the
        // hook on the connection that later tests share.
        api().dbConnection().setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        QVERIFY(dynamic_cast<Exceptions::CDataBaseStatementError *>(e.get()));
        QVERIFY(log.contains(QStringLiteral("getFileEntryByLocalID failed.")));
    }

    void fileExists_data()
    {
        QTest::addColumn<int>("space");
        QTest::addColumn<QString>("globalID");
        QTest::addColumn<bool>("expected");
        QTest::newRow("one row") << 0 << "F1" << true;
        QTest::newRow("no row") << 0 << "NONE" << false;
        // The question is whether exactly one row has the global id, so a shared one gives false
        // just like a missing one.
        QTest::newRow("two rows") << 0 << "DUP" << false;
        QTest::newRow("only in the other space") << 1 << "F3" << false;
        QTest::newRow("same id in the other space") << 1 << "F1" << true;
    }
    void fileExists()
    {
        QFETCH(int, space);
        QFETCH(QString, globalID);
        QFETCH(bool, expected);
        QCOMPARE(api().fileExists(space == 0 ? m_Tree.spaceId : m_Other.spaceId, globalID), expected);
    }

    void singleColumnLookups()
    {
        unsigned int fileId = 0, versionId = 0, inFolderId = 0;
        QByteArray versionGlobalID;
        // F1 has two versions. The id and global id returned must be those of the current one, V2,
        // and not of the first one inserted.
        QVERIFY(api().getIDsByGlobalFileID(m_Tree.spaceId, "F1", fileId, versionId, versionGlobalID));
        QCOMPARE(fileId, id("F1"));
        QCOMPARE(versionId, m_Tree.versionId("V2"));
        QCOMPARE(versionGlobalID, QByteArray("V2"));
        QVERIFY(api().getIDsByGlobalFileID(m_Other.spaceId, "F1", fileId, versionId, versionGlobalID));
        QCOMPARE(fileId, m_Other.fileId("F1"));
        QCOMPARE(versionGlobalID, QByteArray("GV1"));

        QByteArray globalID;
        QVERIFY(api().getGlobalFileIDByID(m_Tree.spaceId, id("D4"), globalID));
        QCOMPARE(globalID, QByteArray("D4"));

        // The locking variant must return the same values as the plain one. The last argument
        // chooses between them.
        for (bool forUpdate : {false, true}) {
            QString path, name;
            QByteArray creator;
            QDateTime created;
            // Emptied so that a value left by the look-up above or by the previous pass cannot be
            // mistaken for a result.
            globalID.clear();
            QVERIFY(api().getFileEntryInfoByID(m_Tree.spaceId, id("F1"), path, name, creator, created,
                globalID, versionId, inFolderId, forUpdate));
            QCOMPARE(QStringList({path, name, QString::fromLatin1(creator), QString::fromLatin1(globalID)}),
                QStringList({"/docs/", "a.txt", "DEVICE", "F1"}));
            QCOMPARE(created, QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1500000000123), Qt::UTC));
            // Checked separately because QDateTime compares points in time: a local time for the
            // same instant would pass the comparison above.
            QCOMPARE(created.timeSpec(), Qt::UTC);
            QCOMPARE(versionId, m_Tree.versionId("V2"));
            QCOMPARE(inFolderId, m_Tree.versionId("V2"));
            // NULL version columns read as 0.
            QVERIFY(api().getFileEntryInfoByID(m_Tree.spaceId, id("F10"), path, name, creator, created,
                globalID, versionId, inFolderId, forUpdate));
            // Both variables still held V2's id from the call before, so the zeros must have been
            // written by this call.
            QCOMPARE(versionId, 0u);
            QCOMPARE(inFolderId, 0u);
        }

        QString name;
        QVERIFY(api().getFileNameByGlobalFileID(m_Tree.spaceId, "D4", name));
        QCOMPARE(name, QStringLiteral("sub"));
    }

    void setFileGlobalID()
    {
        const QStringList before = fileRows();
        // The value the row already has still counts its row.
        QVERIFY(api().setFileGlobalID(id("F5"), "F5"));
        QCOMPARE(fileRows(), before);
        // Only that row changes.
        QStringList expected = before;
        const int at = expected.indexOf(fileRow(id("F5")));
        QVERIFY(at >= 0);
        // The bars limit the replacement to a whole field, so F5 inside another value of the row
        // would not be touched.
        expected[at].replace(QStringLiteral("|F5|"), QStringLiteral("|F5-NEW|"));
        QVERIFY(api().setFileGlobalID(id("F5"), "F5-NEW"));
        QCOMPARE(fileRows(), expected);
    }

    void lookupFailures_data()
    {
        // The number selects the call in the switch of lookupFailures(), and 8 is handled by its
        // default branch. A new case needs both a row here and a branch there.
        QTest::addColumn<int>("which");
        QTest::newRow("ids of a file without a current version") << 0;
        QTest::newRow("ids of a file of another space") << 1;
        QTest::newRow("global id of a missing entry") << 2;
        QTest::newRow("global id of another space's entry") << 3;
        QTest::newRow("entry info of a missing entry") << 4;
        QTest::newRow("entry info, locking, of another space's entry") << 5;
        QTest::newRow("name of a missing global id") << 6;
        QTest::newRow("name of a global id two rows share") << 7;
        QTest::newRow("new global id of a missing entry") << 8;
    }
    void lookupFailures()
    {
        QFETCH(int, which);
        const unsigned int space = m_Tree.spaceId;
        // Two different start values, so a write to either variable, or a swap of the two, is seen
        // in the comparison after the call.
        unsigned int a = 11, b = 12;
        // In cases 4 and 5 this one variable is passed for both the creator and the global id.
        // That works because a refused call must write neither.
        QByteArray bytes("untouched");
        QString path("untouched"), name("untouched");
        QDateTime when;
        const QStringList before = fileRows();
        auto e = thrown<Exceptions::CDBAPIException>([&] {
            switch (which) {
            case 0:
                api().getIDsByGlobalFileID(space, "F10", a, b, bytes);
                break;
            case 1:
                api().getIDsByGlobalFileID(m_Other.spaceId, "F3", a, b, bytes);
                break;
            case 2:
                api().getGlobalFileIDByID(space, 999999, bytes);
                break;
            case 3:
                api().getGlobalFileIDByID(m_Other.spaceId, id("F3"), bytes);
                break;
            case 4:
                api().getFileEntryInfoByID(space, 999999, path, name, bytes, when, bytes, a, b, false);
                break;
            case 5:
                api().getFileEntryInfoByID(
                    m_Other.spaceId, id("F3"), path, name, bytes, when, bytes, a, b, true);
                break;
            case 6:
                api().getFileNameByGlobalFileID(space, "NONE", name);
                break;
            case 7:
                api().getFileNameByGlobalFileID(space, "DUP", name);
                break;
            // The one writing call in this list. A missing id updates no row and is refused with
            // the same 20/203 as the look-ups; the final comparison of the table shows that
            // nothing was changed.
            default:
                api().setFileGlobalID(999999, "X");
            }
        });
        checkRowRule(e.get(), 20, 203, "No or multiple entries found.");
        QVERIFY(QString::fromUtf8(e->getExceptionMessage()).contains(QStringLiteral("\nQuery: ")));
        QCOMPARE(QList<unsigned int>({a, b}), QList<unsigned int>({11, 12}));
        QCOMPARE(bytes, QByteArray("untouched"));
        QCOMPARE(QStringList({path, name}), QStringList({"untouched", "untouched"}));
        QCOMPARE(fileRows(), before);
    }

    void timeStamps_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<int>("space");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("found");
        QTest::newRow("file and its current version")
            << false << 0 << QByteArray("F1") << QByteArray("V2") << true;
        QTest::newRow("file and an older version")
            << false << 0 << QByteArray("F1") << QByteArray("V1") << true;
        QTest::newRow("trashed file") << false << 0 << QByteArray("F2") << QByteArray("V3") << true;
        // Both ids exist in the space, but V3 belongs to F2. File and version must fit together,
        // not merely be present.
        QTest::newRow("version of another file")
            << false << 0 << QByteArray("F1") << QByteArray("V3") << false;
        QTest::newRow("file asked in another space")
            << false << 1 << QByteArray("F1") << QByteArray("V2") << false;
        QTest::newRow("directory as a file") << false << 0 << QByteArray("D1") << QByteArray("V1") << false;
        QTest::newRow("directory") << true << 0 << QByteArray("D1") << QByteArray() << true;
        QTest::newRow("trashed directory") << true << 0 << QByteArray("D2") << QByteArray() << true;
        QTest::newRow("file as a directory") << true << 0 << QByteArray("F1") << QByteArray() << false;
        QTest::newRow("directory asked in another space")
            << true << 1 << QByteArray("D1") << QByteArray() << false;
    }
    void timeStamps()
    {
        QFETCH(bool, directory);
        QFETCH(int, space);
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, version);
        QFETCH(bool, found);
        const unsigned int spaceId = space == 0 ? m_Tree.spaceId : m_Other.spaceId;
        // A start value that occurs nowhere in the seeded data, so both a written and an untouched
        // result can be recognized.
        const QDateTime unset = QDateTime::fromMSecsSinceEpoch(42, Qt::UTC);
        QDateTime created = unset, modified = unset;
        // For a directory the version column is empty. It is not looked up then, because
        // versionId() is evaluated in the file branch only.
        const bool result = directory
            ? api().getTimeStampsForDir(spaceId, id(entry), created)
            : api().getTimeStampsForFile(spaceId, id(entry), m_Tree.versionId(version), created, modified);
        QCOMPARE(result, found);
        if (!found) {
            QCOMPARE(created, unset);
            QCOMPARE(modified, unset);
            return;
        }
        // 1600000000000 is the time the seed gives to entries and versions. init() replaced it for
        // F1 and for V2, so asking for F1 with V1 gives F1's own creation time but the default as
        // modification time.
        const qint64 createdMs = entry == "F1" ? Q_INT64_C(1500000000123) : Q_INT64_C(1600000000000);
        QCOMPARE(created, QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC));
        if (!directory) {
            const qint64 modifiedMs = version == "V2" ? Q_INT64_C(1600000000456) : Q_INT64_C(1600000000000);
            QCOMPARE(modified, QDateTime::fromMSecsSinceEpoch(modifiedMs, Qt::UTC));
        }
    }

    // ---- directories -------------------------------------------------------------

    void directoryExists_data()
    {
        QTest::addColumn<int>("space");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        // The entry whose ids are handed out; empty: the out values stay.
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("live directory") << 0 << "/"
                                        << "docs" << true << QByteArray("D1");
        QTest::newRow("conflicted directory") << 0 << "/docs/"
                                              << "sub" << true << QByteArray("D4");
        // The return value says whether a live directory stands there, while the ids describe
        // whatever live entry was found. A file therefore gives false and still fills in its ids.
        QTest::newRow("live file") << 0 << "/docs/"
                                   << "a.txt" << false << QByteArray("F1");
        // Three rows share this place. The trashed ones must be ignored, or the call would find
        // several entries and throw, as it does for "twin".
        QTest::newRow("file where trashed directories stood") << 0 << "/docs/"
                                                              << "old" << false << QByteArray("F3");
        QTest::newRow("only a trashed directory") << 0 << "/"
                                                  << "attic" << false << QByteArray();
        QTest::newRow("nothing") << 0 << "/docs/"
                                 << "none" << false << QByteArray();
        QTest::newRow("name differs in case") << 0 << "/docs/"
                                              << "A.txt" << false << QByteArray();
        // SQL text comparison may ignore trailing blanks and upper or lower case, depending on the
        // collation. This row and its neighbours ask for an exact match of name and path.
        QTest::newRow("name with a trailing blank") << 0 << "/docs/"
                                                    << "a.txt " << false << QByteArray();
        QTest::newRow("path with a trailing blank") << 0 << "/ "
                                                    << "docs" << false << QByteArray();
        QTest::newRow("root by empty path") << 0 << ""
                                            << "/" << true << QByteArray("root");
        // A null QString has to be treated as the empty path of the root. Bound as SQL NULL, it
        // would match no row under an ordinary equality test.
        QTest::newRow("root by null path") << 0 << QString() << "/" << true << QByteArray("root");
        QTest::newRow("other space") << 1 << "/"
                                     << "docs" << true << QByteArray("GD1");
    }
    void directoryExists()
    {
        QFETCH(int, space);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, expected);
        QFETCH(QByteArray, entry);
        const SSeeded &tree = space == 0 ? m_Tree : m_Other;
        for (bool forUpdate : {false, true}) {
            // Set anew in each pass, so the locking call cannot pass on values the plain call left
            // behind.
            unsigned int outId = 77;
            QByteArray outGlobalID("untouched");
            QCOMPARE(
                api().directoryExists(tree.spaceId, path, name, outId, outGlobalID, forUpdate), expected);
            if (entry.isEmpty()) {
                QCOMPARE(outId, 77u);
                QCOMPARE(outGlobalID, QByteArray("untouched"));
            } else if (entry == "root") {
                // "root" is a marker used by this test's data and not a global id; the real values
                // come from rootId and from what init() read.
                QCOMPARE(outId, tree.rootId);
                QCOMPARE(outGlobalID, m_RootGlobalID);
            } else {
                QCOMPARE(outId, tree.fileId(entry));
                QCOMPARE(outGlobalID, entry);
            }
        }
    }

    void directoryExistsRefusesTwoLiveEntries()
    {
        unsigned int outId = 0;
        QByteArray outGlobalID;
        auto e = thrown<Exceptions::CDBAPIException>(
            [&] { api().directoryExists(m_Tree.spaceId, "/docs/", "twin", outId, outGlobalID, false); });
        checkRowRule(e.get(), -1, -1, "Unexpected row count.");
        QVERIFY(e->getExceptionMessage().contains("more than one path entry found"));
        // No cause means the exception comes from the row check itself. In createRoot() an
        // exception with the same sub-text appears as the cause of another one.
        QVERIFY(!e->getCause());
    }

    void deletedDirectories_data()
    {
        QTest::addColumn<int>("space");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected");
        // Both D2 and D3 match. D3 wins with its trash time of 2000 against 1000, and several
        // matches are no error here.
        QTest::newRow("the later of two") << 0 << "/docs/"
                                          << "old" << QByteArray("D3");
        // D10 has no trash time, so the look-up must also work where that column is NULL.
        QTest::newRow("alone") << 0 << "/"
                               << "attic" << QByteArray("D10");
        QTest::newRow("other space") << 1 << "/docs/"
                                     << "old" << QByteArray("GD2");
        QTest::newRow("a live directory is no trashed one") << 0 << "/"
                                                            << "docs" << QByteArray();
        QTest::newRow("nothing") << 0 << "/docs/"
                                 << "none" << QByteArray();
    }
    void deletedDirectories()
    {
        QFETCH(int, space);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        const SSeeded &tree = space == 0 ? m_Tree : m_Other;
        for (bool forUpdate : {false, true}) {
            unsigned int outId = 77;
            QByteArray outGlobalID("untouched");
            auto e = thrown<Exceptions::CDBAPIException>([&] {
                QVERIFY(api().getDeletedDirEntryIDs(tree.spaceId, path, name, outId, outGlobalID, forUpdate));
            });
            // An empty expected id stands for a refusal: a trashed directory that is not there is
            // an exception, not a false, and the out values keep their start content.
            if (expected.isEmpty()) {
                checkRowRule(e.get(), 20, 203, "No or multiple entries found.");
                QCOMPARE(outId, 77u);
                QCOMPARE(outGlobalID, QByteArray("untouched"));
            } else {
                QVERIFY(!e);
                QCOMPARE(outId, tree.fileId(expected));
                QCOMPARE(outGlobalID, expected);
            }
        }
    }

    void rootEntry()
    {
        for (bool forUpdate : {false, true}) {
            unsigned int rootId = 0;
            QByteArray globalID;
            QVERIFY(api().getRootFileEntryInfo(m_Tree.spaceId, rootId, globalID, forUpdate));
            QCOMPARE(rootId, m_Tree.rootId);
            QCOMPARE(globalID, m_RootGlobalID);
        }
        // No root, and two roots.
        const unsigned int bare = bareSpace("NOROOT");
        // Copies m_Other's root under a new id, which gives that space two. The copy leaves out
        // the global id, as path and name are enough to make it a root.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path, Flags) SELECT %1, Name, "
                           "Path, Flags FROM tbl_file WHERE ID = %2")
                .arg(m_Other.spaceId)
                .arg(m_Other.rootId)));
        // No root and two roots end in the same error, because the look-up demands exactly one
        // row.
        for (unsigned int spaceId : {bare, m_Other.spaceId}) {
            unsigned int rootId = 77;
            QByteArray globalID("untouched");
            auto e = thrown<Exceptions::CDBAPIException>(
                [&] { api().getRootFileEntryInfo(spaceId, rootId, globalID, false); });
            checkRowRule(e.get(), 20, 203, "No or multiple entries found.");
            QCOMPARE(rootId, 77u);
            QCOMPARE(globalID, QByteArray("untouched"));
        }
    }

    void directoryContent_data()
    {
        QTest::addColumn<int>("space");
        QTest::addColumn<QString>("contentPath");
        // The entries by global id, in the order of their local ids.
        QTest::addColumn<QByteArrayList>("entries");
        QTest::addColumn<QStringList>("paths");
        // The directory D1 itself is not part of its content, and F2, D2 and D3 are left out as
        // trashed. The seven remaining entries lie in two folders, so each path is listed once.
        QTest::newRow("at any depth, live entries only")
            << 0 << "/docs/" << QByteArrayList {"F1", "F3", "D4", "F4", "DUP", "DUP", "F10"}
            << QStringList {"/docs/", "/docs/sub/"};
        QTest::newRow("underscore matches itself")
            << 0 << "/a_b/" << QByteArrayList {"F6"} << QStringList {"/a_b/"};
        QTest::newRow("percent matches itself")
            << 0 << "/p%q/" << QByteArrayList {"F8"} << QStringList {"/p%q/"};
        // Entries whose path is "/" itself, such as top.txt and the top folders, do not appear.
        // The paths are expected in byte order, which puts "/aXb/" before "/a_b/" because a
        // capital X is smaller than the underscore.
        QTest::newRow("root content leaves out the entries in the root")
            << 0 << "/"
            << QByteArrayList {"F1", "F3", "D4", "F4", "F6", "F7", "F8", "F9", "DUP", "DUP", "F10"}
            << QStringList {"/aXb/", "/a_b/", "/docs/", "/docs/sub/", "/p%q/", "/pzq/"};
        QTest::newRow("other space") << 1 << "/docs/" << QByteArrayList {"F1"} << QStringList {"/docs/"};
        QTest::newRow("empty directory") << 0 << "/empty/" << QByteArrayList() << QStringList();
        QTest::newRow("name differs in case") << 0 << "/Docs/" << QByteArrayList() << QStringList();
    }
    void directoryContent()
    {
        QFETCH(int, space);
        QFETCH(QString, contentPath);
        QFETCH(QByteArrayList, entries);
        QFETCH(QStringList, paths);
        const SSeeded &tree = space == 0 ? m_Tree : m_Other;
        QList<unsigned int> expectedIds;
        QList<QString> expectedGlobalIDs;
        for (const QByteArray &g : entries)
            expectedGlobalIDs << QString::fromLatin1(g);
        // The two DUP rows: their ids from the table.
        const QStringList dupIds = m_Fixture->rows(
            QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 AND GlobalID = 'DUP' ORDER BY ID")
                .arg(tree.spaceId));
        // The map behind fileId() cannot tell the two DUP rows apart, so their ids were read in
        // ascending order. This counter hands the first id to the first DUP and the second to the
        // next.
        int dup = 0;
        for (const QByteArray &g : entries)
            expectedIds << (g == "DUP" ? dupIds.value(dup++).toUInt() : tree.fileId(g));

        // An empty directory and an unknown path both give false, with the lists left as they were
        // and no exception.
        const bool found = !entries.isEmpty();
        for (bool forUpdate : {false, true}) {
            // The out lists are extended, never cleared.
            QStringList outPaths {"keep"};
            QList<unsigned int> outIds {7};
            QList<QString> outGlobalIDs {"keep"};
            QCOMPARE(api().getExistingDirContentPaths(tree.spaceId, contentPath, outPaths, forUpdate), found);
            QCOMPARE(api().getExistingDirContentIDs(tree.spaceId, contentPath, outIds, forUpdate), found);
            QCOMPARE(api().getExistingDirContentGlobalIDs(tree.spaceId, contentPath, outGlobalIDs, forUpdate),
                found);
            QCOMPARE(outPaths, QStringList {"keep"} + paths);
            QCOMPARE(outIds, QList<unsigned int> {7} + expectedIds);
            QCOMPARE(outGlobalIDs, QList<QString> {"keep"} + expectedGlobalIDs);
        }
    }

    void contentGlobalIDsEndAtAZeroByte()
    {
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET GlobalID = X'46360041' WHERE ID = %1").arg(id("F6"))));
        // The stored value continues after the zero byte, but the text handed out stops in front
        // of it. Look-ups that go by the returned text would therefore not find this row.
        QList<QString> globalIDs;
        QVERIFY(api().getExistingDirContentGlobalIDs(m_Tree.spaceId, "/a_b/", globalIDs, false));
        QCOMPARE(globalIDs, QList<QString> {"F6"});
    }

    // ---- the space root ------------------------------------------------------------

    void createRootWritesOneRow()
    {
        const unsigned int spaceId = bareSpace("NEWSPACE");
        const QStringList before = fileRows();
        unsigned int rootId = 0;
        QVERIFY(api().createRoot(
            spaceId, "ROOT-G", QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7, 89), Qt::UTC), rootId));
        // createRoot() opened a transaction of its own here, as the caller had none, and it must
        // have ended it before returning.
        QVERIFY(!api().dbConnection().isInTransaction());
        // In the order of cFileRow: the name is "/", the path is empty, and Flags 1 marks a
        // directory. The creation time 2021-03-04T05:06:07.089Z is stored as 1614834367089
        // milliseconds.
        QCOMPARE(fileRows(QStringLiteral("SpaceID = %1").arg(spaceId)),
            QStringList {
                QStringLiteral("%1|%2|00000000000000000000000000000000|N|N|/||0|ROOT-G|1614834367089|N|1|0|0")
                    .arg(rootId)
                    .arg(spaceId)});
        QCOMPARE(fileRows(QStringLiteral("SpaceID <> %1").arg(spaceId)), before);
        unsigned int foundId = 0;
        QByteArray globalID;
        QVERIFY(api().getRootFileEntryInfo(spaceId, foundId, globalID, false));
        QCOMPARE(foundId, rootId);
    }

    void createRootRefusesASecondRoot()
    {
        const QStringList before = fileRows();
        unsigned int rootId = 0;
        auto e = thrown<Exceptions::CDBAPIException>(
            [&] { api().createRoot(m_Tree.spaceId, "ROOT-2", QDateTime::currentDateTimeUtc(), rootId); });
        checkRowRule(e.get(), 30, 301, "Concurrent duplicate insertion.");
        QVERIFY(e->getExceptionMessage().contains("\nQuery: "));
        QVERIFY(e->getCause());
        // The cause tells this case from the ones in createRootRaceErrors(): here a row check
        // failed, there the server reported an error with a code of its own.
        QCOMPARE(QByteArray(e->getCause()->getSubException()), QByteArray("Unexpected row count."));
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(fileRows(), before);
    }

    void createRootRaceErrors_data()
    {
        // The statement column gives the first word of the statement to fail. Deadlock and
        // duplicate key are signs of another caller creating the same root and become 30/301; a
        // lock time-out or another error proves no such thing and keeps its own code.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("concurrent");
        QTest::newRow("deadlock on the insert") << "INSERT" << 1213 << true;
        QTest::newRow("deadlock on the re-check") << "SELECT" << 1213 << true;
        QTest::newRow("duplicate key on the insert") << "INSERT" << 1062 << true;
        QTest::newRow("lock wait time-out") << "INSERT" << 1205 << false;
        QTest::newRow("other error") << "INSERT" << 1105 << false;
    }
    void createRootRaceErrors()
    {
        QFETCH(QString, statement);
        QFETCH(int, code);
        QFETCH(bool, concurrent);
        const unsigned int spaceId = bareSpace("RACE");
        const QStringList before = fileRows();
        // The re-check is the second locking SELECT.
        int selects = 0;
        // The hook refers to local variables of this test, so it must be taken off before they go
        // out of scope.
        api().dbConnection().setFaultHook([&](const QString &text, int) {
            if (!text.startsWith(statement))
                return QSqlError();
            // The counter moves for the SELECT case alone: the first SELECT, the look-up, goes
            // through with selects at 1, and the next one fails with selects at 2.
            if (statement == QLatin1String("SELECT") && ++selects < 2)
                return QSqlError();
            return injected(code);
        });
        unsigned int rootId = 0;
        auto e
            = thrown([&] { api().createRoot(spaceId, "ROOT-R", QDateTime::currentDateTimeUtc(), rootId); });
        api().dbConnection().setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        if (concurrent) {
            checkRowRule(e.get(), 30, 301, "Concurrent duplicate insertion.");
            QVERIFY(e->getCause());
            // The server's code stays available in the cause, so a caller that gets 30/301 can
            // still find out whether it was a deadlock or a duplicate key.
            QCOMPARE(e->getCause()->getSecondaryErrorCode(), code);
        } else {
            // These errors pass through in their original type. Callers can treat 30/301 as a lost
            // race because other failures do not come under that code.
            QVERIFY(!dynamic_cast<Exceptions::CDBAPIException *>(e.get()));
            QCOMPARE(e->getSecondaryErrorCode(), code);
        }
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(fileRows(), before);
    }

    void createRootJoinsTheCallersTransaction()
    {
        const unsigned int spaceId = bareSpace("JOINED");
        CDBConnection &c = api().dbConnection();
        c.startTransaction();
        unsigned int rootId = 0;
        QVERIFY(api().createRoot(spaceId, "ROOT-J", QDateTime::currentDateTimeUtc(), rootId));
        // Inside a caller's transaction createRoot() must neither commit nor roll back on success;
        // ending the transaction stays with the caller.
        QVERIFY(c.isInTransaction());
        // Not committed: another connection does not see it yet.
        QCOMPARE(fileRows(QStringLiteral("SpaceID = %1").arg(spaceId)), QStringList());
        // Undoes the insert as well. Had createRoot() committed by itself, the root row would
        // still be there in the check that follows.
        c.rollbackTransaction();
        QCOMPARE(fileRows(QStringLiteral("SpaceID = %1").arg(spaceId)), QStringList());
    }

    void createRootFaultSweep()
    {
        const unsigned int spaceId = bareSpace("SWEEP");
        const QStringList before = fileRows();
        CDBConnection &c = api().dbConnection();
        // Calls are counted from 1, so 0 matches none of them and the hook stays harmless until
        // the loop sets a position.
        int failAt = 0;
        int calls = 0;
        c.setFaultHook(
            [&](const QString &, int) { return ++calls == failAt ? injected(1105) : QSqlError(); });
        unsigned int rootId = 0;
        bool done = false;
        // Each round lets one later call on the connection fail. The first round in which
        // createRoot() goes through shows that there was no call left at that position; the limit
        // of 20 keeps the loop from running on if that does not happen.
        for (failAt = 1; failAt < 20 && !done; ++failAt) {
            calls = 0;
            auto e = thrown([&] {
                QVERIFY(api().createRoot(spaceId, "ROOT-S", QDateTime::currentDateTimeUtc(), rootId));
            });
            done = !e;
            if (e) {
                // After a fault at each of the steps, a failed commit included, the transaction
                // must be closed and the table unchanged, so the next round starts from the same
                // state.
                QVERIFY(!c.isInTransaction());
                QCOMPARE(fileRows(), before);
            }
        }
        c.setFaultHook(CDBConnection::FaultHook());
        // Start, look-up, insert, re-check and commit each failed once.
        QVERIFY(done);
        // With five calls, rounds 1 to 5 fail and round 6 succeeds. The loop still adds one before
        // it ends, so failAt is 7. An extra statement in createRoot() changes this number.
        QCOMPARE(failAt - 1, 6);
        QCOMPARE(fileRows(QStringLiteral("SpaceID = %1").arg(spaceId)).size(), 1);
        // The first field of a row is its ID, which must equal the id returned by the successful
        // round and not one from a round that was rolled back.
        QCOMPARE(fileRows(QStringLiteral("SpaceID = %1").arg(spaceId)).value(0).section('|', 0, 0).toUInt(),
            rootId);
    }

    void createRootConcurrently()
    {
        // A single round might run the two calls one after the other, so several rounds raise the
        // chance that they overlap. Each needs a fresh space, since the one before already has its
        // root.
        for (int round = 0; round < 8; ++round) {
            const unsigned int spaceId = bareSpace(QByteArray("CONC") + QByteArray::number(round));
            // Each call works on the CDBAPI object it is given and on its own rootId. The space id
            // is shared, but it is only read.
            const QVector<SCallOutcome> outcomes = runConcurrently(*m_Fixture, 2, [&](CDBAPI &a) {
                unsigned int rootId = 0;
                return a.createRoot(spaceId, "ROOT-C", QDateTime::currentDateTimeUtc(), rootId);
            });
            int succeeded = 0;
            for (const SCallOutcome &o : outcomes) {
                if (!o.threw) {
                    QVERIFY(o.result);
                    ++succeeded;
                    continue;
                }
                // The loser may fail in one way only. A raw deadlock or duplicate key error
                // reaching this point would mean that createRoot() had not translated it.
                QVERIFY2(o.kind == 30 && o.code == 301, o.what.constData());
                QCOMPARE(o.subText, QByteArray("Concurrent duplicate insertion."));
            }
            // Exactly one winner: none would mean that both calls gave way to each other, two that
            // the check for a second root failed. The row count below confirms it in the table.
            QCOMPARE(succeeded, 1);
            QCOMPARE(m_Fixture->count(
                         QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Path = '' "
                                        "AND Name = '/'")
                             .arg(spaceId)),
                1);
        }
    }
};

// No test here needs a window system, so a QCoreApplication is enough. The generated moc code is
// included below because the class is defined in this source file.
QTEST_GUILESS_MAIN(TestDBAPIFiles)
#include "tst_dbapifiles.moc"
