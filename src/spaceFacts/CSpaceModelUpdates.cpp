// The changes of a space after loading: database row and model row together
// (database first), the depot data, and the fields kept in memory only.
#include "CSpaceModel.h"

#include "CSpaceModelGuard.h"
#include "CSpaceTreeBaseItem.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CSpaceEntry.h"

namespace {

const char *const cNotFound = "Space not found.";
const char *const cNotFoundReinit = "Space not found, reinit Model.";

// The types whose updates carry location, user name and password together. Type 5 has its own
// branch in updateRowDepotData, and every other type is refused there.
bool isWebDAVDepot(quint32 depotType)
{
    return depotType == 3 || depotType == 4;
}

} // namespace

// True needs both a database write that threw nothing and a row that took the value. A throwing
// database write skips the row write, so the row keeps its old value. For a space without a row
// the database is still written but the answer is false: setSpaceError(7, 2) without row 7 calls
// the database, logs the debug line and returns false.
template <typename DataBaseWrite, typename RowWrite>
bool CSpaceModel::setInDataBaseAndRow(quint32 spaceID, const char *operation, const char *notFound,
    DataBaseWrite dataBaseWrite, RowWrite rowWrite)
{
    CSpaceTreeBaseItem *node = getSpaceNode(spaceID);
    bool result = false;
    const bool ran = qvSpaceModelGuard(operation, [&] {
        // Written whether or not the model holds the space; only an exception stops us.
        dataBaseWrite();
        if (node) {
            rowWrite(node);
            result = true;
        } else {
            QV_LOG_DEBUG << notFound << spaceID;
        }
    });
    return ran && result;
}

bool CSpaceModel::setTransferChanged(bool enabled, quint32 spaceID)
{
    const quint32 value = enabled ? 1 : 0;
    return setInDataBaseAndRow(
        spaceID, "setSpaceTransferState", cNotFound,
        [&] { dataBase()->setSpaceTransferState(spaceID, value); },
        [&](CSpaceTreeBaseItem *node) {
            node->setTransferState(value);
            // The true asks for doRefresh on top of dataChanged; the sync and space status setters
            // pass false.
            rowChanged(node, spaceID, true);
        });
}

bool CSpaceModel::setRestoreID(quint32 spaceID, quint64 restoreID)
{
    // No rowChanged here, nor in setSpaceDeleted and setSpaceError: these setters do not announce
    // the new value themselves.
    return setInDataBaseAndRow(
        spaceID, "setRestoreID", cNotFound, [&] { dataBase()->setRestoreID(spaceID, restoreID); },
        [&](CSpaceTreeBaseItem *node) { node->setRestoreID(restoreID); });
}

bool CSpaceModel::setSpaceDeleted(quint32 spaceID, quint32 deleted)
{
    return setInDataBaseAndRow(
        spaceID, "setSpaceDeleted", cNotFound, [&] { dataBase()->setSpaceDeleted(spaceID, deleted); },
        [&](CSpaceTreeBaseItem *node) { node->setSpaceDeleted(deleted); });
}

bool CSpaceModel::setSpaceError(quint32 spaceID, quint32 error)
{
    return setInDataBaseAndRow(
        spaceID, "setSpaceError", cNotFound, [&] { dataBase()->setSpaceError(spaceID, error); },
        [&](CSpaceTreeBaseItem *node) { node->setSpaceError(error); });
}

// The sync status and the space status decide which actions the space offers: the window's
// actions follow a change of either at once (announced like the rights).
bool CSpaceModel::setSpaceSyncState(quint32 spaceID, quint32 state)
{
    return setInDataBaseAndRow(
        spaceID, "setSpaceSyncStatus", cNotFound, [&] { dataBase()->setSpaceSyncStatus(spaceID, state); },
        [&](CSpaceTreeBaseItem *node) {
            node->setSpaceSyncStatus(state);
            rowChanged(node, spaceID, false);
        });
}

bool CSpaceModel::setSpaceState(quint32 spaceID, quint32 state)
{
    return setInDataBaseAndRow(
        spaceID, "setSpaceState", cNotFoundReinit, [&] { dataBase()->setSpaceState(spaceID, state); },
        [&](CSpaceTreeBaseItem *node) {
            node->setSpaceStatus(state);
            rowChanged(node, spaceID, false);
        });
}

// Unlike the setters built on setInDataBaseAndRow, this one leaves the database alone when the
// model has no row for the space.
bool CSpaceModel::setSpaceVersion(quint32 spaceID, quint32 version)
{
    CSpaceTreeBaseItem *node = getSpaceNode(spaceID);
    if (!node) {
        QV_LOG_DEBUG << cNotFound << spaceID;
        return false;
    }
    // Versions only grow; the statement itself also only raises the stored one.
    return qvSpaceModelGuard("setSpaceVersion", [&] {
        const CSpaceEntry *entry = node->getData();
        // The row's version is the gate for both writes. With 5 in the row, a call with 6 writes 6
        // to the database and then to the row; a call with 5 or 4 writes nothing and still returns
        // true, as nothing was thrown.
        if (entry && version > entry->getSpaceVersion()) {
            dataBase()->setSpaceVersion(spaceID, version);
            node->setSpaceVersion(version);
        }
    });
}

bool CSpaceModel::deleteSpace(quint32 spaceID)
{
    // The order matters: when the database deletion throws, the row stays. False can also mean
    // that the database deletion went through but the model had no row to remove.
    return deleteSpaceFromDataBase(spaceID) && removeSpaceRow(spaceID);
}

bool CSpaceModel::deleteSpaceFromDataBase(quint32 spaceID)
{
    return qvSpaceModelGuard("deleteSpace", [&] { dataBase()->deleteSpace(spaceID); });
}

bool CSpaceModel::removeSpaceRow(quint32 spaceID)
{
    CSpaceTreeBaseItem *node = getSpaceNode(spaceID);
    if (!node) {
        QV_LOG_DEBUG << cNotFoundReinit << spaceID;
        return false;
    }
    removeNode(node);
    return true;
}

// Runs inside the callers' guard and needs a node with a record, which both callers check first.
// For types 3 and 4 the caller has already written the database; for type 5 the write happens
// here, because the new URL is derived from each row's present one.
void CSpaceModel::updateRowDepotData(CSpaceTreeBaseItem *node, const QString &depotLocation,
    quint32 depotType, const QByteArray &depotUserName, const QByteArray &depotPassword,
    const QByteArray &globalSpaceID, const char *operation)
{
    CSpaceEntry *entry = node->getData();
    if (isWebDAVDepot(depotType)) {
        // No separator is put between location and name, so depotLocation has to bring its own
        // trailing slash: "dav/" and the name "Photos" give "dav/Photos/".
        entry->setURL(depotLocation + entry->getOrignalName() + QLatin1Char('/'));
        entry->setDepotType(depotType);
        entry->setDepotUserName(depotUserName);
        entry->setDepotPassword(depotPassword);
    } else if (depotType == 5) {
        // Only the host part changes: a path that contains the host's text keeps it.
        const QString url = CSpaceEntry::replaceURLHost(entry->getURL(), depotLocation);
        // Written before the record changes, so an exception here leaves the row with its old type
        // and URL. User name and password are not used for this type.
        dataBase()->updateSpaceDepotURLByGlobalSpaceID(globalSpaceID, depotType, url);
        entry->setDepotType(depotType);
        entry->setURL(url);
    } else {
        // The row stays unchanged and unannounced, yet the calling update still returns true,
        // since nothing was thrown.
        QV_LOG_WARNING << operation << "for depotType: " << depotType << " not supported";
        return;
    }
    rowChanged(node, entry->getSpaceID(), false);
}

bool CSpaceModel::updateSpaceDepotDataByGlobalID(QByteArray globalSpaceID, QString depotLocation,
    quint32 depotType, QByteArray depotUserName, QByteArray depotPassword)
{
    return qvSpaceModelGuard("updateSpaceDepotDataByGlobalID", [&] {
        // Done before the root is looked at, so the database is updated even when no rows are
        // loaded.
        if (isWebDAVDepot(depotType))
            dataBase()->updateSpaceDepotDataByGlobalSpaceID(
                globalSpaceID, depotLocation, depotType, depotUserName, depotPassword);
        if (!m_RootItem)
            return;
        const QString searched = QString::fromLatin1(globalSpaceID);
        const QList<CSpaceTreeBaseItem *> rows = m_RootItem->children();
        for (CSpaceTreeBaseItem *row : rows) {
            const CSpaceEntry *entry = row->getData();
            if (!entry || entry->getGlobalSpaceID() != searched)
                continue;
            updateRowDepotData(row, depotLocation, depotType, depotUserName, depotPassword, globalSpaceID,
                "updateSpaceDepotDataByGlobalID");
            // At most one row changes here. Finding none is no failure: the result is still true.
            break;
        }
    });
}

// Several spaces can share a depot, so the loop runs through all rows instead of stopping at the
// first match. If one row throws, the rows before it keep their new data and those after it stay
// untouched.
bool CSpaceModel::updateSpacesByGlobalDepotID(QByteArray globalDepotID, QString depotLocation,
    quint32 depotType, QByteArray depotUserName, QByteArray depotPassword)
{
    return qvSpaceModelGuard("updateSpacesByGlobalDepotID", [&] {
        if (isWebDAVDepot(depotType))
            dataBase()->updateSpaceDepotDataByGlobalDepotID(
                globalDepotID, depotLocation, depotType, depotUserName, depotPassword);
        if (!m_RootItem)
            return;
        const QString searched = QString::fromLatin1(globalDepotID);
        const QList<CSpaceTreeBaseItem *> rows = m_RootItem->children();
        for (CSpaceTreeBaseItem *row : rows) {
            const CSpaceEntry *entry = row->getData();
            if (!entry || entry->getDepotGlobalID() != searched)
                continue;
            // Each row passes its own space ID for the database write of type 5: three matching
            // rows mean three URL writes there, while type 3 needs just the single call above.
            updateRowDepotData(row, depotLocation, depotType, depotUserName, depotPassword,
                entry->getGlobalSpaceID().toLatin1(), "updateSpacesByGlobalDepotID");
        }
    });
}

// The in-memory changes are announced like the others: views of the row (the side window's
// details among them) follow them.
void CSpaceModel::setUserRights(quint32 spaceID, CRightMap::ERightFlags rights)
{
    if (CSpaceTreeBaseItem *node = getSpaceNode(spaceID)) {
        node->setLocalSpaceRights(rights);
        rowChanged(node, spaceID, false);
    }
}

// Same pattern as setUserRights and setSpaceRoot, but the caller learns whether the space has a
// row.
bool CSpaceModel::setSpaceOwner(quint32 spaceID, quint32 ownerID)
{
    CSpaceTreeBaseItem *node = getSpaceNode(spaceID);
    if (!node)
        return false;
    node->setSpaceOwner(ownerID);
    rowChanged(node, spaceID, false);
    return true;
}

void CSpaceModel::setSpaceRoot(quint32 spaceID, QString rootPath)
{
    if (CSpaceTreeBaseItem *node = getSpaceNode(spaceID)) {
        node->setSpaceRoot(rootPath);
        rowChanged(node, spaceID, false);
    }
}

// The set replaces the previous one entirely, so a space missing from it turns connected again.
// Going from {3, 5} to {5, 8} connects 3, disconnects 8 and leaves 5 alone.
void CSpaceModel::setUnreachableDepots(const QSet<quint32> &spaceIDs)
{
    m_UnreachableDepots = spaceIDs;
    if (!m_RootItem)
        return;
    for (CSpaceTreeBaseItem *node : m_RootItem->children()) {
        CSpaceEntry *entry = node ? node->getData() : nullptr;
        if (!entry)
            continue;
        const bool connected = !spaceIDs.contains(entry->getSpaceID());
        // Rows already in the right state send no signal, so repeating the same set is silent.
        if (entry->getDepotConnected() == connected)
            continue;
        entry->setDepotConnected(connected);
        rowChanged(node, entry->getSpaceID(), true);
    }
}

// Works like setUnreachableDepots with the opposite sense: being in the set turns the flag on,
// being absent clears it.
void CSpaceModel::setLoginRefusedDepots(const QSet<quint32> &spaceIDs)
{
    m_LoginRefusedDepots = spaceIDs;
    if (!m_RootItem)
        return;
    for (CSpaceTreeBaseItem *node : m_RootItem->children()) {
        CSpaceEntry *entry = node ? node->getData() : nullptr;
        if (!entry)
            continue;
        const bool refused = spaceIDs.contains(entry->getSpaceID());
        if (entry->getDepotLoginRefused() == refused)
            continue;
        entry->setDepotLoginRefused(refused);
        rowChanged(node, entry->getSpaceID(), true);
    }
}

void CSpaceModel::setWaitingWork(const QHash<quint32, QDateTime> &nextTries)
{
    m_WaitingWork = nextTries;
    if (!m_RootItem)
        return;
    for (CSpaceTreeBaseItem *node : m_RootItem->children()) {
        CSpaceEntry *entry = node ? node->getData() : nullptr;
        if (!entry)
            continue;
        const auto it = nextTries.constFind(entry->getSpaceID());
        const bool waits = it != nextTries.cend();
        // A space that is not waiting gets a null time, which also clears the time of an earlier
        // wait.
        const QDateTime next = waits ? *it : QDateTime();
        // Both values are compared, so a space that goes on waiting is announced again when its
        // next try moves.
        if (entry->getWorkWaits() == waits && entry->getNextTry() == next)
            continue;
        entry->setWaitingWork(waits, next);
        rowChanged(node, entry->getSpaceID(), true);
    }
}

void CSpaceModel::setInternalSpaceState(quint32 spaceID, quint32 state)
{
    CSpaceTreeBaseItem *node = getSpaceNode(spaceID);
    // Nothing is remembered for a space without a row or record; the state is simply dropped.
    if (!node || !node->getData())
        return;
    node->getData()->setInternalState(state);
    rowChanged(node, node->getData()->getSpaceID(), true);
}
