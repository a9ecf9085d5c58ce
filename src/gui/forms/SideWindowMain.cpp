#include "SideWindowMain.h"

#include "CSideWindowPlacement.h"
#include "linux/CDesktopWindows.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSplitter>
#include <QStackedLayout>
#include <QWindow>

CAnimatedSideWindowBaseLinux::CAnimatedSideWindowBaseLinux(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::CustomizeWindowHint)
    , m_Owner(parent)
{
    m_Ui.setupUi(this);
    setWindowTitle(QStringLiteral("SideWindow"));
    // A tool window must not take the focus from the main window when it appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(1, 1, m_TargetWidth, height());
    m_InnerLayout = new QGridLayout(m_Ui.innerWidget);
    m_InnerLayout->setContentsMargins(0, 0, 0, 0);
    m_InnerLayout->setSpacing(0);
    m_Ui.frameSidebarBorderTop->hide();
    m_Ui.frameSidebarBorderBottom->hide();
    m_Ui.frameSidebarBorderLeft->hide();
    m_Ui.frameSidebarBorderRight->hide();
    // The side window follows its parent's visibility, never the application's focus: the focus
    // belongs to whatever window the person chose, ours or another program's.
    if (m_Owner)
        m_Owner->installEventFilter(this);
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installNativeEventFilter(this);
}

CAnimatedSideWindowBaseLinux::~CAnimatedSideWindowBaseLinux()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

void CAnimatedSideWindowBaseLinux::forceRightSide(bool right)
{
    m_ForceRightSide = right;
}

void CAnimatedSideWindowBaseLinux::setTargetWidth(int width)
{
    m_TargetWidth = width;
}

void CAnimatedSideWindowBaseLinux::limitParent(int gap)
{
    if (!m_Owner)
        return;
    QScreen *screen = QGuiApplication::screenAt(m_Owner->frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const bool maximized = m_Owner->isMaximized();
    m_Owner->setMaximumSize(qMax(m_Owner->minimumWidth(), area.width() - m_TargetWidth - gap), area.height());
    if (maximized)
        m_Owner->setWindowState(m_Owner->windowState() | Qt::WindowMaximized);
}

bool CAnimatedSideWindowBaseLinux::placeBesideParent()
{
    if (!m_Owner)
        return false;
    CSideWindowPlacement::SRequest request;
    request.mainFrame = m_Owner->frameGeometry();
    request.width = m_TargetWidth;
    request.minWidth = qMax(request.minWidth, minimumWidth());
    request.forceRight = m_ForceRightSide;
    QScreen *screen = QGuiApplication::screenAt(request.mainFrame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        request.available = screen->availableGeometry();
    // Beside the main window, but not over another program's window where the desktop tells
    // where those are; the main window and this one are no others.
    QList<quint64> ours;
    for (const QWidget *window :
        {static_cast<const QWidget *>(this), static_cast<const QWidget *>(m_Owner)}) {
        if (window->windowHandle())
            ours << quint64(window->windowHandle()->winId());
    }
    request.othersKnown = CDesktopWindows::otherFrames(ours, request.others);
    const CSideWindowPlacement::SPlace place = CSideWindowPlacement::place(request);
    if (!place.shown) {
        // Never over its own main window: it waits for room instead.
        m_WaitingForRoom = true;
        if (isVisible())
            hide();
        return false;
    }
    m_WaitingForRoom = false;
    m_PlacedBeside = request.mainFrame;
    m_LeftSide = place.leftSide;
    m_Shrunk = place.shrunk;
    m_OverOthers = place.overOthers;
    setGeometry(place.geometry);
    alignInnerWidget();
    return true;
}

void CAnimatedSideWindowBaseLinux::showBesideParent()
{
    watchOwnerWindow();
    if (!placeBesideParent())
        return;
    show();
    raiseOverOthers();
}

void CAnimatedSideWindowBaseLinux::raiseOverOthers()
{
    // Over another program's window it must be seen, also one that came over it after it was
    // placed; raising activates nothing.
    if (isVisible() && (m_OverOthers || coveredNow()))
        raiseBelowOwnWindows();
}

QList<QWidget *> CAnimatedSideWindowBaseLinux::ownWindows() const
{
    QList<QWidget *> windows;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == this || top == m_Owner || !top->isVisible() || top->isMinimized() || !top->windowHandle())
            continue;
        const Qt::WindowType type = top->windowType();
        if (qobject_cast<QDialog *>(top) || type == Qt::Dialog || type == Qt::Sheet
            || top->windowModality() != Qt::NonModal)
            windows << top;
    }
    return windows;
}

QHash<quint64, QWidget *> CAnimatedSideWindowBaseLinux::ownWindowsAcross() const
{
    // Only those lying across it can come under it.
    QHash<quint64, QWidget *> across;
    for (QWidget *own : ownWindows()) {
        if (own->frameGeometry().intersects(frameGeometry()))
            across.insert(quint64(own->windowHandle()->winId()), own);
    }
    return across;
}

void CAnimatedSideWindowBaseLinux::raiseBelowOwnWindows()
{
    // They go up again after it, in the order the window manager stacks them before the raise.
    const QList<QWidget *> across = inStackingOrder(ownWindowsAcross());
    raise();
    for (QWidget *own : across)
        own->raise();
}

QList<QWidget *> CAnimatedSideWindowBaseLinux::inStackingOrder(const QHash<quint64, QWidget *> &across)
{
    // In the window manager's order; those it has not framed yet after them.
    QList<quint64> order;
    CDesktopWindows::stackingOrder(across.keys(), order);
    for (quint64 id : across.keys()) {
        if (!order.contains(id))
            order << id;
    }
    // The modal one the person must answer goes last, on top, whatever the list said.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && across.key(modal->window(), 0)) {
        order.removeAll(across.key(modal->window()));
        order.append(across.key(modal->window()));
    }
    QList<QWidget *> windows;
    for (quint64 id : qAsConst(order))
        windows << across.value(id);
    return windows;
}

void CAnimatedSideWindowBaseLinux::keepOwnWindowsAbove()
{
    if (!isVisible() || !windowHandle())
        return;
    const QHash<quint64, QWidget *> across = ownWindowsAcross();
    if (across.isEmpty())
        return;
    const quint64 self = quint64(windowHandle()->winId());
    QList<quint64> order;
    if (!CDesktopWindows::stackingOrder(QList<quint64>(across.keys()) << self, order))
        return;
    const int at = order.indexOf(self);
    for (int i = 0; i < at; ++i) {
        if (across.contains(order.at(i))) {
            for (QWidget *own : inStackingOrder(across))
                own->raise();
            return;
        }
    }
}

bool CAnimatedSideWindowBaseLinux::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    // A click in this window, or the window manager alone, may raise it over a dialog of its own
    // program that is shown without modality (the conflict dialog): the toolkit hands the focus of
    // a window blocked by a modal one to that, but nothing raises one that is not modal. Looked at
    // once the events of the moment are done.
    if (!m_StackingCheckDue && isVisible() && CDesktopWindows::isStackingChange(eventType, message)) {
        m_StackingCheckDue = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_StackingCheckDue = false;
                keepOwnWindowsAbove();
            },
            Qt::QueuedConnection);
    }
    return false;
}

bool CAnimatedSideWindowBaseLinux::coveredNow()
{
    if (!isVisible() || !windowHandle())
        return false;
    // The program's own windows above it are no cover: it does not rise over them.
    QList<quint64> ours {quint64(windowHandle()->winId())};
    if (m_Owner && m_Owner->windowHandle())
        ours << quint64(m_Owner->windowHandle()->winId());
    for (const QWidget *own : ownWindows())
        ours << quint64(own->windowHandle()->winId());
    QList<QRect> above;
    CDesktopWindows::framesAbove(ours.first(), ours, above);
    return CSideWindowPlacement::covered(frameGeometry(), above);
}

bool CAnimatedSideWindowBaseLinux::bringUpIfCovered()
{
    const bool covered = isVisible() && (m_CoveredBeforeClick || coveredNow());
    // The click is done: a next one on the same spot asks anew.
    m_CoveredBeforeClick = false;
    if (!covered)
        return false;
    raiseBelowOwnWindows();
    return true;
}

void CAnimatedSideWindowBaseLinux::watchButton(QWidget *button)
{
    if (!button || m_Buttons.contains(button))
        return;
    m_Buttons << button;
    button->installEventFilter(this);
    connect(button, &QObject::destroyed, this, [this, button] { m_Buttons.removeAll(button); });
}

void CAnimatedSideWindowBaseLinux::watchOwnerWindow()
{
    QWindow *window = m_Owner ? m_Owner->windowHandle() : nullptr;
    if (!window || window == m_OwnerWindow)
        return;
    if (m_OwnerWindow)
        m_OwnerWindow->removeEventFilter(this);
    m_OwnerWindow = window;
    window->installEventFilter(this);
}

void CAnimatedSideWindowBaseLinux::keepTargetWidth()
{
    if (!m_Shrunk && width() > 0)
        m_TargetWidth = width();
}

void CAnimatedSideWindowBaseLinux::doShow()
{
    limitParent(10);
    showBesideParent();
}

void CAnimatedSideWindowBaseLinux::doHide()
{
    m_HiddenWithOwner = false;
    m_WaitingForRoom = false;
    keepTargetWidth();
    hide();
}

bool CAnimatedSideWindowBaseLinux::isHidden()
{
    // Kept off for lack of room, it is still open as the person asked: the main window's button
    // closes it then, not opens it once more.
    return !isVisible() && !m_WaitingForRoom;
}

void CAnimatedSideWindowBaseLinux::forcedHide()
{
    m_HiddenWithOwner = false;
    m_WaitingForRoom = false;
    if (!isVisible())
        return;
    doHide();
}

void CAnimatedSideWindowBaseLinux::onShowForced()
{
    if (!m_Owner)
        return;
    limitParent(8);
    showBesideParent();
}

void CAnimatedSideWindowBaseLinux::onParentMoved()
{
    followParent(true);
}

void CAnimatedSideWindowBaseLinux::followParent(bool raise)
{
    // Linux window managers do not attach a tool window to its parent: follow it by hand, and
    // come out once the parent stands where there is room beside it.
    if (!m_Owner || (!isVisible() && !m_WaitingForRoom))
        return;
    if (!isVisible() && (m_Owner->isHidden() || m_Owner->isMinimized()))
        return;
    keepTargetWidth();
    if (placeBesideParent() && !isVisible())
        show();
    if (raise)
        raiseOverOthers();
}

void CAnimatedSideWindowBaseLinux::onFocusChanged(QWidget *, QWidget *)
{
    // Nothing to do: a focus change, also to another program, is the person's choice.
}

bool CAnimatedSideWindowBaseLinux::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_OwnerWindow && m_OwnerWindow) {
        if (event->type() == QEvent::FocusIn) {
            // The parent came forward: so does the side window laid over another window.
            raiseOverOthers();
        } else if (event->type() == QEvent::Expose && isVisible() && m_Owner
            && m_Owner->frameGeometry() != m_PlacedBeside) {
            // The parent is shown framed now (the side window came with it, before its frame was
            // known): beside the frame, not over its edge. An exposure comes late too, after the
            // person went on in another program: raised over that only while its main window is
            // the one the person works in.
            followParent(m_Owner->isActiveWindow());
        }
    }
    if (m_Buttons.contains(watched)) {
        if (event->type() == QEvent::Enter)
            m_CoveredBeforeClick = coveredNow();
        else if (event->type() == QEvent::Leave)
            m_CoveredBeforeClick = false;
    }
    if (watched == m_Owner && m_Owner) {
        switch (event->type()) {
        case QEvent::Hide:
            followOwner(false);
            break;
        case QEvent::Show:
            watchOwnerWindow();
            followOwner(!m_Owner->isMinimized());
            break;
        case QEvent::WindowStateChange:
            followOwner(m_Owner->isVisible() && !m_Owner->isMinimized());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CAnimatedSideWindowBaseLinux::followOwner(bool ownerShown)
{
    if (!ownerShown) {
        // Hidden with the parent, not closed by the person: it comes back with the parent.
        if (!isVisible())
            return;
        keepTargetWidth();
        m_HiddenWithOwner = true;
        hide();
        return;
    }
    if (!m_HiddenWithOwner && !m_WaitingForRoom)
        return;
    m_HiddenWithOwner = false;
    onShowForced();
}

void CAnimatedSideWindowBaseLinux::alignInnerWidget()
{
    m_Ui.innerWidget->setGeometry(1, 1, qMax(0, width() - 1), qMax(0, height() - 1));
}

void CAnimatedSideWindowBaseLinux::resizeEvent(QResizeEvent *event)
{
    alignInnerWidget();
    QWidget::resizeEvent(event);
}

CAnimatedSideWindow::CAnimatedSideWindow(QWidget *parent)
    : CAnimatedSideWindowBaseLinux(parent)
    , m_StackedLayout(new QStackedLayout)
{
    m_StackedLayout->setContentsMargins(0, 0, 0, 0);
    m_StackedLayout->setSpacing(0);
    innerLayout()->addLayout(m_StackedLayout, 0, 0);
}

CAnimatedSideWindow::~CAnimatedSideWindow()
{
    m_Widgets.clear();
}

void CAnimatedSideWindow::setWidgets(QList<QWidget *> widgets)
{
    auto *splitter = new QSplitter;
    splitter->setFrameShape(QFrame::NoFrame);
    splitter->setOrientation(Qt::Vertical);
    for (QWidget *widget : widgets) {
        if (!widget)
            continue;
        splitter->addWidget(widget);
        m_Widgets.append(widget);
    }
    m_StackedLayout->addWidget(splitter);
}

int CAnimatedSideWindow::pageCount() const
{
    return m_StackedLayout->count();
}

QWidget *CAnimatedSideWindow::pageWidget(int page) const
{
    return page >= 0 && page < m_StackedLayout->count() ? m_StackedLayout->widget(page) : nullptr;
}

void CAnimatedSideWindow::changePage(int page)
{
    if (page >= 0 && page < m_StackedLayout->count())
        m_StackedLayout->setCurrentIndex(page);
    if (auto *splitter = qobject_cast<QSplitter *>(m_StackedLayout->currentWidget())) {
        for (int i = 0; i < 2 && i < splitter->count(); ++i)
            splitter->widget(i)->setVisible(true);
    }
    m_CurrentPage = page;
}

void CAnimatedSideWindow::changeWidgetPosition(unsigned int page, const QWidget *widget)
{
    auto *splitter = qobject_cast<QSplitter *>(pageWidget(int(page)));
    if (!splitter || !widget)
        return;
    splitter->insertWidget(0, const_cast<QWidget *>(widget));
}

void CAnimatedSideWindow::setSideBarEnabled(bool enabled)
{
    for (QWidget *widget : qAsConst(m_Widgets))
        widget->setEnabled(enabled);
}
