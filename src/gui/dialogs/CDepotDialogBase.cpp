#include "gui/dialogs/CDepotDialogBase.h"

#include "gui/dialogs/CModalPrompt.h"

#include "IniFile/CFSFileNameValidation.h"
#include "IniFile/CGlobalData.h"
#include "threading/QVAssert.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDepotDialogBase::CDepotDialogBase(IDepotAccessKeys &keys, INetworkAccess &network, QWidget *parent)
    : QDialog(parent)
    , m_UserName(QV2GlobalData()->getLocalUserNameAtRegserver())
    , m_Keys(keys)
    , m_Network(network)
{
}

CDepotDialogBase::~CDepotDialogBase()
{
    IServerProbe::release(m_Probe);
}

void CDepotDialogBase::setControls(const SControls &controls)
{
    m_Controls = controls;
    // Server messages and names may be shown: never as markup.
    m_Controls.lblInfo->setTextFormat(Qt::PlainText);
    m_Controls.lblSubline->setTextFormat(Qt::PlainText);
    bool connectionResult
        = connect(m_Controls.pshBtnNext, &QPushButton::clicked, this, &CDepotDialogBase::onTest);
    connectionResult = connectionResult
        && connect(m_Controls.pshBtnClose, &QPushButton::clicked, this, &CDepotDialogBase::onAccept);
    connectionResult = connectionResult
        && connect(m_Controls.pshBtnDecline, &QPushButton::clicked, this, &CDepotDialogBase::onAbort);
    connectionResult = connectionResult
        && connect(m_Controls.chkBoxShowPassword, &QCheckBox::stateChanged, this,
            &CDepotDialogBase::onChangePasswordEcho);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    m_Controls.pshBtnDecline->show();
    m_Controls.pshBtnDecline->setEnabled(true);
    m_Controls.pshBtnNext->setDefault(true);
    m_Controls.pshBtnNext->setAutoDefault(true);
}

void CDepotDialogBase::resetControls()
{
    stopTimer();
    changeInputEnabledState(true);
    m_Controls.pshBtnNext->setEnabled(true);
    m_Controls.pshBtnNext->show();
    m_Controls.pshBtnClose->hide();
    m_Controls.pshBtnClose->setEnabled(false);
    m_Controls.frameInfo->hide();
    m_Controls.lblInfoIcon->setPixmap(m_Pixmaps.info);
    m_Controls.lblInfo->clear();
    m_Controls.lblInfoProgress->clear();
    m_Controls.lblInfoProgress->hide();
    m_Controls.lblSubline->setText(m_DepotName);
    m_Controls.chkBoxMakeDefault->setChecked(true);
    m_Controls.chkBoxShowPassword->setChecked(false);
    m_Controls.password->setEchoMode(QLineEdit::Password);
}

void CDepotDialogBase::displayError(const QString &text)
{
    changeInputEnabledState(true);
    m_Controls.frameInfo->show();
    m_Controls.lblInfo->setText(text);
    m_Controls.lblInfoIcon->setPixmap(m_Pixmaps.error);
    m_Controls.lblInfoProgress->clear();
    m_Controls.lblInfoProgress->hide();
    m_Controls.pshBtnNext->setEnabled(true);
    m_Controls.pshBtnNext->show();
}

void CDepotDialogBase::showSaved(const QString &text)
{
    m_Controls.lblInfoIcon->setPixmap(m_Pixmaps.ok);
    m_Controls.lblInfo->setText(text);
    // A login kept with a space (no key file) has no key file to back up or make the default.
    if (!m_SAKFilePath.isEmpty())
        DepotDialog::backupKeyFile(m_SAKFilePath);
    m_Controls.lblInfoProgress->clear();
    m_Controls.lblInfoProgress->hide();
    m_Controls.chkBoxMakeDefault->setEnabled(true);
    m_Controls.pshBtnNext->hide();
    m_Controls.pshBtnClose->show();
    m_Controls.pshBtnClose->setEnabled(true);
    m_Controls.pshBtnClose->setFocus(Qt::OtherFocusReason);
    m_Controls.pshBtnClose->setDefault(true);
    m_Controls.pshBtnClose->setAutoDefault(true);
    m_DepotSaved = true;
}

void CDepotDialogBase::startProgress()
{
    stopTimer();
    m_TimerID = startTimer(DepotDialog::cProgressInterval);
}

void CDepotDialogBase::stopTimer()
{
    if (m_TimerID > 0)
        killTimer(m_TimerID);
    m_TimerID = 0;
}

void CDepotDialogBase::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_TimerID)
        DepotDialog::advanceProgressDots(m_Controls.lblInfoProgress);
}

bool CDepotDialogBase::isValidDepotName() const
{
    return !CFSFileNameValidation::isInvalidPlatformIndependendFileName(m_DepotName);
}

bool CDepotDialogBase::pickFreeKeyFile(const QStringList &extensions)
{
    const QString folder = QV2GlobalData()->getLocalSAKFileFolder(true);
    const QString base = m_Controls.name->text();
    const auto taken = [&](const QString &name) {
        for (const QString &extension : extensions)
            if (QFile::exists(folder + name + extension))
                return true;
        return false;
    };
    const bool clash = taken(base);
    QString name = base;
    for (int n = 2; taken(name); ++n) {
        name = base + QStringLiteral("(%1)").arg(n);
        m_DepotName = name;
    }
    m_SAKFilePath = folder + name + extensions.value(0);
    return clash;
}

void CDepotDialogBase::stopWork()
{
    IServerProbe::release(m_Probe);
}

void CDepotDialogBase::onChangePasswordEcho(int state)
{
    m_Controls.password->setEchoMode(state == Qt::Checked ? QLineEdit::Normal : QLineEdit::Password);
}

void CDepotDialogBase::onAccept()
{
    if (!m_SAKFilePath.isEmpty())
        DepotDialog::applyDefaultDepot(m_Controls.chkBoxMakeDefault->isChecked(), m_SAKFilePath);
    accept();
}

void CDepotDialogBase::closeEvent(QCloseEvent *event)
{
    stopTimer();
    if (m_DepotSaved) {
        if (!m_SAKFilePath.isEmpty())
            DepotDialog::applyDefaultDepot(m_Controls.chkBoxMakeDefault->isChecked(), m_SAKFilePath);
        setResult(QDialog::Accepted);
    } else {
        setResult(QDialog::Rejected);
    }
    stopWork();
    event->accept();
}

void CDepotDialogBase::onAbort()
{
    stopWork();
    if (m_TimerID < 1)
        reject();
    else
        stopTimer();
    changeInputEnabledState(true);
    m_Controls.lblInfo->setText(tr("Error: aborted."));
    m_Controls.lblInfoIcon->setPixmap(m_Pixmaps.error);
    m_Controls.lblInfoProgress->clear();
    m_Controls.lblInfoProgress->hide();
    m_Controls.pshBtnNext->setEnabled(true);
    m_Controls.pshBtnNext->show();
    m_Controls.url->setFocus(Qt::OtherFocusReason);
}

void CDepotDialogBase::showEvent(QShowEvent *event)
{
    activateWindow();
    m_Controls.name->selectAll();
    m_Controls.name->setFocus(Qt::OtherFocusReason);
    QString label = m_Controls.urlLabel->text();
    if (label.endsWith(QLatin1Char('*'))) {
        label.chop(1);
        m_Controls.urlLabel->setText(label);
    }
    QDialog::showEvent(event);
}
