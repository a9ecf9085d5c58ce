/*
 * Binds real sockets and judges the result from outside: lstat tells the type, mode and owner of
 * what stands at a path, and signal spies tell what servers and channels announce. Where a peer or
 * server of another user is needed, a helper program is started through setpriv, which takes root;
 * without it those tests are skipped. A server has to be listening before its counterpart
 * connects, so the tests wait for a signal or a line of output first. The waits are bounded, so
 * something that never arrives fails the test and does not hang it. The last test takes the same
 * classes over TCP and tries calls that do not fit the socket type.
 */
#include "SocketSupport.h"
#include "UserHome.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Serves as user id and as group id. It is used only when the test runs as root, so it differs
// from the test's own user id, 0.
const uid_t C_OTHER_UID = 65534;

// setpriv, which starts a helper as another user; empty unless we are root and it is there.
QString setprivTool()
{
    // Only root may start a process under another user id at will. Both ways to fail give an empty
    // string, so callers need a single check before they skip.
    if (::geteuid() != 0)
        return QString();
    return QStandardPaths::findExecutable(QStringLiteral("setpriv"));
}

// Uses lstat, so a symlink is reported as a link and not as its target. A missing entry gives 0,
// for which S_ISSOCK is false, so a caller's check fails without a separate error path.
mode_t modeOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}
} // namespace

// The local server's rules: a private folder, an owner-only socket, stale files, and peers of
// another user refused before anything reads from them.
class TestLocalServer : public QObject
{
    Q_OBJECT

private slots:
    void listensOwnerOnly();
    void refusedPaths_data();
    void refusedPaths();
    void staleSocketOfOursIsReplaced();
    void otherEntriesGoAside_data();
    void otherEntriesGoAside();
    void sameUserPeerIsAccepted();
    void otherUserPeerIsRefused();
    void serverOfOtherUserIsRefused();
    void tcpOnLoopback();
};

void TestLocalServer::listensOwnerOnly()
{
    LocalLink link;
    QVERIFY(link.listen());
    QVERIFY(link.server.isListening());
    const mode_t mode = modeOf(link.socketPath());
    QVERIFY(S_ISSOCK(mode));
    // The mask drops the file type bits: a mode of 0140600 leaves 0600, read and write for the
    // owner and nothing for group and others.
    QCOMPARE(int(mode & 0777), 0600);
}

void TestLocalServer::refusedPaths_data()
{
    QTest::addColumn<QString>("relative");
    // Above 0 a folder "open" is made with this mode, below 0 a private folder with a symlink to
    // it, and at 0 nothing is made.
    QTest::addColumn<int>("folderMode");
    QTest::newRow("relative name") << QString() << 0700;
    QTest::newRow("group may enter") << QStringLiteral("/open/api.sock") << 0750;
    QTest::newRow("everybody may enter") << QStringLiteral("/open/api.sock") << 0777;
    QTest::newRow("no folder") << QStringLiteral("/missing/api.sock") << 0;
    QTest::newRow("folder is a symlink") << QStringLiteral("/link/api.sock") << -1;
}

// Each row builds one unsuitable place, then expects listen() to fail with an error text and to
// leave no entry behind.
void TestLocalServer::refusedPaths()
{
    QFETCH(QString, relative);
    QFETCH(int, folderMode);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    CServerBase server(CSocketBase::eLocalSocket);
    QString path = relative.isEmpty() ? QStringLiteral("quorvex-api.sock") : base.path() + relative;
    if (folderMode > 0) {
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("open")));
        // A separate chmod sets the exact mode; the one given at creation would be cut down by the
        // umask, and 0777 might arrive as 0755.
        QVERIFY(::chmod(QFile::encodeName(base.path() + "/open").constData(), mode_t(folderMode)) == 0);
    } else if (folderMode < 0) {
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("private")));
        // The link's target is a proper 0700 folder, so the link itself is all that is left to
        // refuse.
        QVERIFY(::chmod(QFile::encodeName(base.path() + "/private").constData(), 0700) == 0);
        QVERIFY(QFile::link(base.path() + "/private", base.path() + "/link"));
    }
    QVERIFY(!server.listen(path));
    QVERIFY(!server.isListening());
    QVERIFY(!server.errorString().isEmpty());
    // A relative name would be resolved against the working directory, so that is where a socket
    // made by mistake would turn up.
    if (relative.isEmpty())
        QVERIFY(!QFile::exists(QDir::currentPath() + "/quorvex-api.sock"));
    else
        QVERIFY(!QFileInfo::exists(path));
}

void TestLocalServer::staleSocketOfOursIsReplaced()
{
    LocalLink link;
    // Leaves a socket entry at the path before the server starts, as a server that ended without
    // tidying up would; the next check makes sure it is really there.
    QVERIFY(TestSupport::bindSocketAt(link.socketPath()));
    QVERIFY(S_ISSOCK(modeOf(link.socketPath())));
    QVERIFY(link.listen());
    QVERIFY(link.connectChannel());
    // Sending through the path proves that the name now leads to the new server, which a look at
    // the entry alone could not show.
    QVERIFY(link.clientChannel->sendData("after the stale one"));
    QSignalSpy received(link.serverChannel.get(), &CChannel::dataReceived);
    QVERIFY(received.wait(10000));
}

// The socket is made anew at its name: what else stands there goes aside and the server listens. A
// file of the user's own is kept beside it for the user to look at; another user's socket is removed.
void TestLocalServer::otherEntriesGoAside_data()
{
    QTest::addColumn<bool>("socketOfOtherUser");
    QTest::newRow("regular file") << false;
    QTest::newRow("socket of another user") << true;
}

void TestLocalServer::otherEntriesGoAside()
{
    QFETCH(bool, socketOfOtherUser);
    if (socketOfOtherUser && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    LocalLink link;
    const QString path = link.socketPath();
    if (socketOfOtherUser) {
        QVERIFY(TestSupport::bindSocketAt(path));
        // lchown changes the entry itself and would not follow a link. Giving a file away takes
        // root, hence the skip above.
        QVERIFY(::lchown(QFile::encodeName(path).constData(), C_OTHER_UID, C_OTHER_UID) == 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own data");
    }
    QVERIFY(link.listen());
    QVERIFY(link.server.isListening());
    const TestSupport::SEntry socket = TestSupport::entryAt(path);
    QVERIFY(S_ISSOCK(modeOf(path)));
    // The other user's socket would fail here with its own owner, so this tells a new socket from
    // one left in place.
    QCOMPARE(socket.owner, ::geteuid());
    const QFileInfo at(path);
    // Qt lists sockets only with QDir::System. Without that flag a socket set aside would stay
    // unseen, and the expected count of 0 would hold for the wrong reason.
    const QStringList aside = at.dir().entryList(
        QStringList() << at.fileName() + QStringLiteral(".set-aside*"), QDir::AllEntries | QDir::System);
    QCOMPARE(aside.size(), socketOfOtherUser ? 0 : 1);
    if (!socketOfOtherUser) {
        QFile file(at.dir().filePath(aside.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the user's own data"));
    }
}

void TestLocalServer::sameUserPeerIsAccepted()
{
    LocalLink link;
    QVERIFY(link.listen());
    QVERIFY(link.connectChannel());
    QVERIFY(link.clientChannel->getSocket());
    // The listening object is a child of CServerBase and is reached through the QObject tree, as
    // its count of refused peers is kept there.
    auto *local = static_cast<CSameUserLocalServer *>(link.server.findChild<CSameUserLocalServer *>());
    QVERIFY(local);
    QCOMPARE(local->refusedPeers(), 0);
}

void TestLocalServer::otherUserPeerIsRefused()
{
    const QString setpriv = setprivTool();
    if (setpriv.isEmpty())
        QSKIP("a second user id needs root and setpriv");
    LocalLink link;
    QVERIFY(link.listen());
    auto *local = link.server.findChild<CSameUserLocalServer *>();
    QVERIFY(local);
    // Both spies are in place before the peer starts, so neither a refusal nor a wrongly accepted
    // connection can slip by unrecorded.
    QSignalSpy refused(local, &CSameUserLocalServer::peerRefused);
    QSignalSpy accepted(&link.server, &CServerBase::newConnection);
    // The other user may pass our private folder (DAC override) so that only the credential
    // check can stop it.
    QProcess peer;
    // On Linux a capability can be ambient only if it is inheritable too, and ambient ones are
    // what a plain program run by a non-root user keeps across exec. That is why both options are
    // given.
    peer.start(setpriv,
        {QStringLiteral("--reuid=%1").arg(C_OTHER_UID), QStringLiteral("--regid=%1").arg(C_OTHER_UID),
            QStringLiteral("--clear-groups"), QStringLiteral("--inh-caps=+dac_override"),
            QStringLiteral("--ambient-caps=+dac_override"), QStringLiteral(QV_SOCKET_PEER_HELPER),
            link.socketPath()});
    QVERIFY(peer.waitForStarted(10000));
    // wait() returns only for a signal emitted after the call, so one that has already come must
    // be looked for first.
    QVERIFY(!refused.isEmpty() || refused.wait(20000));
    QCOMPARE(refused.at(0).at(0).toLongLong(), qint64(C_OTHER_UID));
    QVERIFY(peer.waitForFinished(20000));
    QCOMPARE(peer.exitCode(), 0);
    // The refused peer must not show up as a connection, neither by signal nor in the pending
    // queue.
    QCOMPARE(accepted.count(), 0);
    QVERIFY(!link.server.hasPendingConnection());
}

void TestLocalServer::serverOfOtherUserIsRefused()
{
    const QString setpriv = setprivTool();
    if (setpriv.isEmpty())
        QSKIP("a second user id needs root and setpriv");
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The other user's own private folder; root may still enter it.
    const QString folder = base.path() + QStringLiteral("/other");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(::chown(QFile::encodeName(folder).constData(), C_OTHER_UID, C_OTHER_UID) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    // QTemporaryDir makes its folder for the owner alone. 0711 lets the helper, which has no extra
    // capabilities here, pass through to its own folder without being able to list this one.
    QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0711) == 0);
    const QString path = folder + QStringLiteral("/api.sock");
    QProcess server;
    server.start(setpriv,
        {QStringLiteral("--reuid=%1").arg(C_OTHER_UID), QStringLiteral("--regid=%1").arg(C_OTHER_UID),
            QStringLiteral("--clear-groups"), QStringLiteral(QV_SOCKET_PEER_HELPER),
            QStringLiteral("--serve"), path});
    QVERIFY(server.waitForStarted(10000));
    // The helper's line is awaited before the channel opens, so the refusal cannot be mistaken for
    // a socket that is not there yet.
    QVERIFY(server.waitForReadyRead(20000));
    QCOMPARE(server.readLine().trimmed(), QByteArray("ready"));

    CChannelFilterManagement filters;
    CChannel channel(nullptr, nullptr, true, &filters, QIODevice::ReadWrite, 5000);
    QSignalSpy opened(&channel, &CChannel::opened);
    QSignalSpy errors(&channel, &CChannel::error);
    channel.open(path);
    QVERIFY(!errors.isEmpty() || errors.wait(20000));
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("the server runs as another user"));
    QCOMPARE(opened.count(), 0);
    QVERIFY(!channel.getSocket());
    // The helper ends once our end of the connection is gone.
    QTRY_VERIFY_WITH_TIMEOUT(server.state() == QProcess::NotRunning, 20000);
    QCOMPARE(server.exitCode(), 0);
}

void TestLocalServer::tcpOnLoopback()
{
    CServerBase server(CSocketBase::eTcpSocket);
    // A TCP server takes no path; the object stays usable, as the next call shows.
    QVERIFY(!server.listen(QStringLiteral("/tmp/never.sock")));
    // Port 0 lets the system choose a free port, which serverPort() then reports, so parallel runs
    // do not collide.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    CChannelFilterManagement filters;
    QTcpSocket *device = new QTcpSocket();
    auto *wrapper = new CSocketBase(device, CSocketBase::eTcpSocket);
    // Ownership is a chain: the client channel on the stack owns the wrapper, and the wrapper owns
    // the TCP socket, so neither needs a delete.
    device->setParent(wrapper);
    CChannel client(nullptr, wrapper, true, &filters, QIODevice::ReadWrite, 5000);
    wrapper->setParent(&client);
    QSignalSpy opened(&client, &CChannel::opened);
    wrapper->connectToServer(QStringLiteral("127.0.0.1"), QIODevice::ReadWrite, server.serverPort());
    QVERIFY(!opened.isEmpty() || opened.wait(10000));
    // The client can be connected while the connection still waits in the kernel; the server sees
    // it only once the event loop has run.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnection(), 10000);
    CSocketBase *accepted = server.nextPendingConnection();
    QVERIFY(accepted);
    CChannel serverSide(nullptr, accepted, true, &filters, QIODevice::ReadWrite, 5000);
    QSignalSpy received(&serverSide, &CChannel::dataReceived);
    QVERIFY(client.sendData("over tcp"));
    QVERIFY(received.wait(10000));
    // The packet is handed over on the heap, so the unique_ptr has to take it.
    std::unique_ptr<QByteArray> packet(serverSide.getReceivedData());
    QCOMPARE(*packet, QByteArray("over tcp"));

    CServerBase local(CSocketBase::eLocalSocket);
    QVERIFY(!local.listen(QHostAddress::LocalHost, 0));
    // A value cast in from outside the known types must give an object that can still be asked for
    // its error and refuses to listen.
    CServerBase unknown(CSocketBase::TSocketType(7));
    QVERIFY(!unknown.isValid());
    QCOMPARE(unknown.errorString(), QStringLiteral("Server invalid"));
    QCOMPARE(unknown.serverError(), CSocketBase::eUnknownError);
    QVERIFY(!unknown.listen(QHostAddress::LocalHost, 0));
}

QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_localserver.moc"
