// Getters of the statements on transfer queues and log positions.
#include "CDBAPIGetterDefinitions.h"
#include "CDBStatement.h"

namespace {

// For every live file of the space, its versions other than the current one
// that are neither deleted nor archived, file by file, newest number first;
// the rows stay locked for the caller's transaction.
QString remainingDownloads()
{
    const QString files = CDBStatement::createSqlSubSelectStatement("tbl_version v , tbl_file f",
        "v.FileID AS FID ", "v.SpaceID = :vSpaceID_1 AND v.FileID = f.ID AND f.Flags IN ( 0,4)", "v.FileID",
        "COUNT( v.FileID ) > 0");
    return CDBStatement::createSqlSelectStatement(
        QStringLiteral("tbl_file f, tbl_version v") + QStringLiteral(" , ") + files + QStringLiteral(" AS X"),
        QStringLiteral("v.ID , v.FileID , v.GlobalID , v.VersionNo , f.CurrentVersionID , v.ArchiveSize"),
        "X.FID = v.FileID AND f.ID = v.FileID AND f.CurrentVersionID != v.ID AND v.Flags IN ( 0,4,16,20)",
        nullptr, nullptr, "v.FileID ASC, v.VersionNo DESC ", false, true);
}

} // namespace

#include "CDBAPIStatements_Transfers.def"
