#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The one way the GUI opens a static modal call: message boxes, the folder and file choosers, the
// text and choice prompts, running a ready dialog modally, and handing an address to the desktop.
// Without an answerer the toolkit's own windows are shown. A test installs answerers; each gets
// the request described in one Request and answers at once (no window, no nested event loop).
// GUI thread only.
class CModalPrompt
{
public:
    struct Request
    {
        enum Kind
        {
            eMessage,
            eFolder,
            eOpenFile,
            eOpenFiles,
            eText,
            eMultiLineText,
            eItem,
            eDialog,
            eUrl
        } kind
            = eMessage;
        QWidget *parent = nullptr;
        // The window title or the chooser's caption.
        QString title;
        // The message, or the label of a text or choice prompt.
        QString text;
        // A message box's icon, buttons and the text's format.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        Qt::TextFormat textFormat = Qt::PlainText;
        // A chooser's start folder, file filter and options.
        QString folder;
        QString filter;
        QFileDialog::Options options;
        // A text prompt's starting value; masked: a password.
        QString value;
        bool masked = false;
        // The choices of an item prompt.
        QStringList items;
        // The ready dialog to run.
        QDialog *dialog = nullptr;
        // The address for the desktop.
        QUrl url;
    };

    // One answerer per kind of answer; every one gets the whole request.
    // The button pressed.
    using MessageAnswerer = std::function<QMessageBox::StandardButton(const Request &)>;
    // A folder or a file; empty: cancelled.
    using PathAnswerer = std::function<QString(const Request &)>;
    // The files chosen; none: cancelled.
    using PathsAnswerer = std::function<QStringList(const Request &)>;
    // The text confirmed; no value: cancelled.
    using TextAnswerer = std::function<std::optional<QString>(const Request &)>;
    // The row chosen (-1 cancelled), or the dialog's result code.
    using CodeAnswerer = std::function<int(const Request &)>;
    // Whether the address was taken.
    using UrlAnswerer = std::function<bool(const Request &)>;

    // The button pressed. Plain text unless the caller escaped its values and asks for another format.
    static QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget *parent, const QString &title,
        const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
        Qt::TextFormat format = Qt::PlainText);
    // A folder, empty when cancelled.
    static QString existingDirectory(QWidget *parent, const QString &caption, const QString &folder,
        QFileDialog::Options options = QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // One file, or several; empty when cancelled.
    static QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
        const QString &filter, QFileDialog::Options options = QFileDialog::Options());
    static QStringList openFileNames(QWidget *parent, const QString &caption, const QString &folder,
        const QString &filter, QFileDialog::Options options = QFileDialog::Options());
    // The text entered; `ok` tells whether the prompt was confirmed.
    static QString text(QWidget *parent, const QString &title, const QString &label, bool masked,
        const QString &value, bool &ok);
    static QString multiLineText(
        QWidget *parent, const QString &title, const QString &label, const QString &value, bool &ok);
    // The row chosen, -1 when cancelled.
    static int item(QWidget *parent, const QString &title, const QString &label, const QStringList &items);
    // Runs the dialog modally (a message box too, when no message answerer is set); its result code.
    static int exec(QDialog *dialog);
    // Hands an address to the desktop (browser or mail program); false when it was not taken.
    static bool openUrl(const QUrl &url);
    // The same for an http(s) address only; any other scheme is refused without asking the desktop.
    static bool openWebAddress(const QString &url);

    // Test hooks: an empty answerer brings the real windows back.
    static void setMessageAnswerer(MessageAnswerer answerer);
    static void setFolderAnswerer(PathAnswerer answerer);
    static void setOpenFileAnswerer(PathAnswerer answerer);
    static void setOpenFilesAnswerer(PathsAnswerer answerer);
    // Both the one-line and the multi-line prompt.
    static void setTextAnswerer(TextAnswerer answerer);
    static void setItemAnswerer(CodeAnswerer answerer);
    static void setDialogAnswerer(CodeAnswerer answerer);
    static void setUrlOpener(UrlAnswerer opener);
    // Every answerer removed.
    static void clearAnswerers();
};
