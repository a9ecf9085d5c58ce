// The user's actions from the main window, end to end on a real space folder: each action becomes
// one event of the GUI, stored as an incoming row and handed to the synchroniser's road of the
// user's own actions, which changes the folder and the rows as the action means and records the
// outgoing event. Names that leave their folder, missing rights, an unknown space, a final
// deletion of a file outside the trash and a failed store produce nothing; every guarded object
// is released.
#include "FrameSupport.h"
#include "IgnoreConflictSupport.h"
#include "MakeCurrentSupport.h"
#include "OptionsSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "core/CGenerateEvent.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBConnection.h"
#include "synchronizer/CFSJobSynchronizer.h"

#include <QDir>
#include <QSqlError>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QDateTime cSeedTime = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);

// Hands every event the generator emits to the worker's job pass, as the synchroniser's queue
// does, and notes what it was given.
class CGeneratedEventRunner : public QObject
{
    Q_OBJECT

public:
    CFSJobSynchronizer *worker = nullptr;
    QList<int> classTypes;
    QList<quint32> eventIDs;

public slots:
    void onNewEvent(AEvent *event)
    {
        classTypes << event->getClassTypeID();
        eventIDs << event->getEventID();
        if (worker)
            worker->processEvent(event);
        else
            IGuardedEmit::deleteEvent(event);
    }
};

} // namespace

class TstEventGen : public QObject, private SyncTest::CPlainWorkerBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void actions_data();
    void actions();
    void conflictDecisions();
    void refusedNames_data();
    void refusedNames();
    void missingRights_data();
    void missingRights();
    void unknownSpace_data();
    void unknownSpace();
    void finalDeletionOnlyFromTheTrash();
    void failedStoreEmitsNothing();
    void connectionStaysInItsThread();
    void nothingForMissingItems();
    void cleanUpRemovesTheStoredRow();
    void receivers_data();
    void receivers();

private:
    QString root() const { return m_Fix->spaceRoot(m_Space); }
    // The folder below the space root, the hidden folder left out.
    QStringList tree() const;
    int rowCount(const QString &table) const;
    // Runs one action by its name on the seeded space (or on `space`).
    void act(const QString &action, quint32 space);
    void setRights(int rights);
    quint32 id(const QByteArray &globalId) const { return m_Ids.value(globalId); }

    std::unique_ptr<CGenerateEvent> m_Generator;
    std::unique_ptr<CGeneratedEventRunner> m_Runner;
    std::unique_ptr<SyncTest::CWorkerSink> m_Sink;
    QHash<QByteArray, quint32> m_Ids;
    MakeCurrentTest::SSeededFile m_A;
    MakeCurrentTest::SSeededFile m_T;
};

void TstEventGen::initTestCase()
{
    QVERIFY(openFixture("eventgen"));
}

void TstEventGen::init()
{
    QVERIFY(openSpace(QStringLiteral("gen"), "GSPACEGEN"));
    QVERIFY(SyncTest::makeExchangeFolders(root()));
    QVERIFY(OptionsTest::addMember(m_Fix->db(), m_Space, QStringLiteral("owner%1").arg(m_Counter),
        QByteArray(ArchiverTest::C_TEST_DEVICE_ID)));
    const QByteArray n = QByteArray::number(m_Counter);

    // Live folders /docs/, /docs/sub/ and /dst/ (on disk) and /ghost/ (missing on disk), a
    // trashed folder /bin/ (not on disk),
    // a live file /docs/a.txt with two versions, a trashed file /docs/t.txt, a file
    // /docs/sub/s.txt and a trashed file /bin/x.txt.
    const DBAPITest::SSeeded folders = m_Fix->db().seed(
        {DBAPITest::dir("/", "docs", "DOCS" + n), DBAPITest::dir("/docs/", "sub", "SUB" + n),
            DBAPITest::dir("/", "dst", "DST" + n), DBAPITest::dir("/", "bin", "BIN" + n, 3),
            DBAPITest::dir("/", "ghost", "GHOST" + n)},
        m_Space);
    for (const QByteArray &g : {"DOCS", "SUB", "DST", "BIN", "GHOST"})
        m_Ids.insert(g, folders.fileId(g + n));
    m_Ids.insert("ROOT", folders.rootId);
    QVERIFY(QDir().mkpath(root() + "docs/sub") && QDir().mkpath(root() + "dst"));

    using MakeCurrentTest::SVersionSeed;
    QVERIFY(MakeCurrentTest::seedFile(*m_Fix, m_Space, m_GlobalSpace, "/docs/", "a.txt", "A" + n,
        {SVersionSeed {"A" + n + "V1", 1, true, "first\n", cSeedTime},
            SVersionSeed {"A" + n + "V2", 2, true, "second!\n", cSeedTime.addSecs(60)}},
        m_A));
    QVERIFY(MakeCurrentTest::seedFile(*m_Fix, m_Space, m_GlobalSpace, "/docs/", "t.txt", "T" + n,
        {SVersionSeed {"T" + n + "V1", 1, true, "trashed\n", cSeedTime}}, m_T, false, 2));
    MakeCurrentTest::SSeededFile s;
    QVERIFY(MakeCurrentTest::seedFile(*m_Fix, m_Space, m_GlobalSpace, "/docs/sub/", "s.txt", "S" + n,
        {SVersionSeed {"S" + n + "V1", 1, true, "sub\n", cSeedTime}}, s));
    MakeCurrentTest::SSeededFile x;
    QVERIFY(MakeCurrentTest::seedFile(*m_Fix, m_Space, m_GlobalSpace, "/bin/", "x.txt", "X" + n,
        {SVersionSeed {"X" + n + "V1", 1, true, "binned\n", cSeedTime}}, x, false, 2));
    QVERIFY(QDir(root()).rmdir(QStringLiteral("bin")));
    m_Ids.insert("A", m_A.fileId);
    m_Ids.insert("AV1", m_A.versionIds.value("A" + n + "V1"));
    m_Ids.insert("AV2", m_A.versionIds.value("A" + n + "V2"));
    m_Ids.insert("T", m_T.fileId);
    m_Ids.insert("S", s.fileId);
    m_Ids.insert("X", x.fileId);
    // Live folders stand in the folder; trashed items are out of it.
    QVERIFY(m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 "
                                            "WHERE SpaceID = %1 AND Flags = 1")
                                 .arg(m_Space)));
    QVERIFY(m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 0, TrashTime = %1 "
                                            "WHERE SpaceID = %2 AND Flags & 2 <> 0")
                                 .arg(cSeedTime.toMSecsSinceEpoch())
                                 .arg(m_Space)));
    setRights(2047);

    openWorker();
    m_Sink = std::make_unique<SyncTest::CWorkerSink>();
    SyncTest::connectSink(*m_Worker, *m_Sink, true);
    m_Runner = std::make_unique<CGeneratedEventRunner>();
    m_Runner->worker = m_Worker.get();
    m_Generator = std::make_unique<CGenerateEvent>(m_Fix->dataBaseName());
    QVERIFY(CGuardedHandOver::connect(m_Generator.get(), &CGenerateEvent::newEvent, m_Runner.get(),
        &CGeneratedEventRunner::onNewEvent, Qt::DirectConnection));
}

void TstEventGen::cleanup()
{
    m_Generator.reset();
    m_Runner.reset();
    m_Sink.reset();
    closeWorker();
    m_Ids.clear();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

void TstEventGen::cleanupTestCase()
{
    m_Fix.reset();
}

QStringList TstEventGen::tree() const
{
    QStringList all = FrameTest::tree(root());
    for (const QString &hidden : all.filter(QRegularExpression(QStringLiteral("^. \\.quorvex/"))))
        all.removeAll(hidden);
    return all;
}

int TstEventGen::rowCount(const QString &table) const
{
    return int(m_Fix->db().count(
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SpaceID = %2").arg(table).arg(m_Space)));
}

void TstEventGen::setRights(int rights)
{
    QVERIFY(m_Fix->db().exec(
        QStringLiteral("UPDATE tbl_user SET UserType = %1 WHERE SpaceID = %2").arg(rights).arg(m_Space)));
    m_Fix->reloadSpaces();
}

void TstEventGen::act(const QString &action, quint32 space)
{
    CGenerateEvent &g = *m_Generator;
    const QStringList words = action.split(QLatin1Char(' '));
    const QString verb = words.value(0);
    const QString arg = words.value(1);
    if (verb == "trashFile") {
        g.onTrashFile(space, id("A"), id("DOCS"));
    } else if (verb == "deleteFile") {
        g.onDeleteFile(space, id(arg.toLatin1()), 0);
    } else if (verb == "emptyTrash") {
        QList<quint32> ids;
        for (const QString &item : arg.split(QLatin1Char(',')))
            ids << id(item.toLatin1());
        g.onDeleteTrash(space, ids);
    } else if (verb == "deleteLocally") {
        g.onDeleteFileLocally(space, id("A"), id("DOCS"));
    } else if (verb == "moveFile") {
        g.onMoveFile(space, id("A"), id("DOCS"), id(arg.toLatin1()));
    } else if (verb == "renameFile") {
        g.onRenameFile(space, id("A"), id("DOCS"), arg);
    } else if (verb == "untrash") {
        g.onUntrashFile(space, id("T"), id("DOCS"), id("DST"), arg);
    } else if (verb == "recover") {
        g.onRecoverFileFromTrash(space, id(arg.toLatin1()));
    } else if (verb == "recoverAll") {
        g.onRecoverFilesFromTrash(space, {id("T"), id("X")});
    } else if (verb == "makeCurrent") {
        g.onVersionMakeCurrent(space, id("A"), {}, id("AV1"));
    } else if (verb == "deleteVersion") {
        g.onDeleteVersion(space, id("A"), id("AV1"));
    } else if (verb == "createFolder") {
        g.onCreateNewDirectory(space, id(words.value(2, "DOCS").toLatin1()), arg);
    } else if (verb == "trashFolder") {
        g.onTrashDirectory(space, id("SUB"), id("DOCS"));
    } else if (verb == "moveFolder") {
        g.onMoveDirectory(space, id("SUB"), id("DOCS"), id(arg.toLatin1()));
    } else if (verb == "renameFolder") {
        g.onRenameDirectory(space, id("SUB"), id("DOCS"), arg);
    } else if (verb == "ignoreConflict") {
        g.onIgnoreConflict(space, id("A"), {id("AV1"), id("AV2")});
    } else if (verb == "resolveConflict") {
        g.onResolveConflict(space, id("A"), {id("AV2")}, {id("AV2")}, id("AV1"));
    } else {
        QFAIL(qPrintable("unknown action " + action));
    }
}

// ---- Each action through the synchroniser ---------------------------------------------------

void TstEventGen::actions_data()
{
    QTest::addColumn<QString>("action");
    // Class type ids of the events emitted, in order.
    QTest::addColumn<QList<int>>("emitted");
    // Entries of the space folder that differ from the seeded ones: "-entry" gone, "+entry" new.
    QTest::addColumn<QStringList>("diskChanges");
    // A statement over the space's rows and its expected rows.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rows");

    const QString byName
        = QStringLiteral("SELECT Path, Name, Flags FROM tbl_file WHERE SpaceID = %1 AND Name = '%2'");
    QTest::newRow("trash a file") << "trashFile" << QList<int> {2} << QStringList {"-f docs/a.txt (8)"}
                                  << byName.arg("%1", "a.txt") << QStringList {"/docs/|a.txt|2"};
    QTest::newRow("delete a trashed file for good")
        << "deleteFile T" << QList<int> {22} << QStringList() << byName.arg("%1", "t.txt") << QStringList();
    QTest::newRow("empty the trash") << "emptyTrash T,X" << QList<int> {22, 22} << QStringList()
                                     << QStringLiteral(
                                            "SELECT Name FROM tbl_file WHERE SpaceID = %1 AND Flags & 2 <> 0 "
                                            "ORDER BY Name")
                                     << QStringList {"bin"};
    QTest::newRow("delete on this device only")
        << "deleteLocally" << QList<int> {76}
        << QStringList {"-f docs/a.txt (8)", "+f docs/a.txt.quorvex (0)"} << byName.arg("%1", "a.txt")
        << QStringList {"/docs/|a.txt|0"};
    QTest::newRow("move a file") << "moveFile DST" << QList<int> {6}
                                 << QStringList {"-f docs/a.txt (8)", "+f dst/a.txt (8)"}
                                 << byName.arg("%1", "a.txt") << QStringList {"/dst/|a.txt|0"};
    QTest::newRow("move a file to the root")
        << "moveFile ROOT" << QList<int> {6} << QStringList {"-f docs/a.txt (8)", "+f a.txt (8)"}
        << byName.arg("%1", "a.txt") << QStringList {"/|a.txt|0"};
    QTest::newRow("rename a file") << "renameFile b.txt" << QList<int> {4}
                                   << QStringList {"-f docs/a.txt (8)", "+f docs/b.txt (8)"}
                                   << byName.arg("%1", "b.txt") << QStringList {"/docs/|b.txt|0"};
    QTest::newRow("restore into a chosen folder")
        << "untrash u.txt" << QList<int> {5} << QStringList {"+f dst/u.txt (8)"} << byName.arg("%1", "u.txt")
        << QStringList {"/dst/|u.txt|0"};
    QTest::newRow("restore under its own name")
        << "untrash" << QList<int> {5} << QStringList {"+f dst/t.txt (8)"} << byName.arg("%1", "t.txt")
        << QStringList {"/dst/|t.txt|0"};
    QTest::newRow("recover into its live folder")
        << "recover T" << QList<int> {5} << QStringList {"+f docs/t.txt (8)"} << byName.arg("%1", "t.txt")
        << QStringList {"/docs/|t.txt|0"};
    QTest::newRow("recover with its trashed folder")
        << "recover X" << QList<int> {69} << QStringList {"+d bin/", "+f bin/x.txt (7)"}
        << QStringLiteral(
               "SELECT Path, Name, Flags FROM tbl_file WHERE SpaceID = %1 AND Name IN ('bin', 'x.txt') "
               "ORDER BY Name")
        << QStringList {"/|bin|1", "/bin/|x.txt|0"};
    QTest::newRow("recover several") << "recoverAll" << QList<int> {5, 69}
                                     << QStringList {"+d bin/", "+f bin/x.txt (7)", "+f docs/t.txt (8)"}
                                     << QStringLiteral(
                                            "SELECT Name FROM tbl_file WHERE SpaceID = %1 AND Flags & 2 <> 0")
                                     << QStringList();
    QTest::newRow("make a version current")
        << "makeCurrent" << QList<int> {62} << QStringList {"-f docs/a.txt (8)", "+f docs/a.txt (6)"}
        << QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND Size = 6")
        << QStringList {"2"};
    QTest::newRow("delete a version")
        << "deleteVersion" << QList<int> {21} << QStringList()
        << QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND Flags & 2 = 0")
        << QStringList {"4"};
    // A new folder is made on disk at once; the scanner records it, no event is needed.
    QTest::newRow("new folder") << "createFolder new" << QList<int>() << QStringList {"+d docs/new/"}
                                << byName.arg("%1", "new") << QStringList();
    QTest::newRow("new folder in the root")
        << "createFolder new ROOT" << QList<int>() << QStringList {"+d new/"} << byName.arg("%1", "new")
        << QStringList();
    // A folder that cannot be made here goes to the synchroniser as an event with an id of its
    // own: a name too long for the disk is recorded for the other members; below a parent missing
    // on disk the synchroniser skips it (a scan sets the parent right).
    QTest::newRow("new folder, name too long")
        << "createFolder " + QString(256, QLatin1Char('n')) << QList<int> {8} << QStringList()
        << byName.arg("%1", QString(256, QLatin1Char('n')))
        << QStringList {"/docs/|" + QString(256, QLatin1Char('n')) + "|1"};
    QTest::newRow("new folder, parent missing on disk")
        << "createFolder new GHOST" << QList<int> {8} << QStringList() << byName.arg("%1", "new")
        << QStringList();
    QTest::newRow("trash a folder") << "trashFolder" << QList<int> {9}
                                    << QStringList {"-d docs/sub/", "-f docs/sub/s.txt (4)"}
                                    << QStringLiteral(
                                           "SELECT Name, Flags & 2 FROM tbl_file WHERE SpaceID = %1 AND "
                                           "Name IN ('sub', 's.txt') ORDER BY Name")
                                    << QStringList {"s.txt|2", "sub|2"};
    QTest::newRow("move a folder")
        << "moveFolder DST" << QList<int> {11}
        << QStringList {"-d docs/sub/", "-f docs/sub/s.txt (4)", "+d dst/sub/", "+f dst/sub/s.txt (4)"}
        << QStringLiteral("SELECT Path, Name FROM tbl_file WHERE SpaceID = %1 AND Name IN ('sub', 's.txt') "
                          "ORDER BY Name")
        << QStringList {"/dst/sub/|s.txt", "/dst/|sub"};
    QTest::newRow("rename a folder")
        << "renameFolder sub2" << QList<int> {10}
        << QStringList {"-d docs/sub/", "-f docs/sub/s.txt (4)", "+d docs/sub2/", "+f docs/sub2/s.txt (4)"}
        << QStringLiteral("SELECT Path, Name FROM tbl_file WHERE SpaceID = %1 AND Name IN ('sub2', 's.txt') "
                          "ORDER BY Name")
        << QStringList {"/docs/sub2/|s.txt", "/docs/|sub2"};
}

void TstEventGen::actions()
{
    QFETCH(QString, action);
    QFETCH(QList<int>, emitted);
    QFETCH(QStringList, diskChanges);
    QFETCH(QString, query);
    QFETCH(QStringList, rows);

    const QStringList before = tree();
    act(action, m_Space);

    QCOMPARE(m_Runner->classTypes, emitted);
    // Every emitted event carried the id of its stored row.
    QVERIFY(!m_Runner->eventIDs.contains(0));
    QStringList changes;
    const QStringList after = tree();
    for (const QString &entry : before)
        if (!after.contains(entry))
            changes << "-" + entry;
    for (const QString &entry : after)
        if (!before.contains(entry))
            changes << "+" + entry;
    QCOMPARE(changes, diskChanges);
    QCOMPARE(m_Fix->db().rows(query.arg(m_Space)), rows);
    // Carried out and recorded for the other members: the incoming rows are gone, one outgoing
    // row each.
    // A skipped action keeps its row, marked skipped.
    const bool skipped = action == "createFolder new GHOST";
    QCOMPARE(rowCount("tbl_eventin"), skipped ? 1 : 0);
    // A purge on this device only sends nothing, nor does a skipped action; a deleted version also
    // announces the space's new version state.
    const int sent = action == "deleteLocally" || skipped ? 0
        : action == "deleteVersion"                       ? 2
                                                          : emitted.size();
    QCOMPARE(rowCount("tbl_eventout"), sent);
}

void TstEventGen::conflictDecisions()
{
    // Ignored: the conflict marks go, the versions and the folder stay.
    PurgeTest::SPurgeFile file;
    QVERIFY(ConflictTest::seedConflict(*m_Fix, m_Space, m_GlobalSpace, QStringLiteral("c.txt"), file));
    QCOMPARE(ConflictTest::conflictState(*m_Fix, file), (QStringList {"flags 4", "2<1 open", "3<1 open"}));
    const QStringList before = tree();
    m_Generator->onIgnoreConflict(m_Space, file.fileId, {file.versionIds.at(1), file.versionIds.at(2)});
    QCOMPARE(m_Runner->classTypes, QList<int> {26});
    QCOMPARE(ConflictTest::conflictState(*m_Fix, file).mid(0, 3),
        (QStringList {"flags 0", "2<1 resolved", "3<1 resolved"}));
    QCOMPARE(tree(), before);

    // Resolved with the first version of a.txt: its content is the new current version, in the
    // folder, and the file is no longer conflicted.
    QVERIFY(
        m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET Flags = Flags | 4 WHERE ID = %1").arg(id("A"))));
    m_Generator->onResolveConflict(m_Space, id("A"), {id("AV2")}, {id("AV2")}, id("AV1"));
    QCOMPARE(m_Runner->classTypes, (QList<int> {26, 25}));
    QCOMPARE(SyncTest::readBytes(root() + "docs/a.txt"), QByteArray("first\n"));
    QCOMPARE(
        m_Fix->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE FileID = %1").arg(id("A"))),
        3);
    QCOMPARE(
        m_Fix->db().count(QStringLiteral("SELECT Flags & 4 FROM tbl_file WHERE ID = %1").arg(id("A"))), 0);
    QCOMPARE(rowCount("tbl_eventin"), 0);
    QCOMPARE(rowCount("tbl_eventout"), 2);
}

// ---- Refusals ---------------------------------------------------------------------------------

void TstEventGen::refusedNames_data()
{
    QTest::addColumn<QString>("action");
    for (const QString &name : {"..", ".", "../x", "a/b", "/x"}) {
        QTest::newRow(qPrintable("rename file " + name)) << "renameFile " + name;
        QTest::newRow(qPrintable("rename folder " + name)) << "renameFolder " + name;
        QTest::newRow(qPrintable("new folder " + name)) << "createFolder " + name;
        QTest::newRow(qPrintable("restore as " + name)) << "untrash " + name;
    }
    QTest::newRow("rename file to nothing") << "renameFile";
    QTest::newRow("rename folder to nothing") << "renameFolder";
    QTest::newRow("new folder without name") << "createFolder";
}

void TstEventGen::refusedNames()
{
    QFETCH(QString, action);
    const QStringList before = tree();
    const QStringList rowsBefore = FrameTest::fileRows(*m_Fix, m_Space);
    act(action, m_Space);
    QCOMPARE(m_Runner->classTypes, QList<int>());
    QCOMPARE(rowCount("tbl_eventin"), 0);
    QCOMPARE(tree(), before);
    QCOMPARE(FrameTest::fileRows(*m_Fix, m_Space), rowsBefore);
    QVERIFY(!QFileInfo::exists(m_Fix->tempPath("spaces/x")));
}

void TstEventGen::missingRights_data()
{
    QTest::addColumn<int>("rights");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("allowed");
    const int read = 1;
    const int readWrite = 1 | 64 | 256 | 1024;
    for (const QString &action :
        {"trashFile", "moveFile DST", "renameFile b.txt", "createFolder new", "trashFolder", "moveFolder DST",
            "renameFolder sub2", "makeCurrent", "ignoreConflict", "resolveConflict"})
        QTest::newRow(qPrintable("read only: " + action)) << read << action << false;
    // Deleting for good and restoring need rights of their own.
    for (const QString &action : {"deleteFile T", "emptyTrash T", "deleteVersion", "untrash", "recover T"})
        QTest::newRow(qPrintable("read / write: " + action)) << readWrite << action << false;
    // Only this device's copy goes: no right is needed.
    QTest::newRow("read only: delete on this device") << read << "deleteLocally" << true;
    QTest::newRow("read / write: trash") << readWrite << "trashFile" << true;
}

void TstEventGen::missingRights()
{
    QFETCH(int, rights);
    QFETCH(QString, action);
    QFETCH(bool, allowed);
    setRights(rights);
    const QStringList before = tree();
    act(action, m_Space);
    QCOMPARE(m_Runner->classTypes.size(), allowed ? 1 : 0);
    QCOMPARE(rowCount("tbl_eventin"), 0);
    if (!allowed)
        QCOMPARE(tree(), before);
}

void TstEventGen::unknownSpace_data()
{
    QTest::addColumn<QString>("action");
    for (const QString &action :
        {"trashFile", "deleteFile T", "emptyTrash T,X", "deleteLocally", "moveFile DST", "renameFile b.txt",
            "untrash", "recover T", "recoverAll", "makeCurrent", "deleteVersion", "createFolder new",
            "trashFolder", "moveFolder DST", "renameFolder sub2", "ignoreConflict", "resolveConflict"})
        QTest::newRow(qPrintable(action)) << action;
}

void TstEventGen::unknownSpace()
{
    QFETCH(QString, action);
    const QStringList before = tree();
    act(action, m_Space + 1000);
    QCOMPARE(m_Runner->classTypes, QList<int>());
    QCOMPARE(rowCount("tbl_eventin"), 0);
    QCOMPARE(int(m_Fix->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Space + 1000))),
        0);
    QCOMPARE(tree(), before);
    // The lock is free again.
    act(QStringLiteral("renameFile b.txt"), m_Space);
    QCOMPARE(m_Runner->classTypes, QList<int> {4});
}

void TstEventGen::finalDeletionOnlyFromTheTrash()
{
    // a.txt is live: no final deletion of it; in an emptied trash list only the trashed ones go.
    act(QStringLiteral("deleteFile A"), m_Space);
    QCOMPARE(m_Runner->classTypes, QList<int>());
    act(QStringLiteral("emptyTrash A,T,S"), m_Space);
    QCOMPARE(m_Runner->classTypes, QList<int> {22});
    QCOMPARE(
        m_Fix->db().rows(QStringLiteral("SELECT Name FROM tbl_file WHERE SpaceID = %1 AND Name LIKE '%.txt' "
                                        "ORDER BY Name")
                             .arg(m_Space)),
        (QStringList {"a.txt", "s.txt", "x.txt"}));
    QVERIFY(QFileInfo::exists(root() + "docs/a.txt"));
}

void TstEventGen::failedStoreEmitsNothing()
{
    bool fired = false;
    m_Generator->dataBase()->dbConnection().setFaultHook([&fired](const QString &statement, int) {
        if (!statement.contains(QLatin1String("tbl_eventin"), Qt::CaseInsensitive)
            || !statement.trimmed().startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive))
            return QSqlError();
        fired = true;
        return SyncTest::injectedFault();
    });
    const QStringList before = tree();
    act(QStringLiteral("trashFile"), m_Space);
    QVERIFY(fired);
    QCOMPARE(m_Runner->classTypes, QList<int>());
    QCOMPARE(rowCount("tbl_eventin"), 0);
    QCOMPARE(tree(), before);

    // The next action goes through once the database answers again.
    m_Generator->dataBase()->dbConnection().setFaultHook(CDBConnection::FaultHook());
    act(QStringLiteral("trashFile"), m_Space);
    QCOMPARE(m_Runner->classTypes, QList<int> {2});
}

void TstEventGen::connectionStaysInItsThread()
{
    // The first action makes the connection in this thread; an action from another thread is
    // refused by the assertion and leaves nothing behind.
    act(QStringLiteral("renameFile b.txt"), m_Space);
    QCOMPARE(m_Runner->classTypes, QList<int> {4});
    m_Runner->worker = nullptr;
    std::unique_ptr<QThread> thread(
        QThread::create([this] { m_Generator->onTrashFile(m_Space, id("S"), id("SUB")); }));
    thread->start();
    QVERIFY(thread->wait(60000));
    QCOMPARE(m_Runner->classTypes, QList<int> {4});
    QCOMPARE(rowCount("tbl_eventin"), 0);
}

void TstEventGen::nothingForMissingItems()
{
    // Rows that do not exist (or a version whose blob is not here) end the action before anything
    // is stored; the generator stays usable.
    CGenerateEvent &g = *m_Generator;
    const quint32 none = 999999;
    g.onTrashFile(m_Space, none, id("DOCS"));
    g.onTrashFile(m_Space, id("A"), none);
    g.onMoveFile(m_Space, id("A"), id("DOCS"), none);
    g.onRenameFile(m_Space, none, id("DOCS"), QStringLiteral("b.txt"));
    g.onDeleteFileLocally(m_Space, none, 0);
    g.onDeleteVersion(m_Space, id("A"), none);
    g.onRecoverFileFromTrash(m_Space, none);
    g.onUntrashFile(m_Space, id("T"), id("DOCS"), none, QString());
    g.onTrashDirectory(m_Space, none, id("DOCS"));
    g.onMoveDirectory(m_Space, id("SUB"), id("DOCS"), none);
    g.onRenameDirectory(m_Space, none, id("DOCS"), QStringLiteral("x"));
    g.onCreateNewDirectory(m_Space, none, QStringLiteral("x"));
    g.onIgnoreConflict(m_Space, none, {});
    g.onResolveConflict(m_Space, id("A"), {}, {}, none);
    g.onVersionMakeCurrent(m_Space, id("A"), {}, none);
    QVERIFY(m_Fix->db().exec(
        QStringLiteral("UPDATE tbl_version SET Flags = Flags & ~8 WHERE ID = %1").arg(id("AV1"))));
    g.onVersionMakeCurrent(m_Space, id("A"), {}, id("AV1"));
    g.onResolveConflict(m_Space, id("A"), {id("AV2")}, {id("AV2")}, id("AV1"));
    QCOMPARE(m_Runner->classTypes, QList<int>());
    QCOMPARE(rowCount("tbl_eventin"), 0);

    act(QStringLiteral("renameFile b.txt"), m_Space);
    QCOMPARE(m_Runner->classTypes, QList<int> {4});
}

void TstEventGen::cleanUpRemovesTheStoredRow()
{
    // Without receivers the row waits; the clean-up of a failed action takes it away again.
    m_Generator = std::make_unique<CGenerateEvent>(m_Fix->dataBaseName());
    act(QStringLiteral("trashFile"), m_Space);
    QCOMPARE(rowCount("tbl_eventin"), 1);
    const quint32 stored = quint32(
        m_Fix->db().count(QStringLiteral("SELECT ID FROM tbl_eventin WHERE SpaceID = %1").arg(m_Space)));
    m_Generator->cleanUpEvent(nullptr, true);
    auto *kept = new CEventFileDeleted();
    kept->setSpaceID(m_Space);
    kept->setEventID(stored);
    m_Generator->cleanUpEvent(kept, false);
    QCOMPARE(rowCount("tbl_eventin"), 1);
    auto *removed = new CEventFileDeleted();
    removed->setSpaceID(m_Space);
    removed->setEventID(stored);
    m_Generator->cleanUpEvent(removed, true);
    QCOMPARE(rowCount("tbl_eventin"), 0);
}

void TstEventGen::receivers_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("the synchroniser") << 1;
    QTest::newRow("the synchroniser and another") << 2;
}

void TstEventGen::receivers()
{
    // Every receiver gets the one copy and lets go of it; the row is stored whoever listens.
    QFETCH(int, count);
    m_Generator = std::make_unique<CGenerateEvent>(m_Fix->dataBaseName());
    CGeneratedEventRunner other;
    if (count > 0)
        QVERIFY(CGuardedHandOver::connect(m_Generator.get(), &CGenerateEvent::newEvent, m_Runner.get(),
            &CGeneratedEventRunner::onNewEvent, Qt::DirectConnection));
    if (count > 1)
        QVERIFY(CGuardedHandOver::connect(m_Generator.get(), &CGenerateEvent::newEvent, &other,
            &CGeneratedEventRunner::onNewEvent, Qt::DirectConnection));
    act(QStringLiteral("trashFile"), m_Space);
    QCOMPARE(m_Runner->classTypes, count > 0 ? QList<int> {2} : QList<int>());
    QCOMPARE(other.classTypes, count > 1 ? QList<int> {2} : QList<int>());
    // Without the synchroniser the row waits for it; with it the row is done.
    QCOMPARE(rowCount("tbl_eventin"), count > 0 ? 0 : 1);
    QCOMPARE(QFileInfo::exists(root() + "docs/a.txt"), count == 0);
    m_Generator.reset();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

QTEST_MAIN(TstEventGen)
#include "tst_eventgen.moc"
