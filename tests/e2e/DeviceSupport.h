#pragma once

// Two devices end to end: each device is its own process of the test device
// program (the whole main program plus a test-only control channel), with its
// own HOME, user folder, private database server and space folders; the test
// drives it through the control channel and changes files as a user would.

#include "StartUpSupport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace E2E {

// A space folder as a user sees it: relative path -> "D" for a folder, or
// "F <size> <md5>" for a file. The hidden folder ".quorvex" and placeholders
// (names ending in ".quorvex") are left out; links are not followed.
typedef QMap<QString, QString> TTree;
TTree spaceTree(const QString &root);
// The first difference of two trees, for a failure message; empty when equal.
QString treeDifference(const TTree &a, const TTree &b);

class CDevice
{
public:
    // `user`: the local account of the device; `name`: its device name.
    CDevice(const QString &user, const QString &name);
    ~CDevice();

    CDevice(const CDevice &) = delete;
    CDevice &operator=(const CDevice &) = delete;

    // The local account, the settings (no GUI unless showWindow() asked for it) and a fresh data
    // folder; false with the reason.
    bool prepare(QString &error);
    // Before prepare(): the program runs with its whole GUI, on the X display given (a virtual
    // one), or on Qt's offscreen platform when it is empty.
    void showWindow(const QString &display)
    {
        m_Window = true;
        m_Display = display;
    }
    // Before prepare(): no local account is made; the program's first start shows the
    // registration wizard (startToTheWizard()).
    void registerThroughTheWizard() { m_ThroughTheWizard = true; }
    // Before prepare(): the settings name no outside service (the harness points them at a closed
    // local port otherwise): the installation is a person's, with the program's own defaults.
    void keepDefaultServices() { m_DefaultServices = true; }
    QString name() const { return m_Name; }
    // Starts the program and waits (bounded) until its core runs and the control channel answers.
    bool start(QString &error);
    // Starts the program and waits (bounded) only until the control channel answers, before the
    // start-up steps; then waitForCore() once the person has finished the registration wizard.
    bool startToTheWizard(QString &error);
    bool waitForCore(QString &error);
    // The orderly stop (SIGTERM): true when the program ended with 0 and its database server is gone.
    bool stop();
    // The program ends by itself (the user quit it): true when it ended with 0 within the bound
    // and its database server is gone.
    bool waitForEnd(int boundMs);
    // SIGKILL: the program dies at once; its database server may go on running.
    void kill();
    bool isRunning() const;
    // The program's process id and its database server's (0 / empty when not running).
    qint64 processId() const { return m_Process ? m_Process->processId() : 0; }
    QList<qint64> serverProcesses() const { return m_Installation.serverProcesses(); }
    // A database server the program started again while it runs is ended with the test program too.
    void guardServerAgain() { guardServer(); }
    // The process id in the device's file-system daemon's pid file (0 when there is none).
    qint64 daemonProcessId() const;
    // The file-system daemon's runtime folder, its one argument.
    QString daemonFolder() const { return m_Installation.runtimeFolder() + QStringLiteral("/quorvex"); }

    // One request on the control channel; its answer, or {"ok":false} when none came in time.
    // serveMeanwhile: this process's own servers (the depot's proxy) keep answering while it waits.
    QJsonObject command(const QJsonObject &request, int boundMs = 60000, bool serveMeanwhile = false);
    // Creates (isNew) or joins a space through a space access file; its local id, 0 on failure.
    // A new space whose description names its depot ("depot") is created by the device; the
    // values a joining device needs are then written into `space`.
    quint32 addSpace(bool isNew, QJsonObject &space, QString &error);
    // A space fully described by the caller (an access file's values).
    quint32 addSpace(bool isNew, const QJsonObject &space, QString &error)
    {
        QJsonObject copy = space;
        return addSpace(isNew, copy, error);
    }
    // Asks for a scan of the whole space at once (what the periodic scan does in time).
    bool requestScan(quint32 spaceID);
    bool syncNow();

    // Runs a helper program in the device's user folder while the test's event loop goes on (the
    // servers it talks to live in the test process); its exit code, -1 when it did not end in time.
    int runHelper(const QString &program, const QStringList &arguments, int boundMs = 120000);
    QString settingsFile() const { return m_Installation.settingsFile(); }

    QString user() const { return m_User; }
    QString home() const { return m_Installation.home(); }
    // Where this device's space folders are made.
    QString spacesBase() const { return home() + QStringLiteral("/spaces"); }
    QString spaceRoot(quint32 spaceID);
    QString logText() const { return m_Installation.logText(); }
    // The tail of the program's output and log, for a failure message.
    QString diagnostics() const;

    // The device's own database (its server runs while the program does).
    QStringList rows(const QString &statement);
    qlonglong count(const QString &statement);
    // Nothing waits in the device's event and transfer queues, downloads included (of the space, or of all).
    bool queuesEmpty(quint32 spaceID = 0);
    QString queueSummary(quint32 spaceID = 0);
    // The space's queued transfers whose tries are spent (the queue holds them back); -1 when the
    // device did not answer.
    int spentTransfers(quint32 spaceID);
    // The roads of the program that meet the full disk now, by name (empty when none, or when the
    // device did not answer).
    QStringList fullRoads();

    // Reads the Critical lines of the program's run that has not been read yet (its logs are
    // moved aside when it starts again) into the test program's list (criticalLines()).
    void collectCriticalLines();

private:
    bool launch(QString &error);
    void keepLogs() const;
    // What a program that does not end in time waits on: the stack of each of its threads, in
    // "stop-stacks.txt" beside its logs and in the test's log.
    void recordStacks() const;
    bool writeDebugMarkers() const;
    bool openDatabase();
    // Runs the statement on the device's database, opening a dropped connection once more.
    bool runQuery(QSqlQuery &query, const QString &statement);
    void guardServer();

    QString m_User;
    QString m_Name;
    StartUpSupport::Installation m_Installation;
    std::unique_ptr<QProcess> m_Process;
    QString m_Connection;
    bool m_Window = false;
    bool m_ThroughTheWizard = false;
    bool m_DefaultServices = false;
    QString m_Display;
    // How far each log of the program's current run and of the file-system daemon (which outlives
    // a run) was read for Critical lines.
    QMap<QString, qint64> m_LogRead;
};

// A normal run of the program logs no Critical line. Every device's program log is read when the
// program ends (and at the end of the test program for those still running). A test that injects
// a fault on purpose names the Critical lines it expects: a pattern matches a line's message (what
// follows the thread and source location) as a whole.
void expectCriticalLine(const QRegularExpression &message);
// The Critical lines read so far that no expected pattern matches ("<device>: <line>"); the logs
// of the devices still running are read first.
QStringList unexpectedCriticalLines();
// The message of a log line at Critical level, without date, level, thread and location; empty
// for a line of any other level.
QString criticalMessage(const QString &line);
// Runs a two-device test program's test object through QtTest, then checks that all devices'
// logs hold no unexpected Critical line (a test function of its own, so a failure shows as one).
int runTwoDeviceTest(QObject &test, int argc, char **argv);

// The bytes the files below `folder` take on a disk (whole pages; a database's files are written
// whole): what a small disk of its own must hold of it.
qint64 bytesBelow(const QString &folder);

// Writes a file as a user would (its folders made first); false when not all of it was written.
bool writeUserFile(const QString &path, const QByteArray &content);
// Saves `content` as the file at `target` with its modification time `time`, as an editor that
// writes the whole file beside it (in the device's home) and renames it over the old one: one
// change, time and all.
bool saveWithTime(
    const CDevice &device, const QString &target, const QByteArray &content, const QDateTime &time);
// Lines for the program's settings file of the device, written before the local account is made
// (it takes its registration host from there) or appended after the harness wrote its own.
bool writeDeviceSettings(const CDevice &device, const QByteArray &settings, bool append);
// Settings values as the program's settings reader reads them, appended to the device's file
// (the harness writes that file as text: its general group has a form of its own).
bool appendDeviceSettings(const CDevice &device, const QVariantMap &values);

// Waits in the event loop until `done` holds (bounded), asking both devices for a
// sync now every few seconds so that neither waits for its next poll.
bool waitUntil(const std::function<bool()> &done, int boundMs, const QList<CDevice *> &devices);

// Both devices' space folders are equal trees and both devices' queues are empty (bounded);
// with `expected`, both trees are that tree (what the user left in the folder he changed: the
// program must not have undone any of it). On failure `why` tells the difference.
bool waitForSameTrees(CDevice &a, quint32 spaceA, CDevice &b, quint32 spaceB, int boundMs, QString &why,
    const TTree *expected = nullptr);

} // namespace E2E
