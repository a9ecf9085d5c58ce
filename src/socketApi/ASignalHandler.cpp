#include "ASignalHandler.h"

#include "threading/QVAssert.h"

ASignalHandler::ASignalHandler(const QString &moduleName, const CChannelConfig *channelConfig,
    const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent)
    : CXmlProtocolHandler(moduleName, channelConfig, portConfig, peer, parent)
    , m_SendScheduler(cQueueBound)
    , m_ReceiveScheduler(cQueueBound)
{
}

ASignalHandler::~ASignalHandler() { }

bool ASignalHandler::initialize()
{
    QV_HANDLER_LOG(QtDebugMsg) << "";
    // Queued: a packet goes out on a later pass of the loop, after the one that made it.
    bool result = bool(connect(&m_SendScheduler, &CByteArrayScheduler::dataAvailable, this,
        &ASignalHandler::onSendSchedulerDataAvailable, Qt::QueuedConnection));
    QV_THROW_ASSERT(result);
    result = bool(connect(&m_SendScheduler, &CByteArrayScheduler::overflow, this, &ASignalHandler::onOverflow,
        Qt::QueuedConnection));
    QV_THROW_ASSERT(result);
    result = bool(connect(&m_ReceiveScheduler, &CByteArrayScheduler::dataAvailable, this,
        &ASignalHandler::onReceiveSchedulerDataAvailable, Qt::QueuedConnection));
    QV_THROW_ASSERT(result);
    result = bool(connect(&m_ReceiveScheduler, &CByteArrayScheduler::overflow, this,
        &ASignalHandler::onOverflow, Qt::QueuedConnection));
    QV_THROW_ASSERT(result);
    return CXmlProtocolHandler::initialize();
}

bool ASignalHandler::finalize()
{
    QV_HANDLER_LOG(QtDebugMsg) << "";
    m_SendScheduler.clear();
    m_SendScheduler.disconnect(this);
    m_ReceiveScheduler.clear();
    m_ReceiveScheduler.disconnect(this);
    return CXmlProtocolHandler::finalize();
}

void ASignalHandler::storeData(const QByteArray &data)
{
    if (data.isEmpty())
        QV_HANDLER_LOG(QtWarningMsg) << "nothing stored";
    m_SendScheduler.shedule(data);
}

void ASignalHandler::process(QByteArray &out)
{
    QByteArray *packet = m_SendScheduler.getFirstData();
    if (!packet) {
        QV_HANDLER_LOG(QtWarningMsg) << "no data sheduled";
        return;
    }
    if (packet->isEmpty())
        QV_HANDLER_LOG(QtWarningMsg) << "empty packet sheduled";
    out = *packet;
    delete packet;
    if (!m_SendScheduler.isEmpty())
        QV_HANDLER_LOG(QtDebugMsg) << m_SendScheduler.queueSize() << "packets to go...";
}

void ASignalHandler::process(const QByteArray &in)
{
    if (in.isEmpty())
        QV_HANDLER_LOG(QtWarningMsg) << "no data to schedule";
    m_ReceiveScheduler.shedule(in);
}

void ASignalHandler::process(const QByteArray &in, QByteArray &out)
{
    out = in;
    QV_HANDLER_LOG(QtCriticalMsg) << "cannot handle synchron request";
    emit error(QStringLiteral("internal Error: cannot handle synchron request"));
}

QByteArray *ASignalHandler::getFirstData()
{
    QByteArray *packet = m_ReceiveScheduler.getFirstData();
    if (!packet) {
        QV_HANDLER_LOG(QtCriticalMsg) << "nothingg stored";
        return nullptr;
    }
    if (packet->isEmpty())
        QV_HANDLER_LOG(QtWarningMsg) << "delivering empty Data";
    return packet;
}

void ASignalHandler::onSendSchedulerDataAvailable(qint64 bytes)
{
    if (bytes == 0)
        QV_HANDLER_LOG(QtWarningMsg) << "0 bytes scheduled";
    emit dataAvailable(bytes);
}

void ASignalHandler::onOverflow()
{
    QV_HANDLER_LOG(QtWarningMsg) << "overflow. Ignoring new Data";
}
