#include "QueryProtocolSupport.h"

#include "dbapi/CDBAPI.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace QueryProtocol {

namespace {

// A peer without sockets whose database object is on the given database.
class TPeer : public AChannelPeer
{
    Q_OBJECT

public:
    TPeer(CApiConfig *config, const QString &dataBaseName);
    // There is no socket or channel to close, so the peer is finished at once.
    bool finalize() override { return true; }
    void allChannelsDeleted() override { }
    void onStartUp() override { }
    void onShutDown() override { }
    void onChannelDataReceived(qint64, quint32) override { }
};

class TLogin : public CProtocolHandler
{
    Q_OBJECT

public:
    Q_INVOKABLE TLogin(const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer,
        QObject *parent);
    Q_INVOKABLE TLogin(const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer);
    // Reports the login as authenticated without checking anything.
    void switchTo(const CChannelConfig *config) { emit switchToChannelConfig(config, true); }

signals:
    void switchToChannelConfig(const CChannelConfig *channelConfig, bool authenticated);
};

} // namespace

// TLogin is local to this file, so its meta-object is the only way for a test to name the class.
const QMetaObject *loginClass()
{
    return &TLogin::staticMetaObject;
}

TPeer::TPeer(CApiConfig *config, const QString &dataBaseName)
    : AChannelPeer(1, config, nullptr)
{
    m_DataBase = new CDBAPI(QStringLiteral("QueryTestPeer"), dataBaseName);
}

TLogin::TLogin(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent)
    : CProtocolHandler(channelConfig, portConfig, peer, parent)
{
}

TLogin::TLogin(const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer)
    : CProtocolHandler(channelConfig, portConfig, peer, nullptr)
{
}

// Each object gets a plain pointer to the ones before it, so the order is configuration, peer,
// processor. The configuration has no file behind it and is filled by hand.
CChannel::CChannel(const QString &dataBaseName, CSocketBase::TSocketType socketType)
    : m_Config(std::make_unique<CApiConfig>(QString()))
{
    m_Config->m_IsServer = true;
    m_Config->m_SocketType = socketType;
    auto *group = new CChannelConfig();
    group->m_Name = QStringLiteral("q");
    group->m_ProtocolHandlers = QStringList {QStringLiteral("query")};
    m_Config->m_ChannelConfigs.insert(group->m_Name, group);
    m_Peer = std::make_unique<TPeer>(m_Config.get(), dataBaseName);
    m_Processor = std::make_unique<CApiProcessor>(1, nullptr, m_Config.get(), m_Peer.get(), nullptr);
    m_Processor->initialize();
    // If another handler is current, the cast gives null and the channel stays where it is. The
    // class from loginClass() must therefore be in place as the login before a channel is
    // constructed.
    if (auto *login = qobject_cast<TLogin *>(m_Processor->currentHandler()))
        login->switchTo(group);
}

// Takes the objects down in reverse: the processor uses the peer and the configuration, and the
// peer uses the configuration, which goes last as a member.
CChannel::~CChannel()
{
    m_Processor->finalize();
    m_Processor.reset();
    m_Peer.reset();
}

QByteArray CChannel::ask(const QByteArray &request)
{
    QByteArray reply;
    m_Processor->process(request, reply);
    return reply;
}

QByteArray request(const QString &name, const QList<QPair<QString, QString>> &attributes,
    const QString &module, const QString &dtdName)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // The writer only copies this text. A dtdName other than "quorvex" gives a document type that
    // does not match the root element.
    w.writeDTD(
        QStringLiteral("<!DOCTYPE %1 SYSTEM \"http://example.invalid/dtd/qv_query.dtd\">").arg(dtdName));
    w.writeStartElement(QStringLiteral("quorvex"));
    w.writeStartElement(module);
    w.writeStartElement(name);
    for (const auto &a : attributes)
        w.writeAttribute(a.first, a.second);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Works by depth: 1 is the root, 2 the module, 3 the reply element, and anything deeper its
// content.
QStringList describeReply(const QByteArray &reply)
{
    QStringList lines;
    QXmlStreamReader r(reply);
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            // An error stands in the module's place, at depth 2, and replaces all other lines.
            if (depth == 2 && r.name() == QLatin1String("error")) {
                const QXmlStreamAttributes a = r.attributes();
                return {QStringLiteral("error %1 %2")
                            .arg(a.value(QLatin1String("code")).toString(),
                                a.value(QLatin1String("message")).toString())};
            }
            if (depth < 3)
                continue;
            // The reply element at depth 3 gets no indentation, its children at depth 4 get two
            // blanks.
            QString line = QString(2 * (depth - 3), QLatin1Char(' ')) + r.name().toString();
            for (const QXmlStreamAttribute &a : r.attributes())
                line += QLatin1Char(' ') + a.name().toString() + QLatin1Char('=') + a.value().toString();
            lines << line;
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    // A parse error also ends the loop. The lines read so far stay, followed by one with the
    // reason; an empty reply gives just that line.
    if (r.hasError())
        lines << QStringLiteral("unreadable reply: ") + r.errorString();
    return lines;
}

} // namespace QueryProtocol

#include "QueryProtocolSupport.moc"
