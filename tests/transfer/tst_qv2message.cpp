// The entry checksum of a current-generation space log, and the object that
// takes one entry out of downloaded log bytes, checks its markers and checksum
// and writes only its message.
#include "ReaderWriter/HostServerCom/CQV2Checksum.h"
#include "ReaderWriter/HostServerCom/CQV2Message.h"
#include "ReaderWriter/HostServerCom/CTransferObjectFiles.h"
#include "TestSupport.h"
#include "TransferSupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

const QByteArray cId("0123456789ABCDEF0123456789ABCDEM");

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

using TransferTest::logEntry;

// A message whose entry checksum has its top bit set (found by counting up, the same every run).
QByteArray messageWithHighChecksum()
{
    for (int i = 0;; ++i) {
        const QByteArray message = "package " + QByteArray::number(i);
        if (CQV2Checksum::entryChecksum(cId, message) >= 0x8000)
            return message;
    }
}

} // namespace

class tst_QV2Message : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hashArray_data();
    void hashArray();
    void entryChecksumInTwoCalls();
    void entry_data();
    void entry();
    void replacesTheLocalFile();
    void writeFailure();
    void bufferIsCapped();
    void loadFromLogFlag();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void tst_QV2Message::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
}

void tst_QV2Message::hashArray_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("hash");
    QTest::addColumn<quint16>("folded");

    // No top bits ever set: h = (0x61 << 8) + (0x62 << 4) + 0x63.
    QTest::newRow("abc") << 0u << QByteArray("abc") << 0 << 3 << 0x6783u << quint16(0x6783);
    QTest::newRow("a to j") << 0u << QByteArray("abcdefghij") << 0 << 10 << 0x0545569Au << quint16(0x53DF);
    QTest::newRow("a to z") << 0u << QByteArray("abcdefghijklmnopqrstuvwxyz") << 0 << 26 << 0xF8FC00DAu
                            << quint16(0xF826);
    // Positions beyond the end count as zero bytes: 0x672 << 4 << 4 = 0x67200; fold 0x0006 ^ 0x7200.
    QTest::newRow("beyond the end") << 0u << QByteArray("ab") << 0 << 4 << 0x67200u << quint16(0x7206);
    // From the middle: d e f g.
    QTest::newRow("from index 3") << 0u << QByteArray("abcdefghij") << 3 << 4 << 0x6ABC7u << quint16(0xABC1);
    QTest::newRow("count 0 gives the seed")
        << 0x1234u << QByteArray("abc") << 0 << 0 << 0x1234u << quint16(0x1234);
    QTest::newRow("negative count gives the seed")
        << 0xABCDu << QByteArray("abc") << 0 << -2 << 0xABCDu << quint16(0xABCD);
    // The sign matters: 0x08000000 << 4 = 0x80000000; g = 0x80000000 shifted arithmetically is
    // 0xFFFFFF80; h ^ that = 0x7FFFFF80, ^ g = 0xFFFFFF80 (a logical shift would leave 0x80).
    QTest::newRow("top bit: arithmetic shift")
        << 0x08000000u << QByteArray(1, '\0') << 0 << 1 << 0xFFFFFF80u << quint16(0x007F);
    // Without the top bit: 0x01000000 << 4 = 0x10000000; g >> 24 = 0x10; h = 0x10 ^ 0x10000000 ^ g = 0x10.
    QTest::newRow("high nibble without top bit")
        << 0x01000000u << QByteArray(1, '\0') << 0 << 1 << 0x10u << quint16(0x0010);
}

void tst_QV2Message::hashArray()
{
    QFETCH(quint32, seed);
    QFETCH(QByteArray, data);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(quint32, hash);
    QFETCH(quint16, folded);
    QCOMPARE(CQV2Checksum::hashArray(seed, data, index, count), hash);
    QCOMPARE(CQV2Checksum::fold(hash), folded);
    QCOMPARE(CQV2Message::hashArray(seed, data, index, count), hash);
}

// The reader hashes the id and then the message from the first result; the
// writer hashes both in one run: the same value.
void tst_QV2Message::entryChecksumInTwoCalls()
{
    const QByteArray message("an encrypted package");
    const QByteArray both = cId + message;
    const quint32 once = CQV2Checksum::hashArray(0, both, 0, both.size());
    const quint32 twice
        = CQV2Checksum::hashArray(CQV2Checksum::hashArray(0, cId, 0, 32), message, 0, message.size());
    QCOMPARE(twice, once);
    QCOMPARE(CQV2Checksum::entryChecksum(cId, message), CQV2Checksum::fold(once));
}

void tst_QV2Message::entry_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("written");

    const QByteArray message(1000, '\x42');
    const QByteArray good = logEntry(cId, message);
    QTest::newRow("good") << good << true << message;
    QTest::newRow("empty message") << logEntry(cId, QByteArray()) << true << QByteArray();
    QTest::newRow("followed by the next entry") << good + logEntry(cId, "next") << true << message;
    const QByteArray high = messageWithHighChecksum();
    QTest::newRow("checksum of 8000 hex or more") << logEntry(cId, high) << true << high;

    QByteArray start = good;
    start[1] = '\x00';
    QTest::newRow("damaged start sequence") << start << false << QByteArray();
    QByteArray end = good;
    end[end.size() - 1] = '\xFF';
    QTest::newRow("damaged end sequence") << end << false << QByteArray();
    QByteArray checksum = good;
    checksum[4] = char(checksum.at(4) ^ 0x01);
    QTest::newRow("damaged checksum") << checksum << false << QByteArray();
    QByteArray content = good;
    content[100] = char(content.at(100) ^ 0x10);
    QTest::newRow("damaged message") << content << false << QByteArray();
    QByteArray length = good;
    length[6] = char(length.at(6) + 1);
    QTest::newRow("length one more") << length << false << QByteArray();
    const int cuts[] = {0, 3, 5, 9, 20, 41, 500, good.size() - 4, good.size() - 1};
    for (int cut : cuts)
        QTest::addRow("truncated to %d bytes", cut) << good.left(cut) << false << QByteArray();
    QByteArray huge = good;
    huge.replace(6, 4, le32(0xFFFFFFFFu));
    QTest::newRow("length beyond what arrived") << huge << false << QByteArray();
}

void tst_QV2Message::entry()
{
    QFETCH(QByteArray, received);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, written);

    const QString path
        = m_Dir->filePath(QStringLiteral("transferIn/%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    CQV2Message object;
    QSignalSpy failed(&object, &ATransferObject::doErrorWritingDestination);
    object.setIsLoadBlobFromLog(true);
    QVERIFY(object.init(1234, path, quint64(received.size())));
    // Replies arrive in pieces; nothing is written before the check.
    QByteArray first = received.left(received.size() / 2);
    QByteArray second = received.mid(received.size() / 2);
    QVERIFY(object.addToBuffer(first));
    QVERIFY(object.flush());
    QVERIFY(object.addToBuffer(second));
    QVERIFY(object.flush());
    QCOMPARE(object.getSeekPos(), quint64(1234 + received.size()));
    QVERIFY(!QFileInfo::exists(path));

    TestSupport::LogCapture log;
    bool damaged = true;
    QCOMPARE(object.isComplete(damaged), accepted);
    QVERIFY(!damaged);
    QCOMPARE(failed.count(), 0);
    if (accepted) {
        QCOMPARE(TestSupport::readFile(path), written);
        QVERIFY(QFileInfo::exists(path));
    } else {
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY2(log.contains(QStringLiteral("Damaged Message, wrong Checksum!")), qPrintable(log.text()));
    }
}

void tst_QV2Message::replacesTheLocalFile()
{
    const QString path = m_Dir->filePath(QStringLiteral("replace/ABCM"));
    QVERIFY(TestSupport::writeFile(path, QByteArray(3000, 'o')));
    CQV2Message object;
    QVERIFY(object.init(0, path, 0));
    QByteArray received = logEntry(cId, "fresh");
    QVERIFY(object.addToBuffer(received));
    bool damaged = false;
    QVERIFY(object.isComplete(damaged));
    QCOMPARE(TestSupport::readFile(path), QByteArray("fresh"));
    QVERIFY(!object.init(0, m_Dir->path(), 0));
}

void tst_QV2Message::writeFailure()
{
    const QString blocker = m_Dir->filePath(QStringLiteral("blocker"));
    QVERIFY(TestSupport::writeFile(blocker, "x"));
    CQV2Message object;
    QSignalSpy failed(&object, &ATransferObject::doErrorWritingDestination);
    QVERIFY(object.init(0, blocker + QStringLiteral("/ABCM"), 0));
    QByteArray received = logEntry(cId, "message");
    QVERIFY(object.addToBuffer(received));
    TestSupport::LogCapture log;
    bool damaged = true;
    QVERIFY(!object.isComplete(damaged));
    QVERIFY(!damaged);
    QCOMPARE(failed.count(), 1);
    QVERIFY(log.contains(QStringLiteral("Could not create")));
}

void tst_QV2Message::bufferIsCapped()
{
    CQV2Message object;
    QSignalSpy refused(&object, &ATransferObject::doErrorWritingDestination);
    QVERIFY(object.init(0, m_Dir->filePath(QStringLiteral("capped")), 0));
    QByteArray most(int(CTransferObjectFiles::cMaxBufferedBytes), 'e');
    QVERIFY(object.addToBuffer(most));
    QByteArray oneMore(1, 'f');
    QVERIFY(!object.addToBuffer(oneMore));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(object.getSeekPos(), quint64(CTransferObjectFiles::cMaxBufferedBytes));
}

void tst_QV2Message::loadFromLogFlag()
{
    CQV2Message object;
    QVERIFY(!object.isLoadBlobFromLog());
    object.setIsLoadBlobFromLog(true);
    QVERIFY(object.isLoadBlobFromLog());
    std::unique_ptr<ATransferObject> copy(static_cast<ATransferObject *>(object.doClone()));
    QVERIFY(!static_cast<CQV2Message *>(copy.get())->isLoadBlobFromLog());
    QCOMPARE(copy->getPrototypeType(), 3);
}

QTEST_GUILESS_MAIN(tst_QV2Message)
#include "tst_qv2message.moc"
