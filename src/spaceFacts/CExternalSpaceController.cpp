#include "CExternalSpaceController.h"

#include "CSpaceTreeBaseItem.h"
#include "dbapi/CSpaceEntry.h"
#include "threading/LogMessageTemplate.h"

#include <QThread>

CSpaceModel CExternalSpaceController::s_SpaceModel;
CSpaceFacadeLock CExternalSpaceController::s_Lock;

namespace {

using Col = CSpaceTreeBaseItem::EColumn;

QString asText(const QVariant &v)
{
    return v.toString();
}

unsigned int asUInt(const QVariant &v)
{
    return v.toUInt();
}

} // namespace

CExternalSpaceController::CExternalSpaceController()
{
    m_ProxySpaces.setSourceModel(&s_SpaceModel);
    // The proxy follows the model's signals in the model's (the GUI) thread,
    // whichever thread asked for the facade first.
    if (QThread::currentThread() != s_SpaceModel.thread())
        m_ProxySpaces.moveToThread(s_SpaceModel.thread());
}

CExternalSpaceController::~CExternalSpaceController() = default;

const CSpaceTreeBaseItem *CExternalSpaceController::findRow(unsigned int spaceID) const
{
    const CSpaceTreeBaseItem *root = s_SpaceModel.rootItem();
    if (!root)
        return nullptr;
    for (const CSpaceTreeBaseItem *item : root->children()) {
        // Column 0's value: the record's space id, 0 for a row without record.
        const CSpaceEntry *entry = item->getData();
        if ((entry ? entry->getSpaceID() : 0u) == spaceID)
            return item;
    }
    return nullptr;
}

QModelIndex CExternalSpaceController::getSpaceByLocalID(unsigned int spaceID) const
{
    const CSpaceTreeBaseItem *item = findRow(spaceID);
    if (!item)
        return QModelIndex();
    return s_SpaceModel.index(item->row(), 0);
}

QVariant CExternalSpaceController::getItemDataBySpaceID(
    unsigned int spaceID, unsigned int column, bool &found) const
{
    found = false;
    const CSpaceTreeBaseItem *item = findRow(spaceID);
    if (!item)
        return QVariant();
    found = true;
    // The item itself: every column 0 to 33, also those no view gets.
    return item->data(int(column), Qt::DisplayRole);
}

QVariant CExternalSpaceController::rowValue(int row, int column)
{
    const QModelIndex index = s_SpaceModel.index(row, column);
    if (!index.isValid())
        return QVariant();
    return s_SpaceModel.data(index, Qt::DisplayRole);
}

template <typename Out, typename Convert>
bool CExternalSpaceController::readColumn(unsigned int spaceID, int column, Out &out, Convert convert) const
{
    CSpaceReadLocker locker(s_Lock);
    bool found = false;
    const QVariant value = getItemDataBySpaceID(spaceID, unsigned(column), found);
    out = convert(value);
    return found;
}

bool CExternalSpaceController::getLocalSpaceNameForSpace(unsigned int spaceID, QString &name) const
{
    return readColumn(spaceID, Col::eColLocalName, name, asText);
}

bool CExternalSpaceController::getSpaceOwner(unsigned int spaceID, unsigned int &owner) const
{
    return readColumn(spaceID, Col::eColSpaceOwner, owner, asUInt);
}

bool CExternalSpaceController::getTransferEnabledForSpace(unsigned int spaceID, bool &enabled) const
{
    return readColumn(
        spaceID, Col::eColTransferEnabled, enabled, [](const QVariant &v) { return v.toUInt() != 0; });
}

bool CExternalSpaceController::getDownloadContentStatusForSpace(
    unsigned int spaceID, unsigned int &status) const
{
    return readColumn(spaceID, Col::eColDownloadContent, status, asUInt);
}

bool CExternalSpaceController::getSpaceSyncStateForSpace(unsigned int spaceID, unsigned int &state) const
{
    return readColumn(spaceID, Col::eColSyncStatus, state, asUInt);
}

bool CExternalSpaceController::getSpaceStateForSpace(unsigned int spaceID, unsigned int &state) const
{
    return readColumn(spaceID, Col::eColSpaceStatus, state, asUInt);
}

bool CExternalSpaceController::getDeletedForSpace(unsigned int const &spaceID, unsigned int &deleted) const
{
    return readColumn(spaceID, Col::eColDeleted, deleted, asUInt);
}

bool CExternalSpaceController::getVersionCountForSpace(unsigned int const &spaceID, unsigned int &count) const
{
    return readColumn(spaceID, Col::eColVersionCount, count, asUInt);
}

bool CExternalSpaceController::getGlobalIDForSpace(unsigned int spaceID, QString &globalID) const
{
    return readColumn(spaceID, Col::eColGlobalSpaceID, globalID, asText);
}

bool CExternalSpaceController::getSpaceNameForSpace(unsigned int spaceID, QString &name) const
{
    return readColumn(spaceID, Col::eColSpaceName, name, asText);
}

bool CExternalSpaceController::getLocalUserForSpace(unsigned int spaceID, unsigned int &localUser) const
{
    return readColumn(spaceID, Col::eColLocalUser, localUser, asUInt);
}

bool CExternalSpaceController::getSpacePathForSpace(unsigned int spaceID, QString &path) const
{
    return readColumn(spaceID, Col::eColSpaceRoot, path, asText);
}

bool CExternalSpaceController::getSpaceKeyForSpace(unsigned int spaceID, QByteArray &key) const
{
    // The key is bytes: the whole of them, zero bytes included (its text
    // column stops at the first zero byte).
    CSpaceReadLocker locker(s_Lock);
    const CSpaceTreeBaseItem *item = findRow(spaceID);
    const CSpaceEntry *entry = item ? item->getData() : nullptr;
    key = entry ? entry->getSpacekeyBytes() : QByteArray();
    return item != nullptr;
}

bool CExternalSpaceController::getSpaceErrorForSpace(unsigned int spaceID, unsigned int &error) const
{
    return readColumn(spaceID, Col::eColSpaceError, error, asUInt);
}

bool CExternalSpaceController::getDepotConnectedForSpace(unsigned int spaceID, bool &connected) const
{
    // Not a column of the row: the record carries it.
    CSpaceReadLocker locker(s_Lock);
    const CSpaceTreeBaseItem *item = findRow(spaceID);
    connected = !item || !item->getData() || item->getData()->getDepotConnected();
    return item && item->getData();
}

bool CExternalSpaceController::getDepotLoginRefusedForSpace(unsigned int spaceID, bool &refused) const
{
    CSpaceReadLocker locker(s_Lock);
    const CSpaceTreeBaseItem *item = findRow(spaceID);
    refused = item && item->getData() && item->getData()->getDepotLoginRefused();
    return item && item->getData();
}

bool CExternalSpaceController::getWaitingWorkForSpace(
    unsigned int spaceID, bool &waits, QDateTime &nextTry) const
{
    CSpaceReadLocker locker(s_Lock);
    const CSpaceTreeBaseItem *item = findRow(spaceID);
    const CSpaceEntry *entry = item ? item->getData() : nullptr;
    waits = entry && entry->getWorkWaits();
    nextTry = waits ? entry->getNextTry() : QDateTime();
    return entry != nullptr;
}

bool CExternalSpaceController::getDepotTypeForSpace(unsigned int spaceID, unsigned int &depotType) const
{
    return readColumn(spaceID, Col::eColDepotType, depotType,
        [](const QVariant &v) { return static_cast<unsigned int>(v.toULongLong()); });
}

bool CExternalSpaceController::getGlobalDepotIDForSpace(unsigned int spaceID, QString &globalDepotID) const
{
    return readColumn(spaceID, Col::eColDepotGlobalID, globalDepotID, asText);
}

bool CExternalSpaceController::getLocalUserRights(
    unsigned int spaceID, QFlags<CRightMap::ERightFlag> &rights) const
{
    return readColumn(spaceID, Col::eColLocalUserRights, rights, [](const QVariant &v) {
        if (v.userType() == qMetaTypeId<CRightMap::ERightFlags>())
            return v.value<CRightMap::ERightFlags>();
        return CRightMap::ERightFlags();
    });
}

bool CExternalSpaceController::getRestoreIDForSpace(unsigned int spaceID, unsigned long long &restoreID) const
{
    return readColumn(
        spaceID, Col::eColRestoreID, restoreID, [](const QVariant &v) { return v.toULongLong(); });
}

bool CExternalSpaceController::getSpaceURLForSpace(unsigned int spaceID, QString &url) const
{
    return readColumn(spaceID, Col::eColCompleteURL, url, asText);
}
