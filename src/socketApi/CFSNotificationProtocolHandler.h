#pragma once

#include "ASignalHandler.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IFSNotificationProducer.h"

#include <QMutex>
#include <QSet>

class CFSNotification;

// The "fsnotification" protocol: one file-system notification per packet. Under a channel
// client (the main program's link to the events daemon) received packets become notifications
// for the file-system watcher; under a channel server the watchers' notifications go out, as
// XML on channels in character mode and in their byte form otherwise. A notification that a
// full queue cannot take is never lost silently: its space gets a rescan record (type 255).
class CFSNotificationProtocolHandler : public ASignalHandler,
                                       public IFSNotificationProducer,
                                       public IFSNotificationConsumer
{
    Q_OBJECT

public:
    Q_INVOKABLE CFSNotificationProtocolHandler(const CChannelConfig *channelConfig,
        const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent);
    Q_INVOKABLE CFSNotificationProtocolHandler(
        const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer);
    ~CFSNotificationProtocolHandler() override;

    bool initialize() override;
    bool finalize() override;
    void process(QByteArray &out) override;
    void process(const QByteArray &in) override;
    using ASignalHandler::process;

    QObject *getIFSNotificationProducer() const override;
    QObject *getIFSNotificationConsumer() const override;

    // Writes the XML form's attributes onto the open element (nothing for null).
    void fsNotificationToXml(QXmlStreamWriter &xmlOut, const CFSNotification *notification);
    // The packet of one notification as this channel sends it.
    QByteArray packetOf(const CFSNotification &notification);
    // The element name of a type: its name with the first letter in lower case.
    static QString elementName(int type);

public slots:
    void onNewFSNotification(CFSNotification *notification) override;

signals:
    void newFSNotification(CFSNotification *notification);

protected slots:
    void onReceiveSchedulerDataAvailable(qint64 bytes) override;

private:
    bool characterMode() const;
    // Hands a notification to the receivers of newFSNotification under the guarded count.
    void emitNotification(const CFSNotification &notification);
    // Queues the rescan records of spaces whose notifications were dropped, while there is room.
    void queuePendingRescans();

    QMutex m_Mutex;
    QSet<quint32> m_PendingRescans;
};
