#pragma once

#include "RegWizardPage.h"
#include "ui_RegWizardActivationPage.h"

#include <QTimer>

// Page 6: the e-mail confirmation of the account. On entry the controller has the server send the
// confirmation e-mail (a few attempts, a second apart, by timer); Next asks the server whether
// the link in it was clicked and, once it was, fetches the depot, account information and media.
class RegWizardActivationPage : public RegWizardPage
{
    Q_OBJECT

public:
    // Attempts of the confirmation e-mail on entry, and the pause between two of them.
    static constexpr int cMailAttempts = 4;
    static constexpr int cMailRetryMs = 1000;

    explicit RegWizardActivationPage(RegWizard *wizard);

    void initializePage() override;
    void cleanupPage() override;
    // Not while the confirmation e-mail is being requested.
    bool isComplete() const override;
    // 7 once the server reports the confirmation, else this page again.
    int nextId() const override;
    bool checkLinkClicked() const;
    bool sendingActivationMail() const { return m_SendingMail; }

    Ui_RegWizardActivationPage &form() { return m_Form; }

private slots:
    void setActivated(bool ok);
    void onCheckKey(QString key);
    void onSendActivationAgain();
    void requestActivationMail();

private:
    void createPageWidget();
    void setRequestButtonsEnabled(bool enabled) const;

    Ui_RegWizardActivationPage m_Form;
    QTimer m_MailTimer;
    int m_MailAttempts = 0;
    bool m_SendingMail = false;
};
