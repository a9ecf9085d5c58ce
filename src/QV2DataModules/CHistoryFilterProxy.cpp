#include "CHistoryFilterProxy.h"

#include "threading/QVAssert.h"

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
    invalidateFilter();
}

QString CHistoryFilterProxy::getPattern() const
{
    return m_Pattern;
}

void CHistoryFilterProxy::reset()
{
    beginResetModel();
    endResetModel();
}

bool CHistoryFilterProxy::filterAcceptsRow(int, const QModelIndex &) const
{
    return false;
}

unsigned int CHistoryFilterProxy::typeOf(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return 0;
    return source->data(source->index(sourceRow, 2, sourceParent), cRawRole).toUInt();
}

bool CHistoryFilterProxy::columnMatches(int sourceRow, int column, const QModelIndex &sourceParent) const
{
    if (m_Pattern.isEmpty())
        return true;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    const QString text = source->data(source->index(sourceRow, column, sourceParent), Qt::DisplayRole).toString();
    return text.indexOf(m_Pattern, 0, Qt::CaseInsensitive) != -1;
}

CHistoryProxyMsgTxt::CHistoryProxyMsgTxt(QObject *parent)
    : CHistoryFilterProxy(parent)
{
}
CHistoryProxyMsgTxt::~CHistoryProxyMsgTxt() = default;
bool CHistoryProxyMsgTxt::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return typeOf(sourceRow, sourceParent) == 41 && columnMatches(sourceRow, 1, sourceParent);
}

CHistoryProxyUser::CHistoryProxyUser(QObject *parent)
    : CHistoryFilterProxy(parent)
{
}
CHistoryProxyUser::~CHistoryProxyUser() = default;
bool CHistoryProxyUser::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return columnMatches(sourceRow, 3, sourceParent);
}

CHistoryProxySpace::CHistoryProxySpace(QObject *parent)
    : CHistoryFilterProxy(parent)
{
}
CHistoryProxySpace::~CHistoryProxySpace() = default;
bool CHistoryProxySpace::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return columnMatches(sourceRow, 2, sourceParent);
}

CHistoryProxyAll::CHistoryProxyAll(QObject *parent)
    : CHistoryFilterProxy(parent)
{
}
CHistoryProxyAll::~CHistoryProxyAll() = default;
bool CHistoryProxyAll::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return columnMatches(sourceRow, 1, sourceParent) || columnMatches(sourceRow, 2, sourceParent)
        || columnMatches(sourceRow, 3, sourceParent);
}

CHistoryProxyDownload::CHistoryProxyDownload(QObject *parent)
    : CHistoryFilterProxy(parent)
{
}
CHistoryProxyDownload::~CHistoryProxyDownload() = default;
bool CHistoryProxyDownload::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return typeOf(sourceRow, sourceParent) == 0 && columnMatches(sourceRow, 1, sourceParent);
}

CHistoryProxyUpload::CHistoryProxyUpload(QObject *parent)
    : CHistoryFilterProxy(parent)
{
}
CHistoryProxyUpload::~CHistoryProxyUpload() = default;
bool CHistoryProxyUpload::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return typeOf(sourceRow, sourceParent) == 1 && columnMatches(sourceRow, 1, sourceParent);
}

CHistoryProxyError::CHistoryProxyError(QObject *parent)
    : CHistoryFilterProxy(parent)
{
}
CHistoryProxyError::~CHistoryProxyError() = default;
bool CHistoryProxyError::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const unsigned int type = typeOf(sourceRow, sourceParent);
    return (type == 54 || type == 56 || type == 57) && columnMatches(sourceRow, 1, sourceParent);
}

CTransferProgressFilterProxy::CTransferProgressFilterProxy(unsigned int status, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_Status(status)
{
}

CTransferProgressFilterProxy::~CTransferProgressFilterProxy() = default;

void CTransferProgressFilterProxy::setStateCell(int column, int role)
{
    m_StateColumn = column;
    m_StateRole = role;
    invalidateFilter();
}

QVariant CTransferProgressFilterProxy::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !sourceModel())
        return QVariant();
    return sourceModel()->data(mapToSource(index), role);
}

void CTransferProgressFilterProxy::reset()
{
    beginResetModel();
    endResetModel();
}

bool CTransferProgressFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    const QModelIndex cell = source ? source->index(sourceRow, m_StateColumn, sourceParent) : QModelIndex();
    if (!cell.isValid()) {
        qvPrintAssert("index0.isValid()", __FILE__, __LINE__);
        return false;
    }
    bool ok = false;
    const unsigned int state = source->data(cell, m_StateRole).toUInt(&ok);
    if (!ok) {
        qvPrintAssert("ok", __FILE__, __LINE__);
        return false;
    }
    return state == m_Status;
}
