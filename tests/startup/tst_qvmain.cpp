// The program as a whole, started as a subprocess on private user folders:
// single instance, command-line words, pid file, exit codes, and the orderly
// stop on SIGTERM that leaves no database server behind, and a start whose
// database server cannot come up.

#include "StartUpSupport.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>

using StartUpSupport::Installation;
using StartUpSupport::signalAndWait;
using StartUpSupport::waitFor;

namespace {

const int cServerGoneBoundMs = 30000;

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

class TestQVMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString program = StartUpSupport::programFolder() + QStringLiteral("/Quorvex");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not built")));
    }

    // "shutdown" in any letter case ends at once with 0, before any pid
    // file, log or database exists.
    void shutdownWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("lower") << QStringLiteral("shutdown");
        QTest::newRow("mixed") << QStringLiteral("ShutDown");
        QTest::newRow("after other words") << QStringLiteral("-psn_0_1234 SHUTDOWN");
    }
    void shutdownWord()
    {
        QFETCH(QString, word);
        Installation inst;
        QVERIFY(inst.isValid());
        QCOMPARE(inst.run(QStringLiteral("Quorvex"), word.split(QLatin1Char(' '))), 0);
        QVERIFY(inst.pidFiles().isEmpty());
        QVERIFY(!QFileInfo::exists(inst.logFolder() + QStringLiteral("log.log")));
        QVERIFY(!QFileInfo::exists(inst.dataFolder()));
    }

    // Without a user and without the GUI no registration can run: the start
    // ends with 1 before the database server is started, and leaves no pid file.
    void noUserWithoutGUI()
    {
        Installation inst;
        QVERIFY(inst.isValid());
        inst.setStartGUI(false);
        QCOMPARE(inst.run(QStringLiteral("Quorvex"), {}), 1);
        QVERIFY(inst.pidFiles().isEmpty());
        QVERIFY(inst.serverProcesses().isEmpty());
        QVERIFY(inst.logText().contains(QStringLiteral("no registration without the GUI")));
    }

    // A version the registration server marked as expired is told at every
    // start until an upgrade has run: the start ends with 1 before the
    // database server starts, and the mark stays.
    void expiredVersionStaysExpired()
    {
        Installation inst;
        QVERIFY(inst.isValid());
        QVERIFY(inst.addLocalAccount());
        for (int round = 0; round < 2; ++round) {
            if (round == 0)
                inst.setStartGUI(false, "[communication]\nversionExpired=true\n");
            else
                inst.restoreGeneralGroup();
            QCOMPARE(inst.run(QStringLiteral("Quorvex"), {}), 1);
            QVERIFY(inst.pidFiles().isEmpty());
            QVERIFY(inst.serverProcesses().isEmpty());
            QVERIFY(readAll(inst.settingsFile()).contains(QStringLiteral("versionExpired=true")));
        }
    }

    // A pid file that cannot be written ends the process with 2 before any step.
    void pidFileNotWritable()
    {
        Installation inst;
        QVERIFY(inst.isValid());
        QVERIFY(inst.addLocalAccount());
        // A file where the pid folder belongs: no pid file can be made, also as root.
        QVERIFY(QDir().mkpath(inst.userFolder()));
        QFile blocker(inst.userFolder() + QStringLiteral("pid"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(inst.run(QStringLiteral("Quorvex"), {}), 2);
        QVERIFY(inst.serverProcesses().isEmpty());
    }

    // First start on an empty folder: the database is created, the program
    // runs, a second start wakes it and ends with 1, and SIGTERM (or
    // SIGINT) stops it in order: exit 0, pid file gone, server gone. A
    // restart on the existing installation backs up the previous logs.
    void startRunStop_data()
    {
        QTest::addColumn<bool>("gui");
        QTest::addColumn<bool>("warm");
        QTest::addColumn<int>("stopSignal");
        QTest::newRow("gui, new data folder, SIGTERM") << true << false << int(SIGTERM);
        QTest::newRow("no gui, warm, SIGTERM") << false << true << int(SIGTERM);
        QTest::newRow("gui, warm, SIGINT") << true << true << int(SIGINT);
    }
    void startRunStop()
    {
        QFETCH(bool, gui);
        QFETCH(bool, warm);
        QFETCH(int, stopSignal);
        Installation inst;
        QVERIFY(inst.isValid());
        QVERIFY(inst.addLocalAccount());
        if (warm && !inst.copyFixtureDataFolder())
            QSKIP("no fixture data folder to start from");

        for (int round = 0; round < 2; ++round) {
            inst.setStartGUI(gui);
            std::unique_ptr<QProcess> program = inst.process(QStringLiteral("Quorvex"), {});
            program->start();
            QVERIFY(program->waitForStarted(10000));
            QVERIFY2(inst.waitUntilRunning(*program), qPrintable(readAll(inst.outputFile()).right(3000)));

            const QStringList pids = inst.pidFiles();
            QCOMPARE(pids, QStringList() << QStringLiteral("qv2_%1.pid").arg(program->processId()));
            QCOMPARE(readAll(inst.pidFolder() + pids.first()), QStringLiteral("Quorvex"));
            QVERIFY(!inst.serverProcesses().isEmpty());

            if (round == 0) {
                // A second start wakes the running one and ends with 1.
                QCOMPARE(inst.run(QStringLiteral("Quorvex"), {}), 1);
                QCOMPARE(inst.pidFiles().size(), 1);
            }

            const int stopped = signalAndWait(*program, stopSignal);
            QVERIFY2(stopped == 0,
                qPrintable(QStringLiteral("exit %1 (status %2, code %3): %4")
                               .arg(stopped)
                               .arg(int(program->exitStatus()))
                               .arg(program->exitCode())
                               .arg(readAll(inst.outputFile()).right(3000))));
            QVERIFY(inst.pidFiles().isEmpty());
            QVERIFY(waitFor([&]() { return inst.serverProcesses().isEmpty(); }, cServerGoneBoundMs));
        }
        // The first run's logs were set aside at the second start.
        QVERIFY(QDir(inst.userFolder() + QStringLiteral("logs_backup"))
                    .entryList(QStringList() << QStringLiteral("old_*_logs.zip"), QDir::Files)
                    .size()
            >= 1);
    }

    // A stop asked for while the start-up steps still run is kept and acted
    // on once the event loop runs: the program still ends in order.
    void stopDuringStartUp()
    {
        Installation inst;
        QVERIFY(inst.isValid());
        QVERIFY(inst.addLocalAccount());
        if (!inst.copyFixtureDataFolder())
            QSKIP("no fixture data folder to start from");
        std::unique_ptr<QProcess> program = inst.process(QStringLiteral("Quorvex"), {});
        program->start();
        QVERIFY(program->waitForStarted(10000));
        // The pid file is written before the steps run.
        QVERIFY(waitFor([&]() { return !inst.pidFiles().isEmpty(); }, 60000));
        const int stopped = signalAndWait(*program, SIGTERM, 180000);
        QVERIFY2(stopped == 0,
            qPrintable(QStringLiteral("exit %1 (status %2, code %3): %4")
                           .arg(stopped)
                           .arg(int(program->exitStatus()))
                           .arg(program->exitCode())
                           .arg(readAll(inst.outputFile()).right(3000))));
        QVERIFY(inst.pidFiles().isEmpty());
        QVERIFY(waitFor([&]() { return inst.serverProcesses().isEmpty(); }, cServerGoneBoundMs));
    }

    // A stop asked for while a dialog of the start waits for an answer (the registration wizard
    // of a first start, shown before its own loop runs) ends the dialog and the program in order,
    // with 0, as a stop with any other dialog open does.
    void stopWithADialogOpen()
    {
        Installation inst;
        QVERIFY(inst.isValid());
        inst.setStartGUI(true);
        std::unique_ptr<QProcess> program = inst.process(QStringLiteral("Quorvex"), {});
        program->start();
        QVERIFY(program->waitForStarted(10000));
        // The wizard is being made: its controller looked for a set-up file.
        QVERIFY2(waitFor(
                     [&]() {
                         return program->state() != QProcess::Running
                             || inst.logText().contains(QStringLiteral("no set-up file"));
                     },
                     120000),
            qPrintable(readAll(inst.outputFile()).right(3000)));
        QCOMPARE(program->state(), QProcess::Running);
        const int stopped = signalAndWait(*program, SIGTERM);
        QVERIFY2(stopped == 0,
            qPrintable(
                QStringLiteral("exit %1: %2").arg(stopped).arg(readAll(inst.outputFile()).right(3000))));
        QVERIFY(inst.logText().contains(QStringLiteral("closing the dialog")));
        QVERIFY(inst.pidFiles().isEmpty());
        QVERIFY(inst.serverProcesses().isEmpty());
    }

    // A database server that cannot come up (another process holds its data
    // folder) ends the start with 1 and the server's own cause in the log,
    // instead of waiting before the event loop; nothing stays running.
    void databaseThatCannotStartEndsTheStart()
    {
        Installation inst;
        QVERIFY(inst.isValid());
        QVERIFY(inst.addLocalAccount());
        if (!inst.copyFixtureDataFolder())
            QSKIP("no fixture data folder to start from");
        inst.setStartGUI(false);
        QFile control(inst.dataFolder() + QStringLiteral("/aria_log_control"));
        QVERIFY(control.open(QIODevice::ReadWrite));
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(control.handle(), F_SETLK, &lock), 0);

        QCOMPARE(inst.run(QStringLiteral("Quorvex"), {}, 300000), 1);
        const QString log = inst.logText();
        const int cause = log.indexOf(QStringLiteral("the database server does not start:"));
        QVERIFY(cause >= 0);
        const QString line = log.mid(cause, log.indexOf(QLatin1Char('\n'), cause) - cause);
        QVERIFY2(
            line.contains(QStringLiteral("the database server ended during its start")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("aria control file")), qPrintable(line));
        QVERIFY(inst.pidFiles().isEmpty());
        QVERIFY(inst.serverProcesses().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestQVMain)
#include "tst_qvmain.moc"
