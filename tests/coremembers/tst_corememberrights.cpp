// Changing members' rights and removing members from the local side, on a core without GUI over
// the private database: the local user's own right is checked first, the last active
// administrator keeps the role, nothing changes for a member whose ids are missing, each rights
// change goes out as one own event, and removals go to the invitation sender (a fake stands at
// the relay's end of the road).
#include "CoreSlotsSupport.h"
#include "EventsAndMessages/CEventUserRightsChanged.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "MemberRightsSupport.h"
#include "QV2DataModules/CUserModelController.h"
#include "RegServerCom/CInvitationData.h"
#include "core/CCore.h"
#include "core/CRegServerThreads.h"
#include "dbapi/CUserEntry.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

// This name goes both to the environment in initTestCase() and to the member row newSpace() adds
// for the local user, so the two have to stay the same text.
const QString cRightsLocalUser = QStringLiteral("Rights-Me");
// 2047 is 2^11 - 1, eleven rights bits all set. The decision table treats 2046, one bit short, as
// no administrator. The local users below are built from these masks: cDelete | 1 is 5, cAdmin &
// ~cChange is 2039, cAdmin & ~cDelete is 2043.
const int cAdmin = 2047;
const int cChange = 8;
const int cDelete = 4;

// Lifts the core's protected member slots into reach; never made.
struct CCoreRightsSlots : public CCore
{
    using CCore::onGetSelectedMembersToKick;
    using CCore::onSetRight;
};

// One removal as the invitation sender would get it.
struct SRemoval
{
    // The handler in initTestCase() fills this struct by position from a braced list, so the order
    // of the fields here must match the order of the values there.
    quint32 spaceID;
    QString spaceName;
    QString globalSpaceID;
    int type;
    QString userName;
    quint32 userID;
    QString globalUserID;
    QString regServer;
    // True for the withdrawal of an invitation, false for the notice that an active member is
    // removed.
    bool revoke;
};

} // namespace

// A test calls newSpace() and addMember() to set up a space, wraps the ids into view rows with
// row(), and hands these to setRight() or kick(), which call the core's slots directly. Two
// handlers connected once in initTestCase() note what the core sends in m_Events and m_Removals,
// and the tests compare these lists with the stored row and the members tree. Spaces and members
// stay in the database from test to test, so a test makes its own space and filters by its id,
// while init() empties the lists and the outgoing events.
class TstCoreMemberRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void decisions_data();
    void decisions();
    void rights_data();
    void rights();
    void rightsOfSeveralMembers();
    void rightsEndAtMemberWithoutGlobalID();
    void rightsWithRefusedOutgoingRow();
    void rightsNotStoredChangeNothing();
    void rightsOfAMemberTheTreeDoesNotHold();
    void kicks_data();
    void kicks();
    void kickEndsAtRowOfNoModel();
    void emptySelectionsDoNothing();

private:
    unsigned int newSpace(const QString &name, int localRights, int localStatus = 0);
    unsigned int addMember(
        unsigned int spaceID, const QString &name, const QString &globalID, int rights, int status);
    QModelIndex row(unsigned int spaceID, unsigned int userID);
    void setRight(int rights, const QModelIndexList &rows);
    void kick(const QModelIndexList &rows);
    QString memberRow(unsigned int userID) const;
    // The member's rights as the members tree shows them; -1 when it holds no such member.
    int treeRights(unsigned int spaceID, unsigned int userID) const;

    // Holds the core and its database for the whole run. It is reset in cleanupTestCase(), while
    // the lists the connected handlers write to still exist.
    std::unique_ptr<MemberRightsTest::CCoreOverDatabase> m_Env;
    // Borrowed from m_Env and not to be used after that is reset.
    CSpaceController *m_Spaces = nullptr;
    QStandardItemModel m_Members;
    QSortFilterProxyModel m_Proxy;
    // Number of guarded objects alive once setup is done, the level cleanup() expects to find
    // again.
    int m_LiveBefore = 0;
    // Counts up over the whole run and is not reset by init(), which keeps the space names unique.
    int m_SpaceCount = 0;
    // What woke the message builder: "space|target id|global target id|user name|rights".
    QStringList m_Events;
    QList<SRemoval> m_Removals;
};

void TstCoreMemberRights::initTestCase()
{
    m_Env = std::make_unique<MemberRightsTest::CCoreOverDatabase>("corememberrights", cRightsLocalUser);
    QVERIFY(m_Env->isValid());
    // Global setting, not tied to a space: kicks() expects this server name in the removals it
    // checks.
    QV2GlobalData()->setRegServerName(QStringLiteral("reg.example.org"));
    m_Proxy.setSourceModel(&m_Members);

    m_Spaces = m_Env->spaceController();
    // Stands for the reader-writer main: it releases what it gets.
    QVERIFY(connect(
        m_Env->core(), &CCore::doJoinMessage, this,
        [this](AEvent *event) {
            if (auto *changed = qobject_cast<CEventUserRightsChanged *>(event))
                m_Events << QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(changed->getSpaceID())
                                .arg(changed->getTargetUserID())
                                .arg(changed->getGlobalTargetUserID(), changed->getUserName())
                                .arg(int(changed->getNewRights()));
            else
                m_Events << QStringLiteral("class %1").arg(event->getClassTypeID());
            // The event is released after its values have been copied into the string. Without
            // this the count in cleanup() would stay above m_LiveBefore.
            IGuardedEmit::deleteEvent(event);
        },
        Qt::DirectConnection));
    // The fake invitation sender, at the relay's end of the removal road.
    QVERIFY(connect(
        CCoreTestAccess::regServerThreads(m_Env->core()), &CRegServerThreads::doSendUserKickedToThread, this,
        [this](CInvitationData removal, bool revoke) {
            // A failing QCOMPARE returns from the lambda and not from the test function: the
            // failure is recorded, the removal is not appended, and the test goes on with a
            // shorter m_Removals.
            QCOMPARE(removal.getMemberCount(), 1);
            const CMemberInviteDataWrapper &member = removal.getMemberAt(0);
            m_Removals.append({removal.getLocalSpaceID(), removal.getSpaceName(), removal.getGlobalSpaceID(),
                int(removal.getInvitationType()), member.getUserName(), member.getLocalUserID(),
                member.getGlobalUserID(), member.getRegServerName(), revoke});
        },
        Qt::DirectConnection));
    // Taken last, so that objects the environment keeps for its lifetime belong to the base level.
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstCoreMemberRights::cleanupTestCase()
{
    m_Env.reset();
}

// Runs before each test function and, for the data-driven ones, before each row. Emptying
// tbl_eventout lets the tests count its rows from zero; clearing m_Members deletes the items row()
// made for the previous run.
void TstCoreMemberRights::init()
{
    m_Events.clear();
    m_Removals.clear();
    m_Members.clear();
    QVERIFY(m_Env->db().exec(QStringLiteral("DELETE FROM tbl_eventout")));
}

void TstCoreMemberRights::cleanup()
{
    // Every own event handed over was released again.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

// Makes a space with the local user as its member and owner and returns its id, or 0 when a step
// fails; callers check for 0. The steps depend on each other: the member needs the id of the
// space, and the space row can name its owner and local user only once that member exists.
unsigned int TstCoreMemberRights::newSpace(const QString &name, int localRights, int localStatus)
{
    // The directory uses the name without the number, so two spaces made with the same name share
    // it. mkpath() also succeeds when the directory is already there.
    const QString root = m_Env->dir().filePath(QStringLiteral("spaces/") + name) + QLatin1Char('/');
    if (!QDir().mkpath(root))
        return 0;
    // With the counter at 11, "kick" becomes "kick12" and the global id "G-kick12". kicks()
    // rebuilds both from m_SpaceCount, so no further space may be made between this call and its
    // comparisons.
    const QString spaceName = name + QString::number(++m_SpaceCount);
    const unsigned int spaceID = m_Env->db().addSpace(spaceName, "G-" + spaceName.toLatin1(), root);
    if (!spaceID)
        return 0;
    const unsigned int me
        = addMember(spaceID, cRightsLocalUser, QStringLiteral("U-ME"), localRights, localStatus);
    if (!me
        || !m_Env->db().exec(
            QStringLiteral("UPDATE tbl_space SET SpaceOwner = %1, LocalUser = %1 WHERE ID = %2")
                .arg(me)
                .arg(spaceID)))
        return 0;
    // The owner and the local user were written by plain SQL, so the space controller is
    // initialised again after the update to work with them.
    m_Spaces->onInitModel();
    return spaceID;
}

unsigned int TstCoreMemberRights::addMember(
    unsigned int spaceID, const QString &name, const QString &globalID, int rights, int status)
{
    return m_Env->addMember(spaceID, name, globalID, rights, status);
}

QModelIndex TstCoreMemberRights::row(unsigned int spaceID, unsigned int userID)
{
    // A row of the members view: the ids under the model's roles, seen through its proxy.
    auto *item = new QStandardItem(QStringLiteral("member %1").arg(userID));
    // Roles 44 and 45 are where the ids of the space and the user are put for the slots to read;
    // swapping them would point a row at another member.
    item->setData(spaceID, 44);
    item->setData(userID, 45);
    // The model takes ownership of the item. Rows are appended and the proxy does not sort, so
    // indexes made earlier in the same selection list keep pointing at their rows.
    m_Members.appendRow(item);
    return m_Proxy.mapFromSource(item->index());
}

// The using declaration in CCoreRightsSlots names a member of CCore, so the pointer taken through
// it has the type of a pointer to a CCore member. It can be applied to the real core without a
// cast, although that is no CCoreRightsSlots.
void TstCoreMemberRights::setRight(int rights, const QModelIndexList &rows)
{
    (m_Env->core()->*&CCoreRightsSlots::onSetRight)(CRightMap::ERightFlags(rights), rows);
}

void TstCoreMemberRights::kick(const QModelIndexList &rows)
{
    (m_Env->core()->*&CCoreRightsSlots::onGetSelectedMembersToKick)(rows);
}

// Gives the row as "space|rights|status", with UserType holding the rights: "7|1025|0" is an
// active member of space 7 with rights 1025. The text is empty when no such row exists.
QString TstCoreMemberRights::memberRow(unsigned int userID) const
{
    return m_Env->db()
        .rows(QStringLiteral("SELECT SpaceID, UserType, UserStatus FROM tbl_user WHERE ID = %1").arg(userID))
        .value(0);
}

// Looks up the name by id first and then the entry by space and name. Names such as "anna" occur
// in many spaces, so the id of the entry is compared at the end; otherwise a namesake in the asked
// space could be taken for the member.
int TstCoreMemberRights::treeRights(unsigned int spaceID, unsigned int userID) const
{
    CUserModelController *members = CCoreTestAccess::userModelController(m_Env->core());
    QString name;
    CUserEntry entry;
    if (!members->getUserNameByID(userID, name) || !members->getUserDataByID(spaceID, name, entry)
        || entry.getID() != userID)
        return -1;
    return int(entry.getUserRights());
}

// The values of a row follow the order of the columns. The admins column is the number of active
// administrators before the change, the member included if he is one.
void TstCoreMemberRights::decisions_data()
{
    QTest::addColumn<int>("currentRights");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("staysMember");
    QTest::addColumn<int>("newRights");
    QTest::addColumn<int>("admins");
    QTest::addColumn<bool>("keeps");

    QTest::newRow("reader changed") << 1 << 0 << true << cAdmin << 1 << true;
    QTest::newRow("last administrator demoted") << cAdmin << 0 << true << 1 << 1 << false;
    QTest::newRow("last administrator keeps the role") << cAdmin << 0 << true << cAdmin << 1 << true;
    QTest::newRow("one of two administrators demoted") << cAdmin << 0 << true << 1 << 2 << true;
    // The new rights are still 2047 here, yet no administrator is left: for a member who does not
    // stay, the new rights do not count.
    QTest::newRow("last administrator removed") << cAdmin << 0 << false << cAdmin << 1 << false;
    QTest::newRow("one of two administrators removed") << cAdmin << 0 << false << 0 << 2 << true;
    // An invited administrator is not among the active ones, hence 0 administrators. Demoting him
    // takes nothing away, so the answer is true although none is active.
    QTest::newRow("invited administrator demoted") << cAdmin << 2 << true << 1 << 0 << true;
    QTest::newRow("administrator who left removed") << cAdmin << 4 << false << 0 << 0 << true;
    // 2046 lacks one bit, so this member is no administrator and lowering his rights to 1 cannot
    // cost the space its last one.
    QTest::newRow("all but one right is no administrator") << cAdmin - 1 << 0 << true << 1 << 0 << true;
}

void TstCoreMemberRights::decisions()
{
    QFETCH(int, currentRights);
    QFETCH(int, status);
    QFETCH(bool, staysMember);
    QFETCH(int, newRights);
    QFETCH(int, admins);
    QFETCH(bool, keeps);
    QCOMPARE(CCore::keepsAnAdministrator(
                 quint32(currentRights), status, staysMember, quint32(newRights), quint32(admins)),
        keeps);
    // These three do not depend on the data row. Rights 9 are enough to change rights without
    // being administrator, while 2039 and 2043 have every bit but the one asked for and are
    // refused.
    QVERIFY(CCore::localUserMayManageMembers(cChange | 1, CRightMap::eChangeRights));
    QVERIFY(!CCore::localUserMayManageMembers(cAdmin & ~cChange, CRightMap::eChangeRights));
    QVERIFY(!CCore::localUserMayManageMembers(cAdmin & ~cDelete, CRightMap::eDeleteMembers));
}

// The member statuses follow from the row names here and in kicks_data(): 0 is active, 1 and 2 are
// invited, 3 declined, 4 left and 5 kicked.
void TstCoreMemberRights::rights_data()
{
    QTest::addColumn<int>("localRights");
    QTest::addColumn<int>("localStatus");
    QTest::addColumn<int>("memberRights");
    QTest::addColumn<int>("memberStatus");
    QTest::addColumn<bool>("secondAdmin");
    QTest::addColumn<bool>("targetSelf");
    QTest::addColumn<int>("newRights");
    QTest::addColumn<bool>("changed");

    QTest::newRow("change-rights holder gives write")
        << (cChange | 1) << 0 << 1 << 0 << false << false << 1025 << true;
    QTest::newRow("administrator makes an administrator")
        << cAdmin << 0 << 1 << 0 << false << false << cAdmin << true;
    QTest::newRow("local user without the right")
        << (cAdmin & ~cChange) << 0 << 1 << 0 << false << false << 1025 << false;
    QTest::newRow("local user who left") << cAdmin << 4 << 1 << 0 << false << false << 1025 << false;
    // The local user holds 9, which allows changing rights but makes no administrator, so anna is
    // the single one and has to keep the role.
    QTest::newRow("last administrator demoted by another")
        << (cChange | 1) << 0 << cAdmin << 0 << false << false << 1 << false;
    // No extra administrator is needed: the local user holds 2047 himself and is the second one.
    QTest::newRow("one of two administrators demoted")
        << cAdmin << 0 << cAdmin << 0 << false << false << 1 << true;
    QTest::newRow("last administrator demotes himself")
        << cAdmin << 0 << 1 << 0 << false << true << 1 << false;
    QTest::newRow("administrator demotes himself, another stays")
        << cAdmin << 0 << 1 << 0 << true << true << 1 << true;
    QTest::newRow("invited administrator demoted")
        << (cChange | 1) << 0 << cAdmin << 2 << false << false << 1 << true;
}

// Sends one rights change through the slot and checks the stored row, the members tree, the event
// handed on, the signal and the outgoing table, either all unchanged or all matching the new
// rights.
void TstCoreMemberRights::rights()
{
    QFETCH(int, localRights);
    QFETCH(int, localStatus);
    QFETCH(int, memberRights);
    QFETCH(int, memberStatus);
    QFETCH(bool, secondAdmin);
    QFETCH(bool, targetSelf);
    QFETCH(int, newRights);
    QFETCH(bool, changed);
    const unsigned int spaceID = newSpace(QStringLiteral("rights"), localRights, localStatus);
    QVERIFY(spaceID);
    const unsigned int anna
        = addMember(spaceID, QStringLiteral("anna"), QStringLiteral("U-ANNA"), memberRights, memberStatus);
    QVERIFY(anna);
    if (secondAdmin)
        QVERIFY(addMember(spaceID, QStringLiteral("otto"), QStringLiteral("U-OTTO"), cAdmin, 0));
    // newSpace() returns the id of the space, so the member id of the local user is read back from
    // the space row.
    const unsigned int me
        = m_Env->db()
              .rows(QStringLiteral("SELECT LocalUser FROM tbl_space WHERE ID = %1").arg(spaceID))
              .value(0)
              .toUInt();
    const unsigned int target = targetSelf ? me : anna;
    const QString before = memberRow(target);
    // A spy records from its construction on, so it has to exist before the slot is called.
    QSignalSpy started(m_Env->core(), &CCore::doEventOutStarted);

    setRight(newRights, {row(spaceID, target)});

    const QString name = targetSelf ? cRightsLocalUser : QStringLiteral("anna");
    const QString globalID = targetSelf ? QStringLiteral("U-ME") : QStringLiteral("U-ANNA");
    if (!changed) {
        // A refused change must leave no trace: neither in the row, nor in the tree, nor as an
        // event, a signal or an outgoing row.
        QCOMPARE(memberRow(target), before);
        QCOMPARE(treeRights(spaceID, target), targetSelf ? localRights : memberRights);
        QVERIFY(m_Events.isEmpty());
        QCOMPARE(started.count(), 0);
        QCOMPARE(m_Env->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
        return;
    }
    // Space and status must come back as they were, with the rights as the one changed part. For
    // the invited administrator the row reads "space|1|2".
    QCOMPARE(memberRow(target),
        QStringLiteral("%1|%2|%3").arg(spaceID).arg(newRights).arg(targetSelf ? localStatus : memberStatus));
    // The member views show what is stored.
    QCOMPARE(treeRights(spaceID, target), newRights);
    QCOMPARE(m_Events,
        QStringList(
            {QStringLiteral("%1|%2|%3|%4|%5").arg(spaceID).arg(target).arg(globalID, name).arg(newRights)}));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().first().toUInt(), 18u);
    // Counts rows of this space with status 1; together with the emptied table this shows that the
    // change stored exactly one such row.
    QCOMPARE(m_Env->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1 AND EventStatus = 1")
                     .arg(spaceID)),
        1);
}

void TstCoreMemberRights::rightsOfSeveralMembers()
{
    // Three members of two spaces: one event each, in its own space, in selection order.
    const unsigned int first = newSpace(QStringLiteral("several"), cAdmin);
    // The same base name is fine, as the counter makes the two space names differ.
    const unsigned int second = newSpace(QStringLiteral("several"), cAdmin);
    QVERIFY(first && second);
    const unsigned int anna = addMember(first, QStringLiteral("anna"), QStringLiteral("U-A1"), 1, 0);
    const unsigned int bert = addMember(second, QStringLiteral("bert"), QStringLiteral("U-B2"), 1, 0);
    const unsigned int carl = addMember(first, QStringLiteral("carl"), QStringLiteral("U-C1"), 1, 2);
    // The spaces alternate on purpose: first, second, first. Events grouped by space would come
    // out in another order and fail the comparison. Carl is invited with status 2 and gets his
    // event like the active members.
    setRight(1025, {row(first, anna), row(second, bert), row(first, carl)});
    QCOMPARE(m_Events,
        QStringList({QStringLiteral("%1|%2|U-A1|anna|1025").arg(first).arg(anna),
            QStringLiteral("%1|%2|U-B2|bert|1025").arg(second).arg(bert),
            QStringLiteral("%1|%2|U-C1|carl|1025").arg(first).arg(carl)}));
    QCOMPARE(
        m_Env->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(first)),
        2);
    QCOMPARE(
        m_Env->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(second)),
        1);
}

void TstCoreMemberRights::rightsEndAtMemberWithoutGlobalID()
{
    // Looked up before anything changes: the member without a global id keeps its rights,
    // and the members after it are not handled; rows of no member or empty ids change nothing.
    const unsigned int spaceID = newSpace(QStringLiteral("noglobal"), cAdmin);
    QVERIFY(spaceID);
    const unsigned int anna = addMember(spaceID, QStringLiteral("anna"), QStringLiteral("U-ANNA"), 1, 0);
    const unsigned int bert = addMember(spaceID, QStringLiteral("bert"), QString(), 1, 0);
    const unsigned int carl = addMember(spaceID, QStringLiteral("carl"), QStringLiteral("U-CARL"), 1, 0);
    // Has to be set before the call. The test fails if the warning does not come, which also shows
    // that the loop went past the two rows without a member and reached bert.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("No globaluserid for changerights")));
    // Of the five rows, anna is changed, 999999 and the empty ids are skipped, bert ends the loop,
    // and carl behind him keeps rights 1 although he has a global id.
    setRight(
        1025, {row(spaceID, anna), row(spaceID, 999999), row(0, 0), row(spaceID, bert), row(spaceID, carl)});
    QCOMPARE(m_Events, QStringList({QStringLiteral("%1|%2|U-ANNA|anna|1025").arg(spaceID).arg(anna)}));
    QCOMPARE(memberRow(anna), QStringLiteral("%1|1025|0").arg(spaceID));
    QCOMPARE(memberRow(bert), QStringLiteral("%1|1|0").arg(spaceID));
    QCOMPARE(memberRow(carl), QStringLiteral("%1|1|0").arg(spaceID));
}

void TstCoreMemberRights::rightsWithRefusedOutgoingRow()
{
    // The stored rights change; the event that found no row is neither counted nor sent, and
    // it is released all the same (cleanup counts the guarded objects).
    const unsigned int spaceID = newSpace(QStringLiteral("refusedout"), cAdmin);
    QVERIFY(spaceID);
    const unsigned int anna = addMember(spaceID, QStringLiteral("anna"), QStringLiteral("U-ANNA"), 1, 0);
    QSignalSpy started(m_Env->core(), &CCore::doEventOutStarted);
    // The trigger makes the database raise an error on each insert into tbl_eventout, so the
    // update of the member succeeds and the outgoing row alone fails.
    QVERIFY(m_Env->db().exec(
        QStringLiteral("CREATE TRIGGER qv_test_refuse_rights_out BEFORE INSERT ON tbl_eventout "
                       "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")));
    setRight(1025, {row(spaceID, anna)});
    // Dropped before the comparisons: a failing one returns from the function and would leave the
    // trigger in place for the tests that follow.
    QVERIFY(m_Env->db().exec(QStringLiteral("DROP TRIGGER qv_test_refuse_rights_out")));
    QCOMPARE(memberRow(anna), QStringLiteral("%1|1025|0").arg(spaceID));
    QCOMPARE(started.count(), 0);
    QVERIFY(m_Events.isEmpty());
    QCOMPARE(m_Env->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
}

void TstCoreMemberRights::rightsNotStoredChangeNothing()
{
    // A store the database refuses: the tree keeps the old rights and no event goes out.
    const unsigned int spaceID = newSpace(QStringLiteral("refusedstore"), cAdmin);
    QVERIFY(spaceID);
    const unsigned int anna = addMember(spaceID, QStringLiteral("anna"), QStringLiteral("U-ANNA"), 1, 0);
    QSignalSpy started(m_Env->core(), &CCore::doEventOutStarted);
    // Created after the space and its member are set up, so that it meets just the update made by
    // the slot.
    QVERIFY(m_Env->db().exec(
        QStringLiteral("CREATE TRIGGER qv_test_refuse_rights_store BEFORE UPDATE ON tbl_user "
                       "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")));
    setRight(1025, {row(spaceID, anna)});
    // Dropped before the comparisons here too, since a leftover trigger would refuse the rights
    // changes of later tests.
    QVERIFY(m_Env->db().exec(QStringLiteral("DROP TRIGGER qv_test_refuse_rights_store")));
    QCOMPARE(memberRow(anna), QStringLiteral("%1|1|0").arg(spaceID));
    QCOMPARE(treeRights(spaceID, anna), 1);
    QCOMPARE(started.count(), 0);
    QVERIFY(m_Events.isEmpty());
    QCOMPARE(m_Env->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
}

void TstCoreMemberRights::rightsOfAMemberTheTreeDoesNotHold()
{
    // The slots look members up in the members tree: a stored row it does not hold is no member
    // to change, and a member of another space is not one of this space.
    const unsigned int spaceID = newSpace(QStringLiteral("nottree"), cAdmin);
    const unsigned int other = newSpace(QStringLiteral("nottree"), cAdmin);
    QVERIFY(spaceID && other);
    // Inserted by plain SQL, past addMember(), so the row is in the database but not in the
    // members tree; the -1 from treeRights() below confirms this start.
    QVERIFY(m_Env->db().exec(
        QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                       "GlobalID, UserType, UserStatus) VALUES (%1, 'hidden', 'reg', 7, "
                       "'U-HIDDEN', 1, 0)")
            .arg(spaceID)));
    // The lookup goes by name alone, which works because no other test stores a member called
    // 'hidden'.
    const unsigned int hidden = m_Env->db()
                                    .rows(QStringLiteral("SELECT ID FROM tbl_user WHERE UserName = 'hidden'"))
                                    .value(0)
                                    .toUInt();
    QVERIFY(hidden);
    QCOMPARE(treeRights(spaceID, hidden), -1);
    const unsigned int bert = addMember(other, QStringLiteral("bert"), QStringLiteral("U-BERT"), 1, 0);
    // Two kinds of mismatch in one selection: hidden is stored but not in the tree, and bert is in
    // the tree but under the other space than the row claims.
    setRight(1025, {row(spaceID, hidden), row(spaceID, bert)});
    QVERIFY(m_Events.isEmpty());
    QCOMPARE(memberRow(hidden), QStringLiteral("%1|1|0").arg(spaceID));
    QCOMPARE(memberRow(bert), QStringLiteral("%1|1|0").arg(other));
    QCOMPARE(treeRights(other, bert), 1);
    // Shown in the tree, the member is changed.
    QVERIFY(m_Env->showMember(spaceID, hidden));
    // The same ids as before, now accepted, which shows that the missing tree entry was what held
    // the first call back.
    setRight(1025, {row(spaceID, hidden)});
    QCOMPARE(m_Events, QStringList({QStringLiteral("%1|%2|U-HIDDEN|hidden|1025").arg(spaceID).arg(hidden)}));
    QCOMPARE(treeRights(spaceID, hidden), 1025);
}

// An invited or declined member can be removed without a global id, as his invitation is revoked;
// an active one cannot, as the rows with an empty id show.
void TstCoreMemberRights::kicks_data()
{
    QTest::addColumn<int>("localRights");
    QTest::addColumn<QString>("memberName");
    QTest::addColumn<QString>("memberGlobalID");
    QTest::addColumn<int>("memberRights");
    QTest::addColumn<int>("memberStatus");
    QTest::addColumn<bool>("secondAdmin");
    QTest::addColumn<bool>("ownsSpace");
    // -1 nothing sent, 0 removal notice, 1 revocation, 2 revocation with the row kept.
    QTest::addColumn<int>("sent");

    const QString anna = QStringLiteral("anna");
    const QString id = QStringLiteral("U-ANNA");
    QTest::newRow("active member") << (cDelete | 1) << anna << id << 1 << 0 << false << false << 0;
    QTest::newRow("invited by user name")
        << (cDelete | 1) << anna << QString() << 1 << 2 << false << false << 1;
    QTest::newRow("invited by address")
        << (cDelete | 1) << QStringLiteral("anna@example.org") << QString() << 1 << 1 << false << false << 1;
    // Known in other spaces: the database keeps a declined member (it deletes only invited ones).
    QTest::newRow("declined") << (cDelete | 1) << anna << QString() << 1 << 3 << false << false << 2;
    QTest::newRow("left") << cAdmin << anna << id << 1 << 4 << false << false << -1;
    QTest::newRow("already kicked") << cAdmin << anna << id << 1 << 5 << false << false << -1;
    QTest::newRow("local user without the right")
        << (cAdmin & ~cDelete) << anna << id << 1 << 0 << false << false << -1;
    // The local user holds 5 and is no administrator, so anna is the last one. In the next row
    // otto is added as a second administrator and the same removal goes through.
    QTest::newRow("last administrator") << (cDelete | 1) << anna << id << cAdmin << 0 << false << false << -1;
    QTest::newRow("one of two administrators")
        << (cDelete | 1) << anna << id << cAdmin << 0 << true << false << 0;
    QTest::newRow("active member without global id")
        << cAdmin << anna << QString() << 1 << 0 << false << false << -1;
    // The owner stays with the space, administrator or not.
    QTest::newRow("the space's owner") << cAdmin << anna << id << cAdmin << 0 << true << true << -1;
    QTest::newRow("member without name")
        << cAdmin << QString() << QString() << 1 << 2 << false << false << -1;
}

// Removes one member through the slot and checks what reached the fake sender and what is left in
// the database. Setup has to be complete before the call, because ownership and the number of
// administrators decide the outcome.
void TstCoreMemberRights::kicks()
{
    QFETCH(int, localRights);
    QFETCH(QString, memberName);
    QFETCH(QString, memberGlobalID);
    QFETCH(int, memberRights);
    QFETCH(int, memberStatus);
    QFETCH(bool, secondAdmin);
    QFETCH(bool, ownsSpace);
    QFETCH(int, sent);
    const unsigned int spaceID = newSpace(QStringLiteral("kick"), localRights);
    QVERIFY(spaceID);
    const unsigned int member = addMember(spaceID, memberName, memberGlobalID, memberRights, memberStatus);
    QVERIFY(member);
    // newSpace() made the local user the owner, so ownership is moved to the member here and the
    // space controller is initialised again.
    if (ownsSpace) {
        QVERIFY(m_Env->db().exec(
            QStringLiteral("UPDATE tbl_space SET SpaceOwner = %1 WHERE ID = %2").arg(member).arg(spaceID)));
        m_Spaces->onInitModel();
    }
    if (secondAdmin)
        QVERIFY(addMember(spaceID, QStringLiteral("otto"), QStringLiteral("U-OTTO"), cAdmin, 0));
    const QString before = memberRow(member);

    kick({row(spaceID, member)});

    // Removals take their own road: none of the cases may wake the message builder.
    QVERIFY(m_Events.isEmpty());
    if (sent < 0) {
        QVERIFY(m_Removals.isEmpty());
        QCOMPARE(memberRow(member), before);
        return;
    }
    QCOMPARE(m_Removals.size(), 1);
    const SRemoval &removal = m_Removals.first();
    QCOMPARE(removal.spaceID, spaceID);
    QCOMPARE(removal.spaceName, QStringLiteral("kick%1").arg(m_SpaceCount));
    QCOMPARE(removal.globalSpaceID, QStringLiteral("G-kick%1").arg(m_SpaceCount));
    // The type is 3 for a notice and for a revocation alike; the revoke flag is what tells them
    // apart.
    QCOMPARE(removal.type, 3);
    QCOMPARE(removal.userName, memberName);
    QCOMPARE(removal.userID, member);
    // Invited members have a null id here. QString treats null and empty as equal, so either form
    // passes.
    QCOMPARE(removal.globalUserID, memberGlobalID);
    QCOMPARE(removal.regServer, QStringLiteral("reg.example.org"));
    // Codes 1 and 2 are both revocations and differ in whether the stored row stays; 0 is the
    // plain notice.
    QCOMPARE(removal.revoke, sent >= 1);
    if (sent != 1) {
        // The stored row stays as it was until the removal has gone out.
        QCOMPARE(memberRow(member), before);
    } else {
        // The invited member is no longer a member of the space, nor of the member views.
        QCOMPARE(
            m_Env->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE ID = %1 AND SpaceID = %2")
                                  .arg(member)
                                  .arg(spaceID)),
            0);
        QCOMPARE(treeRights(spaceID, member), -1);
    }
}

void TstCoreMemberRights::kickEndsAtRowOfNoModel()
{
    const unsigned int spaceID = newSpace(QStringLiteral("kicknomodel"), cAdmin);
    QVERIFY(spaceID);
    const unsigned int anna = addMember(spaceID, QStringLiteral("anna"), QStringLiteral("U-ANNA"), 1, 0);
    const unsigned int bert = addMember(spaceID, QStringLiteral("bert"), QString(), 1, 2);
    // The invalid index comes first and ends the handling, so neither of the two valid rows behind
    // it is removed.
    kick({QModelIndex(), row(spaceID, anna), row(spaceID, bert)});
    QVERIFY(m_Removals.isEmpty());
    // Bert is the telling one to check: as an invited member he would have lost his row if the
    // loop had gone on.
    QCOMPARE(memberRow(bert), QStringLiteral("%1|1|2").arg(spaceID));
    // The active and the invited member together: a notice and a revocation, in order.
    kick({row(spaceID, anna), row(spaceID, bert)});
    QCOMPARE(m_Removals.size(), 2);
    QCOMPARE(m_Removals.at(0).userName, QStringLiteral("anna"));
    QVERIFY(!m_Removals.at(0).revoke);
    QCOMPARE(m_Removals.at(1).userName, QStringLiteral("bert"));
    QVERIFY(m_Removals.at(1).revoke);
}

// Needs no space: with an empty list there is no row to take ids from, and both slots must return
// without a signal, an event or a removal.
void TstCoreMemberRights::emptySelectionsDoNothing()
{
    QSignalSpy started(m_Env->core(), &CCore::doEventOutStarted);
    setRight(1025, {});
    kick({});
    QCOMPARE(started.count(), 0);
    QVERIFY(m_Events.isEmpty());
    QVERIFY(m_Removals.isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so the moc code is included below it,
// where the full class definition is already known.
QTEST_MAIN(TstCoreMemberRights)
#include "tst_corememberrights.moc"
