#pragma once

#include "CWatcherSettings.h"
#include "QV2Interfaces/IArchiveJobProducer.h"
#include "QV2Interfaces/IFSNotificationProducer.h"
#include "QV2Interfaces/IScanJobProducer.h"
#include "threading/CRepeatedLines.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

class CArchiveJob;
class CFSFilter;
class CFSNotification;
class CFileSystemFilter;
class CFileSystemScanJob;
class CWatcher;

// The watcher of one space. It gets every notification the daemon reported for the space (through
// the space's thread management), lets it through only while the space is observed, drops what the
// space's exclude filter rejects and what is no safe path inside the space, and passes the rest on:
// in signal mode 0 as a guarded copy of the notification (newFSNotification), in signal mode 1 as an
// archive job (newArchiveJob). A "rescan" notification becomes a scan job of the whole space
// (newFileSystemScanJob). It has no thread of its own: it lives with its thread management in the
// watcher module's thread, and every call into it is serialised by the owning CWatcher's lock.
//
// Ownership: a notification handed in becomes the watcher's reference and is released exactly once,
// whatever becomes of it. The space filter and the CWatcher are borrowed.
class CFSWatcher : public QObject,
                   public IFSNotificationProducer,
                   public IArchiveJobProducer,
                   public IScanJobProducer
{
    Q_OBJECT

public:
    ~CFSWatcher() override;

    QObject *getIFSNotificationProducer() const override;
    QObject *getIArchiveJobProducer() const override;
    QObject *getIScanJobProducer() const override;

    // Called by the thread management on start and stop; runObservation's exceptions are logged and
    // swallowed.
    virtual void startWatching();
    virtual void stopWatching();
    // Opens (closes) the gate; the variant reports started on the owning CWatcher.
    virtual int runObservation() = 0;
    virtual void stopObservation() = 0;
    virtual void cleanUpRessources() = 0;

    // The one-notification cache: takes over the caller's reference. True when the notification was
    // absorbed (it replaced an equal held one, or was merged into a move that was passed on); false
    // when it is now the held one or was null. A variant that does not use the cache never calls it.
    virtual bool preoptimize(CFSNotification *notification);
    // Passes the held notification on, if any, and empties the cache.
    virtual void flushCache();

    // Takes over the caller's reference to one notification of this space.
    virtual void processNotification(CFSNotification *notification) = 0;

    virtual bool initialize();
    // Lets go of the filter and calls cleanUpRessources, once. A variant's destructor calls it: the
    // base destructor cannot reach the variant's cleanUpRessources any more.
    virtual void finalize();

    // Copies the settings and looks up the space filter; called once, right after construction.
    void setWatcherSettings(const CWatcherSettings &settings);

    quint32 getSpaceID() const;
    const QString &getWatchPath() const;
    const quint32 &getWatchFilter() const;
    qint32 getSignalMode() const;
    CFSFilter *getFSFilter() const;

    // Filters one notification and emits it (mode 0), its archive job (mode 1) or the space's scan
    // job (rescan notification); releases it in every case. Not virtual.
    void signalNotification(CFSNotification *notification);

public slots:
    // The filter manager announces that the space's own filter was stored or taken away: a watcher
    // made before the space's filter was loaded takes the space's filter from now on.
    void onSpaceFilterChanged(quint32 spaceID);

signals:
    void newFSNotification(CFSNotification *notification);
    void newArchiveJob(CArchiveJob *job);
    void newFileSystemScanJob(CFileSystemScanJob *job);

protected:
    // filterManager: the filter manager that hands out the space filter; null takes the
    // program's singleton.
    CFSWatcher(QObject *parent, const CWatcher *watcher, CFileSystemFilter *filterManager = nullptr);
    CFSWatcher(QObject *parent, const CWatcher *watcher, const CWatcherSettings &settings,
        CFileSystemFilter *filterManager = nullptr);

    enum _Status_
    {
        eStarted,
        eBusy,
        eReady
    };
    // Reports a status of this space on the owning CWatcher, which hands it to its consumers queued:
    // the CWatcher's lock is held around every call into this watcher, and a consumer reached by a
    // direct call there could call back into the watcher module.
    void reportStatus(_Status_ status) const;

private:
    void lookUpSpaceFilter();
    void connectFilterManager();
    // Whether every path and name the notification carries for its type is a safe name inside the
    // space; a refused one is logged.
    bool isSafeNotification(const CFSNotification *notification) const;
    // True when the filter excludes the notification (or its type is none the watcher passes on).
    bool isExcluded(const CFSNotification *notification, CFSFilter *filter) const;
    void emitNotification(CFSNotification *notification);
    void emitArchiveJob(CFSNotification *notification);
    void emitScanJob();

protected:
    const CWatcher *m_Watcher;
    quint32 m_SpaceID;
    QByteArray m_SpaceGlobalID;
    QString m_RootPath;
    QString m_WatchPath;
    QByteArray m_Data;
    quint32 m_WatchFilter;
    qint32 m_SignalMode;
    CFSFilter *m_FSFilter;
    // Held while settings are applied and while the filter pointer is read or replaced.
    mutable QMutex m_Mutex;
    // The one held notification of the cache; null when empty.
    CFSNotification *m_CachedNotification;

    // Borrowed; a manager that ends before the watcher leaves it null.
    QPointer<CFileSystemFilter> m_FilterManager;
    bool m_Finalized;
    // Refused notifications of the daemon, each kind told once a while.
    CRepeatedLines m_RefusedLines;
};
