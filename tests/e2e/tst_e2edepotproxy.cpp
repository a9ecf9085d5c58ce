// The forwarding proxy the two-device scenarios put in front of a depot: it passes each piece
// of a request and of its answer on at once, both ways (every socket it holds without Nagle's
// delay, which would hold a piece back for the other side's delayed acknowledgement), keeps a
// request that arrives before its upstream connection stands, and drops every connection
// when its mode changes.

#include "DepotProxySupport.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

const int cBoundMs = 10000;

} // namespace

class TstE2EDepotProxy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void piecesPassAtOnceBothWays_data();
    void piecesPassAtOnceBothWays();
    void modeChangeDropsConnections();

private:
    // The client's connection through the proxy and the depot's end of it.
    bool connectThrough();

    QTcpServer m_Depot;
    std::unique_ptr<CDepotProxy> m_Proxy;
    std::unique_ptr<QTcpSocket> m_Client;
    QPointer<QTcpSocket> m_DepotEnd;
};

void TstE2EDepotProxy::init()
{
    QVERIFY(m_Depot.listen(QHostAddress::LocalHost, 0));
    m_Proxy = std::make_unique<CDepotProxy>();
    QVERIFY(m_Proxy->start(m_Depot.serverPort()));
}

void TstE2EDepotProxy::cleanup()
{
    m_Client.reset();
    m_Proxy.reset();
    if (m_DepotEnd)
        delete m_DepotEnd.data();
    m_Depot.close();
}

bool TstE2EDepotProxy::connectThrough()
{
    m_Client = std::make_unique<QTcpSocket>();
    m_Client->connectToHost(QHostAddress::LocalHost, m_Proxy->port());
    if (!QTest::qWaitFor([this] { return m_Client->state() == QAbstractSocket::ConnectedState; }, cBoundMs))
        return false;
    if (!QTest::qWaitFor([this] { return m_Depot.hasPendingConnections(); }, cBoundMs))
        return false;
    m_DepotEnd = m_Depot.nextPendingConnection();
    // The proxy's two sockets for this client: the accepted one and its own to the depot.
    return QTest::qWaitFor([this] { return m_Proxy->openSocketCount() == 2; }, cBoundMs);
}

void TstE2EDepotProxy::piecesPassAtOnceBothWays_data()
{
    QTest::addColumn<bool>("beforeUpstream");
    // Written while connecting: it may reach the proxy before the proxy's upstream connection stands.
    QTest::newRow("request written while connecting") << true;
    QTest::newRow("request on a standing connection") << false;
}

void TstE2EDepotProxy::piecesPassAtOnceBothWays()
{
    QFETCH(bool, beforeUpstream);
    const QByteArray head = "PUT /a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\n";
    const QByteArray body = "body";
    QByteArray request;
    if (beforeUpstream) {
        m_Client = std::make_unique<QTcpSocket>();
        m_Client->connectToHost(QHostAddress::LocalHost, m_Proxy->port());
        m_Client->write(head);
        QVERIFY(QTest::qWaitFor([this] { return m_Depot.hasPendingConnections(); }, cBoundMs));
        m_DepotEnd = m_Depot.nextPendingConnection();
        QTRY_COMPARE_WITH_TIMEOUT(m_Proxy->openSocketCount(), 2, cBoundMs);
    } else {
        QVERIFY(connectThrough());
        m_Client->write(head);
    }
    QVERIFY(m_DepotEnd);
    QCOMPARE(m_Proxy->lowDelaySocketCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT((request += m_DepotEnd->readAll()), head, cBoundMs);
    // The body as a piece of its own, as an HTTP client sends it after the head.
    m_Client->write(body);
    QTRY_COMPARE_WITH_TIMEOUT((request += m_DepotEnd->readAll()), head + body, cBoundMs);

    const QByteArray answerHead = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n";
    QByteArray answer;
    m_DepotEnd->write(answerHead);
    QTRY_COMPARE_WITH_TIMEOUT((answer += m_Client->readAll()), answerHead, cBoundMs);
    m_DepotEnd->write("ok");
    QTRY_COMPARE_WITH_TIMEOUT((answer += m_Client->readAll()), answerHead + "ok", cBoundMs);
    QCOMPARE(m_Proxy->lowDelaySocketCount(), 2);
}

void TstE2EDepotProxy::modeChangeDropsConnections()
{
    QVERIFY(connectThrough());
    QCOMPARE(m_Proxy->lowDelaySocketCount(), 2);
    m_Proxy->setMode(CDepotProxy::e503);
    QCOMPARE(m_Proxy->openSocketCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_Client->state(), QAbstractSocket::UnconnectedState, cBoundMs);
}

QTEST_GUILESS_MAIN(TstE2EDepotProxy)
#include "tst_e2edepotproxy.moc"
