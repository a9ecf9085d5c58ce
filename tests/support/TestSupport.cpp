/*
 * Gives tests their files and folders, waits, process lookups through Linux's /proc, and a view of
 * Qt's log messages. Capturing installs a message handler for the whole process: captureMessage()
 * fills lists that the LogCapture objects share under one mutex, and passes chosen types on to the
 * handler that was there before. keepOtherThreadsOutOfTestLog() installs another handler, which
 * sends messages from threads other than the application's to standard error. Both kinds remember
 * their predecessor, so a capture has to end before handlers installed ahead of it are changed.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace TestSupport {

QString tempRoot()
{
    QString root = qEnvironmentVariable("QV_TEST_TMP");
    if (root.isEmpty())
        root = QDir::tempPath();
    QDir().mkpath(root);
    return root;
}

QStringList outsideServiceKeys()
{
    return {
        QStringLiteral("communication/defaultRegServerUrl"), QStringLiteral("communication/balanceServer")};
}

QByteArray closedServiceLines(const QByteArray &settings)
{
    QByteArray lines;
    for (const QString &key : outsideServiceKeys()) {
        const QByteArray name = key.section(QLatin1Char('/'), 1).toLatin1();
        // The name counts only at the start of a line, and the text's first line has no line break
        // before it, hence two tests. "balanceServer=x" is found, "oldbalanceServer=x" is not.
        if (!settings.contains("\n" + name + "=") && !settings.startsWith(name + "="))
            lines += name + "=" + cClosedLocalPort + "\n";
    }
    // The leading line break keeps the group's heading on a line of its own when this is appended
    // to text without a final one.
    return lines.isEmpty() ? lines : "\n[communication]\n" + lines;
}

TempDir::TempDir()
    : m_Dir(tempRoot() + QStringLiteral("/qvtest-XXXXXX"))
{
}

bool giveTree(const QString &folder, uint uid, uint gid)
{
    // lchown() changes a symbolic link itself, not what it points to, which may lie outside the
    // tree. The iterator below does not report the top folder, so it goes first. After a failure
    // the entries handled so far keep their new owner.
    if (::lchown(QFile::encodeName(folder).constData(), uid, gid) != 0)
        return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (::lchown(QFile::encodeName(it.next()).constData(), uid, gid) != 0)
            return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file and an empty one give the same result.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool waitWhileProgressing(
    const std::function<bool()> &done, const std::function<qint64()> &progress, int idleMs, int ceilingMs)
{
    QElapsedTimer all;
    all.start();
    QElapsedTimer idle;
    idle.start();
    qint64 last = progress();
    // Two clocks run: `idle` restarts whenever the progress value changes, up or down, and `all`
    // never does. With idleMs 5000 and ceilingMs 60000, a change every 4 seconds keeps the wait
    // going for about a minute, while a standstill ends it after about 5 seconds.
    while (!done()) {
        if (all.elapsed() > ceilingMs)
            return false;
        QTest::qWait(20);
        const qint64 now = progress();
        if (now != last) {
            last = now;
            idle.restart();
        } else if (idle.elapsed() > idleMs) {
            // Asked once more, because the condition may have come true during the last wait.
            return done();
        }
    }
    return true;
}

QList<qint64> processesNaming(const QString &folder)
{
    QList<qint64> pids;
    const QByteArray wanted = QFile::encodeName(QDir::cleanPath(folder));
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // The test's own command line may name the folder too.
        if (!ok || pid == qint64(::getpid()))
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Looks for the bytes anywhere in the command line, so "/t/a" also finds a process that
        // names "/t/ab".
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted))
            pids << pid;
    }
    return pids;
}

qint64 processOfLoopbackClient(quint16 clientPort, const QList<qint64> &processes)
{
    // The socket's inode from the kernel's tables (its local end is the client's port), then the
    // process whose descriptors name that socket.
    QSet<QByteArray> sockets;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file {QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Skips the table's heading. Files in /proc report a size of 0, so the loop goes by an
        // empty read, not by the size.
        file.readLine();
        for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 10)
                continue;
            const QByteArray local = fields.at(1);
            const int colon = local.lastIndexOf(':');
            bool ok = false;
            // The port is in hexadecimal behind the last colon: "0100007F:9C40" is port 40000.
            // Field 9 is the inode. A failed conversion yields 0, hence the check of `ok`.
            if (colon > 0 && local.mid(colon + 1).toUInt(&ok, 16) == clientPort && ok)
                sockets.insert("socket:[" + fields.at(9) + ']');
        }
    }
    if (sockets.isEmpty())
        return 0;
    for (const qint64 process : processes) {
        const QString folder = QStringLiteral("/proc/%1/fd").arg(process);
        // The links of sockets point at names like "socket:[123]", which are no files; QDir lists
        // such broken links only with the System filter.
        for (const QString &entry : QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const QByteArray link = QFile::encodeName(folder + QLatin1Char('/') + entry);
            // readlink() adds no terminating NUL, so the length it returns marks the end of the
            // text.
            const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
            if (length > 0 && sockets.contains(QByteArray(target, int(length))))
                return process;
        }
    }
    return 0;
}

qint64 bytesBelow(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

namespace {

// Guards the capture state below, which exists once per process: a new LogCapture clears the lines
// of the one before.
QMutex s_LogMutex;
QStringList s_Log;
QList<QtMsgType> s_LogTypes; // beside s_Log, one per line
QtMessageHandler s_PreviousHandler = nullptr;
unsigned s_PassedOn = 0; // one bit per QtMsgType
QThread *s_OnlyThread = nullptr; // null: lines of every thread are kept

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler forward = nullptr;
    {
        QMutexLocker lock(&s_LogMutex);
        if (!s_OnlyThread || QThread::currentThread() == s_OnlyThread) {
            s_Log << message;
            s_LogTypes << type;
        }
        // One bit per type: QtWarningMsg is 1, so its bit is 2. This applies to messages of
        // threads whose lines are not kept as well.
        if (s_PassedOn & (1u << type))
            forward = s_PreviousHandler;
    }
    // Called after the lock is released, so a handler that logs something itself does not block on
    // the mutex.
    if (forward)
        forward(type, context, message);
}

} // namespace

namespace {

QtMessageHandler s_TestLogHandler = nullptr;
bool s_OtherThreadsKeptOut = false;

void mainThreadToTestLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QCoreApplication *application = QCoreApplication::instance();
    // Without an application object there is no main thread to compare with, so the message goes
    // to standard error.
    if (s_TestLogHandler && application && QThread::currentThread() == application->thread()) {
        s_TestLogHandler(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    fprintf(stderr, "%s\n", line.constData());
    fflush(stderr);
}

} // namespace

void keepOtherThreadsOutOfTestLog()
{
    // A second installation would get mainThreadToTestLog() back as the previous handler, which
    // would then call itself without end.
    if (s_OtherThreadsKeptOut)
        return;
    s_OtherThreadsKeptOut = true;
    s_TestLogHandler = qInstallMessageHandler(mainThreadToTestLog);
}

LogCapture::LogCapture(std::initializer_list<QtMsgType> passedOn, EThreads threads)
{
    QMutexLocker lock(&s_LogMutex);
    s_Log.clear();
    s_LogTypes.clear();
    s_OnlyThread = threads == eThisThread ? QThread::currentThread() : nullptr;
    s_PassedOn = 0;
    for (QtMsgType type : passedOn)
        s_PassedOn |= 1u << type;
    // Installed with the lock held: a message arriving from another thread at once waits until the
    // previous handler is stored.
    s_PreviousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(s_PreviousHandler);
    QMutexLocker lock(&s_LogMutex);
    // A thread object may be gone later and its address reused, so the pointer is not kept. The
    // lines stay until the next capture.
    s_OnlyThread = nullptr;
}

void LogCapture::setThread(QThread *thread)
{
    QMutexLocker lock(&s_LogMutex);
    // Affects messages from now on; lines already gathered stay. Null keeps those of every thread.
    s_OnlyThread = thread;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&s_LogMutex);
    return s_Log;
}

QStringList LogCapture::lines(QtMsgType type) const
{
    QMutexLocker lock(&s_LogMutex);
    QStringList ofType;
    for (int i = 0; i < s_Log.size(); ++i) {
        // The two lists are changed together under the mutex, so one index fits both.
        if (s_LogTypes.at(i) == type)
            ofType << s_Log.at(i);
    }
    return ofType;
}

QString LogCapture::text() const
{
    return lines().join(QLatin1Char('\n'));
}

bool LogCapture::contains(const QString &part) const
{
    // Searches a copy; lines() takes the lock itself, and holding it here as well would deadlock.
    const QStringList all = lines();
    for (const QString &line : all) {
        if (line.contains(part))
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&s_LogMutex);
    s_Log.clear();
    s_LogTypes.clear();
}

} // namespace TestSupport
