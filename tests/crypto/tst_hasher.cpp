#include "CryptoTestMain.h"

#include "cryptography/CHasher.h"

Q_DECLARE_METATYPE(CHasher::_HashMode_)

class TestHasher : public QObject
{
    Q_OBJECT

private slots:
    // Every mode: name, support by the installed provider, digest of "abc".
    void modes_data()
    {
        QTest::addColumn<CHasher::_HashMode_>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("0 sha0") << CHasher::eSHA0 << "sha0" << false << QByteArray();
        QTest::newRow("1 sha1") << CHasher::eSHA1 << "sha1" << true
                                << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
        QTest::newRow("2 md2") << CHasher::eMD2 << "md2" << false << QByteArray();
        QTest::newRow("3 md4") << CHasher::eMD4 << "md4" << true
                               << QByteArray("a448017aaf21d8525fc10ae87aa6729d");
        QTest::newRow("4 md5") << CHasher::eMD5 << "md5" << true
                               << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("5 ripemd160") << CHasher::eRIPEMD160 << "ripemd160" << true
                                     << QByteArray("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
        QTest::newRow("6 sha224") << CHasher::eSHA224 << "sha224" << true
                                  << QByteArray("23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7");
        QTest::newRow("7 sha256") << CHasher::eSHA256 << "sha256" << true
                                  << QByteArray(
                                         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("8 sha384") << CHasher::eSHA384 << "sha384" << true
                                  << QByteArray("cb00753f45a35e8bb5a03d699ac65007272c32ab0eded163"
                                                "1a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
        QTest::newRow("9 sha512") << CHasher::eSHA512 << "sha512" << true
                                  << QByteArray(
                                         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
        QTest::newRow("10 whirlpool")
            << CHasher::eWhirlpool << "whirlpool" << true
            << QByteArray("4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c"
                          "7181eebdb6c57e277d0e34957114cbd6c797fc9d95d8b582d225292076d4eef5");
        QTest::newRow("11 out of range") << CHasher::_HashMode_(11) << QString() << false << QByteArray();
    }

    void modes()
    {
        QFETCH(CHasher::_HashMode_, mode);
        QFETCH(QString, name);
        QFETCH(bool, supported);
        QFETCH(QByteArray, digest);
        CHasher hasher;
        QCOMPARE(CHasher::hashModeToString(mode), name);
        QCOMPARE(CHasher::hashModeToString(mode).isNull(), name.isNull());
        QCOMPARE(hasher.isHashModeSupported(mode), supported);
        QCOMPARE(hasher.initHash(mode), supported);

        QByteArray out("untouched");
        QCOMPARE(CHasher::generateHash("abc", out, mode), supported);
        if (!supported) {
            QCOMPARE(out, QByteArray("untouched"));
            QVERIFY(!hasher.hash("abc", mode));
            QVERIFY(!hasher.hashFinal(out, mode));
            QVERIFY(!hasher.hashAll("abc", out, mode));
            QCOMPARE(out, QByteArray("untouched"));
            return;
        }
        QCOMPARE(out.toHex(), digest);
        QVERIFY(hasher.hashAll("abc", out, mode));
        QCOMPARE(out.toHex(), digest);
        // Streaming in pieces gives the same digest, and the slot is reset after it.
        QVERIFY(hasher.hash("a", mode));
        QVERIFY(hasher.hash("bc", mode));
        QVERIFY(hasher.hashFinal(out, mode));
        QCOMPARE(out.toHex(), digest);
        QVERIFY(hasher.hash("abc", mode));
        QVERIFY(hasher.hashFinal(out, mode));
        QCOMPARE(out.toHex(), digest);
    }

    void streamingRules()
    {
        CHasher hasher;
        QByteArray digest("untouched");
        QVERIFY(!hasher.hash("x", CHasher::eMD5)); // no slot before initHash
        QVERIFY(!hasher.hashFinal(digest, CHasher::eMD5));
        QCOMPARE(digest, QByteArray("untouched"));

        QVERIFY(hasher.initHash(CHasher::eMD5));
        QVERIFY(hasher.hashFinal(digest, CHasher::eMD5));
        QCOMPARE(digest.toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e")); // empty input

        QVERIFY(hasher.hash("discarded", CHasher::eMD5));
        QVERIFY(hasher.initHash(CHasher::eMD5)); // a second initHash resets the slot
        QVERIFY(hasher.hash("abc", CHasher::eMD5));
        QVERIFY(hasher.hashFinal(digest, CHasher::eMD5));
        QCOMPARE(digest.toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));

        QVERIFY(hasher.hash("lost", CHasher::eMD5));
        QVERIFY(hasher.hashAll("abc", digest, CHasher::eMD5)); // its own argument only
        QCOMPARE(digest.toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
        QVERIFY(hasher.hashFinal(digest, CHasher::eMD5)); // and the slot is left reset
        QCOMPARE(digest.toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    }

    void fileHash_data()
    {
        QTest::addColumn<CHasher::_HashMode_>("mode");
        QTest::addColumn<int>("size");
        const int block = 1024 * 1024;
        for (const int size : {0, 1, block - 1, block, block + 1, 3 * block + 17}) {
            QTest::addRow("sha256, %d bytes", size) << CHasher::eSHA256 << size;
            QTest::addRow("md5, %d bytes", size) << CHasher::eMD5 << size;
        }
    }

    // A file's digest is the digest of its whole content, across the read blocks' edges.
    void fileHash()
    {
        QFETCH(CHasher::_HashMode_, mode);
        QFETCH(int, size);
        TestSupport::TempDir dir;
        QByteArray content(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            content[i] = char((i * 131 + i / 977) & 0xff);
        const QString path = dir.path() + QStringLiteral("/content.bin");
        QVERIFY(TestSupport::writeFile(path, content));
        QByteArray expected;
        QVERIFY(CHasher::generateHash(content, expected, mode));
        QByteArray digest;
        QVERIFY(CHasher::generateFileHash(path, digest, mode));
        QCOMPARE(digest.toHex(), expected.toHex());
    }

    void fileHashRefusals()
    {
        TestSupport::TempDir dir;
        QByteArray digest("untouched");
        QVERIFY(
            !CHasher::generateFileHash(dir.path() + QStringLiteral("/missing"), digest, CHasher::eSHA256));
        QVERIFY(!CHasher::generateFileHash(dir.path(), digest, CHasher::eSHA256)); // a folder reads nothing
        QVERIFY(!CHasher::generateFileHash(
            dir.path() + QStringLiteral("/missing"), digest, CHasher::_HashMode_(11)));
        QCOMPARE(digest, QByteArray("untouched"));
    }
};

QV_CRYPTO_TEST_MAIN(TestHasher)
#include "tst_hasher.moc"
