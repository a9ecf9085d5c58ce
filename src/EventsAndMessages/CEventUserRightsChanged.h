#pragma once

#include "CEventsUser.h"
#include "spaceTypes/CRightMap.h"

// A member receives new rights. The local target id stays as it is before upload
// (the message builder fills the global one from it).
class CEventUserRightsChanged : public CEventsUser
{
    Q_OBJECT

public:
    explicit CEventUserRightsChanged(QObject *parent = nullptr);
    CEventUserRightsChanged(const CEventUserRightsChanged &other);
    ~CEventUserRightsChanged() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventUserRightsChanged *copyEvent() override;

    CRightMap::ERightFlags getNewRights() const { return m_NewRights; }
    void setNewRights(const CRightMap::ERightFlags &value) { m_NewRights = value; }
    unsigned int getTargetUserID() const { return m_TargetUserID; }
    void setTargetUserID(unsigned int value) { m_TargetUserID = value; }
    QString getGlobalTargetUserID() const { return m_GlobalTargetUserID; }
    void setGlobalTargetUserID(const QString &value) { m_GlobalTargetUserID = value; }

protected:
    CRightMap::ERightFlags m_NewRights;
    unsigned int m_TargetUserID;
    QString m_GlobalTargetUserID;
};
