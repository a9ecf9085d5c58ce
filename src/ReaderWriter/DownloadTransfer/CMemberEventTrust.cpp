/*
 * Decides whether an event's creator may make the change it announces in a space. The lookups read
 * tbl_user, tbl_device and tbl_eventin through the caller's CDBAPI and return members as SMember
 * values, a default one when no row fits. The judging methods work on such a value without
 * touching the database, so their answer is as fresh as the lookup before them. refusalByCreator
 * joins them into one verdict: the member's standing first, then the right its class needs, then
 * whom the event is about.
 */
#include "CMemberEventTrust.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventUserKicked.h"
#include "EventsAndMessages/CEventsUser.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "dbapi/CDBAPI.h"

#include <QPair>
#include <QSqlQuery>
#include <QVariant>

namespace {

// trustMemberFromRow reads these columns by index, so their order is fixed, and creatorInSpace
// repeats it in its own SELECT. The trailing space separates the WHERE that is appended.
const char *const cTrustMemberColumns
    = "SELECT ID, UserStatus, UserType, GlobalID, UserName, RegServerName FROM tbl_user ";

// Pass withDevice only for a query that selects DeviceStatus as its seventh column; otherwise
// deviceStatus keeps its default.
CMemberEventTrust::SMember trustMemberFromRow(const QSqlQuery &query, bool withDevice)
{
    CMemberEventTrust::SMember member;
    member.known = true;
    member.userID = query.value(0).toUInt();
    member.userStatus = query.value(1).toUInt();
    member.rights = CRightMap::ERightFlags(QFlag(int(query.value(2).toUInt())));
    member.globalUserID = query.value(3).toByteArray();
    member.userName = query.value(4).toString();
    member.regServerName = query.value(5).toString();
    if (withDevice)
        member.deviceStatus = query.value(6).toUInt();
    return member;
}

// The member rows of the space that `where` selects (its other values bound as given).
QList<CMemberEventTrust::SMember> trustMembersWhere(
    CDBAPI *db, quint32 spaceID, const char *where, const QList<QPair<const char *, QVariant>> &values)
{
    QSqlQuery query(db->dbConnection().getConnection());
    // The where text becomes part of the SQL, so it must be a fixed string with its values bound
    // through placeholders. AND binds tighter than OR: a condition with OR at its top level needs
    // parentheses, or it would select rows of other spaces.
    query.prepare(QLatin1String(cTrustMemberColumns) + QStringLiteral("WHERE SpaceID = :trSpaceID AND ")
        + QLatin1String(where));
    query.bindValue(QStringLiteral(":trSpaceID"), spaceID);
    for (const auto &value : values)
        query.bindValue(QLatin1String(value.first), value.second);
    db->executeQuery(query);
    QList<CMemberEventTrust::SMember> members;
    while (query.next())
        members << trustMemberFromRow(query, false);
    return members;
}

CMemberEventTrust::SMember trustFirstMember(const QList<CMemberEventTrust::SMember> &members)
{
    return members.isEmpty() ? CMemberEventTrust::SMember() : members.first();
}

} // namespace

// Finds the member behind a device id. When several rows fit, the lowest UserStatus wins, then the
// lowest DeviceStatus: of two rows with UserStatus 4 and 0, the one with 0 is returned.
CMemberEventTrust::SMember CMemberEventTrust::creatorInSpace(
    CDBAPI *db, quint32 spaceID, const QString &creatorID)
{
    SMember creator;
    if (creatorID.isEmpty())
        return creator;
    QSqlQuery query(db->dbConnection().getConnection());
    query.prepare(
        QStringLiteral("SELECT u.ID, u.UserStatus, u.UserType, u.GlobalID, u.UserName, u.RegServerName, "
                       "d.DeviceStatus FROM tbl_device d, tbl_user u "
                       "WHERE d.SpaceID = :trSpaceID AND d.GlobalID = :trGlobalID AND u.SpaceID = d.SpaceID "
                       "AND d.UserID = u.ID ORDER BY u.UserStatus, d.DeviceStatus LIMIT 1"));
    query.bindValue(QStringLiteral(":trSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":trGlobalID"), creatorID.toLatin1());
    db->executeQuery(query);
    if (query.next())
        creator = trustMemberFromRow(query, true);
    return creator;
}

// Reads no device row, so the result says nothing about the state of the member's devices.
CMemberEventTrust::SMember CMemberEventTrust::memberByGlobalID(
    CDBAPI *db, quint32 spaceID, const QString &globalUserID)
{
    if (globalUserID.isEmpty())
        return SMember();
    return trustFirstMember(trustMembersWhere(db, spaceID,
        "GlobalID = :trGlobalID ORDER BY UserStatus LIMIT 1", {{":trGlobalID", globalUserID.toLatin1()}}));
}

// True when the id or the name matches a row whose status is not 3, 4 or 5; the two need not match
// the same row.
bool CMemberEventTrust::memberNamedInSpace(
    CDBAPI *db, quint32 spaceID, const QString &globalUserID, const QString &userName)
{
    if (globalUserID.isEmpty() && userName.isEmpty())
        return false;
    QSqlQuery query(db->dbConnection().getConnection());
    // The tests against '' keep an empty argument from matching rows with an empty column: with no
    // id and the name "anna", only the name branch can hit.
    query.prepare(QStringLiteral(
        "SELECT COUNT(*) FROM tbl_user WHERE SpaceID = :trSpaceID AND UserStatus NOT IN (3, 4, 5) "
        "AND ((GlobalID = :trGlobalID AND :trGlobalID2 <> '') "
        "OR (UserName = :trUserName AND :trUserName2 <> ''))"));
    query.bindValue(QStringLiteral(":trSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":trGlobalID"), globalUserID.toLatin1());
    query.bindValue(QStringLiteral(":trGlobalID2"), globalUserID.toLatin1());
    query.bindValue(QStringLiteral(":trUserName"), userName);
    query.bindValue(QStringLiteral(":trUserName2"), userName);
    db->executeQuery(query);
    return query.next() && query.value(0).toLongLong() > 0;
}

// Type 0 counts all active members. Any other type must equal UserType exactly, unlike the bit
// test in activeMembersWithRights: type 3 does not count a member with UserType 7.
int CMemberEventTrust::activeMembers(CDBAPI *db, quint32 spaceID, unsigned int type)
{
    QSqlQuery query(db->dbConnection().getConnection());
    query.prepare(
        QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = :trSpaceID AND UserStatus = 0 "
                       "AND (UserType = :trType OR :trType2 = 0)"));
    query.bindValue(QStringLiteral(":trSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":trType"), type);
    query.bindValue(QStringLiteral(":trType2"), type);
    db->executeQuery(query);
    return query.next() ? query.value(0).toInt() : 0;
}

// Statuses 1 and 2 count as invited here; among several rows of that name the lowest ID is taken.
CMemberEventTrust::SMember CMemberEventTrust::invitedMember(
    CDBAPI *db, quint32 spaceID, const QString &userName)
{
    if (userName.isEmpty())
        return SMember();
    return trustFirstMember(trustMembersWhere(db, spaceID,
        "UserName = :trUserName AND UserStatus IN (1, 2) ORDER BY ID LIMIT 1", {{":trUserName", userName}}));
}

QList<CMemberEventTrust::SMember> CMemberEventTrust::activeMembersWithRights(
    CDBAPI *db, quint32 spaceID, CRightMap::ERightFlags rights)
{
    // A member must hold all the bits asked for: with flags 6, UserType 7 gives 6 and fits, while
    // 5 gives 4 and does not. Flags 0 select every active member.
    const uint flags = uint(int(rights));
    return trustMembersWhere(db, spaceID, "UserStatus = 0 AND (UserType & :trRights) = :trRights2",
        {{":trRights", flags}, {":trRights2", flags}});
}

bool CMemberEventTrust::hasStoredEventFrom(CDBAPI *db, quint32 spaceID, const QString &creatorID, bool held)
{
    if (creatorID.isEmpty())
        return false;
    QSqlQuery query(db->dbConnection().getConnection());
    // The inner comparison yields 1 or 0, so one statement serves both cases: held asks for events
    // with the held status, not held for those with another status.
    query.prepare(QStringLiteral(
        "SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = :trSpaceID AND CreatorID = :trCreator "
        "AND (EventStatus = :trHeld) = :trWanted"));
    query.bindValue(QStringLiteral(":trWanted"), held ? 1 : 0);
    query.bindValue(QStringLiteral(":trHeld"), cEventInHeldForJoin);
    query.bindValue(QStringLiteral(":trSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":trCreator"), creatorID.toLatin1());
    db->executeQuery(query);
    return query.next() && query.value(0).toLongLong() > 0;
}

// An unknown member never speaks for the space, and either status alone, the user's or the
// device's, is enough to silence a known one.
bool CMemberEventTrust::speaksForSpace(const SMember &member)
{
    if (!member.known)
        return false;
    const auto gone = [](unsigned int status) {
        return status == cStatusDeclined || status == cStatusLeft || status == cStatusKicked;
    };
    return !gone(member.userStatus) && !gone(member.deviceStatus);
}

// Not the opposite of speaksForSpace: an unknown member, or one who left or declined, fails both.
bool CMemberEventTrust::isRemoved(const SMember &member)
{
    return member.known && (member.userStatus == cStatusKicked || member.deviceStatus == cStatusKicked);
}

// Independent of rightNeeded: a class added here needs no right until it is named there too, and
// the space rename has a right there without being listed here.
bool CMemberEventTrust::isMemberEventClass(unsigned char classTypeID)
{
    switch (classTypeID) {
    case C_EVENTTYPE_USER_JOINED:
    case C_EVENTTYPE_USER_INVITE:
    case C_EVENTTYPE_USER_LEAVES:
    case C_EVENTTYPE_USER_MARKER:
    case C_EVENTTYPE_USER_KICKED:
    case C_EVENTTYPE_USER_RIGHTS_CHANGED:
    case C_EVENTTYPE_USER_META_DATA:
    case C_EVENTTYPE_USER_META_DATA_BULK:
    case C_EVENTTYPE_UPDATE_SPACEVERSION:
        return true;
    default:
        return false;
    }
}

CRightMap::ERightFlags CMemberEventTrust::rightNeeded(unsigned char classTypeID)
{
    switch (classTypeID) {
    case C_EVENTTYPE_USER_INVITE:
        return CRightMap::eInviteMembers;
    case C_EVENTTYPE_USER_KICKED:
        return CRightMap::eDeleteMembers;
    case C_EVENTTYPE_USER_RIGHTS_CHANGED:
        return CRightMap::eChangeRights;
    case C_EVENTTYPE_SPACE_RENAME:
        return CRightMap::eRenameSpace;
    case C_EVENTTYPE_UPDATE_SPACEVERSION:
        return CRightMap::ERightFlags(QFlag(int(cAdministrator)));
    default:
        return CRightMap::ERightFlags();
    }
}

// Returns the reason for a refusal, or a null string when nothing speaks against the event. The
// event must not be null. An unknown creator is refused by the first check, with the same text as
// one who left.
QString CMemberEventTrust::refusalByCreator(AEvent *event, const QString &creatorID, const SMember &creator)
{
    const QString shown = creatorID.left(64);
    const unsigned char type = event->getClassTypeID();
    // A device that left may join again once its member is invited again: for a join only the
    // member's state counts.
    SMember speaker = creator;
    if (type == C_EVENTTYPE_USER_JOINED)
        speaker.deviceStatus = 0;
    if (!speaksForSpace(speaker))
        return QStringLiteral("creator %1 belongs to a member who left, declined or was removed").arg(shown);
    auto *user = dynamic_cast<CEventsUser *>(event);
    CRightMap::ERightFlags needed = rightNeeded(type);
    if (type == C_EVENTTYPE_USER_KICKED) {
        // A member may always remove itself.
        auto *kicked = dynamic_cast<CEventUserKicked *>(event);
        // Without the empty test, an event with an empty target id would match a creator with an
        // empty id and waive the right.
        if (kicked && !creator.globalUserID.isEmpty()
            && kicked->getToKickGlobalUserID().toLatin1() == creator.globalUserID)
            needed = CRightMap::ERightFlags();
    }
    // Each needed bit must be present, which matters for a right made of several bits; no needed
    // bits means no check.
    if (needed != CRightMap::ERightFlags() && (creator.rights & needed) != needed)
        return QStringLiteral("creator's member lacks the right %1 for class %2").arg(int(needed)).arg(type);
    // These classes are also tied to their subject. Ids are compared as Latin-1 bytes, the form
    // globalUserID has, and names without regard to case, so "Anna" passes for "anna". Classes not
    // named here, such as an invitation, pass on the right alone.
    switch (type) {
    case C_EVENTTYPE_USER_JOINED:
        // A device announces only itself.
        if (!user || user->getGlobalDeviceID() != creatorID)
            return QStringLiteral("a device can only announce itself");
        break;
    case C_EVENTTYPE_USER_LEAVES:
    case C_EVENTTYPE_USER_META_DATA:
    case C_EVENTTYPE_USER_META_DATA_BULK:
        // About the creator's own member only; an empty id or name is no member's.
        if (!user || creator.globalUserID.isEmpty()
            || user->getGlobalUserID().toLatin1() != creator.globalUserID || user->getUserName().isEmpty()
            || user->getUserName().compare(creator.userName, Qt::CaseInsensitive) != 0)
            return QStringLiteral("class %1 only about the creator's own member").arg(type);
        break;
    default:
        break;
    }
    return QString();
}
