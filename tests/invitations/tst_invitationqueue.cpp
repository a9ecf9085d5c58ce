// The invitation sender's job queue and loop in its own thread: order, a stop with
// jobs queued and the restart that runs them, a forced stop inside a job, an
// exception inside a job, and the records that dropped jobs hold.

#include "InvitationSupport.h"
#include "TestSupport.h"

#include "RegServerCom/CInvitationSender.h"
#include "RegServerCom/CInvitationSenderThread.h"
#include "threading/CException.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

class TstInvitationQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jobsRunInOrderEachOnce();
    void requestsWhileStoppedRunAtTheNextStart();
    void stopKeepsTheQueuedJobs();
    void forcedStopInsideAJob();
    void exceptionInAJob_data();
    void exceptionInAJob();
    void droppedJobsReleaseTheirRecords();

private:
    void start();
    void queueEmail(const QString &email)
    {
        QVERIFY(QMetaObject::invokeMethod(
            m_Sender.get(), "onNewEmailInThread", Qt::QueuedConnection, Q_ARG(QString, email)));
    }

    TestDatabase::ShortTempDir m_Home;
    CFakeRegServer m_Server;
    std::unique_ptr<CHookedRegServerCom> m_ClientPtr;
    CHookedRegServerCom &client() { return *m_ClientPtr; }
    std::unique_ptr<CInvitationSender> m_Sender;
    std::unique_ptr<CInvitationSenderThread> m_Thread;
};

void TstInvitationQueue::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(InvTest::prepareAccount(m_Home, m_Server, false));
}

void TstInvitationQueue::init()
{
    m_ClientPtr.reset(new CHookedRegServerCom);
    m_Sender.reset(new CInvitationSender(QString()));
    m_Sender->setRegServerCom(m_ClientPtr.get());
    m_Thread.reset(new CInvitationSenderThread);
    m_Thread->setInvitationSender(m_Sender.get());
}

void TstInvitationQueue::cleanup()
{
    if (m_Thread->QThread::isRunning())
        m_Thread->exitThread(0, 10000, true);
    m_Thread.reset();
    m_Sender.reset();
}

void TstInvitationQueue::start()
{
    // The end of an earlier run is announced to this thread by a queued notice: it is
    // taken first, so that it cannot arrive after the new start (the relay waits for it too).
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_Thread->startThread(m_Sender.get(), QThread::InheritPriority));
    QTRY_VERIFY(m_Thread->isRunning());
}

void TstInvitationQueue::jobsRunInOrderEachOnce()
{
    start();
    QSignalSpy results(m_Sender.get(), &CInvitationSender::doEmailChangeResult);
    const QStringList emails {"a@x", "b@x", "c@x", "d@x", "e@x"};
    for (const QString &email : emails)
        queueEmail(email);
    QTRY_COMPARE(client().emails(), emails);
    QTRY_COMPARE(results.count(), emails.size());
    QCOMPARE(results.at(0).at(0).toInt(), -1);
    QCOMPARE(m_Sender->queuedJobCount(), 0);

    // A wake-up with nothing queued runs nothing; the loop waits again and takes the next job.
    QVERIFY(QMetaObject::invokeMethod(m_Sender.get(), "onWakeUp", Qt::QueuedConnection));
    queueEmail(QStringLiteral("f@x"));
    QTRY_COMPARE(client().emails().size(), emails.size() + 1);
}

void TstInvitationQueue::requestsWhileStoppedRunAtTheNextStart()
{
    // Not started: the sender lives here and the slots only queue.
    m_Sender->onNewEmailInThread(QStringLiteral("a@x"));
    m_Sender->onNewEmailInThread(QStringLiteral("b@x"));
    QCOMPARE(m_Sender->queuedJobCount(), 2);
    QVERIFY(client().emails().isEmpty());
    // They run at the start, not at the first wake-up a minute later.
    start();
    QTRY_COMPARE(client().emails(), QStringList({"a@x", "b@x"}));
}

void TstInvitationQueue::stopKeepsTheQueuedJobs()
{
    start();
    auto entered = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    client().hook = [entered, release] {
        if (entered->exchange(true))
            return;
        while (!release->load())
            QThread::msleep(2);
    };
    queueEmail(QStringLiteral("first@x"));
    QTRY_VERIFY(entered->load());
    m_Sender->onNewEmailInThread(QStringLiteral("second@x"));
    m_Sender->onNewEmailInThread(QStringLiteral("third@x"));

    // The stop is asked for while the first job runs; the job ends, the rest stays queued.
    CInvitationSenderThread *thread = m_Thread.get();
    std::thread stopper([thread] { thread->exitThread(0, 10000, true); });
    QTRY_VERIFY(thread->isFinished());
    release->store(true);
    stopper.join();
    QVERIFY(!thread->QThread::isRunning());
    QCOMPARE(client().emails(), QStringList({"first@x"}));
    QCOMPARE(m_Sender->queuedJobCount(), 2);
    QCOMPARE(m_Sender->thread(), QThread::currentThread());

    start();
    QTRY_COMPARE(client().emails(), QStringList({"first@x", "second@x", "third@x"}));
    QVERIFY(!m_Sender->isTerminated());
}

void TstInvitationQueue::forcedStopInsideAJob()
{
    // The cancelled thread unwinds by a forced unwind, which leaves the shadow of the frames it
    // abandons poisoned; the sanitizer's own clean-up in the next landing pad then trips over it
    // and aborts while describing the address.
    if (TestSupport::cAddressSanitizer)
        QSKIP("AddressSanitizer cannot follow the forced unwind of a cancelled thread");
    start();
    auto entered = std::make_shared<std::atomic<bool>>(false);
    auto stuck = std::make_shared<std::atomic<bool>>(true);
    client().hook = [entered, stuck] {
        if (!stuck->load())
            return;
        entered->store(true);
        // Ignores every request to stop: only the cancellation ends it.
        for (;;)
            QThread::msleep(2);
    };
    queueEmail(QStringLiteral("stuck@x"));
    QTRY_VERIFY(entered->load());
    QSignalSpy forced(m_Thread.get(), &CBasicThread::platformTerminated);
    m_Thread->exitThread(0, 200, true);
    QTRY_COMPARE(forced.count(), 1);
    QVERIFY(!m_Thread->QThread::isRunning());

    // The sender forgot the loop that went with the thread and starts again.
    stuck->store(false);
    m_Sender->onWakeUp();
    start();
    queueEmail(QStringLiteral("after@x"));
    QTRY_COMPARE(client().emails(), QStringList({"after@x"}));
}

void TstInvitationQueue::exceptionInAJob_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("logged");
    QTest::newRow("program exception") << 0 << "refused by the test";
    QTest::newRow("standard exception") << 1 << "standard refusal";
    QTest::newRow("integer") << 2 << "catched int: 42";
    QTest::newRow("anything else") << 3 << "Unkown exception.";
}

void TstInvitationQueue::exceptionInAJob()
{
    QFETCH(int, kind);
    QFETCH(QString, logged);
    TestSupport::LogCapture log;
    start();
    auto thrown = std::make_shared<std::atomic<bool>>(false);
    client().hook = [kind, thrown] {
        if (thrown->exchange(true))
            return;
        switch (kind) {
        case 0:
            throw new CException(__FUNCTION__, __FILE__, __LINE__, "refused by the test", CCallStack(),
                nullptr, 1, 1, nullptr);
        case 1:
            throw std::runtime_error("standard refusal");
        case 2:
            throw 42;
        default:
            throw 1.5;
        }
    };
    QSignalSpy results(m_Sender.get(), &CInvitationSender::doEmailChangeResult);
    queueEmail(QStringLiteral("throws@x"));
    queueEmail(QStringLiteral("next@x"));
    // The failing job ends without a result; the loop and the thread go on with the next one.
    QTRY_COMPARE(client().emails(), QStringList({"next@x"}));
    QTRY_COMPARE(results.count(), 1);
    QCOMPARE(m_Sender->completedJobCount(), 2);
    QVERIFY(m_Thread->isRunning());
    QTRY_VERIFY(log.contains(QStringLiteral("NewEmailInThreadJob")));
    QVERIFY2(log.contains(logged), qPrintable(log.text()));
}

void TstInvitationQueue::droppedJobsReleaseTheirRecords()
{
    auto *refused = new InvitationInfo;
    refused->onEmitting(1);
    auto *parked = new InvitationInfo;
    parked->onEmitting(1);
    m_Sender->onRefuseInvitation(refused);
    m_Sender->onPutOnHoldInvitation(parked);
    QCOMPARE(refused->getConnectionCount(), 2);
    // The sender goes with both jobs still queued: each lets go of its record.
    m_Thread->setInvitationSender(nullptr);
    m_Sender.reset();
    QCOMPARE(refused->getConnectionCount(), 1);
    QCOMPARE(parked->getConnectionCount(), 1);
    IGuardedEmit::deleteEvent(refused);
    IGuardedEmit::deleteEvent(parked);
    m_Sender.reset(new CInvitationSender(QString()));
}

QTEST_GUILESS_MAIN(TstInvitationQueue)
#include "tst_invitationqueue.moc"
