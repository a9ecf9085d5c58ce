#include "CMemberKickTargets.h"

#include "QV2DataModules/CUserModelController.h"
#include "dbapi/CUserEntry.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <algorithm>

namespace {

// Active (0) and the three kinds of members who never became active (1 to 3); members who left
// or were removed are not removed again.
bool removableStatus(int status)
{
    return status >= 0 && status <= 3;
}

} // namespace

QList<SMemberKickTarget> memberKickTargets(const QString &userName)
{
    QList<SMemberKickTarget> targets;
    if (userName.isEmpty())
        return targets;
    const CExternalUserModelController &members = *CExternalUserModelController::instance();
    const CExternalSpaceController &spaces = *CSingleton<CExternalSpaceController>::instance();
    QList<unsigned int> spaceIDs;
    members.getNotLeftSpaceAdressesByUser(userName, spaceIDs);
    for (unsigned int spaceID : qAsConst(spaceIDs)) {
        QFlags<CRightMap::ERightFlag> rights;
        if (!spaces.getLocalUserRights(spaceID, rights) || !rights.testFlag(CRightMap::RIGHT_DELETE_MEMBERS))
            continue;
        CUserEntry member;
        if (!members.getUserDataByID(spaceID, userName, member) || member.getID() == 0)
            continue;
        if (member.getIsLocalUser() || !removableStatus(member.getUserStatus()))
            continue;
        unsigned int owner = 0;
        if (spaces.getSpaceOwner(spaceID, owner) && owner == member.getID())
            continue;
        SMemberKickTarget target;
        target.spaceID = spaceID;
        target.userID = member.getID();
        if (!spaces.getSpaceNameForSpace(spaceID, target.spaceName))
            continue;
        if (std::none_of(targets.cbegin(), targets.cend(),
                [spaceID](const SMemberKickTarget &t) { return t.spaceID == spaceID; }))
            targets << target;
    }
    std::sort(targets.begin(), targets.end(), [](const SMemberKickTarget &a, const SMemberKickTarget &b) {
        return a.spaceName.localeAwareCompare(b.spaceName) < 0;
    });
    return targets;
}
