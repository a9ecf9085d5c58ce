#pragma once

#include <QString>

// A local account for an installation that cannot register yet: a user and
// device name in the start-up file, so that the start-up finds a user and
// does not need the registration wizard. Used by the development run script
// and by the tests; an installation that has a user keeps it unchanged.
class CStartUpLocalAccount
{
public:
    // The registration-server name, host and path a new start-up file gets.
    static void setDefaultRegServer();

    // Writes a start-up file with the user and device names when the user
    // folder has no user yet. True when a user exists afterwards.
    static bool ensureLocalAccount(const QString &userName, const QString &deviceName);
};
