#pragma once

#include "CEventsUser.h"
#include "spaceTypes/CRightMap.h"

// A member is invited. Its XML is the member base's alone.
class CEventUserInvite : public CEventsUser
{
    Q_OBJECT

public:
    explicit CEventUserInvite(QObject *parent = nullptr);
    CEventUserInvite(const CEventUserInvite &other);
    ~CEventUserInvite() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventUserInvite *copyEvent() override;

    QString getToInviteUserName() const { return m_ToInviteUserName; }
    void setToInviteUserName(const QString &value) { m_ToInviteUserName = value; }
    CRightMap::ERightFlags getToInviteUserRights() const { return m_ToInviteUserRights; }
    void setToInviteUserRights(const CRightMap::ERightFlags &value) { m_ToInviteUserRights = value; }
    QString getToInviteUserEmail() const { return m_ToInviteUserEmail; }
    void setToInviteUserEmail(const QString &value) { m_ToInviteUserEmail = value; }
    QString getToInviteUserRegServer() const { return m_ToInviteUserRegServer; }
    void setToInviteUserRegServer(const QString &value) { m_ToInviteUserRegServer = value; }

protected:
    QString m_ToInviteUserName;
    CRightMap::ERightFlags m_ToInviteUserRights;
    QString m_ToInviteUserEmail;
    QString m_ToInviteUserRegServer;
};
