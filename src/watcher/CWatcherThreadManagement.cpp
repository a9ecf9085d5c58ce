/*
 * Ties one space's settings to the file watcher that works on them and keeps the started flag
 * CWatcher goes by. Registrations, notifications, start and stop pass through to m_FSWatcher.
 * Nothing is locked here; CWatcher makes these calls with its own mutex held.
 */
#include "CWatcherThreadManagement.h"

#include "CFSWatcher.h"
#include "EventsAndMessages/CFSNotification.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "watcher/linux/CFSWatcherLinux.h"

#include <QDateTime>

// Atomic because objects may be created in a caller's thread and destroyed in the module's.
QAtomicInt CWatcherThreadManagement::s_Live(0);

CWatcherThreadManagement::CWatcherThreadManagement(
    const CWatcher *owner, const QList<CWatcherSettings> &settings)
    : QObject(nullptr)
    , m_FSWatcher(new CFSWatcherLinux(this, owner))
    , m_WatcherSettings(settings)
    , m_Started(false)
{
    QV_LOG_DEBUG;
    // A failed assertion leaves the constructor: the space watcher, a child, goes with the base.
    if (m_WatcherSettings.isEmpty()) {
        // Counted only where construction is sure to finish. The destructor does not run after a
        // throwing constructor, so an earlier count would never be taken back.
        s_Live.ref();
        return;
    }
    // No entry was accepted above and one is the normal case; two or more end here.
    if (m_WatcherSettings.size() != 1)
        qvThrowAssert("m_WatcherSettings.size() == 1", __FILE__, __LINE__);
    QV_LOG_DEBUG << "space" << m_WatcherSettings.first().getSpaceID();
    m_FSWatcher->setWatcherSettings(m_WatcherSettings.first());
    s_Live.ref();
}

CWatcherThreadManagement::~CWatcherThreadManagement()
{
    QV_LOG_DEBUG;
    stopFSWatcher();
    m_Started = false;
    // Deleted here and not left to the QObject base, so the watcher goes while this object is
    // still whole.
    delete m_FSWatcher;
    m_FSWatcher = nullptr;
    s_Live.deref();
}

int CWatcherThreadManagement::liveCount()
{
    return s_Live.loadAcquire();
}

bool CWatcherThreadManagement::setWatcherSettings(const QList<CWatcherSettings> &settings)
{
    Q_UNUSED(settings)
    return true;
}

QString CWatcherThreadManagement::getWatchPath() const
{
    // first() must not be called on an empty list. Callers take the empty path as no folder to
    // watch.
    return m_WatcherSettings.isEmpty() ? QString() : m_WatcherSettings.first().getWatchPath();
}

bool CWatcherThreadManagement::registerFSNotificationConsumer(IFSNotificationConsumer *consumer)
{
    return m_FSWatcher->registerIFSNotificationConsumer(consumer);
}

bool CWatcherThreadManagement::unregisterFSNotificationConsumer(IFSNotificationConsumer *consumer)
{
    return m_FSWatcher->unregisterIFSNotificationConsumer(consumer);
}

bool CWatcherThreadManagement::registerArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    return m_FSWatcher->registerIArchiveJobConsumer(consumer);
}

bool CWatcherThreadManagement::unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    return m_FSWatcher->unregisterIArchiveJobConsumer(consumer);
}

bool CWatcherThreadManagement::registerScanJobConsumer(IScanJobConsumer *consumer)
{
    return m_FSWatcher->registerIScanJobConsumer(consumer);
}

bool CWatcherThreadManagement::unregisterScanJobConsumer(IScanJobConsumer *consumer)
{
    return m_FSWatcher->unregisterIScanJobConsumer(consumer);
}

void CWatcherThreadManagement::delegateNotification(CFSNotification *notification)
{
    QV_LOG_DEBUG;
    if (notification)
        m_FSWatcher->processNotification(notification);
}

void CWatcherThreadManagement::requestRescan()
{
    // Without settings there is no space id to put into the request.
    if (m_WatcherSettings.isEmpty())
        return;
    // The same request the daemon makes when it lost events of the space: the space's watcher
    // turns it into a scan job of the whole space.
    CFSNotification *rescan = new CFSNotification();
    rescan->type = CFSJobTypes::_TFSJobType_(CFSNotification::cRescanType);
    rescan->spaceId = m_WatcherSettings.first().getSpaceID();
    rescan->path = QStringLiteral("/");
    rescan->name = QStringLiteral("");
    rescan->time = QDateTime::currentDateTimeUtc();
    // Goes straight to the watcher and not through CWatcher::onNewFSNotification: the callers in
    // CWatcher hold m_Mutex already, and that slot would lock it again.
    m_FSWatcher->processNotification(rescan);
}

bool CWatcherThreadManagement::startUp()
{
    QV_LOG_DEBUG;
    return startFSWatcher();
}

bool CWatcherThreadManagement::startFSWatcher()
{
    QV_LOG_DEBUG;
    m_FSWatcher->startWatching();
    // There is no check for an earlier start, so a second call reaches startWatching again.
    m_Started = true;
    return true;
}

bool CWatcherThreadManagement::shutDown()
{
    QV_LOG_DEBUG;
    stopFSWatcher();
    return true;
}

void CWatcherThreadManagement::stopFSWatcher()
{
    // Can run twice for one object: removeWatcher shuts the watcher down and the destructor then
    // stops it again, so stopWatching has to cope with a stopped watcher.
    if (m_FSWatcher)
        m_FSWatcher->stopWatching();
    m_Started = false;
    QV_LOG_DEBUG;
}
