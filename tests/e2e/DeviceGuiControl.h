#pragma once

// The test-only automation of a device's windows, on the control channel ("command": "gui"):
// what a person does with the mouse and the keyboard, sent through QtTest inside the program.
// Windows are visible top-level widgets (dialogs and wizard pages too), named by their object
// name or, without one, their class; widgets and actions are found in them by object name (a
// button also by its text). Anything that may open a modal dialog (a click, keys, a choice, an
// action) is answered first and done right after, from the event loop, so that the dialog's own
// loop keeps serving the channel. Only the test device program has it; the shipped program does not.
//
// A window "*" is the visible window that holds the widget asked for. A view's cell that holds a
// pair of numbers (a transfer's progress) reads "x,y".
//
// "action":
//   windows                                   the visible windows: name, class, title, modal
//   read       window, name|text              class, text, enabled, visible, checked, items
//   click      window, name|text [, double]
//   type       window, name, text [, clear]   keystrokes into the widget (after selecting all)
//   key        window, name, key              one key sequence ("Return", "F2", "Ctrl+A")
//   choose     window, name, text | path      a combo box item, or a view's row (path of texts)
//              [, double] [, column]
//   rows       window, name [, path] [, role] a view's rows under the path, each its column texts
//                                             (role "edit": the cells' edit role)
//   trigger    [window,] name                 a menu or tool bar action
//   screenshot window, file                   a PNG of the window

#include <QJsonObject>
#include <QObject>

class CDeviceGuiControl : public QObject
{
    Q_OBJECT

public:
    explicit CDeviceGuiControl(QObject *parent = nullptr);

    QJsonObject handle(const QJsonObject &request);
};
