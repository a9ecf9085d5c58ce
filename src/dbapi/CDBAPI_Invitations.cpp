// Invitations to spaces, as the registration server delivered them.
#include "CDBAPI.h"

#include "IniFile/CGlobalData.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "threading/LogMessageTemplate.h"

namespace {
// Declines are kept when another invitation to the same space arrives.
const unsigned int cKeptInvitationType = 2;
// Marks a stored text encrypted for the local user; older rows without it are plain.
const char cSealedInvitationMark[] = "qvsealed1:";

// Texts that carry a space key or depot credentials are kept encrypted.
bool invitationTextHasSecrets(const QString &text)
{
    for (const char *tag : {"<SpaceKey>", "<SpaceURL>", "<DepotPassword>", "<DepotUserName>"}) {
        if (text.contains(QLatin1String(tag)))
            return true;
    }
    return false;
}

// Sealing and opening both build their crypter here, so user name, pass phrase, cipher, mode and
// padding agree on both sides. Rows already stored depend on these settings: a change here needs a
// new mark and a way to read the old rows.
CUserSpecificDataCrypter invitationCrypter(const QString &userName)
{
    return CUserSpecificDataCrypter(userName, QV2GlobalData()->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
}

// Text without one of the secret tags comes back unchanged; other text becomes the mark followed
// by the cipher bytes in hex. Cipher bytes 0A FF, for instance, are stored as "qvsealed1:0aff".
// Hex keeps the value plain ASCII, so the Latin-1 conversions here and in openInvitationText lose
// nothing.
QString sealInvitationText(const QString &text)
{
    const QString userName = QV2GlobalData()->getLocalUserName();
    if (!invitationTextHasSecrets(text))
        return text;
    QByteArray sealed;
    if (userName.isEmpty() || !invitationCrypter(userName).encrypt(text.toUtf8(), sealed)
        || sealed.isEmpty()) {
        // Never stored in the clear: without the user's key the text is not taken.
        QV_LOG_CRITICAL << "invitation text could not be encrypted for the local user: not stored";
        // The null string is the refusal signal that insertInvitation looks for.
        return QString();
    }
    return QString::fromLatin1(cSealedInvitationMark) + QString::fromLatin1(sealed.toHex());
}

// Reverses sealInvitationText: the mark is cut off, the hex decoded and the bytes decrypted. A
// value without the mark is handed back as the same variant, so a NULL stays NULL.
QVariant openInvitationText(const QVariant &stored)
{
    const QString text = stored.toString();
    const QString mark = QString::fromLatin1(cSealedInvitationMark);
    if (!text.startsWith(mark))
        return stored;
    QByteArray plain;
    const QString userName = QV2GlobalData()->getLocalUserName();
    if (userName.isEmpty()
        || !invitationCrypter(userName).decrypt(
            QByteArray::fromHex(text.mid(mark.size()).toLatin1()), plain)) {
        QV_LOG_CRITICAL << "invitation text could not be decrypted for the local user";
        // An empty text takes the place of the unreadable one, so the invitation still shows up in
        // getAllInvitations and the sealed form does not reach the caller.
        return QVariant(QString());
    }
    return QVariant(QString::fromUtf8(plain));
}
} // namespace

bool CDBAPI::insertInvitation(unsigned int serverMessageID, QString regServerName, QString messageText,
    unsigned int type, QString spaceName, QString inviter, QString globalID, QDateTime time, unsigned int &id)
{
    const QString stored = sealInvitationText(messageText);
    // An empty message is legitimate and is stored as it is; only an empty result for a non-empty
    // message means that sealing failed. This check comes before the transaction, so the earlier
    // invitation is still untouched then.
    if (stored.isEmpty() && !messageText.isEmpty())
        return false;
    // The replacement and the new row go together: a failed insert must not
    // leave the space without the invitation it had.
    return inTransaction([&] {
        QSqlQuery &remove = getPreparedDeleteInvitationByGlobalSpaceID();
        remove.bindValue(QStringLiteral(":iGlobalID"), globalID);
        remove.bindValue(QStringLiteral(":iType"), cKeptInvitationType);
        executeQuery(remove);

        // A new invitation starts with the same value as its creation time and its hold time;
        // updateInvitationSetPutOnHold moves only the latter.
        const QVariant at = CQDateTimeConverter::toDataBaseDateTime(time);
        QSqlQuery &insert = getPreparedInsertInvitation();
        insert.bindValue(QStringLiteral(":iServerMessageID"), serverMessageID);
        insert.bindValue(QStringLiteral(":iRegServerName"), regServerName);
        insert.bindValue(QStringLiteral(":iMessageText"), stored);
        insert.bindValue(QStringLiteral(":iType"), type);
        insert.bindValue(QStringLiteral(":iSpaceName"), spaceName);
        insert.bindValue(QStringLiteral(":iInviter"), inviter);
        insert.bindValue(QStringLiteral(":iGlobalID"), globalID);
        insert.bindValue(QStringLiteral(":iPutOnHold"), at);
        insert.bindValue(QStringLiteral(":iCreated"), at);
        executeQuery(insert);
        // The new key is read from the insert query inside the transaction, and its result decides
        // what the body returns.
        return m_Connection.getLastInsertID(insert, id);
    });
}

bool CDBAPI::deleteInvitation(unsigned int id)
{
    QSqlQuery &q = getPreparedDeleteInvitation();
    q.bindValue(QStringLiteral(":iID"), id);
    executeQuery(q);
    // This method has no false result of its own: a row count other than one is left to
    // requireRowsAffected.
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
    // With no invitations stored the result is false and the caller's list keeps its old content.
    // If rows exist but the type filter passes none, the result is true with an empty list.
    if (!q.first())
        return false;
    // Only the pointers are dropped here; entries from an earlier call are not deleted.
    invitations.clear();
    do {
        const EInvitationType type = CInvitationEntry::typeOf(CInvitationEntry::variantOfNumber(q.value(3)));
        // In a do-while loop, continue jumps to the q.next() condition, so a skipped row still
        // advances the query. An empty filter lets each type through, and filtering first spares
        // the decryption of unwanted texts.
        if (!types.isEmpty() && !types.contains(type))
            continue;
        // The entry is allocated for the caller, who has to delete it.
        auto *entry = new CInvitationEntry();
        entry->setVariantID(q.value(0));
        entry->setVariantServerMessageID(q.value(1));
        entry->setVariantMessageText(openInvitationText(q.value(2)));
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
