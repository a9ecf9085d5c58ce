// The message package file: the writer's bytes, the reader's round trip, and the
// reader's answers to damaged and hostile packages.

#include "PackageSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/QVEvents.h"
#include "ReaderWriter/DownloadTransfer/CMessagePackageReader.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageFormat.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageWriter.h"
#include "cryptography/CBlobConverter.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QtTest>

using namespace PackageTest;

// Makes the enum usable as a QVariant, which addColumn and QFETCH need for the two result columns
// of hostilePackages. The macro has to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(CMessagePackageReader::TReadResult)

namespace {

const QString cCreator = QStringLiteral("DEVICE0000000000000000000000042");

// What one read of a package gave. Both results start as eRefused, so a package whose messages are
// not read also reports its blobs as refused without the blob step having run.
struct ReadOutcome
{
    CMessagePackageReader::TReadResult messages = CMessagePackageReader::eRefused;
    CMessagePackageReader::TReadResult blobs = CMessagePackageReader::eRefused;
    QStringList ids;
    QStringList included;
    QMap<QString, QByteArray> blobMap;
    QList<QByteArray> frames;
};

// Reads in the order the format demands: messages first, then the blobs from the same reader and
// stream, since the blobs follow the message section directly. The second step needs the included
// ids that the first one collected, so it runs only after eRead.
ReadOutcome readPackage(QIODevice &device, const QByteArray &key = testKey(), quint32 spaceID = 9)
{
    ReadOutcome outcome;
    QDataStream stream(&device);
    CMessagePackageReader reader;
    QList<AClientMessage *> messages;
    outcome.messages = reader.readMessages(stream, spaceID, key, messages, outcome.included);
    for (AClientMessage *message : messages) {
        outcome.ids.append(message->getExtendedGlobalID());
        if (message->getSpaceID() != spaceID || message->getRelatedEvent()->getSpaceID() != spaceID)
            outcome.ids.append(QStringLiteral("<space id not set>"));
    }
    if (outcome.messages == CMessagePackageReader::eRead)
        outcome.blobs = reader.readEmbeddedBlobs(stream, outcome.included, outcome.blobMap);
    // The outcome keeps only strings and byte arrays, so the messages can be released here and no
    // caller has to own them.
    CMessagePackageReader::releaseMessages(messages);
    return outcome;
}

// Takes the bytes by value because QBuffer wants a pointer to a modifiable array that outlives it;
// the local copy does so until the read has returned.
ReadOutcome readBytes(QByteArray bytes, const QByteArray &key = testKey())
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPackage(buffer, key);
}

// A serialized message starts with its class version as a big-endian 32-bit number. Overwriting
// those four bytes changes the version and leaves the rest of the frame intact: 100000 becomes 00
// 01 86 a0.
QByteArray frameWithVersion(AClientMessage *message, qint32 version)
{
    QByteArray frame = messageFrame(message);
    qToBigEndian<qint32>(version, frame.data());
    return frame;
}

} // namespace

// Tests of the writer compare exact bytes or read its file back; tests of the reader mostly get
// packages put together by hand, so that a single field can be wrong. All tests share one
// temporary folder, and the writer throws when its target exists, so each test needs a file name
// of its own.
class TestMessagePackage : public QObject
{
    Q_OBJECT

private slots:
    void emptyPackageIsGolden();
    void clearFieldsAndBlobTailAreGolden();
    void roundTrip();
    void writerRefusesExistingFile();
    void writerLeavesNothingOnFailure();
    void hostilePackages_data();
    void hostilePackages();
    void oversizedFileIsRefusedUnread();
    void sectionInflatingPastLimitIsRefused();
    void stopLeavesPackageUndecided();
    void newerCryptVersions_data();
    void newerCryptVersions();
    void writeFuzzSeeds();

private:
    TestSupport::TempDir m_Dir;
};

void TestMessagePackage::emptyPackageIsGolden()
{
    const QString path = m_Dir.filePath(QStringLiteral("empty"));
    CMessagePackageWriter writer;
    // Starts at -1, a value no real size can have, so the comparison below fails if the writer
    // leaves it untouched.
    qint64 size = -1;
    QVERIFY(writer.write(path, QStringLiteral("AB"), testKey(), {}, {}, size));
    // Strings are stored as a byte length and big-endian UTF-16: "AB" takes 4 bytes, the 12
    // characters of the version take 24, hence 00000018. The section's ffffffff is how QDataStream
    // marks a null byte array; an empty one would be 00000000. The whole file is 48 bytes.
    const QByteArray expected = QByteArray::fromHex("00000004"
                                                    "00410042" // creator "AB"
                                                    "00000000" // no messages
                                                    "00000018"
                                                    "00560045005200530049004f004e005f0031003000300030"
                                                    "ffffffff" // null message section
                                                    "00000000"); // no embedded blobs
    QCOMPARE(TestSupport::readFile(path).toHex(), expected.toHex());
    QCOMPARE(size, qint64(expected.size()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const ReadOutcome outcome = readPackage(file);
    QCOMPARE(outcome.messages, CMessagePackageReader::eRead);
    QCOMPARE(outcome.blobs, CMessagePackageReader::eRead);
    QVERIFY(outcome.ids.isEmpty());
    QVERIFY(outcome.included.isEmpty());
}

// Pins the parts of the file that are not encrypted, the head and the blob tail, byte by byte. The
// section between them is checked only by its length.
void TestMessagePackage::clearFieldsAndBlobTailAreGolden()
{
    const QString package = packageID();
    const QString archive = m_Dir.filePath(QStringLiteral("golden/77/"));
    // Index 10 sorts before 2 (code units): its blob comes first.
    const QString blob2 = archive + package + QStringLiteral("_2");
    const QString blob10 = archive + package + QStringLiteral("_10");
    QVERIFY(TestSupport::writeFile(blob2, QByteArray("\x01\x02", 2)));
    QVERIFY(TestSupport::writeFile(blob10, QByteArray("\x0A", 1)));
    QList<AClientMessage *> messages {
        versionMessage(package, 2, C_FLAG_BLOB_INCLUDED), versionMessage(package, 10, C_FLAG_BLOB_INCLUDED)};
    // The value tells whether the blob is embedded. Nothing exists at the path "big", yet the
    // write succeeds and the tail counts two blobs, so an entry with false is neither opened nor
    // counted. The map's key order is the order of the blobs in the file.
    QMap<QString, bool> related {
        {blob2, true}, {blob10, true}, {m_Dir.filePath(QStringLiteral("big")), false}};
    const QString path = m_Dir.filePath(package);
    CMessagePackageWriter writer;
    qint64 size = 0;
    QVERIFY(writer.write(path, QStringLiteral("AB"), testKey(), messages, related, size));
    qDeleteAll(messages);

    const QByteArray bytes = TestSupport::readFile(path);
    QCOMPARE(size, qint64(bytes.size()));
    const QByteArray head = QByteArray::fromHex("00000004"
                                                "00410042"
                                                "00000002"
                                                "00000018"
                                                "00560045005200530049004f004e005f0031003000300030");
    QCOMPARE(bytes.left(head.size()).toHex(), head.toHex());
    // The tail is the blob count, then each blob as length and bytes, with no id beside it. The
    // one-byte blob of index 10 leads, followed by the two bytes of index 2.
    const QByteArray tail = QByteArray::fromHex("00000002"
                                                "00000001"
                                                "0a"
                                                "00000002"
                                                "0102");
    QCOMPARE(bytes.right(tail.size()).toHex(), tail.toHex());
    // The section field spans exactly what lies between.
    const quint32 sectionLength
        = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData()) + head.size());
    QCOMPARE(qint64(head.size()) + 4 + sectionLength + tail.size(), qint64(bytes.size()));
}

// Mixes the cases a package can hold: embedded blobs at 1 and 4, a folder message without a blob
// at 2 and an external blob at 3. The gap in the numbers shows that blobs are matched to ids and
// not to message positions.
void TestMessagePackage::roundTrip()
{
    const QString package = packageID('5');
    const QString archive = m_Dir.filePath(QStringLiteral("archive/55/"));
    QList<AClientMessage *> messages {versionMessage(package, 1, C_FLAG_BLOB_INCLUDED),
        folderMessage(package, 2), versionMessage(package, 3, C_FLAG_BLOB_EXTERNAL),
        versionMessage(package, 4, C_FLAG_BLOB_INCLUDED)};
    QMap<QString, bool> related;
    for (int n : {1, 4}) {
        const QString blob = archive + package + QLatin1Char('_') + QString::number(n);
        // Length and content both depend on the index: message 1 gets 300 bytes of 'b', message 4
        // gets 1200 bytes of 'e'. Swapped or cut blobs therefore cannot pass the checks below.
        QVERIFY(TestSupport::writeFile(blob, QByteArray(300 * n, char('a' + n))));
        related.insert(blob, true);
    }
    // No file is created at this path. An attempt to embed it would make write return false, as
    // writerLeavesNothingOnFailure shows for a missing blob.
    related.insert(archive + package + QStringLiteral("_3"), false); // external: never read
    const QString path = m_Dir.filePath(package);
    CMessagePackageWriter writer;
    qint64 size = 0;
    QVERIFY(writer.write(path, cCreator, testKey(), messages, related, size));
    QVERIFY(!QFile::exists(path + QLatin1String(CMessagePackageWriter::C_PARTIAL_SUFFIX)));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDataStream stream(&file);
    CMessagePackageReader reader;
    QList<AClientMessage *> read;
    QStringList included;
    QCOMPARE(reader.readMessages(stream, 12, testKey(), read, included), CMessagePackageReader::eRead);
    QCOMPARE(reader.header().creator, cCreator);
    QCOMPARE(reader.header().messageCount, 4);
    // The reader stamps the space id it was given on each message and its event. The originals get
    // the same id here so that both sides are equal when their frames are compared.
    for (AClientMessage *message : messages) {
        message->setSpaceID(12);
        message->getRelatedEvent()->setSpaceID(12);
    }
    // Comparing the serialized frames covers the order and all stored fields at once, without a
    // comparison for each message class.
    QCOMPARE(messageFrames(read), messageFrames(messages));
    // Only the ids flagged as included are listed, in message order. This list then tells
    // readEmbeddedBlobs which blob belongs to which id.
    QCOMPARE(included, QStringList({package + QStringLiteral("_1"), package + QStringLiteral("_4")}));
    QMap<QString, QByteArray> blobs;
    QCOMPARE(reader.readEmbeddedBlobs(stream, included, blobs), CMessagePackageReader::eRead);
    QCOMPARE(blobs.value(included.at(0)), QByteArray(300, 'b'));
    QCOMPARE(blobs.value(included.at(1)), QByteArray(1200, 'e'));
    for (AClientMessage *message : read)
        QCOMPARE(message->getRelatedEvent()->getSpaceID(), 12u);
    CMessagePackageReader::releaseMessages(read);
    qDeleteAll(messages);
}

// An existing target is a broken precondition and raises an exception, whereas the failures in
// writerLeavesNothingOnFailure return false. The old content must survive the attempt.
void TestMessagePackage::writerRefusesExistingFile()
{
    const QString path = m_Dir.filePath(QStringLiteral("taken"));
    QVERIFY(TestSupport::writeFile(path, QByteArray("old")));
    CMessagePackageWriter writer;
    qint64 size = 0;
    const auto error = TestSupport::thrown([&] { writer.write(path, cCreator, testKey(), {}, {}, size); });
    QVERIFY(error);
    // The exception text carries the failed condition, which tells this refusal from any other
    // exception. Rewording that condition in the writer means changing this string too.
    QVERIFY(QString::fromUtf8(error->getExceptionMessage()).contains(QLatin1String("!file.exists()")));
    QCOMPARE(TestSupport::readFile(path), QByteArray("old"));
}

void TestMessagePackage::writerLeavesNothingOnFailure()
{
    const QString package = packageID('3');
    QList<AClientMessage *> messages {versionMessage(package, 1, C_FLAG_BLOB_INCLUDED)};
    CMessagePackageWriter writer;
    qint64 size = 0;
    // No key: the cipher must not invent one.
    const QString noKey = m_Dir.filePath(QStringLiteral("nokey"));
    QVERIFY(!writer.write(noKey, cCreator, QByteArray(), messages, {}, size));
    // A blob that cannot be read would travel as an empty one.
    const QString missingBlob = m_Dir.filePath(QStringLiteral("missingblob"));
    QVERIFY(!writer.write(missingBlob, cCreator, testKey(), messages,
        {{m_Dir.filePath(QStringLiteral("gone/33/") + package + QStringLiteral("_1")), true}}, size));
    // After a failed write neither the final name nor the partial one may exist, so a later
    // attempt does not run into the check for an existing file and nobody picks up half a package.
    for (const QString &path : {noKey, missingBlob}) {
        QVERIFY2(!QFile::exists(path), qPrintable(path));
        QVERIFY(!QFile::exists(path + QLatin1String(CMessagePackageWriter::C_PARTIAL_SUFFIX)));
    }
    qDeleteAll(messages);
}

// Most rows start from a sound package and spoil one thing. The two results say where the reader
// must notice: in the header or message section, or only in the blobs after it. A first result
// other than eRead always goes with refused blobs, because readPackage then skips the second step.
void TestMessagePackage::hostilePackages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<CMessagePackageReader::TReadResult>("messages");
    QTest::addColumn<CMessagePackageReader::TReadResult>("blobs");

    const QString package = packageID('8');
    const QString version = QString::fromLatin1(C_MESSAGEBUILDER_CRYPTVERSION);
    AClientMessage *plainMessage = versionMessage(package, 1, C_FLAG_NO_BLOB);
    AClientMessage *included = versionMessage(package, 2, C_FLAG_BLOB_INCLUDED);
    // The package id becomes part of the message's global id, and blob files are named by such
    // ids. An id with a path separator could lead out of the archive folder, so the reader has to
    // refuse it.
    AClientMessage *unsafe = versionMessage(QStringLiteral("../x"), 3, C_FLAG_NO_BLOB);
    AClientMessage *empty = new CClientMessageFolderCreated(package, 4, 0, nullptr); // no event
    const QByteArray one = messageFrame(plainMessage);
    const QByteArray two = one + messageFrame(included);
    const QByteArray dupes = messageFrame(included) + messageFrame(included);
    // An event serialized on its own is a well-formed frame of the wrong kind. It checks that the
    // reader asks for a message and not just for any object it can restore.
    auto *event = new CEventFolderCreated();
    QByteArray eventFrame;
    ASerializeFactory().writeToByteArray(event, eventFrame);
    IGuardedEmit::deleteEvent(event);
    const auto read = CMessagePackageReader::eRead;
    const auto refused = CMessagePackageReader::eRefused;
    const auto newer = CMessagePackageReader::eNewerVersion;

    // The control row: if the hand-built bytes stopped matching the format, this row would fail,
    // while the refused rows might go on passing for the wrong reason.
    QTest::newRow("sound") << packageBytes(cCreator, 2, version, two, {"blob"}) << read << read;
    // Both messages name the same id, and one blob is enough. The id must therefore stand only
    // once in the included list, or the blob count of 1 would not match it.
    QTest::newRow("same id twice, one blob")
        << packageBytes(cCreator, 2, version, dupes, {"b"}) << read << read;
    QTest::newRow("empty file") << QByteArray() << refused << refused;
    // Thirty bytes hold the creator's length field and 13 of its characters, so the stream ends
    // inside the first string.
    QTest::newRow("header cut") << packageBytes(cCreator, 1, version, one, {}).left(30) << refused << refused;
    // The length claims 2147483647 bytes while two follow. The reader must hold it against what is
    // left in the device before it reserves memory.
    QTest::newRow("creator length past end") << QByteArray::fromHex("7fffffff0041") << refused << refused;
    // A UTF-16 string takes two bytes per character, so a length of 3 cannot be right. The package
    // is joined by hand because the usual helper writes correct lengths.
    QTest::newRow("odd creator length") << (QByteArray::fromHex("0000000300410042") + intField(0)
        + stringField(version) + nullBytesField() + intField(0))
                                        << refused << refused;
    // The last three characters are letters O and not zeros. Without a readable number the version
    // counts as foreign, not as newer.
    QTest::newRow("foreign crypt version")
        << packageBytes(cCreator, 1, QStringLiteral("VERSION_1OOO"), one, {}) << refused << refused;
    QTest::newRow("older crypt version")
        << packageBytes(cCreator, 1, QStringLiteral("VERSION_0999"), one, {}) << refused << refused;
    // A newer version gets an answer of its own, so the caller can tell a package from a later
    // program from a damaged one.
    QTest::newRow("newer crypt version")
        << packageBytes(cCreator, 1, QStringLiteral("VERSION_1001"), one, {}) << newer << refused;
    QTest::newRow("other key") << packageBytes(cCreator, 1, version, one, {}, QByteArray(32, 'k')) << refused
                               << refused;
    QTest::newRow("negative count") << packageBytes(cCreator, -1, version, one, {}) << refused << refused;
    // The count has to match the section exactly: here one message is missing, in the next row one
    // is left over.
    QTest::newRow("count above messages")
        << packageBytes(cCreator, 2, version, one, {}) << refused << refused;
    QTest::newRow("count below messages")
        << packageBytes(cCreator, 1, version, two, {"blob"}) << refused << refused;
    QTest::newRow("huge count") << packageBytes(cCreator, 0x7fffffff, version, one, {}) << refused << refused;
    QTest::newRow("count without section")
        << packageBytes(cCreator, 1, version, QByteArray(), {}) << refused << refused;
    // The bytes are encrypted with the right key, so the section itself opens; it is the content
    // that does not form a message.
    QTest::newRow("garbage section") << packageBytes(cCreator, 1, version, QByteArray(64, 'x'), {}) << refused
                                     << refused;
    QTest::newRow("trailing bytes in section")
        << packageBytes(cCreator, 1, version, one + QByteArray(1, '\0'), {}) << refused << refused;
    // The length field announces 1048576 bytes of section, and three follow.
    QTest::newRow("section length past end") << (stringField(cCreator) + intField(1) + stringField(version)
        + QByteArray::fromHex("00100000") + "abc")
                                             << refused << refused;
    QTest::newRow("newer message class")
        << packageBytes(cCreator, 1, version, frameWithVersion(plainMessage, 100000), {}) << newer << refused;
    // Byte 4, right after the version, belongs to the marker. A high version counts as newer only
    // if the marker is known; otherwise the bytes are just damaged.
    QByteArray foreignMarker = frameWithVersion(plainMessage, 100000);
    foreignMarker[4] = char(0x61);
    QTest::newRow("newer version, foreign marker")
        << packageBytes(cCreator, 1, version, foreignMarker, {}) << refused << refused;
    QTest::newRow("negative class version")
        << packageBytes(cCreator, 1, version, frameWithVersion(plainMessage, -5), {}) << refused << refused;
    QTest::newRow("event instead of message")
        << packageBytes(cCreator, 1, version, eventFrame, {}) << refused << refused;
    QTest::newRow("message without event")
        << packageBytes(cCreator, 1, version, messageFrame(empty), {}) << refused << refused;
    QTest::newRow("unsafe global id")
        << packageBytes(cCreator, 1, version, messageFrame(unsafe), {}) << refused << refused;
    // From here on the messages are sound and only the blob part is wrong. The number of blobs
    // must equal the number of included ids, neither fewer nor more.
    QTest::newRow("missing blob") << packageBytes(cCreator, 2, version, two, {}) << read << refused;
    QTest::newRow("extra blob") << packageBytes(cCreator, 2, version, two, {"a", "b"}) << read << refused;
    QTest::newRow("blob for no included id")
        << packageBytes(cCreator, 1, version, one, {"a"}) << read << refused;
    // Without blobs the package ends with its four-byte blob count. Cutting that off makes room
    // for -1 here, and leaves the field out altogether in the last row.
    QTest::newRow("negative blob count")
        << (packageBytes(cCreator, 1, version, one, {}).chopped(4) + intField(-1)) << read << refused;
    QTest::newRow("blob cut") << packageBytes(cCreator, 2, version, two, {"blob"}).chopped(1) << read
                              << refused;
    QTest::newRow("bytes after the blobs")
        << packageBytes(cCreator, 2, version, two, {"blob"}) + "x" << read << refused;
    QTest::newRow("blob count missing")
        << packageBytes(cCreator, 1, version, one, {}).chopped(4) << read << refused;
    // The rows hold serialized copies, so the messages are no longer needed once the table is
    // filled.
    delete plainMessage;
    delete included;
    delete unsafe;
    delete empty;
}

void TestMessagePackage::hostilePackages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(CMessagePackageReader::TReadResult, messages);
    QFETCH(CMessagePackageReader::TReadResult, blobs);
    const ReadOutcome outcome = readBytes(bytes);
    QCOMPARE(outcome.messages, messages);
    QCOMPARE(outcome.blobs, blobs);
    // A package that is not read must hand out nothing, not even the messages that came before the
    // faulty spot.
    if (messages != CMessagePackageReader::eRead) {
        QVERIFY(outcome.ids.isEmpty());
        QVERIFY(outcome.included.isEmpty());
    }
    // Blobs are all or nothing: an empty map after a failure, otherwise exactly one entry for each
    // included id.
    if (blobs != CMessagePackageReader::eRead)
        QVERIFY(outcome.blobMap.isEmpty());
    else
        QCOMPARE(outcome.blobMap.size(), outcome.included.size());
}

void TestMessagePackage::oversizedFileIsRefusedUnread()
{
    const QString path = m_Dir.filePath(QStringLiteral("huge"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.write(packageBytes(cCreator, 0, QString::fromLatin1(C_MESSAGEBUILDER_CRYPTVERSION), {}, {}));
    // One byte above the limit is the smallest size that must be refused. The file still starts
    // with a sound empty package, so its beginning gives no reason to refuse it.
    QVERIFY(file.resize(CMessagePackageFormat::C_MAX_PACKAGE_SIZE + 1)); // sparse
    // The write left the position behind the package. Starting at 0 makes the check below
    // meaningful: a position still at 0 proves that the size was judged before any byte was read.
    file.seek(0);
    QCOMPARE(readPackage(file).messages, CMessagePackageReader::eRefused);
    QCOMPARE(file.pos(), qint64(0));
    file.close();
    QFile::remove(path);
}

void TestMessagePackage::sectionInflatingPastLimitIsRefused()
{
    // Seventeen blocks of zeros compress to almost nothing and would restore to 68 MiB.
    const qint64 blocks
        = CMessagePackageFormat::C_MAX_SECTION_SIZE / qint64(CMessagePackageFormat::C_CONVERTER_BLOCK_SIZE);
    // One block more than the limit allows: 16 blocks make up the 64 MiB, the seventeenth goes
    // past it.
    const QByteArray plain(int((blocks + 1) * qint64(CMessagePackageFormat::C_CONVERTER_BLOCK_SIZE)), '\0');
    const QByteArray bytes
        = packageBytes(cCreator, 1, QString::fromLatin1(C_MESSAGEBUILDER_CRYPTVERSION), plain, {});
    // Keeps the package itself small, so the size of the file gives no hint of what the section
    // restores to.
    QVERIFY(bytes.size() < 1024 * 1024);
    QCOMPARE(readBytes(bytes).messages, CMessagePackageReader::eRefused);
}

void TestMessagePackage::stopLeavesPackageUndecided()
{
    const QString package = packageID('6');
    AClientMessage *message = versionMessage(package, 1, C_FLAG_NO_BLOB);
    QByteArray bytes = packageBytes(
        cCreator, 1, QString::fromLatin1(C_MESSAGEBUILDER_CRYPTVERSION), messageFrame(message), {});
    delete message;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    // The callback asks the reader to stop the first time it is called. The package is sound, so
    // the answer must be eStopped and not eRefused: an interrupted read says nothing about the
    // package, which can be read again later.
    CMessagePackageReader reader([] { return true; });
    QList<AClientMessage *> messages;
    QStringList included;
    QCOMPARE(reader.readMessages(stream, 1, testKey(), messages, included), CMessagePackageReader::eStopped);
    QVERIFY(messages.isEmpty());
}

void TestMessagePackage::newerCryptVersions_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("newer");
    QTest::newRow("ours") << QStringLiteral("VERSION_1000") << false;
    QTest::newRow("next") << QStringLiteral("VERSION_1001") << true;
    QTest::newRow("much later") << QStringLiteral("VERSION_20000") << true;
    // Shows that the numbers are compared and not the texts: as text, 999 would sort after 1000.
    QTest::newRow("older") << QStringLiteral("VERSION_999") << false;
    QTest::newRow("no number") << QStringLiteral("VERSION_") << false;
    // Only digits may follow the prefix. Qt's number parsing accepts a leading plus, so the sign
    // has to be excluded separately.
    QTest::newRow("sign") << QStringLiteral("VERSION_+2000") << false;
    // The number does not fit 32 bits. It must come out as not newer, and not wrap round to some
    // other value.
    QTest::newRow("overlong number") << QStringLiteral("VERSION_99999999999") << false;
    QTest::newRow("lower case") << QStringLiteral("version_2000") << false;
    QTest::newRow("null") << QString() << false;
}

void TestMessagePackage::newerCryptVersions()
{
    QFETCH(QString, version);
    QFETCH(bool, newer);
    // False does not mean readable: it covers our own version, older ones and text that is no
    // version at all.
    QCOMPARE(CMessagePackageFormat::isNewerCryptVersion(version), newer);
}

// Writes files for another program and checks only that they could be written, so it is skipped
// unless the environment names a folder.
void TestMessagePackage::writeFuzzSeeds()
{
    // The fuzz target starts from these packages (under the fuzz target's key).
    const QString folder = qEnvironmentVariable("QV_WRITE_PACKAGE_SEEDS");
    if (folder.isEmpty())
        QSKIP("QV_WRITE_PACKAGE_SEEDS not set");
    const QString package = packageID('4');
    const QString version = QString::fromLatin1(C_MESSAGEBUILDER_CRYPTVERSION);
    AClientMessage *a = versionMessage(package, 1, C_FLAG_BLOB_INCLUDED);
    AClientMessage *b = folderMessage(package, 2);
    QVERIFY(TestSupport::writeFile(folder + QStringLiteral("/two-messages-one-blob"),
        packageBytes(cCreator, 2, version, messageFrame(a) + messageFrame(b), {"blob"})));
    QVERIFY(TestSupport::writeFile(
        folder + QStringLiteral("/empty"), packageBytes(cCreator, 0, version, {}, {})));
    delete a;
    delete b;
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMessagePackage)
#include "tst_messagepackage.moc"
