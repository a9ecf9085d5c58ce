// Rewrites of received events: each new event takes its fields from the source as the table below
// says, takes the source's place in its incoming row (same id, status 1) and is handed back; a
// source with an unsafe path, name or global id is not rewritten; a version that names itself as
// its parent gets the folder of its file record as parent. The space version announcement is an
// outgoing row of its own.
#include "ArchiveSupport.h"
#include "ArchiverSupport.h"
#include "EventsAndMessages/QVEvents.h"
#include "GuiSupport.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "SyncTestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CSyncRewrites.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/LogMessageTemplate.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <functional>
#include <memory>

using namespace GuiTest;

namespace {

// Selects the rewrite that a table row asks for; the rows carry it as an int column.
// eMovedAndRenamed and eClashFile lead to the same new class but differ in their source: the first
// turns an undelete or a recovery around, the second a plain file move with a name handed in by
// the caller.
enum ERewrite
{
    eFirstFileCreated,
    eMoved,
    eRenamed,
    eMovedAndRenamed,
    eClashFile,
    eClashFolder
};

// Runs the rewrite of the source's class; null for a pairing that does not exist.
AEvent *rewrite(CFSJobSynchronizer &worker, int kind, AEvent *source, const QString &newName)
{
    // A null source gives class 0, which matches no event class asked for below, so getClassTypeID
    // is not called on null.
    const int sourceClass = source ? source->getClassTypeID() : 0;
    // Both casts are made up front because three kinds accept either source. When the source is no
    // undelete the recovery overload is called, with null if it is no recovery either.
    auto *undeleted = dynamic_cast<CEventFileUndeleted *>(source);
    auto *recovered = dynamic_cast<CEventFileRecoveredFromTrash *>(source);
    switch (kind) {
    case eFirstFileCreated:
        return worker.context().rewrites().createFirstFileCreatedEvent(
            dynamic_cast<CEventVersionCreated *>(source));
    case eMoved:
        // The cast gives the conditional the function's return type, AEvent *, whichever overload
        // is chosen.
        return undeleted ? static_cast<AEvent *>(worker.context().rewrites().createFileMovedEvent(undeleted))
                         : worker.context().rewrites().createFileMovedEvent(recovered);
    case eRenamed:
        return undeleted
            ? static_cast<AEvent *>(worker.context().rewrites().createFileRenamedEvent(undeleted))
            : worker.context().rewrites().createFileRenamedEvent(recovered);
    case eMovedAndRenamed:
        return undeleted
            ? static_cast<AEvent *>(worker.context().rewrites().createFileMovedAndRenamedEvent(undeleted))
            : worker.context().rewrites().createFileMovedAndRenamedEvent(recovered);
    // The class id is compared exactly, so a source of another class ends in null without a call,
    // even if a dynamic_cast would accept it.
    case eClashFile:
        return sourceClass == C_EVENTTYPE_FILE_MOVED
            ? worker.context().rewrites().createFileMovedAndRenamedEvent(
                dynamic_cast<CEventFileMoved *>(source), newName)
            : nullptr;
    // Here the cast alone decides: a source that is no folder move reaches the rewrite as null,
    // which nullSource expects to be answered with null.
    case eClashFolder:
        return worker.context().rewrites().createFolderMovedAndRenamedEvent(
            dynamic_cast<CEventFolderMoved *>(source), newName);
    }
    return nullptr;
}

// The class id a rewrite of this kind must produce, from which commonFields builds the defaults. A
// kind outside the enum gives 0.
int newClassOf(int kind)
{
    switch (kind) {
    case eFirstFileCreated:
        return C_EVENTTYPE_FIRST_FILE_CREATED;
    case eMoved:
        return C_EVENTTYPE_FILE_MOVED;
    case eRenamed:
        return C_EVENTTYPE_FILE_RENAMED;
    case eMovedAndRenamed:
    case eClashFile:
        return C_EVENTTYPE_FILE_MOVEDANDRENAMED;
    case eClashFolder:
        return C_EVENTTYPE_FOLDER_MOVEDANDRENAMED;
    }
    return 0;
}

// What every rewrite of `source` into `newClass` carries: the defaults of a fresh event of the new
// class, with the fields every rewrite copies taken from the source.
QVariantMap commonFields(AEvent *source, int newClass, bool withCreatorType)
{
    // The expectation starts from an instance of the new class made by the factory, so a field
    // that neither the source nor the table row sets must still have its default in the result. A
    // rewrite that fills such a field by mistake is noticed.
    ISerializable *fresh = ASerializeFactory::createClassInstance(static_cast<unsigned char>(newClass));
    QVariantMap expected = describe(dynamic_cast<AEvent *>(fresh));
    // The map holds the described values by now, so the instance can go; left alive it would count
    // against the live objects compared in cleanup.
    ASerializeFactory::discard(fresh);
    const QVariantMap from = describe(source);
    // A name the source's description lacks is skipped, because value() would return an invalid
    // QVariant and overwrite the default. fileInfo and the three file fields travel together with
    // the ids and the creator.
    for (const char *field : {"spaceID", "eventID", "time", "creatorID", "globalSpaceID", "userID",
             "globalID", "fileInfo", "filePath", "fileName", "fileSize"}) {
        const QString key = QString::fromLatin1(field);
        if (from.contains(key))
            expected[key] = from.value(key);
    }
    // Without this the expected creatorType stays the default of a fresh event, which is what a
    // version turned into a first file must show.
    if (withCreatorType)
        expected[QStringLiteral("creatorType")] = from.value(QStringLiteral("creatorType"));
    return expected;
}

// Puts an unsafe value into one field of a source.
void setField(AEvent *event, const QString &field, const QString &value)
{
    // The caller must pair a field with a source class that has it, since the branches with one
    // possible class use their cast unchecked. newPath and targetParentGlobalID exist in several
    // classes, so there the cast chooses the branch. An unknown name changes nothing, and
    // unsafeSourceRefused then fails because the rewrite succeeds.
    auto *file = dynamic_cast<CEventsFile *>(event);
    if (field == QLatin1String("globalID"))
        file->setGlobalID(value);
    else if (field == QLatin1String("parentGlobalID"))
        file->setParentGlobalID(value);
    else if (field == QLatin1String("filePath"))
        event->getFileInfo()->setFilePath(value);
    else if (field == QLatin1String("fileName"))
        event->getFileInfo()->setFileName(value);
    else if (field == QLatin1String("relatedFileGlobalID"))
        dynamic_cast<CEventVersionCreated *>(event)->setRelatedFileGlobalID(value);
    else if (field == QLatin1String("newPath") && dynamic_cast<CEventFileUndeleted *>(event))
        dynamic_cast<CEventFileUndeleted *>(event)->setNewPath(value);
    else if (field == QLatin1String("newPath") && dynamic_cast<CEventFileMoved *>(event))
        dynamic_cast<CEventFileMoved *>(event)->setNewPath(value);
    else if (field == QLatin1String("newPath") && dynamic_cast<CEventFolderMoved *>(event))
        dynamic_cast<CEventFolderMoved *>(event)->setNewPath(value);
    else if (field == QLatin1String("newName"))
        dynamic_cast<CEventFileUndeleted *>(event)->setNewName(value);
    else if (field == QLatin1String("targetParentGlobalID") && dynamic_cast<CEventFileUndeleted *>(event))
        dynamic_cast<CEventFileUndeleted *>(event)->setTargetParentGlobalID(value);
    else if (field == QLatin1String("targetParentGlobalID") && dynamic_cast<CEventFileMoved *>(event))
        dynamic_cast<CEventFileMoved *>(event)->setTargetParentGlobalID(value);
    else if (field == QLatin1String("firstTargetGlobalID")) {
        // The rewrite takes the first target parent, so the list is emptied before the value is
        // added; appended behind DIR-R1 it would not be looked at as the first one.
        auto *recovered = dynamic_cast<CEventFileRecoveredFromTrash *>(event);
        recovered->clearTargetParentGlobalIDs();
        recovered->addTargetParentGlobalID(value);
    } else if (field == QLatin1String("globalFileID"))
        dynamic_cast<CEventFolderMoved *>(event)->addGlobalID(value);
}

} // namespace

// One database and one queue serve all cases, while the worker is built anew for each. A case
// stores a source event in the incoming table, runs a rewrite through the worker's context, and
// compares both the returned event and the stored row with what it expects.
class TstSyncRewrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rewriteTable_data();
    void rewriteTable();
    void firstFileCreatedRepair_data();
    void firstFileCreatedRepair();
    void unsafeSourceRefused_data();
    void unsafeSourceRefused();
    void databaseFailurePassesOn_data();
    void databaseFailurePassesOn();
    void nullSource();
    void spaceVersionAnnouncement_data();
    void spaceVersionAnnouncement();
    void spaceVersionAnnouncementFails();

private:
    // Makes an event, lets `change` alter it and stores it as an incoming row of m_Space. The
    // caller owns the result and must delete it; null means that it could not be made or stored.
    AEvent *storedEvent(int classTypeID, bool withFileInfo = true,
        const std::function<void(AEvent *)> &change = std::function<void(AEvent *)>());
    // init empties the table before each case, so exactly one row here shows that a rewrite
    // replaced the source's row and added none.
    QList<SRow> rowsIn() { return rows(m_Fix->db(), QStringLiteral("tbl_eventin"), m_Space); }

    // The order of these three matters: members are destroyed in reverse, so the worker goes
    // before the queue it points to, and both before the fixture's database.
    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fix;
    std::unique_ptr<CSynchronizer> m_Queue;
    std::unique_ptr<CGuiTestSynchronizer> m_Worker;
    // Asked for each statement on the worker's connection; a returned error makes that statement
    // fail. Empty means that nothing fails. It is looked up at call time, so a case can set and
    // clear it without touching the connection.
    std::function<QSqlError(const QString &)> m_Fault;
    quint32 m_Space = 0;
    // A second space with transfers switched off, used for the announcement that must be stored
    // without starting a transfer.
    quint32 m_Off = 0;
    // The number of live guarded objects when the case began; cleanup expects the same number
    // again, so an event that a case or a rewrite leaves behind fails that case.
    int m_Live = 0;
};

// A failed check in here makes QtTest skip all the cases, so they can rely on both spaces and the
// docs folder being there.
void TstSyncRewrites::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fix = std::make_unique<ArchiverTest::CArchiverFixture>("syncrewrites");
    QVERIFY(m_Fix->isValid());
    ArchiverTest::SSpace on;
    on.name = QStringLiteral("rewrites");
    on.globalId = "GSPACE-REWRITES";
    m_Space = m_Fix->addSpace(on);
    ArchiverTest::SSpace off;
    off.name = QStringLiteral("rewrites-off");
    off.globalId = "GSPACE-REWRITES-OFF";
    off.transferEnabled = false;
    m_Off = m_Fix->addSpace(off);
    // An id of 0 means that the space was not added.
    QVERIFY(m_Space && m_Off);
    // The folder the versions' file records lie in.
    const DBAPITest::SSeeded seeded = m_Fix->db().seed(
        {DBAPITest::dir(QStringLiteral("/"), QStringLiteral("docs"), "DIR-DOCS-DB")}, m_Space);
    // The recorded folder is DIR-DOCS-DB while the made events name DIR-DOCS as their parent, so
    // the repair test can tell a parent looked up in the database from one taken out of an event.
    QVERIFY(seeded.fileId("DIR-DOCS-DB"));
    m_Queue = std::make_unique<CSynchronizer>(false);
}

// Runs before every table row, not just before every test function, so no row sees the events of
// the one before it.
void TstSyncRewrites::init()
{
    QVERIFY(m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventin")));
    QVERIFY(m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventout")));
    QVLogGate::setLevel(4);
    // Counted before the worker exists and compared after it is gone, so objects the worker itself
    // holds do not disturb the comparison.
    m_Live = IGuardedEmit::liveObjects();
    m_Fault = nullptr;
    m_Worker = std::make_unique<CGuiTestSynchronizer>(m_Queue.get());
    m_Worker->setDataBaseName(m_Fix->dataBaseName());
    m_Worker->setDataBaseHook([this](CDBFileSystemAPI *db) {
        // The hook captures the test object and not the current fault, which is why a fault set
        // after this point still takes effect.
        db->dbConnection().setFaultHook(
            [this](const QString &statement, int) { return m_Fault ? m_Fault(statement) : QSqlError(); });
    });
}

// QtTest calls this after a failed case too. The worker goes first, so that whatever it still owns
// is released before the live objects are counted.
void TstSyncRewrites::cleanup()
{
    m_Worker.reset();
    m_Fault = nullptr;
    // firstFileCreatedRepair lowers the level and may return early, so it is put back here.
    QVLogGate::setLevel(4);
    QCOMPARE(IGuardedEmit::liveObjects(), m_Live);
}

// The queue is released before the fixture, and no worker points to it any more because cleanup
// has already dropped the last one.
void TstSyncRewrites::cleanupTestCase()
{
    m_Queue.reset();
    m_Fix.reset();
}

AEvent *TstSyncRewrites::storedEvent(
    int classTypeID, bool withFileInfo, const std::function<void(AEvent *)> &change)
{
    AEvent *event = makeEvent(classTypeID, m_Space, withFileInfo);
    if (!event)
        return nullptr;
    // A received event: another member made it.
    setCreator(event, 0, QStringLiteral("OTHER-DEVICE"));
    // The change comes after the creator is set, so it may replace that too, and before the event
    // is stored, so the row and the returned object carry the same values.
    if (change)
        change(event);
    // An event that could not be stored is deleted here, because the caller gets null and could
    // not do it.
    if (!storeEventIn(m_Fix->db().api(), event)) {
        IGuardedEmit::deleteEvent(event);
        return nullptr;
    }
    return event;
}

// `fields` names only what differs from commonFields. For "undelete -> move" the defaults of a
// fresh move come first, then the shared fields of the source, and last the row's values, such as
// localParentID 12 with targetLocalParentID 13.
void TstSyncRewrites::rewriteTable_data()
{
    QTest::addColumn<int>("sourceClass");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("emptyTargets");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QString>("logged");

    const int undeleted = C_EVENTTYPE_FILE_UNDELETED;
    const int recovered = C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH;
    // The undelete's own parent stays the move's source parent; its target is the move's target.
    QTest::newRow("undelete -> move")
        << undeleted << int(eMoved) << false << QString()
        << QVariantMap {{"localID", 11u}, {"localParentID", 12u}, {"parentGlobalID", "DIR-DOCS"},
               {"targetLocalParentID", 13u}, {"targetParentGlobalID", "DIR-RESTORED"},
               {"newPath", "/restored/"}}
        << QString();
    // A rename and a move-and-rename take the undelete's target as their parent.
    QTest::newRow("undelete -> rename") << undeleted << int(eRenamed) << false << QString()
                                        << QVariantMap {{"localID", 11u}, {"localParentID", 13u},
                                               {"parentGlobalID", "DIR-RESTORED"}, {"newFileName", "b.txt"}}
                                        << QString();
    // Unlike the plain move, source and target parent are the same here: 13 and DIR-RESTORED stand
    // in both places, and the undelete's own parent 12 does not appear.
    QTest::newRow("undelete -> move and rename")
        << undeleted << int(eMovedAndRenamed) << false << QString()
        << QVariantMap {{"localID", 11u}, {"localParentID", 13u}, {"parentGlobalID", "DIR-RESTORED"},
               {"targetLocalParentID", 13u}, {"targetParentGlobalID", "DIR-RESTORED"},
               {"newPath", "/restored/"}, {"newName", "b.txt"}}
        << QString();
    // A recovery takes its first target parent for both parents, and the file record's path and name.
    QTest::newRow("recovery -> move")
        << recovered << int(eMoved) << false << QString()
        << QVariantMap {{"localID", 11u}, {"localParentID", 31u}, {"parentGlobalID", "DIR-R1"},
               {"targetLocalParentID", 31u}, {"targetParentGlobalID", "DIR-R1"}, {"newPath", "/docs/"}}
        << QString();
    // A recovery brings no new name of its own, so the name in the file record, a.txt, becomes the
    // new one, where the undelete above gave b.txt.
    QTest::newRow("recovery -> rename") << recovered << int(eRenamed) << false << QString()
                                        << QVariantMap {{"localID", 11u}, {"localParentID", 31u},
                                               {"parentGlobalID", "DIR-R1"}, {"newFileName", "a.txt"}}
                                        << QString();
    QTest::newRow("recovery -> move and rename")
        << recovered << int(eMovedAndRenamed) << false << QString()
        << QVariantMap {{"localID", 11u}, {"localParentID", 31u}, {"parentGlobalID", "DIR-R1"},
               {"targetLocalParentID", 31u}, {"targetParentGlobalID", "DIR-R1"}, {"newPath", "/docs/"},
               {"newName", "a.txt"}}
        << QString();
    // Without target parents the parent fields keep the defaults of a fresh event.
    QTest::newRow("recovery without targets -> move")
        << recovered << int(eMoved) << true << QString()
        << QVariantMap {{"localID", 11u}, {"newPath", "/docs/"}} << QString();
    // Only the path and the name remain to be filled, both from the file record; an empty target
    // list must not make the rewrite fail.
    QTest::newRow("recovery without targets -> move and rename")
        << recovered << int(eMovedAndRenamed) << true << QString()
        << QVariantMap {{"localID", 11u}, {"newPath", "/docs/"}, {"newName", "a.txt"}} << QString();
    // A name clash: the local ids stay 0; the global parents, the path and the chosen name are set.
    QTest::newRow("file move with a clash")
        << int(C_EVENTTYPE_FILE_MOVED) << int(eClashFile) << false << QStringLiteral("a (2).txt")
        << QVariantMap {{"parentGlobalID", "DIR-DOCS"}, {"targetParentGlobalID", "DIR-MOVED"},
               {"newPath", "/moved/"}, {"newName", "a (2).txt"}}
        << QStringLiteral("converted FileMovedEvent to FileMovedAndRenamedEvent:");
    // The list of the files in the folder has to survive the change of class, in its order, next
    // to the chosen folder name.
    QTest::newRow("folder move with a clash")
        << int(C_EVENTTYPE_FOLDER_MOVED) << int(eClashFolder) << false << QStringLiteral("moved (2)")
        << QVariantMap {{"parentGlobalID", "DIR-DOCS"}, {"targetParentGlobalID", "DIR-MOVED"},
               {"newPath", "/moved/"}, {"newName", "moved (2)"},
               {"globalFileIDs", QStringList({QStringLiteral("FILE-X"), QStringLiteral("FILE-Y")})}}
        << QStringLiteral("converted FolderMovedEvent to FolderMovedAndRenamedEvent:");
    // A version of an unknown file becomes its first version; the creator type is not copied.
    QTest::newRow("version -> first file created")
        << int(C_EVENTTYPE_VERSION_CREATED) << int(eFirstFileCreated) << false << QString()
        << QVariantMap {{"localID", 11u}, {"localParentID", 12u}, {"parentGlobalID", "DIR-DOCS"},
               {"archived", true}, {"relatedFileLocalID", 41u}, {"relatedFileGlobalID", "FILE-REL"}}
        << QString();
}

void TstSyncRewrites::rewriteTable()
{
    QFETCH(int, sourceClass);
    QFETCH(int, kind);
    QFETCH(bool, emptyTargets);
    QFETCH(QString, newName);
    QFETCH(QVariantMap, fields);
    QFETCH(QString, logged);

    AEvent *source = storedEvent(sourceClass, true, [emptyTargets](AEvent *event) {
        // A creator type that every rewrite but the first-file one copies.
        event->setCreatorType(6);
        // Local and global ids are separate lists, so both are cleared; the parents in the result
        // must then keep their defaults.
        if (auto *recovered = dynamic_cast<CEventFileRecoveredFromTrash *>(event);
            recovered && emptyTargets) {
            recovered->clearTargetParentLocalIDs();
            recovered->clearTargetParentGlobalIDs();
        }
    });
    QVERIFY(source);
    // Kept in a variable because the source is deleted before the row's id is compared.
    const quint32 eventID = source->getEventID();
    const int newClass = newClassOf(kind);
    // Built before the rewrite runs, so the expectation rests on the source as it was stored.
    QVariantMap expected = commonFields(source, newClass, kind != eFirstFileCreated);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        // A mistyped key, or a field the new class does not have, stops here with its name instead
        // of showing up later as two unequal maps.
        QVERIFY2(expected.contains(it.key()), qPrintable(it.key()));
        expected[it.key()] = it.value();
    }
    TestSupport::LogCapture log;

    AEvent *result = rewrite(*m_Worker, kind, source, newName);
    QVERIFY(result);
    // The result is described and both events are deleted before the first comparison, because a
    // failing QCOMPARE returns at once and would leave them alive.
    const QVariantMap made = describe(result);
    IGuardedEmit::deleteEvent(result);
    IGuardedEmit::deleteEvent(source);

    QCOMPARE(made, expected);
    // The same row holds the new event, waiting to be applied.
    const QList<SRow> in = rowsIn();
    // One row with the old id and status 1 shows that the source's row was overwritten; its
    // content is then held against the same expectation as the returned event.
    QCOMPARE(in.size(), 1);
    QCOMPARE(in.first().id, eventID);
    QCOMPARE(in.first().status, 1u);
    QCOMPARE(describeStored(in.first().event), expected);
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
}

// An empty parentGlobalID marks the rows where no parent can be found and no event may come back.
// `logged` lists the lines in the order they must appear.
void TstSyncRewrites::firstFileCreatedRepair_data()
{
    QTest::addColumn<bool>("withFileInfo");
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<QString>("parentGlobalID");
    QTest::addColumn<QStringList>("logged");

    QTest::newRow("parent folder recorded")
        << true << QStringLiteral("/docs/") << QStringLiteral("DIR-DOCS-DB")
        << QStringList({QStringLiteral("found buggy event with wrong parent globalID"),
               QStringLiteral("repaired buggy event to globalparent for path")});
    // Without file info the event has no path from which the parent folder could be looked up.
    QTest::newRow("path cannot be split")
        << false << QString() << QString()
        << QStringList({QStringLiteral("found buggy event with wrong parent globalID"),
               QStringLiteral("failed to split path")});
    // The path is well formed, but no such folder was seeded in the space, so the lookup finds
    // nothing.
    QTest::newRow("parent folder missing")
        << true << QStringLiteral("/nowhere/") << QString()
        << QStringList({QStringLiteral("found buggy event with wrong parent globalID"),
               QStringLiteral("parent directory does not exist:")});
}

void TstSyncRewrites::firstFileCreatedRepair()
{
    QFETCH(bool, withFileInfo);
    QFETCH(QString, filePath);
    QFETCH(QString, parentGlobalID);
    QFETCH(QStringList, logged);

    AEvent *source = storedEvent(C_EVENTTYPE_VERSION_CREATED, withFileInfo, [&](AEvent *event) {
        auto *version = static_cast<CEventVersionCreated *>(event);
        // This makes the version name itself as its parent, the condition that starts the repair.
        version->setParentGlobalID(version->getGlobalID());
        if (withFileInfo)
            version->getFileInfo()->setFilePath(filePath);
    });
    QVERIFY(source);
    const QVariantMap stored = describe(source);
    // The lines are counted exactly below, so the level is lowered before the capture begins.
    QVLogGate::setLevel(3);
    TestSupport::LogCapture log;

    CEventFirstFileCreated *result = m_Worker->context().rewrites().createFirstFileCreatedEvent(
        static_cast<CEventVersionCreated *>(source));
    IGuardedEmit::deleteEvent(source);

    // Exactly the warning of the repair and the line of its outcome.
    QCOMPARE(log.lines().size(), logged.size());
    // The sizes were compared first, so at(i) stays within the captured lines.
    for (int i = 0; i < logged.size(); ++i)
        QVERIFY2(log.lines().at(i).contains(logged.at(i)), qPrintable(log.text()));
    const QList<SRow> in = rowsIn();
    QCOMPARE(in.size(), 1);
    // When the repair fails the row must still hold the version event exactly as it was stored,
    // not a half-changed one.
    if (parentGlobalID.isEmpty()) {
        QVERIFY(!result);
        QCOMPARE(describeStored(in.first().event), stored);
        return;
    }
    QVERIFY(result);
    QCOMPARE(result->getParentGlobalID(), parentGlobalID);
    const QVariantMap made = describe(result);
    IGuardedEmit::deleteEvent(result);
    // The repaired parent has to be in the stored row as well, not just in the object handed back.
    QCOMPARE(describeStored(in.first().event), made);
    QCOMPARE(made.value(QStringLiteral("class")).toInt(), int(C_EVENTTYPE_FIRST_FILE_CREATED));
}

// A row spoils one thing: either `field` of the source gets `value`, or `field` is empty and
// newName is the unsafe part.
void TstSyncRewrites::unsafeSourceRefused_data()
{
    QTest::addColumn<int>("sourceClass");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("newName");

    const int undeleted = C_EVENTTYPE_FILE_UNDELETED;
    const int recovered = C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH;
    const int moved = C_EVENTTYPE_FILE_MOVED;
    const int folder = C_EVENTTYPE_FOLDER_MOVED;
    // A harmless name for the rows that spoil a field. For the two clash kinds it makes sure that
    // the refusal comes from the source; the other kinds do not read it.
    const QString ok = QStringLiteral("fine.txt");
    QTest::newRow("restore path leaves the space")
        << undeleted << int(eMoved) << QStringLiteral("newPath") << QStringLiteral("/../../etc/") << ok;
    QTest::newRow("restore name with a separator")
        << undeleted << int(eRenamed) << QStringLiteral("newName") << QStringLiteral("x/y") << ok;
    QTest::newRow("restore name ..") << undeleted << int(eMovedAndRenamed) << QStringLiteral("newName")
                                     << QStringLiteral("..") << ok;
    QTest::newRow("global id with a separator")
        << undeleted << int(eMoved) << QStringLiteral("globalID") << QStringLiteral("../FILE") << ok;
    // A space is enough to refuse a global id, while names may contain one, as "a (2).txt" in
    // rewriteTable shows.
    QTest::newRow("target parent global id")
        << undeleted << int(eMovedAndRenamed) << QStringLiteral("targetParentGlobalID")
        << QStringLiteral("DIR RESTORED") << ok;
    // The recovery's new name comes from the file record, so an empty one there leaves the rewrite
    // without a name.
    QTest::newRow("recovery without a name")
        << recovered << int(eRenamed) << QStringLiteral("fileName") << QString() << ok;
    // The path begins inside the space, but its two steps up lead out of it: /docs/ is left with
    // the first and the root with the second.
    QTest::newRow("recovery record path")
        << recovered << int(eMoved) << QStringLiteral("filePath") << QStringLiteral("/docs/../../") << ok;
    QTest::newRow("recovery target global id")
        << recovered << int(eMoved) << QStringLiteral("firstTargetGlobalID") << QStringLiteral("DIR/R1")
        << ok;
    QTest::newRow("clash name with a separator")
        << moved << int(eClashFile) << QString() << QString() << QStringLiteral("a/b.txt");
    QTest::newRow("empty clash name") << moved << int(eClashFile) << QString() << QString() << QString();
    // QString keeps its length apart from its content, so the NUL stays inside the path and does
    // not end it.
    QTest::newRow("move path with NUL") << moved << int(eClashFile) << QStringLiteral("newPath")
                                        << QStringLiteral("/a") + QChar(0) + QStringLiteral("/") << ok;
    QTest::newRow("folder file id") << folder << int(eClashFolder) << QStringLiteral("globalFileID")
                                    << QStringLiteral("bad id") << ok;
    QTest::newRow("folder clash name ..")
        << folder << int(eClashFolder) << QString() << QString() << QStringLiteral("..");
    // The literal holds a single backslash, which is refused in an id just as the forward slash
    // is.
    QTest::newRow("version related file id")
        << int(C_EVENTTYPE_VERSION_CREATED) << int(eFirstFileCreated) << QStringLiteral("relatedFileGlobalID")
        << QStringLiteral("FILE\\REL") << ok;
    QTest::newRow("version record name") << int(C_EVENTTYPE_VERSION_CREATED) << int(eFirstFileCreated)
                                         << QStringLiteral("fileName") << QStringLiteral(".") << ok;
}

void TstSyncRewrites::unsafeSourceRefused()
{
    QFETCH(int, sourceClass);
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, newName);

    AEvent *source = storedEvent(sourceClass, true, [&](AEvent *event) {
        if (!field.isEmpty())
            setField(event, field, value);
    });
    QVERIFY(source);
    // Described with the unsafe value already in it, since that is what the row holds and must go
    // on holding.
    const QVariantMap stored = describe(source);
    TestSupport::LogCapture log;

    AEvent *result = rewrite(*m_Worker, kind, source, newName);
    IGuardedEmit::deleteEvent(source);
    if (result)
        IGuardedEmit::deleteEvent(result);

    // Only the pointer is tested; an event returned against expectation was deleted just above, so
    // that this failure does not bring a second one in cleanup.
    QVERIFY(!result);
    QVERIFY2(log.contains(QStringLiteral("refused to rewrite event")), qPrintable(log.text()));
    const QList<SRow> in = rowsIn();
    QCOMPARE(in.size(), 1);
    // A refusal must not write: the row still describes the source and not the new class.
    QCOMPARE(describeStored(in.first().event), stored);
}

// Two ways for the update of the incoming row to fail: the statement itself is refused, or it runs
// and meets no row.
void TstSyncRewrites::databaseFailurePassesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rowMissing");
    QTest::newRow("move: statement fails") << int(eMoved) << false;
    QTest::newRow("move: row missing") << int(eMoved) << true;
    QTest::newRow("folder clash: statement fails") << int(eClashFolder) << false;
    QTest::newRow("first file: row missing") << int(eFirstFileCreated) << true;
}

void TstSyncRewrites::databaseFailurePassesOn()
{
    QFETCH(int, kind);
    QFETCH(bool, rowMissing);
    // Picks a source that fits the kind; whatever is neither a folder clash nor a first file
    // starts from an undelete.
    const int sourceClass = kind == eClashFolder ? int(C_EVENTTYPE_FOLDER_MOVED)
        : kind == eFirstFileCreated              ? int(C_EVENTTYPE_VERSION_CREATED)
                                                 : int(C_EVENTTYPE_FILE_UNDELETED);
    AEvent *source = storedEvent(sourceClass);
    QVERIFY(source);
    const QVariantMap stored = describe(source);
    // The table holds just this one row, so an id 1000 higher matches none. The object alone is
    // changed; the row keeps its id, and `stored` was described before.
    if (rowMissing)
        source->setEventID(source->getEventID() + 1000);
    else
        m_Fault = [](const QString &statement) {
            // Both words must occur, so reads of the table and updates of other tables still work
            // and the failure falls on the replacing of the row.
            return statement.contains(QStringLiteral("UPDATE"))
                    && statement.contains(QStringLiteral("tbl_eventin"))
                ? SyncTest::injectedFault()
                : QSqlError();
        };
    TestSupport::LogCapture log;

    // Declared outside the lambda so that it can be checked after the exception; it stays null
    // because the assignment is never reached.
    AEvent *result = nullptr;
    // The rewrite catches nothing: the caller's failure road takes the exception, and the new
    // event is not left behind.
    std::unique_ptr<CException> error = TestSupport::thrown(
        [&] { result = rewrite(*m_Worker, kind, source, QStringLiteral("moved (2)")); });
    m_Fault = nullptr;
    IGuardedEmit::deleteEvent(source);
    QVERIFY(error);
    QVERIFY(!result);
    // After either failure the source's row is unchanged, so the event can be taken up again from
    // it.
    const QList<SRow> in = rowsIn();
    QCOMPARE(in.size(), 1);
    QCOMPARE(describeStored(in.first().event), stored);
}

// The casts are needed to choose between the undelete and the recovery overloads, which a bare
// nullptr could not do. The two clash rewrites take a name as well and need no cast.
void TstSyncRewrites::nullSource()
{
    TestSupport::LogCapture log;
    QVERIFY(!m_Worker->context().rewrites().createFirstFileCreatedEvent(nullptr));
    QVERIFY(
        !m_Worker->context().rewrites().createFileMovedEvent(static_cast<CEventFileUndeleted *>(nullptr)));
    QVERIFY(
        !m_Worker->context().rewrites().createFileRenamedEvent(static_cast<CEventFileUndeleted *>(nullptr)));
    QVERIFY(!m_Worker->context().rewrites().createFileMovedAndRenamedEvent(
        static_cast<CEventFileUndeleted *>(nullptr)));
    QVERIFY(!m_Worker->context().rewrites().createFileMovedEvent(
        static_cast<CEventFileRecoveredFromTrash *>(nullptr)));
    QVERIFY(!m_Worker->context().rewrites().createFileRenamedEvent(
        static_cast<CEventFileRecoveredFromTrash *>(nullptr)));
    QVERIFY(!m_Worker->context().rewrites().createFileMovedAndRenamedEvent(
        static_cast<CEventFileRecoveredFromTrash *>(nullptr)));
    QVERIFY(!m_Worker->context().rewrites().createFileMovedAndRenamedEvent(nullptr, QStringLiteral("x")));
    QVERIFY(!m_Worker->context().rewrites().createFolderMovedAndRenamedEvent(nullptr, QStringLiteral("x")));
    // Null is answered silently, unlike an unsafe source, which is refused with a log line.
    QCOMPARE(log.lines(), QStringList());
    QVERIFY(rowsIn().isEmpty());
}

void TstSyncRewrites::spaceVersionAnnouncement_data()
{
    QTest::addColumn<bool>("transfer");
    QTest::newRow("transfers on") << true;
    QTest::newRow("transfers off") << false;
}

void TstSyncRewrites::spaceVersionAnnouncement()
{
    QFETCH(bool, transfer);
    // The same call is made for both spaces; the row and the newEvent signal must be there either
    // way, and eventOutStarted depends on the transfer setting.
    const quint32 space = transfer ? m_Space : m_Off;
    QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);
    QSignalSpy started(m_Worker.get(), &CFSJobSynchronizer::eventOutStarted);

    QVERIFY(
        m_Worker->context().rewrites().forceUpdateSpaceVersion(space, QStringLiteral("GSPACE-ANNOUNCED")));

    const QList<SRow> out = rows(m_Fix->db(), QStringLiteral("tbl_eventout"), space);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.first().status, 1u);
    const QVariantMap stored = describeStored(out.first().event);
    QCOMPARE(stored.value(QStringLiteral("class")).toInt(), int(C_EVENTTYPE_UPDATE_SPACEVERSION));
    QCOMPARE(stored.value(QStringLiteral("newSpaceVersion")).toInt(), 1001);
    QCOMPARE(stored.value(QStringLiteral("spaceID")).toUInt(), space);
    // The id comes from the argument and not from the space's own record, where it is
    // GSPACE-REWRITES or GSPACE-REWRITES-OFF.
    QCOMPARE(stored.value(QStringLiteral("globalSpaceID")).toString(), QStringLiteral("GSPACE-ANNOUNCED"));
    QCOMPARE(stored.value(QStringLiteral("creatorType")).toInt(), 0);
    // The event inside the row still has id 0, although the row was given one of its own.
    QCOMPARE(stored.value(QStringLiteral("eventID")).toUInt(), 0u);
    // An announcement is this device's own event, in contrast to the received events of the other
    // cases, which carry OTHER-DEVICE.
    QCOMPARE(stored.value(QStringLiteral("creatorID")).toString(),
        QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID));
    QCOMPARE(started.size(), transfer ? 1 : 0);
    if (transfer)
        QCOMPARE(started.first().first().toUInt(), quint32(C_EVENTTYPE_UPDATE_SPACEVERSION));
    // The announcement is handed on as it was made: its id stays 0.
    QCOMPARE(newEvent.size(), 1);
    QCOMPARE(describe(newEvent.first().first().value<AEvent *>()), stored);
    // The spy stores just the pointers, so the announced event is released here, before cleanup
    // counts the live objects.
    ArchiveTest::releaseSpied(newEvent);
}

void TstSyncRewrites::spaceVersionAnnouncementFails()
{
    // Any statement that names the outgoing table fails, so the announcement cannot be stored.
    m_Fault = [](const QString &statement) {
        return statement.contains(QStringLiteral("tbl_eventout")) ? SyncTest::injectedFault() : QSqlError();
    };
    QSignalSpy newEvent(m_Worker.get(), &CFSJobSynchronizer::newEvent);
    QSignalSpy started(m_Worker.get(), &CFSJobSynchronizer::eventOutStarted);
    TestSupport::LogCapture log;

    bool result = true;
    std::unique_ptr<CException> error = TestSupport::thrown([&] {
        result = m_Worker->context().rewrites().forceUpdateSpaceVersion(m_Space, QStringLiteral("G"));
    });
    // Cleared before the check below, whose own statement names the same table.
    m_Fault = nullptr;

    // The failure reaches the caller, which records nothing; nothing was announced.
    QVERIFY(error);
    // With no row stored, neither signal may have gone out: a listener would otherwise act on an
    // announcement that the database does not hold.
    QVERIFY(rows(m_Fix->db(), QStringLiteral("tbl_eventout"), m_Space).isEmpty());
    QCOMPARE(newEvent.size(), 0);
    QCOMPARE(started.size(), 0);
}

// Runs the cases under a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSyncRewrites)
#include "tst_syncrewrites.moc"
