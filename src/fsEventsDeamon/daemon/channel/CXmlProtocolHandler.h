#pragma once

#include "fsEventsDeamon/daemon/channel/CProtocolHandler.h"

#include <QVariant>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace Daemon {

// The socket API's XML envelope as the daemon speaks it: the declaration, the DOCTYPE "quorvex",
// the root element "quorvex", the module element and one request element, answered by the
// request's name followed by "-reply", or by an error reply. A request is dispatched by its
// element name, less "request" and "-", in lower case, to the command method of that name,
// invoked as name(QXmlStreamReader*, QXmlStreamWriter*, const QString*) -> bool.
class CXmlProtocolHandler : public CProtocolHandler
{
    Q_OBJECT

public:
    CXmlProtocolHandler(const QString &moduleName, const CChannelConfig *channelConfig,
        const CApiConfig *portConfig, CChannelServer *peer, QObject *parent);

    // The reply (or error reply) of one request; true on success.
    bool invokeCommandHandler(const QByteArray &in, QByteArray &out, int flags, bool checkEnd);
    bool readBeginning(QXmlStreamReader &reader, QString &requestName);
    bool readEnd(QXmlStreamReader &reader, const QString &requestName);
    // Reads one attribute of the current element, converted; a missing one is reported (error
    // code 123) only when `report` is set.
    bool assertAttribute(QXmlStreamReader &reader, const QString &attribute, QVariant::Type type,
        QVariant &value, bool report);
    void xmlError(QXmlStreamReader &reader, const QString &message, int code, const QString &method);
    void writeBeginning(
        QXmlStreamWriter &writer, const QString &payload, const QString &moduleOverride = QString());
    void writeEnd(QXmlStreamWriter &writer, const QString &payload);
    const QString &moduleName() const { return m_ModuleName; }

    // The DOCTYPE's system identifier of a module.
    static QString dtdUrl(const QString &module);

protected:
    // Reads to the next token that is not blank text or a comment and checks its kind and name.
    bool assertNext(QXmlStreamReader &reader, QXmlStreamReader::TokenType type, const QString &name,
        const QString &description);

    QString m_ModuleName;
    QByteArray m_ErrorReply;
};

} // namespace Daemon
