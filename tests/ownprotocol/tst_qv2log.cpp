// The binary space log of the current generation: cutting a page into
// entries (sound, several, cut off, damaged markers, checksums, lengths and
// ids, repeated ids).
#include "ReaderWriter/HostServerCom/CQV2LogPage.h"

#include <QtTest>

namespace {

const QByteArray cIdA = "0123456789ABCDEF0123456789ABCDEM";
const QByteArray cIdB = "FEDCBA9876543210FEDCBA987654321M";

QByteArray entry(const QByteArray &id, const QByteArray &message)
{
    return CQV2LogPage::makeEntry(id, message);
}

// Kinds and consumed lengths as text: "M46 S5 C51".
QString describe(const CQV2LogPage::Result &result)
{
    QStringList parts;
    for (const CQV2LogPage::Item &item : result.items) {
        const char *k = "?";
        switch (item.kind) {
        case CQV2LogPage::eMessage:
            k = "M";
            break;
        case CQV2LogPage::eRepeated:
            k = "R";
            break;
        case CQV2LogPage::eBadChecksum:
            k = "C";
            break;
        case CQV2LogPage::eBadId:
            k = "I";
            break;
        case CQV2LogPage::eSkipped:
            // An entry whose framing is damaged ("D"), or stray bytes ("S").
            k = item.entryStart ? "D" : "S";
            break;
        }
        parts << QString("%1%2").arg(k).arg(item.consumed);
    }
    return parts.join(' ');
}

} // namespace

class tst_Qv2Log : public QObject
{
    Q_OBJECT

private slots:
    void goldenEntry();
    void parse_data();
    void parse();
    void messageBytes();
    void notThePage_data();
    void notThePage();
};

void tst_Qv2Log::goldenEntry()
{
    // Checksum over id and "hello": 787B hex, stored little-endian; length 5.
    const QByteArray expected = QByteArray::fromHex("FA01AB02"
                                                    "7B78"
                                                    "05000000")
        + cIdA + "hello" + QByteArray::fromHex("FA02CDFE");
    QCOMPARE(entry(cIdA, "hello"), expected);
    // The empty message is a sound 46-byte entry (checksum F901 hex).
    QCOMPARE(entry(cIdA, QByteArray()),
        QByteArray::fromHex("FA01AB02"
                            "01F9"
                            "00000000")
            + cIdA + QByteArray::fromHex("FA02CDFE"));
}

void tst_Qv2Log::parse_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("complete");

    const QByteArray a = entry(cIdA, "hello");
    const QByteArray b = entry(cIdB, QByteArray(300, 'x'));
    const QByteArray empty = entry(cIdB, QByteArray());

    QTest::newRow("empty page") << QByteArray() << "" << true;
    QTest::newRow("one entry") << a << "M51" << true;
    QTest::newRow("empty message") << empty << "M46" << true;
    QTest::newRow("several entries") << a + b + empty.left(0) << "M51 M346" << true;

    QTest::newRow("cut in the message: wait") << a + b.left(100) << "M51" << false;
    QTest::newRow("cut in the header: wait") << a + b.left(7) << "M51" << false;
    QTest::newRow("only a start sequence") << b.left(4) << "" << false;

    QByteArray flipped = a;
    flipped[44] = char(flipped.at(44) ^ 0x01);
    QTest::newRow("bad checksum skipped by its length") << flipped + b << "C51 M346" << true;

    QByteArray badStart = a;
    badStart[1] = 0x00;
    QTest::newRow("bad start marker, no further start") << badStart << "" << false;
    QTest::newRow("bad start marker, resync") << badStart + b << "S51 M346" << true;

    QByteArray badEnd = a;
    badEnd[badEnd.size() - 1] = 0x00;
    QTest::newRow("bad end marker, resync") << badEnd + b << "D51 M346" << true;

    QTest::newRow("five garbage bytes") << QByteArray("\x01\x02\x03\x04\x05", 5) + b << "S5 M346" << true;
    QTest::newRow("four garbage bytes") << QByteArray("\x01\x02\x03\x04", 4) + b << "S4 M346" << true;

    // Oversized or negative lengths never reach beyond the buffer: the frame is
    // damaged and the reader looks for the next start.
    QByteArray huge = a;
    huge.replace(6, 4, QByteArray::fromHex("FFFFFF7F"));
    QTest::newRow("oversized length") << huge + b << "D51 M346" << true;
    QTest::newRow("oversized length alone") << huge << "" << false;
    QByteArray negative = a;
    negative.replace(6, 4, QByteArray::fromHex("FFFFFFFF"));
    QTest::newRow("negative length") << negative + b << "D51 M346" << true;
    QByteArray longer = a;
    longer.replace(6, 4, QByteArray::fromHex("06000000"));
    QTest::newRow("length one too long") << longer + b << "D51 M346" << true;
    // A length hit so that the entry seems to run past the bytes at hand: with a whole sound entry
    // behind it, it is no entry still being written (the log grows entry after entry) but damage,
    // skipped up to that entry; with nothing sound behind it, it is waited for.
    QByteArray hit = a;
    hit.replace(6, 4, QByteArray::fromHex("00100000"));
    QTest::newRow("length hit, a sound entry behind") << hit + b << "D51 M346" << true;
    QTest::newRow("length hit, two sound entries behind") << hit + b + empty << "D51 M346 R46" << true;
    QTest::newRow("length hit, the entry behind cut") << hit + b.left(100) << "" << false;
    QTest::newRow("length hit alone") << hit << "" << false;
    // An entry cut to its first bytes, or after its frame's head, with the next entry appended
    // behind it: an entry whose framing is damaged, not stray bytes.
    QTest::newRow("cut to 8 bytes, an entry behind") << a.left(8) + b << "D8 M346" << true;
    QTest::newRow("cut after its head, an entry behind") << b.left(42) + a << "D42 M51" << true;

    // Ids become file names: anything but 31 upper-case hex digits and "M" is damage.
    QTest::newRow("traversal id") << entry("../../../../../../../../etc/pasM", "x") + a << "I47 M51" << true;
    QTest::newRow("slash in id") << entry("0123456789ABCDEF/123456789ABCDEM", "x") << "I47" << true;
    QTest::newRow("lower-case id") << entry("0123456789abcdef0123456789ABCDEM", "x") << "I47" << true;
    QTest::newRow("id without M") << entry("0123456789ABCDEF0123456789ABCDEF", "x") << "I47" << true;
    QTest::newRow("id with NUL") << entry(QByteArray("0123456789ABCDEF\0", 17), "x") << "I47" << true;

    // A lost reply makes a client append again: one report per id and read.
    QTest::newRow("repeated id") << a + b + a << "M51 M346 R51" << true;
}

void tst_Qv2Log::parse()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, items);
    QFETCH(bool, complete);

    const CQV2LogPage::Result result = CQV2LogPage::parse(page);
    QCOMPARE(describe(result), items);
    QCOMPARE(result.complete, complete);
    quint64 sum = 0;
    for (const CQV2LogPage::Item &item : result.items) {
        sum += item.consumed;
        QVERIFY(item.messageOffset >= 0);
        QVERIFY(qint64(item.messageOffset) + item.messageLength <= page.size());
    }
    QCOMPARE(result.consumed, sum);
    QVERIFY(result.consumed <= quint64(page.size()));
    if (complete)
        QCOMPARE(result.consumed, quint64(page.size()));
}

void tst_Qv2Log::messageBytes()
{
    const QByteArray page = entry(cIdA, "hello") + entry(cIdB, "world!");
    const CQV2LogPage::Result result = CQV2LogPage::parse(page);
    QCOMPARE(result.items.size(), 2);
    QCOMPARE(result.items[0].id, cIdA);
    QCOMPARE(page.mid(result.items[0].messageOffset, result.items[0].messageLength), QByteArray("hello"));
    QCOMPARE(result.items[1].id, cIdB);
    QCOMPARE(page.mid(result.items[1].messageOffset, result.items[1].messageLength), QByteArray("world!"));
    QCOMPARE(result.items[1].stored, result.items[1].computed);
}

// What the network answers in the depot's place is told from a page of the depot's, damaged or
// not: a length that ends before the bytes, or text where an entry begins. Damaged bytes of the
// depot's, and text inside an entry's message, are the page's and go on to be parsed.
void tst_Qv2Log::notThePage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("from");
    QTest::addColumn<bool>("atEntry");
    QTest::addColumn<quint64>("pageLength");
    QTest::addColumn<bool>("notThePage");

    const QByteArray sound = entry(cIdA, "hello");
    const QByteArray text = "Please wait a moment.\n";
    QTest::newRow("a sound entry") << sound << quint64(0) << true << quint64(sound.size()) << false;
    QTest::newRow("nothing") << QByteArray() << quint64(100) << true << quint64(0) << false;
    QTest::newRow("the first bytes of a start")
        << QByteArray("\xFA\x01", 2) << quint64(0) << true << quint64(2) << false;
    QTest::newRow("damaged bytes at an entry")
        << QByteArray("\x01\x02\x03\x04\x05", 5) + sound << quint64(0) << true << quint64(56) << false;
    QTest::newRow("zeros at an entry") << QByteArray(64, '\0') << quint64(0) << true << quint64(64) << false;
    QTest::newRow("text inside a message") << text << quint64(60) << false << quint64(500) << false;
    QTest::newRow("a line of text at the page's start") << text << quint64(0) << true << quint64(22) << true;
    QTest::newRow("text beyond ASCII at an entry")
        << QByteArray("Bitte warten \xE2\x80\xA6") << quint64(0) << true << quint64(16) << true;
    QTest::newRow("OK at a stored position")
        << QByteArray("OK") << quint64(1264) << true << quint64(2) << true;
    QTest::newRow("a length short of a later block")
        << QByteArray("\x01\x02\x03", 3) << quint64(512) << false << quint64(3) << true;
    QTest::newRow("a length just reaching the bytes")
        << sound << quint64(10) << false << quint64(61) << false;
}

void tst_Qv2Log::notThePage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, from);
    QFETCH(bool, atEntry);
    QFETCH(quint64, pageLength);
    QFETCH(bool, notThePage);
    QCOMPARE(CQV2LogPage::isNotThePage(bytes, from, atEntry, pageLength), notThePage);
}

QTEST_GUILESS_MAIN(tst_Qv2Log)
#include "tst_qv2log.moc"
