#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreatedResolvingConflict.h"
#include "threading/LogMessageTemplate.h"

bool CDBFileSystemAPI::createFileVersionResolvingConflict(
    CEventVersionCreatedResolvingConflict *event, unsigned int &versionID, bool *repicked)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const SReceivedVersionData data = receivedVersionData(event);
    const QByteArray fileGlobalID = event->getRelatedFileGlobalID().toLatin1();
    const QStringList previousGlobalIDs = event->getPrevVersionGlobalIDs();
    const QStringList conflictedGlobalIDs = event->getConflictedVersionGlobalIDs();
    const QString clonedGlobalID = event->getClonedVersionGlobalID();

    return inFileTreeFrame([&]() {
        const SReceivedFile file = findReceivedFile(__FUNCTION__, data.spaceID, fileGlobalID, data.info);
        refuseKnownReceivedVersion(__FUNCTION__, data.spaceID, data.globalID, file, versionID);
        SReceivedNumbering numbering = numberReceivedVersion(data.spaceID, file.id, false, true);
        versionID = insertReceivedVersion(__FUNCTION__, data, file.id, numbering);
        bool result = true;

        const unsigned int clonedID
            = requireReceivedFileVersion(__FUNCTION__, data.spaceID, file, clonedGlobalID);
        for (const QString &previousGlobalID : previousGlobalIDs) {
            const unsigned int previousID
                = requireReceivedFileVersion(__FUNCTION__, data.spaceID, file, previousGlobalID);
            insertParentEdge(data.spaceID, file.id, versionID, previousID, previousID, clonedID);
        }

        bool wrote = false;
        const bool settled = settleConflictAfterClone(__FUNCTION__, data.spaceID, file, {},
            &conflictedGlobalIDs, "failed to set conflicted", "failed to unset conflicted", wrote);
        if (wrote)
            result = settled;
        if (makeReceivedVersionCurrent(data.spaceID, file.id, versionID, numbering, repicked))
            result = true;
        return result;
    });
}

bool CDBFileSystemAPI::createFileVersionResolvingConflict(unsigned int spaceID, unsigned int fileID,
    const QList<unsigned int> &prevVersionIDs, const QList<unsigned int> &conflictedVersionIDs,
    unsigned int clonedVersionID, const QByteArray &creatorID, const QDateTime &created, long long size,
    bool compressed, const QDateTime &addedToSpace, QByteArray &fingerprint, unsigned int &versionID)
{
    return inFileTreeFrame([&]() {
        unsigned int lastVersionID = 0;
        int versionNo = 0;
        const SReceivedFile file = readLocalCloneTarget(
            __FUNCTION__, spaceID, fileID, clonedVersionID, fingerprint, lastVersionID, versionNo);
        versionID = insertLocalCloneVersion(__FUNCTION__, spaceID, fileID, creatorID, created, size,
            compressed, addedToSpace, fingerprint, versionNo);
        // The user's own choice on this device: the ids come from this
        // database and are taken as given.
        for (unsigned int previousID : prevVersionIDs)
            insertParentEdge(spaceID, fileID, versionID, previousID, previousID, clonedVersionID);
        bool wrote = false;
        settleConflictAfterClone(__FUNCTION__, spaceID, file, conflictedVersionIDs, nullptr,
            "failed to set conflicted", "failed to unset conflicted", wrote);
        return setCurrentVersion(spaceID, fileID, versionID);
    });
}
