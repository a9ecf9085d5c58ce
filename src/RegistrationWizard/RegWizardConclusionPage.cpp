#include "RegWizardConclusionPage.h"

#include "RegWizard.h"

#include "threading/QVAssert.h"

RegWizardConclusionPage::RegWizardConclusionPage(RegWizard *wizard)
    : RegWizardPage(wizard)
{
    createPageWidget();
}

void RegWizardConclusionPage::createPageWidget()
{
    m_Form.setupUi(newPageWidget());
    m_Form.lblConclusionText->setText(
        tr("Sie haben die Quorvex Registrierung abgeschlossen, viel Spass mit Quorvex."));
    m_Form.lblConclusionText->setWordWrap(true);
    m_Form.ckBkStartQuorvex->setText(tr("Quorvex jetzt starten"));
    m_Form.ckBkStartQuorvex->setVisible(true);
    m_Form.ckBkStartQuorvex->setChecked(true);
    QV_REG_CONNECT(
        m_Form.ckBkStartQuorvex, &QCheckBox::stateChanged, this, &RegWizardConclusionPage::onStartQVChanged);
    m_IsFinalPage = true;
}

void RegWizardConclusionPage::initializePage()
{
    RegWizard *wiz = regWizard();
    setProgress(wiz->m_PageCount, wiz->m_PageCount);
    wiz->m_StartAfterRegistration = true;
    m_Form.ckBkStartQuorvex->setChecked(true);
}

void RegWizardConclusionPage::onStartQVChanged(int state)
{
    regWizard()->m_StartAfterRegistration = state == Qt::Checked;
}

RegWizardQuitRegistrationPage::RegWizardQuitRegistrationPage(RegWizard *wizard)
    : RegWizardPage(wizard)
{
    createPageWidget();
}

void RegWizardQuitRegistrationPage::createPageWidget()
{
    m_Form.setupUi(newPageWidget());
    m_Form.lblConclusionText->setText(tr("Die Quorvex Registrierung konnte nicht abgeschlossen werden."));
    m_Form.lblConclusionText->setWordWrap(true);
    m_Form.ckBkStartQuorvex->setVisible(false);
    m_Form.ckBkStartQuorvex->setChecked(false);
    regWizard()->m_StartAfterRegistration = false;
    m_IsFinalPage = true;
}
