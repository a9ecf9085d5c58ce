// A local socket peer that runs as whatever user it is started as (the tests start it as
// another one).
//   helper_socketpeer PATH          connects, sends one text frame and waits for the server to
//                                   end the connection. Exit 0: the server closed it; 1: could
//                                   not connect; 2: the server kept it open.
//   helper_socketpeer --serve PATH  listens at PATH, writes "ready" and a newline, and ends once a
//                                   client has come and gone. Exit 0, or 1 when it cannot listen.
//   helper_socketpeer --tcp FROM HOST PORT PAYLOAD
//                                   connects from address FROM to HOST:PORT over TCP, writes
//                                   "connected", its port and a newline, sends PAYLOAD as one text
//                                   frame (none when empty) and waits for the server to end the
//                                   connection. Exit as the first form.
#include <QCoreApplication>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpSocket>

#include <cstdio>

namespace {
int serve(const QString &path)
{
    QLocalServer server;
    if (!server.listen(path))
        return 1;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    if (!server.waitForNewConnection(20000))
        return 1;
    QLocalSocket *client = server.nextPendingConnection();
    // Reading ends when the client has gone.
    while (client && client->state() == QLocalSocket::ConnectedState && client->waitForReadyRead(20000))
        client->readAll();
    return 0;
}

int tcpPeer(const QString &from, const QString &host, quint16 port, const QByteArray &payload)
{
    QTcpSocket socket;
    if (!socket.bind(QHostAddress(from)))
        return 1;
    socket.connectToHost(QHostAddress(host), port);
    if (!socket.waitForConnected(10000))
        return 1;
    std::printf("connected %u\n", unsigned(socket.localPort()));
    std::fflush(stdout);
    if (!payload.isEmpty())
        socket.write(QByteArray::number(payload.size()).rightJustified(10, ' ') + payload);
    socket.flush();
    // Anything the server answers is read; the end of the connection ends the helper.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        socket.readAll();
    return socket.state() == QAbstractSocket::ConnectedState ? 2 : 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--serve")
        return serve(QString::fromLocal8Bit(argv[2]));
    if (argc == 6 && QByteArray(argv[1]) == "--tcp")
        return tcpPeer(QString::fromLatin1(argv[2]), QString::fromLatin1(argv[3]),
            quint16(QByteArray(argv[4]).toUInt()), QByteArray(argv[5]));
    if (argc < 2)
        return 1;
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    if (!socket.waitForConnected(10000))
        return 1;
    socket.write("         5hello");
    socket.flush();
    if (socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(10000))
        return 0;
    return 2;
}
