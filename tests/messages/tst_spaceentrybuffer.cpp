// The membership gate of a space being joined: the member events of the log that name the
// local user, then the marker, decide the join.

#include "ReaderWriter/DownloadTransfer/CSpaceEntryBuffer.h"

#include <QtTest>

// verdict() replays each data row on a buffer of its own, so the rows can't influence one another.
// finishedJoins() uses the static functions, whose state is kept per space id and not per buffer.
class TestSpaceEntryBuffer : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void finishedJoins();
};

void TestSpaceEntryBuffer::verdict_data()
{
    // Steps: "i<rights>" invitation, "j<marker>[@server]" joined (on the buffer's registration
    // server "reg" unless named), "k" kicked, "r<rights>" rights changed,
    // each for the buffer's user unless prefixed by "other:"; the marker event brings rights 7.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("rights");
    QTest::addColumn<QByteArray>("userMarker");

    // The kick comes last and denies the join, yet the rights of the invitation and the marker of
    // the earlier join are still reported.
    QTest::newRow("kicked after invitation and join")
        << QStringList {"i1345", "jabc", "k"} << QByteArray("M1") << true << false << 1345
        << QByteArray("abc");
    // Order decides here: the invitation after the kick allows the join again, and its 2047
    // replaces the 1345 of the first.
    QTest::newRow("second invitation clears the kick")
        << QStringList {"i1345", "k", "i2047"} << QByteArray("M1") << true << true << 2047 << QByteArray();
    QTest::newRow("nothing seen: the marker's rights")
        << QStringList {} << QByteArray("M1") << true << true << 7 << QByteArray();
    QTest::newRow("joined gives the old user id")
        << QStringList {"jabc"} << QByteArray("M1") << true << true << 7 << QByteArray("abc");
    QTest::newRow("the same name on another server gives no id")
        << QStringList {"jzzz@other"} << QByteArray("M1") << true << true << 7 << QByteArray();
    QTest::newRow("server names differing in case match")
        << QStringList {"jabc@REG"} << QByteArray("M1") << true << true << 7 << QByteArray("abc");
    QTest::newRow("names differing in case match")
        << QStringList {"ANNA:i3"} << QByteArray("M1") << true << true << 3 << QByteArray();
    QTest::newRow("other members change nothing") << QStringList {"other:i3", "other:k", "other:jzzz"}
                                                  << QByteArray("M1") << true << true << 7 << QByteArray();
    // With M2 the call reports no match, but it still fills in allowed and the rights 3 gathered
    // so far.
    QTest::newRow("another marker leaves the gate open")
        << QStringList {"i3"} << QByteArray("M2") << false << true << 3 << QByteArray();
    // Rights of 0 count as none gathered, so the 7 passed in with the marker stands, just as in
    // the row without steps.
    QTest::newRow("rights set to 0: the marker's rights")
        << QStringList {"i3", "r0"} << QByteArray("M1") << true << true << 7 << QByteArray();
}

// Splits a step into user, letter and argument. "ANNA:i3" gives user "ANNA", letter i and rights
// 3; without a colon the user is "anna", which already differs in case from the buffer's "Anna".
void TestSpaceEntryBuffer::verdict()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, marker);
    CSpaceEntryBuffer buffer(QByteArray("M1"), QStringLiteral("Anna"), QStringLiteral("reg"));
    for (QString step : steps) {
        QString user = QStringLiteral("anna");
        const int colon = step.indexOf(QLatin1Char(':'));
        if (colon > 0) {
            user = step.left(colon);
            step = step.mid(colon + 1);
        }
        const QString arg = step.mid(1);
        const CRightMap::ERightFlags rights(QFlag(arg.toInt()));
        switch (step.at(0).toLatin1()) {
        case 'i':
            buffer.handleInvitation(user, rights);
            break;
        case 'j': {
            const int at = arg.indexOf(QLatin1Char('@'));
            // For "jabc" there is no @, so at is -1; left(-1) returns the whole "abc" and the
            // server is "reg". For "jabc@REG" at is 3, which gives the marker "abc" and the server
            // "REG".
            buffer.handleUserJoined(
                user, at < 0 ? QStringLiteral("reg") : arg.mid(at + 1), arg.left(at).toLatin1());
            break;
        }
        case 'k':
            buffer.handleUserKickedMessage(user);
            break;
        case 'r':
            buffer.handleRightsChanged(user, rights);
            break;
        }
    }
    // rights goes in as the marker's 7 and comes out as the verdict. allowed and userMarker start
    // with values that most rows don't expect, so a call that left them untouched would be
    // noticed; "unset" tells an empty marker from one not written.
    CRightMap::ERightFlags rights(QFlag(7));
    bool allowed = false;
    QByteArray userMarker("unset");
    const bool matches = buffer.handleMarkerMessage(marker, rights, allowed, userMarker);
    QTEST(matches, "matches");
    QTEST(allowed, "allowed");
    QTEST(int(rights), "rights");
    QTEST(userMarker, "userMarker");
}

// Joined and kicked exclude each other for one space: adding 901 to the joined ones takes it out
// of the kicked ones. Restoring with two false values clears both, which also leaves no state
// behind for this id.
void TestSpaceEntryBuffer::finishedJoins()
{
    QVERIFY(!CSpaceEntryBuffer::joined(901) && !CSpaceEntryBuffer::hasBeenKicked(901));
    CSpaceEntryBuffer::addToHasBeenKicked(901);
    QVERIFY(CSpaceEntryBuffer::hasBeenKicked(901) && !CSpaceEntryBuffer::joined(901));
    CSpaceEntryBuffer::addToJoined(901);
    QVERIFY(CSpaceEntryBuffer::joined(901) && !CSpaceEntryBuffer::hasBeenKicked(901));
    CSpaceEntryBuffer::restoreFinishedJoin(901, false, false);
    QVERIFY(!CSpaceEntryBuffer::joined(901) && !CSpaceEntryBuffer::hasBeenKicked(901));
}

QTEST_APPLESS_MAIN(TestSpaceEntryBuffer)
#include "tst_spaceentrybuffer.moc"
