/*
 * Routes modal prompts either to an installed answerer or to the Qt window. Each prompt first
 * looks for its answerer in one shared set; if there is one, the arguments are packed into a
 * Request and its answer is returned without a window. Message boxes and ready dialogs meet in
 * exec, and web addresses pass through openUrl, so an answerer set for those also sees what
 * arrives by the other way. The set lasts as long as the program, so an answerer stays in force
 * until it is replaced or cleared.
 */
#include "gui/dialogs/CModalPrompt.h"

#include "threading/LogMessageTemplate.h"

#include "gui/dialogs/CDialogPlacement.h"

#include <QDesktopServices>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace {

// An empty function tests as false, which is how a prompt knows to show the real window.
struct SAnswerers
{
    CModalPrompt::MessageAnswerer message;
    CModalPrompt::PathAnswerer folder;
    CModalPrompt::PathAnswerer openFile;
    CModalPrompt::PathsAnswerer openFiles;
    CModalPrompt::TextAnswerer text;
    CModalPrompt::CodeAnswerer item;
    CModalPrompt::CodeAnswerer dialog;
    CModalPrompt::UrlAnswerer url;
};

// GUI thread only, like the modal calls they stand for.
SAnswerers &answerers()
{
    // Created on first use, so setters and prompts need no particular start-up order.
    static SAnswerers s_Answerers;
    return s_Answerers;
}

// Fills what the kinds have in common; fields that a kind does not use keep the defaults of
// Request.
CModalPrompt::Request request(CModalPrompt::Request::Kind kind, QWidget *parent, const QString &title)
{
    CModalPrompt::Request request;
    request.kind = kind;
    request.parent = parent;
    request.title = title;
    return request;
}

// The text prompts' common answer: the text, and whether it was confirmed.
QString textAnswer(const CModalPrompt::Request &request, bool &ok)
{
    // Confirming an empty text and cancelling both return an empty string; only ok tells them
    // apart.
    const std::optional<QString> answer = answerers().text(request);
    ok = answer.has_value();
    return ok ? *answer : QString();
}

} // namespace

QMessageBox::StandardButton CModalPrompt::message(QMessageBox::Icon icon, QWidget *parent,
    const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton, Qt::TextFormat format)
{
    // Asked before any box is built, so no widget is created for an answered message.
    if (answerers().message) {
        Request asked = request(Request::eMessage, parent, title);
        asked.icon = icon;
        asked.text = text;
        asked.buttons = buttons;
        asked.defaultButton = defaultButton;
        asked.textFormat = format;
        return answerers().message(asked);
    }
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // Set before the box is shown, since Qt's default format would guess from the text whether it
    // is rich text.
    box.setTextFormat(format);
    // A message box's result code is the value of the standard button pressed, which makes the
    // cast valid. With only a dialog answerer installed, that one is asked here and has to return
    // a button value too.
    return QMessageBox::StandardButton(exec(&box));
}

QString CModalPrompt::existingDirectory(
    QWidget *parent, const QString &caption, const QString &folder, QFileDialog::Options options)
{
    // The answerer's path is passed on as it is, without a look at whether the folder exists.
    if (answerers().folder) {
        Request asked = request(Request::eFolder, parent, caption);
        asked.folder = folder;
        asked.options = options;
        return answerers().folder(asked);
    }
    return QFileDialog::getExistingDirectory(parent, caption, folder, options);
}

QString CModalPrompt::openFileName(QWidget *parent, const QString &caption, const QString &folder,
    const QString &filter, QFileDialog::Options options)
{
    if (answerers().openFile) {
        Request asked = request(Request::eOpenFile, parent, caption);
        asked.folder = folder;
        asked.filter = filter;
        asked.options = options;
        return answerers().openFile(asked);
    }
    // The null pointer stands for the selected filter, which callers are not told.
    return QFileDialog::getOpenFileName(parent, caption, folder, filter, nullptr, options);
}

QStringList CModalPrompt::openFileNames(QWidget *parent, const QString &caption, const QString &folder,
    const QString &filter, QFileDialog::Options options)
{
    if (answerers().openFiles) {
        Request asked = request(Request::eOpenFiles, parent, caption);
        asked.folder = folder;
        asked.filter = filter;
        asked.options = options;
        return answerers().openFiles(asked);
    }
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter, nullptr, options);
}

QString CModalPrompt::text(
    QWidget *parent, const QString &title, const QString &label, bool masked, const QString &value, bool &ok)
{
    // The one-line and the multi-line prompt share this answerer; it can tell them apart by the
    // request's kind.
    if (answerers().text) {
        Request asked = request(Request::eText, parent, title);
        asked.text = label;
        asked.masked = masked;
        asked.value = value;
        return textAnswer(asked, ok);
    }
    return QInputDialog::getText(
        parent, title, label, masked ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
}

QString CModalPrompt::multiLineText(
    QWidget *parent, const QString &title, const QString &label, const QString &value, bool &ok)
{
    if (answerers().text) {
        Request asked = request(Request::eMultiLineText, parent, title);
        asked.text = label;
        asked.value = value;
        return textAnswer(asked, ok);
    }
    return QInputDialog::getMultiLineText(parent, title, label, value, &ok);
}

int CModalPrompt::item(QWidget *parent, const QString &title, const QString &label, const QStringList &items)
{
    if (answerers().item) {
        Request asked = request(Request::eItem, parent, title);
        asked.text = label;
        asked.items = items;
        const int row = answerers().item(asked);
        // Rows outside the list count as cancelled: with three items 2 is kept, while 3 becomes
        // -1. With an empty list the answerer is still asked, but the result is -1 whatever it
        // says.
        return row >= 0 && row < items.size() ? row : -1;
    }
    // Has to come before items.first() below, which needs a list with at least one entry.
    if (items.isEmpty())
        return -1;
    // As the toolkit's own item prompt, placed as the program's other dialogs are: over its
    // window where that stands now.
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setTextValue(items.first());
    // Without free typing the value is one of the items, so the search at the end finds a row.
    dialog.setComboBoxEditable(false);
    CDialogPlacement::openOver(&dialog, parent);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // The row is found again by its text, so the items have to differ: of two equal entries the
    // first one's row is returned.
    return items.indexOf(dialog.textValue());
}

int CModalPrompt::exec(QDialog *dialog)
{
    // A missing dialog counts as rejected, and no answerer is asked about it.
    if (!dialog)
        return QDialog::Rejected;
    if (answerers().dialog) {
        // Parent and title are taken from the dialog itself, so the answerer can recognise it. The
        // dialog is not deleted here; it stays the caller's.
        Request asked = request(Request::eDialog, dialog->parentWidget(), dialog->windowTitle());
        asked.dialog = dialog;
        return answerers().dialog(asked);
    }
    return dialog->exec();
}

bool CModalPrompt::openUrl(const QUrl &url)
{
    // The answerer comes before the validity check, so it also receives empty and invalid
    // addresses.
    if (answerers().url) {
        Request asked = request(Request::eUrl, nullptr, QString());
        asked.url = url;
        return answerers().url(asked);
    }
    if (!url.isValid() || url.isEmpty()) {
        QV_LOG_WARNING << "not opening an invalid URL";
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool CModalPrompt::openWebAddress(const QString &url)
{
    // Addresses come from servers' answers and settings: only a web page goes to the desktop.
    const QUrl address(url, QUrl::StrictMode);
    // An address without a scheme is refused here, as are "file" and "mailto" ones; those that are
    // meant to reach the desktop have to go through openUrl directly.
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        QV_LOG_WARNING << "not opening an address that is no web page";
        return false;
    }
    // A malformed address is marked invalid by the strict parsing, and openUrl then refuses it
    // when no answerer is set.
    return openUrl(address);
}

// As with the other setters, the new answerer replaces the previous one; they do not chain.
void CModalPrompt::setMessageAnswerer(MessageAnswerer answerer)
{
    answerers().message = std::move(answerer);
}

void CModalPrompt::setFolderAnswerer(PathAnswerer answerer)
{
    answerers().folder = std::move(answerer);
}

void CModalPrompt::setOpenFileAnswerer(PathAnswerer answerer)
{
    answerers().openFile = std::move(answerer);
}

void CModalPrompt::setOpenFilesAnswerer(PathsAnswerer answerer)
{
    answerers().openFiles = std::move(answerer);
}

void CModalPrompt::setTextAnswerer(TextAnswerer answerer)
{
    answerers().text = std::move(answerer);
}

void CModalPrompt::setItemAnswerer(CodeAnswerer answerer)
{
    answerers().item = std::move(answerer);
}

void CModalPrompt::setDialogAnswerer(CodeAnswerer answerer)
{
    answerers().dialog = std::move(answerer);
}

void CModalPrompt::setUrlOpener(UrlAnswerer opener)
{
    answerers().url = std::move(opener);
}

void CModalPrompt::clearAnswerers()
{
    // Assigning a fresh set also empties any member added to the struct later.
    answerers() = SAnswerers();
}
