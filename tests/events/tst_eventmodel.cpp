// What events and client messages do besides their bytes: defaults, copies, local
// data, id lists, the XML hand-over and the message factory.

#include "EventSamples.h"
#include "RecordingXmlFactory.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"

#include <QtTest>

using namespace EventSamples;

namespace {

// Takes over the caller's one reference to a counted event. At scope end the Releaser runs, not a
// plain delete, so a test that raises the count with onEmitting has to lower it again first.
template <class T> std::unique_ptr<T, IGuardedEmit::Releaser> hold(T *event)
{
    return std::unique_ptr<T, IGuardedEmit::Releaser>(event);
}

// The id must belong to T or to a class derived from it: for another class the cast gives null, as
// does an id makeSample does not know. Tests that walk a table of ids check for null first.
template <class T> std::unique_ptr<T, IGuardedEmit::Releaser> sample(unsigned char id)
{
    T *event = dynamic_cast<T *>(makeSample(id));
    return std::unique_ptr<T, IGuardedEmit::Releaser>(event);
}

// Calls serializeObjectXml directly, not writeQVClass, so the outer object gets no class and
// endclass lines; these surround nested objects, such as a file record or a message's event.
QStringList xmlOf(const ISerializable *object)
{
    RecordingXmlFactory factory;
    object->serializeObjectXml(factory);
    return factory.calls;
}

// The event base's eight values as the recorder writes them (global space "space-1").
const QStringList cBaseXml = {QStringLiteral("spaceID 3 uint"), QStringLiteral("eventID 1 uint"),
    QStringLiteral("platform 1 int"), QStringLiteral("eventTimeStamp 0 QDateTime"),
    QStringLiteral("creatorDeviceId 0 QString"), QStringLiteral("spaceId 6 QString"),
    QStringLiteral("userId 0 QString"), QStringLiteral("creatorType 1 int")};

// Expected lines of the file event base for a sample from fillFileBase. 255 is the type id AEvent
// answers. The number after a name is the attribute kind, and q1 is the global space id "space-1"
// that qualifies the file's global ids.
QStringList fileBaseXml(bool withRecord)
{
    QStringList lines = {QStringLiteral("parent 255")};
    // The record comes between the opening parent line and the base's own values. Without a record
    // there is no class line, since the recorder's writeQVClass returns at once on null.
    if (withRecord) {
        lines << QStringLiteral("class 28") << QStringLiteral("compressed 0 bool")
              << QStringLiteral("crypted 0 bool") << QStringLiteral("filePath 0 QString")
              << QStringLiteral("fileName 0 QString") << QStringLiteral("fileSize 0 qlonglong")
              << QStringLiteral("fileAttributes 1 uint") << QStringLiteral("fileTimeStamp 0 QDateTime")
              << QStringLiteral("modificationTimeStamp 0 QDateTime") << QStringLiteral("platform 1 int")
              << QStringLiteral("archiveSize 1 qlonglong") << QStringLiteral("archiveSizeInBytes 0 qlonglong")
              << QStringLiteral("fingerPrintMD5 0 QByteArray") << QStringLiteral("filePermissions 1 uint")
              << QStringLiteral("endclass");
    }
    // The end line closes the event base, so the four lines after it are values of the file base
    // itself.
    lines << cBaseXml << QStringLiteral("end") << QStringLiteral("localID 4 uint")
          << QStringLiteral("fileId 7 QString q1=space-1") << QStringLiteral("parentId 13 QString q1=space-1")
          << QStringLiteral("parentLocalID 10 uint");
    return lines;
}

// Catches a thrown C string and nothing else; another exception passes through to Qt Test. No
// throw gives an empty array, which fails the callers' comparison with a text.
QByteArray refusalOfTypeId(ISerializable *object)
{
    try {
        object->getClassTypeID();
    } catch (const char *text) {
        return QByteArray(text);
    }
    return QByteArray();
}

} // namespace

// Qt Test calls initTestCase first, then the test slots in the order of their declaration, with
// the rows of the matching _data slot where there is one. The tests share the global device id and
// m_Home but build their own events, so none needs another to have run before it.
class TestEventModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newEventDefaults();
    void copyEvent_data();
    void copyEvent();
    void resetLocalData();
    void idLists();
    void deletedFinallyAndLocally();
    void sameFormDifferentTypeID_data();
    void sameFormDifferentTypeID();
    void renamedFolderListsStayInMemory();
    void versionMetaOrder();
    void rightsKeepTheirBits();
    void spaceErrorTexts();
    void familyBases();
    void xmlHandOver_data();
    void xmlHandOver();
    void extendGlobalID_data();
    void extendGlobalID();
    void messageFactory_data();
    void messageFactory();
    void messageBlobAndVersion_data();
    void messageBlobAndVersion();
    void messageOwnsItsEventReference();
    void messageCopy();
    void messageBaseClasses();

private:
    // A member, so the directory lives as long as the test object and HOME, set from it, stays
    // valid through the run.
    TestSupport::TempDir m_Home;
};

void TestEventModel::initTestCase()
{
    // HOME comes before the call of QV2GlobalData(), so whatever reads it from then on sees the
    // temporary directory and not the user's own. The device id set next is the creator id
    // newEventDefaults expects.
    qputenv("HOME", m_Home.path().toLocal8Bit());
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("this-device"));
}

// The constructor reads the clock, so the time cannot be compared with a constant; it has to lie
// between two readings taken around the construction.
void TestEventModel::newEventDefaults()
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    auto event = hold(new CEventFileModified());
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QVERIFY(event->getEventTimeStamp() >= before && event->getEventTimeStamp() <= after);
    QCOMPARE(event->getEventTimeStamp().timeSpec(), Qt::UTC);
    QCOMPARE(event->getGlobalCreatorID(), QStringLiteral("this-device"));
    // Empty but not null: QString tells the two apart and QDataStream writes them differently, so
    // swapping one for the other could alter the bytes of a new event.
    QVERIFY(!event->getGlobalSpaceID().isNull() && event->getGlobalSpaceID().isEmpty());
    QVERIFY(!event->getGlobalUserID().isNull() && event->getGlobalUserID().isEmpty());
    QCOMPARE(int(event->getCreatorType()), 0);
    QCOMPARE(event->getStreamVersion(), 0u);
    QCOMPARE(event->getConnectionCount(), 1);
    QVERIFY(event->getFileInfo() == nullptr);
    // Its data starts with the null frame of the absent file record.
    QCOMPARE(toHex(frameOf(event.get()).mid(6, 6)), QByteArray("FFFFFFFFFF00"));
}

// 61, 68 and 71 can stand here although the reader refuses them, because the test compares written
// frames and reads none back.
void TestEventModel::copyEvent_data()
{
    QTest::addColumn<int>("classTypeID");
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
             27, 59, 60, 61, 62, 64, 66, 68, 69, 71, 72, 74, 76})
        QTest::addRow("class %d", id) << id;
}

// A copy must start with one reference and no parent, have the same frame as its source and be
// independent of it. The frame stands in for comparing fields, so a field that is not written
// needs its own check, as deletedFinallyAndLocally does for the delete time.
void TestEventModel::copyEvent()
{
    QFETCH(int, classTypeID);
    auto source = sample<AEvent>(static_cast<unsigned char>(classTypeID));
    QVERIFY(source);
    source->onEmitting(2); // shared with two receivers: the copy still starts at 1
    auto copy = hold(dynamic_cast<AEvent *>(source->copyEvent()));
    QVERIFY(copy);
    QCOMPARE(copy->getConnectionCount(), 1);
    QCOMPARE(source->getConnectionCount(), 3);
    QVERIFY(copy->parent() == nullptr);
    QCOMPARE(int(copy->getClassTypeID()), classTypeID);
    QCOMPARE(toHex(frameOf(copy.get())), toHex(frameOf(source.get())));
    // Where there is a record, the pointers must differ and the bytes agree: a deep copy.
    if (source->getFileInfo()) {
        QVERIFY(copy->getFileInfo() != source->getFileInfo());
        QCOMPARE(frameOf(copy->getFileInfo()), frameOf(source->getFileInfo()));
    }
    // Independent: changing the copy leaves the source as it was.
    const QByteArray sourceBytes = frameOf(source.get());
    copy->setSpaceID(999);
    // A record shared by both events would not show through the space id, so a field inside it is
    // changed as well. void() gives the empty branch the same type as the setter call.
    copy->getFileInfo() ? copy->getFileInfo()->setFileName(QStringLiteral("other")) : void();
    QCOMPARE(frameOf(source.get()), sourceBytes);
    // Takes back the two references added above, 3 to 1, so that the Releaser gives back the last
    // one.
    source->onEmitting(-2);
}

// The reset clears the ids of the event's own file or member, while ids of targets and related
// files mostly stay; these checks fix which is which. Of a moved file, 11 and 12 become 0 while
// the target parent keeps 32.
void TestEventModel::resetLocalData()
{
    // The event base changes none of its fields.
    {
        auto event = sample<AEvent>(C_EVENTTYPE_SPACE_RENAME);
        const QByteArray before = frameOf(event.get());
        event->resetLocalData();
        QCOMPARE(frameOf(event.get()), before);
    }
    // File events clear the file's local ids and keep everything else.
    {
        auto moved = sample<CEventFileMoved>(C_EVENTTYPE_FILE_MOVED);
        const QByteArray record = frameOf(moved->getFileInfo());
        moved->resetLocalData();
        QCOMPARE(moved->getLocalID(), 0u);
        QCOMPARE(moved->getLocalParentID(), 0u);
        QCOMPARE(moved->getTargetLocalParentID(), 32u);
        QCOMPARE(moved->getGlobalID(), QStringLiteral("file-g"));
        QCOMPARE(moved->getSpaceID(), 7u);
        QCOMPARE(frameOf(moved->getFileInfo()), record);
    }
    {
        auto folder = sample<CEventFolderMoved>(C_EVENTTYPE_FOLDER_MOVED);
        folder->resetLocalData();
        QCOMPARE(folder->getLocalID(), 0u);
        QCOMPARE(folder->getLocalFileIDs(), QList<unsigned int>({5, 6}));
        QCOMPARE(folder->getTargetLocalParentID(), 34u);
    }
    {
        auto version = sample<CEventVersionCreated>(C_EVENTTYPE_VERSION_CREATED);
        version->resetLocalData();
        QCOMPARE(version->getLocalID(), 0u);
        QCOMPARE(version->getLocalParentID(), 0u);
        QCOMPARE(version->getRelatedFileLocalID(), 51u);
        QCOMPARE(version->getPrevVersionLocalID(), 52u);
    }
    // A first-file event leaves the device without any local id of this device.
    {
        auto first = sample<CEventFirstFileCreated>(C_EVENTTYPE_FIRST_FILE_CREATED);
        first->resetLocalData();
        // It was 55 in the sample. This class clears its related version's local id too, whereas
        // the version created event above keeps its related ids 51 and 52.
        QCOMPARE(first->getRelatedVersionLocalID(), 0u);
        QCOMPARE(first->getLocalID(), 0u);
        QCOMPARE(first->getLocalParentID(), 0u);
        QCOMPARE(first->getRelatedVersionGlobalID(), QStringLiteral("rel-version-g"));
    }
    // Member events clear the local user id; a rights change keeps its local target.
    {
        auto rights = sample<CEventUserRightsChanged>(C_EVENTTYPE_USER_RIGHTS_CHANGED);
        rights->resetLocalData();
        QCOMPARE(rights->getLocalUserID(), 0);
        QCOMPARE(rights->getTargetUserID(), 41u);
        QCOMPARE(rights->getUserName(), QStringLiteral("alice"));
    }
}

// The lists keep ids in the order of first arrival and drop repeats. The two list setters used
// here add to what is there instead of replacing it, so a caller who wants a new list must clear
// the old one first.
void TestEventModel::idLists()
{
    auto finally = hold(new CEventFileDeletedFinally());
    finally->addGlobalID(QStringLiteral("a"));
    finally->addGlobalID(QStringLiteral("a"));
    finally->setGlobalVersionIDs({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
    // "a" was there first, so b, a, b adds just "b" and the order is a, b; replacing the list
    // would have given b, a.
    QCOMPARE(finally->getGlobalVersionIDs(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

    auto recovered = hold(new CEventFileRecoveredFromTrash());
    recovered->addTargetParentLocalIDs({5, 7, 5});
    QCOMPARE(recovered->getTargetParentLocalIDs(), QList<unsigned int>({5, 7}));
    Holder back(ASerializeFactory().readFromByteArray(frameOf(recovered.get())));
    QCOMPARE(dynamic_cast<CEventFileRecoveredFromTrash *>(back.get())->getTargetParentLocalIDs(),
        QList<unsigned int>({5, 7}));
    recovered->clearTargetParentLocalIDs();
    QVERIFY(recovered->getTargetParentLocalIDs().isEmpty());

    auto current = hold(new CEventVersionMakeCurrent());
    current->setConflictedVersionLocalIDs({4, 5});
    current->setConflictedVersionLocalIDs({3, 4});
    // The second call brings 3 and 4; 4 is known, so 3 goes to the end: 4, 5, 3.
    QCOMPARE(current->getConflictedVersionLocalIDs(), QList<unsigned int>({4, 5, 3}));
    current->addConflictedVersionGlobalID(QStringLiteral("x"));
    current->addConflictedVersionGlobalID(QStringLiteral("x"));
    QCOMPARE(current->getConflictedVersionGlobalIDs(), QStringList({QStringLiteral("x")}));
    // Local and global lists are emptied separately, so the one global id is still there
    // afterwards.
    current->resetConflictedVersionLocalIDs();
    QVERIFY(current->getConflictedVersionLocalIDs().isEmpty());
    QCOMPARE(current->getConflictedVersionGlobalIDs().size(), 1);

    auto deleted = hold(new CEventFolderDeleted());
    deleted->addLocalIDs({3, 4, 3});
    deleted->addGlobalID(QStringLiteral("g"));
    deleted->addGlobalID(QStringLiteral("g"));
    QCOMPARE(deleted->getLocalFileIDs(), QList<unsigned int>({3, 4}));
    QCOMPARE(deleted->getGlobalFileIDs().size(), 1);

    // A copy's lists are its own.
    auto copy = hold(dynamic_cast<CEventFolderDeleted *>(deleted->copyEvent()));
    copy->addLocalID(9);
    QCOMPARE(deleted->getLocalFileIDs().size(), 2);
}

// The delete time of this class is kept in memory but not written: it survives copyEvent and comes
// back null from the reader. The second half shows that two classes share one layout, by patching
// a single byte of the frame.
void TestEventModel::deletedFinallyAndLocally()
{
    auto finally = sample<CEventFileDeletedFinally>(C_EVENTTYPE_FILE_DELETED_FINALLY);
    finally->setDeleteTimeStamp(fixedTime());
    Holder back(ASerializeFactory().readFromByteArray(frameOf(finally.get())));
    auto *read = dynamic_cast<CEventFileDeletedFinally *>(back.get());
    QVERIFY(read);
    QVERIFY(read->getDeleteTimeStamp().isNull());
    QCOMPARE(read->getGlobalVersionIDs(), finally->getGlobalVersionIDs());
    auto copy = hold(finally->copyEvent());
    QCOMPARE(copy->getDeleteTimeStamp(), fixedTime());

    // A deleted-locally event: type 76, version 1000, otherwise the deleted-finally bytes.
    auto locally = hold(new CEventFileDeletedLocally());
    fillEventBase(locally.get());
    locally->setGlobalVersionIDs(finally->getGlobalVersionIDs());
    auto same = hold(new CEventFileDeletedFinally());
    fillEventBase(same.get());
    same->setGlobalVersionIDs(finally->getGlobalVersionIDs());
    QByteArray localBytes = frameOf(locally.get());
    QCOMPARE(int(uchar(localBytes.at(5))), 76);
    // 3E8 is 1000, the class version, written with the most significant byte first.
    QCOMPARE(localBytes.left(4), fromHex("000003E8"));
    // Byte 5 is the type id. With 76 replaced by 22, the comparison covers the version and the
    // whole data.
    localBytes[5] = char(22);
    QCOMPARE(localBytes, frameOf(same.get()));
}

void TestEventModel::sameFormDifferentTypeID_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("version deleted / file deleted") << 21 << 2;
    QTest::newRow("upload / download finished") << 60 << 59;
}

// Starts from new objects of the reader, not from makeSample, whose values differ between the
// classes: a deleted version gets three days and a deleted file one. fillEventBase then replaces
// the creation times, which the constructors take from the clock.
void TestEventModel::sameFormDifferentTypeID()
{
    QFETCH(int, a);
    QFETCH(int, b);
    Holder first(ASerializeFactory::createClassInstance(uchar(a)));
    Holder second(ASerializeFactory::createClassInstance(uchar(b)));
    for (ISerializable *object : {first.get(), second.get()}) {
        AEvent *event = dynamic_cast<AEvent *>(object);
        fillEventBase(event);
        // The delete events fail this cast and are left as they are; the transfer events get the
        // same id, so their frames have to agree in a filled field too.
        if (auto *download = dynamic_cast<CEventDownloadFinished *>(event))
            download->setGlobalID(QStringLiteral("v-g"));
    }
    QByteArray bytes = frameOf(first.get());
    QCOMPARE(int(uchar(bytes.at(5))), a);
    bytes[5] = char(b);
    QCOMPARE(toHex(bytes), toHex(frameOf(second.get())));
    Holder back(ASerializeFactory().readFromByteArray(frameOf(first.get())));
    QCOMPARE(int(back->getClassTypeID()), a);
}

// Ids added to a renamed folder reach neither the frame nor a copy, in contrast with the deleted
// folder in idLists, whose local ids come back from a copy's own list. Code that needs them
// afterwards has to carry them along itself.
void TestEventModel::renamedFolderListsStayInMemory()
{
    auto renamed = hold(new CEventFolderRenamed());
    fillEventBase(renamed.get());
    const QByteArray without = frameOf(renamed.get());
    renamed->addLocalIDs({1, 2});
    renamed->addGlobalIDs({QStringLiteral("x")});
    renamed->setNewFileName(QStringLiteral("new"));
    auto plain = hold(new CEventFolderRenamed());
    fillEventBase(plain.get());
    plain->setNewFileName(QStringLiteral("new"));
    QCOMPARE(frameOf(renamed.get()), frameOf(plain.get()));
    // Guards the comparison above: the name does change the bytes, so equal frames mean that the
    // lists were left out and not that nothing was written.
    QVERIFY(without != frameOf(plain.get()));
    Holder back(ASerializeFactory().readFromByteArray(frameOf(renamed.get())));
    auto *read = dynamic_cast<CEventFolderRenamed *>(back.get());
    QVERIFY(read->getLocalFileIDs().isEmpty() && read->getGlobalFileIDs().isEmpty());
    auto copy = hold(renamed->copyEvent());
    QCOMPARE(copy->getNewFileName(), QStringLiteral("new"));
    QVERIFY(copy->getLocalFileIDs().isEmpty() && copy->getGlobalFileIDs().isEmpty());
}

// Each string takes seven bytes here: 28, a length of 2 in four bytes, and one UTF-16 unit. Read
// in order, 0054, 004E, 0056 and 004D are T, N, V and M, so the id, the first argument, is written
// last.
void TestEventModel::versionMetaOrder()
{
    auto meta = hold(new CEventVersionNewMeta());
    meta->setMetaData(QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("N"), QStringLiteral("V"));
    QVERIFY(frameOf(meta.get())
                .endsWith(fromHex("28 00000002 0054 28 00000002 004E 28 00000002 0056 28 00000002 004D 00")));
    QCOMPARE(meta->getMetaId(), QStringLiteral("M"));
}

// Follows one value through the setter, the frame and the reader. The result goes through int to
// quint32 because the top bit makes the int negative, and the expected number is unsigned.
void TestEventModel::rightsKeepTheirBits()
{
    auto joined = sample<CEventUserJoined>(C_EVENTTYPE_USER_JOINED);
    QCOMPARE(quint32(int(joined->getUserType())), 0x80000401u);
    Holder back(ASerializeFactory().readFromByteArray(frameOf(joined.get())));
    QCOMPARE(quint32(int(dynamic_cast<CEventUserJoined *>(back.get())->getUserType())), 0x80000401u);
    QVERIFY(frameOf(joined.get()).contains(fromHex("21 80000401")));
}

// The texts are pinned letter for letter, including the two spellings for 4 and 1024 and the text
// that 8 and 16 share. Changing one of these constants means changing this test too.
void TestEventModel::spaceErrorTexts()
{
    QCOMPARE(CEventSpaceErrorSpace::HOST_ERROR_4_TEXT_0, QStringLiteral("Der Space wurde geloscht!"));
    QCOMPARE(CEventSpaceErrorSpace::HOST_ERROR_1024_TEXT_0, QStringLiteral("Der Space wurde geloescht!"));
    QCOMPARE(CEventSpaceErrorSpace::HOST_ERROR_8_TEXT_0, CEventSpaceErrorSpace::HOST_ERROR_16_TEXT_0);
    QCOMPARE(CEventSpaceErrorSpace::HOST_ERROR_LOGIN_TEXT_1,
        QStringLiteral("Logindaten werden wieder akzeptiert!"));
}

// The family bases can be constructed but have no type id of their own, so asking for it throws;
// AEvent answers 255, the number seen in parent lines of the XML tests. Copying works for a base
// all the same.
void TestEventModel::familyBases()
{
    auto file = hold(new CEventsFile());
    auto user = hold(new CEventsUser());
    auto space = hold(new CEventsSpace());
    auto error = hold(new CEventsError());
    // The list type is written out because the four pointers have different types, and a bare
    // braced list could not deduce a common one.
    for (ISerializable *object :
        std::initializer_list<ISerializable *> {file.get(), user.get(), space.get(), error.get()})
        QCOMPARE(refusalOfTypeId(object), QByteArray("groupclass! instantiate subclass!"));
    auto base = hold(new AEvent());
    QCOMPARE(int(base->getClassTypeID()), 255);

    user->setUserName(QStringLiteral("u"));
    user->setRegServerDeviceID(4);
    user->onEmitting(1);
    auto copy = hold(user->copyEvent());
    QCOMPARE(copy->getUserName(), QStringLiteral("u"));
    QCOMPARE(copy->getRegServerDeviceID(), 4);
    QCOMPARE(copy->getConnectionCount(), 1);
    user->onEmitting(-1);
    error->setErrorMessage(QStringLiteral("e"));
    auto errorCopy = hold(error->copyEvent());
    errorCopy->setErrorMessage(QStringLiteral("changed"));
    QCOMPARE(error->getErrorMessage(), QStringLiteral("e"));
}

// Expected lines follow the class hierarchy: a derived class opens a parent line, lets its base
// write, closes it with end and adds its own values. Rows titled "alone" or "only" belong to
// classes whose own values do not reach the XML, such as the new name in a space rename.
void TestEventModel::xmlHandOver_data()
{
    QTest::addColumn<int>("classTypeID");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<QStringList>("expected");

    // Two parent 255 lines follow each other here: the outer one wraps the file base, the inner
    // one, from fileBaseXml, wraps the event base.
    const QStringList fileGroup = QStringList {QStringLiteral("parent 255")} + fileBaseXml(false)
        + QStringList {QStringLiteral("end")};
    QTest::newRow("space event: event base only") << int(C_EVENTTYPE_SPACE_RENAME) << false << cBaseXml;
    QTest::newRow("blob error: event base only") << int(C_EVENTTYPE_BLOB_ERROR) << false << cBaseXml;
    QTest::newRow("file modified with record")
        << int(C_EVENTTYPE_FILE_MODIFIED) << true
        << (QStringList {QStringLiteral("parent 255")} + fileBaseXml(true)
               + QStringList {QStringLiteral("end")});
    QTest::newRow("recovered from trash: the file base's alone")
        << int(C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH) << false << fileBaseXml(false);
    QTest::newRow("undeleted") << int(C_EVENTTYPE_FILE_UNDELETED) << false
                               << (fileGroup
                                      + QStringList {QStringLiteral("newPath 0 QString"),
                                          QStringLiteral("newName 0 QString"),
                                          QStringLiteral("argetParentFileId 7 QString q1=space-1"),
                                          QStringLiteral("argetParentLocalID 4 uint")});
    // 6 is the file moved event, whose lines are wrapped as a whole before the new name is added;
    // 11 plays that part for folders further down.
    QTest::newRow("moved and renamed")
        << int(C_EVENTTYPE_FILE_MOVEDANDRENAMED) << false
        << (QStringList {QStringLiteral("parent 6")} + fileGroup
               + QStringList {QStringLiteral("newPath 0 QString"),
                   QStringLiteral("targetParentFileId 7 QString q1=space-1"),
                   QStringLiteral("targetParentLocalID 4 uint"), QStringLiteral("end"),
                   QStringLiteral("newName 0 QString")});
    QTest::newRow("deleted finally")
        << int(C_EVENTTYPE_FILE_DELETED_FINALLY) << false
        << (fileGroup + QStringList {QStringLiteral("globalVersionIDs 7 QStringList q1=space-1")});
    QTest::newRow("folder deleted") << int(C_EVENTTYPE_FOLDER_DELETED) << false
                                    << (fileGroup
                                           + QStringList {QStringLiteral("localFileIDs 4 QVariantList"),
                                               QStringLiteral("globalFileIds 7 QStringList q1=space-1"),
                                               QStringLiteral("deleteTimeStamp 0 QDateTime")});
    QTest::newRow("folder moved and renamed")
        << int(C_EVENTTYPE_FOLDER_MOVEDANDRENAMED) << false
        << (QStringList {QStringLiteral("parent 11")} + fileGroup
               + QStringList {QStringLiteral("newPath 0 QString"),
                   QStringLiteral("localFileIDs 4 QVariantList"),
                   QStringLiteral("globalFileIDs 7 QStringList q1=space-1"),
                   QStringLiteral("targetParentFileId 13 QString q1=space-1"),
                   QStringLiteral("targetParentLocalID 4 uint"), QStringLiteral("end"),
                   QStringLiteral("newName 0 QString")});
    // Spelled out, not built from fileGroup, because the names differ below parent 1: localFileID
    // and parentFileId here, localID and parentId there. A version's id has two qualifiers, the
    // space and the related file, "rel-file-g" in the sample.
    const QStringList versionCreated
        = QStringList {QStringLiteral("parent 1"), QStringLiteral("parent 255"), QStringLiteral("parent 255")}
        + cBaseXml
        + QStringList {QStringLiteral("end"), QStringLiteral("localFileID 4 uint"),
            QStringLiteral("fileId 7 QString q1=space-1"),
            QStringLiteral("parentFileId 13 QString q1=space-1"), QStringLiteral("parentLocalID 10 uint"),
            QStringLiteral("end"), QStringLiteral("archived 0 bool"), QStringLiteral("end"),
            QStringLiteral("versionId 8 QString q1=space-1 q2=rel-file-g"),
            QStringLiteral("relatedFileLocalID 4 uint"), QStringLiteral("prevVersionLocalID 5 uint"),
            QStringLiteral("prevVersionId 8 QString q1=space-1 q2=rel-file-g")};
    QTest::newRow("version created") << int(C_EVENTTYPE_VERSION_CREATED) << false << versionCreated;
    // The related version is qualified by "file-g", the event's own global id, while the version
    // lines wrapped in parent 20 keep "rel-file-g".
    QTest::newRow("first file created")
        << int(C_EVENTTYPE_FIRST_FILE_CREATED) << false
        << (QStringList {QStringLiteral("parent 20")} + versionCreated
               + QStringList {QStringLiteral("end"), QStringLiteral("relatedVersionLocalID 5 uint"),
                   QStringLiteral("relatedVersionId 8 QString q1=space-1 q2=file-g")});
    QTest::newRow("make current: the file-created event's")
        << int(C_EVENTTYPE_MAKE_VERSION_CURRENT) << false
        << (fileGroup + QStringList {QStringLiteral("archived 0 bool")});
    // The member base opens the event base with parent 1, where the file base uses 255.
    const QStringList userBase = QStringList {QStringLiteral("parent 1")} + cBaseXml
        + QStringList {QStringLiteral("end"), QStringLiteral("localUserID 1 int"),
            QStringLiteral("userName 0 QString"), QStringLiteral("regServerName 0 QString"),
            QStringLiteral("globalUserId 0 QString"), QStringLiteral("globalDeviceId 0 QString"),
            QStringLiteral("regServerUserId 0 int"), QStringLiteral("regServerDeviceId 0 int")};
    QTest::newRow("user invite: the member base's alone")
        << int(C_EVENTTYPE_USER_INVITE) << false << userBase;
    QTest::newRow("rights changed") << int(C_EVENTTYPE_USER_RIGHTS_CHANGED) << false
                                    << (QStringList {QStringLiteral("parent 255")} + userBase
                                           + QStringList {QStringLiteral("end"),
                                               QStringLiteral("newRights 0 int"),
                                               QStringLiteral("targetUserId 1 uint"),
                                               QStringLiteral("globalTargetUserId 0 QString")});
    QTest::newRow("user joined")
        << int(C_EVENTTYPE_USER_JOINED) << false
        << (QStringList {QStringLiteral("parent 255")} + userBase
               + QStringList {QStringLiteral("end"), QStringLiteral("lastName 0 QString"),
                   QStringLiteral("firstName 0 QString"), QStringLiteral("eMail 0 QString"),
                   QStringLiteral("userType 0 int"), QStringLiteral("ueviceName 0 QString"),
                   QStringLiteral("deviceStatus 0 uint"), QStringLiteral("registrationEMail 0 QString")});
    QTest::newRow("upload finished") << int(C_EVENTTYPE_BLOB_UPLOADED) << false
                                     << (QStringList {QStringLiteral("parent 255")} + cBaseXml
                                            + QStringList {QStringLiteral("end"),
                                                QStringLiteral("versionId 8 QString q1=space-1")});
    // A message hands on its event through writeQVClass, hence class 74 and endclass around the
    // event's lines.
    QTest::newRow("message") << int(C_MESSAGETYPE_SPACE_RENAME) << false
                             << (QStringList {QStringLiteral("class 74")} + cBaseXml
                                    + QStringList {QStringLiteral("endclass"),
                                        QStringLiteral("extendedGlobalId 0 QString"),
                                        QStringLiteral("relatedSpace 0 uint"),
                                        QStringLiteral("blobFlag 0 int")});
}

// Compares the whole list, so order, names, kinds, value types and qualifiers count; the values
// themselves are not recorded, apart from the qualifiers.
void TestEventModel::xmlHandOver()
{
    QFETCH(int, classTypeID);
    QFETCH(bool, withRecord);
    QFETCH(QStringList, expected);
    Holder object(makeSample(static_cast<unsigned char>(classTypeID)));
    QVERIFY(object);
    // Drops the sample's file record unless the row asks for it, so the long list of record lines
    // is expected in one row alone. A message is no AEvent and passes unchanged.
    if (AEvent *event = dynamic_cast<AEvent *>(object.get())) {
        if (!withRecord)
            event->setFileInfo(nullptr);
    }
    QCOMPARE(xmlOf(object.get()), expected);
}

void TestEventModel::extendGlobalID_data()
{
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("3") << "PKG" << 3 << "PKG_3";
    QTest::newRow("0") << "PKG" << 0 << "PKG_0";
    // The number is joined as signed decimal, with no special case for zero or below, and an empty
    // id still gets the underscore.
    QTest::newRow("-2") << "PKG" << -2 << "PKG_-2";
    QTest::newRow("empty id") << "" << 1 << "_1";
}

// The extended id is built anew from the arguments, not added to the one in the message: a later
// call gives "PKG_4", not "OLD_9_4".
void TestEventModel::extendGlobalID()
{
    QFETCH(QString, globalID);
    QFETCH(int, number);
    QFETCH(QString, expected);
    CClientMessageFileCreated message(QStringLiteral("OLD"), 9, 1);
    QCOMPARE(message.getExtendedGlobalID(), QStringLiteral("OLD_9"));
    QCOMPARE(message.extendGlobalID(globalID, number), expected);
    QCOMPARE(message.extendGlobalID(QStringLiteral("PKG"), 4), QStringLiteral("PKG_4"));
}

// The pairs are listed because no single offset links them: 7 goes to 36, 8 to 38, 22 to 37 and 62
// to 63. An event type without a message is marked by -1.
void TestEventModel::messageFactory_data()
{
    QTest::addColumn<int>("eventType");
    QTest::addColumn<int>("messageType");
    const QList<QPair<int, int>> rows = {{1, 30}, {2, 31}, {3, 32}, {4, 33}, {5, 34}, {6, 35}, {7, 36},
        {22, 37}, {8, 38}, {9, 39}, {10, 40}, {11, 41}, {12, 42}, {13, 43}, {14, 44}, {15, 45}, {16, 46},
        {17, 47}, {18, 48}, {19, 49}, {20, 50}, {21, 51}, {23, 53}, {24, 54}, {25, 55}, {26, 56}, {62, 63},
        {64, 65}, {66, 67}, {69, 70}, {72, 73}, {74, 75}};
    for (const auto &row : rows)
        QTest::addRow("event %d", row.first) << row.first << row.second;
    for (int none : {27, 59, 60, 61, 68, 71, 76})
        QTest::addRow("event %d has none", none) << none << -1;
}

// Checks the mapping both ways, from event to message by createMessage and back by
// getRelatedEventTypeID. For a type without a message createMessage returns null, and the test
// ends there.
void TestEventModel::messageFactory()
{
    QFETCH(int, eventType);
    QFETCH(int, messageType);
    auto event = sample<AEvent>(static_cast<unsigned char>(eventType));
    QVERIFY(event);
    std::unique_ptr<AClientMessage> message(
        CMessageFactory::createMessage(event.get(), QStringLiteral("PKG"), 2, nullptr));
    if (messageType < 0) {
        QVERIFY(!message);
        return;
    }
    QVERIFY(message);
    QCOMPARE(int(message->getClassTypeID()), messageType);
    QCOMPARE(message->getExtendedGlobalID(), QStringLiteral("PKG_2"));
    QCOMPARE(message->getSpaceID(), 7u);
    QCOMPARE(int(message->getBlobFlag()), int(C_FLAG_NO_BLOB));
    // The message holds its own copy; the caller's event is untouched.
    QVERIFY(message->getRelatedEvent() != event.get());
    // Still one reference: making the message took none, so the caller goes on owning its event
    // and has to release it.
    QCOMPARE(event->getConnectionCount(), 1);
    QCOMPARE(frameOf(message->getRelatedEvent()), frameOf(event.get()));
    QCOMPARE(CMessageFactory::getRelatedEventTypeID(uchar(messageType)), eventType);
}

// Asks the factory which registered classes are messages, so a newly registered message gets its
// row without an edit here; if it carries a blob, its id must be added to withBlob below.
void TestEventModel::messageBlobAndVersion_data()
{
    QTest::addColumn<int>("messageType");
    for (unsigned char id : ASerializeFactory::registeredClassTypes())
        if (CMessageFactory::getRelatedEventTypeID(id) >= 0)
            QTest::addRow("message %d", int(id)) << int(id);
}

// Looks at messages as the reader first creates them, before data is read into them: no event,
// flag 0 and version 1000. Against 1001 compareVersions gives -1, as the message's own version is
// the lower one.
void TestEventModel::messageBlobAndVersion()
{
    QFETCH(int, messageType);
    Holder object(ASerializeFactory::createClassInstance(uchar(messageType)));
    auto *message = dynamic_cast<AClientMessage *>(object.get());
    QVERIFY(message);
    const QList<int> withBlob = {30, 32, 50, 53, 55, 63};
    QCOMPARE(message->hasBlob(), withBlob.contains(messageType));
    QCOMPARE(int(message->getBlobFlag()), 0);
    QCOMPARE(message->getClassVersion(), 1000u);
    QCOMPARE(message->compareVersions(1000), 0);
    QCOMPARE(message->compareVersions(1001), -1);
    QVERIFY(message->getRelatedEvent() == nullptr);
}

// Traces the reference count. The message's event starts at 1, two receivers make it 3, the end of
// the message leaves 2, and the two deleteEvent calls bring it to 1 and then release it. After
// that, related must not be used.
void TestEventModel::messageOwnsItsEventReference()
{
    auto event = sample<AEvent>(C_EVENTTYPE_FILE_RENAMED);
    std::unique_ptr<AClientMessage> message(
        CMessageFactory::createMessage(event.get(), QStringLiteral("PKG"), 1, nullptr));
    event.reset(); // releasing the caller's event leaves the message's intact
    AEvent *related = message->getRelatedEvent();
    QCOMPARE(related->getSpaceID(), 7u);
    // Handed to two receivers, the event outlives the message until both release it.
    related->onEmitting(2);
    message.reset();
    QCOMPARE(related->getConnectionCount(), 2);
    IGuardedEmit::deleteEvent(related);
    QCOMPARE(related->getConnectionCount(), 1);
    IGuardedEmit::deleteEvent(related);

    // A second related event replaces the first and gives back its reference.
    auto first = hold(new CEventFileRenamed());
    auto second = new CEventFileRenamed();
    first->onEmitting(1);
    // setRelatedEvent, unlike createMessage, keeps the very event it gets and takes over a
    // reference without raising the count. That is why first is raised to 2 beforehand: one for
    // holder, one for hold(). second has a single reference, which passes to holder.
    CClientMessageFileRenamed holder;
    holder.setRelatedEvent(first.get());
    QCOMPARE(first->getConnectionCount(), 2);
    holder.setRelatedEvent(second);
    QCOMPARE(first->getConnectionCount(), 1);
}

// A copied message gets its own copy of the event, with one reference, and no parent even though
// the source has one at that moment.
void TestEventModel::messageCopy()
{
    Holder object(makeSample(C_MESSAGETYPE_VERSION_CREATED));
    auto *message = dynamic_cast<CClientMessageVersionCreated *>(object.get());
    QVERIFY(message);
    message->setParent(this);
    CClientMessageVersionCreated copy(*message);
    // Cleared before the checks, since a failing one leaves the function at once; object is then
    // the sole owner again.
    message->setParent(nullptr);
    QVERIFY(copy.parent() == nullptr);
    QVERIFY(copy.getRelatedEvent() != message->getRelatedEvent());
    QCOMPARE(copy.getRelatedEvent()->getConnectionCount(), 1);
    QCOMPARE(frameOf(&copy), frameOf(message));
}

// The bases refuse in two ways: AClientMessage throws a text, while the file, user and space bases
// log a failed assertion and answer 0. They report version 1, not the 1000 of the registered
// messages.
void TestEventModel::messageBaseClasses()
{
    AClientMessage root;
    QCOMPARE(refusalOfTypeId(&root), QByteArray("base! instantiate subclass!"));
    QCOMPARE(root.getClassVersion(), 1u);
    QVERIFY(!root.hasBlob());
    CClientMessageFile file;
    CClientMessageUser user;
    CClientMessageSpace space;
    for (AClientMessage *base : std::initializer_list<AClientMessage *> {&file, &user, &space}) {
        // Has to come before the call that logs, and once per pass, as it covers one message; Qt
        // Test fails the test if an announced message does not come. The pattern is tied to the
        // start alone, so the rest of the log line may vary.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^ASSERT: \"false\"")));
        QCOMPARE(int(base->getClassTypeID()), 0);
        QCOMPARE(base->getClassVersion(), 1u);
    }
    // metaObject() names the class itself when it has Q_OBJECT; without the macro the name of the
    // nearest base that has it would appear.
    QCOMPARE(QString::fromLatin1(file.metaObject()->className()), QStringLiteral("CClientMessageFile"));
    QCOMPARE(QString::fromLatin1(root.metaObject()->className()), QStringLiteral("AClientMessage"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEventModel)
#include "tst_eventmodel.moc"
