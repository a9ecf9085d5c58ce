// Invitations the local user sends, on a core without GUI over the private database, with the
// invitation sender's road cut off: the member wizard opens only online, for a space without a
// space error and with the invite right; own devices are invited per space; the sender's results
// show its text and, for a successful invitation or removal by a member with the right, record
// the own event; notification e-mails are stored with increasing ids, 0 when the database fails.
#include "CoreSlotsSupport.h"
#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CExternalSpaceController.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CSpaceController.h"
#include "QV2DataModules/CSpaceModel.h"
#include "ReaderWriter/EventsAndMessages/CEventUserInvite.h"
#include "ReaderWriter/EventsAndMessages/CEventUserKicked.h"
#include "ReaderWriter/EventsAndMessages/IGuardedEmit.h"
#include "ReaderWriter/RegServerCom/CInvitationData.h"
#include "TestSupport.h"
#include "core/CCore.h"
#include "core/CRegServerThreads.h"
#include "dbapi/CDBNotificationMessageEntry.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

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
    void resultsReachTheCore();
    void notificationMails();

private:
    unsigned int newSpace(const QString &name, int rights);
    bool refuseRows(const char *table, bool refuse);

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CCore> m_Core;
    CSpaceController *m_Spaces = nullptr;
    int m_LiveBefore = 0;
    int m_BoxAnswer = QMessageBox::Yes;
    int m_Boxes = 0;
    // The events that woke the message builder, as "class|fields".
    QStringList m_Wakes;
};

void TstCoreInviteSent::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    m_Fixture = std::make_unique<DBAPITest::CFixture>("coreinvitesent");
    QVERIFY(m_Fixture->isValid());
    QVERIFY(m_Fixture->clear());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir->filePath(QStringLiteral("config"))));
    QVERIFY(CIniFileSettings::instance()->fileName().startsWith(m_Dir->path()));
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    QV2GlobalData()->setLocalUserName(cSentLocalUser);
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("DEVSENT"));

    m_Core = CCoreTestAccess::makeCore();
    QVERIFY(m_Core);
    m_Spaces = CCoreTestAccess::spaceController(m_Core.get());
    // Nothing reaches the real invitation sender.
    QVERIFY(QObject::disconnect(m_Core.get(), SIGNAL(doSendInvitationToThread(CInvitationData)),
        CCoreTestAccess::regServerThreads(m_Core.get()), SIGNAL(doSendInvitationToThread(CInvitationData))));
    QVERIFY(connect(m_Core.get(), &CCore::doJoinMessage, this,
        [this](AEvent *event) {
            if (auto *invite = qobject_cast<CEventUserInvite *>(event)) {
                m_Wakes << QStringLiteral("14|%1|%2|%3|%4|%5|%6|%7")
                               .arg(invite->getGlobalUserID(), invite->getGlobalDeviceID())
                               .arg(invite->getSpaceID())
                               .arg(invite->getToInviteUserName(), invite->getToInviteUserEmail(),
                                   invite->getToInviteUserRegServer())
                               .arg(int(invite->getToInviteUserRights()));
            } else if (auto *kicked = qobject_cast<CEventUserKicked *>(event)) {
                m_Wakes << QStringLiteral("17|%1|%2|%3|%4|%5|%6|%7")
                               .arg(kicked->getGlobalUserID(), kicked->getGlobalDeviceID())
                               .arg(kicked->getSpaceID())
                               .arg(kicked->getGlobalSpaceID(), kicked->getToKickUserName(),
                                   kicked->getToKickUserRegServer(), kicked->getToKickGlobalUserID());
            } else {
                m_Wakes << QString::number(event->getClassTypeID());
            }
            IGuardedEmit::deleteEvent(event);
        },
        Qt::DirectConnection));
    QVERIFY(connect(m_Core.get(), &CCore::doShowMessageBox, this,
        [this](QString, QString, int, int) {
            ++m_Boxes;
            return m_BoxAnswer;
        },
        Qt::DirectConnection));
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstCoreInviteSent::cleanupTestCase()
{
    refuseRows("tbl_notificationmessage", false);
    CIniFileSettings::instance()->setOnlineState(true);
    m_Core.reset();
    m_Fixture.reset();
}

void TstCoreInviteSent::init()
{
    m_Wakes.clear();
    m_Boxes = 0;
    m_BoxAnswer = QMessageBox::Yes;
    CIniFileSettings::instance()->setOnlineState(true);
    QVERIFY(m_Fixture->exec(QStringLiteral("DELETE FROM tbl_eventout")));
}

void TstCoreInviteSent::cleanup()
{
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

unsigned int TstCoreInviteSent::newSpace(const QString &name, int rights)
{
    const unsigned int spaceID = m_Fixture->addSpace(name, "GSENT-" + name.toLatin1(),
        m_Dir->filePath(QStringLiteral("spaces/") + name) + QLatin1Char('/'));
    if (!spaceID
        || !m_Fixture->exec(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, GlobalID, UserType, "
                                           "UserStatus) VALUES (%1, '%2', 'reg', 'U-ME-%1', %3, 0)")
                                .arg(spaceID)
                                .arg(cSentLocalUser)
                                .arg(rights))
        || !m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET LocalUser = (SELECT ID FROM tbl_user WHERE SpaceID = "
                                           "%1 AND UserName = '%2'), TransferEnabled = 1 WHERE ID = %1")
                                .arg(spaceID)
                                .arg(cSentLocalUser)))
        return 0;
    m_Spaces->onInitModel();
    m_Spaces->updateLocalUserRights(spaceID, QFlags<CRightMap::ERightFlag>(QFlag(rights)));
    return spaceID;
}

bool TstCoreInviteSent::refuseRows(const char *table, bool refuse)
{
    const QString trigger = QStringLiteral("qv_test_refuse_%1").arg(QLatin1String(table));
    if (!m_Fixture->exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger)))
        return false;
    return !refuse
        || m_Fixture->exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW SIGNAL SQLSTATE '45000' "
                                          "SET MESSAGE_TEXT = 'refused'")
                               .arg(trigger, QLatin1String(table)));
}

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

    QTest::newRow("selected space with a space error: nothing, not even the online check")
        << true << 6 << 2047 << false << int(QMessageBox::Yes) << QString() << 0 << 0;
    QTest::newRow("selected space") << true << 0 << 2047 << true << int(QMessageBox::Yes) << QStringLiteral("1|S") << 0
                                    << 0;
    QTest::newRow("selected space without the invite right")
        << true << 0 << 1025 << false << int(QMessageBox::Yes) << QString() << 0 << 1;
    QTest::newRow("from the menu, online") << false << 0 << 1 << true << int(QMessageBox::Yes)
                                           << QStringLiteral("0|") << 0 << 0;
    QTest::newRow("from the menu, offline, switched on")
        << false << 0 << 1 << false << int(QMessageBox::Yes) << QStringLiteral("0|") << 1 << 0;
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
    static int row = 0;
    const QString name = QStringLiteral("wizard%1").arg(++row);
    const unsigned int spaceID = newSpace(name, rights);
    QVERIFY(spaceID);
    if (spaceError)
        QVERIFY(m_Spaces->setSpaceError(spaceID, unsigned(spaceError)));
    // The files tree of a running GUI has the space selected.
    CIniFileSettings::instance()->writeUiSettings(QStringLiteral("general"), {{QStringLiteral("startGUI"), true}});
    CCoreTestAccess::fileModelController(m_Core.get())->setSelectedSpaceID(spaceID);
    CIniFileSettings::instance()->setOnlineState(online);
    m_BoxAnswer = answer;
    QSignalSpy opened(m_Core.get(), &CCore::doOpenMemberWizard);
    QSignalSpy told(m_Core.get(), &CCore::doShowMessage);

    (m_Core.get()->*&CCoreInviteSlots::onInviteMembers)(rightSite);

    CIniFileSettings::instance()->writeUiSettings(QStringLiteral("general"), {{QStringLiteral("startGUI"), false}});
    CCoreTestAccess::fileModelController(m_Core.get())->setSelectedSpaceID(0);
    QCOMPARE(m_Boxes, boxes);
    QCOMPARE(told.count(), notices);
    if (wizard.isEmpty()) {
        QCOMPARE(opened.count(), 0);
        return;
    }
    QCOMPARE(opened.count(), 1);
    const QList<QVariant> args = opened.first();
    const bool forSpace = wizard.startsWith(QLatin1Char('1'));
    QCOMPARE(args.at(0).toBool(), forSpace);
    QCOMPARE(args.at(1).toString(), forSpace ? name : QString());
    QCOMPARE(args.at(2).toUInt(), forSpace ? spaceID : 0u);
}

void TstCoreInviteSent::inviteOwnDevices()
{
    const unsigned int first = newSpace(QStringLiteral("own1"), 2047);
    const unsigned int second = newSpace(QStringLiteral("own2"), 1026);
    QVERIFY(first && second);
    QList<CInvitationData> sent;
    const auto connection = connect(m_Core.get(), &CCore::doSendInvitationToThread, this,
        [&sent](CInvitationData invitation) { sent << invitation; }, Qt::DirectConnection);

    // As the file view asks for every selected space.
    for (const unsigned int spaceID : {first, second})
        (m_Core.get()->*&CCoreInviteSlots::onInviteOwnUser)(spaceID, true, false);
    disconnect(connection);

    QCOMPARE(sent.size(), 2);
    const QList<unsigned int> spaces = {first, second};
    const QList<int> rights = {2047, 1026};
    for (int i = 0; i < 2; ++i) {
        const CInvitationData &invitation = sent.at(i);
        QCOMPARE(invitation.getInvitationType(), INV_TYPE_INVITE);
        QCOMPARE(invitation.getLocalSpaceID(), spaces.at(i));
        QCOMPARE(invitation.getSpaceName(), i == 0 ? QStringLiteral("own1") : QStringLiteral("own2"));
        QCOMPARE(invitation.getGlobalSpaceID(), i == 0 ? QStringLiteral("GSENT-own1") : QStringLiteral("GSENT-own2"));
        QVERIFY(invitation.isOwnInvitation());
        QVERIFY(invitation.isInviteOwnDevices());
        QVERIFY(!invitation.isInviteStoreForwardFutureDevices());
        QCOMPARE(invitation.getMemberCount(), 1);
        QCOMPARE(invitation.getMembers().first().getUserName(), cSentLocalUser);
        QCOMPARE(int(invitation.getMembers().first().getRights()), rights.at(i));
    }
}

void TstCoreInviteSent::inviteOwnDevicesNeedsTheRight()
{
    const unsigned int spaceID = newSpace(QStringLiteral("ownreader"), 1025);
    QVERIFY(spaceID);
    QSignalSpy sent(m_Core.get(), &CCore::doSendInvitationToThread);
    QSignalSpy told(m_Core.get(), &CCore::doShowMessage);
    (m_Core.get()->*&CCoreInviteSlots::onInviteOwnUser)(spaceID, true, true);
    // A space the model does not know: no rights, nothing sent either.
    (m_Core.get()->*&CCoreInviteSlots::onInviteOwnUser)(987654u, true, false);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(told.count(), 2);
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

    const QString invite = QStringLiteral("14|U-ME-%1|DEVSENT|%1|dora|dora@example.org|reg2|1025");
    const QString kick = QStringLiteral("17|U-ME-%1|DEVSENT|%1|GSENT-%2|dora|reg2|%3");
    QTest::newRow("failed invitation") << false << 1 << 2047 << true << true << 3 << QString();
    QTest::newRow("failed removal") << false << 3 << 2047 << true << true << 3 << QString();
    QTest::newRow("invitation") << true << 1 << 2047 << true << true << 1 << invite;
    QTest::newRow("invitation with password") << true << 15 << 2047 << true << true << 1 << invite;
    QTest::newRow("removal") << true << 3 << 2047 << true << true << 1 << kick.arg(QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("U-DORA"));
    QTest::newRow("revocation of a member not known here")
        << true << 3 << 2047 << true << false << 1 << kick.arg(QStringLiteral("%1"), QStringLiteral("%2"), QString());
    QTest::newRow("depot data") << true << 11 << 2047 << true << true << 1 << QString();
    QTest::newRow("invitation without the invite right") << true << 1 << 1029 << true << true << 1 << QString();
    QTest::newRow("removal without the delete right") << true << 3 << 1027 << true << true << 1 << QString();
    QTest::newRow("removal in a space without global id") << true << 3 << 2047 << false << true << 0 << QString();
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
    QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, GlobalID, UserType, "
                                           "UserStatus) VALUES (%1, 'dora', 'reg2', 'U-DORA', 1025, 2)")
                                .arg(spaceID)));
    const quint32 dora = knownMember
        ? m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_user WHERE SpaceID = %1 AND UserName = 'dora'").arg(spaceID))
              .value(0)
              .toUInt()
        : 0;
    if (!knownSpace)
        spaceID += 100000;
    QSignalSpy told(m_Core.get(), &CCore::doShowMessage);
    QSignalSpy started(m_Core.get(), &CCore::doEventOutStarted);
    QSignalSpy members(m_Core.get(), &CCore::doUserSpaceChanged);

    (m_Core.get()->*&CCoreInviteSlots::onInvitationThreadResult)(success, EInvitationType(kind), QStringLiteral("dora"),
        QStringLiteral("dora@example.org"), spaceID, CRightMap::ERightFlags(1025), QStringLiteral("reg2"), dora,
        QStringLiteral("the sender's text"));

    QCOMPARE(told.count(), notice ? 1 : 0);
    if (notice) {
        QCOMPARE(told.first().at(0).toUInt(), quint32(notice));
        QCOMPARE(told.first().at(1).toString(), QStringLiteral("the sender's text"));
        QCOMPARE(told.first().at(2).toUInt(), 0u);
        QCOMPARE(told.first().at(3).toUInt(), 10000u);
    }
    if (event.isEmpty()) {
        QVERIFY(m_Wakes.isEmpty());
        QCOMPARE(started.count(), 0);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);
        return;
    }
    QCOMPARE(m_Wakes, QStringList({QString(event).replace(QLatin1String("%1"), QString::number(spaceID))
                                       .replace(QLatin1String("%2"), name)}));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().first().toUInt(), event.left(2).toUInt());
    QCOMPARE(m_Fixture->count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1 AND EventStatus = 1").arg(spaceID)),
        1);
    // An invitee is shown among the members before its announcement is recorded.
    QCOMPARE(members.count(), event.startsWith(QLatin1String("14")) ? 1 : 0);
}

void TstCoreInviteSent::resultsReachTheCore()
{
    // The relay of the sender's results is connected to the core.
    QSignalSpy told(m_Core.get(), &CCore::doShowMessage);
    emit CCoreTestAccess::regServerThreads(m_Core.get())
        -> doInvitationThreadResult(false, INV_TYPE_INVITE, QStringLiteral("x"), QString(), 1, CRightMap::ERightFlags(),
            QString(), 0, QStringLiteral("failed"));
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
    const quint32 first = (m_Core.get()->*&CCoreInviteSlots::saveNotificationEMailInDB)(mail);
    const quint32 second = (m_Core.get()->*&CCoreInviteSlots::saveNotificationEMailInDB)(mail);
    QVERIFY(first != 0);
    QVERIFY(second > first);
    QVERIFY(refuseRows("tbl_notificationmessage", true));
    const quint32 refused = (m_Core.get()->*&CCoreInviteSlots::saveNotificationEMailInDB)(mail);
    QVERIFY(refuseRows("tbl_notificationmessage", false));
    QCOMPARE(refused, 0u);
}

QTEST_MAIN(TstCoreInviteSent)
#include "tst_coreinvitesent.moc"
