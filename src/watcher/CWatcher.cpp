/*
 * Routes file-change notifications to the watcher of their space and turns start and stop calls
 * into status signals and commands to the daemon. A space gets its entry in addWatcher;
 * startUpWatcher and shutDownWatcher switch it on and off, and onNewFSNotification finds the entry
 * by the notification's space id. The entries, the wanted set, the remembered consumers and the
 * running flag share m_Mutex. m_Wanted survives a stop of the module, so a later startUp knows
 * which spaces to bring back. Commands leave through sendControlCommand, which does its
 * bookkeeping for added and removed folders first.
 */
#include "CWatcher.h"

#include "CWatcherThreadManagement.h"
#include "EventsAndMessages/CFSEventControlCommand.h"
#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/CParkingMoves.h"
#include "EventsAndMessages/CWatchReleases.h"
#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IFSEventControlCommandConsumer.h"
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMetaMethod>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace {

// The status signals and the consumer's slots they reach, in the order they are connected.
struct SStatusLink
{
    const char *signal;
    const char *slot;
};

// Registering and unregistering walk this same table, so a pair added here is both connected and
// disconnected. The pairs are strings matched at run time: a wrong signature compiles and shows
// only as a failed connect.
const SStatusLink cStatusLinks[] = {
    {SIGNAL(startingUp(quint32, quint32)), SLOT(onStartingUp(quint32, quint32))},
    {SIGNAL(started(quint32, quint32)), SLOT(onStarted(quint32, quint32))},
    {SIGNAL(shuttingDown(quint32, quint32)), SLOT(onShuttingDown(quint32, quint32))},
    {SIGNAL(shutDown(quint32, quint32)), SLOT(onShutDown(quint32, quint32))},
    {SIGNAL(ready(quint32, quint32)), SLOT(onReady(quint32, quint32))},
    {SIGNAL(busy(quint32, quint32)), SLOT(onBusy(quint32, quint32))},
    {SIGNAL(abort(quint32, quint32)), SLOT(onAbort(quint32, quint32))},
    {SIGNAL(overload(quint32, quint32)), SLOT(onOverload(quint32, quint32))},
};

// Goes with space id 0 in reports on the module as a whole, while spaceValue goes with the id of
// one space.
quint32 moduleValue()
{
    return quint32(IStatusInfoProducer::moduleToInt(CModuleTypes::eWatcherDeamon));
}

quint32 spaceValue()
{
    return quint32(IStatusInfoProducer::moduleToInt(CModuleTypes::eWatcher));
}

// Registers a consumer for a space in the remembered list; false for a null consumer.
template <typename Consumer>
bool remember(QMultiHash<quint32, Consumer *> &list, Consumer *consumer, quint32 spaceID)
{
    if (!consumer)
        return false;
    // A QMultiHash would store the same pair twice. The check keeps one entry per space and
    // consumer, and a repeated registration still gives true.
    if (!list.contains(spaceID, consumer))
        list.insert(spaceID, consumer);
    return true;
}

} // namespace

CWatcher::CWatcher(QObject *parent)
    : QObject(parent)
    , m_Running(false)
{
    // Queued calls store their arguments by meta type, so the types must be registered before a
    // slot taking settings can be invoked that way.
    registerInterfacePayloadMetaTypes();
    qRegisterMetaType<CWatcherSettings>();
    qRegisterMetaType<QList<CWatcherSettings>>();
}

CWatcher::~CWatcher()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    const QList<CWatcherThreadManagement *> managements = m_Watchers.values();
    m_Watchers.clear();
    m_Wanted.clear();
    // The module's thread has ended: nothing runs in it any more.
    for (CWatcherThreadManagement *management : managements)
        delete management;
}

QObject *CWatcher::getIStatusInfoProducer() const
{
    // The accessors are const, but connecting needs a non-const QObject. The same object serves
    // all three roles.
    return const_cast<CWatcher *>(this);
}

QObject *CWatcher::getIFSNotificationConsumer() const
{
    return const_cast<CWatcher *>(this);
}

QObject *CWatcher::getIFSEventControlCommandProducer() const
{
    return const_cast<CWatcher *>(this);
}

bool CWatcher::registerIStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    if (!consumer)
        return false;
    // Connecting again would add a second set of links, and each status would then arrive twice.
    if (m_StatusInfoConsumers.contains(consumer))
        return true;
    QObject *target = consumer->getIStatusInfoConsumer();
    for (const SStatusLink &link : cStatusLinks) {
        if (!target || !connect(this, link.signal, target, link.slot, Qt::QueuedConnection))
            qvThrowAssert("connres", __FILE__, __LINE__);
    }
    // Listed only after all eight links are connected, so a consumer in the list has the full set.
    m_StatusInfoConsumers.append(consumer);
    return true;
}

bool CWatcher::unregisterIStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    if (!consumer)
        return false;
    if (!m_StatusInfoConsumers.contains(consumer))
        return true;
    // The consumer is asked for its object again here, so it must still be alive when it
    // unregisters.
    QObject *target = consumer->getIStatusInfoConsumer();
    for (const SStatusLink &link : cStatusLinks) {
        if (!target || !disconnect(this, link.signal, target, link.slot))
            qvThrowAssert("connres", __FILE__, __LINE__);
    }
    m_StatusInfoConsumers.removeAll(consumer);
    return true;
}

bool CWatcher::registerIFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer)
{
    // Read before the base class registers the consumer; afterwards a new one could no longer be
    // told from a known one.
    const bool known = consumer && m_FSEventControlCommandConsumers.contains(consumer);
    const bool registered = IFSEventControlCommandProducer::registerIFSEventControlCommandConsumer(consumer);
    // Comes after the registration so that the new channel receives the commands. No lock may be
    // held here, because reAddWatchers takes m_Mutex itself and the mutex is not recursive.
    if (registered && !known)
        reAddWatchers();
    return registered;
}

// This and the two reports below take no lock, so a space watcher can report from inside a call
// made with m_Mutex held; locking again would deadlock. The const_cast is there because emitting
// needs a non-const object.
void CWatcher::reportStarted(quint32 spaceID) const
{
    emit const_cast<CWatcher *>(this)->started(spaceValue(), spaceID);
}

void CWatcher::reportBusy(quint32 spaceID) const
{
    emit const_cast<CWatcher *>(this)->busy(spaceValue(), spaceID);
}

void CWatcher::reportReady(quint32 spaceID) const
{
    emit const_cast<CWatcher *>(this)->ready(spaceValue(), spaceID);
}

bool CWatcher::isRunning() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Running;
}

bool CWatcher::hasWatcher(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Watchers.contains(spaceID);
}

bool CWatcher::isWatcherRunning(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    // value() gives null for an unknown space, which reads as not running, and adds no entry.
    const CWatcherThreadManagement *management = m_Watchers.value(spaceID);
    return management && management->isStarted();
}

QList<CWatcherSettings> CWatcher::watcherSettings(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    const CWatcherThreadManagement *management = m_Watchers.value(spaceID);
    // An empty list can mean an unknown space or a watcher added without settings; hasWatcher
    // tells them apart.
    return management ? management->getWatcherSettings() : QList<CWatcherSettings>();
}

bool CWatcher::isFSNotificationConsumerRegistered(IFSNotificationConsumer *consumer, quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    // Asks the remembered list, so the answer can be true for a space that has no watcher yet.
    return consumer && m_NotificationConsumers.contains(spaceID, consumer);
}

bool CWatcher::isScanJobConsumerRegistered(IScanJobConsumer *consumer, quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return consumer && m_ScanJobConsumers.contains(spaceID, consumer);
}

int CWatcher::watcherCount() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Watchers.size();
}

void CWatcher::startUp()
{
    emit startingUp(moduleValue(), 0);
    QV_LOG_DEBUG << "starting up ...";
    QMutexLocker locker(&m_Mutex);
    m_Running = true;
    emit started(moduleValue(), 0);
    // A stop of the module (its daemon's channel was lost) took the started spaces' watchers
    // down; the daemon behind the new channel is told their folders again, and what changed
    // meanwhile is found by a scan.
    QList<quint32> ids = m_Watchers.keys();
    // A hash has no dependable key order. Sorting makes the spaces start by ascending id: 7, 2, 5
    // become 2, 5, 7.
    std::sort(ids.begin(), ids.end());
    for (quint32 id : qAsConst(ids)) {
        CWatcherThreadManagement *management = m_Watchers.value(id);
        // With entries 2, 5 and 7, where 5 was stopped through shutDownWatcher and 7 is started
        // already, only 2 goes on. This spares 7 a second watch command and scan.
        if (!m_Wanted.contains(id) || management->isStarted())
            continue;
        // The watch command and the start come before the scan. Scanning first could miss a change
        // made between the scan and the beginning of the watch.
        startEntry(id, management);
        management->requestRescan();
    }
}

void CWatcher::shutDown()
{
    QMutexLocker locker(&m_Mutex);
    // Also reached when the thread ends after a stop of the module: reported once.
    if (!m_Running)
        return;
    m_Running = false;
    emit shuttingDown(moduleValue(), 0);
    QV_LOG_DEBUG << "shutting down ...";
    // One command with space id 0 addresses the daemon as a whole, so no remove command follows
    // for the single spaces.
    sendControlCommand(CFSEventControlCommand::eShutDown, 0, QVariant(QStringLiteral("")));
    QList<quint32> ids = m_Watchers.keys();
    std::sort(ids.begin(), ids.end());
    // Entries stay in m_Watchers and m_Wanted is left alone; startUp needs both to restart the
    // same spaces.
    for (quint32 id : qAsConst(ids)) {
        emit shuttingDown(spaceValue(), id);
        if (m_Watchers.value(id)->shutDown())
            emit shutDown(spaceValue(), id);
    }
    emit shutDown(moduleValue(), 0);
}

bool CWatcher::addWatcher(uint spaceID, QList<CWatcherSettings> settings)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    // Checked before anything is allocated, so a duplicate call leaves the existing watcher and
    // its settings as they are.
    if (m_Watchers.contains(spaceID))
        return false;
    // Throws (and inserts nothing) for more than one settings entry.
    CWatcherThreadManagement *management = new CWatcherThreadManagement(this, settings);
    // The object was created in the caller's thread. Moving it lets its events and a later
    // deleteLater run in the module's thread. Qt allows the move only from the object's current
    // thread and without a parent, so it must happen here, right after construction.
    management->moveToThread(thread());
    m_Watchers.insert(spaceID, management);
    // Consumers that registered for the space before it had a watcher.
    for (IFSNotificationConsumer *consumer : m_NotificationConsumers.values(spaceID))
        management->registerFSNotificationConsumer(consumer);
    for (IArchiveJobConsumer *consumer : m_ArchiveJobConsumers.values(spaceID))
        management->registerArchiveJobConsumer(consumer);
    for (IScanJobConsumer *consumer : m_ScanJobConsumers.values(spaceID))
        management->registerScanJobConsumer(consumer);
    // The new entry is neither wanted nor started: startUp passes it over until startUpWatcher has
    // been called for the space.
    return true;
}

bool CWatcher::setWatcherSettings(uint spaceID, QList<CWatcherSettings> newSettings)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    CWatcherThreadManagement *management = m_Watchers.value(spaceID);
    return management && management->setWatcherSettings(newSettings);
}

bool CWatcher::removeWatcher(uint spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    CWatcherThreadManagement *management = m_Watchers.value(spaceID);
    if (!management)
        return false;
    emit shuttingDown(spaceValue(), spaceID);
    if (management->shutDown())
        emit shutDown(spaceValue(), spaceID);
    // Otherwise a space removed and later added under the same id would be started by the next
    // startUp without a request.
    m_Wanted.remove(spaceID);
    const bool removed = m_Watchers.remove(spaceID) == 1;
    // The entry has left the map by now, so even when deletion is deferred no later lookup can
    // reach the object.
    releaseManagement(management);
    return removed;
}

void CWatcher::releaseManagement(CWatcherThreadManagement *management)
{
    // Its watcher is stopped. In the module's running thread it goes when that thread's loop
    // reaches it (nothing else of it runs meanwhile); anywhere else nothing can be running it.
    QThread *home = management->thread();
    // deleteLater depends on the event loop of the object's thread. In a thread that has ended it
    // would never take effect, and the object would leak.
    if (home == QThread::currentThread() || !home || !home->isRunning())
        delete management;
    else
        management->deleteLater();
}

bool CWatcher::startUpWatcher(uint spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    CWatcherThreadManagement *management = m_Watchers.value(spaceID);
    if (!management)
        return false;
    // m_Running is not consulted: a space may be started before the module, and startUp then finds
    // it started and skips it.
    m_Wanted.insert(spaceID);
    startEntry(spaceID, management);
    return management->isStarted();
}

void CWatcher::startEntry(quint32 spaceID, CWatcherThreadManagement *management)
{
    emit startingUp(spaceValue(), spaceID);
    const QString watchPath = management->getWatchPath();
    // A missing folder holds back only the daemon command. The watcher is started all the same,
    // and startUpWatcher returns true.
    if (watchPath.isEmpty())
        QV_LOG_CRITICAL << "no folder to watch for space" << spaceID;
    else
        sendControlCommand(CFSEventControlCommand::eAddWatcher, spaceID, QVariant(watchPath));
    // Sent before the watcher starts, so it precedes a busy or ready that the watcher itself
    // reports while starting.
    emit started(spaceValue(), spaceID);
    management->startUp();
}

bool CWatcher::shutDownWatcher(uint spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    CWatcherThreadManagement *management = m_Watchers.value(spaceID);
    if (!management)
        return false;
    // This sets a requested stop apart from a stop of the module: the next startUp leaves the
    // space down.
    m_Wanted.remove(spaceID);
    emit shuttingDown(spaceValue(), spaceID);
    const QString watchPath = management->getWatchPath();
    // An empty path never led to an add command in startEntry, so there is nothing to take back.
    if (!watchPath.isEmpty())
        sendControlCommand(CFSEventControlCommand::eRemoveWatcher, spaceID, QVariant(watchPath));
    if (management->shutDown())
        emit shutDown(spaceValue(), spaceID);
    return true;
}

int CWatcher::reAddWatchers()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    QList<quint32> ids = m_Watchers.keys();
    std::sort(ids.begin(), ids.end());
    int count = 0;
    for (quint32 id : qAsConst(ids)) {
        CWatcherThreadManagement *management = m_Watchers.value(id);
        // A stopped space needs no command now, since startEntry sends one when it is started.
        if (!management->isStarted())
            continue;
        const QString watchPath = management->getWatchPath();
        // Such a space is not counted either. With 3, 5 and 8, where 5 is stopped and 8 has no
        // folder, only 3 gets a command and the result is 1.
        if (watchPath.isEmpty())
            continue;
        sendControlCommand(CFSEventControlCommand::eAddWatcher, id, QVariant(watchPath));
        management->requestRescan();
        ++count;
    }
    return count;
}

// The type comes as an int because the header only forward-declares the command class and cannot
// name its enum; the cast below restores it.
void CWatcher::sendControlCommand(int type, quint32 spaceID, const QVariant &value)
{
    CFSEventControlCommand *command = new CFSEventControlCommand();
    command->type = CFSEventControlCommand::_ControlCommandType_(type);
    command->spaceId = spaceID;
    command->value = value;
    // The daemon watches the folder from the command on and reports nothing of what it finds there:
    // the synchroniser's moves made before (the start's put-backs) never get a report, and their
    // entries would only wait to take a real change for ours.
    if (type == CFSEventControlCommand::eAddWatcher)
        CParkingMoves::shared().watchStarting(spaceID);
    // Noted before the command leaves: whoever removes the folder next waits for the daemon's
    // answer, which the channel reports. Without a channel no daemon watches anything of ours.
    if (type == CFSEventControlCommand::eRemoveWatcher
        && isSignalConnected(QMetaMethod::fromSignal(&CWatcher::controlCommand)))
        CWatchReleases::shared().requested(spaceID);
    // Each receiver releases the copy once; with none the copy goes at once.
    CGuardedHandOver::emitCopy(this, &CWatcher::controlCommand, command);
    // The command must not be touched after this call.
    IGuardedEmit::deleteEvent(command);
}

void CWatcher::onNewFSNotification(CFSNotification *notification)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    if (!notification)
        return;
    CWatcherThreadManagement *management = m_Watchers.value(notification->spaceId);
    if (!management) {
        // One the daemon sent before the space's watcher went (the space left or removed, the
        // program stopping): nobody waits for it any more.
        QV_LOG_DEBUG << "received notification for space:" << notification->spaceId
                     << "with no active watcher !!!";
        IGuardedEmit::deleteEvent(notification);
        return;
    }
    // Nothing on this path releases the notification here; it passes to the watcher. A stopped
    // space keeps its entry, so its notifications arrive there too. m_Mutex stays held throughout,
    // so code run directly by this call must not enter a locking method of this class.
    management->delegateNotification(notification);
}

bool CWatcher::registerFSNotificationConsumer(IFSNotificationConsumer *consumer, uint spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!remember(m_NotificationConsumers, consumer, spaceID))
        return false;
    // The watcher's own result is not passed on: true means the consumer is remembered for the
    // space.
    if (CWatcherThreadManagement *management = m_Watchers.value(spaceID))
        management->registerFSNotificationConsumer(consumer);
    return true;
}

bool CWatcher::unregisterFSNotificationConsumer(IFSNotificationConsumer *consumer, uint spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!consumer)
        return false;
    // Removes this one pair only; the consumer's registrations for other spaces stay. An
    // unregistered consumer also gives true.
    m_NotificationConsumers.remove(spaceID, consumer);
    if (CWatcherThreadManagement *management = m_Watchers.value(spaceID))
        management->unregisterFSNotificationConsumer(consumer);
    return true;
}

bool CWatcher::registerArchiveJobConsumer(IArchiveJobConsumer *consumer, uint spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!remember(m_ArchiveJobConsumers, consumer, spaceID))
        return false;
    if (CWatcherThreadManagement *management = m_Watchers.value(spaceID))
        management->registerArchiveJobConsumer(consumer);
    return true;
}

bool CWatcher::unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer, uint spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!consumer)
        return false;
    // The list holds plain pointers. One left behind would be handed to the next watcher added for
    // the space, perhaps after the consumer is gone, so a consumer must unregister for each of its
    // spaces before it is destroyed.
    m_ArchiveJobConsumers.remove(spaceID, consumer);
    if (CWatcherThreadManagement *management = m_Watchers.value(spaceID))
        management->unregisterArchiveJobConsumer(consumer);
    return true;
}

bool CWatcher::registerScanJobConsumer(IScanJobConsumer *consumer, uint spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!remember(m_ScanJobConsumers, consumer, spaceID))
        return false;
    if (CWatcherThreadManagement *management = m_Watchers.value(spaceID))
        management->registerScanJobConsumer(consumer);
    return true;
}

bool CWatcher::unregisterScanJobConsumer(IScanJobConsumer *consumer, uint spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!consumer)
        return false;
    // Both places have to forget the consumer: the list for watchers still to come, the management
    // for the present one.
    m_ScanJobConsumers.remove(spaceID, consumer);
    if (CWatcherThreadManagement *management = m_Watchers.value(spaceID))
        management->unregisterScanJobConsumer(consumer);
    return true;
}
