#include "RegWizardInstallationCheckPage.h"

#include "CRegController.h"
#include "RegWizard.h"

RegWizardInstallationCheckPage::RegWizardInstallationCheckPage(RegWizard *wizard)
    : RegWizardPage(wizard)
{
    createPageWidget();
}

void RegWizardInstallationCheckPage::createPageWidget()
{
    m_Form.setupUi(newPageWidget());
    m_Form.bottomLabel->setText(tr("Es ist eine vorhandene Quorvex Installation auf diesem Device entdeckt "
                                   "worden! <br><br>Es kann immer nur "
                                   "eine Quorvex Installation pro Device vorgenommen werden, um Quorvex "
                                   "erneut zu Installieren wird Ihere "
                                   "vorhandene Installation Deaktiviert.<br>"));
    m_Form.bottomLabel->setWordWrap(true);
    m_Form.agreeCheckBox->setText(tr("Deaktivieren der vorhandenen Installation."));
    m_Form.agreeCheckBox->setWhatsThis(tr("Wenn Sie dieses Deaktivieren ist eine erneute Installation von "
                                          "Quorvex auf diesem Device nicht moeglich!"));
    m_Form.agreeCheckBox->setChecked(true);
    m_IsCommitPage = true;
}

void RegWizardInstallationCheckPage::initializePage()
{
    setProgress(4);
}

int RegWizardInstallationCheckPage::nextId() const
{
    if (!m_Form.agreeCheckBox->isChecked())
        return RegWizard::eQuitPage;
    if (controller()->activationAllreadyExists()) {
        RegWizard::RequestScope scope(regWizard());
        controller()->getNewDeviceRegistration();
    }
    return RegWizard::eActivationPage;
}
