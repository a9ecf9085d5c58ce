#include "RegWizardSupport.h"

#include "RegServerSupport.h"
#include "SettingsServices.h"

#include "IniFile/CGlobalData.h"
#include "RegistrationWizard/CRegController.h"
#include "RegistrationWizard/RegWizard.h"
#include "RegistrationWizard/RegWizardActivationPage.h"
#include "RegistrationWizard/RegWizardIntroPage.h"
#include "RegistrationWizard/RegWizardRegisterExistPage.h"
#include "RegistrationWizard/RegWizardRegisterNewPage.h"
#include "RegistrationWizard/RegWizardVerifyRegisterNewPage.h"

#include "RegistrationWizard/RegWizardInstallationCheckPage.h"
#include "gui/dialogs/CModalPrompt.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>
#include <QtTest>

namespace {

// Generous: the checks wait 1 s before they start and 1 s between two of them.
const int cStepTimeoutMs = 30000;

} // namespace

namespace RegWizardTest {

const QString cUser = QStringLiteral("alice.w");
const QString cPassword = QStringLiteral("Geheim-42!");
const QString cEmail = QStringLiteral("alice@example.org");

void useScriptedClients(CScriptedRegClient **client)
{
    CRegController::setClientFactory([client] {
        auto *made = new CScriptedRegClient;
        scriptFriendlyServer(*made);
        *client = made;
        return std::unique_ptr<IRegControllerClient>(made);
    });
}

void clearClients()
{
    CRegController::setClientFactory(CRegController::ClientFactory());
}

void scriptFriendlyServer(CScriptedRegClient &client)
{
    client.clearAnswers();
    client.setAnswer(QStringLiteral("register"), RegScript::accountAnswer(0));
    client.setAnswer(QStringLiteral("connect"), RegScript::accountAnswer(0));
    client.setAnswer(QStringLiteral("sendPasswd"), 0);
    client.setAnswer(QStringLiteral("getactivation"), 1);
    client.setAnswer(QStringLiteral("isActivated"), 0);
    client.setAnswer(QStringLiteral("activate"), 0);
    client.setAnswer(QStringLiteral("getrepository"), RegScript::depotDocument());
    client.setAnswer(
        QStringLiteral("getinfo"), RegScript::answer(QStringLiteral("<email>%1</email>").arg(cEmail)));
    client.setAnswer(QStringLiteral("getMediaUpdate"), 0);
    client.setAnswer(QStringLiteral("remove"), 0);
}

QString appFile(const char *name)
{
    return QV2GlobalData()->getUserAppPath() + QString::fromLatin1(name);
}

QString md5Hex(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8() + CRegController::passwordSalt(), QCryptographicHash::Md5)
            .toHex());
}

void SModalRecord::install()
{
    CModalPrompt::setMessageAnswerer([this](const CModalPrompt::Request &request) {
        boxes.append({request.icon, request.title, request.text});
        return QMessageBox::Ok;
    });
    CModalPrompt::setUrlOpener([this](const CModalPrompt::Request &request) {
        urls.append(request.url);
        return true;
    });
    CModalPrompt::setDialogAnswerer([this](const CModalPrompt::Request &) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
}

std::unique_ptr<RegWizard> startedWizard()
{
    std::unique_ptr<RegWizard> wizard(new RegWizard(TestSupport::networkAccess()));
    wizard->startWizard();
    return wizard;
}

void typeInto(QWidget *widget, const QString &text)
{
    QTest::keyClicks(widget, text);
}

bool pressNext(RegWizard &wizard)
{
    QPushButton *next = wizard.navButtonById(CWiz::Next);
    if (!next->isEnabled()) {
        qWarning("Next is disabled on page %d", wizard.currentId());
        return false;
    }
    next->click();
    return true;
}

bool pressPrev(RegWizard &wizard)
{
    QPushButton *prev = wizard.navButtonById(CWiz::Prev);
    if (!prev->isEnabled()) {
        qWarning("Prev is disabled on page %d", wizard.currentId());
        return false;
    }
    prev->click();
    return true;
}

void pressCancel(RegWizard &wizard)
{
    wizard.navButtonById(CWiz::Cancel)->click();
}

void fillNewAccount(RegWizard &wizard, const QString &user)
{
    Ui_RegWizardRegisterNewPage &form = wizard.registerNewPage()->form();
    typeInto(form.lnEditUsername, user);
    typeInto(form.lnEditPassword, cPassword);
    typeInto(form.lnEditPasswordVerify, cPassword);
    typeInto(form.lnEditEmail, cEmail);
}

void fillLogin(RegWizard &wizard, const QString &user, const QString &password)
{
    Ui_RegWizardRegisterExistPage &form = wizard.registerExistPage()->form();
    typeInto(form.lnEditUsername, user);
    typeInto(form.lnEditPassword, password);
}

bool waitForChecks(RegWizard &wizard)
{
    RegWizardVerifyRegisterNewPage *page = wizard.verifyPage();
    if (!QTest::qWaitFor([page] { return !page->sequenceRunning(); }, cStepTimeoutMs)) {
        qWarning("the checks did not stop");
        return false;
    }
    return true;
}

bool waitForActivationMail(RegWizard &wizard)
{
    RegWizardActivationPage *page = wizard.activationPage();
    if (!QTest::qWaitFor([page] { return !page->sendingActivationMail(); }, cStepTimeoutMs)) {
        qWarning("the confirmation e-mail requests did not stop");
        return false;
    }
    return true;
}

bool reachVerification(RegWizard &wizard, bool newAccount)
{
    RegWizardIntroPage *intro = wizard.introPage();
    if (newAccount)
        intro->form().rBtnNewAccount->setChecked(true);
    else
        intro->form().rBtnExistingAccount->setChecked(true);
    if (!pressNext(wizard))
        return false;
    if (newAccount)
        fillNewAccount(wizard);
    else
        fillLogin(wizard);
    if (!pressNext(wizard) || wizard.currentId() != RegWizard::eVerifyPage)
        return false;
    return waitForChecks(wizard);
}

bool reachActivation(RegWizard &wizard)
{
    if (!reachVerification(wizard, true) || !pressNext(wizard)
        || wizard.currentId() != RegWizard::eActivationPage)
        return false;
    return waitForActivationMail(wizard);
}

bool reachStage(RegWizard &wizard, CScriptedRegClient &client, EStage stage)
{
    switch (stage) {
    case eAtIntro:
        return wizard.currentId() == RegWizard::eIntroPage;
    case eAtNewAccount:
        if (!pressNext(wizard))
            return false;
        fillNewAccount(wizard);
        return wizard.currentId() == RegWizard::eRegisterNewPage;
    case eAtExistingAccount:
        wizard.introPage()->form().rBtnExistingAccount->setChecked(true);
        if (!pressNext(wizard))
            return false;
        fillLogin(wizard);
        return wizard.currentId() == RegWizard::eRegisterExistPage;
    case eVerifyWaiting:
        return reachStage(wizard, client, eAtNewAccount) && pressNext(wizard)
            && wizard.currentId() == RegWizard::eVerifyPage && wizard.verifyPage()->sequenceRunning()
            && client.calls().isEmpty();
    case eVerifyRefused:
        client.setAnswer(QStringLiteral("register"), RegScript::accountAnswer(-1));
        return reachVerification(wizard, true) && !wizard.controller()->allChecksSuccessful();
    case eVerifyRegistered:
        return reachVerification(wizard, true) && wizard.controller()->allChecksSuccessful();
    case eAtDeviceCheck:
        client.queueAnswer(QStringLiteral("connect"), RegScript::accountAnswer(-7));
        return reachVerification(wizard, false) && pressNext(wizard)
            && wizard.currentId() == RegWizard::eInstallationCheckPage;
    case eAtActivation:
        return reachActivation(wizard);
    case eAtConclusion:
        return reachActivation(wizard) && pressNext(wizard)
            && wizard.currentId() == RegWizard::eConclusionPage;
    case eAtQuit:
        if (!reachStage(wizard, client, eAtDeviceCheck))
            return false;
        wizard.installationCheckPage()->form().agreeCheckBox->setChecked(false);
        return pressNext(wizard) && wizard.currentId() == RegWizard::eQuitPage;
    }
    return false;
}

void endWizard(RegWizard &wizard, EHow how)
{
    switch (how) {
    case eCancelButton:
        pressCancel(wizard);
        break;
    case eCloseWindow:
        wizard.close();
        break;
    case eEscape:
        QTest::keyClick(&wizard, Qt::Key_Escape);
        break;
    }
}

void CRegWizardTest::initTestCase()
{
    QVERIFY(RegTest::prepareProcess(m_Dir.path()));
    useScriptedClients(&m_Client);
}

void CRegWizardTest::init()
{
    RegScript::clearAccount();
    m_Modal = SModalRecord();
    m_Modal.install();
    m_Client = nullptr;
}

void CRegWizardTest::cleanup()
{
    CModalPrompt::clearAnswerers();
}

void CRegWizardTest::cleanupTestCase()
{
    clearClients();
}

} // namespace RegWizardTest
