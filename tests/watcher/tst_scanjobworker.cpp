// The scan worker's own parts: the job loop against the scanner's queue (status reports, a space
// locked by another module, an unknown scan type), the read-in, the walk of a space folder (what
// it lists, a folder it cannot list, a stop), and the driver's pairing and emission order.
#include "ScannerSupport.h"
#include "TestSupport.h"

#include "QV2Interfaces/CFSJobTypes.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsFilter/CFileSystemFilter.h"
#include "jobs/CArchiveJob.h"
#include "scanner/CScanJobWorker.h"
#include "scanner/CScanner.h"
#include "threading/CCallStack.h"
#include "threading/CException.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using ScannerTest::CJobCollector;
using ScannerTest::CScannerFixture;

namespace {

// Upper bound in milliseconds for the semaphore and thread waits of the locked-space test. A
// passing run gets nowhere near it; it only keeps a hung worker from blocking the test without
// end.
const int cWaitMs = 60000;

// Joins path and name as they stand, so a record's path has to end in a slash: "/a/" and "a1.txt"
// give "/a/a1.txt". The result is sorted because a folder lists its entries in no promised order,
// so comparisons with it say nothing about the order of the walk.
QStringList fullPaths(const QList<CQVFileInfo> &records)
{
    QStringList out;
    for (const CQVFileInfo &record : records)
        out.append(record.m_Path + record.m_Name);
    out.sort();
    return out;
}

// Sets only the three fields that the volume test needs; the others keep what the default
// constructor gives them. The path must start and end with a slash.
CQVFileInfo record(const QString &path, const QString &name, bool folder)
{
    CQVFileInfo info;
    info.m_Path = path;
    info.m_Name = name;
    info.m_IsDirectory = folder;
    return info;
}

// Unlike fullPaths this keeps the order of emission, so a comparison checks the sequence too.
// Target and source name are written without a separator: a creation shows its target name alone,
// while a job that carries both names would show them run together.
QString typeNames(const CJobCollector &collector)
{
    QStringList out;
    for (const CJobCollector::SJob &job : collector.jobs())
        out.append(CFSJobTypes::toString(job.type) + QLatin1Char(':') + job.targetName + job.sourceName);
    return out.join(QLatin1Char(' '));
}

} // namespace

// The tests share one fixture and one space, whose tree is built once in initTestCase and must
// stay as it is, since several tests compare its exact content. A test that changes a space or
// needs unrecorded files adds a space of its own. Workers are created per test, so hooks and stop
// requests do not carry over.
class tst_ScanJobWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void walkListsRegularFilesAndFoldersOnly();
    void walkEndsAtAnUnlistableFolderOrAStop_data();
    void walkEndsAtAnUnlistableFolderOrAStop();
    void walkOfARootWithoutItsSpaceFolderFails();
    void recordsOfAnotherVolumeAreLeftOut();
    void replacedFoldersAndFilesArePaired();
    void jobsLeaveInTheFixedOrder();
    void readInMakesFoldersThenFiles();
    void readInOfAnUnavailableSpaceMakesNothing();
    void jobLoopWorksTheQueue();
    void failedScanReportsItsSpaceReady();
    void lockedSpaceGoesBackToTheQueue();
    void deactivatedSpaceIsNotScanned();
    void failedDatabaseReadIsNotAnEmptySpace_data();
    void failedDatabaseReadIsNotAnEmptySpace();

private:
    // Lives from initTestCase to cleanupTestCase; the spaces added by single tests stay in it
    // until then.
    std::unique_ptr<CScannerFixture> m_Fixture;
    CJobCollector m_Collector;
    // The shared space; 0 stands for "no space", which is why the result of addSpace is verified
    // before use.
    quint32 m_Space = 0;
};

// Builds the tree that the expected lists of the other tests are written against: an added entry
// changes those lists as well. If a check fails here, Qt Test runs none of the test functions.
void tst_ScanJobWorker::initTestCase()
{
    m_Fixture = std::make_unique<CScannerFixture>("scanjobworker");
    QVERIFY(m_Fixture->isValid());
    m_Space = m_Fixture->addSpace(QStringLiteral("worker"));
    QVERIFY(m_Space);
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("a"), QStringLiteral("a1.txt"), "a1"));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("a/sub"), QStringLiteral(".hidden"), "hidden"));
    // An empty marker file: the walk with the space's filter leaves it out, the walk without a
    // filter lists it.
    QVERIFY(
        m_Fixture->writeFile(m_Space, QStringLiteral("a"), QStringLiteral("kept.txt.quorvex"), QByteArray()));
    QVERIFY(m_Fixture->writeFile(m_Space, QString(), QStringLiteral("r.txt"), "root"));
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("empty")));
    // Content of the space's own folder, which must not turn up in the listing of the root.
    QVERIFY(
        m_Fixture->writeFile(m_Space, QStringLiteral(".quorvex/.xchgIn"), QStringLiteral("x"), "internal"));
    const QString root = m_Fixture->spaceRoot(m_Space);
    // A named pipe is neither a regular file nor a folder, so no walk may list it. The three links
    // below cover a link to a file, to a folder and to nothing; none is listed or followed, and
    // following the one to /tmp would lead out of the space.
    QCOMPARE(::mkfifo(QFile::encodeName(root + QStringLiteral("a/pipe")).constData(), 0600), 0);
    QCOMPARE(::symlink("a1.txt", QFile::encodeName(root + QStringLiteral("a/link-to-file")).constData()), 0);
    QCOMPARE(::symlink("/tmp", QFile::encodeName(root + QStringLiteral("link-to-folder")).constData()), 0);
    QCOMPARE(::symlink("nowhere", QFile::encodeName(root + QStringLiteral("dangling")).constData()), 0);
}

void tst_ScanJobWorker::cleanupTestCase()
{
    m_Fixture.reset();
}

// Qt Test calls this before each test function and each data row, so job counts start at zero in
// every one of them.
void tst_ScanJobWorker::init()
{
    m_Collector.clear();
}

void tst_ScanJobWorker::walkListsRegularFilesAndFoldersOnly()
{
    CScanJobWorker worker(nullptr, nullptr);
    QList<CQVFileInfo> dirs;
    QList<CQVFileInfo> files;
    QStringList mounts;
    const QString root = m_Fixture->spaceRoot(m_Space);
    // The first argument is the root that the recorded paths are relative to, the second the
    // folder where the walk starts. Here they are the same, so the whole space is listed.
    QCOMPARE(worker.walkFolder(
                 root, root, CFileSystemFilter::instance()->getSpaceFilter(m_Space), dirs, files, mounts),
        CScanJobWorker::eWalkComplete);
    QCOMPARE(fullPaths(dirs),
        (QStringList {QStringLiteral("/a"), QStringLiteral("/a/sub"), QStringLiteral("/empty")}));
    // The hidden file is listed like any other. The marker file in "a", the pipe, the links and
    // the content of the space's own folder are missing on purpose.
    QCOMPARE(fullPaths(files),
        (QStringList {
            QStringLiteral("/a/a1.txt"), QStringLiteral("/a/sub/.hidden"), QStringLiteral("/r.txt")}));
    QVERIFY(mounts.isEmpty());

    // Every record as the one-entry description of the same item gives it.
    for (const CQVFileInfo &walked : dirs + files) {
        bool ok = true;
        const CQVFileInfo described = CQVFileInfo::fromQFileInfo(
            QFileInfo(m_Fixture->absolutePath(m_Space, walked.m_Path, walked.m_Name)), root, ok, false);
        QVERIFY(ok);
        QCOMPARE(walked.m_Path, described.m_Path);
        QCOMPARE(walked.m_Name, described.m_Name);
        QCOMPARE(walked.m_FSID, described.m_FSID);
        QCOMPARE(walked.m_Created, described.m_Created);
        QCOMPARE(walked.m_Modified, described.m_Modified);
        QCOMPARE(walked.m_Size, described.m_Size);
        QCOMPARE(walked.m_IsDirectory, described.m_IsDirectory);
        QCOMPARE(walked.m_Source, 0);
    }

    // A walk of a folder below the root: paths stay relative to the root.
    QCOMPARE(worker.walkFolder(root, root + QStringLiteral("a"), nullptr, dirs, files, mounts),
        CScanJobWorker::eWalkComplete);
    // The lists still held the result of the first walk when they were passed in again. Finding
    // "/a/sub" alone, without "/a" and "/empty", shows that a walk replaces their content and does
    // not append to it.
    QCOMPARE(fullPaths(dirs), QStringList {QStringLiteral("/a/sub")});
    // Without a filter only the space's own folder is left out; marker files are listed.
    QCOMPARE(fullPaths(files),
        (QStringList {QStringLiteral("/a/a1.txt"), QStringLiteral("/a/kept.txt.quorvex"),
            QStringLiteral("/a/sub/.hidden")}));
}

// "blocked" is a path below the space root whose listing is refused; an empty text means the root
// itself. The value "-" matches no folder, so in that row only the stop request can end the walk.
void tst_ScanJobWorker::walkEndsAtAnUnlistableFolderOrAStop_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("result");
    QTest::newRow("root") << QString() << false << int(CScanJobWorker::eWalkListingFailed);
    QTest::newRow("deep folder") << QStringLiteral("a/sub") << false
                                 << int(CScanJobWorker::eWalkListingFailed);
    // A folder without entries that cannot be listed must end the walk as well; taking it for an
    // empty one would hide the failure.
    QTest::newRow("empty folder") << QStringLiteral("empty") << false
                                  << int(CScanJobWorker::eWalkListingFailed);
    QTest::newRow("stop") << QStringLiteral("-") << true << int(CScanJobWorker::eWalkStopped);
    // The hook refuses this path too, as target and scan folder are the same text here. The
    // expected result is still eWalkEntryFailed, which keeps a wrong start folder apart from a
    // folder that cannot be listed.
    QTest::newRow("scan folder outside the space")
        << QStringLiteral("..") << false << int(CScanJobWorker::eWalkEntryFailed);
}

void tst_ScanJobWorker::walkEndsAtAnUnlistableFolderOrAStop()
{
    QFETCH(QString, blocked);
    QFETCH(bool, stop);
    QFETCH(int, result);
    CScanJobWorker worker(nullptr, nullptr);
    QString root = m_Fixture->spaceRoot(m_Space);
    // The hook compares whole texts, so the root loses its trailing slash to match the form in
    // which folders reach the hook. With a root of "/x/worker/", blocking "a/sub" gives the target
    // "/x/worker/a/sub".
    root.chop(1);
    QString scanFolder = root;
    if (blocked == QLatin1String(".."))
        scanFolder = root + QStringLiteral("/..");
    const QString target = blocked.isEmpty() ? root : root + QLatin1Char('/') + blocked;
    // Returning false makes the listing of that folder fail without touching permissions on disk,
    // which would have no effect for a test run as root.
    worker.setListingHook([target](const QString &folder) { return folder != target; });
    // The request is made before the walk starts, so the walk has to look at the flag itself and
    // may not reset it on entry.
    if (stop)
        worker.requestStop();
    QList<CQVFileInfo> dirs;
    QList<CQVFileInfo> files;
    QStringList mounts;
    QCOMPARE(int(worker.walkFolder(root, scanFolder, nullptr, dirs, files, mounts)), result);
    // A stop request holds until it is cleared; after that the worker must be willing to run
    // again, whatever way the walk ended.
    worker.clearStop();
    QVERIFY(worker.keepRunning());
}

// What an unmounted volume leaves behind after the availability check: a root without the
// space's own folder is no listing of the space.
void tst_ScanJobWorker::walkOfARootWithoutItsSpaceFolderFails()
{
    const QString root = m_Fixture->tempPath(QStringLiteral("unmarked")) + QLatin1Char('/');
    // The file can be read and its folder listed, so the failure expected below comes only from
    // the missing folder of the space.
    QVERIFY(TestSupport::writeFile(root + QStringLiteral("a/left.txt"), "left"));
    CScanJobWorker worker(nullptr, nullptr);
    QList<CQVFileInfo> dirs;
    QList<CQVFileInfo> files;
    QStringList mounts;
    QCOMPARE(worker.walkFolder(root, root, nullptr, dirs, files, mounts), CScanJobWorker::eWalkListingFailed);
    // Below the root the walk does not ask for it.
    QCOMPARE(worker.walkFolder(root, root + QStringLiteral("a"), nullptr, dirs, files, mounts),
        CScanJobWorker::eWalkComplete);
    QCOMPARE(fullPaths(files), QStringList {QStringLiteral("/a/left.txt")});
}

// A mount path covers the mount point's own record and everything beneath it. With "/mnt/" the
// records "/mnt", "/mnt/x.txt" and "/mnt/deep/y" go. "/mntx" and "/mnt.txt" merely begin with the
// same letters and stay, as does "/other/mnt", which has the same name in another folder.
void tst_ScanJobWorker::recordsOfAnotherVolumeAreLeftOut()
{
    QList<CQVFileInfo> records {record(QStringLiteral("/"), QStringLiteral("mnt"), true),
        record(QStringLiteral("/mnt/"), QStringLiteral("x.txt"), false),
        record(QStringLiteral("/mnt/deep/"), QStringLiteral("y"), true),
        record(QStringLiteral("/"), QStringLiteral("mntx"), true),
        record(QStringLiteral("/"), QStringLiteral("mnt.txt"), false),
        record(QStringLiteral("/other/"), QStringLiteral("mnt"), false)};
    CScanJobWorker::dropRecordsBelow(records, QStringList {QStringLiteral("/mnt/")});
    QCOMPARE(fullPaths(records),
        (QStringList {QStringLiteral("/mnt.txt"), QStringLiteral("/mntx"), QStringLiteral("/other/mnt")}));
}

// A deletion and a creation with the same path and name are one replacement, not two independent
// jobs. Each half of the test holds one such pair, plus unpaired jobs that must stay where they
// are.
void tst_ScanJobWorker::replacedFoldersAndFilesArePaired()
{
    const QDateTime time = ScannerTest::treeTime();
    CScanJobWorker::SScanData data;
    // Only "b" is both created and deleted. It stands second in both lists, so pairing by position
    // instead of by name would not be enough to tell "z" and "c" apart from it.
    data.dirsCreated << CArchiveJob::mkCreateDirectoryJob(
        1, 30, CModuleTypes::eScanner, QStringLiteral("/"), QStringLiteral("z"), time)
                     << CArchiveJob::mkCreateDirectoryJob(
                            1, 31, CModuleTypes::eScanner, QStringLiteral("/"), QStringLiteral("b"), time);
    data.dirsDeleted << CArchiveJob::mkDeleteDirectoryJob(
        1, 20, CModuleTypes::eScanner, QStringLiteral("/"), QStringLiteral("c"), time)
                     << CArchiveJob::mkDeleteDirectoryJob(
                            1, 21, CModuleTypes::eScanner, QStringLiteral("/"), QStringLiteral("b"), time);
    data.deletedPaths << CPath(QStringLiteral("/b/")) << CPath(QStringLiteral("/c/"));
    CScanJobWorker::pairReplacedDirectories(data);
    QCOMPARE(data.dirsCreated.size(), 1);
    QCOMPARE(data.dirsCreated.at(0)->m_TargetName, QStringLiteral("z"));
    QCOMPARE(data.dirsDeleted.size(), 1);
    QCOMPARE(data.dirsDeleted.at(0)->m_SourceName, QStringLiteral("c"));
    QCOMPARE(data.replacedDirs.size(), 1);
    // The job that moves to replacedDirs is the creation, known by its number 31; the deletion
    // with number 21 is gone.
    QCOMPARE(data.replacedDirs.at(0)->m_TargetFSID, quint64(31));
    // The path of a replaced folder also leaves deletedPaths, because a folder exists there again;
    // "/c/" is really gone and stays.
    QCOMPARE(data.deletedPaths, QSet<CPath> {CPath(QStringLiteral("/c/"))});

    // The size is 3 * 2^31 = 6442450944, more than 32 bits can hold, so a narrowing on the way
    // into the paired job would show up in the check of m_Size.
    data.filesCreated << CArchiveJob::mkCreateFileJob(
        1, 50, CModuleTypes::eScanner, QStringLiteral("/b/"), QStringLiteral("f.txt"), time, qint64(3) << 31);
    data.filesDeleted << CArchiveJob::mkDeleteFileJob(
        1, 40, CModuleTypes::eScanner, QStringLiteral("/b/"), QStringLiteral("g.txt"), time)
                      << CArchiveJob::mkDeleteFileJob(1, 41, CModuleTypes::eScanner, QStringLiteral("/b/"),
                             QStringLiteral("f.txt"), time);
    // The file ID is known only to the deletion, the side that describes the recorded file. The
    // paired job has to take it over, or the new version would lose its link to that file.
    data.filesDeleted.last()->m_FileID = 77;
    CScanJobWorker::pairReplacedFiles(1, data);
    QVERIFY(data.filesCreated.isEmpty());
    QCOMPARE(data.filesDeleted.size(), 1);
    QCOMPARE(data.filesModified.size(), 1);
    const CArchiveJob *version = data.filesModified.at(0);
    QCOMPARE(int(version->m_JobType), int(CFSJobTypes::eModifyFile));
    // The paired job draws on both sides: source FSID 41 and file ID 77 from the deletion, target
    // FSID 50 and the size from the creation.
    QCOMPARE(version->m_SourceFSID, quint64(41));
    QCOMPARE(version->m_TargetFSID, quint64(50));
    QCOMPARE(version->m_FileID, quint32(77));
    QCOMPARE(version->m_Size, qint64(3) << 31);
    // One each of: created folder "z", deleted folder "c", replaced folder "b", deleted file
    // "g.txt" and modified file "f.txt". Paired jobs are counted once.
    QCOMPARE(data.jobCount(), 5);
}

// Each job's name is the position at which it must leave. The lists are filled backwards from 12
// to 01, so the order in which they were filled cannot produce the expected sequence by chance.
void tst_ScanJobWorker::jobsLeaveInTheFixedOrder()
{
    const QDateTime time = ScannerTest::treeTime();
    const auto eScanner = CModuleTypes::eScanner;
    const QString r = QStringLiteral("/");
    CScanJobWorker::SScanData data;
    data.filesModified << CArchiveJob::mkCreateFileVersionJob(
        1, 1, eScanner, r, QStringLiteral("12"), 2, 1, time);
    data.filesCreated << CArchiveJob::mkCreateFileJob(1, 1, eScanner, r, QStringLiteral("11"), time, 1);
    // Replaced folders leave after the deletions, moves and renames, but before created and
    // modified files, so a file inside a replaced folder finds its new folder announced first.
    data.replacedDirs << CArchiveJob::mkCreateDirectoryJob(1, 1, eScanner, r, QStringLiteral("10"), time);
    data.dirsMovedAndRenamed << CArchiveJob::mkMoveAndRenameDirectoryJob(
        1, 1, eScanner, r, QStringLiteral("/x/"), QStringLiteral("o"), QStringLiteral("09"));
    data.dirsMoved << CArchiveJob::mkMoveDirectoryJob(
        1, 1, eScanner, r, QStringLiteral("/x/"), QStringLiteral("08"));
    data.dirsRenamed << CArchiveJob::mkRenameDirectoryJob(
        1, 1, eScanner, r, QStringLiteral("o"), QStringLiteral("07"));
    data.dirsDeleted << CArchiveJob::mkDeleteDirectoryJob(1, 1, eScanner, r, QStringLiteral("06"), time);
    data.filesMovedAndRenamed << CArchiveJob::mkMoveAndRenameFileJob(
        1, 1, eScanner, r, QStringLiteral("/x/"), QStringLiteral("o"), QStringLiteral("05"));
    data.filesMoved << CArchiveJob::mkMoveFileJob(
        1, 1, eScanner, r, QStringLiteral("/x/"), QStringLiteral("04"));
    data.filesRenamed << CArchiveJob::mkRenameFileJob(
        1, 1, eScanner, r, QStringLiteral("o"), QStringLiteral("03"));
    data.dirsCreated << CArchiveJob::mkCreateDirectoryJob(1, 1, eScanner, r, QStringLiteral("02"), time);
    data.filesDeleted << CArchiveJob::mkDeleteFileJob(1, 1, eScanner, r, QStringLiteral("01"), time);

    CScanJobWorker worker(nullptr, nullptr);
    m_Collector.attach(worker);
    // The last argument comes out as the afterFailure flag of each job, which the loop below
    // checks.
    QVERIFY(worker.emitScanResult(1, data, true));
    // Emitting hands the jobs over: the data must not keep them, or they would be emitted or
    // released a second time.
    QCOMPARE(data.jobCount(), 0);
    QStringList order;
    for (const CJobCollector::SJob &job : m_Collector.jobs()) {
        // Deletions have a source name only, so that one is used where the target name is empty.
        order.append(job.targetName.isEmpty() ? job.sourceName : job.targetName);
        QVERIFY(job.afterFailure);
    }
    QCOMPARE(order.join(QLatin1Char(',')), QStringLiteral("01,02,03,04,05,06,07,08,09,10,11,12"));

    // Told to stop: nothing leaves, the jobs stay with the data (and are released with it).
    data.filesCreated << CArchiveJob::mkCreateFileJob(1, 1, eScanner, r, QStringLiteral("13"), time, 1);
    // The collector must stay at the 12 jobs from before, and the one new job must still be
    // counted in the data.
    worker.requestStop();
    QVERIFY(!worker.emitScanResult(1, data, false));
    QCOMPARE(m_Collector.count(), 12);
    QCOMPARE(data.jobCount(), 1);
}

// The folder "a" that is read in gets no job itself, only what lies below it. All folders come
// before all files, so a file never arrives ahead of the folder it belongs to.
void tst_ScanJobWorker::readInMakesFoldersThenFiles()
{
    CScanJobWorker worker(nullptr, nullptr);
    m_Fixture->prepareWorker(worker);
    m_Collector.attach(worker);
    QSignalSpy finished(&worker, &CScanJobWorker::jobFinished);
    // Starts with the opposite of the expected value, so the check cannot pass on an untouched
    // variable.
    bool result = true;
    QVERIFY(ScannerTest::runInWorkerThread(
        [&]() { result = worker.readInSpace(0, m_Fixture->readInJob(m_Space, QStringLiteral("a"))); }));
    QVERIFY(!result);
    QCOMPARE(
        typeNames(m_Collector), QStringLiteral("CreateDirectory:sub CreateFile:a1.txt CreateFile:.hidden"));
    const QList<CJobCollector::SJob> jobs = m_Collector.jobs();
    QCOMPARE(jobs.at(0).targetPath, QStringLiteral("/a/"));
    QCOMPARE(jobs.at(0).targetFSID, m_Fixture->fsId(m_Space, QStringLiteral("a/sub")));
    // The two bytes of "a1".
    QCOMPARE(jobs.at(1).size, qint64(2));
    QCOMPARE(jobs.at(2).targetPath, QStringLiteral("/a/sub/"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toUInt(), m_Space);

    // An empty folder: no job, but the end is reported.
    m_Collector.clear();
    QVERIFY(ScannerTest::runInWorkerThread(
        [&]() { worker.readInSpace(0, m_Fixture->readInJob(m_Space, QStringLiteral("empty"))); }));
    QCOMPARE(m_Collector.count(), 0);
    // The spy is not cleared between the two runs, so 2 means one more signal for the empty
    // folder. A receiver waiting for the end would otherwise wait forever on a folder without
    // content.
    QCOMPARE(finished.count(), 2);
}

void tst_ScanJobWorker::readInOfAnUnavailableSpaceMakesNothing()
{
    const quint32 spaceID = m_Fixture->addSpace(QStringLiteral("unavailable"));
    QVERIFY(spaceID);
    QVERIFY(m_Fixture->writeFile(spaceID, QStringLiteral("a"), QStringLiteral("x.txt"), "x"));
    // The volume's folder without its space: what an unmounted disk leaves behind.
    QVERIFY(QDir(m_Fixture->absolutePath(spaceID, QStringLiteral(".quorvex"))).removeRecursively());
    CScanJobWorker worker(nullptr, nullptr);
    m_Collector.attach(worker);
    QVERIFY(ScannerTest::runInWorkerThread(
        [&]() { worker.readInSpace(0, m_Fixture->readInJob(spaceID, QString())); }));
    QCOMPARE(m_Collector.count(), 0);
}

void tst_ScanJobWorker::jobLoopWorksTheQueue()
{
    // Without workers of its own the scanner leaves the queue alone, so both jobs are still there
    // when the test's worker starts.
    CScanner scanner(CScanner::eWithoutWorkers);
    QSignalSpy busy(&scanner, &CScanner::busy);
    QSignalSpy ready(&scanner, &CScanner::ready);
    CScanJobWorker worker(nullptr, &scanner);
    m_Fixture->prepareWorker(worker);
    m_Collector.attach(worker);
    scanner.onNewFileSystemScanJob(m_Fixture->readInJob(m_Space, QStringLiteral("a/sub")));
    // A type the worker does not know is dropped; its space is still reported ready.
    scanner.onNewFileSystemScanJob(new CFileSystemScanJob(CFileSystemScanJob::DefaultStrategy,
        CFileSystemScanJob::_ScanType_(7), CFileSystemScanJob::ManualTrigger, QStringLiteral("/nowhere"),
        QStringLiteral("/nowhere"), "X", m_Space, false));
    QCOMPARE(scanner.getScanJobCount(), quint32(2));
    // Taken after both jobs were queued, so it includes them and must drop by exactly two.
    const int before = CFileSystemScanJob::getCount();
    bool result = false;
    QVERIFY(ScannerTest::runInWorkerThread([&]() { result = worker.startProcessing(); }));
    // The loop returns by itself once the queue is empty, and an unknown job type does not count
    // as a failure.
    QVERIFY(result);
    QCOMPARE(scanner.getScanJobCount(), quint32(0));
    QCOMPARE(typeNames(m_Collector), QStringLiteral("CreateFile:.hidden"));
    // Reports are made per job, not per space: two jobs of the same space give two pairs of busy
    // and ready. The first argument of the signals is the module, the second the space.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(ready.count(), 2);
    const quint32 scannerType = quint32(IStatusInfoProducer::moduleToInt(CModuleTypes::eScanner));
    QCOMPARE(busy.at(0).at(0).toUInt(), scannerType);
    QCOMPARE(busy.at(0).at(1).toUInt(), m_Space);
    QCOMPARE(ready.at(1).at(1).toUInt(), m_Space);
    // Both jobs were released.
    QCOMPARE(CFileSystemScanJob::getCount(), before - 2);
}

// The worker runs on a second thread and is held inside its pause, so that the state between two
// rounds of the loop can be examined while the lock is still in place.
void tst_ScanJobWorker::lockedSpaceGoesBackToTheQueue()
{
    CScanner scanner(CScanner::eWithoutWorkers);
    QSignalSpy busy(&scanner, &CScanner::busy);
    CScanJobWorker worker(nullptr, &scanner);
    m_Fixture->prepareWorker(worker);
    m_Collector.attach(worker);

    // The synchroniser holds the space: the scanner may not work on it meanwhile.
    auto held = std::make_unique<CWatchDogSpaceLocker>(
        IStatusInfoProducer::moduleToInt(CModuleTypes::eSynchronizer), m_Space, false);
    QVERIFY(held->isLocked());

    QSemaphore paused;
    QSemaphore resume;
    QList<unsigned int> pauses;
    quint32 queuedDuringPause = 0;
    // Replaces the worker's real waiting and runs on the worker's thread. Both values are written
    // before paused is released, and the test reads them only after acquiring it, so they need no
    // lock of their own.
    worker.setPause([&](unsigned int milliseconds) {
        pauses.append(milliseconds);
        queuedDuringPause = scanner.getScanJobCount();
        paused.release();
        resume.tryAcquire(1, cWaitMs);
    });
    scanner.onNewFileSystemScanJob(m_Fixture->readInJob(m_Space, QStringLiteral("a/sub")));
    bool result = false;
    // runInWorkerThread returns only when its work is done. The extra thread leaves the test's own
    // thread free to inspect the queue and release the lock meanwhile.
    std::unique_ptr<QThread> runner(QThread::create(
        [&]() { ScannerTest::runInWorkerThread([&]() { result = worker.startProcessing(); }); }));
    runner->start();
    QVERIFY(paused.tryAcquire(1, cWaitMs));
    // The job went back to the queue, nothing was scanned and the space was never reported busy.
    QCOMPARE(queuedDuringPause, quint32(1));
    QCOMPARE(m_Collector.count(), 0);
    QCOMPARE(busy.count(), 0);
    // The lock has to go before the worker resumes. In the other order the next round could find
    // the space still locked and pause again, and the list of pauses would have more than one
    // entry.
    held.reset();
    resume.release();
    // Waiting for the thread to end comes before reading result and pauses, which it writes.
    QVERIFY(runner->wait(cWaitMs));
    QVERIFY(result);
    // One job queued: the longer pause; the job is done on the next round.
    QCOMPARE(pauses, QList<unsigned int> {500});
    QCOMPARE(typeNames(m_Collector), QStringLiteral("CreateFile:.hidden"));
    QCOMPARE(busy.count(), 1);
}

void tst_ScanJobWorker::deactivatedSpaceIsNotScanned()
{
    const quint32 spaceID = m_Fixture->addSpace(QStringLiteral("deactivated"));
    QVERIFY(spaceID);
    QVERIFY(m_Fixture->writeFile(spaceID, QStringLiteral("a"), QStringLiteral("new.txt"), "new"));
    CScanner scanner(CScanner::eWithoutWorkers);
    scanner.deactivateSpace(spaceID);
    CScanJobWorker worker(nullptr, &scanner);
    m_Fixture->prepareWorker(worker);
    m_Collector.attach(worker);
    bool result = true;
    QVERIFY(ScannerTest::runInWorkerThread([&]() {
        result = worker.equalize(0, m_Fixture->equalizeJob(spaceID));
        worker.finalize();
    }));
    // A deactivated space makes the scan return false, so it cannot be mistaken for a scan that
    // found no changes.
    QVERIFY(!result);
    QCOMPARE(m_Collector.count(), 0);

    // Active again: the new folder and file are found.
    scanner.activateSpace(spaceID);
    QVERIFY(ScannerTest::runInWorkerThread([&]() {
        result = worker.equalize(0, m_Fixture->equalizeJob(spaceID));
        worker.finalize();
    }));
    QVERIFY(result);
    QCOMPARE(typeNames(m_Collector), QStringLiteral("CreateDirectory:a CreateFile:new.txt"));
}

// "matching" is how often the chosen statement must run, "failures" how many of those runs fail,
// and "scanned" the expected result of the scan. One failed share among many must end the scan
// just as a complete failure does.
void tst_ScanJobWorker::failedDatabaseReadIsNotAnEmptySpace_data()
{
    // A text of the listing statement that fails; empty: none fails. The file rows are read in
    // shares, each running the statement once: `failures` of them fail (0: all that run it).
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("matching");
    QTest::addColumn<bool>("scanned");
    const int shares = int(CScanJobWorker::cFileRowParts);
    QTest::newRow("both listings read, no rows") << QString() << 0 << 0 << true;
    QTest::newRow("folder listing fails")
        << QStringLiteral("CurrentVersionInFSID = 4294967295") << 0 << 1 << false;
    QTest::newRow("file listing fails") << QStringLiteral("f.FSID AS FSID") << 0 << shares << false;
    QTest::newRow("one share of the file listing fails")
        << QStringLiteral("f.FSID AS FSID") << 1 << shares << false;
}

void tst_ScanJobWorker::failedDatabaseReadIsNotAnEmptySpace()
{
    QFETCH(QString, failing);
    QFETCH(int, failures);
    QFETCH(int, matching);
    QFETCH(bool, scanned);
    // Nothing recorded yet: read as "no rows", the folder and the file on disk are new.
    static int rows = 0;
    const quint32 spaceID = m_Fixture->addSpace(QStringLiteral("unread%1").arg(++rows));
    QVERIFY(spaceID);
    QVERIFY(m_Fixture->writeFile(spaceID, QStringLiteral("a"), QStringLiteral("new.txt"), "new"));
    CScanJobWorker worker(nullptr, nullptr);
    m_Fixture->prepareWorker(worker);
    m_Collector.attach(worker);
    // The hook runs on the connection of every share, each on a thread of its own.
    std::atomic<int> seen(0);
    std::atomic<int> failed(0);
    bool result = !scanned;
    QVERIFY(ScannerTest::runInWorkerThread([&]() {
        worker.dataBase()->dbConnection().setFaultHook([&](const QString &statement, int) {
            // A default-constructed QSqlError means "no error", so the statement goes on to run
            // normally.
            if (failing.isEmpty() || !statement.contains(failing))
                return QSqlError();
            // The count goes up on each match, whether or not the run fails. With failures = 1 the
            // first match gives 1 > 1, which is false, and fails; the second gives 2 > 1 and
            // passes. With failures = 0 the second condition is false and every match fails.
            if (++seen > failures && failures > 0)
                return QSqlError();
            ++failed;
            return QSqlError(QStringLiteral("injected"), QStringLiteral("lost"), QSqlError::StatementError,
                QStringLiteral("1205"));
        });
        result = worker.equalize(0, m_Fixture->equalizeJob(spaceID));
        // The hook refers to local variables of this test, so it is taken out again before the
        // worker is finalized.
        worker.dataBase()->dbConnection().setFaultHook(CDBConnection::FaultHook());
        worker.finalize();
    }));
    // Holds for the row with one failed share too: the other shares still run their statement, and
    // none is skipped.
    QCOMPARE(seen.load(), matching);
    QCOMPARE(failed.load(), failures > 0 ? failures : matching);
    QCOMPARE(result, scanned);
    // A failed read ends the scan with nothing emitted: otherwise every entry would be created again.
    QCOMPARE(
        typeNames(m_Collector), scanned ? QStringLiteral("CreateDirectory:a CreateFile:new.txt") : QString());
}

// Only supplies main(). The test defined after it runs like the others, since its slot is declared
// in the class; the moc output included at the end is needed because that class lives in a source
// file.
QTEST_MAIN(tst_ScanJobWorker)
void tst_ScanJobWorker::failedScanReportsItsSpaceReady()
{
    CScanner scanner(CScanner::eWithoutWorkers);
    QSignalSpy busy(&scanner, &CScanner::busy);
    QSignalSpy ready(&scanner, &CScanner::ready);
    CScanJobWorker worker(nullptr, &scanner);
    m_Fixture->prepareWorker(worker);
    m_Collector.attach(worker);
    // The walk ends by an exception, as a scan does whose space root is lost mid-way.
    worker.setListingHook([](const QString &) -> bool {
        // A pointer is thrown, not an object, so only a handler for CException pointers catches
        // it.
        throw new CException(
            __FUNCTION__, __FILE__, __LINE__, "listing broke", CCallStack(), nullptr, -1, -1, nullptr);
    });
    scanner.onNewFileSystemScanJob(m_Fixture->equalizeJob(m_Space));
    const int before = CFileSystemScanJob::getCount();
    bool result = true;
    QVERIFY(ScannerTest::runInWorkerThread([&]() { result = worker.startProcessing(); }));
    // A failed scan turns the result of the loop to false, in contrast to an unknown job type.
    QVERIFY(!result);
    QCOMPARE(m_Collector.count(), 0);
    QCOMPARE(busy.count(), 1);
    // Ready must follow busy on the failure path as well, or the space would be shown as being
    // worked on for good.
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(1).toUInt(), m_Space);
    // The job is released although the exception cut its processing short.
    QCOMPARE(CFileSystemScanJob::getCount(), before - 1);
}

#include "tst_scanjobworker.moc"
