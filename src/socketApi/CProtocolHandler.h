#pragma once

#include "IApiProtocolHandlerInterface.h"
#include "ipcChannel/SocketApiLog.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class AChannelPeer;
class CApiConfig;
class CChannelConfig;

// Base of every socket-API protocol handler and, registered as "default", the handler of last
// resort: it answers each request with the request itself. A handler talks to its processor only
// through `error` (the channel is closed) and `dataAvailable` (a packet waits to be sent).
class CProtocolHandler : public QObject, public IApiProtocolHandlerInterface
{
    Q_OBJECT

public:
    Q_INVOKABLE CProtocolHandler(const CChannelConfig *channelConfig, const CApiConfig *portConfig,
        AChannelPeer *peer, QObject *parent);
    Q_INVOKABLE CProtocolHandler(
        const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer);
    ~CProtocolHandler() override;

    virtual IApiProtocolHandlerInterface *getIApiProtocolHandler() const override;
    virtual bool initialize() override;
    virtual bool finalize() override;
    virtual void connectedToServer() override;
    virtual void process(const QByteArray &in, QByteArray &out) override;
    virtual void process(QByteArray &out) override;
    virtual void process(const QByteArray &in) override;
    virtual bool checkResultStatus(const QByteArray &result);

    const CChannelConfig *getChannelConfig() const { return m_ChannelConfig; }
    const CApiConfig *getApiConfig() const { return m_ApiConfig; }
    AChannelPeer *getPeer() const { return m_Peer; }
    // The channel configuration's name as log lines show it.
    QString channelName() const;

    // Combined ids of the socket API: third-second-first, empty leading parts left out.
    static void combineId(
        QByteArray &out, const QByteArray &first, const QByteArray &second, const QByteArray &third);
    // Splits "a-b": first b, second a. False (outputs untouched) for fewer than two parts.
    static bool parseCombinedId(const QByteArray &in, QByteArray &first, QByteArray &second);
    // Splits "a-b-c": first c, second b, third a. False for fewer than three parts.
    static bool parseCombinedId(
        const QByteArray &in, QByteArray &first, QByteArray &second, QByteArray &third);

signals:
    void error(QString message);
    void dataAvailable(qint64 bytes);

protected:
    const CChannelConfig *m_ChannelConfig;
    const CApiConfig *m_ApiConfig;
    AChannelPeer *m_Peer;
};

#define QV_HANDLER_LOG(type) QV_CHANNELNAME_LOG(type, channelName())
