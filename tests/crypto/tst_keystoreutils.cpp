#include "CryptoTestMain.h"
#include "EvpReference.h"
#include "TestSupport.h"

#include "cryptography/keystore/CSBase64.h"
#include "cryptography/keystore/CSDH.h"
#include "cryptography/keystore/CSErrorBuffer.h"
#include "cryptography/keystore/CSFileDump.h"
#include "cryptography/keystore/CSMd5.h"
#include "cryptography/keystore/CSRWLock.h"
#include "cryptography/keystore/CSVarbin.h"
#include "cryptography/keystore/CSVarbinGuard.h"

#include <memory>
#include <openssl/bn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestBytes {

// Deterministic test bytes, all 256 values.
QByteArray bytes(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 167 + (i >> 8)) & 0xff);
    return b;
}

} // namespace TestBytes

namespace {

QByteArray bytesOf(const CSVarbin &v)
{
    return v.isNull() ? QByteArray() : QByteArray(v.getData(), v.getSize());
}

CSVarbin varbin(const QByteArray &b)
{
    CSVarbin v;
    v.setData(b.constData(), b.size());
    return v;
}

struct BigNumFree
{
    void operator()(BIGNUM *n) const { BN_free(n); }
};
using BigNum = std::unique_ptr<BIGNUM, BigNumFree>;

BigNum bigNum(const QByteArray &bytes)
{
    return BigNum(
        BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(), nullptr));
}

// peer ^ privateKey mod prime, the numbers as big-endian bytes.
BigNum modExp(const QByteArray &prime, const QByteArray &peer, const QByteArray &privateKey)
{
    const BigNum p = bigNum(prime);
    const BigNum y = bigNum(peer);
    const BigNum x = bigNum(privateKey);
    BigNum s(BN_new());
    BN_CTX *ctx = BN_CTX_new();
    BN_mod_exp(s.get(), y.get(), x.get(), p.get(), ctx);
    BN_CTX_free(ctx);
    return s;
}

QByteArray sharedReference(const QByteArray &prime, const QByteArray &peer, const QByteArray &privateKey)
{
    const BigNum s = modExp(prime, peer, privateKey);
    QByteArray out(prime.size(), '\0');
    BN_bn2bin(s.get(), reinterpret_cast<unsigned char *>(out.data())); // zero bytes at the end when shorter
    return out;
}

int leadingBytes(const QByteArray &prime, const QByteArray &peer, const QByteArray &privateKey)
{
    return BN_num_bytes(modExp(prime, peer, privateKey).get());
}

} // namespace

class TestKeyStoreUtils : public QObject
{
    Q_OBJECT

private slots:
    void base64Encoding_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("abc") << QByteArray("abc") << 0 << QByteArray("YWJj");
        QTest::newRow("a") << QByteArray("a") << 0 << QByteArray("YQ==");
        QTest::newRow("ab") << QByteArray("ab") << 0 << QByteArray("YWI=");
        QTest::newRow("lines of 4") << QByteArray("abcdefg") << 4 << QByteArray("YWJj\r\nZGVm\r\nZw==");
        QTest::newRow("3 raised to 4") << QByteArray("abcdef") << 3 << QByteArray("YWJj\r\nZGVm");
    }

    void base64Encoding()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, lineLength);
        QFETCH(QByteArray, expected);
        CSBase64 coder;
        CSVarbinGuard<CSVarbin> in(varbin(input));
        CSVarbinGuard<CSVarchar> out(coder.base64_encode(*in, lineLength));
        QCOMPARE(QByteArray(out->getCString()), expected);
        CSVarbinGuard<CSVarbin> back(coder.base64_decode(*out));
        QCOMPARE(bytesOf(*back), input);
    }

    void base64Lines()
    {
        CSBase64 coder;
        const QByteArray data = TestBytes::bytes(1000);
        CSVarbinGuard<CSVarbin> in(varbin(data));
        CSVarbinGuard<CSVarchar> text(coder.base64_encode(*in, 76));
        const QList<QByteArray> lines = QByteArray(text->getCString()).split('\n');
        QCOMPARE(lines.size(), 18);
        for (int i = 0; i < 17; ++i)
            QCOMPARE(lines.at(i), data.toBase64().mid(76 * i, 76) + "\r");
        QCOMPARE(lines.at(17).size(), 44);
        CSVarbinGuard<CSVarchar> same(coder.base64_encode(*in, 75));
        QCOMPARE(QByteArray(same->getCString()), QByteArray(text->getCString()));

        // Length 0: a break after every 2,080 characters.
        const QByteArray big = TestBytes::bytes(4000);
        CSVarbinGuard<CSVarbin> bigIn(varbin(big));
        CSVarbinGuard<CSVarchar> unbroken(coder.base64_encode(*bigIn, 0));
        QCOMPARE(QByteArray(unbroken->getCString()),
            big.toBase64().left(2080) + "\r\n" + big.toBase64().mid(2080, 2080) + "\r\n"
                + big.toBase64().mid(4160));

        // Decoding skips CR LF, blanks and tabs anywhere.
        CSVarbinGuard<CSVarbin> decoded(coder.base64_decode(" YW\r\nJ\tj ZG\nVm "));
        QCOMPARE(bytesOf(*decoded), QByteArray("abcdef"));
        CSVarbinGuard<CSVarbin> none(coder.base64_decode(" \r\n\t"));
        QVERIFY(none->isNull());
        QCOMPARE(coder.getError().getCode(), 0);
        CSVarbinGuard<CSVarbin> empty(CSVarbin {});
        CSVarbinGuard<CSVarchar> nothing(coder.base64_encode(*empty, 76));
        QVERIFY(nothing->isNull());
        // Text not a multiple of four long decodes as unpadded Base64.
        CSVarbinGuard<CSVarbin> unpadded(coder.base64_decode("YWJjZA"));
        QCOMPARE(bytesOf(*unpadded), QByteArray("abcd"));
    }

    void base64RoundTrips()
    {
        CSBase64 coder;
        for (int n : {1, 2, 3, 299, 300, 301, 1559, 1560, 1561, 10000}) {
            const QByteArray data = TestBytes::bytes(n);
            CSVarbinGuard<CSVarbin> in(varbin(data));
            for (int lineLength : {0, 64, 76}) {
                CSVarbinGuard<CSVarchar> text(coder.base64_encode(*in, lineLength));
                CSVarbinGuard<CSVarbin> back(coder.base64_decode(*text));
                QCOMPARE(bytesOf(*back), data);
            }
        }
    }

    void texts()
    {
        CSVarbinGuard<CSVarchar> t;
        QVERIFY(t->setCString("key=value;rest"));
        QVERIFY(t->setRight("="));
        QCOMPARE(QByteArray(t->getCString()), QByteArray("value;rest"));
        QVERIFY(t->setLeft(";"));
        QCOMPARE(QByteArray(t->getCString()), QByteArray("value"));
        QVERIFY(t->setLeft("#"));
        QCOMPARE(QByteArray(t->getCString()), QByteArray("value"));
        QVERIFY(t->setRight("#"));
        QCOMPARE(t->getSize(), 0);

        QVERIFY(t->setCString("ID "));
        QVERIFY(t->append(42));
        QVERIFY(t->append(" a", "b", "c", "d"));
        QVERIFY(t->append("<", 7, ">"));
        QCOMPARE(QByteArray(t->getCString()), QByteArray("ID 42 abcd<7>"));
        QVERIFY(t->setCString("123abc"));
        QCOMPARE(t->toInt(), 123);
        QVERIFY(t->setCString("MiXeD"));
        t->toLower();
        QCOMPARE(QByteArray(t->getCString()), QByteArray("mixed"));
        QVERIFY(t->setCString(""));
        QVERIFY(t->appendDate(0));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\.00$"))
                    .match(QString::fromLatin1(t->getCString()))
                    .hasMatch());

        CSVarbinGuard<CSVarbin> b;
        QVERIFY(b->setData("a\0b", 3));
        b->toCString();
        QCOMPARE(bytesOf(*b), QByteArray("a b"));
        CSErrorBuffer error;
        QVERIFY(b->write(5, "xy", 2, error));
        QCOMPARE(bytesOf(*b), QByteArray("a b\0\0xy", 7));
        QCOMPARE(b->getData()[b->getSize()], '\0');
        char buffer[8];
        int count = 0, position = 0;
        QVERIFY(b->read(count, position, buffer, 8, true, error));
        QCOMPARE(QByteArray(buffer, count), QByteArray("ab\0\0xy", 6));
        CSVarbin moved = b->take();
        QVERIFY(b->isNull());
        CSVarbin copied = moved.copy();
        QVERIFY(copied.getData() != moved.getData());
        moved.setNull();
        copied.setNull();
    }

    void errorBuffer()
    {
        CSErrorBuffer error;
        error.setSystemError(2, "/some/path");
        QCOMPARE(error.getCode(), 2);
        QVERIFY(error.isFileNotFound());
        QCOMPARE(QByteArray(error.getMessage()), QByteArray("No such file or directory (/some/path)"));
        error.setOutOfMemory("KVLM");
        QCOMPARE(QByteArray(error.getMessage()), QByteArray("KVLM: Out of memory"));
        QCOMPARE(error.getCode(), -6);
        error.setError(-1, QByteArray(400, 'x').constData());
        QCOMPARE(int(strlen(error.getMessage())), 255);
        error.strcat("more");
        QCOMPARE(int(strlen(error.getMessage())), 255);
        char small[4];
        CSErrorBuffer::strcpy(4, small, "abcdef");
        QCOMPARE(QByteArray(small), QByteArray("abc"));
    }

    void fileDump()
    {
        TestSupport::TempDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("dump")));
        CSErrorBuffer error;
        CSVarbinGuard<CSVarbin> content(varbin(TestBytes::bytes(3000)));
        QVERIFY(CSFileDump::writeFile(path.constData(), *content, error));
        CSVarbinGuard<CSVarbin> back;
        QVERIFY(CSFileDump::readFile(path.constData(), &*back, error));
        QCOMPARE(bytesOf(*back), bytesOf(*content));

        QVERIFY(CSFileDump::writeFileAtomic(path.constData(), *back, error));
        struct stat st;
        QCOMPARE(::stat(path.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left

        CSVarbinGuard<CSVarbin> missing;
        QVERIFY(!CSFileDump::readFile((path + "-missing").constData(), &*missing, error));
        QVERIFY(error.isFileNotFound());
        QVERIFY(QByteArray(error.getMessage()).endsWith("(" + path + "-missing)"));

        if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(QString::fromLocal8Bit(path), QFileDevice::ReadOwner));
            QVERIFY(!CSFileDump::readFile(path.constData(), &*missing, error));
            QCOMPARE(error.getCode(), EACCES);
        }
    }

    void md5()
    {
        CSMd5 md5;
        CSVarbinGuard<CSVarbin> empty(md5.md5_string(""));
        QCOMPARE(bytesOf(*empty).toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
        CSVarbinGuard<CSVarbin> abc(md5.md5_string("abc"));
        QCOMPARE(bytesOf(*abc).toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
        md5.md5_init();
        md5.md5_append("a");
        md5.md5_append("bc", 2);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(md5.md5_digest()), 16).toHex(),
            QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    }

    void dhParameters()
    {
        CSDH dh;
        QVERIFY(!dh.generateParameters(1));
        QCOMPARE(dh.getError().getCode(), -10);
        QCOMPARE(QByteArray(dh.getError().getMessage()), QByteArray("Diffie/Hellmen: input out of range"));
        QVERIFY(!dh.generateParameters(50001));
        QCOMPARE(dh.getError().getCode(), -10);
        QVERIFY(!dh.generateKeys());
        QCOMPARE(dh.getError().getCode(), -13);
        QCOMPARE(dh.getGenerator(), 0ul);

        QVERIFY(dh.generateParameters(32));
        QCOMPARE(dh.getKeySize(), 32);
        const unsigned long g = dh.getGenerator();
        QVERIFY(g == 2 || g == 5);
        CSVarbinGuard<CSVarbin> prime(dh.getPrimeNumber());
        QCOMPARE(prime->getSize(), 32);
        QVERIFY(static_cast<unsigned char>(prime->getData()[0]) & 0x80); // a full 256-bit prime
        BIGNUM *p = BN_bin2bn(reinterpret_cast<const unsigned char *>(prime->getData()), 32, nullptr);
        BN_CTX *ctx = BN_CTX_new();
        QCOMPARE(BN_check_prime(p, ctx, nullptr), 1);
        BN_sub_word(p, 1);
        BN_rshift1(p, p);
        QCOMPARE(BN_check_prime(p, ctx, nullptr), 1); // a safe prime
        BN_CTX_free(ctx);
        BN_free(p);
    }

    // Two parties on the same parameters agree on one 32-byte value, also when
    // the value has leading zero bytes (then filled with zero bytes at its end).
    void dhAgreement()
    {
        CSDH alice;
        QVERIFY(alice.generateParameters(32));
        QVERIFY(alice.generateKeys());
        CSVarbinGuard<CSVarbin> prime(alice.getPrimeNumber());
        CSVarbinGuard<CSVarbin> alicePublic(alice.getPublicKey());
        CSVarbinGuard<CSVarbin> alicePrivate(alice.getPrivateKey());
        int checked = 0;
        bool sawShortValue = false;
        // A few ordinary exchanges, then fresh partners until one gives a shared
        // value with a leading zero byte (one in 256).
        for (int attempt = 0; attempt < 5000 && !(sawShortValue && checked >= 3); ++attempt) {
            CSDH bob;
            QVERIFY(bob.setPrimeNumber(*prime));
            QVERIFY(bob.setGenerator(alice.getGenerator()));
            QVERIFY(bob.generateKeys());
            CSVarbinGuard<CSVarbin> bobPublic(bob.getPublicKey());
            const bool isShort
                = leadingBytes(bytesOf(*prime), bytesOf(*bobPublic), bytesOf(*alicePrivate)) < 32;
            if (checked >= 3 && !isShort)
                continue;
            CSVarbinGuard<CSVarbin> s1(alice.getSharedSecret(*bobPublic));
            CSVarbinGuard<CSVarbin> s2(bob.getSharedSecret(*alicePublic));
            QCOMPARE(s1->getSize(), 32);
            QCOMPARE(bytesOf(*s1), bytesOf(*s2));
            QCOMPARE(
                bytesOf(*s1), sharedReference(bytesOf(*prime), bytesOf(*bobPublic), bytesOf(*alicePrivate)));
            if (isShort) {
                QCOMPARE(s1->getData()[31], '\0');
                sawShortValue = true;
            }
            ++checked;
        }
        QVERIFY(sawShortValue);
    }

    void dhRefusesWeakPeers()
    {
        CSDH dh;
        QVERIFY(dh.generateParameters(32));
        QVERIFY(dh.generateKeys());
        CSVarbinGuard<CSVarbin> prime(dh.getPrimeNumber());
        QByteArray pMinusOne = bytesOf(*prime);
        pMinusOne[31] = char(pMinusOne.at(31) - 1);
        for (const QByteArray &peer :
            {QByteArray(1, '\0'), QByteArray(1, '\1'), pMinusOne, bytesOf(*prime)}) {
            CSVarbinGuard<CSVarbin> in(varbin(peer));
            CSVarbinGuard<CSVarbin> shared(dh.getSharedSecret(*in));
            QVERIFY(shared->isNull());
            QCOMPARE(dh.getError().getCode(), -16);
        }
        CSDH empty;
        CSVarbinGuard<CSVarbin> none(empty.getSharedSecret(*prime));
        QVERIFY(none->isNull());
        QCOMPARE(empty.getError().getCode(), -13);
    }

    void rwLock()
    {
        CSRWLock lock;
        lock.readLock();
        lock.readLock();
        QCOMPARE(lock.getReaders(), 2);
        lock.unLock();
        lock.unLock();
        lock.writeLock();
        QVERIFY(lock.hasWriter());
        lock.unLock();
        QVERIFY(!lock.hasWriter());
    }
};

QV_CRYPTO_TEST_MAIN(TestKeyStoreUtils)
#include "tst_keystoreutils.moc"
