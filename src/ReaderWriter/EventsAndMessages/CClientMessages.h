#pragma once

#include "AClientMessage.h"
#include "ClientMessageTable.h"

// The concrete client messages, one per row of ClientMessageTable.h. They add no
// field and nothing to the binary form: each answers its class type id, class
// version 1000 and whether file content travels with it.
#define QV_DECLARE_CLIENT_MESSAGE(Class, Base, TypeID, EventClass, EventTypeID, Blob)                        \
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

QV_CLIENT_MESSAGES(QV_DECLARE_CLIENT_MESSAGE)

#undef QV_DECLARE_CLIENT_MESSAGE
