#pragma once

#include "QV2DataModules/CRightMap.h"
#include "QV2DataModules/CTransferManager.h"
#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IEventProducer.h"

#include <QAtomicInt>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CJobManager;
class CJobManagerThread;
class CTransferCommandDeleteBlob;
class CTransferCommandUploadBlob;

// The root object of the reader-writer. Of its four components only the job queue is built: it
// makes, wires and stops the job manager and relays its signals; the transfer scheduler, the
// message builder and the download listener come later. It goes through its states as the
// supervisor expects (starting, ready once its components run, ended once they are gone) and
// releases the outgoing events it receives unsent.
class CReaderWriterMain : public QObject, public IEventProducer, public IEventConsumer
{
    Q_OBJECT

public:
    enum _State_
    {
        eNotStarted = 0,
        eStarting = 1,
        eReady = 2,
        eEnded = 3
    };

    // `dataBaseName` chooses the database of its components (the program's when empty).
    explicit CReaderWriterMain(const QString &dataBaseName = QString());
    ~CReaderWriterMain() override;

    int state() const;

    QObject *getIEventProducer() const override;
    QObject *getIEventConsumer() const override;

public slots:
    // In its thread: unless ready, starts its components and, when all run, becomes ready and
    // emits doReady().
    void onStart();
    // Ends its components; when all are gone the state is ended.
    void onTermination();
    void onNewEvent(AEvent *event) override;
    void onActivateSpace(quint32 spaceID) override;
    void onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID) override;
    void onReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName) override;
    void onDownloadBlob(quint32 spaceID, quint32 localVersionID);
    void onRetryExchanges();
    void onUploadPublicVersion(quint32 spaceID, quint32 versionID, const QString &globalVersionID,
        const QString &fileName, const QString &password);
    void onDeletePublicVersion(quint32 spaceID, const QString &globalVersionID);

    // The job manager's thread has started: one component runs.
    void onJobManagerStarted();
    void onJobManagerEnded();
    // An incoming event the job manager made (a download already in the archive).
    void onLoadedNewEvent(AEvent *event);
    // Feeds the space's stored incoming events again (reached blocking from the job manager).
    void onProcceedOldEventIns(const quint32 spaceID);

signals:
    void doReady();

    // Reports to the core (relayed by the supervisor).
    void doTransferCounts(quint32 uploads, quint32 downloads);
    void doTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID,
        quint32 retryCount, quint32 maxRetrys);
    void doSetTransferProgress(const QString &globalID, qint64 done, qint64 total, qint64 speed);
    void doNewBlobInProgress(quint32 spaceID, quint32 versionID, const QString &globalVersionID,
        const QString &fileName, qint64 size, quint32 direction);
    void doRefreshDBPathInfo(quint32 spaceID, const QString &path);
    void doReadyToJoinSpace(quint32 spaceID, CRightMap::ERightFlags rights, const QString &spaceName);
    void doNotAllowedToJoinSpace(quint32 spaceID);
    void doNewEventForHistory(AEvent *event);
    void doSendTransferManagerInitialized();
    void doActivateSpace(quint32 spaceID);
    void doShowInBrowser(const QString &url);
    void doProxyAuthenticationFailed();
    void doTestFailed(const QString &message);
    void doServerUnsafe(const QString &message);
    void doServerIncompatible(const QString &message);
    void doStartPolling(bool start);
    void doSpaceDeleted(quint32 spaceID);
    void doRemoveTransferEntry(const QString &globalID);
    void doCorrectRestoreID(quint32 spaceID, quint64 restoreID);
    void doGotInvitation(quint32 spaceID, quint32 userID, const QString &text);
    void doNoNewMessagesOnRegServer();
    void doGotDeclination(quint32 spaceID, quint32 userID, const QString &text);
    void doGotSpaceOnServerDeleted(quint32 spaceID, quint32 userID, const QString &text);
    void doEmailChangeSuccess(const QString &email);
    void doGotFirstServerStatus(
        quint32 spaceID, quint64 used, quint64 quota, quint64 traffic, quint64 trafficQuota);
    void doVersionExpired(bool expired, const QString &updateUrl);
    void doGotDepotDataChanged(quint32 spaceID, quint32 userID, const QString &text);
    void doUpdateServerData(
        quint32 spaceID, quint64 used, quint64 quota, quint64 traffic, quint64 trafficQuota);
    void doSpaceStatusChanged(quint32 spaceID, quint32 status);
    void doPasswordIncorrect(bool incorrect);
    void doUpdateAvailable();
    void doDebugLevelChanged(quint32 level);
    void doGotUserKicked(quint32 spaceID, quint32 userID, const QString &text);
    void doDeviceNotFound();
    void doAutomaticDepotFileChanged(bool changed, const QString &oldFile, const QString &newFile);
    void doAccountNotActive(bool notActive);
    void fatalParserError(quint32 spaceID);
    void newUserEvent(AEvent *event);
    void doActivateDelayedSyncSpace(quint32 spaceID);
    void doEventInStarted(quint32 eventType);
    void doEventOutFinished(quint32 eventType);

    // Requests to the components (fed by the supervisor).
    void doRemoveTransfersForSpace(quint32 spaceID);
    void doAbortTransfers();
    void spaceSyncActiv(bool active, quint32 spaceID);
    void doNewSpaceForPolling(quint32 spaceID);
    void doDownloadVersionsBulk(quint32 spaceID, bool all);
    void doRemoveSpaceForPolling(quint32 spaceID);
    void doInvitationPollNow();

    // IEventProducer
    void newEvent(AEvent *event);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);

    // Sent to its components when it terminates.
    void doTermination();

    // To the job manager.
    void doDownLoadBlob(const quint32 spaceID, const QString globalID, const QString fileName, const qint64 size);
    void doDownLoadMessage(const quint32 spaceID, const QString globalID, const QString fileName);
    void doDeleteFileFin(const quint32 spaceID, const QString globalVersionID);
    void doNewTransferCount(qint16 kind, bool started, quint64 commandID);
    void doReInit();
    void doNewBlobForUpload(QSharedPointer<CTransferCommandUploadBlob> command);
    void doDeletePublicVersion(QSharedPointer<CTransferCommandDeleteBlob> command);
    // From the job manager to the transfer scheduler.
    void doNewJobs();
    void doRestart(const quint32 spaceID);

public:
    // The job manager and its thread (tests reach them here).
    CJobManager *jobManager() const { return m_JobManager; }
    CJobManagerThread *jobManagerThread() const { return m_JobManagerThread; }
    void initJobManager();
    // Waits a bounded time for the job manager's end, then stops its thread.
    void deleteJobManager();

private:
    void setState(_State_ state);

    QAtomicInt m_State;
    QMutex m_Mutex;
    CJobManagerThread *m_JobManagerThread = nullptr;
    CJobManager *m_JobManager = nullptr;
    QStringList m_Components;
    QString m_DataBaseName;
};
