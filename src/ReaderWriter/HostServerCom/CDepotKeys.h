#pragma once

#include <QString>
#include <QUrl>

// Which depot an address lies on, as one key: scheme, host, port and the path of the depot root.
// Two WebDAV folders on one server are two depots; the spaces in one folder are one. A space's
// address names its depot (the space's own folder taken off); the roads that place a space before
// they ask its depot make the root known, so that any address below it (a request of an object,
// the space's own folder) finds its depot. An address below no known root is keyed by its server
// alone (scheme, host and port). Any thread.
class CDepotKeys
{
public:
    // The depot a space's address lies on: scheme, host, port and the path without its last
    // segment, closed by '/'; empty for an address without a host.
    static QString rootOf(const QUrl &spaceUrl);
    // The depot of `spaceUrl` is known from now on (nothing for an address without a host).
    static void place(const QUrl &spaceUrl);
    // The depot of any address: the longest known root it lies below, else its server.
    static QString keyOf(const QUrl &url);
};
