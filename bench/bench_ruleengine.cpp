// Notifications per second through the rule engine to archive jobs: one cycle over a burst of
// 100,000 file creations (QV_BENCH_NOTIFICATIONS sets another count), timed as the making of the
// instances, the cycle (rules, fact walk, jobs handed over) and both together. Rounds:
// QV_BENCH_ROUNDS (default 3); the median is printed. Log level: warnings, as a running program
// logs.
#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "jobs/CArchiveJob.h"
#include "ruleEngine/CFSRuleEngine.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Unset, unreadable, zero and negative values all give the fallback. The result is therefore at
// least 1 for a positive fallback, which median() needs for its list of rounds.
int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

class CJobCounter : public QObject
{
    Q_OBJECT
public:
    int count = 0;
public slots:
    // Each job ends here after it is counted; otherwise a burst of 100,000 would stay in memory
    // through the rounds.
    void onNewArchiveJob(CArchiveJob *job)
    {
        ++count;
        IGuardedEmit::deleteEvent(job);
    }
};

// Takes a copy, so the caller's order stays as it was. An even count gives the upper of the two
// middle values: 1, 2, 3, 4 gives 3. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QVLogGate::setLevel(3);
    const int notifications = envInt("QV_BENCH_NOTIFICATIONS", 100000);
    const int rounds = envInt("QV_BENCH_ROUNDS", 3);
    QTemporaryDir dir;
    const QString folder = QStringLiteral(QV_RESOURCES_DIR) + QStringLiteral("/engine/");
    SRuleEngineFiles files;
    files.folder = folder;
    files.constructsFile = folder + QStringLiteral("constructs.clp");
    files.rulesFile = folder + QStringLiteral("rules.clp");
    // The two data files go to the temporary directory, which is removed at exit, and not beside
    // the rules.
    files.binaryFile = dir.filePath(QStringLiteral("data.bin"));
    files.encodedFile = dir.filePath(QStringLiteral("data.b64c"));
    CFSRuleEngine engine(files);
    if (!engine.hasRules()) {
        std::fprintf(stderr, "no rules\n");
        return 1;
    }
    CJobCounter counter;
    // A direct connection runs the slot inside the emitting call, so no event loop is needed for
    // the count to be complete when it is compared below.
    CGuardedHandOver::connect(&engine, &CFSRuleEngine::newArchiveJob, &counter, &CJobCounter::onNewArchiveJob,
        Qt::DirectConnection);
    std::vector<double> insertRates, cycleRates, totalRates;
    for (int round = 0; round < rounds; ++round) {
        counter.count = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < notifications; ++i) {
            auto *notification = new CFSNotification;
            notification->type = CFSJobTypes::eCreateFile;
            notification->spaceId = 1;
            // Ids start at 1 and differ within a round, as do the names, so no two notifications
            // describe the same file.
            notification->fsid = quint64(i + 1);
            notification->path = QStringLiteral("/burst/");
            notification->name = QStringLiteral("file-%1").arg(i);
            engine.onNewFSNotification(notification);
        }
        // The timer runs on, so the cycle is the difference. With 100,000 notifications, 0.5 s
        // here and 2 s in total give 200,000/s, about 66,667/s and 50,000/s.
        const qint64 inserted = timer.nsecsElapsed();
        engine.runTrigger(-1);
        const qint64 total = timer.nsecsElapsed();
        // Rates are only kept for a round that gave as many jobs as notifications; any other count
        // ends the program without figures.
        if (counter.count != notifications) {
            std::fprintf(stderr, "jobs: %d of %d\n", counter.count, notifications);
            return 1;
        }
        insertRates.push_back(notifications / (inserted / 1e9));
        cycleRates.push_back(notifications / ((total - inserted) / 1e9));
        totalRates.push_back(notifications / (total / 1e9));
    }
    std::printf("rule engine, %d notifications in one cycle (median of %d rounds):\n", notifications, rounds);
    std::printf("  instances made: %.0f notifications/s\n", median(insertRates));
    std::printf("  cycle:          %.0f notifications/s\n", median(cycleRates));
    std::printf(
        "  together:       %.0f notifications/s (the watcher's own rate was measured at about 40,000/s)\n",
        median(totalRates));
    return 0;
}

#include "bench_ruleengine.moc"
