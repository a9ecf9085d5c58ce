#include "gui/dialogs/CDialogEditSpaceProfile.h"

#include "gui/dialogs/CDialogPlacement.h"
#include "gui/dialogs/CModalPrompt.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "threading/QVAssert.h"

#include <QTextCursor>
#include <QTextDocument>

CDialogEditSpaceProfile::CDialogEditSpaceProfile(QWidget *parent)
    : QDialog(parent)
{
    m_Ui.setupUi(this);
    bool connectionResult
        = connect(m_Ui.pshBtnApply, &QPushButton::clicked, this, &CDialogEditSpaceProfile::onAccept);
    connectionResult
        = connectionResult && connect(m_Ui.pshBtnDecline, &QPushButton::clicked, this, &QDialog::reject);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditProfileFirstname, &QLineEdit::textEdited, this,
            &CDialogEditSpaceProfile::validateInputFirstName);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditProfileLastname, &QLineEdit::textEdited, this,
            &CDialogEditSpaceProfile::validateInputLastName);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditProfileEmail, &QLineEdit::textEdited, this,
            &CDialogEditSpaceProfile::validateInputEmail);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditProfilePhone, &QLineEdit::textEdited, this,
            &CDialogEditSpaceProfile::validateInputPhone);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditProfileMobile, &QLineEdit::textEdited, this,
            &CDialogEditSpaceProfile::validateInputMobile);
    connectionResult = connectionResult
        && connect(m_Ui.txtEditMiscellaneous, &QTextEdit::textChanged, this,
            &CDialogEditSpaceProfile::validateInputMisc);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    m_Ui.chkBoxMakeDefault->hide();
    // Names come from other members.
    m_Ui.lblSubline->setTextFormat(Qt::PlainText);
    initialize();
}

CDialogEditSpaceProfile::~CDialogEditSpaceProfile() = default;

void CDialogEditSpaceProfile::initialize()
{
    m_Ui.lblSpace->setText(tr("in Space:"));
    m_Ui.grpBoxEditProfile->setTitle(tr("Space Profile"));
    m_Ui.lblLastname->setText(tr("Surname"));
    m_Ui.lblFirstname->setText(tr("Name"));
    m_Ui.lblEmail->setText(tr("Email"));
    m_Ui.lblPhone->setText(tr("Phone"));
    m_Ui.lblMobile->setText(tr("Mobile"));
    m_Ui.lblMiscellaneous->setText(tr("Miscellaneous"));
    m_Ui.chkBoxMakeDefault->setText(tr("Make Default"));
    m_Ui.pshBtnApply->setText(tr("Apply"));
    m_Ui.pshBtnDecline->setText(tr("Decline"));
    m_Ui.txtEditMiscellaneous->setWordWrapMode(QTextOption::WordWrap);
    m_Ui.pshBtnApply->setDefault(true);
    m_Ui.pshBtnApply->setAutoDefault(true);
    setTabOrder(m_Ui.lnEditProfileFirstname, m_Ui.lnEditProfileLastname);
    setTabOrder(m_Ui.lnEditProfileLastname, m_Ui.lnEditProfileEmail);
    setTabOrder(m_Ui.lnEditProfileEmail, m_Ui.lnEditProfilePhone);
    setTabOrder(m_Ui.lnEditProfilePhone, m_Ui.lnEditProfileMobile);
    setTabOrder(m_Ui.lnEditProfileMobile, m_Ui.txtEditMiscellaneous);
    setTabOrder(m_Ui.txtEditMiscellaneous, m_Ui.chkBoxMakeDefault);
    setTabOrder(m_Ui.chkBoxMakeDefault, m_Ui.pshBtnApply);
    setTabOrder(m_Ui.pshBtnApply, m_Ui.pshBtnDecline);
    m_Ui.pshBtnApply->setFocusPolicy(Qt::StrongFocus);
    m_Ui.pshBtnDecline->setFocusPolicy(Qt::StrongFocus);
    m_Ui.txtEditMiscellaneous->setTabChangesFocus(true);
}

void CDialogEditSpaceProfile::resetDlg()
{
    for (QLineEdit *edit : {m_Ui.lnEditProfileFirstname, m_Ui.lnEditProfileLastname, m_Ui.lnEditProfileEmail,
             m_Ui.lnEditProfilePhone, m_Ui.lnEditProfileMobile}) {
        edit->setText(QString());
        edit->setReadOnly(false);
    }
    m_Ui.txtEditMiscellaneous->setReadOnly(false);
    m_Ui.txtEditMiscellaneous->setText(QString());
}

bool CDialogEditSpaceProfile::isOwnProfile() const
{
    return m_IsUserProfile || m_UserName.isEmpty() || m_UserName == QV2GlobalData()->getLocalUserName();
}

void CDialogEditSpaceProfile::setupDlgUserProfile()
{
    setWindowTitle(tr("Edit my Default Profile"));
    m_Ui.lblTextEditSpaceProfileText->setText(tr("<b>Edit my Default Profile</b>"));
    m_Ui.lblSubline->setText(QV2GlobalData()->getLocalUserName());
    m_Ui.lblEditProfileText->setText(
        tr("Hier kommt der Text rein, der aussagt das mein hier sein Spaceprofil bearbeiten "
           "kann. Und das man  seine Spaceprofile Administrieren kann."));
    m_Ui.chkBoxMakeDefault->hide();
    m_Ui.lblSpace->hide();
    m_Ui.lblSpaceInfo->hide();
    readInUserProfile();
}

void CDialogEditSpaceProfile::setupDlgSpaceProfile()
{
    setWindowTitle(tr("Edit my Space Profile"));
    m_Ui.lblTextEditSpaceProfileText->setText(tr("<b>Edit my Space Profile</b>"));
    m_Ui.lblSubline->setText(m_UserName);
    m_Ui.lblEditProfileText->setText(
        tr("Hier kommt der Text rein, der aussagt das mein hier sein Benutzerprofil "
           "bearbeiten kann. Und das man  seine Spaceprofile Administrieren kann."));
    // A space profile belongs to that space alone: it never becomes the default profile.
    m_Ui.chkBoxMakeDefault->setChecked(false);
    m_Ui.lblSpace->show();
    m_Ui.lblSpaceInfo->show();
    m_Ui.lblSpaceInfo->setText(QStringLiteral("<b>") + m_SpaceName.toHtmlEscaped() + QStringLiteral("</b>"));
}

void CDialogEditSpaceProfile::prepare(bool isUserProfile)
{
    resetDlg();
    m_IsUserProfile = isUserProfile;
    if (m_IsUserProfile)
        setupDlgUserProfile();
    else
        setupDlgSpaceProfile();
    m_Ui.lnEditProfileLastname->setText(m_LastName);
    m_Ui.lnEditProfileFirstname->setText(m_FirstName);
    m_Ui.lnEditProfileEmail->setText(m_Email);
    m_Ui.lnEditProfilePhone->setText(m_Phone);
    m_Ui.lnEditProfileMobile->setText(m_Mobile);
    m_Ui.txtEditMiscellaneous->setPlainText(m_Miscellaneous);
    // Another member's profile is shown, not edited.
    const bool own = isOwnProfile();
    for (QLineEdit *edit : {m_Ui.lnEditProfileFirstname, m_Ui.lnEditProfileLastname, m_Ui.lnEditProfileEmail,
             m_Ui.lnEditProfilePhone, m_Ui.lnEditProfileMobile})
        edit->setReadOnly(!own);
    m_Ui.txtEditMiscellaneous->setReadOnly(!own);
    m_Ui.pshBtnApply->setEnabled(own);
}

int CDialogEditSpaceProfile::doShowDlg(bool isUserProfile, bool modal)
{
    setModal(modal);
    prepare(isUserProfile);
    // Over the window it was opened from, not in the middle of the screen.
    CDialogPlacement::placeOverParent(this);
    return exec();
}

void CDialogEditSpaceProfile::readInUserProfile()
{
    const QMap<QString, QVariant> profile = CIniFileSettings::instance()->readUserProfile();
    const QList<QPair<const QString *, QString *>> keys {
        {&CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME, &m_FirstName},
        {&CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_LASTNAME, &m_LastName},
        {&CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL, &m_Email},
        {&CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_PHONE, &m_Phone},
        {&CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MOBILE, &m_Mobile},
        {&CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS, &m_Miscellaneous}};
    for (const auto &key : keys)
        if (profile.contains(*key.first))
            *key.second = profile.value(*key.first).toString();
}

void CDialogEditSpaceProfile::writeUserProfile()
{
    QMap<QString, QVariant> profile;
    profile.insert(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME, m_FirstName);
    profile.insert(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_LASTNAME, m_LastName);
    profile.insert(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL, m_Email);
    profile.insert(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_PHONE, m_Phone);
    profile.insert(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MOBILE, m_Mobile);
    profile.insert(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS, m_Miscellaneous);
    CIniFileSettings::instance()->writeUserProfile(profile);
}

bool CDialogEditSpaceProfile::isInputValid(QString &text)
{
    if (text.size() <= cMaximumLength)
        return true;
    const QMessageBox::StandardButton answer
        = CModalPrompt::message(QMessageBox::Critical, nullptr, tr("Achtung"),
            tr("Der von Ihnen eingegebene Text ist laenger als 240 Zeichen. Soll der Text auf 240 Zeichen "
               "gekuerzt werden?"),
            QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return false;
    text.truncate(cMaximumLength);
    return true;
}

void CDialogEditSpaceProfile::validateLineEdit(QLineEdit *edit, const QString &text)
{
    if (text.size() <= cMaximumLength) {
        m_Ui.pshBtnApply->setEnabled(true);
        return;
    }
    QString cut = text;
    if (isInputValid(cut)) {
        edit->setText(cut);
        m_Ui.pshBtnApply->setEnabled(true);
        return;
    }
    edit->setSelection(cMaximumLength, text.size() - cMaximumLength);
    edit->setFocus(Qt::OtherFocusReason);
    m_Ui.pshBtnApply->setEnabled(false);
}

void CDialogEditSpaceProfile::validateInputFirstName(const QString &text)
{
    validateLineEdit(m_Ui.lnEditProfileFirstname, text);
}

void CDialogEditSpaceProfile::validateInputLastName(const QString &text)
{
    validateLineEdit(m_Ui.lnEditProfileLastname, text);
}

void CDialogEditSpaceProfile::validateInputEmail(const QString &text)
{
    validateLineEdit(m_Ui.lnEditProfileEmail, text);
}

void CDialogEditSpaceProfile::validateInputPhone(const QString &text)
{
    validateLineEdit(m_Ui.lnEditProfilePhone, text);
}

void CDialogEditSpaceProfile::validateInputMobile(const QString &text)
{
    validateLineEdit(m_Ui.lnEditProfileMobile, text);
}

void CDialogEditSpaceProfile::validateInputMisc()
{
    const QString text = m_Ui.txtEditMiscellaneous->toPlainText();
    if (text.size() <= cMaximumLength) {
        m_Ui.pshBtnApply->setEnabled(isOwnProfile());
        return;
    }
    QString cut = text;
    if (isInputValid(cut)) {
        m_Ui.txtEditMiscellaneous->setPlainText(cut);
        return;
    }
    m_Ui.txtEditMiscellaneous->find(text.right(text.size() - cMaximumLength), QTextDocument::FindBackward);
    m_Ui.txtEditMiscellaneous->setFocus(Qt::OtherFocusReason);
    m_Ui.pshBtnApply->setEnabled(false);
}

void CDialogEditSpaceProfile::onAccept()
{
    if (!isOwnProfile())
        return;
    QString values[6] = {m_Ui.lnEditProfileLastname->text(), m_Ui.lnEditProfileFirstname->text(),
        m_Ui.lnEditProfileEmail->text(), m_Ui.lnEditProfilePhone->text(), m_Ui.lnEditProfileMobile->text(),
        m_Ui.txtEditMiscellaneous->toPlainText()};
    // Every value keeps the rule, also one that came in too long and was never edited.
    for (QString &value : values)
        if (!isInputValid(value))
            return;
    m_LastName = values[0];
    m_FirstName = values[1];
    m_Email = values[2];
    m_Phone = values[3];
    m_Mobile = values[4];
    m_Miscellaneous = values[5];
    if (m_IsUserProfile)
        writeUserProfile();
    accept();
}

void CDialogEditSpaceProfile::showEvent(QShowEvent *event)
{
    m_Ui.lnEditProfileFirstname->activateWindow();
    m_Ui.lnEditProfileFirstname->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}
