#pragma once
// The member invitation: a paged wizard with one page on which the user lists the invitees of one
// space with their rights, writes a message and may protect the invitation with a password. Send
// hands everything to the controller; the wizard itself sends nothing. Invitees get only rights the
// local user holds himself, and only a user who may invite members into the space can send.
#include "RegServerCom/CInvitationData.h"
#include "RegServerCom/CMemberInviteDataWrapper.h"
#include "cwiz/CWiz.h"
#include "spaceTypes/CRightMap.h"
#include "ui_MemberInviteWizardPageUI.h"

#include <QPoint>

#include <functional>

class CDialogMembersInvite;
class CMemberSidePanel;
class CMemberWizardSideWindow;
class CInvitableSpaceProxy;
class MemberInviteWizard;
class QAbstractItemModel;
class QActionGroup;
class QMenu;

// Where the page learns who holds which rights; the models of the program unless a test set its own.
class CMemberRightsSource
{
public:
    using MemberRights = std::function<bool(unsigned int, const QString &, QFlags<CRightMap::ERightFlag> &)>;
    static void setMemberRights(MemberRights source);
    static bool memberRights(
        unsigned int spaceID, const QString &name, QFlags<CRightMap::ERightFlag> &rights);
    static bool localRights(unsigned int spaceID, QFlags<CRightMap::ERightFlag> &rights);
};

class MemberInviteWizardPage : public CWizPage
{
    Q_OBJECT

public:
    explicit MemberInviteWizardPage(MemberInviteWizard *wizard);
    ~MemberInviteWizardPage() override;

    QWidget *pageWidget() const override { return m_PageWidget; }
    CWiz *wizard() const override;
    int nextId() const override { return -1; }
    bool isComplete() const override;
    void initializePage() override;

    bool addUser(const QString &entry);
    bool setRowContent(int row, const QString &entry);
    void keepRoomForInvitees();
    // The right actions shown for the local user's own rights: only rights wholly within them.
    QList<QAction *> offeredRights();
    QMenu *rightsMenu() const { return m_RightsMenu; }
    Ui_MemberInviteWizardPageUI &form() { return ui; }
    int spaceID() const { return m_SpaceID; }
    CMemberWizardSideWindow *userList() const { return m_UserList; }
    CMemberSidePanel *sidePanel() const { return m_SidePanel; }
    void parentMoved();

signals:
    void giveData(CMemberInviteDataWrapper data);
    void givePasswordData(QString password);
    void giveMessageData(QString message);
    void closeWizard();
    void cancelClicked();

public slots:
    void onAddUser();
    void onCancelClicked();
    void onCellClicked(int row, int column);
    void onClearInvite();
    void onFilterReset();
    void onGiveRightMenu(const QActionGroup *iRights);
    void onGroupBoxToggled(bool on);
    void onShowPasswordToggled(bool on);
    void onNextClicked();
    void onPasswordTextChanged();
    void onSetInviteUserDataInWizard(CInvitationData) { }
    void onSetDataInPageInviteSummary(CInvitationData) { }
    void onSetModelInInviteWizard(QAbstractItemModel *model);
    void onUserListClicked();
    void onPopUpActivated(QModelIndex index);
    void onTreeViewDoubleClick();
    void onLineEditChanged();
    void onSetRight(QAction *iAction);
    void onSetSpaceDataInInvite(CInvitationData data);
    void onShowContextMenu(int row, int col);

private:
    void tableChanged();
    void alignUserList();

    Ui_MemberInviteWizardPageUI ui;
    QMenu *m_RightsMenu = nullptr;
    int m_InviteeCount = 0;
    int m_SpaceID = -1;
    QWidget *m_PageWidget;
    MemberInviteWizard *m_Wizard;
    QAbstractItemModel *m_MemberModel = nullptr;
    CMemberSidePanel *m_SidePanel = nullptr;
    CMemberWizardSideWindow *m_UserList = nullptr;
    bool m_IgnoreNextClick = false;
    bool m_UserListHidden = true;
};

class MemberInviteWizard : public CWiz
{
    Q_OBJECT

public:
    MemberInviteWizard();
    ~MemberInviteWizard() override;

    bool addPage(int id, CWizPage *page) override;
    void startWizard(
        const QPoint &position, QString spaceName, quint32 spaceID, bool modal, QAbstractItemModel *members);
    void setSubtitle(const QString &text);
    bool connectAdWebView(QObject *receiver, const char *member);
    MemberInviteWizardPage *page() const { return m_Page; }
    CDialogMembersInvite *spaceChoiceDialog() const { return m_SpaceChoiceDialog; }

signals:
    void setSpaceInfo(QString spaceName, quint32 spaceID);
    void onSetSpaceSubtitleInInvite(CInvitationData data);
    void giveRightMenu(const QActionGroup *rights);
    void setModelInInviteWizard(QAbstractItemModel *model);
    void saveData(CMemberInviteDataWrapper data);
    void memberInviteWizardClose();
    void doShowPage(int PageID);
    void onDeleteMembersFromList();

public slots:
    void onDialogNextGiveData(QString spaceName, quint32 spaceID);
    void setRightMenu(const QActionGroup *iRightMenu) { m_RightMenu = iRightMenu; }
    void onShowBanner(bool show);
    void cancelMemberInvite();

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // The space is known: refuses a space the local user may not invite into.
    bool takeSpace(const QString &spaceName, quint32 spaceID);

    CDialogMembersInvite *m_SpaceChoiceDialog;
    CInvitableSpaceProxy *m_SpaceProxy;
    const QActionGroup *m_RightMenu = nullptr;
    MemberInviteWizardPage *m_Page;
};
