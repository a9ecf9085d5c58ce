// Members leaving and removed, with real space deleters: another member's devices leave one by
// one and the member shows as left with the last; a removal marks the member and all its
// devices; the local user removed by an administrator, or leaving here, loses the space on this
// device (folder and archive as chosen); the registration server's removal notice is taken only
// from a member who may remove members.
#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CEventUserKicked.h"
#include "EventsAndMessages/CEventUserLeaves.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "FsTreeSnapshot.h"
#include "IniFile/CGlobalData.h"
#include "MemberEventsSupport.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CCore.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using MemberEventsTest::cAdmin;
using MemberEventsTest::CMemberEventsFixture;
using MemberEventsTest::cReader;

// Every test makes its own spaces with team(), hands events to the core through the shared
// fixture, and then compares database rows, signals and folders on disk. The fixture and its core
// live for the whole run, so a test must leave no deleter, pending event or event object behind;
// cleanup() checks this after each test and each data row.
class TstCoreMemberLeave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void memberLeavesDeviceByDevice();
    void memberRemovedWithAllDevices();
    void localUserRemoved();
    void localUserLeaves_data();
    void localUserLeaves();
    void ownDeviceLeavesAndJoinsAgain();
    void removalNotice_data();
    void removalNotice();
    void removalByLogAndNoticeIsTakenOnce_data();
    void removalByLogAndNoticeIsTakenOnce();
    void eventsAboutAnotherSpace_data();
    void eventsAboutAnotherSpace();

private:
    // A space with the local user, anna (administrator), bert (reader, two devices) and cora
    // (administrator who left), files in its folder and an archive folder.
    unsigned int team(const QString &name);
    // Expects the full name with its number, as team() made it, since the archive folder is named
    // by the global id belonging to that name. Tests ask for it again after the space has been
    // deleted, so the id must be obtainable without the space's row.
    QString archiveOf(const QString &name) const
    {
        return CArchiveManager::getLocalArchiveFolder(true, false) + m_F->globalIDOf(name);
    }
    CEventUserLeaves *leave(unsigned int spaceID, const QString &memberID, const QString &name,
        const QString &device, bool deleteLocally = false);
    bool spaceGone(unsigned int spaceID);
    // anna's removal of the local user, as read from the space's log.
    CEventUserKicked *localUserKicked(unsigned int spaceID, const QString &globalSpaceID);
    // The registration server's removal notice from anna, stored as the inbox stores it; its id.
    quint32 storedRemovalNotice(quint32 msgID);

    // Holds the core, the database and the space folders for all tests. archiveOf() needs it, so
    // it may go only after the archive folders have been removed.
    std::unique_ptr<CMemberEventsFixture> m_F;
    // Number of live IGuardedEmit objects once the fixture stands; cleanup() expects the same
    // number after each test.
    int m_LiveBefore = 0;
    // Counts the spaces made so far and supplies the number at the end of each name. Tests that
    // need the full name build it from m_Spaces + 1 before they call team().
    int m_Spaces = 0;
    // Full names of the spaces made, kept so that cleanupTestCase() can find their archive
    // folders.
    QStringList m_Names;
};

void TstCoreMemberLeave::initTestCase()
{
    m_F = std::make_unique<CMemberEventsFixture>("corememberleave");
    QVERIFY(m_F->isValid());
    // Taken after the fixture is built, so that objects the fixture itself keeps alive belong to
    // the baseline and do not look like leaked events.
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstCoreMemberLeave::cleanupTestCase()
{
    // The archive folders are removed one by one for each recorded name. This has to come before
    // the reset below, because archiveOf() asks the fixture for the global id.
    for (const QString &name : qAsConst(m_Names))
        QDir(archiveOf(name)).removeRecursively();
    m_F.reset();
}

void TstCoreMemberLeave::init()
{
    // Both tables are emptied before each test and each data row, so rows left by an earlier one,
    // even one that failed halfway, cannot change the counts that the next one checks.
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_eventin")));
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_invitation")));
}

void TstCoreMemberLeave::cleanup()
{
    // Runs the event loop until no deleter is listed. It stands first because a deletion still
    // running could keep objects alive and upset the two counts below.
    QTRY_COMPARE(m_F->core()->spaceDeleterCount(), 0);
    QCOMPARE(m_F->core()->pendingMemberEventCount(), 0);
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

// Returns the new space's local id, or 0 as soon as one step fails, so callers check the result
// before anything else. The local user is an administrator in it too.
unsigned int TstCoreMemberLeave::team(const QString &name)
{
    // The number makes names unique across tests and data rows: with four spaces made so far,
    // "kicked" becomes "kicked5".
    const QString unique = name + QString::number(++m_Spaces);
    // Recorded before anything is created, so the archive folder is cleaned up even when a later
    // step fails.
    m_Names << unique;
    const unsigned int spaceID = m_F->addSpaceOfLocalUser(unique, int(cAdmin));
    const QString root = m_F->rootOf(unique);
    // The chain stops at the first step that fails. Cora's final argument 4 is the member status
    // that a leave ends in (see memberLeavesDeviceByDevice()), so she has administrator rights but
    // is no longer active. sub/a.txt is the file later tests look for to tell a kept folder from a
    // deleted one.
    if (!spaceID || !m_F->addMember(spaceID, QStringLiteral("anna"), cAdmin, {QStringLiteral("DEV-ANNA")})
        || !m_F->addMember(spaceID, QStringLiteral("bert"), cReader,
            {QStringLiteral("DEV-BERT"), QStringLiteral("DEV-BERT2")})
        || !m_F->addMember(spaceID, QStringLiteral("cora"), cAdmin, {QStringLiteral("DEV-CORA")}, 4)
        || !QDir().mkpath(root + QStringLiteral("sub"))
        || !TestSupport::writeFile(root + QStringLiteral("sub/a.txt"), "user data")
        || !QDir().mkpath(CArchiveManager::getLocalArchiveFolder(true, true) + m_F->globalIDOf(unique)))
        return 0;
    return spaceID;
}

// Builds the event without delivering it. The space is named twice, by local id and by the global
// id looked up from it; eventsAboutAnotherSpace() relies on being able to overwrite the second
// one.
CEventUserLeaves *TstCoreMemberLeave::leave(unsigned int spaceID, const QString &memberID,
    const QString &name, const QString &device, bool deleteLocally)
{
    QString globalSpaceID;
    CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID);
    auto *event = new CEventUserLeaves;
    event->setSpaceID(spaceID);
    event->setGlobalSpaceID(globalSpaceID);
    // Creator and leaving device are the same: here a device announces its own leaving, so this
    // one argument decides which device the event is about.
    event->setGlobalCreatorID(device);
    event->setGlobalDeviceID(device);
    event->setGlobalUserID(memberID);
    event->setUserName(name);
    event->setDeleteLocaly(deleteLocally);
    return event;
}

// Call it right after the event that starts the deletion, without running the event loop in
// between. The spy is created here, so a spaceDeletedForUsers sent earlier is not seen and the
// wait would run out and give false.
bool TstCoreMemberLeave::spaceGone(unsigned int spaceID)
{
    QSignalSpy done(m_F->core(), &CCore::spaceDeletedForUsers);
    if (!done.wait(TestSupport::cLoadedMachineMs))
        return false;
    QString path;
    // Both views must have lost the space: the row in tbl_space and the path lookup of
    // CExternalSpaceController. A space missing from one but still known to the other does not
    // count as gone.
    return m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(spaceID)) == 0
        && !CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, path);
}

CEventUserKicked *TstCoreMemberLeave::localUserKicked(unsigned int spaceID, const QString &globalSpaceID)
{
    auto *kick = new CEventUserKicked;
    kick->setSpaceID(spaceID);
    kick->setGlobalSpaceID(globalSpaceID);
    // Anna is the sender by device and by user id, and team() made her an administrator, so the
    // removal comes from a member with the right to it.
    kick->setGlobalCreatorID(QStringLiteral("DEV-ANNA"));
    kick->setGlobalUserID(QStringLiteral("U-anna"));
    // The removed user is named by the global id that the local user has in this particular space,
    // so it is looked up by space id and not taken from a constant.
    kick->setToKickGlobalUserID(m_F->localGlobalUserID(spaceID));
    kick->setToKickUserName(QLatin1String(MemberEventsTest::cLocalUser));
    return kick;
}

// Gives 0 when the insert fails. The stored text is a dummy, since the tests pass the XML to the
// slot themselves; what matters is that the row exists, so that they can see whether it is kept or
// removed.
quint32 TstCoreMemberLeave::storedRemovalNotice(quint32 msgID)
{
    if (!m_F->db().exec(
            QStringLiteral("INSERT INTO tbl_invitation (ServerMessageID, RegServerName, MessageText, Type) "
                           "VALUES (%1, 'reg', 'x', 3)")
                .arg(msgID)))
        return 0;
    // Takes the highest id as that of the new row, which holds as long as nothing else inserts
    // between the two statements.
    return quint32(m_F->db().count(QStringLiteral("SELECT MAX(ID) FROM tbl_invitation")));
}

void TstCoreMemberLeave::memberLeavesDeviceByDevice()
{
    const unsigned int spaceID = team(QStringLiteral("bydevice"));
    QVERIFY(spaceID);
    QString spaceName;
    QVERIFY(CExternalSpaceController::instance()->getSpaceNameForSpace(spaceID, spaceName));
    QSignalSpy told(m_F->core(), &CCore::doShowLeaveMessage);
    // Bert's devices as "global id|status", oldest row first. The order by id keeps DEV-BERT in
    // front of DEV-BERT2, so the lists can be compared directly.
    const auto devices = [&] {
        return m_F->db().rows(
            QStringLiteral("SELECT d.GlobalID, d.DeviceStatus FROM tbl_device d, tbl_user u WHERE "
                           "d.UserID = u.ID AND u.SpaceID = %1 AND u.UserName = 'bert' ORDER BY d.ID")
                .arg(spaceID));
    };

    m_F->deliver(
        leave(spaceID, QStringLiteral("U-bert"), QStringLiteral("bert"), QStringLiteral("DEV-BERT")));
    // Only the device named in the event goes from 0 to 4. Bert still has DEV-BERT2 at 0, so his
    // own status stays 0 and no leave message is shown.
    QCOMPARE(devices(), QStringList({QStringLiteral("DEV-BERT|4"), QStringLiteral("DEV-BERT2|0")}));
    QCOMPARE(m_F->memberColumn(spaceID, QStringLiteral("bert"), QStringLiteral("UserStatus")),
        QStringLiteral("0"));
    QCOMPARE(told.count(), 0);

    // The device that left speaks no more for the member.
    m_F->deliver(
        leave(spaceID, QStringLiteral("U-bert"), QStringLiteral("bert"), QStringLiteral("DEV-BERT")));
    QCOMPARE(m_F->memberColumn(spaceID, QStringLiteral("bert"), QStringLiteral("UserStatus")),
        QStringLiteral("0"));

    // The last active device leaves. The device states go from 4 and 0 to 4 and 4, and only now
    // does the member's status turn from 0 to 4.
    m_F->deliver(
        leave(spaceID, QStringLiteral("U-bert"), QStringLiteral("bert"), QStringLiteral("DEV-BERT2")));
    QCOMPARE(devices(), QStringList({QStringLiteral("DEV-BERT|4"), QStringLiteral("DEV-BERT2|4")}));
    QCOMPARE(m_F->memberColumn(spaceID, QStringLiteral("bert"), QStringLiteral("UserStatus")),
        QStringLiteral("4"));
    // Three leave events were delivered, but the message came once, with the last device; the
    // repeated leave of DEV-BERT caused none.
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first(), QList<QVariant>({spaceID, QStringLiteral("bert"), spaceName}));
    // No event row remains for the space, the repeated leave included: an event without effect is
    // still used up.
    QCOMPARE(m_F->eventRows(spaceID), 0);
}

void TstCoreMemberLeave::memberRemovedWithAllDevices()
{
    const unsigned int spaceID = team(QStringLiteral("removed"));
    QVERIFY(spaceID);
    QSignalSpy deleted(m_F->core(), &CCore::doSpaceDeleted);
    auto *kick = new CEventUserKicked;
    kick->setSpaceID(spaceID);
    QString globalSpaceID;
    QVERIFY(CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID));
    kick->setGlobalSpaceID(globalSpaceID);
    kick->setGlobalCreatorID(QStringLiteral("DEV-ANNA"));
    kick->setGlobalUserID(QStringLiteral("U-anna"));
    // The event names the member and no device, yet both of his devices must be marked.
    kick->setToKickGlobalUserID(QStringLiteral("U-bert"));
    kick->setToKickUserName(QStringLiteral("bert"));
    m_F->deliver(kick);

    // The join gives one row per device, each led by the member's status, so two devices make two
    // rows of "5|5". Status 5 marks a removal, as against 4 for a member who left. Both rows are
    // alike, so no order is needed.
    QCOMPARE(m_F->db().rows(
                 QStringLiteral("SELECT u.UserStatus, d.DeviceStatus FROM tbl_device d, tbl_user u WHERE "
                                "d.UserID = u.ID AND u.SpaceID = %1 AND u.UserName = 'bert'")
                     .arg(spaceID)),
        QStringList({QStringLiteral("5|5"), QStringLiteral("5|5")}));
    // Removing somebody else must not touch the space on this device.
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(m_F->eventRows(spaceID), 0);
}

void TstCoreMemberLeave::localUserRemoved()
{
    // Worked out before team() raises the counter, so both arrive at the same number; the name is
    // needed for the folder checks at the end.
    const QString name = QStringLiteral("kicked%1").arg(m_Spaces + 1);
    const unsigned int spaceID = team(QStringLiteral("kicked"));
    QVERIFY(spaceID);
    QString localName;
    QString originalName;
    QString url;
    QString globalID;
    QByteArray key;
    unsigned int version = 0;
    // Read before the event is delivered, because the space is gone afterwards. The local name is
    // compared with the message; the global id goes into the event.
    QVERIFY(CExternalSpaceController::instance()->getInvitationDataForSpace(
        spaceID, localName, originalName, url, globalID, key, version));
    QSignalSpy told(m_F->core(), &CCore::doShowKickMessage);
    QSignalSpy noPolling(m_F->core(), &CCore::doRemoveSpaceForPolling);
    QSignalSpy deleted(m_F->core(), &CCore::doSpaceDeleted);
    QSignalSpy done(m_F->core(), &CCore::spaceDeletedForUsers);

    m_F->deliver(localUserKicked(spaceID, globalID));

    // Checked without waiting: the message must have been sent by the time deliver() returns,
    // while the deletion itself ends later.
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first(), QList<QVariant>({spaceID, QStringLiteral("anna"), localName}));
    // The signal may come more than once, so only its first arrival is checked, and that it names
    // this space.
    QVERIFY(noPolling.count() >= 1);
    QCOMPARE(noPolling.first().first().toUInt(), spaceID);
    QVERIFY(done.wait(TestSupport::cLoadedMachineMs));
    QVERIFY(deleted.count() >= 1);
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(spaceID)), 0);
    // The event carries no choice of what to keep, unlike a leave: after a removal both the space
    // folder and the archive are gone.
    QVERIFY(!QFileInfo::exists(m_F->rootOf(name)));
    QVERIFY(!QFileInfo::exists(archiveOf(name)));
}

void TstCoreMemberLeave::localUserLeaves_data()
{
    // State set on the space before the leave arrives: 5 in the rows where the space is being
    // left, 0 in the row where it is not.
    QTest::addColumn<unsigned int>("deletedState");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("deleteLocally");
    // What is left of the space folder ("-" the space stays), and the local devices' states.
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("devices");

    const QString me = QLatin1String(MemberEventsTest::cLocalDevice);
    // The folder survives with its content when local deletion was not asked for. The device list
    // stays empty in these two rows, as there is no space left to read devices from.
    QTest::newRow("left here, folder kept")
        << 5u << me << false << QStringList({"sub", "sub/a.txt"}) << QStringList();
    QTest::newRow("left here, folder deleted") << 5u << me << true << QStringList() << QStringList();
    // The space is in state 5 and local deletion is asked for, but the event names the user's
    // other device. So just DEV-ME-2 goes to 4 and the space stays.
    QTest::newRow("another own device left")
        << 5u << "DEV-ME-2" << true << QStringList({"-"}) << QStringList({me + "|0", "DEV-ME-2|4"});
    // The reverse case: the event names this device, but the space is in state 0. The device is
    // marked with 4 and nothing is deleted, although deleteLocally is true.
    QTest::newRow("left on this device, space not leaving")
        << 0u << me << true << QStringList({"-"}) << QStringList({me + "|4", "DEV-ME-2|0"});
}

void TstCoreMemberLeave::localUserLeaves()
{
    QFETCH(unsigned int, deletedState);
    QFETCH(QString, device);
    QFETCH(bool, deleteLocally);
    QFETCH(QStringList, left);
    QFETCH(QStringList, devices);
    const QString name = QStringLiteral("leaving%1").arg(m_Spaces + 1);
    const unsigned int spaceID = team(QStringLiteral("leaving"));
    QVERIFY(spaceID);
    // Gives the local user a second device. Space and user ids are copied from the user's own row,
    // so the device surely belongs to the same member.
    QVERIFY(m_F->db().exec(
        QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, DeviceName, "
                       "LastOnline, DeviceStatus) SELECT SpaceID, ID, 2, 'DEV-ME-2', 'other', 0, 0 FROM "
                       "tbl_user WHERE SpaceID = %1 AND UserName = '%2'")
            .arg(spaceID)
            .arg(QLatin1String(MemberEventsTest::cLocalUser))));
    // Has to be set before the leave is delivered, since the handling of the leave depends on it.
    QVERIFY(m_F->spaceController()->setSpaceDeleted(spaceID, deletedState));
    QSignalSpy changed(m_F->core(), &CCore::doUserSpaceChanged);

    m_F->deliver(leave(spaceID, m_F->localGlobalUserID(spaceID), QLatin1String(MemberEventsTest::cLocalUser),
        device, deleteLocally));

    // "-" stands for a space that stays. An empty list could not say this, because it already
    // means that the folder is deleted.
    if (left == QStringList({QStringLiteral("-")})) {
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_F->core()->spaceDeleterCount(), 0);
        QCOMPARE(m_F->db().rows(
                     QStringLiteral("SELECT d.GlobalID, d.DeviceStatus FROM tbl_device d, tbl_user u WHERE "
                                    "d.UserID = u.ID AND u.SpaceID = %1 AND u.UserName = '%2' ORDER BY d.ID")
                         .arg(spaceID)
                         .arg(QLatin1String(MemberEventsTest::cLocalUser))),
            devices);
        QVERIFY(QFileInfo::exists(archiveOf(name)));
        // The checks below wait for a deletion, which in these rows does not come.
        return;
    }
    QCOMPARE(changed.count(), 1);
    QVERIFY(spaceGone(spaceID));
    // The archive goes in both leaving rows; deleteLocally decides only about the space folder.
    QVERIFY(!QFileInfo::exists(archiveOf(name)));
    if (left.isEmpty()) {
        // An empty list means that the folder itself is gone, not that it is there without
        // content.
        QVERIFY(!QFileInfo::exists(m_F->rootOf(name)));
    } else {
        QCOMPARE(TestSupport::snapshotTree(m_F->rootOf(name)).keys(), left);
    }
}

// The local user's other device leaves after this device read its own join back from the log,
// and joins again: the member stays active all along (this device still is), and the device that
// came back counts again.
void TstCoreMemberLeave::ownDeviceLeavesAndJoinsAgain()
{
    const unsigned int spaceID = team(QStringLiteral("ownleave"));
    QVERIFY(spaceID);
    const QString me = QLatin1String(MemberEventsTest::cLocalUser);
    const QString here = QLatin1String(MemberEventsTest::cLocalDevice);
    const QString other = QStringLiteral("DEV-ME-2");
    QString globalSpaceID;
    QVERIFY(CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID));
    // Both devices join under the same user id and name, so the events differ by device alone and
    // must end up at one member.
    const auto join = [&](const QString &device) {
        auto *event = new CEventUserJoined;
        event->setSpaceID(spaceID);
        event->setGlobalSpaceID(globalSpaceID);
        event->setGlobalCreatorID(device);
        event->setGlobalDeviceID(device);
        event->setGlobalUserID(m_F->localGlobalUserID(spaceID));
        event->setUserName(me);
        event->setRegServerName(QStringLiteral("reg"));
        event->setDeviceName(QStringLiteral("box"));
        event->setUserType(CRightMap::ERightFlags(QFlag(int(cAdmin))));
        return event;
    };
    // One row per device as "global id|device status|user status". COALESCE turns a missing device
    // status into "none", so it shows up in a comparison as something other than 0.
    const auto state = [&] {
        return m_F->db().rows(
            QStringLiteral("SELECT d.GlobalID, COALESCE(d.DeviceStatus, 'none'), u.UserStatus "
                           "FROM tbl_device d, tbl_user u WHERE d.UserID = u.ID AND "
                           "u.SpaceID = %1 AND u.UserName = '%2' ORDER BY d.ID")
                .arg(spaceID)
                .arg(me));
    };

    m_F->deliver(join(here));
    m_F->deliver(join(other));
    QCOMPARE(state(), QStringList({here + "|0|0", other + "|0|0"}));

    // Only the middle value of the other device changes, from 0 to 4. The last value, the member's
    // status, stays 0 because this device is still active.
    m_F->deliver(leave(spaceID, m_F->localGlobalUserID(spaceID), me, other));
    QCOMPARE(state(), QStringList({here + "|0|0", other + "|4|0"}));

    // The join finds the device's old row and sets it back from 4 to 0. A second row for DEV-ME-2
    // would make the list three entries long and fail the comparison.
    m_F->deliver(join(other));
    QCOMPARE(state(), QStringList({here + "|0|0", other + "|0|0"}));
    QCOMPARE(m_F->core()->spaceDeleterCount(), 0);
    QCOMPARE(m_F->eventRows(spaceID), 0);
}

void TstCoreMemberLeave::removalNotice_data()
{
    QTest::addColumn<quint32>("msgID");
    QTest::addColumn<QString>("xml");
    // The sender names anna, bert (no right to remove) or cora (left); the space is the test's.
    QTest::addColumn<bool>("noticeKept");
    QTest::addColumn<bool>("deleted");

    // "%space" passes through arg() untouched, since it is no numbered place marker. The test
    // swaps it for the real global id once the space exists.
    const QString head
        = QStringLiteral("<?xml version=\"1.0\"?><Message><UserName>%1</UserName>"
                         "<SpaceTitle>Title</SpaceTitle><GlobalSpaceID>%2</GlobalSpaceID></Message>");
    // With message id 0 the notice has no effect although its sender has the right to remove, and
    // its row stays. The refused notices below lose their row.
    QTest::newRow("no server message") << 0u << head.arg("anna", "%space") << true << false;
    QTest::newRow("no XML") << 7u << QStringLiteral("<Message><UserName>") << false << false;
    QTest::newRow("unknown space") << 7u << head.arg("anna", "GEVT-UNKNOWN") << false << false;
    QTest::newRow("empty space id") << 7u << head.arg("anna", "") << false << false;
    QTest::newRow("from a member who may not remove") << 7u << head.arg("bert", "%space") << false << false;
    // Cora has administrator rights but status 4, so the right alone is not enough: the sender
    // must still be a member.
    QTest::newRow("from an administrator who left") << 7u << head.arg("cora", "%space") << false << false;
    QTest::newRow("from an administrator") << 7u << head.arg("anna", "%space") << true << true;
}

void TstCoreMemberLeave::removalNotice()
{
    QFETCH(quint32, msgID);
    QFETCH(QString, xml);
    QFETCH(bool, noticeKept);
    QFETCH(bool, deleted);
    const QString name = QStringLiteral("notice%1").arg(m_Spaces + 1);
    const unsigned int spaceID = team(QStringLiteral("notice"));
    QVERIFY(spaceID);
    // A notice names its sender with the registration server attached: name, divider, server. The
    // loop rewrites whichever of the three names the row uses; the row with broken XML matches
    // none and stays as it is.
    const QString divider = QV2GlobalData()->getRegServerUsernameDivider();
    for (const char *member : {"anna", "bert", "cora"})
        xml.replace(QStringLiteral("<UserName>%1</UserName>").arg(QLatin1String(member)),
            QStringLiteral("<UserName>%1%2reg</UserName>").arg(QLatin1String(member), divider));
    xml.replace(QStringLiteral("%space"), m_F->globalIDOf(name));
    const quint32 invID = storedRemovalNotice(msgID);
    QVERIFY(invID);
    QSignalSpy dialog(m_F->core(), &CCore::doCreateUserKickedDialog);

    // The slot is called by name and runs directly, so its effects can be checked on the next
    // lines. The call gives false if no slot fits the name and arguments.
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onGotUserKicked", Qt::DirectConnection,
        Q_ARG(quint32, invID), Q_ARG(quint32, msgID), Q_ARG(QString, xml)));

    // The row stays in two cases: when there was no server message, and when the notice was
    // accepted, because the dialog still refers to it by id.
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_invitation WHERE ID = %1").arg(invID)),
        noticeKept ? 1 : 0);
    QCOMPARE(dialog.count(), deleted ? 1 : 0);
    if (!deleted) {
        QCOMPARE(m_F->core()->spaceDeleterCount(), 0);
        // After a refused notice the user's file and the archive are both still there, and no
        // deleter has been started.
        QVERIFY(QFileInfo(m_F->rootOf(name) + QStringLiteral("sub/a.txt")).isFile());
        QVERIFY(QFileInfo::exists(archiveOf(name)));
        return;
    }
    QCOMPARE(dialog.first(), QList<QVariant>({invID, msgID, xml}));
    QVERIFY(spaceGone(spaceID));
    QVERIFY(!QFileInfo::exists(m_F->rootOf(name)));
    QVERIFY(!QFileInfo::exists(archiveOf(name)));
}

void TstCoreMemberLeave::removalByLogAndNoticeIsTakenOnce_data()
{
    // Which word of the removal comes first, and whether the second comes while the space is
    // still being taken away or once it is gone.
    QTest::addColumn<bool>("logFirst");
    // Says when the second word arrives. It also decides where the test waits for the end of the
    // deletion, which is signalled only once.
    QTest::addColumn<bool>("secondWhenGone");
    QTest::newRow("log, then the notice during the deletion") << true << false;
    QTest::newRow("log, then the notice once the space is gone") << true << true;
    // Once the space is gone its log is no longer read: the log's word only comes during the deletion.
    QTest::newRow("notice, then the log during the deletion") << false << false;
}

void TstCoreMemberLeave::removalByLogAndNoticeIsTakenOnce()
{
    QFETCH(bool, logFirst);
    QFETCH(bool, secondWhenGone);
    const QString name = QStringLiteral("twice%1").arg(m_Spaces + 1);
    const unsigned int spaceID = team(QStringLiteral("twice"));
    QVERIFY(spaceID);
    const QString globalID = m_F->globalIDOf(name);
    const QString divider = QV2GlobalData()->getRegServerUsernameDivider();
    const QString xml
        = QStringLiteral("<?xml version=\"1.0\"?><Message><UserName>anna%1reg</UserName>"
                         "<SpaceTitle>Title</SpaceTitle><GlobalSpaceID>%2</GlobalSpaceID></Message>")
              .arg(divider, globalID);
    const quint32 msgID = 7;
    const quint32 invID = storedRemovalNotice(msgID);
    QVERIFY(invID);
    QSignalSpy told(m_F->core(), &CCore::doShowKickMessage);
    QSignalSpy dialog(m_F->core(), &CCore::doCreateUserKickedDialog);
    QSignalSpy done(m_F->core(), &CCore::spaceDeletedForUsers);
    // Started before the first word, so warnings and errors from the whole sequence are in it for
    // the check at the end.
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg});

    const auto byLog = [&] { m_F->deliver(localUserKicked(spaceID, globalID)); };
    const auto byNotice = [&] {
        QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onGotUserKicked", Qt::DirectConnection,
            Q_ARG(quint32, invID), Q_ARG(quint32, msgID), Q_ARG(QString, xml)));
    };
    if (logFirst)
        byLog();
    else
        byNotice();
    // The first word has started exactly one deletion. The event loop has not run since, so the
    // deleter is still listed.
    QCOMPARE(m_F->core()->spaceDeleterCount(), 1);
    if (secondWhenGone) {
        // Waits for the end of the deletion and then for the empty list, so that the second word
        // surely meets a space that is gone and no deleter.
        QVERIFY(done.wait(TestSupport::cLoadedMachineMs));
        QTRY_COMPARE(m_F->core()->spaceDeleterCount(), 0);
    }
    // The deleter of the first word is still listed here unless it has ended: no second one.
    if (logFirst)
        byNotice();
    else
        byLog();
    QVERIFY(m_F->core()->spaceDeleterCount() <= 1);
    // Waits only if the end was not already awaited above; the signal comes once, so a second wait
    // would run out.
    if (!secondWhenGone)
        QVERIFY(done.wait(TestSupport::cLoadedMachineMs));
    QTRY_COMPARE(m_F->core()->spaceDeleterCount(), 0);

    // One notice to the person, from whichever word came first; the notice row is used up.
    QCOMPARE(told.count() + dialog.count(), 1);
    // The first word decides the form: the kick message for the log, the dialog for the notice.
    QCOMPARE(logFirst ? told.count() : dialog.count(), 1);
    QCOMPARE(done.count(), 1);
    // A notice that comes second is used up without a dialog, so its row goes. One that came first
    // stays, as with any accepted notice.
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_invitation WHERE ID = %1").arg(invID)),
        logFirst ? 0 : 1);
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(spaceID)), 0);
    QVERIFY(!QFileInfo::exists(m_F->rootOf(name)));
    // The second word is only late: no error about it.
    for (const char *fault :
        {"Space delete failed", "Could not get spaceID", "names no space of this device"})
        QVERIFY2(!log.contains(QLatin1String(fault)), qPrintable(log.text()));
}

void TstCoreMemberLeave::eventsAboutAnotherSpace_data()
{
    QTest::addColumn<bool>("removal");
    QTest::newRow("removal of the local user") << true;
    QTest::newRow("leave of the local user") << false;
}

void TstCoreMemberLeave::eventsAboutAnotherSpace()
{
    // Read from one space's log, naming another space of this device: nothing happens to either.
    QFETCH(bool, removal);
    // Computed before the first team() call. The space "reader" takes the number after it, so the
    // two names cannot be mixed up.
    const QString otherName = QStringLiteral("other%1").arg(m_Spaces + 1);
    const unsigned int other = team(QStringLiteral("other"));
    const unsigned int spaceID = team(QStringLiteral("reader"));
    QVERIFY(other && spaceID);
    // State 5 makes the other space ready to be left, so a leave wrongly applied to it would
    // really delete it and the test would notice.
    QVERIFY(m_F->spaceController()->setSpaceDeleted(other, 5));
    QString otherGlobalID;
    QVERIFY(CExternalSpaceController::instance()->getGlobalIDForSpace(other, otherGlobalID));
    QSignalSpy deleted(m_F->core(), &CCore::doSpaceDeleted);
    QSignalSpy changed(m_F->core(), &CCore::doUserSpaceChanged);

    AEvent *event = nullptr;
    if (removal) {
        auto *kick = new CEventUserKicked;
        kick->setGlobalUserID(QStringLiteral("U-anna"));
        kick->setToKickGlobalUserID(m_F->localGlobalUserID(spaceID));
        kick->setToKickUserName(QLatin1String(MemberEventsTest::cLocalUser));
        kick->setGlobalCreatorID(QStringLiteral("DEV-ANNA"));
        // The local id is that of the space whose log is read; the contradicting global id follows
        // below for both kinds of event.
        kick->setSpaceID(spaceID);
        event = kick;
    } else {
        event = leave(spaceID, m_F->localGlobalUserID(spaceID), QLatin1String(MemberEventsTest::cLocalUser),
            QLatin1String(MemberEventsTest::cLocalDevice), true);
    }
    // Makes the event contradict itself: local id and user from one space, global id from the
    // other. For the leave it overwrites the matching id set by leave().
    event->setGlobalSpaceID(otherGlobalID);
    m_F->deliver(event);

    QCOMPARE(deleted.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_F->core()->spaceDeleterCount(), 0);
    QVERIFY(QFileInfo(m_F->rootOf(otherName) + QStringLiteral("sub/a.txt")).isFile());
    // Counts this device's rows with a status other than 0 in either space; none may have been
    // marked as left or removed.
    QCOMPARE(m_F->db().count(QStringLiteral(
                 "SELECT COUNT(*) FROM tbl_device WHERE DeviceStatus <> 0 AND SpaceID IN (%1, %2) "
                 "AND GlobalID = '%3'")
                                 .arg(other)
                                 .arg(spaceID)
                                 .arg(QLatin1String(MemberEventsTest::cLocalDevice))),
        0);
    // The event is refused but not kept for another try.
    QCOMPARE(m_F->eventRows(spaceID), 0);
}

QTEST_MAIN(TstCoreMemberLeave)
#include "tst_corememberleave.moc"
