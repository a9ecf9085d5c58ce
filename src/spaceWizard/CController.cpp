/*
 * Connects the wizard that makes a space and the wizard that invites members with the space
 * creator and the rest of the program. The constructor does the wiring; after that the wizards'
 * signals drive most of the work. Space data goes straight on to the creator, whose results come
 * back as the controller's own signals. Invitation data is gathered in m_InvitationData, which is
 * replaced at each start of the member wizard, on cancel and on clearing the list, and leaves
 * through onControllerFinished when the wizard closes with members in it.
 */
#include "CController.h"

#include "CWizardPageBase.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "MemberInviteWizard.h"
#include "QV2DataModules/CUserModelController.h"
#include "QVSpaceWizard.h"
#include "gui/dialogs/CModalPrompt.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QScreen>

CController::CController(std::unique_ptr<IHostingSpaceRequest> hosting, INetworkAccess &network,
    QObject *parent, QWidget *parentWidget)
    : QObject(parent)
    , m_MemberWizard(new MemberInviteWizard)
    , m_Creator(new CSpaceCreator(std::move(hosting), network))
    , m_SpaceWizard(new QVSpaceWizard(parentWidget))
{
    // Comes before the connections, since the slots for message, password, space info and page
    // changes use m_InvitationData without a null check.
    freshInvitation();
    CSpaceCreator *creator = m_Creator.get();
    QVSpaceWizard *wizard = m_SpaceWizard;
    MemberInviteWizard *members = m_MemberWizard.get();
    MemberInviteWizardPage *page = members->page();
    // The result is carried along with &&: after the first failed connect the later ones are not
    // tried, and the check at the end reports it.
    bool connectionResult = connect(members, &MemberInviteWizard::saveData, this, &CController::onAddMember);
    connectionResult = connectionResult
        && connect(page, &MemberInviteWizardPage::giveMessageData, this, &CController::onSetMessage);
    connectionResult = connectionResult
        && connect(page, &MemberInviteWizardPage::givePasswordData, this, &CController::onSetPassword);
    connectionResult = connectionResult
        && connect(
            members, &MemberInviteWizard::onDeleteMembersFromList, this, &CController::onDeleteAllInvation);
    connectionResult = connectionResult
        && connect(this, &CController::setInviteUserDataInController, page,
            &MemberInviteWizardPage::onSetInviteUserDataInWizard);
    connectionResult = connectionResult
        && connect(this, &CController::setInvationDataSummary, page,
            &MemberInviteWizardPage::onSetDataInPageInviteSummary);
    connectionResult = connectionResult
        && connect(members, &MemberInviteWizard::doShowPage, this, &CController::onNewPage);
    connectionResult = connectionResult
        && connect(members, &MemberInviteWizard::setSpaceInfo, this, &CController::onSetSpaceInfo);
    connectionResult = connectionResult
        && connect(this, &CController::setSpaceDataInInvite, members,
            &MemberInviteWizard::onSetSpaceSubtitleInInvite);
    connectionResult = connectionResult
        && connect(members, &CWiz::cancelButtonClicked, this, &CController::onCancelMemberWizard);
    connectionResult = connectionResult
        && connect(page, &MemberInviteWizardPage::closeWizard, this, &CController::onMemberWizardFinished);
    connectionResult = connectionResult
        && connect(
            wizard, &QVSpaceWizard::createNewSpaceExisting, this, &CController::onCreateNewSpaceExisting);
    connectionResult = connectionResult
        && connect(wizard, &QVSpaceWizard::createNewSpace, this, &CController::onCreateNewSpace);
    connectionResult
        = connectionResult && connect(wizard, &QVWizardBase::doShowPage, this, &CController::onNewPage);
    connectionResult = connectionResult
        && connect(wizard, &QVSpaceWizard::memberInviteToSpaceExisting, this,
            &CController::onMemberInviteToSpaceExisting);
    connectionResult = connectionResult
        && connect(wizard, &QVSpaceWizard::memberInviteToSpace, this, &CController::onMemberInviteToSpace);
    // The slot returns a verdict, and Qt can hand a return value back to the emitter only when the
    // slot runs within the emit, hence the direct connection.
    connectionResult = connectionResult
        && connect(wizard, &QVSpaceWizard::checkSpacePath, this, &CController::onCheckSpacePath,
            Qt::DirectConnection);
    connectionResult = connectionResult
        && connect(wizard, &QVSpaceWizard::onGiveDataToController, this, &CController::setDataInController);
    connectionResult = connectionResult
        && connect(wizard, &QVWizardBase::doCancelCreateSpace, this, &CController::onCancelCreateSpace);
    connectionResult = connectionResult
        && connect(this, &CController::setSpaceDataSummary, wizard, &QVWizardBase::onSetSpaceDataSummary);
    connectionResult = connectionResult
        && connect(this, &CController::clearAllForms, wizard, &QVWizardBase::onClearAllForms);
    connectionResult = connectionResult
        && connect(this, &CController::onCreatedSpace, wizard, &QVWizardBase::doCreatedSpaceResult);
    connectionResult = connectionResult
        && connect(wizard, &QVWizardBase::doAdvertisementClicked, this, &CController::doAdvertisementClicked);
    connectionResult
        = connectionResult && connect(this, &CController::doShowBanner, wizard, &QVWizardBase::doShowBanner);
    // The signal is named as text here, so renaming it breaks this connection at run time, not at
    // compile time.
    connectionResult
        = connectionResult && members->connectAdWebView(this, SIGNAL(doAdvertisementClicked(QUrl)));
    connectionResult = connectionResult
        && connect(this, &CController::doShowBanner, members, &MemberInviteWizard::onShowBanner);
    // The creation's results and its hand-over pass through the controller unchanged.
    connectionResult = connectionResult
        && connect(creator, &CSpaceCreator::onCreatedSpace, this, &CController::onCreatedSpace);
    connectionResult = connectionResult
        && connect(creator, &CSpaceCreator::doCreateNewSpace, this, &CController::doCreateNewSpace,
            Qt::DirectConnection);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
}

CController::~CController()
{
    m_InvitationData.reset();
    m_MemberWizard.reset();
    delete m_SpaceWizard;
    // Last, because slots behind the wizards' signals call into the creator; both wizards are gone
    // by now.
    m_Creator.reset();
}

// A null controller clears the model; the member wizard is then started with null.
void CController::setModelController(CUserModelController *controller)
{
    setUserModel(controller ? controller->getProxyRemoveDouble() : nullptr);
}

void CController::setUserModel(QAbstractItemModel *model)
{
    m_UserModel = model;
    QV_LOG_DEBUG << "member model rows:" << (model ? model->rowCount() : 0);
}

void CController::showSpaceWizard(QPoint &pos)
{
    emit clearAllForms();
    m_Creator->resetInviteFlags();
    m_SpaceWizard->showWizard(pos, QVSpaceWizard::eStartPage, true);
    QV_LOG_DEBUG << "space wizard shown";
}

void CController::showMemberWizard(QPoint &pos, QString spaceName, quint32 spaceID, bool modal)
{
    emit clearAllForms();
    // Replaced before the wizard starts, so that what its signals deliver goes into the new
    // invitation and nothing is left of one begun earlier.
    freshInvitation();
    m_MemberWizard->startWizard(pos, spaceName, spaceID, modal, m_UserModel);
}

void CController::setRightMenu(const QActionGroup *rights)
{
    m_MemberWizard->setRightMenu(rights);
}

void CController::showBanner(bool show)
{
    emit doShowBanner(show);
}

// Stored in a static of the page base class: one URL for all page objects, seen when a page next
// reads it.
void CController::onSetUrl(QUrl advUrl)
{
    CWizardPageBase::s_WebUrl = advUrl;
}

void CController::setDataInController(QString iSpaceName, QString iLocalPath,
    CServerAccessKeyFile *iServerAccessKeyFile, bool inviteAllOwnDevices, quint32 versionCount,
    bool inviteFutureDevices)
{
    m_Creator->setData(
        iSpaceName, iLocalPath, iServerAccessKeyFile, inviteAllOwnDevices, versionCount, inviteFutureDevices);
}

void CController::onCreateNewSpace()
{
    m_Creator->onCreateNewSpace();
}

void CController::onCreateNewSpaceExisting()
{
    m_Creator->onCreateNewSpaceExisting();
}

void CController::onCancelCreateSpace()
{
    m_Creator->onCancelCreateSpace();
}

// Serves the page signals of both wizards, so an id is tested against the plain numbers for the
// invitation pages as well as the space wizard's enum values.
void CController::onNewPage(int PageID)
{
    if (PageID == 1)
        emit setInviteUserDataInController(*m_InvitationData);
    else if (PageID == 2)
        emit setInvationDataSummary(*m_InvitationData);
    // Without an access key there is no server or owner to show, and no summary is sent.
    if ((PageID == QVSpaceWizard::eNewSummaryPage || PageID == QVSpaceWizard::eExistingSummaryPage)
        && m_Creator->accessKey()) {
        const CServerAccessKeyFile *key = m_Creator->accessKey();
        // The host name is preferred; if it is empty, the log form of the host URL stands in.
        const QString server = key->getHostName().isEmpty() ? CTransferUrl2(key->getHostUrl()).toLogString()
                                                            : key->getHostName();
        const CSpaceCreateWrapper &data = m_Creator->spaceData();
        // The space's own folder, which becomes its root, not the folder it is made in.
        emit setSpaceDataSummary(data.m_SpaceName,
            CSpaceCreator::spaceRootPath(data.m_LocalPath, data.m_SpaceName), server, key->getOwnerName());
    }
}

// Compares the folder with each root and stops at the first conflict; reason is written only when
// false is returned. Both sides go through withSlash() first: without a closing slash "C:/Data2"
// would count as lying inside "C:/Data".
bool CController::checkPathAgainstRoots(
    const QString &path, const QStringList &roots, bool existingSpace, QString &reason)
{
    const QString chosen = CSpaceCreator::withSlash(path);
    for (const QString &root : roots) {
        const QString space = CSpaceCreator::withSlash(root);
        if (chosen == space) {
            reason = tr(
                "Der ausgewaehlte Ordner wird bereits von Ihnen ueberwacht! \n Bitte waehlen Sie ein anderes "
                "Verzeichnis!");
            return false;
        }
        // A chosen "C:/Data/Sub/" begins with the root "C:/Data/", so it would put a space inside
        // a space.
        if (chosen.startsWith(space)) {
            reason = tr("Der zu Ueberwachende Ordner darf nicht innerhalb eines Spaces liegen! \n Bitte "
                        "waehlen Sie ein "
                        "anderes Verzeichnis!");
            return false;
        }
        // The reverse case, a chosen "C:/Data/" above the root "C:/Data/Sub/", is refused for an
        // existing space only; a new one may be made in a folder that already holds others.
        if (existingSpace && space.startsWith(chosen)) {
            reason
                = tr("Der ausgewaehlte Ordner darf keine Spaces enthalten. \n Bitte waehlen Sie ein anderes "
                     "Verzeichnis!");
            return false;
        }
    }
    return true;
}

// Tests against the roots of the active spaces alone. A refusal is shown to the user here, so the
// caller needs no message of its own.
bool CController::onCheckSpacePath(QString path, bool existingSpace)
{
    QList<unsigned int> ids;
    QStringList roots;
    QStringList globalIDs;
    CExternalSpaceController::instance()->getActiveSpaceGlobalIDsAndRoots(ids, roots, globalIDs);
    QString reason;
    if (checkPathAgainstRoots(path, roots, existingSpace, reason))
        return true;
    CModalPrompt::message(QMessageBox::Warning, nullptr, tr("Ungueltiger Pfad"), reason);
    return false;
}

// Unlike showMemberWizard(), this takes name and id from the creator's space data, which has to
// hold the new space's id by then, and it passes true for modal.
void CController::inviteAfterCreation(QAbstractItemModel *members)
{
    emit clearAllForms();
    freshInvitation();
    const QRect area
        = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    // The right edge of a QRect is left + width - 1, hence the + 1: an area of 1920 by 1040 gives
    // (960, 520). Without a primary screen the empty rectangle gives (0, 0).
    const QPoint pos((area.right() - area.left() + 1) / 2, (area.bottom() - area.top() + 1) / 2);
    const CSpaceCreateWrapper &data = m_Creator->spaceData();
    m_MemberWizard->startWizard(pos, data.m_SpaceName, data.m_SpaceID, true, members);
}

void CController::onMemberInviteToSpace()
{
    QV_LOG_DEBUG << "member model rows:" << (m_UserModel ? m_UserModel->rowCount() : 0);
    inviteAfterCreation(m_UserModel);
}

void CController::onMemberInviteToSpaceExisting()
{
    // The members come from the external model controller here, not from m_UserModel.
    inviteAfterCreation(CExternalUserModelController::instance()->getModel());
}

void CController::freshInvitation()
{
    // The previous object is deleted, so no pointer or reference to the old invitation may be kept
    // across this call.
    m_InvitationData.reset(new CInvitationData(INV_TYPE_INVITE));
}

void CController::onAddMember(CMemberInviteDataWrapper newMember)
{
    if (m_InvitationData)
        m_InvitationData->addMember(newMember);
}

void CController::onSetMessage(QString msg)
{
    m_InvitationData->setMessage(msg);
}

void CController::onSetPassword(QString pw)
{
    m_InvitationData->setPassword(pw);
    // The type follows the password each time: an empty one turns an encrypted invitation back
    // into a plain one.
    m_InvitationData->setInvitationType(pw.isEmpty() ? INV_TYPE_INVITE : INV_TYPE_INVITE_ENCRYPTED);
}

// Drops the message, password and space data too, as the whole object is replaced, not just its
// member list.
void CController::onDeleteAllInvation()
{
    freshInvitation();
}

void CController::onSetSpaceInfo(QString spaceName, quint32 spaceID)
{
    m_InvitationData->setSpaceName(spaceName);
    m_InvitationData->setLocalSpaceID(spaceID);
    QString globalID;
    // A failed lookup is only logged: the invitation still goes on to the wizard, with an empty
    // global id that also replaces one set before.
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalID)) {
        QV_LOG_WARNING << "no global spaceID for space" << spaceID << spaceName;
        globalID.clear();
    }
    m_InvitationData->setGlobalSpaceID(globalID);
    emit setSpaceDataInInvite(*m_InvitationData);
}

void CController::onCancelMemberWizard()
{
    freshInvitation();
    QV_LOG_DEBUG << "CONTROLLER END_WIZARD";
}

void CController::onMemberWizardFinished()
{
    // Closing the wizard without members sends nothing. The invitation is not replaced here; it
    // stays until the next start, cancel or clearing.
    if (m_InvitationData->getMemberCount() > 0)
        emit onControllerFinished(*m_InvitationData);
}
