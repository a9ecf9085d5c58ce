/*
 * Keeps a copy of all members, with their devices and metadata, in static storage and answers
 * lookups from it. reloadMembers() reads the database and hands the finished list to setMembers(),
 * which replaces the old one as a whole; the lookups search it from front to back. One read-write
 * lock guards the list: lookups share it, replacing takes it alone. Results are copied into the
 * caller's variables while the lock is held, so nothing handed out depends on the list afterwards.
 */
#include "CApiMemberSnapshot.h"

#include "dbapi/CDBSpaceModelAPI.h"

#include <QReadLocker>
#include <QWriteLocker>

// Static like the list it guards, so all instances share the same members and the same lock.
QReadWriteLock CApiMemberSnapshot::s_Lock;
QList<CApiMemberSnapshot::SMember> CApiMemberSnapshot::s_Members;

namespace {

// A device global id arrives as bytes; it counts up to its first zero byte.
QString idText(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

} // namespace

void CApiMemberSnapshot::setMembers(const QList<SMember> &members)
{
    QWriteLocker locker(&s_Lock);
    s_Members = members;
}

// Builds the new list without holding the lock, so lookups are served from the old members while
// the database is read.
bool CApiMemberSnapshot::reloadMembers(CDBSpaceModelAPI &dataBase)
{
    QList<CUserModelEntry> rows;
    dataBase.getUsers(rows);
    QList<SMember> members;
    for (CUserModelEntry &row : rows) {
        if (row.m_User) {
            SMember member;
            // User, devices and metadata are copied by value, because the row's records are
            // deleted at the end of this pass.
            member.user = *row.m_User;
            for (const CDeviceEntry *device : qAsConst(row.m_DeviceList))
                member.devices.append(*device);
            for (const CUserMetaEntry *meta : qAsConst(row.m_UserMetaList))
                member.metas.append(*meta);
            members.append(member);
        }
        // Runs for rows without a user as well; they yield no member, but their records still have
        // to be released.
        row.deleteRecords();
    }
    setMembers(members);
    return true;
}

// The caller must hold the lock, and may use the pointer only as long as it does: the next
// setMembers() replaces the list it points into.
const CApiMemberSnapshot::SMember *CApiMemberSnapshot::findMember(
    unsigned int spaceID, const QString &userName)
{
    // qAsConst keeps the loop from detaching a shared list, which would change it under a mere
    // read lock.
    for (const SMember &member : qAsConst(s_Members)) {
        if (member.user.getSpaceID() == spaceID && member.user.getUserName() == userName)
            return &member;
    }
    return nullptr;
}

bool CApiMemberSnapshot::getAllUserNamesBySpaceID(
    unsigned int spaceID, QStringList &names, bool skipAtNames) const
{
    QReadLocker locker(&s_Lock);
    for (const SMember &member : qAsConst(s_Members)) {
        if (member.user.getSpaceID() != spaceID)
            continue;
        const QString name = member.user.getUserName();
        if (skipAtNames && name.contains(QLatin1Char('@')))
            continue;
        // Appends without clearing, so names already in the caller's list are kept.
        names.append(name);
    }
    return !names.isEmpty();
}

bool CApiMemberSnapshot::getUserDataByID(
    unsigned int spaceID, const QString &userName, CUserEntry &user) const
{
    QReadLocker locker(&s_Lock);
    const SMember *member = findMember(spaceID, userName);
    if (!member)
        return false;
    user = member->user;
    return true;
}

bool CApiMemberSnapshot::getUserNameByID(const unsigned int &userID, QString &name) const
{
    QReadLocker locker(&s_Lock);
    for (const SMember &member : qAsConst(s_Members)) {
        if (member.user.getID() == userID) {
            name = member.user.getUserName();
            break;
        }
    }
    return !name.isEmpty();
}

bool CApiMemberSnapshot::getLocalUserIDByGlobalID(
    unsigned int spaceID, const QString &globalID, unsigned int &userID) const
{
    QReadLocker locker(&s_Lock);
    for (const SMember &member : qAsConst(s_Members)) {
        if (member.user.getSpaceID() == spaceID && member.user.getGlobalID() == globalID)
            userID = member.user.getID();
    }
    return userID != 0;
}

bool CApiMemberSnapshot::getGlobalUserIDByID(unsigned int userID, QString &globalID) const
{
    QReadLocker locker(&s_Lock);
    for (const SMember &member : qAsConst(s_Members)) {
        if (member.user.getID() == userID) {
            globalID = member.user.getGlobalID();
            return true;
        }
    }
    return false;
}

bool CApiMemberSnapshot::getDevicesByUserName(
    unsigned int spaceID, const QString &userName, QList<CDeviceEntry> &devices) const
{
    QReadLocker locker(&s_Lock);
    if (const SMember *member = findMember(spaceID, userName))
        devices.append(member->devices);
    return !devices.isEmpty();
}

bool CApiMemberSnapshot::getDeviceByGlobalID(unsigned int spaceID, const QString &userName,
    const QByteArray &deviceGlobalID, CDeviceEntry &device) const
{
    // Converted once before the lock is taken, as it needs nothing from the shared list.
    const QString wanted = idText(deviceGlobalID);
    QReadLocker locker(&s_Lock);
    const SMember *member = findMember(spaceID, userName);
    if (!member)
        return false;
    for (const CDeviceEntry &candidate : member->devices) {
        if (candidate.getGlobalID() == wanted) {
            device = candidate;
            return true;
        }
    }
    return false;
}

// Searches the space's members for the device's owner, leaving out names that contain "@".
bool CApiMemberSnapshot::getDeviceByGlobalID(
    unsigned int spaceID, const QByteArray &deviceGlobalID, CDeviceEntry &device, QString &userName) const
{
    QStringList names;
    // Takes no lock here, since the methods called take it themselves and the lock is not
    // recursive. The members may be replaced between two calls; a name that has gone by then is
    // simply not found.
    getAllUserNamesBySpaceID(spaceID, names, true);
    for (const QString &name : qAsConst(names)) {
        if (getDeviceByGlobalID(spaceID, name, deviceGlobalID, device)) {
            userName = name;
            return true;
        }
    }
    return false;
}

// The copies carry the user and space ids passed in, not those stored with the entries; the member
// is found by space and name alone.
bool CApiMemberSnapshot::getUserMetaDataBySpaceID(
    unsigned int userID, unsigned int spaceID, const QString &userName, QList<CUserMetaEntry> &metas) const
{
    QReadLocker locker(&s_Lock);
    if (const SMember *member = findMember(spaceID, userName)) {
        for (const CUserMetaEntry &entry : member->metas) {
            CUserMetaEntry copy;
            copy.setUserID(userID);
            copy.setSpaceID(spaceID);
            copy.setType(entry.getType());
            copy.setName(entry.getName());
            copy.setValue(entry.getValue());
            metas.append(copy);
        }
    }
    return !metas.isEmpty();
}

bool CApiMemberSnapshot::getUserMetaDataBySpaceIDTypeAndName(unsigned int userID, unsigned int spaceID,
    const QString &type, const QString &name, const QString &userName, CUserMetaEntry &meta) const
{
    QReadLocker locker(&s_Lock);
    const SMember *member = findMember(spaceID, userName);
    if (!member)
        return false;
    for (const CUserMetaEntry &entry : member->metas) {
        // The first entry matching both type and name wins; without one, `meta` is left untouched.
        if (entry.getType() == type && entry.getName() == name) {
            meta.setUserID(userID);
            meta.setSpaceID(spaceID);
            meta.setType(entry.getType());
            meta.setName(entry.getName());
            meta.setValue(entry.getValue());
            return true;
        }
    }
    return false;
}
