// Guarded hand-over of events between threads: exact holder counts for every
// receiver reached (also through relays), shares of receivers that die before
// delivery given back, copies before changes, and the abort on a direct delete.

#include "EventSamples.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"

#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

// Number of guarded objects destroyed since the running test reset it to 0. It is atomic because
// the last release, and with it the destructor, can happen in a receiver's thread while the test
// thread reads the value. The tests that use it compare it with an exact total or a range, so a
// leaked object shows as too few and a double delete as too many.
QAtomicInt g_Destroyed;

// An event that counts its destructions.
class CountedEvent : public CEventFileModified
{
public:
    CountedEvent() = default;
    CountedEvent(const CountedEvent &other) = default;
    ~CountedEvent() override { g_Destroyed.ref(); }
    // Returning the derived type keeps the destruction count working for copies: a copy made
    // through the base interface is again a CountedEvent. The lock is held while the copy
    // constructor reads the fields, so a holder that takes the same lock to change them cannot
    // leave the copy half old and half new.
    CountedEvent *copyEvent() override
    {
        QMutexLocker lock(&m_Lock);
        return new CountedEvent(*this);
    }
};

// A guarded object without the event machinery.
class PlainGuarded : public IGuardedEmit
{
public:
    PlainGuarded() = default;
    PlainGuarded(const PlainGuarded &other) = default;
    ~PlainGuarded() override { g_Destroyed.ref(); }
    PlainGuarded *copyEvent() override { return new PlainGuarded(*this); }
};

} // namespace

class Producer : public QObject
{
    Q_OBJECT
signals:
    void newEvent(AEvent *event);
};

// Has no slot: the incoming signal is connected straight to relayed, so whatever share the relay
// gets must be passed on or given back by the hand-over code, not by this class.
class Relay : public QObject
{
    Q_OBJECT
signals:
    void relayed(AEvent *event);
};

// Releases every event it receives; optionally changes it first (on a private copy).
class Receiver : public QObject
{
    Q_OBJECT
public:
    explicit Receiver(bool change = false)
        : m_Change(change)
    {
    }

public slots:
    // Takes over one share of the event and must end it exactly once, on either path. With
    // m_Change set, only the pointer from copyForWriting is released, so that call has to settle
    // the share held on the incoming event.
    void onNewEvent(AEvent *event)
    {
        AEvent *mine = event;
        if (m_Change) {
            mine = CGuardedHandOver::copyForWriting(event);
            mine->setSpaceID(99);
        }
        // Emitted before the release, because mine may be destroyed by it. The first argument is
        // the address as it arrived, used as a plain number and not dereferenced, so tests can
        // tell whether receivers got the same object; the space ID comes from mine and shows the
        // change.
        emit handled(
            qulonglong(reinterpret_cast<quintptr>(event)), mine->getSpaceID(), QThread::currentThread());
        IGuardedEmit::deleteEvent(mine);
    }

signals:
    void handled(qulonglong event, unsigned int spaceID, QThread *thread);

private:
    bool m_Change;
};

// Runs a blocking call in a thread, then destroys a receiver living there.
class Blocker : public QObject
{
    Q_OBJECT
public:
    // The two semaphores form a handshake: entered tells the test that the thread is inside
    // block(), and release lets it go on. Between the two, nothing queued to that thread can be
    // delivered.
    QSemaphore entered;
    QSemaphore release;
    Receiver *victim = nullptr;

public slots:
    // Deleting the victim here, in the thread it lives in, discards deliveries still queued for
    // it. They were posted while this call was waiting, so they cannot have run earlier.
    void block()
    {
        entered.release();
        release.acquire();
        delete victim;
    }
};

class TestGuardedHandOver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void counts();
    void directDeleteWithHoldersAborts();
    void noReceiverDeletesTheCopy();
    void fanOutToThreeThreads();
    void relayThroughSignal();
    void relayInTheSameThread();
    void plainConnectionsStillServed();
    void receiverDestroyedBeforeDelivery();
    void receiverInAnotherThreadDestroyedBeforeDelivery();
    void receiversCopyBeforeChanging();

private:
    // When true, the receiver asks for a writable event and sets its space ID to 99; otherwise it
    // only reads the shared one.
    QThread *startThread();
    // Threads started for the current test function. They are owned here and destroyed in
    // cleanup(), so tests may stop one but must not delete it.
    QList<QThread *> m_Threads;
    TestSupport::TempDir m_Home;
};

void TestGuardedHandOver::initTestCase()
{
    // HOME is redirected before the global data object is first requested here, so a path it
    // derives from HOME falls in the temporary directory instead of the user's own.
    qputenv("HOME", m_Home.path().toLocal8Bit());
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("this-device"));
    // QSignalSpy stores signal arguments as QVariant, so the thread pointer carried by handled
    // must be a known meta type before a spy is created.
    qRegisterMetaType<QThread *>();
}

// Each call gives a new thread whose default run() enters an event loop, which queued deliveries
// need. Calling it once per receiver is what puts the receivers in different threads.
QThread *TestGuardedHandOver::startThread()
{
    QThread *thread = new QThread();
    thread->start();
    m_Threads.append(thread);
    return thread;
}

// Qt Test runs this after each test function, also after a failed one. A QThread must not be
// destroyed while running, so each is asked to quit and waited for first; a thread the test
// already stopped passes through at once.
void TestGuardedHandOver::cleanup()
{
    for (QThread *thread : m_Threads) {
        thread->quit();
        thread->wait();
        delete thread;
    }
    m_Threads.clear();
}

// Follows the count by hand, without signals: 1 after construction, 1 + 3 = 4 after onEmitting(3),
// then four releases down to 0. Both ways of copying start again at 1, even though the source
// stands at 4 at that moment.
void TestGuardedHandOver::counts()
{
    g_Destroyed = 0;
    PlainGuarded *object = new PlainGuarded();
    QCOMPARE(object->getConnectionCount(), 1);
    QVERIFY(object->onEmitting(3) == object);
    QCOMPARE(object->getConnectionCount(), 4);
    PlainGuarded *copy = object->copyEvent();
    QCOMPARE(copy->getConnectionCount(), 1);
    PlainGuarded constructed(*object);
    QCOMPARE(constructed.getConnectionCount(), 1);
    constructed.onEmitting(-1); // a stack object must reach 0 before it goes

    // A null pointer must be accepted and change nothing. The three releases after it take the
    // object from 4 to 1, so it has to survive them; the fourth destroys it.
    IGuardedEmit::deleteEvent(nullptr);
    for (int i = 0; i < 3; ++i)
        IGuardedEmit::deleteEvent(object);
    QCOMPARE(int(g_Destroyed), 0);
    IGuardedEmit::deleteEvent(object);
    QCOMPARE(int(g_Destroyed), 1);
    IGuardedEmit::deleteEvent(copy);
    QCOMPARE(int(g_Destroyed), 2);
}

// The abort would end the test program itself, so it is provoked in a second run of the same
// executable. The environment variable makes main() take the deleting branch instead of running
// the tests.
void TestGuardedHandOver::directDeleteWithHoldersAborts()
{
    QProcess child;
    // Starts from the full current environment, so the child keeps settings such as library search
    // paths and differs only by the added variable.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QV_GUARDED_DELETE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // A crash alone could have another cause. The assertion text ties it to the holder count not
    // being zero.
    QVERIFY2(child.readAllStandardError().contains("ASSERT: \"!m_connectionCount\""), "no assertion line");
}

// With nobody connected, no one would release the copy, so emitCopy has to destroy it before
// returning. That gives 1 destruction at once, while the caller's original still has its single
// share.
void TestGuardedHandOver::noReceiverDeletesTheCopy()
{
    g_Destroyed = 0;
    Producer producer;
    auto *original = new CountedEvent();
    CGuardedHandOver::emitCopy(&producer, &Producer::newEvent, static_cast<AEvent *>(original));
    QCOMPARE(int(g_Destroyed), 1);
    QCOMPARE(original->getConnectionCount(), 1);
    IGuardedEmit::deleteEvent(original);
    QCOMPARE(int(g_Destroyed), 2);
}

void TestGuardedHandOver::fanOutToThreeThreads()
{
    g_Destroyed = 0;
    Producer producer;
    QList<Receiver *> receivers;
    QList<QSignalSpy *> spies;
    for (int i = 0; i < 3; ++i) {
        auto *receiver = new Receiver();
        receiver->moveToThread(startThread());
        QVERIFY(CGuardedHandOver::connect(&producer, &Producer::newEvent, receiver, &Receiver::onNewEvent));
        receivers.append(receiver);
        spies.append(new QSignalSpy(receiver, &Receiver::handled));
    }
    auto *original = new CountedEvent();
    original->setSpaceID(7);
    CGuardedHandOver::emitCopy(&producer, &Producer::newEvent, static_cast<AEvent *>(original));

    // Sets collapse equal values: three deliveries of one shared object leave one address, and
    // three distinct threads leave three entries.
    QSet<qulonglong> events;
    QSet<QThread *> threads;
    for (QSignalSpy *spy : spies) {
        QTRY_COMPARE(spy->count(), 1);
        events.insert(spy->at(0).at(0).toULongLong());
        threads.insert(spy->at(0).at(2).value<QThread *>());
    }
    // One shared copy, reached in three threads, deleted exactly once by the last release.
    QCOMPARE(events.size(), 1);
    QCOMPARE(threads.size(), 3);
    // The cast matters because receivers report the address of the AEvent part; the comparison
    // must use the same base pointer to prove that the original was not handed out.
    QVERIFY(!events.contains(qulonglong(reinterpret_cast<quintptr>(static_cast<AEvent *>(original)))));
    // Polled rather than checked once, since handled is emitted before the release and the spy can
    // be complete while the last receiver still holds its share.
    QTRY_COMPARE(int(g_Destroyed), 1);
    QCOMPARE(original->getConnectionCount(), 1);
    IGuardedEmit::deleteEvent(original);
    QCOMPARE(int(g_Destroyed), 2);
    qDeleteAll(spies);
    // The receivers live in other threads, so their deletion is left to those threads, requested
    // before cleanup() stops them.
    for (Receiver *receiver : receivers)
        receiver->deleteLater();
}

void TestGuardedHandOver::relayThroughSignal()
{
    g_Destroyed = 0;
    Producer producer;
    auto *relay = new Relay();
    relay->moveToThread(startThread());
    // The relay's signal has two receivers; the producer's signal reaches them through it.
    QVERIFY(CGuardedHandOver::connect(&producer, &Producer::newEvent, relay, &Relay::relayed));
    QList<QSignalSpy *> spies;
    QList<Receiver *> receivers;
    for (int i = 0; i < 2; ++i) {
        auto *receiver = new Receiver();
        receiver->moveToThread(startThread());
        QVERIFY(CGuardedHandOver::connect(relay, &Relay::relayed, receiver, &Receiver::onNewEvent));
        spies.append(new QSignalSpy(receiver, &Receiver::handled));
        receivers.append(receiver);
    }
    // Repeating the round lets emissions overlap: the sender can start a new one while earlier
    // copies are still on their way through the relay's thread or the receivers' threads.
    for (int round = 0; round < 20; ++round) {
        auto *original = new CountedEvent();
        CGuardedHandOver::emitCopy(&producer, &Producer::newEvent, static_cast<AEvent *>(original));
        // The sender's own share can be given up right after the emission, although deliveries are
        // pending, because the receivers hold shares of the copy and not of the original.
        IGuardedEmit::deleteEvent(original);
    }
    for (QSignalSpy *spy : spies)
        QTRY_COMPARE(spy->count(), 20);
    // Twenty originals and twenty copies, each deleted once: no share was lost or doubled.
    QTRY_COMPARE(int(g_Destroyed), 40);
    // Counts the guarded connections leaving relayed, which are the two receivers. The link from
    // the producer into the relay belongs to the producer's signal.
    QCOMPARE(
        CGuardedHandOver::guardedLinks(relay, QMetaMethod::fromSignal(&Relay::relayed).methodIndex()), 2);
    qDeleteAll(spies);
    for (Receiver *receiver : receivers)
        receiver->deleteLater();
    relay->deleteLater();
}

void TestGuardedHandOver::relayInTheSameThread()
{
    // A relay in the sender's thread re-emits during the emission; the receivers of its
    // signal take their shares while the relay still holds its own.
    g_Destroyed = 0;
    Producer producer;
    Relay relay;
    QVERIFY(CGuardedHandOver::connect(&producer, &Producer::newEvent, &relay, &Relay::relayed));
    Receiver first;
    Receiver second;
    QVERIFY(CGuardedHandOver::connect(&relay, &Relay::relayed, &first, &Receiver::onNewEvent));
    QVERIFY(CGuardedHandOver::connect(
        &relay, &Relay::relayed, &second, &Receiver::onNewEvent, Qt::QueuedConnection));
    QSignalSpy firstSpy(&first, &Receiver::handled);
    QSignalSpy secondSpy(&second, &Receiver::handled);
    auto *original = new CountedEvent();
    CGuardedHandOver::emitCopy(&producer, &Producer::newEvent, static_cast<AEvent *>(original));
    // The first receiver runs inside emitCopy and has already released its share. The queued one
    // has not run yet, so its share must keep the copy alive and nothing may be destroyed. Once
    // the event loop delivers to the second, the copy goes and the count becomes 1.
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(int(g_Destroyed), 0);
    QTRY_COMPARE(secondSpy.count(), 1);
    QTRY_COMPARE(int(g_Destroyed), 1);
    IGuardedEmit::deleteEvent(original);
}

void TestGuardedHandOver::plainConnectionsStillServed()
{
    // Slots wired with a plain connection get the classic share counted by the sender.
    g_Destroyed = 0;
    Producer producer;
    auto *plain = new Receiver();
    plain->moveToThread(startThread());
    QVERIFY(bool(QObject::connect(&producer, &Producer::newEvent, plain, &Receiver::onNewEvent)));
    auto *guarded = new Receiver();
    guarded->moveToThread(startThread());
    QVERIFY(CGuardedHandOver::connect(&producer, &Producer::newEvent, guarded, &Receiver::onNewEvent));
    QSignalSpy plainSpy(plain, &Receiver::handled);
    QSignalSpy guardedSpy(guarded, &Receiver::handled);
    auto *original = new CountedEvent();
    CGuardedHandOver::emitCopy(&producer, &Producer::newEvent, static_cast<AEvent *>(original));
    IGuardedEmit::deleteEvent(original);
    // Both kinds of connection must deliver once and release once. The total of 2 is the original
    // plus one copy shared by both receivers; a missing share for the plain slot would destroy the
    // copy early, and an extra one would keep it alive.
    QTRY_COMPARE(plainSpy.count(), 1);
    QTRY_COMPARE(guardedSpy.count(), 1);
    QTRY_COMPARE(int(g_Destroyed), 2);
    plain->deleteLater();
    guarded->deleteLater();
}

void TestGuardedHandOver::receiverDestroyedBeforeDelivery()
{
    g_Destroyed = 0;
    Producer producer;
    auto *alive = new Receiver();
    auto *doomed = new Receiver();
    // Both receivers live in the test's thread, so the queued type is what holds their deliveries
    // back until the event loop runs, leaving time to destroy one of them in between.
    QVERIFY(CGuardedHandOver::connect(
        &producer, &Producer::newEvent, alive, &Receiver::onNewEvent, Qt::QueuedConnection));
    QVERIFY(CGuardedHandOver::connect(
        &producer, &Producer::newEvent, doomed, &Receiver::onNewEvent, Qt::QueuedConnection));
    QSignalSpy aliveSpy(alive, &Receiver::handled);
    auto *original = new CountedEvent();
    CGuardedHandOver::emitCopy(&producer, &Producer::newEvent, static_cast<AEvent *>(original));
    IGuardedEmit::deleteEvent(original);
    QCOMPARE(int(g_Destroyed), 1); // the original; the copy waits for two deliveries
    delete doomed; // its queued delivery never happens
    // Waiting runs the event loop and delivers to the survivor. Its release destroys the copy only
    // if the share of the destroyed receiver was given back too; otherwise the count would stay at
    // 1.
    QTRY_COMPARE(aliveSpy.count(), 1);
    QTRY_COMPARE(int(g_Destroyed), 2);
    delete alive;
}

void TestGuardedHandOver::receiverInAnotherThreadDestroyedBeforeDelivery()
{
    g_Destroyed = 0;
    Producer producer;
    QThread *thread = startThread();
    auto *blocker = new Blocker();
    blocker->moveToThread(thread);
    auto *doomed = new Receiver();
    doomed->moveToThread(thread);
    blocker->victim = doomed;
    QVERIFY(CGuardedHandOver::connect(&producer, &Producer::newEvent, doomed, &Receiver::onNewEvent));
    // Order matters: block() is queued first and the semaphore confirms it is running before the
    // event is emitted, so the delivery lands behind it in the same thread's queue.
    QMetaObject::invokeMethod(blocker, "block", Qt::QueuedConnection);
    blocker->entered.acquire();
    // The thread is busy: the delivery is queued behind the call that destroys the receiver.
    auto *original = new CountedEvent();
    CGuardedHandOver::emitCopy(&producer, &Producer::newEvent, static_cast<AEvent *>(original));
    IGuardedEmit::deleteEvent(original);
    QCOMPARE(int(g_Destroyed), 1);
    // Lets the thread destroy the receiver. No slot releases the copy, so the second destruction
    // shows that the lost delivery's share was returned.
    blocker->release.release();
    QTRY_COMPARE(int(g_Destroyed), 2);
    // The blocker lives in this thread, so the thread is stopped before the blocker is deleted
    // from here. The thread object itself stays in m_Threads for cleanup().
    thread->quit();
    thread->wait();
    delete blocker;
}

void TestGuardedHandOver::receiversCopyBeforeChanging()
{
    g_Destroyed = 0;
    Producer producer;
    QList<QSignalSpy *> spies;
    QList<Receiver *> receivers;
    for (int i = 0; i < 3; ++i) {
        // Only the first receiver changes its event; the other two are witnesses that must still
        // read 7 from the shared copy.
        auto *receiver = new Receiver(i == 0);
        receiver->moveToThread(startThread());
        QVERIFY(CGuardedHandOver::connect(&producer, &Producer::newEvent, receiver, &Receiver::onNewEvent));
        spies.append(new QSignalSpy(receiver, &Receiver::handled));
        receivers.append(receiver);
    }
    for (int round = 0; round < 10; ++round) {
        auto *original = new CountedEvent();
        original->setSpaceID(7);
        CGuardedHandOver::emitCopy(&producer, &Producer::newEvent, static_cast<AEvent *>(original));
        IGuardedEmit::deleteEvent(original);
    }
    for (int i = 0; i < 3; ++i) {
        // The first receiver must report 99 ten times and the others 7 ten times. A 99 from a
        // witness would mean that the change was written into an event others still held.
        QTRY_COMPARE(spies[i]->count(), 10);
        for (const QList<QVariant> &call : *spies[i])
            QCOMPARE(call.at(1).toUInt(), i == 0 ? 99u : 7u);
    }
    // Per round: the original, the shared copy and the changing receiver's private copy
    // (unless it was the last holder and changed the shared one in place).
    QTRY_VERIFY(int(g_Destroyed) >= 20 && int(g_Destroyed) <= 30);
    const int destroyed = int(g_Destroyed);
    QTest::qWait(0);
    QCOMPARE(int(g_Destroyed), destroyed);
    qDeleteAll(spies);
    for (Receiver *receiver : receivers)
        receiver->deleteLater();
}

int main(int argc, char **argv)
{
    // Checked before the application object and the tests are created, so the child does nothing
    // but the delete and cannot start further children.
    if (qEnvironmentVariableIsSet("QV_GUARDED_DELETE_CHILD")) {
        // Deleting a guarded object that still has a holder: the process must abort.
        PlainGuarded *object = new PlainGuarded();
        delete object;
        // Reached only when the delete did not abort. The child then exits normally, and the
        // parent's check for a crash fails.
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestGuardedHandOver test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guardedhandover.moc"
