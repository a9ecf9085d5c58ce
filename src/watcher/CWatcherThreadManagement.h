#pragma once

#include "CWatcherSettings.h"

#include <QAtomicInt>
#include <QList>
#include <QObject>
#include <QString>

class CFSNotification;
class CFSWatcher;
class CWatcher;
class IArchiveJobConsumer;
class IFSNotificationConsumer;
class IScanJobConsumer;

// One space's part of the watcher module: it owns the space's watcher, gives it the space's
// settings, starts and stops it and hands it the space's notifications. Every call comes from the
// owning CWatcher while that holds its lock.
class CWatcherThreadManagement : public QObject
{
    Q_OBJECT

public:
    // `settings` holds exactly one entry (or none: the space's watcher then keeps its defaults);
    // more than one raises the assertion exception and nothing is created.
    CWatcherThreadManagement(const CWatcher *owner, const QList<CWatcherSettings> &settings);
    // Stops the space's watcher before it goes.
    ~CWatcherThreadManagement() override;

    // A space's settings are applied once, at creation: true, nothing changes.
    bool setWatcherSettings(const QList<CWatcherSettings> &settings);
    const QList<CWatcherSettings> &getWatcherSettings() const { return m_WatcherSettings; }
    // The folder the daemon is asked to watch for the space; empty without settings.
    QString getWatchPath() const;

    // The space watcher's answer.
    bool registerFSNotificationConsumer(IFSNotificationConsumer *consumer);
    bool unregisterFSNotificationConsumer(IFSNotificationConsumer *consumer);
    bool registerArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool registerScanJobConsumer(IScanJobConsumer *consumer);
    bool unregisterScanJobConsumer(IScanJobConsumer *consumer);

    // The space's watcher takes the notification over (and releases it); null is ignored.
    void delegateNotification(CFSNotification *notification);
    // Asks the space's watcher for a scan of the whole space, as the daemon does when it lost
    // events: what changed while nobody watched is found that way.
    void requestRescan();

    // Starts the space's watcher; true when it is watching afterwards.
    bool startUp();
    // Stops it; always true.
    bool shutDown();
    bool isStarted() const { return m_Started; }

    // The space's watcher itself (tests and the owning CWatcher).
    CFSWatcher *getFSWatcher() const { return m_FSWatcher; }

    // Number of live management objects (leak checks).
    static int liveCount();

private:
    bool startFSWatcher();
    void stopFSWatcher();

    // Owned: a child of this object, so that it moves to the module's thread with it.
    CFSWatcher *m_FSWatcher;
    QList<CWatcherSettings> m_WatcherSettings;
    bool m_Started;

    static QAtomicInt s_Live;
};
