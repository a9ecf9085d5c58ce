// What other members' devices say about a space's members: joins, invitations, leaves, removals,
// rights, profile values and the space version. Each event is checked against the member its
// creating device belongs to before anything is changed; a refused event is logged and its row
// removed, one about a member not known here yet waits for that member's join. The checks read
// the space's stored member rows, the authority for who may do what; a rights change is then
// carried out on the members tree (its controller stores first, then shows).
#include "CCore.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventSpaceErrorSpace.h"
#include "EventsAndMessages/CEventSpaceUpdateVersion.h"
#include "EventsAndMessages/CEventUserInvite.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CEventUserKicked.h"
#include "EventsAndMessages/CEventUserLeaves.h"
#include "EventsAndMessages/CEventUserMetaData.h"
#include "EventsAndMessages/CEventUserMetaDataBulk.h"
#include "EventsAndMessages/CEventUserRightsChanged.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/ICoreViews.h"
#include "ReaderWriter/DownloadTransfer/CMemberEventTrust.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CHistoryText.h"
#include "dbapi/CUserEntry.h"
#include "spaceFacts/CSpaceController.h"
#include "system/CFolderDecoration.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

namespace {

const unsigned int cMemberEventsModifyFile = 1024;
// A hostile or broken log must not fill the memory with events waiting for members.
const int cMemberEventsMaxPending = 1000;

// What a refusal's line adds for the lines of its kind held back before it: nothing when none were.
struct SHeldBack
{
    int count;
};

QDebug operator<<(QDebug line, SHeldBack held)
{
    if (held.count > 0)
        line << qUtf8Printable(QStringLiteral("(%1 more refused meanwhile)").arg(held.count));
    return line;
}

} // namespace

CCore::SPendingMemberEvents::~SPendingMemberEvents()
{
    for (AEvent *event : qAsConst(events))
        IGuardedEmit::deleteEvent(event);
}

void CCore::onNewUserEvent(AEvent *newEvent, quint32 retry)
{
    Q_UNUSED(retry);
    onNewUserEvent(newEvent);
}

void CCore::onNewUserEvent(AEvent *newEvent)
{
    if (!newEvent)
        return;
    QMutexLocker locker(&m_Mutex);
    if (applyUserEvent(newEvent)) {
        IGuardedEmit::deleteEvent(newEvent);
        return;
    }
    if (m_PendingMemberEvents.events.size() >= cMemberEventsMaxPending) {
        int heldBack = 0;
        if (m_MemberEventRefusals.admit(QStringLiteral("waiting:%1").arg(newEvent->getSpaceID()), &heldBack))
            QV_LOG_WARNING << "refused received member event of class" << newEvent->getClassTypeID()
                           << "in space" << newEvent->getSpaceID()
                           << ": too many events wait for members not known here" << SHeldBack {heldBack};
        deleteEventFromDB(newEvent);
        IGuardedEmit::deleteEvent(newEvent);
        return;
    }
    // The row stays in the incoming table and the hold with us, until the member's join.
    QV_LOG_WARNING << "received member event of class" << newEvent->getClassTypeID() << "in space"
                   << newEvent->getSpaceID() << "waits for a member not known here yet";
    m_PendingMemberEvents.events << newEvent;
}

bool CCore::applyUserEvent(AEvent *event)
{
    const unsigned char type = event->getClassTypeID();
    // Not ours: the row stays for whoever takes that class.
    if (!CMemberEventTrust::isMemberEventClass(type))
        return true;
    bool waitForMember = false;
    QString refusal;
    if (!qvExceptionGuard(__FUNCTION__, "checkCreator", "Unkown exception.",
            [&] { refusal = userEventRefusal(event, waitForMember); }))
        // The check could not be made: the row stays for another run.
        return true;
    if (waitForMember)
        return false;
    if (!refusal.isEmpty()) {
        int heldBack = 0;
        if (m_MemberEventRefusals.admit(
                QStringLiteral("%1:%2:%3").arg(event->getSpaceID()).arg(int(type)).arg(refusal), &heldBack))
            QV_LOG_WARNING << "refused received member event of class" << type << "in space"
                           << event->getSpaceID() << ":" << refusal << SHeldBack {heldBack};
        deleteEventFromDB(event);
        return true;
    }

    switch (type) {
    case C_EVENTTYPE_USER_JOINED: {
        bool joined = false;
        qvExceptionGuard(__FUNCTION__, "addMemberToSpace", "Unkown exception.",
            [&] { joined = applyReceivedJoin(static_cast<CEventUserJoined *>(event)); });
        deleteEventFromDB(event);
        if (joined)
            retryPendingMemberEvents(event->getSpaceID());
        break;
    }
    case C_EVENTTYPE_USER_INVITE:
        qvExceptionGuard(__FUNCTION__, "inviteUserByRegServer", "Unkown exception.",
            [&] { applyReceivedInvitation(static_cast<CEventUserInvite *>(event)); });
        deleteEventFromDB(event);
        break;
    case C_EVENTTYPE_USER_LEAVES:
        updateUserDataLeaves(static_cast<CEventUserLeaves *>(event));
        deleteEventFromDB(event);
        break;
    case C_EVENTTYPE_USER_KICKED:
        updateUserDataKicked(static_cast<CEventUserKicked *>(event));
        deleteEventFromDB(event);
        break;
    case C_EVENTTYPE_USER_RIGHTS_CHANGED:
        applyRightsChange(static_cast<CEventUserRightsChanged *>(event));
        break;
    case C_EVENTTYPE_USER_META_DATA:
        updateUserMetaData(static_cast<CEventUserMetaData *>(event));
        deleteEventFromDB(event);
        break;
    case C_EVENTTYPE_USER_META_DATA_BULK:
        updateUserMetaDataBulk(static_cast<CEventUserMetaDataBulk *>(event));
        deleteEventFromDB(event);
        break;
    case C_EVENTTYPE_UPDATE_SPACEVERSION: {
        const int version = static_cast<CEventSpaceUpdateVersion *>(event)->getNewSpaceVersion();
        if (version < 0)
            QV_LOG_WARNING << "refused space version" << version << "for space" << event->getSpaceID();
        else if (m_SpaceController)
            m_SpaceController->setSpaceVersion(event->getSpaceID(), uint(version));
        deleteEventFromDB(event);
        break;
    }
    default:
        // The marker: nothing to do here.
        deleteEventFromDB(event);
        break;
    }
    return true;
}

QString CCore::userEventRefusal(AEvent *event, bool &waitForMember)
{
    waitForMember = false;
    const unsigned char type = event->getClassTypeID();
    const quint32 spaceID = event->getSpaceID();
    if (spaceID == 0)
        return QStringLiteral("no space");
    // The class must be the one it claims to be, or the handlers would read another object.
    const bool classMatches = [&] {
        switch (type) {
        case C_EVENTTYPE_USER_JOINED:
            return qobject_cast<CEventUserJoined *>(event) != nullptr;
        case C_EVENTTYPE_USER_INVITE:
            return qobject_cast<CEventUserInvite *>(event) != nullptr;
        case C_EVENTTYPE_USER_LEAVES:
            return qobject_cast<CEventUserLeaves *>(event) != nullptr;
        case C_EVENTTYPE_USER_KICKED:
            return qobject_cast<CEventUserKicked *>(event) != nullptr;
        case C_EVENTTYPE_USER_RIGHTS_CHANGED:
            return qobject_cast<CEventUserRightsChanged *>(event) != nullptr;
        case C_EVENTTYPE_USER_META_DATA:
            return qobject_cast<CEventUserMetaData *>(event) != nullptr;
        case C_EVENTTYPE_USER_META_DATA_BULK:
            return qobject_cast<CEventUserMetaDataBulk *>(event) != nullptr;
        case C_EVENTTYPE_UPDATE_SPACEVERSION:
            return qobject_cast<CEventSpaceUpdateVersion *>(event) != nullptr;
        default:
            return true;
        }
    }();
    if (!classMatches)
        return QStringLiteral("not an event of class %1").arg(type);
    // A marker changes nothing here.
    if (type == C_EVENTTYPE_USER_MARKER)
        return QString();
    if (event->getCreatorType() == CMemberEventTrust::cCreatorTypeGui)
        return QStringLiteral("creator type GUI from another device");
    const QString creatorID = event->getGlobalCreatorID();
    if (creatorID.isEmpty())
        return QStringLiteral("no creator");
    CDBSpaceModelAPI *db = dataBase();

    if (type == C_EVENTTYPE_USER_JOINED) {
        // The join decides membership itself (applyReceivedJoin); the device announces only itself.
        auto *joined = static_cast<CEventUserJoined *>(event);
        if (joined->getGlobalDeviceID() != creatorID)
            return QStringLiteral("a device can only announce itself");
        if (joined->getGlobalUserID().isEmpty() || joined->getUserName().isEmpty())
            return QStringLiteral("a join names no member");
        return QString();
    }

    const CMemberEventTrust::SMember creator = CMemberEventTrust::creatorInSpace(db, spaceID, creatorID);
    if (!creator.known) {
        waitForMember = true;
        return QStringLiteral("creator %1 is not known yet").arg(creatorID.left(64));
    }
    const QString refusal = CMemberEventTrust::refusalByCreator(event, creatorID, creator);
    if (!refusal.isEmpty())
        return refusal;
    if (type == C_EVENTTYPE_USER_META_DATA || type == C_EVENTTYPE_USER_META_DATA_BULK) {
        // Stored in the space their global id names: it must be the space they were read from.
        const QString named = type == C_EVENTTYPE_USER_META_DATA
            ? static_cast<CEventUserMetaData *>(event)->globalSpaceID
            : static_cast<CEventUserMetaDataBulk *>(event)->globalSpaceID;
        unsigned int namedSpace = 0;
        if (named.isEmpty() || !m_SpaceController
            || !m_SpaceController->getSpaceIDByGlobalID(named, namedSpace) || namedSpace != spaceID)
            return QStringLiteral("metadata about another space");
    }

    // The member a removal or rights change is about must be known here; an empty id is none.
    QString target;
    if (type == C_EVENTTYPE_USER_KICKED)
        target = static_cast<CEventUserKicked *>(event)->getToKickGlobalUserID();
    else if (type == C_EVENTTYPE_USER_RIGHTS_CHANGED)
        target = static_cast<CEventUserRightsChanged *>(event)->getGlobalTargetUserID();
    else
        return QString();
    if (target.isEmpty())
        return type == C_EVENTTYPE_USER_RIGHTS_CHANGED ? QStringLiteral("a rights change names no member")
                                                       : QString();
    if (!CMemberEventTrust::memberByGlobalID(db, spaceID, target).known) {
        waitForMember = true;
        return QStringLiteral("member %1 is not known yet").arg(target.left(64));
    }
    return QString();
}

bool CCore::applyReceivedJoin(CEventUserJoined *event)
{
    CDBSpaceModelAPI *db = dataBase();
    const quint32 spaceID = event->getSpaceID();
    const CRightMap::ERightFlags asked = event->getUserType();
    const CMemberEventTrust::SMember member
        = CMemberEventTrust::memberByGlobalID(db, spaceID, event->getGlobalUserID());
    CRightMap::ERightFlags rights = asked;
    if (member.known && member.userStatus == 0) {
        // A further device of an active member: its rights are the member's, not what the join says.
        rights = member.rights;
    } else {
        const CMemberEventTrust::SMember invited
            = CMemberEventTrust::invitedMember(db, spaceID, event->getUserName());
        if (invited.known) {
            rights = asked & invited.rights;
        } else if (CMemberEventTrust::activeMembers(db, spaceID) != 0) {
            QV_LOG_WARNING << "refused join of" << event->getUserName() << "in space" << spaceID
                           << ": no invitation from a member who may invite";
            return false;
        }
        // Else the first member of an empty space: it made the space.
    }
    if (rights != asked)
        QV_LOG_WARNING << "join of" << event->getUserName() << "in space" << spaceID << "asked for rights"
                       << int(asked) << "- given" << int(rights);
    event->setUserType(rights);
    return addMemberToSpace(event);
}

void CCore::applyReceivedInvitation(CEventUserInvite *event)
{
    // Recorded so that the invitee's join is known and its rights capped here too.
    const QString name = event->getToInviteUserName();
    if (name.isEmpty())
        return;
    unsigned int userID = 0;
    if (!dataBase()->inviteUserByRegServer(event->getSpaceID(), name, event->getToInviteUserRegServer(),
            uint(int(event->getToInviteUserRights())), userID))
        QV_LOG_CRITICAL << "failed to record the invitation of" << name << "in space" << event->getSpaceID();
}

void CCore::retryPendingMemberEvents(quint32 spaceID)
{
    // The events the download listener held back for a join wait for the same joins: their
    // creator may be known now.
    emit doHeldEventsDue(spaceID);
    QList<AEvent *> waiting;
    for (int i = m_PendingMemberEvents.events.size() - 1; i >= 0; --i) {
        if (m_PendingMemberEvents.events.at(i)->getSpaceID() == spaceID)
            waiting.prepend(m_PendingMemberEvents.events.takeAt(i));
    }
    for (AEvent *event : qAsConst(waiting)) {
        if (applyUserEvent(event))
            IGuardedEmit::deleteEvent(event);
        else
            m_PendingMemberEvents.events << event;
    }
}

void CCore::applyRightsChange(CEventUserRightsChanged *event)
{
    QV_LOG_DEBUG << "Rights Changed";
    const quint32 spaceID = event->getSpaceID();
    const CRightMap::ERightFlags newRights = event->getNewRights();
    CDBSpaceModelAPI *db = dataBase();

    CMemberEventTrust::SMember target;
    QString userName;
    bool goOn = false;
    const bool checked
        = qvExceptionGuard(__FUNCTION__, "getUserInfoBySpaceIDAndUserID", "Unkown exception.", [&] {
              // The member as the members tree holds it: its id, rights and state.
              unsigned int targetID = 0;
              const QString globalTarget = event->getGlobalTargetUserID();
              if (!globalTarget.isEmpty())
                  m_Views->memberIDByGlobalID(spaceID, globalTarget, targetID);
              if (targetID == 0) {
                  QV_LOG_WARNING << "Failed to getLocalUserIDByGlobalID()!";
                  deleteEventFromDB(event);
                  return;
              }
              target.known = true;
              target.userID = targetID;
              QString regServerName;
              QString userGlobalID;
              QString spaceGlobalID;
              CUserEntry shown;
              if (!db->getUserInfoBySpaceIDAndUserID(
                      spaceID, target.userID, userName, regServerName, userGlobalID, spaceGlobalID)
                  || !m_Views->memberData(spaceID, userName, shown) || shown.getID() != target.userID) {
                  deleteEventFromDB(event);
                  QV_LOG_WARNING << "Failed to getUserInfoBySpaceIDAndUserID";
                  return;
              }
              target.rights = shown.getUserRights();
              target.userStatus = shown.getUserStatus();
              const CRightMap::ERightFlags existing = target.rights;
              if (newRights == existing) {
                  deleteEventFromDB(event);
                  return;
              }
              // The last active administrator keeps the role.
              if (uint(int(existing)) == CMemberEventTrust::cAdministrator && target.userStatus == 0
                  && CMemberEventTrust::activeMembers(db, spaceID, CMemberEventTrust::cAdministrator) == 1) {
                  // Stored in its source language; the history window shows it translated.
                  const QString text = CHistoryText::source(CHistoryText::cLastAdministrator).arg(userName);
                  for (const char *value : {"1", "0"}) {
                      auto *error = new CEventSpaceErrorSpace;
                      error->setSpaceID(spaceID);
                      error->setErrorMessage(text);
                      error->setType(QStringLiteral("QV2_ERROR_USER"));
                      error->setName(QStringLiteral("UR_ERROR_LASTADMIN"));
                      error->setValue(QLatin1String(value));
                      error->setResolved(false);
                      addEventToDB(error);
                      IGuardedEmit::deleteEvent(error);
                  }
                  QV_LOG_WARNING << "Ignoring remove last Admin " << event->getUserName() << " in Space "
                                 << spaceID;
                  // The stored rights stay as they are.
                  deleteEventFromDB(event);
                  emit doGetIgnoredSpaces();
                  return;
              }
              goOn = true;
          });
    if (!checked || !goOn)
        return;

    qvExceptionGuard(__FUNCTION__, "setRightData", "Unkown exception.", [&] {
        const QString localName = QV2GlobalData()->getLocalUserName();
        const bool isLocalUser
            = !localName.isEmpty() && userName.compare(localName, Qt::CaseInsensitive) == 0;
        if (isLocalUser && m_SpaceController)
            m_SpaceController->updateLocalUserRights(spaceID, newRights);
        if (!m_Views->memberSetRights(spaceID, target.userID, quint32(newRights)))
            QV_LOG_WARNING << "failed to store the rights of" << userName << "in space" << spaceID;
        if (isLocalUser) {
            emit doRightsForLocalUserChanged(spaceID, uint(int(newRights)));
            QString spacePath;
            if (!m_SpaceController || !m_SpaceController->getSpacePathForSpace(spaceID, spacePath)
                || spacePath.isEmpty()) {
                QV_LOG_WARNING << "failed to get spacePath for spaceID" << spaceID;
            } else {
                const auto kind = (uint(int(newRights)) & cMemberEventsModifyFile)
                    ? CFolderDecoration::eSpaceFolder
                    : CFolderDecoration::eReadOnlyFolder;
                CFolderDecoration decoration;
                if (!decoration.setDecoration(spacePath, kind))
                    QV_LOG(decoration.failureLevel()) << "failed to decorate space" << spacePath;
            }
        }
    });
    deleteEventFromDB(event);
    emit doGetIgnoredSpaces();
}

void CCore::deleteEventFromDB(AEvent *event)
{
    qvExceptionGuard(__FUNCTION__, "deleteEventIn", "Unkown exception.", [&] {
        const quint32 spaceID = event->getSpaceID();
        unsigned int syncState = 0;
        const bool syncRead
            = m_SpaceController && m_SpaceController->getSpaceSyncStateForSpace(spaceID, syncState);
        CDBSpaceModelAPI *db = dataBase();
        if (event->getEventID() == 0 || !db->deleteEventIn(spaceID, event->getEventID())
            || db->getPreparedDeleteEventIn().numRowsAffected() < 1) {
            QV_LOG_DEBUG << "failed to remove Event from db!!!";
            return;
        }
        if (!syncRead)
            return;
        if (syncState == 1
            || event->getGlobalCreatorID().compare(QV2GlobalData()->getGlobalDeviceID(), Qt::CaseInsensitive)
                != 0)
            emit doEventInFinished(event->getClassTypeID());
    });
}
