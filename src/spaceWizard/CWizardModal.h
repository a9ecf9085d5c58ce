#pragma once
// The one seam through which the wizards open modal things: message boxes, the folder chooser and
// the depot editors. A test installs its own answers; the program uses Qt's dialogs and the depot
// dialogs.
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

    using MessageHandler = std::function<void(QWidget *, QMessageBox::Icon, const QString &, const QString &)>;
    using FolderHandler = std::function<QString(QWidget *, const QString &, const QString &)>;
    // Runs the editor in create mode; true when a depot access was created.
    using DepotEditorHandler = std::function<bool(QWidget *, EDepotEditor)>;

    // A modal box with one OK button.
    static void message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);
    // A folder, or empty when the user cancelled.
    static QString folder(QWidget *parent, const QString &caption, const QString &start, QFileDialog::Options options);
    static bool runDepotEditor(QWidget *parent, EDepotEditor editor);

    // Null handlers restore the program's own dialogs.
    static void setMessageHandler(MessageHandler handler);
    static void setFolderHandler(FolderHandler handler);
    static void setDepotEditorHandler(DepotEditorHandler handler);
};
