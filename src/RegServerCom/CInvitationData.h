#pragma once

#include "CMemberInviteDataWrapper.h"
#include "spaceTypes/EInvitationType.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One invitation run for one space, a value that travels through queued
// signals (meta type "CInvitationData").
class CInvitationData
{
public:
    explicit CInvitationData(_EInvitationType_ type = INV_TYPE_NONE);
    CInvitationData(const CInvitationData &other);
    CInvitationData &operator=(const CInvitationData &other);
    virtual ~CInvitationData();

    QString getMessage() const { return m_Message; }
    void setMessage(const QString &message) { m_Message = message; }
    // The invitation password. Never log it.
    QString getPassword() const { return m_Password; }
    void setPassword(const QString &password) { m_Password = password; }
    bool hasPassword() const { return !m_Password.isEmpty(); }
    QString getSpaceName() const { return m_SpaceName; }
    void setSpaceName(const QString &name) { m_SpaceName = name; }
    unsigned int getLocalSpaceID() const { return m_LocalSpaceID; }
    void setLocalSpaceID(unsigned int id) { m_LocalSpaceID = id; }
    bool getSendSuccess() const { return m_SendSuccess; }
    void setSendSuccess(bool success) { m_SendSuccess = success; }
    QString getCurrentUser() const { return m_CurrentUser; }
    void setCurrentUser(const QString &user) { m_CurrentUser = user; }
    QString getGlobalSpaceID() const { return m_GlobalSpaceID; }
    void setGlobalSpaceID(const QString &id) { m_GlobalSpaceID = id; }
    _EInvitationType_ getInvitationType() const { return m_InvitationType; }
    void setInvitationType(_EInvitationType_ type) { m_InvitationType = type; }
    QString getShortMessage() const { return m_ShortMessage; }
    void setShortMessage(const QString &message) { m_ShortMessage = message; }
    bool isOwnInvitation() const { return m_IsOwnInvitation; }
    void setIsOwnInvitation(bool own) { m_IsOwnInvitation = own; }
    bool isInviteOwnDevices() const { return m_IsInviteOwnDevices; }
    void setIsInviteOwnDevices(bool invite) { m_IsInviteOwnDevices = invite; }
    bool isInviteStoreForwardFutureDevices() const { return m_IsInviteStoreForwardFutureDevices; }
    void setIsInviteStoreForwardFutureDevices(bool invite) { m_IsInviteStoreForwardFutureDevices = invite; }

    const QList<CMemberInviteDataWrapper> &getMembers() const { return m_Members; }
    int getMemberCount() const { return m_Members.size(); }
    CMemberInviteDataWrapper &getMemberAt(int pos);
    // Appends a copy unless an equal member (user name and e-mail, ignoring case) is listed.
    void addMember(const CMemberInviteDataWrapper &member);
    void copyData(const CInvitationData *other);

private:
    QList<CMemberInviteDataWrapper> m_Members;
    QString m_Message;
    QString m_Password;
    QString m_SpaceName;
    unsigned int m_LocalSpaceID;
    bool m_SendSuccess;
    QString m_CurrentUser;
    QString m_GlobalSpaceID;
    _EInvitationType_ m_InvitationType;
    QString m_ShortMessage;
    bool m_IsOwnInvitation;
    bool m_IsInviteOwnDevices;
    bool m_IsInviteStoreForwardFutureDevices;
};

Q_DECLARE_METATYPE(CInvitationData)

// Registers "CInvitationData", "CMemberInviteDataWrapper", "EInvitationType" and "InvitationInfo*";
// any thread, any number of times.
void registerInvitationMetaTypes();
