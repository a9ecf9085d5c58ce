#pragma once

#include "CWatcher.h"
#include "CWatcherDeamonThread.h"
#include "CWatcherSettings.h"
#include "threading/CSingleton.h"

#include <QList>
#include <QMutex>
#include <QObject>

class IArchiveJobConsumer;
class IFSEventControlCommandConsumer;
class IFSNotificationConsumer;
class IFSNotificationProducer;
class IScanJobConsumer;
class IStatusInfoConsumer;

// The file-system watcher module as the rest of the program sees it: the supervisor creates it in
// the GUI thread, wires the daemon's notification producer and control-command consumer to it,
// starts and stops it and adds, starts, stops and removes each space's watcher. Every operation
// takes the facade's lock and calls the watcher directly; the watcher runs in the module's thread.
class CFileSystemWatcher : public QObject, public CSingleton<CFileSystemWatcher>
{
    Q_OBJECT
    friend class CSingleton<CFileSystemWatcher>;

public:
    // Stops the module's thread (bounded) before the watcher goes.
    ~CFileSystemWatcher() override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);

    bool addWatcher(unsigned int spaceID, const QList<CWatcherSettings> &settings);
    bool setWatcherSettings(unsigned int spaceID, const QList<CWatcherSettings> &settings);
    bool removeWatcher(unsigned int spaceID);
    bool startUpWatcher(unsigned int spaceID);
    // False when the space has no watcher.
    bool shutDownWatcher(unsigned int spaceID);

    bool registerFSNotificationConsumer(IFSNotificationConsumer *consumer, unsigned int spaceID);
    bool unregisterFSNotificationConsumer(IFSNotificationConsumer *consumer, unsigned int spaceID);
    bool registerArchiveJobConsumer(IArchiveJobConsumer *consumer, unsigned int spaceID);
    bool unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer, unsigned int spaceID);
    bool registerScanJobConsumer(IScanJobConsumer *consumer, unsigned int spaceID);
    bool unregisterScanJobConsumer(IScanJobConsumer *consumer, unsigned int spaceID);
    // The producer's notifications reach the watcher in the module's thread.
    bool registerFSNotificationProducer(IFSNotificationProducer *producer);
    bool unregisterFSNotificationProducer(IFSNotificationProducer *producer);
    // The watcher's control commands reach the consumer. A consumer newly registered is a channel
    // to the daemon set up (again): every started space watcher sends its AddWatcher command again
    // and its space is scanned.
    bool registerFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer);
    bool unregisterFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer);

    // Queries for the supervisor's tests and the module's own.
    bool hasWatcher(unsigned int spaceID) const;
    bool isWatcherRunning(unsigned int spaceID) const;
    QList<CWatcherSettings> watcherSettings(unsigned int spaceID) const;
    bool isFSNotificationConsumerRegistered(IFSNotificationConsumer *consumer, unsigned int spaceID) const;
    bool isScanJobConsumerRegistered(IScanJobConsumer *consumer, unsigned int spaceID) const;
    // Between a start and a stop of the module.
    bool isStarted() const;

    // The worker and the thread (tests).
    CWatcher *getWatcher() { return &m_Watcher; }
    CWatcherDeamonThread *getThread() { return &m_Thread; }

public slots:
    // Starts the module's thread with the watcher in it; a module stopped earlier (its thread runs
    // on) is started again in its thread. False when the module runs already.
    bool startUp();
    // Queues the watcher's stop into the module's thread; false (and a critical line) when the
    // thread does not run.
    bool shutDown();
    // Every started space watcher sends its AddWatcher command again and its space is scanned:
    // for a channel to the daemon set up again behind a consumer that stayed registered.
    void resendWatchers();

    bool startDeamon();
    // Ends the module's thread: 1000 ms for its loop to end, 1000 ms more, then it is terminated
    // (false).
    bool stopDeamon();

private:
    CFileSystemWatcher();
    void wireThread();

    mutable QMutex m_Mutex;
    CWatcher m_Watcher;
    CWatcherDeamonThread m_Thread;
    bool m_Wired;
    bool m_Started;
};
