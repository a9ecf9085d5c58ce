#include "CGUIFileEventBuffer.h"

CGUIFileEventBuffer::CGUIFileEventBuffer(QObject *parent)
    : QObject(parent)
{
    CTransferManager::registerMetaTypes();
}

CGUIFileEventBuffer::~CGUIFileEventBuffer()
{
    // Nothing is flushed on the way out.
    QMutexLocker locker(&m_Mutex);
    m_RefreshPaths.clear();
    m_VersionPaths.clear();
    m_TransferProgress.clear();
    m_TransferMessages.clear();
    m_BrowserUrl.clear();
}

QObject *CGUIFileEventBuffer::getIGuiNotificationConsumer() const
{
    return const_cast<CGUIFileEventBuffer *>(this);
}

void CGUIFileEventBuffer::onRefreshDBPathInfo(quint32 spaceID, const QString &path)
{
    if (path.isEmpty())
        return;
    QMutexLocker locker(&m_Mutex);
    m_RefreshPaths[spaceID].insert(path);
}

void CGUIFileEventBuffer::onUpdateVersionsByPath(quint32 spaceID, const QString &path)
{
    QMutexLocker locker(&m_Mutex);
    m_VersionPaths.insert(path, spaceID);
}

void CGUIFileEventBuffer::onRefreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize)
{
    emit doRefreshTrash(spaceID, trashedFiles, trashedFileSize);
}

void CGUIFileEventBuffer::onConflictDetected(quint32 spaceID, const QString &path, const QString &name)
{
    emit doConflictDetected(spaceID, path, name);
}

void CGUIFileEventBuffer::onNameCollisionDetected(quint32 spaceID, const QString &path, const QString &name)
{
    emit doNameCollisionDetected(spaceID, path, name);
}

void CGUIFileEventBuffer::onEventInStarted(quint32)
{
    QMutexLocker locker(&m_Mutex);
    m_EventsIn.started(1);
}

void CGUIFileEventBuffer::onEventInStartedTotally(quint32 count)
{
    QMutexLocker locker(&m_Mutex);
    m_EventsIn.startedTotally(count);
}

void CGUIFileEventBuffer::onEventInFinished(quint32)
{
    QMutexLocker locker(&m_Mutex);
    m_EventsIn.finished(1);
}

void CGUIFileEventBuffer::onEventOutStarted(quint32)
{
    QMutexLocker locker(&m_Mutex);
    m_EventsOut.started(1);
}

void CGUIFileEventBuffer::onEventOutStartedTotally(quint32 count)
{
    QMutexLocker locker(&m_Mutex);
    m_EventsOut.startedTotally(count);
}

void CGUIFileEventBuffer::onEventOutFinished(quint32)
{
    onEventOutFinishedTotally(1);
}

void CGUIFileEventBuffer::onEventOutFinishedTotally(quint32 count)
{
    QMutexLocker locker(&m_Mutex);
    m_EventsOut.finished(count);
}

void CGUIFileEventBuffer::onNewMessageCount(quint32 msgCount)
{
    QMutexLocker locker(&m_Mutex);
    m_MessageCount = msgCount;
}

void CGUIFileEventBuffer::onSetTransferProgress(
    QString globalVersionID, qint64 minimum, qint64 maximum, qint64 value)
{
    QMutexLocker locker(&m_Mutex);
    m_TransferProgress.insert(globalVersionID, CTransferProgress {minimum, maximum, value});
}

void CGUIFileEventBuffer::onTransferMessage(CTransferManager::TTransferMessage message,
    QString globalVersionID, quint32 spaceID, quint32 retryCount, quint32 maxRetrys)
{
    QMutexLocker locker(&m_Mutex);
    m_TransferMessages.insert(
        globalVersionID, CTransferMessageEntry(message, spaceID, retryCount, maxRetrys));
}

void CGUIFileEventBuffer::onShowInBrowser(QString url)
{
    QMutexLocker locker(&m_Mutex);
    m_BrowserUrl = url;
}

void CGUIFileEventBuffer::onRWTransferCounts(quint32 upload, quint32 download)
{
    // Under the mutex like every other notice: the reader-writer may call it from its own thread.
    QMutexLocker locker(&m_Mutex);
    m_UploadCount = upload;
    m_DownloadCount = download;
}

void CGUIFileEventBuffer::onProceedeUpdate()
{
    // The whole batch under the mutex: a notice arriving meanwhile waits for the next batch and is
    // never cleared unsent. The receivers are queued, so no emission waits for the GUI.
    QMutexLocker locker(&m_Mutex);
    int refreshes = 0;
    for (auto space = m_RefreshPaths.constBegin(); space != m_RefreshPaths.constEnd(); ++space) {
        for (const QString &path : space.value()) {
            if (path.isEmpty())
                continue;
            emit doRefreshForModel(space.key(), path);
            emit doRefreshForVersionModel(space.key(), path);
            ++refreshes;
        }
    }
    for (auto version = m_VersionPaths.constBegin(); version != m_VersionPaths.constEnd(); ++version) {
        // Read in this flush already, tree and versions alike.
        if (m_RefreshPaths.value(version.value()).contains(version.key()))
            continue;
        // A file's row in the tree shows its current version: a folder whose versions changed (a
        // version made current, deleted, a conflict settled) is read again there too.
        emit doRefreshForModel(version.value(), version.key());
        emit doRefreshForVersionModel(version.value(), version.key());
        ++refreshes;
    }
    for (auto progress = m_TransferProgress.constBegin(); progress != m_TransferProgress.constEnd();
         ++progress)
        emit doSetTransferProgress(
            progress.key(), progress.value().minimum, progress.value().maximum, progress.value().value);
    for (auto message = m_TransferMessages.constBegin(); message != m_TransferMessages.constEnd(); ++message)
        emit doTransferMessage(message.value().getMessage(), message.key(), message.value().getSpaceID(),
            message.value().getRetryCount(), message.value().getMaxRetrys());
    emit doUpdateMessageCount(m_MessageCount);
    emit doUpdateFinished();
    if (!m_BrowserUrl.isEmpty())
        emit doShowInBrowser(m_BrowserUrl);
    // A direction with queued transfers is reported every flush; once idle, its 0 is reported on
    // the third idle flush and then every third flush.
    const auto tick = [](quint32 count, quint32 &idle) {
        if (count != 0)
            idle = 0;
        else if (idle < cIdleTicks)
            ++idle;
        return idle == 0 || idle == cIdleTicks;
    };
    const bool uploads = tick(m_UploadCount, m_UploadIdleTicks);
    const bool downloads = tick(m_DownloadCount, m_DownloadIdleTicks);
    // Not every ended upload sends a finish notice (file contents, failed and cancelled ones):
    // once no upload has been queued for a while, the packages bar has nothing left to count.
    if (m_UploadCount == 0 && m_UploadIdleTicks == cIdleTicks)
        m_EventsOut.ended();

    if (m_EventsOut.changed)
        emit doUpdateEventOutProgress(0, m_EventsOut.total, m_EventsOut.done);
    if (m_EventsIn.changed)
        emit doUpdateEventInProgress(0, m_EventsIn.total, m_EventsIn.done);
    m_EventsOut.changed = m_EventsIn.changed = false;

    const quint32 mask = (uploads ? 1u : 0u) | (downloads ? 2u : 0u);
    if (mask)
        emit doRWTransferCounts(m_UploadCount, m_DownloadCount, mask);
    if (m_UploadIdleTicks == cIdleTicks)
        m_UploadIdleTicks = 0;
    if (m_DownloadIdleTicks == cIdleTicks)
        m_DownloadIdleTicks = 0;

    if (refreshes > 0)
        emit doProcessGUIEvents();
    m_RefreshPaths.clear();
    m_TransferProgress.clear();
    m_TransferMessages.clear();
    m_VersionPaths.clear();
    m_BrowserUrl.clear();
}

CGUIFileEventBufferThread::CGUIFileEventBufferThread(QObject *parent)
    : CBasicThread(true, parent, "CGUIFileEventBufferThread")
{
}

CGUIFileEventBufferThread::~CGUIFileEventBufferThread() = default;
