#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

class QWidget;

// The message boxes of the server and maintenance dialogs go through one of these, so a test
// can answer them without a modal loop. A dialog holds a pointer to the prompter it was given;
// without one it uses the shared one that shows real boxes.
class IServerDialogPrompter
{
public:
    virtual ~IServerDialogPrompter() = default;
    // Shows the message with the buttons and returns the button pressed (Cancel for Escape).
    virtual QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
        const QString &text, QMessageBox::StandardButtons buttons) = 0;
    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
    {
        return message(parent, icon, title, text, QMessageBox::Ok);
    }
    // A folder chooser; empty when the user cancelled.
    virtual QString existingDirectory(QWidget *parent, const QString &caption, const QString &startDir,
        QFileDialog::Options options) = 0;
    // Opens an http(s) address in the user's browser; any other scheme is refused.
    virtual bool openUrl(const QString &url) = 0;

    // The prompter that shows real message boxes.
    static IServerDialogPrompter *standard();
};
