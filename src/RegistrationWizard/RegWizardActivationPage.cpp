#include "RegWizardActivationPage.h"

#include "CRegController.h"
#include "RegWizard.h"

#include "gui/dialogs/CModalPrompt.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

RegWizardActivationPage::RegWizardActivationPage(RegWizard *wizard)
    : RegWizardPage(wizard)
{
    m_MailTimer.setSingleShot(true);
    QV_REG_CONNECT(&m_MailTimer, &QTimer::timeout, this, &RegWizardActivationPage::requestActivationMail);
    createPageWidget();
}

void RegWizardActivationPage::createPageWidget()
{
    m_Form.setupUi(newPageWidget());
    m_Form.lblTextTop->setText(tr("Ihnen wurde eine Aktivierungsemail geschickt"));
    m_Form.lblTextResend->setText(
        tr("Sollte die EMail bei Ihnen nicht angekommen sein druecken Sie bitte auf den "
           "'EMail erneut senden' Button."));
    m_Form.lblTextResend->setWordWrap(true);
    m_Form.lblTextResend->setScaledContents(false);
    QV_REG_CONNECT(
        m_Form.pshBtnKeyFile, &QPushButton::clicked, this, &RegWizardActivationPage::onSendActivationAgain);
}

void RegWizardActivationPage::initializePage()
{
    RegWizard *wiz = regWizard();
    setProgress(wiz->m_PageCount - 1, wiz->m_PageCount);
    m_Form.pshBtnDoubleNext->disconnect();
    QV_REG_CONNECT(m_Form.pshBtnDoubleNext, &QPushButton::clicked, wiz, &CWiz::next);
    const QString email = wiz->field(QStringLiteral("evaluate.Email")).toString();
    if (!email.isEmpty()) {
        m_Form.lblTextTop->setText(
            tr("Ihre Aktivierung wurde an <b> %1 </b> geschickt. ").arg(email.toHtmlEscaped()));
        m_Form.pshBtnKeyFile->setText(tr("Activation-Link erneut senden an: %1").arg(email));
    } else {
        m_Form.lblTextTop->setText(tr("Ihnen wurde eine Aktivierungsemail geschickt"));
        m_Form.pshBtnKeyFile->setText(tr("Activation-Link erneut an Ihre registrierte EMail-Adresse senden"));
    }
    m_Form.lblTextBottom->setText(
        tr("Sie muessen Quorvex aktivieren um Ihre Indentitaet zu gewaehrleisten. Dies geschieht in dem Sie "
           "auf den "
           "Bestaetigungs-Link klicken welchen Sie per Email erhalten haben. Klicken Sie anschliessend auf "
           "'Weiter'."));
    QV_LOG_DEBUG << "activation page";
    // The first attempt runs once the page is painted; Next waits for the attempts.
    m_MailAttempts = 0;
    m_SendingMail = true;
    setRequestButtonsEnabled(false);
    m_MailTimer.start(0);
}

void RegWizardActivationPage::requestActivationMail()
{
    if (regWizard()->isEnding() || wizard()->m_CurrentId != RegWizard::eActivationPage) {
        m_SendingMail = false;
        return;
    }
    ++m_MailAttempts;
    bool sent = false;
    {
        RegWizard::RequestScope scope(regWizard());
        sent = controller()->getActivationMail();
    }
    if (!sent && m_MailAttempts < cMailAttempts && !regWizard()->isEnding()) {
        m_MailTimer.start(cMailRetryMs);
        return;
    }
    // A failure of every attempt is not shown: the resend button stays.
    m_SendingMail = false;
    setRequestButtonsEnabled(true);
    wizard()->checkComplete();
}

void RegWizardActivationPage::setRequestButtonsEnabled(bool enabled) const
{
    m_Form.pshBtnDoubleNext->setEnabled(enabled);
    m_Form.pshBtnKeyFile->setEnabled(enabled);
}

void RegWizardActivationPage::cleanupPage()
{
    m_MailTimer.stop();
    m_SendingMail = false;
    controller()->resetCountCallNextIdOnActivation();
}

bool RegWizardActivationPage::isComplete() const
{
    return !m_SendingMail;
}

int RegWizardActivationPage::nextId() const
{
    return checkLinkClicked() ? RegWizard::eConclusionPage : RegWizard::eActivationPage;
}

bool RegWizardActivationPage::checkLinkClicked() const
{
    CWiz *wiz = wizard();
    wiz->enableButton(CWiz::Next, false);
    m_Form.pshBtnDoubleNext->setEnabled(false);
    bool confirmed = false;
    {
        RegWizard::RequestScope scope(regWizard());
        confirmed = !controller()->isActivatedbyLink();
        if (confirmed) {
            controller()->getDepot();
            controller()->getInfo();
            controller()->getMediaUpdate();
        }
    }
    // Prev stays as it is: after the commit page before this one it would only lead back here
    // and send the confirmation e-mail again.
    if (!confirmed && !regWizard()->isEnding()) {
        CModalPrompt::message(QMessageBox::Warning, nullptr, tr("Aktvierung noch nicht erfolgt"),
            tr("Ihre Aktvierung ist noch nicht erfolgt. Bitte klicken Sie auf den Bestaetigungslink in der "
               "zugesandten Email."));
    }
    wiz->enableButton(CWiz::Next, true);
    m_Form.pshBtnDoubleNext->setEnabled(true);
    return confirmed;
}

void RegWizardActivationPage::onCheckKey(QString key)
{
    key = key.trimmed();
    if (key.length() != 32)
        return;
    bool ok = false;
    {
        RegWizard::RequestScope scope(regWizard());
        ok = controller()->activateQV(key);
    }
    setActivated(ok);
}

void RegWizardActivationPage::setActivated(bool ok)
{
    if (ok) {
        m_Form.lblTextBottom->setText(tr("Die Aktivierung wurde durchgefuehrt. Bitte druecken Sie ")
            + QStringLiteral("\"") + tr("Weiter >>") + QStringLiteral("\"")
            + tr(" um die Registrierung ab zu schliessen."));
        m_Form.pshBtnKeyFile->setEnabled(false);
    } else {
        m_Form.lblTextBottom->setText(tr("Die Aktivierung wurde noch nicht durchgefuehrt. Bitte aktivieren "
                                         "Sie Ihre Installation indem Sie auf "
                                         "den Bestaetigungslink in der zugesandten Email klicken."));
        m_Form.pshBtnKeyFile->setEnabled(true);
    }
    wizard()->checkComplete();
}

void RegWizardActivationPage::onSendActivationAgain()
{
    CWiz *wiz = wizard();
    wiz->enableButton(CWiz::Next, false);
    m_Form.pshBtnDoubleNext->setEnabled(false);
    {
        RegWizard::RequestScope scope(regWizard());
        controller()->onSendActivationAgain();
    }
    wiz->enableButton(CWiz::Next, true);
    m_Form.pshBtnDoubleNext->setEnabled(true);
}
