/*
 * Checks CProcess against real children. Most tests start a child, keep its pid, and then ask
 * CProcess about that pid by program name, user or waiting time before stopping it. The sleepers'
 * pids are gathered in one list that the clean-up step empties after each test, so a test that
 * fails half way leaves no sleeper for the next one. Starting, signalling and ending are
 * asynchronous, so the tests wait for a state before they check it.
 */
#include "TestSupport.h"
#include "system/CProcess.h"
#include "system/CProcess_unix.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Child processes are real: "sleep" started under various names, probed
// through /proc and stopped with SIGTERM.
class tst_Process : public QObject
{
    Q_OBJECT

private:
    // Pids of the sleepers started by the current test, entered by startSleeper() and
    // attachedChild(). Children that end by themselves, such as the shells, are not entered.
    QList<qint64> m_Started;

    // Starts "sleep 60" under `name` (a symbolic link to the sleep program).
    qint64 startSleeper(const QString &folder, const QString &name)
    {
        // The link changes only the name the program is started under; the program that runs is
        // the same sleep either way.
        QString program = QStringLiteral("/bin/sleep");
        if (!name.isEmpty()) {
            program = folder + QLatin1Char('/') + name;
            // QFile::link() fails when the name exists already, so a link made earlier in the same
            // folder is used again.
            if (!QFile::exists(program) && !QFile::link(QStringLiteral("/bin/sleep"), program))
                return 0;
        }
        qint64 pid = 0;
        if (!CProcess::startProcessDetached(program, QStringList() << QStringLiteral("60"), folder, &pid))
            return 0;
        // Entered before the wait below, so that cleanup() also ends a child whose name never
        // showed up in time.
        m_Started << pid;
        // Until exec has happened /proc still shows this test's program.
        const QString expected = name.isEmpty() ? QStringLiteral("sleep") : name;
        // A timeout is reported as 0, just like a failed start, so callers need only check for pid
        // > 0.
        if (!QTest::qWaitFor(
                [pid, expected]() { return CProcessPrivate::programName(pid) == expected; }, 5000))
            return 0;
        return pid;
    }

    // The children inherit the test's effective user, so this is the owner the checks expect.
    static QString me() { return CProcessPrivate::userName(::geteuid()); }

private slots:
    // Qt Test calls this after each test function and each data row, failed ones included.
    void cleanup()
    {
        for (qint64 pid : qAsConst(m_Started))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        m_Started.clear();
    }

    void startFindStopDetached()
    {
        TestSupport::TempDir dir;
        const qint64 pid = startSleeper(dir.path(), QString());
        QVERIFY(pid > 0);
        QVERIFY(CProcess::waitForProcessStarted(pid, 5000));
        QVERIFY(CProcess::isProcessRunning(pid));
        QVERIFY(CProcess::isProcessRunning(pid, QStringLiteral("sleep"), QString()));
        // An empty name or an empty user leaves that part unchecked; both given must both match.
        QVERIFY(CProcess::isProcessRunning(pid, QString(), me()));
        QVERIFY(CProcess::isProcessRunning(pid, QStringLiteral("sleep"), me()));
        // The name must match as a whole and in case: neither the beginning "slee" nor "Sleep" is
        // the program "sleep".
        QVERIFY(!CProcess::isProcessRunning(pid, QStringLiteral("slee"), me()));
        QVERIFY(!CProcess::isProcessRunning(pid, QStringLiteral("sleep"), QStringLiteral("no-such-user-x")));
        QVERIFY(!CProcess::isProcessRunning(pid, QStringLiteral("Sleep"), QString()));

        QList<qint64> pids;
        QVERIFY(CProcess::findProcess(QStringLiteral("sleep"), pids, me(), dir.path()));
        // Other sleep processes may run on the machine, so the list is searched for the pid and
        // not compared as a whole.
        QVERIFY(pids.contains(pid));
        QCOMPARE(CProcess::processArguments(pid),
            QStringList({QStringLiteral("/bin/sleep"), QStringLiteral("60")}));
        QVERIFY(CProcess::processArguments(0).isEmpty());

        QVERIFY(CProcess::stopProcess(pid));
        // SIGTERM takes effect some time after stopProcess() returns; without this wait the next
        // checks could still meet the living child.
        QVERIFY(CProcess::waitForProcessFinished(pid, 5000));
        QVERIFY(!CProcess::isProcessRunning(pid));
        QVERIFY(!CProcess::isProcessRunning(pid, QStringLiteral("sleep"), QString()));
    }

    // argv[0]'s base name counts, blanks included and beyond the kernel's 15 characters.
    void namesAsStarted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blank") << QStringLiteral("my sleeper");
        // 24 characters: cut to the kernel's 15 it would read "Quorvex2Databas" and not match.
        QTest::newRow("long") << QStringLiteral("Quorvex2DatabaseLongName");
        QTest::newRow("non-ascii") << QStringLiteral("schl\u00e4fer");
    }
    void namesAsStarted()
    {
        QFETCH(QString, name);
        TestSupport::TempDir dir;
        const qint64 pid = startSleeper(dir.path(), name);
        QVERIFY(pid > 0);
        QVERIFY(CProcess::waitForProcessStarted(pid, 5000));
        QCOMPARE(CProcessPrivate::programName(pid), name);
        QVERIFY(CProcess::isProcessRunning(pid, name, me()));
        // The program behind the link does not count, only the name it was started under.
        QVERIFY(!CProcess::isProcessRunning(pid, QStringLiteral("sleep"), QString()));

        QList<qint64> pids;
        pids << 4711;
        QVERIFY(CProcess::findProcess(name, pids, QString(), QString()));
        QCOMPARE(pids.first(), qint64(4711)); // appended to, never cleared
        QVERIFY(pids.contains(pid));
        QVERIFY(!pids.contains(-1));
    }

    void findNothing()
    {
        QList<qint64> pids;
        pids << 1 << 2;
        QVERIFY(!CProcess::findProcess(QStringLiteral("no-such-program-qv"), pids, QString(), QString()));
        QCOMPARE(pids, (QList<qint64>() << 1 << 2));
        // An empty name finds nothing here, whereas isProcessRunning() takes it as no restriction.
        // The two entries from before must survive both calls.
        QVERIFY(!CProcess::findProcess(QString(), pids, QString(), QString()));
        QCOMPARE(pids.size(), 2);
    }

    // To kill(), 0 means the caller's own process group, -1 every process it may signal and -4711
    // the group 4711. stopProcess() must refuse them, or the test would signal itself or
    // strangers.
    void invalidPids_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("minus one") << qint64(-1);
        QTest::newRow("negative") << qint64(-4711);
    }
    void invalidPids()
    {
        QFETCH(qint64, pid);
        QVERIFY(!CProcess::stopProcess(pid));
        QVERIFY(!CProcess::isProcessRunning(pid));
        QVERIFY(!CProcess::isProcessRunning(pid, QStringLiteral("sleep"), me()));
        // A pid that cannot exist counts as finished at once and never as started.
        QVERIFY(CProcess::waitForProcessFinished(pid, 0));
        QVERIFY(!CProcess::waitForProcessStarted(pid, 0));
    }

    void startFailures()
    {
        // 42 is put in first, so that a 0 afterwards proves that the failed call wrote it.
        qint64 pid = 42;
        QVERIFY(!CProcess::startProcessDetached(QString(), QStringList(), QString(), &pid));
        QCOMPARE(pid, qint64(0));
        pid = 42;
        QVERIFY(!CProcess::startProcess(QString(), &pid));
        QCOMPARE(pid, qint64(0));
        pid = 42;
        QVERIFY(!CProcess::startProcessDetached(QStringLiteral("/no/such/program"), &pid));
        QVERIFY(!CProcess::startProcess(QStringLiteral("/no/such/program"), QStringList(), &pid));
        // No place for the pid is fine.
        QVERIFY(CProcess::startProcessDetached(QStringLiteral("/bin/true"), nullptr));
    }

    // The arguments reach the program one by one, whatever they contain.
    void argumentsArePassedAsIs()
    {
        TestSupport::TempDir dir;
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        // With -c, sh takes the argument after the script as $0, here the output file, and the
        // rest as "$@". printf repeats its format for each of them, so the four arguments give "a
        // b|", "$(touch pwned)|", ";x|" and, for the empty one, "|".
        const QStringList args = {QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\" > \"$0\""), out,
            QStringLiteral("a b"), QStringLiteral("$(touch pwned)"), QStringLiteral(";x"), QString()};
        qint64 pid = 0;
        QVERIFY(CProcess::startProcessDetached(QStringLiteral("/bin/sh"), args, dir.path(), &pid));
        QVERIFY(pid > 0);
        QTRY_COMPARE(TestSupport::readFile(out), QByteArray("a b|$(touch pwned)|;x||"));
        // The child's working folder is the temporary one, so an executed "touch pwned" would have
        // left its file here.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    }

    void workingFolder()
    {
        TestSupport::TempDir dir;
        qint64 pid = 0;
        QVERIFY(CProcess::startProcessDetached(QStringLiteral("/bin/sh"),
            QStringList() << QStringLiteral("-c") << QStringLiteral("pwd > here"), dir.path(), &pid));
        // The temporary path may lead through a link, so the canonical path is compared, as bytes
        // like the file's content.
        QTRY_COMPARE(TestSupport::readFile(dir.filePath(QStringLiteral("here"))).trimmed(),
            QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath()));
    }

    void attachedChild()
    {
        qint64 pid = 0;
        QVERIFY(CProcess::startProcess(
            QStringLiteral("/bin/sleep"), QStringList() << QStringLiteral("60"), &pid));
        QVERIFY(pid > 0);
        // startSleeper() is not used here, so the pid is entered by hand for cleanup().
        m_Started << pid;
        QVERIFY(CProcess::isProcessRunning(pid, QStringLiteral("sleep"), me()));
        QVERIFY(CProcess::stopProcess(pid));
        // Reaped or not yet, an ended child no longer counts as running.
        QVERIFY(CProcess::waitForProcessFinished(pid, 5000));
    }

    void waitTimes()
    {
        TestSupport::TempDir dir;
        const qint64 pid = startSleeper(dir.path(), QString());
        QVERIFY(CProcess::waitForProcessStarted(pid, 5000));
        QVERIFY(CProcess::waitForProcessStarted(pid, 0));
        QVERIFY(CProcess::waitForProcessStarted(pid, -1));
        // A time of 0 still makes one check, which finds the sleeper alive.
        QVERIFY(!CProcess::waitForProcessFinished(pid, 0));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!CProcess::waitForProcessFinished(pid, 250)); // two checks, one pause
        QVERIFY(timer.elapsed() >= 100);

        QVERIFY(CProcess::stopProcess(pid));
        QVERIFY(CProcess::waitForProcessFinished(pid, -1));
        // A pid that is gone answers at the first check, without pausing.
        timer.restart();
        QVERIFY(CProcess::waitForProcessFinished(pid, 30000));
        QVERIFY(timer.elapsed() < 100);
        QVERIFY(!CProcess::waitForProcessStarted(pid, 50));
    }

    void ownProcess()
    {
        const qint64 pid = QCoreApplication::applicationPid();
        // The name is taken from argv[0], the same source the checks go by, so it holds under
        // whatever name the test was started.
        const QString name = QFileInfo(QCoreApplication::arguments().first()).fileName();
        QVERIFY(CProcess::isProcessRunning(pid, name, me()));
        QList<qint64> pids;
        QVERIFY(CProcess::findProcess(name, pids, me(), QString()));
        QVERIFY(pids.contains(pid));
    }

    // A process of another user: kill(pid, 0) fails with EPERM, getsid
    // still finds it, so it counts as alive.
    void otherUsersProcess()
    {
        if (::geteuid() != 0) {
            // Process 1 belongs to root.
            QVERIFY(CProcess::isProcessRunning(1));
            return;
        }
        // Taken before the fork, because getpid() in the child would give the child's own pid.
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The group goes first: once the user is no longer root, setgid() would be refused.
            // Exit code 3 tells this failure from a failed check, which gives 1.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            const bool alive = CProcess::isProcessRunning(parent);
            const bool owner = CProcess::isProcessRunning(parent, QString(), QStringLiteral("root"));
            const bool notOwner = CProcess::isProcessRunning(parent, QString(), QStringLiteral("nobody"));
            ::_exit(alive && owner && !notOwner ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The exit code has a meaning only if the child ended by itself and not by a signal.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

// Supplies a main() with a QCoreApplication, whose pid and arguments ownProcess() reads.
QTEST_GUILESS_MAIN(tst_Process)
#include "tst_process.moc"
