// Writes of the cryptography onto a disk that runs full. The blob converter's conversion fails,
// the target and its temporary file are gone, and the log names the cause the system gave ("No
// space left on device"), also when the write that met the full disk wrote a part of its bytes (a
// short write leaves Qt's file without an error of its own, which read "Unknown error"). A key or
// access file written anew keeps its old content whole: a small file is held in the file's buffer
// until it is closed, and a commit that does not see the failure of that last write would put a
// cut file in its place.
#include "CryptoTestMain.h"
#include "SmallDisk.h"

#include "cryptography/CBlobConverter.h"
#include "cryptography/CEncryptedXMLWriter.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

const quint64 cBlock = 256 * 1024;
const qint64 cDiskBytes = 1024 * 1024;
const int cContentBytes = 3 * 1024 * 1024;
const quint32 cSeed = 2463534242u;

std::unique_ptr<CBlobConverter> makeConverter(bool parallel)
{
    auto converter = std::make_unique<CBlobConverter>(
        cBlock, CCompressionSettings(5242880, 1, QString()), CEncryptionSettings(), CHasher::eMD5);
    converter->setParallelPacking(parallel);
    return converter;
}

} // namespace

class TstCryptoFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void causeNamedOnAFullDisk_data();
    void causeNamedOnAFullDisk();
    void aFileWrittenAnewStaysWhole_data();
    void aFileWrittenAnewStaysWhole();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    QByteArray m_Key;
    QString m_Source;
    QString m_Blob;
    QByteArray m_Content;
};

void TstCryptoFullDisk::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    m_Content = TestSupport::incompressible(cContentBytes, cSeed);
    m_Source = m_Dir->filePath(QStringLiteral("source.bin"));
    QVERIFY(TestSupport::writeFile(m_Source, m_Content));
    // The blob to restore, made on the test's roomy disk.
    m_Blob = m_Dir->filePath(QStringLiteral("source.blob"));
    auto converter = makeConverter(false);
    QByteArray iv;
    bool compressed = false;
    qint64 size = 0;
    QVERIFY(converter->fileToBlob(m_Source, m_Blob, m_Key, iv, compressed, size, false));
    QVERIFY(size > cDiskBytes);
}

void TstCryptoFullDisk::causeNamedOnAFullDisk_data()
{
    // What is converted onto the small disk, block by block or in lanes, and how much room the
    // disk has left when it starts (whole pages: a write of a block meets the end part way).
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("parallel");
    QTest::addColumn<qint64>("leave");
    QTest::newRow("a blob restored, full part way") << true << false << qint64(64 * 1024);
    QTest::newRow("a blob restored in lanes, full part way") << true << true << qint64(64 * 1024);
    QTest::newRow("a blob restored, full from the start") << true << false << qint64(0);
    QTest::newRow("a file packed, full part way") << false << false << qint64(64 * 1024);
    QTest::newRow("a file packed in lanes, full part way") << false << true << qint64(64 * 1024);
    QTest::newRow("a file packed, full from the start") << false << false << qint64(0);
}

void TstCryptoFullDisk::causeNamedOnAFullDisk()
{
    QFETCH(bool, restore);
    QFETCH(bool, parallel);
    QFETCH(qint64, leave);
    const QString folder = m_Dir->filePath(QStringLiteral("small"));
    TestSupport::SmallDisk disk(folder, cDiskBytes);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    QVERIFY(disk.fill(leave));
    const QString target = folder + QStringLiteral("/target");
    auto converter = makeConverter(parallel);

    TestSupport::LogCapture log;
    bool converted = true;
    if (restore) {
        converted = converter->blobToFile(m_Blob, target, m_Key, false, false);
    } else {
        QByteArray key;
        QByteArray iv;
        bool compressed = false;
        qint64 size = 0;
        converted = converter->fileToBlob(m_Source, target, key, iv, compressed, size, false);
    }
    QVERIFY(!converted);
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    QVERIFY2(log.contains(QStringLiteral("failed to write target file")), qPrintable(log.text()));
    QVERIFY2(log.contains(noSpace), qPrintable(log.text()));
    QVERIFY2(!log.contains(QStringLiteral("Unknown error")), qPrintable(log.text()));
    QCOMPARE(converter->getLastWriteError(), ENOSPC);
    // Nothing of the conversion is left on the disk.
    QCOMPARE(TestSupport::filesBelow(folder), QStringList());
}

void TstCryptoFullDisk::aFileWrittenAnewStaysWhole_data()
{
    // The new content's size, and the room the disk has left (whole pages).
    QTest::addColumn<int>("bytes");
    QTest::addColumn<qint64>("leave");
    QTest::newRow("a small file, no room") << 3000 << qint64(0);
    QTest::newRow("a larger file, no room") << 100 * 1024 << qint64(0);
    QTest::newRow("a larger file, room for a part") << 100 * 1024 << qint64(16 * 1024);
}

void TstCryptoFullDisk::aFileWrittenAnewStaysWhole()
{
    QFETCH(int, bytes);
    QFETCH(qint64, leave);
    const QString folder = m_Dir->filePath(QStringLiteral("keys"));
    TestSupport::SmallDisk disk(folder, cDiskBytes);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    const QString path = folder + QStringLiteral("/space.key");
    const QByteArray old = TestSupport::incompressible(2000, cSeed + 1);
    QVERIFY(CEncryptedXMLWriter::writeFileAtomically(path, old));
    QVERIFY(disk.fill(leave));

    TestSupport::LogCapture log;
    QVERIFY(!CEncryptedXMLWriter::writeFileAtomically(path, TestSupport::incompressible(bytes, cSeed + 2)));
    QVERIFY2(log.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(log.text()));
    QCOMPARE(TestSupport::readFile(path), old);
    QCOMPARE(TestSupport::filesBelow(folder), QStringList {QStringLiteral("/space.key")});
}

QV_CRYPTO_TEST_MAIN(TstCryptoFullDisk)
#include "tst_cryptofulldisk.moc"
