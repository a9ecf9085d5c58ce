/*
 * Checks how a new file version is created as a clone of an older one, either to make that older
 * content current again or to resolve a conflict. Both operations are tried in two forms: from an
 * event that names versions by global id, and from a local choice that passes row ids. The
 * data-driven tests seed two spaces, take a snapshot where a refusal is possible, make one call
 * and compare either the failure text and the unchanged tree or a one-line summary of number,
 * edges and file state. Versions from events get positive numbers, local ones negative numbers. A
 * fault sweep and null events complete the checks.
 */
#include "ReceivedVersionSupport.h"

#include <QtTest>

using namespace DBAPITest;
using namespace ReceivedVersionTest;
using TestSupport::thrown;

namespace {

// The empty text needs its own case because split() would turn it into a list with one empty
// string. "V3,V4" gives two ids, "" gives none.
QStringList listOf(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

} // namespace

// QObject has to be the first base class for moc. The second base supplies the two seeded spaces,
// the fixture and the API object that the tests share.
class TestReceivedClone : public QObject, private CTwoSpaceTest
{
    Q_OBJECT

    // F1: 1 <- 2, and 2 has two children 3 and 4 (a conflict, flagged),
    // current 4. F2: 1 <- 2 <- local -3, current -3. F3 lies in the top
    // folder, F4 in a folder that has no row. A folder, and a file of a second
    // space.
    void seedTrees()
    {
        // Called by the tests themselves, since nullEventsAreRefused() needs no rows. parent() is
        // written with its namespace because inside this class the bare name would find
        // QObject::parent(). V1, A1, T1 and G1 get no edge, so cloning one of them leaves no
        // display parent to copy; XF1 and XV1 belong to the second space.
        QVERIFY(seedSpaces(
            {
                dir(QStringLiteral("/"), QStringLiteral("docs"), "D1"),
                dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "D2"),
                file(QStringLiteral("/docs/"), QStringLiteral("f1"), "F1", 4),
                version("F1", "V1", 1, 0, 1, "fp1"),
                version("F1", "V2", 2, 0, 2, "fp2"),
                version("F1", "V3", 3, 0, 3, "fp3"),
                version("F1", "V4", 4, 0, 4, "fp4"),
                DBAPITest::parent("V2", "V1", 0, "V1"),
                DBAPITest::parent("V3", "V2", 0, "V2"),
                DBAPITest::parent("V4", "V2", 0, "V2"),
                current("F1", "V4"),
                file(QStringLiteral("/docs/"), QStringLiteral("f2"), "F2"),
                version("F2", "A1", 1),
                version("F2", "A2", 2),
                version("F2", "A3", -3),
                DBAPITest::parent("A2", "A1", 0, "A1"),
                DBAPITest::parent("A3", "A2", 0, "A2"),
                current("F2", "A3"),
                file(QStringLiteral("/"), QStringLiteral("f3"), "F3"),
                version("F3", "T1", 1, 0, 1, "fpt"),
                current("F3", "T1"),
                file(QStringLiteral("/gone/"), QStringLiteral("f4"), "F4"),
                version("F4", "G1", 1),
                current("F4", "G1"),
            },
            {file(QStringLiteral("/"), QStringLiteral("x"), "XF1"), version("XF1", "XV1", 1)}));
    }
    // Knows only the versions of the first space; XV1 cannot be translated this way, which is why
    // the tests pass it by global id in events.
    unsigned int vid(const QString &globalID) { return m_A.versionId(globalID.toLatin1()); }
    QList<unsigned int> vids(const QString &globalIDs)
    {
        QList<unsigned int> ids;
        for (const QString &g : listOf(globalIDs))
            ids << vid(g);
        return ids;
    }
    // The new version's edges (parent:display parent:clone, by global id),
    // its number, and the file's current version and conflicted bit.
    QString result(unsigned int versionID, const QByteArray &fileGlobalID)
    {
        // Each edge becomes parent:display parent:clone:flags. In "5|V4:0:V1:0|new|0" the number
        // is 5 and the single edge has parent V4, no display parent, clone V1 and flags 0. The
        // left joins keep an edge whose ids have no version row; such an id appears as its number,
        // for example 9999, and a NULL clone as "~".
        const QStringList edges = fixture().rows(QStringLiteral(
            "SELECT CONCAT(IFNULL(p.GlobalID, e.ParentID), ':', IFNULL(d.GlobalID, "
            "e.DisplayParentID), ':', IFNULL(c.GlobalID, IFNULL(e.ClonedVersionID, '~')), ':', "
            "e.Flags) FROM tbl_parentversion e LEFT JOIN tbl_version p ON p.ID = e.ParentID LEFT JOIN "
            "tbl_version d ON d.ID = e.DisplayParentID LEFT JOIN tbl_version c ON c.ID = "
            "e.ClonedVersionID WHERE e.VersionID = %1 ORDER BY e.ID")
                                                     .arg(versionID));
        const QString number
            = fixture()
                  .rows(QStringLiteral("SELECT VersionNo FROM tbl_version WHERE ID = %1").arg(versionID))
                  .value(0);
        // Compares the id first, because a version created locally has no global id and could
        // otherwise not be recognised as the new one. The second column is 1 while the conflict
        // bit 4 of the file is set, so "new|0" means that the new version is current and no
        // conflict is left.
        const QString state
            = fixture()
                  .rows(QStringLiteral("SELECT IF(f.CurrentVersionID = %1, 'new', IFNULL(v.GlobalID, "
                                       "'~')), (f.Flags & 4) <> 0 FROM tbl_file f LEFT JOIN "
                                       "tbl_version v ON v.ID = f.CurrentVersionID WHERE f.GlobalID = "
                                       "'%2'")
                            .arg(versionID)
                            .arg(QString::fromLatin1(fileGlobalID)))
                  .value(0);
        return number + QLatin1Char('|') + edges.join(QLatin1Char(';')) + QLatin1Char('|') + state;
    }
    // Lists the versions of F1 whose edge still has flags 0, sorted by global id. V1 cannot appear
    // as it has no edge. Resolving a conflict takes the named versions off this list: from
    // V2,V3,V4 only V2 remains, joined by the new version.
    QString openEdgesOfF1()
    {
        return fixture()
            .rows(QStringLiteral(
                "SELECT v.GlobalID FROM tbl_parentversion e JOIN tbl_version v ON v.ID = e.VersionID "
                "WHERE e.FileID = %1 AND e.Flags = 0 ORDER BY v.GlobalID")
                      .arg(m_A.fileId("F1")))
            .join(QLatin1Char(','));
    }

private slots:
    void initTestCase()
    {
        // The API object is built on the fixture's database, so the database has to be open first.
        QVERIFY(openDatabase("receivedclone"));
        m_Api = fileTreeApi(fixture(), QStringLiteral("receiver"));
    }
    void cleanupTestCase() { close(); }

    // ---- make-current received from another member ----
    void makeCurrentEvent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("cloned");
        // Placed here, the column holds one of two things, and openEdges decides which: text there
        // means success and a summary from result(), an empty string means the failure text of
        // callOutcome().
        QTest::addColumn<QString>("conflicted");
        // result(), or the failure.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("openEdges");
        // The parts are exception type, message, sub text and the two error codes. This is the
        // final refusal, used when the version is known in the space but belongs to another file.
        const QString missing = QStringLiteral(
            "CDBFileSystemException|Error: Previous file version /docs/f1 does not exists. [C]|The "
            "specified previous version does not exist in Database|-1/-1");
        // A version this database does not hold at all: its event may come yet.
        const QString notYet = QString(missing).replace(
            QStringLiteral("CDBFileSystemException|"), QStringLiteral("CDBEarlierUnknown|"));
        // The new number is one above the highest of the file, 4 + 1 = 5. V1 has no edge, so there
        // is no display parent to take over and 0 is stored. Naming V3 and V4 closes their edges
        // and clears the conflict bit.
        QTest::newRow("first version cloned, conflict resolved") << "F1"
                                                                 << "NEW"
                                                                 << "V4"
                                                                 << "V1"
                                                                 << "V3,V4"
                                                                 << "5|V4:0:V1:0|new|0"
                                                                 << "NEW,V2";
        // The display parent V2 comes from the edge of the cloned V3, while the parent is the
        // previous version V4. With no conflicting versions named, V3 and V4 stay open and the
        // conflict bit stays set, although the new version becomes current.
        QTest::newRow("display parents copied, conflict left") << "F1"
                                                               << "NEW"
                                                               << "V4"
                                                               << "V3"
                                                               << ""
                                                               << "5|V4:V2:V3:0|new|1"
                                                               << "NEW,V2,V3,V4";
        // Numbers are counted without their sign: the local -3 is the highest of F2, so the
        // received version gets 4. It must not displace the local version A3 as the current one.
        // The open edges are those of F1, which this call leaves alone.
        QTest::newRow("pending local version stays current") << "F2"
                                                             << "NEW"
                                                             << "A3"
                                                             << "A1"
                                                             << ""
                                                             << "4|A3:0:A1:0|A3|0"
                                                             << "V2,V3,V4";
        // A1 exists in the same space but belongs to F2, so no later event can make it a version
        // of F1 and the refusal is the final one.
        QTest::newRow("clone of another file") << "F1"
                                               << "NEW"
                                               << "V4"
                                               << "A1"
                                               << "" << missing << "";
        // XV1 has a row, but in the second space. The search is limited to the space of the event,
        // so it is treated like a version that has not arrived.
        QTest::newRow("clone of another space") << "F1"
                                                << "NEW"
                                                << "V4"
                                                << "XV1"
                                                << "" << notYet << "";
        QTest::newRow("unknown previous") << "F1"
                                          << "NEW"
                                          << "NOPE"
                                          << "V1"
                                          << "" << notYet << "";
        // V3 is valid and only the second id is unknown. The event is refused as a whole, so the
        // snapshot must show the edge of V3 still open.
        QTest::newRow("unknown conflicted version") << "F1"
                                                    << "NEW"
                                                    << "V4"
                                                    << "V1"
                                                    << "V3,NOPE" << notYet << "";
        // V3 stands in place of the new global id, so an event for a version already stored is
        // refused and does not create a second row.
        QTest::newRow("known version") << "F1"
                                       << "V3"
                                       << "V4"
                                       << "V1"
                                       << ""
                                       << "CDBFileSystemException|Error: File version /docs/f1 already "
                                          "exists. [C]|The specified Version already "
                                          "exists in Database|-1/-1"
                                       << "";
        QTest::newRow("file event naming a folder") << "D2"
                                                    << "NEW"
                                                    << "V4"
                                                    << "V1"
                                                    << ""
                                                    << "CDBFileSystemException|Error: File /docs/sub is a "
                                                       "directory. [C]|The specified File is a Directory in "
                                                       "Database|-1/-1"
                                                    << "";
        // The message names /docs/f.txt, a path that no seeded row has, as XF1 lies at /x. With no
        // row found in the space, the path is taken from the event; the failures above name the
        // path of the row.
        QTest::newRow("file of another space")
            << "XF1"
            << "NEW"
            << "XV1"
            << "XV1"
            << ""
            << "CDBFileSystemException|Error: File /docs/f.txt does not exists. [C]|File does not exist in "
               "Database|-1/-1"
            << "";
    }
    void makeCurrentEvent()
    {
        QFETCH(QString, file);
        QFETCH(QString, version);
        QFETCH(QString, previous);
        QFETCH(QString, cloned);
        QFETCH(QString, conflicted);
        QFETCH(QString, expected);
        QFETCH(QString, openEdges);
        seedTrees();
        // Taken before the call, so a refused event can be shown to have changed nothing.
        const QStringList before = treeSnapshot(fixture());
        auto event = makeCurrent(m_A.spaceId, file, version, previous, cloned, listOf(conflicted));
        unsigned int versionID = 0;
        // The outcome is an empty string when nothing is thrown. The check inside the lambda
        // covers the return value; a failure there leaves only the lambda, not the test function.
        const QString ended
            = callOutcome([&] { QVERIFY(api().createFileVersionMakeCurrent(event.get(), versionID)); });
        QVERIFY(!api().dbConnection().isInTransaction());
        // An empty openEdges column marks a row that must fail; then expected is the failure text
        // and the tree has to equal the snapshot.
        if (openEdges.isEmpty()) {
            QCOMPARE(ended, expected);
            QCOMPARE(treeSnapshot(fixture()), before);
            return;
        }
        QCOMPARE(ended, QString());
        QCOMPARE(result(versionID, file.toLatin1()), expected);
        QCOMPARE(openEdgesOfF1(), openEdges);
        // These values come from the event and not from the cloned version: no seeded version has
        // the fingerprint 'mc', and the clones in the successful rows carry others.
        QCOMPARE(fixture().count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE ID = %1 AND GlobalID = 'NEW' "
                                    "AND Fingerprint = 'mc' AND Size = 30")
                         .arg(versionID)),
            1LL);
    }

    // ---- make-current chosen on this device ----
    void makeCurrentLocal_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("cloned");
        QTest::addColumn<QString>("conflicted");
        QTest::addColumn<QString>("expected");
        // The version expected as the parent reported to the caller. An empty text marks the rows
        // that must fail.
        QTest::addColumn<QString>("parentOut");
        // Local numbers are negative but go on from the highest one regardless of sign, so after 4
        // comes -5. The parent V4 is not passed in; it is the version that was current before the
        // call. The display parent V2 is copied from the edge of V3.
        QTest::newRow("conflict resolved") << "F1"
                                           << "V3"
                                           << "V3,V4"
                                           << "-5|V4:V2:V3:0|new|0"
                                           << "V4";
        // The current version A3 is itself local with -3, so the new one gets -4 and hangs below
        // it. Unlike a received event, a choice made on this device does take over as current.
        QTest::newRow("after a pending local version") << "F2"
                                                       << "A1"
                                                       << ""
                                                       << "-4|A3:0:A1:0|new|0"
                                                       << "A3";
        // T1 is both the current version and the clone, so it appears as parent and as clone of
        // the same edge. The file shows that the top folder is accepted as a parent path.
        QTest::newRow("file in the top folder") << "F3"
                                                << "T1"
                                                << ""
                                                << "-2|T1:0:T1:0|new|0"
                                                << "T1";
        // The id is not found, and make-current refuses the call. Resolving a conflict accepts the
        // same id, as resolutionLocal_data() shows.
        QTest::newRow("clone without a row") << "F1"
                                             << "9999"
                                             << ""
                                             << "CDBFileSystemException|Error: Previous file version "
                                                "/docs/f1 does not exists. [C]|The specified "
                                                "previous version does not exist in Database|-1/-1"
                                             << "";
        // The row of F4 exists, but no folder row stands for /gone/. The local form looks the
        // folder up and refuses the file without it.
        QTest::newRow("folder of the file missing") << "F4"
                                                    << "G1"
                                                    << ""
                                                    << "CDBFileSystemException|Error: Path /gone/ does not "
                                                       "exists. [C]|Path does not exist in Database|-1/-1"
                                                    << "";
        QTest::newRow("a folder row") << "D2"
                                      << "V1"
                                      << ""
                                      << "CDBFileSystemException|Error: File /docs/sub is a directory. "
                                         "[C]|The specified File is a Directory in "
                                         "Database|-1/-1"
                                      << "";
    }
    void makeCurrentLocal()
    {
        QFETCH(QString, file);
        QFETCH(QString, cloned);
        QFETCH(QString, conflicted);
        QFETCH(QString, expected);
        QFETCH(QString, parentOut);
        seedTrees();
        const QStringList before = treeSnapshot(fixture());
        // 9999 is no global id, so it is passed as a raw row id instead of being translated.
        const unsigned int clonedID = cloned == "9999" ? 9999u : vid(cloned);
        // The start value makes it visible that the call really replaces the fingerprint with that
        // of the cloned version.
        QByteArray fingerprint("keep");
        unsigned int parentID = 0;
        unsigned int versionID = 0;
        // The creation time and the time of adding to the space differ by one second, so
        // exchanging the two arguments would show in the stored row.
        const QString ended = callOutcome([&] {
            QVERIFY(api().createFileVersionMakeCurrent(m_A.spaceId, m_A.fileId(file.toLatin1()), clonedID,
                "DEVICE-A", QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC), 55, true,
                vids(conflicted), QDateTime::fromMSecsSinceEpoch(1600000001000, Qt::UTC), fingerprint,
                parentID, versionID));
        });
        QVERIFY(!api().dbConnection().isInTransaction());
        if (parentOut.isEmpty()) {
            QCOMPARE(ended, expected);
            QCOMPARE(treeSnapshot(fixture()), before);
            return;
        }
        QCOMPARE(ended, QString());
        QCOMPARE(result(versionID, file.toLatin1()), expected);
        // The caller gets the parent's row id back, which has to match the parent in the stored
        // edge checked just above.
        QCOMPARE(parentID, vid(parentOut));
        // Read from the row of the clone instead of being written out, because the seeded versions
        // of F2 name no fingerprint of their own here.
        const QByteArray clonedFingerprint
            = fixture()
                  .rows(QStringLiteral("SELECT Fingerprint FROM tbl_version WHERE ID = %1").arg(clonedID))
                  .value(0)
                  .toLatin1();
        QCOMPARE(fingerprint, clonedFingerprint);
        // "~" marks NULL: a local version has neither a global id nor an archive time yet, and its
        // archive size is -1. Flags is 4 because the call passes true after the size 55;
        // resolutionLocal() passes false and expects 0.
        QCOMPARE(fixture().rows(QStringLiteral(
                     "SELECT IFNULL(GlobalID, '~'), ArchiveSize, Flags, Size, CAST(Created AS UNSIGNED), "
                     "CAST(AddedToSpace AS UNSIGNED), CreatorID, Fingerprint, IFNULL(ArchiveTime, '~') FROM "
                     "tbl_version WHERE ID = %1")
                                    .arg(versionID)),
            QStringList {QStringLiteral("~|-1|4|55|1600000000000|1600000001000|DEVICE-A|%1|~")
                             .arg(QString::fromLatin1(clonedFingerprint))});
    }

    // ---- conflict resolution received from another member ----
    void resolutionEvent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("cloned");
        QTest::addColumn<QString>("conflicted");
        QTest::addColumn<QString>("expected");
        const QString missing = QStringLiteral(
            "CDBFileSystemException|Error: Previous file version /docs/f1 does not exists. [C]|The "
            "specified previous version does not exist in Database|-1/-1");
        // Same text under another exception type. It is expected when an id is not found in the
        // space of the event, while the plain form is expected for a version of another file.
        const QString notYet = QString(missing).replace(
            QStringLiteral("CDBFileSystemException|"), QStringLiteral("CDBEarlierUnknown|"));
        // There is one edge for each previous version, in the order given, and both name V4 as the
        // clone. The display parent is the previous version itself, not one copied from the clone
        // as with make-current.
        QTest::newRow("both branches merged") << "F1"
                                              << "V3,V4"
                                              << "V4"
                                              << "V3,V4"
                                              << "5|V3:V3:V4:0;V4:V4:V4:0|new|0";
        // Without previous versions no edge is written, hence the empty middle part. The version
        // is still stored, becomes current and resolves the conflict.
        QTest::newRow("no previous versions") << "F1"
                                              << ""
                                              << "V4"
                                              << "V3,V4"
                                              << "5||new|0";
        // The conflict bit depends on the list of conflicting versions alone: the two branches are
        // joined by edges here, but with that list empty the file stays marked.
        QTest::newRow("naming no conflicting version") << "F1"
                                                       << "V3,V4"
                                                       << "V4"
                                                       << ""
                                                       << "5|V3:V3:V4:0;V4:V4:V4:0|new|1";
        // As with make-current, a received version does not replace the local A3 as current, and
        // the number 4 follows from the local -3.
        QTest::newRow("pending local version stays current") << "F2"
                                                             << "A3"
                                                             << "A1"
                                                             << ""
                                                             << "4|A3:A3:A1:0|A3|0";
        QTest::newRow("unknown clone") << "F1"
                                       << "V3"
                                       << "NOPE"
                                       << "" << notYet;
        // V3 is valid and A2 belongs to F2. One wrong id refuses the whole event, and as A2 is
        // known in the space the failure is the final one.
        QTest::newRow("previous of another file") << "F1"
                                                  << "V3,A2"
                                                  << "V4"
                                                  << "" << missing;
        // XV1 lies in the second space, so the conflicting versions are searched with the same
        // limit to the event's space as the clone.
        QTest::newRow("conflicting version of another space") << "F1"
                                                              << "V3"
                                                              << "V4"
                                                              << "XV1" << notYet;
    }
    void resolutionEvent()
    {
        QFETCH(QString, file);
        QFETCH(QString, previous);
        QFETCH(QString, cloned);
        QFETCH(QString, conflicted);
        QFETCH(QString, expected);
        seedTrees();
        const QStringList before = treeSnapshot(fixture());
        auto event = resolving(m_A.spaceId, file, "NEW", listOf(previous), cloned, listOf(conflicted));
        unsigned int versionID = 0;
        const QString ended
            = callOutcome([&] { QVERIFY(api().createFileVersionResolvingConflict(event.get(), versionID)); });
        QVERIFY(!api().dbConnection().isInTransaction());
        // Exception names start with "CDB" while a summary starts with the version number, so the
        // prefix is enough to tell the failing rows apart.
        if (expected.startsWith(QLatin1String("CDB"))) {
            QCOMPARE(ended, expected);
            QCOMPARE(treeSnapshot(fixture()), before);
            return;
        }
        QCOMPARE(ended, QString());
        QCOMPARE(result(versionID, file.toLatin1()), expected);
    }

    // ---- conflict resolution chosen on this device ----
    void resolutionLocal_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("cloned");
        QTest::addColumn<QString>("conflicted");
        QTest::addColumn<QString>("expected");
        // The value expected in the in/out argument after the call and also in the stored row.
        QTest::addColumn<QByteArray>("fingerprint");
        QTest::newRow("both branches merged") << "V3,V4"
                                              << "V4"
                                              << "V3,V4"
                                              << "-5|V3:V3:V4:0;V4:V4:V4:0|new|0" << QByteArray("fp4");
        // Here a clone id without a row is accepted: the edge keeps the bare 9999, the caller's
        // fingerprint "keep" is left as it was and is stored, and the conflict bit stays set
        // because no conflicting versions are named.
        QTest::newRow("clone without a row") << "V3"
                                             << "9999"
                                             << ""
                                             << "-5|V3:V3:9999:0|new|1" << QByteArray("keep");
    }
    void resolutionLocal()
    {
        QFETCH(QString, previous);
        QFETCH(QString, cloned);
        QFETCH(QString, conflicted);
        QFETCH(QString, expected);
        QFETCH(QByteArray, fingerprint);
        seedTrees();
        const unsigned int clonedID = cloned == "9999" ? 9999u : vid(cloned);
        // Serves as input and output: the clone's fingerprint replaces it if there is one,
        // otherwise this value goes into the new row.
        QByteArray out("keep");
        unsigned int versionID = 0;
        QVERIFY(api().createFileVersionResolvingConflict(m_A.spaceId, m_A.fileId("F1"), vids(previous),
            vids(conflicted), clonedID, "DEVICE-A", QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC),
            66, false, QDateTime::fromMSecsSinceEpoch(1600000001000, Qt::UTC), out, versionID));
        QCOMPARE(result(versionID, "F1"), expected);
        QCOMPARE(out, fingerprint);
        // Flags is 0 because the call passes false after the size.
        QCOMPARE(
            fixture().rows(
                QStringLiteral("SELECT Fingerprint, Flags FROM tbl_version WHERE ID = %1").arg(versionID)),
            QStringList {QString::fromLatin1(fingerprint) + QStringLiteral("|0")});
    }

    void faultSweeps_data()
    {
        // The number selects the call in faultSweeps(): 0 and 2 use the events, 1 and 3 the local
        // forms. Both places have to be changed together.
        QTest::addColumn<int>("form");
        QTest::newRow("make-current received") << 0;
        QTest::newRow("make-current chosen here") << 1;
        QTest::newRow("resolution received") << 2;
        QTest::newRow("resolution chosen here") << 3;
    }
    void faultSweeps()
    {
        QFETCH(int, form);
        seedTrees();
        // All four forms work on the conflict between V3 and V4 of F1, so a single query can check
        // the result at the end. The events are built once and reused for each run of the lambda.
        auto mc = makeCurrent(m_A.spaceId, "F1", "NEW", "V4", "V3", {"V3", "V4"});
        auto rc = resolving(m_A.spaceId, "F1", "NEW", {"V3", "V4"}, "V4", {"V3", "V4"});
        // The lambda may run many times, so its outputs are created inside it and no run starts
        // with values left by an earlier one.
        const int faults = sweepFaults(fixture(), api(), [&] {
            unsigned int versionID = 0;
            unsigned int parentID = 0;
            QByteArray fingerprint;
            const QDateTime now = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
            if (form == 0)
                api().createFileVersionMakeCurrent(mc.get(), versionID);
            else if (form == 1)
                api().createFileVersionMakeCurrent(m_A.spaceId, m_A.fileId("F1"), vid("V3"), "DEVICE-A", now,
                    1, false, vids("V3,V4"), now, fingerprint, parentID, versionID);
            else if (form == 2)
                api().createFileVersionResolvingConflict(rc.get(), versionID);
            else
                api().createFileVersionResolvingConflict(m_A.spaceId, m_A.fileId("F1"), vids("V3,V4"),
                    vids("V3,V4"), vid("V4"), "DEVICE-A", now, 1, false, now, fingerprint, versionID);
        });
        // A lower bound that keeps the test from passing when the sweep has hardly injected a
        // fault.
        QVERIFY(faults >= 10);
        // The clean run resolved the conflict and made the new version current.
        QCOMPARE(fixture().count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_file f JOIN tbl_version v ON v.ID = "
                                    "f.CurrentVersionID WHERE f.GlobalID = 'F1' AND (f.Flags & 4) = 0 AND "
                                    "ABS(v.VersionNo) = 5")),
            1LL);
    }

    // A null event has to raise an exception in both operations, and no transaction may be left
    // open on the shared connection afterwards.
    void nullEventsAreRefused()
    {
        unsigned int id = 0;
        QVERIFY(thrown([&] { api().createFileVersionMakeCurrent(nullptr, id); }));
        QVERIFY(thrown([&] { api().createFileVersionResolvingConflict(nullptr, id); }));
        QVERIFY(!api().dbConnection().isInTransaction());
    }
};

QTEST_GUILESS_MAIN(TestReceivedClone)
#include "tst_receivedclone.moc"
