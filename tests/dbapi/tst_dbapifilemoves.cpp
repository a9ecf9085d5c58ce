// Moving, renaming, trashing and deleting entries of tbl_file, clearing the
// version present in the folder for a directory's subtree, and the list of
// trashed files. Each case compares the whole table with what it held before,
// changed only where the case says.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"

#include <QDateTime>
#include <QtTest>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// "api:kind/code sub-text", "other", or "" for none.
QString describe(const CException *e)
{
    // Null means nothing was thrown. The null string returned here compares equal to the empty
    // error column of a success case, so successes and refusals go through the same QCOMPARE.
    if (!e)
        return QString();
    // An exception of a different type becomes "other". No data row expects that text, so a
    // connection or statement error cannot pass for an expected refusal.
    if (!dynamic_cast<const Exceptions::CDBAPIException *>(e))
        return QStringLiteral("other");
    // Codes 20 and 202 with their sub-text give "api:20/202 Unexpected rows affected.", which is
    // cUnexpected. The sub-text goes in last, so a percent sign in it is not taken for a
    // placeholder.
    return QStringLiteral("api:%1/%2 %3")
        .arg(e->getPrimaryErrorCode())
        .arg(e->getSecondaryErrorCode())
        .arg(QString::fromLatin1(e->getSubException()));
}

// The cases that use this id rely on no seeded row reaching it.
const unsigned int cMissingID = 999999;
const QString cUnexpected = QStringLiteral("api:20/202 Unexpected rows affected.");
// 2021-05-06T07:08:09.123Z as database time.
const QDateTime cTrashTime(QDate(2021, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
// Milliseconds since the epoch: 1620284889 whole seconds followed by 123 ms. The odd milliseconds
// make a trash time cut to full seconds show up as a difference.
const QString cTrashMs = QStringLiteral("1620284889123");

} // namespace

// One fixture serves the whole run, and init() empties and refills it before each data row. Calls
// are made for space A. Space B repeats some of A's global ids, paths and names, so a statement
// that forgets its space condition changes a B row and the whole-table comparison fails.
class TestDBAPIFileMoves : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    // Overwritten by init(). Qt Test runs a _data function before init(), so data rows cannot hold
    // row ids from here; they name entries as "A:F1" and the test body resolves them.
    DBAPITest::SSeeded m_A;
    DBAPITest::SSeeded m_B;

    CDBAPI &api() { return m_Fixture->api(); }

    // Turns "A:F1" into the local id of F1 in space A, and "B:F1" into that of the row with the
    // same global id in B. A name the seed does not know, such as "A:none", falls through to
    // cMissingID.
    unsigned int idOf(const QString &target) const
    {
        const QByteArray globalID = target.mid(2).toLatin1();
        if (target.startsWith(QLatin1String("A:")) && m_A.files.contains(globalID))
            return m_A.fileId(globalID);
        if (target.startsWith(QLatin1String("B:")) && m_B.files.contains(globalID))
            return m_B.fileId(globalID);
        return cMissingID;
    }

    // Every entry but the roots as "A:<global id>|" + `columns` joined by '|'.
    QStringList table(const QString &columns) const
    {
        // Ordering by ID keeps each entry at the same position before and after a call, so two
        // results can be compared as plain lists. A space other than A is labelled "B:", so extra
        // rows have to be seeded into A to read as "A:".
        return m_Fixture->rows(
            QStringLiteral("SELECT CONCAT(IF(SpaceID = %1, 'A:', 'B:'), GlobalID), %2 FROM "
                           "tbl_file WHERE Name <> '/' ORDER BY ID")
                .arg(m_A.spaceId)
                .arg(columns));
    }
    // `before` with each row of `changes` in place of the row of the same entry.
    static QStringList changed(QStringList before, const QStringList &changes)
    {
        for (const QString &change : changes) {
            // The closing bar belongs to the key: "A:F1|/other/|z.txt" gives "A:F1|", which cannot
            // match a row of an entry called F10.
            const QString key = change.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|');
            bool replaced = false;
            for (QString &row : before) {
                if (row.startsWith(key)) {
                    row = change;
                    replaced = true;
                }
            }
            // An unmatched change is reported and otherwise left out of the result, so the warning
            // explains a comparison that fails afterwards.
            if (!replaced)
                qWarning() << "no row for" << change;
        }
        return before;
    }

private slots:
    void initTestCase()
    {
        // When a check in initTestCase() fails, Qt Test skips the test functions, so none of them
        // meets an unusable fixture.
        m_Fixture = std::make_unique<CFixture>("dbapifilemoves");
        QVERIFY(m_Fixture->isValid());
    }

    void init()
    {
        using namespace DBAPITest;
        QVERIFY(m_Fixture->clear());
        // The flags act as bits, as the expected values in trash_data() show: 1 directory, 2
        // trashed, 4 conflicted. F5 with 6 is therefore a trashed conflicted file. F4 and F5 get
        // versions but no current(), so their CurrentVersionInFSID starts as NULL.
        m_A = m_Fixture->seed({dir("/", "docs", "D1"), file("/docs/", "a.txt", "F1"),
            file("/docs/", "b.txt", "F2"), dir("/docs/", "sub", "D2"), file("/docs/sub/", "deep.txt", "F3"),
            file("/docs/", "t.txt", "F4", 2), dir("/docs/", "tdir", "D3", 2),
            file("/docs/", "c.txt", "F5", 6), version("F1", "V1", 1), version("F2", "V2", 1),
            version("F3", "V3", 1), version("F4", "V4", 1), version("F5", "V5", 1), current("F1", "V1"),
            current("F2", "V2"), current("F3", "V3")});
        // D1 and F1 exist in both spaces with equal paths and names, while ONLYB exists here
        // alone. The first pair catches an update reaching too far, the last one a look-up by
        // global id that ignores the space.
        m_B = m_Fixture->seed({dir("/", "docs", "D1"), file("/docs/", "a.txt", "F1"),
            file("/", "b.txt", "ONLYB"), version("F1", "W1", 1), current("F1", "W1")});
        QVERIFY(m_A.spaceId != 0 && m_B.spaceId != 0);
        // Trashed entries carry their trash time.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET TrashTime = 5 WHERE Flags IN (2,3,6,7)")));
    }

    void cleanupTestCase() { m_Fixture.reset(); }

    // The rows hand a path and a name to whichever operation they run, and the expected change
    // shows which of the two counts: "move" has to ignore z.txt and "rename" has to ignore
    // /other/.
    void moves_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("byLocalID");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("changes");
        for (bool byLocalID : {true, false}) {
            const char *by = byLocalID ? "local id" : "global id";
            QTest::addRow("move and rename by %s", by)
                << "moveAndRename" << byLocalID << "A:F1"
                << "/other/"
                << "z.txt" << QString() << QStringList {"A:F1|/other/|z.txt"};
            QTest::addRow("move by %s", by) << "move" << byLocalID << "A:F1"
                                            << "/other/"
                                            << "z.txt" << QString() << QStringList {"A:F1|/other/|a.txt"};
            QTest::addRow("rename by %s", by) << "rename" << byLocalID << "A:F1"
                                              << "/other/"
                                              << "z.txt" << QString() << QStringList {"A:F1|/docs/|z.txt"};
            // Success with no change in the table: the affected rows must be counted by match, not
            // by changed value, or this rename would be refused with cUnexpected.
            QTest::addRow("rename to the same name by %s", by) << "rename" << byLocalID << "A:F1"
                                                               << "/docs/"
                                                               << "a.txt" << QString() << QStringList();
            QTest::addRow("unknown entry by %s", by) << "moveAndRename" << byLocalID << "A:none"
                                                     << "/other/"
                                                     << "z.txt" << cUnexpected << QStringList();
        }
        // This works by local id alone. By global id the same target would find A's own F1 and
        // move it.
        QTest::newRow("local id of another space") << "move" << true << "B:F1"
                                                   << "/other/"
                                                   << "z.txt" << cUnexpected << QStringList();
        QTest::newRow("global id only in another space") << "rename" << false << "B:ONLYB"
                                                         << "/"
                                                         << "z.txt" << cUnexpected << QStringList();
        QTest::newRow("rename to a name of another case")
            << "rename" << true << "A:F1"
            << "/docs/"
            << "A.txt" << QString() << QStringList {"A:F1|/docs/|A.txt"};
        // The null name is stored as an empty text, hence nothing after the last bar in "A:D2|/|".
        // The row stays in table() because an empty name differs from '/'.
        QTest::newRow("move to the root, null name")
            << "moveAndRename" << true << "A:D2"
            << "/" << QString() << QString() << QStringList {"A:D2|/|"};
    }
    void moves()
    {
        QFETCH(QString, op);
        QFETCH(bool, byLocalID);
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, error);
        QFETCH(QStringList, changes);
        CDBFileEntry entry;
        entry.setSpaceID(m_A.spaceId);
        // Both keys are filled in for every case, so byLocalID alone decides. For "B:F1" they
        // point to different rows: the id to B's entry, the global id to A's F1. Using the wrong
        // key would move A's file and be noticed.
        entry.setID(idOf(target));
        entry.setGlobalID(target.mid(2).toLatin1());
        CDBFileEntry to;
        to.setPath(path);
        to.setName(name);
        const QStringList before = table(QStringLiteral("Path, Name"));
        // Stays false when the call throws, so the later comparison with error.isEmpty() demands
        // true on success and an exception, not a quiet false, on refusal.
        bool result = false;
        auto e = thrown([&] {
            if (op == QLatin1String("moveAndRename"))
                result = api().moveAndRenameFileEntry(entry, to, byLocalID);
            else if (op == QLatin1String("move"))
                result = api().moveFileEntry(entry, to, byLocalID);
            else
                result = api().renameFileEntry(entry, to, byLocalID);
        });
        QCOMPARE(describe(e.get()), error);
        QCOMPARE(result, error.isEmpty());
        QCOMPARE(table(QStringLiteral("Path, Name")), changed(before, changes));
    }

    void updateFileEntriesPath_data()
    {
        QTest::addColumn<QString>("oldPath");
        QTest::addColumn<QString>("newPath");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("changes");
        // Only live entries directly in the folder: trashed ones, deeper ones
        // and space B's keep their Paths.
        QTest::newRow("direct content")
            << "/docs/"
            << "/moved/" << QString() << QStringList {"A:F1|/moved/", "A:F2|/moved/", "A:D2|/moved/"};
        // F3 needs a call with its own old path, because the update of "/docs/" leaves
        // "/docs/sub/" as it is. Moving a tree therefore takes one call per folder level.
        QTest::newRow("one level down") << "/docs/sub/"
                                        << "/moved/sub/" << QString() << QStringList {"A:F3|/moved/sub/"};
        QTest::newRow("no live entry") << "/nothing/"
                                       << "/moved/" << cUnexpected << QStringList();
        QTest::newRow("path of another case") << "/DOCS/"
                                              << "/moved/" << cUnexpected << QStringList();
        QTest::newRow("only trashed content") << "/docs/tdir/"
                                              << "/moved/" << cUnexpected << QStringList();
    }
    void updateFileEntriesPath()
    {
        QFETCH(QString, oldPath);
        QFETCH(QString, newPath);
        QFETCH(QString, error);
        QFETCH(QStringList, changes);
        // A trashed entry inside the trashed folder.
        QVERIFY(m_Fixture->seed({DBAPITest::file("/docs/tdir/", "x", "F9", 2)}, m_A.spaceId).spaceId);
        const QStringList before = table(QStringLiteral("Path"));
        bool result = false;
        auto e = thrown([&] { result = api().updateFileEntriesPath(m_A.spaceId, oldPath, newPath); });
        QCOMPARE(describe(e.get()), error);
        QCOMPARE(result, error.isEmpty());
        QCOMPARE(table(QStringLiteral("Path")), changed(before, changes));
    }

    void trash_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("changes"); // Flags|TrashTime|CurrentVersionInFSID
        // Appended to "A:F1" this reads Flags 2, the trash time and NULL. F1 had V1 in the folder
        // before, so trashing must also clear CurrentVersionInFSID.
        const QString trashed = QStringLiteral("|2|%1|NULL").arg(cTrashMs);
        QTest::newRow("trash a file")
            << "trash" << QStringList {"A:F1"} << QString() << QStringList {"A:F1" + trashed};
        QTest::newRow("trash a directory") << "trash" << QStringList {"A:D2"} << QString()
                                           << QStringList {QStringLiteral("A:D2|3|%1|NULL").arg(cTrashMs)};
        QTest::newRow("trash a trashed file")
            << "trash" << QStringList {"A:F4"} << cUnexpected << QStringList();
        QTest::newRow("trash an unknown entry")
            << "trash" << QStringList {"A:none"} << cUnexpected << QStringList();
        // The call takes no space id, so B's file goes as well. F4 is already trashed and is
        // passed over, keeping its old trash time of 5; one row that can be trashed is enough for
        // success.
        QTest::newRow("trash a list")
            << "trashList" << QStringList {"A:F1", "A:F4", "A:F2", "B:F1"} << QString()
            << QStringList {"A:F1" + trashed, "A:F2" + trashed, "B:F1" + trashed};
        QTest::newRow("trash a list, all trashed")
            << "trashList" << QStringList {"A:F4", "A:F5", "A:D3"} << cUnexpected << QStringList();
        QTest::newRow("untrash a file")
            << "untrash" << QStringList {"A:F4"} << QString() << QStringList {"A:F4|0|NULL|NULL"};
        // Flags go from 6 to 4: the trashed bit is removed and the conflicted bit has to survive,
        // so writing a plain 0 would be wrong.
        QTest::newRow("untrash a conflicted file")
            << "untrash" << QStringList {"A:F5"} << QString() << QStringList {"A:F5|4|NULL|NULL"};
        QTest::newRow("untrash a directory")
            << "untrash" << QStringList {"A:D3"} << QString() << QStringList {"A:D3|1|NULL|NULL"};
        QTest::newRow("untrash a live file")
            << "untrash" << QStringList {"A:F1"} << cUnexpected << QStringList();
    }
    void trash()
    {
        QFETCH(QString, op);
        QFETCH(QStringList, targets);
        QFETCH(QString, error);
        QFETCH(QStringList, changes);
        // IFNULL makes a NULL readable as text, so it can be told from an empty value or a 0 in
        // the joined row.
        const QString columns
            = QStringLiteral("Flags, IFNULL(TrashTime, 'NULL'), IFNULL(CurrentVersionInFSID, 'NULL')");
        const QStringList before = table(columns);
        bool result = false;
        auto e = thrown([&] {
            if (op == QLatin1String("trash"))
                result = api().trashFileEntry(idOf(targets.first()), cTrashTime);
            else if (op == QLatin1String("untrash"))
                result = api().untrashFileEntry(idOf(targets.first()));
            else {
                // The ids go in as unsigned QVariants, a type that meets the condition quoted in
                // trashListRefusals().
                QList<QVariant> ids;
                for (const QString &target : targets)
                    ids << idOf(target);
                result = api().trashFileEntries(ids, cTrashTime);
            }
        });
        QCOMPARE(describe(e.get()), error);
        QCOMPARE(result, error.isEmpty());
        // Untrashing leaves no version in the folder: the trashed rows had none.
        QCOMPARE(table(columns), changed(before, changes));
    }

    void trashListRefusals()
    {
        const QStringList before = table(QStringLiteral("Flags"));
        // An empty list is refused by exception. In the condition quoted below, the test for
        // emptiness stands first, so first() is not reached on an empty list. The text is matched
        // literally: rewording the condition means changing it here too.
        auto e = thrown([&] { api().trashFileEntries(QList<QVariant>(), cTrashTime); });
        QVERIFY(e);
        QVERIFY2(QString::fromLatin1(e->getExceptionMessage())
                     .contains(QStringLiteral(
                         "\"((!fileIDs.isEmpty()) && (fileIDs.first().canConvert(QVariant::UInt)))\"")),
            e->getExceptionMessage().constData());
        // A list of mixed types is not run at all.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("different value types")));
        // The first value is a proper id and passes the check on the first element; the string
        // behind it is what stops the call. This refusal is a false plus a warning, not an
        // exception, and F1 must not have been trashed on the way.
        QVERIFY(!api().trashFileEntries(QList<QVariant> {m_A.fileId("F1"), QStringLiteral("x")}, cTrashTime));
        QCOMPARE(table(QStringLiteral("Flags")), before);
        // The statement stays usable afterwards.
        QVERIFY(api().trashFileEntries(QList<QVariant> {m_A.fileId("F1")}, cTrashTime));
        // count() hands back the number the query selects, which here is the Flags value 2 and not
        // a number of rows.
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT Flags FROM tbl_file WHERE ID = %1").arg(m_A.fileId("F1"))),
            2);
    }

    void deleteFileEntryByFileID_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error");
        QTest::newRow("entry of the space") << "A:F1" << QString();
        QTest::newRow("another space's entry") << "B:F1" << cUnexpected;
        QTest::newRow("unknown entry") << "A:none" << cUnexpected;
    }
    // The expected list is built before the call by dropping A's row, so B's "B:F1|a.txt" must
    // remain. The six versions counted at the end are V1 to V5 of space A and W1 of space B.
    void deleteFileEntryByFileID()
    {
        QFETCH(QString, target);
        QFETCH(QString, error);
        QStringList expected = table(QStringLiteral("Name"));
        if (error.isEmpty())
            expected.removeAll(QStringLiteral("A:F1|a.txt"));
        bool result = false;
        auto e = thrown([&] { result = api().deleteFileEntryByFileID(m_A.spaceId, idOf(target)); });
        QCOMPARE(describe(e.get()), error);
        QCOMPARE(result, error.isEmpty());
        QCOMPARE(table(QStringLiteral("Name")), expected);
        // Only the file row: its version stays for the caller to remove.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_version")), 6);
    }

    void resetCurrentVersionInFSIDByPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("reset"); // entries whose version in the folder becomes NULL
        // Read as a LIKE pattern, the underscore would also match "xAy" and reset X2. X3 lies one
        // folder deeper and must be reached.
        QTest::newRow("subtree at any depth, not the look-alike")
            << "/"
            << "x_y" << true << QStringList {"A:X1", "A:X3"};
        // As a wildcard the percent sign would also match "pZZq", and P2 would lose its version.
        QTest::newRow("percent sign in the name") << "/"
                                                  << "p%q" << true << QStringList {"A:P1"};
        // The name is a\b. If the backslash were taken as an escape sign, the pattern would mean
        // "ab" and hit S2 instead of S1.
        QTest::newRow("backslash in the name") << "/"
                                               << "a\\b" << true << QStringList {"A:S1"};
        // The test body writes 4242 into this directory's own row, since a seeded directory has no
        // version in the folder. What counts is that the value is not NULL.
        QTest::newRow("the directory's own entry") << "/"
                                                   << "own" << true << QStringList {"A:OWN"};
        QTest::newRow("nothing found") << "/"
                                       << "empty" << false << QStringList();
        QTest::newRow("only this space") << "/"
                                         << "docs" << true << QStringList {"A:F1", "A:F2", "A:F3"};
        QTest::newRow("deeper directory") << "/docs/"
                                          << "sub" << true << QStringList {"A:F3"};
        QTest::newRow("name of another case") << "/"
                                              << "DOCS" << false << QStringList();
        // The root is stored with an empty path and the name "/", so the subtree is the whole of
        // space A, look-alikes included. B's F1 is absent from the list and has to keep its
        // version.
        QTest::newRow("the root") << ""
                                  << "/" << true
                                  << QStringList {"A:F1", "A:F2", "A:F3", "A:X1", "A:X2", "A:X3", "A:P1",
                                         "A:P2", "A:S1", "A:S2", "A:OWN"};
    }
    void resetCurrentVersionInFSIDByPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, result);
        QFETCH(QStringList, reset);
        using namespace DBAPITest;
        const DBAPITest::SSeeded more = m_Fixture->seed(
            {dir("/", "x_y", "DX"), file("/x_y/", "in.txt", "X1"), dir("/", "xAy", "DXA"),
                file("/xAy/", "in.txt", "X2"), dir("/x_y/", "deep", "DXD"),
                file("/x_y/deep/", "in.txt", "X3"), dir("/", "p%q", "DP"), file("/p%q/", "in.txt", "P1"),
                dir("/", "pZZq", "DPZ"), file("/pZZq/", "in.txt", "P2"), dir("/", "a\\b", "DS"),
                file("/a\\b/", "in.txt", "S1"), dir("/", "ab", "DS2"), file("/ab/", "in.txt", "S2"),
                dir("/", "own", "OWN"), dir("/", "empty", "EMP"), version("X1", "VX1", 1),
                version("X2", "VX2", 1), version("X3", "VX3", 1), version("P1", "VP1", 1),
                version("P2", "VP2", 1), version("S1", "VS1", 1), version("S2", "VS2", 1),
                current("X1", "VX1"), current("X2", "VX2"), current("X3", "VX3"), current("P1", "VP1"),
                current("P2", "VP2"), current("S1", "VS1"), current("S2", "VS2")},
            m_A.spaceId);
        QVERIFY(more.spaceId);
        // A directory whose own entry names a version in the folder.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 4242 WHERE ID = %1")
                                .arg(more.fileId("OWN"))));
        const QString columns = QStringLiteral("IFNULL(CurrentVersionInFSID, 'NULL')");
        const QStringList before = table(columns);
        QStringList changes;
        for (const QString &entry : reset)
            changes << entry + QStringLiteral("|NULL");
        // Called without thrown(): finding nothing is reported here by false, unlike the moves
        // above, which throw.
        QCOMPARE(api().resetCurrentVersionInFSIDByPath(m_A.spaceId, path, name), result);
        QCOMPARE(table(columns), changed(before, changes));
    }

    // The list starts with three made-up ids to show that the call replaces its content. Space B
    // has no trashed file, and the answer there is still true, with an empty list.
    void getAllDeletedFiles()
    {
        QList<unsigned int> ids {1, 2, 3};
        QVERIFY(api().getAllDeletedFiles(m_A.spaceId, ids));
        std::sort(ids.begin(), ids.end());
        // Sorting gives F4 before F5 because they were seeded in that order. D3 is trashed too but
        // is a directory, so it must not appear.
        QCOMPARE(ids, (QList<unsigned int> {m_A.fileId("F4"), m_A.fileId("F5")}));
        QVERIFY(api().getAllDeletedFiles(m_B.spaceId, ids));
        QCOMPARE(ids, QList<unsigned int>());
    }

    // The two view statements of the space model: the trash view lists a
    // trashed file whose creator is unknown; the folder view leaves out an
    // entry whose creator device or user is unknown.
    void viewStatements()
    {
        QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, UserStatus) VALUES "
                                               "(%1, 'ann', 0)")
                                    .arg(m_A.spaceId)));
        const qlonglong user = m_Fixture->count(QStringLiteral("SELECT MAX(ID) FROM tbl_user"));
        // DEVICE is the creator id that seeded rows carry. With this device and its user in place,
        // entries that are not changed below resolve to the name ann.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, GlobalID, DeviceStatus) "
                                           "VALUES (%1, %2, 'DEVICE', 0)")
                                .arg(m_A.spaceId)
                                .arg(user)));
        // F2 and F4 by a device nobody knows.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CreatorID = 'OTHER' WHERE ID IN (%1, %2)")
                                    .arg(m_A.fileId("F2"))
                                    .arg(m_A.fileId("F4"))));
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_version SET CreatorID = 'OTHER' WHERE ID = %1")
                                    .arg(m_A.versionId("V2"))));
        // F4 and F5 in the trash have a current version.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_file f, tbl_version v SET f.CurrentVersionID = v.ID "
                                           "WHERE v.FileID = f.ID AND v.GlobalID IN ('V4', 'V5')")));
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_version SET CreatorID = 'OTHER' WHERE GlobalID = 'V4'")));

        // The query object belongs to the API and comes back by reference, so values are bound on
        // it directly and executeQuery() runs it.
        QSqlQuery &trash = api().getPreparedTrashEntryQuery();
        trash.bindValue(QStringLiteral(":fSpaceID_1"), m_A.spaceId);
        trash.bindValue(QStringLiteral(":vSpaceID"), m_A.spaceId);
        QVERIFY(api().executeQuery(trash));
        QStringList rows;
        // Column 1 is the entry name and column 5 the creator's user name. An unknown creator
        // gives NULL, which toString() turns into an empty text, hence "t.txt|".
        while (trash.next())
            rows << trash.value(1).toString() + QLatin1Char('|') + trash.value(5).toString();
        // Conflicted trashed files first, then by name; no trashed directory.
        QCOMPARE(rows, (QStringList {"c.txt|ann", "t.txt|"}));

        QSqlQuery &folder = api().getPreparedFilesAndFoldersEntryQuery();
        // The space and the path are each bound under several names, because each place in the
        // statement that needs the value has its own placeholder.
        folder.bindValue(QStringLiteral(":fSpaceID_1"), m_A.spaceId);
        folder.bindValue(QStringLiteral(":vSpaceID"), m_A.spaceId);
        folder.bindValue(QStringLiteral(":fSpaceID_2"), m_A.spaceId);
        folder.bindValue(QStringLiteral(":fPath_1"), QStringLiteral("/docs/"));
        folder.bindValue(QStringLiteral(":fPath_2"), QStringLiteral("/docs/"));
        QVERIFY(api().executeQuery(folder));
        rows.clear();
        while (folder.next())
            rows << folder.value(1).toString() + QLatin1Char('|') + folder.value(5).toString();
        // Directories before files; b.txt (unknown creator) and trashed entries left out.
        QCOMPARE(rows, (QStringList {"sub|ann", "a.txt|ann"}));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDBAPIFileMoves)
#include "tst_dbapifilemoves.moc"
