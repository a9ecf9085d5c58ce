#pragma once

#include "AClientMessage.h"
#include "ClassTypeIDs.h"

// The concrete client messages, one per MESSAGE row of EventKindTable.h. They add no
// field and nothing to the binary form: each answers its class type id, class
// version 1000 and whether file content travels with it.
#define QV_DECLARE_CLIENT_MESSAGE(TypeID, Number, Class, Base, Element, EventClass, EventTypeID, Blob)       \
    class Class : public Base                                                                                \
    {                                                                                                        \
    public:                                                                                                  \
        explicit Class(QObject *parent = nullptr);                                                           \
        Class(const QString &globalID, int number, unsigned int spaceID, QObject *parent = nullptr);         \
        Class(const Class &other);                                                                           \
        ~Class() override;                                                                                   \
        unsigned char getClassTypeID() const override;                                                       \
        unsigned int getClassVersion() const override;                                                       \
        bool hasBlob() const override;                                                                       \
    };

QV_EVENT_KINDS(QV_EVENT_KIND_SKIP, QV_DECLARE_CLIENT_MESSAGE, QV_EVENT_KIND_SKIP)

#undef QV_DECLARE_CLIENT_MESSAGE
