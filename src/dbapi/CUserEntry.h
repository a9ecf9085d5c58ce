#pragma once

#include "CFileTreeEntry.h"
#include "spaceTypes/CRightMap.h"

#include <QString>

// One member of a space, as the member views show him. The member's space
// is the base record's space id.
class CUserEntry : public CFileTreeEntry
{
public:
    CUserEntry() = default;
    ~CUserEntry() override;

    QString toString() const override;
    // The member row id.
    unsigned int getLocID() const override;

    // The member's space (the base record's space id).
    void setSpaceID(unsigned int spaceID) { m_SpaceID = spaceID; }

    unsigned int getID() const { return m_ID; }
    void setID(unsigned int id) { m_ID = id; }
    unsigned int getRegServUserID() const { return m_RegServUserID; }
    void setRegServUserID(unsigned int id) { m_RegServUserID = id; }
    CRightMap::ERightFlags getUserRights() const { return m_UserRights; }
    void setUserRights(CRightMap::ERightFlags rights) { m_UserRights = rights; }
    int getUserStatus() const { return m_UserStatus; }
    void setUserStatus(int status) { m_UserStatus = status; }
    QString getGlobalID() const { return m_GlobalID; }
    void setGlobalID(QString globalID) { m_GlobalID = globalID; }
    QString getRegServName() const { return m_RegServName; }
    void setRegServName(QString name) { m_RegServName = name; }
    QString getUserName() const { return m_UserName; }
    void setUserName(QString name) { m_UserName = name; }
    bool getIsLocalUser() const { return m_IsLocalUser; }
    void setIsLocalUser(bool isLocalUser) { m_IsLocalUser = isLocalUser; }

private:
    unsigned int m_ID = 0;
    unsigned int m_RegServUserID = 0;
    CRightMap::ERightFlags m_UserRights;
    int m_UserStatus = 0;
    QString m_GlobalID = QLatin1String("");
    QString m_RegServName = QLatin1String("");
    QString m_UserName = QLatin1String("");
    bool m_IsLocalUser = false;
};
