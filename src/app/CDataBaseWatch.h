#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class CDataBaseWatchWorker;

// Watches the program's database server while the program runs, on a thread of its own, and
// starts it again through the server control when it is gone: killed, crashed, or ended with
// nothing left to start it again (its launcher gone too).
//
// A look is a "SELECT 1" on a connection of the watch's own, every few seconds, and at once when a
// connection of the program could not reach the server (CDBServerState). While the server does
// not answer the watch looks every second: a launcher of ours that still runs is given a while to
// start its server itself; then the watch starts it (CDataBase::startAgain), again and again with
// a growing pause while that fails. The person is told when the server is down and when it is
// back (CDBServerState::setDown), and every connection waiting out its back-off tries again.
class CDataBaseWatch : public QObject
{
    Q_OBJECT

public:
    struct SPolicy
    {
        // Between looks while the server answers, and while it does not.
        int probeMs = 5000;
        int downProbeMs = 1000;
        // How long a launcher of ours that runs may take to start its server again by itself.
        int launcherGraceMs = 15000;
        // The pause after a failed start, doubled after each further one up to the cap.
        int firstRestartPauseMs = 2000;
        int maxRestartPauseMs = 60000;
    };

    CDataBaseWatch();
    explicit CDataBaseWatch(const SPolicy &policy);
    ~CDataBaseWatch() override;

    CDataBaseWatch(const CDataBaseWatch &) = delete;
    CDataBaseWatch &operator=(const CDataBaseWatch &) = delete;

    // Starts the watch's thread; the first look follows at once.
    void start();
    // Tells the watch to end and returns at once: from here on it neither starts nor ends a server,
    // a start under way ends early, and what a look still finds is not reported.
    void requestStop();
    // Ends the watch (requestStop) and returns once its thread ended (bounded).
    void stop();
    bool isWatching() const { return m_Thread.isRunning(); }

    // Looks begun, starts of the server the watch made, and those that failed.
    int looks() const { return m_Looks.load(); }
    int restarts() const { return m_Restarts.load(); }
    int failedRestarts() const { return m_FailedRestarts.load(); }

signals:
    // From the watch's thread.
    void doRestarted();
    void doRestartFailed(QString cause);

private:
    friend class CDataBaseWatchWorker;

    SPolicy m_Policy;
    QThread m_Thread;
    std::unique_ptr<CDataBaseWatchWorker> m_Worker;
    std::atomic<bool> m_Abort {false};
    std::atomic<int> m_Looks {0};
    std::atomic<int> m_Restarts {0};
    std::atomic<int> m_FailedRestarts {0};
};
