// The blob transfer object: a file handed out block by block with its MD5
// (sizes around the block and the read window, resume, roll-back, a source
// that shrinks or grows while read) and received blocks appended to its file,
// complete only at the expected size.
#include "ReaderWriter/HostServerCom/CBlob.h"
#include "ReaderWriter/HostServerCom/CLogMessage.h"
#include "ReaderWriter/HostServerCom/CLogPart.h"
#include "ReaderWriter/HostServerCom/CQV2Message.h"
#include "TestSupport.h"
#include "misc/CPrototypeFactory.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QVector>
#include <QtTest>

#include <memory>

namespace {

const qint64 cMiB = 1048576;
const qint64 cWindow = CBlob::cWindowSize;

// The same bytes on every run.
QByteArray content(qint64 size, quint32 seed)
{
    QVector<quint32> words(int(size / 4 + 1));
    QRandomGenerator(seed).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), int(size));
}

QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// Blocks until the blob is all read; fails the test (empty result) after more
// calls than the file can take, so a blob that never ends cannot hang it.
QList<QByteArray> readAll(CBlob &blob, quint64 blockSize, qint64 maxCalls)
{
    QList<QByteArray> blocks;
    do {
        QByteArray block;
        blob.getBuffer(blockSize, block);
        blocks.append(block);
    } while (!blob.isAllRead() && blocks.size() < maxCalls);
    return blocks;
}

QByteArray joined(const QList<QByteArray> &blocks)
{
    QByteArray all;
    for (const QByteArray &block : blocks)
        all.append(block);
    return all;
}

} // namespace

class tst_Blob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void madeByItsId_data();
    void madeByItsId();
    void sweep_data();
    void sweep();
    void blockLengths_data();
    void blockLengths();
    void sourceChanges_data();
    void sourceChanges();
    void initHashStopsAtTheEnd();
    void writing_data();
    void writing();
    void writingFailures();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void tst_Blob::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
}

void tst_Blob::madeByItsId_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("className");
    QTest::newRow("0 blob") << 0 << "CBlob";
    QTest::newRow("1 log part") << 1 << "CLogPart";
    QTest::newRow("2 log message") << 2 << "CLogMessage";
    QTest::newRow("3 message out of a log") << 3 << "CQV2Message";
}

void tst_Blob::madeByItsId()
{
    QFETCH(int, id);
    QFETCH(QString, className);
    auto *factory = CPrototypeFactory<ATransferObject, false>::instance();
    std::unique_ptr<ATransferObject> made(factory->make(id));
    QVERIFY(made);
    QCOMPARE(QString::fromLatin1(made->metaObject()->className()), className);
    QCOMPARE(made->getPrototypeType(), id);
    QVERIFY(made->isInitialized());
    QCOMPARE(made->getSeekPos(), quint64(0));
    QCOMPARE(made->getSize(), quint64(0));
    QVERIFY(made->getPathName().isEmpty());

    // A copy starts empty whatever the original holds.
    QVERIFY(made->init(7, m_Dir->filePath(QStringLiteral("copied")), 9));
    std::unique_ptr<ATransferObject> copy(static_cast<ATransferObject *>(made->doClone()));
    QVERIFY(copy);
    QCOMPARE(copy->getPrototypeType(), id);
    QCOMPARE(copy->getSeekPos(), quint64(0));
    QCOMPARE(copy->getSize(), quint64(0));
    QVERIFY(copy->getPathName().isEmpty());
}

void tst_Blob::sweep_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("blockSize");
    const qint64 blockSizes[] = {1000, 256000, 786432, cMiB, cWindow, 3 * cMiB};
    for (qint64 block : blockSizes) {
        const qint64 sizes[] = {0, 1, block - 1, block, block + 1, 3 * block + 17, cWindow + block / 2};
        for (qint64 size : sizes)
            QTest::addRow("file %lld, block %lld", size, block) << size << block;
    }
}

// Every byte once and in order, the digest of the whole file, the same after a
// resume at several positions, and a rolled-back block handed out again alike.
void tst_Blob::sweep()
{
    QFETCH(qint64, size);
    QFETCH(qint64, blockSize);
    const QString path = m_Dir->filePath(QStringLiteral("source"));
    const QByteArray data = content(size, quint32(size ^ blockSize));
    QVERIFY(TestSupport::writeFile(path, data));
    const qint64 maxCalls = size / blockSize + 4;

    const qint64 starts[] = {0, size / 2, size - 1, size};
    for (qint64 start : starts) {
        if (start < 0)
            continue;
        CBlob blob;
        QSignalSpy failed(&blob, &ATransferObject::doErrorReadingSource);
        QVERIFY(blob.init(quint64(start), path, quint64(size)));
        blob.initHash();
        QList<QByteArray> blocks;
        int calls = 0;
        do {
            QByteArray block;
            blob.getBuffer(quint64(blockSize), block);
            if (++calls % 3 == 0) {
                // Undo it and take it again: the same bytes from the same place (a block that
                // joined two windows comes again as the first window's part, the rest follows).
                blob.rollBack();
                QByteArray again;
                blob.getBuffer(quint64(blockSize), again);
                QVERIFY(block.startsWith(again));
                QCOMPARE(again.isEmpty(), block.isEmpty());
                block = again;
            }
            if (size - start > 0)
                QVERIFY2(!block.isEmpty() || blob.isAllRead(), "an empty block before the end");
            blocks.append(block);
        } while (!blob.isAllRead() && calls < maxCalls);
        QVERIFY(blob.isAllRead());
        QCOMPARE(blob.getSeekPos(), quint64(size));
        QCOMPARE(joined(blocks), data.mid(int(start)));
        QCOMPARE(blob.getHash(), md5(data));
        QCOMPARE(failed.count(), 0);

        // reset starts over from the file's beginning.
        blob.reset();
        QCOMPARE(joined(readAll(blob, quint64(blockSize), size / blockSize + 4)), data);
        QCOMPARE(blob.getHash(), md5(data));
    }
}

void tst_Blob::blockLengths_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("blockSize");
    QTest::addColumn<QList<qint64>>("lengths");
    QTest::newRow("2.5 MiB in 1 MiB: the refill joins the window's rest and the next window")
        << 5 * cMiB / 2 << cMiB << QList<qint64> {cMiB, 3 * cMiB / 2};
    QTest::newRow("1.5 MiB in 1 MiB: one window") << 3 * cMiB / 2 << cMiB << QList<qint64> {cMiB, cMiB / 2};
    QTest::newRow("4 MiB in 1 MiB") << 4 * cMiB << cMiB << QList<qint64> {cMiB, cMiB, cMiB, cMiB};
    QTest::newRow("2,304,000 in 768 KiB")
        << qint64(2304000) << qint64(786432) << QList<qint64> {786432, 786432, 731136};
    QTest::newRow("empty file") << qint64(0) << qint64(1000) << QList<qint64> {0};
}

void tst_Blob::blockLengths()
{
    QFETCH(qint64, size);
    QFETCH(qint64, blockSize);
    QFETCH(QList<qint64>, lengths);
    const QString path = m_Dir->filePath(QStringLiteral("lengths"));
    const QByteArray data = content(size, 7);
    QVERIFY(TestSupport::writeFile(path, data));
    CBlob blob;
    QVERIFY(blob.init(0, path, quint64(size)));
    blob.initHash();
    const QList<QByteArray> blocks = readAll(blob, quint64(blockSize), lengths.size() + 2);
    QList<qint64> got;
    for (const QByteArray &block : blocks)
        got.append(block.size());
    QCOMPARE(got, lengths);
    QVERIFY(blob.isAllRead());
    QCOMPARE(blob.getHash(), md5(data));
}

void tst_Blob::sourceChanges_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("readBefore");
    QTest::addColumn<qint64>("changedTo");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("logged");
    // changedTo -1: the file is removed.
    QTest::newRow("cut to nothing") << 5 * cMiB << cMiB << qint64(0) << true << "the file ended early";
    QTest::newRow("cut inside the read window")
        << 5 * cMiB << cMiB << 3 * cMiB / 2 << true << "the file ended early";
    QTest::newRow("cut inside the next window")
        << 5 * cMiB << cMiB << 3 * cMiB << true << "the file ended early";
    QTest::newRow("cut by one byte") << 5 * cMiB << cMiB << 5 * cMiB - 1 << true << "the file ended early";
    QTest::newRow("removed") << 5 * cMiB << cMiB << qint64(-1) << true << "Could not open";
    QTest::newRow("grown: read up to its size") << 5 * cMiB << cMiB << 6 * cMiB << false << QString();
}

// A source that shrinks fails the read with an empty block (no endless empty
// blocks); one that grows is read up to the size it had.
void tst_Blob::sourceChanges()
{
    QFETCH(qint64, size);
    QFETCH(qint64, readBefore);
    QFETCH(qint64, changedTo);
    QFETCH(bool, fails);
    QFETCH(QString, logged);
    const QString path = m_Dir->filePath(QStringLiteral("changing"));
    const QByteArray data = content(qMax(size, changedTo), 11);
    QVERIFY(TestSupport::writeFile(path, data.left(int(size))));

    CBlob blob;
    QSignalSpy failed(&blob, &ATransferObject::doErrorReadingSource);
    QVERIFY(blob.init(0, path, quint64(size)));
    blob.initHash();
    QByteArray first;
    blob.getBuffer(quint64(readBefore), first);
    QCOMPARE(first, data.left(int(readBefore)));

    if (changedTo < 0)
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(TestSupport::writeFile(path, data.left(int(changedTo))));

    TestSupport::LogCapture log;
    QByteArray all = first;
    QByteArray block;
    int calls = 0;
    while (!blob.isAllRead() && calls++ < size / readBefore + 4) {
        block.clear();
        const quint64 before = blob.getSeekPos();
        blob.getBuffer(quint64(readBefore), block);
        if (failed.count() > 0) {
            // Nothing handed out and nothing moved.
            QVERIFY(block.isEmpty());
            QCOMPARE(blob.getSeekPos(), before);
            break;
        }
        QVERIFY(!block.isEmpty());
        all.append(block);
    }
    QCOMPARE(failed.count(), fails ? 1 : 0);
    QCOMPARE(blob.isAllRead(), !fails);
    if (fails) {
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
        QVERIFY(log.contains(path));
    } else {
        QCOMPARE(all, data.left(int(size)));
        QCOMPARE(blob.getHash(), md5(data.left(int(size))));
    }
}

// A resume position beyond the file's end: the initial digest stops at the end
// and reports the source as unreadable.
void tst_Blob::initHashStopsAtTheEnd()
{
    const QString path = m_Dir->filePath(QStringLiteral("short"));
    QVERIFY(TestSupport::writeFile(path, content(3 * cWindow + 5, 3)));
    const quint64 positions[] = {3 * quint64(cWindow) + 6, 4 * quint64(cWindow), 10 * quint64(cWindow) + 1};
    for (quint64 position : positions) {
        CBlob blob;
        QSignalSpy failed(&blob, &ATransferObject::doErrorReadingSource);
        QVERIFY(blob.init(position, path, position + 100));
        TestSupport::LogCapture log;
        blob.initHash();
        QCOMPARE(failed.count(), 1);
        QVERIFY(log.contains(QStringLiteral("Could not read")));
        // And the reading after it fails the same way instead of handing out nothing forever.
        QByteArray block;
        blob.getBuffer(1000, block);
        QVERIFY(block.isEmpty());
        QCOMPARE(failed.count(), 2);
    }

    // Missing file.
    CBlob missing;
    QSignalSpy failed(&missing, &ATransferObject::doErrorReadingSource);
    QVERIFY(missing.init(10, m_Dir->filePath(QStringLiteral("missing")), 20));
    TestSupport::LogCapture log;
    missing.initHash();
    QCOMPARE(failed.count(), 1);
    QVERIFY(log.contains(QStringLiteral("Could not open")));
}

void tst_Blob::writing_data()
{
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<qint64>("fileBefore"); // bytes at the path left by an earlier attempt; -1: none
    QTest::addColumn<qint64>("resumeAt"); // seek position given to init
    QTest::addColumn<QList<qint64>>("blocks"); // lengths of the blocks received
    QTest::addColumn<qint64>("serverTotal"); // set with setSize before the check; -1: not set
    QTest::addColumn<bool>("refused"); // a block is refused
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("damaged");

    QTest::newRow("blocks add up") << qint64(2500) << qint64(-1) << qint64(0)
                                   << QList<qint64> {1000, 1000, 500} << qint64(2500) << false << true
                                   << false;
    QTest::newRow("one block") << qint64(10) << qint64(-1) << qint64(0) << QList<qint64> {10} << qint64(-1)
                               << false << true << false;
    QTest::newRow("empty object") << qint64(0) << qint64(-1) << qint64(0) << QList<qint64> {0} << qint64(0)
                                  << false << true << false;
    QTest::newRow("resumed") << qint64(2500) << qint64(1000) << qint64(1000) << QList<qint64> {1000, 500}
                             << qint64(2500) << false << true << false;
    QTest::newRow("stale file, started afresh")
        << qint64(2500) << qint64(700) << qint64(0) << QList<qint64> {2500} << qint64(2500) << false << true
        << false;
    QTest::newRow("short") << qint64(2500) << qint64(-1) << qint64(0) << QList<qint64> {1000, 1000}
                           << qint64(2500) << false << false << false;
    QTest::newRow("more than expected is refused")
        << qint64(2500) << qint64(-1) << qint64(0) << QList<qint64> {1000, 1000, 1000} << qint64(3000) << true
        << false << false;
    QTest::newRow("server total above expected")
        << qint64(2500) << qint64(-1) << qint64(0) << QList<qint64> {1000, 1000, 500} << qint64(4000) << false
        << false << false;
    QTest::newRow("server total below expected: not complete")
        << qint64(2500) << qint64(-1) << qint64(0) << QList<qint64> {1000, 1000} << qint64(2000) << false
        << false << false;
    QTest::newRow("file larger than the size: damaged")
        << qint64(2500) << qint64(3000) << qint64(0) << QList<qint64> {} << qint64(2500) << false << false
        << true;
}

// The download side: blocks appended to the file, complete only when it holds
// exactly the expected size (the download's temporary file is this file).
void tst_Blob::writing()
{
    QFETCH(qint64, expected);
    QFETCH(qint64, fileBefore);
    QFETCH(qint64, resumeAt);
    QFETCH(QList<qint64>, blocks);
    QFETCH(qint64, serverTotal);
    QFETCH(bool, refused);
    QFETCH(bool, complete);
    QFETCH(bool, damaged);

    const QString path
        = m_Dir->filePath(QStringLiteral("in/%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    QFile::remove(path);
    const QByteArray data = content(qMax<qint64>(expected, 3000), 5);
    if (fileBefore >= 0) {
        // A file of an earlier attempt: its bytes are right when resumed, stale otherwise.
        QVERIFY(TestSupport::writeFile(
            path, resumeAt > 0 ? data.left(int(fileBefore)) : QByteArray(int(fileBefore), 'x')));
    }

    CBlob blob;
    QSignalSpy writeFailed(&blob, &ATransferObject::doErrorWritingDestination);
    QVERIFY(blob.init(quint64(resumeAt), path, quint64(expected)));
    QCOMPARE(blob.getExpectedSize(), quint64(expected));
    qint64 offset = resumeAt;
    bool wasRefused = false;
    for (qint64 length : blocks) {
        QByteArray block = data.mid(int(offset), int(length));
        block.resize(int(length));
        if (!blob.addToBuffer(block)) {
            wasRefused = true;
            QCOMPARE(writeFailed.count(), 1);
            QCOMPARE(blob.getSeekPos(), quint64(offset));
            break;
        }
        offset += length;
        QCOMPARE(blob.getSeekPos(), quint64(offset));
        QVERIFY(blob.flush());
        QCOMPARE(TestSupport::readFile(path), data.left(int(offset)));
    }
    QCOMPARE(wasRefused, refused);
    if (!damaged)
        QVERIFY(QFileInfo(path).size() <= expected);
    if (serverTotal >= 0)
        blob.setSize(quint64(serverTotal));

    bool isDamaged = !damaged;
    QCOMPARE(blob.isComplete(isDamaged), complete);
    QCOMPARE(isDamaged, damaged);
    if (complete) {
        QCOMPARE(TestSupport::readFile(path), data.left(int(expected)));
        // Asked again (a range the server could not serve at the end): still complete.
        QVERIFY(blob.isComplete(isDamaged));
    }
    if (damaged) {
        QCOMPARE(blob.getSeekPos(), quint64(0));
        QVERIFY(blob.removeOnSource());
        QVERIFY(!QFileInfo::exists(path));
    }
    if (!refused)
        QCOMPARE(writeFailed.count(), 0);
}

void tst_Blob::writingFailures()
{
    // A folder where the file should be: init refuses it.
    CBlob blob;
    QVERIFY(!blob.init(0, m_Dir->path(), 10));
    QVERIFY(blob.getPathName().isEmpty());

    // The folder of the file cannot be made: a plain file stands in its way.
    const QString blocker = m_Dir->filePath(QStringLiteral("blocker"));
    QVERIFY(TestSupport::writeFile(blocker, "x"));
    QSignalSpy writeFailed(&blob, &ATransferObject::doErrorWritingDestination);
    QVERIFY(blob.init(0, blocker + QStringLiteral("/sub/file"), 10));
    QByteArray block("0123456789");
    QVERIFY(blob.addToBuffer(block));
    TestSupport::LogCapture log;
    QVERIFY(!blob.flush());
    QCOMPARE(writeFailed.count(), 1);
    QVERIFY(log.contains(QStringLiteral("Could not create")));

    // A resumed download whose file is not what the position says: refused, nothing appended.
    const QString path = m_Dir->filePath(QStringLiteral("mismatch"));
    QVERIFY(TestSupport::writeFile(path, "abc"));
    CBlob resumed;
    QSignalSpy resumedFailed(&resumed, &ATransferObject::doErrorWritingDestination);
    QVERIFY(resumed.init(5, path, 10));
    QByteArray rest("56789");
    QVERIFY(resumed.addToBuffer(rest));
    QVERIFY(!resumed.flush());
    QCOMPARE(resumedFailed.count(), 1);
    QCOMPARE(TestSupport::readFile(path), QByteArray("abc"));
}

QTEST_GUILESS_MAIN(tst_Blob)
#include "tst_blob.moc"
