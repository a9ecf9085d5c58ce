/*
 * Decides, for a space with a non-zero sync state, whether this user may join it.
 * createSpaceEntryBuffer sets up an entry buffer from the space's marker, handleMessage feeds it
 * member events, and checkSpaceBufferAllowedToJoin takes the verdict when a marker arrives,
 * reports it after the commit and removes the buffer. While a buffer exists, refusalOf lets
 * routable events through without looking up their creator.
 */
#include "CDownLoadMessageListener.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"

bool CDownLoadMessageListener::createSpaceEntryBuffer(quint32 spaceID)
{
    unsigned int syncState = 0;
    if (!CExternalSpaceController::instance()->getSpaceSyncStateForSpace(spaceID, syncState)) {
        // The space went meanwhile.
        QV_LOG_WARNING << "getSpaceSyncStateForSpace failed" << spaceID;
        return false;
    }
    // State 0 needs no gate: true comes back without a buffer, so the result does not tell that
    // one exists.
    if (syncState == 0)
        return true;
    if (m_SpaceEntryBuffers.contains(spaceID))
        return true;
    const QString markerID = dataBase()->getSpaceMarkerID(spaceID);
    if (markerID.isEmpty()) {
        QV_LOG_WARNING << "no MarkerID found for space" << spaceID;
        if (CSpaceEntryBuffer::hasBeenKicked(spaceID)) {
            QV_LOG_DEBUG << "looks like we've got an event from an already kicked space.";
            return false;
        }
        if (CSpaceEntryBuffer::joined(spaceID)) {
            QV_LOG_DEBUG << "looks like we've got an event from an already joined space.";
            return true;
        }
        QV_LOG_CRITICAL << "unknown space";
        return true;
    }
    QV_LOG_DEBUG << "creating spaceEntryBuffer for space" << spaceID;
    m_SpaceEntryBuffers.insert(spaceID,
        CSpaceEntryBuffer(
            markerID.toLatin1(), QV2GlobalData()->getLocalUserName(), QV2GlobalData()->getRegServerName()));
    return true;
}

void CDownLoadMessageListener::checkSpaceBufferAllowedToJoin(
    quint32 spaceID, CRightMap::ERightFlags rights, const QByteArray &markerID)
{
    const auto it = m_SpaceEntryBuffers.constFind(spaceID);
    if (it == m_SpaceEntryBuffers.constEnd())
        return;
    bool allowed = false;
    QByteArray userMarker;
    if (!it.value().handleMarkerMessage(markerID, rights, allowed, userMarker))
        return;
    if (allowed) {
        CSpaceEntryBuffer::addToJoined(spaceID);
        // Cut at the first zero byte: "ab\0\0" gives "ab", and a marker without one is used whole.
        const int zero = userMarker.indexOf('\0');
        const QString oldGlobalUserID = QString::fromLatin1(zero < 0 ? userMarker : userMarker.left(zero));
        emitAfterCommit([this, spaceID, rights, oldGlobalUserID]() {
            emit doReadyToJoinSpace(spaceID, rights, oldGlobalUserID);
        });
    } else {
        CSpaceEntryBuffer::addToHasBeenKicked(spaceID);
        emitAfterCommit([this, spaceID]() { emit doSpaceNotAllowedToJoin(spaceID); });
    }
    // Only after the last use of the iterator. From here on refusalOf checks the creators of this
    // space's events again.
    m_SpaceEntryBuffers.remove(spaceID);
}
