#pragma once

#include <QAtomicInt>

// Base of every heap object handed between threads by pointer (events, archive
// jobs, notifications, ...). It carries the number of holders: 1 for a new object
// and for a copy, raised by the sender for its receivers, lowered by each holder
// with deleteEvent; the holder whose release reaches 0 deletes the object.
//
// The sender's side in full, with exact receiver counts (relays, receivers that
// die before delivery), is CGuardedHandOver.
class IGuardedEmit
{
public:
    IGuardedEmit();
    // A copy starts with its own single holder, whatever the source's count.
    IGuardedEmit(const IGuardedEmit &other);
    // Deleting an object that still has holders is a programming error: it logs
    // the "ASSERT:" line and aborts (a destructor cannot throw).
    virtual ~IGuardedEmit();

    // A new heap copy of the full object with a count of 1.
    virtual IGuardedEmit *copyEvent() = 0;

    // Adds the number of receivers to the count in one atomic step; answers the object.
    IGuardedEmit *onEmitting(int receivers);
    // Drops one hold; the hold that reaches 0 deletes the object. Null is ignored.
    static void deleteEvent(IGuardedEmit *object);

    // Number of guarded objects alive in the program (a snapshot; tests compare it before and
    // after a hand-over to prove that every holder released its share).
    static int liveObjects();

    // The current number of holders (a snapshot).
    int getConnectionCount() const { return m_connectionCount.loadAcquire(); }

    // Deleter for smart pointers that hold one reference.
    struct Releaser
    {
        void operator()(IGuardedEmit *object) const { deleteEvent(object); }
    };

private:
    IGuardedEmit &operator=(const IGuardedEmit &) = delete;

    QAtomicInt m_connectionCount;
};
