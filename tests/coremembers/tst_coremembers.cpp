// The core's member slots on a core without GUI over the private database: the local user's
// join records the member, its device, the local member of the space and one waiting outgoing
// row; another member's join adds only its non-empty profile values; own profile values are
// applied to the local user's member only and recorded as one bulk event; a refused insert is
// neither counted nor wakes the message builder.
#include "CoreSlotsSupport.h"
#include "DBAPITestSupport.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CEventUserMetaDataBulk.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CUserModelController.h"
#include "TestSupport.h"
#include "core/CCore.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString cMembersLocalUser = QStringLiteral("Member-Me");

// Lifts the core's protected profile slot into reach; never made.
struct CCoreMemberSlots : public CCore
{
    using CCore::onEditProfile;
};

} // namespace

// All tests run on one core and one database, and users and spaces stay in the tables between
// them. Each test therefore makes a space of its own and filters its queries by that space's id;
// only tbl_eventout is emptied every time. Qt Test calls the slots in the order they are declared,
// and the last one relies on that.
class TstCoreMembers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void ownJoinRecordsMemberAndEvent_data();
    void ownJoinRecordsMemberAndEvent();
    void otherMembersJoin();
    void refusedInsertIsNotCounted();
    void profileEvents_data();
    void profileEvents();
    void profileEditRefusedKeepsLocalValues();
    void profileEditNeedsActiveMembership();
    void guardedCountsStayZero();

private:
    unsigned int newSpace(const QString &name);
    // The result is an id as text, ready to be put into a query or compared with a row.
    QString memberID(unsigned int spaceID, const QString &userName) const;
    void editProfile(quint32 spaceID, quint32 userID, const QMap<QString, QVariant> &values);
    // A member's profile values as the members tree shows them ("Name|Value", sorted); "<none>"
    // when the tree holds no such member.
    QStringList treeProfile(unsigned int spaceID, const QString &userName) const;
    // False means that the statement itself failed, not that rows are being let through.
    bool refuseOutgoingRows(bool refuse);

    // Declared before the fixture and the core, so the folder is destroyed after both of them.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CCore> m_Core;
    CSpaceController *m_Spaces = nullptr;
    // Taken once the core stands, so guarded objects that live as long as the core do not count as
    // leaks.
    int m_LiveBefore = 0;
    // Makes global ids distinct even when a space name comes back, as "profile" does for each row
    // of profileEvents.
    int m_SpaceCount = 0;
    // What woke the message builder: class type ids, and the entries of bulk metadata events.
    QList<int> m_Wakes;
    QStringList m_WokenEntries;
};

void TstCoreMembers::initTestCase()
{
    // The folder comes first because the settings path is set to a place inside it.
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    m_Fixture = std::make_unique<DBAPITest::CFixture>("coremembers");
    QVERIFY(m_Fixture->isValid());
    QVERIFY(m_Fixture->clear());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir->filePath(QStringLiteral("config"))));
    // The settings object has to resolve its file inside the temporary folder. If it had picked up
    // another path, setup stops here, before any name is set.
    QVERIFY(CIniFileSettings::instance()->fileName().startsWith(m_Dir->path()));
    // Database name, user name and device id are in place before the core is built, so the core
    // starts with them.
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    QV2GlobalData()->setLocalUserName(cMembersLocalUser);
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("DEVMEMBERS"));

    m_Core = CCoreTestAccess::makeCore();
    QVERIFY(m_Core);
    m_Spaces = CCoreTestAccess::spaceController(m_Core.get());
    // Stands for the reader-writer main: it releases what it gets.
    QVERIFY(connect(
        m_Core.get(), &CCore::doJoinMessage, this,
        [this](AEvent *event) {
            // The id is read before the release below; afterwards the event may not be touched.
            m_Wakes << event->getClassTypeID();
            // The cast gives null for every other event class, so a join leaves its class id in
            // m_Wakes and no entries.
            if (auto *bulk = qobject_cast<CEventUserMetaDataBulk *>(event)) {
                // Names, types and values are parallel lists, read at the same index. A phone
                // number becomes "QV_USERPROFILE|Phone|123".
                for (int i = 0; i < bulk->names.size(); ++i)
                    m_WokenEntries << bulk->types.at(i) + QLatin1Char('|') + bulk->names.at(i)
                            + QLatin1Char('|') + bulk->values.at(i);
            }
            // The slot is the event's last holder, so it releases it exactly once. The direct
            // connection runs all this inside the emitting call, which is why the tests can check
            // m_Wakes as soon as the core's method returns.
            IGuardedEmit::deleteEvent(event);
        },
        Qt::DirectConnection));
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstCoreMembers::cleanupTestCase()
{
    // A failed check leaves its test function at once, so the trigger could still be in the
    // database. It is dropped while the fixture is there to do it.
    refuseOutgoingRows(false);
    // The core goes before the fixture whose database it works on.
    m_Core.reset();
    m_Fixture.reset();
}

void TstCoreMembers::init()
{
    // Runs before each test and before each data row. With tbl_eventout empty, the tests may count
    // its rows without naming a space.
    m_Wakes.clear();
    m_WokenEntries.clear();
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_eventout")));
}

// Gives the new space's local id, or 0 when the folder, the row or the update failed; callers
// check for 0 before going on.
unsigned int TstCoreMembers::newSpace(const QString &name)
{
    const QString root = m_Dir->filePath(QStringLiteral("spaces/") + name) + QLatin1Char('/');
    // mkpath also succeeds on a folder that exists already, so a repeated space name simply shares
    // its root.
    if (!QDir().mkpath(root))
        return 0;
    const unsigned int spaceID
        = m_Fixture->addSpace(name, "G-" + name.toLatin1() + QByteArray::number(++m_SpaceCount), root);
    // As a created space: no owner and no local member yet.
    if (!spaceID
        || !m_Fixture->exec(
            QStringLiteral("UPDATE tbl_space SET SpaceOwner = 0, LocalUser = 0 WHERE ID = %1").arg(spaceID)))
        return 0;
    // The row was written by SQL, past the controller, so the model has to be loaded anew to know
    // the space.
    m_Spaces->onInitModel();
    return spaceID;
}

QString TstCoreMembers::memberID(unsigned int spaceID, const QString &userName) const
{
    const QStringList ids
        = m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_user WHERE SpaceID = %1 AND UserName = '%2'")
                              .arg(spaceID)
                              .arg(userName));
    // Two rows of the same name give an empty string just as no row does. A test that checks for a
    // non-empty id thus also checks that the member was not recorded twice.
    return ids.size() == 1 ? ids.first() : QString();
}

QStringList TstCoreMembers::treeProfile(unsigned int spaceID, const QString &userName) const
{
    CUserModelController *members = CCoreTestAccess::userModelController(m_Core.get());
    unsigned int userID = 0;
    if (!members->getLocalUserIDBySpaceID(spaceID, userName, userID))
        return {QStringLiteral("<none>")};
    QList<CUserMetaEntry> values;
    members->getUserMetaDataBySpaceIDAndType(
        userID, spaceID, QStringLiteral("QV_USERPROFILE"), userName, values);
    QStringList out;
    for (const CUserMetaEntry &value : qAsConst(values))
        out << value.getName() + QLatin1Char('|') + value.getValue();
    // Sorted so that the order in which the tree keeps its values does not matter to the
    // comparison.
    out.sort();
    return out;
}

// The using-declaration makes the slot's name accessible through CCoreMemberSlots, but the pointer
// formed from it still has the type of a CCore member. It can therefore be called on a plain
// CCore, with no cast and no object of the derived type.
void TstCoreMembers::editProfile(quint32 spaceID, quint32 userID, const QMap<QString, QVariant> &values)
{
    (m_Core.get()->*&CCoreMemberSlots::onEditProfile)(spaceID, userID, values);
}

bool TstCoreMembers::refuseOutgoingRows(bool refuse)
{
    // A database that refuses the outgoing row: the insert fails as on a broken server.
    if (!m_Fixture->exec(QStringLiteral("DROP TRIGGER IF EXISTS qv_test_refuse_eventout")))
        return false;
    // Dropping the trigger first makes both calls repeatable: refusing twice does not collide with
    // an existing trigger, and allowing needs nothing beyond the drop. The trigger sits in the
    // database, so it hits the core's inserts as well as the fixture's.
    return !refuse
        || m_Fixture->exec(
            QStringLiteral("CREATE TRIGGER qv_test_refuse_eventout BEFORE INSERT ON tbl_eventout "
                           "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
}

void TstCoreMembers::ownJoinRecordsMemberAndEvent_data()
{
    QTest::addColumn<int>("rights");
    QTest::addColumn<QString>("formerGlobalUserID");

    // 2047 has all bits from 1 to 1024 set, while 1 lacks the 1024 bit, so the two rows cover both
    // outcomes of the doRemoveIgnoreSpace check.
    QTest::newRow("administrator, new id") << 2047 << QString();
    QTest::newRow("reader, former id kept") << 1 << QStringLiteral("FORMER-ME");
}

void TstCoreMembers::ownJoinRecordsMemberAndEvent()
{
    QFETCH(int, rights);
    QFETCH(QString, formerGlobalUserID);
    const unsigned int spaceID = newSpace(QStringLiteral("join%1").arg(rights));
    QVERIFY(spaceID);
    // The spies are attached before the join is created, because the signals they count come out
    // during that call.
    QSignalSpy started(m_Core.get(), &CCore::doEventOutStarted);
    QSignalSpy opened(m_Core.get(), &CCore::doRemoveIgnoreSpace);
    QSignalSpy told(m_Core.get(), &CCore::doShowMessage);

    // The event comes back still held by the caller, who has to pass it to handOverOwnEvent in the
    // end.
    CEventUserJoined *joined = m_Core->createOwnJoinEvent(
        spaceID, CRightMap::ERightFlags(rights), formerGlobalUserID, QStringLiteral("me@example.org"));
    QVERIFY(joined);
    const QString globalUserID = joined->getGlobalUserID();
    QVERIFY(!globalUserID.isEmpty());
    // Without a former id the core makes one up, so all that can be checked is that it is not
    // empty.
    if (!formerGlobalUserID.isEmpty())
        QCOMPARE(globalUserID, formerGlobalUserID);
    // The expected id is rebuilt from newSpace's pattern. For the first space of a full run,
    // "join2047" with counter 1, it is "G-join20471".
    QCOMPARE(joined->getGlobalSpaceID(), QStringLiteral("G-join%1%2").arg(rights).arg(m_SpaceCount));
    QCOMPARE(joined->getRegistrationEMail(), QStringLiteral("me@example.org"));

    const QString member = memberID(spaceID, cMembersLocalUser);
    QVERIFY(!member.isEmpty());
    // The member views hold the local member with its rights.
    unsigned int shown = 0;
    QVERIFY(CCoreTestAccess::userModelController(m_Core.get())
                ->getLocalUserIDBySpaceID(spaceID, cMembersLocalUser, shown));
    // The tree must know the member under the same id as its tbl_user row, since later calls pass
    // that id between views and database.
    QCOMPARE(QString::number(shown), member);
    QFlags<CRightMap::ERightFlag> shownRights;
    QVERIFY(CCoreTestAccess::userModelController(m_Core.get())
                ->getExistingRightsInSpace(cMembersLocalUser, spaceID, shownRights));
    QCOMPARE(int(shownRights), rights);
    // The fixture joins a row's columns with "|", so the administrator's row reads "2047|0|"
    // followed by the global user id.
    QCOMPARE(
        m_Fixture->rows(
            QStringLiteral("SELECT UserType, UserStatus, GlobalID FROM tbl_user WHERE ID = %1").arg(member)),
        QStringList({QStringLiteral("%1|0|%2").arg(rights).arg(globalUserID)}));
    QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT GlobalID FROM tbl_device WHERE UserID = %1").arg(member)),
        QStringList({QStringLiteral("DEVMEMBERS")}));
    // The first member owns the space and is its local user.
    QCOMPARE(m_Fixture->rows(
                 QStringLiteral("SELECT LocalUser, SpaceOwner FROM tbl_space WHERE ID = %1").arg(spaceID)),
        QStringList({member + QLatin1Char('|') + member}));
    QFlags<CRightMap::ERightFlag> localRights;
    QVERIFY(CExternalSpaceController::instance()->getLocalUserRights(spaceID, localRights));
    QCOMPARE(int(localRights), rights);

    // One waiting row, counted once with the join's class, and the event carries its id.
    QCOMPARE(m_Fixture->rows(
                 QStringLiteral("SELECT ID, EventStatus FROM tbl_eventout WHERE SpaceID = %1").arg(spaceID)),
        QStringList({QStringLiteral("%1|1").arg(joined->getEventID())}));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().first().toUInt(), 13u);
    // Only a join whose rights include the 1024 bit makes the core emit doRemoveIgnoreSpace.
    QCOMPARE(opened.count(), (rights & 1024) ? 1 : 0);
    QCOMPARE(told.count(), 0);

    // Recording and waking are separate steps: creating the join wakes nobody, handing it over
    // does so once. The event is released during that hand-over, so joined must not be used after
    // it.
    QVERIFY(m_Wakes.isEmpty());
    m_Core->handOverOwnEvent(joined);
    QCOMPARE(m_Wakes, QList<int>({13}));
}

void TstCoreMembers::otherMembersJoin()
{
    const unsigned int spaceID = newSpace(QStringLiteral("others"));
    QVERIFY(spaceID);
    const auto join = [&](const QString &name, const QString &firstName, const QString &device) {
        // addMemberToSpace only borrows the event. The Releaser frees it when the lambda returns,
        // whether or not the member was added.
        std::unique_ptr<CEventUserJoined, IGuardedEmit::Releaser> event(new CEventUserJoined);
        event->setSpaceID(spaceID);
        event->setUserName(name);
        event->setRegServerName(QStringLiteral("reg"));
        event->setGlobalUserID(QStringLiteral("U-") + name);
        event->setGlobalCreatorID(device);
        event->setFirstName(firstName);
        event->setUserType(CRightMap::ERightFlags(1));
        return m_Core->addMemberToSpace(event.get());
    };
    // The order counts: anna joins first and so becomes the owner, and bert's join afterwards must
    // leave that as it is.
    QVERIFY(join(QStringLiteral("anna"), QStringLiteral("Anna"), QStringLiteral("DEV-ANNA")));
    QVERIFY(join(QStringLiteral("bert"), QString(), QStringLiteral("DEV-BERT")));
    const QString anna = memberID(spaceID, QStringLiteral("anna"));
    const QString bert = memberID(spaceID, QStringLiteral("bert"));
    QVERIFY(!anna.isEmpty() && !bert.isEmpty());
    // Only the values the join carried; one device each; the first member owns the space.
    QCOMPARE(
        m_Fixture->rows(QStringLiteral("SELECT Name, Value FROM tbl_usermeta WHERE UserID = %1").arg(anna)),
        QStringList({QStringLiteral("Firstname|Anna")}));
    // Bert's first name is empty, so his join must not leave a "Firstname|" row behind.
    QCOMPARE(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_usermeta WHERE UserID = %1").arg(bert)), 0);
    QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT GlobalID FROM tbl_device WHERE UserID = %1").arg(bert)),
        QStringList({QStringLiteral("DEV-BERT")}));
    QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT SpaceOwner FROM tbl_space WHERE ID = %1").arg(spaceID)),
        QStringList({anna}));
    // A join records nothing outgoing of its own.
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
}

void TstCoreMembers::refusedInsertIsNotCounted()
{
    const unsigned int spaceID = newSpace(QStringLiteral("refused"));
    QVERIFY(spaceID);
    QSignalSpy started(m_Core.get(), &CCore::doEventOutStarted);
    QSignalSpy told(m_Core.get(), &CCore::doShowMessage);
    // The trigger is there only while the join is created. It is dropped before the results are
    // checked, so a failed check does not carry the refusal into later tests.
    QVERIFY(refuseOutgoingRows(true));
    CEventUserJoined *joined = m_Core->createOwnJoinEvent(
        spaceID, CRightMap::ERightFlags(2047), QString(), QStringLiteral("me@example.org"));
    QVERIFY(refuseOutgoingRows(false));
    QVERIFY(joined);
    // The event is returned even though its row was refused; an id of 0 tells that there is no
    // outgoing row behind it.
    QCOMPARE(joined->getEventID(), 0u);
    // Still handed over, as the core has to dispose of it. The recording slot does not see this
    // event and so cannot release it; a leak would show in guardedCountsStayZero.
    m_Core->handOverOwnEvent(joined);
    QCOMPARE(started.count(), 0);
    QVERIFY(m_Wakes.isEmpty());
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
    // The user learns that the join did not go out; the local member is there all the same.
    QCOMPARE(told.count(), 1);
    QVERIFY(!memberID(spaceID, cMembersLocalUser).isEmpty());
}

// Each row gives the edited values, the entries expected in the bulk event, and the member's rows
// afterwards. Every run starts with "Firstname|Old" in the table, which is why the phone row
// expects that value next to the new one.
void TstCoreMembers::profileEvents_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("stored");

    const QString p = QStringLiteral("QV_USERPROFILE|");
    QTest::newRow("phone only") << QVariantMap({{QStringLiteral("Phone"), QStringLiteral("123")}})
                                << QStringList({p + QStringLiteral("Phone|123")})
                                << QStringList(
                                       {QStringLiteral("Firstname|Old"), QStringLiteral("Phone|123")});
    // Inserted in reverse, yet QVariantMap iterates by key, so the event's entries are expected
    // from Email to Phone.
    QVariantMap all;
    all.insert(QStringLiteral("Phone"), QStringLiteral("1"));
    all.insert(QStringLiteral("Mobile"), QStringLiteral("2"));
    all.insert(QStringLiteral("Miscellaneous"), QStringLiteral("3"));
    all.insert(QStringLiteral("Lastname"), QStringLiteral("4"));
    all.insert(QStringLiteral("Firstname"), QStringLiteral("5"));
    all.insert(QStringLiteral("Email"), QStringLiteral("6@example.org"));
    QTest::newRow("all six, by name")
        << all
        << QStringList({p + QStringLiteral("Email|6@example.org"), p + QStringLiteral("Firstname|5"),
               p + QStringLiteral("Lastname|4"), p + QStringLiteral("Miscellaneous|3"),
               p + QStringLiteral("Mobile|2"), p + QStringLiteral("Phone|1")})
        << QStringList({QStringLiteral("Email|6@example.org"), QStringLiteral("Firstname|5"),
               QStringLiteral("Lastname|4"), QStringLiteral("Miscellaneous|3"), QStringLiteral("Mobile|2"),
               QStringLiteral("Phone|1")});
    // Clearing a field still records an entry, "QV_USERPROFILE|Firstname|" with nothing after the
    // last bar, while the stored row is removed instead of being kept with an empty value.
    QTest::newRow("cleared field") << QVariantMap({{QStringLiteral("Firstname"), QString()}})
                                   << QStringList({p + QStringLiteral("Firstname|")}) << QStringList();
}

void TstCoreMembers::profileEvents()
{
    QFETCH(QVariantMap, values);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, stored);
    const unsigned int spaceID = newSpace(QStringLiteral("profile"));
    QVERIFY(spaceID);
    // The local user has to be an active member before a profile edit is accepted.
    m_Core->handOverOwnEvent(
        m_Core->createOwnJoinEvent(spaceID, CRightMap::ERightFlags(2047), QString(), QString()));
    const QString me = memberID(spaceID, cMembersLocalUser);
    QVERIFY(!me.isEmpty());
    std::unique_ptr<CEventUserJoined, IGuardedEmit::Releaser> other(new CEventUserJoined);
    other->setSpaceID(spaceID);
    other->setUserName(QStringLiteral("carla"));
    other->setGlobalUserID(QStringLiteral("U-CARLA"));
    other->setGlobalCreatorID(QStringLiteral("DEV-CARLA"));
    other->setFirstName(QStringLiteral("Carla"));
    QVERIFY(m_Core->addMemberToSpace(other.get()));
    const QString carla = memberID(spaceID, QStringLiteral("carla"));
    // Written by SQL after the join, so the member views have not been told of it. The phone row
    // passes only if the tree shows this stored value after the edit.
    QVERIFY(
        m_Fixture->exec(QStringLiteral("INSERT INTO tbl_usermeta (UserID, SpaceID, Type, Name, Value) VALUES "
                                       "(%1, %2, 'QV_USERPROFILE', 'Firstname', 'Old')")
                            .arg(me)
                            .arg(spaceID)));
    // The join left a row and a wake of its own. Both are cleared, and the spy is made only now,
    // so that the counts below belong to the edit alone.
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_eventout")));
    m_Wakes.clear();
    QSignalSpy started(m_Core.get(), &CCore::doEventOutStarted);

    // Opened for another member: the values are the local user's all the same.
    editProfile(spaceID, carla.toUInt(), values);

    // One event for the whole edit: the row with six values also gives a single 66, not six.
    QCOMPARE(m_Wakes, QList<int>({66}));
    QCOMPARE(m_WokenEntries, entries);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().first().toUInt(), 66u);
    QCOMPARE(m_Fixture->count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1 AND EventStatus = 1")
                     .arg(spaceID)),
        1);
    // The query sets no order, so the rows are sorted before they are compared with the sorted
    // expectation.
    QStringList mine
        = m_Fixture->rows(QStringLiteral("SELECT Name, Value FROM tbl_usermeta WHERE UserID = %1").arg(me));
    mine.sort();
    QCOMPARE(mine, stored);
    // The member views show the stored values, and the other member's stay as they were.
    QCOMPARE(treeProfile(spaceID, cMembersLocalUser), stored);
    QCOMPARE(treeProfile(spaceID, QStringLiteral("carla")), QStringList({QStringLiteral("Firstname|Carla")}));
    QCOMPARE(
        m_Fixture->rows(QStringLiteral("SELECT Name, Value FROM tbl_usermeta WHERE UserID = %1").arg(carla)),
        QStringList({QStringLiteral("Firstname|Carla")}));
}

void TstCoreMembers::profileEditRefusedKeepsLocalValues()
{
    const unsigned int spaceID = newSpace(QStringLiteral("profilerefused"));
    QVERIFY(spaceID);
    m_Core->handOverOwnEvent(
        m_Core->createOwnJoinEvent(spaceID, CRightMap::ERightFlags(2047), QString(), QString()));
    const QString me = memberID(spaceID, cMembersLocalUser);
    // Handing over the join has already woken the builder once; that entry must not be taken for
    // one of the edit.
    m_Wakes.clear();
    QSignalSpy started(m_Core.get(), &CCore::doEventOutStarted);
    QVERIFY(refuseOutgoingRows(true));
    // The user id 0 names no member, and the value still lands on the local user's.
    editProfile(spaceID, 0, {{QStringLiteral("Mobile"), QStringLiteral("555")}});
    QVERIFY(refuseOutgoingRows(false));
    QCOMPARE(started.count(), 0);
    QVERIFY(m_Wakes.isEmpty());
    // The edit is kept locally although its event was refused. The join carried no profile values,
    // so "Mobile|555" is the only row.
    QCOMPARE(
        m_Fixture->rows(QStringLiteral("SELECT Name, Value FROM tbl_usermeta WHERE UserID = %1").arg(me)),
        QStringList({QStringLiteral("Mobile|555")}));
}

void TstCoreMembers::profileEditNeedsActiveMembership()
{
    // Never joined, then left: nothing is recorded or stored in the local user's name.
    const unsigned int spaceID = newSpace(QStringLiteral("notmember"));
    QVERIFY(spaceID);
    // This spy spans both edits and the join between them. The one start expected at the end is
    // the join's, so neither edit may add to it.
    QSignalSpy started(m_Core.get(), &CCore::doEventOutStarted);
    editProfile(spaceID, 0, {{QStringLiteral("Phone"), QStringLiteral("1")}});
    m_Core->handOverOwnEvent(
        m_Core->createOwnJoinEvent(spaceID, CRightMap::ERightFlags(2047), QString(), QString()));
    const QString me = memberID(spaceID, cMembersLocalUser);
    // Member and device are set to status 4 directly in the database and no model is reloaded, so
    // the edit has to go by the stored rows to notice that the membership has ended.
    QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_user SET UserStatus = 4 WHERE ID = %1").arg(me)));
    QVERIFY(
        m_Fixture->exec(QStringLiteral("UPDATE tbl_device SET DeviceStatus = 4 WHERE UserID = %1").arg(me)));
    m_Wakes.clear();
    editProfile(spaceID, 0, {{QStringLiteral("Phone"), QStringLiteral("2")}});
    QCOMPARE(started.count(), 1);
    QVERIFY(m_Wakes.isEmpty());
    QCOMPARE(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(spaceID)),
        1);
    // Counted over the whole space, so a value stored by either edit, under whatever user id,
    // would be found.
    QCOMPARE(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_usermeta WHERE SpaceID = %1").arg(spaceID)),
        0);
}

// Compares with the count from initTestCase, which need not be zero. It must stay the last slot:
// only then have all other tests released their events. A test that broke off early may leave an
// event behind and make this one fail too.
void TstCoreMembers::guardedCountsStayZero()
{
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

QTEST_MAIN(TstCoreMembers)
#include "tst_coremembers.moc"
