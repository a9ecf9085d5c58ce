#pragma once

#include "CFSEventListener.h"
#include "CFSEventListenerThread.h"
#include "QV2Interfaces/IFSEventControlCommandConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "threading/CRestartBackOff.h"
#include "threading/CSingleton.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

class CApiConfig;
namespace Daemon {
class CChannelServer;
}
class CFSEventControlCommand;
class IFSNotificationConsumer;

// The daemon's central object, one per process: it reads the daemon's channel configuration and
// serves the main program on it, keeps the watched space roots, runs the kernel event listener
// while a notification consumer is registered, and carries out the control commands. The process
// ends when the last client has gone, when the channel server gives up, or on "ShutDown".
//
// Watched roots are absolute folders of the user's own, reached without a symbolic link; an event
// path belongs to the longest watched root that it continues by a separator, compared with exact
// letter case (Linux names differ by case).
class CFSEventsDeamon : public QObject,
                        public CSingleton<CFSEventsDeamon>,
                        public IFSEventControlCommandConsumer,
                        public IStatusInfoConsumer
{
    Q_OBJECT
    friend class CSingleton<CFSEventsDeamon>;

public:
    ~CFSEventsDeamon() override;

    QObject *getIFSEventControlCommandConsumer() const override;
    QObject *getIStatusInfoConsumer() const override;

    // Reads "api/fsevents.ini" of the program's resources and creates the channel server; false
    // when it is missing or unreadable, or when the server exists already.
    bool initDeamon();
    bool startDeamon();
    bool stopDeamon();

    bool initialize();
    void finalize();

    bool startListener();
    void stopListener();
    bool isListening() const;

    // True when the consumer was registered (the listener runs from then on, for every consumer).
    bool registerNotificationConsumer(IFSNotificationConsumer *consumer);
    // The listener stops when the last consumer has gone.
    bool unregisterNotificationConsumer(IFSNotificationConsumer *consumer);
    bool registerFSEventControlCommandProducer(IFSEventControlCommandProducer *producer);
    bool unregisterFSEventControlCommandProducer(IFSEventControlCommandProducer *producer);

    // Which control channel a command came from: each of its handlers has its own number; 0 is
    // the daemon's own (commands given directly, tests).
    typedef quint64 TChannelKey;

    // True when the folder is watched for the space afterwards. A root is bound to one space and
    // one channel: the same folder (also written with other trailing separators) for the same
    // space from the same channel is a harmless repeat; that folder for another space or from
    // another channel, a second folder for a space that has one, or a folder that may not be
    // watched is refused, and `reason` (when given) tells why.
    bool addWatchPath(const QString &path, quint32 spaceId);
    bool addWatchPath(const QString &path, quint32 spaceId, TChannelKey channel, QString *reason);
    // False when the folder is not watched, or (with `reason` set) when another channel watches it;
    // the daemon itself (channel 0) may remove any root.
    bool removeWatchPath(const QString &path);
    bool removeWatchPath(const QString &path, TChannelKey channel, QString *reason);
    // The channel has ended: the roots it added are watched no more.
    void releaseChannel(TChannelKey channel);
    // The program process a control channel belongs to (-1: unknown, a TCP channel). A root's
    // notifications go only to the notification channels of that process.
    void setChannelProcess(TChannelKey channel, qint64 process);
    // Any thread. Whether a notification of the space goes to a notification channel of the
    // process: the space's root came through a control channel of that process (both unknown, as
    // on TCP, count as one), or was added by the daemon itself. A space nobody watches goes nowhere.
    bool isSpaceOfProcess(quint32 spaceId, qint64 process) const;
    // A new number for a control channel's handler.
    static TChannelKey newChannelKey();

    // The control-command handler runs the command by emitting it to this object, in this
    // thread: before it names its channel, after it takes the refusal of the command ("" when
    // the command was carried out or needs no answer of its own).
    void beginCommandFrom(TChannelKey channel);
    QString endCommandFrom();
    // Any thread. The watched root that holds the path, and its space.
    bool getSpaceIDAndPathByPath(const QString &path, QString &spacePath, quint32 &spaceId);
    // Any thread: every watched root without trailing separators, with its space.
    QList<QPair<QString, quint32>> watchedRoots() const;

    void handleControlCommand(const CFSEventControlCommand &command);

    CFSEventListener *listener() { return &m_Listener; }
    Daemon::CChannelServer *channelServer() const { return m_Server; }
    // The configuration's "loglevel" ("debug", "warning" or "error"); empty before initDeamon.
    QString configuredLogLevel() const;
    // The folder of the daemon's resources (its program folder's "../Resources/").
    static QString resourcesFolder();
    // The daemon's channel configuration in the resources.
    static QString configFile();
    // The shared data folder: a relative local socket name of the configuration lies there.
    void setDataFolder(const QString &folder);

    // Whether a folder may be watched: absolute, a folder of the current user, and no symbolic
    // link on the way to it. `reason` tells why not.
    static bool isAcceptableRoot(const QString &path, QString &reason);

public slots:
    void start();
    void stop();
    void onControlCommand(CFSEventControlCommand *command) override;

protected slots:
    void onFSEventListenerThreadStarted();
    void onFSEventListenerThreadFinished();
    void onFSEventListenerThreadTerminated();
    void onStartingUp(quint32 type, quint32 spaceID = 0) override;
    void onStarted(quint32 type, quint32 spaceID = 0) override;
    void onShuttingDown(quint32 type, quint32 spaceID = 0) override;
    void onShutDown(quint32 type, quint32 spaceID = 0) override;
    void onReady(quint32 type, quint32 spaceID = 0) override;
    void onBusy(quint32 type, quint32 spaceID = 0) override;
    void onAbort(quint32 type, quint32 spaceID = 0) override;
    void onOverload(quint32 type, quint32 spaceID = 0) override;
    void onQuorvexDisconnected();

private:
    CFSEventsDeamon();
    void restartListener();

    Daemon::CChannelServer *m_Server;
    CApiConfig *m_ApiConfig;
    CFSEventListener m_Listener;
    CFSEventListenerThread m_ListenerThread;
    bool m_KeepListening;
    mutable QMutex m_WatchMutex;
    QHash<QString, quint32> m_WatchedRoots;
    // The channel each watched root (the same keys) came from.
    QHash<QString, TChannelKey> m_RootChannels;
    // The program process of each control channel that has told it.
    QHash<TChannelKey, qint64> m_ChannelProcesses;
    TChannelKey m_CommandChannel;
    QString m_CommandRefusal;
    int m_Consumers;
    // A listener that ends on its own is started again after a pause that grows while it keeps
    // failing.
    QTimer m_RestartTimer;
    CRestartBackOff m_RestartBackOff;
    QElapsedTimer m_RunTime;
    QString m_DataFolder;
    bool m_HadClient;
};
