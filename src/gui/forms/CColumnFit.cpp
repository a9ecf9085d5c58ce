#include "CColumnFit.h"

#include "CFillColumn.h"

#include "QV2DataModules/CGuiHelper.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

namespace {

QHeaderView *columnHeader(QAbstractItemView *view)
{
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->horizontalHeader();
    return nullptr;
}

// The rows a person can see: a table's rows, a tree's expanded ones; a bound keeps it cheap.
QModelIndexList shownRows(QAbstractItemView *view)
{
    constexpr int cMaxRows = 1000;
    QModelIndexList rows;
    const QAbstractItemModel *model = view->model();
    if (auto *tree = qobject_cast<QTreeView *>(view)) {
        for (QModelIndex i = model->index(0, 0, tree->rootIndex()); i.isValid() && rows.size() < cMaxRows;
             i = tree->indexBelow(i))
            rows << i;
    } else {
        const int count = qMin(model->rowCount(view->rootIndex()), cMaxRows);
        for (int r = 0; r < count; ++r)
            rows << model->index(r, 0, view->rootIndex());
    }
    return rows;
}

int depth(QModelIndex index, const QModelIndex &root)
{
    int d = 0;
    while (index.parent().isValid() && index.parent() != root)
        index = index.parent(), ++d;
    return d;
}

// Whether a cell shows a picture: an empty icon (some models give one for every cell) takes no room.
bool showsDecoration(const QModelIndex &index)
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.isNull())
        return false;
    if (decoration.userType() == QMetaType::QIcon)
        return !decoration.value<QIcon>().isNull();
    return true;
}

// The width one cell needs: its text (measured bold, as a current item shows it) and icon, or
// what its delegate asks for when that is more.
int cellWidth(QAbstractItemView *view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
    int width = 0;
    if (QAbstractItemDelegate *delegate = view->itemDelegate(index))
        width = delegate->sizeHint(option, index).width();
    const QVariant display = index.data(Qt::DisplayRole);
    if (index.data(CGuiHelper::cSpansColumnsRole).toBool())
        return width;
    if (display.canConvert<QString>() && display.type() != QVariant::Point) {
        QFont font = index.data(Qt::FontRole).canConvert<QFont>() ? index.data(Qt::FontRole).value<QFont>()
                                                                  : view->font();
        font.setBold(true);
        const int margin
            = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 4;
        int text = QFontMetrics(font).horizontalAdvance(display.toString()) + margin;
        if (showsDecoration(index))
            text += option.decorationSize.width() + 4;
        width = qMax(width, text);
    }
    return width;
}

} // namespace

CColumnFit::CColumnFit(QAbstractItemView *view, QHeaderView *header)
    : QObject(view)
    , m_View(view)
    , m_Header(header)
{
    setObjectName(QStringLiteral("qvColumnFit"));
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this]() { fit(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this]() { fit(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this]() { fit(); });
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            fit(topLeft.column(), bottomRight.column());
        });
    connect(header, &QHeaderView::sectionResized, this, &CColumnFit::onSectionResized);
    // Expanding a folder shows rows the tree did not lay out before.
    if (auto *tree = qobject_cast<QTreeView *>(view))
        connect(tree, &QTreeView::expanded, this, [this]() { fit(); });
}

CColumnFit *CColumnFit::arm(QAbstractItemView *view)
{
    if (!view || !view->model())
        return nullptr;
    QHeaderView *header = columnHeader(view);
    if (!header)
        return nullptr;
    delete of(view);
    auto *fitter = new CColumnFit(view, header);
    fitter->fit();
    return fitter;
}

CColumnFit *CColumnFit::of(const QAbstractItemView *view)
{
    return view ? view->findChild<CColumnFit *>(QStringLiteral("qvColumnFit"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void CColumnFit::fit(int firstColumn, int lastColumn)
{
    QAbstractItemView *view = m_View.data();
    if (!view || !view->model() || view->model()->rowCount(view->rootIndex()) == 0)
        return;
    const int columns = m_Header->count();
    if (lastColumn < 0 || lastColumn >= columns)
        lastColumn = columns - 1;
    const QModelIndexList rows = shownRows(view);
    auto *tree = qobject_cast<QTreeView *>(view);
    m_Fitting = true;
    for (int c = qMax(0, firstColumn); c <= lastColumn; ++c) {
        // A column that fills takes the view's room, whatever it shows.
        if (m_Header->isSectionHidden(c) || c == CFillColumn::columnOf(m_Header))
            continue;
        int wanted = m_Header->sectionSizeHint(c);
        for (const QModelIndex &row : rows) {
            int width = cellWidth(view, row.sibling(row.row(), c));
            if (tree && c == 0)
                width += tree->indentation()
                    * (depth(row, tree->rootIndex()) + (tree->rootIsDecorated() ? 1 : 0));
            wanted = qMax(wanted, width);
        }
        wanted = qMin(cMaximumWidth, wanted);
        if (wanted > m_Header->sectionSize(c))
            m_Header->resizeSection(c, wanted);
    }
    m_Fitting = false;
}

void CColumnFit::onSectionResized(int section)
{
    if (m_Fitting)
        return;
    // A stretched or filling column follows the view's width; that is no choice of the user's.
    if (m_Header->stretchLastSection() && m_Header->visualIndex(section) == m_Header->count() - 1)
        return;
    if (section == CFillColumn::columnOf(m_Header))
        return;
    // Given up at once: `of` no longer finds it, and nothing reaches it any more.
    setObjectName(QString());
    disconnect();
    if (m_View && m_View->model())
        m_View->model()->disconnect(this);
    m_Header->disconnect(this);
    deleteLater();
}
