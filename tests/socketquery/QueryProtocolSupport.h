#pragma once

// Drives the query protocol the way a channel does: a peer whose database access is the test
// database, a processor that starts with a stand-in login and switches to "query" (as a login
// of the user himself does), and helpers that write requests and read replies.
#include "ipcChannel/CApiConfig.h"
#include "socketApi/AChannelPeer.h"
#include "socketApi/CApiProcessor.h"
#include "socketApi/CProtocolHandler.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class CDBAPI;

namespace QueryProtocol {

// The class of the stand-in login: asked by the channel, it switches its processor to a group as
// a login of the user himself does.
const QMetaObject *loginClass();

// One channel of the query protocol: a server configuration of the given socket type with one
// group "q" for "query", its peer and processor, switched to "query" after the stand-in login.
class CChannel
{
public:
    CChannel(const QString &dataBaseName, CSocketBase::TSocketType socketType);
    ~CChannel();
    QByteArray ask(const QByteArray &request);
    CApiProcessor &processor() { return *m_Processor; }

private:
    std::unique_ptr<CApiConfig> m_Config;
    std::unique_ptr<AChannelPeer> m_Peer;
    std::unique_ptr<CApiProcessor> m_Processor;
};

// A request in the envelope: <name attr="value" .../> in module "query".
QByteArray request(const QString &name, const QList<QPair<QString, QString>> &attributes = {},
    const QString &module = QStringLiteral("query"), const QString &dtdName = QStringLiteral("quorvex"));
// A reply as lines: "error <code> <message>" for an error reply; otherwise the reply element's
// name with its attributes, then one line per element inside it, children indented by two
// blanks, each "name a=v b=w".
QStringList describeReply(const QByteArray &reply);

} // namespace QueryProtocol
