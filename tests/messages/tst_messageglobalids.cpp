// How the message builder puts global ids into outgoing events before they are
// packed: every local id of a file, folder or version inside the event is
// replaced by the id stored for it, and an id that has no row drops the event
// or only that entry, as each class asks.

#include "BuilderSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/QVEvents.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilder.h"

#include <QtTest>

using namespace BuilderTest;

namespace {

// The builder's preparation of one message, outside a run.
class CIDBuilder : public CMessageBuilder
{
public:
    CIDBuilder(CRecordingJobs &jobs, const QString &dataBase, unsigned int spaceID)
        : CMessageBuilder(25, 100, &jobs, nullptr, dataBase)
    {
        initBuilder(spaceID);
        generateGlobalID();
    }
    ~CIDBuilder() override { delete dataBase(); }
    // The message made for the event (the builder's number 1), prepared; the event
    // copy it carries is what would be packed.
    std::unique_ptr<AClientMessage> prepare(AEvent *event, bool &result)
    {
        std::unique_ptr<AClientMessage> message(createClientMessage(event));
        IGuardedEmit::deleteEvent(event);
        // The ids reach their rows with the package's flush, before its commit.
        result = updateToGlobalIDinDB(message.get()) && flushGlobalIDs();
        return message;
    }
    // The same in two steps: the ids given (held for the package), then written.
    std::unique_ptr<AClientMessage> give(AEvent *event, bool &result)
    {
        std::unique_ptr<AClientMessage> message(createClientMessage(event));
        IGuardedEmit::deleteEvent(event);
        result = updateToGlobalIDinDB(message.get());
        return message;
    }
    bool flush() { return flushGlobalIDs(); }
    bool oneByOne() const { return writesIDsOneByOne(); }
    void committed() { packageCommitted(); }
};

const unsigned int cMissingRow = 999999;

} // namespace

class TestMessageGlobalIDs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void folderCreatedNamesTheFolder();
    void folderEntries_data();
    void folderEntries();
    void movedFileGetsItsTargetParent();
    void conflictIgnoredLeavesOutAMissingVersion();
    void rightsChangeForAnUnknownMember();
    void idsReadAheadAndWrittenTogether();
    void vanishedRowFallsBackToOneByOne_data();
    void vanishedRowFallsBackToOneByOne();

private:
    std::unique_ptr<CBuilderFixture> m_Fixture;
    CRecordingJobs m_Jobs;
    unsigned int m_Space = 0;
    DBAPITest::SSeeded m_Tree;
};

void TestMessageGlobalIDs::initTestCase()
{
    m_Fixture = std::make_unique<CBuilderFixture>("messageglobalids");
    if (!m_Fixture->isValid())
        QSKIP("no database server");
}

void TestMessageGlobalIDs::init()
{
    QVERIFY(m_Fixture->clear());
    m_Space = m_Fixture->addSpace(QStringLiteral("ids"));
    QVERIFY(m_Space);
    m_Tree = m_Fixture->queue().db().seed(
        {DBAPITest::dir(QStringLiteral("/"), QStringLiteral("docs"), "GDOCS"),
            DBAPITest::dir(QStringLiteral("/"), QStringLiteral("new"), ""),
            DBAPITest::file(QStringLiteral("/docs/"), QStringLiteral("a"), "GA"),
            DBAPITest::file(QStringLiteral("/docs/"), QStringLiteral("b"), "GB"),
            DBAPITest::version("GA", "GVA1", 1), DBAPITest::version("GA", "GVA2", 2),
            DBAPITest::version("GA", "GVA3", 3)},
        m_Space);
    QVERIFY(m_Tree.fileId("GDOCS"));
}

void TestMessageGlobalIDs::folderCreatedNamesTheFolder()
{
    CIDBuilder builder(m_Jobs, m_Fixture->dataBaseName(), m_Space);
    auto *event = new CEventFolderCreated();
    event->setSpaceID(m_Space);
    event->setLocalID(m_Tree.fileId(""));
    event->setLocalParentID(m_Tree.rootId);
    bool result = false;
    const auto message = builder.prepare(event, result);
    QVERIFY(result);
    auto *packed = static_cast<CEventsFile *>(message->getRelatedEvent());
    QCOMPARE(packed->getGlobalID(), message->getExtendedGlobalID());
    QVERIFY(message->getExtendedGlobalID().endsWith(QLatin1String("_1")));
    QCOMPARE(
        m_Fixture->rows(QStringLiteral("SELECT GlobalID FROM tbl_file WHERE ID = %1").arg(m_Tree.fileId(""))),
        QStringList({message->getExtendedGlobalID()}));
    QVERIFY(!packed->getParentGlobalID().isEmpty());
}

void TestMessageGlobalIDs::folderEntries_data()
{
    QTest::addColumn<bool>("missingEntry");
    QTest::addColumn<bool>("result");
    QTest::newRow("all entries known") << false << true;
    QTest::newRow("an entry without row") << true << false;
}

void TestMessageGlobalIDs::folderEntries()
{
    QFETCH(bool, missingEntry);
    QFETCH(bool, result);
    CIDBuilder builder(m_Jobs, m_Fixture->dataBaseName(), m_Space);
    auto *event = new CEventFolderDeleted();
    event->setSpaceID(m_Space);
    event->setLocalID(m_Tree.fileId("GDOCS"));
    event->getLocalFileIDs() << m_Tree.fileId("GA") << (missingEntry ? cMissingRow : m_Tree.fileId("GB"));
    bool prepared = !result;
    const auto message = builder.prepare(event, prepared);
    QCOMPARE(prepared, result);
    auto *packed = static_cast<CEventFolderDeleted *>(message->getRelatedEvent());
    if (result) {
        QCOMPARE(packed->getGlobalFileIDs(), QStringList({QStringLiteral("GA"), QStringLiteral("GB")}));
        QVERIFY(packed->getLocalFileIDs().isEmpty());
        QCOMPARE(packed->getGlobalID(), QStringLiteral("GDOCS"));
    }
}

void TestMessageGlobalIDs::movedFileGetsItsTargetParent()
{
    CIDBuilder builder(m_Jobs, m_Fixture->dataBaseName(), m_Space);
    auto *event = new CEventFileMoved();
    event->setSpaceID(m_Space);
    event->setLocalID(m_Tree.fileId("GA"));
    event->setTargetLocalParentID(m_Tree.fileId(""));
    bool result = false;
    const auto message = builder.prepare(event, result);
    QVERIFY(result);
    auto *packed = static_cast<CEventFileMoved *>(message->getRelatedEvent());
    QCOMPARE(packed->getGlobalID(), QStringLiteral("GA"));
    // The target folder has no global id yet: an empty one, as stored.
    QCOMPARE(packed->getTargetParentGlobalID(), QString());
}

void TestMessageGlobalIDs::conflictIgnoredLeavesOutAMissingVersion()
{
    CIDBuilder builder(m_Jobs, m_Fixture->dataBaseName(), m_Space);
    auto *event = new CEventVersionConflictIgnored();
    event->setSpaceID(m_Space);
    event->setConflictedVersionLocalIDs({m_Tree.versionId("GVA1"), cMissingRow, m_Tree.versionId("GVA3")});
    bool result = false;
    const auto message = builder.prepare(event, result);
    QVERIFY(result);
    auto *packed = static_cast<CEventVersionConflictIgnored *>(message->getRelatedEvent());
    QCOMPARE(packed->getConflictedVersionGlobalIDs(),
        QStringList({QStringLiteral("GVA1"), QStringLiteral("GVA3")}));
    QVERIFY(packed->getConflictedVersionLocalIDs().isEmpty());
}

void TestMessageGlobalIDs::rightsChangeForAnUnknownMember()
{
    CIDBuilder builder(m_Jobs, m_Fixture->dataBaseName(), m_Space);
    auto *event = new CEventUserRightsChanged();
    event->setSpaceID(m_Space);
    event->setTargetUserID(cMissingRow);
    bool result = false;
    const auto message = builder.prepare(event, result);
    QVERIFY(result);
    QCOMPARE(static_cast<CEventUserRightsChanged *>(message->getRelatedEvent())->getGlobalTargetUserID(),
        QString());
}

QTEST_GUILESS_MAIN(TestMessageGlobalIDs)
// The ids of many events come in one read, and the package's new ids go to their rows in one
// statement per table, only when the package is flushed.
void TestMessageGlobalIDs::idsReadAheadAndWrittenTogether()
{
    CIDBuilder builder(m_Jobs, m_Fixture->dataBaseName(), m_Space);
    const unsigned int folderID = m_Tree.fileId("");
    bool result = false;
    auto *created = new CEventFolderCreated();
    created->setSpaceID(m_Space);
    created->setLocalID(folderID);
    created->setLocalParentID(m_Tree.rootId);
    const auto message = builder.give(created, result);
    QVERIFY(result);
    // Given, not yet written: the row keeps its old id until the flush.
    const QString rowID = QStringLiteral("SELECT GlobalID FROM tbl_file WHERE ID = %1").arg(folderID);
    QCOMPARE(m_Fixture->rows(rowID), QStringList({QString()}));
    // A later event of the package that names the folder sees the id given to it.
    auto *deleted = new CEventFolderDeleted();
    deleted->setSpaceID(m_Space);
    deleted->setLocalID(m_Tree.fileId("GDOCS"));
    deleted->getLocalFileIDs() << folderID << m_Tree.fileId("GA");
    const auto second = builder.give(deleted, result);
    QVERIFY(result);
    QCOMPARE(static_cast<CEventFolderDeleted *>(second->getRelatedEvent())->getGlobalFileIDs(),
        QStringList({message->getExtendedGlobalID(), QStringLiteral("GA")}));
    QVERIFY(builder.flush());
    QCOMPARE(m_Fixture->rows(rowID), QStringList({message->getExtendedGlobalID()}));
    QVERIFY(!builder.oneByOne());
}

void TestMessageGlobalIDs::vanishedRowFallsBackToOneByOne_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("the rows stay") << false;
    QTest::newRow("the folder's row deleted before the flush") << true;
}

// A row gone between its event's ids and the package's flush fails the package (its events
// wait); the space then writes one id at a time, so the next attempt drops that message alone,
// and goes back to batches once a package of it commits.
void TestMessageGlobalIDs::vanishedRowFallsBackToOneByOne()
{
    QFETCH(bool, deleted);
    const unsigned int folderID = m_Tree.fileId("");
    const auto folderCreated = [&] {
        auto *event = new CEventFolderCreated();
        event->setSpaceID(m_Space);
        event->setLocalID(folderID);
        event->setLocalParentID(m_Tree.rootId);
        return event;
    };
    {
        CIDBuilder builder(m_Jobs, m_Fixture->dataBaseName(), m_Space);
        bool result = false;
        const auto message = builder.give(folderCreated(), result);
        QVERIFY(result);
        if (deleted)
            QVERIFY(m_Fixture->queue().db().exec(
                QStringLiteral("DELETE FROM tbl_file WHERE ID = %1").arg(folderID)));
        QCOMPARE(builder.flush(), !deleted);
        QCOMPARE(builder.oneByOne(), deleted);
    }
    // Another builder of the pool on the same space.
    CIDBuilder next(m_Jobs, m_Fixture->dataBaseName(), m_Space);
    QCOMPARE(next.oneByOne(), deleted);
    bool result = false;
    const auto again = next.give(folderCreated(), result);
    QCOMPARE(result, !deleted);
    QVERIFY(next.flush());
    next.committed();
    QVERIFY(!next.oneByOne());
}

#include "tst_messageglobalids.moc"
