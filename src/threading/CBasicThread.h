#pragma once

#include <QAtomicInt>
#include <QAtomicPointer>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <climits>
#include <string>

typedef QThread::Priority TThreadPriority;

// Base of every worker thread. An event-loop thread runs the platform event
// loop for a worker object moved into it; a one-shot thread calls runMethod()
// once. Every thread has a number and a name that each log line shows.
class CBasicThread : public QThread
{
    Q_OBJECT

public:
    enum _Thread_State_
    {
        eNotStarted = 0,
        eStartingUp = 1,
        eRunning = 2,
        eSuspended = 3,
        eTerminated = 4,
        eFinished = 5
    };
    typedef _Thread_State_ TThreadState;

    explicit CBasicThread(bool eventLoop, QObject *parent = nullptr, const char *name = nullptr);
    CBasicThread(const std::string &name, bool eventLoop, QObject *parent = nullptr);
    // Stops a thread still running (1000 ms grace, then termination; a thread
    // already leaving its run is waited for instead, however long). A
    // subclass whose runMethod() uses its own members stops the thread in its
    // own destructor, before those members go away.
    ~CBasicThread() override;

    // State of this object (our own, not the platform's).
    bool isNotStarted() const { return state() == eNotStarted; }
    bool isStartingUp() const { return state() == eStartingUp; }
    bool isRunning() const { return state() == eRunning; }
    bool isSuspended() const { return state() == eSuspended; }
    bool isTerminated() const { return state() == eTerminated; }
    bool isFinished() const { return state() == eFinished; }
    TThreadState getState() const { return state(); }
    // run() has given its work back and the platform thread is still ending
    // (unwinding run(), running its finished handlers). Such a thread is never
    // cancelled: every stop waits for it, however long it takes.
    bool isLeaving() const;

    // About the calling thread; any thread may ask. Other threads count as the
    // main thread (-1, "MainThread").
    static CBasicThread *getCurrentThread();
    static int getCurrentThreadId();
    static const char *getCurrentThreadName();
    static bool selfRunning();
    static bool selfFinished();
    static bool selfTerminated();
    static bool selfSuspended();
    static void msleep(unsigned int milliseconds) { QThread::msleep(milliseconds); }

    // Blocks the calling worker thread while suspension requests are outstanding.
    static void checkSuspended();

    static void waitForAllThreads();
    static void killAllThreads(int exitCode, bool wait);

    // Installs the run time's handlers; call once at program start.
    static void startup();
    static void shutdown();
    static void setGlobalExceptionHandlers();
    static void globalTerminateHandler();
    static void globalUnexpectedHandler();

    // Number of live thread objects.
    static int getThreadCount();

    unsigned int getId() const { return m_Id; }
    const QByteArray &getName() const { return m_Name; }
    bool isCurrentThread() const;
    // Before a one-shot thread is started again: a run that has just ended may still be leaving its
    // platform thread, and the end notifications it queued to this object would otherwise arrive
    // after the new start and mark the new run finished before it began. Waits (bounded) for the
    // end and, called in this object's thread, delivers them first.
    void settlePreviousRun(unsigned long waitMsecs);

public slots:
    bool startThread(QObject *impl = nullptr, TThreadPriority priority = QThread::InheritPriority);
    void exitThread(int exitCode = 0, ulong waitTime = 1000, bool kill = true);
    void terminateThread(int exitCode = -1, bool wait = true);
    void resumeThread(TThreadPriority priority = QThread::InheritPriority);
    void suspendThread(ulong milliseconds = ULONG_MAX);

signals:
    void threadStarted();
    void threadResumed();
    void threadSuspended();
    void threadFinished();
    void threadTerminated();
    // Stands in for the platform's own "terminated()" notification, which
    // Qt 5 no longer has: emitted by the dying thread after a forced end.
    void platformTerminated();

protected:
    void run() override;
    virtual int runMethod();

    void setExceptionHandlers();
    void terminateHandler();
    void unexpectedHandler();

    static bool registerThread(CBasicThread *thread);
    static bool unregisterThread(CBasicThread *thread);

    // The worker object given to startThread(), null outside a run.
    QObject *getImpl() const { return m_Impl.loadAcquire(); }
    TThreadState state() const { return TThreadState(m_State.loadAcquire()); }
    void setState(TThreadState state) { m_State.fetchAndStoreOrdered(int(state)); }

    bool m_EventLoop;
    quint32 m_Id;
    // The worker object; written by the owning thread and by the thread body.
    QAtomicPointer<QObject> m_Impl;
    QThread *m_OwnerThread;
    QByteArray m_Name;
    QAtomicInt m_State;
    QMutex m_Mutex;
    QMutex m_SuspendMutex;
    QWaitCondition m_SuspendCondition;
    qint32 m_SuspendCount;
    unsigned long m_SuspendTime;

    static QAtomicInt s_Count;
    static QList<CBasicThread *> s_Threads;
    static QMutex s_ListMutex;

private slots:
    void onTermination();
    void onFinish();
    void onStart();

private:
    void initialize();
    void finalize();
    void onPlatformFinished();
    void returnImpl();
    // The last resort of a stop: cancels the thread unless it is already leaving, then waits for
    // its end. Returns whether it cancelled.
    bool forceTerminate(bool markTerminated = false);
    void beginLeaving();
    void openStartGate(bool open);
    void waitForStartGate();
    void pin();
    void unpin();
    bool waitForEnd(unsigned long milliseconds);
    static QList<CBasicThread *> pinnedSnapshot();

    // The thread body waits here until startThread() has moved the worker in.
    QMutex m_GateMutex;
    QWaitCondition m_GateCondition;
    bool m_GateOpen;
    // Set before a forced end so that the ending thread reports it.
    QAtomicInt m_TerminateRequested;
    // Guards the step into the leaving phase against a cancellation: under it the thread turns
    // its own cancellation off and sets m_Leaving, and a stopper cancels only while it is unset.
    mutable QMutex m_LeaveMutex;
    bool m_Leaving;
    // Registry-wide waits in progress on this object; the destructor lets
    // them finish before the object goes away.
    QMutex m_PinMutex;
    QWaitCondition m_PinCondition;
    int m_Pins;

    // Numbers are never reused, even after a thread object is gone.
    static QAtomicInt s_NextId;
};

Q_DECLARE_METATYPE(TThreadPriority)
Q_DECLARE_METATYPE(CBasicThread::TThreadState)
