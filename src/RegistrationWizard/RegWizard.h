#pragma once
// The account registration wizard the start-up shows while no local user exists: a new account
// (new-account page, verification that creates the account, e-mail confirmation, closing page) or
// this device in an existing account (login page with the lost-password procedure, verification
// that logs the device in, the replacement of an earlier registration of this device, e-mail
// confirmation, closing page). Every request to the registration server is the controller's.

#include "cwiz/CWiz.h"

#include <QString>

#include <memory>

class CRegController;
class INetworkAccess;
class RegWizardActivationPage;
class RegWizardConclusionPage;
class RegWizardInstallationCheckPage;
class RegWizardIntroPage;
class RegWizardQuitRegistrationPage;
class RegWizardRegisterExistPage;
class RegWizardRegisterNewPage;
class RegWizardVerifyRegisterNewPage;

class RegWizard : public CWiz
{
    Q_OBJECT

public:
    // The page ids.
    enum EPageId
    {
        eIntroPage = 0,
        eRegisterNewPage = 1,
        eInstallationCheckPage = 2,
        eRegisterExistPage = 3,
        eQuitPage = 4,
        eVerifyPage = 5,
        eActivationPage = 6,
        eConclusionPage = 7
    };
    // Result of exec() after Cancel, the window's close button or Escape.
    static constexpr int cCancelledResult = -1;

    // The proxy settings of the verify page go through `network`, which stays the caller's.
    explicit RegWizard(INetworkAccess &network);
    ~RegWizard() override;

    // Reads the setup file and shows the dialog; the caller then runs it modally.
    void startWizard();

    CRegController *controller() const { return m_RegController.get(); }
    QString sessionCookie() const { return m_SessionCookie; }
    INetworkAccess &network() const { return m_Network; }

    RegWizardIntroPage *introPage() const { return m_IntroPage.get(); }
    RegWizardRegisterNewPage *registerNewPage() const { return m_RegisterNewPage.get(); }
    RegWizardVerifyRegisterNewPage *verifyPage() const { return m_VerifyPage.get(); }
    RegWizardRegisterExistPage *registerExistPage() const { return m_RegisterExistPage.get(); }
    RegWizardActivationPage *activationPage() const { return m_ActivationPage.get(); }
    RegWizardConclusionPage *conclusionPage() const { return m_ConclusionPage.get(); }
    RegWizardInstallationCheckPage *installationCheckPage() const { return m_InstallationCheckPage.get(); }
    RegWizardQuitRegistrationPage *quitPage() const { return m_QuitPage.get(); }

    // A request to the registration server waits in a nested event loop, where the user can still
    // press Cancel or close the window. Pages hold one of these around every request: a cancel
    // that comes meanwhile is carried out once the last request has returned.
    class RequestScope
    {
    public:
        explicit RequestScope(RegWizard *wizard);
        ~RequestScope();
        RequestScope(const RequestScope &) = delete;
        RequestScope &operator=(const RequestScope &) = delete;

    private:
        RegWizard *m_Wizard;
    };
    bool requestRunning() const { return m_RunningRequests > 0; }
    // The dialog has ended: steps the pages had scheduled do nothing any more.
    bool isFinished() const { return m_Finished; }
    // The dialog has ended or a cancel waits to be carried out: pages start no further request.
    bool isEnding() const { return m_Finished || m_CancelPending || m_CancelQueued; }

    void done(int result) override;

    // Whether the program starts right after the wizard; only the conclusion page sets it.
    bool m_StartAfterRegistration = false;

protected:
    // The window's close button and Escape cancel the registration like the Cancel button, so
    // that no unconfirmed account is left behind for the next start.
    void reject() override;

private slots:
    void whatsThisHelp();
    void cancelRegistration();

private:
    INetworkAccess &m_Network;
    std::unique_ptr<CRegController> m_RegController;
    QString m_SessionCookie;
    std::unique_ptr<RegWizardIntroPage> m_IntroPage;
    std::unique_ptr<RegWizardRegisterNewPage> m_RegisterNewPage;
    std::unique_ptr<RegWizardVerifyRegisterNewPage> m_VerifyPage;
    std::unique_ptr<RegWizardRegisterExistPage> m_RegisterExistPage;
    std::unique_ptr<RegWizardActivationPage> m_ActivationPage;
    std::unique_ptr<RegWizardConclusionPage> m_ConclusionPage;
    std::unique_ptr<RegWizardInstallationCheckPage> m_InstallationCheckPage;
    std::unique_ptr<RegWizardQuitRegistrationPage> m_QuitPage;
    int m_RunningRequests = 0;
    bool m_CancelPending = false;
    bool m_CancelQueued = false;
    bool m_Cancelling = false;
    bool m_Finished = false;
};
