#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

namespace {

// The refused text made printable for the message and the log: a NUL
// would cut the message short.
QString printableReceivedText(const QString &text)
{
    QString shown = text;
    shown.replace(QChar(0), QLatin1String("\\0"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

} // namespace

bool CDBFileSystemAPI::isAcceptableReceivedName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool CDBFileSystemAPI::isAcceptableReceivedPath(const QString &path)
{
    if (path == QLatin1String("/"))
        return true;
    if (path.size() < 3 || !path.startsWith(QLatin1Char('/')) || !path.endsWith(QLatin1Char('/')))
        return false;
    const QStringList segments = path.mid(1, path.size() - 2).split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (!isAcceptableReceivedName(segment))
            return false;
    }
    return true;
}

void CDBFileSystemAPI::requireAcceptableReceivedName(const char *function, const QString &name)
{
    if (isAcceptableReceivedName(name))
        return;
    QV_LOG_WARNING << "refused received name" << printableReceivedText(name);
    throwFileSystemError(function,
        QStringLiteral("Error: Name %1 is not acceptable. [%2]")
            .arg(printableReceivedText(name), connectionName()),
        "The received name is not acceptable");
}

void CDBFileSystemAPI::requireAcceptableReceivedPath(const char *function, const QString &path)
{
    if (isAcceptableReceivedPath(path))
        return;
    QV_LOG_WARNING << "refused received path" << printableReceivedText(path);
    throwFileSystemError(function,
        QStringLiteral("Error: Path %1 is not acceptable. [%2]")
            .arg(printableReceivedText(path), connectionName()),
        "The received path is not acceptable");
}

namespace {

QByteArray receivedGlobalID(const QString &globalID)
{
    return globalID.toLatin1();
}

} // namespace

void CDBFileSystemAPI::prepareReceivedCreation(const char *function, const SReceivedEntry &entry,
    bool isDirectory, unsigned int &existingID, QString &targetPath, bool &parentDeleted)
{
    // The parent folder, wherever it lies in this space now.
    unsigned int parentID = 0;
    bool parentIsDirectory = false;
    QString parentPath;
    QString parentName;
    if (!globalFileIDExistsEx(entry.spaceID, entry.parentGlobalID, parentID, parentIsDirectory, parentDeleted,
            parentPath, parentName, true)) {
        if (isDirectory)
            QV_LOG_WARNING << "GlobalParentNotFoundInDB: spaceID, globalParentID" << entry.spaceID
                           << entry.parentGlobalID;
        throwFileSystemError(function,
            QStringLiteral("Error: Path %1 does not exists. [%2]").arg(entry.eventPath, connectionName()),
            "Path does not exist in Database");
    }
    if (!parentIsDirectory)
        throwFileSystemError(function,
            QStringLiteral("Error: Directory %1%2 is a file. [%3]")
                .arg(parentPath, parentName, connectionName()),
            isDirectory ? "File already exists in Database"
                        : "The specified Directory is a File in Database");

    // A global id is recorded once per space, whatever the kind of its row.
    bool knownIsDirectory = false;
    bool knownDeleted = false;
    QString knownPath;
    QString knownName;
    if (globalFileIDExistsEx(entry.spaceID, entry.globalID, existingID, knownIsDirectory, knownDeleted,
            knownPath, knownName, true)) {
        if (knownIsDirectory)
            throwDirectoryExists(function,
                QStringLiteral("Error: Directory %1%2 already exists. [%3]")
                    .arg(knownPath, knownName, connectionName()));
        throwFileSystemError(function,
            QStringLiteral("Error: File %1%2 already exists. [%3]")
                .arg(knownPath, knownName, connectionName()),
            "File already exists in Database");
    }

    targetPath = CPathOperations::concatPath(parentPath, parentName, QString(), false, true);
    if (targetPath != entry.eventPath) {
        QV_LOG_WARNING << (isDirectory ? " ---- Attempt to create Directory ------------- "
                                       : " ---- Attempt to create File ------------- ")
                       << "GlobalFileID:" << QString::fromLatin1(entry.globalID)
                       << "ParentGlobalFileID:" << QString::fromLatin1(entry.parentGlobalID)
                       << "TargetPath(parentDirPath):" << targetPath << "Path(from event):" << entry.eventPath
                       << " ---------------------------------------------- ";
    }

    // A trashed parent takes anything: its content is trashed too.
    if (parentDeleted)
        return;
    unsigned int takenID = 0;
    bool takenIsDirectory = false;
    if (pathExists(entry.spaceID, targetPath, entry.name, takenID, takenIsDirectory, true)) {
        if (takenIsDirectory)
            throwDirectoryExists(function,
                QStringLiteral("Error: Directory %1%2 already exists. [%3]")
                    .arg(targetPath, entry.name, connectionName()));
        throwFileSystemError(function,
            QStringLiteral("Error: File %1%2 already exists. [%3]")
                .arg(targetPath, entry.name, connectionName()),
            "File already exists in Database");
    }
}

bool CDBFileSystemAPI::createDirectory(CEventFolderCreated *event, unsigned int &folderID)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    SReceivedEntry entry;
    // The space whose log delivered the event; a space named inside it is not asked.
    entry.spaceID = event->getSpaceID();
    entry.globalID = receivedGlobalID(event->getGlobalID());
    entry.parentGlobalID = receivedGlobalID(event->getParentGlobalID());
    CEventFileInfo *info = event->getFileInfo();
    entry.eventPath = info ? info->getFilePath() : QString();
    entry.name = info ? info->getFileName() : QString();
    requireAcceptableReceivedName(__FUNCTION__, entry.name);
    const QByteArray creatorID = event->getGlobalCreatorID().toLatin1();
    const QDateTime created = info->getFileTimeStamp();

    return inFileTreeFrame([&]() {
        QString targetPath;
        bool parentDeleted = false;
        SReceivedCreationRows read;
        if (readReceivedCreationRows(entry, true, QByteArray(), read)) {
            targetPath = read.targetPath;
            parentDeleted = read.parent.isDeleted;
        } else {
            prepareReceivedCreation(__FUNCTION__, entry, true, folderID, targetPath, parentDeleted);
        }

        CDBFileEntry row;
        row.setSpaceID(entry.spaceID);
        row.setCreatorID(creatorID);
        row.setName(entry.name);
        row.setPath(targetPath);
        row.setGlobalID(entry.globalID);
        row.setCreated(created);
        if (parentDeleted)
            row.setTrashTime(CQDateTimeConverter::convertQDateTimeToDouble(QDateTime::currentDateTimeUtc()));
        row.setFlags(parentDeleted ? CDBFileEntry::cFlagDirectory | CDBFileEntry::cFlagDeleted
                                   : CDBFileEntry::cFlagDirectory);
        row.setNameConfirmed(0);
        // The mark of a folder row, trashed or not.
        row.setCurrentVersionInFSID(4294967295u);
        const bool inserted = insertFileEntry(row, folderID);
        if (!parentDeleted)
            checkEntryDuplicate(__FUNCTION__, entry.spaceID, targetPath, entry.name, true);
        return inserted;
    });
}

bool CDBFileSystemAPI::createFile(CEventFirstFileCreated *event, unsigned int &fileID)
{
    return createReceivedFile(event, nullptr, nullptr, fileID);
}

bool CDBFileSystemAPI::createFileInGroup(
    CEventFirstFileCreated *event, const SReceivedFileFacts *checked, SReceivedGroupFile &file)
{
    file = SReceivedGroupFile();
    return createReceivedFile(event, checked, &file, file.fileID);
}

bool CDBFileSystemAPI::createReceivedFile(CEventFirstFileCreated *event, const SReceivedFileFacts *checked,
    SReceivedGroupFile *grouped, unsigned int &fileID)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    SReceivedEntry entry;
    entry.spaceID = event->getSpaceID();
    entry.globalID = receivedGlobalID(event->getRelatedFileGlobalID());
    entry.parentGlobalID = receivedGlobalID(event->getParentGlobalID());
    CEventFileInfo *info = event->getFileInfo();
    entry.eventPath = info ? info->getFilePath() : QString();
    entry.name = info ? info->getFileName() : QString();
    requireAcceptableReceivedName(__FUNCTION__, entry.name);
    const SReceivedVersionData version = receivedVersionData(event);

    return inFileTreeFrame([&]() {
        QString targetPath;
        bool parentDeleted = false;
        SReceivedCreationRows read;
        // The caller's locked read of these very rows in this transaction answers the checks when
        // it settles them plainly: a live folder at the event's path, the place free, both ids new.
        const bool settled = checked && checked->locked && checked->fileGlobalID == entry.globalID
            && checked->versionGlobalID == version.globalID && checked->path == entry.eventPath
            && checked->name == entry.name && checked->parent.isDirectory() && !checked->parent.isDeleted()
            && CPathOperations::concatPath(
                   checked->parent.getPath(), checked->parent.getName(), QString(), false, true)
                == entry.eventPath
            && !checked->placeTaken && !checked->versionKnown && !checked->entryKnown;
        if (settled) {
            targetPath = entry.eventPath;
        } else if (readReceivedCreationRows(entry, false, version.globalID, read)) {
            targetPath = read.targetPath;
            parentDeleted = read.parent.isDeleted;
        } else {
            prepareReceivedCreation(__FUNCTION__, entry, false, fileID, targetPath, parentDeleted);
            // The first version's global id must be new too: a second row for it
            // would make every later look-up of that version ambiguous.
            unsigned int knownVersionID = 0;
            if (globalVersionIDExists(entry.spaceID, version.globalID, knownVersionID, true))
                throwFileSystemError(__FUNCTION__,
                    QStringLiteral("Error: File version %1%2 already exists. [%3]")
                        .arg(targetPath, entry.name, connectionName()),
                    "The specified Version already exists in Database");
        }

        CDBFileEntry row;
        row.setSpaceID(entry.spaceID);
        row.setCreatorID(version.creatorID);
        row.setName(entry.name);
        row.setPath(targetPath);
        row.setGlobalID(entry.globalID);
        row.setCreated(info->getFileTimeStamp());
        if (parentDeleted)
            row.setTrashTime(CQDateTimeConverter::convertQDateTimeToDouble(QDateTime::currentDateTimeUtc()));
        row.setFlags(parentDeleted ? uint(CDBFileEntry::cFlagDeleted) : 0u);
        row.setNameConfirmed(0);
        insertFileEntry(row, fileID);
        // In a group the place is read again with the group's other places, at its commit.
        if (!parentDeleted && !grouped)
            checkEntryDuplicate(__FUNCTION__, entry.spaceID, targetPath, entry.name, false);

        // A new file: no other version can share the number.
        unsigned int versionID = 0;
        insertVersionEntry(receivedVersionRow(version, fileID, 1), versionID);
        if (!grouped)
            return setCurrentVersion(entry.spaceID, fileID, versionID);
        grouped->fileID = fileID;
        grouped->versionID = versionID;
        grouped->path = targetPath;
        grouped->name = entry.name;
        grouped->placeChecked = !parentDeleted;
        return true;
    });
}
