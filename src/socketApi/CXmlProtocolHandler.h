#pragma once

#include "socketApi/CProtocolHandler.h"
#include "spaceFacts/CActionValidator.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QXmlStreamReader>

class QXmlStreamWriter;

// Base of the protocols that speak XML on the socket API. Every document has the same envelope:
// the declaration, a DOCTYPE "quorvex", the root element "quorvex" and the module element; a
// request holds one element named after its command, a reply one element named after the
// request with "-reply". A request is dispatched by that name to the concrete class's member
// `name(QXmlStreamReader*,QXmlStreamWriter*,const QString*)`; anything that fails is answered
// with one error document instead of the reply, and the channel stays open.
class CXmlProtocolHandler : public CProtocolHandler
{
    Q_OBJECT

public:
    // Flags of assertNext: write no error reply, skip what does not match, look at the current
    // token before reading.
    enum EAssertFlag
    {
        eAssertQuiet = 1,
        eAssertSearch = 2,
        eAssertCurrent = 4
    };

    CXmlProtocolHandler(const QString &moduleName, const CChannelConfig *channelConfig,
        const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent = nullptr);
    ~CXmlProtocolHandler() override;

    bool initialize() override;
    bool finalize() override;

    const QString &moduleName() const { return m_ModuleName; }
    // The host named in the DOCTYPE's system identifier (never fetched).
    static QString documentationHost();

protected:
    bool invokeCommandHandler(const QByteArray &request, QByteArray &reply, int flags, bool checkEnd);
    bool readBeginning(QXmlStreamReader *xmlIn, QString &requestName);
    bool readEnd(QXmlStreamReader *xmlIn, const QString &requestName, int flags);
    bool assertNext(QXmlStreamReader *xmlIn, QXmlStreamReader::TokenType type, const QString &name,
        const QString &description, int flags);
    bool assertAttribute(
        QXmlStreamReader *xmlIn, const QString &name, QVariant::Type type, QVariant &value, bool report);
    bool isAllowed(QXmlStreamReader *xmlIn, CActionValidator::_Action_ action,
        const QByteArray &spaceGlobalID, quint32 itemID, const QString *method);
    void xmlError(QXmlStreamReader *xmlIn, const QString &message, int code, const QString *method);
    void xmlError(QXmlStreamReader *xmlIn, int code, const QString *method);
    void writeBeginning(
        QXmlStreamWriter *xmlOut, const QString &payload, const QString &moduleOverride = QString());
    void writeEnd(QXmlStreamWriter *xmlOut, const QString &payload);

    // Whether the peer of this channel is the user himself, proven: a channel of a local socket
    // (whose server admits only our own user id) that has passed authentication. What hands out
    // file content or members' personal data asks this first.
    bool peerIsOwnUser() const;

    // The text of the last error reply, for the handlers that push.
    const QByteArray &errorReply() const { return m_ErrorReply; }

private:
    // The commands of the concrete class, as the error reply of an unknown command lists them.
    QStringList commandNames() const;

    QString m_ModuleName;
    QByteArray m_ErrorReply;
};
