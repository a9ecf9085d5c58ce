#include "fsEventsDeamon/daemon/channel/CApiProcessor.h"

#include "fsEventsDeamon/daemon/channel/CAuthenticationProtocol.h"
#include "fsEventsDeamon/daemon/channel/CFSNotificationProtocolHandler.h"
#include "fsEventsDeamon/daemon/channel/CMacFSEventsControlCommandProtocolHandler.h"
#include "ipcChannel/CApiConfig.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <cstring>

namespace Daemon {

namespace {
QString channelIdPrefix(quint32 id)
{
    return QStringLiteral("[ChannelID:%1]\t").arg(id);
}
} // namespace

CApiProcessor::CApiProcessor(quint32 id, const CChannelConfig *channelConfig, const CApiConfig *apiConfig,
    CChannelServer *peer, QObject *parent)
    : QObject(parent)
    , m_Handler(nullptr)
    , m_ChannelID(id)
    , m_ChannelConfig(channelConfig)
    , m_ApiConfig(apiConfig)
    , m_Peer(peer)
    , m_Switched(false)
{
}

CApiProcessor::~CApiProcessor()
{
    if (m_Handler)
        m_Handler->deleteLater();
}

bool CApiProcessor::isKeepAlive(const QByteArray &packet, const char *word)
{
    const int end = packet.indexOf('\0');
    const QByteArray text = end < 0 ? packet : packet.left(end);
    return qstricmp(text.constData(), word) == 0 && text.size() == int(std::strlen(word));
}

bool CApiProcessor::initialize()
{
    m_Handler = new CAuthenticationProtocol(m_ChannelConfig, m_ApiConfig, m_Peer, this);
    if (m_Handler->initialize() && connectHandler()) {
        m_Registry.insert(
            QStringLiteral("fsnotification"), &CFSNotificationProtocolHandler::staticMetaObject);
        m_Registry.insert(QStringLiteral("macfscontrolcommand"),
            &CMacFSEventsControlCommandProtocolHandler::staticMetaObject);
        m_Registry.insert(QStringLiteral("default"), &CProtocolHandler::staticMetaObject);
        return true;
    }
    onError(QStringLiteral("Protocol handler not initialized."));
    return false;
}

bool CApiProcessor::connectHandler()
{
    if (!m_Handler)
        return false;
    bool result = bool(connect(m_Handler, &CProtocolHandler::error, this, &CApiProcessor::onError));
    QV_THROW_ASSERT(result);
    result
        = bool(connect(m_Handler, &CProtocolHandler::dataAvailable, this, &CApiProcessor::onDataAvailable));
    QV_THROW_ASSERT(result);
    if (auto *auth = qobject_cast<CAuthenticationProtocol *>(m_Handler)) {
        result = bool(connect(auth, &CAuthenticationProtocol::switchToChannelConfig, this,
            &CApiProcessor::onSwitchToChannelConfig));
        QV_THROW_ASSERT(result);
    } else {
        QV_LOG_DEBUG << channelIdPrefix(m_ChannelID) << "handler does not have a switchToChannelConfig";
    }
    return true;
}

void CApiProcessor::onSwitchToChannelConfig(const CChannelConfig *channelConfig, bool)
{
    m_ChannelConfig = channelConfig;
    if (!channelConfig) {
        QV_LOG_CRITICAL << channelIdPrefix(m_ChannelID) << "Cannot switch to empty Channel config";
        emit error(QStringLiteral("invailed config"), m_ChannelID);
        return;
    }
    QV_LOG_DEBUG << channelIdPrefix(m_ChannelID) << " == " << channelConfig->m_Name;
    if (channelConfig->m_ProtocolHandlers.size() != 1) {
        QV_LOG_CRITICAL << channelIdPrefix(m_ChannelID) << "not impelented";
        return;
    }
    const QString provider = channelConfig->m_ProtocolHandlers.first();
    const QMetaObject *handlerClass = m_Registry.value(provider);
    if (!handlerClass) {
        handlerClass = m_Registry.value(QStringLiteral("default"));
        QV_LOG_WARNING << channelIdPrefix(m_ChannelID) << "unknown Provider:" << provider
                       << "using simple echo";
    }
    QObject *instance = handlerClass->newInstance(Q_ARG(const CChannelConfig *, m_ChannelConfig),
        Q_ARG(const CApiConfig *, m_ApiConfig), Q_ARG(CChannelServer *, m_Peer), Q_ARG(QObject *, this));
    auto *handler = qobject_cast<CProtocolHandler *>(instance);
    if (!handler) {
        QV_LOG_CRITICAL << "[ChannelName:" << channelConfig->m_Name << "]\t"
                        << "tried to create instance of " << provider
                        << "faild - forgot Q_INVOKABLE or Q_OBJECT?";
        delete instance;
        onError(QStringLiteral("Protocol Handler not initialized"));
        return;
    }
    // The replaced handler answers the request that asked for the switch and goes with the
    // processor; it is not called again.
    if (m_Handler)
        disconnect(m_Handler, nullptr, this, nullptr);
    m_Handler = handler;
    m_Switched = true;
    connectHandler();
    m_Handler->initialize();
    emit switchToChannelConfig(channelConfig, m_ChannelID);
}

void CApiProcessor::onError(const QString &errorMessage)
{
    QV_LOG_WARNING << channelIdPrefix(m_ChannelID) << "Error:" << errorMessage;
    emit error(errorMessage, m_ChannelID);
}

void CApiProcessor::onDataAvailable(qint64 bytes)
{
    emit dataAvailable(bytes, m_ChannelID);
}

void CApiProcessor::process(const QByteArray &request, QByteArray &reply)
{
    if (isKeepAlive(request, "ping")) {
        reply = QByteArrayLiteral("pong");
        return;
    }
    if (!m_Handler) {
        onError(QStringLiteral("No protocol handler initialized."));
        return;
    }
    m_Handler->process(request, reply);
}

void CApiProcessor::process(QByteArray &out)
{
    if (!m_Handler) {
        onError(QStringLiteral("No new event by nonexistent protocol handler."));
        return;
    }
    m_Handler->process(out);
}

bool CApiProcessor::finalize()
{
    if (m_Handler) {
        m_Handler->finalize();
        m_Handler->deleteLater();
        m_Handler = nullptr;
    }
    return true;
}

} // namespace Daemon
