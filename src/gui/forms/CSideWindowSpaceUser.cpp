/*
 * Runs two pages: one lists a space's members with a context menu, the other lists devices for a
 * space and a set of users. On the member page, onGiveRightForSpace stores the local user's
 * rights, and a menu request takes the selected row through chooseMenuForRow, which enables the
 * items by those rights and the member's status before the menu pops up. setMenu fills that menu
 * and passes a chosen right on as rightTriggered. On both pages the model has to be set before the
 * selection model, since QTreeView::setModel replaces the latter.
 */
#include "CSideWindowSpaceUser.h"

#include "CPlainText.h"
#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CTreeItemUser.h"
#include "QV2DataModules/CUserProxies.h"
#include "dbapi/CUserEntry.h"
#include "threading/QVAssert.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

namespace {

// The caller passes its own __LINE__, so the assertion points at the failed connect and not at
// this helper.
void checkConn(bool connRes, int line)
{
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, line);
}

} // namespace

CSideWindowSpaceUser::CSideWindowSpaceUser(QWidget *parent)
    : QWidget(parent)
{
    m_Ui.setupUi(this);
    m_ContextMenu = new QMenu(tr("Contexmenue"), m_Ui.trViewSpaceUsers);
    m_RightsMenu = new QMenu(tr("Change Rights"), m_ContextMenu);
    m_ContextMenu->addMenu(m_RightsMenu);
    // Qt emits this signal just while the view's context menu policy is Qt::CustomContextMenu.
    checkConn(bool(connect(m_Ui.trViewSpaceUsers, &QWidget::customContextMenuRequested, this,
                  &CSideWindowSpaceUser::onCustomContextMenuRequested)),
        __LINE__);
    checkConn(
        bool(connect(m_Ui.trViewSpaceUsers, &QTreeView::expanded, this, &CSideWindowSpaceUser::onExpanded)),
        __LINE__);
    m_Ui.trViewSpaceUsers->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // At most one row can be selected, so a menu request deals with one member.
    m_Ui.trViewSpaceUsers->setSelectionMode(QAbstractItemView::SingleSelection);
}

CSideWindowSpaceUser::~CSideWindowSpaceUser()
{
    m_SelectionModel = nullptr;
    m_Model = nullptr;
    // m_RightsMenu is a child of m_ContextMenu and goes first; deleting the parent first would
    // free it too and leave this pointer dangling.
    delete m_RightsMenu;
    delete m_ContextMenu;
}

void CSideWindowSpaceUser::setUserSelectionModel(const QItemSelectionModel *selectionModel)
{
    m_SelectionModel = const_cast<QItemSelectionModel *>(selectionModel);
    m_Ui.trViewSpaceUsers->setSelectionModel(m_SelectionModel);
}

QItemSelectionModel *CSideWindowSpaceUser::getSelectionModel() const
{
    // Asks the view, whose selection model can differ from m_SelectionModel once setModel has
    // installed a new one.
    return m_Ui.trViewSpaceUsers->selectionModel();
}

void CSideWindowSpaceUser::setModel(const CUserProxySpaceDelegate *model)
{
    m_Model = const_cast<CUserProxySpaceDelegate *>(model);
    m_Ui.trViewSpaceUsers->setModel(m_Model);
    m_Ui.trViewSpaceUsers->setRootIsDecorated(false);
    m_Ui.trViewSpaceUsers->header()->hide();
    m_Ui.trViewSpaceUsers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Ui.trViewSpaceUsers->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_Ui.trViewSpaceUsers->setColumnWidth(2, 0);
    if (m_Model)
        m_Model->setWidget(m_Ui.trViewSpaceUsers);
}

void CSideWindowSpaceUser::setMenu(const QActionGroup *userActions, const QActionGroup *rightsActions)
{
    if (!userActions || !rightsActions)
        return;
    // Cleared first: if the group does not hold three actions these stay null, and the code that
    // uses them checks for that.
    m_KickAction = nullptr;
    m_DetailsAction = nullptr;
    m_DeleteAction = nullptr;
    const_cast<QActionGroup *>(userActions)->setVisible(true);
    for (QAction *action : userActions->actions()) {
        // Actions already in the menu keep their place when setMenu runs again.
        if (!m_ContextMenu->actions().contains(action))
            m_ContextMenu->addAction(action);
    }
    m_RightsActions = rightsActions;
    // Emptied first, so the text check below compares just with the rights added in this run.
    m_RightsMenu->clear();
    const QList<QAction *> users = userActions->actions();
    // Position decides the role: 0 is details, 1 is kick, 2 is delete. A group in another order
    // would get the wrong items switched.
    if (users.size() == 3) {
        m_DetailsAction = users.at(0);
        m_KickAction = users.at(1);
        m_DeleteAction = users.at(2);
        m_DetailsAction->setEnabled(true);
        m_KickAction->setEnabled(true);
        m_DeleteAction->setVisible(false);
    }
    for (QAction *right : rightsActions->actions()) {
        bool present = false;
        // Two rights with the same text give one entry: the first is added, the second skipped.
        for (QAction *shown : m_RightsMenu->actions())
            present = present || shown->text() == right->text();
        if (present)
            continue;
        right->setCheckable(false);
        m_RightsMenu->addAction(right);
    }
    // Without this, a second call with the same group would emit rightTriggered twice for one
    // click.
    disconnect(rightsActions, nullptr, this, nullptr);
    checkConn(
        bool(connect(rightsActions, &QActionGroup::triggered, this, &CSideWindowSpaceUser::rightTriggered)),
        __LINE__);
}

void CSideWindowSpaceUser::setSpaceName(QString name)
{
    m_SpaceName = name;
    m_Ui.lblHeadline->setText(tr("Mitglieder"));
    m_Ui.lblSpaceInfo->setText(clipPlain(m_Ui.lblSpaceInfo, m_SpaceName, Qt::ElideRight));
}

void CSideWindowSpaceUser::onGiveRightForSpace(quint32 spaceID, CRightMap::ERightFlags iUserRight)
{
    // Kept even without a model, as chooseMenuByRightStandard reads it when the menu opens.
    m_LocalRights = iUserRight;
    if (m_Model)
        m_Model->setSpaceIDAndLocalRights(spaceID, iUserRight);
}

void CSideWindowSpaceUser::onRightChangedInModel()
{
    if (m_Model)
        m_Model->invalidate();
}

// For the local user's own row: no kicking and no change of rights, whatever rights are held.
void CSideWindowSpaceUser::chooseMenuByRightLocal()
{
    if (m_DetailsAction)
        m_DetailsAction->setEnabled(true);
    if (m_KickAction)
        m_KickAction->setEnabled(false);
    m_RightsMenu->setEnabled(false);
}

void CSideWindowSpaceUser::chooseMenuByRightStandard()
{
    if (m_DetailsAction)
        m_DetailsAction->setEnabled(true);
    // The rights tested are those of the local user, not of the member in the row.
    if (m_KickAction)
        m_KickAction->setEnabled(m_LocalRights.testFlag(CRightMap::RIGHT_DELETE_MEMBERS));
    m_RightsMenu->setEnabled(m_LocalRights.testFlag(CRightMap::RIGHT_CHANGE_RIGHTS));
}

void CSideWindowSpaceUser::chooseMenuByRightUncontracted()
{
    if (m_DetailsAction)
        m_DetailsAction->setEnabled(true);
    // Kicking is enabled here without a look at RIGHT_DELETE_MEMBERS, while the rights submenu
    // stays closed.
    if (m_KickAction)
        m_KickAction->setEnabled(true);
    m_RightsMenu->setEnabled(false);
}

bool CSideWindowSpaceUser::chooseMenuForRow(const QModelIndex &index)
{
    if (!m_Model || !index.isValid())
        return false;
    // An item that is not a CTreeItemUser, or one without a record, ends in false, and no menu
    // opens for its row.
    auto *item = dynamic_cast<CTreeItemUser *>(m_Model->getUserData(index));
    CUserEntry *user = item ? item->record() : nullptr;
    if (!user)
        return false;
    // Checked before the status: with status 0 the own row would otherwise offer kicking to a
    // holder of RIGHT_DELETE_MEMBERS.
    if (user->getIsLocalUser()) {
        chooseMenuByRightLocal();
    } else {
        // For example, status 11 goes by the local rights, status 2 by the fixed uncontracted
        // setting.
        switch (user->getUserStatus()) {
        case 0:
        case 10:
        case 11:
        case 12:
            chooseMenuByRightStandard();
            break;
        case 1:
        case 2:
            chooseMenuByRightUncontracted();
            break;
        default:
            break;
        }
    }
    if (m_DeleteAction)
        m_DeleteAction->setVisible(false);
    return true;
}

void CSideWindowSpaceUser::onCustomContextMenuRequested(QPoint)
{
    if (m_DetailsAction)
        m_DetailsAction->setVisible(true);
    if (m_KickAction)
        m_KickAction->setVisible(true);
    QItemSelectionModel *selection = m_Ui.trViewSpaceUsers->selectionModel();
    if (!selection)
        return;
    for (const QModelIndex &row : selection->selectedRows(0)) {
        if (!chooseMenuForRow(row))
            continue;
        // The offset follows the row and not the mouse: row 0 gives -9, row 3 gives 16 * 3 - 9 =
        // 39 pixels.
        const QPoint at = m_Ui.trViewSpaceUsers->mapToGlobal(m_Ui.trViewSpaceUsers->pos())
            + QPoint(0, 16 * row.row() - 9);
        // popup() returns at once; the choice arrives later through the signals of the actions.
        m_ContextMenu->popup(at);
    }
}

void CSideWindowSpaceUser::onExpanded(QModelIndex index)
{
    if (!index.isValid() || !m_Model || m_Model->rowCount(index) == 0)
        return;
    // Under an item of type 0 the first child row is hidden; the editors below belong to the
    // second, row 1.
    if (index.data(CTreeItemUserBase::USER_ITEM_TYPE) == QVariant(0))
        m_Ui.trViewSpaceUsers->setRowHidden(0, index, true);
    for (int column = 0; column < 3; ++column) {
        const QModelIndex cell = m_Model->index(1, column, index);
        // An empty cell gets an editor that stays open without a click. With a single child row
        // the cell is invalid and is skipped.
        if (cell.isValid() && cell.data().toString().isEmpty())
            m_Ui.trViewSpaceUsers->openPersistentEditor(cell);
    }
}

void CSideWindowSpaceUser::resizeEvent(QResizeEvent *)
{
    // Starts from the full name, since clipping the label's own text could not bring back lost
    // letters when the page grows.
    m_Ui.lblSpaceInfo->setText(clipPlain(m_Ui.lblSpaceInfo, m_SpaceName, Qt::ElideRight));
}

SideWindowUserDevices::SideWindowUserDevices(QWidget *parent)
    : QWidget(parent)
{
    m_Ui.setupUi(this);
}

SideWindowUserDevices::~SideWindowUserDevices() = default;

void SideWindowUserDevices::setModel(const CDeviceProxyBySpaceAndUserID *model)
{
    m_Model = const_cast<CDeviceProxyBySpaceAndUserID *>(model);
    m_Ui.trViewUserDevices->setModel(m_Model);
    m_Ui.trViewUserDevices->setRootIsDecorated(false);
    m_Ui.trViewUserDevices->setColumnHidden(0, true);
}

void SideWindowUserDevices::setDeviceSelectionModel(const QItemSelectionModel *selectionModel)
{
    m_Ui.trViewUserDevices->setSelectionModel(const_cast<QItemSelectionModel *>(selectionModel));
}

void SideWindowUserDevices::setSpaceID(unsigned int spaceID, QList<unsigned int> userIDs)
{
    if (m_Model)
        m_Model->setSpaceAndUserID(spaceID, userIDs);
    // expandAll() reaches just the rows present now, so it comes after the model's change.
    m_Ui.trViewUserDevices->expandAll();
}

void SideWindowUserDevices::setUserName(QString name)
{
    m_UserName = name;
    m_Ui.lblSubline->setText(clipPlain(m_Ui.lblSubline, m_UserName, Qt::ElideRight));
}

void SideWindowUserDevices::setSpaceName(QString name)
{
    m_SpaceName = name;
    m_Ui.lblSpaceInfo->setText(clipPlain(m_Ui.lblSpaceInfo, m_SpaceName, Qt::ElideRight));
}

void SideWindowUserDevices::resizeEvent(QResizeEvent *)
{
    m_Ui.lblSubline->setText(clipPlain(m_Ui.lblSubline, m_UserName, Qt::ElideRight));
    m_Ui.lblSpaceInfo->setText(clipPlain(m_Ui.lblSpaceInfo, m_SpaceName, Qt::ElideRight));
}
