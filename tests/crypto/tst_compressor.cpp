#include "CryptoTestMain.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "cryptography/CCompressionSettings.h"
#include "cryptography/CCompressor.h"
#include "cryptography/CCrypter.h"

#include <zlib.h>

using CryptoTest::expectCritical;
using CryptoTest::expectWarning;

namespace {

CCompressionSettings testSettings()
{
    return CCompressionSettings(5242880, 1, QString());
}

QByteArray textLike(int size)
{
    QByteArray b;
    b.reserve(size);
    int i = 0;
    while (b.size() < size)
        b.append("line " + QByteArray::number(i++) + " of some text-like content\n");
    b.truncate(size);
    return b;
}

// A block whose header claims `stated` plain bytes around a real zlib stream of `plain`.
QByteArray lyingBlock(quint32 stated, const QByteArray &plain)
{
    QByteArray block = qCompress(plain, 9);
    block[0] = char(stated >> 24);
    block[1] = char(stated >> 16);
    block[2] = char(stated >> 8);
    block[3] = char(stated);
    return block;
}

} // namespace

class TestCompressor : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Home;

private slots:
    void defaultSettings()
    {
        // The global data lays out its folders under the home folder: use a private one.
        qputenv("HOME", QFile::encodeName(m_Home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Home.filePath(QStringLiteral(".config"))));
        // The filter file is the global data's, once the process-wide object exists.
        const QString filterFile = QV2GlobalData()->localCompressionFilterFile(true);
        const CCompressionSettings settings;
        QCOMPARE(settings.getBlockSize(), quint64(5242880));
        QCOMPARE(settings.getCompressionLevel(), 1);
        QCOMPARE(settings.getFilterFile(), filterFile);
        QVERIFY(settings.getFilterFile().endsWith(QLatin1String("compFilters.txt")));
    }

    void emptyInput()
    {
        CCompressor compressor(testSettings());
        QByteArray out("keep");
        expectCritical(QStringLiteral("no data to compress ..."));
        QVERIFY(!compressor.compress(QByteArray(), out));
        QCOMPARE(out, QByteArray("keep"));
        expectWarning(QStringLiteral("no data to decompress ..."));
        QVERIFY(!compressor.decompress(QByteArray(), out));
        QCOMPARE(out, QByteArray("keep"));
    }

    void roundTrips_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The zlib level the block is expected at: a large block that does not shrink is stored.
        QTest::addColumn<int>("level");
        QTest::newRow("one byte") << QByteArray("x") << 1;
        QTest::newRow("text") << textLike(100000) << 1;
        QTest::newRow("random, small") << CCrypter::generateRandomArray(65535) << 1;
        QTest::newRow("random") << CCrypter::generateRandomArray(65536) << 0;
        QTest::newRow("random, 5 MiB") << CCrypter::generateRandomArray(5 * 1024 * 1024) << 0;
        QTest::newRow("half random, half text")
            << CCrypter::generateRandomArray(1024 * 1024) + textLike(1024 * 1024) << 1;
        QTest::newRow("4 MiB") << textLike(4 * 1024 * 1024) << 1;
    }

    void roundTrips()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, level);
        CCompressor compressor(testSettings());
        QByteArray packed, back, bounded, sliced;
        QVERIFY(compressor.compress(data, packed));
        QCOMPARE(packed, qCompress(data, level));
        // Fed in slices, the block gives the same bytes.
        QVERIFY(compressor.compress(data, sliced, 256 * 1024, std::function<bool()>()));
        QCOMPARE(sliced, packed);
        QCOMPARE(CCompressor::statedSize(packed), quint64(data.size()));
        QVERIFY(quint64(packed.size()) <= CCompressor::maxCompressedSize(quint64(data.size())));
        QVERIFY(compressor.decompress(packed, back));
        QCOMPARE(back, data);
        QVERIFY(compressor.decompress(packed, bounded, quint64(data.size())));
        QCOMPARE(bounded, data);
        if (data.size() == 4 * 1024 * 1024)
            QCOMPARE(packed.left(4).toHex(), QByteArray("00400000"));
        if (level == 0) // stored: random data grows by a few bytes of framing only
            QVERIFY(packed.size() > data.size() && packed.size() < data.size() + data.size() / 1000 + 64);
    }

    void corruptBlocks()
    {
        CCompressor compressor(testSettings());
        QByteArray out("keep");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("qUncompress")));
        QVERIFY(!compressor.decompress("abc", out));
        QVERIFY(out.isEmpty());
        QVERIFY(!compressor.decompress("abc", out, 100));

        QByteArray broken = qCompress(textLike(1000));
        broken[10] = char(broken[10] ^ 0x55);
        expectWarning(QStringLiteral("compressed block is corrupted"));
        QVERIFY(!compressor.decompress(broken, out, 1000));
        QVERIFY(out.isEmpty());
    }

    void boundedDecompression()
    {
        CCompressor compressor(testSettings());
        QByteArray out;
        // A header claiming 2 GiB is refused before anything is allocated.
        expectWarning(QStringLiteral("compressed block states"));
        QVERIFY(!compressor.decompress(lyingBlock(0x7fffffff, "abc"), out, 4194304));
        // A small header over a stream that inflates much further is not followed.
        expectWarning(QStringLiteral("compressed block is corrupted"));
        QVERIFY(!compressor.decompress(lyingBlock(16, QByteArray(1 << 20, 'z')), out, 4194304));
        QVERIFY(out.isEmpty());
    }
};

QV_CRYPTO_TEST_MAIN(TestCompressor)
#include "tst_compressor.moc"
