#pragma once

#include "RegWizardPage.h"
#include "ui_RegWizardConclusionPage.h"

// Page 7, a final page: the registration is done; the box decides whether the program starts
// right after the wizard.
class RegWizardConclusionPage : public RegWizardPage
{
    Q_OBJECT

public:
    explicit RegWizardConclusionPage(RegWizard *wizard);

    void initializePage() override;
    int nextId() const override { return -1; }

    Ui_RegWizardConclusionPage &form() { return m_Form; }

protected slots:
    void onStartQVChanged(int state);

private:
    void createPageWidget();

    Ui_RegWizardConclusionPage m_Form;
};

// Page 4, a final page: the registration was not completed; the program does not start.
class RegWizardQuitRegistrationPage : public RegWizardPage
{
    Q_OBJECT

public:
    explicit RegWizardQuitRegistrationPage(RegWizard *wizard);

    int nextId() const override { return -1; }

    Ui_RegWizardConclusionPage &form() { return m_Form; }

private:
    void createPageWidget();

    Ui_RegWizardConclusionPage m_Form;
};
