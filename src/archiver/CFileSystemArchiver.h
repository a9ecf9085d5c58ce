#pragma once

#include "CArchiver.h"
#include "threading/CSingleton.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>

#include <functional>

class IArchiveJobConsumer;
class IArchiveJobProducer;
class IDelayedFileInfoConsumer;
class IDelayedFileInfoProducer;
class IEventConsumer;
class IGuiNotificationConsumer;
class IHistoryEventConsumer;
class IScanJobConsumer;
class IStatusInfoConsumer;

// The archiver as one module of the program. It lives in the GUI thread, owns the queue worker and
// the event-loop thread the worker runs in, starts and stops that thread, and forwards everything
// else to the worker. The module's status signals come from the worker.
class CFileSystemArchiver : public QObject, public CSingleton<CFileSystemArchiver>
{
    Q_OBJECT
    friend class CSingleton<CFileSystemArchiver>;

public:
    ~CFileSystemArchiver() override;

    // What job producers register with, and what delayed-file consumers connect to: the worker's
    // own sides, the same objects for the whole life of the module.
    IArchiveJobConsumer *getArchiveJobConsumer();
    IDelayedFileInfoProducer *getDelayedFileInfoProducer();

    bool registerArchiveJobProducer(IArchiveJobProducer *producer);
    bool unregisterArchiveJobProducer(IArchiveJobProducer *producer);
    bool registerEventConsumer(IEventConsumer *consumer);
    bool unregisterEventConsumer(IEventConsumer *consumer);
    bool registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool registerScanJobConsumer(IScanJobConsumer *consumer);
    bool unregisterScanJobConsumer(IScanJobConsumer *consumer);
    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool registerDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer);
    bool unregisterDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer);
    bool registerHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer);

    // Whether the worker thread runs (started and not yet stopped).
    bool isStarted() const;
    // Whether jobs of the space are taken: every space is until it is deactivated.
    bool isSpaceActive(quint32 spaceID) const;

    // Where the worker and its job archivers take "now" from (tests put in a clock of their own);
    // set before startUp.
    void setClock(const std::function<QDateTime()> &clock);
    // The queue worker itself, for diagnostics and tests.
    CArchiver &archiver() { return m_Archiver; }

public slots:
    bool startUp();
    bool shutDown();
    void activateSpace(quint32 spaceID);
    void deactivateSpace(quint32 spaceID);
    void removeAllJobs(quint32 spaceID);
    // 0 forces the delayed jobs of every space.
    void forceAllDelayedJobs(quint32 spaceID = 0);

private:
    CFileSystemArchiver();

    bool startDeamon();
    bool stopDeamon();
    // The connections between the thread and the worker, made once for every run.
    void wireWorker();
    // Hands the end of the worker thread to the worker at once (see the stop).
    void deliverThreadEnd();

    QMutex m_Mutex;
    CArchiver m_Archiver;
    CArchiverDeamonThread m_ArchiverThread;
    bool m_WorkerWired;
};
