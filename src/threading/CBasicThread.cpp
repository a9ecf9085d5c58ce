#include "CBasicThread.h"

#include "CCallStack.h"
#include "CException.h"
#include "LogMessageTemplate.h"
#include "QVAssert.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QMutexLocker>
#include <cxxabi.h>
#include <exception>
#include <pthread.h>

// One thread line: "Thread (", number, name, text, "[", executing thread, "]".
#define QV_THREAD_LINE(obj, text)                                                                            \
    QV_LOG_DEBUG << "Thread (" << (obj)->m_Id << (obj)->m_Name.constData() << text << "["                    \
                 << QThread::currentThread() << "]"

// Catching abi::__forced_unwind binds a reference to an object the run time
// does not expose; the null-reference check of the sanitizer would flag it.
#define QV_CATCHES_FORCED_UNWIND __attribute__((no_sanitize("null")))

QAtomicInt CBasicThread::s_Count(0);
QAtomicInt CBasicThread::s_NextId(0);
QList<CBasicThread *> CBasicThread::s_Threads;
QMutex CBasicThread::s_ListMutex;

namespace {

const char *const cDefaultName = "CBasicThread";
const char *const cMainThreadName = "MainThread";
const unsigned long cGraceTime = 1000;

// The event-loop thread whose exec() runs on this platform thread, and what
// escaped from one of its event deliveries.
thread_local CBasicThread *t_LoopThread = nullptr;
thread_local std::exception_ptr t_Escaped;

// Qt's event dispatch runs through C code that an exception must not cross
// (it leaves the dispatcher's state broken). Every event delivery in one of
// our event loops is therefore made here; an exception that escapes it ends
// the thread's loops and is thrown again by run(), outside the dispatcher.
QV_CATCHES_FORCED_UNWIND bool guardEventDelivery(void **data)
{
    if (!t_LoopThread)
        return false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    QObject *receiver = static_cast<QObject *>(data[0]);
    QEvent *event = static_cast<QEvent *>(data[1]);
    bool *result = static_cast<bool *>(data[2]);
    try {
        *result = app->notify(receiver, event);
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
        // The first failure ends the loop; run() reports that one.
        if (!t_Escaped)
            t_Escaped = std::current_exception();
        t_LoopThread->exit(0);
        *result = true;
    }
    return true;
}

void registerMetaTypes()
{
    static const bool done = [] {
        qRegisterMetaType<TThreadPriority>("TThreadPriority");
        qRegisterMetaType<CBasicThread::TThreadState>("TThreadState");
        qRegisterMetaType<CBasicThread::TThreadState>("CBasicThread::TThreadState");
        QInternal::registerCallback(QInternal::EventNotifyCallback, &guardEventDelivery);
        return true;
    }();
    Q_UNUSED(done);
}

// Marks this platform thread as running one of our event loops.
class CLoopScope
{
public:
    explicit CLoopScope(CBasicThread *thread)
    {
        t_LoopThread = thread;
        t_Escaped = nullptr;
    }
    ~CLoopScope() { t_LoopThread = nullptr; }
};

// Keeps a wait of the calling thread from being a cancellation point: a thread
// cancelled inside a condition wait would leave the condition's lock taken.
class CNoCancel
{
public:
    CNoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_Old); }
    ~CNoCancel() { pthread_setcancelstate(m_Old, nullptr); }

private:
    int m_Old = PTHREAD_CANCEL_ENABLE;
};

} // namespace

CBasicThread::CBasicThread(bool eventLoop, QObject *parent, const char *name)
    : QThread(parent)
    , m_EventLoop(eventLoop)
    , m_Id(quint32(s_NextId.fetchAndAddOrdered(1) + 1))
    , m_Impl(nullptr)
    , m_OwnerThread(thread())
    , m_Name(name ? name : cDefaultName)
    , m_State(eNotStarted)
    , m_SuspendCount(0)
    , m_SuspendTime(ULONG_MAX)
    , m_GateOpen(true)
    , m_TerminateRequested(0)
    , m_Leaving(false)
    , m_Pins(0)
{
    setObjectName(QString::fromLatin1(m_Name));
    initialize();
    s_Count.ref();
    QV_THREAD_LINE(this, ") registering ...");
    registerThread(this);
}

CBasicThread::CBasicThread(const std::string &name, bool eventLoop, QObject *parent)
    : CBasicThread(eventLoop, parent, name.c_str())
{
}

CBasicThread::~CBasicThread()
{
    quit();
    // A thread in its end counts as finished but not yet as gone.
    if ((QThread::isRunning() || QThread::isFinished()) && !isCurrentThread()) {
        if (!waitForEnd(cGraceTime))
            forceTerminate();
    }
    QV_THREAD_LINE(this, ") unregistering ...");
    unregisterThread(this);
    // Registry-wide waits may still hold this object; they end promptly now
    // that the platform thread is gone.
    {
        CNoCancel noCancel;
        QMutexLocker locker(&m_PinMutex);
        while (m_Pins > 0)
            m_PinCondition.wait(&m_PinMutex);
    }
    finalize();
    s_Count.deref();
}

void CBasicThread::initialize()
{
    registerMetaTypes();
    // The state is set first: the queued relays run in the order they were
    // connected, and whoever hears of the end (from the relay, or from an
    // event handled in between) must find the thread ended, not running.
    bool connRes = connect(this, &QThread::finished, this, &CBasicThread::onFinish);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    connRes = connect(this, &CBasicThread::platformTerminated, this, &CBasicThread::onTermination);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    connRes = connect(this, &QThread::finished, this, &CBasicThread::threadFinished);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    connRes = connect(this, &CBasicThread::platformTerminated, this, &CBasicThread::threadTerminated);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    connRes = connect(this, &CBasicThread::threadStarted, this, &CBasicThread::onStart);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    // Runs in the ending thread itself, after the relays above were queued, so
    // a forced end is reported after "finished" as the platform used to.
    connRes
        = connect(this, &QThread::finished, this, &CBasicThread::onPlatformFinished, Qt::DirectConnection);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

void CBasicThread::finalize()
{
    QObject *worker = m_Impl.fetchAndStoreOrdered(nullptr);
    if (worker && m_EventLoop)
        QObject::disconnect(worker, nullptr, nullptr, nullptr);
    QObject::disconnect(this, nullptr, nullptr, nullptr);
}

bool CBasicThread::registerThread(CBasicThread *thread)
{
    QMutexLocker locker(&s_ListMutex);
    s_Threads.append(thread);
    return true;
}

bool CBasicThread::unregisterThread(CBasicThread *thread)
{
    QMutexLocker locker(&s_ListMutex);
    const int index = s_Threads.indexOf(thread);
    if (index < 0)
        return false;
    s_Threads.removeAt(index);
    return true;
}

int CBasicThread::getThreadCount()
{
    return s_Count.loadAcquire();
}

bool CBasicThread::isCurrentThread() const
{
    return QThread::currentThread() == this;
}

CBasicThread *CBasicThread::getCurrentThread()
{
    return qobject_cast<CBasicThread *>(QThread::currentThread());
}

int CBasicThread::getCurrentThreadId()
{
    const CBasicThread *current = getCurrentThread();
    return current ? int(current->m_Id) : -1;
}

const char *CBasicThread::getCurrentThreadName()
{
    const CBasicThread *current = getCurrentThread();
    return current ? current->m_Name.constData() : cMainThreadName;
}

bool CBasicThread::selfRunning()
{
    if (const CBasicThread *current = getCurrentThread())
        return current->isRunning();
    const QThread *platform = QThread::currentThread();
    return platform && platform->isRunning();
}

bool CBasicThread::selfFinished()
{
    const CBasicThread *current = getCurrentThread();
    return current && current->isFinished();
}

bool CBasicThread::selfTerminated()
{
    const CBasicThread *current = getCurrentThread();
    return current && current->isTerminated();
}

bool CBasicThread::selfSuspended()
{
    const CBasicThread *current = getCurrentThread();
    return current && current->isSuspended();
}

void CBasicThread::openStartGate(bool open)
{
    QMutexLocker locker(&m_GateMutex);
    m_GateOpen = open;
    if (open)
        m_GateCondition.wakeAll();
}

void CBasicThread::waitForStartGate()
{
    CNoCancel noCancel;
    QMutexLocker locker(&m_GateMutex);
    while (!m_GateOpen)
        m_GateCondition.wait(&m_GateMutex);
}

bool CBasicThread::startThread(QObject *impl, TThreadPriority priority)
{
    QMutexLocker locker(&m_Mutex);
    TThreadState current = state();
    if (current == eStartingUp || current == eRunning) {
        QV_LOG_WARNING << "Attempt to start a starting up or already running thread ...";
        return false;
    }
    // A run that has just ended may still be leaving its platform thread; the
    // platform would silently ignore a start until then.
    if ((current == eFinished || current == eTerminated) && QThread::isRunning() && !isCurrentThread()
        && !waitForEnd(cGraceTime)) {
        QV_LOG_WARNING << "Attempt to start a thread that is still ending ...";
        return false;
    }

    setState(eNotStarted);
    QV_THREAD_LINE(this, ") starting ...");
    m_OwnerThread = thread();
    m_Impl.storeRelease(impl);
    m_TerminateRequested.storeRelease(0);
    {
        QMutexLocker leaveLocker(&m_LeaveMutex);
        m_Leaving = false;
    }
    openStartGate(false);
    QThread::start(priority);
    if (state() != eRunning)
        setState(eStartingUp);
    QV_THREAD_LINE(this, ") starting up ...");

    QObject *worker = m_Impl.loadAcquire();
    if (worker && worker->thread() != this) {
        QV_THREAD_LINE(this, ") moving impl ...");
        if (worker->parent())
            qvPrintAssert("0 == m_Impl->parent()", __FILE__, __LINE__);
        if (QThread::currentThread() != worker->thread())
            qvPrintAssert("QThread::currentThread() == m_Impl->thread()", __FILE__, __LINE__);
        worker->moveToThread(this);
    }
    emit threadStarted();
    // The body may begin only now: the worker is in place and the relay of
    // threadStarted() is queued.
    openStartGate(true);
    return true;
}

QV_CATCHES_FORCED_UNWIND void CBasicThread::run()
{
    waitForStartGate();

    // Claim the run unless a stop came first: a plain store here could
    // overwrite a stop that arrived between the test and the store.
    for (;;) {
        const int current = m_State.loadAcquire();
        if (current == eTerminated || current == eFinished) {
            QV_LOG_WARNING << "Thread was requested to finish or terminate before started to run ..."
                           << current;
            beginLeaving();
            returnImpl();
            return;
        }
        if (m_State.testAndSetOrdered(current, eRunning))
            break;
    }

    setExceptionHandlers();
    const char *failedText = m_EventLoop ? "exec failed." : "runMethod failed.";
    try {
        QV_THREAD_LINE(this, ") setting running flag ...");
        if (m_EventLoop) {
            QV_LOG_DEBUG << m_Name.constData() << "running ...";
            std::exception_ptr escaped;
            {
                CLoopScope loop(this);
                exec();
                escaped = t_Escaped;
                t_Escaped = nullptr;
            }
            if (escaped)
                std::rethrow_exception(escaped);
        } else {
            runMethod();
        }
    } catch (abi::__forced_unwind &) {
        // Cancellation by terminate(): must unwind on.
        throw;
    } catch (CException *e) {
        const QtMsgType level = CException::logLevelOf(e);
        QV_LOG(level) << "Failed to " << failedText;
        if (e) {
            QV_LOG(level) << e->what();
            delete e;
        }
        setState(eFinished);
    } catch (const std::exception &e) {
        QV_LOG_CRITICAL << "Failed to " << failedText;
        QV_LOG_CRITICAL << e.what();
        setState(eFinished);
    } catch (int value) {
        QV_LOG_CRITICAL << "Failed to " << failedText;
        QV_LOG_CRITICAL << "catched int:" << value;
        setState(eFinished);
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to " << failedText << "Unkown exception.";
        setState(eFinished);
    }
    beginLeaving();
    returnImpl();
}

void CBasicThread::beginLeaving()
{
    // From here on the thread only hands its work back and unwinds; a cancellation now would
    // unwind through code that cannot be left halfway (the platform's end runs in a cleanup
    // handler) and abort the process. A cancellation already asked for stays pending unheard.
    QMutexLocker locker(&m_LeaveMutex);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    m_Leaving = true;
    QV_THREAD_LINE(this, ") leaving ...");
}

bool CBasicThread::isLeaving() const
{
    {
        QMutexLocker locker(&m_LeaveMutex);
        if (!m_Leaving)
            return false;
    }
    return isCurrentThread() || !const_cast<CBasicThread *>(this)->QThread::wait(0);
}

void CBasicThread::returnImpl()
{
    QObject *worker = m_Impl.loadAcquire();
    if (worker && worker->thread() != m_OwnerThread) {
        QV_THREAD_LINE(this, ") moving back impl ...");
        if (worker->parent())
            qvPrintAssert("0 == m_Impl->parent()", __FILE__, __LINE__);
        if (QThread::currentThread() != worker->thread())
            qvPrintAssert("QThread::currentThread() == m_Impl->thread()", __FILE__, __LINE__);
        worker->moveToThread(m_OwnerThread);
    }
    m_Impl.storeRelease(nullptr);
}

int CBasicThread::runMethod()
{
    QV_LOG_DEBUG << " default runMethod called ...";
    return 0;
}

void CBasicThread::settlePreviousRun(unsigned long waitMsecs)
{
    if (isRunning() || isStartingUp())
        return;
    if (QThread::isRunning())
        wait(waitMsecs);
    if (QThread::currentThread() == thread())
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CBasicThread::exitThread(int exitCode, ulong waitTime, bool kill)
{
    QMutexLocker locker(&m_Mutex);
    exit(exitCode);
    QV_THREAD_LINE(this, ") setting finished flag ...");
    setState(eFinished);
    if (isCurrentThread()) {
        // Called from the body itself: it cannot wait for its own end, and
        // the body hands the worker back as it leaves.
        return;
    }
    if (QThread::isRunning()) {
        exit(exitCode);
        if (!waitForEnd(waitTime)) {
            if (kill) {
                forceTerminate(true);
            } else {
                QV_LOG_WARNING << "thread not finished after " << waitTime
                               << " msecs , caller has to terminate thread !!!";
                setState(eRunning);
            }
        }
    } else if (QThread::isFinished()) {
        // The platform does not count a thread in its end as running, yet its
        // finished handlers still run there and may release what the worker made
        // in it: the worker is the caller's again only after them.
        waitForEnd(ULONG_MAX);
    }
    m_Impl.storeRelease(nullptr);
}

bool CBasicThread::forceTerminate(bool markTerminated)
{
    bool leaving = false;
    {
        QMutexLocker locker(&m_LeaveMutex);
        // A thread that has given its work back, or is already in its end running only its
        // finished handlers, is waited for: cancelling it halfway would leave its objects half
        // released, or abort the process.
        leaving = m_Leaving || QThread::isFinished();
        if (!leaving) {
            if (markTerminated)
                setState(eTerminated);
            m_TerminateRequested.storeRelease(1);
            terminate();
        }
    }
    if (leaving && !waitForEnd(0))
        QV_LOG_WARNING << "Thread (" << m_Id << m_Name.constData()
                       << ") still leaving its run after the grace time, waiting for its end ...";
    waitForEnd(ULONG_MAX);
    return !leaving;
}

void CBasicThread::onPlatformFinished()
{
    if (m_TerminateRequested.fetchAndStoreOrdered(0))
        emit platformTerminated();
}

void CBasicThread::onStart()
{
    QV_THREAD_LINE(this, ") setting running flag ...");
    setState(eRunning);
}

void CBasicThread::onFinish()
{
    QV_THREAD_LINE(this, ") setting finished flag ...");
    setState(eFinished);
}

void CBasicThread::onTermination()
{
    QV_THREAD_LINE(this, ") setting terminated flag ...");
    setState(eTerminated);
}

// ---------------------------------------------------------------------------
// Suspension, termination and the operations on all threads.

void CBasicThread::suspendThread(ulong milliseconds)
{
    QV_THREAD_LINE(this, ") aquire suspension ...");
    QMutexLocker locker(&m_SuspendMutex);
    ++m_SuspendCount;
    m_SuspendTime = milliseconds;
}

void CBasicThread::resumeThread(TThreadPriority priority)
{
    QMutexLocker locker(&m_SuspendMutex);
    // The platform refuses a priority for a thread that is not running, and
    // "inherit" is no priority one can set.
    if (priority != QThread::InheritPriority && QThread::isRunning())
        setPriority(priority);
    if (m_SuspendCount <= 0) {
        // No request to withdraw: a count below zero would swallow the next
        // suspension request.
        QV_LOG_WARNING << "Thread (" << m_Id << m_Name.constData()
                       << ") resume without a suspension request ignored ...";
        return;
    }
    --m_SuspendCount;
    if (m_SuspendCount == 0) {
        m_SuspendCondition.wakeAll();
        emit threadResumed();
        QV_THREAD_LINE(this, ") setting running flag ...");
        setState(eRunning);
    }
}

void CBasicThread::checkSuspended()
{
    CBasicThread *self = getCurrentThread();
    if (!self) {
        QV_LOG_WARNING << "CBasicThread::checkSuspended() called from a non suspendable Thread!";
        return;
    }
    QMutexLocker locker(&self->m_SuspendMutex);
    if (self->m_SuspendCount == 0)
        return;
    QV_THREAD_LINE(self, ") suspending ...");
    emit self->threadSuspended();
    QV_THREAD_LINE(self, ") setting suspended flag ...");
    self->setState(eSuspended);
    // Waits in slices with cancellation held off (a cancel inside the wait
    // would leave the condition unusable); a pending termination takes effect
    // between slices, with the suspension lock still owned by the locker.
    const unsigned long cCancelSlice = 100;
    while (self->m_SuspendCount != 0) {
        // The slice the caller asked for only bounds how long the count goes
        // untested; a shorter one changes nothing but lets a termination in.
        const unsigned long slice = qBound(1UL, self->m_SuspendTime, cCancelSlice);
        {
            CNoCancel noCancel;
            self->m_SuspendCondition.wait(&self->m_SuspendMutex, slice);
        }
        pthread_testcancel();
    }
}

void CBasicThread::terminateThread(int exitCode, bool wait)
{
    QMutexLocker locker(&m_Mutex);
    if (!wait) {
        // A thread leaving its run ends by itself and is not cancelled.
        QMutexLocker leaveLocker(&m_LeaveMutex);
        if (m_Leaving || QThread::isFinished())
            return;
        m_TerminateRequested.storeRelease(1);
        terminate();
        return;
    }
    exit(exitCode);
    QV_THREAD_LINE(this, ") setting terminated flag ...");
    setState(eTerminated);
    // A thread cannot wait for its own end; the body sees the state and leaves.
    if (isCurrentThread())
        return;
    if (!waitForEnd(cGraceTime))
        forceTerminate();
}

void CBasicThread::pin()
{
    QMutexLocker locker(&m_PinMutex);
    ++m_Pins;
}

void CBasicThread::unpin()
{
    QMutexLocker locker(&m_PinMutex);
    if (--m_Pins == 0)
        m_PinCondition.wakeAll();
}

// Waits for the platform thread; the wait is no cancellation point, so a
// waiting thread that is itself terminated cannot break the platform's lock.
bool CBasicThread::waitForEnd(unsigned long milliseconds)
{
    CNoCancel noCancel;
    return QThread::wait(milliseconds);
}

// The registry-wide waits hold no registry lock while they wait: an ending
// thread may need it (it may create or destroy thread objects). The objects
// waited for are pinned instead, so that they outlive the wait.
QList<CBasicThread *> CBasicThread::pinnedSnapshot()
{
    QList<CBasicThread *> threads;
    QMutexLocker locker(&s_ListMutex);
    const CBasicThread *self = getCurrentThread();
    for (CBasicThread *thread : qAsConst(s_Threads)) {
        // A thread cannot wait for its own end.
        if (thread == self)
            continue;
        thread->pin();
        threads.append(thread);
    }
    return threads;
}

void CBasicThread::waitForAllThreads()
{
    const QList<CBasicThread *> threads = pinnedSnapshot();
    for (CBasicThread *thread : threads) {
        thread->waitForEnd(ULONG_MAX);
        thread->unpin();
    }
}

void CBasicThread::killAllThreads(int exitCode, bool wait)
{
    const QList<CBasicThread *> threads = pinnedSnapshot();
    for (CBasicThread *thread : threads) {
        thread->exit(exitCode);
        if (!thread->m_EventLoop)
            thread->setState(eTerminated);
    }
    if (CBasicThread *self = getCurrentThread()) {
        self->exit(exitCode);
        if (!self->m_EventLoop)
            self->setState(eTerminated);
    }
    for (CBasicThread *thread : threads) {
        if (wait && !thread->waitForEnd(cGraceTime))
            thread->forceTerminate(!thread->m_EventLoop);
        thread->unpin();
    }
}

// ---------------------------------------------------------------------------
// Handlers of the run time.

void CBasicThread::startup()
{
    registerMetaTypes();
    setGlobalExceptionHandlers();
}

void CBasicThread::shutdown() { }

void CBasicThread::setGlobalExceptionHandlers()
{
    // Throw lists on functions are gone from the language, so there is
    // no unexpected handler left to install; the terminate handler covers all.
    std::set_terminate(&CBasicThread::globalTerminateHandler);
}

void CBasicThread::setExceptionHandlers()
{
    std::set_terminate(&CBasicThread::globalTerminateHandler);
}

void CBasicThread::globalTerminateHandler()
{
    if (CBasicThread *current = getCurrentThread()) {
        QV_LOG_CRITICAL << static_cast<QObject *>(current) << current->m_Name.constData() << current->m_Id;
        current->terminateHandler();
    }
    QV_LOG_CRITICAL << QThread::currentThread();
    CCallStack stack;
    QV_LOG_CRITICAL << stack;
    std::exit(-1);
}

void CBasicThread::globalUnexpectedHandler()
{
    if (CBasicThread *current = getCurrentThread()) {
        QV_LOG_CRITICAL << static_cast<QObject *>(current) << current->m_Name.constData() << current->m_Id;
        current->unexpectedHandler();
    }
    QV_LOG_CRITICAL << QThread::currentThread();
    std::terminate();
}

void CBasicThread::terminateHandler()
{
    CCallStack stack;
    QV_LOG_CRITICAL << stack;
    std::exit(-1);
}

void CBasicThread::unexpectedHandler()
{
    std::terminate();
}
