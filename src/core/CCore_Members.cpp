// The local user's own events and membership: recording an own event for the other members, the
// member record made from a join, the local user's join of a space and the own profile values.
// Members are looked up in the members tree and own profile values stored through its controller.
// A join's rows are written on the core's own connection, so that they commit with the outgoing
// join (or with a new space) as one; the tree reads the member once they are stored.
#include "CCore.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CEventUserMetaDataBulk.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "QV2Interfaces/ICoreViews.h"
#include "core/CWatchDog.h"
#include "dbapi/CDBDeviceEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBUserEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "spaceFacts/CSpaceController.h"
#include "system/CFolderDecoration.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

namespace {

// The state in which the message builder takes an outgoing row up.
const unsigned int cMembersEventOutWaiting = 1;
const int cMembersModifyFileRight = 1024;
const unsigned int cMembersAllRights = 2047;
const char *const cMembersProfileType = "QV_USERPROFILE";

CDBUserEntry memberRowOfJoin(CEventUserJoined &join)
{
    CDBUserEntry user;
    user.setSpaceID(join.getSpaceID());
    user.setUserName(join.getUserName());
    user.setRegServerName(join.getRegServerName());
    user.setRegServerUserID(uint(join.getRegServerUserID()));
    user.setGlobalID(join.getGlobalUserID().toUtf8());
    user.setUserType(uint(int(join.getUserType())));
    user.setUserStatus(0);
    return user;
}

QString memberEMailOfJoin(CEventUserJoined &join)
{
    return join.getEMail().isEmpty() ? join.getRegistrationEMail() : join.getEMail();
}

CDBDeviceEntry deviceRowOfJoin(CEventUserJoined &join, unsigned int userID)
{
    CDBDeviceEntry device;
    device.setSpaceID(join.getSpaceID());
    device.setUserID(userID);
    device.setRegServerDeviceID(uint(join.getRegServerDeviceID()));
    // The joining device made the event.
    device.setGlobalID(join.getGlobalCreatorID().toUtf8());
    device.setDeviceName(join.getDeviceName());
    // A device that joins is active, also one that had left the space before.
    device.setDeviceStatus(0);
    return device;
}

// Only the values the join carries: an empty one must not wipe what the member sent before.
void writeMemberProfileOfJoin(CDBSpaceModelAPI *db, CEventUserJoined &join, unsigned int userID)
{
    const QString profile = QLatin1String(cMembersProfileType);
    const QList<QPair<const char *, QString>> values
        = {{"Lastname", join.getLastName()}, {"Firstname", join.getFirstName()}, {"Email", join.getEMail()}};
    for (const auto &value : values) {
        unsigned int metaID = 0;
        if (!value.second.isEmpty())
            db->setUserMetaEntry(
                userID, join.getSpaceID(), profile, QLatin1String(value.first), value.second, metaID);
    }
}

} // namespace

bool CCore::recordOwnEvent(AEvent *event, quint32 spaceID, bool wakeBuilder, const char *failureText)
{
    if (!writeOwnEvent(event, spaceID, failureText))
        return false;
    announceOwnEvent(event, wakeBuilder);
    return true;
}

bool CCore::writeOwnEvent(AEvent *event, quint32 spaceID, const char *failureText)
{
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event, bytes);
    unsigned int eventID = 0;
    if (!dataBase()->insertEventOut(spaceID, bytes, eventID, cMembersEventOutWaiting)) {
        // No row: the GUI would count an event that never leaves, and the builder find nothing.
        QV_LOG_CRITICAL << failureText;
        event->setEventID(0);
        return false;
    }
    event->setEventID(eventID);
    return true;
}

void CCore::announceOwnEvent(AEvent *event, bool wakeBuilder)
{
    emit doEventOutStarted(event->getClassTypeID());
    if (wakeBuilder)
        CGuardedHandOver::emitCopy(this, &CCore::doJoinMessage, event);
}

void CCore::handOverOwnEvent(AEvent *event)
{
    if (!event)
        return;
    if (event->getEventID() != 0)
        CGuardedHandOver::emitCopy(this, &CCore::doJoinMessage, event);
    IGuardedEmit::deleteEvent(event);
}

quint32 CCore::localMemberOfSpace(quint32 spaceID, QString &globalUserID)
{
    const QString name = QV2GlobalData()->getLocalUserName();
    if (name.isEmpty())
        return 0;
    unsigned int memberID = 0;
    if (!m_Views->memberIDByName(spaceID, name, memberID))
        return 0;
    QString globalID;
    m_Views->memberGlobalID(memberID, globalID);
    globalUserID = globalID;
    return memberID;
}

bool CCore::addMemberToSpace(CEventUserJoined *newJoin)
{
    unsigned int userID = 0;
    return addMemberToSpace(newJoin, userID);
}

bool CCore::addMemberToSpace(CEventUserJoined *newJoin, unsigned int &userID)
{
    // The event stays the caller's.
    userID = 0;
    if (!newJoin)
        return false;
    const unsigned int spaceID = newJoin->getSpaceID();
    const bool isLocalUser
        = newJoin->getUserName().compare(QV2GlobalData()->getLocalUserName(), Qt::CaseInsensitive) == 0;
    if (isLocalUser && !(int(newJoin->getUserType()) & cMembersModifyFileRight)) {
        QString spacePath;
        if (!m_SpaceController || !m_SpaceController->getSpacePathForSpace(spaceID, spacePath)
            || spacePath.isEmpty())
            QV_LOG_WARNING << "failed to get spacePath for spaceID" << spaceID;
        else if (CFolderDecoration decoration;
                 !decoration.setDecoration(spacePath, CFolderDecoration::eReadOnlyFolder))
            QV_LOG(decoration.failureLevel()) << "failed to decorate space" << spacePath;
    }

    CDBSpaceModelAPI *db = dataBase();
    const bool hadOwner = db->ownerExists(spaceID);
    if (!db->createOrUpdateUser(
            memberRowOfJoin(*newJoin), memberEMailOfJoin(*newJoin), QString(), QString(), false, userID)) {
        QV_LOG_CRITICAL << "failed to add User" << newJoin->getUserName() << "in space" << spaceID;
        return false;
    }
    writeMemberProfileOfJoin(db, *newJoin, userID);

    unsigned int deviceID = 0;
    if (!db->createOrUpdateDevice(deviceRowOfJoin(*newJoin, userID), deviceID)) {
        QV_LOG_CRITICAL << "failed to add User" << newJoin->getUserName() << "- the device of space"
                        << spaceID;
        return false;
    }

    if (!hadOwner && m_SpaceController)
        m_SpaceController->onUpdateSpaceOwner(spaceID, userID);
    // The member views show the new member (or the member again, as stored now).
    if (m_Views)
        m_Views->memberShow(spaceID, userID);
    return true;
}

void CCore::updateUserInTblSpace(CEventUserJoined *event)
{
    qvExceptionGuard(__FUNCTION__, "updateUserInTblSpace", "Unkown exception.", [&] {
        const QString globalUserID = event->getGlobalUserID();
        // An empty id names no member.
        if (globalUserID.isEmpty()) {
            QV_LOG_CRITICAL << "no global user id for the local user of space" << event->getSpaceID();
            return;
        }
        dataBase()->updateUserInTblSpace(event->getSpaceID(), globalUserID);
    });
}

void CCore::onUpdateUserInSpaceModel(CEventUserJoined *newJoin)
{
    // The local user's rights in the space, from the event's user type; the event stays the caller's.
    if (newJoin && m_SpaceController)
        m_SpaceController->updateLocalUserRights(newJoin->getSpaceID(), newJoin->getUserType());
}

CEventUserJoined *CCore::createOwnJoinEvent(quint32 spaceID, CRightMap::ERightFlags rights,
    const QString &formerGlobalUserID, const QString &registrationEMail)
{
    QString globalSpaceID;
    if (m_SpaceController)
        m_SpaceController->getGlobalIDForSpace(spaceID, globalSpaceID);
    CEventUserJoined *joined
        = makeOwnJoinEvent(spaceID, rights, formerGlobalUserID, registrationEMail, globalSpaceID);
    // A member already in the space keeps its row when only the announcement fails: each row
    // commits on its own here (the creation of a space commits them with the space instead).
    bool joinedFully = false;
    qvExceptionGuard(__FUNCTION__, "insertEventOut", "Unkown exception.", [&] {
        unsigned int memberID = 0;
        joinedFully = writeOwnJoin(joined, memberID);
    });
    finishOwnJoin(joined, joinedFully);
    return joined;
}

CEventUserJoined *CCore::makeOwnJoinEvent(quint32 spaceID, CRightMap::ERightFlags rights,
    const QString &formerGlobalUserID, const QString &registrationEMail, const QString &globalSpaceID)
{
    CGlobalData *global = QV2GlobalData();
    auto *joined = new CEventUserJoined;
    joined->setUserName(global->getLocalUserName());
    joined->setRegServerName(global->getRegServerName());
    joined->setRegServerUserID(int(global->getRegServerUserID()));
    joined->setDeviceName(global->getLocalDeviceName());
    joined->setRegServerDeviceID(int(global->getRegServerDeviceID()));
    joined->setGlobalDeviceID(global->getGlobalDeviceID());
    joined->setRegistrationEMail(registrationEMail);
    joined->setSpaceID(spaceID);
    joined->setUserType(rights);
    // The id the log already gave this account, else the account's own id in the space: a second
    // device that joins before the first device's join is on the depot names the same member.
    QString memberID = formerGlobalUserID;
    if (memberID.isEmpty())
        memberID = CGlobalIDGenerator::accountMemberID(
            globalSpaceID, global->getLocalUserName(), global->getRegServerName());
    if (memberID.isEmpty())
        memberID = CGlobalIDGenerator::createGlobalID();
    joined->setGlobalUserID(memberID);
    joined->setGlobalSpaceID(globalSpaceID);
    return joined;
}

bool CCore::writeOwnJoin(CEventUserJoined *joined, unsigned int &memberID)
{
    // Member, device, local member of the space and the outgoing join; inside a caller's
    // transaction they commit as one, so a join that fails leaves no half of it behind.
    if (!addMemberToSpace(joined, memberID))
        return false;
    // An empty id names no member.
    if (joined->getGlobalUserID().isEmpty()) {
        QV_LOG_CRITICAL << "no global user id for the local user of space" << joined->getSpaceID();
        return false;
    }
    dataBase()->updateUserInTblSpace(joined->getSpaceID(), joined->getGlobalUserID());
    return writeOwnEvent(joined, joined->getSpaceID(), "failed to insert eventout");
}

bool CCore::writeNewSpaceOwnJoin(CEventUserJoined *joined, unsigned int &memberID)
{
    // The space row was inserted in the caller's open transaction: it has no member, device or
    // owner yet, so the look-ups of writeOwnJoin are left out (the owner update still requires
    // a space without an owner). The creator holds every right: nothing to mark read-only.
    memberID = 0;
    if (!joined)
        return false;
    // An empty id names no member.
    if (joined->getGlobalUserID().isEmpty()) {
        QV_LOG_CRITICAL << "no global user id for the local user of space" << joined->getSpaceID();
        return false;
    }
    if (!(int(joined->getUserType()) & cMembersModifyFileRight))
        return writeOwnJoin(joined, memberID);
    CDBSpaceModelAPI *db = dataBase();
    unsigned int deviceID = 0;
    if (!db->insertFirstMemberOfNewSpace(memberRowOfJoin(*joined), memberEMailOfJoin(*joined),
            deviceRowOfJoin(*joined, 0), memberID, deviceID)) {
        QV_LOG_CRITICAL << "failed to add User" << joined->getUserName() << "in space"
                        << joined->getSpaceID();
        memberID = 0;
        return false;
    }
    writeMemberProfileOfJoin(db, *joined, memberID);
    return writeOwnEvent(joined, joined->getSpaceID(), "failed to insert eventout");
}

void CCore::finishOwnJoin(CEventUserJoined *joined, bool joinedFully)
{
    // After the commit: the count and the builder hear only of a committed row.
    const quint32 spaceID = joined->getSpaceID();
    if (joinedFully) {
        onUpdateUserInSpaceModel(joined);
        // Committed now: the members tree reads the local member (inside the transaction its own
        // connection could not see the rows yet).
        qvExceptionGuard(__FUNCTION__, "addUserByLocalID", "Unkown exception.", [&] {
            unsigned int shown = 0;
            unsigned int memberID = 0;
            if (!m_Views->memberIDByName(spaceID, joined->getUserName(), shown)
                && dataBase()->getUserIDByUserName(spaceID, joined->getUserName(), memberID))
                m_Views->memberShow(spaceID, memberID);
        });
        announceOwnEvent(joined, false);
    } else {
        // Rolled back: no row carries the id any more.
        joined->setEventID(0);
    }
    qvExceptionGuard(__FUNCTION__, "readOnly", "Unkown exception.", [&] {
        if (int(joined->getUserType()) & cMembersModifyFileRight)
            emit doRemoveIgnoreSpace(spaceID);
        else
            CWatchDog::instance()->onSetReadOnlySpace(spaceID);
    });
    if (!joinedFully) {
        // The other members would never learn of this device: tell the user.
        emit doShowMessage(1,
            tr("Der Beitritt zum Space konnte nicht vollstaendig gespeichert werden; die anderen Mitglieder "
               "erfahren nicht davon."),
            spaceID, 10000);
    }
}

CEventUserMetaDataBulk *CCore::createOwnUserMetaDataBulkEvent(
    quint32 spaceID, const QString &type, const QMap<QString, QVariant> &metas)
{
    CEventUserMetaDataBulk *event = nullptr;
    qvExceptionGuard(__FUNCTION__, "createOwnUserMetaDataBulkEvent", "Unkown exception.", [&] {
        CGlobalData *global = QV2GlobalData();
        QString globalUserID;
        const quint32 memberID = localMemberOfSpace(spaceID, globalUserID);
        QString globalSpaceID;
        if (m_SpaceController)
            m_SpaceController->getGlobalIDForSpace(spaceID, globalSpaceID);

        event = new CEventUserMetaDataBulk;
        // The space travels in globalSpaceID and in the outgoing row; the event's own space id stays unset.
        event->globalSpaceID = globalSpaceID;
        event->setLocalUserID(int(memberID));
        event->setGlobalUserID(globalUserID);
        event->setUserName(global->getLocalUserName());
        event->setRegServerName(global->getRegServerName());
        event->setRegServerUserID(int(global->getRegServerUserID()));
        event->setGlobalDeviceID(global->getGlobalDeviceID());
        event->setRegServerDeviceID(int(global->getRegServerDeviceID()));
        for (auto it = metas.cbegin(); it != metas.cend(); ++it)
            event->addMetaData(type, it.key(), it.value().toString());

        // Applied at once, and kept even when the recording fails. Without a member row of the
        // local user there is no member to write them to.
        if (memberID == 0) {
            QV_LOG_WARNING << "no local member in space" << spaceID << "- own metadata not stored locally";
        } else {
            // Stored, then shown in the member views.
            QList<CUserMetaEntry *> records;
            for (int i = 0; i < event->names.size(); ++i) {
                auto *record = new CUserMetaEntry;
                record->setSpaceID(spaceID);
                record->setUserID(memberID);
                record->setType(type);
                record->setName(event->names.at(i));
                record->setValue(event->values.at(i));
                records << record;
            }
            const bool stored = m_Views->memberSetMetaData(spaceID, memberID, records);
            qDeleteAll(records);
            if (!stored)
                m_Views->memberShow(spaceID, memberID);
        }
        recordOwnEvent(event, spaceID, false, "failed to createUserMetaDataBulkEvent");
    });
    return event;
}

void CCore::onEditProfile(quint32 spaceID, quint32 userID, QMap<QString, QVariant> newUserMetas)
{
    // Only the local user's own profile can be edited here: the values always become the local
    // user's in that space, whoever the dialog was opened for.
    Q_UNUSED(userID);
    // Only an active member of the space speaks in it: the space's local member row is active.
    unsigned int admins = 0;
    unsigned int localUserType = 0;
    unsigned int syncStatus = 0;
    bool active = false;
    qvExceptionGuard(__FUNCTION__, "getActiveAdmins", "Unkown exception.", [&] {
        active = dataBase()->getActiveAdmins(spaceID, cMembersAllRights, admins, localUserType, syncStatus);
    });
    if (!active) {
        QV_LOG_WARNING << "profile not changed: the local user is no active member of space" << spaceID;
        return;
    }
    handOverOwnEvent(
        createOwnUserMetaDataBulkEvent(spaceID, QLatin1String(cMembersProfileType), newUserMetas));
}
