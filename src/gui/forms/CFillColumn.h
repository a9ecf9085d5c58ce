#pragma once

#include <QObject>
#include <QPointer>

class QHeaderView;
class QTableView;
class QWidget;

// Gives one column of a table the room its other columns leave in the view, so that its text is
// cut only where the view ends; in a view too narrow for that it keeps a share of the view's
// width, and the view scrolls sideways to the others. The other columns keep their widths (the
// user's, the stored ones or those the column fit gave them).
class CFillColumn : public QObject
{
    Q_OBJECT

public:
    // The share of the view's width the column keeps when the others take more.
    static constexpr double cLeastShare = 0.25;
    // The header property that marks the column, for the column fit to leave it alone.
    static const char *const cProperty;

    static CFillColumn *arm(QTableView *view, int column);
    // The column of the view that fills, -1 when none.
    static int columnOf(const QHeaderView *header);

    void fill();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CFillColumn(QTableView *view, int column);

    // The header and the viewport, not the view: they are asked also while the view goes away,
    // when it is a view no more.
    QPointer<QHeaderView> m_Header;
    QPointer<QWidget> m_Viewport;
    int m_Column;
    bool m_Filling = false;
};
