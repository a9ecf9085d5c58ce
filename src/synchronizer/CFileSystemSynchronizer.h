#pragma once

#include "QV2Interfaces/IDelayedFileEventInfoProducer.h"
#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IEventProducer.h"
#include "QV2Interfaces/IGuiNotificationProducer.h"
#include "QV2Interfaces/IHistoryEventProducer.h"
#include "QV2Interfaces/IScanJobProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "cryptography/CBlobConverter.h"
#include "threading/CSingleton.h"

#include <QMutex>
#include <QObject>
#include <QSet>

class IStatusInfoConsumer;
class IScanJobConsumer;
class IHistoryEventConsumer;
class IDelayedFileEventInfoConsumer;
class IGuiNotificationConsumer;

// The least the program needs of the synchroniser until that module is built: it reports its
// status, records the spaces it may work on and the read-only ones, takes part in the wiring and
// releases the events it receives unapplied.
class CFileSystemSynchronizer : public QObject,
                                public IStatusInfoProducer,
                                public IScanJobProducer,
                                public IHistoryEventProducer,
                                public IDelayedFileEventInfoProducer,
                                public IEventProducer,
                                public IGuiNotificationProducer,
                                public IEventConsumer,
                                public CSingleton<CFileSystemSynchronizer>
{
    Q_OBJECT
    friend class CSingleton<CFileSystemSynchronizer>;

public:
    ~CFileSystemSynchronizer() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIScanJobProducer() const override;
    QObject *getIHistoryEventProducer() const override;
    QObject *getIDelayedFileEventInfoProducer() const override;
    QObject *getIEventProducer() const override;
    QObject *getIGuiNotificationProducer() const override;
    QObject *getIEventConsumer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool registerScanJobConsumer(IScanJobConsumer *consumer);
    bool unregisterScanJobConsumer(IScanJobConsumer *consumer);
    bool registerHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool registerDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer);
    bool unregisterDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer);
    bool registerEventConsumer(IEventConsumer *consumer);
    bool unregisterEventConsumer(IEventConsumer *consumer);
    bool registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    // The synchroniser takes the producer's events.
    bool registerEventProducer(IEventProducer *producer);
    bool unregisterEventProducer(IEventProducer *producer);

    void activateSpace(quint32 spaceID);
    void deactivateSpace(quint32 spaceID);
    void addReadOnlySpace(quint32 spaceID);
    void removeReadOnlySpace(quint32 spaceID);
    void removeAllJobs(quint32 spaceID);
    // Whether the synchroniser may work on the space: every space may until it is deactivated.
    bool isSpaceActive(quint32 spaceID) const;
    bool isSpaceReadOnly(quint32 spaceID) const;
    bool isStarted() const;

public slots:
    void startUp();
    void shutDown();
    void onNewEvent(AEvent *event) override;
    void onActivateSpace(quint32 spaceID) override;
    void onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID) override;
    void onReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName) override;

signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);

    void newFileSystemScanJob(CFileSystemScanJob *job);
    void newHistoryEvent(AEvent *event);
    void fileEventDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
    void blobExchangeDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
    void fileEventSkipped(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
    void doActivateSpace(quint32 spaceID);
    void newEvent(AEvent *event);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);
    void refreshDBPathInfo(quint32 spaceID, const QString &path);
    void doUpdateVersionsByPath(quint32 spaceID, const QString &path);
    void refreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize);
    void conflictDetected(quint32 spaceID, const QString &path, const QString &name);
    void nameCollisionDetected(quint32 spaceID, const QString &path, const QString &name);
    void eventInStarted(quint32 eventType);
    void eventInFinished(quint32 eventType);
    void eventOutStarted(quint32 eventType);
    void eventOutFinished(quint32 eventType);

private:
    CFileSystemSynchronizer();

    mutable QMutex m_Mutex;
    bool m_Started;
    QSet<quint32> m_InactiveSpaces;
    QSet<quint32> m_ReadOnlySpaces;
};
