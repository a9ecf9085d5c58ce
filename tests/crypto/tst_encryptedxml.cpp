/*
 * Checks that a document built through the writer's stream comes back through the reader, and that
 * files the reader cannot take are refused with the expected log lines. A case fills the writer's
 * stream first, then stores it encrypted or plain, to a file, a device or a byte array, and reads
 * it back with a reader that is given the crypter in its constructor or per call. Stored bytes are
 * also decrypted by a separate EVP path, so an error shared by writer and reader would still show.
 * Expected messages are registered ahead of the call that logs them, so that order has to stay.
 */
#include "CryptoTestMain.h"
#include "EvpReference.h"
#include "TestSupport.h"
#include "UserHome.h"

#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CStaticDataCrypter.h"

#include <QBuffer>
#include <QtEndian>

using CryptoTest::expectCritical;
using CryptoTest::expectWarning;
using TestSupport::fileMode;

namespace {

// Used both as the crypter's phrase and as raw bytes for the reference key. Being plain ASCII, it
// gives the same bytes in Latin-1 and UTF-8, so both sides hash the same input.
const char cPass[] = "xml pass phrase";

// Fills the writer's own XML stream, which has to happen before any write call: a writer left
// empty refuses to save. The later checks depend on this exact shape.
void writeSample(CEncryptedXMLWriter &writer)
{
    QXmlStreamWriter &w = writer.m_XmlStreamWriter;
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Root"));
    w.writeStartElement(QStringLiteral("Item"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("7"));
    // The ampersand is escaped in the stored text, so reading back "a&b" shows that escaping and
    // unescaping cancel out. The angle brackets in the text below do the same for element content.
    w.writeAttribute(QStringLiteral("kind"), QStringLiteral("a&b"));
    w.writeCharacters(QStringLiteral("first <value>"));
    w.writeEndElement();
    // A second element of the same name, without attributes, so a lookup by tag has to choose
    // between two.
    w.writeTextElement(QStringLiteral("Item"), QStringLiteral("second"));
    // Has no text inside, which is the case replaceText refuses.
    w.writeEmptyElement(QStringLiteral("Empty"));
    w.writeEndElement();
    w.writeEndDocument();
}

// Documents no reader may take whole: nested too deep for the reader's stack, quadratic to read,
// growing after the count, or decoded from markup the count cannot see.
void hostileRows()
{
    // Each row pairs a document with a fragment of the refusal, which is looked for both in the
    // warning and in the reader's failure().
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("refusal");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Start and end tags balance, so the document is well-formed and only its depth, far above the
    // limit of 32, can get it refused.
    QTest::newRow("30,000 levels") << head + "<Root>" + QByteArray("<e>").repeated(30000)
            + QByteArray("</e>").repeated(30000) + "</Root>"
                                   << "nested deeper than 32";
    QByteArray flood = "<Root><Item";
    // The number makes each name different (a0, a1 and so on up to a29999). A repeated attribute
    // name would be an XML error by itself, and the row would no longer reach the attribute limit.
    for (int i = 0; i < 30000; ++i)
        flood += " a" + QByteArray::number(i) + "=\"v\"";
    QTest::newRow("30,000 attributes") << head + flood + "/></Root>"
                                       << "more than 64 attributes in one element";
    // The entity expands to four characters only: the refusal is for the internal subset as such,
    // not for the size it grows to.
    QTest::newRow("entities") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE Root [<!ENTITY a \"aaaa\">]><Root>&a;</Root>")
                              << "a DOCTYPE with an internal subset";
    // No byte after the declaration is an ASCII angle bracket, so a count over the raw bytes would
    // find no element at all. The refusal therefore has to come from the declared encoding.
    QTest::newRow("EBCDIC markup") << "<?xml version=\"1.0\" encoding=\"IBM037\"?>"
            + QByteArray("\x4C\x85\x6E").repeated(30000) + QByteArray("\x4C\x61\x85\x6E").repeated(30000)
                                   << "declares the encoding \"IBM037\"";
}

} // namespace

class TestEncryptedXML : public QObject
{
    Q_OBJECT

private:
    // Shared by all cases. The name plain.xml is used by two of them, and each writes it anew
    // before reading, so neither depends on the order they run in.
    TestSupport::TempDir m_Dir;

private slots:
    // Follows one document from the stream to the file's bytes and back, then tries the reader's
    // lookups and its text replacement on the loaded tree.
    void encryptedFileRoundTrip()
    {
        CStaticDataCrypter crypter(QString::fromLatin1(cPass));
        CEncryptedXMLWriter writer(&crypter);
        writeSample(writer);
        const QString path = m_Dir.filePath(QStringLiteral("doc.xml"));
        QVERIFY(writer.writeFileEncrypted(path));
        QCOMPARE(fileMode(path), 0600);

        const QByteArray file = TestSupport::readFile(path);
        // The big-endian prefix counts what follows it and not its own four bytes: a file of 100
        // bytes would carry 96.
        QCOMPARE(qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(file.constData())),
            quint32(file.size() - 4));
        // Hex 10 is 16, the length of the IV that follows. The IV thus fills bytes 8 to 23, and
        // after four more bytes the ciphertext starts at 28, which are the offsets used below.
        QCOMPARE(file.mid(4, 4).toHex(), QByteArray("00000010"));
        // Payload is the encrypted array of the XML text under SHA-256 of the pass phrase.
        const QByteArray key = EvpReference::digest(EVP_sha256(), cPass);
        QCOMPARE(EvpReference::crypt(EVP_aes_256_cbc(), key, file.mid(8, 16), file.mid(28), false),
            writer.getXmlData());

        CEncryptedXMLReader reader(&crypter);
        QVERIFY(reader.readFileEncrypted(path));
        QVERIFY(reader.isEncryptedXML());
        QString value;
        QVERIFY(reader.getValue(QStringLiteral("Item"), value));
        QCOMPARE(value, QStringLiteral("first <value>")); // the first of two in document order
        QVERIFY(reader.getAttribute(QStringLiteral("Item"), QStringLiteral("kind"), value));
        QCOMPARE(value, QStringLiteral("a&b"));
        // A missing attribute of an element that exists counts as success with an empty value. The
        // variable still held "a&b" from the call before, so this also shows that it is cleared.
        QVERIFY(reader.getAttribute(QStringLiteral("Item"), QStringLiteral("missing"), value));
        QVERIFY(value.isEmpty());
        QMap<QString, QString> attributes;
        attributes.insert(QStringLiteral("other"), QStringLiteral("stays"));
        QVERIFY(reader.getAttributes(QStringLiteral("Item"), attributes));
        // The two attributes read, id and kind, are added to the entry already in the map: 2 + 1 =
        // 3.
        QCOMPARE(attributes.size(), 3);
        QCOMPARE(attributes.value(QStringLiteral("id")), QStringLiteral("7"));

        expectWarning(QStringLiteral("tag \"Nope\" not found ..."));
        QVERIFY(!reader.getValue(QStringLiteral("Nope"), value));
        QVERIFY(!reader.replaceText(QStringLiteral("Empty"), QStringLiteral("x")));
        // Changes the loaded tree only; the lookup that follows sees the new text without the file
        // being written or read again.
        QVERIFY(reader.replaceText(QStringLiteral("Item"), QStringLiteral("changed")));
        QVERIFY(reader.getValue(QStringLiteral("Item"), value));
        QCOMPARE(value, QStringLiteral("changed"));
        QDomDocument document;
        QVERIFY(reader.getDocument(document));
        QCOMPARE(document.documentElement().tagName(), QStringLiteral("Root"));
    }

    // Stores the same text twice under one key. CBC gives equal output for equal key, IV and text,
    // so the files can differ only if each write takes a fresh IV.
    void storingTwiceDiffers()
    {
        CStaticDataCrypter crypter(QString::fromLatin1(cPass));
        CEncryptedXMLWriter writer(&crypter);
        writeSample(writer);
        const QString a = m_Dir.filePath(QStringLiteral("a.xml"));
        const QString b = m_Dir.filePath(QStringLiteral("b.xml"));
        QVERIFY(writer.writeFileEncrypted(a));
        QVERIFY(writer.writeFileEncrypted(b));
        QVERIFY(TestSupport::readFile(a) != TestSupport::readFile(b));
        CEncryptedXMLReader reader(&crypter);
        QString first, second;
        QVERIFY(reader.readFileEncrypted(a) && reader.getValue(QStringLiteral("Item"), first));
        // The same reader loads the second file over the first, so this value comes from b.xml and
        // is no leftover of a.xml.
        QVERIFY(reader.readFileEncrypted(b) && reader.getValue(QStringLiteral("Item"), second));
        QCOMPARE(first, second);
    }

    // The encryption has to fail before the target is touched, or the old content would be lost
    // with nothing to replace it.
    void failedEncryptionKeepsOldFile()
    {
        const QString path = m_Dir.filePath(QStringLiteral("keep.xml"));
        QVERIFY(TestSupport::writeFile(path, "old content"));
        CStaticDataCrypter noPhrase;
        CEncryptedXMLWriter writer(&noPhrase);
        writeSample(writer);
        // One failure logs two lines, a warning for the absent phrase and a critical for the
        // failed encryption, and both are expected.
        expectWarning(QStringLiteral("no passphrase supplied ..."));
        expectCritical(QStringLiteral("failed to encrypt ..."));
        QVERIFY(!writer.writeFileEncrypted(path));
        QCOMPARE(TestSupport::readFile(path), QByteArray("old content"));
    }

    // Covers how plain XML is told from encrypted data, and what a failed read does to the
    // document loaded before it.
    void plainFiles()
    {
        CEncryptedXMLWriter writer;
        writeSample(writer);
        const QString path = m_Dir.filePath(QStringLiteral("plain.xml"));
        QVERIFY(writer.writeFileUnencrypted(path));
        QVERIFY(TestSupport::readFile(path).startsWith("<?xml version="));

        // The phrase does not matter, as plain XML is taken without decryption. A crypter still
        // has to be passed, because the reader below is built without one.
        CStaticDataCrypter anyCrypter(QStringLiteral("whatever"));
        CEncryptedXMLReader reader;
        expectWarning(QStringLiteral("found non encrypted xml data ..."));
        QVERIFY(reader.readFileEncrypted(path, &anyCrypter));
        QVERIFY(!reader.isEncryptedXML());
        QVERIFY(reader.readFileUnEncrypted(path));
        {
            // A file plain by design: the same read, noted at debug level only.
            TestSupport::LogCapture log;
            CEncryptedXMLReader expecting;
            expecting.setPlainExpected(true);
            QVERIFY(expecting.readFileEncrypted(path, &anyCrypter));
            QVERIFY(!expecting.isEncryptedXML());
            QVERIFY(log.contains(QStringLiteral("found non encrypted xml data ...")));
            QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        }

        // Without any crypter even a plain file is refused, and the loaded document stays.
        expectCritical(QStringLiteral("no encryption specified ..."));
        // The crypter passed in the earlier call was for that call only, so this one has none. The
        // refusal comes before the loaded tree is dropped, and the lookup below still succeeds.
        QVERIFY(!reader.readFileEncrypted(path));
        QString value;
        QVERIFY(reader.getValue(QStringLiteral("Item"), value));

        // Plain XML behind white space is taken as encrypted.
        const QString spaced = m_Dir.filePath(QStringLiteral("spaced.xml"));
        QVERIFY(TestSupport::writeFile(spaced, " " + TestSupport::readFile(path)));
        expectWarning(QStringLiteral("failed to decrypt ..."));
        // Each ignoreMessage call covers one message, hence the same pattern twice for the two
        // further warnings of this read.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to|length is invalid")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to|length is invalid")));
        QVERIFY(!reader.readFileEncrypted(spaced, &anyCrypter));
        // Unlike the refusal for a missing crypter, a failed decryption leaves the reader without
        // a document, so the earlier value can no longer be read.
        expectCritical(QStringLiteral("no data supplied ..."));
        QVERIFY(!reader.getValue(QStringLiteral("Item"), value));
    }

    // Goes through files that give no document: only zeros, empty, missing, cut short, and
    // encrypted content read as plain.
    void refusedFiles()
    {
        CStaticDataCrypter crypter(QString::fromLatin1(cPass));
        CEncryptedXMLReader reader(&crypter);
        const QString zeros = m_Dir.filePath(QStringLiteral("zeros.xml"));
        QVERIFY(TestSupport::writeFile(zeros, QByteArray(512, '\0')));
        expectWarning(QStringLiteral("file only contains 512 null values: %1").arg(zeros));
        QVERIFY(!reader.readFileEncrypted(zeros));

        const QString empty = m_Dir.filePath(QStringLiteral("empty.xml"));
        QVERIFY(TestSupport::writeFile(empty, QByteArray()));
        expectWarning(QStringLiteral("empty file: \"%1\"").arg(empty));
        QVERIFY(!reader.readFileEncrypted(empty));

        expectWarning(QStringLiteral("failed to open"));
        QVERIFY(!reader.readFileEncrypted(m_Dir.filePath(QStringLiteral("missing.xml"))));

        // An encrypted file cut short, and one whose length prefix lies.
        CEncryptedXMLWriter writer(&crypter);
        writeSample(writer);
        const QString good = m_Dir.filePath(QStringLiteral("good.xml"));
        QVERIFY(writer.writeFileEncrypted(good));
        const QByteArray bytes = TestSupport::readFile(good);
        const QString cut = m_Dir.filePath(QStringLiteral("cut.xml"));
        // The prefix is kept while seven bytes are gone from the end, so it announces seven more
        // than the file holds.
        QVERIFY(TestSupport::writeFile(cut, bytes.left(bytes.size() - 7)));
        // A cut file is damaged input: its decryption fails with Warnings only.
        {
            TestSupport::LogCapture log;
            QVERIFY(!reader.readFileEncrypted(cut));
            QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
            QVERIFY2(log.contains(QStringLiteral("failed to init decryption")), qPrintable(log.text()));
        }

        expectWarning(QStringLiteral("failed to read in xml data"));
        // The plain read does not try to decrypt: the intact encrypted file goes to the XML parser
        // as it is and fails there.
        QVERIFY(!reader.readFileUnEncrypted(good));
    }

    // Runs the same document through the device and byte-array forms, which differ in the length
    // prefix and in the arguments they refuse.
    void devicesAndArrays()
    {
        CStaticDataCrypter crypter(QString::fromLatin1(cPass));
        CEncryptedXMLWriter writer(&crypter);
        writeSample(writer);

        QByteArray deviceData;
        QBuffer device(&deviceData);
        QVERIFY(writer.writeEncrypted(&device));
        // The writer opens the device itself and closes it again, so a caller hands it over
        // closed. A device already open is refused below with the same message as for no device.
        QVERIFY(!device.isOpen());
        QBuffer open(&deviceData);
        // QBuffer empties its array only when Truncate is given, so deviceData keeps the first
        // write, which the reader below still needs.
        open.open(QIODevice::WriteOnly);
        expectCritical(QStringLiteral("no device specified ..."));
        QVERIFY(!writer.writeEncrypted(&open));
        open.close();

        CEncryptedXMLReader reader(&crypter);
        QBuffer in(&deviceData);
        QVERIFY(reader.readEncrypted(&in));
        QString value;
        QVERIFY(reader.getValue(QStringLiteral("Item"), value));
        QCOMPARE(value, QStringLiteral("first <value>"));

        QByteArray array("stale");
        QVERIFY(writer.writeEncrypted(&array));
        // The two ciphertexts come from separate writes, so only sizes can be compared. Equal
        // sizes also show that "stale" was replaced and not appended to.
        QCOMPARE(deviceData.mid(4).size(), array.size()); // the byte-array form has no prefix
        QVERIFY(reader.readEncrypted(array));
        expectCritical(QStringLiteral("no array specified ..."));
        // The cast picks the overload: a bare nullptr would fit the device pointer as well as the
        // array pointer.
        QVERIFY(!writer.writeEncrypted(static_cast<QByteArray *>(nullptr)));

        expectWarning(QStringLiteral("found non encrypted xml data ..."));
        QVERIFY(reader.readEncrypted(writer.getXmlData()));

        CEncryptedXMLWriter emptyWriter(&crypter);
        expectCritical(QStringLiteral("nothing to save ..."));
        QVERIFY(!emptyWriter.writeFileUnencrypted(m_Dir.filePath(QStringLiteral("none.xml"))));
        expectCritical(QStringLiteral("nothing to encrypt ..."));
        QVERIFY(!emptyWriter.writeEncrypted(&array));
    }

    void hostileDocuments_data() { hostileRows(); }

    // Sends each hostile document down every way into the reader and expects the same refusal from
    // each, with no tree left behind.
    void hostileDocuments()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, refusal);
        CStaticDataCrypter crypter(QString::fromLatin1(cPass));
        CEncryptedXMLWriter writer(&crypter);
        // Writes the bytes straight to the device beneath the stream writer, since the stream's
        // own calls could not produce all of these documents. The writer then encrypts them like
        // any other content.
        writer.m_XmlStreamWriter.device()->write(xml);
        const QString encrypted = m_Dir.filePath(QStringLiteral("hostile.enc"));
        const QString plain = m_Dir.filePath(QStringLiteral("hostile.xml"));
        QVERIFY(writer.writeFileEncrypted(encrypted));
        QVERIFY(TestSupport::writeFile(plain, xml));
        QByteArray array;
        QVERIFY(writer.writeEncrypted(&array));
        // Escaped so that the fragment is matched literally, whatever characters a later row puts
        // into it.
        const QRegularExpression refused(QRegularExpression::escape(refusal));

        // Every road of the reader: a file encrypted or plain, a byte array, a text.
        CEncryptedXMLReader reader(&crypter);
        QTest::ignoreMessage(QtWarningMsg, refused);
        QVERIFY(!reader.readFileEncrypted(encrypted));
        QVERIFY(reader.failure().contains(refusal));
        // This way logs two warnings: first that the data is plain, which alone would be accepted,
        // then the refusal of the content.
        expectWarning(QStringLiteral("found non encrypted xml data ..."));
        QTest::ignoreMessage(QtWarningMsg, refused);
        QVERIFY(!reader.readFileEncrypted(plain));
        QTest::ignoreMessage(QtWarningMsg, refused);
        QVERIFY(!reader.readFileUnEncrypted(plain));
        QTest::ignoreMessage(QtWarningMsg, refused);
        QVERIFY(!reader.readEncrypted(array));
        QTest::ignoreMessage(QtWarningMsg, refused);
        // Latin-1 turns each byte into the character of the same number, so bytes above 0x7F reach
        // the text form without being replaced.
        QVERIFY(!reader.loadInUnencryptedXMLByString(QString::fromLatin1(xml)));
        QDomDocument document;
        expectCritical(QStringLiteral("no data supplied ..."));
        QVERIFY(!reader.getDocument(document));
    }

    void plainRefused()
    {
        // Files the program only writes encrypted take no plain XML.
        const QString plain = m_Dir.filePath(QStringLiteral("plain.xml"));
        QVERIFY(TestSupport::writeFile(plain, "<?xml version=\"1.0\"?><Root><Item>x</Item></Root>"));
        CStaticDataCrypter crypter(QString::fromLatin1(cPass));
        CEncryptedXMLReader reader(&crypter);
        // The crypter is the regular one, so it is this setting alone that turns the plain file
        // from accepted with a warning into refused.
        reader.setPlainRefused(true);
        expectWarning(QStringLiteral("found non encrypted xml data ..., refused"));
        QVERIFY(!reader.readFileEncrypted(plain));
        // Others still take it, as stored files rely on.
        reader.setPlainRefused(false);
        expectWarning(QStringLiteral("found non encrypted xml data ..."));
        QVERIFY(reader.readFileEncrypted(plain));
    }

    // Shows that a failed parse does not spoil the reader: the same object takes a well-formed
    // text right after.
    void parsingText()
    {
        CEncryptedXMLReader reader;
        expectWarning(QStringLiteral("Failed to parse the file into a DOM tree."));
        // Not well-formed, as the inner element is still open when the outer one is closed.
        QVERIFY(!reader.loadInUnencryptedXMLByString(QStringLiteral("<a><b></a>")));
        QVERIFY(reader.loadInUnencryptedXMLByString(QStringLiteral("<a><b x=\"1\">t</b></a>")));
        QString value;
        QVERIFY(reader.getValue(QStringLiteral("b"), value));
        QCOMPARE(value, QStringLiteral("t"));
    }

    // An element a reader has a default for may be left out: only a required one that is
    // missing is worth a line, a warning (the document is damaged, no fault of the program).
    void missingElementLevels_data()
    {
        QTest::addColumn<bool>("optional");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("level");
        // No message type has the value -1 (QtDebugMsg is 0), so this level means that the line
        // may not appear at any of the levels checked.
        QTest::newRow("required, present") << false << QStringLiteral("b") << true << -1;
        QTest::newRow("required, missing") << false << QStringLiteral("c") << false << int(QtWarningMsg);
        QTest::newRow("optional, present") << true << QStringLiteral("b") << true << -1;
        QTest::newRow("optional, missing") << true << QStringLiteral("c") << false << int(QtDebugMsg);
    }
    void missingElementLevels()
    {
        QFETCH(bool, optional);
        QFETCH(QString, tag);
        QFETCH(bool, found);
        QFETCH(int, level);
        CEncryptedXMLReader reader;
        QVERIFY(reader.loadInUnencryptedXMLByString(QStringLiteral("<a><b>t</b></a>")));
        TestSupport::LogCapture log;
        QString value;
        // Both lookups have to agree on result and value; they may differ only in the level at
        // which a missing element is logged.
        QCOMPARE(optional ? reader.getOptionalValue(tag, value) : reader.getValue(tag, value), found);
        QCOMPARE(value, found ? QStringLiteral("t") : QString());
        for (const QtMsgType type : {QtDebugMsg, QtWarningMsg, QtCriticalMsg}) {
            const bool logged
                = log.lines(type).join(QLatin1Char('\n')).contains(QLatin1String("not found ..."));
            // Checks presence and absence together. For "optional, missing" the level is 0, so the
            // line must be there for QtDebugMsg and absent for warning and critical.
            QVERIFY2(logged == (int(type) == level), qPrintable(log.text()));
        }
    }

    // Replacing text before anything is loaded logs the failed assertion as critical and returns
    // false; the program goes on running.
    void replaceTextWithoutDocument()
    {
        CEncryptedXMLReader reader;
        expectCritical(QStringLiteral("ASSERT: \"m_IsLoaded\""));
        QVERIFY(!reader.replaceText(QStringLiteral("a"), QStringLiteral("b")));
    }
};

QV_CRYPTO_TEST_MAIN(TestEncryptedXML)
#include "tst_encryptedxml.moc"
