/*
 * Presents spaces, their folders and files, and each space's trash as one lazily read tree. The
 * spaces are read by initModel(); the levels below come when a view passes canFetchMore() and
 * calls fetchMore(), which asks the database and hangs record-owning nodes under the opened one.
 * Indexes carry raw node pointers, so every change to the tree goes between a begin and an end
 * call of the Qt model. After finalize() the root is null until initModel() runs again, and the
 * look-ups have to bear that.
 */
#include "CTreeModelFiles.h"

#include "CModelDataBase.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CPathEntry.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <memory>

const char *const CTreeModelFiles::C_MIME_TYPE = "application/QV.File.Data";

// The tree starts as a bare root and no database is opened yet; initModel() brings the spaces and
// dataBase() the connection.
CTreeModelFiles::CTreeModelFiles(QObject *parent)
    : QAbstractItemModel(parent)
    , m_RootItem(new CTreeItemSpaceBase(0, 0, nullptr))
    , m_DataBase(nullptr)
{
}

CTreeModelFiles::~CTreeModelFiles()
{
    finalize();
}

void CTreeModelFiles::initModel()
{
    if (!m_RootItem) {
        // After a shut-down the model is started again with a fresh tree.
        beginResetModel();
        m_RootItem = new CTreeItemSpaceBase(0, 0, nullptr);
        endResetModel();
    }
    // A repeated call starts over: readInSpaces() announces its rows from 0, so the old ones have
    // to be gone or each space would be listed twice.
    removeChildNodes(m_RootItem);
    readInSpaces(QModelIndex(), m_RootItem);
}

void CTreeModelFiles::setDataBaseName(const QString &name)
{
    // Setting the same name again keeps the open connection; another name releases it, so that the
    // next query opens the new database.
    if (name == m_DataBaseName)
        return;
    m_DataBaseName = name;
    qvReleaseModelDataBase(m_DataBase);
}

CDBSpaceModelAPI *CTreeModelFiles::dataBase()
{
    // Opened on first use, so setDataBaseName() can still choose the database after construction.
    if (!m_DataBase)
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("CTreeModelFiles"), m_DataBaseName);
    return m_DataBase;
}

void CTreeModelFiles::finalize()
{
    if (m_RootItem) {
        // Indexes held by views and proxies point straight at the nodes, so deleting the tree has
        // to be told as a reset that makes them drop all of them.
        beginResetModel();
        delete m_RootItem;
        m_RootItem = nullptr;
        endResetModel();
    }
    qvReleaseModelDataBase(m_DataBase);
}

// ---- model interface --------------------------------------------------------------------------

QModelIndex CTreeModelFiles::index(int row, int column, const QModelIndex &parent) const
{
    // Views, proxies and match() ask for rows a level does not have (the first row of the empty
    // tree before the first space, say): the answer is an invalid index, not a fault.
    if (!hasIndex(row, column, parent)) {
        QV_LOG_DEBUG << "unknown index" << row << column << parent;
        return QModelIndex();
    }
    // The invalid parent stands for the root here, so top-level rows take the same path as the
    // others.
    CTreeItemSpaceBase *parentItem = nodeForIndex(parent);
    if (!parentItem) {
        qvPrintAssert("parentItem", __FILE__, __LINE__);
        return QModelIndex();
    }
    CTreeItemSpaceBase *childItem = parentItem->m_ChildItems.value(row, nullptr);
    if (!childItem) {
        qvPrintAssert("childItem", __FILE__, __LINE__);
        return QModelIndex();
    }
    // The node's address travels in the index, and parent(), data() and nodeForIndex() read it
    // back. An index therefore must not outlive its node.
    return createIndex(row, column, childItem);
}

QModelIndex CTreeModelFiles::parent(const QModelIndex &index) const
{
    // Views and proxies ask for the root's parent as a matter of course.
    if (!index.isValid())
        return QModelIndex();
    auto *childItem = static_cast<CTreeItemSpaceBase *>(index.internalPointer());
    if (!childItem) {
        qvPrintAssert("childItem", __FILE__, __LINE__);
        return QModelIndex();
    }
    // For a space the parent is the root, which indexForNode() turns into the invalid index Qt
    // expects above top-level rows.
    return indexForNode(childItem->m_ParentItem);
}

int CTreeModelFiles::rowCount(const QModelIndex &parent) const
{
    // Children hang on column 0 alone, the usual convention of Qt's tree models; hasChildren() and
    // canFetchMore() keep to it as well.
    if (parent.column() > 0)
        return 0;
    CTreeItemSpaceBase *node = nodeForIndex(parent);
    return node ? node->childCount() : 0;
}

int CTreeModelFiles::columnCount(const QModelIndex &parent) const
{
    CTreeItemSpaceBase *node = nodeForIndex(parent);
    // The fixed 5 answers while there is no root, that is between finalize() and the next
    // initModel().
    return node ? node->columnCount() : 5;
}

bool CTreeModelFiles::hasChildren(const QModelIndex &parent) const
{
    CTreeItemSpaceBase *node = nodeForIndex(parent);
    if (!node) {
        qvPrintAssert("parentItem", __FILE__, __LINE__);
        return false;
    }
    if (parent.column() > 0)
        return false;
    // A node read already answers by its rows, so that the view's markers and its row counts
    // agree; an unread one by what it may hold.
    if (node->childCount() > 0)
        return true;
    return node->hasChildren();
}

QVariant CTreeModelFiles::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        qvPrintAssert("index.isValid()", __FILE__, __LINE__);
        return QVariant();
    }
    auto *node = static_cast<CTreeItemSpaceBase *>(index.internalPointer());
    return node ? node->data(index.column(), role) : QVariant();
}

QVariant CTreeModelFiles::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The root item supplies the column titles as its display data, so there are none while the
    // root is null.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_RootItem)
        return m_RootItem->data(section, Qt::DisplayRole);
    return QVariant();
}

Qt::ItemFlags CTreeModelFiles::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    if (!index.isValid())
        return result;
    switch (index.data(QV_ITEM_TYPE).toInt()) {
    case CTreeItemSpaceBase::SPACE:
        // A space takes drops only while both its sync status and its status are 0; any other
        // value in either leaves it without the flag.
        if (index.data(QV_SPACE_SYNC_STATUS).toUInt() == 0 && index.data(QV_SPACE_STATUS).toUInt() == 0)
            result |= Qt::ItemIsDropEnabled;
        break;
    case CTreeItemSpaceBase::SPACE_FOLDER:
        result |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        break;
    // The trash can be dropped on but not dragged itself, while what lies in it can be dragged
    // out.
    case CTreeItemSpaceBase::SPACE_TRASH:
        result |= Qt::ItemIsDropEnabled;
        break;
    case CTreeItemSpaceBase::SPACE_FILE:
    case CTreeItemSpaceBase::TRASH_FILE:
    case CTreeItemSpaceBase::TRASH_FOLDER:
        result |= Qt::ItemIsDragEnabled;
        break;
    default:
        break;
    }
    return result;
}

Qt::DropActions CTreeModelFiles::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions CTreeModelFiles::supportedDropActions() const
{
    // Links are accepted from elsewhere, though the model's own drags offer copy and move only.
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// ---- nodes and indexes ------------------------------------------------------------------------

CTreeItemSpaceBase *CTreeModelFiles::nodeForIndex(const QModelIndex &index) const
{
    // Null comes back from here only when the root itself is null, which is why callers still
    // check the result.
    if (!index.isValid())
        return m_RootItem;
    auto *node = static_cast<CTreeItemSpaceBase *>(index.internalPointer());
    if (!node) {
        qvPrintAssert("node", __FILE__, __LINE__);
        return m_RootItem;
    }
    return node;
}

QModelIndex CTreeModelFiles::indexForNode(CTreeItemSpaceBase *node) const
{
    if (!node) {
        qvPrintAssert("node", __FILE__, __LINE__);
        return QModelIndex();
    }
    // The root has no index of its own: the invalid index is its right answer, while for a null or
    // unlisted node it signals a failure, reported by the assert.
    if (node == m_RootItem)
        return QModelIndex();
    const int row = rowForNode(node);
    if (row < 0) {
        qvPrintAssert("row >= 0", __FILE__, __LINE__);
        return QModelIndex();
    }
    return createIndex(row, 0, node);
}

int CTreeModelFiles::rowForNode(CTreeItemSpaceBase *node) const
{
    // The root has no parent and ends here as well, with an assert and -1, so callers sort it out
    // beforehand as indexForNode() does.
    if (!node || !node->m_ParentItem) {
        qvPrintAssert("node && node->parent()", __FILE__, __LINE__);
        return -1;
    }
    return node->m_ParentItem->m_ChildItems.indexOf(node);
}

// Searches all levels below root by comparing addresses; node itself is not read, and root does
// not count as being inside itself.
bool CTreeModelFiles::isNodeIn(const CTreeItemSpaceBase *root, const CTreeItemSpaceBase *node) const
{
    if (!root)
        return false;
    for (const CTreeItemSpaceBase *child : root->m_ChildItems) {
        if (child == node || isNodeIn(child, node))
            return true;
    }
    return false;
}

bool CTreeModelFiles::containsNode(const CTreeItemSpaceBase *node) const
{
    return node && isNodeIn(m_RootItem, node);
}

// ---- look-ups ---------------------------------------------------------------------------------

int CTreeModelFiles::spacesCount() const
{
    return m_RootItem ? m_RootItem->childCount() : 0;
}

// An id that is not listed gives the root, not null, so callers compare the result with m_RootItem
// before taking it for a space. Null means there is no tree.
CTreeItemSpaceBase *CTreeModelFiles::getSpaceNode(quint32 spaceID) const
{
    if (!m_RootItem)
        return nullptr;
    for (CTreeItemSpaceBase *child : qAsConst(m_RootItem->m_ChildItems)) {
        if (child && child->data(0, QV_SPACE_ID).toUInt() == spaceID)
            return child;
    }
    return m_RootItem;
}

// Unlike getSpaceNode(), an unlisted id gives an invalid index here, so isValid() is enough to
// test whether a space is in the tree.
QModelIndex CTreeModelFiles::getSpaceIndexByID(quint32 spaceID) const
{
    if (!m_RootItem)
        return QModelIndex();
    for (int row = 0; row < m_RootItem->childCount(); ++row) {
        CTreeItemSpaceBase *child = m_RootItem->m_ChildItems.at(row);
        if (child && child->data(0, QV_SPACE_ID).toUInt() == spaceID)
            return index(row, 0, QModelIndex());
    }
    return QModelIndex();
}

QModelIndex CTreeModelFiles::getSpaceIndex(const QModelIndex &index) const
{
    if (!index.isValid()) {
        qvPrintAssert("node.isValid()", __FILE__, __LINE__);
        return QModelIndex();
    }
    if (index.data(QV_ITEM_TYPE).toInt() == CTreeItemSpaceBase::SPACE)
        return index;
    // Climbs one level per call. If there is no space above, the climb ends at the invalid index,
    // with an assert.
    return getSpaceIndex(index.parent());
}

QModelIndex CTreeModelFiles::getTrash(quint32 spaceID) const
{
    CTreeItemSpaceBase *space = getSpaceNode(spaceID);
    if (!space || space == m_RootItem)
        return QModelIndex();
    // The trash node is created when the space's own level is read, so a space not opened yet has
    // none and the result is invalid.
    for (CTreeItemSpaceBase *child : qAsConst(space->m_ChildItems)) {
        if (child && child->itemType() == CTreeItemSpaceBase::SPACE_TRASH)
            return indexForNode(child);
    }
    return QModelIndex();
}

// Both sides get a closing slash before they are compared, so names match as a whole: "/a/bc" does
// not start with "/a/b", while "/a/b" and "/a/b/c" do. An empty prefix matches nothing.
bool CTreeModelFiles::pathStartsWith(const QString &path, const QString &prefix)
{
    if (prefix.isEmpty())
        return false;
    QString whole = prefix;
    if (!whole.endsWith(QLatin1Char('/')))
        whole += QLatin1Char('/');
    QString sought = path;
    if (!sought.endsWith(QLatin1Char('/')))
        sought += QLatin1Char('/');
    return sought.startsWith(whole);
}

// Returns the deepest folder already read on the way to path, not necessarily the one asked for.
// With "/a/" read but not its contents, "/a/b/" ends at "/a/"; with no match at all the starting
// node comes back.
CTreeItemSpaceBase *CTreeModelFiles::getPathNode(CTreeItemSpaceBase *node, QString path) const
{
    if (!node || path.isEmpty() || path == QLatin1String("/"))
        return node;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    for (CTreeItemSpaceBase *child : qAsConst(node->m_ChildItems)) {
        // Whole components only: "/b/" is not on the way to "/a/b/".
        if (child && child->itemType() == CTreeItemSpaceBase::SPACE_FOLDER
            && pathStartsWith(path, child->path()))
            return getPathNode(child, path);
    }
    return node;
}

QModelIndex CTreeModelFiles::indexForPath(quint32 spaceID, const QString &path, bool &found)
{
    found = false;
    if (path.isEmpty()) {
        qvPrintAssert("false", __FILE__, __LINE__);
        return QModelIndex();
    }
    CTreeItemSpaceBase *space = getSpaceNode(spaceID);
    if (!space || space == m_RootItem)
        return QModelIndex();
    CTreeItemSpaceBase *node = getPathNode(space, path);
    // Because getPathNode() may stop early, the path is compared once more. It is compared as the
    // caller wrote it, so it needs the same closing slash as the node's own path.
    if (node && node->path() == path) {
        found = true;
        return indexForNode(node);
    }
    return QModelIndex();
}

QString CTreeModelFiles::pathForFile(QString fileName, CTreeItemSpaceBase *node)
{
    if (!node)
        return QString();
    QString text = fileName;
    CTreeItemSpaceBase *current = node;
    // Goes up from the node's parent, putting each folder name in front: "x.txt" in folder "b"
    // inside "a" becomes "a/b/x.txt". The space's file system path is then joined on without
    // adding a separator. Running out of parents before a space is met gives an empty string.
    for (;;) {
        current = current->m_ParentItem;
        if (!current)
            return QString();
        if (current->itemType() == CTreeItemSpaceBase::SPACE)
            return current->fileSysPath() + text;
        const QString name = current->data(0, Qt::DisplayRole).toString();
        QV_LOG_DEBUG << name;
        text = name + QLatin1Char('/') + text;
    }
}

// ---- changing the tree ------------------------------------------------------------------------

void CTreeModelFiles::insertNode(CTreeItemSpaceBase *parentNode, CTreeItemSpaceBase *node)
{
    if (!parentNode) {
        qvPrintAssert("parentNode", __FILE__, __LINE__);
        return;
    }
    if (!node) {
        qvPrintAssert("node", __FILE__, __LINE__);
        return;
    }
    // The node must already be linked on both sides, in the parent's list and through its own
    // parent pointer; this method announces such a node, it does not adopt a loose one.
    if (!parentNode->m_ChildItems.contains(node)) {
        qvPrintAssert("parentNode->children().contains(node)", __FILE__, __LINE__);
        return;
    }
    if (node->m_ParentItem != parentNode) {
        qvPrintAssert("node->parent() == parentNode", __FILE__, __LINE__);
        return;
    }
    // The constructor put the node in already: take it out for the announcement, so that the
    // views never see a row before it is announced.
    const int row = parentNode->m_ChildItems.indexOf(node);
    parentNode->m_ChildItems.removeAt(row);
    beginInsertRows(indexForNode(parentNode), row, row);
    parentNode->m_ChildItems.insert(row, node);
    // Done before endInsertRows(), since views may ask hasChildren() as soon as that call notifies
    // them.
    markFolderByRows(parentNode);
    endInsertRows();
}

// Keeps a folder's own flag in step with its rows. The flag of a space or a trash is not touched
// here.
void CTreeModelFiles::markFolderByRows(CTreeItemSpaceBase *node)
{
    if (node && node->itemType() == CTreeItemSpaceBase::SPACE_FOLDER)
        node->m_HasChildren = node->childCount() > 0;
}

void CTreeModelFiles::removeChildNodes(CTreeItemSpaceBase *node)
{
    if (!node) {
        qvPrintAssert("node", __FILE__, __LINE__);
        return;
    }
    const int n = node->childCount();
    // An empty node must not reach the announcement, whose range would run from 0 to -1.
    if (n <= 0)
        return;
    beginRemoveRows(indexForNode(node), 0, n - 1);
    node->deleteChilds();
    endRemoveRows();
}

void CTreeModelFiles::removeChildNodesByIndex(const QModelIndex &parent)
{
    // nodeForIndex() would take an invalid index for the root, and the whole tree would be
    // removed.
    if (!parent.isValid()) {
        qvPrintAssert("parent.isValid()", __FILE__, __LINE__);
        return;
    }
    removeChildNodes(nodeForIndex(parent));
}

void CTreeModelFiles::clearTrash(const QModelIndex &trashIndex)
{
    removeChildNodesByIndex(trashIndex);
}

// Unlinks the nodes without deleting them. Afterwards nobody in the tree owns them, so the caller
// has to insert them again or free them. Nodes that are not in the tree are passed over.
void CTreeModelFiles::detachNodes(const QList<CTreeItemSpaceBase *> &nodes)
{
    // Last entry first, each row announced as it is at that moment.
    for (int i = nodes.size() - 1; i >= 0; --i) {
        CTreeItemSpaceBase *node = nodes.at(i);
        CTreeItemSpaceBase *oldParent = node->m_ParentItem;
        const int oldRow = oldParent ? oldParent->m_ChildItems.indexOf(node) : -1;
        if (oldRow < 0)
            continue;
        // Rows are announced one by one, because the nodes may be scattered or have different
        // parents. For nodes on rows 2 and 3, row 3 goes first and row 2 is still right when its
        // turn comes.
        beginRemoveRows(indexForNode(oldParent), oldRow, oldRow);
        oldParent->m_ChildItems.removeAt(oldRow);
        node->m_ParentItem = nullptr;
        markFolderByRows(oldParent);
        endRemoveRows();
    }
}

// Moves by removing and inserting, not by Qt's row move, so persistent indexes of the moved nodes
// become invalid.
void CTreeModelFiles::moveNodes(int row, CTreeItemSpaceBase *newParent, QList<CTreeItemSpaceBase *> &nodes)
{
    // The whole list is checked before the first change, so a null entry leaves the tree as it
    // was.
    for (CTreeItemSpaceBase *tmp : qAsConst(nodes)) {
        if (!tmp) {
            qvPrintAssert("tmp", __FILE__, __LINE__);
            return;
        }
    }
    if (!newParent || nodes.isEmpty() || rowForNode(nodes.first()) < 0)
        return;
    detachNodes(nodes);
    // Counted after the nodes are detached, since some may have come from this same parent and
    // would otherwise be counted among its rows.
    const int count = newParent->childCount();
    const int n = nodes.size();
    // A target on or behind the last remaining row moves up by one: with 5 rows, 4 becomes 3 and 5
    // becomes 4, while 2 stays 2. The next line then brings -1 up to 0 and caps large values at
    // the row count.
    int start = (row > 0 && row + 1 >= count) ? row - 1 : row;
    start = qBound(0, start, count);
    beginInsertRows(indexForNode(newParent), start, start + n - 1);
    for (int i = 0; i < n; ++i) {
        CTreeItemSpaceBase *node = nodes.at(i);
        if (newParent->m_ChildItems.contains(node))
            qvPrintAssert("!newParentNode->children().contains(node)", __FILE__, __LINE__);
        newParent->m_ChildItems.insert(start + i, node);
        node->m_ParentItem = newParent;
    }
    markFolderByRows(newParent);
    endInsertRows();
    // Under any other parent, such as the trash, the moved folders keep the paths they have.
    const int type = newParent->itemType();
    if (type == CTreeItemSpaceBase::SPACE || type == CTreeItemSpaceBase::SPACE_FOLDER) {
        // Folders rewrite their records' paths (and their sub-folders'); a moved file keeps no
        // folder path of its own, so it is not asked to.
        const QString parentPath = newParent->path();
        for (CTreeItemSpaceBase *node : qAsConst(nodes))
            if (node->itemType() == CTreeItemSpaceBase::SPACE_FOLDER)
                node->updatePath(parentPath);
    }
}

void CTreeModelFiles::deleteSpace(QModelIndex &index)
{
    if (!index.isValid())
        return;
    CTreeItemSpaceBase *node = nodeForIndex(index);
    CTreeItemSpaceBase *parentNode = node ? node->m_ParentItem : nullptr;
    if (!parentNode)
        return;
    // The index passed in is not reset, so once the row is gone the caller must not use it again.
    beginRemoveRows(index.parent(), index.row(), index.row());
    parentNode->deleteChildNode(&node);
    endRemoveRows();
}

void CTreeModelFiles::spaceChanged(QModelIndex &index)
{
    emit dataChanged(index, index);
}

// ---- slots ------------------------------------------------------------------------------------

void CTreeModelFiles::onAddIgnoreSpace(quint32 spaceID)
{
    m_IgnoreSpaces.insert(spaceID);
}

void CTreeModelFiles::onRemoveIgnoreSpace(quint32 spaceID)
{
    m_IgnoreSpaces.remove(spaceID);
}

void CTreeModelFiles::onAddSpace(quint32 spaceID)
{
    // A space already listed is not added twice, so the slot may be called repeatedly for one id.
    if (!m_RootItem || getSpaceIndexByID(spaceID).isValid())
        return;
    CSpaceEntry entry;
    // Looked up before the insertion is announced: once beginInsertRows() has been called, the row
    // has to follow.
    if (!CExternalSpaceController::instance()->getSpaceEntryCopy(spaceID, entry))
        return;
    const int n = spacesCount();
    beginInsertRows(QModelIndex(), n, n);
    // The constructor hangs the node at the end of the root's list, which is the row n announced
    // above.
    auto *space = new CTreeItemSpace(entry.getSpaceID(), m_RootItem);
    space->setSpaceRoot(entry.getSpaceRoot());
    endInsertRows();
    m_RootItem->m_HasChildren = true;
}

void CTreeModelFiles::onDeleteSpace(quint32 spaceID)
{
    QModelIndex index = getSpaceIndexByID(spaceID);
    if (index.isValid())
        deleteSpace(index);
}

void CTreeModelFiles::onRefresh(quint32 spaceID)
{
    const QModelIndex index = getSpaceIndexByID(spaceID);
    // Both corners in one parent: the whole row of the space.
    if (index.isValid())
        emit dataChanged(index, index.sibling(index.row(), columnCount(index.parent()) - 1));
}

// ---- lazy reading -----------------------------------------------------------------------------

bool CTreeModelFiles::canFetchMore(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return false;
    CTreeItemSpaceBase *node = nodeForIndex(parent);
    if (!node) {
        qvPrintAssert("parentItem", __FILE__, __LINE__);
        return false;
    }
    // Inserting rows can make a view ask again in the middle of a read; the mark keeps the same
    // level from being read twice.
    if (m_Reading.contains(node))
        return false;
    // Finds the space the node belongs to, since its sync status decides for the whole branch:
    // with a status of 1, no level in that space is read.
    CTreeItemSpaceBase *temp = node;
    while (temp && temp != m_RootItem && temp->itemType() != CTreeItemSpaceBase::SPACE)
        temp = temp->m_ParentItem;
    if (!temp)
        qvPrintAssert("temp", __FILE__, __LINE__);
    else if (temp != m_RootItem && temp->data(0, QV_SPACE_SYNC_STATUS).toUInt() == 1)
        return false;
    // A trash being emptied has to stay closed, or the view would read back rows that are on their
    // way out.
    if (node->itemType() == CTreeItemSpaceBase::SPACE_TRASH
        && static_cast<CTreeItemSpaceTrash *>(node)->m_IsDeleting)
        return false;
    // The root is read by initModel, never by the view.
    if (node == m_RootItem)
        return false;
    if (!node->hasChildren())
        return false;
    // A level is read in one go, so having a single row is enough to count it as complete.
    return node->childCount() == 0;
}

void CTreeModelFiles::fetchMore(const QModelIndex &parent)
{
    // The root is read by initModel; views ask for it all the same.
    if (!parent.isValid())
        return;
    if (parent.column() > 0)
        return;
    auto *node = static_cast<CTreeItemSpaceBase *>(parent.internalPointer());
    if (!node) {
        qvPrintAssert("parentItem", __FILE__, __LINE__);
        return;
    }
    // Reading appends to what is there, so a level that already has rows would get them twice.
    if (node->childCount()) {
        qvPrintAssert("!parentItem->childCount()", __FILE__, __LINE__);
        return;
    }
    if (m_Reading.contains(node))
        return;
    // Set before the first row is announced and taken away after the switch, whichever branch ran;
    // canFetchMore() and reloadTrash() respect it too.
    m_Reading.insert(node);
    const quint32 spaceID = node->data(0, QV_SPACE_ID).toUInt();
    switch (node->itemType()) {
    case CTreeItemSpaceBase::SPACE_FOLDER:
        readInFilesAndFolders(parent, node->path(), spaceID, node, false);
        break;
    case CTreeItemSpaceBase::SPACE_TRASH:
        readInWasteBasket(parent, spaceID, node);
        break;
    // Differs from a folder in the last argument alone, which makes the read add the trash row.
    case CTreeItemSpaceBase::SPACE:
        readInFilesAndFolders(parent, node->path(), spaceID, node, true);
        break;
    default:
        QV_LOG_CRITICAL << "cannot fetch more" << node->data(0, Qt::DisplayRole).toString()
                        << node->itemType();
        break;
    }
    m_Reading.remove(node);
}

int CTreeModelFiles::readInSpaces(const QModelIndex &parent, CTreeItemSpaceBase *parentNode)
{
    QList<CSpaceEntry *> spaces;
    int n = 0;
    qvExceptionGuard(__FUNCTION__, "getSpacesNoUserInfo failed", "Unkown exception.",
        [&] { n = dataBase()->getSpacesNoUserInfo(spaces); });
    // If the query throws, n keeps its 0, so this branch also frees whatever had been collected by
    // then.
    if (n == 0 || spaces.isEmpty()) {
        qDeleteAll(spaces);
        return 0;
    }
    beginInsertRows(parent, 0, spaces.size() - 1);
    int count = 0;
    for (CSpaceEntry *entry : qAsConst(spaces)) {
        // The node takes just the id and the root path from the entry, so the entry is freed here,
        // unlike the path entries below that their nodes keep.
        auto *space = new CTreeItemSpace(entry->getSpaceID(), parentNode);
        space->setSpaceRoot(entry->getSpaceRoot());
        delete entry;
        ++count;
    }
    endInsertRows();
    parentNode->m_HasChildren = true;
    return count;
}

void CTreeModelFiles::readInFilesAndFolders(
    const QModelIndex &parent, QString path, quint32 spaceID, CTreeItemSpaceBase *parentNode, bool isSpace)
{
    QList<CPathEntry *> entries;
    int count = 0;
    unsigned long long size = 0;
    // Both queries share one guard: if the summary fails, the entries already read are thrown away
    // as well, and no half-read level is shown.
    const bool ok = qvExceptionGuard(__FUNCTION__, "readInFilesAndFolders failed.", "Unkown exception.", [&] {
        dataBase()->getPathEntries(path, spaceID, entries);
        dataBase()->getSpaceSummaryDeleted(spaceID, count, size);
    });
    if (!ok) {
        qDeleteAll(entries);
        entries.clear();
        count = 0;
        size = 0;
    }
    // The extra row is the trash. A space with 3 entries announces rows 0 to 3, and one whose
    // query failed still gets its trash, with figures of 0. An empty folder announces nothing.
    const int n = entries.size() + (isSpace ? 1 : 0);
    if (n == 0)
        return;
    beginInsertRows(parent, 0, n - 1);
    for (CPathEntry *entry : qAsConst(entries)) {
        CTreeItemSpaceBase *node = nullptr;
        if (entry->isFile())
            node = new CTreeItemSpaceFile(spaceID, parentNode);
        else
            node = new CTreeItemSpaceFolder(spaceID, parentNode);
        entry->setSpaceID(spaceID);
        // Hands the record over to the node, so the entries are not deleted after the loop.
        node->setData(entry);
    }
    if (isSpace) {
        // Built after the entries, so the trash is the last row when a space is read.
        auto *trash = new CTreeItemSpaceTrash(spaceID, parentNode);
        trash->m_TrashCount = count;
        trash->m_TrashSize = size;
        parentNode->m_HasChildren = true;
    }
    endInsertRows();
}

int CTreeModelFiles::readInWasteBasket(
    const QModelIndex &parent, quint32 spaceID, CTreeItemSpaceBase *trashNode)
{
    QList<CPathEntry *> entries;
    const bool ok = qvExceptionGuard(__FUNCTION__, "getTrashEntries failed.", "Unkown exception.",
        [&] { dataBase()->getTrashEntries(spaceID, entries); });
    if (!ok) {
        qDeleteAll(entries);
        return 0;
    }
    QList<CPathEntry *> files;
    for (CPathEntry *entry : qAsConst(entries)) {
        // Only files are listed in the trash. Folder records find no node to own them and are
        // freed at once.
        if (entry->isFile())
            files.append(entry);
        else
            delete entry;
    }
    if (files.isEmpty())
        return 0;
    beginInsertRows(parent, 0, files.size() - 1);
    for (CPathEntry *entry : qAsConst(files)) {
        auto *node = new CTreeItemTrashFile(spaceID, trashNode);
        // Trashed records carry their space, so that dropping the space's records finds them.
        entry->setSpaceID(spaceID);
        node->setData(entry);
    }
    endInsertRows();
    return files.size();
}

// ---- trash ------------------------------------------------------------------------------------

void CTreeModelFiles::refreshTrashedFiles(quint32 spaceID, int count, quint64 size)
{
    // Without a trash row there is nothing to update: reading the space later fetches the figures
    // itself.
    const QModelIndex trash = getTrash(spaceID);
    if (!trash.isValid())
        return;
    CTreeItemSpaceBase *node = nodeForIndex(trash);
    if (!node || node == m_RootItem)
        return;
    QV_LOG_DEBUG << "setValues" << count << QString::number(size);
    auto *trashNode = static_cast<CTreeItemSpaceTrash *>(node);
    trashNode->m_TrashCount = count;
    trashNode->m_TrashSize = size;
    // Covers columns 0 and 1 of the trash row; the other columns are not announced.
    emit dataChanged(trash, trash.sibling(trash.row(), 1));
}

void CTreeModelFiles::reloadTrash(quint32 spaceID)
{
    const QModelIndex trash = getTrash(spaceID);
    CTreeItemSpaceBase *node = trash.isValid() ? nodeForIndex(trash) : nullptr;
    if (!node || node == m_RootItem || node->itemType() != CTreeItemSpaceBase::SPACE_TRASH)
        return;
    auto *trashNode = static_cast<CTreeItemSpaceTrash *>(node);
    // A trash not read yet is read when it is opened; one being emptied is left to that.
    if (trashNode->childCount() == 0 || trashNode->m_IsDeleting || m_Reading.contains(trashNode))
        return;
    removeChildNodes(trashNode);
    // Same mark as in fetchMore(): the trash is empty at this moment, and without it a view could
    // start a second read.
    m_Reading.insert(trashNode);
    readInWasteBasket(trash, spaceID, trashNode);
    m_Reading.remove(trashNode);
}

void CTreeModelFiles::refreshTrashedFiles(quint32 spaceID)
{
    int count = 0;
    unsigned long long size = 0;
    bool ok = false;
    qvExceptionGuard(__FUNCTION__, "getSpaceSummaryDeleted", "Unkown exception.",
        [&] { ok = dataBase()->getSpaceSummaryDeleted(spaceID, count, size); });
    // If the query throws or reports failure, the figures shown so far stay, instead of dropping
    // to 0.
    if (ok)
        refreshTrashedFiles(spaceID, count, size);
}

void CTreeModelFiles::untrashNodes(int row, CTreeItemSpaceBase *target, QList<CTreeItemSpaceBase *> &nodes)
{
    for (CTreeItemSpaceBase *tmp : qAsConst(nodes)) {
        if (!tmp) {
            qvPrintAssert("tmp", __FILE__, __LINE__);
            return;
        }
    }
    if (!target || nodes.isEmpty() || rowForNode(nodes.first()) < 0)
        return;
    // Unlike in moveNodes(), the detached nodes are not put back. Each is replaced by a new file
    // node, as a trash file and a file in a space are different types.
    detachNodes(nodes);
    const quint32 spaceID = target->data(0, QV_SPACE_ID).toUInt();
    // The row is merely kept in range, without the shift moveNodes() makes: with 4 rows in the
    // target, 9 becomes 4 and -1 becomes 0.
    const int start = qBound(0, row, target->childCount());
    beginInsertRows(indexForNode(target), start, start + nodes.size() - 1);
    for (int i = 0; i < nodes.size(); ++i) {
        CTreeItemSpaceBase *old = nodes.at(i);
        // Taken while the old node still exists, because the id is what the record is looked up
        // by.
        const quint32 localID = old->data(0, QV_LOCAL_ID).toUInt();
        auto *file = new CTreeItemSpaceFile(spaceID, start + i, target);
        // Held by a smart pointer until the node takes it through release(), so a failed read
        // frees it without further code.
        auto entry = std::make_unique<CPathEntry>();
        bool read = false;
        qvExceptionGuard(__FUNCTION__, "getPathEntryByID failed.", "Unkown exception.",
            [&] { read = dataBase()->getPathEntryByID(spaceID, localID, entry.get()); });
        // The id is compared as well, so a record that was not filled for this file is not taken
        // over.
        if (read && entry->getLocID() == localID) {
            entry->setSpaceID(spaceID);
            file->setData(entry.release());
        } else {
            // The row keeps its id and the record the trash listing read, never id 0.
            file->m_LocalID = localID;
        }
        // Already detached, so no removal has to be announced. The caller's list still contains
        // these addresses and must not be used to reach the nodes afterwards.
        delete old;
    }
    endInsertRows();
}

// Deletes the node and sets the caller's pointer to null. If it refuses, for a node without a
// parent or missing from its parent's list, the pointer is left as it was.
void CTreeModelFiles::removeNode(CTreeItemSpaceBase **node)
{
    if (!node || !*node) {
        qvPrintAssert("node && *node", __FILE__, __LINE__);
        return;
    }
    CTreeItemSpaceBase *parentNode = (*node)->m_ParentItem;
    if (!parentNode) {
        QV_LOG_CRITICAL << "no parent";
        return;
    }
    const int row = rowForNode(*node);
    if (row < 0)
        return;
    beginRemoveRows(indexForNode(parentNode), row, row);
    // Unlinked on both sides before the delete, so the parent's list does not hold a freed node at
    // any point.
    parentNode->m_ChildItems.removeAt(row);
    (*node)->m_ParentItem = nullptr;
    delete *node;
    *node = nullptr;
    // Has to follow the removal, as it counts the rows that are left: a folder losing its last row
    // no longer claims to have children.
    markFolderByRows(parentNode);
    endRemoveRows();
}
