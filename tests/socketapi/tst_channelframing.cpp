/*
 * Pins the byte layout of channel frames and what the receiving side makes of them. Some tests
 * join two channels through LocalLink and compare packets; others attach a bare QLocalSocket, so
 * that they can write and read exact bytes, including ones a channel would not send. A text frame
 * is a ten character decimal length and the payload; a binary frame is a big-endian block size,
 * the payload's own length and the payload. Signal spies are created before the bytes are written,
 * so that no signal is missed.
 */
#include "SocketSupport.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Builds the frame by hand, so that the expected bytes do not come from the code under test. An
// empty payload gives nine blanks and a 0, ten bytes that still count as a packet.
QByteArray textFrame(const QByteArray &payload)
{
    return QByteArray::number(payload.size()).rightJustified(10, ' ') + payload;
}
} // namespace

// Whole packets over a local socket: both frame formats, frames in fragments, the pending limit,
// and frames that must end the link.
class TestChannelFraming : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void wireFormat_data();
    void wireFormat();
    void framesInFragments();
    void threeFramesInOneWrite();
    void badHeaders_data();
    void badHeaders();
    void pendingLimit();
    void outgoingSwitchCountdown();
    void channelIdsAscend();
    void oversizedPacketIsNotSent();
};

void TestChannelFraming::roundTrip_data()
{
    QTest::addColumn<bool>("textMode");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("base64");
    for (bool text : {true, false}) {
        const char *mode = text ? "text" : "binary";
        // The largest size, 3 MiB, grows to 4194304 bytes in base64.
        for (int size : {0, 1, 1234, 65536, 3 * 1024 * 1024}) {
            QTest::addRow("%s %d", mode, size) << text << size << false;
            QTest::addRow("%s %d base64", mode, size) << text << size << true;
        }
    }
}

void TestChannelFraming::roundTrip()
{
    QFETCH(bool, textMode);
    QFETCH(int, size);
    QFETCH(bool, base64);
    LocalLink link;
    QVERIFY(link.listen());
    QVERIFY(link.connectChannel(textMode));
    // Both ends get the filter, since the receiver has to undo what the sender applied.
    if (base64) {
        QVERIFY(link.clientFilters.addFilter(IChannelFilterInterface::eBase64Filter));
        QVERIFY(link.serverFilters.addFilter(IChannelFilterInterface::eBase64Filter));
    }
    QByteArray packet(size, '\0');
    // The factor 7 is odd, so 256 neighbouring bytes hold each byte value once, zeros and high
    // bytes included, and a lost or shifted byte shows up in the comparison.
    for (int i = 0; i < size; ++i)
        packet[i] = char(i * 7 + 3);
    QVERIFY(link.clientChannel->sendData(packet));
    // A second packet right behind the first shows that the receiver found the exact end of the
    // first frame.
    QVERIFY(link.clientChannel->sendData("second"));
    QByteArray got;
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QCOMPARE(got.size(), size);
    QCOMPARE(got, packet);
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QCOMPARE(got, QByteArray("second"));
    // And back.
    QVERIFY(link.serverChannel->sendData(packet));
    QVERIFY(takePacket(link.clientChannel.get(), &got));
    QCOMPARE(got, packet);
}

void TestChannelFraming::wireFormat_data()
{
    QTest::addColumn<bool>("textMode");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("text empty") << true << QByteArray() << QByteArray("         0");
    QTest::newRow("text abc") << true << QByteArray("abc") << QByteArray("         3abc");
    // A null packet has block size 4, for the inner length alone, and the inner length 0xffffffff,
    // which is how QDataStream marks a null QByteArray. With abc the block size is 7: four bytes
    // of length and three of data.
    QTest::newRow("binary null") << false << QByteArray() << QByteArray("\0\0\0\x04\xff\xff\xff\xff", 8);
    // The literal is split before abc because a hex escape swallows all hex digits that follow it,
    // and a, b and c are hex digits.
    QTest::newRow("binary abc") << false << QByteArray("abc")
                                << QByteArray("\0\0\0\x07\0\0\0\x03"
                                              "abc",
                                       11);
}

void TestChannelFraming::wireFormat()
{
    QFETCH(bool, textMode);
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, wire);
    LocalLink link;
    QVERIFY(link.listen());
    QVERIFY(link.connectRaw());
    // Each direction has its own mode. A countdown of 0 puts the very next packet into the new
    // one.
    link.serverChannel->switchOutgoingStreamModeTo(textMode, 0);
    QVERIFY(link.serverChannel->sendData(packet));
    QTRY_VERIFY_WITH_TIMEOUT(link.raw->bytesAvailable() >= wire.size(), 10000);
    QCOMPARE(link.raw->readAll(), wire);

    // What the wire carries comes back as the packet.
    link.serverChannel->switchIncomingStreamModeTo(textMode, 0);
    link.raw->write(wire);
    link.raw->flush();
    QByteArray got;
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QCOMPARE(got, packet);
}

void TestChannelFraming::framesInFragments()
{
    LocalLink link;
    QVERIFY(link.listen());
    QVERIFY(link.connectRaw());
    QSignalSpy received(link.serverChannel.get(), &CChannel::dataReceived);
    const QByteArray frame = textFrame("a frame in fragments");
    // The cuts fall inside the ten byte header, exactly at its end, and five bytes into the twenty
    // byte payload.
    const QList<int> cuts {4, 10, 15};
    QIODevice *device = link.serverChannel->getSocket()->getDevice();
    int from = 0;
    for (int cut : cuts) {
        // A new spy for each piece, set up before the write, so that the wait below is met by this
        // piece. Without it a count of 0 could merely mean that nothing had arrived yet.
        QSignalSpy ready(device, &QIODevice::readyRead);
        link.raw->write(frame.mid(from, cut - from));
        link.raw->flush();
        from = cut;
        // The fragment has reached the server; nothing is delivered before the frame is whole.
        QVERIFY(ready.wait(10000));
        QCOMPARE(received.count(), 0);
    }
    link.raw->write(frame.mid(from));
    link.raw->flush();
    QByteArray got;
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QCOMPARE(got, QByteArray("a frame in fragments"));
    QCOMPARE(received.count(), 1);
}

void TestChannelFraming::threeFramesInOneWrite()
{
    LocalLink link;
    QVERIFY(link.listen());
    QVERIFY(link.connectRaw());
    QSignalSpy received(link.serverChannel.get(), &CChannel::dataReceived);
    link.raw->write(textFrame("one") + textFrame("") + textFrame("three"));
    link.raw->flush();
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 3, 10000);
    // The signal carries the payload size, so the empty frame in the middle reports 0 and is still
    // delivered as a packet of its own.
    QCOMPARE(received.at(0).at(0).toLongLong(), 3);
    QCOMPARE(received.at(1).at(0).toLongLong(), 0);
    QCOMPARE(received.at(2).at(0).toLongLong(), 5);
    QByteArray got;
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QCOMPARE(got, QByteArray("one"));
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QCOMPARE(got, QByteArray(""));
    QVERIFY(takePacket(link.serverChannel.get(), &got));
    QCOMPARE(got, QByteArray("three"));
}

void TestChannelFraming::badHeaders_data()
{
    QTest::addColumn<bool>("textMode");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("message");
    const QString bad = QStringLiteral("invalid blocksize, cannot convert to int: ");
    QTest::newRow("letters") << true << QByteArray("abcdefghij") << bad + "abcdefghij";
    // The header is the first ten bytes as they stand, seven blanks and +12. The twelve letters
    // behind it would be a complete payload if the sign were accepted.
    QTest::newRow("sign") << true << QByteArray("       +12abcdefghijkl") << bad + "       +12";
    QTest::newRow("inner blank") << true << QByteArray("     1 2  ") << bad + "     1 2  ";
    QTest::newRow("blanks only") << true << QByteArray("          ") << bad + "          ";
    QTest::newRow("over the cap") << true << QByteArray("  16777217") << "frame too large: 16777217";
    // This number does not fit a 32-bit int, yet the message has to show it in full and not
    // wrapped.
    QTest::newRow("huge") << true << QByteArray("9999999999") << "frame too large: 9999999999";
    QTest::newRow("binary negative") << false << QByteArray("\xff\xff\xff\xfe", 4)
                                     << "invalid binary frame size: -2";
    // A binary block holds at least the four bytes of its inner length, so 3 is too small.
    QTest::newRow("binary short") << false << QByteArray("\0\0\0\x03", 4) << "invalid binary frame size: 3";
    // 0x01000005 is 16777221, that is 16777216 plus the four bytes of inner length plus one.
    QTest::newRow("binary over the cap")
        << false << QByteArray("\x01\0\0\x05", 4) << "invalid binary frame size: 16777221";
    // The block size 7 leaves three bytes for data, while the inner length claims nine.
    QTest::newRow("binary inner length") << false
                                         << QByteArray("\0\0\0\x07\0\0\0\x09"
                                                       "abc",
                                                11)
                                         << "binary frame length disagrees with its header: 9";
}

void TestChannelFraming::badHeaders()
{
    QFETCH(bool, textMode);
    QFETCH(QByteArray, wire);
    QFETCH(QString, message);
    LocalLink link;
    QVERIFY(link.listen());
    QVERIFY(link.connectRaw());
    link.serverChannel->switchIncomingStreamModeTo(textMode, 0);
    QSignalSpy errors(link.serverChannel.get(), &CChannel::error);
    QSignalSpy closed(link.serverChannel.get(), &CChannel::closed);
    QSignalSpy received(link.serverChannel.get(), &CChannel::dataReceived);
    // More bytes follow the bad header, so a channel that skipped it and read on could deliver
    // something; the received count must stay at 0.
    link.raw->write(wire + textFrame("after"));
    link.raw->flush();
    // wait() sees only signals that come after it starts, so one that has already come is looked
    // for first.
    QVERIFY(!closed.isEmpty() || closed.wait(10000));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), message);
    QCOMPARE(errors.at(0).at(1).value<CSocketBase::TSocketError>(), CSocketBase::eUnknownError);
    QCOMPARE(received.count(), 0);
    QVERIFY(!link.serverChannel->getSocket());
    // The other end sees the link go.
    QVERIFY(link.raw->state() == QLocalSocket::UnconnectedState || link.raw->waitForDisconnected(10000));
}

void TestChannelFraming::pendingLimit()
{
    // With a limit of 3, frames 1 to 3 are queued and the fourth raises overflow. It is dropped
    // and not kept for later: once a packet has been taken out, 5 fills the gap and the rest reads
    // 2, 3, 5.
    LocalLink link(3);
    QVERIFY(link.listen());
    QVERIFY(link.connectRaw());
    QSignalSpy received(link.serverChannel.get(), &CChannel::dataReceived);
    QSignalSpy overflow(link.serverChannel.get(), &CChannel::overflow);
    link.raw->write(textFrame("1") + textFrame("2") + textFrame("3") + textFrame("4"));
    link.raw->flush();
    QTRY_COMPARE_WITH_TIMEOUT(overflow.count(), 1, 10000);
    QCOMPARE(received.count(), 3);
    QCOMPARE(link.serverChannel->getNumReceivedData(), 3);
    // The caller owns the packet it takes out, hence the delete. This removes frame 1 and makes
    // room for one more.
    delete link.serverChannel->getReceivedData();
    link.raw->write(textFrame("5"));
    link.raw->flush();
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 4, 10000);
    QByteArray got;
    for (const char *expected : {"2", "3", "5"}) {
        QVERIFY(takePacket(link.serverChannel.get(), &got));
        QCOMPARE(got, QByteArray(expected));
    }
}

void TestChannelFraming::outgoingSwitchCountdown()
{
    LocalLink link;
    QVERIFY(link.listen());
    QVERIFY(link.connectRaw());
    // With a countdown of 2 the packets a, b and c still go out as text and d is the first binary
    // one. Had the second request counted, d would be text as well.
    link.serverChannel->switchOutgoingStreamModeTo(false, 2);
    // A second request while the countdown runs is ignored.
    link.serverChannel->switchOutgoingStreamModeTo(false, 5);
    for (const char *p : {"a", "b", "c", "d"})
        QVERIFY(link.serverChannel->sendData(p));
    const QByteArray expected = textFrame("a") + textFrame("b") + textFrame("c")
        + QByteArray("\0\0\0\x05\0\0\0\x01"
                     "d",
            9);
    QTRY_VERIFY_WITH_TIMEOUT(link.raw->bytesAvailable() >= expected.size(), 10000);
    QCOMPARE(link.raw->readAll(), expected);
}

void TestChannelFraming::channelIdsAscend()
{
    CChannelFilterManagement filters;
    // The id is given in the constructor, so null pointers will do here. The step of exactly one
    // holds only while nothing else creates a channel between these two lines.
    CChannel first(nullptr, nullptr, true, &filters, QIODevice::ReadWrite, 5000);
    CChannel second(nullptr, nullptr, true, &filters, QIODevice::ReadWrite, 5000);
    QCOMPARE(second.getChannelID(), first.getChannelID() + 1);
    QVERIFY(first.getChannelID() >= 1);
}

void TestChannelFraming::oversizedPacketIsNotSent()
{
    CChannelFilterManagement filters;
    CChannel channel(nullptr, nullptr, true, &filters, QIODevice::ReadWrite, 5000);
    // One byte over the limit is refused as a whole and leaves nothing in the queue. The small
    // packet afterwards shows that the refusal was due to the size and that the channel still
    // takes data.
    QVERIFY(!channel.sendData(QByteArray(int(CChannel::cMaxFrameSize) + 1, 'x')));
    QCOMPARE(channel.getNumDataToBeSend(), 0);
    QVERIFY(channel.sendData(QByteArray(16, 'x')));
}

QTEST_GUILESS_MAIN(TestChannelFraming)
#include "tst_channelframing.moc"
