#include "CApiModule.h"

#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>
#include <QSemaphore>
#include <algorithm>
#include <memory>

namespace {
// How long the module waits for its peers to end their channels before the thread stops.
const int cPeerShutDownWaitMs = 5000;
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
}

CApiModule::~CApiModule()
{
    disconnect(&m_Thread, nullptr, &m_Impl, nullptr);
    disconnect(&m_Impl, nullptr, this, nullptr);
    stopThread();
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
    if (!m_Thread.isRunning() && !m_Thread.isStartingUp())
        return true;
    m_Thread.exitThread(0, 1000, true);
    if (m_Thread.wait(1000))
        return true;
    QV_LOG_WARNING << "";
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
    return startThread();
}

bool CApiModule::onModuleShutDown()
{
    QMutexLocker locker(&m_Mutex);
    if (m_Thread.isRunning()) {
        // Channels are closed in the thread that opened them, before that thread ends.
        auto done = std::make_shared<QSemaphore>(0);
        const QMetaObject::Connection watch = connect(
            &m_Impl, &CApiModuleImpl::shutDown, &m_Impl,
            [done](quint32 type, quint32 peerID) {
                if (type == quint32(CModuleTypes::eSocketApi) && peerID == 0)
                    done->release();
            },
            Qt::DirectConnection);
        CApiModuleImpl *impl = &m_Impl;
        if (QMetaObject::invokeMethod(impl, [impl] { impl->onModuleShutDown(); }, Qt::QueuedConnection)
            && !done->tryAcquire(1, cPeerShutDownWaitMs))
            QV_LOG_WARNING << "the socket-API peers did not shut down in time";
        disconnect(watch);
    }
    return stopThread();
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
    QMetaObject::invokeMethod(impl, [impl, configID] { impl->reconnectPeer(configID); }, Qt::QueuedConnection);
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
        impl, [impl, configID] { emit impl->abort(CModuleTypes::eSocketApi, configID); }, Qt::QueuedConnection);
}
