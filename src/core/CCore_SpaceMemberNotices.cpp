// Notices of other members about a space, received through the registration server: the space
// was deleted on its server, or its depot's access data changed. Both are taken only for a space
// known here and only from its owner; anything else is logged and the notice discarded.
#include "CCore.h"

#include "EventsAndMessages/CEventSpaceErrorSpace.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "IniFile/CXMLReader.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

namespace {

const quint32 cDeletedOnServerState = 1028;
const qint32 cDeletedOnServerBit = 1024;

} // namespace

void CCore::onDeleteInvitation(quint32 invitationid)
{
    qvExceptionGuard(__FUNCTION__, "deleteInvitation", "Unkown exception.",
        [&] { dataBase()->deleteInvitation(invitationid); });
}

bool CCore::isNoticeFromSpaceOwner(quint32 spaceID, const QString &sender)
{
    unsigned int ownerID = 0;
    if (!m_SpaceController->getSpaceOwner(spaceID, ownerID) || ownerID == 0)
        return false;
    QString userName;
    QString regServerName;
    QString userGlobalID;
    QString spaceGlobalID;
    bool read = false;
    qvExceptionGuard(__FUNCTION__, "getUserInfoBySpaceIDAndUserID", "Unkown exception.", [&] {
        read = dataBase()->getUserInfoBySpaceIDAndUserID(
            spaceID, ownerID, userName, regServerName, userGlobalID, spaceGlobalID);
    });
    if (!read || userName.isEmpty())
        return false;
    // User and registration-server names compare without regard to case.
    const QString owner = userName + QV2GlobalData()->getRegServerUsernameDivider() + regServerName;
    return owner.compare(sender, Qt::CaseInsensitive) == 0;
}

quint32 CCore::acceptedMemberNotice(quint32 invID, const QString &msg, const char *kind, CXMLReader &reader)
{
    if (!reader.loadInXMLByString(msg)) {
        QV_LOG_WARNING << "refused" << kind << "notice" << invID << ": no XML";
        onDeleteInvitation(invID);
        return 0;
    }
    const QString globalSpaceID = reader.getValueByTag(QStringLiteral("GlobalSpaceID"));
    unsigned int spaceID = 0;
    if (!CSpacePathGuard::isSafeGlobalID(globalSpaceID)
        || !m_SpaceController->getSpaceIDByGlobalID(globalSpaceID, spaceID) || spaceID == 0) {
        QV_LOG_WARNING << "Could not get SpaceID By GlobalSpaceID For Space " << globalSpaceID;
        onDeleteInvitation(invID);
        return 0;
    }
    const QString sender = reader.getValueByTag(QStringLiteral("UserName"));
    if (!isNoticeFromSpaceOwner(spaceID, sender)) {
        QV_LOG_WARNING << "refused" << kind << "notice" << invID << "for space" << spaceID << "from" << sender
                       << ": not the space's owner";
        onDeleteInvitation(invID);
        return 0;
    }
    return spaceID;
}

void CCore::onGotSpaceOnServerDeleted(quint32 invID, quint32 msgID, QString msg)
{
    Q_UNUSED(msgID);
    CXMLReader reader;
    const quint32 spaceID = acceptedMemberNotice(invID, msg, "space deleted", reader);
    if (!spaceID)
        return;
    // Through 1028, so that the state part always finds a change and writes its entry.
    m_SpaceController->setSpaceState(spaceID, cDeletedOnServerState);
    addSpaceError(spaceID, cDeletedOnServerBit, -1, QStringLiteral("QV2_ERROR_HOST"),
        QStringLiteral("HOST_ERROR_1024"), CEventSpaceErrorSpace::HOST_ERROR_1024_TEXT_0, false);
    onDeleteInvitation(invID);
}

bool CCore::saveRemoteSAKFile(const QString &globalSpaceID, quint32 depotType, quint32 authentication,
    quint32 logPageSize, bool overwrite)
{
    // The global space id names the key file.
    if (!CSpacePathGuard::isSafeGlobalID(globalSpaceID)) {
        QV_LOG_WARNING << "refused remote server access key: unsafe global space id";
        return false;
    }
    if (depotType != 3 && depotType != 4) {
        QV_LOG_WARNING << "refused remote server access key: depot type" << depotType << "is no WebDAV depot";
        return false;
    }
    CGlobalData *global = QV2GlobalData();
    CServerAccessKeyFile key;
    key.setSakhType(CServerAccessKeyFile::eRemoteDepot);
    key.setAuthentication(qint32(authentication));
    key.setLogPageSize(logPageSize);
    key.setCryptUserName(global->getLocalUserName());
    key.setCryptPassPhrase(global->getQuorvexMasterPassPhrase());
    key.setType(depotType == 3 ? CServerAccessKeyFile::eWebDav : CServerAccessKeyFile::eWebDavs);
    key.setDefault(false);
    const QString path = global->getLocalRemoteSAKFileFolder(true) + globalSpaceID
        + (depotType == 3 ? QStringLiteral(".sakw") : QStringLiteral(".sakws"));
    QV_LOG_DEBUG << "remote server access key:" << path;
    return key.save(path, true, overwrite);
}

void CCore::onGotDepotDataChanged(quint32 invID, quint32 msgID, QString msg)
{
    Q_UNUSED(msgID);
    // The notice carries the depot password: only its size goes into the log.
    QV_LOG_DEBUG << "depot data notice" << invID << "of" << msg.size() << "characters";
    CXMLReader reader;
    const quint32 spaceID = acceptedMemberNotice(invID, msg, "depot data", reader);
    if (!spaceID)
        return;

    const QString globalSpaceID = reader.getValueByTag(QStringLiteral("GlobalSpaceID"));
    const QString spaceURL = reader.getValueByTag(QStringLiteral("SpaceURL"));
    bool typeOk = false;
    const quint32 depotType = reader.getValueByTag(QStringLiteral("DepotType")).toUInt(&typeOk);
    const QString user = reader.getValueByTag(QStringLiteral("DepotUserName"));
    const QString password = reader.getValueByTag(QStringLiteral("DepotPassword"));
    const quint32 authentication = reader.getValueByTag(QStringLiteral("Authentication")).toUInt();
    const quint32 logPageSize = reader.getValueByTag(QStringLiteral("LogPageSize")).toUInt();
    if (!typeOk || depotType < 3 || depotType > 5 || spaceURL.isEmpty()) {
        QV_LOG_WARNING << "refused depot data notice" << invID << ": no depot type or address of a depot the "
                       << "space could move to";
        onDeleteInvitation(invID);
        return;
    }

    CGlobalData *global = QV2GlobalData();
    CUserSpecificDataCrypter crypter(global->getLocalUserName(), global->getQuorvexMasterPassPhrase());
    QByteArray encryptedUser;
    QByteArray encryptedPassword;
    if ((!user.isEmpty() && !crypter.encrypt(user.toLatin1(), encryptedUser))
        || (!password.isEmpty() && !crypter.encrypt(password.toLatin1(), encryptedPassword))) {
        // Kept for the next poll: nothing was changed.
        QV_LOG_CRITICAL << "could not encrypt the depot data of notice" << invID;
        return;
    }
    if (!applySpaceDepotData(globalSpaceID, spaceURL, depotType, encryptedUser, encryptedPassword,
            authentication, logPageSize))
        return;
    onDeleteInvitation(invID);
}

bool CCore::deletePSSFile(QString globalSpaceID)
{
    if (globalSpaceID.isEmpty())
        return false;
    CPSSManager accessFiles;
    return accessFiles.loadInPSSFiles() && accessFiles.deletePSSFileByGlobalSpaceID(globalSpaceID);
}
