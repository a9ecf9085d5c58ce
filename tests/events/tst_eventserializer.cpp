// The binary form of events, the file record and client messages: golden bytes
// worked out from the format tables, round trips of every class, version branches,
// and refusal of malformed input.

#include "EventSamples.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "threading/LogMessageTemplate.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

using namespace EventSamples;

namespace {

// Hand-worked pieces. Time stamp 2020-01-02 03:04:05.006 UTC: Julian day 2458851
// (0x002584E3), 11045006 ms (0x00A8888E), spec byte 2.
const char *const cTime = "2A 002584E3 00A8888E 02";
// A null time stamp takes the same ten bytes as a real one: tag 2A, four bytes of day, four of
// milliseconds, one spec byte. Day 0, milliseconds FFFFFFFF and spec FF together mean "no time",
// so readers need no separate null flag.
const char *const cNullTime = "2A 00000000 FFFFFFFF FF";
// Event base after its nested frame: space id 7, event id 9, platform -3, the time,
// creator "D", global space "S", global user "" (empty), creator type 2.
const QByteArray cBaseRest = QByteArray("22 00000007 22 00000009 21 FFFFFFFD ") + cTime
    + " 28 00000002 0044 28 00000002 0053 28 00000000 21 00000002";
// The leading six bytes are a null nested frame (version FFFFFFFF, marker FF, end byte 00) and
// stand where an event may carry a file record. Rows that do carry one put the record there and
// append cBaseRest alone. This constant is built from cBaseRest, so it has to stay below it:
// file-level objects are initialised in order of appearance.
const QByteArray cBase = QByteArray("FFFFFFFFFF00 ") + cBaseRest;
// File-event base: local id 5, global id "G", parent global id null, local parent 16.
const char *const cFileBase = "22 00000005 28 00000002 0047 28 FFFFFFFF 22 00000010";

// Sets exactly the values spelled out in cBaseRest. The two must change together, because every
// golden row with an event from this helper compares against those bytes.
void setBase(AEvent *event)
{
    event->setSpaceID(7);
    event->setEventID(9);
    event->setPlatform(-3);
    event->setEventTimeStamp(fixedTime());
    event->setGlobalCreatorID(QStringLiteral("D"));
    event->setGlobalSpaceID(QStringLiteral("S"));
    // An empty but non-null string, written as 28 00000000. A default QString() would be null and
    // come out as 28 FFFFFFFF, which no longer matches cBaseRest.
    event->setGlobalUserID(QString::fromLatin1("", 0));
    event->setCreatorType(2);
}

// Counterpart of cFileBase: the four file values follow the common base in the written frame, so
// this calls setBase first and then adds its own. A change here needs the same change in
// cFileBase.
void setFileBase(CEventsFile *event)
{
    setBase(event);
    event->setLocalID(5);
    event->setGlobalID(QStringLiteral("G"));
    // A null string on purpose: cFileBase expects length FFFFFFFF here, so the row covers the null
    // form next to the ordinary one of the global id "G".
    event->setParentGlobalID(QString());
    event->setLocalParentID(16);
}

QByteArray hex(const QByteArray &spaced)
{
    return fromHex(spaced.constData());
}

// Decodes one frame and hands the result to a Holder, so the object is released when the caller's
// scope ends. A malformed frame leaves through an exception pointer, not through an empty Holder;
// tests that expect failure go through refusal() instead.
Holder read(const QByteArray &bytes)
{
    return Holder(ASerializeFactory().readFromByteArray(bytes));
}

// Reads and answers the exception's message, or "no exception".
QByteArray refusal(const QByteArray &bytes)
{
    try {
        // The decoded object is dropped at the end of the try block. Callers of this helper only
        // learn whether reading succeeded, never what was read.
        Holder object = read(bytes);
    } catch (CException *e) {
        // The serializer reports bad input with CDeserializeException. Any other CException gets
        // the prefix "other exception: ", which lets the bulk tests tell a proper refusal from an
        // unrelated failure by looking at the start of the text.
        const bool deserialize = dynamic_cast<Exceptions::CDeserializeException *>(e) != nullptr;
        const QByteArray message = e->getExceptionMessage();
        // Exceptions are thrown as pointers, so the catcher owns them. The type check and the copy
        // of the message have to come before this delete.
        delete e;
        return deserialize ? message : QByteArray("other exception: ") + message;
    }
    return QByteArray("no exception");
}

// Rewrites only the outermost version, the first four bytes in big-endian order: 1000 becomes
// 000003E8. Nested frames keep theirs. The frame is taken by value, so the caller's bytes stay as
// they were and can be reused for a second version.
QByteArray withVersion(QByteArray frame, qint32 version)
{
    QByteArray v(4, 0);
    qToBigEndian(version, v.data());
    frame.replace(0, 4, v);
    return frame;
}

} // namespace

// Qt Test calls initTestCase once before the other slots and then runs the tests in the order
// declared here. A slot whose name ends in _data fills the table for the slot without that suffix,
// which then runs once per row and picks up its columns with QFETCH.
class TestEventSerializer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void golden_data();
    void golden();
    void nullFrame();
    void roundTripEveryClass_data();
    void roundTripEveryClass();
    void readConsumesExactlyOneFrame();
    void writeToByteArrayReplacesContent();
    void nullVersusEmpty_data();
    void nullVersusEmpty();
    void markerRange_data();
    void markerRange();
    void versionBranches();
    void fileInfoOlderVersions();
    void invalidTagReadsAsEmptyValue();
    void writeValueRefusesTypesWithoutTag();
    void refused_data();
    void refused();
    void everyTruncationIsRefused();
    void corruptedBytesNeverCrash();
    void fuzzRegressions();

private:
    // A member rather than a local in initTestCase, so the directory that HOME points to exists as
    // long as the test object does.
    TestSupport::TempDir m_Home;
};

void TestEventSerializer::initTestCase()
{
    // The event base asks the global data for this device's id: keep it off the real home.
    qputenv("HOME", m_Home.path().toLocal8Bit());
    // HOME must already be redirected when the global data is first asked for here, so the qputenv
    // call stays above this line. The fixed id keeps events independent of the machine the tests
    // run on.
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("this-device"));
}

// Each row pairs a kind, which golden() turns into an object, with the frame that object must
// produce. A frame is a four-byte version, marker 41, one byte of class id, the values with a tag
// byte before each, and the end byte 00. Version 000003E8 is 1000, 000003E9 is 1001.
void TestEventSerializer::golden_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("file modified (file family, no file record)")
        << "fileModified" << hex(QByteArray("000003E8 41 03 ") + cBase + " " + cFileBase + " 00");

    // Pins the defaults of an untouched record. Path, name and fingerprint are null (FFFFFFFF)
    // instead of empty, and the archive size in bytes is -1, while the archive size before it is
    // 0.
    QTest::newRow("new file record")
        << "fileInfo"
        << hex(QByteArray(
                   "00000004 41 1C 26 00 26 00 28 FFFFFFFF 28 FFFFFFFF 24 0000000000000000 22 00000000 ")
               + cNullTime + " " + cNullTime
               + " 21 00000000 24 0000000000000000 24 FFFFFFFFFFFFFFFF 29 FFFFFFFF 22 00000000 00");

    // The nested record is a complete frame with its own version 4 and its own end byte, and it
    // takes the place of the null frame, hence cBaseRest instead of cBase. The file values after
    // it were not set: their strings are written as empty, not null.
    QTest::newRow("file created with file record")
        << "fileCreated"
        << hex(QByteArray("000003E8 41 01 ")
               // nested record: compressed, not crypted, path "", name "a", size 1, attributes 2,
               // file time, null modification time, platform 0, archive 3 KB / 4 bytes,
               // fingerprint AB, permissions 0644
               + "00000004 41 1C 26 01 26 00 28 00000000 28 00000002 0061 24 0000000000000001 22 00000002 "
               + cTime + " " + cNullTime
               + " 21 00000000 24 0000000000000003 24 0000000000000004 29 00000001 AB 22 000001A4 00 "
               + cBaseRest + " 22 00000000 28 00000000 28 00000000 22 00000000 26 01 00");

    // In the 2B list every item has a type number, a null flag and the value: 00000003 00 00000004
    // is the unsigned value 4. The 2C list holds plain strings, each with its byte count, so "x"
    // is 00000002 0078.
    QTest::newRow("folder deleted (id lists)")
        << "folderDeleted"
        << hex(QByteArray("000003E8 41 09 ") + cBase + " " + cFileBase
               + " 2B 00000002 00000003 00 00000003 00000003 00 00000004 2C 00000001 00000002 0078 "
               + cNullTime + " 00");

    // Shows that defaults differ within one event: the two global ids of the file part are empty
    // strings (28 00000000), whereas the two strings of the version part are null (28 FFFFFFFF).
    QTest::newRow("version created (null strings)")
        << "versionCreated"
        << hex(QByteArray("000003E8 41 14 ") + cBase
               + " 22 00000000 28 00000000 28 00000000 22 00000000 26 00"
                 " 28 FFFFFFFF 22 00000000 22 00000000 28 FFFFFFFF 00");

    QTest::newRow("rights changed (user family)") << "rightsChanged"
                                                  << hex(QByteArray("000003E8 41 12 ") + cBase
                                                         + " 21 00000001 28 00000002 0075 28 00000000 28 "
                                                           "00000002 0067 28 00000000 21 FFFFFFFF 21 00000002"
                                                           " 21 80000001 22 00000003 28 00000002 0074 00");

    QTest::newRow("space error (space family, version 1001)")
        << "spaceError"
        << hex(QByteArray("000003E9 41 1B ") + cBase
               + " 28 00000002 006D 28 00000000 28 00000000 28 00000000 26 01 00");

    QTest::newRow("upload finished (null global id)")
        << "uploadFinished" << hex(QByteArray("000003E8 41 3C ") + cBase + " 28 FFFFFFFF 00");

    // 0x44 is 68, an id that refused_data() also lists as unregistered. The row therefore checks
    // writing only; golden() leaves early for it.
    QTest::newRow("blob error (error family)")
        << "blobError"
        << hex(QByteArray("000003E9 41 44 ") + cBase + " 28 00000002 0065 22 00000008 28 00000000 00");

    // The message wraps the whole event frame, end byte included, and then adds its own three
    // values: the string "PKG_3" as ten bytes of UTF-16, the number 7, which equals the space id
    // set by setBase, and the blob flag.
    QTest::newRow("file renamed message")
        << "renamedMessage"
        << hex(QByteArray("000003E8 41 21 000003E8 41 04 ") + cBase + " " + cFileBase
               + " 28 00000002 006E 00"
                 " 28 0000000A 0050 004B 0047 005F 0033 22 00000007 21 00000001 00");

    QTest::newRow("message without event")
        << "emptyMessage" << hex("000003E8 41 4B FFFFFFFFFF00 28 00000000 22 00000000 21 00000000 00");
}

// Builds the object for the row, writes it and compares with the expected bytes, then reads those
// bytes back and writes them a second time. The second write shows that reading lost no value that
// the format stores.
void TestEventSerializer::golden()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, expected);

    Holder object;
    if (kind == QLatin1String("fileModified")) {
        auto *e = new CEventFileModified();
        setFileBase(e);
        object.reset(e);
    } else if (kind == QLatin1String("fileInfo")) {
        object.reset(new CEventFileInfo());
    } else if (kind == QLatin1String("fileCreated")) {
        auto *e = new CEventFileCreated();
        setBase(e);
        auto *info = new CEventFileInfo();
        info->setCompressed(true);
        info->setFilePath(QString::fromLatin1("", 0));
        info->setFileName(QStringLiteral("a"));
        info->setFileSize(1);
        info->setFileAttributes(2);
        info->setFileTimeStamp(fixedTime());
        info->setArchiveSize(3);
        info->setArchiveSizeInBytes(4);
        info->setFingerPrint(QByteArray(1, char(0xAB)));
        // An octal literal: 0644 is 420, or 0x1A4, which is the 22 000001A4 in the expected
        // record.
        info->setFilePermissions(0644);
        e->setFileInfo(info);
        e->setArchived(true);
        object.reset(e);
    } else if (kind == QLatin1String("folderDeleted")) {
        auto *e = new CEventFolderDeleted();
        setFileBase(e);
        // The repeated 3 is dropped and the order of first appearance kept: three ids go in, the
        // expected list has count 2 with the items 3 and 4.
        e->addLocalIDs({3, 4, 3});
        e->addGlobalID(QStringLiteral("x"));
        object.reset(e);
    } else if (kind == QLatin1String("versionCreated")) {
        auto *e = new CEventVersionCreated();
        setBase(e);
        object.reset(e);
    } else if (kind == QLatin1String("rightsChanged")) {
        auto *e = new CEventUserRightsChanged();
        setBase(e);
        e->setLocalUserID(1);
        e->setUserName(QStringLiteral("u"));
        // Called through the derived type this fills the class's own value, not the one of the
        // event base. The expected bytes show both: the user id in cBase is still empty, and "g"
        // (0067) appears among the class's own values.
        e->setGlobalUserID(QStringLiteral("g"));
        e->setRegServerUserID(-1);
        e->setRegServerDeviceID(2);
        // The highest bit is set to prove that the flags survive as a full 32-bit pattern. They
        // are written under the signed tag 21, so 0x80000001 goes out as 80000001 although it is
        // negative as an int.
        e->setNewRights(CRightMap::ERightFlags(QFlag(int(0x80000001u))));
        e->setTargetUserID(3);
        e->setGlobalTargetUserID(QStringLiteral("t"));
        object.reset(e);
    } else if (kind == QLatin1String("spaceError")) {
        auto *e = new CEventSpaceErrorSpace();
        setBase(e);
        e->setErrorMessage(QStringLiteral("m"));
        e->setResolved(true);
        object.reset(e);
    } else if (kind == QLatin1String("uploadFinished")) {
        auto *e = new CEventUploadFinished();
        setBase(e);
        object.reset(e);
    } else if (kind == QLatin1String("blobError")) {
        auto *e = new CEventBlobError();
        setBase(e);
        e->setErrorMessage(QStringLiteral("e"));
        e->setLocalID(8);
        object.reset(e);
    } else if (kind == QLatin1String("renamedMessage")) {
        auto *e = new CEventFileRenamed();
        setFileBase(e);
        e->setNewFileName(QStringLiteral("n"));
        AClientMessage *message = CMessageFactory::createMessage(e, QStringLiteral("PKG"), 3, nullptr);
        // The test gives up its own hold on the event before it checks the message, so nothing is
        // left behind if creation failed. The message still writes the event afterwards; the
        // pointer e must not be used past this line.
        IGuardedEmit::deleteEvent(e);
        QVERIFY(message);
        message->setBlobFlag(C_FLAG_BLOB_INCLUDED);
        object.reset(message);
    } else if (kind == QLatin1String("emptyMessage")) {
        object.reset(new CClientMessageSpaceRename());
    }
    // A kind in the table without a branch above leaves the holder empty and stops here, so a
    // misspelled row cannot pass unnoticed.
    QVERIFY(object);

    const QByteArray written = frameOf(object.get());
    // Both sides are compared as hex text, so a mismatch is printed in a form that can be read
    // against the table.
    QCOMPARE(toHex(written), toHex(expected));

    // The blob-error event is written (for the history) but never read back.
    if (kind == QLatin1String("blobError")) {
        QCOMPARE(refusal(written), QByteArray("Parsed ClassType is not registered!"));
        return;
    }
    Holder back = read(written);
    QVERIFY(back);
    QCOMPARE(int(back->getClassTypeID()), int(object->getClassTypeID()));
    QCOMPARE(toHex(frameOf(back.get())), toHex(expected));
}

void TestEventSerializer::nullFrame()
{
    QCOMPARE(toHex(frameOf(nullptr)), QByteArray("FFFFFFFFFF00"));
    QByteArray bytes = fromHex("FFFFFFFFFF00 77");
    QDataStream stream(bytes);
    QVERIFY(ASerializeFactory().getClassInstance(stream) == nullptr);
    // Only the six bytes of the null frame may be consumed. The extra byte 77 stays unread, as
    // whatever follows a nested null frame belongs to the enclosing object.
    QCOMPARE(stream.device()->pos(), qint64(6));
}

void TestEventSerializer::roundTripEveryClass_data()
{
    QTest::addColumn<int>("classTypeID");
    const QList<unsigned char> ids = ASerializeFactory::registeredClassTypes();
    // Every id of the class table, events and messages alike.
    QCOMPARE(ids.size(), 37 + 32);
    for (unsigned char id : ids)
        QTest::addRow("class %d", int(id)) << int(id);
}

// Covers each registered class with a filled sample. Messages are judged by their bytes alone;
// events also have their bookkeeping checked, since version, reference count and time spec cannot
// be seen fully in a byte comparison.
void TestEventSerializer::roundTripEveryClass()
{
    QFETCH(int, classTypeID);
    Holder sample(makeSample(static_cast<unsigned char>(classTypeID)));
    QVERIFY(sample);
    QCOMPARE(int(sample->getClassTypeID()), classTypeID);
    const QByteArray written = frameOf(sample.get());

    Holder back = read(written);
    QVERIFY(back);
    QCOMPARE(int(back->getClassTypeID()), classTypeID);
    // Equal fields: the object read back writes the same bytes.
    QCOMPARE(toHex(frameOf(back.get())), toHex(written));
    if (AEvent *event = dynamic_cast<AEvent *>(back.get())) {
        // The sample was written in the current version, so the version recorded while reading
        // must equal the class version. For older frames the two differ, which versionBranches()
        // covers.
        QCOMPARE(event->getStreamVersion(), event->getClassVersion());
        // A freshly read event has exactly one holder. A higher count would keep it alive after
        // its owner lets go, a lower one would release it too early.
        QCOMPARE(event->getConnectionCount(), 1);
        QCOMPARE(event->getEventTimeStamp(), fixedTime());
        // Checked apart from the value because QDateTime compares points in time: a local time for
        // the same instant would pass the line above.
        QCOMPARE(event->getEventTimeStamp().timeSpec(), Qt::UTC);
    }
}

void TestEventSerializer::readConsumesExactlyOneFrame()
{
    Holder sample(makeSample(C_MESSAGETYPE_FOLDER_MOVEDANDRENAMED));
    const QByteArray frame = frameOf(sample.get());
    // Two frames back to back plus unrelated bytes. The position after each read has to be a
    // multiple of the frame size, so reading neither stops short nor looks ahead, even with nested
    // frames inside.
    QByteArray bytes = frame + frame + QByteArray("tail");
    QDataStream stream(bytes);
    Holder first(ASerializeFactory().getClassInstance(stream));
    QCOMPARE(stream.device()->pos(), qint64(frame.size()));
    Holder second(ASerializeFactory().getClassInstance(stream));
    QCOMPARE(stream.device()->pos(), qint64(2 * frame.size()));
    QVERIFY(first && second);
}

void TestEventSerializer::writeToByteArrayReplacesContent()
{
    // Starts with more bytes than the six of a null frame. Appending would give 106 bytes, and
    // overwriting in place would leave 94 x's behind; only replacing gives the expected six.
    QByteArray bytes(100, 'x');
    QVERIFY(ASerializeFactory().writeToByteArray(nullptr, bytes));
    QCOMPARE(toHex(bytes), QByteArray("FFFFFFFFFF00"));
}

// Each tail is the last value plus the end byte of the frame. The length counts bytes, not
// characters: one UTF-16 unit such as U+00E9 has length 2, and FFFFFFFF is kept for null.
void TestEventSerializer::nullVersusEmpty_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("null") << QString() << fromHex("28 FFFFFFFF 00");
    QTest::newRow("empty") << QString::fromLatin1("", 0) << fromHex("28 00000000 00");
    QTest::newRow("text") << QStringLiteral("\u00e9") << fromHex("28 00000002 00E9 00");
}

void TestEventSerializer::nullVersusEmpty()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, tail);
    auto *e = new CEventDownloadFinished();
    Holder holder(e);
    e->setGlobalID(value);
    const QByteArray bytes = frameOf(e);
    QVERIFY(bytes.endsWith(tail));
    Holder back = read(bytes);
    // From here on the name hides the helper read(), which is why the frame is decoded on the line
    // above.
    auto *read = dynamic_cast<CEventDownloadFinished *>(back.get());
    QVERIFY(read);
    // QString treats null and empty as equal, so the comparison below could not notice one turning
    // into the other. This check can.
    QCOMPARE(read->getGlobalID().isNull(), value.isNull());
    QCOMPARE(read->getGlobalID(), value);
}

// The accepted values run from 0x40 to 0x5F, that is, those whose top three bits are 010. The rows
// take both ends of the range and the first value outside on either side.
void TestEventSerializer::markerRange_data()
{
    QTest::addColumn<int>("marker");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0x40") << 0x40 << true;
    QTest::newRow("0x41") << 0x41 << true;
    QTest::newRow("0x5F") << 0x5F << true;
    QTest::newRow("0x3F") << 0x3F << false;
    QTest::newRow("0x60") << 0x60 << false;
}

void TestEventSerializer::markerRange()
{
    QFETCH(int, marker);
    QFETCH(bool, accepted);
    Holder sample(makeSample(C_EVENTTYPE_SPACE_RENAME));
    QByteArray bytes = frameOf(sample.get());
    // The marker follows the four version bytes, hence index 4. A marker out of range is refused
    // with the same text as a version that is too new.
    bytes[4] = char(marker);
    if (accepted) {
        Holder back = read(bytes);
        QVERIFY(back);
    } else {
        QCOMPARE(refusal(bytes), QByteArray("stream is newer version. need update"));
    }
}

// Makes older frames out of current ones: write the object, cut the values a 1000 frame does not
// have from the end, put 1000 into the version field and read it back. Each cut stops before the
// last byte, because the end byte must remain. Every block checks what the missing values become.
void TestEventSerializer::versionBranches()
{
    // Member joined: a 1000 frame has no registration e-mail.
    {
        auto *e = new CEventUserJoined();
        Holder holder(e);
        fillEventBase(e);
        e->setDeviceName(QStringLiteral("dev"));
        e->setRegistrationEMail(QString::fromLatin1("", 0));
        QByteArray bytes = frameOf(e);
        QVERIFY(bytes.endsWith(fromHex("28 00000000 00")));
        // An empty string takes five bytes (tag and length) and the end byte one, so the value
        // starts six bytes from the end and five are removed.
        bytes.remove(bytes.size() - 6, 5);
        Holder back = read(withVersion(bytes, 1000));
        auto *joined = dynamic_cast<CEventUserJoined *>(back.get());
        QVERIFY(joined);
        QCOMPARE(joined->getStreamVersion(), 1000u);
        QCOMPARE(joined->getDeviceName(), QStringLiteral("dev"));
        QVERIFY(joined->getRegistrationEMail().isEmpty());
        // Written again it is a 1001 frame with all seven values.
        QCOMPARE(toHex(frameOf(joined)), toHex(frameOf(e)));
        // A frame newer than the class is refused before any data is read.
        QCOMPARE(refusal(withVersion(frameOf(e), 1002)), QByteArray("stream is newer version. need update"));
    }
    // Member leaves: a 1000 frame has no own values; the flag reads false.
    {
        Holder sample(makeSample(C_EVENTTYPE_USER_LEAVES));
        QByteArray bytes = frameOf(sample.get());
        // Confirms that the sample has the flag set. The false read back below then comes from the
        // version branch and not from the sample.
        QVERIFY(bytes.endsWith(fromHex("26 01 00")));
        bytes.remove(bytes.size() - 3, 2);
        Holder back = read(withVersion(bytes, 1000));
        auto *leaves = dynamic_cast<CEventUserLeaves *>(back.get());
        QVERIFY(leaves);
        QVERIFY(!leaves->getDeleteLocaly());
    }
    // Space error: a 1000 frame carries the error message alone.
    {
        auto *e = new CEventSpaceErrorSpace();
        Holder holder(e);
        e->setErrorMessage(QStringLiteral("msg"));
        QByteArray bytes = frameOf(e);
        // message, then type, name, value (5 bytes each) and resolved (2 bytes)
        bytes.remove(bytes.size() - 18, 17);
        Holder back = read(withVersion(bytes, 1000));
        auto *error = dynamic_cast<CEventSpaceErrorSpace *>(back.get());
        QVERIFY(error);
        QCOMPARE(error->getErrorMessage(), QStringLiteral("msg"));
        QVERIFY(error->getType().isEmpty() && error->getName().isEmpty() && error->getValue().isEmpty());
        QVERIFY(!error->getResolved());
    }
    // Resolving a conflict: a 1000 frame ends after the previous-version lists, which
    // become the conflicted lists.
    {
        auto *e = new CEventVersionCreatedResolvingConflict();
        Holder holder(e);
        e->setPrevVersionLocalIDs({1, 2});
        e->setPrevVersionGlobalIDs({QStringLiteral("p")});
        QByteArray bytes = frameOf(e);
        // conflicted local list (2B count 0) and global list (2C count 0)
        QVERIFY(bytes.endsWith(fromHex("2B 00000000 2C 00000000 00")));
        // Each empty list is a tag and a four-byte count, five bytes; two of them make the ten
        // removed in front of the end byte.
        bytes.remove(bytes.size() - 11, 10);
        Holder back = read(withVersion(bytes, 1000));
        auto *resolving = dynamic_cast<CEventVersionCreatedResolvingConflict *>(back.get());
        QVERIFY(resolving);
        QCOMPARE(resolving->getConflictedVersionLocalIDs(), QList<unsigned int>({1, 2}));
        QCOMPARE(resolving->getConflictedVersionGlobalIDs(), QStringList({QStringLiteral("p")}));
    }
    // Make current: a 1000 frame has six own values; the previous version is the cloned one.
    {
        auto *e = new CEventVersionMakeCurrent();
        Holder holder(e);
        e->setClonedVersionLocalID(5);
        e->setClonedVersionGlobalID(QStringLiteral("c"));
        e->setPrevVersionLocalID(6);
        e->setPrevVersionGlobalID(QStringLiteral("p"));
        QByteArray bytes = frameOf(e);
        QVERIFY(bytes.endsWith(fromHex("22 00000006 28 00000002 0070 00")));
        // The number takes 5 bytes and the string "p" 7 (tag, length, one UTF-16 unit), 12
        // together. Cloned and previous values differ (5 and "c", 6 and "p"), so the checks below
        // can tell which pair was used.
        bytes.remove(bytes.size() - 13, 12);
        Holder back = read(withVersion(bytes, 1000));
        auto *current = dynamic_cast<CEventVersionMakeCurrent *>(back.get());
        QVERIFY(current);
        QCOMPARE(current->getPrevVersionLocalID(), 5u);
        QCOMPARE(current->getPrevVersionGlobalID(), QStringLiteral("c"));
        // Written again: a 1001 frame with all eight values.
        QVERIFY(frameOf(current).endsWith(fromHex("22 00000005 28 00000002 0063 00")));
        QCOMPARE(frameOf(current).left(4), fromHex("000003E9"));
    }
    // The version byte handed to deSerializeObject is cut to 8 bits; the full value is
    // what compareVersions recorded.
    {
        Holder sample(makeSample(C_EVENTTYPE_VERSION_CONFLICT_IGNORED));
        Holder back = read(frameOf(sample.get()));
        QCOMPARE(dynamic_cast<AEvent *>(back.get())->getStreamVersion(), 1001u);
        QCOMPARE(int(static_cast<unsigned char>(1001 & 0xFF)), 233);
    }
}

// The record has its own version numbering, 1 to 4, independent of the events' 1000 and up. The
// older frames are written out by hand because the record is written as version 4.
void TestEventSerializer::fileInfoOlderVersions()
{
    // Version 1: file size as an unsigned 32-bit value, ten values up to the archive size.
    const QByteArray v1
        = hex(QByteArray("00000001 41 1C 26 01 26 00 28 00000002 0070 28 00000002 006E 22 00000064"
                         " 22 00000005 ")
            + cTime + " " + cNullTime + " 21 00000003 24 0000000000000002 00");
    Holder back = read(v1);
    auto *info = dynamic_cast<CEventFileInfo *>(back.get());
    QVERIFY(info);
    QCOMPARE(info->getFileSize(), qint64(100));
    // The frame holds 5 in this place, yet the attributes stay 0: the value is consumed to keep
    // the stream in step and not stored.
    QCOMPARE(info->getFileAttributes(), 0u);
    QCOMPARE(info->getPlatform(), 3);
    QCOMPARE(info->getArchiveSize(), qint64(2));
    // Not part of a version 1 frame, so it keeps the default of -1 that a new record has as well.
    // The 2 read just before is the other archive size.
    QCOMPARE(info->getArchiveSizeInBytes(), qint64(-1));
    QVERIFY(info->getFingerPrint().isNull());
    QCOMPARE(info->getFilePermissions(), 0u);
    QCOMPARE(info->getStreamVersion(), 1u);

    // Version 3: the sixth value is read and dropped, the fingerprint is there.
    const QByteArray v3
        = hex(QByteArray("00000003 41 1C 26 00 26 00 28 00000000 28 00000000 24 0000000000000007"
                         " 22 00000009 ")
            + cTime + " " + cTime + " 21 00000000 24 0000000000000001 24 0000000000000400 29 00000001 01 00");
    Holder back3 = read(v3);
    auto *info3 = dynamic_cast<CEventFileInfo *>(back3.get());
    QVERIFY(info3);
    QCOMPARE(info3->getFileSize(), qint64(7));
    QCOMPARE(info3->getFileAttributes(), 0u);
    QCOMPARE(info3->getArchiveSizeInBytes(), qint64(1024));
    QCOMPARE(info3->getFingerPrint(), QByteArray(1, char(1)));
    QCOMPARE(info3->getFilePermissions(), 0u);

    // 5 is one above the record's current version. The outer version alone decides, as the rest of
    // the bytes were accepted a moment ago.
    QCOMPARE(refusal(withVersion(v3, 5)), QByteArray("stream is newer version. need update"));
}

// Contrast with the row "tag without a type" in refused_data(): 23 lies inside the tag group and
// is refused, whereas 00 and 41 lie outside it and count as a value that is absent. Just that one
// byte is consumed, with no length or data after it.
void TestEventSerializer::invalidTagReadsAsEmptyValue()
{
    // The new space name replaced by a byte outside the tag group: the field stays
    // empty and reading goes on with the next byte (the end byte).
    for (char tag : {char(0x00), char(0x41)}) {
        QByteArray bytes = hex(QByteArray("000003E8 41 4A ") + cBase + " 00 00");
        // The second byte from the end is the placeholder for the tag; the last one is the end
        // byte and has to stay 00.
        bytes[bytes.size() - 2] = tag;
        Holder back = read(bytes);
        auto *renamed = dynamic_cast<CEventSpaceRenamed *>(back.get());
        QVERIFY(renamed);
        QVERIFY(renamed->getNewSpaceName().isNull());
    }
}

void TestEventSerializer::writeValueRefusesTypesWithoutTag()
{
    const QList<QVariant> values = {QVariant(qulonglong(1)), QVariant(1.5), QVariant(),
        QVariant(QDate(2020, 1, 1)), QVariant(QVariantList({QVariant(QStringLiteral("x"))}))};
    // The list holding a string belongs here too: a list is writable only if its items are
    // unsigned ints, as the accepted list after the loop shows.
    for (const QVariant &value : values) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        bool refused = false;
        try {
            ASerializeFactory().writeValue(stream, value);
        } catch (CException *e) {
            refused = dynamic_cast<Exceptions::CDeserializeException *>(e)
                && e->getExceptionMessage() == "BaseType is not registered!";
            delete e;
        }
        QVERIFY2(refused, value.typeName() ? value.typeName() : "invalid");
        // Refusal has to come before the first byte goes out. For the list this means that its
        // items are checked ahead of its tag and count; otherwise half a value would be left in
        // the stream.
        QVERIFY(bytes.isEmpty());
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    ASerializeFactory().writeValue(stream, QVariant(QVariantList({QVariant(7u)})));
    QCOMPARE(toHex(bytes),
        QByteArray("2B000000010000000300"
                   "00000007"));
}

// Each row breaks one rule and is otherwise well formed up to that point, so the message names the
// check that fired. When adding a row, make sure that no earlier check catches the input first.
void TestEventSerializer::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("message");

    const QByteArray unknown("Parsed ClassType is not registered!");
    const QByteArray newer("stream is newer version. need update");
    const QByteArray truncated("stream ends inside a class frame");
    const QByteArray tooLong("length or count exceeds the bytes left in the stream");
    const QByteArray endByte("maybe scrambled stream, no class end byte found at end of restore");
    const QByteArray unexpected("nested class frame of an unexpected class");

    QTest::newRow("empty") << QByteArray() << truncated;
    QTest::newRow("version only") << fromHex("000003E8") << truncated;
    // These frames stop right after the class id. They are refused as unregistered and not as
    // truncated, so the id is looked up before any of the body is read.
    for (int id : {0, 29, 52, 57, 58, 61, 68, 71, 77, 254, 255})
        QTest::addRow("class id %d", id) << fromHex("000003E8 41").append(char(id)) << unknown;
    QTest::newRow("newer than the class") << hex(QByteArray("000003EA 41 0D ") + cBase + " 00") << newer;
    // FFFFFFFE is -2. The value -1 is taken by the null frame, which makes this the nearest
    // negative version that is refused as such.
    QTest::newRow("negative version") << hex(QByteArray("FFFFFFFE 41 4A ") + cBase + " 28 00000000 00")
                                      << QByteArray("negative class version");
    QTest::newRow("null frame with end byte 7") << fromHex("FFFFFFFF FF 07") << endByte;
    QTest::newRow("end byte 7") << hex(QByteArray("000003E8 41 4A ") + cBase + " 28 00000000 07") << endByte;
    QTest::newRow("no end byte") << hex(QByteArray("000003E8 41 4A ") + cBase + " 28 00000000") << truncated;
    // The length is even, so the check for odd byte counts cannot be what refuses it.
    QTest::newRow("string longer than the stream")
        << hex(QByteArray("000003E8 41 4A ") + cBase + " 28 7FFFFFFE 0041 00") << tooLong;
    // Three bytes do follow the length, so the value fits into the stream and only its odd size is
    // wrong.
    QTest::newRow("string of odd byte count")
        << hex(QByteArray("000003E8 41 4A ") + cBase + " 28 00000003 004100 00")
        << QByteArray("string byte count is odd");
    // FFFFFFFF would mean a null array; FFFFFFF0 is an ordinary, huge length. Everything before it
    // is a valid record.
    QTest::newRow("byte array longer than the stream")
        << hex("00000004 41 1C 26 00 26 00 28 FFFFFFFF 28 FFFFFFFF 24 0000000000000000 22 00000000"
               " 2A 00000000 FFFFFFFF FF 2A 00000000 FFFFFFFF FF 21 00000000 24 0000000000000000"
               " 24 FFFFFFFFFFFFFFFF 29 FFFFFFF0 00 22 00000000 00")
        << tooLong;
    QTest::newRow("string list count beyond the stream")
        << hex(QByteArray("000003E8 41 16 ") + cBase + " " + cFileBase + " 2C 7FFFFFFF 00") << tooLong;
    // Unlike strings and byte arrays, a list has no null form: FFFFFFFF is taken as a count and
    // refused as too large.
    QTest::newRow("variant list count beyond the stream")
        << hex(QByteArray("000003E8 41 45 ") + cBase + " " + cFileBase + " 2B FFFFFFFF 00") << tooLong;
    // The item has type number 0000000A, a string in Qt's numbering, where 00000003 for unsigned
    // int is required. Its data is complete, so the type alone causes the refusal.
    QTest::newRow("variant list item of another type")
        << hex(QByteArray("000003E8 41 45 ") + cBase + " " + cFileBase
               + " 2B 00000001 0000000A 00 00000000 2C 00000000 00")
        << QByteArray("variant list item is not an unsigned int");
    QTest::newRow("tag without a type") << hex(QByteArray("000003E8 41 4A ") + cBase + " 23 00000000 00")
                                        << QByteArray("BaseType is not registered!");
    // The inner frame is a complete, readable event. It is refused for its class, because this
    // place takes a file record or a null frame.
    QTest::newRow("event with a nested event instead of its file record") << hex(
        QByteArray("000003E8 41 4A 000003E8 41 4A ") + cBase + " 28 00000000 00 " + cBaseRest
        + " 28 00000000 00") << unexpected;
    QTest::newRow("message with an event of another class")
        << hex(QByteArray("000003E8 41 21 000003E8 41 4A ") + cBase
               + " 28 00000000 00 28 00000000 22 00000000 21 00000000 00")
        << unexpected;
    QTest::newRow("message inside a message")
        << hex("000003E8 41 4B 000003E8 41 4B FFFFFFFFFF00 28 00000000 22 00000000 21 00000000 00"
               " 28 00000000 22 00000000 21 00000000 00")
        << unexpected;
}

void TestEventSerializer::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, message);
    QCOMPARE(refusal(bytes), message);
}

void TestEventSerializer::everyTruncationIsRefused()
{
    // A message with an event and a file record, cut at every length.
    Holder sample(makeSample(C_MESSAGETYPE_FOLDER_MOVEDANDRENAMED));
    const QByteArray frame = frameOf(sample.get());
    // Stops one byte short of the full frame, which would be read successfully. Length 0 is
    // included. Cuts fall inside nested frames as well, where the refusal has to pass out through
    // the enclosing object.
    for (int length = 0; length < frame.size(); ++length) {
        const QByteArray result = refusal(frame.left(length));
        QVERIFY2(!result.startsWith("no exception") && !result.startsWith("other exception"),
            qPrintable(QStringLiteral("length %1: %2").arg(length).arg(QString::fromLatin1(result))));
    }
}

// Feeds damaged frames and plain noise to the reader and accepts both outcomes, since a flipped
// bit in a text or number still gives a valid frame. What must not come out is another kind of
// exception.
void TestEventSerializer::corruptedBytesNeverCrash()
{
    // Flipped bits and random bytes: either an object or CDeserializeException, and no
    // leak (the sanitizer build checks that).
    QRandomGenerator random(20240601);
    // Every refused end byte logs a critical line; keep the run readable.
    struct QuietLog
    {
        // The initialiser runs before the constructor body, so the old level is stored before it
        // is changed. The destructor puts it back even when a failed check returns from the test
        // early.
        int level = QVLogGate::level();
        QuietLog() { QVLogGate::setLevel(1); }
        ~QuietLog() { QVLogGate::setLevel(level); }
    } quiet;
    const QList<unsigned char> ids = ASerializeFactory::registeredClassTypes();
    int refusedCount = 0;
    for (unsigned char id : ids) {
        Holder sample(makeSample(id));
        const QByteArray frame = frameOf(sample.get());
        for (int i = 0; i < 40; ++i) {
            QByteArray bytes = frame;
            const int position = int(random.bounded(quint32(bytes.size())));
            // Flips exactly one bit. On the marker 41, flipping 02 gives 43, still in range, while
            // flipping 20 gives 61, which is refused.
            bytes[position] = char(bytes[position] ^ char(1 << random.bounded(8)));
            const QByteArray result = refusal(bytes);
            QVERIFY2(!result.startsWith("other exception"), result.constData());
            if (result != "no exception")
                ++refusedCount;
        }
    }
    for (int i = 0; i < 500; ++i) {
        // Lengths run from 0 to 63, so empty input and input shorter than a frame header occur
        // too.
        QByteArray bytes(int(random.bounded(64)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        QVERIFY(!refusal(bytes).startsWith("other exception"));
    }
    // Guards the test itself: if no flip was ever refused, the damaged bytes would not be reaching
    // the reader's checks.
    QVERIFY(refusedCount > 0);
}

// Replays stored inputs, one per file. Adding a file to the folder is enough to add a case, and
// the file name appears in the failure text.
void TestEventSerializer::fuzzRegressions()
{
    // Every input the fuzzer ever crashed on: now read or refused, nothing else.
    QDir dir(QStringLiteral(QV_EVENT_REGRESSIONS_DIR));
    const QStringList files = dir.entryList(QDir::Files);
    QVERIFY2(!files.isEmpty(), qPrintable(dir.path())); // a wrong folder must not pass unnoticed
    for (const QString &name : files) {
        const QByteArray result = refusal(TestSupport::readFile(dir.filePath(name)));
        QVERIFY2(!result.startsWith("other exception"), qPrintable(name));
    }
}

// Starts the tests with a QCoreApplication, so no display is needed. The include below brings in
// the moc code for the Q_OBJECT class, which is needed because the class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestEventSerializer)
#include "tst_eventserializer.moc"
