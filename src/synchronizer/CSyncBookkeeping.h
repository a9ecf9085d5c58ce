#pragma once

#include "dbapi/CHistoryItem.h"
#include "dbapi/SReceivedGroupFile.h"
#include "synchronizer/ASyncPart.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class AEvent;
class CException;
class CHistoryFactory;
namespace SyncHandler {
enum class EThrown;
}

// How the job synchroniser ends an event and what it writes with that end: the incoming row
// deleted (or kept for a later delivery) with its last writes in one transaction, the row of an
// own action put off until its outgoing row is written, the own returns of a turn of the job loop
// committed together, the received files of a group in one held transaction, the history entries
// stored with the work that made them and announced after its commit, and the scans a handler
// asks for. Every handler ends its event through here exactly once.
class CSyncBookkeeping : public ASyncPart
{
public:
    explicit CSyncBookkeeping(CSyncContext &context);
    ~CSyncBookkeeping() override;

    // A database failure the server rolled back and the same work done again gets past (a lock
    // wait time-out, a deadlock, the concurrent duplicate a deadlock makes of a version number).
    static bool isTransientFailure(const CException *e);
    // The database connection was lost (the server went or is starting again): the work may have
    // been committed or not, and is done again once the server answers.
    static bool isConnectionLoss(const CException *e);

    // ---- The end of an event ----------------------------------------------------------------
    void cleanUpEventIn(AEvent *event, bool deleteRow, bool release);
    // Ends the event (its row deleted, the event released) with `writes` in the transaction that
    // deletes its row; false when the row stays (the event is applied again).
    bool finishEventInWith(AEvent *event, const std::function<void()> &writes);
    // Lets go of the event while its incoming row stays (delayed, skipped, rewritten, waiting for
    // its blob): the queue forgets the id at once so that the event's next delivery in this run is
    // applied, and the reference is released. With a `cause` (the check that refused the event),
    // a row refused for it again and again is held back (CSynchronizer::noteKeptRowFailure).
    void releaseEventKeepRow(AEvent *event, const char *cause = nullptr);
    // A handler's work on the event met a lock conflict (`e`, a deadlock or lock wait time-out the
    // server rolled back): in the job loop the event of the pass goes back to the head of its
    // space's queue and is tried again after a short pause, before every event behind it, up to
    // cInPlaceTries times. True when it is (the caller's reference taken); false when the caller
    // ends the event its own way (releaseEventKeepRow). The user's own action is not, as its
    // caller writes its outgoing row, unless `ownActionToo` (its handler ends it whatever the
    // outcome).
    bool retriesInPlace(AEvent *event, const CException *e, bool ownActionToo = false);
    // The same for a guarded step that told a lock conflict (SyncHandler::EThrown::eLockConflict).
    bool retriesInPlace(AEvent *event, SyncHandler::EThrown thrown, bool ownActionToo = false);
    // The end of an event whose step failed for a cause that passes (`thrown`): a lock conflict is
    // tried again in place (retriesInPlace), which sets right what the failure left; otherwise the
    // event is let go with its row kept (releaseEventKeepRow), and with `scanRoot` (the space's root
    // folder; empty: not known) a scan of the space asked for.
    void keepRowAfterFailure(
        AEvent *event, SyncHandler::EThrown thrown, QString *scanRoot, bool ownActionToo = false);
    // As releaseEventKeepRow for an event that waits for an earlier one (CSyncDelays::waitForEarlier):
    // no feed again is asked for, the event comes back when what it waits for does.
    void releaseEventWaiting(AEvent *event);
    // The id of the last event let go with its row kept (0: none since the last clear): whoever
    // applied an event of its own making tells by it whether that event waits or was given up.
    quint32 lastKeptRow() const { return m_LastKeptRow; }
    void clearLastKeptRow() { m_LastKeptRow = 0; }
    void cleanUpEventOut(AEvent *event, bool deleteRow);
    // An own GUI event's incoming row whose deletion cleanUpEventIn put off until its outgoing
    // row is written: deletes it now (with the bookkeeping of a deleted row). True when a
    // put-off row of the event was deleted.
    bool finishDeferredEventIn(AEvent *event);
    // Forgets the put-off deletion of the event's row: the row stays (no outgoing row was written).
    void forgetDeferredEventIn(quint32 eventID) { m_DeferredEventIns.remove(eventID); }
    // Deletes every row still put off (the end of a pass of the job loop).
    void flushDeferredEventIns();
    // Forgets every row still put off, which stays (a pass that failed).
    void dropDeferredEventIns() { m_DeferredEventIns.clear(); }

    // ---- The turn's batch of own returns ----------------------------------------------------
    // finishEventInWith for an own file coming back during a turn of the job loop: its writes and
    // its row's deletion join the turn's batch, which commits as one transaction when the turn
    // ends or before any other step (flushTurnBatch); `refreshPath` is reported after that commit.
    // Outside the job loop it is finishEventInWith at once. The event is released either way.
    void finishOwnReturnInTurn(
        AEvent *event, const std::function<void()> &writes, const QString &refreshPath);
    // finishOwnReturnInTurn for this device's own file creation coming back: its pending own change
    // settled and its version numbered. In the turn's batch these are worked out for all such
    // returns together, from one read of their rows (CDBAPI::settleOwnReturns); one by one, the
    // version's file is looked up when its writes run. `targetPath` names it in the log.
    void finishOwnCreationInTurn(AEvent *event, const QByteArray &fileGlobalID,
        const QByteArray &versionGlobalID, const QString &targetPath, const QString &refreshPath);
    // Commits the turn's batch: every batched event's writes and row deletions in one transaction,
    // then their bookkeeping. When that transaction fails, each event is tried again alone (as
    // finishEventInWith would), so every one is applied exactly once or keeps its row.
    void flushTurnBatch();
    int turnBatchSize() const { return m_TurnBatch.size(); }
    // Whether the event may join the turn's batch: an own device's file creation coming back.
    bool mayJoinTurnBatch(AEvent *event) const;

    // ---- The group of received files --------------------------------------------------------
    // The received files of another member applied in the job loop share one transaction, the
    // held one (holdTransaction): each file's content is in place and forced to disk before its
    // record is written into it, and the group's incoming rows go in one statement right before
    // its commit. The group commits when the turn ends, before any step that cannot join it, and
    // after cReceivedGroupMax files; only then are its events told finished. When the transaction
    // is rolled back instead, every event of the group keeps its row and is fed again, one by one:
    // each takes over the content it already put in place.
    int receivedGroupSize() const { return m_ReceivedGroup.size(); }
    // Commits the open group (nothing when none is open).
    void settleReceivedGroup();
    // Whether the event may join the open group of received files: another member's file
    // creation of the group's space in the job loop, while the group has room.
    bool mayJoinReceivedGroup(AEvent *event) const;
    // Ends the handler of a received creation whose record went into the group: true when the
    // event joined it (and was released), false when the handler ends it the single way.
    bool joinReceivedGroup(AEvent *event, const QString &refreshPath);
    // The group's file of that id whose rows wait for the group's commit (null when none: 0 or
    // not in the open group).
    SReceivedGroupFile *groupFile(unsigned int fileID);
    // A file of the group whose current version (and version in the folder) its commit writes.
    void addGroupFile(quint32 spaceID, const SReceivedGroupFile &file);
    // The event whose row the next exchange's record leaves to the group's commit (0: none), set
    // by its handler right before the exchange and taken by the record.
    void setGroupDefersRow(quint32 eventID) { m_GroupDefersRow = eventID; }
    quint32 takeGroupDefersRow();
    // A row the exchange's record left to the group's commit.
    void addGroupRow(quint32 spaceID, unsigned int eventID);
    // The row the exchange's record deleted with its own transaction; cleanUpEventIn does the rest
    // of its bookkeeping.
    void noteRowDeletedWithExchange(quint32 eventID) { m_RowDeletedWithExchange = eventID; }

    // ---- The held transaction ---------------------------------------------------------------
    // A handler's transaction held open on this worker's connection from its first write until the
    // exchange's record after the swap, so that both commit once. settleHeldTransaction commits it
    // early (before a step that tells other threads of the rows); dropHeldTransaction rolls back
    // what is still held. Both are no-ops when nothing is held.
    bool holdTransaction();
    void settleHeldTransaction();
    void dropHeldTransaction();
    bool isTransactionHeld() const { return m_HeldTransaction; }
    // Counts the held transactions begun: a read names the one it was made in.
    quint64 heldSerial() const { return m_HeldSerial; }
    // The held transaction holds more than the group from now on: a step of another kind no longer
    // commits it first.
    void holdMoreThanGroup() { m_GroupOnly = false; }

    // ---- History and scans ------------------------------------------------------------------
    void createErrorSkippedEventAndEmitToHistory(AEvent *event);
    // A received event given up because the earlier event it needs (`awaited`) never came: one
    // history entry names its file (or folder) `path` `name` (the event's own record, or the
    // awaited id, when the caller knows none), and the window tells it with that entry.
    void tellNeverCame(AEvent *event, const QByteArray &awaited, const QString &path, const QString &name);
    // An event told so is taken in after all: one history entry names its file `pathAndName` (or
    // the awaited id, where the ledger kept no name).
    void tellCameAfterAll(quint32 spaceID, const QByteArray &awaited, const QString &pathAndName);
    void createBlobErrorEventAndEmitToHistory(const quint32 &spaceID, const QString &globalID,
        const QString &path, const QString &name, const QString &creatorID, const QString &errorMessage);
    void createDownloadFinishedEventAndEmitToHistory(const quint32 &spaceID, const QString &globalID,
        const QString &path, const QString &name, const QString &creatorID);
    // The history's download event of a received version put into the folder (the caller owns it).
    AEvent *makeDownloadFinishedEvent(const quint32 &spaceID, const QString &globalID, const QString &path,
        const QString &name, const QString &creatorID);
    // Stores the event's history entry on this worker's connection, inside the transaction open on
    // it, and lists the entry for the announcement after the commit (announceHistoryEntries).
    void historyEntryInTransaction(AEvent *event, QList<CHistoryItem> &entries);
    // Announces entries whose transaction committed; while a handler holds its transaction open
    // (holdTransaction) they wait for that commit, and go with its rollback.
    void announceHistoryEntries(const QList<CHistoryItem> &entries);
    void generateScanJob(quint32 spaceID, const QByteArray &globalID, QString &rootPath,
        const QString &directory, bool afterFailure);

    // The end of a run: the history factory of this worker's connection goes with the connection.
    void endRun();

private:
    // A received file applied inside the group's transaction, told finished once it commits.
    struct SGroupMember
    {
        quint32 spaceID = 0;
        quint32 eventID = 0;
        quint32 classTypeID = 0;
        QString globalCreatorID;
        QString refreshPath;
        // What it made: events waiting for them are told once the group commits.
        QByteArray fileGlobalID;
        QByteArray versionGlobalID;
    };
    // An own return whose row deletion waits in the turn's batch (see finishOwnReturnInTurn).
    struct SBatchedReturn
    {
        quint32 spaceID = 0;
        quint32 eventID = 0;
        quint32 classTypeID = 0;
        QString globalCreatorID;
        std::function<void()> writes;
        QString refreshPath;
        // An own file creation whose writes the batch may settle together with the others'.
        bool ownCreation = false;
        QByteArray fileGlobalID;
        QByteArray versionGlobalID;
        QDateTime eventTime;
    };
    // A put-off incoming-row deletion of an own GUI event (see cleanUpEventIn).
    struct SDeferredEventIn
    {
        quint32 spaceID = 0;
        quint32 classTypeID = 0;
        QString globalCreatorID;
    };

    // The batch's road for `batched` (see finishOwnReturnInTurn).
    void joinTurnBatch(AEvent *event, SBatchedReturn batched);
    // The bookkeeping of an incoming row that was deleted (or, `deleted` false, could not be: it
    // stays, and its id is let go at once so that the event's next delivery in this run is applied
    // again rather than refused as already handled). A row kept by a transient failure is fed again
    // in this run: that is the retry, nothing was written.
    bool eventInRowGone(bool deleted, unsigned int syncState, quint32 eventID, quint32 classTypeID,
        const QString &creatorID, quint32 spaceID = 0, bool transient = false);
    // Deletes one incoming row with the bookkeeping of a deleted row; `writes` (may be empty) are
    // the event's last writes, committed in the same transaction as the deletion, so that a crash
    // leaves both or neither (the event is then applied again, its writes with it). With `inPlace`
    // (the row's event, the caller's reference), a lock conflict of that transaction tries the
    // event again in place (retriesInPlace): `*retried` tells, the reference taken then.
    bool deleteEventInRow(quint32 spaceID, quint32 eventID, quint32 classTypeID, const QString &creatorID,
        const std::function<void()> &writes = {}, AEvent *inPlace = nullptr, bool *retried = nullptr);

    // What the event's row going tells the events that wait for an earlier one: the global ids
    // its event made (a version, a file, a folder).
    void announceArrival(AEvent *event);

    // Tries in place of events that met a lock conflict, by event id.
    QHash<quint32, int> m_InPlaceTries;
    // Event id -> the row whose deletion waits for the event's outgoing row.
    QHash<quint32, SDeferredEventIn> m_DeferredEventIns;
    // The own returns of the running turn waiting for their common commit, in their order.
    QList<SBatchedReturn> m_TurnBatch;
    // The incoming row the last exchange's record deleted in its own transaction, until
    // cleanUpEventIn does the rest of the bookkeeping (0: none).
    quint32 m_RowDeletedWithExchange = 0;
    quint32 m_LastKeptRow = 0;
    // The factory that builds history entries on this worker's connection (made on first use).
    std::unique_ptr<CHistoryFactory> m_HistoryEntries;
    bool m_HeldTransaction = false;
    // The open group of received files (see receivedGroupSize): its members, in their order; the
    // incoming rows its records left to the group's commit (m_GroupDefersRow names the event whose
    // record does so next, set by the handler right before its exchange); and whether the held
    // transaction holds nothing but the group, so that a step of another kind commits it first.
    QList<SGroupMember> m_ReceivedGroup;
    QList<unsigned int> m_GroupRows;
    quint32 m_GroupRowsSpaceID = 0;
    // The group's files whose current versions (and versions in the folder) its commit writes.
    QVector<SReceivedGroupFile> m_GroupFiles;
    quint32 m_GroupFilesSpaceID = 0;
    quint64 m_HeldSerial = 0;
    quint32 m_GroupDefersRow = 0;
    bool m_GroupOnly = false;
    QList<CHistoryItem> m_HeldAnnouncements;
};
