// Groups of small files: the delayed worker takes the due file jobs waiting at the front of a
// space's queue together and records their versions in one transaction. One commit per group; a
// statement failing anywhere (an error, a deadlock, the connection dropped) leaves each file
// archived exactly once, the group rolled back and its jobs worked on their own; a job of another
// kind queued between creations keeps its place. Real database, real space folders.
#include "ArchiveSupport.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"

#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <memory>

using namespace ArchiveTest;

namespace {

const QDateTime cWritten = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// What the worker's connection was asked to run during a pass, and the fault it injects.
struct SStatements
{
    int statements = 0;
    int commits = 0;
    // The number of the first "START TRANSACTION" of the pass, -1 before one.
    int firstStart = -1;
    // The statement (counted from 0 over the pass) that fails with `code`; -1: none.
    int failAt = -1;
    int code = 0;
    bool fired = false;
    // The create step's looks at the database: reads for many jobs at once, and the single path
    // and file-system id looks they replace.
    int groupLooks = 0;
    int singleLooks = 0;
    // Multi-row inserts of new files (one per statement's rows of a group's creations).
    int fileRowInserts = 0;
    // Run once, in the worker's thread, before its first "START TRANSACTION" is sent.
    std::function<void()> atFirstStart;
};

} // namespace

class TstArchiveGroups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void oneCommitPerGroup_data();
    void oneCommitPerGroup();
    void fewerStatementsInAGroup();
    void failureAtEveryStatement_data();
    void failureAtEveryStatement();
    void otherJobsKeepTheirPlace();
    void creationAndChangeOfOneFile();
    void looksReadOncePerGroup_data();
    void looksReadOncePerGroup();
    void recordedTogetherAsOneByOne_data();
    void recordedTogetherAsOneByOne();

private:
    // Writes the files (4 KiB each, "/" and "/sub/" by turns) and queues their settled creations
    // in the delayed queue, due one second after the other; their paths.
    QStringList queueFiles(unsigned int spaceID, int count, int firstDue = 0);
    // One pass of a delayed worker whose statements are counted into `counts`.
    bool runPass(SStatements &counts, int groupMaxJobs = CFSJobArchiver::C_GROUP_MAX_JOBS);
    // "" when each path is one live file with one version, every version complete, its version
    // event handed on once and no blob left in the pre-archive beside the versions' own.
    QString archivedOnce(unsigned int spaceID, const QStringList &paths);
    int versionEventsHandedOn() const;

    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fix;
    std::unique_ptr<CArchiver> m_Archiver;
    ArchiverTest::CTestClock m_Clock;
    // The events the workers handed on (first argument an AEvent pointer).
    QList<QList<QVariant>> m_HandedOn;
    unsigned int m_Space = 0;
};

namespace {

// What a run of the same work leaves, compared between one job at a time and groups.
struct SGroupOutcome
{
    QStringList rows;
    int handedOn = 0;
    int waiting = 0;
    SStatements counts;
};

// The same work one job at a time and in groups of `groupMaxJobs`, each through `runIn(maxJobs,
// outcome)`; false when a run failed or the two differ in rows, jobs handed on or jobs waiting.
template <typename TOutcome, typename TRun>
bool sameAloneAndGrouped(const TRun &runIn, int groupMaxJobs, TOutcome &alone, TOutcome &grouped)
{
    runIn(1, alone);
    if (QTest::currentTestFailed())
        return false;
    runIn(groupMaxJobs, grouped);
    if (QTest::currentTestFailed())
        return false;
    return QTest::qCompare(grouped.rows, alone.rows, "grouped.rows", "alone.rows", __FILE__, __LINE__)
        && QTest::qCompare(
            grouped.handedOn, alone.handedOn, "grouped.handedOn", "alone.handedOn", __FILE__, __LINE__)
        && QTest::qCompare(
            grouped.waiting, alone.waiting, "grouped.waiting", "alone.waiting", __FILE__, __LINE__);
}

} // namespace

void TstArchiveGroups::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fix = std::make_unique<ArchiverTest::CArchiverFixture>("archivegroups");
    QVERIFY(m_Fix->isValid());
}

void TstArchiveGroups::init()
{
    m_Archiver = std::make_unique<CArchiver>(CArchiver::eWithoutWorkers);
    m_Archiver->setClock(m_Clock.clock());
    m_Space = newSpace(*m_Fix);
    QVERIFY(m_Space);
}

void TstArchiveGroups::cleanup()
{
    releaseSpied(m_HandedOn);
    m_Archiver->removeAllJobs(m_Space);
    m_Archiver.reset();
}

void TstArchiveGroups::cleanupTestCase()
{
    m_Fix.reset();
}

QStringList TstArchiveGroups::queueFiles(unsigned int spaceID, int count, int firstDue)
{
    QStringList paths;
    const QString root = m_Fix->spaceRoot(spaceID);
    for (int i = 0; i < count; ++i) {
        const QString folder = i % 2 ? QStringLiteral("/sub/") : QStringLiteral("/");
        const QString name = QStringLiteral("f%1.bin").arg(i);
        if (!writeFile(root, folder, name, randomBytes(4096, quint32(i + 1)), cWritten))
            return QStringList();
        CArchiveJob *job = fileJob(spaceID, root, folder, name, false, 0);
        job->m_DelayedUntil = cWritten.addSecs(firstDue + i);
        m_Archiver->insertDelayedArchiveJob(job);
        paths << folder + name;
    }
    return paths;
}

bool TstArchiveGroups::runPass(SStatements &counts, int groupMaxJobs)
{
    // A worker of its own for each pass, as each run opens its connection anew.
    CFSJobArchiver worker(nullptr, m_Archiver.get(), true);
    m_Fix->prepareWorker(worker);
    worker.setGroupMaxJobs(groupMaxJobs);
    worker.setDataBaseHook([&counts](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([&counts](const QString &statement, int) {
            const int number = counts.statements++;
            if (statement == QLatin1String("START TRANSACTION") && counts.firstStart < 0) {
                counts.firstStart = number;
                if (counts.atFirstStart)
                    counts.atFirstStart();
            }
            if (statement.startsWith(QLatin1String("INSERT INTO tbl_file"))
                && statement.endsWith(QLatin1String("RETURNING ID")))
                ++counts.fileRowInserts;
            if (statement.startsWith(QLatin1String("SELECT 0 , 0 , ID , Flags , Path , Name FROM tbl_file")))
                ++counts.groupLooks;
            if (statement.startsWith(QLatin1String("SELECT ID, Path, Name FROM tbl_file WHERE SpaceID = "))
                || (statement.startsWith(QLatin1String("SELECT ID,Flags,GlobalID FROM tbl_file"))
                    && !statement.contains(QLatin1String("FOR UPDATE"))))
                ++counts.singleLooks;
            if (number == counts.failAt) {
                counts.fired = true;
                return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                    QSqlError::StatementError, QString::number(counts.code));
            }
            if (statement == QLatin1String("COMMIT"))
                ++counts.commits;
            return QSqlError();
        });
    });
    QSignalSpy handedOn(&worker, &CFSJobArchiver::newEvent);
    bool ran = false;
    {
        ArchiverTest::CWorkerHost host(worker);
        ran = host.isValid() && host.runPass();
    }
    m_HandedOn.append(handedOn);
    return ran;
}

int TstArchiveGroups::versionEventsHandedOn() const
{
    int n = 0;
    for (const QList<QVariant> &arguments : qAsConst(m_HandedOn))
        n += versionIDOf(arguments.first().value<AEvent *>()) != 0 ? 1 : 0;
    return n;
}

QString TstArchiveGroups::archivedOnce(unsigned int spaceID, const QStringList &paths)
{
    DBAPITest::CFixture &db = m_Fix->db();
    const QString problem = incompleteVersions(db, spaceID, m_Fix->spaceKey(spaceID));
    if (!problem.isEmpty())
        return problem;
    QSet<QString> blobs;
    for (const QString &row : versionRows(db, spaceID))
        blobs.insert(row.section(QLatin1Char('|'), 0, 0));
    for (const QString &path : paths) {
        const int cut = path.lastIndexOf(QLatin1Char('/')) + 1;
        const QString where
            = QStringLiteral("SpaceID = %1 AND Path = '%2' AND Name = '%3' AND Flags IN (0, 4)")
                  .arg(spaceID)
                  .arg(path.left(cut), path.mid(cut));
        if (db.rows(QStringLiteral("SELECT ID FROM tbl_file WHERE ") + where).size() != 1)
            return path + QStringLiteral(" is not one live file");
        if (db.rows(
                  QStringLiteral("SELECT v.ID FROM tbl_version v JOIN tbl_file f ON f.ID = v.FileID WHERE f.")
                  + QString(where).replace(QStringLiteral(" AND "), QStringLiteral(" AND f.")))
                .size()
            != 1)
            return path + QStringLiteral(" has not one version");
    }
    QSet<unsigned int> handedOn;
    for (const QList<QVariant> &arguments : qAsConst(m_HandedOn)) {
        const unsigned int id = versionIDOf(arguments.first().value<AEvent *>());
        if (id != 0 && handedOn.contains(id))
            return QStringLiteral("version %1 handed on twice").arg(id);
        if (id != 0)
            handedOn.insert(id);
    }
    if (handedOn.size() != blobs.size())
        return QStringLiteral("%1 version events handed on for %2 versions")
            .arg(handedOn.size())
            .arg(blobs.size());
    const QStringList inPreArchive = QDir(preArchive(spaceID)).entryList(QDir::Files | QDir::Hidden);
    if (QSet<QString>(inPreArchive.begin(), inPreArchive.end()) != blobs)
        return QStringLiteral("pre-archive holds ") + inPreArchive.join(QLatin1Char(' '));
    return QString();
}

void TstArchiveGroups::oneCommitPerGroup_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("groupMaxJobs");
    QTest::addColumn<int>("commits");
    QTest::newRow("three files") << 3 << 64 << 1;
    QTest::newRow("a full group") << 64 << 64 << 1;
    QTest::newRow("one more than a group") << 65 << 64 << 2;
    QTest::newRow("groups of four") << 10 << 4 << 3;
    QTest::newRow("no groups") << 3 << 1 << 3;
}

void TstArchiveGroups::oneCommitPerGroup()
{
    QFETCH(int, files);
    QFETCH(int, groupMaxJobs);
    QFETCH(int, commits);
    const QStringList paths = queueFiles(m_Space, files);
    QCOMPARE(paths.size(), files);
    SStatements counts;
    QVERIFY(runPass(counts, groupMaxJobs));
    QCOMPARE(counts.commits, commits);
    QCOMPARE(m_Archiver->getDelayedJobCount(), 0);
    QCOMPARE(archivedOnce(m_Space, paths), QString());
    QCOMPARE(versionEventsHandedOn(), files);
}

void TstArchiveGroups::fewerStatementsInAGroup()
{
    // The same eight files once alone, once as a group: the group saves each later file its
    // transaction's start and commit and the look-up of its folder.
    const int files = 8;
    SStatements alone;
    const QStringList first = queueFiles(m_Space, files);
    QVERIFY(runPass(alone, 1));
    QCOMPARE(archivedOnce(m_Space, first), QString());

    releaseSpied(m_HandedOn);
    const unsigned int other = newSpace(*m_Fix);
    QVERIFY(other);
    SStatements grouped;
    const QStringList second = queueFiles(other, files);
    QVERIFY(runPass(grouped, files));
    QCOMPARE(archivedOnce(other, second), QString());
    QCOMPARE(alone.commits, files);
    QCOMPARE(grouped.commits, 1);
    QVERIFY2(grouped.statements <= alone.statements - 3 * (files - 2),
        qPrintable(
            QStringLiteral("%1 statements grouped, %2 alone").arg(grouped.statements).arg(alone.statements)));
}

void TstArchiveGroups::failureAtEveryStatement_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("retryable");
    QTest::newRow("statement error") << 1105 << false;
    QTest::newRow("deadlock") << 1213 << true;
    QTest::newRow("connection dropped") << 2013 << true;
}

void TstArchiveGroups::failureAtEveryStatement()
{
    QFETCH(int, code);
    QFETCH(bool, retryable);
    const int files = 4;
    bool throughWithoutFault = false;
    int groupFaults = 0;
    // The statements from the group's start to the end of a pass without a fault.
    int recordingStatements = 0;
    for (int n = 0; n < 400 && !throughWithoutFault; ++n) {
        releaseSpied(m_HandedOn);
        const unsigned int spaceID = newSpace(*m_Fix);
        QVERIFY(spaceID);
        const QStringList paths = queueFiles(spaceID, files);
        QCOMPARE(paths.size(), files);
        SStatements faulted;
        faulted.failAt = n;
        faulted.code = code;
        QVERIFY(runPass(faulted));
        throughWithoutFault = !faulted.fired;
        if (throughWithoutFault)
            recordingStatements = faulted.statements - faulted.firstStart;
        const QString at = QStringLiteral("fault at statement %1: ").arg(n);
        const bool inRecording = faulted.firstStart >= 0 && n >= faulted.firstStart;
        if (faulted.fired && inRecording) {
            // The group rolled back and each job went on its own, in the same pass.
            ++groupFaults;
            QCOMPARE(m_Archiver->getDelayedJobCount(), 0);
            QVERIFY2(faulted.commits == files,
                qPrintable(at + QStringLiteral("%1 commits after the group's failure").arg(faulted.commits)));
            const QString problem = archivedOnce(spaceID, paths);
            QVERIFY2(problem.isEmpty(), qPrintable(at + problem));
            continue;
        }
        // A failure in one job's own look-ups is that job's, as without a group: it waits for
        // another try when the error allows one, and is dropped otherwise.
        QVERIFY2(m_Archiver->getDelayedJobCount() == (faulted.fired && retryable ? 1 : 0), qPrintable(at));
        m_Clock.advance(3600);
        SStatements after;
        QVERIFY(runPass(after));
        QStringList expected = paths;
        if (faulted.fired && !retryable) {
            QStringList archived;
            for (const QString &path : paths) {
                const int cut = path.lastIndexOf(QLatin1Char('/')) + 1;
                if (fileID(m_Fix->db(), spaceID, path.left(cut), path.mid(cut)) != 0)
                    archived << path;
            }
            QVERIFY2(archived.size() >= files - 1, qPrintable(at + archived.join(QLatin1Char(' '))));
            expected = archived;
        }
        const QString problem = archivedOnce(spaceID, expected);
        QVERIFY2(problem.isEmpty(), qPrintable(at + problem));
    }
    QVERIFY(throughWithoutFault);
    // Every statement of the group's recording, its start and its commit were hit.
    QVERIFY2(groupFaults >= recordingStatements && recordingStatements >= 7,
        qPrintable(QStringLiteral("%1 faults in the recording of %2 statements")
                       .arg(groupFaults)
                       .arg(recordingStatements)));
}

void TstArchiveGroups::otherJobsKeepTheirPlace()
{
    // m.txt was renamed to n.txt and a new m.txt written in its place; the rename is queued
    // between the creations. Taken in the queue's order the entry goes along with the rename and
    // the new m.txt is a file of its own; a group that took the creations past the rename would
    // have made the new m.txt a version of the old entry.
    const QString root = m_Fix->spaceRoot(m_Space);
    QVERIFY(writeFile(root, QStringLiteral("/"), QStringLiteral("n.txt"), "the old m", cWritten));
    DBAPITest::SSeed old = DBAPITest::file(QStringLiteral("/"), QStringLiteral("m.txt"), "G-old-m");
    old.fsid = ArchiverTest::fsId(root + QStringLiteral("n.txt"));
    const DBAPITest::SSeeded seeded = m_Fix->db().seed({old}, m_Space);
    const unsigned int oldID = seeded.fileId("G-old-m");
    QVERIFY(oldID);

    const QStringList before = queueFiles(m_Space, 2, 0);
    CArchiveJob *rename = CArchiveJob::mkRenameFileJob(m_Space, 0, CModuleTypes::eScanner,
        QStringLiteral("/"), QStringLiteral("m.txt"), QStringLiteral("n.txt"));
    rename->m_SourceFSID = old.fsid;
    rename->m_TargetFSID = old.fsid;
    rename->m_DelayedUntil = cWritten.addSecs(10);
    rename->m_DelayCount = 1;
    m_Archiver->insertDelayedArchiveJob(rename);
    QVERIFY(writeFile(root, QStringLiteral("/"), QStringLiteral("m.txt"), "the new m", cWritten));
    CArchiveJob *created = fileJob(m_Space, root, QStringLiteral("/"), QStringLiteral("m.txt"), false, 0);
    created->m_DelayedUntil = cWritten.addSecs(20);
    m_Archiver->insertDelayedArchiveJob(created);
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("after%1.bin").arg(i);
        QVERIFY(writeFile(root, QStringLiteral("/"), name, randomBytes(4096, quint32(100 + i)), cWritten));
        CArchiveJob *job = fileJob(m_Space, root, QStringLiteral("/"), name, false, 0);
        job->m_DelayedUntil = cWritten.addSecs(30 + i);
        m_Archiver->insertDelayedArchiveJob(job);
    }

    SStatements counts;
    QVERIFY(runPass(counts));
    QCOMPARE(m_Archiver->getDelayedJobCount(), 0);
    QCOMPARE(fileID(m_Fix->db(), m_Space, QStringLiteral("/"), QStringLiteral("n.txt")), oldID);
    const unsigned int newID = fileID(m_Fix->db(), m_Space, QStringLiteral("/"), QStringLiteral("m.txt"));
    QVERIFY(newID != 0 && newID != oldID);
    QCOMPARE(archivedOnce(m_Space,
                 before
                     + QStringList {QStringLiteral("/m.txt"), QStringLiteral("/after0.bin"),
                         QStringLiteral("/after1.bin")}),
        QString());
}

void TstArchiveGroups::creationAndChangeOfOneFile()
{
    // A creation and a change of one file side by side in the queue: the change looks at the
    // database only after the creation's version is recorded, and finds it current.
    const QString root = m_Fix->spaceRoot(m_Space);
    QVERIFY(writeFile(root, QStringLiteral("/"), QStringLiteral("c.bin"), randomBytes(4096, 9), cWritten));
    CArchiveJob *created = fileJob(m_Space, root, QStringLiteral("/"), QStringLiteral("c.bin"), false, 0);
    m_Archiver->insertDelayedArchiveJob(created);
    CArchiveJob *changed = fileJob(m_Space, root, QStringLiteral("/"), QStringLiteral("c.bin"), true, 0);
    changed->m_SourcePath = QStringLiteral("/");
    changed->m_SourceName = QStringLiteral("c.bin");
    changed->m_DelayedUntil = cWritten.addSecs(1);
    m_Archiver->insertDelayedArchiveJob(changed);
    const QStringList others = queueFiles(m_Space, 2, 2);

    TestSupport::LogCapture log;
    SStatements counts;
    QVERIFY(runPass(counts));
    QCOMPARE(m_Archiver->getDelayedJobCount(), 0);
    QVERIFY(!log.contains(QStringLiteral("rolled back")));
    QCOMPARE(counts.commits, 2);
    QCOMPARE(archivedOnce(m_Space, QStringList {QStringLiteral("/c.bin")} + others), QString());
}

void TstArchiveGroups::looksReadOncePerGroup_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("groupMaxJobs");
    // Where a file recorded elsewhere, moved by the user, comes among the new ones; -1: none.
    QTest::addColumn<int>("movedAt");
    // The reads of the looks in the grouped pass; -1: not counted (a move writes in between).
    QTest::addColumn<int>("groupLooks");
    QTest::newRow("one group") << 6 << 64 << -1 << 1;
    QTest::newRow("groups of three") << 6 << 3 << -1 << 2;
    QTest::newRow("a moved file first") << 5 << 64 << 0 << -1;
    QTest::newRow("a moved file among them") << 5 << 64 << 2 << -1;
    QTest::newRow("a moved file last") << 5 << 64 << 4 << -1;
}

void TstArchiveGroups::looksReadOncePerGroup()
{
    // The same files once one job at a time and once in groups, each in a space of its own: the
    // groups read the looks of their jobs at once and come to the same rows, versions, events and
    // own-change rows as the single jobs.
    QFETCH(int, files);
    QFETCH(int, groupMaxJobs);
    QFETCH(int, movedAt);
    QFETCH(int, groupLooks);

    struct SOutcome : SGroupOutcome
    {
        unsigned int movedID = 0;
    };
    auto runIn = [&](int maxJobs, SOutcome &outcome) {
        releaseSpied(m_HandedOn);
        const unsigned int spaceID = newSpace(*m_Fix);
        QVERIFY(spaceID);
        const QString root = m_Fix->spaceRoot(spaceID);
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("g%1.bin").arg(i);
            QVERIFY(writeFile(root, QStringLiteral("/"), name, randomBytes(4096, quint32(i + 1)), cWritten));
            if (i == movedAt) {
                // Recorded at /was.bin; on disk it stands at its new name only.
                DBAPITest::SSeed old
                    = DBAPITest::file(QStringLiteral("/"), QStringLiteral("was.bin"), "G-was");
                old.fsid = ArchiverTest::fsId(root + name);
                const DBAPITest::SSeeded seeded = m_Fix->db().seed({old}, spaceID);
                outcome.movedID = seeded.fileId("G-was");
                QVERIFY(outcome.movedID);
            }
            CArchiveJob *job = fileJob(spaceID, root, QStringLiteral("/"), name, false, 0);
            job->m_DelayedUntil = cWritten.addSecs(i);
            m_Archiver->insertDelayedArchiveJob(job);
        }
        QVERIFY(runPass(outcome.counts, maxJobs));
        outcome.waiting = m_Archiver->getDelayedJobCount();
        outcome.handedOn = versionEventsHandedOn();
        if (movedAt >= 0) {
            const QString movedName = QStringLiteral("g%1.bin").arg(movedAt);
            QCOMPARE(fileID(m_Fix->db(), spaceID, QStringLiteral("/"), movedName), outcome.movedID);
            QCOMPARE(fileID(m_Fix->db(), spaceID, QStringLiteral("/"), QStringLiteral("was.bin")), 0u);
        }
        // The rows by place; ids differ between the spaces, so only whether a row is the moved one.
        outcome.rows = m_Fix->db().rows(QStringLiteral(
            "SELECT f.Path, f.Name, f.Flags, f.FSID <> 0, f.ID = %2, f.NameConfirmed, "
            "(SELECT COUNT(*) FROM tbl_version v WHERE v.SpaceID = f.SpaceID AND v.FileID = f.ID), "
            "(SELECT COUNT(*) FROM tbl_version v WHERE v.SpaceID = f.SpaceID AND v.ID = f.CurrentVersionID), "
            "(SELECT COUNT(*) FROM tbl_ownchange o WHERE o.SpaceID = f.SpaceID AND o.FileID = f.ID) "
            "FROM tbl_file f WHERE f.SpaceID = %1 ORDER BY f.Path, f.Name")
                                            .arg(spaceID)
                                            .arg(outcome.movedID));
        outcome.rows << m_Fix->db().rows(
            QStringLiteral("SELECT COUNT(*), SUM(EventStatus) FROM tbl_eventout WHERE SpaceID = %1")
                .arg(spaceID));
        if (outcome.waiting == 0 && movedAt < 0)
            QCOMPARE(archivedOnce(spaceID, QStringList()), QString());
        m_Archiver->removeAllJobs(spaceID);
    };

    SOutcome alone;
    SOutcome grouped;
    if (!sameAloneAndGrouped(runIn, groupMaxJobs, alone, grouped))
        return;
    // Alone each job asks once for its place and its id together; the create step's single looks
    // are gone (a move's own step still looks at its target place).
    QCOMPARE(grouped.counts.singleLooks, alone.counts.singleLooks);
    if (movedAt < 0)
        QCOMPARE(alone.counts.singleLooks, 0);
    QVERIFY2(alone.counts.groupLooks >= files,
        qPrintable(QStringLiteral("%1 looks for %2 files alone").arg(alone.counts.groupLooks).arg(files)));
    // A move recorded in the group writes: the looks after it are read again.
    if (groupLooks >= 0)
        QCOMPARE(grouped.counts.groupLooks, groupLooks);
}

void TstArchiveGroups::recordedTogetherAsOneByOne_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("groupMaxJobs");
    // What befalls one member between its blob and the group's recording; -1 at: nothing.
    QTest::addColumn<QString>("befalls");
    QTest::addColumn<int>("at");
    // The multi-row file inserts of the grouped pass.
    QTest::addColumn<int>("fileRowInserts");
    QTest::newRow("one group") << 6 << 64 << QString() << -1 << 1;
    QTest::newRow("more than one statement's rows") << 70 << 100 << QString() << -1 << 2;
    QTest::newRow("its place taken meanwhile") << 6 << 64 << QStringLiteral("taken") << 2 << 1;
    QTest::newRow("its place taken by a folder") << 6 << 64 << QStringLiteral("folder") << 1 << 1;
    QTest::newRow("the file changed under us") << 6 << 64 << QStringLiteral("changed") << 3 << 1;
    QTest::newRow("its folder not recorded") << 6 << 64 << QStringLiteral("unrecorded") << 5 << 1;
}

void TstArchiveGroups::recordedTogetherAsOneByOne()
{
    // The same files once one job at a time and once as one group, each in a space of its own:
    // recorded together, the group's creations come to the same file rows, versions, stored
    // events, own-change rows and jobs left as one by one. A member that cannot go with the others
    // is kept out and worked on its own, and the others still go together.
    QFETCH(int, files);
    QFETCH(int, groupMaxJobs);
    QFETCH(QString, befalls);
    QFETCH(int, at);
    QFETCH(int, fileRowInserts);

    struct SOutcome : SGroupOutcome
    {
        bool rolledBack = false;
        bool keptOut = false;
    };
    auto runIn = [&](int maxJobs, SOutcome &outcome) {
        releaseSpied(m_HandedOn);
        const unsigned int spaceID = newSpace(*m_Fix);
        QVERIFY(spaceID);
        const QString root = m_Fix->spaceRoot(spaceID);
        auto folderOf = [&](int i) {
            return i == at && befalls == QLatin1String("unrecorded") ? QStringLiteral("/new/")
                                                                     : QStringLiteral("/");
        };
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("r%1.bin").arg(i);
            QVERIFY(writeFile(root, folderOf(i), name, randomBytes(4096, quint32(i + 1)), cWritten));
            CArchiveJob *job = fileJob(spaceID, root, folderOf(i), name, false, 0);
            job->m_DelayedUntil = cWritten.addSecs(i);
            m_Archiver->insertDelayedArchiveJob(job);
        }
        // Alone, the first job's recording comes before the member's look; in the group, after
        // its blob and before the group's rows: the member meets it at its place either way.
        const QString victim = QStringLiteral("r%1.bin").arg(at);
        DBAPITest::CFixture *const db = &m_Fix->db();
        outcome.counts.atFirstStart = [=]() {
            if (befalls == QLatin1String("changed")) {
                writeFile(root, QStringLiteral("/"), victim, randomBytes(5000, 77), cWritten.addSecs(100));
                return;
            }
            if (befalls != QLatin1String("taken") && befalls != QLatin1String("folder"))
                return;
            // Another connection's row, as a received entry would be.
            std::unique_ptr<CDBAPI> other = db->newApi(QStringLiteral("taker"));
            CDBFileEntry row;
            row.setSpaceID(spaceID);
            row.setCreatorID(QByteArray("other-device"));
            row.setName(victim);
            row.setPath(QStringLiteral("/"));
            row.setGlobalID(QByteArray("G-taken"));
            row.setCreated(cWritten);
            row.setFlags(befalls == QLatin1String("folder") ? unsigned(CDBFileEntry::cFlagDirectory) : 0u);
            row.setNameConfirmed(1);
            unsigned int id = 0;
            other->insertFileEntry(row, id);
        };
        TestSupport::LogCapture log;
        QVERIFY(runPass(outcome.counts, maxJobs));
        outcome.rolledBack = log.contains(QStringLiteral("rolled back"));
        outcome.keptOut = log.contains(QStringLiteral("archived on its own"));
        outcome.waiting = m_Archiver->getDelayedJobCount();
        outcome.handedOn = versionEventsHandedOn();
        // The rows by place; ids differ between the spaces.
        outcome.rows = m_Fix->db().rows(QStringLiteral(
            "SELECT f.Path, f.Name, f.Flags, f.FSID <> 0, f.GlobalID = 'G-taken', f.NameConfirmed, "
            "v.Size, v.VersionNo, v.Flags, HEX(v.Fingerprint), v.ArchiveFingerprint IS NOT NULL, "
            "v.ID = f.CurrentVersionID, v.ID = f.CurrentVersionInFSID, "
            "(SELECT COUNT(*) FROM tbl_version w WHERE w.SpaceID = f.SpaceID AND w.FileID = f.ID), "
            "(SELECT COUNT(*) FROM tbl_ownchange o WHERE o.SpaceID = f.SpaceID AND o.FileID = f.ID) "
            "FROM tbl_file f LEFT JOIN tbl_version v ON v.SpaceID = f.SpaceID AND v.FileID = f.ID "
            "WHERE f.SpaceID = %1 ORDER BY f.Path, f.Name")
                                            .arg(spaceID));
        // The stored events in their order, as the depot would get them (a member kept out comes
        // after the others).
        QStringList events;
        for (const SStored &stored : storedEvents(m_Fix->db(), spaceID)) {
            QVERIFY(stored.event);
            const AEvent *event = stored.event.get();
            CEventFileInfo *info = const_cast<AEvent *>(event)->getFileInfo();
            QString line = QStringLiteral("%1|%2").arg(event->getClassTypeID()).arg(stored.status);
            if (info)
                line += QStringLiteral("|%1%2|%3|%4|%5|%6")
                            .arg(info->getFilePath(), info->getFileName())
                            .arg(info->getFileSize())
                            .arg(info->getArchiveSizeInBytes())
                            .arg(QString::fromLatin1(info->getFingerPrint().toHex()))
                            .arg(versionIDOf(event) != 0);
            events << line;
        }
        if (at >= 0)
            events.sort();
        outcome.rows << events;
        if (outcome.waiting == 0)
            QCOMPARE(archivedOnce(spaceID, QStringList()), QString());
        m_Archiver->removeAllJobs(spaceID);
    };

    SOutcome alone;
    SOutcome grouped;
    if (!sameAloneAndGrouped(runIn, groupMaxJobs, alone, grouped))
        return;
    QCOMPARE(alone.counts.fileRowInserts, 0);
    QCOMPARE(grouped.counts.fileRowInserts, fileRowInserts);
    // The member kept out does not take the others back with it.
    QVERIFY(!grouped.rolledBack);
    // A file whose folder is new goes with the group's transaction on its own road, as before.
    QCOMPARE(grouped.keptOut, at >= 0 && befalls != QLatin1String("unrecorded"));
}

QTEST_MAIN(TstArchiveGroups)
#include "tst_archivegroups.moc"
