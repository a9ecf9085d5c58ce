/*
 * Encrypts a depot login with the local user's name and master pass phrase, and reads host, folder
 * and server URL out of a WebDAV space's stored address. Nothing is kept between calls.
 */
#include "SpaceDepotAccess.h"

#include "IniFile/CGlobalData.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CSpaceEntry.h"
#include "threading/LogMessageTemplate.h"

namespace SpaceDepotAccess {

bool encryptLogin(
    const QString &user, const QString &password, QByteArray &encryptedUser, QByteArray &encryptedPassword)
{
    encryptedUser.clear();
    encryptedPassword.clear();
    const CGlobalData *data = QV2GlobalData();
    CUserSpecificDataCrypter crypter(data->getLocalUserName(), data->getQuorvexMasterPassPhrase());
    if ((!user.isEmpty() && !crypter.encrypt(user.toLatin1(), encryptedUser))
        || (!password.isEmpty() && !crypter.encrypt(password.toLatin1(), encryptedPassword))) {
        // The user may already be encrypted here while the password is not, so the outputs count
        // only when true is returned.
        QV_LOG_CRITICAL << "failed to encrypt the depot credentials";
        return false;
    }
    return true;
}

TOwnDepot ownDepotOf(quint32 depotType, const QString &url, const QString &user)
{
    TOwnDepot depot;
    if (depotType != 3 && depotType != 4)
        return depot;
    QString rest = url;
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    // "Host:443/dav/team/" is cut at 8 and 12, which gives the host "host:443" and the folder
    // "dav". In "host/team/" both cuts fall on the same slash and the folder stays empty; "host/"
    // has no slash left after the trimming and is not valid.
    const int hostEnd = rest.indexOf(QLatin1Char('/'));
    const int spaceFolder = rest.lastIndexOf(QLatin1Char('/'));
    // Credentials never stand in a record's address; one that holds any is no address of this kind.
    if (hostEnd <= 0 || spaceFolder <= 0 || rest.left(hostEnd).contains(QLatin1Char('@')))
        return depot;
    depot.depotType = depotType;
    depot.host = rest.left(hostEnd).toLower();
    depot.folder = spaceFolder > hostEnd ? rest.mid(hostEnd + 1, spaceFolder - hostEnd - 1) : QString();
    depot.serverUrl = (depotType == 4 ? QStringLiteral("https://") : QStringLiteral("http://")) + depot.host
        + QLatin1Char('/');
    depot.user = user;
    depot.valid = true;
    return depot;
}

TOwnDepot ownDepotOf(const CSpaceEntry &entry)
{
    return ownDepotOf(entry.getDepotType(), entry.getURL(), entry.getDepotUserName());
}

bool isOwnAccount(const QString &ownerName, const QString &localUserName)
{
    // Takes "user1" from "user1::server"; the check for empty keeps a missing owner from matching
    // an empty local name.
    const QString user = ownerName.section(QStringLiteral("::"), 0, 0);
    return !user.isEmpty() && user == localUserName;
}

} // namespace SpaceDepotAccess
