/*
 * Starts and stops the engine's thread and passes registrations on to the engine, with one mutex
 * over these public calls. The constructor fetches the engine; the first start connects the
 * thread's signals to it before the thread is launched, so that no start is missed. A stop
 * requests the exit, waits a bounded time, forces the end if needed and then delivers the end
 * signal still queued.
 */
#include "CFSRuleEngineModule.h"

#include "CFSRuleEngine.h"

#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>

namespace {
// The engine thread's bounded end: the exit request's wait, then a last wait before it is forced.
const unsigned long C_EXIT_WAIT_MS = 1000;
const unsigned long C_FINISH_WAIT_MS = 1000;
} // namespace

CFSRuleEngineModule::CFSRuleEngineModule()
    : QObject(nullptr)
    , m_Engine(nullptr)
    , m_Thread(nullptr)
    , m_Wired(false)
{
    // Qt must know the payload types before a queued connection can carry them from one thread to
    // another.
    registerInterfacePayloadMetaTypes();
    // Built here, in the calling thread: the rules are loaded and the environment reset before
    // the engine's thread exists.
    m_Engine = CSingleton<CFSRuleEngine>::instance();
}

CFSRuleEngineModule::~CFSRuleEngineModule()
{
    // Cut before the stop, so that the thread's end no longer calls the engine's shutDown(), and
    // starts no last cycle, while the module is being destroyed.
    if (m_Engine)
        disconnect(&m_Thread, nullptr, m_Engine, nullptr);
    stopDeamon();
    m_Engine = nullptr;
}

IFSNotificationConsumer *CFSRuleEngineModule::getFSNotificationConsumer()
{
    return m_Engine ? static_cast<IFSNotificationConsumer *>(m_Engine) : nullptr;
}

bool CFSRuleEngineModule::isStarted() const
{
    return m_Thread.isRunning() || m_Thread.isStartingUp();
}

void CFSRuleEngineModule::wireThread()
{
    if (m_Wired || !m_Engine)
        return;
    bool connres = bool(connect(&m_Thread, &CBasicThread::threadStarted, m_Engine, &CFSRuleEngine::startUp));
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    // qOverload<> picks the slot without arguments; the engine also has shutDown signals with one
    // and with two arguments, so the plain name would be ambiguous.
    connres = bool(
        connect(&m_Thread, &CBasicThread::threadFinished, m_Engine, qOverload<>(&CFSRuleEngine::shutDown)));
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    // An end signalled as terminated leads to the same slot as a normal finish.
    connres = bool(
        connect(&m_Thread, &CBasicThread::threadTerminated, m_Engine, qOverload<>(&CFSRuleEngine::shutDown)));
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    m_Wired = true;
}

bool CFSRuleEngineModule::startUp()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    wireThread();
    return startDeamon();
}

bool CFSRuleEngineModule::startDeamon()
{
    QV_LOG_DEBUG;
    // False means that this call started nothing, which includes a thread that is already up.
    if (!m_Engine || m_Thread.isRunning() || m_Thread.isStartingUp())
        return false;
    return m_Thread.startThread(m_Engine, QThread::InheritPriority);
}

bool CFSRuleEngineModule::shutDown()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return stopDeamon();
}

// Returns true at once when there is nothing to stop. Qt delivers posted events only in the
// receiver's own thread, so a stop called from another thread skips that last step and the engine
// hears of the end later.
bool CFSRuleEngineModule::stopDeamon()
{
    QV_LOG_DEBUG;
    // A thread still starting up is stopped as well: it would otherwise run on unstopped.
    if (!m_Thread.isRunning() && !m_Thread.isStartingUp())
        return true;
    m_Thread.exitThread(0, C_EXIT_WAIT_MS, true);
    const bool finished = m_Thread.wait(C_FINISH_WAIT_MS);
    if (!finished) {
        QV_LOG_WARNING;
        m_Thread.terminateThread(-1, true);
    }
    // The thread's end is posted to the thread object, which passes it on to the engine's
    // shutDown(): delivered here, the engine has reported down when the stop returns.
    if (QThread::currentThread() == m_Thread.thread())
        QCoreApplication::sendPostedEvents(&m_Thread, QEvent::MetaCall);
    // The result of the wait before the force: a thread that had to be terminated gives false,
    // even if it has ended by now.
    return finished;
}

// The cast selects the interface whose method is called. Sharing m_Mutex with startUp() and
// shutDown() makes a registration wait until a running start or stop is through; without an engine
// it returns false.
#define QV_RULE_ENGINE_FORWARD(name, argument, interface, call)                                              \
    bool CFSRuleEngineModule::name(argument *peer)                                                           \
    {                                                                                                        \
        QV_LOG_DEBUG;                                                                                        \
        QMutexLocker locker(&m_Mutex);                                                                       \
        return m_Engine ? static_cast<interface *>(m_Engine)->call(peer) : false;                            \
    }

// Consumers are registered at the engine's producer interfaces and producers at its consumer
// interfaces: registerStatusInfoConsumer() ends in IStatusInfoProducer's
// registerIStatusInfoConsumer().
QV_RULE_ENGINE_FORWARD(
    registerStatusInfoConsumer, IStatusInfoConsumer, IStatusInfoProducer, registerIStatusInfoConsumer)
QV_RULE_ENGINE_FORWARD(
    unregisterStatusInfoConsumer, IStatusInfoConsumer, IStatusInfoProducer, unregisterIStatusInfoConsumer)
QV_RULE_ENGINE_FORWARD(
    registerArchiveJobConsumer, IArchiveJobConsumer, IArchiveJobProducer, registerIArchiveJobConsumer)
QV_RULE_ENGINE_FORWARD(
    unregisterArchiveJobConsumer, IArchiveJobConsumer, IArchiveJobProducer, unregisterIArchiveJobConsumer)
QV_RULE_ENGINE_FORWARD(registerFSRuleEngineJobProducer, IFSRuleEngineJobProducer, IFSRuleEngineJobConsumer,
    registerIFSRuleEngineJobProducer)
QV_RULE_ENGINE_FORWARD(unregisterFSRuleEngineJobProducer, IFSRuleEngineJobProducer, IFSRuleEngineJobConsumer,
    unregisterIFSRuleEngineJobProducer)
QV_RULE_ENGINE_FORWARD(registerFSNotificationProducer, IFSNotificationProducer, IFSNotificationConsumer,
    registerIFSNotificationProducer)
QV_RULE_ENGINE_FORWARD(unregisterFSNotificationProducer, IFSNotificationProducer, IFSNotificationConsumer,
    unregisterIFSNotificationProducer)

#undef QV_RULE_ENGINE_FORWARD
