/*
 * Turns the kernel's file events for the watched spaces into notifications, in a loop run by the
 * listener thread. Each pass of listen() polls one wake-up descriptor and one descriptor per
 * space; the watches read their events and call back passes() and report(). syncSpaces() brings
 * the map of watches into line with the daemon's roots and runs on that thread alone, so the map
 * needs no lock. Other threads change the roots first and then wake the loop; a pair of counters
 * under m_SyncMutex tells them when their change has taken effect.
 */
#include "CFSEventListener.h"

#include "CFSEventsDeamon.h"
#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "fsFilter/CFSFilter.h"
#include "fsFilter/CFileSystemFilter.h"
#include "threading/CBasicThread.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <cxxabi.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

// The eventfd is non-blocking, so neither a wake-up on a full counter nor a read of an empty one
// can hang a thread. If it cannot be made, wake() does nothing and listen() returns 1.
CFSEventListener::CFSEventListener(QObject *parent, CFSEventsDeamon *deamon)
    : QObject(parent)
    , m_Deamon(deamon)
    , m_WakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    , m_Stop(false)
    , m_WatchCount(0)
{
    qRegisterMetaType<CFSNotification *>();
    if (m_WakeFd < 0)
        QV_LOG_WARNING << "eventfd failed. Error:" << errno << QString::fromLocal8Bit(std::strerror(errno));
}

CFSEventListener::~CFSEventListener()
{
    finalize();
    // The run must have ended by now: listen() polls this descriptor, and the kernel may give a
    // closed number to another file.
    if (m_WakeFd >= 0)
        ::close(m_WakeFd);
}

QObject *CFSEventListener::getIFSNotificationProducer() const
{
    return const_cast<CFSEventListener *>(this);
}

bool CFSEventListener::initialize()
{
    return true;
}

void CFSEventListener::finalize()
{
    m_FilterCache.clear();
}

void CFSEventListener::requestStop()
{
    // Set before the wake-up: a listener woken first could still read false, sync its roots and go
    // back to poll() with nothing left to wake it.
    m_Stop.store(true);
    wake();
}

void CFSEventListener::clearStop()
{
    m_Stop.store(false);
}

void CFSEventListener::wake()
{
    if (m_WakeFd < 0)
        return;
    const quint64 one = 1;
    // A full counter still wakes the reader; nothing is lost by a failed write.
    if (::write(m_WakeFd, &one, sizeof(one)) < 0 && errno != EAGAIN)
        QV_LOG_WARNING << "cannot wake the listener. Error:" << errno;
}

bool CFSEventListener::wakeAndWaitSynced(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_SyncMutex);
    // Counted before the wake-up: the listener reads the count after it has been woken.
    const quint64 generation = ++m_SyncRequested;
    // Done with the mutex held: the listener needs it to publish, so its wakeAll() for this
    // request cannot come before the wait below has begun.
    wake();
    if (!m_Listening)
        return true;
    while (m_Listening && m_SyncDone < generation) {
        // One deadline spans all rounds, so publications of older requests do not prolong the
        // wait. With 5 requested, a published 4 waits on and a 5 or 6 ends it. After a timeout the
        // state is read once more, as it may have changed meanwhile.
        if (!m_Synced.wait(&m_SyncMutex, deadline))
            return !m_Listening || m_SyncDone >= generation;
    }
    return true;
}

void CFSEventListener::publishSynced(quint64 generation, bool listening)
{
    QMutexLocker locker(&m_SyncMutex);
    m_Listening = listening;
    if (generation > m_SyncDone)
        m_SyncDone = generation;
    m_Synced.wakeAll();
}

bool CFSEventListener::stopRequested() const
{
    return m_Stop.load();
}

int CFSEventListener::watchCount() const
{
    return m_WatchCount.load();
}

CFSFilter *CFSEventListener::fsFilter(quint32 spaceId)
{
    const auto cached = m_FilterCache.constFind(spaceId);
    if (cached != m_FilterCache.constEnd())
        return cached.value();
    CFSFilter *filter = CFileSystemFilter::instance()->getSpaceFilter(spaceId);
    // A missing filter is not cached, so one loaded later is found at the next event.
    if (filter)
        m_FilterCache.insert(spaceId, filter);
    return filter;
}

bool CFSEventListener::passes(
    quint32 spaceId, const QString &absolute, const QString &folder, const QString &name, bool isDirectory)
{
    if (!m_Deamon)
        return false;
    QString root;
    // With /a watched for space 1 and /a/b for space 2, a change of /a/b/f is passed for space 2
    // alone. Late events of a root already taken from the table fail here too.
    quint32 owner = 0;
    // An item inside another watched space below this one is that space's.
    if (!m_Deamon->getSpaceIDAndPathByPath(absolute, root, owner) || owner != spaceId)
        return false;
    CFSFilter *filter = fsFilter(spaceId);
    if (!filter)
        return true;
    CFSFilterTypes::_FSFilterType_ type = CFSFilterTypes::TypeNone;
    return !filter->filter(CFSFilterTypes::ModuleWatcher, folder, name, isDirectory, type);
}

void CFSEventListener::report(quint32 spaceId, CFSJobTypes::TFSJobType type, const QString &folder,
    const QString &name, quint64 fsid, const QString &newFolder, const QString &newName, quint64 newFsid,
    qint64 birthNs)
{
    // Owned here until deleteEvent() below; nothing may keep this pointer after the call.
    auto *notification = new CFSNotification();
    notification->type = type;
    notification->spaceId = spaceId;
    notification->path = folder;
    notification->name = name;
    notification->newPath = newFolder;
    notification->newName = newName;
    notification->fsid = fsid;
    notification->newFsid = newFsid;
    // Only a removal carries it on the wire; a peer would refuse it on any other report.
    notification->birthNs = CFSNotification::carriesBirthTime(type) && birthNs > 0 ? birthNs : 0;
    notification->time = QDateTime::currentDateTimeUtc();
    QV_LOG_DEBUG << "to the consumers:" << notification->toString();
    CGuardedHandOver::emitCopy(this, &CFSEventListener::newFSNotification, notification);
    IGuardedEmit::deleteEvent(notification);
}

void CFSEventListener::reportRescan(quint32 spaceId)
{
    QV_LOG_WARNING << "rescan of space" << spaceId << "requested";
    report(spaceId, CFSNotification::cRescanType, QStringLiteral("/"), QStringLiteral(""), 0, QString(),
        QString(), 0, 0);
}

void CFSEventListener::syncSpaces()
{
    const QList<QPair<QString, quint32>> roots
        = m_Deamon ? m_Deamon->watchedRoots() : QList<QPair<QString, quint32>>();
    QHash<QString, quint32> wanted;
    for (const auto &root : roots)
        wanted.insert(root.first, root.second);
    for (auto it = m_Spaces.begin(); it != m_Spaces.end();) {
        const auto found = wanted.constFind(it->first);
        // A root now wanted for another space is dropped here and opened afresh below. The same
        // holds for a broken one, which is tried again in this very pass if still wanted.
        if (found == wanted.constEnd() || found.value() != it->second->spaceId() || it->second->isBroken()) {
            QV_LOG_DEBUG << "space" << it->second->spaceId() << "no longer watched at" << it->first
                         << (it->second->isBroken() ? ": its root went away" : ": not wanted any more");
            m_FilterCache.remove(it->second->spaceId());
            it = m_Spaces.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = wanted.constBegin(); it != wanted.constEnd() && !m_Stop.load(); ++it) {
        if (m_Spaces.count(it.key()))
            continue;
        // addWatchPath() may have loaded the filter anew since it was cached, so the old pointer
        // must go before the first event is judged.
        m_FilterCache.remove(it.value());
        std::unique_ptr<CInotifySpaceWatch> watch(new CInotifySpaceWatch(this, it.key(), it.value()));
        // A root that cannot be opened stays out of the map and is tried again at the next sync.
        if (!watch->open())
            continue;
        QV_LOG_DEBUG << "space" << it.value() << "newly watched at" << it.key() << "on descriptor"
                     << watch->descriptor();
        // What changed while the folder had no watch (between the program's decision to watch it
        // and the watch being in place, e.g. a file made at once after a join; or while an earlier
        // run of the listener was not reading) has no event: the space is read once more.
        reportRescan(it.value());
        emit spaceWatched(it.value(), watch->watchCount());
        m_Spaces.emplace(it.key(), std::move(watch));
    }
    int count = 0;
    for (const auto &space : m_Spaces)
        count += space.second->watchCount();
    m_WatchCount.store(count);
}

void CFSEventListener::closeSpaces()
{
    m_Spaces.clear();
    m_FilterCache.clear();
    m_WatchCount.store(0);
}

int CFSEventListener::listen()
{
    QV_LOG_DEBUG << "listening ...";
    if (m_WakeFd < 0)
        return 1;
    QElapsedTimer clock;
    clock.start();
    quint64 generation = 0;
    {
        // Listening from here on: a root dropped meanwhile is waited for until a read of the
        // roots made after it.
        QMutexLocker locker(&m_SyncMutex);
        m_Listening = true;
        // Read before the roots are: a request made during syncSpaces() gets a higher number, and
        // its wake-up is still in the eventfd for the next pass.
        generation = m_SyncRequested;
    }
    try {
        syncSpaces();
        publishSynced(generation, true);
        std::vector<struct pollfd> fds;
        std::vector<CInotifySpaceWatch *> order;
        while (!m_Stop.load() && CBasicThread::selfRunning()) {
            fds.clear();
            order.clear();
            fds.push_back({m_WakeFd, POLLIN, 0});
            // -1 lets poll() wait without limit; with deadlines of -1, 40 and 15 from three spaces
            // it becomes 15.
            qint64 timeout = -1;
            const qint64 before = clock.elapsed();
            for (const auto &space : m_Spaces) {
                // fds[0] is the wake-up descriptor, so fds[i] belongs to order[i - 1].
                fds.push_back({space.second->descriptor(), POLLIN, 0});
                order.push_back(space.second.get());
                const qint64 next = space.second->nextDeadline(before);
                if (next >= 0 && (timeout < 0 || next < timeout))
                    timeout = next;
            }
            const int ready = ::poll(fds.data(), nfds_t(fds.size()), int(timeout));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                QV_LOG_CRITICAL << "poll failed. Error:" << errno
                                << QString::fromLocal8Bit(std::strerror(errno));
                for (CInotifySpaceWatch *space : order)
                    reportRescan(space->spaceId());
                break;
            }
            const qint64 now = clock.elapsed();
            if (fds[0].revents & POLLIN) {
                quint64 count = 0;
                if (::read(m_WakeFd, &count, sizeof(count)) < 0 && errno != EAGAIN)
                    QV_LOG_WARNING << "reading the wake-up counter failed. Error:" << errno;
                QV_LOG_DEBUG << "woken" << count << "times"
                             << (m_Stop.load() ? ": stopping" : ": watched roots read again");
                if (m_Stop.load())
                    break;
                {
                    QMutexLocker locker(&m_SyncMutex);
                    generation = m_SyncRequested;
                }
                syncSpaces();
                publishSynced(generation, true);
                // Polled afresh, since syncSpaces() may have destroyed watches that `order` points
                // to; events not read yet stay queued in the kernel.
                continue;
            }
            bool failed = false;
            for (size_t i = 1; i < fds.size() && !failed; ++i) {
                if (fds[i].revents & (POLLIN | POLLERR | POLLHUP))
                    failed = !order[i - 1]->readEvents(now);
            }
            if (failed) {
                // The space that failed has asked for its rescan; the others lose events too once
                // this run ends.
                for (CInotifySpaceWatch *space : order)
                    reportRescan(space->spaceId());
                break;
            }
            bool broken = false;
            for (CInotifySpaceWatch *space : order) {
                space->expireMoves(now);
                broken = broken || space->isBroken();
            }
            // Only after the loop: syncSpaces() erases broken watches, and `order` holds bare
            // pointers to them.
            if (broken)
                syncSpaces();
        }
    } catch (abi::__forced_unwind &) {
        // glibc unwinds a cancelled thread with this exception and aborts the process if it is
        // swallowed, so it must pass the catch-all below.
        throw;
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to "
                                          << "listen" << e->what();
        delete e;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to "
                        << "listen" << e.what();
    } catch (int e) {
        QV_LOG_CRITICAL << "Failed to "
                        << "listen"
                        << "catched int:" << e;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to "
                        << "listen"
                        << "Unkown exception.";
    }
    // Clean stops, read errors and caught exceptions all end here. The watches go before listening
    // is published as false, because wakeAndWaitSynced() takes that for proof that no root is
    // watched.
    closeSpaces();
    // Nothing is watched any more: whoever waits for a root to be dropped need wait no longer.
    {
        QMutexLocker locker(&m_SyncMutex);
        generation = m_SyncRequested;
    }
    publishSynced(generation, false);
    QV_LOG_DEBUG << "listening ended";
    return 0;
}
