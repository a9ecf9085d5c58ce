// The folder pass of a scan as a pure function: folders on disk and folder rows of the database
// in, the whole list of folder jobs and the two path sets out.
#include "QV2Interfaces/CFSJobTypes.h"
#include "TestSupport.h"
#include "dbapi/CQVFileInfo.h"
#include "jobs/CArchiveJob.h"
#include "scanner/CScanJobWorker.h"
#include "threading/CException.h"

#include <QtTest>

#include <algorithm>

namespace {

const QDateTime cListed(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC);
const QDateTime cNow(QDate(2026, 12, 17), QTime(17, 0), Qt::UTC);

// "fsid|path|name" on disk, "fsid|path|name|fileID" in the database.
QList<CQVFileInfo> records(const QStringList &rows, bool fromDisk)
{
    QList<CQVFileInfo> list;
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        CQVFileInfo record;
        record.m_Source = fromDisk ? 0 : 1;
        record.m_IsDirectory = true;
        record.m_FSID = parts.at(0).toULongLong(nullptr, 0);
        record.m_Path = parts.at(1);
        record.m_Name = parts.at(2);
        record.m_Created = cListed;
        record.m_Modified = cListed;
        record.m_Size = 0;
        record.m_FileID = fromDisk ? 0 : parts.at(3).toUInt();
        list.append(record);
    }
    // Both listings reach the pass in this order.
    CQVFileInfo::sortQVFileInfoList(list, CQVFileInfo::FSIDNamePath);
    return list;
}

// "<list> <Type> <source> -> <target> fsid:<id> id:<file id> at:<time>", the parts a type has.
QString jobLine(const QString &list, const CArchiveJob *job)
{
    QString line = list + QLatin1Char(' ') + CFSJobTypes::toString(job->m_JobType);
    const QString source = job->m_SourcePath + job->m_SourceName;
    const QString target = job->m_TargetPath + job->m_TargetName;
    if (!source.isEmpty())
        line += QLatin1Char(' ') + source;
    if (!source.isEmpty() && !target.isEmpty())
        line += QStringLiteral(" ->");
    if (!target.isEmpty())
        line += QLatin1Char(' ') + target;
    line += QStringLiteral(" fsid:%1").arg(job->m_SourceFSID ? job->m_SourceFSID : job->m_TargetFSID);
    if (job->m_FileID)
        line += QStringLiteral(" id:%1").arg(job->m_FileID);
    if (job->m_Creator != CModuleTypes::eScanner)
        line += QStringLiteral(" creator:%1").arg(int(job->m_Creator));
    if (job->m_JobType == CFSJobTypes::eCreateDirectory && job->m_Created != cListed)
        line += QStringLiteral(" created:") + job->m_Created.toString(Qt::ISODate);
    if (job->m_JobType == CFSJobTypes::eDeleteDirectory && job->m_TimeStamp != cNow)
        line += QStringLiteral(" at:") + job->m_TimeStamp.toString(Qt::ISODate);
    if (job->isTemporaryStep())
        line += QStringLiteral(" disk:") + job->m_DiskPath + job->m_DiskName;
    return line;
}

struct SResult
{
    QStringList jobs;
    QStringList changed;
    QStringList deleted;
    int leftOnDisk = 0;
    int leftInDb = 0;
};

void release(QList<CArchiveJob *> &jobs)
{
    for (CArchiveJob *job : jobs)
        IGuardedEmit::deleteEvent(job);
    jobs.clear();
}

SResult runPass(CScanJobWorker &worker, const QStringList &disk, const QStringList &database)
{
    QList<CQVFileInfo> fsDirs = records(disk, true);
    QList<CQVFileInfo> dbDirs = records(database, false);
    QList<CArchiveJob *> created, deleted, renamed, moved, movedAndRenamed;
    QSet<CPathChanges> changedPaths;
    QSet<CPath> deletedPaths;
    QString spacePath = QStringLiteral("/nowhere/space/");
    worker.equalizeDirectories(7, QByteArray("SPACE-GLOBAL"), spacePath, fsDirs, dbDirs, created, deleted,
        renamed, moved, movedAndRenamed, changedPaths, deletedPaths);

    SResult result;
    const QList<QPair<QString, QList<CArchiveJob *> *>> lists {{QStringLiteral("created"), &created},
        {QStringLiteral("deleted"), &deleted}, {QStringLiteral("renamed"), &renamed},
        {QStringLiteral("moved"), &moved}, {QStringLiteral("movedAndRenamed"), &movedAndRenamed}};
    for (const auto &list : lists) {
        for (const CArchiveJob *job : *list.second) {
            result.jobs << jobLine(list.first, job);
            if (job->m_SpaceID != 7)
                result.jobs << QStringLiteral("wrong space");
        }
        release(*list.second);
    }
    for (const CPathChanges &change : changedPaths)
        result.changed << change.oldPath + QStringLiteral(" -> ") + change.newPath;
    for (const CPath &path : deletedPaths)
        result.deleted << path.toString();
    result.changed.sort();
    result.deleted.sort();
    result.leftOnDisk = fsDirs.size();
    result.leftInDb = dbDirs.size();
    return result;
}

// The folder pass over the listings, its lists and path sets left in `data`.
void folderPassInto(CScanJobWorker &worker, const QStringList &disk, const QStringList &database,
    CScanJobWorker::SScanData &data)
{
    data.fsDirs = records(disk, true);
    data.dbDirs = records(database, false);
    QString spacePath = QStringLiteral("/nowhere/space/");
    worker.equalizeDirectories(7, QByteArray("SPACE-GLOBAL"), spacePath, data.fsDirs, data.dbDirs,
        data.dirsCreated, data.dirsDeleted, data.dirsRenamed, data.dirsMoved, data.dirsMovedAndRenamed,
        data.changedPaths, data.deletedPaths);
}

} // namespace

class TstEqualizeDirectories : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pass_data();
    void pass();
    void stopLeavesOnlyTails();
    void settledFolderChanges_data();
    void settledFolderChanges();
    void fileChangesAfterFolders_data();
    void fileChangesAfterFolders();
    void outputsMustBeEmpty_data();
    void outputsMustBeEmpty();

private:
    std::unique_ptr<CScanJobWorker> m_Worker;
};

void TstEqualizeDirectories::init()
{
    m_Worker = std::make_unique<CScanJobWorker>(nullptr, nullptr);
    m_Worker->setClock([] { return cNow; });
}

void TstEqualizeDirectories::cleanup()
{
    m_Worker.reset();
    QCOMPARE(CArchiveJob::getCount(), 0);
}

void TstEqualizeDirectories::pass_data()
{
    QTest::addColumn<QStringList>("disk");
    QTest::addColumn<QStringList>("database");
    QTest::addColumn<QStringList>("jobs");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QStringList>("deleted");

    const QStringList none;
    QTest::newRow("both empty") << none << none << none << none << none;
    QTest::newRow("unchanged") << QStringList {"5|/|docs", "6|/docs/|img", "0x8000000000000001|/|big"}
                               << QStringList {"0x8000000000000001|/|big|3", "6|/docs/|img|2", "5|/|docs|1"}
                               << none << none << none;
    QTest::newRow("new") << QStringList {"5|/|docs", "9|/docs/|new"} << QStringList {"5|/|docs|1"}
                         << QStringList {"created CreateDirectory /docs/new fsid:9"} << none << none;
    QTest::newRow("gone") << QStringList {"5|/|docs"} << QStringList {"5|/|docs|1", "6|/docs/|old|2"}
                          << QStringList {"deleted DeleteDirectory /docs/old fsid:6 id:2"} << none
                          << QStringList {"/docs/old/"};
    QTest::newRow("rename") << QStringList {"5|/|new"} << QStringList {"5|/|old|1"}
                            << QStringList {"renamed RenameDirectory /old -> /new fsid:5 id:1"}
                            << QStringList {"/old/ -> /new/"} << none;
    // Names are byte-exact: a change of case alone is a rename.
    QTest::newRow("case-only rename") << QStringList {"5|/|docs"} << QStringList {"5|/|Docs|1"}
                                      << QStringList {"renamed RenameDirectory /Docs -> /docs fsid:5 id:1"}
                                      << QStringList {"/Docs/ -> /docs/"} << none;
    // ... and two names that differ in case only are two folders.
    QTest::newRow("case-distinct siblings")
        << QStringList {"5|/|Docs", "6|/|docs"} << QStringList {"6|/|docs|2", "5|/|Docs|1"} << none << none
        << none;
    QTest::newRow("case-distinct sibling gone")
        << QStringList {"6|/|docs"} << QStringList {"6|/|docs|2", "5|/|Docs|1"}
        << QStringList {"deleted DeleteDirectory /Docs fsid:5 id:1"} << none << QStringList {"/Docs/"};
    QTest::newRow("move") << QStringList {"1|/|a", "2|/|b", "5|/b/|x"}
                          << QStringList {"1|/|a|1", "2|/|b|2", "5|/a/|x|5"}
                          << QStringList {"moved MoveDirectory /a/x -> /b/x fsid:5 id:5"}
                          << QStringList {"/a/x/ -> /b/x/"} << none;
    // Every subfolder whose row still names the old place moves on its own.
    QTest::newRow("move with subfolder") << QStringList {"1|/|a", "2|/|b", "5|/b/|x", "6|/b/x/|s"}
                                         << QStringList {"1|/|a|1", "2|/|b|2", "5|/a/|x|5", "6|/a/x/|s|6"}
                                         << QStringList {"moved MoveDirectory /a/x -> /b/x fsid:5 id:5",
                                                "moved MoveDirectory /a/x/s -> /b/x/s fsid:6 id:6"}
                                         << QStringList {"/a/x/ -> /b/x/", "/a/x/s/ -> /b/x/s/"} << none;
    QTest::newRow("move and rename")
        << QStringList {"1|/|a", "2|/|b", "5|/b/|y"} << QStringList {"1|/|a|1", "2|/|b|2", "5|/a/|x|5"}
        << QStringList {"movedAndRenamed MoveAndRenameDirectory /a/x -> /b/y fsid:5 id:5"}
        << QStringList {"/a/x/ -> /b/y/"} << none;
    // Deleted and made again under the same name: a new id, so a delete and a create.
    QTest::newRow("replaced entry") << QStringList {"9|/|a"} << QStringList {"7|/|a|70"}
                                    << QStringList {"created CreateDirectory /a fsid:9",
                                           "deleted DeleteDirectory /a fsid:7 id:70"}
                                    << none << QStringList {"/a/"};
    // The id of a deleted folder given at once to a new one elsewhere: the subfolders the old
    // folder had are not in the new one, so it is no rename.
    QTest::newRow("reused inode") << QStringList {"5|/|new"} << QStringList {"5|/|old|50", "6|/old/|sub|60"}
                                  << QStringList {"created CreateDirectory /new fsid:5",
                                         "deleted DeleteDirectory /old fsid:5 id:50",
                                         "deleted DeleteDirectory /old/sub fsid:6 id:60"}
                                  << none << QStringList {"/old/", "/old/sub/"};
    // The same id with the old subfolder inside: a genuine rename.
    QTest::newRow("rename with subfolder")
        << QStringList {"5|/|new", "6|/new/|sub"} << QStringList {"5|/|old|50", "6|/old/|sub|60"}
        << QStringList {"renamed RenameDirectory /old -> /new fsid:5 id:50",
               "moved MoveDirectory /old/sub -> /new/sub fsid:6 id:60"}
        << QStringList {"/old/ -> /new/", "/old/sub/ -> /new/sub/"} << none;
    // Its only subfolder still exists, moved out on its own: the folder keeps its id, rows and
    // history (a reused id would have taken nothing of the old folder along either).
    QTest::newRow("renamed, only subfolder moved out")
        << QStringList {"5|/|new", "6|/|sub"} << QStringList {"5|/|old|50", "6|/old/|sub|60"}
        << QStringList {"renamed RenameDirectory /old -> /new fsid:5 id:50",
               "moved MoveDirectory /old/sub -> /sub fsid:6 id:60"}
        << QStringList {"/old/ -> /new/", "/old/sub/ -> /sub/"} << none;
    QTest::newRow("moved, only subfolder moved out")
        << QStringList {"1|/|a", "5|/|x", "6|/a/|s"} << QStringList {"1|/|a|1", "5|/a/|x|5", "6|/a/x/|s|6"}
        << QStringList {"moved MoveDirectory /a/x -> /x fsid:5 id:5",
               "moved MoveDirectory /a/x/s -> /a/s fsid:6 id:6"}
        << QStringList {"/a/x/ -> /x/", "/a/x/s/ -> /a/s/"} << none;
    // One subfolder moved out, the other gone from the disk: the id is taken as reused.
    QTest::newRow("reused inode, one subfolder moved elsewhere, one gone")
        << QStringList {"5|/|new", "6|/|sub"} << QStringList {"5|/|old|50", "6|/old/|sub|60", "7|/old/|b|70"}
        << QStringList {"created CreateDirectory /new fsid:5", "deleted DeleteDirectory /old fsid:5 id:50",
               "deleted DeleteDirectory /old/b fsid:7 id:70",
               "moved MoveDirectory /old/sub -> /sub fsid:6 id:60"}
        << QStringList {"/old/sub/ -> /sub/"} << QStringList {"/old/", "/old/b/"};
    // Two rows share an id; the disk folder matches the second exactly.
    QTest::newRow("duplicate rows, exact second")
        << QStringList {"5|/|b"} << QStringList {"5|/|a|1", "5|/|b|2"}
        << QStringList {"deleted DeleteDirectory /a fsid:5 id:1"} << none << QStringList {"/a/"};
    QTest::newRow("duplicate rows, no match")
        << QStringList {"5|/|c"} << QStringList {"5|/|a|1", "5|/|b|2"}
        << QStringList {"created CreateDirectory /c fsid:5", "deleted DeleteDirectory /a fsid:5 id:1",
               "deleted DeleteDirectory /b fsid:5 id:2"}
        << none << QStringList {"/a/", "/b/"};
    QTest::newRow("duplicate folders, exact second")
        << QStringList {"5|/|a", "5|/|b"} << QStringList {"5|/|b|2"}
        << QStringList {"created CreateDirectory /a fsid:5"} << none << none;
    // No exact match on either side: the first pair is regarded as deleted and created, the
    // second pair, alone with the id, is a rename.
    QTest::newRow("duplicates on both sides")
        << QStringList {"5|/|c", "5|/|d"} << QStringList {"5|/|a|1", "5|/|b|2"}
        << QStringList {"created CreateDirectory /c fsid:5", "deleted DeleteDirectory /a fsid:5 id:1",
               "renamed RenameDirectory /b -> /d fsid:5 id:2"}
        << QStringList {"/b/ -> /d/"} << QStringList {"/a/"};
    QTest::newRow("every disk id greater")
        << QStringList {"8|/|x", "9|/|y"} << QStringList {"1|/|a|1", "2|/|b|2"}
        << QStringList {"created CreateDirectory /x fsid:8", "created CreateDirectory /y fsid:9",
               "deleted DeleteDirectory /a fsid:1 id:1", "deleted DeleteDirectory /b fsid:2 id:2"}
        << none << QStringList {"/a/", "/b/"};
}

void TstEqualizeDirectories::pass()
{
    QFETCH(QStringList, disk);
    QFETCH(QStringList, database);
    QFETCH(QStringList, jobs);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, deleted);

    const SResult result = runPass(*m_Worker, disk, database);
    QCOMPARE(result.jobs, jobs);
    QCOMPARE(result.changed, changed);
    QCOMPARE(result.deleted, deleted);
    // Both listings are consumed.
    QCOMPARE(result.leftOnDisk, 0);
    QCOMPARE(result.leftInDb, 0);
}

void TstEqualizeDirectories::stopLeavesOnlyTails()
{
    // Told to stop, the pass compares nothing: the driver emits none of what the tails make.
    m_Worker->requestStop();
    const SResult result = runPass(*m_Worker, {"5|/|same", "6|/|new"}, {"5|/|same|1"});
    QCOMPARE(result.jobs,
        QStringList({"created CreateDirectory /same fsid:5", "created CreateDirectory /new fsid:6",
            "deleted DeleteDirectory /same fsid:5 id:1"}));
    QCOMPARE(result.deleted, QStringList {"/same/"});
    QCOMPARE(result.leftOnDisk + result.leftInDb, 0);
}

// What the archiver gets for the renames and moves of one scan: it moves a folder's rows with all
// rows below them, so a subfolder that only went along gets no job, and one changed as well is
// moved from where its parent's job leaves it; targets are in place before what goes into them.
void TstEqualizeDirectories::settledFolderChanges_data()
{
    QTest::addColumn<QStringList>("disk");
    QTest::addColumn<QStringList>("database");
    QTest::addColumn<QStringList>("jobs");

    QTest::newRow("moved with its subfolders")
        << QStringList {"1|/|a", "2|/|b", "5|/b/|x", "6|/b/x/|s", "7|/b/x/s/|t"}
        << QStringList {"1|/|a|1", "2|/|b|2", "5|/a/|x|5", "6|/a/x/|s|6", "7|/a/x/s/|t|7"}
        << QStringList {"settled MoveDirectory /a/x -> /b/x fsid:5 id:5"};
    QTest::newRow("renamed with its subfolder")
        << QStringList {"5|/|new", "6|/new/|s"} << QStringList {"5|/|old|5", "6|/old/|s|6"}
        << QStringList {"settled RenameDirectory /old -> /new fsid:5 id:5"};
    QTest::newRow("subfolder moved out of its moved folder")
        << QStringList {"1|/|a", "2|/|b", "3|/|c", "5|/b/|x", "6|/c/|s", "8|/b/x/|k"}
        << QStringList {"1|/|a|1", "2|/|b|2", "3|/|c|3", "5|/a/|x|5", "6|/a/x/|s|6", "8|/a/x/|k|8"}
        << QStringList {"settled MoveDirectory /a/x -> /b/x fsid:5 id:5",
               "settled MoveDirectory /b/x/s -> /c/s fsid:6 id:6"};
    QTest::newRow("subfolder renamed in its moved folder")
        << QStringList {"1|/|a", "2|/|b", "5|/b/|x", "6|/b/x/|t"}
        << QStringList {"1|/|a|1", "2|/|b|2", "5|/a/|x|5", "6|/a/x/|s|6"}
        << QStringList {"settled MoveDirectory /a/x -> /b/x fsid:5 id:5",
               "settled RenameDirectory /b/x/s -> /b/x/t fsid:6 id:6"};
    QTest::newRow("subfolder moved within its renamed folder")
        << QStringList {"5|/|new", "6|/new/|s", "7|/new/s/|t"}
        << QStringList {"5|/|old|5", "6|/old/|s|6", "7|/old/|t|7"}
        << QStringList {"settled RenameDirectory /old -> /new fsid:5 id:5",
               "settled MoveDirectory /new/t -> /new/s/t fsid:7 id:7"};
    QTest::newRow("moved while its only subfolder moved out")
        << QStringList {"1|/|a", "5|/|x", "6|/a/|s"} << QStringList {"1|/|a|1", "5|/a/|x|5", "6|/a/x/|s|6"}
        << QStringList {"settled MoveDirectory /a/x -> /x fsid:5 id:5",
               "settled MoveDirectory /x/s -> /a/s fsid:6 id:6"};
    QTest::newRow("moved into a folder moved and renamed at the same time")
        << QStringList {"1|/|a", "2|/|b", "5|/b/|z", "9|/b/z/|y"}
        << QStringList {"1|/|a|1", "2|/|b|2", "5|/a/|x|5", "9|/|y|9"}
        << QStringList {"settled MoveAndRenameDirectory /a/x -> /b/z fsid:5 id:5",
               "settled MoveDirectory /y -> /b/z/y fsid:9 id:9"};
    // A target still held by a folder that leaves it waits for that folder's job; where the jobs
    // wait for each other, one folder goes to a temporary name first (in the rows only).
    QTest::newRow("moved away, its place taken")
        << QStringList {"1|/|x", "2|/|a"} << QStringList {"1|/|a|1", "2|/|b|2"}
        << QStringList {"settled RenameDirectory /a -> /x fsid:1 id:1",
               "settled RenameDirectory /b -> /a fsid:2 id:2"};
    QTest::newRow("swapped names") << QStringList {"1|/|b", "2|/|a"} << QStringList {"1|/|a|1", "2|/|b|2"}
                                   << QStringList {
                                          "settled RenameDirectory /b -> /b.qvmove-2 fsid:2 id:2 disk:/a",
                                          "settled RenameDirectory /a -> /b fsid:1 id:1",
                                          "settled RenameDirectory /b.qvmove-2 -> /a fsid:2 id:2"};
    QTest::newRow("three-way cycle") << QStringList {"1|/|b", "2|/|c", "3|/|a"}
                                     << QStringList {"1|/|a|1", "2|/|b|2", "3|/|c|3"}
                                     << QStringList {
                                            "settled RenameDirectory /b -> /b.qvmove-2 fsid:2 id:2 disk:/c",
                                            "settled RenameDirectory /a -> /b fsid:1 id:1",
                                            "settled RenameDirectory /c -> /a fsid:3 id:3",
                                            "settled RenameDirectory /b.qvmove-2 -> /c fsid:2 id:2"};
    QTest::newRow("swapped across parents, subfolders along")
        << QStringList {"1|/|p", "2|/p/|a", "3|/|b", "4|/b/|s", "5|/p/a/|t"}
        << QStringList {"1|/|p|1", "2|/|b|2", "3|/p/|a|3", "4|/p/a/|s|4", "5|/b/|t|5"}
        << QStringList {"settled RenameDirectory /b -> /b.qvmove-2 fsid:2 id:2 disk:/p/a",
               "settled MoveAndRenameDirectory /p/a -> /b fsid:3 id:3",
               "settled MoveAndRenameDirectory /b.qvmove-2 -> /p/a fsid:2 id:2"};
    QTest::newRow("moved into its partner, which took its name")
        << QStringList {"1|/a/|b", "2|/|a"} << QStringList {"1|/|a|1", "2|/|b|2"}
        << QStringList {"settled RenameDirectory /a -> /a.qvmove-1 fsid:1 id:1 disk:/a/b",
               "settled RenameDirectory /b -> /a fsid:2 id:2",
               "settled MoveAndRenameDirectory /a.qvmove-1 -> /a/b fsid:1 id:1"};
    // The device stopped between the steps of a swap: the rows hold the temporary name, the
    // disk the end state. The next scan finishes the swap from where the rows stand.
    QTest::newRow("swap stopped after its temporary step")
        << QStringList {"1|/|b", "2|/|a"} << QStringList {"1|/|a|1", "2|/|b.qvmove-2|2"}
        << QStringList {"settled RenameDirectory /a -> /b fsid:1 id:1",
               "settled RenameDirectory /b.qvmove-2 -> /a fsid:2 id:2"};
    QTest::newRow("swap stopped before its last step")
        << QStringList {"1|/|b", "2|/|a"} << QStringList {"1|/|b|1", "2|/|b.qvmove-2|2"}
        << QStringList {"settled RenameDirectory /b.qvmove-2 -> /a fsid:2 id:2"};
    QTest::newRow("swap across parents stopped after its temporary step")
        << QStringList {"1|/|p", "2|/p/|a", "3|/|b", "4|/b/|s", "5|/p/a/|t"}
        << QStringList {"1|/|p|1", "2|/|b.qvmove-2|2", "3|/p/|a|3", "4|/p/a/|s|4", "5|/b.qvmove-2/|t|5"}
        << QStringList {"settled MoveAndRenameDirectory /p/a -> /b fsid:3 id:3",
               "settled MoveAndRenameDirectory /b.qvmove-2 -> /p/a fsid:2 id:2"};
    // The temporary name avoids every name the disk and the rows hold.
    QTest::newRow("temporary name taken")
        << QStringList {"1|/|b", "2|/|a", "3|/|b.qvmove-2"}
        << QStringList {"1|/|a|1", "2|/|b|2", "3|/|b.qvmove-2|3"}
        << QStringList {"settled RenameDirectory /b -> /b.qvmove-2-2 fsid:2 id:2 disk:/a",
               "settled RenameDirectory /a -> /b fsid:1 id:1",
               "settled RenameDirectory /b.qvmove-2-2 -> /a fsid:2 id:2"};
}

void TstEqualizeDirectories::settledFolderChanges()
{
    QFETCH(QStringList, disk);
    QFETCH(QStringList, database);
    QFETCH(QStringList, jobs);

    CScanJobWorker::SScanData data;
    for (const QStringList *records : {&disk, &database}) {
        for (const QString &record : *records)
            data.takenPlaces.insert(
                (record.section(QLatin1Char('|'), 1, 1) + record.section(QLatin1Char('|'), 2, 2)).toLower());
    }
    folderPassInto(*m_Worker, disk, database, data);
    QVERIFY(data.dirsCreated.isEmpty() && data.dirsDeleted.isEmpty());
    const QSet<CPathChanges> changed = data.changedPaths;
    CScanJobWorker::settleFolderChanges(data);

    QStringList settled;
    for (const CArchiveJob *job : qAsConst(data.dirsMovedOrRenamed))
        settled << jobLine(QStringLiteral("settled"), job);
    if (settled != jobs)
        qWarning() << "settled:" << settled;
    QCOMPARE(settled, jobs);
    QCOMPARE(data.jobCount(), jobs.size());
    // The file pass still sees every folder's own change.
    QCOMPARE(data.changedPaths, changed);
}

// File renames and moves go where the folder jobs put their target folders: one whose target lies
// in a folder moved, renamed or created in a moved folder comes after the folder jobs, from where
// they leave it; every other job keeps its place. A folder created in a moved folder comes after
// the job that puts its parent in place.
void TstEqualizeDirectories::fileChangesAfterFolders_data()
{
    QTest::addColumn<QStringList>("disk");
    QTest::addColumn<QStringList>("database");
    // "<type>|<source path>|<source name>|<target path>|<target name>", as the file pass made them.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("jobs");

    QTest::newRow("no folder change keeps the order")
        << QStringList {"1|/|a", "2|/|n"} << QStringList {"1|/|a|1"}
        << QStringList {"MoveFile|/|f.txt|/n/|f.txt", "RenameFile|/a/|g.txt|/a/|h.txt"}
        << QStringList {"created CreateDirectory /n fsid:2", "files RenameFile /a/g.txt -> /a/h.txt fsid:101",
               "files MoveFile /f.txt -> /n/f.txt fsid:100"};
    QTest::newRow("into a renamed folder")
        << QStringList {"1|/|new", "2|/|b"} << QStringList {"1|/|old|1", "2|/|b|2"}
        << QStringList {"MoveFile|/b/|f.txt|/new/|f.txt", "MoveFile|/b/|g.txt|/|g.txt"}
        << QStringList {"files MoveFile /b/g.txt -> /g.txt fsid:101",
               "folders RenameDirectory /old -> /new fsid:1 id:1",
               "after MoveFile /b/f.txt -> /new/f.txt fsid:100"};
    QTest::newRow("into a subfolder of its own moved folder, renamed")
        << QStringList {"1|/|a", "2|/a/|x", "3|/a/x/|s", "4|/|b"}
        << QStringList {"1|/|a|1", "2|/|x|2", "3|/x/|s|3", "4|/|b|4"}
        << QStringList {"MoveAndRenameFile|/x/|f.txt|/a/x/s/|g.txt"}
        << QStringList {"folders MoveDirectory /x -> /a/x fsid:2 id:2",
               "after MoveAndRenameFile /a/x/f.txt -> /a/x/s/g.txt fsid:100"};
    QTest::newRow("into a folder created in a renamed folder")
        << QStringList {"1|/|new", "2|/new/|made", "3|/new/made/|deeper", "4|/|top"}
        << QStringList {"1|/|old|1"}
        << QStringList {"MoveFile|/|f.txt|/new/made/deeper/|f.txt", "MoveFile|/|g.txt|/top/|g.txt"}
        << QStringList {"created CreateDirectory /top fsid:4", "files MoveFile /g.txt -> /top/g.txt fsid:101",
               "folders RenameDirectory /old -> /new fsid:1 id:1", "folders CreateDirectory /new/made fsid:2",
               "folders CreateDirectory /new/made/deeper fsid:3",
               "after MoveFile /f.txt -> /new/made/deeper/f.txt fsid:100"};
    // A new folder where a renamed one stood is made once the old one has left; a file the file
    // pass sees renamed in place went from the old folder into the new one.
    QTest::newRow("into a new folder at a renamed folder's old place")
        << QStringList {"1|/|b", "2|/|a"} << QStringList {"1|/|a|1"}
        << QStringList {"MoveFile|/|f.txt|/a/|f.txt", "RenameFile|/a/|x.txt|/a/|y.txt"}
        << QStringList {"folders RenameDirectory /a -> /b fsid:1 id:1", "folders CreateDirectory /a fsid:2",
               "after MoveAndRenameFile /b/x.txt -> /a/y.txt fsid:101",
               "after MoveFile /f.txt -> /a/f.txt fsid:100"};
    // A folder moved into a new folder made where a renamed one stood: made after the rename,
    // moved in after it is made.
    QTest::newRow("folder into a new folder at a renamed folder's old place")
        << QStringList {"1|/|b", "2|/|a", "3|/a/|s"} << QStringList {"1|/|a|1", "3|/|s|3"} << QStringList {}
        << QStringList {"folders RenameDirectory /a -> /b fsid:1 id:1", "folders CreateDirectory /a fsid:2",
               "folders MoveDirectory /s -> /a/s fsid:3 id:3"};
    QTest::newRow("renamed folder into a new folder at a moved folder's old place")
        << QStringList {"1|/|p", "2|/p/|a", "4|/|a", "3|/a/|t"}
        << QStringList {"1|/|p|1", "2|/|a|2", "3|/|s|3"} << QStringList {}
        << QStringList {"folders MoveDirectory /a -> /p/a fsid:2 id:2", "folders CreateDirectory /a fsid:4",
               "folders MoveAndRenameDirectory /s -> /a/t fsid:3 id:3"};
    // What leaves a deleted folder through the folder jobs or the files after them leaves it
    // before the folder is deleted.
    QTest::newRow("out of a deleted folder")
        << QStringList {"1|/|new", "3|/|s"} << QStringList {"1|/|old|1", "2|/|d|2", "3|/d/|s|3"}
        << QStringList {"MoveFile|/d/|f.txt|/new/|f.txt"}
        << QStringList {"folders RenameDirectory /old -> /new fsid:1 id:1",
               "folders MoveDirectory /d/s -> /s fsid:3 id:3",
               "after MoveFile /d/f.txt -> /new/f.txt fsid:100",
               "deleted after DeleteDirectory /d fsid:2 id:2"};
    // Gone along with its folder once that is moved: no job of its own.
    QTest::newRow("back into its own folder's new place")
        << QStringList {"1|/|new", "2|/new/|s"} << QStringList {"1|/|old|1", "2|/|s|2"}
        << QStringList {"MoveFile|/old/|f.txt|/new/|f.txt", "MoveFile|/s/|g.txt|/new/|g.txt"}
        << QStringList {"folders RenameDirectory /old -> /new fsid:1 id:1",
               "folders MoveDirectory /s -> /new/s fsid:2 id:2",
               "after MoveFile /new/s/g.txt -> /new/g.txt fsid:101"};
    // Files that swapped names go through a temporary name (in the rows only), before the folder
    // jobs or after them; a file that takes a folder's place waits for the folder to leave it.
    QTest::newRow("files swap names")
        << QStringList {"1|/|a"} << QStringList {"1|/|a|1"}
        << QStringList {"RenameFile|/a/|x.txt|/a/|y.txt", "RenameFile|/a/|y.txt|/a/|x.txt"}
        << QStringList {"files RenameFile /a/y.txt -> /a/y.txt.qvmove-65 fsid:101 disk:/a/x.txt",
               "files RenameFile /a/x.txt -> /a/y.txt fsid:100",
               "files RenameFile /a/y.txt.qvmove-65 -> /a/x.txt fsid:101"};
    QTest::newRow("file moved away, its place taken")
        << QStringList {"1|/|a"} << QStringList {"1|/|a|1"}
        << QStringList {"RenameFile|/|y.txt|/|x.txt", "MoveFile|/|x.txt|/a/|x.txt"}
        << QStringList {
               "files MoveFile /x.txt -> /a/x.txt fsid:101", "files RenameFile /y.txt -> /x.txt fsid:100"};
    QTest::newRow("files swap names in a renamed folder")
        << QStringList {"1|/|new"} << QStringList {"1|/|old|1"}
        << QStringList {"MoveAndRenameFile|/old/|x.txt|/new/|y.txt",
               "MoveAndRenameFile|/old/|y.txt|/new/|x.txt"}
        << QStringList {"folders RenameDirectory /old -> /new fsid:1 id:1",
               "after RenameFile /new/y.txt -> /new/y.txt.qvmove-65 fsid:101 disk:/new/x.txt",
               "after RenameFile /new/x.txt -> /new/y.txt fsid:100",
               "after RenameFile /new/y.txt.qvmove-65 -> /new/x.txt fsid:101"};
    QTest::newRow("a file where a renamed folder stood")
        << QStringList {"1|/|new"} << QStringList {"1|/|old|1"} << QStringList {"RenameFile|/|f.txt|/|old"}
        << QStringList {"folders RenameDirectory /old -> /new fsid:1 id:1",
               "after RenameFile /f.txt -> /old fsid:100"};
}

void TstEqualizeDirectories::fileChangesAfterFolders()
{
    QFETCH(QStringList, disk);
    QFETCH(QStringList, database);
    QFETCH(QStringList, files);
    QFETCH(QStringList, jobs);

    CScanJobWorker::SScanData data;
    folderPassInto(*m_Worker, disk, database, data);
    CScanJobWorker::pairReplacedDirectories(data);
    CScanJobWorker::settleFolderChanges(data);
    quint64 fsID = 100;
    for (const QString &file : files) {
        const QStringList parts = file.split(QLatin1Char('|'));
        const QString type = parts.at(0);
        CArchiveJob *job = nullptr;
        if (type == QLatin1String("RenameFile")) {
            job = CArchiveJob::mkRenameFileJob(
                7, fsID, CModuleTypes::eScanner, parts.at(1), parts.at(2), parts.at(4));
            data.filesRenamed.append(job);
        } else if (type == QLatin1String("MoveFile")) {
            job = CArchiveJob::mkMoveFileJob(
                7, fsID, CModuleTypes::eScanner, parts.at(1), parts.at(3), parts.at(2));
            data.filesMoved.append(job);
        } else {
            job = CArchiveJob::mkMoveAndRenameFileJob(
                7, fsID, CModuleTypes::eScanner, parts.at(1), parts.at(3), parts.at(2), parts.at(4));
            data.filesMovedAndRenamed.append(job);
        }
        ++fsID;
    }
    CScanJobWorker::placeFileChangesAfterFolders(data);
    CScanJobWorker::settleFileChanges(data);

    // The lists in the order they are emitted.
    QStringList seen;
    const QList<QPair<QString, QList<CArchiveJob *> *>> order {{QStringLiteral("created"), &data.dirsCreated},
        {QStringLiteral("files"), &data.filesRenamed}, {QStringLiteral("files"), &data.filesMoved},
        {QStringLiteral("files"), &data.filesMovedAndRenamed}, {QStringLiteral("deleted"), &data.dirsDeleted},
        {QStringLiteral("folders"), &data.dirsMovedOrRenamed},
        {QStringLiteral("after"), &data.filesAfterFolders},
        {QStringLiteral("deleted after"), &data.dirsDeletedAfterMoves}};
    for (const auto &list : order) {
        for (const CArchiveJob *job : *list.second)
            seen << jobLine(list.first, job);
    }
    QCOMPARE(seen, jobs);
    // Nothing is lost in another list; a file that only went along is released.
    QCOMPARE(data.jobCount(), jobs.size());
}

void TstEqualizeDirectories::outputsMustBeEmpty_data()
{
    QTest::addColumn<int>("filled");
    QTest::addColumn<QString>("expression");
    const char *const names[] = {"created.isEmpty()", "deleted.isEmpty()", "renamed.isEmpty()",
        "moved.isEmpty()", "movedAndRenamed.isEmpty()", "changedPaths.isEmpty()", "deletedPaths.isEmpty()"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(names[i]) << i << QString::fromLatin1(names[i]);
}

void TstEqualizeDirectories::outputsMustBeEmpty()
{
    QFETCH(int, filled);
    QFETCH(QString, expression);
    QList<CQVFileInfo> fsDirs = records({"5|/|a"}, true);
    QList<CQVFileInfo> dbDirs;
    QList<CArchiveJob *> lists[5];
    QSet<CPathChanges> changedPaths;
    QSet<CPath> deletedPaths;
    if (filled < 5)
        lists[filled].append(
            CArchiveJob::mkCreateDirectoryJob(7, 1, CModuleTypes::eScanner, "/", "x", cListed));
    else if (filled == 5)
        changedPaths.insert(CPathChanges("/a/", "/b/"));
    else
        deletedPaths.insert(CPath(QStringLiteral("/a/")));

    QString spacePath;
    QString thrown;
    try {
        m_Worker->equalizeDirectories(7, QByteArray(), spacePath, fsDirs, dbDirs, lists[0], lists[1],
            lists[2], lists[3], lists[4], changedPaths, deletedPaths);
    } catch (CException *e) {
        thrown = QString::fromUtf8(e->what());
        delete e;
    }
    QVERIFY2(thrown.contains(expression), qPrintable(thrown));
    // Nothing was done: the listing is untouched and no job was made.
    QCOMPARE(fsDirs.size(), 1);
    int jobs = 0;
    for (QList<CArchiveJob *> &list : lists) {
        jobs += list.size();
        release(list);
    }
    QCOMPARE(jobs, filled < 5 ? 1 : 0);
}

QTEST_GUILESS_MAIN(TstEqualizeDirectories)
#include "tst_equalizedirectories.moc"
