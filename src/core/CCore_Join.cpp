// The end of joining a space: the engine has read the space's log up to this device's marker and
// either lets the local user in (the own join event and profile go out, with rights no higher than
// the invitation allowed) or says the user was removed before (the local copy is deleted).
#include "CCore.h"

#include "EventsAndMessages/CEventUserJoined.h"
#include "EventsAndMessages/CEventUserMetaDataBulk.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "core/CWatchDog.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QSqlQuery>

namespace {

const char *const cJoinProfileType = "QV_USERPROFILE";
// Member states of tbl_user.
const quint32 cJoinMemberActive = 0;
const quint32 cJoinMemberInvited = 2;

} // namespace

CCore::SJoinRights CCore::joinRightsFor(CRightMap::ERightFlags offered, const QList<SJoinMember> &members,
    const QString &localUserName, const QString &formerGlobalUserID, bool hasAccessFile,
    quint32 accessFileRights)
{
    SJoinRights result;
    bool anyActive = false;
    const SJoinMember *invited = nullptr;
    for (const SJoinMember &member : members) {
        // Empty names and ids never match anything.
        const bool sameName = !localUserName.isEmpty() && !member.userName.isEmpty()
            && member.userName.compare(localUserName, Qt::CaseInsensitive) == 0;
        const bool sameID = !formerGlobalUserID.isEmpty() && !member.globalUserID.isEmpty()
            && member.globalUserID == formerGlobalUserID;
        if (member.status == cJoinMemberActive) {
            anyActive = true;
            if (sameName || sameID) {
                // Another device of a member: it keeps the rights the space already gives that member.
                result.rights = CRightMap::ERightFlags(QFlag(int(member.rights)));
                result.reason = eJoinExistingMember;
                return result;
            }
        } else if (member.status == cJoinMemberInvited && sameName && !invited) {
            invited = &member;
        }
    }
    if (!anyActive) {
        // Nobody there yet who could have invited: the first member takes what it was offered.
        result.rights = offered;
        result.reason = eJoinFirstMember;
        return result;
    }
    if (invited) {
        result.rights = offered & CRightMap::ERightFlags(QFlag(int(invited->rights)));
        result.reason = eJoinInvitedMember;
    } else if (hasAccessFile) {
        result.rights = offered & CRightMap::ERightFlags(QFlag(int(accessFileRights)));
        result.reason = eJoinAcceptedInvitation;
    } else {
        result.rights = CRightMap::ERightFlags();
        result.reason = eJoinNoInvitation;
    }
    return result;
}

CRightMap::ERightFlags CCore::localJoinRights(quint32 spaceID, const QString &globalSpaceID,
    CRightMap::ERightFlags offered, const QString &formerGlobalUserID)
{
    QList<SJoinMember> members;
    bool read = qvExceptionGuard(__FUNCTION__, "getUsersOfSpace", "Unkown exception.", [&] {
        QSqlQuery query(dataBase()->dbConnection().getConnection());
        query.prepare(QStringLiteral("SELECT UserName, GlobalID, UserType, UserStatus FROM tbl_user WHERE "
                                     "SpaceID = :joinSpaceID ORDER BY ID"));
        query.bindValue(QStringLiteral(":joinSpaceID"), spaceID);
        if (!dataBase()->executeQuery(query))
            throw std::runtime_error("the members of the space could not be read");
        while (query.next()) {
            SJoinMember member;
            member.userName = query.value(0).toString();
            member.globalUserID = globalIDText(query.value(1).toByteArray());
            member.rights = query.value(2).toUInt();
            member.status = query.value(3).toUInt();
            members << member;
        }
    });
    if (!read) {
        // Without the members nothing proves an invitation: join as a reader.
        QV_LOG_WARNING << "members of space" << spaceID << "unreadable - joining without rights";
        return CRightMap::ERightFlags();
    }

    // The invitation accepted on this device, as its access file keeps it.
    bool hasAccessFile = false;
    quint32 accessFileRights = 0;
    if (!globalSpaceID.isEmpty()) {
        CPSSManager accessFiles;
        QString path;
        if (accessFiles.loadInPSSFiles() && accessFiles.findPSSForSpace(globalSpaceID, path)) {
            for (const CPSSFile *file : accessFiles.files()) {
                if (file && file->m_FilePath == path) {
                    hasAccessFile = true;
                    accessFileRights = file->m_SpaceRights;
                    break;
                }
            }
        }
    }

    const SJoinRights decided = joinRightsFor(offered, members, QV2GlobalData()->getLocalUserName(),
        formerGlobalUserID, hasAccessFile, accessFileRights);
    if (decided.rights != offered)
        QV_LOG_WARNING << "join of space" << spaceID << "- rights" << int(offered) << "lowered to"
                       << int(decided.rights) << "(rule" << int(decided.reason) << ")";
    return decided.rights;
}

void CCore::onReadyToJoinSpace(quint32 space, CRightMap::ERightFlags rights, QString oldGlobID)
{
    QString globalSpaceID;
    if (!m_SpaceController || !m_SpaceController->getGlobalIDForSpace(space, globalSpaceID)) {
        // A notice for a space this device does not have: nothing to join.
        QV_LOG_WARNING << "ready to join an unknown space" << space;
        return;
    }
    const QMap<QString, QVariant> profile = CIniFileSettings::instance()->readUserProfile();
    const QString email = QV2GlobalData()->getLocalUserEmail();
    const CRightMap::ERightFlags granted = localJoinRights(space, globalSpaceID, rights, oldGlobID);

    handOverOwnEvent(createOwnJoinEvent(space, granted, oldGlobID, email));
    if (!profile.isEmpty())
        handOverOwnEvent(createOwnUserMetaDataBulkEvent(space, QLatin1String(cJoinProfileType), profile));
}

void CCore::onNotAllowedToJoinSpace(quint32 spaceID)
{
    CWatchDog::instance()->onAddIgnoreSpace(spaceID);
    emit doRemoveSpaceForPolling(spaceID);

    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QString spaceName;
    QString globalSpaceID;
    QString spacePath;
    if (!spaces->getSpaceNameForSpace(spaceID, spaceName)
        || !spaces->getGlobalIDForSpace(spaceID, globalSpaceID)
        || !spaces->getSpacePathForSpace(spaceID, spacePath)) {
        QV_LOG_WARNING << "Could not get Space-Information " << spaceID;
        return;
    }
    // An empty id would name no space's access file and no folder of its own.
    if (globalSpaceID.isEmpty() || spacePath.isEmpty()) {
        QV_LOG_CRITICAL << "Could not get Space-Information " << spaceID;
        return;
    }

    deletePSSFile(globalSpaceID);
    // The folder and the archive go; the server copy and the rows stay until the deleter reports.
    startSpaceDeleter(spaceID, spaceName, globalSpaceID, spacePath, true, true, false, false, false, true);
}
