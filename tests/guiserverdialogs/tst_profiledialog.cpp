// The profile dialog: the default profile is read from and written to the settings' "UserProfile"
// group; a space profile goes back to the caller only, never over the default profile; another
// member's profile cannot be changed; every value keeps the 240-character rule.
#include "GuiServerDialogsSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "gui/dialogs/CDialogEditSpaceProfile.h"

#include <QtTest>

#include <memory>

// The tests drive the real form and then look in two places: the settings, where the default
// profile is kept, and the dialog's public members, through which a space profile comes in and
// goes back.
class TstProfileDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaultProfileReadAndWritten();
    void spaceProfileStaysInTheSpace();
    void otherMembersProfileReadOnly();
    void lengthRule_data();
    void lengthRule();
    void applyCutsValuesHandedIn();

private:
    // Reads the settings anew at each call, so a test compares what was written and not what the
    // form shows.
    QMap<QString, QVariant> stored() const { return CIniFileSettings::instance()->readUserProfile(); }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    CRecordingPrompter m_Prompter;
};

void TstProfileDialog::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    // Comes before the first use of the settings, so the profile is written below the temporary
    // folder.
    TestSupport::redirectHome(*m_Dir);
    // The dialog tells the user's own profile by this name: "anna" may be edited, "bert" may not.
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
}

void TstProfileDialog::init()
{
    m_Prompter.boxes.clear();
    // lengthRule and applyCutsValuesHandedIn change the answer, and the prompter is shared by all
    // tests.
    m_Prompter.answer = QMessageBox::Ok;
    // Phone and Mobile are written even though they are empty, so a number stored by one test is
    // gone before the next.
    CIniFileSettings::instance()->writeUserProfile({{QStringLiteral("Firstname"), QStringLiteral("Anna")},
        {QStringLiteral("Lastname"), QStringLiteral("Berg")},
        {QStringLiteral("Email"), QStringLiteral("anna@example.org")}, {QStringLiteral("Phone"), QString()},
        {QStringLiteral("Mobile"), QString()},
        {QStringLiteral("Miscellaneous"), QStringLiteral("first line\nsecond line")}});
}

void TstProfileDialog::defaultProfileReadAndWritten()
{
    CDialogEditSpaceProfile dialog;
    dialog.prepare(true);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit my Default Profile"));
    QCOMPARE(dialog.form().lblSubline->text(), QStringLiteral("anna"));
    QVERIFY(!dialog.form().lblSpace->isVisible());
    QCOMPARE(dialog.form().lnEditProfileFirstname->text(), QStringLiteral("Anna"));
    QCOMPARE(dialog.form().txtEditMiscellaneous->toPlainText(), QStringLiteral("first line\nsecond line"));
    dialog.form().lnEditProfilePhone->setText(QStringLiteral("+49 30 1234"));
    dialog.form().pshBtnApply->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(stored().value(QStringLiteral("Phone")).toString(), QStringLiteral("+49 30 1234"));
    // A field that was not edited must come through Apply with its old value.
    QCOMPARE(stored().value(QStringLiteral("Firstname")).toString(), QStringLiteral("Anna"));
}

void TstProfileDialog::spaceProfileStaysInTheSpace()
{
    CDialogEditSpaceProfile dialog;
    // The values are handed in before prepare(false), which builds the form from them.
    dialog.m_UserName = QStringLiteral("anna");
    dialog.m_SpaceName = QStringLiteral("<i>Team</i>");
    dialog.m_FirstName = QStringLiteral("A.");
    dialog.prepare(false);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit my Space Profile"));
    QVERIFY(dialog.form().lblSpace->isVisible());
    // The label shows rich text, so a space name holding markup must be escaped or it would be
    // rendered as italics.
    QCOMPARE(dialog.form().lblSpaceInfo->text(), QStringLiteral("<b>&lt;i&gt;Team&lt;/i&gt;</b>"));
    dialog.form().lnEditProfileEmail->setText(QStringLiteral("team@example.org"));
    dialog.form().pshBtnApply->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.m_Email, QStringLiteral("team@example.org"));
    // "A." differs from the stored "Anna", so the check of the settings below would notice if the
    // space's name had been written there.
    QCOMPARE(dialog.m_FirstName, QStringLiteral("A."));
    // The default profile is untouched.
    QCOMPARE(stored().value(QStringLiteral("Email")).toString(), QStringLiteral("anna@example.org"));
    QCOMPARE(stored().value(QStringLiteral("Firstname")).toString(), QStringLiteral("Anna"));
}

void TstProfileDialog::otherMembersProfileReadOnly()
{
    CDialogEditSpaceProfile dialog;
    dialog.m_UserName = QStringLiteral("bert");
    dialog.m_FirstName = QStringLiteral("Bert");
    dialog.prepare(false);
    dialog.show();
    QVERIFY(dialog.form().lnEditProfileFirstname->isReadOnly());
    QVERIFY(dialog.form().txtEditMiscellaneous->isReadOnly());
    QVERIFY(!dialog.form().pshBtnApply->isEnabled());
    // Qt ignores click() on a disabled button, so the dialog stays open and its result is not
    // Accepted.
    dialog.form().pshBtnApply->click();
    QVERIFY(dialog.result() != int(QDialog::Accepted));
    QCOMPARE(dialog.m_FirstName, QStringLiteral("Bert"));
}

void TstProfileDialog::lengthRule_data()
{
    QTest::addColumn<bool>("cut");
    QTest::newRow("cut") << true;
    QTest::newRow("keep") << false;
}

void TstProfileDialog::lengthRule()
{
    QFETCH(bool, cut);
    m_Prompter.answer = cut ? QMessageBox::Ok : QMessageBox::Cancel;
    CDialogEditSpaceProfile dialog;
    // The answerers stay installed until the prompter is destroyed, so they also serve the tests
    // that follow.
    m_Prompter.install();
    dialog.prepare(true);
    dialog.show();
    QLineEdit *edit = dialog.form().lnEditProfileLastname;
    // Exactly 240 characters are still allowed. The single box counted below therefore comes from
    // the "y", which is character 241.
    edit->setText(QString(240, QLatin1Char('x')));
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, QStringLiteral("y"));
    QCOMPARE(m_Prompter.boxes.size(), 1);
    QVERIFY(m_Prompter.boxes.first().startsWith(QLatin1String("Achtung|")));
    // OK cuts the text back to 240 and leaves Apply usable. Cancel keeps all 241, marks the one
    // character too many and blocks Apply until the text is shortened.
    QCOMPARE(edit->text().size(), cut ? 240 : 241);
    QCOMPARE(dialog.form().pshBtnApply->isEnabled(), cut);
    if (!cut)
        QCOMPARE(edit->selectedText(), QStringLiteral("y"));

    // The note: a paste of 300 characters.
    m_Prompter.boxes.clear();
    // The whole text arrives in one change and must raise one box, and cutting it to 240 must not
    // raise a second.
    dialog.form().txtEditMiscellaneous->setPlainText(QString(300, QLatin1Char('n')));
    QCOMPARE(m_Prompter.boxes.size(), 1);
    QCOMPARE(dialog.form().txtEditMiscellaneous->toPlainText().size(), cut ? 240 : 300);
}

void TstProfileDialog::applyCutsValuesHandedIn()
{
    CDialogEditSpaceProfile dialog;
    m_Prompter.install();
    dialog.m_UserName = QStringLiteral("anna");
    // This value was never typed, so the check made while typing does not cover it and Apply has
    // to test the length itself.
    dialog.m_Mobile = QString(250, QLatin1Char('9'));
    dialog.prepare(false);
    dialog.show();
    // Cancel first: Apply must leave the dialog open. With OK the same click cuts the 250 digits
    // to 240 and closes it.
    m_Prompter.answer = QMessageBox::Cancel;
    dialog.form().pshBtnApply->click();
    QVERIFY(dialog.isVisible());
    m_Prompter.answer = QMessageBox::Ok;
    dialog.form().pshBtnApply->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.m_Mobile.size(), 240);
}

QTEST_MAIN(TstProfileDialog)
#include "tst_profiledialog.moc"
