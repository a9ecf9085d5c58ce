#pragma once

#include "CEventsUser.h"

// A member publishes one meta-data entry. The core sets the fields directly.
class CEventUserMetaData : public CEventsUser
{
    Q_OBJECT

public:
    explicit CEventUserMetaData(QObject *parent = nullptr);
    CEventUserMetaData(const CEventUserMetaData &other);
    ~CEventUserMetaData() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventUserMetaData *copyEvent() override;

public:
    QString globalSpaceID;
    QString type;
    QString name;
    QString value;
};
