/*
 * Filters the history rows by type and by a text pattern, and leaves their order to the source
 * model. The derived proxies only hand a type list and a column list to the shared constructor.
 * filterAcceptsRow uses both: the type must be in the first list, and the pattern must occur in at
 * least one column of the second.
 */
#include "CHistoryFilterProxy.h"

#include "threading/QVAssert.h"

#include <utility>

namespace {

constexpr int cRawRole = 63;

} // namespace

CHistoryFilterProxy::CHistoryFilterProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

CHistoryFilterProxy::~CHistoryFilterProxy() = default;

QVariant CHistoryFilterProxy::data(const QModelIndex &index, int role) const
{
    if (!sourceModel())
        return QVariant();
    return sourceModel()->data(mapToSource(index), role);
}

void CHistoryFilterProxy::sort(int column, Qt::SortOrder order)
{
    // The model orders its own rows and announces the new layout; the proxy maps them afresh on
    // that announcement and keeps the model's order.
    if (sourceModel())
        sourceModel()->sort(column, order);
}

void CHistoryFilterProxy::setPattern(QString pattern)
{
    m_Pattern = pattern;
    // Has filterAcceptsRow run again for the rows; without it the old selection of rows would stay
    // in view.
    invalidateFilter();
}

QString CHistoryFilterProxy::getPattern() const
{
    return m_Pattern;
}

// Makes attached views read all rows again; the pattern, types and columns stay as they are.
void CHistoryFilterProxy::reset()
{
    beginResetModel();
    endResetModel();
}

CHistoryFilterProxy::CHistoryFilterProxy(QObject *parent, QList<unsigned int> types, QList<int> columns)
    : QSortFilterProxyModel(parent)
    , m_Types(std::move(types))
    , m_Columns(std::move(columns))
{
}

bool CHistoryFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // An empty type list lets every type through. An empty column list accepts no row, because the
    // loop below never runs.
    if (!m_Types.isEmpty() && !m_Types.contains(typeOf(sourceRow, sourceParent)))
        return false;
    for (int column : m_Columns) {
        if (columnMatches(sourceRow, column, sourceParent))
            return true;
    }
    return false;
}

unsigned int CHistoryFilterProxy::typeOf(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return 0;
    // The type is read from column 2 under cRawRole, not from the shown text. A value that is no
    // number counts as type 0.
    return source->data(source->index(sourceRow, 2, sourceParent), cRawRole).toUInt();
}

bool CHistoryFilterProxy::columnMatches(int sourceRow, int column, const QModelIndex &sourceParent) const
{
    // With no pattern the first listed column already matches, so the type alone decides.
    if (m_Pattern.isEmpty())
        return true;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    const QString text
        = source->data(source->index(sourceRow, column, sourceParent), Qt::DisplayRole).toString();
    return text.indexOf(m_Pattern, 0, Qt::CaseInsensitive) != -1;
}

// Columns: 1 message text, 2 space name, 3 user name.
CHistoryProxyMsgTxt::CHistoryProxyMsgTxt(QObject *parent)
    : CHistoryFilterProxy(parent, {41}, {1})
{
}
CHistoryProxyUser::CHistoryProxyUser(QObject *parent)
    : CHistoryFilterProxy(parent, {}, {3})
{
}
CHistoryProxySpace::CHistoryProxySpace(QObject *parent)
    : CHistoryFilterProxy(parent, {}, {2})
{
}
CHistoryProxyAll::CHistoryProxyAll(QObject *parent)
    : CHistoryFilterProxy(parent, {}, {1, 2, 3})
{
}
CHistoryProxyDownload::CHistoryProxyDownload(QObject *parent)
    : CHistoryFilterProxy(parent, {0}, {1})
{
}
// The first list holds types and the second columns, so the two 1s are unrelated.
CHistoryProxyUpload::CHistoryProxyUpload(QObject *parent)
    : CHistoryFilterProxy(parent, {1}, {1})
{
}
// One of the three types is enough; the pattern is then looked for in the message text only.
CHistoryProxyError::CHistoryProxyError(QObject *parent)
    : CHistoryFilterProxy(parent, {54, 56, 57}, {1})
{
}
