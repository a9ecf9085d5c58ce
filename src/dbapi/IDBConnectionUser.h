#pragma once

#include <QString>

// An object that holds resources (prepared statements) on a database
// connection and can give them back before the connection goes.
class IDBConnectionUser
{
public:
    virtual ~IDBConnectionUser();
    // Releases everything the object holds on its connection.
    virtual void cleanUpRessources() = 0;
    // Describes the object's state.
    virtual QString toString() = 0;
};
