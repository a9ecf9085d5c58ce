// The forwarding proxy the two-device scenarios put in front of a depot: it passes each piece
// of a request and of its answer on at once, both ways (every socket it holds without Nagle's
// delay, which would hold a piece back for the other side's delayed acknowledgement), keeps a
// request that arrives before its upstream connection stands, drops every connection
// when its mode changes, and types the answers to one object's GETs as a web page, every other
// answer on the connection passed as it came.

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
    void namedObjectIsServedPageTyped();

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

void TstE2EDepotProxy::namedObjectIsServedPageTyped()
{
    m_Proxy->servePageTyped("blob");
    QVERIFY(connectThrough());
    // One kept-alive connection: a listing, the object, its HEAD, another object, a range of the
    // object; the depot's answers in pieces that end inside heads and chunks.
    QByteArray requests;
    for (const char *line : {"PROPFIND /d/ HTTP/1.1", "GET /d/blob HTTP/1.1", "HEAD /d/blob HTTP/1.1",
             "GET /d/blobs/other HTTP/1.1", "GET /d/blob HTTP/1.1\r\nRange: bytes=3-"})
        requests += QByteArray(line) + "\r\nHost: 127.0.0.1\r\n\r\n";
    m_Client->write(requests);
    QByteArray passed;
    QTRY_COMPARE_WITH_TIMEOUT((passed += m_DepotEnd->readAll()), requests, cBoundMs);

    const QByteArray listing = "HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\n"
                               "Transfer-Encoding: chunked\r\n\r\n"
                               "1d\r\nContent-Type: in the body\r\n\r\n\r\n0\r\n\r\n";
    const QByteArray object = "<p \x01\x02\r\n\r\nrest";
    const auto answer = [](const QByteArray &status, const QByteArray &body, bool withBody) {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nContent-Type: application/octet-stream\r\nETag: \"1\"\r\n\r\n" + (withBody ? body : "");
    };
    const auto typed = [](const QByteArray &status, const QByteArray &body, bool withBody) {
        return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nETag: \"1\"\r\n\r\n" + (withBody ? body : "");
    };
    const QByteArray answers = listing + answer("200 OK", object, true) + answer("200 OK", object, false)
        + answer("200 OK", object, true) + answer("206 Partial Content", object.mid(3), true);
    const QByteArray expected = listing + typed("200 OK", object, true) + answer("200 OK", object, false)
        + answer("200 OK", object, true) + typed("206 Partial Content", object.mid(3), true);
    QByteArray received;
    for (int at = 0; at < answers.size(); at += 13) {
        m_DepotEnd->write(answers.mid(at, 13));
        QVERIFY(m_DepotEnd->waitForBytesWritten(cBoundMs));
        QTest::qWait(1);
        received += m_Client->readAll();
    }
    QTRY_COMPARE_WITH_TIMEOUT((received += m_Client->readAll()), expected, cBoundMs);
    QCOMPARE(m_Proxy->pageTypedAnswers(), 2);
}

QTEST_GUILESS_MAIN(TstE2EDepotProxy)
#include "tst_e2edepotproxy.moc"
