// Notifications per second through the space watcher and through the watcher module beside raw
// inotify, on the same burst of 100,000 file creations (QV_BENCH_NOTIFICATIONS sets another count)
// in the same run:
//   - raw: one reader thread reads the kernel's events of the burst folder and counts them;
//   - space watcher: the same reader turns every event into a notification, as the daemon does,
//     and hands it to a second thread where the space watcher (gate, safety checks, filter, guarded
//     copy) passes it to a counting consumer;
//   - watcher module: the same, with the notification handed to the module, which routes it to the
//     space's watcher under its lock.
// Each figure is the number of creations over the time from the first creation to the last event
// counted (the raw reader's, or the consumer's). Rounds alternate (QV_BENCH_ROUNDS, default 3);
// the median is printed, with the rate of the watcher thread's own work beside it (the burst
// itself may be the slower side). Log level: warnings, as a running program logs.
#include "EventsAndMessages/CFSNotification.h"
#include "QV2Interfaces/CFSJobTypes.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "fsFilter/CFileSystemFilter.h"
#include "threading/LogMessageTemplate.h"
#include "watcher/CWatcher.h"
#include "watcher/CWatcherSettings.h"
#include "watcher/linux/CFSWatcherLinux.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const quint32 cSpaceID = 1;
// No event for this long after the burst ends: the rest was lost.
const int cQuietMs = 3000;

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

class CCounter : public QObject, public IFSNotificationConsumer
{
    Q_OBJECT

public:
    QObject *getIFSNotificationConsumer() const override { return const_cast<CCounter *>(this); }
    std::atomic<int> m_Count {0};

public slots:
    void onNewFSNotification(CFSNotification *notification) override
    {
        ++m_Count;
        IGuardedEmit::deleteEvent(notification);
    }
};

// Names read from the kernel, on their way from the reader to the watcher's thread.
class CNameQueue
{
public:
    void push(std::vector<QByteArray> &&names)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (QByteArray &name : names)
                m_Names.push_back(std::move(name));
        }
        m_Ready.notify_one();
    }
    void close()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Closed = true;
        }
        m_Ready.notify_one();
    }
    // Empty when closed and drained.
    std::vector<QByteArray> take()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Ready.wait(lock, [this] { return !m_Names.empty() || m_Closed; });
        std::vector<QByteArray> out(m_Names.begin(), m_Names.end());
        m_Names.clear();
        return out;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<QByteArray> m_Names;
    bool m_Closed = false;
};

struct SResult
{
    double seconds = 0;
    // Time the watcher's thread spent on the notifications themselves (not waiting for events).
    double busySeconds = 0;
    int counted = 0;
    int overflows = 0;
};

// Reads the folder's creation events until `expected` were seen or nothing came for cQuietMs after
// the burst; every batch of names goes to `sink` when given.
void readEvents(int fd, int expected, const std::atomic<bool> &burstDone, CNameQueue *sink, int &seen,
    int &overflows, QElapsedTimer &clock, qint64 &lastNs)
{
    alignas(struct inotify_event) char buffer[256 * 1024];
    QElapsedTimer quiet;
    quiet.start();
    while (seen < expected) {
        pollfd pfd {fd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) {
            if (burstDone.load() && quiet.elapsed() > cQuietMs)
                break;
            continue;
        }
        const ssize_t length = ::read(fd, buffer, sizeof(buffer));
        if (length <= 0)
            continue;
        quiet.restart();
        std::vector<QByteArray> names;
        for (char *p = buffer; p < buffer + length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(p);
            if (event->mask & IN_Q_OVERFLOW)
                ++overflows;
            else if ((event->mask & IN_CREATE) && event->len > 0) {
                ++seen;
                if (sink) {
                    const char *name = event->name;
                    names.emplace_back(name, int(qstrnlen(name, event->len)));
                }
            }
            p += sizeof(struct inotify_event) + event->len;
        }
        lastNs = clock.nsecsElapsed();
        if (sink && !names.empty())
            sink->push(std::move(names));
    }
    if (sink)
        sink->close();
}

enum class ERoute
{
    Raw,
    SpaceWatcher,
    Module
};

CWatcherSettings spaceSettings(const QString &root)
{
    return CWatcherSettings(
        cSpaceID, "BENCH", root, root, QByteArray(), 51, CWatcherSettings::eEmitNotifications);
}

// One burst of `count` creations in a new folder of the space; the events go on by `route`.
SResult runBurst(
    const QString &root, const QString &folder, int count, ERoute route, CFileSystemFilter *filters)
{
    const bool throughWatcher = route != ERoute::Raw;
    SResult result;
    const QString dir = root + "/" + folder;
    if (!QDir().mkpath(dir))
        return result;
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, QFile::encodeName(dir).constData(), IN_CREATE) < 0) {
        std::printf("bench_watcher: inotify not available\n");
        if (fd >= 0)
            ::close(fd);
        return result;
    }

    QElapsedTimer clock;
    std::atomic<bool> burstDone {false};
    int seen = 0;
    qint64 readerLastNs = 0;
    CNameQueue queue;
    std::atomic<int> delivered {0};
    std::atomic<qint64> consumerLastNs {0};
    std::atomic<qint64> busyNs {0};

    const QString relFolder = "/" + folder + "/";
    std::thread watcherThread;
    if (throughWatcher) {
        watcherThread = std::thread([&] {
            // The watcher belongs to this thread, as it belongs to the module's thread in the program;
            // the consumer too, so that the measure is the watcher's and not a cross-thread queue's.
            CCounter counter;
            std::unique_ptr<CFSWatcherLinux> watcher;
            std::unique_ptr<CWatcher> module;
            if (route == ERoute::SpaceWatcher) {
                watcher = std::make_unique<CFSWatcherLinux>(nullptr, nullptr, spaceSettings(root), filters);
                watcher->registerIFSNotificationConsumer(&counter);
                watcher->startWatching();
            } else {
                // The module's space watcher takes the program's filter manager.
                module = std::make_unique<CWatcher>();
                module->addWatcher(cSpaceID, {spaceSettings(root)});
                module->startUpWatcher(cSpaceID);
                module->registerFSNotificationConsumer(&counter, cSpaceID);
            }
            for (;;) {
                std::vector<QByteArray> names = queue.take();
                if (names.empty())
                    break;
                QElapsedTimer busy;
                busy.start();
                for (const QByteArray &name : names) {
                    auto *n = new CFSNotification();
                    n->type = CFSJobTypes::eCreateFile;
                    n->spaceId = cSpaceID;
                    n->path = relFolder;
                    n->name = QFile::decodeName(name);
                    n->time = QDateTime::currentDateTimeUtc();
                    if (watcher)
                        watcher->processNotification(n);
                    else
                        module->onNewFSNotification(n);
                }
                busyNs += busy.nsecsElapsed();
                consumerLastNs = clock.nsecsElapsed();
            }
            if (watcher)
                watcher->stopWatching();
            else
                module->shutDownWatcher(cSpaceID);
            delivered = counter.m_Count.load();
        });
    }

    clock.start();
    std::thread reader([&] {
        readEvents(fd, count, burstDone, throughWatcher ? &queue : nullptr, seen, result.overflows, clock,
            readerLastNs);
    });
    const QByteArray prefix = QFile::encodeName(dir) + "/f";
    for (int i = 0; i < count; ++i) {
        const QByteArray path = prefix + QByteArray::number(i);
        const int file = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file >= 0)
            ::close(file);
    }
    burstDone = true;
    reader.join();
    if (watcherThread.joinable())
        watcherThread.join();
    ::close(fd);

    result.counted = throughWatcher ? delivered.load() : seen;
    result.seconds = double(throughWatcher ? consumerLastNs.load() : readerLastNs) / 1e9;
    result.busySeconds = double(busyNs.load()) / 1e9;
    QDir(dir).removeRecursively();
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerInterfacePayloadMetaTypes();
    QVLogGate::setLevel(3);

    const int count = envInt("QV_BENCH_NOTIFICATIONS", 100000);
    const int rounds = envInt("QV_BENCH_ROUNDS", 3);

    QTemporaryDir temp(QDir::tempPath() + "/qvbench-watcher-XXXXXX");
    const QString root = temp.path() + "/Space";
    if (!temp.isValid() || !QDir().mkpath(root + "/.quorvex")) {
        std::printf("bench_watcher: cannot make the space folder\n");
        return 1;
    }
    // The shipped default excludes, as a space gets them.
    CFileSystemFilter filters(QStringLiteral(QV_RESOURCES_DIR "/fsConfig/filter/default.ini"));
    if (!filters.loadDefaultFilter())
        std::printf("bench_watcher: default filter file not read, built-in excludes used\n");
    filters.loadSpaceFilter(cSpaceID, root);

    // The program's filter manager, which the module's space watchers use.
    CFileSystemFilter::instance()->loadSpaceFilter(cSpaceID, root);

    std::vector<double> raw, watched, routed, watchedBusy, routedBusy;
    bool complete = true;
    for (int round = 0; round < rounds; ++round) {
        const SResult r = runBurst(root, QString("raw%1").arg(round), count, ERoute::Raw, &filters);
        const SResult w
            = runBurst(root, QString("watched%1").arg(round), count, ERoute::SpaceWatcher, &filters);
        const SResult m = runBurst(root, QString("routed%1").arg(round), count, ERoute::Module, &filters);
        for (const SResult *s : {&r, &w, &m}) {
            if (s->counted != count || s->seconds <= 0) {
                complete = false;
                std::printf("bench_watcher: round %d counted %d of %d events (%d overflows)\n", round + 1,
                    s->counted, count, s->overflows);
            }
        }
        if (r.seconds > 0)
            raw.push_back(r.counted / r.seconds);
        if (w.seconds > 0)
            watched.push_back(w.counted / w.seconds);
        if (m.seconds > 0)
            routed.push_back(m.counted / m.seconds);
        if (w.busySeconds > 0)
            watchedBusy.push_back(w.counted / w.busySeconds);
        if (m.busySeconds > 0)
            routedBusy.push_back(m.counted / m.busySeconds);
    }

    const double rawRate = median(raw);
    const double watchedRate = median(watched);
    const double routedRate = median(routed);
    std::printf("Burst of %d file creations, median of %d rounds:\n", count, rounds);
    std::printf("  raw inotify %.0f events/s\n", rawRate);
    std::printf("  space watcher %.0f notifications/s, watcher/raw %.3f (its own work alone: %.0f/s)\n",
        watchedRate, rawRate > 0 ? watchedRate / rawRate : 0.0, median(watchedBusy));
    std::printf("  watcher module %.0f notifications/s, module/raw %.3f (its own work alone: %.0f/s)\n",
        routedRate, rawRate > 0 ? routedRate / rawRate : 0.0, median(routedBusy));
    if (!complete)
        std::printf("bench_watcher: events were lost; the figures count what arrived\n");
    return 0;
}

#include "bench_watcher.moc"
