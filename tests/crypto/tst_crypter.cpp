/*
 * Checks the cipher, key-derivation and pass-phrase layers against results worked out
 * independently, either through OpenSSL's EVP calls in EvpReference or as fixed hex digests. The
 * helpers rebuild the expected keys and encrypted arrays by hand, so a change in derivation or
 * byte layout shows as a mismatch even where encrypting and decrypting would still agree with each
 * other. Table-driven slots take their rows from the slot of the same name ending in _data. Where
 * a call is expected to log, the message is announced before that call. Refusal tests often fill
 * the output beforehand, to show whether a failed call clears it or leaves it alone.
 */
#include "CryptoTestMain.h"
#include "EvpReference.h"

#include "cryptography/CCrypter.h"
#include "cryptography/CCryptographicKeyGenerator.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "cryptography/CUserSpecificDataCrypter.h"

#include <QtEndian>

using CryptoTest::expectCritical;
using CryptoTest::expectWarning;

// addColumn and QFETCH carry these enums as QVariant values, which the metatype declarations make
// possible. The macro specialises a template, so it has to stay outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(CEncryptionSettings::_CipherType_)
Q_DECLARE_METATYPE(CEncryptionSettings::_CipherMode_)
Q_DECLARE_METATYPE(CEncryptionSettings::_PaddingScheme_)
Q_DECLARE_METATYPE(CCryptographicKeyGenerator::_HashMode_)

namespace {

// Repeats a 26-letter cycle, so bytes(28) is "a" to "z" followed by "ab". A count of 0 gives an
// empty array.
QByteArray bytes(int n, char start = 'a')
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(start + i % 26));
    return b;
}

// Reads big-endian because that is QDataStream's default order for the length prefixes. The caller
// must make sure that four bytes exist from the offset on.
quint32 be32(const QByteArray &data, int offset)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(data.constData()) + offset);
}

// Gives the raw 32-byte digest, not hex text, so the result can serve directly as an AES-256 key.
QByteArray sha256(const QByteArray &data)
{
    return EvpReference::digest(EVP_sha256(), data);
}

// Hashes both inputs separately, then alternates their digest bytes (u0 p0 u1 p1 ...) into 64
// bytes and hashes those down to a 32-byte key. The user digest supplies the even positions, so
// the order of the arguments matters.
QByteArray interleavedKey(const QByteArray &user, const QByteArray &pass)
{
    const QByteArray u = sha256(user);
    const QByteArray p = sha256(pass);
    QByteArray i;
    for (int k = 0; k < 32; ++k)
        i.append(u.at(k)).append(p.at(k));
    return sha256(i);
}

// The encrypted byte array built by hand: IV item, then cipher-text item.
QByteArray encryptedArray(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    const QByteArray ct = EvpReference::crypt(EVP_aes_256_cbc(), key, iv, plain, true);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // A fixed stream version keeps the layout from following the default of whichever Qt the test
    // is built with.
    s.setVersion(12);
    // QDataStream writes each QByteArray as a 32-bit length and then its bytes. With a 16-byte IV,
    // the IV fills offsets 4 to 19, the cipher-text length 20 to 23, and the cipher text starts at
    // 24.
    s << iv << ct;
    return out;
}

} // namespace

// Qt Test runs the private slots as test functions. The class has no data members, so each slot
// builds its own crypters and passes no state on to the next.
class TestCrypter : public QObject
{
    Q_OBJECT

private slots:
    // Comparing as int pins the numeric values of the defaults as well as their meaning. The rows
    // of refusesBadSetUp_data write the same type and mode as a plain 0.
    void settingsDefaults()
    {
        CEncryptionSettings s;
        QCOMPARE(int(s.getCipherType()), 0);
        QCOMPARE(int(s.getCipherMode()), 0);
        QCOMPARE(int(s.getPaddingScheme()), 1);
    }

    // Empty arrays ask initEncryption to generate the key and IV and hand them back. The second
    // call needs fresh empty arrays, because filled ones are used as given, as matchesOpenSsl
    // relies on.
    void generatesKeyAndIv()
    {
        CCrypter crypter;
        QByteArray key, iv;
        QVERIFY(crypter.initEncryption(key, iv));
        QCOMPARE(key.size(), 32);
        QCOMPARE(iv.size(), 16);
        QByteArray key2, iv2;
        QVERIFY(crypter.initEncryption(key2, iv2));
        // A chance collision of 32 or 16 random bytes is too unlikely to make these checks
        // unstable.
        QVERIFY(key != key2);
        QVERIFY(iv != iv2);
    }

    void refusesBadSetUp_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<int>("ivLength");
        QTest::addColumn<bool>("decode");
        QTest::addColumn<QString>("message");
        // What is decrypted brings its IV and key from a file or another member: a bad length there
        // is damaged input, a Warning; on encryption both are the program's own, a Critical line.
        QTest::newRow("short key") << 0 << 0 << 16 << 16 << false << "key length is invalid ...";
        QTest::newRow("short key decode") << 0 << 0 << 16 << 16 << true << "key length is invalid ...";
        QTest::newRow("short iv decode")
            << 0 << 0 << 32 << 15 << true << "initialization vector length is invalid ...";
        // Mode 2 is ECB. The mode itself makes no use of an IV, yet an empty one is refused, which
        // is why matchesOpenSsl gives its ECB rows a 16-byte IV too.
        QTest::newRow("ecb needs iv")
            << 0 << 2 << 32 << 0 << true << "initialization vector length is invalid ...";
        // 32 and 16 are lengths that the default type accepts, so the refusal comes from the type
        // value alone, and it is reported as an IV problem rather than a key problem.
        QTest::newRow("type outside table")
            << 9 << 0 << 32 << 16 << false << "initialization vector length is invalid ...";
    }

    void refusesBadSetUp()
    {
        QFETCH(int, type);
        QFETCH(int, mode);
        QFETCH(int, keyLength);
        QFETCH(int, ivLength);
        QFETCH(bool, decode);
        QFETCH(QString, message);
        // The crypter below is always built with PKCS7, and ECB with that padding is expected to
        // log an extra line. It has to be announced before the constructor runs, since an
        // expectation only covers later messages.
        if (mode == CEncryptionSettings::eECB)
            expectCritical(QStringLiteral("not supported!"));
        CCrypter crypter(CEncryptionSettings(CEncryptionSettings::_CipherType_(type),
            CEncryptionSettings::_CipherMode_(mode), CEncryptionSettings::ePKCS7));
        QByteArray key(keyLength, 'k');
        QByteArray iv(ivLength, 'i');
        if (decode)
            expectWarning(message);
        else
            expectCritical(message);
        // On the encryption rows both arrays are non-empty, so initEncryption has to judge them
        // instead of generating its own.
        QVERIFY(decode ? !crypter.initDecryption(key, iv) : !crypter.initEncryption(key, iv));
    }

    // A refused set-up also cancels the good one before it: neither direction may work until a new
    // set-up succeeds. The object itself stays usable.
    void refusedSetUpDisablesCipher()
    {
        CCrypter crypter;
        QByteArray key, iv, out;
        QVERIFY(crypter.initEncryption(key, iv));
        expectWarning(QStringLiteral("initialization vector length is invalid ..."));
        QVERIFY(!crypter.initDecryption(key, QByteArray(3, 'i')));
        QVERIFY(!crypter.encryptAll("data", out)); // never runs on with the refused IV
        expectWarning(QStringLiteral("Error: failed to decrypt data ... "));
        QVERIFY(!crypter.decrypt("data", out));
        // key and iv still hold the values generated at the start, so this set-up reuses them.
        QVERIFY(crypter.initEncryption(key, iv));
        QVERIFY(crypter.encryptAll("data", out));
    }

    void unsupportedCipherNeverCrashes()
    {
        // The provider has no "tripledes-cbc-pkcs7": no cipher object is made.
        expectCritical(QStringLiteral("tripledes-cbc-pkcs7"));
        CCrypter crypter(CEncryptionSettings(
            CEncryptionSettings::eTripleDES, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
        // Generation goes by the lengths of the cipher type and works without a cipher object,
        // giving 24 key bytes and 8 IV bytes.
        QVERIFY(crypter.generateKey());
        QVERIFY(crypter.generateInitializationVector());
        QCOMPARE(crypter.getKey().size(), 24);
        QCOMPARE(crypter.getInitializationVector().size(), 8);
        QByteArray key, iv;
        expectCritical(QStringLiteral("no encryption initialized ..."));
        // Accepts one critical line in any of three shapes: containing "Scanning", containing
        // "Checking", or starting with "[" and holding a double quote further on.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Scanning|Checking|^\\[.*\"")));
        QVERIFY(!crypter.initEncryption(key, iv));
        // Even the length that generateKey has just produced is not valid here, because there is
        // no cipher object to accept it.
        QVERIFY(!crypter.isValidKeyLength(24));
    }

    // Our cipher against OpenSSL's own output for fixed keys and IVs.
    void matchesOpenSsl_data()
    {
        QTest::addColumn<CEncryptionSettings::_CipherType_>("type");
        QTest::addColumn<CEncryptionSettings::_CipherMode_>("mode");
        QTest::addColumn<CEncryptionSettings::_PaddingScheme_>("padding");
        QTest::addColumn<int>("length");
        const struct
        {
            const char *name;
            CEncryptionSettings::_CipherType_ type;
            CEncryptionSettings::_CipherMode_ mode;
            CEncryptionSettings::_PaddingScheme_ padding;
        } ciphers[] = {
            {"aes256-cbc-pkcs7", CEncryptionSettings::eAES256, CEncryptionSettings::eCBC,
                CEncryptionSettings::ePKCS7},
            {"aes192-cbc-pkcs7", CEncryptionSettings::eAES192, CEncryptionSettings::eCBC,
                CEncryptionSettings::ePKCS7},
            {"aes128-cbc-pkcs7", CEncryptionSettings::eAES128, CEncryptionSettings::eCBC,
                CEncryptionSettings::ePKCS7},
            {"aes256-cfb", CEncryptionSettings::eAES256, CEncryptionSettings::eCFB,
                CEncryptionSettings::eNoPadding},
            {"aes256-ofb", CEncryptionSettings::eAES256, CEncryptionSettings::eOFB,
                CEncryptionSettings::eNoPadding},
            {"aes256-ecb", CEncryptionSettings::eAES256, CEncryptionSettings::eECB,
                CEncryptionSettings::eNoPadding},
            {"blowfish-cbc-pkcs7", CEncryptionSettings::eBlowfish, CEncryptionSettings::eCBC,
                CEncryptionSettings::ePKCS7},
            {"des-cbc-pkcs7", CEncryptionSettings::eDES, CEncryptionSettings::eCBC,
                CEncryptionSettings::ePKCS7},
        };
        for (const auto &c : ciphers) {
            // The lengths sit around the 16-byte AES block: 15 needs one byte of padding, 16 gains
            // a whole extra block under PKCS7, and 17 spills into a second block. Length 0 leaves
            // nothing but padding.
            for (int length : {0, 1, 15, 16, 17, 100, 4096}) {
                // ECB runs without padding here and can only take whole blocks, so 0, 16 and 4096
                // remain. CFB and OFB also run unpadded but accept any length.
                if (c.mode == CEncryptionSettings::eECB && length % 16 != 0)
                    continue;
                QTest::addRow("%s/%d", c.name, length) << c.type << c.mode << c.padding << length;
            }
        }
    }

    // Checks one cipher three ways against the same reference bytes: encrypted in one call,
    // encrypted in small pieces, and decrypted back.
    void matchesOpenSsl()
    {
        QFETCH(CEncryptionSettings::_CipherType_, type);
        QFETCH(CEncryptionSettings::_CipherMode_, mode);
        QFETCH(CEncryptionSettings::_PaddingScheme_, padding);
        QFETCH(int, length);
        const EVP_CIPHER *reference = nullptr;
        const int keyLength = CEncryptionSettings::generatedKeyLength(type);
        // Blowfish and DES are picked by type alone because their rows use only CBC. For AES, the
        // key length chooses the variant under CBC, while the other modes assume a 256-bit key. A
        // new row such as AES-128 with CFB would need its own branch, or it would be compared with
        // the wrong cipher.
        if (type == CEncryptionSettings::eBlowfish)
            reference = EVP_bf_cbc();
        else if (type == CEncryptionSettings::eDES)
            reference = EVP_des_cbc();
        else if (mode == CEncryptionSettings::eCBC)
            reference = keyLength == 32 ? EVP_aes_256_cbc()
                : keyLength == 24       ? EVP_aes_192_cbc()
                                        : EVP_aes_128_cbc();
        else if (mode == CEncryptionSettings::eCFB)
            reference = EVP_aes_256_cfb128();
        else if (mode == CEncryptionSettings::eOFB)
            reference = EVP_aes_256_ofb();
        else
            reference = EVP_aes_256_ecb();

        // One 32-byte pattern is cut to the key length of the type, so AES-192 gets bytes 00 to 17
        // (hex).
        const QByteArray key
            = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                  .left(keyLength);
        // An IV is as long as a cipher block: 8 bytes for Blowfish and DES, 16 for AES.
        const QByteArray iv
            = QByteArray::fromHex("f0e0d0c0b0a090807060504030201000")
                  .left(type == CEncryptionSettings::eBlowfish || type == CEncryptionSettings::eDES ? 8 : 16);
        const QByteArray plain = bytes(length);
        // Built first: it makes the legacy ciphers available to the reference too.
        CCrypter crypter(CEncryptionSettings(type, mode, padding));
        const QByteArray expected
            = EvpReference::crypt(reference, key, iv, plain, true, padding == CEncryptionSettings::ePKCS7);
        // Fails at the reference, before the crypter under test can be blamed, if OpenSSL gave
        // nothing for a non-empty plaintext with padding.
        QVERIFY(!expected.isEmpty() || plain.isEmpty() || padding == CEncryptionSettings::eNoPadding);

        // initEncryption can write to its arguments, so it gets copies and the constants stay
        // intact for the decryption below.
        QByteArray k = key, i = iv;
        QVERIFY(crypter.initEncryption(k, i));
        QByteArray out;
        QVERIFY(crypter.encryptAll(plain, out));
        QCOMPARE(out.toHex(), expected.toHex());

        // Streaming in uneven pieces gives the same bytes.
        QVERIFY(crypter.initEncryption(k, i));
        QByteArray streamed, piece;
        // 7 divides neither 8 nor 16, so pieces keep straddling block boundaries and the crypter
        // must hold back partial blocks. A length of 100 takes 15 calls, the last with 2 bytes.
        for (int pos = 0; pos < plain.size(); pos += 7) {
            QVERIFY(crypter.encrypt(plain.mid(pos, 7), piece));
            streamed += piece;
        }
        // The final call must replace piece, not add to it, or the last streamed bytes would be
        // appended twice. At length 0 the loop never runs and this call yields the whole result.
        QVERIFY(crypter.encryptFinal(piece));
        streamed += piece;
        QCOMPARE(streamed.toHex(), expected.toHex());

        QVERIFY(crypter.initDecryption(key, iv));
        QByteArray back;
        QVERIFY(crypter.decryptAll(expected, back));
        QCOMPARE(back, plain);
    }

    // encryptAll starts from the IV of the set-up on each run. If the CBC chain carried on from
    // the first run, the second result would differ.
    void oneShotRunsRestartFromIv()
    {
        CCrypter crypter;
        QByteArray key, iv;
        QVERIFY(crypter.initEncryption(key, iv));
        QByteArray a, b;
        QVERIFY(crypter.encryptAll(bytes(40), a));
        QVERIFY(crypter.encryptAll(bytes(40), b));
        QCOMPARE(a, b);
    }

    void emptyPlaintextRoundTrip()
    {
        CCrypter crypter;
        QByteArray key, iv;
        QVERIFY(crypter.initEncryption(key, iv));
        QByteArray block;
        QVERIFY(crypter.encryptAll(QByteArray(), block));
        // PKCS7 pads even an empty plaintext, here with one full 16-byte block.
        QCOMPARE(block.size(), 16);
        QVERIFY(crypter.initDecryption(key, iv));
        // The old content shows that success with no data really clears the output. Only the
        // return value tells an empty plaintext from a failure.
        QByteArray plain("stale");
        QVERIFY(crypter.decryptAll(block, plain)); // a valid encryption of nothing
        QVERIFY(plain.isEmpty());
    }

    void wrongPaddingFails()
    {
        CCrypter crypter;
        const QByteArray key(32, 'k'), iv(16, 'i');
        QVERIFY(crypter.initDecryption(key, iv));
        QByteArray out;
        QVERIFY(!crypter.decryptAll(QByteArray(15, 'x'), out)); // not a whole block
        QVERIFY(out.isEmpty());
        // The failed run above may have left bytes in the cipher, so the streaming check starts
        // from a new set-up.
        QVERIFY(crypter.initDecryption(key, iv));
        expectWarning(QStringLiteral("Error: failed to decrypt final block ... "));
        // Streaming cannot know yet that the input is incomplete: it takes the 15 bytes and
        // succeeds, and only decryptFinal finds the missing byte.
        QVERIFY(crypter.decrypt(QByteArray(15, 'x'), out));
        QVERIFY(!crypter.decryptFinal(out));
    }

    void randomBytes()
    {
        const QByteArray a = CCrypter::generateRandomArray(64);
        const QByteArray b = CCrypter::generateRandomArray(64);
        QCOMPARE(a.size(), 64);
        QVERIFY(a != b);
        // Zero is a valid length here, whereas generateRandomKey refuses it.
        QVERIFY(CCrypter::generateRandomArray(0).isEmpty());
    }

    // ---- hash-derived keys -------------------------------------------------------

    void hashedKeys_data()
    {
        QTest::addColumn<CCryptographicKeyGenerator::_HashMode_>("mode");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // Empty input is hashed like any other, unlike the empty user name that
        // generateInterleavedHashedKey refuses.
        QTest::newRow("sha256 empty")
            << CCryptographicKeyGenerator::eSHA256 << QByteArray()
            << QByteArray::fromHex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("sha256 abc")
            << CCryptographicKeyGenerator::eSHA256 << QByteArray("abc")
            << QByteArray::fromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("md5 abc") << CCryptographicKeyGenerator::eMD5 << QByteArray("abc")
                                 << QByteArray::fromHex("900150983cd24fb0d6963f7d28e17f72");
        // Passes the plain number 11 and expects the same digest as the row above, so 11 has to go
        // on selecting MD5.
        QTest::newRow("mode 11 is md5") << CCryptographicKeyGenerator::_HashMode_(11) << QByteArray("abc")
                                        << QByteArray::fromHex("900150983cd24fb0d6963f7d28e17f72");
    }

    void hashedKeys()
    {
        QFETCH(CCryptographicKeyGenerator::_HashMode_, mode);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QByteArray key;
        QVERIFY(CCryptographicKeyGenerator::generateHashedKey(input, key, mode));
        QCOMPARE(key.toHex(), expected.toHex());
    }

    void interleavedKeys()
    {
        QByteArray key;
        QVERIFY(CCryptographicKeyGenerator::generateInterleavedHashedKey(
            "user", "pass", key, CCryptographicKeyGenerator::eSHA256));
        QCOMPARE(key.toHex(), interleavedKey("user", "pass").toHex());
        QByteArray swapped;
        QVERIFY(CCryptographicKeyGenerator::generateInterleavedHashedKey(
            "pass", "user", swapped, CCryptographicKeyGenerator::eSHA256));
        QVERIFY(swapped != key);
        // An empty user name is refused, and the refusal must not touch the caller's key.
        QByteArray untouched("keep");
        QVERIFY(!CCryptographicKeyGenerator::generateInterleavedHashedKey(
            "", "pass", untouched, CCryptographicKeyGenerator::eSHA256));
        QCOMPARE(untouched, QByteArray("keep"));
    }

    void unsupportedHashModes_data()
    {
        QTest::addColumn<CCryptographicKeyGenerator::_HashMode_>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("sha0") << CCryptographicKeyGenerator::eSHA0 << "sha0";
        QTest::newRow("md2") << CCryptographicKeyGenerator::eMD2 << "md2";
    }

    // The name column fills the expected message, so the first row waits for "sha0" in double
    // quotes followed by "not supported!". The list of supported features follows as a debug line,
    // and the key stays as it was.
    void unsupportedHashModes()
    {
        QFETCH(CCryptographicKeyGenerator::_HashMode_, mode);
        QFETCH(QString, name);
        QByteArray key("keep");
        expectCritical(QStringLiteral("\"%1\" not supported!").arg(name));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Supported features:")));
        QVERIFY(!CCryptographicKeyGenerator::generateHashedKey("abc", key, mode));
        QCOMPARE(key, QByteArray("keep"));
    }

    void randomKeys()
    {
        QByteArray key;
        QVERIFY(!CCryptographicKeyGenerator::generateRandomKey(0, key));
        QVERIFY(CCryptographicKeyGenerator::generateRandomKey(32, key));
        QCOMPARE(key.size(), 32);
    }

    // ---- pass-phrase crypters ----------------------------------------------------

    void encryptedArrayLayout_data()
    {
        // The total is 4 + 16 bytes for the IV item plus 4 for the next length, 24 in all, and
        // then the padded cipher text. 5 bytes pad to 16, giving 40; 16 pad to 32, giving 56; 100
        // pad to 112, giving 136.
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("total");
        QTest::newRow("5 bytes") << 5 << 40;
        QTest::newRow("16 bytes") << 16 << 56;
        QTest::newRow("100 bytes") << 100 << 24 + 112;
    }

    void encryptedArrayLayout()
    {
        QFETCH(int, length);
        QFETCH(int, total);
        CStaticDataCrypter crypter(QStringLiteral("secret phrase"));
        const QByteArray plain = bytes(length);
        QByteArray out;
        QVERIFY(crypter.encrypt(plain, out));
        QCOMPARE(out.size(), total);
        // Offset 0 holds the length of the IV and offset 20 that of the cipher text, which for the
        // 5-byte row is 40 - 24 = 16.
        QCOMPARE(be32(out, 0), 16u);
        QCOMPARE(be32(out, 20), quint32(total - 24));
        // The cipher text is AES-256-CBC under SHA-256 of the pass phrase and the stored IV.
        const QByteArray key = sha256("secret phrase");
        QCOMPARE(EvpReference::crypt(EVP_aes_256_cbc(), key, out.mid(4, 16), out.mid(24), false), plain);
    }

    // The counterpart of encryptedArrayLayout: the array is built without the crypter and under a
    // fixed IV, so reading is tested independently of writing.
    void readsHandMadeArrays()
    {
        const QByteArray iv = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        CStaticDataCrypter crypter(QStringLiteral("secret phrase"));
        QByteArray out;
        QVERIFY(crypter.decrypt(encryptedArray(sha256("secret phrase"), iv, "hello world"), out));
        QCOMPARE(out, QByteArray("hello world"));
        // A valid encryption of an empty plaintext decrypts to nothing, successfully.
        out = "stale";
        QVERIFY(crypter.decrypt(encryptedArray(sha256("secret phrase"), iv, QByteArray()), out));
        QVERIFY(out.isEmpty());
        // Bytes after the second item are ignored.
        QVERIFY(crypter.decrypt(encryptedArray(sha256("secret phrase"), iv, "tail") + "XXXX", out));
        QCOMPARE(out, QByteArray("tail"));
    }

    // The user name is lower-cased before hashing, while the constructor keeps the pass phrase as
    // typed: "Alice" with "Pass" gives the key of "alice" and "Pass".
    void userCrypterKey()
    {
        CUserSpecificDataCrypter a(QStringLiteral("Alice"), QStringLiteral("Pass"));
        CUserSpecificDataCrypter b(QStringLiteral("aLICE"), QStringLiteral("Pass"));
        CUserSpecificDataCrypter c(QStringLiteral("alice"), QStringLiteral("pass"));
        QByteArray out, back;
        QVERIFY(a.encrypt("data", out));
        QVERIFY(b.decrypt(out, back)); // user names differ only in case: same key
        QCOMPARE(back, QByteArray("data"));
        const QByteArray key = interleavedKey("alice", "Pass");
        QCOMPARE(EvpReference::crypt(EVP_aes_256_cbc(), key, out.mid(4, 16), out.mid(24), false),
            QByteArray("data"));

        // Pass phrases that differ in case give different keys.
        QByteArray lower;
        QVERIFY(c.encrypt("data", lower));
        // Makes sure that the two reference keys differ, without which the next comparison would
        // not show that case matters.
        QVERIFY(interleavedKey("alice", "pass") != key);
        QCOMPARE(EvpReference::crypt(EVP_aes_256_cbc(), interleavedKey("alice", "pass"), lower.mid(4, 16),
                     lower.mid(24), false),
            QByteArray("data"));
        // setPassPhrase lower-cases: both spellings give the all-lower key.
        QVERIFY(a.setPassPhrase(QStringLiteral("PASS")));
        // Now holds the key of "alice" and "pass", the one c has had from its constructor, so c
        // can read the result.
        QVERIFY(a.encrypt("data", out));
        QVERIFY(c.decrypt(out, back));
        QCOMPARE(back, QByteArray("data"));
    }

    void userCrypterWithoutPassPhraseRefuses()
    {
        CUserSpecificDataCrypter crypter(QStringLiteral("alice"), QString());
        QByteArray out("keep");
        expectCritical(QStringLiteral("failed to init encryption ..."));
        QVERIFY(!crypter.encrypt("data", out));
        // The output is emptied here, while the refusals for a missing phrase or empty input in
        // crypterRefusals leave it unchanged. The return value is what tells success from failure.
        QVERIFY(out.isEmpty());
    }

    void crypterRefusals()
    {
        CStaticDataCrypter noPhrase;
        QByteArray out("keep");
        expectWarning(QStringLiteral("no passphrase supplied ..."));
        QVERIFY(!noPhrase.encrypt("data", out));
        QCOMPARE(out, QByteArray("keep"));
        // A crypter made without a phrase becomes usable as soon as it gets one.
        QVERIFY(noPhrase.setPassPhrase(QStringLiteral("now")));
        QVERIFY(noPhrase.encrypt("data", out));

        CStaticDataCrypter crypter(QStringLiteral("p"));
        out = "keep";
        expectCritical(QStringLiteral("nothing to encrypt ..."));
        // encrypt refuses empty input, although decrypt accepts an array that holds an encrypted
        // empty plaintext, as readsHandMadeArrays shows.
        QVERIFY(!crypter.encrypt(QByteArray(), out));
        QCOMPARE(out, QByteArray("keep"));
        expectWarning(QStringLiteral("nothing to decrypt ..."));
        QVERIFY(!crypter.decrypt(QByteArray(), out));

        expectWarning(QStringLiteral("no username supplied ..."));
        // One announcement covers one message, and two lines with this text are expected from the
        // constructor and the encrypt call together, so both are announced before the object is
        // made.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no username supplied")));
        CUserSpecificDataCrypter noUser(QString(), QStringLiteral("p"));
        QVERIFY(!noUser.encrypt("data", out));
    }

    void truncatedArrays()
    {
        CStaticDataCrypter crypter(QStringLiteral("p"));
        QByteArray full, out;
        // 40 bytes pad to 48, so the full array has 24 + 48 = 72 bytes.
        QVERIFY(crypter.encrypt(bytes(40), full));
        expectWarning(QStringLiteral("failed to decrypt ..."));
        QVERIFY(!crypter.decrypt(full.left(full.size() - 5), out)); // cut inside the cipher text
        QVERIFY(out.isEmpty());
        // The first 10 bytes hold the IV's length and only 6 of its 16 bytes. Two messages follow
        // in order: the cipher's complaint about the IV length, then the pass-phrase crypter's
        // own.
        expectWarning(QStringLiteral("initialization vector length is invalid ..."));
        expectWarning(QStringLiteral("failed to init decryption ..."));
        QVERIFY(!crypter.decrypt(full.left(10), out)); // cut inside the IV
        // A length prefix claiming far more than there is allocates nothing and fails.
        QByteArray hostile = full;
        // Offset 20 is the top byte of the cipher-text length, so 48 (0x00000030) turns into
        // 0x7f000030, more than two billion bytes.
        hostile[20] = char(0x7f);
        expectWarning(QStringLiteral("failed to decrypt ..."));
        QVERIFY(!crypter.decrypt(hostile, out));
    }

    void twoEncryptionsDiffer()
    {
        CStaticDataCrypter crypter(QStringLiteral("p"));
        QByteArray a, b, back;
        QVERIFY(crypter.encrypt("same", a));
        QVERIFY(crypter.encrypt("same", b));
        // Each encrypt call draws a new IV and stores it in the array, so equal plaintexts give
        // different arrays that both remain readable.
        QVERIFY(a != b);
        QVERIFY(crypter.decrypt(a, back) && back == "same");
        QVERIFY(crypter.decrypt(b, back) && back == "same");
    }

    void explicitKeyForms()
    {
        CStaticDataCrypter crypter(QStringLiteral("p"));
        QByteArray out, key, iv, back;
        // This form also hands back the key and IV it used: the hash of the phrase, and the same
        // 16 bytes that are stored from offset 4.
        QVERIFY(crypter.encrypt("data", out, key, iv));
        QCOMPARE(key, sha256("p"));
        QCOMPARE(out.mid(4, 16), iv);
        QVERIFY(crypter.decrypt(out, back, QByteArray())); // empty key: the derived one
        QCOMPARE(back, QByteArray("data"));

        CStaticDataCrypter other(QStringLiteral("other"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("using key")));
        // A non-empty key takes the place of the one derived from the phrase, so a crypter with
        // another phrase can read the data.
        QVERIFY(other.decrypt(out, back, key));
        QCOMPARE(back, QByteArray("data"));
    }

    void latin1PassPhrases()
    {
        // U+00E9 is one Latin-1 byte; U+20AC is outside Latin-1 and becomes "?".
        CStaticDataCrypter latin(QString::fromUtf8("caf\xc3\xa9"));
        CStaticDataCrypter euro(QString::fromUtf8("\xe2\x82\xac"));
        QByteArray out;
        QVERIFY(latin.encrypt("x", out));
        // The phrase is hashed as the four Latin-1 bytes 63 61 66 e9, not as the five bytes of its
        // UTF-8 form. Another conversion would give another key, and arrays encrypted earlier
        // could no longer be read.
        QCOMPARE(
            EvpReference::crypt(EVP_aes_256_cbc(), sha256("caf\xe9"), out.mid(4, 16), out.mid(24), false),
            QByteArray("x"));
        QVERIFY(euro.encrypt("x", out));
        QCOMPARE(EvpReference::crypt(EVP_aes_256_cbc(), sha256("?"), out.mid(4, 16), out.mid(24), false),
            QByteArray("x"));
    }

    void qvpsEncryption()
    {
        CStaticDataCrypter crypter(QStringLiteral("server pass"));
        const QByteArray plain = bytes(32);
        QByteArray out;
        QVERIFY(crypter.encryptQVPS(plain, out));
        QCOMPARE(out.size(), 48); // bare cipher text, no IV or lengths
        // The key is the text of the MD5 digest: 16 bytes become 32 upper-case hex characters,
        // which are used as they stand as the 32 key bytes. Lower-case digits would make a
        // different key.
        const QByteArray key = EvpReference::digest(EVP_md5(), "server pass").toHex().toUpper();
        QCOMPARE(key.size(), 32);
        // Without the IV the first block is lost, but CBC gives every later block back.
        const QByteArray decoded
            = EvpReference::crypt(EVP_aes_256_cbc(), key, QByteArray(16, '\0'), out, false, true);
        QCOMPARE(decoded.mid(16), plain.mid(16));
    }
};

// The moc include that follows has to come after the class, because Q_OBJECT is used in a source
// file rather than a header.
QV_CRYPTO_TEST_MAIN(TestCrypter)
#include "tst_crypter.moc"
