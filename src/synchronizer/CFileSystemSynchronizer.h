#pragma once

#include "synchronizer/CSynchronizer.h"
#include "threading/CBasicThread.h"
#include "threading/CSingleton.h"

#include <QMutex>
#include <QObject>

class IDelayedFileEventInfoConsumer;
class IEventConsumer;
class IEventProducer;
class IGuiNotificationConsumer;
class IHistoryEventConsumer;
class IScanJobConsumer;
class IStatusInfoConsumer;

// The event-loop thread in which the synchroniser's queue lives.
class CSynchronizerDeamonThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CSynchronizerDeamonThread(QObject *parent = nullptr);
    ~CSynchronizerDeamonThread() override;
};

// The synchroniser as one module of the program. It lives in the GUI thread, owns the event queue
// and the event-loop thread the queue runs in, starts and stops that thread, and forwards
// everything else to the queue. The module's status signals come from the queue; the signals of
// the applied events come from the job synchroniser, to which the consumers are connected.
class CFileSystemSynchronizer : public QObject, public CSingleton<CFileSystemSynchronizer>
{
    Q_OBJECT
    friend class CSingleton<CFileSystemSynchronizer>;

public:
    ~CFileSystemSynchronizer() override;

    bool registerEventConsumer(IEventConsumer *consumer);
    bool unregisterEventConsumer(IEventConsumer *consumer);
    bool registerHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer);
    bool registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    bool registerScanJobConsumer(IScanJobConsumer *consumer);
    bool unregisterScanJobConsumer(IScanJobConsumer *consumer);
    bool registerDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer);
    bool unregisterDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer);
    // The producer's events go into the queue.
    bool registerEventProducer(IEventProducer *producer);
    bool unregisterEventProducer(IEventProducer *producer);
    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);

    // Whether the queue's thread runs (started and not yet stopped).
    bool isStarted() const;
    // Whether events of the space are applied: every space's are until it is deactivated.
    bool isSpaceActive(quint32 spaceID) const;
    bool isSpaceReadOnly(quint32 spaceID) const;

    // The queue itself, for diagnostics and tests.
    CSynchronizer &synchronizer() { return m_Synchronizer; }

public slots:
    bool startUp();
    bool shutDown();
    void addReadOnlySpace(quint32 spaceID);
    void removeReadOnlySpace(quint32 spaceID);
    void removeAllJobs(quint32 spaceID);
    void activateSpace(quint32 spaceID);
    void deactivateSpace(quint32 spaceID);

private:
    CFileSystemSynchronizer();

    bool startDeamon();
    bool stopDeamon();
    // Hands the end of the queue's thread to the queue at once (see the stop).
    void deliverThreadEnd();

    mutable QMutex m_Mutex;
    CSynchronizer m_Synchronizer;
    CSynchronizerDeamonThread m_DeamonThread;
    bool m_Wired;
};
