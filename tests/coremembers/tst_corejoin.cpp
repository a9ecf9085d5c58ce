// The end of a join on a core without GUI over the private database: a ready notice records the
// local user's join (and profile, after it) with rights no higher than the invitation gives; a
// not-allowed notice deletes the local copy of the space with a real space deleter; a notice
// about a space whose data cannot be read deletes nothing.
#include "CoreSlotsSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "IniFile/CIniFileSettings.h"
#include "MemberRightsSupport.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CCore.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The mixed case matters: joinRule expects "member-me" to be the same member, and the computed
// account id is built from the upper-case form.
const QString cJoinLocalUser = QStringLiteral("Member-Me");
const QString cJoinRegServer = QStringLiteral("reg");

// Lifts the core's protected join slots into reach; never made.
struct CCoreJoinSlots : public CCore
{
    using CCore::onNotAllowedToJoinSpace;
    using CCore::onReadyToJoinSpace;
};

} // namespace

// All tests share one core and database, and each works on a space of its own. Calling the slot
// directly takes the place of the notice that would arrive from the log; the events, boxes and
// deletions it causes are gathered in the members below.
class TstCoreJoin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void joinRule_data();
    void joinRule();
    void readyToJoin_data();
    void readyToJoin();
    void readyForUnknownSpaceRecordsNothing();
    void joinNamesTheAccountsMember_data();
    void joinNamesTheAccountsMember();
    void notAllowedDeletesTheLocalCopy();
    void notAllowedWithUnreadableSpaceDeletesNothing();

private:
    unsigned int newSpace(const QString &name);
    QString globalIDOf(const QString &name) const
    {
        // The process id keeps the archive folders and access files named after this id apart when
        // two runs share a machine. For the name "gone" in process 4711 it gives
        // "GJOIN-gone-4711".
        return QStringLiteral("GJOIN-%1-%2").arg(name).arg(QCoreApplication::applicationPid());
    }
    QString rootOf(const QString &name) const
    {
        // The closing slash is part of the path: callers append file and folder names to it
        // directly.
        return m_F->dir().filePath(QStringLiteral("spaces/") + name) + QLatin1Char('/');
    }
    // Returns the path of the stored file, or an empty text when it could not be saved.
    QString writeAccessFile(const QString &name, quint32 rights);

    std::unique_ptr<MemberRightsTest::CCoreOverDatabase> m_F;
    CSpaceController *m_Spaces = nullptr;
    int m_LiveBefore = 0;
    // Class numbers of the events in the order they reached the builder. readyToJoin compares the
    // order too, since the profile must follow the join.
    QList<int> m_Wakes;
    QStringList m_Boxes;
    QStringList m_AccessFiles;
    // Shared by readyToJoin and joinNamesTheAccountsMember and never reset, so no two of their
    // rows get the same number in their space name.
    int m_ReadyCount = 0;
};

void TstCoreJoin::initTestCase()
{
    m_F = std::make_unique<MemberRightsTest::CCoreOverDatabase>("corejoin", cJoinLocalUser);
    QVERIFY(m_F->isValid());
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("DEVJOIN"));
    m_F->reloadModel();
    QV2GlobalData()->setLocalUserEmail(QStringLiteral("me@example.org"));
    m_Spaces = m_F->spaceController();
    // Stands for the reader-writer main: it releases what it gets.
    QVERIFY(connect(
        m_F->core(), &CCore::doJoinMessage, this,
        [this](AEvent *event) {
            // The number has to be read before the next line, because the event is gone after
            // deleteEvent.
            m_Wakes << event->getClassTypeID();
            IGuardedEmit::deleteEvent(event);
        },
        Qt::DirectConnection));
    // Stands for the main controller's message box.
    QVERIFY(connect(
        m_F->core(), &CCore::doShowMessageBox, this,
        [this](QString title, QString msg, int, int) {
            m_Boxes << title + QLatin1Char('|') + msg;
            return 0x400;
        },
        Qt::DirectConnection));
    // Taken after the setup, so cleanup() measures only what the tests themselves leave behind.
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstCoreJoin::cleanupTestCase()
{
    // Some of these files are already deleted by the test that checks just that; QFile::remove
    // then only returns false.
    for (const QString &path : qAsConst(m_AccessFiles))
        QFile::remove(path);
    // Removes the archive of notAllowedDeletesTheLocalCopy in case that test stopped before the
    // space deleter had done so.
    for (const char *name : {"gone"})
        QDir(CArchiveManager::getLocalArchiveFolder(true, false) + globalIDOf(QLatin1String(name)))
            .removeRecursively();
    m_F.reset();
}

void TstCoreJoin::init()
{
    m_Wakes.clear();
    m_Boxes.clear();
    // A profile left by an earlier row would make the next join record a profile event too, giving
    // {13, 66} where {13} is expected.
    CIniFileSettings::instance()->removeSection(QStringLiteral("UserProfile"));
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_eventout")));
}

void TstCoreJoin::cleanup()
{
    // Every hold handed out by a row is given back by its end.
    QTRY_COMPARE(m_F->core()->spaceDeleterCount(), 0);
    // Has to come after the wait for the deleters: one still at work could hold guarded objects
    // and make the count wrong.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

// Gives a space in the state before a join: its folder with the .quorvex subfolder exists, the row
// has no owner and no local user, and the model knows it. Returns 0 if a step fails.
unsigned int TstCoreJoin::newSpace(const QString &name)
{
    const QString root = rootOf(name);
    if (!QDir().mkpath(root + QStringLiteral(".quorvex")))
        return 0;
    const unsigned int spaceID = m_F->db().addSpace(name, globalIDOf(name).toLatin1(), root);
    // As a space being joined: no owner and no local member yet.
    if (!spaceID
        || !m_F->db().exec(
            QStringLiteral("UPDATE tbl_space SET SpaceOwner = 0, LocalUser = 0 WHERE ID = %1").arg(spaceID)))
        return 0;
    // Comes after the UPDATE, so the controller loads the space without owner and local member and
    // not as addSpace stored it.
    m_Spaces->onInitModel();
    return spaceID;
}

// Stores an access file as it lies there after an invitation was accepted. The rights in it are
// what the join may be capped at, and the space is recognised by globalIDOf(name), which is in
// both the path and the content.
QString TstCoreJoin::writeAccessFile(const QString &name, quint32 rights)
{
    const QString path
        = CPSSFile::createPssFilePath(QStringLiteral("anna"), globalIDOf(name), QDate::currentDate());
    CPSSFile pss(path, name, QStringLiteral("qv2://127.0.0.1:8080/spaces/"), globalIDOf(name),
        QByteArray("key"), QString(), QStringLiteral("pw"), 1001, 1000, QStringLiteral("1"), rights, name,
        QStringLiteral("anna::reg"), QString(), rootOf(name), false, false, QByteArray(), 10, 1, 2000);
    if (!pss.saveToFile())
        return QString();
    // Remembered only once the file is really stored, so cleanupTestCase can remove it even if the
    // test fails later.
    m_AccessFiles << path;
    return path;
}

// Each member is written as "name|global id|rights|status". An accessRights of -1 means that there
// is no accepted invitation. The offer is 2047 in all rows, so a lower result comes from the rule
// named at the end of the row.
void TstCoreJoin::joinRule_data()
{
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QString>("former");
    QTest::addColumn<int>("accessRights");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("rule");

    // An active member who is not the local user. Without her the space would count as empty, and
    // the first-member rule would grant the whole offer.
    const QStringList anna = {QStringLiteral("anna|U-ANNA|2047|0")};
    // Found although the case of the name differs. The member keeps his present rights of 3; the
    // offer of 2047 does not raise them.
    QTest::newRow("existing member by name") << (anna + QStringList {QStringLiteral("member-me|U-ME|3|0")})
                                             << QString() << -1 << 3 << int(CCore::eJoinExistingMember);
    // The name no longer matches, but the former id U-ME does. The member keeps his rights of 1,
    // and the 1025 of the access file is not used.
    QTest::newRow("existing member by former id")
        << (anna + QStringList {QStringLiteral("renamed|U-ME|1|0")}) << QStringLiteral("U-ME") << 1025 << 1
        << int(CCore::eJoinExistingMember);
    // The only row has the status 4 and does not count as a member, so the space is empty and the
    // joining user gets the full 2047.
    QTest::newRow("first member of an empty space")
        << QStringList {QStringLiteral("gone|U-GONE|2047|4")} << QString() << -1 << 2047
        << int(CCore::eJoinFirstMember);
    // Both an invited row with 1025 and an access file with 2047 are there. The stored row
    // decides, so the higher value in the file cannot widen the rights.
    QTest::newRow("capped at the stored invitation")
        << (anna + QStringList {QStringLiteral("Member-Me||1025|2")}) << QString() << 2047 << 1025
        << int(CCore::eJoinInvitedMember);
    QTest::newRow("capped at the accepted invitation")
        << anna << QString() << 1 << 1 << int(CCore::eJoinAcceptedInvitation);
    QTest::newRow("no invitation: no rights")
        << anna << QString() << -1 << 0 << int(CCore::eJoinNoInvitation);
    // The user's own former row matches by name and by id, but its status 4 keeps it from counting
    // as an existing member. Its old 2047 is not restored; the accepted invitation limits the
    // rights to 1.
    QTest::newRow("left member is capped")
        << (anna + QStringList {QStringLiteral("Member-Me|U-ME|2047|4")}) << QStringLiteral("U-ME") << 1 << 1
        << int(CCore::eJoinAcceptedInvitation);
    // Empty ids never match: neither the member with no id nor the one with no name.
    QTest::newRow("empty ids match nothing")
        << (anna + QStringList {QStringLiteral("nobody||2047|0"), QStringLiteral("|U-X|2047|0")}) << QString()
        << -1 << 0 << int(CCore::eJoinNoInvitation);
}

void TstCoreJoin::joinRule()
{
    QFETCH(QStringList, members);
    QFETCH(QString, former);
    QFETCH(int, accessRights);
    QFETCH(int, expected);
    QFETCH(int, rule);
    QList<CCore::SJoinMember> rows;
    // split() keeps empty parts, so "Member-Me||1025|2" still gives four fields and the global id
    // is the empty second one.
    for (const QString &text : qAsConst(members)) {
        const QStringList f = text.split(QLatin1Char('|'));
        CCore::SJoinMember member;
        member.userName = f.at(0);
        member.globalUserID = f.at(1);
        member.rights = f.at(2).toUInt();
        member.status = f.at(3).toUInt();
        rows << member;
    }
    // The rule works on plain values, without a space in the database. The -1 is passed on as "no
    // access file" and raised to 0 first, as it would otherwise become 4294967295 when converted
    // to quint32.
    const CCore::SJoinRights decided = CCore::joinRightsFor(CRightMap::ERightFlags(2047), rows,
        cJoinLocalUser, former, accessRights >= 0, quint32(qMax(accessRights, 0)));
    QCOMPARE(int(decided.rights), expected);
    // The rights alone are not enough, since different rules can end in the same value: 1 is the
    // result for an existing member as well as for an accepted invitation.
    QCOMPARE(int(decided.reason), rule);
}

void TstCoreJoin::readyToJoin_data()
{
    QTest::addColumn<bool>("invitedRow");
    QTest::addColumn<int>("accessRights");
    QTest::addColumn<bool>("withProfile");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QList<int>>("wakes");

    QTest::newRow("stored invitation caps, no profile") << true << -1 << false << 1025 << QList<int>({13});
    // 13 is the join and 66 the profile. The order is part of the expectation: the profile belongs
    // to a member, so the join has to come first.
    QTest::newRow("accepted invitation caps, profile after the join")
        << false << 1 << true << 1 << QList<int>({13, 66});
    QTest::newRow("no invitation: a reader") << false << -1 << false << 0 << QList<int>({13});
}

void TstCoreJoin::readyToJoin()
{
    QFETCH(bool, invitedRow);
    QFETCH(int, accessRights);
    QFETCH(bool, withProfile);
    QFETCH(int, expected);
    QFETCH(QList<int>, wakes);
    const QString safeName = QStringLiteral("ready%1").arg(++m_ReadyCount);
    const unsigned int spaceID = newSpace(safeName);
    QVERIFY(spaceID);
    // The space's owner is there already; the offer comes from the log.
    QVERIFY(m_F->addMember(spaceID, QStringLiteral("anna"), QStringLiteral("U-ANNA"), 2047, 0));
    // The invitation is a member row with the status 2 and no global id yet; the join has to turn
    // it into the active member.
    if (invitedRow)
        QVERIFY(m_F->addMember(spaceID, cJoinLocalUser, QString(), 1025, 2));
    if (accessRights >= 0)
        QVERIFY(!writeAccessFile(safeName, quint32(accessRights)).isEmpty());
    // Has to be stored before the slot is called, as the profile is taken from the settings during
    // the join.
    if (withProfile)
        CIniFileSettings::instance()->writeUserProfile({{QStringLiteral("Phone"), QStringLiteral("123")}});
    QSignalSpy started(m_F->core(), &CCore::doEventOutStarted);

    (m_F->core()->*&CCoreJoinSlots::onReadyToJoinSpace)(spaceID, CRightMap::ERightFlags(2047), QString());

    QCOMPARE(m_Wakes, wakes);
    QCOMPARE(started.count(), wakes.size());
    QCOMPARE(
        m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(spaceID)),
        qlonglong(wakes.size()));
    // Exactly one active row may come back. For an invited user this shows that no second active
    // member was added beside him.
    QCOMPARE(m_F->db().rows(QStringLiteral("SELECT UserType FROM tbl_user WHERE SpaceID = %1 AND UserName = "
                                           "'Member-Me' AND UserStatus = 0")
                                .arg(spaceID)),
        QStringList({QString::number(expected)}));
    QFlags<CRightMap::ERightFlag> localRights;
    // The same rights are asked of the controller, because a join that only wrote the database
    // would leave the running core with old rights.
    QVERIFY(CExternalSpaceController::instance()->getLocalUserRights(spaceID, localRights));
    QCOMPARE(int(localRights), expected);
    // Joins the stored value back to its member, so the profile must be attached to the row of the
    // local user: "Member-Me|Phone|123".
    if (withProfile)
        QCOMPARE(m_F->db().rows(
                     QStringLiteral("SELECT u.UserName, m.Name, m.Value FROM tbl_usermeta m, tbl_user u "
                                    "WHERE m.UserID = u.ID AND m.SpaceID = %1 AND m.Name = 'Phone'")
                         .arg(spaceID)),
            QStringList({cJoinLocalUser + QStringLiteral("|Phone|123")}));
}

void TstCoreJoin::readyForUnknownSpaceRecordsNothing()
{
    QSignalSpy started(m_F->core(), &CCore::doEventOutStarted);
    (m_F->core()->*&CCoreJoinSlots::onReadyToJoinSpace)(987654u, CRightMap::ERightFlags(2047), QString());
    QCOMPARE(started.count(), 0);
    QVERIFY(m_Wakes.isEmpty());
    // The slot must stop before its first write: a member row for a space that does not exist
    // would otherwise stay behind.
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = 987654")), 0);
}

void TstCoreJoin::joinNamesTheAccountsMember_data()
{
    QTest::addColumn<QString>("former");
    QTest::newRow("no join of the account read yet") << QString();
    QTest::newRow("the account's id read from the log") << QStringLiteral("U-FORMER");
}

// Every device of the account computes the same member id when the log has none for it yet, so
// a device that joins before it has read another device's join is the same member everywhere.
void TstCoreJoin::joinNamesTheAccountsMember()
{
    QFETCH(QString, former);
    const QString safeName = QStringLiteral("account%1").arg(++m_ReadyCount);
    const unsigned int spaceID = newSpace(safeName);
    QVERIFY(spaceID);

    (m_F->core()->*&CCoreJoinSlots::onReadyToJoinSpace)(spaceID, CRightMap::ERightFlags(2047), former);

    // With no former id the member id follows from the space's global id and the upper-case
    // account and server names, so it depends neither on the device nor on the spelling. A former
    // id is taken over unchanged.
    const QString expected = former.isEmpty() ? CGlobalIDGenerator::accountMemberID(globalIDOf(safeName),
                                 cJoinLocalUser.toUpper(), QV2GlobalData()->getRegServerName().toUpper())
                                              : former;
    // Were the computed id empty, the comparison below would accept a member without any id.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(m_F->db().rows(
                 QStringLiteral("SELECT UserName, GlobalID FROM tbl_user WHERE SpaceID = %1").arg(spaceID)),
        QStringList({cJoinLocalUser + QLatin1Char('|') + expected}));
    // Asks for the id by the space instead of by the name, which works only if the join also
    // linked the new member to the space as its local user.
    QCOMPARE(m_F->core()->dataBase()->getGlobalUserIDbySpaceID(spaceID), expected);
}

void TstCoreJoin::notAllowedDeletesTheLocalCopy()
{
    const QString name = QStringLiteral("gone");
    const unsigned int spaceID = newSpace(name);
    QVERIFY(spaceID);
    QVERIFY(TestSupport::writeFile(rootOf(name) + QStringLiteral("a.txt"), "user data"));
    const QString archive = CArchiveManager::getLocalArchiveFolder(true, true) + globalIDOf(name);
    QVERIFY(QDir().mkpath(archive));
    const QString access = writeAccessFile(name, 2047);
    // Makes sure that the file was there, so that its absence after the call means it was deleted.
    QVERIFY(QFileInfo::exists(access));
    QSignalSpy noPolling(m_F->core(), &CCore::doRemoveSpaceForPolling);
    QSignalSpy done(m_F->core(), &CCore::spaceDeletedForUsers);

    (m_F->core()->*&CCoreJoinSlots::onNotAllowedToJoinSpace)(spaceID);

    QVERIFY(noPolling.count() >= 1);
    QCOMPARE(noPolling.first().first().toUInt(), spaceID);
    // Checked before the wait below: the access file is gone when the slot returns, while the rest
    // is removed later by the space deleter.
    QVERIFY(!QFileInfo::exists(access));
    // wait() runs the event loop and counts only signals that arrive from now on, so the deletion
    // has to finish after the slot has returned. Folder, archive and row may be checked only after
    // this.
    QVERIFY(done.wait(TestSupport::cLoadedMachineMs));
    QCOMPARE(m_Boxes,
        QStringList({QStringLiteral(
            "Info|Sie wurden aus dem Space entfernt. Sie koennen diesem Space nicht mehr beitreten!")}));
    QVERIFY(!QFileInfo::exists(rootOf(name)));
    QVERIFY(!QFileInfo::exists(archive));
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(spaceID)), 0);
    QString path;
    // The controller must have forgotten the space as well, not only the database and the disk.
    QVERIFY(!CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, path));
}

void TstCoreJoin::notAllowedWithUnreadableSpaceDeletesNothing()
{
    const QString name = QStringLiteral("kept");
    const unsigned int spaceID = newSpace(name);
    QVERIFY(spaceID);
    QVERIFY(TestSupport::writeFile(rootOf(name) + QStringLiteral("a.txt"), "user data"));
    // A space the model does not know (its row came after the model was read) cannot be read.
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_space SET ID = ID + 1000 WHERE ID = %1").arg(spaceID)));
    QSignalSpy noPolling(m_F->core(), &CCore::doRemoveSpaceForPolling);
    QSignalSpy deleted(m_F->core(), &CCore::doSpaceDeleted);
    // Reads the model again after the row has moved: a space with id 12 is now known as 1012, and
    // the 12 passed below finds nothing.
    m_Spaces->onInitModel();

    (m_F->core()->*&CCoreJoinSlots::onNotAllowedToJoinSpace)(spaceID);

    // Polling is ended even though the space cannot be read; only the deletion is held back.
    QCOMPARE(noPolling.count(), 1);
    QCOMPARE(m_F->core()->spaceDeleterCount(), 0);
    QCOMPARE(deleted.count(), 0);
    QVERIFY(m_Boxes.isEmpty());
    QVERIFY(QFileInfo(rootOf(name) + QStringLiteral("a.txt")).isFile());
    // The row survives under its shifted id, so nothing was removed by way of the name or the
    // folder either.
    QCOMPARE(
        m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(spaceID + 1000)),
        1);
}

QTEST_MAIN(TstCoreJoin)
#include "tst_corejoin.moc"
