/*
 * Fills the about box and the two warnings that share one form. Each warning relabels that form's
 * buttons and connects them itself, so the caller reads the answer from the dialog result and the
 * check box's state, which is not stored here.
 */
#include "gui/dialogs/CDialogInfo.h"
#include "gui/dialogs/CDialogPlacement.h"

#include "IniFile/CGlobalData.h"
#include "threading/QVAssert.h"

CDialogInfo::CDialogInfo(QWidget *parent)
    : QDialog(parent, CDialogPlacement::cDialogFlags)
{
    m_Ui.setupUi(this);
    // Without global data the box still opens, with "xxx" and "LEER" in place of the values.
    const CGlobalData *data = QV2GlobalData();
    m_Ui.lblVersionText->setText(
        tr("Version %1").arg(data ? data->getProgramVersion() : QStringLiteral("xxx")));
    m_Ui.lblDistributor->setText(
        tr("Distributor %1").arg(data ? data->getDistributor() : QStringLiteral("LEER")));
}

CDialogInfo::~CDialogInfo() = default;

CDialogNoShowBase::CDialogNoShowBase(QWidget *parent)
    : QDialog(parent)
{
    m_Ui.setupUi(this);
}

CDialogNoShowBase::~CDialogNoShowBase() = default;

// The main text is read as HTML, so a literal "<" or "&" in it, say from a file name, has to be
// escaped by the caller.
void CDialogNoShowBase::setDlgText(const QString &line, const QString &text)
{
    m_Ui.lblNoShowContent->setVisible(!line.isEmpty());
    if (!line.isEmpty())
        m_Ui.lblNoShowContent->setText(line);
    m_Ui.txtEditNoShowContent->setHtml(text);
}

bool CDialogNoShowBase::dontShowAgainChecked() const
{
    return m_Ui.chkBoxDontShowAgain->isChecked();
}

// Runs on every showing, so a size the user gave the window is lost when it is shown again.
void CDialogNoShowBase::showEvent(QShowEvent *event)
{
    Q_UNUSED(event)
    resize(400, 200);
}

void CDialogNoShowBase::onClose() { }

CDialogStopSync::CDialogStopSync(QWidget *parent)
    : CDialogNoShowBase(parent)
{
    setWindowTitle(tr("Warnung"));
    m_Ui.pshBtnCancel->setText(tr("Anhalten"));
    m_Ui.pshBtnOK->setText(tr("Ignorieren"));
    m_Ui.txtEditNoShowContent->setReadOnly(true);
    // The form's cancel button is the one that accepts here; Escape and closing the window count
    // as "Ignorieren".
    bool connResult = connect(m_Ui.pshBtnCancel, &QPushButton::clicked, this, &QDialog::accept);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    connResult = connect(m_Ui.pshBtnOK, &QPushButton::clicked, this, &QDialog::reject);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    m_Ui.lblTextNoShow->setText(tr("Achtung! Synchronisationsproblem!"));
}

CDialogPathToLong::CDialogPathToLong(QWidget *parent)
    : CDialogNoShowBase(parent)
{
    // Escape can still reject the dialog, so its result may be 0 even with "OK" as the sole
    // button.
    m_Ui.pshBtnCancel->setVisible(false);
    m_Ui.pshBtnOK->setText(tr("OK"));
    m_Ui.lblTextNoShow->setText(tr("Achtung! Dateiname zu lang!"));
    m_Ui.txtEditNoShowContent->setReadOnly(true);
    setWindowTitle(tr("Warnung"));
    const bool connResult = connect(m_Ui.pshBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
}
