// The file-system events daemon's listener on real inotify, beside raw inotify in the same run:
//   - burst: 100,000 file creations (QV_BENCH_FILES) in 1,000 folders; creations reported per
//     second by the listener (as notifications handed to a consumer in the main thread, where the
//     daemon's notification handler sits) and by a bare inotify reader counting IN_CREATE;
//   - set-up: the time to watch 100,000 folders (QV_BENCH_FOLDERS) beside `find -type d`;
//   - latency: from a file's close to its notification, median and 99th percentile over 1,000
//     single saves (QV_BENCH_SAVES).
// Log level: warnings, as the daemon runs by default.
#include "EventsAndMessages/CFSNotification.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "fsEventsDeamon/daemon/CFSEventsDeamon.h"
#include "fsFilter/CFSFilterConfig.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Unset, non-numeric, zero and negative values all give the fallback, so QV_BENCH_FILES=0 still
// creates 100,000 files and no later division meets a count of zero.
int envInt(const char *name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

// CLOCK_MONOTONIC is one clock for all threads and ignores wall-clock changes, so a stamp taken in
// the reader thread can be subtracted from one taken in the main thread.
qint64 nowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Opening for writing and closing without data still raises IN_CREATE and then IN_CLOSE_WRITE. A
// file that already exists raises no IN_CREATE, so the bursts number their files to keep each path
// new.
bool touch(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Tallies notifications and releases them. The fields are plain, not atomic: main() reads them
// between rounds of waitUntil(), which works as long as the slot runs in that same thread.
class CCounter : public QObject, public IFSNotificationConsumer
{
    Q_OBJECT

public:
    QObject *getIFSNotificationConsumer() const override { return const_cast<CCounter *>(this); }
    int created = 0;
    int rescans = 0;
    qint64 lastNs = 0;
    // File name the latency loop is waiting for; empty means no save is timed.
    QString waitFor;
    qint64 seenNs = 0;

public slots:
    void onNewFSNotification(CFSNotification *n) override
    {
        if (n->type == CFSJobTypes::eCreateFile)
            ++created;
        if (n->type == CFSNotification::cRescanType)
            ++rescans;
        // The creation of the awaited file is only counted; the modify notification that follows
        // the close is what gets stamped. Clearing the name keeps the first stamp if a second
        // modify arrives for the same file.
        if (!waitFor.isEmpty() && n->type == CFSJobTypes::eModifyFile && n->name == waitFor) {
            seenNs = nowNs();
            waitFor.clear();
        }
        // Taken for every type of notification, so the burst's end is the last message handled and
        // not just the last creation.
        lastNs = nowNs();
        // Must stay last, because type and name are read from n above.
        IGuardedEmit::deleteEvent(n);
    }
};

// Raw inotify on the same folders: counts IN_CREATE until `count`.
double rawBurst(const QString &root, int folders, int files)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // All watches have to stand before the first file is made, or its creation would go unseen.
    // The mask asks for more than IN_CREATE, so each touched file puts a close event in the queue
    // too, and the reader has to step over it.
    for (int f = 0; f < folders; ++f)
        ::inotify_add_watch(fd, QFile::encodeName(root + QStringLiteral("/raw%1").arg(f)).constData(),
            IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB);
    std::atomic<int> counted(0);
    std::atomic<qint64> last(0);
    std::thread reader([&] {
        // Aligned so that the event headers can be read in place, and static to keep 256 KiB off
        // the thread's stack.
        alignas(struct inotify_event) static char buffer[256 * 1024];
        while (counted.load() < files) {
            struct pollfd p = {fd, POLLIN, 0};
            // Two seconds without an event end the reader, so creations lost to a queue overflow
            // cannot hang the run; the shortfall is printed below.
            if (::poll(&p, 1, 2000) <= 0)
                break;
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            for (ssize_t at = 0; at < got;) {
                const auto *e = reinterpret_cast<const struct inotify_event *>(buffer + at);
                if (e->mask & IN_CREATE)
                    ++counted;
                // Records vary in length: a fixed header, then len bytes of name with its padding.
                // A failed read returns -1 and never enters this loop.
                at += ssize_t(sizeof(struct inotify_event)) + e->len;
            }
            // Stamped after each batch, so a closing poll timeout does not count in the rate.
            last.store(nowNs());
        }
    });
    const qint64 start = nowNs();
    // Files go round the folders in turn: with 1,000 folders, file 2345 becomes raw345/f2345.
    for (int i = 0; i < files; ++i)
        touch(QFile::encodeName(root + QStringLiteral("/raw%1/f%2").arg(i % folders).arg(i)));
    // The reader uses fd and the local counters by reference, so it must end before the descriptor
    // is closed and the result is read.
    reader.join();
    ::close(fd);
    if (counted.load() < files)
        std::printf("bench_fsdaemon: raw inotify counted %d of %d creations\n", counted.load(), files);
    return counted.load() / (double(last.load() - start) / 1e9);
}

// Polls done() while running this thread's event loop, which lets queued notifications arrive.
// With nothing pending processEvents returns at once, so the loop spins instead of sleeping and
// adds little to a measured latency. Gives false once more than ms milliseconds have passed.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QVLogGate::setLevel(3);
    QDir::setCurrent(QCoreApplication::applicationDirPath() + QStringLiteral("/../app/bin"));
    CFSFilterConfig::selectVariant(CFSFilterConfig::eDaemonVariant);

    const int files = envInt("QV_BENCH_FILES", 100000);
    const int folders = 1000;
    const int watchFolders = envInt("QV_BENCH_FOLDERS", 100000);
    const int saves = envInt("QV_BENCH_SAVES", 1000);

    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/qvbench-fsd-XXXXXX"));
    const QString space = temp.path() + QStringLiteral("/Space");
    // A sibling of Space and not a child, so the raw burst raises no events in the folder the
    // daemon watches.
    const QString rawRoot = temp.path() + QStringLiteral("/Raw");
    for (int f = 0; f < folders; ++f) {
        QDir().mkpath(space + QStringLiteral("/d%1").arg(f));
        QDir().mkpath(rawRoot + QStringLiteral("/raw%1").arg(f));
    }

    CFSEventsDeamon *deamon = CFSEventsDeamon::instance();
    CCounter counter;
    deamon->registerNotificationConsumer(&counter);
    QEventLoop watched;
    // The loop is left when the listener reports a space as watched; it serves here and again for
    // the large tree below.
    QObject::connect(deamon->listener(), &CFSEventListener::spaceWatched, &watched, &QEventLoop::quit);
    deamon->addWatchPath(space, 1);
    watched.exec();

    // Burst through the listener.
    const qint64 start = nowNs();
    // Files are written from a second thread so that the main thread can take notifications while
    // the burst is still running.
    std::thread writer([&] {
        for (int i = 0; i < files; ++i)
            touch(QFile::encodeName(space + QStringLiteral("/d%1/f%2").arg(i % folders).arg(i)));
    });
    // A rescan also ends the wait, since after it the missing creations may never be reported one
    // by one.
    const bool complete = waitUntil([&] { return counter.created >= files || counter.rescans > 0; }, 120000);
    writer.join();
    // After an early end the writer may have gone on creating files, so late notifications get two
    // more seconds. The rate then uses the number that really came: 80,000 in 2 s gives 40,000 per
    // second.
    waitUntil([&] { return counter.created >= files; }, 2000);
    const double listenerRate = counter.created / (double(counter.lastNs - start) / 1e9);
    const double rawRate = rawBurst(rawRoot, folders, files);
    std::printf("Burst of %d file creations in %d folders:\n", files, folders);
    std::printf("  raw inotify      %.0f creations/s\n", rawRate);
    std::printf("  daemon listener  %.0f notifications/s (raw/listener %.2f)%s\n", listenerRate,
        rawRate / listenerRate,
        complete && counter.rescans == 0 ? "" : " -- incomplete: overflow, rescan requested");

    // Latency of single saves.
    std::vector<double> latencies;
    for (int i = 0; i < saves; ++i) {
        const QString name = QStringLiteral("save%1.txt").arg(i);
        // Armed before the file exists, so its notification cannot come ahead of the name to
        // compare with.
        counter.waitFor = name;
        counter.seenNs = 0;
        const QByteArray path = QFile::encodeName(space + QStringLiteral("/d0/") + name);
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        (void)!::write(fd, "x", 1);
        // Stamped before close() because the close raises the event; a stamp taken afterwards
        // could be later than the notification.
        const qint64 closed = nowNs();
        ::close(fd);
        // A save not reported within five seconds is left out of the samples, which is why the
        // number of samples is printed with the result.
        if (!waitUntil([&] { return counter.seenNs != 0; }, 5000))
            continue;
        latencies.push_back(double(counter.seenNs - closed) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty())
        std::printf("Close to notification over %zu saves: median %.3f ms, 99th percentile %.3f ms\n",
            latencies.size(), latencies[latencies.size() / 2], latencies[size_t(latencies.size() * 0.99)]);

    // Set-up of many watched folders beside find.
    const QString tree = temp.path() + QStringLiteral("/Tree");
    // Two levels with at most 1,000 folders in each parent: folder 1234 is a1/b234. With 100,000
    // folders that makes 100 parents and the root besides, 100,101 in all.
    for (int i = 0; i < watchFolders; ++i)
        QDir().mkpath(tree + QStringLiteral("/a%1/b%2").arg(i / 1000).arg(i % 1000));
    QElapsedTimer setup;
    setup.start();
    deamon->addWatchPath(tree, 2);
    watched.exec();
    const qint64 watchMs = setup.elapsed();
    QElapsedTimer findTimer;
    findTimer.start();
    QProcess find;
    find.start(QStringLiteral("find"), {tree, QStringLiteral("-type"), QStringLiteral("d")});
    find.waitForFinished(600000);
    const qint64 findMs = findTimer.elapsed();
    const int found = find.readAllStandardOutput().count('\n');
    std::printf(
        "Watching %d folders: %lld ms (%d watches over all spaces); find -type d over them: %lld ms (%d)\n",
        watchFolders + watchFolders / 1000 + 1, watchMs, deamon->listener()->watchCount(), findMs, found);

    deamon->unregisterNotificationConsumer(&counter);
    // Delivers calls already queued while counter still exists, so that notifications in flight
    // reach the slot that releases them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return 0;
}

#include "bench_fsdaemon.moc"
