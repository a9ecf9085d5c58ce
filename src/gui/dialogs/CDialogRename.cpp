/*
 * Runs the modal prompt for a new name of a file, folder or space. doShowDlg() stores the ids and
 * the old name, has initialize() read the target's path, builds a validator from these and enters
 * exec(). onAccept() closes the dialog only when the typed name passes isValidName() and, except
 * for a space, nameExists() reports no clash; otherwise the dialog stays open and
 * restoreProposal() runs.
 */
#include "gui/dialogs/CDialogRename.h"

#include "QV2DataModules/CQuorvexIcons.h"
#include "gui/dialogs/CFileNameValidator.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

CDialogRename::CDialogRename(IEntryNameLookup &names, QWidget *parent)
    : CDialogNameEntry(names, parent)
    , m_RenameType(eFile)
    , m_FilePixmap(
          CQuorvexIcons::instance()->getPixmap(Icons::Files::DEFAULT_DEFAULT, QIcon::Normal, QIcon::Off))
    , m_FolderPixmap(CQuorvexIcons::instance()->getPixmap(Icons::Folders::DEFAULT, QIcon::Normal, QIcon::Off))
    , m_SpacePixmap(CQuorvexIcons::instance()->getPixmap(Icons::Spaces::SPACE, QIcon::Normal, QIcon::Off))
{
    connectForm();
    m_Ui.pshButtonOk->setText(tr("Rename"));
    m_Ui.pshButtonDecline->setText(tr("Decline"));
}

CDialogRename::~CDialogRename() = default;

// resetDlg() has to run before the members are set, as it clears the names and puts the type back
// to eFile.
int CDialogRename::doShowDlg(quint32 spaceID, quint32 parentFID, QString name, const _RenameType_ &type)
{
    resetDlg();
    m_SpaceID = spaceID;
    m_ParentFID = parentFID;
    m_ProposedName = name;
    m_OldName = name;
    m_RenameType = type;
    if (m_RenameType != eSpace) {
        initialize();
    } else {
        // A space's name is no entry of a folder: nothing of an earlier showing is judged here.
        m_TargetPath.clear();
        m_SpacePath.clear();
        // Without this isValidName() would refuse every space name, since no path is read for a
        // space.
        m_TargetKnown = true;
    }
    m_Name = m_ProposedName;
    setupDlg();
    // Built anew for each showing and only after the paths are known, because they and the old
    // name go into its constructor. A space is judged as eFileName.
    m_Ui.lnEditRename->setValidator(new CFileNameValidator(m_SpaceID, m_SpacePath, m_TargetPath,
        m_RenameType == eDirectory ? CFileNameValidator::eDirectoryName : CFileNameValidator::eFileName,
        m_OldName, names(), m_Ui.lnEditRename));
    m_Ui.lnEditRename->setText(m_ProposedName);
    validateInput(m_ProposedName);
    m_Ui.lnEditRename->setSelection(0, m_ProposedName.size());
    centre();
    return exec();
}

void CDialogRename::setupDlg()
{
    QString title;
    const QPixmap *pixmap = nullptr;
    switch (m_RenameType) {
    case eFile:
        title = tr("Rename File");
        pixmap = &m_FilePixmap;
        break;
    case eDirectory:
        title = tr("Rename Folder");
        pixmap = &m_FolderPixmap;
        break;
    case eSpace:
        title = tr("Rename Space");
        pixmap = &m_SpacePixmap;
        break;
    }
    // Stays null for a type outside the enum; title and picture are then left as they were.
    if (pixmap) {
        setWindowTitle(title);
        m_Ui.lblRenameHeadlineText->setText(title);
        m_Ui.lblRename->setScaledContents(true);
        m_Ui.lblRename->setPixmap(*pixmap);
    }
    m_Ui.pshButtonOk->setDefault(true);
    m_Ui.pshButtonOk->setAutoDefault(true);
}

void CDialogRename::resetDlg()
{
    m_ProposedName.clear();
    m_Name.clear();
    m_RenameType = eFile;
}

void CDialogRename::initialize()
{
    readTargetPath("getFileEntryInfoByID");
}

bool CDialogRename::isValidName()
{
    if (!m_TargetKnown)
        return false;
    QString error;
    return CFileNameValidator::checkRename(
        m_SpaceID, m_SpacePath, m_TargetPath, m_Name, m_OldName, error, m_RenameType == eDirectory, names());
}

// A file name is split so that findFreeName() gets base name and extension apart; a folder's name
// goes in whole, so the dot in "v1.2" starts no extension. For a space the answer is false.
bool CDialogRename::nameExists()
{
    bool taken = false;
    qvExceptionGuard(__FUNCTION__, "nameExists", "! Unkown exception.", [&] {
        if (m_RenameType == eFile) {
            const QString full = CPathOperations::makeAbsolutePath(m_SpacePath, m_TargetPath, false) + m_Name;
            QString folder;
            QString baseName;
            QString extension;
            if (!CPathOperations::splitPath(full, folder, baseName, extension, false, true)) {
                QV_LOG_CRITICAL << "failed to split path ..." << full;
                return;
            }
            taken = findFreeName(baseName, extension, false);
        } else if (m_RenameType == eDirectory) {
            taken = findFreeName(m_Name, QString(), true);
        }
    });
    return taken;
}

void CDialogRename::onAccept()
{
    m_Name = m_Ui.lnEditRename->text();
    if (!m_Name.isEmpty() && isValidName() && (m_RenameType == eSpace || !nameExists())) {
        accept();
        return;
    }
    restoreProposal();
}
