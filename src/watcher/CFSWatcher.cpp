#include "CFSWatcher.h"

#include "CWatcher.h"
#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CSpaceCookieFile.h"
#include "QV2Interfaces/CFSJobTypes.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "fsFilter/CFSFilter.h"
#include "fsFilter/CFileSystemFilter.h"
#include "jobs/CArchiveJob.h"
#include "jobs/CFileSystemScanJob.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

namespace {

const quint32 C_DEFAULT_WATCH_FILTER = 255;

bool isRenameType(int type)
{
    return type == CFSJobTypes::eRenameDirectory || type == CFSJobTypes::eRenameFile;
}

bool isMoveType(int type)
{
    return type == CFSJobTypes::eMoveDirectory || type == CFSJobTypes::eMoveFile;
}

bool isMoveAndRenameType(int type)
{
    return type == CFSJobTypes::eMoveAndRenameDirectory || type == CFSJobTypes::eMoveAndRenameFile;
}

// The types a watcher passes on: every change type except ModifyDirectory.
bool isPassedType(int type)
{
    return type >= CFSJobTypes::eCreateDirectory && type <= CFSJobTypes::eMoveAndRenameFile
        && type != CFSJobTypes::eModifyDirectory;
}

} // namespace

CFSWatcher::CFSWatcher(QObject *parent, const CWatcher *watcher, CFileSystemFilter *filterManager)
    : QObject(parent)
    , m_Watcher(watcher)
    , m_SpaceID(0)
    , m_WatchFilter(C_DEFAULT_WATCH_FILTER)
    , m_SignalMode(CWatcherSettings::eEmitNotifications)
    , m_FSFilter(nullptr)
    , m_CachedNotification(nullptr)
    , m_FilterManager(filterManager)
    , m_Finalized(false)
{
    QV_LOG_DEBUG;
}

CFSWatcher::CFSWatcher(QObject *parent, const CWatcher *watcher, const CWatcherSettings &settings,
    CFileSystemFilter *filterManager)
    : QObject(parent)
    , m_Watcher(watcher)
    , m_SpaceID(settings.getSpaceID())
    , m_SpaceGlobalID(settings.getGlobalID())
    , m_RootPath(settings.getRootPath())
    , m_WatchPath(settings.getWatchPath())
    , m_Data(settings.getData())
    , m_WatchFilter(quint32(settings.getWatchFilter()))
    , m_SignalMode(settings.getDeliveryMode())
    , m_FSFilter(nullptr)
    , m_CachedNotification(nullptr)
    , m_FilterManager(filterManager)
    , m_Finalized(false)
{
    QV_LOG_DEBUG << m_WatchPath;
    QMutexLocker locker(&m_Mutex);
    lookUpSpaceFilter();
}

CFSWatcher::~CFSWatcher()
{
    QV_LOG_DEBUG;
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    if (!m_Finalized) {
        // The variant is gone already: only the base's part of finalize can run here.
        QMutexLocker locker(&m_Mutex);
        m_FSFilter = nullptr;
        m_Finalized = true;
    }
    // A notification still held has nowhere to go: its reference is given back.
    if (m_CachedNotification) {
        IGuardedEmit::deleteEvent(m_CachedNotification);
        m_CachedNotification = nullptr;
    }
}

QObject *CFSWatcher::getIFSNotificationProducer() const
{
    return const_cast<CFSWatcher *>(this);
}

QObject *CFSWatcher::getIArchiveJobProducer() const
{
    return const_cast<CFSWatcher *>(this);
}

QObject *CFSWatcher::getIScanJobProducer() const
{
    return const_cast<CFSWatcher *>(this);
}

void CFSWatcher::startWatching()
{
    QV_LOG_DEBUG << "entering startWatching() ..." << m_WatchPath;
    qvExceptionGuard(__FUNCTION__, "runObservation", "Unkown exception.", [this] { runObservation(); });
    QV_LOG_DEBUG << "leaving startWatching() ..." << m_WatchPath;
}

void CFSWatcher::stopWatching()
{
    QV_LOG_DEBUG << "entering stopWatching() ...";
    stopObservation();
    QV_LOG_DEBUG << "leaving stopWatching() ...";
}

bool CFSWatcher::initialize()
{
    return true;
}

void CFSWatcher::finalize()
{
    if (m_Finalized)
        return;
    m_Finalized = true;
    {
        // The filter stays with the filter manager.
        QMutexLocker locker(&m_Mutex);
        m_FSFilter = nullptr;
    }
    cleanUpRessources();
}

void CFSWatcher::setWatcherSettings(const CWatcherSettings &settings)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    m_SpaceID = settings.getSpaceID();
    m_SpaceGlobalID = settings.getGlobalID();
    m_RootPath = settings.getRootPath();
    m_WatchPath = settings.getWatchPath();
    m_Data = settings.getData();
    m_WatchFilter = quint32(settings.getWatchFilter());
    m_SignalMode = settings.getDeliveryMode();
    lookUpSpaceFilter();
}

quint32 CFSWatcher::getSpaceID() const
{
    return m_SpaceID;
}

const QString &CFSWatcher::getWatchPath() const
{
    return m_WatchPath;
}

const quint32 &CFSWatcher::getWatchFilter() const
{
    return m_WatchFilter;
}

qint32 CFSWatcher::getSignalMode() const
{
    return m_SignalMode;
}

CFSFilter *CFSWatcher::getFSFilter() const
{
    QMutexLocker locker(&m_Mutex);
    return m_FSFilter;
}

void CFSWatcher::onSpaceFilterChanged(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (m_Finalized || spaceID != m_SpaceID)
        return;
    QV_LOG_DEBUG << "space filter changed for spaceID" << spaceID;
    lookUpSpaceFilter();
}

// Called with m_Mutex held (lock order: this watcher, then the filter manager).
void CFSWatcher::lookUpSpaceFilter()
{
    if (!m_FilterManager)
        m_FilterManager = CFileSystemFilter::instance();
    if (!m_FilterManager) {
        m_FSFilter = nullptr;
        return;
    }
    // A space whose filter is loaded later (or replaced) is announced by the manager; the manager
    // emits with its own lock released, so a direct delivery in this thread cannot deadlock.
    connect(m_FilterManager, &CFileSystemFilter::spaceFilterChanged, this, &CFSWatcher::onSpaceFilterChanged,
        Qt::UniqueConnection);
    m_FSFilter = m_FilterManager->getSpaceFilter(m_SpaceID);
}

void CFSWatcher::reportStatus(_Status_ status) const
{
    if (!m_Watcher)
        return;
    switch (status) {
    case eStarted:
        m_Watcher->reportStarted(m_SpaceID);
        break;
    case eBusy:
        m_Watcher->reportBusy(m_SpaceID);
        break;
    case eReady:
        m_Watcher->reportReady(m_SpaceID);
        break;
    }
}

bool CFSWatcher::isSafeNotification(const CFSNotification *notification) const
{
    if (m_WatchPath.isEmpty()) {
        QV_LOG_CRITICAL << "refused notification: no watch path for spaceID" << m_SpaceID;
        return false;
    }
    // The string checks first: nothing of a malformed notification reaches the file system.
    if (!notification->isWellFormed()) {
        QV_LOG_WARNING << "refused notification with unsafe path or name for spaceID" << m_SpaceID
                       << notification->toString();
        return false;
    }
    if (!notification->isInsideSpace(m_WatchPath)) {
        QV_LOG_WARNING << "refused notification leading outside the space for spaceID" << m_SpaceID
                       << notification->toString();
        return false;
    }
    return true;
}

bool CFSWatcher::isExcluded(const CFSNotification *notification, CFSFilter *filter) const
{
    if (!filter)
        return false;
    const int type = int(notification->type);
    const bool isDirectory = CFSJobTypes::isDirectoryType(type);
    const CFSFilterTypes::_FSFilterModule_ module = CFSFilterTypes::ModuleWatcher;
    CFSFilterTypes::_FSFilterType_ ignored = CFSFilterTypes::TypeNone;
    if (isRenameType(type))
        return filter->filter(module, notification->path, notification->newName, isDirectory, ignored)
            || filter->filter(module, notification->path, notification->name, isDirectory, ignored);
    if (isMoveType(type))
        return filter->filter(module, notification->path, notification->name, isDirectory, ignored)
            || filter->filter(module, notification->newPath, notification->name, isDirectory, ignored);
    if (isMoveAndRenameType(type))
        return filter->filter(module, notification->path, notification->name, isDirectory, ignored)
            || filter->filter(module, notification->newPath, notification->newName, isDirectory, ignored);
    return filter->filter(module, notification->path, notification->name, isDirectory, ignored);
}

void CFSWatcher::signalNotification(CFSNotification *notification)
{
    if (!notification) {
        QV_LOG_CRITICAL << "can not emit notification ...";
        return;
    }
    const int type = int(notification->type);

    if (type == int(CFSNotification::cRescanType)) {
        // The daemon lost changes of this space (queue overflow, a folder it could not watch): only
        // a scan of the whole space brings the database back in line.
        QV_LOG_WARNING << "rescan requested for spaceID" << m_SpaceID;
        emitScanJob();
        IGuardedEmit::deleteEvent(notification);
        return;
    }
    // What the daemon sends that no job comes of is refused; a daemon that sends it sends it again,
    // so each kind is told once a while.
    QString heldBack;
    if (type == CFSJobTypes::eInvalid) {
        if (m_RefusedLines.admit(QStringLiteral("invalid notification"), &heldBack))
            QV_LOG_WARNING << "Invalid notification received ..." << heldBack;
        IGuardedEmit::deleteEvent(notification);
        return;
    }
    if (!isPassedType(type)) {
        if (m_RefusedLines.admit(QStringLiteral("unknown notification:%1").arg(type), &heldBack))
            QV_LOG_WARNING << "Unknown notification received ..." << type << heldBack;
        IGuardedEmit::deleteEvent(notification);
        return;
    }
    if (!isSafeNotification(notification)) {
        IGuardedEmit::deleteEvent(notification);
        return;
    }
    // A space whose root is gone (unmounted disk, removed folder) or holds another space's folder
    // reports its items deleted: that is no deletion to record, a scan settles the space when it
    // is back.
    if ((type == CFSJobTypes::eDeleteDirectory || type == CFSJobTypes::eDeleteFile)
        && (!CSpacePathGuard::isSpaceAvailable(m_RootPath)
            || (!m_SpaceGlobalID.isEmpty()
                && !CSpaceCookieFile::isSpaceFolderOf(m_RootPath, QString::fromLatin1(m_SpaceGlobalID))))) {
        QV_LOG_WARNING << "space not available, deletion not passed on for spaceID" << m_SpaceID;
        IGuardedEmit::deleteEvent(notification);
        return;
    }
    if (isExcluded(notification, getFSFilter())) {
        IGuardedEmit::deleteEvent(notification);
        return;
    }

    switch (m_SignalMode) {
    case CWatcherSettings::eEmitNotifications:
        emitNotification(notification);
        break;
    case CWatcherSettings::eArchiveJobs:
        emitArchiveJob(notification);
        break;
    default:
        QV_LOG_CRITICAL << "unknown signal mode" << m_SignalMode << "for spaceID" << m_SpaceID;
        IGuardedEmit::deleteEvent(notification);
        break;
    }
}

void CFSWatcher::emitNotification(CFSNotification *notification)
{
    QV_LOG_DEBUG << "emitting:" << notification->toString();
    CGuardedHandOver::emitCopy(this, &CFSWatcher::newFSNotification, notification);
    IGuardedEmit::deleteEvent(notification);
}

void CFSWatcher::emitArchiveJob(CFSNotification *notification)
{
    const CFSNotification &n = *notification;
    const CModuleTypes::_ModuleType_ creator = CModuleTypes::eWatcher;
    CArchiveJob *job = nullptr;
    switch (int(n.type)) {
    case CFSJobTypes::eCreateDirectory:
        job = CArchiveJob::mkCreateDirectoryJob(m_SpaceID, n.fsid, creator, n.path, n.name, n.time);
        break;
    case CFSJobTypes::eCreateMovedDirectory:
        QV_LOG_WARNING << "found directory moved into space ..."
                       << "Content of directory has to be scanned to get properly archived !!!";
        job = CArchiveJob::mkCreateMovedDirectoryJob(m_SpaceID, n.fsid, creator, n.path, n.name, n.time);
        break;
    case CFSJobTypes::eDeleteDirectory:
        job = CArchiveJob::mkDeleteDirectoryJob(m_SpaceID, n.fsid, creator, n.path, n.name, n.time);
        break;
    case CFSJobTypes::eRenameDirectory:
        job = CArchiveJob::mkRenameDirectoryJob(m_SpaceID, n.fsid, creator, n.path, n.name, n.newName);
        break;
    case CFSJobTypes::eMoveDirectory:
        job = CArchiveJob::mkMoveDirectoryJob(m_SpaceID, n.fsid, creator, n.path, n.newPath, n.name);
        break;
    case CFSJobTypes::eMoveAndRenameDirectory:
        job = CArchiveJob::mkMoveAndRenameDirectoryJob(
            m_SpaceID, n.fsid, creator, n.path, n.newPath, n.name, n.newName);
        break;
    case CFSJobTypes::eCreateFile:
        job = CArchiveJob::mkCreateFileJob(m_SpaceID, n.fsid, creator, n.path, n.name, n.time, -1);
        break;
    case CFSJobTypes::eModifyFile:
        job = CArchiveJob::mkCreateFileVersionJob(
            m_SpaceID, n.fsid, creator, n.path, n.name, n.fsid, -1, n.time);
        break;
    case CFSJobTypes::eDeleteFile:
        job = CArchiveJob::mkDeleteFileJob(m_SpaceID, n.fsid, creator, n.path, n.name, n.time);
        break;
    case CFSJobTypes::eRenameFile:
        job = CArchiveJob::mkRenameFileJob(m_SpaceID, n.fsid, creator, n.path, n.name, n.newName);
        break;
    case CFSJobTypes::eMoveFile:
        job = CArchiveJob::mkMoveFileJob(m_SpaceID, n.fsid, creator, n.path, n.newPath, n.name);
        break;
    case CFSJobTypes::eMoveAndRenameFile:
        job = CArchiveJob::mkMoveAndRenameFileJob(
            m_SpaceID, n.fsid, creator, n.path, n.newPath, n.name, n.newName);
        break;
    default:
        break;
    }
    QV_LOG_DEBUG << n.toString();
    if (job) {
        CGuardedHandOver::emitCopy(this, &CFSWatcher::newArchiveJob, job);
        IGuardedEmit::deleteEvent(job);
    }
    IGuardedEmit::deleteEvent(notification);
}

void CFSWatcher::emitScanJob()
{
    if (m_RootPath.isEmpty()) {
        QV_LOG_CRITICAL << "no root path to scan for spaceID" << m_SpaceID;
        return;
    }
    CFileSystemScanJob *job
        = new CFileSystemScanJob(CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
            CFileSystemScanJob::ManualTrigger, m_RootPath, m_RootPath, m_SpaceGlobalID, m_SpaceID, false);
    CGuardedHandOver::emitCopy(this, &CFSWatcher::newFileSystemScanJob, job);
    IGuardedEmit::deleteEvent(job);
}
