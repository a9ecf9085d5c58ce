/*
 * Checks how CSocketBase turns Qt's error, state and TLS values into its own numbers, and how it
 * behaves when its device is missing, of the wrong kind or already destroyed. The translation
 * tests are mostly tables: Qt Test runs a slot once for each row that the slot with the added
 * "_data" has filled in. The other slots put a wrapper on the stack around a socket from the heap,
 * so who deletes the socket, and when, matters in each of them. No test here needs a listening
 * peer.
 */
#include "ipcChannel/CSocketBase.h"
#include "threading/CException.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

// The socket wrapper: its translations of Qt's values and its answers to misuse.
class TestSocketWrapper : public QObject
{
    Q_OBJECT

private slots:
    void errorTexts_data();
    void errorTexts();
    void localErrors_data();
    void localErrors();
    void abstractErrors_data();
    void abstractErrors();
    void states_data();
    void states();
    void sslValues();
    void nullDeviceIsInvalid();
    void wrongDeviceKindIsInvalid();
    void unconnectedSocketsAreValid();
    void tcpPortZeroThrows();
    void udpConnectDoesNothing();
    void deviceDestroyedElsewhere();
    void secondFinalize();
};

void TestSocketWrapper::errorTexts_data()
{
    // QFETCH looks a column up by this name and type, so a rename here has to be repeated in
    // errorTexts().
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "eConnectionRefused";
    QTest::newRow("1") << 1 << "ePeerClosed";
    // Code 6 is the unknown error itself. The rows 11 and -1 lie just outside 0 to 10 and must
    // give the same text instead of reading past a table.
    QTest::newRow("6") << 6 << "eUnknownError";
    QTest::newRow("9") << 9 << "eSslError";
    QTest::newRow("10") << 10 << "eAddressInUse";
    QTest::newRow("11") << 11 << "eUnknownError";
    QTest::newRow("-1") << -1 << "eUnknownError";
}

void TestSocketWrapper::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(CSocketBase::SocketErrorToString(code), text);
}

void TestSocketWrapper::localErrors_data()
{
    QTest::addColumn<int>("qt");
    QTest::addColumn<int>("mapped");
    // The columns are plain int, so Qt's enumerators are cast here and cast back in localErrors().
    QTest::newRow("refused") << int(QLocalSocket::ConnectionRefusedError) << 0;
    QTest::newRow("peer closed") << int(QLocalSocket::PeerClosedError) << 1;
    QTest::newRow("not found") << int(QLocalSocket::ServerNotFoundError) << 2;
    // The numbers are not simply carried over: Qt's SocketResourceError is 4 and becomes 3, its
    // SocketTimeoutError is 5 and becomes 4.
    QTest::newRow("resources") << int(QLocalSocket::SocketResourceError) << 3;
    QTest::newRow("timeout") << int(QLocalSocket::SocketTimeoutError) << 4;
    QTest::newRow("connection") << int(QLocalSocket::ConnectionError) << 5;
    // An access error and an unknown one both become 6, so the mapped value cannot be turned back
    // into Qt's.
    QTest::newRow("access") << int(QLocalSocket::SocketAccessError) << 6;
    QTest::newRow("unknown") << int(QLocalSocket::UnknownSocketError) << 6;
}

void TestSocketWrapper::localErrors()
{
    QFETCH(int, qt);
    QFETCH(int, mapped);
    QCOMPARE(int(CSocketBase::fromLocalSocketError(QLocalSocket::LocalSocketError(qt))), mapped);
}

void TestSocketWrapper::abstractErrors_data()
{
    QTest::addColumn<int>("qt");
    QTest::addColumn<int>("mapped");
    QTest::newRow("refused") << int(QAbstractSocket::ConnectionRefusedError) << 0;
    QTest::newRow("remote closed") << int(QAbstractSocket::RemoteHostClosedError) << 1;
    QTest::newRow("host not found") << int(QAbstractSocket::HostNotFoundError) << 2;
    QTest::newRow("network") << int(QAbstractSocket::NetworkError) << 5;
    QTest::newRow("address not available") << int(QAbstractSocket::SocketAddressNotAvailableError) << 6;
    // Two different proxy failures share 7, while a proxy that wants authentication keeps its own
    // number, 8.
    QTest::newRow("proxy refused") << int(QAbstractSocket::ProxyConnectionRefusedError) << 7;
    QTest::newRow("proxy protocol") << int(QAbstractSocket::ProxyProtocolError) << 7;
    QTest::newRow("proxy auth") << int(QAbstractSocket::ProxyAuthenticationRequiredError) << 8;
    QTest::newRow("handshake") << int(QAbstractSocket::SslHandshakeFailedError) << 9;
    QTest::newRow("in use") << int(QAbstractSocket::AddressInUseError) << 10;
}

void TestSocketWrapper::abstractErrors()
{
    QFETCH(int, qt);
    QFETCH(int, mapped);
    QCOMPARE(int(CSocketBase::fromAbstractSocketError(QAbstractSocket::SocketError(qt))), mapped);
}

void TestSocketWrapper::states_data()
{
    QTest::addColumn<int>("qt");
    QTest::addColumn<int>("mapped");
    QTest::newRow("unconnected") << int(QAbstractSocket::UnconnectedState) << 0;
    // Qt counts host lookup as 1 and connecting as 2, the wrapper has them as 6 and 1. Passing
    // Qt's number through unmapped would report a lookup as connecting.
    QTest::newRow("lookup") << int(QAbstractSocket::HostLookupState) << 6;
    QTest::newRow("connecting") << int(QAbstractSocket::ConnectingState) << 1;
    QTest::newRow("connected") << int(QAbstractSocket::ConnectedState) << 2;
    QTest::newRow("bound") << int(QAbstractSocket::BoundState) << 7;
    // Listening comes out as 0, the same as unconnected, so the mapped state does not tell the two
    // apart.
    QTest::newRow("listening") << int(QAbstractSocket::ListeningState) << 0;
    QTest::newRow("closing") << int(QAbstractSocket::ClosingState) << 5;
}

void TestSocketWrapper::states()
{
    QFETCH(int, qt);
    QFETCH(int, mapped);
    // Each row is checked as a TCP or UDP state first. Lookup, bound and listening have no
    // counterpart in QLocalSocket, so the second comparison leaves those rows out.
    QCOMPARE(int(CSocketBase::fromAbstractSocketState(QAbstractSocket::SocketState(qt))), mapped);
    // The local socket's states share Qt's numbers for the ones it has.
    if (qt == QAbstractSocket::ConnectingState || qt == QAbstractSocket::ConnectedState
        || qt == QAbstractSocket::ClosingState || qt == QAbstractSocket::UnconnectedState)
        QCOMPARE(int(CSocketBase::fromLocalSocketState(QLocalSocket::LocalSocketState(qt))), mapped);
}

void TestSocketWrapper::sslValues()
{
    QCOMPARE(int(CSocketBase::fromSslError(QSslError::NoError)), 0);
    QCOMPARE(int(CSocketBase::fromSslError(QSslError::HostNameMismatch)), 22);
    QCOMPARE(int(CSocketBase::fromSslError(QSslError::NoSslSupport)), 24);
    QCOMPARE(int(CSocketBase::fromSslError(QSslError::UnspecifiedError)), 23);
    // A blacklisted certificate has no number of its own here and shares 23 with the unspecified
    // error.
    QCOMPARE(int(CSocketBase::fromSslError(QSslError::CertificateBlacklisted)), 23);
    QCOMPARE(int(CSocketBase::fromSslMode(QSslSocket::UnencryptedMode)), 0);
    QCOMPARE(int(CSocketBase::fromSslMode(QSslSocket::SslClientMode)), 1);
    QCOMPARE(int(CSocketBase::fromSslMode(QSslSocket::SslServerMode)), 2);
}

void TestSocketWrapper::nullDeviceIsInvalid()
{
    CSocketBase wrapper(nullptr, CSocketBase::eLocalSocket);
    // The spy is attached after construction, so it counts only what the calls below emit.
    QSignalSpy errors(&wrapper, &CSocketBase::error);
    QVERIFY(!wrapper.isValid());
    QCOMPARE(wrapper.getState(), CSocketBase::eUnconnected);
    wrapper.flush();
    // isValid(), getState() and flush() together must give exactly three errors. Another call
    // above this line that reports an error would change the number.
    QCOMPARE(errors.count(), 3);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("internal Error: Socket invailed"));
    // The signal carries the text first and the code second. The spy stores both as QVariant, so
    // the enum is taken out by its type.
    QCOMPARE(errors.at(0).at(1).value<CSocketBase::TSocketError>(), CSocketBase::eUnknownError);
}

void TestSocketWrapper::wrongDeviceKindIsInvalid()
{
    // An unwired wrapper does not watch its device: the device outlives it here.
    auto *tcp = new QTcpSocket();
    {
        // The device exists and works, but a QTcpSocket is no QLocalSocket: validity depends on
        // the kind and the class agreeing.
        CSocketBase asLocal(tcp, CSocketBase::eLocalSocket);
        QVERIFY(!asLocal.isValid());
    }
    delete tcp;
    auto *other = new QTcpSocket();
    {
        // The cast forces in a kind that the wrapper must turn down, although the device itself is
        // a good TCP socket.
        CSocketBase unknownKind(other, CSocketBase::TSocketType(7));
        QVERIFY(!unknownKind.isValid());
    }
    delete other;
}

void TestSocketWrapper::unconnectedSocketsAreValid()
{
    auto *localSocket = new QLocalSocket();
    CSocketBase local(localSocket, CSocketBase::eLocalSocket);
    // As a child the socket is deleted by the wrapper's QObject destructor. That runs after
    // CSocketBase's own destructor, which therefore still finds the socket alive.
    localSocket->setParent(&local);
    // Valid means that device and kind match, not that there is a connection: the state below is
    // still unconnected.
    QVERIFY(local.isValid());
    QCOMPARE(local.getState(), CSocketBase::eUnconnected);
    auto *tcpSocket = new QTcpSocket();
    CSocketBase tcp(tcpSocket, CSocketBase::eTcpSocket);
    tcpSocket->setParent(&tcp);
    QVERIFY(tcp.isValid());
}

void TestSocketWrapper::tcpPortZeroThrows()
{
    auto *socket = new QTcpSocket();
    CSocketBase tcp(socket, CSocketBase::eTcpSocket);
    socket->setParent(&tcp);
    // Without the flag the test would also pass if connectToServer() simply returned.
    bool thrown = false;
    try {
        tcp.connectToServer(QStringLiteral("127.0.0.1"), QIODevice::ReadWrite, 0);
    } catch (CException *e) {
        // The exception arrives as a pointer, so the handler has to catch the pointer type and
        // then owns the object; without the delete it would leak.
        thrown = true;
        delete e;
    }
    QVERIFY(thrown);
}

void TestSocketWrapper::udpConnectDoesNothing()
{
    auto *socket = new QUdpSocket();
    CSocketBase udp(socket, CSocketBase::eUdpSocket);
    socket->setParent(&udp);
    // Port 9 rules out the port as the reason: unlike port 0 on TCP it is usable, and the call
    // still returns without an exception and leaves the state alone.
    udp.connectToServer(QStringLiteral("127.0.0.1"), QIODevice::ReadWrite, 9);
    QCOMPARE(udp.getState(), CSocketBase::eUnconnected);
}

void TestSocketWrapper::deviceDestroyedElsewhere()
{
    auto *socket = new QLocalSocket();
    CSocketBase wrapper(socket, CSocketBase::eLocalSocket);
    // The wrapper is still in use when its device goes. It has to notice that by itself and hand
    // out null from then on, not the old address.
    delete socket;
    QCOMPARE(wrapper.getDevice(), static_cast<QIODevice *>(nullptr));
    QVERIFY(!wrapper.isValid());
}

void TestSocketWrapper::secondFinalize()
{
    // The QPointer turns null when the socket is destroyed, which lets the test watch a deletion
    // that it does not carry out itself.
    QPointer<QLocalSocket> socket = new QLocalSocket();
    CSocketBase wrapper(socket, CSocketBase::eLocalSocket);
    QVERIFY(wrapper.finalize());
    // A repeated call must succeed as well, so callers need not remember whether they have
    // finalized already.
    QVERIFY(wrapper.finalize());
    // No event loop runs inside this function, so a deferred deletion would stay queued unless it
    // is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(socket.isNull());
}

// The main without a GUI still creates a QCoreApplication, which the sockets and the posted events
// need.
QTEST_GUILESS_MAIN(TestSocketWrapper)
#include "tst_socketwrapper.moc"
