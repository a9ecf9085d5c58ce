#pragma once

#include "RegWizardPage.h"
#include "ui_RegWizardRegisterExistPage.h"

#include <QRegExpValidator>

// Page 3: login with an existing account. For a forgotten password the page switches to a
// lost-password layout: the controller has the server mail a temporary password, and the user
// types it with a new password. The values leave through the wizard's fields.
class RegWizardRegisterExistPage : public RegWizardPage
{
    Q_OBJECT

public:
    explicit RegWizardRegisterExistPage(RegWizard *wizard);

    void initializePage() override;
    void cleanupPage() override;
    bool isComplete() const override;
    // Hands user name, password and temporary password to the fields the verification page reads.
    int nextId() const override;

    // The lost-password layout (true) or the login layout.
    void setPageLayout(bool passwordLost);
    // Asks the server to mail a temporary password; the controller's result.
    int passwordSent();
    bool passwordLostMode() const { return m_PasswordLostMode; }

    Ui_RegWizardRegisterExistPage &form() { return m_Form; }

private slots:
    void pBtnPassLostCLicked();
    void eMailChanged(QString text);
    void onPasswordChanged(const QString &text);
    void onPasswordValidationChanged(const QString &text);

private:
    void createPageWidget();
    QList<QWidget *> lostPasswordWidgets() const;

    Ui_RegWizardRegisterExistPage m_Form;
    QRegExpValidator m_UserNameValidator;
    QRegExpValidator m_PasswordValidator;
    QRegExpValidator m_NewPasswordValidator;
    QRegExpValidator m_EmailValidator;
    bool m_PasswordLostMode = false;
};
