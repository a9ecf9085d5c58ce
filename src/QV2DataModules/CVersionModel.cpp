/*
 * Keeps a tree of files, their versions and each version's meta entries, filled from the database
 * one file at a time, and offers a proxy that narrows it to chosen files. A file is loaded when
 * versionsForFile() is asked for it; from then on its top-level node serves as the cache entry.
 * Indexes carry the raw node pointer, so nodes enter and leave between the begin/end row calls.
 * Refreshing a folder means removing its file nodes and loading them again. Database work that may
 * throw runs inside qvExceptionGuard, and the callers see only a bool.
 */
#include "CVersionModel.h"

#include "CModelDataBase.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionMetaEntry.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

#include <memory>

CVersionModel::CVersionModel(QObject *parent, QString name)
    : QAbstractItemModel(parent)
    , m_RootItem(new CVersionTreeBaseItem(0, 0, nullptr))
    , m_DataBase(nullptr)
    , m_ConnectionName(name)
{
}

CVersionModel::~CVersionModel()
{
    // The root is created in the constructor and stays the same object until here; the other
    // methods use it without a null check.
    delete m_RootItem;
    m_RootItem = nullptr;
    qvReleaseModelDataBase(m_DataBase);
}

// Rows already loaded stay in the tree. Only the connection is dropped, and dataBase() tests the
// pointer, so the release has to leave it null for the next query to open the new name.
void CVersionModel::setDataBaseName(const QString &name)
{
    if (name == m_DataBaseName)
        return;
    m_DataBaseName = name;
    qvReleaseModelDataBase(m_DataBase);
}

// Creates the database access on first use, so building a model costs no connection. A name set by
// setDataBaseName() wins over the one given to the constructor; with neither, a null string is
// passed.
CDBSpaceModelAPI *CVersionModel::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("CVersionModel"),
            m_DataBaseName.isEmpty() ? (m_ConnectionName.isEmpty() ? QString() : m_ConnectionName)
                                     : m_DataBaseName);
    return m_DataBase;
}

QModelIndex CVersionModel::index(int row, int column, const QModelIndex &parent) const
{
    QMutexLocker locker(&m_Mutex);
    // hasIndex() calls rowCount() and columnCount(), which lock m_Mutex again on this thread, so
    // the mutex has to be a recursive one. The check also keeps child() within its range.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    CVersionTreeBaseItem *child = nodeForIndex(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex CVersionModel::parent(const QModelIndex &index) const
{
    QMutexLocker locker(&m_Mutex);
    if (!index.isValid())
        return QModelIndex();
    auto *node = static_cast<CVersionTreeBaseItem *>(index.internalPointer());
    CVersionTreeBaseItem *parentNode = node ? node->m_ParentItem : nullptr;
    // The root is never exposed as an index: files report an invalid parent, which is how Qt marks
    // top-level rows.
    if (!parentNode || parentNode == m_RootItem)
        return QModelIndex();
    return createIndex(parentNode->row(), 0, parentNode);
}

int CVersionModel::rowCount(const QModelIndex &parent) const
{
    QMutexLocker locker(&m_Mutex);
    // Only column 0 carries children, matching parent(), which builds its indexes in column 0.
    if (parent.column() > 0)
        return 0;
    return nodeForIndex(parent)->childCount();
}

int CVersionModel::columnCount(const QModelIndex &parent) const
{
    QMutexLocker locker(&m_Mutex);
    return nodeForIndex(parent)->columnCount();
}

bool CVersionModel::hasChildren(const QModelIndex &parent) const
{
    QMutexLocker locker(&m_Mutex);
    if (parent.column() > 0)
        return false;
    // What the rows say: a meta entry keeps the flag every node starts with but has no rows.
    return nodeForIndex(parent)->childCount() > 0;
}

QVariant CVersionModel::data(const QModelIndex &index, int role) const
{
    QMutexLocker locker(&m_Mutex);
    if (!index.isValid())
        return QVariant();
    return static_cast<CVersionTreeBaseItem *>(index.internalPointer())->data(index.column(), role);
}

QVariant CVersionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    QMutexLocker locker(&m_Mutex);
    // The root node doubles as the header: its column data are the captions.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_RootItem->data(section, Qt::DisplayRole);
    return QVariant();
}

Qt::ItemFlags CVersionModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// An invalid index stands for the root, so callers get a usable node for the top level as well.
CVersionTreeBaseItem *CVersionModel::nodeForIndex(const QModelIndex &index) const
{
    if (index.isValid() && index.internalPointer())
        return static_cast<CVersionTreeBaseItem *>(index.internalPointer());
    return m_RootItem;
}

// Gives -1 for null, for the root and for a node without a parent; removeNode() and indexForNode()
// rely on this to do nothing for them. The search is linear in the number of siblings.
int CVersionModel::rowForNode(CVersionTreeBaseItem *node) const
{
    if (!node || !node->m_ParentItem)
        return -1;
    return node->m_ParentItem->m_ChildItems.indexOf(node);
}

QModelIndex CVersionModel::indexForNode(CVersionTreeBaseItem *node) const
{
    if (!node || node == m_RootItem)
        return QModelIndex();
    const int row = rowForNode(node);
    if (row < 0)
        return QModelIndex();
    return createIndex(row, 0, node);
}

// Finds a loaded file only and never queries the database. Space 0 means any space.
CVersionTreeBaseItem *CVersionModel::fileNode(quint32 fileID, quint32 spaceID) const
{
    for (CVersionTreeBaseItem *node : qAsConst(m_RootItem->m_ChildItems)) {
        // File ids are the primary key of tbl_file, unique over all spaces; the space is compared
        // all the same, so that a cache entry never answers for a file of another space.
        if (node->data(0, QV_VERSION_ITEM_TYPE).toInt() == 1
            && node->data(0, QV_VERSION_FILE_ID).toUInt() == fileID
            && (spaceID == 0 || node->m_SpaceID == spaceID))
            return node;
    }
    return nullptr;
}

// Returns true at once for a file already in the tree, without looking for newer versions; to
// refresh one, its node must be removed first. An unknown file or one without versions adds no row
// and gives false, so the next call queries again.
bool CVersionModel::versionsForFile(quint32 fileID, quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (fileNode(fileID, spaceID))
        return true;
    bool result = false;
    bool inserting = false;
    qvExceptionGuard(__FUNCTION__, "data", "Unkown exception.", [&] {
        std::unique_ptr<CFileEntry> file(dataBase()->getFileByID(spaceID, fileID));
        if (!file)
            return;
        QList<CVersionEntry *> versions;
        if (dataBase()->getVersionsByFileID(spaceID, fileID, versions) == 0) {
            qDeleteAll(versions);
            return;
        }
        const int row = m_RootItem->childCount();
        beginInsertRows(QModelIndex(), row, row);
        auto *fileItem = new CVersionFileItem(int(file->getID()), file->getSpaceID(), m_RootItem);
        // The entry passes from the unique_ptr to the item, so it must not be deleted here
        // afterwards.
        fileItem->setData(file.release());
        endInsertRows();
        fileItem->m_HasChildren = true;
        // Stays empty for a file without conflict, so that no version gets marked as conflicted
        // below.
        QList<unsigned int> leaves;
        try {
            if (dataBase()->isFileConflicted(spaceID, fileID, false))
                dataBase()->getVersionTreeLeafNodes(spaceID, fileID, leaves, false);
        } catch (...) {
            // No item holds these entries yet, so they are freed here before the guard takes the
            // exception.
            qDeleteAll(versions);
            throw;
        }
        // The zero check above keeps the range valid: three versions announce rows 0 to 2. The
        // meta rows added in the loop need no signals of their own, as their version rows are not
        // yet announced as inserted.
        beginInsertRows(indexForNode(fileItem), 0, versions.size() - 1);
        inserting = true;
        CVersionTreeBaseItem *last = nullptr;
        // Holds just the entries not yet handed to an item. If reading the metas throws, these are
        // deleted, while those already taken stay with their items.
        QList<CVersionEntry *> pending = versions;
        while (!pending.isEmpty()) {
            CVersionEntry *entry = pending.takeFirst();
            auto *version = new CVersionItem(int(entry->getFileID()), entry->getSpaceID(), fileItem);
            version->setData(entry);
            version->m_Conflicted = leaves.contains(entry->getID());
            last = version;
            QList<CVersionMetaEntry *> metas;
            int n = 0;
            try {
                n = dataBase()->getVersionsMetaByID(entry->getID(), metas);
            } catch (...) {
                qDeleteAll(metas);
                qDeleteAll(pending);
                throw;
            }
            version->m_HasChildren = n != 0;
            bool published = false;
            for (CVersionMetaEntry *meta : qAsConst(metas)) {
                auto *metaItem = new CVersionMetaItem(int(entry->getFileID()), entry->getSpaceID(), version);
                metaItem->setData(meta);
                // One meta entry with the publish name, in any letter case, marks the version as
                // published, and one such version marks the file.
                if (meta->getName().compare(QLatin1String(C_VERSION_META_NAME_PUBLISH), Qt::CaseInsensitive)
                    == 0)
                    published = true;
            }
            version->m_Published = published;
            if (published)
                fileItem->m_Published = true;
        }
        endInsertRows();
        inserting = false;
        // Both corners in one parent: the file row and, below it, nothing beyond its last version.
        const QModelIndex fileIndex = indexForNode(fileItem);
        // The file row was announced before its flags were known, so views must be told to read
        // columns 0 to 4 again.
        emit dataChanged(fileIndex, fileIndex.sibling(fileIndex.row(), 4));
        if (last) {
            const QModelIndex first = indexForNode(fileItem->m_ChildItems.first());
            const QModelIndex lastIndex = indexForNode(last);
            emit dataChanged(first, lastIndex.sibling(lastIndex.row(), 4));
        }
        result = true;
    });
    // Reached with the flag set only when the loop threw. The open beginInsertRows() must still be
    // closed, or the views would be left in the middle of an insertion.
    if (inserting)
        endInsertRows();
    return result;
}

// Reloads the loaded files of one space whose path equals parentPath exactly. True means that at
// least one such file was found, even if its reload brought no versions.
bool CVersionModel::updateVersionsByParentFolderID(quint32 spaceID, QString parentPath)
{
    bool refreshed = false;
    // Works on a copy of the list, as each refresh removes a node from the root's children and may
    // append a new one.
    const QList<CVersionTreeBaseItem *> files = m_RootItem->m_ChildItems;
    for (CVersionTreeBaseItem *node : files) {
        if (node->data(0, QV_VERSION_ITEM_TYPE).toInt() != 1
            || node->data(0, QV_VERSION_SPACE_ID).toUInt() != spaceID)
            continue;
        if (static_cast<CVersionFileItem *>(node)->getPath() != parentPath)
            continue;
        // Read the id before the node is deleted. The removal must precede the load, since
        // versionsForFile() would otherwise find the old node and return.
        const quint32 fileID = node->data(0, QV_VERSION_FILE_ID).toUInt();
        removeNode(node);
        versionsForFile(fileID, spaceID);
        refreshed = true;
    }
    return refreshed;
}

// Returns the model's own nodes, valid only until their rows are removed. The list is empty when
// the file is not loaded, as nothing is fetched here.
QList<CVersionTreeBaseItem *> CVersionModel::getVersionMetaEntrysByLocalID(quint32 fileID, quint32 versionID)
{
    CVersionTreeBaseItem *file = fileNode(fileID, 0);
    if (!file)
        return {};
    for (CVersionTreeBaseItem *version : qAsConst(file->m_ChildItems)) {
        if (version->data(0, QV_VERSION_ITEM_TYPE).toInt() == 2
            && version->data(0, QV_VERSION_ID).toUInt() == versionID)
            return version->m_ChildItems;
    }
    return {};
}

// Stores the entry first, then mirrors it in the tree if that version is loaded. The result tells
// whether the database took it; a file that is not loaded still gives true.
bool CVersionModel::addVersionMeta(QString globalID, quint32 spaceID, quint32 versionID, quint32 fileID,
    QString creatorID, QDateTime created, QString name, QString value, QString type)
{
    bool ok = false;
    unsigned int newID = 0;
    qvExceptionGuard(__FUNCTION__, "addVersionMeta", "Unkown exception.", [&] {
        CDBVersionMetaEntry record;
        record.setSpaceID(spaceID);
        record.setVersionID(versionID);
        record.setFileID(fileID);
        record.setCreatorID(creatorID.toLatin1());
        record.setGlobalID(globalID.toLatin1());
        record.setName(name.toLatin1());
        record.setType(type.toLatin1());
        record.setValue(value.isEmpty() ? QString(QLatin1String("")) : value);
        const QDateTime utc = created.toUTC();
        // Milliseconds since the epoch, as a double: 10.250 seconds after it gives 10 * 1000 + 250
        // = 10250.
        record.setCreated(double(utc.toSecsSinceEpoch()) * 1000.0 + utc.time().msec());
        ok = dataBase()->insertVersionMeta(record, newID);
    });
    if (!ok)
        return false;
    CVersionTreeBaseItem *file = fileNode(fileID, 0);
    if (!file)
        return true;
    for (CVersionTreeBaseItem *version : qAsConst(file->m_ChildItems)) {
        if (version->data(0, QV_VERSION_ITEM_TYPE).toInt() != 2
            || version->data(0, QV_VERSION_ID).toUInt() != versionID)
            continue;
        auto *entry = new CVersionMetaEntry;
        entry->setID(newID);
        entry->setSpaceID(spaceID);
        entry->setVersionID(versionID);
        entry->setType(type);
        entry->setName(name);
        entry->setValue(value);
        const int row = version->childCount();
        beginInsertRows(indexForNode(version), row, row);
        // Created without a parent and linked by hand, after beginInsertRows() has announced the
        // row at the end of the version's children.
        auto *meta = new CVersionMetaItem(int(fileID), spaceID, nullptr);
        meta->m_ParentItem = version;
        version->appendChild(meta);
        meta->setData(entry);
        endInsertRows();
        version->m_HasChildren = true;
        break;
    }
    return true;
}

// Deletes the node, so pointers to it are invalid afterwards. The row and the parent index are
// taken while the node is still linked; it is detached before the delete.
void CVersionModel::removeNode(CVersionTreeBaseItem *node)
{
    const int row = rowForNode(node);
    if (row < 0)
        return;
    beginRemoveRows(indexForNode(node->m_ParentItem), row, row);
    node->m_ParentItem->m_ChildItems.removeAt(row);
    node->m_ParentItem = nullptr;
    delete node;
    endRemoveRows();
}

void CVersionModel::removeChildNodes(CVersionTreeBaseItem *node)
{
    // Takes the last child each time, so the rows of the remaining ones do not shift.
    while (node && node->childCount() > 0)
        removeNode(node->m_ChildItems.last());
}

// Empties the tree through row removals instead of a model reset; the root stays, and files load
// again on demand.
void CVersionModel::resetVersionModel()
{
    removeChildNodes(m_RootItem);
}

// ---- proxy ------------------------------------------------------------------------------------

CVersionProxyByFileID::CVersionProxyByFileID(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

// Replaces the whole selection; an empty list shows no rows.
void CVersionProxyByFileID::setFileID(const QList<quint32> &ids)
{
    m_FileIDs = ids;
    invalidateFilter();
}

void CVersionProxyByFileID::reset()
{
    beginResetModel();
    endResetModel();
}

bool CVersionProxyByFileID::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index0 = sourceModel()->index(sourceRow, 0, sourceParent);
    if (sourceParent.isValid() && !index0.isValid())
        qvPrintAssert("!source_parent.isValid() || index0.isValid()", __FILE__, __LINE__);
    // Tested at every level: a version or meta row is judged by the file id it reports itself. An
    // invalid index yields 0 and so passes only if 0 is in the list.
    return m_FileIDs.contains(index0.data(QV_VERSION_FILE_ID).toUInt());
}
