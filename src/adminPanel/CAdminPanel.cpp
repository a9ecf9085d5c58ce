/*
 * Fills the pages of the settings dialog from the stored settings, writes many changes back as
 * soon as a control changes, and leaves the connection values, the backup copies and the archive
 * clean-up to onClose. The signals are connected before the first fill, so filling a control can
 * already run its slot. Depot key files live in m_DepotFiles, rebuilt by readInDepotFiles together
 * with the combo box, whose item data is the key into that map. An import is a run held in
 * m_Import: startImport creates it, continueImport walks its files and pauses while
 * m_KeyDerivation works, onKeyDerived resumes it and finishImport reports the collected lines.
 * Roles come from CRightMap, and the flag tree shows the rights of the selected one as bits.
 */
#include "adminPanel/CAdminPanel.h"

#include "IniFile/CDepotKeyBackup.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyManager.h"
#include "QV2DataModules/CGuiHelper.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "adminPanel/CCopySpacesInit.h"
#include "fsapi/COwnerOnlyFile.h"
#include "gui/dialogs/CAccessFileDepotPrompt.h"
#include "gui/dialogs/CDepotDialogCommon.h"
#include "gui/dialogs/CDialogChangeArchivePath.h"
#include "gui/dialogs/CDialogEditQVPSDepot.h"
#include "gui/dialogs/CDialogEditSpaceProfile.h"
#include "gui/dialogs/CDialogEditWebDavDepot.h"
#include "gui/dialogs/CDialogPassPhrase.h"
#include "gui/dialogs/CDialogPlacement.h"
#include "gui/dialogs/CImportedDepotKey.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/EmailPattern.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "system/linux/CAutoStartLinux.h"
#include "system/linux/CFSVolumeInformationLinux.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegExp>
#include <QRegExpValidator>
#include <QRegularExpression>

// The line edit's validator and onEMailTextChanged both use this pattern, so what can be typed and
// what enables the button are judged by the same rule.
const char *const C_RegExprEMail = cEmailPattern;
// The capture group is the language code, two to five letters or underscores: "de" and "pt_BR"
// both fit. getLanguageFiles hands on this captured part alone.
const char *const C_RegExprLanguagFile = "QuorvexVel_([a-zA-Z_]{2,5}).qm";

namespace {

// Marks the default depot in the combo box, and is more than decoration: readInDepotFiles finds
// the default entry by this ending, and onCurrentIndexChangedSelectedDepot decides by it whether
// the check box is ticked. Each use goes through tr(), so appending and searching see the same
// translated text.
const char *const cDefaultSuffix = " - Default";
// Set by showPanel for mode 3 and taken off again for other modes. The selectors name the group
// box by its object name, so renaming it in the form ends the effect without an error.
const char *const cBackupGroupRed = "#grpBoxSpaceFiles{border-color: red;border-width: 1px; border-style: "
                                    "solid; border-radius: 4px;padding: "
                                    "6px;margin: 8px 0px 0px 0px;}#grpBoxSpaceFiles::title{ "
                                    "subcontrol-origin: margin;subcontrol-position: top "
                                    "left;padding: 0px 0px 0px 0px;top: 0px;left: 8px;}";
// A password is shown as a fixed row of stars: its length is nobody's business.
const char *const cMaskedPassword = "********";

// The box of each right flag in the tree: top-level item, child, flag.
struct SFlagBox
{
    // Both indices are positions in the tree as the form builds it, not names. Moving an entry in
    // the form moves the flag to another box unless cFlagBoxes follows.
    int top;
    int child;
    // A single bit, so that the flags of several boxes can be joined with | and tested with &.
    unsigned int flag;
};
// Read in both directions: setPermissionFlags ticks boxes from a role's flags, getCheckedFlags
// builds flags from ticked boxes. With the boxes {0, 0} and {0, 2} ticked the result is 1 | 4 = 5.
// A bit without a row here is neither shown nor produced by getCheckedFlags.
const SFlagBox cFlagBoxes[] = {{0, 0, 1}, {0, 1, 2}, {0, 2, 4}, {0, 3, 8}, {1, 0, 32}, {2, 0, 64},
    {2, 1, 128}, {2, 2, 1024}, {2, 3, 512}};
// Has to equal the flag in the row {0, 3, 8} above: setPermissionFlags and onNewRole address that
// box by the position {0, 3} and treat it apart from the others.
const unsigned int cChangeRightsFlag = 8;

// An empty path would become "/", the root folder, so the callers turn back on an empty choice
// before they come here.
QString withSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// A stored folder as the person reads it: one separator between names, none at the end.
QString shownFolder(const QString &path)
{
    // "/media//stick/" is shown as "/media/stick". An empty folder stays an empty text, on which
    // the emptiness tests of changeBackupPath and onClose rely.
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(path));
}

// A translation may name the default space folder as %1; the source texts do not.
QString withFolder(const QString &text, const QString &folder)
{
    // QString::arg prints a warning and changes nothing when the text has no place marker, hence
    // the test first.
    return text.contains(QLatin1String("%1")) ? text.arg(folder) : text;
}

// Returns null when the tree has no such top-level item or no such child, so each caller tests the
// result before using it.
QTreeWidgetItem *flagItem(QTreeWidget *tree, const SFlagBox &box)
{
    QTreeWidgetItem *top = tree->topLevelItem(box.top);
    return top ? top->child(box.child) : nullptr;
}

void boldDetail(QLabel *label)
{
    QFont font(QStringLiteral("Lucida Grande"), 11);
    font.setWeight(QFont::Bold);
    label->setFont(font);
}

} // namespace

// The switch runs on the int value, so that a stored number outside the enum still ends in the
// default text. The function is no member, so it borrows the panel's translation context through
// CAdminPanel::tr.
QString proxySettingsToString(CIniFileSettings::_ProxySettings_ kind)
{
    switch (int(kind)) {
    case CIniFileSettings::eAutomaticProxy:
        return CAdminPanel::tr("Automatic Proxy");
    case CIniFileSettings::eNoProxy:
        return CAdminPanel::tr("No Proxy");
    case CIniFileSettings::eManualProxy:
        return CAdminPanel::tr("Manual Proxy");
    default:
        return CAdminPanel::tr("Unknown Proxy");
    }
}

#define QV_CONNECT_CHECKED(...) QV_CHECKED_CONNECT("connRes", __VA_ARGS__)

// setupUi has to come first, since the rest works on the widgets it creates. The connections come
// before readInSettings and readInDepotFiles: a box whose state changes during the fill runs its
// stateChanged slot, which writes the value back. The four editor dialogs start as null and are
// created when first needed, so a panel that only shows settings does not build them.
CAdminPanel::CAdminPanel(
    IArchiveMaintenance &archive, IDepotAccessKeys &depotKeys, INetworkAccess &network, QWidget *parent)
    : QDialog(parent, CDialogPlacement::cDialogFlags)
    , m_Archive(archive)
    , m_DepotKeys(depotKeys)
    , m_Network(network)
    , m_DlgEditProfile(nullptr)
    , m_DlgEditWebDavDepot(nullptr)
    , m_DlgEditQVPSDepot(nullptr)
    , m_DlgArchivePath(nullptr)
    , m_BackupPathsChanged(false)
    , m_ArchiveSizeChanged(false)
    , m_DlgProxySettings(network, this)
{
    m_Ui.setupUi(this);
    // Kept in a member because two places need the same text: onNewRole gives it to the new entry,
    // and onSafeRole refuses to store a role that still carries it.
    m_NewRoleName = tr("Neuer Eintrag");
    setWindowFlags(windowFlags() ^ Qt::WindowContextHelpButtonHint);

    QFont plain(QStringLiteral("Lucida Grande"), 11);
    plain.setWeight(QFont::Normal);
    plain.setItalic(false);
    for (QWidget *widget : {static_cast<QWidget *>(m_Ui.grpBoxFilesystemSettings),
             static_cast<QWidget *>(m_Ui.checkBoxScanOnFailure),
             static_cast<QWidget *>(m_Ui.checkBoxAlwaysCreateVersionForReplacedFiles),
             static_cast<QWidget *>(m_Ui.chkBoxStopSyncOnError),
             static_cast<QWidget *>(m_Ui.chkBoxShowFileSystemWarnings)})
        widget->setFont(plain);
    m_Ui.pshBtnOrderSpace->setVisible(false);

    QV_CONNECT_CHECKED(m_Ui.tBtnProfile, &QToolButton::clicked, this, &CAdminPanel::onToolBtnProfileTriggerd);
    QV_CONNECT_CHECKED(
        m_Ui.tBtnRegistration, &QToolButton::clicked, this, &CAdminPanel::onToolBtnRegistrationTriggerd);
    QV_CONNECT_CHECKED(
        m_Ui.tBtnPermissions, &QToolButton::clicked, this, &CAdminPanel::onToolBtnRolesAndRightsTriggerd);
    QV_CONNECT_CHECKED(m_Ui.tBtnOptions, &QToolButton::clicked, this, &CAdminPanel::onToolBtnOptionsTriggerd);
    QV_CONNECT_CHECKED(
        m_Ui.tBtnProxy, &QToolButton::clicked, this, &CAdminPanel::onToolBtnInternetSettingsTriggerd);
    QV_CONNECT_CHECKED(m_Ui.tBtnDepots, &QToolButton::clicked, this, &CAdminPanel::onToolBtnDepotTriggerd);
    QV_CONNECT_CHECKED(m_Ui.cmbBoxDepot, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &CAdminPanel::onCurrentIndexChangedSelectedDepot);
    QV_CONNECT_CHECKED(
        m_Ui.pshBtnEditWebDavDepot, &QPushButton::clicked, this, &CAdminPanel::onEditWebDavDepot);
    QV_CONNECT_CHECKED(m_Ui.pshBtnEditQVPSDepot, &QPushButton::clicked, this, &CAdminPanel::onEditQVPSDepot);
    QV_CONNECT_CHECKED(
        m_Ui.pshBtnCreateWebDav, &QPushButton::clicked, this, &CAdminPanel::onCreateWebDavDepot);
    QV_CONNECT_CHECKED(m_Ui.pshBtnCreateQVPS, &QPushButton::clicked, this, &CAdminPanel::onCreateQVPSDepot);
    // clicked and not stateChanged: readInDepotFiles sets this box itself, and the slot calls
    // readInDepotFiles. With stateChanged the two would call each other; clicked comes only from
    // the person.
    QV_CONNECT_CHECKED(
        m_Ui.chkBoxDefaultDepot, &QCheckBox::clicked, this, &CAdminPanel::onStateChangedDefaultDepot);
    // The three delete buttons share one slot, which takes the depot from the combo box and not
    // from the button pressed.
    QV_CONNECT_CHECKED(m_Ui.pshBtnDeleteHttpKey, &QPushButton::clicked, this, &CAdminPanel::onDeleteDepot);
    QV_CONNECT_CHECKED(m_Ui.pshBtnDeleteQvpsKey, &QPushButton::clicked, this, &CAdminPanel::onDeleteDepot);
    QV_CONNECT_CHECKED(m_Ui.pshBtnDeleteWebDavKey, &QPushButton::clicked, this, &CAdminPanel::onDeleteDepot);
    // QDialog emits finished for accept, reject and done alike, so the work put off until closing
    // is done whether the window was confirmed or dismissed.
    QV_CONNECT_CHECKED(this, &QDialog::finished, this, &CAdminPanel::onClose);
    QV_CONNECT_CHECKED(m_Ui.pshBtnRoleSafe, &QPushButton::clicked, this, &CAdminPanel::onSafeRole);
    QV_CONNECT_CHECKED(m_Ui.pshBtnRoleDelete, &QPushButton::clicked, this, &CAdminPanel::onDeleteRole);
    QV_CONNECT_CHECKED(m_Ui.pshBtnRoleNew, &QPushButton::clicked, this, &CAdminPanel::onNewRole);
    QV_CONNECT_CHECKED(m_Ui.lstWidgetRoles, &QListWidget::itemChanged, this, &CAdminPanel::onItemChanged);
    QV_CONNECT_CHECKED(
        m_Ui.lstWidgetRoles, &QListWidget::itemSelectionChanged, this, &CAdminPanel::onItemSelectionChanged);
    QV_CONNECT_CHECKED(
        m_Ui.checkBoxAutoStart, &QCheckBox::stateChanged, this, &CAdminPanel::onAutoStartStateChanged);
    if (QV2GlobalData()->runsOnRemovableDevice()) {
        m_Ui.checkBoxAutoStart->setEnabled(false);
        m_Ui.checkBoxAutoStart->setChecked(false);
    }
    QV_CONNECT_CHECKED(m_Ui.checkBoxTrayMessageShow, &QCheckBox::stateChanged, this,
        &CAdminPanel::onTrayMessageShowStateChanged);
    QV_CONNECT_CHECKED(
        m_Ui.checkBoxStartScann, &QCheckBox::stateChanged, this, &CAdminPanel::onStartScannStateChanged);
    // clicked again instead of stateChanged: optionWithConfirmation puts the tick back with
    // setChecked when the person declines, and that must not raise the question a second time.
    QV_CONNECT_CHECKED(
        m_Ui.checkBoxScanOnFailure, &QCheckBox::clicked, this, &CAdminPanel::onScanOnFailureClicked);
    QV_CONNECT_CHECKED(m_Ui.checkBoxAlwaysCreateVersionForReplacedFiles, &QCheckBox::clicked, this,
        &CAdminPanel::onAlwaysCreateVersionForReplacedFilesClicked);
    QV_CONNECT_CHECKED(
        m_Ui.chkBoxProtokollfuehrung, &QCheckBox::clicked, this, &CAdminPanel::onStrictQV1Check);
    QV_CONNECT_CHECKED(
        m_Ui.chkBoxStopSyncOnError, &QCheckBox::clicked, this, &CAdminPanel::onStopOnSyncErrorCheck);
    QV_CONNECT_CHECKED(
        m_Ui.chkBoxShowFileSystemWarnings, &QCheckBox::clicked, this, &CAdminPanel::onShowWarningsCheck);
    QV_CONNECT_CHECKED(m_Ui.pshBtnEdit, &QPushButton::clicked, this, &CAdminPanel::onEditProfile);
    // activated is emitted only for a choice by the person. fillLanguagesCmBX can therefore select
    // the current language without loadLanguage rewriting the flag files and showing its restart
    // message.
    QV_CONNECT_CHECKED(
        m_Ui.cmbBoxLanguage, QOverload<int>::of(&QComboBox::activated), this, &CAdminPanel::onChangeLanguage);
    QV_CONNECT_CHECKED(
        m_Ui.pshBtnProxyEdit, &QPushButton::clicked, &m_DlgProxySettings, &CDialogEditProxySettings::exec);
    QV_CONNECT_CHECKED(&m_DlgProxySettings, &QDialog::accepted, this, &CAdminPanel::onProxySettingsChanged);
    QV_CONNECT_CHECKED(m_Ui.pshBtnChange, &QPushButton::clicked, this, &CAdminPanel::onEmailChange);
    QV_CONNECT_CHECKED(
        m_Ui.lnEditRegistrationEmail, &QLineEdit::textChanged, this, &CAdminPanel::onEMailTextChanged);
    QV_CONNECT_CHECKED(
        m_Ui.pshBtnChangeSpacePath, &QPushButton::clicked, this, &CAdminPanel::onChangeDefaultSpacePath);
    QV_CONNECT_CHECKED(m_Ui.cmbBoxInternetConnections, QOverload<int>::of(&QComboBox::currentIndexChanged),
        this, &CAdminPanel::onChangeNetworkSlots);
    QV_CONNECT_CHECKED(m_Ui.cmbBoxPackageSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &CAdminPanel::onChangeNetworkBandwith);
    QV_CONNECT_CHECKED(
        m_Ui.lstWidgetOptions, &QListWidget::currentRowChanged, this, &CAdminPanel::onAdvancedSettings);
    // toggled also fires when code changes the tick. A setChecked(false) anywhere is thus more
    // than display: it runs onBackupSpaceFiles, which clears both backup folders in the fields and
    // in the settings.
    QV_CONNECT_CHECKED(m_Ui.grpBoxSpaceFiles, &QGroupBox::toggled, this, &CAdminPanel::onBackupSpaceFiles);
    QV_CONNECT_CHECKED(
        m_Ui.pshBtnChangeDepotPath, &QPushButton::clicked, this, &CAdminPanel::onChangeDepotFilesPath);
    QV_CONNECT_CHECKED(
        m_Ui.pshBtnChangePSSPath, &QPushButton::clicked, this, &CAdminPanel::onChangePssFilesPath);
    // activated keeps the initial fill from counting as a change: only a size picked by the person
    // sets m_ArchiveSizeChanged, which makes onClose clean the cache.
    QV_CONNECT_CHECKED(m_Ui.cmbBoxArchiveSize, QOverload<int>::of(&QComboBox::activated), this,
        &CAdminPanel::onChangeArchiveSize);
    QV_CONNECT_CHECKED(
        m_Ui.pshBtnCleanUpArchiveCache, &QPushButton::clicked, this, &CAdminPanel::onCleanupArchiveCache);
    QV_CONNECT_CHECKED(
        m_Ui.pshBtnChangeArchivePath, &QPushButton::clicked, this, &CAdminPanel::onChangeArchivePath);

    m_Ui.trWidgetPermissions->header()->setVisible(false);
    fillRoles();
    m_Ui.lnEditRegistrationEmail->setValidator(new QRegExpValidator(
        QRegExp(QString::fromLatin1(C_RegExprEMail), Qt::CaseSensitive, QRegExp::RegExp), this));
    m_Ui.pshBtnChange->setVisible(true);
    m_Ui.lblRegistrationText->setVisible(true);
    m_Ui.lblBottomText->setVisible(true);
    m_Ui.lblRegistrationText->setText(tr("Ihre Registrierungs-EMail:"));
    m_Ui.lstWidgetOptions->setVisible(true);
    m_Ui.lstWidgetOptions->setCurrentRow(0);
    fitOptionsList();

    // What other members and servers chose is shown as it is, never as markup.
    for (QLabel *label : findChildren<QLabel *>()) {
        // The suffix is a naming rule the form has to follow: a label that shows values from
        // elsewhere ends in "Info" or is listed here. Other labels keep QLabel's automatic
        // detection, which takes text that looks like HTML as rich text.
        if (label->objectName().endsWith(QLatin1String("Info")) || label == m_Ui.lblSubline
            || label == m_Ui.lblRegistrationSubline)
            label->setTextFormat(Qt::PlainText);
    }

    initPermissionFlags();
    readInSettings();
    readInDepotFiles();
    m_Ui.grpBoxArchiveSettings->setVisible(true);
    m_Ui.lblSpaceVersions->setVisible(false);
    m_Ui.cmbBoxVersions->setVisible(false);
    m_Ui.chkBoxProtokollfuehrung->setVisible(true);
    fillLanguagesCmBX();
    m_Ui.lblArchivedSizeChanged->setVisible(false);
    m_Ui.pshBtnCleanUpArchiveCache->setEnabled(false);
    fillArchiveCacheSizeCmbBox();

    QV_CONNECT_CHECKED(&m_KeyDerivation, &CKeyDerivation::finished, this, &CAdminPanel::onKeyDerived);
    showKeyDerivationBusy(QString());
    showAccountPages();
}

// Dialogs that were not needed are still null, and deleting null does nothing. A QObject deleted
// ahead of its parent removes itself from the parent's list of children, so none of them is freed
// a second time by the base class.
CAdminPanel::~CAdminPanel()
{
    delete m_DlgEditProfile;
    m_DlgEditProfile = nullptr;
    delete m_DlgEditWebDavDepot;
    m_DlgEditWebDavDepot = nullptr;
    delete m_DlgEditQVPSDepot;
    m_DlgEditQVPSDepot = nullptr;
    delete m_DlgArchivePath;
    m_DlgArchivePath = nullptr;
    m_DepotFiles.clear();
}

// ---- Frame ----

void CAdminPanel::onToolBtnRegistrationTriggerd()
{
    // showAccountPages hides the button for a local account; the same test here keeps the page
    // closed if the slot is reached in another way.
    if (QV2GlobalData()->isLocalAccount())
        return;
    // The numbers in these slots are the positions of the pages in the form: 0 registration, 1
    // depots, 2 roles and rights, 3 options, 4 profile, 5 internet. Reordering the pages there
    // calls for the same change here.
    m_Ui.stackedWidget->setCurrentIndex(0);
}

void CAdminPanel::onToolBtnDepotTriggerd()
{
    m_Ui.stackedWidget->setCurrentIndex(1);
}

void CAdminPanel::onToolBtnRolesAndRightsTriggerd()
{
    m_Ui.stackedWidget->setCurrentIndex(2);
}

void CAdminPanel::onToolBtnOptionsTriggerd()
{
    m_Ui.stackedWidget->setCurrentIndex(3);
}

void CAdminPanel::onToolBtnProfileTriggerd()
{
    m_Ui.stackedWidget->setCurrentIndex(4);
}

void CAdminPanel::onToolBtnInternetSettingsTriggerd()
{
    m_Ui.stackedWidget->setCurrentIndex(5);
}

void CAdminPanel::onAdvancedSettings(int row)
{
    // The row of the options list is used directly as page number, so the list and the stacked
    // widget have to keep the same order.
    m_Ui.stckdWidgetOptions->setCurrentIndex(row);
}

// Nothing is stored while the person tries entries. onClose compares the texts of the two combo
// boxes with the stored values once, and so the restart message appears once at most per closing.
void CAdminPanel::onChangeNetworkSlots() { }

void CAdminPanel::onChangeNetworkBandwith() { }

// The panel object outlives a single showing, so the profile, the depot list and the state of the
// buttons are brought up to date here, before the window runs. The other settings were read by the
// constructor.
void CAdminPanel::showPanel(QPoint position, unsigned int mode)
{
    move(position);
    readInUserProfile();
    readInDepotFiles();
    m_Ui.lstWidgetRoles->setCurrentRow(0);
    // Called outright because setCurrentRow(0) emits no selection change when row 0 is selected
    // already, and the flag tree would keep what the last showing left in it.
    onItemSelectionChanged();
    initPanels();
    // Mode 3 opens the window on the options page with the backup group framed in red. A style
    // sheet stays on its widget, so another mode has to take the frame off again.
    if (mode == 3) {
        m_Ui.grpBoxSpaceFiles->setStyleSheet(QString::fromLatin1(cBackupGroupRed));
        onToolBtnOptionsTriggerd();
    } else {
        m_Ui.grpBoxSpaceFiles->setStyleSheet(QString());
    }
    CModalPrompt::exec(this);
}

void CAdminPanel::showAccountPages()
{
    // A local account has no registration server: no registration e-mail to show or change.
    const bool registered = !QV2GlobalData()->isLocalAccount();
    m_Ui.tBtnRegistration->setVisible(registered);
    // The current page may still be the registration page, whose button has just been hidden; the
    // depot page takes its place, so that no page is shown that cannot be reached again.
    if (!registered && m_Ui.stackedWidget->currentWidget() == m_Ui.pageViewsMain)
        m_Ui.stackedWidget->setCurrentWidget(m_Ui.pageSpaceDepots);
}

void CAdminPanel::initPanels()
{
    showAccountPages();
    m_Ui.pshBtnDeleteHttpKey->setVisible(true);
    m_Ui.pshBtnImportDepot->setVisible(true);
    m_Ui.pshBtnEditWebDavDepot->setVisible(true);
    m_Ui.pshBtnEditQVPSDepot->setVisible(true);
    m_Ui.lnEditRegistrationEmail->setReadOnly(true);
    m_Ui.pshBtnChange->setEnabled(true);
    // The text is state, not only a caption: onEmailChange reads it to tell unlocking the field
    // from sending the new address. A change begun in an earlier showing may have left "Commit"
    // here with the field open, so the field, the button and its text are reset together.
    m_Ui.pshBtnChange->setText(tr("Change"));
    m_Ui.lblRegistrationSubline->setText(QV2GlobalData()->getLocalUserName());
    m_Ui.grpBoxEditUserProfile->setTitle(tr("Edit Default Space Profile"));
    m_Ui.lblFirstname->setText(tr("Name:"));
    m_Ui.lblLastname->setText(tr("Surname:"));
    m_Ui.lblEmail->setText(tr("Email:"));
    m_Ui.lblPhone->setText(tr("Phone:"));
    m_Ui.lblMobile->setText(tr("Mobile:"));
    m_Ui.lblMiscellaneous->setText(tr("Miscellaneous:"));
    // Checked while either folder is stored: one chosen folder is never thrown away here.
    CIniFileSettings *settings = CIniFileSettings::instance();
    // If this changes the tick, onBackupSpaceFiles runs. Ticking marks the folders for copying at
    // the next close; unticking happens only when neither folder is stored, so the clearing there
    // loses nothing.
    m_Ui.grpBoxSpaceFiles->setChecked(
        !settings->getDepotFilesPath().isEmpty() || !settings->getPSSFilesPath().isEmpty());
}

void CAdminPanel::readInSettings()
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    CGlobalData *global = QV2GlobalData();
    readInUserProfile();
    m_Ui.lblSubline->setText(global->getLocalUserName());
    // The stateChanged slots store the state number itself, so 2 is Qt::Checked and 0 is
    // Qt::Unchecked. The options that use 2 and 0 are read with the same comparison below; the
    // three that follow them are stored as plain booleans.
    m_Ui.checkBoxAutoStart->setChecked(settings->isAutoStart() == 2);
    m_Ui.checkBoxTrayMessageShow->setChecked(settings->showTrayMessages() == 2);
    m_Ui.checkBoxStartScann->setChecked(settings->isScannOnStart() == 2);
    m_Ui.checkBoxScanOnFailure->setChecked(settings->isScanOnFailure() == 2);
    m_Ui.checkBoxAlwaysCreateVersionForReplacedFiles->setChecked(
        settings->isAlwaysCreateVersionForReplacedFiles() == 2);
    m_Ui.chkBoxProtokollfuehrung->setChecked(settings->parseQV1LogStrict());
    m_Ui.chkBoxStopSyncOnError->setChecked(settings->syncStopOnFailure());
    m_Ui.chkBoxShowFileSystemWarnings->setChecked(settings->showDlgPathWarning());
    CGuiHelper::showElided(m_Ui.lblArchivePathInfo, settings->getDefaultArchivGroupPath(), Qt::ElideMiddle);
    QString spaces;
    global->localSpaceDefaultFolder(spaces, true);
    m_Ui.lnEditSpacePath->setText(spaces);
    const int ports = m_Ui.cmbBoxInternetConnections->findText(
        QString::number(settings->getPorts()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A number that no entry names selects the third entry instead of leaving the box empty.
    m_Ui.cmbBoxInternetConnections->setCurrentIndex(ports >= 0 ? ports : 2);
    // A block size no entry names shows no entry, and closing then leaves it as it is.
    const int block = m_Ui.cmbBoxPackageSize->findText(
        QString::number(settings->getBlocksize() / 1000), Qt::MatchContains | Qt::MatchCaseSensitive);
    m_Ui.cmbBoxPackageSize->setCurrentIndex(block);
    m_Ui.lblArchivePath->setVisible(true);
    m_Ui.lblArchivePathInfo->setVisible(true);
    m_Ui.pshBtnChangeArchivePath->setVisible(true);
    onProxySettingsChanged();
    // Changing the text runs onEMailTextChanged, which turns the button into "Commit" when the
    // address matches. initPanels puts "Change" back before the window is shown.
    m_Ui.lnEditRegistrationEmail->setText(global->getLocalUserEmail());
    m_Ui.pshBtnChange->setEnabled(!global->getLocalUserEmail().isEmpty());
    // Each stored backup folder is shown; the group is on while either is stored, so that a
    // single stored folder survives the window's construction.
    const QString depotPath = settings->getDepotFilesPath();
    const QString pssPath = settings->getPSSFilesPath();
    m_Ui.lnEditDepotFilesPath->setText(shownFolder(depotPath));
    m_Ui.lnEdiPSSFilesPath->setText(shownFolder(pssPath));
    m_Ui.grpBoxSpaceFiles->setChecked(!depotPath.isEmpty() || !pssPath.isEmpty());
    // These resets have to stay behind the fill: ticking the group above runs onBackupSpaceFiles,
    // which sets the flag. Without them the first closing would write the backup copies anew
    // although nothing was changed.
    m_BackupPathsChanged = false;
    m_ArchiveSizeChanged = false;
}

// Does what the slots put off, in a fixed order: drop a waiting import, store the connection
// values, untick an empty backup group, ask for a missing pass phrase, copy, clean the cache. The
// pass phrase has to come before the copying, because both copy methods read the stored key and do
// nothing without one.
void CAdminPanel::onClose()
{
    if (m_Import) {
        // Closed while a key is derived: the derivation's key goes unused, nothing more is imported.
        QV_LOG_WARNING << "import of chosen files abandoned, the settings window was closed after"
                       << m_Import->next << "of" << m_Import->files.size() << "files";
        // Destroying the run overwrites its pass phrase. A null m_Import is also what allows the
        // next import to begin, and what tells onKeyDerived that the key still being derived has
        // no taker.
        m_Import.reset();
        showKeyDerivationBusy(QString());
        m_Ui.pshBtnImportPSS->setEnabled(true);
        m_Ui.pshBtnImportDepot->setEnabled(true);
    }
    CIniFileSettings *settings = CIniFileSettings::instance();
    const QString oldPorts = QString::number(settings->getPorts());
    const QString oldBlock = QString::number(settings->getBlocksize() / 1000);
    const QString portsText = m_Ui.cmbBoxInternetConnections->currentText();
    const QString blockText = m_Ui.cmbBoxPackageSize->currentText();
    // The text is empty when readInSettings found no entry for the stored size; that counts as
    // unchanged. Otherwise the stored number is looked for inside the entry: 512000 bytes give
    // "512", which "512 kb" contains.
    const bool blockUnchanged = blockText.isEmpty() || blockText.contains(oldBlock, Qt::CaseSensitive);
    if (portsText != oldPorts || !blockUnchanged) {
        bool ok = false;
        const uint ports = portsText.toUInt(&ok);
        settings->setPorts(ok ? ports : 0);
        // "512 kb" loses its unit, is trimmed to "512" and is stored as 512 * 1000 = 512000 bytes.
        // The product is computed in 64 bits, so a large number cannot wrap around. When only the
        // port count was changed and no size is selected, the empty text gives no number and the
        // stored size stays.
        QString block = blockText;
        block.remove(QStringLiteral("kb"), Qt::CaseInsensitive);
        const uint kilo = block.trimmed().toUInt(&ok);
        // Only a size the list offers is stored: never a block size of 0.
        if (ok && kilo > 0)
            settings->setBlocksize(quint64(kilo) * 1000);
        CModalPrompt::message(QMessageBox::Information, this, tr("Verbindungseinstellungen geaendert!"),
            tr("Sie haben die Verbindungseinstellungen geaendert. Diese Aenderungen werden erst nach dem "
               "Neustart "
               "von Quorvex aktiv."),
            QMessageBox::Ok, QMessageBox::NoButton);
    }
    // The group was ticked, but no folder chosen. Unticking it runs onBackupSpaceFiles, which
    // clears the settings too, so the window does not show a backup as switched on that has no
    // target.
    if (m_Ui.grpBoxSpaceFiles->isChecked() && m_Ui.lnEditDepotFilesPath->text().isEmpty()
        && m_Ui.lnEdiPSSFilesPath->text().isEmpty()) {
        m_BackupPathsChanged = false;
        m_Ui.grpBoxSpaceFiles->setChecked(false);
        CModalPrompt::message(QMessageBox::Warning, this, tr("No BackUp Option"),
            tr("No BackUp Option because of missing path!"), QMessageBox::Ok, QMessageBox::NoButton);
    }
    // A backup folder without a pass phrase (chosen before copies were sealed, or the prompt
    // cancelled) receives nothing: the person is asked now.
    CPassPhraseSeal::TKey key;
    const bool pssFolder = !settings->getPSSFilesPath().isEmpty();
    const bool depotFolder = !settings->getDepotFilesPath().isEmpty();
    if ((pssFolder || depotFolder) && !settings->getPSSBackupKey(key)) {
        if (chooseBackupPassPhrase()) {
            // The folders were stored without a key, so nothing was copied into them so far.
            // Setting the flag makes the copying below catch up at once.
            m_BackupPathsChanged = true;
        } else if (pssFolder) {
            CModalPrompt::message(QMessageBox::Warning, this, tr("Space access files not backed up"),
                depotFolder
                    ? tr("The space access files and the depot key files are not backed up: their backup "
                         "folders need a pass phrase. Choose a folder again to set one.")
                    : tr("The space access files are not backed up: their backup folder needs a pass "
                         "phrase. Choose the folder again to set one."),
                QMessageBox::Ok, QMessageBox::NoButton);
        } else {
            CModalPrompt::message(QMessageBox::Warning, this, tr("Depot key files not backed up"),
                tr("The depot key files are not backed up: their backup folder needs a pass phrase. Choose "
                   "the "
                   "folder again to set one."),
                QMessageBox::Ok, QMessageBox::NoButton);
        }
    }
    if (m_BackupPathsChanged) {
        copySpaceFiles(QV2GlobalData()->localPSSFileFolder(true), settings->getPSSFilesPath());
        copyDepotFiles(QV2GlobalData()->getLocalSAKFileFolder(true), settings->getDepotFilesPath());
    }
    // Only a size chosen by the person leads here, and only while the cache is enabled.
    // m_ArchiveCacheCleaner, when set, takes the place of the direct call. The flag is dropped
    // only after a clean-up, so with the cache disabled it stays set.
    if (m_ArchiveSizeChanged && m_Archive.isArchiveCacheEnabled()) {
        if (m_ArchiveCacheCleaner)
            m_ArchiveCacheCleaner();
        else
            m_Archive.cleanUpArchiveCache();
        m_ArchiveSizeChanged = false;
    }
}

// ---- Options ----

void CAdminPanel::onAutoStartStateChanged(int state)
{
    // m_AutostartEntryPath, when set, replaces the usual place of the entry. If no path can be
    // found, no entry is touched, but the choice is stored all the same.
    const QString entry
        = m_AutostartEntryPath.isEmpty() ? CAutoStartLinux::autostartEntryPath() : m_AutostartEntryPath;
    QV_LOG_DEBUG << "autostart entry" << entry;
    if (!entry.isEmpty()) {
        CAutoStartLinux autoStart;
        autoStart.setAutostart(entry, state != 0);
    }
    CIniFileSettings::instance()->setAutoStart(state);
}

void CAdminPanel::onTrayMessageShowStateChanged(int state)
{
    CIniFileSettings::instance()->setShowTrayMessages(state);
}

void CAdminPanel::onStartScannStateChanged(int state)
{
    CIniFileSettings::instance()->setScannOnStart(state);
}

void CAdminPanel::onShowWelcomeScreenStateChanged(int state)
{
    CIniFileSettings::instance()->setShowWelcome(state);
}

void CAdminPanel::onStrictQV1Check(bool checked)
{
    CIniFileSettings::instance()->setParseQV1LogStrict(checked);
}

void CAdminPanel::onStopOnSyncErrorCheck(bool checked)
{
    CIniFileSettings::instance()->setSyncStopOnFailure(checked);
}

void CAdminPanel::onShowWarningsCheck(bool checked)
{
    CIniFileSettings::instance()->setShowDlgPathWarning(checked);
}

// Switching on is stored at once, switching off only after a Yes; No is the preselected button.
// Any other answer puts the tick back and stores 2, so box and setting agree again. The member
// pointer names the setting to write, which lets two options share the question. The values 2 and
// 0 are those readInSettings compares with.
void CAdminPanel::optionWithConfirmation(bool checked, QCheckBox *box, const QString &title,
    const QString &text, void (CIniFileSettings::*store)(int))
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    if (checked) {
        (settings->*store)(2);
        return;
    }
    const QMessageBox::StandardButton answer = CModalPrompt::message(
        QMessageBox::Warning, this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        (settings->*store)(0);
    } else {
        box->setChecked(true);
        (settings->*store)(2);
    }
}

void CAdminPanel::onScanOnFailureClicked(bool checked)
{
    optionWithConfirmation(checked, m_Ui.checkBoxScanOnFailure, tr("Deaktivieren von Scannen nach Fehler"),
        tr("Das Scannen nach einem Fehler ist Teil der automatischen Fehlerkorrektur bei Inkonsistenzen "
           "Ihrer "
           "lokalen Daten im Dateisystem.\nSind Sie sich wirklich sicher, dass Sie diese Option deaktivieren "
           "möchten?"),
        &CIniFileSettings::setScanOnFailure);
}

void CAdminPanel::onAlwaysCreateVersionForReplacedFilesClicked(bool checked)
{
    optionWithConfirmation(checked, m_Ui.checkBoxAlwaysCreateVersionForReplacedFiles,
        tr("Deaktivieren von Ersetzte Dateien immer versionieren"),
        tr("Durch die Deaktivierung dieser Einstellung werden im lokalen Dateisystem ersetzte Dateien nach "
           "Erkennung in Quorvex gelöscht (Papierkorb) und neu angelegt. Hierbei ensteht immer eine neue "
           "Versionshistorie.\nSind Sie sich wirklich sicher, dass Sie diese Option deaktivieren möchten?"),
        &CIniFileSettings::setAlwaysCreateVersionForReplacedFiles);
}

// Fills the list from the sizes the archive offers, selects the stored one and then applies it.
// The constructor calls this, so the archive gets its size from the settings when the panel is
// built, without the person choosing anything.
void CAdminPanel::fillArchiveCacheSizeCmbBox()
{
    const QList<qint64> sizes = m_Archive.archiveCacheSizes();
    m_Ui.cmbBoxArchiveSize->clear();
    for (qint64 size : sizes) {
        QString text;
        // -1 has to be tested first, since the divisions below expect a real size. 1610612736
        // bytes become "1.5 GB", 536870912 bytes, being below one GB, become "512 MB".
        if (size == -1)
            text = tr("unlimited");
        else if (size >= 1073741824)
            text = tr("%1 GB").arg(double(size) / 1073741824.0, 0, 'f', 1);
        else
            text = tr("%1 MB").arg(size / 1048576);
        // The exact size goes along as item data and the lookups compare that. The text is
        // rounded, so two different sizes could read the same.
        m_Ui.cmbBoxArchiveSize->addItem(text, QVariant(qint64(size)));
    }
    CIniFileSettings *settings = CIniFileSettings::instance();
    const qint64 stored = settings->getArchiveCacheSize();
    int index = m_Ui.cmbBoxArchiveSize->findData(QVariant(qint64(stored)));
    if (index < 0)
        index = m_Ui.cmbBoxArchiveSize->findText(tr("unlimited"));
    m_Ui.cmbBoxArchiveSize->setCurrentIndex(index);
    m_Ui.pshBtnCleanUpArchiveCache->setEnabled(false);
    // With the cache enabled, a stored size that is not on offer selects the first entry; the
    // fallback to "unlimited" above then holds only for a disabled cache.
    if (settings->isArchiveCacheEnabled()) {
        const int enabled = m_Ui.cmbBoxArchiveSize->findData(QVariant(qint64(stored)));
        m_Ui.cmbBoxArchiveSize->setCurrentIndex(enabled >= 0 ? enabled : 0);
    }
    // setCurrentIndex does not emit activated, so the selection is applied by hand. It goes past
    // onChangeArchiveSize on purpose: the change label and m_ArchiveSizeChanged stay as they are.
    onInternalChangeArchiveSize(m_Ui.cmbBoxArchiveSize->currentIndex());
}

// A negative index, as an empty list gives, changes nothing. A negative size switches the cache
// off and is stored as it is, so "unlimited" with -1 is found again at the next fill; 0 and above
// switch it on. Settings and archive are told in the same call, so they do not drift apart.
void CAdminPanel::onInternalChangeArchiveSize(int index)
{
    if (index < 0)
        return;
    const qint64 size = m_Ui.cmbBoxArchiveSize->itemData(index).toLongLong();
    const bool enabled = size >= 0;
    CIniFileSettings *settings = CIniFileSettings::instance();
    settings->setArchiveCacheEnabled(enabled);
    m_Ui.pshBtnCleanUpArchiveCache->setEnabled(enabled);
    settings->setArchiveCacheSize(size);
    m_Archive.setArchiveCache(enabled, size);
}

void CAdminPanel::onChangeArchiveSize(int index)
{
    onInternalChangeArchiveSize(index);
    m_ArchiveSizeChanged = true;
    m_Ui.lblArchivedSizeChanged->setVisible(true);
}

// One dialog object serves both cleaning and moving the archive: doShowDlg gets the task, and
// reset prepares the dialog for the next use, which may be the other task.
void CAdminPanel::onCleanupArchiveCache()
{
    if (!m_DlgArchivePath)
        m_DlgArchivePath = new CDialogChangeArchivePath(m_Archive, this);
    m_DlgArchivePath->doShowDlg(IArchiveMaintenance::eCleanUpArchiveCache);
    m_DlgArchivePath->reset();
}

QString CAdminPanel::translationsFolder() const
{
    if (!m_TranslationsFolder.isEmpty())
        return m_TranslationsFolder;
    QDir folder(QV2GlobalData()->workingDirectory());
    // From "/opt/app/bin" this leads to "/opt/app/Translations". QDir::cd leaves the folder
    // unchanged when the target does not exist, and then the working directory itself is searched.
    folder.cd(QStringLiteral("../Translations"));
    QString path = folder.absolutePath();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Fills codes and returns true only if at least one file name yields a code. On false the list is
// empty, whether the folder is missing, holds no such file or holds only files whose names do not
// fit the pattern.
bool CAdminPanel::getLanguageFiles(QStringList &codes)
{
    codes.clear();
    const QString folder = translationsFolder();
    if (!QFileInfo(folder).isDir()) {
        QV_LOG_CRITICAL << "no language files found";
        return false;
    }
    const QStringList names = QDir(folder).entryList(QStringList() << QStringLiteral("*qm"),
        QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Type | QDir::Reversed);
    if (names.isEmpty()) {
        QV_LOG_CRITICAL << "no language files found";
        return false;
    }
    const QRegularExpression pattern(QString::fromLatin1(C_RegExprLanguagFile));
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            codes << match.captured(1);
    }
    return !codes.isEmpty();
}

void CAdminPanel::fillLanguagesCmBX()
{
    int selected = 0;
    QStringList codes;
    if (!getLanguageFiles(codes)) {
        // Without translations the box keeps the entries the form gave it.
        m_Ui.cmbBoxLanguage->setCurrentIndex(0);
        return;
    }
    m_Ui.cmbBoxLanguage->clear();
    m_Ui.cmbBoxLanguage->addItem(tr("Default"));
    const QMap<QString, QString> languages = CGlobalData::getLanguages();
    const QString folder = QV2GlobalData()->getUserAppPath();
    // Counts combo box entries, not codes: entry 0 is "Default", so the first code is entry 1. It
    // is raised before the test below, so that selected is an index of the box: a flag file for
    // the third code selects entry 3.
    int count = 0;
    for (const QString &code : qAsConst(codes)) {
        QV_LOG_DEBUG << "language" << code << count;
        ++count;
        m_Ui.cmbBoxLanguage->addItem(languages.value(code));
        // The chosen language is kept as a file in the user's application folder whose name is the
        // code; its content is not read. loadLanguage creates it. Without such a file "Default"
        // stays selected.
        if (QFileInfo::exists(folder + code))
            selected = count;
    }
    m_Ui.cmbBoxLanguage->setCurrentIndex(selected);
}

void CAdminPanel::onChangeLanguage(int index)
{
    Q_UNUSED(index)
    const QMap<QString, QString> languages = CGlobalData::getLanguages();
    const QString name = m_Ui.cmbBoxLanguage->currentText();
    QString code;
    // The box shows names, so the code is found by searching the map backwards, and the first
    // match ends the search. A name the map does not hold leaves the code empty, and loadLanguage
    // then only removes the flag files.
    for (auto it = languages.cbegin(); it != languages.cend(); ++it) {
        if (it.value() == name) {
            code = it.key();
            break;
        }
    }
    loadLanguage(code);
}

void CAdminPanel::removeLanguageFlagFiles(const QString &folder)
{
    const QMap<QString, QString> languages = CGlobalData::getLanguages();
    for (auto it = languages.cbegin(); it != languages.cend(); ++it) {
        // Codes are names of the program's own translations, never a path.
        if (it.key().contains(QLatin1Char('/')) || it.key().isEmpty()
            || it.key().startsWith(QLatin1Char('.')))
            continue;
        // The code is appended without a separator, so folder has to end in a slash. A file that
        // is not there makes remove return false, which is ignored: usually at most one of these
        // files exists.
        QFile::remove(folder + it.key());
    }
}

void CAdminPanel::loadLanguage(QString code)
{
    const QString folder = QV2GlobalData()->getUserAppPath();
    // All known flag files go before the new one is made, so that one language at most is marked.
    // The other way round the new flag would be removed at once.
    removeLanguageFlagFiles(folder);
    if (!code.isEmpty() && !code.contains(QLatin1Char('/')) && !code.startsWith(QLatin1Char('.'))) {
        QFile flag(folder + code);
        // Opening the file for writing is enough to create it; it is closed empty, because
        // fillLanguagesCmBX only asks whether it exists.
        if (COwnerOnlyFile::open(flag, QIODevice::WriteOnly | QIODevice::Text))
            flag.close();
    }
    CModalPrompt::message(QMessageBox::Information, this, tr("Quorvex"),
        tr("The languagesettings have been changed.\nTo apply settings please restart Quorvex"),
        QMessageBox::Ok, QMessageBox::NoButton);
}

// ---- Folders ----

QString CAdminPanel::selectPath(QString caption, QString start, bool checkVolume, bool showFiles)
{
    // Returns the chosen folder without a slash at its end, or an empty string when the person
    // cancelled or the volume does not fit, so the callers need a single test. DontResolveSymlinks
    // keeps a link as the person chose it instead of replacing it by its target.
    QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
    if (!showFiles)
        options |= QFileDialog::ShowDirsOnly;
    QString path = CModalPrompt::existingDirectory(this, caption, start, options);
    QV_LOG_DEBUG << "selected Path" << path;
    if (!path.isEmpty()) {
        // The root folder "/" becomes empty here and so counts as no choice.
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (!path.isEmpty() && checkVolume) {
            // A folder for the spaces has to lie on a volume whose kind is known, that can be
            // written to, and that is a fixed or a removable drive. Each failed test tells the
            // person its reason and empties the path. The kind is asked for first, since that call
            // also fills in writable.
            CFSVolumeInformationLinux volume;
            CFSVolumeInformationLinux::_LinuxFSDriveType_ type = CFSVolumeInformationLinux::eDriveUnknown;
            bool writable = false;
            const QString spaces = CIniFileSettings::instance()->getDefaultSpacesPath();
            if (!volume.getDriveTypeByPath(path, type, writable)) {
                CModalPrompt::message(QMessageBox::Warning, this, tr("Ungueltiger Pfad"),
                    tr("Konnte Pfadtype nicht erkennen. \n Bitte waehlen Sie ein Verzeichnis auf einem "
                       "unterstuetzten Volume!"),
                    QMessageBox::Ok);
                path.clear();
            } else if (!writable) {
                CModalPrompt::message(QMessageBox::Warning, this, tr("Volume is not writable"),
                    withFolder(tr("Volume is not writable. \n Please choose another volume!"), spaces),
                    QMessageBox::Ok);
                path.clear();
            } else if (type != CFSVolumeInformationLinux::eDriveRemovable
                && type != CFSVolumeInformationLinux::eDriveFixed) {
                CModalPrompt::message(QMessageBox::Warning, this, tr("Ungueltiger Pfad"),
                    withFolder(
                        tr("Nicht unterstuetztes Volume. \n Bitte waehlen Sie ein Verzeichnis auf einem "
                           "unterstuetzten Volume!"),
                        spaces),
                    QMessageBox::Ok);
                path.clear();
            }
        }
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

void CAdminPanel::onChangeDefaultSpacePath()
{
    QString current;
    QV2GlobalData()->localSpaceDefaultFolder(current, true);
    QString chosen = selectPath(
        tr("Bitte waehlen Sie ein Verzeichnis in welchem QV die Spaces anlegen soll."), current, true, false);
    if (chosen.isEmpty()) {
        m_Ui.lnEditSpacePath->setText(current);
        return;
    }
    // selectPath returns no slash at the end. It is put back before the comparison with the stored
    // folder and before a folder name is appended below.
    chosen = withSlash(chosen);
    if (chosen == current)
        return;
    CCopySpacesInit dialog(this);
    dialog.setTargetPath(chosen);
    dialog.setCreateDefaultFolderEnabled(
        !chosen.endsWith(QLatin1String(CCopySpacesInit::cDefaultFolderName), Qt::CaseInsensitive));
    if (CModalPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    // Up to here nothing was stored, so cancelling the dialog leaves field and setting alone. When
    // the default folder is wanted, its name is appended and the folder is created with any
    // missing parents before the path is stored.
    if (dialog.createDefaultFolder()) {
        chosen += QLatin1String(CCopySpacesInit::cDefaultFolderName);
        if (!QFileInfo(chosen).isDir())
            QDir().mkpath(chosen);
    }
    m_Ui.lnEditSpacePath->setText(chosen);
    CIniFileSettings::instance()->setDefaultSpacesPath(chosen);
}

void CAdminPanel::onChangeArchivePath()
{
    if (!m_DlgArchivePath)
        m_DlgArchivePath = new CDialogChangeArchivePath(m_Archive, this);
    m_DlgArchivePath->doShowDlg(IArchiveMaintenance::eMoveArchive);
    m_DlgArchivePath->reset();
    // The archive is asked for its path instead of the dialog, so the label is right whether the
    // move went through or was cancelled.
    CGuiHelper::showElided(m_Ui.lblArchivePathInfo, m_Archive.archivePath(), Qt::ElideMiddle);
}

void CAdminPanel::changeBackupPath(bool depot)
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    const QString stored = depot ? settings->getDepotFilesPath() : settings->getPSSFilesPath();
    const QString caption = depot
        ? tr("Bitte waehlen Sie ein Verzeichnis in welchem QV die Depotfiles sichern soll.")
        : tr("Bitte waehlen Sie ein Verzeichnis in welchem QV die Spacefiles sichern soll.");
    QString chosen = selectPath(caption, stored, false, false);
    if (chosen.isEmpty())
        return;
    // Set before the pass phrase question: even if that is cancelled, onClose writes fresh copies
    // into the folders stored so far.
    m_BackupPathsChanged = true;
    if (chosen == stored)
        return;
    chosen = withSlash(chosen);
    // Both kinds of copy go into a folder only with the pass phrase that seals them there (they
    // leave the device in it); cancelled, that folder stays as it was. The space access files'
    // folder always asks anew; the depot key files' folder takes the pass phrase already chosen.
    const bool setsSpaceFiles = !depot || m_Ui.lnEdiPSSFilesPath->text().isEmpty();
    CPassPhraseSeal::TKey key;
    // The || asks for a pass phrase only when no key is stored. There is one key for both folders,
    // so a phrase chosen anew also seals the copies of the other kind from the next copying on.
    const bool sealable = setsSpaceFiles ? chooseBackupPassPhrase()
                                         : settings->getPSSBackupKey(key) || chooseBackupPassPhrase();
    if (!sealable)
        return;
    QLineEdit *own = depot ? m_Ui.lnEditDepotFilesPath : m_Ui.lnEdiPSSFilesPath;
    own->setText(shownFolder(chosen));
    if (depot)
        settings->setDepotFilesPath(chosen);
    else
        settings->setPSSFilesPath(chosen);
    // The first folder chosen serves both kinds. With both fields empty, picking "/media/stick"
    // for the depot key files stores "/media/stick/" for the space access files as well, and the
    // same holds the other way round. A folder already chosen for the other kind is not changed.
    if (depot && setsSpaceFiles) {
        m_Ui.lnEdiPSSFilesPath->setText(shownFolder(chosen));
        settings->setPSSFilesPath(chosen);
    } else if (!depot && m_Ui.lnEditDepotFilesPath->text().isEmpty()) {
        m_Ui.lnEditDepotFilesPath->setText(shownFolder(chosen));
        settings->setDepotFilesPath(chosen);
    }
}

// The phrase is taken out and the dialog cleared before the result is looked at, so the dialog
// does not keep it in either case. The settings receive the key made from it, not the phrase. When
// the person cancels or no key can be made, an earlier key stays in force.
bool CAdminPanel::chooseBackupPassPhrase()
{
    CDialogPassPhrase dialog(CDialogPassPhrase::eChoose, this);
    const int result = CModalPrompt::exec(&dialog);
    const QString phrase = dialog.passPhrase();
    dialog.clear();
    if (result != QDialog::Accepted || phrase.isEmpty())
        return false;
    const CPassPhraseSeal::TKey key = CPassPhraseSeal::newKey(phrase);
    if (!key.isValid()) {
        CModalPrompt::message(QMessageBox::Critical, this, tr("Space access files not backed up"),
            tr("No key could be made from the pass phrase."), QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    CIniFileSettings::instance()->setPSSBackupKey(key);
    return true;
}

void CAdminPanel::onChangeDepotFilesPath()
{
    changeBackupPath(true);
}

void CAdminPanel::onChangePssFilesPath()
{
    changeBackupPath(false);
}

// Runs for clicks and for setChecked in the code alike. Ticking only marks the folders for
// copying; unticking forgets both folders at once, in the fields and in the settings. The key made
// from the pass phrase stays stored.
void CAdminPanel::onBackupSpaceFiles(bool checked)
{
    if (checked) {
        m_BackupPathsChanged = true;
        return;
    }
    m_Ui.lnEditDepotFilesPath->clear();
    m_Ui.lnEdiPSSFilesPath->clear();
    CIniFileSettings::instance()->setDepotFilesPath(QString());
    CIniFileSettings::instance()->setPSSFilesPath(QString());
    m_BackupPathsChanged = false;
}

void CAdminPanel::copySpaceFiles(QString source, QString target)
{
    // The space access files leave the device from there: sealed under the backup's pass phrase,
    // never copied as they are.
    Q_UNUSED(source)
    CPassPhraseSeal::TKey key;
    // A folder that is not there at the moment, such as one on a stick that is not plugged in, is
    // passed over without a message, and so is a folder without a key.
    if (target.isEmpty() || !QFileInfo(target).isDir() || !CIniFileSettings::instance()->getPSSBackupKey(key))
        return;
    CPSSManager::sealAllInto(target, key);
}

void CAdminPanel::copyDepotFiles(QString source, QString target)
{
    // The depot key files leave the device from there too: sealed under the backup's pass phrase,
    // never copied as the key folder holds them.
    CPassPhraseSeal::TKey key;
    if (target.isEmpty() || !QFileInfo(target).isDir() || !CIniFileSettings::instance()->getPSSBackupKey(key))
        return;
    CDepotKeyBackup::sealAllInto(source, target, key);
}

// ---- Registration e-mail, profile, proxy ----

void CAdminPanel::onEmailChange()
{
    // One button does two things, told apart by its text. The first press opens the field and
    // disables the button; typing a matching address makes onEMailTextChanged enable it as
    // "Commit", and the next press sends it. "Change" has to be translated the same wherever it is
    // set and compared.
    if (m_Ui.pshBtnChange->text() == tr("Change")) {
        m_Ui.lnEditRegistrationEmail->setReadOnly(false);
        m_Ui.pshBtnChange->setEnabled(false);
        return;
    }
    const QMessageBox::StandardButton answer = CModalPrompt::message(QMessageBox::Warning, this,
        tr("EMail aenderung"), tr("Achtung! Sie sind dabei Ihre Registrierungs-EMail zu aendern. \n "),
        QMessageBox::Save | QMessageBox::Cancel);
    if (answer == QMessageBox::Save) {
        // Hidden until the answer comes, so that the request cannot be sent twice;
        // onEMailChangeFinished shows the button again.
        m_Ui.pshBtnChange->setVisible(false);
        emit doNewEMail(m_Ui.lnEditRegistrationEmail->text());
    }
    m_Ui.lnEditRegistrationEmail->setReadOnly(true);
    m_Ui.pshBtnChange->setText(tr("Change"));
}

// Runs for typing and for setText alike. While the address is incomplete the button keeps its text
// and is only disabled; this method does not turn "Commit" back into "Change", which is left to
// the others.
void CAdminPanel::onEMailTextChanged(const QString &text)
{
    const QRegExp pattern(QString::fromLatin1(C_RegExprEMail), Qt::CaseSensitive, QRegExp::RegExp);
    const bool matches = pattern.exactMatch(text);
    m_Ui.pshBtnChange->setEnabled(matches);
    if (matches)
        m_Ui.pshBtnChange->setText(tr("Commit"));
}

// Receives the outcome of the request sent by onEmailChange. 0 keeps the new address in the field,
// although it counts only once it is confirmed; the failures -1, -2 and -8 bring the stored
// address back. Another code shows no message and only gives the button back.
void CAdminPanel::onEMailChangeFinished(qint32 result)
{
    const QString title = tr("EMail aenderung");
    // The order matters: setText can run onEMailTextChanged, which writes "Commit" on the button,
    // so "Change" has to be set after it.
    const auto backToIdle = [this]() {
        m_Ui.lnEditRegistrationEmail->setText(QV2GlobalData()->getLocalUserEmail());
        m_Ui.lnEditRegistrationEmail->setReadOnly(true);
        m_Ui.pshBtnChange->setText(tr("Change"));
    };
    switch (result) {
    case 0:
        CModalPrompt::message(QMessageBox::Information, this, title,
            tr("Um die Richtigkeit der neuen Email-Adresse zu verifizieren, wird eine Bestaetigungsmail an "
               "%1 "
               "verschickt. Die neue Email-Adresse wird erst uebernommen, wenn Sie auf den Link in der "
               "Bestaetigungsmail klicken\n ")
                .arg(m_Ui.lnEditRegistrationEmail->text()),
            QMessageBox::Ok);
        break;
    case -1:
        // The request failed or its answer held no result: nothing was changed at the server, so
        // nothing is stored here either.
        CModalPrompt::message(QMessageBox::Critical, this, title,
            tr("Die Email-Adresse konnte nicht geaendert werden. Bitte versuchen Sie es spaeter noch "
               "einmal."),
            QMessageBox::Ok);
        backToIdle();
        break;
    case -2:
        CModalPrompt::message(QMessageBox::Critical, this, title,
            tr("Ihr Benutzer wurde auf dem Server nicht gefunden!"), QMessageBox::Ok);
        backToIdle();
        break;
    case -8:
        CModalPrompt::message(QMessageBox::Critical, this, title,
            tr("Die von Ihnen angegebene Email wird bereits von einem anderen Account verwendet!"),
            QMessageBox::Ok);
        backToIdle();
        break;
    default:
        break;
    }
    // Done for each result, after the field was written: the signal of setText may have disabled
    // the button, and onEmailChange had hidden it.
    m_Ui.pshBtnChange->setEnabled(true);
    m_Ui.pshBtnChange->setVisible(true);
}

// The values have to come in the order of the label array, as onEditProfile passes them. A list
// that is too short is harmless, since QStringList::value returns an empty string beyond its end.
void CAdminPanel::setProfileLabels(const QStringList &values, bool emptyShowsNoInformation)
{
    QLabel *labels[] = {m_Ui.lblFirstnameInfo, m_Ui.lblLastnameInfo, m_Ui.lblEmailInfo, m_Ui.lblPhoneInfo,
        m_Ui.lblMobileInfo, m_Ui.lblMiscellaneousInfo};
    for (int i = 0; i < 6; ++i) {
        const QString value = values.value(i);
        labels[i]->setText(value.isEmpty() && emptyShowsNoInformation ? tr("k.A.") : value);
    }
}

void CAdminPanel::readInUserProfile()
{
    const QMap<QString, QVariant> profile = CIniFileSettings::instance()->readUserProfile();
    // Keys and labels are paired by position, so a new field has to go into both arrays at the
    // same place, and into setProfileLabels and onEditProfile too. Only a key that is missing
    // shows "k.A."; one stored with an empty value shows nothing.
    const QString keys[] = {CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME,
        CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_LASTNAME,
        CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL,
        CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_PHONE,
        CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MOBILE,
        CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS};
    QLabel *labels[] = {m_Ui.lblFirstnameInfo, m_Ui.lblLastnameInfo, m_Ui.lblEmailInfo, m_Ui.lblPhoneInfo,
        m_Ui.lblMobileInfo, m_Ui.lblMiscellaneousInfo};
    for (int i = 0; i < 6; ++i)
        labels[i]->setText(profile.contains(keys[i]) ? profile.value(keys[i]).toString() : tr("k.A."));
}

void CAdminPanel::onEditProfile()
{
    if (!m_DlgEditProfile)
        m_DlgEditProfile = new CDialogEditSpaceProfile(this);
    if (m_DlgEditProfile->doShowDlg(true, true) != 1)
        return;
    setProfileLabels(QStringList() << m_DlgEditProfile->m_FirstName << m_DlgEditProfile->m_LastName
                                   << m_DlgEditProfile->m_Email << m_DlgEditProfile->m_Phone
                                   << m_DlgEditProfile->m_Mobile << m_DlgEditProfile->m_Miscellaneous,
        true);
}

void CAdminPanel::onProxySettingsChanged()
{
    const CDialogEditProxySettings::TProxyChoice current
        = CDialogEditProxySettings::getCurrentProxy(m_Network);
    const QNetworkProxy &proxy = current.second;
    m_Ui.lblProxyInfo->setText(proxySettingsToString(current.first));
    m_Ui.lblProxyHttpInfo->setText(proxy.hostName());
    // 0 is the port of a QNetworkProxy for which none was set, so it is shown as nothing rather
    // than as a number.
    m_Ui.lblProxyPortHttpInfo->setText(proxy.port() == 0 ? QString() : QString::number(proxy.port()));
    m_Ui.lblProxyUsernameInfo->setText(proxy.user());
    // The field masks its text; it holds a fixed row, so the length of the password stays unknown.
    m_Ui.lnEditProxyPasswordInfo->setText(
        proxy.password().isEmpty() ? QString() : QString::fromLatin1(cMaskedPassword));
    // Without a proxy the detail fields are only greyed, not hidden, so the page keeps its layout.
    const bool details = current.first != CIniFileSettings::eNoProxy;
    for (QWidget *widget :
        {static_cast<QWidget *>(m_Ui.lblProxyHttpInfo), static_cast<QWidget *>(m_Ui.lblProxyHttp),
            static_cast<QWidget *>(m_Ui.lblProxyPortHttpInfo), static_cast<QWidget *>(m_Ui.lblProxyPortHttp),
            static_cast<QWidget *>(m_Ui.lblProxyUsernameInfo), static_cast<QWidget *>(m_Ui.lblProxyUsername),
            static_cast<QWidget *>(m_Ui.lnEditProxyPasswordInfo),
            static_cast<QWidget *>(m_Ui.lblProxyPassword)})
        widget->setEnabled(details);
    m_Ui.lblProxyConfigURI->setVisible(false);
    m_Ui.lblProxyConfigURIInfo->setVisible(false);
}

// ---- Server access ----

void CAdminPanel::selectDepotEntry(int index)
{
    // QComboBox emits no change when the index is current already, yet the page has to show the
    // newly read data. This is the usual case after a refill: the first item added to an empty box
    // becomes current by itself, so selecting entry 0 afterwards would emit nothing.
    if (m_Ui.cmbBoxDepot->currentIndex() == index)
        onCurrentIndexChangedSelectedDepot(index);
    else
        m_Ui.cmbBoxDepot->setCurrentIndex(index);
}

// Reads the key files anew and rebuilds the list. The default depot is looked for in three steps:
// the file the settings name, else a listed file that calls itself the default, else the first
// entry. A default found in the second or third step is written to the settings, so the next
// reading finds it in the first.
void CAdminPanel::readInDepotFiles()
{
    m_DepotFiles.clear();
    CServerAccessKeyManager *manager = CServerAccessKeyManager::instance();
    manager->loadFiles();
    manager->getLocalFiles(m_DepotFiles);
    // Has to come after the map is filled: clearing the box and adding its first item can both run
    // onCurrentIndexChangedSelectedDepot, which looks the entry up in m_DepotFiles.
    m_Ui.cmbBoxDepot->clear();
    m_Ui.chkBoxDefaultDepot->setCheckState(Qt::Unchecked);
    const QString keyFolder = QV2GlobalData()->getLocalSAKFileFolder(true);
    const QString defaultPath
        = CIniFileSettings::instance()->getDefaultDepotFile(keyFolder, QV2GlobalData()->getLocalUserName());
    bool foundDefault = false;
    QString flagged;
    // Listed by the depot's name as the person reads it; each entry keeps its key file's name.
    const QMap<QString, QString> names = DepotDialog::depotNames(m_DepotFiles);
    for (auto it = m_DepotFiles.cbegin(); it != m_DepotFiles.cend(); ++it) {
        const CServerAccessKeyFile &file = it.value();
        // Left out of the list but still in the map, so the map can hold files while the box is
        // empty. The fallback for the default depot below tests both for that reason.
        if (file.getSakhType() == CServerAccessKeyFile::eRemoteDepot)
            continue;
        const QString name = names.value(it.key());
        QString label;
        switch (file.getType()) {
        case CServerAccessKeyFile::eHttp:
        case CServerAccessKeyFile::eHttps:
            label = QStringLiteral("%1 (%2)").arg(name, QStringLiteral("Http"));
            break;
        case CServerAccessKeyFile::eWebDav:
        case CServerAccessKeyFile::eWebDavs:
            label = QStringLiteral("%1 (%2)").arg(name, QStringLiteral("WebDAV"));
            break;
        case CServerAccessKeyFile::eQVP:
            label = QStringLiteral("%1 (%2)").arg(name, QStringLiteral("QVPS"));
            break;
        default:
            break;
        }
        if (file.isDefault())
            flagged = it.key();
        // Folder and file name are joined without a separator, so keyFolder has to end in a slash
        // for this comparison, and for the default path stored below.
        if (keyFolder + it.key() == defaultPath) {
            label += tr(cDefaultSuffix);
            foundDefault = true;
        }
        // The file name goes along as item data. The label can be translated and can carry the
        // suffix, so the other methods use the data to find the file in the map.
        m_Ui.cmbBoxDepot->addItem(QIcon(), label, it.key());
    }
    if (!foundDefault && !m_DepotFiles.isEmpty() && m_Ui.cmbBoxDepot->count() > 0) {
        if (!flagged.isEmpty()) {
            const int index = m_Ui.cmbBoxDepot->findData(
                flagged, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0) {
                m_Ui.cmbBoxDepot->setItemText(index, m_Ui.cmbBoxDepot->itemText(index) + tr(cDefaultSuffix));
                CIniFileSettings::instance()->setDefaultDepotFile(keyFolder + flagged);
                selectDepotEntry(index);
                return;
            }
        } else {
            m_Ui.cmbBoxDepot->setItemText(0, m_Ui.cmbBoxDepot->itemText(0) + tr(cDefaultSuffix));
            CIniFileSettings::instance()->setDefaultDepotFile(
                keyFolder + m_Ui.cmbBoxDepot->itemData(0).toString());
            selectDepotEntry(0);
        }
    }
    const int index = m_Ui.cmbBoxDepot->findText(tr(cDefaultSuffix), Qt::MatchEndsWith);
    // An empty list selects nothing: the page of a device without a key is shown all the same.
    selectDepotEntry(m_Ui.cmbBoxDepot->count() == 0 ? -1 : (index >= 0 ? index : 0));
}

void CAdminPanel::onCurrentIndexChangedSelectedDepot(int index)
{
    // The index is -1 when the box has been emptied or nothing is selected. An entry whose file is
    // no longer in the map is treated the same way.
    const QString name = index < 0 ? QString() : m_Ui.cmbBoxDepot->itemData(index).toString();
    const auto it = m_DepotFiles.constFind(name);
    if (name.isEmpty() || it == m_DepotFiles.constEnd()) {
        // Nothing to show, delete, edit or make the default: the page says so and offers only what
        // applies (creating or importing a key). An empty detail page with a live "Delete" lied.
        m_Ui.stackedWidgetDepot->setCurrentWidget(m_Ui.pageNoDepot);
        m_Ui.lblDepotServerIcon->setPixmap(
            QPixmap(QStringLiteral(":/dialogs/icons/images/dialogs/server.png")));
        m_Ui.pshBtnEditWebDavDepot->setEnabled(false);
        m_Ui.pshBtnEditQVPSDepot->setEnabled(false);
        m_Ui.pshBtnDeleteHttpKey->setEnabled(false);
        m_Ui.chkBoxDefaultDepot->setEnabled(false);
        // An empty list hides the box and its caption as well. With entries in it the box stays
        // visible, so another depot can still be chosen.
        const bool none = m_Ui.cmbBoxDepot->count() == 0;
        m_Ui.chkBoxDefaultDepot->setVisible(false);
        m_Ui.label_4->setVisible(!none);
        m_Ui.cmbBoxDepot->setVisible(!none);
        // A file object without data empties the detail labels, so the values of the depot shown
        // before do not linger on the hidden page.
        fillWebDavDepotInfos(CServerAccessKeyFile());
        return;
    }
    m_Ui.chkBoxDefaultDepot->setVisible(true);
    m_Ui.label_4->setVisible(true);
    m_Ui.cmbBoxDepot->setVisible(true);
    const CServerAccessKeyFile &file = it.value();
    switch (file.getType()) {
    case CServerAccessKeyFile::eHttp:
    case CServerAccessKeyFile::eHttps:
        // The detail pages are addressed by position: 0 for HTTP, 1 for WebDAV, 2 for QVPS. Only
        // the last two kinds have an editor, so for an HTTP depot both edit buttons are off and
        // deleting remains.
        m_Ui.stackedWidgetDepot->setCurrentIndex(0);
        m_Ui.lblDepotServerIcon->setPixmap(
            QPixmap(QStringLiteral(":/dialogs/icons/images/dialogs/server_http.png")));
        fillHttpDepotInfos(file);
        m_Ui.pshBtnDeleteHttpKey->setEnabled(true);
        m_Ui.pshBtnEditWebDavDepot->setEnabled(false);
        m_Ui.pshBtnEditQVPSDepot->setEnabled(false);
        break;
    case CServerAccessKeyFile::eWebDav:
    case CServerAccessKeyFile::eWebDavs:
        m_Ui.stackedWidgetDepot->setCurrentIndex(1);
        m_Ui.lblDepotServerIcon->setPixmap(
            QPixmap(QStringLiteral(":/dialogs/icons/images/dialogs/server_webdav.png")));
        fillWebDavDepotInfos(file);
        m_Ui.pshBtnDeleteHttpKey->setEnabled(true);
        m_Ui.pshBtnEditWebDavDepot->setEnabled(true);
        m_Ui.pshBtnEditQVPSDepot->setEnabled(false);
        break;
    case CServerAccessKeyFile::eQVP:
        m_Ui.stackedWidgetDepot->setCurrentIndex(2);
        m_Ui.lblDepotServerIcon->setPixmap(
            QPixmap(QStringLiteral(":/dialogs/icons/images/dialogs/server_qvps.png")));
        fillQVPSDepotInfos(file);
        m_Ui.pshBtnDeleteHttpKey->setEnabled(true);
        m_Ui.pshBtnEditWebDavDepot->setEnabled(false);
        m_Ui.pshBtnEditQVPSDepot->setEnabled(true);
        break;
    default:
        break;
    }
    const bool isDefault = m_Ui.cmbBoxDepot->itemText(index).endsWith(tr(cDefaultSuffix), Qt::CaseSensitive);
    m_Ui.chkBoxDefaultDepot->setCheckState(isDefault ? Qt::Checked : Qt::Unchecked);
    // The default depot's box is ticked and cannot be changed: there is no way to have no default,
    // only to make another depot the default.
    m_Ui.chkBoxDefaultDepot->setEnabled(!m_Ui.cmbBoxDepot->currentText().endsWith(tr(cDefaultSuffix)));
}

void CAdminPanel::fillHttpDepotInfos(const CServerAccessKeyFile &file)
{
    m_Ui.lblHttpDepotNameInfo->setText(file.getRepositoryName());
    m_Ui.lblHttpRepositoryIdInfo->setText(QString::number(file.getRepositoryID()));
    m_Ui.lblHttpContractNumberInfo->setText(file.getContractNumber());
    m_Ui.lblHttpDepotOwnerInfo->setText(file.getOwnerName());
    m_Ui.lblHttpServerUrlInfo->setText(file.getHostUrl());
    m_Ui.lblHttpHostnameInfo->setText(file.getHostName());
}

void CAdminPanel::fillWebDavDepotInfos(const CServerAccessKeyFile &file)
{
    for (QLabel *label : {m_Ui.lblWebDavUrlInfo, m_Ui.lblWebDavDepotNameInfo, m_Ui.lblWebDavUserNameInfo,
             m_Ui.lblWebDavPasswordInfo, m_Ui.lblWebDavStartDirInfo, m_Ui.lblWebDavDepotOwnerInfo})
        boldDetail(label);
    m_Ui.lblWebDavUrlInfo->setText(file.getHostUrl());
    m_Ui.lblWebDavDepotNameInfo->setText(file.getHostName());
    m_Ui.lblWebDavUserNameInfo->setText(file.getUserName());
    m_Ui.lblWebDavPasswordInfo->setText(
        file.getPassword().isEmpty() ? QString() : QString::fromLatin1(cMaskedPassword));
    m_Ui.lblWebDavStartDirInfo->setText(file.getStartDir());
    m_Ui.lblWebDavDepotOwnerInfo->setText(file.getOwnerName());
}

void CAdminPanel::fillQVPSDepotInfos(const CServerAccessKeyFile &file)
{
    for (QLabel *label : {m_Ui.lblQVPSUrlInfo, m_Ui.lblQVPSDepotNameInfo, m_Ui.lblQVPSPasswordInfo,
             m_Ui.lblQVPSDepotOwnerInfo})
        boldDetail(label);
    m_Ui.lblQVPSUrlInfo->setText(file.getHostUrl());
    m_Ui.lblQVPSDepotNameInfo->setText(file.getHostName());
    m_Ui.lblQVPSPasswordInfo->setText(
        file.getPassword().isEmpty() ? QString() : QString::fromLatin1(cMaskedPassword));
    m_Ui.lblQVPSDepotOwnerInfo->setText(file.getOwnerName());
}

void CAdminPanel::onStateChangedDefaultDepot(bool checked)
{
    // The new state does not matter: the box is enabled only for a depot that is not the default,
    // so a click can only mean making it so. Reading the list again moves the suffix and disables
    // the box.
    Q_UNUSED(checked)
    const QString name = m_Ui.cmbBoxDepot->currentData().toString();
    if (!name.isEmpty())
        CIniFileSettings::instance()->setDefaultDepotFile(
            QV2GlobalData()->getLocalSAKFileFolder(true) + name);
    readInDepotFiles();
}

// The name is taken from the box first, then the key files are read anew, so that the check for
// spaces works with what is on the disk now. The box itself is not rebuilt until the end, after
// the file was removed.
void CAdminPanel::onDeleteDepot()
{
    const QString name = m_Ui.cmbBoxDepot->currentData().toString();
    m_DepotFiles.clear();
    CServerAccessKeyManager *manager = CServerAccessKeyManager::instance();
    manager->loadFiles();
    manager->getLocalFiles(m_DepotFiles);
    const CServerAccessKeyFile file = m_DepotFiles.value(name);
    QList<unsigned int> spaces;
    // A depot that is still used by spaces is not deleted: the person gets the reason and the
    // method ends before the question.
    if (CExternalSpaceController::instance()->getSpaceIDsByGlobalDepotID(file.getGlobalDepotID(), spaces)
        && !spaces.isEmpty()) {
        CModalPrompt::message(QMessageBox::Critical, this, tr("Depot loeschen"),
            tr("Es existieren noch Spaces zu diesem Depot. Wenn Sie das Depot loeschen, koennen die "
               "entsprechenden "
               "Spaces nicht mehr korrekt arbeiten!"),
            QMessageBox::Ok);
        return;
    }
    if (CModalPrompt::message(QMessageBox::Warning, this, tr("Depot loeschen"),
            tr("Das Depotfile wird geloescht.\nSind Sie sich sicher?"), QMessageBox::Ok | QMessageBox::Cancel,
            QMessageBox::NoButton)
        != QMessageBox::Ok)
        return;
    // A name from the key folder's own listing; never a path.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/'))) {
        const QString path = QV2GlobalData()->getLocalSAKFileFolder(true) + name;
        if (!QFile::remove(path))
            QV_LOG_WARNING << "failed to delete" << path;
    }
    // Also run when the removal failed, so the list shows what is really in the folder. If the
    // deleted file was the default, the reading picks and stores another.
    readInDepotFiles();
}

// Connected by name: the generated setupUi links a slot called on_<object>_<signal> to the widget
// of that name. Renaming the button or this method ends the connection at run time, with no error
// when building.
void CAdminPanel::on_pshBtnImportDepot_clicked()
{
    // There is a single run for both kinds of file, so a second import has to wait until the first
    // one is finished or dropped.
    if (m_Import)
        return;
    const QStringList chosen = CModalPrompt::openFileNames(this,
        tr("Bitte waehlen Sie die Dateien welche importiert werden sollen"), QString(),
        tr("Depotfiles (*.sakh *.sakhs *.sakw *.sakws *.sakp)"));
    if (chosen.isEmpty())
        return;
    // An import is judged against the key files there are: unreadable ones, or two of one depot,
    // would hide whether a new one gives a depot twice.
    if (!m_DepotKeys.reload()) {
        QV_LOG_WARNING << "Das Importieren von Depots wird feige verweigert!";
        CModalPrompt::message(QMessageBox::Critical, this, tr("Import depot key files"),
            tr("Nothing was imported: this device's depot key files cannot be read, or two of them give the "
               "same depot."),
            QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    startImport(true, chosen);
}

// Called after a depot key file was stored and accepted. An updated file passes its new access
// details on under the depot's global ID; the spaces listed in follow.taking get them one by one.
// The transfers are told to stop last, after the new details went out, and only if something
// changed. What is worth telling is appended to the import's result line.
void CAdminPanel::followImportedKey(const QString &keyFile, bool updated, QString &line)
{
    CImportedDepotKey::TFollow follow;
    if (!CImportedDepotKey::followOf(keyFile, follow))
        return;
    const CImportedDepotKey::TAccess &access = follow.access;
    const auto authentication = CNetworkSettings::TAuthentication(access.authentication);
    // The spaces that reach the depot through its key file follow it, as after its editor.
    if (updated && !access.globalID.isEmpty())
        emit doDepotDataChanged(access.globalID, access.url, access.depotType, access.encryptedUser,
            access.encryptedPassword, authentication, access.logPageSize);
    for (const QString &globalSpaceID : qAsConst(follow.taking))
        emit doSpaceDepotDataChanged(globalSpaceID.toLatin1(), access.url, access.depotType,
            access.encryptedUser, access.encryptedPassword, authentication, access.logPageSize);
    if (!follow.text.isEmpty())
        line += QLatin1Char(' ') + follow.text;
    if (updated || !follow.taking.isEmpty())
        emit doAbortTransfers();
}

// Created once and kept, so the connection is made once too and a saved depot is not reported
// several times. The dialog's signal is linked to the panel's signal of the same name, which
// passes it on to whoever listens to the panel.
void CAdminPanel::ensureWebDavDialog()
{
    if (m_DlgEditWebDavDepot)
        return;
    m_DlgEditWebDavDepot = new CDialogEditWebDavDepot(m_DepotKeys, m_Network, this);
    const bool connectionResult = bool(connect(m_DlgEditWebDavDepot,
        &CDialogEditWebDavDepot::doDepotDataChanged, this, &CAdminPanel::doDepotDataChanged));
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
}

void CAdminPanel::ensureQVPSDialog()
{
    if (m_DlgEditQVPSDepot)
        return;
    m_DlgEditQVPSDepot = new CDialogEditQVPSDepot(m_DepotKeys, m_Network, this);
    const bool connectionResult = bool(connect(m_DlgEditQVPSDepot, &CDialogEditQVPSDepot::doDepotDataChanged,
        this, &CAdminPanel::doDepotDataChanged));
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
}

// A template because the two editors are used through members of the same names, with no common
// base needed. m_DepotSaved counts beside the result: a depot can have been saved although the
// dialog was then left by cancelling. It has to be read before reset prepares the dialog for the
// next use.
template <class TDialog> void CAdminPanel::runDepotEditor(TDialog *dialog, bool create)
{
    const int result = dialog->doShowDlg(create);
    if (result == QDialog::Accepted || dialog->m_DepotSaved) {
        readInDepotFiles();
        emit doAbortTransfers();
    }
    dialog->reset();
}

// The pointer leads into m_DepotFiles and is valid only until the map is cleared, as
// readInDepotFiles does. The callers therefore copy the file before they run an editor. Null means
// that nothing is selected or the entry has no file.
const CServerAccessKeyFile *CAdminPanel::currentDepotFile() const
{
    const QString name = m_Ui.cmbBoxDepot->currentData().toString();
    const auto it = m_DepotFiles.constFind(name);
    if (it == m_DepotFiles.constEnd()) {
        QV_LOG_CRITICAL << "file not found ..." << name;
        return nullptr;
    }
    return &it.value();
}

void CAdminPanel::onCreateWebDavDepot()
{
    ensureWebDavDialog();
    runDepotEditor(m_DlgEditWebDavDepot, true);
}

void CAdminPanel::onCreateQVPSDepot()
{
    ensureQVPSDialog();
    runDepotEditor(m_DlgEditQVPSDepot, true);
}

void CAdminPanel::onEditWebDavDepot()
{
    ensureWebDavDialog();
    const CServerAccessKeyFile *found = currentDepotFile();
    if (!found)
        return;
    const CServerAccessKeyFile file = *found;
    QString url = file.getHostUrl();
    if (url.startsWith(QLatin1String("davs://")))
        url.replace(0, 7, QStringLiteral("https://"));
    if (url.startsWith(QLatin1String("dav://")))
        url.replace(0, 6, QStringLiteral("http://"));
    m_DlgEditWebDavDepot->m_SAKFilePath = file.getFilePath();
    m_DlgEditWebDavDepot->m_DepotUrl = url;
    m_DlgEditWebDavDepot->m_DepotName = file.getHostName();
    m_DlgEditWebDavDepot->m_DepotUserName = file.getUserName();
    m_DlgEditWebDavDepot->m_DepotPassword = file.getPassword();
    m_DlgEditWebDavDepot->m_StartDir = file.getStartDir();
    m_DlgEditWebDavDepot->m_UserName = file.getOwnerName();
    m_DlgEditWebDavDepot->m_Authentication = CNetworkSettings::TAuthentication(file.getAuthentication());
    m_DlgEditWebDavDepot->m_LogPageSize = quint64(file.getLogPageSize());
    runDepotEditor(m_DlgEditWebDavDepot, false);
}

// Opens the editor for the depot with this global ID and returns whether one was opened. An empty
// ID, a depot that is not in the list and a kind without an editor give false.
bool CAdminPanel::editDepot(const QByteArray &globalDepotID, QWidget *over)
{
    if (globalDepotID.isEmpty())
        return false;
    // Over the window it was asked from; this one need not be open, and the main window stands in
    // for it then.
    QWidget *owner = over ? over : this;
    // The panel may not have been shown for a while, so the list is read anew before it is
    // searched.
    readInDepotFiles();
    for (int index = 0; index < m_Ui.cmbBoxDepot->count(); ++index) {
        const auto it = m_DepotFiles.constFind(m_Ui.cmbBoxDepot->itemData(index).toString());
        if (it == m_DepotFiles.constEnd() || it->getGlobalDepotID() != globalDepotID)
            continue;
        // The edit slots take no argument but read the current entry of the box, so the depot has
        // to be selected first.
        selectDepotEntry(index);
        switch (it->getType()) {
        case CServerAccessKeyFile::eWebDav:
        case CServerAccessKeyFile::eWebDavs:
            ensureWebDavDialog();
            // The dialog has to exist before it can be placed, hence the call to
            // ensureWebDavDialog, although the edit slot makes it again.
            CDialogPlacement::openOver(m_DlgEditWebDavDepot, owner);
            // The editor can make readInDepotFiles rebuild the map, after which the iterator
            // points nowhere. The loop is therefore left directly after the call.
            onEditWebDavDepot();
            return true;
        case CServerAccessKeyFile::eQVP:
            ensureQVPSDialog();
            CDialogPlacement::openOver(m_DlgEditQVPSDepot, owner);
            onEditQVPSDepot();
            return true;
        default:
            return false;
        }
    }
    return false;
}

void CAdminPanel::onEditQVPSDepot()
{
    ensureQVPSDialog();
    const CServerAccessKeyFile *found = currentDepotFile();
    if (!found)
        return;
    const CServerAccessKeyFile file = *found;
    CTransferUrl2 url;
    url.setUrl(file.getHostUrl() + QLatin1Char('/'));
    // An address that cannot be taken apart opens no editor; only the log tells why.
    if (!url.isValidUrl()) {
        QV_LOG_WARNING << "Could not parse URL " << file.getHostUrl();
        return;
    }
    m_DlgEditQVPSDepot->m_SAKFilePath = file.getFilePath();
    // The editor has separate fields: an address with the port 8443 is split into scheme and host
    // for the one and "8443" for the other.
    m_DlgEditQVPSDepot->m_DepotUrl = url.getScheme() + QStringLiteral("://") + url.getHost();
    m_DlgEditQVPSDepot->m_DepotPort = QString::number(url.getPort());
    m_DlgEditQVPSDepot->m_DepotName = file.getHostName();
    m_DlgEditQVPSDepot->m_DepotPassword = file.getPassword();
    runDepotEditor(m_DlgEditQVPSDepot, false);
}

// Gives the reason alone, to stand in brackets behind "Not imported: name"; that is why the
// phrases begin in lower case. A kind without a case falls through to the empty text at the end
// and would leave the brackets empty, so a new kind needs its own text here.
QString CAdminPanel::importRefusalText(const CPSSFile::TReadFailure &failure)
{
    switch (failure.kind) {
    case CPSSFile::TReadFailure::eNone:
        return QString();
    case CPSSFile::TReadFailure::eNoFile:
        return tr("the file is not there");
    case CPSSFile::TReadFailure::eNotRegular:
        return tr("it is no regular file");
    case CPSSFile::TReadFailure::eTooLarge:
        return tr("it is too large for a space access file");
    case CPSSFile::TReadFailure::eUnreadable:
        return tr("it cannot be read");
    case CPSSFile::TReadFailure::eEmpty:
        return tr("it is empty");
    case CPSSFile::TReadFailure::ePlain:
        return tr("it is not encrypted, so it is no space access file");
    case CPSSFile::TReadFailure::eNotDecryptable:
        return tr("it cannot be opened: it is damaged, or it was made for another user name");
    case CPSSFile::TReadFailure::eBadXml:
        return tr("its content is damaged or no space access file");
    case CPSSFile::TReadFailure::eMissingElement:
    case CPSSFile::TReadFailure::eMalformedElement:
        return tr("it lacks what a space access file holds (%1)").arg(failure.detail);
    case CPSSFile::TReadFailure::eNoPassPhrase:
        return tr("it is protected by a pass phrase, and none was given");
    case CPSSFile::TReadFailure::eWrongPassPhrase:
        return tr("the pass phrase is wrong, or the file was changed");
    case CPSSFile::TReadFailure::eDamagedSeal:
        return tr("it is damaged (cut or changed)");
    case CPSSFile::TReadFailure::eNotWritten:
        return tr("this device's file could not be written");
    }
    return QString();
}

// The counterpart for depot key files. It has its own switch because their reader reports another
// enum, with cases such as a wrong extension or a name already taken by another depot's file.
QString CAdminPanel::depotImportRefusalText(CDepotKeyBackup::EFailure failure)
{
    switch (failure) {
    case CDepotKeyBackup::eNone:
        return QString();
    case CDepotKeyBackup::eNoFile:
        return tr("the file is not there");
    case CDepotKeyBackup::eNotRegular:
        return tr("it is no regular file");
    case CDepotKeyBackup::eTooLarge:
        return tr("it is too large for a depot key file");
    case CDepotKeyBackup::eBadName:
        return tr("its name does not end in the extension of a depot key file");
    case CDepotKeyBackup::eEmpty:
        return tr("it is empty");
    case CDepotKeyBackup::ePlain:
        return tr("it is not encrypted, so it is no depot key file");
    case CDepotKeyBackup::eNotDecryptable:
        return tr("it cannot be opened: it is damaged, or it was made for another user name");
    case CDepotKeyBackup::eNotKeyFile:
        return tr("its content is damaged or no depot key file");
    case CDepotKeyBackup::eNoPassPhrase:
        return tr("it is protected by a pass phrase, and none was given");
    case CDepotKeyBackup::eWrongPassPhrase:
        return tr("the pass phrase is wrong, or the file was changed");
    case CDepotKeyBackup::eDamagedSeal:
        return tr("it is damaged (cut or changed)");
    case CDepotKeyBackup::eNameTaken:
        return tr("another depot's key file has that name here");
    case CDepotKeyBackup::eNotWritten:
        return tr("this device's file could not be written");
    }
    return QString();
}

void CAdminPanel::on_pshBtnImportPSS_clicked()
{
    if (m_Import)
        return;
    const QStringList chosen = CModalPrompt::openFileNames(this,
        tr("Bitte waehlen Sie die Dateien welche importiert werden sollen"), QString(),
        tr("Spacekeys (*.pss)"));
    if (chosen.isEmpty())
        return;
    startImport(false, chosen);
}

// Reached however a run ends: at the end of finishImport, by the reset in onClose or when a new
// run replaces it. A run in which no phrase was entered has nothing to overwrite.
CAdminPanel::TImportRun::~TImportRun()
{
    if (phrase)
        phrase->fill(QChar(0));
}

// The numbers are written in the person's locale, so that six digits are grouped: 600000 reads
// "600,000" in an English one.
QString CAdminPanel::roundsRefusalText(quint32 rounds)
{
    const QLocale locale;
    return tr("it asks for %1 key-derivation rounds; this program reads copies of %2 to %3 rounds")
        .arg(locale.toString(rounds), locale.toString(CPassPhraseSeal::cMinimumIterations),
            locale.toString(CPassPhraseSeal::cMaximumIterations));
}

// From here on a non-null m_Import means that an import is going on. Files that need no derived
// key are all handled within this call; otherwise it returns while the derivation runs, with the
// buttons still disabled.
void CAdminPanel::startImport(bool depotKeyFiles, const QStringList &files)
{
    m_Import = std::make_unique<TImportRun>();
    m_Import->depotKeyFiles = depotKeyFiles;
    m_Import->files = files;
    m_Ui.pshBtnImportPSS->setEnabled(false);
    m_Ui.pshBtnImportDepot->setEnabled(false);
    continueImport();
}

namespace {

enum ESealedKey
{
    // The reader opens the file without a pass phrase's key, or refuses it before it needs one.
    eNoKeyNeeded,
    // Sealed and whole, with an accepted number of rounds: the key has to be derived before the
    // reader is called.
    eKeyNeeded,
    // A sealed copy asking for more (or fewer) rounds than a reader takes.
    eRoundsRefused
};

// What a chosen file needs before its reader can take it, judged as the readers judge it before
// they ask for a pass phrase (a regular file within their bound, sealed and whole).
ESealedKey sealedKeyOf(const QString &path, bool depotKeyFile, QByteArray &salt, quint32 &rounds)
{
    const int bound = depotKeyFile ? CDepotKeyBackup::cMaximumFileSize : int(CPSSFile::cMaximumFileSize);
    // A name with a wrong extension will be refused by the reader anyway, so the person is not
    // asked for a pass phrase first.
    if (depotKeyFile && !CDepotKeyBackup::hasKeyFileName(QFileInfo(path).fileName()))
        return eNoKeyNeeded;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > bound)
        return eNoKeyNeeded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return eNoKeyNeeded;
    // One byte more than allowed is read on purpose: if the file has grown since its size was
    // tested, the content exceeds the bound and does not pass for a file that just fits.
    QByteArray bytes = file.read(qint64(bound) + 1);
    ESealedKey need = eNoKeyNeeded;
    // The number of rounds is judged before the rest of the content, so a copy with an
    // unacceptable count is reported for that reason even if it is damaged as well.
    if (CPassPhraseSeal::keyParameters(bytes, salt, rounds)) {
        if (!CPassPhraseSeal::roundsAccepted(rounds))
            need = eRoundsRefused;
        else if (CPassPhraseSeal::isWellFormed(bytes, bound))
            need = eKeyNeeded;
    }
    bytes.fill('\0');
    return need;
}

} // namespace

// Works through the files from run.next on. A file that needs a new key starts the derivation and
// leaves the method, with next still pointing at it; onKeyDerived takes it from there and calls
// this method again. finishImport is reached only when the files are used up, the run was stopped
// or it was dropped.
void CAdminPanel::continueImport()
{
    while (m_Import && !m_Import->stopped && m_Import->next < m_Import->files.size()) {
        TImportRun &run = *m_Import;
        const QString path = run.files.at(run.next);
        QByteArray salt;
        quint32 rounds = 0;
        const ESealedKey need = sealedKeyOf(path, run.depotKeyFiles, salt, rounds);
        if (need == eRoundsRefused) {
            // Refused before any derivation: a count past the bound would hold the derivation for
            // as long as the file's maker liked.
            QV_LOG_WARNING << "sealed copy not imported, it asks for" << rounds
                           << "key-derivation rounds (read are" << CPassPhraseSeal::cMinimumIterations << "to"
                           << CPassPhraseSeal::cMaximumIterations << "):" << path;
            run.refused = true;
            run.lines
                << tr("Not imported: %1 (%2)").arg(QFileInfo(path).fileName(), roundsRefusalText(rounds));
            ++run.next;
            continue;
        }
        // A key fits a file only if salt and rounds are the same, since both go into the
        // derivation. Three copies sealed with the same key therefore cost one derivation: the
        // first file starts it, and the other two find the key in run.known.
        const bool known = run.known.isValid() && run.known.salt == salt && run.known.iterations == rounds;
        if (need == eKeyNeeded && !known) {
            const std::optional<QString> phrase = importPassPhrase(path);
            // A derivation of an import the window abandoned on closing still runs: this one
            // goes on when it ends.
            if (phrase && m_KeyDerivation.isRunning()) {
                // deriving stays false here. That is how onKeyDerived recognises the ended
                // derivation as a foreign one; it then calls continueImport, which meets the same
                // file again and now starts its own derivation. The pass phrase is already in the
                // run, so the person is not asked twice.
                showKeyDerivationBusy(QFileInfo(path).fileName());
                return;
            }
            // If the person gave no phrase, this step is skipped and the file goes to its reader
            // all the same, which refuses it with the fitting reason.
            if (phrase && m_KeyDerivation.start(*phrase, salt, rounds)) {
                run.deriving = true;
                showKeyDerivationBusy(QFileInfo(path).fileName());
                return;
            }
        }
        // Also the way for files that need no key and for those whose key is already known.
        importCurrent();
        if (m_Import)
            ++m_Import->next;
    }
    finishImport();
}

// Called when a derivation ends. If it belongs to the current run, its file is imported or
// reported as failed, next moves on and the loop continues. A result of false means that no key
// came out at all; a wrong pass phrase still gives a key and shows only when the reader tries it.
void CAdminPanel::onKeyDerived(bool derived)
{
    showKeyDerivationBusy(QString());
    if (!m_Import || !m_Import->deriving) {
        // The window was closed meanwhile: the key goes unused; an import begun since goes on.
        m_KeyDerivation.clear();
        if (m_Import)
            continueImport();
        return;
    }
    TImportRun &run = *m_Import;
    run.deriving = false;
    if (derived) {
        // The key is kept in the run for later files with the same salt and rounds, and only then
        // cleared in the derivation object.
        run.known = m_KeyDerivation.key();
        m_KeyDerivation.clear();
        importCurrent();
    } else {
        const QString name = QFileInfo(run.files.at(run.next)).fileName();
        QV_LOG_WARNING << "sealed copy not imported, no key derived from its pass phrase:"
                       << run.files.at(run.next);
        run.refused = true;
        run.lines
            << tr("Not imported: %1 (%2)").arg(name, tr("no key could be derived from the pass phrase"));
    }
    ++run.next;
    continueImport();
}

// Asks once per run, at the first sealed file, whose name the dialog shows. The answer then holds
// for the remaining files: after a cancelled prompt they get no phrase without a further question,
// and a wrong phrase is not asked for again either.
std::optional<QString> CAdminPanel::importPassPhrase(const QString &path)
{
    TImportRun &run = *m_Import;
    if (!run.asked) {
        // Set before the dialog opens, so that a cancelled prompt counts as asked too.
        run.asked = true;
        CDialogPassPhrase dialog(CDialogPassPhrase::eEnter, this,
            run.depotKeyFiles ? CDialogPassPhrase::eDepotKeyFile : CDialogPassPhrase::eSpaceAccessFile);
        dialog.setFileName(QFileInfo(path).fileName());
        if (CModalPrompt::exec(&dialog) == QDialog::Accepted && dialog.isAcceptable())
            run.phrase = dialog.passPhrase();
        dialog.clear();
    }
    return run.phrase;
}

// Handles the file at run.next and adds one result line for it, whatever the outcome. It does not
// move next: that is left to continueImport and onKeyDerived, so that each file is counted once on
// either path.
void CAdminPanel::importCurrent()
{
    TImportRun &run = *m_Import;
    const QString path = run.files.at(run.next);
    const QString name = QFileInfo(path).fileName();
    // The key is derived already where the file needs one: the reader derives nothing itself.
    const auto passPhrase = [this, path]() { return importPassPhrase(path); };
    if (!run.depotKeyFiles) {
        const CPSSManager::TImport result = CPSSManager::importFile(path, passPhrase, &run.known);
        switch (result.outcome) {
        case CPSSManager::TImport::eImported:
            run.lines << tr("Imported: %1").arg(name);
            break;
        case CPSSManager::TImport::eAlreadyThere:
            run.lines << tr("Already there: %1").arg(name);
            break;
        // The space is known here with other access details. resolve returns the result line and
        // fills taken only if details were taken over; only then do the listeners hear of the
        // change.
        case CPSSManager::TImport::eDepotDiffers: {
            std::optional<CAccessFileDepotPrompt::TTaken> taken;
            run.lines << CAccessFileDepotPrompt::resolve(this, name, result, taken);
            if (taken)
                emit doSpaceDepotDataChanged(taken->globalID, taken->url, taken->depotType,
                    taken->encryptedUser, taken->encryptedPassword,
                    CNetworkSettings::TAuthentication(taken->authentication), taken->logPageSize);
            break;
        }
        case CPSSManager::TImport::eRefused:
            run.refused = true;
            run.lines << tr("Not imported: %1 (%2)").arg(name, importRefusalText(result.failure));
            break;
        }
        return;
    }
    const CDepotKeyBackup::TImport result = CDepotKeyBackup::importFile(
        path, QV2GlobalData()->getLocalSAKFileFolder(true), passPhrase, &run.known);
    if (result.outcome == CDepotKeyBackup::TImport::eAlreadyThere) {
        run.lines << tr("Already there: %1").arg(name);
        return;
    }
    if (result.outcome == CDepotKeyBackup::TImport::eKeptNewer) {
        run.lines << tr("Kept: %1 (this device's depot key file of the depot has other access details and is "
                        "not older)")
                         .arg(name);
        return;
    }
    if (result.outcome == CDepotKeyBackup::TImport::eRefused) {
        run.refused = true;
        run.lines << tr("Not imported: %1 (%2)").arg(name, depotImportRefusalText(result.failure));
        return;
    }
    // The reload doubles as a check: it fails when two key files give the same depot. Only after
    // it succeeded are the new details passed on to the spaces.
    if (m_DepotKeys.reload()) {
        const bool updated = result.outcome == CDepotKeyBackup::TImport::eUpdated;
        QString line = updated ? tr("Updated: %1 (it is newer than this device's depot key file of the "
                                    "depot, whose access details it replaced)")
                                     .arg(name)
                               : tr("Imported: %1").arg(name);
        followImportedKey(result.target, updated, line);
        run.lines << line;
        return;
    }
    // The new file gives a depot another file gives already: it goes again.
    run.refused = true;
    run.lines
        << tr("Not imported: %1 (%2)").arg(name, tr("a depot key file of this device opens the same depot"));
    if (!QFile::remove(result.target)) {
        QV_LOG_WARNING << "Das Importieren von Depots wird feige verweigert!";
        // The extra file could not be removed, so further files could not be judged against a
        // sound set of keys. The flag ends the loop, and the lines collected so far are still
        // shown.
        run.stopped = true;
        return;
    }
    QV_LOG_WARNING << "Das Importieren von Depots wird feige verweigert! " << path;
    // Brings the loaded keys back to the files that remain, so that the next file of the run is
    // judged against them.
    m_DepotKeys.reload();
}

void CAdminPanel::finishImport()
{
    // The run is gone when the window was closed in the meantime; then there is nothing to report.
    if (!m_Import)
        return;
    // Moved out before the message is shown: m_Import is null again, so the panel counts as idle
    // while the message stands. The local pointer keeps the lines until the end of the method and
    // then destroys the run with its pass phrase. A single refused file turns the message into a
    // warning.
    const std::unique_ptr<TImportRun> run = std::move(m_Import);
    m_Ui.pshBtnImportPSS->setEnabled(true);
    m_Ui.pshBtnImportDepot->setEnabled(true);
    CModalPrompt::message(run->refused ? QMessageBox::Warning : QMessageBox::Information, this,
        run->depotKeyFiles ? tr("Import depot key files") : tr("Import space access files"),
        run->lines.join(QLatin1Char('\n')), QMessageBox::Ok, QMessageBox::NoButton);
    if (run->depotKeyFiles)
        readInDepotFiles();
}

// Shows the busy line for a file, or hides it for an empty name. m_Import tells which of the two
// pages it belongs to, so the run has to exist when a name is passed; for hiding it is not needed.
void CAdminPanel::showKeyDerivationBusy(const QString &fileName)
{
    // Under the button that started the import; a long name is cut in its middle, so that the
    // window keeps its width.
    QString shown = fileName;
    // Up to 48 characters are shown whole. A name of 60 becomes its first 22, an ellipsis and its
    // last 25, which makes 48 again and keeps the extension visible. The tool tip holds the full
    // name.
    if (shown.size() > 48)
        shown = shown.left(22) + QChar(0x2026) + shown.right(25);
    const QString text = fileName.isEmpty()
        ? QString()
        : tr("Opening %1: its key is being derived from the pass phrase …").arg(shown);
    const bool depot = m_Import && m_Import->depotKeyFiles;
    m_Ui.frameKeyDerivationPSS->setVisible(!fileName.isEmpty() && !depot);
    m_Ui.frameKeyDerivationDepot->setVisible(!fileName.isEmpty() && depot);
    m_Ui.lblKeyDerivationPSS->setText(depot ? QString() : text);
    m_Ui.lblKeyDerivationDepot->setText(depot ? text : QString());
    m_Ui.lblKeyDerivationPSS->setToolTip(depot ? QString() : fileName);
    m_Ui.lblKeyDerivationDepot->setToolTip(depot ? fileName : QString());
}

// ---- Roles and rights ----

void CAdminPanel::fitOptionsList()
{
    // The page list is as wide as its longest entry: its fixed width cut "Space & Archive Settings".
    QListWidget *pages = m_Ui.lstWidgetOptions;
    // The style sets the final font when the widget is polished, which otherwise happens only at
    // the first showing. Measured earlier, the texts could come out too narrow.
    pages->ensurePolished();
    int longest = 0;
    for (int row = 0; row < pages->count(); ++row)
        longest = qMax(longest, pages->fontMetrics().horizontalAdvance(pages->item(row)->text()));
    // The item's own margins and the list's frame and spacing on both sides.
    const int wanted = longest + 2 * (pages->frameWidth() + pages->spacing()) + 16;
    // The list is only ever widened. With a longest text of 180, a frame of 1 and no spacing, 180
    // + 2 * 1 + 16 = 198 is wanted; a list allowed to be 200 wide stays as it is.
    if (wanted > pages->maximumWidth()) {
        pages->setMinimumWidth(wanted);
        pages->setMaximumWidth(wanted);
    }
    pages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CAdminPanel::initPermissionFlags()
{
    QTreeWidget *tree = m_Ui.trWidgetPermissions;
    tree->setRootIsDecorated(false);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree->topLevelItem(i);
        // An item of a QTreeWidget shows a check box only once it has a check state, so this also
        // creates the boxes.
        for (int c = 0; c < top->childCount(); ++c)
            top->child(c)->setCheckState(0, Qt::Unchecked);
        // Without root decoration there is no arrow to open a group, so all groups are opened
        // here.
        top->setExpanded(true);
    }
}

// Key 0 means that CRightMap does not know the name, as with a role just being named. Only such a
// role can have its boxes changed and be saved; a stored one is shown read-only. A standard role
// cannot be deleted. Whether the box for changing rights may be ticked depends on the role's name
// alone.
void CAdminPanel::onItemSelectionChanged()
{
    const QRegExp pattern(tr("Admin*"), Qt::CaseInsensitive);
    const QModelIndex current = m_Ui.lstWidgetRoles->currentIndex();
    if (!current.isValid())
        return;
    const QString name = storedRoleName(current.data(Qt::UserRole), current.data(Qt::DisplayRole));
    CRightMap *rights = CRightMap::instance();
    const unsigned int key = rights->getKey(name);
    m_Ui.pshBtnRoleDelete->setEnabled(!rights->isStandardRight(name));
    m_Ui.pshBtnRoleSafe->setEnabled(key == 0);
    m_Ui.trWidgetPermissions->setEnabled(key == 0);
    setPermissionFlags(key, pattern.indexIn(name) >= 0);
}

// Unticks all boxes before ticking those of the role, since the tree still shows the previous one.
// The flags 37 = 1 + 4 + 32 tick the boxes {0, 0}, {0, 2} and {1, 0}. An unknown role, key 0, has
// no flags and is not looked up.
void CAdminPanel::setPermissionFlags(unsigned int key, bool changeRightsAllowed)
{
    QTreeWidget *tree = m_Ui.trWidgetPermissions;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c)
            top->child(c)->setCheckState(0, Qt::Unchecked);
    }
    CRightMap *rights = CRightMap::instance();
    const unsigned int flags = key == 0 ? 0u : unsigned(int(rights->getFlags(rights->getRight(int(key)))));
    for (const SFlagBox &box : cFlagBoxes) {
        QTreeWidgetItem *item = flagItem(tree, box);
        if (!item || !(flags & box.flag))
            continue;
        // For a role that may not change rights this box stays empty even if the bit is stored,
        // and below it is disabled as well.
        if (box.flag == cChangeRightsFlag && !changeRightsAllowed)
            continue;
        item->setCheckState(0, Qt::Checked);
    }
    const SFlagBox changeRights = {0, 3, cChangeRightsFlag};
    if (QTreeWidgetItem *item = flagItem(tree, changeRights)) {
        Qt::ItemFlags itemFlags = item->flags();
        item->setFlags(changeRightsAllowed ? itemFlags | Qt::ItemIsEnabled : itemFlags & ~Qt::ItemIsEnabled);
    }
}

// The reverse of setPermissionFlags. It reads the tree and not CRightMap, so it also works for a
// role that is not stored yet; a box missing from the tree counts as not ticked.
CRightMap::ERightFlags CAdminPanel::getCheckedFlags() const
{
    unsigned int flags = 0;
    for (const SFlagBox &box : cFlagBoxes) {
        QTreeWidgetItem *item = flagItem(m_Ui.trWidgetPermissions, box);
        if (item && item->checkState(0) == Qt::Checked)
            flags |= box.flag;
    }
    return CRightMap::ERightFlags(int(flags));
}

void CAdminPanel::onNewRole()
{
    const SFlagBox changeRights = {0, 3, cChangeRightsFlag};
    if (QTreeWidgetItem *item = flagItem(m_Ui.trWidgetPermissions, changeRights))
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    QListWidgetItem *item = new QListWidgetItem(m_NewRoleName);
    // Only this item is editable; those made by fillRoles keep the default flags, which do not
    // allow editing. That is why AllEditTriggers can be switched on for the whole list below.
    // onItemChanged switches it off once the name was entered.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    m_Ui.lstWidgetRoles->addItem(item);
    item->setSelected(true);
    m_Ui.lstWidgetRoles->setFocus();
    // Selecting the new item runs onItemSelectionChanged, which prepares the tree and the buttons
    // for it. The item carries no stored name, so storedRoleName falls back to the typed text.
    m_Ui.lstWidgetRoles->setCurrentItem(item);
    m_Ui.lstWidgetRoles->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_Ui.trWidgetPermissions->setEnabled(true);
}

// Ends the editing begun by onNewRole and judges the entry again under its new name, which may now
// be that of a known role.
void CAdminPanel::onItemChanged(QListWidgetItem *item)
{
    Q_UNUSED(item)
    m_Ui.lstWidgetRoles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    onItemSelectionChanged();
}

// Stores a role only if it has a name, is no longer called by the text onNewRole gave it and is
// not known yet. The role table is written and newRole is emitted in any case.
void CAdminPanel::onSafeRole()
{
    QListWidgetItem *current = m_Ui.lstWidgetRoles->currentItem();
    const QString name = current ? storedRoleName(current->data(Qt::UserRole), current->text()) : QString();
    const CRightMap::ERightFlags flags = getCheckedFlags();
    CRightMap *rights = CRightMap::instance();
    if (name != m_NewRoleName && !name.isEmpty() && rights->getKey(name) == 0) {
        // Above every key in use, so that no role ever takes another's key.
        const unsigned int newKey = qMax(unsigned(rights->getRightCount()) + 10, rights->getLastKey() + 1);
        // With 6 roles and 20 as last key the new key is max(16, 21) = 21; with 6 roles and 5 as
        // last key it is max(16, 6) = 16. The name has to be entered before the flags, because
        // setRightFlags finds the role by it.
        rights->setRight(newKey, name);
        rights->setRightFlags(name, flags);
    }
    m_Ui.trWidgetPermissions->setEnabled(false);
    m_Ui.pshBtnRoleSafe->setEnabled(false);
    CIniFileSettings::instance()->writeRightSettings(
        QStringLiteral("userRights"), QStringLiteral("rightsAndFlags"), rights->getAllRightsAndFlags());
    emit newRole();
}

// Tells three cases apart: a stored role that was deleted loses its row and the table is written;
// a new entry that was not saved has key 0 and only loses its row; a role CRightMap refuses to
// delete keeps both.
void CAdminPanel::onDeleteRole()
{
    const QModelIndexList selected = m_Ui.lstWidgetRoles->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const QString name
        = storedRoleName(selected.first().data(Qt::UserRole), selected.first().data(Qt::DisplayRole));
    CRightMap *rights = CRightMap::instance();
    const bool deleted = rights->deleteRight(name);
    if (deleted || rights->getKey(name) == 0) {
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete m_Ui.lstWidgetRoles->takeItem(m_Ui.lstWidgetRoles->row(m_Ui.lstWidgetRoles->currentItem()));
    }
    // The stored role table follows at once: a deleted role does not come back at the next start.
    if (deleted)
        CIniFileSettings::instance()->writeRightSettings(
            QStringLiteral("userRights"), QStringLiteral("rightsAndFlags"), rights->getAllRightsAndFlags());
}

void CAdminPanel::onRightsChanged()
{
    // Rebuilding the list drops the selection and an entry that was being named but not saved.
    fillRoles();
}

// Each role shows its shown name and keeps its stored one, by which its rights are looked up.
void CAdminPanel::fillRoles()
{
    m_Ui.lstWidgetRoles->clear();
    for (const QString &role : CRightMap::instance()->getRights()) {
        auto *item = new QListWidgetItem(CRightMap::shownRoleName(role), m_Ui.lstWidgetRoles);
        // setData on an item already in the list emits itemChanged, so onItemChanged runs for each
        // role during the fill. As long as no item is current, onItemSelectionChanged returns at
        // once.
        item->setData(Qt::UserRole, role);
    }
}

// A role the person is naming has no stored name yet: its name is what he typed.
QString CAdminPanel::storedRoleName(const QVariant &stored, const QVariant &shown)
{
    // An entry made by onNewRole has no data under Qt::UserRole, so the conversion gives an empty
    // string and the shown text is used.
    const QString name = stored.toString();
    return name.isEmpty() ? shown.toString() : name;
}
#undef QV_CONNECT_CHECKED
