// The facade's getters over several values of a space and over all spaces.
#include "CExternalSpaceController.h"

#include "CSpaceTreeBaseItem.h"
#include "dbapi/CSpaceEntry.h"
#include "threading/LogMessageTemplate.h"

namespace {

using Col = CSpaceTreeBaseItem::EColumn;

int rowCountOf(const CSpaceModel &model)
{
    const CSpaceTreeBaseItem *root = model.rootItem();
    return root ? root->childCount() : 0;
}

} // namespace

bool CExternalSpaceController::isWebDAV(unsigned int spaceID) const
{
    CSpaceReadLocker locker(s_Lock);
    bool found = false;
    const unsigned int depotType = getItemDataBySpaceID(spaceID, Col::eColDepotType, found).toUInt();
    return found && (depotType == 3 || depotType == 4);
}

bool CExternalSpaceController::getDepotStatus(unsigned int spaceID, unsigned long long &trafficLimit,
    unsigned long long &trafficUsed, unsigned long long &storageLimit, unsigned long long &storageUsed,
    int &depotStatus, unsigned int &depotType) const
{
    CSpaceReadLocker locker(s_Lock);
    const CSpaceTreeBaseItem *item = s_SpaceModel.getSpaceNode(spaceID);
    const CSpaceEntry *entry = item ? item->getData() : nullptr;
    if (!entry)
        return false;
    trafficLimit = entry->getDepotTrafficLimit();
    trafficUsed = entry->getDepotTrafficAct();
    storageLimit = entry->getDepotVolumeLimit();
    storageUsed = entry->getDepotVolumeAct();
    depotStatus = entry->getDepotStatus();
    depotType = entry->getDepotType();
    return true;
}

bool CExternalSpaceController::getInvitationDataForSpace(unsigned int spaceID, QString &localName,
    QString &originalName, QString &url, QString &globalID, QByteArray &key, unsigned int &spaceVersion) const
{
    CSpaceReadLocker locker(s_Lock);
    const CSpaceTreeBaseItem *item = findRow(spaceID);
    if (!item)
        return false;
    localName = item->data(Col::eColLocalName, Qt::DisplayRole).toString();
    originalName = item->data(Col::eColOrignalName, Qt::DisplayRole).toString();
    url = item->data(Col::eColCompleteURL, Qt::DisplayRole).toString();
    globalID = item->data(Col::eColGlobalSpaceID, Qt::DisplayRole).toString();
    // The whole key bytes, as getSpaceKeyForSpace hands them out.
    key = item->getData() ? item->getData()->getSpacekeyBytes() : QByteArray();
    spaceVersion = item->data(Col::eColSpaceVersion, Qt::DisplayRole).toUInt();
    return true;
}

bool CExternalSpaceController::getSpaceEntryCopy(unsigned int spaceID, CSpaceEntry &entry) const
{
    CSpaceReadLocker locker(s_Lock);
    const CSpaceTreeBaseItem *item = findRow(spaceID);
    if (!item || !item->getData())
        return false;
    entry = *item->getData();
    return true;
}

bool CExternalSpaceController::spaceExists(QString const &globalID) const
{
    CSpaceReadLocker locker(s_Lock);
    const int rows = rowCountOf(s_SpaceModel);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = s_SpaceModel.index(row, Col::eColGlobalSpaceID);
        if (!index.isValid()) {
            QV_LOG_CRITICAL << "Error accessing Space at index " << row;
            continue;
        }
        if (s_SpaceModel.data(index).toString() == globalID)
            return true;
    }
    return false;
}

bool CExternalSpaceController::getSpaceIDByGlobalID(QString globalID, unsigned int &spaceID) const
{
    CSpaceReadLocker locker(s_Lock);
    const int rows = rowCountOf(s_SpaceModel);
    for (int row = 0; row < rows; ++row) {
        const QVariant value = rowValue(row, Col::eColGlobalSpaceID);
        if (value.isValid() && value.toString().compare(globalID, Qt::CaseInsensitive) == 0) {
            spaceID = rowValue(row, Col::eColSpaceID).toUInt();
            return true;
        }
    }
    return false;
}

bool CExternalSpaceController::getSpaceIDByLocalName(QString localName, unsigned int &spaceID) const
{
    CSpaceReadLocker locker(s_Lock);
    const int rows = rowCountOf(s_SpaceModel);
    for (int row = 0; row < rows; ++row) {
        const QVariant value = rowValue(row, Col::eColLocalName);
        if (value.isValid() && value.toString() == localName) {
            spaceID = rowValue(row, Col::eColSpaceID).toUInt();
            return true;
        }
    }
    return false;
}

unsigned int CExternalSpaceController::getFirstSpaceID() const
{
    CSpaceReadLocker locker(s_Lock);
    if (rowCountOf(s_SpaceModel) == 0)
        return 0;
    return rowValue(0, Col::eColSpaceID).toUInt();
}

int CExternalSpaceController::getSpaceCount() const
{
    CSpaceReadLocker locker(s_Lock);
    return rowCountOf(s_SpaceModel);
}

bool CExternalSpaceController::getSpaceIDsByGlobalDepotID(
    QByteArray globalDepotID, QList<unsigned int> &spaceIDs) const
{
    CSpaceReadLocker locker(s_Lock);
    return s_SpaceModel.getSpaceIDsByGlobalDepotID(globalDepotID, spaceIDs);
}

QList<unsigned int> CExternalSpaceController::getAllSpaceIDs() const
{
    CSpaceReadLocker locker(s_Lock);
    QList<unsigned int> ids;
    const int rows = rowCountOf(s_SpaceModel);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = s_SpaceModel.index(row, Col::eColSpaceID);
        if (!index.isValid()) {
            QV_LOG_CRITICAL << "Error accessing Space at index " << row;
            continue;
        }
        ids.append(s_SpaceModel.data(index).toUInt());
    }
    return ids;
}

QStringList CExternalSpaceController::getAllSpaceNames() const
{
    CSpaceReadLocker locker(s_Lock);
    QStringList names;
    const int rows = rowCountOf(s_SpaceModel);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = s_SpaceModel.index(row, Col::eColLocalName);
        if (!index.isValid()) {
            QV_LOG_CRITICAL << "Error accessing Space at index " << row;
            continue;
        }
        names.append(s_SpaceModel.data(index).toString());
    }
    return names;
}

QHash<unsigned int, QString> CExternalSpaceController::getAllSpaceURLs() const
{
    CSpaceReadLocker locker(s_Lock);
    QHash<unsigned int, QString> urls;
    const int rows = rowCountOf(s_SpaceModel);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = s_SpaceModel.index(row, Col::eColSpaceID);
        if (!index.isValid()) {
            QV_LOG_CRITICAL << "Error accessing Space at index " << row;
            continue;
        }
        const unsigned int spaceID = s_SpaceModel.data(index).toUInt();
        QString url;
        // Reads under the lock a second time in this thread.
        if (!getSpaceURLForSpace(spaceID, url)) {
            QV_LOG_CRITICAL << "Could not get SpaceURL for Space " << spaceID;
            continue;
        }
        urls.insert(spaceID, url);
    }
    return urls;
}

bool CExternalSpaceController::getAllSpaceURLsForPolling(QMap<unsigned int, QString> &urls) const
{
    CSpaceReadLocker locker(s_Lock);
    const int rows = rowCountOf(s_SpaceModel);
    for (int row = 0; row < rows; ++row) {
        const QVariant id = rowValue(row, Col::eColSpaceID);
        if (!id.isValid())
            continue;
        const unsigned int error = rowValue(row, Col::eColSpaceError).toUInt();
        if (rowValue(row, Col::eColTransferEnabled).toUInt() != 1
            || rowValue(row, Col::eColDeleted).toUInt() == 1 || error > 1)
            continue;
        bool found = false;
        const QString url = getItemDataBySpaceID(id.toUInt(), Col::eColCompleteURL, found).toString();
        urls.insert(id.toUInt(), url);
    }
    return true;
}

int CExternalSpaceController::getActiveSpaces(QList<unsigned int> &spaceIDs) const
{
    CSpaceReadLocker locker(s_Lock);
    int appended = 0;
    for (int row = rowCountOf(s_SpaceModel) - 1; row >= 0; --row) {
        const QVariant id = rowValue(row, Col::eColSpaceID);
        if (!id.isValid() || rowValue(row, Col::eColDeleted).toBool())
            continue;
        spaceIDs.append(id.toUInt());
        ++appended;
    }
    return appended;
}

bool CExternalSpaceController::getActiveSpaceGlobalIDsAndRoots(
    QList<unsigned int> &spaceIDs, QStringList &rootPaths, QStringList &globalIDs) const
{
    CSpaceReadLocker locker(s_Lock);
    const int rows = rowCountOf(s_SpaceModel);
    for (int row = 0; row < rows; ++row) {
        const QVariant id = rowValue(row, Col::eColSpaceID);
        if (!id.isValid())
            continue;
        const unsigned int error = rowValue(row, Col::eColSpaceError).toUInt();
        if (rowValue(row, Col::eColDeleted).toBool() || rowValue(row, Col::eColSyncStatus).toBool()
            || error == 5 || error == 6)
            continue;
        spaceIDs.append(id.toUInt());
        rootPaths.append(rowValue(row, Col::eColSpaceRoot).toString());
        globalIDs.append(rowValue(row, Col::eColGlobalSpaceID).toString());
    }
    return true;
}

QStringList CExternalSpaceController::getSpaceNamesByID(QList<unsigned int> spaceIDs, bool checkRights) const
{
    CSpaceReadLocker locker(s_Lock);
    QStringList names;
    const QHash<quint32, qint32> &rights = m_ProxySpaces.rightsMap();
    const int rows = rowCountOf(s_SpaceModel);
    for (unsigned int spaceID : spaceIDs) {
        for (int row = rows - 1; row >= 0; --row) {
            const QVariant id = rowValue(row, Col::eColSpaceID);
            if (!id.isValid() || id.toUInt() != spaceID)
                continue;
            const qint32 right = rights.value(spaceID, 0);
            if (!(checkRights && right != 0 && !(right & CRightMap::eSeeMembers)))
                names.append(rowValue(row, Col::eColLocalName).toString());
            break;
        }
    }
    return names;
}

QSet<unsigned int> CExternalSpaceController::getSpacesWithParserError() const
{
    CSpaceReadLocker locker(s_Lock);
    QSet<unsigned int> ids;
    const int rows = rowCountOf(s_SpaceModel);
    for (int row = 0; row < rows; ++row) {
        const QVariant id = rowValue(row, Col::eColSpaceID);
        if (id.isValid() && rowValue(row, Col::eColSpaceError).toUInt() == 5)
            ids.insert(id.toUInt());
    }
    return ids;
}

CSpaceModel *CExternalSpaceController::getModel()
{
    return &s_SpaceModel;
}
