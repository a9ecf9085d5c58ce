#pragma once

#include "RegWizardPage.h"
#include "ui_RegWizardVerifyRegisterNewPage.h"

#include <QRegExpValidator>

class QLabel;
class QTimerEvent;

// Page 5, a commit page: about a second after it is shown it checks the internet connection and
// the registration server and then creates the account (new path, reached from page 1) or logs
// this device in (existing path, from page 3), each with its result line; a failed check stops
// the sequence with a message and a retry. The steps follow each other through timers, so the
// window keeps painting between them and nothing waits in the GUI thread.
class RegWizardVerifyRegisterNewPage : public RegWizardPage
{
    Q_OBJECT

public:
    RegWizardVerifyRegisterNewPage(RegWizard *wizard, QString sessionCookie);

    void initializePage() override;
    void cleanupPage() override;
    bool isComplete() const override;
    int nextId() const override;

    // A check sequence is under way (running a check or waiting for its next step).
    bool sequenceRunning() const { return m_SequenceRunning; }
    // The account request stored an account in this run: there is no way back any more, so that
    // going back and forward never sends the account request again.
    bool accountStored() const { return m_AccountStored; }

    Ui_RegWizardVerifyRegisterNewPage &form() { return m_Form; }

protected:
    void timerEvent(QTimerEvent *event) override;

protected slots:
    void onShowProxyPanel();
    void onUsernameChanged(const QString &text);

private slots:
    void retryInternet();
    void retryQVNetwork();
    void retryUsername();

private:
    enum class EStep
    {
        eNone,
        eServer,
        eAccount
    };

    void createPageWidget();
    // The sequence of the path the page was reached from.
    void startSequenceOfPath();
    void startRegistrationCheck();
    void startReRegistrationCheck();
    // The internet check now, the server check after the pause, then the account request.
    void beginSequence(int pauseMs);
    void scheduleStep(EStep step, int delayMs);
    void runStep(EStep step);
    void finishSequence(bool ok);
    void stopTimers();
    void enablePrev();
    bool newPath() const;

    // One connection check: its status line pending, the request, its outcome shown.
    bool connectionCheck(QLabel &status, void (RegWizardVerifyRegisterNewPage::*retry)(),
        bool (CRegController::*request)(), void (RegWizardVerifyRegisterNewPage::*showOutcome)(bool));
    bool checkInternet();
    bool checkQVNetwork();
    bool checkUserName();
    bool checkUserPassword();
    void showCheckUserName();
    void showPending(QLabel &label);
    void showResult(QLabel &label, bool ok);
    void showResultInternet(bool ok);
    void showResultQVNetwork(bool ok);
    void showResultUserName(int code, const QString &url);
    void showResultUserPassword(int code, const QString &url);
    void showMessage(const QString &text);
    void showOutdatedVersion(const QString &url);
    void showUnexpected(int code);
    // The retry button runs `retry` from now on.
    void wireRetry(void (RegWizardVerifyRegisterNewPage::*retry)());

    Ui_RegWizardVerifyRegisterNewPage m_Form;
    QRegExpValidator m_UserNameValidator;
    QString m_SessionCookie;
    int m_EntryTimer = 0;
    int m_StepTimer = 0;
    EStep m_NextStep = EStep::eNone;
    bool m_SequenceRunning = false;
    bool m_AccountStored = false;
};
