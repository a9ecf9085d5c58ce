#pragma once

#include "dbapi/CDeviceEntry.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserMetaEntry.h"

#include <QByteArray>
#include <QList>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

class CDBSpaceModelAPI;

// How other threads read the members of the spaces: getters over one
// process-wide member table, each under the table's read lock, handing out
// copies. Until the member tree model exists the table is a snapshot of the
// member rows in the database, replaced whole by reloadMembers (the writer);
// kicked members (state 5) are not in it.
class CApiMemberSnapshot
{
public:
    // One member with his devices and metadata items, as the table keeps it.
    struct SMember
    {
        CUserEntry user;
        QList<CDeviceEntry> devices;
        QList<CUserMetaEntry> metas;
    };

    CApiMemberSnapshot() = default;
    virtual ~CApiMemberSnapshot() = default;

    // The writer: replaces the table (under the write lock).
    static void setMembers(const QList<SMember> &members);
    // Reads every member row with his devices and metadata and replaces the
    // table with them; false, with the table left as it was, when nothing
    // could be read although the reads failed.
    static bool reloadMembers(CDBSpaceModelAPI &dataBase);

    bool getAllUserNamesBySpaceID(unsigned int spaceID, QStringList &names, bool skipAtNames) const;
    bool getUserDataByID(unsigned int spaceID, const QString &userName, CUserEntry &user) const;
    bool getUserNameByID(const unsigned int &userID, QString &name) const;
    bool getLocalUserIDByGlobalID(unsigned int spaceID, const QString &globalID, unsigned int &userID) const;
    bool getGlobalUserIDByID(unsigned int userID, QString &globalID) const;
    bool getDevicesByUserName(unsigned int spaceID, const QString &userName, QList<CDeviceEntry> &devices) const;
    bool getDeviceByGlobalID(unsigned int spaceID, const QString &userName, const QByteArray &deviceGlobalID,
        CDeviceEntry &device) const;
    bool getDeviceByGlobalID(
        unsigned int spaceID, const QByteArray &deviceGlobalID, CDeviceEntry &device, QString &userName) const;
    bool getUserMetaDataBySpaceID(
        unsigned int userID, unsigned int spaceID, const QString &userName, QList<CUserMetaEntry> &metas) const;
    bool getUserMetaDataBySpaceIDTypeAndName(unsigned int userID, unsigned int spaceID, const QString &type,
        const QString &name, const QString &userName, CUserMetaEntry &meta) const;

private:
    // Only under a held lock.
    static const SMember *findMember(unsigned int spaceID, const QString &userName);

    static QReadWriteLock s_Lock;
    static QList<SMember> s_Members;
};
