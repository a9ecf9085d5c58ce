/*
 * Acts as a gate for one space's notifications: runObservation opens it, stopObservation closes
 * it, and processNotification forwards or deletes what arrives. A forwarded notification is framed
 * by a busy and a ready status.
 */
#include "CFSWatcherLinux.h"

#include "EventsAndMessages/CFSNotification.h"
#include "threading/LogMessageTemplate.h"

CFSWatcherLinux::CFSWatcherLinux(QObject *parent, const CWatcher *watcher, CFileSystemFilter *filterManager)
    : CFSWatcher(parent, watcher, filterManager)
    , m_IsObserving(false)
{
    QV_LOG_DEBUG;
}

CFSWatcherLinux::CFSWatcherLinux(QObject *parent, const CWatcher *watcher, const CWatcherSettings &settings,
    CFileSystemFilter *filterManager)
    : CFSWatcher(parent, watcher, settings, filterManager)
    , m_IsObserving(false)
{
}

CFSWatcherLinux::~CFSWatcherLinux()
{
    QV_LOG_DEBUG;
    // Cuts every connection from this object's signals first, so nothing that finalize emits can
    // reach a receiver during destruction.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    // Here, while this is still the variant, so that its clean-up runs.
    finalize();
}

int CFSWatcherLinux::runObservation()
{
    QV_LOG_DEBUG;
    m_IsObserving = true;
    reportStatus(eStarted);
    return 0;
}

void CFSWatcherLinux::stopObservation()
{
    QV_LOG_DEBUG;
    m_IsObserving = false;
}

void CFSWatcherLinux::cleanUpRessources()
{
    QV_LOG_DEBUG;
}

void CFSWatcherLinux::processNotification(CFSNotification *notification)
{
    QV_LOG_DEBUG;
    if (!notification)
        return;
    if (!m_IsObserving) {
        // The notification was handed over to this object, so one that meets a closed gate must be
        // released here or it would leak.
        IGuardedEmit::deleteEvent(notification);
        return;
    }
    QV_LOG_DEBUG << "received:" << notification->toString();
    reportStatus(eBusy);
    signalNotification(notification);
    reportStatus(eReady);
}
