#include "socketApi/CApiProcessor.h"

#include "AChannelPeer.h"
#include "CEventProtocolHandler.h"
#include "CQueryProtocolHandler.h"
#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/SocketApiLog.h"
#include "socketApi/CAuthenticationProtocol.h"
#include "socketApi/CFSNotificationProtocolHandler.h"
#include "socketApi/CMacFSEventsControlCommandProtocolHandler.h"
#include "socketApi/CProtocolHandler.h"
#include "threading/QVAssert.h"

#include <QMutex>
#include <QMutexLocker>

#include <climits>

#define QV_PROCESSOR_LOG(type) QV_CHANNELID_LOG(type, m_ChannelID)

namespace {

const char cAuthenticationProvider[] = "authentication";
const char cDefaultProvider[] = "default";

struct TProvider
{
    const char *name;
    const QMetaObject *handlerClass;
};

// The providers a channel configuration may name, in the order they are registered. A handler
// class is made by name through its invokable constructor.
QList<TProvider> providerTable()
{
    return {
        {cAuthenticationProvider, &CAuthenticationProtocol::staticMetaObject},
        {"macfscontrolcommand", &CMacFSEventsControlCommandProtocolHandler::staticMetaObject},
        {"query", &CQueryProtocolHandler::staticMetaObject},
        {"event", &CEventProtocolHandler::staticMetaObject},
        {"fsnotification", &CFSNotificationProtocolHandler::staticMetaObject},
        {cDefaultProvider, &CProtocolHandler::staticMetaObject},
    };
}

QMutex &overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

QMap<QString, const QMetaObject *> &overrides()
{
    static QMap<QString, const QMetaObject *> table;
    return table;
}

} // namespace

CApiProcessor::CApiProcessor(unsigned int channelID, const CChannelConfig *channelConfig,
    const CApiConfig *apiConfig, AChannelPeer *peer, QObject *parent)
    : QObject(parent)
    , m_Handler(nullptr)
    , m_ChannelID(channelID)
    , m_ChannelConfig(channelConfig)
    , m_ApiConfig(apiConfig)
    , m_Peer(peer)
    , m_PingPending(false)
    , m_UnansweredPings(0)
    , m_SwitchedToProvider(false)
    , m_Authenticated(false)
{
}

CApiProcessor::~CApiProcessor()
{
    m_PingTimer.stop();
    if (m_Handler)
        m_Handler->deleteLater();
    m_Handler = nullptr;
}

void CApiProcessor::setProviderOverride(const QString &name, const QMetaObject *handlerClass)
{
    QMutexLocker locker(&overrideMutex());
    if (handlerClass)
        overrides().insert(name, handlerClass);
    else
        overrides().remove(name);
}

void CApiProcessor::fillRegistry()
{
    m_Registry.clear();
    for (const TProvider &row : providerTable())
        m_Registry.insert(QString::fromLatin1(row.name), row.handlerClass);
    QMutexLocker locker(&overrideMutex());
    for (auto it = overrides().constBegin(); it != overrides().constEnd(); ++it)
        m_Registry.insert(it.key(), it.value());
}

bool CApiProcessor::isKeepAlive(const QByteArray &packet, const char *word)
{
    const int end = packet.indexOf('\0');
    const QByteArray text = end < 0 ? packet : packet.left(end);
    return text.compare(QByteArray(word), Qt::CaseInsensitive) == 0;
}

CProtocolHandler *CApiProcessor::createHandler(const QMetaObject *handlerClass, const QString &provider)
{
    const QString name = m_ChannelConfig ? m_ChannelConfig->m_Name : QString();
    QObject *instance = handlerClass
        ? handlerClass->newInstance(Q_ARG(const CChannelConfig *, m_ChannelConfig),
            Q_ARG(const CApiConfig *, m_ApiConfig), Q_ARG(AChannelPeer *, m_Peer), Q_ARG(QObject *, this))
        : nullptr;
    if (!instance) {
        QV_LOG_CRITICAL << "[ChannelName:" << name << "]\t"
                        << "tried to create instance of " << provider
                        << "faild - forgot Q_INVOKABLE or Q_OBJECT?";
        return nullptr;
    }
    auto *handler = qobject_cast<CProtocolHandler *>(instance);
    if (!handler) {
        QV_LOG_CRITICAL << "[ChannelName:" << name << "]\t"
                        << "tried to create instance of " << provider
                        << "faild cannot cast to ProtocolHandler";
        delete instance;
        return nullptr;
    }
    return handler;
}

bool CApiProcessor::initialize()
{
    m_Finalized = false;
    fillRegistry();
    const QMetaObject *authentication = m_Registry.value(QString::fromLatin1(cAuthenticationProvider));
    m_Handler = authentication ? createHandler(authentication, QString::fromLatin1(cAuthenticationProvider))
                               : nullptr;
    if (!m_Handler || !m_Handler->initialize() || !connectHandler()) {
        m_Registry.clear();
        fail(QStringLiteral("Protocol handler not initialized."), QtCriticalMsg);
        return false;
    }
    return true;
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
    const QMetaObject *meta = m_Handler->metaObject();
    const int signal = meta->indexOfSignal(
        QMetaObject::normalizedSignature("switchToChannelConfig(const CChannelConfig*,bool)").constData());
    if (signal < 0) {
        QV_PROCESSOR_LOG(QtDebugMsg) << "handler does not have a switchToChannelConfig";
        return true;
    }
    const int slot = metaObject()->indexOfSlot(
        QMetaObject::normalizedSignature("onSwitchToChannelConfig(const CChannelConfig*,bool)").constData());
    result = bool(QMetaObject::connect(m_Handler, signal, this, slot));
    QV_THROW_ASSERT(result);
    return true;
}

bool CApiProcessor::finalize()
{
    m_Finalized = true;
    if (m_Handler) {
        m_Handler->finalize();
        m_Handler->deleteLater();
        m_Handler = nullptr;
    }
    return true;
}

void CApiProcessor::connectedToServer()
{
    // An interval of 0 would ping on every pass of the event loop: no keep-alive then.
    if (m_ApiConfig && m_ApiConfig->m_PingInterval > 0) {
        const qint64 interval = qMin<qint64>(qint64(m_ApiConfig->m_PingInterval) * 1000, INT_MAX);
        bool result = bool(
            connect(&m_PingTimer, &QTimer::timeout, this, &CApiProcessor::onPingEvent, Qt::UniqueConnection));
        QV_THROW_ASSERT(result);
        m_PingTimer.setInterval(int(interval));
        m_PingTimer.start();
        QV_PROCESSOR_LOG(QtDebugMsg) << "starting ping timer now every" << interval << "ms";
    }
    if (!m_Handler) {
        fail(QStringLiteral("No protocol handler"), QtCriticalMsg);
        return;
    }
    m_Handler->connectedToServer();
}

void CApiProcessor::onPingEvent()
{
    m_PingPending = true;
    onDataAvailable(4);
}

void CApiProcessor::process(QByteArray &out)
{
    if (m_PingPending) {
        m_PingPending = false;
        out = QByteArrayLiteral("ping");
        const int n = m_UnansweredPings;
        if (n != 0)
            QV_PROCESSOR_LOG(QtWarningMsg) << "unanswered pings" << n;
        m_UnansweredPings = n + 1;
        if (m_ApiConfig && quint32(n) > m_ApiConfig->m_MaxPendingPings) {
            // The other end stopped answering (gone, stopped, or hanging): the link ends.
            QV_PROCESSOR_LOG(QtWarningMsg) << "connection lost due to pending pings";
            fail(QStringLiteral("connection lost"), QtWarningMsg);
        }
        return;
    }
    if (!m_Handler) {
        // A channel that is closing may still be asked for output once: there is none.
        if (m_Finalized) {
            QV_PROCESSOR_LOG(QtDebugMsg) << "no output: the protocol handler was finalized";
            return;
        }
        // Asked for output before a handler took the link (or after it went): the client's doing,
        // and refused; told once for the channel.
        fail(QStringLiteral("No new event by nonexistent protocol handler."),
            m_ToldNoHandler ? QtDebugMsg : QtWarningMsg);
        m_ToldNoHandler = true;
        return;
    }
    m_Handler->process(out);
}

void CApiProcessor::process(const QByteArray &in)
{
    if (isKeepAlive(in, "pong")) {
        m_UnansweredPings = 0;
        return;
    }
    if (!m_Handler) {
        // Data from the client after its channel ended (or before a handler took it): refused.
        fail(QStringLiteral("Nonexistent protocol handler."), QtWarningMsg);
        return;
    }
    m_Handler->process(in);
}

void CApiProcessor::process(const QByteArray &in, QByteArray &out)
{
    if (isKeepAlive(in, "ping")) {
        out = QByteArrayLiteral("pong");
        return;
    }
    if (!m_Handler) {
        fail(QStringLiteral("No protocol handler initialized."), QtCriticalMsg);
        return;
    }
    m_Handler->process(in, out);
}

void CApiProcessor::onSwitchToChannelConfig(const CChannelConfig *channelConfig, bool authenticate)
{
    m_ChannelConfig = channelConfig;
    if (!channelConfig) {
        QV_PROCESSOR_LOG(QtCriticalMsg) << "Cannot switch to empty Channel config";
        emit error(QStringLiteral("invailed config"), m_ChannelID);
        return;
    }
    QV_PROCESSOR_LOG(QtDebugMsg) << "switching to" << channelConfig->m_Name;
    if (channelConfig->m_ProtocolHandlers.size() != 1) {
        QV_PROCESSOR_LOG(QtCriticalMsg) << "not impelented";
        return;
    }
    const QString provider = channelConfig->m_ProtocolHandlers.first();
    const bool toAuthentication = provider == QLatin1String(cAuthenticationProvider);
    if (m_ApiConfig && m_ApiConfig->m_IsServer && !authenticate && !toAuthentication) {
        // The other end asks for a provider without a login: refused.
        QV_PROCESSOR_LOG(m_RefusalsLoggedByServer ? QtDebugMsg : QtWarningMsg)
            << "not authenticated. Exit." << provider;
        emit error(QStringLiteral("authentication failue"), m_ChannelID);
        return;
    }
    const QMetaObject *handlerClass = m_Registry.value(provider);
    if (!handlerClass) {
        handlerClass = m_Registry.value(QString::fromLatin1(cDefaultProvider));
        QV_PROCESSOR_LOG(QtWarningMsg) << "unknown Provider:" << provider << "using simple echo";
    }
    // The handler that asked for the switch is still running: it stays, idle, until the
    // processor goes.
    m_Handler = createHandler(handlerClass, provider);
    if (!m_Handler) {
        fail(QStringLiteral("Protocol Handler not initialized"), QtCriticalMsg);
        return;
    }
    connectHandler();
    m_Handler->initialize();
    m_SwitchedToProvider = !toAuthentication;
    m_Authenticated = m_Authenticated || authenticate;
    emit switchToChannelConfig(channelConfig, m_ChannelID);
}

void CApiProcessor::onError(const QString &errorMessage)
{
    fail(errorMessage, QtWarningMsg);
}

void CApiProcessor::fail(const QString &errorMessage, QtMsgType level)
{
    QV_PROCESSOR_LOG(level) << "Error:" << errorMessage;
    emit error(errorMessage, m_ChannelID);
}

void CApiProcessor::onDataAvailable(qint64 bytes)
{
    emit dataAvailable(bytes, m_ChannelID);
}
