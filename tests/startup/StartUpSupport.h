#pragma once

// Runs the real program as a subprocess on a private user folder: a HOME of
// its own (short, for the server socket), its own runtime folder, offscreen.

#include "TestDatabase.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <memory>

namespace StartUpSupport {

// The folder of the programs: beside the test (app/bin), or given.
inline QString programFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("QV_PROGRAM_DIR");
    return fromEnvironment.isEmpty() ? QCoreApplication::applicationDirPath() : fromEnvironment;
}

// Waits in an event loop (never a busy spin) until `done` holds or the bound passes.
template <class Condition> bool waitFor(Condition done, int boundMs, int stepMs = 50)
{
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

class Installation
{
public:
    Installation()
    {
        if (m_Dir.isValid()) {
            QDir().mkpath(runtimeFolder());
            QFile::setPermissions(
                runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
    ~Installation() { stopServer(); }

    bool isValid() const { return m_Dir.isValid(); }
    QString home() const { return m_Dir.path(); }
    QString userFolder() const { return home() + QStringLiteral("/.qv2/"); }
    QString runtimeFolder() const { return home() + QStringLiteral("/run"); }
    QString dataFolder() const { return userFolder() + QStringLiteral("mysql/data"); }
    QString pidFolder() const { return userFolder() + QStringLiteral("pid/"); }
    QString logFolder() const { return userFolder() + QStringLiteral("logs/"); }
    QString settingsFile() const { return home() + QStringLiteral("/.config/Quorvex/Quorvex.ini"); }
    QString outputFile() const { return home() + QStringLiteral("/program-output.log"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), home());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        return env;
    }

    // A process of the given program of the build, with its output in a file
    // (a database server it starts must not hold the test runner's pipe).
    std::unique_ptr<QProcess> process(const QString &program, const QStringList &arguments) const
    {
        std::unique_ptr<QProcess> p(new QProcess());
        p->setProgram(programFolder() + QLatin1Char('/') + program);
        p->setArguments(arguments);
        p->setProcessEnvironment(environment());
        p->setWorkingDirectory(home());
        p->setStandardInputFile(QProcess::nullDevice());
        p->setStandardOutputFile(outputFile(), QIODevice::Append);
        p->setStandardErrorFile(outputFile(), QIODevice::Append);
        return p;
    }

    // Runs a program to its end; its exit code, or -1 when it did not end in time. The bound is a
    // ceiling for a hang, not a measure: a loaded machine may need minutes.
    int run(const QString &program, const QStringList &arguments, int boundMs = 300000) const
    {
        std::unique_ptr<QProcess> p = process(program, arguments);
        p->start();
        if (!p->waitForStarted(10000))
            return -1;
        // Servers a test runs in its own thread keep answering meanwhile.
        if (!waitFor([&p]() { return p->state() == QProcess::NotRunning; }, boundMs, 20)) {
            p->kill();
            p->waitForFinished(5000);
            return -1;
        }
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    }

    // After the program wrote its settings back: its "general" group is made
    // readable again, the other settings stay.
    void restoreGeneralGroup() const
    {
        QFile file(settingsFile());
        if (!file.open(QIODevice::ReadOnly))
            return;
        QByteArray text = file.readAll();
        file.close();
        text.replace("[%General]", "[%67eneral]");
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    }

    // The outside services the settings do not name go to a closed local port
    // (the local account takes the registration server from there).
    void keepServicesLocal() const
    {
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QFile file(settingsFile());
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        const QByteArray lines = TestSupport::closedServiceLines(text);
        if (!lines.isEmpty() && file.open(QIODevice::Append))
            file.write(lines);
    }

    // A local user in the start-up file, so that the start needs no registration.
    bool addLocalAccount() const
    {
        keepServicesLocal();
        return run(QStringLiteral("QuorvexLocalAccount"), {}) == 0;
    }

    // Whether the program runs with its GUI. Written as the INI reader reads
    // the program's "general" group back (a plain "[general]" section is the
    // INI format's top level); set again before every start. Without
    // `closeServices` the outside services keep the program's own defaults, as
    // a person's installation has them.
    void setStartGUI(bool on, const QByteArray &moreSettings = QByteArray(), bool closeServices = true) const
    {
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        QFile file(settingsFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray("[%67eneral]\nstartGUI=") + (on ? "true" : "false") + "\n"
                + (closeServices ? TestSupport::closedServiceLines(moreSettings) : QByteArray()) + "\n"
                + moreSettings);
    }

    // The fresh data folder of the shared fixture, so the server starts warm.
    bool copyFixtureDataFolder() const
    {
        const TestDatabase::FixtureServer fixture = TestDatabase::fixtureServer();
        if (!fixture.isValid() || !QFileInfo(fixture.templateData).isDir())
            return false;
        return TestDatabase::copyTree(fixture.templateData, dataFolder());
    }

    QStringList pidFiles() const
    {
        return QDir(pidFolder()).entryList(QStringList() << QStringLiteral("qv2_*.pid"), QDir::Files);
    }

    // Everything the running program logged so far, all threads. A log that grew past its bound
    // was rotated to "name.log.1", "name.log.2", ...: those are read too, oldest first, or what a
    // busy run logged early would be missed by a quiet one's reading.
    QString logText() const
    {
        QString text;
        QDirIterator it(logFolder(), QStringList() << QStringLiteral("*.log"), QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QStringList parts;
            for (int i = 1;; ++i) {
                const QString rotated = path + QLatin1Char('.') + QString::number(i);
                if (!QFileInfo::exists(rotated))
                    break;
                parts.prepend(rotated);
            }
            parts << path;
            for (const QString &part : parts) {
                QFile file(part);
                if (file.open(QIODevice::ReadOnly))
                    text += QString::fromUtf8(file.readAll());
            }
        }
        return text;
    }

    // The program reached its event loop: the start-up event arrived. Its
    // pid file is written after the previous run's logs were moved aside, so
    // only this run's log is read. A loaded machine starts slowly but keeps
    // writing logs (the program's, the database server's) while it does: the
    // wait gives up only after `idleMs` without a new line anywhere.
    bool waitUntilRunning(QProcess &p, int idleMs = 180000) const
    {
        const QString pidFile = pidFolder() + QStringLiteral("qv2_%1.pid").arg(p.processId());
        QElapsedTimer sinceLastCheck;
        sinceLastCheck.start();
        bool started = false;
        const auto done = [&]() {
            if (p.state() != QProcess::Running)
                return true;
            // Reading every log is not free: look at most every 50 ms.
            if (sinceLastCheck.elapsed() >= 50) {
                sinceLastCheck.restart();
                started = QFileInfo::exists(pidFile)
                    && logText().contains(QStringLiteral("received StartUpEvent ..."));
            }
            return started;
        };
        return TestSupport::waitWhileProgressing(
                   done, [this]() { return logBytes(); }, idleMs, 15 * 60000)
            && p.state() == QProcess::Running;
    }

    // The bytes the program and its database server have logged so far.
    qint64 logBytes() const
    {
        qint64 bytes = QFileInfo(outputFile()).size();
        for (const QString &folder : {logFolder(), dataFolder()}) {
            QDirIterator it(
                folder, QStringList() << QStringLiteral("*.log") << QStringLiteral("*.err"), QDir::Files);
            while (it.hasNext())
                bytes += QFileInfo(it.next()).size();
        }
        return bytes;
    }

    QList<qint64> serverProcesses() const { return TestDatabase::processesOn(dataFolder()); }

    // Last resort after a failed test: no server of this folder stays.
    void stopServer() const
    {
        for (qint64 pid : serverProcesses())
            ::kill(pid_t(pid), SIGKILL);
    }

private:
    TestDatabase::ShortTempDir m_Dir;
};

// Sends a signal and waits (bounded) for the process to end; its exit code,
// or -1 when it did not end normally in time.
inline int signalAndWait(QProcess &p, int signalNumber, int boundMs = 60000)
{
    ::kill(pid_t(p.processId()), signalNumber);
    if (!p.waitForFinished(boundMs)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace StartUpSupport
