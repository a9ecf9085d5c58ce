// The archive-job generator: every slot makes its job with the generator's creator, reads missing
// FS ids from the disk (below the space's root, or from an absolute folder for space 0) and the id
// a known file had from the database, and hands one copy to each registered consumer.
#include "DBAPITestSupport.h"
#include "FacadeSupport.h"
#include "TestSupport.h"
#include "archiver/CGenerateArchiveJob.h"
#include "jobs/CArchiveJob.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <sys/stat.h>

using FacadeTest::CJobRecorder;
using FacadeTest::SJob;

namespace {

// The inode number of a path, not following a link.
quint64 inodeOf(const QString &path)
{
    // lstat reports on the link itself where stat would follow it. A failed call, for instance on
    // a path that does not exist, gives 0, which the rows also use for "no id"; the checks below
    // therefore guard against an accidental 0.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return quint64(info.st_ino);
}

// A row's action. It gets the generator and the absolute test folder as arguments when the row
// runs, so a row needs no access to the test object.
typedef std::function<void(CGenerateArchiveJob *, const QString &folder)> TCall;

// What a row expects of the one job it makes.
struct SExpected
{
    // Compared with the number the recorder stored. Each row sets it, so a job that arrived with
    // type 0 would fail.
    int type = 0;
    // Paths are written relative to the test folder with a leading slash: "/" is the folder
    // itself, "/e/" its subfolder. Empty means the job must carry an empty path, as on the target
    // side of a deletion.
    QString sourcePath;
    QString sourceName;
    QString targetPath;
    QString targetName;
    // "" = 0; otherwise the item (below the folder) whose inode is the FS id, or a number.
    QString sourceFSID;
    // Follows the same notation as the source id. If it is not empty, the job's id must also
    // differ from 0.
    QString targetFSID;
    bool force = false;
    bool scanAfterFailure = false;
    // The rows that create a file or a version expect -1 here, because their calls pass no size;
    // the other rows keep 0.
    qint64 size = 0;
};

} // namespace

// QTest carries column values in QVariant, so both row types must be known to the meta-type system
// before addColumn and QFETCH use them. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TCall)
Q_DECLARE_METATYPE(SExpected)

class TestGenerateArchiveJob : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_Dir;
    QString m_Folder; // absolute, ends in "/"
    // Obtained from instance() but deleted by cleanupTestCase. All test functions share it, so a
    // registration changed in one of them must be put back there.
    CGenerateArchiveJob *m_Generator = nullptr;
    // The generator is given the raw pointer while the test keeps ownership, so the recorder must
    // be unregistered before it goes away.
    std::unique_ptr<CJobRecorder> m_Recorder;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    DBAPITest::SSeeded m_Space;

    // The FS id a row names: "" is 0, a number is itself, anything else an item below the folder.
    quint64 fsid(const QString &named) const
    {
        if (named.isEmpty())
            return 0;
        bool number = false;
        // Only text that is a number as a whole sets the flag: "99" gives 99, while "a.txt" and
        // "e/b.txt" fail to convert and are looked up on disk. An item named only with digits
        // could therefore not be addressed here.
        const quint64 value = named.toULongLong(&number);
        return number ? value : inodeOf(m_Folder + named);
    }

private slots:
    // Runs once, in an order that matters: the items on disk first, then the seeded database, then
    // the generator that is pointed at it, and the recorder last.
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        // canonicalPath resolves links in the temporary path and returns it without a trailing
        // slash. The slash is added because names are appended directly, as in m_Folder + "a.txt".
        m_Folder = QDir(m_Dir.path()).canonicalPath() + QLatin1Char('/');
        QVERIFY(QDir(m_Folder).mkpath(QStringLiteral("d")));
        QVERIFY(QDir(m_Folder).mkpath(QStringLiteral("e")));
        QVERIFY(TestSupport::writeFile(m_Folder + QStringLiteral("a.txt"), "alpha"));
        // These two stand at the places the move and rename rows name as their targets. No test
        // moves anything; the files exist so that an inode can be read there, and it differs from
        // that of a.txt in the folder above.
        QVERIFY(TestSupport::writeFile(m_Folder + QStringLiteral("e/a.txt"), "moved"));
        QVERIFY(TestSupport::writeFile(m_Folder + QStringLiteral("e/b.txt"), "renamed"));

        m_Fixture = std::make_unique<DBAPITest::CFixture>("generatearchivejob");
        QVERIFY(m_Fixture->isValid());
        using namespace DBAPITest;
        // 4711 is the recorded id that the version test expects back for known.txt. "folder" is
        // seeded as a directory so that a lookup for a file can meet an entry of the wrong kind.
        m_Space = m_Fixture->seed({dir("/", "docs", "D1"), file("/docs/", "known.txt", "F1", 0, 4711),
            dir("/docs/", "folder", "D2")});
        QVERIFY(m_Space.spaceId != 0);

        m_Generator = CGenerateArchiveJob::instance();
        // Set before the first slot runs, so that the lookup of a recorded id reaches the seeded
        // rows.
        m_Generator->setDataBaseName(m_Fixture->dataBaseName());
        m_Recorder = std::make_unique<CJobRecorder>();
        QVERIFY(m_Generator->registerIArchiveJobConsumer(m_Recorder.get()));
    }

    // QTest calls this before each test function and before each data row, so a count of one job
    // in a check means one job from that row alone.
    void init() { m_Recorder->jobs.clear(); }

    void cleanupTestCase()
    {
        // Succeeds only if the recorder is still registered, so it also proves that
        // withoutConsumerNothingStays registered it again.
        QVERIFY(m_Generator->unregisterIArchiveJobConsumer(m_Recorder.get()));
        // The generator's database object goes before the database does.
        delete m_Generator;
        m_Fixture.reset();
    }

    // The rows share one variable. Streaming it into a row copies its current value, so later
    // changes do not reach earlier rows. Within a group only the differing fields are set again;
    // assigning a fresh SExpected starts a new group.
    void everySlotMakesItsJob_data()
    {
        QTest::addColumn<TCall>("call");
        QTest::addColumn<SExpected>("expected");
        // Captured by value, because the calls run after this function has returned.
        const QDateTime t = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);

        SExpected e;
        e.type = 8;
        e.targetPath = QStringLiteral("/");
        e.targetName = QStringLiteral("a.txt");
        // No id is passed in the first call, so the job must carry the inode of a.txt. The two
        // trailing true arguments arrive as force and scanAfterFailure.
        e.targetFSID = QStringLiteral("a.txt");
        e.force = true;
        e.scanAfterFailure = true;
        e.size = -1;
        QTest::newRow("file created, forced") << TCall([t](CGenerateArchiveJob *g, const QString &f) {
            g->onFileCreated(0, f, QStringLiteral("a.txt"), t, true, true);
        }) << e;
        e.force = e.scanAfterFailure = false;
        // a.txt exists and has an inode of its own, yet the 99 passed in must win over it.
        e.targetFSID = QStringLiteral("99");
        QTest::newRow("file created, FS id given") << TCall([t](CGenerateArchiveJob *g, const QString &f) {
            g->onFileCreated(0, f, QStringLiteral("a.txt"), t, false, false, 99);
        }) << e;

        e = SExpected();
        e.type = 9;
        // A version stays at its place, so source and target name the same file and only the two
        // ids differ.
        e.sourcePath = e.targetPath = QStringLiteral("/");
        e.sourceName = e.targetName = QStringLiteral("a.txt");
        e.sourceFSID = QStringLiteral("77");
        e.targetFSID = QStringLiteral("88");
        e.force = true;
        e.size = -1;
        // Both ids given: neither the database nor the disk is asked.
        QTest::newRow("version, both ids given") << TCall([t](CGenerateArchiveJob *g, const QString &f) {
            g->onFileVersionCreated(0, f, QStringLiteral("a.txt"), t, true, false, 77, 88);
        }) << e;

        e = SExpected();
        // A deletion fills the source side only: target path, target name and both ids stay empty
        // or 0. The file is still on disk here, so an id read from there would be noticed.
        e.type = 10;
        e.sourcePath = QStringLiteral("/");
        e.sourceName = QStringLiteral("a.txt");
        e.scanAfterFailure = true;
        QTest::newRow("file deleted") << TCall([t](CGenerateArchiveJob *g, const QString &f) {
            g->onFileDeleted(0, f, QStringLiteral("a.txt"), t, true);
        }) << e;
        e.type = 4;
        e.sourceName = QStringLiteral("d");
        // This call leaves the last argument out, so the flag is expected at its default, false.
        e.scanAfterFailure = false;
        QTest::newRow("folder deleted") << TCall([t](CGenerateArchiveJob *g, const QString &f) {
            g->onDirectoryDeleted(0, f, QStringLiteral("d"), t);
        }) << e;

        e = SExpected();
        e.type = 1;
        // A creation fills the target side only. Unlike a created file, a created folder is
        // expected with size 0, the default of the row.
        e.targetPath = QStringLiteral("/");
        e.targetName = QStringLiteral("d");
        e.targetFSID = QStringLiteral("d");
        QTest::newRow("folder created") << TCall([t](CGenerateArchiveJob *g, const QString &f) {
            g->onDirectoryCreated(0, f, QStringLiteral("d"), t);
        }) << e;
        e.type = 2;
        e.scanAfterFailure = true;
        QTest::newRow("moved folder created") << TCall([t](CGenerateArchiveJob *g, const QString &f) {
            g->onDirectoryMovedCreated(0, f, QStringLiteral("d"), t, true);
        }) << e;

        // Moves read the id at the new place.
        e = SExpected();
        e.sourcePath = QStringLiteral("/");
        e.targetPath = QStringLiteral("/e/");
        e.sourceName = QStringLiteral("a.txt");
        e.targetName = QStringLiteral("b.txt");
        // One id stands on both sides. It has to be the inode of e/b.txt; an id read at the old
        // place, a.txt in the test folder, would fail the comparison.
        e.sourceFSID = e.targetFSID = QStringLiteral("e/b.txt");
        // The type follows from what differs between the two places: path and name give 13, the
        // path alone 12, the name alone 11.
        e.type = 13;
        QTest::newRow("file moved and renamed") << TCall([](CGenerateArchiveJob *g, const QString &f) {
            g->onFileMovedAndOrRenamed(
                0, f, f + QStringLiteral("e/"), QStringLiteral("a.txt"), QStringLiteral("b.txt"));
        }) << e;
        e.type = 12;
        e.targetName = QStringLiteral("a.txt");
        e.sourceFSID = e.targetFSID = QStringLiteral("e/a.txt");
        QTest::newRow("file moved") << TCall([](CGenerateArchiveJob *g, const QString &f) {
            g->onFileMovedAndOrRenamed(
                0, f, f + QStringLiteral("e/"), QStringLiteral("a.txt"), QStringLiteral("a.txt"));
        }) << e;
        e.type = 11;
        // The target path is still "/e/" from the rows before, so source and target folder are now
        // equal and only the name changes.
        e.sourcePath = QStringLiteral("/e/");
        e.targetName = QStringLiteral("b.txt");
        e.sourceFSID = e.targetFSID = QStringLiteral("e/b.txt");
        e.scanAfterFailure = true;
        QTest::newRow("file renamed") << TCall([](CGenerateArchiveJob *g, const QString &f) {
            g->onFileMovedAndOrRenamed(0, f + QStringLiteral("e/"), f + QStringLiteral("e/"),
                QStringLiteral("a.txt"), QStringLiteral("b.txt"), true);
        }) << e;
        // Names differ by their bytes: a change of letter case alone is a rename.
        e.type = 11;
        e.sourceName = QStringLiteral("A.txt");
        e.targetName = QStringLiteral("a.txt");
        // The id 5 is passed in, so it is expected on both sides in place of the inode of e/a.txt.
        e.sourceFSID = e.targetFSID = QStringLiteral("5");
        e.scanAfterFailure = false;
        QTest::newRow("file renamed in letter case") << TCall([](CGenerateArchiveJob *g, const QString &f) {
            g->onFileMovedAndOrRenamed(0, f + QStringLiteral("e/"), f + QStringLiteral("e/"),
                QStringLiteral("A.txt"), QStringLiteral("a.txt"), false, 5);
        }) << e;

        // Neither x nor y exists on disk; the id 7 that each call passes makes a lookup needless.
        // Folders follow the same choice as files: path and name give 7, the path alone 6, the
        // name alone 5.
        e = SExpected();
        e.sourcePath = QStringLiteral("/");
        e.targetPath = QStringLiteral("/e/");
        e.sourceName = QStringLiteral("x");
        e.targetName = QStringLiteral("y");
        e.sourceFSID = e.targetFSID = QStringLiteral("7");
        e.type = 7;
        QTest::newRow("folder moved and renamed") << TCall([](CGenerateArchiveJob *g, const QString &f) {
            g->onDiretoryMovedAndOrRenamed(
                0, f, f + QStringLiteral("e/"), QStringLiteral("x"), QStringLiteral("y"), false, 7);
        }) << e;
        e.type = 6;
        e.targetName = QStringLiteral("x");
        QTest::newRow("folder moved") << TCall([](CGenerateArchiveJob *g, const QString &f) {
            g->onDiretoryMovedAndOrRenamed(
                0, f, f + QStringLiteral("e/"), QStringLiteral("x"), QStringLiteral("x"), false, 7);
        }) << e;
        e.type = 5;
        e.targetPath = QStringLiteral("/");
        e.targetName = QStringLiteral("X");
        QTest::newRow("folder renamed in letter case") << TCall([](CGenerateArchiveJob *g, const QString &f) {
            g->onDiretoryMovedAndOrRenamed(0, f, f, QStringLiteral("x"), QStringLiteral("X"), false, 7);
        }) << e;
    }
    void everySlotMakesItsJob()
    {
        QFETCH(TCall, call);
        QFETCH(SExpected, expected);
        // Only the difference to the count after the call matters, so jobs that are alive for
        // other reasons do not disturb the check.
        const qint64 liveBefore = CArchiveJob::s_Count.loadAcquire();
        call(m_Generator, m_Folder);
        // Has to come before first(), which must not be called on an empty list. A failing
        // QCOMPARE leaves the function.
        QCOMPARE(m_Recorder->jobs.size(), 1);
        const SJob job = m_Recorder->jobs.first();
        // Folders of the job are the given ones; the row names them below the test folder.
        auto below = [this](const QString &path) {
            // The folder ends in a slash and the row's path begins with one, so one is cut: "/t/"
            // and "/e/" become "/t/e/". An empty path stays empty and does not turn into the
            // folder.
            return path.isEmpty() ? QString() : m_Folder.left(m_Folder.size() - 1) + path;
        };
        QCOMPARE(job.type, expected.type);
        QCOMPARE(job.creator, 8192);
        QCOMPARE(job.spaceID, 0u);
        QCOMPARE(job.sourcePath, below(expected.sourcePath));
        QCOMPARE(job.sourceName, expected.sourceName);
        QCOMPARE(job.targetPath, below(expected.targetPath));
        QCOMPARE(job.targetName, expected.targetName);
        // Named items are looked up on disk only now, when the row is checked, and not when the
        // row was made.
        QCOMPARE(job.sourceFSID, fsid(expected.sourceFSID));
        QCOMPARE(job.targetFSID, fsid(expected.targetFSID));
        // If the item were missing, inodeOf would give 0 and match a job that carries 0. This
        // check keeps such a row from passing.
        QVERIFY(expected.targetFSID.isEmpty() || job.targetFSID != 0);
        QCOMPARE(job.force, expected.force);
        QCOMPARE(job.scanAfterFailure, expected.scanAfterFailure);
        QCOMPARE(job.size, expected.size);
        QVERIFY2(job.text.contains(QLatin1String("Creator:Undefined ")), qPrintable(job.text));
        // The made job and its copy are gone once the consumer let go.
        QCOMPARE(CArchiveJob::s_Count.loadAcquire(), liveBefore);
    }

    void noChangeMakesNoJob()
    {
        // Path and name are the same on both sides, so there is neither a move nor a rename to
        // choose a type for, and nothing may reach the recorder.
        m_Generator->onFileMovedAndOrRenamed(
            0, m_Folder, m_Folder, QStringLiteral("a.txt"), QStringLiteral("a.txt"));
        m_Generator->onDiretoryMovedAndOrRenamed(
            0, m_Folder, m_Folder, QStringLiteral("d"), QStringLiteral("d"));
        QCOMPARE(m_Recorder->jobs.size(), 0);
    }

    // The shortest forms are slots of their own and stamp the time of the call in UTC.
    void shortestFormsUseTheTimeOfTheCall()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QString folder = m_Folder;
        const QString name = QStringLiteral("a.txt");
        // invokeMethod finds a slot by its name and exact argument types and returns false if no
        // form takes just these three. The direct connection runs the slot before the call
        // returns, so the job is already recorded.
        QVERIFY(QMetaObject::invokeMethod(m_Generator, "onFileCreated", Qt::DirectConnection,
            Q_ARG(quint32, 0), Q_ARG(QString, folder), Q_ARG(QString, name)));
        QVERIFY(QMetaObject::invokeMethod(m_Generator, "onFileVersionCreated", Qt::DirectConnection,
            Q_ARG(quint32, 0), Q_ARG(QString, folder), Q_ARG(QString, name)));
        QVERIFY(QMetaObject::invokeMethod(m_Generator, "onFileDeleted", Qt::DirectConnection,
            Q_ARG(quint32, 0), Q_ARG(QString, folder), Q_ARG(QString, name)));
        QVERIFY(QMetaObject::invokeMethod(m_Generator, "onDirectoryCreated", Qt::DirectConnection,
            Q_ARG(quint32, 0), Q_ARG(QString, folder), Q_ARG(QString, QStringLiteral("d"))));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(m_Recorder->jobs.size(), 4);
        for (const SJob &job : m_Recorder->jobs) {
            // The deletion, type 10, carries the time of the call in timeStamp; the other three
            // carry it in created.
            const QDateTime stamp = job.type == 10 ? job.timeStamp : job.created;
            QCOMPARE(stamp.timeSpec(), Qt::UTC);
            // A stamp may lie up to one millisecond outside the two clock readings.
            QVERIFY(stamp >= before.addMSecs(-1) && stamp <= after.addMSecs(1));
            QVERIFY(!job.force);
        }
        // The recorder keeps the order of the calls, so the first job is the one from
        // onFileCreated.
        QCOMPARE(m_Recorder->jobs.at(0).targetFSID, inodeOf(m_Folder + name));
    }

    // A known file's job carries the id the database holds as its source and the id on the disk as
    // its target; an unknown file, or a folder where a file was expected, leaves the source at 0.
    void versionOfKnownFileTakesItsRecordedID_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint64>("sourceFSID");
        // Text the log must contain; empty means that the log is not checked. The two failing rows
        // expect different texts, which tells a missing entry from an entry of the wrong kind.
        QTest::addColumn<QString>("logged");
        QTest::newRow("known") << "known.txt" << quint64(4711) << QString();
        QTest::newRow("unknown") << "new.txt" << quint64(0) << "fileExistsEx failed with";
        QTest::newRow("a folder") << "folder" << quint64(0) << "Failed fileExistsEx!";
    }
    void versionOfKnownFileTakesItsRecordedID()
    {
        QFETCH(QString, name);
        QFETCH(quint64, sourceFSID);
        QFETCH(QString, logged);
        // Created before the call so that messages logged by the slot are caught.
        TestSupport::LogCapture log;
        // The source id 0 asks for the lookup in the database, while the given 31 must come
        // through as the target unchanged.
        m_Generator->onFileVersionCreated(m_Space.spaceId, QStringLiteral("/docs/"), name,
            QDateTime::currentDateTimeUtc(), true, false, 0, 31);
        // A failed lookup must not cost the job: one is expected in all three rows.
        QCOMPARE(m_Recorder->jobs.size(), 1);
        const SJob job = m_Recorder->jobs.first();
        QCOMPARE(job.type, 9);
        QCOMPARE(job.sourceFSID, sourceFSID);
        QCOMPARE(job.targetFSID, quint64(31));
        QVERIFY(job.force);
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.text()));
    }

    // A space the program does not know has no root: nothing is read from below "/".
    void unknownSpaceReadsNoFSID()
    {
        // The trailing slash is cut first, because QFileInfo gives an empty file name for a path
        // that ends in one. For "/tmp/t/" the parent becomes "/tmp" and the leaf "t".
        const QString parent = QFileInfo(m_Folder.left(m_Folder.size() - 1)).path();
        const QString leaf = QFileInfo(m_Folder.left(m_Folder.size() - 1)).fileName();
        // Parent and leaf joined behind an empty root name a real folder with a real inode.
        // Without this the expected 0 below could also come from a folder that does not exist.
        QVERIFY(inodeOf(parent + QLatin1Char('/') + leaf) != 0);
        TestSupport::LogCapture log;
        m_Generator->onDirectoryCreated(987654, parent, leaf);
        QCOMPARE(m_Recorder->jobs.size(), 1);
        QCOMPARE(m_Recorder->jobs.first().targetFSID, quint64(0));
        // The job is still made and handed on with the space id it was given.
        QCOMPARE(m_Recorder->jobs.first().spaceID, 987654u);
    }

    // Without a consumer the job is still made, and gone again before the slot returns.
    void withoutConsumerNothingStays()
    {
        QVERIFY(m_Generator->unregisterIArchiveJobConsumer(m_Recorder.get()));
        // Taken after the recorder is off the list, so the call between the two readings has
        // nobody to hand its job to.
        const qint64 liveBefore = CArchiveJob::s_Count.loadAcquire();
        m_Generator->onFileCreated(0, m_Folder, QStringLiteral("a.txt"));
        QCOMPARE(CArchiveJob::s_Count.loadAcquire(), liveBefore);
        // Put back for the test functions that may follow and for cleanupTestCase, which insists
        // on a successful unregister.
        QVERIFY(m_Generator->registerIArchiveJobConsumer(m_Recorder.get()));
        QCOMPARE(m_Recorder->jobs.size(), 0);
    }
};

// Runs with a QCoreApplication and no GUI. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestGenerateArchiveJob)
#include "tst_generatearchivejob.moc"
