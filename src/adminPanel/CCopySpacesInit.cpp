/*
 * Lets the person choose between a folder and a default subfolder below it, and previews the
 * resulting path in a label. The caller sets the path, runs the dialog and then reads the boxes
 * through createDefaultFolder and copyOldSpaces. setTargetPath writes the label as if the box were
 * checked, so setCreateDefaultFolderEnabled has to follow it when the subfolder is not offered.
 */
#include "adminPanel/CCopySpacesInit.h"
#include "gui/dialogs/CDialogPlacement.h"

#include "adminPanel/CDialogLook.h"
#include "threading/QVAssert.h"

// Appended to the target path as it stands, so that path must end in a slash.
const char *const CCopySpacesInit::cDefaultFolderName = "Quorvex Spaces/";

CCopySpacesInit::CCopySpacesInit(QWidget *parent)
    : QDialog(parent, CDialogPlacement::cDialogFlags)
{
    m_Ui.setupUi(this);
    DialogLook::whiteBackground(this);
    setModal(true);
    bool connResult = connect(m_Ui.pshButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    connResult = connect(m_Ui.pshButtonAccept, &QPushButton::clicked, this, &QDialog::accept);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    connResult = connect(
        m_Ui.chkBoxCreateSpaceFolder, &QCheckBox::stateChanged, this, &CCopySpacesInit::changePathText);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    m_Ui.chkBoxCreateSpaceFolder->setChecked(true);
    m_Ui.chkBoxCopySpaces->setChecked(true);
    // The box is hidden yet checked, so copyOldSpaces gives true unless code unchecks it through
    // form().
    m_Ui.chkBoxCopySpaces->setVisible(false);
}

CCopySpacesInit::~CCopySpacesInit() = default;

void CCopySpacesInit::setTargetPath(QString path)
{
    m_TargetPath = path;
    m_Ui.lblChangedPath->setText(path + QLatin1String(cDefaultFolderName));
}

void CCopySpacesInit::setCreateDefaultFolderEnabled(bool on)
{
    m_Ui.chkBoxCreateSpaceFolder->setEnabled(on);
    // A box that is switched off is unchecked too, so createDefaultFolder cannot report a choice
    // that was not offered.
    m_Ui.chkBoxCreateSpaceFolder->setChecked(on);
    // Checking a box that is checked already signals nothing: the label follows in any case.
    changePathText();
}

bool CCopySpacesInit::createDefaultFolder() const
{
    return m_Ui.chkBoxCreateSpaceFolder->checkState() == Qt::Checked;
}

bool CCopySpacesInit::copyOldSpaces() const
{
    return m_Ui.chkBoxCopySpaces->checkState() == Qt::Checked;
}

void CCopySpacesInit::changePathText()
{
    // Built from the stored path and not from the label's text, so repeated toggling never appends
    // the folder twice.
    if (m_Ui.chkBoxCreateSpaceFolder->checkState() == Qt::Checked)
        m_Ui.lblChangedPath->setText(m_TargetPath + QLatin1String(cDefaultFolderName));
    else
        m_Ui.lblChangedPath->setText(m_TargetPath);
}
