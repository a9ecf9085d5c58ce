#pragma once

#include "CWatcherSettings.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "threading/CSingleton.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QRecursiveMutex>

class IStatusInfoConsumer;
class IFSNotificationProducer;
class IFSEventControlCommandConsumer;

// The least the program needs of the file-system watcher until that module is built: it reports
// its status and the status of each space watcher, keeps the space watchers' settings and the
// registrations made with it; it watches nothing.
class CFileSystemWatcher : public QObject,
                           public IStatusInfoProducer,
                           public IFSNotificationConsumer,
                           public CSingleton<CFileSystemWatcher>
{
    Q_OBJECT
    friend class CSingleton<CFileSystemWatcher>;

public:
    ~CFileSystemWatcher() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIFSNotificationConsumer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);

    // Creates the space's watcher; false when the space has one already.
    bool addWatcher(quint32 spaceID, const QList<CWatcherSettings> &settings);
    // Stops and removes the space's watcher; false when it has none.
    bool removeWatcher(quint32 spaceID);
    // Starts the space's watcher, which reports started as a Watcher of the space; false when the
    // space has no watcher.
    bool startUpWatcher(quint32 spaceID);
    // Stops the space's watcher; false when the space has no watcher.
    bool shutDownWatcher(quint32 spaceID);
    bool hasWatcher(quint32 spaceID) const;
    bool isWatcherRunning(quint32 spaceID) const;
    QList<CWatcherSettings> watcherSettings(quint32 spaceID) const;

    // The space watcher's notifications reach the consumer; false for a null consumer.
    bool registerFSNotificationConsumer(IFSNotificationConsumer *consumer, quint32 spaceID);
    bool unregisterFSNotificationConsumer(IFSNotificationConsumer *consumer, quint32 spaceID);
    bool isFSNotificationConsumerRegistered(IFSNotificationConsumer *consumer, quint32 spaceID) const;
    // The producer's notifications reach the watcher.
    bool registerFSNotificationProducer(IFSNotificationProducer *producer);
    bool unregisterFSNotificationProducer(IFSNotificationProducer *producer);
    // The watcher's daemon control commands reach the consumer; false for a null consumer.
    bool registerFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer);
    bool unregisterFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer);

    bool isStarted() const;

public slots:
    void startUp();
    void shutDown();
    void onNewFSNotification(CFSNotification *notification) override;

signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);

private:
    struct SSpaceWatcher
    {
        QList<CWatcherSettings> settings;
        bool running = false;
    };

    CFileSystemWatcher();
    void reportWatcherDown(quint32 spaceID);

    mutable QRecursiveMutex m_Mutex;
    bool m_Started;
    QHash<quint32, SSpaceWatcher> m_Watchers;
    QMultiHash<quint32, IFSNotificationConsumer *> m_NotificationConsumers;
    QList<IFSEventControlCommandConsumer *> m_ControlCommandConsumers;
};
