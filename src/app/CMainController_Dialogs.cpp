// The dialogs the controller opens, one method each, and the dialogs and controllers it makes once.
// A modal dialog runs only over the program's real window: a controller that keeps a hidden window
// of its own (a core built without one) answers every question as cancelled.
#include "CMainController.h"

#include "CArchiveMaintenance.h"
#include "CControllerFileCopy.h"
#include "CDepotAccessKeys.h"
#include "CEntryNameLookup.h"
#include "CFileShower.h"
#include "CHostingSpaceRequest.h"
#include "CNetworkAccess.h"
#include "CSpaceAccessFiles.h"
#include "CSupportRequestSender.h"
#include "core/CGUIFileEventBuffer.h"

#include "gui/dialogs/CModalPrompt.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CUserModelController.h"
#include "RegServerCom/InvitationInfo.h"
#include "adminPanel/CAdminPanel.h"
#include "core/CCore.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "dbapi/CVersionEntry.h"
#include "gui/dialogs/CDialogAddVersionComment.h"
#include "gui/dialogs/CDialogChooseKickSpace.h"
#include "gui/dialogs/CDialogCreateNewFolder.h"
#include "gui/dialogs/CDialogDeleteSpace.h"
#include "gui/dialogs/CDialogEditQVPSDepot.h"
#include "gui/dialogs/CDialogEditSpaceProfile.h"
#include "gui/dialogs/CDialogEditWebDavDepot.h"
#include "gui/dialogs/CDialogInfo.h"
#include "gui/dialogs/CDialogInvitation.h"
#include "gui/dialogs/CDialogPlacement.h"
#include "gui/dialogs/CDialogRename.h"
#include "gui/dialogs/CDialogSendLogFiles.h"
#include "gui/dialogs/CDialogSolveConflict.h"
#include "gui/dialogs/CDialogUpdate.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/SideWindowInvitation.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/SpaceDepotAccess.h"
#include "spaceWizard/CController.h"
#include "spaceWizard/CWizardDepotEditor.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPoint>
#include <QRect>
#include <QScreen>

#include <memory>

#define QV_MC_CONNECT(sender, signal, receiver, member)                                                      \
    assertConnected(bool(QObject::connect((sender), (signal), (receiver), (member))), __FILE__, __LINE__)

namespace {

// The network dialogs' way to the transports and network settings; it holds no state of its own.
INetworkAccess &networkAccess()
{
    static CNetworkAccess access;
    return access;
}

// A name the user typed for a file or folder: one name that stays in its folder.
bool isPlainEntryName(const QString &name)
{
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The wizard page's depot editor of that kind, kept by the page for reuse and made on first need;
// true when it created a depot access.
template <class Dialog> bool runWizardDepotEditor(QWidget *page, IDepotAccessKeys &keys)
{
    Dialog *dialog = page ? page->findChild<Dialog *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!dialog)
        dialog = new Dialog(keys, networkAccess(), page);
    // Accepted, or closed after it had already made the depot and written its access key.
    const bool created = dialog->doShowDlg(true) == QDialog::Accepted || dialog->m_DepotSaved;
    dialog->reset();
    if (!page)
        delete dialog;
    return created;
}

} // namespace

bool CMainController::dialogsAllowed(const char *what) const
{
    if (!m_OwnForm)
        return true;
    QV_LOG_DEBUG << "no window to show the dialog over, answered as cancelled:" << what;
    return false;
}

void CMainController::createDialogs()
{
    CMainFormBase *form = m_Form;
    m_ArchiveMaintenance = std::make_unique<CArchiveMaintenance>();
    m_DepotAccessKeys = std::make_unique<CDepotAccessKeys>();

    // The invitation inbox lives in the window's content stack; the window owns it from here on,
    // and the inbox its own database accessor and access files (the controller's go with the
    // controller, before the window).
    if (m_SpaceController && m_InvitationList && m_InvitationProfile) {
        auto *invitations
            = new CDialogInvitation(std::make_unique<CDBSpaceModelAPI>(QStringLiteral("invitations"),
                                        CExternalSpaceController::instance()->getModel()->dataBaseName()),
                std::make_unique<CSpaceAccessFiles>(), m_InvitationList, m_InvitationProfile, form);
        form->setInvitationsView(invitations);
        QV_MC_CONNECT(invitations, &CDialogInvitation::doAccept, this, &CMainController::doAcceptMessage);
        QV_MC_CONNECT(invitations, &CDialogInvitation::doCheckForInvitations, this,
            static_cast<void (CMainController::*)(bool)>(&CMainController::onCheckForInvitations));
        QV_MC_CONNECT(invitations, &CDialogInvitation::doDecline, this, &CMainController::doRefuseMessage);
        QV_MC_CONNECT(
            invitations, &CDialogInvitation::doIgnoreInvitation, this, &CMainController::doDeleteInvitation);
        QV_MC_CONNECT(
            invitations, &CDialogInvitation::doReenterSpaceByPSS, this, &CMainController::onReenterPss);
        QV_MC_CONNECT(
            invitations, &CDialogInvitation::doRecoverSpace, this, &CMainController::onRecoverSpaceByPSS);
    }

    m_ProfileDialog = new CDialogEditSpaceProfile(form);

    // The wizards: no parent object (the controller deletes it), the window as their parent widget.
    m_Wizard = new CController(std::make_unique<CHostingSpaceRequest>(), networkAccess(), nullptr, form);
    if (m_UserModelController)
        m_Wizard->setModelController(m_UserModelController);
    m_Wizard->setRightMenu(form->getActionGroupRights());
    QV_MC_CONNECT(
        m_Wizard, &CController::onControllerFinished, this, &CMainController::doSendInvitationToThread);
    // A wizard's advertisement leaves only as an http or https address.
    QV_MC_CONNECT(
        m_Wizard, &CController::doAdvertisementClicked, this, &CMainController::onAdvertisementClicked);
    // The wizards' pages open the depot editors made here, with the key files' answers.
    CWizardDepotEditor::setDepotEditorHandler(
        [keys = m_DepotAccessKeys.get()](QWidget *page, CWizardDepotEditor::EDepotEditor editor) {
            QV_LOG_DEBUG << "depot editor for"
                         << (editor == CWizardDepotEditor::eWebDavEditor ? "WebDAV" : "hosting service");
            return editor == CWizardDepotEditor::eWebDavEditor
                ? runWizardDepotEditor<CDialogEditWebDavDepot>(page, *keys)
                : runWizardDepotEditor<CDialogEditQVPSDepot>(page, *keys);
        });

    // Outside files dropped into a space.
    m_FileCopy = new CControllerFileCopy(form);
    QV_MC_CONNECT(this, &CMainController::doCopyFiles, m_FileCopy, &CControllerFileCopy::onCopyFiles);

    // One support request dialog for the controller's life, owning its sender; the sender's
    // thread runs only while the dialog is shown.
    m_FileShower = std::make_unique<CFileShower>();
    m_SendLogDialog = new CDialogSendLogFiles(*m_FileShower, std::make_unique<CSupportRequestSender>(), form);

    m_UpdateDialog = new CDialogUpdate(networkAccess(), form);
    QV_MC_CONNECT(m_UpdateDialog, &CDialogUpdate::doShowMessage, this, &CMainController::onShowMessage);

    // The name dialogs and the copies read the database the space model reads.
    const QString dataBaseName
        = m_SpaceController ? CExternalSpaceController::instance()->getModel()->dataBaseName() : QString();
    m_EntryNames = std::make_unique<CEntryNameLookup>(dataBaseName);
    m_NewFolderDialog = new CDialogCreateNewFolder(*m_EntryNames, form);
    m_RenameDialog = new CDialogRename(*m_EntryNames, form);
    if (m_SpaceController)
        m_FileCopy->setDataBaseName(dataBaseName);
}

int CMainController::runRenameDialog(
    quint32 spaceID, quint32 parentFID, const QString &currentName, int type, QString &newName)
{
    if (!dialogsAllowed("rename"))
        return 0;
    const CDialogRename::_RenameType_ kind = type == 1 ? CDialogRename::eDirectory : CDialogRename::eFile;
    if (m_RenameDialog->doShowDlg(spaceID, parentFID, currentName, kind) != 1)
        return 0;
    // The dialog judged the name; it must still be one name that stays in its folder.
    const QString name = m_RenameDialog->name();
    if (name == currentName || !isPlainEntryName(name))
        return 0;
    newName = name;
    return 1;
}

int CMainController::runNewFolderDialog(quint32 spaceID, quint32 parentFID, QString &name)
{
    if (!dialogsAllowed("new folder"))
        return 0;
    if (m_NewFolderDialog->doShowDlg(spaceID, parentFID, tr("Neuer Ordner"), true) != 1)
        return 0;
    const QString entered = m_NewFolderDialog->name();
    if (!isPlainEntryName(entered))
        return 0;
    name = entered;
    return 1;
}

int CMainController::runKickSpaceDialog(
    const QString &userName, const QStringList &spaceNames, const QString &current)
{
    if (!dialogsAllowed("kick space"))
        return -1;
    CDialogChooseKickSpace dialog(m_Form);
    dialog.setChoices(userName, spaceNames, current);
    if (CModalPrompt::exec(&dialog) != QDialog::Accepted)
        return -1;
    return dialog.chosenRow();
}

void CMainController::showConflictDialog(
    quint32 spaceID, quint32 fileID, const QString &fileName, QList<CVersionEntry *> versions)
{
    // The dialog's rows point into this list: it lives as long as the dialog.
    struct SRecords
    {
        QList<CVersionEntry *> list;
        ~SRecords() { qDeleteAll(list); }
    };
    auto records = std::make_shared<SRecords>();
    records->list = std::move(versions);
    if (!dialogsAllowed("conflict"))
        return;
    if (m_ConflictDialog) {
        if (m_ConflictSpaceID == spaceID && m_ConflictFileID == fileID && m_ConflictDialog->isVisible()) {
            // Asked again for the file on screen: the person gets that dialog in front.
            m_ConflictDialog->raise();
            m_ConflictDialog->activateWindow();
            return;
        }
        // Another file: the open question is cancelled, its answer would be about the old file.
        m_ConflictDialog->reject();
    }
    auto *dialog = new CDialogSolveConflict(records->list, m_Form);
    dialog->setDeviceNames(deviceNamesOf(spaceID, records->list));
    // Held by a connection of the dialog alone: released with the dialog, whoever goes first.
    QV_THROW_ASSERT(bool(connect(dialog, &QObject::destroyed, [records] { Q_UNUSED(records) })));
    m_ConflictDialog = dialog;
    m_ConflictSpaceID = spaceID;
    m_ConflictFileID = fileID;
    QV_THROW_ASSERT(
        bool(connect(dialog, &QDialog::finished, this, [this, dialog, records, spaceID, fileID](int answer) {
            quint32 chosen = 0;
            const int index = dialog->getIndex();
            const QList<CVersionEntry *> &list = records->list;
            if (answer == CDialogSolveConflict::eTakeSelectedVersion && index >= 0 && index < list.size()
                && list.at(index))
                chosen = list.at(index)->getID();
            if (m_ConflictDialog == dialog) {
                m_ConflictDialog = nullptr;
                m_ConflictSpaceID = 0;
                m_ConflictFileID = 0;
            }
            onConflictAnswered(spaceID, fileID, answer, chosen);
            dialog->deleteLater();
        })));
    dialog->doShowDlg(fileName, false);
}

int CMainController::runVersionCommentDialog(
    const QString &spaceName, const QString &fileName, QList<QString> &users, QString &message, bool readOnly)
{
    if (!dialogsAllowed("version comment"))
        return 0;
    CDialogAddVersionComment dialog(m_Form);
    const int result = dialog.doShowDlg(spaceName, fileName, users, message, readOnly, 0);
    if (result == QDialog::Accepted && !readOnly)
        message = dialog.getMessageText();
    return result;
}

int CMainController::runSpaceCommentDialog(
    const QString &spaceName, QList<QString> &users, QString &message, bool readOnly)
{
    if (!dialogsAllowed("space comment"))
        return 0;
    CDialogAddSpaceComment dialog(m_Form);
    const int result = dialog.doShowDlg(spaceName, users, message, readOnly, 0);
    if (result == QDialog::Accepted && !readOnly)
        message = dialog.getMessageText();
    return result;
}

int CMainController::runPublishDialog(const QString &spaceName, const QString &fileName,
    const QString &details, QString &message, bool readOnly)
{
    if (!dialogsAllowed("publish"))
        return 0;
    CDialogPublishVersionMail dialog(m_Form);
    const int result = dialog.doShowDlg(spaceName, fileName, details, readOnly, 1000);
    if (result == QDialog::Accepted && !readOnly)
        message = dialog.getMessageText();
    return result;
}

int CMainController::runProfileDialog(
    QMap<QString, QString> &values, const QString &spaceName, const QString &userName)
{
    if (!dialogsAllowed("profile"))
        return 0;
    CDialogEditSpaceProfile *dialog = m_ProfileDialog;
    const struct
    {
        const QString &key;
        QString CDialogEditSpaceProfile::*field;
    } fields[] = {
        {CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME, &CDialogEditSpaceProfile::m_FirstName},
        {CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_LASTNAME, &CDialogEditSpaceProfile::m_LastName},
        {CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL, &CDialogEditSpaceProfile::m_Email},
        {CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_PHONE, &CDialogEditSpaceProfile::m_Phone},
        {CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MOBILE, &CDialogEditSpaceProfile::m_Mobile},
        {CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS,
            &CDialogEditSpaceProfile::m_Miscellaneous},
    };
    for (const auto &f : fields)
        dialog->*f.field = values.value(f.key);
    dialog->m_SpaceName = spaceName;
    dialog->m_UserName = userName;
    CDialogPlacement::openOver(dialog, dialogOwner());
    const int result = dialog->doShowDlg(false, true);
    if (result != QDialog::Accepted)
        return result;
    for (const auto &f : fields)
        values.insert(f.key, dialog->*f.field);
    return result;
}

void CMainController::runSpaceWizard()
{
    if (!dialogsAllowed("space wizard"))
        return;
    QPoint position = m_Form->geometry().center();
    m_Wizard->showSpaceWizard(position);
}

void CMainController::runMemberWizard(const QString &spaceName, quint32 spaceID)
{
    if (!dialogsAllowed("member wizard"))
        return;
    QPoint position = m_Form->geometry().center();
    m_Wizard->showMemberWizard(position, spaceName, spaceID, true);
}

CDialogLeaveSpace *CMainController::leaveDialog()
{
    if (!m_LeaveDialog)
        m_LeaveDialog = new CDialogLeaveSpace(m_Form);
    return m_LeaveDialog;
}

CDialogDeleteSpace *CMainController::deleteDialog()
{
    if (!m_DeleteDialog)
        m_DeleteDialog = new CDialogDeleteSpace(m_Form);
    return m_DeleteDialog;
}

CDialogStopSync *CMainController::stopSyncDialog()
{
    if (!m_StopSyncDialog)
        m_StopSyncDialog = new CDialogStopSync(m_Form);
    return m_StopSyncDialog;
}

CDialogSpaceDeletedOnServer *CMainController::spaceDeletedDialog(quint32 invID)
{
    auto *dialog = new CDialogSpaceDeletedOnServer(invID, m_Form);
    QV_MC_CONNECT(
        dialog, &CDialogSpaceDeletedOnServer::doDeleteResult, this, &CMainController::onDeleteDlgResult);
    m_SpaceDeletedDialogs.insert(invID, dialog);
    return dialog;
}

CAdminPanel *CMainController::adminPanel()
{
    if (m_AdminPanel)
        return m_AdminPanel;
    m_AdminPanel = new CAdminPanel(*m_ArchiveMaintenance, *m_DepotAccessKeys, networkAccess(), m_Form);
    CAdminPanel *panel = m_AdminPanel;
    QV_MC_CONNECT(panel, &CAdminPanel::viewOptionChanged, this, &CMainController::onViewPositionChanged);
    QV_MC_CONNECT(panel, &CAdminPanel::doAbortTransfers, this, &CMainController::doAbortTransfers);
    QV_MC_CONNECT(panel, &CAdminPanel::doDepotDataChanged, this, &CMainController::doDepotDataChanged);
    QV_MC_CONNECT(
        panel, &CAdminPanel::doSpaceDepotDataChanged, this, &CMainController::doSpaceDepotDataChanged);
    QV_MC_CONNECT(panel, &CAdminPanel::doNewEMail, this, &CMainController::doNewEMail);
    QV_MC_CONNECT(this, &CMainController::doEMailChangeFinished, panel, &CAdminPanel::onEMailChangeFinished);
    QV_MC_CONNECT(panel, &CAdminPanel::newRole, m_Form, &CMainFormBase::onNewRole);
    QV_MC_CONNECT(m_Form, &CMainFormBase::settingsRead, panel, &CAdminPanel::onRightsChanged);
    if (m_GuiEventBuffer)
        QV_MC_CONNECT(
            panel, &CAdminPanel::doShowInBrowser, m_GuiEventBuffer, &CGUIFileEventBuffer::onShowInBrowser);
    return panel;
}

void CMainController::runSettingsWindow()
{
    if (!dialogsAllowed("settings window"))
        return;
    CAdminPanel *panel = adminPanel();
    // Over the main window it was opened from, kept on that window's screen.
    const QRect ownerFrame = m_Form && m_Form->isVisible() ? m_Form->frameGeometry() : QRect();
    QScreen *screen = ownerFrame.isValid() ? QGuiApplication::screenAt(ownerFrame.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // Its own frame is not known before it shows: reckoned as wide as the main window's.
    const QSize frameExtra = ownerFrame.isValid() ? ownerFrame.size() - m_Form->size() : QSize(0, 0);
    panel->showPanel(CDialogPlacement::place(panel->size() + frameExtra, ownerFrame, area).topLeft(), 0);
}

CDialogEditWebDavDepot *CMainController::spaceDepotDialog()
{
    if (m_SpaceDepotDialog)
        return m_SpaceDepotDialog;
    m_SpaceDepotDialog = new CDialogEditWebDavDepot(*m_DepotAccessKeys, networkAccess(), m_Form);
    QV_MC_CONNECT(m_SpaceDepotDialog, &CDialogEditWebDavDepot::doSpaceDepotDataChanged, this,
        [this](QString url, quint32 depotType, QByteArray user, QByteArray password,
            CNetworkSettings::TAuthentication authentication, quint32 logPageSize) {
            for (const QString &globalSpaceID : qAsConst(m_SpaceDepotSpaces))
                emit doSpaceDepotDataChanged(
                    globalSpaceID.toLatin1(), url, depotType, user, password, authentication, logPageSize);
        });
    return m_SpaceDepotDialog;
}

void CMainController::onEditDepotOfSpace(quint32 spaceID)
{
    if (!dialogsAllowed("depot"))
        return;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QString globalDepotID;
    QString name;
    if (!spaces->getLocalSpaceNameForSpace(spaceID, name))
        return;
    spaces->getGlobalDepotIDForSpace(spaceID, globalDepotID);
    if (adminPanel()->editDepot(globalDepotID.toLatin1(), dialogOwner()))
        return;
    CSpaceEntry entry;
    spaces->getSpaceEntryCopy(spaceID, entry);
    const SpaceDepotAccess::TOwnDepot depot = SpaceDepotAccess::ownDepotOf(entry);
    // The owner's qualified name as the space's access file keeps it (the space records do not).
    CPSSManager accessFiles;
    accessFiles.loadInPSSFiles();
    const CPSSFile *accessFile = accessFiles.fileOf(entry.getGlobalSpaceID());
    const QString ownerName = accessFile ? accessFile->m_GlobalOwnerName : entry.getSpaceOwnerName();
    const bool ownAccount = SpaceDepotAccess::isOwnAccount(ownerName, QV2GlobalData()->getLocalUserName());
    // The same person's device: the depot's access details are the account's, to change here as
    // the device that made the space changes them.
    if (ownAccount && globalDepotID.isEmpty() && depot.valid) {
        runSpaceDepotDialog(entry, depot, name, accessFile);
        return;
    }
    const QString server = entry.getDepotServerText().toHtmlEscaped();
    if (ownAccount) {
        messageBox(QMessageBox::Information, tr("Quorvex"),
            tr("The depot <b>%1</b> of the space <b>%2</b> refused the login. This device holds no depot "
               "key file of it to change: import the depot's key file in the settings (\"Server access\", "
               "\"Import server access key\"), then change the login there.")
                .arg(server, name.toHtmlEscaped()),
            int(QMessageBox::Ok));
        return;
    }
    // The owner by name where this device knows it.
    const QString owner = ownerName.section(QStringLiteral("::"), 0, 0).toHtmlEscaped();
    messageBox(QMessageBox::Information, tr("Quorvex"),
        tr("The depot <b>%1</b> of the space <b>%2</b> refused the login. The depot is the space "
           "owner's%3, and so is its login: ask the owner for a new space access file, and import it in "
           "the settings (\"Advanced preferences\", \"Import space access files\"). It brings the new "
           "login.")
            .arg(server, name.toHtmlEscaped(),
                owner.isEmpty() ? QString() : QStringLiteral(" (<b>%1</b>)").arg(owner)),
        int(QMessageBox::Ok));
}

void CMainController::runSpaceDepotDialog(const CSpaceEntry &entry, const SpaceDepotAccess::TOwnDepot &depot,
    const QString &name, const CPSSFile *accessFile)
{
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    // Every space here reached with the same details follows: they share the one login.
    m_SpaceDepotSpaces.clear();
    for (unsigned int other : spaces->getAllSpaceIDs()) {
        CSpaceEntry candidate;
        QString otherDepotID;
        if (spaces->getSpaceEntryCopy(other, candidate)
            && spaces->getGlobalDepotIDForSpace(other, otherDepotID) && otherDepotID.isEmpty()
            && SpaceDepotAccess::ownDepotOf(candidate).sameLogin(depot))
            m_SpaceDepotSpaces << candidate.getGlobalSpaceID();
    }
    if (!m_SpaceDepotSpaces.contains(entry.getGlobalSpaceID()))
        m_SpaceDepotSpaces << entry.getGlobalSpaceID();
    CDialogEditWebDavDepot *dialog = spaceDepotDialog();
    dialog->reset();
    dialog->setSpaceAccess(name);
    dialog->m_DepotName = entry.getDepotServerText();
    dialog->m_DepotUrl = depot.serverUrl;
    dialog->m_StartDir = depot.folder;
    dialog->m_DepotUserName = entry.getDepotUserName();
    dialog->m_DepotPassword = entry.getDepotPassword();
    // The depot's log is laid out by its page size, and its authentication stays: both as the
    // space's access file holds them.
    if (accessFile) {
        dialog->m_Authentication = CNetworkSettings::TAuthentication(accessFile->m_Authentication);
        dialog->m_LogPageSize = accessFile->m_LogPageSize;
    }
    QV_LOG_DEBUG << "depot dialog for the own access details of" << m_SpaceDepotSpaces.size() << "space(s)";
    CDialogPlacement::openOver(dialog, dialogOwner());
    dialog->doShowDlg(false);
    dialog->reset();
    m_SpaceDepotSpaces.clear();
}

void CMainController::runUpdateDialog()
{
    if (!dialogsAllowed("update"))
        return;
    m_UpdateDialog->updateAvailable();
}

void CMainController::runSendLogDialog()
{
    if (!dialogsAllowed("support request") || !m_SendLogDialog)
        return;
    m_SendLogDialog->doShowDlg();
}
