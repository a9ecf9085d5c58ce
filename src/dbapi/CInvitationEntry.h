#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"
#include "spaceTypes/EInvitationType.h"

// The Type value holds an EInvitationType, registered as the meta type
// "EInvitationType"; the table stores its number. Null is an invalid variant.
#define QV_DB_INIT_InvitationType QVariant()
#define QV_DB_ACCESS_InvitationType(Name)                                                                    \
    EInvitationType get##Name() const                                                                        \
    {                                                                                                        \
        return CInvitationEntry::typeOf(m_##Name);                                                           \
    }                                                                                                        \
    void set##Name(EInvitationType value)                                                                    \
    {                                                                                                        \
        m_##Name = CInvitationEntry::variantOf(value);                                                       \
    }                                                                                                        \
    /* The number to bind; NULL when the value is null. */                                                   \
    QVariant get##Name##Number() const                                                                       \
    {                                                                                                        \
        return CInvitationEntry::numberOf(m_##Name);                                                         \
    }
#define QV_DB_SETVARIANT_InvitationType(Name)                                                                \
    void setVariant##Name(const QVariant &value)                                                             \
    {                                                                                                        \
        m_##Name = CInvitationEntry::variantOfNumber(value);                                                 \
    }

// One row of tbl_invitation: a received invitation message.
// clang-format off
#define QV_CINVITATIONENTRY_VALUES(F)                                                                        \
    F(ID, UInt) F(ServerMessageID, UInt) F(Type, InvitationType) F(Created, DateTime) F(PutOnHold, DateTime) \
    F(GlobalID, Text) F(RegServerName, Text) F(SpaceName, Text) F(Inviter, Text) F(MessageText, Text)
// clang-format on

class CInvitationEntry : public Policy::SafeCloneable<CInvitationEntry, CDBEntry>
{
public:
    // The meta type id of EInvitationType, registered on first use.
    static int invitationTypeMetaTypeId();
    static EInvitationType typeOf(const QVariant &value);
    static QVariant variantOf(EInvitationType type);
    // A stored number as the value; NULL (or no number) gives null.
    static QVariant variantOfNumber(const QVariant &number);
    static QVariant numberOf(const QVariant &value);

    QV_DB_RECORD_VALUES(QV_CINVITATIONENTRY_VALUES)
};
