#pragma once

#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>

// The spaces of the space model that the GUI's list of shared spaces shows: the
// rows whose space id is in the chosen list, less those whose local user may
// not see the other members (rights as last received from the model).
class CSpaceProxyByUser : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CSpaceProxyByUser(QObject *parent = nullptr);

    void setSpaceIDs(QList<quint32> ids);
    QList<quint32> getSpaceID() const { return m_SpaceIDs; }
    const QHash<quint32, qint32> &rightsMap() const { return m_RightsMap; }
    // The item model's reset, made public.
    void reset();

public slots:
    // Takes effect at the next filtering (the next setSpaceIDs).
    void onRightsListFilled(QHash<quint32, qint32> rightsMap);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QList<quint32> m_SpaceIDs;
    QHash<quint32, qint32> m_RightsMap;
};
