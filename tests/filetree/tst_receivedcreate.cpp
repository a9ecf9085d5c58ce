/*
 * Checks how a folder or file creation received from another device ends up in the database, or
 * which exception refuses it. A data row builds an event with folderCreated or fileCreated, the
 * call goes through api(), and the result is read back by SQL through fixture(). Refusals are
 * compared as one text made by callOutcome, together with a snapshot of the tree taken before the
 * call. The later tests look at the same calls from outside: number of SELECTs, null events, an
 * open transaction of the caller, injected statement faults and two racing threads. The tests that
 * write call seedTrees first, since they reuse the ids N1 and N1V.
 */
#include "ReceivedVersionSupport.h"

#include <QtTest>

#include <thread>

using namespace DBAPITest;
using namespace ReceivedVersionTest;
using TestSupport::thrown;

namespace {

// A one-character string holding NUL. Joining it between "a" and "b" gives a QString of length 3,
// while a plain C string literal with an embedded NUL would be cut off there when converted.
const QString cNul = QString(QChar(0));

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds a slot from the slot of
// the same name ending in _data, so the two names of a pair must change together. The members used
// but not declared here, such as m_A and m_Api, come from the base class.
class TestReceivedCreate : public QObject, private CTwoSpaceTest
{
    Q_OBJECT

    QString connection() { return api().connectionName(); }

    // The two spaces of every test: docs with a file, a sub-folder and a
    // trashed entry, a trashed folder; a second space with a folder of its own.
    void seedTrees()
    {
        // The first list is the space the events are aimed at (m_A), the second exists so that X1
        // can serve as a parent that is real but belongs elsewhere. The trailing 2 marks a trashed
        // entry. The expected texts in the data rows quote these paths and names, so renaming an
        // entry here means changing them too.
        QVERIFY(seedSpaces(
            {
                dir(QStringLiteral("/"), QStringLiteral("docs"), "D1"),
                dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "D2"),
                dir(QStringLiteral("/docs/"), QStringLiteral("old"), "D3", 2),
                dir(QStringLiteral("/"), QStringLiteral("bin"), "T1", 2),
                dir(QStringLiteral("/bin/"), QStringLiteral("taken"), "T2", 2),
                file(QStringLiteral("/docs/"), QStringLiteral("f.txt"), "F1"),
                version("F1", "F1V1", 1),
                current("F1", "F1V1"),
            },
            {dir(QStringLiteral("/"), QStringLiteral("elsewhere"), "X1")}));
    }
    // The root's global id is not among the fixed ids of the seed, so it is looked up. The root
    // row is the one with an empty Path and the Name "/", whereas a folder at the top level has
    // the Path "/". Without a match, value(0) gives a null string.
    QString rootGlobalID(unsigned int spaceID)
    {
        return fixture()
            .rows(QStringLiteral(
                "SELECT GlobalID FROM tbl_file WHERE SpaceID = %1 AND Path = '' AND Name = '/'")
                      .arg(spaceID))
            .value(0);
    }
    // The parent column of the tables: "root" names the space's root row.
    QString parentOf(const QString &parent)
    {
        // Resolved while the test runs and not in the data slot: that slot is executed before the
        // row's seedTrees, when the root's id cannot be known yet. Other ids, including the
        // unknown "NOPE", pass through unchanged.
        return parent == QLatin1String("root") ? rootGlobalID(m_A.spaceId) : parent;
    }

private slots:
    void initTestCase()
    {
        // The database has to be open before the api is made from it. This slot runs once, so the
        // tests that use api() share this one object and its connection.
        QVERIFY(openDatabase("receivedcreate"));
        m_Api = fileTreeApi(fixture(), QStringLiteral("receiver"));
    }
    void cleanupTestCase() { close(); }

    // A name is judged as plain text, without the database. Refused are the empty name, exactly
    // "." or "..", and a name containing "/" or NUL; dots as part of a longer name, a blank or a
    // backslash are no reason to refuse.
    void acceptableNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QStringLiteral("report.txt") << true;
        QTest::newRow("dots inside") << QStringLiteral("..a..") << true;
        // Three dots make an ordinary name. A check that refused whatever consists of dots, or
        // starts with "..", would fail this row or "dots inside".
        QTest::newRow("three dots") << QStringLiteral("...") << true;
        QTest::newRow("blank") << QStringLiteral(" ") << true;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << true;
        QTest::newRow("non-latin") << QString::fromUtf8("\xc3\xa4\xe2\x82\xac") << true;
        // Qt tells a null QString from an empty one, so both get a row; the answer must be the
        // same.
        QTest::newRow("null") << QString() << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dot dot") << QStringLiteral("..") << false;
        QTest::newRow("separator") << QStringLiteral("a/b") << false;
        QTest::newRow("separator alone") << QStringLiteral("/") << false;
        QTest::newRow("NUL inside") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
    }
    void acceptableNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(CDBFileSystemAPI::isAcceptableReceivedName(name), accepted);
    }

    // A path has to begin and end with "/", and the parts between the separators must be
    // acceptable as names. "/" has no parts and passes; "/a//b/" has an empty part between the
    // double separator and fails.
    void acceptablePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("top") << QStringLiteral("/") << true;
        QTest::newRow("one") << QStringLiteral("/a/") << true;
        QTest::newRow("two") << QStringLiteral("/a/b c/") << true;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("relative") << QStringLiteral("a/") << false;
        QTest::newRow("no trailing") << QStringLiteral("/a") << false;
        QTest::newRow("double separator") << QStringLiteral("/a//b/") << false;
        // A ".." part is refused and not resolved: "/a/../" is not taken as another spelling of
        // "/".
        QTest::newRow("dot dot") << QStringLiteral("/a/../") << false;
        QTest::newRow("dot") << QStringLiteral("/./") << false;
        QTest::newRow("NUL") << QString(QStringLiteral("/a") + QChar(0) + QStringLiteral("/")) << false;
    }
    void acceptablePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(CDBFileSystemAPI::isAcceptableReceivedPath(path), accepted);
    }

    // Ties the yes/no checks above to the throwing variants and fixes the wording of the refusal,
    // on which the tables below depend through their "is not acceptable" texts.
    void refusalNamesTheText()
    {
        // The name given here comes back in brackets at the end of the message, which shows that
        // the text identifies the connection.
        CDBFileSystemAPI api(QStringLiteral("refusal"));
        auto e = thrown<Exceptions::CDBFileSystemException>(
            [&] { api.requireAcceptableReceivedName("test", QString(QStringLiteral("a") + QChar(0))); });
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), -1);
        QCOMPARE(e->getSecondaryErrorCode(), -1);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray("The received name is not acceptable"));
        // The NUL must appear as the two visible characters backslash and zero. Left raw it would
        // end the C string returned by what(), and the rest of the message would be lost to the
        // reader.
        QVERIFY(QByteArray(e->what()).contains("Error: Name \"a\\0\" is not acceptable. [refusal]"));
        QVERIFY(!thrown([&] { api.requireAcceptableReceivedName("test", QStringLiteral("ok")); }));
        QVERIFY(thrown<Exceptions::CDBFileSystemException>(
            [&] { api.requireAcceptableReceivedPath("test", QStringLiteral("/../")); }));
    }

    // ---- received folders ----
    void createDirectory_data()
    {
        // Rows differ in four inputs: the id of the new folder, the id of its parent, the parent's
        // path as the event states it, and the name. Parent id and event path are separate columns
        // because they can disagree, and then the parent id decides.
        QTest::addColumn<QString>("globalID");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("eventPath");
        QTest::addColumn<QString>("name");
        // The new row (Path|Name|Flags|CurrentVersionInFSID|trashed) or the failure.
        QTest::addColumn<QString>("expected");
        // The failure texts follow one pattern: exception class, message, sub-exception, primary
        // and secondary code. For CDBDirectoryExists the sub-exception is empty, hence the two
        // bars in a row.
        const QString exists
            = QStringLiteral("CDBDirectoryExists|Error: Directory %1 already exists. [C]||-1/-1");
        const QString fileExists = QStringLiteral(
            "CDBFileSystemException|Error: File %1 already exists. [C]|File already exists in "
            "Database|-1/-1");
        const QString refused = QStringLiteral("CDBFileSystemException|Error: Name %1 is not acceptable. "
                                               "[C]|The received name is not acceptable|-1/-1");
        const QString noParent = QStringLiteral("CDBFileSystemException|Error: Path /docs/ does not exists. "
                                                "[C]|Path does not exist in Database|-1/-1");

        // 4294967295 is the largest 32-bit unsigned value; new folders carry it in
        // CurrentVersionInFSID, while new files have NULL there. The Flags value 1 stands for a
        // live folder.
        QTest::newRow("in a folder") << "N1"
                                     << "D1"
                                     << "/docs/"
                                     << "new"
                                     << "/docs/|new|1|4294967295|0";
        QTest::newRow("in the root") << "N1"
                                     << "root"
                                     << "/"
                                     << "top"
                                     << "/|top|1|4294967295|0";
        // D2 lies at /docs/sub/, so the row is recorded there although the event says /moved/.
        // Storing the event's path would put the folder at a path its parent does not have.
        QTest::newRow("stale event path") << "N1"
                                          << "D2"
                                          << "/moved/"
                                          << "n"
                                          << "/docs/sub/|n|1|4294967295|0";
        // A folder created below a trashed parent is trashed as well: Flags becomes 1 + 2 = 3 and
        // TrashTime is set. The name "taken" is already used by T2 in that folder, which shows
        // that names need not be unique in the trash.
        QTest::newRow("trashed parent") << "N1"
                                        << "T1"
                                        << "/bin/"
                                        << "taken"
                                        << "/bin/|taken|3|4294967295|1";
        // The trashed D3 has the same path and name but does not occupy the place, so a live "old"
        // is recorded beside it.
        QTest::newRow("trashed entry at the place") << "N1"
                                                    << "D1"
                                                    << "/docs/"
                                                    << "old"
                                                    << "/docs/|old|1|4294967295|0";
        // "Sub" is accepted next to the live "sub", so the search for a taken place must compare
        // names case-sensitively. A case-insensitive collation in that query would turn this row
        // into a refusal.
        QTest::newRow("case differs") << "N1"
                                      << "D1"
                                      << "/docs/"
                                      << "Sub"
                                      << "/docs/|Sub|1|4294967295|0";
        // The name "x" is free in /docs/, so the refusal can come from the id alone. The message
        // names the place already recorded for D2, /docs/sub, and not the requested /docs/x.
        QTest::newRow("known folder id") << "D2"
                                         << "D1"
                                         << "/docs/"
                                         << "x" << exists.arg("/docs/sub");
        QTest::newRow("known file id") << "F1"
                                       << "D1"
                                       << "/docs/"
                                       << "x" << fileExists.arg("/docs/f.txt");
        QTest::newRow("live folder at the place") << "N1"
                                                  << "D1"
                                                  << "/docs/"
                                                  << "sub" << exists.arg("/docs/sub");
        QTest::newRow("live file at the place") << "N1"
                                                << "D1"
                                                << "/docs/"
                                                << "f.txt" << fileExists.arg("/docs/f.txt");
        QTest::newRow("unknown parent") << "N1"
                                        << "NOPE"
                                        << "/docs/"
                                        << "x" << noParent;
        // X1 exists, but in the second space. The parent must be searched within the event's
        // space, and the outcome is the same as for an id that is nowhere. With no parent found,
        // the message shows the path from the event.
        QTest::newRow("parent of another space") << "N1"
                                                 << "X1"
                                                 << "/docs/"
                                                 << "x" << noParent;
        // The message is the same as for a file event below F1, but the sub-exception differs:
        // "File already exists in Database" here, "The specified Directory is a File in Database"
        // in createFile_data.
        QTest::newRow("parent is a file")
            << "N1"
            << "F1"
            << "/docs/"
            << "x"
            << "CDBFileSystemException|Error: Directory /docs/f.txt is a file. [C]|File already exists in "
               "Database|-1/-1";
        QTest::newRow("empty name") << "N1"
                                    << "D1"
                                    << "/docs/"
                                    << "" << refused.arg("\"\"");
        QTest::newRow("dot") << "N1"
                             << "D1"
                             << "/docs/"
                             << "." << refused.arg("\".\"");
        QTest::newRow("dot dot") << "N1"
                                 << "D1"
                                 << "/docs/"
                                 << ".." << refused.arg("\"..\"");
        QTest::newRow("separator") << "N1"
                                   << "D1"
                                   << "/docs/"
                                   << "../../etc" << refused.arg("\"../../etc\"");
        QTest::newRow("NUL") << "N1"
                             << "D1"
                             << "/docs/" << QString("a" + cNul + "b") << refused.arg("\"a\\0b\"");
    }
    // Applies one folder event and then takes one of two routes: an accepted event is checked
    // against the recorded row, a refused one against the exception text and the unchanged tree.
    // In both cases the call must have closed the transaction it worked in.
    void createDirectory()
    {
        QFETCH(QString, globalID);
        QFETCH(QString, parent);
        QFETCH(QString, eventPath);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        seedTrees();
        const QStringList before = treeSnapshot(fixture());
        // Has to follow seedTrees, because parentOf may read the root's id from the seeded rows.
        auto event = folderCreated(m_A.spaceId, globalID, parentOf(parent), eventPath, name);
        TestSupport::LogCapture log;
        // Starts with a value other than 0 so that the last check can tell an id written by the
        // call from a variable it never touched.
        unsigned int folderID = 77;
        const QString ended = callOutcome([&] { QVERIFY(api().createDirectory(event.get(), folderID)); });
        QVERIFY(!api().dbConnection().isInTransaction());
        // The first character selects the route: an expected row begins with its Path and so with
        // "/", a failure begins with the name of the exception class.
        if (expected.startsWith(QLatin1Char('/'))) {
            QCOMPARE(ended, QString());
            // The id returned by the call, the space, the global id and the creator are part of
            // the WHERE clause. If one of them were recorded wrongly, the query would return no
            // row and the comparison with the one-element list would fail.
            QCOMPARE(fixture().rows(
                         QStringLiteral("SELECT Path, Name, Flags, CurrentVersionInFSID, TrashTime IS NOT "
                                        "NULL FROM tbl_file WHERE ID = %1 AND SpaceID = %2 AND GlobalID = "
                                        "'N1' AND NameConfirmed = 0 AND CreatorID = 'DEVICE-B'")
                             .arg(folderID)
                             .arg(m_A.spaceId)),
                QStringList {expected});
            // Checked in both directions: the message must be logged when the event's path is out
            // of date, and must be missing when the path agrees with the parent.
            QCOMPARE(log.contains(QStringLiteral("Attempt to create Directory")), eventPath == "/moved/");
            return;
        }
        QCOMPARE(ended, expected);
        // A refusal must leave nothing behind, neither a half-made row nor a change to the entry
        // that was in the way.
        QCOMPARE(treeSnapshot(fixture()), before);
        // A known global id hands back the recorded row.
        if (m_A.files.contains(globalID.toLatin1()))
            QCOMPARE(folderID, m_A.fileId(globalID.toLatin1()));
    }

    // ---- received files ----
    void createFile_data()
    {
        // A file creation writes two rows, the file and its first version, so there are two new
        // global ids, and either of them can already be known.
        QTest::addColumn<QString>("fileGlobalID");
        QTest::addColumn<QString>("versionGlobalID");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<bool>("compressed");
        // File row (Path|Name|Flags|trashed|in folder) + version row (No|Flags|archive time), or the failure.
        QTest::addColumn<QString>("expected");
        const QString fileExists = QStringLiteral(
            "CDBFileSystemException|Error: File %1 already exists. [C]|File already exists in "
            "Database|-1/-1");
        QTest::newRow("plain") << "N1"
                               << "N1V"
                               << "D1"
                               << "n.txt" << false << false << "/docs/|n.txt|0|0|~|1|0|0";
        QTest::newRow("archived") << "N1"
                                  << "N1V"
                                  << "D1"
                                  << "n.txt" << true << false << "/docs/|n.txt|0|0|~|1|8|1";
        // The version's Flags are a sum: 4 for compressed and 8 for archived, so both give 12. The
        // last field is 1 when an archive time is set, which goes with archived and not with
        // compressed.
        QTest::newRow("archived, compressed") << "N1"
                                              << "N1V"
                                              << "D1"
                                              << "n.txt" << true << true << "/docs/|n.txt|0|0|~|1|12|1";
        QTest::newRow("compressed") << "N1"
                                    << "N1V"
                                    << "D1"
                                    << "n.txt" << false << true << "/docs/|n.txt|0|0|~|1|4|0";
        // The trashed state reaches the file row (Flags 2, TrashTime set) but not its version,
        // whose Flags stay 0 and whose TrashTime stays NULL.
        QTest::newRow("trashed parent") << "N1"
                                        << "N1V"
                                        << "T1"
                                        << "taken" << false << false << "/bin/|taken|2|1|~|1|0|0";
        QTest::newRow("in the root") << "N1"
                                     << "N1V"
                                     << "root"
                                     << "r" << false << false << "/|r|0|0|~|1|0|0";
        QTest::newRow("known file id") << "F1"
                                       << "N1V"
                                       << "D1"
                                       << "x" << false << false << fileExists.arg("/docs/f.txt");
        // File and folder ids share one table, so a file event can hit a folder's id. The
        // exception follows the recorded entry and not the kind of event: D2 is a folder, hence
        // CDBDirectoryExists.
        QTest::newRow("file event naming a folder id")
            << "D2"
            << "N1V"
            << "D1"
            << "x" << false << false
            << "CDBDirectoryExists|Error: Directory /docs/sub already exists. [C]||-1/-1";
        // N1 is new and "x" is free, so the version id is the sole obstacle. The message names the
        // requested place /docs/x, unlike the refusal for a known file id, which names the
        // recorded one. The unchanged snapshot shows that no file row without a version remains.
        QTest::newRow("known version id") << "N1"
                                          << "F1V1"
                                          << "D1"
                                          << "x" << false << false
                                          << "CDBFileSystemException|Error: File version /docs/x already "
                                             "exists. [C]|The specified Version already "
                                             "exists in Database|-1/-1";
        QTest::newRow("live file at the place") << "N1"
                                                << "N1V"
                                                << "D1"
                                                << "f.txt" << false << false << fileExists.arg("/docs/f.txt");
        QTest::newRow("live folder at the place")
            << "N1"
            << "N1V"
            << "D1"
            << "sub" << false << false
            << "CDBDirectoryExists|Error: Directory /docs/sub already exists. [C]||-1/-1";
        QTest::newRow("parent is a file") << "N1"
                                          << "N1V"
                                          << "F1"
                                          << "x" << false << false
                                          << "CDBFileSystemException|Error: Directory /docs/f.txt is a file. "
                                             "[C]|The specified Directory is a File "
                                             "in Database|-1/-1";
        QTest::newRow("parent of another space") << "N1"
                                                 << "N1V"
                                                 << "X1"
                                                 << "x" << false << false
                                                 << "CDBFileSystemException|Error: Path /docs/ does not "
                                                    "exists. [C]|Path does not exist in Database|-1/-1";
        QTest::newRow("dot dot")
            << "N1"
            << "N1V"
            << "D1"
            << ".." << false << false
            << "CDBFileSystemException|Error: Name \"..\" is not acceptable. [C]|The received name is not "
               "acceptable|-1/-1";
        QTest::newRow("separator")
            << "N1"
            << "N1V"
            << "D1"
            << "a/b" << false << false
            << "CDBFileSystemException|Error: Name \"a/b\" is not acceptable. [C]|The received name is not "
               "acceptable|-1/-1";
    }
    // Mirrors createDirectory, but an accepted event is checked through both rows it writes and
    // through the values carried over from the event.
    void createFile()
    {
        QFETCH(QString, fileGlobalID);
        QFETCH(QString, versionGlobalID);
        QFETCH(QString, parent);
        QFETCH(QString, name);
        QFETCH(bool, archived);
        QFETCH(bool, compressed);
        QFETCH(QString, expected);
        seedTrees();
        const QStringList before = treeSnapshot(fixture());
        auto event = fileCreated(m_A.spaceId, fileGlobalID, versionGlobalID, parentOf(parent), "/docs/", name,
            archived, compressed);
        unsigned int fileID = 0;
        const QString ended = callOutcome([&] { QVERIFY(api().createFile(event.get(), fileID)); });
        QVERIFY(!api().dbConnection().isInTransaction());
        if (!expected.startsWith(QLatin1Char('/'))) {
            QCOMPARE(ended, expected);
            QCOMPARE(treeSnapshot(fixture()), before);
            return;
        }
        QCOMPARE(ended, QString());
        // The join demands that the file points to the version as its current one and that the
        // version points back to the file. If either link were missing or wrong, no row would come
        // back. "~" stands for NULL in CurrentVersionInFSID.
        QCOMPARE(fixture().rows(QStringLiteral(
                     "SELECT f.Path, f.Name, f.Flags, f.TrashTime IS NOT NULL, "
                     "IFNULL(f.CurrentVersionInFSID, '~'), v.VersionNo, v.Flags, v.ArchiveTime IS "
                     "NOT NULL FROM tbl_file f JOIN tbl_version v ON v.ID = f.CurrentVersionID AND "
                     "v.FileID = f.ID WHERE f.ID = %1 AND f.SpaceID = %2 AND v.SpaceID = %2 AND "
                     "f.GlobalID = 'N1' AND v.GlobalID = 'N1V' AND f.NameConfirmed = 0")
                                    .arg(fileID)
                                    .arg(m_A.spaceId)),
            QStringList {expected});
        // The version's values come from the event's file record.
        QCOMPARE(fixture().rows(
                     QStringLiteral("SELECT Size, ArchiveSize, Created, AddedToSpace, Fingerprint, "
                                    "CreatorID, IFNULL(TrashTime, '~') FROM tbl_version WHERE GlobalID = "
                                    "'N1V'")),
            QStringList {QStringLiteral("10|11|1500000001000|1500000002000|fp|DEVICE-B|~")});
        // A newly created file starts with version number 1 and has no predecessor, so no parent
        // link may be written.
        QCOMPARE(fixture().count(QStringLiteral("SELECT COUNT(*) FROM tbl_parentversion")), 0);
        // Here count() fetches the time itself and not a number of rows. The file's time ends in
        // 0000 and the version's in 1000, so mixing up the two Created values would be noticed.
        QCOMPARE(fixture().count(QStringLiteral("SELECT Created FROM tbl_file WHERE GlobalID = 'N1'")),
            1500000000000LL);
    }

    // A plain creation reads what its checks need in one locking statement; a creation the read
    // does not settle (the parent elsewhere than the event says, a known id, a taken place) goes
    // through the checks one by one and ends as they decide.
    void creationChecksInOneRead_data()
    {
        // The expected counts are exact. An extra or a dropped query in the creation code fails
        // this test even when the recorded rows are right, and then these numbers have to be
        // adapted deliberately.
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("eventPath");
        QTest::addColumn<QString>("name");
        // SELECT statements of the call, and whether the row was recorded.
        QTest::addColumn<int>("reads");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("file in a folder") << false << "D1"
                                          << "/docs/"
                                          << "n" << 2 << true;
        QTest::newRow("file in the trash") << false << "T1"
                                           << "/bin/"
                                           << "n" << 1 << true;
        QTest::newRow("file beside a trashed entry") << false << "D1"
                                                     << "/docs/"
                                                     << "old" << 2 << true;
        QTest::newRow("folder in a folder") << true << "D1"
                                            << "/docs/"
                                            << "n" << 2 << true;
        // The same file creation that needs 2 reads with a current path needs 6 here, as the
        // combined read finds no match for /moved/ and the single checks follow. It still ends
        // with a recorded row.
        QTest::newRow("file, stale event path") << false << "D2"
                                                << "/moved/"
                                                << "n" << 6 << true;
        QTest::newRow("folder, stale event path") << true << "D2"
                                                  << "/moved/"
                                                  << "n" << 5 << true;
        QTest::newRow("file at a taken place") << false << "D1"
                                               << "/docs/"
                                               << "f.txt" << 4 << false;
        QTest::newRow("folder at a taken place") << true << "D1"
                                                 << "/docs/"
                                                 << "sub" << 4 << false;
    }
    void creationChecksInOneRead()
    {
        QFETCH(bool, folder);
        QFETCH(QString, parent);
        QFETCH(QString, eventPath);
        QFETCH(QString, name);
        QFETCH(int, reads);
        QFETCH(bool, recorded);
        seedTrees();
        auto folderEvent = folderCreated(m_A.spaceId, "N1", parent, eventPath, name);
        auto fileEvent = fileCreated(m_A.spaceId, "N1", "N1V", parent, eventPath, name);
        int selects = 0;
        // The hook sees the statements of this connection. A text starting with "(" is counted
        // too, since a combined query may open with a parenthesised SELECT. The
        // default-constructed QSqlError means no error, so the hook merely counts and lets the
        // statements run.
        api().dbConnection().setFaultHook([&](const QString &statement, int) {
            if (statement.trimmed().startsWith(QLatin1String("SELECT"))
                || statement.trimmed().startsWith(QLatin1String("(")))
                ++selects;
            return QSqlError();
        });
        const QString ended = callOutcome([&] {
            unsigned int id = 0;
            if (folder)
                QVERIFY(api().createDirectory(folderEvent.get(), id));
            else
                QVERIFY(api().createFile(fileEvent.get(), id));
        });
        // Must be removed before the function returns: the hook refers to the local variable
        // selects, and a later test on the shared connection would otherwise write to a variable
        // that is gone. callOutcome turns an exception into text, so this line is also reached for
        // the refused rows.
        api().dbConnection().setFaultHook(CDBConnection::FaultHook());
        QCOMPARE(ended.isEmpty(), recorded);
        QCOMPARE(selects, reads);
        QCOMPARE(fixture().count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE GlobalID = 'N1'")),
            recorded ? 1 : 0);
        if (!folder)
            QCOMPARE(
                fixture().count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE GlobalID = 'N1V'")),
                recorded ? 1 : 0);
    }

    // Null must be answered by an exception that mentions the event, not by a crash, and without
    // leaving a transaction open. The check needs no seeded entries.
    void nullEventsAreRefused()
    {
        unsigned int id = 0;
        auto e = thrown([&] { api().createDirectory(nullptr, id); });
        QVERIFY(e && QByteArray(e->what()).contains("event"));
        QVERIFY(thrown([&] { api().createFile(nullptr, id); }));
        QVERIFY(!api().dbConnection().isInTransaction());
    }

    // Inside a caller's transaction the call neither commits nor rolls back.
    void joinsTheCallersTransaction()
    {
        seedTrees();
        auto event = fileCreated(m_A.spaceId, "N1", "N1V", "D1", "/docs/", "n.txt");
        // All ids differ from those of the first event; the path and name are the same. The
        // refusal therefore depends on seeing the row the first call wrote in the still open
        // transaction.
        auto clash = fileCreated(m_A.spaceId, "N2", "N2V", "D1", "/docs/", "n.txt");
        unsigned int fileID = 0;
        api().dbConnection().startTransaction();
        QVERIFY(api().createFile(event.get(), fileID));
        QVERIFY(thrown([&] { api().createFile(clash.get(), fileID); }));
        // The refused call must leave the caller's transaction open. The rollback that follows
        // then has to remove N1 as well; had the first createFile committed by itself, the count
        // would be 1.
        QVERIFY(api().dbConnection().isInTransaction());
        api().dbConnection().rollbackTransaction();
        QCOMPARE(
            fixture().count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE GlobalID IN ('N1', 'N2')")),
            0);
    }

    void faultSweep_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("parent");
        QTest::newRow("folder") << true << "D1";
        QTest::newRow("folder in the trash") << true << "T1";
        QTest::newRow("file") << false << "D1";
        QTest::newRow("file in the trash") << false << "T1";
    }
    void faultSweep()
    {
        QFETCH(bool, folder);
        QFETCH(QString, parent);
        seedTrees();
        // The event path stays /docs/ for both parents. For D1 it is right, so the faults hit the
        // short way with the combined read; T1 lies at /bin/, so those rows sweep the longer way
        // through the single checks.
        auto folderEvent = folderCreated(m_A.spaceId, "N1", parent, "/docs/", "n");
        auto fileEvent = fileCreated(m_A.spaceId, "N1", "N1V", parent, "/docs/", "n");
        // Exceptions are not caught in the lambda but go to sweepFaults, which has to see how the
        // call ended.
        const int faults = sweepFaults(fixture(), api(), [&] {
            unsigned int id = 0;
            if (folder)
                api().createDirectory(folderEvent.get(), id);
            else
                api().createFile(fileEvent.get(), id);
        });
        // The minimum keeps the test from passing on a sweep that hardly injected anything. Files
        // need more statements than folders because of the version row, hence 6 against 4.
        // Afterwards N1 must exist exactly once: interrupted attempts leave no duplicate.
        QVERIFY(faults >= (folder ? 4 : 6));
        QCOMPARE(fixture().count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE GlobalID = 'N1'")), 1);
    }

    // The same creation applied on two threads at once: one records it, the
    // other is refused (by the global id, or as a concurrent duplicate).
    void sameCreationOnTwoThreads_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("sameGlobalID");
        QTest::newRow("file, same id") << false << true;
        QTest::newRow("file, same place") << false << false;
        QTest::newRow("folder, same id") << true << true;
        QTest::newRow("folder, same place") << true << false;
    }
    void sameCreationOnTwoThreads()
    {
        QFETCH(bool, folder);
        QFETCH(bool, sameGlobalID);
        seedTrees();
        const unsigned int spaceID = m_A.spaceId;
        // Each thread writes to its own array element, and the elements are read after both joins,
        // so no lock is needed. The checks also wait until then and run on the main thread.
        QString failures[2];
        bool results[2] = {false, false};
        std::thread threads[2];
        for (int i = 0; i < 2; ++i) {
            // i is captured by value because the loop goes on changing it while the thread runs.
            // The rest is captured by reference and stays valid, as the threads are joined in this
            // function.
            threads[i] = std::thread([&, i] {
                // Qt allows a database connection to be used only in the thread that created it,
                // so each racer builds its own api under its own name, "racer0" and "racer1".
                auto api = fileTreeApi(fixture(), QStringLiteral("racer%1").arg(i));
                // With different ids the racers send N1 with N1V and N2 with N2V, leaving the
                // common place /docs/same as the one thing they compete for.
                const QString gid = sameGlobalID ? QStringLiteral("N1") : QStringLiteral("N%1").arg(i + 1);
                unsigned int id = 0;
                std::unique_ptr<CException> e;
                if (folder) {
                    auto event = folderCreated(spaceID, gid, "D1", "/docs/", "same");
                    e = thrown([&] { results[i] = api->createDirectory(event.get(), id); });
                } else {
                    auto event = fileCreated(spaceID, gid, gid + "V", "D1", "/docs/", "same");
                    e = thrown([&] { results[i] = api->createFile(event.get(), id); });
                }
                if (e)
                    failures[i] = QStringLiteral("%1/%2")
                                      .arg(e->getPrimaryErrorCode())
                                      .arg(e->getSecondaryErrorCode());
            });
        }
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(int(results[0]) + int(results[1]), 1);
        // Exactly one call returned true, so one text should be filled in. If the losing call had
        // returned false without an exception, failure would be empty and match none of the
        // accepted codes.
        const QString failure = failures[0].isEmpty() ? failures[1] : failures[0];
        // Refused by a check (-1/-1), caught as a concurrent duplicate
        // (30/301), or ended by the server's deadlock detection at the insert
        // (3/1213): nothing is retried here, the caller decides.
        QVERIFY2(failure == QLatin1String("-1/-1") || failure == QLatin1String("30/301")
                || failure == QLatin1String("3/1213"),
            qPrintable(failure));
        QCOMPARE(fixture().count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE Name = 'same'")), 1);
        // Counts versions through the file they belong to: the winner's single version for files,
        // none for folders.
        QCOMPARE(
            fixture().count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE FileID IN (SELECT ID FROM "
                                           "tbl_file WHERE Name = 'same')")),
            folder ? 0 : 1);
    }
};

// Provides main() with an application object that needs no display. The class with Q_OBJECT is
// defined in this source file, so the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestReceivedCreate)
#include "tst_receivedcreate.moc"
