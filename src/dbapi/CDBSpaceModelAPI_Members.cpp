// The space model's reads and writes of members with their devices and
// metadata items, for the member views.
#include "CDBSpaceModelAPI.h"
#include "CDBSpaceModelAPIColumns.h"

#include <QVector>

using CDBSpaceModelAPIColumns::latin1Text;

namespace {

// A member row: 0 ID, 1 SpaceID, 2 UserName, 3 RegServerName, 4
// RegServerUserID, 5 GlobalID, 6 UserType (the rights), 7 UserStatus, 8 the
// local user of the member's space, 9 the latest LastOnline (not read).
CUserEntry *newUser(const QSqlQuery &query, bool kickedHaveNoSpace)
{
    auto *user = new CUserEntry();
    const unsigned int id = query.value(0).toUInt();
    const int status = query.value(7).toInt();
    user->setID(id);
    // With `kickedHaveNoSpace` a member in status 5 gets space id 0 in place of its own. A row
    // with SpaceID 12 and status 5 gives 0 through getUsers, but 12 through getUserEntryByLocalID,
    // which passes false.
    user->setSpaceID(kickedHaveNoSpace && status == 5 ? 0 : query.value(1).toUInt());
    user->setUserName(query.value(2).toString());
    user->setRegServName(query.value(3).toString());
    user->setRegServUserID(query.value(4).toUInt());
    user->setGlobalID(latin1Text(query.value(5)));
    user->setUserRights(CRightMap::ERightFlags(QFlag(query.value(6).toInt())));
    const QVariant localUser = query.value(8);
    // The null check comes first because a null column reads as 0 and must not be compared as an
    // id. The local user is marked as such and its UserStatus is not passed on; the other members
    // get the status of their row.
    if (!localUser.isNull() && localUser.toUInt() == id)
        user->setIsLocalUser(true);
    else
        user->setUserStatus(status);
    return user;
}

// A tbl_usermeta row: ID, UserID, SpaceID, Type, Name, Value.
CUserMetaEntry *newUserMeta(const QSqlQuery &query)
{
    auto *meta = new CUserMetaEntry();
    meta->setID(query.value(0).toUInt());
    meta->setUserID(query.value(1).toUInt());
    meta->setSpaceID(query.value(2).toUInt());
    meta->setType(query.value(3).toString());
    meta->setName(query.value(4).toString());
    meta->setValue(query.value(5).toString());
    return meta;
}

// A tbl_device row: ID, SpaceID, UserID, RegServerDeviceID, GlobalID,
// DeviceName, LastOnline (a database time value, kept), DeviceStatus.
CDeviceEntry *newDevice(const QSqlQuery &query)
{
    auto *device = new CDeviceEntry();
    device->setID(query.value(0).toUInt());
    device->setSpaceID(query.value(1).toUInt());
    device->setUserID(query.value(2).toUInt());
    device->setRegServerDeviceID(query.value(3).toUInt());
    device->setGlobalID(latin1Text(query.value(4)));
    device->setDeviceName(query.value(5).toString());
    device->setLastOnline(query.value(6).toDouble());
    device->setDeviceStatus(query.value(7).toUInt());
    return device;
}

// Only devices in state 0 (active).
int readActiveDevices(QSqlQuery &query, QList<CDeviceEntry *> &list)
{
    int count = 0;
    while (query.next()) {
        // Column 7 is DeviceStatus. Skipped rows are not counted either, so the answer equals the
        // number of entries appended. Only the two getDevices reads filter like this; getUsers and
        // getUserEntryByLocalID call newDevice directly and keep devices in any state.
        if (query.value(7).toUInt() != 0)
            continue;
        list.append(newDevice(query));
        ++count;
    }
    return count;
}

// What the member write changes in the records, to put back when its
// transaction is rolled back.
struct SRecordIDs
{
    unsigned int userID = 0;
    QVector<QPair<unsigned int, unsigned int>> devices;
    QVector<QPair<unsigned int, unsigned int>> metas;

    explicit SRecordIDs(const CUserModelEntry &entry)
    {
        // The member is used without a check, so the snapshot may be taken only of an entry that
        // has one; createOrUpdateUserEntryInDB tests that before.
        userID = entry.m_User->getID();
        for (const CDeviceEntry *device : entry.m_DeviceList)
            devices.append(qMakePair(device->getID(), device->getUserID()));
        for (const CUserMetaEntry *meta : entry.m_UserMetaList)
            metas.append(qMakePair(meta->getID(), meta->getUserID()));
    }
    void restore(CUserModelEntry &entry) const
    {
        // Ids are put back by position, not by looking a record up. Between snapshot and restore
        // the device and metadata lists must therefore keep their length and order, which is why
        // items to be removed are only noted during the write.
        entry.m_User->setID(userID);
        for (int i = 0; i < devices.size(); ++i) {
            entry.m_DeviceList[i]->setID(devices[i].first);
            entry.m_DeviceList[i]->setUserID(devices[i].second);
        }
        for (int i = 0; i < metas.size(); ++i) {
            entry.m_UserMetaList[i]->setID(metas[i].first);
            entry.m_UserMetaList[i]->setUserID(metas[i].second);
        }
    }
};

} // namespace

// Appends the member's metadata items in one space. An answer of 0 means none or a failed
// statement.
int CDBSpaceModelAPI::getUserMeta(QList<CUserMetaEntry *> &list, quint32 spaceID, quint32 userID)
{
    QSqlQuery &query = getPreparedUserMetaEntryByIDQuery();
    query.bindValue(QStringLiteral(":umUserID"), userID, QSql::In);
    query.bindValue(QStringLiteral(":umSpaceID"), spaceID, QSql::In);
    if (!executeQuery(query))
        return 0;
    int count = 0;
    while (query.next()) {
        list.append(newUserMeta(query));
        ++count;
    }
    return count;
}

// Reads devices without narrowing them to a space or member; the overload below does that. Both
// append active devices only.
int CDBSpaceModelAPI::getDevices(QList<CDeviceEntry *> &list)
{
    QSqlQuery &query = getPreparedDeviceEntryWithoutIDQuery();
    if (!executeQuery(query))
        return 0;
    return readActiveDevices(query, list);
}

int CDBSpaceModelAPI::getDevices(QList<CDeviceEntry *> &list, quint32 spaceID, quint32 userID)
{
    QSqlQuery &query = getPreparedDeviceEntryQuery();
    query.bindValue(QStringLiteral(":dSpaceID"), spaceID, QSql::In);
    query.bindValue(QStringLiteral(":dUserID"), userID, QSql::In);
    if (!executeQuery(query))
        return 0;
    return readActiveDevices(query, list);
}

int CDBSpaceModelAPI::getUsers(QList<CUserModelEntry> &list)
{
    QSqlQuery &users = getPreparedUserEntryQuery();
    QSqlQuery &metas = getPreparedUserMetaEntryQuery();
    QSqlQuery &devices = getPreparedDeviceEntryWithoutIDQuery();
    // All three results are in hand before the first member is made, so a failure leaves the list
    // unchanged and gives 0.
    if (!executeQuery(users) || !executeQuery(metas) || !executeQuery(devices))
        return 0;

    // Three statements however many members; the metadata and devices are
    // matched in memory.
    int count = 0;
    while (users.next()) {
        CUserModelEntry entry;
        entry.m_User = newUser(users, true);
        const unsigned int id = entry.m_User->getID();
        // The whole metadata result is walked again for each member, and first() rewinds it, so
        // this query must not be forward-only. On an empty result first() is false and the loop is
        // skipped. With 10 members and 200 rows that makes 2000 comparisons. Rows are matched by
        // the member id alone.
        for (bool row = metas.first(); row; row = metas.next()) {
            if (metas.value(1).toUInt() == id)
                entry.m_UserMetaList.append(newUserMeta(metas));
        }
        for (bool row = devices.first(); row; row = devices.next()) {
            if (devices.value(2).toUInt() == id)
                entry.m_DeviceList.append(newDevice(devices));
        }
        list.append(entry);
        ++count;
    }
    return count;
}

// Replaces the content of `entry` with one member and its metadata and devices. Any failure, or no
// such member, gives false and leaves the entry as it was, because nothing in it is touched until
// everything has been read.
bool CDBSpaceModelAPI::getUserEntryByLocalID(quint32 spaceID, quint32 userID, CUserModelEntry &entry)
{
    QSqlQuery &user = getPreparedUserEntryByLocalID();
    user.bindValue(QStringLiteral(":uSpaceID"), spaceID, QSql::In);
    user.bindValue(QStringLiteral(":uID"), userID, QSql::In);
    if (!executeQuery(user))
        return false;
    QSqlQuery &metas = getPreparedUserMetaEntryByIDQuery();
    metas.bindValue(QStringLiteral(":umUserID"), userID, QSql::In);
    metas.bindValue(QStringLiteral(":umSpaceID"), spaceID, QSql::In);
    if (!executeQuery(metas))
        return false;
    QSqlQuery &devices = getPreparedDeviceEntryQuery();
    devices.bindValue(QStringLiteral(":dUserID"), userID, QSql::In);
    devices.bindValue(QStringLiteral(":dSpaceID"), spaceID, QSql::In);
    if (!executeQuery(devices))
        return false;
    if (!user.first())
        return false;

    // Read into a local entry first. The pointers are handed over at the end, and from then on
    // `entry` holds the records.
    CUserModelEntry read;
    read.m_User = newUser(user, false);
    for (bool row = metas.first(); row; row = metas.next())
        read.m_UserMetaList.append(newUserMeta(metas));
    for (bool row = devices.first(); row; row = devices.next())
        read.m_DeviceList.append(newDevice(devices));
    // The entry's earlier records would be unreachable once replaced.
    entry.deleteRecords();
    entry.m_User = read.m_User;
    entry.m_DeviceList = read.m_DeviceList;
    entry.m_UserMetaList = read.m_UserMetaList;
    return true;
}

// Writes the member, then its devices, then its metadata items, and puts the resulting row ids
// into the records. The order matters: devices and items need the member's row id, which for a new
// member is known only after the first write.
bool CDBSpaceModelAPI::createOrUpdateUserEntryInDB(
    CUserModelEntry &entry, const QString &text1, const QString &text2, const QString &text3)
{
    if (!entry.m_User)
        return false;
    // Has to be asked before the transaction below begins. If the caller already has one open, the
    // rollback is the caller's as well, and the ids are not restored here.
    const bool owner = !m_Connection.isInTransaction();
    const SRecordIDs before(entry);
    // Items whose empty value removed their row; taken out once all is written.
    QList<CUserMetaEntry *> removed;
    bool result = false;
    try {
        result = inTransactionAllOrNothing([&] {
            // Starts the list afresh whenever this body runs, so that an item cannot be noted
            // twice and then deleted twice.
            removed.clear();
            CUserEntry &member = *entry.m_User;
            CDBUserEntry row;
            row.setID(member.getID());
            row.setSpaceID(member.getSpaceID());
            row.setUserName(member.getUserName());
            row.setRegServerName(member.getRegServName());
            row.setRegServerUserID(member.getRegServUserID());
            row.setGlobalID(member.getGlobalID().toLatin1());
            // The rights flags are stored as their plain number, the reverse of the cast in
            // newUser, so the same bits come back on reading.
            row.setUserType(uint(int(member.getUserRights())));
            row.setUserStatus(uint(member.getUserStatus()));
            unsigned int userID = 0;
            bool ok = createOrUpdateUser(row, text1, text2, text3, false, userID);
            // Set even when the write answered false, in which case `userID` may still be 0. The
            // snapshot is what brings the earlier id back.
            member.setID(userID);

            for (CDeviceEntry *device : entry.m_DeviceList) {
                CDBDeviceEntry deviceRow;
                // The device's own id is not handed on: the row goes in with 0, and the id of the
                // row that was written comes back in `deviceID`.
                deviceRow.setID(0);
                deviceRow.setSpaceID(device->getSpaceID());
                deviceRow.setUserID(userID);
                deviceRow.setRegServerDeviceID(device->getRegServerDeviceID());
                deviceRow.setLastOnline(CQDateTimeConverter::convertQDateTimeToDouble(
                    CQDateTimeConverter::convertDoubleToQDateTime(device->getLastOnline())));
                deviceRow.setDeviceStatus(device->getDeviceStatus());
                deviceRow.setGlobalID(device->getGlobalID().toLatin1());
                deviceRow.setDeviceName(device->getDeviceName());
                unsigned int deviceID = 0;
                // Once a write has failed no further device is written, but the loop goes on and
                // gives the remaining devices id 0, to be undone by the restore.
                if (ok)
                    ok = createOrUpdateDevice(deviceRow, deviceID);
                device->setID(deviceID);
                device->setUserID(userID);
            }

            for (CUserMetaEntry *meta : entry.m_UserMetaList) {
                // Items after a write that answered false are not tried and stay.
                if (!ok)
                    break;
                unsigned int metaID = 0;
                ok = setUserMetaEntry(
                    userID, meta->getSpaceID(), meta->getType(), meta->getName(), meta->getValue(), metaID);
                if (!ok)
                    break;
                // Three outcomes: an id of 41 means a row was made, and the item takes 41; id 0
                // with an empty value means the item goes; id 0 with a value means its row was
                // updated and the item's id stands.
                if (metaID != 0) {
                    meta->setID(metaID);
                    meta->setUserID(userID);
                } else if (meta->getValue().isEmpty()) {
                    // Only noted here, because the loop is still running over this list and a
                    // restore needs every item in its old place.
                    removed.append(meta);
                } else {
                    // Updated in place: the row keeps its id.
                    meta->setUserID(userID);
                }
            }
            return ok;
        });
    } catch (...) {
        // What the records got refers to rows that were rolled back.
        if (owner)
            before.restore(entry);
        // Passed on unchanged. The noted items have not been deleted at this point, so the entry
        // still holds all its records.
        throw;
    }
    if (!result && owner) {
        before.restore(entry);
        return false;
    }
    // Runs only after the write is over and no restore can follow. Each item leaves the list
    // before it is deleted, so the list does not keep a pointer to a deleted record.
    for (CUserMetaEntry *meta : removed) {
        entry.m_UserMetaList.removeOne(meta);
        delete meta;
    }
    return result;
}
