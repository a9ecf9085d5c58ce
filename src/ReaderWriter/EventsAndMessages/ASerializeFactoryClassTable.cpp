/*
 * Expands the two row tables three times, each time with row macros of its own: into case labels
 * that test an id, into a list of ids, and into case labels that create an object. A row added to
 * either table therefore reaches all three functions at once. Two rows with the same id would give
 * a duplicate case label, so they do not compile.
 */
#include "ASerializeFactory.h"
#include "ClientMessageTable.h"
#include "QVEvents.h"
#include "SerializeClassTable.h"

// The reader's class table, filled from the event and message tables.

bool ASerializeFactory::isRegisteredClassType(unsigned char classTypeID)
{
    switch (classTypeID) {
#define QV_EVENT_ROW(id, Class) case id:
#define QV_MESSAGE_ROW(Class, Base, TypeID, EventClass, EventTypeID, Blob) case TypeID:
        QV_SERIALIZABLE_EVENT_CLASSES(QV_EVENT_ROW)
        QV_CLIENT_MESSAGES(QV_MESSAGE_ROW)
#undef QV_EVENT_ROW
#undef QV_MESSAGE_ROW
        return true;
    default:
        return false;
    }
}

// Sorted by id, so the result does not depend on the order of the rows.
QList<unsigned char> ASerializeFactory::registeredClassTypes()
{
    QList<unsigned char> ids;
#define QV_EVENT_ROW(id, Class) ids.append(id);
#define QV_MESSAGE_ROW(Class, Base, TypeID, EventClass, EventTypeID, Blob) ids.append(TypeID);
    QV_SERIALIZABLE_EVENT_CLASSES(QV_EVENT_ROW)
    QV_CLIENT_MESSAGES(QV_MESSAGE_ROW)
#undef QV_EVENT_ROW
#undef QV_MESSAGE_ROW
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Each call creates a new object that nothing here keeps, so the caller must release it. An id
// without a row gives nullptr.
ISerializable *ASerializeFactory::createClassInstance(unsigned char classTypeID)
{
    switch (classTypeID) {
#define QV_EVENT_ROW(id, Class)                                                                              \
    case id:                                                                                                 \
        return new Class();
#define QV_MESSAGE_ROW(Class, Base, TypeID, EventClass, EventTypeID, Blob)                                   \
    case TypeID:                                                                                             \
        return new Class();
        QV_SERIALIZABLE_EVENT_CLASSES(QV_EVENT_ROW)
        QV_CLIENT_MESSAGES(QV_MESSAGE_ROW)
#undef QV_EVENT_ROW
#undef QV_MESSAGE_ROW
    default:
        return nullptr;
    }
}
