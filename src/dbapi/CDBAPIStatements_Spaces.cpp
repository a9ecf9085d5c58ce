// Getters of the statements on spaces and space metas.
#include "CDBAPIGetterDefinitions.h"
#include "CDBStatement.h"

namespace {

// "UPDATE tbl_space SET <column> = (SELECT ID FROM tbl_user ...) WHERE <where>":
// a space column that points at the member row with the bound global id.
QString spaceColumnFromMember(const char *column, const char *where)
{
    const QString member = CDBStatement::createSqlSubSelectStatement(
        "tbl_user", "ID", "GlobalID = :uGlobalID AND SpaceID = :uSpaceID");
    return CDBStatement::createSqlUpdateStatement(
        "tbl_space", QString::fromLatin1(column) + QStringLiteral(" = ") + member, where);
}

// Every space with its root directory row, its local member and the six host
// statistics kept as space metas (NULL where a statistic is missing).
QString spacesWithHostStatistics()
{
    static const char *const statistics[] = {"SPACE_STATUS", "DEPOT_ID", "DEPOT_TRAFFIC_LIMIT",
        "DEPOT_TRAFFIC_USED", "DEPOT_DISC_LIMIT", "DEPOT_DISC_USED"};
    QString tables = QStringLiteral("tbl_space s");
    QString values;
    int number = 1;
    for (const char *name : statistics) {
        const QString alias = QStringLiteral("sm%1").arg(number++);
        tables += QStringLiteral(" LEFT JOIN tbl_spacemeta %1 ON ( s.ID = %1.SpaceID AND %1.Type = "
                                 "'QV2_INTERNAL_HOST' AND %1.Name = '%2' )")
                      .arg(alias, QString::fromLatin1(name));
        values += QStringLiteral(" , %1.Value").arg(alias);
    }
    tables += QStringLiteral(" , tbl_file f , tbl_user u");
    const QString columns
        = QStringLiteral(
              "s.ID , s.SpaceName , s.OriginalName , s.LocalName , s.URL , s.GlobalID , s.LocalUser , "
              "s.SpaceRoot , s.SpaceOwner , s.LogPosition , s.PollInterval , s.Priority , s.SpaceKey , "
              "s.SpacePassword , s.SpaceVersion , s.SpaceType , s.LastSuccess , s.LastFailure , "
              "s.TransferEnabled , s.DownloadContent , s.SyncStatus , s.SpaceStatus , s.SpaceError , "
              "s.Deleted , s.DepotType , s.RestoreID , s.DepotUserName , s.DepotPassword , "
              "s.DepotGlobalID , s.VersionCount , f.ID , u.UserType")
        + values;
    return CDBStatement::createSqlSelectStatement(tables, columns,
        QStringLiteral("s.ID = f.SpaceID AND f.Path = '' AND f.Name = '/' AND u.ID = s.LocalUser"), QString(),
        QString(), QStringLiteral("s.Priority ASC , s.ID DESC "));
}

} // namespace

#include "CDBAPIStatements_Spaces.def"
