#include "CInvitationEntry.h"

int CInvitationEntry::invitationTypeMetaTypeId()
{
    static const int id = qRegisterMetaType<EInvitationType>("EInvitationType");
    return id;
}

EInvitationType CInvitationEntry::typeOf(const QVariant &value)
{
    if (value.userType() != invitationTypeMetaTypeId())
        return INV_TYPE_NONE;
    return *static_cast<const EInvitationType *>(value.constData());
}

QVariant CInvitationEntry::variantOf(EInvitationType type)
{
    return QVariant(invitationTypeMetaTypeId(), &type);
}

QVariant CInvitationEntry::variantOfNumber(const QVariant &number)
{
    if (!number.isValid() || number.isNull())
        return QVariant();
    bool ok = false;
    const uint value = number.toUInt(&ok);
    if (!ok)
        return QVariant();
    return variantOf(EInvitationType(value));
}

QVariant CInvitationEntry::numberOf(const QVariant &value)
{
    if (value.userType() != invitationTypeMetaTypeId())
        return QVariant(QVariant::UInt);
    return QVariant(uint(typeOf(value)));
}
