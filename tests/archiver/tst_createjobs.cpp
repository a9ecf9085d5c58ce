// Create jobs on the whole archiver road (queue worker, normal and delayed worker, real space folders
// and database): new folders recorded once, vanished items and links, files still changing or held
// open kept waiting, forced jobs, replaced files, and names taken in the database by another item
// resolved with a clash name on disk.
#include "CreateSupport.h"

#include "EventsAndMessages/ClassTypeIDs.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace ArchiverTest;
using namespace CreateTest;

namespace {

const QDateTime cTime = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);

// The clash name a local item gets when its name is taken: base, time stamp and local user, then the
// extension.
QString clashName(const QString &base, const QDateTime &time, const QString &extension,
    const QString &userText = QStringLiteral("tester"))
{
    return QStringLiteral("%1(%2-%3)%4")
        .arg(base, time.toUTC().toString(QStringLiteral("yyMMddhhmmss")), userText, extension);
}

} // namespace

class TstCreateJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void newFolderRecordedOnce();
    void goneOrLinkedItem_data();
    void goneOrLinkedItem();
    void changingFileWaits();
    void heldOpenFile_data();
    void heldOpenFile();
    void forcedJobArchivedWhileChanging();
    void changeReportedWhileDelayed_data();
    void changeReportedWhileDelayed();
    void replacedFile_data();
    void replacedFile();
    void waitingJobOfAReplacedFile();
    void nameCollision_data();
    void nameCollision();

private:
    // Archives a new file written now through the road; its entry's id.
    unsigned int archiveNewFile(
        const QString &path, const QString &name, const QByteArray &data, const QDateTime &modified = cTime);
    unsigned int recordFolder(const QString &path, const QString &name);
    QString root() const { return m_Fixture->spaceRoot(m_Space); }

    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CRoad> m_Road;
    quint32 m_Space = 0;
    int m_SpaceCount = 0;
};

void TstCreateJobs::initTestCase()
{
    m_Fixture = std::make_unique<CArchiverFixture>("createjobs");
    QVERIFY(m_Fixture->isValid());
}

void TstCreateJobs::init()
{
    // A space of its own for every test: nothing left by another test is in its way.
    m_Road = freshSpaceWithRoad(*m_Fixture, QStringLiteral("create"), ++m_SpaceCount, m_Space);
    QVERIFY(m_Space);
    QVERIFY(m_Road->isValid());
}

void TstCreateJobs::cleanup()
{
    m_Road.reset();
    CIniFileSettings::instance()->setAlwaysCreateVersionForReplacedFiles(2);
    QV2GlobalData()->setLocalUserName(QStringLiteral("tester"));
}

void TstCreateJobs::cleanupTestCase()
{
    m_Fixture.reset();
}

unsigned int TstCreateJobs::archiveNewFile(
    const QString &path, const QString &name, const QByteArray &data, const QDateTime &modified)
{
    if (!m_Fixture->writeFile(m_Space, path, name, data, modified))
        return 0;
    m_Road->submit(createFileJob(m_Space, path, name));
    if (!m_Road->runNormal() || !m_Road->runDelayed())
        return 0;
    return liveEntryID(*m_Fixture, m_Space, path, name);
}

unsigned int TstCreateJobs::recordFolder(const QString &path, const QString &name)
{
    if (!m_Fixture->makeFolder(m_Space, path, name))
        return 0;
    m_Road->submit(createFolderJob(m_Space, path, name));
    if (!m_Road->runNormal())
        return 0;
    return liveEntryID(*m_Fixture, m_Space, path, name);
}

void TstCreateJobs::newFolderRecordedOnce()
{
    // "[1]" is part of the name, not a pattern.
    const QString name = QStringLiteral("a[1]");
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("/"), name));
    m_Road->submit(createFolderJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());

    const unsigned int id = liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name);
    QVERIFY(id);
    // The folder's own id is recorded even though the job came without one.
    QCOMPARE(storedFSID(*m_Fixture, m_Space, id),
        fsId(m_Fixture->absolutePath(m_Space, QStringLiteral("/"), name)));
    QCOMPARE(m_Road->recorder().events(), QList<int>() << int(C_EVENTTYPE_FOLDER_CREATED));
    QVERIFY(m_Road->recorder().refreshed().contains(QStringLiteral("/")));

    // The same folder again: nothing new.
    m_Road->recorder().clear();
    TestSupport::LogCapture log;
    m_Road->submit(createFolderJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());
    QVERIFY(log.contains(QStringLiteral("skipping create directory job because of identical db entry")));
    QVERIFY(m_Road->recorder().events().isEmpty());
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Name = 'a[1]'")
                     .arg(m_Space)),
        1LL);
}

void TstCreateJobs::goneOrLinkedItem_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("link");
    QTest::newRow("file gone") << false << false;
    QTest::newRow("folder gone") << true << false;
    QTest::newRow("link to a file") << false << true;
    QTest::newRow("link to a folder") << true << true;
}

void TstCreateJobs::goneOrLinkedItem()
{
    QFETCH(bool, folder);
    QFETCH(bool, link);
    const QString name = QStringLiteral("item");
    if (link) {
        // The link points at an item outside the space: it is never followed.
        const QString outside = m_Fixture->tempPath(QStringLiteral("outside-%1").arg(m_Space));
        QVERIFY(folder ? QDir().mkpath(outside) : TestSupport::writeFile(outside, "secret"));
        QVERIFY(QFile::link(outside, m_Fixture->absolutePath(m_Space, QStringLiteral("/"), name)));
    }
    TestSupport::LogCapture log;
    m_Road->submit(folder ? createFolderJob(m_Space, QStringLiteral("/"), name)
                          : createFileJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());

    QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name), 0u);
    QCOMPARE(m_Road->delayedJobs(m_Space), 0);
    QVERIFY(m_Road->recorder().events().isEmpty());
    if (link) {
        QVERIFY(log.contains(QStringLiteral("is symbolic link")));
        QVERIFY(m_Road->recorder().scans().isEmpty());
    } else {
        QVERIFY(log.contains(QStringLiteral("path no longer exists in space")));
        // One scan of the whole space after the failure.
        QCOMPARE(m_Road->recorder().scans().size(), 1);
        QVERIFY(m_Road->recorder().scans().first().startsWith(QStringLiteral("1|1|")));
    }
}

void TstCreateJobs::changingFileWaits()
{
    const QString name = QStringLiteral("grow.txt");
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, "a", cTime));
    m_Road->submit(createFileJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());
    // Never archived at first sight.
    QCOMPARE(m_Road->delayedJobs(m_Space), 1);
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name), 0u);

    // Still being written: waits again.
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, "ab", cTime.addSecs(1)));
    TestSupport::LogCapture log;
    QVERIFY(m_Road->runDelayed());
    QVERIFY(log.contains(QStringLiteral("operation seems to be unfinshed -> delay")));
    QCOMPARE(m_Road->delayedJobs(m_Space), 1);
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name), 0u);

    // Settled: archived.
    QVERIFY(m_Road->runDelayed());
    const unsigned int id = liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name);
    QVERIFY(id);
    QCOMPARE(versionCount(*m_Fixture, m_Space, id), 1);
    QCOMPARE(m_Road->delayedJobs(m_Space), 0);
    QVERIFY(m_Road->recorder().events().contains(int(C_EVENTTYPE_FIRST_FILE_CREATED)));
}

void TstCreateJobs::heldOpenFile_data()
{
    QTest::addColumn<bool>("known");
    // A program may keep a new file open for hours; once its size and times stand still it is
    // archived. A known file that is held open may be in the middle of a save: it waits.
    QTest::newRow("new file") << false;
    QTest::newRow("known file") << true;
}

void TstCreateJobs::heldOpenFile()
{
    QFETCH(bool, known);
    const QString name = QStringLiteral("open.txt");
    unsigned int id = 0;
    if (known) {
        id = archiveNewFile(QStringLiteral("/"), name, "first");
        QVERIFY(id);
    }
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, "second content", cTime.addSecs(60)));
    QFile held(m_Fixture->absolutePath(m_Space, QStringLiteral("/"), name));
    QVERIFY(held.open(QIODevice::ReadOnly));

    m_Road->submit(known ? modifyFileJob(m_Space, QStringLiteral("/"), name)
                         : createFileJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());
    QVERIFY(m_Road->runDelayed());
    QVERIFY(m_Road->runDelayed());
    if (!known) {
        id = liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name);
        QVERIFY(id);
        QCOMPARE(versionCount(*m_Fixture, m_Space, id), 1);
        QCOMPARE(m_Road->delayedJobs(m_Space), 0);
        return;
    }
    QCOMPARE(versionCount(*m_Fixture, m_Space, id), 1);
    QCOMPARE(m_Road->delayedJobs(m_Space), 1);

    held.close();
    QVERIFY(m_Road->runDelayed());
    QCOMPARE(versionCount(*m_Fixture, m_Space, id), 2);
    QCOMPARE(m_Road->delayedJobs(m_Space), 0);
}

void TstCreateJobs::forcedJobArchivedWhileChanging()
{
    const QString name = QStringLiteral("busy.txt");
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, "1", cTime));
    m_Road->submit(createFileJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());

    // Forced: looked at once more, then archived even though it keeps changing.
    m_Road->forceDelayed(m_Space);
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, "12", cTime.addSecs(1)));
    TestSupport::LogCapture log;
    QVERIFY(m_Road->runDelayed());
    QVERIFY(log.contains(QStringLiteral("new Job. delay!")));
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name), 0u);

    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, "123", cTime.addSecs(2)));
    QVERIFY(m_Road->runDelayed());
    const unsigned int id = liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name);
    QVERIFY(id);
    QCOMPARE(m_Fixture->db().rows(QStringLiteral("SELECT Size FROM tbl_version WHERE FileID = %1").arg(id)),
        QStringList() << QStringLiteral("3"));
    QCOMPARE(m_Road->delayedJobs(m_Space), 0);
}

void TstCreateJobs::changeReportedWhileDelayed_data()
{
    QTest::addColumn<bool>("stillGrowing");
    QTest::newRow("closed: settled after the shortest delay") << false;
    QTest::newRow("still growing: delayed by its count again") << true;
}

// A creation handed over while the file is being written waits with a snapshot of the half-written
// file; the write's close is reported while it waits. The report makes the job due, and the look
// it gets starts the settle afresh: the shortest delay from what the file is now, not the count's
// longer wait after a comparison with the stale snapshot. A file that goes on growing without a
// report keeps being delayed by its count.
void TstCreateJobs::changeReportedWhileDelayed()
{
    QFETCH(bool, stillGrowing);
    const QString name = QStringLiteral("large.bin");
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/"), name, "first part", cTime));
    m_Road->submit(createFileJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());
    QCOMPARE(m_Road->delayedJobs(m_Space), 1);

    // The rest is written and the file closed: its report meets the waiting job.
    QVERIFY(m_Fixture->writeFile(
        m_Space, QStringLiteral("/"), name, "first part, second part", cTime.addSecs(1)));
    m_Road->submit(createFileJob(m_Space, QStringLiteral("/"), name));
    QCOMPARE(m_Road->newJobs(m_Space), 0);
    TestSupport::LogCapture log;
    QVERIFY(m_Road->runDelayedAfter(0));
    QVERIFY(log.contains(QStringLiteral("changed again while delayed -> delay")));
    QVERIFY(!log.contains(QStringLiteral("operation seems to be unfinshed")));
    QCOMPARE(m_Road->delayedJobs(m_Space), 1);
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name), 0u);

    if (!stillGrowing) {
        QVERIFY(m_Road->runDelayedAfter(CArchiver::C_DELAY_SECONDS_DELTA));
        const unsigned int id = liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name);
        QVERIFY(id);
        QCOMPARE(
            m_Fixture->db().rows(QStringLiteral("SELECT Size FROM tbl_version WHERE FileID = %1").arg(id)),
            QStringList() << QStringLiteral("23"));
        QCOMPARE(m_Road->delayedJobs(m_Space), 0);
        return;
    }

    QVERIFY(m_Fixture->writeFile(
        m_Space, QStringLiteral("/"), name, "first part, second part, third part", cTime.addSecs(2)));
    log.clear();
    QVERIFY(m_Road->runDelayedAfter(CArchiver::C_DELAY_SECONDS_DELTA));
    QVERIFY(log.contains(QStringLiteral("operation seems to be unfinshed -> delay")));
    // Delayed twice before the report, once after it: the count's wait, not the shortest one.
    const int wait = CArchiver::delaySecondsForCount(2);
    QVERIFY(wait > CArchiver::C_DELAY_SECONDS_DELTA);
    QVERIFY(m_Road->runDelayedAfter(wait - 1));
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name), 0u);
    QCOMPARE(m_Road->delayedJobs(m_Space), 1);
    QVERIFY(m_Road->runDelayedAfter(1));
    const unsigned int id = liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name);
    QVERIFY(id);
    QCOMPARE(m_Fixture->db().rows(QStringLiteral("SELECT Size FROM tbl_version WHERE FileID = %1").arg(id)),
        QStringList() << QStringLiteral("35"));
    QCOMPARE(m_Road->delayedJobs(m_Space), 0);
}

void TstCreateJobs::replacedFile_data()
{
    QTest::addColumn<int>("alwaysVersion");
    QTest::addColumn<bool>("newEntry");
    QTest::newRow("replaced file is a new version") << 2 << false;
    QTest::newRow("replaced file is a new file") << 0 << true;
}

void TstCreateJobs::replacedFile()
{
    QFETCH(int, alwaysVersion);
    QFETCH(bool, newEntry);
    const QString name = QStringLiteral("doc.txt");
    const unsigned int oldID = archiveNewFile(QStringLiteral("/"), name, "old");
    QVERIFY(oldID);
    CIniFileSettings::instance()->setAlwaysCreateVersionForReplacedFiles(alwaysVersion);

    // Saved the safe way: a new file renamed over the old one (a new inode).
    const QString target = m_Fixture->absolutePath(m_Space, QStringLiteral("/"), name);
    QVERIFY(m_Fixture->writeFile(
        m_Space, QStringLiteral("/"), QStringLiteral("doc.tmp"), "new content", cTime.addSecs(5)));
    QVERIFY(::rename(QFile::encodeName(
                         m_Fixture->absolutePath(m_Space, QStringLiteral("/"), QStringLiteral("doc.tmp")))
                         .constData(),
                QFile::encodeName(target).constData())
        == 0);
    const quint64 newFSID = fsId(target);
    QVERIFY(newFSID != storedFSID(*m_Fixture, m_Space, oldID));

    m_Road->submit(modifyFileJob(m_Space, QStringLiteral("/"), name));
    QVERIFY(m_Road->runNormal());
    QVERIFY(m_Road->runDelayed());

    const unsigned int id = liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name);
    QVERIFY(id);
    QCOMPARE(storedFSID(*m_Fixture, m_Space, id), newFSID);
    QCOMPARE(id != oldID, newEntry);
    QCOMPARE(m_Fixture->trashedEntries(m_Space), newEntry ? 1 : 0);
    QCOMPARE(versionCount(*m_Fixture, m_Space, id), newEntry ? 1 : 2);
    QCOMPARE(m_Road->delayedJobs(m_Space), 0);
}

// The synchroniser writes a received version as a new file swapped into place and records the new
// file's id. A job reported for the file before (it waited meanwhile) still carries the old id: the
// file is no change, and the entry keeps the id of the file on disk, so that the report of the old
// file's removal does not trash it.
void TstCreateJobs::waitingJobOfAReplacedFile()
{
    const QString name = QStringLiteral("received.txt");
    const unsigned int id = archiveNewFile(QStringLiteral("/"), name, "the version");
    QVERIFY(id);
    const QString target = m_Fixture->absolutePath(m_Space, QStringLiteral("/"), name);
    const quint64 oldFSID = fsId(target);
    QCOMPARE(storedFSID(*m_Fixture, m_Space, id), oldFSID);

    // The same version written again as a new file (as the exchange of a version does), its id
    // recorded.
    QVERIFY(m_Fixture->writeFile(
        m_Space, QStringLiteral("/"), QStringLiteral("received.swap"), "the version", cTime));
    QVERIFY(::rename(QFile::encodeName(m_Fixture->absolutePath(
                                           m_Space, QStringLiteral("/"), QStringLiteral("received.swap")))
                         .constData(),
                QFile::encodeName(target).constData())
        == 0);
    const quint64 newFSID = fsId(target);
    QVERIFY(newFSID != oldFSID);
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET FSID = %1 WHERE ID = %2").arg(newFSID).arg(id)));

    m_Road->recorder().clear();
    m_Road->submit(CArchiveJob::mkCreateFileVersionJob(m_Space, oldFSID, CModuleTypes::eRuleEngine,
        QStringLiteral("/"), name, oldFSID, -1, QDateTime::currentDateTimeUtc()));
    QVERIFY(m_Road->runNormal());
    QVERIFY(m_Road->runDelayed());
    QCOMPARE(storedFSID(*m_Fixture, m_Space, id), newFSID);
    QCOMPARE(versionCount(*m_Fixture, m_Space, id), 1);

    // The old file's removal, reported late.
    m_Road->submit(CArchiveJob::mkDeleteFileJob(m_Space, oldFSID, CModuleTypes::eRuleEngine,
        QStringLiteral("/"), name, QDateTime::currentDateTimeUtc()));
    QVERIFY(m_Road->runNormal());
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, QStringLiteral("/"), name), id);
    QCOMPARE(m_Fixture->trashedEntries(m_Space), 0);
    QCOMPARE(m_Road->recorder().events().size(), 0);
    QCOMPARE(m_Road->delayedJobs(m_Space), 0);
}

void TstCreateJobs::nameCollision_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("file where a folder is recorded") << QStringLiteral("file");
    QTest::newRow("local user name with separators") << QStringLiteral("user");
    QTest::newRow("folder where a file is recorded") << QStringLiteral("folder");
    QTest::newRow("moved-in folder where a file is recorded") << QStringLiteral("moved");
    QTest::newRow("folder beside its masked name") << QStringLiteral("masked");
    QTest::newRow("clash name taken") << QStringLiteral("taken");
    QTest::newRow("name differing only in case") << QStringLiteral("case");
}

void TstCreateJobs::nameCollision()
{
    QFETCH(QString, scenario);
    const QString rootPath = QStringLiteral("/");
    const QString name = QStringLiteral("notes.txt");
    const QString onDisk = m_Fixture->absolutePath(m_Space, rootPath, name);
    unsigned int recordedID = 0;
    CArchiveJob *job = nullptr;
    QString clash;

    if (scenario == QLatin1String("file") || scenario == QLatin1String("taken")
        || scenario == QLatin1String("user")) {
        recordedID = recordFolder(rootPath, name);
        QVERIFY(recordedID);
        QVERIFY(QDir(onDisk).removeRecursively());
        QVERIFY(m_Fixture->writeFile(m_Space, rootPath, name, "local text", cTime));
        clash = clashName(QStringLiteral("notes"), cTime, QStringLiteral(".txt"));
        if (scenario == QLatin1String("user")) {
            // The name goes into the clash name; it never leads into another folder.
            QV2GlobalData()->setLocalUserName(QStringLiteral("../../up/me"));
            clash = clashName(
                QStringLiteral("notes"), cTime, QStringLiteral(".txt"), QStringLiteral(".._.._up_me"));
        }
        if (scenario == QLatin1String("taken"))
            QVERIFY(m_Fixture->writeFile(m_Space, rootPath, clash, "in the way"));
        job = createFileJob(m_Space, rootPath, name);
    } else if (scenario == QLatin1String("folder") || scenario == QLatin1String("moved")) {
        recordedID = archiveNewFile(rootPath, name, "recorded text");
        QVERIFY(recordedID);
        QVERIFY(QFile::remove(onDisk));
        QVERIFY(m_Fixture->makeFolder(m_Space, rootPath, name));
        QVERIFY(m_Fixture->writeFile(m_Space, rootPath + name, QStringLiteral("inside.txt"), "inside"));
        QVERIFY(setModified(onDisk, cTime));
        const QFileInfo info(onDisk);
        clash = clashName(QStringLiteral("notes"), info.birthTime().isValid() ? info.birthTime() : cTime,
            QStringLiteral(".txt"));
        job = createFolderJob(m_Space, rootPath, name, scenario == QLatin1String("moved"));
    } else if (scenario == QLatin1String("masked")) {
        const QString folder = QStringLiteral("pics");
        recordedID = recordFolder(rootPath, folder);
        QVERIFY(recordedID);
        // Another folder takes the name (a new inode: made while the old one still stands), and the
        // folder's masked form stands beside it.
        const QString replacement = m_Fixture->absolutePath(m_Space, rootPath, QStringLiteral("pics.new"));
        QVERIFY(QDir().mkpath(replacement));
        const QString old = m_Fixture->absolutePath(m_Space, rootPath, folder);
        QVERIFY(QDir(old).removeRecursively());
        QVERIFY(QDir().rename(replacement, old));
        QVERIFY(setModified(old, cTime));
        QVERIFY(m_Fixture->makeFolder(m_Space, rootPath, QStringLiteral("pics.quorvex")));
        const QFileInfo info(old);
        clash = clashName(folder, info.birthTime().isValid() ? info.birthTime() : cTime, QString());
        job = createFolderJob(m_Space, rootPath, folder);
    } else {
        recordedID = archiveNewFile(rootPath, QStringLiteral("Notes.txt"), "capital");
        QVERIFY(recordedID);
        QVERIFY(m_Fixture->writeFile(m_Space, rootPath, name, "small", cTime));
        job = createFileJob(m_Space, rootPath, name);
    }
    const QString jobName = job->m_TargetName;

    m_Road->recorder().clear();
    m_Road->submit(job);
    QVERIFY(m_Road->runNormal());
    // A renamed file is archived at its next look; a job that could not rename waits.
    if (scenario != QLatin1String("taken"))
        QVERIFY(m_Road->runDelayed());
    const CRecorder &seen = m_Road->recorder();

    if (scenario == QLatin1String("case")) {
        // Two names, two files: no collision.
        QVERIFY(seen.collisions().isEmpty());
        QVERIFY(liveEntryID(*m_Fixture, m_Space, rootPath, name));
        QVERIFY(liveEntryID(*m_Fixture, m_Space, rootPath, QStringLiteral("Notes.txt")));
        return;
    }

    QCOMPARE(seen.collisions(), QStringList() << rootPath + QLatin1Char('|') + jobName);
    // The entry recorded first keeps its name.
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, rootPath, jobName), recordedID);

    if (scenario == QLatin1String("taken")) {
        // Nothing renamed, nothing recorded; the job waits and a scan is asked for.
        QVERIFY(QFileInfo(onDisk).isFile());
        QCOMPARE(TestSupport::readFile(m_Fixture->absolutePath(m_Space, rootPath, clash)),
            QByteArray("in the way"));
        QCOMPARE(liveEntryID(*m_Fixture, m_Space, rootPath, clash), 0u);
        QCOMPARE(m_Road->delayedJobs(m_Space), 1);
        QVERIFY(!seen.scans().isEmpty());
        QVERIFY(seen.scans().first().startsWith(QStringLiteral("1|1|")));
        return;
    }

    // The local item lives on under its clash name and is recorded as what it is.
    const QString clashPath = m_Fixture->absolutePath(m_Space, rootPath, clash);
    QVERIFY2(QFileInfo::exists(clashPath), qPrintable(namesOnDisk(root()).join(QLatin1Char(','))));
    QVERIFY(!QFileInfo::exists(m_Fixture->absolutePath(m_Space, rootPath, jobName)));
    const unsigned int clashID = liveEntryID(*m_Fixture, m_Space, rootPath, clash);
    QVERIFY(clashID);
    const bool folder = QFileInfo(clashPath).isDir();
    QCOMPARE(
        m_Fixture->db().count(QStringLiteral("SELECT Flags & 1 FROM tbl_file WHERE ID = %1").arg(clashID)),
        folder ? 1LL : 0LL);
    if (!folder)
        QCOMPARE(versionCount(*m_Fixture, m_Space, clashID), 1);
    QCOMPARE(m_Road->delayedJobs(m_Space), 0);

    // A folder moved in is read in under the name it has now.
    QStringList readIns;
    for (const QString &scan : seen.scans()) {
        if (scan.startsWith(QStringLiteral("2|")))
            readIns << scan;
    }
    if (scenario == QLatin1String("moved"))
        QCOMPARE(readIns, QStringList() << QStringLiteral("2|0|") + clashPath);
    else
        QVERIFY(readIns.isEmpty());
}

QTEST_GUILESS_MAIN(TstCreateJobs)
#include "tst_createjobs.moc"
