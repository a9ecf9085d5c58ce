/*
 * Collects the data for a new space and lets the wizard go on only after the name and folder have
 * passed the checks. Typing in the name field or choosing a folder runs the light validation and
 * reports it through validationChanged. Next runs the full checks in order, stopping at the first
 * refusal with a message. Its outcome is kept in m_GoNextPage, which goNextPage reports. On
 * success the data is emitted first and onNextClicked after it. initPage brings depots, names and
 * default folder up to date.
 */
#include "CSpaceCreateNew.h"

#include "CSpaceCreator.h"
#include "IniFile/CFSFileNameValidation.h"
#include "IniFile/CGlobalData.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/dialogs/CSpaceNameValidator.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/QVAssert.h"

#include <QKeyEvent>

CSpaceCreateNew::CSpaceCreateNew(QWidget *parent)
    : CSpaceWizardPageBase(parent)
    , m_Depots(nullptr, nullptr, this)
{
    m_Ui.setupUi(this);
    // The combo boxes exist only after setupUi, so the member starts with null boxes and gets the
    // real ones here.
    m_Depots = CSpaceDepotChoice(m_Ui.cmbBoxDepot, m_Ui.cmbBoxVersions, this);
    // QComboBox::activated reports choices by the user only, so setting the index in code does not
    // reach the slot.
    bool connResult = connect(m_Ui.cmbBoxDepot, QOverload<int>::of(&QComboBox::activated), this,
        &CSpaceCreateNew::onCurrentIndexChangedSelectedDepot);
    connResult = connResult
        && connect(m_Ui.pshBtnChoosePath, &QPushButton::clicked, this, &CSpaceCreateNew::setOpenFileName);
    connResult = connResult
        && connect(m_Ui.lnEditSpaceName, &QLineEdit::textEdited, this, &CSpaceCreateNew::fieldEdited);
    // Emitting the signal, unlike click(), reaches the slots even while the button is disabled;
    // onNextButtonClicked therefore has to check everything itself.
    connResult = connResult && connect(m_Ui.lnEditSpaceName, &QLineEdit::returnPressed, this, [this] {
        emit m_Ui.pshBtnNext->clicked(false);
    });
    connResult = connResult
        && connect(m_Ui.pshBtnNext, &QPushButton::clicked, this, &CSpaceCreateNew::onNextButtonClicked);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    m_Depots.fillVersionLimitCmbBox();
    m_Ui.lnEditSpacePath->setText(defaultFolder());
    m_Ui.lnEditSpaceName->setValidator(
        new CSpaceNameValidator(defaultFolder(), CSpaceNameValidator::eSpaceName, this));
    // The page filters its own events, so that eventFilter can pass focus on to the name field.
    installEventFilter(this);
    setWebView(m_Ui.webViewWizard);
    loadBannerIfInstalled();
    m_Ui.chkBxInviteAllDevices->setChecked(true);
    offerOwnDevices(m_Ui.chkBxInviteAllDevices, m_Ui.lblNoRegistrationServer);
    // The path takes no keyboard focus; it is changed through the folder button.
    m_Ui.lnEditSpacePath->setFocusPolicy(Qt::NoFocus);
    setTabOrder(m_Ui.pshBtnChoosePath, m_Ui.lnEditSpaceName);
    setTabOrder(m_Ui.lnEditSpaceName, m_Ui.chkBxInviteAllDevices);
    setTabOrder(m_Ui.chkBxInviteAllDevices, m_Ui.cmbBoxVersions);
    setTabOrder(m_Ui.cmbBoxVersions, m_Ui.cmbBoxDepot);
    setTabOrder(m_Ui.cmbBoxDepot, m_Ui.pshBtnNext);
    setTabOrder(m_Ui.pshBtnNext, m_Ui.pshBtnPrev);
    setTabOrder(m_Ui.pshBtnPrev, m_Ui.pshBtnClose);
}

QString CSpaceCreateNew::defaultFolder() const
{
    QString folder;
    QV2GlobalData()->localSpaceDefaultFolder(folder, true);
    return folder;
}

bool CSpaceCreateNew::validateSpaceDataInput() const
{
    // Folder and name are simply joined, so a separator is needed: without one, D:/Work and Plan
    // would give D:/WorkPlan.
    const QString folder = CSpaceCreator::withSlash(m_Ui.lnEditSpacePath->text());
    const QString name = m_Ui.lnEditSpaceName->text();
    QString error;
    const bool acceptable = !CFSFileNameValidation::isInvalidPlatformIndependendFileName(name)
        && CSpaceNameValidator::checkNonExistingSpacePath(folder + name, error, true);
    return !name.isEmpty() && !m_Ui.lnEditSpacePath->text().isEmpty() && acceptable;
}

void CSpaceCreateNew::fieldEdited()
{
    emit validationChanged(validatePage(), m_ID);
}

bool CSpaceCreateNew::isInvalidFileName(const QString &fileName) const
{
    return CFSFileNameValidation::isInvalidPlatformIndependendFileName(fileName);
}

bool CSpaceCreateNew::spaceNameAllreadyExists(const QString &fileName)
{
    // The names are fetched on first need and kept until initPage or a successful Next clears
    // them. An empty list counts as not fetched, so with no spaces each call asks again. Case is
    // ignored: Plan is taken if plan exists.
    if (m_SpaceNames.isEmpty())
        m_SpaceNames = CExternalSpaceController::instance()->getAllSpaceNames();
    return m_SpaceNames.contains(fileName, Qt::CaseInsensitive);
}

void CSpaceCreateNew::initPage()
{
    m_Ui.pshBtnNext->setDefault(true);
    m_Ui.pshBtnNext->setAutoDefault(true);
    m_Ui.cmbBoxVersions->setCurrentIndex(0);
    m_Depots.readInDepotFiles();
    m_SpaceNames.clear();
    fieldEdited();
    m_Ui.lnEditSpaceName->setFocus(Qt::OtherFocusReason);
    m_Ui.lnEditSpacePath->setText(defaultFolder());
    offerOwnDevices(m_Ui.chkBxInviteAllDevices, m_Ui.lblNoRegistrationServer);
    loadBannerIfInstalled();
    QString error;
    // With an unusable default folder the name field is locked; choosing a folder in
    // setOpenFileName unlocks it.
    if (!CSpaceNameValidator::checkParentPath(m_Ui.lnEditSpacePath->text(), error)) {
        CModalPrompt::message(QMessageBox::Critical, this, tr("Achtung"),
            tr("%1\nWaehlen Sie einen anderen Ordner").arg(error));
        m_Ui.lnEditSpaceName->setEnabled(false);
        m_GoNextPage = false;
    }
}

void CSpaceCreateNew::setOpenFileName()
{
    QString start = m_Ui.lnEditSpacePath->text();
    if (start.isEmpty())
        start = defaultFolder();
    QString chosen = CModalPrompt::existingDirectory(this,
        tr("Bitte waehlen Sie ein Verzeichnis in welchem Sie den Space anlegen moechten."), start,
        QFileDialog::ShowDirsOnly);
    // Slashes are unified before the path is stored, so later checks see a chosen network folder
    // as starting with //.
    chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty result means the dialog was cancelled; path and name field stay as they were.
    if (chosen.isEmpty())
        return;
    chosen = CSpaceCreator::withSlash(chosen);
    m_Ui.lnEditSpacePath->setText(chosen);
    fieldEdited();
    QString error;
    if (!CSpaceNameValidator::checkParentPath(chosen, error))
        CModalPrompt::message(QMessageBox::Critical, this, tr("Achtung"),
            tr("%1\nWaehlen Sie einen anderen Ordner").arg(error));
    // Unlocked even after the message above, since Next checks the full path again.
    m_Ui.lnEditSpaceName->setEnabled(true);
}

// Common end of a failed check: the message blocks first, then focus goes to the widget to
// correct, and the page stays.
void CSpaceCreateNew::refuse(const QString &text, QWidget *focus)
{
    CModalPrompt::message(QMessageBox::Critical, this, tr("Achtung"), text);
    focus->setFocus(Qt::OtherFocusReason);
    m_GoNextPage = false;
}

void CSpaceCreateNew::onNextButtonClicked()
{
    bool created = false;
    // Comes before the name checks, because an entry that opens an editor is not yet a depot that
    // could be handed on.
    if (m_Depots.runEditorOfCurrentEntry(created)) {
        // The page stays: the user now picks the depot made (or another one).
        m_GoNextPage = false;
        return;
    }
    const QString shown = m_Ui.lnEditSpacePath->text();
    const QString folder = CSpaceCreator::withSlash(shown);
    const QString name = m_Ui.lnEditSpaceName->text();
    QString error;
    if (!CSpaceNameValidator::checkNonExistingSpacePath(folder + name, error, true)) {
        refuse(tr("%1\nBitte waehlen Sie einen anderen Namen").arg(error), m_Ui.lnEditSpaceName);
        return;
    }
    if (spaceNameAllreadyExists(name)) {
        refuse(tr("SpaceName schon vergeben"), m_Ui.lnEditSpaceName);
        return;
    }
    if (isInvalidFileName(name)) {
        refuse(tr("Ungueltiger Name fuer einen Space"), m_Ui.lnEditSpaceName);
        return;
    }
    // Tests the text as shown, without the added slash. In C++ source "\\" is a single backslash,
    // so \\server\share matches the third prefix and //server/share the first. The backslash forms
    // matter for the default folder, which is not converted as a chosen one is.
    for (const char *prefix : {"//", ".//", "\\", ".\\"}) {
        if (shown.startsWith(QLatin1String(prefix))) {
            refuse(tr("Der von Ihnen gewaehlte Pfad fuer den Space liegt auf einem Netzwerkpfad. Bitte "
                      "waehlen Sie "
                      "einen Pfad der lokal auf diesem Rechner liegt!"),
                m_Ui.pshBtnChoosePath);
            return;
        }
    }
    // Set before the signals, so that slots called directly already find goNextPage() true.
    m_GoNextPage = true;
    // The creation may add a name, so the next check has to fetch the list anew.
    m_SpaceNames.clear();
    CServerAccessKeyFile *key = m_Depots.selectedAccessKey();
    // Sent before onNextClicked, so that the receiver holds the data when the next step starts.
    // The last argument, inviting future devices, is true only if a password hash is stored for
    // the local user.
    emit giveDataToController(name, shown, key, m_Ui.chkBxInviteAllDevices->isChecked(),
        m_Depots.selectedVersionLimit(), !QV2GlobalData()->getLocalUserPasswordSHA256().isEmpty());
    emit onNextClicked();
}

void CSpaceCreateNew::onClearNewSpace()
{
    m_Ui.lnEditSpaceName->clear();
}

void CSpaceCreateNew::onCurrentIndexChangedSelectedDepot(int index)
{
    m_Depots.onActivated(index);
}

void CSpaceCreateNew::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        m_Ui.pshBtnClose->click();
    event->accept();
}

bool CSpaceCreateNew::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here, so the page itself does not handle the focus it was
    // given.
    if (watched == this && event->type() == QEvent::FocusIn) {
        m_Ui.lnEditSpaceName->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return CSpaceWizardPageBase::eventFilter(watched, event);
}
