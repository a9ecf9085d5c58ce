/*
 * Connects and disconnects the signals of producer and consumer interfaces from a table of
 * signature texts instead of hand-written connect calls. A pair's value selects a row, and
 * connectPair() and disconnectPair() walk that same row, so both work on the same set of
 * connections. For each entry the direction decides which object is the sender, and the texts get
 * the prefixes that Qt's string-based connect expects. Two small functions at the end turn an
 * outcome into a bool, with different treatment of a refusal.
 */
#include "CInterfaceWiring.h"

#include "InterfacePayloadTypes.h"
#include "threading/QVAssert.h"

#include <QByteArray>
#include <QObject>
#include <QVector>

namespace {

// One row per pair, in the order of CInterfaceWiring::_Pair_; each row's connections in the order
// they are made. A consumer's slot is "on" and the signal name with a capital (a leading "do"
// dropped) unless the pair names it otherwise.
const QVector<QList<CInterfaceWiring::SConnection>> &table()
{
    using C = CInterfaceWiring;
    // Built on the first call and shared from then on; C++ makes the initialisation of a local
    // static thread-safe. Rows are found by position, so a new pair must take the same place here
    // as in the enum. The signatures are plain text that the compiler does not check: a misspelt
    // one shows up when connect fails. The archive manager status row is the exception to the
    // common form: its first three entries are queued, so the slot runs from the receiver's event
    // loop after the emit has returned, and its last entry runs from consumer to producer.
    static const QVector<QList<C::SConnection>> s_Table = {
        // IArchiveCacheProgressInfoProducer / IArchiveCacheProgressInfoConsumer
        {
            {C::eFromProducer, "archiveProcessingStarted()", "onArchiveProcessingStarted()",
                Qt::AutoConnection},
            {C::eFromProducer, "archiveProcessingFinished()", "onArchiveProcessingFinished()",
                Qt::AutoConnection},
            {C::eFromProducer, "checkArchiveStarted()", "onCheckArchiveStarted()", Qt::AutoConnection},
            {C::eFromProducer, "checkArchiveFinished()", "onCheckArchiveFinished()", Qt::AutoConnection},
            {C::eFromProducer, "cleanUpFragmentsStarted()", "onCleanUpFragmentsStarted()",
                Qt::AutoConnection},
            {C::eFromProducer, "cleanUpFragmentsFinished()", "onCleanUpFragmentsFinished()",
                Qt::AutoConnection},
            {C::eFromProducer, "checkArchiveProgress(quint32,quint32,qint64)",
                "onCheckArchiveProgress(quint32,quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "cleanUpArchiveCacheStarted(qint64)", "onCleanUpArchiveCacheStarted(qint64)",
                Qt::AutoConnection},
            {C::eFromProducer, "cleanUpArchiveCacheFinished(qint64)", "onCleanUpArchiveCacheFinished(qint64)",
                Qt::AutoConnection},
            {C::eFromProducer, "cleanUpArchiveCacheProgress(quint32,quint32,qint64)",
                "onCleanUpArchiveCacheProgress(quint32,quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "scanArchiveStarted(quint32)", "onScanArchiveStarted(quint32)",
                Qt::AutoConnection},
            {C::eFromProducer, "scanArchiveFinished(quint32)", "onScanArchiveFinished(quint32)",
                Qt::AutoConnection},
            {C::eFromProducer, "moveArchiveStarted(quint32,qint64)", "onMoveArchiveStarted(quint32,qint64)",
                Qt::AutoConnection},
            {C::eFromProducer, "moveArchiveFinished(quint32,qint64)", "onMoveArchiveFinished(quint32,qint64)",
                Qt::AutoConnection},
            {C::eFromProducer, "moveArchiveProgress(quint32,quint32,quint32,qint64)",
                "onMoveArchiveProgress(quint32,quint32,quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "safeMoveArchiveStarted(quint32,qint64)",
                "onSafeMoveArchiveStarted(quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "safeMoveArchiveFinished(quint32,qint64)",
                "onSafeMoveArchiveFinished(quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "safeMoveArchiveProgress(quint32,quint32,quint32,qint64)",
                "onSafeMoveArchiveProgress(quint32,quint32,quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "exportArchiveStarted(quint32,qint64)",
                "onExportArchiveStarted(quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "exportArchiveFinished(quint32,qint64)",
                "onExportArchiveFinished(quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "exportArchiveProgress(quint32,quint32,quint32,qint64)",
                "onExportArchiveProgress(quint32,quint32,quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "importArchiveStarted(quint32,qint64)",
                "onImportArchiveStarted(quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "importArchiveFinished(quint32,qint64)",
                "onImportArchiveFinished(quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "importArchiveProgress(quint32,quint32,quint32,qint64)",
                "onImportArchiveProgress(quint32,quint32,quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "deleteArchiveStarted(quint32,qint64)",
                "onDeleteArchiveStarted(quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "deleteArchiveFinished(quint32,qint64)",
                "onDeleteArchiveFinished(quint32,qint64)", Qt::AutoConnection},
            {C::eFromProducer, "deleteArchiveProgress(quint32,quint32,quint32,qint64)",
                "onDeleteArchiveProgress(quint32,quint32,quint32,qint64)", Qt::AutoConnection},
        },
        // IArchiveJobProducer / IArchiveJobConsumer
        {
            {C::eFromProducer, "newArchiveJob(CArchiveJob*)", "onNewArchiveJob(CArchiveJob*)",
                Qt::AutoConnection},
        },
        // IArchiveManagerStatusProducer / IArchiveManagerStatusConsumer
        {
            {C::eFromProducer, "doStopArchiveAccess()", "onStopArchiveAccess()", Qt::QueuedConnection},
            {C::eFromProducer, "doStartArchiveAccess()", "onStartArchiveAccess()", Qt::QueuedConnection},
            {C::eFromProducer, "doAbortStopArchiveAccess()", "onStopArchiveAccessAborted()",
                Qt::QueuedConnection},
            {C::eFromConsumer, "doStoppedArchiveAccess()", "onStoppedArchiveAccess()", Qt::AutoConnection},
        },
        // IDelayedFileEventInfoProducer / IDelayedFileEventInfoConsumer
        {
            {C::eFromProducer,
                "fileEventDelayed(quint32,quint32,quint8,QString,QString,CBlobConverter::TConvertError)",
                "onFileEventDelayed(quint32,quint32,quint8,QString,QString,CBlobConverter::TConvertError)",
                Qt::AutoConnection},
            {C::eFromProducer,
                "blobExchangeDelayed(quint32,quint32,quint8,QString,QString,CBlobConverter::TConvertError)",
                "onBlobExchangeDelayed(quint32,quint32,quint8,QString,QString,CBlobConverter::TConvertError)",
                Qt::AutoConnection},
            {C::eFromProducer,
                "fileEventSkipped(quint32,quint32,quint8,QString,QString,CBlobConverter::TConvertError)",
                "onFileEventSkipped(quint32,quint32,quint8,QString,QString,CBlobConverter::TConvertError)",
                Qt::AutoConnection},
        },
        // IDelayedFileInfoProducer / IDelayedFileInfoConsumer
        {
            {C::eFromProducer, "fileDelayed(quint32,QString,QString,quint32)",
                "onFileDelayed(quint32,QString,QString,quint32)", Qt::AutoConnection},
            {C::eFromProducer, "fileUnDelayed(quint32,QString,QString,quint32)",
                "onFileUnDelayed(quint32,QString,QString,quint32)", Qt::AutoConnection},
        },
        // IEventProducer / IEventConsumer
        {
            {C::eFromProducer, "doActivateSpace(quint32)", "onActivateSpace(quint32)", Qt::AutoConnection},
            {C::eFromProducer, "newEvent(AEvent*)", "onNewEvent(AEvent*)", Qt::AutoConnection},
            {C::eFromProducer, "doDeleteFileFinally(quint32,QString)", "onDeleteFileFinally(quint32,QString)",
                Qt::AutoConnection},
            {C::eFromProducer, "doReDownloadBlob(quint32,QString,QString)",
                "onReDownloadBlob(quint32,QString,QString)", Qt::AutoConnection},
        },
        // IFSEventControlCommandProducer / IFSEventControlCommandConsumer
        {
            {C::eFromProducer, "controlCommand(CFSEventControlCommand*)",
                "onControlCommand(CFSEventControlCommand*)", Qt::AutoConnection},
        },
        // IFSFilterInfoProducer / IFSFilterInfoConsumer
        {
            {C::eFromProducer, "pathFiltered(quint32,QString,QString,quint32)",
                "onPathFiltered(quint32,QString,QString,quint32)", Qt::AutoConnection},
            {C::eFromProducer, "pathInvalid(quint32,QString,QString)",
                "onPathInvalid(quint32,QString,QString)", Qt::AutoConnection},
        },
        // IFSNotificationProducer / IFSNotificationConsumer
        {
            {C::eFromProducer, "newFSNotification(CFSNotification*)", "onNewFSNotification(CFSNotification*)",
                Qt::AutoConnection},
        },
        // IFSRuleEngineJobProducer / IFSRuleEngineJobConsumer
        {
            {C::eFromProducer, "newFSRuleEngineJob(CFSRuleEngineJob*)",
                "onNewFSRuleEngineJob(CFSRuleEngineJob*)", Qt::AutoConnection},
        },
        // IGuiNotificationProducer / IGuiNotificationConsumer
        {
            {C::eFromProducer, "refreshDBPathInfo(quint32,QString)", "onRefreshDBPathInfo(quint32,QString)",
                Qt::AutoConnection},
            {C::eFromProducer, "doUpdateVersionsByPath(quint32,QString)",
                "onUpdateVersionsByPath(quint32,QString)", Qt::AutoConnection},
            {C::eFromProducer, "refreshTrash(quint32,int,quint64)", "onRefreshTrash(quint32,int,quint64)",
                Qt::AutoConnection},
            {C::eFromProducer, "conflictDetected(quint32,QString,QString)",
                "onConflictDetected(quint32,QString,QString)", Qt::AutoConnection},
            {C::eFromProducer, "nameCollisionDetected(quint32,QString,QString)",
                "onNameCollisionDetected(quint32,QString,QString)", Qt::AutoConnection},
            {C::eFromProducer, "eventInStarted(quint32)", "onEventInStarted(quint32)", Qt::AutoConnection},
            {C::eFromProducer, "eventInFinished(quint32)", "onEventInFinished(quint32)", Qt::AutoConnection},
            {C::eFromProducer, "eventOutStarted(quint32)", "onEventOutStarted(quint32)", Qt::AutoConnection},
            {C::eFromProducer, "eventOutFinished(quint32)", "onEventOutFinished(quint32)",
                Qt::AutoConnection},
        },
        // IHistoryEventProducer / IHistoryEventConsumer
        {
            {C::eFromProducer, "newHistoryEvent(AEvent*)", "onNewHistoryEvent(AEvent*)", Qt::AutoConnection},
        },
        // IScanJobProducer / IScanJobConsumer
        {
            {C::eFromProducer, "newFileSystemScanJob(CFileSystemScanJob*)",
                "onNewFileSystemScanJob(CFileSystemScanJob*)", Qt::AutoConnection},
        },
        // ISpaceObserverNotificationProducer / ISpaceObserverNotificationConsumer
        {
            {C::eFromProducer, "spaceRootPathChanged(quint32,QString,QString)",
                "onSpaceRootPathChanged(quint32,QString,QString)", Qt::AutoConnection},
            {C::eFromProducer, "spaceRootPathLost(quint32,QString)", "onSpaceRootPathLost(quint32,QString)",
                Qt::AutoConnection},
            {C::eFromProducer, "invalidSpaceRootPath(quint32,QString)",
                "onInvalidSpaceRootPath(quint32,QString)", Qt::AutoConnection},
        },
        // IStatusInfoProducer / IStatusInfoConsumer
        {
            {C::eFromProducer, "startingUp(quint32,quint32)", "onStartingUp(quint32,quint32)",
                Qt::AutoConnection},
            {C::eFromProducer, "started(quint32,quint32)", "onStarted(quint32,quint32)", Qt::AutoConnection},
            {C::eFromProducer, "shuttingDown(quint32,quint32)", "onShuttingDown(quint32,quint32)",
                Qt::AutoConnection},
            {C::eFromProducer, "shutDown(quint32,quint32)", "onShutDown(quint32,quint32)",
                Qt::AutoConnection},
            {C::eFromProducer, "ready(quint32,quint32)", "onReady(quint32,quint32)", Qt::AutoConnection},
            {C::eFromProducer, "busy(quint32,quint32)", "onBusy(quint32,quint32)", Qt::AutoConnection},
            {C::eFromProducer, "abort(quint32,quint32)", "onAbort(quint32,quint32)", Qt::AutoConnection},
            {C::eFromProducer, "overload(quint32,quint32)", "onOverload(quint32,quint32)",
                Qt::AutoConnection},
        },
    };
    // The static lives until the program ends, so references to its rows stay valid for callers
    // that keep them.
    return s_Table;
}

// The two ends of one connection once its direction is resolved. endsOf() fills it by position, so
// swapping the fields would reverse the connections. Neither object is owned.
struct SEnds
{
    QObject *sender;
    QObject *receiver;
};

// Runs once per connection and calls both getters each time: connecting the status info pair with
// its eight entries asks each getter eight times. A getter must therefore be cheap and return the
// same object throughout, or the pair's connections would be spread over several objects.
SEnds endsOf(const CInterfaceWiring::SConnection &connection, const CInterfaceWiring::TObjectGetter &producer,
    const CInterfaceWiring::TObjectGetter &consumer)
{
    QObject *const producerObject = producer();
    QObject *const consumerObject = consumer();
    if (connection.direction == CInterfaceWiring::eFromProducer)
        return {producerObject, consumerObject};
    // Any direction other than eFromProducer lands here, with the consumer as the sender.
    return {consumerObject, producerObject};
}

// The codes that Qt's SIGNAL() and SLOT() put in front of a signature.
QByteArray signalText(const char *signature)
{
    // The SIGNAL() macro turns its literal argument into text at compile time and cannot take a
    // pointer read from the table, so the prefix is added by hand: "started(quint32,quint32)"
    // becomes "2started(quint32,quint32)".
    return QByteArray("2") + signature;
}

QByteArray slotText(const char *signature)
{
    // Code 1 marks a slot. Qt reads the first character to tell the kinds of method apart, so the
    // prefixes of the two functions must not be exchanged.
    return QByteArray("1") + signature;
}

} // namespace

const QList<CInterfaceWiring::SConnection> &CInterfaceWiring::connections(TPair pair)
{
    // Valid pairs run from 0 to ePairCount - 1, and ePairCount itself is rejected. The test
    // compares with the enum, not with the table's size, so the table needs a row for every value
    // below ePairCount; otherwise at() would be given an index past its end.
    QV_THROW_ASSERT(pair >= 0 && pair < ePairCount);
    return table().at(pair);
}

// Makes the pair's connections in table order and stops at the first that fails; those made before
// it remain. No entry asks for Qt::UniqueConnection, so a second call with the same objects
// connects them again and each signal then reaches its slot twice.
bool CInterfaceWiring::connectPair(TPair pair, const TObjectGetter &producer, const TObjectGetter &consumer)
{
    // Comes before the first connect because Qt can queue an argument of a custom type, such as
    // CBlobConverter::TConvertError, only if the type is registered under the name in the
    // signature. With Qt::AutoConnection a missing registration would not fail here but later,
    // when a signal crosses threads. The call is repeated for every pair connected, so it has to
    // tolerate that.
    registerInterfacePayloadMetaTypes();
    for (const SConnection &connection : connections(pair)) {
        const SEnds ends = endsOf(connection, producer, consumer);
        // The temporary byte arrays live until the end of this statement, which is long enough
        // since connect resolves the texts during the call. A null end or an unknown signature
        // gives an invalid connection, which converts to false below.
        const QMetaObject::Connection made
            = QObject::connect(ends.sender, signalText(connection.signal).constData(), ends.receiver,
                slotText(connection.slot).constData(), connection.type);
        if (!made)
            return false;
    }
    return true;
}

// Walks the same entries as connectPair() and needs getters that return the objects connected
// there. The connection type plays no part in the match. If the pair was connected twice, one pass
// removes both sets, because Qt drops all connections that match.
bool CInterfaceWiring::disconnectPair(
    TPair pair, const TObjectGetter &producer, const TObjectGetter &consumer)
{
    for (const SConnection &connection : connections(pair)) {
        const SEnds ends = endsOf(connection, producer, consumer);
        // Qt returns false when there was nothing to disconnect, so the walk ends at the first
        // entry that is not connected and leaves later ones as they are. A second call after a
        // complete disconnect therefore returns false at the first entry.
        if (!QObject::disconnect(ends.sender, signalText(connection.signal).constData(), ends.receiver,
                slotText(connection.slot).constData()))
            return false;
    }
    return true;
}

// For callers that treat a refusal as a programming error: eRefused goes to the assertion with the
// file and line passed in, so the report names the caller's position and not this function.
bool CInterfaceWiring::checkedResult(TOutcome outcome, const char *file, int line)
{
    if (outcome == eRefused)
        qvThrowAssert("connres", file, line);
    // eInvalidPeer is the one outcome reported as false; eUnchanged and eDone both give true, so a
    // caller cannot tell from the result whether anything changed.
    return outcome != eInvalidPeer;
}

// The counterpart without an assertion: eRefused simply gives false here, as does eInvalidPeer.
// Success is listed by name, so an outcome added to the enum counts as a failure here until it is
// included, whereas checkedResult() would return true for it.
bool CInterfaceWiring::reportedResult(TOutcome outcome)
{
    return outcome == eUnchanged || outcome == eDone;
}
