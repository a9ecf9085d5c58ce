#pragma once

#include "CFileTreeEntry.h"

#include <QString>

// One metadata item of a member (an e-mail address and the like).
class CUserMetaEntry : public CFileTreeEntry
{
public:
    CUserMetaEntry() = default;
    ~CUserMetaEntry() override;

    QString toString() const override;
    // The metadata row id.
    unsigned int getLocID() const override;

    unsigned int getID() const { return m_ID; }
    void setID(unsigned int id) { m_ID = id; }
    unsigned int getUserID() const { return m_UserID; }
    void setUserID(unsigned int userID) { m_UserID = userID; }
    // The record's own space id (hides the base's, which stays 0).
    unsigned int getSpaceID() const { return m_OwnSpaceID; }
    void setSpaceID(unsigned int spaceID) { m_OwnSpaceID = spaceID; }
    QString getType() const { return m_Type; }
    void setType(QString type) { m_Type = type; }
    QString getName() const { return m_Name; }
    void setName(QString name) { m_Name = name; }
    QString getValue() const { return m_Value; }
    void setValue(QString value) { m_Value = value; }

private:
    unsigned int m_ID = 0;
    unsigned int m_UserID = 0;
    unsigned int m_OwnSpaceID = 0;
    QString m_Type = QLatin1String("");
    QString m_Name = QLatin1String("");
    QString m_Value = QLatin1String("");
};
