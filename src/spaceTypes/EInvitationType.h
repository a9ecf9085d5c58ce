#pragma once

#include <QMetaType>

// Kinds of invitation messages; the numbers are the "Command" values of the
// invitation document and the Type column of tbl_invitation. The type is fixed to int
// because those numbers come from outside: a kind this program does not know must stay
// a valid value, to be refused where it is handled.
typedef enum _EInvitationType_ : int
{
    INV_TYPE_NONE = 0,
    INV_TYPE_INVITE = 1,
    INV_TYPE_DECLINE = 2,
    INV_TYPE_KICK = 3,
    INV_TYPE_SPACE_DELETED = 7,
    INV_TYPE_EMAIL_CHANGED = 9,
    INV_TYPE_INVITE_STOREFORWARD = 10,
    INV_TYPE_DEPOT_CHANGED = 11,
    INV_TYPE_DEPOT_FILE_ADD = 13,
    INV_TYPE_DEPOT_FILE_REMOVE = 14,
    INV_TYPE_INVITE_ENCRYPTED = 15
} EInvitationType;

Q_DECLARE_METATYPE(EInvitationType)
