/*
 * Runs modal dialogs, message boxes and file pickers, or lets an installed function answer in
 * their place. The three functions are shared by the whole process and stay in force until
 * replaced; setting an empty one brings the real windows back. Message boxes go through exec, so
 * the dialog answerer receives them too.
 */
#include "adminPanel/CModalSeam.h"

#include <QDialog>

namespace {

// GUI thread only, like the modal calls they stand for.
CModalSeam::TDialogAnswerer &dialogAnswerer()
{
    // Created on first use, so an answerer can be set even while other static objects are being
    // initialised.
    static CModalSeam::TDialogAnswerer answerer;
    return answerer;
}

CModalSeam::TFolderAnswerer &folderAnswerer()
{
    static CModalSeam::TFolderAnswerer answerer;
    return answerer;
}

CModalSeam::TFilesAnswerer &filesAnswerer()
{
    static CModalSeam::TFilesAnswerer answerer;
    return answerer;
}

} // namespace

int CModalSeam::exec(QDialog *dialog)
{
    // A null dialog counts as rejected and never reaches the answerer.
    if (!dialog)
        return QDialog::Rejected;
    if (dialogAnswerer())
        return dialogAnswerer()(dialog);
    return dialog->exec();
}

QMessageBox::StandardButton CModalSeam::message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
    const QString &text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // Texts of the program and of other members alike: never markup.
    box.setTextFormat(Qt::PlainText);
    // For a standard button exec() returns the button's own value, so an answerer has to return
    // such a value for a message box, not Accepted or Rejected.
    return QMessageBox::StandardButton(exec(&box));
}

QString CModalSeam::existingDirectory(
    QWidget *parent, const QString &caption, const QString &start, QFileDialog::Options options)
{
    if (folderAnswerer())
        return folderAnswerer()(parent, caption, start);
    return QFileDialog::getExistingDirectory(parent, caption, start, options);
}

QStringList CModalSeam::openFileNames(
    QWidget *parent, const QString &caption, const QString &start, const QString &filter)
{
    if (filesAnswerer())
        return filesAnswerer()(parent, caption, start, filter);
    return QFileDialog::getOpenFileNames(parent, caption, start, filter);
}

void CModalSeam::setDialogAnswerer(TDialogAnswerer answerer)
{
    dialogAnswerer() = std::move(answerer);
}

void CModalSeam::setFolderAnswerer(TFolderAnswerer answerer)
{
    folderAnswerer() = std::move(answerer);
}

void CModalSeam::setFilesAnswerer(TFilesAnswerer answerer)
{
    filesAnswerer() = std::move(answerer);
}
