/*
 * Passes a request for a depot editor to one installed handler, shared by the whole program; with
 * none installed it logs the request and reports that nothing was created.
 */
#include "CWizardDepotEditor.h"

#include "threading/LogMessageTemplate.h"

namespace {

// Built on first use, so a handler can be installed at any time, even during static
// initialization.
CWizardDepotEditor::DepotEditorHandler &depotEditorHandler()
{
    static CWizardDepotEditor::DepotEditorHandler handler;
    return handler;
}

} // namespace

bool CWizardDepotEditor::runDepotEditor(QWidget *parent, EDepotEditor editor)
{
    if (depotEditorHandler())
        return depotEditorHandler()(parent, editor);
    // The program's controller installs the editors; without one nothing can be created.
    QV_LOG_CRITICAL << "no depot editor for" << (editor == eWebDavEditor ? "WebDAV" : "hosting service");
    return false;
}

void CWizardDepotEditor::setDepotEditorHandler(DepotEditorHandler handler)
{
    depotEditorHandler() = std::move(handler);
}
