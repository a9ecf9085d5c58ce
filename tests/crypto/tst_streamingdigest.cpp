// The digest of a file taken while it is written, on a thread beside the writer: pieces
// in order give the digest of the whole, anything else gives none, and a writer faster
// than the digest is held back instead of queueing without bound.
#include "CryptoTestMain.h"

#include "cryptography/CStreamingDigest.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QVector>

#include <memory>

namespace {

// The offset is both the place told to the digest and the index into the test content, so a range
// delivered twice carries the same bytes both times.
struct SPiece
{
    qint64 offset;
    qint64 length;
};

// The fixed seed makes the content the same in each run. The size is rounded up to whole 32-bit
// words and the surplus is cut off: 5 bytes take (5 + 3) / 4 = 2 words, of which 5 bytes are
// copied.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QVector<quint32> words(int((size + 3) / 4));
    generator.fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), int(size));
}

// Pieces of `piece` bytes covering [from, to).
QList<SPiece> pieces(qint64 from, qint64 to, qint64 piece)
{
    // The last piece is cut to what remains: 100000 bytes by 777 give 128 full pieces and one of
    // 544. An empty range gives an empty list; the piece size must be positive or the loop would
    // not end.
    QList<SPiece> list;
    for (qint64 at = from; at < to; at += piece)
        list.append(SPiece {at, qMin(piece, to - at)});
    return list;
}

} // namespace

// QTest can carry the list in a data column only once its type is known to the meta-type system.
// The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<SPiece>)

class TestStreamingDigest : public QObject
{
    Q_OBJECT

private slots:
    void digestOfThePieces_data();
    void digestOfThePieces();
    void finishedOnceOnly();
    void givenUpWithPiecesWaiting();
};

void TestStreamingDigest::digestOfThePieces_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<SPiece>>("written");
    QTest::addColumn<qint64>("finishAt");
    // The bytes the digest must be of; -1: no digest.
    QTest::addColumn<qint64>("digestOf");
    const qint64 mib = 1024 * 1024;
    const qint64 many = 3 * CStreamingDigest::cMaxQueuedBytes + 12345;
    // Finishing at 0 without any piece must give the digest of empty input, which is a full-length
    // value and not the empty array that means "no digest".
    QTest::newRow("nothing") << qint64(0) << QList<SPiece>() << qint64(0) << qint64(0);
    QTest::newRow("one byte") << qint64(1) << pieces(0, 1, 1) << qint64(1) << qint64(1);
    QTest::newRow("one piece") << qint64(5000) << pieces(0, 5000, 5000) << qint64(5000) << qint64(5000);
    QTest::newRow("small pieces") << qint64(100000) << pieces(0, 100000, 777) << qint64(100000)
                                  << qint64(100000);
    QTest::newRow("more than the queue holds") << many << pieces(0, many, mib) << many << many;
    QTest::newRow("empty pieces between")
        << qint64(3000) << (pieces(0, 1000, 1000) + QList<SPiece> {{1000, 0}} + pieces(1000, 3000, 1000))
        << qint64(3000) << qint64(3000);
    QTest::newRow("finished short of the pieces")
        << qint64(3000) << pieces(0, 3000, 1000) << qint64(2000) << qint64(-1);
    QTest::newRow("finished beyond the pieces")
        << qint64(3000) << pieces(0, 3000, 1000) << qint64(4000) << qint64(-1);
    // The first piece starts at 1000, so the total length fits but the first 1000 bytes never
    // reached the digest.
    QTest::newRow("continued behind earlier bytes")
        << qint64(3000) << pieces(1000, 3000, 500) << qint64(3000) << qint64(-1);
    QTest::newRow("a gap") << qint64(3000) << (pieces(0, 1000, 500) + pieces(1500, 3000, 500)) << qint64(3000)
                           << qint64(-1);
    // The range 1500 to 2000 comes twice with identical bytes and still spoils the digest: the
    // offsets decide, not the content.
    QTest::newRow("bytes rewritten") << qint64(3000) << (pieces(0, 2000, 500) + pieces(1500, 3000, 500))
                                     << qint64(3000) << qint64(-1);
    // A piece at offset 0 starts over, even in the middle of a run: 2000 bytes are discarded and
    // only the second run counts.
    QTest::newRow("begun afresh") << qint64(3000) << (pieces(0, 2000, 700) + pieces(0, 3000, 700))
                                  << qint64(3000) << qint64(3000);
    QTest::newRow("broken, then begun afresh")
        << qint64(3000) << (pieces(0, 1000, 500) + pieces(2000, 2500, 500) + pieces(0, 3000, 1000))
        << qint64(3000) << qint64(3000);
    QTest::newRow("continued, then begun afresh")
        << qint64(3000) << (pieces(1000, 3000, 1000) + pieces(0, 3000, 1000)) << qint64(3000) << qint64(3000);
    // An empty piece at offset 0 does not discard anything: the 2000 bytes before it still give
    // their digest.
    QTest::newRow("begun afresh, nothing after")
        << qint64(3000) << (pieces(0, 2000, 700) + QList<SPiece> {{0, 0}}) << qint64(2000) << qint64(2000);
    QTest::newRow("large, begun afresh")
        << many << (pieces(0, 2 * mib, mib) + pieces(0, many, 3 * mib)) << many << many;
}

void TestStreamingDigest::digestOfThePieces()
{
    QFETCH(qint64, size);
    QFETCH(QList<SPiece>, written);
    QFETCH(qint64, finishAt);
    QFETCH(qint64, digestOf);
    const QByteArray content = randomBytes(size, 4711);
    // The content is declared before the digest and so outlives it; the pointers passed to it stay
    // valid until it is destroyed.
    CStreamingDigest digest(CHasher::eSHA256);
    for (const SPiece &piece : written)
        digest.add(piece.offset, content.constData() + piece.offset, piece.length);
    const QByteArray result = digest.finish(finishAt);
    if (digestOf < 0)
        QCOMPARE(result, QByteArray());
    else
        QCOMPARE(result, QCryptographicHash::hash(content.left(int(digestOf)), QCryptographicHash::Sha256));
}

void TestStreamingDigest::finishedOnceOnly()
{
    const QByteArray content = randomBytes(4096, 7);
    CStreamingDigest digest(CHasher::eSHA256);
    digest.add(0, content.constData(), content.size());
    QCOMPARE(digest.finish(content.size()), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    // Pieces after the end change nothing and leave no second digest.
    digest.add(content.size(), content.constData(), content.size());
    // The late piece continues exactly where the first ended, so 8192 would be the matching end if
    // it had been counted.
    QCOMPARE(digest.finish(2 * content.size()), QByteArray());
}

void TestStreamingDigest::givenUpWithPiecesWaiting()
{
    // A download given up before its end: the object goes with pieces still queued.
    const QByteArray content = randomBytes(CStreamingDigest::cMaxQueuedBytes, 11);
    // The pieces add up to exactly the queue's bound. There is no comparison here: the test passes
    // when destruction without finish() returns, in each of three rounds.
    for (int round = 0; round < 3; ++round) {
        auto digest = std::make_unique<CStreamingDigest>(CHasher::eMD5);
        for (qint64 at = 0; at < content.size(); at += 65536)
            digest->add(at, content.constData() + at, qMin<qint64>(65536, content.size() - at));
        digest.reset();
    }
    // An object that never got a piece must also be destroyed without waiting for one.
    CStreamingDigest unused(CHasher::eSHA256);
}

QV_CRYPTO_TEST_MAIN(TestStreamingDigest)
#include "tst_streamingdigest.moc"
