// Cost of the synchroniser's event queue: events of a few spaces (one in ten made by the user,
// which go to the head of their space's list) handed in, every job taken in round robin and its
// id cleaned up, and one late event that lets all the clean-up times run out, beside the same
// work done by a plain queue and id set in the same run. The events are made and released
// outside the measured time, so only the queue's own work is compared.
#include "EventsAndMessages/CEventFileModified.h"
#include "IniFile/CGlobalData.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QQueue>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int cSpaces = 4;
const unsigned char cGuiCreated = 6;

AEvent *newEvent(quint32 spaceID, quint32 eventID, bool guiCreated)
{
    auto *event = new CEventFileModified();
    event->setSpaceID(spaceID);
    event->setEventID(eventID);
    event->setCreatorType(guiCreated ? cGuiCreated : 1);
    event->setGlobalCreatorID(QStringLiteral("2f6c1e4a-device-0002"));
    return event;
}

std::vector<AEvent *> makeEvents(int count)
{
    std::vector<AEvent *> events;
    events.reserve(size_t(count) + 1);
    for (int i = 0; i < count; ++i)
        events.push_back(newEvent(quint32(i % cSpaces + 1), quint32(i + 1), i % 10 == 9));
    return events;
}

void releaseAll(std::vector<AEvent *> &events)
{
    for (AEvent *event : events)
        IGuardedEmit::deleteEvent(event);
    events.clear();
}

void BM_SyncQueue(benchmark::State &state)
{
    QVLogGate::setLevel(2);
    const int count = int(state.range(0));
    const QDateTime base(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<AEvent *> events = makeEvents(count);
        AEvent *late = newEvent(1, quint32(count + 1), false);
        std::vector<AEvent *> taken;
        taken.reserve(events.size() + 1);
        qint64 seconds = 0;
        {
            CSynchronizer queue(false);
            queue.setClock([&base, &seconds]() { return base.addSecs(seconds); });
            state.ResumeTiming();

            for (AEvent *event : events)
                queue.onNewEvent(event);
            AEvent *job = nullptr;
            while (queue.getNextSynchronizerJob(&job)) {
                queue.removeEventIDFromList(job->getEventID());
                taken.push_back(job);
            }
            // Every id cleaned up above is forgotten by the next event.
            seconds = CSynchronizer::C_KNOWN_ID_SECONDS + 1;
            queue.onNewEvent(late);

            state.PauseTiming();
            if (taken.size() != size_t(count) || queue.isEventIDKnown(1))
                state.SkipWithError("the queue lost or kept events");
        }
        releaseAll(taken);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SyncQueue)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same hand-in, take-out and clean-up with a plain queue and id set.
void BM_PlainQueue(benchmark::State &state)
{
    QVLogGate::setLevel(2);
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<AEvent *> events = makeEvents(count);
        AEvent *late = newEvent(1, quint32(count + 1), false);
        std::vector<AEvent *> taken;
        taken.reserve(events.size() + 1);
        {
            QQueue<AEvent *> queue;
            QSet<quint32> known;
            state.ResumeTiming();

            const auto add = [&queue, &known](AEvent *event) {
                const quint32 id = event->getEventID();
                if (known.contains(id)) {
                    IGuardedEmit::deleteEvent(event);
                    return;
                }
                known.insert(id);
                if (event->getCreatorType() == cGuiCreated)
                    queue.prepend(event);
                else
                    queue.enqueue(event);
            };
            for (AEvent *event : events)
                add(event);
            while (!queue.isEmpty()) {
                AEvent *job = queue.dequeue();
                known.remove(job->getEventID());
                taken.push_back(job);
            }
            add(late);

            state.PauseTiming();
            if (taken.size() != size_t(count))
                state.SkipWithError("the queue lost events");
            while (!queue.isEmpty())
                taken.push_back(queue.dequeue());
        }
        releaseAll(taken);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainQueue)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The event base asks the global data for this device's id: keep it off the real home.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qvbench-syncqueue-XXXXXX"));
    qputenv("HOME", home.path().toLocal8Bit());
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("2f6c1e4a-device-0001"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
