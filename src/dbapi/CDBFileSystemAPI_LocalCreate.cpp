#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

#include <atomic>
#include <memory>

namespace {

// What a live folder row carries in CurrentVersionInFSID.
const unsigned int cFolderMark = 4294967295u;

} // namespace

void CDBFileSystemAPI::throwLocalCreatePathError(
    const char *function, const QString &path, const QString &name)
{
    throwFileSystemError(function,
        QStringLiteral("Error creating path %1%2. [%3]").arg(path, name, connectionName()),
        "The specified File is a Directory in Database");
}

void CDBFileSystemAPI::throwLocalSplitError(const char *function, const QString &path)
{
    throwFileSystemError(
        function, QStringLiteral("Error splitting path %1. [%2]").arg(path, connectionName()), nullptr);
}

bool CDBFileSystemAPI::localContainingFolder(const char *function, unsigned int spaceID, const QString &path,
    unsigned int &parentID, QString &parentPath, QString &parentName)
{
    if (!CPathOperations::splitPath(path, parentPath, parentName, false, true))
        throwLocalSplitError(function, path);
    return directoryExists(spaceID, parentPath, parentName, parentID, true);
}

unsigned int CDBFileSystemAPI::insertLocalFolderRow(const char *function, unsigned int spaceID,
    const QString &path, const QString &name, unsigned long long fsID, const QByteArray &creatorID,
    const QDateTime &created)
{
    CDBFileEntry row;
    row.setSpaceID(spaceID);
    row.setCreatorID(creatorID);
    row.setName(name);
    row.setPath(path);
    row.setFSID(fsID);
    row.setCreated(created);
    row.setFlags(CDBFileEntry::cFlagDirectory);
    row.setNameConfirmed(1);
    row.setCurrentVersionInFSID(cFolderMark);
    unsigned int folderID = 0;
    // A statement that reports failure without raising still fails the
    // recording: a folder is never left out silently.
    if (!insertFileEntry(row, folderID) || folderID == 0)
        throwLocalCreatePathError(function, path, name);
    checkEntryDuplicate(function, spaceID, path, name, true);
    return folderID;
}

void CDBFileSystemAPI::queueLocalFolderCreated(const char *function, unsigned int spaceID,
    const QString &path, const QString &name, unsigned int folderID, unsigned int parentID,
    const QByteArray &creatorID, const QDateTime &created, QList<AEvent *> &events)
{
    std::unique_ptr<CEventFolderCreated, IGuardedEmit::Releaser> event(new CEventFolderCreated());
    fillLocalChangeEvent(event.get(), spaceID, folderID, parentID, path, name, creatorID)
        ->setFileTimeStamp(created);
    // The creation counts as the folder's first own change until it is read back.
    addOwnChangeRow(spaceID, folderID, event->getEventTimeStamp());
    if (!queueOutgoingEvent(spaceID, event.get()))
        throwLocalCreatePathError(function, path, name);
    events.append(event.release());
}

bool CDBFileSystemAPI::createDirectory(unsigned int spaceID, const QString &path, const QString &name,
    unsigned long long fsID, const QByteArray &creatorID, const QDateTime &created, QList<AEvent *> &events,
    bool force)
{
    // The lambda's own name is no operation's: name this one.
    const char *const function = "createDirectory";
    return inFileTreeFrame(events, [&] {
        unsigned int existingID = 0;
        if (directoryExists(spaceID, path, name, existingID, true))
            throwDirectoryExists(function,
                QStringLiteral("Error: Directory %1%2 already exists. [%3]")
                    .arg(path, name, connectionName()));
        unsigned int parentID = 0;
        QString parentPath;
        QString parentName;
        if (!localContainingFolder(function, spaceID, path, parentID, parentPath, parentName)) {
            if (!force)
                throwLocalCreatePathError(function, path, name);
            QV_LOG_IN(function, QtWarningMsg) << "forcing creation in" << parentPath << "for:" << parentName;
            QStringList chainPaths;
            QStringList chainNames;
            if (!CPathOperations::generateScatteredPathHierarchy(path, chainPaths, chainNames, false, true))
                throwLocalSplitError(function, path);
            for (int i = 0; i < chainPaths.size(); ++i) {
                unsigned int ancestorID = 0;
                if (directoryExists(spaceID, chainPaths.at(i), chainNames.at(i), ancestorID, true))
                    continue;
                if (!createDirectoryHelper(
                        spaceID, chainPaths.at(i), chainNames.at(i), creatorID, created, events))
                    throwLocalCreatePathError(function, chainPaths.at(i), chainNames.at(i));
            }
            if (!directoryExists(spaceID, parentPath, parentName, parentID, true))
                throwLocalCreatePathError(function, path, name);
        }
        const unsigned int folderID
            = insertLocalFolderRow(function, spaceID, path, name, fsID, creatorID, created);
        queueLocalFolderCreated(
            function, spaceID, path, name, folderID, parentID, creatorID, created, events);
        return true;
    });
}

bool CDBFileSystemAPI::createDirectoryHelper(unsigned int spaceID, const QString &path, const QString &name,
    const QByteArray &creatorID, const QDateTime &created, QList<AEvent *> &events)
{
    try {
        if (path.isEmpty() && name == QLatin1String("/"))
            throwFileSystemError(__FUNCTION__,
                QStringLiteral("Error: Space root for space with localID %1 does not exist. [%2]")
                    .arg(spaceID)
                    .arg(connectionName()),
                "Space Root does not exist in Database");
        unsigned int parentID = 0;
        QString parentPath;
        QString parentName;
        if (!localContainingFolder(__FUNCTION__, spaceID, path, parentID, parentPath, parentName))
            throwLocalCreatePathError(__FUNCTION__, path, name);
        const unsigned int folderID
            = insertLocalFolderRow(__FUNCTION__, spaceID, path, name, 0, creatorID, created);
        queueLocalFolderCreated(
            __FUNCTION__, spaceID, path, name, folderID, parentID, creatorID, created, events);
        return true;
    } catch (...) {
        // No events of a failed recording reach anyone; the owner of the
        // transaction rolls back.
        discardEvents(events);
        throw;
    }
}

bool CDBFileSystemAPI::createFile(unsigned int spaceID, const QString &path, const QString &name,
    unsigned long long fsID, const QByteArray &creatorID, const QDateTime &created, const QDateTime &modified,
    long long size, QList<AEvent *> &events, bool force, unsigned int *containingFolderID)
{
    // The lambda's own name is no operation's: name this one.
    const char *const function = "createFile";
    return inFileTreeFrame(events, [&] {
        unsigned int existingID = 0;
        if (fileExists(spaceID, path, name, existingID, true))
            throwFileSystemError(function,
                QStringLiteral("Error: File %1%2 already exists. [%3]").arg(path, name, connectionName()),
                "File already exists in Database");
        unsigned int parentID = containingFolderID ? *containingFolderID : 0;
        QString parentPath;
        QString parentName;
        if (parentID == 0
            && !localContainingFolder(function, spaceID, path, parentID, parentPath, parentName)) {
            if (!force)
                throwLocalCreatePathError(function, path, name);
            QV_LOG_IN(function, QtWarningMsg) << "forcing creation in" << parentPath << "for:" << parentName;
            // The list is still empty here: the folder events go first.
            if (!createDirectory(spaceID, parentPath, parentName, 0, creatorID, created, events, true))
                throwLocalCreatePathError(function, path, name);
            if (!directoryExists(spaceID, parentPath, parentName, parentID, true))
                throwLocalCreatePathError(function, path, name);
        }
        if (containingFolderID)
            *containingFolderID = parentID;

        CDBFileEntry row;
        row.setSpaceID(spaceID);
        row.setCreatorID(creatorID);
        row.setName(name);
        row.setPath(path);
        row.setFSID(fsID);
        row.setCreated(created);
        row.setFlags(0);
        row.setNameConfirmed(1);
        unsigned int fileID = 0;
        if (!insertFileEntry(row, fileID) || fileID == 0)
            throwLocalCreatePathError(function, path, name);
        checkEntryDuplicate(function, spaceID, path, name, false);

        const QDateTime now = QDateTime::currentDateTimeUtc();
        CDBVersionEntry version;
        version.setSpaceID(spaceID);
        version.setFileID(fileID);
        version.setCreatorID(creatorID);
        version.setCreated(modified);
        version.setSize(size);
        version.setVersionNo(-1);
        version.setFlags(CDBVersionEntry::cFlagCompressed);
        version.setAddedToSpace(now);
        unsigned int versionID = 0;
        insertVersionEntry(version, versionID);
        const bool result = setCurrentVersions(spaceID, fileID, versionID);

        std::unique_ptr<CEventFirstFileCreated, IGuardedEmit::Releaser> event(new CEventFirstFileCreated());
        event->setEventTimeStamp(now);
        // The creation counts as the file's first own change until it is read back.
        addOwnChangeRow(spaceID, fileID, now);
        event->setRelatedVersionLocalID(versionID);
        CEventFileInfo *info
            = fillLocalChangeEvent(event.get(), spaceID, fileID, parentID, path, name, creatorID);
        info->setFileTimeStamp(created);
        info->setModificationTimeStamp(modified);
        info->setFileSize(size);
        info->setCompressed(true);
        event->setEventID(0);
        events.append(event.release());
        return result;
    });
}
