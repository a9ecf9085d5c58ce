// Received metadata of other members: the values are stored under the member the event names,
// in the space of its global id, through the members tree's controller (stored first, then
// shown). Nothing is sent; the history is not touched.
#include "CCore.h"

#include "EventsAndMessages/CEventUserMetaData.h"
#include "EventsAndMessages/CEventUserMetaDataBulk.h"
#include "QV2Interfaces/ICoreViews.h"
#include "dbapi/CUserMetaEntry.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <algorithm>

namespace {

// The member rows' status values.
const int cMemberStatusActive = 0;
const int cMemberStatusKicked = 5;

} // namespace

quint32 CCore::receivedMetaMember(const QString &globalSpaceID, const QString &userName, quint32 &spaceID)
{
    // Empty ids name nothing, whatever rows carry an empty id.
    if (globalSpaceID.isEmpty() || userName.isEmpty() || !m_SpaceController)
        return 0;
    unsigned int localSpaceID = 0;
    if (!m_SpaceController->getSpaceIDByGlobalID(globalSpaceID, localSpaceID) || localSpaceID == 0)
        return 0;
    // Only the exact name is the member, and a kicked member no longer speaks in the space.
    unsigned int memberID = 0;
    if (!m_Views->memberIDByName(localSpaceID, userName, memberID))
        return 0;
    int status = cMemberStatusActive;
    if (!m_Views->memberStatus(memberID, status) || status == cMemberStatusKicked)
        return 0;
    spaceID = localSpaceID;
    return memberID;
}

void CCore::storeMemberMeta(quint32 spaceID, quint32 memberID, const QList<SMemberMetaValue> &values)
{
    // A failed write ends the store: the values after it stay unwritten, the event counts as taken.
    QList<CUserMetaEntry> records;
    for (const SMemberMetaValue &value : values) {
        CUserMetaEntry record;
        record.setSpaceID(spaceID);
        record.setUserID(memberID);
        record.setType(value.type);
        record.setName(value.name);
        record.setValue(value.value);
        records << record;
    }
    QList<CUserMetaEntry *> pointers;
    for (CUserMetaEntry &record : records)
        pointers << &record;
    bool stored = false;
    qvExceptionGuard(__FUNCTION__, "setUserMetaData", "Unkown exception.",
        [&] { stored = m_Views->memberSetMetaData(spaceID, memberID, pointers); });
    if (!stored) {
        QV_LOG_WARNING << "failed to store meta data of member" << memberID << "in space" << spaceID;
        // The views show what was stored before the failure.
        m_Views->memberShow(spaceID, memberID);
    }
}

bool CCore::updateUserMetaData(CEventUserMetaData *event)
{
    if (!event)
        return false;
    bool taken = false;
    qvExceptionGuard(__FUNCTION__, "updateUserMetaData failed.", "Unkown exception.", [&] {
        quint32 spaceID = 0;
        const quint32 memberID = receivedMetaMember(event->globalSpaceID, event->getUserName(), spaceID);
        if (memberID == 0 || event->type.isEmpty() || event->name.isEmpty())
            return;
        // An empty value is a deletion of that row.
        storeMemberMeta(spaceID, memberID, {{event->type, event->name, event->value}});
        taken = true;
    });
    return taken;
}

bool CCore::updateUserMetaDataBulk(CEventUserMetaDataBulk *event)
{
    if (!event)
        return false;
    bool taken = false;
    qvExceptionGuard(__FUNCTION__, "updateUserMetaDataBulk failed.", "Unkown exception.", [&] {
        quint32 spaceID = 0;
        const quint32 memberID = receivedMetaMember(event->globalSpaceID, event->getUserName(), spaceID);
        if (memberID == 0 || event->types.isEmpty() || event->names.isEmpty() || event->values.isEmpty())
            return;
        // Lists of unequal length: what lies past the shortest has no complete entry.
        const int count = std::min({event->types.size(), event->names.size(), event->values.size()});
        QList<SMemberMetaValue> values;
        for (int i = 0; i < count; ++i) {
            if (!event->types.at(i).isEmpty() && !event->names.at(i).isEmpty())
                values.append({event->types.at(i), event->names.at(i), event->values.at(i)});
        }
        storeMemberMeta(spaceID, memberID, values);
        taken = true;
    });
    return taken;
}
