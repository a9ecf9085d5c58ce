/*
 * Asks for a folder name in rounds: a proposal is made free and short enough, the user edits it,
 * and the result is checked again on OK. doShowDlg stores the space and parent folder, lets
 * initialize read the target path and adjust m_ProposedName, then installs a validator that needs
 * those paths. onAccept copies the field into m_Name, on which isValidName and nameExists both
 * work. The dialog closes with acceptance only if both agree; otherwise the proposal comes back
 * and the dialog stays open.
 */
#include "gui/dialogs/CDialogCreateNewFolder.h"

#include "QV2DataModules/CQuorvexIcons.h"
#include "gui/dialogs/CFileNameValidator.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QApplication>
#include <QRegExpValidator>

namespace {

// First character: no blank, no forbidden character, no dot; then no forbidden or control
// character, never two dots in a row, no dot or blank at the end.
const char cFolderNamePattern[] = "([^\\s<>:\"\\\\/\\|\\*\\?\\.])(((\\.[^<>:\"\\\\/\\|\\*\\?"
                                  "\\x0000\\x0001\\x0002\\x0003\\x0004\\x0005\\x0006\\x0007\\x0008\\x0009\\x0"
                                  "00A\\x000B\\x000C\\x000D\\x000E\\x000F"
                                  "\\x0010\\x0011\\x0012\\x0013\\x0014\\x0015\\x0016\\x0017\\x0018\\x0019\\x0"
                                  "01A\\x001B\\x001C\\x001D\\x001E\\x001F"
                                  "\\.])|([^<>:\"\\\\/\\|\\*\\?"
                                  "\\x0000\\x0001\\x0002\\x0003\\x0004\\x0005\\x0006\\x0007\\x0008\\x0009\\x0"
                                  "00A\\x000B\\x000C\\x000D\\x000E\\x000F"
                                  "\\x0010\\x0011\\x0012\\x0013\\x0014\\x0015\\x0016\\x0017\\x0018\\x0019\\x0"
                                  "01A\\x001B\\x001C\\x001D\\x001E\\x001F"
                                  "\\.])){0,}(\\.{0,1}[^\\s<>:\"\\\\/\\|\\*\\?"
                                  "\\x0000\\x0001\\x0002\\x0003\\x0004\\x0005\\x0006\\x0007\\x0008\\x0009\\x0"
                                  "00A\\x000B\\x000C\\x000D\\x000E\\x000F"
                                  "\\x0010\\x0011\\x0012\\x0013\\x0014\\x0015\\x0016\\x0017\\x0018\\x0019\\x0"
                                  "01A\\x001B\\x001C\\x001D\\x001E\\x001F"
                                  "\\.])){0,1}$";

} // namespace

CDialogCreateNewFolder::CDialogCreateNewFolder(IEntryNameLookup &names, QWidget *parent)
    : CDialogNameEntry(names, parent)
    , m_Pixmap(CQuorvexIcons::instance()->getPixmap(Icons::Folders::ADD, QIcon::Normal, QIcon::Off))
{
    connectForm();
    // This pattern applies until doShowDlg installs a validator bound to a real folder, since the
    // space and its paths are not known at construction.
    m_Ui.lnEditRename->setValidator(new QRegExpValidator(
        QRegExp(QString::fromLatin1(cFolderNamePattern), Qt::CaseInsensitive, QRegExp::RegExp), this));
    m_Ui.pshButtonOk->setText(tr("Create"));
    m_Ui.pshButtonDecline->setText(tr("Decline"));
}

CDialogCreateNewFolder::~CDialogCreateNewFolder() = default;

// The order matters: the reset comes first because it clears the names, and the two ids are stored
// before initialize, which takes no arguments and works on the members.
int CDialogCreateNewFolder::doShowDlg(quint32 spaceID, quint32 parentFID, QString proposedName, bool modal)
{
    setModal(modal);
    resetDlg();
    m_SpaceID = spaceID;
    m_ParentFID = parentFID;
    m_ProposedName = proposedName.isEmpty() ? tr("New Folder") : proposedName;
    initialize();
    // initialize may have changed or emptied the proposal, so m_Name is taken again from the
    // outcome rather than from the name first proposed.
    m_Name = m_ProposedName;
    setupDlg();
    // Built on each call because space and folder can differ from the last one. If its
    // construction throws, the field keeps the validator it had.
    qvExceptionGuard(__FUNCTION__, "set validator", "Unkown exception.", [&] {
        m_Ui.lnEditRename->setValidator(new CFileNameValidator(m_SpaceID, m_SpacePath, m_TargetPath,
            CFileNameValidator::eDirectoryName, names(), m_Ui.lnEditRename));
    });
    m_Ui.lnEditRename->setText(m_ProposedName);
    // The whole proposal is selected, all 10 characters of "New Folder" for example, so that
    // typing replaces it at once.
    m_Ui.lnEditRename->setSelection(0, m_ProposedName.size());
    centre();
    QApplication::setActiveWindow(this);
    return exec();
}

void CDialogCreateNewFolder::setupDlg()
{
    setWindowTitle(tr("Create New Folder"));
    m_Ui.lblRename->setPixmap(m_Pixmap);
    m_Ui.lblRenameHeadlineText->setText(tr("Create New Folder"));
    m_Ui.pshButtonOk->setDefault(true);
    m_Ui.pshButtonOk->setAutoDefault(true);
}

// Clears the names only; the ids and paths stay until doShowDlg and initialize set them again.
void CDialogCreateNewFolder::resetDlg()
{
    m_ProposedName.clear();
    m_Name.clear();
}

// An unreadable target folder does not stop the dialog: doShowDlg goes on after the early return
// and shows it.
void CDialogCreateNewFolder::initialize()
{
    if (!readTargetPath("initialize")) {
        // Nothing can be checked against a folder that cannot be read: the proposal stands
        // unchecked and Create stays off.
        m_Ui.pshButtonOk->setEnabled(false);
        return;
    }
    QV_LOG_DEBUG << "targetPath:" << m_TargetPath
                 << "absolutePath:" << CPathOperations::makeAbsolutePath(m_SpacePath, m_TargetPath, false);
    qvExceptionGuard(__FUNCTION__, "initialize", "Unkown exception.", [&] {
        m_Name = m_ProposedName;
        findFreeName(m_ProposedName, QString(), true);
        // Tested after the search for a free name, because that is the name that would be created.
        // A path that is too long empties the proposal instead of shortening it, and the field
        // then opens blank.
        if (CPathOperations::isPathTooLong(m_SpacePath, m_TargetPath, m_ProposedName, true))
            m_ProposedName.clear();
        validateInput(m_ProposedName);
    });
}

// Without a known target folder no name is valid. The flag starts as false, so a check that ends
// in an exception does not count as passed.
bool CDialogCreateNewFolder::isValidName()
{
    if (!m_TargetKnown)
        return false;
    bool valid = false;
    qvExceptionGuard(__FUNCTION__, "check create folder", "! Unkown exception.", [&] {
        QString error;
        valid = CFileNameValidator::checkCreateFolder(
            m_SpaceID, m_SpacePath, m_TargetPath, m_Name, error, names());
    });
    return valid;
}

// Makes the same search as initialize, but on the typed m_Name instead of the proposal, and takes
// its result as "taken".
bool CDialogCreateNewFolder::nameExists()
{
    bool taken = false;
    qvExceptionGuard(__FUNCTION__, "directoryExists", "! Unkown exception.",
        [&] { taken = findFreeName(m_Name, QString(), true); });
    return taken;
}

// m_Name is set first because both checks read it, not the field. The conditions stop at the first
// failure, so the folder is searched only for a name that is not empty and is valid.
void CDialogCreateNewFolder::onAccept()
{
    m_Name = m_Ui.lnEditRename->text();
    if (!m_Name.isEmpty() && isValidName() && !nameExists()) {
        accept();
        return;
    }
    restoreProposal();
}
