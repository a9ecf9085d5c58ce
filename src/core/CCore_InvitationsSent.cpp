// Invitations and removals the local user sends: the member wizard is opened when the program
// (and the space) is online and the user may invite; the own other devices are invited through the
// invitation sender; the sender's results become own events for the other members' devices.
#include "CCore.h"

#include "EventsAndMessages/CEventUserInvite.h"
#include "EventsAndMessages/CEventUserKicked.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/ICoreViews.h"
#include "RegServerCom/CMemberInviteDataWrapper.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CUserEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <memory>

namespace {

// The first argument of doShowMessage: 1 accompanies the sender's success text, 3 every refusal or
// failure in this file. The interval is passed last with both.
const quint32 cInviteNoticeDone = 1;
const quint32 cInviteNoticeFailed = 3;
const quint32 cInviteNoticeInterval = 10000;

} // namespace

// Fails closed: when the rights of the space cannot be read, the answer is no, the same as for a
// right the user does not hold.
bool CCore::localUserMay(quint32 spaceID, CRightMap::ERightFlag right)
{
    QFlags<CRightMap::ERightFlag> rights;
    if (!CExternalSpaceController::instance()->getLocalUserRights(spaceID, rights))
        return false;
    return rights.testFlag(right);
}

// Goes from the id to the name, then from space and name to the entry, and compares the ids at the
// end. Row 12 belonging to another space may share its name with row 20 of this space; the entry
// found is then 20, and 12 is rejected. globalUserID is written only on success.
bool CCore::memberOfSpace(quint32 spaceID, quint32 localUserID, QString &globalUserID)
{
    // The member as the members tree holds it: the row of that id, in that space.
    if (localUserID == 0)
        return false;
    QString name;
    CUserEntry entry;
    // The order matters: memberData needs the name that memberName fills in, and the id is read
    // only from an entry that was found.
    if (!m_Views->memberName(localUserID, name) || !m_Views->memberData(spaceID, name, entry)
        || entry.getID() != localUserID)
        return false;
    globalUserID = entry.getGlobalID();
    return true;
}

void CCore::onInviteMembers(bool rightSite)
{
    // The condition covers both startGUI and m_Views, so the views are never asked when there are
    // none. 0 stands for no selected space.
    const quint32 spaceID
        = CIniFileSettings::instance()->startGUI() && m_Views ? m_Views->filesSelectedSpaceID() : 0;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QString spaceName;
    if (!spaces->getSpaceNameForSpace(spaceID, spaceName))
        spaceName.clear();
    // An error state that cannot be read counts as no error and does not block the wizard.
    unsigned int error = 0;
    if (!spaces->getSpaceErrorForSpace(spaceID, error))
        error = 0;

    if (!rightSite) {
        // The wizard chooses the space itself.
        if (checkSpaceOnline(0))
            emit doOpenMemberWizard(false, QString(), 0);
        return;
    }
    // Tested only after the branch above, so an error in the selected space does not keep the user
    // from opening the wizard without a preset space.
    if (error != 0)
        return;
    // With no space selected the wizard asks for one; into a space only a member with the right invites.
    if (spaceID != 0 && !localUserMay(spaceID, CRightMap::eInviteMembers)) {
        QV_LOG_WARNING << "the local user may not invite members into space" << spaceID;
        emit doShowMessage(cInviteNoticeFailed, tr("Sie duerfen in diesen Space keine Mitglieder einladen."),
            0, cInviteNoticeInterval);
        return;
    }
    if (checkSpaceOnline(spaceID))
        emit doOpenMemberWizard(true, spaceName, spaceID);
}

// Every check runs before the invitation is built, so a failed one sends nothing.
void CCore::onInviteOwnUser(quint32 spaceID, bool inviteAllOwnDevices, bool inviteFutureDevices)
{
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QString spaceName;
    if (!spaces->getSpaceNameForSpace(spaceID, spaceName)) {
        QV_LOG_WARNING << "Could not get SpaceName For Space " << spaceID;
        return;
    }
    if (!localUserMay(spaceID, CRightMap::eInviteMembers)) {
        // The other members' devices would refuse the invitation's announcement.
        QV_LOG_WARNING << "the local user may not invite into space" << spaceID;
        emit doShowMessage(cInviteNoticeFailed, tr("Sie duerfen in diesen Space keine Mitglieder einladen."),
            0, cInviteNoticeInterval);
        return;
    }
    // Asked after the right, so a user who may not invite gets that message whether or not the
    // space is online.
    if (!checkSpaceOnline(spaceID))
        return;
    QString globalSpaceID;
    if (!spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        QV_LOG_WARNING << "Could not getGlobalIDForSpace " << spaceID << spaceName;
        return;
    }
    // The own devices are offered exactly the rights the user holds in this space. If this read
    // fails, the invitation carries an empty set, never more than the user has.
    QFlags<CRightMap::ERightFlag> rights;
    if (!spaces->getLocalUserRights(spaceID, rights))
        rights = QFlags<CRightMap::ERightFlag>();

    CInvitationData invitation(INV_TYPE_NONE);
    CMemberInviteDataWrapper member;
    member.setUserName(QV2GlobalData()->getLocalUserName());
    member.setRights(rights);
    invitation.addMember(member);
    invitation.setLocalSpaceID(spaceID);
    invitation.setGlobalSpaceID(globalSpaceID);
    invitation.setSpaceName(spaceName);
    invitation.setIsOwnInvitation(true);
    invitation.setIsInviteOwnDevices(inviteAllOwnDevices);
    invitation.setIsInviteStoreForwardFutureDevices(inviteFutureDevices);
    invitation.setInvitationType(INV_TYPE_INVITE);
    emit doSendInvitationToThread(invitation);
}

// A failure only shows the sender's text. A successful removal or invitation is also recorded as
// an own event; other types just show their notice.
void CCore::onInvitationThreadResult(bool success, EInvitationType invitationType, QString username,
    QString email, quint32 spaceID, CRightMap::ERightFlags rights, QString regservername, quint32 localuserid,
    QString shortmessage)
{
    if (!success) {
        emit doShowMessage(cInviteNoticeFailed, shortmessage, 0, cInviteNoticeInterval);
        return;
    }
    const bool kick = invitationType == INV_TYPE_KICK;
    const bool invite = invitationType == INV_TYPE_INVITE || invitationType == INV_TYPE_INVITE_ENCRYPTED;
    // Cleared only when a removal finds no global id for its space. A missing right or a caught
    // exception leaves it set, because the sender has already reported success.
    bool show = true;
    if (kick || invite) {
        // A return inside this lambda leaves only the lambda; the notice at the end is still
        // decided by show.
        qvExceptionGuard(__FUNCTION__, "onInvitationThreadResult", "Unkown exception.", [&] {
            QString globalSpaceID;
            // The lookup runs for removals only, as the invitation event carries no global space
            // id.
            if (kick && !CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID)) {
                QV_LOG_WARNING << "Could not get GlobalSpaceID for Space " << spaceID;
                show = false;
                return;
            }
            // The other members' devices take the announcement only from a member with the right.
            const CRightMap::ERightFlag needed = kick ? CRightMap::eDeleteMembers : CRightMap::eInviteMembers;
            if (!localUserMay(spaceID, needed)) {
                QV_LOG_WARNING << "the local user lacks the right" << int(needed) << "in space" << spaceID
                               << "- the change is not announced to the other members";
                return;
            }
            const QString ownGlobalUserID = dataBase()->getGlobalUserIDbySpaceID(spaceID);
            const QString device = QV2GlobalData()->getGlobalDeviceID();
            if (kick) {
                // May stay empty when the row is not found. A receiving device checks a named
                // member and lets the event wait while that member is unknown; with an empty id,
                // userEventRefusal skips that step.
                QString removedGlobalUserID;
                if (!memberOfSpace(spaceID, localuserid, removedGlobalUserID))
                    removedGlobalUserID.clear();
                // The event stays owned here and is released when the lambda ends, on an exception
                // too; recordOwnEvent is only lent the pointer.
                std::unique_ptr<CEventUserKicked, IGuardedEmit::Releaser> event(new CEventUserKicked);
                event->setGlobalUserID(ownGlobalUserID);
                event->setGlobalDeviceID(device);
                event->setSpaceID(spaceID);
                event->setGlobalSpaceID(globalSpaceID);
                event->setToKickUserName(username);
                event->setToKickUserRegServer(regservername);
                event->setToKickGlobalUserID(removedGlobalUserID);
                recordOwnEvent(event.get(), spaceID, true, "failed to insert eventout");
                return;
            }
            std::unique_ptr<CEventUserInvite, IGuardedEmit::Releaser> event(new CEventUserInvite);
            event->setGlobalUserID(ownGlobalUserID);
            event->setGlobalDeviceID(device);
            event->setSpaceID(spaceID);
            // Receiving devices store these rights with the invitation and cap the later join with
            // them: offered 5 and asked 7 gives 7 & 5 = 5.
            event->setToInviteUserRights(rights);
            event->setToInviteUserName(username);
            event->setToInviteUserEmail(email);
            event->setToInviteUserRegServer(regservername);
            // The sender stored the invitee as a member row: the members' view shows it now.
            if (localuserid != 0)
                m_Views->memberShow(spaceID, localuserid);
            // Looked up after memberShow, since memberOfSpace reads through the same views. Only
            // the yes or no counts here; the id does not go into the event.
            QString inviteeGlobalID;
            if (memberOfSpace(spaceID, localuserid, inviteeGlobalID))
                emit doUserSpaceChanged(spaceID);
            else
                QV_LOG_WARNING << "invitee" << localuserid << "is no member row of space" << spaceID;
            // Recorded even when the invitee's row was not found, so the other members still learn
            // of the invitation.
            recordOwnEvent(event.get(), spaceID, true, "failed to insert eventout");
        });
    }
    if (show)
        emit doShowMessage(cInviteNoticeDone, shortmessage, 0, cInviteNoticeInterval);
}
