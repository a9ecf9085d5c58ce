#pragma once

#include "RegWizardPage.h"
#include "ui_RegWizardIntroPage.h"

// Page 0: a new account or an existing one.
class RegWizardIntroPage : public RegWizardPage
{
    Q_OBJECT

public:
    explicit RegWizardIntroPage(RegWizard *wizard);

    void initializePage() override;
    // Starts the account data afresh and chooses the path.
    int nextId() const override;

    Ui_RegWizardIntroPage &form() { return m_Form; }

private:
    void createPageWidget();

    Ui_RegWizardIntroPage m_Form;
};
