// Connects to the local socket named on the command line, sends one text frame and waits for
// the server to end the connection. Exit 0: the server closed it; 1: could not connect;
// 2: the server kept it open.
#include <QCoreApplication>
#include <QLocalSocket>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
