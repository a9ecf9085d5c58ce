// Recording a local new version on the real server: its number beside local
// and received versions, its edge in the version tree, the file row's current
// versions and conflicted bit, the handed-back event, unchanged content (the
// new file-system id kept), the refusals, injected faults and two workers
// recording versions of one file at the same time.
#include "LocalCreateSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBExceptions.h"

#include <QSqlError>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace DBAPITest;
using namespace LocalCreateTest;
using TestSupport::thrown;

namespace {

const QByteArray cCreator("DEV-LOCAL-2");
// The seeding helper's time of every row.
const double cSeeded = 1600000000000.0;
const QDateTime cSeededTime = QDateTime::fromMSecsSinceEpoch(qint64(cSeeded), Qt::UTC);
const QDateTime cModified(QDate(2022, 2, 2), QTime(2, 2, 2, 222), Qt::UTC);
const quint64 cNewFSID = 987654321ULL;

// A version "gid:number[:flags[:size]]" of the file F, or an edge
// "child<parent" (resolved with "child<parent!").
QList<SSeed> versionSeeds(const QStringList &versions)
{
    QList<SSeed> rows;
    for (const QString &v : versions) {
        if (v.contains(QLatin1Char('<'))) {
            const bool resolved = v.endsWith(QLatin1Char('!'));
            const QString edge = resolved ? v.chopped(1) : v;
            rows << parent(
                edge.section('<', 0, 0).toLatin1(), edge.section('<', 1, 1).toLatin1(), resolved ? 1 : 0);
            continue;
        }
        const QStringList p = v.split(QLatin1Char(':'));
        rows << version(
            "F", p.at(0).toLatin1(), p.at(1).toInt(), p.value(2).toUInt(), p.value(3, "100").toLongLong());
    }
    return rows;
}

} // namespace

class TestLocalVersion : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBFileSystemAPI> m_Fs;

    CDBFileSystemAPI &fs() { return *m_Fs; }
    QString connection() { return fs().connectionName(); }

    // The folder /docs/ with the file F (f.txt, flags `fileFlags`), its
    // versions and the version in the folder ("" leaves it NULL); the
    // current version is the one in the folder.
    SSeeded seedFile(const QStringList &versions, const QByteArray &inFolder, unsigned int fileFlags = 0,
        const QString &path = QStringLiteral("/docs/"))
    {
        QList<SSeed> rows {dir("/", "docs", "DOCS"), file(path, "f.txt", "F", fileFlags, 42)};
        rows << versionSeeds(versions);
        if (!inFolder.isEmpty())
            rows << current("F", inFolder);
        return m_Fixture->seed(rows);
    }
    qlonglong value(const QString &statement) { return m_Fixture->count(statement); }
    unsigned int newVersionID(const SSeeded &tree)
    {
        return uint(
            value(QStringLiteral("SELECT MAX(ID) FROM tbl_version WHERE FileID = %1").arg(tree.fileId("F"))));
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("localversion");
        QVERIFY(m_Fixture->isValid());
        installSpaceGlobalIDLookup();
        m_Fs = newFileSystemAPI(*m_Fixture, QStringLiteral("localversion"));
    }
    void init() { QVERIFY(m_Fixture->clear()); }
    // A test that stopped half-way inside its own transaction leaves no locks.
    void cleanup()
    {
        if (fs().dbConnection().isInTransaction())
            fs().dbConnection().rollbackTransaction();
    }
    void cleanupTestCase()
    {
        m_Fs.reset();
        m_Fixture.reset();
    }

    void record_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QByteArray>("inFolder");
        QTest::addColumn<uint>("fileFlags");
        QTest::addColumn<qlonglong>("size");
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("conflicted");
        // The file's current version where it is not the one in the folder, and the version the
        // new one is made over (the one in the folder when empty).
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<QByteArray>("over");
        const QDateTime seeded = cSeededTime;
        QTest::newRow("after a received first version")
            << QStringList {"V1:1"} << QByteArray("V1") << 0u << 7ll << cModified << -2 << false
            << QByteArray() << QByteArray();
        QTest::newRow("after 1, 2 and 3")
            << QStringList {"V1:1", "V2:2", "V2<V1", "V3:3", "V3<V2"} << QByteArray("V3") << 0u << 7ll
            << cModified << -4 << false << QByteArray() << QByteArray();
        QTest::newRow("after a pending -4") << QStringList {"V4:-4"} << QByteArray("V4") << 0u << 7ll
                                            << cModified << -5 << false << QByteArray() << QByteArray();
        // A received 3 beside the pending local -3: one beyond both.
        QTest::newRow("pending -3 beside a received 3")
            << QStringList {"V1:1", "V2:2", "L3:-3", "R3:3", "L3<V2", "R3<V2"} << QByteArray("L3") << 4u
            << 7ll << cModified << -4 << true << QByteArray() << QByteArray();
        QTest::newRow("nothing in the folder") << QStringList {"V1:1"} << QByteArray() << 0u << 7ll
                                               << cModified << -2 << false << QByteArray() << QByteArray();
        QTest::newRow("same size, other time") << QStringList {"V1:1"} << QByteArray("V1") << 0u << 100ll
                                               << cModified << -2 << false << QByteArray() << QByteArray();
        QTest::newRow("other size, same time") << QStringList {"V1:1"} << QByteArray("V1") << 0u << 7ll
                                               << seeded << -2 << false << QByteArray() << QByteArray();
        QTest::newRow("the version in the folder deleted, same content")
            << QStringList {"V1:1:2"} << QByteArray("V1") << 0u << 100ll << seeded << -2 << false
            << QByteArray() << QByteArray();
        // V1 already has the child V2 over an open edge: the new one makes a branch.
        QTest::newRow("a branch") << QStringList {"V1:1", "V2:2", "V2<V1"} << QByteArray("V1") << 0u << 7ll
                                  << cModified << -3 << true << QByteArray() << QByteArray();
        QTest::newRow("conflicted bit cleared") << QStringList {"V1:1"} << QByteArray("V1") << 4u << 7ll
                                                << cModified << -2 << false << QByteArray() << QByteArray();
        // The conflict of A and B was settled for B, which is not in the folder yet: the person's
        // edit is made over A, whose content the folder holds; B stays a side of the conflict.
        QTest::newRow("the settled version not in the folder yet")
            << QStringList {"V1:1", "A:2", "B:3", "A<V1", "B<V1"} << QByteArray("A") << 4u << 7ll << cModified
            << -4 << true << QByteArray("B") << QByteArray();
        // A received V2 is current, its content not here yet: an edit of V1 is an edit of its own
        // beside V2, its recorded time ranking it above V2 (editRanksAboveWhatItDoesNotHold).
        QTest::newRow("a received version not in the folder yet")
            << QStringList {"V1:1", "V2:2", "V2<V1"} << QByteArray("V1") << 0u << 7ll << cModified << -3
            << true << QByteArray("V2") << QByteArray("V1");
    }
    void record()
    {
        QFETCH(QStringList, versions);
        QFETCH(QByteArray, inFolder);
        QFETCH(uint, fileFlags);
        QFETCH(qlonglong, size);
        QFETCH(QDateTime, modified);
        QFETCH(int, number);
        QFETCH(bool, conflicted);
        QFETCH(QByteArray, current);
        QFETCH(QByteArray, over);
        const SSeeded tree = seedFile(versions, inFolder, fileFlags);
        const unsigned int fileID = tree.fileId("F");
        if (!current.isEmpty())
            QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                                        .arg(tree.versionId(current))
                                        .arg(fileID)));
        const unsigned int previous = tree.versionId(over.isEmpty() ? inFolder : over);
        QList<AEvent *> events;
        bool isConflicted = !conflicted;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QV_VERIFY_RECORDED(fs().createFileVersion(
            tree.spaceId, "/docs/", "f.txt", cNewFSID, cCreator, modified, size, events, isConflicted));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(!fs().dbConnection().isInTransaction());
        QCOMPARE(isConflicted, conflicted);

        const unsigned int versionID = newVersionID(tree);
        QCOMPARE(m_Fixture->rows(QStringLiteral(
                     "SELECT SpaceID, FileID, CreatorID, IFNULL(GlobalID,'N'), IFNULL(DeleterID,'N'), "
                     "IFNULL(TrashTime,'N'), IFNULL(ArchiveTime,'N'), IFNULL(Fingerprint,'N'), "
                     "CAST(Created AS SIGNED), Size, ArchiveSize, VersionNo, Flags "
                     "FROM tbl_version WHERE ID = %1")
                                     .arg(versionID)),
            QStringList {QStringLiteral("%1|%2|%3|N|N|N|N|N|%4|%5|-1|%6|4")
                             .arg(tree.spaceId)
                             .arg(fileID)
                             .arg(QString::fromLatin1(cCreator))
                             .arg(modified.toMSecsSinceEpoch())
                             .arg(size)
                             .arg(number)});
        const qint64 added
            = value(QStringLiteral("SELECT CAST(AddedToSpace AS SIGNED) FROM tbl_version WHERE ID = %1")
                        .arg(versionID));
        QVERIFY(added >= before && added <= after);
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT SpaceID, FileID, ParentID, Flags, DisplayParentID, "
                                    "IFNULL(ClonedVersionID,'N') FROM tbl_parentversion WHERE VersionID = %1")
                         .arg(versionID)),
            QStringList {QStringLiteral("%1|%2|%3|0|%3|N").arg(tree.spaceId).arg(fileID).arg(previous)});
        // Current, in the folder, the new file-system id, the conflicted bit.
        QCOMPARE(
            m_Fixture->rows(QStringLiteral("SELECT CurrentVersionID, CurrentVersionInFSID, FSID, Flags FROM "
                                           "tbl_file WHERE ID = %1")
                                .arg(fileID)),
            QStringList {QStringLiteral("%1|%1|%2|%3").arg(versionID).arg(cNewFSID).arg(conflicted ? 4 : 0)});
        // No two versions share a number, and the new one is the current one.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT VersionNo) FROM tbl_version")),
            qlonglong(0));
        QCOMPARE(value(QStringLiteral("SELECT MIN(VersionNo) FROM tbl_version")), qlonglong(number));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), qlonglong(0));

        QCOMPARE(events.size(), 1);
        auto *event = dynamic_cast<CEventVersionCreated *>(events.first());
        QVERIFY(event);
        QCOMPARE(int(event->getClassTypeID()), 20);
        QCOMPARE(event->getEventID(), 0u);
        QCOMPARE(event->getEventTimeStamp().toMSecsSinceEpoch(), added);
        QCOMPARE(event->getSpaceID(), tree.spaceId);
        QCOMPARE(event->getGlobalSpaceID(), globalSpaceID(tree.spaceId));
        QCOMPARE(event->getGlobalUserID(), QString::fromLatin1(cCreator));
        QCOMPARE(event->getGlobalCreatorID(), QV2GlobalData()->getGlobalDeviceID());
        QCOMPARE(int(event->getCreatorType()), 2);
        QCOMPARE(event->getLocalID(), versionID);
        QCOMPARE(event->getLocalParentID(), tree.fileId("DOCS"));
        QCOMPARE(event->getRelatedFileLocalID(), fileID);
        QCOMPARE(event->getPrevVersionLocalID(), previous);
        CEventFileInfo *info = event->getFileInfo();
        QVERIFY(info);
        QCOMPARE(info->getFilePath(), QStringLiteral("/docs/"));
        QCOMPARE(info->getFileName(), QStringLiteral("f.txt"));
        QCOMPARE(info->getFileTimeStamp(), cSeededTime);
        QCOMPARE(info->getModifiactionTimeStamp(), modified);
        QCOMPARE(info->getFileSize(), qint64(size));
        QVERIFY(info->isCompressed());
        releaseAll(events);
    }

    // The folder holds another version than the current one: the edit is made over the folder's
    // version, and recorded at a time the conflict rule ranks above every version it does not hold
    // (the whole second after the latest of them, where its file's time is not later), so that it
    // is current on every device; the current version it does not hold stays an open leaf.
    void editRanksAboveWhatItDoesNotHold_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QByteArray>("inFolder");
        QTest::addColumn<QByteArray>("current");
        // How far the current version's time lies after the seeded one.
        QTest::addColumn<qint64>("currentAheadMs");
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<QDateTime>("recorded");
        const QStringList settled {"V1:1", "A:2", "B:3", "A<V1", "B<V1"};
        const QStringList received {"V1:1", "V2:2", "V2<V1"};
        const QDateTime minuteBack = cSeededTime.addSecs(-60);
        const QDateTime secondAfter = cSeededTime.addSecs(1);
        QTest::newRow("settled for B, the edit's time before both")
            << settled << QByteArray("A") << QByteArray("B") << qint64(0) << minuteBack << secondAfter;
        QTest::newRow("settled for B, the edit's time B's own")
            << settled << QByteArray("A") << QByteArray("B") << qint64(0) << cSeededTime << secondAfter;
        QTest::newRow("settled for B, B's time ten minutes ahead")
            << settled << QByteArray("A") << QByteArray("B") << qint64(600500) << cSeededTime.addSecs(5)
            << cSeededTime.addSecs(601);
        QTest::newRow("settled for B, the edit later")
            << settled << QByteArray("A") << QByteArray("B") << qint64(0) << cModified << cModified;
        QTest::newRow("a received version not in the folder yet, the edit's time before it")
            << received << QByteArray("V1") << QByteArray("V2") << qint64(0) << minuteBack << secondAfter;
        // Made over the current version, it holds all that version held: its own time stands.
        QTest::newRow("over the current version")
            << received << QByteArray("V2") << QByteArray("V2") << qint64(0) << minuteBack << minuteBack;
    }
    void editRanksAboveWhatItDoesNotHold()
    {
        QFETCH(QStringList, versions);
        QFETCH(QByteArray, inFolder);
        QFETCH(QByteArray, current);
        QFETCH(qint64, currentAheadMs);
        QFETCH(QDateTime, modified);
        QFETCH(QDateTime, recorded);
        const SSeeded tree = seedFile(versions, inFolder);
        const unsigned int fileID = tree.fileId("F");
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                                    .arg(tree.versionId(current))
                                    .arg(fileID)));
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_version SET Created = Created + %1 WHERE ID = %2")
                                    .arg(currentAheadMs)
                                    .arg(tree.versionId(current))));
        QList<AEvent *> events;
        bool conflicted = false;
        QV_VERIFY_RECORDED(fs().createFileVersion(
            tree.spaceId, "/docs/", "f.txt", cNewFSID, cCreator, modified, 7, events, conflicted));
        const unsigned int versionID = newVersionID(tree);
        QCOMPARE(conflicted, inFolder != current);
        QCOMPARE(value(QStringLiteral("SELECT CAST(Created AS SIGNED) FROM tbl_version WHERE ID = %1")
                           .arg(versionID)),
            recorded.toMSecsSinceEpoch());
        QCOMPARE(
            value(
                QStringLiteral("SELECT ParentID FROM tbl_parentversion WHERE VersionID = %1").arg(versionID)),
            qlonglong(tree.versionId(inFolder)));
        QCOMPARE(events.size(), 1);
        auto *event = dynamic_cast<CEventVersionCreated *>(events.first());
        QVERIFY(event && event->getFileInfo());
        QCOMPARE(event->getFileInfo()->getModifiactionTimeStamp(), recorded);
        releaseAll(events);
        // Current here, and the rule every device applies to the tree picks it too.
        QCOMPARE(value(QStringLiteral("SELECT CurrentVersionID FROM tbl_file WHERE ID = %1").arg(fileID)),
            qlonglong(versionID));
        unsigned int winner = 0;
        QVERIFY(fs().pickConflictWinner(tree.spaceId, fileID, winner));
        QCOMPARE(winner, versionID);
        // What it does not hold stays an open leaf: a side of the conflict, not buried.
        QList<unsigned int> leaves;
        QVERIFY(fs().getVersionTreeLeafNodes(tree.spaceId, fileID, leaves, false));
        QVERIFY(leaves.contains(versionID));
        if (inFolder != current)
            QVERIFY(leaves.contains(tree.versionId(current)));
    }

    // A file at the top level lies in the root folder.
    void topLevel()
    {
        const SSeeded tree = seedFile({"V1:1"}, "V1", 0, "/");
        QList<AEvent *> events;
        bool conflicted = true;
        QV_VERIFY_RECORDED(fs().createFileVersion(
            tree.spaceId, "/", "f.txt", 1, cCreator, cModified, 1, events, conflicted));
        QCOMPARE(events.size(), 1);
        QCOMPARE(static_cast<CEventsFile *>(events.first())->getLocalParentID(), tree.rootId);
        releaseAll(events);
    }

    // Unchanged content: the refusal is raised, but the new file-system id
    // is kept (committed) and nothing else changes.
    void unchangedContentKeepsTheFileSystemID()
    {
        const SSeeded tree = seedFile({"V1:1:4"}, "V1");
        const QString fsidQuery
            = QStringLiteral("SELECT FSID FROM tbl_file WHERE ID = %1").arg(tree.fileId("F"));
        QCOMPARE(value(fsidQuery), qlonglong(42));
        QList<AEvent *> events;
        bool conflicted = true;
        auto e = thrown([&] {
            fs().createFileVersion(
                tree.spaceId, "/docs/", "f.txt", cNewFSID, cCreator, cSeededTime, 100, events, conflicted);
        });
        QVERIFY(dynamic_cast<Exceptions::CDBFileSystemException *>(e.get()));
        QCOMPARE(QString::fromLatin1(e->getExceptionMessage()),
            QStringLiteral("Error: File version /docs/f.txt already exists. [%1]").arg(connection()));
        QCOMPARE(
            QByteArray(e->getSubException()), QByteArray("The specified Version already exists in Database"));
        QCOMPARE(e->getPrimaryErrorCode(), -1);
        QVERIFY(events.isEmpty());
        QVERIFY(conflicted);
        QVERIFY(!fs().dbConnection().isInTransaction());
        QCOMPARE(value(fsidQuery), qlonglong(cNewFSID));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tbl_version")), qlonglong(1));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tbl_parentversion")), qlonglong(0));

        // Inside a caller's transaction the update stays in that transaction.
        CDBConnection &c = fs().dbConnection();
        c.startTransaction();
        e = thrown([&] {
            fs().createFileVersion(
                tree.spaceId, "/docs/", "f.txt", 7, cCreator, cSeededTime, 100, events, conflicted);
        });
        QVERIFY(e);
        QVERIFY(c.isInTransaction());
        c.commitTransaction();
        QCOMPARE(value(fsidQuery), qlonglong(7));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("api");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("subText");
        QTest::newRow("file not recorded")
            << QStringList {"V1:1"} << "/docs/"
            << "g.txt" << false << "Error: File /docs/g.txt does not exists. [%C]"
            << QByteArray("File does not exist in Database");
        QTest::newRow("a folder of the name") << QStringList {"V1:1"} << "/"
                                              << "docs" << false << "Error: File /docs is a directory. [%C]"
                                              << QByteArray("The specified File is a Directory in Database");
        QTest::newRow("containing folder not recorded")
            << QStringList {"V1:1"} << "/gone/"
            << "f.txt" << false << "Error: Path /gone/ does not exists. [%C]"
            << QByteArray("Path does not exist in Database");
        QTest::newRow("path cannot be split")
            << QStringList {"V1:1"} << ""
            << "f.txt" << false << "Error splitting path . [%C]" << QByteArray();
        QTest::newRow("no version at all")
            << QStringList() << "/docs/"
            << "f.txt" << true << "" << QByteArray("No or multiple entries found.");
        QTest::newRow("the largest number twice")
            << QStringList {"V1:3", "V2:3"} << "/docs/"
            << "f.txt" << true << "" << QByteArray("No or multiple entries found.");
    }
    void failures()
    {
        QFETCH(QStringList, versions);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(bool, api);
        QFETCH(QString, message);
        QFETCH(QByteArray, subText);
        // The file row lies where the case needs it.
        const QString filePath
            = path == QLatin1String("/gone/") || path.isEmpty() ? path : QStringLiteral("/docs/");
        const SSeeded tree
            = seedFile(versions, versions.isEmpty() ? QByteArray() : QByteArray("V1"), 0, filePath);
        Q_UNUSED(tree)
        const QStringList before = treeSnapshot(*m_Fixture);
        QList<AEvent *> events;
        bool conflicted = true;
        auto e = thrown([&] {
            fs().createFileVersion(
                tree.spaceId, path, name, cNewFSID, cCreator, cModified, 5, events, conflicted);
        });
        QVERIFY(e);
        if (api) {
            QVERIFY(dynamic_cast<Exceptions::CDBAPIException *>(e.get()));
            QCOMPARE(e->getPrimaryErrorCode(), 20);
            QCOMPARE(e->getSecondaryErrorCode(), 203);
        } else {
            QVERIFY(dynamic_cast<Exceptions::CDBFileSystemException *>(e.get()));
            QCOMPARE(
                QString::fromLatin1(e->getExceptionMessage()), QString(message).replace("%C", connection()));
            QCOMPARE(e->getPrimaryErrorCode(), -1);
            QCOMPARE(e->getSecondaryErrorCode(), -1);
        }
        QCOMPARE(QByteArray(e->getSubException()), subText);
        QVERIFY(conflicted);
        QVERIFY(events.isEmpty());
        QVERIFY(!fs().dbConnection().isInTransaction());
        QCOMPARE(treeSnapshot(*m_Fixture), before);
    }

    void eventListMustBeEmpty()
    {
        const SSeeded tree = seedFile({"V1:1"}, "V1");
        const QStringList before = treeSnapshot(*m_Fixture);
        QList<AEvent *> events {new CEventVersionCreated()};
        bool conflicted = false;
        auto e = thrown([&] {
            fs().createFileVersion(
                tree.spaceId, "/docs/", "f.txt", 1, cCreator, cModified, 5, events, conflicted);
        });
        QVERIFY(e);
        QVERIFY(e->getExceptionMessage().contains("events.isEmpty()"));
        QCOMPARE(events.size(), 1);
        QVERIFY(!fs().dbConnection().isInTransaction());
        QCOMPARE(treeSnapshot(*m_Fixture), before);
        releaseAll(events);
    }

    // Another worker's version numbered the same at the same time.
    void duplicateNumber()
    {
        const SSeeded tree = seedFile({"V1:1"}, "V1");
        CDBConnection &c = fs().dbConnection();
        c.setFaultHook([&](const QString &text, int) {
            if (text.startsWith(QLatin1String("INSERT INTO tbl_version")))
                m_Fixture->exec(
                    QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, CreatorID, GlobalID, "
                                   "Created, Size, VersionNo, Flags) VALUES (%1, %2, 'X', 'RIVAL', 0, 1, "
                                   "-2, 4)")
                        .arg(tree.spaceId)
                        .arg(tree.fileId("F")));
            return QSqlError();
        });
        const QStringList before = treeSnapshot(*m_Fixture);
        QList<AEvent *> events;
        bool conflicted = false;
        auto e = thrown([&] {
            fs().createFileVersion(
                tree.spaceId, "/docs/", "f.txt", 1, cCreator, cModified, 5, events, conflicted);
        });
        c.setFaultHook(CDBConnection::FaultHook());
        QVERIFY(dynamic_cast<Exceptions::CDBAPIException *>(e.get()));
        QCOMPARE(e->getPrimaryErrorCode(), 30);
        QCOMPARE(e->getSecondaryErrorCode(), 301);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray("Concurrent duplicate insertion."));
        QVERIFY(events.isEmpty());
        QVERIFY(!c.isInTransaction());
        // Only the rival's version is new.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tbl_version")), qlonglong(2));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tbl_parentversion")), qlonglong(0));
        QCOMPARE(value(QStringLiteral("SELECT FSID FROM tbl_file WHERE ID = %1").arg(tree.fileId("F"))),
            qlonglong(42));
        Q_UNUSED(before)
    }

    void faultSweep()
    {
        // A branch, so that the conflicted bit is set on the way.
        const SSeeded tree = seedFile({"V1:1", "V2:2", "V2<V1"}, "V1");
        QList<AEvent *> events;
        bool conflicted = false;
        DBAPITest::SFaultPlan plan;
        plan.code = 1105;
        const SFaultSweep sweep = DBAPITest::faultSweep(
            fs().dbConnection(), [&] { return treeSnapshot(*m_Fixture); },
            [&] {
                releaseAll(events);
                conflicted = false;
                fs().createFileVersion(
                    tree.spaceId, "/docs/", "f.txt", 1, cCreator, cModified, 5, events, conflicted);
            },
            [&](const CException &e) { return faultLeftovers(e, events); }, plan);
        releaseAll(events);
        QVERIFY2(sweep.problem.isEmpty(), qPrintable(sweep.problem));
        QVERIFY(sweep.completed);
        QVERIFY(conflicted);
        const int faults = sweep.faults;
        // start, file, file row, folder, version in the folder, last version,
        // insert, FSID (check and update), numbers, unset, edge, conflicts,
        // bit, set bit, current, in folder, commit
        QCOMPARE(faults, 18);
    }

    // Two workers record a change of the same file at once. The file row's
    // lock puts them one after the other, but InnoDB may still pick one of
    // them as a deadlock victim (or time out its lock wait): that worker gets
    // the retryable transaction error, keeps no events and leaves nothing
    // written, and records its version when it tries again, as the archiver
    // does with a job that failed so. Once both are through, each version
    // exists once: the first numbered -2 under V1, the second -3 under the
    // first, current and in the folder. Which worker comes first is the
    // server's choice. Either the operation owns its transaction or, as in
    // the archiver, the caller does. The victim rows make sure the failure
    // happens: the second worker's first try is told of a deadlock after its
    // version row was inserted.
    void twoWorkers_data()
    {
        QTest::addColumn<bool>("callerTransaction");
        QTest::addColumn<bool>("victim");
        QTest::newRow("own transaction") << false << false;
        QTest::newRow("caller's transaction") << true << false;
        QTest::newRow("own transaction, a victim") << false << true;
        QTest::newRow("caller's transaction, a victim") << true << true;
    }
    void twoWorkers()
    {
        QFETCH(bool, callerTransaction);
        QFETCH(bool, victim);
        const SSeeded tree = seedFile({"V1:1"}, "V1");
        // A victim's retry can only meet the other worker again while that
        // one is still under way, and the server lets the other one finish:
        // a few tries are always enough.
        const int cAttempts = 10;
        struct SWorker
        {
            int attempts = 0;
            bool recorded = false;
            int events = 0;
            bool injected = false;
            QStringList problems;
        };
        SWorker workers[2];
        std::mutex mutex;
        std::condition_variable started;
        int ready = 0;
        std::vector<std::thread> pool;
        for (int i = 0; i < 2; ++i) {
            pool.emplace_back([&, i] {
                SWorker &worker = workers[i];
                auto api = newFileSystemAPI(*m_Fixture, QStringLiteral("versionworker%1").arg(i));
                CDBConnection &c = api->dbConnection();
                c.getConnection();
                if (victim && i == 1) {
                    c.setFaultHook([&worker](const QString &text, int) {
                        if (worker.injected
                            || !text.startsWith(QLatin1String("INSERT INTO tbl_parentversion")))
                            return QSqlError();
                        worker.injected = true;
                        return QSqlError(QStringLiteral("injected"),
                            QStringLiteral("Deadlock found when trying to get lock"),
                            QSqlError::StatementError, QStringLiteral("1213"));
                    });
                }
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    ++ready;
                    started.notify_all();
                    started.wait(lock, [&] { return ready == 2; });
                }
                while (!worker.recorded && worker.attempts < cAttempts) {
                    ++worker.attempts;
                    QList<AEvent *> events;
                    bool conflicted = true;
                    std::unique_ptr<CException> e = thrown([&] {
                        if (callerTransaction)
                            c.startTransaction();
                        worker.recorded = api->createFileVersion(tree.spaceId, "/docs/", "f.txt", 1, cCreator,
                            cModified, 10 + i, events, conflicted);
                        if (callerTransaction)
                            c.commitTransaction();
                    });
                    worker.events = events.size();
                    releaseAll(events);
                    if (!e) {
                        if (!worker.recorded)
                            worker.problems << QStringLiteral("not recorded, no error");
                        if (conflicted)
                            worker.problems << QStringLiteral("reported a conflict");
                        continue;
                    }
                    worker.recorded = false;
                    if (worker.events != 0)
                        worker.problems << QStringLiteral("events kept after a failure");
                    // The operation rolled back what it owned; in the
                    // caller's transaction the caller rolls back.
                    if (!callerTransaction && c.isInTransaction())
                        worker.problems << QStringLiteral("transaction left open");
                    if (callerTransaction) {
                        std::unique_ptr<CException> r = thrown([&] { c.rollbackTransaction(); });
                        if (r || c.isInTransaction())
                            worker.problems << QStringLiteral("rollback failed: %1")
                                                   .arg(QString::fromLatin1(r ? r->what() : "still open"));
                    }
                    const auto *transaction = dynamic_cast<Exceptions::CDataBaseTransactionError *>(e.get());
                    const int code = e->getSecondaryErrorCode();
                    if (!transaction || e->getPrimaryErrorCode() != 3 || (code != 1205 && code != 1213)
                        || !c.checkErrorForRetry(transaction)) {
                        worker.problems << QStringLiteral("not the retryable transaction error: %1 %2/%3")
                                               .arg(QString::fromLatin1(e->what()))
                                               .arg(e->getPrimaryErrorCode())
                                               .arg(code);
                        return;
                    }
                }
            });
        }
        for (std::thread &t : pool)
            t.join();
        if (victim) {
            QVERIFY(workers[1].injected);
            QVERIFY(workers[1].attempts >= 2);
        }
        for (const SWorker &worker : workers) {
            QVERIFY2(worker.problems.isEmpty(), qPrintable(worker.problems.join(QStringLiteral("; "))));
            QVERIFY2(worker.recorded, qPrintable(QStringLiteral("not recorded in %1 tries").arg(cAttempts)));
            QCOMPARE(worker.events, 1);
        }

        // Exactly one version of each worker (sizes 10 and 11): no failed try
        // left one behind, and two edges only.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE Size = 10")), qlonglong(1));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE Size = 11")), qlonglong(1));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tbl_version")), qlonglong(3));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tbl_parentversion")), qlonglong(2));
        const unsigned int first
            = uint(value(QStringLiteral("SELECT ID FROM tbl_version WHERE VersionNo = -2")));
        const unsigned int second
            = uint(value(QStringLiteral("SELECT ID FROM tbl_version WHERE VersionNo = -3")));
        QVERIFY(first && second);
        QCOMPARE(
            value(QStringLiteral("SELECT ParentID FROM tbl_parentversion WHERE VersionID = %1").arg(first)),
            qlonglong(tree.versionId("V1")));
        QCOMPARE(
            value(QStringLiteral("SELECT ParentID FROM tbl_parentversion WHERE VersionID = %1").arg(second)),
            qlonglong(first));
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT CurrentVersionID, CurrentVersionInFSID, Flags FROM "
                                                "tbl_file WHERE ID = %1")
                                     .arg(tree.fileId("F"))),
            QStringList {QStringLiteral("%1|%1|0").arg(second)});
    }
};

QTEST_GUILESS_MAIN(TestLocalVersion)
#include "tst_localversion.moc"
