#pragma once

#include "QV2Interfaces/IGuiNotificationConsumer.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "threading/CBasicThread.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

// A transfer message waiting for the GUI, stored under its version's global id.
class CTransferMessageEntry
{
public:
    CTransferMessageEntry() = default;
    CTransferMessageEntry(
        CTransferManager::TTransferMessage message, quint32 spaceID, quint32 retryCount, quint32 maxRetrys)
        : m_Message(message)
        , m_SpaceID(spaceID)
        , m_RetryCount(retryCount)
        , m_MaxRetrys(maxRetrys)
    {
    }

    CTransferManager::TTransferMessage getMessage() const { return m_Message; }
    quint32 getSpaceID() const { return m_SpaceID; }
    quint32 getRetryCount() const { return m_RetryCount; }
    quint32 getMaxRetrys() const { return m_MaxRetrys; }

private:
    CTransferManager::TTransferMessage m_Message = CTransferManager::TTransferMessage(0);
    quint32 m_SpaceID = 0;
    quint32 m_RetryCount = 0;
    quint32 m_MaxRetrys = 0;
};

// Collects the worker modules' notices for the GUI in a thread of its own and hands them on in
// batches, one per flush (onProceedeUpdate): each changed folder once, each transfer's latest
// progress and message once, the event-package progress, the transfer counts by a fixed rhythm.
// Conflicts, name collisions and trash figures pass at once. Every slot may be called from any
// thread: the state is guarded by one mutex, and the signals are meant for queued receivers.
class CGUIFileEventBuffer : public QObject, public IGuiNotificationConsumer
{
    Q_OBJECT

public:
    // A transfer's latest progress.
    struct CTransferProgress
    {
        qint64 minimum = 0;
        qint64 maximum = 0;
        qint64 value = 0;
    };

    explicit CGUIFileEventBuffer(QObject *parent = nullptr);
    ~CGUIFileEventBuffer() override;

    QObject *getIGuiNotificationConsumer() const override;

public slots:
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

    void onEventInStartedTotally(quint32 count);
    void onEventOutStartedTotally(quint32 count);
    void onEventOutFinishedTotally(quint32 count);
    void onNewMessageCount(quint32 msgCount);
    void onSetTransferProgress(QString globalVersionID, qint64 minimum, qint64 maximum, qint64 value);
    void onTransferMessage(CTransferManager::TTransferMessage message, QString globalVersionID,
        quint32 spaceID, quint32 retryCount, quint32 maxRetrys);
    void onShowInBrowser(QString url);
    void onRWTransferCounts(quint32 upload, quint32 download);
    // The flush: one batch of everything gathered since the last one.
    void onProceedeUpdate();

signals:
    void doRefreshForModel(quint32 spaceID, QString path);
    void doRefreshForVersionModel(quint32 spaceID, QString path);
    void doRefreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize);
    void doConflictDetected(quint32 spaceID, QString path, QString name);
    void doNameCollisionDetected(quint32 spaceID, QString path, QString name);
    void doProcessGUIEvents();
    void doUpdateFinished();
    void doUpdateMessageCount(quint32 messageCount);
    void doSetTransferProgress(QString globalVersionID, qint64 minimum, qint64 maximum, qint64 value);
    void doTransferMessage(CTransferManager::TTransferMessage message, QString globalVersionID,
        quint32 spaceID, quint32 retryCount, quint32 maxRetrys);
    void doShowInBrowser(QString url);
    void doUpdateEventOutProgress(quint32 minValue, quint32 maxValue, quint32 actValue);
    void doUpdateEventInProgress(quint32 minValue, quint32 maxValue, quint32 actValue);
    void doRWTransferCounts(quint32 upload, quint32 download, quint32 refresh);

private:
    static constexpr quint32 cIdleTicks = 3;

    QMutex m_Mutex;
    QHash<quint32, QSet<QString>> m_RefreshPaths;
    QHash<QString, quint32> m_VersionPaths;
    QHash<QString, CTransferProgress> m_TransferProgress;
    QHash<QString, CTransferMessageEntry> m_TransferMessages;
    quint32 m_MessageCount = 0;
    QString m_BrowserUrl;
    // The progress of one direction's event packages; the first flush reports both.
    struct SPackages
    {
        quint32 done = 0;
        quint32 total = 0;
        bool changed = true;
        void started(quint32 count) { total += count, changed = true; }
        void startedTotally(quint32 count) { done = 0, total = count, changed = true; }
        // Finishing more than were announced ends the count at once.
        void finished(quint32 count)
        {
            done += count;
            changed = true;
            if (done >= total)
                done = total = 0;
        }
        void ended()
        {
            if (done != 0 || total != 0)
                done = total = 0, changed = true;
        }
    };
    SPackages m_EventsIn;
    SPackages m_EventsOut;
    quint32 m_UploadCount = 0;
    quint32 m_DownloadCount = 0;
    quint32 m_UploadIdleTicks = 0;
    quint32 m_DownloadIdleTicks = 0;
};

// The buffer's own event-loop thread.
class CGUIFileEventBufferThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CGUIFileEventBufferThread(QObject *parent = nullptr);
    ~CGUIFileEventBufferThread() override;
};
