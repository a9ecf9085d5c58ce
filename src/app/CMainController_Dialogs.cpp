// The dialogs the controller opens, one method each. Where the program's own dialog for a request
// is not built yet, its method is a stand-in that asks through the modal seam (or tells the user the
// window is not available) with the same inputs and the same result, so the real dialog takes its
// place in this file alone.
#include "CMainController.h"

#include "gui/dialogs/CModalPrompt.h"

#include "dbapi/CVersionEntry.h"
#include "gui/forms/CMainFormBase.h"
#include "threading/LogMessageTemplate.h"

#include <QMessageBox>

namespace {

// A name the user typed for a file or folder: one name that stays in its folder.
bool isPlainEntryName(const QString &name)
{
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

// Stand-in for the rename dialog: a text prompt with the current name.
int CMainController::runRenameDialog(
    quint32 spaceID, quint32 parentFID, const QString &currentName, int type, QString &newName)
{
    Q_UNUSED(spaceID)
    Q_UNUSED(parentFID)
    bool ok = false;
    const QString title = type == 1 ? tr("Ordner umbenennen") : tr("Datei umbenennen");
    const QString name = CModalPrompt::text(m_Form, title, tr("Neuer Name:"), false, currentName, ok);
    if (!ok || name == currentName || !isPlainEntryName(name))
        return 0;
    newName = name;
    return 1;
}

// Stand-in for the new-folder dialog: a text prompt.
int CMainController::runNewFolderDialog(quint32 spaceID, quint32 parentFID, QString &name)
{
    Q_UNUSED(spaceID)
    Q_UNUSED(parentFID)
    bool ok = false;
    const QString entered
        = CModalPrompt::text(m_Form, tr("Neuen Ordner erstellen"), tr("Name des Ordners:"), false, QString(), ok);
    if (!ok || !isPlainEntryName(entered))
        return 0;
    name = entered;
    return 1;
}

// Stand-in for the conflict dialog: a choice of the leaf versions, and a last row that ignores the
// conflict.
int CMainController::runConflictDialog(
    const QString &fileName, const QList<CVersionEntry *> &choices, quint32 &chosenVersionID)
{
    QStringList rows;
    for (const CVersionEntry *version : choices)
        rows << tr("Version %1 von %2").arg(version->getVersionNumber()).arg(version->getUserName());
    rows << tr("Konflikt ignorieren");
    const int row = CModalPrompt::item(m_Form, tr("Konflikt - ") + fileName, tr("Version waehlen:"), rows);
    if (row < 0 || row >= rows.size())
        return 0;
    if (row == rows.size() - 1)
        return 1;
    chosenVersionID = choices.at(row)->getID();
    return 66;
}

// Stand-in for the version comment dialog: the comment as a multi-line prompt (read-only: shown in
// a box). The stand-in offers no e-mail, so no member is ticked.
int CMainController::runVersionCommentDialog(
    const QString &spaceName, const QString &fileName, QList<QString> &users, QString &message, bool readOnly)
{
    const QString title = tr("Kommentar - %1 (%2)").arg(fileName, spaceName);
    if (readOnly) {
        messageBox(QMessageBox::Information, title, message.toHtmlEscaped(), int(QMessageBox::Ok));
        return 1;
    }
    bool ok = false;
    const QString text = CModalPrompt::multiLineText(m_Form, title, tr("Kommentar:"), message, ok);
    if (!ok)
        return 0;
    message = text.left(240);
    users.clear();
    return 1;
}

// Stand-in for the space comment dialog (a mail to the members of a space).
int CMainController::runSpaceCommentDialog(
    const QString &spaceName, QList<QString> &users, QString &message, bool readOnly)
{
    const QString title = tr("Nachricht an den Space %1").arg(spaceName);
    if (readOnly) {
        messageBox(QMessageBox::Information, title, message.toHtmlEscaped(), int(QMessageBox::Ok));
        return 1;
    }
    bool ok = false;
    const QString text = CModalPrompt::multiLineText(m_Form, title, tr("Nachricht:"), message, ok);
    if (!ok)
        return 0;
    message = text.left(240);
    return 1;
}

// Stand-in for the publish dialog.
int CMainController::runPublishDialog(
    const QString &spaceName, const QString &fileName, const QString &details, QString &message, bool readOnly)
{
    const QString title = tr("Version veroeffentlichen - %1 (%2)").arg(fileName, spaceName);
    if (readOnly) {
        messageBox(QMessageBox::Information, title, details.toHtmlEscaped(), int(QMessageBox::Ok));
        return 1;
    }
    bool ok = false;
    const QString text = CModalPrompt::multiLineText(m_Form, title, details.toHtmlEscaped(), message, ok);
    if (!ok)
        return 0;
    message = text.left(1000);
    return 1;
}

// Stand-in for the profile dialog: not available yet, answered as cancelled.
int CMainController::runProfileDialog(QMap<QString, QString> &values, const QString &spaceName, const QString &userName)
{
    Q_UNUSED(values)
    QV_LOG_DEBUG << "profile dialog not available yet:" << spaceName << userName;
    return 0;
}

// Stand-in for the space wizard: the status line says it is not there yet (no modal window: the
// core asks for it from inside its own slots).
void CMainController::runSpaceWizard()
{
    QV_LOG_DEBUG << "space wizard not available yet";
    emit doChangeStatusbarText(tr("Der Assistent fuer neue Spaces ist noch nicht verfuegbar."));
}

// Stand-in for the member wizard.
void CMainController::runMemberWizard(const QString &spaceName, quint32 spaceID)
{
    QV_LOG_DEBUG << "member wizard not available yet:" << spaceName << spaceID;
    emit doChangeStatusbarText(tr("Der Assistent fuer Einladungen ist noch nicht verfuegbar."));
}

// Stand-in for the settings window.
void CMainController::runSettingsWindow()
{
    QV_LOG_DEBUG << "settings window not available yet";
    emit doChangeStatusbarText(tr("Das Einstellungsfenster ist noch nicht verfuegbar."));
}

// Stand-in for the update dialog: the hint is logged.
void CMainController::runUpdateDialog()
{
    QV_LOG_DEBUG << "update dialog not available yet";
}

// Stand-in for the send-log dialog.
void CMainController::runSendLogDialog()
{
    QV_LOG_DEBUG << "send-log dialog not available yet";
}
