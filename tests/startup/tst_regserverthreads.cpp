// The registration-server threads relay with the invitation sender it owns:
// requests reach the sender in its own thread, results come back in the GUI
// thread, the thread starts once and stops (by force when it does not end),
// and system events are handed on to the history as copies.
#include "EventsAndMessages/AEvent.h"
#include "RegClientSupport.h"
#include "RegServerCom/CInvitationSender.h"
#include "TestSupport.h"
#include "core/CRegServerThreads.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The relay with its sender and thread in view; the sender asks a scripted client,
// never a real registration server.
class TestRelay : public CRegServerThreads
{
public:
    TestRelay(QObject *parent, const QString &name)
        : CRegServerThreads(parent, name)
    {
        invitationSender()->setRegServerCom(&client);
    }
    CScriptedRegServerCom client;
    CInvitationSender *sender() const { return invitationSender(); }
    CInvitationSenderThread &thread() { return invitationSenderThread(); }
};

enum Request
{
    eInvitation,
    eEMail,
    eUserKicked,
    eDepotDataChanged,
    eSpaceDeleted,
    eDeleteInvitation,
    eRefuseInvitation,
    ePutOnHoldInvitation,
    eNewEMail
};

enum Result
{
    eInvitationResult,
    eNotificationResult,
    eEmailChangeResult
};

// Hands the sender work in its own thread, as its thread runs it.
template <class F> void runInSenderThread(TestRelay &relay, F work)
{
    QVERIFY(QMetaObject::invokeMethod(relay.sender(), work, Qt::QueuedConnection));
}

} // namespace

class TestRegServerThreads : public QObject
{
    Q_OBJECT

private slots:
    void requestsReachTheSenderThread_data();
    void requestsReachTheSenderThread();
    void resultsComeBackInTheGuiThread_data();
    void resultsComeBackInTheGuiThread();
    void startAndStop();
    void stopWhenTheThreadDoesNotEnd();
    void destroyedWhileRunning();
    void systemEventForHistory_data();
    void systemEventForHistory();
};

void TestRegServerThreads::requestsReachTheSenderThread_data()
{
    QTest::addColumn<int>("request");
    QTest::newRow("invitation") << int(eInvitation);
    QTest::newRow("notification e-mail") << int(eEMail);
    QTest::newRow("user kicked") << int(eUserKicked);
    QTest::newRow("depot data changed") << int(eDepotDataChanged);
    QTest::newRow("space deleted") << int(eSpaceDeleted);
    QTest::newRow("delete invitation") << int(eDeleteInvitation);
    QTest::newRow("refuse invitation") << int(eRefuseInvitation);
    QTest::newRow("put invitation on hold") << int(ePutOnHoldInvitation);
    QTest::newRow("new e-mail") << int(eNewEMail);
}

void TestRegServerThreads::requestsReachTheSenderThread()
{
    QFETCH(int, request);
    TestRelay relay(nullptr, QString());
    relay.start();
    QVERIFY(relay.isRunning());
    QCOMPARE(relay.sender()->thread(), static_cast<QThread *>(&relay.thread()));

    // The invitation record is handed over with one hold for the sender.
    InvitationInfo *info = new InvitationInfo;
    info->onEmitting(1);
    switch (Request(request)) {
    case eInvitation:
        emit relay.doSendInvitationToThread(CInvitationData(INV_TYPE_INVITE));
        break;
    case eEMail:
        emit relay.doSendEMail(3, 17);
        break;
    case eUserKicked:
        emit relay.doSendUserKickedToThread(CInvitationData(INV_TYPE_KICK), true);
        break;
    case eDepotDataChanged:
        // The space facade belongs to this thread, as in the program.
        CExternalSpaceController::instance();
        emit relay.doSendDepotDataChanged(1, 3, 3, QStringLiteral("https://h.example/dav"),
            QStringLiteral("u"), QStringLiteral("pw"), CNetworkSettings::TAuthentication(1), 2000);
        break;
    case eSpaceDeleted:
        emit relay.doSendSpaceDeletedToThread(
            QStringLiteral("anna::reg"), 3, QStringLiteral("Space"), QStringLiteral("GSID"));
        break;
    case eDeleteInvitation:
        emit relay.doDeleteInvitation(42);
        break;
    case eRefuseInvitation:
        emit relay.doRefuseInvitation(info);
        break;
    case ePutOnHoldInvitation:
        emit relay.doPutOnHoldInvitation(info);
        break;
    case eNewEMail:
        emit relay.doNewEMailToThread(QStringLiteral("anna@example.org"));
        break;
    }
    QTRY_COMPARE(relay.sender()->completedJobCount(), 1);
    const bool handedOver = request == eRefuseInvitation || request == ePutOnHoldInvitation;
    QCOMPARE(info->getConnectionCount(), handedOver ? 1 : 2);
    IGuardedEmit::deleteEvent(info);
    if (!handedOver)
        IGuardedEmit::deleteEvent(info);

    relay.onTermination();
    QVERIFY(!relay.isRunning());
}

void TestRegServerThreads::resultsComeBackInTheGuiThread_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QVariantList>("expected");
    QTest::newRow("invitation") << int(eInvitationResult)
                                << QVariantList {true, QVariant::fromValue(INV_TYPE_INVITE),
                                       QStringLiteral("bob"), QStringLiteral("bob@example.org"), 7u,
                                       QVariant::fromValue(CRightMap::ERightFlags()), QStringLiteral("reg"),
                                       5u, QStringLiteral("hello")};
    QTest::newRow("notification") << int(eNotificationResult)
                                  << QVariantList {qint32(-2), QStringLiteral("busy")};
    QTest::newRow("e-mail change") << int(eEmailChangeResult) << QVariantList {qint32(1)};
}

void TestRegServerThreads::resultsComeBackInTheGuiThread()
{
    QFETCH(int, result);
    QFETCH(QVariantList, expected);
    TestRelay relay(nullptr, QString());
    relay.start();
    QVERIFY(relay.isRunning());

    QThread *emittedIn = nullptr;
    QThread *relayedIn = nullptr;
    QVariantList received;
    auto record = [&](const QVariantList &arguments) {
        relayedIn = QThread::currentThread();
        received = arguments;
    };
    connect(&relay, &CRegServerThreads::doInvitationThreadResult, this,
        [&](bool success, EInvitationType type, QString user, QString email, quint32 space,
            CRightMap::ERightFlags rights, QString reg, quint32 local, QString message) {
            record({success, QVariant::fromValue(type), user, email, space, QVariant::fromValue(rights), reg,
                local, message});
        });
    connect(&relay, &CRegServerThreads::doNotificationThreadResult, this, [&](qint32 code, QString message) {
        record({code, message});
    });
    connect(
        &relay, &CRegServerThreads::doEmailChangeThreadResult, this, [&](qint32 code) { record({code}); });

    CInvitationSender *sender = relay.sender();
    runInSenderThread(relay, [&, sender] {
        emittedIn = QThread::currentThread();
        switch (Result(result)) {
        case eInvitationResult:
            emit sender->doSendInvitationResult(true, INV_TYPE_INVITE, QStringLiteral("bob"),
                QStringLiteral("bob@example.org"), 7, CRightMap::ERightFlags(), QStringLiteral("reg"), 5,
                QStringLiteral("hello"));
            break;
        case eNotificationResult:
            emit sender->doSendNotificationResult(-2, QStringLiteral("busy"));
            break;
        case eEmailChangeResult:
            emit sender->doEmailChangeResult(1);
            break;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(relayedIn != nullptr, 10000);
    QCOMPARE(emittedIn, static_cast<QThread *>(&relay.thread()));
    QCOMPARE(relayedIn, QCoreApplication::instance()->thread());
    QCOMPARE(received, expected);

    relay.onTermination();
}

void TestRegServerThreads::startAndStop()
{
    TestRelay relay(nullptr, QString());
    QSignalSpy started(&relay.thread(), &CBasicThread::threadStarted);
    QSignalSpy terminate(&relay, &CRegServerThreads::doTerminate);
    QSignalSpy forced(&relay.thread(), &CBasicThread::threadTerminated);

    // Stopping what never ran does nothing.
    relay.onTermination();
    QCOMPARE(terminate.count(), 0);
    QVERIFY(!relay.isRunning());

    relay.start();
    relay.start();
    QCOMPARE(started.count(), 1);
    QVERIFY(relay.isRunning());

    QElapsedTimer elapsed;
    elapsed.start();
    relay.onTermination();
    // The thread ended at once; the pause after it is kept all the same.
    QVERIFY2(elapsed.elapsed() >= CRegServerThreads::cTerminationPauseMs - 5,
        qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(terminate.count(), 1);
    QVERIFY(!relay.isRunning());
    QVERIFY(!relay.thread().QThread::isRunning());
    QCOMPARE(forced.count(), 0);
    // The sender is back in this thread while its own is down.
    QCOMPARE(relay.sender()->thread(), QThread::currentThread());

    relay.onTermination();
    QCOMPARE(terminate.count(), 1);

    // A later start runs the same sender again.
    CInvitationSender *sender = relay.sender();
    relay.start();
    QCOMPARE(started.count(), 2);
    QVERIFY(relay.isRunning());
    QCOMPARE(relay.sender(), sender);
    QCOMPARE(sender->thread(), static_cast<QThread *>(&relay.thread()));
    const int before = sender->completedJobCount();
    emit relay.doDeleteInvitation(1);
    QTRY_COMPARE(sender->completedJobCount(), before + 1);
    relay.onTermination();
    QCOMPARE(terminate.count(), 2);
    QVERIFY(!relay.isRunning());
}

void TestRegServerThreads::stopWhenTheThreadDoesNotEnd()
{
    TestRelay relay(nullptr, QString());
    QSignalSpy forced(&relay.thread(), &CBasicThread::threadTerminated);
    relay.start();
    QVERIFY(relay.isRunning());

    // A job that ignores every request to stop until it is let go. The flags
    // outlive the thread, which is ended by force inside the job.
    auto entered = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    runInSenderThread(relay, [entered, release] {
        *entered = true;
        while (!release->load())
            QThread::msleep(5);
    });
    QTRY_VERIFY_WITH_TIMEOUT(entered->load(), 10000);

    QElapsedTimer elapsed;
    elapsed.start();
    relay.onTermination();
    QVERIFY2(
        elapsed.elapsed() >= CRegServerThreads::cExitWaitMs + CRegServerThreads::cTerminationPauseMs - 10,
        qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!relay.isRunning());
    QVERIFY(!relay.thread().QThread::isRunning());
    QTRY_COMPARE(forced.count(), 1);
    QTRY_VERIFY(relay.thread().isTerminated());
    // The sender forgot the job loop that went with the thread.
    relay.sender()->setTerminated();

    // The relay starts again, and requests reach the sender.
    CInvitationSender *sender = relay.sender();
    const int before = sender->completedJobCount();
    relay.start();
    QVERIFY(relay.isRunning());
    emit relay.doNewEMailToThread(QStringLiteral("anna@example.org"));
    QTRY_COMPARE(sender->completedJobCount(), before + 1);
    release->store(true);
    relay.onTermination();
    QVERIFY(!relay.isRunning());
    QCOMPARE(forced.count(), 1);
}

void TestRegServerThreads::destroyedWhileRunning()
{
    auto relay = std::make_unique<TestRelay>(nullptr, QString());
    relay->start();
    QVERIFY(relay->isRunning());
    emit relay->doSendEMail(1, 2);
    // The sender goes only after its thread has ended.
    relay.reset();
}

void TestRegServerThreads::systemEventForHistory_data()
{
    QTest::addColumn<int>("receivers");
    QTest::newRow("nobody listens") << 0;
    QTest::newRow("one receiver") << 1;
    QTest::newRow("two receivers") << 2;
}

void TestRegServerThreads::systemEventForHistory()
{
    QFETCH(int, receivers);
    TestRelay relay(nullptr, QString());

    struct Received
    {
        AEvent *event = nullptr;
        int holders = 0;
        bool destroyed = false;
    };
    QList<std::shared_ptr<Received>> received;
    QObject context;
    for (int i = 0; i < receivers; ++i) {
        auto entry = std::make_shared<Received>();
        received << entry;
        connect(&relay, &CRegServerThreads::doSystemEventForHistory, &context, [entry](AEvent *event) {
            entry->event = event;
            entry->holders = event->getConnectionCount();
            QObject::connect(event, &QObject::destroyed, [entry] { entry->destroyed = true; });
        });
    }

    AEvent *event = new AEvent;
    event->setSpaceID(7);
    event->setGlobalSpaceID(QStringLiteral("GSID"));
    // One hold for the relay, one kept here.
    event->onEmitting(1);
    relay.onSystemEventForHistory(event);
    QCOMPARE(event->getConnectionCount(), 1);

    for (int i = 0; i < receivers; ++i) {
        const std::shared_ptr<Received> &entry = received.at(i);
        QVERIFY(entry->event);
        QVERIFY(entry->event != event);
        QCOMPARE(entry->event->getSpaceID(), 7u);
        QCOMPARE(entry->event->getGlobalSpaceID(), QStringLiteral("GSID"));
        // The relay's own hold and one per receiver.
        QCOMPARE(entry->holders, 1 + receivers);
        QVERIFY(!entry->destroyed);
    }
    for (int i = 0; i < receivers; ++i)
        IGuardedEmit::deleteEvent(received.at(i)->event);
    for (int i = 0; i < receivers; ++i)
        QVERIFY(received.at(i)->destroyed);
    IGuardedEmit::deleteEvent(event);
}

// A thread ended by force inside a glib dispatch leaves behind the source
// glib was dispatching (a cost of ending a thread by force). The test runs on
// Qt's own dispatcher, so that the leak checker stays strict for the rest.
int main(int argc, char **argv)
{
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    TestRegServerThreads test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_regserverthreads.moc"
