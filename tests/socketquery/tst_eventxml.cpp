// Events, client messages and file records as the socket API writes them: one element per
// object, golden texts worked out from the element vocabulary. Local ids never appear;
// file and version ids are combined with their space (and file); a version id without
// its file is completed from the database.
#include "EventsAndMessages/CClientMessages.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileCreated.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CSerializeXmlFactory.h"
#include "QV2Interfaces/ISerializable.h"
#include "QuerySceneSupport.h"
#include "TestSupport.h"

#include <QXmlStreamWriter>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The single-digit milliseconds show the zero padding: 4 ms must come out as ":004", after a
// colon. Fixing the value to UTC keeps the expected texts independent of the time zone of the
// machine.
const QDateTime cStamp(QDate(2026, 12, 28), QTime(1, 2, 3, 4), Qt::UTC);

// An object of our own, for the edge cases no event class shows.
class CProbe : public ISerializable
{
public:
    // The element name follows from this number, not from the C++ class. 200 has no name in the
    // table, so a probe left at the default is written as unknownEvent; edgeCases sets 28 on
    // another probe to get fileInfo.
    unsigned char m_TypeID = 200;
    // Runs in place of a real class's list of values. It must be set before the probe is written,
    // because calling an empty std::function throws.
    std::function<void(CSerializeXmlFactory &)> m_Values;
    QDataStream &serializeObject(QDataStream &stream) override { return stream; }
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char) override { return stream; }
    unsigned char getClassTypeID() const override { return m_TypeID; }
    unsigned int getClassVersion() const override { return 1; }
    int compareVersions(unsigned int) override { return 0; }
    unsigned int getSpaceID() override { return 0; }
    void serializeObjectXml(CSerializeXmlFactory &factory) const override { m_Values(factory); }
};

// Gives the values distinct numbers, so that a mix-up shows in the golden text: archiveSizeInBytes
// is 7 there, while the archive size 9, the attributes 3 and the permissions appear nowhere. The
// caller hands the new object to an event with setFileInfo.
CEventFileInfo *fileInfo()
{
    auto *info = new CEventFileInfo();
    info->setCompressed(true);
    info->setFilePath(QStringLiteral("/docs/"));
    // The ampersand has to reach the XML escaped, as "a &amp; b.txt".
    info->setFileName(QStringLiteral("a & b.txt"));
    info->setFileSize(12);
    info->setFileAttributes(3);
    info->setFileTimeStamp(cStamp);
    // One millisecond later than the file time stamp, so 005 against 004 tells the two attributes
    // apart.
    info->setModificationTimeStamp(cStamp.addMSecs(1));
    info->setArchiveSize(9);
    info->setArchiveSizeInBytes(7);
    // The explicit length makes this two raw bytes; they are written as the lowercase hex text
    // "ab01".
    info->setFingerPrint(QByteArray("\xab\x01", 2));
    info->setFilePermissions(0644);
    return info;
}

// Fills what the events share. Of these values the goldens show only the creator device, the time
// stamp, the global space and the global user; the space number 4, the event id 77, the platform
// and the creator type must stay invisible. The space is a parameter because blobDownloaded varies
// it.
void fillBase(AEvent &event, const QString &space)
{
    event.setSpaceID(4);
    event.setEventID(77);
    event.setPlatform(2);
    event.setEventTimeStamp(cStamp);
    event.setGlobalCreatorID(QStringLiteral("DEV"));
    event.setGlobalSpaceID(space);
    event.setGlobalUserID(QStringLiteral("U1"));
    event.setCreatorType(1);
}

} // namespace

// Qt Test calls the private slots by itself: initTestCase first, cleanupTestCase last, and
// blobDownloaded once for each row that blobDownloaded_data adds. Renaming a slot of such a pair
// breaks the link between them.
class TstEventXml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void nameTable();
    void fileCreated();
    void nullObject();
    void folderMoved();
    void clientMessage();
    void versionIds();
    void userJoinedPersonalData();
    void blobDownloaded_data();
    void blobDownloaded();
    void edgeCases();

private:
    // The element the factory writes for `object`, auto-formatted as the envelope does.
    QString write(const ISerializable *object, bool personal = false, CDBAPI *dataBase = nullptr);

    // Lives from initTestCase to cleanupTestCase. Only blobDownloaded takes a database from it;
    // the other tests write with a null database.
    std::unique_ptr<QueryScene::CScene> m_Scene;
};

// Returns the bare element, without an XML declaration, since no document is started on the
// writer. A null object gives an empty string. By default personal data is off and there is no
// database to complete ids from.
QString TstEventXml::write(const ISerializable *object, bool personal, CDBAPI *dataBase)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    CSerializeXmlFactory factory(writer, dataBase);
    // Has to come before writeToXmlStream, which produces the whole element in one call.
    factory.setPersonalDataAllowed(personal);
    factory.writeToXmlStream(object);
    // The writer starts a new line before an element; inside the envelope that line belongs there.
    QString text = QString::fromUtf8(out);
    if (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    return text;
}

void TstEventXml::initTestCase()
{
    m_Scene = std::make_unique<QueryScene::CScene>("eventxml");
    // When this fails, Qt Test skips the test functions, so none of them meets an unusable scene.
    QVERIFY(m_Scene->isValid());
}

void TstEventXml::cleanupTestCase()
{
    m_Scene.reset();
}

void TstEventXml::nameTable()
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    // Constructed only so that a factory exists before the static table is read.
    CSerializeXmlFactory first(writer, nullptr);
    const QMap<unsigned char, QString> names = CSerializeXmlFactory::eventNames();
    // Ids 1 to 76 without 29 make 75 names. Adding or dropping an event name means changing this
    // number too.
    QCOMPARE(names.size(), 75);
    // The ids around the named ones: 0 lies below the first, 29 is the gap between 28 and 30, 77
    // follows the last, and 255 is the largest value the type holds.
    for (int id : {0, 29, 77, 255})
        QCOMPARE(CSerializeXmlFactory::elementName(static_cast<unsigned char>(id)),
            QStringLiteral("unknownEvent"));
    QCOMPARE(names.value(1), QStringLiteral("fileCreated"));
    QCOMPARE(names.value(28), QStringLiteral("fileInfo"));
    QCOMPARE(names.value(30), QStringLiteral("messageFileCreated"));
    QCOMPARE(names.value(53), QStringLiteral("messageFirstFileCreated"));
    QCOMPARE(names.value(73), QStringLiteral("messageUpdateSpaceversion"));
    QCOMPARE(names.value(76), QStringLiteral("fileDeletedLocally"));
    // A second factory finds the table filled.
    CSerializeXmlFactory second(writer, nullptr);
    // Compares keys and names, so a second construction may neither add to the table nor alter it.
    QCOMPARE(CSerializeXmlFactory::eventNames(), names);
}

void TstEventXml::fileCreated()
{
    auto *event = new CEventFileCreated();
    fillBase(*event, QStringLiteral("S1"));
    event->setFileInfo(fileInfo());
    // This id and the parent's 6 below are local and must not show up in the text; the global "F1"
    // and "D1" appear instead, each joined with the space, as in "F1-S1".
    event->setLocalID(5);
    event->setGlobalID(QStringLiteral("F1"));
    event->setParentGlobalID(QStringLiteral("D1"));
    event->setLocalParentID(6);
    event->setArchived(false);
    // Attributes come in groups, the event's own first and the common ones last, each group sorted
    // by name. The file record follows as a child element. Its crypted="false" was not set by
    // fileInfo() and is the default.
    QCOMPARE(write(event),
        QStringLiteral(
            "<fileCreated archived=\"false\" fileId=\"F1-S1\" parentId=\"D1-S1\" creatorDeviceId=\"DEV\" "
            "eventTimeStamp=\"2026-12-28 01:02:03:004\" spaceId=\"S1\" userId=\"U1\">\n"
            "    <fileInfo archiveSizeInBytes=\"7\" compressed=\"true\" crypted=\"false\" "
            "fileName=\"a &amp; b.txt\" filePath=\"/docs/\" fileSize=\"12\" "
            "fileTimeStamp=\"2026-12-28 01:02:03:004\" fingerPrintMD5=\"ab01\" "
            "modificationTimeStamp=\"2026-12-28 01:02:03:005\"/>\n"
            "</fileCreated>"));
    IGuardedEmit::deleteEvent(event);
}

void TstEventXml::nullObject()
{
    // Null must yield no output at all, not even an empty element.
    QCOMPARE(write(nullptr), QString());
}

void TstEventXml::folderMoved()
{
    auto *event = new CEventFolderMoved();
    fillBase(*event, QStringLiteral("S1"));
    event->setGlobalID(QStringLiteral("D2"));
    event->setParentGlobalID(QStringLiteral("D1"));
    event->setNewPath(QStringLiteral("/new/"));
    event->setTargetParentGlobalID(QStringLiteral("D9"));
    // Both getters give access to the event's own lists, so appending here fills the event. The
    // local list must leave no trace, not even an empty element.
    event->getLocalFileIDs() << 1 << 2;
    // The empty id sits in the middle on purpose: F2 after it must still be written, so the entry
    // is skipped without ending the list.
    event->getGlobalFileIDs() << QStringLiteral("F1") << QString() << QStringLiteral("F2");
    // Has to exist before write() is called, because the message checked below is logged during
    // writing.
    TestSupport::LogCapture log;
    QCOMPARE(write(event),
        QStringLiteral(
            "<folderMoved newPath=\"/new/\" targetParentFileId=\"D9-S1\" fileId=\"D2-S1\" "
            "parentId=\"D1-S1\" creatorDeviceId=\"DEV\" eventTimeStamp=\"2026-12-28 01:02:03:004\" "
            "spaceId=\"S1\" userId=\"U1\">\n"
            "    <globalFileIDs>\n"
            "        <entry data=\"F1-S1\"/>\n"
            "        <entry data=\"F2-S1\"/>\n"
            "    </globalFileIDs>\n"
            "</folderMoved>"));
    // The empty item is named in the log and left out.
    QVERIFY2(log.contains(QStringLiteral("globalID not complete key=")), qPrintable(log.text()));
    IGuardedEmit::deleteEvent(event);
}

void TstEventXml::clientMessage()
{
    auto *event = new CEventFileCreated();
    fillBase(*event, QStringLiteral("S1"));
    event->setGlobalID(QStringLiteral("F1"));
    event->setArchived(true);
    auto *message = new CClientMessageFileCreated();
    message->setRelatedEvent(event);
    // Unlike the ids of the event, this one is written unchanged, with no space appended.
    message->setExtendedGlobalID(QStringLiteral("F1_3"));
    message->setBlobFlag(1);
    // relatedSpace="0" is a default, as the test sets no such value. The related event is nested
    // as a complete element with its common attributes. It has no parentId, since no parent was
    // set: an unset id leaves out its attribute.
    QCOMPARE(write(message),
        QStringLiteral("<messageFileCreated blobFlag=\"1\" extendedGlobalId=\"F1_3\" relatedSpace=\"0\">\n"
                       "    <fileCreated archived=\"true\" fileId=\"F1-S1\" creatorDeviceId=\"DEV\" "
                       "eventTimeStamp=\"2026-12-28 01:02:03:004\" spaceId=\"S1\" userId=\"U1\"/>\n"
                       "</messageFileCreated>"));
    // The event was handed over with setRelatedEvent, so there is no deleteEvent call for it here,
    // unlike in the other tests.
    delete message;
}

void TstEventXml::versionIds()
{
    // A version event's ids carry its file; the first version of a new file names the file
    // and the space, in that order, after its own id.
    auto *event = new CEventFirstFileCreated();
    fillBase(*event, QStringLiteral("S1"));
    event->setGlobalID(QStringLiteral("F1"));
    // The same id as the event's own, which is why versionId reads "F1-F1-S1": own id, file,
    // space. The related version "V1" becomes "V1-F1-S1" in the same way, and the local version id
    // 8 is not written.
    event->setRelatedFileGlobalID(QStringLiteral("F1"));
    event->setParentGlobalID(QStringLiteral("D1"));
    event->setRelatedVersionGlobalID(QStringLiteral("V1"));
    event->setRelatedVersionLocalID(8);
    event->setPrevVersionGlobalID(QStringLiteral("V0"));
    QCOMPARE(write(event),
        QStringLiteral("<firstFileCreated relatedVersionId=\"V1-F1-S1\" prevVersionId=\"V0-F1-S1\" "
                       "versionId=\"F1-F1-S1\" archived=\"false\" fileId=\"F1-S1\" parentFileId=\"D1-S1\" "
                       "creatorDeviceId=\"DEV\" eventTimeStamp=\"2026-12-28 01:02:03:004\" spaceId=\"S1\" "
                       "userId=\"U1\"/>"));
    IGuardedEmit::deleteEvent(event);
}

void TstEventXml::userJoinedPersonalData()
{
    auto *event = new CEventUserJoined();
    fillBase(*event, QStringLiteral("S1"));
    event->setUserName(QStringLiteral("alice"));
    event->setRegServerName(QStringLiteral("reg"));
    // Does not replace the "U1" that fillBase set through AEvent: the golden shows both, "UA" as
    // globalUserId and "U1" as userId.
    event->setGlobalUserID(QStringLiteral("UA"));
    event->setGlobalDeviceID(QStringLiteral("DA1"));
    event->setRegServerUserID(5);
    event->setRegServerDeviceID(6);
    event->setLocalUserID(11);
    event->setFirstName(QStringLiteral("Alice"));
    event->setLastName(QStringLiteral("Liddell"));
    event->setEMail(QStringLiteral("alice@example.org"));
    event->setRegistrationEMail(QStringLiteral("a@example.org"));
    event->setDeviceName(QStringLiteral("laptop"));
    event->setDeviceStatus(0);
    // The two flags combine to 3 and are written as that number.
    event->setUserType(CRightMap::ERightFlags(1 | 2));
    // The expected text is split at the place where the four personal attributes belong, so both
    // cases share the rest.
    const QString common = QStringLiteral("deviceStatus=\"0\" ");
    const QString tail
        = QStringLiteral("ueviceName=\"laptop\" userType=\"3\" globalDeviceId=\"DA1\" "
                         "globalUserId=\"UA\" regServerDeviceId=\"6\" regServerName=\"reg\" "
                         "regServerUserId=\"5\" userName=\"alice\" creatorDeviceId=\"DEV\" "
                         "eventTimeStamp=\"2026-12-28 01:02:03:004\" spaceId=\"S1\" userId=\"U1\"/>");
    // Towards a peer that is not the user himself the person stays out.
    auto parts = [](const QString &xml) { return xml.split(QStringLiteral("\" ")); };
    // Splitting at the end of each attribute makes a mismatch point to one attribute rather than
    // to a long line; the order still counts. The e-mail addresses and the first and last name are
    // absent, while user name and device name stay.
    QCOMPARE(parts(write(event, false)), parts(QStringLiteral("<userJoined ") + common + tail));
    QCOMPARE(write(event, true),
        QStringLiteral("<userJoined ") + common
            + QStringLiteral("eMail=\"alice@example.org\" firstName=\"Alice\" lastName=\"Liddell\" "
                             "registrationEMail=\"a@example.org\" ")
            + tail);
    IGuardedEmit::deleteEvent(event);
}

void TstEventXml::blobDownloaded_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("withDataBase");
    QTest::addColumn<QString>("versionAttribute");
    QTest::addColumn<QString>("logged");
    // The event holds only "V1" and the space; "F1" can only come from the database. The expected
    // attribute ends with a blank because it is pasted in front of the next one.
    QTest::newRow("file found in the database") << "SPACEA"
                                                << "V1" << true << "versionId=\"V1-F1-SPACEA\" "
                                                << "";
    // The failed lookup costs only this attribute; the rest of the element is still written, and
    // the log names the lookup.
    QTest::newRow("version the database does not know") << "SPACEA"
                                                        << "V404" << true << ""
                                                        << "getGlobalFileIDByGlobalVersionID";
    // Here, and without a database, the attribute is dropped without a complaint in the log.
    QTest::newRow("space not in the model") << "S4"
                                            << "VZ" << true << ""
                                            << "";
    QTest::newRow("no database") << "SPACEA"
                                 << "V1" << false << ""
                                 << "";
    QTest::newRow("no version id") << "SPACEA"
                                   << "" << true << ""
                                   << "globalID not complete key=";
}

void TstEventXml::blobDownloaded()
{
    QFETCH(QString, space);
    QFETCH(QString, version);
    QFETCH(bool, withDataBase);
    QFETCH(QString, versionAttribute);
    QFETCH(QString, logged);
    auto *event = new CEventDownloadFinished();
    fillBase(*event, space);
    // For this event the global id is a version id. No file id is set, which is what forces the
    // lookup.
    event->setGlobalID(version);
    TestSupport::LogCapture log;
    const QString xml = write(event, false, withDataBase ? m_Scene->dataBase() : nullptr);
    // arg() applies to the second literal only, so the pasted attribute is not searched for place
    // markers.
    QCOMPARE(xml,
        QStringLiteral("<blobDownloaded ") + versionAttribute
            + QStringLiteral(
                "creatorDeviceId=\"DEV\" eventTimeStamp=\"2026-12-28 01:02:03:004\" spaceId=\"%1\" "
                "userId=\"U1\"/>")
                  .arg(space));
    // An empty column demands the absence of these two phrases, not an empty log; other messages
    // are allowed.
    if (logged.isEmpty())
        QVERIFY2(!log.contains(QStringLiteral("Failed")) && !log.contains(QStringLiteral("not complete")),
            qPrintable(log.text()));
    else
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
    IGuardedEmit::deleteEvent(event);
}

void TstEventXml::edgeCases()
{
    CProbe nested;
    nested.m_TypeID = 28;
    nested.m_Values = [](CSerializeXmlFactory &f) {
        f.writeValue(QStringLiteral("x"), QVariant(1), CSerializeXmlFactory::eAttrNone, QString(), QString());
    };
    CProbe probe;
    // Holds nested by reference, so nested must outlive every write of probe; both live until the
    // end of the test.
    probe.m_Values = [&nested](CSerializeXmlFactory &f) {
        const QString none;
        f.writeValue(QStringLiteral("twice"), QVariant(1), CSerializeXmlFactory::eAttrNone, none, none);
        // The second value under the same name replaces the first: the golden has twice="2" once,
        // where a repeated attribute would be invalid XML.
        f.writeValue(QStringLiteral("twice"), QVariant(2), CSerializeXmlFactory::eAttrNone, none, none);
        // The cast comes before the shift because 1 << 40 does not fit an int. The 64-bit value
        // has no attribute in the golden, whereas the int -3 below is written.
        f.writeValue(
            QStringLiteral("big"), QVariant(quint64(1) << 40), CSerializeXmlFactory::eAttrNone, none, none);
        // An empty byte array, like the invalid time below, keeps its attribute with an empty
        // value. An incomplete id, in contrast, loses its attribute.
        f.writeValue(
            QStringLiteral("bytes"), QVariant(QByteArray()), CSerializeXmlFactory::eAttrNone, none, none);
        f.writeValue(
            QStringLiteral("when"), QVariant(QDateTime()), CSerializeXmlFactory::eAttrNone, none, none);
        // The local-id flag does not suppress a byte array: it is written as hex "01". The list
        // localFileIDs below has the same flag and is left out entirely.
        f.writeValue(QStringLiteral("localBytes"), QVariant(QByteArray("\x01", 1)),
            CSerializeXmlFactory::eAttrLocalFileID, none, none);
        // Sorting is by character code, so the capital M puts this name ahead of "bytes".
        f.writeValue(QStringLiteral("MetaId"), QVariant(QStringLiteral("m")), CSerializeXmlFactory::eAttrNone,
            none, none);
        f.writeValue(QStringLiteral("negative"), QVariant(-3), CSerializeXmlFactory::eAttrNone, none, none);
        // An empty list still produces its element, <names/>.
        f.writeValue(
            QStringLiteral("names"), QVariant(QStringList()), CSerializeXmlFactory::eAttrNone, none, none);
        f.writeValue(QStringLiteral("localFileIDs"), QVariant(QVariantList {1, 2}),
            CSerializeXmlFactory::eAttrLocalFileID, none, none);
        f.writeValue(QStringLiteral("numbers"), QVariant(QVariantList {1, -2}),
            CSerializeXmlFactory::eAttrNone, none, none);
        // No space comes with the id, so it cannot be completed: the attribute is left out and the
        // log says so.
        f.writeValue(QStringLiteral("fileNoSpace"), QVariant(QStringLiteral("F1")),
            CSerializeXmlFactory::eAttrGlobalFileID, none, none);
        f.writeValue(
            QStringLiteral("spaceID"), QVariant(4u), CSerializeXmlFactory::eAttrLocalSpaceID, none, none);
        // Passed in after the lists, yet the golden has its element ahead of them.
        f.writeQVClass(&nested);
        f.writeQVClass(nullptr);
    };
    TestSupport::LogCapture log;
    QCOMPARE(write(&probe),
        QStringLiteral(
            "<unknownEvent MetaId=\"m\" bytes=\"\" localBytes=\"01\" negative=\"-3\" twice=\"2\" when=\"\">\n"
            "    <fileInfo x=\"1\"/>\n"
            "    <names/>\n"
            "    <numbers>\n"
            "        <entry data=\"1\"/>\n"
            "        <entry data=\"-2\"/>\n"
            "    </numbers>\n"
            "</unknownEvent>"));
    QVERIFY2(log.contains(QStringLiteral("globalID not complete key=")), qPrintable(log.text()));
    QVERIFY2(log.contains(QStringLiteral("values of a type that is not written: 1")), qPrintable(log.text()));
    // With nothing open, values and closings do nothing.
    QByteArray out;
    // Set up by hand because write() cannot make calls outside an object. Auto-formatting is off
    // by default, so there is no line break to strip.
    QXmlStreamWriter writer(&out);
    CSerializeXmlFactory factory(writer, nullptr);
    factory.writeEndParent();
    factory.writeValue(
        QStringLiteral("lost"), QVariant(1), CSerializeXmlFactory::eAttrNone, QString(), QString());
    // Shows that the stray calls left no state behind: "lost" does not turn up in the next
    // element, which is opened and closed normally.
    factory.writeToXmlStream(&nested);
    QCOMPARE(QString::fromUtf8(out), QStringLiteral("<fileInfo x=\"1\"/>"));
}

// The moc include has to stay below the class, because the generated code needs its full
// definition.
QTEST_MAIN(TstEventXml)
#include "tst_eventxml.moc"
