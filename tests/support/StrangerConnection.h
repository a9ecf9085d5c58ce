#pragma once

// Another user's connection to a server on loopback TCP, for the tests of what a server tells of
// connections it refuses. Header only: the tests that use it link the network module themselves.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpSocket>
#include <QTest>

#include <functional>

namespace TestSupport {

// `payload` behind its size in ten characters, as the channels frame text.
inline QByteArray textFrame(const QByteArray &payload)
{
    return QByteArray::number(payload.size()).rightJustified(10, ' ') + payload;
}

// The data rows whose frames carry a new value each time (see strangerConnection()): columns
// "frame" (QByteArray), "framed" (bool) and "refusal" (QString), the start of what is logged.
inline void addVaryingStrangerRows()
{
    QTest::newRow("new header bytes each time")
        << QByteArray("x%N\x01\x7f\xff   ") << false << "invalid blocksize, cannot convert to int: x000???";
    QTest::newRow("a new declared size each time")
        << QByteArray("  50000%N<") << false << "frame too large: 50000000";
    QTest::newRow("a new encoding each time")
        << QByteArray("<?xml version=\"1.0\" encoding=\"enc-%N-" + QByteArray(1000, 'x') + "\"?><q/>") << true
        << "XML refused: declares the encoding \"enc-000-xxx";
}

// Connects `socket` (bound already where the caller needs an address of its own) to `port` and
// sends `frame`, with "%N" made `number` in three digits, as the payload of a text frame when
// `framed`, else as it is; waits for an answer or the server's close (for a channel when `frame`
// is empty), aborts and waits until the server holds no channel. False when a wait timed out.
inline bool strangerConnection(QTcpSocket &socket, quint16 port, const QByteArray &frame, bool framed,
    int number, const std::function<int()> &channelCount)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000))
        return false;
    if (!frame.isEmpty()) {
        const QByteArray sent
            = QByteArray(frame).replace("%N", QByteArray::number(number).rightJustified(3, '0'));
        socket.write(framed ? textFrame(sent) : sent);
        // Answered, or closed by the server.
        if (!QTest::qWaitFor(
                [&] {
                    return socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState;
                },
                10000))
            return false;
    } else if (!QTest::qWaitFor([&] { return channelCount() > 0; }, 10000)) {
        return false;
    }
    socket.abort();
    return QTest::qWaitFor([&] { return channelCount() == 0; }, 10000);
}

} // namespace TestSupport
