#include "CApiModule.h"

#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {
// How long the module waits for its peers to end their channels before the thread ends anyway.
const int cPeerShutDownWaitMs = 5000;
// How long a stop of the thread waits for its end before it is ended by force.
const unsigned long cThreadEndWaitMs = 1000;
static_assert(cPeerShutDownWaitMs + int(cThreadEndWaitMs) <= CApiModule::cStopBoundMs,
    "a stop's bound covers the peers' and the thread's");
} // namespace

CApiModuleThread::CApiModuleThread()
    : CBasicThread(true, nullptr, "CApiModuleThread")
{
}

CApiModule::CApiModule()
    : QObject(nullptr)
    , m_Wired(false)
{
    qRegisterMetaType<QList<quint32>>("QList<quint32>");
    // Queued after the thread's own relays: whoever hears of the end finds the thread ended.
    connect(&m_Thread, &QThread::finished, this, &CApiModule::onThreadEnded, Qt::QueuedConnection);
}

CApiModule::~CApiModule()
{
    disconnect(&m_Thread, nullptr, &m_Impl, nullptr);
    disconnect(&m_Impl, nullptr, this, nullptr);
    disconnect(&m_Thread, nullptr, this, nullptr);
    endThread();
}

QObject *CApiModule::getIStatusInfoProducer() const
{
    return const_cast<CApiModule *>(this);
}

bool CApiModule::registerIStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return m_Impl.registerIStatusInfoConsumer(consumer);
}

bool CApiModule::unregisterIStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return m_Impl.unregisterIStatusInfoConsumer(consumer);
}

QString CApiModule::getIdentifierByConfigID(quint32 configID) const
{
    {
        QMutexLocker locker(&m_InjectedMutex);
        if (m_Injected.contains(configID))
            return m_Injected.value(configID);
    }
    return m_Impl.getIdentifierByConfigID(configID);
}

QString CApiModule::fsEventsDaemonIdentifier()
{
    return QStringLiteral("net.quorvex.fseventsdaemon");
}

bool CApiModule::isStarted() const
{
    return m_Thread.isRunning() || m_Thread.isStartingUp();
}

bool CApiModule::startThread()
{
    if (m_Thread.isRunning() || m_Thread.isStartingUp())
        return false;
    return m_Thread.startThread(&m_Impl, QThread::InheritPriority);
}

bool CApiModule::stopThread()
{
    QMutexLocker locker(&m_Mutex);
    return endThread();
}

bool CApiModule::endThread()
{
    disconnect(m_StopWatch);
    m_Stopping = false;
    if (!m_Thread.isRunning() && !m_Thread.isStartingUp() && !m_Thread.QThread::isRunning())
        return true;
    m_Thread.exitThread(0, cThreadEndWaitMs, false);
    if (!m_Thread.QThread::isRunning())
        return true;
    QV_LOG_WARNING << "the socket-API thread did not end within" << cThreadEndWaitMs
                   << "ms of being asked: it is ended by force";
    m_Thread.terminateThread(-1, true);
    return false;
}

bool CApiModule::onModuleStartUp()
{
    QMutexLocker locker(&m_Mutex);
    if (!m_Wired) {
        bool result = bool(connect(&m_Thread, &CBasicThread::threadStarted, &m_Impl,
            qOverload<>(&CApiModuleImpl::onModuleStartUp), Qt::QueuedConnection));
        result = result
            && bool(connect(&m_Thread, &CBasicThread::threadFinished, &m_Impl,
                qOverload<>(&CApiModuleImpl::onModuleShutDown), Qt::QueuedConnection));
        result = result
            && bool(connect(&m_Thread, &CBasicThread::threadTerminated, &m_Impl,
                qOverload<>(&CApiModuleImpl::onModuleShutDown), Qt::QueuedConnection));
        result = result
            && bool(connect(&m_Impl, &CApiModuleImpl::configsRefreshed, this, &CApiModule::configsRefreshed,
                Qt::DirectConnection));
        if (!result)
            qvThrowAssert("connres", __FILE__, __LINE__);
        m_Wired = true;
    }
    // A start while a stop is still under way: that stop ends first.
    if (m_Stopping)
        endThread();
    return startThread();
}

bool CApiModule::onModuleShutDown()
{
    QMutexLocker locker(&m_Mutex);
    if (!m_Thread.isRunning())
        return endThread();
    if (m_Stopping)
        return true;
    // Channels are closed in the thread that opened them, before that thread ends: once the
    // worker reports every peer down, the thread leaves its event loop. Nothing here waits for
    // that, so this thread goes on taking events, which a channel's last steps may need.
    m_Stopping = true;
    const int round = ++m_StopRound;
    QThread *thread = &m_Thread;
    m_StopWatch = connect(
        &m_Impl, &CApiModuleImpl::shutDown, &m_Impl,
        [thread](quint32 type, quint32 peerID) {
            if (type == quint32(CModuleTypes::eSocketApi) && peerID == 0)
                thread->exit(0);
        },
        Qt::DirectConnection);
    CApiModuleImpl *impl = &m_Impl;
    if (!QMetaObject::invokeMethod(
            impl, [impl] { impl->onModuleShutDown(); }, Qt::QueuedConnection)) {
        QV_LOG_WARNING << "the socket-API peers could not be asked to shut down";
        return endThread();
    }
    QTimer::singleShot(cPeerShutDownWaitMs, this, [this, round] { onPeersLate(round); });
    return true;
}

void CApiModule::onPeersLate(int round)
{
    QMutexLocker locker(&m_Mutex);
    if (!m_Stopping || round != m_StopRound || !m_Thread.QThread::isRunning())
        return;
    QV_LOG_WARNING << "the socket-API peers did not shut down in time";
    m_Thread.exit(0);
}

void CApiModule::onThreadEnded()
{
    {
        QMutexLocker locker(&m_Mutex);
        if (m_Thread.QThread::isRunning())
            return;
        disconnect(m_StopWatch);
        m_Stopping = false;
    }
    emit ended();
}

void CApiModule::setConfigurations(const QHash<quint32, QString> &identifiers)
{
    QList<quint32> ids;
    {
        QMutexLocker locker(&m_InjectedMutex);
        m_Injected = identifiers;
        ids = m_Injected.keys();
    }
    std::sort(ids.begin(), ids.end());
    // Outside the lock: the receiver is connected directly and may ask for identifiers.
    emit configsRefreshed(ids);
}

void CApiModule::reconnectPeer(quint32 configID)
{
    CApiModuleImpl *impl = &m_Impl;
    QMetaObject::invokeMethod(
        impl, [impl, configID] { impl->reconnectPeer(configID); }, Qt::QueuedConnection);
}

void CApiModule::reportPeerConnected(quint32 configID)
{
    CApiModuleImpl *impl = &m_Impl;
    QMetaObject::invokeMethod(
        impl,
        [impl, configID] {
            emit impl->startingUp(CModuleTypes::eSocketApi, configID);
            emit impl->started(CModuleTypes::eSocketApi, configID);
        },
        Qt::QueuedConnection);
}

void CApiModule::reportPeerDisconnected(quint32 configID)
{
    CApiModuleImpl *impl = &m_Impl;
    QMetaObject::invokeMethod(
        impl,
        [impl, configID] {
            emit impl->shuttingDown(CModuleTypes::eSocketApi, configID);
            emit impl->shutDown(CModuleTypes::eSocketApi, configID);
        },
        Qt::QueuedConnection);
}

void CApiModule::reportPeerAborted(quint32 configID)
{
    CApiModuleImpl *impl = &m_Impl;
    QMetaObject::invokeMethod(
        impl, [impl, configID] { emit impl->abort(CModuleTypes::eSocketApi, configID); },
        Qt::QueuedConnection);
}
