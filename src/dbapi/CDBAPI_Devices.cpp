// The devices of the members (tbl_device) and the key table (tbl_key).
#include "CDBAPI.h"
#include "CDBDeviceEntry.h"
#include "CDBKeyEntry.h"
#include "CDBUserEntry.h"
#include "threading/LogMessageTemplate.h"

namespace {

const unsigned int cStateKicked = 5;

void bindDeviceValue(QSqlQuery &query, const char *placeholder, const QVariant *value)
{
    query.bindValue(QLatin1String(placeholder), *value);
}

// Whether the device with the entry's global id in the entry's space is one
// of the entry's member's devices. Global ids are bytes, compared exactly as
// the column does.
bool isDeviceOfMember(CDBAPI &api, const CDBDeviceEntry &entry)
{
    QSqlQuery &query = api.getPreparedDeviceEntryQuery();
    bindDeviceValue(query, ":dSpaceID", entry.getVariantSpaceID());
    bindDeviceValue(query, ":dUserID", entry.getVariantUserID());
    api.executeQuery(query);
    const QByteArray globalID = entry.getGlobalID();
    while (query.next()) {
        if (query.value(4).toByteArray() == globalID)
            return true;
    }
    return false;
}

} // namespace

bool CDBAPI::updateDeviceStatusByGlobalID(const CDBDeviceEntry &entry)
{
    // An empty global id would name every device whose id is not known.
    if (entry.getGlobalID().isEmpty())
        return true;
    QSqlQuery &query = getPreparedUpdateDeviceStatusByGlobalIDEntryQuery();
    bindDeviceValue(query, ":dDeviceStatus", entry.getVariantDeviceStatus());
    bindDeviceValue(query, ":dSpaceID", entry.getVariantSpaceID());
    bindDeviceValue(query, ":dGlobalID", entry.getVariantGlobalID());
    return executeQuery(query);
}

bool CDBAPI::updateAllDevicesForUser(const CDBDeviceEntry &entry)
{
    QSqlQuery &query = getPreparedUpdateAllDeviceStatusByUserIDQuery();
    bindDeviceValue(query, ":dDeviceStatus", entry.getVariantDeviceStatus());
    bindDeviceValue(query, ":dSpaceID", entry.getVariantSpaceID());
    bindDeviceValue(query, ":dUserID", entry.getVariantUserID());
    return executeQuery(query);
}

bool CDBAPI::globalDeviceIDExists(unsigned int spaceID, const QByteArray &globalID, unsigned int &deviceID)
{
    QSqlQuery &query = getPreparedDeviceIDByGlobalID();
    query.bindValue(QStringLiteral(":dSpaceID"), spaceID);
    query.bindValue(QStringLiteral(":dGlobalID"), globalID);
    executeQuery(query);
    if (!readAtMostOne(query, __FUNCTION__))
        return false;
    deviceID = uintValue(query, 0);
    return true;
}

bool CDBAPI::createOrUpdateDevice(const CDBDeviceEntry &entry, unsigned int &deviceID)
{
    return inTransactionAllOrNothing([&] {
        unsigned int knownID = 0;
        if (globalDeviceIDExists(entry.getSpaceID(), entry.getGlobalID(), knownID)) {
            // A record naming another member never takes a device over.
            if (!isDeviceOfMember(*this, entry)) {
                QV_LOG_WARNING << "The device belongs to another member of space" << entry.getSpaceID();
                return false;
            }
            // A value the record leaves unset keeps the stored one (a member's join carries neither
            // the device's state nor when it was last online): never a NULL that no count matches.
            QSqlQuery &query = getPreparedUpdateDeviceEntryQuery();
            bindDeviceValue(query, ":dUserID", entry.getVariantUserID());
            bindDeviceValue(query, ":dRegServerDeviceID", entry.getVariantRegServerDeviceID());
            bindDeviceValue(query, ":dDeviceName", entry.getVariantDeviceName());
            bindDeviceValue(query, ":dDeviceStatus", entry.getVariantDeviceStatus());
            bindDeviceValue(query, ":dLastOnline", entry.getVariantLastOnline());
            bindDeviceValue(query, ":dSpaceID", entry.getVariantSpaceID());
            bindDeviceValue(query, ":dGlobalID", entry.getVariantGlobalID());
            executeQuery(query);
            deviceID = knownID;
            return true;
        }
        return insertNewDevice(entry, deviceID);
    });
}

bool CDBAPI::insertNewDevice(const CDBDeviceEntry &entry, unsigned int &deviceID)
{
    // A new device starts active and never seen online, whatever the record says.
    QSqlQuery &query = getPreparedInsertDeviceEntryQuery();
    bindDeviceValue(query, ":dSpaceID", entry.getVariantSpaceID());
    bindDeviceValue(query, ":dUserID", entry.getVariantUserID());
    bindDeviceValue(query, ":dRegServerDeviceID", entry.getVariantRegServerDeviceID());
    bindDeviceValue(query, ":dGlobalID", entry.getVariantGlobalID());
    bindDeviceValue(query, ":dDeviceName", entry.getVariantDeviceName());
    executeQuery(query);
    m_Connection.getLastInsertID(query, deviceID);
    return true;
}

int CDBAPI::getAllActiveDeviceStatusByUserID(const CDBDeviceEntry &entry, bool forUpdate)
{
    QSqlQuery &query = forUpdate ? getPreparedAllActiveDeviceStatusByUserIDForUpdateQuery()
                                 : getPreparedAllActiveDeviceStatusByUserIDQuery();
    QV_LOG_DEBUG << query.lastQuery();
    QV_LOG_DEBUG << entry.getSpaceID();
    QV_LOG_DEBUG << entry.getUserID();
    bindDeviceValue(query, ":dSpaceID", entry.getVariantSpaceID());
    bindDeviceValue(query, ":dUserID", entry.getVariantUserID());
    executeQuery(query);
    if (!query.first())
        return 0;
    return query.value(0).toInt();
}

bool CDBAPI::updateDeviceAndUserStatus(CDBUserEntry user, CDBDeviceEntry device, int &activeDevices)
{
    activeDevices = 0;
    const bool kicked = device.getDeviceStatus() == cStateKicked;
    return inTransactionAllOrNothing([&] {
        // Kicked: every device of the member. Left: the one device, and only
        // when it is this member's.
        const bool r = kicked ? updateAllDevicesForUser(device)
                              : isDeviceOfMember(*this, device) && updateDeviceStatusByGlobalID(device);
        const int active = getAllActiveDeviceStatusByUserID(device, true);
        bool result = r;
        if (active == 0 || kicked)
            result = r && updateUserStatusByGlobalID(user);
        activeDevices = active;
        return result;
    });
}

bool CDBAPI::insertKeyEntry(const CDBKeyEntry &entry)
{
    // The key data is bound, never logged.
    QSqlQuery &query = getPreparedInsertKeyEntryQuery();
    query.bindValue(QStringLiteral(":kDeviceName"), *entry.getVariantDeviceName());
    query.bindValue(QStringLiteral(":kCreationTime"), *entry.getVariantCreationTime());
    query.bindValue(QStringLiteral(":kData"), *entry.getVariantData());
    return executeQuery(query);
}

bool CDBAPI::keyExists(const QString &deviceName)
{
    // The column list is the placeholder ":kID", left unbound: each key row
    // of the name reads as one NULL column.
    QSqlQuery &query = getPreparedKeyExistsQuery();
    query.bindValue(QStringLiteral(":kDeviceName"), deviceName);
    executeQuery(query);
    return readAtMostOne(query, __FUNCTION__);
}
