#pragma once

#include "QV2Interfaces/IFSEventControlCommandConsumer.h"
#include "QV2Interfaces/IFSEventControlCommandProducer.h"
#include "QV2Interfaces/IFSNotificationProducer.h"
#include "socketApi/CProtocolHandler.h"

#include <QList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

class CByteArrayScheduler;
class CFSEventControlCommand;
class CFSNotification;

// The main program's end of "macfscontrolcommand": every control command of the watchers becomes
// one request to the file-system events daemon, queued and sent in order. The handler exists
// only while the channel to the daemon is logged in; when it registers, every watched folder is
// announced again, so nothing asked for before the login is lost. A command that a full queue
// cannot take is not lost silently either: its space gets a rescan record and the watch list is
// sent again once the queue has room. The daemon's answers are matched to the requests in order:
// a watch it refused is logged and its space scanned, as no live changes come for it. The answer to
// a request to drop a watch ends its note in CWatchReleases, so a space folder goes only after
// the daemon stopped watching it. The server side reads such requests back as commands.
class CMacFSEventsControlCommandProtocolHandler : public CProtocolHandler,
                                                  public IFSEventControlCommandConsumer,
                                                  public IFSEventControlCommandProducer,
                                                  public IFSNotificationProducer
{
    Q_OBJECT

public:
    static const quint32 cQueueLimit = 500;

    Q_INVOKABLE CMacFSEventsControlCommandProtocolHandler(const CChannelConfig *channelConfig,
        const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent);
    Q_INVOKABLE CMacFSEventsControlCommandProtocolHandler(
        const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer);
    ~CMacFSEventsControlCommandProtocolHandler() override;

    bool initialize() override;
    bool finalize() override;
    void process(const QByteArray &in, QByteArray &out) override;
    void process(QByteArray &out) override;
    void process(const QByteArray &in) override;

    QObject *getIFSEventControlCommandConsumer() const override;
    QObject *getIFSEventControlCommandProducer() const override;
    QObject *getIFSNotificationProducer() const override;

    // How the handler reaches the supervisor: registration as the watchers' command consumer and
    // as a notification producer (which makes the watchers announce every watched folder again),
    // and the resend of the watch list. By default through the registry and the watcher control
    // the supervisor hands in (IApiHandlerRegistry, IWatcherControl), unless a test sets its own.
    struct TSupervisorLink
    {
        bool (*attach)(CMacFSEventsControlCommandProtocolHandler *handler);
        bool (*detach)(CMacFSEventsControlCommandProtocolHandler *handler);
        void (*resendWatchList)();
    };
    static void setSupervisorLink(const TSupervisorLink *link);

    // The request document of a command.
    static QByteArray requestFor(const CFSEventControlCommand &command);
    bool readControlCommand(QXmlStreamReader *reader, CFSEventControlCommand &command, const QString *method);
    int queuedPackets() const;

    Q_INVOKABLE bool addwatcher(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool removewatcher(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool startwatching(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool stopwatching(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool shutdown(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);

public slots:
    void onControlCommand(CFSEventControlCommand *command) override;

protected slots:
    void onSendSchedulerDataAvailable(qint64 bytes);
    void onOverflow();

signals:
    void controlCommand(CFSEventControlCommand *command);
    void newFSNotification(CFSNotification *notification);

private:
    bool receive(QXmlStreamReader *xmlIn, const QString *method, bool needsSpace, bool needsPath);
    void raise(QXmlStreamReader *reader, const QString &method, const QString &message, int code);
    bool registerWithSupervisor();
    void askForRescan(quint32 spaceId);
    void noteSent(const QByteArray &request);

    // A request that went to the daemon and waits for its answer.
    struct SSent
    {
        QString command;
        quint32 spaceId = 0;
        QString value;
    };
    QList<SSent> m_Sent;

    CByteArrayScheduler *m_SendQueue;
    bool m_Registered;
    // A command was dropped: the watch list goes out again when the queue has drained.
    bool m_ResendPending;
    quint32 m_DroppedSpace;
    // The command being queued asks the daemon to drop a watch.
    bool m_DroppedRelease;
    QByteArray m_ErrorBuffer;
};
