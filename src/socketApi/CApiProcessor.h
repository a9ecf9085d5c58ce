#pragma once

#include "threading/ILogProducer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>

class AChannelPeer;
class CApiConfig;
class CChannelConfig;
class CProtocolHandler;

// The protocol driver of one channel. Every channel starts with the authentication handler; a
// successful exchange switches it to the handler of the provider its channel configuration
// names. On the client side it keeps the link alive with "ping" and "pong", which never reach a
// handler. It closes nothing itself: every `error` makes the peer end the channel.
class CApiProcessor : public QObject, public ILogProducer
{
    Q_OBJECT

public:
    CApiProcessor(unsigned int channelID, const CChannelConfig *channelConfig, const CApiConfig *apiConfig,
        AChannelPeer *peer, QObject *parent);
    ~CApiProcessor() override;

    virtual bool initialize();
    virtual bool finalize();
    virtual void connectedToServer();
    virtual void process(const QByteArray &in, QByteArray &out);
    virtual void process(QByteArray &out);
    virtual void process(const QByteArray &in);

    const CChannelConfig *getCurrentChannelConfig() const { return m_ChannelConfig; }
    CProtocolHandler *currentHandler() const { return m_Handler; }
    quint32 channelID() const { return m_ChannelID; }
    int unansweredPings() const { return m_UnansweredPings; }
    // Whether the channel has left authentication for a working provider.
    bool hasSwitchedToProvider() const { return m_SwitchedToProvider; }
    // A server that tells refused logins itself, once per peer and interval, sets this: the
    // processor then notes each refusal at debug level only.
    void setRefusalsLoggedByServer(bool told) { m_RefusalsLoggedByServer = told; }
    // Whether the channel's peer logged in as the local user.
    bool isAuthenticated() const { return m_Authenticated; }
    QStringList providerNames() const { return m_Registry.keys(); }

    // Whether the packet is the keep-alive word, read up to its first zero byte, any case.
    static bool isKeepAlive(const QByteArray &packet, const char *word);
    // Replaces the class behind a provider name in every processor made afterwards; for tests
    // that drive a channel with a handler of their own. Null removes the replacement.
    static void setProviderOverride(const QString &name, const QMetaObject *handlerClass);

public slots:
    // A handler's error: the handler told its cause at its own level (a refused request or
    // answer of the other end is a warning there), so the processor's line is a warning.
    void onError(const QString &errorMessage);
    void onDataAvailable(qint64 bytes);
    void onSwitchToChannelConfig(const CChannelConfig *channelConfig, bool authenticate);

protected slots:
    void onPingEvent();

signals:
    void error(QString errorMessage, quint32 id);
    void dataAvailable(qint64 bytes, quint32 id);
    void switchToChannelConfig(const CChannelConfig *channelConfig, quint32 id);

private:
    // Logs the error at `level` and ends the channel through its owner.
    void fail(const QString &errorMessage, QtMsgType level);
    bool connectHandler();
    CProtocolHandler *createHandler(const QMetaObject *handlerClass, const QString &provider);
    void fillRegistry();

    CProtocolHandler *m_Handler;
    quint32 m_ChannelID;
    const CChannelConfig *m_ChannelConfig;
    const CApiConfig *m_ApiConfig;
    AChannelPeer *m_Peer;
    QTimer m_PingTimer;
    bool m_PingPending;
    int m_UnansweredPings;
    bool m_SwitchedToProvider;
    bool m_Authenticated;
    // finalize() ended the handler: the channel is closing, and what it still asks for has no
    // handler any more.
    bool m_Finalized = false;
    // Whether the refused request for output without a handler was told.
    bool m_ToldNoHandler = false;
    bool m_RefusalsLoggedByServer = false;
    QMap<QString, const QMetaObject *> m_Registry;
};
