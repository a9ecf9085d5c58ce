/*
 * Keeps the history rows in memory as a list of owned items and brings list, views, unread count
 * and database into step. initModel fills the list from the database; later items come in at the
 * top through prependItem and prependItems. Read marks and deletions by row or of the whole list
 * go to the database first and reach the rows only when it reports success. Changes in the number
 * of unread rows are announced with doMessageCountChanged. The mutex is recursive because methods
 * that hold it call others that lock it again, and so do views that answer a signal on the same
 * thread.
 */
#include "CHistoryModel.h"

#include "CHistoryItemLook.h"
#include "CModelSort.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CDBHistoryEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceModel.h"
#include "threading/QVExceptionGuard.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const char *const cUnknown = "Unkown exception.";

// History types whose entries name no file that the file tree could show.
bool showsNoFile(unsigned int type)
{
    // Used by onShowInFileSystem to drop the request. Type 45 is not among these: it is passed on
    // and marked as trashed.
    switch (type) {
    case 51:
    case 54:
    case 55:
    case 72:
        return true;
    default:
        return type >= 95 && type <= 100;
    }
}

bool isRead(const CHistoryItem *item)
{
    // Only the read bit (2) counts: flags 8 are unread, flags 10 (8 + 2) are read.
    return item->m_Flags & CHistoryModel::HISTORY_FLAG_READ;
}

} // namespace

// Neither opens the database nor loads rows: the first call of database() does the one, initModel
// the other.
CHistoryModel::CHistoryModel(QObject *parent, unsigned int maxItems, QString dataBaseName)
    : QAbstractTableModel(parent)
    , m_DB(nullptr)
    , m_MaxItems(maxItems)
    , m_DataBaseName(dataBaseName)
    , m_NewItemCount(0)
{
    CHistoryItemLook::install();
}

CHistoryModel::~CHistoryModel()
{
    delete m_DB;
    m_DB = nullptr;
    // The list holds plain pointers that the model owns, so they must be deleted here.
    clearItems();
}

CDBHistoryAPI *CHistoryModel::database()
{
    // The database object is made at first use and then kept until the name changes, finalize runs
    // or the model is destroyed.
    if (!m_DB) {
        // Without a name of its own the model reads where the history factory writes: the
        // database of the space model.
        QString name = m_DataBaseName;
        if (name.isEmpty())
            name = CExternalSpaceController::instance()->getModel()->dataBaseName();
        m_DB = new CDBHistoryAPI(QStringLiteral("HistoryConnection"), name.isEmpty() ? QString() : name);
    }
    return m_DB;
}

void CHistoryModel::setDataBaseName(const QString &dataBaseName)
{
    QMutexLocker locker(&m_Mutex);
    // The same name keeps the present database object.
    if (dataBaseName == m_DataBaseName)
        return;
    m_DataBaseName = dataBaseName;
    // Only the object is dropped; the next call of database() makes one with the new name. Rows
    // already loaded stay until initModel runs again.
    delete m_DB;
    m_DB = nullptr;
}

void CHistoryModel::finalize()
{
    // The rows stay in memory. A later call of database() would make a new object.
    delete m_DB;
    m_DB = nullptr;
}

bool CHistoryModel::initModel()
{
    QMutexLocker locker(&m_Mutex);
    QList<CDBHistoryEntry> entries;
    qvExceptionGuard(__FUNCTION__, "getAllHistoryEntries", cUnknown,
        [&] { entries = database()->getAllHistoryEntries(m_MaxItems + 1); });

    // Views may already be attached when the list is read again (a second controller, tests).
    beginResetModel();
    // The old items may be deleted only between the begin and the end of the reset, when views no
    // longer rely on their indexes.
    clearItems();
    m_NewItemCount = 0;
    // The query asks for one entry more than the limit: with a limit of 100, up to 101 may come
    // and at most 100 become rows. The comparison is done in 64 bits because a large unsigned
    // limit could turn negative as an int.
    const int count = int(std::min<qint64>(entries.size(), qint64(m_MaxItems)));
    m_Items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const CDBHistoryEntry &entry = entries.at(i);
        m_Items.append(newItem(entry));
        if (!(entry.getFlags() & HISTORY_FLAG_READ))
            ++m_NewItemCount;
    }
    endResetModel();
    // Sent after the reset has ended, so a listener that looks at the model finds the finished
    // list.
    emit doMessageCountChanged(quint32(m_NewItemCount));

    // Trim what the list no longer shows: the listed rows behind the last loaded one, except the
    // error entries. Rows the list never shows belong to the history factory and stay, and so do
    // rows stored while this load ran (they are newer than the last loaded row).
    if (count > 0) {
        // The last shown row is the border for the trimming, given by its time in milliseconds and
        // its id; an invalid time is passed as 0. With no rows loaded there is no border and
        // nothing is trimmed.
        const CDBHistoryEntry &last = entries.at(count - 1);
        const double lastTime
            = last.getCreationTime().isValid() ? double(last.getCreationTime().toMSecsSinceEpoch()) : 0.0;
        qvExceptionGuard(__FUNCTION__, "deleteHistoryEntriesExceptErrorsByIDs", cUnknown, [&] {
            database()->deleteListedHistoryEntriesAfter(lastTime, last.getID(), {25u, 54u, 56u});
        });
    }
    return true;
}

QList<CHistoryItem *> CHistoryModel::getNewItems()
{
    // The items are newly made and only returned: neither the list nor the unread count changes.
    QMutexLocker locker(&m_Mutex);
    QList<CHistoryItem *> items;
    qvExceptionGuard(__FUNCTION__, "getAllNewHistoryEntries", cUnknown, [&] {
        const QList<CDBHistoryEntry> entries = database()->getAllNewHistoryEntries();
        for (const CDBHistoryEntry &entry : entries)
            items.append(newItem(entry));
    });
    return items;
}

CHistoryItem *CHistoryModel::newItem(CDBHistoryEntry entry)
{
    // The new item belongs to whoever receives it: initModel puts it in the list, getNewItems
    // passes it on to its caller.
    auto *item = new CHistoryItem;
    item->m_HistoryID = entry.getID();
    item->m_SpaceID = entry.getSpaceID();
    item->m_CreatorID = entry.getCreatorID();
    item->m_HistoryType = entry.getType();
    item->m_CreationTime = entry.getCreationTime();
    item->m_Flags = qint32(entry.getFlags());
    item->m_FileID = entry.getFileID();
    item->m_VersionID = entry.getVersionID();
    item->m_Text = entry.getMsgTxt();
    // The program's own entries (a start's notices) belong to no space.
    item->m_SpaceName = entry.getSpaceID() == 0 ? QStringLiteral("-") : entry.getLocalName();
    item->m_CreatorName = entry.getUserName();
    for (const CDBHistoryMetaEntry &meta : entry.getMetaEntries())
        item->addMetaItem(CHistoryMetaItem(meta.getName(), meta.getValue()));
    return item;
}

void CHistoryModel::prependItem(CHistoryItem *item)
{
    if (!item)
        return;
    QMutexLocker locker(&m_Mutex);
    beginInsertRows(QModelIndex(), 0, 0);
    // The model stores its own copy because it deletes its items itself; the caller's item must
    // not end up in the list.
    m_Items.prepend(new CHistoryItem(*item));
    if (!isRead(item)) {
        ++m_NewItemCount;
        emit doMessageCountChanged(quint32(m_NewItemCount));
    }
    endInsertRows();
}

void CHistoryModel::prependItems(const QList<CHistoryItem> &items)
{
    if (items.isEmpty())
        return;
    QMutexLocker locker(&m_Mutex);
    // The row range is inclusive: three items are announced as rows 0 to 2. An empty list has
    // returned above, as it would give the range 0 to -1.
    beginInsertRows(QModelIndex(), 0, items.size() - 1);
    QList<CHistoryItem *> copies;
    copies.reserve(items.size() + m_Items.size());
    // Runs backwards so that the result equals single insertions: A, B, C become C, B, A in front
    // of the old rows.
    for (int i = items.size() - 1; i >= 0; --i)
        copies.append(new CHistoryItem(items.at(i)));
    copies.append(m_Items);
    // The new list is built aside and swapped in, so the old rows move once, however many items
    // arrive.
    m_Items.swap(copies);
    // The count is announced for each unread item: with 5 unread before and three unread items,
    // listeners receive 6, 7 and 8.
    for (const CHistoryItem &item : items) {
        if (!isRead(&item)) {
            ++m_NewItemCount;
            emit doMessageCountChanged(quint32(m_NewItemCount));
        }
    }
    endInsertRows();
}

QModelIndex CHistoryModel::index(int row, int column, const QModelIndex &parent) const
{
    QMutexLocker locker(&m_Mutex);
    // A table: only the root has rows. Columns beyond the shown five reach the item's further raw
    // fields (7 is the entry's id).
    if (parent.isValid() || row < 0 || row >= m_Items.size() || column < 0 || !m_Items.at(row))
        return QModelIndex();
    // The index carries the item's address, which data and setData use directly, so it is good
    // only as long as the item exists.
    return createIndex(row, column, m_Items.at(row));
}

int CHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_Items.size();
}

int CHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : cColumnCount;
}

QVariant CHistoryModel::data(const QModelIndex &index, int role) const
{
    // The pointer may be cast only for an index of this model. An index of a proxy carries
    // something else and must be mapped to the source first.
    if (!index.isValid() || index.model() != this || !index.internalPointer())
        return QVariant();
    return static_cast<const CHistoryItem *>(index.internalPointer())->data(index.column(), role);
}

QVariant CHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole) {
        switch (section) {
        case 1:
            return tr("File-Name");
        case 2:
            return tr("Space-Name");
        case 3:
            return tr("User-Name");
        case 4:
            return tr("Datum und Uhrzeit");
        default:
            // Column 0, which shows the icon, has an empty title.
            return QString();
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft);
    return QVariant();
}

Qt::ItemFlags CHistoryModel::flags(const QModelIndex &index) const
{
    // The root is no row: nothing to select there.
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without the editable flag views offer no editor; setData is there for calls from code.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void CHistoryModel::sort(int column, Qt::SortOrder order)
{
    // A column outside the shown five, -1 included, leaves the order as it is.
    if (column < 0 || column >= cColumnCount)
        return;
    QMutexLocker locker(&m_Mutex);
    // Must come before the persistent indexes are read: a proxy may create further ones in answer
    // to this signal, and those have to be moved too.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<CHistoryItem *> oldOrder;
    // The old order is needed only to find the item behind each persistent index, so it is kept
    // only when there are any.
    if (!before.isEmpty())
        oldOrder = m_Items;
    // The column number is taken as the sort type without a table, so the values of that enum have
    // to match the columns.
    CModelSort::quicksort(0, m_Items.size() - 1, CModelSort::_THistorySortType_(column), order, m_Items);
    if (!before.isEmpty()) {
        // Each persistent index follows its item to the item's new row.
        QHash<const CHistoryItem *, int> rowOf;
        rowOf.reserve(m_Items.size());
        for (int row = 0; row < m_Items.size(); ++row)
            rowOf.insert(m_Items.at(row), row);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &index : before) {
            // If the item of row 4 moves to row 0, the old order gives the item for 4 and the
            // table gives 0 for the item. A row the old order doesn't have gives -1 and so an
            // invalid index.
            const int row = rowOf.value(oldOrder.value(index.row()), -1);
            after.append(row < 0 ? QModelIndex() : createIndex(row, index.column(), m_Items.at(row)));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

quint64 CHistoryModel::getNewItemCount() const
{
    QMutexLocker locker(&m_Mutex);
    return m_NewItemCount;
}

QList<CHistoryItem *> &CHistoryModel::getAllItems()
{
    QMutexLocker locker(&m_Mutex);
    return m_Items;
}

unsigned int CHistoryModel::getItemTypeAt(unsigned int row) const
{
    // A row beyond the end gives 0, which is also the type of downloads; a caller that must tell
    // them apart has to check the row first.
    if (row >= unsigned(m_Items.size()))
        return 0;
    return m_Items.at(int(row))->m_HistoryType;
}

void CHistoryModel::onSendMessageCount()
{
    QMutexLocker locker(&m_Mutex);
    // Repeats the present count without changing it, so a listener connected later can get it too.
    emit doMessageCountChanged(quint32(m_NewItemCount));
}

void CHistoryModel::onShowInFileSystem(QModelIndex index)
{
    QMutexLocker locker(&m_Mutex);
    // Only the row number is used, so the index must be one of this model and not of a sorted or
    // filtered proxy.
    if (index.row() < 0 || index.row() >= m_Items.size())
        return;
    const CHistoryItem *item = m_Items.at(index.row());
    if (showsNoFile(item->m_HistoryType))
        return;
    emit doShowInFileSystem(item->m_FileID, item->m_SpaceID, item->m_HistoryType == 45);
}

bool CHistoryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    QMutexLocker locker(&m_Mutex);
    if (!index.isValid() || index.model() != this)
        return false;
    // The value is ignored under this role. True means that the request was taken, not that the
    // mark was stored.
    if (role == HISTORY_SET_READ_ROLE) {
        setItemAsRead(index);
        return true;
    }
    auto *item = static_cast<CHistoryItem *>(index.internalPointer());
    if (!item)
        return false;
    // This path changes the item in memory only. Read marks have their own role above because they
    // also need the database and the unread count.
    item->setData(value, role, index.column());
    // The whole row is announced, since one field can affect several columns: the type decides the
    // icon, the flags decide the font of each cell.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), cColumnCount - 1));
    return true;
}

void CHistoryModel::setItemAsRead(const QModelIndex &index)
{
    QMutexLocker locker(&m_Mutex);
    const int row = index.row();
    if (row < 0 || row >= m_Items.size())
        return;
    CHistoryItem *item = m_Items.at(row);
    // A second mark on the same row must not write again or lower the count twice.
    if (isRead(item))
        return;
    // The new bit joins the old ones, so 8 becomes 10 and the other flags survive.
    const unsigned int flags = unsigned(item->m_Flags) | HISTORY_FLAG_READ;
    // The database first: the item, the count and the bold type follow only a stored mark, so the
    // count always equals the number of rows shown unread.
    bool stored = false;
    qvExceptionGuard(__FUNCTION__, "setEntryFlags", cUnknown,
        [&] { stored = database()->setEntryFlags(item->m_HistoryID, flags); });
    if (!stored)
        return;
    item->m_Flags = qint32(flags);
    // The count is unsigned: taking 1 from 0 would wrap to a huge number.
    if (m_NewItemCount > 0)
        --m_NewItemCount;
    emit dataChanged(this->index(row, 0), this->index(row, cColumnCount - 1));
    emit doMessageCountChanged(quint32(m_NewItemCount));
}

void CHistoryModel::setAllItemsAsRead()
{
    QMutexLocker locker(&m_Mutex);
    QList<QVariant> ids;
    // Collects the ids of the unread rows only, so the database is left alone when there are none.
    for (const CHistoryItem *item : qAsConst(m_Items)) {
        if (!isRead(item))
            ids.append(item->m_HistoryID);
    }
    if (!ids.isEmpty()) {
        bool stored = false;
        qvExceptionGuard(__FUNCTION__, "updateHistoryFlagsByIDs", cUnknown,
            [&] { stored = database()->updateHistoryFlagsByIDs(ids, HISTORY_FLAG_READ); });
        if (!stored)
            return;
        // One change signal spans the first to the last row marked: with rows 2 and 7 unread it
        // covers 2 to 7, including the read rows between. As ids isn't empty here, at least one
        // row is found and first can't stay -1.
        int first = -1;
        int last = -1;
        for (int row = 0; row < m_Items.size(); ++row) {
            CHistoryItem *item = m_Items.at(row);
            if (isRead(item))
                continue;
            item->m_Flags |= HISTORY_FLAG_READ;
            if (first < 0)
                first = row;
            last = row;
        }
        emit dataChanged(index(first, 0), index(last, cColumnCount - 1));
    }
    // Also reached when no row was unread; the zero is announced in that case too.
    m_NewItemCount = 0;
    emit doMessageCountChanged(0);
}

void CHistoryModel::removeItems(int first, int last)
{
    // The range is inclusive and must lie within the list, with first not above last. The
    // announcement has to come before the first item is taken out.
    beginRemoveRows(QModelIndex(), first, last);
    quint64 unread = 0;
    // Goes from last to first, so taking one out doesn't shift those still to be taken.
    for (int row = last; row >= first; --row) {
        CHistoryItem *item = m_Items.takeAt(row);
        if (!isRead(item))
            ++unread;
        delete item;
    }
    if (unread) {
        // The smaller of the two numbers is subtracted so that the unsigned count can't fall below
        // 0.
        m_NewItemCount -= qMin(unread, m_NewItemCount);
        emit doMessageCountChanged(quint32(m_NewItemCount));
    }
    endRemoveRows();
}

template <typename Gone> void CHistoryModel::removeItemsWhere(Gone gone)
{
    // From the bottom up, each run of neighbouring rows as one removal: the rows still to go keep
    // their numbers, and a large selection costs the views a few announcements, not one per row.
    int row = m_Items.size() - 1;
    // With rows 0 to 5, of which 1, 2 and 4 go, row 4 is removed first, then rows 1 to 2 together:
    // two announcements for three rows.
    while (row >= 0) {
        if (!gone(m_Items.at(row))) {
            --row;
            continue;
        }
        const int last = row;
        while (row - 1 >= 0 && gone(m_Items.at(row - 1)))
            --row;
        removeItems(row, last);
        --row;
    }
}

void CHistoryModel::deleteItemsByRow(QList<unsigned int> &rows)
{
    QList<QVariant> ids;
    QSet<unsigned int> idSet;
    // Row numbers are turned into ids before anything is removed, because they shift with the
    // first removal. Rows beyond the end are skipped, and the set holds an id once even if its row
    // is named twice.
    for (unsigned int row : qAsConst(rows)) {
        if (row < unsigned(m_Items.size())) {
            ids.append(m_Items.at(int(row))->m_HistoryID);
            idSet.insert(m_Items.at(int(row))->m_HistoryID);
        }
    }
    if (ids.isEmpty())
        return;
    bool deleted = false;
    qvExceptionGuard(__FUNCTION__, "deleteHistoryEntriesByIDs", cUnknown,
        [&] { deleted = database()->deleteHistoryEntriesByIDs(ids, false); });
    // Rows stay in the list unless the database reports the deletion, so the views don't lose
    // entries that are still stored.
    if (!deleted)
        return;
    removeItemsWhere([&idSet](const CHistoryItem *item) { return idSet.contains(item->m_HistoryID); });
}

void CHistoryModel::deleteItemsBySpaceID(unsigned int spaceID)
{
    // Takes rows out of the list only; unlike deleteItemsByRow it makes no database call. The
    // unread count is corrected in removeItems.
    removeItemsWhere([spaceID](const CHistoryItem *item) { return item->m_SpaceID == spaceID; });
}

void CHistoryModel::clear()
{
    bool deleted = false;
    qvExceptionGuard(__FUNCTION__, "deleteAllHistoryEntries", cUnknown,
        [&] { deleted = database()->deleteAllHistoryEntries(); });
    // Without a reported deletion the list and the count remain as they were.
    if (!deleted)
        return;
    // An empty list must not be announced: its range would be 0 to -1.
    if (!m_Items.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, m_Items.size() - 1);
        clearItems();
        endRemoveRows();
    }
    m_NewItemCount = 0;
    emit doMessageCountChanged(0);
}

void CHistoryModel::clearItems()
{
    // Sends no signal and leaves the unread count alone. While views are attached, the call has to
    // stand inside an announced reset or removal, as in initModel and clear, which also set the
    // count to 0.
    qDeleteAll(m_Items);
    m_Items.clear();
}
