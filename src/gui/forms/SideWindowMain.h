#pragma once

#include "ui_FormMainSideWindow.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class QWindow;
class QStackedLayout;

// The side window beside a top-level window (its parent). On Linux a frameless tool window that
// the program places beside the parent and moves with it: left of the parent when it fits there
// entirely, otherwise (or when forced) right of it, on a side where it covers no other window of
// the desktop; narrower where the room beside is short, and never over the parent itself: without
// room beside it, it stays off until the parent moves where there is room (CSideWindowPlacement).
// Laid over another window for want of a gap, it is raised above it whenever it shows and whenever
// the parent is activated, moved or resized; never above a dialog of its own program, which stays
// above it however the side window was raised (also by the person's click in it, or by the window
// manager alone: each new stacking of the desktop is looked at). It hides while the parent is
// hidden or minimised and comes back with it; it never activates a window, neither itself nor the
// parent.
class CAnimatedSideWindowBaseLinux : public QWidget, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit CAnimatedSideWindowBaseLinux(QWidget *parent);
    ~CAnimatedSideWindowBaseLinux() override;

    void forceRightSide(bool right);
    void setTargetWidth(int width);
    int getTargetWidth() const { return m_TargetWidth; }
    void forcedHide();
    void alignInnerWidget();
    // True while the window sits left of its parent.
    bool isOnLeftSide() const { return m_LeftSide; }
    // Shown but covered by another window as the person saw it before the click that asks (see
    // watchButton): raised above it, and true; false (nothing done) when it can be seen.
    bool bringUpIfCovered();
    // A button of the parent that opens and closes this window: whether the window is covered is
    // noted when the pointer comes onto it, before the click. The window manager raises the
    // parent, and this window with it, as the press comes in, so the stacking at the click no
    // longer tells what the person saw.
    void watchButton(QWidget *button);
    Ui_FormMainSideWindow &form() { return m_Ui; }

public slots:
    void doShow();
    void doHide();
    bool isHidden();
    void onParentMoved();
    void onFocusChanged(QWidget *old, QWidget *now);
    void onShowForced();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Hears the window manager's new stacking of the desktop; passes every event on.
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

    QGridLayout *innerLayout() const { return m_InnerLayout; }

private:
    void limitParent(int gap);
    // Places the window beside its parent; false (and the window hidden) when there is no room.
    bool placeBesideParent();
    // Shows the window beside its parent, or keeps it off until there is room.
    void showBesideParent();
    // The width the person gave the window, as it shows now (a window narrowed for lack of room
    // keeps the width asked for).
    void keepTargetWidth();
    // Hides with the parent, or shows again when it was hidden that way.
    void followOwner(bool ownerShown);
    // Raised above the other program's window it was laid over; activates nothing.
    void raiseOverOthers();
    // Placed beside the parent again (shown once there is room); `raise`: over another program's
    // window it lies across.
    void followParent(bool raise);
    // Raised, its own program's windows that lie across it (a modal dialog above all) kept above
    // it: it rises over other programs' windows, never over its own program's.
    void raiseBelowOwnWindows();
    // The program's shown dialogs that lie across it, by their window ids.
    QHash<quint64, QWidget *> ownWindowsAcross() const;
    // They in the order the window manager stacks them now, the modal one last.
    static QList<QWidget *> inStackingOrder(const QHash<quint64, QWidget *> &across);
    // Raised over one of them (by the window manager, at a click in it): they go up again.
    void keepOwnWindowsAbove();
    // The program's shown dialogs (message boxes, wizards, the settings window, any modal window).
    QList<QWidget *> ownWindows() const;
    // Listens to the parent's native window, where its activation arrives.
    void watchOwnerWindow();
    // Shown, and another window stacked above it lies across it.
    bool coveredNow();

    Ui_FormMainSideWindow m_Ui;
    QGridLayout *m_InnerLayout = nullptr;
    int m_TargetWidth = 300;
    bool m_ForceRightSide = false;
    bool m_LeftSide = false;
    // Narrower than its width for lack of room beside the parent.
    bool m_Shrunk = false;
    // Laid over another window: no gap beside the main window was wide enough.
    bool m_OverOthers = false;
    // Asked to show, but kept off for lack of room beside the parent.
    bool m_WaitingForRoom = false;
    bool m_HiddenWithOwner = false;
    // The parent's frame it was last placed beside: placed before the window manager framed the
    // parent, it is placed again once it has.
    QRect m_PlacedBeside;
    // Covered when the pointer came onto a watched button, until it leaves or the click is done.
    bool m_CoveredBeforeClick = false;
    QList<QObject *> m_Buttons;
    // A look at the new stacking is on its way: one for a burst of changes.
    bool m_StackingCheckDue = false;
    QWidget *m_Owner = nullptr;
    QPointer<QWindow> m_OwnerWindow;
};

// The side window's pages: each page is a vertical splitter of the widgets handed over for it.
class CAnimatedSideWindow : public CAnimatedSideWindowBaseLinux
{
    Q_OBJECT

public:
    explicit CAnimatedSideWindow(QWidget *parent);
    ~CAnimatedSideWindow() override;

    // Adds one page holding the widgets from top to bottom.
    void setWidgets(QList<QWidget *> widgets);
    // Shows a page (an index without a page keeps the shown one) and records the index.
    void changePage(int page);
    // Moves a widget to the top of a page.
    void changeWidgetPosition(unsigned int page, const QWidget *widget);
    void setSideBarEnabled(bool enabled);
    int getCurrentPage() const { return m_CurrentPage; }
    int pageCount() const;
    // The splitter of a page, null without one.
    QWidget *pageWidget(int page) const;

private:
    QStackedLayout *m_StackedLayout = nullptr;
    QList<QWidget *> m_Widgets;
    int m_CurrentPage = 0;
};
