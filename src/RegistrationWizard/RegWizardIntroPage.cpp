#include "RegWizardIntroPage.h"

#include "CRegController.h"
#include "RegWizard.h"

RegWizardIntroPage::RegWizardIntroPage(RegWizard *wizard)
    : RegWizardPage(wizard)
{
    createPageWidget();
}

void RegWizardIntroPage::createPageWidget()
{
    m_Form.setupUi(newPageWidget());
    m_Form.lblTop->setText(tr("Dieser Wizard wird Ihnen dabei helfen sich bei Quorvex zu registrieren."));
    m_Form.lblTop->setWordWrap(true);
    m_Form.rBtnNewAccount->setChecked(true);
    m_Form.rBtnNewAccount->setText(tr("Einen neuen Quorvex Account erstellen"));
    m_Form.rBtnNewAccount->setWhatsThis(
        tr("Waehlen Sie diese  Option aus, wenn Sie eine neue Quorvex Registrierung erstellen wollen."));
    m_Form.rBtnExistingAccount->setText(tr("Einen vorhandenen Quorvex Account benutzen"));
    m_Form.rBtnExistingAccount->setWhatsThis(
        tr("Waehlen Sie diese Option aus, wenn Sie eine vorhandene Quorvex Registrierung benutzen wollen."));
    m_Form.lblNewText->setText(
        tr("Waehlen Sie diese  Option aus, wenn Sie einen neuen Quorvex Account erstellen wollen."));
    m_Form.lblNewText->setWordWrap(true);
    m_Form.lblExistingText->setText(
        tr("Waehlen Sie diese Option aus, wenn Sie bereits bei Quorvex einen Account besitzen."));
    m_Form.lblExistingText->setWordWrap(true);
}

void RegWizardIntroPage::initializePage()
{
    setProgress(1, 5);
}

int RegWizardIntroPage::nextId() const
{
    controller()->resetFields();
    const bool newAccount = m_Form.rBtnNewAccount->isChecked();
    controller()->setIsNewRegistration(newAccount);
    return newAccount ? RegWizard::eRegisterNewPage : RegWizard::eRegisterExistPage;
}
