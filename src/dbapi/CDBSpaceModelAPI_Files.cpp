// The space model's reads of files, versions, version metadata and listing
// rows for the file views.
#include "CDBSpaceModelAPI.h"
#include "CDBSpaceModelAPIColumns.h"

using CDBSpaceModelAPIColumns::databaseTime;
using CDBSpaceModelAPIColumns::latin1Text;

namespace {

// File flags: 1 a folder, 4 a conflicted file; version flag 8: the content
// is in the archive.
const unsigned int cFileFlagDirectory = 1;
const unsigned int cFileFlagConflicted = 4;
const unsigned int cVersionFlagArchived = 8;

// One listing row; the trash rows stop before the current version ids.
void fillPathEntry(const QSqlQuery &query, CPathEntry &entry, bool withVersionIDs)
{
    // Columns are read by position, so the three statements whose rows come here (folder listing,
    // trash, single file) must keep the same order for columns 0 to 8. A column moved in one of
    // them would fill the wrong field without an error.
    entry.setLocID(query.value(0).toUInt());
    entry.setName(query.value(1).toString());
    entry.setPath(query.value(2).toString());
    entry.setModificationDate(databaseTime(query.value(3)));
    entry.setSize(query.value(4).toULongLong());
    entry.setCreatorName(query.value(5).toString());
    entry.setVersionNr(query.value(6).toInt());
    const unsigned int fileFlags = query.value(7).toUInt();
    // The two file flags are independent bits: flags 5 (1 + 4) make a conflicted folder, flags 4 a
    // conflicted file, flags 0 a plain file.
    const bool isFile = !(fileFlags & cFileFlagDirectory);
    entry.setIsFile(isFile);
    entry.setConflicted(fileFlags & cFileFlagConflicted);
    // The version flag counts for files only. A file whose version flags are 9 is archived (9 & 8
    // is 8); a folder is not, whatever column 8 holds.
    entry.setArchived(isFile && (query.value(8).toUInt() & cVersionFlagArchived));
    if (!withVersionIDs)
        return;
    // For a folder the current version id is not written at all, so an entry that already held one
    // keeps it. That matters to getPathEntryByID, which fills an object of its caller.
    if (isFile)
        entry.setCurrentVID(query.value(9).toUInt());
    entry.setCurrentInFSVID(query.value(10).toUInt());
}

// Appends to what the list already holds and does not clear it. The entries are made with new and
// not deleted here, so whoever holds the list has to delete them. The count covers only the rows
// added by this call.
int readPathEntries(QSqlQuery &query, QList<CPathEntry *> &list, bool withVersionIDs)
{
    int count = 0;
    while (query.next()) {
        auto *entry = new CPathEntry();
        fillPathEntry(query, *entry, withVersionIDs);
        list.append(entry);
        ++count;
    }
    return count;
}

} // namespace

// Null means either that the statement failed or that no file has this id in this space; the
// caller cannot tell which. An entry that is returned belongs to the caller.
CFileEntry *CDBSpaceModelAPI::getFileByID(quint32 spaceID, quint32 fileID)
{
    QSqlQuery &query = getPreparedFileEntryQuery();
    query.bindValue(QStringLiteral(":fID"), fileID, QSql::In);
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID, QSql::In);
    if (!executeQuery(query) || !query.next())
        return nullptr;
    auto *entry = new CFileEntry();
    entry->setID(query.value(0).toUInt());
    entry->setSpaceID(query.value(1).toUInt());
    entry->setCreatorID(latin1Text(query.value(2)));
    entry->setCurrentVersionID(query.value(3).toUInt());
    entry->setName(query.value(4).toString());
    entry->setPath(query.value(5).toString());
    entry->setGlobalID(latin1Text(query.value(6)));
    entry->setCreated(query.value(7).toDouble());
    entry->setTrashTime(query.value(8).toDouble());
    entry->setFlags(query.value(9).toUInt());
    return entry;
}

// Appends one new entry per metadata item of the version, for the caller to delete. An answer of 0
// stands for a failed statement as well as for a version without metadata.
int CDBSpaceModelAPI::getVersionsMetaByID(quint32 versionID, QList<CVersionMetaEntry *> &list)
{
    QSqlQuery &query = getPreparedVersionMetaEntryQuery();
    query.bindValue(QStringLiteral(":vmVersionID"), versionID, QSql::In);
    if (!executeQuery(query))
        return 0;
    int count = 0;
    while (query.next()) {
        auto *entry = new CVersionMetaEntry();
        entry->setID(query.value(0).toUInt());
        entry->setSpaceID(query.value(1).toUInt());
        entry->setVersionID(query.value(2).toUInt());
        entry->setType(query.value(3).toString());
        entry->setName(query.value(4).toString());
        entry->setValue(query.value(5).toString());
        // A database time value, not a date-time column.
        entry->setCreated(databaseTime(query.value(6)));
        entry->setCreatorID(latin1Text(query.value(7)));
        entry->setCreatorName(query.value(8).toString());
        entry->setGlobalID(latin1Text(query.value(9)));
        list.append(entry);
        ++count;
    }
    return count;
}

// Builds the version list of one file by walking three results side by side: the versions, their
// parents' numbers and the numbers of the versions they were cloned from. This saves a statement
// per version but rests on all three having the same order.
int CDBSpaceModelAPI::getVersionsByFileID(quint32 spaceID, quint32 fileID, QList<CVersionEntry *> &list)
{
    QSqlQuery &versions = getPreparedVersionEntryQuery();
    versions.bindValue(QStringLiteral(":vFileID"), fileID, QSql::In);
    versions.bindValue(QStringLiteral(":vSpaceID"), spaceID, QSql::In);
    if (!executeQuery(versions))
        return 0;

    QSqlQuery &parents = getPreparedParentVersionsQuery();
    QSqlQuery &clones = getPreparedClonedVersionsQuery();
    for (QSqlQuery *query : {&parents, &clones}) {
        query->bindValue(QStringLiteral(":vSpaceID"), spaceID, QSql::In);
        query->bindValue(QStringLiteral(":pvFileID"), fileID, QSql::In);
    }
    // All three statements have run before the first entry is made, so a failure in any of them
    // leaves the list as it was.
    if (!executeQuery(parents) || !executeQuery(clones))
        return 0;
    // Puts both side cursors on their first row. Without this isValid() would be false from the
    // start and no version would get its parents or clone number; on an empty result it stays
    // false, which the loop below takes as no rows.
    parents.first();
    clones.first();

    // All three lists run from the highest version number down, so each
    // version's parent and clone rows stand at their cursors when it comes.
    int count = 0;
    // Say the versions come with ids 30, 20, 10 and the parent rows are (30, 2), (30, 1), (20, 1).
    // Version 30 takes the numbers 2 and 1, version 20 takes 1, and version 10 gets an empty list
    // because the cursor is past the end. A side row whose id matches no version would hold its
    // cursor there, and the versions after it would get nothing from that list.
    while (versions.next()) {
        auto *entry = new CVersionEntry();
        const unsigned int versionID = versions.value(0).toUInt();
        entry->setID(versionID);
        entry->setSpaceID(versions.value(1).toUInt());
        entry->setFileID(versions.value(2).toUInt());
        entry->setCreatorID(latin1Text(versions.value(3)));
        entry->setGlobalID(latin1Text(versions.value(4)));
        entry->setCreated(versions.value(5).toDouble());
        entry->setSize(versions.value(6).toULongLong());
        entry->setVersionNumber(versions.value(7).toInt());
        entry->setFlags(versions.value(8).toUInt());
        entry->setAddedToSpace(versions.value(9).toDouble());
        entry->setUserName(versions.value(10).toString());
        entry->setCurrentVersionID(versions.value(11).toUInt());
        entry->setCurrentVersionInFSID(versions.value(12).toUInt());

        QList<int> parentNumbers;
        // A version can have several parents, so every row with its id is used up here; the cursor
        // then stands on the next version that has parents.
        while (parents.isValid() && parents.value(0).toUInt() == versionID) {
            parentNumbers.append(parents.value(1).toInt());
            parents.next();
        }
        // One clone row at most is taken per version. The statement must not give two for the same
        // id: the second would stay at the cursor and block the rows behind it.
        if (clones.isValid() && clones.value(0).toUInt() == versionID) {
            entry->setClonedVersionNumber(clones.value(1).toInt());
            clones.next();
        }
        entry->setParentVersionNos(parentNumbers);
        list.append(entry);
        ++count;
    }
    return count;
}

// The first argument is not used. Names are appended to the list, and a failed statement adds
// none, which looks the same as an empty folder.
int CDBSpaceModelAPI::getPathEntryNames(quint32, quint32 spaceID, const QString &path, QList<QString> &names)
{
    QSqlQuery &query = getPreparedPathEntries();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID, QSql::In);
    query.bindValue(QStringLiteral(":fPath"), path, QSql::In);
    if (!executeQuery(query))
        return 0;
    while (query.next())
        names.append(query.value(0).toString());
    // Callers look at the names, never at the answer.
    return 0;
}

int CDBSpaceModelAPI::getPathEntries(QString path, quint32 spaceID, QList<CPathEntry *> &list)
{
    QSqlQuery &query = getPreparedFilesAndFoldersEntryQuery();
    // The same path and space id go to several placeholders, each with a name of its own. All five
    // have to be bound, and a change to the statement's placeholders has to be matched here.
    query.bindValue(QStringLiteral(":fPath_1"), path, QSql::In);
    query.bindValue(QStringLiteral(":fSpaceID_1"), spaceID, QSql::In);
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID, QSql::In);
    query.bindValue(QStringLiteral(":fPath_2"), path, QSql::In);
    query.bindValue(QStringLiteral(":fSpaceID_2"), spaceID, QSql::In);
    if (!executeQuery(query))
        return 0;
    return readPathEntries(query, list, true);
}

int CDBSpaceModelAPI::getTrashEntries(quint32 spaceID, QList<CPathEntry *> &list)
{
    QSqlQuery &query = getPreparedTrashEntryQuery();
    query.bindValue(QStringLiteral(":fSpaceID_1"), spaceID, QSql::In);
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID, QSql::In);
    if (!executeQuery(query))
        return 0;
    // Trash rows are read without the two version ids, so those fields keep what the CPathEntry
    // constructor gave them. Do not pass true unless the statement also returns columns 9 and 10.
    return readPathEntries(query, list, false);
}

// Fills an entry that the caller owns. On false (a null entry, a failed statement or no such row)
// the entry has not been touched, since filling starts only once a row is there.
bool CDBSpaceModelAPI::getPathEntryByID(quint32 spaceID, quint32 fileID, CPathEntry *entry)
{
    if (!entry)
        return false;
    QSqlQuery &query = getPreparedFileByIDEntryQuery();
    query.bindValue(QStringLiteral(":fSpaceID"), spaceID, QSql::In);
    query.bindValue(QStringLiteral(":vSpaceID"), spaceID, QSql::In);
    query.bindValue(QStringLiteral(":vFileID"), fileID, QSql::In);
    query.bindValue(QStringLiteral(":vFileID_1"), fileID, QSql::In);
    query.bindValue(QStringLiteral(":dSpaceID"), spaceID, QSql::In);
    if (!executeQuery(query) || !query.first())
        return false;
    fillPathEntry(query, *entry, true);
    return true;
}
