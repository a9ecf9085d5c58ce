#include "CClientMessages.h"

namespace {
const unsigned int cMessageVersion = 1000;
}

#define QV_DEFINE_CLIENT_MESSAGE(TypeID, Number, Class, Base, Element, EventClass, EventTypeID, Blob)        \
    Class::Class(QObject *parent)                                                                            \
        : Base(parent)                                                                                       \
    {                                                                                                        \
    }                                                                                                        \
    Class::Class(const QString &globalID, int number, unsigned int spaceID, QObject *parent)                 \
        : Base(globalID, number, spaceID, parent)                                                            \
    {                                                                                                        \
    }                                                                                                        \
    Class::Class(const Class &other)                                                                         \
        : Base(other)                                                                                        \
    {                                                                                                        \
    }                                                                                                        \
    Class::~Class() { }                                                                                      \
    unsigned char Class::getClassTypeID() const                                                              \
    {                                                                                                        \
        return (TypeID);                                                                                     \
    }                                                                                                        \
    unsigned int Class::getClassVersion() const                                                              \
    {                                                                                                        \
        return cMessageVersion;                                                                              \
    }                                                                                                        \
    bool Class::hasBlob() const                                                                              \
    {                                                                                                        \
        return (Blob);                                                                                       \
    }

QV_EVENT_KINDS(QV_EVENT_KIND_SKIP, QV_DEFINE_CLIENT_MESSAGE, QV_EVENT_KIND_SKIP)
