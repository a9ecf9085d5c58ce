// The socket API's links up to the supervisor: the pushing protocol handlers sign on and off at
// the registry handed in (the supervisor in the program), each for what it passes on, and without
// one they register nowhere and say so; the daemon control asks the watcher control handed in for
// the watch list again.
#include "EventsAndMessages/CFSEventControlCommand.h"
#include "EventsAndMessages/CFSNotification.h"
#include "QV2Interfaces/IApiHandlerRegistry.h"
#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IFSEventControlCommandConsumer.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IFSNotificationProducer.h"
#include "QV2Interfaces/IWatcherControl.h"
#include "TestSupport.h"
#include "ipcChannel/CApiConfig.h"
#include "socketApi/CEventProtocolHandler.h"
#include "socketApi/CFSNotificationProtocolHandler.h"
#include "socketApi/CMacFSEventsControlCommandProtocolHandler.h"

#include <QStringList>
#include <QtTest>

#include <memory>

namespace {

// Records every call as "<what><+|->" with the object that signed, and answers as told.
class CRecordingRegistry : public IApiHandlerRegistry
{
public:
    // The interface pointer is turned into the QObject behind it before it is noted, because the
    // test later compares that address with the handler's own. The other overrides do the same
    // with their interface's accessor.
    bool registerUserEventConsumer(IEventConsumer *c) override
    {
        return note("userevent+", c->getIEventConsumer());
    }
    bool unregisterUserEventConsumer(IEventConsumer *c) override
    {
        return note("userevent-", c->getIEventConsumer());
    }
    bool registerEventConsumer(IEventConsumer *c) override { return note("event+", c->getIEventConsumer()); }
    bool unregisterEventConsumer(IEventConsumer *c) override
    {
        return note("event-", c->getIEventConsumer());
    }
    bool registerNotificationProducer(IFSNotificationProducer *p) override
    {
        return note("producer+", p->getIFSNotificationProducer());
    }
    bool unregisterNotificationProducer(IFSNotificationProducer *p) override
    {
        return note("producer-", p->getIFSNotificationProducer());
    }
    bool registerNotificationConsumer(IFSNotificationConsumer *c) override
    {
        return note("consumer+", c->getIFSNotificationConsumer());
    }
    bool unregisterNotificationConsumer(IFSNotificationConsumer *c) override
    {
        return note("consumer-", c->getIFSNotificationConsumer());
    }
    bool registerFSEventControlCommandConsumer(IFSEventControlCommandConsumer *c) override
    {
        return note("control+", c->getIFSEventControlCommandConsumer());
    }
    bool unregisterFSEventControlCommandConsumer(IFSEventControlCommandConsumer *c) override
    {
        return note("control-", c->getIFSEventControlCommandConsumer());
    }

    QStringList calls;
    // Runs in step with calls until a test clears calls alone; signers then still holds the
    // objects from before and after the clearing.
    QList<QObject *> signers;
    // What every sign-on and sign-off returns; the tests below leave it true, so the handlers see
    // a registry that accepts them.
    bool answer = true;

private:
    // Appends to both lists in the order of arrival, so a comparison with calls also checks the
    // order in which a handler signs on or off.
    bool note(const char *what, QObject *signer)
    {
        calls << QString::fromLatin1(what);
        signers << signer;
        return answer;
    }
};

// Counts the requests and acts on none of them, so a test can tell a resent watch list from a
// started daemon.
class CRecordingWatcherControl : public IWatcherControl
{
public:
    void resendWatchList() override { ++resent; }
    void startDaemonIfDown() override { ++started; }
    // Reports a listening daemon whatever the name, so no test here depends on a running one.
    bool isDaemonListening(const QString &) override { return true; }

    int resent = 0;
    int started = 0;
};

// The kinds travel through the data tables as int, which is why the rows cast them and make()
// takes an int.
enum EHandler
{
    eEvents,
    eNotificationServer,
    eNotificationClient,
    eControl
};

} // namespace

class TstHandlerRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void signsOnAndOff_data();
    void signsOnAndOff();
    void withoutARegistry_data();
    void withoutARegistry();
    void takeBackOnlyTheOwnRegistry();
    void drainedQueueResendsTheWatchList_data();
    void drainedQueueResendsTheWatchList();

private:
    // The pointer returned is borrowed: m_Handler owns the handler, and the next make() or
    // cleanup() destroys it.
    CProtocolHandler *make(int kind);

    // The handlers are given raw pointers to these two configurations. Members are destroyed in
    // reverse order of declaration, so m_Handler, declared last, goes before the configurations it
    // was built with.
    std::unique_ptr<CApiConfig> m_Server;
    std::unique_ptr<CApiConfig> m_Client;
    std::unique_ptr<CProtocolHandler> m_Handler;
};

void TstHandlerRegistry::initTestCase()
{
    m_Server = std::make_unique<CApiConfig>(QString());
    m_Server->m_IsServer = true;
    m_Client = std::make_unique<CApiConfig>(QString());
    m_Client->m_IsServer = false;
}

// Runs after each data row, also after a failed one. The recorders live on the stack of the test
// functions while the handed-in pointers are static state, so both are cleared here before the
// next row starts.
void TstHandlerRegistry::cleanup()
{
    m_Handler.reset();
    IApiHandlerRegistry::handIn(nullptr);
    IWatcherControl::handIn(nullptr);
}

CProtocolHandler *TstHandlerRegistry::make(int kind)
{
    switch (kind) {
    case eEvents:
        m_Handler = std::make_unique<CEventProtocolHandler>(nullptr, m_Server.get(), nullptr);
        break;
    case eNotificationServer:
        m_Handler = std::make_unique<CFSNotificationProtocolHandler>(nullptr, m_Server.get(), nullptr);
        break;
    case eNotificationClient:
        m_Handler = std::make_unique<CFSNotificationProtocolHandler>(nullptr, m_Client.get(), nullptr);
        break;
    // eControl has no case of its own and lands here, as would any value outside the enum.
    default:
        m_Handler
            = std::make_unique<CMacFSEventsControlCommandProtocolHandler>(nullptr, m_Client.get(), nullptr);
        break;
    }
    return m_Handler.get();
}

// The expected lists are compared whole, so a row fixes the order of the calls as well as their
// number: events sign on as "event+" first and "userevent+" second.
void TstHandlerRegistry::signsOnAndOff_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("onCalls");
    QTest::addColumn<QStringList>("offCalls");

    QTest::newRow("events") << int(eEvents) << QStringList {"event+", "userevent+"}
                            << QStringList {"event-", "userevent-"};
    QTest::newRow("notifications, server")
        << int(eNotificationServer) << QStringList {"consumer+"} << QStringList {"consumer-"};
    QTest::newRow("notifications, client")
        << int(eNotificationClient) << QStringList {"producer+"} << QStringList {"producer-"};
    // As a producer too: the watchers then announce every watched folder again.
    QTest::newRow("daemon control") << int(eControl) << QStringList {"control+", "producer+"}
                                    << QStringList {"control-", "producer-"};
}

// The registry has to be handed in before initialize(), which does the signing on; finalize()
// signs off again while the registry is still in scope.
void TstHandlerRegistry::signsOnAndOff()
{
    QFETCH(int, kind);
    QFETCH(QStringList, onCalls);
    QFETCH(QStringList, offCalls);

    CRecordingRegistry registry;
    IApiHandlerRegistry::handIn(&registry);
    CProtocolHandler *handler = make(kind);
    QVERIFY(handler->initialize());
    QCOMPARE(registry.calls, onCalls);
    // Cleared between the two halves so that offCalls is compared with the sign-offs alone.
    registry.calls.clear();
    QVERIFY(handler->finalize());
    QCOMPARE(registry.calls, offCalls);
    // signers was not cleared, so this covers both halves: for the daemon control two sign-ons and
    // two sign-offs, all four by the handler itself and not by some helper object.
    for (QObject *signer : qAsConst(registry.signers))
        QCOMPARE(signer, static_cast<QObject *>(handler));
}

void TstHandlerRegistry::withoutARegistry_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("opens");
    // An empty text means that the row makes no claim about the log.
    QTest::addColumn<QString>("logged");

    // The pushing channels still open: they carry nothing until a supervisor is there.
    QTest::newRow("events") << int(eEvents) << true << "failed to register events";
    QTest::newRow("notifications, server")
        << int(eNotificationServer) << true << "no supervisor to register with";
    QTest::newRow("notifications, client")
        << int(eNotificationClient) << true << "no supervisor to register with";
    // The control channel is of no use without the watchers behind it.
    QTest::newRow("daemon control") << int(eControl) << false << "";
}

void TstHandlerRegistry::withoutARegistry()
{
    QFETCH(int, kind);
    QFETCH(bool, opens);
    QFETCH(QString, logged);

    // Shows that no registry is left over from an earlier row or test; with one in place the rest
    // would prove nothing.
    QCOMPARE(IApiHandlerRegistry::current(), nullptr);
    // Has to exist before initialize() runs, since that is the call whose message is looked for.
    TestSupport::LogCapture log;
    CProtocolHandler *handler = make(kind);
    QCOMPARE(handler->initialize(), opens);
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
    // Called for the handler that did not open as well; its result is left unchecked because the
    // rows differ in what was opened.
    handler->finalize();
}

// takeBack() clears the current registry only if it is the one named. Here second has replaced
// first, so taking back first changes nothing, and taking back second leaves none.
void TstHandlerRegistry::takeBackOnlyTheOwnRegistry()
{
    CRecordingRegistry first;
    CRecordingRegistry second;
    IApiHandlerRegistry::handIn(&first);
    IApiHandlerRegistry::handIn(&second);
    IApiHandlerRegistry::takeBack(&first);
    QCOMPARE(IApiHandlerRegistry::current(), &second);
    IApiHandlerRegistry::takeBack(&second);
    QCOMPARE(IApiHandlerRegistry::current(), nullptr);
}

void TstHandlerRegistry::drainedQueueResendsTheWatchList_data()
{
    QTest::addColumn<bool>("handedIn");
    QTest::addColumn<int>("resent");
    QTest::newRow("watcher control handed in") << true << 1;
    QTest::newRow("none") << false << 0;
}

// Fills the queue past its limit, drains it and counts the requests for the watch list. The row
// without a watcher control shows that draining also works when there is nobody to ask.
void TstHandlerRegistry::drainedQueueResendsTheWatchList()
{
    QFETCH(bool, handedIn);
    QFETCH(int, resent);

    CRecordingRegistry registry;
    // Needed even though its records are not looked at: without a registry the daemon control does
    // not open and the QVERIFY on initialize() would fail.
    IApiHandlerRegistry::handIn(&registry);
    CRecordingWatcherControl control;
    if (handedIn)
        IWatcherControl::handIn(&control);
    // The static cast holds because make(eControl) builds exactly this type.
    auto *handler = static_cast<CMacFSEventsControlCommandProtocolHandler *>(make(eControl));
    QVERIFY(handler->initialize());
    int rescans = 0;
    connect(handler, &CMacFSEventsControlCommandProtocolHandler::newFSNotification, this,
        [&rescans](CFSNotification *n) {
            ++rescans;
            // The receiving slot disposes of the notification, through deleteEvent and not with a
            // plain delete.
            IGuardedEmit::deleteEvent(n);
        });
    // One command more than the queue holds: it is dropped, and once the queue has drained the
    // watch list goes out again.
    for (quint32 i = 1; i <= CMacFSEventsControlCommandProtocolHandler::cQueueLimit + 1; ++i)
        handler->onControlCommand(CFSEventControlCommand::mkAddWatcher(i, QStringLiteral("/s")));
    // Checked before anything is taken out: the one notification comes from the overflow, not from
    // the draining.
    QCOMPARE(rescans, 1);
    // Each call takes one command. The loop above offered cQueueLimit + 1 and one was dropped, so
    // cQueueLimit calls empty the queue.
    for (quint32 i = 0; i < CMacFSEventsControlCommandProtocolHandler::cQueueLimit; ++i) {
        QByteArray out;
        handler->process(out);
    }
    QCOMPARE(control.resent, resent);
    // Asking for the list again must not start the daemon as a side effect.
    QCOMPARE(control.started, 0);
    QVERIFY(handler->finalize());
}

QTEST_GUILESS_MAIN(TstHandlerRegistry)
#include "tst_handlerregistry.moc"
