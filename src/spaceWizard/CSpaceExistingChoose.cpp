/*
 * Lets the user pick a local folder and hands it on as the data of a space. setOpenFileName() runs
 * all checks on the folder and fills the name and path fields only when every one has passed, so
 * the later steps just read the fields. fieldEdited() then reports the result of validatePage().
 * onNextClicked() either runs a depot editor and stays on the page, or splits the path into parent
 * and name and emits them with the depot key and the version limit.
 */
#include "CSpaceExistingChoose.h"

#include "IniFile/CGlobalData.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/dialogs/CSpaceNameValidator.h"
#include "system/linux/CFSVolumeInformationLinux.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

CSpaceExistingChoose::CSpaceExistingChoose(QWidget *parent)
    : CSpaceWizardPageBase(parent)
    , m_Depots(nullptr, nullptr, this)
{
    m_Ui.setupUi(this);
    // The combo boxes exist only after setupUi(), so the object built with null pointers in the
    // initializer list is replaced here, before its first use.
    m_Depots = CSpaceDepotChoice(m_Ui.cmbBoxDepot, m_Ui.cmbBoxVersions, this);
    bool connResult
        = connect(m_Ui.pshBtnChoosePath, &QPushButton::clicked, this, &CSpaceExistingChoose::setOpenFileName);
    connResult = connResult
        && connect(m_Ui.pshBtnNext, &QPushButton::clicked, this, &CSpaceExistingChoose::onNextClicked);
    // activated comes only from a user's pick. With currentIndexChanged, readInDepotFiles() could
    // open an editor just by selecting a creation entry.
    connResult = connResult
        && connect(m_Ui.cmbBoxDepot, QOverload<int>::of(&QComboBox::activated), this,
            &CSpaceExistingChoose::onCurrentIndexChangedSelectedDepot);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    m_Depots.fillVersionLimitCmbBox();
    setWebView(m_Ui.webViewWizard);
    loadBannerIfInstalled();
    m_Ui.chkBxInviteAllDevices->setChecked(true);
    offerOwnDevices(m_Ui.chkBxInviteAllDevices, m_Ui.lblNoRegistrationServer);
    setTabOrder(m_Ui.pshBtnChoosePath, m_Ui.chkBxInviteAllDevices);
    setTabOrder(m_Ui.chkBxInviteAllDevices, m_Ui.cmbBoxVersions);
    setTabOrder(m_Ui.cmbBoxVersions, m_Ui.cmbBoxDepot);
    setTabOrder(m_Ui.cmbBoxDepot, m_Ui.pshBtnNext);
    setTabOrder(m_Ui.pshBtnNext, m_Ui.pshBtnPrev);
    setTabOrder(m_Ui.pshBtnPrev, m_Ui.pshBtnClose);
}

// The closing slash matters: initPage() takes the name from what follows the last slash, so
// "/home/ann/" gives an empty name and "/home/ann/Docs" gives "Docs".
QString CSpaceExistingChoose::homeFolderText()
{
    QString home = QDir::fromNativeSeparators(QDir::homePath());
    return home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/');
}

// The path is preset with the home folder, so it is the empty name that marks a page where nothing
// has been chosen.
bool CSpaceExistingChoose::validatePage()
{
    return !m_Ui.lnEditSpacePath->text().isEmpty() && !m_Ui.lnEditSpaceName->text().isEmpty();
}

void CSpaceExistingChoose::fieldEdited()
{
    emit validationChanged(validatePage(), m_ID);
}

void CSpaceExistingChoose::initPage()
{
    m_Ui.pshBtnNext->setDefault(true);
    m_Ui.pshBtnNext->setAutoDefault(true);
    m_Ui.lnEditSpaceName->setEnabled(false);
    const QString path = m_Ui.lnEditSpacePath->text();
    m_Ui.lnEditSpaceName->setText(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    // Entering the page resets the limit to the first entry, which selectedVersionLimit() reads as
    // unlimited.
    m_Ui.cmbBoxVersions->setCurrentIndex(0);
    m_Depots.readInDepotFiles();
    // With an empty name the page is invalid whatever the path, so the home folder set below needs
    // no second signal.
    fieldEdited();
    // A folder chosen before stays; an untouched page starts at the home folder.
    if (m_Ui.lnEditSpaceName->text().isEmpty())
        m_Ui.lnEditSpacePath->setText(homeFolderText());
    m_Ui.pshBtnChoosePath->setFocus(Qt::OtherFocusReason);
    offerOwnDevices(m_Ui.chkBxInviteAllDevices, m_Ui.lblNoRegistrationServer);
    loadBannerIfInstalled();
}

void CSpaceExistingChoose::onClearExitingSpace()
{
    m_Ui.lnEditSpaceName->clear();
    m_Ui.lnEditSpacePath->setText(homeFolderText());
}

void CSpaceExistingChoose::warn(const QString &title, const QString &text)
{
    CModalPrompt::message(QMessageBox::Warning, this, title, text);
}

void CSpaceExistingChoose::setOpenFileName()
{
    QString chosen = CModalPrompt::existingDirectory(this,
        tr("Bitte waehlen Sie ein Verzeichnis welches Sie von Quorvex ueberwachen lassen moechten."),
        m_Ui.lnEditSpacePath->text(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Empty when the user cancelled; the fields keep their values, as they do after each failed
    // check below.
    if (chosen.isEmpty())
        return;
    // QFileInfo::fileName() is empty for a path that ends in a slash: "/data/docs/" has to become
    // "/data/docs" to give "docs". The size test keeps the root "/" whole.
    while (chosen.size() > 1 && chosen.endsWith(QLatin1Char('/')))
        chosen.chop(1);
    const QFileInfo info(chosen);
    // A copy, because validate() takes the name by reference and may change it; the field gets
    // info.fileName() again further down.
    QString name = info.fileName();
    CSpaceNameValidator validator(
        info.dir().canonicalPath(), CSpaceNameValidator::eExistingSpacePath, nullptr);
    int pos = 0;
    if (validator.validate(name, pos) != QValidator::Acceptable) {
        warn(tr("Ungueltiger Pfad"),
            tr("%1\nBitte waehlen Sie einen anderen Pfad!").arg(validator.getLastError()));
        return;
    }
    CFSVolumeInformationLinux volumes;
    CFSVolumeInformationLinux::_LinuxFSDriveType_ type = CFSVolumeInformationLinux::eDriveUnknown;
    bool writable = false;
    if (!volumes.getDriveTypeByPath(info.absoluteFilePath(), type, writable)) {
        warn(tr("Ungueltiger Pfad"),
            tr("Konnte Pfadtype nicht erkennen. \n Bitte waehlen Sie ein Verzeichnis auf einem "
               "unterstuetzten Volume!"));
        return;
    }
    if (!writable) {
        warn(tr("Volume is not writable"), tr("Volume is not writable. \n Please choose another volume!"));
        return;
    }
    if (type != CFSVolumeInformationLinux::eDriveRemovable
        && type != CFSVolumeInformationLinux::eDriveFixed) {
        warn(tr("Ungueltiger Pfad"),
            tr("Nicht unterstuetztes Volume. \n Bitte waehlen Sie ein Verzeichnis auf einem "
               "unterstuetzten Volume!"));
        return;
    }
    // The answer is the return value of the connected slot. With no slot connected the signal
    // returns false and the folder is refused.
    if (!emit checkSpacePath(chosen, true))
        return;
    m_Ui.lnEditSpaceName->setText(info.fileName());
    m_Ui.lnEditSpacePath->setText(chosen);
    fieldEdited();
}

void CSpaceExistingChoose::onNextClicked()
{
    bool created = false;
    // Also true when the user left the editor without creating anything, so the wizard stays here
    // in that case too.
    if (m_Depots.runEditorOfCurrentEntry(created)) {
        m_GoNextPage = false;
        return;
    }
    const QString name = m_Ui.lnEditSpaceName->text();
    const QString path = QDir::fromNativeSeparators(m_Ui.lnEditSpacePath->text());
    // The parent folder: the chosen path without its last element.
    QString parent = path;
    // Both branches leave a trailing slash: "/data/docs" with the name "docs" loses four
    // characters and becomes "/data/", and the other branch adds the slash itself.
    if (!name.isEmpty() && path.endsWith(QLatin1Char('/') + name))
        parent.chop(name.size());
    else
        parent = QFileInfo(path).path() + QLatin1Char('/');
    // An earlier click that ran an editor may have left this false.
    m_GoNextPage = true;
    CServerAccessKeyFile *key = m_Depots.selectedAccessKey();
    // The key goes out with the signal; this page keeps no pointer to it and does not delete it.
    // The data is emitted before onNextClickedExisting(), so directly connected receivers have it
    // by then. Devices added in future are always included.
    emit giveDataToController(
        name, parent, key, m_Ui.chkBxInviteAllDevices->isChecked(), m_Depots.selectedVersionLimit(), true);
    emit onNextClickedExisting();
}

void CSpaceExistingChoose::onCurrentIndexChangedSelectedDepot(int index)
{
    m_Depots.onActivated(index);
}

void CSpaceExistingChoose::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        m_Ui.pshBtnClose->click();
    else if (event->key() == Qt::Key_Return && validatePage())
        m_Ui.pshBtnNext->click();
    // Accepted for every key, so Escape and Return do not travel on to the parent widget.
    event->accept();
}
