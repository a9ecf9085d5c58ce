// The history factory: every event class the history records becomes an entry with its type,
// creator, file, version, texts and metas; what it does not record, or already holds, it refuses.
#include "DBAPITestSupport.h"
#include "EventsAndMessages/CEventSkippedError.h"
#include "EventsAndMessages/EventKinds.h"
#include "EventsAndMessages/QVEvents.h"
#include "ServerOutage.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CDBServerState.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/CHistoryText.h"
#include "history/CHistoryFactory.h"
#include "history/CHistoryRelay.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QSqlError>

#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using DBAPITest::CFixture;
using EventMaker = std::function<AEvent *()>;
// Lets a test table hold an EventMaker: addColumn and QFETCH need the type known to Qt's meta type
// system. The tables hold makers and not events because store() deletes its event, and because the
// spaces' keys are not fixed until initTestCase() has run.
Q_DECLARE_METATYPE(EventMaker)

namespace {

// Set in initTestCase(). It is a global so that the event makers, which capture nothing, can reach
// it through made().
unsigned int g_SpaceA = 0;

// The default space is read at each call, so makers written down earlier still get the key set by
// initTestCase(). The time is the same for each event: two events of the same class and item
// therefore count as the same one, and a test that wants several entries varies the item or the
// time. The caller owns the result.
template <typename T> T *made(unsigned int space = g_SpaceA, const QString &creator = QStringLiteral("DEVA"))
{
    auto *e = new T;
    e->setSpaceID(space);
    e->setGlobalCreatorID(creator);
    e->setEventTimeStamp(QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC));
    return e;
}

// The default path is that of the folder seeded in initTestCase(), so an event for a.txt agrees
// with the file's row.
void withInfo(AEvent *e, const QString &name, const QString &path = QStringLiteral("/docs/"))
{
    auto *info = new CEventFileInfo;
    info->setFileName(name);
    info->setFilePath(path);
    e->setFileInfo(info);
}

// A null name, as from QString(), leaves the event without file info; an empty but not null name
// would still attach one.
template <typename T> T *fileEvent(const char *globalID, const QString &name = QStringLiteral("a.txt"))
{
    T *e = made<T>();
    e->setGlobalID(QString::fromLatin1(globalID));
    if (!name.isNull())
        withInfo(e, name);
    return e;
}

// Joins the metas in the order the item holds them, as in "newName=c.txt;newPath=/x/", so
// comparing the string also checks their order. The entry's text is not among them; it appears as
// a meta row in the table alone.
QString metas(const CHistoryItem &item)
{
    QStringList list;
    for (const CHistoryMetaItem &m : item.getMetaItems())
        list << m.getName() + QLatin1Char('=') + m.getValue();
    return list.join(QLatin1Char(';'));
}

} // namespace

// Feeds made-up events to CHistoryFactory and compares three things: the returned number, the
// filled CHistoryItem and the rows in the database. The fixture with its seeded files, users and
// devices lives for the whole run, while init() empties the history and builds a new factory for
// each test. Faults such as a deadlock or a lost commit are injected through hooks on the
// factory's connection, and a hook has to be removed before the locals it refers to go out of
// scope. The later tests let a factory borrow a writer's CDBHistoryAPI and check that entries
// follow the writer's transaction.
class TestHistoryFactory : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Spaces;
    // Built anew by init(), because a factory carries state from entry to entry: its active
    // spaces, the pruning count, the entries waiting to be settled, and whether its database was
    // ended.
    std::unique_ptr<CHistoryFactory> m_Factory;
    DBAPITest::SSeeded m_Seed;
    // Known to the space controller but not registered with the factory, so it serves as the
    // inactive space.
    unsigned int m_SpaceB = 0;

    // Takes the event over and deletes it whatever the result, so an event can be passed once. The
    // result is 1 for a stored entry, 0 for one left out, and -1 where the factory cannot take the
    // event at all.
    int store(AEvent *event, CHistoryItem &item)
    {
        const int result = m_Factory->eventToDatabase(event, item);
        IGuardedEmit::deleteEvent(event);
        return result;
    }
    // Counts over the fixture and not over the factory's connection, so rows of a transaction
    // still open elsewhere do not show. The tests on the writer's transaction rely on that. The
    // table name is put into the statement as text, since SQL cannot bind one.
    qlonglong rows(const char *table) const
    {
        return m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
    }

private slots:
    // The order matters: the spaces must exist before anything is seeded into them, users before
    // devices, and both spaces before the controller loads its model. A step that fails ends the
    // set-up, and QtTest then runs none of the tests.
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("historyfactory");
        QVERIFY(m_Fixture->isValid());
        g_SpaceA = m_Fixture->addSpace(QStringLiteral("Space A"), "GSA");
        m_SpaceB = m_Fixture->addSpace(QStringLiteral("Space B"), "GSB");
        QVERIFY(g_SpaceA && m_SpaceB);
        using namespace DBAPITest;
        // The second file is called "100%3.txt" on purpose: its name looks like a QString::arg()
        // marker, which the renaming case below uses.
        m_Seed = m_Fixture->seed(
            {dir(QStringLiteral("/"), QStringLiteral("docs"), "FDOCS"),
                file(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "FA"), version("FA", "VA1", 1),
                current("FA", "VA1"), file(QStringLiteral("/docs/"), QStringLiteral("100%3.txt"), "FP"),
                version("FP", "VP1", 1), current("FP", "VP1")},
            g_SpaceA);
        QVERIFY(m_Seed.fileId("FA"));
        // Alice's device made the events; Bob's device made the seeded versions.
        for (const auto &row : {std::make_pair("Alice", "DEVA"), std::make_pair("Bob", "DEVICE")}) {
            QVERIFY(
                m_Fixture->exec(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, GlobalID, UserType, "
                                               "UserStatus) VALUES (%1, '%2', 'U%2', 0, 1)")
                                    .arg(g_SpaceA)
                                    .arg(QLatin1String(row.first))));
            // The device finds its user by name, so the user row has to be written first. Without
            // it the SELECT gives no row and the statement succeeds without inserting anything.
            QVERIFY(m_Fixture->exec(
                QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, GlobalID, DeviceName, "
                               "DeviceStatus) SELECT %1, ID, '%2', 'd', 1 FROM tbl_user WHERE "
                               "UserName = '%3'")
                    .arg(g_SpaceA)
                    .arg(QLatin1String(row.second), QLatin1String(row.first))));
        }
        // The model needs the database name before the controller is built and loads the spaces
        // through onInitModel().
        CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
        m_Spaces = std::make_unique<CSpaceController>();
        m_Spaces->onInitModel();
        // Two spaces loaded, so later tests can expect names for both, though only one of them
        // becomes active in the factory.
        QCOMPARE(CExternalSpaceController::instance()->getSpaceCount(), 2);
    }

    // Files, versions, users and devices stay from test to test; the history and the stored error
    // states do not. A test that adds rows to other tables has to remove them itself or live with
    // them.
    void init()
    {
        QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_history")));
        QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_historymeta")));
        // This table remembers which space errors are open. A row left over would make the next
        // report of the same error look like a repetition.
        QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_spacemeta")));
        m_Factory = std::make_unique<CHistoryFactory>();
        m_Factory->addActiveSpace(g_SpaceA);
    }

    void cleanupTestCase()
    {
        // From the user to the used: first the factory, then the spaces, and the database last.
        m_Factory.reset();
        m_Spaces.reset();
        m_Fixture.reset();
    }

    // Each row gives a maker and what the entry must hold: type, flags, text, metas and the shown
    // creator. Events come from device DEVA unless a row says otherwise, which is why Alice is the
    // usual name.
    void entryByClass_data()
    {
        QTest::addColumn<EventMaker>("make");
        QTest::addColumn<quint32>("type");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("metas");
        QTest::addColumn<QString>("creatorName");

        QTest::newRow("file deleted")
            << EventMaker([] { return fileEvent<CEventFileDeleted>("FA"); }) << 45u << 8 << "a.txt deleted."
            << ""
            << "Alice";
        // With no file info there is no name to fill in, and the marker %2 stays in the text.
        QTest::newRow("file deleted without info")
            << EventMaker([] { return fileEvent<CEventFileDeleted>("FA", QString()); }) << 45u << 8
            << "%2 deleted."
            << ""
            << "Alice";
        // Both names contain something that looks like a marker. If the values were put in one
        // after the other with arg(), the %3 or %2 inside the first name would be replaced by the
        // next value; the expected text has both names unchanged.
        QTest::newRow("renamed, name holding a marker") << EventMaker([] {
            auto *e = fileEvent<CEventFileRenamed>("FP", QStringLiteral("100%3.txt"));
            e->setNewFileName(QStringLiteral("b%2.txt"));
            return e;
        }) << 49u << 8 << "100%3.txt renamed to b%2.txt."
                                                        << "newName=b%2.txt"
                                                        << "Alice";
        // The metas come as newName and then newPath; the undeleted entry below has them the other
        // way round. The order is part of the comparison.
        QTest::newRow("moved and renamed") << EventMaker([] {
            auto *e = fileEvent<CEventFileMovedAndRenamed>("FA");
            e->setNewPath(QStringLiteral("/x/"));
            e->setNewName(QStringLiteral("c.txt"));
            return e;
        }) << 47u << 8 << "a.txt moved to /x/ and renamed to c.txt."
                                           << "newName=c.txt;newPath=/x/"
                                           << "Alice";
        // The event gets a new path but no new name, and still the entry must carry newName=a.txt.
        QTest::newRow("undeleted, name from the file row") << EventMaker([] {
            auto *e = fileEvent<CEventFileUndeleted>("FA");
            e->setNewPath(QStringLiteral("/docs/"));
            return e;
        }) << 50u << 8 << "a.txt undeleted to /docs/."
                                                           << "newPath=/docs/;newName=a.txt"
                                                           << "Alice";
        // newName holds the whole path here, the info's path "/docs/" followed by the name "docs".
        QTest::newRow("folder created")
            << EventMaker([] { return fileEvent<CEventFolderCreated>("FDOCS", "docs"); }) << 71u << 8
            << "docs created."
            << "newName=/docs/docs"
            << "Alice";
        // Without info no path can be put together, so the newName meta is missing as well.
        QTest::newRow("folder created without info")
            << EventMaker([] { return fileEvent<CEventFolderCreated>("FDOCS", QString()); }) << 71u << 8
            << "%2 created."
            << ""
            << "Alice";
        // An entry with flags 0 and no text is still stored and gets a key. It has a history row
        // but no meta row.
        QTest::newRow("version created: not displayed")
            << EventMaker([] { return fileEvent<CEventVersionCreated>("VA1"); }) << 43u << 0 << ""
            << ""
            << "Alice";
        // The text has three lines: the file's name, a heading and the comment itself.
        QTest::newRow("comment") << EventMaker([] {
            auto *e = fileEvent<CEventVersionNewMeta>("VA1");
            e->setMetaData(
                QStringLiteral("M1"), QStringLiteral("t"), QStringLiteral("Comment"), QStringLiteral("nice"));
            return e;
        }) << 41u << 8 << "a.txt\nNew Comment:\nnice"
                                 << ""
                                 << "Alice";
        // The event carries nothing but the version's global id. The file name in the text has to
        // be found through the version's row.
        QTest::newRow("upload finished") << EventMaker([] {
            auto *e = made<CEventUploadFinished>();
            e->setGlobalID(QStringLiteral("VA1"));
            return e;
        }) << 1u << 8 << "a.txt"
                                         << ""
                                         << "Alice";
        // The event comes from DEVA, Alice's device, but the version was made by DEVICE. For a
        // download the entry shows the version's maker, so Bob is expected; the upload above shows
        // the event's own creator.
        QTest::newRow("download finished names the version's maker") << EventMaker([] {
            auto *e = made<CEventDownloadFinished>();
            e->setGlobalID(QStringLiteral("VA1"));
            return e;
        }) << 0u << 8 << "a.txt"
                                                                     << ""
                                                                     << "Bob";
        QTest::newRow("invite by mail") << EventMaker([] {
            auto *e = made<CEventUserInvite>();
            e->setToInviteUserEmail(QStringLiteral("c@example.org"));
            return e;
        }) << 100u << 8 << "c@example.org invited."
                                        << ""
                                        << "Alice";
        // Markup in a user name goes into the text as it is; storing does not escape it.
        QTest::newRow("joined") << EventMaker([] {
            auto *e = made<CEventUserJoined>();
            e->setUserName(QStringLiteral("<b>Carol</b>"));
            return e;
        }) << 97u << 8 << "<b>Carol</b> joined."
                                << ""
                                << "Alice";
        // An error entry shows "-" as creator, although the event itself was made with DEVA.
        QTest::newRow("blob error") << EventMaker([] {
            auto *e = made<CEventBlobError>();
            e->setGlobalID(QStringLiteral("VA1"));
            e->setErrorMessage(QStringLiteral("broken"));
            withInfo(e, QStringLiteral("a.txt"));
            return e;
        }) << 56u << 8 << "File Error: a.txt broken"
                                    << ""
                                    << "-";
        // A blob given up before the synchroniser recorded its version (the depot did not have
        // it): the entry names the file by the event, and nothing raises.
        QTest::newRow("blob error of a version not recorded yet") << EventMaker([] {
            auto *e = made<CEventBlobError>();
            e->setGlobalID(QStringLiteral("VNOTRECORDED"));
            e->setErrorMessage(QStringLiteral("File not found on Server."));
            withInfo(e, QStringLiteral("late.txt"));
            return e;
        }) << 56u << 8 << "File Error: late.txt File not found on Server."
                                                                  << ""
                                                                  << "-";
        // Given up before and come sound after all: good news, of its own type (not an error's).
        QTest::newRow("blob arrived after all") << EventMaker([] {
            auto *e = made<CEventBlobError>();
            e->setGlobalID(QStringLiteral("VCAME"));
            // The message decides about the type: the same event class with this source text
            // becomes a cArrivedAfterAllType entry and not one of type 56. The untranslated source
            // is passed, and the entry's text is the sentence made from it with the file's name.
            e->setErrorMessage(CHistoryText::source(CHistoryText::cArrivedAfterAll));
            withInfo(e, QStringLiteral("plover.bin"));
            return e;
        }) << CHistoryItem::cArrivedAfterAllType << 8
                                                << "plover.bin came from the depot undamaged after all."
                                                << ""
                                                << "-";
        // A received change given up before and taken in after all: good news too, in its own words.
        QTest::newRow("change given up, taken in after all")
            << EventMaker([] {
                   auto *e = made<CEventBlobError>();
                   e->setGlobalID(QStringLiteral("GF-LATE"));
                   // The type is the same as in the row above, but the other source text leads to
                   // another sentence.
                   e->setErrorMessage(CHistoryText::source(CHistoryText::cCameAfterAll));
                   withInfo(e, QStringLiteral("late.txt"));
                   return e;
               })
            << CHistoryItem::cArrivedAfterAllType << 8
            << "late.txt: a change given up before is taken in: the earlier change it needs arrived after "
               "all."
            << ""
            << "-";
        // The name is taken from the event and not looked up by device, so Dora shows although she
        // has no user row.
        QTest::newRow("space deleted") << EventMaker([] {
            auto *e = made<CEventSpaceDeleteSpace>();
            e->setDeleteMessage(QStringLiteral("gone"));
            e->setUserName(QStringLiteral("Dora"));
            return e;
        }) << 55u << 8 << "gone"
                                       << ""
                                       << "Dora";
    }

    void entryByClass()
    {
        QFETCH(EventMaker, make);
        QFETCH(quint32, type);
        QFETCH(int, flags);
        QFETCH(QString, text);
        QFETCH(QString, metas);
        QFETCH(QString, creatorName);
        CHistoryItem item;
        // The maker runs here and not in the data function, so the event is built with the space
        // key of the running test.
        QCOMPARE(store(make(), item), 1);
        QVERIFY(item.m_HistoryID > 0);
        QCOMPARE(item.data(2, 63).toUInt(), type);
        QCOMPARE(item.data(4, 63).toInt(), flags);
        // For one column, data() answers differently by its second argument: data(1, 0) is the
        // shown text, while data(1, 63) is the creator, as spaceErrorState() reads it.
        QCOMPARE(item.data(1, 0).toString(), text);
        // The leading :: is needed because QFETCH declares a local called metas, which hides the
        // function.
        QCOMPARE(::metas(item), metas);
        QCOMPARE(item.data(3, 0).toString(), creatorName);
        QCOMPARE(item.data(2, 0).toString(), QStringLiteral("Space A"));
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT Type FROM tbl_history WHERE ID = %1").arg(item.m_HistoryID)),
            qlonglong(type));
        // Compares the table with the item, so a text that was filled in but not written would be
        // noticed. An empty text means that there is no MsgTxt row, not a row with an empty value.
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT Value FROM tbl_historymeta WHERE HistoryID = %1 AND Name = "
                                    "'MsgTxt'")
                         .arg(item.m_HistoryID)),
            text.isEmpty() ? QStringList() : QStringList {text});
    }

    // A blob given up and told that the synchroniser refuses again after a slow look fetched it
    // whole brings no second entry, and no critical line; refused first (nothing looked at yet),
    // it is told.
    void refusedAgainAfterALookIsToldOnce()
    {
        // A maker and not one event, because store() deletes what it gets and the test needs the
        // same event twice.
        const auto corrupted = [] {
            auto *e = made<CEventBlobError>();
            e->setGlobalID(QStringLiteral("VA1"));
            e->setErrorMessage(QStringLiteral("corrupted."));
            withInfo(e, QStringLiteral("a.txt"));
            return e;
        };
        // Puts the state after a look into the ledger: a row for the very version the event names,
        // with Looks at 1.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey, Name, "
                                           "Looks, NextLook, Cause) VALUES (%1, 1, 'VA1', 'a.txt', 1, 0, 2)")
                                .arg(g_SpaceA)));
        TestSupport::LogCapture log;
        CHistoryItem again;
        QCOMPARE(store(corrupted(), again), int(CHistoryFactory::eNotRecorded));
        QCOMPARE(rows("tbl_history"), 0);
        QCOMPARE(log.lines(QtCriticalMsg), QStringList());
        // With the ledger row gone the same event must be stored, which shows that the row alone
        // caused the refusal. init() does not empty this table, so the test has to.
        QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_ledger")));
        CHistoryItem first;
        QCOMPARE(store(corrupted(), first), 1);
        QCOMPARE(rows("tbl_history"), 1);
    }

    // An event of a device the space has no row for yet: stored without a creator name and with
    // no critical line; once the device's row is there, its name shows.
    void deviceNotKnownYet()
    {
        // Overrides the creator set by made() with a device that has no row yet.
        auto late = [](const char *file) {
            auto *e = fileEvent<CEventFileDeleted>(file);
            e->setGlobalCreatorID(QStringLiteral("DEVLATE"));
            return e;
        };
        TestSupport::LogCapture log;
        CHistoryItem item;
        QCOMPARE(store(late("FA"), item), 1);
        QCOMPARE(item.data(3, 0).toString(), QString());
        QCOMPARE(log.lines(QtCriticalMsg), QStringList());
        // The missing device is still logged, just not as critical, so the log tells why a name is
        // empty.
        QVERIFY(log.contains(QStringLiteral("not known in the space")));

        // Ties the late device to Bob, so his name is expected although the event differs from the
        // first one only in its file.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, GlobalID, DeviceName, "
                                           "DeviceStatus) SELECT %1, ID, 'DEVLATE', 'late', 1 FROM tbl_user "
                                           "WHERE UserName = 'Bob'")
                                .arg(g_SpaceA)));
        CHistoryItem later;
        // Another entry: the history holds each event once.
        QCOMPARE(store(late("FP"), later), 1);
        QCOMPARE(later.data(3, 0).toString(), QStringLiteral("Bob"));
    }

    // The entry of a blob's transfer reads its version, the file and the names it shows in one
    // statement, whatever else it asks for.
    void transferEntryReadsOnce_data()
    {
        QTest::addColumn<EventMaker>("make");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("creatorName");
        QTest::newRow("upload finished") << EventMaker([] {
            auto *e = made<CEventUploadFinished>();
            e->setGlobalID(QStringLiteral("VA1"));
            return e;
        }) << "a.txt"
                                         << "Alice";
        QTest::newRow("download finished") << EventMaker([] {
            auto *e = made<CEventDownloadFinished>();
            e->setGlobalID(QStringLiteral("VA1"));
            return e;
        }) << "a.txt"
                                           << "Bob";
    }
    void transferEntryReadsOnce()
    {
        QFETCH(EventMaker, make);
        QFETCH(QString, text);
        QFETCH(QString, creatorName);
        int reads = 0;
        // The fault hook serves as a counter here. It is called with each statement, and the empty
        // QSqlError it returns lets the statement run as usual.
        m_Factory->dataBase()->dbConnection().setFaultHook([&reads](const QString &statement, int) {
            // Counts a SELECT once if it names either table, so a join over both is one read.
            // Inserts into the history tables do not count.
            if (statement.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
                && (statement.contains(QLatin1String("tbl_version"))
                    || statement.contains(QLatin1String("tbl_file"))))
                ++reads;
            return QSqlError();
        });
        CHistoryItem item;
        QCOMPARE(store(make(), item), 1);
        // Removed before the checks, since the hook refers to the local counter.
        m_Factory->dataBase()->dbConnection().setFaultHook({});
        QCOMPARE(reads, 1);
        QCOMPARE(item.data(1, 0).toString(), text);
        QCOMPARE(item.data(3, 0).toString(), creatorName);
    }

    // Every kind of EventKindTable.h whose row names an entry builder is of a class that builder
    // reads; a kind without one is refused.
    void everyKindFitsItsEntry_data()
    {
        QTest::addColumn<int>("id");
        // The rows come from the event table itself, so a kind added there is tested without a
        // change here. The id and the constant in the tag make a failing kind easy to find.
        for (const EventKinds::SKind &kind : EventKinds::all()) {
            if (kind.form == EventKinds::EForm::eEvent && kind.id != C_CLASSID_FILEINFO)
                QTest::addRow("%d %s", int(kind.id), kind.constant) << int(kind.id);
        }
    }

    void everyKindFitsItsEntry()
    {
        QFETCH(int, id);
        const EventKinds::SKind *kind = EventKinds::find(uchar(id));
        QVERIFY(kind && kind->make);
        ISerializable *object = kind->make();
        // make() gives the general serializable type, while the factory wants an AEvent; a kind
        // whose class is no event fails at the check that follows.
        auto *event = dynamic_cast<AEvent *>(object);
        QVERIFY(event);
        // Compared in both directions: a kind that names an entry builder must be of a class it
        // reads, and a kind without one must be refused.
        QCOMPARE(CHistoryFactory::fitsEntry(event), kind->history != EventKinds::EHistoryEntry::eNone);
        IGuardedEmit::deleteEvent(event);
    }

    void refusals()
    {
        CHistoryItem item;
        // An expected message has to be announced before the call that logs it, and the test fails
        // if the message does not come. So these lines also check that the refusal is logged.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("No Event!"));
        // Called directly and not through store(), which would go on to delete the null event.
        QCOMPARE(m_Factory->eventToDatabase(nullptr, item), -1);
        // A space that was never registered.
        CHistoryItem other;
        auto *inB = made<CEventFileDeleted>(m_SpaceB);
        // An inactive space is an ordinary case: the result is 0 and not -1, no message is
        // expected, and the item gets no key.
        QCOMPARE(store(inB, other), 0);
        QCOMPARE(other.m_HistoryID, 0u);
        // Classes the history does not record.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("File modified Event!!"));
        QCOMPARE(store(fileEvent<CEventFileModified>("FA"), item), -1);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("unknown eventtype!"));
        QCOMPARE(store(made<CEventUserMarker>(), item), -1);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("unknown eventtype!"));
        QCOMPARE(store(made<CEventSpaceRenamed>(), item), -1);
        // A file that has no row: the look-up's failure is logged and nothing is stored.
        QCOMPARE(store(fileEvent<CEventFileDeleted>("NOPE"), item), 0);
        // Covers all the refusals above at once, because none of them may have left a row.
        QCOMPARE(rows("tbl_history"), 0);
        // Ended: everything is -1 and nothing is logged.
        m_Factory->endDataBase();
        // The same event is stored in entryByClass(), so the -1 is due to the ended database
        // alone. This has to be the last step, as the factory takes nothing afterwards; init()
        // makes a new one for the next test.
        QCOMPARE(store(fileEvent<CEventFileDeleted>("FA"), item), -1);
    }

    // A deadlock or lock time-out against another writer (many of them while a restarted device
    // catches up) loses no entry: it is made again, and only a failure that stays is critical.
    // The commit of an entry loses its answer: the entry, found committed, is stored once and
    // reported stored. Lost before the commit ran, it is made again, once.
    void lostCommitStoresEntryOnce_data()
    {
        QTest::addColumn<bool>("answerLost");
        QTest::newRow("the commit's answer lost") << true;
        QTest::newRow("the connection lost before the commit ran") << false;
    }
    void lostCommitStoresEntryOnce()
    {
        QFETCH(bool, answerLost);
        CDBConnection &connection = m_Factory->dataBase()->dbConnection();
        // Lets the hook strike once. The repeated commit then goes through; without this count the
        // entry could not be stored at all.
        int lost = 0;
        const CDBConnection::FaultHook hook = [&lost](const QString &statement, int) {
            if (lost > 0 || statement != QLatin1String("COMMIT"))
                return QSqlError();
            ++lost;
            return QSqlError(QStringLiteral("answer lost"), QStringLiteral("injected"),
                QSqlError::StatementError, QStringLiteral("2013"));
        };
        // The two hooks act at different moments: the fault hook stops a statement before it runs,
        // the lost answer hook lets it run and then reports an error. The caller sees the same
        // error both times, but in one case the row is already there.
        if (answerLost)
            connection.setLostAnswerHook(hook);
        else
            connection.setFaultHook(hook);
        CHistoryItem item;
        TestSupport::LogCapture log;
        auto *event = made<CEventDownloadFinished>();
        event->setGlobalID(QStringLiteral("VA1"));
        const int stored = store(event, item);
        // Both hooks are cleared, whichever was set, before the checks can leave the function;
        // they refer to the local counter.
        connection.setLostAnswerHook({});
        connection.setFaultHook({});
        // Shows that the fault really happened. Without it the test would also pass if no
        // statement had matched "COMMIT".
        QCOMPARE(lost, 1);
        QCOMPARE(stored, 1);
        QVERIFY(item.m_HistoryID > 0);
        QCOMPARE(rows("tbl_history"), 1);
        // The row's key must be the one in the item. An entry stored twice or reported with the
        // key of a failed attempt would not match.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT ID FROM tbl_history")), qlonglong(item.m_HistoryID));
        // Its text and metas once.
        QCOMPARE(rows("tbl_historymeta"), qlonglong(1 + item.getMetaItems().size()));
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    }

    // The commit of an entry loses its answer while no server answers, so its mark cannot be looked
    // up: the entry is neither reported stored nor dropped. Once the server answers it is settled
    // (looked up by its row, stored when it is not there) and announced once; the next entry is
    // stored after it. Nothing is logged as a duplicate or at Critical.
    void lostCommitWithoutServerIsSettled_data()
    {
        // The two flags are independent and give four cases: whether the row was committed before
        // the connection went, and whether the settling is set off by the server's answer or by
        // the next entry.
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("byServerState");
        QTest::newRow("went through, settled before the next entry") << true << false;
        QTest::newRow("never ran, settled before the next entry") << false << false;
        QTest::newRow("went through, settled at the server's answer") << true << true;
        QTest::newRow("never ran, settled at the server's answer") << false << true;
    }
    void lostCommitWithoutServerIsSettled()
    {
        QFETCH(bool, committed);
        QFETCH(bool, byServerState);
        // The server state is one object for the whole program, so what another test left in it
        // has to go first; the last line of this test clears it again.
        CDBServerState::instance()->resetForTests();
        CDBConnection &connection = m_Factory->dataBase()->dbConnection();
        QList<CHistoryItem> announced;
        // The connection lives as long as this object. It is declared after the list, so it is
        // destroyed first and the lambda cannot run on a list that is gone.
        QObject context;
        connect(CHistoryRelay::instance(), &CHistoryRelay::entriesStored, &context,
            [&announced](const QList<CHistoryItem> &entries) { announced += entries; });
        TestSupport::LogCapture log;
        CHistoryItem item;
        // A value that the factory does not return, so a store() that was not reached cannot pass
        // for a result.
        int stored = -2;
        {
            // The outage covers just this block. Each count below asks the database, so the server
            // has to be back before the first of them.
            TestDatabase::ServerOutage outage({m_Fixture->dataBaseName()}, {m_Fixture->admin()});
            bool fired = false;
            // The hook cuts the server off at the commit and sets fired, which is checked below so
            // that the case cannot pass without its fault.
            const CDBConnection::FaultHook hook = outage.commitCutOff(fired);
            if (committed)
                connection.setLostAnswerHook(hook);
            else
                connection.setFaultHook(hook);
            auto *event = made<CEventDownloadFinished>();
            event->setGlobalID(QStringLiteral("VA1"));
            stored = store(event, item);
            connection.setLostAnswerHook({});
            connection.setFaultHook({});
            QVERIFY(fired);
            QVERIFY(outage.restore());
        }
        // Not stored as far as the caller may know, even if the row is there. The entry waits in
        // the factory instead, as the next line shows.
        QCOMPARE(stored, 0);
        QCOMPARE(m_Factory->unsettledCount(), 1);
        // Tells the two cases apart while the entry is still unsettled: with a commit that went
        // through, the row is already in the table.
        QCOMPARE(rows("tbl_history"), qlonglong(committed ? 1 : 0));
        if (byServerState) {
            // Checked first, because the settling is set off by the change from unreachable to
            // answering. If the state had not noticed the outage, the next call would report no
            // change.
            QVERIFY(CDBServerState::instance()->isUnreachable());
            CDBServerState::instance()->noteAnswering();
            QTRY_COMPARE(m_Factory->unsettledCount(), 0);
        } else {
            // The server answers again (the server watch's look says so); the settling waits for
            // the next entry.
            CDBServerState::instance()->noteAnswering();
            CHistoryItem next;
            // Another file event, so the new entry cannot be mistaken for the waiting one. The
            // count is then compared at once, without waiting: the settling is part of storing
            // this entry.
            QCOMPARE(store(fileEvent<CEventFileDeleted>("FA"), next), 1);
            QCOMPARE(m_Factory->unsettledCount(), 0);
        }
        // One row for the settled entry, plus the next entry's row in the cases that stored one.
        QCOMPARE(rows("tbl_history"), qlonglong(byServerState ? 1 : 2));
        // Just the settled entry is announced here. The next entry went back to its caller as an
        // item, so it must not appear in the list.
        QTRY_COMPARE(announced.size(), 1);
        QVERIFY(announced.first().m_HistoryID > 0);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE ID = %1")
                                      .arg(announced.first().m_HistoryID)),
            1);
        // The settled entry's text and metas once.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE HistoryID = %1")
                                      .arg(announced.first().m_HistoryID)),
            qlonglong(1 + announced.first().getMetaItems().size()));
        // Settling has to look for the row before it inserts. Inserting first and relying on the
        // unique key would leave this line in the log.
        QVERIFY2(!log.contains(QStringLiteral("UNIQUE on tbl_history")), qPrintable(log.text()));
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        CDBServerState::instance()->resetForTests();
    }

    // More entries wait to be settled than the bound: the oldest is forgotten, told once, and the
    // rest are settled and announced once the server answers.
    void unsettledEntriesAreBounded()
    {
        CDBServerState::instance()->resetForTests();
        // Three entries against a bound of 2, so exactly one has to be dropped.
        m_Factory->setUnsettledBound(2);
        CDBConnection &connection = m_Factory->dataBase()->dbConnection();
        QList<CHistoryItem> announced;
        QObject context;
        connect(CHistoryRelay::instance(), &CHistoryRelay::entriesStored, &context,
            [&announced](const QList<CHistoryItem> &entries) { announced += entries; });
        TestSupport::LogCapture log;
        // Three different events, so that each has its own row and none is refused as a duplicate
        // of another.
        const QList<EventMaker> entries {[] {
                                             auto *event = made<CEventDownloadFinished>();
                                             event->setGlobalID(QStringLiteral("VA1"));
                                             return static_cast<AEvent *>(event);
                                         },
            [] { return static_cast<AEvent *>(fileEvent<CEventFileDeleted>("FA")); },
            [] { return static_cast<AEvent *>(fileEvent<CEventVersionCreated>("VA1")); }};
        for (const EventMaker &make : entries) {
            // A new outage for each entry, since each one has to lose its own commit and the
            // server has to be back in between.
            TestDatabase::ServerOutage outage({m_Fixture->dataBaseName()}, {m_Fixture->admin()});
            // The settling of those before fails (the server gone again at once); this one's commit
            // loses its answer while no server answers.
            bool settling = m_Factory->unsettledCount() > 0;
            bool fired = false;
            // Fails one statement if entries are already waiting, which is the settling tried
            // before the new entry, and lets the others through. If that settling succeeded, the
            // waiting entries would not pile up to the bound.
            connection.setFaultHook([&](const QString &, int) {
                if (!settling)
                    return QSqlError();
                settling = false;
                return QSqlError(QStringLiteral("gone"), QStringLiteral("injected"),
                    QSqlError::StatementError, QStringLiteral("2013"));
            });
            // The commit runs and only its answer is lost, so each of the three rows is in the
            // table although store() gives 0.
            connection.setLostAnswerHook(outage.commitCutOff(fired));
            CHistoryItem item;
            QCOMPARE(store(make(), item), 0);
            connection.setFaultHook({});
            connection.setLostAnswerHook({});
            QVERIFY(fired);
            QVERIFY(outage.restore());
            // The server answers again; the settling is the next entry's first step.
            CDBServerState::instance()->noteAnswering();
        }
        QCOMPARE(m_Factory->unsettledCount(), 2);
        QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("the oldest is not settled")).size(), 1);
        // Each went through: stored once, the two kept announced once.
        QCOMPARE(rows("tbl_history"), 3);
        // Called directly this time, with the server answering and no fault set. Both entries are
        // found by their rows, so they are announced and the number of rows stays at 3.
        m_Factory->settleUnsettled();
        QTRY_COMPARE(m_Factory->unsettledCount(), 0);
        QTRY_COMPARE(announced.size(), 2);
        QCOMPARE(rows("tbl_history"), 3);
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        m_Factory->setUnsettledBound(CHistoryFactory::cMaxUnsettled);
        CDBServerState::instance()->resetForTests();
    }

    // The number of failures counts statements that name tbl_file. One or two are overcome by
    // trying again; 100 is more than the factory tries, so the entry is given up with 0.
    void deadlockIsTriedAgain_data()
    {
        QTest::addColumn<EventMaker>("make");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("result");
        const EventMaker deleted([] { return fileEvent<CEventFileDeleted>("FA"); });
        const EventMaker downloaded([] {
            auto *e = made<CEventDownloadFinished>();
            e->setGlobalID(QStringLiteral("VA1"));
            return e;
        });
        QTest::newRow("file look-up, once") << deleted << 1 << 1;
        QTest::newRow("file row of a download, twice") << downloaded << 2 << 1;
        QTest::newRow("file look-up, every attempt") << deleted << 100 << 0;
    }
    void deadlockIsTriedAgain()
    {
        QFETCH(EventMaker, make);
        QFETCH(int, failures);
        QFETCH(int, result);
        int left = failures;
        // Strikes at the look-up of the file and not at the insert, so a retry has to start the
        // whole entry again. The error is one of transaction type, with the text the server uses
        // for a deadlock.
        m_Factory->dataBase()->dbConnection().setFaultHook([&left](const QString &statement, int) {
            if (left > 0 && statement.contains(QLatin1String("tbl_file"))) {
                --left;
                return QSqlError(QStringLiteral("Deadlock found when trying to get lock"),
                    QStringLiteral("injected"), QSqlError::TransactionError, QStringLiteral("1213"));
            }
            return QSqlError();
        });
        if (result == 1)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("Failed to  eventToDatabase$")));
        else
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("Failed to  eventToDatabase$")));
        CHistoryItem item;
        // Every line of the connection's and the look-ups' on a deadlock that is tried again is a
        // warning: Critical is kept for a failure that stays.
        static int criticals;
        // Static because qInstallMessageHandler() takes a plain function pointer, and a lambda
        // that captures something cannot be turned into one. Statics outlive the call, so the
        // counter is set back for each data row.
        static QtMessageHandler previous;
        criticals = 0;
        // Passes each message on to the handler that was there before; otherwise the warning
        // announced by ignoreMessage() would not arrive and the test would fail.
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (type == QtCriticalMsg)
                    ++criticals;
                previous(type, context, text);
            });
        const int stored = store(make(), item);
        // Put back before the first check, because a failing check leaves the function at once.
        qInstallMessageHandler(previous);
        QCOMPARE(stored, result);
        // Checked just for the cases that succeed in the end. A failure that stays may be logged
        // as critical.
        if (result == 1)
            QCOMPARE(criticals, 0);
        m_Factory->dataBase()->dbConnection().setFaultHook({});
        // The result is also the expected number of rows: 1 for the stored entry, 0 for the one
        // given up.
        QCOMPARE(rows("tbl_history"), qlonglong(result));
        if (result == 1)
            QVERIFY(item.m_HistoryID > 0);
    }

    // A factory that borrows a writer's access object stores its entries inside the writer's
    // transaction: they commit and roll back with it; an entry already stored or one whose look-up
    // fails is left out and the transaction goes on; a failure that lost the transaction reaches
    // the writer.
    void storedInTheWritersTransaction_data()
    {
        // The road picks the preparation: "plain" none, "duplicate" an entry stored before,
        // "unknown" a version without a row, "deadlock" a fault. rowsAfter counts the first entry,
        // the second one and the one stored before, so "already stored" gives 0 + 1 + 1 = 2.
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("commit");
        QTest::addColumn<int>("firstResult");
        QTest::addColumn<qlonglong>("rowsAfter");
        QTest::newRow("committed") << QStringLiteral("plain") << true << 1 << qlonglong(2);
        QTest::newRow("rolled back") << QStringLiteral("plain") << false << 1 << qlonglong(0);
        QTest::newRow("already stored") << QStringLiteral("duplicate") << true << 0 << qlonglong(2);
        QTest::newRow("look-up fails") << QStringLiteral("unknown") << true << 0 << qlonglong(1);
        QTest::newRow("deadlock") << QStringLiteral("deadlock") << false << -2 << qlonglong(0);
    }
    void storedInTheWritersTransaction()
    {
        QFETCH(QString, road);
        QFETCH(bool, commit);
        QFETCH(int, firstResult);
        QFETCH(qlonglong, rowsAfter);
        CDBHistoryAPI writer(QStringLiteral("writer"), m_Fixture->dataBaseName());
        // Works on the writer's connection and opens none of its own. No space is registered as
        // active with it, and its entries are stored nevertheless.
        CHistoryFactory borrowing(&writer);
        auto downloaded = [](const char *version) {
            auto *e = made<CEventDownloadFinished>();
            e->setGlobalID(QString::fromLatin1(version));
            return e;
        };
        if (road == QLatin1String("duplicate")) {
            CHistoryItem before;
            // Stored through the other factory, hence committed on another connection before the
            // writer's transaction starts.
            QCOMPARE(store(downloaded("VA1"), before), 1);
        }
        if (road == QLatin1String("deadlock")) {
            writer.dbConnection().setFaultHook([](const QString &statement, int) {
                if (!statement.contains(QLatin1String("tbl_version")))
                    return QSqlError();
                return QSqlError(QStringLiteral("Deadlock found when trying to get lock"),
                    QStringLiteral("injected"), QSqlError::TransactionError, QStringLiteral("1213"));
            });
        }
        writer.dbConnection().startTransaction();
        CHistoryItem first;
        // Keeps this value if the call throws, which is how the deadlock row of the table expects
        // it.
        int result = -2;
        // eventInTransaction() may throw, and the event is still the caller's, so an owner with
        // the matching releaser holds it.
        std::unique_ptr<AEvent, IGuardedEmit::Releaser> event(
            downloaded(road == QLatin1String("unknown") ? "NOPE" : "VA1"));
        try {
            result = borrowing.eventInTransaction(event.get(), first);
        } catch (CException *e) {
            // The writer decides by this whether it repeats its whole transaction, so the error
            // must still be recognisable as one worth repeating after it has passed through the
            // factory.
            QVERIFY(CDBConnection::isRetryableError(e));
            delete e;
        }
        QCOMPARE(result, firstResult);
        // The key is set exactly when the entry is stored; an entry left out must not carry one.
        QCOMPARE(first.m_HistoryID != 0, firstResult == 1);
        if (road == QLatin1String("deadlock")) {
            // The server has already undone the transaction, so a second entry would not belong to
            // the writer's work any more. That is why this road skips it and goes on to the
            // rollback.
            QVERIFY(writer.dbConnection().isTransactionLost());
            writer.dbConnection().setFaultHook({});
        } else {
            // The transaction goes on: the writer's next entry is stored in it.
            CHistoryItem second;
            auto *deleted = fileEvent<CEventFileDeleted>("FP", QStringLiteral("100%3.txt"));
            // The point of the duplicate and the unknown road: an entry left out must not damage
            // the transaction for those that follow.
            QCOMPARE(borrowing.eventInTransaction(deleted, second), 1);
            IGuardedEmit::deleteEvent(deleted);
            QVERIFY(second.m_HistoryID > first.m_HistoryID);
            // Nothing of it is visible before the commit.
            QCOMPARE(rows("tbl_history"), qlonglong(road == QLatin1String("duplicate") ? 1 : 0));
        }
        if (commit)
            writer.dbConnection().commitTransaction();
        else
            writer.dbConnection().rollbackTransaction();
        QCOMPARE(rows("tbl_history"), rowsAfter);
        // Meta rows must share the fate of their history row, so none may be left without one
        // after either ending.
        QCOMPARE(
            m_Fixture->count(QStringLiteral(
                "SELECT COUNT(*) FROM tbl_historymeta WHERE HistoryID NOT IN (SELECT ID FROM tbl_history)")),
            0);
    }

    // A burst of transfer ends (a package's uploads, a received group's downloads) written
    // together gives the entries, meta rows, keys' order and items that one entry after the other
    // gives, in a few statements: a version that is gone, an entry recorded before, one version
    // twice, an entry of another kind among them, more entries than one statement takes, and the
    // queue that a held group fills before its commit.
    void burstAsOneByOne_data()
    {
        // An event is written as a letter, a colon and an id: U is an upload, D a download and X a
        // deleted file. "D:VG3" is the download of version VG3. storedBefore uses the same form
        // for one entry recorded ahead of the burst.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("storedBefore");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("statementsAtMost");
        // The upper end is not included, so run("U", 0, 5) gives VG0 to VG4.
        const auto run = [](const char *kind, int from, int to) {
            QStringList list;
            for (int i = from; i < to; ++i)
                list << QStringLiteral("%1:VG%2").arg(QLatin1String(kind)).arg(i);
            return list;
        };
        // Five entries in at most four statements: less than one statement for each entry, so
        // reading and writing have to be done together.
        QTest::newRow("a package's uploads") << run("U", 0, 5) << QString() << false << 5 << 4;
        QTest::newRow("downloads, a version gone")
            << (QStringList {QStringLiteral("D:VG0"), QStringLiteral("D:NOPE")} + run("D", 1, 3)) << QString()
            << false << 3 << 4;
        // 71 events give 70 entries, as NOPE has no version. It stands in the middle, so the
        // entries after it must still get the right rows and keys.
        QTest::newRow("more than one statement, a version gone")
            << (run("D", 0, 30) + QStringList {QStringLiteral("D:NOPE")} + run("D", 30, 70)) << QString()
            << false << 70 << 7;
        // VG1 is already in the history, so three of the four are stored. A clash costs extra
        // statements, hence 12 are allowed here and not 4.
        QTest::newRow("an entry recorded before")
            << run("U", 0, 4) << QStringLiteral("U:VG1") << false << 3 << 12;
        // The clash lies within the burst itself: the second VG0 repeats the first, so two entries
        // remain.
        QTest::newRow("one version twice")
            << QStringList {QStringLiteral("D:VG0"), QStringLiteral("D:VG1"), QStringLiteral("D:VG0")}
            << QString() << false << 2 << 10;
        QTest::newRow("another kind among them")
            << QStringList {QStringLiteral("U:VG0"), QStringLiteral("X:FA"), QStringLiteral("U:VG1")}
            << QString() << false << 3 << 9;
        QTest::newRow("a held group's queue") << run("D", 0, 66) << QString() << true << 66 << 7;
    }
    void burstAsOneByOne()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, storedBefore);
        QFETCH(bool, queued);
        QFETCH(int, entries);
        QFETCH(int, statementsAtMost);
        // Seeds the 70 files once for all data rows, since init() leaves files and versions alone.
        // VG69 is the last version seeded, so its presence stands for the whole set.
        if (!m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE GlobalID = 'VG69'"))) {
            using namespace DBAPITest;
            QList<SSeed> seeds {dir(QStringLiteral("/"), QStringLiteral("group"), "FGROUP")};
            for (int i = 0; i < 70; ++i) {
                const QByteArray n = QByteArray::number(i);
                seeds << file(QStringLiteral("/group/"), QStringLiteral("g%1.txt").arg(i), "FG" + n)
                      << version("FG" + n, "VG" + n, 1) << current("FG" + n, "VG" + n);
            }
            QVERIFY(m_Fixture->seed(seeds, g_SpaceA).fileId("FG69"));
        }
        const auto make = [](const QString &spec) -> AEvent * {
            const QString id = spec.mid(2);
            if (spec.startsWith(QLatin1String("X:")))
                return fileEvent<CEventFileDeleted>(id.toLatin1().constData(), QStringLiteral("a.txt"));
            // One pointer type serves both, as the upload event is derived from the download
            // event. The class of the object still decides which entry is made.
            CEventDownloadFinished *e = spec.startsWith(QLatin1String("U:")) ? made<CEventUploadFinished>()
                                                                             : made<CEventDownloadFinished>();
            e->setGlobalID(id);
            return e;
        };
        // What a person sees and what the tables hold, keys left out but their order kept.
        const auto itemText = [](const CHistoryItem &i) {
            // The key is left out because the two runs get different ones; what must be equal is
            // the content.
            return QStringList {QString::number(i.m_SpaceID), i.m_CreatorID, i.m_CreatorName, i.m_SpaceName,
                QString::number(i.m_HistoryType), QString::number(i.m_CreationTime.toMSecsSinceEpoch()),
                QString::number(i.m_Flags), QString::number(i.m_FileID), QString::number(i.m_VersionID),
                i.m_GlobalID, i.m_Text, metas(i)}
                .join(QLatin1Char('|'));
        };
        const auto tables = [this] {
            // One line for each history row, with its metas gathered in the order of their keys
            // and each followed by @ and its space. Sorting by h.ID keeps the order of writing, so
            // swapped entries would be noticed.
            return m_Fixture->rows(QStringLiteral(
                "SELECT h.SpaceID, h.CreatorID, h.Type, h.CreationTime, h.Flags, IFNULL(h.FileID, 0), "
                "IFNULL(h.VersionID, 0), (SELECT GROUP_CONCAT(CONCAT(m.Name, '=', m.Value, '@', m.SpaceID) "
                "ORDER BY m.ID SEPARATOR ';') FROM tbl_historymeta m WHERE m.HistoryID = h.ID) "
                "FROM tbl_history h ORDER BY h.ID"));
        };
        // What one run leaves behind: the items, the table rows, the keys and the number of
        // statements. The first two are compared between the runs, the keys with the table.
        struct SRun
        {
            QStringList items;
            QStringList rows;
            QList<quint32> keys;
            int statements = 0;
        };
        // Does the burst once from empty tables, either entry by entry or together, so that the
        // two runs can be compared.
        const auto runOnce = [&](bool together, SRun &result) {
            // A failing QVERIFY returns from the innermost function, here this lambda, and the run
            // would go on. The caller therefore asks currentTestFailed() after each run.
            [&] {
                QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_history")));
                QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_historymeta")));
                if (!storedBefore.isEmpty()) {
                    CHistoryItem before;
                    QCOMPARE(store(make(storedBefore), before), 1);
                }
            }();
            CDBHistoryAPI writer(QStringLiteral("writer"), m_Fixture->dataBaseName());
            CHistoryFactory borrowing(&writer);
            // The events have two views: this list owns them, and burst holds the plain pointers
            // that the factory takes.
            std::vector<std::unique_ptr<AEvent, IGuardedEmit::Releaser>> owned;
            QList<AEvent *> burst;
            for (const QString &spec : events) {
                owned.emplace_back(make(spec));
                burst.append(owned.back().get());
            }
            writer.dbConnection().startTransaction();
            // Set after the transaction has started and removed before it is committed, so that
            // just the statements of the factory are counted.
            writer.dbConnection().setFaultHook([&result](const QString &, int) {
                ++result.statements;
                return QSqlError();
            });
            QList<CHistoryItem> items;
            if (!together) {
                for (AEvent *event : burst) {
                    CHistoryItem item;
                    if (borrowing.eventInTransaction(event, item) == CHistoryFactory::eStored)
                        items.append(item);
                }
            } else if (queued) {
                for (AEvent *event : burst)
                    borrowing.queueInTransaction(event);
                // The queue holds copies: the owner's events may go.
                owned.clear();
                QCOMPARE(borrowing.queuedCount(), events.size());
                // Must come before the commit: the queued entries belong to this transaction and
                // are written by this call, not when they are queued.
                borrowing.storeQueued(items);
                QCOMPARE(borrowing.queuedCount(), 0);
            } else {
                borrowing.eventsInTransaction(burst, items);
            }
            writer.dbConnection().setFaultHook({});
            writer.dbConnection().commitTransaction();
            for (const CHistoryItem &item : qAsConst(items)) {
                result.items << itemText(item);
                result.keys << item.m_HistoryID;
            }
            // Read after the commit, because the fixture has its own view of the database and
            // would not see the rows earlier.
            result.rows = tables();
        };
        TestSupport::LogCapture log;
        // The run entry by entry is the measure; the number from the table is checked on it, and
        // the burst is then compared with it.
        SRun alone;
        runOnce(false, alone);
        QVERIFY(!QTest::currentTestFailed());
        const int aloneErrors = log.lines(QtCriticalMsg).size();
        log.clear();
        SRun together;
        runOnce(true, together);
        QVERIFY(!QTest::currentTestFailed());
        // A refusal is logged once on either road.
        QCOMPARE(log.lines(QtCriticalMsg).size(), aloneErrors);
        QCOMPARE(alone.items.size(), entries);
        QCOMPARE(together.items, alone.items);
        QCOMPARE(together.rows, alone.rows);
        // The items carry the keys of their rows, in the rows' order.
        QList<quint32> stored;
        const QStringList keys = m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_history ORDER BY ID"));
        // The entry recorded before has the lowest key and is not among the burst's items, so the
        // first key is skipped in that case.
        for (const QString &id : keys.mid(storedBefore.isEmpty() ? 0 : 1))
            stored << id.toUInt();
        QCOMPARE(together.keys, stored);
        const QString counts = QStringLiteral("%1 statements together, %2 alone")
                                   .arg(together.statements)
                                   .arg(alone.statements);
        QVERIFY2(together.statements <= statementsAtMost, qPrintable(counts));
        // Makes sure that the comparison means something: one by one, each entry costs at least
        // two statements, so 70 entries need 140 or more against the 7 allowed together.
        QVERIFY(alone.statements >= 2 * entries);
    }

    // A held group that rolls back forgets its queue: nothing of it is written later.
    void queueDroppedWithItsTransaction()
    {
        CDBHistoryAPI writer(QStringLiteral("writer"), m_Fixture->dataBaseName());
        CHistoryFactory borrowing(&writer);
        writer.dbConnection().startTransaction();
        std::unique_ptr<AEvent, IGuardedEmit::Releaser> event(made<CEventDownloadFinished>());
        static_cast<CEventDownloadFinished *>(event.get())->setGlobalID(QStringLiteral("VA1"));
        borrowing.queueInTransaction(event.get());
        QCOMPARE(borrowing.queuedCount(), 1);
        // Whoever rolls back has to drop the queue too. The queue is held by the factory, not by
        // the database.
        borrowing.dropQueued();
        writer.dbConnection().rollbackTransaction();
        writer.dbConnection().startTransaction();
        QList<CHistoryItem> items;
        // Stores into a new transaction on the same factory. An entry left in the queue would be
        // written here and committed; with an empty queue the call does nothing.
        borrowing.storeQueued(items);
        writer.dbConnection().commitTransaction();
        QVERIFY(items.isEmpty());
        QCOMPARE(rows("tbl_history"), 0);
    }

    void repeatedErrors()
    {
        auto skipped = [](unsigned int space) {
            auto *e = made<CEventSkippedError>(space);
            e->setErrorMessage(QStringLiteral("locked"));
            return e;
        };
        // Space B has to be active too, so that the last line shows an error being told per space:
        // the same text is refused a second time in A, but B has not had it yet.
        m_Factory->addActiveSpace(m_SpaceB);
        CHistoryItem a, b, c;
        QCOMPARE(store(skipped(g_SpaceA), a), 1);
        QCOMPARE(store(skipped(g_SpaceA), b), 0);
        QCOMPARE(store(skipped(m_SpaceB), c), 1);
    }

    // The event's value carries the state: "0" reports the error and "1" its end. The first report
    // adds a row to tbl_spacemeta and an entry; the same report again finds that row and is
    // refused. The end removes the row and is recorded without the "Space Error: " in front, and a
    // second end finds nothing open and gives 0.
    void spaceErrorState()
    {
        auto error = [](const char *value) {
            auto *e = made<CEventSpaceErrorSpace>();
            e->setType(QStringLiteral("QV2_HOST"));
            e->setName(QStringLiteral("DISK_FULL"));
            e->setValue(QString::fromLatin1(value));
            e->setErrorMessage(QStringLiteral("disk full"));
            return e;
        };
        CHistoryItem i1, i2, i3, i4;
        QCOMPARE(store(error("0"), i1), 1);
        QCOMPARE(i1.data(1, 0).toString(), QStringLiteral("Space Error: disk full"));
        QCOMPARE(i1.data(1, 63).toString(), QStringLiteral("-"));
        QCOMPARE(rows("tbl_spacemeta"), 1);
        QCOMPARE(store(error("0"), i2), 0);
        QCOMPARE(rows("tbl_spacemeta"), 1);
        QCOMPARE(store(error("1"), i3), 1);
        QCOMPARE(i3.data(1, 0).toString(), QStringLiteral("disk full"));
        QCOMPARE(rows("tbl_spacemeta"), 0);
        QCOMPARE(store(error("1"), i4), 0);
    }

    // For this type the end is told by the resolved flag, and the value, a path here, tells apart
    // several open states of one error.
    void fileSystemErrorState()
    {
        auto error = [](const QString &value, bool resolved) {
            auto *e = made<CEventSpaceErrorSpace>();
            e->setType(QStringLiteral("QV2_ERROR_FS"));
            e->setName(QStringLiteral("SPACE_ERROR_ROOTPATHLOST"));
            e->setValue(value);
            e->setErrorMessage(QStringLiteral("root lost"));
            e->setResolved(resolved);
            return e;
        };
        CHistoryItem i1, i2, i3, i4, i5;
        QCOMPARE(store(error(QStringLiteral("/a"), false), i1), 1);
        QCOMPARE(i1.data(1, 0).toString(), QStringLiteral("File Error: root lost"));
        // The event's type and name are kept as a meta of the entry, besides the text.
        QCOMPARE(metas(i1), QStringLiteral("QV2_ERROR_FS=SPACE_ERROR_ROOTPATHLOST"));
        QCOMPARE(store(error(QStringLiteral("/a"), false), i2), 0);
        // Still one row: the repeated report with "/a" adds neither an entry nor a state.
        QCOMPARE(rows("tbl_spacemeta"), 1);
        // Another value is a second state row, but the same text is already in the history.
        QCOMPARE(store(error(QStringLiteral("/b"), false), i3), 0);
        QCOMPARE(rows("tbl_spacemeta"), 2);
        // The error ends: its rows go and the end is recorded; then it may come back.
        QCOMPARE(store(error(QStringLiteral("/a"), true), i4), 1);
        // The end was reported for "/a", yet the row of "/b" is gone as well: it ends the error as
        // a whole and not for one value.
        QCOMPARE(rows("tbl_spacemeta"), 0);
        // Without this the old entry with the same text would refuse the new one, as happened with
        // "/b" above. Emptying the history leaves the state table as the one thing tested.
        QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_history")));
        QCOMPARE(store(error(QStringLiteral("/a"), false), i5), 1);
    }

    void parserErrorOfInactiveSpace()
    {
        // Space B is not active, and refusals() shows that a deletion there gives 0. This error is
        // kept all the same, and the space's name comes from the controller, which knows both
        // spaces.
        auto *e = made<CEventSpaceErrorSpace>(m_SpaceB);
        e->setType(QStringLiteral("QV2_INTERNAL"));
        e->setName(QStringLiteral("SPACE_ERROR_PARSER"));
        e->setValue(QStringLiteral("0"));
        e->setErrorMessage(QStringLiteral("parser"));
        CHistoryItem item;
        QCOMPARE(store(e, item), 1);
        QCOMPARE(item.data(2, 0).toString(), QStringLiteral("Space B"));
    }

    void skippedErrorOfInactiveSpace()
    {
        // A space being joined is not active yet: what its reader tells (an entry given up, one
        // that arrived after all) is kept all the same.
        auto *e = made<CEventSkippedError>(m_SpaceB);
        e->setCreatorType(3);
        e->setErrorMessage(QStringLiteral("A damaged message of space Space B (log entry 6) was given up"));
        CHistoryItem item;
        QCOMPARE(store(e, item), 1);
        QCOMPARE(item.data(2, 0).toString(), QStringLiteral("Space B"));
    }

    void pruningWhileRunning()
    {
        // Prunes after each 50 entries and keeps the newest 30.
        m_Factory->setPruning(50, 30);
        for (int n = 0; n < 120; ++n) {
            auto *e = made<CEventUserJoined>();
            e->setUserName(QStringLiteral("u%1").arg(n));
            // One millisecond apart, so that the order is clear and the oldest row left can be
            // worked out from its time.
            e->setEventTimeStamp(QDateTime::fromMSecsSinceEpoch(1600000000000 + n, Qt::UTC));
            CHistoryItem item;
            QCOMPARE(store(e, item), 1);
        }
        // Pruned after the 50th and the 100th entry; the newest 30 always stay.
        QCOMPARE(rows("tbl_history"), 30 + 20);
        // After 50 entries 30 are left (20 to 49), after 100 again 30 (70 to 99), and 20 more make
        // 50. Pruning by hand takes 20 of them, 70 to 89, so entry 90 is the oldest.
        QCOMPARE(m_Factory->pruneNow(), 20);
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT MIN(CreationTime) FROM tbl_history")),
            QStringList {QString::number(1600000000000 + 90)});
        QCOMPARE(
            m_Fixture->count(QStringLiteral(
                "SELECT COUNT(*) FROM tbl_historymeta WHERE HistoryID NOT IN (SELECT ID FROM tbl_history)")),
            0);
    }
};

// Supplies main() with an application object, which the SQL drivers and the waiting QTRY checks
// need. The include that follows brings in the meta object code, as the Q_OBJECT class is defined
// in a source file and not in a header.
QTEST_MAIN(TestHistoryFactory)
#include "tst_historyfactory.moc"
