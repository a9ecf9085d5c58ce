#pragma once

#include "spaceTypes/CRightMap.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

// One invitee of an invitation run, a value that travels through queued
// signals (meta type "CMemberInviteDataWrapper").
class CMemberInviteDataWrapper
{
public:
    CMemberInviteDataWrapper();
    CMemberInviteDataWrapper(const CMemberInviteDataWrapper &other);
    // Not supported: reports the assertion "false" and leaves this member unchanged.
    CMemberInviteDataWrapper &operator=(const CMemberInviteDataWrapper &other);
    virtual ~CMemberInviteDataWrapper();

    QString getEMail() const { return m_EMail; }
    void setEMail(const QString &email) { m_EMail = email; }
    QFlags<CRightMap::ERightFlag> getRights() const { return m_Rights; }
    // Logs the rights at debug level in Qt's flag notation ("QFlags(0x1|0x4)"), then keeps them.
    void setRights(QFlags<CRightMap::ERightFlag> rights);
    static QString rightsText(QFlags<CRightMap::ERightFlag> rights);
    int getStatus() const { return m_Status; }
    void setStatus(int status) { m_Status = status; }
    QString getUserName() const { return m_UserName; }
    void setUserName(const QString &name) { m_UserName = name; }
    QString getRegServerName() const { return m_RegServerName; }
    void setRegServerName(const QString &name) { m_RegServerName = name; }
    unsigned int getLocalUserID() const { return m_LocalUserID; }
    void setLocalUserID(unsigned int id) { m_LocalUserID = id; }
    QString getGlobalUserID() const { return m_GlobalUserID; }
    void setGlobalUserID(const QString &id) { m_GlobalUserID = id; }

    // Same user name and same e-mail address, each ignoring case.
    bool operator==(const CMemberInviteDataWrapper &other) const;

private:
    QString m_EMail;
    QFlags<CRightMap::ERightFlag> m_Rights;
    int m_Status;
    QString m_UserName;
    QString m_RegServerName;
    unsigned int m_LocalUserID;
    QString m_GlobalUserID;
};

Q_DECLARE_METATYPE(CMemberInviteDataWrapper)
