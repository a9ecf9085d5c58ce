#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CEventVersionDeleted.h"
#include "threading/LogMessageTemplate.h"

CDBFileSystemAPI::SReceivedVersionData CDBFileSystemAPI::receivedVersionData(CEventFileCreated *event)
{
    SReceivedVersionData data;
    data.spaceID = event->getSpaceID();
    data.globalID = event->getGlobalID().toLatin1();
    data.creatorID = event->getGlobalCreatorID().toLatin1();
    data.eventTime = event->getEventTimeStamp();
    data.archived = event->getArchived();
    data.info = event->getFileInfo();
    return data;
}

CDBVersionEntry CDBFileSystemAPI::receivedVersionRow(
    const SReceivedVersionData &data, unsigned int fileID, int versionNo)
{
    CDBVersionEntry row;
    row.setSpaceID(data.spaceID);
    row.setFileID(fileID);
    row.setCreatorID(data.creatorID);
    row.setGlobalID(data.globalID);
    row.setVersionNo(versionNo);
    row.setAddedToSpace(data.eventTime);
    unsigned int flags = 0;
    if (data.info) {
        row.setSize(data.info->getFileSize());
        row.setArchiveSize(data.info->getArchiveSizeInBytes());
        row.setCreated(data.info->getModifiactionTimeStamp());
        row.setFingerprint(data.info->getFingerPrint());
        if (data.info->isCompressed())
            flags |= CDBVersionEntry::cFlagCompressed;
    }
    if (data.archived) {
        flags |= CDBVersionEntry::cFlagArchived;
        row.setArchiveTime(QDateTime::currentDateTimeUtc());
    }
    row.setFlags(flags);
    return row;
}

CDBFileSystemAPI::SReceivedFile CDBFileSystemAPI::findReceivedFile(
    const char *function, unsigned int spaceID, const QByteArray &fileGlobalID, CEventFileInfo *info)
{
    SReceivedFile file;
    bool isDirectory = false;
    bool isDeleted = false;
    // A file in the trash takes versions like any other.
    if (!globalFileIDExistsEx(spaceID, fileGlobalID, file.id, isDirectory, isDeleted, file.path, file.name,
            file.currentVersionID, file.currentVersionInFSID, true)) {
        const QString path = info ? info->getFilePath() : QString();
        const QString name = info ? info->getFileName() : QString();
        throwFileSystemError(function,
            QStringLiteral("Error: File %1%2 does not exists. [%3]").arg(path, name, connectionName()),
            "File does not exist in Database");
    }
    if (isDirectory)
        throwFileSystemError(function,
            QStringLiteral("Error: File %1%2 is a directory. [%3]")
                .arg(file.path, file.name, connectionName()),
            "The specified File is a Directory in Database");
    return file;
}

void CDBFileSystemAPI::refuseKnownReceivedVersion(const char *function, unsigned int spaceID,
    const QByteArray &versionGlobalID, const SReceivedFile &file, unsigned int &versionID)
{
    if (!globalVersionIDExists(spaceID, versionGlobalID, versionID, true))
        return;
    if (versionID == file.currentVersionID && versionID != file.currentVersionInFSID) {
        QV_LOG_WARNING
            << "Version allready exists in database, is currentInDB but not currentInFS --> exchange "
               "Blob !!!";
        throwFileSystemError(function,
            QStringLiteral("Error: File version %1%2 is not yet exchanged. [%3]")
                .arg(file.path, file.name, connectionName()),
            "The specified Version is not yet exchanged");
    }
    if (versionID == file.currentVersionID)
        QV_LOG_WARNING << "Version allready exists in database, is currentInDB and currentInFS --> skip !!!";
    else
        QV_LOG_WARNING << "Version allready exists in database, but is not currentInDB --> skip !!!";
    throwFileSystemError(function,
        QStringLiteral("Error: File version %1%2 already exists. [%3]")
            .arg(file.path, file.name, connectionName()),
        "The specified Version already exists in Database");
}

CDBFileSystemAPI::SReceivedNumbering CDBFileSystemAPI::numberReceivedVersion(
    unsigned int spaceID, unsigned int fileID, bool logNumber, bool logCurrent)
{
    // Numbered from the largest magnitude, not the largest value: with a
    // pending local -3 beside 1 and 2, a received 3 would make "version 3"
    // ambiguous and the local edit could be taken for the received one.
    unsigned int lastID = 0;
    int lastNo = 0;
    QDateTime lastCreated;
    qint64 lastSize = 0;
    getLastVersion(spaceID, fileID, lastID, lastNo, lastCreated, lastSize);
    SReceivedNumbering numbering;
    numbering.versionNo = qAbs(lastNo) + 1;
    if (logNumber)
        QV_LOG_DEBUG << "VersionNo" << numbering.versionNo;
    determineCurrentVersionID(spaceID, fileID, numbering.currentID, numbering.currentNo);
    if (logCurrent)
        QV_LOG_DEBUG << "currentVersionID" << numbering.currentID << "determinedVersionNo"
                     << numbering.currentNo;
    return numbering;
}

unsigned int CDBFileSystemAPI::insertReceivedVersion(const char *function, const SReceivedVersionData &data,
    unsigned int fileID, SReceivedNumbering &numbering)
{
    unsigned int versionID = 0;
    insertVersionEntry(receivedVersionRow(data, fileID, numbering.versionNo), versionID);
    checkVersionNumberDuplicate(function, data.spaceID, fileID);
    numbering.awaited = attachAwaitingLeaves(data.spaceID, fileID, versionID, data.globalID);
    return versionID;
}

bool CDBFileSystemAPI::attachAwaitingLeaves(
    unsigned int spaceID, unsigned int fileID, unsigned int versionID, const QByteArray &globalID)
{
    QList<SLedgerRow> leaves;
    if (globalID.isEmpty()
        || !ledgerRowsWithDetail(spaceID, ELedgerKind::eLeafAwaitingPrevious, globalID, leaves))
        return false;
    bool attached = false;
    for (const SLedgerRow &row : qAsConst(leaves)) {
        // A leaf of another file, or one gone meanwhile, has nothing to wait for any more.
        CDBVersionEntry leaf;
        if (getVersionEntryByGlobalID(spaceID, row.key, leaf) && leaf.getFileID() == fileID
            && attachRootVersion(spaceID, fileID, leaf.getID(), versionID)) {
            QV_LOG_DEBUG << "version" << row.key << "of file" << row.name << "put on its previous version"
                         << globalID << ", which came after all";
            attached = true;
        }
        ledgerRemove(spaceID, ELedgerKind::eLeafAwaitingPrevious, row.key);
    }
    return attached;
}

bool CDBFileSystemAPI::makeReceivedVersionCurrent(unsigned int spaceID, unsigned int fileID,
    unsigned int versionID, const SReceivedNumbering &numbering, bool *repicked)
{
    // A pending local version (negative number) stays current until it comes back numbered.
    if (numbering.currentNo <= 0)
        return false;
    if (!numbering.awaited) {
        if (versionID == numbering.currentID)
            return false;
        return setCurrentVersion(spaceID, fileID, versionID);
    }
    // Leaves that waited for this version now stand on it: the file shows what the writer and
    // every device that had it in time show, the one leaf left or the rule's pick over the open
    // ones, even where a leaf had lost the rule while it stood alone.
    unsigned int shown = 0;
    getCurrentVersionID(spaceID, fileID, shown, false);
    unsigned int picked = 0;
    if (!pickConflictWinner(spaceID, fileID, picked) || picked == shown)
        return false;
    if (!setCurrentVersion(spaceID, fileID, picked))
        return false;
    if (repicked && picked != versionID)
        *repicked = true;
    return true;
}

unsigned int CDBFileSystemAPI::requireReceivedFileVersion(const char *function, unsigned int spaceID,
    const SReceivedFile &file, const QString &versionGlobalID, int *versionNo)
{
    // Read whole (and locked) so that a version of another file, named by
    // mistake or malice, is refused like a missing one.
    CDBVersionEntry version;
    const QByteArray globalID = versionGlobalID.toLatin1();
    const bool held = !globalID.isEmpty() && getVersionEntryByGlobalID(spaceID, globalID, version);
    if (!held || version.getFileID() != file.id) {
        const QByteArray message = QStringLiteral("Error: Previous file version %1%2 does not exists. [%3]")
                                       .arg(file.path, file.name, connectionName())
                                       .toLatin1();
        const char *const subText = "The specified previous version does not exist in Database";
        // Not held at all: the event that makes it may come yet. A version of another file never is.
        if (!held && !globalID.isEmpty())
            Exceptions::THROW_CDBEarlierUnknown(
                function, "CDBFileSystemAPI", message.constData(), subText, globalID);
        throwFileSystemError(function, QString::fromLatin1(message), subText);
    }
    if (versionNo)
        *versionNo = version.getVersionNo();
    return version.getID();
}

bool CDBFileSystemAPI::createFileVersion(CEventVersionCreated *event, bool &conflicted,
    unsigned int &versionID, bool asLeaf, qint64 nowMs, bool *repicked)
{
    if (repicked)
        *repicked = false;
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const SReceivedVersionData data = receivedVersionData(event);
    const QByteArray fileGlobalID = event->getRelatedFileGlobalID().toLatin1();
    const QString previousGlobalID = event->getPrevVersionGlobalID();

    return inFileTreeFrame([&]() {
        const SReceivedFile file = findReceivedFile(__FUNCTION__, data.spaceID, fileGlobalID, data.info);
        refuseKnownReceivedVersion(__FUNCTION__, data.spaceID, data.globalID, file, versionID);
        unsigned int previousID = 0;
        QByteArray neverCame;
        try {
            previousID = requireReceivedFileVersion(__FUNCTION__, data.spaceID, file, previousGlobalID);
        } catch (Exceptions::CDBEarlierUnknown *e) {
            if (!asLeaf)
                throw;
            // Nothing was written yet: the version stands on no parent.
            QV_LOG_WARNING << "previous version" << e->awaited() << "never came: version" << data.globalID
                           << "of file" << file.path + file.name << "taken as a leaf of its own";
            neverCame = e->awaited();
            delete e;
        }
        SReceivedNumbering numbering = numberReceivedVersion(data.spaceID, file.id, true, true);

        versionID = insertReceivedVersion(__FUNCTION__, data, file.id, numbering);
        if (!neverCame.isEmpty()) {
            // Should the previous version come after all, the leaf goes on it, as every device
            // that had it in time holds the two.
            SLedgerRow awaiting;
            awaiting.spaceID = data.spaceID;
            awaiting.kind = ELedgerKind::eLeafAwaitingPrevious;
            awaiting.key = data.globalID;
            awaiting.detail = neverCame;
            awaiting.name = file.path + file.name;
            const qint64 since = nowMs > 0 ? nowMs : CLedgerSchedule::wallNowMs();
            awaiting.nextLookMs = CLedgerSchedule(awaiting.kind).nextLookAt(0, since);
            ledgerAdd(awaiting, since);
        }
        QV_LOG_DEBUG << "versionID" << versionID;

        bool result = false;
        unsigned int edgeID = 0;
        CDBParentVersionEntry edge;
        edge.setSpaceID(data.spaceID);
        edge.setFileID(file.id);
        edge.setVersionID(versionID);
        edge.setParentID(previousID);
        edge.setFlags(0);
        edge.setDisplayParentID(previousID);
        result = insertParentVersionEntry(edge, edgeID);

        QList<unsigned int> conflictedIDs;
        conflicted = versionConflictsExists(data.spaceID, file.id, conflictedIDs, false);
        const bool flagged = isFileConflicted(data.spaceID, file.id, true);
        if (conflicted && !flagged)
            result = setConflicted(data.spaceID, file.id);
        else if (!conflicted && flagged)
            result = unsetConflicted(data.spaceID, file.id);

        // A branch picks its current version by what every device knows alike; while a local
        // version is pending, it stays current until it comes back numbered.
        if (conflicted && numbering.currentNo > 0) {
            unsigned int winner = 0;
            if (pickConflictWinner(data.spaceID, file.id, winner) && winner != file.currentVersionID) {
                result = setCurrentVersion(data.spaceID, file.id, winner);
                if (repicked && winner != versionID)
                    *repicked = true;
            }
        } else if (makeReceivedVersionCurrent(data.spaceID, file.id, versionID, numbering, repicked)) {
            result = true;
        }
        return result;
    });
}

bool CDBFileSystemAPI::deleteVersionFinally(CEventVersionDeleted *event)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const unsigned int spaceID = event->getSpaceID();
    const QByteArray versionGlobalID = event->getGlobalID().toLatin1();
    const QByteArray deleterID = event->getGlobalCreatorID().toLatin1();
    const bool fromThisDevice = event->getCreatorType() == 6;
    CEventFileInfo *info = event->getFileInfo();
    const QString path = info ? info->getFilePath() : QString();
    const QString name = info ? info->getFileName() : QString();

    return inFileTreeFrame([&]() {
        unsigned int versionID = 0;
        bool deleted = false;
        bool compressed = false;
        bool archived = false;
        if (!globalVersionIDExistsEx(
                spaceID, versionGlobalID, versionID, deleted, compressed, archived, false))
            throwFileSystemError(__FUNCTION__,
                QStringLiteral("Error: File version %1%2 does not exists. [%3]")
                    .arg(path, name, connectionName()),
                "The specified Version does not exist in Database");
        deleteTransferLoadEntry(spaceID, versionGlobalID);
        deleteTransferOutEntry(spaceID, versionGlobalID);
        if (fromThisDevice) {
            deleteNotificationMessageByVersionID(spaceID, versionID);
            addVersionToDelete(spaceID, versionGlobalID, false);
        }
        QByteArray fileGlobalID;
        if (!getGlobalFileIDByVersionID(spaceID, versionID, fileGlobalID))
            throwFileSystemError(__FUNCTION__,
                QStringLiteral("Error: File version %1%2 does not exists. [%3]")
                    .arg(path, name, connectionName()),
                "The specified Version does not exist in Database");
        unsigned int fileID = 0;
        bool isDirectory = false;
        bool isDeleted = false;
        QString filePath;
        QString fileName;
        if (!globalFileIDExistsEx(
                spaceID, fileGlobalID, fileID, isDirectory, isDeleted, filePath, fileName, false))
            throwFileSystemError(__FUNCTION__,
                QStringLiteral("Error: File %1%2 does not exists. [%3]").arg(path, name, connectionName()),
                "File does not exist in Database");
        resetHistoryEntriesByVersionID(spaceID, fileID, versionID);
        QV_LOG_DEBUG << "deleting version finally, space" << spaceID << "version" << versionID;
        setVersionFlags(spaceID, versionID, CDBVersionEntry::cFlagDeleted);
        setVersionTrashTime(spaceID, versionID, QDateTime::currentDateTimeUtc());
        return setVersionDeleterID(spaceID, versionID, deleterID);
    });
}
