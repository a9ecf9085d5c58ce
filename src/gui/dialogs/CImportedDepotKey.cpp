/*
 * Reads a depot key file into a WebDAV access record and sorts the spaces on the same depot by
 * whether they should take over its login. followOf loads the key, has accessOf build the record,
 * and compares the depot with that of each space. It only reports: the ids to change and the words
 * for the user come back in TFollow, and applying them is left to the caller.
 */
#include "gui/dialogs/CImportedDepotKey.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/SpaceDepotAccess.h"

bool CImportedDepotKey::accessOf(const CServerAccessKeyFile &key, TAccess &access)
{
    access = TAccess();
    if (key.getType() != CServerAccessKeyFile::eWebDav && key.getType() != CServerAccessKeyFile::eWebDavs)
        return false;
    // "dav://", "davs://", "http://" or "https://", then host, port and the folder above the start
    // folder: the depot's folder is both, as its editor announces it.
    QString url = key.getHostUrl().trimmed();
    // -1 means no separator and 0 an empty scheme; both are refused. The scheme is then dropped,
    // as the depot type below carries that distinction.
    const int scheme = url.indexOf(QLatin1String("://"));
    if (scheme <= 0)
        return false;
    url = url.mid(scheme + 3);
    // The closing slash lets a folder name be appended directly, here and in followOf.
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    if (!key.getStartDir().isEmpty())
        url += key.getStartDir() + QLatin1Char('/');
    if (!SpaceDepotAccess::encryptLogin(
            key.getUserName(), key.getPassword(), access.encryptedUser, access.encryptedPassword))
        return false;
    access.globalID = key.getGlobalDepotID();
    access.url = url;
    access.depotType = key.getType() == CServerAccessKeyFile::eWebDav ? 3 : 4;
    access.authentication = quint32(key.getAuthentication());
    access.logPageSize = key.getLogPageSize();
    return true;
}

bool CImportedDepotKey::followOf(const QString &keyFile, TFollow &follow)
{
    follow = TFollow();
    CServerAccessKeyFile key;
    // User name and pass phrase have to be in place before load reads the key file.
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    if (!key.load(keyFile) || !accessOf(key, follow.access))
        return false;
    // The key's depot as a space record names it: its folder with a space folder below.
    const SpaceDepotAccess::TOwnDepot depot = SpaceDepotAccess::ownDepotOf(
        follow.access.depotType, follow.access.url + QStringLiteral("space/"), key.getUserName());
    const CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QStringList taking;
    QStringList keeping;
    for (unsigned int spaceID : spaces->getAllSpaceIDs()) {
        CSpaceEntry entry;
        QString globalDepotID;
        // Passed over are spaces whose data cannot be read, those with a global depot id, and
        // those on another depot or with another login name.
        if (!spaces->getSpaceEntryCopy(spaceID, entry)
            || !spaces->getGlobalDepotIDForSpace(spaceID, globalDepotID) || !globalDepotID.isEmpty()
            || !SpaceDepotAccess::ownDepotOf(entry).sameLogin(depot))
            continue;
        // Starts as false, so a space without a known refusal keeps its login.
        bool refused = false;
        spaces->getDepotLoginRefusedForSpace(spaceID, refused);
        // Without a date of theirs, only the depot's refusal shows their login is the older one.
        if (refused) {
            // The global id is for the caller, the local name for the text shown to the user.
            follow.taking << entry.getGlobalSpaceID();
            taking << entry.getLocalName();
        } else {
            keeping << entry.getLocalName();
        }
    }
    QStringList text;
    if (!taking.isEmpty())
        text
            << tr("The spaces %1 reach the depot with its login now.").arg(taking.join(QStringLiteral(", ")));
    if (!keeping.isEmpty())
        text << tr("The spaces %1 reach the depot with access details of their own, which the depot takes: "
                   "they keep them.")
                    .arg(keeping.join(QStringLiteral(", ")));
    follow.text = text.join(QLatin1Char(' '));
    return true;
}
