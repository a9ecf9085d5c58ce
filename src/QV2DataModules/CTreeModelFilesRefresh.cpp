// Bringing loaded folders up to date and revealing a file in the tree.
#include "CTreeModelFiles.h"

#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CFileEntry.h"
#include "dbapi/CPathEntry.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <memory>

void CTreeModelFiles::refreshDBPathInfo(quint32 spaceID, const QString &path)
{
    QList<CPathEntry *> entries;
    const bool read = qvExceptionGuard(__FUNCTION__, "getPathEntries failed.", "Unkown exception.",
        [&] { dataBase()->getPathEntries(path, spaceID, entries); });
    // A failed read says nothing about the folder: its rows stay as they are.
    auto release = [&entries]() { qDeleteAll(entries); };
    if (!read) {
        release();
        return;
    }
    CTreeItemSpaceBase *spaceNode = getSpaceNode(spaceID);
    if (!spaceNode || spaceNode->itemType() != CTreeItemSpaceBase::SPACE) {
        qvPrintAssert("spaceNode && (spaceNode->data(0, QV_ITEM_TYPE).toUInt() == CTreeItemSpaceBase::SPACE)",
            __FILE__, __LINE__);
        release();
        return;
    }
    CTreeItemSpaceBase *folderNode = getPathNode(spaceNode, path);
    if (!folderNode) {
        qvPrintAssert("folderNode", __FILE__, __LINE__);
        release();
        return;
    }
    if (const CPathEntry *own = folderNode->internalData()) {
        if (CPathOperations::concatPath(own->getPath(), own->getName(), QString(), false, true) != path) {
            release();
            return;
        }
    } else if (path != QLatin1String("/")) {
        release();
        return;
    }
    for (int row = folderNode->childCount() - 1; row >= 0; --row) {
        CTreeItemSpaceBase *child = folderNode->m_ChildItems.at(row);
        if (!child) {
            qvPrintAssert("child", __FILE__, __LINE__);
            continue;
        }
        const int type = child->itemType();
        if (type == CTreeItemSpaceBase::SPACE_TRASH)
            continue;
        if (type != CTreeItemSpaceBase::SPACE_FILE && type != CTreeItemSpaceBase::SPACE_FOLDER) {
            qvPrintAssert(
                "(type == CTreeItemSpaceBase::SPACE_FILE) || (type == CTreeItemSpaceBase::SPACE_FOLDER)",
                __FILE__, __LINE__);
            release();
            return;
        }
        int found = -1;
        for (int i = 0; i < entries.size(); ++i) {
            if (entries.at(i) && entries.at(i)->getLocID() == child->m_LocalID) {
                found = i;
                break;
            }
        }
        if (found >= 0) {
            CPathEntry *entry = entries.takeAt(found);
            // A folder that became a file (or the other way) is a new row.
            if (entry->isFile() == (type == CTreeItemSpaceBase::SPACE_FILE)) {
                entry->setSpaceID(spaceID);
                child->setData(entry);
                continue;
            }
            entries.append(entry);
        }
        removeNode(&child);
    }
    if (folderNode->childCount() > 0) {
        const QModelIndex first = indexForNode(folderNode->m_ChildItems.first());
        const QModelIndex last = indexForNode(folderNode->m_ChildItems.last());
        emit dataChanged(first, last.sibling(last.row(), columnCount(last.parent()) - 1));
    }
    for (CPathEntry *entry : qAsConst(entries)) {
        if (!entry)
            continue;
        entry->setSpaceID(spaceID);
        CTreeItemSpaceBase *node = nullptr;
        if (entry->isFile())
            node = new CTreeItemSpaceFile(spaceID, folderNode);
        else
            node = new CTreeItemSpaceFolder(spaceID, folderNode);
        node->setData(entry);
        insertNode(folderNode, node);
    }
    entries.clear();
}

void CTreeModelFiles::refreshFileRow(const QModelIndex &index)
{
    CTreeItemSpaceBase *node = index.isValid() && index.model() == this ? nodeForIndex(index) : nullptr;
    if (!node || node->itemType() != CTreeItemSpaceBase::SPACE_FILE || node->m_LocalID == 0)
        return;
    const quint32 spaceID = node->data(0, QV_SPACE_ID).toUInt();
    auto entry = std::make_unique<CPathEntry>();
    bool read = false;
    qvExceptionGuard(__FUNCTION__, "getPathEntryByID failed.", "Unkown exception.",
        [&] { read = dataBase()->getPathEntryByID(spaceID, node->m_LocalID, entry.get()); });
    // A row that is gone or moved meanwhile is the folder refresh's to change.
    const CPathEntry *own = node->internalData();
    if (!read || entry->getLocID() != node->m_LocalID || !own || entry->getPath() != own->getPath()
        || !entry->isFile())
        return;
    entry->setSpaceID(spaceID);
    node->setData(entry.release());
    emit dataChanged(
        index.sibling(index.row(), 0), index.sibling(index.row(), columnCount(index.parent()) - 1));
}

void CTreeModelFiles::onShowInFileSystem(quint32 fileID, quint32 spaceID, bool isTrashed)
{
    std::unique_ptr<CFileEntry> file;
    const bool ok = qvExceptionGuard(__FUNCTION__, "getFileByID", "Unkown exception.",
        [&] { file.reset(dataBase()->getFileByID(spaceID, fileID)); });
    if (!ok || !file || !m_RootItem)
        return;
    expandToNode(m_RootItem, spaceID, file->getPath() + file->getName(), fileID, isTrashed);
}

void CTreeModelFiles::expandToNode(
    CTreeItemSpaceBase *node, quint32 spaceID, QString path, quint32 fileID, bool isTrashed)
{
    if (!node || path.isEmpty())
        return;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (node->childCount() == 0 && node != m_RootItem && canFetchMore(indexForNode(node)))
        fetchMore(indexForNode(node));
    if (node->childCount() == 0)
        return;
    auto open = [this](CTreeItemSpaceBase *child) {
        const QModelIndex index = indexForNode(child);
        emit doDontIgnoreReload(index);
        emit doOpenNode(index);
    };
    for (int i = 0; i < node->childCount(); ++i) {
        CTreeItemSpaceBase *child = node->m_ChildItems.at(i);
        const int type = child->itemType();
        const quint32 localID = child->data(0, QV_LOCAL_ID).toUInt();
        if (isTrashed && type == CTreeItemSpaceBase::SPACE_TRASH) {
            open(child);
            expandToNode(child, spaceID, path, fileID, isTrashed);
        } else if (isTrashed && type == CTreeItemSpaceBase::TRASH_FILE && localID == fileID) {
            emit doOpenNode(indexForNode(child));
            return;
        } else if (type == CTreeItemSpaceBase::SPACE && child->data(0, QV_SPACE_ID).toUInt() == spaceID) {
            open(child);
            expandToNode(child, spaceID, path, fileID, isTrashed);
        } else if (!isTrashed && type == CTreeItemSpaceBase::SPACE_FOLDER) {
            if (localID == fileID) {
                open(child);
                return;
            }
            // Only the folders on the way, by whole components.
            if (pathStartsWith(path, child->path())) {
                open(child);
                expandToNode(child, spaceID, path, fileID, false);
            } else {
                QV_LOG_DEBUG << path << "doesnt contain: " << child->path();
            }
        } else if (!isTrashed && type == CTreeItemSpaceBase::SPACE_FILE && localID == fileID) {
            emit doOpenNode(indexForNode(child));
            return;
        }
    }
}

CTreeItemSpaceBase *CTreeModelFiles::forcePathNode(CTreeItemSpaceBase *node, QString path)
{
    if (!node || path.isEmpty())
        return node;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (node->childCount() == 0 && node != m_RootItem && canFetchMore(indexForNode(node)))
        fetchMore(indexForNode(node));
    if (node->childCount() == 0)
        return node;
    for (CTreeItemSpaceBase *child : qAsConst(node->m_ChildItems)) {
        if (child->itemType() != CTreeItemSpaceBase::SPACE_FOLDER)
            continue;
        if (pathStartsWith(path, child->path()))
            return forcePathNode(child, path);
        QV_LOG_DEBUG << path << "doesnt contain: " << child->path();
    }
    return node;
}

QModelIndex CTreeModelFiles::dataForPath(quint32 spaceID, const QString &path, int column, int)
{
    if (path.isEmpty()) {
        qvPrintAssert("false", __FILE__, __LINE__);
        return QModelIndex();
    }
    CTreeItemSpaceBase *spaceNode = getSpaceNode(spaceID);
    if (!spaceNode || spaceNode == m_RootItem)
        return QModelIndex();
    CTreeItemSpaceBase *node = forcePathNode(spaceNode, path);
    if (node && node->path() == path)
        return createIndex(rowForNode(node), column, node);
    return QModelIndex();
}

void CTreeModelFiles::removeNodeByIndex(QModelIndex &index)
{
    if (!index.isValid()) {
        qvPrintAssert("false", __FILE__, __LINE__);
        return;
    }
    CTreeItemSpaceBase *node = nodeForIndex(index);
    if (node == m_RootItem)
        return;
    removeNode(&node);
    // A node out of the tree is no longer reachable by anyone.
    if (node && !containsNode(node))
        delete node;
}
