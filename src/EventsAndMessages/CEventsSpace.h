#pragma once

#include "AEvent.h"

// Base of the space events; it adds no field, so the own values of a space event
// follow the event base's values directly.
class CEventsSpace : public AEvent
{
    Q_OBJECT

public:
    explicit CEventsSpace(QObject *parent = nullptr);
    CEventsSpace(const CEventsSpace &other);
    ~CEventsSpace() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    // A group class has no type id: throws "groupclass! instantiate subclass!".
    unsigned char getClassTypeID() const override;
    CEventsSpace *copyEvent() override;
};
