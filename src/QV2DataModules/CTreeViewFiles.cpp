/*
 * Shows the file model in a tree, mostly through a sorting proxy, and decides what a drag may do
 * at the pointer's position. Indexes from the view are mapped to the model before item roles or
 * internal pointers are read, and mapped back before anything is selected or expanded.
 * adjustDragAction makes the decision for the enter, move and drop events alike; the move event
 * also leaves a rectangle that the next paint draws and clears. The connection state is painted
 * separately, in the room that rowsBottom finds under the last row.
 */
#include "CTreeViewFiles.h"

#include "QV2DataModules/CTreeModelFiles.h"
#include "spaceFacts/CActionValidator.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QSortFilterProxyModel>

CTreeViewFiles::CTreeViewFiles(CTreeModelFiles *model, QWidget *parent)
    : QTreeView(parent)
    , m_Model(model)
    , m_Proxy(nullptr)
    , m_DropRect()
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // With this policy a right click only emits customContextMenuRequested; the menu itself has to
    // come from whoever listens.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIconSize(QSize(18, 18));
    setMinimumSize(320, 200);
    setFocusPolicy(Qt::StrongFocus);
    setWordWrap(false);
    setRootIsDecorated(false);
    setSortingEnabled(true);
    // Qt's header starts with a descending indicator. With sorting enabled the view follows the
    // indicator, so this makes column 0 ascending the starting order.
    header()->setSortIndicator(0, Qt::AscendingOrder);
}

CTreeViewFiles::~CTreeViewFiles()
{
    // The model is not owned here, so the pointer is dropped and nothing is deleted.
    m_Model = nullptr;
}

int CTreeViewFiles::defaultActionCheck(const QString &actionName, quint32 spaceID, const QList<quint32> &ids)
{
    return int(CActionValidator::isAllowed(actionName, spaceID, QList<unsigned int>(ids.begin(), ids.end())));
}

int CTreeViewFiles::checkAction(const QString &actionName, quint32 spaceID, const QList<quint32> &ids) const
{
    // An empty std::function counts as false, so without a replacement the validator answers.
    return m_Check ? m_Check(actionName, spaceID, ids) : defaultActionCheck(actionName, spaceID, ids);
}

// While no proxy is set, view and model indexes are the same and pass through unchanged.
QModelIndex CTreeViewFiles::toModel(const QModelIndex &viewIndex) const
{
    return m_Proxy ? m_Proxy->mapToSource(viewIndex) : viewIndex;
}

QModelIndex CTreeViewFiles::toView(const QModelIndex &modelIndex) const
{
    return m_Proxy ? m_Proxy->mapFromSource(modelIndex) : modelIndex;
}

// Takes an index of the view's own model, so a source index must go through toView first. An
// invalid index leaves the selection alone and emits nothing.
void CTreeViewFiles::setCurrentSpaceIndex(const QModelIndex &index)
{
    if (!index.isValid() || !index.model())
        return;
    setCurrentIndex(index);
    // Selects the whole row explicitly, whatever selection command the view chose for the new
    // current index.
    if (selectionModel())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Listeners of clicked then react as they would to a real mouse click.
    emit clicked(index);
}

void CTreeViewFiles::onChangeBackground(QString image)
{
    // Drawn by the view in the room below the rows, not as the view's background: that lay across
    // the rows, centred on the view, with a word of one language in it.
    const QString white = QStringLiteral("QTreeView {background-color: white;}");
    // Set once: a style sheet set again polishes the view anew, its scroll bars with it.
    if (styleSheet() != white)
        setStyleSheet(white);
    // A picture that cannot be loaded gives a null pixmap; paintState then leaves out the band's
    // colour but still writes the caption.
    m_StatePicture = image.isEmpty() ? QPixmap() : QPixmap(image);
    viewport()->update();
}

void CTreeViewFiles::onChangeStateCaption(QString caption)
{
    if (caption == m_StateCaption)
        return;
    m_StateCaption = caption;
    viewport()->update();
}

void CTreeViewFiles::onChangeBackgroundText(QString text)
{
    if (text == m_BackgroundText)
        return;
    m_BackgroundText = text;
    viewport()->update();
}

// Gives the first free y below the rows in viewport coordinates: 0 without rows, the full viewport
// height when the last row has no rectangle, which leaves no room.
int CTreeViewFiles::rowsBottom() const
{
    const QAbstractItemModel *rows = model();
    if (!rows || rows->rowCount() == 0)
        return 0;
    QModelIndex last = rows->index(rows->rowCount() - 1, 0);
    // Follows the last child as long as it is expanded. If the last top row is open with two
    // children and the second is closed, that second child is the last row shown.
    while (isExpanded(last) && rows->rowCount(last) > 0)
        last = rows->index(rows->rowCount(last) - 1, 0, last);
    // QRect's bottom is the last pixel inside: a row at y 180, 20 high, has bottom 199, so the
    // room starts at 200.
    const QRect row = visualRect(last);
    return row.isValid() ? qMax(0, row.bottom() + 1) : viewport()->height();
}

namespace {
// The band's margins around its caption, and the least room below the rows it is drawn in.
constexpr int cStateMargin = 12;
// In paintState this is the upper limit of the band's height, reached once the room is 240 pixels
// high.
constexpr int cStateBandHeight = 120;
} // namespace

QRect CTreeViewFiles::stateArea() const
{
    if (m_StateCaption.isEmpty() && m_BackgroundText.isEmpty())
        return QRect();
    // A viewport of 400 by 300 with rows ending at y 100 gives a room from (12, 112), 376 wide and
    // 176 high.
    const QRect room = viewport()->rect().adjusted(
        cStateMargin, rowsBottom() + cStateMargin, -cStateMargin, -cStateMargin);
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    // The caption on its band, as high as the picture where there is room, at least one line's
    // height with its margins; nothing where not even that fits.
    if (room.width() < 4 * line || room.height() < line + 2 * cStateMargin)
        return QRect();
    return room;
}

void CTreeViewFiles::paintState(QPainter &painter) const
{
    const QRect room = stateArea();
    if (!room.isValid())
        return;
    painter.save();
    // Clipping keeps a long text from running out of the room, over the rows or the margins.
    painter.setClipRect(room);
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    int top = room.top();
    if (!m_StateCaption.isEmpty()) {
        // Half the room, but no less than one bold line with margins and no more than 120: a room
        // 176 high gives 88, one 300 high gives 120.
        const int height
            = qBound(boldMetrics.height() + 2 * cStateMargin, room.height() / 2, cStateBandHeight);
        // A caption 150 pixels wide needs 198 and gets the minimum of 240; one of 300 gets 348,
        // unless the room is narrower. The elision below therefore only sets in when the room
        // limits the width.
        const int width
            = qMin(room.width(), qMax(240, boldMetrics.horizontalAdvance(m_StateCaption) + 4 * cStateMargin));
        const QRect band(room.left() + (room.width() - width) / 2, top, width, height);
        // The picture's colour runs from top to bottom; its first column carries it without the
        // word drawn in its middle.
        if (!m_StatePicture.isNull())
            painter.drawPixmap(band, m_StatePicture, QRect(0, 0, 1, m_StatePicture.height()));
        painter.setFont(bold);
        painter.setPen(QColor(40, 60, 110));
        painter.drawText(band.adjusted(cStateMargin, 0, -cStateMargin, 0), Qt::AlignCenter,
            boldMetrics.elidedText(m_StateCaption, Qt::ElideRight, band.width() - 2 * cStateMargin));
        top = band.bottom() + 1 + cStateMargin / 2;
    }
    if (!m_BackgroundText.isEmpty()) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(room.left(), top, room.width(), room.bottom() + 1 - top),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_BackgroundText);
    }
    painter.restore();
}

void CTreeViewFiles::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // Scrolling shifts pixels already painted, the band included, and moves the end of the rows,
    // so the whole viewport is painted again.
    if (!m_StateCaption.isEmpty() || !m_BackgroundText.isEmpty())
        viewport()->update();
}

// Writes the decided action into the event and returns the target as a model index. The result is
// invalid outside the viewport and over empty space, where type and space count as 0.
QModelIndex CTreeViewFiles::adjustDragAction(QDropEvent *event)
{
    const QRect area(0, 0, viewport()->width(), viewport()->height());
    if (!area.contains(event->pos())) {
        event->setDropAction(Qt::IgnoreAction);
        return QModelIndex();
    }
    const QModelIndex target = toModel(indexAt(event->pos()));
    const int type = target.isValid() ? target.data(QV_ITEM_TYPE).toInt() : 0;
    const quint32 space = target.isValid() ? target.data(QV_SPACE_ID).toUInt() : 0;
    // A held modifier key refuses the drop in the branches below, except when the drag proposes a
    // link.
    const bool modifier
        = event->keyboardModifiers() != Qt::NoModifier && event->proposedAction() != Qt::LinkAction;
    auto decide = [&](Qt::DropAction action) {
        event->setDropAction(action);
        return target;
    };
    const QMimeData *mime = event->mimeData();
    const bool intoTrash = type == CTreeItemSpaceBase::SPACE_TRASH || type == CTreeItemSpaceBase::TRASH_FILE;
    // Data without the model's own format comes from elsewhere. It can only be copied, never into
    // the trash, and only where creating a folder is allowed.
    if (!mime || !mime->hasFormat(QString::fromLatin1(CTreeModelFiles::C_MIME_TYPE))) {
        if (intoTrash || checkAction(QStringLiteral("actnFileCreateFolder"), space, {0}) != 0 || modifier)
            return decide(Qt::IgnoreAction);
        return decide(Qt::CopyAction);
    }
    // The cast succeeds only for the live object of a drag begun in this process; the format name
    // alone is not enough to get at the nodes.
    const auto *own = qobject_cast<const QFileMimeData *>(mime);
    if (!own || own->m_Selection.isEmpty())
        return decide(Qt::IgnoreAction);
    QList<quint32> ids;
    for (const SFileNodeSelection &record : own->m_Selection)
        ids.append(record.m_LocalID);
    // The first record stands for the whole selection, so a selection is expected to come from one
    // space. Between spaces a drop copies, within one it moves.
    if (own->m_Selection.first().m_SpaceID != space) {
        if (intoTrash || modifier || checkAction(QStringLiteral("actnFileCreateFolder"), space, {0}) != 0)
            return decide(Qt::IgnoreAction);
        return decide(Qt::CopyAction);
    }
    const bool moveAllowed = checkAction(QStringLiteral("actnFilePaste"), space, ids) == 0;
    if (type == CTreeItemSpaceBase::SPACE_FOLDER || type == CTreeItemSpaceBase::SPACE_FILE) {
        auto *node = static_cast<CTreeItemSpaceBase *>(target.internalPointer());
        // A file directly under the space keeps this root path; a file inside a folder takes its
        // parent folder's path, since the drop lands beside it.
        QString targetPath = QStringLiteral("/");
        if (node && type == CTreeItemSpaceBase::SPACE_FOLDER)
            targetPath = node->path();
        else if (node && target.parent().data(QV_ITEM_TYPE).toInt() == CTreeItemSpaceBase::SPACE_FOLDER)
            targetPath = static_cast<CTreeItemSpaceBase *>(target.parent().internalPointer())->path();
        // A folder must not move into itself: dragging /a onto /a/b is refused, onto /ab it is
        // not. containsNode is asked before the node's path is read, because the node may have
        // left the model since the drag began.
        for (const SFileNodeSelection &record : own->m_Selection) {
            if (record.m_ItemType != CTreeItemSpaceBase::SPACE_FOLDER || !m_Model)
                continue;
            // Only a dragged folder that is the target or lies above it: whole components.
            if (m_Model->containsNode(record.m_Node)
                && CTreeModelFiles::pathStartsWith(targetPath, record.m_Node->path()))
                return decide(Qt::IgnoreAction);
        }
        if (!moveAllowed)
            return decide(Qt::IgnoreAction);
    }
    // Trash targets of the same space arrive here without the path test and become a move as well.
    if (modifier || !moveAllowed)
        return decide(Qt::IgnoreAction);
    return decide(Qt::MoveAction);
}

void CTreeViewFiles::dragEnterEvent(QDragEnterEvent *event)
{
    adjustDragAction(event);
    QTreeView::dragEnterEvent(event);
    // Accepted even where the drop would be refused: Qt sends move events only after an accepted
    // enter, and the position may become valid later.
    event->accept();
}

void CTreeViewFiles::dragMoveEvent(QDragMoveEvent *event)
{
    const QModelIndex target = adjustDragAction(event);
    // Remembered now because the base handler may overwrite the event's action.
    const Qt::DropAction decided = event->dropAction();
    QTreeView::dragMoveEvent(event);
    // The base decides by the model's flags; the decision made above stands.
    if (decided == Qt::IgnoreAction)
        event->ignore();
    else {
        event->setDropAction(decided);
        event->accept();
    }
    m_DropRect = QRect();
    const int type = target.isValid() ? target.data(QV_ITEM_TYPE).toInt() : 0;
    if (target.isValid() && type != 0) {
        // visualRect needs an index of the view, so the position is looked up again instead of
        // using the mapped target.
        QModelIndex at = indexAt(event->pos());
        at = at.sibling(at.row(), 0);
        const QRect r = visualRect(at);
        const QRect geometry = viewport()->geometry();
        QRect rect = r;
        rect.setLeft(r.left() + 1);
        rect.setRight(geometry.right() - 2 * geometry.left() - 3);
        // For files top and bottom are made equal, which paintEvent reads as a line under the row;
        // other items get a frame around the row.
        if (type == CTreeItemSpaceBase::SPACE_FILE || type == CTreeItemSpaceBase::TRASH_FILE) {
            rect.setTop(r.bottom() + 1);
            rect.setBottom(r.bottom() + 1);
        }
        m_DropRect = rect;
    }
    viewport()->update();
}

void CTreeViewFiles::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_DropRect = QRect();
    QTreeView::dragLeaveEvent(event);
    event->accept();
}

void CTreeViewFiles::dropEvent(QDropEvent *event)
{
    m_DropRect = QRect();
    const QModelIndex target = adjustDragAction(event);
    // Type and space are read before the base performs the drop, since the drop can change the
    // tree and make the target index stale.
    const int type = target.isValid() ? target.data(QV_ITEM_TYPE).toInt() : 0;
    const quint32 space = target.isValid() ? target.data(QV_SPACE_ID).toUInt() : 0;
    if (event->dropAction() == Qt::IgnoreAction) {
        event->ignore();
    } else {
        QTreeView::dropEvent(event);
        if ((type == CTreeItemSpaceBase::SPACE_TRASH || type == CTreeItemSpaceBase::TRASH_FILE) && m_Model)
            setExpanded(toView(m_Model->getTrash(space)), false);
    }
    viewport()->update();
}

void CTreeViewFiles::startDrag(Qt::DropActions supportedActions)
{
    QTreeView::startDrag(supportedActions);
}

void CTreeViewFiles::paintEvent(QPaintEvent *event)
{
    // Qt's own indicator is off only while the base paints, so that it does not appear beside the
    // one drawn here.
    setDropIndicatorShown(false);
    QTreeView::paintEvent(event);
    setDropIndicatorShown(true);
    if (!m_StateCaption.isEmpty() || !m_BackgroundText.isEmpty()) {
        // This painter ends with its block, because only one painter may be active on the viewport
        // when the drop indicator opens its own.
        QPainter state(viewport());
        paintState(state);
    }
    if (!m_DropRect.isValid())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(Qt::blue), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (m_DropRect.top() == m_DropRect.bottom())
        painter.drawLine(m_DropRect.left(), m_DropRect.top(), m_DropRect.right(), m_DropRect.top());
    else
        painter.drawRoundedRect(
            QRectF(m_DropRect.left(), m_DropRect.top(), m_DropRect.right() - m_DropRect.left() + 1,
                m_DropRect.bottom() - m_DropRect.top() + 1),
            6.0, 6.0, Qt::AbsoluteSize);
    // The rectangle lasts for one paint; the next drag move sets it again and asks for a repaint.
    m_DropRect = QRect();
}

void CTreeViewFiles::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    // Listeners answer through the reference, so they must be connected directly, in this thread;
    // a queued call would come too late to set it.
    emit doKeyPressEvent(event->key(), qint32(event->modifiers()), handled);
    if (!handled)
        QTreeView::keyPressEvent(event);
}

void CTreeViewFiles::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (selectionModel() && selectionModel()->selection().isEmpty() && m_Model
        && m_Model->spacesCount() != 0) {
        // An emptied selection falls back to the first top row. Selecting it enters this handler
        // again with a selection, and that inner call emits the signal.
        setCurrentSpaceIndex(toView(m_Model->index(0, 0, QModelIndex())));
    } else {
        emit doTreeViewSelectionChanged();
    }
    QTreeView::selectionChanged(selected, deselected);
}
