#include "CDBSpacePurge.h"

#include "CDBAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Small enough that a step holds its locks for milliseconds, large enough that the round trips
// do not dominate.
const unsigned int cPurgeRowsPerStep = 500;

// How long a stop waits for a purge under way.
const int cStopBoundMs = 15000;

struct SPurgeThread
{
    std::thread thread;
    bool running = false;
    // Another deletion came while it ran: it looks once more before it ends.
    bool again = false;
};

class CPurgeRegistry
{
public:
    ~CPurgeRegistry() { stopAll(); }

    void start(const QString &dataBase)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        SPurgeThread &entry = m_Threads[dataBase];
        if (entry.running) {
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
        m_Stop = false;
        entry.running = true;
        entry.again = false;
        const int serial = ++m_Serial;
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
        // fails (what is left is purged at the next start).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cStopBoundMs);
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Stop = true;
            m_Ended.wait_until(lock, deadline, [&]() {
                for (const auto &entry : m_Threads) {
                    if (entry.second.running)
                        return false;
                }
                return true;
            });
        }
        for (;;) {
            std::thread thread;
            bool running = false;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                for (auto &entry : m_Threads) {
                    if (entry.second.thread.joinable()) {
                        thread = std::move(entry.second.thread);
                        running = entry.second.running;
                        break;
                    }
                }
            }
            if (!thread.joinable())
                break;
            if (running)
                thread.detach();
            else
                thread.join();
        }
    }

    void setStepHook(const CDBSpacePurge::TStepHook &hook)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Hook = hook;
    }

    std::atomic<unsigned int> rowsPerStep {cPurgeRowsPerStep};

private:
    bool goOn(int steps)
    {
        CDBSpacePurge::TStepHook hook;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (m_Stop)
                return false;
            hook = m_Hook;
        }
        return !hook || hook(steps);
    }

    void run(const QString &dataBase, int serial)
    {
        // Once ended, the thread takes the lock no more: start() joins it under the lock.
        bool endedHere = false;
        qvExceptionGuard(__FUNCTION__, "purgeRemovedSpaceStep", "! Unkown exception.", [&]() {
            // A connection belongs to the thread that opens it: this one lives as long as the purge.
            CDBAPI api(QStringLiteral("qv_spacepurge_%1").arg(serial), dataBase);
            int steps = 0;
            for (;;) {
                if (!goOn(steps))
                    return;
                if (api.purgeRemovedSpaceStep(rowsPerStep.load())) {
                    ++steps;
                    continue;
                }
                // Decided under the lock that start() takes: a deletion listed after the last
                // look either finds this thread running (and is looked for) or starts another.
                std::unique_lock<std::mutex> lock(m_Mutex);
                SPurgeThread &entry = m_Threads[dataBase];
                if (!entry.again) {
                    ended(entry);
                    endedHere = true;
                    return;
                }
                entry.again = false;
            }
        });
        if (endedHere)
            return;
        std::unique_lock<std::mutex> lock(m_Mutex);
        ended(m_Threads[dataBase]);
    }

    void ended(SPurgeThread &entry)
    {
        entry.running = false;
        m_Ended.notify_all();
    }

    std::mutex m_Mutex;
    std::condition_variable m_Ended;
    std::map<QString, SPurgeThread> m_Threads;
    CDBSpacePurge::TStepHook m_Hook;
    bool m_Stop = false;
    bool m_PostRoutineAdded = false;
    int m_Serial = 0;
};

CPurgeRegistry &purgeRegistry()
{
    static CPurgeRegistry registry;
    return registry;
}

} // namespace

void CDBSpacePurge::start(const QString &dataBaseName)
{
    purgeRegistry().start(dataBaseName);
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
