#include "CColumnFit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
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
    return view ? view->findChild<CColumnFit *>(QStringLiteral("qvColumnFit"), Qt::FindDirectChildrenOnly) : nullptr;
}

void CColumnFit::fit(int firstColumn, int lastColumn)
{
    QAbstractItemView *view = m_View.data();
    if (!view || !view->model() || view->model()->rowCount(view->rootIndex()) == 0)
        return;
    const int columns = m_Header->count();
    if (lastColumn < 0 || lastColumn >= columns)
        lastColumn = columns - 1;
    m_Fitting = true;
    for (int c = qMax(0, firstColumn); c <= lastColumn; ++c) {
        if (m_Header->isSectionHidden(c))
            continue;
        const int wanted = qMin(cMaximumWidth, qMax(view->sizeHintForColumn(c), m_Header->sectionSizeHint(c)));
        if (wanted > m_Header->sectionSize(c))
            m_Header->resizeSection(c, wanted);
    }
    m_Fitting = false;
}

void CColumnFit::onSectionResized(int section)
{
    if (m_Fitting)
        return;
    // The stretched last column follows the view's width; that is no choice of the user's.
    if (m_Header->stretchLastSection() && m_Header->visualIndex(section) == m_Header->count() - 1)
        return;
    // Given up at once: `of` no longer finds it, and nothing reaches it any more.
    setObjectName(QString());
    disconnect();
    if (m_View && m_View->model())
        m_View->model()->disconnect(this);
    m_Header->disconnect(this);
    deleteLater();
}
