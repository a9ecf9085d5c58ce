#pragma once

#include "threading/CException.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

class QThread;

#include <initializer_list>
#include <memory>

// Whether the build runs under AddressSanitizer (GCC and Clang spell it differently).
#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QV_TEST_ADDRESS_SANITIZER
#define QV_TEST_ADDRESS_SANITIZER 0
#endif

#include <functional>

namespace TestSupport {

// A test that needs what the sanitizer cannot follow skips under it.
constexpr bool cAddressSanitizer = QV_TEST_ADDRESS_SANITIZER != 0;

// How long a test waits for what only time can tell will not come (a thread's end, a signal from
// another thread or process): wide enough for a 2-core machine with every core busy. Such a wait
// ends as soon as its condition holds; the bound costs only a run that fails.
constexpr int cLoadedMachineMs = 5 * 60000;

// A fresh temporary folder private to one test run; removed at destruction.
// Lives under QV_TEST_TMP when CTest sets it, so parallel tests never share paths.
class TempDir
{
public:
    TempDir();
    bool isValid() const { return m_Dir.isValid(); }
    QString path() const { return m_Dir.path(); }
    QString filePath(const QString &name) const { return m_Dir.filePath(name); }

private:
    QTemporaryDir m_Dir;
};

// Runs `work` and hands back the exception of type E it throws (owned by the
// caller), or null when it throws none. Exceptions are thrown by pointer here;
// only E* is caught, so anything else (thread cancellation included) passes on.
template <class E = CException, class F> std::unique_ptr<E> thrown(F work)
{
    try {
        work();
    } catch (E *e) {
        return std::unique_ptr<E>(e);
    }
    return nullptr;
}

// The base folder for temporary test data.
QString tempRoot();

// A closed port on the loopback. The program's outside services that a test does
// not stand in for itself (the registration server of a first start, the list of
// balanced registration servers) are looked for there, so that no test reaches
// beyond the loopback through a built-in address.
const char *const cClosedLocalPort = "127.0.0.1:1";
// The settings keys of those services ("group/key").
QStringList outsideServiceKeys();
// INI lines that point the services whose keys `settings` (INI text) does not
// name at the closed port; empty when it names them all.
QByteArray closedServiceLines(const QByteArray &settings);

// Writes data to a file, creating parent folders; false on any failure.
bool writeFile(const QString &path, const QByteArray &data);

// Reads a whole file; empty on failure.
QByteArray readFile(const QString &path);

// Hands `folder` and every entry below it to `uid`:`gid` (links themselves, not what they point
// at), modes kept; false on the first entry that could not be handed over (it needs root).
bool giveTree(const QString &folder, uint uid, uint gid);

// Waits until `done` holds for as long as `progress` keeps changing: it gives up only when
// the value has stood still for `idleMs`, or after `ceilingMs` in all. A loaded machine moves
// bytes slowly but moves them; only a stuck road fails the wait.
bool waitWhileProgressing(const std::function<bool()> &done, const std::function<qint64()> &progress,
    int idleMs = 60000, int ceilingMs = 30 * 60000);

// The processes other than this one whose arguments name `folder` (the events daemon serving a
// runtime folder; an ended one that nobody reaped has no arguments any more).
QList<qint64> processesNaming(const QString &folder);

// Which of `processes` holds the loopback TCP connection whose client end is `clientPort` (a
// server's peer port of an accepted connection), or 0 when none of them does. Asked while the
// connection is open: a test server tells its clients apart by it.
qint64 processOfLoopbackClient(quint16 clientPort, const QList<qint64> &processes);

// The bytes of every file below `folder`, hidden ones included (a server's temporary files
// of a request still arriving count too).
qint64 bytesBelow(const QString &folder);

// Writes a zip archive holding `entries` (name -> content, in this order), as
// given: names are not checked, so hostile archives can be built too. False
// on any failure. (Implemented in TestArchive.cpp, so that only the tests that
// build archives pull in the zip library.)
bool buildArchive(const QString &archivePath, const QList<QPair<QString, QByteArray>> &entries);

// Collects every message logged while it lives, from any thread. Messages of
// the types in `passedOn` still reach the handler installed before (QtTest's
// own, so expected messages are still matched); the others are only collected.
// One capture at a time: the collected lines are shared by the process.
// QtTest's message output names the running test function, and it is not
// safe against the switch to the next test function at the same moment: a
// message of a module's thread still at work then may crash the test. From
// this call on, messages of other threads go straight to the standard error
// output; those of the main thread still reach QtTest (and its expected
// messages). Call once, in initTestCase().
void keepOtherThreadsOutOfTestLog();

//
// A capture that asserts on lines while other threads of the program run (a poller, a listener, a
// watcher) hears only the code it tests: eThisThread keeps the lines of the thread that made the
// capture, and setThread() those of another one (the thread the code under test runs in). Lines
// of other threads are not kept; those of the passed-on types still reach the handler before.
class LogCapture
{
public:
    enum EThreads
    {
        eAnyThread,
        eThisThread
    };

    explicit LogCapture(std::initializer_list<QtMsgType> passedOn = {}, EThreads threads = eAnyThread);
    explicit LogCapture(EThreads threads)
        : LogCapture({}, threads)
    {
    }
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // The lines of one kind (QtCriticalMsg, ...) only.
    QStringList lines(QtMsgType type) const;
    // The lines joined by line breaks.
    QString text() const;
    // Whether some line contains `part`.
    bool contains(const QString &part) const;
    void clear();
    // From now on keeps only the lines logged by `thread` (null: by any thread).
    void setThread(QThread *thread);
};

} // namespace TestSupport
