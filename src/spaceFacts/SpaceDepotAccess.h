#pragma once

#include <QByteArray>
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

// A depot's access as the core takes it (CCore::onDepotDataChanged, onSpaceDepotDataChanged): the
// depot's folder as the space records keep it ("host:port/path/"), its type, the login encrypted
// for the local user, the authentication kind and the log page size; the global id of the depot
// or of the one space it is for.
struct TAccess
{
    QByteArray globalID;
    QString url;
    quint32 depotType = 0;
    QByteArray encryptedUser;
    QByteArray encryptedPassword;
    quint32 authentication = 0;
    quint32 logPageSize = 0;
};

// The login encrypted as the space records keep it (an empty value stays empty); false (logged)
// when it cannot be encrypted.
bool encryptLogin(
    const QString &user, const QString &password, QByteArray &encryptedUser, QByteArray &encryptedPassword);

// The depot of a WebDAV space record ("host:port/path/<space folder>/"); not valid for another
// depot type or an address without a space folder.
TOwnDepot ownDepotOf(const CSpaceEntry &entry);
TOwnDepot ownDepotOf(quint32 depotType, const QString &url, const QString &user);

// Whether the space is of the local user's own account: its owner's qualified name
// ("user::server" as the space's access file keeps it, or the user part alone) names the local
// user.
bool isOwnAccount(const QString &ownerName, const QString &localUserName);

} // namespace SpaceDepotAccess
