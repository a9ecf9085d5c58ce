/*
 * Takes space changes from slots and setters and passes them through write(), which locks the
 * facade, lets the model queue its row signals, runs the change and sends the queue once the lock
 * is gone. The constructor joins the model's ignore and read-only signals to signals of the same
 * name here, so receivers connect to this object instead of the model. onInitModel() has to run
 * before rows can be added, because appendSpaceEntry() takes nothing while the model has no root.
 * finalize() belongs at the end, since later database work would make a new database object.
 */
#include "CSpaceController.h"

#include "CSpaceTreeBaseItem.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "threading/QVAssert.h"

#include <QScopeGuard>

// Locals die in reverse order, which sets the sequence at the end: the result of change() is
// computed, the locker unlocks, then the guard sends the queued signals. Declaring the locker
// before the guard would send them under the lock. Calls may nest: the inner one unlocks and
// releases one level, and the signals wait for the outermost call.
template <typename Result, typename Change> Result CSpaceController::write(Result refused, Change change)
{
    // Runs after the lock is released: a receiver of the row signals that
    // reads through the facade, or writes again, does so on its own.
    bool held = false;
    const auto release = qScopeGuard([&held] {
        if (held)
            s_SpaceModel.releaseRowSignals();
    });
    // A refusal leaves `held` false, so the guard does not release a hold that was never taken;
    // the model's hold count stays balanced.
    CSpaceWriteLocker locker(s_Lock);
    if (!locker.isLocked())
        return refused;
    s_SpaceModel.holdRowSignals();
    held = true;
    return change();
}

// The facade base is built before the members, so m_ProxySpaces exists when the selection model is
// attached to it.
CSpaceController::CSpaceController(QObject *parent)
    : QObject(parent)
    , CExternalSpaceController()
    , m_SelectionModel(new QItemSelectionModel(&m_ProxySpaces, this))
{
    // The readers' singleton is made here, in the GUI thread, at start-up.
    CExternalSpaceController::instance();
    // The file-tree recordings name the space's global id in their events;
    // they live below this library and ask through this look-up.
    CDBFileSystemAPI::setSpaceGlobalIDLookup([](unsigned int spaceID, QString &globalID) {
        return CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalID);
    });

    // Signal to signal: what the model emits is emitted again by the controller with the same
    // space id. The next three connections work the same way.
    bool connectRes = bool(
        connect(&s_SpaceModel, &CSpaceModel::doAddIgnoreSpace, this, &CSpaceController::doAddIgnoreSpace));
    if (!connectRes)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
    connectRes = bool(connect(
        &s_SpaceModel, &CSpaceModel::doRemoveIgnoreSpace, this, &CSpaceController::doRemoveIgnoreSpace));
    if (!connectRes)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
    connectRes = bool(connect(
        &s_SpaceModel, &CSpaceModel::doSetReadOnlySpace, this, &CSpaceController::doSetReadOnlySpace));
    if (!connectRes)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
    connectRes = bool(connect(
        &s_SpaceModel, &CSpaceModel::doUnSetReadOnlySpace, this, &CSpaceController::doUnSetReadOnlySpace));
    if (!connectRes)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
    // initModel() emits this as its last step, so the proxy gets the rights after the rows are in
    // place.
    connectRes = bool(connect(&s_SpaceModel, &CSpaceModel::doRightsListFilled, &m_ProxySpaces,
        &CSpaceProxyByUser::onRightsListFilled));
    if (!connectRes)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
    // The opposite direction: emitting doGetIgnoredSpaces() makes the model go through its rows
    // and answer with read-only signals, which come back out through the relays above.
    connectRes = bool(connect(
        this, &CSpaceController::doGetIgnoredSpaces, &s_SpaceModel, &CSpaceModel::onGetIgnoredSpaces));
    if (!connectRes)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
}

// QObject is the first base and so is destroyed last, after the facade part. Left to it as a
// child, the selection model would outlive the facade; hence the explicit delete.
CSpaceController::~CSpaceController()
{
    CDBFileSystemAPI::setSpaceGlobalIDLookup(CDBFileSystemAPI::SpaceGlobalIDLookup());
    // The selection model goes before the proxy it watches.
    delete m_SelectionModel;
    m_SelectionModel = nullptr;
}

bool CSpaceController::onInitModel()
{
    // With cReadFailed as the refusal value, a refused lock and a failed read end in the same
    // false. An empty database gives 0 and counts as success.
    const int loaded = write(CSpaceModel::cReadFailed, [&] { return s_SpaceModel.initModel(); });
    // Set after a failed read as well: it records that loading was tried, not that there are rows.
    m_Initialized = true;
    return loaded != CSpaceModel::cReadFailed;
}

void CSpaceController::onSpaceReady(quint32 spaceID)
{
    // The model call returns nothing, so the `true` is a filler that write() needs for its result
    // type. The slots below with the same pattern ignore it too.
    write(true, [&] {
        s_SpaceModel.activate(spaceID);
        return true;
    });
}

void CSpaceController::onResetSpaces()
{
    write(true, [&] {
        s_SpaceModel.resetSpaces();
        return true;
    });
}

void CSpaceController::onSpaceStateChanged(quint32 spaceID, quint32 state)
{
    write(true, [&] {
        s_SpaceModel.setInternalSpaceState(spaceID, state);
        return true;
    });
}

void CSpaceController::onUnreachableDepots(QSet<quint32> spaceIDs)
{
    write(true, [&] {
        s_SpaceModel.setUnreachableDepots(spaceIDs);
        return true;
    });
}

void CSpaceController::onDepotStates(
    QSet<quint32> silent, QSet<quint32> loginRefused, QHash<quint32, QDateTime> waiting)
{
    // One write for all three, so a reader in another thread sees either the old states or the new
    // ones, and the rows' signals go out after the last of them is set.
    write(true, [&] {
        s_SpaceModel.setUnreachableDepots(silent);
        s_SpaceModel.setLoginRefusedDepots(loginRefused);
        s_SpaceModel.setWaitingWork(waiting);
        return true;
    });
}

void CSpaceController::onUpdateSpaceOwner(quint32 spaceID, quint32 userID)
{
    write(false, [&] { return s_SpaceModel.setSpaceOwner(spaceID, userID); });
}

void CSpaceController::onUpdateServerData(
    quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed)
{
    // The record in memory only: no database write, no model signal.
    write(true, [&] {
        // The space may have no row; the numbers are then dropped.
        if (CSpaceTreeBaseItem *node = s_SpaceModel.getSpaceNode(spaceID)) {
            node->setDepotTrafficLimit(trafficLimit);
            node->setDepotTrafficAct(trafficUsed);
            node->setDepotVolumeLimit(depotLimit);
            node->setDepotVolumeAct(depotUsed);
        }
        return true;
    });
}

// Takes over `entry`: after the call it belongs to a row or is deleted, and the caller must not
// free it.
void CSpaceController::addSpaceEntry(CSpaceEntry *entry)
{
    if (!entry)
        return;
    // The answer is the new row count, so a taken record gives at least 1: added to two rows it
    // gives 3. No root gives 0, a refused lock -1.
    const int rows = write(-1, [&] { return s_SpaceModel.appendSpaceEntry(entry); });
    // Not taken (no root yet, or refused): the record stays ours to free.
    if (rows <= 0)
        delete entry;
}

void CSpaceController::setTransferChanged(bool enabled, unsigned int spaceID)
{
    write(false, [&] { return s_SpaceModel.setTransferChanged(enabled, spaceID); });
}

// The database goes first: when it fails, the row stays and the list still matches what is stored.
bool CSpaceController::deleteSpace(unsigned int spaceID)
{
    // The database work runs without the lock: only this (GUI) thread uses the
    // model's database object, and readers need not wait for it.
    if (!s_SpaceModel.deleteSpaceFromDataBase(spaceID))
        return false;
    return write(false, [&] { return s_SpaceModel.removeSpaceRow(spaceID); });
}

void CSpaceController::updateLocalUserRights(unsigned int spaceID, QFlags<CRightMap::ERightFlag> rights)
{
    write(true, [&] {
        s_SpaceModel.setUserRights(spaceID, rights);
        return true;
    });
}

bool CSpaceController::updateSpacesByGlobalDepotID(QByteArray globalDepotID, QString depotLocation,
    unsigned int depotType, QByteArray depotUserName, QByteArray depotPassword)
{
    // Capturing by reference is enough, because write() runs the lambda before it returns and does
    // not keep it.
    return write(false, [&] {
        return s_SpaceModel.updateSpacesByGlobalDepotID(
            globalDepotID, depotLocation, depotType, depotUserName, depotPassword);
    });
}

bool CSpaceController::updateSpaceDepotDataByGlobalID(QByteArray globalSpaceID, QString depotLocation,
    unsigned int depotType, QByteArray depotUserName, QByteArray depotPassword)
{
    return write(false, [&] {
        return s_SpaceModel.updateSpaceDepotDataByGlobalID(
            globalSpaceID, depotLocation, depotType, depotUserName, depotPassword);
    });
}

void CSpaceController::setSpaceRoot(unsigned int spaceID, QString rootPath)
{
    write(true, [&] {
        s_SpaceModel.setSpaceRoot(spaceID, rootPath);
        return true;
    });
}

void CSpaceController::setSpaceVersion(unsigned int spaceID, unsigned int version)
{
    write(false, [&] { return s_SpaceModel.setSpaceVersion(spaceID, version); });
}

void CSpaceController::setSpaceState(unsigned int spaceID, unsigned int state)
{
    write(false, [&] { return s_SpaceModel.setSpaceState(spaceID, state); });
}

// False means either that the model did not take the value or that the lock was refused; the
// caller cannot tell the two apart. The same holds for the bool setters below.
bool CSpaceController::setSpaceSyncState(unsigned int spaceID, unsigned int state)
{
    return write(false, [&] { return s_SpaceModel.setSpaceSyncState(spaceID, state); });
}

bool CSpaceController::setSpaceError(unsigned int spaceID, unsigned int error)
{
    return write(false, [&] { return s_SpaceModel.setSpaceError(spaceID, error); });
}

bool CSpaceController::setSpaceDeleted(unsigned int spaceID, unsigned int deleted)
{
    return write(false, [&] { return s_SpaceModel.setSpaceDeleted(spaceID, deleted); });
}

bool CSpaceController::setRestoreID(unsigned int spaceID, unsigned long long restoreID)
{
    return write(false, [&] { return s_SpaceModel.setRestoreID(spaceID, restoreID); });
}

void CSpaceController::finalize()
{
    s_SpaceModel.finalize();
}

CSpaceModel *CSpaceController::getModel() const
{
    // The lock covers this call, not what the caller later reads through the returned pointer.
    CSpaceReadLocker locker(s_Lock);
    QV_PRINT_ASSERT(m_Initialized);
    return &s_SpaceModel;
}

CSpaceProxyByUser *CSpaceController::getProxySpaces() const
{
    QV_PRINT_ASSERT(m_Initialized);
    return const_cast<CSpaceProxyByUser *>(&m_ProxySpaces);
}

QItemSelectionModel *CSpaceController::getSelectionModel() const
{
    CSpaceReadLocker locker(s_Lock);
    return m_SelectionModel;
}
