/*
 * Shows the user list beside the member wizard and keeps its window at the wizard's right edge.
 * The list widget turns tree clicks and its close button into signals and leaves the reaction to
 * the receiver. The panel takes in a content widget and works out its place from the parent's
 * frame in onParentMoved, which has to be called after the parent moves or changes size, since the
 * panel does not watch it.
 */
#include "CMemberWizardSideWindow.h"

#include "threading/QVAssert.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QVBoxLayout>

CMemberWizardSideWindow::CMemberWizardSideWindow(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    QTreeView *tree = ui.treeViewMemberWizardSideWindow;
    tree->setSortingEnabled(true);
    ui.tBtnClose->hide();
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->header()->hide();
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    bool connResult
        = connect(tree, &QTreeView::doubleClicked, this, &CMemberWizardSideWindow::activatedTreeView);
    connResult
        = connResult && connect(tree, &QTreeView::clicked, this, &CMemberWizardSideWindow::clickedSideBar);
    connResult = connResult
        && connect(ui.tBtnClose, &QToolButton::clicked, this, &CMemberWizardSideWindow::onCloseSidebar);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
}

void CMemberWizardSideWindow::setTreeModel(QAbstractItemModel *model)
{
    QTreeView *tree = ui.treeViewMemberWizardSideWindow;
    // The first model stays; a later call with another one leaves it in place. Width and hiding
    // come after this, because the header has no columns without a model.
    if (!tree->model() && model)
        tree->setModel(model);
    tree->setColumnWidth(0, 100);
    tree->setColumnHidden(1, true);
    tree->show();
    tree->update();
}

void CMemberWizardSideWindow::clearSelection()
{
    ui.treeViewMemberWizardSideWindow->clearSelection();
}

void CMemberWizardSideWindow::sortUsers()
{
    ui.treeViewMemberWizardSideWindow->sortByColumn(0, Qt::AscendingOrder);
}

QModelIndexList CMemberWizardSideWindow::getSelectedIndexes() const
{
    // The view has no selection model until it has been given a model, hence the empty list.
    const QItemSelectionModel *selection = ui.treeViewMemberWizardSideWindow->selectionModel();
    return selection ? selection->selectedIndexes() : QModelIndexList();
}

void CMemberWizardSideWindow::onCloseSidebar()
{
    emit sideBarHidden();
}

CMemberSidePanel::CMemberSidePanel(QWidget *parentWindow, QWidget *content)
    : QWidget(parentWindow, Qt::Tool | Qt::FramelessWindowHint)
    , m_ParentWindow(parentWindow)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    resize(content->size());
    hide();
}

void CMemberSidePanel::doShow()
{
    // Placed before showing, so that it does not first appear at its old spot. Activating the
    // parent afterwards keeps keyboard input there.
    onParentMoved();
    show();
    if (m_ParentWindow)
        m_ParentWindow->activateWindow();
}

void CMemberSidePanel::doHide()
{
    hide();
}

void CMemberSidePanel::forcedHide()
{
    if (isVisible())
        hide();
}

void CMemberSidePanel::onParentMoved()
{
    if (!m_ParentWindow)
        return;
    const QRect frame = m_ParentWindow->frameGeometry();
    int h = frame.height();
    // Off any screen the frame height stays as it is. A frame 1100 high on a screen with 1040
    // available gives a panel of 1040.
    if (const QScreen *screen = QGuiApplication::screenAt(frame.center()))
        h = qMin(h, screen->availableGeometry().height());
    // QRect::right() is left + width - 1: a frame at 100, 600 wide, gives 699, so the panel starts
    // at 700.
    setGeometry(frame.right() + 1, frame.top(), width(), h);
}
