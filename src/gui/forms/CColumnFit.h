#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemView;
class QHeaderView;
class QModelIndex;

// Widens the columns of a view to what they show, while the widths are still the program's own:
// armed only where no stored layout was read, it gives up for good once the user resizes a
// column. It only ever widens, and no column grows beyond `cMaximumWidth` through it.
class CColumnFit : public QObject
{
    Q_OBJECT

public:
    static constexpr int cMaximumWidth = 260;

    // Arms the fit on the view's current model (nothing without one) and fits what it shows now.
    static CColumnFit *arm(QAbstractItemView *view);
    // The fit armed on the view, null when there is none (never armed, or given up).
    static CColumnFit *of(const QAbstractItemView *view);

    void fit(int firstColumn = 0, int lastColumn = -1);

private:
    explicit CColumnFit(QAbstractItemView *view, QHeaderView *header);
    void onSectionResized(int section);

    QPointer<QAbstractItemView> m_View;
    QHeaderView *m_Header = nullptr;
    bool m_Fitting = false;
};
