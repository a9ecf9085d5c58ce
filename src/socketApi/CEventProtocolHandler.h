#pragma once

#include "ASignalHandler.h"
#include "QV2Interfaces/IEventConsumer.h"

#include <QMutex>

class AEvent;
class IEventProducer;

// The "event" protocol: a local program that opens it receives every event of the engine, one
// XML document per event, unasked. It sends nothing the handler reads. Members' e-mail
// addresses and names in the events reach only an authenticated peer of the user himself.
class CEventProtocolHandler : public ASignalHandler, public IEventConsumer
{
    Q_OBJECT

public:
    Q_INVOKABLE CEventProtocolHandler(const CChannelConfig *channelConfig, const CApiConfig *portConfig,
        AChannelPeer *peer, QObject *parent);
    Q_INVOKABLE CEventProtocolHandler(
        const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer);
    ~CEventProtocolHandler() override;

    bool initialize() override;
    bool finalize() override;
    QObject *getIEventConsumer() const override;

    // Wires one producer directly, without the supervisor.
    bool registerEventProducer(IEventProducer *producer);
    bool unregisterEventProducer(IEventProducer *producer);

    // The document of one event as this channel sends it.
    QByteArray documentOf(const AEvent *event);

public slots:
    void onNewEvent(AEvent *event) override;
    void onActivateSpace(quint32 spaceID) override;
    void onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID) override;
    void onReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName) override;

protected slots:
    void onReceiveSchedulerDataAvailable(qint64 bytes) override;

private:
    QMutex m_Mutex;
};
