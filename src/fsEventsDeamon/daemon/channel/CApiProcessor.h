#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>

class CApiConfig;
class CChannelConfig;

namespace Daemon {

class CChannelServer;
class CProtocolHandler;

// The daemon's per-channel dispatcher: every channel starts with the authentication handler,
// which may switch it to "fsnotification" or "macfscontrolcommand"; any other provider gets the
// echo handler "default". A request "ping" is answered "pong" here and reaches no handler.
class CApiProcessor : public QObject
{
    Q_OBJECT

public:
    CApiProcessor(quint32 id, const CChannelConfig *channelConfig, const CApiConfig *apiConfig,
        CChannelServer *peer, QObject *parent);
    ~CApiProcessor() override;

    bool initialize();
    bool finalize();
    void process(const QByteArray &request, QByteArray &reply);
    void process(QByteArray &out);

    const CChannelConfig *getCurrentChannelConfig() const { return m_ChannelConfig; }
    CProtocolHandler *currentHandler() const { return m_Handler; }
    bool hasSwitched() const { return m_Switched; }
    quint32 channelID() const { return m_ChannelID; }

    // Whether the packet is the keep-alive word, read up to its first zero byte, any case.
    static bool isKeepAlive(const QByteArray &packet, const char *word);

public slots:
    void onError(const QString &errorMessage);
    void onDataAvailable(qint64 bytes);
    void onSwitchToChannelConfig(const CChannelConfig *channelConfig, bool authenticate);

signals:
    void error(QString errorMessage, quint32 id);
    void dataAvailable(qint64 bytes, quint32 id);
    void switchToChannelConfig(const CChannelConfig *channelConfig, quint32 id);

private:
    bool connectHandler();

    CProtocolHandler *m_Handler;
    quint32 m_ChannelID;
    const CChannelConfig *m_ChannelConfig;
    const CApiConfig *m_ApiConfig;
    CChannelServer *m_Peer;
    bool m_Switched;
    QMap<QString, const QMetaObject *> m_Registry;
};

} // namespace Daemon
