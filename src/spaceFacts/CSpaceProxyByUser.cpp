/*
 * Narrows a space model to the rows whose ID, read from column 0 under Qt::UserRole, was given to
 * setSpaceIDs; an empty list shows none.
 */
#include "CSpaceProxyByUser.h"

#include "spaceTypes/CRightMap.h"
#include "threading/LogMessageTemplate.h"

#include <utility>

CSpaceProxyByUser::CSpaceProxyByUser(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void CSpaceProxyByUser::setSpaceIDs(QList<quint32> ids)
{
    QV_LOG_DEBUG << ids;
    m_SpaceIDs = std::move(ids);
    invalidateFilter();
}

void CSpaceProxyByUser::reset()
{
    beginResetModel();
    endResetModel();
}

void CSpaceProxyByUser::onRightsListFilled(QHash<quint32, qint32> rightsMap)
{
    m_RightsMap = std::move(rightsMap);
}

bool CSpaceProxyByUser::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    const quint32 spaceID = source->data(index, Qt::UserRole).toString().toUInt();
    // Only known, non-zero rights without eSeeMembers hide a space here. An ID missing from the
    // map reads as 0 and is left to the ID list.
    if (spaceID != 0 && !m_RightsMap.isEmpty()) {
        const qint32 rights = m_RightsMap.value(spaceID, 0);
        if (rights != 0 && !(rights & CRightMap::eSeeMembers))
            return false;
    }
    return m_SpaceIDs.contains(spaceID);
}
