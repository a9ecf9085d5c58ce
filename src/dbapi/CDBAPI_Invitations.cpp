// Invitations to spaces, as the registration server delivered them.
#include "CDBAPI.h"

namespace {
// Declines are kept when another invitation to the same space arrives.
const unsigned int cKeptInvitationType = 2;
} // namespace

bool CDBAPI::insertInvitation(unsigned int serverMessageID, QString regServerName, QString messageText,
    unsigned int type, QString spaceName, QString inviter, QString globalID, QDateTime time, unsigned int &id)
{
    // The replacement and the new row go together: a failed insert must not
    // leave the space without the invitation it had.
    return inTransaction([&] {
        QSqlQuery &remove = getPreparedDeleteInvitationByGlobalSpaceID();
        remove.bindValue(QStringLiteral(":iGlobalID"), globalID);
        remove.bindValue(QStringLiteral(":iType"), cKeptInvitationType);
        executeQuery(remove);

        const QVariant at = CQDateTimeConverter::toDataBaseDateTime(time);
        QSqlQuery &insert = getPreparedInsertInvitation();
        insert.bindValue(QStringLiteral(":iServerMessageID"), serverMessageID);
        insert.bindValue(QStringLiteral(":iRegServerName"), regServerName);
        insert.bindValue(QStringLiteral(":iMessageText"), messageText);
        insert.bindValue(QStringLiteral(":iType"), type);
        insert.bindValue(QStringLiteral(":iSpaceName"), spaceName);
        insert.bindValue(QStringLiteral(":iInviter"), inviter);
        insert.bindValue(QStringLiteral(":iGlobalID"), globalID);
        insert.bindValue(QStringLiteral(":iPutOnHold"), at);
        insert.bindValue(QStringLiteral(":iCreated"), at);
        executeQuery(insert);
        return m_Connection.getLastInsertID(insert, id);
    });
}

bool CDBAPI::deleteInvitation(unsigned int id)
{
    QSqlQuery &q = getPreparedDeleteInvitation();
    q.bindValue(QStringLiteral(":iID"), id);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__);
    return true;
}

bool CDBAPI::updateInvitationSetPutOnHold(unsigned int id, QDateTime putOnHold)
{
    QSqlQuery &q = getPreparedUpdateInvitationSetPutOnHold();
    q.bindValue(QStringLiteral(":iPutOnHold"), CQDateTimeConverter::toDataBaseDateTime(putOnHold));
    q.bindValue(QStringLiteral(":iID"), id);
    executeQuery(q);
    requireRowsAffected(q, CDBConnection::eExactlyOneRow, __func__);
    return true;
}

bool CDBAPI::getAllInvitations(QList<CInvitationEntry *> &invitations, QList<_EInvitationType_> types)
{
    QSqlQuery &q = getPreparedGetInvitation();
    executeQuery(q);
    if (!q.first())
        return false;
    invitations.clear();
    do {
        const EInvitationType type = CInvitationEntry::typeOf(CInvitationEntry::variantOfNumber(q.value(3)));
        if (!types.isEmpty() && !types.contains(type))
            continue;
        auto *entry = new CInvitationEntry();
        entry->setVariantID(q.value(0));
        entry->setVariantServerMessageID(q.value(1));
        entry->setVariantMessageText(q.value(2));
        entry->setVariantType(q.value(3));
        entry->setVariantSpaceName(q.value(4));
        entry->setVariantCreated(q.value(5));
        entry->setVariantGlobalID(q.value(6));
        entry->setVariantInviter(q.value(7));
        entry->setVariantRegServerName(q.value(8));
        invitations.append(entry);
    } while (q.next());
    return true;
}
