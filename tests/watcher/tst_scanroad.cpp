// A scan end to end on a real space folder and the private database server: the rows are seeded
// to match the tree, the tree is changed, and the worker's equalize must produce exactly the
// archive jobs for the changes, in the fixed order. A space that cannot be seen whole (root gone,
// empty mount point, a folder that cannot be listed) produces nothing at all; a FIFO does not
// block the scan; a file above 2 GiB keeps its size.
#include "ScannerSupport.h"

#include "DelMoveSupport.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/CFSJobTypes.h"
#include "archiver/CArchiver.h"
#include "jobs/CArchiveJob.h"
#include "scanner/CScanJobWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using ScannerTest::CJobCollector;
using ScannerTest::CScannerFixture;

namespace {

// Type and places of a job, without the ids that the file system hands out.
QString shape(const CJobCollector::SJob &job)
{
    QString line = CFSJobTypes::toString(job.type);
    const QString source = job.sourcePath + job.sourceName;
    const QString target = job.targetPath + job.targetName;
    if (!source.isEmpty())
        line += QStringLiteral(" ") + source;
    if (!target.isEmpty())
        line += (source.isEmpty() ? QStringLiteral(" ") : QStringLiteral(" -> ")) + target;
    return line;
}

QStringList shapes(const CJobCollector &collector)
{
    QStringList out;
    for (const CJobCollector::SJob &job : collector.jobs())
        out.append(shape(job));
    return out;
}

// 2.1 GiB: above what a signed 32-bit size holds.
const qint64 cLargeSize = qint64(2100) * 1024 * 1024;

bool makeSparse(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("head", 4);
    file.close();
    return ::truncate(QFile::encodeName(path).constData(), off_t(size)) == 0;
}

} // namespace

class tst_ScanRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void unchangedTreeGivesNoJobs_data();
    void unchangedTreeGivesNoJobs();
    void scriptedChangesGiveTheirJobsInOrder();
    void folderMovedWithItsSubfoldersGivesOneJob();
    void fileMovedIntoAMovedFolderLands();
    void folderWhoseOnlySubfolderMovedOutKeepsItsRow();
    void subfolderAndFileMovedOutOfADeletedFolderLand();
    void swapsAndCyclesLand_data();
    void swapsAndCyclesLand();
    void equalizeOfOneFolderComparesTheWholeSpace();
    void replacedFileIsOneNewVersion();
    void blindScanGivesNoJobs_data();
    void blindScanGivesNoJobs();
    void fifoDoesNotHang();
    void nestedVolumeIsNeitherListedNorGone();
    void largeSparseFileKeepsItsSize();
    void afterFailureMarksEveryJob();

private:
    // Runs one equalize of the space in a worker thread; the jobs land in m_Collector.
    bool scan(quint32 spaceID, bool afterFailure = false, const CScanJobWorker::TListingHook &hook = {});
    // A fresh space with the standard tree, seeded.
    quint32 standardSpace(const QString &name);
    // Hands the collected folder jobs and file moves to a job worker of the archiver one after
    // the other; true when each was recorded and none asked for a scan. `placesOnly` leaves the
    // file creations and modifications out (their content is not archived here).
    bool applyCollectedJobs(quint32 spaceID, bool placesOnly = false);
    // A fresh scan of the space that runs to its end and emits no job.
    bool rescanFindsNothing(quint32 spaceID);

    std::unique_ptr<CScannerFixture> m_Fixture;
    CJobCollector m_Collector;
    bool m_LastResult = false;
    int m_Spaces = 0;
};

void tst_ScanRoad::initTestCase()
{
    m_Fixture = std::make_unique<CScannerFixture>("scanroad");
    QVERIFY(m_Fixture->isValid());
}

void tst_ScanRoad::cleanupTestCase()
{
    m_Fixture.reset();
}

void tst_ScanRoad::init()
{
    m_Collector.clear();
    CIniFileSettings::instance()->setHashCompareBlobs(2);
    CIniFileSettings::instance()->setAlwaysCreateVersionForReplacedFiles(2);
}

bool tst_ScanRoad::scan(quint32 spaceID, bool afterFailure, const CScanJobWorker::TListingHook &hook)
{
    CScanJobWorker worker(nullptr, nullptr);
    m_Fixture->prepareWorker(worker);
    worker.setListingHook(hook);
    m_Collector.attach(worker);
    CFileSystemScanJob *job = m_Fixture->equalizeJob(spaceID, afterFailure);
    m_LastResult = false;
    return ScannerTest::runInWorkerThread([&]() {
        m_LastResult = worker.equalize(0, job);
        worker.finalize();
    });
}

bool tst_ScanRoad::applyCollectedJobs(quint32 spaceID, bool placesOnly)
{
    CArchiver archiver(CArchiver::eWithoutWorkers);
    DelMoveTest::CStepProbe worker(&archiver);
    m_Fixture->base().prepareWorker(worker);
    DelMoveTest::CRecorder told(worker);
    bool applied = true;
    for (const CJobCollector::SJob &seen : m_Collector.jobs()) {
        if (placesOnly && (seen.type == CFSJobTypes::eCreateFile || seen.type == CFSJobTypes::eModifyFile))
            continue;
        const bool folder = CFSJobTypes::isDirectoryType(seen.type);
        const quint64 fsID = seen.targetFSID ? seen.targetFSID : seen.sourceFSID;
        CArchiveJob *job = nullptr;
        if (seen.type == CFSJobTypes::eCreateDirectory) {
            job = CArchiveJob::mkCreateDirectoryJob(spaceID, fsID, CModuleTypes::eScanner, seen.targetPath,
                seen.targetName, QDateTime::currentDateTimeUtc());
        } else if (folder) {
            job = CArchiveJob::mkMoveAndRenameDirectoryJob(spaceID, fsID, CModuleTypes::eScanner,
                seen.sourcePath, seen.targetPath, seen.sourceName, seen.targetName);
        } else {
            job = CArchiveJob::mkMoveAndRenameFileJob(spaceID, fsID, CModuleTypes::eScanner, seen.sourcePath,
                seen.targetPath, seen.sourceName, seen.targetName);
        }
        job->m_JobType = CFSJobTypes::_TFSJobType_(seen.type);
        job->m_FileID = seen.fileID;
        job->m_DiskPath = seen.diskPath;
        job->m_DiskName = seen.diskName;
        worker.hold(job);
        if (!worker.processJob()) {
            qWarning() << "not applied:" << seen.line;
            applied = false;
        }
    }
    worker.stopProcessing();
    return applied && told.scans() == 0;
}

bool tst_ScanRoad::rescanFindsNothing(quint32 spaceID)
{
    m_Collector.clear();
    return scan(spaceID) && m_LastResult && m_Collector.count() == 0;
}

quint32 tst_ScanRoad::standardSpace(const QString &name)
{
    const quint32 spaceID = m_Fixture->addSpace(name + QString::number(++m_Spaces));
    if (!spaceID)
        return 0;
    const bool built
        = m_Fixture->writeFile(spaceID, QStringLiteral("a"), QStringLiteral("a1.txt"), "alpha one")
        && m_Fixture->writeFile(spaceID, QStringLiteral("a"), QStringLiteral("a2.txt"), "alpha two")
        && m_Fixture->writeFile(spaceID, QStringLiteral("b"), QStringLiteral("b1.txt"), "beta one")
        && m_Fixture->writeFile(spaceID, QStringLiteral("c"), QStringLiteral("c1.txt"), "gamma one")
        && m_Fixture->writeFile(spaceID, QStringLiteral("d"), QStringLiteral("d1.txt"), "delta one")
        && m_Fixture->writeFile(spaceID, QStringLiteral("a/deep"), QStringLiteral(".hidden"), "hidden")
        && m_Fixture->writeFile(spaceID, QString(), QStringLiteral("r1.txt"), "root one")
        && m_Fixture->writeFile(spaceID, QString(), QStringLiteral("r2.txt"), "root two")
        && m_Fixture->writeFile(spaceID, QString(), QStringLiteral("empty.txt"), QByteArray())
        && m_Fixture->makeFolder(spaceID, QStringLiteral("e/f/g"));
    return built && m_Fixture->seedFromDisk(spaceID) ? spaceID : 0;
}

void tst_ScanRoad::unchangedTreeGivesNoJobs_data()
{
    QTest::addColumn<int>("hashCompare");
    QTest::newRow("digest on") << 2;
    QTest::newRow("digest off") << 0;
}

void tst_ScanRoad::unchangedTreeGivesNoJobs()
{
    QFETCH(int, hashCompare);
    CIniFileSettings::instance()->setHashCompareBlobs(hashCompare);
    const quint32 spaceID = standardSpace(QStringLiteral("unchanged"));
    QVERIFY(spaceID);
    QCOMPARE(m_Fixture->fileRows(spaceID), 9);
    QCOMPARE(m_Fixture->folderRows(spaceID), 8);
    QVERIFY(scan(spaceID));
    QVERIFY(m_LastResult);
    QCOMPARE(shapes(m_Collector), QStringList());
}

void tst_ScanRoad::scriptedChangesGiveTheirJobsInOrder()
{
    const quint32 spaceID = standardSpace(QStringLiteral("changes"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    // New items first, so that no inode of a deleted item can come back under a new name.
    QVERIFY(m_Fixture->makeFolder(spaceID, QStringLiteral("n")));
    QVERIFY(m_Fixture->writeFile(spaceID, QStringLiteral("n"), QStringLiteral("new.txt"), "brand new"));
    QVERIFY(m_Fixture->writeFile(spaceID, QString(), QStringLiteral("r2.txt"), "root two, longer now"));
    QVERIFY(QFile::rename(root + QStringLiteral("r1.txt"), root + QStringLiteral("r1-renamed.txt")));
    QVERIFY(QFile::rename(root + QStringLiteral("b/b1.txt"), root + QStringLiteral("a/b1.txt")));
    QVERIFY(QFile::rename(root + QStringLiteral("a/a1.txt"), root + QStringLiteral("b/a1-moved.txt")));
    QVERIFY(QDir(root).rename(QStringLiteral("c"), QStringLiteral("c2")));
    QVERIFY(QDir(root + QStringLiteral("e/f")).rename(QStringLiteral("g"), QStringLiteral("../g")));
    QVERIFY(QFile::remove(root + QStringLiteral("a/a2.txt")));
    QVERIFY(QDir(root + QStringLiteral("d")).removeRecursively());

    QVERIFY(scan(spaceID));
    QVERIFY(m_LastResult);
    const QStringList expected {
        // FilesDeleted (d1.txt went with its folder: no job of its own)
        QStringLiteral("DeleteFile /a/a2.txt"),
        // DirsCreated
        QStringLiteral("CreateDirectory /n"),
        // FilesRenamed, FilesMoved, FilesMovedAndRenamed
        QStringLiteral("RenameFile /r1.txt -> /r1-renamed.txt"),
        QStringLiteral("MoveFile /b/b1.txt -> /a/b1.txt"),
        QStringLiteral("MoveAndRenameFile /a/a1.txt -> /b/a1-moved.txt"),
        // DirsDeleted, DirsRenamed, DirsMoved (c1.txt went along with c: no job of its own)
        QStringLiteral("DeleteDirectory /d"),
        QStringLiteral("RenameDirectory /c -> /c2"),
        QStringLiteral("MoveDirectory /e/f/g -> /e/g"),
        // FilesCreated, FilesModified
        QStringLiteral("CreateFile /n/new.txt"),
        QStringLiteral("ModifyFile /r2.txt -> /r2.txt"),
    };
    const QStringList seen = shapes(m_Collector);
    if (seen != expected)
        qWarning() << "seen:" << seen;
    QCOMPARE(seen, expected);
    // Every job is the scanner's, of this space, and the modified file keeps its file id.
    for (const CJobCollector::SJob &job : m_Collector.jobs()) {
        QCOMPARE(job.spaceID, spaceID);
        QCOMPARE(job.creator, int(CModuleTypes::eScanner));
        QVERIFY(!job.afterFailure);
        if (job.type == CFSJobTypes::eModifyFile || job.type == CFSJobTypes::eDeleteFile)
            QVERIFY(job.fileID != 0);
        if (job.type == CFSJobTypes::eModifyFile)
            QCOMPARE(job.size, qint64(20));
    }
}

// The archiver moves a folder's rows with everything below them: the subfolders that went along
// get no job (the archiver could not find them at their old place any more), and one renamed at
// the same time is renamed where its folder's move leaves it.
void tst_ScanRoad::folderMovedWithItsSubfoldersGivesOneJob()
{
    const quint32 spaceID = standardSpace(QStringLiteral("foldermove"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    QVERIFY(QDir(root + QStringLiteral("e/f")).rename(QStringLiteral("g"), QStringLiteral("g2")));
    QVERIFY(QDir(root).rename(QStringLiteral("e"), QStringLiteral("b/e")));

    QVERIFY(scan(spaceID));
    QVERIFY(m_LastResult);
    QCOMPARE(shapes(m_Collector),
        (QStringList {QStringLiteral("MoveDirectory /e -> /b/e"),
            QStringLiteral("RenameDirectory /b/e/f/g -> /b/e/f/g2")}));
}

// A file moved into a folder that is renamed, or made inside a renamed folder, in the same scan:
// its job comes after the folder jobs, from where they leave it, so the archiver finds its target
// folder recorded. Applied by the archiver one job after the other, the next scan finds nothing.
void tst_ScanRoad::fileMovedIntoAMovedFolderLands()
{
    const quint32 spaceID = standardSpace(QStringLiteral("intomoved"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    QVERIFY(QDir(root).rename(QStringLiteral("c"), QStringLiteral("c2")));
    QVERIFY(m_Fixture->makeFolder(spaceID, QStringLiteral("c2/n")));
    QVERIFY(QFile::rename(root + QStringLiteral("b/b1.txt"), root + QStringLiteral("c2/n/b1.txt")));
    QVERIFY(QFile::rename(root + QStringLiteral("a/a1.txt"), root + QStringLiteral("c2/a1-moved.txt")));

    QVERIFY(scan(spaceID));
    QVERIFY(m_LastResult);
    QCOMPARE(shapes(m_Collector),
        (QStringList {QStringLiteral("RenameDirectory /c -> /c2"), QStringLiteral("CreateDirectory /c2/n"),
            QStringLiteral("MoveFile /b/b1.txt -> /c2/n/b1.txt"),
            QStringLiteral("MoveAndRenameFile /a/a1.txt -> /c2/a1-moved.txt")}));

    QVERIFY(applyCollectedJobs(spaceID));
    QVERIFY(m_Fixture->base().isLiveEntry(spaceID, QStringLiteral("c2/n"), QStringLiteral("b1.txt")));
    QVERIFY(m_Fixture->base().isLiveEntry(spaceID, QStringLiteral("c2"), QStringLiteral("a1-moved.txt")));
    QVERIFY(m_Fixture->base().isLiveEntry(spaceID, QStringLiteral("c2"), QStringLiteral("c1.txt")));
    // The database now stands for the disk.
    QVERIFY(rescanFindsNothing(spaceID));
}

// A folder moved while its only subfolder moved out of it is still the same folder: two moves,
// no deletion and new creation, and its row (with its history) is the one it had.
void tst_ScanRoad::folderWhoseOnlySubfolderMovedOutKeepsItsRow()
{
    const quint32 spaceID = standardSpace(QStringLiteral("subfolderout"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    const QString rowOfE
        = QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 AND Name = 'e'").arg(spaceID);
    const QStringList before = m_Fixture->db().rows(rowOfE);
    QCOMPARE(before.size(), 1);
    QVERIFY(QDir(root).rename(QStringLiteral("e"), QStringLiteral("b/e")));
    QVERIFY(QDir(root).rename(QStringLiteral("b/e/f"), QStringLiteral("f")));

    QVERIFY(scan(spaceID));
    QVERIFY(m_LastResult);
    QCOMPARE(shapes(m_Collector),
        (QStringList {
            QStringLiteral("MoveDirectory /e/f -> /f"), QStringLiteral("MoveDirectory /e -> /b/e")}));
    QVERIFY(applyCollectedJobs(spaceID));
    QCOMPARE(m_Fixture->db().rows(rowOfE), before);
    QVERIFY(m_Fixture->base().isLiveEntry(spaceID, QStringLiteral("b"), QStringLiteral("e")));
    QVERIFY(m_Fixture->base().isLiveEntry(spaceID, QStringLiteral("f"), QStringLiteral("g")));
    QCOMPARE(m_Fixture->base().trashedEntries(spaceID), 0);
    // The database now stands for the disk.
    QVERIFY(rescanFindsNothing(spaceID));
}

// A subfolder moved out of a folder that is then deleted, and a file moved from another deleted
// folder into a renamed one: the deletions come after what left the folders, so neither is
// deleted with its folder first.
void tst_ScanRoad::subfolderAndFileMovedOutOfADeletedFolderLand()
{
    const quint32 spaceID = standardSpace(QStringLiteral("outofdeleted"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    QVERIFY(QDir(root).rename(QStringLiteral("e/f"), QStringLiteral("f")));
    QVERIFY(QDir(root + QStringLiteral("e")).removeRecursively());
    QVERIFY(QDir(root).rename(QStringLiteral("c"), QStringLiteral("c2")));
    QVERIFY(QFile::rename(root + QStringLiteral("d/d1.txt"), root + QStringLiteral("c2/d1.txt")));
    QVERIFY(QDir(root + QStringLiteral("d")).removeRecursively());

    QVERIFY(scan(spaceID));
    QVERIFY(m_LastResult);
    const QStringList seen = shapes(m_Collector);
    QCOMPARE(seen.size(), 5);
    QCOMPARE(seen.mid(0, 3),
        (QStringList {QStringLiteral("RenameDirectory /c -> /c2"), QStringLiteral("MoveDirectory /e/f -> /f"),
            QStringLiteral("MoveFile /d/d1.txt -> /c2/d1.txt")}));
    // Two sibling deletions keep the order of the folders' file-system ids, which the file system
    // hands out as it likes: they are compared as a set.
    QStringList deletions = seen.mid(3);
    deletions.sort();
    QCOMPARE(deletions,
        (QStringList {QStringLiteral("DeleteDirectory /d"), QStringLiteral("DeleteDirectory /e")}));
    QVERIFY(applyCollectedJobs(spaceID));
    QVERIFY(m_Fixture->base().isLiveEntry(spaceID, QStringLiteral("f"), QStringLiteral("g")));
    QVERIFY(m_Fixture->base().isLiveEntry(spaceID, QStringLiteral("c2"), QStringLiteral("d1.txt")));
    QVERIFY(!m_Fixture->base().isLiveEntry(spaceID, QString(), QStringLiteral("d")));
    QVERIFY(!m_Fixture->base().isLiveEntry(spaceID, QString(), QStringLiteral("e")));
    QVERIFY(rescanFindsNothing(spaceID));
}

// Names swapped, renames in a cycle and places taken while they are vacated, all made between two
// scans: the jobs of one scan go through (a temporary name where each place waits for another),
// the archiver records every one of them without asking for a scan, the rows then stand for the
// disk, and the next scan finds nothing.
void tst_ScanRoad::swapsAndCyclesLand_data()
{
    QTest::addColumn<QStringList>("steps");
    // Steps through a temporary name among the jobs.
    QTest::addColumn<int>("temporary");
    // Rows that go into the trash (an item deleted whose place another one took).
    QTest::addColumn<int>("trashed");

    // "mv <from> <to>", "write <file> <content>", "mkdir <folder>" on the standard tree.
    QTest::newRow("folders swap names") << QStringList {"mv a t", "mv b a", "mv t b"} << 1 << 0;
    QTest::newRow("moved away, its place taken") << QStringList {"mv a x", "mv b a"} << 0 << 0;
    QTest::newRow("moved away, its place taken twice")
        << QStringList {"mv a x", "mv b a", "mv c b"} << 0 << 0;
    QTest::newRow("three-way cycle") << QStringList {"mv a t", "mv c a", "mv b c", "mv t b"} << 1 << 0;
    QTest::newRow("two swaps") << QStringList {"mv a t", "mv b a", "mv t b", "mv c t", "mv d c", "mv t d"}
                               << 2 << 0;
    QTest::newRow("swapped across parents") << QStringList {"mv b t", "mv e/f b", "mv t e/f"} << 1 << 0;
    QTest::newRow("subfolders swapped across renamed parents")
        << QStringList {"mv a/deep t", "mv e/f a/deep", "mv t e/f", "mv a a2", "mv e e2"} << 1 << 0;
    QTest::newRow("moved into its partner, which took its name")
        << QStringList {"mv a t", "mv b a", "mv t a/b"} << 1 << 0;
    QTest::newRow("swapped with files changed inside")
        << QStringList {"mv a t", "mv b a", "mv t b", "write b/a1.txt changed alpha one",
               "write a/new.txt new", "mv a/b1.txt c/b1.txt", "mv b/a2.txt b/a2-renamed.txt", "mkdir a/made"}
        << 1 << 0;
    QTest::newRow("files swap names")
        << QStringList {"mv r1.txt t", "mv r2.txt r1.txt", "mv t r2.txt"} << 1 << 0;
    QTest::newRow("files in a cycle across folders") << QStringList {"mv a/a1.txt t", "mv b/b1.txt a/a1.txt",
        "mv c/c1.txt b/b1.txt", "mv t c/c1.txt"} << 1 << 0;
    QTest::newRow("file moved away, its place taken")
        << QStringList {"mv r1.txt a/r1.txt", "mv r2.txt r1.txt"} << 0 << 0;
    QTest::newRow("files swap names in swapped folders") << QStringList {"mv a t", "mv b a", "mv t b",
        "mv b/a1.txt t", "mv b/a2.txt b/a1.txt", "mv t b/a2.txt"}
                                                         << 2 << 0;
    QTest::newRow("folder moved away, a file takes its place")
        << QStringList {"mv c x", "mv r1.txt c"} << 0 << 0;
    QTest::newRow("file moved away, a folder takes its place")
        << QStringList {"mv r1.txt x.txt", "mv c r1.txt"} << 0 << 0;
    // A deletion frees its place before the folder jobs: the deleted item's rows go to the trash
    // (two here: the folder and its file), the one that took the place is renamed there.
    QTest::newRow("deleted, its place taken") << QStringList {"rm c", "mv b c"} << 0 << 2;
    QTest::newRow("file deleted, its place taken") << QStringList {"rm r1.txt", "mv r2.txt r1.txt"} << 0 << 1;
}

void tst_ScanRoad::swapsAndCyclesLand()
{
    QFETCH(QStringList, steps);
    QFETCH(int, temporary);
    QFETCH(int, trashed);
    const quint32 spaceID = standardSpace(QStringLiteral("swaps"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    for (const QString &step : qAsConst(steps)) {
        const QStringList parts = step.split(QLatin1Char(' '));
        if (parts.first() == QLatin1String("mv")) {
            QVERIFY2(::rename(QFile::encodeName(root + parts.at(1)).constData(),
                         QFile::encodeName(root + parts.at(2)).constData())
                    == 0,
                qPrintable(step));
        } else if (parts.first() == QLatin1String("rm")) {
            const QString item = root + parts.at(1);
            QVERIFY2(QFileInfo(item).isDir() ? QDir(item).removeRecursively() : QFile::remove(item),
                qPrintable(step));
        } else if (parts.first() == QLatin1String("mkdir")) {
            QVERIFY2(m_Fixture->makeFolder(spaceID, parts.at(1)), qPrintable(step));
        } else {
            const QFileInfo file(parts.at(1));
            const QString folder = file.path() == QLatin1String(".") ? QString() : file.path();
            QVERIFY2(m_Fixture->writeFile(spaceID, folder, file.fileName(), parts.mid(2).join(' ').toUtf8()),
                qPrintable(step));
        }
    }

    QVERIFY(scan(spaceID));
    QVERIFY(m_LastResult);
    int steppedAside = 0;
    for (const CJobCollector::SJob &job : m_Collector.jobs()) {
        if (!job.diskName.isEmpty()) {
            ++steppedAside;
            QVERIFY2(job.targetName.contains(QLatin1String(".qvmove-")), qPrintable(job.line));
            // The temporary name is the rows' only: the item stands at its place on disk.
            QVERIFY(QFileInfo::exists(root + job.diskPath.mid(1) + job.diskName));
            QVERIFY(!QFileInfo::exists(root + job.targetPath.mid(1) + job.targetName));
        }
    }
    if (steppedAside != temporary)
        qWarning() << "jobs:" << m_Collector.lines();
    QCOMPARE(steppedAside, temporary);

    QVERIFY(applyCollectedJobs(spaceID, true));
    const QStringList rows = m_Fixture->rowPlaces(spaceID);
    QStringList disk = m_Fixture->diskPlaces(spaceID);
    // What is new on disk (created, or given a new file) is recorded by the create and modify
    // jobs, which this test does not apply: compared are the items the rows knew.
    QStringList known;
    for (const QString &place : qAsConst(disk)) {
        const QString fsid = place.section(QLatin1Char('|'), 1, 1);
        if (std::any_of(rows.cbegin(), rows.cend(),
                [&fsid](const QString &row) { return row.section(QLatin1Char('|'), 1, 1) == fsid; }))
            known.append(place);
    }
    QCOMPARE(rows, known);
    QCOMPARE(m_Fixture->base().trashedEntries(spaceID), trashed);
    if (known == disk)
        QVERIFY(rescanFindsNothing(spaceID));
}

void tst_ScanRoad::equalizeOfOneFolderComparesTheWholeSpace()
{
    const quint32 spaceID = standardSpace(QStringLiteral("onefolder"));
    QVERIFY(spaceID);
    QVERIFY(m_Fixture->writeFile(spaceID, QStringLiteral("b"), QStringLiteral("new.txt"), "new"));
    CScanJobWorker worker(nullptr, nullptr);
    m_Fixture->prepareWorker(worker);
    m_Collector.attach(worker);
    const QString root = m_Fixture->spaceRoot(spaceID);
    // Only folder "a" named: the rest of the space must not read as deleted.
    CFileSystemScanJob *job = new CFileSystemScanJob(CFileSystemScanJob::DefaultStrategy,
        CFileSystemScanJob::Equalize, CFileSystemScanJob::Archiver, root + QStringLiteral("a"), root,
        m_Fixture->globalId(spaceID), spaceID, false);
    QVERIFY(ScannerTest::runInWorkerThread([&]() {
        m_LastResult = worker.equalize(0, job);
        worker.finalize();
    }));
    QVERIFY(m_LastResult);
    QCOMPARE(shapes(m_Collector), QStringList {QStringLiteral("CreateFile /b/new.txt")});
}

void tst_ScanRoad::replacedFileIsOneNewVersion()
{
    const quint32 spaceID = standardSpace(QStringLiteral("replaced"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    const quint64 oldId = m_Fixture->fsId(spaceID, QString(), QStringLiteral("r1.txt"));
    // Written beside and moved over the old one: a new inode at the same place.
    QVERIFY(m_Fixture->writeFile(spaceID, QString(), QStringLiteral("r1.tmp"), "replacement"));
    QVERIFY(::rename(QFile::encodeName(root + QStringLiteral("r1.tmp")).constData(),
                QFile::encodeName(root + QStringLiteral("r1.txt")).constData())
        == 0);
    const quint64 newId = m_Fixture->fsId(spaceID, QString(), QStringLiteral("r1.txt"));
    QVERIFY(newId != oldId);

    QVERIFY(scan(spaceID));
    const QList<CJobCollector::SJob> jobs = m_Collector.jobs();
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.at(0).type, int(CFSJobTypes::eModifyFile));
    QCOMPARE(jobs.at(0).sourceFSID, oldId);
    QCOMPARE(jobs.at(0).targetFSID, newId);
    QVERIFY(jobs.at(0).fileID != 0);
}

void tst_ScanRoad::blindScanGivesNoJobs_data()
{
    QTest::addColumn<QString>("blindness");
    QTest::newRow("root gone") << QStringLiteral("root gone");
    QTest::newRow("empty mount point") << QStringLiteral("empty mount point");
    QTest::newRow("unreadable folder") << QStringLiteral("unreadable folder");
    QTest::newRow("unreadable root") << QStringLiteral("unreadable root");
}

void tst_ScanRoad::blindScanGivesNoJobs()
{
    QFETCH(QString, blindness);
    const quint32 spaceID = standardSpace(QStringLiteral("blind"));
    QVERIFY(spaceID);
    QString root = m_Fixture->spaceRoot(spaceID);
    root.chop(1);
    CScanJobWorker::TListingHook hook;
    if (blindness == QLatin1String("root gone")) {
        QVERIFY(QDir().rename(root, root + QStringLiteral("-away")));
    } else if (blindness == QLatin1String("empty mount point")) {
        // What an unmounted volume leaves: the folder itself, empty.
        QVERIFY(QDir(root).removeRecursively());
        QVERIFY(QDir().mkpath(root));
    } else {
        // Also a deletion in a folder that is seen: it must not be reported either.
        QVERIFY(QFile::remove(root + QStringLiteral("/r1.txt")));
        const QString blocked
            = blindness == QLatin1String("unreadable root") ? root : root + QStringLiteral("/c");
        hook = [blocked](const QString &folder) { return folder != blocked; };
    }
    QVERIFY(scan(spaceID, false, hook));
    QVERIFY(!m_LastResult);
    QCOMPARE(shapes(m_Collector), QStringList());
}

void tst_ScanRoad::fifoDoesNotHang()
{
    const quint32 spaceID = standardSpace(QStringLiteral("fifo"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    // Nobody ever writes to it: reading it would block for good.
    QCOMPARE(::mkfifo(QFile::encodeName(root + QStringLiteral("a/pipe")).constData(), 0600), 0);
    QVERIFY(m_Fixture->writeFile(spaceID, QStringLiteral("a"), QStringLiteral("after-pipe.txt"), "x"));
    QVERIFY(scan(spaceID));
    QVERIFY(m_LastResult);
    QCOMPARE(shapes(m_Collector), QStringList {QStringLiteral("CreateFile /a/after-pipe.txt")});
}

namespace {

// A volume mounted for one test, detached however the test ends.
class CMountedVolume
{
public:
    explicit CMountedVolume(const QString &where)
        : m_Where(QFile::encodeName(where))
    {
        m_Mounted = ::mount("none", m_Where.constData(), "tmpfs", 0, "size=1m") == 0;
    }
    ~CMountedVolume()
    {
        if (m_Mounted)
            ::umount2(m_Where.constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_Mounted; }

private:
    QByteArray m_Where;
    bool m_Mounted = false;
};

} // namespace

void tst_ScanRoad::nestedVolumeIsNeitherListedNorGone()
{
    const quint32 spaceID = standardSpace(QStringLiteral("volume"));
    QVERIFY(spaceID);
    // The volume hides c/c1.txt and brings an item of its own; neither may become a job, and the
    // folder c itself (now the volume's root, with another id) is not taken for replaced.
    CMountedVolume volume(m_Fixture->absolutePath(spaceID, QStringLiteral("c")));
    if (!volume.isMounted())
        QSKIP("mounting a volume needs privileges this run does not have");
    QVERIFY(m_Fixture->writeFile(spaceID, QStringLiteral("c"), QStringLiteral("on-volume.txt"), "v"));
    QVERIFY(m_Fixture->writeFile(spaceID, QStringLiteral("b"), QStringLiteral("beside.txt"), "b"));
    QVERIFY(scan(spaceID));
    QVERIFY(m_LastResult);
    QCOMPARE(shapes(m_Collector), QStringList {QStringLiteral("CreateFile /b/beside.txt")});
}

void tst_ScanRoad::largeSparseFileKeepsItsSize()
{
    const quint32 spaceID = m_Fixture->addSpace(QStringLiteral("large"));
    QVERIFY(spaceID);
    const QString root = m_Fixture->spaceRoot(spaceID);
    QVERIFY(makeSparse(root + QStringLiteral("big.bin"), cLargeSize));
    QVERIFY(ArchiverTest::setModified(root + QStringLiteral("big.bin"), ScannerTest::treeTime()));
    // No fingerprint: the size and the time decide, nothing reads the 2.1 GiB.
    QVERIFY(m_Fixture->seedFromDisk(spaceID, false));
    QVERIFY(scan(spaceID));
    QCOMPARE(shapes(m_Collector), QStringList());

    QVERIFY(makeSparse(root + QStringLiteral("big2.bin"), cLargeSize));
    QVERIFY(scan(spaceID));
    const QList<CJobCollector::SJob> jobs = m_Collector.jobs();
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.at(0).type, int(CFSJobTypes::eCreateFile));
    QCOMPARE(jobs.at(0).size, cLargeSize);
}

void tst_ScanRoad::afterFailureMarksEveryJob()
{
    const quint32 spaceID = standardSpace(QStringLiteral("failure"));
    QVERIFY(spaceID);
    QVERIFY(m_Fixture->writeFile(spaceID, QStringLiteral("a"), QStringLiteral("x.txt"), "x"));
    QVERIFY(m_Fixture->makeFolder(spaceID, QStringLiteral("z")));
    QVERIFY(scan(spaceID, true));
    const QList<CJobCollector::SJob> jobs = m_Collector.jobs();
    QCOMPARE(jobs.size(), 2);
    for (const CJobCollector::SJob &job : jobs)
        QVERIFY(job.afterFailure);
}

QTEST_MAIN(tst_ScanRoad)
#include "tst_scanroad.moc"
