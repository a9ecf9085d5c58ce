#include "CGUIFileEventBuffer.h"

#include "threading/LogMessageTemplate.h"

CGUIFileEventBuffer::CGUIFileEventBuffer(QObject *parent)
    : QObject(parent)
{
    CTransferManager::registerMetaTypes();
}

CGUIFileEventBuffer::~CGUIFileEventBuffer() = default;

QObject *CGUIFileEventBuffer::getIGuiNotificationConsumer() const
{
    return const_cast<CGUIFileEventBuffer *>(this);
}

void CGUIFileEventBuffer::onTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID,
    quint32 spaceID, quint32 retryCount, quint32 maxRetrys)
{
    QV_LOG_DEBUG << "transfer message not shown yet:" << int(message) << globalFileID << spaceID << retryCount
                 << maxRetrys;
}

void CGUIFileEventBuffer::onSetTransferProgress(
    QString globalID, qint64 minimum, qint64 maximum, qint64 value)
{
    QV_LOG_DEBUG << "transfer progress not shown yet:" << globalID << minimum << maximum << value;
}

void CGUIFileEventBuffer::onShowInBrowser(QString html)
{
    Q_UNUSED(html)
    QV_LOG_DEBUG << "show in browser not available yet";
}

void CGUIFileEventBuffer::onEventOutFinishedTotally(quint32 eventType)
{
    QV_LOG_DEBUG << "event out finished totally:" << eventType;
}

void CGUIFileEventBuffer::onRefreshDBPathInfo(quint32 spaceID, const QString &path)
{
    emit doRefreshForModel(spaceID, path);
}

void CGUIFileEventBuffer::onUpdateVersionsByPath(quint32 spaceID, const QString &path)
{
    emit doRefreshForVersionModel(spaceID, path);
}

void CGUIFileEventBuffer::onRefreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize)
{
    emit doRefreshTrash(spaceID, trashedFiles, trashedFileSize);
}

void CGUIFileEventBuffer::onConflictDetected(quint32 spaceID, const QString &path, const QString &name)
{
    QV_LOG_DEBUG << "conflict not shown yet:" << spaceID << path << name;
}

void CGUIFileEventBuffer::onNameCollisionDetected(quint32 spaceID, const QString &path, const QString &name)
{
    QV_LOG_DEBUG << "name collision not shown yet:" << spaceID << path << name;
}

void CGUIFileEventBuffer::onEventInStarted(quint32 eventType)
{
    QV_LOG_DEBUG << "event in started:" << eventType;
}

void CGUIFileEventBuffer::onEventInFinished(quint32 eventType)
{
    QV_LOG_DEBUG << "event in finished:" << eventType;
}

void CGUIFileEventBuffer::onEventOutStarted(quint32 eventType)
{
    QV_LOG_DEBUG << "event out started:" << eventType;
}

void CGUIFileEventBuffer::onEventOutFinished(quint32 eventType)
{
    QV_LOG_DEBUG << "event out finished:" << eventType;
}
