#pragma once

#include "CWatcherSettings.h"
#include "QV2Interfaces/IFSEventControlCommandProducer.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QVariant>

class CFSEventControlCommand;
class CFSNotification;
class CWatcherThreadManagement;
class IArchiveJobConsumer;
class IFSEventControlCommandConsumer;
class IScanJobConsumer;
class IStatusInfoConsumer;

// The watcher module's worker: one CWatcherThreadManagement per space that has a watcher, the
// routing of the daemon's notifications to the watcher of their space, and the control commands
// that tell the daemon which folders to watch. It lives in the module's thread once the module has
// started; the facade calls it directly from its own thread.
//
// Status reports reach their consumers queued, also from the caller's thread: a consumer (the
// supervisor) is never called inside this object's lock or the facade's, where a call back into
// the module would deadlock.
class CWatcher : public QObject,
                 public IStatusInfoProducer,
                 public IFSNotificationConsumer,
                 public IFSEventControlCommandProducer
{
    Q_OBJECT

public:
    explicit CWatcher(QObject *parent = nullptr);
    // Deletes every space's management (each stops its watcher first).
    ~CWatcher() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIFSNotificationConsumer() const override;
    QObject *getIFSEventControlCommandProducer() const override;

    // The status slots of the consumer are reached by queued calls (see the class comment).
    bool registerIStatusInfoConsumer(IStatusInfoConsumer *consumer) override;
    bool unregisterIStatusInfoConsumer(IStatusInfoConsumer *consumer) override;

    // A control-command consumer newly registered is a channel to the daemon set up (again): the
    // daemon behind it watches nothing of ours yet, so every started space's watcher sends its
    // AddWatcher command again and its space is scanned. A consumer registered already changes
    // nothing.
    bool registerIFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer) override;

    // The space watchers report through these (module type Watcher and their space id).
    void reportStarted(quint32 spaceID) const;
    void reportBusy(quint32 spaceID) const;
    void reportReady(quint32 spaceID) const;

    // What the module holds (the facade's queries, tests).
    bool isRunning() const;
    bool hasWatcher(quint32 spaceID) const;
    bool isWatcherRunning(quint32 spaceID) const;
    QList<CWatcherSettings> watcherSettings(quint32 spaceID) const;
    bool isFSNotificationConsumerRegistered(IFSNotificationConsumer *consumer, quint32 spaceID) const;
    bool isScanJobConsumerRegistered(IScanJobConsumer *consumer, quint32 spaceID) const;
    int watcherCount() const;

public slots:
    // Run in the module's thread when it has started, and again when the module is started after a
    // stop (the daemon's channel came back): the spaces whose watchers the stop took down are
    // started again.
    void startUp();
    // Tells the daemon to quit and stops every space's watcher; the entries stay. Does nothing when
    // the module is down already.
    void shutDown();

    // False when the space has an entry already.
    bool addWatcher(uint spaceID, QList<CWatcherSettings> settings);
    // The settings of an existing watcher are not changed: true for a known space.
    bool setWatcherSettings(uint spaceID, QList<CWatcherSettings> newSettings);
    // Stops the space's watcher and deletes its management; false for an unknown space. The
    // daemon is not told (the supervisor stops the space's watcher first).
    bool removeWatcher(uint spaceID);
    // Tells the daemon to watch the space's folder and starts its watcher; false for an unknown
    // space, which emits nothing.
    bool startUpWatcher(uint spaceID);
    // Tells the daemon to stop watching the space's folder and stops its watcher; the entry stays.
    // False for an unknown space, which emits nothing.
    bool shutDownWatcher(uint spaceID);

    // Every started space watcher sends its AddWatcher command again and has its space scanned;
    // the number of spaces concerned.
    int reAddWatchers();

    // Routes a notification to its space's watcher; one of an unknown space is logged and released.
    void onNewFSNotification(CFSNotification *notification) override;

    // Registrations per space. A null consumer gives false. A registration is remembered for the
    // space and passed on to its watcher, also to one added later: a consumer may register for
    // every space before the spaces' watchers exist.
    bool registerFSNotificationConsumer(IFSNotificationConsumer *consumer, uint spaceID);
    bool unregisterFSNotificationConsumer(IFSNotificationConsumer *consumer, uint spaceID);
    bool registerArchiveJobConsumer(IArchiveJobConsumer *consumer, uint spaceID);
    bool unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer, uint spaceID);
    bool registerScanJobConsumer(IScanJobConsumer *consumer, uint spaceID);
    bool unregisterScanJobConsumer(IScanJobConsumer *consumer, uint spaceID);

signals:
    void startingUp(quint32 type, quint32 spaceID = 0);
    void started(quint32 type, quint32 spaceID = 0);
    void shuttingDown(quint32 type, quint32 spaceID = 0);
    void shutDown(quint32 type, quint32 spaceID = 0);
    void ready(quint32 type, quint32 spaceID = 0);
    void busy(quint32 type, quint32 spaceID = 0);
    void abort(quint32 type, quint32 spaceID = 0);
    void overload(quint32 type, quint32 spaceID = 0);

    void controlCommand(CFSEventControlCommand *command);

private:
    // Both with the lock held.
    void sendControlCommand(int type, quint32 spaceID, const QVariant &value);
    void startEntry(quint32 spaceID, CWatcherThreadManagement *management);
    void releaseManagement(CWatcherThreadManagement *management);

    // Guards everything below; held for the whole of every operation but startUp.
    mutable QMutex m_Mutex;
    // The CWatcher owns the management objects.
    QHash<quint32, CWatcherThreadManagement *> m_Watchers;
    // The spaces the supervisor started and did not stop: the module's stop takes their watchers
    // down, its start brings them back.
    QSet<quint32> m_Wanted;
    QMultiHash<quint32, IFSNotificationConsumer *> m_NotificationConsumers;
    QMultiHash<quint32, IArchiveJobConsumer *> m_ArchiveJobConsumers;
    QMultiHash<quint32, IScanJobConsumer *> m_ScanJobConsumers;
    bool m_Running;
};
