// From a saved file's close to its archive job on the live road: the file-system daemon's listener
// on real inotify hands each notification to the rule engine, as the program's watcher does, and
// the engine runs on the program's periodic trigger (every 2000 ms); the job it hands to the
// archiver is timed. 1,000 single saves of distinct files (QV_BENCH_SAVES), one every 20 ms
// (QV_BENCH_SPACING_MS), so that a save's wait for the next cycle is measured as it comes: median
// and 99th percentile, beside the archiver's own settle delay (the goal is under that delay plus
// 0.5 s). The daemon's socket hop to the program and the watcher's filter are not part of it.
// Log level: warnings, as a running program logs.
#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "archiver/CArchiver.h"
#include "fsEventsDeamon/daemon/CFSEventsDeamon.h"
#include "fsFilter/CFSFilterConfig.h"
#include "jobs/CArchiveJob.h"
#include "ruleEngine/CFSRuleEngine.h"
#include "ruleEngine/CPeriodicFSRuleEngineTrigger.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

qint64 nowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The watcher's part: every notification of the space goes to the engine, which releases it.
class CToEngine : public QObject, public IFSNotificationConsumer
{
    Q_OBJECT

public:
    explicit CToEngine(CFSRuleEngine &engine)
        : m_Engine(engine)
    {
    }
    QObject *getIFSNotificationConsumer() const override { return const_cast<CToEngine *>(this); }

public slots:
    void onNewFSNotification(CFSNotification *notification) override
    {
        m_Engine.onNewFSNotification(notification);
    }

private:
    CFSRuleEngine &m_Engine;
};

// The archiver's part: the arrival of each save's job.
class CJobClock : public QObject
{
    Q_OBJECT

public:
    QHash<QString, qint64> arrived;

public slots:
    void onNewArchiveJob(CArchiveJob *job)
    {
        if (job && !arrived.contains(job->m_TargetName))
            arrived.insert(job->m_TargetName, nowNs());
        IGuardedEmit::deleteEvent(job);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QVLogGate::setLevel(3);
    QDir::setCurrent(QCoreApplication::applicationDirPath() + QStringLiteral("/../app/bin"));
    CFSFilterConfig::selectVariant(CFSFilterConfig::eDaemonVariant);
    const int saves = envInt("QV_BENCH_SAVES", 1000);
    const int spacingMs = envInt("QV_BENCH_SPACING_MS", 20);

    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/qvbench-c2j-XXXXXX"));
    const QString space = temp.path() + QStringLiteral("/Space");
    QDir().mkpath(space + QStringLiteral("/docs"));

    const QString folder = QStringLiteral(QV_RESOURCES_DIR) + QStringLiteral("/engine/");
    SRuleEngineFiles files;
    files.folder = folder;
    files.constructsFile = folder + QStringLiteral("constructs.clp");
    files.rulesFile = folder + QStringLiteral("rules.clp");
    files.binaryFile = temp.filePath(QStringLiteral("data.bin"));
    files.encodedFile = temp.filePath(QStringLiteral("data.b64c"));
    CFSRuleEngine engine(files);
    if (!engine.hasRules()) {
        std::fprintf(stderr, "bench_closetojob: no rules\n");
        return 1;
    }
    CJobClock jobs;
    CGuardedHandOver::connect(
        &engine, &CFSRuleEngine::newArchiveJob, &jobs, &CJobClock::onNewArchiveJob, Qt::DirectConnection);
    CToEngine toEngine(engine);
    QTimer trigger;
    QObject::connect(&trigger, &QTimer::timeout, &engine, [&engine] { engine.runTrigger(-1); });
    trigger.start(int(CPeriodicFSRuleEngineTrigger::C_DEFAULT_INTERVAL_MS));

    CFSEventsDeamon *deamon = CFSEventsDeamon::instance();
    deamon->registerNotificationConsumer(&toEngine);
    QEventLoop watched;
    QObject::connect(deamon->listener(), &CFSEventListener::spaceWatched, &watched, &QEventLoop::quit);
    deamon->addWatchPath(space, 1);
    watched.exec();

    QHash<QString, qint64> closed;
    int written = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        const QString name = QStringLiteral("save%1.txt").arg(written);
        const QByteArray path = QFile::encodeName(space + QStringLiteral("/docs/") + name);
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, "saved once\n", 11);
            closed.insert(name, nowNs());
            ::close(fd);
        }
        if (++written >= saves)
            writer.stop();
    });
    writer.start(spacingMs);

    QElapsedTimer bound;
    bound.start();
    const qint64 boundMs = qint64(saves) * spacingMs + 30000;
    while ((written < saves || jobs.arrived.size() < closed.size()) && bound.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    trigger.stop();

    std::vector<double> latencies;
    for (auto it = closed.constBegin(); it != closed.constEnd(); ++it) {
        const auto job = jobs.arrived.constFind(it.key());
        if (job != jobs.arrived.constEnd())
            latencies.push_back(double(job.value() - it.value()) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("Close to archive job over %zu of %d saves (rule engine cycle every %u ms):\n",
        latencies.size(), saves, CPeriodicFSRuleEngineTrigger::C_DEFAULT_INTERVAL_MS);
    if (!latencies.empty()) {
        const double median = latencies[latencies.size() / 2];
        const double p99 = latencies[std::min(latencies.size() - 1, size_t(latencies.size() * 0.99))];
        const double goal = CArchiver::C_DELAY_SECONDS_DELTA * 1000.0 + 500.0;
        std::printf(
            "  median %.1f ms, 99th percentile %.1f ms, longest %.1f ms\n", median, p99, latencies.back());
        std::printf("  goal: under the archiver's settle delay (%d s) plus 0.5 s = %.0f ms: %s\n",
            CArchiver::C_DELAY_SECONDS_DELTA, goal, p99 < goal ? "met" : "not met");
    }

    deamon->unregisterNotificationConsumer(&toEngine);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return latencies.size() == size_t(saves) ? 0 : 1;
}

#include "bench_closetojob.moc"
