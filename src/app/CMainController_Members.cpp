// Invitations (the check with its progress, the answers, the member wizard, declinations) and the
// members of a space (rights, removal, notices, profiles, details in the side window).
#include "CMainController.h"

#include "spaceWizard/CController.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLReader.h"
#include "QV2DataModules/CUserModelController.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CInvitationEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/CMemberKickTargets.h"
#include "gui/forms/CSideWindowSharedSpaces.h"
#include "gui/forms/CSideWindowSpaceUser.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceTypes/EInvitationType.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

namespace {

// The six profile fields in the order they are compared.
QStringList profileFieldNames()
{
    // onEditProfile uses this list as the set of known fields: stored entries with other names are
    // ignored, and a name added here is also read, compared and reported as a change.
    return QStringList {CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME,
        CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_LASTNAME,
        CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL,
        CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_PHONE,
        CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MOBILE,
        CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS};
}

} // namespace

// ---- Invitations --------------------------------------------------------------------------------

int CMainController::storedInvitationCount()
{
    // Counts plain and encrypted invitations together. The result is 0 for an empty inbox and also
    // when the read fails.
    int count = 0;
    guarded("getAllInvitations", [&] {
        QList<CInvitationEntry *> entries;
        struct SRelease
        {
            // A reference, so the destructor sees the entries that the read adds later. The list
            // is declared before this object and therefore outlives it; the entries are released
            // on every way out, an exception included.
            QList<CInvitationEntry *> &list;
            ~SRelease() { qDeleteAll(list); }
        } release {entries};
        if (dataBase()->getAllInvitations(
                entries, QList<_EInvitationType_> {INV_TYPE_INVITE, INV_TYPE_INVITE_ENCRYPTED}))
            count = entries.size();
    });
    return count;
}

void CMainController::onRefreshInvitationCount()
{
    emit doNewInvitations(storedInvitationCount());
}

void CMainController::onCheckForInvitations(bool force)
{
    // force skips this one test. A running check, a missing registration server and the offline
    // state stop a forced request as well.
    if (!force && windowInvitationsInProgress())
        return;
    // A positive id means that a check is running. Starting another timer would overwrite the id,
    // and the first timer could no longer be killed.
    if (m_InvitationTimerID > 0)
        return;
    // A local account has no registration server to ask: the list shows at once what is stored,
    // and the page without invitations says why nothing was asked.
    if (!QV2GlobalData()->hasRegistrationServer()) {
        onRefreshInvitationCount();
        emit doShowInvitations();
        return;
    }
    if (!CIniFileSettings::instance()->getOnlineState())
        return;
    // Progress and timer are set before the poll is requested. onGotInvitation recognises an
    // answer that was asked for by the timer id, so an answer arriving at once must already find
    // it.
    m_InvitationProgress = 0;
    emit doShowInvitationsDownload(0);
    m_InvitationTimerID = startTimer(cInvitationTickMs);
    emit doSendInvitationPollNowToThread(false);
}

void CMainController::onCheckForInvitations()
{
    onCheckForInvitations(false);
}

// Ends a running check and shows what is stored. This is also the regular end of a check, reached
// through onGotInvitation; with no timer running it just refreshes the count and the page.
void CMainController::onCancelCheckInvitations()
{
    if (m_InvitationTimerID != 0) {
        killTimer(m_InvitationTimerID);
        // The id must go back to 0 together with killTimer, or onCheckForInvitations would take
        // the check as still running and refuse the next one.
        m_InvitationTimerID = 0;
        m_InvitationProgress = 0;
    }
    onRefreshInvitationCount();
    emit doShowInvitations();
}

// In contrast to onCancelCheckInvitations this closes the invitation display and does not count
// again.
void CMainController::onStopCheckInvitations()
{
    if (m_InvitationTimerID != 0) {
        killTimer(m_InvitationTimerID);
        m_InvitationTimerID = 0;
    }
    m_InvitationProgress = 0;
    emit doCloseInvitations();
}

void CMainController::onGotInvitation()
{
    // Asked for: the check ends with its result, the invitations or the page without any.
    if (m_InvitationTimerID != 0) {
        // This call already refreshes the count and shows the page, so the steps for an unasked
        // invitation must not follow.
        onCancelCheckInvitations();
        return;
    }
    // Unasked, the window changes only for an invitation to answer: one the inbox drops (the
    // device's own invitation to a space it already holds) leaves the person's view as it was.
    onRefreshInvitationCount();
    emit doShowArrivedInvitations();
}

void CMainController::onInviteMembers(bool rightSite, QString spaceName, quint32 spaceID)
{
    Q_UNUSED(rightSite)
    // Without a space name the user chooses the space in the wizard.
    if (spaceName.isEmpty())
        runMemberWizard(QString(), 0);
    else
        runMemberWizard(spaceName, spaceID);
}

void CMainController::onGotDeclination(quint32 invID, quint32 msgID, QString msg)
{
    // Held until the slot returns, so one declination is handled completely before the next one
    // starts.
    QMutexLocker locker(&m_NoticeGuard);
    if (msgID == 0) {
        QV_LOG_WARNING << "ghost message";
        return;
    }
    guarded("Decl DLG", [&] { createDeclinationDialog(invID, msgID, msg); });
}

// No dialog is opened, whatever the name says: two tags are read from the message, the invitation
// is deleted and a tray notice is shown.
void CMainController::createDeclinationDialog(quint32 invID, quint32 msgID, const QString &msg)
{
    Q_UNUSED(msgID)
    CXMLReader reader;
    // A message that cannot be read as XML still deletes its invitation; it just produces a log
    // entry in place of the notice.
    if (!reader.loadInXMLByString(msg)) {
        emit doDeleteInvitation(invID);
        QV_LOG_WARNING << "failed to create Decl DLG. Unkown exception";
        return;
    }
    const QString userName = userNameWithoutServer(reader.getValueByTag(QStringLiteral("UserName")));
    const QString spaceTitle = reader.getValueByTag(QStringLiteral("SpaceTitle"));
    emit doDeleteInvitation(invID);
    // The two-argument form of arg fills both places in one pass. With chained calls, a user name
    // that contains %2 would be filled with the space title.
    trayMessage(
        1, tr("User %1 hat die Einladung zum Space %2 abgelehnt.").arg(userName, spaceTitle), 0, cNoticeMs);
}

// ---- Members and rights -------------------------------------------------------------------------

void CMainController::onRoleChanged()
{
    // The member wizard's rights menu follows the window's rights.
    if (m_Wizard)
        m_Wizard->setRightMenu(m_Form->getActionGroupRights());
    // Updated whether or not the wizard is open, since the user side window shares the same action
    // groups.
    m_SpaceUsers->setMenu(m_Form->getActionGroupUser(), m_Form->getActionGroupRights());
}

void CMainController::onSetRight(CRightMap::ERightFlags rights, bool mainWindow)
{
    emit doSetRight(rights, windowSelectedMembers(mainWindow));
}

void CMainController::onGetSelectedMembersToKick()
{
    // The space members side page lists the rows of one space; the members page lists each
    // member once, whatever the spaces shared with him, so the space is found (or asked) first.
    if (m_Form->getCurrentPage() == CMainFormBase::eMembers) {
        kickFromMembersPage();
        return;
    }
    emit kickMember(windowSelectedMembers(false));
}

// Turns a member name into one row of one space and sends it through the same kickMember signal
// that the side page uses.
void CMainController::kickFromMembersPage()
{
    const QString userName = m_Form->getSelectedMemberName();
    const QList<SMemberKickTarget> targets = memberKickTargets(userName);
    if (targets.isEmpty()) {
        QV_LOG_DEBUG << "no space to remove the selected member from";
        return;
    }
    // With a single target there is nothing to ask, so index 0 is used directly.
    int chosen = 0;
    if (targets.size() > 1) {
        QStringList names;
        for (const SMemberKickTarget &target : targets)
            names << target.spaceName;
        // The names are built in the order of targets, so the index returned by the dialog is
        // valid for both lists.
        chosen = runKickSpaceDialog(
            userNameWithoutServer(userName), names, m_Form->getMemberCurrentSpace(userName));
        // An answer outside the list ends the request: with three targets, 0 to 2 are accepted.
        if (chosen < 0 || chosen >= targets.size())
            return;
    }
    const SMemberKickTarget &target = targets.at(chosen);
    QModelIndex row;
    // The row is looked up after the dialog, not before: the member may have left the space while
    // the question was open, and an older index could point elsewhere.
    if (!CExternalUserModelController::instance()->getUserByUserNameAndSpaceID(
            target.spaceID, userName, row)) {
        QV_LOG_WARNING << "member" << target.userID << "no longer in space" << target.spaceID;
        return;
    }
    emit kickMember(QModelIndexList {row});
}

void CMainController::createUserKickedDialog(quint32 invID, quint32 msgID, QString msg)
{
    Q_UNUSED(msgID)
    guarded("create Disinvitation DLG", [&] {
        CXMLReader reader;
        // As with a declination, an unreadable message still removes the invitation, so it does
        // not stay behind without a notice.
        if (!reader.loadInXMLByString(msg)) {
            emit doDeleteInvitation(invID);
            QV_LOG_WARNING << "failed to create Disinvitation DLG. Unkown exception";
            return;
        }
        const QString userName = userNameWithoutServer(reader.getValueByTag(QStringLiteral("UserName")));
        const QString spaceTitle = reader.getValueByTag(QStringLiteral("SpaceTitle"));
        trayMessage(
            1, tr("User %1 hat Sie aus dem Space %2 entfernt.").arg(userName, spaceTitle), 0, cNoticeMs);
        emit doDeleteInvitation(invID);
    });
}

void CMainController::onShowKickMessage(quint32 spaceID, QString userName, QString spaceName)
{
    Q_UNUSED(spaceID)
    // The space is gone from this device: its state (switched off while it is taken away) must
    // not silence why.
    trayMessage(3,
        tr("User %1 hat Sie aus dem Space %2 entfernt. Der Space wurde bei Ihnen geloescht.")
            .arg(userNameWithoutServer(userName), spaceName),
        0, cNoticeMs);
}

void CMainController::onShowLeaveMessage(quint32 spaceID, QString userName, QString spaceName)
{
    // The space still exists here, so its id goes along and its state can decide about the notice.
    // onShowKickMessage passes 0 in this place.
    trayMessage(1, tr("User %1 hat den Space %2 verlassen!").arg(userNameWithoutServer(userName), spaceName),
        spaceID, cNoticeMs);
}

void CMainController::onEmailChangeSuccess(QString newEmail)
{
    trayMessage(1, tr("Email erfolgreich auf %1 geaendert!").arg(newEmail), 0, cNoticeMs);
}

void CMainController::onLocalUserRightsChanged(quint32 spaceID, quint32 newRights)
{
    Q_UNUSED(newRights)
    if (spaceID == 0 || spaceID != m_LastSpaceID)
        return;
    // Cleared before the call, so that onDataBySpaceID does not meet this space as the one shown
    // last.
    m_LastSpaceID = 0;
    onDataBySpaceID(spaceID);
}

// ---- Profiles -----------------------------------------------------------------------------------

void CMainController::onEditSpaceUserProfile(quint32 spaceID, quint32 userID)
{
    QMap<QString, QVariant> userMeta;
    // The map holds just the changed fields, and without a change no signal is sent.
    if (onEditProfile(userMeta, spaceID, userID))
        emit doEditProfile(spaceID, userID, userMeta);
}

// Returns true when at least one field was changed. userMeta then receives the changed fields
// alone; after a cancel it is left as it was.
bool CMainController::onEditProfile(QMap<QString, QVariant> &userMeta, quint32 spaceID, quint32 userID)
{
    const QStringList fields = profileFieldNames();
    QMap<QString, QString> given;
    // Every known field gets an entry, so one without a stored value can still be compared with
    // what the user typed.
    for (const QString &field : fields)
        given.insert(field, QString());
    QString space;
    QString user;
    // Both ids are needed for a member profile. If either is 0, the default profile from the
    // settings is edited.
    if (spaceID != 0 && userID != 0) {
        guarded("read the member profile", [&] {
            CExternalSpaceController::instance()->getSpaceNameForSpace(spaceID, space);
            CExternalUserModelController *users = CExternalUserModelController::instance();
            users->getUserNameByID(userID, user);
            QList<CUserMetaEntry> entries;
            if (users->getUserMetaDataBySpaceIDAndType(
                    userID, spaceID, QStringLiteral("QV_USERPROFILE"), user, entries)) {
                for (const CUserMetaEntry &entry : qAsConst(entries)) {
                    if (fields.contains(entry.getName()))
                        given.insert(entry.getName(), entry.getValue());
                }
            }
        });
    } else {
        // Outside a space: the default profile of the settings.
        const QMap<QString, QVariant> stored = CIniFileSettings::instance()->readUserProfile();
        for (const QString &field : fields)
            given.insert(field, stored.value(field).toString());
    }
    // The dialog changes this copy; given keeps the old values for the comparison below.
    QMap<QString, QString> edited = given;
    if (runProfileDialog(edited, space, userNameWithoutServer(user)) != 1)
        return false;
    bool changed = false;
    for (const QString &field : fields) {
        const QString before = given.value(field);
        const QString after = edited.value(field);
        // An email that differs just in upper and lower case counts as unchanged, while a first
        // name changed from ann to Ann is reported.
        const bool same = field == CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL
            ? before.compare(after, Qt::CaseInsensitive) == 0
            : before == after;
        if (!same) {
            // A field the user has emptied differs from its old value too, so it is passed on with
            // its empty value.
            userMeta.insert(field, after);
            changed = true;
        }
    }
    return changed;
}

// ---- Member details in the side window ----------------------------------------------------------

void CMainController::onShowDetailsForUser()
{
    QString userName;
    QString space;
    if (!windowSelectedMemberDetails(userName, space))
        return;
    onGetDataByUserNameAndSpaceName(userName, space);
}

void CMainController::onGetDataByUserNameAndSpaceName(QString userName, QString spaceName)
{
    // Both side widgets must be visible, otherwise the lookups are spared. The request is not
    // remembered, so widgets shown later need a new call.
    if (!m_Devices->isVisible() || !m_SharedSpaces->isVisible())
        return;
    QList<unsigned int> spaceIDs;
    QList<unsigned int> userIDs;
    CExternalUserModelController *users = CExternalUserModelController::instance();
    users->getAllSpacesAdressesByUser(userName, spaceIDs);
    users->getUserIDsByUserName(userName, userIDs);
    // Without a space name the member is shown across all his spaces and none is selected.
    if (spaceName.isEmpty()) {
        m_SharedSpaces->setSpaceID(spaceIDs, userIDs);
        m_SharedSpaces->setUserName(userName);
        m_Devices->setUserName(userName);
        return;
    }
    unsigned int spaceID = 0;
    // The search covers just the spaces of this member. It runs to the end, so among equal names
    // the last one counts: if 4 and 9 are both called Plan, the result is 9.
    for (unsigned int id : qAsConst(spaceIDs)) {
        QString name;
        if (CExternalSpaceController::instance()->getSpaceNameForSpace(id, name) && name == spaceName)
            spaceID = id;
    }
    if (spaceID == 0)
        QV_LOG_DEBUG << "no space of this name for the member:" << spaceName;
    // Reached without a match as well; the widgets then get 0 as the space, together with the full
    // lists.
    m_SharedSpaces->setSpaceIDSelected(spaceIDs, spaceID, userIDs);
    m_SharedSpaces->setUserName(userName);
    m_Devices->setUserName(userName);
    m_Devices->setSpaceID(spaceID, userIDs);
}

void CMainController::onGetDataByUserName(QString userName)
{
    onGetDataByUserNameAndSpaceName(userName, QString());
}

void CMainController::onSetSideBarWidgetUserDevice(quint32 spaceID, QList<quint32> userIDs)
{
    m_Devices->setSpaceID(spaceID, userIDs);
    QString space;
    CExternalSpaceController::instance()->getSpaceNameForSpace(spaceID, space);
    QString user;
    // first must not be called on an empty list, hence the test. The name of the first id stands
    // for the whole list, so the ids are expected to belong to one user.
    if (!userIDs.isEmpty())
        CExternalUserModelController::instance()->getUserNameByID(userIDs.first(), user);
    m_Form->changeCurrentSpaceForMember(space, user);
    m_Devices->setSpaceName(space);
}
