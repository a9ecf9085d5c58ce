#pragma once

#include "socketApi/CProtocolHandler.h"

#include <QMap>
#include <QVariant>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// The first handler of every socket-API channel. The client describes itself, names the channel
// group it wants and may log in; the server looks the group up, checks the login against the
// local user in constant time, answers "ok" only when its processor let the channel switch, and
// both sides then switch to the group's provider. Empty credentials never log in. "crypt" answers
// only on a channel that has logged in. Nothing of a request, a login or a digest is logged.
class CAuthenticationProtocol : public CProtocolHandler
{
    Q_OBJECT

public:
    Q_INVOKABLE CAuthenticationProtocol(const CChannelConfig *channelConfig, const CApiConfig *portConfig,
        AChannelPeer *peer, QObject *parent);
    Q_INVOKABLE CAuthenticationProtocol(
        const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer);

    bool initialize() override;
    bool finalize() override;
    void connectedToServer() override;
    void process(const QByteArray &in, QByteArray &out) override;
    void process(QByteArray &out) override;
    void process(const QByteArray &in) override;

    Q_INVOKABLE bool auth(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool crypt(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);

    bool xmlToChannelConfig(QXmlStreamReader *reader, QMap<QString, QVariant> &values);
    // The salted digest a login carries, as 16 bytes.
    static void getCryptedPW(const QString &password, QByteArray &digest);
    // Whether the login names the local user with the digest of its password; compared in
    // constant time, and never true for an empty name, password or local account.
    static bool isLocalUserLogin(const QString &user, const QString &passwordDigest);

signals:
    void switchToChannelConfig(const CChannelConfig *channelConfig, bool authenticated);

private:
    void raise(QXmlStreamReader *reader, const QString &method, const QString &message, int code);

    QByteArray m_ErrorBuffer;
};
