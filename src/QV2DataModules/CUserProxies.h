#pragma once

#include "CTreeItemUser.h"

#include <QAbstractProxyModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QRecursiveMutex>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTreeView>

class CTreeModelUsers;

// The member lists of the GUI over the members tree. Each person once (the main window's members
// list): a member row is listed from the first space, in source order, in which the local user
// may see members, when the search pattern occurs in the name (ignoring case). Below a member
// only its rights item, the detail row of the list.
class CUserProxyRemoveDoubleWithOutIcons : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CUserProxyRemoveDoubleWithOutIcons(QObject *parent = nullptr);
    void setSourceModel(QAbstractItemModel *model) override;
    void setPattern(QString pattern);
    QString pattern() const { return m_Pattern; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

public slots:
    void refreshModel();
    void onInvalidateVisibility();

signals:
    void onRowsInserted();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void markDirty() { m_Dirty = true; }
    bool visible(unsigned int spaceID) const;
    void rebuildFirstRows() const;

    QHash<unsigned int, CRightMap::ERightFlags> m_Visibility;
    QString m_Pattern;
    // The source row that lists each lower-cased name: the first visible one. Rebuilt when the
    // source or the visibility changed, so that any re-filter, whole or partial, agrees.
    mutable QHash<QString, int> m_FirstRowOfKey;
    mutable bool m_Dirty = true;
};

// The member invitation wizard's list of known members: the same, with the status icons.
class CUserProxyRemoveDouble : public CUserProxyRemoveDoubleWithOutIcons
{
    Q_OBJECT

public:
    using CUserProxyRemoveDoubleWithOutIcons::CUserProxyRemoveDoubleWithOutIcons;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    mutable QRecursiveMutex m_Mutex;
};

// The side window's members page: the members of one space but the declined and left ones, when
// the local user may see members there; name and role name, status icon and text.
class CUserProxySpaceDelegate : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CUserProxySpaceDelegate(QObject *parent = nullptr);
    void setSpaceIDAndLocalRights(unsigned int spaceID, QFlags<CRightMap::ERightFlag> rights);
    void setWidget(const QTreeView *view) { m_View = view; }
    CTreeItemUserBase *getUserData(const QModelIndex &index) const;
    unsigned int spaceID() const { return m_SpaceID; }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &sourceParent) const override;

private:
    unsigned int m_SpaceID = 0;
    QFlags<CRightMap::ERightFlag> m_LocalRights;
    const QTreeView *m_View = nullptr;
};

// All devices of all members as one flat table of nine columns, rebuilt whenever the members
// tree changes (a reset of this proxy). Cell ids are handed out per build for the table's own
// cells only.
class CAllUserDevicesProxy : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit CAllUserDevicesProxy(QObject *parent = nullptr);
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    virtual void setSourceModel(CTreeModelUsers *model);
    using QAbstractProxyModel::setSourceModel;
    void initFromSource();

public slots:
    virtual void onUpdateSource();

private:
    void beginRebuild();
    void endRebuild();

    QMap<int, QModelIndex> m_SourceCells;
    QMap<QPair<int, int>, int> m_CellIDs;
    QHash<QPair<void *, int>, int> m_CellOfSource;
    int m_RowCount = 0;
    bool m_Rebuilding = false;
};

// The side window's devices page: the devices of one space that belong to the chosen members,
// by name descending, with the own-device icon.
class CDeviceProxyBySpaceAndUserID : public QSortFilterProxyModel
{
public:
    explicit CDeviceProxyBySpaceAndUserID(QObject *parent = nullptr);
    void setSpaceAndUserID(unsigned int spaceID, QList<unsigned int> userIDs);
    unsigned int getSpaceID() const { return m_SpaceID; }
    QList<unsigned int> getUserID() const { return m_UserIDs; }
    void reset();
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &sourceParent) const override;

private:
    unsigned int m_SpaceID = 0;
    QList<unsigned int> m_UserIDs;
};

// Smaller member proxies for views of their own.

// Passes only root items, which no row of the members tree is: an empty list to start from.
class CUserProxyBase : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CUserProxyBase(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    mutable QRecursiveMutex m_Mutex;
};

// The source's top-level rows (the members of every space) as a flat table, without the rows
// below a member.
class CUserProxyNoMeta : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit CUserProxyNoMeta(QObject *parent = nullptr);
    void setSourceModel(QAbstractItemModel *model) override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

private:
    QList<QMetaObject::Connection> m_SourceConnections;
};

// Every member row but those of one space (and of no space); with space 0 every row.
class CUserProxyDontShowBySpace : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CUserProxyDontShowBySpace(QObject *parent = nullptr);
    int getSpaceID() const { return m_SpaceID; }
    void setSpaceID(int spaceID);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_SpaceID = 0;
};

// The member rows of one space, of one member (user ID 0: of every member), without the declined
// and left ones; every row below a shown member.
class CUserProxyOnlySelf : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CUserProxyOnlySelf(QObject *parent = nullptr);
    void setSourceModel(QAbstractItemModel *model) override;
    int getUserID() const { return m_UserID; }
    int getSpaceID() const { return m_SpaceID; }
    void setUserID(int userID);
    void setSpaceID(int spaceID);
    void reset();

signals:
    void doDataChanged(QModelIndex topLeft, QModelIndex bottomRight);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_UserID = 0;
    int m_SpaceID = 0;
    QMetaObject::Connection m_DataChanged;
};

// A flat list of the member names that contain a text (ignoring case), one column; remembers the
// source rows it found until cleared.
class CUserProxyDelegate : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CUserProxyDelegate(QObject *parent = nullptr);
    void setNameToFind(QString name);
    QString getNameToFind() const { return m_NameToFind; }
    // The found source rows that still exist.
    QSet<QModelIndex> getFoundIndexes() const;
    void clearAllUp();
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &sourceParent) const override;

private:
    QString m_NameToFind;
    // Persistent, so that a found row that moves or goes keeps no stale index.
    mutable QSet<QPersistentModelIndex> m_FoundIndexes;
};
