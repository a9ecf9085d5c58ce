// The file pass with its small files digested ahead on several threads: over a real space folder
// and its rows in the private database, the pass must make exactly the jobs, in exactly the order,
// that it makes reading every file itself, whatever stands where a file was (other content of the
// same size and time, nothing, a link, a FIFO, a file that grew); a root lost during the pass still
// cancels the scan, a moved root is still followed.
#include "IniFile/CIniFileSettings.h"
#include "ScannerSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CQVFileInfo.h"
#include "fsFilter/CFileSystemFilter.h"
#include "jobs/CArchiveJob.h"
#include "scanner/CDigestPrefetch.h"
#include "scanner/CScanJobWorker.h"
#include "threading/CException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Ten folders of a hundred files: several times the distance the threads may read ahead.
const int cFolders = 10;
const int cFilesPerFolder = 100;
const int cFileSize = 700;
// Every this many files (in the pass's order) one is disturbed.
const int cStride = 37;

struct SPassLists
{
    QList<CArchiveJob *> created, modified, deleted, renamed, moved, movedAndRenamed;
    ~SPassLists()
    {
        for (QList<CArchiveJob *> *list : {&created, &modified, &deleted, &renamed, &moved, &movedAndRenamed})
            for (CArchiveJob *job : *list)
                IGuardedEmit::deleteEvent(job);
    }
    QStringList lines() const
    {
        QStringList result;
        const QList<const QList<CArchiveJob *> *> lists {
            &deleted, &renamed, &moved, &movedAndRenamed, &created, &modified};
        const char *const names[] = {"deleted", "renamed", "moved", "movedAndRenamed", "created", "modified"};
        int i = 0;
        for (const QList<CArchiveJob *> *list : lists) {
            for (const CArchiveJob *job : *list)
                result << QLatin1String(names[i]) + QLatin1Char(' ') + ScannerTest::jobLine(*job);
            ++i;
        }
        return result;
    }
};

// What one pass gave: its jobs, the root it ended on, what it threw.
struct SPassOutcome
{
    QStringList jobs;
    QString spacePath;
    QString thrown;
    bool listsConsumed = false;
};

// The pass reading every file itself, and with four threads reading ahead.
void threadRows()
{
    QTest::addColumn<unsigned int>("threads");
    QTest::newRow("serial") << 0u;
    QTest::newRow("4 threads") << 4u;
}

bool setTime(const QString &path, const QDateTime &time)
{
    struct utimbuf times;
    times.actime = time_t(time.toSecsSinceEpoch());
    times.modtime = times.actime;
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

} // namespace

class TstDigestPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void sameOutcomeAsSerial_data();
    void sameOutcomeAsSerial();
    void lostRootDuringThePassCancels_data();
    void lostRootDuringThePassCancels();
    void movedRootIsFollowed_data();
    void movedRootIsFollowed();
    void candidatesFollowThePass();

private:
    // The walk's file records and the file rows, sorted as the scan sorts them.
    bool lists(QList<CQVFileInfo> &fs, QList<CQVFileInfo> &db);
    SPassOutcome runPass(unsigned int threads, QList<CQVFileInfo> fs, QList<CQVFileInfo> db,
        const QString &spacePath, const std::function<void(CScanJobWorker &)> &setUp = {});
    QString filePath(const CQVFileInfo &file) const;

    std::unique_ptr<ScannerTest::CScannerFixture> m_Fixture;
    quint32 m_Space = 0;
};

void TstDigestPool::initTestCase()
{
    m_Fixture = std::make_unique<ScannerTest::CScannerFixture>("digestpool");
    QVERIFY(m_Fixture->isValid());
    m_Space = m_Fixture->addSpace(QStringLiteral("pool"));
    QVERIFY(m_Space != 0);
}

void TstDigestPool::cleanupTestCase()
{
    m_Fixture.reset();
}

void TstDigestPool::init()
{
    // Every row starts from the same tree, its rows matching it.
    CIniFileSettings::instance()->setHashCompareBlobs(2);
    const QString root = m_Fixture->spaceRoot(m_Space);
    for (const QString &folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder.startsWith(QLatin1Char('d')))
            QVERIFY(QDir(root + folder).removeRecursively());
    }
    QVERIFY(m_Fixture->buildTree(m_Space, cFolders, cFilesPerFolder, cFileSize));
    QVERIFY(m_Fixture->seedFromDisk(m_Space));
}

QString TstDigestPool::filePath(const CQVFileInfo &file) const
{
    return m_Fixture->absolutePath(m_Space, file.m_Path, file.m_Name);
}

bool TstDigestPool::lists(QList<CQVFileInfo> &fs, QList<CQVFileInfo> &db)
{
    const QString root = m_Fixture->spaceRoot(m_Space);
    bool walked = false;
    const bool ran = ScannerTest::runInWorkerThread([&] {
        CScanJobWorker worker(nullptr, nullptr);
        m_Fixture->prepareWorker(worker);
        QList<CQVFileInfo> dirs;
        QStringList mounts;
        walked = worker.walkFolder(
                     root, root, CFileSystemFilter::instance()->getSpaceFilter(m_Space), dirs, fs, mounts)
            == CScanJobWorker::eWalkComplete;
        worker.dataBase()->getAllFilesForEqualize(m_Space, db, false);
        worker.finalize();
    });
    CQVFileInfo::sortQVFileInfoList(fs, CQVFileInfo::FSIDNamePath);
    CQVFileInfo::sortQVFileInfoList(db, CQVFileInfo::FSIDNamePath);
    return ran && walked && !fs.isEmpty() && !db.isEmpty();
}

SPassOutcome TstDigestPool::runPass(unsigned int threads, QList<CQVFileInfo> fs, QList<CQVFileInfo> db,
    const QString &spacePath, const std::function<void(CScanJobWorker &)> &setUp)
{
    SPassOutcome outcome;
    const bool ran = ScannerTest::runInWorkerThread([&] {
        CScanJobWorker worker(nullptr, nullptr);
        m_Fixture->prepareWorker(worker);
        worker.setDigestThreads(threads);
        if (setUp)
            setUp(worker);
        SPassLists jobs;
        QString path = spacePath;
        try {
            worker.equalizeFiles(m_Space, m_Fixture->globalId(m_Space), path,
                m_Fixture->base().spaceKey(m_Space), {}, {}, fs, db, jobs.created, jobs.modified,
                jobs.deleted, jobs.renamed, jobs.moved, jobs.movedAndRenamed, false);
        } catch (CException *e) {
            outcome.thrown = QString::fromUtf8(e->what());
            delete e;
        }
        outcome.jobs = jobs.lines();
        outcome.spacePath = path;
        outcome.listsConsumed = fs.isEmpty() && db.isEmpty();
        worker.finalize();
    });
    if (!ran)
        outcome.thrown = QStringLiteral("the pass did not end");
    return outcome;
}

void TstDigestPool::sameOutcomeAsSerial_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("beforeWalk");
    QTest::addColumn<QString>("jobType");

    // Jobs of the disturbed files only, one each; an empty type: whatever the serial pass makes.
    QTest::newRow("unchanged") << QString() << false << QString();
    QTest::newRow("other content, same size and time") << "content" << false << "modified ModifyFile";
    QTest::newRow("gone after the walk") << "remove" << false << "modified ModifyFile";
    QTest::newRow("a link in its place") << "link" << false << "modified ModifyFile";
    QTest::newRow("a FIFO in its place") << "fifo" << false << "modified ModifyFile";
    QTest::newRow("grew after the walk") << "grow" << false << "modified ModifyFile";
    QTest::newRow("a mix of all") << "mix" << false << QString();
    // Same file-system id elsewhere: the pass compares pairs that are not in place.
    QTest::newRow("renamed") << "rename" << true << "renamed RenameFile";
    QTest::newRow("renamed with other content") << "renameContent" << true << QString();
    QTest::newRow("a second link to the same file") << "hardlink" << true << QString();
}

void TstDigestPool::sameOutcomeAsSerial()
{
    QFETCH(QString, change);
    QFETCH(bool, beforeWalk);
    QFETCH(QString, jobType);

    const QString outside = m_Fixture->tempPath(QStringLiteral("outside.dat"));
    QFile::remove(outside);
    int disturbed = 0;
    auto disturb = [&](const QList<CQVFileInfo> &files) {
        static const char *const mix[] = {"content", "remove", "link", "fifo", "grow"};
        for (int i = 3; i < files.size(); i += cStride, ++disturbed) {
            const CQVFileInfo &file = files.at(i);
            const QString path = filePath(file);
            const QString kind = change == QLatin1String("mix") ? QLatin1String(mix[disturbed % 5]) : change;
            const QByteArray before = TestSupport::readFile(path);
            if (kind == QLatin1String("content")) {
                QByteArray other = before;
                other[cFileSize - 1] = char(other.at(cFileSize - 1) ^ 1);
                QVERIFY(TestSupport::writeFile(path, other));
                QVERIFY(setTime(path, ScannerTest::treeTime()));
            } else if (kind == QLatin1String("remove")) {
                QVERIFY(QFile::remove(path));
            } else if (kind == QLatin1String("link")) {
                // Even a target of the very content is never read through the link.
                const QString target = outside + QString::number(i);
                QVERIFY(TestSupport::writeFile(target, before));
                QVERIFY(QFile::remove(path));
                QVERIFY(QFile::link(target, path));
            } else if (kind == QLatin1String("fifo")) {
                QVERIFY(QFile::remove(path));
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else if (kind == QLatin1String("grow")) {
                QVERIFY(TestSupport::writeFile(path, before + "+"));
                QVERIFY(setTime(path, ScannerTest::treeTime()));
            } else if (kind == QLatin1String("rename")) {
                QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
            } else if (kind == QLatin1String("renameContent")) {
                QByteArray other = before;
                other[0] = char(other.at(0) ^ 1);
                QVERIFY(TestSupport::writeFile(path, other));
                QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
            } else if (kind == QLatin1String("hardlink")) {
                QCOMPARE(::link(QFile::encodeName(path).constData(),
                             QFile::encodeName(path + QStringLiteral(".second")).constData()),
                    0);
            }
        }
    };

    QList<CQVFileInfo> fs;
    QList<CQVFileInfo> db;
    if (beforeWalk) {
        QVERIFY(lists(fs, db));
        disturb(fs);
        fs.clear();
        db.clear();
    }
    QVERIFY(lists(fs, db));
    QCOMPARE(fs.size(), cFolders * cFilesPerFolder + (change == QLatin1String("hardlink") ? disturbed : 0));
    if (!beforeWalk)
        disturb(fs);

    const QString root = m_Fixture->spaceRoot(m_Space);
    const SPassOutcome serial = runPass(0, fs, db, root);
    QCOMPARE(serial.thrown, QString());
    QVERIFY(serial.listsConsumed);
    if (change.isEmpty())
        QCOMPARE(serial.jobs, QStringList());
    if (!jobType.isEmpty()) {
        QCOMPARE(serial.jobs.size(), disturbed);
        for (const QString &job : serial.jobs)
            QVERIFY2(job.startsWith(jobType), qPrintable(job));
    }
    if (change == QLatin1String("mix") || change == QLatin1String("renameContent"))
        QVERIFY(!serial.jobs.isEmpty());

    for (const unsigned int threads : {1u, 2u, 4u, 7u}) {
        const SPassOutcome pooled = runPass(threads, fs, db, root);
        QCOMPARE(pooled.thrown, QString());
        QVERIFY(pooled.listsConsumed);
        QCOMPARE(pooled.jobs, serial.jobs);
        QCOMPARE(pooled.spacePath, root);
    }

    for (int i = 3; i < fs.size(); i += cStride)
        QFile::remove(outside + QString::number(i));
}

void TstDigestPool::lostRootDuringThePassCancels_data()
{
    threadRows();
}

void TstDigestPool::lostRootDuringThePassCancels()
{
    // A root that goes while the pass runs must not read as files changed or gone: the pass is
    // cancelled, with the read-ahead as without it. A row of the database that the disk does not
    // hold, a tenth of the way in, is where the root goes: the pass asks the clock for its
    // deletion's time.
    QFETCH(unsigned int, threads);
    QList<CQVFileInfo> fs;
    QList<CQVFileInfo> db;
    QVERIFY(lists(fs, db));
    CQVFileInfo ghost = db.at(db.size() / 10);
    ghost.m_Name = QStringLiteral("ghost.dat");
    ghost.m_FileID += 100000;
    db.append(ghost);
    CQVFileInfo::sortQVFileInfoList(db, CQVFileInfo::FSIDNamePath);

    const QString root = QDir::cleanPath(m_Fixture->spaceRoot(m_Space));
    const QString away = root + QStringLiteral("-away");
    bool movedAway = false;
    const SPassOutcome outcome
        = runPass(threads, fs, db, m_Fixture->spaceRoot(m_Space), [&](CScanJobWorker &worker) {
              worker.setClock([&] {
                  if (!movedAway)
                      movedAway = QDir().rename(root, away);
                  return QDateTime::currentDateTimeUtc();
              });
          });
    if (movedAway)
        QVERIFY(QDir().rename(away, root));
    QVERIFY(movedAway);
    QVERIFY2(outcome.thrown.contains(QStringLiteral("scan cancelled")), qPrintable(outcome.thrown));
    // The files read before the root went are unchanged: nothing but the row's deletion was made.
    for (const QString &job : outcome.jobs)
        QVERIFY2(job.contains(QStringLiteral("ghost.dat")), qPrintable(job));
}

void TstDigestPool::movedRootIsFollowed_data()
{
    threadRows();
}

void TstDigestPool::movedRootIsFollowed()
{
    // A pass that still holds a former root is put onto the root the space observer knows, and
    // finds every file there unchanged.
    QFETCH(unsigned int, threads);
    QList<CQVFileInfo> fs;
    QList<CQVFileInfo> db;
    QVERIFY(lists(fs, db));
    const SPassOutcome outcome
        = runPass(threads, fs, db, m_Fixture->tempPath(QStringLiteral("former-root/")));
    QCOMPARE(outcome.thrown, QString());
    QCOMPARE(outcome.jobs, QStringList());
    QVERIFY(outcome.listsConsumed);
    QCOMPARE(QDir::cleanPath(outcome.spacePath), QDir::cleanPath(m_Fixture->spaceRoot(m_Space)));
}

void TstDigestPool::candidatesFollowThePass()
{
    // Only what the pass compares by digest is read ahead: small files that share their
    // file-system id with a row of the same size and a digest, in the pass's order.
    auto file = [](quint64 fsid, const QString &name, qint64 size, const QByteArray &digest = QByteArray()) {
        CQVFileInfo info;
        info.m_FSID = fsid;
        info.m_Path = QStringLiteral("/");
        info.m_Name = name;
        info.m_Size = size;
        info.m_FingerPrint = digest;
        return info;
    };
    const QByteArray digest(16, 'd');
    const QList<CQVFileInfo> fs {file(1, "new", 5), file(2, "same", 5), file(3, "empty", 0),
        file(4, "large", CDigestPrefetch::cSmallFileBytes + 1), file(5, "resized", 6), file(6, "nodigest", 5),
        file(7, "renamed", 5), file(7, "second", 5)};
    const QList<CQVFileInfo> db {file(2, "same", 5, digest), file(3, "empty", 0, digest),
        file(4, "large", CDigestPrefetch::cSmallFileBytes + 1, digest), file(5, "resized", 5, digest),
        file(6, "nodigest", 5), file(7, "old", 5, digest), file(8, "gone", 5, digest)};
    QStringList names;
    for (const CDigestPrefetch::SFile &candidate : CDigestPrefetch::candidates(fs, db))
        names << QString::number(candidate.fsid) + QLatin1Char(' ') + candidate.name;
    QCOMPARE(names, (QStringList {"2 same", "7 renamed", "7 second"}));
}

QTEST_GUILESS_MAIN(TstDigestPool)
#include "tst_digestpool.moc"
