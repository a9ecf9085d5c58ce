// The user's actions on the files tree: each leaves as a request signal with its ids.
#include "CFileModelController.h"

#include "CFileSortProxy.h"
#include "CTreeModelFiles.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "dbapi/CPathEntry.h"

#include <QCoreApplication>
#include <QMap>
#include <QMutexLocker>
#include <QPersistentModelIndex>

namespace {

quint32 spaceOf(const QModelIndex &row)
{
    return row.data(QV_SPACE_ID).toUInt();
}

quint32 idOf(const QModelIndex &row)
{
    return row.data(QV_LOCAL_ID).toUInt();
}

quint32 parentIdOf(const QModelIndex &row)
{
    const QModelIndex parent = row.parent();
    return parent.isValid() ? parent.data(QV_LOCAL_ID).toUInt() : 0;
}

QString nameOf(const QModelIndex &row)
{
    return row.data(Qt::DisplayRole).toString();
}

// Gives the parent's path inside the space, or a single slash without a parent. The row must be a
// source index, because the internal pointer is cast to a tree node.
QString parentPathOf(const QModelIndex &row)
{
    const QModelIndex parent = row.parent();
    auto *node = parent.isValid() ? static_cast<CTreeItemSpaceBase *>(parent.internalPointer()) : nullptr;
    return node ? node->path() : QStringLiteral("/");
}

} // namespace

// Keeps the order of the selection and returns source indexes, which the helpers above rely on.
QList<QModelIndex> CFileModelController::selectedRowsOfType(const QList<int> &types) const
{
    QList<QModelIndex> rows;
    for (const QModelIndex &row : selectedIndexesFromProxy()) {
        if (types.isEmpty() || types.contains(row.data(QV_ITEM_TYPE).toInt()))
            rows.append(row);
    }
    return rows;
}

// Collects ids and names first and sends afterwards, so a slot that changes the tree cannot
// disturb the walk over the rows. The map sorts by id and holds one entry per space: selecting 7
// and then 3 sends 3, then 7. As a template defined here, it can be used only in this file.
template <typename Emit>
void CFileModelController::perSpace(const QList<int> &types, bool onlySynced, bool dropCache, Emit emitOne)
{
    QMap<quint32, QString> spaces;
    quint32 last = 0;
    for (const QModelIndex &row : selectedRowsOfType(types)) {
        if (onlySynced && row.data(QV_SPACE_SYNC_STATUS).toUInt() != 0)
            continue;
        spaces.insert(spaceOf(row), nameOf(row));
        last = spaceOf(row);
    }
    for (auto it = spaces.constBegin(); it != spaces.constEnd(); ++it)
        emitOne(it.key(), it.value());
    if (dropCache)
        CFileItemsHash::deleteAllEntriesBySpace(last);
}

// The signals go out with the mutex held. A directly called slot runs in the same thread and may
// call back into this controller, as the mutex is recursive.
void CFileModelController::onSpaceForScan()
{
    QMutexLocker locker(&m_Mutex);
    for (const QModelIndex &row : selectedRowsOfType({CTreeItemSpaceBase::SPACE}))
        emit doScannForSelected(spaceOf(row));
}

void CFileModelController::onDownloadCurrentVersions()
{
    QMutexLocker locker(&m_Mutex);
    for (const QModelIndex &row : selectedRowsOfType({CTreeItemSpaceBase::SPACE}))
        emit doDownloadVersionsBulk(spaceOf(row), false);
}

void CFileModelController::onDownloadAllVersions()
{
    QMutexLocker locker(&m_Mutex);
    for (const QModelIndex &row : selectedRowsOfType({CTreeItemSpaceBase::SPACE}))
        emit doDownloadVersionsBulk(spaceOf(row), true);
}

// Sends the opposite of the state each row shows now, so of two spaces, one on and one off, each
// is flipped on its own. The row is not changed here.
void CFileModelController::onChangeSpaceTransferEnabled()
{
    for (const QModelIndex &row : selectedRowsOfType({CTreeItemSpaceBase::SPACE}))
        emit doChangedTransferEnabled(spaceOf(row), !row.data(QV_SPACE_TRANSFER_ENABLED).toBool());
}

void CFileModelController::onGetSpaceForOwnInvitation()
{
    QMutexLocker locker(&m_Mutex);
    const QList<QModelIndex> rows = selectedRowsOfType({CTreeItemSpaceBase::SPACE});
    // Goes from the last selected row to the first. The flags ask for all own devices but not for
    // future ones.
    for (int i = rows.size() - 1; i >= 0; --i)
        emit doInvitation(spaceOf(rows.at(i)), true, false);
}

void CFileModelController::onSendSpaceEMail()
{
    QMutexLocker locker(&m_Mutex);
    perSpace({CTreeItemSpaceBase::SPACE}, false, false,
        [this](quint32 spaceID, const QString &name) { emit doSendEMail(spaceID, name); });
}

void CFileModelController::onDeleteSelectedSpace()
{
    QMutexLocker locker(&m_Mutex);
    perSpace({CTreeItemSpaceBase::SPACE}, false, true,
        [this](quint32 spaceID, const QString &name) { emit doDeleteSpace(spaceID, name); });
}

void CFileModelController::onDeleteSelectedSpaceLocaly()
{
    QMutexLocker locker(&m_Mutex);
    perSpace({CTreeItemSpaceBase::SPACE}, false, true,
        [this](quint32 spaceID, const QString &name) { emit doDeleteSpaceLocaly(spaceID, name); });
}

void CFileModelController::onSpaceToRecover()
{
    QMutexLocker locker(&m_Mutex);
    perSpace({CTreeItemSpaceBase::SPACE}, false, true,
        [this](quint32 spaceID, const QString &name) { emit doRecoverSpace(spaceID, name); });
}

// Passes over spaces whose sync status is not 0, which the other space requests do not.
void CFileModelController::onLeaveSelected()
{
    QMutexLocker locker(&m_Mutex);
    perSpace({CTreeItemSpaceBase::SPACE}, true, true,
        [this](quint32 spaceID, const QString &name) { emit doLeaveSpace(spaceID, name); });
}

// Groups the files by space, sends the requests, then removes the rows. Files 11 and 12 of space 3
// and file 20 of space 5 give one list request for space 3 and a single-file request for space 5.
void CFileModelController::onRecoverFromTrash()
{
    QMutexLocker locker(&m_Mutex);
    // Each trashed file is recovered in its own space, one request per space.
    QMap<quint32, QList<quint32>> idsBySpace;
    // The map is ordered by id; this list keeps the order in which the selection first meets each
    // space.
    QList<quint32> spaceOrder;
    QList<QPersistentModelIndex> rows;
    for (const QModelIndex &row : selectedRowsOfType({CTreeItemSpaceBase::TRASH_FILE})) {
        const quint32 spaceID = spaceOf(row);
        if (!idsBySpace.contains(spaceID))
            spaceOrder.append(spaceID);
        idsBySpace[spaceID].append(idOf(row));
        rows.append(QPersistentModelIndex(row));
    }
    for (quint32 spaceID : qAsConst(spaceOrder)) {
        const QList<quint32> ids = idsBySpace.value(spaceID);
        if (ids.size() == 1)
            emit doRecoverFileFromTrash(spaceID, ids.first());
        else
            emit doRecoverFilesFromTrash(spaceID, ids);
    }
    // A slot may have removed rows meanwhile, which turns their persistent indexes invalid. The
    // others follow the shifts that each removal in this loop causes.
    for (int i = rows.size() - 1; i >= 0; --i) {
        if (!rows.at(i).isValid())
            continue;
        auto *node = static_cast<CTreeItemSpaceBase *>(rows.at(i).internalPointer());
        s_FileModel->removeNode(&node);
    }
}

void CFileModelController::onDeleteFileFinally()
{
    QMutexLocker locker(&m_Mutex);
    // The rows are kept as persistent indexes: the events processed between the requests may
    // remove some of them, and those are then passed over.
    QList<QPersistentModelIndex> rows;
    for (const QModelIndex &row : selectedRowsOfType({CTreeItemSpaceBase::TRASH_FILE}))
        rows.append(QPersistentModelIndex(row));
    for (const QPersistentModelIndex &row : qAsConst(rows)) {
        if (!row.isValid())
            continue;
        emit doDeleteFileFinally(spaceOf(row), idOf(row));
        // Keeps the window responsive during a long run. The selection can change here, so the
        // loop works on the copy taken before.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    for (int i = rows.size() - 1; i >= 0; --i) {
        if (!rows.at(i).isValid())
            continue;
        auto *node = static_cast<CTreeItemSpaceBase *>(rows.at(i).internalPointer());
        // The id is read from the node, so this comes before the node is removed.
        CFileItemsHash::deleteEntry(node->m_LocalID);
        s_FileModel->removeNode(&node);
    }
}

// Only sends the requests; the rows stay in the tree.
void CFileModelController::onDeleteSelectedFileLocally()
{
    QMutexLocker locker(&m_Mutex);
    for (const QModelIndex &row : selectedRowsOfType({CTreeItemSpaceBase::SPACE_FILE}))
        emit doDeleteFileLocally(spaceOf(row), parentIdOf(row), idOf(row));
}

// Sends nothing for items inside a folder that is itself selected, as the folder's request covers
// them. The rows are sorted by path and split into files and folders; files are requested and
// removed first.
void CFileModelController::onDeleteSelectedFileFolder()
{
    QMutexLocker locker(&m_Mutex);
    QMap<QString, QPersistentModelIndex> byKey;
    QList<quint32> spaces;
    for (const QModelIndex &row : selectedIndexesFromProxy()) {
        const int type = row.data(QV_ITEM_TYPE).toInt();
        QString key = row.data(QV_PARENT_FS_PATH).toString();
        // The closing slash keeps the prefix test below exact: /T/docs/ covers /T/docs/a.txt but
        // not /T/docs2.txt.
        if (type == CTreeItemSpaceBase::SPACE_FOLDER)
            key += nameOf(row) + QLatin1Char('/');
        else if (type == CTreeItemSpaceBase::SPACE_FILE)
            key += nameOf(row);
        byKey.insert(key, QPersistentModelIndex(row));
        if (!spaces.contains(spaceOf(row)))
            spaces.append(spaceOf(row));
    }
    QStringList folderKeys;
    QList<QPersistentModelIndex> files;
    QList<QPersistentModelIndex> folders;
    QList<quint32> cacheIDs;
    // The map runs in key order and a prefix sorts before longer strings, so a folder is met
    // before anything inside it. With /T/docs/ and /T/docs/a.txt selected, the folder is stored
    // first and the file is then skipped.
    for (auto it = byKey.constBegin(); it != byKey.constEnd(); ++it) {
        const QModelIndex row = it.value();
        // Taken before the skip below, so items inside a selected folder lose their cache entries
        // too.
        cacheIDs.append(idOf(row));
        bool inside = false;
        for (const QString &folder : qAsConst(folderKeys)) {
            if (it.key().startsWith(folder)) {
                inside = true;
                break;
            }
        }
        if (inside)
            continue;
        const int type = row.data(QV_ITEM_TYPE).toInt();
        if (type == CTreeItemSpaceBase::SPACE_FOLDER) {
            folderKeys.append(it.key());
            folders.append(it.value());
        } else if (type == CTreeItemSpaceBase::SPACE_FILE) {
            files.append(it.value());
        }
    }
    // The index is invalid once a slot or an earlier removal has taken the row away. The local
    // variable is there because removeNode wants the address of a pointer.
    auto removeRow = [](const QPersistentModelIndex &row) {
        if (!row.isValid())
            return;
        auto *node = static_cast<CTreeItemSpaceBase *>(row.internalPointer());
        s_FileModel->removeNode(&node);
    };
    for (const QPersistentModelIndex &row : qAsConst(files)) {
        if (!row.isValid())
            continue;
        emit doDeleteFile(spaceOf(row), parentIdOf(row), idOf(row));
        removeRow(row);
    }
    for (const QPersistentModelIndex &row : qAsConst(folders)) {
        if (!row.isValid())
            continue;
        emit doDeleteFolder(spaceOf(row), parentIdOf(row), idOf(row));
        removeRow(row);
    }
    // The entries go after the requests, so a directly called slot can still find them.
    for (quint32 id : qAsConst(cacheIDs))
        CFileItemsHash::deleteEntry(id);
    for (quint32 spaceID : qAsConst(spaces)) {
        // Here the mapping runs from the model to the proxy. Closing an open trash emits
        // collapsed, and onNodeCollapsed then drops its rows, so no list from before the deletion
        // stays on show.
        const QModelIndex trash = getMappedFromProxy(s_FileModel->getTrash(spaceID));
        if (trash.isValid() && m_TreeViewFiles)
            m_TreeViewFiles->collapse(trash);
    }
}

// Sends the present name with the ids and changes nothing; onRenameSelected puts the new name on
// the row. Several rows, or one that is neither file nor folder, are ignored.
void CFileModelController::onRename()
{
    QMutexLocker locker(&m_Mutex);
    const QList<QModelIndex> rows = selectedIndexesFromProxy();
    if (rows.size() != 1)
        return;
    const QModelIndex row = rows.first();
    const int type = row.data(QV_ITEM_TYPE).toInt();
    if (type == CTreeItemSpaceBase::SPACE_FOLDER)
        emit doRenameDirectory(spaceOf(row), idOf(row), parentIdOf(row), nameOf(row));
    else if (type == CTreeItemSpaceBase::SPACE_FILE)
        emit doRenameFile(spaceOf(row), idOf(row), parentIdOf(row), nameOf(row));
}

// Acts on the row selected at the time of the call, so the selection must still be on the renamed
// item.
void CFileModelController::onRenameSelected(QString newName)
{
    QMutexLocker locker(&m_Mutex);
    const QList<QModelIndex> rows = selectedIndexesFromProxy();
    if (rows.size() != 1)
        return;
    const QModelIndex row = rows.first();
    auto *node = static_cast<CTreeItemSpaceBase *>(row.internalPointer());
    const int type = row.data(QV_ITEM_TYPE).toInt();
    if (type == CTreeItemSpaceBase::SPACE_FOLDER)
        static_cast<CTreeItemSpaceFolder *>(node)->setItemName(newName);
    else if (type == CTreeItemSpaceBase::SPACE_FILE)
        static_cast<CTreeItemSpaceFile *>(node)->setItemName(newName);
    else
        return;
    // The name was set on the node directly, so the views have to be told. The range covers the
    // whole row: with four columns, 0 to 3.
    emit s_FileModel->dataChanged(row, row.sibling(row.row(), s_FileModel->columnCount(row.parent()) - 1));
}

void CFileModelController::onCreateNewFolder()
{
    QMutexLocker locker(&m_Mutex);
    const QList<QModelIndex> rows = selectedIndexesFromProxy();
    if (rows.size() != 1)
        return;
    const QModelIndex row = rows.first();
    // On a file the new folder goes beside it, into the file's parent; on another row it goes
    // inside.
    const quint32 target
        = row.data(QV_ITEM_TYPE).toInt() == CTreeItemSpaceBase::SPACE_FILE ? parentIdOf(row) : idOf(row);
    emit doCreateNewDirectory(spaceOf(row), target);
}

void CFileModelController::onShowVersionDetails()
{
    QMutexLocker locker(&m_Mutex);
    for (const QModelIndex &row : selectedRowsOfType({CTreeItemSpaceBase::SPACE_FILE}))
        emit doShowVersionDetails(spaceOf(row), idOf(row), nameOf(row));
}

void CFileModelController::onPublishVersion()
{
    QMutexLocker locker(&m_Mutex);
    // The path sent is the parent's path inside the space, not the place on disk that
    // getPathForIndex gives.
    for (const QModelIndex &row : selectedRowsOfType({CTreeItemSpaceBase::SPACE_FILE}))
        emit doPublishVersion(spaceOf(row), idOf(row), nameOf(row), parentPathOf(row));
}

void CFileModelController::onAddCommentToFile()
{
    QMutexLocker locker(&m_Mutex);
    for (const QModelIndex &row : selectedRowsOfType({CTreeItemSpaceBase::SPACE_FILE}))
        emit doAddComment(spaceOf(row), idOf(row), nameOf(row), parentPathOf(row));
}

void CFileModelController::onGetFilePathForOpen()
{
    QMutexLocker locker(&m_Mutex);
    // The empty list accepts every kind of row. Where getPathForIndex has no path, as for a
    // trashed file, the signal carries an empty one.
    for (const QModelIndex &row : selectedRowsOfType({}))
        emit doShowFilePath(getPathForIndex(row), spaceOf(row));
}

void CFileModelController::onGetFilePathForOpenWith()
{
    QMutexLocker locker(&m_Mutex);
    for (const QModelIndex &row : selectedRowsOfType({}))
        emit doFileOpenWith(
            spaceOf(row), idOf(row), row.data(QV_FILE_CURRENT_VERSION).toUInt(), getPathForIndex(row));
}

// Requests the download without asking whether the version is already on disk; ondoubleClicked
// makes that distinction.
void CFileModelController::onGetFilePathForDownload()
{
    QMutexLocker locker(&m_Mutex);
    for (const QModelIndex &row : selectedRowsOfType({}))
        emit doFileDownload(
            spaceOf(row), idOf(row), row.data(QV_FILE_CURRENT_VERSION).toUInt(), getPathForIndex(row));
}

void CFileModelController::onGetFilePathForEdit()
{
    QMutexLocker locker(&m_Mutex);
    for (const QModelIndex &row : selectedRowsOfType({}))
        emit doOpenFile(
            spaceOf(row), idOf(row), row.data(QV_FILE_CURRENT_VERSION).toUInt(), getPathForIndex(row));
}

void CFileModelController::onEmptyTrash()
{
    QMutexLocker locker(&m_Mutex);
    // The trash of every space a selected row belongs to; nothing selected empties nothing.
    QList<quint32> spaces = getSelectedSpaceIDs().values();
    // A set has no order; sorting makes the requests go out by ascending space id.
    std::sort(spaces.begin(), spaces.end());
    for (quint32 spaceID : qAsConst(spaces)) {
        // Persistent, because collapsing the row and the signal below both run other code that may
        // remove it.
        const QPersistentModelIndex trash(s_FileModel->getTrash(spaceID));
        if (!trash.isValid())
            continue;
        const QModelIndex viewIndex
            = m_FileSortProxy ? m_FileSortProxy->mapFromSource(trash) : QModelIndex(trash);
        if (viewIndex.isValid() && m_TreeViewFiles && m_TreeViewFiles->isExpanded(viewIndex))
            m_TreeViewFiles->setExpanded(viewIndex, false);
        if (!trash.isValid() || trash.data(QV_ITEM_TYPE).toInt() != CTreeItemSpaceBase::SPACE_TRASH)
            continue;
        auto *node = static_cast<CTreeItemSpaceTrash *>(trash.internalPointer());
        const quint32 trashSpace = trash.data(QV_SPACE_ID).toUInt();
        // The mark is set before the request goes out and taken back once the rows are cleared.
        node->m_IsDeleting = true;
        emit doDeleteTrashFiles(trashSpace);
        // A slot may have removed the trash row and its node, so the index is tested again and the
        // node fetched anew.
        if (trash.isValid()) {
            s_FileModel->clearTrash(trash);
            static_cast<CTreeItemSpaceTrash *>(trash.internalPointer())->m_IsDeleting = false;
        }
    }
}
