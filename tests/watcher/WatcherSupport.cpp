/*
 * Stands in for the partners of the watcher in tests by sending notifications and recording what
 * arrives as lines of text. Each receiving slot ignores null, formats its payload under the mutex
 * and then releases it, so the recorded lines never refer to a payload that is gone. The getters
 * return copies taken under the same mutex, so a test may read while another thread delivers.
 */
#include "WatcherSupport.h"

#include "EventsAndMessages/CFSEventControlCommand.h"
#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "jobs/CFileSystemScanJob.h"

#include <QDateTime>
#include <QMutexLocker>

namespace WatcherTest {

void CFakeCommandConsumer::onControlCommand(CFSEventControlCommand *command)
{
    if (!command)
        return;
    {
        // The inner scope frees the mutex before the command is released, so no release code runs
        // under the lock.
        QMutexLocker locker(&m_Mutex);
        m_Commands.append(QStringLiteral("%1 %2 %3")
                              .arg(CFSEventControlCommand::typeName(command->type))
                              .arg(command->spaceId)
                              .arg(command->value.toString()));
    }
    IGuardedEmit::deleteEvent(command);
}

QStringList CFakeCommandConsumer::commands() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Commands;
}

void CFakeCommandConsumer::clear()
{
    QMutexLocker locker(&m_Mutex);
    m_Commands.clear();
}

CFSNotification *CFakeNotificationProducer::make(
    quint32 spaceID, CFSJobTypes::TFSJobType type, const QString &path, const QString &name)
{
    // The caller holds the new reference and gives it up through send() or by releasing it.
    CFSNotification *notification = new CFSNotification();
    notification->spaceId = spaceID;
    notification->type = type;
    notification->path = path;
    notification->name = name;
    notification->newPath = QStringLiteral("");
    notification->newName = QStringLiteral("");
    notification->time = QDateTime::currentDateTimeUtc();
    // The same number for every item of a space (1003 for space 3), so it cannot tell two items
    // apart.
    notification->fsid = 1000 + spaceID;
    return notification;
}

void CFakeNotificationProducer::send(CFSNotification *notification)
{
    // The copies go out first, because the release below may destroy the original; the caller must
    // not use the pointer after this call.
    CGuardedHandOver::emitCopy(this, &CFakeNotificationProducer::newFSNotification, notification);
    IGuardedEmit::deleteEvent(notification);
}

void CNotificationRecorder::onNewFSNotification(CFSNotification *notification)
{
    if (!notification)
        return;
    {
        QMutexLocker locker(&m_Mutex);
        // Path and name are joined without a separator, so "/a/" and "x" read "/a/x" only because
        // the path ends in "/".
        m_Notifications.append(QStringLiteral("%1 %2 %3%4")
                                   .arg(notification->spaceId)
                                   .arg(CFSNotification::typeName(notification->type))
                                   .arg(notification->path, notification->name));
    }
    IGuardedEmit::deleteEvent(notification);
}

QStringList CNotificationRecorder::notifications() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Notifications;
}

void CScanJobRecorder::onNewFileSystemScanJob(CFileSystemScanJob *job)
{
    if (!job)
        return;
    {
        QMutexLocker locker(&m_Mutex);
        m_Jobs.append(QStringLiteral("%1 %2").arg(job->getSpaceID()).arg(job->getDirectory()));
    }
    IGuardedEmit::deleteEvent(job);
}

QStringList CScanJobRecorder::jobs() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Jobs;
}

void CScanJobRecorder::clear()
{
    QMutexLocker locker(&m_Mutex);
    m_Jobs.clear();
}

} // namespace WatcherTest
