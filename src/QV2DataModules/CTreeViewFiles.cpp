#include "CTreeViewFiles.h"

#include "QV2DataModules/CTreeModelFiles.h"
#include "spaceFacts/CActionValidator.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QSortFilterProxyModel>

const char *const CTreeViewFiles::C_STYLESHEET
    = "QTreeView {background-image: url(%1); background-repeat: no-repeat; background-position: center; "
      "background-attachment: fixed; background-color: white;}";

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
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIconSize(QSize(18, 18));
    setMinimumSize(320, 200);
    setFocusPolicy(Qt::StrongFocus);
    setWordWrap(false);
    setRootIsDecorated(false);
    setSortingEnabled(true);
    header()->setSortIndicator(0, Qt::AscendingOrder);
}

CTreeViewFiles::~CTreeViewFiles()
{
    m_Model = nullptr;
}

int CTreeViewFiles::defaultActionCheck(const QString &actionName, quint32 spaceID, const QList<quint32> &ids)
{
    return int(CActionValidator::isAllowed(actionName, spaceID, QList<unsigned int>(ids.begin(), ids.end())));
}

int CTreeViewFiles::checkAction(const QString &actionName, quint32 spaceID, const QList<quint32> &ids) const
{
    return m_Check ? m_Check(actionName, spaceID, ids) : defaultActionCheck(actionName, spaceID, ids);
}

QModelIndex CTreeViewFiles::toModel(const QModelIndex &viewIndex) const
{
    return m_Proxy ? m_Proxy->mapToSource(viewIndex) : viewIndex;
}

QModelIndex CTreeViewFiles::toView(const QModelIndex &modelIndex) const
{
    return m_Proxy ? m_Proxy->mapFromSource(modelIndex) : modelIndex;
}

void CTreeViewFiles::setCurrentSpaceIndex(const QModelIndex &index)
{
    if (!index.isValid() || !index.model())
        return;
    setCurrentIndex(index);
    if (selectionModel())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    emit clicked(index);
}

void CTreeViewFiles::onChangeBackground(QString image)
{
    if (image.isEmpty())
        setStyleSheet(QStringLiteral("QTreeView {background-color: white;}"));
    else
        setStyleSheet(QString::fromLatin1(C_STYLESHEET).arg(image));
}

void CTreeViewFiles::onChangeBackgroundText(QString text)
{
    if (text == m_BackgroundText)
        return;
    m_BackgroundText = text;
    viewport()->update();
}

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
    const bool modifier
        = event->keyboardModifiers() != Qt::NoModifier && event->proposedAction() != Qt::LinkAction;
    auto decide = [&](Qt::DropAction action) {
        event->setDropAction(action);
        return target;
    };
    const QMimeData *mime = event->mimeData();
    const bool intoTrash = type == CTreeItemSpaceBase::SPACE_TRASH || type == CTreeItemSpaceBase::TRASH_FILE;
    if (!mime || !mime->hasFormat(QString::fromLatin1(CTreeModelFiles::C_MIME_TYPE))) {
        if (intoTrash || checkAction(QStringLiteral("actnFileCreateFolder"), space, {0}) != 0 || modifier)
            return decide(Qt::IgnoreAction);
        return decide(Qt::CopyAction);
    }
    const auto *own = qobject_cast<const QFileMimeData *>(mime);
    if (!own || own->m_Selection.isEmpty())
        return decide(Qt::IgnoreAction);
    QList<quint32> ids;
    for (const SFileNodeSelection &record : own->m_Selection)
        ids.append(record.m_LocalID);
    if (own->m_Selection.first().m_SpaceID != space) {
        if (intoTrash || modifier || checkAction(QStringLiteral("actnFileCreateFolder"), space, {0}) != 0)
            return decide(Qt::IgnoreAction);
        return decide(Qt::CopyAction);
    }
    const bool moveAllowed = checkAction(QStringLiteral("actnFilePaste"), space, ids) == 0;
    if (type == CTreeItemSpaceBase::SPACE_FOLDER || type == CTreeItemSpaceBase::SPACE_FILE) {
        auto *node = static_cast<CTreeItemSpaceBase *>(target.internalPointer());
        QString targetPath = QStringLiteral("/");
        if (node && type == CTreeItemSpaceBase::SPACE_FOLDER)
            targetPath = node->path();
        else if (node && target.parent().data(QV_ITEM_TYPE).toInt() == CTreeItemSpaceBase::SPACE_FOLDER)
            targetPath = static_cast<CTreeItemSpaceBase *>(target.parent().internalPointer())->path();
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
    if (modifier || !moveAllowed)
        return decide(Qt::IgnoreAction);
    return decide(Qt::MoveAction);
}

void CTreeViewFiles::dragEnterEvent(QDragEnterEvent *event)
{
    adjustDragAction(event);
    QTreeView::dragEnterEvent(event);
    event->accept();
}

void CTreeViewFiles::dragMoveEvent(QDragMoveEvent *event)
{
    const QModelIndex target = adjustDragAction(event);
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
        QModelIndex at = indexAt(event->pos());
        at = at.sibling(at.row(), 0);
        const QRect r = visualRect(at);
        const QRect geometry = viewport()->geometry();
        QRect rect = r;
        rect.setLeft(r.left() + 1);
        rect.setRight(geometry.right() - 2 * geometry.left() - 3);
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
    setDropIndicatorShown(false);
    QTreeView::paintEvent(event);
    setDropIndicatorShown(true);
    if (!m_BackgroundText.isEmpty()) {
        // Below the centred picture (of 120 pixels' height), across the lower part of the view.
        QPainter text(viewport());
        const QRect area = viewport()->rect().adjusted(12, viewport()->height() / 2 + 68, -12, -8);
        text.setPen(palette().color(QPalette::Text));
        text.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_BackgroundText);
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
    m_DropRect = QRect();
}

void CTreeViewFiles::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    emit doKeyPressEvent(event->key(), qint32(event->modifiers()), handled);
    if (!handled)
        QTreeView::keyPressEvent(event);
}

void CTreeViewFiles::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (selectionModel() && selectionModel()->selection().isEmpty() && m_Model
        && m_Model->spacesCount() != 0) {
        setCurrentSpaceIndex(toView(m_Model->index(0, 0, QModelIndex())));
    } else {
        emit doTreeViewSelectionChanged();
    }
    QTreeView::selectionChanged(selected, deselected);
}
