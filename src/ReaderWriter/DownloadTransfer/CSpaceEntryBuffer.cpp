/*
 * Folds a space's member events into one verdict about one user. The handlers all go through
 * update(), which ignores other names, and handleMarkerMessage reads the result without changing
 * it. Each event overwrites what the one before left, so they must be fed in log order. A static
 * map, shared by all buffers, keeps how joins ended.
 */
#include "CSpaceEntryBuffer.h"

QMap<quint32, bool> CSpaceEntryBuffer::m_FinishedJoins;

CSpaceEntryBuffer::CSpaceEntryBuffer()
    : m_Kicked(false)
    , m_Rights(CRightMap::ERightFlags())
{
}

CSpaceEntryBuffer::CSpaceEntryBuffer(const CSpaceEntryBuffer &other) = default;

CSpaceEntryBuffer::CSpaceEntryBuffer(
    const QByteArray &markerID, const QString &userName, const QString &regServerName)
    : m_MarkerID(markerID)
    , m_Kicked(false)
    , m_Rights(CRightMap::ERightFlags())
    , m_UserName(userName)
    , m_RegServerName(regServerName)
{
}

CSpaceEntryBuffer &CSpaceEntryBuffer::operator=(const CSpaceEntryBuffer &other) = default;

void CSpaceEntryBuffer::update(const QString &userName, CRightMap::ERightFlags rights,
    const QByteArray &userMarker, bool setKicked, bool clearKicked)
{
    if (userName.compare(m_UserName, Qt::CaseInsensitive) != 0)
        return;
    if (setKicked)
        m_Kicked = true;
    if (clearKicked)
        m_Kicked = false;
    // Written on every call, so a handler passes the current member back for whatever its event
    // does not change.
    m_Rights = rights;
    m_UserMarker = userMarker;
}

void CSpaceEntryBuffer::handleInvitation(const QString &userName, CRightMap::ERightFlags rights)
{
    update(userName, rights, m_UserMarker, false, true);
}

void CSpaceEntryBuffer::handleUserJoined(
    const QString &userName, const QString &regServerName, const QByteArray &userMarker)
{
    // A join from another server leaves a kick in force.
    if (regServerName.compare(m_RegServerName, Qt::CaseInsensitive) != 0)
        return;
    update(userName, m_Rights, userMarker, false, true);
}

void CSpaceEntryBuffer::handleUserKickedMessage(const QString &userName)
{
    update(userName, m_Rights, m_UserMarker, true, false);
}

void CSpaceEntryBuffer::handleRightsChanged(const QString &userName, CRightMap::ERightFlags rights)
{
    update(userName, rights, m_UserMarker, false, false);
}

bool CSpaceEntryBuffer::handleMarkerMessage(
    const QByteArray &markerID, CRightMap::ERightFlags &rights, bool &allowed, QByteArray &userMarker) const
{
    // Without rights seen, the caller's own value stays. The outputs are written even when the
    // marker id does not match, so use them only on true.
    if (m_Rights != CRightMap::ERightFlags())
        rights = m_Rights;
    allowed = !m_Kicked;
    userMarker = m_UserMarker;
    return markerID == m_MarkerID;
}

bool CSpaceEntryBuffer::joined(quint32 spaceID)
{
    return m_FinishedJoins.value(spaceID, false);
}

bool CSpaceEntryBuffer::hasBeenKicked(quint32 spaceID)
{
    // value() answers false for an unknown space too; without contains() an undecided join would
    // read as kicked.
    return m_FinishedJoins.contains(spaceID) && !m_FinishedJoins.value(spaceID);
}

void CSpaceEntryBuffer::addToJoined(quint32 spaceID)
{
    m_FinishedJoins.insert(spaceID, true);
}

void CSpaceEntryBuffer::addToHasBeenKicked(quint32 spaceID)
{
    m_FinishedJoins.insert(spaceID, false);
}

void CSpaceEntryBuffer::restoreFinishedJoin(quint32 spaceID, bool had, bool value)
{
    // Takes what finishedJoin() returned and wrote before the package was applied.
    if (had)
        m_FinishedJoins.insert(spaceID, value);
    else
        m_FinishedJoins.remove(spaceID);
}

bool CSpaceEntryBuffer::finishedJoin(quint32 spaceID, bool &value)
{
    const auto it = m_FinishedJoins.constFind(spaceID);
    if (it == m_FinishedJoins.constEnd())
        return false;
    value = it.value();
    return true;
}
