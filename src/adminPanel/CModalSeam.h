#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

// Every modal question of the settings window and of the file copy passes through here, so that a
// test can answer it without a person: a set answerer receives the ready dialog (or the chooser's
// arguments) and gives the result in place of the modal loop.
class CModalSeam
{
public:
    typedef std::function<int(QDialog *dialog)> TDialogAnswerer;
    typedef std::function<QString(QWidget *parent, const QString &caption, const QString &start)> TFolderAnswerer;
    typedef std::function<QStringList(QWidget *parent, const QString &caption, const QString &start,
        const QString &filter)>
        TFilesAnswerer;

    // Runs the dialog modally, or hands it to the answerer.
    static int exec(QDialog *dialog);
    // A message box with the given buttons; the answer is the button pressed.
    static QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
        const QString &text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // The folder chooser (folders only, links not resolved); empty when nothing was chosen.
    static QString existingDirectory(QWidget *parent, const QString &caption, const QString &start,
        QFileDialog::Options options = QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // The open-files chooser with several files allowed.
    static QStringList openFileNames(
        QWidget *parent, const QString &caption, const QString &start, const QString &filter);

    // Null answerers give the real modal calls back.
    static void setDialogAnswerer(TDialogAnswerer answerer);
    static void setFolderAnswerer(TFolderAnswerer answerer);
    static void setFilesAnswerer(TFilesAnswerer answerer);
};
