// The program's end stops a purge whose step never returns: the stop waits its bound once however
// often it is called, a start after it purges on a thread of its own, and the process ends
// cleanly with the step still held, even when that step returns while the process ends. The
// stopping program is this test's executable in a second process (started with --stop-child).
#include "DBAPITestSupport.h"
#include "TestDatabase.h"
#include "dbapi/CDBSpacePurge.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using DBAPITest::CFixture;
using DBAPITest::cPurgedTables;
using DBAPITest::spaceRowCount;
using DBAPITest::spaceRows;

namespace {

const int cFiles = 20;
// The stop's bound in the child: long enough that a stop that waits it is told from one that
// does not, short enough for a test.
const int cBoundMs = 3000;

// The first purge step of the child: it does not return until the process ends.
struct SHeldStep
{
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> first {true};
    bool held = false;
    bool released = false;
    long thread = 0;

    bool hold()
    {
        if (!first.exchange(false))
            return true;
        std::unique_lock<std::mutex> lock(mutex);
        thread = long(syscall(SYS_gettid));
        held = true;
        changed.notify_all();
        changed.wait(lock, [this]() { return released; });
        // Ended there, as a step that fails would end it.
        return false;
    }
    bool waitHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this]() { return held; });
    }
};
SHeldStep s_Step;

// Destroyed after every static object the program made once it ran (the purge's among them): the
// held step returns now, and its thread must end without touching what is gone.
struct SReleaseAtEnd
{
    bool armed = false;
    ~SReleaseAtEnd()
    {
        if (!armed)
            return;
        long thread = 0;
        {
            std::unique_lock<std::mutex> lock(s_Step.mutex);
            s_Step.released = true;
            thread = s_Step.thread;
            s_Step.changed.notify_all();
        }
        const QString task = QStringLiteral("/proc/self/task/%1").arg(thread);
        for (int i = 0; i < 3000 && QFileInfo::exists(task); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (QFileInfo::exists(task)) {
            std::fprintf(stderr, "the held purge thread did not end\n");
            std::_Exit(5);
        }
    }
};
SReleaseAtEnd s_ReleaseAtEnd;

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// The stopping process: deletes the space, its purge's first step hangs; stops as the program's
// end does, starts the purge again and ends.
int runStopChild(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        if (argc < 4 || !TestDatabase::useFixtureHome())
            return 2;
        const QString dataBase = QString::fromLatin1(argv[2]);
        const unsigned int space = unsigned(std::atoi(argv[3]));
        CDBSpacePurge::setStopBoundMs(cBoundMs);
        CDBSpacePurge::setStepHook([](int) { return s_Step.hold(); });
        s_ReleaseAtEnd.armed = true;
        CDBAPI api(QStringLiteral("stopchild"), dataBase);
        api.initialize();
        if (!api.deleteSpace(space) || !s_Step.waitHeld())
            return 3;

        // The database's shutdown, then the application's and the process's end stop again.
        QElapsedTimer timer;
        timer.start();
        CDBSpacePurge::stopAll();
        const qint64 first = timer.restart();
        CDBSpacePurge::stopAll();
        CDBSpacePurge::stopAll();
        const qint64 later = timer.elapsed();
        say(QByteArray("stopped ") + QByteArray::number(first) + ' ' + QByteArray::number(later));
        say(QByteArray("listed ") + (api.isSpaceListedForPurge(space) ? "yes" : "no"));

        // The server started again within the same run: the purge goes on, the held step aside.
        CDBSpacePurge::start(dataBase);
        const bool ended = CDBSpacePurge::wait(dataBase, 60000);
        say(QByteArray("purged ") + (ended && !api.isSpaceListedForPurge(space) ? "yes" : "no"));
        CDBSpacePurge::stopAll();
        say("done");
    }
    return 0;
}

} // namespace

class TestDBAPISpacePurgeStop : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("spacepurgestop");
        QVERIFY(m_Fixture->isValid());
    }
    void cleanupTestCase() { m_Fixture.reset(); }

    void stopWaitsOneBoundAndAStartAfterItPurges()
    {
        DBAPITest::SPurgeSpaces spaces;
        QVERIFY(DBAPITest::seedPurgeSpaces(*m_Fixture, cFiles, &spaces));
        const unsigned int gone = spaces.gone;
        const unsigned int kept = spaces.kept;
        const QStringList &keptRows = spaces.keptRows;

        QProcess child;
        QVERIFY(DBAPITest::startPurgeChild(child, QStringLiteral("--stop-child"), *m_Fixture, gone));
        QByteArray said = DBAPITest::readChildUntil(child, "done\n");
        QElapsedTimer sinceDone;
        sinceDone.start();
        QVERIFY(child.waitForFinished(120000));
        const qint64 ending = sinceDone.elapsed();
        said += child.readAllStandardOutput();
        QVERIFY2(said.contains("done\n"), said.constData());
        const QList<QByteArray> stopped = said.mid(said.indexOf("stopped ")).split('\n').value(0).split(' ');
        QCOMPARE(stopped.size(), 3);

        // The first stop waited its bound for the held step and gave up on it; the later ones
        // share that bound and wait no more.
        QVERIFY2(stopped.at(1).toLongLong() >= cBoundMs, said.constData());
        QVERIFY2(stopped.at(2).toLongLong() < cBoundMs, said.constData());
        QVERIFY2(said.contains("listed yes\n"), said.constData());
        // A start after the stop purged while the held step still hung.
        QVERIFY2(said.contains("purged yes\n"), said.constData());
        // The end of the application and of the process stopped without waiting again, and the
        // held step returning while the process ended harmed nothing.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(ending < cBoundMs, qPrintable(QString::number(ending)));

        for (const char *table : cPurgedTables)
            QVERIFY2(spaceRowCount(*m_Fixture, table, gone) == 0, table);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_spacepurge")), 0);
        QCOMPARE(spaceRows(*m_Fixture, kept), keptRows);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--stop-child") == 0)
        return runStopChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestDBAPISpacePurgeStop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbapispacepurgestop.moc"
