/*
 * Keeps one table column as wide as the room its visible neighbours leave. A resized viewport, a
 * resized neighbour and a changed number of sections lead to fill(), which sets the width anew.
 * The column's number is also kept as a property of the header, where columnOf() finds it without
 * knowing the filler.
 */
#include "CFillColumn.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <cmath>

const char *const CFillColumn::cProperty = "qvFillColumn";

CFillColumn::CFillColumn(QTableView *view, int column)
    : QObject(view)
    , m_Header(view->horizontalHeader())
    , m_Viewport(view->viewport())
    , m_Column(column)
{
    setObjectName(QStringLiteral("qvFillColumn"));
    QHeaderView *header = view->horizontalHeader();
    header->setProperty(cProperty, column);
    view->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this](int section) {
        if (section != m_Column)
            fill();
    });
    connect(header, &QHeaderView::sectionCountChanged, this, &CFillColumn::fill);
}

CFillColumn *CFillColumn::arm(QTableView *view, int column)
{
    if (!view)
        return nullptr;
    // A view has one filler at a time; two would set widths against each other.
    if (auto *armed
        = view->findChild<CFillColumn *>(QStringLiteral("qvFillColumn"), Qt::FindDirectChildrenOnly))
        delete armed;
    auto *filler = new CFillColumn(view, column);
    filler->fill();
    return filler;
}

int CFillColumn::columnOf(const QHeaderView *header)
{
    const QVariant column = header ? header->property(cProperty) : QVariant();
    return column.isValid() ? column.toInt() : -1;
}

void CFillColumn::fill()
{
    QHeaderView *header = m_Header.data();
    if (!header || !m_Viewport || m_Filling)
        return;
    if (m_Column >= header->count() || header->isSectionHidden(m_Column))
        return;
    int others = 0;
    for (int c = 0; c < header->count(); ++c) {
        if (c != m_Column && !header->isSectionHidden(c))
            others += header->sectionSize(c);
    }
    const int room = m_Viewport->width();
    const int least = int(std::lround(room * cLeastShare));
    // In a viewport of 400 pixels, neighbours taking 250 leave 150. If they take 350, the
    // remaining 50 is below the share of 100, so the column gets 100 and the table scrolls.
    const int width = qMax(qMax(room - others, least), header->minimumSectionSize());
    if (header->sectionSize(m_Column) == width)
        return;
    // Resizing the section can lead back here through signals or a viewport resize; the flag ends
    // such a nested call.
    m_Filling = true;
    header->resizeSection(m_Column, width);
    m_Filling = false;
}

bool CFillColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_Viewport.data())
        fill();
    // The event is only observed, so the viewport still handles its own resize.
    return false;
}
