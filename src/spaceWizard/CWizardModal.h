#pragma once
// How the wizards open modal things: message boxes and the folder chooser through the dialogs' one
// seam (CModalPrompt), and the depot editors, for which a test installs its own answer.
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

class CWizardModal
{
public:
    enum EDepotEditor
    {
        eWebDavEditor,
        eHostingEditor
    };

    // Runs the editor in create mode; true when a depot access was created.
    using DepotEditorHandler = std::function<bool(QWidget *, EDepotEditor)>;

    // A modal box with one OK button.
    static void message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);
    // A folder, or empty when the user cancelled.
    static QString folder(QWidget *parent, const QString &caption, const QString &start, QFileDialog::Options options);
    static bool runDepotEditor(QWidget *parent, EDepotEditor editor);

    // A null handler restores the depot dialogs.
    static void setDepotEditorHandler(DepotEditorHandler handler);
};
