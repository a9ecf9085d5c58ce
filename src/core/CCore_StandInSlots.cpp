// Stand-ins of the core's slots for spaces, members, invitations, files, versions and transfers:
// the least the program needs until those slots are built. Most log that they were asked and
// release an event handed over; recording a joined member and the local user's rights, the
// online gate and the space wizard's start work already.
#include "CCore.h"

#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CSpaceController.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "ReaderWriter/EventsAndMessages/CEventUserJoined.h"
#include "dbapi/CDBDeviceEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBUserEntry.h"
#include "threading/LogMessageTemplate.h"

namespace {

void notAvailable(const char *what)
{
    QV_LOG_WARNING << what << "is not available yet";
}

} // namespace

bool CCore::addMemberToSpace(CEventUserJoined *newJoin)
{
    // The member and its device in the database, with the profile values; the members model
    // follows when it is built. The event stays the caller's.
    if (!newJoin)
        return false;
    const unsigned int spaceID = newJoin->getSpaceID();
    CDBSpaceModelAPI *db = dataBase();
    const bool hadOwner = db->ownerExists(spaceID);

    CDBUserEntry user;
    user.setSpaceID(spaceID);
    user.setUserName(newJoin->getUserName());
    user.setRegServerName(newJoin->getRegServerName());
    user.setRegServerUserID(uint(newJoin->getRegServerUserID()));
    user.setGlobalID(newJoin->getGlobalUserID().toUtf8());
    user.setUserType(uint(int(newJoin->getUserType())));
    user.setUserStatus(0);
    const QString email
        = newJoin->getEMail().isEmpty() ? newJoin->getRegistrationEMail() : newJoin->getEMail();
    unsigned int userID = 0;
    if (!db->createOrUpdateUser(user, email, QString(), QString(), false, userID)) {
        QV_LOG_CRITICAL << "failed to record the member of space" << spaceID;
        return false;
    }

    const QString profile = QStringLiteral("QV_USERPROFILE");
    unsigned int metaID = 0;
    db->setUserMetaEntry(
        userID, spaceID, profile, QStringLiteral("Lastname"), newJoin->getLastName(), metaID);
    db->setUserMetaEntry(
        userID, spaceID, profile, QStringLiteral("Firstname"), newJoin->getFirstName(), metaID);
    db->setUserMetaEntry(userID, spaceID, profile, QStringLiteral("Email"), email, metaID);

    CDBDeviceEntry device;
    device.setSpaceID(spaceID);
    device.setUserID(userID);
    device.setRegServerDeviceID(uint(newJoin->getRegServerDeviceID()));
    // The joining device made the event; an event made here may name it only as its device.
    const QString deviceGlobalID = newJoin->getGlobalCreatorID().isEmpty() ? newJoin->getGlobalDeviceID()
                                                                           : newJoin->getGlobalCreatorID();
    device.setGlobalID(deviceGlobalID.toUtf8());
    device.setDeviceName(newJoin->getDeviceName());
    unsigned int deviceID = 0;
    if (!db->createOrUpdateDevice(device, deviceID)) {
        QV_LOG_CRITICAL << "failed to record the device of the member of space" << spaceID;
        return false;
    }

    if (!hadOwner && m_SpaceController)
        m_SpaceController->onUpdateSpaceOwner(spaceID, userID);
    return true;
}

void CCore::onFileEvent(AEvent *newEvent)
{
    // Not kept: this hold is released so that the event does not stay in memory.
    notAvailable(__FUNCTION__);
    IGuardedEmit::deleteEvent(newEvent);
}

void CCore::onUpdateUserInSpaceModel(CEventUserJoined *newJoin)
{
    // The local user's rights in the space, from the event's user type; the event stays the caller's.
    if (newJoin && m_SpaceController)
        m_SpaceController->updateLocalUserRights(newJoin->getSpaceID(), newJoin->getUserType());
}

void CCore::onGetSelectedMembersToKick(QModelIndexList indList)
{
    Q_UNUSED(indList);
    notAvailable(__FUNCTION__);
}

void CCore::onEditProfile(quint32 spaceID, quint32 userID, QMap<QString, QVariant> newUserMetas)
{
    Q_UNUSED(newUserMetas);
    Q_UNUSED(userID);
    Q_UNUSED(spaceID);
    notAvailable(__FUNCTION__);
}

void CCore::onSelectedVForAddComment(quint32 spaceID, quint32 versionID, quint32 fileID)
{
    Q_UNUSED(fileID);
    Q_UNUSED(versionID);
    Q_UNUSED(spaceID);
    notAvailable(__FUNCTION__);
}

void CCore::onSelectedFForDelete(quint32 spaceID, quint32 fileID)
{
    Q_UNUSED(fileID);
    Q_UNUSED(spaceID);
    notAvailable(__FUNCTION__);
}

void CCore::onMoveFinished()
{
    notAvailable(__FUNCTION__);
}

void CCore::onMoveFailed()
{
    notAvailable(__FUNCTION__);
}

void CCore::onInternalError(AProtocol::TInternalErrorType error)
{
    Q_UNUSED(error);
    notAvailable(__FUNCTION__);
}

void CCore::onProxyAuthenticationFailedSpaceDelete()
{
    notAvailable(__FUNCTION__);
}

void CCore::onTimeOut()
{
    notAvailable(__FUNCTION__);
}

void CCore::onDeleteDirectorySuccessful()
{
    notAvailable(__FUNCTION__);
}

void CCore::onDeleteSpaceOnServer(quint32 spaceID, bool delInFS, bool delInArch, bool delFrServer)
{
    Q_UNUSED(delFrServer);
    Q_UNUSED(delInArch);
    Q_UNUSED(delInFS);
    Q_UNUSED(spaceID);
    notAvailable(__FUNCTION__);
}

void CCore::onInviteMembers(bool rightSite)
{
    Q_UNUSED(rightSite);
    notAvailable(__FUNCTION__);
}

void CCore::onReadyToJoinSpace(quint32 space, CRightMap::ERightFlags rights, QString oldGlobID)
{
    Q_UNUSED(oldGlobID);
    Q_UNUSED(rights);
    Q_UNUSED(space);
    notAvailable(__FUNCTION__);
}

void CCore::onNotAllowedToJoinSpace(quint32 spaceID)
{
    Q_UNUSED(spaceID);
    notAvailable(__FUNCTION__);
}

void CCore::onNewUserEvent(AEvent *newEvent, quint32 retry)
{
    Q_UNUSED(retry);
    // Not kept: this hold is released so that the event does not stay in memory.
    notAvailable(__FUNCTION__);
    IGuardedEmit::deleteEvent(newEvent);
}

void CCore::onNewUserEvent(AEvent *newEvent)
{
    // Not kept: this hold is released so that the event does not stay in memory.
    notAvailable(__FUNCTION__);
    IGuardedEmit::deleteEvent(newEvent);
}

void CCore::onSetRight(CRightMap::ERightFlags right, QModelIndexList indList)
{
    Q_UNUSED(indList);
    Q_UNUSED(right);
    notAvailable(__FUNCTION__);
}

void CCore::onRefuseMessage(InvitationInfo *info)
{
    Q_UNUSED(info);
    notAvailable(__FUNCTION__);
}

void CCore::onAcceptMessage(InvitationInfo *info, QString pssFile)
{
    Q_UNUSED(pssFile);
    Q_UNUSED(info);
    notAvailable(__FUNCTION__);
}

void CCore::onAcceptMessage(InvitationInfo *info)
{
    Q_UNUSED(info);
    notAvailable(__FUNCTION__);
}

void CCore::onSpaceToLeave(quint32 spaceID, QString spaceName)
{
    Q_UNUSED(spaceName);
    Q_UNUSED(spaceID);
    notAvailable(__FUNCTION__);
}

void CCore::onInviteOwnUser(quint32 spaceID, bool inviteAllOwnDevices, bool inviteFutureDevices)
{
    Q_UNUSED(inviteFutureDevices);
    Q_UNUSED(inviteAllOwnDevices);
    Q_UNUSED(spaceID);
    notAvailable(__FUNCTION__);
}

void CCore::onGotUserKicked(quint32 invID, quint32 msgID, QString msg)
{
    Q_UNUSED(msg);
    Q_UNUSED(msgID);
    Q_UNUSED(invID);
    notAvailable(__FUNCTION__);
}

void CCore::onGotInvitation(quint32 invID, quint32 msgID, QString msg)
{
    Q_UNUSED(msg);
    Q_UNUSED(msgID);
    Q_UNUSED(invID);
    notAvailable(__FUNCTION__);
}

void CCore::onInvitationThreadResult(bool success, EInvitationType invitationType, QString username,
    QString email, quint32 spaceID, CRightMap::ERightFlags rights, QString regservername, quint32 localuserid,
    QString shortmessage)
{
    Q_UNUSED(shortmessage);
    Q_UNUSED(localuserid);
    Q_UNUSED(regservername);
    Q_UNUSED(rights);
    Q_UNUSED(spaceID);
    Q_UNUSED(email);
    Q_UNUSED(username);
    Q_UNUSED(invitationType);
    Q_UNUSED(success);
    notAvailable(__FUNCTION__);
}

void CCore::onDepotDataChanged(QByteArray globalDepotID, QString url, quint32 depotType,
    QByteArray encryptedUser, QByteArray encryptedPassword, CNetworkSettings::TAuthentication authentication,
    quint32 logPageSize)
{
    Q_UNUSED(logPageSize);
    Q_UNUSED(authentication);
    Q_UNUSED(encryptedPassword);
    Q_UNUSED(encryptedUser);
    Q_UNUSED(depotType);
    Q_UNUSED(url);
    Q_UNUSED(globalDepotID);
    notAvailable(__FUNCTION__);
}
