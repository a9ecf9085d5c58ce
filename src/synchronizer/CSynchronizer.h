#pragma once

#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "synchronizer/CSynchronizerThreadManagement.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

class AEvent;
class IDelayedFileEventInfoConsumer;
class IEventConsumer;
class IGuiNotificationConsumer;
class IHistoryEventConsumer;
class IScanJobConsumer;
class CRoomWatch;
class QTimer;

// The synchroniser's queue of events to apply: one list per space, the user's own (GUI-created)
// events at the head of their space's list in the order they were made, and all others at its
// tail in the order they came, handed out one at a time
// in round robin over the spaces. An event id is refused while its event is queued or being
// worked on, and for a while after its incoming row was deleted, so that a late second delivery of
// the same event is not applied twice. Lives in the synchroniser's event-loop thread once the
// module has started; the worker calls the methods marked below directly from its own thread.
class CSynchronizer : public QObject, public IEventConsumer, public IStatusInfoProducer
{
    Q_OBJECT

public:
    // How long an event id stays known after its incoming row was deleted.
    static const int C_KNOWN_ID_SECONDS = 300;
    // The stored events of a space whose row the worker kept are fed again after a back-off that
    // starts here and doubles while rows keep being kept, up to the last step.
    static constexpr int C_KEPT_RETRY_FIRST_MSECS = 2000;
    static constexpr int C_KEPT_RETRY_LAST_MSECS = 120000;
    // A row kept this many times running for the same cause is held back: not fed again.
    static constexpr int C_KEPT_SAME_FAILURES = 3;
    // A row kept because its event met a fault of this program or a state of the database (a cause
    // that does not pass by waiting) is tried this many times in a run, then given up.
    static constexpr int C_KEPT_FAULT_TRIES = 4;

    typedef std::function<QDateTime()> TClock;

    // `factory` makes the worker object (null: the program's job synchroniser); tests put in
    // their own. Without workers the queue works alone and jobs wait until taken by hand.
    explicit CSynchronizer(bool withWorkers = true,
        const CSynchronizerThreadManagement::TWorkerFactory &factory
        = CSynchronizerThreadManagement::TWorkerFactory());
    ~CSynchronizer() override;

    QObject *getIEventConsumer() const override;
    QObject *getIStatusInfoProducer() const override;

    // Replaces the source of "now" (null restores the system clock). Any thread.
    void setClock(const TClock &clock);
    QDateTime currentTime() const;

    // ---- Called by the worker, from its thread ---------------------------------------------
    // Takes the head event of the next space in round robin; the caller owns the queue's
    // reference then. False with *event null when nothing is queued.
    bool getNextSynchronizerJob(AEvent **event);
    // Takes the head event of the given space, outside the round robin (a worker that holds the
    // space's lock goes on with it). False with *event null when the space has nothing queued.
    bool getNextSynchronizerJobOfSpace(quint32 spaceID, AEvent **event);
    bool synchronizerJobsExist() const;
    // Number of spaces that have queued events.
    quint32 getSynchronizerJobSpaceCount() const;
    // The incoming row of the event was deleted: its id is forgotten C_KNOWN_ID_SECONDS later.
    void removeEventIDFromList(quint32 eventID);
    // The queue let go of the event but its row stays (delayed, skipped, waiting for its blob,
    // released after a failure): the id is forgotten at once, so the event's next delivery in
    // this run is applied again.
    void forgetEventID(quint32 eventID);
    // Whether the id is refused by onNewEvent now (tests and diagnostics).
    bool isEventIDKnown(quint32 eventID) const;
    // The worker let an event of the space go with its row kept (waiting): the space's stored
    // events are asked for again (doFeedStoredEventsAgain) once the back-off has passed, so that
    // the event is applied again in this run and not only at the next start. A space stays noted
    // until a feed of it went out; a feed that failed notes it again (onStoredEventsFeedFailed),
    // and a database server that answers again has the noted spaces fed at once. Any thread.
    void noteKeptRow(quint32 spaceID);
    // As noteKeptRow, for a row kept because its event failed for `cause` (the check that refused
    // it). The same cause C_KEPT_SAME_FAILURES times running holds the row back with one Warning:
    // its deliveries are refused and it is not fed again until the space is activated again or
    // the next start; a scan meanwhile may have set its rows right. True when held back. Any thread.
    bool noteKeptRowFailure(quint32 spaceID, quint32 eventID, const QString &cause);
    // Counts a try of a row that failed for a fault that need not pass (a state of the database, a
    // fault of this program): true on the C_KEPT_FAULT_TRIES-th such try of the row in this run,
    // when the caller gives the event up (its count goes with it) instead of keeping its row. Any
    // thread.
    bool countKeptRowFault(quint32 eventID);
    // Whether the event's row is held back after repeated same failures (tests and diagnostics).
    bool isEventHeldBack(quint32 eventID) const;
    // The wait before the next feed again is asked for (tests and diagnostics).
    int keptRetryIntervalMsecs() const;
    // Spaces noted for a feed again that has not gone out yet (tests and diagnostics).
    QList<quint32> keptRowSpaces() const;
    // ---- Events that wait for an earlier one ---------------------------------------------------
    // The events that name what another event makes (a version's previous version, the file a
    // rename names) wait for it, their rows kept; the ledger (tbl_ledger) counts their looks and
    // bounds their wait. The worker let the event go to wait for `awaited` (a global id of its
    // space): its deliveries are refused until that is applied (earlierArrived) or `next` has come;
    // then the space's stored events are fed again and the event is applied again, in its turn.
    // Any thread.
    void noteWaitsForEarlier(
        quint32 spaceID, quint32 eventID, const QByteArray &awaited, const QDateTime &next);
    // What `globalID` names in the space was applied: the events that wait for it are fed again at
    // once. Cheap while nothing waits. Any thread.
    void earlierArrived(quint32 spaceID, const QByteArray &globalID);
    // Whether the event waited (in this run, or before it as the ledger kept it) and is still
    // noted so; takes the note: the caller ends its row in the ledger. Any thread.
    // `spaceID` receives its space.
    bool takeWaited(quint32 eventID, quint32 &spaceID);
    // The events the ledger holds as waiting from before this run, with their spaces (read once a
    // run of the queue).
    void noteWaitedBefore(const QList<QPair<quint32, quint32>> &events);
    // Whether the ledger's waiting rows are still to be read for this queue, and that they were at
    // `runStartMs` (the queue's clock): the waits count the time they ran from then on.
    bool waitsToLoad() const { return m_WaitsToLoad.loadAcquire() != 0; }
    void setWaitsLoaded(qint64 runStartMs)
    {
        m_WaitsRunStartMs.store(runStartMs);
        m_WaitsToLoad.storeRelease(0);
    }
    qint64 waitsRunStartMs() const { return m_WaitsRunStartMs.load(); }
    // Whether the event waits for an earlier one now, and how many do (tests and diagnostics).
    bool isWaitingForEarlier(quint32 eventID) const;
    int waitingForEarlierCount() const;

    // The worker put an event aside while the exchange into the space folder meets the full disk:
    // once there is room again, the held-back events are asked for again at once
    // (doRetryHeldBackEvents), not at the producer's next period. Any thread.
    void noteWaitsForRoom();
    // The watch for room of the exchange road (tests set its steps).
    CRoomWatch &exchangeRoomWatch() { return *m_ExchangeRoom; }
    // The worker reports the start and end of its work on a space, as the queue's own status.
    void emitBusy(quint32 spaceID);
    void emitReady(quint32 spaceID);

    // ---- Spaces -------------------------------------------------------------------------------
    void addReadOnlySpace(quint32 spaceID);
    void removeReadOnlySpace(quint32 spaceID);
    bool isReadOnlySpace(quint32 spaceID) const;
    void activateSpace(quint32 spaceID);
    // Switches the space's synchronisation off and releases its queued events; later events of
    // the space are handed by the worker to the delay handling until activateSpace.
    void deactivateSpace(quint32 spaceID);
    bool isSpaceDeactivated(quint32 spaceID) const;
    // Releases the space's queued events and forgets their ids (their rows stay, so a later
    // delivery is applied). Always true.
    bool removeAllJobs(quint32 spaceID);

    // ---- Consumers of the worker's signals ----------------------------------------------------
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

    // The thread management (null without workers).
    CSynchronizerThreadManagement *threadManagement() const { return m_ThreadManagement.get(); }

    // Releases every queued event.
    void finalize();

public slots:
    void startUp();
    void shutDown();
    void onActivateSpace(quint32 spaceID) override;
    // Takes the caller's reference: queues the event or releases it when its id is known.
    void onNewEvent(AEvent *event) override;
    // From the worker when the space lock was refused: back to the head of its space's list,
    // with no known-id check. Takes the caller's reference.
    void onReinsertSynchronizerJob(AEvent *event);
    void onDeleteFileFinally(quint32 spaceID, const QString &globalID) override;
    void onReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName) override;
    // The producer could not hand in the space's stored events (0: of every space), its
    // database being away: they are asked for again, as kept rows are.
    void onStoredEventsFeedFailed(quint32 spaceID);
    // The database server answers again after it was away: the spaces noted for a feed again are
    // fed at once, and the back-off begins anew.
    void onDataBaseAnswering();

signals:
    void startingUp(quint32 type, quint32 spaceID = 0);
    void started(quint32 type, quint32 spaceID = 0);
    void shuttingDown(quint32 type, quint32 spaceID = 0);
    void shutDown(quint32 type, quint32 spaceID = 0);
    void ready(quint32 type, quint32 spaceID = 0);
    void busy(quint32 type, quint32 spaceID = 0);
    void abort(quint32 type, quint32 spaceID = 0);
    void overload(quint32 type, quint32 spaceID = 0);
    // The producer of stored events hands the space's waiting events in again; the queue refuses
    // those it holds or applied lately, so only the kept ones are applied again.
    void doFeedStoredEventsAgain(quint32 spaceID);
    // The producer of stored events takes the events it holds back (delayed, skipped, waiting for
    // their content) again now: there is room again where the exchange met the full disk.
    void doRetryHeldBackEvents();

private slots:
    void armKeptRetry();
    void onKeptRetryDue();
    void watchExchangeRoom();
    void onExchangeRoom();
    void onRoomNoticed(int road);
    void armWaitTimer();

public slots:
    // Feeds the spaces whose waiting events are due again (the wait timer's; tests call it with
    // their clock).
    void feedDueWaits();

private:
    // Drops the ids whose time is up; called with m_QueueMutex held.
    void forgetExpiredIDs(qint64 now);
    void startWorker();

    mutable QMutex m_QueueMutex;
    mutable QMutex m_ReadOnlyMutex;
    mutable QMutex m_DeactivatedMutex;
    mutable QMutex m_ClockMutex;
    TClock m_Clock;
    quint32 m_CurrentSpaceIndex;
    QList<quint32> m_SpaceOrder;
    // Ids refused by onNewEvent; those with a time in m_EventIDExpiry are forgotten at that time
    // (seconds since 1970, UTC), kept ordered by time in m_ExpiryOrder.
    QSet<quint32> m_KnownEventIDs;
    QHash<quint32, qint64> m_EventIDExpiry;
    std::deque<std::pair<qint64, quint32>> m_ExpiryOrder;
    QHash<quint32, QList<AEvent *>> m_Jobs;
    std::unique_ptr<CSynchronizerThreadManagement> m_ThreadManagement;
    QSet<quint32> m_ReadOnlySpaces;
    QSet<quint32> m_DeactivatedSpaces;
    // Spaces with kept rows since the last feed again (m_QueueMutex); the timer and its back-off
    // belong to the queue's thread.
    QSet<quint32> m_KeptRowSpaces;
    // The last cause a kept row failed for and how often running, by event id; and the rows held
    // back, with their space (m_QueueMutex).
    struct SKeptFailure
    {
        QString cause;
        int count = 0;
    };
    QHash<quint32, SKeptFailure> m_KeptFailures;
    QHash<quint32, quint32> m_HeldBackRows;
    // Tries of rows kept after a fault that need not pass, by event id (m_QueueMutex).
    QHash<quint32, int> m_FaultTries;
    // Events that wait for an earlier one, by event id, and by what they wait for (m_QueueMutex);
    // the ids that waited in this run, whose end the ledger hears of.
    struct SWaiting
    {
        quint32 spaceID = 0;
        QByteArray awaited;
        QDateTime next;
    };
    QHash<quint32, SWaiting> m_Waiting;
    QHash<QPair<quint32, QByteArray>, QSet<quint32>> m_WaitersOf;
    QHash<quint32, quint32> m_Waited;
    QAtomicInt m_WaitingAny {0};
    QAtomicInt m_WaitsToLoad {1};
    std::atomic<qint64> m_WaitsRunStartMs {0};
    QTimer *m_WaitTimer = nullptr;
    QTimer *m_KeptRetryTimer = nullptr;
    // The exchange road's wait for room (a child: it moves with the queue into its thread).
    CRoomWatch *m_ExchangeRoom = nullptr;
    QAtomicInt m_KeptRetryMsecs {C_KEPT_RETRY_FIRST_MSECS};
    QElapsedTimer m_SinceKeptRetry;
    QAtomicInt m_Stopping {0};
};
