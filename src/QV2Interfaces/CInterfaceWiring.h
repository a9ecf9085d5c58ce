#pragma once

#include <QList>
#include <Qt>
#include <functional>

class QObject;

// The signal-slot connections of every producer/consumer pair, and the steps that the register and
// unregister operations of both sides share. The interfaces know neither the producing nor the
// consuming class, only the signal and slot names the pair fixes, so the connections are made by
// name; Qt refuses (and warns about) a connection whose signal or slot the object lacks.
class CInterfaceWiring
{
public:
    enum _Pair_
    {
        eArchiveCacheProgressInfo,
        eArchiveJob,
        eArchiveManagerStatus,
        eDelayedFileEventInfo,
        eDelayedFileInfo,
        eEvent,
        eFSEventControlCommand,
        eFSFilterInfo,
        eFSNotification,
        eFSRuleEngineJob,
        eGuiNotification,
        eHistoryEvent,
        eScanJob,
        eSpaceObserverNotification,
        eStatusInfo,
        ePairCount
    };
    typedef _Pair_ TPair;

    enum _Direction_
    {
        eFromProducer, // the producer's signal to the consumer's slot
        eFromConsumer // the consumer's signal to the producer's slot
    };
    typedef _Direction_ TDirection;

    struct SConnection
    {
        TDirection direction;
        const char *signal; // normalised signature
        const char *slot; // normalised signature
        Qt::ConnectionType type;
    };

    // What a register or unregister call came to.
    enum _Outcome_
    {
        eInvalidPeer, // a null peer: nothing done
        eUnchanged, // already registered, or not registered at unregistration: nothing done
        eDone, // connected and listed, or disconnected and taken off the list
        eRefused // a connection was refused or a disconnection found nothing; the list is unchanged
    };
    typedef _Outcome_ TOutcome;

    // Answers the QObject of one side; asked again for every connection.
    typedef std::function<QObject *()> TObjectGetter;

    // The pair's connections in the order they are made.
    static const QList<SConnection> &connections(TPair pair);

    // Makes the pair's connections in order; false at the first one Qt refuses (those made stay).
    static bool connectPair(TPair pair, const TObjectGetter &producer, const TObjectGetter &consumer);
    // Removes the pair's connections in order; false at the first one that finds nothing (the rest stay).
    static bool disconnectPair(TPair pair, const TObjectGetter &producer, const TObjectGetter &consumer);

    template <typename Peer>
    static TOutcome registerPeer(QList<Peer *> &peers, Peer *peer, TPair pair, const TObjectGetter &producer,
        const TObjectGetter &consumer)
    {
        if (!peer)
            return eInvalidPeer;
        if (peers.contains(peer))
            return eUnchanged;
        if (!connectPair(pair, producer, consumer))
            return eRefused;
        peers.append(peer);
        return eDone;
    }

    template <typename Peer>
    static TOutcome unregisterPeer(QList<Peer *> &peers, Peer *peer, TPair pair,
        const TObjectGetter &producer, const TObjectGetter &consumer)
    {
        if (!peer)
            return eInvalidPeer;
        if (!peers.contains(peer))
            return eUnchanged;
        if (!disconnectPair(pair, producer, consumer))
            return eRefused;
        peers.removeOne(peer);
        return eDone;
    }

    // The answer of a register or unregister operation: false for a null peer, true otherwise; a
    // refusal throws the "connres" assertion with the caller's file and line.
    static bool checkedResult(TOutcome outcome, const char *file, int line);
    // The same, but a refusal answers false instead of throwing.
    static bool reportedResult(TOutcome outcome);
};

// Use in the interface's own source, so that the assertion names that file and line.
#define QV_CHECKED_WIRING(outcome) CInterfaceWiring::checkedResult((outcome), __FILE__, __LINE__)
