#pragma once

#include "CEventsUser.h"

// A member is removed by another member.
class CEventUserKicked : public CEventsUser
{
    Q_OBJECT

public:
    explicit CEventUserKicked(QObject *parent = nullptr);
    CEventUserKicked(const CEventUserKicked &other);
    ~CEventUserKicked() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventUserKicked *copyEvent() override;

    QString getToKickUserName() const { return m_ToKickUserName; }
    void setToKickUserName(const QString &value) { m_ToKickUserName = value; }
    QString getToKickUserRegServer() const { return m_ToKickUserRegServer; }
    void setToKickUserRegServer(const QString &value) { m_ToKickUserRegServer = value; }
    QString getToKickGlobalUserID() const { return m_ToKickGlobalUserID; }
    void setToKickGlobalUserID(const QString &value) { m_ToKickGlobalUserID = value; }

protected:
    QString m_ToKickUserName;
    QString m_ToKickUserRegServer;
    QString m_ToKickGlobalUserID;
};
