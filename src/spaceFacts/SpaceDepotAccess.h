#pragma once

#include <QString>
#include <QtGlobal>

class CSpaceEntry;

// What a space record tells of the WebDAV depot a device reaches the space on with access details
// of the space's own (they came with its space access file or a member's notice), and whose
// account the space is: the questions of the login dialog of such a space.
namespace SpaceDepotAccess {

struct TOwnDepot
{
    bool valid = false;
    // 3 WebDAV, 4 WebDAVS.
    quint32 depotType = 0;
    // "host" or "host:port", the host in lower case.
    QString host;
    // The depot's folder on the server, the one above the space's own, without leading or
    // trailing '/'; empty when the space's folder lies right under the server's root.
    QString folder;
    // "http://host:port/" or "https://host:port/".
    QString serverUrl;
    QString user;

    // The same depot folder with the same user: one login.
    bool sameLogin(const TOwnDepot &other) const
    {
        return valid && other.valid && depotType == other.depotType && host == other.host
            && folder == other.folder && user == other.user;
    }
};

// The depot of a WebDAV space record ("host:port/path/<space folder>/"); not valid for another
// depot type or an address without a space folder.
TOwnDepot ownDepotOf(const CSpaceEntry &entry);
TOwnDepot ownDepotOf(quint32 depotType, const QString &url, const QString &user);

// Whether the space is of the local user's own account: its owner's qualified name
// ("user::server" as the space's access file keeps it, or the user part alone) names the local
// user.
bool isOwnAccount(const QString &ownerName, const QString &localUserName);

} // namespace SpaceDepotAccess
