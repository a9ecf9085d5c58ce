// Member notices (space deleted, depot data changed, kicks and revocations), answers to
// received invitations, the e-mail change and the notification e-mail job.

#include "CInvitationSender.h"

#include "InvitationGuard.h"

#include "IniFile/CGlobalData.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBNotificationMessageEntry.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

namespace {

// The registration server whose qualified names the notification text shows bare.
const char cNoticeMasterServer[] = "QuorvexMaster";

} // namespace

void CInvitationSender::jobSendSpaceDeleted(
    QString userWithRegServer, quint32 spaceID, QString SpaceName, QString GlobalSpaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (isTerminated())
        return;
    if (QV2GlobalData()->isLocalAccount()) {
        QV_LOG_DEBUG << "space deletion not announced through a registration server (local account)";
        return;
    }
    const QString clientVersion = QV2GlobalData()->getProgramVersion();
    QString hash;
    getSpaceHash(GlobalSpaceID, userWithRegServer, hash);
    QString document;
    if (createSpaceDeletedMessage(spaceID, document, SpaceName, GlobalSpaceID))
        client()->invite(m_DeviceID, m_PasswordMD5, userWithRegServer, document, clientVersion, hash);
}

void CInvitationSender::jobSendDepotDataChanged(quint32 userID, quint32 spaceID, quint32 depotType,
    QString spaceURL, QString username, QString password, CNetworkSettings::TAuthentication authentication,
    quint32 logPageSize)
{
    QMutexLocker locker(&m_Mutex);
    if (isTerminated())
        return;
    CGlobalData *data = QV2GlobalData();
    // A local account has no device at a registration server to send the notice from: nothing is
    // asked, and the person, who changed the depot in its dialog, is told of no failed sending.
    if (data->isLocalAccount()) {
        QV_LOG_DEBUG << "depot data notice not sent: a local account has no registration server";
        return;
    }
    const QString clientVersion = data->getProgramVersion();
    QString document;
    QString memberName, memberServer;
    bool delivered = false;
    if (createDepotDataChangedMessage(
            spaceID, depotType, spaceURL, username, password, authentication, logPageSize, document)) {
        QString memberGlobalID, spaceGlobalID;
        bool found = false;
        // A failed look-up is a notice that did not go, reported as such.
        invitationGuarded("getUserInfoBySpaceIDAndUserID failed.", [&] {
            found = dataBase()->getUserInfoBySpaceIDAndUserID(
                spaceID, userID, memberName, memberServer, memberGlobalID, spaceGlobalID);
        });
        // The look-up answers true for a member it did not find: no name, nobody to tell.
        found = found && !memberName.isEmpty();
        if (found) {
            const QString recipient = memberName + data->getRegServerUsernameDivider() + memberServer;
            QV_LOG_DEBUG << "depot data notice for" << QStringLiteral("\"%1\"").arg(recipient);
            QString hash;
            getSpaceHash(spaceGlobalID, memberName, hash);
            delivered
                = client()->invite(m_DeviceID, m_PasswordMD5, recipient, document, clientVersion, hash) == 0;
        } else {
            memberName.clear();
            memberServer.clear();
        }
    }
    const QString text = delivered ? tr("Sending Depot Data to User: %1 succeeded.")
                                   : tr("Sending Depot Data to User: %1 failed.");
    emit doSendInvitationResult(delivered, INV_TYPE_DEPOT_CHANGED, memberName, QString(), spaceID,
        CRightMap::ERightFlags(), memberServer, userID, text.arg(memberName));
}

void CInvitationSender::jobSendUserKicked(CInvitationData invitationData, bool revokeInvitation)
{
    QMutexLocker locker(&m_Mutex);
    if (isTerminated())
        return;
    if (invitationData.getMemberCount() != 1)
        return;
    CGlobalData *data = QV2GlobalData();
    const QString divider = data->getRegServerUsernameDivider();
    const QString clientVersion = data->getProgramVersion();
    const CMemberInviteDataWrapper &member = invitationData.getMemberAt(0);
    const QString name = member.getUserName();
    bool success = false;
    QString text;

    // A local account has no registration server: no invitation of it waits there to be revoked and
    // no member learns of the removal from there. The removal stands on the space's own log, which
    // the result below has written.
    if (data->isLocalAccount()) {
        if (revokeInvitation && name == data->getLocalUserName())
            return;
        QV_LOG_DEBUG << "member removed without a registration server notice (local account)";
        text = revokeInvitation ? tr("Revoke invitation for User: %1 succeeded.")
                                : tr("Kicking User: %1 succeeded.");
        emit doSendInvitationResult(true, INV_TYPE_KICK, name, QString(), invitationData.getLocalSpaceID(),
            CRightMap::ERightFlags(), member.getRegServerName(), member.getLocalUserID(), text.arg(name));
        return;
    }

    if (revokeInvitation) {
        QString recipient;
        bool ownSpace = false;
        if (name.contains(QLatin1Char('@'))) {
            recipient = name;
        } else {
            ownSpace = name == data->getLocalUserName();
            recipient = name + divider + member.getRegServerName();
        }
        QString hash;
        getSpaceHash(invitationData.getGlobalSpaceID(), recipient, hash);
        const int result
            = client()->revoke(m_DeviceID, m_PasswordMD5, recipient, clientVersion, hash, ownSpace);
        if (ownSpace)
            return;
        success = result > 0;
        text = success
            ? tr("Revoke invitation for User: %1 succeeded.")
            : tr("Revoke invitation for: %1 failed. Invitation might be already downloaded. Please kick "
                 "the user after he appears in the space!");
    } else {
        QString document;
        // A kick that was not sent is not reported as done.
        if (createUserKickMessage(invitationData, document)) {
            const QString recipient = name + divider + member.getRegServerName();
            QString hash;
            getSpaceHash(invitationData.getGlobalSpaceID(), recipient, hash);
            success
                = client()->invite(m_DeviceID, m_PasswordMD5, recipient, document, clientVersion, hash) == 0;
        }
        text = success ? tr("Kicking User: %1 succeeded.") : tr("Kicking User: %1 failed.");
    }
    emit doSendInvitationResult(success, INV_TYPE_KICK, name, QString(), invitationData.getLocalSpaceID(),
        CRightMap::ERightFlags(), member.getRegServerName(), member.getLocalUserID(), text.arg(name));
}

// ---- answers, deletion and the e-mail change --------------------------------------------

void CInvitationSender::jobRefuseInvitation(InvitationInfo *info)
{
    QV_LOG_DEBUG << "onRefuseInvitation";
    if (!info)
        return;
    CGlobalData *data = QV2GlobalData();
    if (data->isLocalAccount()) {
        QV_LOG_DEBUG << "refusal not sent: a local account has no registration server";
        IGuardedEmit::deleteEvent(info);
        return;
    }
    const QString divider = data->getRegServerUsernameDivider();
    const QString clientVersion = data->getProgramVersion();
    QString recipient = info->inviterName;
    if (!recipient.contains(divider))
        recipient += divider + info->inviterRegServer;
    QString document;
    if (createRefuseMessage(info, document)) {
        QString hash;
        getSpaceHash(info->globalSpaceID, recipient, hash);
        client()->invite(m_DeviceID, m_PasswordMD5, recipient, document, clientVersion, hash);
    }
    IGuardedEmit::deleteEvent(info);
}

void CInvitationSender::jobPutOnHoldInvitation(InvitationInfo *info)
{
    if (!info)
        return;
    QV_LOG_DEBUG << "onPutOnHoldInvitation" << info->invitationID;
    const unsigned int id = info->invitationID;
    invitationGuarded("updateInvitationSetPutOnHold failed.",
        [&] { dataBase()->updateInvitationSetPutOnHold(id, QDateTime::currentDateTime()); });
    IGuardedEmit::deleteEvent(info);
}

void CInvitationSender::jobDeleteInvitation(quint32 invitationid)
{
    invitationGuarded("deleteInvitation failed.", [&] { dataBase()->deleteInvitation(invitationid); });
}

void CInvitationSender::jobNewEmailInThread(QString newEmail)
{
    QV_LOG_DEBUG << "onNewEmail";
    // The address is the registration's: a local account has none to change.
    if (QV2GlobalData()->isLocalAccount()) {
        QV_LOG_WARNING << "local account: no registration server, the e-mail address is not changed";
        emit doEmailChangeResult(-1);
        return;
    }
    const QString clientVersion = QV2GlobalData()->getProgramVersion();
    const int result = client()->changeEmail(m_DeviceID, m_PasswordMD5, clientVersion, newEmail);
    if (result == 0)
        notifyEMailChange(newEmail);
    emit doEmailChangeResult(result);
}

void CInvitationSender::notifyEMailChange(QString newEmail)
{
    QMutexLocker locker(&m_Mutex);
    if (isTerminated())
        return;
    CGlobalData *data = QV2GlobalData();
    if (data->isLocalAccount())
        return;
    const QString clientVersion = data->getProgramVersion();
    QString document;
    if (createNotifyEMailChange(newEmail, document))
        client()->notifyEMailChange(
            m_DeviceID, m_PasswordMD5, data->getLocalUserNameAtRegserver(), document, clientVersion);
}

// ---- notification e-mails ----------------------------------------------------------------

void CInvitationSender::jobSendNotificationEMail(unsigned int spaceID, unsigned int notificationMessageID)
{
    CGlobalData *data = QV2GlobalData();
    CDBNotificationMessageEntry row;
    bool read = false;
    invitationGuarded("getNotificationMessageByID failed.",
        [&] { read = dataBase()->getNotificationMessageByID(spaceID, notificationMessageID, row); });
    if (!read) {
        QV_LOG_WARNING << "No Data getNotificationMessageByID";
        emit doSendNotificationResult(
            -1, tr("Zugriff auf Versand-Datensatz nicht moeglich! Bitte versuchen Sie es erneut!"));
        return;
    }

    // A local account asks no built-in notification server: only one the user set. The row
    // stays for a later try.
    if (!data->mayAskServer(QStringLiteral("communication/notificationServer"))) {
        QV_LOG_WARNING << "local account: no notification server set (\"communication/notificationServer\"), "
                          "the e-mail is kept";
        emit doSendNotificationResult(
            -1, tr("Beim Versand der Benachrichtigung trat ein Fehler auf! Bitte versuchen Sie es erneut!"));
        return;
    }
    // The internal test host serves the notification requests itself.
    const QString regServerUrl = data->getRegServerUrl();
    const QString host
        = regServerUrl == data->getNotificationTestHost() ? regServerUrl : data->getNotificationUrl();
    const QString reply = regServerCom()->sendNotification(m_DeviceID, m_PasswordMD5,
        data->getProgramVersion(), data->getDistributor(), host, row.getType(), row.getReceivers(),
        row.getSubject(), row.getMessageText());
    if (reply.isEmpty()) {
        // The row stays: the stored e-mails are collected and sent again.
        emit doSendNotificationResult(
            -1, tr("Beim Versand der Benachrichtigung trat ein Fehler auf! Bitte versuchen Sie es erneut!"));
        return;
    }

    int status = 1;
    QString failureList;
    QDomDocument document;
    // A server's answer: bounded before the document reader, which recurses once per level, sees it.
    QString refused;
    const bool bounded = CXmlBounds::check(reply.toUtf8(), TXmlLimits::document(), &refused);
    if (!bounded)
        QV_LOG_WARNING << "notification answer refused:" << refused;
    if (bounded && document.setContent(reply)) {
        bool ok = false;
        status = getXMLValue(document, QStringLiteral("status")).trimmed().toInt(&ok, 10);
        if (!ok)
            status = 0;
        if (status != 1)
            failureList = getXMLValue(document, QStringLiteral("failurelist"));
    } else {
        // Kept for the retry collector: an answer that cannot be read is no proof the mail went.
        QV_LOG_WARNING << "notification reply is not XML, length" << reply.size() << ": the e-mail is kept";
        emit doSendNotificationResult(status, QString());
        return;
    }

    invitationGuarded("deleteNotificationMessageByID failed.",
        [&] { dataBase()->deleteNotificationMessageByID(spaceID, notificationMessageID); });

    QString text;
    if (status == 0) {
        QString receivers = row.getReceivers();
        receivers.remove(data->getRegServerUsernameDivider() + QString::fromLatin1(cNoticeMasterServer));
        receivers.replace(QLatin1Char(';'), QLatin1Char(','));
        text = tr("Benachrichtigung an %1 erfolgreich verschickt!").arg(receivers);
    } else {
        QV_LOG_WARNING << "Failed for: " << failureList;
        if (status == -2)
            text = tr("Benachrichtigung konnte an %1 nicht verschickt werden!").arg(failureList);
        else if (status == -8)
            text = tr("Ihr taegliches Mail-Kontingent ist ueberschritten!");
    }
    emit doSendNotificationResult(status, text);
}
