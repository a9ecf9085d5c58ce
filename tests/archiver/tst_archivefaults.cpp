// A version is recorded whole or not at all. Statement n of the file step fails, for n = 0, 1,
// 2, ... until a run goes through (and each file step in turn fails): after every failed run no
// version exists without its blob, fingerprints and stored event, nothing was emitted, and the
// run that follows recovers to one complete version. A worker thread told to finish in the
// middle of a large blob ends within its wait and leaves nothing half.
#include "ArchiveSupport.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "ServerOutage.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBServerState.h"
#include "jobs/CArchiveJob.h"
#include "threading/CBasicThread.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace ArchiveTest;

namespace {

const QDateTime cTime = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// Runs one file step on a job of its own in a worker thread of the program's kind.
class CStepThread : public CBasicThread
{
public:
    CStepThread(
        const CArchiver *archiver, const QString &dataBaseName, std::function<CArchiveJob *()> makeJob)
        : CBasicThread(false, nullptr, "CFSJobArchiverThread")
        , m_Archiver(archiver)
        , m_DataBaseName(dataBaseName)
        , m_MakeJob(std::move(makeJob))
    {
    }
    std::atomic<bool> m_Result {false};
    std::atomic<bool> m_Done {false};

protected:
    int runMethod() override
    {
        // The worker and its connection belong to this thread.
        CStepArchiver worker(m_Archiver);
        worker.setDataBaseName(m_DataBaseName);
        worker.take(m_MakeJob());
        m_Result = worker.processInternalCreateFileOrVersion();
        worker.cleanUpCurrentJob();
        worker.finalize();
        m_Done = true;
        return 0;
    }

private:
    const CArchiver *m_Archiver;
    QString m_DataBaseName;
    std::function<CArchiveJob *()> m_MakeJob;
};

} // namespace

class TstArchiveFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void statementSweep_data();
    void statementSweep();
    void lostCommitRecordsOnce_data();
    void lostCommitRecordsOnce();
    void lostCommitWithoutServerDoneOnce_data();
    void lostCommitWithoutServerDoneOnce();
    void serverGoneAndBack_data();
    void serverGoneAndBack();
    void fileStepSweep_data();
    void fileStepSweep();
    void threadStopInTheMiddleOfABlob();
    void jobCutOffByAForcedEndWaits();
    void folderJobWaitsThroughALostConnection();

private:
    bool run(CArchiveJob *job);
    CArchiveJob *job(bool modify);
    QString root() const { return m_Fix->spaceRoot(m_Space); }
    // The state every failed run must leave as it found it.
    QStringList snapshot();

    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fix;
    std::unique_ptr<CArchiver> m_Archiver;
    std::unique_ptr<CStepArchiver> m_Worker;
    std::unique_ptr<QSignalSpy> m_NewEvent;
    unsigned int m_Space = 0;
    const QString m_Name = QStringLiteral("sweep.bin");
};

void TstArchiveFaults::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fix = std::make_unique<ArchiverTest::CArchiverFixture>("archivefaults");
    QVERIFY(m_Fix->isValid());
    m_Archiver = std::make_unique<CArchiver>(CArchiver::eWithoutWorkers);
}

void TstArchiveFaults::init()
{
    m_Space = newSpace(*m_Fix);
    QVERIFY(m_Space);
    m_Worker = std::make_unique<CStepArchiver>(m_Archiver.get());
    m_Fix->prepareWorker(*m_Worker);
    m_NewEvent = std::make_unique<QSignalSpy>(m_Worker.get(), &CFSJobArchiver::newEvent);
}

void TstArchiveFaults::cleanup()
{
    if (m_NewEvent)
        releaseSpied(*m_NewEvent);
    m_NewEvent.reset();
    m_Worker.reset();
    m_Archiver->removeAllJobs(m_Space);
}

void TstArchiveFaults::cleanupTestCase()
{
    m_Archiver.reset();
    m_Fix.reset();
}

bool TstArchiveFaults::run(CArchiveJob *job)
{
    m_Worker->take(job);
    const bool result = m_Worker->processInternalCreateFileOrVersion();
    m_Worker->cleanUpCurrentJob();
    return result;
}

CArchiveJob *TstArchiveFaults::job(bool modify)
{
    const unsigned int id = modify ? fileID(m_Fix->db(), m_Space, QStringLiteral("/"), m_Name) : 0;
    CArchiveJob *made = fileJob(m_Space, root(), QStringLiteral("/"), m_Name, modify, id);
    made->m_Force = true;
    return made;
}

QStringList TstArchiveFaults::snapshot()
{
    QStringList out;
    DBAPITest::CFixture &f = m_Fix->db();
    out << f.rows(QStringLiteral("SELECT * FROM tbl_file ORDER BY ID")) << QStringLiteral("--")
        << f.rows(QStringLiteral("SELECT * FROM tbl_version ORDER BY ID")) << QStringLiteral("--")
        << f.rows(QStringLiteral("SELECT * FROM tbl_parentversion ORDER BY ID")) << QStringLiteral("--")
        << f.rows(QStringLiteral("SELECT ID, SpaceID, EventStatus FROM tbl_eventout ORDER BY ID"))
        << QStringLiteral("--")
        << QDir(preArchive(m_Space)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    return out;
}

void TstArchiveFaults::statementSweep_data()
{
    QTest::addColumn<bool>("modify");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("retryable");
    QTest::newRow("new file, statement error") << false << 1105 << false;
    QTest::newRow("new file, deadlock") << false << 1213 << true;
    QTest::newRow("new version, statement error") << true << 1105 << false;
    QTest::newRow("new version, lock wait") << true << 1205 << true;
}

void TstArchiveFaults::statementSweep()
{
    QFETCH(bool, modify);
    QFETCH(int, code);
    QFETCH(bool, retryable);
    QVERIFY(writeFile(root(), QStringLiteral("/"), m_Name, randomBytes(300000, 7), cTime));
    if (modify) {
        QVERIFY(run(job(false)));
        QVERIFY(writeFile(root(), QStringLiteral("/"), m_Name, randomBytes(300001, 8), cTime.addSecs(10)));
        releaseSpied(*m_NewEvent);
    }
    const int versionsBefore = versionRows(m_Fix->db(), m_Space).size();
    CDBConnection &connection = m_Worker->dataBase()->dbConnection();

    int faults = 0;
    bool completed = false;
    for (int n = 0; n < 200 && !completed; ++n) {
        const QStringList before = snapshot();
        int calls = 0;
        bool fired = false;
        connection.setFaultHook([&](const QString &, int) {
            if (calls++ != n)
                return QSqlError();
            fired = true;
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                QSqlError::StatementError, QString::number(code));
        });
        const bool result = run(job(modify));
        connection.setFaultHook(CDBConnection::FaultHook());
        const QString problem = incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space));
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("after fault %1: %2").arg(n).arg(problem)));
        if (!fired) {
            QVERIFY2(result, qPrintable(QStringLiteral("the run without a fault failed (n = %1)").arg(n)));
            completed = true;
            break;
        }
        ++faults;
        QVERIFY2(!result, qPrintable(QStringLiteral("fault %1 reported success").arg(n)));
        QCOMPARE(snapshot(), before);
        QCOMPARE(m_NewEvent->count(), 0);
        // A retryable error keeps the job for another try; the dispatcher delays it.
        if (retryable)
            QVERIFY(m_Worker->retryMarked() || m_Archiver->getDelayedJobCount(m_Space) > 0);
        m_Worker->clearRetry();
        m_Archiver->removeAllDelayedJobsForSpace(m_Space);
    }
    QVERIFY(completed);
    // The recording, the fingerprints, the flag and the stored event are statements of their own.
    QVERIFY2(faults >= 6, qPrintable(QString::number(faults)));
    QCOMPARE(versionRows(m_Fix->db(), m_Space).size(), versionsBefore + 1);
    QCOMPARE(m_NewEvent->count(), 1);
}

// The answer of the file step's n-th commit is lost, for n = 0, 1, ... until every commit has lost
// one: each commit found committed is done, so every run records one complete version, emits its
// event once and keeps no job for another try.
void TstArchiveFaults::lostCommitRecordsOnce_data()
{
    QTest::addColumn<bool>("modify");
    QTest::newRow("new file") << false;
    QTest::newRow("new version") << true;
}

void TstArchiveFaults::lostCommitRecordsOnce()
{
    QFETCH(bool, modify);
    CDBConnection &connection = m_Worker->dataBase()->dbConnection();
    int lost = 0;
    for (int n = 0; n < 50; ++n) {
        const QString name = modify ? m_Name : QStringLiteral("lost%1.bin").arg(n);
        QVERIFY(
            writeFile(root(), QStringLiteral("/"), name, randomBytes(200000 + n, 20 + n), cTime.addSecs(n)));
        if (modify && n == 0) {
            QVERIFY(run(job(false)));
            QVERIFY(writeFile(root(), QStringLiteral("/"), name, randomBytes(300000, 9), cTime.addSecs(100)));
        }
        releaseSpied(*m_NewEvent);
        const int versionsBefore = versionRows(m_Fix->db(), m_Space).size();
        int commits = 0;
        bool fired = false;
        connection.setLostAnswerHook([&](const QString &statement, int) {
            if (statement != QLatin1String("COMMIT") || commits++ != n)
                return QSqlError();
            fired = true;
            return QSqlError(QStringLiteral("injected"), QStringLiteral("answer lost"),
                QSqlError::StatementError, QStringLiteral("2013"));
        });
        TestSupport::LogCapture log;
        const unsigned int id = modify ? fileID(m_Fix->db(), m_Space, QStringLiteral("/"), name) : 0;
        CArchiveJob *made = fileJob(m_Space, root(), QStringLiteral("/"), name, modify, id);
        made->m_Force = true;
        const bool result = run(made);
        connection.setLostAnswerHook(CDBConnection::FaultHook());
        const QString where = QStringLiteral("commit %1").arg(n);
        const QString problem = incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space));
        QVERIFY2(problem.isEmpty(), qPrintable(where + QStringLiteral(": ") + problem));
        QVERIFY2(result, qPrintable(where));
        QCOMPARE(versionRows(m_Fix->db(), m_Space).size(), versionsBefore + 1);
        QCOMPARE(m_NewEvent->count(), 1);
        QVERIFY2(!m_Worker->retryMarked(), qPrintable(where));
        QCOMPARE(m_Archiver->getDelayedJobCount(m_Space), 0);
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        if (!fired)
            break;
        ++lost;
        if (modify)
            QVERIFY(writeFile(
                root(), QStringLiteral("/"), name, randomBytes(300001 + n, 30 + n), cTime.addSecs(200 + n)));
    }
    QVERIFY(lost >= 1);
}

void TstArchiveFaults::lostCommitWithoutServerDoneOnce_data()
{
    QTest::addColumn<bool>("modify");
    QTest::newRow("new file") << false;
    QTest::newRow("new version") << true;
}

// The answer of the file step's n-th commit is lost and no server answers to look its mark up, for
// n = 0, 1, ... until every commit has met it: whether the work was done is not known, so the job
// is kept for another try (never dropped, no Critical line); once the server answers again the
// same job, done again, leaves one complete version and one outgoing event of it, whichever way
// the commit went.
void TstArchiveFaults::lostCommitWithoutServerDoneOnce()
{
    QFETCH(bool, modify);
    CDBServerState::instance()->resetForTests();
    CDBConnection &connection = m_Worker->dataBase()->dbConnection();
    const QString outgoing
        = QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space);
    int unknown = 0;
    for (int n = 0; n < 50; ++n) {
        const QString name = modify ? m_Name : QStringLiteral("unknown%1.bin").arg(n);
        QVERIFY(
            writeFile(root(), QStringLiteral("/"), name, randomBytes(200000 + n, 40 + n), cTime.addSecs(n)));
        if (modify && n == 0) {
            QVERIFY(run(job(false)));
            QVERIFY(writeFile(root(), QStringLiteral("/"), name, randomBytes(300000, 9), cTime.addSecs(100)));
        }
        releaseSpied(*m_NewEvent);
        const int versionsBefore = versionRows(m_Fix->db(), m_Space).size();
        const qlonglong eventsBefore = m_Fix->db().count(outgoing);
        const auto made = [&]() {
            const unsigned int id = modify ? fileID(m_Fix->db(), m_Space, QStringLiteral("/"), name) : 0;
            CArchiveJob *job = fileJob(m_Space, root(), QStringLiteral("/"), name, modify, id);
            job->m_Force = true;
            return job;
        };
        const QString where = QStringLiteral("commit %1").arg(n);
        bool fired = false;
        {
            TestDatabase::ServerOutage outage({m_Fix->dataBaseName()}, {m_Fix->db().admin()});
            int commits = 0;
            connection.setLostAnswerHook([&](const QString &statement, int) {
                if (statement != QLatin1String("COMMIT") || commits++ != n || !outage.cut())
                    return QSqlError();
                fired = true;
                return QSqlError(QStringLiteral("injected"), QStringLiteral("answer lost"),
                    QSqlError::StatementError, QStringLiteral("2013"));
            });
            TestSupport::LogCapture log;
            const bool result = run(made());
            connection.setLostAnswerHook(CDBConnection::FaultHook());
            if (outage.isCut())
                QVERIFY(outage.restore());
            if (!fired) {
                QVERIFY2(result, qPrintable(where));
                QCOMPARE(versionRows(m_Fix->db(), m_Space).size(), versionsBefore + 1);
                break;
            }
            ++unknown;
            QVERIFY2(!result, qPrintable(where));
            QVERIFY2(m_Worker->retryMarked(), qPrintable(where + QLatin1Char('\n') + log.text()));
            QVERIFY2(!log.contains(QStringLiteral("dropping job")), qPrintable(log.text()));
            QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
            m_Worker->clearRetry();
        }
        // The server answers again: the job's next try settles it.
        CDBServerState::instance()->noteAnswering();
        TestSupport::LogCapture log;
        QVERIFY2(run(made()), qPrintable(where + QLatin1Char('\n') + log.text()));
        QVERIFY2(!m_Worker->retryMarked(), qPrintable(where));
        const QString problem = incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space));
        QVERIFY2(problem.isEmpty(), qPrintable(where + QStringLiteral(": ") + problem));
        QVERIFY2(versionRows(m_Fix->db(), m_Space).size() == versionsBefore + 1, qPrintable(where));
        QVERIFY2(m_Fix->db().count(outgoing) == eventsBefore + 1, qPrintable(where));
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        if (modify)
            QVERIFY(writeFile(
                root(), QStringLiteral("/"), name, randomBytes(300001 + n, 60 + n), cTime.addSecs(300 + n)));
    }
    QVERIFY(unknown >= 1);
    CDBServerState::instance()->resetForTests();
}

void TstArchiveFaults::serverGoneAndBack_data()
{
    QTest::addColumn<bool>("modify");
    QTest::newRow("new file") << false;
    QTest::newRow("new version") << true;
}

// The database server goes under the worker: the job fails with nothing of it recorded and is
// kept for another try (never dropped), also when tried again while no server answers; once the
// server answers again, the same worker records it whole on its next try.
void TstArchiveFaults::serverGoneAndBack()
{
    QFETCH(bool, modify);
    CDBServerState::instance()->resetForTests();
    QVERIFY(writeFile(root(), QStringLiteral("/"), m_Name, randomBytes(200000, 11), cTime));
    if (modify) {
        QVERIFY(run(job(false)));
        QVERIFY(writeFile(root(), QStringLiteral("/"), m_Name, randomBytes(200001, 12), cTime.addSecs(10)));
        releaseSpied(*m_NewEvent);
    }
    const int versionsBefore = versionRows(m_Fix->db(), m_Space).size();
    // The worker's connection is open before the server goes; the server ends it.
    const qlonglong session
        = TestDatabase::connectionIdOf(m_Worker->dataBase()->dbConnection().getConnection());
    QVERIFY(session > 0);
    const QStringList before = snapshot();
    {
        TestDatabase::ServerOutage outage({m_Fix->dataBaseName()}, {m_Fix->db().admin()});
        QVERIFY(outage.cut({session}));
        QCOMPARE(outage.endedConnections(), 1);
        for (int attempt = 0; attempt < 2; ++attempt) {
            TestSupport::LogCapture log;
            QVERIFY(!run(job(modify)));
            QVERIFY2(m_Worker->retryMarked(), qPrintable(log.text()));
            QVERIFY2(!log.contains(QStringLiteral("dropping job")), qPrintable(log.text()));
            m_Worker->clearRetry();
            QCOMPARE(snapshot(), before);
            QCOMPARE(m_NewEvent->count(), 0);
        }
        QVERIFY(outage.restore());
    }
    // The server answers again (the server watch's look says so).
    CDBServerState::instance()->noteAnswering();
    TestSupport::LogCapture log;
    QVERIFY2(run(job(modify)), qPrintable(log.text()));
    QVERIFY(!log.contains(QStringLiteral("ASSERT")));
    QCOMPARE(versionRows(m_Fix->db(), m_Space).size(), versionsBefore + 1);
    QCOMPARE(incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space)), QString());
    QCOMPARE(m_NewEvent->count(), 1);
    CDBServerState::instance()->resetForTests();
}

void TstArchiveFaults::fileStepSweep_data()
{
    QTest::addColumn<bool>("modify");
    QTest::newRow("new file") << false;
    QTest::newRow("new version") << true;
}

void TstArchiveFaults::fileStepSweep()
{
    QFETCH(bool, modify);
    QVERIFY(writeFile(root(), QStringLiteral("/"), m_Name, randomBytes(9000000, 9), cTime));
    if (modify) {
        QVERIFY(run(job(false)));
        QVERIFY(writeFile(root(), QStringLiteral("/"), m_Name, randomBytes(9000001, 10), cTime.addSecs(10)));
        releaseSpied(*m_NewEvent);
    }
    const int versionsBefore = versionRows(m_Fix->db(), m_Space).size();
    const QString preArchive = ArchiveTest::preArchive(m_Space);

    // The file steps of a recording, each failed in turn: the key, the conversion, the
    // pre-archive, the blob's place, and a file that changed while it was read.
    const QStringList steps = {QStringLiteral("key"), QStringLiteral("conversion"),
        QStringLiteral("pre-archive"), QStringLiteral("place"), QStringLiteral("changed")};
    for (const QString &step : steps) {
        const QStringList before = snapshot();
        QStringList blocked;
        CArchiveJob *made = job(modify);
        if (step == QLatin1String("key")) {
            QVERIFY(setSpaceKey(*m_Fix, m_Space, QByteArray()));
        } else if (step == QLatin1String("conversion")) {
            m_Worker->converter().requestStop();
        } else if (step == QLatin1String("pre-archive")) {
            // The folder is put aside (with the blobs it holds) and a file takes its place.
            QVERIFY(QDir().rename(preArchive.chopped(1), preArchive.chopped(1) + QStringLiteral(".aside")));
            QFile file(preArchive.chopped(1));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (step == QLatin1String("place")) {
            const qlonglong next = m_Fix->db().count(QStringLiteral(
                "SELECT AUTO_INCREMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA = '%1' "
                "AND TABLE_NAME = 'tbl_version'")
                                                         .arg(m_Fix->db().dataBaseName()));
            for (qlonglong id = next; id < next + 3; ++id) {
                blocked << preArchive + QString::number(id);
                QVERIFY(QDir().mkpath(blocked.last() + QStringLiteral("/x")));
            }
        } else {
            // The job saw the file one byte shorter than it is read.
            made->m_Size -= 1;
            made->m_DelayedSize -= 1;
        }
        m_Worker->newRun();
        const QStringList during = snapshot();

        QVERIFY2(!run(made), qPrintable(step));
        QCOMPARE(snapshot(), during);
        QCOMPARE(m_NewEvent->count(), 0);
        QCOMPARE(m_Archiver->getDelayedJobCount(m_Space), 1);
        m_Archiver->removeAllDelayedJobsForSpace(m_Space);
        m_Worker->converter().clearStopRequest();
        QVERIFY(setSpaceKey(*m_Fix, m_Space, m_Fix->spaceKey(m_Space)));
        if (step == QLatin1String("pre-archive")) {
            QVERIFY(QFile::remove(preArchive.chopped(1)));
            QVERIFY(QDir().rename(preArchive.chopped(1) + QStringLiteral(".aside"), preArchive.chopped(1)));
        }
        for (const QString &path : qAsConst(blocked))
            QVERIFY(QDir(path).removeRecursively());
        m_Worker->newRun();
        QCOMPARE(snapshot(), before);
        const QString problem = incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space));
        QVERIFY2(problem.isEmpty(), qPrintable(step + QStringLiteral(": ") + problem));
    }

    // The next run recovers.
    QVERIFY(run(job(modify)));
    QCOMPARE(versionRows(m_Fix->db(), m_Space).size(), versionsBefore + 1);
    QCOMPARE(incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space)), QString());
    QCOMPARE(m_NewEvent->count(), 1);
}

void TstArchiveFaults::threadStopInTheMiddleOfABlob()
{
    // Large enough that the conversion takes many blocks.
    const qint64 size = qint64(64) * 4194304;
    {
        QFile file(root() + m_Name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray chunk = randomBytes(4194304, 11);
        for (qint64 done = 0; done < size; done += chunk.size())
            QCOMPARE(file.write(chunk), qint64(chunk.size()));
    }
    const QString preArchive = ArchiveTest::preArchive(m_Space);
    const QString dataBaseName = m_Fix->db().dataBaseName();
    const QString spaceRoot = root();
    const unsigned int space = m_Space;
    const QString name = m_Name;
    CStepThread thread(m_Archiver.get(), dataBaseName, [=]() {
        CArchiveJob *made = fileJob(space, spaceRoot, QStringLiteral("/"), name, false, 0);
        made->m_Force = true;
        return made;
    });
    QVERIFY(thread.startThread(nullptr, QThread::NormalPriority));
    // The conversion has begun once its blob appears.
    QTRY_VERIFY_WITH_TIMEOUT(thread.m_Done || !QDir(preArchive).entryList(QDir::Files).isEmpty(), 60000);
    QElapsedTimer waited;
    waited.start();
    thread.exitThread(0, 30000, false);
    QVERIFY(thread.wait(30000));
    QVERIFY(thread.m_Done);

    // Either the blob was finished before the request or nothing of it is recorded; never half.
    QCOMPARE(incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space)), QString());
    const int versions = versionRows(m_Fix->db(), m_Space).size();
    if (versions == 0) {
        QCOMPARE(m_Archiver->getDelayedJobCount(m_Space), 1);
        QVERIFY(QDir(preArchive).entryList(QDir::Files).isEmpty());
    } else {
        QCOMPARE(versions, 1);
    }
    QVERIFY2(waited.elapsed() < 30000, qPrintable(QString::number(waited.elapsed())));
}

// A worker whose thread was ended by force still holds the job it was cut off in: once the
// thread is gone the job goes back to the delayed queue, and nothing of it was recorded.
void TstArchiveFaults::jobCutOffByAForcedEndWaits()
{
    QVERIFY(writeFile(root(), QStringLiteral("/"), m_Name, randomBytes(1000, 5), cTime));
    m_Worker->take(job(false));
    const int before = m_Archiver->getDelayedJobCount(m_Space);
    m_Worker->requeueCutOffJob();
    QVERIFY(!m_Worker->job());
    QCOMPARE(m_Archiver->getDelayedJobCount(m_Space), before + 1);
    QCOMPARE(fileID(m_Fix->db(), m_Space, QStringLiteral("/"), m_Name), 0u);
    // Nothing in hand: nothing to do.
    m_Worker->requeueCutOffJob();
    QCOMPARE(m_Archiver->getDelayedJobCount(m_Space), before + 1);
}

QTEST_GUILESS_MAIN(TstArchiveFaults)
// A folder's job that meets the lost connection waits in the delayed queue as a file's does, each
// time it is tried while no server answers (an outage is expected, no fault of the program), and
// is recorded once the server answers again.
void TstArchiveFaults::folderJobWaitsThroughALostConnection()
{
    CDBServerState::instance()->resetForTests();
    auto folderJob = [&](const QString &name) {
        return CArchiveJob::mkCreateDirectoryJob(
            m_Space, 0, CModuleTypes::eWatcher, QStringLiteral("/"), name, QDateTime::currentDateTimeUtc());
    };
    // As the worker's loop runs a job.
    auto work = [&](CArchiveJob *job) {
        m_Worker->take(job);
        if (!qvExceptionGuard(
                __FUNCTION__, "processJob", "Unkown exception.", [&] { m_Worker->processJobMarkingRetry(); }))
            m_Worker->settleCurrentJobAfterFailure();
    };
    // Live entries of the name in the space's root folder (the names are plain).
    auto recorded = [&](const QString &folder) {
        return int(m_Fix->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 "
                                                    "AND Path = '/' AND Name = '%2' AND (Flags & 2) = 0")
                                         .arg(m_Space)
                                         .arg(folder)));
    };
    const QString name = QStringLiteral("received");
    QVERIFY(QDir(root()).mkpath(QStringLiteral("before")));
    QVERIFY(QDir(root()).mkpath(name));
    // A folder recorded first: the worker's connection is open and its space known.
    work(folderJob(QStringLiteral("before")));
    QCOMPARE(recorded(QStringLiteral("before")), 1);
    releaseSpied(*m_NewEvent);

    const qlonglong session
        = TestDatabase::connectionIdOf(m_Worker->dataBase()->dbConnection().getConnection());
    QVERIFY(session > 0);
    {
        TestDatabase::ServerOutage outage({m_Fix->dataBaseName()}, {m_Fix->db().admin()});
        QVERIFY(outage.cut({session}));
        CArchiveJob *job = folderJob(name);
        for (int attempt = 0; attempt < 2; ++attempt) {
            TestSupport::LogCapture log;
            work(job);
            QVERIFY2(log.lines(QtCriticalMsg).isEmpty(),
                qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
            QVERIFY2(!log.contains(QStringLiteral("dropping job")), qPrintable(log.text()));
            QCOMPARE(m_Worker->job(), nullptr);
            QCOMPARE(m_Archiver->getDelayedJobCount(m_Space), 1);
            job = nullptr;
            QVERIFY(m_Archiver->getNextDelayedArchiveJob(&job));
            QVERIFY(job);
            QCOMPARE(int(job->m_JobType), int(CFSJobTypes::eCreateDirectory));
            QCOMPARE(job->m_TargetName, name);
        }
        QCOMPARE(recorded(name), 0);
        QVERIFY(outage.restore());
        CDBServerState::instance()->noteAnswering();
        TestSupport::LogCapture log;
        work(job);
        QVERIFY2(
            log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    }
    QCOMPARE(m_Archiver->getDelayedJobCount(m_Space), 0);
    QCOMPARE(recorded(name), 1);
    CDBServerState::instance()->resetForTests();
}

#include "tst_archivefaults.moc"
