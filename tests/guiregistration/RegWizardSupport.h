#pragma once

// Driving the registration wizard offscreen against the scripted registration client: a friendly
// server script, the modal seam's answers recorded, and the user's steps through the pages.

#include "RegScriptSupport.h"
#include "TestSupport.h"

#include <QObject>

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;
class RegWizard;

namespace RegWizardTest {

extern const QString cUser;
extern const QString cPassword;
extern const QString cEmail;

// Every controller built from now on gets a new scripted client with the friendly script;
// `*client` points at the last one made (it goes with its wizard). clearClients() brings the
// program's client back.
void useScriptedClients(CScriptedRegClient **client);
void clearClients();
// A server that accepts everything: the account requests succeed with device 4711, the
// confirmation e-mail goes out and is confirmed, the depot key, information and media come.
void scriptFriendlyServer(CScriptedRegClient &client);
QString appFile(const char *name);
// The digest text the server gets for a password.
QString md5Hex(const QString &password);

// What the modal seam was asked while it is installed: message boxes (answered OK), addresses
// for the browser (taken) and dialogs run modally (rejected).
struct SModalRecord
{
    struct SBox
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    QList<SBox> boxes;
    QList<QUrl> urls;
    int dialogs = 0;
    void install();
};

// A new wizard, started (setup file read, shown) as the start-up starts it.
std::unique_ptr<RegWizard> startedWizard();

// The user's steps. Each returns false (with a test failure logged) when the wizard is not
// where the step expects it.
void typeInto(QWidget *widget, const QString &text);
bool pressNext(RegWizard &wizard);
bool pressPrev(RegWizard &wizard);
void pressCancel(RegWizard &wizard);
// The new-account page filled with the test account.
void fillNewAccount(RegWizard &wizard, const QString &user = cUser);
void fillLogin(RegWizard &wizard, const QString &user = cUser, const QString &password = cPassword);
// Waits until the verification page's checks have stopped (timers, no fixed sleep).
bool waitForChecks(RegWizard &wizard);
// Waits until the activation page has its confirmation e-mail requested.
bool waitForActivationMail(RegWizard &wizard);
// From the intro page through the verification page of the new path (the checks done).
bool reachVerification(RegWizard &wizard, bool newAccount);
// The new path up to the activation page.
bool reachActivation(RegWizard &wizard);

// Where a test ends the wizard early, and how.
enum EStage
{
    eAtIntro,
    eAtNewAccount,
    eAtExistingAccount,
    eVerifyWaiting,
    eVerifyRefused,
    eVerifyRegistered,
    eAtDeviceCheck,
    eAtActivation,
    eAtConclusion,
    eAtQuit
};
enum EHow
{
    eCancelButton,
    eCloseWindow,
    eEscape
};
// From a new wizard to the stage, the client scripted on the way.
bool reachStage(RegWizard &wizard, CScriptedRegClient &client, EStage stage);
void endWizard(RegWizard &wizard, EHow how);

// The base of the wizard tests: the user folder in a temporary folder, a scripted client for
// every wizard (`m_Client`, the last one made) and the modal seam recorded for each test.
class CRegWizardTest : public QObject
{
    Q_OBJECT

protected:
    bool reachStage(RegWizard &wizard, EStage stage)
    {
        return RegWizardTest::reachStage(wizard, *m_Client, stage);
    }

    TestSupport::TempDir m_Dir;
    CScriptedRegClient *m_Client = nullptr;
    SModalRecord m_Modal;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
};

} // namespace RegWizardTest
