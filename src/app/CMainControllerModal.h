#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

// The one seam of the GUI's static modal calls: message boxes, the file chooser and the text and
// choice prompts. The program shows the toolkit's own windows; a test installs an answerer that
// gets every request and answers it at once (no window, no nested event loop, no sleep).
class CModalSeam
{
public:
    enum EKind
    {
        eMessageBox = 1,
        eOpenFile = 2,
        eText = 3,
        eMultiLineText = 4,
        eItem = 5
    };

    struct SRequest
    {
        EKind kind = eMessageBox;
        // QMessageBox::Icon for a message box.
        int icon = 0;
        QString title;
        QString text;
        // QMessageBox::StandardButtons for a message box; 1 for a masked text prompt.
        int buttons = 0;
        // The choices of an item prompt; the starting folder and the filter of a file chooser.
        QStringList items;
        QString defaultText;
    };
    // An answer: the button pressed (int), the text or path (a null variant is "cancelled"), or the
    // row of the item chosen (int, -1 cancelled).
    typedef std::function<QVariant(const SRequest &)> TAnswerer;

    // Installs the answerer (an empty one gives the toolkit's windows back).
    static void setAnswerer(const TAnswerer &answerer);
    static bool hasAnswerer();

    // The button pressed, no default button.
    static int messageBox(QWidget *parent, int icon, const QString &title, const QString &text, int buttons);
    // The chosen path, empty when cancelled; symbolic links are not resolved.
    static QString openFileName(
        QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
    // The text entered; `ok` tells whether the prompt was confirmed.
    static QString text(
        QWidget *parent, const QString &title, const QString &label, bool masked, const QString &value, bool &ok);
    static QString multiLineText(
        QWidget *parent, const QString &title, const QString &label, const QString &value, bool &ok);
    // The row chosen, -1 when cancelled.
    static int item(QWidget *parent, const QString &title, const QString &label, const QStringList &items);
};
