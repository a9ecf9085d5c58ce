#pragma once

#include <functional>

class QWidget;

// The wizards' depot editors, run in create mode from a wizard page. The main controller installs
// the handler that makes the depot dialogs with their services; a test installs its own.
class CWizardDepotEditor
{
public:
    enum EDepotEditor
    {
        eWebDavEditor,
        eHostingEditor
    };

    // Runs the editor in create mode; true when a depot access was created.
    using DepotEditorHandler = std::function<bool(QWidget *, EDepotEditor)>;

    static bool runDepotEditor(QWidget *parent, EDepotEditor editor);

    // A null handler leaves the wizard without editors (nothing is created).
    static void setDepotEditorHandler(DepotEditorHandler handler);
};
