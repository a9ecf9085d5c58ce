#include "RegWizardRegisterNewPage.h"

#include "CRegController.h"
#include "RegWizard.h"

#include "IniFile/CGlobalData.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/EmailPattern.h"
#include "threading/QVAssert.h"

#include <QFile>

namespace {

const char *const cInviteCodeFile = "INVITECODE";
// An invite code is a short token; more of the file is not read.
const qint64 cMaxInviteCodeFile = 4096;

} // namespace

RegWizardRegisterNewPage::RegWizardRegisterNewPage(RegWizard *wizard)
    : RegWizardPage(wizard)
    , m_UserNameValidator(QRegExp(QString::fromLatin1(cRegNewUserNamePattern)))
    , m_PasswordValidator(QRegExp(QString::fromLatin1(cRegNewPasswordPattern)))
    , m_EmailValidator(QRegExp(QString::fromLatin1(cEmailPattern)))
{
    createPageWidget();
}

void RegWizardRegisterNewPage::createPageWidget()
{
    m_Form.setupUi(newPageWidget());
    const QString userNameHelp
        = tr("Bitte tragen Sie den Usernamen ein (mind. 5 Zeichen), mit dem Sie im Quorvex "
             "arbeiten moechten. Beachten Sie das Leerzeichen nicht erlaubt sind.");
    const QString passwordHelp
        = tr("Tragen Sie hier ein Passwort ein (mind. 8 Zeichen), bedenken Sie das ein "
             "kompliziertes langes Passwort sicherer ist als ein kurzes.");
    const QString emailHelp
        = tr("Tragen Sie hier die Email ein, mit der Sie im Quorvex kommunizieren moechten.");
    const QString inviteHelp = tr("Tragen Sie hier den Werbungscode ein, mit dem Sie von einem anderen "
                                  "Quorvex-Mitglied geworben wurden.");

    m_Form.lblUsername->setText(tr("Benutzername:"));
    m_Form.lblUsername->setWhatsThis(userNameHelp);
    m_Form.lnEditUsername->setWhatsThis(userNameHelp);
    m_Form.lnEditUsername->setValidator(&m_UserNameValidator);
    QV_REG_CONNECT(
        m_Form.lnEditUsername, &QLineEdit::textChanged, this, &RegWizardRegisterNewPage::onUsernameChanged);

    m_Form.lblPassword->setText(tr("Passwort:"));
    m_Form.lblPassword->setWhatsThis(passwordHelp);
    m_Form.lnEditPassword->setWhatsThis(passwordHelp);
    m_Form.lnEditPassword->setEchoMode(QLineEdit::Password);
    m_Form.lnEditPassword->setValidator(&m_PasswordValidator);
    QV_REG_CONNECT(
        m_Form.lnEditPassword, &QLineEdit::textChanged, this, &RegWizardRegisterNewPage::onPasswordChanged);

    m_Form.lblPasswordVerify->setText(tr("Passwort wiederholen:"));
    m_Form.lnEditPasswordVerify->setEchoMode(QLineEdit::Password);
    m_Form.lnEditPasswordVerify->setWhatsThis(
        tr("Dieses Feld dient zur Kontrolle ob Sie das Passwort richtig geschrieben haben."));
    m_Form.lnEditPasswordVerify->setValidator(&m_PasswordValidator);
    QV_REG_CONNECT(m_Form.lnEditPasswordVerify, &QLineEdit::textChanged, this,
        &RegWizardRegisterNewPage::onPasswordValidationChanged);

    m_Form.lblEmail->setText(tr("Email Adresse:"));
    m_Form.lblEmail->setWhatsThis(emailHelp);
    m_Form.lnEditEmail->setValidator(&m_EmailValidator);
    m_Form.lnEditEmail->setWhatsThis(emailHelp);
    QV_REG_CONNECT(
        m_Form.lnEditEmail, &QLineEdit::textChanged, this, &RegWizardRegisterNewPage::onEmailChanged);

    m_Form.ckBkPublicEmail->setText(tr("Email im Quorvex anzeigen."));
    m_Form.ckBkPublicEmail->setChecked(true);
    m_Form.ckBkPublicEmail->setWhatsThis(
        tr("Wenn Sie dieses Option anwaehlen, kann man nach Ihrer Email im Quorvex Netzwerk suchen."));

    m_Form.lnEditInviteCode->setText(getInviteCode());
    m_Form.lblUsernameHint->setText(tr("(Mind. 5 Zeichen)"));
    m_Form.lblPasswordHint->setText(tr("(Mind. 8 Zeichen)"));
    m_Form.lblInviteCode->setWhatsThis(inviteHelp);
    m_Form.lnEditInviteCode->setWhatsThis(inviteHelp);

    QWidget::setTabOrder(m_Form.lnEditUsername, m_Form.lnEditPassword);
    QWidget::setTabOrder(m_Form.lnEditPassword, m_Form.lnEditPasswordVerify);
    QWidget::setTabOrder(m_Form.lnEditPasswordVerify, m_Form.lnEditEmail);
    QWidget::setTabOrder(m_Form.lnEditEmail, m_Form.ckBkPublicEmail);
    QWidget::setTabOrder(m_Form.ckBkPublicEmail, m_Form.lnEditInviteCode);

    regWizard()->registerField(QStringLiteral("evaluate.Username*"), m_Form.lnEditUsername);
    regWizard()->registerField(QStringLiteral("evaluate.Password*"), m_Form.lnEditPassword);
    regWizard()->registerField(QStringLiteral("evaluate.PasswordVerify*"), m_Form.lnEditPasswordVerify);
    regWizard()->registerField(QStringLiteral("evaluate.Email*"), m_Form.lnEditEmail);
    regWizard()->registerField(QStringLiteral("evaluate.publicEMail"), m_Form.ckBkPublicEmail);
    regWizard()->registerField(QStringLiteral("evaluate.InviteCode"), m_Form.lnEditInviteCode);
}

int RegWizardRegisterNewPage::nextId() const
{
    return RegWizard::eVerifyPage;
}

bool RegWizardRegisterNewPage::isEmail(const QString &text) const
{
    return !text.isEmpty() && isAcceptable(m_EmailValidator, text);
}

bool RegWizardRegisterNewPage::isComplete() const
{
    // Five characters of password are enough for Next; Next itself asks for eight.
    return m_Form.lnEditUsername->text().length() >= 5 && m_Form.lnEditPassword->text().length() >= 5
        && m_Form.lnEditPasswordVerify->text() == m_Form.lnEditPassword->text()
        && isEmail(m_Form.lnEditEmail->text());
}

void RegWizardRegisterNewPage::initializePage()
{
    setProgress(2);
    reloadFromController();
}

void RegWizardRegisterNewPage::reloadFromController()
{
    CRegController *regController = controller();
    m_Form.lnEditUsername->setText(regController->getUserName());
    m_Form.lnEditEmail->setText(regController->getUserEMail());
    m_Form.lnEditPassword->setText(regController->getUserPassword());
    m_Form.lnEditPasswordVerify->setText(regController->getUserPassword());
    if (regController->getUserName().isEmpty()) {
        m_Form.lnEditUsername->setEnabled(true);
        m_Form.lnEditEmail->setEnabled(true);
        m_Form.lnEditPassword->setEnabled(true);
        m_Form.lnEditPasswordVerify->setEnabled(true);
    }
}

bool RegWizardRegisterNewPage::validatePage()
{
    const QString title = tr("License Wizard Help");
    QString refusal;
    if (m_Form.lnEditPassword->text() != m_Form.lnEditPasswordVerify->text()) {
        refusal = tr("Die von Ihnen eingegebenen Passwoerter stimmen nicht ueberein!");
    } else if (m_Form.lnEditUsername->text().length() < 5) {
        CModalPrompt::message(QMessageBox::Information, pageWidget(), title,
            tr("Der Username muss aus mindestens 5 Zeichen bestehen!"));
        changeColor(*m_Form.lnEditUsername, Qt::red, QPalette::Window);
        return false;
    } else if (m_Form.lnEditPassword->text().length() < 8) {
        refusal = tr("Das Password muss aus mindestens 8 Zeichen bestehen!");
    } else if (!isEmail(m_Form.lnEditEmail->text())) {
        refusal = tr("Bitte geben Sie eine gueltige EMail-Adresse an!");
    }
    if (!refusal.isEmpty()) {
        CModalPrompt::message(QMessageBox::Information, pageWidget(), title, refusal);
        return false;
    }
    changeColor(*m_Form.lnEditUsername, Qt::gray, QPalette::Window);
    changeColor(*m_Form.lnEditPassword, Qt::gray, QPalette::Window);
    return validatePass();
}

bool RegWizardRegisterNewPage::validatePass()
{
    m_Form.lnEditUsername->setEnabled(false);
    m_Form.lnEditPassword->setEnabled(false);
    m_Form.lnEditPasswordVerify->setEnabled(false);
    return true;
}

QString RegWizardRegisterNewPage::getInviteCode() const
{
    return readInviteCode(QV2GlobalData()->workingDirectory() + QLatin1String(cInviteCodeFile));
}

QString RegWizardRegisterNewPage::readInviteCode(const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.read(cMaxInviteCodeFile);
    file.close();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QString code = QString::fromLatin1(bytes).trimmed();
    return code.isEmpty() ? QString() : code.toLower();
}

QString RegWizardRegisterNewPage::getRandomText(int length) const
{
    return controller()->getValidationString(length);
}

void RegWizardRegisterNewPage::onUsernameChanged(const QString &text)
{
    if (text.length() >= 5)
        clearMark(*m_Form.lnEditUsername);
    else
        markInvalid(*m_Form.lnEditUsername, tr("Der Username muss mindestens 5 Zeichen lang sein!"));
}

void RegWizardRegisterNewPage::onPasswordChanged(const QString &text)
{
    const QString repeat = m_Form.lnEditPasswordVerify->text();
    if (text.length() < 8) {
        markInvalid(*m_Form.lnEditPassword, tr("Das Password muss mindestens 8 Zeichen lang sein!"));
    } else if (repeat.isEmpty() || repeat == text) {
        clearMark(*m_Form.lnEditPasswordVerify);
        clearMark(*m_Form.lnEditPassword);
    } else {
        markInvalid(*m_Form.lnEditPassword, tr("Ungleich der Passwort-Wiederholung!"));
    }
}

void RegWizardRegisterNewPage::onPasswordValidationChanged(const QString &text)
{
    if (text.length() >= 8 && text == m_Form.lnEditPassword->text()) {
        clearMark(*m_Form.lnEditPasswordVerify);
        clearMark(*m_Form.lnEditPassword);
    } else {
        markInvalid(*m_Form.lnEditPasswordVerify, tr("Ungleich dem Password!"));
    }
}

void RegWizardRegisterNewPage::onEmailChanged(const QString &text)
{
    if (isEmail(text))
        clearMark(*m_Form.lnEditEmail);
    else
        markInvalid(*m_Form.lnEditEmail);
}
