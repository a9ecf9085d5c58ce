#pragma once

#include <QString>

// A local account for an installation that cannot register yet: a user and
// device name in the start-up file, so that the start-up finds a user and
// does not need the registration wizard. Used by the development run script
// and by the tests; an installation that has a user keeps it unchanged.
//
// A local account has no device at a registration server (see
// CGlobalData::isLocalAccount) and so no registration address, unless the
// user set one in the settings ("communication/defaultRegServerUrl").
class CStartUpLocalAccount
{
public:
    // The registration-server name, host and path a new start-up file gets: the
    // registration wizard that follows asks there.
    static void setDefaultRegServer();

    // A local account's registration server: the default name (it qualifies
    // the user's name in the spaces' member rows, so it stays), and the host
    // and path only when the user set a host in the settings; never the
    // built-in host. True when a value changed.
    static bool setLocalAccountRegServer();

    // A local account made by an earlier version keeps the built-in host in its
    // start-up file: the values become those of setLocalAccountRegServer and the
    // file is written again. A registered account is left as it is. False only
    // when a changed file could not be written.
    static bool keepLocalAccountQuiet();

    // Writes a start-up file with the user and device names when the user
    // folder has no user yet. True when a user exists afterwards.
    static bool ensureLocalAccount(const QString &userName, const QString &deviceName);
};
