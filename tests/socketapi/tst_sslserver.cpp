/*
 * Runs both ends of TLS channels in one process over the loopback address, and checks the server
 * side below them directly. CSslIdentity puts a certificate and key into a temporary folder, a
 * CChannelServer listens with them on a free port, and a CChannelClient gets that port and the
 * certificate to pin through its configuration file. TScriptedHandler stands in for the protocol
 * on both ends, and its static members are how a test sees what came through. Both ends share one
 * thread, so nothing moves unless the test lets the event loop run.
 */
#include "SocketSupport.h"
#include "UserHome.h"
#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CSslIdentity.h"
#include "socketApi/CApiProcessor.h"
#include "socketApi/CChannelClient.h"
#include "socketApi/CChannelServer.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <sys/stat.h>

// TLS channels between this installation's own peers, with a per-installation key and a client
// that pins its certificate; the datagram kind, which only binds.
class TestSslServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Qt Test runs the slots in the order declared, so this one meets an empty folder and leaves
    // the identity behind for the tests after it.
    void identityIsMadeOnceAndPrivate();
    void pinnedPeersTalk();
    void clientRefusesAnotherCertificate();
    void plainTextGetsNothing();
    void serverWithoutIdentityDoesNotListen();
    void closeDropsWaitingConnections();
    void udpOnlyBinds();

private:
    QByteArray serverFile(quint16 port = 0) const;
    // Holds the identity and the configuration files of all tests, and is removed together with
    // this object.
    QTemporaryDir m_Dir;
    // The program's folders and settings of this process, never the user's.
    TestSupport::TempDir m_Home;
    QString m_Cert;
    QString m_Key;
};

void TestSslServer::initTestCase()
{
    TestSupport::redirectHome(m_Home);
    // A skip in initTestCase() skips the whole class, so the tests below can take TLS as given.
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    // Nothing here creates the ssl folder inside the fresh m_Dir; the first loadOrCreate() has to
    // cope with that.
    m_Cert = m_Dir.filePath(QStringLiteral("ssl/server.crt"));
    m_Key = m_Dir.filePath(QStringLiteral("ssl/server.key"));
}

void TestSslServer::init()
{
    CApiProcessor::setProviderOverride(QStringLiteral("authentication"), &TScriptedHandler::staticMetaObject);
    // These members are static and outlive a test. Without the reset, a message from an earlier
    // test would spoil the count of one in pinnedPeersTalk().
    TScriptedHandler::s_Announce = -1;
    TScriptedHandler::s_Outgoing = "hello from ";
    TScriptedHandler::s_Received.clear();
}

void TestSslServer::cleanup()
{
    // Runs after a failed test too, so the override does not stay in place past the test that set
    // it.
    CApiProcessor::setProviderOverride(QStringLiteral("authentication"), nullptr);
}

// Builds a server configuration with one channel section, a. With port 0 the system picks a free
// port, which the tests read back from serverBase() once the server is up.
QByteArray TestSslServer::serverFile(quint16 port) const
{
    return "socketType=ssl\nserverPort=" + QByteArray::number(port)
        + "\nsslCertificateFile=" + QFile::encodeName(m_Cert) + "\nsslKeyFile=" + QFile::encodeName(m_Key)
        + "\n[a]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=q\n";
}

void TestSslServer::identityIsMadeOnceAndPrivate()
{
    QSslCertificate first;
    QSslKey key;
    QString reason;
    QVERIFY2(CSslIdentity::loadOrCreate(m_Cert, m_Key, first, key, &reason), qPrintable(reason));
    QVERIFY(key.length() >= 2048);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(m_Key).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for anyone else.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QSslCertificate again;
    QVERIFY(CSslIdentity::loadOrCreate(m_Cert, m_Key, again, key, &reason));
    // The second call must load the stored pair. A newly made certificate would no longer match
    // what clients have pinned.
    QCOMPARE(again, first);
    // A key others can read is not used.
    ::chmod(QFile::encodeName(m_Key).constData(), 0644);
    // With mode 0644 the call fails; it does not quietly make a new pair.
    QVERIFY(!CSslIdentity::loadOrCreate(m_Cert, m_Key, again, key, &reason));
    // The message names the mode that is wanted. The mode is then set back because the later tests
    // load the same key.
    QVERIFY(reason.contains(QStringLiteral("0600")));
    ::chmod(QFile::encodeName(m_Key).constData(), 0600);
}

void TestSslServer::pinnedPeersTalk()
{
    // The name of the running test is part of the file name, so tests do not overwrite each
    // other's files in the shared folder.
    CApiConfig serverConfig(
        writeFile(m_Dir, QStringLiteral("server%1.ini").arg(QTest::currentTestFunction()), serverFile()));
    QVERIFY(serverConfig.readConfig());
    CChannelServer server(1, &serverConfig, nullptr);
    QSignalSpy started(&server, &AChannelPeer::started);
    server.onStartUp();
    // Checked without running the event loop: the signal has to come from within onStartUp().
    QCOMPARE(started.count(), 1);
    const quint16 port = server.serverBase()->serverPort();

    CApiConfig clientConfig(writeFile(m_Dir, QStringLiteral("client%1.ini").arg(QTest::currentTestFunction()),
        "quorvex=client\nsocketType=ssl\nserverPort=" + QByteArray::number(port)
            + "\nsslPinnedCertificateFile=" + QFile::encodeName(m_Cert)
            + "\n[a]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=q\n"));
    QVERIFY(clientConfig.readConfig());
    CChannelClient client(2, &clientConfig, nullptr);
    client.onStartUp();
    // The handshake and the messages need the event loop, which this macro keeps running while it
    // waits, up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(TScriptedHandler::s_Received.size(), 1, 20000);
    // The text is s_Outgoing from init(), "hello from ", then the section's name a, with "re:" in
    // front of the whole.
    QCOMPARE(TScriptedHandler::s_Received.first(), QByteArrayLiteral("re:hello from a"));
    const quint32 serverChannel = server.channelIDs().first();
    auto *device = qobject_cast<QSslSocket *>(server.channel(serverChannel)->getSocket()->getDevice());
    QVERIFY(device);
    QVERIFY(device->isEncrypted());
    // A later version such as TLS 1.3 has a higher number and passes. The value for an unknown
    // protocol is -1 and fails.
    QVERIFY(device->sessionProtocol() >= QSsl::TlsV1_2);
}

void TestSslServer::clientRefusesAnotherCertificate()
{
    CApiConfig serverConfig(
        writeFile(m_Dir, QStringLiteral("server%1.ini").arg(QTest::currentTestFunction()), serverFile()));
    QVERIFY(serverConfig.readConfig());
    CChannelServer server(1, &serverConfig, nullptr);
    server.onStartUp();
    QTemporaryDir other;
    QSslCertificate stranger;
    QSslKey key;
    QString reason;
    // A complete, well-formed identity in a folder of its own. The client pins this certificate
    // while the server shows the one in m_Cert.
    QVERIFY(CSslIdentity::loadOrCreate(other.filePath(QStringLiteral("c.crt")),
        other.filePath(QStringLiteral("c.key")), stranger, key, &reason));
    CApiConfig clientConfig(writeFile(m_Dir, QStringLiteral("client%1.ini").arg(QTest::currentTestFunction()),
        "quorvex=client\nsocketType=ssl\nserverPort=" + QByteArray::number(server.serverBase()->serverPort())
            + "\nsslPinnedCertificateFile=" + QFile::encodeName(other.filePath(QStringLiteral("c.crt")))
            + "\n[a]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=q\n"));
    QVERIFY(clientConfig.readConfig());
    CChannelClient client(2, &clientConfig, nullptr);
    QSignalSpy shutDown(&client, &AChannelPeer::shutDown);
    client.onStartUp();
    QVERIFY(waitFor(shutDown));
    // Both ends add to the same static list, so an empty list means that neither of them was
    // handed a message.
    QVERIFY(TScriptedHandler::s_Received.isEmpty());
}

void TestSslServer::plainTextGetsNothing()
{
    CApiConfig serverConfig(
        writeFile(m_Dir, QStringLiteral("server%1.ini").arg(QTest::currentTestFunction()), serverFile()));
    QVERIFY(serverConfig.readConfig());
    CChannelServer server(1, &serverConfig, nullptr);
    server.onStartUp();
    QSignalSpy gone(&server, &CChannelServer::allClientsDisconnected);
    QTcpSocket plain;
    plain.connectToHost(QStringLiteral("127.0.0.1"), server.serverBase()->serverPort());
    QVERIFY(plain.waitForConnected(10000));
    QSignalSpy dropped(&plain, &QTcpSocket::disconnected);
    // A framed keep-alive, the length 4 padded with spaces and then the word, sent without TLS. To
    // the server these bytes are no handshake.
    plain.write("         4ping");
    QVERIFY(waitFor(gone));
    QCOMPARE(server.channelCount(), 0);
    QVERIFY(waitFor(dropped));
    // The server may still send a TLS alert before it closes, so the test looks for the missing
    // answer and not for an empty buffer.
    QVERIFY(!plain.readAll().contains("pong"));
}

void TestSslServer::serverWithoutIdentityDoesNotListen()
{
    CServerBase server(CSocketBase::eSslSocket);
    // Valid covers only the kind of server. Listening needs an identity on top of that.
    QVERIFY(server.isValid());
    QVERIFY(!server.listen(QHostAddress::LocalHost, 0));
    QVERIFY(!server.listen(QStringLiteral("/tmp/x.sock")));
    // A short key is refused as the identity.
    QSslKey shortKey;
    // Both values are default constructed: a null certificate and a null key of length 0.
    QVERIFY(!server.setSslIdentity(QSslCertificate(), shortKey));
}

void TestSslServer::closeDropsWaitingConnections()
{
    QSslCertificate certificate;
    QSslKey key;
    QString reason;
    QVERIFY(CSslIdentity::loadOrCreate(m_Cert, m_Key, certificate, key, &reason));
    CServerBase server(CSocketBase::eSslSocket);
    QVERIFY(server.setSslIdentity(certificate, key));
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket one;
    QTcpSocket two;
    QSignalSpy accepted(&server, &CServerBase::newConnection);
    one.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    two.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    // The clients are plain TCP sockets that start no handshake, so a connection counts as new
    // once it is accepted, before any TLS. Nobody fetches the two, and both stay queued.
    QVERIFY(waitFor(accepted, 2));
    QVERIFY(server.hasPendingConnection());
    QSignalSpy closedOne(&one, &QTcpSocket::disconnected);
    server.close();
    QVERIFY(!server.hasPendingConnection());
    // After close() the queue is empty and the call gives null, not a connection that was already
    // dropped.
    QVERIFY(!server.nextPendingConnection());
    QVERIFY(waitFor(closedOne));
}

void TestSslServer::udpOnlyBinds()
{
    CServerBase server(CSocketBase::eUdpSocket);
    QVERIFY(server.isValid());
    QVERIFY(!server.listen(QStringLiteral("/tmp/x.sock")));
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QVERIFY(server.isListening());
    // The text is set although listen() returned true, so for this kind an error string does not
    // mean that binding failed.
    QCOMPARE(server.errorString(), QStringLiteral("UDP sErver not supported"));
    QCOMPARE(server.serverError(), CSocketBase::eUnknownError);
    QUdpSocket sender;
    sender.writeDatagram("x", QHostAddress::LocalHost, server.serverPort());
    // A datagram was sent to the bound port, but it does not count as a connection.
    QVERIFY(!server.hasPendingConnection());
    QVERIFY(!server.nextPendingConnection());

    CApiConfig config(writeFile(m_Dir, QStringLiteral("udp.ini"),
        "socketType=udp\nserverPort=0\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    CChannelServer peer(1, &config, nullptr);
    QSignalSpy started(&peer, &AChannelPeer::started);
    peer.onStartUp();
    QCOMPARE(started.count(), 1);
    // The peer reports its start, yet the configured section a leads to no channel.
    QCOMPARE(peer.channelCount(), 0);
}

QTEST_GUILESS_MAIN(TestSslServer)
#include "tst_sslserver.moc"
