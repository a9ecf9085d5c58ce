#pragma once

#include "RegWizardPage.h"
#include "ui_RegWizardRegisterNewPage.h"

#include <QRegExpValidator>

// Page 1: the data of a new account. Wrong input is marked while it is typed, Next waits for
// complete input, and Next checks it once more; the values leave through the wizard's fields.
class RegWizardRegisterNewPage : public RegWizardPage
{
    Q_OBJECT

public:
    explicit RegWizardRegisterNewPage(RegWizard *wizard);

    int nextId() const override;
    bool isComplete() const override;
    void initializePage() override;
    bool validatePage() override;

    // The invite code of the file "INVITECODE" in the working directory, in lower case.
    QString getInviteCode() const;
    // The code of an invite-code file: up to its first zero byte, trimmed, in lower case.
    static QString readInviteCode(const QString &fileName);
    // Locks user name and password after a successful Next.
    bool validatePass();
    QString getRandomText(int length) const;
    // The user name, e-mail address and passwords again from the controller, with the enabling rule
    // of an entry (the verification page calls it after a refused account request).
    void reloadFromController();

    Ui_RegWizardRegisterNewPage &form() { return m_Form; }

protected slots:
    void onUsernameChanged(const QString &text);
    void onPasswordChanged(const QString &text);
    void onPasswordValidationChanged(const QString &text);
    void onEmailChanged(const QString &text);

private:
    void createPageWidget();
    bool isEmail(const QString &text) const;

    Ui_RegWizardRegisterNewPage m_Form;
    QRegExpValidator m_UserNameValidator;
    QRegExpValidator m_PasswordValidator;
    QRegExpValidator m_EmailValidator;
};
