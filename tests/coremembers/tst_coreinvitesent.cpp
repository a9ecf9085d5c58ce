// Invitations the local user sends, on a core without GUI over the private database, with the
// invitation sender's road cut off: the member wizard opens only online, for a space without a
// space error and with the invite right; own devices are invited per space; the sender's results
// show its text and, for a successful invitation or removal by a member with the right, record
// the own event; notification e-mails are stored with increasing ids, 0 when the database fails.
#include "CoreSlotsSupport.h"
#include "EventsAndMessages/CEventUserInvite.h"
#include "EventsAndMessages/CEventUserKicked.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "MemberRightsSupport.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CUserModelController.h"
#include "RegServerCom/CInvitationData.h"
#include "TestSupport.h"
#include "core/CCore.h"
#include "core/CRegServerThreads.h"
#include "dbapi/CDBNotificationMessageEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The fixture registers this name as the account's local user, and newSpace gives each space a
// member row with the same name. inviteOwnDevices expects it back as the invited member.
const QString cSentLocalUser = QStringLiteral("carla");

// Lifts the core's protected slots into reach; never made.
struct CCoreInviteSlots : public CCore
{
    using CCore::onInvitationThreadResult;
    using CCore::onInviteMembers;
    using CCore::onInviteOwnUser;
    using CCore::saveNotificationEMailInDB;
};

} // namespace

// One core and one database serve the whole run, so rows made by one test are still there for the
// next. Tests therefore work on spaces with names of their own, and init() resets only the
// recorded events, the box state, the online state and tbl_eventout.
class TstCoreInviteSent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void inviteMembers_data();
    void inviteMembers();
    void inviteOwnDevices();
    void inviteOwnDevicesNeedsTheRight();
    void threadResult_data();
    void threadResult();
    void inviteeStoredBySenderIsShown();
    void resultsReachTheCore();
    void notificationMails();

private:
    // Returns 0 when any database step fails, so callers check the id before they use it. The
    // rights are the raw bit mask for the local user in that space.
    unsigned int newSpace(const QString &name, int rights);
    bool refuseRows(const char *table, bool refuse);

    std::unique_ptr<MemberRightsTest::CCoreOverDatabase> m_F;
    // Borrowed from m_F and used by newSpace and the tests; nothing here deletes it, and it must
    // not be used after cleanupTestCase has reset m_F.
    CSpaceController *m_Spaces = nullptr;
    int m_LiveBefore = 0;
    // What the core gets back from doShowMessageBox. A test that wants another answer sets it
    // before it calls the slot; init() puts it back to Yes.
    int m_BoxAnswer = QMessageBox::Yes;
    int m_Boxes = 0;
    // The events that woke the message builder, as "class|fields".
    QStringList m_Wakes;
};

// The connections are made once and stay for all tests. Their lambdas write into members, not into
// locals, so they remain valid between tests.
void TstCoreInviteSent::initTestCase()
{
    m_F = std::make_unique<MemberRightsTest::CCoreOverDatabase>("coreinvitesent", cSentLocalUser);
    QVERIFY(m_F->isValid());
    // This id comes back as the third field of the texts in m_Wakes, as in
    // "14|U-ME-7|DEVSENT|7|...".
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("DEVSENT"));
    m_F->reloadModel();
    m_Spaces = m_F->spaceController();
    // Nothing reaches the real invitation sender.
    QVERIFY(QObject::disconnect(m_F->core(), SIGNAL(doSendInvitationToThread(CInvitationData)),
        CCoreTestAccess::regServerThreads(m_F->core()), SIGNAL(doSendInvitationToThread(CInvitationData))));
    // The direct connection runs the lambda inside the core's emit, so m_Wakes is complete as soon
    // as the called slot returns and no test has to wait. The receiver also takes over the event
    // and has to release it.
    QVERIFY(connect(
        m_F->core(), &CCore::doJoinMessage, this,
        [this](AEvent *event) {
            if (auto *invite = qobject_cast<CEventUserInvite *>(event)) {
                // The chained arg() calls fill the lowest markers still open, so they must follow
                // the field order: user and device take %1 and %2, the space id %3, the next three
                // texts %4 to %6 and the rights %7.
                m_Wakes << QStringLiteral("14|%1|%2|%3|%4|%5|%6|%7")
                               .arg(invite->getGlobalUserID(), invite->getGlobalDeviceID())
                               .arg(invite->getSpaceID())
                               .arg(invite->getToInviteUserName(), invite->getToInviteUserEmail(),
                                   invite->getToInviteUserRegServer())
                               .arg(int(invite->getToInviteUserRights()));
            } else if (auto *kicked = qobject_cast<CEventUserKicked *>(event)) {
                // Here the space appears twice, first with its local id and then with its global
                // one. The last field is the removed member's global id, which is empty when the
                // core could not name it, so the text then ends in "|".
                m_Wakes << QStringLiteral("17|%1|%2|%3|%4|%5|%6|%7")
                               .arg(kicked->getGlobalUserID(), kicked->getGlobalDeviceID())
                               .arg(kicked->getSpaceID())
                               .arg(kicked->getGlobalSpaceID(), kicked->getToKickUserName(),
                                   kicked->getToKickUserRegServer(), kicked->getToKickGlobalUserID());
            } else {
                // An event of another class still leaves its number in the list, so an event
                // nobody expected breaks the comparison instead of passing unnoticed.
                m_Wakes << QString::number(event->getClassTypeID());
            }
            // Reached from all three branches. Without it the count of live objects would grow and
            // cleanup() would fail after the first test that records an event.
            IGuardedEmit::deleteEvent(event);
        },
        Qt::DirectConnection));
    // A signal returns the value of its slot only over a direct connection; this is how
    // m_BoxAnswer gets back to the core as the user's choice.
    QVERIFY(connect(
        m_F->core(), &CCore::doShowMessageBox, this,
        [this](QString, QString, int, int) {
            ++m_Boxes;
            return m_BoxAnswer;
        },
        Qt::DirectConnection));
    // Taken last, after the model is loaded and the connections stand, so that objects the fixture
    // itself keeps belong to the baseline and are not counted as leaks.
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstCoreInviteSent::cleanupTestCase()
{
    // Drops the trigger should notificationMails have ended before doing so; with no trigger there
    // the statement does nothing. It has to run before m_F.reset(), because refuseRows works
    // through m_F->db().
    refuseRows("tbl_notificationmessage", false);
    CIniFileSettings::instance()->setOnlineState(true);
    m_F.reset();
}

// QtTest calls this before each data row, not just before each test function, so one row's answer,
// online state or events cannot reach the next.
void TstCoreInviteSent::init()
{
    m_Wakes.clear();
    m_Boxes = 0;
    m_BoxAnswer = QMessageBox::Yes;
    CIniFileSettings::instance()->setOnlineState(true);
    // threadResult counts the rows of the whole table and expects 0 when nothing is recorded, so
    // rows of earlier tests must be gone.
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_eventout")));
}

// Runs after each data row and compares with the baseline of initTestCase: an event or guarded
// object still alive here was not released by the row that just ended.
void TstCoreInviteSent::cleanup()
{
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

// Builds the space in dependent steps: the space row, the local user's member row, the link
// between the two, and last the model and the rights. For the name "own1" the global id is
// "GSENT-own1", and with space id 7 the member's global id is "U-ME-7".
unsigned int TstCoreInviteSent::newSpace(const QString &name, int rights)
{
    const unsigned int spaceID = m_F->db().addSpace(name, "GSENT-" + name.toLatin1(),
        m_F->dir().filePath(QStringLiteral("spaces/") + name) + QLatin1Char('/'));
    // Needs the id of the space row. If addSpace failed, me becomes 0 as well, so the single check
    // of me below covers both failures.
    const unsigned int me = spaceID
        ? m_F->addMember(spaceID, cSentLocalUser, QStringLiteral("U-ME-%1").arg(spaceID), rights, 0)
        : 0;
    if (!me
        || !m_F->db().exec(
            QStringLiteral("UPDATE tbl_space SET LocalUser = %1, TransferEnabled = 1 WHERE ID = %2")
                .arg(me)
                .arg(spaceID)))
        return 0;
    // The rows were written straight into the database, so the controller has to read them before
    // it can take rights for the new space. Swapping these two calls would set rights on a space
    // it has not loaded.
    m_Spaces->onInitModel();
    m_Spaces->updateLocalUserRights(spaceID, QFlags<CRightMap::ERightFlag>(QFlag(rights)));
    return spaceID;
}

// Makes the database itself refuse inserts into one table, so that a failing save can be tested
// without breaking the connection. Reads, updates and other tables are not affected.
bool TstCoreInviteSent::refuseRows(const char *table, bool refuse)
{
    const QString trigger = QStringLiteral("qv_test_refuse_%1").arg(QLatin1String(table));
    // Dropping first makes the call repeatable: a second refuse = true does not collide with an
    // existing trigger, and refuse = false needs nothing more than this.
    if (!m_F->db().exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger)))
        return false;
    // With refuse false the expression is true at once and no trigger is created. SQLSTATE '45000'
    // is the general user-defined error, which aborts the insert that fired the trigger.
    return !refuse
        || m_F->db().exec(
            QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW SIGNAL SQLSTATE '45000' "
                           "SET MESSAGE_TEXT = 'refused'")
                .arg(trigger, QLatin1String(table)));
}

// In the spaceError column, 0 means a selected space without an error, a positive value is set as
// its error, and -1 stands for no selection at all.
void TstCoreInviteSent::inviteMembers_data()
{
    QTest::addColumn<bool>("rightSite");
    QTest::addColumn<int>("spaceError");
    QTest::addColumn<int>("rights");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("answer");
    // Expected: the wizard's arguments ("" when it does not open), online questions, notices.
    QTest::addColumn<QString>("wizard");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("notices");

    // The row is offline on purpose: were the online state looked at before the space error, a
    // question would appear and boxes would be 1 instead of 0.
    QTest::newRow("selected space with a space error: nothing, not even the online check")
        << true << 6 << 2047 << false << int(QMessageBox::Yes) << QString() << 0 << 0;
    QTest::newRow("selected space") << true << 0 << 2047 << true << int(QMessageBox::Yes)
                                    << QStringLiteral("1|S") << 0 << 0;
    // Also offline with no question expected, so the missing right is found before the online
    // check. Unlike the space error, it is told to the user with one notice.
    QTest::newRow("selected space without the invite right")
        << true << 0 << 1025 << false << int(QMessageBox::Yes) << QString() << 0 << 1;
    // The rights are 1, too few for a selected space, yet the wizard opens: with no space chosen
    // there is no right to test. Its arguments are then true, an empty name and 0.
    QTest::newRow("nothing selected: the wizard asks for a space")
        << true << -1 << 1 << true << int(QMessageBox::Yes) << QStringLiteral("1|") << 0 << 0;
    // A space is selected here too, but a call with rightSite false ignores it: the wizard opens
    // without a name or an id, and the weak rights of 1 do not stop it.
    QTest::newRow("from the menu, online")
        << false << 0 << 1 << true << int(QMessageBox::Yes) << QStringLiteral("0|") << 0 << 0;
    QTest::newRow("from the menu, offline, switched on")
        << false << 0 << 1 << false << int(QMessageBox::Yes) << QStringLiteral("0|") << 1 << 0;
    // Differs from the row before only in the answer. The question is asked once, and declining it
    // ends the call with neither wizard nor notice.
    QTest::newRow("from the menu, offline, declined")
        << false << 0 << 1 << false << int(QMessageBox::No) << QString() << 1 << 0;
}

void TstCoreInviteSent::inviteMembers()
{
    QFETCH(bool, rightSite);
    QFETCH(int, spaceError);
    QFETCH(int, rights);
    QFETCH(bool, online);
    QFETCH(int, answer);
    QFETCH(QString, wizard);
    QFETCH(int, boxes);
    QFETCH(int, notices);
    // The database outlives the rows, so a static counter gives each row a space name of its own:
    // wizard1, wizard2 and so on.
    static int row = 0;
    const QString name = QStringLiteral("wizard%1").arg(++row);
    const unsigned int spaceID = newSpace(name, rights);
    QVERIFY(spaceID);
    // The value -1 is left out here; it takes effect further down, where the selected space
    // becomes 0.
    if (spaceError > 0)
        QVERIFY(m_Spaces->setSpaceError(spaceID, unsigned(spaceError)));
    // The files tree of a running GUI has the space selected (-1: no row selected).
    CIniFileSettings::instance()->writeUiSettings(
        QStringLiteral("general"), {{QStringLiteral("startGUI"), true}});
    CCoreTestAccess::fileModelController(m_F->core())->setSelectedSpaceID(spaceError < 0 ? 0 : spaceID);
    CIniFileSettings::instance()->setOnlineState(online);
    m_BoxAnswer = answer;
    QSignalSpy opened(m_F->core(), &CCore::doOpenMemberWizard);
    QSignalSpy told(m_F->core(), &CCore::doShowMessage);

    (m_F->core()->*&CCoreInviteSlots::onInviteMembers)(rightSite);

    // GUI flag and selection are put back before the first comparison. QCOMPARE leaves the
    // function when it fails, and later tests would otherwise run as if a GUI with a selected
    // space were there.
    CIniFileSettings::instance()->writeUiSettings(
        QStringLiteral("general"), {{QStringLiteral("startGUI"), false}});
    CCoreTestAccess::fileModelController(m_F->core())->setSelectedSpaceID(0);
    QCOMPARE(m_Boxes, boxes);
    QCOMPARE(told.count(), notices);
    if (wizard.isEmpty()) {
        QCOMPARE(opened.count(), 0);
        return;
    }
    QCOMPARE(opened.count(), 1);
    const QList<QVariant> args = opened.first();
    // In "1|S" the digit is the wizard's first argument and S asks for this row's space. The texts
    // "1|" and "0|" expect an empty name and the id 0 instead.
    const bool forSpace = wizard == QLatin1String("1|S");
    QCOMPARE(args.at(0).toBool(), wizard.startsWith(QLatin1Char('1')));
    QCOMPARE(args.at(1).toString(), forSpace ? name : QString());
    QCOMPARE(args.at(2).toUInt(), forSpace ? spaceID : 0u);
}

void TstCoreInviteSent::inviteOwnDevices()
{
    const unsigned int first = newSpace(QStringLiteral("own1"), 2047);
    // Narrower rights than the first space has, but still enough to invite. The two masks differ
    // so that the check below notices an invitation carrying the rights of the wrong space.
    const unsigned int second = newSpace(QStringLiteral("own2"), 1026);
    QVERIFY(first && second);
    QList<CInvitationData> sent;
    const auto connection = connect(
        m_F->core(), &CCore::doSendInvitationToThread, this,
        [&sent](CInvitationData invitation) { sent << invitation; }, Qt::DirectConnection);

    // As the file view asks for every selected space.
    for (const unsigned int spaceID : {first, second})
        (m_F->core()->*&CCoreInviteSlots::onInviteOwnUser)(spaceID, true, false);
    // The lambda holds a reference to the local list. The connection must end before this function
    // does, or a later invitation would be written into a list that no longer exists.
    disconnect(connection);

    // One invitation for each call, in the order of the calls; the loop below relies on that order
    // when it compares by index.
    QCOMPARE(sent.size(), 2);
    const QList<unsigned int> spaces = {first, second};
    const QList<int> rights = {2047, 1026};
    for (int i = 0; i < 2; ++i) {
        const CInvitationData &invitation = sent.at(i);
        QCOMPARE(invitation.getInvitationType(), INV_TYPE_INVITE);
        QCOMPARE(invitation.getLocalSpaceID(), spaces.at(i));
        QCOMPARE(invitation.getSpaceName(), i == 0 ? QStringLiteral("own1") : QStringLiteral("own2"));
        QCOMPARE(invitation.getGlobalSpaceID(),
            i == 0 ? QStringLiteral("GSENT-own1") : QStringLiteral("GSENT-own2"));
        QVERIFY(invitation.isOwnInvitation());
        // Both calls passed true and false as their flags. They must arrive as own devices
        // invited, but future devices not.
        QVERIFY(invitation.isInviteOwnDevices());
        QVERIFY(!invitation.isInviteStoreForwardFutureDevices());
        QCOMPARE(invitation.getMemberCount(), 1);
        QCOMPARE(invitation.getMembers().first().getUserName(), cSentLocalUser);
        // The invitation offers the local user's rights in that very space, 2047 in own1 and 1026
        // in own2, not one set for both.
        QCOMPARE(int(invitation.getMembers().first().getRights()), rights.at(i));
    }
}

void TstCoreInviteSent::inviteOwnDevicesNeedsTheRight()
{
    // The mask 1025 lacks the invite right, as in the wizard test, while the 1026 used for own2 is
    // enough.
    const unsigned int spaceID = newSpace(QStringLiteral("ownreader"), 1025);
    QVERIFY(spaceID);
    QSignalSpy sent(m_F->core(), &CCore::doSendInvitationToThread);
    QSignalSpy told(m_F->core(), &CCore::doShowMessage);
    (m_F->core()->*&CCoreInviteSlots::onInviteOwnUser)(spaceID, true, true);
    // A space the model does not know (a creation that failed): logged only, nothing sent.
    (m_F->core()->*&CCoreInviteSlots::onInviteOwnUser)(987654u, true, false);
    (m_F->core()->*&CCoreInviteSlots::onInviteOwnUser)(0u, true, true);
    QCOMPARE(sent.count(), 0);
    // Three calls but one notice: it belongs to the known space without the right. The unknown id
    // 987654 and the id 0 show nothing to the user.
    QCOMPARE(told.count(), 1);
    QCOMPARE(m_Boxes, 0);
    QCOMPARE(told.first().at(0).toUInt(), 3u);
}

void TstCoreInviteSent::threadResult_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rights");
    QTest::addColumn<bool>("knownSpace");
    QTest::addColumn<bool>("knownMember");
    // Expected: the notice's type (0 none) and the recorded event ("" none).
    QTest::addColumn<int>("notice");
    QTest::addColumn<QString>("event");

    // The markers are filled by threadResult once the space exists: %1 is its id, used twice, and
    // %2 its name. The closing 1025 is the rights handed to the slot for the invitee, not the
    // inviter's own 2047.
    const QString invite = QStringLiteral("14|U-ME-%1|DEVSENT|%1|dora|dora@example.org|reg2|1025");
    const QString kick = QStringLiteral("17|U-ME-%1|DEVSENT|%1|GSENT-%2|dora|reg2|%3");
    QTest::newRow("failed invitation") << false << 1 << 2047 << true << true << 3 << QString();
    QTest::newRow("failed removal") << false << 3 << 2047 << true << true << 3 << QString();
    QTest::newRow("invitation") << true << 1 << 2047 << true << true << 1 << invite;
    QTest::newRow("invitation with password") << true << 15 << 2047 << true << true << 1 << invite;
    // arg() with three texts replaces all markers in one pass, so %1 and %2 are put back as
    // themselves and only %3 gets its value. What remains is
    // "17|U-ME-%1|DEVSENT|%1|GSENT-%2|dora|reg2|U-DORA".
    QTest::newRow("removal") << true << 3 << 2047 << true << true << 1
                             << kick.arg(
                                    QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("U-DORA"));
    QTest::newRow("revocation of a member not known here")
        << true << 3 << 2047 << true << false << 1
        << kick.arg(QStringLiteral("%1"), QStringLiteral("%2"), QString());
    QTest::newRow("depot data") << true << 11 << 2047 << true << true << 1 << QString();
    // The right decides only about the recorded event. The sender has already succeeded, so its
    // text is still shown as a notice of type 1.
    QTest::newRow("invitation without the invite right")
        << true << 1 << 1029 << true << true << 1 << QString();
    QTest::newRow("removal without the delete right") << true << 3 << 1027 << true << true << 1 << QString();
    // An id the core cannot resolve silences even the notice, unlike the rows with a missing
    // right.
    QTest::newRow("removal in a space without global id")
        << true << 3 << 2047 << false << true << 0 << QString();
}

void TstCoreInviteSent::threadResult()
{
    QFETCH(bool, success);
    QFETCH(int, kind);
    QFETCH(int, rights);
    QFETCH(bool, knownSpace);
    QFETCH(bool, knownMember);
    QFETCH(int, notice);
    QFETCH(QString, event);
    static int row = 0;
    const QString name = QStringLiteral("result%1").arg(++row);
    unsigned int spaceID = newSpace(name, rights);
    QVERIFY(spaceID);
    // The sender stored the member row before it reported.
    const quint32 doraRow
        = m_F->addMember(spaceID, QStringLiteral("dora"), QStringLiteral("U-DORA"), 1025, 2);
    QVERIFY(doraRow);
    // The member row stays in the table either way; only the id passed to the slot becomes 0. The
    // empty last field of the expected event thus shows that the member is not looked up by name.
    const quint32 dora = knownMember ? doraRow : 0;
    // Shifted after the space and the member were stored, so the rows exist and only the id handed
    // to the slot leads nowhere.
    if (!knownSpace)
        spaceID += 100000;
    QSignalSpy told(m_F->core(), &CCore::doShowMessage);
    QSignalSpy started(m_F->core(), &CCore::doEventOutStarted);
    // The members' view hears of an invitee in the same list as the builder's wake-ups.
    const auto shown = connect(
        m_F->core(), &CCore::doUserSpaceChanged, this,
        [this](quint32 changed) { m_Wakes << QStringLiteral("members %1").arg(changed); },
        Qt::DirectConnection);

    (m_F->core()->*&CCoreInviteSlots::onInvitationThreadResult)(success, EInvitationType(kind),
        QStringLiteral("dora"), QStringLiteral("dora@example.org"), spaceID, CRightMap::ERightFlags(1025),
        QStringLiteral("reg2"), dora, QStringLiteral("the sender's text"));
    // The lambda writes into m_Wakes, which later tests compare as well: left connected, it would
    // add "members" entries there and break the check for a single entry in
    // inviteeStoredBySenderIsShown.
    disconnect(shown);

    QCOMPARE(told.count(), notice ? 1 : 0);
    if (notice) {
        QCOMPARE(told.first().at(0).toUInt(), quint32(notice));
        QCOMPARE(told.first().at(1).toString(), QStringLiteral("the sender's text"));
        QCOMPARE(told.first().at(2).toUInt(), 0u);
        QCOMPARE(told.first().at(3).toUInt(), 10000u);
    }
    // An empty list also rules out the "members" entry, so in these rows the member views are not
    // told either.
    if (event.isEmpty()) {
        QVERIFY(m_Wakes.isEmpty());
        QCOMPARE(started.count(), 0);
        QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
        return;
    }
    // Replaces each occurrence of a marker: with id 7 and the name result5, the removal becomes
    // "17|U-ME-7|DEVSENT|7|GSENT-result5|dora|reg2|U-DORA". An invitation holds no %2, and
    // replace() simply leaves it as it is.
    QStringList expected({QString(event)
                              .replace(QLatin1String("%1"), QString::number(spaceID))
                              .replace(QLatin1String("%2"), name)});
    // An invitee is shown among the members before its announcement is recorded.
    if (event.startsWith(QLatin1String("14")))
        expected.prepend(QStringLiteral("members %1").arg(spaceID));
    // Comparing whole lists checks the order and also that no further event was sent.
    QCOMPARE(m_Wakes, expected);
    QCOMPARE(started.count(), 1);
    // The first two characters of the expected text are the class number, 14 or 17, which
    // doEventOutStarted has to carry as its first argument.
    QCOMPARE(started.first().first().toUInt(), event.left(2).toUInt());
    QCOMPARE(m_F->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1 AND EventStatus = 1")
                     .arg(spaceID)),
        1);
}

void TstCoreInviteSent::inviteeStoredBySenderIsShown()
{
    // The sender stores the invitee's row; the result brings it into the member views, and a
    // removal names the global id the views hold for the member.
    const unsigned int spaceID = newSpace(QStringLiteral("shown"), 2047);
    QVERIFY(spaceID);
    // Written by plain SQL so that the loaded model does not learn of the row, which is the state
    // after a sender stored it on its own.
    QVERIFY(m_F->db().exec(
        QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                       "GlobalID, UserType, UserStatus) VALUES (%1, 'erik', 'reg2', 9, 'U-ERIK', "
                       "1025, 2)")
            .arg(spaceID)));
    // If the row is missing, value(0) gives an empty text and toUInt() gives 0, which the next
    // check catches.
    const quint32 erik
        = m_F->db()
              .rows(QStringLiteral("SELECT ID FROM tbl_user WHERE SpaceID = %1 AND UserName = 'erik'")
                        .arg(spaceID))
              .value(0)
              .toUInt();
    QVERIFY(erik);
    CUserModelController *members = CCoreTestAccess::userModelController(m_F->core());
    QString name;
    // The starting point has to be proven: if the views knew erik already, finding him after the
    // call would say nothing about the slot.
    QVERIFY(!members->getUserNameByID(erik, name));
    (m_F->core()->*&CCoreInviteSlots::onInvitationThreadResult)(true, INV_TYPE_INVITE, QStringLiteral("erik"),
        QString(), spaceID, CRightMap::ERightFlags(1025), QStringLiteral("reg2"), erik, QString());
    QVERIFY(members->getUserNameByID(erik, name));
    QCOMPARE(name, QStringLiteral("erik"));
    CTreeItemUserBase::_EUserStatus_ status = CTreeItemUserBase::eActive;
    QVERIFY(members->getUserStatusByID(erik, status));
    // The 2 is the UserStatus inserted above, so the views took the member's state from the row
    // and did not make him active.
    QCOMPARE(int(status), 2);
    // Drops what the invitation recorded, so the count below belongs to the removal alone.
    m_Wakes.clear();
    (m_F->core()->*&CCoreInviteSlots::onInvitationThreadResult)(true, INV_TYPE_KICK, QStringLiteral("erik"),
        QString(), spaceID, CRightMap::ERightFlags(1025), QStringLiteral("reg2"), erik, QString());
    QCOMPARE(m_Wakes.size(), 1);
    // The slot was given the row id but never the text U-ERIK. That it ends the event shows that
    // the global id came from the views filled by the first call.
    QVERIFY(m_Wakes.first().endsWith(QLatin1String("|erik|reg2|U-ERIK")));
}

void TstCoreInviteSent::resultsReachTheCore()
{
    // The relay of the sender's results is connected to the core.
    QSignalSpy told(m_F->core(), &CCore::doShowMessage);
    // Emits the signal on the thread object itself instead of calling the slot. The notice is
    // counted right after it with no event loop between, so the relay has to deliver within the
    // emit.
    emit CCoreTestAccess::regServerThreads(m_F->core())
        ->doInvitationThreadResult(false, INV_TYPE_INVITE, QStringLiteral("x"), QString(), 1,
            CRightMap::ERightFlags(), QString(), 0, QStringLiteral("failed"));
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toUInt(), 3u);
}

void TstCoreInviteSent::notificationMails()
{
    CDBNotificationMessageEntry mail;
    mail.setSpaceID(1);
    mail.setCreated(QDateTime::currentDateTimeUtc());
    mail.setType(1);
    mail.setStatus(1);
    mail.setSubject(QStringLiteral("subject"));
    mail.setMessageText(QStringLiteral("text"));
    mail.setReceivers(QStringLiteral("a@example.org"));
    const quint32 first = (m_F->core()->*&CCoreInviteSlots::saveNotificationEMailInDB)(mail);
    // The same object is saved again, and the id must grow: each save makes a row of its own, even
    // for identical content.
    const quint32 second = (m_F->core()->*&CCoreInviteSlots::saveNotificationEMailInDB)(mail);
    QVERIFY(first != 0);
    QVERIFY(second > first);
    QVERIFY(refuseRows("tbl_notificationmessage", true));
    const quint32 refused = (m_F->core()->*&CCoreInviteSlots::saveNotificationEMailInDB)(mail);
    // The trigger goes before the result is compared, as a failed comparison would leave the
    // function with inserts still refused.
    QVERIFY(refuseRows("tbl_notificationmessage", false));
    QCOMPARE(refused, 0u);
}

QTEST_MAIN(TstCoreInviteSent)
#include "tst_coreinvitesent.moc"
