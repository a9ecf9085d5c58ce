#include "EvpReference.h"
#include "TestSupport.h"

#include "cryptography/keystore/CSAES.h"
#include "cryptography/keystore/CSBase64.h"
#include "cryptography/keystore/CSMd5.h"
#include "cryptography/keystore/CSRWLock.h"
#include "cryptography/keystore/CSVarbinGuard.h"
#include "cryptography/keystore/KVLM.h"
#include "cryptography/keystore/KVLMCache.h"
#include "cryptography/keystore/KVLMKey.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QProcess>
#include <QtTest>
#include <cstring>
#include <sys/stat.h>

namespace {

const char cBlockPass[] = "shared block pass phrase26";

QByteArray text(const CSVarbin &v)
{
    return v.isNull() ? QByteArray() : QByteArray(v.getData(), v.getSize());
}

// Takes a result buffer over into a QByteArray and frees it.
QByteArray take(CSVarbin v)
{
    const QByteArray out = text(v);
    v.setNull();
    return out;
}

QByteArray md5(const char *passPhrase)
{
    return EvpReference::digest(EVP_md5(), passPhrase);
}

QByteArray aes(const QByteArray &key, const QByteArray &data, bool encrypt)
{
    CSAESBuffer buffer;
    unsigned char *out = nullptr;
    const auto k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto d = reinterpret_cast<const unsigned char *>(data.constData());
    const int n = encrypt ? buffer.aes_encrypt_data(k, key.size(), d, data.size(), &out)
                          : buffer.aes_decrypt_data(k, key.size(), d, data.size(), &out);
    if (n < 0)
        return QByteArray();
    const QByteArray result(reinterpret_cast<char *>(out), n);
    std::free(out);
    return result;
}

// The inner text of an armoured block, decrypted with the block pass phrase.
QByteArray innerText(const QByteArray &block, const char *passPhrase = cBlockPass)
{
    QByteArray body = block.mid(block.indexOf("\r\n\r\n") + 4);
    body.truncate(body.indexOf("-----END"));
    return aes(md5(passPhrase), QByteArray::fromBase64(body.replace("\r\n", "")), false);
}

QByteArray armour(const QByteArray &inner, const char *word = "PUBLIC")
{
    const QByteArray body = aes(md5(cBlockPass), inner, true).toBase64();
    QByteArray lines;
    for (int i = 0; i < body.size(); i += 76)
        lines += (i ? "\r\n" : "") + body.mid(i, 76);
    return QByteArray("-----BEGIN KVLM ") + word + " KEY BLOCK-----\r\nVersion: 1.0\r\n\r\n" + lines
        + "\r\n-----END KVLM " + word + " KEY BLOCK-----";
}

int fileMode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// ---- the second store, in a process of its own ----------------------------------------

int fail(KVLM &store, const char *what)
{
    std::fprintf(
        stderr, "%s failed: %d %s\n", what, store.getError().getCode(), store.getError().getMessage());
    return 1;
}

bool writeAll(const char *path, const QByteArray &data)
{
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readAll(const char *path)
{
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// --peer <key file> setup <their public block> <their device> <message> <out message> <out own public block>
// --peer <key file> decrypt <message block> <out plain text>
int runPeer(int argc, char **argv)
{
    CSErrorBuffer error;
    if (!KVLM::initKVLM(cBlockPass, argv[2], new CSRWLock, error)) {
        std::fprintf(stderr, "init failed: %s\n", error.getMessage());
        return 1;
    }
    KVLM store;
    if (argc == 9 && std::strcmp(argv[3], "setup") == 0) {
        if (!store.generateKey("Peer User", "peer comment", "peer-device"))
            return fail(store, "generateKey");
        const QByteArray own = take(store.exportKey("peer-device"));
        if (own.isEmpty() || !writeAll(argv[8], own))
            return fail(store, "exportKey");
        if (!store.importKey(readAll(argv[4]).constData()))
            return fail(store, "importKey");
        const QByteArray message = take(store.encrypt(argv[6], argv[5]));
        if (message.isEmpty() || !writeAll(argv[7], message))
            return fail(store, "encrypt");
        return 0;
    }
    if (argc == 6 && std::strcmp(argv[3], "decrypt") == 0) {
        const QByteArray plain = take(store.decrypt(readAll(argv[4]).constData()));
        if (plain.isEmpty() || !writeAll(argv[5], plain))
            return fail(store, "decrypt");
        return 0;
    }
    return 2;
}

} // namespace

class TestKeyStore : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Dir;
    QString m_KeyFile;
    QByteArray m_OwnPublicBlock;
    QByteArray m_PeerPublicBlock;

    QByteArray keyFile() const { return TestSupport::readFile(m_KeyFile); }

    bool runPeerProcess(const QStringList &arguments)
    {
        QProcess peer;
        peer.start(QCoreApplication::applicationFilePath(),
            QStringList() << QStringLiteral("--peer") << m_Dir.filePath(QStringLiteral("peer.Keys"))
                          << arguments);
        if (!peer.waitForFinished(60000))
            return false;
        if (peer.exitCode() != 0)
            qWarning() << "peer:" << peer.readAllStandardError();
        return peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0;
    }

private slots:
    void beforeTheStoreOpens()
    {
        KVLM store;
        QVERIFY(!store.keyExist("anything"));
        QCOMPARE(store.getError().getCode(), 0);
        QVERIFY(take(store.exportKey("anything")).isEmpty());
        QCOMPARE(store.getError().getCode(), -29737);
        QCOMPARE(QByteArray(store.getError().getMessage()), QByteArray("KVLM not initialized"));
        QVERIFY(!store.generateKey("n", "c", "d"));
    }

    void openAndGenerate()
    {
        m_KeyFile = m_Dir.filePath(QStringLiteral("KVLM.Keys"));
        CSErrorBuffer error;
        QVERIFY(KVLM::initKVLM(cBlockPass, QFile::encodeName(m_KeyFile).constData(), new CSRWLock, error));
        CSRWLock *ignored = new CSRWLock;
        QVERIFY(
            KVLM::initKVLM("other", "/nonexistent/file", ignored, error)); // already open: arguments ignored
        delete ignored;
        QVERIFY(!QFile::exists(m_KeyFile)); // the first save creates it

        KVLM store;
        QVERIFY(store.generateKey(
            "Quorvex User #1", "This key was created by your Quorvex software", "device-A"));
        QCOMPARE(fileMode(m_KeyFile), 0600);
        const QByteArray file = keyFile();
        const QRegularExpression record(QStringLiteral(
            "^1;device-A;\\d\\d/\\d\\d/\\d{4} "
            "\\d\\d:\\d\\d:\\d\\d\\.00;([A-Za-z0-9+/=]{1,76}\\r\\n)*[A-Za-z0-9+/=]{1,76};\\r\\n$"));
        QVERIFY2(record.match(QString::fromLatin1(file)).hasMatch(), file.constData());
        const QByteArray stored
            = QByteArray::fromBase64(QByteArray(file.split(';').at(3)).replace("\r\n", ""));
        QVERIFY(stored.startsWith("-----BEGIN KVLM PRIVATE KEY BLOCK-----\r\nVersion: 1.0\r\n\r\n"));
        QVERIFY(stored.endsWith("\r\n-----END KVLM PRIVATE KEY BLOCK-----"));
        QVERIFY(innerText(stored).contains("\r\ndh-private-key="));

        QVERIFY(store.keyExist("DEVICE-a")); // device names ignore ASCII case
        QVERIFY(!store.generateKey("again", "c", "Device-A"));
        QCOMPARE(store.getError().getCode(), -29733);
        QCOMPARE(QByteArray(store.getError().getMessage()), QByteArray("Key 'Device-A' already exists"));
    }

    void publicBlock()
    {
        KVLM store;
        m_OwnPublicBlock = take(store.exportKey("device-a"));
        QVERIFY(m_OwnPublicBlock.startsWith("-----BEGIN KVLM PUBLIC KEY BLOCK-----\r\nVersion: 1.0\r\n\r\n"));
        QVERIFY(m_OwnPublicBlock.endsWith("\r\n-----END KVLM PUBLIC KEY BLOCK-----"));
        for (const QByteArray &line : m_OwnPublicBlock.split('\n'))
            QVERIFY(line.size() <= 77);
        const QByteArray inner = innerText(m_OwnPublicBlock);
        const QRegularExpression layout(QStringLiteral(
            "^version=1\\.0/DH-256/AES-256\\r\\nkey-code=1#\\r\\nname=Quorvex User #1\\r\\n"
            "comment=This key was created by your Quorvex software\\r\\ndevicename=device-A\\r\\n"
            "dh-prime-number=[A-Za-z0-9+/]{43}=\\r\\ndh-generator=[25]\\r\\ndh-public-key=[A-Za-z0-9+/"
            "=]+\\r\\n$"));
        QVERIFY2(layout.match(QString::fromLatin1(inner)).hasMatch(), inner.constData());
        const QByteArray privateInner
            = innerText(QByteArray::fromBase64(QByteArray(keyFile().split(';').at(3)).replace("\r\n", "")));
        QVERIFY(privateInner.startsWith(inner)); // same fields, plus the locked private value
    }

    void messagesInOneStore()
    {
        KVLM store;
        const QByteArray a = take(store.encrypt("hello key store", "device-A"));
        const QByteArray b = take(store.encrypt("hello key store", "device-A"));
        QVERIFY(a.startsWith("-----BEGIN KVLM MESSAGE-----\r\nVersion: 1.0\r\nKey-Code: 1#\r\n\r\n"));
        QVERIFY(a.endsWith("\r\n-----END KVLM MESSAGE-----\r\n"));
        QVERIFY(a != b);
        QCOMPARE(take(store.decrypt(a.constData())), QByteArray("hello key store"));
        QCOMPARE(take(store.decrypt(b.constData())), QByteArray("hello key store"));

        const QByteArray binary("\0\1\2 binary \xff\0", 13);
        CSVarchar result
            = store.decrypt(take(store.encrypt(binary.constData(), binary.size(), "device-A")).constData());
        QCOMPARE(text(result), binary);
        QCOMPARE(result.getData()[result.getSize()], '\0'); // a NUL follows the message
        result.setNull();

        QVERIFY(take(store.encrypt("x", "unknown-device")).isEmpty());
        QCOMPARE(store.getError().getCode(), -29734);
        QVERIFY(KVLM::keyNotFound(store.getError().getCode()));
        QCOMPARE(QByteArray(store.getError().getMessage()), QByteArray("Key 'unknown-device' not found"));
    }

    // Two stores, each in a process of its own, exchange public blocks and
    // messages: both sides reach one shared key.
    void exchangeBetweenTwoStores()
    {
        const QString ownBlock = m_Dir.filePath(QStringLiteral("own.block"));
        const QString toUs = m_Dir.filePath(QStringLiteral("to-us.msg"));
        const QString peerBlock = m_Dir.filePath(QStringLiteral("peer.block"));
        QVERIFY(TestSupport::writeFile(ownBlock, m_OwnPublicBlock));
        const QString message = QStringLiteral("a message from the other store");
        QVERIFY(runPeerProcess(QStringList() << QStringLiteral("setup") << ownBlock
                                             << QStringLiteral("DEVICE-A") << message << toUs << peerBlock));
        KVLM store;
        QCOMPARE(take(store.decrypt(TestSupport::readFile(toUs).constData())), message.toLatin1());

        m_PeerPublicBlock = TestSupport::readFile(peerBlock);
        QVERIFY(store.importKey(m_PeerPublicBlock.constData()));
        QVERIFY(store.keyExist("peer-device"));
        const QByteArray toPeer = take(store.encrypt("and one back", "peer-device"));
        QVERIFY(!toPeer.isEmpty());
        const QString toPeerFile = m_Dir.filePath(QStringLiteral("to-peer.msg"));
        const QString plainFile = m_Dir.filePath(QStringLiteral("peer.plain"));
        QVERIFY(TestSupport::writeFile(toPeerFile, toPeer));
        QVERIFY(runPeerProcess(QStringList() << QStringLiteral("decrypt") << toPeerFile << plainFile));
        QCOMPARE(TestSupport::readFile(plainFile), QByteArray("and one back"));

        // A message for the other device cannot be read here: its key code names
        // an entry of the other store (here device-A's, whose key does not fit).
        // Which refusal comes depends on the two random primes: the sender's
        // public value can lie outside this group (the exchange refuses it), or
        // it yields a wrong message key (the AES check refuses the content).
        QVERIFY(take(store.decrypt(toPeer.constData())).isEmpty());
        const QMap<int, QByteArray> refusals {{-4, "AES decode error- curruption detected"},
            {-16, "Diffie/Hellmen: DH_compute_key call failed"}};
        const int code = store.getError().getCode();
        QVERIFY2(refusals.contains(code), QByteArray::number(code).constData());
        QCOMPARE(QByteArray(store.getError().getMessage()), refusals.value(code));
        // ... and pointed at the entry of its public key, it finds no private key.
        QByteArray retargeted = toPeer;
        retargeted.replace("Key-Code: 1#", "Key-Code: 2#");
        QVERIFY(take(store.decrypt(retargeted.constData())).isEmpty());
        QCOMPARE(store.getError().getCode(), -29732);
        // The exported public block of a stored public key is the one received.
        QCOMPARE(innerText(take(store.exportKey("peer-device"))), innerText(m_PeerPublicBlock));
    }

    void importRefusals()
    {
        KVLM store;
        const QByteArray before = keyFile();
        QVERIFY(!store.importKey(m_PeerPublicBlock.constData()));
        QCOMPARE(store.getError().getCode(), -29733);
        QCOMPARE(keyFile(), before);

        KVLMKey key;
        QVERIFY(!key.importKey("another block pass phrase", m_OwnPublicBlock.constData()));
        QCOMPARE(key.getError().getCode(), -4);
        QCOMPARE(
            QByteArray(key.getError().getMessage()), QByteArray("AES decode error- curruption detected"));

        // No empty line, or no Base64 body: code 0 and an empty message.
        KVLMKey empty;
        QVERIFY(!empty.importKey(cBlockPass, "-----BEGIN KVLM PUBLIC KEY BLOCK-----\r\nVersion: 1.0"));
        QCOMPARE(empty.getError().getCode(), 0);
        QCOMPARE(QByteArray(empty.getError().getMessage()), QByteArray());

        // Every cut of a valid block, and garbage, fail cleanly.
        for (int n = 0; n < m_OwnPublicBlock.size(); n += 7) {
            KVLMKey cut;
            const QByteArray part = m_OwnPublicBlock.left(n);
            const bool imported = cut.importKey(cBlockPass, part.constData());
            QVERIFY(!imported || part.contains("-----END") || n > m_OwnPublicBlock.size() - 40);
        }
        KVLMKey garbage;
        QVERIFY(!garbage.importKey(cBlockPass, "\r\n\r\n!!!!====%%%%\x01\x02"));
    }

    // A device name from another device's block must not add records of its
    // own making to the key file (its fields are ';'-separated lines).
    void hostileDeviceNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("separator") << QByteArray("dev;x;QkFE");
        QTest::newRow("separators only") << QByteArray(";;");
        QTest::newRow("empty") << QByteArray();
    }

    void hostileDeviceNames()
    {
        QFETCH(QByteArray, name);
        QByteArray inner = innerText(m_PeerPublicBlock);
        const int start = inner.indexOf("devicename=") + 11;
        QVERIFY(start > 11);
        inner.replace(start, inner.indexOf("\r\n", start) - start, name);
        const QByteArray before = keyFile();
        KVLM store;
        QVERIFY(!store.importKey(armour(inner).constData()));
        QCOMPARE(keyFile(), before);
        if (!name.isEmpty())
            QCOMPARE(store.getError().getCode(), -29735);
    }

    // Names given here are fields of the key file too.
    void generatedDeviceNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("separator") << QByteArray("dev;x;QkFE");
        QTest::newRow("line break") << QByteArray("dev\r\n2;regserver;01/01/2020 00:00:00.00;QkFE");
        QTest::newRow("empty") << QByteArray();
    }

    void generatedDeviceNames()
    {
        QFETCH(QByteArray, name);
        const QByteArray before = keyFile();
        KVLM store;
        QVERIFY(!store.generateKey("n", "c", name.constData()));
        QCOMPARE(store.getError().getCode(), -29735);
        QCOMPARE(keyFile(), before);
    }

    void hostileParameters()
    {
        const QByteArray inner = innerText(m_OwnPublicBlock);
        // A prime of 64 bytes with a matching type string: no AES key length, refused.
        QByteArray bigPrime(64, '\xff');
        QByteArray bigInner = inner;
        bigInner.replace("DH-256/AES-256", "DH-512/AES-512");
        const int start = bigInner.indexOf("dh-prime-number=") + 16;
        bigInner.replace(start, bigInner.indexOf("\r\n", start) - start, bigPrime.toBase64());
        KVLMKey big;
        QVERIFY(!big.importKey(cBlockPass, armour(bigInner).constData()));
        QCOMPARE(big.getError().getCode(), -29736);
        QCOMPARE(QByteArray(big.getError().getMessage()),
            QByteArray("Incompatible version 'DH-512/AES-512', upgrade required"));

        QByteArray other = inner;
        other.replace("DH-256/AES-256", "DH-128/AES-128");
        KVLMKey mismatch;
        QVERIFY(!mismatch.importKey(cBlockPass, armour(other).constData()));
        QCOMPARE(mismatch.getError().getCode(), -29736);

        // A field name inside a value is not the field.
        QByteArray tricky = inner;
        tricky.replace("name=Quorvex User #1", "name=comment here");
        KVLMKey safe;
        QVERIFY(safe.importKey(cBlockPass, armour(tricky).constData()));
        QCOMPARE(QByteArray(safe.getUniqueDevice().getCString()), QByteArray("device-A"));

        // A public value of 1 would force a known message key: refused.
        QByteArray weak = inner;
        const int pub = weak.indexOf("dh-public-key=") + 14;
        weak.replace(pub, weak.indexOf("\r\n", pub) - pub, QByteArray(1, '\1').toBase64());
        KVLMKey weakKey;
        QVERIFY(weakKey.importKey(cBlockPass, armour(weak).constData(), true));
        CSVarbinGuard<CSVarchar> none(weakKey.encrypt("x", 1));
        QVERIFY(none->isNull());
        QCOMPARE(weakKey.getError().getCode(), -16);
    }

    // A pass phrase is right for a private key only when what it unlocks is the private value of
    // the block's public one: here block one carries the locked value of block two, which its own
    // pass phrase opens without an error.
    void unlockedValueMustBeTheBlocksPrivateKey()
    {
        KVLMKey one;
        QVERIFY(one.generate(256, "7", "One", "first", "device-one"));
        const QByteArray blockOne = take(one.exportKey(cBlockPass, "phrase one"));
        KVLMKey two;
        QVERIFY(two.generate(256, "8", "Two", "second", "device-two"));
        const QByteArray blockTwo = take(two.exportKey(cBlockPass, "phrase two"));
        QVERIFY(!blockOne.isEmpty() && !blockTwo.isEmpty());

        KVLMKey own;
        QVERIFY(own.importKey(cBlockPass, blockOne.constData()));
        QVERIFY(own.setPassPhrase("phrase one"));

        const auto lockedValue = [](const QByteArray &inner, int &start) {
            start = inner.indexOf("dh-private-key=") + 15;
            return inner.mid(start, inner.indexOf("\r\n", start) - start);
        };
        int start = 0;
        const QByteArray fromTwo = lockedValue(innerText(blockTwo), start);
        QByteArray mixed = innerText(blockOne);
        const QByteArray fromOne = lockedValue(mixed, start);
        QVERIFY(!fromTwo.isEmpty() && fromTwo != fromOne);
        mixed.replace(start, fromOne.size(), fromTwo);
        KVLMKey key;
        QVERIFY(key.importKey(cBlockPass, armour(mixed, "PRIVATE").constData()));
        QVERIFY(!key.setPassPhrase("phrase two"));
        QCOMPARE(key.getError().getCode(), -29730);
        QVERIFY(!key.setPassPhrase("phrase one"));
        // Still locked: the right value is not there to be opened.
        QVERIFY(take(key.decrypt("-----BEGIN KVLM MESSAGE-----", "phrase two")).isEmpty());
    }

    void privatePassPhrases()
    {
        KVLM store;
        QVERIFY(store.generateKey("Second", "with own pass phrase", "device-B", "private secret"));
        const QByteArray message = take(store.encrypt("for B", "device-B"));
        QVERIFY(take(store.decrypt(message.constData(), "wrong secret")).isEmpty());
        QCOMPARE(store.getError().getCode(), -4);
        QVERIFY(take(store.decrypt(message.constData())).isEmpty()); // the default pass phrase is not it
        QCOMPARE(take(store.decrypt(message.constData(), "private secret")), QByteArray("for B"));

        // The default pass phrase is a setting.
        QCOMPARE(KVLM::getDefaultPrivatePassPhrase(), std::string(KVLM::cDefaultPrivatePassPhrase));
        QCOMPARE(int(std::strlen(KVLM::cDefaultPrivatePassPhrase)), 20);
        KVLM::setDefaultPrivatePassPhrase("private secret");
        QCOMPARE(take(store.decrypt(message.constData())), QByteArray("for B"));
        KVLM::setDefaultPrivatePassPhrase(nullptr);
        QCOMPARE(KVLM::getDefaultPrivatePassPhrase(), std::string(KVLM::cDefaultPrivatePassPhrase));
    }

    void keyCodes_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("zero") << QByteArray("-----BEGIN KVLM MESSAGE-----\r\nKey-Code: 0#\r\n\r\nAAAA\r\n")
                              << QByteArray("Private key with code '0' invalid");
        QTest::newRow("missing") << QByteArray("-----BEGIN KVLM MESSAGE-----\r\nVersion: 1.0\r\n\r\nAAAA\r\n")
                                 << QByteArray("Private key code not found");
        QTest::newRow("not at a line start")
            << QByteArray("-----BEGIN KVLM MESSAGE-----\r\nNote: Key-Code: 1#\r\n\r\nAAAA\r\n")
            << QByteArray("Private key code not found");
        QTest::newRow("unknown") << QByteArray("Key-Code: 99#\r\n\r\nAAAA")
                                 << QByteArray("Private key with code '99' not found");
        QTest::newRow("no hash, long")
            << QByteArray("Key-Code: 0") + QByteArray(300, 'x')
            << QByteArray("Private key with code '0") + QByteArray(99, 'x') + "' invalid";
    }

    void keyCodes()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, message);
        KVLM store;
        QVERIFY(take(store.decrypt(block.constData())).isEmpty());
        QCOMPARE(store.getError().getCode(), -29734);
        QCOMPARE(QByteArray(store.getError().getMessage()), message);
    }

    void emptyNameCannotBeUsed()
    {
        KVLM store;
        QVERIFY(store.generateKey("", "c", "device-empty"));
        QVERIFY(take(store.exportKey("device-empty")).isEmpty());
        QCOMPARE(store.getError().getCode(), -29730);
        QCOMPARE(QByteArray(store.getError().getMessage()),
            QByteArray("Cannot extract key information, check password"));
    }

    void deletion()
    {
        KVLM store;
        QVERIFY(store.generateKey("C", "c", "device-C"));
        QVERIFY(store.generateKey("D", "d", "device-D"));
        const QByteArray idsBefore = keyFile();
        QVERIFY(take(store.exportKey("no-such-device")).isEmpty());
        QVERIFY(!store.deleteKey("no-such-device"));
        QCOMPARE(store.getError().getCode(), -29734); // the previous error stays
        QVERIFY(store.deleteKey("device-C"));
        QVERIFY(!store.keyExist("device-C"));
        QVERIFY(store.generateKey("E", "e", "device-E"));
        QList<int> ids;
        const QByteArray file = keyFile();
        for (int start = 0; start < file.size();) {
            ids << file.mid(start, file.indexOf(';', start) - start).toInt();
            start = file.indexOf(";\r\n", start) + 3;
        }
        QCOMPARE(ids, QList<int>() << 1 << 2 << 3 << 4 << 6 << 7); // C (5) gone, E takes the next number
        QVERIFY(idsBefore.contains("\n5;device-C;"));
        // D still decrypts what is sent to it.
        QCOMPARE(take(store.decrypt(take(store.encrypt("d?", "device-D")).constData())), QByteArray("d?"));
    }

    void xmlForm()
    {
        QByteArray inner = innerText(m_OwnPublicBlock);
        inner.replace("name=Quorvex User #1", "name=<b>&\"Tom's\"</b>");
        KVLMKey key;
        QVERIFY(key.importKey(cBlockPass, armour(inner).constData()));
        const QByteArray xml = take(key.getAsXML());
        QVERIFY(xml.startsWith(
            "<KVLM-key>\r\n<key-code>1#</key-code>\r\n<version>1.0/DH-256/AES-256</version>\r\n"));
        QVERIFY(xml.contains("<key-type>PUBLIC</key-type>\r\n"));
        QVERIFY(xml.contains("<name>&lt;b&gt;&amp;&quot;Tom&apos;s&quot;&lt;/b&gt;</name>"));
        QVERIFY(xml.endsWith("<devicename>device-A</devicename>\r\n</KVLM-key>"));
        QDomDocument document;
        QVERIFY(document.setContent(xml));
        QCOMPARE(document.documentElement().firstChildElement(QStringLiteral("name")).text(),
            QStringLiteral("<b>&\"Tom's\"</b>"));
    }

    void keyFileParsing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QByteArray>("saved");
        const QByteArray a = QByteArray("block A").toBase64();
        const QByteArray b = QByteArray("block B").toBase64();
        QTest::newRow("no terminator") << "1;dev1;d;" + a << "dev1"
                                       << "1;dev1;d;" + a + ";\r\n";
        QTest::newRow("LF only") << "1;dev1;d;" + a + ";\n2;dev2;d;" + b + ";\n"
                                 << "dev2,dev1"
                                 << "1;dev1;d;" + a + ";\r\n2;dev2;d;" + b + ";\r\n";
        QTest::newRow("empty key skipped") << "1;dev1;d;;\r\n2;dev2;d;" + b + ";\r\n"
                                           << "dev2"
                                           << "2;dev2;d;" + b + ";\r\n";
        QTest::newRow("non-numeric id") << "x;dev1;d;" + a + ";\r\n2;dev2;d;" + b + ";\r\n"
                                        << "dev2,dev1"
                                        << "2;dev2;d;" + b + ";\r\n";
        QTest::newRow("duplicate ids") << "1;dev1;d;" + a + ";\r\n1;dev2;d;" + b + ";\r\n"
                                       << "dev2,dev1"
                                       << "1;dev2;d;" + b + ";\r\n";
        QTest::newRow("malformed stops") << "1;dev1;d;" + a + ";\r\n2;dev2\r\n3;dev3;d;" + b + ";\r\n"
                                         << "dev1"
                                         << "1;dev1;d;" + a + ";\r\n";
    }

    void keyFileParsing()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, devices);
        QFETCH(QByteArray, saved);
        const QString path = m_Dir.filePath(QStringLiteral("cache.Keys"));
        QVERIFY(TestSupport::writeFile(path, file));
        KVLMCache cache;
        CSErrorBuffer error;
        QVERIFY(cache.loadKeyFile(QFile::encodeName(path).constData(), new CSRWLock, error));
        QStringList found;
        for (const QString &device : devices.split(QLatin1Char(','))) {
            KVLMCacheEntry *entry = cache.getEntryByDevice(device.toUpper().toLatin1().constData());
            QVERIFY2(entry, qPrintable(device));
            found << QString::fromLatin1(entry->getDeviceName().getCString());
            entry->release();
        }
        QCOMPARE(found.join(QLatin1Char(',')).toLower(), devices.toLower());
        QCOMPARE(cache.count(), devices.split(QLatin1Char(',')).size());
        QVERIFY(cache.saveKeyFile(error));
        QCOMPARE(TestSupport::readFile(path), saved);
    }

    void keyFileIds()
    {
        const QString path = m_Dir.filePath(QStringLiteral("ids.Keys"));
        const QByteArray k = QByteArray("k").toBase64();
        QVERIFY(TestSupport::writeFile(path, "1;a;d;" + k + ";\r\n2;b;d;" + k + ";\r\n3;c;d;" + k + ";\r\n"));
        KVLMCache cache;
        CSErrorBuffer error;
        QVERIFY(cache.loadKeyFile(QFile::encodeName(path).constData(), new CSRWLock, error));
        QCOMPARE(cache.getMaxEntry(), 3);
        cache.removeEntry(2);
        QVERIFY(cache.saveKeyFile(error));
        QCOMPARE(TestSupport::readFile(path), "1;a;d;" + k + ";\r\n3;c;d;" + k + ";\r\n");
        QCOMPARE(cache.getNextID(), 4);
        KVLMCacheEntry *entry = cache.getEntryByKey(3, true);
        QVERIFY(entry);
        QCOMPARE(QByteArray(entry->getDeviceName().getCString()), QByteArray("c"));
        entry->release();

        KVLMCache missing;
        QVERIFY(missing.loadKeyFile(
            QFile::encodeName(m_Dir.filePath(QStringLiteral("none.Keys"))).constData(), new CSRWLock, error));
        QCOMPARE(missing.count(), 0);
    }
};

int main(int argc, char *argv[])
{
    if (argc > 3 && std::strcmp(argv[1], "--peer") == 0)
        return runPeer(argc, argv);
    QCoreApplication app(argc, argv);
    TestKeyStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keystore.moc"
