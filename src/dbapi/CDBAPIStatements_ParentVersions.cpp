// Getters of the version-tree and version-meta statements, and the tree
// texts composed of several selects.
#include "CDBAPIGetterDefinitions.h"

namespace {

using namespace CDBAPIStatementText;

// The open leaves of one file's version tree.
QString versionTreeLeafNodes(bool forUpdate)
{
    const QString parents = sqlSelect(
        "tbl_parentversion", "ParentID", "SpaceID = :pvSpaceID_1 AND FileID = :pvFileID_1", "ParentID");
    const QString where = QStringLiteral(
        "SpaceID = :pvSpaceID AND FileID = :pvFileID AND Flags IN (0) AND VersionID NOT IN (%1) ")
                              .arg(parents);
    return sqlSelectComposed(QStringLiteral("tbl_parentversion"), QStringLiteral("VersionID"), where,
        QString(), QString(), QStringLiteral("VersionID ASC "), true, forUpdate);
}

// The conflicted versions of one file: the open children of a forking parent,
// and all open leaves when there is more than one.
QString conflictedVersions(bool forUpdate)
{
    const QString edges = sqlSelectDistinct(
        "tbl_parentversion", "VersionID , ParentID", "SpaceID = :pvSpaceID_1 AND FileID = :pvFileID_1");
    const QString forkingParents
        = sqlSelectComposed(QStringLiteral("(%1) AS Y").arg(edges), QStringLiteral("Y.ParentID"), QString(),
            QStringLiteral("Y.ParentID"), QStringLiteral("COUNT(Y.ParentID) >1"));
    const QString first = sqlSelectComposed(QStringLiteral("tbl_parentversion"), QStringLiteral("VersionID"),
        QStringLiteral("SpaceID = :pvSpaceID AND FileID = :pvFileID AND Flags IN (0) AND ParentID IN (%1)")
            .arg(forkingParents),
        QString(), QString(), QString(), false, forUpdate);

    const QString parentsForCount = sqlSelect(
        "tbl_parentversion", "ParentID", "SpaceID = :pvSpaceID_3 AND FileID = :pvFileID_3", "ParentID");
    const QString leafCount = sqlSelectComposed(QStringLiteral("tbl_parentversion"),
        QStringLiteral("COUNT(DISTINCT VersionID) AS C"),
        QStringLiteral(
            "SpaceID = :pvSpaceID_2 AND FileID = :pvFileID_2 AND Flags IN (0) AND VersionID NOT IN (%1)")
            .arg(parentsForCount));
    const QString parentsForLeaves = sqlSelect(
        "tbl_parentversion", "ParentID", "SpaceID = :pvSpaceID_5 AND FileID = :pvFileID_5", "ParentID");
    const QString second = sqlSelectComposed(QStringLiteral("tbl_parentversion, (%1) AS X").arg(leafCount),
        QStringLiteral("VersionID"),
        QStringLiteral("1 < X.C AND SpaceID = :pvSpaceID_4 AND FileID = :pvFileID_4 AND Flags IN (0) AND "
                       "VersionID NOT IN (%1)")
            .arg(parentsForLeaves),
        QString(), QString(), QString(), false, forUpdate);
    return sqlUnion(first, second, "VersionID ASC ");
}

// The global ids of one file's open leaves.
QString conflictedGlobalVersionIDsByID()
{
    const QString where
        = QStringLiteral(
              "f.ID = :fID AND f.ID = v.FileID AND pv.SpaceID = :pvSpaceID_1 AND pv.Flags IN (0) AND "
              "pv.SpaceID = v.SpaceID AND pv.FileID = v.FileID AND pv.VersionID = v.ID AND "
              "pv.VersionID NOT IN ")
        + sqlSubSelect(
            "tbl_parentversion", "ParentID", "FileID = :pvFileID AND SpaceID = :pvSpaceID", "ParentID");
    return sqlSelectComposed(QStringLiteral("tbl_parentversion pv, tbl_version v, tbl_file f"),
        QStringLiteral("v.GlobalID"), where, QString(), QString(), QString(), true);
}

} // namespace

#include "CDBAPIStatements_ParentVersions.def"
