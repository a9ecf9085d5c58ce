#pragma once

#include "spaceTypes/CRightMap.h"

#include <QByteArray>
#include <QList>
#include <QString>

class AEvent;
class CDBAPI;

// Who may say what in a space: the checks on the creator of a member or space event that another
// device sent. The download listener applies them when it stores a received event and the core
// again when it applies one, each with the member rows it sees at that moment.
//
// What stays open: the creator id is the device id written inside the message, which any holder
// of the space key can write; these checks bind an event to a member's rights, not to a device.
class CMemberEventTrust
{
public:
    // A member row of a space, as the checks need it.
    struct SMember
    {
        bool known = false;
        unsigned int userID = 0;
        unsigned int userStatus = 0;
        // The device the member was found by (0 when found by its global user id).
        unsigned int deviceStatus = 0;
        CRightMap::ERightFlags rights;
        QByteArray globalUserID;
        QString userName;
        QString regServerName;
    };

    // Member and device states that no longer speak for the space.
    static const unsigned int cStatusDeclined = 3;
    static const unsigned int cStatusLeft = 4;
    static const unsigned int cStatusKicked = 5;
    // The creator type of the user's own actions in this program; never valid from another device.
    static const unsigned char cCreatorTypeGui = 6;
    // The rights of the administrator role.
    static const unsigned int cAdministrator = 2047;
    // Status of an incoming row whose creator is not (yet) a device of a member: stored, not
    // applied, until a join makes the device known (see CDownLoadMessageListener_Held.cpp).
    static const unsigned int cEventInHeldForJoin = 8;

    // The member whose device `creatorID` is in the space (an active row first); an empty id
    // names no device.
    static SMember creatorInSpace(CDBAPI *db, quint32 spaceID, const QString &creatorID);
    // The member of the space with that global user id; an empty id names no member.
    static SMember memberByGlobalID(CDBAPI *db, quint32 spaceID, const QString &globalUserID);
    // Whether a member of that global id (not empty) or that user name is in the space and has not
    // declined, left or been removed: a member's new device may announce itself.
    static bool memberNamedInSpace(
        CDBAPI *db, quint32 spaceID, const QString &globalUserID, const QString &userName);

    // The space's members in state 0 of exactly that type (all members when type is 0).
    static int activeMembers(CDBAPI *db, quint32 spaceID, unsigned int type = 0);
    // The open invitation (state 1 or 2) of that user name in the space; an empty name names none.
    static SMember invitedMember(CDBAPI *db, quint32 spaceID, const QString &userName);
    // The space's active members holding every flag of `rights`.
    static QList<SMember> activeMembersWithRights(CDBAPI *db, quint32 spaceID, CRightMap::ERightFlags rights);

    // Whether an event of that creator device waits in the space's incoming table: a new
    // device's join stored but not yet applied, so that what the device sends after it is kept
    // for the core, which applies it once the join is. Rows held back for a join do not count.
    // An empty id has none.
    // With `held`, whether one of its events is held back for its join instead.
    static bool hasStoredEventFrom(CDBAPI *db, quint32 spaceID, const QString &creatorID, bool held = false);

    // Whether the member still speaks for the space: it has neither declined, left nor been
    // removed, nor has the device it was found by.
    static bool speaksForSpace(const SMember &member);
    // Whether the member or the device it was found by was removed from the space: nothing it
    // sends is taken, now or after a join.
    static bool isRemoved(const SMember &member);
    // The classes of member and space events that the core applies (and the marker of a join).
    static bool isMemberEventClass(unsigned char classTypeID);
    // The right a member needs to make an event of the class (none: any member may).
    static CRightMap::ERightFlags rightNeeded(unsigned char classTypeID);
    // Why a known creator may not have made the event ("" when it may): its member's state, the
    // right the class needs (a removal of the creator's own member needs none, a space version
    // the administrator role), a join only for the creating device itself, and leave and
    // metadata events only about the creator's own member.
    static QString refusalByCreator(AEvent *event, const QString &creatorID, const SMember &creator);
};
