/*
 * Makes an older version of a file current again by adding a new version that is a clone of it,
 * once for a received event and once for a local request. Both overloads run in one file-tree
 * frame and keep the same order: insert the version, link it to its parents, settle the file's
 * conflict state, then make it current. The link comes in one edge for each display parent, taken
 * from the cloned version, while the real parent is the previous version. The two differ in where
 * the facts come from: the event names versions by global id, the local call reads them from the
 * database.
 */
#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionMakeCurrent.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

// The clone is shown under the same parents as the version it copies. If version 5 has display
// parents 3 and 4, both come back and the caller writes two edges. For a number below 2, which
// takes in the negative local ones, the single 0 still makes the caller write one edge.
QList<unsigned int> CDBFileSystemAPI::displayParentsOfClone(const char *function, unsigned int spaceID,
    const SReceivedFile &file, unsigned int clonedID, int clonedNo)
{
    // A first version (or a local one) has no parent worth showing.
    if (clonedNo < 2)
        return {0u};
    unsigned int clonedOfClone = 0;
    QList<unsigned int> parentIDs;
    QList<unsigned int> displayParentIDs;
    if (!getParentVersionEntryInfoByVersionID(
            spaceID, file.id, clonedID, clonedOfClone, parentIDs, displayParentIDs))
        throwFileSystemError(function,
            QStringLiteral("Error: Previous file version %1%2 does not exists. [%3]")
                .arg(file.path, file.name, connectionName()),
            "The specified previous version does not exist in Database");
    return displayParentIDs;
}

// parentID is the real predecessor, displayParentID the one to show. A null clonedVersionID leaves
// that field of the edge unset, for versions that are no clone.
void CDBFileSystemAPI::insertParentEdge(unsigned int spaceID, unsigned int fileID, unsigned int versionID,
    unsigned int parentID, unsigned int displayParentID, const QVariant &clonedVersionID)
{
    CDBParentVersionEntry edge;
    edge.setSpaceID(spaceID);
    edge.setFileID(fileID);
    edge.setVersionID(versionID);
    edge.setParentID(parentID);
    edge.setFlags(0);
    edge.setDisplayParentID(displayParentID);
    if (!clonedVersionID.isNull())
        edge.setClonedVersionID(clonedVersionID.toUInt());
    unsigned int edgeID = 0;
    insertParentVersionEntry(edge, edgeID);
}

// Brings the conflicted flag in line with the version tree and resolves the versions the caller
// names. If there is neither a conflict nor a flag, nothing is written, wrote stays as the caller
// set it and the result is false; wrote is what tells this from a failed write. The edges of the
// new version have to be in place before the call.
bool CDBFileSystemAPI::settleConflictAfterClone(const char *function, unsigned int spaceID,
    const SReceivedFile &file, const QList<unsigned int> &resolvedVersionIDs,
    const QStringList *resolvedGlobalIDs, const char *setFailedText, const char *unsetFailedText, bool &wrote)
{
    // A refused set or clear (the bit changed meanwhile) is only logged; a
    // failing statement or connection still ends the call.
    auto loggedRowRule = [&](const char *text, auto change) {
        try {
            change();
        } catch (Exceptions::CDBAPIException *e) {
            // These exceptions are thrown as pointers: one that is swallowed has to be deleted
            // here, one that is passed on belongs to the next handler.
            if (e->getPrimaryErrorCode() != CDBAPIErrorCodes::ePrimaryUnexpectedRows)
                throw;
            delete e;
            QV_LOG_WARNING << text << spaceID << file.id;
        }
    };
    QList<unsigned int> conflictedIDs;
    bool result = false;
    if (versionConflictsExists(spaceID, file.id, conflictedIDs, true)) {
        if (!isFileConflicted(spaceID, file.id, true))
            loggedRowRule(setFailedText, [&] { setConflicted(spaceID, file.id); });
        // Local calls bring local ids, received ones global ids that are translated first. This
        // happens only while a conflict exists; otherwise the named versions are not looked at.
        QList<unsigned int> resolvedIDs = resolvedVersionIDs;
        if (resolvedGlobalIDs) {
            for (const QString &globalID : *resolvedGlobalIDs)
                resolvedIDs.append(requireReceivedFileVersion(function, spaceID, file, globalID));
        }
        result = resolveConflict(spaceID, file.id, resolvedIDs);
        wrote = true;
    } else if (isFileConflicted(spaceID, file.id, true)) {
        // No conflict is left but the flag is still set. If the clearing is refused, result stays
        // false while wrote still becomes true.
        loggedRowRule(unsetFailedText, [&] { result = unsetConflicted(spaceID, file.id); });
        wrote = true;
    }
    return result;
}

// Gathers and checks what a local clone needs: the file's row, its folder, the fingerprint of the
// cloned version and the next number. It has to run before the new row is inserted, or
// getLastVersion would find the clone itself.
CDBFileSystemAPI::SReceivedFile CDBFileSystemAPI::readLocalCloneTarget(const char *function,
    unsigned int spaceID, unsigned int fileID, unsigned int clonedVersionID, QByteArray &fingerprint,
    unsigned int &lastVersionID, int &versionNo)
{
    CDBFileEntry row;
    if (!getFileEntryByLocalID(spaceID, fileID, row))
        throwRowRule(function, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
            CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries, CDBAPIErrorCodes::cNoOrMultipleEntriesText);
    SReceivedFile file;
    file.id = fileID;
    file.path = row.getPath();
    file.name = row.getName();
    file.currentVersionID = row.getCurrentVersionID();
    file.currentVersionInFSID = row.getCurrentVersionInFSID();
    if (row.isDirectory())
        throwFileSystemError(function,
            QStringLiteral("Error: File %1%2 is a directory. [%3]")
                .arg(file.path, file.name, connectionName()),
            "The specified File is a Directory in Database");

    QString folderPath;
    QString folderName;
    if (!CPathOperations::splitPath(file.path, folderPath, folderName, false, true))
        throwFileSystemError(function,
            QStringLiteral("Error splitting path %1. [%2]").arg(file.path, connectionName()), nullptr);
    unsigned int folderID = 0;
    // The id is not used further; the look-up is there to refuse a file whose folder has no row,
    // and it takes the locking query.
    if (!directoryExists(spaceID, folderPath, folderName, folderID, true))
        throwFileSystemError(function,
            QStringLiteral("Error: Path %1 does not exists. [%2]").arg(file.path, connectionName()),
            "Path does not exist in Database");

    getFingerprint(spaceID, clonedVersionID, fingerprint);

    int lastNo = 0;
    QDateTime lastCreated;
    qint64 lastSize = 0;
    // lastVersionID becomes the clone's parent in the caller, so the clone follows the last
    // version and not the one it copies.
    getLastVersion(spaceID, fileID, lastVersionID, lastNo, lastCreated, lastSize);
    // A last number of 7 gives -8, and a pending -3 gives -4; with 0 the first number is -1.
    versionNo = -(qAbs(lastNo) + 1);
    return file;
}

// Stores the clone under the given number, with the fingerprint read from the cloned version, as
// the content is the same. The duplicate check follows the insert, so it covers the new row too.
unsigned int CDBFileSystemAPI::insertLocalCloneVersion(const char *function, unsigned int spaceID,
    unsigned int fileID, const QByteArray &creatorID, const QDateTime &created, long long size,
    bool compressed, const QDateTime &addedToSpace, const QByteArray &fingerprint, int versionNo)
{
    CDBVersionEntry row;
    row.setSpaceID(spaceID);
    row.setFileID(fileID);
    row.setCreatorID(creatorID);
    row.setVersionNo(versionNo);
    row.setSize(size);
    row.setCreated(created);
    row.setAddedToSpace(addedToSpace);
    row.setFlags(compressed ? uint(CDBVersionEntry::cFlagCompressed) : 0u);
    row.setFingerprint(fingerprint);
    unsigned int versionID = 0;
    insertVersionEntry(row, versionID);
    checkVersionNumberDuplicate(function, spaceID, fileID);
    return versionID;
}

// The clone made on another device, taken over from its event. event must not be null. versionID
// receives the id of the new row, and repicked is handed on to makeReceivedVersionCurrent.
bool CDBFileSystemAPI::createFileVersionMakeCurrent(
    CEventVersionMakeCurrent *event, unsigned int &versionID, bool *repicked)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const SReceivedVersionData data = receivedVersionData(event);
    const QByteArray fileGlobalID = event->getRelatedFileGlobalID().toLatin1();
    const QString previousGlobalID = event->getPrevVersionGlobalID();
    const QString clonedGlobalID = event->getClonedVersionGlobalID();
    const QStringList conflictedGlobalIDs = event->getConflictedVersionGlobalIDs();

    return inFileTreeFrame([&]() {
        const SReceivedFile file = findReceivedFile(__FUNCTION__, data.spaceID, fileGlobalID, data.info);
        // Comes before the insert, so that a version already known does not get a second row.
        refuseKnownReceivedVersion(__FUNCTION__, data.spaceID, data.globalID, file, versionID);
        SReceivedNumbering numbering = numberReceivedVersion(data.spaceID, file.id, false, false);
        versionID = insertReceivedVersion(__FUNCTION__, data, file.id, numbering);
        bool result = true;

        int clonedNo = 0;
        const unsigned int clonedID
            = requireReceivedFileVersion(__FUNCTION__, data.spaceID, file, clonedGlobalID, &clonedNo);
        const unsigned int previousID
            = requireReceivedFileVersion(__FUNCTION__, data.spaceID, file, previousGlobalID);
        // The number read with the cloned version decides whether it has display parents of its
        // own to copy.
        const QList<unsigned int> displayParents
            = displayParentsOfClone(__FUNCTION__, data.spaceID, file, clonedID, clonedNo);
        for (unsigned int displayParentID : displayParents)
            insertParentEdge(data.spaceID, file.id, versionID, previousID, displayParentID, clonedID);

        bool wrote = false;
        const bool settled
            = settleConflictAfterClone(__FUNCTION__, data.spaceID, file, {}, &conflictedGlobalIDs,
                "failed to set conflicted for file", "failed to unset conflicted for file", wrote);
        // Only a real write may replace the result; with nothing to settle, the false from
        // settleConflictAfterClone would wrongly count as a failure.
        if (wrote)
            result = settled;
        // Becoming current outweighs a refused conflict flag: settled false and current true gives
        // true. If the version does not become current, the result so far stands.
        if (makeReceivedVersionCurrent(data.spaceID, file.id, versionID, numbering, repicked))
            result = true;
        return result;
    });
}

// The clone made on this device. fingerprint, parentVersionID and versionID are outputs, filled
// for the caller along the way.
bool CDBFileSystemAPI::createFileVersionMakeCurrent(unsigned int spaceID, unsigned int fileID,
    unsigned int clonedVersionID, const QByteArray &creatorID, const QDateTime &created, long long size,
    bool compressed, const QList<unsigned int> &conflictedVersionIDs, const QDateTime &addedToSpace,
    QByteArray &fingerprint, unsigned int &parentVersionID, unsigned int &versionID)
{
    return inFileTreeFrame([&]() {
        int versionNo = 0;
        const SReceivedFile file = readLocalCloneTarget(
            __FUNCTION__, spaceID, fileID, clonedVersionID, fingerprint, parentVersionID, versionNo);
        versionID = insertLocalCloneVersion(__FUNCTION__, spaceID, fileID, creatorID, created, size,
            compressed, addedToSpace, fingerprint, versionNo);
        CDBVersionEntry cloned;
        // The cloned version has to belong to this very file; an id that exists but lies under
        // another file is refused like a missing one.
        if (!getVersionEntryByLocalID(spaceID, clonedVersionID, cloned) || cloned.getFileID() != fileID)
            throwFileSystemError(__FUNCTION__,
                QStringLiteral("Error: Previous file version %1%2 does not exists. [%3]")
                    .arg(file.path, file.name, connectionName()),
                "The specified previous version does not exist in Database");
        const QList<unsigned int> displayParents
            = displayParentsOfClone(__FUNCTION__, spaceID, file, clonedVersionID, cloned.getVersionNo());
        for (unsigned int displayParentID : displayParents)
            insertParentEdge(spaceID, fileID, versionID, parentVersionID, displayParentID, clonedVersionID);
        bool wrote = false;
        // The versions come as local ids, hence no global list. The outcome is not part of the
        // result, which is that of setCurrentVersion alone.
        settleConflictAfterClone(__FUNCTION__, spaceID, file, conflictedVersionIDs, nullptr,
            "failed to set conflicted for file", "failed to unset conflicted for file", wrote);
        return setCurrentVersion(spaceID, fileID, versionID);
    });
}
