// Getters of the statements on members, member metas, devices and keys.
#include "CDBAPIGetterDefinitions.h"
#include "CDBAPIStatementCompose.h"
#include "CDBStatement.h"

namespace {

using CDBAPIStatementCompose::numbered;

QString userStatusExceptActive()
{
    return CDBStatement::createSqlUpdateStatement(QStringLiteral("tbl_user"),
        QStringLiteral("UserStatus = :uUserStatus"),
        numbered("SpaceID = :uSpaceID AND UserName = :uUserName AND RegServerName = :uRegServerName AND "
                 "UserStatus != %1",
            0));
}

// Only a member still invited (by e-mail 1, by account 2) is deleted.
QString invitedUserDelete()
{
    return CDBStatement::createSqlDeleteStatement(
        "tbl_user", numbered("SpaceID = :uSpaceID AND ID = :uID AND UserStatus IN ( %1 , %2 )", 1, 2));
}

// The member rows of one space that stand for the member: by global id, by
// profile e-mail, by either store-and-forward e-mail, by account. An empty
// e-mail matches no meta row, just as an empty global id or user name matches
// no member: otherwise a member without an address would be taken for any
// row whose stored address is empty. The locking form locks in every branch,
// since a lock on the derived table around the union takes none.
QString userExistsUnion(bool forUpdate)
{
    auto select = [forUpdate](const char *tables, const char *where) {
        return CDBStatement::createSqlSelectStatement(
            tables, "u.ID", where, nullptr, nullptr, nullptr, false, forUpdate);
    };
    return CDBStatement::createSqlUnionSelectStatement(
        select("tbl_user u",
            "u.SpaceID = :uSpaceID_1 AND u.GlobalID = :uGlobalID AND u.GlobalID != '' AND u.GlobalID IS NOT "
            "NULL "),
        select("tbl_user u, tbl_usermeta um",
            "um.UserID = u.ID AND um.SpaceID = :umSpaceID_1 AND um.Type = 'QV_USERPROFILE' AND um.Name = "
            "'Email' "
            "AND um.Value != '' AND um.Value = :umValue_1"),
        select("tbl_user u, tbl_usermeta um",
            "um.UserID = u.ID AND um.SpaceID = :umSpaceID_2 AND um.Type = 'QV_STOREFORWARD' AND um.Name = "
            "'SFEmail' "
            "AND um.Value != '' AND um.Value = :umValue_2"),
        select("tbl_user u, tbl_usermeta um",
            "um.UserID = u.ID AND um.SpaceID = :umSpaceID_3 AND um.Type = 'QV_STOREFORWARD' AND um.Name = "
            "'SFEmail' "
            "AND um.Value != '' AND um.Value = :umValue_3"),
        select("tbl_user u",
            "u.SpaceID = :uSpaceID_4 AND u.UserName = :uUserName AND u.RegServerName = :uRegServerName AND "
            "u.UserName != '' AND u.UserName IS NOT NULL "));
}

QString userExistsInAllSpacesUnion()
{
    return CDBStatement::createSqlUnionSelectStatement(
        CDBStatement::createSqlSelectStatement("tbl_user", "ID",
            "GlobalID = :uGlobalID AND GlobalID != '' AND GlobalID IS NOT NULL AND ID != :uID_1"),
        CDBStatement::createSqlSelectStatement("tbl_usermeta", "UserID",
            "Type = 'QV_USERPROFILE' AND Name = 'Email' AND Value != '' AND "
            "Value = :umValue_1 AND UserID != :umUserID_1"),
        CDBStatement::createSqlSelectStatement("tbl_usermeta", "UserID",
            "Type = 'QV_STOREFORWARD' AND Name = 'SFEmail' AND Value != '' AND "
            "Value = :umValue_2 AND UserID != :umUserID_2"),
        CDBStatement::createSqlSelectStatement("tbl_user", "ID",
            "UserName = :uUserName AND RegServerName = :uRegServerName AND "
            "UserName != '' AND UserName IS NOT NULL AND ID != :uID_2"));
}

QString activeUsersInSpace()
{
    return CDBStatement::createSqlSelectStatement(QStringLiteral("tbl_user u"),
        QStringLiteral("CONCAT(u.UserName, '::', u.RegServerName)"),
        numbered("u.SpaceID = :uSpaceID AND u.UserStatus = %1", 0), QString(), QString(), QString());
}

QString activeDeviceCount(bool forUpdate)
{
    return CDBStatement::createSqlSelectStatement(QStringLiteral("tbl_device"), QStringLiteral("COUNT(ID)"),
        numbered("SpaceID = :dSpaceID AND UserID = :dUserID AND DeviceStatus = %1", 0), QString(), QString(),
        QString(), false, forUpdate);
}

QString spacesWithoutDevice()
{
    const QString devices
        = CDBStatement::createSqlSelectStatement("tbl_device d", "d.SpaceID", "d.GlobalID = :dGlobalID");
    const QString where
        = QStringLiteral("(s.MarkerID IS NULL OR s.MarkerID = '') AND s.ID NOT IN (%1)").arg(devices);
    return CDBStatement::createSqlSelectStatement(QStringLiteral("tbl_space s"),
        QStringLiteral("s.ID , s.LocalUser"), where, QString(), QString(), QString());
}

// The local member's type, the number of active administrators of the space
// (for leaving: counted once per active device) and the space's sync status.
QString activeAdmins(bool perActiveDevice)
{
    const QString admins = perActiveDevice
        ? CDBStatement::createSqlSelectStatement(QStringLiteral("tbl_user u1, tbl_device d"),
            QStringLiteral("count( u1.ID ) "),
            numbered("u1.UserType = :uUserType AND u1.SpaceID = :uSpaceID_1 AND u1.UserStatus = %1 AND "
                     "d.DeviceStatus = %2 AND d.UserID = u1.ID",
                0, 0))
        : CDBStatement::createSqlSelectStatement(QStringLiteral("tbl_user u1"),
            QStringLiteral("count( u1.ID ) "),
            numbered("u1.UserType = :uUserType AND u1.SpaceID = :uSpaceID_1 AND u1.UserStatus = %1", 0));
    const QString columns = QStringLiteral("u.UserType") + QStringLiteral(", ( ") + admins
        + QStringLiteral(" ) as countadmin") + QStringLiteral(", ") + QStringLiteral("s.SyncStatus");
    return CDBStatement::createSqlSelectStatement(QStringLiteral("tbl_user u, tbl_space s"), columns,
        numbered("u.SpaceID = :uSpaceID AND u.UserStatus = %1 AND u.ID = s.LocalUser", 0));
}

// Detaches the member rows of a deleted space whose account is not a member
// of another space.
QString detachMembersOfDeletedSpace()
{
    // A NULL in a NOT IN list makes the test unknown for every member, and a
    // NULL server name makes the member's own pair NULL: either way nobody
    // would be detached and every member deleted with its metadata.
    const QString elsewhere = CDBStatement::createSqlSelectStatement("tbl_user u1",
        "CONCAT(u1.UserName, '::', IFNULL(u1.RegServerName, ''))",
        "u1.SpaceID != u.SpaceID AND u1.UserName IS NOT NULL");
    const QString rows
        = CDBStatement::createSqlSelectStatement(QStringLiteral("tbl_user u"), QStringLiteral("u.ID"),
            QStringLiteral("u.SpaceID = :uSpaceID AND u.UserName != ''  AND u.UserName IS NOT NULL AND "
                           "CONCAT(u.UserName, '::', IFNULL(u.RegServerName, '')) NOT IN ")
                + QStringLiteral("(") + elsewhere + QStringLiteral(")"));
    return CDBStatement::createSqlUpdateStatement(
        QStringLiteral("tbl_user u") + QStringLiteral(" , (") + rows + QStringLiteral(") as x"),
        QStringLiteral(
            "u.SpaceID = 0, u.RegServerUserID = 0, u.GlobalID = '', u.UserType = 0, u.UserStatus = 0"),
        QStringLiteral("u.ID = x.ID"));
}

// One row per member with the latest LastOnline of its devices; the list
// leaves out kicked members (status 5), the look-up by id takes any status.
QString memberList(const char *getter, bool byLocalID)
{
    const char *tables
        = "tbl_user u LEFT JOIN ( tbl_device d , tbl_space s ) ON ( u.ID = d.UserID AND u.SpaceID = s.ID ) ";
    const char *columns
        = "u.ID , u.SpaceID , u.UserName , u.RegServerName , u.RegServerUserID , u.GlobalID , "
          "u.UserType , u.UserStatus , s.LocalUser , d.LastOnline";
    const QString rows = CDBAPIStatementCompose::loggedText(getter,
        byLocalID
            ? CDBStatement::createSqlSubSelectStatement(tables, columns)
            : CDBStatement::createSqlSubSelectStatement(tables, columns, numbered("u.UserStatus != %1", 5)));
    const QString outerColumns = QStringLiteral("ID , SpaceID , UserName , RegServerName , RegServerUserID , "
                                                "GlobalID , UserType , UserStatus , LocalUser , "
                                                "MAX(LastOnline)");
    return CDBStatement::createSqlSelectStatement(rows + QStringLiteral(" AS X"), outerColumns,
        byLocalID ? QStringLiteral("X.ID = :uID AND X.SpaceID = :uSpaceID") : QString(),
        QStringLiteral("X.ID"), QString(), byLocalID ? QString() : QStringLiteral("X.ID"));
}

} // namespace

#include "CDBAPIStatements_Users.def"
