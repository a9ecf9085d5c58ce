// The local user changes members' rights and removes members. A selected row gives the member's
// ids (roles 44 and 45); the member is read from the members tree and changed through its
// controller, which stores first and then shows. The local user's own right and the count of
// active administrators are read from the space's stored rows, the authority for both. Each step
// checks first, then changes: the local user's own right, the member's ids and the last
// administrator of the space.
#include "CCore.h"

#include "EventsAndMessages/CEventUserRightsChanged.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/ICoreViews.h"
#include "RegServerCom/CInvitationData.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CUserEntry.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QAbstractProxyModel>

#include <memory>

namespace {

// Roles of the members model rows: the space and the member's local id.
const int cRightsRoleSpaceID = 44;
const int cRightsRoleUserID = 45;
const quint32 cRightsAdministrator = 2047;
const int cRightsStatusActive = 0;
const int cRightsStatusDeclined = 3;

} // namespace

bool CCore::selectedMemberIDs(const QModelIndex &index, quint32 &spaceID, quint32 &userID)
{
    if (!index.isValid())
        return false;
    QModelIndex source = index;
    // The views hand rows of a proxy; the ids live in the members model beneath.
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model())) {
        source = proxy->mapToSource(source);
        if (!source.isValid())
            return false;
    }
    spaceID = source.data(cRightsRoleSpaceID).toUInt();
    userID = source.data(cRightsRoleUserID).toUInt();
    return true;
}

bool CCore::localUserMayManageMembers(quint32 localRights, CRightMap::ERightFlag needed)
{
    return (localRights & quint32(needed)) == quint32(needed);
}

bool CCore::keepsAnAdministrator(
    quint32 currentRights, int currentStatus, bool staysMember, quint32 newRights, quint32 activeAdmins)
{
    const bool activeAdmin = currentStatus == cRightsStatusActive && currentRights == cRightsAdministrator;
    if (!activeAdmin)
        return true;
    if (staysMember && newRights == cRightsAdministrator)
        return true;
    return activeAdmins > 1;
}

bool CCore::readManagedMember(
    quint32 spaceID, quint32 userID, CRightMap::ERightFlag needed, SManagedMember &member)
{
    // Empty ids name no member.
    if (spaceID == 0 || userID == 0) {
        QV_LOG_WARNING << "no member: the selected row carries no ids";
        return false;
    }
    unsigned int admins = 0;
    unsigned int localRights = 0;
    unsigned int syncStatus = 0;
    if (!dataBase()->getActiveAdmins(spaceID, cRightsAdministrator, admins, localRights, syncStatus)) {
        QV_LOG_WARNING << "refused: the local user is no active member of space" << spaceID;
        return false;
    }
    if (!localUserMayManageMembers(localRights, needed)) {
        QV_LOG_WARNING << "refused: the local user lacks the right" << int(needed) << "in space" << spaceID;
        return false;
    }
    // The member as the members tree holds it: the row of that id, in that space.
    QString name;
    CUserEntry entry;
    const bool found = m_Views->memberName(userID, name) && m_Views->memberData(spaceID, name, entry)
        && entry.getID() == userID;
    if (found) {
        member.userName = entry.getUserName();
        member.globalUserID = entry.getGlobalID();
        member.rights = quint32(int(entry.getUserRights()));
        member.status = entry.getUserStatus();
        member.local = entry.getIsLocalUser();
        unsigned int owner = 0;
        member.owner
            = m_SpaceController && m_SpaceController->getSpaceOwner(spaceID, owner) && owner == userID;
    }
    if (!found) {
        QV_LOG_WARNING << "no member" << userID << "in space" << spaceID;
        return false;
    }
    member.spaceID = spaceID;
    member.userID = userID;
    member.activeAdmins = admins;
    return true;
}

void CCore::onSetRight(CRightMap::ERightFlags right, QModelIndexList indList)
{
    const quint32 newRights = quint32(int(right));
    for (const QModelIndex &index : qAsConst(indList)) {
        quint32 spaceID = 0;
        quint32 userID = 0;
        if (!selectedMemberIDs(index, spaceID, userID))
            continue;
        SManagedMember member;
        bool changed = false;
        bool noGlobalID = false;
        qvExceptionGuard(__FUNCTION__, "setRightData", "Unkown exception.", [&] {
            if (!readManagedMember(spaceID, userID, CRightMap::eChangeRights, member))
                return;
            // The others find the member by its global id: without one nothing is changed.
            if (member.globalUserID.isEmpty()) {
                noGlobalID = true;
                return;
            }
            if (!keepsAnAdministrator(member.rights, member.status, true, newRights, member.activeAdmins)) {
                QV_LOG_WARNING << "refused: member" << userID << "is the last administrator of space"
                               << spaceID;
                return;
            }
            // Stored, then shown; a change that is not stored makes no event.
            changed = m_Views->memberSetRights(spaceID, userID, quint32(right));
            if (!changed)
                QV_LOG_WARNING << "failed to store the rights of member" << userID << "in space" << spaceID;
        });
        if (noGlobalID) {
            QV_LOG_WARNING << "No globaluserid for changerights";
            return;
        }
        if (!changed)
            continue;

        std::unique_ptr<CEventUserRightsChanged, IGuardedEmit::Releaser> event(new CEventUserRightsChanged);
        qvExceptionGuard(__FUNCTION__, "insertEventOut", "Unkown exception.", [&] {
            event->setNewRights(right);
            event->setSpaceID(spaceID);
            event->setTargetUserID(userID);
            event->setGlobalTargetUserID(member.globalUserID);
            // The name of the member whose rights change, not the local user's.
            event->setUserName(member.userName);
            recordOwnEvent(event.get(), spaceID);
        });
    }
}

void CCore::onGetSelectedMembersToKick(QModelIndexList indList)
{
    for (const QModelIndex &index : qAsConst(indList)) {
        quint32 spaceID = 0;
        quint32 userID = 0;
        if (!selectedMemberIDs(index, spaceID, userID))
            return;
        SManagedMember member;
        bool known = false;
        qvExceptionGuard(__FUNCTION__, "getUserDataByID", "Unkown exception.",
            [&] { known = readManagedMember(spaceID, userID, CRightMap::eDeleteMembers, member); });
        if (!known || member.status < cRightsStatusActive || member.status > cRightsStatusDeclined)
            continue;
        // The local user leaves a space instead; the owner stays with the space.
        if (member.local || member.owner) {
            QV_LOG_WARNING << "refused: member" << userID << "of space" << spaceID
                           << (member.local ? "is the local user" : "owns the space");
            continue;
        }
        const bool active = member.status == cRightsStatusActive;

        QString spaceName;
        QString globalSpaceID;
        if (m_SpaceController) {
            m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
            m_SpaceController->getGlobalIDForSpace(spaceID, globalSpaceID);
        }
        // The notice is addressed by name and proven by the space's global id; an active
        // member is found by the others through its global id.
        if (member.userName.isEmpty() || globalSpaceID.isEmpty()
            || (active && member.globalUserID.isEmpty())) {
            QV_LOG_WARNING << "member" << userID << "of space" << spaceID << "not removed: an id is missing";
            continue;
        }
        if (active && !keepsAnAdministrator(member.rights, member.status, false, 0, member.activeAdmins)) {
            QV_LOG_WARNING << "refused: member" << userID << "is the last administrator of space" << spaceID;
            continue;
        }

        CInvitationData removal(INV_TYPE_NONE);
        removal.setLocalSpaceID(spaceID);
        removal.setSpaceName(spaceName);
        removal.setGlobalSpaceID(globalSpaceID);
        removal.setInvitationType(INV_TYPE_KICK);
        CMemberInviteDataWrapper target;
        target.setUserName(member.userName);
        target.setLocalUserID(userID);
        target.setGlobalUserID(member.globalUserID);
        target.setRegServerName(QV2GlobalData()->getRegServerName());
        removal.addMember(target);

        if (active) {
            // The stored row stays active until the removal has been sent and recorded.
            emit doSendUserKickedToThread(removal, false);
            continue;
        }
        emit doSendUserKickedToThread(removal, true);
        bool deleted = false;
        qvExceptionGuard(__FUNCTION__, "deleteInactiveUser", "Unkown exception.", [&] {
            deleted = dataBase()->deleteInactiveUser(spaceID, userID);
            if (!deleted)
                QV_LOG_WARNING << "invited member" << userID << "of space" << spaceID
                               << "not removed from the database";
        });
        // The member views drop what is no longer stored.
        if (deleted)
            m_Views->memberRemove(userID);
    }
}
