#include "gui/dialogs/CModalPrompt.h"

#include "threading/LogMessageTemplate.h"

#include <QDesktopServices>

namespace {

CModalPrompt::MessageAnswerer &messageAnswerer()
{
    static CModalPrompt::MessageAnswerer answerer;
    return answerer;
}

CModalPrompt::FolderAnswerer &folderAnswerer()
{
    static CModalPrompt::FolderAnswerer answerer;
    return answerer;
}

std::function<bool(const QUrl &)> &urlOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

} // namespace

QMessageBox::StandardButton CModalPrompt::message(QMessageBox::Icon icon, QWidget *parent, const QString &title,
    const QString &text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (messageAnswerer()) {
        Request request;
        request.kind = Request::eMessage;
        request.icon = icon;
        request.parent = parent;
        request.title = title;
        request.text = text;
        request.buttons = buttons;
        return messageAnswerer()(request);
    }
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString CModalPrompt::existingDirectory(
    QWidget *parent, const QString &caption, const QString &folder, QFileDialog::Options options)
{
    if (folderAnswerer()) {
        Request request;
        request.kind = Request::eFolder;
        request.parent = parent;
        request.title = caption;
        request.folder = folder;
        return folderAnswerer()(request);
    }
    return QFileDialog::getExistingDirectory(parent, caption, folder, options);
}

void CModalPrompt::setMessageAnswerer(MessageAnswerer answerer)
{
    messageAnswerer() = std::move(answerer);
}

void CModalPrompt::setFolderAnswerer(FolderAnswerer answerer)
{
    folderAnswerer() = std::move(answerer);
}

bool CModalPrompt::openUrl(const QUrl &url)
{
    if (urlOpener())
        return urlOpener()(url);
    if (!url.isValid() || url.isEmpty()) {
        QV_LOG_WARNING << "not opening an invalid URL";
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void CModalPrompt::setUrlOpener(std::function<bool(const QUrl &)> opener)
{
    urlOpener() = std::move(opener);
}
