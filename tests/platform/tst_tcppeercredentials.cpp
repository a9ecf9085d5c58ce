/*
 * Opens real TCP connections within the test process, so the owner expected at the far end is the
 * process's own effective user. Each data row names a way of asking, which wayOf turns into one of
 * the static look-ups, all called with the server's end first and the peer's second. A peer that
 * is gone or never was must give -1. The loopback check works on addresses alone and needs no
 * socket.
 */
#include "system/linux/CTcpPeerCredentials.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// The result is signed and 64 bits wide, so -1 for "no owner" cannot collide with a 32-bit user
// id.
typedef std::function<qint64(const QHostAddress &, quint16, const QHostAddress &, quint16)> TLookUp;

TLookUp wayOf(const QString &way)
{
    if (way == QLatin1String("diagnostics"))
        return &CTcpPeerCredentials::peerUserIdByDiagnostics;
    if (way == QLatin1String("proc table"))
        return &CTcpPeerCredentials::peerUserIdByProcTable;
    // Every other name ends here, "both" from the tables as well as a misspelt one, so a new way
    // needs its own branch above.
    return &CTcpPeerCredentials::peerUserId;
}

} // namespace

// The owner of the other end of a TCP connection made on this machine, asked the ways the
// system offers, for the addresses a local peer may choose.
class TestTcpPeerCredentials : public QObject
{
    Q_OBJECT

private slots:
    void ownConnection_data();
    void ownConnection();
    void noSuchPeer_data();
    void noSuchPeer();
    void loopback_data();
    void loopback();
};

void TestTcpPeerCredentials::ownConnection_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    for (const char *way : {"diagnostics", "proc table", "both"}) {
        QTest::addRow("%s, 127.0.0.1", way) << way << "127.0.0.1"
                                            << "127.0.0.1"
                                            << "127.0.0.1";
        QTest::addRow("%s, from 127.4.5.6", way) << way << "127.0.0.1"
                                                 << "127.4.5.6"
                                                 << "127.0.0.1";
        QTest::addRow("%s, ::1", way) << way << "::1"
                                      << "::1"
                                      << "::1";
        // A server on every address sees IPv4 peers as IPv4-mapped IPv6 ones.
        QTest::addRow("%s, IPv4 to a dual-stack listener", way) << way << "any"
                                                                << "127.0.0.7"
                                                                << "127.0.0.1";
    }
}

void TestTcpPeerCredentials::ownConnection()
{
    QFETCH(QString, way);
    QFETCH(QString, listen);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QTcpServer server;
    const QHostAddress address
        = listen == QLatin1String("any") ? QHostAddress(QHostAddress::Any) : QHostAddress(listen);
    // Port 0 lets the system pick a free port, which serverPort() tells afterwards.
    if (!server.listen(address, 0))
        QSKIP("no such listener here (IPv6 off?)");
    QTcpSocket client;
    // Binding before connecting fixes the source address; otherwise the system would choose it and
    // the "from" column would have no effect.
    QVERIFY(client.bind(QHostAddress(from)));
    client.connectToHost(QHostAddress(to), server.serverPort());
    // The system completes the handshake from the listen queue, so this blocking wait succeeds in
    // one thread, before the server has taken the connection.
    QVERIFY(client.waitForConnected(10000));
    QVERIFY(server.waitForNewConnection(10000));
    // The socket is also a child of the server. Being declared later, it is destroyed first and
    // leaves its parent, so it is deleted once.
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    QVERIFY(accepted);
    // The server's view: its own end and the peer, as Qt tells them.
    const qint64 uid = wayOf(way)(
        accepted->localAddress(), accepted->localPort(), accepted->peerAddress(), accepted->peerPort());
    QCOMPARE(uid, qint64(::geteuid()));
}

void TestTcpPeerCredentials::noSuchPeer_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("closed");
    for (const char *way : {"diagnostics", "proc table", "both"}) {
        QTest::addRow("%s, a port nobody uses", way) << way << false;
        QTest::addRow("%s, a peer that went away", way) << way << true;
    }
}

void TestTcpPeerCredentials::noSuchPeer()
{
    QFETCH(QString, way);
    QFETCH(bool, closed);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server.serverPort());
    QVERIFY(client.waitForConnected(10000));
    QVERIFY(server.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    QVERIFY(accepted);
    // Read while the connection stands, because Qt resets the peer port when the socket closes.
    quint16 peerPort = accepted->peerPort();
    if (closed) {
        // The peer closes first: what is left of its end waits out the close, no process's any more.
        client.disconnectFromHost();
        // The retry runs the event loop, which the accepted socket needs to notice the client's
        // close.
        QTRY_COMPARE_WITH_TIMEOUT(accepted->state(), QAbstractSocket::UnconnectedState, 10000);
        accepted->close();
    } else {
        // A port of no socket at all.
        QTcpServer other;
        // Listening and closing yields a port that was free a moment ago. The first connection
        // stays open, so a look-up that matched the server's port alone would find the client's
        // owner and fail.
        QVERIFY(other.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        peerPort = other.serverPort();
        other.close();
    }
    QCOMPARE(wayOf(way)(QHostAddress(QStringLiteral("127.0.0.1")), server.serverPort(),
                 QHostAddress(QStringLiteral("127.0.0.1")), peerPort),
        qint64(-1));
}

void TestTcpPeerCredentials::loopback_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("127.200.1.2") << "127.200.1.2" << true;
    QTest::newRow("::1") << "::1" << true;
    QTest::newRow("::ffff:127.9.9.9") << "::ffff:127.9.9.9" << true;
    QTest::newRow("10.0.0.1") << "10.0.0.1" << false;
    QTest::newRow("::ffff:10.0.0.1") << "::ffff:10.0.0.1" << false;
    QTest::newRow("2001:db8::1") << "2001:db8::1" << false;
}

void TestTcpPeerCredentials::loopback()
{
    QFETCH(QString, address);
    QFETCH(bool, loopback);
    QCOMPARE(CTcpPeerCredentials::isLoopback(QHostAddress(address)), loopback);
}

// Sockets need an application object and its event loop, but no display.
QTEST_GUILESS_MAIN(TestTcpPeerCredentials)
#include "tst_tcppeercredentials.moc"
