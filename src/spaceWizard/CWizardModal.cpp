/*
 * Routes message boxes, the folder chooser and the depot editors through replaceable handlers,
 * each held in a function-local static for the whole program. A call goes to the installed handler
 * if there is one; otherwise the first two open the Qt dialogs, while a depot editor request only
 * ends in a notice.
 */
#include "CWizardModal.h"

#include "threading/LogMessageTemplate.h"

namespace {

CWizardModal::MessageHandler &messageHandler()
{
    static CWizardModal::MessageHandler handler;
    return handler;
}

CWizardModal::FolderHandler &folderHandler()
{
    static CWizardModal::FolderHandler handler;
    return handler;
}

CWizardModal::DepotEditorHandler &depotEditorHandler()
{
    static CWizardModal::DepotEditorHandler handler;
    return handler;
}

} // namespace

void CWizardModal::message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // An installed handler replaces the box completely; without one, exec() blocks until the user
    // closes it.
    if (messageHandler()) {
        messageHandler()(parent, icon, title, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

QString CWizardModal::folder(QWidget *parent, const QString &caption, const QString &start, QFileDialog::Options options)
{
    // The handler does not get the options. The Qt dialog does, and is limited to folders whatever
    // the caller passed.
    if (folderHandler())
        return folderHandler()(parent, caption, start);
    return QFileDialog::getExistingDirectory(parent, caption, start, options | QFileDialog::ShowDirsOnly);
}

bool CWizardModal::runDepotEditor(QWidget *parent, EDepotEditor editor)
{
    if (depotEditorHandler())
        return depotEditorHandler()(parent, editor);
    // The WebDAV and hosting-service depot editors are not part of this build yet: the user is
    // told, and nothing is created.
    QV_LOG_WARNING << "no depot editor available for" << (editor == eWebDavEditor ? "WebDAV" : "hosting service");
    // Goes through message(), so an installed message handler receives this notice too.
    message(parent, QMessageBox::Information, QObject::tr("Depot"),
        QObject::tr("A new depot access cannot be created here yet. Please add its access key file first."));
    return false;
}

void CWizardModal::setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

void CWizardModal::setFolderHandler(FolderHandler handler)
{
    folderHandler() = std::move(handler);
}

void CWizardModal::setDepotEditorHandler(DepotEditorHandler handler)
{
    depotEditorHandler() = std::move(handler);
}
