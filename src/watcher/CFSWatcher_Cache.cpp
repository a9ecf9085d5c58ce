// The one-notification cache of the space watcher: it holds back one notification and combines it
// with the next, so that the same change reported twice goes on once, a delete followed by a create
// of the same item elsewhere goes on as one move, and a folder created long before its report goes
// on as a folder moved in from outside. A variant that hands its notifications straight to
// signalNotification never fills it.

#include "CFSWatcher.h"

#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "fsFilter/CFSFilter.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFileInfo>

namespace {

// An item counts as older than its report when it came into being more than this before it.
const qint64 cReportSlackMSecs = 10;

bool sameChange(const CFSNotification *a, const CFSNotification *b)
{
    // The time is not compared: the same change reported twice differs only in it.
    return a->type == b->type && a->spaceId == b->spaceId && a->fsid == b->fsid && a->newFsid == b->newFsid
        && a->path == b->path && a->name == b->name && a->newPath == b->newPath && a->newName == b->newName;
}

// Whether the item a notification names was on disk before the notification was recorded. An item
// that is gone, or a notification whose item does not resolve inside the space, is not: the disk
// is only read inside the space, and no move is merged that the watcher would then refuse (which
// would lose the held delete with it).
bool isOlderThanReport(const QString &watchPath, const CFSNotification *notification)
{
    if (watchPath.isEmpty() || !notification->isInsideSpace(watchPath))
        return false;
    // The separators are put in here: a watch path without a trailing one and a notification of
    // the root (empty path) still name the item inside the watched folder.
    const QString itemPath = QDir::cleanPath(CPathOperations::fromNativeSeparators(
        watchPath + QLatin1Char('/') + notification->path + QLatin1Char('/') + notification->name, false));
    QFileInfo info(itemPath);
    info.setCaching(false);
    if (!info.exists() && !info.isSymLink())
        return false;
    // File systems that keep no birth time give the last change of the content instead.
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.lastModified();
    if (!created.isValid() || !notification->time.isValid())
        return false;
    return created.toUTC() < notification->time.toUTC().addMSecs(-cReportSlackMSecs);
}

// A delete followed by a create of the same item, one that existed before the create was
// reported, is one move: a new notification from the old place (the delete's) to the new one, or
// null when they are two items. Where both notifications carry the item's file-system id it must be
// the same: an older file that comes to another place (the synchroniser's swap or put-back) while
// another item's deletion is held is not that item moved.
CFSNotification *mergeMove(const QString &watchPath, const CFSNotification *deleted,
    const CFSNotification *created, CFSJobTypes::TFSJobType moveType,
    CFSJobTypes::TFSJobType moveAndRenameType)
{
    if (deleted->fsid != 0 && created->fsid != 0 && deleted->fsid != created->fsid)
        return nullptr;
    if (!isOlderThanReport(watchPath, created))
        return nullptr;
    CFSNotification *merged = new CFSNotification;
    merged->type = deleted->name == created->name ? moveType : moveAndRenameType;
    merged->path = deleted->path;
    merged->name = deleted->name;
    merged->newPath = created->path.isEmpty() ? QStringLiteral("/") : created->path;
    merged->newName = created->name;
    merged->time = created->time;
    merged->spaceId = created->spaceId;
    merged->fsid = created->fsid;
    merged->newFsid = 0;
    return merged;
}

} // namespace

bool CFSWatcher::preoptimize(CFSNotification *notification)
{
    if (!notification)
        return false;

    CFSNotification *const cached = m_CachedNotification;
    if (!cached) {
        if (notification->type == CFSJobTypes::eCreateDirectory) {
            CFSFilter *const filter = getFSFilter();
            CFSFilter::TType filterType = CFSFilterTypes::TypeNone;
            if (filter
                && !filter->filter(
                    CFSFilterTypes::ModuleWatcher, notification->path, notification->name, true, filterType)
                && isOlderThanReport(m_WatchPath, notification)) {
                // Other receivers may hold the same notification: change a private one.
                notification = CGuardedHandOver::copyForWriting(notification);
                notification->type = CFSJobTypes::eCreateMovedDirectory;
                QV_LOG_WARNING << "found eCreateMovedDirectory !!!";
            }
        }
        m_CachedNotification = notification;
        return false;
    }

    if (sameChange(cached, notification)) {
        QV_LOG_DEBUG << "found equal:" << cached->toString() << notification->toString();
        IGuardedEmit::deleteEvent(cached);
        m_CachedNotification = notification;
        return true;
    }

    if (cached->path != notification->path) {
        CFSNotification *merged = nullptr;
        if (cached->type == CFSJobTypes::eDeleteDirectory
            && notification->type == CFSJobTypes::eCreateDirectory)
            merged = mergeMove(m_WatchPath, cached, notification, CFSJobTypes::eMoveDirectory,
                CFSJobTypes::eMoveAndRenameDirectory);
        else if (cached->type == CFSJobTypes::eDeleteFile && notification->type == CFSJobTypes::eCreateFile)
            merged = mergeMove(
                m_WatchPath, cached, notification, CFSJobTypes::eMoveFile, CFSJobTypes::eMoveAndRenameFile);
        if (merged) {
            QV_LOG_DEBUG << "found:" << merged->toString();
            IGuardedEmit::deleteEvent(cached);
            m_CachedNotification = nullptr;
            IGuardedEmit::deleteEvent(notification);
            signalNotification(merged);
            return true;
        }
    }

    // The held one goes on before the new one is held, so the order of the changes is kept.
    m_CachedNotification = notification;
    signalNotification(cached);
    return false;
}

void CFSWatcher::flushCache()
{
    CFSNotification *const cached = m_CachedNotification;
    if (!cached)
        return;
    QV_LOG_DEBUG << cached->toString();
    m_CachedNotification = nullptr;
    signalNotification(cached);
}
