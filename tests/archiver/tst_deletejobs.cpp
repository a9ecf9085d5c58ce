// Deletions reported by the watcher or a scan: what the disk shows at the path now against what
// the database knows decides whether the entry goes into the trash, and a space whose root is away
// never loses an entry. Real database, real space folders.
#include "ArchiverSupport.h"
#include "DelMoveSupport.h"
#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFolderDeleted.h"
#include "TestSupport.h"
#include "archiver/CArchiver.h"
#include "archiver/CFSJobArchiver.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "jobs/CArchiveJob.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;
using namespace DelMoveTest;

namespace {

typedef CModuleTypes M;

// The deletion time the jobs carry (not the time they are worked on).
const QDateTime cDeleted(QDate(2021, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);

// Replaces the item at `path` by a new one of the same kind: created before the old one goes, so
// it never gets the old file-system id back.
bool replaceItem(const QString &path, bool folder)
{
    const QString fresh = path + QStringLiteral(".fresh");
    if (folder) {
        if (!QDir().mkpath(fresh) || !QDir(path).removeRecursively())
            return false;
    } else if (!TestSupport::writeFile(fresh, "fresh content") || !QFile::remove(path)) {
        return false;
    }
    return QFile::rename(fresh, path);
}

bool removeItem(const QString &path, bool folder)
{
    return folder ? QDir(path).removeRecursively() : QFile::remove(path);
}

} // namespace

class TstDeleteJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void deletion_data();
    void deletion();
    void trashSummaryUnreadable();
    void notADeletionIsRefused();
    void unavailableRootTrashesNothing_data();
    void unavailableRootTrashesNothing();
    void linkedParentTrashesNothing();
    void lateRemovalOfAFolderMadeAgain_data();
    void lateRemovalOfAFolderMadeAgain();

private:
    // A fresh space holding, on disk and recorded with their file-system ids, /sub/x.txt (one
    // version of 1234 bytes) and the folder /f with /f/in.txt (one version of 10 bytes).
    quint32 freshSpace(const QString &name);
    QStringList rows(quint32 spaceID) const;

    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CArchiver> m_Archiver;
    CTestClock m_Clock;
    int m_Spaces = 0;
};

void TstDeleteJobs::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<CArchiverFixture>("deletejobs");
    QVERIFY(m_Fixture->isValid());
}

void TstDeleteJobs::init()
{
    m_Archiver = std::make_unique<CArchiver>(CArchiver::eWithoutWorkers);
    m_Archiver->setClock(m_Clock.clock());
}

void TstDeleteJobs::cleanupTestCase()
{
    m_Archiver.reset();
    m_Fixture.reset();
}

quint32 TstDeleteJobs::freshSpace(const QString &name)
{
    SSpace space;
    space.name = QStringLiteral("%1-%2").arg(name).arg(++m_Spaces);
    space.globalId = QByteArray("GD") + QByteArray::number(m_Spaces);
    const quint32 spaceID = m_Fixture->addSpace(space);
    if (!spaceID || !m_Fixture->writeFile(spaceID, "/sub/", "x.txt", "x content")
        || !m_Fixture->writeFile(spaceID, "/f/", "in.txt", "in content"))
        return 0;
    const QByteArray gid = space.globalId;
    auto fsid = [&](const QString &path, const QString &item) {
        return fsId(m_Fixture->absolutePath(spaceID, path, item));
    };
    DBAPITest::SSeed sub = DBAPITest::dir("/", "sub", gid + "-sub");
    sub.fsid = fsid("/", "sub");
    DBAPITest::SSeed f = DBAPITest::dir("/", "f", gid + "-f");
    f.fsid = fsid("/", "f");
    const DBAPITest::SSeeded seeded
        = m_Fixture->db().seed({sub, DBAPITest::file("/sub/", "x.txt", gid + "-x", 0, fsid("/sub/", "x.txt")),
                                   DBAPITest::version(gid + "-x", gid + "-x1", 1, 0, 1234), f,
                                   DBAPITest::file("/f/", "in.txt", gid + "-in", 0, fsid("/f/", "in.txt")),
                                   DBAPITest::version(gid + "-in", gid + "-in1", 1, 0, 10)},
            spaceID);
    return seeded.spaceId == spaceID ? spaceID : 0;
}

QStringList TstDeleteJobs::rows(quint32 spaceID) const
{
    return m_Fixture->db().rows(
        QStringLiteral("SELECT Path, Name, Flags, FSID, COALESCE(TrashTime, '~') FROM tbl_file "
                       "WHERE SpaceID = %1 ORDER BY ID")
            .arg(spaceID));
}

void TstDeleteJobs::deletion_data()
{
    QTest::addColumn<bool>("folder");
    // What the path holds now: "gone", "same" (the recorded item), "other" (a new item of the same
    // kind), "link" (a link to another item of the space), "otherkind" (an item of the other kind).
    QTest::addColumn<QString>("disk");
    // Whether the database knows the item.
    QTest::addColumn<bool>("known");
    // The job came from a scan after a failure.
    QTest::addColumn<bool>("afterFailure");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("trashed");
    QTest::addColumn<bool>("scan");

    QTest::newRow("file gone") << false << "gone" << true << false << true << true << false;
    QTest::newRow("folder gone") << true << "gone" << true << false << true << true << false;
    QTest::newRow("file still there") << false << "same" << true << false << true << false << false;
    QTest::newRow("folder still there") << true << "same" << true << false << true << false << false;
    QTest::newRow("file replaced") << false << "other" << true << false << true << true << false;
    QTest::newRow("folder replaced") << true << "other" << true << false << true << true << false;
    QTest::newRow("file now a link") << false << "link" << true << false << true << true << false;
    QTest::newRow("folder now a link") << true << "link" << true << false << true << true << false;
    QTest::newRow("file now a folder") << false << "otherkind" << true << false << true << true << false;
    QTest::newRow("folder now a file") << true << "otherkind" << true << false << true << true << false;
    QTest::newRow("file unknown, on disk") << false << "same" << false << false << false << false << true;
    QTest::newRow("folder unknown, on disk") << true << "same" << false << false << false << false << true;
    QTest::newRow("unknown, on disk, already scanned")
        << false << "same" << false << true << false << false << false;
    // Nothing there and nothing recorded there (the synchroniser's own removal or move coming
    // back from the watcher): the archive already says so.
    QTest::newRow("file unknown, gone") << false << "gone" << false << false << true << false << false;
    QTest::newRow("folder unknown, gone") << true << "gone" << false << false << true << false << false;
}

void TstDeleteJobs::deletion()
{
    QFETCH(bool, folder);
    QFETCH(QString, disk);
    QFETCH(bool, known);
    QFETCH(bool, afterFailure);
    QFETCH(bool, result);
    QFETCH(bool, trashed);
    QFETCH(bool, scan);

    const quint32 spaceID = freshSpace(QStringLiteral("delete"));
    QVERIFY(spaceID);
    const QString path = folder ? QStringLiteral("/") : QStringLiteral("/sub/");
    QString name = folder ? QStringLiteral("f") : QStringLiteral("x.txt");
    if (!known) {
        // An item the database never heard of.
        name = folder ? QStringLiteral("newdir") : QStringLiteral("new.txt");
        if (disk == QLatin1String("same"))
            QVERIFY(folder ? m_Fixture->makeFolder(spaceID, path, name)
                           : m_Fixture->writeFile(spaceID, path, name, "new"));
    }
    const QString item = m_Fixture->absolutePath(spaceID, path, name);
    if (known && disk == QLatin1String("gone")) {
        QVERIFY(removeItem(item, folder));
    } else if (disk == QLatin1String("other")) {
        QVERIFY(replaceItem(item, folder));
    } else if (disk == QLatin1String("link")) {
        QVERIFY(removeItem(item, folder));
        // A link to an item of the same kind: it counts as nothing there.
        const QString target = folder ? m_Fixture->absolutePath(spaceID, "/", "sub")
                                      : m_Fixture->absolutePath(spaceID, "/f/", "in.txt");
        QVERIFY(QFile::link(target, item));
    } else if (disk == QLatin1String("otherkind")) {
        QVERIFY(removeItem(item, folder));
        QVERIFY(folder ? TestSupport::writeFile(item, "a file now") : QDir().mkpath(item));
    }
    const QStringList before = rows(spaceID);

    CArchiveJob *job = folder
        ? CArchiveJob::mkDeleteDirectoryJob(spaceID, 0, M::eWatcher, path, name, cDeleted)
        : CArchiveJob::mkDeleteFileJob(spaceID, 0, M::eWatcher, path, name, cDeleted);
    job->m_IsScanAfterFailure = afterFailure;
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    TestSupport::LogCapture log;
    worker.hold(job);
    QCOMPARE(worker.processDeleteJob(), result);
    QVERIFY(!worker.waits());
    worker.stopProcessing();

    QCOMPARE(told.scans(), scan ? 1 : 0);
    QVERIFY(told.scansAreWholeSpaceAfterFailure(m_Fixture->spaceRoot(spaceID)));
    if (!trashed) {
        QCOMPARE(rows(spaceID), before);
        QCOMPARE(told.events(), QStringList());
        QCOMPARE(told.refreshedPaths(), QStringList());
        QCOMPARE(told.trashSummaries(), QStringList());
        // Never a trashing of what the database does not know, and no alarm for it.
        if (!known && disk == QLatin1String("gone"))
            QCOMPARE(log.lines(QtCriticalMsg), QStringList());
        return;
    }

    // The entry (a folder with its content) is in the trash with the job's deletion time; nothing
    // else changed.
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, path, name));
    QCOMPARE(m_Fixture->trashedEntries(spaceID), folder ? 2 : 1);
    const QStringList trashTimes
        = m_Fixture->db().rows(QStringLiteral("SELECT TrashTime FROM tbl_file "
                                              "WHERE SpaceID = %1 AND TrashTime IS NOT NULL")
                                   .arg(spaceID));
    QCOMPARE(trashTimes.size(), folder ? 2 : 1);
    for (const QString &time : trashTimes)
        QCOMPARE(time, QString::number(cDeleted.toMSecsSinceEpoch()));
    QVERIFY(m_Fixture->isLiveEntry(spaceID, "/", folder ? "sub" : "f"));

    QCOMPARE(told.events(),
        QStringList {
            (folder ? QStringLiteral("FolderDeleted ") : QStringLiteral("FileDeleted ")) + path + name});
    QCOMPARE(told.eventsStarted(), 1);
    const QDateTime stamp = folder ? static_cast<CEventFolderDeleted *>(told.event(0))->getDeleteTimeStamp()
                                   : static_cast<CEventFileDeleted *>(told.event(0))->getDeleteTimeStamp();
    QCOMPARE(stamp, cDeleted);
    QCOMPARE(told.event(0)->getSpaceID(), spaceID);
    QCOMPARE(told.refreshedPaths(), QStringList {path});
    // Trashed files and the sizes of their versions.
    QCOMPARE(told.trashSummaries(), QStringList {folder ? QStringLiteral("1|10") : QStringLiteral("1|1234")});
    // Whatever stands at the path now was left alone.
    if (disk == QLatin1String("link"))
        QVERIFY(QFileInfo(item).isSymLink());
    if (disk == QLatin1String("other") || disk == QLatin1String("otherkind"))
        QVERIFY(QFileInfo::exists(item));
}

void TstDeleteJobs::trashSummaryUnreadable()
{
    const quint32 spaceID = freshSpace(QStringLiteral("summary"));
    QVERIFY(spaceID);
    {
        CStepProbe worker(m_Archiver.get());
        m_Fixture->prepareWorker(worker);
        CRecorder told(worker);
        worker.signalRefreshTrash(spaceID);
        QCOMPARE(told.trashSummaries(), QStringList {QStringLiteral("0|0")});
        worker.stopProcessing();
    }
    // Every statement fails: the summary cannot be read and nothing is told.
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    worker.setDataBaseHook([](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([](const QString &, int) {
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                QSqlError::StatementError, QStringLiteral("1064"));
        });
    });
    CRecorder told(worker);
    TestSupport::LogCapture log;
    worker.signalRefreshTrash(spaceID);
    QCOMPARE(told.trashSummaries(), QStringList());
    QVERIFY(log.contains(QStringLiteral("getSpaceSummaryDeleted failed.")));
    worker.stopProcessing();
}

void TstDeleteJobs::notADeletionIsRefused()
{
    const quint32 spaceID = freshSpace(QStringLiteral("notdelete"));
    QVERIFY(spaceID);
    const QStringList before = rows(spaceID);
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    worker.hold(CArchiveJob::mkRenameFileJob(spaceID, 0, M::eWatcher, "/sub/", "x.txt", "y.txt"));
    const std::unique_ptr<CException> e = TestSupport::thrown([&] { worker.processDeleteJob(); });
    QVERIFY(e);
    QVERIFY(QString::fromUtf8(e->what()).contains(QStringLiteral("m_CurrentJob->isDeleteJob()")));
    worker.stopProcessing();
    QCOMPARE(rows(spaceID), before);
}

void TstDeleteJobs::unavailableRootTrashesNothing_data()
{
    QTest::addColumn<bool>("rootFolderGone");
    QTest::addColumn<bool>("folder");
    QTest::newRow("root folder gone, file") << true << false;
    QTest::newRow("root folder gone, folder") << true << true;
    QTest::newRow("hidden folder gone, file") << false << false;
    QTest::newRow("hidden folder gone, folder") << false << true;
}

void TstDeleteJobs::unavailableRootTrashesNothing()
{
    QFETCH(bool, rootFolderGone);
    QFETCH(bool, folder);
    const quint32 spaceID = freshSpace(QStringLiteral("lostroot"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    const QStringList before = rows(spaceID);
    // An unmounted disk: the root is gone, or an empty mount point without the hidden folder.
    if (rootFolderGone)
        QVERIFY(QDir(root).removeRecursively());
    else
        QVERIFY(QDir(root + QStringLiteral(".quorvex")).removeRecursively());

    // The step itself refuses, even when reached without the loop's check.
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    worker.hold(folder ? CArchiveJob::mkDeleteDirectoryJob(spaceID, 0, M::eWatcher, "/", "f", cDeleted)
                       : CArchiveJob::mkDeleteFileJob(spaceID, 0, M::eWatcher, "/sub/", "x.txt", cDeleted));
    QVERIFY(!worker.processDeleteJob());
    QVERIFY(worker.waits());
    QVERIFY(worker.job());
    worker.stopProcessing();
    QVERIFY(told.silent());
    QCOMPARE(rows(spaceID), before);
    QCOMPARE(m_Fixture->trashedEntries(spaceID), 0);
}

void TstDeleteJobs::linkedParentTrashesNothing()
{
    const quint32 spaceID = freshSpace(QStringLiteral("linkedparent"));
    QVERIFY(spaceID);
    // The folder /sub was replaced by a link to a folder outside the space that holds an x.txt
    // of its own and a folder f: nothing out there may be looked at as the space's.
    const QString outside = m_Fixture->tempPath(QStringLiteral("outside-%1/").arg(spaceID));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("x.txt"), "keep me"));
    QVERIFY(QDir().mkpath(outside + QStringLiteral("f")));
    const QString sub = m_Fixture->absolutePath(spaceID, "/", "sub");
    QVERIFY(QDir(sub).removeRecursively());
    QVERIFY(QFile::link(QDir::cleanPath(outside), sub));
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::dir("/sub/", "f", "GDF" + QByteArray::number(spaceID))}, spaceID)
                .spaceId);
    const QStringList before = rows(spaceID);

    m_Archiver->onNewArchiveJob(
        CArchiveJob::mkDeleteFileJob(spaceID, 0, M::eWatcher, "/sub/", "x.txt", cDeleted));
    m_Archiver->onNewArchiveJob(
        CArchiveJob::mkDeleteDirectoryJob(spaceID, 0, M::eWatcher, "/sub/", "f", cDeleted));
    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    QVERIFY(runWorkerOnce(worker));

    QCOMPARE(told.events(), QStringList());
    QCOMPARE(rows(spaceID), before);
    QCOMPARE(TestSupport::readFile(outside + QStringLiteral("x.txt")), QByteArray("keep me"));
    QVERIFY(QFileInfo(outside + QStringLiteral("f")).isDir());
    QCOMPARE(m_Archiver->getArchiveJobCount(), 0);
}

QTEST_MAIN(TstDeleteJobs)
#include "tst_deletejobs.moc"

void TstDeleteJobs::lateRemovalOfAFolderMadeAgain_data()
{
    // What the archive recorded of the new folder before the old one's removal came: the new
    // folder taken into the old one's entry (its creation came first), and its new file.
    QTest::addColumn<bool>("takenOver");
    QTest::addColumn<bool>("newFileRecorded");
    // Whether the removal names the folder that stood there (0: it names none).
    QTest::addColumn<bool>("namesTheOldFolder");
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("folderTrashed");
    QTest::newRow("taken over, the new file recorded")
        << true << true << true << "FileDeleted /f/in.txt" << false;
    QTest::newRow("taken over, nothing new recorded")
        << true << false << true << "FileDeleted /f/in.txt" << false;
    QTest::newRow("not taken over, the new file recorded below the old entry")
        << false << true << true << "FileDeleted /f/in.txt" << false;
    // Nothing of the new folder is recorded yet: the old folder goes whole, the new one is
    // recorded by its own creation.
    QTest::newRow("not taken over, nothing new recorded")
        << false << false << true << "FolderDeleted /f" << true;
    QTest::newRow("taken over, the removal names no folder") << true << true << false << "" << false;
}

// A folder moved out of the space is reported removed only once no partner came; a folder made at
// its place meanwhile (with a file in it) may be in the archive already, in the old folder's entry
// or below it. The late removal takes away what went with the old folder and nothing that stands
// on disk: the new folder's file stays live, never in the trash while it stands there.
void TstDeleteJobs::lateRemovalOfAFolderMadeAgain()
{
    QFETCH(bool, takenOver);
    QFETCH(bool, newFileRecorded);
    QFETCH(bool, namesTheOldFolder);
    QFETCH(QString, events);
    QFETCH(bool, folderTrashed);

    SSpace space;
    space.name = QStringLiteral("late-%1").arg(++m_Spaces);
    space.globalId = QByteArray("GL") + QByteArray::number(m_Spaces);
    const quint32 spaceID = m_Fixture->addSpace(space);
    QVERIFY(spaceID);
    QVERIFY(m_Fixture->writeFile(spaceID, "/f/", "in.txt", "in content"));
    const QString folder = m_Fixture->absolutePath(spaceID, "/", "f");
    const quint64 oldFolderID = fsId(folder);
    const quint64 oldFileID = fsId(m_Fixture->absolutePath(spaceID, "/f/", "in.txt"));
    // Moved out of the space, a new folder with a new file made in its place.
    const QString outside = m_Fixture->tempPath(QStringLiteral("moved-out-%1").arg(spaceID));
    QVERIFY(QDir().rename(folder, outside));
    QVERIFY(m_Fixture->writeFile(spaceID, "/f/", "new.txt", "new content"));
    const quint64 newFolderID = fsId(folder);
    QVERIFY(newFolderID != oldFolderID);

    const QByteArray gid = space.globalId;
    DBAPITest::SSeed f = DBAPITest::dir("/", "f", gid + "-f");
    f.fsid = takenOver ? newFolderID : oldFolderID;
    QList<DBAPITest::SSeed> seeds {f, DBAPITest::file("/f/", "in.txt", gid + "-in", 0, oldFileID),
        DBAPITest::version(gid + "-in", gid + "-in1", 1, 0, 10)};
    if (newFileRecorded)
        seeds << DBAPITest::file(
            "/f/", "new.txt", gid + "-new", 0, fsId(m_Fixture->absolutePath(spaceID, "/f/", "new.txt")))
              << DBAPITest::version(gid + "-new", gid + "-new1", 1, 0, 11);
    QCOMPARE(m_Fixture->db().seed(seeds, spaceID).spaceId, spaceID);
    const QStringList before = rows(spaceID);

    CStepProbe worker(m_Archiver.get());
    m_Fixture->prepareWorker(worker);
    CRecorder told(worker);
    worker.hold(CArchiveJob::mkDeleteDirectoryJob(
        spaceID, namesTheOldFolder ? oldFolderID : 0, M::eRuleEngine, "/", "f", cDeleted));
    QVERIFY(worker.processDeleteJob());
    worker.stopProcessing();

    QCOMPARE(told.events().join(QLatin1Char(',')), events);
    QCOMPARE(m_Fixture->isLiveEntry(spaceID, "/", "f"), !folderTrashed);
    QVERIFY(!m_Fixture->isLiveEntry(spaceID, "/f/", "in.txt") || !namesTheOldFolder);
    if (newFileRecorded)
        QVERIFY(m_Fixture->isLiveEntry(spaceID, "/f/", "new.txt"));
    if (!namesTheOldFolder) {
        QCOMPARE(rows(spaceID), before);
        return;
    }
    if (!folderTrashed) {
        // The entry describes the folder that stands there.
        QCOMPARE(m_Fixture->db().rows(QStringLiteral(
                     "SELECT FSID FROM tbl_file WHERE SpaceID = %1 AND Path = '/' AND Name = 'f'")
                                          .arg(spaceID)),
            QStringList {QString::number(newFolderID)});
    }
}
