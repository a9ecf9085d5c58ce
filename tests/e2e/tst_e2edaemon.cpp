// Two devices on our own hosting protocol's depot with the file-system daemon feeding them: local
// changes reach the other device without any scan being asked for, also when replaced items move
// on at once; a device started again while
// its previous daemon is still on its way out (the daemon is held stopped across the restart, so
// the new program finds it alive) ends with a daemon that feeds it; a daemon that is gone while
// the program runs is started again; a change made while no daemon watched is found by the
// next periodic scan; and the program's stop ends a daemon it started again that it has not reached.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "TestSupport.h"

#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/types.h>

using E2E::CDevice;

namespace {

const int cBoundMs = 600000;
// The devices' periodic scan: short here, so that the scan of the safety net comes soon.
const int cScanIntervalSeconds = 15;

bool isAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TstE2EDaemon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void createAndJoin();
    void liveChangesWithoutScans();
    void replacedItemsMovingOn();
    void restartWhileThePreviousDaemonEnds();
    void daemonGoneWhileRunning();
    void scanFindsWhatNoDaemonSaw();
    void stopEndsTheDaemonStartedAgain();

private:
    // Both folders agree and are `expected` (what the user left in the folder he changed).
    void waitForBoth(const E2E::TTree &expected);
    QString failureText(const QString &why) const { return m_Two.failureText(why); }

    E2E::COwnProtocolDepot m_Depot;
    E2E::STwoDeviceSpace m_Two {m_Depot};
    std::unique_ptr<CDevice> &m_A = m_Two.a;
    std::unique_ptr<CDevice> &m_B = m_Two.b;
    const QString &m_RootA = m_Two.rootA;
    const QString &m_RootB = m_Two.rootB;
};

void TstE2EDaemon::initTestCase()
{
    // Whatever the program's defaults, these devices take their changes live, and scan every space
    // often enough for the safety net to be seen.
    qputenv("QV_E2E_LIVE_FILE_EVENTS", "1");
    qputenv("QV_E2E_SCAN_INTERVAL_SECONDS", QByteArray::number(cScanIntervalSeconds));
    QString error;
    QVERIFY2(m_Two.start(QStringLiteral("annapc"), QStringLiteral("annanote"), error), qPrintable(error));
}

void TstE2EDaemon::cleanupTestCase()
{
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
}

void TstE2EDaemon::waitForBoth(const E2E::TTree &expected)
{
    QString why;
    QVERIFY2(m_Two.waitForBoth(cBoundMs, why, &expected), qPrintable(failureText(why)));
}

void TstE2EDaemon::createAndJoin()
{
    QString why;
    QVERIFY2(m_Two.createAndJoin(QStringLiteral("Live"), cBoundMs, why), qPrintable(failureText(why)));
    QVERIFY(m_A->daemonProcessId() > 0);
    QVERIFY(m_B->daemonProcessId() > 0);
}

void TstE2EDaemon::liveChangesWithoutScans()
{
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/from-a.txt"), "written on A\n"));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/a/b/c")));
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/a/b/c/deep.txt"), "deep"));
    waitForBoth(E2E::spaceTree(m_RootA));
    QVERIFY(TestSupport::writeFile(m_RootB + QStringLiteral("/from-b.txt"), "written on B\n"));
    QVERIFY(
        QFile::rename(m_RootB + QStringLiteral("/from-a.txt"), m_RootB + QStringLiteral("/a/from-a.txt")));
    waitForBoth(E2E::spaceTree(m_RootB));
}

// Steps that follow each other at once (most often within one cycle of the rule engine): a file
// removed, made again and renamed; a folder removed with its file, made again with a new file and
// renamed. The other device ends with what the user left.
void TstE2EDaemon::replacedItemsMovingOn()
{
    const QString file = m_RootA + QStringLiteral("/from-b.txt");
    QVERIFY(QFile::remove(file));
    QVERIFY(TestSupport::writeFile(file, "made again on A\n"));
    QVERIFY(QFile::rename(file, m_RootA + QStringLiteral("/made-again.txt")));
    const QString folder = m_RootA + QStringLiteral("/a/b/c");
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(TestSupport::writeFile(folder + QStringLiteral("/deep.txt"), "a new deep file"));
    QVERIFY(QDir().rename(folder, m_RootA + QStringLiteral("/a/b/e")));
    waitForBoth(E2E::spaceTree(m_RootA));
}

// B dies while its daemon is held stopped: the daemon has not yet seen its client go when B
// starts again, so the new program finds it alive. Let go, the daemon sees the old client's end.
// B must reach its event loop and, whatever the daemon did then, be fed live changes again.
void TstE2EDaemon::restartWhileThePreviousDaemonEnds()
{
    const qint64 daemon = m_B->daemonProcessId();
    QVERIFY(isAlive(daemon));
    QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
    m_B->kill();
    // Let go while the new program starts up (it checked for a daemon at once).
    const int holdMs = qEnvironmentVariableIsSet("QV_E2E_DAEMON_HOLD_MS")
        ? qEnvironmentVariableIntValue("QV_E2E_DAEMON_HOLD_MS")
        : 3000;
    QTimer::singleShot(holdMs, [daemon] { ::kill(pid_t(daemon), SIGCONT); });
    QString error;
    const bool started = m_B->start(error);
    ::kill(pid_t(daemon), SIGCONT);
    QVERIFY2(started, qPrintable(error));
    QVERIFY(TestSupport::writeFile(
        m_RootB + QStringLiteral("/after-restart.txt"), "written after the restart\n"));
    waitForBoth(E2E::spaceTree(m_RootB));
    // The daemon let go may end once it sees its old client gone; B starts one again when it
    // finds it lost, in its own time (a loaded machine takes longer).
    QVERIFY2(StartUpSupport::waitFor([&] { return isAlive(m_B->daemonProcessId()); }, cBoundMs),
        qPrintable(failureText(QStringLiteral("no daemon runs for B after the restart"))));
}

// The daemon ends (killed) while B runs: B starts it again and its changes are live again.
void TstE2EDaemon::daemonGoneWhileRunning()
{
    // B's channels to the killed daemon are refused until it runs again: warnings, no critical line.
    const qint64 daemon = m_B->daemonProcessId();
    QVERIFY(isAlive(daemon));
    QCOMPARE(::kill(pid_t(daemon), SIGKILL), 0);
    QVERIFY(StartUpSupport::waitFor([&] { return !isAlive(daemon); }, 30000));
    QVERIFY2(StartUpSupport::waitFor(
                 [&] {
                     const qint64 now = m_B->daemonProcessId();
                     return now != daemon && isAlive(now);
                 },
                 cBoundMs),
        qPrintable(failureText(QStringLiteral("no daemon started again"))));
    QVERIFY(TestSupport::writeFile(m_RootB + QStringLiteral("/after-daemon-restart.txt"), "live again\n"));
    waitForBoth(E2E::spaceTree(m_RootB));
}

// The periodic scan is the safety net: a change made while B's daemon is held stopped (it
// reports nothing) reaches A once B's next periodic scan finds it; nothing asks for a scan.
void TstE2EDaemon::scanFindsWhatNoDaemonSaw()
{
    const qint64 daemon = m_B->daemonProcessId();
    QVERIFY(isAlive(daemon));
    QCOMPARE(::kill(pid_t(daemon), SIGSTOP), 0);
    const std::unique_ptr<const qint64, void (*)(const qint64 *)> letGo(
        &daemon, [](const qint64 *pid) { ::kill(pid_t(*pid), SIGCONT); });
    QVERIFY(TestSupport::writeFile(m_RootB + QStringLiteral("/unseen.txt"), "no daemon saw this\n"));
    waitForBoth(E2E::spaceTree(m_RootB));
}

// B's daemon is killed, and the daemon B starts again is held stopped as it appears, so that B never
// reaches it; B is stopped meanwhile. B ends that daemon with itself: none is left serving B's
// runtime folder once B has ended (it would otherwise wait out its minute for a first client).
void TstE2EDaemon::stopEndsTheDaemonStartedAgain()
{
    const QString folder = m_B->daemonFolder();
    QVERIFY(m_B->isRunning());
    const qint64 daemon = m_B->daemonProcessId();
    QVERIFY(isAlive(daemon));
    QSet<qint64> held;
    const auto holdNew = [&]() {
        for (qint64 pid : TestSupport::processesNaming(folder)) {
            if (pid != daemon && !held.contains(pid) && ::kill(pid_t(pid), SIGSTOP) == 0)
                held.insert(pid);
        }
        return !held.isEmpty();
    };
    // Whatever the outcome, nothing of B's is left behind for the next test.
    const auto endLeftOvers = [&]() {
        for (qint64 pid : TestSupport::processesNaming(folder)) {
            ::kill(pid_t(pid), SIGKILL);
            ::kill(pid_t(pid), SIGCONT);
        }
    };
    const std::unique_ptr<const QString, std::function<void(const QString *)>> cleanUp(
        &folder, [&](const QString *) { endLeftOvers(); });
    QCOMPARE(::kill(pid_t(daemon), SIGKILL), 0);
    QVERIFY2(StartUpSupport::waitFor(holdNew, cBoundMs, 5),
        qPrintable(failureText(QStringLiteral("no daemon started again"))));
    QCOMPARE(::kill(pid_t(m_B->processId()), SIGTERM), 0);
    // Every daemon B starts while it stops is held too.
    StartUpSupport::waitFor([&]() { return holdNew() && !m_B->isRunning(); }, cBoundMs, 5);
    QVERIFY2(m_B->waitForEnd(cBoundMs), qPrintable(failureText(QStringLiteral("B did not end in order"))));
    const QList<qint64> left = TestSupport::processesNaming(folder);
    QVERIFY2(left.isEmpty(),
        qPrintable(QStringLiteral("%1 of the %2 daemons B started again outlived it")
                       .arg(left.size())
                       .arg(held.size())));
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TstE2EDaemon test;
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2edaemon.moc"
