// The registration wizard offscreen against the scripted registration client, up to the
// verification page: the forms and pages as built, the choice of path, the input checks of a new
// account, the invite code, every result code of the account request with its retries, the
// server's address opened only when it is http(s), and going back and forth.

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

#include <QFile>
#include <QRegularExpression>
#include <QWhatsThis>
#include <QtTest>

using namespace RegWizardTest;

// Apart from the first test, which looks at the bare forms, each test runs a whole RegWizard,
// types and clicks like a user, and compares what the pages show with the calls the scripted
// client recorded. The inherited m_Client supplies the answers, and m_Modal records message boxes,
// dialogs and opened addresses instead of showing them. Answers have to be in place before the
// verification page is entered or a retry is clicked; a queued answer serves one request, after
// which the client's usual answer applies again. The checks on the verification page start from a
// timer, so a test must wait for them before it reads labels, buttons or calls.
class TstRegWizard : public CRegWizardTest
{
    Q_OBJECT

private slots:
    void formsBeforeThePages();
    void startState();
    void introChoosesThePath_data();
    void introChoosesThePath();
    void newAccountInput_data();
    void newAccountInput();
    void newAccountInputFilter();
    void inviteCodeFile_data();
    void inviteCodeFile();

    void newAccountResults_data();
    void newAccountResults();
    void userNameTakenRetry();
    void internetMissingThenRetry();
    void serverUnreachable();
    void serverUrlOpenedOnlyWhenHttp_data();
    void serverUrlOpenedOnlyWhenHttp();
    void backAndForthSendsNoSecondRegistration();
    void backAndForthAfterRefusal();
};

// Pins down what setupUi() alone delivers. Several values differ from those in the running wizard,
// which shows that the page classes set them afterwards and not the forms.
void TstRegWizard::formsBeforeThePages()
{
    QWidget intro;
    Ui_RegWizardIntroPage introForm;
    introForm.setupUi(&intro);
    // Neither choice is preselected in the form; the running wizard starts with the new account
    // selected, as startState() checks.
    QVERIFY(!introForm.rBtnNewAccount->isChecked());
    QVERIFY(!introForm.rBtnExistingAccount->isChecked());
    // The plain QWidget has no name of its own, so it takes the one setupUi() assigns.
    QCOMPARE(intro.objectName(), QStringLiteral("RegWizardIntroPage"));

    QWidget newPage;
    Ui_RegWizardRegisterNewPage newForm;
    newForm.setupUi(&newPage);
    // The form shows passwords in clear text. The page class switches the fields to
    // QLineEdit::Password, which newAccountInput() checks; without that step the input would be
    // readable on screen.
    QCOMPARE(newForm.lnEditPassword->echoMode(), QLineEdit::Normal);
    QCOMPARE(newForm.lnEditPasswordVerify->echoMode(), QLineEdit::Normal);
    // Another default that the page turns round: in the wizard this box starts checked.
    QVERIFY(!newForm.ckBkPublicEmail->isChecked());
    QCOMPARE(newForm.lblEmail->text(), QStringLiteral("E-Mail Adresse:"));

    QWidget existPage;
    Ui_RegWizardRegisterExistPage existForm;
    existForm.setupUi(&existPage);
    QCOMPARE(existForm.lnEditPassword->echoMode(), QLineEdit::Normal);

    QWidget conclusion;
    Ui_RegWizardConclusionPage conclusionForm;
    conclusionForm.setupUi(&conclusion);
    // Checked in the form, which two pages share: the quit page hides the box and unchecks it, as
    // startState() verifies.
    QVERIFY(conclusionForm.ckBkStartQuorvex->isChecked());

    QWidget check;
    Ui_RegWizardInstallationCheckPage checkForm;
    checkForm.setupUi(&check);
    QVERIFY(!checkForm.agreeCheckBox->isChecked());
}

void TstRegWizard::startState()
{
    auto wizard = startedWizard();
    QCOMPARE(wizard->objectName(), QStringLiteral("QuorvexRegistrierungsWizard"));
    QCOMPARE(wizard->currentId(), int(RegWizard::eIntroPage));
    QVERIFY(wizard->introPage()->form().rBtnNewAccount->isChecked());
    QVERIFY(!wizard->navButtonById(CWiz::Prev)->isEnabled());
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());
    // The total belongs to the path currently chosen: five pages for the preselected new account,
    // six once the existing account is chosen.
    QCOMPARE(wizard->form().lblPage->text(), QStringLiteral("Page 1 of 5"));
    QCOMPARE(wizard->navButtonById(CWiz::Next)->text(), QStringLiteral("Weiter >>"));
    QCOMPARE(wizard->navButtonById(CWiz::Prev)->text(), QStringLiteral("<< Zurueck"));
    QCOMPARE(wizard->navButtonById(CWiz::Cancel)->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(wizard->navButtonById(CWiz::Next)->objectName(), QStringLiteral("NextButton"));
    // isVisibleTo() tells whether the button would show if the wizard itself were shown, so the
    // result does not depend on the window being on screen.
    QVERIFY(!wizard->navButtonById(CWiz::Send)->isVisibleTo(wizard.get()));
    QVERIFY(!wizard->m_StartAfterRegistration);
    // The cookie exists from the start, before any request; the account request later sends the
    // same value.
    QVERIFY(!wizard->sessionCookie().isEmpty());
    // The height is bounded, the width is the pages' own: no fixed width cuts a text.
    QCOMPARE(wizard->minimumHeight(), 500);
    // QWIDGETSIZE_MAX is Qt's value for "no limit", so only the height is held, between 500 and
    // 550 pixels.
    QCOMPARE(wizard->maximumSize(), QSize(QWIDGETSIZE_MAX, 550));
    // Every page has its page widget; the quit page uses the conclusion form with other texts.
    QCOMPARE(wizard->quitPage()->form().lblConclusionText->text(),
        QStringLiteral("Die Quorvex Registrierung konnte nicht abgeschlossen werden."));
    QVERIFY(wizard->quitPage()->form().ckBkStartQuorvex->isHidden());
    QVERIFY(!wizard->quitPage()->form().ckBkStartQuorvex->isChecked());
    // Going forward from a commit page empties the history, so there is no way back to it. A final
    // page ends the wizard.
    QVERIFY(wizard->verifyPage()->m_IsCommitPage);
    QVERIFY(wizard->installationCheckPage()->m_IsCommitPage);
    QVERIFY(wizard->conclusionPage()->m_IsFinalPage);
    QVERIFY(wizard->quitPage()->m_IsFinalPage);
    // The validation string of the controller, through the new-account page.
    const QString letters = wizard->registerNewPage()->getRandomText(6);
    QCOMPARE(letters.length(), 6);
    // The pattern stops at Y: the text is drawn from 25 capital letters, and a Z would fail the
    // test.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Y]{6}$")).match(letters).hasMatch());
    // The help mode the wizard offers.
    QVERIFY(QMetaObject::invokeMethod(wizard.get(), "whatsThisHelp"));
    QVERIFY(QWhatsThis::inWhatsThisMode());
    // The help mode applies to the whole application. Left switched on, it would catch mouse
    // clicks meant for the tests that follow.
    QWhatsThis::leaveWhatsThisMode();
    QCOMPARE(wizard->introPage()->form().rBtnNewAccount->whatsThis(),
        QStringLiteral(
            "Waehlen Sie diese  Option aus, wenn Sie eine neue Quorvex Registrierung erstellen wollen."));
}

void TstRegWizard::introChoosesThePath_data()
{
    QTest::addColumn<bool>("newAccount");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("progress");
    // The page number is 2 on both paths, while the total changes with the choice, from 5 to 6 for
    // an existing account.
    QTest::newRow("new account") << true << int(RegWizard::eRegisterNewPage) << QStringLiteral("Page 2 of 5");
    QTest::newRow("existing account")
        << false << int(RegWizard::eRegisterExistPage) << QStringLiteral("Page 2 of 6");
}

void TstRegWizard::introChoosesThePath()
{
    QFETCH(bool, newAccount);
    QFETCH(int, page);
    QFETCH(QString, progress);
    auto wizard = startedWizard();
    // A leftover name is planted so that the check after Next can tell a real reset from a name
    // that was empty anyway.
    wizard->controller()->setUserName(QStringLiteral("earlier"));
    // The new account is preselected, so only the other path needs a click.
    if (!newAccount)
        wizard->introPage()->form().rBtnExistingAccount->setChecked(true);
    QVERIFY(pressNext(*wizard));
    QCOMPARE(wizard->currentId(), page);
    QCOMPARE(wizard->form().lblPage->text(), progress);
    QCOMPARE(wizard->controller()->getIsNewRegistration(), newAccount);
    // Next on the intro starts the account data afresh.
    QVERIFY(wizard->controller()->getUserName().isEmpty());
    QVERIFY(wizard->navButtonById(CWiz::Prev)->isEnabled());
    QVERIFY(pressPrev(*wizard));
    QCOMPARE(wizard->currentId(), int(RegWizard::eIntroPage));
    QVERIFY(!wizard->navButtonById(CWiz::Prev)->isEnabled());
    // Choosing a path and going back is purely local: the server hears nothing before the
    // verification page.
    QVERIFY(m_Client->calls().isEmpty());
}

// Two stages of checking are described here: "complete" says whether Next becomes enabled while
// typing, "refusal" holds the message that appears when Next is then pressed. An empty refusal
// with complete set means the wizard moves on.
void TstRegWizard::newAccountInput_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("refusal");
    const QString ok = QStringLiteral("Geheim-42!");
    QTest::newRow("complete") << cUser << ok << ok << cEmail << true << QString();
    // Four characters, one short of the minimum of five.
    QTest::newRow("user name of 4") << QStringLiteral("anna") << ok << ok << cEmail << false << QString();
    // The case between the two stages: six characters are enough to enable Next, but pressing it
    // is refused because eight are required. With four characters, as in the next row, Next stays
    // disabled.
    QTest::newRow("password of 6 repeated")
        << cUser << QStringLiteral("abcdef") << QStringLiteral("abcdef") << cEmail << true
        << QStringLiteral("Das Password muss aus mindestens 8 Zeichen bestehen!");
    QTest::newRow("password of 4") << cUser << QStringLiteral("abcd") << QStringLiteral("abcd") << cEmail
                                   << false << QString();
    QTest::newRow("repeat differs") << cUser << ok << QStringLiteral("Geheim-43!") << cEmail << false
                                    << QString();
    // These two rows enclose the limit for the last part of the domain: "o" is too short, "or" is
    // accepted.
    QTest::newRow("domain label of one letter")
        << cUser << ok << ok << QStringLiteral("alice@example.o") << false << QString();
    QTest::newRow("domain label of two letters")
        << cUser << ok << ok << QStringLiteral("alice@example.or") << true << QString();
}

void TstRegWizard::newAccountInput()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(QString, email);
    QFETCH(bool, complete);
    QFETCH(QString, refusal);
    auto wizard = startedWizard();
    QVERIFY(pressNext(*wizard));
    Ui_RegWizardRegisterNewPage &form = wizard->registerNewPage()->form();
    QCOMPARE(form.lnEditPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(form.lnEditPasswordVerify->echoMode(), QLineEdit::Password);
    QVERIFY(form.ckBkPublicEmail->isChecked());
    // With empty fields there is no way forward; only the typing below can enable Next.
    QVERIFY(!wizard->navButtonById(CWiz::Next)->isEnabled());
    typeInto(form.lnEditUsername, user);
    typeInto(form.lnEditPassword, password);
    typeInto(form.lnEditPasswordVerify, repeat);
    typeInto(form.lnEditEmail, email);
    QCOMPARE(wizard->navButtonById(CWiz::Next)->isEnabled(), complete);
    // The style sheet is the visible mark of a bad field, and an empty one means no complaint.
    // "anna" with 4 characters is marked, "alice" with 5 would not be.
    QCOMPARE(form.lnEditUsername->styleSheet().isEmpty(), user.length() >= 5);
    if (user.length() < 5)
        QCOMPARE(form.lnEditUsername->toolTip(),
            QStringLiteral("Der Username muss mindestens 5 Zeichen lang sein!"));
    if (repeat != password)
        QCOMPARE(form.lnEditPasswordVerify->toolTip(), QStringLiteral("Ungleich dem Password!"));
    QCOMPARE(form.lnEditEmail->styleSheet().isEmpty(), email != QLatin1String("alice@example.o"));
    // For an incomplete form the test ends here, since Next is disabled and cannot be pressed.
    if (!complete)
        return;
    QVERIFY(pressNext(*wizard));
    // A refusal leaves the wizard on the same page and shows exactly one message box.
    if (!refusal.isEmpty()) {
        QCOMPARE(wizard->currentId(), int(RegWizard::eRegisterNewPage));
        QCOMPARE(m_Modal.boxes.size(), 1);
        QCOMPARE(m_Modal.boxes.first().title, QStringLiteral("License Wizard Help"));
        QCOMPARE(m_Modal.boxes.first().text, refusal);
        return;
    }
    QCOMPARE(wizard->currentId(), int(RegWizard::eVerifyPage));
    QVERIFY(m_Modal.boxes.isEmpty());
    // User name, password and its repeat are locked (grey); the rest stays editable.
    QVERIFY(!form.lnEditUsername->isEnabled());
    QVERIFY(!form.lnEditPassword->isEnabled());
    QVERIFY(!form.lnEditPasswordVerify->isEnabled());
    QVERIFY(form.lnEditEmail->isEnabled());
    // The locked state is also shown by colour, read from the Active group explicitly so that the
    // result does not depend on which window has the focus.
    QCOMPARE(form.lnEditUsername->palette().color(QPalette::Active, QPalette::Window), QColor(Qt::gray));
}

void TstRegWizard::newAccountInputFilter()
{
    auto wizard = startedWizard();
    QVERIFY(pressNext(*wizard));
    Ui_RegWizardRegisterNewPage &form = wizard->registerNewPage()->form();
    // The blank is dropped while typing, so the field holds "alice" after six key strokes.
    typeInto(form.lnEditUsername, QStringLiteral("al ice"));
    // The event carries an umlaut as its text but Key_A as its key code. A filter that looked only
    // at the key code would let it through.
    QTest::sendKeyEvent(
        QTest::Click, form.lnEditUsername, Qt::Key_A, QStringLiteral("\u00e4"), Qt::NoModifier);
    // A plain letter afterwards shows that the field still accepts input: "alice" plus "x", with
    // neither the blank nor the umlaut in between.
    typeInto(form.lnEditUsername, QStringLiteral("x"));
    QCOMPARE(form.lnEditUsername->text(), QStringLiteral("alicex"));
    typeInto(form.lnEditPassword, QStringLiteral("a b"));
    QCOMPARE(form.lnEditPassword->text(), QStringLiteral("ab"));
    QCOMPARE(
        form.lnEditPassword->toolTip(), QStringLiteral("Das Password muss mindestens 8 Zeichen lang sein!"));
    // Added to the "ab" already there, this makes "abcdefgh", exactly the eight characters
    // required.
    typeInto(form.lnEditPassword, QStringLiteral("cdefgh"));
    // Eight characters and an empty repeat: both marks go.
    QVERIFY(form.lnEditPassword->styleSheet().isEmpty());
    // The repeat now equals the password, so neither field may carry a mark.
    typeInto(form.lnEditPasswordVerify, QStringLiteral("abcdefgh"));
    QVERIFY(form.lnEditPasswordVerify->styleSheet().isEmpty());
    QVERIFY(form.lnEditPassword->styleSheet().isEmpty());
}

void TstRegWizard::inviteCodeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("code");
    // Surrounding white space is cut off and capitals become small letters: "  AbC-123x " followed
    // by a line break is read as "abc-123x".
    QTest::newRow("mixed case with blanks") << QByteArray("  AbC-123x \n") << QStringLiteral("abc-123x");
    QTest::newRow("only white space") << QByteArray(" \n\t") << QString();
    // The length is given explicitly, 5 + 1 + 4 = 10 bytes, because the constructor would
    // otherwise stop at the zero byte and "rest" would never reach the file.
    QTest::newRow("zero byte ends it") << QByteArray("Code1\0rest", 10) << QStringLiteral("code1");
    // A null array means that no file is written at all, which is not the same as an empty file.
    QTest::newRow("no file") << QByteArray() << QString();
}

void TstRegWizard::inviteCodeFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, code);
    const QString path = m_Dir.filePath(QStringLiteral("INVITECODE"));
    // The rows share one path. Without this, the row without a file would read the content written
    // by the row before it.
    QFile::remove(path);
    // Asks for null, not for empty, so that a row with an empty but existing file would still
    // create one.
    if (!content.isNull()) {
        // The inner scope matters: the destructor closes the file and writes out its buffer before
        // readInviteCode() opens the same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QCOMPARE(RegWizardRegisterNewPage::readInviteCode(path), code);
    // The installation has none: the field starts empty.
    auto wizard = startedWizard();
    QVERIFY(!QFile::exists(QV2GlobalData()->workingDirectory() + QStringLiteral("INVITECODE")));
    QVERIFY(wizard->registerNewPage()->form().lnEditInviteCode->text().isEmpty());
}

void TstRegWizard::newAccountResults_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("retryShown");
    QTest::newRow("success")
        << 0 << QStringLiteral("Alle Tests sind erfolgreich durchlaufen worden. Bitte druecken Sie weiter.")
        << false;
    // The only row with a retry on the page itself: another user name can be entered there. The
    // other refusals cannot be cured by a new name.
    QTest::newRow("-1 name taken") << -1
                                   << QStringLiteral(
                                          "Der Benutzername: %1 ist leider schon vergeben, bitte waehlen "
                                          "Sie einen anderen.")
                                          .arg(cUser)
                                   << true;
    QTest::newRow("-8 e-mail registered")
        << -8
        << QStringLiteral(
               "Ein Benutzer mit der von Ihnen gewaehlten EMail-Adresse is bereits registriert.\nBitte "
               "verwenden Sie eine andere Email-Adresse oder\nverwenden Sie den User-Namen, der zu dieser "
               "Email-Adresse gehoert.")
        << false;
    QTest::newRow("-11 version too old")
        << -11
        << QStringLiteral(
               "Ihre Quorvex-Version ist veraltet. Bitte verwenden Sie fuer die Installation eine neuere "
               "Quorvex-Version.")
        << false;
    // Stands for codes without a text of their own: the general message is shown with the code
    // appended.
    QTest::newRow("-5 unexpected") << -5
                                   << QStringLiteral(
                                          "Es ist ein unerwarteter Fehler aufgetreten! Bitte wenden Sie "
                                          "sich an den Quorvex Support. ErrorCode: -5")
                                   << false;
}

void TstRegWizard::newAccountResults()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, retryShown);
    auto wizard = startedWizard();
    // The address is part of the answer for each code, so the checks at the end can show that only
    // -11 leads to its being opened.
    m_Client->setAnswer(QStringLiteral("register"),
        RegScript::accountAnswer(code, 815, 4711, QStringLiteral("<url>https://example.org/new</url>")));
    QVERIFY(pressNext(*wizard));
    fillNewAccount(*wizard);
    QVERIFY(pressNext(*wizard));
    RegWizardVerifyRegisterNewPage *page = wizard->verifyPage();
    Ui_RegWizardVerifyRegisterNewPage &form = page->form();
    // On entry: every line pending, Prev and Next disabled, nothing sent before the timer.
    QCOMPARE(form.lblInternetStatus->text(), QStringLiteral("...wird geprueft"));
    QCOMPARE(form.lblServerStatus->text(), QStringLiteral("...wird geprueft"));
    QCOMPARE(form.lblUsernameStatus->text(), QStringLiteral("...wird geprueft"));
    QVERIFY(!wizard->navButtonById(CWiz::Prev)->isEnabled());
    QVERIFY(!wizard->navButtonById(CWiz::Next)->isEnabled());
    QVERIFY(m_Client->calls().isEmpty());
    QCOMPARE(wizard->form().lblPage->text(), QStringLiteral("Page 3 of 5"));
    QVERIFY(waitForChecks(*wizard));

    // The three steps run in this order, each after the one before it has succeeded.
    QCOMPARE(m_Client->commands(),
        (QStringList {QStringLiteral("ping"), QStringLiteral("checkRegServer"), QStringLiteral("register")}));
    // The texts are addressed by position: 2 is the user name, 3 the e-mail address and 6 the
    // session cookie. A changed order of arguments in the client call breaks these indexes.
    const CScriptedRegClient::SCall sent = m_Client->last(QStringLiteral("register"));
    QCOMPARE(sent.texts.at(2), cUser);
    QCOMPARE(sent.texts.at(3), cEmail);
    QCOMPARE(sent.texts.at(6), wizard->sessionCookie());
    QVERIFY(sent.flag);
    // The client receives the MD5 of the password in hex, not the password typed in.
    QCOMPARE(sent.passwordHex, md5Hex(cPassword));
    QCOMPARE(form.lblInternetStatus->text(), QStringLiteral("Erfolgreich"));
    QCOMPARE(form.lblServerStatus->text(), QStringLiteral("Erfolgreich"));
    QCOMPARE(form.lblUsernameStatus->text(),
        code == 0 ? QStringLiteral("Erfolgreich") : QStringLiteral("Fehlgeschlagen"));
    QCOMPARE(form.lblUsernameStatus->palette().color(QPalette::Active, QPalette::WindowText),
        QColor(code == 0 ? Qt::green : Qt::red));
    QCOMPARE(form.lblUsernameText->text(), QStringLiteral("Ueberpruefung des Benutzernames: ") + cUser);
    QCOMPARE(form.lblUsernameExistText->text(), message);
    QVERIFY(form.lblUsernameExistText->isVisibleTo(page->pageWidget()));
    // The button and the name field belong together: both appear for -1 and stay hidden for the
    // other codes.
    QCOMPARE(form.pshButtonCheckAgain->isVisibleTo(page->pageWidget()), retryShown);
    QCOMPARE(form.lnEditUsername->isVisibleTo(page->pageWidget()), retryShown);
    // Disabled even where it is shown: after -1 the same name would be refused again, so a
    // different one has to be typed first.
    QVERIFY(!form.pshButtonCheckAgain->isEnabled());
    QVERIFY(!form.pshButtonSetProxy->isEnabled());
    QCOMPARE(wizard->navButtonById(CWiz::Next)->isEnabled(), code == 0);
    // After a stored account there is no way back; after a refusal there is.
    QCOMPARE(wizard->navButtonById(CWiz::Prev)->isEnabled(), code != 0);
    QCOMPARE(page->accountStored(), code == 0);
    // An outdated version is the one result here that also raises a warning box and opens the
    // server's address; the others only write to the page.
    if (code == -11) {
        QCOMPARE(m_Modal.boxes.size(), 1);
        QCOMPARE(m_Modal.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(m_Modal.boxes.first().title, QStringLiteral("Version veraltet"));
        QCOMPARE(m_Modal.boxes.first().text, message);
        QCOMPARE(m_Modal.urls, QList<QUrl> {QUrl(QStringLiteral("https://example.org/new"))});
    } else {
        QVERIFY(m_Modal.boxes.isEmpty());
        QVERIFY(m_Modal.urls.isEmpty());
    }
    // Only a successful answer leaves the user name in the global data. After a refusal it stays
    // empty, so no account appears to exist.
    if (code == 0) {
        QCOMPARE(QV2GlobalData()->getLocalUserName(), cUser);
        QVERIFY(pressNext(*wizard));
        QCOMPARE(wizard->currentId(), int(RegWizard::eActivationPage));
        // The verification page was a commit page.
        QVERIFY(wizard->history().isEmpty());
        QVERIFY(!wizard->navButtonById(CWiz::Prev)->isEnabled());
    } else {
        QVERIFY(QV2GlobalData()->getLocalUserName().isEmpty());
    }
}

void TstRegWizard::userNameTakenRetry()
{
    auto wizard = startedWizard();
    // Queued and not set: the refusal applies to the first request only, and the retry receives
    // the client's usual answer, a success.
    m_Client->queueAnswer(QStringLiteral("register"), RegScript::accountAnswer(-1));
    QVERIFY(reachVerification(*wizard, true));
    Ui_RegWizardVerifyRegisterNewPage &form = wizard->verifyPage()->form();
    // The refused name is offered for editing and marked as bad from the start.
    QCOMPARE(form.lnEditUsername->text(), cUser);
    QVERIFY(!form.lnEditUsername->styleSheet().isEmpty());
    QVERIFY(!form.pshButtonCheckAgain->isEnabled());
    form.lnEditUsername->clear();
    // Three characters are too few, so the name rule of the new-account page applies here as well
    // and blocks the retry.
    typeInto(form.lnEditUsername, QStringLiteral("abc"));
    QCOMPARE(
        form.lnEditUsername->toolTip(), QStringLiteral("Der Username muss mindestens 5 Zeichen lang sein!"));
    QVERIFY(!form.pshButtonCheckAgain->isEnabled());
    // Typed after "abc", this gives "abc-bert" with eight characters, which is long enough and
    // different from the refused name.
    typeInto(form.lnEditUsername, QStringLiteral("-bert"));
    QVERIFY(form.pshButtonCheckAgain->isEnabled());
    QVERIFY(form.lnEditUsername->styleSheet().isEmpty());
    form.pshButtonCheckAgain->click();
    QVERIFY(waitForChecks(*wizard));
    // Only the account request is repeated, with the new name.
    QCOMPARE(m_Client->commands(),
        (QStringList {QStringLiteral("ping"), QStringLiteral("checkRegServer"), QStringLiteral("register"),
            QStringLiteral("register")}));
    QCOMPARE(m_Client->last(QStringLiteral("register")).texts.at(2), QStringLiteral("abc-bert"));
    QCOMPARE(form.lblUsernameStatus->text(), QStringLiteral("Erfolgreich"));
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());
    // The new-account page shows the new name.
    QCOMPARE(wizard->registerNewPage()->form().lnEditUsername->text(), QStringLiteral("abc-bert"));
    // The account is stored under the name the server accepted, not under the one entered first.
    QCOMPARE(QV2GlobalData()->getLocalUserName(), QStringLiteral("abc-bert"));
}

void TstRegWizard::internetMissingThenRetry()
{
    auto wizard = startedWizard();
    // Only the first ping fails; the one sent by the retry gets the usual answer.
    m_Client->queueAnswer(QStringLiteral("ping"), -1);
    QVERIFY(reachVerification(*wizard, true));
    Ui_RegWizardVerifyRegisterNewPage &form = wizard->verifyPage()->form();
    QWidget *pageWidget = wizard->verifyPage()->pageWidget();
    QCOMPARE(form.lblInternetStatus->text(), QStringLiteral("Fehlgeschlagen"));
    QCOMPARE(
        form.lblInternetStatus->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
    // The sequence stops at the first failure, so the later steps stay pending instead of being
    // reported as failed.
    QCOMPARE(form.lblServerStatus->text(), QStringLiteral("...wird geprueft"));
    QCOMPARE(form.lblUsernameStatus->text(), QStringLiteral("...wird geprueft"));
    QCOMPARE(form.lblUsernameExistText->text(),
        QStringLiteral(
            "Es besteht keine Internetverbinung. Bitte ueberpruefen Sie Ihre Internetverbindung und "
            "wiederholen Sie den Test."));
    QVERIFY(form.pshButtonCheckAgain->isVisibleTo(pageWidget));
    QVERIFY(form.pshButtonCheckAgain->isEnabled());
    // A wrong proxy can be the reason for a missing connection, so this is where its settings are
    // offered. They are not when the server alone is unreachable, see serverUnreachable().
    QVERIFY(form.pshButtonSetProxy->isEnabled());
    QVERIFY(!wizard->navButtonById(CWiz::Next)->isEnabled());
    // No account has been stored yet, so the way back stays open.
    QVERIFY(wizard->navButtonById(CWiz::Prev)->isEnabled());
    QCOMPARE(m_Client->commands(), QStringList {QStringLiteral("ping")});

    // The proxy settings run as a dialog of their own; the checks wait for the retry.
    form.pshButtonSetProxy->click();
    QCOMPARE(m_Modal.dialogs, 1);
    // Still a single ping: closing the proxy dialog does not start the checks by itself.
    QCOMPARE(m_Client->commands(), QStringList {QStringLiteral("ping")});

    form.pshButtonCheckAgain->click();
    QVERIFY(waitForChecks(*wizard));
    // The list holds both runs: the failed ping, then the complete sequence from the beginning.
    QCOMPARE(m_Client->commands(),
        (QStringList {QStringLiteral("ping"), QStringLiteral("ping"), QStringLiteral("checkRegServer"),
            QStringLiteral("register")}));
    QCOMPARE(form.lblInternetStatus->text(), QStringLiteral("Erfolgreich"));
    QVERIFY(!form.pshButtonSetProxy->isEnabled());
    QVERIFY(form.lblServerText->isVisibleTo(pageWidget));
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());
}

void TstRegWizard::serverUnreachable()
{
    auto wizard = startedWizard();
    // The ping succeeds and the step after it fails once, which tells a missing server from a
    // missing internet connection.
    m_Client->queueAnswer(QStringLiteral("checkRegServer"), 1);
    // Takes the login path, so the last step of the sequence is "connect" instead of "register".
    wizard->introPage()->form().rBtnExistingAccount->setChecked(true);
    QVERIFY(pressNext(*wizard));
    fillLogin(*wizard);
    QVERIFY(pressNext(*wizard));
    QVERIFY(waitForChecks(*wizard));
    Ui_RegWizardVerifyRegisterNewPage &form = wizard->verifyPage()->form();
    QWidget *pageWidget = wizard->verifyPage()->pageWidget();
    QCOMPARE(form.lblServerStatus->text(), QStringLiteral("Fehlgeschlagen"));
    QCOMPARE(form.lblUsernameExistText->text(),
        QStringLiteral(
            "Es besteht keine Verbindung zum Quorvex Netzwerk. Bitte wiederholen Sie den Test in ein "
            "paar Minuten."));
    // The internet check has passed, so the proxy settings stay out of reach and only the retry is
    // offered.
    QVERIFY(!form.pshButtonSetProxy->isEnabled());
    QVERIFY(form.pshButtonCheckAgain->isEnabled());
    form.pshButtonCheckAgain->click();
    QVERIFY(waitForChecks(*wizard));
    // The whole login sequence again; the server check's caption stays.
    QCOMPARE(m_Client->commands(),
        (QStringList {QStringLiteral("ping"), QStringLiteral("checkRegServer"), QStringLiteral("ping"),
            QStringLiteral("checkRegServer"), QStringLiteral("connect")}));
    QVERIFY(form.lblServerText->isVisibleTo(pageWidget));
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());
}

// The scheme alone decides whether the address is opened. The rows cover both paths, since a new
// account and a login send different commands.
void TstRegWizard::serverUrlOpenedOnlyWhenHttp_data()
{
    QTest::addColumn<bool>("newAccount");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("new, https") << true << QStringLiteral("https://example.org/get") << true;
    QTest::newRow("new, http") << true << QStringLiteral("http://example.org/get") << true;
    QTest::newRow("new, file") << true << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("new, javascript") << true << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("existing, https") << false << QStringLiteral("https://example.org/get") << true;
    QTest::newRow("existing, smb") << false << QStringLiteral("smb://host/share") << false;
    // An answer without any address: the version message still appears, but there is nothing to
    // open.
    QTest::newRow("existing, none") << false << QString() << false;
}

void TstRegWizard::serverUrlOpenedOnlyWhenHttp()
{
    QFETCH(bool, newAccount);
    QFETCH(QString, url);
    QFETCH(bool, opened);
    auto wizard = startedWizard();
    const QString answer = RegScript::accountAnswer(
        -11, 815, 4711, url.isEmpty() ? QString() : QStringLiteral("<url>%1</url>").arg(url.toHtmlEscaped()));
    m_Client->setAnswer(newAccount ? QStringLiteral("register") : QStringLiteral("connect"), answer);
    QVERIFY(reachVerification(*wizard, newAccount));
    // The message box does not depend on the address: the user is told about the outdated version
    // even if nothing is opened.
    QCOMPARE(m_Modal.boxes.size(), 1);
    QCOMPARE(m_Modal.boxes.first().title, QStringLiteral("Version veraltet"));
    QCOMPARE(m_Modal.urls.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(m_Modal.urls.first(), QUrl(url));
    // The code is -11 in each row, so the wizard must not go on, whether or not an address was
    // opened.
    QVERIFY(!wizard->navButtonById(CWiz::Next)->isEnabled());
}

void TstRegWizard::backAndForthSendsNoSecondRegistration()
{
    auto wizard = startedWizard();
    QVERIFY(reachVerification(*wizard, true));
    QCOMPARE(m_Client->count(QStringLiteral("register")), 1);
    // The account exists on the server: Prev stays disabled, and pressing it does nothing.
    QVERIFY(!wizard->navButtonById(CWiz::Prev)->isEnabled());
    QTest::mouseClick(wizard->navButtonById(CWiz::Prev), Qt::LeftButton);
    QCOMPARE(wizard->currentId(), int(RegWizard::eVerifyPage));
    QVERIFY(pressNext(*wizard));
    // Going on to the activation page starts its own requests. Waiting for them makes the count
    // below cover the time after the step as well.
    QVERIFY(waitForActivationMail(*wizard));
    QCOMPARE(m_Client->count(QStringLiteral("register")), 1);

    // Same for a login that stored the account.
    RegScript::clearAccount();
    auto second = startedWizard();
    QVERIFY(reachVerification(*second, false));
    QVERIFY(!second->navButtonById(CWiz::Prev)->isEnabled());
    QCOMPARE(m_Client->count(QStringLiteral("connect")), 1);
}

void TstRegWizard::backAndForthAfterRefusal()
{
    auto wizard = startedWizard();
    // Only the first request is refused with -8. The second one, sent after the correction, gets
    // the client's usual answer.
    m_Client->queueAnswer(QStringLiteral("register"), RegScript::accountAnswer(-8));
    QVERIFY(reachVerification(*wizard, true));
    // Possible only because the refusal stored no account; after a success Prev is disabled.
    QVERIFY(pressPrev(*wizard));
    QCOMPARE(wizard->currentId(), int(RegWizard::eRegisterNewPage));
    Ui_RegWizardRegisterNewPage &form = wizard->registerNewPage()->form();
    // Returned to with the controller's values: name and password locked, the e-mail address open.
    QCOMPARE(form.lnEditUsername->text(), cUser);
    QVERIFY(!form.lnEditUsername->isEnabled());
    QVERIFY(form.lnEditEmail->isEnabled());
    // Emptied first, because typing would otherwise add to the old address instead of replacing
    // it.
    form.lnEditEmail->clear();
    typeInto(form.lnEditEmail, QStringLiteral("alice@example.net"));
    QVERIFY(pressNext(*wizard));
    QVERIFY(waitForChecks(*wizard));
    // The first request was refused: the second one is a new request with the new address.
    QCOMPARE(m_Client->count(QStringLiteral("register")), 2);
    QCOMPARE(m_Client->last(QStringLiteral("register")).texts.at(3), QStringLiteral("alice@example.net"));
    // The corrected address is accepted, so a refusal on the first attempt does not block the
    // second.
    QVERIFY(wizard->navButtonById(CWiz::Next)->isEnabled());
}

QTEST_MAIN(TstRegWizard)
#include "tst_regwizard.moc"
