#pragma once

#include "ui_DialogEditSpaceProfile.h"

#include <QDialog>
#include <QString>

class QLineEdit;

// Edits six free-text profile values, each at most 240 characters: the user's default profile
// (the settings' "UserProfile" group), or the profile the local user shows in one space, which
// the caller hands in and takes back through the public fields. A space profile stays the
// space's: it is never written over the default profile, and another member's profile is shown
// read-only.
class CDialogEditSpaceProfile : public QDialog
{
    Q_OBJECT

public:
    static const int cMaximumLength = 240;

    explicit CDialogEditSpaceProfile(QWidget *parent = nullptr);
    ~CDialogEditSpaceProfile() override;

    virtual int doShowDlg(bool isUserProfile, bool modal);
    virtual void setupDlgSpaceProfile();
    virtual void setupDlgUserProfile();
    virtual void resetDlg();

    Ui_DialogEditSpaceProfile &form() { return m_Ui; }
    // Prepares the mode as doShowDlg does, without the modal loop (tests and screenshots).
    void prepare(bool isUserProfile);

    QString m_LastName;
    QString m_FirstName;
    QString m_Email;
    QString m_Phone;
    QString m_Mobile;
    QString m_Miscellaneous;
    QString m_SpaceName;
    QString m_UserName;

public slots:
    void onAccept();
    void validateInputFirstName(const QString &text);
    void validateInputLastName(const QString &text);
    void validateInputEmail(const QString &text);
    void validateInputPhone(const QString &text);
    void validateInputMobile(const QString &text);
    void validateInputMisc();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void initialize();
    // The 240-character rule: false when the text is too long and the user keeps it.
    bool isInputValid(QString &text);
    void validateLineEdit(QLineEdit *edit, const QString &text);
    void readInUserProfile();
    void writeUserProfile();
    // Whether the profile on display is the local user's own.
    bool isOwnProfile() const;

    Ui_DialogEditSpaceProfile m_Ui;
    bool m_IsUserProfile = false;
};
