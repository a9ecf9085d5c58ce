#pragma once

#include "fsEventsDeamon/daemon/channel/CXmlProtocolHandler.h"

#include <QVariantMap>

namespace Daemon {

// The first handler of every daemon channel: the client names the channel group it wants in
// "auth-request", and the daemon switches the channel to its own group of that name (exact
// letter case), after checking the login when its configuration sets one. "crypt" answers the
// salted MD5 of a password, on an admitted channel only. No packet, password or digest is logged.
class CAuthenticationProtocol : public CXmlProtocolHandler
{
    Q_OBJECT

public:
    Q_INVOKABLE CAuthenticationProtocol(const CChannelConfig *channelConfig, const CApiConfig *portConfig,
        CChannelServer *peer, QObject *parent);

    bool initialize() override;
    bool finalize() override;
    void process(const QByteArray &in, QByteArray &out) override;

    Q_INVOKABLE bool auth(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool crypt(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);

    static void getCryptedPW(const QString &password, QByteArray &digest);
    bool xmlToChannelConfig(QXmlStreamReader &reader, QVariantMap &values);

signals:
    void switchToChannelConfig(const CChannelConfig *channelConfig, bool authenticated);
};

} // namespace Daemon
