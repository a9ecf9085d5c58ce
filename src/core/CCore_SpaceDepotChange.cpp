// The local user changed a depot's access data in the settings: every space here on that depot
// follows, its members are sent the new access data, and the spaces' access files get the new
// address. A space reached with access details of its own (they came with its access file or a
// member's notice) takes new ones alone.
#include "CCore.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserModelEntry.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

namespace {

// Members who declined, left or were kicked (3, 4, 5) get no access data of the depot.
bool depotChangeReachesMember(int state)
{
    return state >= 0 && state <= 2;
}

// An empty value stays empty (a depot without user name or password).
bool decryptDepotValue(CUserSpecificDataCrypter &crypter, const QByteArray &encrypted, QString &plain)
{
    plain.clear();
    if (encrypted.isEmpty())
        return true;
    QByteArray bytes;
    if (!crypter.decrypt(encrypted, bytes))
        return false;
    const int end = bytes.indexOf('\0');
    plain = QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
    return true;
}

} // namespace

void CCore::onDepotDataChanged(QByteArray globalDepotID, QString url, quint32 depotType,
    QByteArray encryptedUser, QByteArray encryptedPassword, CNetworkSettings::TAuthentication authentication,
    quint32 logPageSize)
{
    // Neither the address (it may carry credentials) nor the user name or password is logged.
    QList<unsigned int> spaceIDs;
    if (globalDepotID.isEmpty() || !m_SpaceController->getSpaceIDsByGlobalDepotID(globalDepotID, spaceIDs)
        || spaceIDs.isEmpty()) {
        QV_LOG_WARNING << "changed access data of a depot no space here uses; nothing changed";
        return;
    }
    if (depotType < 3 || depotType > 5) {
        QV_LOG_WARNING << "refused changed depot access data: depot type" << depotType
                       << "has no access data of this kind";
        return;
    }
    // The address comes as it is stored: without scheme and credentials (a personal server's
    // only as its host).
    const CTransferUrl2 address(CSpaceEntry::schemeForDepotType(depotType) + QStringLiteral("://") + url);
    if (url.isEmpty() || !address.isValid()) {
        QV_LOG_WARNING << "refused changed depot access data: the new address is no URL";
        return;
    }
    CGlobalData *global = QV2GlobalData();
    CUserSpecificDataCrypter crypter(global->getLocalUserName(), global->getQuorvexMasterPassPhrase());
    QString user;
    QString password;
    if (!decryptDepotValue(crypter, encryptedUser, user)
        || !decryptDepotValue(crypter, encryptedPassword, password)) {
        QV_LOG_CRITICAL << "could not decrypt the changed depot access data; nothing changed";
        return;
    }
    // The stored form stays encrypted.
    if (!m_SpaceController->updateSpacesByGlobalDepotID(
            globalDepotID, url, depotType, encryptedUser, encryptedPassword)) {
        QV_LOG_WARNING << "the spaces of the changed depot could not be updated; no member is told";
        return;
    }

    QList<CUserModelEntry> members;
    qvExceptionGuard(__FUNCTION__, "getUsers", "Unkown exception.", [&] { dataBase()->getUsers(members); });
    CPSSManager accessFiles;
    const bool accessFilesLoaded = accessFiles.loadInPSSFiles();
    for (unsigned int spaceID : spaceIDs) {
        for (const CUserModelEntry &member : members) {
            const CUserEntry *row = member.m_User;
            if (!row || row->getSpaceID() != spaceID || !depotChangeReachesMember(row->getUserStatus()))
                continue;
            emit doSendDepotDataChanged(
                row->getID(), spaceID, depotType, url, user, password, authentication, logPageSize);
        }
        QString globalSpaceID;
        if (accessFilesLoaded && m_SpaceController->getGlobalIDForSpace(spaceID, globalSpaceID))
            accessFiles.updateSpaceURLByGlobalSpaceID(globalSpaceID);
    }
    for (CUserModelEntry &member : members)
        member.deleteRecords();
}

bool CCore::applySpaceDepotData(const QString &globalSpaceID, const QString &url, quint32 depotType,
    const QByteArray &encryptedUser, const QByteArray &encryptedPassword, quint32 authentication,
    quint32 logPageSize)
{
    if (!m_SpaceController->updateSpaceDepotDataByGlobalID(
            globalSpaceID.toLatin1(), url, depotType, encryptedUser, encryptedPassword))
        return false;
    CPSSManager accessFiles;
    if (accessFiles.loadInPSSFiles())
        accessFiles.updateSpaceDepotByGlobalSpaceID(globalSpaceID, authentication, logPageSize);
    else
        QV_LOG_WARNING << "Could not update PSS!";
    if (depotType == 3 || depotType == 4)
        saveRemoteSAKFile(globalSpaceID, depotType, authentication, logPageSize, true);
    emit doAbortTransfers();
    return true;
}

void CCore::onSpaceDepotDataChanged(QByteArray globalSpaceID, QString url, quint32 depotType,
    QByteArray encryptedUser, QByteArray encryptedPassword, CNetworkSettings::TAuthentication authentication,
    quint32 logPageSize)
{
    // Neither the address nor the user name or password is logged.
    const QString globalID = QString::fromLatin1(globalSpaceID);
    unsigned int spaceID = 0;
    if (!CSpacePathGuard::isSafeGlobalID(globalID)
        || !m_SpaceController->getSpaceIDByGlobalID(globalID, spaceID) || spaceID == 0) {
        QV_LOG_WARNING << "changed depot access details of a space not here; nothing changed";
        return;
    }
    // Only WebDAV spaces are reached with details of their own; a space that follows a depot key
    // file of this device changes with that file, or the two would disagree.
    QString globalDepotID;
    unsigned int storedType = 0;
    if (depotType != 3 && depotType != 4) {
        QV_LOG_WARNING << "refused changed depot access details of space" << spaceID << ": depot type"
                       << depotType << "is no WebDAV depot";
        return;
    }
    if (!m_SpaceController->getGlobalDepotIDForSpace(spaceID, globalDepotID) || !globalDepotID.isEmpty()
        || !m_SpaceController->getDepotTypeForSpace(spaceID, storedType)
        || (storedType != 3 && storedType != 4)) {
        QV_LOG_WARNING << "refused changed depot access details of space" << spaceID
                       << ": it follows a depot key file here, or is on no WebDAV depot";
        return;
    }
    const CTransferUrl2 address(CSpaceEntry::schemeForDepotType(depotType) + QStringLiteral("://") + url);
    if (url.isEmpty() || !address.isValid()) {
        QV_LOG_WARNING << "refused changed depot access details of space" << spaceID
                       << ": the new address is no URL";
        return;
    }
    if (!applySpaceDepotData(
            globalID, url, depotType, encryptedUser, encryptedPassword, authentication, logPageSize)) {
        QV_LOG_WARNING << "the depot access details of space" << spaceID << "could not be updated";
        return;
    }
    QV_LOG_DEBUG << "space" << spaceID << "reaches its depot with new access details";
}
