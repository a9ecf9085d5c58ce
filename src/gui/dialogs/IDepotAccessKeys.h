#pragma once

#include <QString>

// What the depot editors and the settings window ask of the user's server access key files before
// they create or import one: whether the files can be read without two giving the same depot, and
// whether one already opens the depot entered. The program hands in its implementation.
// GUI thread only.
class IDepotAccessKeys
{
public:
    virtual ~IDepotAccessKeys() = default;

    // Reads the key files anew; false when they cannot be read or two give the same depot.
    virtual bool reload() = 0;
    // Whether a key file of the last reload opens this WebDAV folder for this user.
    virtual bool knowsWebDavDepot(
        const QString &hostUrl, const QString &startDir, const QString &userName) const = 0;
    // Whether a key file of the last reload opens this own hosting server.
    virtual bool knowsOwnServerDepot(const QString &hostUrl) const = 0;
};
