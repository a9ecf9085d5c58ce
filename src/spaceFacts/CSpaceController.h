#pragma once

#include "CExternalSpaceController.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QItemSelectionModel>
#include <QObject>
#include <QSet>
#include <QString>

class CSpaceEntry;

// The live space controller: the one writer of the space model. Created once
// by the start-up, without parent, in the GUI thread; every slot and setter
// runs there and holds the facade's write lock around the model change it
// makes (deleteSpace only around the row removal, not the database work).
// The change signals of single rows (dataChanged, doRefresh) go out right
// after the lock is released; row insertions and removals while it is held,
// where a receiver in this thread may still read through the facade (the
// lock knows its writer). Its getters are the facade's.
class CSpaceController : public QObject, public CExternalSpaceController
{
    Q_OBJECT

public:
    explicit CSpaceController(QObject *parent = nullptr);
    ~CSpaceController() override;

    void addSpaceEntry(CSpaceEntry *entry);
    void setTransferChanged(bool enabled, unsigned int spaceID);
    bool deleteSpace(unsigned int spaceID);
    void updateLocalUserRights(unsigned int spaceID, QFlags<CRightMap::ERightFlag> rights);
    bool updateSpacesByGlobalDepotID(QByteArray globalDepotID, QString depotLocation, unsigned int depotType,
        QByteArray depotUserName, QByteArray depotPassword);
    bool updateSpaceDepotDataByGlobalID(QByteArray globalSpaceID, QString depotLocation,
        unsigned int depotType, QByteArray depotUserName, QByteArray depotPassword);
    void setSpaceRoot(unsigned int spaceID, QString rootPath);
    void setSpaceVersion(unsigned int spaceID, unsigned int version);
    void setSpaceState(unsigned int spaceID, unsigned int state);
    bool setSpaceSyncState(unsigned int spaceID, unsigned int state);
    bool setSpaceError(unsigned int spaceID, unsigned int error);
    bool setSpaceDeleted(unsigned int spaceID, unsigned int deleted);
    bool setRestoreID(unsigned int spaceID, unsigned long long restoreID);

    // Releases the model's database object (at shut-down, no lock).
    void finalize();
    CSpaceModel *getModel() const;
    CSpaceProxyByUser *getProxySpaces() const;
    QItemSelectionModel *getSelectionModel() const;

public slots:
    // False when the space list could not be read (the rows shown stay as they were).
    bool onInitModel();
    void onUpdateServerData(
        quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed);
    void onSpaceReady(quint32 spaceID);
    void onResetSpaces();
    void onSpaceStateChanged(quint32 spaceID, quint32 state);
    // The spaces whose depot does not answer (see CSpaceModel::setUnreachableDepots).
    void onUnreachableDepots(QSet<quint32> spaceIDs);
    // All the depots' states at once: silent, refusing the login, and the spaces whose transfers
    // wait with their next try (see CSpaceModel).
    void onDepotStates(QSet<quint32> silent, QSet<quint32> loginRefused, QHash<quint32, QDateTime> waiting);
    void onUpdateSpaceOwner(quint32 spaceID, quint32 userID);

signals:
    void doAddIgnoreSpace(quint32 spaceID);
    void doRemoveIgnoreSpace(quint32 spaceID);
    void doSetReadOnlySpace(quint32 spaceID);
    void doUnSetReadOnlySpace(quint32 spaceID);
    void doGetIgnoredSpaces();

private:
    // Runs `change` on the model under the write lock; `refused` when the
    // calling thread holds a read lock (it would wait for itself).
    template <typename Result, typename Change> Result write(Result refused, Change change);

    QItemSelectionModel *m_SelectionModel;
    bool m_Initialized = false;
};
