#include "RegWizardVerifyRegisterNewPage.h"

#include "CRegController.h"
#include "RegWizard.h"
#include "RegWizardRegisterNewPage.h"

#include "gui/dialogs/CDialogEditProxySettings.h"
#include "gui/dialogs/CModalPrompt.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QTimerEvent>

namespace {

// The first check starts this long after the page is shown.
const int cEntryDelayMs = 1000;
// On the new path, the pause between the internet check and the server check.
const int cNewPathPauseMs = 1000;
const char *const cPending = QT_TRANSLATE_NOOP("RegWizardVerifyRegisterNewPage", "...wird geprueft");
const char *const cAllDone = QT_TRANSLATE_NOOP("RegWizardVerifyRegisterNewPage",
    "Alle Tests sind erfolgreich durchlaufen worden. Bitte druecken Sie weiter.");

} // namespace

RegWizardVerifyRegisterNewPage::RegWizardVerifyRegisterNewPage(RegWizard *wizard, QString sessionCookie)
    : RegWizardPage(wizard)
    , m_UserNameValidator(QRegExp(QString::fromLatin1(cRegNewUserNamePattern)))
    , m_SessionCookie(std::move(sessionCookie))
{
    createPageWidget();
}

void RegWizardVerifyRegisterNewPage::createPageWidget()
{
    m_Form.setupUi(newPageWidget());
    m_Form.lblVerifyText->setText(tr("Quorvex wird jetzt Ihren Benutzernamen ueberpruefen, dazu ist es "
                                     "notwendig das Sie Online sind, damit "
                                     "eine Verbindung mit dem Quorvex Netzwerk hergestellt werden kann."));
    m_Form.lblVerifyText->setWordWrap(true);
    m_Form.lblInternetText->setText(tr("Verbindung mit dem Internet:"));
    m_Form.lblInternetStatus->setText(tr(cPending));
    m_Form.lblUsernameText->setText(tr("Ueberpruefung des Benutzernames:"));
    m_Form.lblUsernameStatus->setText(tr(cPending));
    m_Form.lblUsernameExistText->setWordWrap(true);
    m_Form.lblUsernameExistText->setVisible(true);
    m_Form.lnEditUsername->setValidator(&m_UserNameValidator);
    QV_REG_CONNECT(m_Form.lnEditUsername, &QLineEdit::textChanged, this,
        &RegWizardVerifyRegisterNewPage::onUsernameChanged);
    m_Form.lnEditUsername->setVisible(true);
    m_Form.pshButtonCheckAgain->setText(tr("Erneut pruefen"));
    m_Form.pshButtonCheckAgain->setVisible(true);
    m_Form.pshButtonCheckAgain->setEnabled(false);
    m_Form.pshButtonSetProxy->setText(tr("Proxyeinstellungen"));
    m_Form.pshButtonSetProxy->setEnabled(false);
    m_Form.pshButtonSetProxy->setVisible(true);
    QV_REG_CONNECT(m_Form.pshButtonSetProxy, &QPushButton::clicked, this,
        &RegWizardVerifyRegisterNewPage::onShowProxyPanel);
    m_IsCommitPage = true;
}

void RegWizardVerifyRegisterNewPage::initializePage()
{
    QV_LOG_DEBUG << "init page";
    setProgress(3);
    CRegController *regController = controller();
    const bool isNew = regController->getIsNewRegistration();
    regController->resetFields();
    regController->setIsNewRegistration(isNew);
    regController->setSessionCookie(m_SessionCookie);
    CWiz *wiz = wizard();
    if (isNew) {
        regController->setUserName(wiz->field(QStringLiteral("evaluate.Username")).toString());
        regController->setUserPassword(wiz->field(QStringLiteral("evaluate.Password")).toString());
        regController->setUserEMail(wiz->field(QStringLiteral("evaluate.Email")).toString());
        regController->setUserShowEMail(wiz->field(QStringLiteral("evaluate.publicEMail")).toBool());
        regController->setInviteCode(wiz->field(QStringLiteral("evaluate.InviteCode")).toString());
    } else {
        regController->setUserName(wiz->field(QStringLiteral("evaluate.UsernameExists")).toString());
        regController->setUserPassword(wiz->field(QStringLiteral("evaluate.PasswordExists")).toString());
        regController->setTmpPassword(wiz->field(QStringLiteral("evaluate.TmpPasswordExists")).toString());
    }
    if (!regController->allChecksSuccessful()) {
        showPending(*m_Form.lblInternetStatus);
        showPending(*m_Form.lblServerStatus);
        showPending(*m_Form.lblUsernameStatus);
    }
    m_Form.lblUsernameExistText->hide();
    m_Form.lnEditUsername->hide();
    m_Form.pshButtonCheckAgain->hide();
    m_Form.pshButtonSetProxy->setEnabled(false);
    stopTimers();
    if (regController->allChecksSuccessful())
        return;
    wiz->enableButton(CWiz::Prev, false);
    QV_LOG_DEBUG << "start timer";
    m_SequenceRunning = true;
    m_EntryTimer = startTimer(cEntryDelayMs);
}

void RegWizardVerifyRegisterNewPage::cleanupPage()
{
    QV_LOG_DEBUG << "cleanupPage";
    // A step still waiting must not run on a page that is no longer shown.
    stopTimers();
    m_SequenceRunning = false;
}

bool RegWizardVerifyRegisterNewPage::isComplete() const
{
    return controller()->allChecksSuccessful();
}

int RegWizardVerifyRegisterNewPage::nextId() const
{
    return controller()->activationAllreadyExists() ? RegWizard::eInstallationCheckPage
                                                    : RegWizard::eActivationPage;
}

void RegWizardVerifyRegisterNewPage::stopTimers()
{
    if (m_EntryTimer)
        killTimer(m_EntryTimer);
    if (m_StepTimer)
        killTimer(m_StepTimer);
    m_EntryTimer = 0;
    m_StepTimer = 0;
    m_NextStep = EStep::eNone;
}

void RegWizardVerifyRegisterNewPage::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id != m_EntryTimer && id != m_StepTimer) {
        RegWizardPage::timerEvent(event);
        return;
    }
    // Every timer of the page fires once.
    killTimer(id);
    const bool entry = id == m_EntryTimer;
    const EStep step = m_NextStep;
    if (entry)
        m_EntryTimer = 0;
    else
        m_StepTimer = 0;
    m_NextStep = EStep::eNone;
    if (regWizard()->isEnding() || wizard()->m_CurrentId != RegWizard::eVerifyPage) {
        m_SequenceRunning = false;
        return;
    }
    if (entry)
        startSequenceOfPath();
    else
        runStep(step);
}

bool RegWizardVerifyRegisterNewPage::newPath() const
{
    return wizard()->m_PreviousId == RegWizard::eRegisterNewPage;
}

void RegWizardVerifyRegisterNewPage::startSequenceOfPath()
{
    const int previous = wizard()->m_PreviousId;
    if (previous == RegWizard::eRegisterNewPage)
        startRegistrationCheck();
    else if (previous == RegWizard::eRegisterExistPage)
        startReRegistrationCheck();
    else
        m_SequenceRunning = false;
}

void RegWizardVerifyRegisterNewPage::startRegistrationCheck()
{
    QV_LOG_DEBUG << "startRegistrationCheck";
    beginSequence(cNewPathPauseMs);
}

void RegWizardVerifyRegisterNewPage::startReRegistrationCheck()
{
    QV_LOG_DEBUG << "startReRegistrationCheck";
    beginSequence(0);
}

void RegWizardVerifyRegisterNewPage::beginSequence(int pauseMs)
{
    m_SequenceRunning = true;
    if (!checkInternet()) {
        finishSequence(false);
        return;
    }
    scheduleStep(EStep::eServer, pauseMs);
}

void RegWizardVerifyRegisterNewPage::scheduleStep(EStep step, int delayMs)
{
    if (m_StepTimer)
        killTimer(m_StepTimer);
    m_NextStep = step;
    m_StepTimer = startTimer(delayMs);
}

void RegWizardVerifyRegisterNewPage::runStep(EStep step)
{
    switch (step) {
    case EStep::eNone:
        m_SequenceRunning = false;
        return;
    case EStep::eServer:
        if (!checkQVNetwork()) {
            finishSequence(false);
            return;
        }
        scheduleStep(EStep::eAccount, 0);
        return;
    case EStep::eAccount:
        if (newPath()) {
            finishSequence(checkUserName());
            return;
        }
        QV_LOG_DEBUG << "\"" << controller()->getUserName() << "\" \""
                     << wizard()->field(QStringLiteral("evaluate.Username")).toString() << "\"";
        finishSequence(checkUserPassword());
        return;
    }
}

void RegWizardVerifyRegisterNewPage::finishSequence(bool ok)
{
    if (!ok)
        QV_LOG_DEBUG << "finished with error";
    m_SequenceRunning = false;
    enablePrev();
}

void RegWizardVerifyRegisterNewPage::enablePrev()
{
    // Once the account is stored there is no way back: going back and forward would send the
    // account request again.
    if (!m_AccountStored)
        wizard()->enableButton(CWiz::Prev, true);
}

void RegWizardVerifyRegisterNewPage::wireRetry(void (RegWizardVerifyRegisterNewPage::*retry)())
{
    m_Form.pshButtonCheckAgain->disconnect();
    if (retry)
        QV_REG_CONNECT(m_Form.pshButtonCheckAgain, &QPushButton::clicked, this, retry);
}

bool RegWizardVerifyRegisterNewPage::connectionCheck(QLabel &status,
    void (RegWizardVerifyRegisterNewPage::*retry)(), bool (CRegController::*request)(),
    void (RegWizardVerifyRegisterNewPage::*showOutcome)(bool))
{
    wizard()->enableButton(CWiz::Prev, false);
    showPending(status);
    wireRetry(retry);
    bool ok = false;
    {
        RegWizard::RequestScope scope(regWizard());
        ok = (controller()->*request)();
    }
    (this->*showOutcome)(ok);
    wizard()->checkComplete();
    return ok;
}

bool RegWizardVerifyRegisterNewPage::checkInternet()
{
    QV_LOG_DEBUG << "checkInternet";
    return connectionCheck(*m_Form.lblInternetStatus, &RegWizardVerifyRegisterNewPage::retryInternet,
        &CRegController::hasInternetConnection, &RegWizardVerifyRegisterNewPage::showResultInternet);
}

bool RegWizardVerifyRegisterNewPage::checkQVNetwork()
{
    QV_LOG_DEBUG << "checkQVNetwork";
    return connectionCheck(*m_Form.lblServerStatus, &RegWizardVerifyRegisterNewPage::retryQVNetwork,
        &CRegController::hasRegServerConnection, &RegWizardVerifyRegisterNewPage::showResultQVNetwork);
}

bool RegWizardVerifyRegisterNewPage::checkUserName()
{
    wizard()->enableButton(CWiz::Prev, false);
    showCheckUserName();
    wireRetry(&RegWizardVerifyRegisterNewPage::retryUsername);
    QString url;
    int code = 1;
    {
        RegWizard::RequestScope scope(regWizard());
        code = controller()->registration(url);
    }
    if (code != 0) {
        showResultUserName(code, url);
    } else {
        m_AccountStored = true;
        showResult(*m_Form.lblUsernameStatus, true);
        showMessage(tr(cAllDone));
    }
    // The new-account page shows what was sent (a user name changed here included).
    regWizard()->registerNewPage()->reloadFromController();
    wizard()->checkComplete();
    return code == 0;
}

bool RegWizardVerifyRegisterNewPage::checkUserPassword()
{
    wizard()->enableButton(CWiz::Prev, false);
    showCheckUserName();
    wireRetry(nullptr);
    QString url;
    int code = 1;
    {
        RegWizard::RequestScope scope(regWizard());
        code = controller()->reRegistration(url, false);
    }
    if (code == 0)
        m_AccountStored = true;
    showResultUserPassword(code, url);
    wizard()->checkComplete();
    return code == 0 || code == -7;
}

void RegWizardVerifyRegisterNewPage::showPending(QLabel &label)
{
    label.setText(tr(cPending));
    changeColor(label, Qt::black, QPalette::WindowText);
}

void RegWizardVerifyRegisterNewPage::showCheckUserName()
{
    m_Form.lblUsernameText->setText(
        QCoreApplication::translate("QObject", "Ueberpruefung des Benutzernames: ")
        + controller()->getUserName());
}

void RegWizardVerifyRegisterNewPage::showResult(QLabel &label, bool ok)
{
    if (ok) {
        label.setText(tr("Erfolgreich"));
        changeColor(label, Qt::green, QPalette::WindowText);
    } else {
        label.setText(tr("Fehlgeschlagen"));
        changeColor(label, Qt::red, QPalette::WindowText);
    }
}

void RegWizardVerifyRegisterNewPage::showMessage(const QString &text)
{
    m_Form.lblUsernameExistText->setText(text);
    m_Form.lblUsernameExistText->setVisible(true);
}

void RegWizardVerifyRegisterNewPage::showResultInternet(bool ok)
{
    showResult(*m_Form.lblInternetStatus, ok);
    if (ok) {
        m_Form.pshButtonSetProxy->setEnabled(false);
        return;
    }
    showMessage(tr("Es besteht keine Internetverbinung. Bitte ueberpruefen Sie Ihre Internetverbindung und "
                   "wiederholen Sie den Test."));
    m_Form.pshButtonCheckAgain->setVisible(true);
    m_Form.pshButtonCheckAgain->setEnabled(true);
    m_Form.pshButtonSetProxy->setEnabled(true);
}

void RegWizardVerifyRegisterNewPage::showResultQVNetwork(bool ok)
{
    showResult(*m_Form.lblServerStatus, ok);
    if (ok)
        return;
    showMessage(
        tr("Es besteht keine Verbindung zum Quorvex Netzwerk. Bitte wiederholen Sie den Test in ein paar "
           "Minuten."));
    m_Form.pshButtonCheckAgain->setVisible(true);
    m_Form.pshButtonCheckAgain->setEnabled(true);
}

void RegWizardVerifyRegisterNewPage::showOutdatedVersion(const QString &url)
{
    const QString text
        = tr("Ihre Quorvex-Version ist veraltet. Bitte verwenden Sie fuer die Installation eine "
             "neuere Quorvex-Version.");
    showMessage(text);
    CModalPrompt::message(QMessageBox::Warning, pageWidget(), tr("Version veraltet"), text);
    // Only an http or https address of the answer leaves the program.
    CRegController::openServerUrl(url);
}

void RegWizardVerifyRegisterNewPage::showUnexpected(int code)
{
    showMessage(
        tr("Es ist ein unerwarteter Fehler aufgetreten! Bitte wenden Sie sich an den Quorvex Support. "
           "ErrorCode: %1")
            .arg(code));
}

void RegWizardVerifyRegisterNewPage::showResultUserName(int code, const QString &url)
{
    showResult(*m_Form.lblUsernameStatus, false);
    QV_LOG_DEBUG << "\"" << code << "\"";
    const QString userName = controller()->getUserName();
    switch (code) {
    case -1:
        showMessage(tr("Der Benutzername: ") + userName
            + tr(" ist leider schon vergeben, bitte waehlen Sie einen anderen."));
        m_Form.lnEditUsername->setText(userName);
        m_Form.lnEditUsername->setVisible(true);
        m_Form.pshButtonCheckAgain->setVisible(true);
        // Enabled once another name is typed.
        m_Form.pshButtonCheckAgain->setEnabled(false);
        break;
    case -8:
        showMessage(
            tr("Ein Benutzer mit der von Ihnen gewaehlten EMail-Adresse is bereits registriert.\nBitte "
               "verwenden Sie eine andere Email-Adresse oder\nverwenden Sie den User-Namen, der zu dieser "
               "Email-Adresse gehoert."));
        break;
    case -11:
        showOutdatedVersion(url);
        break;
    default:
        showUnexpected(code);
        break;
    }
}

void RegWizardVerifyRegisterNewPage::showResultUserPassword(int code, const QString &url)
{
    showResult(*m_Form.lblUsernameStatus, code == 0 || code == -7);
    switch (code) {
    case 0:
    case -7:
        showMessage(tr(cAllDone));
        break;
    case -3:
        showMessage(
            tr("Das Passwort fuer diesen Usernamen ist falsch. Bitte gehen sie zurueck und geben Sie erneut "
               "Ihr Password ein."));
        break;
    case -2:
        showMessage(
            tr("Unbekannter bzw. nicht registrierter Username. Bitte gehen sie zurueck und geben Sie erneut "
               "Ihren Usernamen ein."));
        break;
    case -11:
        showOutdatedVersion(url);
        break;
    default:
        showUnexpected(code);
        break;
    }
}

void RegWizardVerifyRegisterNewPage::retryInternet()
{
    showPending(*m_Form.lblInternetStatus);
    m_Form.lblUsernameExistText->hide();
    m_Form.pshButtonCheckAgain->hide();
    m_Form.lnEditUsername->hide();
    startSequenceOfPath();
}

void RegWizardVerifyRegisterNewPage::retryQVNetwork()
{
    showPending(*m_Form.lblInternetStatus);
    showPending(*m_Form.lblServerStatus);
    m_Form.lblUsernameExistText->hide();
    m_Form.pshButtonCheckAgain->hide();
    m_Form.lnEditUsername->hide();
    startSequenceOfPath();
}

void RegWizardVerifyRegisterNewPage::retryUsername()
{
    showPending(*m_Form.lblUsernameStatus);
    m_Form.lblUsernameExistText->hide();
    controller()->setUserName(m_Form.lnEditUsername->text());
    m_Form.lnEditUsername->clear();
    m_Form.pshButtonCheckAgain->hide();
    m_Form.lnEditUsername->hide();
    m_SequenceRunning = true;
    finishSequence(checkUserName());
}

void RegWizardVerifyRegisterNewPage::onUsernameChanged(const QString &text)
{
    m_Form.pshButtonCheckAgain->setVisible(true);
    if (text.length() >= 5 && text != controller()->getUserName()) {
        clearMark(*m_Form.lnEditUsername);
        m_Form.pshButtonCheckAgain->setEnabled(true);
        return;
    }
    markInvalid(*m_Form.lnEditUsername);
    m_Form.pshButtonCheckAgain->setEnabled(false);
    if (text.length() < 5)
        m_Form.lnEditUsername->setToolTip(tr("Der Username muss mindestens 5 Zeichen lang sein!"));
    else
        m_Form.lnEditUsername->setToolTip(tr("Bitte waehlen Sie einen anderen Benutzernamen!"));
}

void RegWizardVerifyRegisterNewPage::onShowProxyPanel()
{
    CDialogEditProxySettings dialog(regWizard()->network(), nullptr);
    if (CModalPrompt::exec(&dialog) == QDialog::Accepted) {
        // Puts the stored proxy into force; the user presses the retry button.
        CDialogEditProxySettings::getCurrentProxy(regWizard()->network());
    }
}
