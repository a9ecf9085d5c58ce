/*
 * Holds what the derived handlers share, the configurations, the peer and the log prefix, and
 * gives each virtual call a harmless default: setup and teardown succeed, a request is echoed, and
 * the one-way calls only log a warning.
 */
#include "fsEventsDeamon/daemon/channel/CProtocolHandler.h"

#include "ipcChannel/CApiConfig.h"
#include "threading/LogMessageTemplate.h"

namespace Daemon {

// The three pointers are borrowed: the destructor frees none of them, so they have to outlive
// their use here.
CProtocolHandler::CProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, CChannelServer *peer, QObject *parent)
    : QObject(parent)
    , m_ChannelConfig(channelConfig)
    , m_ApiConfig(portConfig)
    , m_Peer(peer)
{
}

CProtocolHandler::~CProtocolHandler() { }

QString CProtocolHandler::logPrefix() const
{
    const QString name = m_ChannelConfig ? QLatin1Char('"') + m_ChannelConfig->m_Name + QLatin1Char('"')
                                         : QStringLiteral("<unknown channel>");
    return QStringLiteral("[ChannelName:") + name + QStringLiteral("]\t");
}

bool CProtocolHandler::initialize()
{
    QV_LOG_DEBUG << "";
    return true;
}

bool CProtocolHandler::finalize()
{
    QV_LOG_DEBUG << "finalize";
    return true;
}

void CProtocolHandler::process(const QByteArray &in, QByteArray &out)
{
    QV_LOG_WARNING << "no Protocol Handler initialized - doing echo";
    out = in;
}

// `out` is left untouched, so a caller sees whatever it held before.
void CProtocolHandler::process(QByteArray &)
{
    QV_LOG_WARNING << "no Protocol Handler initialized - nothing to send";
}

void CProtocolHandler::process(const QByteArray &)
{
    QV_LOG_WARNING << "no Protocol Handler initialized - nothing to store";
}

} // namespace Daemon
