#pragma once

#include "spaceTypes/CRightMap.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <QVector>

class CDBSpaceModelAPI;
class CSpaceEntry;
class CSpaceTreeBaseItem;

// The in-memory list of the local user's spaces: one row per space under an
// invisible root, each row a CSpaceTreeBaseItem holding the space's record.
// A Qt item model for the GUI's space lists and the store behind the space
// facade. No lock of its own: it is changed only in the GUI thread while the
// facade holds its write lock, and other threads read it only through the
// facade under the read lock.
//
// Views never see the space password and the space key (columns 16 and 25):
// data() leaves them out; the facade reads them from the row items.
class CSpaceModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CSpaceModel(QObject *parent = nullptr);
    ~CSpaceModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // What initModel answers when a read of the space list failed.
    static constexpr int cReadFailed = -1;
    // (Re)loads every space from the database; the count of the last read, or cReadFailed when a
    // read failed: the rows then stay as they were and nothing is written.
    virtual int initModel();

    // Row look-ups.
    CSpaceTreeBaseItem *getSpaceNode(quint32 spaceID) const;
    int rowForNode(CSpaceTreeBaseItem *node) const;
    QModelIndex indexForNode(CSpaceTreeBaseItem *node);
    void removeNode(CSpaceTreeBaseItem *node);
    void removeRoot(CSpaceTreeBaseItem *root);
    // The invisible root (null before the first load); for the facade's walks.
    const CSpaceTreeBaseItem *rootItem() const { return m_RootItem; }

    // Takes the record over; the new row count (0 without root: record not taken).
    int appendSpaceEntry(CSpaceEntry *entry);
    void activate(quint32 spaceID);
    void resetSpaces();
    void finalize();
    CDBSpaceModelAPI *dataBase();
    // Which database the access object opens (the program's own when empty);
    // takes effect when the object is created next.
    void setDataBaseName(const QString &dataBaseName) { m_DataBaseName = dataBaseName; }
    const QString &dataBaseName() const { return m_DataBaseName; }
    bool getSpaceIDsByGlobalDepotID(QByteArray globalDepotID, QList<quint32> &spaceIDs);

    // Database and row together, database first.
    bool setTransferChanged(bool enabled, quint32 spaceID);
    bool setRestoreID(quint32 spaceID, quint64 restoreID);
    bool setSpaceDeleted(quint32 spaceID, quint32 deleted);
    bool setSpaceError(quint32 spaceID, quint32 error);
    bool setSpaceSyncState(quint32 spaceID, quint32 state);
    bool setSpaceVersion(quint32 spaceID, quint32 version);
    bool setSpaceState(quint32 spaceID, quint32 state);
    bool deleteSpace(quint32 spaceID);
    // The two halves of deleteSpace, so that the facade can hold its write
    // lock around the row change only: the database deletion (true when it
    // returned), then the row removal (false with a debug line without row).
    bool deleteSpaceFromDataBase(quint32 spaceID);
    bool removeSpaceRow(quint32 spaceID);

    bool updateSpaceDepotDataByGlobalID(QByteArray globalSpaceID, QString depotLocation, quint32 depotType,
        QByteArray depotUserName, QByteArray depotPassword);
    bool updateSpacesByGlobalDepotID(QByteArray globalDepotID, QString depotLocation, quint32 depotType,
        QByteArray depotUserName, QByteArray depotPassword);

    // In memory only.
    void setUserRights(quint32 spaceID, CRightMap::ERightFlags rights);
    bool setSpaceOwner(quint32 spaceID, quint32 ownerID);
    void setSpaceRoot(quint32 spaceID, QString rootPath);
    void setInternalSpaceState(quint32 spaceID, quint32 state);
    // The spaces whose depot did not answer its latest request; every other space counts as
    // connected. Kept for rows loaded later too.
    void setUnreachableDepots(const QSet<quint32> &spaceIDs);
    // The spaces whose depot refused the login at its latest request, and those whose transfers
    // wait with the time they are tried next; kept for rows loaded later too.
    void setLoginRefusedDepots(const QSet<quint32> &spaceIDs);
    void setWaitingWork(const QHash<quint32, QDateTime> &nextTries);

    // While held (the facade holds its write lock), the change signals of single
    // rows (dataChanged, doRefresh) wait, and go out when the outermost hold is
    // released, after the lock: readers are not kept waiting for the receivers.
    // Row insertions and removals are always signalled at once.
    void holdRowSignals() { ++m_HoldDepth; }
    void releaseRowSignals();

public slots:
    void onGetIgnoredSpaces();

signals:
    void doAddIgnoreSpace(quint32 spaceID);
    void doRemoveIgnoreSpace(quint32 spaceID);
    void doSetReadOnlySpace(quint32 spaceID);
    void doUnSetReadOnlySpace(quint32 spaceID);
    void doRightsListFilled(QHash<quint32, qint32> rightsMap);
    void doRefresh(quint32 spaceID);

private:
    // dataChanged for the row's whole visible width, then doRefresh.
    void rowChanged(CSpaceTreeBaseItem *node, quint32 spaceID, bool refresh);
    // One depot-data change of a row (step 3 of the depot updates).
    void updateRowDepotData(CSpaceTreeBaseItem *node, const QString &depotLocation, quint32 depotType,
        const QByteArray &depotUserName, const QByteArray &depotPassword, const QByteArray &globalSpaceID,
        const char *operation);
    // The common shape of the database-and-row setters.
    template <typename DataBaseWrite, typename RowWrite>
    bool setInDataBaseAndRow(quint32 spaceID, const char *operation, const char *notFound,
        DataBaseWrite dataBaseWrite, RowWrite rowWrite);
    static void logEntry(const CSpaceEntry &entry);

    struct SRowChange
    {
        QPersistentModelIndex index;
        quint32 spaceID;
        bool refresh;
    };
    QVector<SRowChange> m_HeldChanges;
    int m_HoldDepth = 0;

    QSet<quint32> m_UnreachableDepots;
    QSet<quint32> m_LoginRefusedDepots;
    QHash<quint32, QDateTime> m_WaitingWork;
    CSpaceTreeBaseItem *m_RootItem = nullptr;
    CDBSpaceModelAPI *m_DataBase = nullptr;
    QString m_DataBaseName;
};
