/*
 * Creates and copies the invitation record that travels as a guarded event; copyEvent duplicates
 * it through the copy constructor, so whatever that constructor omits is missing in the copy.
 */
#include "InvitationInfo.h"

#include <new>

// Numbers and flags need a start value; strings and the map start empty by themselves.
InvitationInfo::InvitationInfo()
    : invitationID(0)
    , invitationType(0)
    , serverMessageID(0)
    , metadataOnly(false)
    , currentVersionsOnly(false)
{
}

// A new field has to be added here by hand.
InvitationInfo::InvitationInfo(const InvitationInfo &other)
    : IGuardedEmit(other)
    , invitationID(other.invitationID)
    , spaceName(other.spaceName)
    , globalSpaceID(other.globalSpaceID)
    , inviterName(other.inviterName)
    , inviterRegServer(other.inviterRegServer)
    , invitationType(other.invitationType)
    , invitationText(other.invitationText)
    , serverMessageID(other.serverMessageID)
    , spaceFolder(other.spaceFolder)
    , metadataOnly(other.metadataOnly)
    , profileValues(other.profileValues)
    , currentVersionsOnly(other.currentVersionsOnly)
{
}

InvitationInfo::~InvitationInfo() = default;

// Gives null when memory runs out, instead of throwing.
IGuardedEmit *InvitationInfo::copyEvent()
{
    return new (std::nothrow) InvitationInfo(*this);
}
