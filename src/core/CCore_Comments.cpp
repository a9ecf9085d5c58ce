// Comments on a file's current version: sent to the other members as version meta data, stored
// for the version list, and mailed to the members the user chose.
#include "CCore.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventVersionNewMeta.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "QV2Interfaces/ICoreViews.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionMetaEntry.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "dbapi/CUserModelEntry.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QRegularExpression>

#include <memory>

namespace {

// Goes into the event's meta data, and insertVersionMetaOf reads it back from the event for the
// stored row, so a change here alters both.
const char *const cCommentMetaType = "QVMeta";
const unsigned int cCommentNotificationType = 1;
const unsigned int cCommentNotificationStatus = 1;

} // namespace

// Takes the bytes up to the first zero byte and reads them as Latin-1: 36 characters followed by
// zero padding give a text of 36. Without a zero byte the whole array counts.
QString CCore::globalIDText(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

// The type, name, value, time, creator and meta id are read back from the event, so the row
// matches what the event carries. The version and file ids are parameters because the caller has
// already looked them up. The value alone skips toLatin1, which would lose characters outside
// Latin-1 in a comment.
bool CCore::insertVersionMetaOf(CEventVersionNewMeta *event, quint32 versionID, quint32 fileID)
{
    CDBVersionMetaEntry row;
    row.setSpaceID(event->getSpaceID());
    row.setVersionID(versionID);
    row.setFileID(fileID);
    row.setType(event->getType().toLatin1());
    row.setName(event->getName().toLatin1());
    row.setValue(event->getValue());
    row.setCreated(event->getEventTimeStamp());
    row.setCreatorID(event->getGlobalCreatorID().toLatin1());
    row.setGlobalID(event->getMetaId().toLatin1());
    unsigned int rowID = 0;
    return dataBase()->insertVersionMeta(row, rowID);
}

bool CCore::isMailRecipient(const QString &address)
{
    // One address and nothing else: no separators, blanks or controls that would let a profile
    // value name further recipients.
    static const QRegularExpression form(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$"));
    return address.size() <= 254 && form.match(address).hasMatch();
}

bool CCore::isUserNameRecipient(const QString &name)
{
    // The names are later joined with semicolons, so "a;b" would count as two recipients.
    if (name.isEmpty() || name.size() > 256)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char(';') || c == QLatin1Char(',') || c.isSpace()
            || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString CCore::commentRecipients(quint32 spaceID, const QStringList &usersName)
{
    QStringList addresses;
    QStringList names;
    QList<CUserModelEntry> members;
    dataBase()->getUsers(members);
    const QString divider = QV2GlobalData()->getRegServerUsernameDivider();
    for (const QString &name : usersName) {
        QString email;
        for (const CUserModelEntry &member : members) {
            // The list can hold members of other spaces and entries without a user record, so the
            // null check has to come first.
            if (!member.m_User || member.m_User->getSpaceID() != spaceID
                || member.m_User->getUserName().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            for (const CUserMetaEntry *meta : member.m_UserMetaList) {
                if (meta && meta->getType() == QLatin1String("QV_USERPROFILE")
                    && meta->getName().compare(QLatin1String("Email"), Qt::CaseInsensitive) == 0) {
                    email = meta->getValue();
                    break;
                }
            }
            break;
        }
        // Also reached when the name matches no member of this space: it is then addressed by user
        // name like a member without an e-mail.
        if (email.isEmpty()) {
            QString user = name;
            // A name that already contains the divider keeps its server part; others get the name
            // of the configured registration server.
            if (!user.contains(divider))
                user += divider + QV2GlobalData()->getRegServerName();
            if (isUserNameRecipient(user))
                names << user;
            else
                QV_LOG_WARNING << "left out a member whose name is no recipient";
        } else if (email.compare(QLatin1String("noEmail"), Qt::CaseInsensitive) == 0) {
            // The profile value "noEmail" drops the member altogether, with no fallback to the
            // user name.
            continue;
        } else if (isMailRecipient(email)) {
            addresses << email;
        } else {
            QV_LOG_WARNING << "left out a member whose profile e-mail is no address";
        }
    }
    // The records are released only after the loop above has read them; the texts needed later are
    // already in the two lists.
    for (CUserModelEntry &member : members)
        member.deleteRecords();
    QString receivers = addresses.join(QLatin1Char(';'));
    if (!names.isEmpty()) {
        if (!receivers.isEmpty())
            receivers += QLatin1Char(';');
        receivers += names.join(QLatin1Char(';'));
    }
    return receivers;
}

// Looks up the file's current version, records the comment as an event, stores it as a row and
// then mails it. If the current version or its global id is not found, nothing is recorded, stored
// or mailed.
void CCore::onAddComment(quint32 spaceID, quint32 fileLocID, QString comment, QString path,
    QStringList usersName, QString fileName)
{
    qvExceptionGuard(__FUNCTION__, "onAddComment", " Unkown exception.", [&] {
        unsigned int versionID = 0;
        if (!dataBase()->getCurrentVersionID(spaceID, fileLocID, versionID, false))
            return;
        QByteArray globalIDBytes;
        if (!dataBase()->getGlobalVersionIDByID(spaceID, versionID, globalIDBytes, false))
            return;
        const QString globalID = globalIDText(globalIDBytes);

        const QString metaID = CGlobalIDGenerator::createGlobalID();
        // The releaser frees the event on every way out of the block, an exception included.
        std::unique_ptr<CEventVersionNewMeta, IGuardedEmit::Releaser> event(new CEventVersionNewMeta);
        event->setSpaceID(spaceID);
        event->setGlobalID(globalID);
        event->setLocalParentID(fileLocID);
        event->setMetaData(
            metaID, QLatin1String(cCommentMetaType), QLatin1String(C_VERSION_META_NAME_COMMENT), comment);
        recordOwnEvent(event.get(), spaceID);

        // A failed insert only skips the refresh of the version list; the mail below still goes
        // out.
        if (insertVersionMetaOf(event.get(), versionID, fileLocID))
            emit doUpdateVersionsByPath(spaceID, path);
        // The row has been filled from the event by now, and the mail works from the plain values.
        event.reset();

        mailComment(spaceID, fileLocID, fileName, comment, usersName);
    });
}

void CCore::mailComment(quint32 spaceID, quint32 fileID, const QString &fileName, const QString &comment,
    const QStringList &usersName)
{
    const QString receivers = commentRecipients(spaceID, usersName);
    if (receivers.isEmpty())
        return;
    QString spaceName;
    m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
    // Both names go into one arg call, which replaces the markers in a single pass. With two
    // chained calls, a file named "a%2.txt" would have the space name put into its own name.
    storeNotificationMail(spaceID, fileID,
        tr("Quorvex Benachrichtigung fuer Datei %1 in Space %2").arg(fileName, spaceName), comment,
        receivers);
}

// The row is stored before the signal because the signal carries only the space id and the row's
// id. An id of 0 means nothing was stored, and no signal follows.
void CCore::storeNotificationMail(
    quint32 spaceID, quint32 fileID, const QString &subject, const QString &text, const QString &receivers)
{
    CDBNotificationMessageEntry mail;
    mail.setSpaceID(spaceID);
    // A mail about the whole space names no file: the column stays null.
    if (fileID != 0)
        mail.setFileID(fileID);
    mail.setType(cCommentNotificationType);
    mail.setStatus(cCommentNotificationStatus);
    mail.setSubject(subject);
    mail.setMessageText(text);
    mail.setReceivers(receivers);
    const quint32 mailID = saveNotificationEMailInDB(mail);
    if (mailID != 0)
        emit doSendNotificationEMail(spaceID, mailID);
}

// Collects the user names of this space's members, leaving out those that contain an "@".
QStringList CCore::memberNames(quint32 spaceID)
{
    QStringList names;
    QList<CUserModelEntry> members;
    dataBase()->getUsers(members);
    for (const CUserModelEntry &member : members) {
        if (member.m_User && member.m_User->getSpaceID() == spaceID
            && !member.m_User->getUserName().contains(QLatin1Char('@')))
            names << member.m_User->getUserName();
    }
    for (CUserModelEntry &member : members)
        member.deleteRecords();
    return names;
}

// Shows the version text or comment selected in the view. A plain text is only displayed; a
// comment can be mailed on, but unlike in onAddComment no event is recorded and no version meta
// row is written.
void CCore::onShowVersionDetails(quint32 spaceID, quint32 fileID, QString fileName)
{
    QString text;
    bool isComment = false;
    if (!m_Views->versionsSelectedMeta(text, isComment))
        return;
    QString spaceName;
    m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
    QList<QString> members = memberNames(spaceID);
    if (!isComment) {
        QString message;
        emit doShowPublishDialog(spaceName, fileName, text, message, true);
        return;
    }
    QString message = text;
    // The signal's return value is the dialog's answer, so the connected slot has to run directly:
    // a queued connection would yield 0 and end here. Only 1 leads to a mail, built from message
    // and members as they stand after the dialog.
    if (emit doShowAddVersionCommentDialog(spaceName, fileName, members, message, true) != 1)
        return;
    mailComment(spaceID, fileID, fileName, message, members);
}

// Returns the new row's id, or 0 when the insert reports failure, even if the call had already
// written something into id.
quint32 CCore::saveNotificationEMailInDB(CDBNotificationMessageEntry entry)
{
    unsigned int id = 0;
    qvExceptionGuard(__FUNCTION__, "insertNotificationMessageEntry", "! Unkown exception.", [&] {
        if (!dataBase()->insertNotificationMessageEntry(entry, id))
            id = 0;
    });
    return id;
}
