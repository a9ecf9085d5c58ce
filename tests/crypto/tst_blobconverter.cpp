/*
 * Checks that files and arrays are packed into blobs and restored from them without change, and
 * that a refused, failed or stopped conversion leaves an older target as it was. A blob is a row
 * of items, each a four-byte big-endian length followed by its bytes: the IV comes first, then one
 * item per block. The tests take blobs apart with items() and compare the pieces with results from
 * EvpReference, which shares no code with the converter. Each test makes its own converter with a
 * block size that suits it, while all share one temporary directory in which path() hands out
 * unused names.
 */
#include "CryptoTestMain.h"
#include "EvpReference.h"
#include "TestSupport.h"

#include "cryptography/CAtomicTargetFile.h"
#include "cryptography/CBlobConverter.h"
#include "cryptography/CCrypter.h"

#include <QtEndian>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using CryptoTest::expectCritical;
using CryptoTest::expectWarning;

namespace {

// 4 MiB. Tests that need several blocks from little data pass a smaller size to makeConverter.
const quint64 cBlock = 4194304;

CCompressionSettings compressionSettings()
{
    return CCompressionSettings(5242880, 1, QString());
}

// The caller owns the result; the tests put it straight into a QScopedPointer.
CBlobConverter *makeConverter(quint64 blockSize = cBlock)
{
    return new CBlobConverter(blockSize, compressionSettings(), CEncryptionSettings(), CHasher::eMD5);
}

QByteArray textLike(qint64 size, int seed = 0)
{
    // Appended a line at a time into one reserved array: the sanitizer builds pay for every
    // temporary, and the stop tests make megabytes of this.
    QByteArray b;
    // The loop below appends whole lines and may pass the wanted size by most of one. The spare 64
    // bytes keep that last line from forcing a new allocation.
    b.reserve(int(size) + 64);
    // The line number starts at the seed, so equal arguments give equal bytes and different seeds
    // give different text.
    int i = seed;
    while (b.size() < size) {
        b += "record ";
        b += QByteArray::number(i++);
        b += ": some text-like content, repeated\n";
    }
    // Cuts the last line to reach the exact size. For 150 bytes, four lines of 43 bytes make 172,
    // and the last 22 go.
    b.truncate(int(size));
    return b;
}

// Prefixes the bytes with their length: "abc" becomes 00 00 00 03 61 62 63.
QByteArray item(const QByteArray &bytes)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(bytes.size()), reinterpret_cast<uchar *>(out.data()));
    return out + bytes;
}

// Splits a blob into its items: IV first, then the encrypted blocks.
QList<QByteArray> items(const QByteArray &blob)
{
    QList<QByteArray> result;
    int pos = 0;
    // Meant for blobs the converter has finished. It stops when fewer than four bytes are left and
    // does not report them, so it is no check of a damaged blob.
    while (pos + 4 <= blob.size()) {
        const int n = int(qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(blob.constData()) + pos));
        result.append(blob.mid(pos + 4, n));
        pos += 4 + n;
    }
    return result;
}

QByteArray md5(const QByteArray &data)
{
    return EvpReference::digest(EVP_md5(), data);
}

// Bytes this process passed through read() so far (all threads).
qint64 bytesReadByProcess()
{
    // This file exists on Linux. Where it cannot be read the function returns -1, and callers
    // leave out their check on the amount read.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

qint64 diskUse(const QString &path)
{
    // st_blocks counts units of 512 bytes whatever the block size of the file system, and holes
    // are not counted, so a sparse file shows less than its length.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// Pieces of data in a file that is zeros elsewhere.
typedef QList<QPair<qint64, qint64>> TExtents;

// A fixed key of 32 bytes and, below, an IV of 16 make the output repeatable, so blobs can be
// compared byte for byte. Tests that pass empty arrays instead let the converter generate both.
const QByteArray cKey
    = QByteArray::fromHex("8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677");
const QByteArray cIv = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");

// The file conversions the stop test runs.
enum Conversion
{
    // The data columns hold these values as int and the tests cast them back, so the enum needs no
    // metatype of its own.
    FileToBlob,
    CompressFile,
    BlobToFile
};

} // namespace

// The macro specialises a Qt template and has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(TExtents)

class TestBlobConverter : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Dir;
    // Counts up for the whole run and is never reset, so a name is not handed out twice. Tests
    // that forbid overwriting depend on this: path("src") may give "src1" and the next
    // path("blob") "blob2".
    int m_Counter = 0;

    QString path(const char *name)
    {
        return m_Dir.filePath(QString::fromLatin1(name) + QString::number(++m_Counter));
    }

    // A source holding `data` and a target holding older content, for a conversion that fails.
    void writeSourceAndOlderTarget(const QByteArray &data, QString &source, QString &target)
    {
        // QVERIFY leaves only this helper when it fails, so callers ask QTest::currentTestFailed()
        // before they go on.
        source = path("src");
        target = path("target");
        QVERIFY(TestSupport::writeFile(source, data));
        QVERIFY(TestSupport::writeFile(target, "older content"));
    }
    // Temporary files of a conversion into `target` left beside it.
    int leftOversOf(const QString &target) const
    {
        // A conversion writes into a temporary file named after the target and puts it in place at
        // the end. Hidden files are listed too, so one starting with a dot would not be missed.
        const QString pattern = QFileInfo(target).fileName() + QStringLiteral(".qvtmp.*");
        return QDir(m_Dir.path()).entryList(QStringList() << pattern, QDir::Files | QDir::Hidden).size();
    }
    // A failed conversion kept the older target as it was and left nothing beside it.
    bool olderTargetKept(const QString &target) const
    {
        return TestSupport::readFile(target) == QByteArray("older content") && leftOversOf(target) == 0;
    }

private slots:
    // The blob layout worked out by hand: IV item, then one item per block, each
    // block compressed (or not) and encrypted from the same IV.
    void goldenLayout_data()
    {
        QTest::addColumn<bool>("compress");
        QTest::newRow("compressed") << true;
        QTest::newRow("plain") << false;
    }

    void goldenLayout()
    {
        QFETCH(bool, compress);
        // With blocks of 64 bytes this gives 64, 64 and 22, so three block items and the IV make
        // the four items checked below.
        const QByteArray data = textLike(150);
        QByteArray expected = item(cIv);
        QByteArray plainConcat, encryptedConcat;
        for (int offset = 0; offset < data.size(); offset += 64) {
            const QByteArray block = data.mid(offset, 64);
            // qCompress puts the uncompressed size in four bytes before the zlib stream. The same
            // call at level 1 must match the converter's payload exactly.
            const QByteArray payload = compress ? qCompress(block, 1) : block;
            // Each block is padded on its own and starts from the same IV. Without compression, 64
            // bytes become 80 and 22 become 32, so the blob has 20 + 84 + 84 + 36 = 224 bytes.
            const QByteArray encrypted = EvpReference::crypt(EVP_aes_256_cbc(), cKey, cIv, payload, true);
            expected += item(encrypted);
            encryptedConcat += encrypted;
        }
        QScopedPointer<CBlobConverter> converter(makeConverter(64));
        QByteArray blob("old content that must go"), key = cKey, iv = cIv;
        qint64 size = -1;
        CBlobConverter::TFingerprints prints;
        QVERIFY(converter->arrayToBlob(data, blob, key, iv, size, prints, true, true, compress));
        QCOMPARE(blob.toHex(), expected.toHex());
        QCOMPARE(size, qint64(expected.size()));
        QCOMPARE(items(blob).size(), 4);
        // The first fingerprint covers the plain content. The second covers the encrypted blocks
        // alone, without the IV and the length fields.
        QCOMPARE(prints.first, md5(data));
        QCOMPARE(prints.second, md5(encryptedConcat));

        // The file form writes the same bytes.
        const QString source = path("golden-src");
        const QString target = path("golden-blob");
        QVERIFY(TestSupport::writeFile(source, data));
        bool compressed = false;
        // The file form has no argument for compression; it decides by the file's extension. The
        // plain case therefore loads a filter and packs a copy whose name ends in ".bin".
        if (!compress) {
            const QString filter = path("filter");
            // Spaces around an extension are trimmed and the empty line is dropped, which leaves
            // "txt" and "bin".
            QVERIFY(TestSupport::writeFile(filter, " txt \n\n bin\n"));
            QVERIFY(converter->readInCompressionFilter(filter));
            QCOMPARE(converter->getCompressionFilter(),
                QList<QString>() << "txt"
                                 << "bin");
            QVERIFY(TestSupport::writeFile(source + ".bin", data));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipping compression")));
            QVERIFY(converter->fileToBlob(source + ".bin", target, key, iv, compressed, size, false));
        } else {
            QVERIFY(converter->fileToBlob(source, target, key, iv, compressed, size, false));
        }
        QCOMPARE(compressed, compress);
        QCOMPARE(TestSupport::readFile(target).toHex(), expected.toHex());

        // Every block decrypts alone with the key and the header IV.
        const QList<QByteArray> parts = items(blob);
        // Item 3 is the third block, the bytes from offset 128 on. It is decrypted without the two
        // before it, which one cipher stream over all blocks would not allow.
        const QByteArray third
            = EvpReference::crypt(EVP_aes_256_cbc(), cKey, parts.at(0), parts.at(3), false);
        QCOMPARE(compress ? qUncompress(third) : third, data.mid(128));
    }

    // Content sizes around the block boundary, through files and arrays.
    void roundTrips_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("random");
        // The number of block items expected, without the IV item.
        QTest::addColumn<int>("blocks");
        QTest::newRow("empty") << qint64(0) << false << 0;
        QTest::newRow("one byte") << qint64(1) << false << 1;
        // A size that is an exact multiple of the block must not add an empty block at the end;
        // one byte more starts a second one.
        QTest::newRow("exactly one block") << qint64(cBlock) << false << 1;
        QTest::newRow("one block and a byte") << qint64(cBlock + 1) << false << 2;
        QTest::newRow("several blocks, random") << qint64(2 * cBlock + 12345) << true << 3;
    }

    void roundTrips()
    {
        QFETCH(qint64, size);
        QFETCH(bool, random);
        QFETCH(int, blocks);
        const QByteArray data = random ? CCrypter::generateRandomArray(int(size)) : textLike(size);
        QScopedPointer<CBlobConverter> converter(makeConverter());

        // Files, with both fingerprints on both sides.
        const QString source = path("src");
        const QString blob = path("blob");
        const QString restored = path("restored");
        QVERIFY(TestSupport::writeFile(source, data));
        // Both are passed in empty, so the converter generates them and hands them back.
        QByteArray key, iv;
        bool compressed = false;
        qint64 blobSize = -1;
        CBlobConverter::TFingerprints toBlob, toFile;
        QVERIFY(
            converter->fileToBlob(source, blob, key, iv, compressed, blobSize, toBlob, true, true, false));
        QCOMPARE(converter->getLastError(), CBlobConverter::eNoError);
        const QByteArray blobBytes = TestSupport::readFile(blob);
        QCOMPARE(blobSize, qint64(blobBytes.size()));
        // An empty file becomes an empty blob without even an IV item, and restoring that blob
        // gives an empty file again.
        if (size == 0) {
            QVERIFY(QFile::exists(blob));
            QCOMPARE(blobSize, qint64(0));
            QVERIFY(key.isEmpty() && iv.isEmpty()); // untouched
        } else {
            QCOMPARE(key.size(), 32);
            QCOMPARE(iv.size(), 16);
            QCOMPARE(items(blobBytes).at(0), iv); // the header holds the generated IV
            QCOMPARE(items(blobBytes).size(), blocks + 1);
            QVERIFY(compressed);
        }
        // The four flags ask for a digest of the blob, a digest of the content, decompression, and
        // leave to replace an existing target, in this order. The shorter form used elsewhere
        // takes the last two alone.
        QVERIFY(converter->blobToFile(blob, restored, key, toFile, true, true, true, false));
        QCOMPARE(TestSupport::readFile(restored), data);
        if (size > 0) {
            QByteArray digest;
            QVERIFY(converter->hashFile(source, digest));
            QCOMPARE(toBlob.first, digest);
            QCOMPARE(toBlob.first, md5(data));
            // The pair is in reading order: packing reads the content and gives its digest first,
            // restoring reads the blob and gives that one first. The two pairs are therefore
            // compared crosswise.
            QCOMPARE(toFile.second, toBlob.first);
            QCOMPARE(toFile.first, toBlob.second);
        }

        // Arrays: appended to what the target already holds.
        QByteArray arrayBlob, back("prefix:"), arrayKey = key, arrayIv;
        qint64 arraySize = -1;
        QVERIFY(converter->arrayToBlob(data, arrayBlob, arrayKey, arrayIv, arraySize, true));
        QCOMPARE(arraySize, qint64(arrayBlob.size()));
        // blobToArray appends, while arrayToBlob replaces what its target held, as goldenLayout
        // shows.
        QVERIFY(converter->blobToArray(arrayBlob, back, arrayKey, true));
        QCOMPARE(back, QByteArray("prefix:") + data);
        if (size == qint64(cBlock + 1)) {
            // The second block's payload holds just the last byte.
            const QList<QByteArray> parts = items(arrayBlob);
            const QByteArray payload
                = EvpReference::crypt(EVP_aes_256_cbc(), arrayKey, parts.at(0), parts.at(2), false);
            QCOMPARE(qUncompress(payload), data.right(1));
        }
    }

    void truncatedBlobFileWritesNothing()
    {
        QScopedPointer<CBlobConverter> converter(makeConverter(1024));
        const QString source = path("src");
        const QString blob = path("blob");
        const QString target = path("target");
        QVERIFY(TestSupport::writeFile(source, textLike(5000)));
        QByteArray key, iv;
        bool compressed;
        qint64 size;
        QVERIFY(converter->fileToBlob(source, blob, key, iv, compressed, size, false));
        const QByteArray full = TestSupport::readFile(blob);
        // One missing byte makes the last item's length reach one byte past the end of the file.
        // The blocks before it are still whole, so the converter finds the damage only after it
        // has decoded data.
        QVERIFY(TestSupport::writeFile(blob, full.left(full.size() - 1)));
        QVERIFY(TestSupport::writeFile(target, "previous version"));

        CBlobConverter::TFingerprints prints;
        // Each expected line must appear, or the test fails. The last one also fixes the reported
        // size, which is that of the shortened blob.
        expectWarning(QStringLiteral("Streaming Error. Assuming incomplete blob ..."));
        expectWarning(QStringLiteral("bytesReadTotal:"));
        expectWarning(QStringLiteral("SourceSize: %1").arg(full.size() - 1));
        QVERIFY(!converter->blobToFile(blob, target, key, prints, true, true, true, true));
        // A cut blob is damaged: it cannot be decoded, it is no failed copy.
        QCOMPARE(converter->getLastError(), CBlobConverter::eDecryptionFailed);
        QCOMPARE(TestSupport::readFile(target), QByteArray("previous version")); // nothing written over it
        QVERIFY(!prints.first.isEmpty()); // fingerprints are taken even then

        const QString fresh = path("fresh");
        // One ignoreMessage call takes up one line, so three calls are needed for the three
        // warnings.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("Streaming|bytesRead|SourceSize")));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("Streaming|bytesRead|SourceSize")));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("Streaming|bytesRead|SourceSize")));
        QVERIFY(!converter->blobToFile(blob, fresh, key, true, false));
        QVERIFY(!QFile::exists(fresh));
        // The pattern would also find a temporary file, whose name starts with that of the target.
        QCOMPARE(QDir(m_Dir.path()).entryList(QStringList() << QStringLiteral("fresh*")).size(), 0);
    }

    void damagedBlobsAreRefused_data()
    {
        QTest::addColumn<QString>("damage");
        // The error code expected, or -1 where the damage may show up either as a failed
        // decryption or as a failed decompression.
        QTest::addColumn<int>("error");
        QTest::newRow("cut") << "cut" << 8;
        QTest::newRow("cut inside a length") << "cutlength" << 8;
        QTest::newRow("length past the end") << "pastend" << 8;
        QTest::newRow("huge length") << "huge" << 8;
        QTest::newRow("trailing garbage") << "trailing" << 8;
        QTest::newRow("empty block item") << "emptyitem" << 8;
        QTest::newRow("flipped cipher byte") << "flip" << -1; // 8, or 6 when the padding still checks
        QTest::newRow("wrong key") << "key" << -1;
        QTest::newRow("short iv") << "iv" << 8;
        QTest::newRow("not a whole cipher block") << "odd" << 8;
        QTest::newRow("decompression bomb") << "bomb" << 6;
    }

    void damagedBlobsAreRefused()
    {
        QFETCH(QString, damage);
        QFETCH(int, error);
        QScopedPointer<CBlobConverter> converter(makeConverter(4096));
        const QByteArray data = textLike(10000);
        QByteArray blob, key, iv;
        qint64 size;
        QVERIFY(converter->arrayToBlob(data, blob, key, iv, size, true));
        QList<QByteArray> parts = items(blob);
        // 10000 bytes in blocks of 4096 give three blocks, and the IV makes four items.
        QCOMPARE(parts.size(), 4);

        // Most cases rebuild the blob from its items. "pastend" claims 0x00100000, 1048576 bytes,
        // where far fewer follow; "huge" claims 2147483632, so adding it to a position can
        // overflow a 32-bit int. "flip" changes a byte in the last cipher block but one, which
        // garbles that block and flips one bit of the last, where the padding may still check.
        // "iv" halves the IV and uses mid(20) to skip the old item, four bytes of length and
        // sixteen of IV.
        if (damage == "cut")
            blob.chop(1);
        else if (damage == "cutlength")
            blob = item(parts.at(0)) + item(parts.at(1)) + item(parts.at(2)).left(2);
        else if (damage == "pastend")
            blob = item(parts.at(0)) + item(parts.at(1)) + QByteArray::fromHex("00100000") + parts.at(2);
        else if (damage == "huge")
            blob = item(parts.at(0)) + QByteArray::fromHex("7ffffff0") + parts.at(1);
        else if (damage == "trailing")
            blob += "junk";
        else if (damage == "emptyitem")
            blob = item(parts.at(0)) + item(parts.at(1)) + item(QByteArray()) + item(parts.at(2));
        else if (damage == "flip")
            blob[blob.size() - 20] = char(blob.at(blob.size() - 20) ^ 0x01);
        else if (damage == "key")
            key[0] = char(key.at(0) ^ 0x01);
        else if (damage == "iv")
            blob = item(parts.at(0).left(8)) + blob.mid(20);
        else if (damage == "odd")
            blob = item(parts.at(0)) + item(parts.at(1).left(parts.at(1).size() - 1));
        else if (damage == "bomb") {
            // A valid encryption of a block whose zlib stream inflates far past its stated size.
            QByteArray bomb = qCompress(QByteArray(1 << 22, 'z'), 9);
            // The first four bytes state the uncompressed size for qUncompress. They now say 16,
            // while the stream inflates to 4194304 bytes.
            bomb[0] = 0;
            bomb[1] = 0;
            bomb[2] = 0;
            bomb[3] = 16;
            // Encrypted with the right key and IV, so decryption succeeds and only a limit on the
            // inflated size can refuse it.
            blob = item(parts.at(0))
                + item(EvpReference::crypt(EVP_aes_256_cbc(), key, parts.at(0), bomb, true));
        }

        CryptoTest::LogCapture capture;
        // Several cases hold intact blocks before the damage. Their content must not appear in the
        // output either: it is appended after the whole blob has checked out, or not at all.
        QByteArray out("kept");
        QVERIFY(!converter->blobToArray(blob, out, key, true));
        QCOMPARE(out, QByteArray("kept"));
        if (error >= 0)
            QCOMPARE(int(converter->getLastError()), error);
        else
            QVERIFY(converter->getLastError() == CBlobConverter::eDecryptionFailed
                || converter->getLastError() == CBlobConverter::eDecompressionFailed);

        // The file form refuses the same blob and leaves no target behind.
        const QString blobFile = path("damaged");
        const QString target = path("target");
        QVERIFY(TestSupport::writeFile(blobFile, blob));
        // Overwriting is not allowed here, but the target does not exist, so the refusal comes
        // from the damage.
        QVERIFY(!converter->blobToFile(blobFile, target, key, true, false));
        QVERIFY(!QFile::exists(target));
        QVERIFY(!capture.lines().isEmpty()); // every refusal is logged
    }

    void fileChecks()
    {
        QScopedPointer<CBlobConverter> converter(makeConverter());
        QByteArray key, iv, digest("untouched");
        bool compressed = false;
        qint64 size = -1;
        const QString missing = path("missing");
        expectWarning(QStringLiteral("Source file does not exist"));
        QVERIFY(!converter->fileToBlob(missing, path("t"), key, iv, compressed, size, false));
        QCOMPARE(converter->getLastError(), CBlobConverter::eSourceFileNotExists);
        expectWarning(QStringLiteral("Source file does not exist"));
        QVERIFY(!converter->fileToBlob(missing + ".LNK", path("t"), key, iv, compressed, size, false));
        QCOMPARE(converter->getLastError(), CBlobConverter::eSourceFileNotExists);

        const QString source = path("src");
        const QString target = path("existing");
        QVERIFY(TestSupport::writeFile(source, "content"));
        QVERIFY(TestSupport::writeFile(target, "keep me"));
        expectWarning(QStringLiteral("Target file allready exists"));
        // The last argument forbids replacing a target. The same call with true succeeds below.
        QVERIFY(!converter->fileToBlob(source, target, key, iv, compressed, size, false));
        QCOMPARE(converter->getLastError(), CBlobConverter::eTargetFileExists);
        QCOMPARE(TestSupport::readFile(target), QByteArray("keep me"));
        QVERIFY(converter->fileToBlob(source, target, key, iv, compressed, size, true));
        QCOMPARE(size, QFileInfo(target).size());

        const QString empty = path("empty");
        QVERIFY(TestSupport::writeFile(empty, QByteArray()));
        // Hashing an empty file returns false and leaves the digest alone, and it logs nothing. A
        // caller cannot take false to mean that the file is missing; getLastError tells that case.
        QVERIFY(!converter->hashFile(empty, digest));
        QCOMPARE(digest, QByteArray("untouched"));
        expectWarning(QStringLiteral("File does not exist:"));
        QVERIFY(!converter->hashFile(missing, digest));
        QCOMPARE(converter->getLastError(), CBlobConverter::eSourceFileNotExists);

        expectCritical(QStringLiteral("Compression filter file does not exist"));
        QVERIFY(!converter->readInCompressionFilter(missing));
        QVERIFY(!converter->initializeCompression());
        QVERIFY(!converter->initializeEncryption());

        // Empty arrays: true, nothing written, outputs untouched.
        QByteArray blob("keep"), data("keep");
        // An empty array counts as success, unlike the hash of an empty file. The size is set to
        // 0, but the blob keeps its earlier bytes.
        QVERIFY(converter->arrayToBlob(QByteArray(), blob, key, iv, size, true));
        QCOMPARE(blob, QByteArray("keep"));
        QCOMPARE(size, qint64(0));
        QVERIFY(converter->blobToArray(QByteArray(), data, key, true));
        QCOMPARE(data, QByteArray("keep"));
    }

    void targetPermissions()
    {
        QScopedPointer<CBlobConverter> converter(makeConverter());
        const QString source = path("src");
        const QString blob = path("blob");
        QVERIFY(TestSupport::writeFile(source, "content"));
        QByteArray key, iv;
        bool compressed;
        qint64 size;
        // A blob is the program's own: the user's alone whatever the umask, also one that lets
        // everybody read and write.
        const mode_t mask = ::umask(0);
        const bool packed = converter->fileToBlob(source, blob, key, iv, compressed, size, false);
        ::umask(mask);
        QVERIFY(packed);
        const QFileDevice::Permissions everybody = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther;
        QCOMPARE(int(QFileInfo(blob).permissions() & everybody),
            int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // A new restored file is the person's: it gets the usual permissions under the umask.
        const QString fresh = path("fresh");
        QVERIFY(converter->blobToFile(blob, fresh, key, true, false));
        // The expected bits are worked out from the umask saved above. With 022 neither 040 nor
        // 004 is masked, so group and others may read; with 077 only the owner's two bits remain.
        QCOMPARE(int(QFileInfo(fresh).permissions()
                     & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                         | QFileDevice::ReadOther)),
            int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | ((mask & 040) ? 0 : QFileDevice::ReadGroup)
                | ((mask & 004) ? 0 : QFileDevice::ReadOther)));
        // A replaced target keeps its own permissions.
        const QString restored = path("restored");
        QVERIFY(TestSupport::writeFile(restored, "old"));
        // Readable by the group but not by others. This differs from the private blob and, under
        // the usual umasks, from a new file, so it shows that the old permissions were carried
        // over.
        QVERIFY(QFile::setPermissions(
            restored, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QVERIFY(converter->blobToFile(blob, restored, key, true, true));
        QCOMPARE(TestSupport::readFile(restored), QByteArray("content"));
        // Qt reports the rights of the current user beside those of the owner. The process owns
        // the file, so ReadUser and WriteUser are set as well.
        QCOMPARE(QFileInfo(restored).permissions(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                | QFileDevice::ReadGroup);
    }

    // A stop is asked for again and again inside one block of several megabytes, not only between
    // blocks: the conversion ends at the first test that answers yes, fails with eCopyFailed and
    // leaves no target behind (an older one stays as it was). A conversion never stopped is
    // tested at least once per slice and still writes the blob layout, or restores the file.
    void stopIsTestedWithinABlock_data()
    {
        QTest::addColumn<int>("conversion");
        // The count of the stop test that answers yes; 0 means that none does.
        QTest::addColumn<int>("stopAt");
        // A blob block passes reading, two digests, compression, encryption and writing; a
        // compressed file only reading, compression and writing; a restored file reading, two
        // digests, decryption, decompression and writing.
        const struct
        {
            Conversion conversion;
            const char *name;
            // Low counts stop the work near its start, high ones in a later stage of the same
            // block. Compressing passes through fewer stages and so asks less often, hence its
            // shorter list.
            QList<int> stops;
        } kinds[] = {{FileToBlob, "blob", {1, 2, 20, 40, 60, 90}},
            {CompressFile, "compressed file", {1, 2, 20, 40}},
            {BlobToFile, "restored file", {1, 2, 20, 40, 60, 90}}};
        for (const auto &kind : kinds) {
            for (const int stopAt : kind.stops)
                QTest::addRow("%s, stop at test %d", kind.name, stopAt) << int(kind.conversion) << stopAt;
            QTest::addRow("%s, never stopped", kind.name) << int(kind.conversion) << 0;
        }
    }

    void stopIsTestedWithinABlock()
    {
        QFETCH(int, conversion);
        QFETCH(int, stopAt);
        // One block, incompressible: every stage works on the whole block.
        const QByteArray data = CCrypter::generateRandomArray(int(cBlock));
        QScopedPointer<CBlobConverter> converter(makeConverter());
        QString source, target;
        writeSourceAndOlderTarget(data, source, target);
        // The helper above can fail without ending this function.
        QVERIFY(!QTest::currentTestFailed());

        QByteArray key, iv;
        bool compressed = false;
        qint64 size = -1;
        CBlobConverter::TFingerprints prints;
        // A file is restored from a blob written before the stop test is set.
        const QString blobFile = path("blob");
        if (conversion == BlobToFile)
            QVERIFY(converter->fileToBlob(source, blobFile, key, iv, compressed, size, true));
        int tests = 0;
        // The count starts at 1, so stopAt 0 never matches. The condition answers yes once and no
        // again afterwards, so a converter that ignored the yes would run to its end.
        converter->setStopCondition([&] { return ++tests == stopAt; });
        if (stopAt > 0)
            CryptoTest::expectLog(QtWarningMsg, QStringLiteral("conversion stopped on request:"));
        bool converted = false;
        switch (Conversion(conversion)) {
        case FileToBlob:
            converted
                = converter->fileToBlob(source, target, key, iv, compressed, size, prints, true, true, true);
            break;
        case CompressFile:
            converted = converter->compressFile(source, target, size, true);
            break;
        case BlobToFile:
            converted = converter->blobToFile(blobFile, target, key, prints, true, true, true, true);
            break;
        }
        if (stopAt > 0) {
            QVERIFY(!converted);
            QCOMPARE(converter->getLastError(), CBlobConverter::eCopyFailed);
            // No further question after the yes: the conversion ended at that very test.
            QCOMPARE(tests, stopAt);
            QVERIFY(olderTargetKept(target));
            return;
        }
        QVERIFY(converted);
        QCOMPARE(converter->getLastError(), CBlobConverter::eNoError);
        // At least one question per slice of the content. The stages after reading add more, so
        // this is a lower bound and not the exact count.
        QVERIFY(tests >= data.size() / CBlobConverter::C_STOP_TEST_SLICE);
        if (conversion == BlobToFile) {
            QCOMPARE(TestSupport::readFile(target), data);
            const QList<QByteArray> parts = items(TestSupport::readFile(blobFile));
            // The IV and a single block, which confirms that all the stops above fell inside one
            // block.
            QCOMPARE(parts.size(), 2);
            QCOMPARE(prints.first, md5(parts.at(1)));
            QCOMPARE(prints.second, md5(data));
            return;
        }
        const QList<QByteArray> parts = items(TestSupport::readFile(target));
        if (conversion == FileToBlob) {
            QCOMPARE(parts.size(), 2);
            QCOMPARE(parts.at(0), iv);
            const QByteArray payload = EvpReference::crypt(EVP_aes_256_cbc(), key, iv, parts.at(1), false);
            QCOMPARE(qUncompress(payload), data);
            QCOMPARE(prints.first, md5(data));
            QCOMPARE(prints.second, md5(parts.at(1)));
        } else {
            // A compressed file has no IV, so its only item is the packed block.
            QCOMPARE(parts.size(), 1);
            QCOMPARE(qUncompress(parts.at(0)), data);
        }
    }

    void compressionAndEncryptionAlone_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("shorter than a cipher block") << 5;
        QTest::newRow("several blocks") << 10000;
    }

    void compressionAndEncryptionAlone()
    {
        QFETCH(int, size);
        QScopedPointer<CBlobConverter> converter(makeConverter(4096));
        const QByteArray data = textLike(size);
        const QString source = path("src");
        QVERIFY(TestSupport::writeFile(source, data));

        const QString packed = path("packed");
        const QString unpacked = path("unpacked");
        qint64 packedSize = -1;
        QVERIFY(converter->compressFile(source, packed, packedSize, false));
        QCOMPARE(packedSize, QFileInfo(packed).size());
        QVERIFY(converter->decompressFile(packed, unpacked, false));
        QCOMPARE(TestSupport::readFile(unpacked), data);

        const QString encrypted = path("encrypted");
        const QString decrypted = path("decrypted");
        QByteArray key, iv;
        qint64 encryptedSize = -1;
        QVERIFY(converter->encryptFile(source, encrypted, key, iv, encryptedSize, false));
        QCOMPARE(encryptedSize, QFileInfo(encrypted).size());
        // One cipher stream over the whole file, behind the IV.
        QByteArray stream;
        // encryptFile runs one cipher stream through all its items, so they must be joined before
        // decryption; one item alone would not decrypt as a block of a blob does. For 10000 bytes
        // the joined stream has 10016, padding included.
        const QList<QByteArray> parts = items(TestSupport::readFile(encrypted));
        // The IV is there even for an empty file, where fileToBlob would write nothing at all.
        QCOMPARE(parts.at(0), iv);
        for (int i = 1; i < parts.size(); ++i)
            stream += parts.at(i);
        QCOMPARE(EvpReference::crypt(EVP_aes_256_cbc(), key, iv, stream, false), data);
        QVERIFY(converter->decryptFile(encrypted, decrypted, key, false));
        QCOMPARE(TestSupport::readFile(decrypted), data);
    }

    // Blocks packed in worker threads give the blob packed block by block, byte for
    // byte, with the same fingerprints, at sizes around the block edges.
    // The digests run on lines of their own beside the lanes: each one alone, both or none
    // give the same fingerprints as block by block.
    void parallelPackingMatchesSerial_data()
    {
        QTest::addColumn<qint64>("size");
        // True for a file whose extension is in the filter, so its blocks are stored without
        // compression.
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<bool>("hashPlain");
        QTest::addColumn<bool>("hashEncrypted");
        // Not a multiple of the cipher's 16 bytes or of a memory page, and small enough to get 150
        // blocks from 15 MB.
        const qint64 block = 100000;
        const struct
        {
            const char *name;
            qint64 size;
        } sizes[] = {{"empty", 0}, {"one byte", 1}, {"one block less a byte", block - 1},
            {"one block", block}, {"one block and a byte", block + 1},
            {"two blocks less a byte", 2 * block - 1}, {"two blocks", 2 * block},
            {"two blocks and a byte", 2 * block + 1}, {"many blocks", 23 * block + 17},
            // Each lane's arrays go round the hand-off to the lines many times over.
            {"150 blocks", 150 * block + 5}};
        for (const auto &row : sizes) {
            QTest::addRow("%s", row.name) << row.size << false << true << true;
            QTest::addRow("%s, not compressed", row.name) << row.size << true << true << true;
        }
        QTest::addRow("many blocks, plain digest only") << 23 * block + 17 << false << true << false;
        QTest::addRow("many blocks, blob digest only") << 23 * block + 17 << false << false << true;
        QTest::addRow("many blocks, no digest") << 23 * block + 17 << false << false << false;
    }

    void parallelPackingMatchesSerial()
    {
        QFETCH(qint64, size);
        QFETCH(bool, filtered);
        QFETCH(bool, hashPlain);
        QFETCH(bool, hashEncrypted);
        const quint64 block = 100000;
        // Text and random stretches, so that stored and deflated blocks alternate.
        QByteArray data;
        // Text comes in pieces of 50000 bytes and random data in pieces of 66666. Three pieces
        // make 166666 bytes against blocks of 100000, so the borders between the kinds fall at
        // changing places within a block.
        for (int part = 0; data.size() < size; ++part)
            data += part % 3 == 1 ? CCrypter::generateRandomArray(int(block) * 2 / 3)
                                  : textLike(block / 2, part);
        data.truncate(int(size));
        const QString source = path(filtered ? "src.bin" : "src");
        QVERIFY(TestSupport::writeFile(source + (filtered ? ".bin" : ""), data));
        // path() puts its counter behind the name, so the extension the filter looks for has to be
        // added afterwards.
        const QString file = source + (filtered ? ".bin" : "");

        QByteArray blobs[2];
        CBlobConverter::TFingerprints prints[2];
        // The first round packs serially, the second in parallel. Both use the same key and IV,
        // without which the two blobs could not be equal.
        for (int parallel = 0; parallel < 2; ++parallel) {
            QScopedPointer<CBlobConverter> converter(makeConverter(block));
            converter->setParallelPacking(parallel == 1);
            if (filtered) {
                const QString filter = path("filter");
                QVERIFY(TestSupport::writeFile(filter, "bin\n"));
                QVERIFY(converter->readInCompressionFilter(filter));
                QTest::ignoreMessage(
                    QtWarningMsg, QRegularExpression(QStringLiteral("Skipping compression")));
            }
            QByteArray key = cKey, iv = cIv;
            bool compressed = false;
            qint64 blobSize = -1;
            const QString blob = path("blob");
            QVERIFY(converter->fileToBlob(file, blob, key, iv, compressed, blobSize, prints[parallel],
                hashPlain, hashEncrypted, false));
            QCOMPARE(converter->getLastError(), CBlobConverter::eNoError);
            // An empty file is reported as not compressed, although no filter excluded it.
            QCOMPARE(compressed, size > 0 && !filtered);
            blobs[parallel] = TestSupport::readFile(blob);
            QCOMPARE(blobSize, qint64(blobs[parallel].size()));

            const QString restored = path("restored");
            CBlobConverter::TFingerprints back;
            // The two digest flags change places here, because restoring takes the blob's digest
            // before the content's.
            QVERIFY(
                converter->blobToFile(blob, restored, key, back, hashEncrypted, hashPlain, !filtered, false));
            QCOMPARE(TestSupport::readFile(restored), data);
            if (size > 0)
                QCOMPARE(back, qMakePair(prints[parallel].second, prints[parallel].first));

            // A damaged block in the middle is refused and nothing is written (the zlib
            // checksum finds it; the cipher alone has no check of its own).
            if (size > 2 * qint64(block) && !filtered) {
                // One flipped bit near the middle lies in a block that has others before and after
                // it. In the parallel round some of those may already be restored when the damage
                // is found, and still no target may appear.
                QByteArray damaged = blobs[parallel];
                damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x40);
                const QString bad = path("damaged");
                QVERIFY(TestSupport::writeFile(bad, damaged));
                const QString target = path("not-restored");
                CryptoTest::LogCapture capture;
                QVERIFY(!converter->blobToFile(bad, target, key, true, false));
                QVERIFY(converter->getLastError() != CBlobConverter::eNoError);
                QVERIFY(!QFile::exists(target));
            }
        }
        QCOMPARE(blobs[1].toHex(), blobs[0].toHex());
        // The block count rounded up, plus the IV. For 2300017 bytes, (2300017 + 99999) / 100000
        // is 24, so 25 items; an empty file has none.
        QCOMPARE(items(blobs[1]).size(), size == 0 ? 0 : int((size + qint64(block) - 1) / qint64(block)) + 1);
        if (size > 0) {
            // A digest that was not asked for stays empty.
            QCOMPARE(prints[1].first, hashPlain ? md5(data) : QByteArray());
            QByteArray payloads;
            for (const QByteArray &part : items(blobs[1]).mid(1))
                payloads += part;
            QCOMPARE(prints[1].second, hashEncrypted ? md5(payloads) : QByteArray());
            QCOMPARE(prints[1], prints[0]);
        }
    }

    // A file of holes (or of written zeros) gives the blob of its content, byte for byte and
    // with the same fingerprints, without its holes being read; the restored file has its
    // content and takes room on disk only for its data.
    void sparseFilesStaySparse_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<TExtents>("extents");
        QTest::addColumn<bool>("holes");
        const qint64 mib = 1024 * 1024;
        const struct
        {
            const char *name;
            qint64 size;
            // Offset and length of each stretch of data. Some start off a page or block border, so
            // holes and data share blocks.
            TExtents extents;
            bool holes;
        } layouts[] = {{"all hole", 7 * mib + 123, {}, true},
            // More data than a block: the blob is restored in worker threads too.
            {"data, holes and a data tail", 9 * mib + 5000,
                {{0, 300000}, {3 * mib + 4001, 70000}, {7 * mib + 5000, 2 * mib}}, true},
            {"data, then a hole to the end", 6 * mib, {{0, mib + mib / 2}}, true},
            {"written zeros", 9 * mib + 5000,
                {{0, 300000}, {3 * mib + 4001, 70000}, {7 * mib + 5000, 2 * mib}}, false}};
        for (const auto &layout : layouts) {
            for (const bool parallel : {false, true}) {
                QTest::addRow("%s, %s", layout.name, parallel ? "parallel" : "serial")
                    << layout.size << layout.extents << layout.holes;
            }
        }
    }

    void sparseFilesStaySparse()
    {
        QFETCH(qint64, size);
        QFETCH(TExtents, extents);
        QFETCH(bool, holes);
        // Read from the row's name, which the data function ends in "parallel" or "serial"; a
        // renamed row would silently lose the parallel case.
        const bool parallel = QByteArray(QTest::currentDataTag()).endsWith("parallel");
        const quint64 block = 1024 * 1024;
        // The whole file in memory, zeros where the holes are. Both the source file and the
        // reference blob come from it.
        QByteArray content(int(size), '\0');
        qint64 dataBytes = 0;
        qint64 dataPages = 0;
        for (const auto &extent : extents) {
            const QByteArray random = CCrypter::generateRandomArray(int(extent.second));
            content.replace(int(extent.first), random.size(), random);
            dataBytes += extent.second;
            // Counts the pages of 4096 bytes an extent touches, rounded outwards. 70000 bytes
            // starting 4001 bytes into a page touch 19 pages, though 18 would hold them.
            dataPages += (extent.first + extent.second + 4095) / 4096 - extent.first / 4096;
        }
        const QString source = path("sparse-src");
        if (holes) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Resizing first and writing only the data leaves the gaps unwritten, which makes them
            // holes where the file system can keep them.
            QVERIFY(file.resize(size));
            for (const auto &extent : extents) {
                QVERIFY(file.seek(extent.first));
                QCOMPARE(file.write(content.mid(int(extent.first), int(extent.second))), extent.second);
            }
            file.close();
            // Without real holes the limits on bytes read could not hold, so the test is skipped,
            // not failed.
            if (diskUse(source) >= size / 2)
                QSKIP("this file system keeps no holes");
        } else {
            QVERIFY(TestSupport::writeFile(source, content));
        }
        QCOMPARE(TestSupport::readFile(source), content);

        // The blob of the same content from memory is the reference.
        QScopedPointer<CBlobConverter> converter(makeConverter(block));
        // Set before the reference is made, so both blobs come from a converter in the same state.
        converter->setParallelPacking(parallel);
        QByteArray key = cKey, iv = cIv;
        QByteArray reference;
        qint64 referenceSize = -1;
        CBlobConverter::TFingerprints referencePrints;
        QVERIFY(converter->arrayToBlob(
            content, reference, key, iv, referenceSize, referencePrints, true, true, true));

        const QString blob = path("sparse-blob");
        bool compressed = false;
        qint64 blobSize = -1;
        CBlobConverter::TFingerprints prints;
        // The counter covers the whole process, so nothing else may read between the two samples.
        // Comparing the files therefore waits until the second one is taken.
        const qint64 readBefore = bytesReadByProcess();
        QVERIFY(
            converter->fileToBlob(source, blob, key, iv, compressed, blobSize, prints, true, true, false));
        const qint64 readDuring = bytesReadByProcess() - readBefore;
        QVERIFY(compressed);
        QCOMPARE(TestSupport::readFile(blob).toHex(), reference.toHex());
        QCOMPARE(blobSize, referenceSize);
        QCOMPARE(prints, referencePrints);
        QCOMPARE(prints.first, md5(content));
        // Holes are never read: only the data and a little besides passed through read().
        if (holes && readBefore >= 0)
            QVERIFY2(readDuring <= dataBytes + 64 * 1024, qPrintable(QString::number(readDuring)));
        QByteArray digest;
        const qint64 readBeforeHash = bytesReadByProcess();
        // Hashing on its own has to pass over the holes as well, while their zeros still count in
        // the digest.
        QVERIFY(converter->hashFile(source, digest));
        QCOMPARE(digest, md5(content));
        if (holes && readBeforeHash >= 0)
            QVERIFY(bytesReadByProcess() - readBeforeHash <= dataBytes + 64 * 1024);

        const QString restored = path("sparse-restored");
        CBlobConverter::TFingerprints back;
        QVERIFY(converter->blobToFile(blob, restored, key, back, true, true, true, false));
        QCOMPARE(QFileInfo(restored).size(), size);
        QCOMPARE(TestSupport::readFile(restored), content);
        QCOMPARE(back, qMakePair(prints.second, prints.first));
        // Written zeros become holes as well: the content is the same.
        const qint64 used = diskUse(restored);
        // Allows the touched pages and 16 more, 64 KiB, for what the file system adds. A restored
        // file with its zeros written out would take several megabytes.
        QVERIFY2(used <= (dataPages + 16) * 4096, qPrintable(QStringLiteral("%1 bytes on disk").arg(used)));
        QCOMPARE(leftOversOf(restored), 0);
    }

    // A stop asked for while blocks are packed or restored in worker threads (and digested and
    // written on lines of their own) ends the conversion like one done block by block:
    // eCopyFailed, the older target kept, nothing left over.
    // A target that cannot be written past a point (the process's file size limit) ends a
    // conversion whose blocks are written on a line of their own: it fails at once, the older
    // target stays as it was and nothing is left over.
    void parallelWriteFailureEndsTheConversion_data()
    {
        QTest::addColumn<int>("conversion");
        QTest::addRow("packing") << int(FileToBlob);
        QTest::addRow("restoring") << int(BlobToFile);
    }

    void parallelWriteFailureEndsTheConversion()
    {
        QFETCH(int, conversion);
        // Random data does not shrink, so the blob and the restored file both go well beyond the
        // limit of 3 MiB set below.
        const QByteArray data = CCrypter::generateRandomArray(12 * 1024 * 1024);
        QScopedPointer<CBlobConverter> converter(makeConverter(1024 * 1024));
        QString source, target;
        writeSourceAndOlderTarget(data, source, target);
        QVERIFY(!QTest::currentTestFailed());
        const QString blob = path("blob");
        QByteArray key, iv;
        bool compressed = false;
        qint64 size = -1;
        // The blob to restore is larger than the limit and has to be written before it applies.
        if (conversion == BlobToFile)
            QVERIFY(converter->fileToBlob(source, blob, key, iv, compressed, size, true));

        // Writes past 3 MiB fail with EFBIG instead of ending the process.
        struct rlimit before;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit limited = before;
        // Only the soft limit is lowered. An ordinary process may raise it again up to the hard
        // limit, so the old value can be put back.
        limited.rlim_cur = 3 * 1024 * 1024;
        // The signal is ignored before the limit is set, since its default action ends the
        // process. At the end the order is reversed: the limit goes first, then the old handler
        // returns.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        bool converted = true;
        {
            // The capture lives just for this block, so it takes the lines of the failing write,
            // whose number may vary, and later lines are printed again.
            CryptoTest::LogCapture capture;
            CBlobConverter::TFingerprints prints;
            converted = conversion == BlobToFile
                ? converter->blobToFile(blob, target, key, prints, false, true, true, true)
                : converter->fileToBlob(source, target, key, iv, compressed, size, prints, true, true, true);
            QVERIFY(capture.contains(QStringLiteral("failed to write target file")));
        }
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(!converted);
        QVERIFY(olderTargetKept(target));
    }

    void parallelPackingStops_data()
    {
        QTest::addColumn<int>("conversion");
        QTest::addColumn<int>("stopAt");
        // Twelve blocks are in work, so low counts stop while the first ones are being read and
        // higher ones while several lanes and lines are busy.
        for (const int stopAt : {1, 2, 5, 12, 30, 60})
            QTest::addRow("packing, stop at test %d", stopAt) << int(FileToBlob) << stopAt;
        for (const int stopAt : {1, 2, 5, 12, 30})
            QTest::addRow("restoring, stop at test %d", stopAt) << int(BlobToFile) << stopAt;
    }

    void parallelPackingStops()
    {
        QFETCH(int, conversion);
        QFETCH(int, stopAt);
        // Half the blocks are random and half are text, so fast and slow ones are in work
        // together.
        const QByteArray data = CCrypter::generateRandomArray(6 * 1024 * 1024) + textLike(6 * 1024 * 1024);
        QScopedPointer<CBlobConverter> converter(makeConverter(1024 * 1024));
        // Parallel packing is on without being asked for; otherwise this test would only repeat
        // the serial one.
        QVERIFY(converter->isParallelPacking());
        QString source, target;
        writeSourceAndOlderTarget(data, source, target);
        QVERIFY(!QTest::currentTestFailed());
        QByteArray key, iv;
        bool compressed = false;
        qint64 size = -1;
        CBlobConverter::TFingerprints prints;
        const QString blob = path("blob");
        if (conversion == BlobToFile)
            QVERIFY(converter->fileToBlob(source, blob, key, iv, compressed, size, true));
        int tests = 0;
        // The counter is a plain int, so this works only while the converter asks from one thread
        // at a time. A condition given to a parallel conversion relies on that.
        converter->setStopCondition([&] { return ++tests == stopAt; });
        CryptoTest::expectLog(QtWarningMsg, QStringLiteral("conversion stopped on request:"));
        if (conversion == BlobToFile)
            QVERIFY(!converter->blobToFile(blob, target, key, prints, true, true, true, true));
        else
            QVERIFY(
                !converter->fileToBlob(source, target, key, iv, compressed, size, prints, true, true, true));
        QCOMPARE(converter->getLastError(), CBlobConverter::eCopyFailed);
        // Worker threads that are still finishing must not lead to another question after the yes.
        QCOMPARE(tests, stopAt);
        QVERIFY(olderTargetKept(target));

        // The same converter packs the next file in full once the condition lets it.
        converter->setStopCondition(std::function<bool()>());
        // A stopped conversion must leave no halted worker or stored error in the converter: the
        // same object packs and restores the file in full.
        QVERIFY(converter->fileToBlob(source, target, key, iv, compressed, size, prints, true, true, true));
        QVERIFY(converter->blobToFile(target, path("restored"), key, true, false));
        QCOMPARE(prints.first, md5(data));
    }

    // While a file is packed, each report names the file being written and a length whose
    // bytes are already there and are the finished blob's first bytes; reports come at the
    // first item end at least a step past the last one (the last item's too), and only from
    // packing a file.
    void packedProgressReportsFinalBytes_data()
    {
        QTest::addColumn<bool>("parallel");
        QTest::addColumn<qint64>("size");
        // The least number of bytes between two reports. A step of 1 reports every block item.
        QTest::addColumn<qint64>("step");
        const qint64 block = 100000;
        for (const bool parallel : {false, true}) {
            const char *how = parallel ? "parallel" : "serial";
            QTest::addRow("%s, every item", how) << parallel << 23 * block + 17 << qint64(1);
            QTest::addRow("%s, every second block or so", how) << parallel << 23 * block + 17 << 150000LL;
            // 4000000 bytes are more than this blob can reach, so no report is expected at all.
            QTest::addRow("%s, step of the whole blob", how) << parallel << 23 * block + 17 << 40 * block;
            QTest::addRow("%s, one block", how) << parallel << block << qint64(1);
            QTest::addRow("%s, empty file", how) << parallel << qint64(0) << qint64(1);
        }
    }

    void packedProgressReportsFinalBytes()
    {
        QFETCH(bool, parallel);
        QFETCH(qint64, size);
        QFETCH(qint64, step);
        const quint64 block = 100000;
        QByteArray data;
        for (int part = 0; data.size() < size; ++part)
            data += part % 3 == 1 ? CCrypter::generateRandomArray(int(block) * 2 / 3)
                                  : textLike(block / 2, part);
        data.truncate(int(size));
        const QString source = path("src");
        QVERIFY(TestSupport::writeFile(source, data));

        // Keeps what the file held at the moment of the report. By the time the checks run, the
        // temporary file is gone.
        struct SReport
        {
            QString file;
            qint64 written;
            QByteArray onDisk;
        };
        QList<SReport> reports;
        QScopedPointer<CBlobConverter> converter(makeConverter(block));
        converter->setParallelPacking(parallel);
        // The observer reads the file during the call, so reported bytes must already have left
        // the converter's own buffers.
        converter->setPackedProgress(step, [&reports](const QString &file, qint64 written) {
            // The writer waits for the observer: the file holds exactly what was reported.
            reports.append({file, written, TestSupport::readFile(file)});
        });
        const QString target = path("blob");
        QByteArray key = cKey, iv = cIv;
        bool compressed = false;
        qint64 blobSize = -1;
        CBlobConverter::TFingerprints prints;
        QVERIFY(
            converter->fileToBlob(source, target, key, iv, compressed, blobSize, prints, true, true, false));
        const QByteArray blob = TestSupport::readFile(target);
        QCOMPARE(blobSize, qint64(blob.size()));

        QList<qint64> expected;
        if (size > 0) {
            // The IV item takes 4 + 16 bytes. It is counted in the length but gives no report of
            // its own.
            qint64 end = 4 + cIv.size();
            // The next report is due a step after the last one, not at multiples of the step. With
            // 150000 and items of 100020 bytes, the ends are 100040, 200060, 300080 and 400100:
            // the second is reported, which moves the mark to 350060, and then the fourth.
            qint64 due = step;
            for (const QByteArray &part : items(blob).mid(1)) {
                end += 4 + part.size();
                if (end >= due) {
                    expected.append(end);
                    due = end + step;
                }
            }
        }
        QList<qint64> reported;
        for (const SReport &report : qAsConst(reports)) {
            reported.append(report.written);
            // Reports name the temporary file, since the target has its name only once the blob is
            // complete. That is also why the file no longer exists here.
            QVERIFY(CAtomicTargetFile::isTemporaryName(report.file));
            QVERIFY(report.file.startsWith(target));
            QVERIFY(!QFile::exists(report.file));
            QCOMPARE(qint64(report.onDisk.size()), report.written);
            // What was on disk must be the start of the finished blob, so nothing already reported
            // is changed later.
            QVERIFY(report.onDisk == blob.left(int(report.written)));
        }
        // Compares the number, order and values of the reports, and both ways of packing have to
        // give the same list.
        QCOMPARE(reported, expected);

        // The other conversions report nothing; the next file reports from its start again.
        reports.clear();
        qint64 targetSize = -1;
        QVERIFY(converter->compressFile(source, path("compressed"), targetSize, false));
        QVERIFY(converter->encryptFile(source, path("encrypted"), key, iv, targetSize, false));
        QVERIFY(converter->blobToFile(target, path("restored"), key, true, false));
        QVERIFY(reports.isEmpty());
        QVERIFY(converter->fileToBlob(
            source, path("again"), key, iv, compressed, blobSize, prints, true, true, false));
        // The count matches the first run only if the mark for the next report went back to the
        // start; a mark kept from the last file would lose reports.
        QCOMPARE(reports.size(), expected.size());

        // Without an observer nothing is told.
        converter->setPackedProgress(step, CBlobConverter::TPackedProgress());
        reports.clear();
        QVERIFY(converter->fileToBlob(
            source, path("quiet"), key, iv, compressed, blobSize, prints, true, true, false));
        QVERIFY(reports.isEmpty());
    }
};

QV_CRYPTO_TEST_MAIN(TestBlobConverter)
#include "tst_blobconverter.moc"
