/*
 * Sorts and filters the files tree between its source model and a view. The base class calls
 * filterAcceptsRow for source rows and lessThan for pairs of source indexes; both look at the
 * row's type first. lessThan then goes by the raw size or date from sortValue, and last by
 * naturalCompare on the shown text. Questions about children are passed on to the source model, so
 * rows can still be loaded on demand.
 */
#include "CFileSortProxy.h"

#include "CRowTreeFileItem.h"
#include "dbapi/CPathEntry.h"

CFileSortProxy::CFileSortProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
}

CFileSortProxy::~CFileSortProxy() = default;

void CFileSortProxy::setPattern(QString pattern)
{
    m_Pattern = pattern;
    // The base class remembers which rows passed, so a new pattern has no effect until the filter
    // runs again.
    invalidateFilter();
}

bool CFileSortProxy::hasChildren(const QModelIndex &parent) const
{
    if (!sourceModel())
        return false;
    const QModelIndex source = mapToSource(parent);
    // A valid parent that maps to nothing has to stop here: its invalid source index would stand
    // for the root and bring back the root's answer.
    if (parent.isValid() && !source.isValid())
        return false;
    return sourceModel()->hasChildren(source);
}

void CFileSortProxy::fetchMore(const QModelIndex &parent)
{
    const QModelIndex source = mapToSource(parent);
    // The root's index is invalid, so the root is not fetched through the proxy; canFetchMore
    // refuses it in the same way.
    if (source.isValid() && sourceModel())
        sourceModel()->fetchMore(source);
}

bool CFileSortProxy::canFetchMore(const QModelIndex &parent) const
{
    const QModelIndex source = mapToSource(parent);
    return source.isValid() && sourceModel() && sourceModel()->canFetchMore(source);
}

bool CFileSortProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index0 = sourceModel()->index(sourceRow, 0, sourceParent);
    // Only spaces are tested against the pattern. A rejected space takes the rows below it out of
    // the view as well.
    if (index0.data(QV_ITEM_TYPE).toInt() != CTreeItemSpaceBase::SPACE)
        return true;
    // An empty pattern is found at position 0 and so hides nothing.
    return index0.data(Qt::DisplayRole).toString().indexOf(m_Pattern, 0, Qt::CaseInsensitive) != -1;
}

namespace {

// The value a size or date column sorts by; false when the row has none.
bool sortValue(const QModelIndex &index, double &value)
{
    // The cast holds only for indexes of the source model, whose internal pointer is the tree
    // node; an index of the proxy must not be passed in.
    const auto *node = static_cast<const CTreeItemSpaceBase *>(index.internalPointer());
    if (!node)
        return false;
    if (index.column() == 1 && node->itemType() == CTreeItemSpaceBase::SPACE_TRASH) {
        value = double(static_cast<const CTreeItemSpaceTrash *>(node)->m_TrashSize);
        return true;
    }
    const CPathEntry *entry = node->internalData();
    if (!entry)
        return false;
    if (index.column() == 1) {
        value = double(entry->getSize());
        return true;
    }
    // A row with an invalid date reports no value, which sends lessThan on to the shown text.
    if (index.column() == 3 && entry->getModificationDate().isValid()) {
        value = double(entry->getModificationDate().toMSecsSinceEpoch());
        return true;
    }
    return false;
}

} // namespace

bool CFileSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int l = left.model() ? left.data(QV_ITEM_TYPE).toInt() : 0;
    const int r = right.model() ? right.data(QV_ITEM_TYPE).toInt() : 0;
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    using T = CTreeItemSpaceBase;
    // For a descending sort the base class asks with the two rows swapped. Returning the sort
    // direction, and its opposite in the mirrored test below, cancels that swap: for a folder and
    // a file it asks lessThan(file, folder), gets true, and the folder still comes first.
    if ((l == T::SPACE_FOLDER && r == T::SPACE_FILE) || (l == T::SPACE_FOLDER && r == T::SPACE_TRASH)
        || (l == T::SPACE_FILE && r == T::SPACE_TRASH) || (l == T::TRASH_FOLDER && r == T::TRASH_FILE))
        return ascending;
    if ((l == T::SPACE_FILE && r == T::SPACE_FOLDER) || (l == T::SPACE_TRASH && r == T::SPACE_FOLDER)
        || (l == T::SPACE_TRASH && r == T::SPACE_FILE) || (l == T::TRASH_FILE && r == T::TRASH_FOLDER))
        return !ascending;
    // Sizes and dates sort by their values: "10.0 KB" is more than "2.5 KB", "1.5 MB" more than
    // "900.0 KB".
    double a = 0;
    double b = 0;
    if ((left.column() == 1 || left.column() == 3) && sortValue(left, a) && sortValue(right, b) && a != b)
        return a < b;
    return naturalCompare(left.data(Qt::DisplayRole).toString(), right.data(Qt::DisplayRole).toString(),
               Qt::CaseInsensitive)
        < 0;
}

// Walks both strings in step, skips white space and compares runs of digits as numbers. The runs
// are never converted, so their length cannot cause an overflow.
int CFileSortProxy::naturalCompare(const QString &s1, const QString &s2, Qt::CaseSensitivity cs)
{
    auto at = [](const QString &s, int i) { return i < s.size() ? s.at(i) : QChar(); };
    auto isDigit = [](QChar c) { return !c.isNull() && c.isDigit(); };
    int i = 0;
    int j = 0;
    while (i <= s1.size() && j <= s2.size()) {
        QChar c1 = at(s1, i);
        QChar c2 = at(s2, j);
        while (c1.isSpace())
            c1 = at(s1, ++i);
        while (c2.isSpace())
            c2 = at(s2, ++j);
        if (isDigit(c1) && isDigit(c2)) {
            // Leading zeros do not count, so "007" equals "7" here. Past the end the null
            // character has the digit value -1, which ends the loop.
            while (c1.digitValue() == 0)
                c1 = at(s1, ++i);
            while (c2.digitValue() == 0)
                c2 = at(s2, ++j);
            int q1 = i;
            int q2 = j;
            int pending = 0;
            // The longer run is the larger number; the first differing digit decides only between
            // runs of equal length. For "10" and "9" pending becomes -1, then the second run ends
            // first and 1 is returned. For "12" and "15" both end together and pending returns -1.
            while (q1 <= s1.size() && q2 <= s2.size()) {
                const QChar d1 = at(s1, q1);
                const QChar d2 = at(s2, q2);
                const bool digit1 = isDigit(d1);
                const bool digit2 = isDigit(d2);
                if (!digit1 && !digit2)
                    break;
                if (!digit1)
                    return -1;
                if (!digit2)
                    return 1;
                if (pending == 0 && d1 != d2)
                    pending = d1.unicode() < d2.unicode() ? -1 : 1;
                ++q1;
                ++q2;
            }
            if (pending != 0)
                return pending;
        }
        if (cs == Qt::CaseInsensitive) {
            if (!c1.isLower())
                c1 = c1.toLower();
            if (!c2.isLower())
                c2 = c2.toLower();
        }
        const int c = QString(c1).localeAwareCompare(QString(c2));
        if (c < 0)
            return -1;
        if (c > 0)
            return 1;
        ++i;
        ++j;
    }
    // Strings that differ only in skipped spaces or zeros, such as "a 1" and "a01", get here. The
    // plain comparison still gives them a fixed order.
    return QString::compare(s1, s2, cs);
}
