#include "CWizardDepotEditor.h"

#include "gui/dialogs/CDialogEditQVPSDepot.h"
#include "gui/dialogs/CDialogEditWebDavDepot.h"
#include "threading/LogMessageTemplate.h"

namespace {

CWizardDepotEditor::DepotEditorHandler &depotEditorHandler()
{
    static CWizardDepotEditor::DepotEditorHandler handler;
    return handler;
}

// The editor of that kind kept by the page for reuse, made on first need.
template <class Dialog> Dialog *editorOf(QWidget *page)
{
    Dialog *dialog = page ? page->findChild<Dialog *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return dialog ? dialog : new Dialog(page);
}

template <class Dialog> bool runEditor(QWidget *page)
{
    Dialog *dialog = editorOf<Dialog>(page);
    // Accepted, or closed after it had already made the depot and written its access key.
    const bool created = dialog->doShowDlg(true) == QDialog::Accepted || dialog->m_DepotSaved;
    dialog->reset();
    if (!page)
        delete dialog;
    return created;
}

} // namespace

bool CWizardDepotEditor::runDepotEditor(QWidget *parent, EDepotEditor editor)
{
    if (depotEditorHandler())
        return depotEditorHandler()(parent, editor);
    QV_LOG_DEBUG << "depot editor for" << (editor == eWebDavEditor ? "WebDAV" : "hosting service");
    return editor == eWebDavEditor ? runEditor<CDialogEditWebDavDepot>(parent) : runEditor<CDialogEditQVPSDepot>(parent);
}

void CWizardDepotEditor::setDepotEditorHandler(DepotEditorHandler handler)
{
    depotEditorHandler() = std::move(handler);
}
