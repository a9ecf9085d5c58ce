#include "gui/dialogs/CDialogInfo.h"

#include "IniFile/CGlobalData.h"
#include "threading/QVAssert.h"

namespace {

void setWarningText(Ui_DialogNoShow &ui, const QString &line, const QString &text)
{
    ui.lblNoShowContent->setVisible(!line.isEmpty());
    if (!line.isEmpty())
        ui.lblNoShowContent->setText(line);
    ui.txtEditNoShowContent->setHtml(text);
}

} // namespace

CDialogInfo::CDialogInfo(QWidget *parent)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowSystemMenuHint)
{
    m_Ui.setupUi(this);
    const CGlobalData *data = QV2GlobalData();
    m_Ui.lblVersionText->setText(tr("Version %1").arg(data ? data->getProgramVersion() : QStringLiteral("xxx")));
    m_Ui.lblDistributor->setText(tr("Distributor %1").arg(data ? data->getDistributor() : QStringLiteral("LEER")));
}

CDialogInfo::~CDialogInfo() = default;

CDialogStopSync::CDialogStopSync(QWidget *parent)
    : QDialog(parent)
{
    m_Ui.setupUi(this);
    setWindowTitle(tr("Warnung"));
    m_Ui.pshBtnCancel->setText(tr("Anhalten"));
    m_Ui.pshBtnOK->setText(tr("Ignorieren"));
    m_Ui.txtEditNoShowContent->setReadOnly(true);
    bool connResult = connect(m_Ui.pshBtnCancel, &QPushButton::clicked, this, &QDialog::accept);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    connResult = connect(m_Ui.pshBtnOK, &QPushButton::clicked, this, &QDialog::reject);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    m_Ui.lblTextNoShow->setText(tr("Achtung! Synchronisationsproblem!"));
}

CDialogStopSync::~CDialogStopSync() = default;

void CDialogStopSync::setDlgText(const QString &line, const QString &text)
{
    setWarningText(m_Ui, line, text);
}

bool CDialogStopSync::dontShowAgainChecked() const
{
    return m_Ui.chkBoxDontShowAgain->isChecked();
}

void CDialogStopSync::showEvent(QShowEvent *event)
{
    Q_UNUSED(event)
    resize(400, 200);
}

void CDialogStopSync::onClose()
{
}

CDialogPathToLong::CDialogPathToLong(QWidget *parent)
    : QDialog(parent)
{
    m_Ui.setupUi(this);
    m_Ui.pshBtnCancel->setVisible(false);
    m_Ui.pshBtnOK->setText(tr("OK"));
    m_Ui.lblTextNoShow->setText(tr("Achtung! Dateiname zu lang!"));
    m_Ui.txtEditNoShowContent->setReadOnly(true);
    setWindowTitle(tr("Warnung"));
    const bool connResult = connect(m_Ui.pshBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
}

CDialogPathToLong::~CDialogPathToLong() = default;

void CDialogPathToLong::setDlgText(const QString &line, const QString &text)
{
    setWarningText(m_Ui, line, text);
}

bool CDialogPathToLong::dontShowAgainChecked() const
{
    return m_Ui.chkBoxDontShowAgain->isChecked();
}

void CDialogPathToLong::showEvent(QShowEvent *event)
{
    Q_UNUSED(event)
    resize(400, 200);
}

void CDialogPathToLong::onClose()
{
}
