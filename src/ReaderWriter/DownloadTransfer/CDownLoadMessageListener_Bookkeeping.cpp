/*
 * Keeps the database bookkeeping for unpacking one received package. beginPackage clears the
 * per-package state and starts a transaction. claimMessage then decides message by message whether
 * an id is new, and insertEventIntoEventInAndEmit stores events or queues them. commitPackage
 * writes the queued rows and new ids, commits, and only then runs the emissions collected in
 * m_Deferred; rollbackPackage drops all of that and puts the gate state back. With no package
 * open, the same insert and emit methods write and emit at once.
 */
#include "CDownLoadMessageListener.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QSqlQuery>

// Consumes the event: it is deleted on every path, so the caller must not touch it afterwards.
// True means the row was inserted or queued; inside a package it still depends on commitPackage.
// Null, space id 0, a failed write and an exception all give false.
bool CDownLoadMessageListener::insertEventIntoEventInAndEmit(AEvent *event)
{
    if (!event)
        return false;
    if (event->getSpaceID() == 0) {
        IGuardedEmit::deleteEvent(event);
        return false;
    }
    // Tells the code behind the guard whether the lambda already deleted the event. Without it, an
    // exception would either leak the event or delete it twice.
    bool released = false;
    bool stored = false;
    const bool ok = qvExceptionGuard(
        __FUNCTION__, "insertEventIntoEventInAndEmit failed.", "! Unkown exception.", [&]() {
            const unsigned int spaceID = event->getSpaceID();
            // A space with an entry in m_SpaceEntryBuffers gets the silence flag on its rows. It
            // also makes doEventInStarted go out for this device's own events, which is otherwise
            // skipped.
            const bool silent = m_SpaceEntryBuffers.contains(spaceID);
            QByteArray bytes;
            ASerializeFactory().writeToByteArray(event, bytes);
            const QByteArray creator = event->getGlobalCreatorID().toLatin1();
            const unsigned int flags = silent ? C_EVENTIN_FLAGS_SYNCSTATE_SILENCE : C_EVENTIN_FLAGS_NOFLAGS;
            unsigned int eventID = 0;
            const unsigned int status = m_Holding ? CMemberEventTrust::cEventInHeldForJoin : 1;
            // The server's key allocation is asked once per listener (it does not change while running).
            if (m_PackageOpen && m_ConsecutiveInsertIDs < 0)
                m_ConsecutiveInsertIDs = dataBase()->hasConsecutiveInsertIDs() ? 1 : 0;
            // Queuing needs all of these. The flush writes every queued row under
            // m_PendingSpaceID, so another space cannot join. A held event needs its key at once
            // for storeHeldEvent, so it is not queued either. m_ConsecutiveInsertIDs is negative
            // until asked, then 0 or 1; with 0 each event is inserted singly.
            if (m_PackageOpen && !m_Holding && m_PendingSpaceID == spaceID && m_ConsecutiveInsertIDs == 1) {
                // In the package's transaction the row goes with the package's other rows in one insert
                // just before the commit; its copy learns its key then, before anything is emitted.
                IGuardedEmit *raw = event->copyEvent();
                // copyEvent hands back the base type, so the cast can give null. The raw pointer
                // is then deleted along with the event, and nothing is queued.
                AEvent *copy = dynamic_cast<AEvent *>(raw);
                if (!copy) {
                    IGuardedEmit::deleteEvent(raw);
                    IGuardedEmit::deleteEvent(event);
                    released = true;
                    return;
                }
                CDBAPI::SEventInRow row;
                row.event = bytes;
                row.flags = flags;
                row.creatorID = creator;
                row.state = status;
                // The copy is now known in two places. This list uses it only to receive its key
                // in flushPendingEventIns; m_Deferred owns it and deletes it.
                m_PendingEventIns.append({row, copy});
                // Queued before doNewEvent, so receivers hear the start first. The type is
                // captured by value because the event is deleted before the emission runs.
                if (silent || event->getGlobalCreatorID() != QV2GlobalData()->getGlobalDeviceID()) {
                    const quint32 type = quint32(event->getClassTypeID());
                    emitAfterCommit([this, type]() { emit doEventInStarted(type); });
                }
                emitAfterCommit(
                    [this, copy]() {
                        CGuardedHandOver::emitShared(this, &CDownLoadMessageListener::doNewEvent, copy);
                    },
                    copy);
                IGuardedEmit::deleteEvent(event);
                released = true;
                stored = true;
                return;
            }
            // Rows of the package written before this one keep their order ahead of it.
            if (m_PackageOpen && !flushPendingEventIns()) {
                noteDataBaseFailure("insertEventsIn");
                IGuardedEmit::deleteEvent(event);
                released = true;
                return;
            }
            if (!dataBase()->insertEventIn(spaceID, bytes, eventID, flags, creator, status)) {
                QV_LOG_CRITICAL << "failed to insert event in";
                noteDataBaseFailure("insertEventIn");
                IGuardedEmit::deleteEvent(event);
                released = true;
                return;
            }
            // The key must be set before storeHeldEvent or emitEventCopy uses the event.
            event->setEventID(eventID);
            // A held event counts as stored but is not announced: no signal is emitted for it
            // here.
            if (m_Holding) {
                if (!storeHeldEvent(event)) {
                    noteDataBaseFailure("storeHeldEvent");
                    IGuardedEmit::deleteEvent(event);
                    released = true;
                    return;
                }
                IGuardedEmit::deleteEvent(event);
                released = true;
                stored = true;
                return;
            }
            if (silent || event->getGlobalCreatorID() != QV2GlobalData()->getGlobalDeviceID()) {
                const quint32 type = quint32(event->getClassTypeID());
                emitAfterCommit([this, type]() { emit doEventInStarted(type); });
            }
            emitEventCopy(&CDownLoadMessageListener::doNewEvent, event);
            IGuardedEmit::deleteEvent(event);
            released = true;
            stored = true;
        });
    // Reached when something threw. The open package is marked failed, so that commitPackage rolls
    // it back instead of committing part of it.
    if (!ok) {
        noteDataBaseFailure("insertEventIntoEventInAndEmit");
        if (!released)
            IGuardedEmit::deleteEvent(event);
    }
    return ok && stored;
}

void CDownLoadMessageListener::updateInDB(unsigned int spaceID, unsigned int msgID, unsigned int state)
{
    qvExceptionGuard(__FUNCTION__, "updateTransferInState failed.", "Unkown exception.", [&]() {
        if (!dataBase()->updateTransferInState(spaceID, msgID, state))
            QV_LOG_CRITICAL << "failed updateTransferInState";
    });
}

// False covers both a refused delete and an exception, because the result is assigned only once
// the call has returned.
bool CDownLoadMessageListener::removeDataBaseEntryTransferIn(unsigned int spaceID, unsigned int msgID)
{
    bool removed = false;
    qvExceptionGuard(__FUNCTION__, "removeDataBaseEntryTransferIn failed.", "Unkown exception.", [&]() {
        removed = dataBase()->deleteTransferIn(spaceID, msgID);
        if (!removed)
            QV_LOG_CRITICAL << "could not delete transferin:" << spaceID << msgID;
    });
    return removed;
}

// A row that is not there is no error here, unlike in removeDataBaseEntryTransferIn: only a failed
// statement is logged as critical.
void CDownLoadMessageListener::removeFinishedTransferIn(unsigned int spaceID, unsigned int msgID)
{
    qvExceptionGuard(__FUNCTION__, "removeFinishedTransferIn failed.", "Unkown exception.", [&]() {
        bool removed = false;
        if (!dataBase()->deleteTransferInIfPresent(spaceID, msgID, removed))
            QV_LOG_CRITICAL << "could not delete transferin:" << spaceID << msgID;
        else if (removed)
            QV_LOG_DEBUG << "removed the row of a message offered again:" << spaceID << msgID;
    });
}

// Takes over held, which may be null. With a package open, the emission waits in m_Deferred and
// commitPackage or rollbackPackage deletes held; otherwise the emission runs now and held is
// deleted right after it.
void CDownLoadMessageListener::emitAfterCommit(const std::function<void()> &emission, AEvent *held)
{
    if (m_PackageOpen) {
        m_Deferred.append({emission, held});
        return;
    }
    emission();
    if (held)
        IGuardedEmit::deleteEvent(held);
}

// The caller keeps its event. The emission works on a copy that is also passed as held, so the
// pointer captured in the lambda stays valid until the signal has gone out, even if that is only
// after the commit.
void CDownLoadMessageListener::emitEventCopy(
    void (CDownLoadMessageListener::*signal)(AEvent *), AEvent *event)
{
    IGuardedEmit *raw = event->copyEvent();
    AEvent *copy = dynamic_cast<AEvent *>(raw);
    if (!copy) {
        IGuardedEmit::deleteEvent(raw);
        return;
    }
    emitAfterCommit([this, signal, copy]() { CGuardedHandOver::emitShared(this, signal, copy); }, copy);
}

// Only sets the flag; the rollback itself is left to commitPackage or the extraction loop. The
// first failure of a package is logged and later ones are silent. Without an open package it does
// nothing.
void CDownLoadMessageListener::noteDataBaseFailure(const char *what)
{
    if (m_PackageOpen && !m_PackageFailed) {
        QV_LOG_WARNING << "package rolled back after" << what;
        m_PackageFailed = true;
    }
}

// Ids covered by readProcessedMessages are answered from memory, others by a look-up and an
// immediate insert. Example: a package carries A, B, A and B was recorded earlier. The first A is
// new, B is seen, the second A is seen, and m_NewMessageIDs holds just A.
CDownLoadMessageListener::EMessageClaim CDownLoadMessageListener::claimMessage(
    quint32 spaceID, const QString &messageID)
{
    // The package reader lets only plain global ids through; anything else cannot be told
    // apart from another message and is not taken.
    if (messageID.isEmpty() || messageID.size() > cMaxMessageIDLength)
        return eMessageWithoutID;
    const QByteArray id = messageID.toLatin1();
    if (m_PackageOpen && m_ReadMessageIDs.contains(id)) {
        if (m_SeenMessageIDs.contains(id))
            return eMessageSeen;
        // A second message of the same id in the package is one seen.
        m_SeenMessageIDs.insert(id);
        // Not written yet: recordNewMessages inserts these ids together at the commit.
        m_NewMessageIDs.append(id);
        return eMessageNew;
    }
    // Used when the read for the whole package failed, since m_ReadMessageIDs is then still empty,
    // or when no package is open.
    QSqlQuery seen(dataBase()->dbConnection().getConnection());
    seen.prepare(QStringLiteral("SELECT COUNT(*) FROM tbl_processedmessage WHERE SpaceID = :pmSpaceID AND "
                                "MessageID = :pmMessageID"));
    seen.bindValue(QStringLiteral(":pmSpaceID"), spaceID);
    seen.bindValue(QStringLiteral(":pmMessageID"), id);
    // COUNT(*) yields one row even when nothing matches, so a missing row is a failed read and
    // must not pass as a new message.
    if (!dataBase()->executeQuery(seen) || !seen.next()) {
        noteDataBaseFailure("claimMessage");
        return eMessageClaimFailed;
    }
    if (seen.value(0).toLongLong() > 0)
        return eMessageSeen;
    // In the package's transaction: the record goes with the message's events, or neither.
    QSqlQuery record(dataBase()->dbConnection().getConnection());
    record.prepare(QStringLiteral(
        "INSERT INTO tbl_processedmessage (SpaceID, MessageID) VALUES (:pmSpaceID, :pmMessageID)"));
    record.bindValue(QStringLiteral(":pmSpaceID"), spaceID);
    record.bindValue(QStringLiteral(":pmMessageID"), id);
    if (!dataBase()->executeQuery(record)) {
        noteDataBaseFailure("claimMessage");
        return eMessageClaimFailed;
    }
    return eMessageNew;
}

// Fills the two sets that claimMessage answers from. On false, or on an exception, they stay as
// beginPackage left them, empty, and each message falls back to its own query.
bool CDownLoadMessageListener::readProcessedMessages(quint32 spaceID, const QList<AClientMessage *> &messages)
{
    QList<QByteArray> ids;
    // Skips the ids that claimMessage refuses as unusable. A null message counts as one without an
    // id.
    for (AClientMessage *message : messages) {
        const QString messageID = message ? message->getExtendedGlobalID() : QString();
        if (!messageID.isEmpty() && messageID.size() <= cMaxMessageIDLength)
            ids.append(messageID.toLatin1());
    }
    // Rows per statement, well within the server's packet size.
    const int cIDsPerRead = 256;
    QSet<QByteArray> seen;
    // With 600 ids this runs three statements, for 256, 256 and 88 ids. With none it runs no query
    // and both sets end up empty.
    for (int first = 0; first < ids.size(); first += cIDsPerRead) {
        const QList<QByteArray> chunk = ids.mid(first, cIDsPerRead);
        QStringList names;
        for (int i = 0; i < chunk.size(); ++i)
            names << QStringLiteral(":pm%1").arg(i);
        QSqlQuery query(dataBase()->dbConnection().getConnection());
        query.prepare(
            QStringLiteral("SELECT MessageID FROM tbl_processedmessage WHERE SpaceID = :pmSpaceID AND "
                           "MessageID IN ( %1 )")
                .arg(names.join(QStringLiteral(" , "))));
        query.bindValue(QStringLiteral(":pmSpaceID"), spaceID);
        for (int i = 0; i < chunk.size(); ++i)
            query.bindValue(names.at(i), chunk.at(i));
        if (!dataBase()->executeQuery(query))
            return false;
        while (query.next())
            seen.insert(query.value(0).toByteArray());
    }
    // Assigned only after every chunk was read. After a partial read, an id from an unread chunk
    // would be taken for new.
    m_SeenMessageIDs = seen;
    m_ReadMessageIDs = QSet<QByteArray>(ids.cbegin(), ids.cend());
    return true;
}

// The ids are distinct, because claimMessage puts each new one into m_SeenMessageIDs before
// listing it; a repeat would break the unique key. With no new ids, nothing is inserted and no
// mark is set.
bool CDownLoadMessageListener::recordNewMessages(quint32 spaceID)
{
    const int cIDsPerInsert = 256;
    for (int first = 0; first < m_NewMessageIDs.size(); first += cIDsPerInsert) {
        const QList<QByteArray> chunk = m_NewMessageIDs.mid(first, cIDsPerInsert);
        // Two ids give "( :pmSpaceID , :pm0 ) , ( :pmSpaceID , :pm1 )": the space is bound once
        // for all rows, each id under its own name.
        QStringList rows;
        for (int i = 0; i < chunk.size(); ++i)
            rows << QStringLiteral("( :pmSpaceID , :pm%1 )").arg(i);
        QSqlQuery record(dataBase()->dbConnection().getConnection());
        record.prepare(QStringLiteral("INSERT INTO tbl_processedmessage (SpaceID, MessageID) VALUES %1")
                           .arg(rows.join(QStringLiteral(" , "))));
        record.bindValue(QStringLiteral(":pmSpaceID"), spaceID);
        for (int i = 0; i < chunk.size(); ++i)
            record.bindValue(QStringLiteral(":pm%1").arg(i), chunk.at(i));
        if (!dataBase()->executeQuery(record))
            return false;
        // A message's record is made once (its unique key): it tells the package's commit, which
        // then needs no mark of its own.
        if (first == 0)
            dataBase()->dbConnection().markByOwnRow("tbl_processedmessage",
                QStringLiteral("SpaceID = ? AND MessageID = ?"), {spaceID, chunk.first()}, true);
    }
    m_NewMessageIDs.clear();
    return true;
}

// Writes the queued rows in one insert and passes the keys on to their copies. It must run before
// the deferred emissions, which send those copies. Nothing queued counts as success.
bool CDownLoadMessageListener::flushPendingEventIns()
{
    if (m_PendingEventIns.isEmpty())
        return true;
    // The member list is emptied before the insert, so a failed batch is not tried again; the
    // callers mark the package failed or roll it back.
    const QList<SPendingEventIn> pending = m_PendingEventIns;
    m_PendingEventIns.clear();
    QList<CDBAPI::SEventInRow> rows;
    for (const SPendingEventIn &item : pending)
        rows.append(item.row);
    QList<unsigned int> ids;
    // Keys are matched to rows by position, so a differing count is treated as failure. With ids
    // 41 and 42 for two rows, the first copy gets 41 and the second 42.
    if (!dataBase()->insertEventsIn(m_PendingSpaceID, rows, ids) || ids.size() != rows.size()) {
        QV_LOG_CRITICAL << "failed to insert the package's" << rows.size() << "events into eventIn";
        return false;
    }
    for (int i = 0; i < pending.size(); ++i)
        pending.at(i).copy->setEventID(ids.at(i));
    return true;
}

// False means no transaction was started and m_PackageOpen is still false; extractNormalRoad then
// keeps the package for later.
bool CDownLoadMessageListener::beginPackage(quint32 spaceID)
{
    m_PendingEventIns.clear();
    m_PendingSpaceID = spaceID;
    m_SeenMessageIDs.clear();
    m_ReadMessageIDs.clear();
    m_NewMessageIDs.clear();
    m_Deferred.clear();
    m_Creators.clear();
    m_PackageFailed = false;
    // Snapshot for rollbackPackage. extractVersionFromMessage calls createSpaceEntryBuffer before
    // this point, so whatever that did to the buffers survives a rollback.
    m_GatesBeforePackage = m_SpaceEntryBuffers;
    bool value = false;
    // Two facts are saved, whether a value existed and what it was, because rollbackPackage hands
    // both back to restoreFinishedJoin.
    m_HadFinishedJoin = CSpaceEntryBuffer::finishedJoin(spaceID, value);
    m_FinishedJoinBefore = value;
    CDBConnection &connection = dataBase()->dbConnection();
    // No package is open here: a transaction left on the connection (lost with its server, or a
    // failure that skipped its rollback) ends before this one, and nothing of it is committed.
    if (connection.isInTransaction() || connection.isTransactionLost()) {
        QV_LOG_WARNING << "a transaction left on the listener's connection is rolled back first";
        connection.abandonTransaction();
    }
    // A server that does not answer keeps the package for a later try.
    const bool started = qvExceptionGuardLevelled(
        __FUNCTION__, "startTransaction", "Unkown exception.", [&]() { connection.startTransaction(); },
        [](const CException *) {}, [](const CException *e) { return CDBConnection::isRetryableError(e); });
    if (!started)
        return false;
    // Set only once the transaction runs. From here on emitAfterCommit defers and rollbackPackage
    // has something to undo.
    m_PackageOpen = true;
    return true;
}

// False means the package has already been rolled back. The caller's second rollbackPackage then
// finds m_PackageOpen false and returns at once.
bool CDownLoadMessageListener::commitPackage(quint32 spaceID)
{
    if (m_PackageFailed || dataBase()->dbConnection().isTransactionLost()) {
        rollbackPackage(spaceID);
        return false;
    }
    // The package's events, then its new message ids, recorded together (the unique key refuses
    // one recorded meanwhile: the package is then rolled back and read again).
    if (!flushPendingEventIns()) {
        noteDataBaseFailure("insertEventsIn");
        rollbackPackage(spaceID);
        return false;
    }
    if (!recordNewMessages(spaceID)) {
        noteDataBaseFailure("recordNewMessages");
        rollbackPackage(spaceID);
        return false;
    }
    // If this throws, m_PackageOpen is still true, so the rollbackPackage call in
    // extractNormalRoad does the full clean-up.
    dataBase()->dbConnection().commitTransaction();
    m_PackageOpen = false;
    m_Creators.clear();
    // Only now may the rest of the program hear of the package's events.
    const QList<std::pair<std::function<void()>, AEvent *>> deferred = m_Deferred;
    // The local copy is walked with the member already empty and the package closed, so an
    // emission requested by a receiver meanwhile runs at once instead of joining this list.
    m_Deferred.clear();
    // Runs in the order of queuing, and each held copy is deleted only after its own emission.
    for (const auto &item : deferred) {
        item.first();
        if (item.second)
            IGuardedEmit::deleteEvent(item.second);
    }
    return true;
}

// Undoes the package in the database and in memory. It may be called more than once, as only the
// first call after beginPackage finds the package open.
void CDownLoadMessageListener::rollbackPackage(quint32 spaceID)
{
    if (!m_PackageOpen)
        return;
    // The transaction ends before the package counts as closed, whatever its rollback meets: a
    // server that is gone rolled it back with the session, and the connection reopens at its
    // next use.
    dataBase()->dbConnection().abandonTransaction();
    m_PackageOpen = false;
    m_PackageFailed = false;
    // Their copies go with the deferred emissions below.
    m_PendingEventIns.clear();
    // The emissions are dropped without being run, since the rows they announce no longer exist;
    // only their event copies are released.
    for (const auto &item : m_Deferred) {
        if (item.second)
            IGuardedEmit::deleteEvent(item.second);
    }
    m_Deferred.clear();
    m_Creators.clear();
    m_SeenMessageIDs.clear();
    m_ReadMessageIDs.clear();
    m_NewMessageIDs.clear();
    m_HeldCreatorsLoaded = false;
    // The gate goes back to where the package found it: the package is read again later.
    m_SpaceEntryBuffers = m_GatesBeforePackage;
    if (spaceID != 0)
        CSpaceEntryBuffer::restoreFinishedJoin(spaceID, m_HadFinishedJoin, m_FinishedJoinBefore);
}
