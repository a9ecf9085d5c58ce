#include "ASerializeFactory.h"
#include "EventKinds.h"

// The reader's class table: the rows of EventKindTable.h that the reader makes from a frame.
// A class type id without such a row (among them the events that never leave the device: 61,
// 68, 71) is refused as "Parsed ClassType is not registered!".

bool ASerializeFactory::isRegisteredClassType(unsigned char classTypeID)
{
    return EventKinds::isRead(classTypeID);
}

QList<unsigned char> ASerializeFactory::registeredClassTypes()
{
    QList<unsigned char> ids;
    for (const EventKinds::SKind &kind : EventKinds::all()) {
        if (EventKinds::isRead(kind.id))
            ids.append(kind.id);
    }
    return ids;
}

ISerializable *ASerializeFactory::createClassInstance(unsigned char classTypeID)
{
    return EventKinds::isRead(classTypeID) ? EventKinds::find(classTypeID)->make() : nullptr;
}
