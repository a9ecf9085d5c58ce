#pragma once

#include "CEventsUser.h"
#include "spaceTypes/CRightMap.h"

// A member is ready to join. The reader-writer fills the two fields directly.
class CEventUserMarker : public CEventsUser
{
    Q_OBJECT

public:
    explicit CEventUserMarker(QObject *parent = nullptr);
    CEventUserMarker(const CEventUserMarker &other);
    ~CEventUserMarker() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventUserMarker *copyEvent() override;

public:
    QString markerGlobalID;
    CRightMap::ERightFlags userType;
};
