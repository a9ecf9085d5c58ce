/*
 * Keeps the table of watched folders and decides when the kernel listener runs. Consumers drive
 * the thread: one that registers while it is idle starts it, the last one to leave stops it, and a
 * run that ends by itself in between is started again after a pause. Control commands change the
 * table under m_WatchMutex, and the listener is then woken to fetch its own copy through
 * watchedRoots(). beginCommandFrom() and endCommandFrom() enclose a command, tying it to a channel
 * and collecting the reason if it is refused.
 */
#include "CFSEventsDeamon.h"

#include "EventsAndMessages/CFSEventControlCommand.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "fsFilter/CFileSystemFilter.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long the answer to a dropped watch waits for the listener at most.
const int cDropWatchWaitMs = 5000;

// Makes "/a//" into "/a" but leaves "/" as it is, so a path that was not empty does not become so.
QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

CFSEventsDeamon::CFSEventsDeamon()
    : QObject(nullptr)
    , m_Server(nullptr)
    , m_ApiConfig(nullptr)
    , m_Listener(nullptr, this)
    , m_ListenerThread(this)
    , m_KeepListening(false)
    , m_Consumers(0)
    , m_CommandChannel(0)
    , m_HadClient(false)
{
    m_RestartTimer.setSingleShot(true);
    initialize();
}

CFSEventsDeamon::~CFSEventsDeamon()
{
    finalize();
}

QObject *CFSEventsDeamon::getIFSEventControlCommandConsumer() const
{
    return const_cast<CFSEventsDeamon *>(this);
}

QObject *CFSEventsDeamon::getIStatusInfoConsumer() const
{
    return const_cast<CFSEventsDeamon *>(this);
}

bool CFSEventsDeamon::initialize()
{
    bool result = bool(connect(&m_ListenerThread, &CBasicThread::threadStarted, this,
        &CFSEventsDeamon::onFSEventListenerThreadStarted));
    QV_THROW_ASSERT(result);
    result = bool(connect(&m_ListenerThread, &CBasicThread::threadFinished, this,
        &CFSEventsDeamon::onFSEventListenerThreadFinished));
    QV_THROW_ASSERT(result);
    result = bool(connect(&m_ListenerThread, &CBasicThread::threadTerminated, this,
        &CFSEventsDeamon::onFSEventListenerThreadTerminated));
    QV_THROW_ASSERT(result);
    result = bool(connect(&m_RestartTimer, &QTimer::timeout, this, &CFSEventsDeamon::restartListener));
    QV_THROW_ASSERT(result);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        result = bool(connect(app, &QCoreApplication::aboutToQuit, this, &CFSEventsDeamon::stop));
        QV_THROW_ASSERT(result);
    }
    return true;
}

void CFSEventsDeamon::finalize()
{
    // Cut off before the stop, so that the thread's end cannot call back into a half-destroyed
    // object.
    disconnect(&m_ListenerThread, nullptr, this, nullptr);
    stop();
    // Locked only after stop(): the listener thread takes this mutex for events it maps and for
    // each sync, so waiting for its end with the mutex held could hang.
    QMutexLocker locker(&m_WatchMutex);
    m_WatchedRoots.clear();
    m_RootChannels.clear();
    m_ChannelProcesses.clear();
}

bool CFSEventsDeamon::startDeamon()
{
    if (!initDeamon())
        return false;
    start();
    return true;
}

bool CFSEventsDeamon::stopDeamon()
{
    stop();
    return true;
}

QString CFSEventsDeamon::resourcesFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"))
        + QLatin1Char('/');
}

// ---- Listener thread ---------------------------------------------------------------

bool CFSEventsDeamon::isListening() const
{
    // A thread still starting counts too, or two calls in a row would start it twice.
    return m_ListenerThread.isRunning() || m_ListenerThread.isStartingUp();
}

bool CFSEventsDeamon::startListener()
{
    QV_LOG_DEBUG << "startListener";
    m_RestartTimer.stop();
    if (isListening())
        return false;
    // End notifications of an earlier run are delivered before the new run begins.
    m_ListenerThread.settlePreviousRun(ULONG_MAX);
    // Raised only after the earlier run is settled: if that run was stopped on purpose the flag is
    // still false then, and its late end arms no restart.
    m_KeepListening = true;
    // A stop flag left from the last run would end the new one before its first poll.
    m_Listener.clearStop();
    m_RunTime.start();
    return m_ListenerThread.startThread(&m_Listener, QThread::InheritPriority);
}

void CFSEventsDeamon::stopListener()
{
    QV_LOG_DEBUG << "stopListener";
    m_RestartTimer.stop();
    // Lowered before the thread ends, so the finished slot can tell a wanted end from a failure.
    // With the timer stopped as well, a restart that was pending is cancelled even when no thread
    // runs.
    m_KeepListening = false;
    if (!isListening())
        return;
    // The body waits in poll(): the wake-up ends it, and the join is clean.
    m_Listener.requestStop();
    m_ListenerThread.exitThread(0, ULONG_MAX, false);
    m_ListenerThread.wait();
}

void CFSEventsDeamon::onFSEventListenerThreadStarted()
{
    QV_LOG_DEBUG << "listener thread started";
}

void CFSEventsDeamon::onFSEventListenerThreadFinished()
{
    QV_LOG_DEBUG << "listener thread finished";
    // A late notification may arrive while a newer run is already up; that needs no restart.
    if (!m_KeepListening || isListening())
        return;
    // The length of the ended run decides the pause; -1 says that it was never measured.
    const int pauseMs = m_RestartBackOff.pauseAfterRun(m_RunTime.isValid() ? m_RunTime.elapsed() : -1);
    QV_LOG_WARNING << "the listener ended on its own; starting it again in" << pauseMs << "ms";
    m_RestartTimer.start(pauseMs);
}

void CFSEventsDeamon::onFSEventListenerThreadTerminated()
{
    onFSEventListenerThreadFinished();
}

void CFSEventsDeamon::restartListener()
{
    if (m_KeepListening && m_Consumers > 0)
        startListener();
}

// ---- Consumers and producers -----------------------------------------------------

bool CFSEventsDeamon::registerNotificationConsumer(IFSNotificationConsumer *consumer)
{
    if (!m_Listener.registerIFSNotificationConsumer(consumer)) {
        QV_LOG_DEBUG << "register consumer failed";
        return false;
    }
    // Counted only once accepted, as the count falling to 0 is what stops the listener.
    ++m_Consumers;
    m_HadClient = true;
    if (!isListening())
        startListener();
    return true;
}

bool CFSEventsDeamon::unregisterNotificationConsumer(IFSNotificationConsumer *consumer)
{
    if (!m_Listener.unregisterIFSNotificationConsumer(consumer))
        return false;
    m_Consumers = qMax(0, m_Consumers - 1);
    // Another consumer keeps the listener.
    if (m_Consumers == 0)
        stopListener();
    return true;
}

bool CFSEventsDeamon::registerFSEventControlCommandProducer(IFSEventControlCommandProducer *producer)
{
    return registerIFSEventControlCommandProducer(producer);
}

bool CFSEventsDeamon::unregisterFSEventControlCommandProducer(IFSEventControlCommandProducer *producer)
{
    return unregisterIFSEventControlCommandProducer(producer);
}

// ---- Watched roots -------------------------------------------------------------------

bool CFSEventsDeamon::isAcceptableRoot(const QString &path, QString &reason)
{
    // The tests go from text to disk, and the first that fails sets `reason`. An embedded null
    // character would cut the name short in lstat().
    if (path.isEmpty() || path.contains(QChar(0))) {
        reason = QStringLiteral("no path");
        return false;
    }
    if (!path.startsWith(QLatin1Char('/'))) {
        reason = QStringLiteral("not an absolute path");
        return false;
    }
    // Cleaned before the comparison, so that "/home/.." is caught as "/" too.
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/")) {
        reason = QStringLiteral("the file system's root");
        return false;
    }
    struct stat st;
    // lstat() does not follow a link in the last part of the path, so the link itself is seen
    // here; stat() would report its target.
    if (::lstat(QFile::encodeName(clean).constData(), &st) != 0) {
        reason = QStringLiteral("does not exist");
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        reason = QStringLiteral("a symbolic link");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        reason = QStringLiteral("not a folder");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        reason = QStringLiteral("owned by another user");
        return false;
    }
    // Finds links higher up, which lstat() follows: with /home/u/link leading to /data,
    // /home/u/link/s resolves to /data/s and is refused.
    if (QFileInfo(clean).canonicalFilePath() != clean) {
        reason = QStringLiteral("reached through a symbolic link");
        return false;
    }
    return true;
}

bool CFSEventsDeamon::addWatchPath(const QString &path, quint32 spaceId)
{
    // Channel 0 is the daemon itself; the root then counts as every process's in
    // isSpaceOfProcess().
    return addWatchPath(path, spaceId, 0, nullptr);
}

bool CFSEventsDeamon::addWatchPath(const QString &path, quint32 spaceId, TChannelKey channel, QString *reason)
{
    QString why;
    const auto refuse = [&](const QString &text) {
        QV_LOG_WARNING << "refused to watch" << path << "for space" << spaceId << ":" << text;
        if (reason)
            *reason = text;
        return false;
    };
    if (spaceId == 0)
        return refuse(QStringLiteral("no space"));
    if (path.isEmpty())
        return refuse(QStringLiteral("no path"));
    // Looks at the disk before the lock is taken, as the listener needs that lock for its events.
    if (!isAcceptableRoot(path, why))
        return refuse(why);
    {
        QMutexLocker locker(&m_WatchMutex);
        QV_LOG_DEBUG << path << m_WatchedRoots;
        const QString clean = withoutTrailingSeparators(QDir::cleanPath(path));
        // Keeps one root per space and one space per folder. With /s/a held for space 1 by channel
        // 3, channel 3 asking again for /s/a/ and space 1 gets true, while /s/a for space 2, /s/a
        // from channel 4 and /s/b for space 1 are refused. Nested folders for different spaces are
        // allowed.
        for (auto it = m_WatchedRoots.constBegin(); it != m_WatchedRoots.constEnd(); ++it) {
            const bool sameRoot = withoutTrailingSeparators(QDir::cleanPath(it.key())) == clean;
            const TChannelKey owner = m_RootChannels.value(it.key());
            if (sameRoot && it.value() == spaceId && owner == channel) {
                // The program sends a space's folder again whenever its channel to us is set up,
                // and may have sent it before: the folder of the same space is watched already.
                QV_LOG_DEBUG << "already watching" << path << "for space" << spaceId;
                return true;
            }
            // Two programs of one user with one runtime folder share this daemon: a space
            // number means one root of one of them, never the files of the other.
            if (sameRoot && it.value() != spaceId)
                return refuse(QStringLiteral("watched for space %1 already").arg(it.value()));
            if (sameRoot)
                return refuse(QStringLiteral("watched for this space by another channel"));
            if (it.value() == spaceId)
                return refuse(QStringLiteral("the space has another root already"));
        }
        QV_LOG_DEBUG << "adding watch path" << spaceId << path;
        // Loaded before the root can be read from the table, because passes() lets everything
        // through while a space has no filter.
        CFileSystemFilter::instance()->loadSpaceFilter(spaceId, path);
        m_WatchedRoots.insert(path, spaceId);
        m_RootChannels.insert(path, channel);
    }
    m_Listener.wake();
    return true;
}

bool CFSEventsDeamon::removeWatchPath(const QString &path)
{
    return removeWatchPath(path, 0, nullptr);
}

bool CFSEventsDeamon::removeWatchPath(const QString &path, TChannelKey channel, QString *reason)
{
    // False with `reason` untouched means that nothing was watched there; a refusal fills it in.
    if (path.isEmpty())
        return false;
    {
        // The lock ends with this block, before the wait below: the listener must take it to read
        // the roots, and would otherwise be held up until the 5000 ms ran out.
        QMutexLocker locker(&m_WatchMutex);
        QV_LOG_DEBUG << path << m_WatchedRoots;
        // The root as it was added, or the same folder without its trailing separators.
        QString key = path;
        // A root added as /s/a/ is not found under /s/a directly, so the cleaned forms are
        // compared next.
        if (!m_WatchedRoots.contains(key)) {
            key.clear();
            const QString clean = withoutTrailingSeparators(QDir::cleanPath(path));
            for (auto it = m_WatchedRoots.constBegin(); it != m_WatchedRoots.constEnd() && key.isEmpty();
                 ++it) {
                if (withoutTrailingSeparators(QDir::cleanPath(it.key())) == clean)
                    key = it.key();
            }
            if (key.isEmpty())
                return false;
        }
        // The daemon itself (channel 0) may take any root away.
        if (channel != 0 && m_RootChannels.value(key) != channel) {
            const QString text = QStringLiteral("watched for another channel");
            QV_LOG_WARNING << "refused to stop watching" << path << ":" << text;
            if (reason)
                *reason = text;
            return false;
        }
        QV_LOG_DEBUG << "removing watch path:" << key;
        m_WatchedRoots.remove(key);
        m_RootChannels.remove(key);
    }
    // Answered only once the listener no longer watches the root: the program removes or moves a
    // space folder after this answer, and a root that vanished under the watch would be a root lost.
    if (!m_Listener.wakeAndWaitSynced(cDropWatchWaitMs))
        QV_LOG_WARNING << "the listener has not yet dropped the watch of" << path;
    // Also true after a timeout: the root is out of the table, and the watch goes at the
    // listener's next sync.
    return true;
}

void CFSEventsDeamon::releaseChannel(TChannelKey channel)
{
    bool removed = false;
    {
        QMutexLocker locker(&m_WatchMutex);
        m_ChannelProcesses.remove(channel);
        for (auto it = m_RootChannels.begin(); it != m_RootChannels.end();) {
            if (it.value() != channel) {
                ++it;
                continue;
            }
            QV_LOG_DEBUG << "its channel ended, removing watch path:" << it.key();
            m_WatchedRoots.remove(it.key());
            it = m_RootChannels.erase(it);
            removed = true;
        }
    }
    // Does not wait for the watch to go, unlike removeWatchPath(); events that come until then
    // fail in passes().
    if (removed)
        m_Listener.wake();
}

void CFSEventsDeamon::setChannelProcess(TChannelKey channel, qint64 process)
{
    QMutexLocker locker(&m_WatchMutex);
    m_ChannelProcesses.insert(channel, process);
}

bool CFSEventsDeamon::isSpaceOfProcess(quint32 spaceId, qint64 process) const
{
    QMutexLocker locker(&m_WatchMutex);
    // A space has one root at most, so the first match decides. A space without a root, or whose
    // channel has no recorded process, belongs to no process.
    for (auto it = m_WatchedRoots.constBegin(); it != m_WatchedRoots.constEnd(); ++it) {
        if (it.value() != spaceId)
            continue;
        const TChannelKey channel = m_RootChannels.value(it.key());
        if (channel == 0)
            return true;
        const auto owner = m_ChannelProcesses.constFind(channel);
        return owner != m_ChannelProcesses.constEnd() && owner.value() == process;
    }
    return false;
}

CFSEventsDeamon::TChannelKey CFSEventsDeamon::newChannelKey()
{
    static QAtomicInteger<quint64> s_Last(0);
    // The first key is 1 (0 + 1), which leaves 0 to the daemon itself; the atomic step gives two
    // threads different keys.
    return s_Last.fetchAndAddOrdered(1) + 1;
}

void CFSEventsDeamon::beginCommandFrom(TChannelKey channel)
{
    // There is one current channel and no lock, so commands must come one at a time, each closed
    // by endCommandFrom() before the next begins.
    m_CommandChannel = channel;
    m_CommandRefusal.clear();
}

QString CFSEventsDeamon::endCommandFrom()
{
    m_CommandChannel = 0;
    const QString refusal = m_CommandRefusal;
    m_CommandRefusal.clear();
    return refusal;
}

bool CFSEventsDeamon::getSpaceIDAndPathByPath(const QString &path, QString &spacePath, quint32 &spaceId)
{
    if (path.isEmpty())
        return false;
    QMutexLocker locker(&m_WatchMutex);
    int best = -1;
    for (auto it = m_WatchedRoots.constBegin(); it != m_WatchedRoots.constEnd(); ++it) {
        // A root holds what continues it by a separator: "/A/Space" holds neither "/A/Space.txt"
        // nor "/a/space/x"; of nested roots the innermost wins.
        const QString root = withoutTrailingSeparators(QDir::cleanPath(it.key()));
        // Roots /a and /a/b both hold /a/b/f, and the length 4 beats 2. /a/b itself belongs to /a,
        // since a path must be longer than its root. The size test also keeps path.at() within the
        // string.
        if (root.size() <= best || path.size() <= root.size() || !path.startsWith(root)
            || path.at(root.size()) != QLatin1Char('/'))
            continue;
        best = root.size();
        spacePath = it.key();
        spaceId = it.value();
    }
    // With no match the two output arguments are left as they were.
    return best >= 0;
}

QList<QPair<QString, quint32>> CFSEventsDeamon::watchedRoots() const
{
    QMutexLocker locker(&m_WatchMutex);
    QList<QPair<QString, quint32>> roots;
    // Collected into a copy, so that the caller can open watches without holding the lock; the
    // cleaned paths become the keys of the listener's map.
    for (auto it = m_WatchedRoots.constBegin(); it != m_WatchedRoots.constEnd(); ++it)
        roots.append(qMakePair(withoutTrailingSeparators(QDir::cleanPath(it.key())), it.value()));
    return roots;
}

// ---- Control commands ------------------------------------------------------------

void CFSEventsDeamon::onControlCommand(CFSEventControlCommand *command)
{
    if (!command)
        return;
    handleControlCommand(*command);
    // This slot owns the command and ends it here; handleControlCommand() only borrows it.
    IGuardedEmit::deleteEvent(command);
}

void CFSEventsDeamon::handleControlCommand(const CFSEventControlCommand &command)
{
    QV_LOG_DEBUG << command.toString();
    switch (command.type) {
    case CFSEventControlCommand::eAddWatcher:
        QV_LOG_DEBUG << "adding Watcher" << command.spaceId << command.value;
        if (!addWatchPath(command.value.toString(), command.spaceId, m_CommandChannel, &m_CommandRefusal))
            QV_LOG_WARNING << "failed to add watcher" << command.spaceId << command.value;
        break;
    case CFSEventControlCommand::eRemoveWatcher:
        QV_LOG_DEBUG << "removing Watcher" << command.spaceId << command.value;
        // A folder not watched is nothing to answer; another channel's is refused.
        if (!removeWatchPath(command.value.toString(), m_CommandChannel, &m_CommandRefusal))
            QV_LOG_WARNING << "failed to remove watcher" << command.spaceId << command.value;
        break;
    case CFSEventControlCommand::eShutDown:
        QV_LOG_DEBUG << "shutting down ...";
        // Only asks the event loop to end: this call returns, and aboutToQuit then runs stop().
        QCoreApplication::quit();
        break;
    default:
        break;
    }
}

// ---- Status ---------------------------------------------------------------------------

void CFSEventsDeamon::onStartingUp(quint32, quint32) { }
void CFSEventsDeamon::onStarted(quint32, quint32) { }
void CFSEventsDeamon::onShuttingDown(quint32, quint32) { }
void CFSEventsDeamon::onShutDown(quint32, quint32) { }
void CFSEventsDeamon::onReady(quint32, quint32) { }
void CFSEventsDeamon::onBusy(quint32, quint32) { }
void CFSEventsDeamon::onOverload(quint32, quint32) { }

// Ends the whole daemon, whatever type or space the abort names.
void CFSEventsDeamon::onAbort(quint32 type, quint32 spaceID)
{
    QV_LOG_DEBUG << "abort" << type << spaceID;
    QCoreApplication::quit();
}

void CFSEventsDeamon::onQuorvexDisconnected()
{
    QV_LOG_DEBUG << "the main program disconnected";
    QCoreApplication::quit();
}
