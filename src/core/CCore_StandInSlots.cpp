// Stand-ins of the core's slots for spaces, members, invitations, files, versions and transfers:
// the least the program needs until those slots are built. Most log that they were asked and
// release an event handed over; the online gate and the space wizard's start work already.
#include "CCore.h"

#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CSpaceController.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"

namespace {

void notAvailable(const char *what)
{
    QV_LOG_WARNING << what << "is not available yet";
}

} // namespace

void CCore::onFileEvent(AEvent *newEvent)
{
    // Not kept: this hold is released so that the event does not stay in memory.
    notAvailable(__FUNCTION__);
    IGuardedEmit::deleteEvent(newEvent);
}

void CCore::onGetSelectedMembersToKick(QModelIndexList indList)
{
    Q_UNUSED(indList);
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




void CCore::onSetRight(CRightMap::ERightFlags right, QModelIndexList indList)
{
    Q_UNUSED(indList);
    Q_UNUSED(right);
    notAvailable(__FUNCTION__);
}




void CCore::onSpaceToLeave(quint32 spaceID, QString spaceName)
{
    Q_UNUSED(spaceName);
    Q_UNUSED(spaceID);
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
