// Invitations other members sent to the local user: shown in the invitation list, or answered at
// once when the user asked for automatic acceptance. Accepting writes the space's access file from
// the invitation document and joins the space from it; declining sends the refusal to the inviter
// through the invitation sender.
#include "CCore.h"

#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLReader.h"
#include "RegServerCom/CInvitationSeal.h"
#include "RegServerCom/InvitationInfo.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CInvitationEntry.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CPSSManager.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDate>

namespace {

const int cInvitationWarningBox = 1;
const int cInvitationOkButton = 0x400;
const quint32 cInvitationUnlimitedVersions = 0xFFFFFFFFu;
const quint32 cInvitationDefaultAuthentication = 1;
const quint32 cInvitationDefaultLogPageSize = 2000;

// A decimal text of the document; one that is no number counts as 0.
quint32 invitationNumber(const QString &text)
{
    bool ok = false;
    const quint32 value = text.trimmed().toUInt(&ok);
    return ok ? value : 0;
}

} // namespace

quint32 CCore::invitationDocumentNumber(const QString &text, quint32 whenEmpty)
{
    return text.isEmpty() ? whenEmpty : invitationNumber(text);
}

QString CCore::invitationOwnerName(const QString &globalOwnerName)
{
    const int divider = globalOwnerName.indexOf(QLatin1String("::"));
    return divider < 0 ? globalOwnerName : globalOwnerName.left(divider);
}

void CCore::onGotInvitation(quint32 invID, quint32 msgID, QString msg)
{
    if (!CIniFileSettings::instance()->autoAcceptInvitations()) {
        // The user answers in the invitation list.
        emit doGotInvitation();
        return;
    }
    qvExceptionGuard(__FUNCTION__, "getAllInvitations", "Unkown exception.", [&] {
        QList<CInvitationEntry *> stored;
        std::unique_ptr<InvitationInfo, IGuardedEmit::Releaser> record;
        bool decline = false;
        QString inviter;
        QString inviterRegServer;
        try {
            dataBase()->getAllInvitations(stored, {INV_TYPE_INVITE, INV_TYPE_INVITE_ENCRYPTED});
            for (const CInvitationEntry *entry : qAsConst(stored)) {
                // A password-protected invitation needs the user: declined when answered unseen.
                if (entry && entry->getID() == invID && entry->getType() == INV_TYPE_INVITE_ENCRYPTED) {
                    decline = true;
                    // The refusal goes to the inviter the stored row names (the dialog is not there to say).
                    inviter = entry->getInviter();
                    inviterRegServer = entry->getRegServerName();
                }
            }
        } catch (...) {
            qDeleteAll(stored);
            throw;
        }
        qDeleteAll(stored);

        CXMLReader reader;
        if (!reader.loadInXMLByString(msg)) {
            QV_LOG_WARNING << "invitation" << invID << "is no XML document - kept for the invitation list";
            return;
        }
        record.reset(new InvitationInfo);
        record->invitationID = invID;
        record->invitationType = INV_TYPE_INVITE;
        record->spaceName = reader.getValueByTag(QStringLiteral("SpaceName"));
        record->globalSpaceID = reader.getValueByTag(QStringLiteral("GlobalSpaceID"));
        record->invitationText = msg;
        record->serverMessageID = msgID;
        QString folder;
        QV2GlobalData()->localSpaceDefaultFolder(folder, true);
        record->spaceFolder = folder;
        record->metadataOnly = false;
        record->currentVersionsOnly = false;
        record->inviterName = inviter;
        record->inviterRegServer = inviterRegServer;

        if (!CInvitationSeal::isDepotAddress(reader.getValueByTag(QStringLiteral("SpaceURL")))) {
            // Nothing sent, nothing joined: the user still sees it in the invitation list.
            QV_LOG_WARNING << "invitation" << invID
                           << "names no depot address of a protocol this version supports";
            return;
        }
        // Either slot takes the record over and releases it.
        if (decline)
            onRefuseMessage(record.release());
        else
            onAcceptMessage(record.release(), QString());
    });
}

void CCore::onAcceptMessage(InvitationInfo *info)
{
    onAcceptMessage(info, QString());
}

void CCore::onAcceptMessage(InvitationInfo *info, QString pssFile)
{
    if (!info)
        return;
    std::unique_ptr<InvitationInfo, IGuardedEmit::Releaser> record(info);
    if (record->invitationType != INV_TYPE_INVITE && record->invitationType != INV_TYPE_INVITE_ENCRYPTED) {
        QV_LOG_WARNING << "invitation" << record->invitationID << "of kind" << record->invitationType
                       << "is not accepted by joining";
        return;
    }
    CXMLReader reader;
    if (!reader.loadInXMLByString(record->invitationText)) {
        QV_LOG_WARNING << "invitation" << record->invitationID << "is no XML document - deleted";
        onDeleteInvitation(record->invitationID);
        return;
    }
    const auto value = [&reader](const char *tag) { return reader.getValueByTag(QLatin1String(tag)); };
    const QString spaceName = value("SpaceName");
    const QString globalSpaceID = value("GlobalSpaceID");
    // The global id names the space's archive folder and key files, the name its access file.
    if (!CSpacePathGuard::isSafeGlobalID(globalSpaceID) || spaceName.isEmpty()) {
        QV_LOG_WARNING << "invitation" << record->invitationID
                       << "refused: no usable space name or global id";
        onDeleteInvitation(record->invitationID);
        return;
    }
    // The depot's address, the key and the rights of a space another member sent; a protected
    // invitation whose password was taken by chance opens to garbage here.
    QString refused;
    if (!CInvitationSeal::holdsAccess(
            value("SpaceURL"), value("SpaceKey").toLatin1(), value("SpaceRights"), &refused)) {
        QV_LOG_WARNING << "invitation" << record->invitationID << "refused: its" << refused
                       << "is not of the form an invitation holds";
        onDeleteInvitation(record->invitationID);
        return;
    }

    const QString globalOwnerName = value("GlobalOwnerName");
    if (pssFile.isEmpty()) {
        // The file name is built from the names only through the access files' own name rule.
        pssFile = CPSSFile::createPssFilePath(
            invitationOwnerName(globalOwnerName), spaceName, QDate::currentDate());
        if (pssFile.isEmpty()) {
            QV_LOG_WARNING << "invitation" << record->invitationID << "refused: no access file name";
            onDeleteInvitation(record->invitationID);
            return;
        }
    }

    const QString versionText = value("VersionCount");
    const quint32 versionCount = invitationNumber(versionText);
    CPSSFile pss(pssFile, spaceName, value("SpaceURL"), globalSpaceID, value("SpaceKey").toLatin1(),
        value("GlobalOwnerID"), value("SpacePassword"), invitationNumber(value("SpaceVersionRegular")),
        invitationNumber(value("SpaceVersion")), value("SpaceType"), invitationNumber(value("SpaceRights")),
        value("OriginalName"), globalOwnerName, value("SpaceVersionRegular"), record->spaceFolder,
        record->metadataOnly, record->currentVersionsOnly, QByteArray(),
        versionCount == 0 ? cInvitationUnlimitedVersions : versionCount,
        invitationDocumentNumber(value("Authentication"), cInvitationDefaultAuthentication),
        invitationDocumentNumber(value("LogPageSize"), cInvitationDefaultLogPageSize));
    // An access file that is there and cannot be read is not overwritten.
    if (pss.readFromFile()) {
        if (!pss.saveToFile())
            QV_LOG_WARNING << "could not write the access file of invitation" << record->invitationID;
    } else {
        QV_LOG_WARNING << "the access file of invitation" << record->invitationID
                       << "exists and is unreadable";
    }

    QString folder;
    if (!QV2GlobalData()->localSpaceDefaultFolder(folder, true)) {
        // Kept: the user can accept again once the folder is set right.
        emit doShowMessageBox(tr("QV Error"),
            tr("Your selected Space default path is not reachable.\nPlease change your settings!"),
            cInvitationWarningBox, cInvitationOkButton);
        return;
    }
    // The folder the person confirmed on the invitation page, else the default folder.
    const QString confirmed = record->spaceFolder.isEmpty() ? folder : record->spaceFolder;
    const quint32 spaceID = createNewSpace(pssFile, false, confirmed, false, record->profileValues);
    if (spaceID == 0) {
        // Kept as well: the creation told the user why, and the invitation can be answered again.
        QV_LOG_WARNING << "the space of invitation" << record->invitationID << "could not be created - kept";
        return;
    }
    onDeleteInvitation(record->invitationID);
}

void CCore::onRefuseMessage(InvitationInfo *info)
{
    if (!info)
        return;
    std::unique_ptr<InvitationInfo, IGuardedEmit::Releaser> record(info);
    onDeleteInvitation(record->invitationID);
    // The sender's thread gets a copy of its own; ours is released here.
    CGuardedHandOver::emitCopy(this, &CCore::doRefuseInvitation, record.get());
}
