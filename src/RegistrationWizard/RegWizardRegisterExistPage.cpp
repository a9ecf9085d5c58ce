#include "RegWizardRegisterExistPage.h"

#include "CRegController.h"
#include "RegWizard.h"

#include "gui/forms/EmailPattern.h"
#include "threading/QVAssert.h"

RegWizardRegisterExistPage::RegWizardRegisterExistPage(RegWizard *wizard)
    : RegWizardPage(wizard)
    , m_UserNameValidator(QRegExp(QString::fromLatin1(cRegLoginUserNamePattern)))
    , m_PasswordValidator(QRegExp(QString::fromLatin1(cRegLoginPasswordPattern)))
    , m_NewPasswordValidator(QRegExp(QString::fromLatin1(cRegNewPasswordPattern)))
    , m_EmailValidator(QRegExp(QString::fromLatin1(cEmailPattern)))
{
    createPageWidget();
}

QList<QWidget *> RegWizardRegisterExistPage::lostPasswordWidgets() const
{
    return {m_Form.lblPasswordSent, m_Form.lblNewPassword, m_Form.lblNewPasswordHint,
        m_Form.lblNewPasswordVerify, m_Form.lnEditPasswordSent, m_Form.lnEditNewPassword,
        m_Form.lnEditNewPasswordVerify};
}

void RegWizardRegisterExistPage::createPageWidget()
{
    m_Form.setupUi(newPageWidget());
    const QString userNameHelp = tr("Tragen Sie hier bitte Ihren Quorvex Benutzernamen ein.");
    const QString passwordHelp = tr("Tragen Sie hier bitte Ihr Quorvex Passwort ein.");
    m_Form.lblUsername->setText(tr("Benutzername:"));
    m_Form.lblUsername->setWhatsThis(userNameHelp);
    m_Form.lnEditUsername->setWhatsThis(userNameHelp);
    m_Form.lnEditUsername->setValidator(&m_UserNameValidator);
    m_Form.lblPassword->setText(tr("Passwort:"));
    m_Form.lblPassword->setWhatsThis(passwordHelp);
    m_Form.lnEditPassword->setEchoMode(QLineEdit::Password);
    m_Form.lnEditPassword->setValidator(&m_PasswordValidator);
    m_Form.lnEditPassword->setWhatsThis(passwordHelp);
    m_Form.lblUsernameHint->setText(tr("(Mind. 5 Zeichen)"));
    m_Form.lblNewPasswordHint->setText(tr("(Mind. 8 Zeichen)"));
    m_Form.lnEditNewPassword->setEchoMode(QLineEdit::Password);
    m_Form.lnEditNewPassword->setValidator(&m_NewPasswordValidator);
    m_Form.lnEditNewPasswordVerify->setEchoMode(QLineEdit::Password);
    m_Form.lnEditNewPasswordVerify->setValidator(&m_NewPasswordValidator);
    // The temporary password is a password too.
    m_Form.lnEditPasswordSent->setEchoMode(QLineEdit::Password);
    for (QWidget *widget : lostPasswordWidgets())
        widget->hide();
    m_Form.lnEditPasswordSent->setEnabled(false);
    m_Form.lnEditNewPassword->setEnabled(false);
    m_Form.lnEditNewPasswordVerify->setEnabled(false);
    m_Form.pBtnPassLost->setText(tr("Passwort Vergessen"));
    m_Form.pBtnPassLost->setWhatsThis(
        tr("Falls Sie Ihr Passwort vergessen haben, klicken Sie bitte auf diesen Button."));

    regWizard()->registerField(QStringLiteral("evaluate.UsernameExists*"), m_Form.lnEditUsername);
    regWizard()->registerField(QStringLiteral("evaluate.PasswordExists*"), m_Form.lnEditPassword);
    regWizard()->registerField(QStringLiteral("evaluate.PasswordNewExists*"), m_Form.lnEditNewPasswordVerify);
    regWizard()->registerField(QStringLiteral("evaluate.TmpPasswordExists*"), m_Form.lnEditPasswordSent);

    QV_REG_CONNECT(
        m_Form.pBtnPassLost, &QPushButton::clicked, this, &RegWizardRegisterExistPage::pBtnPassLostCLicked);
    QV_REG_CONNECT(
        m_Form.lnEditPassword, &QLineEdit::textEdited, this, &RegWizardRegisterExistPage::eMailChanged);
    QV_REG_CONNECT(
        m_Form.lnEditUsername, &QLineEdit::textEdited, this, &RegWizardRegisterExistPage::eMailChanged);
    QV_REG_CONNECT(m_Form.lnEditNewPassword, &QLineEdit::textChanged, this,
        &RegWizardRegisterExistPage::onPasswordChanged);
    QV_REG_CONNECT(m_Form.lnEditNewPasswordVerify, &QLineEdit::textChanged, this,
        &RegWizardRegisterExistPage::onPasswordValidationChanged);
}

void RegWizardRegisterExistPage::initializePage()
{
    setProgress(2, 6);
}

void RegWizardRegisterExistPage::setPageLayout(bool passwordLost)
{
    m_Form.lblUsernameHint->hide();
    if (passwordLost) {
        const QString emailHelp = tr("Tragen Sie hier bitte Ihre EMailadresse ein.");
        m_Form.lblPasswordHint->hide();
        m_Form.pBtnPassLost->setEnabled(false);
        m_Form.pBtnPassLost->setText(tr("Passwort zuschicken"));
        m_Form.pBtnPassLost->setWhatsThis(tr("Ihr Passwort wird an Ihre EMailadresse geschickt!."));
        m_Form.lblPassword->setText(tr("EMailAdresse:"));
        m_Form.lblPassword->setWhatsThis(emailHelp);
        m_Form.lnEditPassword->setWhatsThis(emailHelp);
        m_Form.lnEditPassword->clear();
        m_Form.lnEditPassword->setValidator(&m_EmailValidator);
        m_Form.lblPasswordText->setText(
            tr("Falls Sie Ihr Passwort vergessen haben tragen Sie bitte Ihren Benutzermanen und Ihre bei der "
               "Registrierung benutzte Email ein. <br><br>  Ein neues Passwort wird Ihnen dann per Email "
               "zugeschickt."));
        m_Form.lblPasswordText->setWordWrap(true);
        m_Form.lnEditPassword->setEchoMode(QLineEdit::Normal);
        for (QWidget *widget : lostPasswordWidgets())
            widget->show();
        return;
    }
    const QString passwordHelp = tr("Tragen Sie hier bitte Ihr Quorvex Passwort ein.");
    m_Form.lblPasswordHint->show();
    m_Form.lblPassword->setText(tr("Passwort:"));
    m_Form.pBtnPassLost->setText(tr("Passwort Vergessen"));
    m_Form.pBtnPassLost->setWhatsThis(
        tr("Falls Sie Ihr Passwort vergessen haben, klicken Sie bitte auf diesen Button."));
    m_Form.lblPassword->setWhatsThis(passwordHelp);
    m_Form.lnEditPassword->setWhatsThis(passwordHelp);
    m_Form.lblPasswordText->clear();
    m_Form.lnEditPassword->setValidator(&m_PasswordValidator);
    m_Form.lnEditPassword->setEchoMode(QLineEdit::Password);
    for (QWidget *widget : lostPasswordWidgets())
        widget->hide();
    m_Form.lnEditPasswordSent->setEnabled(false);
    m_Form.lnEditNewPassword->setEnabled(false);
    m_Form.lnEditNewPasswordVerify->setEnabled(false);
}

int RegWizardRegisterExistPage::passwordSent()
{
    CRegController *regController = controller();
    regController->setUserEMail(m_Form.lnEditPassword->text());
    regController->setUserName(m_Form.lnEditUsername->text());
    RegWizard::RequestScope scope(regWizard());
    return regController->sendPassword();
}

void RegWizardRegisterExistPage::pBtnPassLostCLicked()
{
    const bool wasLostMode = m_PasswordLostMode;
    m_PasswordLostMode = !m_PasswordLostMode;
    if (!wasLostMode) {
        setPageLayout(true);
        m_Form.lnEditUsername->setFocus();
        wizard()->checkComplete();
        return;
    }
    m_Form.pBtnPassLost->setEnabled(false);
    m_Form.lnEditPassword->setEnabled(false);
    m_Form.lnEditUsername->setEnabled(false);
    const int result = passwordSent();
    const QString email = m_Form.lnEditPassword->text();
    const QString userName = m_Form.lnEditUsername->text();
    // Names typed by the user inside rich text are escaped.
    if (result == 0) {
        m_Form.lblPasswordText->setText(tr(
            "Ein neues temporaeres Passwort wird an Ihre EMailadresse: <B>%1</B> geschickt!\nGeben Sie das "
            "zugesendete Password in dem unteren Feld ein und definieren Sie Ihr neues Passwort, das Sie "
            "zukuenftig verwenden moechten!")
                                            .arg(email.toHtmlEscaped())
                                            .replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    } else if (result == -2) {
        m_Form.lblPasswordText->setText(tr("Ein Benutzer %1 mit der EMailadresse %2 existiert nicht!")
                                            .arg(userName.toHtmlEscaped(), email.toHtmlEscaped()));
    } else {
        m_Form.lblPasswordText->setText(
            tr("Fehler beim zusenden des Passworts! Bitte wenden Sie sich an den Support!"));
    }
    m_Form.lnEditPassword->clear();
    if (result == 0) {
        m_Form.lnEditPasswordSent->setEnabled(true);
        m_Form.lnEditNewPassword->setEnabled(true);
        m_Form.lnEditNewPasswordVerify->setEnabled(true);
    }
    m_Form.lblPassword->clear();
    wizard()->checkComplete();
}

void RegWizardRegisterExistPage::eMailChanged(QString)
{
    if (!m_PasswordLostMode)
        return;
    m_Form.pBtnPassLost->setEnabled(!m_Form.lnEditUsername->text().isEmpty()
        && isAcceptable(m_EmailValidator, m_Form.lnEditPassword->text()));
}

void RegWizardRegisterExistPage::onPasswordChanged(const QString &text)
{
    if (text.length() >= 8)
        clearMark(*m_Form.lnEditNewPassword);
    else
        markInvalid(*m_Form.lnEditNewPassword, tr("Das Password muss mindestens 8 Zeichen lang sein!"));
}

void RegWizardRegisterExistPage::onPasswordValidationChanged(const QString &text)
{
    if (!text.isEmpty() && text == m_Form.lnEditNewPassword->text())
        clearMark(*m_Form.lnEditNewPasswordVerify);
    else
        markInvalid(*m_Form.lnEditNewPasswordVerify, tr("Ungleich dem Password!"));
}

bool RegWizardRegisterExistPage::isComplete() const
{
    if (m_PasswordLostMode)
        return false;
    const bool login
        = !m_Form.lnEditUsername->text().isEmpty() && m_Form.lnEditPassword->text().length() >= 5;
    const bool newPassword = m_Form.lnEditNewPassword->text().length() >= 5
        && m_Form.lnEditNewPasswordVerify->text() == m_Form.lnEditNewPassword->text()
        && !m_Form.lnEditPasswordSent->text().isEmpty();
    return login || newPassword;
}

int RegWizardRegisterExistPage::nextId() const
{
    CWiz *wiz = wizard();
    wiz->setField(QStringLiteral("evaluate.UsernameExists"), m_Form.lnEditUsername->text());
    QString password = m_Form.lnEditPassword->text();
    if (password.isEmpty()) {
        password = m_Form.lnEditNewPassword->text().trimmed();
        // The field is the e-mail field of the lost-password layout: it shows the new password
        // only masked.
        m_Form.lnEditPassword->setEchoMode(QLineEdit::Password);
    }
    wiz->setField(QStringLiteral("evaluate.PasswordExists"), password);
    wiz->setField(QStringLiteral("evaluate.TmpPasswordExists"), m_Form.lnEditPasswordSent->text());
    return RegWizard::eVerifyPage;
}

void RegWizardRegisterExistPage::cleanupPage()
{
    m_PasswordLostMode = false;
    setPageLayout(false);
    m_Form.lnEditUsername->clear();
    m_Form.lnEditPassword->clear();
    m_Form.lnEditPasswordSent->clear();
    m_Form.lnEditNewPassword->clear();
    m_Form.lnEditNewPasswordVerify->clear();
    m_Form.lnEditPassword->setEnabled(true);
    m_Form.lnEditUsername->setEnabled(true);
    m_Form.pBtnPassLost->setEnabled(true);
}
