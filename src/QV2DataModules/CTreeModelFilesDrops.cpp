// Drag, drop, copy and paste of the files tree rows.
#include "CTreeModelFiles.h"

#include "dbapi/CSpaceEntry.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMultiMap>

namespace {

QString spaceRootOf(quint32 spaceID)
{
    CSpaceEntry entry;
    if (!CExternalSpaceController::instance()->getSpaceEntryCopy(spaceID, entry))
        return QStringLiteral("/");
    return entry.getSpaceRoot();
}

// The node a record names, when it still hangs in the tree as the same row; a record copied
// before a refresh or a deletion removed its node names nothing.
CTreeItemSpaceBase *liveNodeOf(const CTreeModelFiles &model, const SFileNodeSelection &record)
{
    // The membership test has to come first: the pointer may belong to a node deleted since the
    // record was made, and the line after it dereferences it.
    if (!record.m_Node || !model.containsNode(record.m_Node))
        return nullptr;
    CTreeItemSpaceBase *node = record.m_Node;
    // Being in the tree is not enough, because a new row may have been allocated at the address of
    // a deleted one. Space, local ID and type must all still match the record.
    if (node->m_SpaceID != record.m_SpaceID || node->data(0, QV_LOCAL_ID).toUInt() != record.m_LocalID
        || quint32(node->itemType()) != record.m_ItemType)
        return nullptr;
    return node;
}

} // namespace

// These are the two formats dropChecks accepts, either one being enough.
QStringList CTreeModelFiles::mimeTypes() const
{
    return {QString::fromLatin1(C_MIME_TYPE), QStringLiteral("text/uri-list")};
}

// Dragged rows carry no URLs, so a drop of them is understood through the records alone.
QMimeData *CTreeModelFiles::mimeData(const QModelIndexList &indexes) const
{
    return makeMimeData(indexes, false);
}

QFileMimeData *CTreeModelFiles::mimeDataWithURLs(const QModelIndexList &indexes) const
{
    return makeMimeData(indexes, true);
}

// Builds one record for each selected row and, on request, the file URLs beside them. Returns null
// for an empty list; otherwise the caller receives a newly allocated object.
QFileMimeData *CTreeModelFiles::makeMimeData(const QModelIndexList &indexes, bool withUrls) const
{
    if (indexes.isEmpty())
        return nullptr;
    auto *data = new QFileMimeData;
    QList<QUrl> urls;
    for (const QModelIndex &index : indexes) {
        // A selected row can arrive as one index per column. Taking column 0 alone turns a row of
        // four selected cells into one record.
        if (!index.isValid() || index.column() != 0)
            continue;
        const quint32 spaceID = index.data(QV_SPACE_ID).toUInt();
        // Returns before the marker format is set, so dropChecks finds neither format and refuses
        // the whole selection, including rows recorded earlier in this loop.
        if (m_IgnoreSpaces.contains(spaceID))
            return data;
        auto *node = static_cast<CTreeItemSpaceBase *>(index.internalPointer());
        SFileNodeSelection record;
        record.m_ItemType = index.data(QV_ITEM_TYPE).toUInt();
        record.m_LocalID = index.data(QV_LOCAL_ID).toUInt();
        record.m_SpaceID = spaceID;
        const QModelIndex parent = index.parent();
        // A top-level row has no valid parent index and is recorded with parent ID 0.
        record.m_ParentID = parent.isValid() ? parent.data(QV_LOCAL_ID).toUInt() : 0;
        record.m_Name = index.data(Qt::DisplayRole).toString();
        record.m_Node = node;
        data->m_Selection.append(record);
        if (withUrls && node) {
            // A folder path loses its closing slash, "/home/u/Docs/" becoming "/home/u/Docs". A
            // bare "/" becomes empty and yields no URL.
            QString path = node->fileSysPath();
            if (path.endsWith(QLatin1Char('/')))
                path.chop(1);
            // A name another member chose may not lead out of the space folder.
            const QString root = spaceRootOf(spaceID);
            // A row that fails this test still keeps its record, so there can be fewer URLs than
            // records.
            if (!path.isEmpty() && CSpacePathGuard::liesUnder(path, root))
                urls.append(QUrl::fromLocalFile(path));
        }
    }
    // The payload is empty on purpose: the format is just a marker. The rows live in m_Selection,
    // which the drop methods reach by casting back to QFileMimeData.
    data->setData(QString::fromLatin1(C_MIME_TYPE), QByteArray());
    if (withUrls) {
        data->setUrls(urls);
        // File managers of the desktop paste copied files from this form.
        QByteArray gnome("copy");
        for (const QUrl &url : qAsConst(urls))
            gnome += '\n' + url.toEncoded();
        data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    }
    return data;
}

bool CTreeModelFiles::dropChecks(const QMimeData *data, int column, const QModelIndex &parent) const
{
    if (!data->hasFormat(QString::fromLatin1(C_MIME_TYPE))
        && !data->hasFormat(QStringLiteral("text/uri-list")))
        return false;
    // A drop directly onto an item comes with column -1, which passes.
    return column < columnCount(parent);
}

bool CTreeModelFiles::dropMimeData(
    const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !dropChecks(data, column, parent))
        return false;
    // The own format is tested before the URLs because data from mimeDataWithURLs holds both, and
    // its rows must be handled as tree rows, not as outside files.
    if (data->hasFormat(QString::fromLatin1(C_MIME_TYPE))) {
        // The cast fails when the marker arrives on another kind of object, as after a trip
        // through another process. No records can be read then, and the drop is accepted without
        // doing anything.
        const auto *own = qobject_cast<const QFileMimeData *>(data);
        if (!own)
            return true;
        return dropInternal(own, action, row, parent, false);
    }
    return dropExternal(data, parent);
}

// Differs from dropMimeData in passing true for byAction, so the requested action decides between
// copy and move instead of the spaces involved.
bool CTreeModelFiles::dropMimeDataCopy(
    const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent)
{
    if (!data) {
        qvPrintAssert("mimeData", __FILE__, __LINE__);
        return false;
    }
    if (action == Qt::IgnoreAction)
        return true;
    if (!dropChecks(data, column, parent))
        return false;
    if (data->hasFormat(QString::fromLatin1(C_MIME_TYPE))) {
        const auto *own = qobject_cast<const QFileMimeData *>(data);
        if (!own)
            return true;
        return dropInternal(own, action, row, parent, true);
    }
    return dropExternal(data, parent);
}

// Checks the target once, then turns each record into a signal for the actual work. With byAction
// false the action is ignored: files and folders move within their space and are copied into
// another one. With byAction true the action chooses, and a move across spaces is refused.
bool CTreeModelFiles::dropInternal(
    const QFileMimeData *data, Qt::DropAction action, int row, const QModelIndex &parent, bool byAction)
{
    if (!parent.isValid())
        return false;
    const int targetType = parent.data(QV_ITEM_TYPE).toInt();
    if (targetType == CTreeItemSpaceBase::SPACE_FILE || targetType == CTreeItemSpaceBase::TRASH_FILE
        || targetType == CTreeItemSpaceBase::TRASH_FOLDER || targetType == CTreeItemSpaceBase::ROOT)
        return false;
    const quint32 targetID = parent.data(QV_LOCAL_ID).toUInt();
    const quint32 targetSpaceID = parent.data(QV_SPACE_ID).toUInt();
    if (m_IgnoreSpaces.contains(targetSpaceID))
        return false;
    CTreeItemSpaceBase *targetNode = nodeForIndex(parent);
    const QString targetPath = targetNode->path();
    // Runs before any signal is sent, so a refusal here leaves nothing half done. A trash target
    // needs no path and skips it.
    if (targetType != CTreeItemSpaceBase::SPACE_TRASH) {
        const QString root = spaceRootOf(targetSpaceID);
        QString parentPath = QStringLiteral("/") + parent.data(QV_PARENT_FS_PATH).toString().remove(root);
        QString leaf = targetPath;
        leaf.remove(parentPath);
        if (targetPath.isEmpty() || CPathOperations::isPathTooLong(root, parentPath, leaf, true))
            return false;
    }
    // Qt passes row -1 for a drop onto the item itself; the rows then go in at the top.
    const int insertRow = row < 0 ? 0 : row;
    QList<CTreeItemSpaceBase *> moves;
    QList<CTreeItemSpaceBase *> restores;
    QList<QUrl> copies;
    // Counts records whose move, restore or delete signal went out. Copies are not counted, as
    // they leave together after the loop. If the third of three moves is refused, doPartialDrop
    // reports 2 of 3.
    int sent = 0;
    const int total = data->m_Selection.size();
    // A refusal after earlier records went out leaves a partial change: it is reported, never
    // silent.
    auto refuse = [&]() {
        if (sent > 0) {
            QV_LOG_WARNING << "drop refused after" << sent << "of" << total << "records were sent";
            emit doPartialDrop(sent, total);
        }
        return false;
    };
    const bool isFolderTarget
        = targetType == CTreeItemSpaceBase::SPACE || targetType == CTreeItemSpaceBase::SPACE_FOLDER;
    for (const SFileNodeSelection &record : data->m_Selection) {
        if (record.m_ParentID == targetID || record.m_LocalID == targetID)
            return refuse();
        const bool sameSpace = record.m_SpaceID == targetSpaceID;
        if (byAction && action == Qt::MoveAction && !sameSpace)
            return refuse();
        // Looked up anew for each record, since an earlier pass may have removed its row, such as
        // a file below a folder just deleted. With a null node, moves, restores and deletions are
        // still signalled and just the tree update is skipped.
        CTreeItemSpaceBase *node = liveNodeOf(*this, record);
        bool copy = false;
        bool move = false;
        bool restore = false;
        if (isFolderTarget) {
            switch (record.m_ItemType) {
            case CTreeItemSpaceBase::SPACE_FOLDER:
            case CTreeItemSpaceBase::SPACE_FILE:
                if (byAction) {
                    copy = action == Qt::CopyAction;
                    move = action == Qt::MoveAction;
                } else {
                    copy = !sameSpace;
                    move = sameSpace;
                }
                break;
            case CTreeItemSpaceBase::TRASH_FILE:
            case CTreeItemSpaceBase::TRASH_FOLDER:
                // A paste restores when it is a move, a drop when the trash belongs to the
                // target's space.
                restore = byAction ? action == Qt::MoveAction : sameSpace;
                break;
            default:
                return refuse();
            }
            // Moving "/a/" onto "/a/b/" is refused but onto "/ab/" is not, because whole path
            // components are compared.
            if (move) {
                // A folder never goes into itself or below itself.
                if (record.m_ItemType == CTreeItemSpaceBase::SPACE_FOLDER && node
                    && pathStartsWith(targetPath, node->path()))
                    return refuse();
                if (record.m_ItemType == CTreeItemSpaceBase::SPACE_FOLDER)
                    emit doMoveFolderInternal(
                        record.m_SpaceID, record.m_LocalID, record.m_ParentID, targetSpaceID, targetID);
                else
                    emit doMoveFileInternal(record.m_SpaceID, record.m_LocalID, record.m_ParentID,
                        targetSpaceID, targetID, targetPath);
                ++sent;
                if (node)
                    moves.append(node);
            } else if (restore) {
                // Trashed files and folders share this one signal.
                emit doUnDeleteFile(record.m_SpaceID, record.m_LocalID, record.m_ParentID, targetSpaceID,
                    targetID, record.m_Name);
                ++sent;
                if (node)
                    restores.append(node);
            } else if (copy) {
                // The copy needs the row's own path: a record whose node is gone is refused.
                const QString path = node ? pathForFile(record.m_Name, node) : QString();
                // The path is held against the root of the space it comes from, not the target's.
                if (path.isEmpty() || !CSpacePathGuard::liesUnder(path, spaceRootOf(record.m_SpaceID)))
                    return refuse();
                // Prepending reverses the order: records A, B, C are sent as C, B, A.
                copies.prepend(QUrl::fromLocalFile(path));
            }
        } else if (targetType == CTreeItemSpaceBase::SPACE_TRASH) {
            // A paste is a copy: it never deletes, also not onto a trash.
            if (byAction && action != Qt::MoveAction)
                return refuse();
            if (record.m_ItemType == CTreeItemSpaceBase::SPACE_FILE) {
                emit doDeleteFile(record.m_SpaceID, record.m_ParentID, record.m_LocalID);
                ++sent;
                if (node)
                    removeNode(&node);
                emit doEmptyVersionTree();
            } else if (record.m_ItemType == CTreeItemSpaceBase::SPACE_FOLDER && sameSpace) {
                emit doDeleteFolder(record.m_SpaceID, record.m_ParentID, record.m_LocalID);
                ++sent;
                if (node)
                    removeNode(&node);
            }
        }
    }
    // Reached when no record was refused, so a refusal anywhere in the loop means no copy is sent
    // at all.
    if (!copies.isEmpty())
        emit doAddInternalFileOrFolder(copies, targetID, targetSpaceID);
    if (!moves.isEmpty())
        moveNodes(insertRow, targetNode, moves);
    else if (!restores.isEmpty())
        untrashNodes(insertRow, targetNode, restores);
    return true;
}

bool CTreeModelFiles::dropExternal(const QMimeData *data, const QModelIndex &parent)
{
    if (!data->hasUrls() || data->urls().isEmpty())
        return true;
    // An invalid index gives an empty variant, read as type 0; the validity test that follows then
    // refuses it.
    const int targetType = parent.data(QV_ITEM_TYPE).toInt();
    if (!parent.isValid() || targetType == CTreeItemSpaceBase::SPACE_TRASH
        || targetType == CTreeItemSpaceBase::TRASH_FILE || targetType == CTreeItemSpaceBase::TRASH_FOLDER)
        return false;
    // The sync status is asked of a space row alone; a folder target is not tested for it.
    if (targetType == CTreeItemSpaceBase::SPACE && parent.data(QV_SPACE_SYNC_STATUS).toUInt() != 0)
        return false;
    const quint32 targetID = parent.data(QV_LOCAL_ID).toUInt();
    const quint32 targetSpaceID = parent.data(QV_SPACE_ID).toUInt();
    if (m_IgnoreSpaces.contains(targetSpaceID))
        return false;
    // The whole URL list goes out in one signal, and no row is inserted here.
    emit doAddExternalFileOrFolder(data->urls(), targetID, targetSpaceID);
    return true;
}
