#pragma once

#include "CFileTreeEntry.h"

#include <QString>

// One device of a member. LastOnline is a database time value, kept as stored.
class CDeviceEntry : public CFileTreeEntry
{
public:
    CDeviceEntry() = default;
    ~CDeviceEntry() override;

    QString toString() const override;
    // The device row id.
    unsigned int getLocID() const override;

    unsigned int getID() const { return m_ID; }
    void setID(unsigned int id) { m_ID = id; }
    // The record's own space id (hides the base's, which stays 0).
    unsigned int getSpaceID() const { return m_OwnSpaceID; }
    void setSpaceID(unsigned int spaceID) { m_OwnSpaceID = spaceID; }
    unsigned int getUserID() const { return m_UserID; }
    void setUserID(unsigned int userID) { m_UserID = userID; }
    unsigned int getRegServerDeviceID() const { return m_RegServerDeviceID; }
    void setRegServerDeviceID(unsigned int id) { m_RegServerDeviceID = id; }
    QString getGlobalID() const { return m_GlobalID; }
    void setGlobalID(QString globalID) { m_GlobalID = globalID; }
    QString getDeviceName() const { return m_DeviceName; }
    void setDeviceName(QString deviceName) { m_DeviceName = deviceName; }
    double getLastOnline() const { return m_LastOnline; }
    void setLastOnline(double lastOnline) { m_LastOnline = lastOnline; }
    unsigned int getDeviceStatus() const { return m_DeviceStatus; }
    void setDeviceStatus(unsigned int status) { m_DeviceStatus = status; }

private:
    unsigned int m_ID = 0;
    unsigned int m_OwnSpaceID = 0;
    unsigned int m_UserID = 0;
    unsigned int m_RegServerDeviceID = 0;
    QString m_GlobalID;
    QString m_DeviceName;
    double m_LastOnline = 0;
    unsigned int m_DeviceStatus = 0;
};
