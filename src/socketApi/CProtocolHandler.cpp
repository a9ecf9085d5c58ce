/*
 * Supplies the behaviour a derived handler falls back on: start and end succeed after a log line,
 * one-way packets are logged and ignored, and a request is echoed. The static helpers join and
 * split ids, with the parts stored in reverse order of their parameters.
 */
#include "socketApi/CProtocolHandler.h"

#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/SocketApiLog.h"

#include <QXmlStreamReader>

// The three pointers are kept as given and not deleted here, so what they point to must outlive
// the handler; even a log line reads the channel configuration.
CProtocolHandler::CProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent)
    : QObject(parent)
    , m_ChannelConfig(channelConfig)
    , m_ApiConfig(portConfig)
    , m_Peer(peer)
{
}

CProtocolHandler::CProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer)
    : CProtocolHandler(channelConfig, portConfig, peer, nullptr)
{
}

CProtocolHandler::~CProtocolHandler() = default;

QString CProtocolHandler::channelName() const
{
    // QV_HANDLER_LOG calls this for its lines, so it has to work without a configuration too.
    if (!m_ChannelConfig)
        return QStringLiteral("<unknown channel>");
    return m_ChannelConfig->m_Name;
}

IApiProtocolHandlerInterface *CProtocolHandler::getIApiProtocolHandler() const
{
    return const_cast<CProtocolHandler *>(this);
}

bool CProtocolHandler::initialize()
{
    QV_HANDLER_LOG(QtDebugMsg) << "";
    return true;
}

bool CProtocolHandler::finalize()
{
    QV_HANDLER_LOG(QtDebugMsg) << "finalize";
    return true;
}

void CProtocolHandler::connectedToServer()
{
    QV_HANDLER_LOG(QtDebugMsg) << "This shuld be the client.";
}

void CProtocolHandler::process(const QByteArray &in, QByteArray &out)
{
    QV_HANDLER_LOG(QtWarningMsg) << "no Protocol Handler initialized - doing echo";
    out = in;
    // The request's shape only: its texts and values come from the peer and may be private.
    QXmlStreamReader reader(in);
    // Reading stops at a parse error as well, since atEnd is then true. The echo is already set,
    // so malformed input is still returned whole.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        QV_HANDLER_LOG(QtDebugMsg) << reader.tokenString() << int(token) << reader.attributes().size()
                                   << reader.name().toString();
    }
}

void CProtocolHandler::process(QByteArray &out)
{
    Q_UNUSED(out)
    QV_HANDLER_LOG(QtWarningMsg) << "no Protocol Handler initialized - nothing to send";
}

void CProtocolHandler::process(const QByteArray &in)
{
    Q_UNUSED(in)
    QV_HANDLER_LOG(QtWarningMsg) << "no Protocol Handler initialized - nothing to store";
}

// Any non-empty result passes; its content is not looked at.
bool CProtocolHandler::checkResultStatus(const QByteArray &result)
{
    return !result.isEmpty();
}

// The output is cleared first, so it must not be one of the inputs. First "c", second "b" and
// third "a" give "a-b-c"; with second empty the result is "a-c", which has the shape of a two-part
// id.
void CProtocolHandler::combineId(
    QByteArray &out, const QByteArray &first, const QByteArray &second, const QByteArray &third)
{
    out.clear();
    if (!third.isEmpty())
        out += third + '-';
    if (!second.isEmpty())
        out += second + '-';
    out += first;
}

bool CProtocolHandler::parseCombinedId(const QByteArray &in, QByteArray &first, QByteArray &second)
{
    const QList<QByteArray> parts = in.split('-');
    if (parts.size() < 2)
        return false;
    // Parts after the second are ignored: "1-2-3" gives first "2" and second "1".
    first = parts.at(1);
    second = parts.at(0);
    return true;
}

bool CProtocolHandler::parseCombinedId(
    const QByteArray &in, QByteArray &first, QByteArray &second, QByteArray &third)
{
    const QList<QByteArray> parts = in.split('-');
    // Checked before any output is written, so a short id leaves all three as they were.
    if (parts.size() < 3)
        return false;
    first = parts.at(2);
    second = parts.at(1);
    third = parts.at(0);
    return true;
}
