/*
 * Sends three signals from a feeder through the one CSwitchBoard to two receivers, one in the
 * test's thread and one moved into a CBasicThread. Feeder and receivers know only the board:
 * signals are connected to the board's signals of the same name, and those to the receivers'
 * slots. The receivers count in atomics, since the test reads them while the other thread may
 * write.
 */
#include "QV2Interfaces/CSwitchBoard.h"
#include "threading/CBasicThread.h"

#include <QSignalSpy>
#include <QtTest>

#include <atomic>

// A component that feeds the switchboard with its own signals.
class CFeeder : public QObject
{
    Q_OBJECT

public:
    void wire()
    {
        CSwitchBoard *board = CSwitchBoard::instance();
        // Signal to signal: the board emits its own signal as soon as the feeder does, with no
        // slot between.
        QVERIFY(connect(this, &CFeeder::doSyncNow, board, &CSwitchBoard::doSyncNow));
        QVERIFY(connect(this, &CFeeder::doSyncNowDone, board, &CSwitchBoard::doSyncNowDone));
        QVERIFY(connect(this, &CFeeder::doGetNewBalancedRegServerURL, board,
            &CSwitchBoard::doGetNewBalancedRegServerURL));
    }

signals:
    void doSyncNow(bool);
    void doSyncNowDone();
    void doGetNewBalancedRegServerURL();
};

// A component that receives from the switchboard.
class CReceiver : public QObject
{
    Q_OBJECT

public:
    std::atomic<int> m_SyncNow {0};
    std::atomic<int> m_SyncNowTrue {0};
    std::atomic<int> m_Done {0};
    std::atomic<int> m_RegServer {0};
    std::atomic<QThread *> m_LastThread {nullptr};

    void wire()
    {
        CSwitchBoard *board = CSwitchBoard::instance();
        QVERIFY(connect(board, &CSwitchBoard::doSyncNow, this, &CReceiver::onSyncNow));
        QVERIFY(connect(board, &CSwitchBoard::doSyncNowDone, this, &CReceiver::onSyncNowDone));
        QVERIFY(connect(board, &CSwitchBoard::doGetNewBalancedRegServerURL, this,
            &CReceiver::onGetNewBalancedRegServerURL));
    }

public slots:
    void onSyncNow(bool now)
    {
        // Stored before the counters, and m_SyncNowTrue before m_SyncNow: a test that has waited
        // for a counter can then read the rest without waiting again.
        m_LastThread = QThread::currentThread();
        if (now)
            ++m_SyncNowTrue;
        ++m_SyncNow;
    }
    void onSyncNowDone()
    {
        m_LastThread = QThread::currentThread();
        ++m_Done;
    }
    void onGetNewBalancedRegServerURL()
    {
        m_LastThread = QThread::currentThread();
        ++m_RegServer;
    }
};

class TstSwitchBoard : public QObject
{
    Q_OBJECT

private slots:
    void oneParentlessInstance()
    {
        CSwitchBoard *board = CSwitchBoard::instance();
        QVERIFY(board);
        QCOMPARE(CSwitchBoard::instance(), board);
        QCOMPARE(board->parent(), nullptr);
    }

    void relaysToEveryReceiver()
    {
        CFeeder feeder;
        feeder.wire();
        CReceiver local;
        local.wire();
        CReceiver remote;
        remote.wire();
        CBasicThread thread(true, nullptr, "CRelayThread");
        // Moves the receiver into the thread after it was wired. This works because an automatic
        // connection picks direct or queued delivery at each emit.
        QVERIFY(thread.startThread(&remote));
        QSignalSpy boardSync(CSwitchBoard::instance(), &CSwitchBoard::doSyncNow);

        emit feeder.doSyncNow(true);
        // Same thread: delivered at once; other thread: queued into it.
        QCOMPARE(local.m_SyncNowTrue.load(), 1);
        QCOMPARE(local.m_LastThread.load(), QThread::currentThread());
        QTRY_COMPARE(remote.m_SyncNowTrue.load(), 1);
        QCOMPARE(remote.m_LastThread.load(), static_cast<QThread *>(&thread));
        QCOMPARE(boardSync.count(), 1);
        QCOMPARE(boardSync.first().first().toBool(), true);

        emit feeder.doSyncNow(false);
        // Waits for the total first; the count of true values must then still be 1, as this signal
        // carried false.
        QTRY_COMPARE(remote.m_SyncNow.load(), 2);
        QCOMPARE(remote.m_SyncNowTrue.load(), 1);

        emit feeder.doSyncNowDone();
        QCOMPARE(local.m_Done.load(), 1);
        QTRY_COMPARE(remote.m_Done.load(), 1);

        emit feeder.doGetNewBalancedRegServerURL();
        QCOMPARE(local.m_RegServer.load(), 1);
        QTRY_COMPARE(remote.m_RegServer.load(), 1);

        // Brings the receiver back to this thread before it is destroyed here.
        thread.exitThread(0, 1000, true);
        QCOMPARE(remote.thread(), QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TstSwitchBoard)
#include "tst_switchboard.moc"
