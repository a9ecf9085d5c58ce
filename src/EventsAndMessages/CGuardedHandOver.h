#pragma once

#include "IGuardedEmit.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <memory>

// The hand-over of guarded objects through Qt signals with exact holder counts.
//
// Counting the receivers of a signal (QObject::receivers) is not the number of
// receivers that are reached: a signal connected to another signal counts once but
// nobody releases for it, and a receiver destroyed before a queued call is
// delivered never releases its share. A guarded link therefore takes its share
// when the signal reaches it and gives it back itself when the receiver dies
// before delivery:
//
//   CGuardedHandOver::connect(producer, &Producer::newEvent, consumer, &Consumer::onNewEvent);
//   CGuardedHandOver::emitCopy(producer, &Producer::newEvent, event);   // the caller keeps `event`
//
// The receiving slot owns one reference and releases it once with
// IGuardedEmit::deleteEvent. A link whose target is a signal relays: it emits the
// target signal with its share and releases it afterwards, so the target's own
// receivers are counted when they are reached. Plain connections of the same
// signal (QObject::connect) are still served the classic way: the sender raises
// the count by their number before it emits. Qt does not tell a plain connection
// to a signal from one to a slot, so a relay made with QObject::connect holds a
// share nobody gives back: relay guarded signals with CGuardedHandOver::connect.
//
// A receiver may be reached together with others in other threads: it treats the
// object as read-only and takes a private copy with copyForWriting before it
// changes anything.
class CGuardedHandOver
{
public:
    // Connects `signal` of `sender` to `method` (a slot or a signal) of `receiver`.
    template <class Sender, class Receiver, class T>
    static bool connect(Sender *sender, void (Sender::*signal)(T *), Receiver *receiver,
        void (Receiver::*method)(T *), Qt::ConnectionType type = Qt::AutoConnection);

    // Emits a copy of `object` (copyEvent) and drops the sender's hold on it; the
    // caller keeps its own reference to `object`.
    template <class Sender, class T>
    static void emitCopy(Sender *sender, void (Sender::*signal)(T *), T *object);

    // Emits `object` itself; the caller holds a reference during the call and keeps it.
    template <class Sender, class T>
    static void emitShared(Sender *sender, void (Sender::*signal)(T *), T *object);

    // Makes the caller's reference private before it changes the object: answers the
    // object itself when the caller is its only holder, otherwise a fresh copy (and
    // the caller's reference to the shared one is released).
    template <class T> static T *copyForWriting(T *shared);

    // Number of live guarded links of a signal (diagnostics and tests).
    static int guardedLinks(const QObject *sender, int signalIndex);

private:
    class CLinkCounter
    {
    public:
        QAtomicInt m_Links;
    };

    // One per link: the shares taken for deliveries still on their way.
    class CLedger
    {
    public:
        explicit CLedger(std::shared_ptr<CLinkCounter> counter);
        ~CLedger();
        void grant(IGuardedEmit *object);
        bool take(IGuardedEmit *object);

    private:
        QMutex m_Mutex;
        QHash<IGuardedEmit *, int> m_Pending;
        std::shared_ptr<CLinkCounter> m_Counter;
    };

    static std::shared_ptr<CLinkCounter> acquireCounter(QObject *sender, int signalIndex);
    static int plainReceivers(const QObject *sender, const QMetaMethod &signal);
};

template <class Sender, class Receiver, class T>
bool CGuardedHandOver::connect(Sender *sender, void (Sender::*signal)(T *), Receiver *receiver,
    void (Receiver::*method)(T *), Qt::ConnectionType type)
{
    if (!sender || !receiver)
        return false;
    // Queued deliveries carry the pointer through the meta-type system.
    qRegisterMetaType<T *>();
    const QMetaMethod signalMethod = QMetaMethod::fromSignal(signal);
    if (!signalMethod.isValid())
        return false;
    const bool relay = QMetaMethod::fromSignal(method).isValid();

    auto ledger = std::make_shared<CLedger>(acquireCounter(sender, signalMethod.methodIndex()));
    // Runs in the emitting thread while the sender still holds the object.
    const QMetaObject::Connection grant = QObject::connect(
        sender, signal, receiver,
        [ledger](T *object) {
            if (object)
                ledger->grant(object);
        },
        Qt::DirectConnection);
    if (!grant)
        return false;
    const QMetaObject::Connection deliver = QObject::connect(
        sender, signal, receiver,
        [ledger, receiver, method, relay](T *object) {
            if (!object || !ledger->take(object))
                return;
            if (relay) {
                emitShared(receiver, method, object);
                IGuardedEmit::deleteEvent(object);
            } else {
                (receiver->*method)(object);
            }
        },
        type);
    if (!deliver) {
        QObject::disconnect(grant);
        return false;
    }
    return true;
}

template <class Sender, class T>
void CGuardedHandOver::emitShared(Sender *sender, void (Sender::*signal)(T *), T *object)
{
    if (!sender || !object)
        return;
    const int plain = plainReceivers(sender, QMetaMethod::fromSignal(signal));
    if (plain > 0)
        object->onEmitting(plain);
    (sender->*signal)(object);
}

template <class Sender, class T>
void CGuardedHandOver::emitCopy(Sender *sender, void (Sender::*signal)(T *), T *object)
{
    if (!sender || !object)
        return;
    IGuardedEmit *raw = object->copyEvent();
    T *copy = dynamic_cast<T *>(raw);
    if (copy)
        emitShared(sender, signal, copy);
    // The sender's own hold: with no receiver left this deletes the copy.
    IGuardedEmit::deleteEvent(raw);
}

template <class T> T *CGuardedHandOver::copyForWriting(T *shared)
{
    if (!shared)
        return nullptr;
    // A single holder is the caller itself: nobody else can reach the object.
    if (shared->getConnectionCount() == 1)
        return shared;
    IGuardedEmit *raw = shared->copyEvent();
    T *copy = dynamic_cast<T *>(raw);
    if (!copy) {
        IGuardedEmit::deleteEvent(raw);
        return shared;
    }
    IGuardedEmit::deleteEvent(shared);
    return copy;
}
