// Getters of the file look-ups, and the texts that join sub-selects.
#include "CDBAPIGetterDefinitions.h"

namespace {

using namespace CDBAPIStatementText;

// The files of a space (by its global id) with the global ids of their
// current version and of the version present in the space folder.
QString allFilesByGlobalSpaceID()
{
    const QString currentVersions = sqlSubSelect("tbl_version v , tbl_space s", "v.ID, v.GlobalID",
        "v.SpaceID = :vSpaceID AND v.SpaceID = s.ID AND s.GlobalID = :sGlobalID");
    const QString versionsInFS = sqlSubSelect("tbl_version v , tbl_space s", "v.ID, v.GlobalID",
        "v.SpaceID = :vSpaceID AND v.SpaceID = s.ID AND s.GlobalID = :sGlobalID_1");
    const QString tables = QStringLiteral("tbl_file f, tbl_space s, ") + currentVersions
        + QStringLiteral("AS X, ") + versionsInFS + QStringLiteral("AS Y");
    return sqlSelectComposed(tables,
        QStringLiteral(
            "f.GlobalID, s.GlobalID AS GlobalSpaceID, X.GlobalID AS CurrentVersionGlobalID, Y.GlobalID "
            "AS CurrentVersionInFSID, f.Path, f.Name, f.CreatorID, f.Created, f.TrashTime, f.Flags"),
        QStringLiteral(
            "s.GlobalID = :sGlobalID_2 AND f.SpaceID = s.ID AND f.Flags IN ( 0,4) AND f.CurrentVersionID "
            "= X.ID AND f.CurrentVersionInFSID = Y.ID AND f.GlobalID IS NOT NULL AND s.GlobalID IS NOT "
            "NULL AND f.CreatorID IS NOT NULL AND X.GlobalID IS NOT NULL AND Y.GlobalID IS NOT NULL"),
        QString(), QString(), QStringLiteral("f.Path ASC , f.Name ASC "));
}

// One file of a space by global ids, with the global ids of its current
// version and of the version present in the space folder.
QString fileByGlobalID()
{
    const QString currentVersions = sqlSubSelect(
        "tbl_version v , tbl_file f", "v.ID, v.GlobalID", "v.FileID = f.ID AND f.GlobalID = :fGlobalID");
    const QString versionsInFS = sqlSubSelect(
        "tbl_version v , tbl_file f", "v.ID, v.GlobalID", "v.FileID = f.ID AND f.GlobalID = :fGlobalID_1");
    const QString tables = QStringLiteral("tbl_file f, tbl_space s, ") + currentVersions
        + QStringLiteral(" AS X, ") + versionsInFS + QStringLiteral(" AS Y ");
    return sqlSelectComposed(tables,
        QStringLiteral(
            "f.ID, f.SpaceID, f.GlobalID, s.GlobalID AS GlobalSpaceID, X.GlobalID AS "
            "CurrentVersionGlobalID, Y.GlobalID AS CurrentVersionInFSID, f.Path, f.Name, f.CreatorID, "
            "f.Created, f.TrashTime, f.Flags"),
        QStringLiteral(
            "s.GlobalID = :sGlobalID AND f.SpaceID = s.ID AND f.GlobalID = :fGlobalID_2 AND f.Flags IN ( "
            "0,4) AND f.CurrentVersionID = X.ID AND f.CurrentVersionInFSID = Y.ID AND f.GlobalID IS NOT "
            "NULL AND s.GlobalID IS NOT NULL AND f.CreatorID IS NOT NULL AND X.GlobalID IS NOT NULL AND "
            "Y.GlobalID IS NOT NULL"));
}

} // namespace

#include "CDBAPIStatements_FileLookups.def"
