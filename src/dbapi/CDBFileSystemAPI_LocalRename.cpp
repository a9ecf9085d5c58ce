// Local renames, and the road that local renames and moves share: the
// look-ups of the folders and the entry, the name check in the target, the
// row update, the rewriting of a folder's subtree and the outgoing event.
#include "CDBFileSystemAPI.h"

#include "CDBFileEntry.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileMoved.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventFolderRenamed.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

// The Path that rows directly inside the folder carry, built from the folder's own path and name.
// The subtree rewrite swaps this prefix and the check against a move into the own subtree compares
// with it, so both have to get it from here, in the same form.
QString CDBFileSystemAPI::localChangeContentPath(const QString &path, const QString &name)
{
    return CPathOperations::concatPath(path, name, QString(), false, true);
}

// Splits the folder's full path into parent and name, because rows are looked up by that pair, and
// returns the local id. Callers use the id unchecked: a path that cannot be split or found throws
// here, and one that names a file already throws inside directoryExists.
unsigned int CDBFileSystemAPI::requireLocalChangeFolder(
    const char *function, unsigned int spaceID, const QString &folderPath)
{
    QString parentPath;
    QString name;
    if (!CPathOperations::splitPath(folderPath, parentPath, name, false, true))
        throwFileSystemError(function,
            QStringLiteral("Error splitting path %1. [%2]").arg(folderPath, connectionName()), nullptr);
    unsigned int folderID = 0;
    if (!directoryExists(spaceID, parentPath, name, folderID, true))
        throwFileSystemError(function,
            QStringLiteral("Error: Path %1 does not exists. [%2]").arg(folderPath, connectionName()),
            "Path does not exist in Database");
    return folderID;
}

// Looks the entry up as the wanted kind, with the locking query. A missing entry ends in an
// exception, so the returned id needs no check. An entry of the other kind is refused earlier, by
// requireKind inside the look-up.
unsigned int CDBFileSystemAPI::requireLocalChangeEntry(
    const char *function, unsigned int spaceID, const QString &path, const QString &name, bool isDirectory)
{
    unsigned int entryID = 0;
    const bool found = isDirectory ? directoryExists(spaceID, path, name, entryID, true)
                                   : fileExists(spaceID, path, name, entryID, true);
    if (found)
        return entryID;
    if (isDirectory)
        throwFileSystemError(function,
            QStringLiteral("Error: Directory %1%2 does not exists. [%3]").arg(path, name, connectionName()),
            "Directory does not exist in Database");
    throwFileSystemError(function,
        QStringLiteral("Error: File %1%2 does not exists. [%3]").arg(path, name, connectionName()),
        "File does not exist in Database");
}

// Refuses a target name that is taken. ownID names the one entry that may hold it already, 0
// exempts none. If entry 17 is renamed to the name it has, foundID 17 equals ownID 17 and the call
// returns; a move passes 0, so the same find throws. A name held by an entry of the other kind is
// refused as well, because the look-up itself throws.
void CDBFileSystemAPI::requireLocalChangeNameFree(const char *function, unsigned int spaceID,
    const QString &path, const QString &name, bool isDirectory, unsigned int ownID)
{
    unsigned int foundID = 0;
    const bool found = isDirectory ? directoryExists(spaceID, path, name, foundID, true)
                                   : fileExists(spaceID, path, name, foundID, true);
    // The look-ups compare names byte for byte, so the entry itself is found
    // only when it keeps its name; a change of letter case finds nothing.
    if (!found || (ownID != 0 && foundID == ownID))
        return;
    if (isDirectory)
        throwDirectoryExists(function,
            QStringLiteral("Error: Directory %1%2 already exists. [%3]").arg(path, name, connectionName()));
    throwFileSystemError(function,
        QStringLiteral("Error: File %1%2 already exists. [%3]").arg(path, name, connectionName()),
        "File already exists in Database");
}

// Collects what lies below a folder: the paths to rewrite and, with withIDs, the local ids the
// event has to carry. It is called before the folder's row changes, since the rewrite walks the
// old paths. When the path read returns false, no ids are read.
CDBFileSystemAPI::SLocalChangeSubtree CDBFileSystemAPI::readLocalChangeSubtree(
    const char *function, unsigned int spaceID, const QString &path, const QString &name, bool withIDs)
{
    Q_UNUSED(function);
    SLocalChangeSubtree subtree;
    subtree.contentPath = localChangeContentPath(path, name);
    if (!getExistingDirContentPaths(spaceID, subtree.contentPath, subtree.contentPaths, true))
        return subtree;
    // A successful read has to name at least one path; an empty list counts as a programming
    // error.
    if (subtree.contentPaths.isEmpty())
        qvThrowAssert("!contentPaths.isEmpty()", __FILE__, __LINE__);
    // A failed read of the ids is logged and the change goes on: the ids serve the event, while
    // the rows are rewritten by path.
    if (withIDs && !getExistingDirContentIDs(spaceID, subtree.contentPath, subtree.contentIDs, true))
        QV_LOG_CRITICAL << "Error getting dir content ids:" << path;
    return subtree;
}

// Puts newContentPath in place of the old content path at the head of each listed path. previous
// comes back when no path is rewritten, so callers hand in the outcome they have so far.
bool CDBFileSystemAPI::rewriteLocalChangeSubtree(const char *function, unsigned int spaceID,
    const SLocalChangeSubtree &subtree, const QString &newContentPath, bool previous)
{
    Q_UNUSED(function);
    bool result = previous;
    for (const QString &contentPath : subtree.contentPaths) {
        // Only the leading part is the moved folder: a same-named folder
        // deeper down, or one differing in case, stays as it is.
        if (!contentPath.startsWith(subtree.contentPath, Qt::CaseSensitive)) {
            QV_LOG_WARNING << "path component not found !!!" << contentPath;
            continue;
        }
        // With /docs/ renamed to /papers/, the stored /docs/old/docs/ loses its first 6 characters
        // and becomes /papers/old/docs/. A plain text replace would have changed the second docs
        // too.
        const QString newPath = newContentPath + contentPath.mid(subtree.contentPath.size());
        result = updateFileEntriesPath(spaceID, contentPath, newPath);
    }
    return result;
}

bool CDBFileSystemAPI::queueLocalChangeEvent(AEvent *event, unsigned int spaceID, unsigned int entryID,
    unsigned int parentID, const QString &path, const QString &name, const QByteArray &creatorID,
    QList<AEvent *> &events)
{
    // In the list first: a failure from here on discards it with the list.
    events.append(event);
    // The cast is unchecked: the event passed in has to be a CEventsFile, as those from
    // makeLocalChangeMoveEvent are.
    CEventsFile *fileEvent = static_cast<CEventsFile *>(event);
    // Path, name and parent are the entry's old place; the new one was put into the event when it
    // was made.
    fillLocalChangeEvent(fileEvent, spaceID, entryID, parentID, path, name, creatorID);
    return queueOutgoingEvent(spaceID, fileEvent);
}

namespace {

// The event of a rename or move; the ids of a folder's subtree go with it.
CEventsFile *makeLocalChangeMoveEvent(bool isDirectory, bool rename, bool move, const QString &targetPath,
    const QString &targetName, unsigned int targetParentID, const QList<unsigned int> &contentIDs)
{
    // Without a move the rename flag is not looked at, and target path and parent id stay unused,
    // because the entry keeps its folder.
    if (!move) {
        if (isDirectory) {
            CEventFolderRenamed *event = new CEventFolderRenamed();
            event->setNewFileName(targetName);
            for (unsigned int id : contentIDs)
                event->addLocalID(id);
            return event;
        }
        CEventFileRenamed *event = new CEventFileRenamed();
        event->setNewFileName(targetName);
        return event;
    }
    if (isDirectory) {
        CEventFolderMoved *event = nullptr;
        // The new name needs the derived type; after that the base pointer serves both variants,
        // so path, parent and ids are set in one place.
        if (rename) {
            CEventFolderMovedAndRenamed *renamed = new CEventFolderMovedAndRenamed();
            renamed->setNewName(targetName);
            event = renamed;
        } else {
            event = new CEventFolderMoved();
        }
        event->setNewPath(targetPath);
        event->setTargetLocalParentID(targetParentID);
        for (unsigned int id : contentIDs)
            event->addLocalID(id);
        return event;
    }
    // A file has no subtree, so contentIDs is not used here. The caller owns the returned event
    // until queueLocalChangeEvent puts it into the list.
    CEventFileMoved *event = nullptr;
    if (rename) {
        CEventFileMovedAndRenamed *renamed = new CEventFileMovedAndRenamed();
        renamed->setNewName(targetName);
        event = renamed;
    } else {
        event = new CEventFileMoved();
    }
    event->setNewPath(targetPath);
    event->setTargetLocalParentID(targetParentID);
    return event;
}

} // namespace

// The row update of a rename or move, by local id.
static bool changeLocalEntryPlace(CDBAPI &api, unsigned int spaceID, unsigned int entryID, bool rename,
    bool move, const QString &targetPath, const QString &targetName)
{
    // entry carries just the key, space and local id; target carries the new place.
    CDBFileEntry entry;
    entry.setSpaceID(spaceID);
    entry.setID(entryID);
    CDBFileEntry target;
    target.setSpaceID(spaceID);
    // QtSql binds a null QString as SQL NULL, so a null path or name is turned into empty text
    // first.
    target.setPath(targetPath.isNull() ? QStringLiteral("") : targetPath);
    target.setName(targetName.isNull() ? QStringLiteral("") : targetName);
    if (move && rename)
        return api.moveAndRenameFileEntry(entry, target, true);
    if (move)
        return api.moveFileEntry(entry, target, true);
    return api.renameFileEntry(entry, target, true);
}

// The body of the renames and moves that report an event. The checks (folders, entry, own subtree,
// free name) all come before the first write; then follow the entry's row, the own-change record
// and the subtree, and the event comes last.
bool CDBFileSystemAPI::recordLocalChangeMove(const char *function, unsigned int spaceID,
    const SLocalChangeMove &change, const QByteArray &creatorID, QList<AEvent *> &events)
{
    return inFileTreeFrame(events, [&]() {
        const unsigned int parentID = requireLocalChangeFolder(function, spaceID, change.sourcePath);
        // A rename stays in its folder, so the second look-up is spared and both parent ids are
        // equal.
        const unsigned int targetParentID
            = change.move ? requireLocalChangeFolder(function, spaceID, change.targetPath) : parentID;
        const unsigned int entryID = requireLocalChangeEntry(
            function, spaceID, change.sourcePath, change.sourceName, change.isDirectory);
        const QString oldContentPath = localChangeContentPath(change.sourcePath, change.sourceName);
        // A folder with the content path /docs/ can go neither to /docs/ nor to /docs/old/, as
        // both begin with it. Otherwise the folder would become its own ancestor and no path from
        // the root would lead to it. Files have no subtree and skip the check.
        if (change.isDirectory && change.move
            && change.targetPath.startsWith(oldContentPath, Qt::CaseSensitive))
            throwFileSystemError(function,
                QStringLiteral("Error: Directory %1%2 cannot be moved into its own subtree %3. [%4]")
                    .arg(change.sourcePath, change.sourceName, change.targetPath, connectionName()),
                "Target lies inside the moved Directory");
        // A move finds the entry itself when it stays in its folder: refused.
        requireLocalChangeNameFree(function, spaceID, change.targetPath, change.targetName,
            change.isDirectory, change.move ? 0u : entryID);
        SLocalChangeSubtree subtree;
        // For a file the subtree stays empty, and so does the id list handed to the event below.
        if (change.isDirectory)
            subtree = readLocalChangeSubtree(function, spaceID, change.sourcePath, change.sourceName, true);

        // Changes the entry's own row, found by id; the rows of a folder's contents still carry
        // the old path until the rewrite below.
        changeLocalEntryPlace(
            *this, spaceID, entryID, change.rename, change.move, change.targetPath, change.targetName);
        // The event's time stamp tells its read-back (tbl_ownchange).
        const QDateTime eventTime = QDateTime::currentDateTimeUtc();
        recordOwnChange(spaceID, entryID, eventTime);
        if (change.isDirectory)
            rewriteLocalChangeSubtree(function, spaceID, subtree,
                localChangeContentPath(change.targetPath, change.targetName), true);

        CEventsFile *event = makeLocalChangeMoveEvent(change.isDirectory, change.rename, change.move,
            change.targetPath, change.targetName, targetParentID, subtree.contentIDs);
        // Has to be the same value that recordOwnChange got: a second reading of the clock could
        // differ, and the event would no longer match its record.
        event->setEventTimeStamp(eventTime);
        return queueLocalChangeEvent(
            event, spaceID, entryID, parentID, change.sourcePath, change.sourceName, creatorID, events);
    });
}

// Same checks and row changes as a rename in recordLocalChangeMove, but with neither an event nor
// an own-change record. The target folder is not looked up, since callers pass the source path as
// target path.
bool CDBFileSystemAPI::renameWithoutLocalChangeEvent(
    const char *function, unsigned int spaceID, const SLocalChangeMove &change)
{
    return inFileTreeFrame([&]() {
        requireLocalChangeFolder(function, spaceID, change.sourcePath);
        const unsigned int entryID = requireLocalChangeEntry(
            function, spaceID, change.sourcePath, change.sourceName, change.isDirectory);
        // Passing entryID lets a rename to the unchanged name through.
        requireLocalChangeNameFree(
            function, spaceID, change.targetPath, change.targetName, change.isDirectory, entryID);
        SLocalChangeSubtree subtree;
        // No ids are asked for, as there is no event to carry them.
        if (change.isDirectory)
            subtree = readLocalChangeSubtree(function, spaceID, change.sourcePath, change.sourceName, false);
        bool result = changeLocalEntryPlace(
            *this, spaceID, entryID, true, false, change.targetPath, change.targetName);
        // The row update's outcome goes in as previous, so it remains the result when nothing
        // below the folder is rewritten.
        if (change.isDirectory)
            result = rewriteLocalChangeSubtree(function, spaceID, subtree,
                localChangeContentPath(change.targetPath, change.targetName), result);
        return result;
    });
}

bool CDBFileSystemAPI::renameDirectory(unsigned int spaceID, const QString &path, const QString &oldName,
    const QString &newName, const QByteArray &creatorID, QList<AEvent *> &events)
{
    // The path is given as source and target alike. The three flags say, in order: directory, new
    // name, other folder.
    return recordLocalChangeMove(__FUNCTION__, spaceID,
        SLocalChangeMove(path, oldName, path, newName, true, true, false), creatorID, events);
}

bool CDBFileSystemAPI::renameFile(unsigned int spaceID, const QString &path, const QString &oldName,
    const QString &newName, const QByteArray &creatorID, QList<AEvent *> &events)
{
    return recordLocalChangeMove(__FUNCTION__, spaceID,
        SLocalChangeMove(path, oldName, path, newName, false, true, false), creatorID, events);
}

// Without creator and event list the rename goes unreported.
bool CDBFileSystemAPI::renameDirectory(
    unsigned int spaceID, const QString &path, const QString &oldName, const QString &newName)
{
    return renameWithoutLocalChangeEvent(
        __FUNCTION__, spaceID, SLocalChangeMove(path, oldName, path, newName, true, true, false));
}

bool CDBFileSystemAPI::renameFile(
    unsigned int spaceID, const QString &path, const QString &oldName, const QString &newName)
{
    return renameWithoutLocalChangeEvent(
        __FUNCTION__, spaceID, SLocalChangeMove(path, oldName, path, newName, false, true, false));
}
