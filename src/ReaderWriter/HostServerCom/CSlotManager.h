#pragma once

#include "threading/CSingleton.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QSet>
#include <QtGlobal>

// Limits how many transfers run against the hosting servers at the same time:
// the set of ids that hold a slot. Id 0 is the log poller's and is taken
// beside the limit: with n configured connections n - 1 transfers run beside
// one log poll. Departure: a configured count of 0, 1 or 2 leaves one transfer
// slot (the count is never stored below 1 and a count of 0 never underflows),
// so transfers always make progress.
//
// Reached through CSingleton<CSlotManager>::instance() from the scheduler's,
// the log poller's, the job manager's and the compatibility test's threads:
// every operation runs under one recursive mutex. activeSlotCountChanged() is
// emitted with that mutex held, so a receiver in the emitting thread runs
// inside the lock and may call the manager again; receivers in other threads
// are reached through queued delivery.
class CSlotManager : public QObject, public CSingleton<CSlotManager>
{
    Q_OBJECT
    friend class CSingleton<CSlotManager>;

public:
    // The id of the log poller's slot.
    static constexpr quint64 cLogPollerID = 0;

    // Sets the number of transfer slots from the configured number of parallel
    // connections: count - 1, but at least 1.
    void setSlotCount(unsigned int count);
    // The number of transfer slots (what setSlotCount stored); 0 until it is set.
    quint32 getSlotCount() const;
    // The slot count minus the ids holding a slot (id 0 included); negative when
    // getSlot has taken more than the limit.
    int freeSlots() const;
    // The ids holding a slot, not counting id 0.
    int activeTransfers() const;
    QSet<quint64> getActiveIDs() const;

    // Takes a slot for the id without looking at the limit, and never waits. A
    // second take of an id other than 0 is logged.
    void getSlot(quint64 id);
    // Takes a slot for the id only when one is free; true when the caller may go on.
    bool getSlotIfFree(quint64 id);
    // Gives the id's slot back and emits activeSlotCountChanged(); releasing an id
    // other than 0 that holds no slot is logged, and nothing is emitted then.
    void releaseSlot(quint64 id);
    // Empties the set without changing the count and without a signal.
    void clear();

signals:
    // After releaseSlot removed an id, and only then.
    void activeSlotCountChanged();

private:
    CSlotManager();
    ~CSlotManager() override;

    int freeSlotsLocked() const;

    mutable QRecursiveMutex m_Mutex;
    quint32 m_SlotCount = 0;
    QSet<quint64> m_ActiveIDs;
    // Ids clear() took away while their holders still ran (the transfers stop all at once while
    // the log poller's compatibility test holds one): their late release is expected.
    QSet<quint64> m_ClearedIDs;
};
