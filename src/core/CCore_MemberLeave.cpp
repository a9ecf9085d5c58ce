// Members who stop being part of a space: another member removed or leaving device by device,
// and the local user removed (by a member's event or the registration server's notice) or
// leaving here, which deletes the space on this device through a space deleter.
#include "CCore.h"

#include "EventsAndMessages/CEventUserKicked.h"
#include "EventsAndMessages/CEventUserLeaves.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CXMLReader.h"
#include "QV2Interfaces/ICoreViews.h"
#include "ReaderWriter/DownloadTransfer/CMemberEventTrust.h"
#include "core/CWatchDog.h"
#include "dbapi/CDBDeviceEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBUserEntry.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

namespace {

const unsigned int cMemberLeaveLeft = 4;
const unsigned int cMemberLeaveKicked = 5;
// The deleted state in which the local user's own leave waits for its event.
const unsigned int cMemberLeaveSpaceLeaving = 5;

// Global ids compare exactly; an empty one is nobody's.
bool memberLeaveSameID(const QString &a, const QString &b)
{
    return !a.isEmpty() && a == b;
}

// Gives the member's device (all its devices for a removal) the state, and the member too when
// none of its devices is active any more; the member's count of active devices.
int memberLeaveMark(
    CDBAPI *db, quint32 spaceID, const QString &memberID, const QString &deviceID, unsigned int status)
{
    CDBUserEntry user;
    user.setSpaceID(spaceID);
    user.setGlobalID(memberID.toLatin1());
    user.setUserStatus(status);
    CDBDeviceEntry device;
    device.setSpaceID(spaceID);
    device.setUserID(CMemberEventTrust::memberByGlobalID(db, spaceID, memberID).userID);
    if (!deviceID.isEmpty())
        device.setGlobalID(deviceID.toLatin1());
    device.setDeviceStatus(status);
    int activeDevices = 0;
    db->updateDeviceAndUserStatus(user, device, activeDevices);
    return activeDevices;
}

// The space's local name and global id from its invitation data; a failed read leaves them empty.
void memberLeaveSpaceNames(
    CExternalSpaceController *spaces, quint32 spaceID, QString &localName, QString &globalID)
{
    QString originalName;
    QString url;
    QByteArray key;
    unsigned int spaceVersion = 0;
    if (!spaces
        || !spaces->getInvitationDataForSpace(
            spaceID, localName, originalName, url, globalID, key, spaceVersion))
        QV_LOG_WARNING << "no invitation data for space" << spaceID;
}

// The member views show a removed or departed member's new status at once.
const int cMemberViewsLeft = 4;
const int cMemberViewsKicked = 5;
void memberStatusToViews(ICoreViews *views, quint32 spaceID, const QString &globalUserID, int status)
{
    quint32 memberID = 0;
    if (views && views->memberIDByGlobalID(spaceID, globalUserID, memberID))
        views->memberSetStatus(memberID, status);
}

} // namespace

void CCore::updateUserDataKicked(CEventUserKicked *event)
{
    qvExceptionGuard(__FUNCTION__, "updateUserDataKicked", "Unkown exception.", [&] {
        CDBSpaceModelAPI *db = dataBase();
        const QString globalSpaceID = event->getGlobalSpaceID();
        const quint32 spaceID = event->getSpaceID();
        unsigned int foundID = 0;
        if (globalSpaceID.isEmpty()
            || !db->spaceExists(QString(), QString(), QString(), globalSpaceID.toLatin1(), foundID, true))
            return;
        // The event was read from this space's log: it speaks of no other space.
        if (foundID != spaceID) {
            QV_LOG_WARNING << "refused removal in space" << spaceID << "about another space" << foundID;
            return;
        }
        const QString removedID = event->getToKickGlobalUserID();
        const QString localGlobalID = db->getGlobalUserIDbySpaceID(spaceID);
        QString localName;
        QString spaceGlobalID;
        memberLeaveSpaceNames(m_SpaceController, spaceID, localName, spaceGlobalID);

        if (!memberLeaveSameID(removedID, localGlobalID)) {
            // Another member: it and all its devices are removed. An empty id names nobody.
            if (removedID.isEmpty()) {
                QV_LOG_WARNING << "removal in space" << spaceID << "names no member: nothing changed";
                return;
            }
            const int activeDevices = memberLeaveMark(db, spaceID, removedID, QString(), cMemberLeaveKicked);
            if (activeDevices == 0)
                memberStatusToViews(m_Views.get(), spaceID, removedID, cMemberViewsKicked);
            // The member list is read from the database: the member is gone from it with its status.
            if (activeDevices == 0)
                QV_LOG_DEBUG << "member" << event->getToKickUserName() << "removed from space" << spaceID;
            return;
        }
        if (spaceID == 0)
            return;

        // The registration server's notice of the same removal may have come first.
        if (spaceRemovalUnderWay(spaceID)) {
            QV_LOG(QtInfoMsg) << "removal from space" << spaceID << "already under way here";
            return;
        }
        // The local user was removed: the space goes from this device. Who removed him is read
        // first: the deletion below takes the space's member rows with it.
        const CMemberEventTrust::SMember remover = CMemberEventTrust::memberByGlobalID(
            db, spaceID, static_cast<CEventsUser *>(event)->getGlobalUserID());
        CWatchDog::instance()->onAddIgnoreSpace(spaceID);
        emit doRemoveSpaceForPolling(spaceID);
        deletePSSFile(globalSpaceID);
        QString spacePath;
        m_SpaceController->getSpacePathForSpace(spaceID, spacePath);
        startSpaceDeleter(spaceID, localName, spaceGlobalID, spacePath, true, true, false, false);
        emit doSpaceDeleted(spaceID);
        initializeTransferProgress();

        if (remover.known && !remover.userName.isEmpty())
            emit doShowKickMessage(spaceID, remover.userName, localName);
        else
            QV_LOG_WARNING << "removed from space" << spaceID << "by a member not known here: no notice";
    });
}

void CCore::updateUserDataLeaves(CEventUserLeaves *event)
{
    qvExceptionGuard(__FUNCTION__, "updateUserDataLeaves", "Unkown exception.", [&] {
        CDBSpaceModelAPI *db = dataBase();
        const QString globalSpaceID = globalIDText(event->getGlobalSpaceID().toLatin1());
        unsigned int spaceID = 0;
        if (globalSpaceID.isEmpty() || !m_SpaceController
            || !m_SpaceController->getSpaceIDByGlobalID(globalSpaceID, spaceID))
            return;
        if (spaceID != event->getSpaceID()) {
            QV_LOG_WARNING << "refused leave in space" << event->getSpaceID() << "about another space"
                           << spaceID;
            return;
        }
        const QString leavingID = event->getGlobalUserID();
        const QString leavingDevice = event->getGlobalDeviceID();
        const QString localGlobalID = db->getGlobalUserIDbySpaceID(spaceID);
        QString localName;
        QString spaceGlobalID;
        memberLeaveSpaceNames(m_SpaceController, spaceID, localName, spaceGlobalID);
        unsigned int deleted = 0;
        m_SpaceController->getDeletedForSpace(spaceID, deleted);

        const auto markDeviceLeft = [&](const QString &memberID) {
            return memberLeaveMark(db, spaceID, memberID, leavingDevice, cMemberLeaveLeft);
        };

        const bool isLocalUser = memberLeaveSameID(leavingID, localGlobalID);
        if (!isLocalUser) {
            if (markDeviceLeft(leavingID) == 0) {
                memberStatusToViews(m_Views.get(), spaceID, leavingID, cMemberViewsLeft);
                QString spaceName;
                m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
                emit doShowLeaveMessage(spaceID, event->getUserName(), spaceName);
            }
            return;
        }
        // This device's own leave, read back from the log, deletes the space here.
        if (spaceID != 0 && deleted == cMemberLeaveSpaceLeaving
            && memberLeaveSameID(leavingDevice, QV2GlobalData()->getGlobalDeviceID())) {
            CWatchDog::instance()->onAddIgnoreSpace(spaceID);
            QString spacePath;
            m_SpaceController->getSpacePathForSpace(spaceID, spacePath);
            startSpaceDeleter(
                spaceID, localName, spaceGlobalID, spacePath, event->getDeleteLocaly(), true, false, false);
            emit doUserSpaceChanged(spaceID);
            emit doRemoveTransfersForSpace(spaceID);
            return;
        }
        // Another of the local user's devices left.
        markDeviceLeft(localGlobalID);
    });
}

bool CCore::isMemberRemover(quint32 spaceID, const QString &sender)
{
    if (sender.isEmpty())
        return false;
    const QString divider = QV2GlobalData()->getRegServerUsernameDivider();
    const QList<CMemberEventTrust::SMember> removers
        = CMemberEventTrust::activeMembersWithRights(dataBase(), spaceID, CRightMap::eDeleteMembers);
    for (const CMemberEventTrust::SMember &member : removers) {
        // User and registration-server names compare without regard to case.
        if (!member.userName.isEmpty()
            && (member.userName + divider + member.regServerName).compare(sender, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void CCore::onGotUserKicked(quint32 invID, quint32 msgID, QString msg)
{
    QMutexLocker locker(&m_Mutex);
    if (msgID == 0) {
        QV_LOG_WARNING << "ghost message";
        return;
    }
    CXMLReader reader;
    if (!reader.loadInXMLByString(msg)) {
        onDeleteInvitation(invID);
        QV_LOG_WARNING << "Failed to loadInXMLByString.";
        return;
    }
    const QString globalSpaceID = reader.getValueByTag(QStringLiteral("GlobalSpaceID"));
    unsigned int spaceID = 0;
    if (!CSpacePathGuard::isSafeGlobalID(globalSpaceID) || !m_SpaceController) {
        QV_LOG_WARNING << "Could not get spaceID for Space " << globalSpaceID.left(128);
        onDeleteInvitation(invID);
        return;
    }
    const bool here = m_SpaceController->getSpaceIDByGlobalID(globalSpaceID, spaceID) && spaceID != 0;
    // The removal read from the space's log may have taken the space already, or be taking it:
    // the notice is then only late, and its user notice has been shown.
    if ((!here && m_EndedSpaceGlobalIDs.contains(globalSpaceID)) || (here && spaceRemovalUnderWay(spaceID))) {
        QV_LOG(QtInfoMsg) << "removal notice" << invID << "for a space already taken away here";
        onDeleteInvitation(invID);
        return;
    }
    if (!here) {
        QV_LOG_WARNING << "removal notice" << invID << "names no space of this device: dropped";
        onDeleteInvitation(invID);
        return;
    }
    QString spaceGlobalID;
    QString spacePath;
    if (!m_SpaceController->getGlobalIDForSpace(spaceID, spaceGlobalID)
        || !m_SpaceController->getSpacePathForSpace(spaceID, spacePath)) {
        QV_LOG_WARNING << "Could not get Space-Information for Space " << spaceID;
        onDeleteInvitation(invID);
        return;
    }
    // Only a member who may remove members can have sent it.
    const QString sender = reader.getValueByTag(QStringLiteral("UserName"));
    bool remover = false;
    qvExceptionGuard(__FUNCTION__, "isMemberRemover", "Unkown exception.",
        [&] { remover = isMemberRemover(spaceID, sender); });
    if (!remover) {
        QV_LOG_WARNING << "refused removal notice" << invID << "for space" << spaceID << "from"
                       << sender.left(128) << ": not a member who may remove members";
        onDeleteInvitation(invID);
        return;
    }

    deletePSSFile(globalSpaceID);
    emit doRemoveSpaceForPolling(spaceID);
    emit doSpaceDeleted(spaceID);
    initializeTransferProgress();
    CWatchDog::instance()->onAddIgnoreSpace(spaceID);

    QString spaceName;
    if (!m_SpaceController->getSpaceNameForSpace(spaceID, spaceName)) {
        // The space is already out of use here: the deletion goes on, named as the notice names it.
        QV_LOG_WARNING << "Could not get SpaceName for Space " << spaceID;
        spaceName = reader.getValueByTag(QStringLiteral("SpaceTitle"));
    }
    startSpaceDeleter(spaceID, spaceName, spaceGlobalID, spacePath, true, true, false, false);
    QV_LOG_DEBUG << "removal notice" << invID << "for space" << spaceID << "taken";
    emit doCreateUserKickedDialog(invID, msgID, msg);
}
