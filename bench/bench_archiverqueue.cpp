// The archiver's job queues as a burst of changes fills them (no database, no job workers):
//   - new:      N create-file jobs of one folder handed to CArchiver::onNewArchiveJob (each is
//               looked up in the delayed queue, then queued);
//   - twins:    the same N files again as new jobs while the first N still wait (each replaces
//               its twin);
//   - delayed:  N jobs put into the delayed queue with rising due times;
//   - woken:    N new jobs whose twins wait in the delayed queue (each wakes its twin).
// N is 10,000 and 50,000 (QV_BENCH_QUEUE_JOBS sets one other count); median of
// QV_BENCH_ROUNDS rounds (default 3), in jobs per second.
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiver/CArchiver.h"
#include "jobs/CArchiveJob.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int queueBenchEnvInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

double queueBenchMedian(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const QDateTime &queueBenchEpoch()
{
    static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return epoch;
}

CArchiveJob *queueBenchJob(int i)
{
    const QString name = QStringLiteral("f%1.dat").arg(i, 5, 10, QLatin1Char('0'));
    CArchiveJob *job = CArchiveJob::mkCreateFileJob(
        1, quint64(i + 100), CModuleTypes::eScanner, QStringLiteral("/many/"), name, queueBenchEpoch(), 4096);
    job->m_TargetFSID = quint64(i + 100);
    return job;
}

struct SQueueRates
{
    std::vector<double> newJobs, twins, delayed, woken;
};

template <class F> double queueBenchRate(int count, F fill)
{
    QElapsedTimer timer;
    timer.start();
    fill();
    return count / (timer.nsecsElapsed() / 1e9);
}

void queueBenchRound(int count, SQueueRates &rates)
{
    CArchiver archiver(CArchiver::eWithoutWorkers);
    archiver.setClock([] { return queueBenchEpoch(); });
    rates.newJobs.push_back(queueBenchRate(count, [&] {
        for (int i = 0; i < count; ++i)
            archiver.onNewArchiveJob(queueBenchJob(i));
    }));
    rates.twins.push_back(queueBenchRate(count, [&] {
        for (int i = 0; i < count; ++i)
            archiver.onNewArchiveJob(queueBenchJob(i));
    }));
    const bool full = archiver.getArchiveJobCount() == count;
    archiver.removeAllArchiveJobsForSpace(1);
    rates.delayed.push_back(queueBenchRate(count, [&] {
        for (int i = 0; i < count; ++i) {
            CArchiveJob *job = queueBenchJob(i);
            job->delay(queueBenchEpoch().addMSecs(i));
            archiver.insertDelayedArchiveJob(job);
        }
    }));
    rates.woken.push_back(queueBenchRate(count, [&] {
        for (int i = 0; i < count; ++i)
            archiver.onNewArchiveJob(queueBenchJob(i));
    }));
    if (!full || archiver.getDelayedJobCount() != count || archiver.getArchiveJobCount() != 0)
        std::printf("bench_archiverqueue: unexpected queue sizes after a round\n");
    archiver.finalize();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerInterfacePayloadMetaTypes();
    // One debug line per woken twin would only measure the terminal.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    const int rounds = queueBenchEnvInt("QV_BENCH_ROUNDS", 3);
    std::vector<int> counts {10000, 50000};
    if (qEnvironmentVariableIsSet("QV_BENCH_QUEUE_JOBS"))
        counts = {queueBenchEnvInt("QV_BENCH_QUEUE_JOBS", 10000)};
    for (int count : counts) {
        SQueueRates rates;
        for (int round = 0; round < rounds; ++round)
            queueBenchRound(count, rates);
        std::printf("%d jobs, median of %d rounds (jobs/s): new %.0f, twins %.0f, delayed %.0f, woken %.0f\n",
            count, rounds, queueBenchMedian(rates.newJobs), queueBenchMedian(rates.twins),
            queueBenchMedian(rates.delayed), queueBenchMedian(rates.woken));
    }
    return 0;
}
