/*
 * Checks the CSAES encryption classes against a second working of the same stream format, built
 * here from single AES blocks through OpenSSL's EVP ciphers. The golden tests switch the library's
 * random source to a repeatable mode, fetch the start value V it yields, compute the expected
 * stream from V and compare byte for byte. That switch is static state shared by all CSAES
 * objects, so the helpers turn it off again after use. Other tests encrypt with ordinary random V
 * and pin error codes, messages, output lengths, and the allocating and file forms.
 */
#include "CryptoTestMain.h"
#include "EvpReference.h"
#include "TestSupport.h"

#include "cryptography/keystore/CSAES.h"

#include <cstdlib>

namespace {

// Runs one AES block through ECB, which takes no IV, hence the empty array. The callers here pass
// exactly 16 bytes, and all chaining is done by referenceEncrypt.
QByteArray block(const EVP_CIPHER *ecb, const QByteArray &key, const QByteArray &in, bool encrypt)
{
    return EvpReference::crypt(ecb, key, QByteArray(), in, encrypt, false);
}

// Any size other than 16 or 24 selects AES-256, so a key of invalid length must not be passed
// here; the invalid-key tests never reach this helper.
const EVP_CIPHER *ecbFor(const QByteArray &key)
{
    return key.size() == 16 ? EVP_aes_128_ecb() : key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

// The result is as long as the shorter operand. referenceEncrypt relies on this when it combines a
// partial tail with a longer value.
QByteArray xored(const QByteArray &a, const QByteArray &b)
{
    QByteArray out(qMin(a.size(), b.size()), '\0');
    for (int i = 0; i < out.size(); ++i)
        out[i] = char(a.at(i) ^ b.at(i));
    return out;
}

// The stream format worked out from its definition, for a given V.
QByteArray referenceEncrypt(const QByteArray &key, const QByteArray &v, const QByteArray &input)
{
    const EVP_CIPHER *ecb = ecbFor(key);
    auto E = [&](const QByteArray &b) { return block(ecb, key, b, true); };
    // The first four bytes of V follow the input, so l is at least 4. Either branch below yields 2
    // + 16 + l bytes, which is the input length plus 22.
    const QByteArray p = input + v.left(4);
    const int l = p.size();
    // The explicit length keeps the zero byte; without it the literal would end at the NUL and the
    // header would be one byte long.
    QByteArray out("\x01\x00", 2);
    if (l < 16) {
        // Too short for a full block, so V fills it up. With empty input l is 4: y encrypts the
        // last 12 bytes of V plus p, the next block encrypts V's first 4 bytes plus 12 bytes of y,
        // and the remaining 4 bytes of y are XORed with V's first 4. That makes 2 + 16 + 4 = 22
        // bytes.
        const QByteArray y = E(v.mid(l) + p);
        out += E(v.left(l) + y.left(16 - l));
        out += xored(y.mid(16 - l), v.left(l));
        return out;
    }
    out += E(v);
    const int k = l / 16;
    const int r = l % 16;
    QByteArray chain = v;
    for (int i = 0; i < k; ++i) {
        const QByteArray pi = p.mid(16 * i, 16);
        // A partial tail is merged into the last full block, so no padding is needed. For 13 input
        // bytes l is 17, k is 1 and r is 1: z is one tail byte XORed with the chain plus 15 bytes
        // of y, and one masked byte of y follows E(z), giving 2 + 16 + 16 + 1 = 35 bytes.
        if (i == k - 1 && r > 0) {
            const QByteArray y = E(pi);
            const QByteArray vk = xored(chain, pi);
            const QByteArray z = xored(p.mid(16 * k), vk.left(r)) + y.mid(r);
            out += E(z);
            out += xored(y, chain).left(r);
            return out;
        }
        out += xored(E(pi), chain);
        // The chain collects plaintext, not ciphertext as CBC would: it is V XORed with every
        // block so far. It must be updated after the output line, which needs the previous value.
        chain = xored(chain, pi);
    }
    return out;
}

// Depends only on n and seed, so failing rows can be repeated with the same bytes.
QByteArray randomish(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 131 + seed * 17 + (i >> 3)) & 0xff);
    return b;
}

// A reader that hands out its input a few bytes at a time.
class CSlowAES : public CSAESBuffer
{
public:
    // Capping the count at 5 forces the base class to assemble each 16-byte block from several
    // short reads.
    int aes_read_block(unsigned char *buffer, int count, int &errorNumber) override
    {
        return CSAESBuffer::aes_read_block(buffer, qMin(count, 5), errorNumber);
    }
    using CSAESBuffer::setBuffers;
};

// Holds the repeatable mode for a scope. The destructor also runs when a failing QCOMPARE returns
// early, so the mode can't leak into tests that need fresh random bytes.
struct DebugRandom
{
    DebugRandom() { CSAES::aes_debug_on(true); }
    ~DebugRandom() { CSAES::aes_debug_on(false); }
};

// Returns the V that an encryption in repeatable mode will use. It leaves the mode off, so calling
// it while a DebugRandom is alive would end that object's effect.
QByteArray debugV()
{
    QByteArray v(16, '\0');
    CSAES::aes_debug_on(true);
    CSAES::aes_fillrand(reinterpret_cast<unsigned char *>(v.data()), 16);
    CSAES::aes_debug_on(false);
    return v;
}

// Returns an empty array on failure. This can't be mistaken for a result, as even empty input
// encrypts to 22 bytes.
QByteArray encryptBuffer(const QByteArray &key, const QByteArray &in, int *errorCode = nullptr)
{
    CSAESBuffer aes;
    QByteArray out(CSAES::aes_encrypt_dest_len(in.size()), '\0');
    const bool ok = aes.aes_encrypt_data(reinterpret_cast<const unsigned char *>(key.constData()), key.size(),
        reinterpret_cast<const unsigned char *>(in.constData()), in.size(),
        reinterpret_cast<unsigned char *>(out.data()), out.size());
    if (errorCode) {
        const char *message = nullptr;
        aes.aes_get_error(*errorCode, message);
    }
    return ok ? out : QByteArray();
}

// The buffer in out keeps its computed size even when decryption fails, so its content counts only
// if the return value is true.
bool decryptBuffer(
    const QByteArray &key, const QByteArray &in, QByteArray &out, int &code, QByteArray &message)
{
    CSAESBuffer aes;
    out = QByteArray(CSAES::aes_decrypt_dest_len(in.size()), '\0');
    const bool ok = aes.aes_decrypt_data(reinterpret_cast<const unsigned char *>(key.constData()), key.size(),
        reinterpret_cast<const unsigned char *>(in.constData()), in.size(),
        reinterpret_cast<unsigned char *>(out.data()), out.size());
    const char *text = nullptr;
    aes.aes_get_error(code, text);
    // Copies the text before the aes object goes out of scope.
    message = QByteArray(text);
    return ok;
}

} // namespace

// The class is declared in a source file, so the moc output has to be included at the end of it
// for Q_OBJECT to link.
class TestSAES : public QObject
{
    Q_OBJECT

private slots:
    void goldenStreams_data()
    {
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<int>("length");
        for (int keyLength : {16, 24, 32}) {
            // With the four bytes added, 11, 12 and 13 become 15, 16 and 17, and 27 to 29 become
            // 31 to 33, so both sides of the block edges are covered. 12, 28 and 44 end exactly on
            // a block.
            for (int length : {0, 1, 11, 12, 13, 27, 28, 29, 44, 100, 1000})
                QTest::addRow("key %d, %d bytes", keyLength, length) << keyLength << length;
        }
    }

    void goldenStreams()
    {
        QFETCH(int, keyLength);
        QFETCH(int, length);
        const QByteArray key = randomish(keyLength, 7);
        const QByteArray input = randomish(length, length);
        // V is fetched before DebugRandom is created, because debugV switches the mode off on its
        // way out.
        const QByteArray expected = referenceEncrypt(key, debugV(), input);
        QCOMPARE(expected.size(), length + 22);

        // Both encryptions below run in this one scope and must match the same expected stream, so
        // each has to draw the same V.
        DebugRandom repeatable;
        QCOMPARE(encryptBuffer(key, input).toHex(), expected.toHex());

        // Piecewise input gives the same stream.
        CSlowAES slow;
        QByteArray out(length + 22, '\0');
        slow.setBuffers(reinterpret_cast<const unsigned char *>(input.constData()), input.size(),
            reinterpret_cast<unsigned char *>(out.data()), out.size());
        QVERIFY(slow.aes_encrypt(reinterpret_cast<const unsigned char *>(key.constData()), key.size()));
        QCOMPARE(out.toHex(), expected.toHex());

        QByteArray back, message;
        int code = 0;
        QVERIFY(decryptBuffer(key, expected, back, code, message));
        QCOMPARE(back, input);
    }

    void twoEncryptionsDiffer()
    {
        const QByteArray key(16, 'k');
        // Repeatable mode is off here. A failed encryption would not pass either, since two empty
        // arrays compare equal.
        QVERIFY(encryptBuffer(key, "same") != encryptBuffer(key, "same"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("message");
        const QByteArray key(32, 'k');
        // 17 bytes of text give a 39-byte stream: the header in bytes 0 and 1, the encrypted V in
        // 2 to 17, one block in 18 to 33 and a 5-byte tail in 34 to 38.
        const QByteArray good = encryptBuffer(key, "some message text");
        QTest::newRow("17 bytes") << good.left(
            17) << key << -2 << QByteArray("AES decode error- minimum encrypted message length is 18 bytes");
        QTest::newRow("18 bytes") << good.left(18) << key << -4
                                  << QByteArray("AES decode error- curruption detected");
        QByteArray version = good;
        version[0] = 2;
        QTest::newRow("version") << version << key << -1
                                 << QByteArray("AES decode error- require version 1.x encoding");
        QTest::newRow("20-byte key") << good << QByteArray(20, 'k') << -5
                                     << QByteArray("AES decode error- invalid key");
        QTest::newRow("wrong key") << good << QByteArray(32, 'K') << -4
                                   << QByteArray("AES decode error- curruption detected");
        // Touches the first and last byte of the encrypted V, two bytes of the following block and
        // the last tail byte. The header bytes are left out: byte 0 gives the version error and
        // byte 1 is ignored.
        for (int position : {2, 17, 18, 30, good.size() - 1}) {
            QByteArray changed = good;
            changed[position] = char(changed.at(position) ^ 0x20);
            QTest::addRow("byte %d changed", position)
                << changed << key << -4 << QByteArray("AES decode error- curruption detected");
        }
        QTest::newRow("cut") << good.left(good.size() - 1) << key << -4
                             << QByteArray("AES decode error- curruption detected");
    }

    void refusals()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, key);
        QFETCH(int, code);
        QFETCH(QByteArray, message);
        QByteArray out, text;
        int got = 0;
        QVERIFY(!decryptBuffer(key, stream, out, got, text));
        QCOMPARE(got, code);
        QCOMPARE(text, message);
    }

    void secondByteIsIgnored()
    {
        const QByteArray key(24, 'k');
        QByteArray stream = encryptBuffer(key, "hello");
        stream[1] = char(0x55);
        QByteArray out, message;
        int code = 0;
        QVERIFY(decryptBuffer(key, stream, out, code, message));
        QCOMPARE(out, QByteArray("hello"));
    }

    void encodingErrors()
    {
        int code = 0;
        QVERIFY(encryptBuffer(QByteArray(20, 'k'), "x", &code).isEmpty());
        QCOMPARE(code, -5);

        CSAESBuffer aes;
        const QByteArray key(16, 'k');
        // Ten input bytes need 32, so this buffer of 31 is one byte short.
        QByteArray out(CSAES::aes_encrypt_dest_len(10) - 1, '\0');
        QVERIFY(!aes.aes_encrypt_data(reinterpret_cast<const unsigned char *>(key.constData()), 16,
            reinterpret_cast<const unsigned char *>("0123456789"), 10,
            reinterpret_cast<unsigned char *>(out.data()), out.size()));
        const char *message = nullptr;
        QVERIFY(aes.aes_get_error(code, message));
        QCOMPARE(code, -3);
        QCOMPARE(QByteArray(message), QByteArray("AES encode error- too few bytes written on output"));
        // Input shorter than the fixed 22 bytes gives 0, not a negative length.
        QCOMPARE(CSAES::aes_decrypt_dest_len(10), 0);
    }

    void allocatingForms()
    {
        CSAESBuffer aes;
        const QByteArray key(32, 'z');
        unsigned char *encrypted = nullptr;
        // This form allocates the output itself and returns its length, 4 + 22 = 26; the caller
        // releases it with std::free.
        const int n = aes.aes_encrypt_data(reinterpret_cast<const unsigned char *>(key.constData()), 32,
            reinterpret_cast<const unsigned char *>("text"), 4, &encrypted);
        QCOMPARE(n, 26);
        unsigned char *plain = nullptr;
        QCOMPARE(aes.aes_decrypt_data(
                     reinterpret_cast<const unsigned char *>(key.constData()), 32, encrypted, n, &plain),
            4);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(plain)), QByteArray("text")); // NUL-terminated
        std::free(plain);
        // Four input bytes put the tail in bytes 18 to 25, so this flips a bit in the tail.
        encrypted[20] ^= 1;
        QCOMPARE(aes.aes_decrypt_data(
                     reinterpret_cast<const unsigned char *>(key.constData()), 32, encrypted, n, &plain),
            -1);
        // The pointer still held the freed address before the call, so null here shows that the
        // failing call reset it and there is nothing to free.
        QVERIFY(plain == nullptr);
        std::free(encrypted);
    }

    void files()
    {
        TestSupport::TempDir dir;
        const QString plainPath = dir.filePath(QStringLiteral("plain"));
        const QString encryptedPath = dir.filePath(QStringLiteral("encrypted"));
        const QString restoredPath = dir.filePath(QStringLiteral("restored"));
        const QByteArray content = randomish(5000, 3);
        QVERIFY(TestSupport::writeFile(plainPath, content));
        const QByteArray key(16, 'f');
        const auto k = reinterpret_cast<const unsigned char *>(key.constData());
        CSAESFile aes;
        // 5000 + 4 bytes are 312 whole blocks and 12 bytes over, so the file form also goes
        // through the partial-tail case.
        QCOMPARE(aes.aes_encrypt_file(k, 16, QFile::encodeName(plainPath).constData(),
                     QFile::encodeName(encryptedPath).constData()),
            5022);
        QCOMPARE(aes.aes_decrypt_file(k, 16, QFile::encodeName(encryptedPath).constData(),
                     QFile::encodeName(restoredPath).constData()),
            5000);
        QCOMPARE(TestSupport::readFile(restoredPath), content);

        const QByteArray wrong(16, 'g');
        QCOMPARE(
            aes.aes_decrypt_file(reinterpret_cast<const unsigned char *>(wrong.constData()), 16,
                QFile::encodeName(encryptedPath).constData(), QFile::encodeName(restoredPath).constData()),
            -1);
        int code = 0;
        const char *message = nullptr;
        QVERIFY(aes.aes_get_error(code, message));
        QCOMPARE(code, -4);
        QVERIFY(QFileInfo(restoredPath).size() > 0); // what came before the check stays

        QCOMPARE(
            aes.aes_encrypt_file(k, 16, "/nonexistent/input", QFile::encodeName(restoredPath).constData()),
            -1);
        QVERIFY(aes.aes_get_error(code, message));
        // System errors come through as the positive errno value, here ENOENT, while the format's
        // own errors are negative.
        QCOMPARE(code, 2);
        QCOMPARE(QByteArray(message), QByteArray("AES encode error- No such file or directory"));
    }
};

QV_CRYPTO_TEST_MAIN(TestSAES)
#include "tst_saes.moc"
