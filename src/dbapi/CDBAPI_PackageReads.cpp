#include "CDBFileSystemAPI.h"

#include "misc/CPathOperations.h"

#include <QSqlQuery>

// A received creation's refusal checks read their rows in one locking statement instead of one per
// check: the parent and the entry by global id, the place the event names and, for a file, its first
// version's global id. Every answer that does not settle the creation plainly (a missing or wrong
// parent, a known id, a taken place, a parent elsewhere than the event says, several rows where one
// is expected) leaves it to the step-by-step checks, which refuse with their own errors.

namespace {

enum EReceivedCreationPart
{
    ePartParent = 1,
    ePartEntry = 2,
    ePartPlace = 3,
    ePartVersion = 4
};

} // namespace

bool CDBFileSystemAPI::readReceivedCreationRows(const SReceivedEntry &entry, bool isDirectory,
    const QByteArray &versionGlobalID, SReceivedCreationRows &rows)
{
    rows = SReceivedCreationRows();
    QString text = QStringLiteral(
        "( SELECT 1 AS Part , ID , Flags , Path , Name FROM tbl_file WHERE SpaceID = :rcSpace1 AND GlobalID "
        "= "
        ":rcParent FOR UPDATE ) UNION ALL ( SELECT 2 , ID , Flags , Path , Name FROM tbl_file WHERE SpaceID "
        "= "
        ":rcSpace2 AND GlobalID = :rcEntry FOR UPDATE ) UNION ALL ( SELECT 3 , ID , Flags , Path , Name FROM "
        "tbl_file WHERE SpaceID = :rcSpace3 AND Path = :rcPath AND Name = :rcName AND Flags IN ( 0,1,4,5 ) "
        "FOR "
        "UPDATE )");
    if (!isDirectory)
        text
            += QStringLiteral(" UNION ALL ( SELECT 4 , ID , Flags , '' , '' FROM tbl_version WHERE SpaceID = "
                              ":rcSpace4 AND GlobalID = :rcVersion FOR UPDATE )");
    QSqlQuery query(dbConnection().getConnection());
    if (!query.prepare(text))
        dbConnection().checkLastError(query);
    query.bindValue(QStringLiteral(":rcSpace1"), entry.spaceID);
    query.bindValue(QStringLiteral(":rcParent"), entry.parentGlobalID);
    query.bindValue(QStringLiteral(":rcSpace2"), entry.spaceID);
    query.bindValue(QStringLiteral(":rcEntry"), entry.globalID);
    query.bindValue(QStringLiteral(":rcSpace3"), entry.spaceID);
    query.bindValue(QStringLiteral(":rcPath"), boundText(entry.eventPath));
    query.bindValue(QStringLiteral(":rcName"), boundText(entry.name));
    if (!isDirectory) {
        query.bindValue(QStringLiteral(":rcSpace4"), entry.spaceID);
        query.bindValue(QStringLiteral(":rcVersion"), versionGlobalID);
    }
    if (!executeQuery(query))
        return false;
    int parents = 0;
    while (query.next()) {
        switch (query.value(0).toInt()) {
        case ePartParent:
            ++parents;
            rows.parent.localID = uintValue(query, 1);
            rows.parent.isDirectory = (query.value(2).toUInt() & CDBFileEntry::cFlagDirectory) != 0;
            rows.parent.isDeleted = (query.value(2).toUInt() & CDBFileEntry::cFlagDeleted) != 0;
            rows.parent.path = query.value(3).toString();
            rows.parent.name = query.value(4).toString();
            break;
        case ePartEntry:
            rows.entryKnown = true;
            break;
        case ePartPlace:
            rows.placeTaken = true;
            break;
        case ePartVersion:
            rows.versionKnown = true;
            break;
        default:
            return false;
        }
    }
    if (parents != 1 || !rows.parent.isDirectory || rows.entryKnown || rows.versionKnown)
        return false;
    rows.targetPath = CPathOperations::concatPath(rows.parent.path, rows.parent.name, QString(), false, true);
    if (rows.targetPath != entry.eventPath)
        return false;
    // A trashed parent takes anything; a live one only into a free place.
    return rows.parent.isDeleted || !rows.placeTaken;
}

bool CDBFileSystemAPI::readReceivedFileFacts(unsigned int spaceID, const QByteArray &parentGlobalID,
    const QByteArray &fileGlobalID, const QByteArray &versionGlobalID, const QString &path,
    const QString &name, bool locking, SReceivedFileFacts &facts)
{
    facts = SReceivedFileFacts();
    facts.path = path;
    facts.name = name;
    facts.fileGlobalID = fileGlobalID;
    facts.versionGlobalID = versionGlobalID;
    // The parent is read as its own look-up reads it (waiting for a writer that holds it); the
    // others plainly, or locked as the creation's checks read them.
    const QString lock = locking ? QStringLiteral(" FOR UPDATE") : QString();
    QSqlQuery query(dbConnection().getConnection());
    if (!query.prepare(QStringLiteral(
            "( SELECT 1 AS Part , ID , Flags , Path , Name FROM tbl_file WHERE SpaceID = :rfSpace1 AND "
            "GlobalID = :rfParent FOR UPDATE ) UNION ALL ( SELECT 2 , ID , Flags , Path , Name FROM "
            "tbl_file WHERE SpaceID = :rfSpace2 AND Path = :rfPath AND Name = :rfName AND Flags IN ( "
            "0,1,4,5 )%1 ) UNION ALL ( SELECT 3 , ID , Flags , '' , '' FROM tbl_version WHERE SpaceID = "
            ":rfSpace3 AND GlobalID = :rfVersion%1 ) UNION ALL ( SELECT 4 , ID , Flags , '' , '' FROM "
            "tbl_file WHERE SpaceID = :rfSpace4 AND GlobalID = :rfEntry%1 )")
                           .arg(lock)))
        dbConnection().checkLastError(query);
    query.bindValue(QStringLiteral(":rfSpace1"), spaceID);
    query.bindValue(QStringLiteral(":rfParent"), parentGlobalID);
    query.bindValue(QStringLiteral(":rfSpace2"), spaceID);
    query.bindValue(QStringLiteral(":rfPath"), boundText(path));
    query.bindValue(QStringLiteral(":rfName"), boundText(name));
    query.bindValue(QStringLiteral(":rfSpace3"), spaceID);
    query.bindValue(QStringLiteral(":rfVersion"), versionGlobalID);
    query.bindValue(QStringLiteral(":rfSpace4"), spaceID);
    query.bindValue(QStringLiteral(":rfEntry"), fileGlobalID);
    if (!executeQuery(query))
        return false;
    int parents = 0;
    int places = 0;
    int versions = 0;
    while (query.next()) {
        switch (query.value(0).toInt()) {
        case 1:
            ++parents;
            facts.parent.setID(uintValue(query, 1));
            facts.parent.setSpaceID(spaceID);
            facts.parent.setFlags(query.value(2).toUInt());
            facts.parent.setPath(query.value(3).toString());
            facts.parent.setName(query.value(4).toString());
            facts.parent.setGlobalID(parentGlobalID);
            break;
        case 2:
            ++places;
            facts.placeID = uintValue(query, 1);
            facts.placeIsDirectory = (query.value(2).toUInt() & CDBFileEntry::cFlagDirectory) != 0;
            break;
        case 3:
            ++versions;
            facts.versionID = uintValue(query, 1);
            facts.versionFlags = query.value(2).toUInt();
            break;
        case 4:
            facts.entryKnown = true;
            break;
        default:
            return false;
        }
    }
    facts.placeTaken = places > 0;
    facts.versionKnown = versions > 0;
    facts.locked = locking;
    // Several rows where the look-ups expect at most one: they are left to say so themselves.
    return parents == 1 && places <= 1 && versions <= 1;
}
