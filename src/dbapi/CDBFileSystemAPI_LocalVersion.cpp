#include "CDBFileSystemAPI.h"

#include "ConflictRule.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "misc/CPathOperations.h"

#include <memory>

namespace {

// Compared as stored: two instants the database cannot tell apart are equal.
bool sameStoredTime(const QDateTime &first, const QDateTime &second)
{
    return CQDateTimeConverter::convertQDateTimeToDouble(first)
        == CQDateTimeConverter::convertQDateTimeToDouble(second);
}

} // namespace

QDateTime CDBFileSystemAPI::timeOfAnEditOver(unsigned int spaceID, unsigned int fileID, unsigned int overID,
    unsigned int currentID, const QDateTime &modified)
{
    if (currentID == 0 || overID == currentID)
        return modified;
    // The device shows another version than the one the person edited (the chosen side of a
    // conflict, a received version, on its way into the folder): the edit is the person's newest
    // and becomes current on every device, so the rule has to rank it above every version it does
    // not hold, whatever the file's time says. Those versions stay leaves beside it.
    QMultiHash<unsigned int, unsigned int> parents;
    QHash<unsigned int, SConflictRank> ranks;
    readVersionTree(spaceID, fileID, parents, ranks);
    SConflictRank latest;
    if (!ConflictRule::latestOutside(overID, parents, ranks, latest)
        || CQDateTimeConverter::convertQDateTimeToDouble(modified) > latest.created)
        return modified;
    // The whole second after it: the folder's file can carry that time exactly.
    const qint64 latestMs = qint64(latest.created);
    const qint64 second = latestMs >= 0 ? latestMs / 1000 : -((999 - latestMs) / 1000);
    return QDateTime::fromMSecsSinceEpoch((second + 1) * 1000, Qt::UTC);
}

bool CDBFileSystemAPI::createFileVersion(unsigned int spaceID, const QString &path, const QString &name,
    unsigned long long fsID, const QByteArray &creatorID, const QDateTime &modified, long long size,
    QList<AEvent *> &events, bool &conflicted, const QByteArray &fingerPrint)
{
    // Unchanged content still moves the file's file-system id on (the file
    // was replaced by an equal one): that update is committed, and only then
    // is the refusal raised, so the scanner does not meet the old id again.
    bool unchanged = false;
    const char *const function = "createFileVersion";
    const bool result = inFileTreeFrame(events, [&] {
        unsigned int fileID = 0;
        if (!fileExists(spaceID, path, name, fileID, true))
            throwFileSystemError(function,
                QStringLiteral("Error: File %1%2 does not exists. [%3]").arg(path, name, connectionName()),
                "File does not exist in Database");
        QString storedPath;
        QString storedName;
        QByteArray fileCreator;
        QDateTime fileCreated;
        QByteArray fileGlobalID;
        unsigned int currentVersionID = 0;
        unsigned int inFolderID = 0;
        getFileEntryInfoByID(spaceID, fileID, storedPath, storedName, fileCreator, fileCreated, fileGlobalID,
            currentVersionID, inFolderID, true);

        QString parentPath;
        QString parentName;
        if (!CPathOperations::splitPath(path, parentPath, parentName, false, true))
            throwLocalSplitError(function, path);
        unsigned int parentID = 0;
        if (!directoryExists(spaceID, parentPath, parentName, parentID, true))
            throwFileSystemError(function,
                QStringLiteral("Error: Path %1 does not exists. [%2]").arg(path, connectionName()),
                "Path does not exist in Database");

        unsigned int recordedInFolderID = 0;
        qint64 inFolderSize = 0;
        QDateTime inFolderCreated;
        QByteArray inFolderCreator;
        QByteArray inFolderGlobalID;
        QByteArray inFolderFingerprint;
        if (getCurrentVersionInFSInfo(spaceID, fileID, recordedInFolderID, inFolderSize, inFolderCreated,
                inFolderCreator, inFolderGlobalID, inFolderFingerprint)
            && inFolderSize == size && sameStoredTime(inFolderCreated, modified)
            && (fingerPrint.isEmpty() || inFolderFingerprint.isEmpty()
                || inFolderFingerprint == fingerPrint)) {
            setFSID(spaceID, fileID, fsID);
            unchanged = true;
            return false;
        }

        // The largest magnitude so far (a pending local -n beside a received n
        // counts once): one beyond it, negative, so the new version is the
        // current one and never shares its number.
        unsigned int lastID = 0;
        int lastNo = 0;
        QDateTime lastCreated;
        qint64 lastSize = 0;
        getLastVersion(spaceID, fileID, lastID, lastNo, lastCreated, lastSize);
        const int versionNo = -(qAbs(lastNo) + 1);

        // Made over what the person edited: the content the folder holds.
        const unsigned int previousID = inFolderID;
        const QDateTime recorded = timeOfAnEditOver(spaceID, fileID, previousID, currentVersionID, modified);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        CDBVersionEntry version;
        version.setSpaceID(spaceID);
        version.setFileID(fileID);
        version.setCreatorID(creatorID);
        version.setCreated(recorded);
        version.setSize(size);
        version.setVersionNo(versionNo);
        version.setFlags(CDBVersionEntry::cFlagCompressed);
        version.setAddedToSpace(now);
        unsigned int versionID = 0;
        insertVersionEntry(version, versionID);
        setFSID(spaceID, fileID, fsID);
        checkVersionNumberDuplicate(function, spaceID, fileID);
        unsetCurrentVersionInFS(spaceID, fileID, previousID);

        CDBParentVersionEntry edge;
        edge.setSpaceID(spaceID);
        edge.setFileID(fileID);
        edge.setVersionID(versionID);
        edge.setParentID(previousID);
        edge.setFlags(0);
        edge.setDisplayParentID(previousID);
        unsigned int edgeID = 0;
        insertParentVersionEntry(edge, edgeID);

        QList<unsigned int> conflictingIDs;
        conflicted = versionConflictsExists(spaceID, fileID, conflictingIDs, false);
        const bool flagged = isFileConflicted(spaceID, fileID, true);
        if (conflicted && !flagged)
            setConflicted(spaceID, fileID);
        else if (!conflicted && flagged)
            unsetConflicted(spaceID, fileID);

        setCurrentVersion(spaceID, fileID, versionID);
        const bool inFolder = setCurrentVersionInFS(spaceID, fileID, versionID);

        std::unique_ptr<CEventVersionCreated, IGuardedEmit::Releaser> event(new CEventVersionCreated());
        event->setEventTimeStamp(now);
        event->setRelatedFileLocalID(fileID);
        event->setPrevVersionLocalID(previousID);
        CEventFileInfo *info
            = fillLocalChangeEvent(event.get(), spaceID, versionID, parentID, path, name, creatorID);
        info->setFileTimeStamp(fileCreated);
        info->setModificationTimeStamp(recorded);
        info->setFileSize(size);
        info->setCompressed(true);
        event->setEventID(0);
        events.append(event.release());
        return inFolder;
    });
    if (unchanged)
        throwFileSystemError(function,
            QStringLiteral("Error: File version %1%2 already exists. [%3]").arg(path, name, connectionName()),
            "The specified Version already exists in Database");
    return result;
}
