/*
 * Shows a list of spaces in a tree view and reports which one is chosen. Callers hand over space
 * and user ids, the model takes the space ids, and selectItem marks a row and emits selected,
 * which onSelected turns into spaceIDChanged. A click takes a shorter way, through onClicked
 * straight to spaceIDChanged. Both ways read the id from column 0 of the row and stay silent when
 * it is 0. setModel has to come first, since without a model there are no rows to select.
 */
#include "CSideWindowSharedSpaces.h"

#include "CPlainText.h"
#include "QV2DataModules/CGuiHelper.h"
#include "spaceFacts/CSpaceProxyByUser.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QHeaderView>
#include <QItemSelectionModel>

CSideWindowSharedSpaces::CSideWindowSharedSpaces(QWidget *parent)
    : QWidget(parent)
{
    m_Ui.setupUi(this);
    bool connRes = bool(
        connect(m_Ui.trViewSharedSpaces, &QTreeView::clicked, this, &CSideWindowSharedSpaces::onClicked));
    // The page listens to its own signal, so onSelected has run by the time the emit in selectItem
    // returns.
    connRes = connRes
        && bool(
            connect(this, &CSideWindowSharedSpaces::selected, this, &CSideWindowSharedSpaces::onSelected));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

CSideWindowSharedSpaces::~CSideWindowSharedSpaces() = default;

void CSideWindowSharedSpaces::setModel(const CSpaceProxyByUser *model)
{
    m_Model = const_cast<CSpaceProxyByUser *>(model);
    m_Ui.trViewSharedSpaces->setModel(m_Model);
    m_Ui.trViewSharedSpaces->setRootIsDecorated(false);
    m_Ui.trViewSharedSpaces->header()->hide();
    // Column 1 is the one shown again below; column 0 stays hidden but still supplies the space
    // id.
    for (int column = 0; column < 28; ++column)
        m_Ui.trViewSharedSpaces->setColumnHidden(column, true);
    m_Ui.trViewSharedSpaces->setColumnHidden(1, false);
}

void CSideWindowSharedSpaces::setSelectionModel(const QItemSelectionModel *selectionModel)
{
    // QTreeView::setModel installs a new selection model, so this call has to follow setModel to
    // last.
    m_Ui.trViewSharedSpaces->setSelectionModel(const_cast<QItemSelectionModel *>(selectionModel));
}

void CSideWindowSharedSpaces::setUserName(QString name)
{
    m_UserName = name;
    m_Ui.lblSubline->setText(clipPlain(m_Ui.lblSubline, m_UserName, Qt::ElideRight));
}

void CSideWindowSharedSpaces::setSpaceID(QList<unsigned int> spaceIDs, QList<unsigned int> userIDs)
{
    if (m_Model)
        m_Model->setSpaceIDs(spaceIDs);
    // Stored before selectItem runs, because the spaceIDChanged it sets off carries these ids.
    m_UserIDs = userIDs;
    selectItem(m_Model ? m_Model->index(0, 1) : QModelIndex());
}

void CSideWindowSharedSpaces::setSpaceIDSelected(
    QList<unsigned int> spaceIDs, unsigned int spaceID, QList<unsigned int> userIDs)
{
    if (m_Model)
        m_Model->setSpaceIDs(spaceIDs);
    m_UserIDs = userIDs;
    if (!m_Model || m_Model->rowCount() == 0) {
        selectItem(QModelIndex());
        return;
    }
    QV_LOG_DEBUG;
    // An id that no row holds ends the loop with no selection change and no signal.
    for (int row = 0; row < m_Model->rowCount(); ++row) {
        if (m_Model->index(row, 0).data().toUInt() == spaceID) {
            selectItem(m_Model->index(row, 1));
            return;
        }
    }
}

void CSideWindowSharedSpaces::selectSpaceInTreeView(QString spaceName)
{
    if (!m_Model || m_Model->rowCount() == 0)
        return;
    // The search runs down column 1 from row 0; of several spaces with the same name the first row
    // wins.
    const QModelIndexList hits = m_Model->match(
        m_Model->index(0, 1), Qt::DisplayRole, spaceName, m_Model->rowCount(), Qt::MatchExactly);
    if (!hits.isEmpty() && hits.first().isValid())
        selectItem(hits.first());
}

void CSideWindowSharedSpaces::selectItem(QModelIndex index)
{
    QItemSelectionModel *selection = m_Ui.trViewSharedSpaces->selectionModel();
    // QItemSelectionModel::Select adds to a selection, so the old one has to go first.
    if (selection)
        selection->clearSelection();
    if (index.isValid()) {
        if (selection)
            selection->setCurrentIndex(index, QItemSelectionModel::Select);
        emit selected(index);
    } else {
        // Space 0 tells the receivers that nothing is selected.
        emit spaceIDChanged(0, m_UserIDs);
    }
}

void CSideWindowSharedSpaces::onSelected(QModelIndex index)
{
    if (!index.isValid())
        return;
    const QModelIndex first = index.column() == 0 ? index : index.sibling(index.row(), 0);
    const quint32 spaceID = first.data().toUInt();
    if (spaceID != 0)
        emit spaceIDChanged(spaceID, m_UserIDs);
}

void CSideWindowSharedSpaces::onClicked(QModelIndex)
{
    QItemSelectionModel *selection = m_Ui.trViewSharedSpaces->selectionModel();
    if (!selection)
        return;
    // The clicked index itself is not used: the first valid selected one decides, even if its id
    // is 0 and nothing is emitted.
    for (const QModelIndex &index : selection->selectedIndexes()) {
        if (!index.isValid())
            continue;
        const QModelIndex first = index.sibling(index.row(), 0);
        const quint32 spaceID = first.data().toUInt();
        if (spaceID != 0)
            emit spaceIDChanged(spaceID, m_UserIDs);
        break;
    }
}

void CSideWindowSharedSpaces::resizeEvent(QResizeEvent *)
{
    // Clipped anew from the full name, as the label may hold a shortened text.
    m_Ui.lblSubline->setText(clipPlain(m_Ui.lblSubline, m_UserName, Qt::ElideRight));
}

void CSideWindowSharedSpaces::changeEvent(QEvent *event)
{
    // Font, palette and enabled state still reach the page and its children.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        event->ignore();
    else
        event->accept();
}
