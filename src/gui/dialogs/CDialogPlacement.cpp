#include "CDialogPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

QRect inside(QRect frame, const QRect &available)
{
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

// The first shown, not minimised window on the way from `widget` up its parents.
QWidget *shownWindow(QWidget *widget)
{
    for (QWidget *w = widget ? widget->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w->isVisible() && !w->isMinimized())
            return w;
    }
    return nullptr;
}

QMargins marginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
        frame.bottom() - inner.bottom());
}

// A frame the window manager draws: none of its sides negative or wider than a title bar is tall.
// (A frame read while the window manager was still making it can be anything.)
bool drawn(const QMargins &margins)
{
    const int cWidest = 200;
    return !margins.isNull() && margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0
        && margins.bottom() >= 0 && margins.left() <= cWidest && margins.top() <= cWidest
        && margins.right() <= cWidest && margins.bottom() <= cWidest;
}

// The frame the window manager will draw around the window: as it drew it before, else as it draws
// the owner's or another of the program's shown windows (a frameless side window has none).
QMargins expectedMargins(const QWidget *window, const QWidget *owner)
{
    if (drawn(marginsOf(window)))
        return marginsOf(window);
    if (owner && drawn(marginsOf(owner)))
        return marginsOf(owner);
    for (const QWidget *top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible() && drawn(marginsOf(top)))
            return marginsOf(top);
    }
    return QMargins();
}

QRect roomAround(const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Places its window when it shows: over the owner named for this opening, else over the shown
// window it belongs to, else in the middle of the screen; or centred on a point named for this
// opening.
class CPlacer : public QObject
{
public:
    explicit CPlacer(QWidget *window)
        : QObject(window)
        , m_Window(window)
    {
        setObjectName(QStringLiteral("qvDialogPlacer"));
        window->installEventFilter(this);
    }

    static CPlacer *of(QWidget *window)
    {
        for (QObject *child : window->children()) {
            if (auto *placer = dynamic_cast<CPlacer *>(child))
                return placer;
        }
        return new CPlacer(window);
    }

    void over(QWidget *owner)
    {
        m_Owner = owner;
        m_AtCentre = false;
    }

    void at(const QPoint &centre)
    {
        m_Owner = nullptr;
        m_Centre = centre;
        m_AtCentre = true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_Window && event->type() == QEvent::Show && !event->spontaneous()
            && m_Window->isWindow()) {
            placeNow();
            m_Owner = nullptr;
            m_AtCentre = false;
        }
        return false;
    }

private:
    void placeNow()
    {
        QWidget *owner = shownWindow(m_Owner);
        if (!owner && !m_AtCentre)
            owner = shownWindow(m_Window->parentWidget());
        const QMargins margins = expectedMargins(m_Window, owner);
        const QSize size = m_Window->size().grownBy(margins);
        QRect frame;
        if (m_AtCentre) {
            frame = CDialogPlacement::placeAt(size, m_Centre, roomAround(m_Centre));
        } else {
            // Without a shown window: the middle of the primary screen.
            const QRect ownerFrame = owner ? owner->frameGeometry() : QRect();
            QPoint anchor = ownerFrame.center();
            if (!owner && QGuiApplication::primaryScreen())
                anchor = QGuiApplication::primaryScreen()->geometry().center();
            frame = CDialogPlacement::place(size, ownerFrame, roomAround(anchor));
        }
        // Its own geometry, not a move: a move is reckoned with the frame the toolkit knew last,
        // none before the window manager framed it once. The size stays the window's to choose.
        const bool resized = m_Window->testAttribute(Qt::WA_Resized);
        m_Window->setGeometry(
            QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), m_Window->size()));
        m_Window->setAttribute(Qt::WA_Resized, resized);
    }

    QWidget *m_Window;
    QPointer<QWidget> m_Owner;
    QPoint m_Centre;
    bool m_AtCentre = false;
};

} // namespace

QRect CDialogPlacement::place(const QSize &size, const QRect &parentFrame, const QRect &available)
{
    QRect frame(QPoint(0, 0), size.expandedTo(QSize(1, 1)));
    if (parentFrame.isValid())
        frame.moveCenter(parentFrame.center());
    else if (available.isValid())
        frame.moveCenter(available.center());
    return inside(frame, available);
}

QRect CDialogPlacement::placeAt(const QSize &size, const QPoint &centre, const QRect &available)
{
    QRect frame(QPoint(0, 0), size.expandedTo(QSize(1, 1)));
    frame.moveCenter(centre);
    return inside(frame, available);
}

void CDialogPlacement::placeOverParent(QDialog *dialog)
{
    // A dialog moved once (by an earlier placement) would open where that put it.
    if (dialog)
        dialog->setAttribute(Qt::WA_Moved, false);
}

void CDialogPlacement::openOver(QWidget *window, QWidget *owner)
{
    if (window)
        CPlacer::of(window)->over(owner);
}

void CDialogPlacement::openAt(QWidget *window, const QPoint &centre)
{
    if (window)
        CPlacer::of(window)->at(centre);
}
