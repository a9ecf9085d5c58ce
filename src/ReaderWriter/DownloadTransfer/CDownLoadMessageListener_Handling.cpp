#include "CDownLoadMessageListener.h"
#include "CMemberEventTrust.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventUserInvite.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CEventUserKicked.h"
#include "EventsAndMessages/CEventUserMarker.h"
#include "EventsAndMessages/CEventUserRightsChanged.h"
#include "EventsAndMessages/CEventsFile.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/EventKinds.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QScopeGuard>
#include <QSqlQuery>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

bool downLoadIsDataBaseException(const CException *e)
{
    return dynamic_cast<const Exceptions::CDataBaseError *>(e)
        || dynamic_cast<const Exceptions::CDBAPIException *>(e)
        || dynamic_cast<const Exceptions::CDBFileSystemException *>(e)
        || dynamic_cast<const Exceptions::CDataBaseConnectionError *>(e)
        || dynamic_cast<const Exceptions::CDataBaseTransactionError *>(e)
        || dynamic_cast<const Exceptions::CDataBaseStatementError *>(e);
}

} // namespace

bool CDownLoadMessageListener::isRoutableClass(unsigned char classTypeID)
{
    // What the synchroniser applies, the member events the core takes, the marker that closes a
    // join, and the space rename only the history records (no module applies it, so it gets no
    // row): the kinds EventKindTable.h takes from other members.
    return EventKinds::isTakenFromMembers(classTypeID);
}

CMemberEventTrust::SMember CDownLoadMessageListener::creatorInSpace(quint32 spaceID, const QString &creatorID)
{
    const auto cached = m_Creators.constFind(creatorID);
    if (cached != m_Creators.constEnd())
        return cached.value();
    const CMemberEventTrust::SMember creator
        = CMemberEventTrust::creatorInSpace(dataBase(), spaceID, creatorID);
    // Only a package's own look-ups are cached: a later package sees later member changes.
    if (m_PackageOpen)
        m_Creators.insert(creatorID, creator);
    return creator;
}

QString CDownLoadMessageListener::refusalOf(AEvent *event, quint32 spaceID, bool *hold)
{
    if (hold)
        *hold = false;
    if (event->getCreatorType() == cCreatorTypeGui)
        return QStringLiteral("creator type GUI from another device");
    const unsigned char type = event->getClassTypeID();
    if (!isRoutableClass(type))
        return QStringLiteral("event class %1 is not taken from other members").arg(type);
    const QString creatorID = event->getGlobalCreatorID();
    // A space being joined is read from its first message on, before its members are known
    // here: the gate decides, and what it lets in is stored silently.
    if (m_SpaceEntryBuffers.contains(spaceID))
        return QString();
    // A marker only matters to a gate; without one it is dropped unseen all the same.
    if (type == C_EVENTTYPE_USER_MARKER)
        return QString();
    const CMemberEventTrust::SMember creator = creatorInSpace(spaceID, creatorID);
    // What a device sends before its join is applied here (a new device, or one whose old row
    // still says it left) waits for that join. A join itself, and a space rename that nobody
    // stores, decide at once.
    const bool mayWait
        = hold && !creatorID.isEmpty() && type != C_EVENTTYPE_USER_JOINED && type != C_EVENTTYPE_SPACE_RENAME;
    if (!creator.known) {
        // This device's own packages, read back from the log before its device row exists.
        if (!creatorID.isEmpty() && creatorID == QV2GlobalData()->getGlobalDeviceID())
            return QString();
        // A member's new device announces itself.
        auto *joined = dynamic_cast<CEventUserJoined *>(event);
        if (joined && !creatorID.isEmpty() && joined->getGlobalDeviceID() == creatorID
            && CMemberEventTrust::memberNamedInSpace(
                dataBase(), spaceID, joined->getGlobalUserID(), joined->getUserName()))
            return QString();
        // A member event of a new device whose join waits for the core, which checks it after
        // the join.
        if (!joined && CMemberEventTrust::isMemberEventClass(type)
            && CMemberEventTrust::hasStoredEventFrom(dataBase(), spaceID, creatorID))
            return QString();
        if (mayWait) {
            *hold = true;
            return QString();
        }
        return QStringLiteral("creator %1 is not a device of a member").arg(creatorID.left(64));
    }
    if (mayWait && !CMemberEventTrust::isRemoved(creator) && !CMemberEventTrust::speaksForSpace(creator)) {
        *hold = true;
        return QString();
    }
    // Behind what waits already from that device, never before it.
    if (mayWait && CMemberEventTrust::speaksForSpace(creator) && hasHeldEventsFrom(spaceID, creatorID)) {
        const QString refusal = CMemberEventTrust::refusalByCreator(event, creatorID, creator);
        if (refusal.isEmpty())
            releaseHeldEvents(spaceID, creatorID);
        return refusal;
    }
    return CMemberEventTrust::refusalByCreator(event, creatorID, creator);
}

bool CDownLoadMessageListener::handleMessage(
    AClientMessage *message, quint32 spaceID, QMap<QString, QByteArray> &blobs, quint32 msgID)
{
    bool handled = true;
    bool dataBaseFailure = false;
    // A database failure makes an open package be read again; one of the message itself only
    // drops that message.
    const auto inspect
        = [&dataBaseFailure](const CException *e) { dataBaseFailure = downLoadIsDataBaseException(e); };
    const bool ok = qvExceptionGuardInspecting(
        __FUNCTION__, "handleMessage failed.", "Unkown exception.",
        [&]() {
            AEvent *event = message ? message->getRelatedEvent() : nullptr;
            if (!event) {
                QV_LOG_CRITICAL << "no relatedEvent";
                return;
            }
            bool hold = false;
            const QString refusal = refusalOf(event, spaceID, &hold);
            if (!refusal.isEmpty()) {
                // Nothing of a refused event is stored: no row can wait for ever for a receiver. Its
                // embedded blob goes with it (it is no blob left over that nobody expected). A
                // refusal the listener expects (a stranger, a member who left): told once a spell.
                if (int held = 0;
                    m_SpellLog.admit(QStringLiteral("refused:%1:").arg(spaceID) + refusal, &held))
                    QV_LOG_WARNING << "refused received event of space" << spaceID << ":" << refusal
                                   << THeldBack {held};
                blobs.remove(message->getExtendedGlobalID());
                return;
            }
            // Stored like any other, but at the held status and announced only once released.
            m_Holding = hold;
            const auto holdingEnds = qScopeGuard([this] { m_Holding = false; });
            const unsigned char type = event->getClassTypeID();
            const bool gate = m_SpaceEntryBuffers.contains(spaceID);
            if (type == C_EVENTTYPE_SPACE_RENAME) {
                // Nobody takes it from the incoming table: a row would wait there for ever.
                emitEventCopy(&CDownLoadMessageListener::doNewEventForHistory, event);
                return;
            }
            switch (type) {
            case C_EVENTTYPE_USER_MARKER: {
                auto *marker = dynamic_cast<CEventUserMarker *>(event);
                if (!marker) {
                    QV_LOG_CRITICAL << "no valid userMarker";
                    return;
                }
                checkSpaceBufferAllowedToJoin(spaceID, marker->userType, marker->markerGlobalID.toLatin1());
                return;
            }
            case C_EVENTTYPE_USER_JOINED: {
                auto *joined = dynamic_cast<CEventUserJoined *>(event);
                if (!joined)
                    QV_LOG_CRITICAL << "no valid User Joined Event";
                else if (gate)
                    m_SpaceEntryBuffers[spaceID].handleUserJoined(joined->getUserName(),
                        joined->getRegServerName(), joined->getGlobalUserID().toLatin1());
                break;
            }
            case C_EVENTTYPE_USER_INVITE: {
                auto *invite = dynamic_cast<CEventUserInvite *>(event);
                if (!invite)
                    QV_LOG_CRITICAL << "no valid User Invitation Event";
                else if (gate)
                    m_SpaceEntryBuffers[spaceID].handleInvitation(
                        invite->getToInviteUserName(), invite->getToInviteUserRights());
                break;
            }
            case C_EVENTTYPE_USER_KICKED: {
                auto *kicked = dynamic_cast<CEventUserKicked *>(event);
                if (!kicked || kicked->getToKickGlobalUserID().isEmpty()
                    || kicked->getToKickUserName().isEmpty()) {
                    // A member's event without whom it removes is refused input; a class that is
                    // not its type's is the program's fault.
                    QV_LOG(kicked ? QtWarningMsg : QtCriticalMsg) << "no valid User Kicked Event";
                    return;
                }
                if (gate)
                    m_SpaceEntryBuffers[spaceID].handleUserKickedMessage(kicked->getToKickUserName());
                break;
            }
            case C_EVENTTYPE_USER_RIGHTS_CHANGED: {
                auto *changed = dynamic_cast<CEventUserRightsChanged *>(event);
                if (!changed)
                    QV_LOG_CRITICAL << "no valid User RightsChanged Event";
                else if (gate)
                    m_SpaceEntryBuffers[spaceID].handleRightsChanged(
                        changed->getUserName(), changed->getNewRights());
                break;
            }
            default:
                if (dynamic_cast<CEventsFile *>(event) && message->getBlobFlag() != C_FLAG_NO_BLOB) {
                    m_ArchiveFull = false;
                    if (!handleBlobs(message, spaceID, blobs, msgID)) {
                        // A full archive: nothing of the package is stored, it is tried again later.
                        if (m_ArchiveFull) {
                            handled = false;
                            return;
                        }
                        // Its cause was told: a refused or damaged blob, a disk or database failure.
                        QV_LOG_WARNING << "failed to process handleBlob";
                    }
                    return;
                }
                break;
            }

            IGuardedEmit *raw = event->copyEvent();
            AEvent *copy = dynamic_cast<AEvent *>(raw);
            if (!copy) {
                IGuardedEmit::deleteEvent(raw);
                return;
            }
            if (!insertEventIntoEventInAndEmit(copy)) {
                // The database's failure was told (an outage keeps the package for another try).
                QV_LOG_WARNING << "unable to insert event into eventIn";
                handled = false;
                return;
            }
            if (!hold && !dynamic_cast<CEventsFile *>(event)
                && !dynamic_cast<CEventDownloadFinished *>(event))
                emitEventCopy(&CDownLoadMessageListener::doNewEventForHistory, event);
        },
        inspect);
    if (!ok && dataBaseFailure)
        noteDataBaseFailure("handleMessage");
    return handled;
}
