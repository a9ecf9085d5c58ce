#include "CDialogPlacement.h"

#include <QDialog>

QRect CDialogPlacement::place(const QSize &size, const QRect &parentFrame, const QRect &available)
{
    QRect frame(QPoint(0, 0), size.expandedTo(QSize(1, 1)));
    if (parentFrame.isValid())
        frame.moveCenter(parentFrame.center());
    else if (available.isValid())
        frame.moveCenter(available.center());
    if (!available.isValid())
        return frame;
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    return frame;
}

void CDialogPlacement::placeOverParent(QDialog *dialog)
{
    // A dialog moved once (by an earlier placement) would open where that put it.
    if (dialog)
        dialog->setAttribute(Qt::WA_Moved, false);
}
