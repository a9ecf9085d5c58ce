#pragma once

#include "spaceTypes/CRightMap.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// The membership gate of a space that the local user is joining: it follows the member events
// of the space's log that name the local user, so that the user marker with the space's marker
// id can tell whether the user is a member now (and with which rights and old global user id).
// A plain value, kept per space by the download listener.
class CSpaceEntryBuffer
{
public:
    CSpaceEntryBuffer();
    CSpaceEntryBuffer(const CSpaceEntryBuffer &other);
    CSpaceEntryBuffer(const QByteArray &markerID, const QString &userName, const QString &regServerName);
    CSpaceEntryBuffer &operator=(const CSpaceEntryBuffer &other);

    // Changes nothing unless `userName` is the buffer's user (letter case ignored); clearing the
    // kick wins over setting it.
    void update(const QString &userName, CRightMap::ERightFlags rights, const QByteArray &userMarker,
        bool setKicked, bool clearKicked);
    void handleInvitation(const QString &userName, CRightMap::ERightFlags rights);
    // The member id of a join is taken only from the buffer's own account: the same user name on
    // another registration server is another person.
    void handleUserJoined(
        const QString &userName, const QString &regServerName, const QByteArray &userMarker);
    void handleUserKickedMessage(const QString &userName);
    void handleRightsChanged(const QString &userName, CRightMap::ERightFlags rights);
    // Writes the verdict (rights when any were seen, allowed, user marker) and answers whether
    // `markerID` is the awaited one, byte for byte.
    bool handleMarkerMessage(const QByteArray &markerID, CRightMap::ERightFlags &rights, bool &allowed,
        QByteArray &userMarker) const;

    QByteArray markerID() const { return m_MarkerID; }
    bool kicked() const { return m_Kicked; }
    CRightMap::ERightFlags rights() const { return m_Rights; }
    QByteArray userMarker() const { return m_UserMarker; }
    QString userName() const { return m_UserName; }

    // The joins decided in this process: true joined, false refused (kicked).
    static bool joined(quint32 spaceID);
    static bool hasBeenKicked(quint32 spaceID);
    static void addToJoined(quint32 spaceID);
    static void addToHasBeenKicked(quint32 spaceID);
    // For a package rolled back: puts the space's record back as it was (absent when `had` is false).
    static void restoreFinishedJoin(quint32 spaceID, bool had, bool value);
    static bool finishedJoin(quint32 spaceID, bool &value);

private:
    QByteArray m_MarkerID;
    bool m_Kicked;
    CRightMap::ERightFlags m_Rights;
    QByteArray m_UserMarker;
    QString m_UserName;
    QString m_RegServerName;

    static QMap<quint32, bool> m_FinishedJoins;
};
