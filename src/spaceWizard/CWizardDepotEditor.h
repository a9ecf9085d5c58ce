#pragma once

#include <functional>

class QWidget;

// The wizards' depot editors, run in create mode from a wizard page. A test installs a handler in
// their place; message boxes and choosers go through CModalPrompt like everywhere else.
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

    // A null handler restores the depot dialogs.
    static void setDepotEditorHandler(DepotEditorHandler handler);
};
