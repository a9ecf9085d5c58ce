// The steps the received deletions, undeletions, renames and moves share: the
// look-ups by global id, the name check at a target, the NameConfirmed count
// and the restoring of a trashed file row.
#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "IniFile/CGlobalData.h"

namespace {
// Creator type of the events this program's user interface makes.
const unsigned char cUserInterfaceCreator = 6;
} // namespace

QString CDBFileSystemAPI::SReceivedTreeRow::contentPath() const
{
    return localChangeContentPath(path, name);
}

bool CDBFileSystemAPI::SReceivedTreeRow::isSpaceRoot() const
{
    return path.isEmpty() && name == QLatin1String("/");
}

CDBFileSystemAPI::SReceivedTreePlace CDBFileSystemAPI::receivedTreePlace(AEvent *event)
{
    SReceivedTreePlace place;
    if (const CEventFileInfo *info = event->getFileInfo()) {
        place.path = info->getFilePath();
        place.name = info->getFileName();
    }
    return place;
}

bool CDBFileSystemAPI::findReceivedTreeRow(
    unsigned int spaceID, const QString &globalID, SReceivedTreeRow &row)
{
    // Rows still waiting for their global id carry none: an empty id from an
    // event must not find one of them.
    if (globalID.isEmpty())
        return false;
    return globalFileIDExistsEx(
        spaceID, globalID.toLatin1(), row.localID, row.isDirectory, row.isDeleted, row.path, row.name, true);
}

QHash<QString, CDBFileSystemAPI::SReceivedTreeRow> CDBFileSystemAPI::findReceivedTreeRows(
    unsigned int spaceID, const QStringList &globalIDs, bool trashedOnly)
{
    // A few hundred kilobytes of statement at most, whatever the event lists.
    const int cIDsPerStatement = 1000;
    QHash<QString, SReceivedTreeRow> rows;
    QVariantList ids;
    for (int i = 0; i < globalIDs.size(); ++i) {
        // Rows still waiting for their global id carry none: an empty id finds nothing.
        if (!globalIDs.at(i).isEmpty())
            ids.append(globalIDs.at(i).toLatin1());
        if (ids.isEmpty() || (ids.size() < cIDsPerStatement && i + 1 < globalIDs.size()))
            continue;
        QSqlQuery query;
        if (!executeExpanded(trashedOnly ? getPreparedGetTrashedFileIDFlagsByGlobalIDsForUpdateQuery()
                                         : getPreparedGetFileIDFlagsByGlobalIDsForUpdateQuery(),
                {{QStringLiteral(":fSpaceID"), spaceID}, {QStringLiteral(":fGlobalID"), ids}}, query))
            throwFileSystemError(__FUNCTION__,
                QStringLiteral("Error: listed entries could not be read. [%1]").arg(connectionName()),
                "Listed entries not read");
        ids.clear();
        while (query.next()) {
            const QString globalID = QString::fromLatin1(query.value(4).toByteArray());
            if (rows.contains(globalID))
                throwRowRule(__FUNCTION__, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
                    CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries, CDBAPIErrorCodes::cMultipleEntriesText);
            const unsigned int flags = uintValue(query, 1);
            SReceivedTreeRow row;
            row.localID = uintValue(query, 0);
            row.isDirectory = (flags & CDBFileEntry::cFlagDirectory) != 0;
            row.isDeleted = (flags & CDBFileEntry::cFlagDeleted) != 0;
            row.path = query.value(2).toString();
            row.name = query.value(3).toString();
            rows.insert(globalID, row);
        }
    }
    return rows;
}

bool CDBFileSystemAPI::insertOnce(QSet<QString> &handled, const QString &id)
{
    const int before = handled.size();
    handled.insert(id);
    return handled.size() != before;
}

CDBFileSystemAPI::SReceivedTreeRow CDBFileSystemAPI::requireReceivedTreeFolder(
    const char *function, unsigned int spaceID, const QString &globalID, const QString &eventPath)
{
    SReceivedTreeRow folder;
    if (!findReceivedTreeRow(spaceID, globalID, folder))
        throwFileSystemError(function,
            QStringLiteral("Error: Path %1 does not exists. [%2]").arg(eventPath, connectionName()),
            "Path does not exist in Database");
    requireKind(function, folder.path, folder.name, folder.isDirectory, true);
    return folder;
}

CDBFileSystemAPI::SReceivedTreeRow CDBFileSystemAPI::requireReceivedTreeEntry(const char *function,
    unsigned int spaceID, const QString &globalID, const SReceivedTreePlace &place, bool wantDirectory)
{
    SReceivedTreeRow entry;
    if (!findReceivedTreeRow(spaceID, globalID, entry))
        throwFileSystemError(function,
            QStringLiteral("Error: File %1%2 does not exists. [%3]")
                .arg(place.path, place.name, connectionName()),
            "File does not exist in Database");
    // A file event is never applied to a folder row, nor the reverse.
    requireKind(function, entry.path, entry.name, entry.isDirectory, wantDirectory);
    if (entry.isSpaceRoot())
        throwFileSystemError(function,
            QStringLiteral("Error: Directory %1%2 is the space root. [%3]")
                .arg(entry.path, entry.name, connectionName()),
            "The space root cannot be changed by an event");
    return entry;
}

void CDBFileSystemAPI::requireReceivedTreeNameFree(const char *function, unsigned int spaceID,
    const QString &folderPath, const QString &name, unsigned int ownID)
{
    unsigned int holderID = 0;
    bool holderIsDirectory = false;
    if (!pathExists(spaceID, folderPath, name, holderID, holderIsDirectory, true))
        return;
    // Names compare byte for byte: only the entry's own row (same name) may
    // be found at its target.
    if (holderID == ownID)
        return;
    if (holderIsDirectory)
        throwDirectoryExists(function,
            QStringLiteral("Error: Directory %1%2 already exists. [%3]")
                .arg(folderPath, name, connectionName()));
    throwFileSystemError(function,
        QStringLiteral("Error: File %1%2 already exists. [%3]").arg(folderPath, name, connectionName()),
        "File already exists in Database");
}

bool CDBFileSystemAPI::confirmReceivedTreeName(
    AEvent *event, unsigned int spaceID, unsigned int localID, bool &ran)
{
    ran = false;
    if (event->getCreatorType() == cUserInterfaceCreator) {
        ran = true;
        return recordOwnChange(spaceID, localID, event->getEventTimeStamp());
    }
    // An installation without a device id yet owns no event (an empty
    // creator id in an event matches nothing).
    const QString deviceID = QV2GlobalData()->getGlobalDeviceID();
    if (!deviceID.isEmpty() && event->getGlobalCreatorID() == deviceID) {
        ran = true;
        return settleOwnChange(spaceID, localID, event->getEventTimeStamp());
    }
    return false;
}

bool CDBFileSystemAPI::restoreReceivedTreeFile(const char *function, unsigned int spaceID,
    const SReceivedTreeRow &file, const QString &folderPath, const QString &name)
{
    // A second live row with the same place would make every look-up of it
    // fail; the caller resolves the clash and applies the event again.
    requireReceivedTreeNameFree(function, spaceID, folderPath, name, file.localID);
    CDBFileEntry entry;
    entry.setID(file.localID);
    entry.setSpaceID(spaceID);
    CDBFileEntry target;
    target.setSpaceID(spaceID);
    target.setPath(folderPath);
    target.setName(name);
    const bool moved = folderPath != file.path;
    const bool renamed = name != file.name;
    if (moved && renamed)
        moveAndRenameFileEntry(entry, target, true);
    else if (moved)
        moveFileEntry(entry, target, true);
    else if (renamed)
        renameFileEntry(entry, target, true);
    return untrashFileEntry(file.localID);
}
