// A blob decoded while it is downloaded, on a thread beside the writer: the pieces of a whole
// blob in order give its content and the content's MD5 in a file of its own; anything else (a
// wrong key, a damaged or cut blob, a download continued or begun afresh, more bytes than the
// blob has) gives no file at all. A decoder that joins a download under way reads what arrived
// from the part file first. A writer faster than the decoder is held back by the bounded
// queue, and a decoder given up leaves nothing behind. Its digest runs beside the lanes behind a
// bounded hand-off: the file, the MD5 and every refusal are those of the same blob restored block
// by block, and a decoder stopped at any point leaves neither a file nor a thread.
#include "CryptoTestMain.h"

#include "TestBlob.h"
#include "cryptography/CBlobConverter.h"
#include "cryptography/CChunkFeed.h"
#include "cryptography/CDataStreamItem.h"
#include "cryptography/CStreamingDecoder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QVector>

#include <cstring>
#include <memory>

namespace {

const qint64 cKiB = 1024;
const qint64 cMiB = 1024 * 1024;

QByteArray randomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QVector<quint32> words(int((size + 3) / 4));
    generator.fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), int(size));
}

// Text-like content that compresses well.
QByteArray textBytes(qint64 size)
{
    // Written in place: two temporaries a line are a million allocations for the large rows,
    // which the sanitizer build (unwinding every allocation in full) pays for in minutes.
    QByteArray data;
    data.reserve(int(size + 64));
    char line[64];
    for (qint64 i = 0; data.size() < size; ++i) {
        const int length
            = qsnprintf(line, sizeof line, "line %lld of the large file\n", (long long)(i * 7919 % 10007));
        data.append(line, length);
    }
    data.truncate(int(size));
    return data;
}

QByteArray spaceKey()
{
    return QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
}

// A blob arriving as a download's stream does: read in order, never sought.
class CArrivingStream : public QIODevice
{
public:
    explicit CArrivingStream(const QByteArray &bytes)
        : m_Bytes(bytes)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 taken = qMin(maxSize, qint64(m_Bytes.size()) - m_At);
        if (taken <= 0)
            return -1;
        std::memcpy(data, m_Bytes.constData() + m_At, size_t(taken));
        m_At += taken;
        return taken;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_Bytes;
    qint64 m_At = 0;
};

// Content with whole blocks of zeros between the data (restored from the first zero item seen).
QByteArray zerosBetween(qint64 size, qint64 blockSize)
{
    QByteArray data = randomBytes(size, 3);
    for (qint64 at = blockSize; at + 3 * blockSize <= size; at += 5 * blockSize)
        std::memset(data.data() + at, 0, size_t(3 * blockSize));
    return data;
}

// The offsets of the items of a blob (the IV's first) and their lengths.
QVector<QPair<qint64, qint64>> itemsOf(const QByteArray &blob)
{
    QVector<QPair<qint64, qint64>> items;
    qint64 at = 0;
    QByteArray item;
    for (qint64 start = at; CDataStreamItem::read(blob, at, item) == CDataStreamItem::eOk; start = at)
        items.append(qMakePair(start + 4, qint64(item.size())));
    return items;
}

// What a refused blob logs: a damaged or cut blob is refused input, logged as Warnings.
QStringList errorLines(const CryptoTest::LogCapture &log)
{
    QStringList lines;
    for (const QString &line : log.lines(QtCriticalMsg) + log.lines(QtWarningMsg)) {
        // The decoder's own summary of a refusal; the rest is the converter's.
        if (!line.contains(QStringLiteral("the blob arriving could not be decoded")))
            lines.append(line);
    }
    return lines;
}

enum EArrival
{
    eArrivesWhole,
    // A byte of a block's ciphertext changed: it decrypts, into content that is not the version's.
    eOtherContent,
    // The last padding byte of the second block changed: its padding is refused.
    eBadPadding,
    // The stream ends inside the third block.
    eCutStream,
    eWrongKeyArrives
};

enum EStopKind
{
    eAbandoned,
    eDestroyed
};

enum ECase
{
    eWhole,
    eWrongKey,
    eCutAtItem,
    eCutInsideItem,
    eDamaged,
    eContinued,
    eBegunAfresh,
    eMoreBytes,
    eShortFinish
};

} // namespace

class TestStreamingDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void decodedOnTheWay_data();
    void decodedOnTheWay();
    void releasedFileStays();
    void givenUpWhileDecoding();
    void joinedWhileArriving_data();
    void joinedWhileArriving();
    void sameAsBlockByBlock_data();
    void sameAsBlockByBlock();
    void stoppedMidway_data();
    void stoppedMidway();
    void stoppedAsTheStreamBegins_data();
    void stoppedAsTheStreamBegins();

private:
    // The blob of `content` packed in blocks of `blockSize` under `key`.
    QByteArray packed(const QByteArray &content, quint64 blockSize, bool compress, const QByteArray &key);
    QStringList leftInFolder() const;

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    QString m_Folder;
};

void TestStreamingDecoder::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    m_Folder = m_Dir->filePath(QStringLiteral("decoded/"));
}

void TestStreamingDecoder::init()
{
    QDir(m_Folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_Folder));
}

QByteArray TestStreamingDecoder::packed(
    const QByteArray &content, quint64 blockSize, bool compress, const QByteArray &key)
{
    bool compressed = false;
    const QByteArray blob
        = TestSupport::packBlob(content, key, blockSize, m_Dir->path(), compressed, compress);
    return compressed == compress ? blob : QByteArray();
}

QStringList TestStreamingDecoder::leftInFolder() const
{
    return QDir(m_Folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
}

void TestStreamingDecoder::decodedOnTheWay_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("text");
    QTest::addColumn<quint64>("blockSize");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<qint64>("piece");
    QTest::addColumn<qint64>("queue");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("decoded");
    const quint64 fourMiB = quint64(4 * cMiB);
    const qint64 queue = CStreamingDecoder::cMaxQueuedBytes;
    QTest::newRow("uncompressed, one block") << qint64(300 * cKiB) << false << fourMiB << false
                                             << qint64(64 * cKiB) << queue << int(eWhole) << true;
    QTest::newRow("compressed, one block")
        << qint64(300 * cKiB) << true << fourMiB << true << qint64(64 * cKiB) << queue << int(eWhole) << true;
    // Several blocks of the archiver's size: restored in parallel lanes, written in order.
    QTest::newRow("compressed, blocks in lanes") << qint64(9 * cMiB + 123) << true << fourMiB << true
                                                 << qint64(256 * cKiB) << queue << int(eWhole) << true;
    QTest::newRow("uncompressed, blocks in lanes") << qint64(9 * cMiB + 123) << false << fourMiB << false
                                                   << qint64(256 * cKiB) << queue << int(eWhole) << true;
    QTest::newRow("one byte") << qint64(1) << false << fourMiB << true << qint64(1) << queue << int(eWhole)
                              << true;
    // Nothing to decode: no file, the content is made after the download as before.
    QTest::newRow("empty") << qint64(0) << false << fourMiB << true << qint64(1) << queue << int(eWhole)
                           << false;
    // Items of 64 KiB and pieces of 777 bytes: every chunk and item edge falls inside a piece.
    QTest::newRow("chunk and item edges inside pieces")
        << qint64(3 * cMiB + 5) << false << quint64(64 * cKiB) << false << qint64(777) << queue << int(eWhole)
        << true;
    QTest::newRow("pieces of one chunk") << qint64(5 * cMiB) << true << quint64(cMiB) << true
                                         << CChunkFeed::cChunkBytes << queue << int(eWhole) << true;
    // The writer waits for the decoder at every chunk.
    QTest::newRow("queue full") << qint64(9 * cMiB) << false << fourMiB << false << qint64(100 * cKiB)
                                << CChunkFeed::cChunkBytes << int(eWhole) << true;
    QTest::newRow("wrong key") << qint64(9 * cMiB) << true << fourMiB << true << qint64(256 * cKiB) << queue
                               << int(eWrongKey) << false;
    QTest::newRow("wrong key, small queue")
        << qint64(9 * cMiB) << false << fourMiB << false << qint64(256 * cKiB) << CChunkFeed::cChunkBytes
        << int(eWrongKey) << false;
    QTest::newRow("cut at an item edge") << qint64(9 * cMiB) << true << fourMiB << true << qint64(256 * cKiB)
                                         << queue << int(eCutAtItem) << false;
    QTest::newRow("cut inside an item") << qint64(300 * cKiB) << false << quint64(64 * cKiB) << false
                                        << qint64(1000) << queue << int(eCutInsideItem) << false;
    QTest::newRow("damaged, compressed") << qint64(2 * cMiB) << true << quint64(cMiB) << true << qint64(4096)
                                         << queue << int(eDamaged) << false;
    QTest::newRow("continued behind an earlier part")
        << qint64(3 * cMiB) << false << fourMiB << false << qint64(100 * cKiB) << queue << int(eContinued)
        << false;
    QTest::newRow("begun afresh") << qint64(3 * cMiB) << false << fourMiB << false << qint64(100 * cKiB)
                                  << queue << int(eBegunAfresh) << false;
    QTest::newRow("more bytes than the blob") << qint64(300 * cKiB) << false << fourMiB << false
                                              << qint64(4096) << queue << int(eMoreBytes) << false;
    QTest::newRow("finished short of the blob") << qint64(3 * cMiB) << false << fourMiB << false
                                                << qint64(100 * cKiB) << queue << int(eShortFinish) << false;
}

void TestStreamingDecoder::decodedOnTheWay()
{
    QFETCH(qint64, size);
    QFETCH(bool, text);
    QFETCH(quint64, blockSize);
    QFETCH(bool, compressed);
    QFETCH(qint64, piece);
    QFETCH(qint64, queue);
    QFETCH(int, kind);
    QFETCH(bool, decoded);

    const QByteArray content = text ? textBytes(size) : randomBytes(size, 4711);
    QByteArray blob;
    if (size > 0) {
        blob = packed(content, blockSize, compressed, spaceKey());
        QVERIFY(!blob.isEmpty());
    }
    // What the download brings: the blob, or less, or more.
    QByteArray arriving = blob;
    qint64 blobSize = blob.size();
    if (kind == eCutAtItem) {
        // The IV item, then the first block's item.
        qint64 at = 0;
        QByteArray item;
        QCOMPARE(int(CDataStreamItem::read(blob, at, item)), int(CDataStreamItem::eOk));
        QCOMPARE(int(CDataStreamItem::read(blob, at, item)), int(CDataStreamItem::eOk));
        arriving = blob.left(int(at));
    } else if (kind == eCutInsideItem) {
        arriving = blob.left(blob.size() - 100);
    } else if (kind == eDamaged) {
        arriving[blob.size() / 2] = char(arriving[blob.size() / 2] ^ 0x5a);
    } else if (kind == eMoreBytes) {
        arriving += QByteArray(1000, 'x');
    }
    // A cut blob is told as what it is to the decoder, which knows the whole size.
    const QByteArray key = kind == eWrongKey ? QByteArray(32, 'w') : spaceKey();
    const QString target = m_Folder + QStringLiteral("GV-LARGE.decoded");

    CryptoTest::LogCapture log;
    CStreamingDecoder decoder(key, compressed, blobSize, target, queue);
    auto feed = [&](qint64 from, qint64 to) {
        for (qint64 at = from; at < to; at += piece)
            decoder.add(at, arriving.constData() + at, qMin(piece, to - at));
    };
    qint64 finishAt = arriving.size();
    if (kind == eContinued) {
        feed(1000, arriving.size());
    } else if (kind == eBegunAfresh) {
        feed(0, arriving.size() / 2);
        feed(0, arriving.size());
    } else if (kind == eShortFinish) {
        feed(0, arriving.size());
        finishAt = arriving.size() - 1;
    } else {
        feed(0, arriving.size());
    }
    QCOMPARE(decoder.finish(finishAt), decoded);
    QCOMPARE(decoder.isDecoded(), decoded);
    if (decoded) {
        QCOMPARE(leftInFolder(), QStringList {QStringLiteral("GV-LARGE.decoded")});
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == content);
        QCOMPARE(decoder.contentSize(), size);
        QCOMPARE(decoder.contentFingerprint(), QCryptographicHash::hash(content, QCryptographicHash::Md5));
    } else {
        QCOMPARE(leftInFolder(), QStringList());
        QCOMPARE(decoder.release(), QString());
    }
    // Later pieces change nothing.
    decoder.add(0, arriving.constData(), qMin<qint64>(arriving.size(), 10));
    QCOMPARE(decoder.finish(finishAt), false);
}

void TestStreamingDecoder::releasedFileStays()
{
    const QByteArray content = textBytes(5 * cMiB);
    const QByteArray blob = packed(content, quint64(4 * cMiB), true, spaceKey());
    QVERIFY(!blob.isEmpty());
    const QString target = m_Folder + QStringLiteral("GV-KEPT.decoded");
    {
        CStreamingDecoder decoder(spaceKey(), true, blob.size(), target);
        decoder.add(0, blob.constData(), blob.size());
        QVERIFY(decoder.finish(blob.size()));
        QCOMPARE(decoder.release(), target);
        // Only once.
        QCOMPARE(decoder.release(), QString());
    }
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == content);
    file.close();
    {
        // Not taken: the file goes with the decoder.
        CStreamingDecoder decoder(spaceKey(), true, blob.size(), target);
        decoder.add(0, blob.constData(), blob.size());
        QVERIFY(decoder.finish(blob.size()));
    }
    QCOMPARE(leftInFolder(), QStringList());
}

void TestStreamingDecoder::givenUpWhileDecoding()
{
    // A download given up half way: with pieces still waiting, and abandoned after its end.
    const QByteArray content = randomBytes(12 * cMiB, 11);
    const QByteArray blob = packed(content, quint64(4 * cMiB), false, spaceKey());
    QVERIFY(!blob.isEmpty());
    const QString target = m_Folder + QStringLiteral("GV-GONE.decoded");
    CryptoTest::LogCapture log;
    for (int round = 0; round < 3; ++round) {
        auto decoder = std::make_unique<CStreamingDecoder>(spaceKey(), false, blob.size(), target);
        for (qint64 at = 0; at < blob.size() / 2; at += 65536)
            decoder->add(at, blob.constData() + at, qMin<qint64>(65536, blob.size() - at));
        decoder.reset();
        QCOMPARE(leftInFolder(), QStringList());
    }
    CStreamingDecoder decoder(spaceKey(), false, blob.size(), target);
    decoder.add(0, blob.constData(), blob.size());
    QVERIFY(decoder.finish(blob.size()));
    decoder.abandon();
    QCOMPARE(leftInFolder(), QStringList());
    QCOMPARE(decoder.release(), QString());
    CStreamingDecoder unused(spaceKey(), false, blob.size(), target);
}

void TestStreamingDecoder::joinedWhileArriving_data()
{
    // A decoder that joins a download under way reads what arrived from the part file, then
    // follows the pieces: `written` bytes lie in the file when it joins, the file holds only
    // `inFile` of them (-1: all), `kind` says what the pieces do afterwards.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<qint64>("inFile");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("decoded");
    const qint64 size = 9 * cMiB + 77;
    QTest::newRow("a few bytes in") << size << false << qint64(10) << qint64(-1) << int(eWhole) << true;
    QTest::newRow("half the blob, compressed")
        << size << true << qint64(-2) << qint64(-1) << int(eWhole) << true;
    QTest::newRow("inside the second block")
        << size << false << qint64(5 * cMiB + 3) << qint64(-1) << int(eWhole) << true;
    QTest::newRow("more than the queue holds")
        << size << false << qint64(-2) << qint64(-1) << int(eWhole) << true;
    QTest::newRow("the whole blob arrived")
        << size << true << qint64(-3) << qint64(-1) << int(eWhole) << true;
    QTest::newRow("one block") << qint64(200 * cKiB) << false << qint64(100 * cKiB) << qint64(-1)
                               << int(eWhole) << true;
    QTest::newRow("the file is shorter")
        << size << false << qint64(3 * cMiB) << qint64(cMiB) << int(eWhole) << false;
    QTest::newRow("no file") << size << false << qint64(3 * cMiB) << qint64(-4) << int(eWhole) << false;
    QTest::newRow("begun afresh after joining")
        << size << false << qint64(2 * cMiB) << qint64(-1) << int(eBegunAfresh) << false;
    QTest::newRow("pieces not following on")
        << size << false << qint64(2 * cMiB) << qint64(-1) << int(eContinued) << false;
    // Decrypted all the same: its MD5 is not the content's, which is what the copy's taker checks.
    QTest::newRow("damaged in the file")
        << size << false << qint64(3 * cMiB) << qint64(-1) << int(eDamaged) << true;
}

void TestStreamingDecoder::joinedWhileArriving()
{
    QFETCH(qint64, size);
    QFETCH(bool, compressed);
    QFETCH(qint64, written);
    QFETCH(qint64, inFile);
    QFETCH(int, kind);
    QFETCH(bool, decoded);

    const QByteArray content = compressed ? textBytes(size) : randomBytes(size, 99);
    const QByteArray blob = packed(content, quint64(4 * cMiB), compressed, spaceKey());
    QVERIFY(!blob.isEmpty());
    const qint64 queue = 2 * cMiB;
    if (written == -2)
        written = blob.size() / 2;
    else if (written == -3)
        written = blob.size();
    QByteArray early = blob.left(int(written));
    if (kind == eDamaged)
        early[int(written / 2)] = char(early[int(written / 2)] ^ 0x5a);
    const QString part = m_Dir->filePath(QStringLiteral("arriving.part"));
    QFile::remove(part);
    if (inFile != -4) {
        QFile file(part);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray stored = inFile < 0 ? early : early.left(int(inFile));
        QCOMPARE(file.write(stored), qint64(stored.size()));
    }

    const QString target = m_Folder + QStringLiteral("GV-JOINED.decoded");
    CryptoTest::LogCapture log;
    CStreamingDecoder decoder(spaceKey(), compressed, blob.size(), target, queue);
    decoder.catchUp(part, written);
    const qint64 piece = 96 * cKiB + 5;
    auto feed = [&](qint64 from, qint64 to) {
        for (qint64 at = from; at < to; at += piece)
            decoder.add(at, blob.constData() + at, qMin(piece, to - at));
    };
    if (kind == eBegunAfresh)
        feed(0, blob.size());
    else if (kind == eContinued)
        feed(written + 1, blob.size());
    else
        feed(written, blob.size());
    QCOMPARE(decoder.finish(blob.size()), decoded);
    QFile::remove(part);
    if (decoded) {
        QCOMPARE(leftInFolder(), QStringList {QStringLiteral("GV-JOINED.decoded")});
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll() == content, kind != eDamaged);
        QCOMPARE(decoder.contentFingerprint() == QCryptographicHash::hash(content, QCryptographicHash::Md5),
            kind != eDamaged);
    } else {
        QCOMPARE(leftInFolder(), QStringList());
        // A part file that does not hold what arrived is told apart from a damaged blob.
        if (kind == eWhole)
            QVERIFY2(log.contains(QStringLiteral("could not be read again")), qPrintable(log.text()));
    }
}

void TestStreamingDecoder::sameAsBlockByBlock_data()
{
    // The decoder (its lanes, and its digest and writing behind the hand-off) beside the same
    // stream restored block by block by a converter without lanes: the same file and MD5, or the
    // same refusal with the same logged errors and nothing written.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("content");
    QTest::addColumn<quint64>("blockSize");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<int>("arrival");
    QTest::addColumn<bool>("decoded");
    const quint64 small = quint64(64 * cKiB);
    // 0: random, 1: text, 2: runs of zero blocks between random data.
    QTest::newRow("hundreds of hand-offs")
        << qint64(13 * cMiB + 1) << 0 << small << false << int(eArrivesWhole) << true;
    QTest::newRow("hundreds of hand-offs, compressed")
        << qint64(11 * cMiB + 7) << 1 << small << true << int(eArrivesWhole) << true;
    QTest::newRow("zero blocks between the data")
        << qint64(6 * cMiB) << 2 << small << true << int(eArrivesWhole) << true;
    QTest::newRow("blocks of the archiver's size")
        << qint64(17 * cMiB + 3) << 0 << quint64(4 * cMiB) << false << int(eArrivesWhole) << true;
    QTest::newRow("content not the version's")
        << qint64(5 * cMiB) << 0 << small << false << int(eOtherContent) << true;
    QTest::newRow("bad padding") << qint64(5 * cMiB) << 0 << small << false << int(eBadPadding) << false;
    QTest::newRow("cut stream") << qint64(5 * cMiB) << 0 << small << false << int(eCutStream) << false;
    QTest::newRow("cut stream, compressed")
        << qint64(5 * cMiB) << 1 << small << true << int(eCutStream) << false;
    QTest::newRow("wrong key") << qint64(5 * cMiB) << 0 << small << false << int(eWrongKeyArrives) << false;
}

void TestStreamingDecoder::sameAsBlockByBlock()
{
    QFETCH(qint64, size);
    QFETCH(int, content);
    QFETCH(quint64, blockSize);
    QFETCH(bool, compressed);
    QFETCH(int, arrival);
    QFETCH(bool, decoded);

    const QByteArray data = content == 1 ? textBytes(size)
        : content == 2                   ? zerosBetween(size, qint64(blockSize))
                                         : randomBytes(size, 17);
    const QByteArray blob = packed(data, blockSize, compressed, spaceKey());
    QVERIFY(!blob.isEmpty());
    const QVector<QPair<qint64, qint64>> items = itemsOf(blob);
    QVERIFY(items.size() > 3);
    QByteArray arriving = blob;
    if (arrival == eOtherContent) {
        arriving[int(items[2].first + 1000)] = char(arriving[int(items[2].first + 1000)] ^ 0x5a);
    } else if (arrival == eBadPadding) {
        // The block before the last of the item: the last one's padding byte flips with it.
        const qint64 at = items[2].first + items[2].second - 17;
        arriving[int(at)] = char(arriving[int(at)] ^ 0x5a);
    } else if (arrival == eCutStream) {
        arriving = blob.left(int(items[3].first + items[3].second / 2));
    }
    const QByteArray key = arrival == eWrongKeyArrives ? QByteArray(32, 'w') : spaceKey();

    // Block by block, as the stream comes.
    const QString reference = m_Dir->filePath(QStringLiteral("block-by-block"));
    QFile::remove(reference);
    CBlobConverter converter(quint64(4 * cMiB), CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    converter.setParallelPacking(false);
    CBlobConverter::TFingerprints prints;
    bool restored = false;
    QStringList referenceErrors;
    {
        CryptoTest::LogCapture log;
        CArrivingStream stream(arriving);
        restored = converter.streamToFile(
            stream, blob.size(), reference, key, prints, false, true, compressed, true);
        referenceErrors = errorLines(log);
    }
    QVERIFY2(restored == decoded, qPrintable(referenceErrors.join('\n')));

    const QString target = m_Folder + QStringLiteral("GV-SAME.decoded");
    CryptoTest::LogCapture log;
    CStreamingDecoder decoder(key, compressed, blob.size(), target);
    for (qint64 at = 0; at < arriving.size(); at += 256 * cKiB)
        decoder.add(at, arriving.constData() + at, qMin(256 * cKiB, arriving.size() - at));
    QCOMPARE(decoder.finish(arriving.size()), decoded);
    QCOMPARE(errorLines(log), referenceErrors);
    if (!decoded) {
        QVERIFY(!referenceErrors.isEmpty());
        QCOMPARE(leftInFolder(), QStringList());
        QVERIFY(!QFile::exists(reference));
        return;
    }
    QCOMPARE(referenceErrors, QStringList());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written == TestSupport::readFile(reference));
    QCOMPARE(decoder.contentSize(), size);
    QCOMPARE(decoder.contentFingerprint(), prints.second);
    QCOMPARE(decoder.contentFingerprint(), QCryptographicHash::hash(written, QCryptographicHash::Md5));
    // What the taker of the copy checks against the version's MD5.
    QCOMPARE(decoder.contentFingerprint() == QCryptographicHash::hash(data, QCryptographicHash::Md5),
        arrival == eArrivesWhole);
    QCOMPARE(written == data, arrival == eArrivesWhole);
}

void TestStreamingDecoder::stoppedMidway_data()
{
    // A download given up, or its decoder destroyed, after `pieces` of its 256 KiB pieces (-1:
    // all but the last byte). The queue holds one chunk, so the writer waits for the decoder: past
    // the first chunk the decode is under way, with blocks in the lanes, the digest and the
    // writing. Whatever they were doing, nothing is left behind, nothing is logged as a failure,
    // and the next decoder of the same target runs through.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("pieces");
    for (const int pieces : {1, 4, 5, 9, 30, -1}) {
        QTest::addRow("abandoned after %d pieces", pieces) << int(eAbandoned) << pieces;
        QTest::addRow("destroyed after %d pieces", pieces) << int(eDestroyed) << pieces;
    }
}

void TestStreamingDecoder::stoppedMidway()
{
    QFETCH(int, kind);
    QFETCH(int, pieces);
    const QByteArray data = randomBytes(15 * cMiB, 23);
    const QByteArray blob = packed(data, quint64(64 * cKiB), false, spaceKey());
    QVERIFY(!blob.isEmpty());
    const qint64 piece = 256 * cKiB;
    const qint64 end = pieces < 0 ? blob.size() - 1 : qMin<qint64>(blob.size(), pieces * piece);
    const QString target = m_Folder + QStringLiteral("GV-STOPPED.decoded");
    {
        CryptoTest::LogCapture log;
        auto decoder = std::make_unique<CStreamingDecoder>(
            spaceKey(), false, blob.size(), target, CChunkFeed::cChunkBytes);
        for (qint64 at = 0; at < end; at += piece)
            decoder->add(at, blob.constData() + at, qMin(piece, end - at));
        if (kind == eAbandoned) {
            decoder->abandon();
            QCOMPARE(leftInFolder(), QStringList());
            QVERIFY(!decoder->isDecoded());
            QCOMPARE(decoder->release(), QString());
            // Pieces after the end change nothing.
            decoder->add(end, blob.constData() + end, blob.size() - end);
            QVERIFY(!decoder->finish(blob.size()));
        }
        decoder.reset();
        QCOMPARE(leftInFolder(), QStringList());
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        // At most the converter's note that it was stopped.
        for (const QString &line : log.lines(QtWarningMsg))
            QVERIFY2(line.contains(QStringLiteral("conversion stopped on request")), qPrintable(log.text()));
    }
    CStreamingDecoder next(spaceKey(), false, blob.size(), target);
    for (qint64 at = 0; at < blob.size(); at += piece)
        next.add(at, blob.constData() + at, qMin(piece, blob.size() - at));
    QVERIFY(next.finish(blob.size()));
    QCOMPARE(next.contentFingerprint(), QCryptographicHash::hash(data, QCryptographicHash::Md5));
}

void TestStreamingDecoder::stoppedAsTheStreamBegins_data()
{
    // A stop asked before the decode read anything: the stream's end that the stop brings (a
    // download given up as its decode began) ends the decode as stopped, never as a blob
    // without an IV.
    QTest::addColumn<bool>("lanes");
    QTest::addColumn<bool>("ended");
    QTest::newRow("lanes, the stream ended by the stop") << true << true;
    QTest::newRow("block by block, the stream ended by the stop") << false << true;
    QTest::newRow("lanes, the stream still there") << true << false;
}

void TestStreamingDecoder::stoppedAsTheStreamBegins()
{
    QFETCH(bool, lanes);
    QFETCH(bool, ended);
    const QByteArray blob = packed(randomBytes(9 * cMiB, 5), quint64(64 * cKiB), false, spaceKey());
    QVERIFY(!blob.isEmpty());
    CBlobConverter converter(quint64(4 * cMiB), CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    converter.setParallelPacking(lanes);
    converter.requestStop();
    const QString target = m_Folder + QStringLiteral("GV-NOT-BEGUN.decoded");
    CryptoTest::LogCapture log;
    CArrivingStream stream(ended ? QByteArray() : blob);
    CBlobConverter::TFingerprints prints;
    QVERIFY(
        !converter.streamToFile(stream, blob.size(), target, spaceKey(), prints, false, true, false, true));
    QCOMPARE(converter.getLastError(), CBlobConverter::eCopyFailed);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QVERIFY2(log.contains(QStringLiteral("conversion stopped on request")), qPrintable(log.text()));
    QCOMPARE(leftInFolder(), QStringList());
}

QV_CRYPTO_TEST_MAIN(TestStreamingDecoder)
#include "tst_streamingdecoder.moc"
