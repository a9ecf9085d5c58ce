#pragma once

#include "RegWizardPage.h"
#include "ui_RegWizardInstallationCheckPage.h"

// Page 2, a commit page: the login found an earlier registration of this device; the user lets
// the program replace it (activation page next) or stops (quit page).
class RegWizardInstallationCheckPage : public RegWizardPage
{
    Q_OBJECT

public:
    explicit RegWizardInstallationCheckPage(RegWizard *wizard);

    void initializePage() override;
    // With the box checked, registers this device anew (once per press of Next).
    int nextId() const override;

    Ui_RegWizardInstallationCheckPage &form() { return m_Form; }

private:
    void createPageWidget();

    Ui_RegWizardInstallationCheckPage m_Form;
};
