#include "AChannelPeer.h"

#include "dbapi/CDBAPI.h"
#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CChannel.h"
#include "ipcChannel/CChannelFilterManagement.h"
#include "ipcChannel/SocketApiLog.h"
#include "socketApi/CApiProcessor.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>

#include <algorithm>

namespace {
const unsigned int cMaxPendingReceived = 5000;
} // namespace

AChannelPeer::AChannelPeer(unsigned int peerID, CApiConfig *config, QObject *parent)
    : QObject(parent)
    , m_PeerID(peerID)
    , m_Config(config)
    , m_DataBase(nullptr)
{
    qRegisterMetaType<CSocketBase::TSocketError>("CSocketBase::TSocketError");
    if (!config) {
        QV_LOG_CRITICAL << "no config given";
        emit abort(CModuleTypes::eSocketApi, m_PeerID);
    }
}

AChannelPeer::~AChannelPeer()
{
    if (!m_Channels.isEmpty())
        QV_LOG_CRITICAL << "m_Channels not empty" << m_Channels.size();
    // The channels go with the peer as its children; their processors and chains go here.
    for (CChannel *channel : qAsConst(m_Channels))
        channel->abort();
    for (CApiProcessor *processor : qAsConst(m_ApiProcessors)) {
        processor->finalize();
        delete processor;
    }
    qDeleteAll(m_FilterManagement);
    m_ApiProcessors.clear();
    m_FilterManagement.clear();
    delete m_DataBase;
}

QObject *AChannelPeer::getIStatusInfoProducer() const
{
    return const_cast<AChannelPeer *>(this);
}

CDBAPI *AChannelPeer::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBAPI(QStringLiteral("SocketApiPeer") + QString::number(m_PeerID), QString());
    return m_DataBase;
}

bool AChannelPeer::initialize()
{
    return false;
}

bool AChannelPeer::establishConnection(
    CSocketBase *socket, const QString &channelName, unsigned int &channelID)
{
    channelID = 0;
    if (!socket)
        return false;
    auto *filters = new CChannelFilterManagement;
    auto *channel = new CChannel(this, socket, true, filters, QIODevice::ReadWrite, cMaxPendingReceived);
    // The wrapper goes with its channel, whoever made it.
    socket->setParent(channel);
    const CChannelConfig *channelConfig = m_Config ? m_Config->channelConfig(channelName) : nullptr;
    auto *processor = new CApiProcessor(channel->getChannelID(), channelConfig, m_Config, this, nullptr);

    bool result = bool(connect(channel, &CChannel::dataReceived, this, &AChannelPeer::onChannelDataReceived));
    QV_THROW_ASSERT(result);
    result = bool(connect(channel, &CChannel::error, this, &AChannelPeer::onChannelError));
    QV_THROW_ASSERT(result);
    result = bool(
        connect(channel, &CChannel::opened, this, &AChannelPeer::onChannelOpened, Qt::QueuedConnection));
    QV_THROW_ASSERT(result);
    result = bool(connect(channel, &CChannel::closed, this, &AChannelPeer::onChannelClosed));
    QV_THROW_ASSERT(result);
    result = bool(connect(processor, &CApiProcessor::error, this, &AChannelPeer::onProcessorError));
    QV_THROW_ASSERT(result);
    result = bool(
        connect(processor, &CApiProcessor::dataAvailable, this, &AChannelPeer::onProcessorNewDataToSend));
    QV_THROW_ASSERT(result);

    channelID = channel->getChannelID();
    delete m_FilterManagement.value(channelID);
    m_FilterManagement.insert(channelID, filters);
    m_Channels.insert(channelID, channel);
    m_ApiProcessors.insert(channelID, processor);
    processor->initialize();
    return true;
}

bool AChannelPeer::lookUp(quint32 channelID, CChannel *&channel, CApiProcessor *&processor) const
{
    channel = m_Channels.value(channelID);
    processor = m_ApiProcessors.value(channelID);
    if (channel && processor)
        return true;
    qvPrintAssert(!channel ? "channel != 0" : "processor != 0", __FILE__, __LINE__);
    return false;
}

bool AChannelPeer::takeReceived(quint32 channelID, CChannel *&channel, CApiProcessor *&processor,
    std::unique_ptr<QByteArray> &packet) const
{
    if (!lookUp(channelID, channel, processor))
        return false;
    packet.reset(channel->getReceivedData());
    return bool(packet);
}

bool AChannelPeer::finalizeAllChannels()
{
    QList<quint32> ids = m_Channels.keys() + m_ApiProcessors.keys() + m_FilterManagement.keys();
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (quint32 id : qAsConst(ids))
        finalizeChannel(id);
    return !ids.isEmpty();
}

void AChannelPeer::onProcessorNewDataToSend(qint64 bytes, quint32 channelID)
{
    QMutexLocker locker(&m_Mutex);
    CChannel *channel = nullptr;
    CApiProcessor *processor = nullptr;
    if (!lookUp(channelID, channel, processor))
        return;
    QByteArray packet;
    processor->process(packet);
    if (packet.isEmpty()) {
        QV_CHANNELID_LOG(QtWarningMsg, channelID) << "no Data";
        return;
    }
    if (bytes <= 0 || bytes == packet.size()) {
        if (!channel->sendData(packet))
            onProcessorError(QStringLiteral("cannot shedule send Data"), channelID);
        return;
    }
    QV_CHANNELID_LOG(QtWarningMsg, channelID)
        << "Wrong data package" << bytes << "bytes expected, but got" << packet.size() << "bytes";
}

void AChannelPeer::onChannelOpened(quint32 channelID)
{
    QV_CHANNELID_LOG(QtDebugMsg, channelID) << "opened";
}

void AChannelPeer::onChannelClosed(quint32 channelID)
{
    QV_CHANNELID_LOG(QtDebugMsg, channelID) << "closed";
    finalizeChannel(channelID);
}

void AChannelPeer::onChannelError(const QString &message, CSocketBase::TSocketError error, quint32 channelID)
{
    QV_CHANNELID_LOG(QtDebugMsg, channelID)
        << message << CSocketBase::SocketErrorToString(error) << int(error);
    finalizeChannel(channelID);
}

void AChannelPeer::onProcessorError(const QString &message, quint32 channelID)
{
    // Its cause was told where it arose, at its own level: here the channel only ends.
    QV_CHANNELID_LOG(QtWarningMsg, channelID) << message;
    finalizeChannel(channelID);
}

void AChannelPeer::finalizeChannel(unsigned int channelID)
{
    QV_CHANNELID_LOG(QtDebugMsg, channelID) << "finalize";
    if (CChannel *channel = m_Channels.value(channelID))
        channel->abort();
    if (CApiProcessor *processor = m_ApiProcessors.value(channelID))
        processor->finalize();
    if (CChannelFilterManagement *filters = m_FilterManagement.value(channelID))
        filters->removeAllFilter();
    if (!QMetaObject::invokeMethod(this, "onDeleteChannel", Qt::QueuedConnection, Q_ARG(quint32, channelID)))
        QV_CHANNELID_LOG(QtCriticalMsg, channelID) << "invoke failed";
}

void AChannelPeer::onDeleteChannel(quint32 channelID)
{
    QV_CHANNELID_LOG(QtDebugMsg, channelID) << "delete";
    if (CChannel *channel = m_Channels.take(channelID)) {
        channel->abort();
        delete channel;
    }
    if (CApiProcessor *processor = m_ApiProcessors.take(channelID)) {
        processor->finalize();
        delete processor;
    }
    if (CChannelFilterManagement *filters = m_FilterManagement.take(channelID)) {
        filters->removeAllFilter();
        delete filters;
    }
    QV_PRINT_ASSERT(m_Channels.value(channelID) == 0);
    QV_PRINT_ASSERT(m_ApiProcessors.value(channelID) == 0);
    QV_PRINT_ASSERT(m_FilterManagement.value(channelID) == 0);
    channelDeleted(channelID);
    if (m_Channels.isEmpty() && m_ApiProcessors.isEmpty() && m_FilterManagement.isEmpty())
        allChannelsDeleted();
}

void AChannelPeer::onSwitchToChannelConfig(const CChannelConfig *channelConfig, quint32 channelID)
{
    Q_UNUSED(channelConfig)
    Q_UNUSED(channelID)
}
