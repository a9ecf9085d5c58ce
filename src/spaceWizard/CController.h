#pragma once
// The space wizard's controller: it owns the space wizard and the creation behind it, answers the
// data pages' path check, hands a new space to the core (doCreateNewSpace, relayed directly by the
// main controller) and reports the result to the summary pages. It also keeps the invitation
// record a member invitation fills, and hands it on when it holds at least one invitee.
#include "CSpaceCreator.h"
#include "RegServerCom/CInvitationData.h"
#include "RegServerCom/CMemberInviteDataWrapper.h"

#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QUrl>

#include <memory>

class CServerAccessKeyFile;
class CUserModelController;
class MemberInviteWizard;
class QAbstractItemModel;
class QActionGroup;
class QVSpaceWizard;
class QWidget;

class CController : public QObject
{
    Q_OBJECT

public:
    // The space creator takes the hosting service's request and the network side (which stays
    // the caller's).
    CController(std::unique_ptr<IHostingSpaceRequest> hosting, INetworkAccess &network, QObject *parent,
        QWidget *parentWidget);
    ~CController() override;

    // The member model without duplicate users of the user-model controller, for the invitations.
    void setModelController(CUserModelController *controller);
    void setUserModel(QAbstractItemModel *model);
    QAbstractItemModel *userModel() const { return m_UserModel; }
    void showSpaceWizard(QPoint &pos);
    void showMemberWizard(QPoint &pos, QString spaceName, quint32 spaceID, bool modal);
    void setRightMenu(const QActionGroup *rights);
    void showBanner(bool show);
    void onSetUrl(QUrl advUrl);

    QVSpaceWizard *spaceWizard() const { return m_SpaceWizard; }
    MemberInviteWizard *memberWizard() const { return m_MemberWizard.get(); }
    CSpaceCreator *creator() const { return m_Creator.get(); }
    const CInvitationData &invitationData() const { return *m_InvitationData; }

    // Whether `path` may become a new space's folder next to the active space roots: the same
    // folder, one inside a space, or (for an existing folder) one holding a space is refused; the
    // reason is in `reason`. Paths are compared with exact case, on whole path elements.
    static bool checkPathAgainstRoots(
        const QString &path, const QStringList &roots, bool existingSpace, QString &reason);

signals:
    void onControllerFinished(CInvitationData data);
    void doCreateNewSpace(QString iSpaceFile, bool isNewCreated, QString iMyPathToTheSpace,
        bool isExistingFolder, quint32 &outSpaceID, bool inviteAllOwnDevices, bool inviteFutureDevices);
    // A link clicked in a wizard's banner; the receiver opens it (web addresses only).
    void doAdvertisementClicked(QUrl url);
    void setInviteUserDataInController(CInvitationData data);
    void setInvationDataSummary(CInvitationData data);
    void setSpaceDataSummary(QString iSpaceName, QString iLocalPath, QString iServerName, QString iOwnerName);
    void clearAllForms();
    void onCreatedSpace(bool success, QString errorMsg);
    void doShowBanner(bool show);
    void setSpaceDataInInvite(CInvitationData data);

public slots:
    void setDataInController(QString iSpaceName, QString iLocalPath,
        CServerAccessKeyFile *iServerAccessKeyFile, bool inviteAllOwnDevices, quint32 versionCount,
        bool inviteFutureDevices);
    bool onCheckSpacePath(QString path, bool existingSpace);
    void onNewPage(int PageID);
    void onMemberInviteToSpace();
    void onMemberInviteToSpaceExisting();
    void onCreateNewSpace();
    void onCreateNewSpaceExisting();
    void onCancelCreateSpace();

    void onAddMember(CMemberInviteDataWrapper newMember);
    void onSetMessage(QString msg);
    void onSetPassword(QString pw);
    void onDeleteAllInvation();
    void onSetSpaceInfo(QString spaceName, quint32 spaceID);
    void onCancelMemberWizard();
    void onMemberWizardFinished();

private:
    void freshInvitation();
    void inviteAfterCreation(QAbstractItemModel *members);

    std::unique_ptr<CInvitationData> m_InvitationData;
    std::unique_ptr<MemberInviteWizard> m_MemberWizard;
    std::unique_ptr<CSpaceCreator> m_Creator;
    QVSpaceWizard *m_SpaceWizard;
    QAbstractItemModel *m_UserModel = nullptr;
};
