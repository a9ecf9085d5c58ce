// The registration wizard offscreen against the scripted registration client, from the
// verification page on: the login's result codes, the device check, the lost password, the
// e-mail confirmation, the closing pages, the pauses as timers, and no password shown or logged.

#include "RegServerSupport.h"
#include "RegWizardSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "RegistrationWizard/CRegController.h"
#include "RegistrationWizard/RegWizard.h"
#include "RegistrationWizard/RegWizardActivationPage.h"
#include "RegistrationWizard/RegWizardConclusionPage.h"
#include "RegistrationWizard/RegWizardInstallationCheckPage.h"
#include "RegistrationWizard/RegWizardIntroPage.h"
#include "RegistrationWizard/RegWizardRegisterExistPage.h"
#include "RegistrationWizard/RegWizardRegisterNewPage.h"
#include "RegistrationWizard/RegWizardVerifyRegisterNewPage.h"
#include "gui/dialogs/CModalPrompt.h"

#include <QTimer>
#include <QtTest>

using namespace RegWizardTest;

// Walks the registration wizard through its later pages while a scripted client stands in for the
// server and records each request. Each test sets answers or hooks on m_Client before the step
// that triggers the request, moves on with pressNext or a reach helper, and then compares recorded
// commands, widget states and the global user name. Checks and e-mail requests run from timers, so
// a wait helper has to come before their results are read. Where a test compares the commands of
// one step only, it calls clearCalls just before that step. Message boxes end up in m_Modal.
class TstRegWizardPaths : public CRegWizardTest
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test and takes a slot with the suffix _data as the row
    // provider of the slot without it. The two names must therefore change together, or the QFETCH
    // calls find no columns.
    void existingAccountResults_data();
    void existingAccountResults();
    void deviceCheck_data();
    void deviceCheck();
    void lostPassword_data();
    void lostPassword();
    void activationConfirmed();
    void activationMailAttempts();
    void activationResend();
    void activationWithCode();
    void conclusionStartFlag();
    void checksRunFromTheEventLoop();
    void passwordsNeverShownOrLogged();
};

// nextPage holds the page that Next must lead to, or -1 when the login has to fail. The test
// derives success from nextPage >= 0, so a new failure row needs a negative value here.
void TstRegWizardPaths::existingAccountResults_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("nextPage");
    const QString done
        = QStringLiteral("Alle Tests sind erfolgreich durchlaufen worden. Bitte druecken Sie weiter.");
    QTest::newRow("0 logged in") << 0 << done << int(RegWizard::eActivationPage);
    // A device that is already registered is no failure on the verification page: -7 shows the
    // same success text as 0 and differs only in the page that follows.
    QTest::newRow("-7 device registered") << -7 << done << int(RegWizard::eInstallationCheckPage);
    QTest::newRow("-3 wrong password")
        << -3
        << QStringLiteral(
               "Das Passwort fuer diesen Usernamen ist falsch. Bitte gehen sie zurueck und geben Sie "
               "erneut Ihr Password ein.")
        << -1;
    QTest::newRow("-2 unknown user")
        << -2
        << QStringLiteral(
               "Unbekannter bzw. nicht registrierter Username. Bitte gehen sie zurueck und geben Sie "
               "erneut Ihren Usernamen ein.")
        << -1;
    QTest::newRow("-11 version too old")
        << -11
        << QStringLiteral(
               "Ihre Quorvex-Version ist veraltet. Bitte verwenden Sie fuer die Installation eine neuere "
               "Quorvex-Version.")
        << -1;
    // Code 1 is never scripted as a result code. The test turns it into an empty answer, and 1 is
    // the number the wizard itself must then show at the end of its message.
    QTest::newRow("1 unreadable answer")
        << 1
        << QStringLiteral("Es ist ein unerwarteter Fehler aufgetreten! Bitte wenden "
                          "Sie sich an den Quorvex Support. ErrorCode: 1")
        << -1;
}

// Logs in with an existing account and checks, for one result code, the request sent, the text
// shown and which way the user can go on. The success rows end after Next, the failure rows after
// Prev.
void TstRegWizardPaths::existingAccountResults()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(int, nextPage);
    auto wizard = startedWizard();
    // The answer has to be in place before the verification page opens, because that page starts
    // the checks by itself. For code 1 the script returns an empty string instead of an account
    // answer.
    m_Client->setAnswer(QStringLiteral("connect"), code == 1 ? QString() : RegScript::accountAnswer(code));
    wizard->introPage()->form().rBtnExistingAccount->setChecked(true);
    QVERIFY(pressNext(*wizard));
    Ui_RegWizardRegisterExistPage &existForm = wizard->registerExistPage()->form();
    QCOMPARE(existForm.lnEditPassword->echoMode(), QLineEdit::Password);
    QVERIFY(!wizard->navButtonById(CWiz::Next)->isEnabled());
    typeInto(existForm.lnEditUsername, cUser);
    typeInto(existForm.lnEditPassword, QStringLiteral("abcd"));
    QVERIFY(!wizard->navButtonById(CWiz::Next)->isEnabled());
    // typeInto adds to what the field holds, so the rejected "abcd" must be cleared first.
    // Otherwise the field would hold "abcd" followed by cPassword, and the hash compared below
    // would not match.
    existForm.lnEditPassword->clear();
    typeInto(existForm.lnEditPassword, cPassword);
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());
    QVERIFY(pressNext(*wizard));
    QCOMPARE(wizard->form().lblPage->text(), QStringLiteral("Page 3 of 6"));
    QVERIFY(waitForChecks(*wizard));

    Ui_RegWizardVerifyRegisterNewPage &form = wizard->verifyPage()->form();
    // The whole list is compared, so a repeated or additional request fails the test as well as a
    // missing one. The login comes last, after the checks of the connection and the server.
    QCOMPARE(m_Client->commands(),
        (QStringList {QStringLiteral("ping"), QStringLiteral("checkRegServer"), QStringLiteral("connect")}));
    // A plain login leaves the second text empty, the place where the lost password path sends the
    // temporary password. The flag stays false until the user agrees to replace a registration,
    // and the password travels only as its MD5 hex string.
    const CScriptedRegClient::SCall sent = m_Client->last(QStringLiteral("connect"));
    QCOMPARE(sent.texts.at(0), cUser);
    QVERIFY(sent.texts.at(1).isEmpty());
    QVERIFY(!sent.flag);
    QCOMPARE(sent.passwordHex, md5Hex(cPassword));
    QCOMPARE(form.lblUsernameExistText->text(), message);
    const bool ok = nextPage >= 0;
    QCOMPARE(form.lblUsernameStatus->text(),
        ok ? QStringLiteral("Erfolgreich") : QStringLiteral("Fehlgeschlagen"));
    // No retry on this path: the message asks to go back.
    QVERIFY(!form.pshButtonCheckAgain->isVisibleTo(wizard->verifyPage()->pageWidget()));
    QCOMPARE(wizard->navButtonById(CWiz::Next)->isEnabled(), ok);
    // The user name is stored at code 0 only. At -7 the page reports success, yet the name must
    // stay empty because the user has not agreed to the replacement yet.
    QCOMPARE(QV2GlobalData()->getLocalUserName().isEmpty(), code != 0);
    if (ok) {
        // After code 0 Prev is already locked on the verification page, while at -7 the user may
        // still go back. Once Next is pressed, Prev is locked in both cases.
        QCOMPARE(wizard->navButtonById(CWiz::Prev)->isEnabled(), code != 0);
        QVERIFY(pressNext(*wizard));
        QCOMPARE(wizard->currentId(), nextPage);
        QVERIFY(!wizard->navButtonById(CWiz::Prev)->isEnabled());
        return;
    }
    // Prev returns to the login page, which keeps what was typed.
    QVERIFY(pressPrev(*wizard));
    QCOMPARE(wizard->currentId(), int(RegWizard::eRegisterExistPage));
    QCOMPARE(existForm.lnEditUsername->text(), cUser);
    QCOMPARE(existForm.lblPassword->text(), QStringLiteral("Passwort:"));
    QCOMPARE(existForm.lnEditPassword->echoMode(), QLineEdit::Password);
}

void TstRegWizardPaths::deviceCheck_data()
{
    QTest::addColumn<bool>("agree");
    QTest::addColumn<int>("page");
    QTest::newRow("replace the registration") << true << int(RegWizard::eActivationPage);
    QTest::newRow("stop") << false << int(RegWizard::eQuitPage);
}

// Covers both answers on the device check page. Agreeing repeats the login with the replace flag
// and goes on to activation; declining sends nothing and ends on the quit page.
void TstRegWizardPaths::deviceCheck()
{
    QFETCH(bool, agree);
    QFETCH(int, page);
    auto wizard = startedWizard();
    QVERIFY(reachStage(*wizard, eAtDeviceCheck));
    Ui_RegWizardInstallationCheckPage &form = wizard->installationCheckPage()->form();
    QVERIFY(form.agreeCheckBox->isChecked());
    QCOMPARE(wizard->form().lblPage->text(), QStringLiteral("Page 4 of 6"));
    QVERIFY(!wizard->navButtonById(CWiz::Prev)->isEnabled());
    // The empty name is the starting point for the check after the second login: only then does
    // finding cUser there show that the replacing login stored it.
    QVERIFY(QV2GlobalData()->getLocalUserName().isEmpty());
    form.agreeCheckBox->setChecked(agree);
    // Drops the login that led to this page. Without this, the empty list for declining would
    // fail, and first() for agreeing would return an old request.
    m_Client->clearCalls();
    QVERIFY(pressNext(*wizard));
    QCOMPARE(wizard->currentId(), page);
    QVERIFY(!wizard->navButtonById(CWiz::Prev)->isEnabled());
    if (!agree) {
        QVERIFY(m_Client->calls().isEmpty());
        // The quit page keeps the progress line of the device check.
        QCOMPARE(wizard->form().lblPage->text(), QStringLiteral("Page 4 of 6"));
        QVERIFY(pressNext(*wizard));
        // Declining also ends with result 1, just like a finished registration. A caller can't
        // tell from the result alone that an account exists; here the start flag must be false as
        // well.
        QCOMPARE(wizard->result(), 1);
        QVERIFY(!wizard->m_StartAfterRegistration);
        return;
    }
    QCOMPARE(m_Client->commands().first(), QStringLiteral("connect"));
    QVERIFY(m_Client->last(QStringLiteral("connect")).flag);
    QCOMPARE(QV2GlobalData()->getLocalUserName(), cUser);
    // The confirmation e-mail is requested after the page is shown, so the texts and Next are
    // looked at only when that has finished.
    QVERIFY(waitForActivationMail(*wizard));
    QCOMPARE(wizard->form().lblPage->text(), QStringLiteral("Page 5 of 6"));
    // The existing path knows no e-mail address: the general texts.
    QCOMPARE(wizard->activationPage()->form().lblTextTop->text(),
        QStringLiteral("Ihnen wurde eine Aktivierungsemail geschickt"));
    QCOMPARE(wizard->activationPage()->form().pshBtnKeyFile->text(),
        QStringLiteral("Activation-Link erneut an Ihre registrierte EMail-Adresse senden"));
    QVERIFY(pressNext(*wizard));
    QCOMPARE(wizard->currentId(), int(RegWizard::eConclusionPage));
    QCOMPARE(wizard->form().lblPage->text(), QStringLiteral("Page 6 of 6"));
}

void TstRegWizardPaths::lostPassword_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("sent") << 0
                          << QStringLiteral(
                                 "Ein neues temporaeres Passwort wird an Ihre EMailadresse: <B>%1</B> "
                                 "geschickt!<br>Geben Sie das zugesendete Password in dem unteren Feld ein "
                                 "und definieren Sie Ihr neues Passwort, das Sie zukuenftig verwenden "
                                 "moechten!")
                                 .arg(cEmail);
    QTest::newRow("-2 no such user")
        << -2
        << QStringLiteral("Ein Benutzer %1 mit der EMailadresse %2 existiert nicht!").arg(cUser, cEmail);
    QTest::newRow("-1 failed")
        << -1 << QStringLiteral("Fehler beim zusenden des Passworts! Bitte wenden Sie sich an den Support!");
}

// Follows the one button through both of its roles: the first click switches the page to the lost
// password mode, the second sends the request. The rows then split into the way on with a
// temporary password and the dead end after a failure.
void TstRegWizardPaths::lostPassword()
{
    QFETCH(int, result);
    QFETCH(QString, text);
    auto wizard = startedWizard();
    m_Client->setAnswer(QStringLiteral("sendPasswd"), result);
    wizard->introPage()->form().rBtnExistingAccount->setChecked(true);
    QVERIFY(pressNext(*wizard));
    RegWizardRegisterExistPage *page = wizard->registerExistPage();
    Ui_RegWizardRegisterExistPage &form = page->form();
    QWidget *pageWidget = page->pageWidget();
    QVERIFY(!form.lnEditPasswordSent->isVisibleTo(pageWidget));
    QVERIFY(!form.lnEditNewPassword->isEnabled());
    form.pBtnPassLost->click();
    QVERIFY(page->passwordLostMode());
    // In this mode the password field is reused for the e-mail address, so its label changes and
    // its text becomes readable. It has to be masked again before it can hold a password.
    QCOMPARE(form.lblPassword->text(), QStringLiteral("EMailAdresse:"));
    QCOMPARE(form.lnEditPassword->echoMode(), QLineEdit::Normal);
    QCOMPARE(form.pBtnPassLost->text(), QStringLiteral("Passwort zuschicken"));
    QVERIFY(!form.pBtnPassLost->isEnabled());
    QVERIFY(form.lnEditNewPassword->isVisibleTo(pageWidget));
    QVERIFY(!form.lnEditNewPassword->isEnabled());
    QVERIFY(!form.lblUsernameHint->isVisibleTo(pageWidget));
    QVERIFY(!wizard->navButtonById(CWiz::Next)->isEnabled());
    typeInto(form.lnEditUsername, cUser);
    // The address is typed in two parts to meet the check halfway: "alice@example" keeps the
    // button disabled, and adding ".org" completes the address and enables it.
    typeInto(form.lnEditPassword, QStringLiteral("alice@example"));
    QVERIFY(!form.pBtnPassLost->isEnabled());
    typeInto(form.lnEditPassword, QStringLiteral(".org"));
    QVERIFY(form.pBtnPassLost->isEnabled());

    form.pBtnPassLost->click();
    QCOMPARE(m_Client->commands(), QStringList {QStringLiteral("sendPasswd")});
    // Only the first two texts are compared, the user name and the address, so this check says
    // nothing about further texts in the record.
    QCOMPARE(m_Client->last(QStringLiteral("sendPasswd")).texts.mid(0, 2), (QStringList {cUser, cEmail}));
    QCOMPARE(form.lblPasswordText->text(), text);
    QVERIFY(form.lnEditPassword->text().isEmpty());
    QVERIFY(form.lblPassword->text().isEmpty());
    // Sending leaves the lost password mode and locks the upper fields whatever the result was.
    // Only result 0 opens the fields for the temporary and the new password.
    QVERIFY(!page->passwordLostMode());
    QVERIFY(!form.lnEditUsername->isEnabled());
    QVERIFY(!form.lnEditPassword->isEnabled());
    QVERIFY(!form.pBtnPassLost->isEnabled());
    QCOMPARE(form.lnEditNewPassword->isEnabled(), result == 0);
    QCOMPARE(form.lnEditPasswordSent->isEnabled(), result == 0);
    QVERIFY(!wizard->navButtonById(CWiz::Next)->isEnabled());
    if (result != 0) {
        // Only Prev leads on; it resets the page.
        QVERIFY(pressPrev(*wizard));
        // The intro page still has the existing account selected, so Next comes straight back to
        // the login page. The button is enabled again although the fields are empty, because it is
        // back in its role as the mode switch.
        QVERIFY(pressNext(*wizard));
        QCOMPARE(wizard->currentId(), int(RegWizard::eRegisterExistPage));
        QCOMPARE(form.lblPassword->text(), QStringLiteral("Passwort:"));
        QVERIFY(form.lnEditUsername->isEnabled() && form.lnEditUsername->text().isEmpty());
        QVERIFY(form.pBtnPassLost->isEnabled());
        QVERIFY(!form.lnEditPasswordSent->isVisibleTo(pageWidget));
        return;
    }
    typeInto(form.lnEditPasswordSent, QStringLiteral("tmp-77"));
    typeInto(form.lnEditNewPassword, QStringLiteral("Neu-1234"));
    // The temporary and the new password are not enough; Next waits for the repeated one. An empty
    // style sheet on the repeat field means it is not marked as wrong.
    QVERIFY(!wizard->navButtonById(CWiz::Next)->isEnabled());
    typeInto(form.lnEditNewPasswordVerify, QStringLiteral("Neu-1234"));
    QVERIFY(form.lnEditNewPasswordVerify->styleSheet().isEmpty());
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());
    QVERIFY(pressNext(*wizard));
    QVERIFY(waitForChecks(*wizard));
    // Here the login carries two passwords: the temporary one as plain text in the second place
    // and the new one as an MD5 hex string.
    const CScriptedRegClient::SCall sent = m_Client->last(QStringLiteral("connect"));
    QCOMPARE(sent.texts.at(0), cUser);
    QCOMPARE(sent.texts.at(1), QStringLiteral("tmp-77"));
    QCOMPARE(sent.passwordHex, md5Hex(QStringLiteral("Neu-1234")));
    // The e-mail field now holds the new password: masked.
    QCOMPARE(form.lnEditPassword->echoMode(), QLineEdit::Password);
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());
}

// Leaves the activation page in two attempts, first refused and then confirmed, and follows the
// new account path to its end.
void TstRegWizardPaths::activationConfirmed()
{
    auto wizard = startedWizard();
    // A queued answer is used up by one request, whereas setAnswer holds for repeated ones. The
    // first isActivated therefore gets 1, not confirmed, and the second falls back to the script's
    // normal answer, which lets the page go on.
    m_Client->queueAnswer(QStringLiteral("isActivated"), 1);
    QVERIFY(reachActivation(*wizard));
    RegWizardActivationPage *page = wizard->activationPage();
    Ui_RegWizardActivationPage &form = page->form();
    // The new account path counts five pages. The existing account path counts six, as it includes
    // the device check.
    QCOMPARE(wizard->form().lblPage->text(), QStringLiteral("Page 4 of 5"));
    QCOMPARE(form.lblTextTop->text(),
        QStringLiteral("Ihre Aktivierung wurde an <b> %1 </b> geschickt. ").arg(cEmail));
    QCOMPARE(form.pshBtnKeyFile->text(), QStringLiteral("Activation-Link erneut senden an: %1").arg(cEmail));
    QVERIFY(!wizard->navButtonById(CWiz::Prev)->isEnabled());
    QCOMPARE(m_Client->count(QStringLiteral("getactivation")), 1);
    QVERIFY(wizard->controller()->activationMailSent());

    // Not confirmed yet: the warning, and the page stays.
    m_Client->clearCalls();
    // This button goes through the same confirmation check as Next, so it must not become a way
    // round it.
    form.pshBtnDoubleNext->click();
    QCOMPARE(wizard->currentId(), int(RegWizard::eActivationPage));
    QCOMPARE(m_Modal.boxes.size(), 1);
    QCOMPARE(m_Modal.boxes.first().title, QStringLiteral("Aktvierung noch nicht erfolgt"));
    QCOMPARE(m_Client->commands(), QStringList {QStringLiteral("isActivated")});
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());

    QVERIFY(pressNext(*wizard));
    QCOMPARE(wizard->currentId(), int(RegWizard::eConclusionPage));
    // The calls were not cleared in between, hence two isActivated entries, one for each attempt.
    // The three requests after them are sent only once the account is confirmed, before the
    // conclusion page is compared.
    QCOMPARE(m_Client->commands(),
        (QStringList {QStringLiteral("isActivated"), QStringLiteral("isActivated"),
            QStringLiteral("getrepository"), QStringLiteral("getinfo"), QStringLiteral("getMediaUpdate")}));
    QCOMPARE(m_Modal.boxes.size(), 1);
    QCOMPARE(wizard->form().lblPage->text(), QStringLiteral("Page 5 of 5"));
    QVERIFY(!wizard->navButtonById(CWiz::Prev)->isEnabled());
    QVERIFY(wizard->m_StartAfterRegistration);
    QVERIFY(pressNext(*wizard));
    QCOMPARE(wizard->result(), 1);
    QVERIFY(!wizard->isVisible());
}

// Lets each request for the e-mail fail. The page must stop after cMailAttempts tries, release its
// buttons without a message box and leave the mail marked as not sent, so that the user can ask
// for it again.
void TstRegWizardPaths::activationMailAttempts()
{
    auto wizard = startedWizard();
    m_Client->setAnswer(QStringLiteral("getactivation"), -1);
    // Stops at the verification page and presses Next itself, because reachActivation returns only
    // after the e-mail requests are done and the locked state below would be missed.
    QVERIFY(reachVerification(*wizard, true));
    QVERIFY(pressNext(*wizard));
    RegWizardActivationPage *page = wizard->activationPage();
    // While the e-mail is requested, Next and the page's own buttons wait.
    QVERIFY(page->sendingActivationMail());
    QVERIFY(!wizard->navButtonById(CWiz::Next)->isEnabled());
    QVERIFY(!page->form().pshBtnDoubleNext->isEnabled());
    QVERIFY(!page->form().pshBtnKeyFile->isEnabled());
    QVERIFY(waitForActivationMail(*wizard));
    QCOMPARE(m_Client->count(QStringLiteral("getactivation")), RegWizardActivationPage::cMailAttempts);
    QVERIFY(!wizard->controller()->activationMailSent());
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());
    QVERIFY(page->form().pshBtnDoubleNext->isEnabled());
    QVERIFY(page->form().pshBtnKeyFile->isEnabled());
    QVERIFY(m_Modal.boxes.isEmpty());
}

void TstRegWizardPaths::activationResend()
{
    auto wizard = startedWizard();
    QVERIFY(reachActivation(*wizard));
    RegWizardActivationPage *page = wizard->activationPage();
    // The click returns only when the request is over and the buttons are enabled again. The
    // locked state can thus be seen only from inside the request, so the hook notes it here.
    bool nextDisabledDuring = false;
    m_Client->setDuringRequest([&](const CScriptedRegClient::SCall &call) {
        if (call.command == QLatin1String("getactivation"))
            nextDisabledDuring = !wizard->navButtonById(CWiz::Next)->isEnabled()
                && !page->form().pshBtnDoubleNext->isEnabled();
    });
    m_Client->clearCalls();
    page->form().pshBtnKeyFile->click();
    QCOMPARE(m_Client->commands(), QStringList {QStringLiteral("getactivation")});
    QVERIFY(nextDisabledDuring);
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());
    QVERIFY(page->form().pshBtnDoubleNext->isEnabled());
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    m_Client->setDuringRequest(nullptr);
}

void TstRegWizardPaths::activationWithCode()
{
    auto wizard = startedWizard();
    QVERIFY(reachActivation(*wizard));
    RegWizardActivationPage *page = wizard->activationPage();
    m_Client->clearCalls();
    // The code must have 32 characters. Lengths 31 and 33 miss that by one on either side and must
    // be dropped without a request.
    for (const int length : {31, 33}) {
        // The slot is called by its name at run time. Renaming it or changing its parameter still
        // compiles, but invokeMethod then returns false and the test fails here.
        QVERIFY(
            QMetaObject::invokeMethod(page, "onCheckKey", Q_ARG(QString, QString(length, QLatin1Char('a')))));
        QVERIFY(m_Client->calls().isEmpty());
    }
    m_Client->queueAnswer(QStringLiteral("activate"), 3);
    // The input has 2 + 32 + 1 = 35 characters and is still sent, so the surrounding spaces must
    // be removed before the length is checked. The queued 3 stands for a refused activation, which
    // keeps the resend button usable.
    QVERIFY(QMetaObject::invokeMethod(page, "onCheckKey",
        Q_ARG(QString, QStringLiteral("  ") + QString(32, QLatin1Char('b')) + QStringLiteral(" "))));
    QCOMPARE(m_Client->commands(), QStringList {QStringLiteral("activate")});
    QCOMPARE(page->form().lblTextBottom->text(),
        QStringLiteral(
            "Die Aktivierung wurde noch nicht durchgefuehrt. Bitte aktivieren Sie Ihre Installation indem "
            "Sie auf den Bestaetigungslink in der zugesandten Email klicken."));
    QVERIFY(page->form().pshBtnKeyFile->isEnabled());
    // The queue is empty now, so the normal answer confirms the code. After that the resend button
    // is locked and the controller counts as activated.
    QVERIFY(QMetaObject::invokeMethod(page, "onCheckKey", Q_ARG(QString, QString(32, QLatin1Char('c')))));
    QCOMPARE(page->form().lblTextBottom->text(),
        QStringLiteral(
            "Die Aktivierung wurde durchgefuehrt. Bitte druecken Sie \"Weiter >>\" um die Registrierung "
            "ab zu schliessen."));
    QVERIFY(!page->form().pshBtnKeyFile->isEnabled());
    QVERIFY(wizard->controller()->activated());
}

// The start flag follows the check box at once, not only when the wizard ends. The last part shows
// that an unchecked box survives the finish while the result remains 1.
void TstRegWizardPaths::conclusionStartFlag()
{
    auto wizard = startedWizard();
    QVERIFY(reachStage(*wizard, eAtConclusion));
    Ui_RegWizardConclusionPage &form = wizard->conclusionPage()->form();
    QVERIFY(form.ckBkStartQuorvex->isChecked());
    QVERIFY(wizard->m_StartAfterRegistration);
    form.ckBkStartQuorvex->setChecked(false);
    QVERIFY(!wizard->m_StartAfterRegistration);
    // Only a fully checked box counts. The flag is false before this step, and the partial state
    // must not turn it on.
    form.ckBkStartQuorvex->setCheckState(Qt::PartiallyChecked);
    QVERIFY(!wizard->m_StartAfterRegistration);
    form.ckBkStartQuorvex->setChecked(true);
    QVERIFY(wizard->m_StartAfterRegistration);
    form.ckBkStartQuorvex->setChecked(false);
    QVERIFY(pressNext(*wizard));
    QCOMPARE(wizard->result(), 1);
    QVERIFY(!wizard->m_StartAfterRegistration);
}

void TstRegWizardPaths::checksRunFromTheEventLoop()
{
    // Between two checks and between two attempts of the confirmation e-mail the GUI thread goes
    // back to its event loop (timers, no sleep): an event posted in one request is delivered
    // before the next request.
    auto wizard = startedWizard();
    m_Client->setAnswer(QStringLiteral("getactivation"), -1);
    QStringList order;
    // The timer with delay 0 fires only when control returns to the event loop. If two requests
    // ran back to back, their names would stand side by side in the list with no "event" between
    // them.
    m_Client->setDuringRequest([&](const CScriptedRegClient::SCall &call) {
        order.append(call.command);
        QTimer::singleShot(0, wizard.get(), [&order] { order.append(QStringLiteral("event")); });
    });
    QVERIFY(reachActivation(*wizard));
    m_Client->setDuringRequest(nullptr);
    QStringList requests = order;
    // The number of events is left open, so they are taken out before the order of the requests is
    // compared.
    requests.removeAll(QStringLiteral("event"));
    QCOMPARE(requests,
        (QStringList {QStringLiteral("ping"), QStringLiteral("checkRegServer"), QStringLiteral("register"),
            QStringLiteral("getactivation"), QStringLiteral("getactivation"), QStringLiteral("getactivation"),
            QStringLiteral("getactivation")}));
    // The pauses: after the internet check and after each failed attempt of the e-mail.
    const auto eventBefore = [&order](int from, const QString &next) {
        // With "ping", "event", "checkRegServer" and from = 0, event is 1 and request is 2, which
        // passes. If no event follows, indexOf returns -1 and the comparison with from fails. The
        // search starts at from + 1 so that a request with the same name as the starting one isn't
        // found again.
        const int event = order.indexOf(QStringLiteral("event"), from + 1);
        const int request = order.indexOf(next, from + 1);
        return event > from && event < request;
    };
    QVERIFY(eventBefore(order.indexOf(QStringLiteral("ping")), QStringLiteral("checkRegServer")));
    int attempt = order.indexOf(QStringLiteral("getactivation"));
    // Four attempts have three gaps, so the loop starts at 1. Each round checks the gap after the
    // current attempt and then moves to the next one.
    for (int i = 1; i < RegWizardActivationPage::cMailAttempts; ++i) {
        QVERIFY(eventBefore(attempt, QStringLiteral("getactivation")));
        attempt = order.indexOf(QStringLiteral("getactivation"), attempt + 1);
    }
}

// Runs a full new registration and then a login with a lost password, so that the chosen, the
// temporary and the new password each pass through the wizard while the log is recorded.
void TstRegWizardPaths::passwordsNeverShownOrLogged()
{
    // The capture must exist before the first wizard is created, or lines written during its start
    // would be missed.
    TestSupport::LogCapture log;
    auto wizard = startedWizard();
    QVERIFY(reachStage(*wizard, eAtConclusion));
    auto login = startedWizard();
    login->introPage()->form().rBtnExistingAccount->setChecked(true);
    QVERIFY(pressNext(*login));
    Ui_RegWizardRegisterExistPage &form = login->registerExistPage()->form();
    form.pBtnPassLost->click();
    typeInto(form.lnEditUsername, cUser);
    typeInto(form.lnEditPassword, cEmail);
    form.pBtnPassLost->click();
    QCOMPARE(form.lnEditPasswordSent->echoMode(), QLineEdit::Password);
    typeInto(form.lnEditPasswordSent, QStringLiteral("TmpSecret-1"));
    typeInto(form.lnEditNewPassword, QStringLiteral("NewSecret-1"));
    typeInto(form.lnEditNewPasswordVerify, QStringLiteral("NewSecret-1"));
    QVERIFY(pressNext(*login));
    QVERIFY(waitForChecks(*login));
    const QString md5 = md5Hex(cPassword);
    // An empty log would let the loop below pass without checking anything, so at least one
    // recorded line is required.
    QVERIFY(!log.lines().isEmpty());
    for (const QString &line : log.lines()) {
        // The MD5 string is searched for as well, because that is the form in which the password
        // is sent.
        for (const QString &secret :
            {cPassword, md5, QStringLiteral("TmpSecret-1"), QStringLiteral("NewSecret-1")})
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code is included
// here, after the definition it needs.
QTEST_MAIN(TstRegWizardPaths)
#include "tst_regwizardpaths.moc"
