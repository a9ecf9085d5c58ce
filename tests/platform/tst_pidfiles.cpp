#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "app/CPID.h"
#include "system/CProcess.h"
#include "system/IPlatformPaths.h"
#include "system/linux/CQuorvexLauncherLinuxPrivate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

namespace {

// A pid folder handed in, as the global data hands in its own.
class CGivenPaths : public IPlatformPaths
{
public:
    explicit CGivenPaths(const QString &pids)
        : m_Pids(pids)
    {
    }
    QString pidFolder() const override { return m_Pids; }
    QString instanceChannelFolder() const override { return QString(); }
    QString folderIconFile(int) const override { return QString(); }

private:
    QString m_Pids;
};

} // namespace

// Pid files in a private pid folder, with real processes behind them: live
// instances (a process started under the name "Quorvex"), other programs,
// dead pids, stray names and our own pid.
class tst_PidFiles : public QObject
{
    Q_OBJECT

private:
    QList<qint64> m_Started;
    TestSupport::TempDir m_Home;

    qint64 startAs(const QString &folder, const QString &name)
    {
        const QString program = folder + QLatin1Char('/') + name;
        if (!QFile::exists(program) && !QFile::link(QStringLiteral("/bin/sleep"), program))
            return 0;
        qint64 pid = 0;
        if (!CProcess::startProcessDetached(program, QStringList() << QStringLiteral("60"), &pid))
            return 0;
        m_Started << pid;
        // Until exec has happened /proc still shows the parent's program.
        if (!QTest::qWaitFor(
                [pid, name]() { return CProcess::isProcessRunning(pid, name, QString()); }, 5000))
            return 0;
        return pid;
    }

    // A pid that surely belonged to a process that has ended.
    static qint64 deadPid()
    {
        QProcess p;
        p.start(QStringLiteral("/bin/true"), QStringList());
        if (!p.waitForStarted())
            return 0;
        const qint64 pid = p.processId();
        p.waitForFinished();
        return pid;
    }

    static QString pidFile(const QString &folder, qint64 pid)
    {
        return QStringLiteral("%1/qv2_%2.pid").arg(folder).arg(pid);
    }

private slots:
    void initTestCase()
    {
        // The global data's pid folder lies below HOME.
        QVERIFY(m_Home.isValid());
        qputenv("HOME", QFile::encodeName(m_Home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Home.filePath(QStringLiteral(".config"))));
    }

    void cleanup()
    {
        for (qint64 pid : qAsConst(m_Started))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        m_Started.clear();
    }

    void noPidFiles()
    {
        TestSupport::TempDir dir;
        QVERIFY(!CQuorvexLauncherLinuxPrivate(dir.path()).isInstanceRunning());
        QVERIFY(!CQuorvexLauncherLinuxPrivate(dir.filePath(QStringLiteral("missing"))).isInstanceRunning());
    }

    void deadPidIsRemoved()
    {
        TestSupport::TempDir dir;
        const qint64 pid = deadPid();
        QVERIFY(pid > 0);
        const QString path = pidFile(dir.path(), pid);
        QVERIFY(TestSupport::writeFile(path, "Quorvex"));
        QVERIFY(!CQuorvexLauncherLinuxPrivate(dir.path()).isInstanceRunning());
        QVERIFY(!QFile::exists(path));
    }

    // The pid was reused by another program: its name goes into the file, no
    // line says "Quorvex", the file goes.
    void otherProgramIsRemoved()
    {
        TestSupport::TempDir dir;
        const qint64 pid = startAs(dir.path(), QStringLiteral("sleeper"));
        QVERIFY(pid > 0);
        const QString path = pidFile(dir.path(), pid);
        QVERIFY(TestSupport::writeFile(path, "Quorvex"));
        CQuorvexLauncherLinuxPrivate launcher(dir.path());
        QVERIFY(launcher.isProcessRunning(pid, path));
        QCOMPARE(TestSupport::readFile(path), QByteArray("sleeper\n"));
        QVERIFY(!launcher.isInstanceRunning());
        QVERIFY(!QFile::exists(path));
    }

    // Without a folder of its own the launcher reads the one handed in, and with none it looks at
    // nothing (above all not at the working folder); the global data hands in its own when made.
    void pidFolderHandedIn_data()
    {
        QTest::addColumn<bool>("handedIn");
        QTest::addColumn<bool>("running");
        QTest::newRow("handed in") << true << true;
        QTest::newRow("none") << false << false;
    }
    void pidFolderHandedIn()
    {
        QFETCH(bool, handedIn);
        QFETCH(bool, running);
        TestSupport::TempDir dir;
        const QString pids = dir.filePath(QStringLiteral("pid"));
        QVERIFY(QDir().mkpath(pids));
        const qint64 pid = startAs(dir.path(), QStringLiteral("Quorvex"));
        QVERIFY(pid > 0);
        QVERIFY(TestSupport::writeFile(pidFile(pids, pid), "Quorvex"));
        // A stale pid file in the working folder stays where it is.
        const QString stray = pidFile(QDir::currentPath(), 999999998);
        QVERIFY(TestSupport::writeFile(stray, "Quorvex"));

        const IPlatformPaths *before = IPlatformPaths::current();
        CGivenPaths given(pids);
        IPlatformPaths::handIn(handedIn ? &given : nullptr);
        TestSupport::LogCapture log;
        const bool found = CQuorvexLauncherLinuxPrivate().isInstanceRunning();
        IPlatformPaths::handIn(before);
        const bool strayKept = QFile::exists(stray);
        QFile::remove(stray);
        QCOMPARE(found, running);
        QVERIFY(strayKept);
        QCOMPARE(log.contains(QStringLiteral("no pid folder handed in")), !handedIn);
    }

    void globalDataHandsInItsFolder()
    {
        CGlobalData *data = QV2GlobalData();
        QVERIFY(IPlatformPaths::current());
        QCOMPARE(IPlatformPaths::current()->pidFolder(), data->localPidFolder(true));
        QCOMPARE(
            IPlatformPaths::current()->instanceChannelFolder(), data->getQuorvexApplicationSupportFolder());
    }

    void liveInstanceIsFound()
    {
        TestSupport::TempDir dir;
        const QString pids = dir.filePath(QStringLiteral("pid"));
        QVERIFY(QDir().mkpath(pids));
        const qint64 pid = startAs(dir.path(), QStringLiteral("Quorvex"));
        QVERIFY(pid > 0);
        const QString live = pidFile(pids, pid);
        QVERIFY(TestSupport::writeFile(live, "Quorvex"));
        // Sorts after the live one and is never looked at.
        const QString later = pidFile(pids, 999999999);
        QVERIFY(TestSupport::writeFile(later, "Quorvex"));

        QVERIFY(CQuorvexLauncherLinuxPrivate(pids).isInstanceRunning());
        QCOMPARE(TestSupport::readFile(live), QByteArray("Quorvex\n"));
        QCOMPARE(TestSupport::readFile(later), QByteArray("Quorvex"));
    }

    // A name that yields no pid says nothing about other instances: the scan
    // goes on past it and leaves it alone.
    void strayFilesDoNotEndTheScan_data()
    {
        QTest::addColumn<QString>("stray");
        QTest::newRow("no digits") << QStringLiteral("qv2_.pid");
        QTest::newRow("sign") << QStringLiteral("qv2_-5.pid");
        QTest::newRow("too long for 64 bits") << QStringLiteral("qv2_00099999999999999999999999.pid");
    }
    void strayFilesDoNotEndTheScan()
    {
        QFETCH(QString, stray);
        TestSupport::TempDir dir;
        const QString pids = dir.filePath(QStringLiteral("pid"));
        QVERIFY(QDir().mkpath(pids));
        const QString strayPath = pids + QLatin1Char('/') + stray;
        QVERIFY(TestSupport::writeFile(strayPath, "Quorvex"));
        CQuorvexLauncherLinuxPrivate launcher(pids);
        QVERIFY(!launcher.isInstanceRunning());
        QVERIFY(QFile::exists(strayPath));

        const qint64 pid = startAs(dir.path(), QStringLiteral("Quorvex"));
        QVERIFY(pid > 0);
        QVERIFY(TestSupport::writeFile(pidFile(pids, pid), "Quorvex"));
        QVERIFY(launcher.isInstanceRunning());
        QVERIFY(QFile::exists(strayPath));
    }

    // A file with our own pid is a leftover of an earlier process, never
    // another instance.
    void ownPidIsNotAnotherInstance()
    {
        TestSupport::TempDir dir;
        const QString path = pidFile(dir.path(), QCoreApplication::applicationPid());
        QVERIFY(TestSupport::writeFile(path, "Quorvex"));
        QVERIFY(!CQuorvexLauncherLinuxPrivate(dir.path()).isInstanceRunning());
        QVERIFY(!QFile::exists(path));
    }

    void mixedFolder()
    {
        TestSupport::TempDir dir;
        const QString pids = dir.filePath(QStringLiteral("pid"));
        QVERIFY(QDir().mkpath(pids));
        const qint64 dead = deadPid();
        const qint64 other = startAs(dir.path(), QStringLiteral("sleeper"));
        QVERIFY(dead > 0 && other > 0);
        QVERIFY(TestSupport::writeFile(pidFile(pids, dead), "Quorvex"));
        QVERIFY(TestSupport::writeFile(pidFile(pids, other), "Quorvex"));
        QVERIFY(TestSupport::writeFile(pids + QStringLiteral("/unrelated.txt"), "Quorvex"));
        QVERIFY(!CQuorvexLauncherLinuxPrivate(pids).isInstanceRunning());
        QCOMPARE(QDir(pids).entryList(QDir::Files), QStringList() << QStringLiteral("unrelated.txt"));
    }

    void invalidPid()
    {
        TestSupport::TempDir dir;
        CQuorvexLauncherLinuxPrivate launcher(dir.path());
        QVERIFY(!launcher.isProcessRunning(0, dir.filePath(QStringLiteral("qv2_0.pid"))));
        QVERIFY(!launcher.isProcessRunning(-3, dir.filePath(QStringLiteral("qv2_0.pid"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("qv2_0.pid"))));
    }

    void uniqueNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("guid") << QStringLiteral("Quorvex-{0D18050A-C15E-481c-8134-C6EE4A0B8160}");
        QTest::newRow("odd") << QStringLiteral(" a/b\\c \u00e4 ");
    }
    void uniqueNames()
    {
        QFETCH(QString, name);
        CQuorvexLauncherLinuxPrivate launcher(QStringLiteral("/nonexistent"));
        QString out = QStringLiteral("x");
        QVERIFY(launcher.createSystemUniqueName(name, out));
        QCOMPARE(out, name);
        out = QStringLiteral("x");
        QVERIFY(launcher.createDesktopUniqueName(name, out));
        QCOMPARE(out, name);
        out = QStringLiteral("x");
        QVERIFY(launcher.createSessionUniqueName(name, out));
        QCOMPARE(out, name);
        out = QStringLiteral("x");
        QVERIFY(launcher.createTrusteeUniqueName(name, out));
        QCOMPARE(out, name);
    }

    void writerAndReader()
    {
        TestSupport::TempDir dir;
        CPID pid(dir.path());
        QVERIFY(pid.getPidFilePath().isEmpty());
        QVERIFY(pid.create());
        const QString expected = pidFile(dir.path(), QCoreApplication::applicationPid());
        QCOMPARE(pid.getPidFilePath(), expected);
        QCOMPARE(TestSupport::readFile(expected), QByteArray("Quorvex"));
        // Written again over older content.
        QVERIFY(TestSupport::writeFile(expected, "something much longer than the word"));
        QVERIFY(pid.create());
        QCOMPARE(TestSupport::readFile(expected), QByteArray("Quorvex"));

        CPID nowhere(dir.filePath(QStringLiteral("missing/folder")));
        QVERIFY(!nowhere.create());
    }

    // The writer and the test meet in the global data's pid folder.
    void globalDataPidFolder()
    {
        const QString folder = QV2GlobalData()->localPidFolder(true);
        QVERIFY(folder.startsWith(m_Home.path()));
        CPID pid;
        QVERIFY(pid.create());
        QCOMPARE(pid.getPidFilePath(),
            folder + QStringLiteral("qv2_%1.pid").arg(QCoreApplication::applicationPid()));
        QVERIFY(QFile::exists(pid.getPidFilePath()));

        CQuorvexLauncherLinuxPrivate launcher;
        QVERIFY(!launcher.isInstanceRunning()); // our own file is no other instance

        TestSupport::TempDir dir;
        const qint64 other = startAs(dir.path(), QStringLiteral("Quorvex"));
        QVERIFY(other > 0);
        QVERIFY(TestSupport::writeFile(folder + QStringLiteral("qv2_%1.pid").arg(other), "Quorvex"));
        QVERIFY(launcher.isInstanceRunning());
    }
};

QTEST_GUILESS_MAIN(tst_PidFiles)
#include "tst_pidfiles.moc"
