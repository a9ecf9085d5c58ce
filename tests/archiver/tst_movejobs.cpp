// Moves and renames reported by the watcher or a scan: recorded only when the source is gone, the
// target is there and the database's source entry is the item now at the target; a clash with the
// entry recorded at the target is resolved on disk under a clash name. A space whose root is away
// and a target folder that became a link out of the space change nothing. Real database, real
// space folders.
#include "ArchiverSupport.h"
#include "DelMoveSupport.h"
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "archiver/CArchiver.h"
#include "archiver/CFSJobArchiver.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "jobs/CArchiveJob.h"
#include "misc/CPathOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace ArchiverTest;
using namespace DelMoveTest;

namespace {

typedef CModuleTypes M;
typedef CFSJobTypes T;

const QDateTime cTargetTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);

CArchiveJob *moveJob(int type, quint32 spaceID, quint64 fsID, const QString &sourcePath,
    const QString &sourceName, const QString &targetPath, const QString &targetName)
{
    CArchiveJob *job = CFSJobTypes::isDirectoryType(type)
        ? CArchiveJob::mkMoveAndRenameDirectoryJob(
            spaceID, fsID, M::eWatcher, sourcePath, targetPath, sourceName, targetName)
        : CArchiveJob::mkMoveAndRenameFileJob(
            spaceID, fsID, M::eWatcher, sourcePath, targetPath, sourceName, targetName);
    job->m_JobType = CFSJobTypes::_TFSJobType_(type);
    return job;
}

bool copyItem(const QString &from, const QString &to, bool folder)
{
    return folder ? QDir().mkpath(to) : QFile::copy(from, to);
}

bool removeItem(const QString &path, bool folder)
{
    return folder ? QDir(path).removeRecursively() : QFile::remove(path);
}

} // namespace

class TstMoveJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void move_data();
    void move();
    void moveIntoUnrecordedFolderAsksForAScan_data();
    void moveIntoUnrecordedFolderAsksForAScan();
    void moveOfAnUnrecordedSourceAsksForAScan_data();
    void moveOfAnUnrecordedSourceAsksForAScan();
    void placeTakenOrTemporaryStep_data();
    void placeTakenOrTemporaryStep();
    void notAMoveIsRefused();
    void lostCommitAnswerRecordsOnce_data();
    void lostCommitAnswerRecordsOnce();
    void unavailableRootMovesNothing();
    void linkedTargetFolderTouchesNothingOutside();
    void createOfAMovedKnownFileIsAMove_data();
    void createOfAMovedKnownFileIsAMove();

private:
    // A fresh space holding, on disk and recorded with their file-system ids, /a.txt, the folder
    // /d with /d/in.txt, and the empty folder /t.
    quint32 freshSpace(const QString &name);
    QStringList rows(quint32 spaceID) const;
    DBAPITest::SSeeded seed(quint32 spaceID, const QList<DBAPITest::SSeed> &rows);

    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CArchiver> m_Archiver;
    CTestClock m_Clock;
    int m_Spaces = 0;
    int m_Seeds = 0;
};

void TstMoveJobs::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<CArchiverFixture>("movejobs");
    QVERIFY(m_Fixture->isValid());
    QV2GlobalData()->setLocalUserName(QStringLiteral("tester"));
}

void TstMoveJobs::init()
{
    m_Archiver = std::make_unique<CArchiver>(CArchiver::eWithoutWorkers);
    m_Archiver->setClock(m_Clock.clock());
}

void TstMoveJobs::cleanupTestCase()
{
    m_Archiver.reset();
    m_Fixture.reset();
}

DBAPITest::SSeeded TstMoveJobs::seed(quint32 spaceID, const QList<DBAPITest::SSeed> &rows)
{
    return m_Fixture->db().seed(rows, spaceID);
}

quint32 TstMoveJobs::freshSpace(const QString &name)
{
    SSpace space;
    space.name = QStringLiteral("%1-%2").arg(name).arg(++m_Spaces);
    space.globalId = QByteArray("GM") + QByteArray::number(m_Spaces);
    const quint32 spaceID = m_Fixture->addSpace(space);
    if (!spaceID || !m_Fixture->writeFile(spaceID, "/", "a.txt", "alpha")
        || !m_Fixture->writeFile(spaceID, "/d/", "in.txt", "inner")
        || !m_Fixture->makeFolder(spaceID, "/", "t"))
        return 0;
    const QByteArray gid = space.globalId;
    auto fsid = [&](const QString &path, const QString &item) {
        return fsId(m_Fixture->absolutePath(spaceID, path, item));
    };
    DBAPITest::SSeed d = DBAPITest::dir("/", "d", gid + "-d");
    d.fsid = fsid("/", "d");
    DBAPITest::SSeed t = DBAPITest::dir("/", "t", gid + "-t");
    t.fsid = fsid("/", "t");
    const DBAPITest::SSeeded seeded = seed(spaceID,
        {DBAPITest::file("/", "a.txt", gid + "-a", 0, fsid("/", "a.txt")), d,
            DBAPITest::file("/d/", "in.txt", gid + "-in", 0, fsid("/d/", "in.txt")), t});
    return seeded.spaceId == spaceID ? spaceID : 0;
}

QStringList TstMoveJobs::rows(quint32 spaceID) const
{
    return m_Fixture->db().rows(
        QStringLiteral("SELECT Path, Name, Flags, FSID FROM tbl_file WHERE SpaceID = %1 ORDER BY ID")
            .arg(spaceID));
}

void TstMoveJobs::move_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("sourcePath");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("targetPath");
    QTest::addColumn<QString>("targetName");
    // What the disk did: "moved", "copied" (the source stays), "vanished" (no target either),
    // "other" (the source is gone and a different item stands at the target).
    QTest::addColumn<QString>("disk");
    // What the database already holds at the target: "", "folder", "file" (another item),
    // "same" (an entry of the moved item itself), "replaced" (an item the move replaced on disk);
    // "folder, no work area" without the folder of the safe renames, "folder, user with a
    // separator" with a local user name that would lead out of the space as folder levels.
    QTest::addColumn<QString>("atTarget");
    QTest::addColumn<bool>("afterFailure");
    // "recorded", "unchanged", "clash" (renamed on disk, database unchanged), "stale" (database
    // unchanged but for the file-system id of the replaced entry).
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("scan");
    QTest::addColumn<QString>("event");

    // Recorded: source gone, target there, the source entry is the item.
    QTest::newRow("rename file") << int(T::eRenameFile) << "/"
                                 << "a.txt"
                                 << "/"
                                 << "b.txt"
                                 << "moved"
                                 << "" << false << "recorded" << true << false << "FileRenamed";
    QTest::newRow("rename file, case only") << int(T::eRenameFile) << "/"
                                            << "a.txt"
                                            << "/"
                                            << "A.txt"
                                            << "moved"
                                            << "" << false << "recorded" << true << false << "FileRenamed";
    QTest::newRow("rename file, brackets taken literally")
        << int(T::eRenameFile) << "/"
        << "a.txt"
        << "/"
        << "a[1].txt"
        << "moved"
        << "" << false << "recorded" << true << false << "FileRenamed";
    QTest::newRow("rename folder") << int(T::eRenameDirectory) << "/"
                                   << "d"
                                   << "/"
                                   << "e"
                                   << "moved"
                                   << "" << false << "recorded" << true << false << "FolderRenamed";
    QTest::newRow("move file") << int(T::eMoveFile) << "/"
                               << "a.txt"
                               << "/t/"
                               << "a.txt"
                               << "moved"
                               << "" << false << "recorded" << true << false << "FileMoved";
    QTest::newRow("move folder") << int(T::eMoveDirectory) << "/"
                                 << "d"
                                 << "/t/"
                                 << "d"
                                 << "moved"
                                 << "" << false << "recorded" << true << false << "FolderMoved";
    QTest::newRow("move and rename file")
        << int(T::eMoveAndRenameFile) << "/"
        << "a.txt"
        << "/t/"
        << "z.txt"
        << "moved"
        << "" << false << "recorded" << true << false << "FileMovedAndRenamed";
    QTest::newRow("move and rename folder")
        << int(T::eMoveAndRenameDirectory) << "/"
        << "d"
        << "/t/"
        << "e"
        << "moved"
        << "" << false << "recorded" << true << false << "FolderMovedAndRenamed";

    // Disk and database disagree: nothing is recorded, a scan is asked for.
    QTest::newRow("source still there") << int(T::eRenameFile) << "/"
                                        << "a.txt"
                                        << "/"
                                        << "b.txt"
                                        << "copied"
                                        << "" << false << "unchanged" << false << true << "";
    QTest::newRow("folder source still there") << int(T::eMoveDirectory) << "/"
                                               << "d"
                                               << "/t/"
                                               << "d"
                                               << "copied"
                                               << "" << false << "unchanged" << false << true << "";
    QTest::newRow("target vanished too") << int(T::eMoveFile) << "/"
                                         << "a.txt"
                                         << "/t/"
                                         << "a.txt"
                                         << "vanished"
                                         << "" << false << "unchanged" << false << true << "";
    QTest::newRow("another item at the target") << int(T::eRenameFile) << "/"
                                                << "a.txt"
                                                << "/"
                                                << "b.txt"
                                                << "other"
                                                << "" << false << "unchanged" << false << true << "";
    QTest::newRow("disagreement of a job from a scan") << int(T::eRenameFile) << "/"
                                                       << "a.txt"
                                                       << "/"
                                                       << "b.txt"
                                                       << "copied"
                                                       << "" << true << "unchanged" << false << false << "";
    // Not dropped: the scan records the item where it stands (more forms below).
    QTest::newRow("source unknown to the database") << int(T::eRenameFile) << "/"
                                                    << "new.txt"
                                                    << "/"
                                                    << "new2.txt"
                                                    << "moved"
                                                    << "" << false << "unchanged" << false << true << "";

    // An entry at the target.
    QTest::newRow("file onto a recorded folder") << int(T::eMoveFile) << "/"
                                                 << "a.txt"
                                                 << "/t/"
                                                 << "a.txt"
                                                 << "moved"
                                                 << "folder" << false << "clash" << true << false << "";
    QTest::newRow("folder onto a recorded file") << int(T::eMoveDirectory) << "/"
                                                 << "d"
                                                 << "/t/"
                                                 << "d"
                                                 << "moved"
                                                 << "file" << false << "clash" << true << false << "";
    QTest::newRow("clash rename fails")
        << int(T::eMoveFile) << "/"
        << "a.txt"
        << "/t/"
        << "a.txt"
        << "moved"
        << "folder, no work area" << false << "unchanged" << false << true << "";
    QTest::newRow("clash name with a separator")
        << int(T::eMoveFile) << "/"
        << "a.txt"
        << "/t/"
        << "a.txt"
        << "moved"
        << "folder, user with a separator" << false << "clash" << true << false << "";
    QTest::newRow("target already recorded as the item")
        << int(T::eMoveFile) << "/"
        << "a.txt"
        << "/t/"
        << "a.txt"
        << "moved"
        << "same" << false << "unchanged" << true << true << "";
    QTest::newRow("renamed over a recorded file") << int(T::eRenameFile) << "/"
                                                  << "a.txt"
                                                  << "/"
                                                  << "b.txt"
                                                  << "moved"
                                                  << "replaced" << false << "stale" << true << true << "";
}

void TstMoveJobs::move()
{
    QFETCH(int, type);
    QFETCH(QString, sourcePath);
    QFETCH(QString, sourceName);
    QFETCH(QString, targetPath);
    QFETCH(QString, targetName);
    QFETCH(QString, disk);
    QFETCH(QString, atTarget);
    QFETCH(bool, afterFailure);
    QFETCH(QString, outcome);
    QFETCH(bool, result);
    QFETCH(bool, scan);
    QFETCH(QString, event);

    const quint32 spaceID = freshSpace(QStringLiteral("move"));
    QVERIFY(spaceID);
    const bool folder = CFSJobTypes::isDirectoryType(type);
    const QString source = m_Fixture->absolutePath(spaceID, sourcePath, sourceName);
    const QString target = m_Fixture->absolutePath(spaceID, targetPath, targetName);
    const QByteArray tag = QByteArray::number(++m_Seeds);
    if (!QFileInfo::exists(source))
        QVERIFY(m_Fixture->writeFile(spaceID, sourcePath, sourceName, "unknown"));
    // The item the target's entry stood for, replaced on disk by the move.
    if (atTarget == QLatin1String("replaced")) {
        QVERIFY(m_Fixture->writeFile(spaceID, targetPath, targetName, "replaced"));
        QVERIFY(seed(spaceID, {DBAPITest::file(targetPath, targetName, "R" + tag, 0, fsId(target))}).spaceId);
    }

    if (disk == QLatin1String("moved")) {
        QCOMPARE(
            std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()), 0);
    } else if (disk == QLatin1String("copied")) {
        QVERIFY(copyItem(source, target, folder));
    } else if (disk == QLatin1String("vanished")) {
        QVERIFY(removeItem(source, folder));
    } else if (disk == QLatin1String("other")) {
        QVERIFY(copyItem(source, target, folder));
        QVERIFY(removeItem(source, folder));
    }
    // The job carries the file-system id of what stands at the target (none when nothing does).
    const quint64 targetFSID = fsId(target);
    QVERIFY(targetFSID || disk == QLatin1String("vanished"));

    if (atTarget.startsWith(QLatin1String("folder")))
        QVERIFY(seed(spaceID, {DBAPITest::dir(targetPath, targetName, "F" + tag)}).spaceId);
    else if (atTarget == QLatin1String("file"))
        QVERIFY(
            seed(spaceID, {DBAPITest::file(targetPath, targetName, "G" + tag, 0, targetFSID + 1)}).spaceId);
    else if (atTarget == QLatin1String("same"))
        QVERIFY(seed(spaceID, {DBAPITest::file(targetPath, targetName, "S" + tag, 0, targetFSID)}).spaceId);
    // The work area of the safe renames.
    const QString workArea = m_Fixture->spaceRoot(spaceID) + QV2GlobalData()->localXChangeInFolder();
    if (atTarget != QLatin1String("folder, no work area"))
        QVERIFY(QDir().mkpath(workArea));
    const bool unsafeUser = atTarget == QLatin1String("folder, user with a separator");
    const QString userName = unsafeUser ? QStringLiteral("/../../../escaped") : QStringLiteral("tester");
    QV2GlobalData()->setLocalUserName(userName);
    // The user's name never adds a folder level to the clash name.
    const QString clashName = CPathOperations::mkArchiverNameClashFileName(targetName, cTargetTime, userName);
    QVERIFY(!clashName.contains(QLatin1Char('/')));
    if (unsafeUser)
        QVERIFY(
            QDir().mkpath(m_Fixture->absolutePath(spaceID, targetPath, QStringLiteral("a(250304050607-"))));
    if (QFileInfo::exists(target))
        QVERIFY(setModified(target, cTargetTime));
    const QStringList before = rows(spaceID);

    CArchiveJob *job = moveJob(type, spaceID, targetFSID, sourcePath, sourceName, targetPath, targetName);
    job->m_IsScanAfterFailure = afterFailure;
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    worker.hold(job);
    QCOMPARE(worker.processMoveAndOrRenameJob(), result);
    QVERIFY(!worker.waits());
    worker.stopProcessing();
    QV2GlobalData()->setLocalUserName(QStringLiteral("tester"));

    QCOMPARE(told.scans(), scan ? 1 : 0);
    QVERIFY(told.scansAreWholeSpaceAfterFailure(m_Fixture->spaceRoot(spaceID)));
    QCOMPARE(told.trashSummaries(), QStringList());

    if (outcome == QLatin1String("recorded")) {
        QVERIFY(!m_Fixture->isLiveEntry(spaceID, sourcePath, sourceName));
        QVERIFY(m_Fixture->isLiveEntry(spaceID, targetPath, targetName));
        if (folder) {
            // The content went along.
            QVERIFY(m_Fixture->isLiveEntry(spaceID, targetPath + targetName + QStringLiteral("/"), "in.txt"));
            QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/d/", "in.txt"));
        }
        QCOMPARE(rows(spaceID).size(), before.size());
        QCOMPARE(told.events().size(), 1);
        QVERIFY2(
            told.events().first().startsWith(event + QLatin1Char(' ')), qPrintable(told.events().first()));
        QCOMPARE(told.eventsStarted(), 1);
        QCOMPARE(told.refreshedPaths(), (QStringList {sourcePath, targetPath}));
        QCOMPARE(told.collisions(), QStringList());
        return;
    }

    QCOMPARE(told.events(), QStringList());
    QCOMPARE(told.refreshedPaths(), QStringList());
    if (outcome == QLatin1String("stale")) {
        // The replaced entry now stands for the item on disk; the scan asked for records the rest.
        QStringList expected = before;
        const QString replacedRow = expected.last();
        expected.last()
            = replacedRow.left(replacedRow.lastIndexOf(QLatin1Char('|')) + 1) + QString::number(targetFSID);
        QCOMPARE(rows(spaceID), expected);
        return;
    }
    QCOMPARE(rows(spaceID), before);
    if (outcome == QLatin1String("clash")) {
        QCOMPARE(told.collisions(), QStringList {targetPath + targetName});
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(fsId(m_Fixture->absolutePath(spaceID, targetPath, clashName)), targetFSID);
        // Nothing landed beside the space.
        QCOMPARE(
            QDir(m_Fixture->spaceRoot(spaceID) + QStringLiteral("..")).entryList(QDir::Files), QStringList());
    } else if (atTarget.startsWith(QLatin1String("folder, "))) {
        // The collision was told, but the item stays where it is and nothing else appeared.
        QCOMPARE(told.collisions(), QStringList {targetPath + targetName});
        QCOMPARE(fsId(target), targetFSID);
        QVERIFY(!QFileInfo::exists(m_Fixture->absolutePath(spaceID, targetPath, clashName)));
    } else {
        QCOMPARE(told.collisions(), QStringList());
    }
}

// The folder the item went into has no row yet (its own job comes later or failed): nothing is
// recorded, and a scan is asked for, which finds the item again once the folder is recorded.
void TstMoveJobs::moveIntoUnrecordedFolderAsksForAScan_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("sourcePath");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<bool>("afterFailure");
    QTest::addColumn<bool>("scan");

    QTest::newRow("file") << int(T::eMoveFile) << "/"
                          << "a.txt"
                          << "a.txt" << false << true;
    QTest::newRow("file, moved and renamed") << int(T::eMoveAndRenameFile) << "/d/"
                                             << "in.txt"
                                             << "z.txt" << false << true;
    QTest::newRow("folder") << int(T::eMoveDirectory) << "/"
                            << "d"
                            << "d" << false << true;
    // A job of a scan after a failure asks for no further scan; the next scan finds it.
    QTest::newRow("file, from a scan after a failure") << int(T::eMoveFile) << "/"
                                                       << "a.txt"
                                                       << "a.txt" << true << false;
}

void TstMoveJobs::moveIntoUnrecordedFolderAsksForAScan()
{
    QFETCH(int, type);
    QFETCH(QString, sourcePath);
    QFETCH(QString, sourceName);
    QFETCH(QString, targetName);
    QFETCH(bool, afterFailure);
    QFETCH(bool, scan);

    const quint32 spaceID = freshSpace(QStringLiteral("unrecorded"));
    QVERIFY(spaceID);
    QVERIFY(m_Fixture->makeFolder(spaceID, "/t/", "new"));
    const QString targetPath = QStringLiteral("/t/new/");
    const QString target = m_Fixture->absolutePath(spaceID, targetPath, targetName);
    QCOMPARE(
        std::rename(QFile::encodeName(m_Fixture->absolutePath(spaceID, sourcePath, sourceName)).constData(),
            QFile::encodeName(target).constData()),
        0);
    const QStringList before = rows(spaceID);

    CArchiveJob *job = moveJob(type, spaceID, fsId(target), sourcePath, sourceName, targetPath, targetName);
    job->m_IsScanAfterFailure = afterFailure;
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    worker.hold(job);
    QVERIFY(!worker.processMoveAndOrRenameJob());
    QVERIFY(!worker.waits());
    worker.stopProcessing();

    QCOMPARE(told.scans(), scan ? 1 : 0);
    QVERIFY(told.scansAreWholeSpaceAfterFailure(m_Fixture->spaceRoot(spaceID)));
    QCOMPARE(told.events(), QStringList());
    QCOMPARE(told.collisions(), QStringList());
    QCOMPARE(rows(spaceID), before);
}

// The item moved was never recorded at its source (its creation not recorded yet, or its row
// moved on by a job that came first): nothing is recorded, no critical line, and a scan is asked
// for, which records the item where it stands now.
void TstMoveJobs::moveOfAnUnrecordedSourceAsksForAScan_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("targetPath");
    QTest::addColumn<QString>("targetName");

    QTest::newRow("file moved") << int(T::eMoveFile) << false << "/t/"
                                << "u.txt";
    QTest::newRow("folder renamed") << int(T::eRenameDirectory) << true << "/"
                                    << "u2";
    QTest::newRow("folder moved and renamed") << int(T::eMoveAndRenameDirectory) << true << "/t/"
                                              << "u2";
}

void TstMoveJobs::moveOfAnUnrecordedSourceAsksForAScan()
{
    QFETCH(int, type);
    QFETCH(bool, folder);
    QFETCH(QString, targetPath);
    QFETCH(QString, targetName);

    const quint32 spaceID = freshSpace(QStringLiteral("unknownsource"));
    QVERIFY(spaceID);
    const QString sourceName = folder ? QStringLiteral("u") : QStringLiteral("u.txt");
    QVERIFY(folder ? m_Fixture->makeFolder(spaceID, "/", sourceName)
                   : m_Fixture->writeFile(spaceID, "/", sourceName, "unrecorded"));
    const QString target = m_Fixture->absolutePath(spaceID, targetPath, targetName);
    QCOMPARE(std::rename(QFile::encodeName(m_Fixture->absolutePath(spaceID, "/", sourceName)).constData(),
                 QFile::encodeName(target).constData()),
        0);
    const QStringList before = rows(spaceID);

    TestSupport::LogCapture log;
    CArchiveJob *job = moveJob(type, spaceID, fsId(target), "/", sourceName, targetPath, targetName);
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    worker.hold(job);
    QVERIFY(!worker.processMoveAndOrRenameJob());
    QVERIFY(!worker.waits());
    worker.stopProcessing();

    QCOMPARE(log.lines(QtCriticalMsg), QStringList());
    QVERIFY(log.contains(QStringLiteral("does not know at its source")));
    QCOMPARE(told.scans(), 1);
    QVERIFY(told.scansAreWholeSpaceAfterFailure(m_Fixture->spaceRoot(spaceID)));
    QCOMPARE(told.events(), QStringList());
    QCOMPARE(rows(spaceID), before);
}

// A source place that another item took (names swapped, a folder moved where another one stood)
// does not stop the move; a step through a temporary name records the name in the rows only,
// checked against the item's place on disk, and never renames anything on disk.
void TstMoveJobs::placeTakenOrTemporaryStep_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("targetName");
    // Where the item stands on disk afterwards; for a temporary step its place, else the target.
    QTest::addColumn<QString>("diskName");
    QTest::addColumn<bool>("temporary");
    // "taken": another item at the source; "clear": nothing there; "row": the target name is
    // taken in the rows; "elsewhere": the disk place holds another item.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("recorded");

    QTest::newRow("file renamed, its place taken") << int(T::eRenameFile) << "a.txt"
                                                   << "b.txt"
                                                   << "b.txt" << false << "taken" << true;
    QTest::newRow("folder renamed, its place taken") << int(T::eRenameDirectory) << "d"
                                                     << "e"
                                                     << "e" << false << "taken" << true;
    QTest::newRow("folder renamed, its place and the target taken in the rows")
        << int(T::eRenameDirectory) << "d"
        << "t"
        << "t" << false << "row" << false;
    QTest::newRow("folder through a temporary name") << int(T::eRenameDirectory) << "d"
                                                     << "d.qvmove-1"
                                                     << "e" << true << "clear" << true;
    QTest::newRow("folder through a temporary name, its place taken") << int(T::eRenameDirectory) << "d"
                                                                      << "d.qvmove-1"
                                                                      << "e" << true << "taken" << true;
    QTest::newRow("file through a temporary name") << int(T::eRenameFile) << "a.txt"
                                                   << "a.txt.qvmove-1"
                                                   << "b.txt" << true << "taken" << true;
    QTest::newRow("temporary name taken in the rows") << int(T::eRenameDirectory) << "d"
                                                      << "t"
                                                      << "e" << true << "clear" << false;
    QTest::newRow("temporary step, another item at the place") << int(T::eRenameDirectory) << "d"
                                                               << "d.qvmove-1"
                                                               << "e" << true << "elsewhere" << false;
}

void TstMoveJobs::placeTakenOrTemporaryStep()
{
    QFETCH(int, type);
    QFETCH(QString, sourceName);
    QFETCH(QString, targetName);
    QFETCH(QString, diskName);
    QFETCH(bool, temporary);
    QFETCH(QString, situation);
    QFETCH(bool, recorded);

    const quint32 spaceID = freshSpace(QStringLiteral("taken"));
    QVERIFY(spaceID);
    const bool folder = CFSJobTypes::isDirectoryType(type);
    const QString source = m_Fixture->absolutePath(spaceID, "/", sourceName);
    const QString onDisk = m_Fixture->absolutePath(spaceID, "/", diskName);
    if (situation == QLatin1String("row")) {
        // The target folder is recorded and the item moved onto it on disk.
        QVERIFY(QDir(m_Fixture->absolutePath(spaceID, "/", "t")).removeRecursively());
    }
    QCOMPARE(std::rename(QFile::encodeName(source).constData(), QFile::encodeName(onDisk).constData()), 0);
    const quint64 fsID = fsId(onDisk);
    if (situation == QLatin1String("taken") || situation == QLatin1String("row"))
        QVERIFY(folder ? QDir().mkpath(source) : m_Fixture->writeFile(spaceID, "/", sourceName, "another"));
    if (situation == QLatin1String("elsewhere")) {
        // Made before the item leaves, so that it cannot be given the item's inode number.
        const QString other = onDisk + QStringLiteral("-other");
        QVERIFY(QDir().mkpath(other));
        QVERIFY(QDir(onDisk).removeRecursively());
        QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(onDisk).constData()), 0);
    }
    const QStringList before = rows(spaceID);

    CArchiveJob *job = moveJob(type, spaceID, fsID, "/", sourceName, "/", targetName);
    if (temporary) {
        job->m_DiskPath = QStringLiteral("/");
        job->m_DiskName = diskName;
    }
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    worker.hold(job);
    QCOMPARE(worker.processMoveAndOrRenameJob(), recorded);
    worker.stopProcessing();

    // The disk is never touched: the item stays at its place, nothing takes the temporary name.
    QCOMPARE(situation == QLatin1String("elsewhere") ? fsID != fsId(onDisk) : fsId(onDisk) == fsID, true);
    if (temporary && targetName != QLatin1String("t"))
        QVERIFY(!QFileInfo::exists(m_Fixture->absolutePath(spaceID, "/", targetName)));
    QCOMPARE(told.collisions(), QStringList());
    if (!recorded) {
        QCOMPARE(told.scans(), 1);
        QCOMPARE(rows(spaceID), before);
        QCOMPARE(told.events(), QStringList());
        return;
    }
    QCOMPARE(told.scans(), 0);
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/", sourceName));
    QVERIFY(m_Fixture->isLiveEntry(spaceID, "/", targetName));
    if (folder)
        QVERIFY(m_Fixture->isLiveEntry(
            spaceID, QStringLiteral("/") + targetName + QStringLiteral("/"), "in.txt"));
    QCOMPARE(told.events().size(), 1);
    QVERIFY2(told.events().first().startsWith(
                 folder ? QStringLiteral("FolderRenamed ") : QStringLiteral("FileRenamed ")),
        qPrintable(told.events().first()));
}

// The answer of the commit that records a move is lost: the commit, found committed, is done. The
// move is recorded once, told once, and no job is kept for another try.
void TstMoveJobs::lostCommitAnswerRecordsOnce_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<QString>("event");
    QTest::newRow("rename file") << int(T::eRenameFile) << "b.txt"
                                 << "FileRenamed";
    QTest::newRow("rename folder") << int(T::eRenameDirectory) << "e"
                                   << "FolderRenamed";
}

void TstMoveJobs::lostCommitAnswerRecordsOnce()
{
    QFETCH(int, type);
    QFETCH(QString, targetName);
    QFETCH(QString, event);
    const quint32 spaceID = freshSpace(QStringLiteral("lost"));
    QVERIFY(spaceID);
    const bool folder = CFSJobTypes::isDirectoryType(type);
    const QString sourceName = folder ? QStringLiteral("d") : QStringLiteral("a.txt");
    const QString source = m_Fixture->absolutePath(spaceID, "/", sourceName);
    const QString target = m_Fixture->absolutePath(spaceID, "/", targetName);
    QCOMPARE(std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()), 0);
    QVERIFY(QDir().mkpath(m_Fixture->spaceRoot(spaceID) + QV2GlobalData()->localXChangeInFolder()));
    const QStringList before = rows(spaceID);

    CArchiveJob *job = moveJob(type, spaceID, fsId(target), "/", sourceName, "/", targetName);
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    int lost = 0;
    worker.dataBase()->dbConnection().setLostAnswerHook([&lost](const QString &statement, int) {
        if (lost > 0 || statement != QLatin1String("COMMIT"))
            return QSqlError();
        ++lost;
        return QSqlError(QStringLiteral("injected"), QStringLiteral("answer lost"), QSqlError::StatementError,
            QStringLiteral("2013"));
    });
    TestSupport::LogCapture log;
    worker.hold(job);
    const bool result = worker.processMoveAndOrRenameJob();
    worker.dataBase()->dbConnection().setLostAnswerHook(CDBConnection::FaultHook());
    QCOMPARE(lost, 1);
    QVERIFY(result);
    QVERIFY(!worker.waits());
    worker.stopProcessing();
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/", sourceName));
    QVERIFY(m_Fixture->isLiveEntry(spaceID, "/", targetName));
    QCOMPARE(rows(spaceID).size(), before.size());
    QCOMPARE(told.events().size(), 1);
    QVERIFY2(told.events().first().startsWith(event + QLatin1Char(' ')), qPrintable(told.events().first()));
    QCOMPARE(told.eventsStarted(), 1);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

void TstMoveJobs::notAMoveIsRefused()
{
    const quint32 spaceID = freshSpace(QStringLiteral("notmove"));
    QVERIFY(spaceID);
    const QStringList before = rows(spaceID);
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    worker.hold(CArchiveJob::mkDeleteFileJob(spaceID, 0, M::eWatcher, "/", "a.txt", cTargetTime));
    const std::unique_ptr<CException> e = TestSupport::thrown([&] { worker.processMoveAndOrRenameJob(); });
    QVERIFY(e);
    QVERIFY(QString::fromUtf8(e->what()).contains(QStringLiteral("m_CurrentJob->isMoveAndOrRenameJob()")));
    worker.stopProcessing();
    QCOMPARE(rows(spaceID), before);
}

void TstMoveJobs::unavailableRootMovesNothing()
{
    const quint32 spaceID = freshSpace(QStringLiteral("lostroot"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    const quint64 fsid = fsId(root + QStringLiteral("a.txt"));
    const QStringList before = rows(spaceID);
    // An empty mount point: the space's items are not gone, the disk is.
    QVERIFY(QDir(root).removeRecursively());
    QVERIFY(QDir().mkpath(root));

    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    worker.hold(moveJob(T::eMoveFile, spaceID, fsid, "/", "a.txt", "/t/", "a.txt"));
    QVERIFY(!worker.processMoveAndOrRenameJob());
    QVERIFY(worker.waits());
    QVERIFY(worker.job());
    worker.stopProcessing();
    QVERIFY(told.silent());
    QCOMPARE(rows(spaceID), before);
}

void TstMoveJobs::linkedTargetFolderTouchesNothingOutside()
{
    const quint32 spaceID = freshSpace(QStringLiteral("linkedtarget"));
    QVERIFY(spaceID);
    // The folder /t became a link to a folder outside the space that holds an a.txt, and the
    // database records a folder /t/a.txt: a clash there would rename the file outside.
    const QString outside = m_Fixture->tempPath(QStringLiteral("outside-%1/").arg(spaceID));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("a.txt"), "keep me"));
    const quint64 outsideFSID = fsId(outside + QStringLiteral("a.txt"));
    const QString t = m_Fixture->absolutePath(spaceID, "/", "t");
    QVERIFY(QDir(t).removeRecursively());
    QVERIFY(QFile::link(QDir::cleanPath(outside), t));
    QVERIFY(seed(spaceID, {DBAPITest::dir("/t/", "a.txt", "FL" + QByteArray::number(spaceID))}).spaceId);
    QVERIFY(QFile::remove(m_Fixture->absolutePath(spaceID, "/", "a.txt")));
    QVERIFY(QDir().mkpath(m_Fixture->spaceRoot(spaceID) + QV2GlobalData()->localXChangeInFolder()));
    const QStringList before = rows(spaceID);

    m_Archiver->onNewArchiveJob(moveJob(T::eMoveFile, spaceID, outsideFSID, "/", "a.txt", "/t/", "a.txt"));
    m_Archiver->onNewArchiveJob(
        moveJob(T::eMoveAndRenameFile, spaceID, outsideFSID, "/", "a.txt", "/t/", "b.txt"));
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    QVERIFY(runWorkerOnce(worker));

    QCOMPARE(told.events(), QStringList());
    QCOMPARE(told.collisions(), QStringList());
    QCOMPARE(rows(spaceID), before);
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList {QStringLiteral("a.txt")});
    QCOMPARE(TestSupport::readFile(outside + QStringLiteral("a.txt")), QByteArray("keep me"));
    QCOMPARE(m_Archiver->getArchiveJobCount(), 0);
}

// A file the program had just written and the user moved at once reaches the archiver as a
// creation at its new place (the rule engine joined the two notifications): the entry recorded
// with the file's id at the old place follows it, unless that place still holds the file (a
// second link), where the new name is a file of its own.
void TstMoveJobs::createOfAMovedKnownFileIsAMove_data()
{
    QTest::addColumn<QString>("targetPath");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("event");

    QTest::newRow("moved into a folder") << "/t/"
                                         << "a.txt" << false << "FileMoved";
    QTest::newRow("renamed") << "/"
                             << "b.txt" << false << "FileRenamed";
    QTest::newRow("moved and renamed") << "/t/"
                                       << "b.txt" << false << "FileMovedAndRenamed";
    QTest::newRow("a second link to it") << "/t/"
                                         << "a.txt" << true << "";
}

void TstMoveJobs::createOfAMovedKnownFileIsAMove()
{
    QFETCH(QString, targetPath);
    QFETCH(QString, targetName);
    QFETCH(bool, linked);
    QFETCH(QString, event);

    const quint32 spaceID = freshSpace(QStringLiteral("createmoved"));
    QVERIFY(spaceID);
    const QString source = m_Fixture->absolutePath(spaceID, "/", "a.txt");
    const QString target = m_Fixture->absolutePath(spaceID, targetPath, targetName);
    const QString idAt = QStringLiteral(
        "SELECT ID FROM tbl_file WHERE SpaceID = %1 AND Path = '%2' AND Name = '%3' AND Flags IN (0, 4)");
    const QStringList entry
        = m_Fixture->db().rows(idAt.arg(spaceID).arg(QStringLiteral("/"), QStringLiteral("a.txt")));
    QCOMPARE(entry.size(), 1);
    const int moved = linked
        ? ::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData())
        : std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData());
    QCOMPARE(moved, 0);
    const quint64 fsID = fsId(target);
    QVERIFY(fsID);

    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    worker.hold(
        CArchiveJob::mkCreateFileJob(spaceID, fsID, M::eRuleEngine, targetPath, targetName, cTargetTime, 5));
    const bool recorded = worker.processCreateJob();
    worker.stopProcessing();

    const QStringList atTarget = m_Fixture->db().rows(idAt.arg(spaceID).arg(targetPath, targetName));
    if (linked) {
        // The old name still stands for the file: its entry stays where it is.
        QVERIFY(m_Fixture->isLiveEntry(spaceID, "/", "a.txt"));
        QVERIFY(!atTarget.contains(entry.first()));
        for (const QString &told : told.events())
            QVERIFY2(!told.startsWith(QLatin1String("FileMoved"))
                    && !told.startsWith(QLatin1String("FileRenamed")),
                qPrintable(told));
        return;
    }
    QVERIFY(recorded);
    QCOMPARE(told.scans(), 0);
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/", "a.txt"));
    QCOMPARE(atTarget, entry);
    QCOMPARE(told.events().size(), 1);
    QVERIFY2(told.events().first().startsWith(event + QLatin1Char(' ')), qPrintable(told.events().first()));
}

QTEST_MAIN(TstMoveJobs)
#include "tst_movejobs.moc"
