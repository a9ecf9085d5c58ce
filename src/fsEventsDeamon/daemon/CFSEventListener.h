#pragma once

#include "CInotifySpaceWatch.h"
#include "QV2Interfaces/IFSNotificationProducer.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <map>
#include <memory>

class CFSEventsDeamon;
class CFSFilter;
class CFSNotification;

// The daemon's reader of the kernel's file-system events. On Linux it reads inotify: one instance
// per watched space, so that an overflow makes only that space be scanned again (see
// CInotifySpaceWatch for how kernel events become notifications). Every event is mapped to its
// space by the daemon's watched roots and passes the space's filter before it is emitted as a
// CFSNotification. Process ids and named forks of other systems do not exist here.
//
// listen() is the body of the listener thread. It waits in poll() on the spaces' descriptors and
// on an eventfd, through which the daemon wakes it when the watched roots change and when it is to
// stop: stopping is a wake-up followed by a clean join, never a cancellation of the thread.
class CFSEventListener : public QObject, public IFSNotificationProducer, private CInotifySpaceWatch::IOwner
{
    Q_OBJECT

public:
    CFSEventListener(QObject *parent, CFSEventsDeamon *deamon);
    ~CFSEventListener() override;

    QObject *getIFSNotificationProducer() const override;

    bool initialize();
    void finalize();

    // The thread body: 0 when it ended because it was asked to or after a read error (every
    // space has then been reported for a rescan); 1 when the kernel interface cannot be used.
    int listen();

    // Any thread: the run ends at its next wake-up (clearStop before the next run, which reports
    // every space it watches anew for a rescan: events were lost while it was not reading).
    void requestStop();
    void clearStop();
    // Any thread: the daemon's watched roots changed.
    void wake();
    // Any thread but the listener's: wakes the listener and waits, at most `timeoutMs`, until it
    // has read the watched roots again, so that a root no longer wanted is no longer watched. True
    // at once when the listener is not listening; false when the time ran out.
    bool wakeAndWaitSynced(int timeoutMs);

    CFSFilter *fsFilter(quint32 spaceId);
    // Folders watched over all spaces (listener thread; diagnostics and tests).
    int watchCount() const;

signals:
    void newFSNotification(CFSNotification *notification);
    // A space's folders are all watched: what changes from now on is reported.
    void spaceWatched(quint32 spaceId, int watches);

private:
    bool passes(quint32 spaceId, const QString &absolute, const QString &folder, const QString &name,
        bool isDirectory) override;
    void report(quint32 spaceId, CFSJobTypes::TFSJobType type, const QString &folder, const QString &name,
        quint64 fsid, const QString &newFolder, const QString &newName, quint64 newFsid,
        qint64 birthNs) override;
    void reportRescan(quint32 spaceId) override;
    bool stopRequested() const override;

    void syncSpaces();
    void closeSpaces();
    // Listener thread: the roots as they were when sync request `generation` was made are in force.
    void publishSynced(quint64 generation, bool listening);

    CFSEventsDeamon *m_Deamon;
    QHash<quint32, CFSFilter *> m_FilterCache;
    // Root path to the space's watch.
    std::map<QString, std::unique_ptr<CInotifySpaceWatch>> m_Spaces;
    int m_WakeFd;
    std::atomic<bool> m_Stop;
    std::atomic<int> m_WatchCount;
    // Guards the four below.
    QMutex m_SyncMutex;
    QWaitCondition m_Synced;
    quint64 m_SyncRequested = 0;
    quint64 m_SyncDone = 0;
    bool m_Listening = false;
};
