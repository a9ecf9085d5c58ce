/*
 * Shows the spaces as an item model: a hidden root item with one child row for each space, where
 * each index carries the pointer of its node. initModel() reads the records from the database and
 * rebuilds root and rows; until a root exists, look-ups find nothing and new records are not
 * taken. Row changes meet in rowChanged(), which emits at once or, during a hold, queues them for
 * releaseRowSignals(). Nodes are freed through removeNode(), so that views and persistent indexes
 * learn of it first. The database object is made on first use and freed by finalize().
 */
#include "CSpaceModel.h"

#include "CSpaceModelGuard.h"
#include "CSpaceTreeBaseItem.h"
#include "dbapi/CDBServerState.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "threading/QVAssert.h"

#include <QSet>

#include <utility>

namespace {

// Columns a view never gets: the space password and the space key.
bool isHiddenColumn(int column)
{
    return column == CSpaceTreeBaseItem::eColSpacePassword || column == CSpaceTreeBaseItem::eColSpacekey;
}

} // namespace

CSpaceModel::CSpaceModel(QObject *parent)
    : QAbstractItemModel(parent)
{
    // A queued connection copies its arguments and finds their types by name, so both must be
    // registered. The hash is registered without a space after the comma, as Qt writes it in
    // normalized signatures.
    qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
    qRegisterMetaType<QHash<quint32, qint32>>("QHash<quint32,qint32>");
}

CSpaceModel::~CSpaceModel()
{
    // The database object is released by finalize() before the server stops.
    delete m_RootItem;
    m_RootItem = nullptr;
}

QModelIndex CSpaceModel::index(int row, int column, const QModelIndex &parent) const
{
    // Tests row and column against rowCount() and columnCount(), so a negative or too large number
    // ends here and child() gets valid rows only.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    CSpaceTreeBaseItem *parentItem
        = parent.isValid() ? static_cast<CSpaceTreeBaseItem *>(parent.internalPointer()) : m_RootItem;
    if (!parentItem) {
        qvPrintAssert("parentItem", __FILE__, __LINE__);
        return QModelIndex();
    }
    CSpaceTreeBaseItem *childItem = parentItem->child(row);
    if (!childItem)
        return QModelIndex();
    // The node's address travels in the index, and parent(), rowCount() and data() cast it back.
    // It does not keep the node alive, so a node may be deleted only after its removal was
    // announced.
    return createIndex(row, column, childItem);
}

QModelIndex CSpaceModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    auto *item = static_cast<CSpaceTreeBaseItem *>(index.internalPointer());
    CSpaceTreeBaseItem *parentItem = item ? item->parent() : nullptr;
    // The root has no index of its own: a space row answers with the invalid index, which index()
    // and rowCount() in turn read as the root.
    if (!parentItem || parentItem == m_RootItem)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int CSpaceModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention children hang on column 0 only; without this test each further column
    // would show them again.
    if (parent.column() > 0)
        return 0;
    const CSpaceTreeBaseItem *item
        = parent.isValid() ? static_cast<CSpaceTreeBaseItem *>(parent.internalPointer()) : m_RootItem;
    if (!item) {
        qvPrintAssert("parentItem", __FILE__, __LINE__);
        return 0;
    }
    return item->childCount();
}

int CSpaceModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid()) {
        auto *item = static_cast<CSpaceTreeBaseItem *>(parent.internalPointer());
        if (!item) {
            qvPrintAssert("static_cast<CSpaceTreeBaseItem*>(parent.internalPointer())", __FILE__, __LINE__);
            return 0;
        }
        return item->columnCount();
    }
    if (!m_RootItem) {
        qvPrintAssert("m_RootItem", __FILE__, __LINE__);
        return 0;
    }
    return m_RootItem->columnCount();
}

QVariant CSpaceModel::data(const QModelIndex &index, int role) const
{
    // An index of another model, such as a proxy on top of this one, carries a foreign pointer
    // that the cast below would misread as a node.
    if (!index.isValid() || index.model() != this)
        return QVariant();
    if (role == Qt::DisplayRole && isHiddenColumn(index.column()))
        return QVariant();
    auto *item = static_cast<CSpaceTreeBaseItem *>(index.internalPointer());
    return item ? item->data(index.column(), role) : QVariant();
}

QVariant CSpaceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_RootItem) {
        qvPrintAssert("m_RootItem", __FILE__, __LINE__);
        return QVariant(0);
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || isHiddenColumn(section))
        return QVariant();
    // The column titles come from the root item, so there are none before initModel() has made it.
    return m_RootItem->data(section, Qt::DisplayRole);
}

Qt::ItemFlags CSpaceModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// Searches the rows one after the other and returns the first match. Null means an unknown space
// or no root, so callers have to test the result.
CSpaceTreeBaseItem *CSpaceModel::getSpaceNode(quint32 spaceID) const
{
    if (!m_RootItem) {
        qvPrintAssert("m_RootItem", __FILE__, __LINE__);
        return nullptr;
    }
    for (CSpaceTreeBaseItem *item : m_RootItem->children()) {
        if (item->getSpaceID() == spaceID)
            return item;
    }
    return nullptr;
}

// The row is looked up in the parent's list each time instead of being stored, so it stays right
// when earlier rows go. The root, which has no parent, gives -1.
int CSpaceModel::rowForNode(CSpaceTreeBaseItem *node) const
{
    if (!node || !node->parent())
        return -1;
    return node->parent()->children().indexOf(node);
}

// Gives the invalid index for the root, which is what Qt expects as the parent of top-level rows;
// removeNode() relies on that.
QModelIndex CSpaceModel::indexForNode(CSpaceTreeBaseItem *node)
{
    if (!node || !m_RootItem || node == m_RootItem)
        return QModelIndex();
    const int row = rowForNode(node);
    if (row < 0)
        return QModelIndex();
    return createIndex(row, 0, node);
}

void CSpaceModel::removeNode(CSpaceTreeBaseItem *node)
{
    if (!node)
        return;
    CSpaceTreeBaseItem *parentItem = node->parent();
    if (!parentItem) {
        QV_LOG_CRITICAL << "no parent";
        return;
    }
    const int row = rowForNode(node);
    if (row < 0)
        return;
    // Qt wants the announcement before the list changes and the end call after it. The end call
    // also invalidates persistent indexes on this row, by which releaseRowSignals() recognizes
    // queued changes of removed rows.
    beginRemoveRows(indexForNode(parentItem), row, row);
    parentItem->children().removeAt(row);
    node->resetParent();
    endRemoveRows();
    // Deleted last, so that receivers of both removal signals run while the node still exists.
    delete node;
}

void CSpaceModel::removeRoot(CSpaceTreeBaseItem *root)
{
    // From the end, so the rows still to go keep their numbers: three rows go as 2, 1, 0.
    // m_RootItem stays set meanwhile, because indexForNode() compares with it to recognize the
    // root.
    for (int row = root->childCount() - 1; row >= 0; --row)
        removeNode(root->child(row));
    if (root == m_RootItem)
        m_RootItem = nullptr;
    delete root;
}

// Works in three steps: read everything, drop the old tree, build the new one. Returns the count
// of the second read, where 0 is a valid empty result, or cReadFailed with the old tree untouched.
int CSpaceModel::initModel()
{
    // Both reads come first: a read that fails (the server gone, its disk full) is not an empty
    // database, so the rows shown stay and nothing is written on the strength of it.
    QList<CSpaceEntry *> entries;
    // Starting at -1 makes a read that was skipped or broke off count as failed, just like one
    // that reports an error.
    int firstCount = -1;
    int secondCount = -1;
    qvSpaceModelGuard("getSpaces", [&] {
        firstCount = dataBase()->getSpaces(entries);
        if (firstCount >= 0)
            secondCount = dataBase()->getSpacesNoUserInfo(entries);
    });
    if (firstCount < 0 || secondCount < 0) {
        qDeleteAll(entries);
        // A server that is away is an outage the program waits out; any other failed read is a fault.
        const CDBServerState *server = CDBServerState::instance();
        const bool away = server && (server->isUnreachable() || server->isDown());
        QV_LOG(away ? QtWarningMsg : QtCriticalMsg)
            << "The spaces could not be read from the database; the space list stays as it was";
        return cReadFailed;
    }

    if (m_RootItem)
        removeRoot(m_RootItem);
    // The root stands for no space: it has id 0 and an empty record.
    m_RootItem = new CSpaceTreeBaseItem(0, nullptr);
    m_RootItem->setData(new CSpaceEntry());
    QHash<quint32, qint32> rightsMap;
    // Records handed to a row; every other record of the reads is ours to free.
    QSet<CSpaceEntry *> placed;
    bool inserting = false;
    // Both reads filled one list, so the first count is the border. With 8 records and a first
    // count of 3, `first` gets positions 0 to 2 and `second` 3 to 7.
    const QList<CSpaceEntry *> first = entries.mid(0, firstCount);
    const QList<CSpaceEntry *> second = entries.mid(firstCount);

    qvSpaceModelGuard("getSpaces", [&] {
        if (firstCount != 0) {
            beginInsertRows(QModelIndex(), 0, firstCount - 1);
            inserting = true;
            for (CSpaceEntry *entry : first) {
                const quint32 spaceID = entry->getSpaceID();
                auto *item = new CSpaceTreeBaseItem(spaceID, m_RootItem);
                item->setData(entry);
                // Noted only after the row has the record. If the work stops before this, the
                // clean-up at the end still frees it.
                placed.insert(entry);
                const CRightMap::ERightFlags rights = entry->getLocalUserRights();
                rightsMap.insert(spaceID, qint32(rights));
                if (!rights.testFlag(CRightMap::eFileChange))
                    emit doSetReadOnlySpace(spaceID);
                setSpaceState(spaceID, 0);
                logEntry(*entry);
            }
            inserting = false;
            endInsertRows();
        }

        if (secondCount != 0) {
            // Announce exactly the rows this read adds: spaces without a row yet.
            QSet<quint32> newIDs;
            // A set, so an id that occurs twice is counted once, just as the loop below adds it
            // once. With rows for 1 and 2 and a second read of 1, 2, 5, 5, the set is {5} and
            // exactly row 2 is announced.
            for (CSpaceEntry *entry : second) {
                if (!getSpaceNode(entry->getSpaceID()))
                    newIDs.insert(entry->getSpaceID());
            }
            const int firstNew = m_RootItem->childCount();
            if (!newIDs.isEmpty()) {
                beginInsertRows(QModelIndex(), firstNew, firstNew + newIDs.size() - 1);
                inserting = true;
            }
            for (CSpaceEntry *entry : second) {
                // Checked again for each record, because a row added earlier in this loop makes a
                // later record with the same id a duplicate.
                if (getSpaceNode(entry->getSpaceID()))
                    continue;
                auto *item = new CSpaceTreeBaseItem(entry->getSpaceID(), m_RootItem);
                item->setData(entry);
                placed.insert(entry);
                logEntry(*entry);
            }
            if (inserting) {
                inserting = false;
                endInsertRows();
            }
        }
    });
    // Still set only when the guarded work ended early. Qt needs an end for each begin, or the
    // views stay in the middle of an insertion.
    if (inserting)
        endInsertRows();
    // The second read's copies of spaces that already have a row.
    for (CSpaceEntry *entry : qAsConst(entries)) {
        if (!placed.contains(entry))
            delete entry;
    }

    QV_LOG_DEBUG << "Spaces loaded:" << secondCount;
    // Holds the rights of the first read only; spaces added from the second are not in the map. It
    // is sent for an empty list too.
    emit doRightsListFilled(rightsMap);
    return secondCount;
}

void CSpaceModel::logEntry(const CSpaceEntry &entry)
{
    QV_LOG_DEBUG << "SpaceID: " << entry.getSpaceID();
    QV_LOG_DEBUG << "Depot-Type: " << entry.getDepotType();
    // A URL can contain a login, so it is masked before it reaches the log. The space key and
    // password are left out of this list.
    QV_LOG_DEBUG << "URL: " << CSpaceEntry::maskURLCredentials(entry.getURL());
    QV_LOG_DEBUG << "Space-Error: " << entry.getSpaceError();
    QV_LOG_DEBUG << "Space-Status: " << entry.getSpaceStatus();
    QV_LOG_DEBUG << "Deleted: " << entry.getDeleted();
    QV_LOG_DEBUG << "RestoreID: " << entry.getRestoreID();
    QV_LOG_DEBUG << "Download-Content: " << entry.getDownloadContent();
    QV_LOG_DEBUG << "User-Rights: " << entry.getLocalUserRights();
    QV_LOG_DEBUG << "Space-Name: " << entry.getLocalName();
    QV_LOG_DEBUG << "Version-Count: " << entry.getVersionCount();
    QV_LOG_DEBUG << "Transfer-Enabled: " << entry.getTransferEnabled();
    QV_LOG_DEBUG << "Sync-Status: " << entry.getSyncStatus();
    QV_LOG_DEBUG << "Owner: " << entry.getSpaceOwner() << entry.getSpaceOwnerName();
}

// Returns the new row count, or 0 without a root; in that case the record was not taken and still
// belongs to the caller.
int CSpaceModel::appendSpaceEntry(CSpaceEntry *entry)
{
    if (!m_RootItem) {
        qvPrintAssert("m_RootItem", __FILE__, __LINE__);
        return 0;
    }
    const int n = m_RootItem->childCount();
    const quint32 spaceID = entry->getSpaceID();
    beginInsertRows(QModelIndex(), n, n);
    auto *item = new CSpaceTreeBaseItem(spaceID, m_RootItem);
    // Depot states are kept by space id apart from the rows, so a new row starts with the known
    // ones. Not being in a set means connected and not refused; not being in m_WaitingWork means
    // no waiting work and an invalid time.
    entry->setDepotConnected(!m_UnreachableDepots.contains(spaceID));
    entry->setDepotLoginRefused(m_LoginRefusedDepots.contains(spaceID));
    const auto waiting = m_WaitingWork.constFind(spaceID);
    entry->setWaitingWork(
        waiting != m_WaitingWork.cend(), waiting != m_WaitingWork.cend() ? *waiting : QDateTime());
    item->setData(entry);
    endInsertRows();
    rowChanged(item, spaceID, true);
    return n + 1;
}

// Reports a changed row by its first column. `refresh` asks for doRefresh in addition to
// dataChanged.
void CSpaceModel::rowChanged(CSpaceTreeBaseItem *node, quint32 spaceID, bool refresh)
{
    const QModelIndex index = indexForNode(node);
    if (m_HoldDepth > 0) {
        // A persistent index follows its row while the change waits: if row 4 changed and row 1 is
        // then removed, it points to row 3. The id is stored beside it because the index turns
        // invalid when the row itself goes.
        m_HeldChanges.append({QPersistentModelIndex(index), spaceID, refresh});
        return;
    }
    emit dataChanged(index, index);
    if (refresh)
        emit doRefresh(spaceID);
}

void CSpaceModel::releaseRowSignals()
{
    // Holds are counted: at depth 2 this call only goes down to 1, and the one that reaches 0
    // sends the changes.
    if (m_HoldDepth > 0 && --m_HoldDepth > 0)
        return;
    // The queue is emptied before anything is emitted. A receiver may start another write that
    // fills and releases the queue again, which must not touch the list this loop runs over.
    const QVector<SRowChange> changes = std::exchange(m_HeldChanges, {});
    for (const SRowChange &change : changes) {
        // A row removed (or the model reloaded) since: nothing left to redraw.
        if (change.index.isValid()) {
            const QModelIndex index = change.index;
            emit dataChanged(index, index);
        }
        // Sent for a removed row as well, since receivers get the id and not an index.
        if (change.refresh)
            emit doRefresh(change.spaceID);
    }
}

void CSpaceModel::activate(quint32 spaceID)
{
    CSpaceTreeBaseItem *node = getSpaceNode(spaceID);
    // An unknown space, or a row without a record, is passed over in silence.
    if (!node || !node->getData())
        return;
    node->getData()->activate();
    const bool valid = indexForNode(node).isValid();
    rowChanged(node, node->getData()->getSpaceID(), true);
    QV_LOG_DEBUG << (valid ? "true" : "false");
}

void CSpaceModel::resetSpaces()
{
    if (!m_RootItem)
        return;
    const QList<CSpaceTreeBaseItem *> rows = m_RootItem->children();
    for (CSpaceTreeBaseItem *row : rows) {
        CSpaceEntry *entry = row->getData();
        if (!entry)
            continue;
        // Takes back what activate() sets; each space then needs its own activate() call again.
        entry->deactivate();
        const quint32 spaceID = entry->getSpaceID();
        if (CSpaceTreeBaseItem *node = getSpaceNode(spaceID))
            rowChanged(node, spaceID, true);
    }
}

void CSpaceModel::finalize()
{
    qvSpaceModelGuard("cleanup Database", [&] {
        CDBSpaceModelAPI *dataBase = m_DataBase;
        // Cleared before the delete, so the member never points to an object that is being
        // destroyed.
        m_DataBase = nullptr;
        delete dataBase;
    });
    m_DataBase = nullptr;
}

CDBSpaceModelAPI *CSpaceModel::dataBase()
{
    // Made on demand, so a call after finalize() would create a new object that needs another
    // finalize().
    if (!m_DataBase)
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("SpaceModel"), m_DataBaseName);
    return m_DataBase;
}

// Appends the ids of the spaces in this depot; several may match, and the list is not cleared
// first. True means the search was carried out, even with no match; false means there is no root.
bool CSpaceModel::getSpaceIDsByGlobalDepotID(QByteArray globalDepotID, QList<quint32> &spaceIDs)
{
    // Without this an empty id would match the rows that have no depot id.
    if (globalDepotID.isEmpty())
        return true;
    if (!m_RootItem)
        return false;
    // Global ids are bytes: compared as Latin-1 text.
    const QString searched = QString::fromLatin1(globalDepotID);
    const QList<CSpaceTreeBaseItem *> rows = m_RootItem->children();
    for (CSpaceTreeBaseItem *row : rows) {
        const CSpaceEntry *entry = row->getData();
        if (!entry)
            continue;
        QV_LOG_DEBUG << entry->getDepotGlobalID() << globalDepotID;
        if (entry->getDepotGlobalID() == searched)
            spaceIDs.append(entry->getSpaceID());
    }
    return true;
}

void CSpaceModel::onGetIgnoredSpaces()
{
    if (!m_RootItem)
        return;
    const QList<CSpaceTreeBaseItem *> rows = m_RootItem->children();
    for (CSpaceTreeBaseItem *row : rows) {
        const CSpaceEntry *entry = row->getData();
        if (!entry)
            continue;
        // A space that fails this test gets no signal in either branch below, whatever its rights.
        const bool eligible = entry->getDeleted() == 0 && entry->getSyncStatus() == 0
            && entry->getSpaceError() != 5 && entry->getSpaceError() != 6;
        const CRightMap::ERightFlags rights = entry->getLocalUserRights();
        // Three cases: with eFileChange the read-only mark is taken back; with other rights but
        // not this one it is set; with no rights at all nothing is sent, so the earlier state
        // stands.
        if (rights.testFlag(CRightMap::eFileChange)) {
            if (eligible)
                emit doUnSetReadOnlySpace(entry->getSpaceID());
        } else if (rights != CRightMap::ERightFlags() && eligible) {
            QV_LOG_WARNING << "no file rights:" << rights << entry->getSpaceName() << entry->getSpaceID();
            emit doSetReadOnlySpace(entry->getSpaceID());
        }
    }
}
