#pragma once

#include "CEventsSpace.h"

// The space was deleted. Built only by this program; never read back from bytes.
class CEventSpaceDeleteSpace : public CEventsSpace
{
    Q_OBJECT

public:
    explicit CEventSpaceDeleteSpace(QObject *parent = nullptr);
    CEventSpaceDeleteSpace(const CEventSpaceDeleteSpace &other);
    ~CEventSpaceDeleteSpace() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventSpaceDeleteSpace *copyEvent() override;

    QString getDeleteMessage() const { return m_DeleteMessage; }
    void setDeleteMessage(const QString &value) { m_DeleteMessage = value; }
    QString getUserName() const { return m_UserName; }
    void setUserName(const QString &value) { m_UserName = value; }

protected:
    QString m_DeleteMessage;
    QString m_UserName;
};
