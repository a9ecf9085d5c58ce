// Other members' received metadata on a core without GUI over the private database: values are
// stored under the member of the event's exact user name in the space of its global id; events
// naming no known space or member, or an empty id, change nothing; the bulk form takes the
// complete entries that have a type and a name.
#include "CoreSlotsSupport.h"
#include "EventsAndMessages/CEventUserMetaData.h"
#include "EventsAndMessages/CEventUserMetaDataBulk.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "MemberRightsSupport.h"
#include "QV2DataModules/CUserModelController.h"
#include "core/CCore.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The local user is a member of the test space under this name, so the tests can also send an
// event about the user himself.
const QString cMetaLocalUser = QStringLiteral("Meta-Me");
const QString cMetaProfile = QStringLiteral("QV_USERPROFILE");

} // namespace

// One core over one database serves all tests. The spaces and members are made once, and init()
// puts back Anna's two values before each data row, so a row may change the metadata freely. The
// results are read twice, from the table and from the members tree, and the two must agree.
class TstCoreMemberMeta : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void received_data();
    void received();
    void nullEventsAreRefused();
    void failedWriteEndsTheStore();

private:
    unsigned int addMember(unsigned int spaceID, const QString &name, int status);
    QStringList metaRows() const;
    // Anna's values in the space as the members tree shows them, in the form of metaRows().
    QStringList annasValuesInTheTree() const;
    QStringList annasStoredValues() const;

    std::unique_ptr<MemberRightsTest::CCoreOverDatabase> m_Env;
    // Obtained from m_Env and not owned here; not to be used once m_Env has been reset.
    CSpaceController *m_Spaces = nullptr;
    // Live IGuardedEmit objects after the setup, the number cleanup() expects to find again.
    int m_LiveBefore = 0;
    unsigned int m_SpaceID = 0;
    unsigned int m_BlankSpaceID = 0;
    unsigned int m_Anna = 0;
};

void TstCoreMemberMeta::initTestCase()
{
    m_Env = std::make_unique<MemberRightsTest::CCoreOverDatabase>("coremembermeta", cMetaLocalUser);
    QVERIFY(m_Env->isValid());
    m_Spaces = m_Env->spaceController();

    const QString root = m_Env->dir().filePath(QStringLiteral("spaces/meta/"));
    const QString blankRoot = m_Env->dir().filePath(QStringLiteral("spaces/blank/"));
    QVERIFY(QDir().mkpath(root) && QDir().mkpath(blankRoot));
    m_SpaceID = m_Env->db().addSpace(QStringLiteral("meta"), "G-META", root);
    // A space whose global id is empty: an event with an empty id must not find it.
    m_BlankSpaceID = m_Env->db().addSpace(QStringLiteral("blank"), "G-BLANK", blankRoot);
    QVERIFY(m_SpaceID && m_BlankSpaceID);
    // The space is created with an ordinary global id, which is emptied afterwards. Without such a
    // space, an event with an empty id would find nothing in any case and the test would prove
    // little.
    QVERIFY(m_Env->db().exec(
        QStringLiteral("UPDATE tbl_space SET GlobalID = '' WHERE ID = %1").arg(m_BlankSpaceID)));
    const unsigned int me = addMember(m_SpaceID, cMetaLocalUser, 0);
    m_Anna = addMember(m_SpaceID, QStringLiteral("anna"), 0);
    // Kim has status 5, that of a removed member: her row exists, but a value sent for her must be
    // refused.
    QVERIFY(me && m_Anna && addMember(m_SpaceID, QStringLiteral("kim"), 5));
    // The space without an id has an "anna" too. If the empty id did find that space, the name
    // would match and a value would be stored there, which the row comparison would show.
    QVERIFY(addMember(m_BlankSpaceID, QStringLiteral("anna"), 0));
    // Possible only now, because the local user's row id is known after the member has been added.
    QVERIFY(m_Env->db().exec(
        QStringLiteral("UPDATE tbl_space SET LocalUser = %1 WHERE ID = %2").arg(me).arg(m_SpaceID)));
    // Called after all rows are written, so that the controller starts from the finished spaces
    // and members.
    m_Spaces->onInitModel();
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstCoreMemberMeta::cleanupTestCase()
{
    m_Env.reset();
}

void TstCoreMemberMeta::init()
{
    // Anna's profile as the row starts: two stored values.
    QVERIFY(m_Env->db().exec(QStringLiteral("DELETE FROM tbl_usermeta")));
    // Each data row starts with Firstname "Old" and Phone "1": one value to replace or delete and
    // another that must stay untouched.
    QVERIFY(m_Env->db().exec(
        QStringLiteral("INSERT INTO tbl_usermeta (UserID, SpaceID, Type, Name, Value) VALUES "
                       "(%1, %2, 'QV_USERPROFILE', 'Firstname', 'Old'), "
                       "(%1, %2, 'QV_USERPROFILE', 'Phone', '1')")
            .arg(m_Anna)
            .arg(m_SpaceID)));
}

void TstCoreMemberMeta::cleanup()
{
    // The events stay the caller's; the operations neither take nor release a hold.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

// Asks the model controller for the values and writes them in the same
// "space|member|type|name|value" form as metaRows(), sorted, so that the two lists can be compared
// directly. The tree must have been filled with showMember() first.
QStringList TstCoreMemberMeta::annasValuesInTheTree() const
{
    QList<CUserMetaEntry> values;
    CCoreTestAccess::userModelController(m_Env->core())
        ->getAllUserMetaDataBySpaceID(m_Anna, m_SpaceID, QStringLiteral("anna"), values);
    QStringList out;
    for (const CUserMetaEntry &value : qAsConst(values))
        out << QStringLiteral("meta|anna|%1|%2|%3").arg(value.getType(), value.getName(), value.getValue());
    out.sort();
    return out;
}

QStringList TstCoreMemberMeta::annasStoredValues() const
{
    // The bars are escaped because a bare one means "or" in a regular expression. The pattern
    // leaves out the local user's values, which the tree list does not contain either.
    return metaRows().filter(QRegularExpression(QStringLiteral("^meta\\|anna\\|")));
}

// The global user id is made from the name, so members of the same name in two spaces share it.
unsigned int TstCoreMemberMeta::addMember(unsigned int spaceID, const QString &name, int status)
{
    return m_Env->addMember(spaceID, name, QStringLiteral("U-") + name, 1, status);
}

QStringList TstCoreMemberMeta::metaRows() const
{
    // The whole metadata table: space, member name, type, name, value.
    QStringList rows = m_Env->db().rows(
        QStringLiteral("SELECT s.SpaceName, u.UserName, m.Type, m.Name, m.Value FROM tbl_usermeta m "
                       "JOIN tbl_user u ON u.ID = m.UserID JOIN tbl_space s ON s.ID = m.SpaceID"));
    // Sorted here and not in the query, so the order follows the same string comparison as the
    // sorted expected list and does not depend on the database's collation.
    rows.sort();
    return rows;
}

void TstCoreMemberMeta::received_data()
{
    // Chooses the event form. The single form uses only the first entry of each of the three
    // lists.
    QTest::addColumn<bool>("bulk");
    QTest::addColumn<QString>("globalSpaceID");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    // Whether the core reports the event as taken. This is not the same as something having
    // changed: see the row where no entry is complete.
    QTest::addColumn<bool>("result");
    // Rows besides Anna's two starting ones ("+") or in place of them (all listed).
    QTest::addColumn<QStringList>("stored");

    const QString g = QStringLiteral("G-META");
    const QString anna = QStringLiteral("anna");
    const QStringList p1({cMetaProfile});
    const QString first = QStringLiteral("meta|anna|QV_USERPROFILE|Firstname|Old");
    const QString phone = QStringLiteral("meta|anna|QV_USERPROFILE|Phone|1");
    const QStringList unchanged({first, phone});

    QTest::newRow("single: new value")
        << false << g << anna << p1 << QStringList({QStringLiteral("Mobile")})
        << QStringList({QStringLiteral("555")}) << true
        << QStringList({first, QStringLiteral("meta|anna|QV_USERPROFILE|Mobile|555"), phone});
    QTest::newRow("single: replaced value")
        << false << g << anna << p1 << QStringList({QStringLiteral("Firstname")})
        << QStringList({QStringLiteral("New")}) << true
        << QStringList({QStringLiteral("meta|anna|QV_USERPROFILE|Firstname|New"), phone});
    // Storing the value already there counts as taken and adds no second row.
    QTest::newRow("single: same value again")
        << false << g << anna << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("1")}) << true << unchanged;
    // An empty value is a deletion, not a stored empty text: the Phone row disappears.
    QTest::newRow("single: empty value deletes")
        << false << g << anna << p1 << QStringList({QStringLiteral("Phone")}) << QStringList({QString()})
        << true << QStringList({first});
    // The space id matches regardless of case, while the member name further down does not: "Anna"
    // is refused where "anna" is found.
    QTest::newRow("single: global id in other case")
        << false << QStringLiteral("g-meta") << anna << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("2")}) << true
        << QStringList({first, QStringLiteral("meta|anna|QV_USERPROFILE|Phone|2")});
    // An event about the local user himself is stored like any other, under his own row.
    QTest::newRow("single: own user name")
        << false << g << cMetaLocalUser << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("9")}) << true
        << QStringList({first, QStringLiteral("meta|Meta-Me|QV_USERPROFILE|Phone|9"), phone});
    QTest::newRow("single: empty name") << false << g << anna << p1 << QStringList({QString()})
                                        << QStringList({QStringLiteral("x")}) << false << unchanged;
    QTest::newRow("single: empty type")
        << false << g << anna << QStringList({QString()}) << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("x")}) << false << unchanged;
    QTest::newRow("single: unknown member")
        << false << g << QStringLiteral("nobody") << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("x")}) << false << unchanged;
    QTest::newRow("single: name in other case")
        << false << g << QStringLiteral("Anna") << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("x")}) << false << unchanged;
    QTest::newRow("single: kicked member")
        << false << g << QStringLiteral("kim") << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("x")}) << false << unchanged;
    QTest::newRow("single: unknown space")
        << false << QStringLiteral("G-ELSEWHERE") << anna << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("x")}) << false << unchanged;
    // Aimed at the space with the empty global id and the "anna" in it.
    QTest::newRow("single: empty space id")
        << false << QString() << anna << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("x")}) << false << unchanged;
    QTest::newRow("single: empty user name")
        << false << g << QString() << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("x")}) << false << unchanged;

    QTest::newRow("bulk: entry without name skipped")
        << true << g << anna << QStringList({cMetaProfile, cMetaProfile})
        << QStringList({QStringLiteral("Firstname"), QString()})
        << QStringList({QStringLiteral("Anne"), QStringLiteral("x")}) << true
        << QStringList({QStringLiteral("meta|anna|QV_USERPROFILE|Firstname|Anne"), phone});
    // Only positions present in all three lists count, here two. Lastname gets "L" and Mobile gets
    // "M"; the third type and the value "X" have no name and are dropped.
    QTest::newRow("bulk: lengths 3, 2, 3")
        << true << g << anna << QStringList({cMetaProfile, cMetaProfile, cMetaProfile})
        << QStringList({QStringLiteral("Lastname"), QStringLiteral("Mobile")})
        << QStringList({QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("X")}) << true
        << QStringList({first, QStringLiteral("meta|anna|QV_USERPROFILE|Lastname|L"),
               QStringLiteral("meta|anna|QV_USERPROFILE|Mobile|M"), phone});
    // With no values at all there is no complete position, so the event is refused.
    QTest::newRow("bulk: one empty list")
        << true << g << anna << QStringList({cMetaProfile}) << QStringList({QStringLiteral("Phone")})
        << QStringList() << false << unchanged;
    // The first entry lacks its type and the second its name. Both are skipped and nothing is
    // stored, yet the event counts as taken, unlike one with an empty list.
    QTest::newRow("bulk: no entry complete")
        << true << g << anna << QStringList({QString(), cMetaProfile})
        << QStringList({QStringLiteral("Phone"), QString()})
        << QStringList({QStringLiteral("x"), QStringLiteral("y")}) << true << unchanged;
    // Each entry uses the type at its own position, and an empty value deletes in the bulk form
    // too: Key is added under OTHER, Firstname goes.
    QTest::newRow("bulk: own type per entry, a deletion")
        << true << g << anna << QStringList({QStringLiteral("OTHER"), cMetaProfile})
        << QStringList({QStringLiteral("Key"), QStringLiteral("Firstname")})
        << QStringList({QStringLiteral("v"), QString()}) << true
        << QStringList({QStringLiteral("meta|anna|OTHER|Key|v"), phone});
    QTest::newRow("bulk: unknown member")
        << true << g << QStringLiteral("nobody") << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("x")}) << false << unchanged;
    QTest::newRow("bulk: empty space id")
        << true << QString() << anna << p1 << QStringList({QStringLiteral("Phone")})
        << QStringList({QStringLiteral("x")}) << false << unchanged;
}

void TstCoreMemberMeta::received()
{
    QFETCH(bool, bulk);
    QFETCH(QString, globalSpaceID);
    QFETCH(QString, userName);
    QFETCH(QStringList, types);
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QFETCH(bool, result);
    QFETCH(QStringList, stored);
    QSignalSpy started(m_Env->core(), &CCore::doEventOutStarted);
    // The tree starts from the rows this test stored.
    QVERIFY(m_Env->showMember(m_SpaceID, m_Anna));

    bool taken = false;
    if (bulk) {
        // The test owns the event and gives it back through the Releaser at the end of the block;
        // the core gets just the bare pointer.
        std::unique_ptr<CEventUserMetaDataBulk, IGuardedEmit::Releaser> event(new CEventUserMetaDataBulk);
        event->globalSpaceID = globalSpaceID;
        event->setUserName(userName);
        event->types = types;
        event->names = names;
        event->values = values;
        taken = m_Env->core()->updateUserMetaDataBulk(event.get());
    } else {
        std::unique_ptr<CEventUserMetaData, IGuardedEmit::Releaser> event(new CEventUserMetaData);
        event->globalSpaceID = globalSpaceID;
        event->setUserName(userName);
        // value(0) gives an empty string for an empty list, where at(0) would not be allowed.
        event->type = types.value(0);
        event->name = names.value(0);
        event->value = values.value(0);
        taken = m_Env->core()->updateUserMetaData(event.get());
    }
    QCOMPARE(taken, result);
    stored.sort();
    QCOMPARE(metaRows(), stored);
    // The member views show what is stored.
    QCOMPARE(annasValuesInTheTree(), annasStoredValues());
    // Nothing goes out for a received value.
    QCOMPARE(started.count(), 0);
    // The signal could be missing although an event was queued, so the table of outgoing events is
    // checked too.
    QCOMPARE(m_Env->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
}

void TstCoreMemberMeta::nullEventsAreRefused()
{
    QVERIFY(!m_Env->core()->updateUserMetaData(nullptr));
    QVERIFY(!m_Env->core()->updateUserMetaDataBulk(nullptr));
}

void TstCoreMemberMeta::failedWriteEndsTheStore()
{
    // A database that refuses new rows: the value before the refused one is stored, the one
    // after it is not, and the event still counts as taken.
    QVERIFY(m_Env->showMember(m_SpaceID, m_Anna));
    // The trigger stops inserts only. Firstname and Phone already have rows and can still be
    // updated, while Mobile would need a new row and is refused.
    QVERIFY(m_Env->db().exec(
        QStringLiteral("CREATE TRIGGER qv_test_refuse_usermeta BEFORE INSERT ON tbl_usermeta "
                       "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")));
    std::unique_ptr<CEventUserMetaDataBulk, IGuardedEmit::Releaser> event(new CEventUserMetaDataBulk);
    event->globalSpaceID = QStringLiteral("G-META");
    event->setUserName(QStringLiteral("anna"));
    // The order matters: a value that can be written, the refused one, then another that could be
    // written. That Phone stays "1" shows that the store ended at the refusal.
    event->addMetaData(cMetaProfile, QStringLiteral("Firstname"), QStringLiteral("New"));
    event->addMetaData(cMetaProfile, QStringLiteral("Mobile"), QStringLiteral("555"));
    event->addMetaData(cMetaProfile, QStringLiteral("Phone"), QStringLiteral("2"));
    const bool taken = m_Env->core()->updateUserMetaDataBulk(event.get());
    // Dropped before any result is checked. A failed check leaves the test at once, and the
    // trigger would then go on refusing the inserts of later tests.
    QVERIFY(m_Env->db().exec(QStringLiteral("DROP TRIGGER qv_test_refuse_usermeta")));
    QVERIFY(taken);
    // Firstname is new, Mobile is missing and Phone is unchanged: what was written before the
    // refusal is not rolled back.
    QCOMPARE(metaRows(),
        QStringList({QStringLiteral("meta|anna|QV_USERPROFILE|Firstname|New"),
            QStringLiteral("meta|anna|QV_USERPROFILE|Phone|1")}));
    // The member views show what was stored before the refusal.
    QCOMPARE(annasValuesInTheTree(), annasStoredValues());
}

QTEST_MAIN(TstCoreMemberMeta)
#include "tst_coremembermeta.moc"
