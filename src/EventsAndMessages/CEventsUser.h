#pragma once

#include "AEvent.h"

// Base of the member events: the member the event is about. Its global user id is
// the member concerned, not the event base's author.
class CEventsUser : public AEvent
{
    Q_OBJECT

public:
    explicit CEventsUser(QObject *parent = nullptr);
    CEventsUser(const CEventsUser &other);
    ~CEventsUser() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    // A group class has no type id: throws "groupclass! instantiate subclass!".
    unsigned char getClassTypeID() const override;
    void resetLocalData() override;
    CEventsUser *copyEvent() override;

    int getLocalUserID();
    void setLocalUserID(int localUserID);
    QString getUserName();
    void setUserName(const QString &userName);
    QString getRegServerName();
    void setRegServerName(const QString &regServerName);
    QString getGlobalUserID();
    void setGlobalUserID(const QString &globalUserID);
    QString getGlobalDeviceID();
    void setGlobalDeviceID(const QString &globalDeviceID);
    int getRegServerUserID();
    void setRegServerUserID(int regServerUserID);
    int getRegServerDeviceID();
    void setRegServerDeviceID(int regServerDeviceID);

protected:
    int m_LocalUserID;
    QString m_UserName;
    QString m_RegServerName;
    QString m_MemberGlobalUserID;
    QString m_GlobalDeviceID;
    int m_RegServerUserID;
    int m_RegServerDeviceID;
};
