// Received member events through the core's dispatch, on a core without GUI over the private
// database: each class applied only from a device of an active member holding the right it
// needs, refused ones logged and their rows removed, rows of other classes left alone; the last
// administrator keeps the role; empty ids name nobody; a join is capped at its invitation; events
// about a member not known yet wait for its join and are applied then.
#include "CoreSlotsSupport.h"
#include "EventsAndMessages/CEventFileCreated.h"
#include "EventsAndMessages/CEventSpaceUpdateVersion.h"
#include "EventsAndMessages/CEventUserInvite.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CEventUserKicked.h"
#include "EventsAndMessages/CEventUserLeaves.h"
#include "EventsAndMessages/CEventUserMarker.h"
#include "EventsAndMessages/CEventUserMetaData.h"
#include "EventsAndMessages/CEventUserMetaDataBulk.h"
#include "EventsAndMessages/CEventUserRightsChanged.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "MemberEventsSupport.h"
#include "QV2DataModules/CUserModelController.h"
#include "TestSupport.h"
#include "core/CCore.h"
#include "dbapi/CDBSpacePurge.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using MemberEventsTest::cAdmin;
using MemberEventsTest::CMemberEventsFixture;
using MemberEventsTest::cReader;

// Drives one shared fixture through data-driven tests. The pattern is the same nearly throughout:
// team() makes a new space, makeEvent() builds an event by kind, the fixture delivers it, then the
// tables and the core's signals are compared. Since the database and the core live on between
// rows, a new space per row keeps members and counts apart, and init() and cleanup() check that
// nothing is carried over from one row to the next.
class TstCoreMemberEvents : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these four by name: the first two run once around the whole class, init() and
    // cleanup() around each data row. Renaming one turns it into an ordinary test function.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Each function is paired by name with its _data() function, which fills the table it fetches
    // from; the test body runs once per row, with init() and cleanup() around it.
    void eventClasses_data();
    void eventClasses();
    void rightsChanges_data();
    void rightsChanges();
    void emptyIDs_data();
    void emptyIDs();
    void joins_data();
    void joins();
    void waitsForTheMembersJoin();
    void refusalsAreWarnedOncePerSpell_data();
    void refusalsAreWarnedOncePerSpell();
    void finishedSignal_data();
    void finishedSignal();

private:
    // A space with the local user (administrator), anna (administrator), bert (reader) and
    // cora (left).
    unsigned int team(const QString &name, unsigned int localRights = cAdmin);
    // The creator is a device id such as DEV-ANNA, while about is a plain member name from which
    // the global user id is formed. What value means depends on the kind: rights, a phone number
    // or a space version. The caller owns the result until it passes it to deliver().
    AEvent *makeEvent(
        const QString &kind, unsigned int spaceID, const QString &creator, const QString &about, int value);

    // Held by pointer because it is built in initTestCase() and destroyed in cleanupTestCase(),
    // not together with the test object.
    std::unique_ptr<CMemberEventsFixture> m_F;
    // Baseline of living guarded objects, compared after each row, so an event that is never
    // released shows up in the row that lost it.
    int m_LiveBefore = 0;
    // Goes up with each space made and becomes the suffix of its name. emptyIDs() reads it again
    // to rebuild the name of the space it has just created.
    int m_Spaces = 0;
};

// QVERIFY leaves only the function it stands in, but a failure in initTestCase() makes QtTest skip
// the test functions, so none of them runs on an invalid fixture.
void TstCoreMemberEvents::initTestCase()
{
    // The fixture must exist before the baseline below is taken: whatever guarded objects it keeps
    // for its lifetime then belong to the baseline and are not reported as leaks.
    m_F = std::make_unique<CMemberEventsFixture>("corememberevents");
    QVERIFY(m_F->isValid());
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstCoreMemberEvents::cleanupTestCase()
{
    // Ends the core and its database inside the test run, while the application object made by
    // QTEST_MAIN still exists.
    m_F.reset();
}

void TstCoreMemberEvents::init()
{
    // A space deleted by an earlier function is purged before the counts of this one.
    QVERIFY(CDBSpacePurge::wait(m_F->db().dataBaseName(), 120000));
    // Some rows leave an event row behind on purpose, such as the file event in eventClasses(),
    // which must stay in the table. Clearing the table here gives each row an empty start.
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_eventin")));
}

// Runs after each row, failed ones too, so a test that leaves events waiting fails here even if
// its own checks passed. Tests that make events wait therefore have to deliver the join that frees
// them.
void TstCoreMemberEvents::cleanup()
{
    // Nothing waits and every hold was released.
    QCOMPARE(m_F->core()->pendingMemberEventCount(), 0);
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

// Returns 0 as soon as one step fails; QVERIFY cannot be used here because it returns without a
// value, so callers check the id themselves. With the default rights there are two active
// administrators, the local user and anna; with cReader for the local user anna is the only one.
// Cora has administrator rights but status 4, so she does not count.
unsigned int TstCoreMemberEvents::team(const QString &name, unsigned int localRights)
{
    // Two calls with the same name still give two spaces: "classes" becomes classes1 in one row
    // and classes2 in the next.
    const QString unique = name + QString::number(++m_Spaces);
    const unsigned int spaceID = m_F->addSpaceOfLocalUser(unique, int(localRights));
    if (!spaceID || !m_F->addMember(spaceID, QStringLiteral("anna"), cAdmin, {QStringLiteral("DEV-ANNA")})
        || !m_F->addMember(spaceID, QStringLiteral("bert"), cReader, {QStringLiteral("DEV-BERT")})
        || !m_F->addMember(spaceID, QStringLiteral("cora"), cAdmin, {QStringLiteral("DEV-CORA")}, 4))
        return 0;
    return spaceID;
}

// Maps a short kind to an event class so that data rows can stay plain text. A kind not listed
// falls through to CEventFileCreated, which the "file" row relies on; a misspelt kind would end
// there as well, without an error.
AEvent *TstCoreMemberEvents::makeEvent(
    const QString &kind, unsigned int spaceID, const QString &creator, const QString &about, int value)
{
    QString globalSpaceID;
    CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID);
    // An empty name must give an empty id, not "U-". The rows of emptyIDs() depend on this: with
    // "U-" they would test an unknown member instead of an event naming nobody.
    const QString aboutID = about.isEmpty() ? QString() : QStringLiteral("U-") + about;
    AEvent *event = nullptr;
    if (kind == QLatin1String("rights")) {
        auto *e = new CEventUserRightsChanged;
        e->setGlobalTargetUserID(aboutID);
        e->setUserName(about);
        // The number is taken over as raw flag bits, so data rows can give rights as plain
        // integers, such as 1, 1025 (the reader) or 2047 (the administrator).
        e->setNewRights(CRightMap::ERightFlags(QFlag(value)));
        event = e;
    } else if (kind == QLatin1String("kick")) {
        auto *e = new CEventUserKicked;
        e->setToKickGlobalUserID(aboutID);
        e->setToKickUserName(about);
        event = e;
    } else if (kind == QLatin1String("leave")) {
        auto *e = new CEventUserLeaves;
        e->setGlobalUserID(aboutID);
        e->setUserName(about);
        // The leaving device is the creator itself. A leave about someone else therefore differs
        // only in the user id, as in the row where bert's device sends a leave for anna.
        e->setGlobalDeviceID(creator);
        event = e;
    } else if (kind == QLatin1String("meta")) {
        auto *e = new CEventUserMetaData;
        // These two metadata classes have a space id member of their own, filled here in addition
        // to the one set for every kind at the end.
        e->globalSpaceID = globalSpaceID;
        e->setGlobalUserID(aboutID);
        e->setUserName(about);
        e->type = QStringLiteral("QV_USERPROFILE");
        e->name = QStringLiteral("Phone");
        e->value = QString::number(value);
        event = e;
    } else if (kind == QLatin1String("bulk")) {
        auto *e = new CEventUserMetaDataBulk;
        e->globalSpaceID = globalSpaceID;
        e->setGlobalUserID(aboutID);
        e->setUserName(about);
        e->addMetaData(QStringLiteral("QV_USERPROFILE"), QStringLiteral("Phone"), QString::number(value));
        event = e;
    } else if (kind == QLatin1String("invite")) {
        auto *e = new CEventUserInvite;
        e->setToInviteUserName(about);
        // The same server name is used by the join below and by the invitations made directly in
        // the database, so that a join can be matched to its invitation.
        e->setToInviteUserRegServer(QStringLiteral("reg"));
        e->setToInviteUserRights(CRightMap::ERightFlags(QFlag(value)));
        event = e;
    } else if (kind == QLatin1String("version")) {
        auto *e = new CEventSpaceUpdateVersion;
        e->setNewSpaceVersion(value);
        event = e;
    } else if (kind == QLatin1String("marker")) {
        event = new CEventUserMarker;
    } else if (kind == QLatin1String("join")) {
        auto *e = new CEventUserJoined;
        e->setUserName(about);
        e->setRegServerName(QStringLiteral("reg"));
        e->setGlobalUserID(aboutID);
        // For a join the creator is the device being added, which the space does not know yet:
        // DEV-DORA brings a new member, DEV-BERT2 a second device of bert.
        e->setGlobalDeviceID(creator);
        e->setDeviceName(QStringLiteral("box"));
        e->setUserType(CRightMap::ERightFlags(QFlag(value)));
        event = e;
    } else {
        event = new CEventFileCreated;
    }
    // Common to all kinds. The creator device is what the sender's membership and rights are
    // looked up by, so an empty creator leaves an event that belongs to no member.
    event->setSpaceID(spaceID);
    event->setGlobalSpaceID(globalSpaceID);
    event->setGlobalCreatorID(creator);
    return event;
}

// Most rows come in pairs, the same event once from a device entitled to it and once from one that
// is not. For a refused event the expected column holds the values team() set up, or no row where
// the event would have created one.
void TstCoreMemberEvents::eventClasses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QString>("about");
    QTest::addColumn<int>("value");
    // A query over the space (":s" its id) and its result after the event.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("rowStays");
    // Signals of the core besides the finished count, by name.
    QTest::addColumn<QStringList>("signalsSeen");

    // Results are written as column values joined by "|". In these queries status 0 is an active
    // member, 2 an invited one, 4 one who left and 5 one who was removed, so "1025|5" is a removed
    // reader.
    const QString bertRow = QStringLiteral(
        "SELECT UserType, UserStatus FROM tbl_user WHERE SpaceID = :s AND UserName = 'bert'");
    const QString annaRow = QStringLiteral(
        "SELECT UserType, UserStatus FROM tbl_user WHERE SpaceID = :s AND UserName = 'anna'");
    // Joins through the user row because the device is to be found by its member's name within
    // this space; the same device ids occur in the space of each row.
    const QString bertDevice = QStringLiteral("SELECT d.DeviceStatus FROM tbl_device d, tbl_user u WHERE "
                                              "d.UserID = u.ID AND u.SpaceID = :s AND u.UserName = 'bert'");
    const QString phones = QStringLiteral("SELECT u.UserName, m.Value FROM tbl_usermeta m, tbl_user u WHERE "
                                          "m.UserID = u.ID AND u.SpaceID = :s");
    const QString version = QStringLiteral("SELECT SpaceVersion FROM tbl_space WHERE ID = :s");
    const QString emil = QStringLiteral(
        "SELECT UserType, UserStatus FROM tbl_user WHERE SpaceID = :s AND UserName = 'emil'");
    const QString anna = QStringLiteral("DEV-ANNA");
    const QString bert = QStringLiteral("DEV-BERT");
    const QString cora = QStringLiteral("DEV-CORA");

    // Bert starts with 1025 and ends with 1 while his status stays 0. An applied change of rights
    // also asks for the ignored spaces again, hence the one signal.
    QTest::newRow("rights by an administrator")
        << "rights" << anna << "bert" << 1 << bertRow << QStringList {"1|0"} << false
        << QStringList {"ignoredSpaces"};
    QTest::newRow("rights by a reader")
        << "rights" << bert << "anna" << 1 << annaRow << QStringList {"2047|0"} << false << QStringList();
    // Cora's stored rights would allow this change; only her status 4 stands against it. The row
    // fails if rights are checked without the status.
    QTest::newRow("rights by a member who left")
        << "rights" << cora << "bert" << 1 << bertRow << QStringList {"1025|0"} << false << QStringList();
    // Looks at the device, not the member: a removal must also set the member's device to status
    // 5, otherwise that device could go on counting as one of an active member.
    QTest::newRow("removal by an administrator")
        << "kick" << anna << "bert" << 0 << bertDevice << QStringList {"5"} << false << QStringList();
    QTest::newRow("removal by a reader")
        << "kick" << bert << "anna" << 0 << annaRow << QStringList {"2047|0"} << false << QStringList();
    // Removing oneself needs no administrator right, unlike the removal of anna by the same device
    // in the row before.
    QTest::newRow("a reader removes itself")
        << "kick" << bert << "bert" << 0 << bertRow << QStringList {"1025|5"} << false << QStringList();
    QTest::newRow("leave of the own member")
        << "leave" << bert << "bert" << 0 << bertRow << QStringList {"1025|4"} << false
        << QStringList {"leaveMessage"};
    QTest::newRow("leave for another member")
        << "leave" << bert << "anna" << 0 << annaRow << QStringList {"2047|0"} << false << QStringList();
    QTest::newRow("metadata of the own member")
        << "meta" << bert << "bert" << 7 << phones << QStringList {"bert|7"} << false << QStringList();
    QTest::newRow("metadata about another member")
        << "meta" << bert << "anna" << 7 << phones << QStringList() << false << QStringList();
    QTest::newRow("bulk metadata of the own member")
        << "bulk" << anna << "anna" << 8 << phones << QStringList {"anna|8"} << false << QStringList();
    QTest::newRow("bulk metadata about another member")
        << "bulk" << anna << "bert" << 8 << phones << QStringList() << false << QStringList();
    // A new space has version 1, so 7 shows that the event was applied and 1 that it was refused.
    QTest::newRow("space version by an administrator")
        << "version" << anna << "" << 7 << version << QStringList {"7"} << false << QStringList();
    QTest::newRow("space version by a reader")
        << "version" << bert << "" << 7 << version << QStringList {"1"} << false << QStringList();
    // The invited member gets a row at once, with the rights from the invitation and status 2; it
    // turns into an active member only through a join.
    QTest::newRow("invitation by an administrator")
        << "invite" << anna << "emil" << 1 << emil << QStringList {"1|2"} << false << QStringList();
    QTest::newRow("invitation by a reader")
        << "invite" << bert << "emil" << 1 << emil << QStringList() << false << QStringList();
    QTest::newRow("marker") << "marker" << anna << "" << 0 << version << QStringList {"1"} << false
                            << QStringList();
    // This class is not handled by the member dispatch, so its row has to be left for its own
    // reader and no finished signal may come. It is the only row here with rowStays set.
    QTest::newRow("a class of the synchroniser stays")
        << "file" << anna << "" << 0 << version << QStringList {"1"} << true << QStringList();
}

void TstCoreMemberEvents::eventClasses()
{
    QFETCH(QString, kind);
    QFETCH(QString, creator);
    QFETCH(QString, about);
    QFETCH(int, value);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QFETCH(bool, rowStays);
    QFETCH(QStringList, signalsSeen);
    const unsigned int spaceID = team(QStringLiteral("classes"));
    QVERIFY(spaceID);
    // The spies are made after team(), so signals caused by setting up the space are not counted,
    // and before the delivery, so none of the event's own are missed.
    QSignalSpy finished(m_F->core(), &CCore::doEventInFinished);
    QSignalSpy ignored(m_F->core(), &CCore::doGetIgnoredSpaces);
    QSignalSpy leaveMessage(m_F->core(), &CCore::doShowLeaveMessage);
    QSignalSpy kickMessage(m_F->core(), &CCore::doShowKickMessage);
    QSignalSpy deleted(m_F->core(), &CCore::doSpaceDeleted);
    QSignalSpy localRights(m_F->core(), &CCore::doRightsForLocalUserChanged);

    AEvent *event = makeEvent(kind, spaceID, creator, about, value);
    // Read before the delivery, because deliver() takes the event over and the pointer must not be
    // used afterwards.
    const unsigned int type = event->getClassTypeID();
    m_F->deliver(event);

    QCOMPARE(m_F->db().rows(QString(query).replace(QLatin1String(":s"), QString::number(spaceID))), expected);
    QCOMPARE(m_F->eventRows(spaceID), rowStays ? 1 : 0);
    // Every removed row counts as finished, applied or refused.
    QCOMPARE(finished.count(), rowStays ? 0 : 1);
    // first() on an empty spy would be invalid, so this is checked only where one signal is
    // certain from the count above.
    if (!rowStays)
        QCOMPARE(finished.first().first().toUInt(), type);
    // One name is added per emission, in the fixed order of the list below, not in the order of
    // arrival. A signal sent twice gives its name twice and fails the comparison, and so does one
    // the row does not expect.
    QStringList seen;
    for (const auto &spy : {std::make_pair("ignoredSpaces", &ignored),
             std::make_pair("leaveMessage", &leaveMessage), std::make_pair("kickMessage", &kickMessage),
             std::make_pair("spaceDeleted", &deleted), std::make_pair("localRights", &localRights)}) {
        for (int i = 0; i < spy.second->count(); ++i)
            seen << QLatin1String(spy.first);
    }
    QCOMPARE(seen, signalsSeen);
}

void TstCoreMemberEvents::rightsChanges_data()
{
    // The rights of the local user decide how many active administrators the space has: cAdmin
    // gives two, cReader leaves anna alone. Anna's device sends the event in each row, so the
    // sender always holds the right and only the target and the new rights vary.
    QTest::addColumn<unsigned int>("localRights");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("newRights");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("ignoredSpaces");
    QTest::addColumn<int>("historyEntries");
    QTest::addColumn<QList<int>>("localRightsSignals");

    // Anna is the only active administrator when the local user is a reader.
    // The pair of history events: the first ends an earlier refusal, the second records this one.
    QTest::newRow("the last administrator keeps the role")
        << cReader << "anna" << 1 << "2047" << 1 << 1 << QList<int>();
    // Anna may give up her own role here because the local user remains as administrator: her 2047
    // becomes 1, and nothing is written to the history.
    QTest::newRow("one of two administrators") << cAdmin << "anna" << 1 << "1" << 1 << 0 << QList<int>();
    // Setting 1025 on a member who already has 1025 must have no side effects: no request for the
    // ignored spaces, no history entry, no signal.
    QTest::newRow("unchanged rights") << cAdmin << "bert" << int(cReader) << "1025" << 0 << 0 << QList<int>();
    QTest::newRow("the local user loses the file right")
        << cAdmin << MemberEventsTest::cLocalUser << 1 << "1" << 1 << 0 << QList<int>({1});
    // Names are compared without regard to letter case, so this spelling must reach the same
    // member and give the same signal as the row above.
    QTest::newRow("the local user, other letter case")
        << cAdmin << "EVT-ME" << 1 << "1" << 1 << 0 << QList<int>({1});
}

void TstCoreMemberEvents::rightsChanges()
{
    QFETCH(unsigned int, localRights);
    QFETCH(QString, target);
    QFETCH(int, newRights);
    QFETCH(QString, stored);
    QFETCH(int, ignoredSpaces);
    QFETCH(int, historyEntries);
    QFETCH(QList<int>, localRightsSignals);
    const unsigned int spaceID = team(QStringLiteral("rights"), localRights);
    QVERIFY(spaceID);
    // Called before the history is counted, so that entries it may write itself do not end up in
    // the difference checked below.
    m_F->core()->addActiveSpacesToHistory();
    QSignalSpy ignored(m_F->core(), &CCore::doGetIgnoredSpaces);
    QSignalSpy localChanged(m_F->core(), &CCore::doRightsForLocalUserChanged);
    // Only the growth is compared, since init() does not empty tbl_history and earlier rows may
    // have added to it.
    const qlonglong historyBefore = m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_history"));

    auto *event = new CEventUserRightsChanged;
    event->setSpaceID(spaceID);
    event->setGlobalCreatorID(QStringLiteral("DEV-ANNA"));
    // The local user's global id is the one the space knows for it.
    const bool local = target.compare(QLatin1String(MemberEventsTest::cLocalUser), Qt::CaseInsensitive) == 0;
    // Other members have ids built from their names, as in makeEvent(). For the local user such an
    // id would name nobody in the space, so the stored one is fetched.
    event->setGlobalTargetUserID(local ? m_F->localGlobalUserID(spaceID) : QStringLiteral("U-") + target);
    event->setUserName(target);
    event->setNewRights(CRightMap::ERightFlags(QFlag(newRights)));
    m_F->deliver(event);

    // From here on the local user is looked up under the stored spelling, even when the event
    // carried another one.
    const QString name = local ? QString::fromLatin1(MemberEventsTest::cLocalUser) : target;
    QCOMPARE(m_F->memberColumn(spaceID, name, QStringLiteral("UserType")), stored);
    // The member views show what is stored.
    QFlags<CRightMap::ERightFlag> shown;
    // The database and the model behind the views are updated separately. Checking both finds a
    // change, or a refusal, that reached only one of them.
    QVERIFY(
        CCoreTestAccess::userModelController(m_F->core())->getExistingRightsInSpace(name, spaceID, shown));
    QCOMPARE(QString::number(int(shown)), stored);
    QCOMPARE(ignored.count(), ignoredSpaces);
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_history")) - historyBefore,
        qlonglong(historyEntries));
    QList<int> seen;
    // The second argument of the signal carries the new rights. Collecting each emission also
    // shows one sent too often.
    for (const QList<QVariant> &args : qAsConst(localChanged))
        seen << args.at(1).toInt();
    QCOMPARE(seen, localRightsSignals);
    // Where the local user was told of new rights, the space controller must answer with the same
    // ones; a listener that asks back on the signal would otherwise get the old value.
    if (!localRightsSignals.isEmpty()) {
        QFlags<CRightMap::ERightFlag> rights;
        QVERIFY(CExternalSpaceController::instance()->getLocalUserRights(spaceID, rights));
        QCOMPARE(int(rights), localRightsSignals.last());
    }
    QCOMPARE(m_F->eventRows(spaceID), 0);
}

// The creators are chosen so that the empty id alone is the reason to refuse: anna's device may
// remove members and change rights, and bert's device may send a leave or metadata for bert.
void TstCoreMemberEvents::emptyIDs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QString>("about");
    QTest::addColumn<bool>("localIDEmpty");

    // The local user's own member has no global id yet (a space being joined).
    QTest::newRow("removal naming nobody, local id empty") << "kick"
                                                           << "DEV-ANNA"
                                                           << "" << true;
    QTest::newRow("removal naming nobody") << "kick"
                                           << "DEV-ANNA"
                                           << "" << false;
    QTest::newRow("rights change naming nobody") << "rights"
                                                 << "DEV-ANNA"
                                                 << "" << false;
    QTest::newRow("leave naming nobody") << "leave"
                                         << "DEV-BERT"
                                         << "" << false;
    QTest::newRow("metadata naming nobody") << "meta"
                                            << "DEV-BERT"
                                            << "" << false;
    QTest::newRow("no creator") << "version"
                                << ""
                                << "" << false;
    QTest::newRow("join naming nobody") << "join"
                                        << "DEV-NEW"
                                        << "" << false;
}

void TstCoreMemberEvents::emptyIDs()
{
    QFETCH(QString, kind);
    QFETCH(QString, creator);
    QFETCH(QString, about);
    QFETCH(bool, localIDEmpty);
    const unsigned int spaceID = team(QStringLiteral("empty"));
    QVERIFY(spaceID);
    // The hard case: the event's id and the local member's GlobalID are both empty, so a plain
    // comparison would match and remove the local user from the space. The checks below on
    // deletion and polling look for the results of such a match.
    if (localIDEmpty)
        QVERIFY(m_F->db().exec(
            QStringLiteral("UPDATE tbl_user SET GlobalID = '' WHERE SpaceID = %1 AND UserName = '%2'")
                .arg(spaceID)
                .arg(QLatin1String(MemberEventsTest::cLocalUser))));
    QSignalSpy deleted(m_F->core(), &CCore::doSpaceDeleted);
    QSignalSpy noPolling(m_F->core(), &CCore::doRemoveSpaceForPolling);
    // Taken after the id was emptied above, so the comparison covers the state just before the
    // delivery. ORDER BY ID makes the two lists comparable row by row.
    const QStringList before = m_F->db().rows(QStringLiteral(
        "SELECT UserName, UserType, UserStatus, GlobalID FROM tbl_user WHERE SpaceID = %1 ORDER BY ID")
                                                  .arg(spaceID));
    const QStringList devicesBefore = m_F->db().rows(
        QStringLiteral("SELECT DeviceStatus FROM tbl_device WHERE SpaceID = %1 ORDER BY ID").arg(spaceID));

    m_F->deliver(makeEvent(kind, spaceID, creator, about, 1));

    // Nothing changed, the row is gone, the space stays here.
    QCOMPARE(m_F->db().rows(QStringLiteral(
                 "SELECT UserName, UserType, UserStatus, GlobalID FROM tbl_user WHERE SpaceID = %1 "
                 "ORDER BY ID")
                                .arg(spaceID)),
        before);
    QCOMPARE(
        m_F->db().rows(QStringLiteral("SELECT DeviceStatus FROM tbl_device WHERE SpaceID = %1 ORDER BY ID")
                           .arg(spaceID)),
        devicesBefore);
    QCOMPARE(
        m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_usermeta WHERE SpaceID = %1").arg(spaceID)),
        0);
    QCOMPARE(m_F->eventRows(spaceID), 0);
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(noPolling.count(), 0);
    // No deletion may be under way either; one that had only started would not yet show in the
    // rows or in the file.
    QCOMPARE(m_F->core()->spaceDeleterCount(), 0);
    // The counter has not moved since team(), so this gives the name of the space made above, for
    // example "empty12" when m_Spaces is 12.
    QVERIFY(
        QFileInfo::exists(m_F->rootOf(QStringLiteral("empty%1").arg(m_Spaces)) + QStringLiteral(".quorvex")));
}

void TstCoreMemberEvents::joins_data()
{
    QTest::addColumn<bool>("emptySpace");
    // -1 means no invitation is made before the join; 0 and above are the rights of the
    // invitation.
    QTest::addColumn<int>("invitedRights");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("asked");
    // The member's rows after the join: "UserType|UserStatus", and its devices.
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("devices");

    // With no member there is nobody who could have invited dora, so the first to join gets what
    // it asks for, here the full 2047.
    QTest::newRow("first member of an empty space") << true << -1 << "dora"
                                                    << "DEV-DORA" << 2047 << "2047|0" << 1;
    // The smaller set wins in both directions: 2047 asked on an invitation for 1025 gives 1025,
    // and in the next row 1 asked on the same invitation gives 1.
    QTest::newRow("invited reader asks for more") << false << int(cReader) << "dora"
                                                  << "DEV-DORA" << 2047 << "1025|0" << 1;
    QTest::newRow("invited, asks for less") << false << int(cReader) << "dora"
                                            << "DEV-DORA" << 1 << "1|0" << 1;
    QTest::newRow("no invitation") << false << -1 << "dora"
                                   << "DEV-DORA" << 1 << "" << 0;
    // Bert is a member already, so the join needs no invitation. It adds a second device, but the
    // 2047 it asks for must not raise his stored 1025.
    QTest::newRow("further device of a reader asks for more") << false << -1 << "bert"
                                                              << "DEV-BERT2" << 2047 << "1025|0" << 2;
}

void TstCoreMemberEvents::joins()
{
    QFETCH(bool, emptySpace);
    QFETCH(int, invitedRights);
    QFETCH(QString, name);
    QFETCH(QString, device);
    QFETCH(int, asked);
    QFETCH(QString, member);
    QFETCH(int, devices);
    // Passing -1 for the rights gives a space without members. It bypasses team(), so the counter
    // is raised here to keep the names distinct.
    const unsigned int spaceID = emptySpace
        ? m_F->addSpaceOfLocalUser(QStringLiteral("joinempty%1").arg(++m_Spaces), -1)
        : team(QStringLiteral("join"));
    QVERIFY(spaceID);
    if (invitedRights >= 0) {
        unsigned int invited = 0;
        QVERIFY(m_F->db().api().inviteUserByRegServer(
            spaceID, name, QStringLiteral("reg"), uint(invitedRights), invited));
    }

    m_F->deliver(makeEvent(QStringLiteral("join"), spaceID, device, name, asked));

    const QStringList row = m_F->db().rows(
        QStringLiteral("SELECT UserType, UserStatus FROM tbl_user WHERE SpaceID = %1 AND UserName = '%2'")
            .arg(spaceID)
            .arg(name));
    // An empty member column without an invitation expects no row at all: a refused join must not
    // leave a member behind.
    QCOMPARE(row, member.isEmpty() ? (invitedRights >= 0 ? row : QStringList()) : QStringList({member}));
    QCOMPARE(m_F->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_device d, tbl_user u WHERE d.UserID = u.ID AND "
                                "u.SpaceID = %1 AND u.UserName = '%2'")
                     .arg(spaceID)
                     .arg(name)),
        qlonglong(devices));
    QCOMPARE(m_F->eventRows(spaceID), 0);
}

// Three events arrive too early, for two different reasons: the first is about a member who is
// only invited, the other two come from devices not known yet. Each join must free just the events
// that waited for it.
void TstCoreMemberEvents::waitsForTheMembersJoin()
{
    const unsigned int spaceID = team(QStringLiteral("waits"));
    QVERIFY(spaceID);
    unsigned int invited = 0;
    QVERIFY(m_F->db().api().inviteUserByRegServer(
        spaceID, QStringLiteral("dora"), QStringLiteral("reg"), cReader, invited));

    // About dora, and from dora's device, before her join was applied here.
    m_F->deliver(
        makeEvent(QStringLiteral("rights"), spaceID, QStringLiteral("DEV-ANNA"), QStringLiteral("dora"), 1));
    m_F->deliver(
        makeEvent(QStringLiteral("meta"), spaceID, QStringLiteral("DEV-DORA"), QStringLiteral("dora"), 5));
    // And from a device nobody knows: it stays waiting.
    m_F->deliver(makeEvent(QStringLiteral("version"), spaceID, QStringLiteral("DEV-NOBODY"), QString(), 9));
    // Waiting events keep their rows in the table, so the count in memory and the rows have to
    // agree at each stage: 3 before the first join, 1 after it, none at the end.
    QCOMPARE(m_F->core()->pendingMemberEventCount(), 3);
    QCOMPARE(m_F->eventRows(spaceID), 3);
    QCOMPARE(m_F->memberColumn(spaceID, QStringLiteral("dora"), QStringLiteral("UserType")),
        QStringLiteral("1025"));

    // The join also tells the download listener that what the device sent before is due.
    QSignalSpy due(m_F->core(), &CCore::doHeldEventsDue);
    m_F->deliver(
        makeEvent(QStringLiteral("join"), spaceID, QStringLiteral("DEV-DORA"), QStringLiteral("dora"), 1025));
    QCOMPARE(due.count(), 1);
    QCOMPARE(due.first().first().toUInt(), spaceID);

    // Shows the order of the steps. The join alone would give 1025, as invited and asked for; the
    // value 1 comes from the waiting rights event, which must be applied after the join, or the
    // join would overwrite it.
    QCOMPARE(
        m_F->memberColumn(spaceID, QStringLiteral("dora"), QStringLiteral("UserType")), QStringLiteral("1"));
    QCOMPARE(m_F->db().rows(
                 QStringLiteral("SELECT m.Value FROM tbl_usermeta m, tbl_user u WHERE m.UserID = u.ID AND "
                                "u.SpaceID = %1 AND u.UserName = 'dora' AND m.Name = 'Phone'")
                     .arg(spaceID)),
        QStringList({QStringLiteral("5")}));
    QCOMPARE(m_F->core()->pendingMemberEventCount(), 1);
    QCOMPARE(m_F->eventRows(spaceID), 1);

    // The device joins as a further device of anna: the waiting version is applied and goes.
    m_F->deliver(makeEvent(
        QStringLiteral("join"), spaceID, QStringLiteral("DEV-NOBODY"), QStringLiteral("anna"), 2047));
    QCOMPARE(m_F->db().rows(QStringLiteral("SELECT SpaceVersion FROM tbl_space WHERE ID = %1").arg(spaceID)),
        QStringList({QStringLiteral("9")}));
    QCOMPARE(m_F->eventRows(spaceID), 0);
}

// The signal is expected when a row was really removed and the event came from another device, or
// from this one while the space is being joined (SyncStatus 1).
void TstCoreMemberEvents::finishedSignal_data()
{
    QTest::addColumn<QString>("creator");
    QTest::addColumn<unsigned int>("syncStatus");
    QTest::addColumn<bool>("rowGoneBefore");
    QTest::addColumn<int>("finished");

    QTest::newRow("another device") << "DEV-ANNA" << 0u << false << 1;
    QTest::newRow("this device, space not being joined")
        << MemberEventsTest::cLocalDevice << 0u << false << 0;
    // Device ids are compared without regard to letter case: this spelling must count as the local
    // device and give no signal.
    QTest::newRow("this device, other letter case") << "dev-evt-me" << 0u << false << 0;
    QTest::newRow("this device, space being joined") << MemberEventsTest::cLocalDevice << 1u << false << 1;
    QTest::newRow("row already gone") << "DEV-ANNA" << 0u << true << 0;
}

void TstCoreMemberEvents::finishedSignal()
{
    QFETCH(QString, creator);
    QFETCH(unsigned int, syncStatus);
    QFETCH(bool, rowGoneBefore);
    QFETCH(int, finished);
    const unsigned int spaceID = team(QStringLiteral("finished"));
    QVERIFY(spaceID);
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_space SET SyncStatus = %1 WHERE ID = %2").arg(syncStatus).arg(spaceID)));
    // The status was written straight into the table, so the space controller is initialised again
    // to pick it up before the call.
    m_F->spaceController()->onInitModel();
    QSignalSpy done(m_F->core(), &CCore::doEventInFinished);
    // This event is not given to deliver(), so the test keeps it and has to release it. The
    // releaser also does so when a QVERIFY below returns early; otherwise cleanup() would count
    // one object too many.
    std::unique_ptr<AEvent, IGuardedEmit::Releaser> event(
        makeEvent(QStringLiteral("marker"), spaceID, creator, QString(), 0));
    QByteArray bytes("x");
    unsigned int eventID = 0;
    QVERIFY(m_F->db().api().insertEventIn(spaceID, bytes, eventID, 0, creator.toLatin1(), 1));
    // Ties the event to the row just inserted; the removal goes by this id.
    event->setEventID(eventID);
    if (rowGoneBefore)
        QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_eventin")));

    // Calls the removal step directly, without the dispatch, so that the signal depends only on
    // the creator, the space's status and whether the row exists.
    m_F->core()->deleteEventFromDB(event.get());

    QCOMPARE(done.count(), finished);
    // Holds for each row, also where no signal is expected: leaving out the signal must not mean
    // leaving the row.
    QCOMPARE(m_F->eventRows(spaceID), 0);
}

// What another member's log brings and is refused is no fault here: a Warning, and a log full of
// the same refusal writes one line a minute, not one per event.
void TstCoreMemberEvents::refusalsAreWarnedOncePerSpell_data()
{
    QTest::addColumn<bool>("fillTheWait");
    QTest::addColumn<QString>("line");
    QTest::newRow("a reader changes rights, again and again") << false << "refused received member event";
    QTest::newRow("more events wait than are kept")
        << true << "too many events wait for members not known here";
}

void TstCoreMemberEvents::refusalsAreWarnedOncePerSpell()
{
    QFETCH(bool, fillTheWait);
    QFETCH(QString, line);
    const unsigned int spaceID = team(QStringLiteral("spell"));
    QVERIFY(spaceID);
    const QString nobody = QStringLiteral("DEV-NOBODY");
    // Builds a new event per call, since each one is given away on delivery. The waiting kind
    // comes from an unknown device; the other is a reader trying to change the rights of an
    // administrator.
    auto refused = [&] {
        return fillTheWait ? makeEvent(QStringLiteral("version"), spaceID, nobody, QString(), 9)
                           : makeEvent(QStringLiteral("rights"), spaceID, QStringLiteral("DEV-BERT"),
                               QStringLiteral("anna"), 1);
    };
    // The events that wait for their member up to the bound (a device nobody knows yet).
    if (fillTheWait) {
        // Starts from the present count, so exactly as many are delivered as are needed to reach
        // the bound of 1000.
        for (int i = m_F->core()->pendingMemberEventCount(); i < 1000; ++i)
            m_F->deliver(refused());
        QCOMPARE(m_F->core()->pendingMemberEventCount(), 1000);
    }

    const int deliveries = 20;
    // The capture starts after the filling, so only the lines of the 20 deliveries below are
    // judged.
    TestSupport::LogCapture log;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < deliveries; ++i)
        m_F->deliver(refused());
    const qint64 elapsed = clock.elapsed();
    const QStringList critical = log.lines(QtCriticalMsg);
    const QStringList warned = log.lines(QtWarningMsg).filter(line);
    log.clear();

    // A refused event from another member must not be reported as critical, however often it
    // comes.
    QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
    // One line, and one more for each minute the deliveries took.
    QVERIFY2(!warned.isEmpty() && warned.size() <= 1 + int(elapsed / 60000),
        qPrintable(warned.join(QLatin1Char('\n'))));
    // At the bound the 20 further events are not kept and their rows are removed, so 1000 stay,
    // not 1020. Refused changes of rights leave no row at all.
    QCOMPARE(m_F->eventRows(spaceID), fillTheWait ? 1000 : 0);

    if (fillTheWait) {
        // The device joins as a further device of anna: what waited is applied and goes.
        m_F->deliver(makeEvent(QStringLiteral("join"), spaceID, nobody, QStringLiteral("anna"), 2047));
        QCOMPARE(m_F->core()->pendingMemberEventCount(), 0);
        QCOMPARE(m_F->eventRows(spaceID), 0);
    }
}

// Makes the application object, runs the class and returns the number of failures. The moc output
// is included below because a class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TstCoreMemberEvents)
#include "tst_corememberevents.moc"
