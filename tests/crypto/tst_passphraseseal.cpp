// The sealed form of a file carried to another device: its layout as documented (opened here with
// OpenSSL directly), every header value bounded before a key is derived, every changed byte
// refused, a wrong pass phrase told apart from a damaged file, and the settings' key blob.
#include "CryptoTestMain.h"

#include "cryptography/CPassPhraseSeal.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <openssl/evp.h>

using TResult = CPassPhraseSeal::EOpenResult;
Q_DECLARE_METATYPE(TResult)

namespace {

const char cPhrase[] = "correct horse battery staple";
const QByteArray cContent = "<?xml version=\"1.0\"?><document><SpaceKey>KEY</SpaceKey></document>\n";
const int cLimit = 1 << 20;

CPassPhraseSeal::TKey testKey()
{
    return CPassPhraseSeal::newKey(QLatin1String(cPhrase), CPassPhraseSeal::cMinimumIterations);
}

QByteArray sealedContent()
{
    QByteArray sealed;
    CPassPhraseSeal::seal(cContent, testKey(), sealed);
    return sealed;
}

void putU32(QByteArray &bytes, int at, quint32 value)
{
    qToBigEndian(value, reinterpret_cast<uchar *>(bytes.data() + at));
}

} // namespace

class TestPassPhraseSeal : public QObject
{
    Q_OBJECT

private slots:
    void layoutAsDocumented();
    void theDefaultCount();
    void headerValuesBounded_data();
    void headerValuesBounded();
    void roundCounts_data();
    void roundCounts();
    void changedBytesRefused_data();
    void changedBytesRefused();
    void aKnownKeyIsUsedForItsSalt();
    void keyBlob_data();
    void keyBlob();
};

void TestPassPhraseSeal::layoutAsDocumented()
{
    const CPassPhraseSeal::TKey key = testKey();
    QVERIFY(key.isValid());
    QCOMPARE(key.salt.size(), CPassPhraseSeal::cSaltLength);
    QByteArray sealed;
    QVERIFY(CPassPhraseSeal::seal(cContent, key, sealed));
    QVERIFY(CPassPhraseSeal::isSealed(sealed));
    QVERIFY(!sealed.contains("SpaceKey"));
    const auto *b = reinterpret_cast<const uchar *>(sealed.constData());
    QCOMPARE(sealed.left(8), QByteArray("QVSEALED"));
    QCOMPARE(int(b[8]), 1);
    QCOMPARE(int(b[9]), 1);
    QCOMPARE(int(b[10]), 1);
    QCOMPARE(int(b[11]), 16);
    QCOMPARE(qFromBigEndian<quint32>(b + 12), CPassPhraseSeal::cMinimumIterations);
    QCOMPARE(int(b[16]), 12);
    QCOMPARE(int(b[17]), 16);
    QCOMPARE(qFromBigEndian<quint32>(b + 18), quint32(cContent.size()));
    QCOMPARE(sealed.size(), 22 + 16 + 12 + cContent.size() + 16);
    QCOMPARE(sealed.mid(22, 16), key.salt);

    // Anybody with the pass phrase and OpenSSL opens it as the layout says.
    unsigned char derived[32];
    QCOMPARE(PKCS5_PBKDF2_HMAC(cPhrase, int(qstrlen(cPhrase)), b + 22, 16,
                 int(CPassPhraseSeal::cMinimumIterations), EVP_sha256(), 32, derived),
        1);
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    QByteArray plain(cContent.size(), '\0');
    QByteArray tag = sealed.right(16);
    int length = 0;
    int final = 0;
    QCOMPARE(EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, derived, b + 38), 1);
    QCOMPARE(EVP_DecryptUpdate(context, nullptr, &length, b, 50), 1);
    QCOMPARE(
        EVP_DecryptUpdate(context, reinterpret_cast<uchar *>(plain.data()), &length, b + 50, cContent.size()),
        1);
    QCOMPARE(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data()), 1);
    QCOMPARE(EVP_DecryptFinal_ex(context, reinterpret_cast<uchar *>(plain.data()) + length, &final), 1);
    EVP_CIPHER_CTX_free(context);
    QCOMPARE(plain, cContent);

    QByteArray opened;
    QCOMPARE(CPassPhraseSeal::open(sealed, QLatin1String(cPhrase), cLimit, opened), CPassPhraseSeal::eOpened);
    QCOMPARE(opened, cContent);
    QCOMPARE(CPassPhraseSeal::open(sealed, QStringLiteral("correct horse battery stapler"), cLimit, opened),
        CPassPhraseSeal::eWrongPassPhrase);
    QVERIFY(opened.isEmpty());
    QCOMPARE(CPassPhraseSeal::open(sealed, QString(), cLimit, opened), CPassPhraseSeal::eWrongPassPhrase);
}

void TestPassPhraseSeal::theDefaultCount()
{
    // A new key costs the default count; the time is noted for a person, never judged.
    QElapsedTimer clock;
    clock.start();
    const CPassPhraseSeal::TKey key = CPassPhraseSeal::newKey(QLatin1String(cPhrase));
    qInfo("one key derivation of %u iterations: %lld ms", CPassPhraseSeal::cIterations, clock.elapsed());
    QVERIFY(key.isValid());
    QCOMPARE(key.iterations, CPassPhraseSeal::cIterations);
    QByteArray sealed;
    QVERIFY(CPassPhraseSeal::seal(cContent, key, sealed));
    QByteArray opened;
    QCOMPARE(CPassPhraseSeal::open(sealed, QLatin1String(cPhrase), cLimit, opened), CPassPhraseSeal::eOpened);
    QCOMPARE(opened, cContent);
}

void TestPassPhraseSeal::headerValuesBounded_data()
{
    QTest::addColumn<QByteArray>("sealed");
    QTest::addColumn<int>("limit");
    QTest::addColumn<TResult>("result");
    const QByteArray good = sealedContent();
    auto changed = [&](int at, char value) {
        QByteArray bytes = good;
        bytes[at] = value;
        return bytes;
    };
    auto count = [&](quint32 iterations) {
        QByteArray bytes = good;
        putU32(bytes, 12, iterations);
        return bytes;
    };
    QTest::newRow("intact") << good << cLimit << CPassPhraseSeal::eOpened;
    QTest::newRow("another format") << QByteArray("\0\0\0\x10something else", 18) << cLimit
                                    << CPassPhraseSeal::eNotSealed;
    QTest::newRow("only the magic") << QByteArray("QVSEALED") << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("version 2") << changed(8, 2) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("another key derivation") << changed(9, 2) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("another cipher") << changed(10, 0) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("salt of 15 bytes") << changed(11, 15) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("salt of 65 bytes") << changed(11, 65) << cLimit << CPassPhraseSeal::eDamaged;
    // A count past the bound would keep the reader busy for hours: refused before any derivation.
    QTest::newRow("4,294,967,295 iterations") << count(0xFFFFFFFFu) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("one past the most")
        << count(CPassPhraseSeal::cMaximumIterations + 1) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("one below the least")
        << count(CPassPhraseSeal::cMinimumIterations - 1) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("no iterations") << count(0) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("nonce of 11 bytes") << changed(16, 11) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("tag of 15 bytes") << changed(17, 15) << cLimit << CPassPhraseSeal::eDamaged;
    QByteArray longer = good;
    putU32(longer, 18, quint32(cContent.size() + 1));
    QTest::newRow("a length past the end") << longer << cLimit << CPassPhraseSeal::eDamaged;
    QByteArray huge = good;
    putU32(huge, 18, 0xFFFFFFF0u);
    QTest::newRow("a length of 4 GiB") << huge << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("a byte after the tag") << good + 'x' << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("cut in the tag") << good.left(good.size() - 1) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("cut in the header") << good.left(30) << cLimit << CPassPhraseSeal::eDamaged;
    QTest::newRow("content past the reader's limit")
        << good << int(cContent.size() - 1) << CPassPhraseSeal::eDamaged;
    QTest::newRow("content at the reader's limit")
        << good << int(cContent.size()) << CPassPhraseSeal::eOpened;
}

void TestPassPhraseSeal::headerValuesBounded()
{
    QFETCH(QByteArray, sealed);
    QFETCH(int, limit);
    QFETCH(TResult, result);
    QByteArray content;
    QCOMPARE(CPassPhraseSeal::open(sealed, QLatin1String(cPhrase), limit, content), result);
    QCOMPARE(CPassPhraseSeal::isWellFormed(sealed, limit), result == CPassPhraseSeal::eOpened);
    QCOMPARE(content.isEmpty(), result != CPassPhraseSeal::eOpened);
}

void TestPassPhraseSeal::roundCounts_data()
{
    // The counts a reader takes: what this program writes, and at most twice that; a file asking
    // for more is refused before any derivation (5,000,000 rounds held a window for seconds).
    QTest::addColumn<quint32>("rounds");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none") << 0u << false;
    QTest::newRow("9,999") << 9999u << false;
    QTest::newRow("10,000, the least") << 10000u << true;
    QTest::newRow("600,000, what this program writes") << 600000u << true;
    QTest::newRow("1,200,000, twice that") << 1200000u << true;
    QTest::newRow("1,200,001") << 1200001u << false;
    QTest::newRow("2,400,000") << 2400000u << false;
    QTest::newRow("5,000,000") << 5000000u << false;
    QTest::newRow("4,294,967,295") << 0xFFFFFFFFu << false;
}

void TestPassPhraseSeal::roundCounts()
{
    QFETCH(quint32, rounds);
    QFETCH(bool, accepted);
    QCOMPARE(CPassPhraseSeal::roundsAccepted(rounds), accepted);
    QByteArray sealed = sealedContent();
    putU32(sealed, 12, rounds);
    QCOMPARE(CPassPhraseSeal::isWellFormed(sealed, cLimit), accepted);
    QByteArray salt;
    quint32 asked = 0;
    QVERIFY(CPassPhraseSeal::keyParameters(sealed, salt, asked));
    QCOMPARE(asked, rounds);
    QCOMPARE(salt.size(), int(CPassPhraseSeal::cSaltLength));
    if (!accepted) {
        // Refused as damaged, without a derivation.
        QByteArray content;
        QCOMPARE(CPassPhraseSeal::open(sealed, QLatin1String(cPhrase), cLimit, content),
            CPassPhraseSeal::eDamaged);
        CPassPhraseSeal::TKey key;
        QVERIFY(!CPassPhraseSeal::deriveKey(QLatin1String(cPhrase), salt, rounds, key));
    }
}

void TestPassPhraseSeal::changedBytesRefused_data()
{
    QTest::addColumn<int>("at");
    // The header is authenticated with the content: a count still inside the bounds, the salt,
    // the nonce, the content and the tag.
    QTest::newRow("iteration count") << 15;
    QTest::newRow("salt") << 22 + 3;
    QTest::newRow("nonce") << 38 + 5;
    QTest::newRow("first content byte") << 50;
    QTest::newRow("last content byte") << 50 + cContent.size() - 1;
    QTest::newRow("tag") << 50 + cContent.size() + 8;
}

void TestPassPhraseSeal::changedBytesRefused()
{
    QFETCH(int, at);
    QByteArray sealed = sealedContent();
    sealed[at] = char(sealed.at(at) ^ 0x01);
    QByteArray content;
    QCOMPARE(CPassPhraseSeal::open(sealed, QLatin1String(cPhrase), cLimit, content),
        CPassPhraseSeal::eWrongPassPhrase);
    QVERIFY(content.isEmpty());
}

void TestPassPhraseSeal::aKnownKeyIsUsedForItsSalt()
{
    // The copies of one backup share their salt: one derivation opens them all.
    const CPassPhraseSeal::TKey key = testKey();
    QByteArray first;
    QByteArray second;
    QVERIFY(CPassPhraseSeal::seal("first", key, first));
    QVERIFY(CPassPhraseSeal::seal("second", key, second));
    CPassPhraseSeal::TKey known;
    QByteArray content;
    QCOMPARE(CPassPhraseSeal::open(first, QLatin1String(cPhrase), cLimit, content, &known),
        CPassPhraseSeal::eOpened);
    QCOMPARE(known.salt, key.salt);
    QCOMPARE(known.key, key.key);
    // The known key opens the second copy whatever phrase is passed: nothing is derived again.
    QCOMPARE(CPassPhraseSeal::open(second, QStringLiteral("not used"), cLimit, content, &known),
        CPassPhraseSeal::eOpened);
    QCOMPARE(content, QByteArray("second"));
    // A copy under another salt derives its own key and replaces the known one.
    QByteArray other;
    QVERIFY(CPassPhraseSeal::seal("other", testKey(), other));
    QCOMPARE(CPassPhraseSeal::open(other, QLatin1String(cPhrase), cLimit, content, &known),
        CPassPhraseSeal::eOpened);
    QVERIFY(known.salt != key.salt);
    // A wrong phrase leaves the known key as it was.
    const QByteArray before = known.salt;
    QCOMPARE(CPassPhraseSeal::open(first, QStringLiteral("wrong"), cLimit, content, &known),
        CPassPhraseSeal::eWrongPassPhrase);
    QCOMPARE(known.salt, before);
}

void TestPassPhraseSeal::keyBlob_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("read");
    const QByteArray good = CPassPhraseSeal::keyToBytes(testKey());
    QTest::newRow("as written") << good << true;
    QTest::newRow("empty") << QByteArray() << false;
    QByteArray version = good;
    version[0] = 2;
    QTest::newRow("another version") << version << false;
    QTest::newRow("cut") << good.left(good.size() - 1) << false;
    QTest::newRow("grown") << good + 'x' << false;
    QByteArray count = good;
    putU32(count, 1, 1);
    QTest::newRow("a count out of bounds") << count << false;
}

void TestPassPhraseSeal::keyBlob()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, read);
    CPassPhraseSeal::TKey key;
    QCOMPARE(CPassPhraseSeal::keyFromBytes(blob, key), read);
    QCOMPARE(key.isValid(), read);
    if (!read)
        return;
    QByteArray sealed;
    QVERIFY(CPassPhraseSeal::seal(cContent, key, sealed));
    QByteArray content;
    QCOMPARE(
        CPassPhraseSeal::open(sealed, QLatin1String(cPhrase), cLimit, content), CPassPhraseSeal::eOpened);
}

QV_CRYPTO_TEST_MAIN(TestPassPhraseSeal)
#include "tst_passphraseseal.moc"
