// Getters of the file, version and version-tree statements of the space
// model's reads, and of the list statement that trashes files.
#include "CDBAPIGetterDefinitions.h"
#include "CDBAPIStatementCompose.h"
#include "CDBStatement.h"

namespace {

using CDBAPIStatementCompose::loggedText;

// One row per trashed file of the space with its current version; the
// creator's user name through outer joins, so an unknown creator still lists
// the file. Conflicted files first, each group by name.
QString trashView()
{
    const QString files = CDBStatement::createSqlSelectStatement(
        "tbl_file f, tbl_version v LEFT JOIN tbl_device d ON v.CreatorID = d.GlobalID AND v.SpaceID = "
        "d.SpaceID "
        "LEFT JOIN tbl_user u ON d.UserID = u.ID AND d.SpaceID = u.SpaceID",
        "f.ID, f.Name, f.Path, v.Created, v.Size, u.UserName, v.VersionNo AS VersionNo, f.Flags AS "
        "FileFlags, "
        "v.Flags AS VersionFlags",
        "f.SpaceID = :fSpaceID_1 AND v.SpaceID = :vSpaceID AND f.ID = v.FileID AND f.CurrentVersionID = v.ID "
        "AND "
        "f.Flags IN (2,6)");
    return CDBStatement::createSqlSelectStatement(QStringLiteral("(") + files + QStringLiteral(") AS y"),
        QStringLiteral(
            "y.ID, y.Name, y.Path, y.Created, y.Size, y.UserName, y.VersionNo, y.FileFlags, y.VersionFlags"),
        nullptr, "y.ID", nullptr, "y.FileFlags DESC, y.Name", false, false);
}

// The live files and folders directly in one folder of the space, each with
// its creator's user name; conflicted folders, conflicted files, folders,
// files, each group by name.
QString filesAndFoldersView()
{
    const QString files
        = CDBStatement::createSqlSelectStatement("tbl_file f, tbl_version v, tbl_user u, tbl_device d",
            "f.ID, f.Name, f.Path, v.Created, v.Size, u.UserName, v.VersionNo AS VersionNo, f.Flags AS "
            "FileFlags, "
            "v.Flags AS VersionFlags, f.CurrentVersionID, f.CurrentVersionInFSID",
            "f.SpaceID = :fSpaceID_1 AND v.SpaceID = :vSpaceID AND f.ID = v.FileID AND f.CurrentVersionID = "
            "v.ID AND "
            "f.Path = :fPath_1 AND f.Flags IN (0,4) AND v.CreatorID = d.GlobalID AND d.UserID = u.ID");
    const QString folders = CDBStatement::createSqlSelectStatement("tbl_file f, tbl_user u, tbl_device d",
        "f.ID, f.Name, f.Path, f.Created, 0 AS Size, u.UserName, 0 AS VersionNo, f.Flags AS FileFlags, "
        "0 AS VersionFlags, f.CurrentVersionID, f.CurrentVersionInFSID",
        "f.SpaceID = :fSpaceID_2 AND f.Path = :fPath_2 AND f.Flags IN (1,5) AND f.CreatorID = d.GlobalID AND "
        "d.UserID = u.ID");
    return CDBStatement::createSqlSelectStatement(QStringLiteral("(")
            + CDBStatement::createSqlUnionSelectStatement(files, folders) + QStringLiteral(") AS y"),
        QStringLiteral("y.ID, y.Name, y.Path, y.Created, y.Size, y.UserName, y.VersionNo, y.FileFlags, "
                       "y.VersionFlags, y.CurrentVersionID, y.CurrentVersionInFSID"),
        nullptr, "y.ID", nullptr, "y.FileFlags DESC, y.Name", false, false);
}

} // namespace

#include "CDBAPIStatements_Other.def"
