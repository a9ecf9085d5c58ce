#pragma once

#include "CEventsUser.h"
#include "spaceTypes/CRightMap.h"

// A member joined the space.
class CEventUserJoined : public CEventsUser
{
    Q_OBJECT

public:
    explicit CEventUserJoined(QObject *parent = nullptr);
    CEventUserJoined(const CEventUserJoined &other);
    ~CEventUserJoined() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventUserJoined *copyEvent() override;

    QString getLastName() const { return m_LastName; }
    void setLastName(const QString &value) { m_LastName = value; }
    QString getFirstName() const { return m_FirstName; }
    void setFirstName(const QString &value) { m_FirstName = value; }
    QString getEMail() const { return m_EMail; }
    void setEMail(const QString &value) { m_EMail = value; }
    CRightMap::ERightFlags getUserType() const { return m_UserType; }
    void setUserType(const CRightMap::ERightFlags &value) { m_UserType = value; }
    QString getDeviceName() const { return m_DeviceName; }
    void setDeviceName(const QString &value) { m_DeviceName = value; }
    unsigned int getDeviceStatus() const { return m_DeviceStatus; }
    void setDeviceStatus(unsigned int value) { m_DeviceStatus = value; }
    QString getRegistrationEMail() const { return m_RegistrationEMail; }
    void setRegistrationEMail(const QString &value) { m_RegistrationEMail = value; }

protected:
    QString m_LastName;
    QString m_FirstName;
    QString m_EMail;
    CRightMap::ERightFlags m_UserType;
    QString m_DeviceName;
    unsigned int m_DeviceStatus;
    QString m_RegistrationEMail;
};
