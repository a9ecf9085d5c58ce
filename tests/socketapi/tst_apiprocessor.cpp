#include "ipcChannel/CApiConfig.h"
#include "socketApi/CApiProcessor.h"
#include "socketApi/CProtocolHandler.h"

#include <QSignalSpy>
#include <QtTest>

// Stands in for the login handler: it can ask its processor to switch, as a login does.
class TSwitchingHandler : public CProtocolHandler
{
    Q_OBJECT

public:
    Q_INVOKABLE TSwitchingHandler(const CChannelConfig *channelConfig, const CApiConfig *portConfig,
        AChannelPeer *peer, QObject *parent)
        : CProtocolHandler(channelConfig, portConfig, peer, parent)
    {
    }
    Q_INVOKABLE TSwitchingHandler(
        const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer)
        : CProtocolHandler(channelConfig, portConfig, peer, nullptr)
    {
    }
    void process(const QByteArray &in, QByteArray &out) override
    {
        ++s_Requests;
        out = "handled:" + in;
    }
    void process(QByteArray &out) override { out = "pushed"; }
    void ask(const CChannelConfig *config, bool authenticated)
    {
        emit switchToChannelConfig(config, authenticated);
    }

    static int s_Requests;

signals:
    void switchToChannelConfig(const CChannelConfig *channelConfig, bool authenticated);
};

int TSwitchingHandler::s_Requests = 0;

// The channel processor: keep-alive on both sides, the switch from login to the provider and its
// gate, the echoing default, the errors that end a channel.
class TestApiProcessor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pingsCountUntilTheLinkIsLost_data();
    void pingsCountUntilTheLinkIsLost();
    void serverAnswersPingItself();
    void switchGate_data();
    void switchGate();
    void switchToNothing();
    void severalProvidersKeepTheHandler();
    void finalizeTwice();
    void keepAliveWords_data();
    void keepAliveWords();

private:
    CChannelConfig *group(const char *name, const QStringList &providers);
    std::unique_ptr<CApiConfig> m_Config;
};

void TestApiProcessor::init()
{
    CApiProcessor::setProviderOverride(
        QStringLiteral("authentication"), &TSwitchingHandler::staticMetaObject);
    TSwitchingHandler::s_Requests = 0;
    m_Config.reset(new CApiConfig(QString()));
    m_Config->m_PingInterval = 1;
}

void TestApiProcessor::cleanup()
{
    CApiProcessor::setProviderOverride(QStringLiteral("authentication"), nullptr);
    m_Config.reset();
}

CChannelConfig *TestApiProcessor::group(const char *name, const QStringList &providers)
{
    auto *config = new CChannelConfig;
    config->m_Name = QString::fromLatin1(name);
    config->m_ProtocolHandlers = providers;
    m_Config->m_ChannelConfigs.insert(config->m_Name, config);
    return config;
}

void TestApiProcessor::pingsCountUntilTheLinkIsLost_data()
{
    QTest::addColumn<int>("maxPending");
    QTest::addColumn<int>("lostAtTick");
    QTest::newRow("default 6") << 6 << 8;
    QTest::newRow("0") << 0 << 2;
    QTest::newRow("1") << 1 << 3;
}

void TestApiProcessor::pingsCountUntilTheLinkIsLost()
{
    QFETCH(int, maxPending);
    QFETCH(int, lostAtTick);
    m_Config->m_MaxPendingPings = quint32(maxPending);
    m_Config->m_IsServer = false;
    CApiProcessor processor(7, group("a", {QStringLiteral("x")}), m_Config.get(), nullptr, nullptr);
    QVERIFY(processor.initialize());
    QSignalSpy errors(&processor, &CApiProcessor::error);
    QList<QByteArray> sent;
    connect(&processor, &CApiProcessor::dataAvailable, this, [&](qint64 bytes, quint32 id) {
        QCOMPARE(bytes, 4);
        QCOMPARE(id, 7u);
        QByteArray out;
        processor.process(out);
        sent.append(out);
    });
    // A pong in between starts the count again, answering the last ping or not.
    for (int tick = 1; tick <= 3; ++tick)
        QMetaObject::invokeMethod(&processor, "onPingEvent", Qt::DirectConnection);
    processor.process(QByteArrayLiteral("PoNg"));
    QCOMPARE(processor.unansweredPings(), 0);
    errors.clear();
    for (int tick = 1; tick <= lostAtTick; ++tick) {
        QMetaObject::invokeMethod(&processor, "onPingEvent", Qt::DirectConnection);
        QCOMPARE(errors.count(), tick == lostAtTick ? 1 : 0);
    }
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("connection lost"));
    QCOMPARE(errors.at(0).at(1).toUInt(), 7u);
    QCOMPARE(sent.size(), 3 + lostAtTick);
    for (const QByteArray &packet : qAsConst(sent))
        QCOMPARE(packet, QByteArrayLiteral("ping"));
}

void TestApiProcessor::serverAnswersPingItself()
{
    CApiProcessor processor(1, nullptr, m_Config.get(), nullptr, nullptr);
    QVERIFY(processor.initialize());
    QByteArray out;
    processor.process(QByteArrayLiteral("PING"), out);
    QCOMPARE(out, QByteArrayLiteral("pong"));
    QCOMPARE(TSwitchingHandler::s_Requests, 0);
    processor.process(QByteArrayLiteral("pingx"), out);
    QCOMPARE(out, QByteArrayLiteral("handled:pingx"));
    QCOMPARE(TSwitchingHandler::s_Requests, 1);
}

void TestApiProcessor::switchGate_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QByteArray>("socketType");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QByteArray>("handlerClass");
    const QString none;
    QTest::newRow("server, logged in")
        << true << true << "nosuch" << QByteArray("local") << none << QByteArray("CProtocolHandler");
    QTest::newRow("server, no login")
        << true << false << "nosuch" << QByteArray("local") << QStringLiteral("authentication failue")
        << QByteArray("TSwitchingHandler");
    QTest::newRow("server, no login, tcp")
        << true << false << "nosuch" << QByteArray("tcp") << QStringLiteral("authentication failue")
        << QByteArray("TSwitchingHandler");
    QTest::newRow("server, no login, to login again")
        << true << false << "authentication" << QByteArray("local") << none
        << QByteArray("TSwitchingHandler");
    QTest::newRow("client, no login")
        << false << false << "nosuch" << QByteArray("tcp") << none << QByteArray("CProtocolHandler");
}

void TestApiProcessor::switchGate()
{
    QFETCH(bool, server);
    QFETCH(bool, authenticated);
    QFETCH(QString, provider);
    QFETCH(QByteArray, socketType);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, handlerClass);
    m_Config->m_IsServer = server;
    m_Config->m_SocketType = socketType == "tcp" ? CSocketBase::eTcpSocket : CSocketBase::eLocalSocket;
    CChannelConfig *target = group("target", {provider});
    CApiProcessor processor(2, nullptr, m_Config.get(), nullptr, nullptr);
    QVERIFY(processor.initialize());
    auto *login = qobject_cast<TSwitchingHandler *>(processor.currentHandler());
    QVERIFY(login);
    QSignalSpy errors(&processor, &CApiProcessor::error);
    QSignalSpy switched(&processor, &CApiProcessor::switchToChannelConfig);
    login->ask(target, authenticated);
    QCOMPARE(processor.getCurrentChannelConfig(), target);
    if (!refusal.isEmpty()) {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), refusal);
        QCOMPARE(processor.currentHandler(), login);
        QVERIFY(!processor.hasSwitchedToProvider());
        return;
    }
    QCOMPARE(errors.count(), 0);
    QCOMPARE(switched.count(), 1);
    QVERIFY(processor.currentHandler() != login);
    QCOMPARE(QByteArray(processor.currentHandler()->metaObject()->className()), handlerClass);
    QCOMPARE(processor.hasSwitchedToProvider(), provider != QLatin1String("authentication"));
    // The handler that asked stays alive until the processor goes.
    QCOMPARE(login->parent(), &processor);
    QByteArray out;
    processor.process(QByteArrayLiteral("<x/>"), out);
    if (handlerClass == "CProtocolHandler")
        QCOMPARE(out, QByteArrayLiteral("<x/>"));
}

void TestApiProcessor::switchToNothing()
{
    m_Config->m_IsServer = true;
    CApiProcessor processor(3, group("a", {QStringLiteral("x")}), m_Config.get(), nullptr, nullptr);
    QVERIFY(processor.initialize());
    QSignalSpy errors(&processor, &CApiProcessor::error);
    qobject_cast<TSwitchingHandler *>(processor.currentHandler())->ask(nullptr, true);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("invailed config"));
    QVERIFY(!processor.getCurrentChannelConfig());
}

void TestApiProcessor::severalProvidersKeepTheHandler()
{
    CApiProcessor processor(4, nullptr, m_Config.get(), nullptr, nullptr);
    QVERIFY(processor.initialize());
    CProtocolHandler *login = processor.currentHandler();
    QSignalSpy errors(&processor, &CApiProcessor::error);
    qobject_cast<TSwitchingHandler *>(login)->ask(
        group("two", {QStringLiteral("query"), QStringLiteral("event")}), true);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(processor.currentHandler(), login);
}

void TestApiProcessor::finalizeTwice()
{
    CApiProcessor processor(5, nullptr, m_Config.get(), nullptr, nullptr);
    QVERIFY(processor.initialize());
    QPointer<CProtocolHandler> handler = processor.currentHandler();
    QVERIFY(processor.finalize());
    QVERIFY(!processor.currentHandler());
    QVERIFY(processor.finalize());
    QSignalSpy errors(&processor, &CApiProcessor::error);
    QByteArray out;
    processor.process(QByteArrayLiteral("x"), out);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("No protocol handler initialized."));
    // A finalized channel asked for output has none to give: no error for that.
    processor.process(out);
    QCOMPARE(errors.count(), 1);
    QVERIFY(out.isEmpty());
    processor.process(QByteArrayLiteral("x"));
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("Nonexistent protocol handler."));
    // Deleted later, from the event loop.
    QVERIFY(handler);
    QTRY_VERIFY(!handler);
}

void TestApiProcessor::keepAliveWords_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("pong");
    QTest::newRow("pong") << QByteArray("pong") << true;
    QTest::newRow("PONG") << QByteArray("PONG") << true;
    QTest::newRow("zero tail") << QByteArray("pOnG\0more", 9) << true;
    QTest::newRow("longer") << QByteArray("pongs") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestApiProcessor::keepAliveWords()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, pong);
    QCOMPARE(CApiProcessor::isKeepAlive(packet, "pong"), pong);
}

QTEST_GUILESS_MAIN(TestApiProcessor)
#include "tst_apiprocessor.moc"
