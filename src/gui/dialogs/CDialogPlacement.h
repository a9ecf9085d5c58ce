#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

class QDialog;
class QWidget;

// Where a dialog opens: over the window it belongs to (its parent's window), centred on that
// window's frame and kept inside the room of the screen that window is on; centred in the
// primary screen's room only when it belongs to no window.
namespace CDialogPlacement {

// The dialog's frame for its `size`: centred over `parentFrame` (when valid), else over
// `available`; moved inside `available` (when valid) as far as it fits, its top-left corner
// kept in sight when it is larger.
QRect place(const QSize &size, const QRect &parentFrame, const QRect &available);

// The frame for `size` centred on `centre`, moved inside `available` as `place` does.
QRect placeAt(const QSize &size, const QPoint &centre, const QRect &available);

// Lets `dialog` open over its parent's window when it shows next: the toolkit then centres it
// there (reckoning the window frames in) on that window's screen, or in the middle of the screen
// when it has no shown parent, unless something moves it before.
void placeOverParent(QDialog *dialog);

// Lets the window (a dialog, a wizard page) open over `owner`'s window the next time it shows,
// where that window stands at that moment, wholly on the screen that window is on; later openings
// go over its parent's window. A hidden owner gives way to its own shown parent window, and to the
// window's parent's. The toolkit's own centring is not used for these: it reads where a hidden
// parent window stood when it was last shown.
void openOver(QWidget *window, QWidget *owner);

// Lets the window open centred on `centre` the next time it shows, wholly on the screen there.
void openAt(QWidget *window, const QPoint &centre);

// The window flags of a dialog the program shows: a title bar with the dialog's title and a close
// button, a frame the window manager draws, no minimise or maximise. A dialog asked for the
// system menu alone gets neither title nor frame from an X11 window manager.
constexpr Qt::WindowFlags cDialogFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
    | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;

} // namespace CDialogPlacement
