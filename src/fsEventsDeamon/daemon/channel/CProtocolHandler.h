#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class CApiConfig;
class CChannelConfig;

namespace Daemon {

class CChannelServer;

// Base of the daemon's protocol handlers and, as "default", the handler of last resort that
// answers every request with the request itself. A handler talks to its processor only through
// `error` (the channel is closed) and `dataAvailable` (a packet waits to be sent).
class CProtocolHandler : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE CProtocolHandler(const CChannelConfig *channelConfig, const CApiConfig *portConfig,
        CChannelServer *peer, QObject *parent);
    ~CProtocolHandler() override;

    virtual bool initialize();
    virtual bool finalize();
    // A request with its reply (server side).
    virtual void process(const QByteArray &in, QByteArray &out);
    // The packet announced by dataAvailable.
    virtual void process(QByteArray &out);
    virtual void process(const QByteArray &in);

    const CChannelConfig *getChannelConfig() const { return m_ChannelConfig; }
    const CApiConfig *getApiConfig() const { return m_ApiConfig; }
    CChannelServer *getPeer() const { return m_Peer; }
    // "[ChannelName:"name"]\t" or the unknown channel's form, the start of the handler's log lines.
    QString logPrefix() const;

signals:
    void error(QString message);
    void dataAvailable(qint64 bytes);

protected:
    const CChannelConfig *m_ChannelConfig;
    const CApiConfig *m_ApiConfig;
    CChannelServer *m_Peer;
};

} // namespace Daemon
