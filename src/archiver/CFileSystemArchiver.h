#pragma once

#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IDelayedFileInfoProducer.h"
#include "QV2Interfaces/IEventProducer.h"
#include "QV2Interfaces/IGuiNotificationProducer.h"
#include "QV2Interfaces/IHistoryEventProducer.h"
#include "QV2Interfaces/IScanJobProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "threading/CSingleton.h"

#include <QMutex>
#include <QObject>
#include <QSet>

class IStatusInfoConsumer;
class IScanJobConsumer;
class IDelayedFileInfoConsumer;
class IHistoryEventConsumer;
class IEventConsumer;
class IGuiNotificationConsumer;

// The least the program needs of the archiver until that module is built: it reports its
// status, records the spaces it may work on and takes part in the wiring; it archives nothing.
class CFileSystemArchiver : public QObject,
                            public IStatusInfoProducer,
                            public IScanJobProducer,
                            public IDelayedFileInfoProducer,
                            public IHistoryEventProducer,
                            public IEventProducer,
                            public IGuiNotificationProducer,
                            public IArchiveJobConsumer,
                            public CSingleton<CFileSystemArchiver>
{
    Q_OBJECT
    friend class CSingleton<CFileSystemArchiver>;

public:
    ~CFileSystemArchiver() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIScanJobProducer() const override;
    QObject *getIDelayedFileInfoProducer() const override;
    QObject *getIHistoryEventProducer() const override;
    QObject *getIEventProducer() const override;
    QObject *getIGuiNotificationProducer() const override;
    QObject *getIArchiveJobConsumer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool registerScanJobConsumer(IScanJobConsumer *consumer);
    bool unregisterScanJobConsumer(IScanJobConsumer *consumer);
    bool registerDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer);
    bool unregisterDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer);
    bool registerHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool registerEventConsumer(IEventConsumer *consumer);
    bool unregisterEventConsumer(IEventConsumer *consumer);
    bool registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    IArchiveJobConsumer *getArchiveJobConsumer();

    void activateSpace(quint32 spaceID);
    void deactivateSpace(quint32 spaceID);
    void removeAllJobs(quint32 spaceID);
    // Whether the archiver may work on the space: every space may until it is deactivated.
    bool isSpaceActive(quint32 spaceID) const;
    bool isStarted() const;

public slots:
    void startUp();
    void shutDown();
    void onNewArchiveJob(CArchiveJob *job) override;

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
    void fileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID);
    void fileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID);
    void newHistoryEvent(AEvent *event);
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
    CFileSystemArchiver();

    mutable QMutex m_Mutex;
    bool m_Started;
    QSet<quint32> m_InactiveSpaces;
};
