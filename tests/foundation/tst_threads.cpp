/*
 * Takes CBasicThread through its whole life: registering, starting with an event loop or a
 * one-shot body, suspending, failing with an exception, and the different ways to stop. The tests
 * judge it by its state, its signals, the place where the worker object lives and the log lines,
 * which LogCapture collects from all threads. Helper bodies either follow a stop request, ignore
 * it, or hold a thread at the end of its run. Stops have a grace time, so several tests measure
 * how long a call took. Started with a special argument, the same program plays the child process
 * for the last test.
 */
#include "threading/CBasicThread.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Every message logged while the tests run, from any thread, as
// "<type letter> <text>".
class LogCapture
{
public:
    // While installed, messages are only collected and not passed on to the previous handler,
    // which is kept for uninstall.
    static void install() { s_Previous = qInstallMessageHandler(&LogCapture::handler); }
    static void uninstall() { qInstallMessageHandler(s_Previous); }
    static void clear()
    {
        QMutexLocker locker(&s_Mutex);
        s_Lines.clear();
    }
    // Matches anywhere in the line, so the type letter can be part of the search: "W " finds the
    // warnings. The result is a copy, usable after the lock is gone.
    static QStringList matching(const QString &part)
    {
        QMutexLocker locker(&s_Mutex);
        QStringList found;
        for (const QString &line : qAsConst(s_Lines))
            if (line.contains(part))
                found << line;
        return found;
    }
    static int count(const QString &part) { return matching(part).size(); }

private:
    // Runs in whichever thread logs, hence the lock. Types other than warning and critical are all
    // filed under "D".
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        const char *letter = "D";
        if (type == QtWarningMsg)
            letter = "W";
        else if (type == QtCriticalMsg)
            letter = "C";
        QMutexLocker locker(&s_Mutex);
        s_Lines << QLatin1String(letter) + QLatin1Char(' ') + message;
    }

    static QMutex s_Mutex;
    static QStringList s_Lines;
    static QtMessageHandler s_Previous;
};

QMutex LogCapture::s_Mutex;
QStringList LogCapture::s_Lines;
QtMessageHandler LogCapture::s_Previous = nullptr;

// A thread whose one-shot body the test gives. The body is shared so that it
// outlives this object's destructor, which runs before the base class has
// stopped the thread.
class CTestThread : public CBasicThread
{
public:
    typedef std::function<int()> TBody;

    CTestThread(bool eventLoop, const char *name, TBody body = TBody())
        : CBasicThread(eventLoop, nullptr, name)
        , m_Body(std::make_shared<TBody>(std::move(body)))
    {
    }

    using CBasicThread::registerThread;
    using CBasicThread::unregisterThread;

    // The worker object the thread currently holds; null tells a test that it has been handed
    // back.
    QObject *impl() const { return m_Impl.loadAcquire(); }

protected:
    int runMethod() override
    {
        // The local copy keeps the function alive while it runs, even when m_Body is destroyed
        // meanwhile. An empty function falls through to the base class's own runMethod.
        const std::shared_ptr<TBody> body = m_Body;
        return *body ? (*body)() : CBasicThread::runMethod();
    }

private:
    std::shared_ptr<TBody> m_Body;
};

// The one-shot body of well-behaved work: steps until told to stop.
int pollingBody()
{
    // A stop request is noticed when the loop comes round, so this body ends within milliseconds
    // of it. checkSuspended is the point at which a requested suspension takes hold.
    while (CBasicThread::selfRunning()) {
        CBasicThread::checkSuspended();
        CBasicThread::msleep(1);
    }
    return 0;
}

// A body that ignores every request until the test releases it.
struct CStubbornBody
{
    // The body holds a pointer to this struct, so the struct has to be declared before the thread
    // that runs it and thereby outlive it. `entered` lets a test wait until the body really runs;
    // a stop before that would not meet a stubborn thread.
    std::atomic<bool> release {false};
    std::atomic<bool> entered {false};

    CTestThread::TBody body()
    {
        return [this] {
            entered = true;
            while (!release.load())
                CBasicThread::msleep(5);
            return 0;
        };
    }
};

// Holds a thread in the tail of its run(), after the base class has handed the work back: the
// thread stays there until a stop has waited well past its grace time, and notes whether it got
// through. The hold lives outside the thread object, which its destructor may take apart while
// the thread is still held.
struct CLeavingHold
{
    // Has to exceed the longest wait a stop is given in the test, the 1000 ms of exitThread, so
    // that the stop runs out of time while the thread is still held.
    static const int cHoldPastGraceMs = 1300;

    std::atomic<bool> entered {false};
    std::atomic<bool> stopping {false};
    std::atomic<bool> left {false};
    QElapsedTimer sinceStop;

    void startStop()
    {
        // The timer is not atomic. It is started before the flag is set, and hold() reads it only
        // once it has seen the flag.
        sinceStop.start();
        stopping = true;
    }
    void hold()
    {
        entered = true;
        // The order of the two conditions matters: as long as `stopping` is false, the short
        // circuit keeps this thread from touching a timer that may just be starting.
        while (!stopping.load() || sinceStop.elapsed() < cHoldPastGraceMs)
            CBasicThread::msleep(5);
        left = true;
    }
};

class CLeavingThread : public CTestThread
{
public:
    CLeavingThread(CLeavingHold *hold)
        : CTestThread(true, "CLeaving")
        , m_Hold(hold)
    {
    }

protected:
    void run() override
    {
        // Read before the base class runs. By the time that returns, the destructor may already
        // have taken this part of the object apart, and m_Hold could no longer be read.
        CLeavingHold *hold = m_Hold;
        CBasicThread::run();
        hold->hold();
    }

private:
    CLeavingHold *m_Hold;
};

enum ThrowKind
{
    eThrowCException,
    eThrowExpectedCException,
    eThrowNullCException,
    eThrowStd,
    eThrowInt,
    eThrowOther
};

// CException and its kin are thrown as pointers, the standard exception by value. The last case
// throws a double, which fits no handler for CException pointers, std::exception or int and so
// reaches the catch-all.
void throwKind(int kind)
{
    switch (kind) {
    case eThrowCException:
        throw new CException(
            __FUNCTION__, __FILE__, __LINE__, "worker failed", CCallStack(), nullptr, -1, -1, nullptr);
    case eThrowExpectedCException:
        // What the file system answers (a full disk, a file gone) is no fault of the program.
        throw new Exceptions::FileSystemException(
            __FUNCTION__, __FILE__, __LINE__, "disk said no", CCallStack(), nullptr, -1, -1, nullptr);
    case eThrowNullCException:
        // A null pointer still has the static type CException *, so it lands in the handler for
        // that type, which must cope without an object to read from.
        throw static_cast<CException *>(nullptr);
    case eThrowStd:
        throw std::runtime_error("standard failure");
    case eThrowInt:
        throw 5;
    default:
        throw 2.5;
    }
}

} // namespace

class CWorker : public QObject
{
    Q_OBJECT

public:
    std::atomic<QThread *> m_StartedIn {nullptr};
    // Starts at -2 because -1 is already the answer outside a CBasicThread; so "never ran" and
    // "ran in the main thread" stay apart.
    std::atomic<int> m_IdInside {-2};
    std::atomic<int> m_Pings {0};
    // A plain int is enough: it is set before the thread starts and only read afterwards. A
    // negative value means that nothing is thrown.
    int m_ThrowKind = -1;

public slots:
    void onStarted()
    {
        m_IdInside = CBasicThread::getCurrentThreadId();
        QV_LOG_DEBUG << "worker started";
        // Stored after the number and the log line. Tests wait for this pointer and then read the
        // other two at once, so moving it up would make them fail now and then.
        m_StartedIn = QThread::currentThread();
        if (m_ThrowKind >= 0)
            throwKind(m_ThrowKind);
    }
    void ping() { ++m_Pings; }
};

// Run as a child: a thread that gives up on an exception ends the process
// with -1 after logging its call stack.
static int terminateInThread(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CBasicThread::startup();
    CTestThread doomed(false, "CDoomedThread", [] {
        // Does not return; the return statement after it only gives the lambda the int result that
        // TBody asks for.
        std::terminate();
        return 0;
    });
    doomed.startThread();
    // Keeps the main thread busy until the other thread ends the process. Returning instead would
    // destroy `doomed` and end the child in the ordinary way.
    return app.exec();
}

class TstThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::install(); }
    void cleanupTestCase() { LogCapture::uninstall(); }
    void init()
    {
        LogCapture::clear();
        // Thread objects count from construction to destruction, so one left over by the test
        // before shows up here. Each test therefore needs its thread objects gone when it returns.
        QCOMPARE(CBasicThread::getThreadCount(), 0);
    }

    void mainThreadQueries()
    {
        QCOMPARE(CBasicThread::getCurrentThread(), nullptr);
        QCOMPARE(CBasicThread::getCurrentThreadId(), -1);
        QCOMPARE(QByteArray(CBasicThread::getCurrentThreadName()), QByteArray("MainThread"));
        // Outside a CBasicThread the static queries answer as for a running, unsuspended thread,
        // so code that polls selfRunning can be called from the main thread too. checkSuspended
        // alone complains, with one warning.
        QVERIFY(CBasicThread::selfRunning());
        QVERIFY(!CBasicThread::selfFinished());
        QVERIFY(!CBasicThread::selfTerminated());
        QVERIFY(!CBasicThread::selfSuspended());
        CBasicThread::checkSuspended();
        QCOMPARE(LogCapture::count(
                     QStringLiteral("W [ -1 : MainThread ] [ CBasicThread.cpp : ") // prefix of the warning
                     ),
            1);
        QCOMPARE(LogCapture::count(
                     QStringLiteral("CBasicThread::checkSuspended() called from a non suspendable Thread!")),
            1);
    }

    void namesAndNumbers()
    {
        CTestThread unnamed(true, nullptr);
        QCOMPARE(unnamed.getName(), QByteArray("CBasicThread"));
        CTestThread watchDog(true, "CWatchDogThread");
        QCOMPARE(watchDog.getName(), QByteArray("CWatchDogThread"));
        QCOMPARE(
            LogCapture::count(QStringLiteral("Thread ( %1 CWatchDogThread ) registering ... [ QThread(0x")
                                  .arg(watchDog.getId())),
            1);
        CBasicThread fromString(std::string("CStringNamed"), false);
        QCOMPARE(fromString.getName(), QByteArray("CStringNamed"));
        // The constructor registers a thread whether or not it is ever started: three objects,
        // count 3.
        QCOMPARE(CBasicThread::getThreadCount(), 3);

        // Numbers are never handed out twice, even after a thread object is gone.
        auto first = std::make_unique<CTestThread>(false, "A");
        auto second = std::make_unique<CTestThread>(false, "B");
        auto third = std::make_unique<CTestThread>(false, "C");
        // With n for the first, the second gets n+1 and the third n+2. The fourth gets n+3
        // although the first is gone by then, while the count goes from 3 to 6, down to 5 and up
        // to 6 again.
        QCOMPARE(second->getId(), first->getId() + 1);
        QCOMPARE(third->getId(), second->getId() + 1);
        first.reset();
        QCOMPARE(CBasicThread::getThreadCount(), 5);
        CTestThread fourth(false, "D");
        QCOMPARE(fourth.getId(), third->getId() + 1);
        QCOMPARE(CBasicThread::getThreadCount(), 6);
    }

    void registry()
    {
        CTestThread thread(false, "CRegistered");
        QVERIFY(CTestThread::unregisterThread(&thread));
        // The second removal finds nothing and says so instead of failing. The thread is then
        // registered again so that the wait below has an entry to look at.
        QVERIFY(!CTestThread::unregisterThread(&thread));
        QVERIFY(CTestThread::registerThread(&thread));
        // A thread that never ran counts as ended.
        CBasicThread::waitForAllThreads();
    }

    void slotSignatures_data()
    {
        QTest::addColumn<QByteArray>("signature");
        // moc lists a further signature for each default argument, so exitThread with its three
        // defaults appears four times. Calls by name need the exact form, with TThreadPriority
        // spelled as the typedef.
        for (const char *s :
            {"startThread(QObject*,TThreadPriority)", "startThread(QObject*)", "startThread()",
                "exitThread(int,ulong,bool)", "exitThread(int,ulong)", "exitThread(int)", "exitThread()",
                "terminateThread(int,bool)", "terminateThread(int)", "terminateThread()",
                "resumeThread(TThreadPriority)", "resumeThread()", "suspendThread(ulong)", "suspendThread()"})
            QTest::newRow(s) << QByteArray(s);
    }
    void slotSignatures()
    {
        QFETCH(QByteArray, signature);
        const QMetaObject &meta = CBasicThread::staticMetaObject;
        QVERIFY(meta.indexOfSlot(QMetaObject::normalizedSignature(signature.constData()).constData()) >= 0);
    }

    void eventLoopThread()
    {
        CTestThread thread(true, "CLoopThread");
        CWorker worker;
        // Connected while the worker still lives in this thread. startThread moves it, and as the
        // connection is automatic, onStarted then runs in the new thread.
        QVERIFY(connect(&thread, &CBasicThread::threadStarted, &worker, &CWorker::onStarted));
        QSignalSpy finished(&thread, &CBasicThread::threadFinished);

        QVERIFY(thread.isNotStarted());
        QVERIFY(thread.startThread(&worker, QThread::NormalPriority));
        // Started in the thread the object lives in: onStart ran within the call.
        QVERIFY(thread.isRunning());
        QTRY_COMPARE(worker.m_StartedIn.load(), static_cast<QThread *>(&thread));
        QCOMPARE(worker.m_IdInside.load(), int(thread.getId()));
        QCOMPARE(
            LogCapture::count(QStringLiteral("[ %1 : CLoopThread ] [ tst_threads.cpp").arg(thread.getId())),
            1);
        QCOMPARE(LogCapture::count(QStringLiteral(") moving impl ...")), 1);

        QVERIFY(!thread.startThread(&worker));
        // Counts the warnings of the whole test so far, so the refused second start must be the
        // only thing complained about.
        QCOMPARE(LogCapture::count(QStringLiteral("W ")), 1);
        QCOMPARE(
            LogCapture::count(QStringLiteral("Attempt to start a starting up or already running thread ...")),
            1);

        // The slots can be reached by name, queued, with the registered types.
        QVERIFY(QMetaObject::invokeMethod(
            &thread, "resumeThread", Qt::QueuedConnection, Q_ARG(TThreadPriority, QThread::HighPriority)));
        // The thread object itself lives in the test's thread, so the queued call runs only while
        // this macro processes events.
        QTRY_COMPARE(thread.priority(), QThread::HighPriority);

        thread.exitThread(0, 1000, true);
        // Asks QThread explicitly, because CBasicThread has an isRunning of its own that answers
        // from its recorded state. That state can change later than the platform thread does.
        QVERIFY(!thread.QThread::isRunning());
        // exitThread returns with the worker back in the caller's thread and no longer held, which
        // is what allows the caller to delete it or start again with it.
        QCOMPARE(worker.thread(), QThread::currentThread());
        QCOMPARE(thread.impl(), nullptr);
        QCOMPARE(LogCapture::count(QStringLiteral(") moving back impl ...")), 1);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(thread.isFinished());
        QCOMPARE(LogCapture::count(QStringLiteral("thread not finished after")), 0);

        // A restart keeps number and name.
        worker.m_StartedIn = nullptr;
        QVERIFY(thread.startThread(&worker));
        QTRY_COMPARE(worker.m_StartedIn.load(), static_cast<QThread *>(&thread));
        QCOMPARE(worker.m_IdInside.load(), int(thread.getId()));
        // All three arguments are passed because a call by name takes no defaults. It is carried
        // out during the wait for the second finished signal.
        QVERIFY(QMetaObject::invokeMethod(&thread, "exitThread", Qt::QueuedConnection, Q_ARG(int, 0),
            Q_ARG(ulong, 1000), Q_ARG(bool, true)));
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(worker.thread(), QThread::currentThread());
    }

    void oneShotThread()
    {
        std::atomic<int> runs {0};
        std::atomic<int> idInside {-2};
        // A QByteArray cannot be written in one thread and read in another without a lock, unlike
        // the atomics beside it.
        QByteArray nameInside;
        QMutex nameMutex;
        CTestThread thread(false, "COneShot", [&] {
            ++runs;
            idInside = CBasicThread::getCurrentThreadId();
            {
                QMutexLocker locker(&nameMutex);
                nameInside = CBasicThread::getCurrentThreadName();
            }
            return pollingBody();
        });
        QSignalSpy finished(&thread, &CBasicThread::threadFinished);
        // The second round starts the same object again; number, name and body have to survive the
        // first end.
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(thread.startThread());
            QTRY_COMPARE(runs.load(), round);
            QCOMPARE(idInside.load(), int(thread.getId()));
            {
                QMutexLocker locker(&nameMutex);
                QCOMPARE(nameInside, QByteArray("COneShot"));
            }
            thread.exitThread();
            QVERIFY(!thread.QThread::isRunning());
            QTRY_COMPARE(finished.count(), round);
            QVERIFY(thread.isFinished());
        }
        // Without a worker nothing is moved in or back.
        QCOMPARE(LogCapture::count(QStringLiteral("moving")), 0);
    }

    // Whoever hears of a thread's end finds it ended: a dialog that asks "still
    // running?" on that news (or on any event after it) must not be told yes.
    void endIsAnnouncedAfterTheStateIsSet()
    {
        CTestThread thread(false, "CAnnounced", [] { return 0; });
        // Plain variables will do: `this` is the context object of the connection, so the lambda
        // runs in the test's thread, while the macro below processes events.
        int heard = 0;
        bool finishedWhenHeard = false;
        bool runningWhenHeard = true;
        QVERIFY(connect(&thread, &CBasicThread::threadFinished, this, [&] {
            ++heard;
            finishedWhenHeard = thread.isFinished();
            runningWhenHeard = thread.isRunning();
        }));
        QVERIFY(thread.startThread());
        QTRY_COMPARE(heard, 1);
        QVERIFY(finishedWhenHeard);
        QVERIFY(!runningWhenHeard);
    }

    void defaultRunMethod()
    {
        // Uses the class itself, without a body of the test. The base runMethod logs one line and
        // returns, so the thread ends without being asked to.
        CBasicThread thread(false, nullptr, "CDefault");
        QSignalSpy finished(&thread, &CBasicThread::threadFinished);
        QVERIFY(thread.startThread());
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(LogCapture::count(QStringLiteral(" default runMethod called ...")), 1);
        QVERIFY(thread.isFinished());
    }

    // A thread that has left its loop but still runs its finished handlers (which
    // release what its worker made there) is not over yet: the stopper waits for
    // them before it may delete the worker. The handler holds the end until the
    // stopper has looked, at most for the bound; only a stopper that returns early
    // looks before the handler is done.
    void exitWaitsForFinishedHandlers_data()
    {
        QTest::addColumn<bool>("kill");
        QTest::newRow("kill after the wait") << true;
        QTest::newRow("no kill") << false;
    }
    void exitWaitsForFinishedHandlers()
    {
        QFETCH(bool, kill);
        CTestThread thread(true, "CEnding");
        CWorker worker;
        QVERIFY(connect(&thread, &CBasicThread::threadStarted, &worker, &CWorker::onStarted));
        std::atomic<bool> inEnd {false};
        std::atomic<bool> handlerDone {false};
        std::atomic<QThread *> handlerIn {nullptr};
        QSemaphore looked;
        // The direct connection runs the handler in the thread that emits the signal, the ending
        // one, and so holds up its end. The check of handlerIn confirms it.
        QVERIFY(connect(
            &thread, &QThread::finished, &worker,
            [&] {
                handlerIn = QThread::currentThread();
                inEnd = true;
                looked.tryAcquire(1, 1500);
                handlerDone = true;
            },
            Qt::DirectConnection));
        QVERIFY(thread.startThread(&worker));
        QTRY_COMPARE(worker.m_StartedIn.load(), static_cast<QThread *>(&thread));

        // The loop ends by itself, as when the worker's last event asks for it.
        thread.quit();
        QTRY_VERIFY(inEnd.load());
        // The wait is only 100 ms while the handler takes up to 1500 ms. A stopper that gave up
        // after its 100 ms would come back with handlerDone still false; one that waits for the
        // handlers comes back with true.
        thread.exitThread(0, 100, kill);
        // Read before the semaphore is released. The other way round, the handler could finish in
        // between and hide an early return.
        const bool doneWhenReturned = handlerDone.load();
        looked.release();
        QVERIFY(doneWhenReturned);
        QCOMPARE(handlerIn.load(), static_cast<QThread *>(&thread));
        // A wait of 0 ms does not block; it is true only if the thread has already ended.
        QVERIFY(thread.QThread::wait(0));
        QCOMPARE(worker.thread(), QThread::currentThread());
        QCOMPARE(thread.impl(), nullptr);
        // Neither cancelled in its end nor reported as left running.
        QCOMPARE(LogCapture::count(QStringLiteral("thread not finished after")), 0);
    }

    void exitBeforeStart()
    {
        CTestThread thread(false, "CNeverStarted");
        QElapsedTimer timer;
        timer.start();
        thread.exitThread(0, 5000, true);
        // The 5000 ms allowed must not be spent on a thread that never ran. Afterwards it counts
        // as finished, no longer as not started.
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(thread.isFinished());
    }

    // Stopping right after the start must never wait for a body that waits
    // for the stopper.
    void exitRightAfterStart_data()
    {
        QTest::addColumn<bool>("eventLoop");
        QTest::newRow("event loop") << true;
        QTest::newRow("one shot") << false;
    }
    void exitRightAfterStart()
    {
        QFETCH(bool, eventLoop);
        QElapsedTimer timer;
        timer.start();
        // Repeated with fresh objects because the stop may meet the thread before, during or after
        // its entry into run, and one try shows only one of these.
        for (int i = 0; i < 20; ++i) {
            CTestThread thread(eventLoop, "CShortLived", pollingBody);
            CWorker worker;
            QVERIFY(thread.startThread(&worker));
            thread.exitThread(0, 5000, false);
            QVERIFY(!thread.QThread::isRunning());
            QCOMPARE(worker.thread(), QThread::currentThread());
        }
        // The bound for all twenty rounds equals the wait allowed to one, so a single round that
        // uses up its 5000 ms fails the test.
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(LogCapture::count(QStringLiteral("thread not finished after")), 0);
    }

    void exceptionEndsOnlyItsThread_data()
    {
        QTest::addColumn<bool>("eventLoop");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("second");
        // `second` is the text expected in the second log line, or empty where only one line is
        // logged. Six kinds with both thread types give twelve rows.
        const struct
        {
            const char *name;
            int kind;
            const char *second;
        } kinds[] = {{"CException*", eThrowCException, "worker failed"},
            {"expected CException*", eThrowExpectedCException, "disk said no"},
            {"null CException*", eThrowNullCException, ""}, {"std::exception", eThrowStd, "standard failure"},
            {"int", eThrowInt, "catched int: 5"}, {"other", eThrowOther, ""}};
        for (bool eventLoop : {true, false})
            for (const auto &k : kinds)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(
                    QLatin1String(eventLoop ? "event loop" : "one shot"), QLatin1String(k.name))))
                    << eventLoop << k.kind << QString::fromLatin1(k.second);
    }
    void exceptionEndsOnlyItsThread()
    {
        QFETCH(bool, eventLoop);
        QFETCH(int, kind);
        QFETCH(QString, second);

        CTestThread sibling(true, "CSibling");
        CWorker siblingWorker;
        QVERIFY(sibling.startThread(&siblingWorker));

        CWorker worker;
        worker.m_ThrowKind = kind;
        // Used in the one-shot case, where the throw comes straight out of runMethod. With an
        // event loop the same slot is reached through threadStarted instead, so the exception
        // passes through exec.
        CTestThread thread(eventLoop, "CFailing", [&worker] {
            worker.onStarted();
            return 0;
        });
        if (eventLoop)
            QVERIFY(connect(&thread, &CBasicThread::threadStarted, &worker, &CWorker::onStarted));
        QSignalSpy finished(&thread, &CBasicThread::threadFinished);
        QVERIFY(thread.startThread(&worker));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(thread.isFinished());
        // No stop was called: the failing thread has to give the worker back by itself, or the
        // worker could not be destroyed here.
        QCOMPARE(worker.thread(), QThread::currentThread());

        const QString failed = QLatin1String(eventLoop ? "exec failed." : "runMethod failed.");
        // An expected condition ends the thread with Warnings, a fault with Critical lines.
        const QChar level = kind == eThrowExpectedCException ? QLatin1Char('W') : QLatin1Char('C');
        // The thread number in the pattern leaves out lines of the sibling and of the main thread.
        const QStringList critical
            = LogCapture::matching(QStringLiteral("%1 [ %2 : CFailing ]").arg(level).arg(thread.getId()));
        QVERIFY2(!critical.isEmpty(), "no critical line");
        QVERIFY(critical.first().contains(QStringLiteral("Failed to  ") + failed));
        // A caught double has nothing to show, so its one line ends with the general text. A null
        // CException pointer also gives one line. The others add a second line with the message,
        // for instance "catched int: 5".
        if (kind == eThrowOther) {
            QCOMPARE(critical.size(), 1);
            QVERIFY(critical.first().endsWith(QStringLiteral("Unkown exception.")));
        } else if (second.isEmpty()) {
            QCOMPARE(critical.size(), 1);
        } else {
            QCOMPARE(critical.size(), 2);
            QVERIFY2(critical.at(1).contains(second), qPrintable(critical.at(1)));
        }

        // The sibling still works.
        QVERIFY(sibling.isRunning());
        // Queued, so the ping is counted only if the sibling's event loop still turns.
        QVERIFY(QMetaObject::invokeMethod(&siblingWorker, "ping", Qt::QueuedConnection));
        QTRY_COMPARE(siblingWorker.m_Pings.load(), 1);
        sibling.exitThread();
    }

    void exitWithoutKillThenTerminate()
    {
        CStubbornBody stubbornBody;
        CTestThread thread(false, "CStubborn", stubbornBody.body());
        CWorker worker;
        QSignalSpy terminated(&thread, &CBasicThread::threadTerminated);
        QVERIFY(thread.startThread(&worker));
        QTRY_VERIFY(stubbornBody.entered.load());

        // With kill false, the stop gives up after 300 ms and leaves the thread running. It still
        // lets go of the worker, so impl() is null although the thread counts as running.
        thread.exitThread(0, 300, false);
        QCOMPARE(LogCapture::count(QStringLiteral(
                     "thread not finished after  300  msecs , caller has to terminate thread !!!")),
            1);
        QVERIFY(thread.isRunning());
        QCOMPARE(thread.impl(), nullptr);
        QVERIFY(thread.QThread::isRunning());

        QElapsedTimer timer;
        timer.start();
        thread.terminateThread(-1, true);
        // terminateThread first gives the thread its grace time and cancels it only then. The
        // lower bound of 900 ms shows that the grace was kept, with some room for timer
        // inaccuracy.
        QVERIFY(timer.elapsed() >= 900);
        QVERIFY(!thread.QThread::isRunning());
        QCOMPARE(LogCapture::count(QStringLiteral(") setting terminated flag ...")), 1);
        // The call returns once the platform thread is gone; signal and state follow when this
        // thread processes its events, hence the polling.
        QTRY_COMPARE(terminated.count(), 1);
        QTRY_VERIFY(thread.isTerminated());
        stubbornBody.release = true;
    }

    void exitWithKill()
    {
        CStubbornBody stubbornBody;
        CTestThread thread(false, "CStubborn", stubbornBody.body());
        QSignalSpy finished(&thread, &CBasicThread::threadFinished);
        QSignalSpy terminated(&thread, &CBasicThread::threadTerminated);
        QVERIFY(thread.startThread());
        QTRY_VERIFY(stubbornBody.entered.load());
        // The same stop as above but with kill true: the 200 ms pass in vain, and the thread is
        // then cancelled within the call.
        thread.exitThread(0, 200, true);
        QVERIFY(!thread.QThread::isRunning());
        QTRY_COMPARE(terminated.count(), 1);
        // As the platform reported it: finished first, then terminated.
        QCOMPARE(finished.count(), 1);
        QTRY_VERIFY(thread.isTerminated());
        stubbornBody.release = true;
    }

    void terminateWithoutWait()
    {
        CStubbornBody stubbornBody;
        CTestThread thread(false, "CStubborn", stubbornBody.body());
        QSignalSpy terminated(&thread, &CBasicThread::threadTerminated);
        QVERIFY(thread.startThread());
        QTRY_VERIFY(stubbornBody.entered.load());
        // Returns without waiting for the end. As the body never looks at a request, only the
        // cancellation can end this thread.
        thread.terminateThread(-1, false);
        // Unchanged until the platform's notice reaches this thread.
        QVERIFY(thread.isRunning());
        QTRY_COMPARE(terminated.count(), 1);
        QTRY_VERIFY(thread.isTerminated());
        QTRY_VERIFY(!thread.QThread::isRunning());
        stubbornBody.release = true;
    }

    void terminateCooperativeOneShot()
    {
        CTestThread thread(false, "CPolite", pollingBody);
        QSignalSpy finished(&thread, &CBasicThread::threadFinished);
        QSignalSpy terminated(&thread, &CBasicThread::threadTerminated);
        QVERIFY(thread.startThread());
        QElapsedTimer timer;
        timer.start();
        thread.terminateThread(-1, true);
        // The polling body sees the request and returns within the grace time, so nothing is
        // cancelled: finished arrives, terminated does not.
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(!thread.QThread::isRunning());
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(terminated.count(), 0);
    }

    void destructorTerminatesStubbornThread()
    {
        CStubbornBody stubbornBody;
        QElapsedTimer timer;
        {
            // The inner scope makes the destructor run between the start of the timer and its
            // check. Nobody stops the thread first, so the destructor has to wait out the grace
            // time and cancel it.
            CTestThread thread(false, "CStubborn", stubbornBody.body());
            QVERIFY(thread.startThread());
            QTRY_VERIFY(stubbornBody.entered.load());
            timer.start();
        }
        QVERIFY(timer.elapsed() >= 900);
        QCOMPARE(LogCapture::count(QStringLiteral(") unregistering ...")), 1);
        stubbornBody.release = true;
    }

    void suspendAndResume()
    {
        std::atomic<int> ticks {0};
        CTestThread thread(false, "CSuspendable", [&ticks] {
            while (CBasicThread::selfRunning()) {
                CBasicThread::checkSuspended();
                ++ticks;
                CBasicThread::msleep(1);
            }
            return 0;
        });
        QSignalSpy suspended(&thread, &CBasicThread::threadSuspended);
        QSignalSpy resumed(&thread, &CBasicThread::threadResumed);
        QVERIFY(thread.startThread());
        // Past 2 ticks the body has called checkSuspended several times with no request pending,
        // which the next check relies on.
        QTRY_VERIFY(ticks.load() > 2);
        // checkSuspended without a request neither logs nor changes anything.
        QCOMPARE(LogCapture::count(QStringLiteral(") suspending ...")), 0);

        thread.suspendThread();
        // Requests are counted: two need two resumes. The thread still stops only once, so there
        // is one signal and one log line of each kind.
        thread.suspendThread();
        QTRY_VERIFY(thread.isSuspended());
        QCOMPARE(suspended.count(), 1);
        QCOMPARE(LogCapture::count(QStringLiteral(") suspending ...")), 1);
        QCOMPARE(LogCapture::count(QStringLiteral(") setting suspended flag ...")), 1);

        // One of two requests withdrawn: still held, but the priority is set.
        thread.resumeThread(QThread::HighPriority);
        QCOMPARE(thread.priority(), QThread::HighPriority);
        QVERIFY(thread.isSuspended());
        QCOMPARE(resumed.count(), 0);

        // Read while the thread is held, so the value stands still; a higher one later proves that
        // the body runs again.
        const int frozen = ticks.load();
        thread.resumeThread();
        QCOMPARE(resumed.count(), 1);
        QVERIFY(thread.isRunning());
        QTRY_VERIFY(ticks.load() > frozen);

        // A resume without a request is refused, so it cannot swallow the next one.
        thread.resumeThread();
        QCOMPARE(resumed.count(), 1);
        QCOMPARE(LogCapture::count(QStringLiteral("resume without a suspension request")), 1);
        // Had the refused resume taken the count to -1, this request would only bring it back to 0
        // and the thread would run on.
        thread.suspendThread(20);
        QTRY_VERIFY(thread.isSuspended());
        QCOMPARE(suspended.count(), 2);
        thread.resumeThread();
        QVERIFY(thread.isRunning());

        thread.exitThread();
        QVERIFY(!thread.QThread::isRunning());
    }

    void terminateSuspendedThread()
    {
        CTestThread thread(false, "CSuspended", pollingBody);
        QSignalSpy terminated(&thread, &CBasicThread::threadTerminated);
        QVERIFY(thread.startThread());
        thread.suspendThread();
        QTRY_VERIFY(thread.isSuspended());
        // The thread sits in the wait inside checkSuspended and does not poll selfRunning, so here
        // a body that is otherwise cooperative does get cancelled.
        thread.terminateThread(-1, true);
        QVERIFY(!thread.QThread::isRunning());
        QTRY_COMPARE(terminated.count(), 1);
        // The suspension lock and condition survived the cancelled wait.
        thread.resumeThread();
        // If the cancelled thread had left the suspension lock held, these calls would hang rather
        // than fail a comparison.
        thread.suspendThread();
        thread.resumeThread();
    }

    // A thread that has given its work back is never cancelled, whichever stop meets it still
    // leaving its run after the grace time: the stop waits for it (and says so), a stop that does
    // not wait leaves it to end by itself.
    void leavingThreadIsWaitedFor_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("waits");
        QTest::newRow("destructor") << QStringLiteral("destructor") << true;
        QTest::newRow("exit with kill") << QStringLiteral("exit") << true;
        QTest::newRow("terminate and wait") << QStringLiteral("terminate") << true;
        QTest::newRow("terminate without wait") << QStringLiteral("terminate no wait") << false;
        QTest::newRow("kill all") << QStringLiteral("kill all") << true;
    }
    void leavingThreadIsWaitedFor()
    {
        QFETCH(QString, stop);
        QFETCH(bool, waits);
        CLeavingHold hold;
        // On the heap because the destructor row deletes it in the middle of the test. The pointer
        // is then set to null, which makes the delete at the end do nothing.
        auto *thread = new CLeavingThread(&hold);
        CWorker worker;
        QVERIFY(connect(thread, &CBasicThread::threadStarted, &worker, &CWorker::onStarted));
        QSignalSpy terminated(thread, &CBasicThread::platformTerminated);
        QVERIFY(thread->startThread(&worker));
        QTRY_COMPARE(worker.m_StartedIn.load(), static_cast<QThread *>(thread));

        // The loop ends by itself; the work is handed back and the thread is held leaving.
        thread->quit();
        QTRY_VERIFY(hold.entered.load());
        // The worker is back while the thread is still held, so a stop now meets a thread that has
        // nothing left to give up but has not ended.
        QTRY_COMPARE(worker.thread(), QThread::currentThread());
        QVERIFY(thread->isLeaving());
        QVERIFY(thread->QThread::isRunning());

        // Called right before the stop, since the 1300 ms of the hold count from here. Started
        // earlier, the hold could end before the stop's 1000 ms are over.
        hold.startStop();
        if (stop == QLatin1String("destructor")) {
            delete thread;
            thread = nullptr;
        } else if (stop == QLatin1String("exit")) {
            thread->exitThread(0, 1000, true);
        } else if (stop == QLatin1String("terminate")) {
            thread->terminateThread(-1, true);
        } else if (stop == QLatin1String("terminate no wait")) {
            thread->terminateThread(-1, false);
        } else {
            CBasicThread::killAllThreads(0, true);
        }
        if (waits) {
            // The hold sets `left` as its last step. Finding it set right after the call proves
            // that the stop waited, and the single log line that it did so beyond the grace time.
            QVERIFY(hold.left.load());
            QCOMPARE(LogCapture::count(QStringLiteral("still leaving its run after the grace time")), 1);
        } else {
            // Nobody waited, so the thread is still held at this point and leaves about 1300 ms
            // after startStop. The long limit only matters when it never does.
            QTRY_VERIFY_WITH_TIMEOUT(hold.left.load(), 20000);
        }
        if (thread) {
            QVERIFY(thread->QThread::wait(20000));
            QVERIFY(!thread->isLeaving());
        }
        // No row may end in a cancellation, not even the one in which the thread object is already
        // gone; the spy keeps its count regardless.
        QCOMPARE(terminated.count(), 0);
        delete thread;
    }

    void killAllWithoutWait()
    {
        CTestThread loop(true, "CLoop");
        CWorker worker;
        CTestThread oneShot(false, "COneShot", pollingBody);
        QVERIFY(loop.startThread(&worker));
        QVERIFY(oneShot.startThread());
        QTRY_VERIFY(loop.QThread::isRunning() && oneShot.QThread::isRunning());
        CBasicThread::killAllThreads(0, false);
        // The state is set within the call, while the threads themselves may still be on their way
        // out. Their end and the return of the worker are therefore polled for.
        QVERIFY(oneShot.isTerminated());
        QTRY_VERIFY(!loop.QThread::isRunning() && !oneShot.QThread::isRunning());
        QTRY_COMPARE(worker.thread(), QThread::currentThread());
    }

    void killAllWithWait()
    {
        CStubbornBody stubbornBody;
        std::atomic<bool> innerDone {false};
        std::atomic<bool> creatorEntered {false};
        CTestThread loop(true, "CLoop");
        CWorker worker;
        // Creates and destroys a thread object while it winds down: the
        // registry lock must be free then.
        CTestThread creator(false, "CCreator", [&innerDone, &creatorEntered] {
            creatorEntered = true;
            // Returns when killAllThreads asks for the stop, so the inner thread object registers
            // and unregisters while that call is still waiting. If it held the registry lock, this
            // thread would block and innerDone would stay false.
            pollingBody();
            {
                CTestThread inner(false, "CInner");
            }
            innerDone = true;
            return 0;
        });
        CTestThread stubborn(false, "CStubborn", stubbornBody.body());
        QSignalSpy loopTerminated(&loop, &CBasicThread::threadTerminated);
        QSignalSpy creatorTerminated(&creator, &CBasicThread::threadTerminated);
        QSignalSpy stubbornTerminated(&stubborn, &CBasicThread::threadTerminated);
        QVERIFY(loop.startThread(&worker));
        QVERIFY(creator.startThread());
        QVERIFY(stubborn.startThread());
        QTRY_VERIFY(creatorEntered.load() && stubbornBody.entered.load());

        QElapsedTimer timer;
        timer.start();
        CBasicThread::killAllThreads(0, true);
        const qint64 elapsed = timer.elapsed();
        QVERIFY(elapsed >= 900);
        // The stubborn thread uses up the grace time, the other two end within it. The upper bound
        // catches waits that add up thread by thread.
        QVERIFY(elapsed < 3000);
        QVERIFY(innerDone.load());
        QVERIFY(!loop.QThread::isRunning());
        QVERIFY(!creator.QThread::isRunning());
        QVERIFY(!stubborn.QThread::isRunning());
        QTRY_COMPARE(stubbornTerminated.count(), 1);
        // Only the thread that ignored the request was cancelled; the loop and the creator ended
        // by themselves.
        QCOMPARE(loopTerminated.count(), 0);
        QCOMPARE(creatorTerminated.count(), 0);
        stubbornBody.release = true;
    }

    void waitForAll()
    {
        CBasicThread::waitForAllThreads(); // nothing registered
        std::atomic<bool> release {false};
        std::atomic<int> done {0};
        auto body = [&] {
            while (!release.load())
                CBasicThread::msleep(1);
            {
                CTestThread inner(false, "CInner");
            }
            ++done;
            return 0;
        };
        // Registered but never started; the wait must pass over it instead of waiting for an end
        // that will not come.
        CTestThread idle(false, "CIdle");
        CTestThread first(false, "CFirst", body);
        CTestThread second(false, "CSecond", body);
        QVERIFY(first.startThread());
        QVERIFY(second.startThread());
        // Set before the wait, which blocks this thread; nobody else could release the bodies
        // afterwards.
        release = true;
        CBasicThread::waitForAllThreads();
        QCOMPARE(done.load(), 2);
    }

    void terminateHandlerEndsProcess()
    {
        QProcess child;
        // Starts this same program again; main sees the argument and goes to terminateInThread
        // instead of the tests.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--terminate-in-thread")});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // A process hands on only the low eight bits of its exit code, so -1 arrives as 255.
        // NormalExit shows that the process left by an exit and not by the signal of an abort.
        QCOMPARE(child.exitCode(), 255);
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("Callstack for")), qPrintable(err));
        QVERIFY(err.contains(QStringLiteral("CDoomedThread")));
    }
};

int main(int argc, char **argv)
{
    // Checked before Qt Test gets the arguments, as it would reject an option it does not know.
    if (argc > 1 && qstrcmp(argv[1], "--terminate-in-thread") == 0)
        return terminateInThread(argc, argv);
    QCoreApplication app(argc, argv);
    TstThreads threads;
    return QTest::qExec(&threads, argc, argv);
}

#include "tst_threads.moc"
