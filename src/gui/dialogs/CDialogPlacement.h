#pragma once

#include <QRect>
#include <QSize>

class QDialog;

// Where a dialog opens: over the window it belongs to (its parent's window), centred on that
// window's frame and kept inside the room of the screen that window is on; centred in the
// primary screen's room only when it belongs to no window.
namespace CDialogPlacement {

// The dialog's frame for its `size`: centred over `parentFrame` (when valid), else over
// `available`; moved inside `available` (when valid) as far as it fits, its top-left corner
// kept in sight when it is larger.
QRect place(const QSize &size, const QRect &parentFrame, const QRect &available);

// Lets `dialog` open over its parent's window when it shows next: the toolkit then centres it
// there (reckoning the window frames in) on that window's screen, or in the middle of the screen
// when it has no shown parent, unless something moves it before.
void placeOverParent(QDialog *dialog);

} // namespace CDialogPlacement
