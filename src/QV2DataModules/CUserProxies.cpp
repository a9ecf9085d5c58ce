/*
 * Narrows the members tree into the lists and tables that views bind to: each person once, the
 * members of one space, a flat list of devices, names that match a search. The sort/filter proxies
 * keep their criteria in fields; a setter stores them and has the filter run again, and the filter
 * then judges source rows by the item roles they report. The two proxies built on
 * QAbstractProxyModel do their own index mapping and pass the source's changes on as row signals
 * or resets. For the lists of unique names, onInvalidateVisibility() has to run before a
 * re-filter, because the filter hides members of a space whose rights it has not recorded.
 */
#include "CUserProxies.h"

#include "CQuorvexIcons.h"
#include "CTreeModelUsers.h"
#include "IniFile/CGlobalData.h"
#include "threading/QVAssert.h"

#include <QIcon>
#include <QMutexLocker>

using Item = CTreeItemUserBase;

namespace {

// An index that has no such role, an invalid one included, reads as 0, so callers can compare the
// result without testing the index first.
int typeOf(const QModelIndex &index)
{
    return index.data(Item::USER_ITEM_TYPE).toInt();
}

} // namespace

// ---- each person once -----------------------------------------------------------------------

CUserProxyRemoveDoubleWithOutIcons::CUserProxyRemoveDoubleWithOutIcons(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

// The table of first rows holds source row numbers, and an insertion, removal or reorder shifts
// them. Each such signal therefore marks the table as stale, and it is rebuilt when the filter
// next needs it, so a burst of signals costs one rebuild.
void CUserProxyRemoveDoubleWithOutIcons::setSourceModel(QAbstractItemModel *model)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    // Connected before the base's own handlers, so that the base filters with a fresh table.
    if (model) {
        const auto dirty = [this] { markDirty(); };
        QV_THROW_ASSERT(connect(model, &QAbstractItemModel::rowsInserted, this, dirty));
        QV_THROW_ASSERT(connect(model, &QAbstractItemModel::rowsRemoved, this, dirty));
        QV_THROW_ASSERT(connect(model, &QAbstractItemModel::dataChanged, this, dirty));
        QV_THROW_ASSERT(connect(model, &QAbstractItemModel::modelReset, this, dirty));
        QV_THROW_ASSERT(connect(model, &QAbstractItemModel::layoutChanged, this, dirty));
    }
    markDirty();
    QSortFilterProxyModel::setSourceModel(model);
}

// The signal goes out after the filter has been invalidated, so a listener that reads rows in its
// slot gets those of the new pattern.
void CUserProxyRemoveDoubleWithOutIcons::setPattern(QString pattern)
{
    m_Pattern = pattern;
    markDirty();
    invalidate();
    emit onRowsInserted();
}

// QSortFilterProxyModel tests again just the rows a signal names. When the first row of a name is
// removed, a later row with the same name has already been rejected and stays hidden until this
// full invalidation tests it anew.
void CUserProxyRemoveDoubleWithOutIcons::refreshModel()
{
    markDirty();
    invalidate();
}

// Records for each space the rights the local user holds there, read from the rights item in row 0
// below his member row. It marks the table of first rows as stale but does not re-run the filter:
// rows already shown or hidden stay so until refreshModel() or setPattern() follows.
void CUserProxyRemoveDoubleWithOutIcons::onInvalidateVisibility()
{
    m_Visibility.clear();
    markDirty();
    QAbstractItemModel *source = sourceModel();
    if (!source)
        return;
    for (int i = 0; i < source->rowCount(); ++i) {
        const QModelIndex member = source->index(i, 0);
        // The local user is known by his flag, never by a name any member can choose.
        if (typeOf(member) != Item::ITEM_USER || !member.data(Item::USER_IS_LOCAL).toBool())
            continue;
        const QModelIndex rights = source->index(0, 0, member);
        if (rights.isValid())
            m_Visibility.insert(member.data(Item::USER_SPACE_ID).toUInt(),
                rights.data(Item::USER_RIGHTS).value<CRightMap::ERightFlags>());
    }
}

// Space 0 is open to view. For another space an absent entry counts as a refusal, so its members
// stay hidden until the local user's rights there are recorded and include RIGHT_SEE_MEMBERS.
bool CUserProxyRemoveDoubleWithOutIcons::visible(unsigned int spaceID) const
{
    if (spaceID == 0)
        return true;
    const auto it = m_Visibility.constFind(spaceID);
    return it != m_Visibility.constEnd() && it.value().testFlag(CRightMap::RIGHT_SEE_MEMBERS);
}

// Maps each lower-case name to the first source row that carries it and may be seen. With "Anna"
// in row 0 of a hidden space, "anna" in row 1 and "ANNA" in row 2 of visible ones, the key "anna"
// gets row 1: hidden rows must be skipped here, or row 0 would claim the name and the person would
// vanish from the list.
void CUserProxyRemoveDoubleWithOutIcons::rebuildFirstRows() const
{
    m_FirstRowOfKey.clear();
    // Cleared even when there is no source model; the empty table is then the right one.
    m_Dirty = false;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return;
    for (int i = 0; i < source->rowCount(); ++i) {
        const QModelIndex s = source->index(i, 0);
        if (typeOf(s) != Item::ITEM_USER || !visible(s.data(Item::USER_SPACE_ID).toUInt()))
            continue;
        const QString key = s.data(Qt::DisplayRole).toString().toLower();
        if (!key.isEmpty() && !m_FirstRowOfKey.contains(key))
            m_FirstRowOfKey.insert(key, i);
    }
}

// A member passes when his space is visible, his row is the one recorded for his name and the name
// contains the pattern. The pattern plays no part in choosing the first row, which is harmless
// because rows that share a key match or fail it alike. An empty pattern matches every name.
bool CUserProxyRemoveDoubleWithOutIcons::filterAcceptsRow(
    int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex s = sourceModel()->index(sourceRow, 0, sourceParent);
    if (typeOf(s) != Item::ITEM_USER)
        // Below a member only its rights item (row 0) is the list's detail row.
        return sourceParent.isValid() && typeOf(sourceParent) == Item::ITEM_USER && sourceRow == 0;
    if (!visible(s.data(Item::USER_SPACE_ID).toUInt()))
        return false;
    if (m_Dirty)
        rebuildFirstRows();
    const QString key = s.data(Qt::DisplayRole).toString().toLower();
    if (key.isEmpty() || m_FirstRowOfKey.value(key, -1) != sourceRow)
        return false;
    return key.contains(m_Pattern.toLower());
}

// Compares the texts of column 0 whichever column the sort was asked for, so the order is by name,
// without regard to case.
bool CUserProxyRemoveDoubleWithOutIcons::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QString a = left.sibling(left.row(), 0).data(Qt::DisplayRole).toString();
    const QString b = right.sibling(right.row(), 0).data(Qt::DisplayRole).toString();
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// By the convention of tree models children hang below column 0 only, so a parent in another
// column has none.
int CUserProxyRemoveDoubleWithOutIcons::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return QSortFilterProxyModel::rowCount(parent);
}

QVariant CUserProxyRemoveDoubleWithOutIcons::data(const QModelIndex &index, int role) const
{
    return QSortFilterProxyModel::data(index, role);
}

// A request for the decoration is answered from the source's status icon role; other roles go to
// the source unchanged.
QVariant CUserProxyRemoveDouble::data(const QModelIndex &index, int role) const
{
    QMutexLocker locker(&m_Mutex);
    const QModelIndex source = mapToSource(index);
    if (!source.isValid())
        return QVariant();
    return source.data(role == Qt::DecorationRole ? int(Item::USER_STATUS_ICON) : role);
}

// ---- members of one space -------------------------------------------------------------------

CUserProxySpaceDelegate::CUserProxySpaceDelegate(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

// Both values are stored before the single re-filter, so no row is judged by the new space with
// the old rights. Space 0 empties the list.
void CUserProxySpaceDelegate::setSpaceIDAndLocalRights(
    unsigned int spaceID, QFlags<CRightMap::ERightFlag> rights)
{
    m_SpaceID = spaceID;
    m_LocalRights = rights;
    invalidateFilter();
}

// The source index's internal pointer is handed out as a member item, which holds only for rows of
// type ITEM_USER; hence the type test before the cast. The caller gets the tree's item, not a
// copy, and must not use it after the tree has dropped it.
CTreeItemUserBase *CUserProxySpaceDelegate::getUserData(const QModelIndex &index) const
{
    const QModelIndex source = mapToSource(index);
    if (!source.isValid() || typeOf(source) != Item::ITEM_USER)
        return nullptr;
    return static_cast<CTreeItemUserBase *>(source.internalPointer());
}

int CUserProxySpaceDelegate::columnCount(const QModelIndex &parent) const
{
    return QSortFilterProxyModel::columnCount(parent);
}

int CUserProxySpaceDelegate::rowCount(const QModelIndex &parent) const
{
    return QSortFilterProxyModel::rowCount(parent);
}

bool CUserProxySpaceDelegate::filterAcceptsColumn(int sourceColumn, const QModelIndex &) const
{
    return sourceColumn < 2;
}

// Lists the members of the chosen space who have neither declined nor left. A missing status
// counts as 0. The test of the local rights does not depend on the row: without RIGHT_SEE_MEMBERS
// the whole list is empty, the local user's own row included.
bool CUserProxySpaceDelegate::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_SpaceID == 0)
        return false;
    const QModelIndex s = sourceModel()->index(sourceRow, 0, sourceParent);
    if (typeOf(s) != Item::ITEM_USER)
        return false;
    const QVariant status = s.data(Item::USER_STATUS);
    const int st = status.isValid() ? status.toInt() : 0;
    return s.data(Item::USER_SPACE_ID).toUInt() == m_SpaceID && st != Item::eDeclined && st != Item::eLeft
        && m_LocalRights.testFlag(CRightMap::RIGHT_SEE_MEMBERS);
}

// Column 0 takes text, tooltip and icon from the member's first cell. Roles other than these three
// give nothing, so the item roles such as USER_ID cannot be read through this proxy; getUserData()
// is the way to them.
QVariant CUserProxySpaceDelegate::data(const QModelIndex &index, int role) const
{
    const QModelIndex m = mapToSource(index);
    if (!m.isValid())
        return QVariant();
    const QModelIndex first = m.sibling(m.row(), 0);
    switch (role) {
    case Qt::ToolTipRole:
        return index.column() == 0 ? first.data(Item::USER_STATUS_TEXT) : QVariant();
    case Qt::DecorationRole:
        return index.column() == 0 ? first.data(Item::USER_STATUS_ICON) : QVariant();
    case Qt::DisplayRole:
        if (typeOf(first) != Item::ITEM_USER)
            return m.data(Qt::DisplayRole);
        if (index.column() == 0)
            return first.data(Qt::DisplayRole);
        if (index.column() == 1)
            return sourceModel()->index(0, 0, first).data(Qt::DisplayRole);
        return QVariant();
    default:
        return QVariant();
    }
}

// ---- all devices ----------------------------------------------------------------------------

CAllUserDevicesProxy::CAllUserDevicesProxy(QObject *parent)
    : QAbstractProxyModel(parent)
{
}

// The tables are emptied inside the reset and before the source is replaced, since they hold
// indexes of the old model. A null model leaves the proxy with no rows.
void CAllUserDevicesProxy::setSourceModel(CTreeModelUsers *model)
{
    beginResetModel();
    m_SourceCells.clear();
    m_CellIDs.clear();
    m_CellOfSource.clear();
    m_RowCount = 0;
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(model);
    if (model) {
        // Every change of the tree rebuilds the table, announced as a reset of this proxy.
        bool connRes
            = connect(model, &CTreeModelUsers::doChanged, this, &CAllUserDevicesProxy::onUpdateSource);
        if (!connRes)
            qvThrowAssert("connRes", __FILE__, __LINE__);
        const auto begin = [this] { beginRebuild(); };
        const auto end = [this] { endRebuild(); };
        connRes = connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, begin)
            && connect(model, &QAbstractItemModel::rowsInserted, this, end)
            && connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin)
            && connect(model, &QAbstractItemModel::rowsRemoved, this, end)
            && connect(model, &QAbstractItemModel::modelAboutToBeReset, this, begin)
            && connect(model, &QAbstractItemModel::modelReset, this, end);
        if (!connRes)
            qvThrowAssert("connRes", __FILE__, __LINE__);
        initFromSource();
    }
    endResetModel();
}

// Opens a reset and drops the stored source indexes before the tree changes under them. While the
// rebuild is open the table has 0 rows. A second begin is ignored, because a nested
// beginResetModel() would need an end of its own.
void CAllUserDevicesProxy::beginRebuild()
{
    if (m_Rebuilding)
        return;
    m_Rebuilding = true;
    beginResetModel();
    m_SourceCells.clear();
    m_CellIDs.clear();
    m_CellOfSource.clear();
    m_RowCount = 0;
}

// An end without an open rebuild does nothing. The table is filled before endResetModel(), as
// views start reading again from that signal.
void CAllUserDevicesProxy::endRebuild()
{
    if (!m_Rebuilding)
        return;
    initFromSource();
    m_Rebuilding = false;
    endResetModel();
}

void CAllUserDevicesProxy::onUpdateSource()
{
    beginRebuild();
    endRebuild();
}

// Walks from member to devices group to device and numbers the devices in one run across all
// members. The group and the devices below it carry the same type, ITEM_DEVICES, so depth tells
// them apart. The tables must be empty on entry, because ids are derived from their size.
void CAllUserDevicesProxy::initFromSource()
{
    QAbstractItemModel *source = sourceModel();
    if (!source)
        return;
    int n = 0;
    for (int i = 0; i < source->rowCount(); ++i) {
        const QModelIndex u = source->index(i, 0);
        if (typeOf(u) != Item::ITEM_USER)
            continue;
        for (int j = 0; j < source->rowCount(u); ++j) {
            const QModelIndex g = source->index(j, 0, u);
            if (typeOf(g) != Item::ITEM_DEVICES)
                continue;
            for (int k = 0; k < source->rowCount(g); ++k) {
                const QModelIndex d = source->index(k, 0, g);
                if (typeOf(d) != Item::ITEM_DEVICES)
                    continue;
                const int columns = source->columnCount(g);
                for (int c = 0; c < columns; ++c) {
                    // Ids count up from 1 in the order of filling: with nine columns the cells of
                    // row 0 get 1 to 9 and those of row 1 get 10 to 18.
                    const int id = m_CellIDs.size() + 1;
                    const QModelIndex cell = source->index(k, c, g);
                    m_CellIDs.insert(qMakePair(n, c), id);
                    m_SourceCells.insert(id, cell);
                    // The column belongs to the key because cells of one source row may share an
                    // internal pointer.
                    m_CellOfSource.insert(qMakePair(cell.internalPointer(), c), id);
                }
                ++n;
            }
        }
    }
    m_RowCount = n;
}

QModelIndex CAllUserDevicesProxy::index(int row, int column, const QModelIndex &) const
{
    if (row < 0 || column < 0)
        return QModelIndex();
    // Only the table's own cells have ids: an index outside it is invalid, so ids stay bounded.
    const auto it = m_CellIDs.constFind(qMakePair(row, column));
    if (it == m_CellIDs.constEnd())
        return QModelIndex();
    return createIndex(row, column, quintptr(it.value()));
}

QModelIndex CAllUserDevicesProxy::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int CAllUserDevicesProxy::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_RowCount;
}

// The number of columns is fixed and does not depend on the source, so it also holds while the
// table is empty.
int CAllUserDevicesProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 9;
}

QVariant CAllUserDevicesProxy::data(const QModelIndex &index, int role) const
{
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? source.data(role) : QVariant();
}

// The id alone finds the source cell, so an index of another model must be turned away: its id
// could match by chance. An unknown id yields an invalid index. Ids start again at 1 after a
// rebuild, so an index kept across a reset may name a different device.
QModelIndex CAllUserDevicesProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return QModelIndex();
    return m_SourceCells.value(int(proxyIndex.internalId()));
}

// The source cell gives the id at once, but the way back from id to row and column is a search
// through all cells, so the cost grows with the table. The default of -1 cannot clash with an id,
// as those start at 1.
QModelIndex CAllUserDevicesProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return QModelIndex();
    const int id = m_CellOfSource.value(qMakePair(sourceIndex.internalPointer(), sourceIndex.column()), -1);
    if (id < 0)
        return QModelIndex();
    for (auto it = m_CellIDs.constBegin(); it != m_CellIDs.constEnd(); ++it)
        if (it.value() == id)
            return createIndex(it.key().first, it.key().second, quintptr(id));
    return QModelIndex();
}

// ---- devices of chosen members --------------------------------------------------------------

CDeviceProxyBySpaceAndUserID::CDeviceProxyBySpaceAndUserID(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

// An empty list of users hides every row. The sort comes after the re-filter and orders the rows
// by the second column, highest first.
void CDeviceProxyBySpaceAndUserID::setSpaceAndUserID(unsigned int spaceID, QList<unsigned int> userIDs)
{
    m_SpaceID = spaceID;
    m_UserIDs = userIDs;
    invalidateFilter();
    sort(1, Qt::DescendingOrder);
}

// Makes attached views drop their indexes and read again; the chosen space and users stay as they
// are.
void CDeviceProxyBySpaceAndUserID::reset()
{
    beginResetModel();
    endResetModel();
}

bool CDeviceProxyBySpaceAndUserID::filterAcceptsColumn(int sourceColumn, const QModelIndex &) const
{
    return sourceColumn < 2;
}

// There is no test of the item type, so the rule applies at each level of the tree. Rows below a
// rejected parent cannot be reached, which means that the member and his devices group must report
// the matching space and user as well as the device itself.
bool CDeviceProxyBySpaceAndUserID::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex s = sourceModel()->index(sourceRow, 0, sourceParent);
    return s.data(Item::USER_SPACE_ID).toUInt() == m_SpaceID
        && m_UserIDs.contains(s.data(Item::USER_ID).toUInt());
}

// The icon marks the device this program runs as. Its global id is in source column 3, which the
// column filter hides, so it is read through the source model and not through this proxy.
QVariant CDeviceProxyBySpaceAndUserID::data(const QModelIndex &index, int role) const
{
    const QModelIndex m = mapToSource(index);
    if (!m.isValid())
        return QVariant();
    if (role == Qt::DecorationRole) {
        const QString globalID
            = sourceModel()->index(m.row(), 3, m.parent()).data(Qt::DisplayRole).toString();
        // The test for an empty id keeps an entry without one from being taken for this device
        // while its own global id is empty too.
        const bool self = !globalID.isEmpty() && globalID == QV2GlobalData()->getGlobalDeviceID();
        return QVariant::fromValue(
            CQuorvexIcons::instance()->getIcon(self ? Icons::Devices::SELF : Icons::Devices::DEFAULT));
    }
    return m.data(role);
}

// ---- smaller proxies ------------------------------------------------------------------------

CUserProxyBase::CUserProxyBase(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool CUserProxyBase::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    QMutexLocker locker(&m_Mutex);
    return typeOf(sourceModel()->index(sourceRow, 0, sourceParent)) == Item::ITEM_ROOT;
}

CUserProxyNoMeta::CUserProxyNoMeta(QObject *parent)
    : QAbstractProxyModel(parent)
{
}

// Rows match the source's top level one to one, so row numbers are passed on unchanged. Each
// "about to" signal opens a change that its partner closes, and both halves apply the same
// top-level test; otherwise a begin could stay without its end.
void CUserProxyNoMeta::setSourceModel(QAbstractItemModel *model)
{
    beginResetModel();
    // Cutting the stored connections one by one leaves other links between the two models alone,
    // such as those of the base class.
    for (const QMetaObject::Connection &c : qAsConst(m_SourceConnections))
        disconnect(c);
    m_SourceConnections.clear();
    QAbstractProxyModel::setSourceModel(model);
    if (model) {
        // Only the top level is shown: changes below a member do not concern this table.
        const auto topLevel = [](const QModelIndex &parent) { return !parent.isValid(); };
        // A reference to the field, so the connections gathered below are still known when the
        // next source model is set.
        QList<QMetaObject::Connection> &c = m_SourceConnections;
        c << connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, topLevel](const QModelIndex &p, int first, int last) {
                if (topLevel(p))
                    beginInsertRows(QModelIndex(), first, last);
            });
        c << connect(model, &QAbstractItemModel::rowsInserted, this, [this, topLevel](const QModelIndex &p) {
            if (topLevel(p))
                endInsertRows();
        });
        c << connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, topLevel](const QModelIndex &p, int first, int last) {
                if (topLevel(p))
                    beginRemoveRows(QModelIndex(), first, last);
            });
        c << connect(model, &QAbstractItemModel::rowsRemoved, this, [this, topLevel](const QModelIndex &p) {
            if (topLevel(p))
                endRemoveRows();
        });
        c << connect(model, &QAbstractItemModel::dataChanged, this,
            [this, topLevel](const QModelIndex &tl, const QModelIndex &br, const QVector<int> &roles) {
                if (tl.isValid() && br.isValid() && topLevel(tl.parent()))
                    emit dataChanged(mapFromSource(tl), mapFromSource(br), roles);
            });
        // Anything that moves or renumbers the top level is a reset of this table.
        const auto begin = [this] { beginResetModel(); };
        const auto end = [this] { endResetModel(); };
        c << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        c << connect(model, &QAbstractItemModel::modelReset, this, end);
        c << connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        c << connect(model, &QAbstractItemModel::layoutChanged, this, end);
        c << connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
        c << connect(model, &QAbstractItemModel::rowsMoved, this, end);
        c << connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, begin);
        c << connect(model, &QAbstractItemModel::columnsInserted, this, end);
        c << connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, begin);
        c << connect(model, &QAbstractItemModel::columnsRemoved, this, end);
        // A failed connection would leave a begin without its end, or miss a change, so each one
        // is checked.
        for (const QMetaObject::Connection &one : qAsConst(c))
            if (!one)
                qvThrowAssert("connResult", __FILE__, __LINE__);
    }
    endResetModel();
}

QModelIndex CUserProxyNoMeta::index(int row, int column, const QModelIndex &parent) const
{
    // A flat table: nothing lies below a row.
    if (parent.isValid() || !sourceModel() || row < 0 || column < 0 || row >= rowCount()
        || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex CUserProxyNoMeta::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int CUserProxyNoMeta::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount();
}

int CUserProxyNoMeta::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QVariant CUserProxyNoMeta::data(const QModelIndex &index, int role) const
{
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? source.data(role) : QVariant();
}

QModelIndex CUserProxyNoMeta::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this || !sourceModel())
        return QModelIndex();
    return sourceModel()->index(proxyIndex.row(), proxyIndex.column());
}

// Indexes below a member are refused. Without that test the first child of a member would map to
// row 0 of this table, which is a different item.
QModelIndex CUserProxyNoMeta::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel() || sourceIndex.parent().isValid())
        return QModelIndex();
    return index(sourceIndex.row(), sourceIndex.column());
}

CUserProxyDontShowBySpace::CUserProxyDontShowBySpace(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void CUserProxyDontShowBySpace::setSpaceID(int spaceID)
{
    m_SpaceID = spaceID;
    // A new space changes which rows pass; the view must not keep the old ones.
    invalidateFilter();
}

// Space 0 as the setting switches the filter off. Otherwise members of the set space and rows
// without a space are hidden: with 7 set, rows of space 7 and 0 fail and a row of space 9 passes.
bool CUserProxyDontShowBySpace::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_SpaceID == 0)
        return true;
    const unsigned int space
        = sourceModel()->index(sourceRow, 0, sourceParent).data(Item::USER_SPACE_ID).toUInt();
    return space != 0 && space != unsigned(m_SpaceID);
}

CUserProxyOnlySelf::CUserProxyOnlySelf(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

// The source's dataChanged is relayed as this proxy's own doDataChanged signal. The old connection
// is cut first, or a former model would go on being heard.
void CUserProxyOnlySelf::setSourceModel(QAbstractItemModel *model)
{
    disconnect(m_DataChanged);
    QSortFilterProxyModel::setSourceModel(model);
    if (model) {
        m_DataChanged
            = connect(model, &QAbstractItemModel::dataChanged, this, &CUserProxyOnlySelf::doDataChanged);
        if (!m_DataChanged)
            qvThrowAssert("connResult", __FILE__, __LINE__);
    }
}

void CUserProxyOnlySelf::setUserID(int userID)
{
    m_UserID = userID;
    invalidateFilter();
}

// Unlike setUserID() this also emits doDataChanged, with two invalid indexes, so receivers must
// not rely on getting a real range.
void CUserProxyOnlySelf::setSpaceID(int spaceID)
{
    m_SpaceID = spaceID;
    invalidateFilter();
    emit doDataChanged(QModelIndex(), QModelIndex());
}

void CUserProxyOnlySelf::reset()
{
    beginResetModel();
    endResetModel();
}

// Rows that are not members pass, so the items below an accepted member stay reachable. User 0
// stands for any user, while space 0 has no such meaning: with user 0 and space 5 the members of
// space 5 pass, except those who declined or left.
bool CUserProxyOnlySelf::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex s = sourceModel()->index(sourceRow, 0, sourceParent);
    if (typeOf(s) != Item::ITEM_USER)
        return true;
    const QVariant status = s.data(Item::USER_STATUS);
    const int st = status.isValid() ? status.toInt() : 0;
    return (m_UserID == 0 || s.data(Item::USER_ID).toUInt() == unsigned(m_UserID))
        && s.data(Item::USER_SPACE_ID).toUInt() == unsigned(m_SpaceID) && st != Item::eDeclined
        && st != Item::eLeft;
}

CUserProxyDelegate::CUserProxyDelegate(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void CUserProxyDelegate::setNameToFind(QString name)
{
    m_NameToFind = name;
    // A whole re-filter finds the rows anew; what the old name found does not stay in the set.
    m_FoundIndexes.clear();
    invalidateFilter();
}

// The set is filled by the filter as it runs, and QSortFilterProxyModel filters lazily: until rows
// have been asked for after a new name, the set can still be empty. Entries whose source row has
// since been removed are skipped. The indexes returned belong to the source model, not to this
// proxy.
QSet<QModelIndex> CUserProxyDelegate::getFoundIndexes() const
{
    QSet<QModelIndex> found;
    for (const QPersistentModelIndex &p : qAsConst(m_FoundIndexes))
        if (p.isValid())
            found.insert(p);
    return found;
}

// Empties the set of finds without running the filter, so the rows shown stay the same.
void CUserProxyDelegate::clearAllUp()
{
    m_FoundIndexes.clear();
}

int CUserProxyDelegate::rowCount(const QModelIndex &parent) const
{
    return QSortFilterProxyModel::rowCount(parent);
}

int CUserProxyDelegate::columnCount(const QModelIndex &parent) const
{
    return QSortFilterProxyModel::columnCount(parent);
}

bool CUserProxyDelegate::filterAcceptsColumn(int sourceColumn, const QModelIndex &) const
{
    return sourceColumn == 0;
}

// Besides judging the row, this records each match for getFoundIndexes(). An empty search text
// matches every top-level row.
bool CUserProxyDelegate::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // A flat list of names: the rows below a member are not listed.
    if (sourceParent.isValid())
        return false;
    const QModelIndex s = sourceModel()->index(sourceRow, 0);
    // The text is taken as it is typed: no character of it is a wildcard.
    if (!s.data(Qt::DisplayRole).toString().contains(m_NameToFind, Qt::CaseInsensitive))
        return false;
    // A persistent index follows its member when rows above it are inserted or removed, where a
    // stored row number would go stale.
    m_FoundIndexes.insert(QPersistentModelIndex(s));
    return true;
}

// Gives out plain text only; icons, tooltips and the item roles are withheld from views of this
// list.
QVariant CUserProxyDelegate::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || index.column() != 0)
        return QVariant();
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? QVariant(source.data(Qt::DisplayRole).toString()) : QVariant();
}
