#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class CDeviceEntry;
class CUserEntry;
class CUserMetaEntry;

// The members of the spaces as the engine reads them: names, ids, global ids, devices and profile
// values of the one members tree. The members tree and its read facade belong to the GUI models;
// their writer hands the facade in when it is made. Every call is safe from any thread and hands
// out copies; without a facade handed in there are no members to find.
class IMemberFacts
{
public:
    virtual ~IMemberFacts() = default;

    virtual bool getUserDataByID(unsigned int spaceID, const QString &userName, CUserEntry &out) const = 0;
    virtual bool getDeviceByGlobalID(unsigned int spaceID, const QString &userName,
        const QByteArray &deviceGlobalID, CDeviceEntry &out) const = 0;
    virtual bool getDeviceByGlobalID(unsigned int spaceID, const QByteArray &deviceGlobalID,
        CDeviceEntry &out, QString &userName) const = 0;
    // Every metadata item of a member, of any type, and the first of them with the type and name.
    virtual bool getAllUserMetaDataBySpaceID(unsigned int userID, unsigned int spaceID,
        const QString &userName, QList<CUserMetaEntry> &out) const = 0;
    virtual bool getAnyUserMetaDataBySpaceIDTypeAndName(unsigned int userID, unsigned int spaceID,
        const QString &type, const QString &name, const QString &userName, CUserMetaEntry &out) const = 0;
    virtual bool getDevicesByUserName(
        unsigned int spaceID, const QString &userName, QList<CDeviceEntry> &out) const = 0;
    virtual bool getUserNameByID(unsigned int const &userID, QString &out) const = 0;
    virtual bool getGlobalUserIDByID(unsigned int userID, QString &out) const = 0;
    virtual bool getLocalUserIDByGlobalID(
        unsigned int spaceID, const QString &globalUserID, unsigned int &out) const = 0;
    virtual bool getAllUserNamesBySpaceID(
        unsigned int spaceID, QStringList &out, bool withoutAddresses) const = 0;

    // The facade in force, or null; safe from any thread.
    static const IMemberFacts *current();
    // Hands one in (null takes it back); takeBack() forgets it only if it is still `facts`.
    static void handIn(const IMemberFacts *facts);
    static void takeBack(const IMemberFacts *facts);
};
