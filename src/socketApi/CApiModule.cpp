#include "CApiModule.h"

#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>
#include <algorithm>

CApiModule::CApiModule()
    : QObject(nullptr)
    , m_Started(false)
{
    qRegisterMetaType<QList<quint32>>("QList<quint32>");
}

CApiModule::~CApiModule() { }

QObject *CApiModule::getIStatusInfoProducer() const
{
    return const_cast<CApiModule *>(this);
}

bool CApiModule::registerIStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return IStatusInfoProducer::registerIStatusInfoConsumer(consumer);
}

bool CApiModule::unregisterIStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return IStatusInfoProducer::unregisterIStatusInfoConsumer(consumer);
}

QString CApiModule::getIdentifierByConfigID(quint32 configID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Identifiers.value(configID);
}

QString CApiModule::fsEventsDaemonIdentifier()
{
    return QStringLiteral("net.quorvex.fseventsdaemon");
}

void CApiModule::setConfigurations(const QHash<quint32, QString> &identifiers)
{
    QList<quint32> ids;
    {
        QMutexLocker locker(&m_Mutex);
        m_Identifiers = identifiers;
        ids = m_Identifiers.keys();
    }
    std::sort(ids.begin(), ids.end());
    // Outside the lock: the receiver is connected directly and may ask for identifiers.
    emit configsRefreshed(ids);
}

void CApiModule::reportPeerConnected(quint32 configID)
{
    QMetaObject::invokeMethod(
        this,
        [this, configID] {
            emit startingUp(CModuleTypes::eSocketApi, configID);
            emit started(CModuleTypes::eSocketApi, configID);
        },
        Qt::QueuedConnection);
}

void CApiModule::reportPeerDisconnected(quint32 configID)
{
    QMetaObject::invokeMethod(
        this,
        [this, configID] {
            emit shuttingDown(CModuleTypes::eSocketApi, configID);
            emit shutDown(CModuleTypes::eSocketApi, configID);
        },
        Qt::QueuedConnection);
}

void CApiModule::reportPeerAborted(quint32 configID)
{
    QMetaObject::invokeMethod(
        this, [this, configID] { emit abort(CModuleTypes::eSocketApi, configID); }, Qt::QueuedConnection);
}

bool CApiModule::isStarted() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Started;
}

void CApiModule::onModuleStartUp()
{
    {
        QMutexLocker locker(&m_Mutex);
        if (m_Started)
            return;
        m_Started = true;
    }
    QV_LOG_DEBUG
        << "the socket channel is not available yet; the API module reports started without a thread";
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit startingUp(CModuleTypes::eSocketApi, 0);
            emit started(CModuleTypes::eSocketApi, 0);
        },
        Qt::QueuedConnection);
}

void CApiModule::onModuleShutDown()
{
    {
        QMutexLocker locker(&m_Mutex);
        if (!m_Started)
            return;
        m_Started = false;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit shuttingDown(CModuleTypes::eSocketApi, 0);
            emit shutDown(CModuleTypes::eSocketApi, 0);
        },
        Qt::QueuedConnection);
}
