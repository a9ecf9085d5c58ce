// The file pass of a scan as a function of its two listings: each row gives the files on disk and
// the file rows of the database, and the whole list of archive jobs it must make, in order.
// Content that is judged by digest is real: those files are written into the test's space folder;
// the byte comparison reads an archived version of a row of the test's private database.

#include "IniFile/CIniFileSettings.h"
#include "ScannerSupport.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CQVFileInfo.h"
#include "jobs/CArchiveJob.h"
#include "misc/CPath.h"
#include "scanner/CPathChanges.h"
#include "scanner/CScanJobWorker.h"
#include "threading/CException.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QtTest>

#include <functional>

// Listings built by disk() and row() go through run() into CScanJobWorker::equalizeFiles, and the
// job lists that come back are turned into text by SJobLists and compared with the expected lines.
// The byte comparison test takes a longer road: it seeds the database, writes an encrypted blob
// and changes the file on disk before it calls the worker itself. One fixture and one worker serve
// the whole run, so init() restores the settings that tests change, and a test that sets a clock
// or a stop takes it back itself. Listings must be ordered as sorted() leaves them before they
// reach the pass.
Q_DECLARE_METATYPE(QList<CQVFileInfo>)
Q_DECLARE_METATYPE(QSet<CPathChanges>)
Q_DECLARE_METATYPE(QSet<CPath>)

namespace {

// A fixed instant in UTC, so that sums of seconds and days do not depend on the time zone of the
// machine.
const QDateTime cBase(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// A file as the listing of the space folder describes it; times are seconds after cBase.
CQVFileInfo disk(quint64 fsID, const QString &path, const QString &name, qint64 size, int modified = 0)
{
    CQVFileInfo info;
    // The two builders mark their side: 0 for an entry from disk, 1 in row() for one from the
    // database.
    info.m_Source = 0;
    info.m_FSID = fsID;
    info.m_Path = path;
    info.m_Name = name;
    info.m_Size = size;
    info.m_Created = cBase.addSecs(modified);
    info.m_Modified = cBase.addSecs(modified);
    return info;
}

// A file row with the version that is in the folder.
CQVFileInfo row(quint64 fsID, const QString &path, const QString &name, qint64 size, int modified,
    quint32 fileID, const QByteArray &fingerprint = QByteArray())
{
    CQVFileInfo info;
    info.m_Source = 1;
    info.m_FSID = fsID;
    info.m_Path = path;
    info.m_Name = name;
    info.m_Size = size;
    // This differs from the creation time that disk() sets, yet the row "unchanged" expects no
    // job, so a different creation time alone must not count as a change.
    info.m_Created = cBase.addDays(-1);
    info.m_Modified = cBase.addSecs(modified);
    info.m_FileID = fileID;
    // Kept apart from the file ID, so that a mix-up shows: file 1 has version 1001, and a job
    // carrying the wrong one would print id=1001.
    info.m_VersionID = fileID + 1000;
    // Empty by default, which stands for a version without a stored digest; the pass then has
    // nothing to compare a digest with.
    info.m_FingerPrint = fingerprint;
    return info;
}

// Gives the raw 16 bytes, not hex text, which is the form the rows carry as fingerprint.
QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// Works on its own copy and returns it ordered by file-system ID, then name, then path. The tests
// that write their listings by hand and skip this call already list them in that order.
QList<CQVFileInfo> sorted(QList<CQVFileInfo> list)
{
    CQVFileInfo::sortQVFileInfoList(list, CQVFileInfo::FSIDNamePath);
    return list;
}

// Turns a job into one line of text, so that a failing comparison shows readable jobs. The fields
// follow the job type: a creation has only a target, a deletion only a source, the rest need both
// sides. The list name comes first, so a job of the right type in the wrong list fails too.
QString describe(const QString &list, const CArchiveJob *job)
{
    const QString type = CFSJobTypes::toString(job->m_JobType);
    switch (job->m_JobType) {
    case CFSJobTypes::eCreateFile:
        // Each arg() call fills the lowest markers still open, so the calls must keep the order of
        // the markers. A new file of 5 bytes gives "created CreateFile 100 /d/a.txt size=5".
        return QStringLiteral("%1 %2 %3 %4%5 size=%6")
            .arg(list, type)
            .arg(job->m_TargetFSID)
            .arg(job->m_TargetPath, job->m_TargetName)
            .arg(job->m_Size);
    case CFSJobTypes::eDeleteFile:
        return QStringLiteral("%1 %2 %3 %4%5 id=%6")
            .arg(list, type)
            .arg(job->m_SourceFSID)
            .arg(job->m_SourcePath, job->m_SourceName)
            .arg(job->m_FileID);
    case CFSJobTypes::eModifyFile:
        // Both file-system IDs are printed, as in "100>100", so a modify job that lost one of them
        // is noticed.
        return QStringLiteral("%1 %2 %3>%4 %5%6 id=%7 size=%8")
            .arg(list, type)
            .arg(job->m_SourceFSID)
            .arg(job->m_TargetFSID)
            .arg(job->m_TargetPath, job->m_TargetName)
            .arg(job->m_FileID)
            .arg(job->m_Size);
    // Serves renames, moves and both at once, which differ only in their places: "renamed
    // RenameFile 100 /a.txt>/b.txt id=1".
    default:
        return QStringLiteral("%1 %2 %3 %4%5>%6%7 id=%8")
            .arg(list, type)
            .arg(job->m_SourceFSID)
            .arg(job->m_SourcePath, job->m_SourceName, job->m_TargetPath, job->m_TargetName)
            .arg(job->m_FileID);
    }
}

// Holds the six output lists of a pass and owns the jobs in them. Pass it by reference: a copy
// would free the same jobs a second time.
struct SJobLists
{
    QList<CArchiveJob *> created, modified, deleted, renamed, moved, movedAndRenamed;

    // Runs on early exits too: a failed QCOMPARE returns from the test function, and an exception
    // unwinds it.
    ~SJobLists()
    {
        for (QList<CArchiveJob *> *list : all())
            for (CArchiveJob *job : *list)
                IGuardedEmit::deleteEvent(job);
    }
    // Fixes the order in which the lists are walked. The names in described() are matched to it by
    // position, so both must be changed together.
    QList<QList<CArchiveJob *> *> all()
    {
        return {&deleted, &renamed, &moved, &movedAndRenamed, &created, &modified};
    }
    // Every job, in the order the scan hands them on.
    QStringList described()
    {
        // Parallel to all(): the entry at position i names the list at position i.
        static const char *const names[]
            = {"deleted", "renamed", "moved", "movedAndRenamed", "created", "modified"};
        QStringList result;
        int i = 0;
        for (QList<CArchiveJob *> *list : all()) {
            for (const CArchiveJob *job : *list)
                result << describe(QLatin1String(names[i]), job);
            ++i;
        }
        return result;
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. The fixture and the worker are
// built once, not per test, so state left in the worker by one test would reach the next.
class TestEqualizeFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Called before each test function and also before each data row.
    void init();

    // The rows are built first, then jobs() runs once per row.
    void jobs_data();
    void jobs();
    void jobFields();
    void stopEndsTheMerge();
    void quietChangesAreLogged();
    void nonEmptyOutputThrows();
    void compareFolderMissing();
    void compareFolderLifetime();
    void compareFolderRemovedWhenAComparisonThrows();
    void byteComparison_data();
    void byteComparison();

private:
    void run(QList<CQVFileInfo> &fs, QList<CQVFileInfo> &db, SJobLists &jobs, bool isFAT = false,
        const QSet<CPathChanges> &changed = {}, const QSet<CPath> &deletedPaths = {});
    // The folder in which the pass keeps its decrypted copies, one per space. For space 3 it is
    // the archive group path followed by "tmpCompare/3/".
    QString compareFolder() const { return m_ArchiveGroup + QStringLiteral("tmpCompare/%1/").arg(m_Space); }

    // Declared before m_Worker, so that the worker is destroyed first even if cleanupTestCase()
    // did not get to it.
    std::unique_ptr<ScannerTest::CScannerFixture> m_Fixture;
    // Stays 0 until addSpace() has succeeded, which is why initTestCase() tests it as a truth
    // value.
    quint32 m_Space = 0;
    // Ends with a slash: tests append relative paths directly and cut the slash off where they
    // rename the folder itself.
    QString m_Root;
    // Ends with a slash as well; compareFolder() appends to it without a separator.
    QString m_ArchiveGroup;
    std::unique_ptr<CScanJobWorker> m_Worker;
};

void TestEqualizeFiles::initTestCase()
{
    // A space folder of this test (the digest and byte rows read from it; the comparisons check
    // that it is there), private settings and archive, and the test's own database.
    m_Fixture.reset(new ScannerTest::CScannerFixture("equalizefiles"));
    // A failure in initTestCase() keeps the test functions from running, so they can rely on the
    // fixture, the space and the worker being there.
    QVERIFY(m_Fixture->isValid());
    m_Space = m_Fixture->addSpace(QStringLiteral("files"));
    QVERIFY(m_Space);
    m_Root = m_Fixture->spaceRoot(m_Space);
    // Read after the fixture exists, so that the path comes from the private settings. init()
    // writes it back before each test.
    m_ArchiveGroup = CArchiveManager::getLocalArchiveGroupPath(true);
    m_Worker.reset(new CScanJobWorker(nullptr, nullptr));
    m_Fixture->prepareWorker(*m_Worker);
}

void TestEqualizeFiles::cleanupTestCase()
{
    // The worker was prepared by the fixture, so it goes first, while the fixture still stands.
    m_Worker.reset();
    m_Fixture.reset();
}

void TestEqualizeFiles::init()
{
    // compareFolderMissing() points this at a place that cannot be created; without the reset, the
    // tests after it would have no compare folder either.
    CIniFileSettings::instance()->setDefaultArchivGroupPath(m_ArchiveGroup);
    // Digest comparison is on unless a test turns it off: jobs() uses 2 for on and 0 for off.
    CIniFileSettings::instance()->setHashCompareBlobs(2);
}

// Passes the listings and output lists by reference, so the caller sees what the pass consumed and
// produced. An exception of the pass goes through to the caller, which nonEmptyOutputThrows()
// relies on.
void TestEqualizeFiles::run(QList<CQVFileInfo> &fs, QList<CQVFileInfo> &db, SJobLists &jobs, bool isFAT,
    const QSet<CPathChanges> &changed, const QSet<CPath> &deletedPaths)
{
    // A copy, so that the check after the call can tell whether the pass altered the path.
    QString spacePath = m_Root;
    m_Worker->equalizeFiles(m_Space, m_Fixture->globalId(m_Space), spacePath,
        m_Fixture->base().spaceKey(m_Space), changed, deletedPaths, fs, db, jobs.created, jobs.modified,
        jobs.deleted, jobs.renamed, jobs.moved, jobs.movedAndRenamed, isFAT);
    QCOMPARE(spacePath, m_Root);
}

// Each row is a complete case for jobs(). The column "changed" holds folder moves already known as
// pairs of old and new path, "deletedPaths" the folders already known to be deleted; the pass must
// not repeat for single files what those folders cover. The expected lines have the form that
// describe() writes, grouped by list in the order of SJobLists::all().
void TestEqualizeFiles::jobs_data()
{
    QTest::addColumn<QList<CQVFileInfo>>("fs");
    QTest::addColumn<QList<CQVFileInfo>>("db");
    QTest::addColumn<QSet<CPathChanges>>("changed");
    QTest::addColumn<QSet<CPath>>("deletedPaths");
    QTest::addColumn<bool>("isFAT");
    // Switches the comparison by digest; where it is off, size and time have to decide.
    QTest::addColumn<bool>("digest");
    // Files written into the space folder: space-relative path and name, then the content.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    const QSet<CPathChanges> none;
    const QSet<CPath> gone;
    const QStringList noFiles;
    // The digest of five bytes, which fits the size of 5 in the rows that use it.
    const QByteArray hello = md5("hello");

    QTest::newRow("empty") << QList<CQVFileInfo>() << QList<CQVFileInfo>() << none << gone << false << true
                           << noFiles << QStringList();
    // Name, size and time agree and the row has no fingerprint, so the pass must be content
    // without reading the file, which is not even written here.
    QTest::newRow("unchanged") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5)}
                               << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone
                               << false << true << noFiles << QStringList();
    QTest::newRow("new") << QList<CQVFileInfo> {disk(100, "/d/", "a.txt", 5)} << QList<CQVFileInfo>() << none
                         << gone << false << true << noFiles
                         << QStringList {"created CreateFile 100 /d/a.txt size=5"};
    QTest::newRow("gone") << QList<CQVFileInfo>() << QList<CQVFileInfo> {row(100, "/d/", "a.txt", 5, 0, 7)}
                          << none << gone << false << true << noFiles
                          << QStringList {"deleted DeleteFile 100 /d/a.txt id=7"};
    // A different size settles it: the row has a fingerprint and digests are on, but no file is
    // there to be read.
    QTest::newRow("modified by size")
        << QList<CQVFileInfo> {disk(100, "/", "a.txt", 6)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, hello)} << none << gone << false << true
        << noFiles << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=6"};
    // Same size, 10 seconds later. With digests off the time alone makes a new version, though the
    // row has a fingerprint.
    QTest::newRow("modified by time, digest off")
        << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 10)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, hello)} << none << gone << false << false
        << noFiles << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=5"};
    // The same listings as above, now with digests on. The content on disk still gives the stored
    // digest, so the newer time makes no job.
    QTest::newRow("touched, digest on")
        << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 10)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, hello)} << none << gone << false << true
        << QStringList {"/", "a.txt", "hello"} << QStringList();
    // Without a stored digest nothing can vouch for the content, so the newer time counts as a
    // change.
    QTest::newRow("touched, digest on, no fingerprint")
        << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 10)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone << false << true
        << QStringList {"/", "a.txt", "hello"}
        << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=5"};
    // The listing shows no difference at all; only reading the content reveals the last letter. A
    // stored fingerprint is therefore checked even when size and time agree.
    QTest::newRow("same size and time, other digest")
        << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, hello)} << none << gone << false << true
        << QStringList {"/", "a.txt", "hellO"}
        << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=5"};
    QTest::newRow("empty file, digest on")
        << QList<CQVFileInfo> {disk(100, "/", "e.txt", 0, 30)}
        << QList<CQVFileInfo> {row(100, "/", "e.txt", 0, 0, 1, md5(""))} << none << gone << false << true
        << QStringList {"/", "e.txt", ""} << QStringList();
    // Names are compared with regard to case, and the shared file-system ID makes this a rename
    // instead of a deletion and a creation.
    QTest::newRow("case-only rename")
        << QList<CQVFileInfo> {disk(100, "/d/", "Notes.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/d/", "notes.txt", 5, 0, 1)} << none << gone << false << false
        << noFiles << QStringList {"renamed RenameFile 100 /d/notes.txt>/d/Notes.txt id=1"};
    // The time is 20 seconds later, but the digest proves the content equal, so the rename stands
    // alone without a modify job.
    QTest::newRow("rename, digest on")
        << QList<CQVFileInfo> {disk(100, "/", "b.txt", 5, 20)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, hello)} << none << gone << false << true
        << QStringList {"/", "b.txt", "hello"} << QStringList {"renamed RenameFile 100 /a.txt>/b.txt id=1"};
    // The folder differs and the name does not; where both differ, as in the next row, a single
    // combined job is expected instead of two.
    QTest::newRow("move") << QList<CQVFileInfo> {disk(100, "/b/", "x.txt", 5)}
                          << QList<CQVFileInfo> {row(100, "/a/", "x.txt", 5, 0, 3)} << none << gone << false
                          << false << noFiles << QStringList {"moved MoveFile 100 /a/x.txt>/b/x.txt id=3"};
    QTest::newRow("move and rename") << QList<CQVFileInfo> {disk(100, "/b/", "y.txt", 5)}
                                     << QList<CQVFileInfo> {row(100, "/a/", "x.txt", 5, 0, 3)} << none << gone
                                     << false << false << noFiles
                                     << QStringList {
                                            "movedAndRenamed MoveAndRenameFile 100 /a/x.txt>/b/y.txt id=3"};
    // A folder move that the scan has already found. A file whose old and new folder are exactly
    // this pair needs no job of its own.
    const QSet<CPathChanges> folderMoved {CPathChanges {"/a/x/", "/b/x/"}};
    QTest::newRow("moved with its folder")
        << QList<CQVFileInfo> {disk(100, "/b/x/", "f.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/a/x/", "f.txt", 5, 0, 1)} << folderMoved << gone << false << false
        << noFiles << QStringList();
    QTest::newRow("renamed with its folder") << QList<CQVFileInfo> {disk(100, "/a/y/", "f.txt", 5)}
                                             << QList<CQVFileInfo> {row(100, "/a/x/", "f.txt", 5, 0, 1)}
                                             << QSet<CPathChanges> {CPathChanges("/a/x/", "/a/y/")} << gone
                                             << false << false << noFiles << QStringList();
    // The recorded pair differs in case only and must still be recognised as a change of folder
    // that covers the file.
    QTest::newRow("folder renamed in letter case only")
        << QList<CQVFileInfo> {disk(100, "/docs/", "f.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/Docs/", "f.txt", 5, 0, 1)}
        << QSet<CPathChanges> {CPathChanges("/Docs/", "/docs/")} << gone << false << false << noFiles
        << QStringList();
    // The set holds exact paths: another folder that differs from the moved one in case only moved on its
    // own.
    QTest::newRow("moved beside a folder renamed in letter case")
        << QList<CQVFileInfo> {disk(100, "/DOCS/", "f.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/Docs/", "f.txt", 5, 0, 1)}
        << QSet<CPathChanges> {CPathChanges("/Docs/", "/docs/")} << gone << false << false << noFiles
        << QStringList {"moved MoveFile 100 /Docs/f.txt>/DOCS/f.txt id=1"};
    // Recorded by this scan: the job is placed after the folder jobs later.
    QTest::newRow("renamed inside a moved folder")
        << QList<CQVFileInfo> {disk(100, "/b/x/", "g.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/a/x/", "f.txt", 5, 0, 1)} << folderMoved << gone << false << false
        << noFiles << QStringList {"movedAndRenamed MoveAndRenameFile 100 /a/x/f.txt>/b/x/g.txt id=1"};
    // The move is covered by the folder, the new content is not: one modify job is left, and it
    // names the new path.
    QTest::newRow("changed inside a moved folder")
        << QList<CQVFileInfo> {disk(100, "/b/x/", "f.txt", 6, 5)}
        << QList<CQVFileInfo> {row(100, "/a/x/", "f.txt", 5, 0, 1)} << folderMoved << gone << false << false
        << noFiles << QStringList {"modified ModifyFile 100>100 /b/x/f.txt id=1 size=6"};
    // The old folder is in the set, but the pair /a/x/ to /c/ is not, so the file left on its own
    // and needs its job.
    QTest::newRow("moved into another folder than its own")
        << QList<CQVFileInfo> {disk(100, "/c/", "f.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/a/x/", "f.txt", 5, 0, 1)} << folderMoved << gone << false << false
        << noFiles << QStringList {"moved MoveFile 100 /a/x/f.txt>/c/f.txt id=1"};
    // Entries are paired by file-system ID, not by path: 200 is unknown and 100 has vanished, so
    // the same path yields a deletion and a creation.
    QTest::newRow("replaced entry") << QList<CQVFileInfo> {disk(200, "/", "a.txt", 5, 10)}
                                    << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone
                                    << false << true << noFiles
                                    << QStringList {"deleted DeleteFile 100 /a.txt id=1",
                                           "created CreateFile 200 /a.txt size=5"};
    // A deleted file's inode handed at once to a new file elsewhere is no rename or move.
    QTest::newRow("reused inode, other size")
        << QList<CQVFileInfo> {disk(100, "/", "new.txt", 7, 50)}
        << QList<CQVFileInfo> {row(100, "/", "old.txt", 5, 0, 1)} << none << gone << false << false << noFiles
        << QStringList {"deleted DeleteFile 100 /old.txt id=1", "created CreateFile 100 /new.txt size=7"};
    // Size 5 on both sides cannot tell the files apart; the digests of "world" and "hello" do.
    // With equal content this would be a move with rename.
    QTest::newRow("reused inode, same size, other digest")
        << QList<CQVFileInfo> {disk(100, "/b/", "new.txt", 5, 50)}
        << QList<CQVFileInfo> {row(100, "/a/", "old.txt", 5, 0, 1, hello)} << none << gone << false << true
        << QStringList {"/b/", "new.txt", "world"}
        << QStringList {"deleted DeleteFile 100 /a/old.txt id=1", "created CreateFile 100 /b/new.txt size=5"};
    // The deletion of the old file is covered by its folder, so only the creation remains. Compare
    // "reused inode, other size", where both jobs appear.
    QTest::newRow("reused inode in a deleted folder")
        << QList<CQVFileInfo> {disk(100, "/", "new.txt", 7, 50)}
        << QList<CQVFileInfo> {row(100, "/gone/", "old.txt", 5, 0, 1)} << none
        << QSet<CPath> {CPath("/gone/")} << false << false << noFiles
        << QStringList {"created CreateFile 100 /new.txt size=7"};
    // FAT stores modification times in steps of 2 seconds, so a difference up to that is no
    // change. Digests are off here, leaving the time to decide.
    QTest::newRow("FAT, 2 s later") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 2)}
                                    << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone
                                    << true << false << noFiles << QStringList();
    // The tolerance holds in both directions.
    QTest::newRow("FAT, 2 s earlier") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, -2)}
                                      << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone
                                      << true << false << noFiles << QStringList();
    // The first whole second beyond the tolerance counts as a change.
    QTest::newRow("FAT, 3 s") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 3)}
                              << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone << true
                              << false << noFiles
                              << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=5"};
    // Without FAT there is no tolerance, and one second is enough.
    QTest::newRow("not FAT, 1 s") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 1)}
                                  << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone
                                  << false << false << noFiles
                                  << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=5"};
    // The tolerance also applies when the pass judges whether a renamed file is still the same
    // file; without it this would look like a reused inode.
    QTest::newRow("FAT, renamed 2 s apart")
        << QList<CQVFileInfo> {disk(100, "/", "b.txt", 5, 2)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone << true << false << noFiles
        << QStringList {"renamed RenameFile 100 /a.txt>/b.txt id=1"};
    // One more than 2 to the power of 31. Cut down to a signed 32-bit number it would print as
    // -2147483647, so the line fails if a size is narrowed on the way.
    QTest::newRow("new file above 2 GiB")
        << QList<CQVFileInfo> {disk(100, "/", "big.bin", Q_INT64_C(2147483649))} << QList<CQVFileInfo>()
        << none << gone << false << true << noFiles
        << QStringList {"created CreateFile 100 /big.bin size=2147483649"};
    // Both sizes are above the signed 32-bit range, so the comparison of sizes has to be done in
    // full width as well.
    QTest::newRow("grown to 3 GiB") << QList<CQVFileInfo> {disk(100, "/", "big.bin",
        Q_INT64_C(3221225472))} << QList<CQVFileInfo> {row(100, "/", "big.bin", Q_INT64_C(2147483648), 0, 1)}
                                    << none << gone << false << true << noFiles
                                    << QStringList {
                                           "modified ModifyFile 100>100 /big.bin id=1 size=3221225472"};
    // Both files are missing from disk, but only the one outside the deleted folder gets a job.
    QTest::newRow("deleted folder") << QList<CQVFileInfo>()
                                    << QList<CQVFileInfo> {row(100, "/gone/", "a.txt", 5, 0, 1),
                                           row(101, "/kept/", "b.txt", 5, 0, 2)}
                                    << none << QSet<CPath> {CPath("/gone/")} << false << true << noFiles
                                    << QStringList {"deleted DeleteFile 101 /kept/b.txt id=2"};
    // Two rows share an ID. The exact place wins over the order of the rows, so /a.txt is not
    // taken for the old name of /b.txt.
    QTest::newRow("two rows, the second in place")
        << QList<CQVFileInfo> {disk(100, "/", "b.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1), row(100, "/", "b.txt", 5, 0, 2)} << none
        << gone << false << false << noFiles << QStringList {"deleted DeleteFile 100 /a.txt id=1"};
    // Two names on disk share one inode. The recorded one is matched by its place first, and the
    // other is new although its ID is known.
    QTest::newRow("hard links, one recorded")
        << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5), disk(100, "/", "b.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/", "b.txt", 5, 0, 1)} << none << gone << false << false << noFiles
        << QStringList {"created CreateFile 100 /a.txt size=5"};
    // Neither row is in place, so the content chooses: the digest of /a.txt differs and it is
    // deleted, /b.txt matches "hello" and becomes the source of the rename. Taking the first row
    // would get both wrong.
    QTest::newRow("two rows, one of the same content")
        << QList<CQVFileInfo> {disk(100, "/", "c.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, md5("other")),
               row(100, "/", "b.txt", 5, 0, 2, hello)}
        << none << gone << false << true << QStringList {"/", "c.txt", "hello"}
        << QStringList {"deleted DeleteFile 100 /a.txt id=1", "renamed RenameFile 100 /b.txt>/c.txt id=2"};
    // Size 9 fits neither row of size 5, so nothing is paired and both sides are reported in full.
    QTest::newRow("two rows, none of the same content")
        << QList<CQVFileInfo> {disk(100, "/", "c.txt", 9)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1), row(100, "/", "b.txt", 5, 0, 2)} << none
        << gone << false << false << noFiles
        << QStringList {"deleted DeleteFile 100 /a.txt id=1", "deleted DeleteFile 100 /b.txt id=2",
               "created CreateFile 100 /c.txt size=9"};
    QTest::newRow("duplicates on both sides, no match")
        << QList<CQVFileInfo> {disk(100, "/", "c.txt", 9), disk(100, "/", "d.txt", 9)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1), row(100, "/", "b.txt", 5, 0, 2)} << none
        << gone << false << false << noFiles
        << QStringList {"deleted DeleteFile 100 /a.txt id=1", "deleted DeleteFile 100 /b.txt id=2",
               "created CreateFile 100 /c.txt size=9", "created CreateFile 100 /d.txt size=9"};
    // By ID the pass meets 5 new, 10 deleted, 20 unchanged, 30 new, 35 deleted and 40 moved. The
    // result is grouped by list instead: deletions, then the move, then creations, with ascending
    // IDs inside each group.
    QTest::newRow("order of a mixed listing")
        << QList<CQVFileInfo> {disk(5, "/", "n1.txt", 1), disk(20, "/", "same.txt", 2),
               disk(30, "/", "n2.txt", 3), disk(40, "/b/", "m.txt", 4)}
        << QList<CQVFileInfo> {row(10, "/", "d1.txt", 1, 0, 1), row(20, "/", "same.txt", 2, 0, 2),
               row(35, "/", "d2.txt", 1, 0, 3), row(40, "/a/", "m.txt", 4, 0, 4)}
        << none << gone << false << false << noFiles
        << QStringList {"deleted DeleteFile 10 /d1.txt id=1", "deleted DeleteFile 35 /d2.txt id=3",
               "moved MoveFile 40 /a/m.txt>/b/m.txt id=4", "created CreateFile 5 /n1.txt size=1",
               "created CreateFile 30 /n2.txt size=3"};
}

void TestEqualizeFiles::jobs()
{
    QFETCH(QList<CQVFileInfo>, fs);
    QFETCH(QList<CQVFileInfo>, db);
    QFETCH(QSet<CPathChanges>, changed);
    QFETCH(QSet<CPath>, deletedPaths);
    QFETCH(bool, isFAT);
    QFETCH(bool, digest);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);

    // The list is read in threes of folder, name and content; the bound i + 2 leaves out an
    // incomplete group at the end.
    for (int i = 0; i + 2 < files.size(); i += 3) {
        // The first slash of the folder is dropped because m_Root brings its own: "/b/" and
        // "new.txt" become "b/new.txt" below the root.
        const QString path = m_Root + files.at(i).mid(1) + files.at(i + 1);
        QVERIFY(TestSupport::writeFile(path, files.at(i + 2).toUtf8()));
    }
    // Overrides what init() set and has to come before the pass.
    CIniFileSettings::instance()->setHashCompareBlobs(digest ? 2 : 0);

    // The rows are written for the reader; the pass needs both sides in the same order to walk
    // them together.
    fs = sorted(fs);
    db = sorted(db);
    SJobLists jobs;
    run(fs, db, jobs, isFAT, changed, deletedPaths);

    QCOMPARE(jobs.described(), expected);
    // A completed pass uses up both listings, whether or not an entry led to a job.
    QVERIFY(fs.isEmpty());
    QVERIFY(db.isEmpty());

    // Several rows use the same names, so a file left here could be read by a later row.
    for (int i = 0; i + 2 < files.size(); i += 3)
        QVERIFY(QFile::remove(m_Root + files.at(i).mid(1) + files.at(i + 1)));
}

// What the archiver needs beyond the places: the creator, the space, the times and the file ID.
void TestEqualizeFiles::jobFields()
{
    CIniFileSettings::instance()->setHashCompareBlobs(0);
    const QDateTime scanTime = cBase.addDays(3);
    // Pins the time of the scan three days after cBase, away from the times of the files, so that
    // the stamp of the deletion can be compared exactly.
    m_Worker->setClock([scanTime] { return scanTime; });
    // One job of each kind: 100 grew from 5 to 6 bytes, 200 is gone from disk, and 300 is new.
    QList<CQVFileInfo> fs {disk(100, "/", "a.txt", 6, 10), disk(300, "/", "n.txt", 3, 20)};
    QList<CQVFileInfo> db {row(100, "/", "a.txt", 5, 0, 1), row(200, "/", "d.txt", 5, 0, 2)};
    SJobLists jobs;
    run(fs, db, jobs);
    // The worker is shared, so an empty clock takes the place of the fixed one before any check
    // can leave the function.
    m_Worker->setClock(CScanJobWorker::TClock());

    // The sizes are checked first because first() below needs a list that is not empty.
    QCOMPARE(jobs.modified.size(), 1);
    QCOMPARE(jobs.deleted.size(), 1);
    QCOMPARE(jobs.created.size(), 1);
    for (QList<CArchiveJob *> *list : jobs.all()) {
        for (const CArchiveJob *job : *list) {
            QCOMPARE(job->m_Creator, CModuleTypes::eScanner);
            QCOMPARE(job->m_SpaceID, m_Space);
        }
    }
    // A new version carries the file's modification time, a new file its time on disk.
    QCOMPARE(jobs.modified.first()->m_Created, cBase.addSecs(10));
    QCOMPARE(jobs.created.first()->m_Created, cBase.addSecs(20));
    // A deletion is stamped with the time of the scan.
    QCOMPARE(jobs.deleted.first()->m_TimeStamp, scanTime);
}

// A stop ends the merge; what is left becomes create and delete jobs, which the driver drops.
void TestEqualizeFiles::stopEndsTheMerge()
{
    // Without the stop this pair would give a single move job, as the row "move" shows.
    QList<CQVFileInfo> fs {disk(100, "/b/", "x.txt", 5)};
    QList<CQVFileInfo> db {row(100, "/a/", "x.txt", 5, 0, 1)};
    SJobLists jobs;
    // Set before the pass begins, so that no pair is merged at all.
    m_Worker->requestStop();
    run(fs, db, jobs);
    // Cleared before the check: a stop left in the shared worker would spoil the tests that
    // follow.
    m_Worker->clearStop();
    QCOMPARE(jobs.described(),
        QStringList({"deleted DeleteFile 100 /a/x.txt id=1", "created CreateFile 100 /b/x.txt size=5"}));
}

// Files that go with their folder make no job of their own but are still named in the log.
void TestEqualizeFiles::quietChangesAreLogged()
{
    CIniFileSettings::instance()->setHashCompareBlobs(0);
    QList<CQVFileInfo> fs {disk(100, "/b/x/", "f.txt", 5), disk(300, "/", "b.txt", 5)};
    // File 100 moves with its folder, 200 lies in a deleted folder, and 300 has two rows, of which
    // b.txt is in place and a.txt is left over. Only that last one may become a job.
    QList<CQVFileInfo> db {row(100, "/a/x/", "f.txt", 5, 0, 1), row(200, "/gone/", "g.txt", 5, 0, 2),
        row(300, "/", "a.txt", 5, 0, 3), row(300, "/", "b.txt", 5, 0, 4)};
    SJobLists jobs;
    // Must exist before the pass runs, or its messages are missed.
    TestSupport::LogCapture log;
    run(fs, db, jobs, false, {CPathChanges("/a/x/", "/b/x/")}, {CPath("/gone/")});
    QCOMPARE(jobs.described(), QStringList {"deleted DeleteFile 300 /a.txt id=3"});
    // The entries are built anew for the expected text because the pass has used up the listings.
    // The log names the state on disk first, then the row.
    QVERIFY(log.contains(
        QStringLiteral("found move ... \"%1\" \"%2\"")
            .arg(disk(100, "/b/x/", "f.txt", 5).toString(), row(100, "/a/x/", "f.txt", 5, 0, 1).toString())));
    QVERIFY(log.contains(
        QStringLiteral("found deleted ... \"%1\"").arg(row(200, "/gone/", "g.txt", 5, 0, 2).toString())));
    QVERIFY(log.contains(
        QStringLiteral("exact match found ... \"%1\"").arg(disk(300, "/", "b.txt", 5).toString())));
}

void TestEqualizeFiles::nonEmptyOutputThrows()
{
    // Goes by position with the pointers in "lists" below; the texts are also what the exception
    // must name.
    const char *const names[] = {"created", "deleted", "renamed", "moved", "movedAndRenamed"};
    for (int i = 0; i < 5; ++i) {
        QList<CQVFileInfo> fs {disk(100, "/", "a.txt", 5)};
        QList<CQVFileInfo> db;
        SJobLists jobs;
        QList<QList<CArchiveJob *> *> lists {
            &jobs.created, &jobs.deleted, &jobs.renamed, &jobs.moved, &jobs.movedAndRenamed};
        // A job that was there before the pass. SJobLists frees it together with the others.
        lists.at(i)->append(CArchiveJob::mkCreateFileJob(1, 1, CModuleTypes::eScanner, "/", "x", cBase, 1));
        const std::unique_ptr<CException> e = TestSupport::thrown([&] { run(fs, db, jobs); });
        QVERIFY2(e, names[i]);
        // The message must quote the condition that failed, for instance "renamed.isEmpty()", so
        // that the list at fault can be told from it.
        QVERIFY2(
            QString::fromUtf8(e->what()).contains(QStringLiteral("%1.isEmpty()").arg(names[i])), e->what());
        // Nothing was consumed.
        QCOMPARE(fs.size(), 1);
        // The new file in the listing must not have become a job; for i = 0 the one entry is the
        // job planted above.
        QCOMPARE(jobs.created.size(), i == 0 ? 1 : 0);
    }
    // New versions found earlier by the scan may already wait in the list of modifications.
    QList<CQVFileInfo> fs {disk(100, "/", "a.txt", 5)};
    // The list of modifications is the exception: its earlier job stays and the pass adds the
    // creation next to it.
    QList<CQVFileInfo> db;
    SJobLists jobs;
    jobs.modified.append(
        CArchiveJob::mkCreateFileVersionJob(1, 1, CModuleTypes::eScanner, "/", "x", 2, 1, cBase));
    run(fs, db, jobs);
    QCOMPARE(jobs.modified.size(), 1);
    QCOMPARE(jobs.created.size(), 1);
}

// Without its compare folder the pass makes no file job and leaves both listings to the scan.
void TestEqualizeFiles::compareFolderMissing()
{
    const QString blocker = m_Fixture->tempPath(QStringLiteral("blocker"));
    QVERIFY(TestSupport::writeFile(blocker, "not a folder"));
    // A group path below a regular file can never be created, not even by root.
    CIniFileSettings::instance()->setDefaultArchivGroupPath(blocker + QStringLiteral("/archive/"));
    // Different IDs on the two sides would normally give a creation and a deletion, so empty job
    // lists show that the pass really held back.
    QList<CQVFileInfo> fs {disk(100, "/", "a.txt", 5)};
    QList<CQVFileInfo> db {row(200, "/", "b.txt", 5, 0, 1)};
    SJobLists jobs;
    TestSupport::LogCapture log;
    run(fs, db, jobs);
    QVERIFY(jobs.described().isEmpty());
    QCOMPARE(fs.size(), 1);
    QCOMPARE(db.size(), 1);
    QVERIFY(log.contains(QStringLiteral("could not create compareFolder:")));
}

// The compare folder is emptied when the pass starts and removed when it ends.
void TestEqualizeFiles::compareFolderLifetime()
{
    // Planted where the pass will work, as if an earlier pass had left a copy behind; writing it
    // also makes sure that the folder exists beforehand.
    const QString stale = compareFolder() + QStringLiteral("STALEVERSION");
    QVERIFY(TestSupport::writeFile(stale, "left over"));
    QList<CQVFileInfo> fs {disk(100, "/", "a.txt", 5)};
    QList<CQVFileInfo> db {row(100, "/", "a.txt", 5, 0, 1)};
    SJobLists jobs;
    run(fs, db, jobs);
    QVERIFY(jobs.described().isEmpty());
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(!QFileInfo::exists(compareFolder()));
}

// A comparison that finds the space root gone ends the pass by throwing; the compare folder goes
// all the same.
void TestEqualizeFiles::compareFolderRemovedWhenAComparisonThrows()
{
    // Same ID, size and time but another name, and the row has a fingerprint: the pass has to read
    // the content to decide on a rename, which leads it to the missing root.
    QList<CQVFileInfo> fs {disk(100, "/", "b.txt", 5)};
    // Sixteen bytes, the length of an MD5 digest.
    QList<CQVFileInfo> db {row(100, "/", "a.txt", 5, 0, 1, QByteArray(16, 'x'))};
    SJobLists jobs;
    // The root goes away for the length of the pass.
    QString root = m_Root;
    // Without the trailing slash the suffix extends the folder name itself: "files/" becomes
    // "files-away" beside it, not an entry inside it.
    root.chop(1);
    const QString away = root + QStringLiteral("-away");
    QVERIFY(QDir().rename(root, away));
    QString spacePath = m_Root;
    // The exception is caught here so that the root can be put back before anything is judged.
    const std::unique_ptr<CException> e = TestSupport::thrown([&] {
        m_Worker->equalizeFiles(m_Space, m_Fixture->globalId(m_Space), spacePath,
            m_Fixture->base().spaceKey(m_Space), QSet<CPathChanges>(), QSet<CPath>(), fs, db, jobs.created,
            jobs.modified, jobs.deleted, jobs.renamed, jobs.moved, jobs.movedAndRenamed, false);
    });
    // Comes before the other checks, because a failed QVERIFY returns at once and the later tests
    // need the root in its place.
    QVERIFY(QDir().rename(away, root));
    QVERIFY(e);
    QVERIFY(!QFileInfo::exists(compareFolder()));
}

// Without a usable digest the content is compared byte for byte with the decrypted archived
// version: an inode reused by other bytes of the same size is no rename, the same bytes under a
// new name and time are.
void TestEqualizeFiles::byteComparison_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QByteArray>("newContent");
    // A second row of the same file-system id under this name (none when empty), without archive.
    QTest::addColumn<QString>("twin");
    // The markers %1 and %2 stand for the file-system ID and the file ID, which are known only
    // once the file has been written and seeded.
    QTest::addColumn<QStringList>("expected");

    // Sixteen bytes. The other content below has the same length and differs in the last byte
    // only, so neither the size nor a partial comparison can decide.
    const QByteArray original("0123456789abcdef");
    QTest::newRow("renamed and touched, same bytes")
        << "b.txt" << original << QString()
        << QStringList {"renamed RenameFile %1 /byte/a.txt>/byte/b.txt id=%2"};
    QTest::newRow("reused inode, same size, other bytes")
        << "b.txt" << QByteArray("0123456789abcdeX") << QString()
        << QStringList {
               "deleted DeleteFile %1 /byte/a.txt id=%2", "created CreateFile %1 /byte/b.txt size=16"};
    // Both rows claim the inode and neither is named c.txt. The twin has no archived version to
    // compare with, so it must be deleted and the row with the matching bytes chosen for the
    // rename.
    QTest::newRow("two rows, one with the same bytes")
        << "c.txt" << original << QStringLiteral("z.txt")
        << QStringList {"deleted DeleteFile %1 /byte/z.txt id=0",
               "renamed RenameFile %1 /byte/a.txt>/byte/c.txt id=%2"};
}

void TestEqualizeFiles::byteComparison()
{
    QFETCH(QString, newName);
    QFETCH(QByteArray, newContent);
    QFETCH(QString, twin);
    QFETCH(QStringList, expected);

    // Digest comparison stays on: a version without a stored digest is still compared by bytes.
    CIniFileSettings::instance()->setHashCompareBlobs(2);
    const QString folder = m_Root + QStringLiteral("byte/");
    // The row before leaves its renamed file here, while the check further down expects exactly
    // one file in the space.
    QDir(folder).removeRecursively();
    QVERIFY(
        m_Fixture->writeFile(m_Space, QStringLiteral("/byte/"), QStringLiteral("a.txt"), "0123456789abcdef"));
    // Records the file in the database as it is now, before it is changed on disk.
    QVERIFY(m_Fixture->seedFromDisk(m_Space, false));

    QList<CQVFileInfo> db;
    QByteArray globalVersionID;
    // Both blocks of this test that use the worker's database run in a worker thread and call
    // finalize() there before it ends. Results are checked outside, after the thread is done.
    QVERIFY(ScannerTest::runInWorkerThread([&] {
        // The size is tested before first() is used, which needs a list that is not empty.
        if (m_Worker->dataBase()->getAllFilesForEqualize(m_Space, db, false) && db.size() == 1)
            m_Worker->dataBase()->getGlobalVersionIDByID(
                m_Space, db.first().m_VersionID, globalVersionID, false);
        m_Worker->finalize();
    }));
    QCOMPARE(db.size(), 1);
    QVERIFY(!globalVersionID.isEmpty());
    // The precondition of the whole test: with a stored digest the pass could decide without
    // touching the archive.
    QVERIFY(db.first().m_FingerPrint.isEmpty());

    // The archived version, encrypted with the space key as the archiver stores it.
    const QString blob
        = CArchiveManager::getPathToFileInArchive(QString::fromLatin1(m_Fixture->globalId(m_Space)),
              QString::fromLatin1(globalVersionID), true, true)
        + QString::fromLatin1(globalVersionID);
    CBlobConverter converter(4194304, CCompressionSettings(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    QByteArray key = m_Fixture->base().spaceKey(m_Space);
    QByteArray iv;
    bool compressed = false;
    qint64 blobSize = 0;
    // Has to happen while a.txt still exists with its old bytes, thus before the rename and the
    // rewrite below.
    QVERIFY(
        converter.fileToBlob(folder + QStringLiteral("a.txt"), blob, key, iv, compressed, blobSize, true));
    // Whether the blob was compressed is decided during conversion; the row has to say the same,
    // since it describes the version to be read back.
    db.first().m_Compressed = compressed;
    if (!twin.isEmpty()) {
        // Starts from the real row, so ID, folder, size and times are equal and only the name and
        // the content can tell the two apart.
        CQVFileInfo other = db.first();
        other.m_Name = twin;
        // The 0 also marks the twin for the choice of the file ID below.
        other.m_FileID = 0;
        other.m_VersionID = 0;
        db.append(other);
        // The twin was appended at the end, and the pass needs the listing in order.
        db = sorted(db);
    }

    // The change on disk: a rename keeps the inode, and so does writing into the renamed file.
    QVERIFY(QFile::rename(folder + QStringLiteral("a.txt"), folder + newName));
    QVERIFY(m_Fixture->writeFile(
        m_Space, QStringLiteral("/byte/"), newName, newContent, ScannerTest::treeTime().addSecs(100)));
    bool ok = true;
    // Read from the real file instead of built with disk(), because the inode is given by the file
    // system.
    QList<CQVFileInfo> fs {CQVFileInfo::fromQFileInfo(QFileInfo(folder + newName), m_Root, ok, false)};
    QVERIFY(ok);
    // If the inode had changed, the pass would report a deletion and a creation without comparing
    // any bytes, and the test would prove nothing.
    QCOMPARE(fs.first().m_FSID, db.first().m_FSID);
    QCOMPARE(fs.first().m_Path, QStringLiteral("/byte/"));

    // Both IDs are taken now because the pass empties the listings.
    const quint64 fsID = fs.first().m_FSID;
    // Takes the row that is not the twin, wherever sorting has put it. Without a twin, first and
    // last are the same row.
    const quint32 fileID = db.first().m_FileID == 0 ? db.last().m_FileID : db.first().m_FileID;
    SJobLists jobs;
    QString spacePath = m_Root;
    // The pass looks up the archived version through the database here, so it is called inside the
    // thread instead of through run().
    QVERIFY(ScannerTest::runInWorkerThread([&] {
        m_Worker->equalizeFiles(m_Space, m_Fixture->globalId(m_Space), spacePath,
            m_Fixture->base().spaceKey(m_Space), QSet<CPathChanges>(), QSet<CPath>(), fs, db, jobs.created,
            jobs.modified, jobs.deleted, jobs.renamed, jobs.moved, jobs.movedAndRenamed, false);
        m_Worker->finalize();
    }));
    // With ID 77 and file 3, the first case becomes "renamed RenameFile 77 /byte/a.txt>/byte/b.txt
    // id=3".
    QStringList filled;
    for (const QString &line : expected)
        filled << line.arg(fsID).arg(fileID);
    QCOMPARE(jobs.described(), filled);
    QVERIFY(fs.isEmpty());
    QVERIFY(db.isEmpty());
    // The decrypted copy does not outlive the pass.
    QVERIFY(!QFileInfo::exists(compareFolder()));
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEqualizeFiles)
#include "tst_equalizefiles.moc"
