/*
 * Paints the rows of the file tree. Folder, file and trash rows are drawn by hand from the index's
 * data roles, and other rows go to the base class, with a waiting text added after a space's name.
 * paint is the entry point: it fills the background, lets isMarkedTooLong decide on a red one,
 * then draws icon and text on top. Nothing is painted until m_TreeViewFiles is set, because the
 * widths and fonts come from that view.
 */
#include "CPathTooLongDelegate.h"

#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "QV2DataModules/CRowTreeFileItem.h"
#include "dbapi/CSpaceEntry.h"
#include "misc/CPathOperations.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QApplication>
#include <QPainter>
#include <QTreeView>

CPathTooLongDelegate::CPathTooLongDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_TreeViewFiles(nullptr)
{
}

// The size follows the view's icon size, not the text, so a larger icon size makes taller rows.
QSize CPathTooLongDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return option.decorationSize;
}

// The first match wins: a conflict hides a negative version number, and that hides a file with no
// current version in the file system. An index without these roles reads as false, 0 and 0 and so
// gets the grey icon.
int CPathTooLongDelegate::fileIconState(const QModelIndex &index)
{
    if (index.data(QV_FILE_CONFLICTED).toBool())
        return CQuorvexIcons::eFileRed;
    if (index.data(QV_FILE_VERSION_NUMBER).toInt() < 0)
        return CQuorvexIcons::eFileYellow;
    if (index.data(QV_FILE_CURRENT_IN_FS).toUInt() == 0)
        return CQuorvexIcons::eFileGrey;
    return CQuorvexIcons::eFileNormal;
}

bool CPathTooLongDelegate::isMarkedTooLong(const QModelIndex &index, bool isFolder)
{
    // The space id, the parent path and the name are read from column 0, so each cell of a row
    // gets the same answer.
    const QModelIndex cell0 = index.column() == 0 ? index : index.sibling(index.row(), 0);
    CSpaceEntry entry;
    // Stays "/" when the space is not known to the controller.
    QString root = QStringLiteral("/");
    if (CExternalSpaceController::instance()->getSpaceEntryCopy(cell0.data(QV_SPACE_ID).toUInt(), entry))
        root = entry.getSpaceRoot();
    const QString relative = QStringLiteral("/") + cell0.data(QV_PARENT_FS_PATH).toString().remove(root);
    const QString name = cell0.data(Qt::DisplayRole).toString();
    // An entry that is present in the file system is not marked, whatever its length.
    if (index.data(QV_FILE_CURRENT_IN_FS).toUInt() != 0)
        return false;
    return CPathOperations::isPathTooLong(root, relative, name, isFolder);
}

void CPathTooLongDelegate::drawSpaceWaiting(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QModelIndex first = index.sibling(index.row(), 0);
    const QString waiting = first.data(QV_SPACE_WAITING).toString();
    if (waiting.isEmpty())
        return;
    // The text starts after the name and runs on over the row's empty cells: each cell draws its
    // share of it, so the cells painted after the first do not cover it.
    QStyleOptionViewItem look(option);
    // Measured from the first cell whichever cell is being painted, so the cells agree on where
    // the text starts.
    look.rect = m_TreeViewFiles->visualRect(first);
    initStyleOption(&look, first);
    const QWidget *widget = look.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &look, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int gap = 2 * look.fontMetrics.averageCharWidth();
    // Set off from the name by a gap and in italics: a state of the space, not part of its name.
    const int left
        = qMin(textRect.left() + margin + look.fontMetrics.horizontalAdvance(look.text), look.rect.right())
        + gap;
    const int right = m_TreeViewFiles->viewport()->width() - margin;
    // No room is left between the name and the edge of the view.
    if (right <= left)
        return;
    QFont font = look.font;
    font.setItalic(true);
    const QFontMetrics metrics(font);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    // Restricts the drawing to this cell's share of the text; intersecting keeps a clip that is
    // already set.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->setFont(font);
    painter->setPen(
        option.palette.color(option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
            selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRect(left, option.rect.top(), right - left, option.rect.height()),
        Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(waiting, Qt::ElideRight, right - left));
    painter->restore();
}

void CPathTooLongDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || !m_TreeViewFiles)
        return;
    const bool selected = option.state & QStyle::State_Selected;
    const int type = index.data(QV_ITEM_TYPE).toInt();
    const bool ownRow = type == CTreeItemSpaceBase::SPACE_FOLDER || type == CTreeItemSpaceBase::SPACE_FILE
        || type == CTreeItemSpaceBase::SPACE_TRASH || type == CTreeItemSpaceBase::TRASH_FILE;
    // The base class paints the name first, and the waiting text is then added on top.
    if (!ownRow) {
        QStyledItemDelegate::paint(painter, option, index);
        if (type == CTreeItemSpaceBase::SPACE)
            drawSpaceWaiting(painter, option, index);
        return;
    }
    // These rows bypass the base class, so the selection background has to be filled here.
    if (selected)
        painter->fillRect(option.rect, option.palette.highlight());
    const QFontMetrics metrics(m_TreeViewFiles->font());
    const int x = option.rect.left();
    const int y = option.rect.top();
    // What is left of column 0 after 32 pixels for the icon. A column 200 wide with the cell at x
    // 20 leaves 148; a cell at x 200 gives -32, and then neither icon nor name is drawn.
    const int w = m_TreeViewFiles->columnWidth(0) - (x + 32);
    const int column = index.column();
    // Names come from other members: drawn as plain text, never interpreted.
    auto drawIcon = [&](const QIcon &icon) {
        if (w > 0)
            painter->drawPixmap(
                QRect(x + 8, y + qMax(0, (option.rect.height() - 16) / 2), 16, 16), icon.pixmap(16, 16));
    };
    auto drawName = [&]() {
        // Centred in the row rather than on a fixed baseline: the desktop's fonts are taller than
        // the 11-pixel face the fixed layout was made for.
        if (w > 4)
            painter->drawText(QRect(x + 32, y, w, option.rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                CGuiHelper::clipTextToColumnWidth(
                    index.data(Qt::DisplayRole).toString(), metrics, w, Qt::ElideRight));
    };
    auto drawCell = [&](int flags) {
        painter->drawText(option.rect, flags | Qt::AlignVCenter,
            CGuiHelper::clipTextToColumnWidth(index.data(Qt::DisplayRole).toString(), metrics,
                m_TreeViewFiles->columnWidth(column), Qt::ElideRight));
    };
    // Skipped for a selected row, whose highlight would otherwise be painted over. It has to run
    // before icon and text, which the fill would cover.
    auto mark = [&](bool isFolder) {
        if (!selected && isMarkedTooLong(index, isFolder)) {
            QBrush brush = option.palette.highlight();
            brush.setColor(QColor(255, 102, 102, 255));
            painter->fillRect(option.rect, brush);
        }
    };
    const int alignRight = Qt::AlignRight | Qt::TextDontClip;
    const int alignCentre = Qt::AlignHCenter | Qt::TextDontClip;
    // Has no horizontal flag, so Qt uses its default side, the left in a left-to-right layout.
    const int alignLeft = Qt::TextDontClip;
    switch (type) {
    case CTreeItemSpaceBase::SPACE_FOLDER:
        mark(true);
        if (column == 0)
            drawIcon(CQuorvexIcons::instance()->getIcon(Icons::CIconProvider::eGroupFolders, 124));
        // Called for each column of a folder row; the width test in drawName keeps the name out of
        // cells that start beyond column 0.
        drawName();
        break;
    case CTreeItemSpaceBase::SPACE_FILE:
        mark(false);
        if (column == 0) {
            drawIcon(CQuorvexIcons::instance()->getFileIconByName(
                index.data(Qt::DisplayRole).toString(), CQuorvexIcons::_FileState_(fileIconState(index))));
            drawName();
        } else {
            drawCell(column == 1 ? alignRight : column == 2 ? alignCentre : alignLeft);
        }
        break;
    // A trash row has content in its first two columns only and is never marked as too long.
    case CTreeItemSpaceBase::SPACE_TRASH:
        if (column == 0) {
            drawIcon(CQuorvexIcons::instance()->getIcon(Icons::CIconProvider::eGroupFolders, 127));
            drawName();
        } else if (column == 1) {
            drawCell(alignRight);
        }
        break;
    case CTreeItemSpaceBase::TRASH_FILE:
        if (column == 0) {
            // Deleted files get the normal icon whatever fileIconState would say.
            drawIcon(CQuorvexIcons::instance()->getFileIconByName(
                index.data(Qt::DisplayRole).toString(), CQuorvexIcons::eFileNormal));
            drawName();
        } else {
            drawCell(column == 1 ? alignRight : column == 2 ? alignCentre : alignLeft);
        }
        break;
    default:
        break;
    }
}
