#include "CDBSpacePurge.h"

#include "CDBAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Small enough that a step holds its locks for milliseconds, large enough that the round trips
// do not dominate.
const unsigned int cPurgeRowsPerStep = 500;

// How long a stop waits for a purge under way.
const int cStopBoundMs = 15000;

struct SPurgeThread
{
    std::thread thread;
    // The thread that runs (or last ran) the purge of this database.
    int serial = 0;
    bool running = false;
    // Another deletion came while it ran: it looks once more before it ends.
    bool again = false;
    // A stop gave up waiting for it: it ends at its next look, and a start runs a new thread.
    bool detached = false;
};

// Never destroyed: a thread a stop gave up on may end at any time, even after the program's
// static objects went, and it still takes the lock and marks its end here.
class CPurgeRegistry
{
public:
    void start(const QString &dataBase)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (m_Stop) {
            // A start after a stop runs; a stop still waiting sees its end.
            m_Stop = false;
            m_Ended.notify_all();
        }
        SPurgeThread &entry = m_Threads[dataBase];
        if (entry.running && !entry.detached) {
            entry.again = true;
            return;
        }
        if (entry.thread.joinable())
            entry.thread.join();
        if (!m_PostRoutineAdded && QCoreApplication::instance()) {
            // Before the application object and the database drivers go.
            qAddPostRoutine(&CDBSpacePurge::stopAll);
            m_PostRoutineAdded = true;
        }
        // A thread given up on keeps its step: it ends once that returns, and touches this entry
        // no more.
        entry.serial = ++m_Serial;
        entry.running = true;
        entry.again = false;
        entry.detached = false;
        const int serial = entry.serial;
        entry.thread = std::thread([this, dataBase, serial]() { run(dataBase, serial); });
    }

    bool wait(const QString &dataBase, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&]() {
            const auto it = m_Threads.find(dataBase);
            return it == m_Threads.end() || !it->second.running;
        });
    }

    void stopAll()
    {
        // A step waits on its statement, and a server that stands still never answers it: the stop
        // waits a bounded while, and a purge still under way then ends by itself once its statement
        // fails (what is left is purged at the next start). The program's end stops more than once
        // (the database's shutdown, the application's end, the process's end): the bound counts
        // from the first.
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_Stop) {
            m_Stop = true;
            ++m_StopSerial;
            m_StopDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopBoundMs.load());
        }
        const int stop = m_StopSerial;
        m_Ended.wait_until(lock, m_StopDeadline, [&]() {
            if (!m_Stop || m_StopSerial != stop)
                return true;
            for (const auto &entry : m_Threads) {
                if (entry.second.running && !entry.second.detached)
                    return false;
            }
            return true;
        });
        // A start came meanwhile: its purge runs.
        if (!m_Stop || m_StopSerial != stop)
            return;
        for (auto &entry : m_Threads) {
            SPurgeThread &purge = entry.second;
            if (!purge.thread.joinable())
                continue;
            if (purge.running) {
                purge.detached = true;
                purge.thread.detach();
            } else {
                // Ended: it takes the lock no more.
                purge.thread.join();
            }
        }
    }

    void setStepHook(const CDBSpacePurge::TStepHook &hook)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Hook = hook;
    }

    std::atomic<unsigned int> rowsPerStep {cPurgeRowsPerStep};
    std::atomic<int> stopBoundMs {cStopBoundMs};

private:
    // Whether the thread `serial` is still the purge of `dataBase` and no stop holds it.
    bool current(const QString &dataBase, int serial)
    {
        const SPurgeThread &entry = m_Threads[dataBase];
        return !m_Stop && entry.serial == serial && !entry.detached;
    }

    bool goOn(const QString &dataBase, int serial, int steps)
    {
        CDBSpacePurge::TStepHook hook;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (!current(dataBase, serial))
                return false;
            hook = m_Hook;
        }
        return !hook || hook(steps);
    }

    // After the last step (nothing listed, it failed, or a stop came): true when a start came
    // meanwhile and the purge looks once more; otherwise the purge has ended (`givenUp`: a stop
    // gave up on it). Decided under the lock that start() takes: a deletion listed after the last
    // look either finds this thread running (and is looked for) or starts another.
    bool lookAgain(const QString &dataBase, int serial, bool &givenUp)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        SPurgeThread &entry = m_Threads[dataBase];
        if (entry.serial == serial && entry.again && current(dataBase, serial)) {
            entry.again = false;
            return true;
        }
        givenUp = ended(entry, serial);
        return false;
    }

    // Once ended, the thread takes the lock no more: start() and stopAll() join it under the lock.
    // A thread another one replaced leaves the entry to that one. True when a stop had given up on
    // the thread.
    bool ended(SPurgeThread &entry, int serial)
    {
        if (entry.serial != serial)
            return true;
        const bool givenUp = entry.detached;
        entry.running = false;
        entry.again = false;
        entry.detached = false;
        m_Ended.notify_all();
        return givenUp;
    }

    void run(const QString &dataBase, int serial)
    {
        std::unique_ptr<CDBAPI> api;
        bool endedHere = false;
        bool givenUp = false;
        qvExceptionGuard(__FUNCTION__, "purgeRemovedSpaceStep", "! Unkown exception.", [&]() {
            // A connection belongs to the thread that opens it: this one lives as long as the purge.
            api.reset(new CDBAPI(QStringLiteral("qv_spacepurge_%1").arg(serial), dataBase));
            int steps = 0;
            for (;;) {
                bool more = false;
                if (!goOn(dataBase, serial, steps)) {
                    if (lookAgain(dataBase, serial, givenUp))
                        continue;
                    endedHere = true;
                    return;
                }
                // Nothing listed, or the step failed: the purge ends unless a start came meanwhile.
                if (qvExceptionGuard(__FUNCTION__, "purgeRemovedSpaceStep", "! Unkown exception.",
                        [&]() { more = api->purgeRemovedSpaceStep(rowsPerStep.load()); })
                    && more) {
                    ++steps;
                    continue;
                }
                if (!lookAgain(dataBase, serial, givenUp)) {
                    endedHere = true;
                    return;
                }
            }
        });
        if (!endedHere) {
            std::unique_lock<std::mutex> lock(m_Mutex);
            givenUp = ended(m_Threads[dataBase], serial);
        }
        // A thread a stop gave up on may end while the program's static objects go, the database
        // drivers' among them: its connection is kept as it is. Nobody joins such a thread.
        if (givenUp && api) {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_GivenUp.push_back(api.release());
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Ended;
    std::map<QString, SPurgeThread> m_Threads;
    CDBSpacePurge::TStepHook m_Hook;
    // The connections of the threads given up on.
    std::vector<CDBAPI *> m_GivenUp;
    bool m_Stop = false;
    // Counts the stops; the one under way waits until its deadline.
    int m_StopSerial = 0;
    std::chrono::steady_clock::time_point m_StopDeadline;
    bool m_PostRoutineAdded = false;
    int m_Serial = 0;
};

CPurgeRegistry &purgeRegistry()
{
    static CPurgeRegistry *registry = new CPurgeRegistry;
    return *registry;
}

// A program without an application object stops the purge at its end too (a stop already made
// does not wait again).
struct SStopAtExit
{
    ~SStopAtExit() { purgeRegistry().stopAll(); }
};

} // namespace

void CDBSpacePurge::start(const QString &dataBaseName)
{
    CPurgeRegistry &registry = purgeRegistry();
    static SStopAtExit stopAtExit;
    registry.start(dataBaseName);
}

bool CDBSpacePurge::wait(const QString &dataBaseName, int timeoutMs)
{
    return purgeRegistry().wait(dataBaseName, timeoutMs);
}

void CDBSpacePurge::stopAll()
{
    purgeRegistry().stopAll();
}

void CDBSpacePurge::setStepHook(const TStepHook &hook)
{
    purgeRegistry().setStepHook(hook);
}

void CDBSpacePurge::setRowsPerStep(unsigned int rows)
{
    purgeRegistry().rowsPerStep.store(rows == 0 ? cPurgeRowsPerStep : rows);
}

void CDBSpacePurge::setStopBoundMs(int ms)
{
    purgeRegistry().stopBoundMs.store(ms <= 0 ? cStopBoundMs : ms);
}
