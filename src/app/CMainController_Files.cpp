// What the user does to files, folders and versions in the main window: each request is checked
// by the action validator, asks the user where a dialog is needed and becomes one command to the
// event generator (or a request to the core). Nothing here changes the folder or the database.
#include "CMainController.h"

#include "gui/dialogs/CModalPrompt.h"

#include "EventsAndMessages/CEventVersionNewMeta.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CUserModelController.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionMetaEntry.h"
#include "dbapi/CDeviceEntry.h"
#include "dbapi/CFileEntry.h"
#include "dbapi/CSpaceEntry.h"
#include "dbapi/CVersionEntry.h"
#include "gui/dialogs/CDialogDeleteSpace.h"
#include "gui/dialogs/CDialogSolveConflict.h"
#include "gui/forms/SideWindowHistoryInfo.h"
#include "spaceFacts/CActionValidator.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"

#include <QMessageBox>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Releases the version records of a read whatever happens after it.
struct SVersionRecords
{
    // These pointers are owned. Whatever is still in the list when the struct goes out of scope is
    // deleted, so a record that must outlive the read has to be taken out of the list first, as
    // onSelectedVForSolveConflict does.
    QList<CVersionEntry *> list;
    ~SVersionRecords() { qDeleteAll(list); }
};

} // namespace

// ---- Files and folders --------------------------------------------------------------------------

void CMainController::onRenameFile(quint32 spaceID, quint32 fID, quint32 parentFID, QString name)
{
    // The right is checked before the dialog, so nobody is asked for a new name that could not be
    // used.
    if (!isAllowed(CActionValidator::ACTION_MODIFY_FILE, spaceID, fID, "rename file"))
        return;
    QString newName;
    // The fourth argument tells a file (0) from a folder (1, see onRenameDirectory). Any result
    // other than 1 ends the request with nothing emitted.
    if (runRenameDialog(spaceID, parentFID, name, 0, newName) != 1)
        return;
    emit doGenerateRenameFile(spaceID, fID, parentFID, newName);
    // This signal carries the name without any id, so its receiver has to know by itself which
    // entry was selected.
    emit doRenameSelected(newName);
}

void CMainController::onRenameDirectory(quint32 spaceID, quint32 fID, quint32 parentFID, QString name)
{
    // Folders are renamed, moved and trashed under the same right as files, ACTION_MODIFY_FILE.
    if (!isAllowed(CActionValidator::ACTION_MODIFY_FILE, spaceID, fID, "rename folder"))
        return;
    QString newName;
    if (runRenameDialog(spaceID, parentFID, name, 1, newName) != 1)
        return;
    emit doGenerateRenameDirectory(spaceID, fID, parentFID, newName);
    emit doRenameSelected(newName);
}

void CMainController::onCreateNewDirectory(quint32 spaceID, quint32 targetParentFID)
{
    // The new folder has no id yet, so the right is checked on the parent that will hold it.
    if (!isAllowed(CActionValidator::ACTION_FILE_CREATE_FOLDER, spaceID, targetParentFID, "new folder"))
        return;
    QString name;
    if (runNewFolderDialog(spaceID, targetParentFID, name) != 1)
        return;
    emit doGenerateCreateNewDirectory(spaceID, targetParentFID, name);
}

void CMainController::onMoveFileInternal(quint32 sourceSpaceID, quint32 sourceID, quint32 sourceParentID,
    quint32 targetSpaceID, quint32 targetFolderID, QString targetPath)
{
    // A move stays inside its space: a folder id of another space would name an unrelated folder here.
    if (targetSpaceID != sourceSpaceID) {
        QV_LOG_WARNING << "move into another space refused:" << sourceSpaceID << "->" << targetSpaceID;
        return;
    }
    // Both spaces are equal from here on, which is why the command below needs just one space id.
    if (!isAllowed(CActionValidator::ACTION_MODIFY_FILE, sourceSpaceID, sourceID, "move file"))
        return;
    // The flag can only stop a move for a name that was found. If the file has no record, it stays
    // false and the command goes out.
    bool nameTaken = false;
    guarded("check the target folder", [&] {
        // The caller owns the entry returned, hence the unique_ptr. The return below leaves the
        // lambda, not the slot.
        std::unique_ptr<CFileEntry> file(dataBase()->getFileByID(sourceSpaceID, sourceID));
        if (!file)
            return;
        QList<QString> names;
        dataBase()->getPathEntryNames(0, targetSpaceID, targetPath, names);
        // The comparison is case-sensitive: moving a.txt into a folder that lists a.txt is stopped
        // here, while a listed A.txt does not count as the same name.
        nameTaken = names.contains(file->getName());
    });
    if (nameTaken) {
        QV_LOG_DEBUG << "move not requested, the target folder holds the name already:" << targetPath;
        return;
    }
    emit doGenerateMoveFile(sourceSpaceID, sourceID, sourceParentID, targetFolderID);
}

// Unlike onMoveFileInternal this takes no target path and compares no names; space and right are
// the two conditions for the command.
void CMainController::onMoveFolderInternal(quint32 sourceSpaceID, quint32 sourceID, quint32 sourceParentID,
    quint32 targetSpaceID, quint32 targetFolderID)
{
    if (targetSpaceID != sourceSpaceID) {
        QV_LOG_WARNING << "folder move into another space refused:" << sourceSpaceID << "->" << targetSpaceID;
        return;
    }
    if (!isAllowed(CActionValidator::ACTION_MODIFY_FILE, sourceSpaceID, sourceID, "move folder"))
        return;
    emit doGenerateMoveDirectory(sourceSpaceID, sourceID, sourceParentID, targetFolderID);
}

// The slot receives the parent before the item, but the signal takes the item before the parent.
// Both are quint32, so swapped arguments would compile without a word; the same holds for the next
// two slots.
void CMainController::onDeleteFile(quint32 sourceSpaceID, quint32 sourceParentID, quint32 toDeleteID)
{
    if (isAllowed(CActionValidator::ACTION_MODIFY_FILE, sourceSpaceID, toDeleteID, "trash file"))
        emit doGenerateTrashFile(sourceSpaceID, toDeleteID, sourceParentID);
}

void CMainController::onDeleteFolder(quint32 sourceSpaceID, quint32 sourceParentID, quint32 toDeleteID)
{
    if (isAllowed(CActionValidator::ACTION_MODIFY_FILE, sourceSpaceID, toDeleteID, "trash folder"))
        emit doGenerateTrashDirectory(sourceSpaceID, toDeleteID, sourceParentID);
}

void CMainController::onDeleteFileLocally(quint32 sourceSpaceID, quint32 sourceParentID, quint32 toDeleteID)
{
    // Deleting locally has an action of its own in the validator, so it can be allowed or refused
    // independently of trashing, which asks for ACTION_MODIFY_FILE.
    if (isAllowed(CActionValidator::ACTION_FILE_DELETE_LOCALLY, sourceSpaceID, toDeleteID, "delete locally"))
        emit doGenerateDeleteFileLocally(sourceSpaceID, toDeleteID, sourceParentID);
}

void CMainController::onDeleteFileFinally(quint32 sourceSpaceID, quint32 toDeleteID)
{
    if (!isAllowed(CActionValidator::ACTION_DELETE_FINALLY, sourceSpaceID, toDeleteID, "delete finally"))
        return;
    // Both signals are sent for one request and share the same check. The slot is given no parent
    // folder, so the command below gets 0 as its third argument.
    emit doDeleteFileFinally(sourceSpaceID, toDeleteID);
    emit doGenerateDeleteFile(sourceSpaceID, toDeleteID, 0);
}

void CMainController::onUnDeleteFile(quint32 sourceSpaceID, quint32 toUnDeleteID, quint32 sourceParentID,
    quint32 targetSpaceID, quint32 targetFolderID, QString newFileName)
{
    // A file is restored within its own space; a folder id of another space is refused, not reused.
    if (targetSpaceID != sourceSpaceID) {
        QV_LOG_WARNING << "restore into another space refused:" << sourceSpaceID << "->" << targetSpaceID;
        return;
    }
    // Target folder and new name both come from the caller and are passed on as they are, so a
    // file can return to another folder or under another name without a dialog here.
    if (isAllowed(CActionValidator::ACTION_MODIFY_FILE, sourceSpaceID, toUnDeleteID, "restore file"))
        emit doGenerateUntrashFile(sourceSpaceID, toUnDeleteID, sourceParentID, targetFolderID, newFileName);
}

void CMainController::onEmptyTrashFiles(quint32 spaceID)
{
    // File id 0 is passed because the request concerns the trash of the whole space and not a
    // single file.
    if (!isAllowed(CActionValidator::ACTION_DELETE_FINALLY, spaceID, 0, "empty trash"))
        return;
    // The space name is free text, so it is escaped: angle brackets in it must not be taken for
    // markup by a box that shows rich text.
    const int answer = messageBox(QMessageBox::Question, tr("Papierkorb leeren"),
        tr("Sollen alle Dateien im Papierkorb des Space %1 endgueltig geloescht werden?")
            .arg(spaceName(spaceID).toHtmlEscaped()),
        int(QMessageBox::Ok | QMessageBox::Cancel));
    if (answer != QMessageBox::Ok) {
        // The tree cleared its trash node before asking: it reads the trash again.
        if (m_FileModelController)
            m_FileModelController->onUpdateSpace(spaceID);
        return;
    }
    QList<quint32> ids;
    const bool read = guarded("getAllDeletedFiles", [&] {
        QList<unsigned int> found;
        // A false return is turned into an exception so that guarded reports both kinds of failure
        // the same way, through read.
        if (!dataBase()->getAllDeletedFiles(spaceID, found))
            throw std::runtime_error("the trash could not be read");
        // Reached only after a successful read, so ids holds either the complete result or
        // nothing.
        ids = found;
    });
    // A trash that could not be read is not emptied: an empty list would only hide the failure.
    if (!read) {
        if (m_FileModelController)
            m_FileModelController->onUpdateSpace(spaceID);
        return;
    }
    // Each file gets its own guarded call: a failure while looking up one file neither skips the
    // remaining files nor stops the delete command after the loop.
    for (quint32 fileID : qAsConst(ids)) {
        guarded("onEmptyTrashFiles", [&] {
            // This entry is a search pattern. Space, file, name and type are filled in; the
            // version id is left unset and taken from the rows that come back, one unpublish
            // request for each.
            CDBVersionMetaEntry probe;
            probe.setSpaceID(spaceID);
            probe.setFileID(fileID);
            probe.setName(QByteArray(C_VERSION_META_NAME_PUBLISH));
            probe.setType(QByteArray(C_VERSION_META_TYPE_QV));
            QList<CDBVersionMetaEntry> published;
            dataBase()->getPublishedVersionMetaEntryByFileAndSpaceID(probe, published);
            for (const CDBVersionMetaEntry &row : qAsConst(published))
                emit doUnPublishVersion(
                    row.getSpaceID(), row.getVersionID(), row.getFileID(), QString(), true);
        });
    }
    // Emitted after the loop, so the unpublish requests go out before the command that deletes the
    // files. An empty trash that was read successfully still sends both signals, with an empty
    // list.
    emit doGenerateDeleteTrash(spaceID, ids);
    emit doEmptyTrashFiles(spaceID, ids);
}

void CMainController::onDeleteDlgResult(
    quint32 spaceID, quint32 msgID, quint32 invID, bool deleteFromDb, bool deleteFromFS)
{
    // deleteFromFS has an effect only together with deleteFromDb: without the latter no signal is
    // sent and just the dialog is cleaned up.
    Q_UNUSED(msgID)
    if (deleteFromDb)
        emit doSpaceDeletedOnServer(spaceID, deleteFromFS, true);
    // take removes the entry and yields null for an unknown id, so a second result for the same
    // invitation finds nothing to delete. deleteLater is used because the dialog may still be
    // running the code that delivered this result.
    if (CDialogDeleteSpace *dialog = m_SpaceDeletedDialogs.take(invID))
        dialog->deleteLater();
}

// ---- Versions -----------------------------------------------------------------------------------

void CMainController::onSelectedVForCurrent(quint32 spaceID, quint32 versionID, quint32 fileID)
{
    if (!isAllowed(CActionValidator::ACTION_MODIFY_FILE, spaceID, fileID, "make version current"))
        return;
    QList<quint32> conflicted;
    // The list stays empty both for a file without conflicts and for a failed lookup; read tells
    // the two apart.
    const bool read = guarded("isFileConflicted", [&] {
        if (dataBase()->isFileConflicted(spaceID, fileID, false)) {
            QList<unsigned int> ids;
            dataBase()->versionConflictsExists(spaceID, fileID, ids, false);
            conflicted = ids;
        } else {
            QV_LOG_DEBUG << "no conflicts before make version current:" << spaceID << fileID << versionID;
        }
    });
    // Without conflicts the command is sent with an empty list. After a failed lookup nothing is
    // sent, as the empty list would then claim that there is no conflict.
    if (read)
        emit doGenerateVersionMakeCurrent(spaceID, fileID, conflicted, versionID);
}

void CMainController::onSelectedVForDelete(quint32 spaceID, quint32 versionID, quint32 fileID)
{
    if (!isAllowed(CActionValidator::ACTION_MODIFY_FILE, spaceID, fileID, "delete version"))
        return;
    CSpaceEntry space;
    CExternalSpaceController::instance()->getSpaceEntryCopy(spaceID, space);
    // The limit is inclusive: a space whose version equals cVersionDeleteWarningUpTo still asks,
    // and the first higher version sends the command without a question.
    if (space.getSpaceVersion() <= cVersionDeleteWarningUpTo) {
        const int answer = messageBox(QMessageBox::Information, tr("Vorsicht"),
            tr("Wenn Sie diese Aktion ausfuehren koennten andere Mitglieder in diesem Space gezwungen sein "
               "ein "
               "Update durchzufuehren!\nMoechten Sie die Aktion trotzdem durchfuehren?"),
            int(QMessageBox::Ok | QMessageBox::Cancel));
        if (answer != QMessageBox::Ok)
            return;
    }
    emit doGenerateDeleteVersion(spaceID, fileID, versionID);
}

// Collects the versions to choose from and opens the dialog. The decision is handled separately in
// onConflictAnswered, which reads the state again instead of relying on what was gathered here.
void CMainController::onSelectedVForSolveConflict(quint32 spaceID, quint32 fileID)
{
    if (!isAllowed(CActionValidator::ACTION_MODIFY_FILE, spaceID, fileID, "solve conflict"))
        return;
    guarded("create confdlg", [&] {
        std::unique_ptr<CFileEntry> file(dataBase()->getFileByID(spaceID, fileID));
        // A file that is gone or no longer in conflict leaves nothing to decide, so no dialog
        // appears.
        if (!file || !dataBase()->isFileConflicted(spaceID, fileID, false))
            return;
        QList<unsigned int> conflicted;
        QList<unsigned int> leaves;
        dataBase()->versionConflictsExists(spaceID, fileID, conflicted, false);
        // The leaves are the versions offered in the dialog; the conflicted ids read above serve
        // just the log in this method.
        dataBase()->getVersionTreeLeafNodes(spaceID, fileID, leaves, false);
        QV_LOG_DEBUG << "conflictedVersionIDs:" << conflicted;
        QV_LOG_DEBUG << "parentVersionIDs:" << leaves;
        SVersionRecords versions;
        dataBase()->getVersionsByFileID(spaceID, fileID, versions.list);
        // Runs backwards because takeAt shifts all later entries down. With versions 4, 5, 6 and
        // leaves 5 and 6, indexes 2 and 1 are kept and index 0 deletes version 4.
        for (int i = versions.list.size() - 1; i >= 0; --i) {
            // The record must leave the list before it is deleted, or the destructor of versions
            // would delete it a second time.
            if (!leaves.contains(versions.list.at(i)->getID()))
                delete versions.list.takeAt(i);
        }
        // std::exchange hands the remaining records over and leaves an empty list behind, so the
        // destructor does not delete what the dialog now uses. From here on showConflictDialog is
        // responsible for them.
        showConflictDialog(spaceID, fileID, file->getName(), std::exchange(versions.list, {}));
    });
}

void CMainController::onConflictAnswered(quint32 spaceID, quint32 fileID, int answer, quint32 chosenVersionID)
{
    // Two answers lead to a command: eTakeSelectedVersion resolves the conflict with the chosen
    // version, Accepted ignores it. Anything else leaves the conflict as it is.
    if (answer != CDialogSolveConflict::eTakeSelectedVersion && answer != QDialog::Accepted)
        return;
    // The right is checked again, as it may have changed since the dialog was opened.
    if (!isAllowed(CActionValidator::ACTION_MODIFY_FILE, spaceID, fileID, "solve conflict"))
        return;
    guarded("answer confdlg", [&] {
        // The dialog stayed open beside the window: another device may have settled it meanwhile.
        if (!dataBase()->isFileConflicted(spaceID, fileID, false)) {
            QV_LOG_DEBUG << "conflict settled while its dialog was open:" << spaceID << fileID;
            return;
        }
        QList<unsigned int> conflicted;
        QList<unsigned int> leaves;
        dataBase()->versionConflictsExists(spaceID, fileID, conflicted, false);
        dataBase()->getVersionTreeLeafNodes(spaceID, fileID, leaves, false);
        // Ignoring needs no chosen version, so chosenVersionID is not looked at on this path.
        if (answer == QDialog::Accepted) {
            emit doIgnoreConflict(spaceID, fileID, conflicted);
            return;
        }
        // 0 stands for no choice. If the dialog offered 5 and 6 and a version 7 was built on 6
        // meanwhile, the leaves are 5 and 7, and choosing 6 is refused.
        if (chosenVersionID == 0 || !leaves.contains(chosenVersionID)) {
            QV_LOG_WARNING << "the version chosen is no longer a leaf of the file:" << spaceID << fileID
                           << chosenVersionID;
            return;
        }
        emit doResolveConflict(spaceID, fileID, leaves, conflicted, chosenVersionID);
    });
}

// Maps creator ids to device names. A creator whose device is not found gets no entry, so callers
// must expect missing keys.
QHash<QString, QString> CMainController::deviceNamesOf(
    quint32 spaceID, const QList<CVersionEntry *> &versions)
{
    QHash<QString, QString> names;
    CExternalUserModelController *members = CExternalUserModelController::instance();
    for (const CVersionEntry *version : versions) {
        // Once a name is stored, further versions of the same creator skip the lookup. A failed
        // lookup is not remembered and is tried again with the next version.
        if (!version || version->getCreatorID().isEmpty() || names.contains(version->getCreatorID()))
            continue;
        CDeviceEntry device;
        if (members->getDeviceByGlobalID(
                spaceID, version->getUserName(), version->getCreatorID().toLatin1(), device))
            names.insert(version->getCreatorID(), device.getDeviceName());
    }
    return names;
}

void CMainController::onAddComment(quint32 spaceID, quint32 fileLocID, QString fileName, QString path)
{
    if (!isAllowed(CActionValidator::ACTION_MODIFY_FILE, spaceID, fileLocID, "comment"))
        return;
    QStringList names;
    CExternalUserModelController::instance()->getAllUserNamesBySpaceID(spaceID, names, true);
    // A separate list goes into the dialog and then into the signal, so the comment is sent with
    // the users as the dialog left them.
    QList<QString> users = names;
    QString message;
    if (runVersionCommentDialog(spaceName(spaceID), fileName, users, message, false) != 1)
        return;
    emit doAddComment(spaceID, fileLocID, message, path, users, fileName);
}

int CMainController::onShowPublishDialog(
    QString spaceName, QString fileName, QString details, QString &message, bool readOnly)
{
    // The dialog works on a copy. The caller's message receives the text on result 1 and is
    // cleared otherwise, so a cancelled text cannot be mistaken for an entered one.
    QString text = message;
    if (runPublishDialog(spaceName, fileName, details, text, readOnly) == 1) {
        message = text;
        return 1;
    }
    message = QString();
    return 0;
}

int CMainController::onShowAddCommentDialog(
    QString spaceName, QList<QString> &users, QString &message, bool readOnly)
{
    // Just the message is buffered this way; users is handed to the dialog directly and is not
    // reset on a cancel.
    QString text = message;
    if (runSpaceCommentDialog(spaceName, users, text, readOnly) == 1) {
        message = text;
        return 1;
    }
    message = QStringLiteral("");
    return 0;
}

int CMainController::onShowVersionCommentDialog(
    QString spaceName, QString fileName, QList<QString> &users, QString &message, bool readOnly)
{
    // Same contract as the two dialogs above: the return value is exactly 1 or 0, whatever other
    // code the dialog ended with.
    QString text = message;
    if (runVersionCommentDialog(spaceName, fileName, users, text, readOnly) == 1) {
        message = text;
        return 1;
    }
    message = QStringLiteral("");
    return 0;
}

void CMainController::onShowVersionDownload(QModelIndex index)
{
    // The page is switched even when the index turns out to be unusable; the check below concerns
    // just the selection.
    emit doShowMessagesPage();
    // A default-constructed QModelIndex has row and column -1 and no model, so it ends here.
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return;
    m_Downloads->onSelectDownLoadItem(index);
}
