// The file pass of a scan as a function of its two listings: each row gives the files on disk and
// the file rows of the database, and the whole list of archive jobs it must make, in order.
// Content that is judged by digest is real: those files are written into a temporary space folder.

#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "archiver/CArchiveJob.h"
#include "archiver/CFSSpaceObserver.h"
#include "dbapi/CQVFileInfo.h"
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

Q_DECLARE_METATYPE(QList<CQVFileInfo>)
Q_DECLARE_METATYPE(QSet<CPathChanges>)
Q_DECLARE_METATYPE(QSet<CPath>)

namespace {

const quint32 cSpaceID = 41;
const QDateTime cBase(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// A file as the listing of the space folder describes it; times are seconds after cBase.
CQVFileInfo disk(quint64 fsID, const QString &path, const QString &name, qint64 size, int modified = 0)
{
    CQVFileInfo info;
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
CQVFileInfo row(quint64 fsID, const QString &path, const QString &name, qint64 size, int modified, quint32 fileID,
    const QByteArray &fingerprint = QByteArray())
{
    CQVFileInfo info;
    info.m_Source = 1;
    info.m_FSID = fsID;
    info.m_Path = path;
    info.m_Name = name;
    info.m_Size = size;
    info.m_Created = cBase.addDays(-1);
    info.m_Modified = cBase.addSecs(modified);
    info.m_FileID = fileID;
    info.m_VersionID = fileID + 1000;
    info.m_FingerPrint = fingerprint;
    return info;
}

QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QList<CQVFileInfo> sorted(QList<CQVFileInfo> list)
{
    CQVFileInfo::sortQVFileInfoList(list, CQVFileInfo::FSIDNamePath);
    return list;
}

QString describe(const QString &list, const CArchiveJob *job)
{
    const QString type = CFSJobTypes::toString(job->m_JobType);
    switch (job->m_JobType) {
    case CFSJobTypes::eCreateFile:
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
        return QStringLiteral("%1 %2 %3>%4 %5%6 id=%7 size=%8")
            .arg(list, type)
            .arg(job->m_SourceFSID)
            .arg(job->m_TargetFSID)
            .arg(job->m_TargetPath, job->m_TargetName)
            .arg(job->m_FileID)
            .arg(job->m_Size);
    default:
        return QStringLiteral("%1 %2 %3 %4%5>%6%7 id=%8")
            .arg(list, type)
            .arg(job->m_SourceFSID)
            .arg(job->m_SourcePath, job->m_SourceName, job->m_TargetPath, job->m_TargetName)
            .arg(job->m_FileID);
    }
}

struct SJobLists
{
    QList<CArchiveJob *> created, modified, deleted, renamed, moved, movedAndRenamed;

    ~SJobLists()
    {
        for (QList<CArchiveJob *> *list : all())
            for (CArchiveJob *job : *list)
                IGuardedEmit::deleteEvent(job);
    }
    QList<QList<CArchiveJob *> *> all() { return {&deleted, &renamed, &moved, &movedAndRenamed, &created, &modified}; }
    // Every job, in the order the scan hands them on.
    QStringList described()
    {
        static const char *const names[] = {"deleted", "renamed", "moved", "movedAndRenamed", "created", "modified"};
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

class TestEqualizeFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void jobs_data();
    void jobs();
    void jobFields();
    void stopEndsTheMerge();
    void nonEmptyOutputThrows();
    void compareFolderMissing();
    void compareFolderLifetime();

private:
    void run(QList<CQVFileInfo> &fs, QList<CQVFileInfo> &db, SJobLists &jobs, bool isFAT = false,
        const QSet<CPathChanges> &changed = {}, const QSet<CPath> &deletedPaths = {});
    QString compareFolder() const { return m_ArchiveGroup + QStringLiteral("tmpCompare/%1/").arg(cSpaceID); }

    TestSupport::TempDir m_Dir;
    QString m_Root;
    QString m_ArchiveGroup;
    std::unique_ptr<CScanJobWorker> m_Worker;
};

void TestEqualizeFiles::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    // The settings file and the archive group are this test's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir.filePath(QStringLiteral("config"))));
    CIniFileSettings *settings = CIniFileSettings::instance();
    QVERIFY(settings);
    QVERIFY(settings->fileName().startsWith(m_Dir.path()));
    m_ArchiveGroup = m_Dir.filePath(QStringLiteral("archive/"));
    QVERIFY(QDir().mkpath(m_ArchiveGroup));
    settings->setDefaultArchivGroupPath(m_ArchiveGroup);

    // The space folder the digest rows read from; the content comparison checks that it is there.
    m_Root = m_Dir.filePath(QStringLiteral("space/"));
    QVERIFY(QDir().mkpath(m_Root + QStringLiteral(".quorvex")));
    QVERIFY(CFSSpaceObserver::instance()->addSpace(cSpaceID, m_Root));
    m_Worker.reset(new CScanJobWorker(nullptr, nullptr));
}

void TestEqualizeFiles::cleanupTestCase()
{
    m_Worker.reset();
    CFSSpaceObserver::instance()->removeSpace(cSpaceID);
}

void TestEqualizeFiles::init()
{
    CIniFileSettings::instance()->setDefaultArchivGroupPath(m_ArchiveGroup);
    CIniFileSettings::instance()->setHashCompareBlobs(2);
}

void TestEqualizeFiles::run(QList<CQVFileInfo> &fs, QList<CQVFileInfo> &db, SJobLists &jobs, bool isFAT,
    const QSet<CPathChanges> &changed, const QSet<CPath> &deletedPaths)
{
    QString spacePath = m_Root;
    m_Worker->equalizeFiles(cSpaceID, QByteArray("SPACE1"), spacePath, QByteArray(32, 'k'), changed, deletedPaths,
        fs, db, jobs.created, jobs.modified, jobs.deleted, jobs.renamed, jobs.moved, jobs.movedAndRenamed, isFAT);
    QCOMPARE(spacePath, m_Root);
}

void TestEqualizeFiles::jobs_data()
{
    QTest::addColumn<QList<CQVFileInfo>>("fs");
    QTest::addColumn<QList<CQVFileInfo>>("db");
    QTest::addColumn<QSet<CPathChanges>>("changed");
    QTest::addColumn<QSet<CPath>>("deletedPaths");
    QTest::addColumn<bool>("isFAT");
    QTest::addColumn<bool>("digest");
    // Files written into the space folder: space-relative path and name, then the content.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    const QSet<CPathChanges> none;
    const QSet<CPath> gone;
    const QStringList noFiles;
    const QByteArray hello = md5("hello");

    QTest::newRow("empty") << QList<CQVFileInfo>() << QList<CQVFileInfo>() << none << gone << false << true << noFiles
                           << QStringList();
    QTest::newRow("unchanged") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5)}
                               << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone << false
                               << true << noFiles << QStringList();
    QTest::newRow("new") << QList<CQVFileInfo> {disk(100, "/d/", "a.txt", 5)} << QList<CQVFileInfo>() << none << gone
                         << false << true << noFiles << QStringList {"created CreateFile 100 /d/a.txt size=5"};
    QTest::newRow("gone") << QList<CQVFileInfo>() << QList<CQVFileInfo> {row(100, "/d/", "a.txt", 5, 0, 7)} << none
                          << gone << false << true << noFiles << QStringList {"deleted DeleteFile 100 /d/a.txt id=7"};
    QTest::newRow("modified by size") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 6)}
                                      << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, hello)} << none << gone
                                      << false << true << noFiles
                                      << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=6"};
    QTest::newRow("modified by time, digest off")
        << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 10)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, hello)} << none << gone << false << false << noFiles
        << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=5"};
    QTest::newRow("touched, digest on") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 10)}
                                        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, hello)} << none << gone
                                        << false << true << QStringList {"/", "a.txt", "hello"} << QStringList();
    QTest::newRow("touched, digest on, no fingerprint")
        << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 10)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone << false << true
        << QStringList {"/", "a.txt", "hello"} << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=5"};
    QTest::newRow("same size and time, other digest")
        << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, hello)} << none << gone << false << true
        << QStringList {"/", "a.txt", "hellO"} << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=5"};
    QTest::newRow("empty file, digest on") << QList<CQVFileInfo> {disk(100, "/", "e.txt", 0, 30)}
                                           << QList<CQVFileInfo> {row(100, "/", "e.txt", 0, 0, 1, md5(""))} << none
                                           << gone << false << true << QStringList {"/", "e.txt", ""} << QStringList();
    QTest::newRow("case-only rename") << QList<CQVFileInfo> {disk(100, "/d/", "Notes.txt", 5)}
                                      << QList<CQVFileInfo> {row(100, "/d/", "notes.txt", 5, 0, 1)} << none << gone
                                      << false << false << noFiles
                                      << QStringList {"renamed RenameFile 100 /d/notes.txt>/d/Notes.txt id=1"};
    QTest::newRow("rename, digest on") << QList<CQVFileInfo> {disk(100, "/", "b.txt", 5, 20)}
                                       << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, hello)} << none << gone
                                       << false << true << QStringList {"/", "b.txt", "hello"}
                                       << QStringList {"renamed RenameFile 100 /a.txt>/b.txt id=1"};
    QTest::newRow("move") << QList<CQVFileInfo> {disk(100, "/b/", "x.txt", 5)}
                          << QList<CQVFileInfo> {row(100, "/a/", "x.txt", 5, 0, 3)} << none << gone << false << false
                          << noFiles << QStringList {"moved MoveFile 100 /a/x.txt>/b/x.txt id=3"};
    QTest::newRow("move and rename") << QList<CQVFileInfo> {disk(100, "/b/", "y.txt", 5)}
                                     << QList<CQVFileInfo> {row(100, "/a/", "x.txt", 5, 0, 3)} << none << gone << false
                                     << false << noFiles
                                     << QStringList {"movedAndRenamed MoveAndRenameFile 100 /a/x.txt>/b/y.txt id=3"};
    const QSet<CPathChanges> folderMoved {CPathChanges {"/a/x/", "/b/x/"}};
    QTest::newRow("moved with its folder") << QList<CQVFileInfo> {disk(100, "/b/x/", "f.txt", 5)}
                                           << QList<CQVFileInfo> {row(100, "/a/x/", "f.txt", 5, 0, 1)} << folderMoved
                                           << gone << false << false << noFiles << QStringList();
    QTest::newRow("renamed inside a moved folder")
        << QList<CQVFileInfo> {disk(100, "/b/x/", "g.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/a/x/", "f.txt", 5, 0, 1)} << folderMoved << gone << false << false
        << noFiles << QStringList();
    QTest::newRow("changed inside a moved folder")
        << QList<CQVFileInfo> {disk(100, "/b/x/", "f.txt", 6, 5)}
        << QList<CQVFileInfo> {row(100, "/a/x/", "f.txt", 5, 0, 1)} << folderMoved << gone << false << false
        << noFiles << QStringList {"modified ModifyFile 100>100 /b/x/f.txt id=1 size=6"};
    QTest::newRow("moved into another folder than its own")
        << QList<CQVFileInfo> {disk(100, "/c/", "f.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/a/x/", "f.txt", 5, 0, 1)} << folderMoved << gone << false << false
        << noFiles << QStringList {"moved MoveFile 100 /a/x/f.txt>/c/f.txt id=1"};
    QTest::newRow("replaced entry") << QList<CQVFileInfo> {disk(200, "/", "a.txt", 5, 10)}
                                    << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone << false
                                    << true << noFiles
                                    << QStringList {"deleted DeleteFile 100 /a.txt id=1",
                                           "created CreateFile 200 /a.txt size=5"};
    // A deleted file's inode handed at once to a new file elsewhere is no rename or move.
    QTest::newRow("reused inode, other size") << QList<CQVFileInfo> {disk(100, "/", "new.txt", 7, 50)}
                                              << QList<CQVFileInfo> {row(100, "/", "old.txt", 5, 0, 1)} << none << gone
                                              << false << false << noFiles
                                              << QStringList {"deleted DeleteFile 100 /old.txt id=1",
                                                     "created CreateFile 100 /new.txt size=7"};
    QTest::newRow("reused inode, same size, other digest")
        << QList<CQVFileInfo> {disk(100, "/b/", "new.txt", 5, 50)}
        << QList<CQVFileInfo> {row(100, "/a/", "old.txt", 5, 0, 1, hello)} << none << gone << false << true
        << QStringList {"/b/", "new.txt", "world"}
        << QStringList {"deleted DeleteFile 100 /a/old.txt id=1", "created CreateFile 100 /b/new.txt size=5"};
    QTest::newRow("reused inode in a deleted folder")
        << QList<CQVFileInfo> {disk(100, "/", "new.txt", 7, 50)}
        << QList<CQVFileInfo> {row(100, "/gone/", "old.txt", 5, 0, 1)} << none << QSet<CPath> {CPath("/gone/")}
        << false << false << noFiles << QStringList {"created CreateFile 100 /new.txt size=7"};
    QTest::newRow("FAT, 2 s later") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 2)}
                                    << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone << true
                                    << false << noFiles << QStringList();
    QTest::newRow("FAT, 2 s earlier") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, -2)}
                                      << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone << true
                                      << false << noFiles << QStringList();
    QTest::newRow("FAT, 3 s") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 3)}
                              << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone << true << false
                              << noFiles << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=5"};
    QTest::newRow("not FAT, 1 s") << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5, 1)}
                                  << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone << false
                                  << false << noFiles << QStringList {"modified ModifyFile 100>100 /a.txt id=1 size=5"};
    QTest::newRow("FAT, renamed 2 s apart") << QList<CQVFileInfo> {disk(100, "/", "b.txt", 5, 2)}
                                            << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1)} << none << gone
                                            << true << false << noFiles
                                            << QStringList {"renamed RenameFile 100 /a.txt>/b.txt id=1"};
    QTest::newRow("new file above 2 GiB") << QList<CQVFileInfo> {disk(100, "/", "big.bin", Q_INT64_C(2147483649))}
                                          << QList<CQVFileInfo>() << none << gone << false << true << noFiles
                                          << QStringList {"created CreateFile 100 /big.bin size=2147483649"};
    QTest::newRow("grown to 3 GiB") << QList<CQVFileInfo> {disk(100, "/", "big.bin", Q_INT64_C(3221225472))}
                                    << QList<CQVFileInfo> {row(100, "/", "big.bin", Q_INT64_C(2147483648), 0, 1)}
                                    << none << gone << false << true << noFiles
                                    << QStringList {"modified ModifyFile 100>100 /big.bin id=1 size=3221225472"};
    QTest::newRow("deleted folder") << QList<CQVFileInfo>()
                                    << QList<CQVFileInfo> {row(100, "/gone/", "a.txt", 5, 0, 1),
                                           row(101, "/kept/", "b.txt", 5, 0, 2)}
                                    << none << QSet<CPath> {CPath("/gone/")} << false << true << noFiles
                                    << QStringList {"deleted DeleteFile 101 /kept/b.txt id=2"};
    QTest::newRow("two rows, the second in place")
        << QList<CQVFileInfo> {disk(100, "/", "b.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1), row(100, "/", "b.txt", 5, 0, 2)} << none << gone
        << false << false << noFiles << QStringList {"deleted DeleteFile 100 /a.txt id=1"};
    QTest::newRow("hard links, one recorded")
        << QList<CQVFileInfo> {disk(100, "/", "a.txt", 5), disk(100, "/", "b.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/", "b.txt", 5, 0, 1)} << none << gone << false << false << noFiles
        << QStringList {"created CreateFile 100 /a.txt size=5"};
    QTest::newRow("two rows, one of the same content")
        << QList<CQVFileInfo> {disk(100, "/", "c.txt", 5)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1, md5("other")), row(100, "/", "b.txt", 5, 0, 2, hello)}
        << none << gone << false << true << QStringList {"/", "c.txt", "hello"}
        << QStringList {"deleted DeleteFile 100 /a.txt id=1", "renamed RenameFile 100 /b.txt>/c.txt id=2"};
    QTest::newRow("two rows, none of the same content")
        << QList<CQVFileInfo> {disk(100, "/", "c.txt", 9)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1), row(100, "/", "b.txt", 5, 0, 2)} << none << gone
        << false << false << noFiles
        << QStringList {"deleted DeleteFile 100 /a.txt id=1", "deleted DeleteFile 100 /b.txt id=2",
               "created CreateFile 100 /c.txt size=9"};
    QTest::newRow("duplicates on both sides, no match")
        << QList<CQVFileInfo> {disk(100, "/", "c.txt", 9), disk(100, "/", "d.txt", 9)}
        << QList<CQVFileInfo> {row(100, "/", "a.txt", 5, 0, 1), row(100, "/", "b.txt", 5, 0, 2)} << none << gone
        << false << false << noFiles
        << QStringList {"deleted DeleteFile 100 /a.txt id=1", "deleted DeleteFile 100 /b.txt id=2",
               "created CreateFile 100 /c.txt size=9", "created CreateFile 100 /d.txt size=9"};
    QTest::newRow("order of a mixed listing")
        << QList<CQVFileInfo> {disk(5, "/", "n1.txt", 1), disk(20, "/", "same.txt", 2), disk(30, "/", "n2.txt", 3),
               disk(40, "/b/", "m.txt", 4)}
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

    for (int i = 0; i + 2 < files.size(); i += 3) {
        const QString path = m_Root + files.at(i).mid(1) + files.at(i + 1);
        QVERIFY(TestSupport::writeFile(path, files.at(i + 2).toUtf8()));
    }
    CIniFileSettings::instance()->setHashCompareBlobs(digest ? 2 : 0);

    fs = sorted(fs);
    db = sorted(db);
    SJobLists jobs;
    run(fs, db, jobs, isFAT, changed, deletedPaths);

    QCOMPARE(jobs.described(), expected);
    QVERIFY(fs.isEmpty());
    QVERIFY(db.isEmpty());

    for (int i = 0; i + 2 < files.size(); i += 3)
        QVERIFY(QFile::remove(m_Root + files.at(i).mid(1) + files.at(i + 1)));
}

// What the archiver needs beyond the places: the creator, the space, the times and the file ID.
void TestEqualizeFiles::jobFields()
{
    CIniFileSettings::instance()->setHashCompareBlobs(0);
    const QDateTime scanTime = cBase.addDays(3);
    m_Worker->setClock([scanTime] { return scanTime; });
    QList<CQVFileInfo> fs {disk(100, "/", "a.txt", 6, 10), disk(300, "/", "n.txt", 3, 20)};
    QList<CQVFileInfo> db {row(100, "/", "a.txt", 5, 0, 1), row(200, "/", "d.txt", 5, 0, 2)};
    SJobLists jobs;
    run(fs, db, jobs);
    m_Worker->setClock(CScanJobWorker::TClock());

    QCOMPARE(jobs.modified.size(), 1);
    QCOMPARE(jobs.deleted.size(), 1);
    QCOMPARE(jobs.created.size(), 1);
    for (QList<CArchiveJob *> *list : jobs.all()) {
        for (const CArchiveJob *job : *list) {
            QCOMPARE(job->m_Creator, CModuleTypes::eScanner);
            QCOMPARE(job->m_SpaceID, cSpaceID);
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
    QList<CQVFileInfo> fs {disk(100, "/b/", "x.txt", 5)};
    QList<CQVFileInfo> db {row(100, "/a/", "x.txt", 5, 0, 1)};
    SJobLists jobs;
    m_Worker->requestStop();
    run(fs, db, jobs);
    m_Worker->clearStop();
    QCOMPARE(jobs.described(),
        QStringList({"deleted DeleteFile 100 /a/x.txt id=1", "created CreateFile 100 /b/x.txt size=5"}));
}

void TestEqualizeFiles::nonEmptyOutputThrows()
{
    const char *const names[] = {"created", "deleted", "renamed", "moved", "movedAndRenamed"};
    for (int i = 0; i < 5; ++i) {
        QList<CQVFileInfo> fs {disk(100, "/", "a.txt", 5)};
        QList<CQVFileInfo> db;
        SJobLists jobs;
        QList<QList<CArchiveJob *> *> lists {
            &jobs.created, &jobs.deleted, &jobs.renamed, &jobs.moved, &jobs.movedAndRenamed};
        lists.at(i)->append(CArchiveJob::mkCreateFileJob(1, 1, CModuleTypes::eScanner, "/", "x", cBase, 1));
        const std::unique_ptr<CException> e = TestSupport::thrown([&] { run(fs, db, jobs); });
        QVERIFY2(e, names[i]);
        QVERIFY2(QString::fromUtf8(e->what()).contains(QStringLiteral("%1.isEmpty()").arg(names[i])), e->what());
        // Nothing was consumed.
        QCOMPARE(fs.size(), 1);
        QCOMPARE(jobs.created.size(), i == 0 ? 1 : 0);
    }
    // New versions found earlier by the scan may already wait in the list of modifications.
    QList<CQVFileInfo> fs {disk(100, "/", "a.txt", 5)};
    QList<CQVFileInfo> db;
    SJobLists jobs;
    jobs.modified.append(CArchiveJob::mkCreateFileVersionJob(1, 1, CModuleTypes::eScanner, "/", "x", 2, 1, cBase));
    run(fs, db, jobs);
    QCOMPARE(jobs.modified.size(), 1);
    QCOMPARE(jobs.created.size(), 1);
}

// Without its compare folder the pass makes no file job and leaves both listings to the scan.
void TestEqualizeFiles::compareFolderMissing()
{
    const QString blocker = m_Dir.filePath(QStringLiteral("blocker"));
    QVERIFY(TestSupport::writeFile(blocker, "not a folder"));
    // A group path below a regular file can never be created, not even by root.
    CIniFileSettings::instance()->setDefaultArchivGroupPath(blocker + QStringLiteral("/archive/"));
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

QTEST_GUILESS_MAIN(TestEqualizeFiles)
#include "tst_equalizefiles.moc"
