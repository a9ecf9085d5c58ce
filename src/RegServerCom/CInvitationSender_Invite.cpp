// Sending an invitation to each invitee of a record, and recording the invitees as members.

#include "CInvitationSender.h"

#include "InvitationGuard.h"

#include "IniFile/CGlobalData.h"
#include "RegServerCom/CReciever.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBUserEntry.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>

namespace {

// Splits a qualified name at the divider, empty pieces kept; the first two pieces count.
void splitQualifiedName(const QString &name, const QString &divider, QString &first, QString &second)
{
    const QStringList parts = name.split(divider, Qt::KeepEmptyParts, Qt::CaseSensitive);
    first = parts.value(0);
    second = parts.value(1);
}

} // namespace

void CInvitationSender::jobSendInvitation(CInvitationData invitationData)
{
    QMutexLocker locker(&m_Mutex);
    if (isTerminated())
        return;
    CGlobalData *data = QV2GlobalData();
    const QString divider = data->getRegServerUsernameDivider();
    const QString clientVersion = data->getProgramVersion();
    if (invitationData.hasPassword() != (invitationData.getInvitationType() == INV_TYPE_INVITE_ENCRYPTED))
        qvPrintAssert("invitationData.hasPassword() == (invitationData.getInvitationType() == "
                      "INV_TYPE_INVITE_ENCRYPTED)",
            __FILE__, __LINE__);
    // A local account holds no device at a registration server: nothing is asked (the built-in
    // address knows nothing of it, and a host of its own would not take a request without one).
    // Its own devices join from the space access file; an invitee is told why nothing went.
    if (!data->hasRegistrationServer()) {
        if (invitationData.isOwnInvitation()) {
            QV_LOG_DEBUG << "local account: no registration server, own devices not invited into space"
                         << invitationData.getLocalSpaceID();
            return;
        }
        QV_LOG_WARNING << "local account: no registration server, no invitation sent for space"
                       << invitationData.getLocalSpaceID();
        for (int i = 0; i < invitationData.getMemberCount(); ++i) {
            const CMemberInviteDataWrapper &member = invitationData.getMemberAt(i);
            const QString name = member.getUserName().isEmpty() ? member.getEMail() : member.getUserName();
            emitSendInvitationResultInvitation(invitationData, unsigned(i),
                tr("Invitation for: %1 failed: a local account has no registration server.").arg(name),
                false);
        }
        return;
    }

    for (int i = 0; i < invitationData.getMemberCount(); ++i) {
        CMemberInviteDataWrapper &member = invitationData.getMemberAt(i);
        const QString email = member.getEMail();
        QString userName = member.getUserName();
        QString regServerName;
        if (userName.contains(divider))
            qvPrintAssert(
                "!username.contains(QV2GlobalData()->getRegServerUsernameDivider())", __FILE__, __LINE__);

        QString document;
        if (!createInvitationMessage(invitationData, member.getRights(), false, document)) {
            if (!invitationData.isOwnInvitation())
                emitSendInvitationResultInvitation(invitationData, unsigned(i),
                    tr("Invitation for: %1 failed.").arg(member.getUserName()), false);
            continue;
        }
        if (document.isEmpty())
            qvPrintAssert("!InvitationMessage.isEmpty()", __FILE__, __LINE__);
        IRegServerCom *com = client();

        int found = 1;
        if (userName.isEmpty())
            found = getUsernameByRegServerEmail(email, clientVersion, userName, regServerName);
        if (regServerName.isEmpty())
            regServerName = data->getRegServerName();
        // The result names the invitee's registration server: the announcement to the other
        // members carries it, and their member rows are found by name and server.
        member.setRegServerName(regServerName);

        int result = 0;
        bool sent = false;
        if (found == 1) {
            QV_LOG_DEBUG << "inviting" << QStringLiteral("\"%1\"").arg(userName);
            if (userName.isEmpty())
                qvPrintAssert("!username.isEmpty()", __FILE__, __LINE__);
            member.setUserName(userName);
            if (!userName.contains(divider))
                userName += divider + regServerName;
            QString hash;
            getSpaceHash(invitationData.getGlobalSpaceID(), userName, hash);
            result = com->invite(m_DeviceID, m_PasswordMD5, userName, document, clientVersion, hash);
            sent = true;
            if (invitationData.isOwnInvitation() && invitationData.isInviteStoreForwardFutureDevices()) {
                QString storeForward;
                if (createInvitationMessage(invitationData, member.getRights(), true, storeForward))
                    result = com->sendfd(m_DeviceID, m_PasswordMD5, data->getRegServerUserID(), storeForward,
                        clientVersion, hash);
            }
            if (!invitationData.isOwnInvitation()) {
                unsigned int userID = 0;
                if (result == 0) {
                    com->sendEmail(m_DeviceID, m_PasswordMD5, userName, invitationData.getMessage(),
                        clientVersion, invitationData.getSpaceName(), data->getDistributor(),
                        invitationData.getInvitationType());
                    CDBUserEntry entry;
                    entry.setSpaceID(invitationData.getLocalSpaceID());
                    entry.setUserName(member.getUserName());
                    entry.setRegServerName(data->getRegServerName());
                    const bool exists
                        = dataBase()->userExists(entry, QString(), QString(), QString(), userID, false);
                    if (!exists || member.getStatus() != 0)
                        storeUserDataRegServerInvited(
                            invitationData, userName, unsigned(member.getRights()), userID);
                    member.setLocalUserID(userID);
                }
                emitSendInvitationResultInvitation(invitationData, unsigned(i), result, member.getUserName());
            }
        } else if (found == 0) {
            if (email.isEmpty())
                qvPrintAssert("!email.isEmpty()", __FILE__, __LINE__);
            if (!email.contains(QLatin1Char('@')))
                qvPrintAssert("email.contains(\"@\")", __FILE__, __LINE__);
            if (!userName.isEmpty())
                qvPrintAssert("username.isEmpty()", __FILE__, __LINE__);
            if (invitationData.isOwnInvitation())
                qvPrintAssert("!invitationData.isOwnInvitation()", __FILE__, __LINE__);
            if (!invitationData.isOwnInvitation()) {
                QString hash;
                getSpaceHash(invitationData.getGlobalSpaceID(), email, hash);
                result = com->sendsf(m_DeviceID, m_PasswordMD5, email, document, clientVersion, hash);
                sent = true;
                if (result == 0) {
                    com->sendEmail(m_DeviceID, m_PasswordMD5, email, invitationData.getMessage(),
                        clientVersion, invitationData.getSpaceName(), data->getDistributor(),
                        invitationData.getInvitationType());
                    unsigned int userID = 0;
                    storeUserDataEmailInvited(
                        invitationData, email, regServerName, unsigned(member.getRights()), userID);
                    member.setLocalUserID(userID);
                }
                emitSendInvitationResultInvitation(invitationData, unsigned(i), result, email);
            }
        } else if (found > 1) {
            if (!invitationData.isOwnInvitation())
                emitSendInvitationResultInvitation(invitationData, unsigned(i),
                    tr("Invitation for: %1 failed. More than one user registered with this eMail").arg(email),
                    false);
        } else {
            // The search had no answer, or one that was refused: the server's matter, not ours.
            QV_LOG_WARNING << "internal invitation errror" << QStringLiteral("\"%1\"").arg(userName)
                           << QStringLiteral("\"%1\"").arg(email) << found;
            // No answer is a failure the user has to learn about, not silence.
            if (!invitationData.isOwnInvitation())
                emitSendInvitationResultInvitation(
                    invitationData, unsigned(i), tr("Invitation for: %1 failed.").arg(email), false);
        }
        if (sent && result != 0)
            QV_LOG_WARNING << "failed to send invitation" << QStringLiteral("\"%1\"").arg(userName)
                           << QStringLiteral("\"%1\"").arg(email) << "foundUsers:" << found << "result"
                           << result;
    }
    QV_LOG_DEBUG << "CONTROLLER END_WIZARD";
}

void CInvitationSender::emitSendInvitationResultInvitation(
    CInvitationData &invitationData, unsigned int position, int result, QString name)
{
    QString text;
    switch (result) {
    case 0:
        text = tr("Invitation for: %1 sent successfully.");
        break;
    case -2:
        text = tr("Invitation for: %1 is unknown.");
        break;
    case -10:
        text = tr("Invitation for: %1 has no active devices.");
        break;
    default:
        text = tr("Invitation for: %1 failed.");
        break;
    }
    emitSendInvitationResultInvitation(invitationData, position, text.arg(name), result == 0);
}

void CInvitationSender::emitSendInvitationResultInvitation(
    CInvitationData &invitationData, unsigned int position, const QString &text, bool success)
{
    if (int(position) >= invitationData.getMemberCount())
        return;
    CMemberInviteDataWrapper &member = invitationData.getMemberAt(int(position));
    invitationData.setShortMessage(text);
    invitationData.setSendSuccess(success);
    invitationData.setInvitationType(INV_TYPE_INVITE);
    invitationData.setCurrentUser(member.getUserName());
    emit doSendInvitationResult(invitationData.getSendSuccess(), invitationData.getInvitationType(),
        member.getUserName(), member.getEMail(), invitationData.getLocalSpaceID(),
        CRightMap::ERightFlags(member.getRights()), member.getRegServerName(), member.getLocalUserID(),
        invitationData.getShortMessage());
}

// ---- recording invitees -----------------------------------------------------------------

int CInvitationSender::getUsernameByRegServerEmail(
    const QString &email, const QString &clientVersion, QString &userName, QString &regServerName)
{
    CGlobalData *data = QV2GlobalData();
    const QString divider = data->getRegServerUsernameDivider();
    userName = QString();
    QString phrase = email;
    if (email.contains(divider))
        splitQualifiedName(email, divider, phrase, regServerName);
    else
        regServerName = data->getRegServerName();

    const QString reply
        = client()->searchByPhrase(m_DeviceID, m_PasswordMD5, regServerName, phrase, clientVersion);
    if (reply.isEmpty())
        return -1;
    // A server's answer: bounded before the document reader, which recurses once per level, sees
    // it. An answer out of bounds finds nobody, not "no account" (which would invite by mail).
    QString refused;
    if (!CXmlBounds::check(reply.toUtf8(), TXmlLimits::document(), &refused)) {
        QV_LOG_WARNING << "search answer refused:" << refused;
        return -1;
    }
    QDomDocument document;
    if (!document.setContent(reply))
        return 0;
    const QString hits = getXMLValue(document, QStringLiteral("hitcount"));
    if (hits.isEmpty())
        return 0;
    bool ok = false;
    const int count = hits.trimmed().toInt(&ok, 10);
    if (!ok)
        return 0;
    if (count == 1) {
        userName = getXMLValue(document, QStringLiteral("username"));
        if (userName.isNull())
            userName = QString();
        QV_LOG_DEBUG << "found user" << QStringLiteral("\"%1\"").arg(userName);
        return 1;
    }
    return count;
}

void CInvitationSender::storeUserDataRegServerInvited(
    CInvitationData &invitationData, QString userName, unsigned int rights, unsigned int &localUserID)
{
    CGlobalData *data = QV2GlobalData();
    const QString divider = data->getRegServerUsernameDivider();
    QString regServerName = data->getRegServerName();
    QString name = userName;
    if (userName.contains(divider))
        splitQualifiedName(userName, divider, name, regServerName);
    invitationGuarded("inviteUserByRegServer failed.", [&] {
        dataBase()->inviteUserByRegServer(
            invitationData.getLocalSpaceID(), name, regServerName, rights, localUserID);
    });
}

void CInvitationSender::storeUserDataEmailInvited(CInvitationData &invitationData, QString email,
    QString regServerName, unsigned int rights, unsigned int &localUserID)
{
    invitationGuarded("inviteUserByEmail failed.", [&] {
        dataBase()->inviteUserByEmail(
            invitationData.getLocalSpaceID(), email, regServerName, rights, localUserID);
    });
}

QString CInvitationSender::getXMLValue(QDomDocument &document, const QString &name)
{
    return CReciever::getXMLValue(document, name);
}
