// Getters of the version statements, and the texts composed of several selects.
#include "CDBAPIGetterDefinitions.h"

#include "CDBStatement.h"

namespace {

using namespace CDBAPIStatementText;

// The version of one file beyond its space's VersionCount: the lowest
// numbered one, unless it is the current version.
QString versionToDeleteByVersionLimit()
{
    const QString inner = sqlSelect("tbl_version v, tbl_space s", "MIN(v.VersionNo) AS VNO, s.VersionCount",
        "v.SpaceID = :vSpaceID_1 AND v.FileID = :vFileID_1 AND s.ID = v.SpaceID AND "
        "v.Flags IN(0,4,8,12,16,20) AND v.VersionNo > 0",
        "v.FileID", "COUNT(v.ID) > s.VersionCount");
    const QString tables = QStringLiteral("%1, %2, (%3) AS m")
                               .arg(QStringLiteral("tbl_version v"))
                               .arg(QStringLiteral("tbl_file f"))
                               .arg(inner);
    return sqlSelectComposed(tables, QStringLiteral("v.GlobalID"),
        QStringLiteral("v.SpaceID = :vSpaceID AND v.FileID = :vFileID AND v.VersionNo = m.VNO "
                       "AND f.SpaceID = v.SpaceID AND f.ID = v.FileID AND "
                       "f.CurrentVersionID != v.ID"));
}

// The oldest archived versions of all spaces, whole archive times at a time,
// until the running total of their sizes reaches the bound: a version is
// taken while the sizes of all earlier archive times stay below the bound.
// The times taken are the oldest ones, so the versions are those up to the
// newest time taken; the running sums are made over the archive times alone,
// read from the index on archive time, not over every version row (a join of
// the archive times with themselves grew with the square of their number,
// 46 s at 16,000; running sums over the version rows took 0.5 to 1 s at
// 100,000 archived versions).
QString versionsToDeleteFromArchiveCache()
{
    const char *const archived
        = "Flags IN (8,12) AND ArchiveSize > 0 AND NOT ArchiveTime IS NULL AND VersionNo > 0";
    const QString times = sqlSelect("tbl_version",
        "ArchiveTime AS T, SUM(SUM(ArchiveSize)) OVER (ORDER BY ArchiveTime) - SUM(ArchiveSize) AS OLDER",
        archived, "ArchiveTime");
    const QString newestTaken = sqlSelectComposed(QStringLiteral("(%1) AS g").arg(times),
        QStringLiteral("MAX(g.T)"), QStringLiteral("g.OLDER < :vArchiveSize"));
    return sqlSelectComposed(QStringLiteral("tbl_version"),
        QStringLiteral("SpaceID, FileID, ID, GlobalID, ArchiveSize, ArchiveTime"),
        QLatin1String(archived) + QStringLiteral(" AND ArchiveTime <= (%1)").arg(newestTaken));
}

QString lastVersionByFileIDForUpdate()
{
    const QString tables = QStringLiteral("tbl_version") + QStringLiteral(" , ")
        + sqlSubSelect(
            "tbl_version", "MAX( ABS(VersionNo) ) AS VNo", "SpaceID = :vSpaceID_1 AND FileID = :vFileID_1")
        + QStringLiteral(" AS X");
    return sqlSelectComposed(tables, QStringLiteral("ID , VersionNo , Created , Size"),
        QStringLiteral("SpaceID = :vSpaceID AND FileID = :vFileID AND ABS( VersionNo ) = X.VNo"), QString(),
        QString(), QString(), false, true);
}

QString lastSynchronizedVersionByGlobalFileIDForUpdate()
{
    const QString tables = QStringLiteral("tbl_version v , tbl_file f") + QStringLiteral(" , ")
        + sqlSubSelect("tbl_version v , tbl_file f", "MAX( v.VersionNo ) AS VNo",
            "f.SpaceID = :fSpaceID_1 AND f.GlobalID = :fGlobalID_1 AND f.ID = v.FileID")
        + QStringLiteral(" AS X");
    return sqlSelectComposed(tables, QStringLiteral("v.ID , v.VersionNo , v.Created , v.Size"),
        QStringLiteral("f.SpaceID = :fSpaceID AND f.GlobalID = :fGlobalID AND f.ID = v.FileID "
                       "AND v.VersionNo = X.VNo"),
        QString(), QString(), QString(), false, true);
}

} // namespace

#include "CDBAPIStatements_Versions.def"
