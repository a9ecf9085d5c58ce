#pragma once

#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "QV2Interfaces/IGuiNotificationConsumer.h"

#include <QObject>
#include <QString>

// The GUI thread's buffer for the worker modules' notifications to the file
// and version models. The least the program needs until the main
// controller is built: path, trash and version refreshes are passed on as
// its signals at once; transfer messages and progress are only logged.
class CGUIFileEventBuffer : public QObject, public IGuiNotificationConsumer
{
    Q_OBJECT

public:
    explicit CGUIFileEventBuffer(QObject *parent = nullptr);
    ~CGUIFileEventBuffer() override;

    QObject *getIGuiNotificationConsumer() const override;

public slots:
    void onTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID,
        quint32 retryCount, quint32 maxRetrys);
    void onSetTransferProgress(QString globalID, qint64 minimum, qint64 maximum, qint64 value);
    void onShowInBrowser(QString html);
    void onEventOutFinishedTotally(quint32 eventType);

    // IGuiNotificationConsumer
    void onRefreshDBPathInfo(quint32 spaceID, const QString &path) override;
    void onUpdateVersionsByPath(quint32 spaceID, const QString &path) override;
    void onRefreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize) override;
    void onConflictDetected(quint32 spaceID, const QString &path, const QString &name) override;
    void onNameCollisionDetected(quint32 spaceID, const QString &path, const QString &name) override;
    void onEventInStarted(quint32 eventType) override;
    void onEventInFinished(quint32 eventType) override;
    void onEventOutStarted(quint32 eventType) override;
    void onEventOutFinished(quint32 eventType) override;

signals:
    void doRefreshForModel(quint32 spaceID, QString path);
    void doRefreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize);
    void doRefreshForVersionModel(quint32 spaceID, QString path);
};
