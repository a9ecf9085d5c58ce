// The folder pass of a scan as a pure function: folders on disk and folder rows of the database
// in, the whole list of folder jobs and the two path sets out.
#include "TestSupport.h"
#include "archiver/CArchiveJob.h"
#include "dbapi/CQVFileInfo.h"
#include "scanner/CFSJobTypes.h"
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
    QTest::newRow("case-distinct siblings") << QStringList {"5|/|Docs", "6|/|docs"}
                                            << QStringList {"6|/|docs|2", "5|/|Docs|1"} << none << none << none;
    QTest::newRow("case-distinct sibling gone")
        << QStringList {"6|/|docs"} << QStringList {"6|/|docs|2", "5|/|Docs|1"}
        << QStringList {"deleted DeleteDirectory /Docs fsid:5 id:1"} << none << QStringList {"/Docs/"};
    QTest::newRow("move") << QStringList {"1|/|a", "2|/|b", "5|/b/|x"}
                          << QStringList {"1|/|a|1", "2|/|b|2", "5|/a/|x|5"}
                          << QStringList {"moved MoveDirectory /a/x -> /b/x fsid:5 id:5"}
                          << QStringList {"/a/x/ -> /b/x/"} << none;
    // Every subfolder whose row still names the old place moves on its own.
    QTest::newRow("move with subfolder")
        << QStringList {"1|/|a", "2|/|b", "5|/b/|x", "6|/b/x/|s"}
        << QStringList {"1|/|a|1", "2|/|b|2", "5|/a/|x|5", "6|/a/x/|s|6"}
        << QStringList {"moved MoveDirectory /a/x -> /b/x fsid:5 id:5",
               "moved MoveDirectory /a/x/s -> /b/x/s fsid:6 id:6"}
        << QStringList {"/a/x/ -> /b/x/", "/a/x/s/ -> /b/x/s/"} << none;
    QTest::newRow("move and rename") << QStringList {"1|/|a", "2|/|b", "5|/b/|y"}
                                     << QStringList {"1|/|a|1", "2|/|b|2", "5|/a/|x|5"}
                                     << QStringList {"movedAndRenamed MoveAndRenameDirectory /a/x -> /b/y fsid:5 id:5"}
                                     << QStringList {"/a/x/ -> /b/y/"} << none;
    // Deleted and made again under the same name: a new id, so a delete and a create.
    QTest::newRow("replaced entry") << QStringList {"9|/|a"} << QStringList {"7|/|a|70"}
                                    << QStringList {"created CreateDirectory /a fsid:9",
                                           "deleted DeleteDirectory /a fsid:7 id:70"}
                                    << none << QStringList {"/a/"};
    // The id of a deleted folder given at once to a new one elsewhere: the subfolders the old
    // folder had are not in the new one, so it is no rename.
    QTest::newRow("reused inode")
        << QStringList {"5|/|new"} << QStringList {"5|/|old|50", "6|/old/|sub|60"}
        << QStringList {"created CreateDirectory /new fsid:5", "deleted DeleteDirectory /old fsid:5 id:50",
               "deleted DeleteDirectory /old/sub fsid:6 id:60"}
        << none << QStringList {"/old/", "/old/sub/"};
    // The same id with the old subfolder inside: a genuine rename.
    QTest::newRow("rename with subfolder")
        << QStringList {"5|/|new", "6|/new/|sub"} << QStringList {"5|/|old|50", "6|/old/|sub|60"}
        << QStringList {"renamed RenameDirectory /old -> /new fsid:5 id:50",
               "moved MoveDirectory /old/sub -> /new/sub fsid:6 id:60"}
        << QStringList {"/old/ -> /new/", "/old/sub/ -> /new/sub/"} << none;
    QTest::newRow("reused inode, subfolder moved elsewhere")
        << QStringList {"5|/|new", "6|/|sub"} << QStringList {"5|/|old|50", "6|/old/|sub|60"}
        << QStringList {"created CreateDirectory /new fsid:5", "deleted DeleteDirectory /old fsid:5 id:50",
               "moved MoveDirectory /old/sub -> /sub fsid:6 id:60"}
        << QStringList {"/old/sub/ -> /sub/"} << QStringList {"/old/"};
    // Two rows share an id; the disk folder matches the second exactly.
    QTest::newRow("duplicate rows, exact second") << QStringList {"5|/|b"} << QStringList {"5|/|a|1", "5|/|b|2"}
                                                  << QStringList {"deleted DeleteDirectory /a fsid:5 id:1"} << none
                                                  << QStringList {"/a/"};
    QTest::newRow("duplicate rows, no match")
        << QStringList {"5|/|c"} << QStringList {"5|/|a|1", "5|/|b|2"}
        << QStringList {"created CreateDirectory /c fsid:5", "deleted DeleteDirectory /a fsid:5 id:1",
               "deleted DeleteDirectory /b fsid:5 id:2"}
        << none << QStringList {"/a/", "/b/"};
    QTest::newRow("duplicate folders, exact second") << QStringList {"5|/|a", "5|/|b"} << QStringList {"5|/|b|2"}
                                                     << QStringList {"created CreateDirectory /a fsid:5"} << none
                                                     << none;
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
    QTest::newRow("moved into a folder moved and renamed at the same time")
        << QStringList {"1|/|a", "2|/|b", "5|/b/|z", "9|/b/z/|y"}
        << QStringList {"1|/|a|1", "2|/|b|2", "5|/a/|x|5", "9|/|y|9"}
        << QStringList {"settled MoveAndRenameDirectory /a/x -> /b/z fsid:5 id:5",
               "settled MoveDirectory /y -> /b/z/y fsid:9 id:9"};
}

void TstEqualizeDirectories::settledFolderChanges()
{
    QFETCH(QStringList, disk);
    QFETCH(QStringList, database);
    QFETCH(QStringList, jobs);

    CScanJobWorker::SScanData data;
    data.fsDirs = records(disk, true);
    data.dbDirs = records(database, false);
    QString spacePath = QStringLiteral("/nowhere/space/");
    m_Worker->equalizeDirectories(7, QByteArray("SPACE-GLOBAL"), spacePath, data.fsDirs, data.dbDirs,
        data.dirsCreated, data.dirsDeleted, data.dirsRenamed, data.dirsMoved, data.dirsMovedAndRenamed,
        data.changedPaths, data.deletedPaths);
    QVERIFY(data.dirsCreated.isEmpty() && data.dirsDeleted.isEmpty());
    const QSet<CPathChanges> changed = data.changedPaths;
    CScanJobWorker::settleFolderChanges(data);

    QStringList settled;
    for (const CArchiveJob *job : qAsConst(data.dirsMovedOrRenamed))
        settled << jobLine(QStringLiteral("settled"), job);
    QCOMPARE(settled, jobs);
    QCOMPARE(data.jobCount(), jobs.size());
    // The file pass still sees every folder's own change.
    QCOMPARE(data.changedPaths, changed);
}

void TstEqualizeDirectories::outputsMustBeEmpty_data()
{
    QTest::addColumn<int>("filled");
    QTest::addColumn<QString>("expression");
    const char *const names[] = {"created.isEmpty()", "deleted.isEmpty()", "renamed.isEmpty()", "moved.isEmpty()",
        "movedAndRenamed.isEmpty()", "changedPaths.isEmpty()", "deletedPaths.isEmpty()"};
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
        lists[filled].append(CArchiveJob::mkCreateDirectoryJob(7, 1, CModuleTypes::eScanner, "/", "x", cListed));
    else if (filled == 5)
        changedPaths.insert(CPathChanges("/a/", "/b/"));
    else
        deletedPaths.insert(CPath(QStringLiteral("/a/")));

    QString spacePath;
    QString thrown;
    try {
        m_Worker->equalizeDirectories(7, QByteArray(), spacePath, fsDirs, dbDirs, lists[0], lists[1], lists[2],
            lists[3], lists[4], changedPaths, deletedPaths);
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
