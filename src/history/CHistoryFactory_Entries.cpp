// The class-specific half of a history entry: its text, its meta items, the fields a few classes
// replace, and for the error classes whether the entry is new at all.
#include "CHistoryFactory.h"

#include "CHistoryGuard.h"
#include "EventsAndMessages/EventKinds.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/CHistoryText.h"

namespace {

// The names under which new names and paths go into an entry's meta items. Stored entries already
// carry them, so a changed spelling would set new rows apart from old ones.
const QString cNewName = QStringLiteral("newName");
const QString cNewPath = QStringLiteral("newPath");

// Puts the id in double quotes for the log line. The bytes are read as Latin-1, one character per
// byte.
QString quotedFileID(const QByteArray &id)
{
    return QLatin1Char('"') + QString::fromLatin1(id) + QLatin1Char('"');
}

// Fills the template's markers in one pass, so that a value holding "%3" stays as it is.
QString filled(const QString &pattern, const QStringList &values)
{
    // QString::arg gives the first value to the lowest marker number in the pattern, whatever that
    // number is. So "%2 renamed to %3." with {"a.txt", "b.txt"} becomes "a.txt renamed to b.txt.",
    // and no %1 is needed. Three values is the limit: a fourth would be ignored by the default
    // branch, and a pattern needing it would keep its marker.
    switch (values.size()) {
    case 0:
        return pattern;
    case 1:
        return pattern.arg(values.at(0));
    case 2:
        return pattern.arg(values.at(0), values.at(1));
    default:
        return pattern.arg(values.at(0), values.at(1), values.at(2));
    }
}

} // namespace

// Returns false, and leaves `name` as it was, when the look-up finds no row. A failure that
// getFileEntryByGlobalID raises isn't caught here and passes to the caller, which is what
// fileRowNameFallBack builds on.
bool CHistoryFactory::fileRowName(unsigned int spaceID, const QByteArray &fileGlobalID, QString &name)
{
    CDBFileEntry file;
    if (!db()->getFileEntryByGlobalID(spaceID, fileGlobalID, file)) {
        QV_LOG_CRITICAL << "getFileEntryByGlobalID failed! globalFileID: " << quotedFileID(fileGlobalID);
        return false;
    }
    name = file.getName();
    return true;
}

// Tells two outcomes apart for the undelete and recover entries. A look-up that ran and found no
// row gives false, and the entry is given up. A look-up that did not run through gives true with
// an empty name, so the entry is still made, only without the name in its meta item.
bool CHistoryFactory::fileRowNameFallBack(unsigned int spaceID, const QByteArray &fileGlobalID, QString &name)
{
    bool found = true;
    const bool ran
        = historyGuarded("getFileEntryByGlobalID", [&] { found = fileRowName(spaceID, fileGlobalID, name); });
    if (!ran) {
        name.clear();
        return true;
    }
    return found;
}

// Picks the entry kind from the event's class type ID and fills `item` to match. The returned
// value decides what follows: eNotStored ends the call, eStored lets the store go ahead. `work`
// must arrive with its fileGlobalID set and its text still empty, because the text is appended to
// and never reset.
int CHistoryFactory::classEntry(AEvent *event, CHistoryItem &item, SWork &work)
{
    const unsigned int spaceID = event->getSpaceID();
    const EventKinds::EHistoryEntry entry = EventKinds::historyEntry(event->getClassTypeID());
    CEventFileInfo *info = event->getFileInfo();
    // Without file information both strings stay empty. The cases below either keep their template
    // unfilled then or, for a recovered file, look the name up by the file's global id.
    const QString fileName = info ? info->getFileName() : QString();
    const QString filePath = info ? info->getFilePath() : QString();
    const int raw = CHistoryItem::cRawFieldRole;

    // A template filled from the event's file information only when it has some. Stored in its
    // source language: the history window translates it when it shows it (CHistoryText).
    auto setText = [&](const char *pattern, const QStringList &values, bool needsFileInfo = true) {
        const QString source = QString::fromLatin1(pattern);
        // With needsFileInfo set and no file information, the template is stored with its markers,
        // as in "%2 deleted.", instead of with gaps where the names belong. Cases whose values
        // come from the event itself or from the database pass false, so theirs is always filled.
        // Since the text is appended, a second call for the same entry would join both texts.
        work.text += (needsFileInfo && !info) ? source : filled(source, values);
        item.setData(work.text, Qt::DisplayRole, 0);
    };
    auto addMeta
        = [&](const QString &name, const QString &value) { item.addMetaItem(CHistoryMetaItem(name, value)); };
    // Files and folders share the texts and metas of a rename and a move.
    auto renamedEntry = [&](const QString &newName) {
        setText("%2 renamed to %3.", {fileName, newName});
        addMeta(cNewName, newName);
        return int(eStored);
    };
    auto movedEntry = [&](const QString &newPath) {
        setText("%2 moved to %3.", {fileName, newPath});
        addMeta(cNewPath, newPath);
        return int(eStored);
    };
    auto movedAndRenamedEntry = [&](const QString &newPath, const QString &newName) {
        setText("%2 moved to %3 and renamed to %4.", {fileName, newPath, newName});
        addMeta(cNewName, newName);
        addMeta(cNewPath, newPath);
        return int(eStored);
    };

    using E = EventKinds::EHistoryEntry;
    // The static_casts in these cases check nothing at run time. They rely on the class type ID
    // that chose the case belonging to an event of exactly that class, so a new kind has to be
    // mapped with the class its case reads; fitsEntry is the test for this.
    switch (entry) {
    case E::eFileDeleted:
    case E::eFolderDeleted:
        setText("%2 deleted.", {fileName});
        return eStored;
    case E::eFileDeletedFinally:
        setText("%2 deleted finally.", {fileName});
        return eStored;
    case E::eVersionDeleted:
        setText("%2 : Version deleted.", {fileName});
        return eStored;
    case E::eFileRenamed:
        return renamedEntry(static_cast<CEventFileRenamed *>(event)->getNewFileName());
    case E::eFolderRenamed:
        return renamedEntry(static_cast<CEventFolderRenamed *>(event)->getNewFileName());
    case E::eFileMoved:
        return movedEntry(static_cast<CEventFileMoved *>(event)->getNewPath());
    case E::eFolderMoved:
        return movedEntry(static_cast<CEventFolderMoved *>(event)->getNewPath());
    case E::eFileMovedAndRenamed: {
        auto *moved = static_cast<CEventFileMovedAndRenamed *>(event);
        return movedAndRenamedEntry(moved->getNewPath(), moved->getNewName());
    }
    case E::eFolderMovedAndRenamed: {
        auto *moved = static_cast<CEventFolderMovedAndRenamed *>(event);
        return movedAndRenamedEntry(moved->getNewPath(), moved->getNewName());
    }
    case E::eFolderCreated:
        setText("%2 created.", {fileName});
        // Without file information there is no path to record.
        if (info)
            addMeta(cNewName, filePath + fileName);
        return eStored;
    case E::eFileUndeleted: {
        auto *undeleted = static_cast<CEventFileUndeleted *>(event);
        const QString newPath = undeleted->getNewPath();
        QString newName = undeleted->getNewName();
        // The text is built before the look-up below, so it shows the name as the event gave it.
        // With path "/docs/" and no new name it reads "a.txt undeleted to /docs/.", while the meta
        // item gets the name found in the file row.
        setText("%2 undeleted to %3%4.", {fileName, newPath, newName});
        addMeta(cNewPath, newPath);
        if (newName.isEmpty() && !fileRowNameFallBack(spaceID, work.fileGlobalID, newName))
            return eNotStored;
        addMeta(cNewName, newName);
        return eStored;
    }
    case E::eFileRecoveredFromTrash: {
        setText("%2 recovered to %3%4.", {fileName, filePath, fileName});
        addMeta(cNewPath, filePath);
        QString newName = fileName;
        // The name is empty when the event has no file information or carries no name; only then
        // is the database asked.
        if (newName.isEmpty() && !fileRowNameFallBack(spaceID, work.fileGlobalID, newName))
            return eNotStored;
        addMeta(cNewName, newName);
        return eStored;
    }
    case E::eMemberJoined:
        setText("%1 joined.", {static_cast<CEventsUser *>(event)->getUserName()}, false);
        return eStored;
    case E::eMemberLeaves:
        setText("%1 leaves.", {static_cast<CEventsUser *>(event)->getUserName()}, false);
        return eStored;
    case E::eMemberRightsChanged:
        setText("%1 : Rights changed.", {static_cast<CEventsUser *>(event)->getUserName()}, false);
        return eStored;
    case E::eMemberDataChanged:
        setText("%1 : Data changed.", {static_cast<CEventsUser *>(event)->getUserName()}, false);
        return eStored;
    case E::eMemberKicked:
        setText("%1 kicked.", {static_cast<CEventUserKicked *>(event)->getToKickUserName()}, false);
        return eStored;
    case E::eMemberInvited: {
        auto *invite = static_cast<CEventUserInvite *>(event);
        const QString name = invite->getToInviteUserName();
        // An invited person may have no user name yet, so the e-mail address stands in for it.
        setText("%1 invited.", {name.isEmpty() ? invite->getToInviteUserEmail() : name}, false);
        return eStored;
    }
    case E::eVersionMetaCreated:
    case E::eVersionResolvingConflict:
    case E::eVersionConflictIgnored:
    case E::eBlobDownloaded:
    case E::eBlobUploaded: {
        QString name = work.fileName;
        // The name may have been read together with the version already; the order of the test
        // then saves a second look-up. Otherwise the file row must exist, or there is no entry. A
        // raised failure is not softened here as it is for undeleted files.
        if (!work.fileRowRead && !fileRowName(spaceID, work.fileGlobalID, name))
            return eNotStored;
        if (entry == E::eVersionMetaCreated) {
            auto *meta = static_cast<CEventVersionNewMeta *>(event);
            // A comment's value becomes part of the visible text, on its own line. Other metas are
            // only mentioned, without name or value.
            if (meta->getName() == QLatin1String(C_VERSION_META_NAME_COMMENT))
                setText("%2\nNew Comment:\n%3", {name, meta->getValue()}, false);
            else
                setText("%2 : Version Meta created.", {name}, false);
        } else if (entry == E::eVersionResolvingConflict) {
            setText("%2 : New version created resolving conflict.", {name}, false);
        } else if (entry == E::eVersionConflictIgnored) {
            setText("%2 : Version conflict ignored.", {name}, false);
        } else {
            setText("%2", {name}, false);
        }
        return eStored;
    }
    case E::eBlobError: {
        // The dash replaces the creator fields, since an error has no member as its creator.
        item.setData(QStringLiteral("-"), raw, CHistoryItem::eRawCreatorID);
        item.setData(QStringLiteral("-"), raw, CHistoryItem::eRawCreatorName);
        const QString message = static_cast<CEventsError *>(event)->getErrorMessage();
        // A blob given up before that came sound after all is good news, told as such.
        if (CHistoryText::isArrivedAfterAll(message)) {
            // The type changes along with the text, so that the entry is not kept and shown as an
            // error.
            item.setData(CHistoryItem::cArrivedAfterAllType, raw, CHistoryItem::eRawHistoryType);
            // A received change given up before and taken in after all, or a blob.
            setText(message == CHistoryText::source(CHistoryText::cCameAfterAll)
                    ? CHistoryText::cChangeArrivedPattern
                    : CHistoryText::cBlobArrivedPattern,
                {fileName}, false);
            return eStored;
        }
        // The error text is filled whether or not the event has file information.
        setText("File Error: %1 %2", {fileName, message}, false);
        return eStored;
    }
    case E::eEventSkipped: {
        const QString message = static_cast<CEventsError *>(event)->getErrorMessage();
        // This type only steers the duplicate look-up below. The arrived-after-all branch changes
        // it together with the item's own type; if the two drifted apart, the look-up would search
        // among entries of another type.
        quint32 type = 57;
        if (CHistoryText::isArrivedAfterAll(message)) {
            // A received message given up before and read sound after all: its own words.
            type = CHistoryItem::cArrivedAfterAllType;
            item.setData(type, raw, CHistoryItem::eRawHistoryType);
            work.text += message;
            item.setData(work.text, Qt::DisplayRole, 0);
        } else if (CHistoryText::isDepotAway(message)) {
            // A depot away for a cause: its own words, one line every spell (the same words come
            // again with the next spell).
            work.text += message;
            item.setData(work.text, Qt::DisplayRole, 0);
            // Returns ahead of the duplicate look-up, which would otherwise suppress the repeated
            // line of a later spell.
            return eStored;
        } else {
            setText("Synchronization Error: %1", {message}, false);
        }
        // Compares the finished text, prefix included: message "x" is searched as "Synchronization
        // Error: x". A change to the prefix would make old entries count as different.
        if (db()->historyMetaExists(spaceID, type, QStringLiteral("MsgTxt"), work.text))
            return eNotStored;
        return eStored;
    }
    case E::eSpaceDeleted: {
        auto *deleted = static_cast<CEventSpaceDeleteSpace *>(event);
        item.setData(QStringLiteral("-"), raw, CHistoryItem::eRawCreatorID);
        item.setData(deleted->getUserName(), raw, CHistoryItem::eRawCreatorName);
        work.text += deleted->getDeleteMessage();
        item.setData(work.text, Qt::DisplayRole, 0);
        return eStored;
    }
    case E::eSpaceError:
        return spaceErrorEntry(event, item, work);
    case E::eVersionCreated:
    case E::eFileCreated:
        // No text.
        return eStored;
    case E::eFileModified:
    case E::eNone:
        // Not recorded: the look-up refused them before.
        return eStored;
    }
    // Reached only by a value that matches no case, as every case above returns.
    return eStored;
}

// Space errors are recorded as changes of state. A space meta row remembers that an error is
// present: a new error inserts the row and is stored, a repeated one finds it and is not, and the
// end of the error deletes it and is stored once. The row is written through the same access
// object as the look-ups.
int CHistoryFactory::spaceErrorEntry(AEvent *event, CHistoryItem &item, SWork &work)
{
    auto *error = static_cast<CEventSpaceErrorSpace *>(event);
    const unsigned int spaceID = event->getSpaceID();
    const int raw = CHistoryItem::cRawFieldRole;
    item.setData(QStringLiteral("-"), raw, CHistoryItem::eRawCreatorID);
    item.setData(QStringLiteral("-"), raw, CHistoryItem::eRawCreatorName);

    // One record serves the tests, the insert and the delete, so all of them speak of the same
    // space, name and type.
    CDBSpaceMetaEntry state;
    state.setID(0);
    state.setSpaceID(spaceID);
    state.setName(error->getName().toLatin1());
    state.setType(error->getType().toLatin1());
    // The round trip through Latin-1 drops what that encoding cannot hold, before the value is
    // either compared or inserted, so both see the same form.
    state.setValue(QString::fromLatin1(error->getValue().toLatin1()));

    if (error->getType() == QLatin1String("QV2_ERROR_FS")) {
        work.text += QStringLiteral("File Error: %1").arg(error->getErrorMessage());
        item.setData(work.text, Qt::DisplayRole, 0);
        item.addMetaItem(CHistoryMetaItem(error->getType(), error->getName()));
        if (error->getResolved()) {
            // The error has ended: its rows go, so that it is recorded again when it comes back.
            if (!db()->spaceMetaExists(state))
                return eNotStored;
            db()->deleteSpaceMetaByName(state);
            return eStored;
        }
        if (db()->spaceMetaEntryValueExists(state))
            return eNotStored;
        db()->insertSpaceMeta(state);
        if (db()->fsErrorMsgTextExistsInHistory(
                spaceID, 54, error->getType(), error->getName(), QStringLiteral("MsgTxt"), work.text))
            return eNotStored;
        return eStored;
    }

    bool isNumber = false;
    // Text that is not a decimal number counts as 0: "abc" gets the "Space Error: " prefix and is
    // handled as a present error. A 2 is also a present error, but shows the message alone.
    int value = error->getValue().toInt(&isNumber, 10);
    if (!isNumber)
        value = 0;
    if (value == 0)
        work.text += QStringLiteral("Space Error: %1").arg(error->getErrorMessage());
    else
        work.text += error->getErrorMessage();
    item.setData(work.text, Qt::DisplayRole, 0);
    const bool exists = db()->spaceMetaExists(state);
    // The value 1 reports the end of the error. It is stored only when a row shows that the error
    // was recorded before; an end without a known beginning gives no entry.
    if (value == 1) {
        if (!exists)
            return eNotStored;
        db()->deleteSpaceMetaByName(state);
        return eStored;
    }
    if (exists)
        return eNotStored;
    // From here on the same error finds this row and gives no further entry until its end removes
    // it.
    db()->insertSpaceMeta(state);
    return eStored;
}
