// Pictures of every page of the registration wizard and of each state of its verification page,
// for a person to look at.

#include "RegServerSupport.h"
#include "RegWizardSupport.h"
#include "TestSupport.h"

#include "RegistrationWizard/RegWizard.h"
#include "RegistrationWizard/RegWizardIntroPage.h"
#include "RegistrationWizard/RegWizardRegisterExistPage.h"
#include "RegistrationWizard/RegWizardRegisterNewPage.h"
#include "RegistrationWizard/RegWizardVerifyRegisterNewPage.h"
#include "gui/dialogs/CModalPrompt.h"

#include <QDir>
#include <QtTest>

using namespace RegWizardTest;

class TstRegWizardScreenshots : public QObject
{
    Q_OBJECT

private:
    void save(RegWizard &wizard, const char *name)
    {
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        const QString path = QStringLiteral(QV_SCREENSHOT_DIR "/regwizard-%1.png").arg(QLatin1String(name));
        QVERIFY(wizard.grab().save(path));
    }

    std::unique_ptr<RegWizard> newWizard()
    {
        RegScript::clearAccount();
        return startedWizard();
    }

    TestSupport::TempDir m_Dir;
    CScriptedRegClient *m_Client = nullptr;
    SModalRecord m_Modal;

private slots:
    void initTestCase()
    {
        QVERIFY(RegTest::prepareProcess(m_Dir.path()));
        useScriptedClients(&m_Client);
        m_Modal.install();
    }

    void cleanupTestCase()
    {
        clearClients();
        CModalPrompt::clearAnswerers();
    }

    void newAccountPath()
    {
        auto wizard = newWizard();
        save(*wizard, "intro");
        QVERIFY(pressNext(*wizard));
        Ui_RegWizardRegisterNewPage &form = wizard->registerNewPage()->form();
        typeInto(form.lnEditUsername, QStringLiteral("ali"));
        typeInto(form.lnEditPassword, QStringLiteral("Geheim"));
        typeInto(form.lnEditEmail, QStringLiteral("alice@example"));
        save(*wizard, "newaccount-marked");
        form.lnEditUsername->clear();
        form.lnEditPassword->clear();
        form.lnEditEmail->clear();
        fillNewAccount(*wizard);
        save(*wizard, "newaccount");
        QVERIFY(pressNext(*wizard));
        save(*wizard, "verify-pending");
        QVERIFY(waitForChecks(*wizard));
        save(*wizard, "verify-new-done");
        QVERIFY(pressNext(*wizard));
        QVERIFY(waitForActivationMail(*wizard));
        save(*wizard, "activation-new");
        QVERIFY(pressNext(*wizard));
        save(*wizard, "conclusion");
    }

    void verificationStates_data()
    {
        QTest::addColumn<bool>("newAccount");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("answer");
        QTest::newRow("no-internet") << true << QStringLiteral("ping") << QVariant(-1);
        QTest::newRow("no-server") << true << QStringLiteral("checkRegServer") << QVariant(1);
        QTest::newRow("name-taken") << true << QStringLiteral("register")
                                    << QVariant(RegScript::accountAnswer(-1));
        QTest::newRow("email-taken") << true << QStringLiteral("register")
                                     << QVariant(RegScript::accountAnswer(-8));
        QTest::newRow("old-version") << true << QStringLiteral("register")
                                     << QVariant(RegScript::accountAnswer(-11, 815, 4711,
                                            QStringLiteral("<url>https://example.org/</url>")));
        QTest::newRow("unexpected") << true << QStringLiteral("register")
                                    << QVariant(RegScript::accountAnswer(-5));
        QTest::newRow("login-done") << false << QStringLiteral("connect")
                                    << QVariant(RegScript::accountAnswer(0));
        QTest::newRow("login-device-registered")
            << false << QStringLiteral("connect") << QVariant(RegScript::accountAnswer(-7));
        QTest::newRow("login-wrong-password")
            << false << QStringLiteral("connect") << QVariant(RegScript::accountAnswer(-3));
        QTest::newRow("login-unknown-user")
            << false << QStringLiteral("connect") << QVariant(RegScript::accountAnswer(-2));
    }

    void verificationStates()
    {
        QFETCH(bool, newAccount);
        QFETCH(QString, command);
        QFETCH(QVariant, answer);
        auto wizard = newWizard();
        m_Client->setAnswer(command, answer);
        QVERIFY(reachVerification(*wizard, newAccount));
        save(*wizard, qPrintable(QStringLiteral("verify-") + QString::fromLatin1(QTest::currentDataTag())));
    }

    void existingAccountPath()
    {
        auto wizard = newWizard();
        wizard->introPage()->form().rBtnExistingAccount->setChecked(true);
        save(*wizard, "intro-existing");
        QVERIFY(pressNext(*wizard));
        fillLogin(*wizard);
        save(*wizard, "existingaccount");
        Ui_RegWizardRegisterExistPage &form = wizard->registerExistPage()->form();
        form.pBtnPassLost->click();
        typeInto(form.lnEditPassword, cEmail);
        save(*wizard, "existingaccount-lostpassword");
        form.pBtnPassLost->click();
        typeInto(form.lnEditPasswordSent, QStringLiteral("tmp-77"));
        typeInto(form.lnEditNewPassword, QStringLiteral("Neu-1234"));
        typeInto(form.lnEditNewPasswordVerify, QStringLiteral("Neu-1234"));
        save(*wizard, "existingaccount-passwordsent");

        auto device = newWizard();
        QVERIFY(RegWizardTest::reachStage(*device, *m_Client, eAtDeviceCheck));
        save(*device, "devicecheck");
        QVERIFY(pressNext(*device));
        QVERIFY(waitForActivationMail(*device));
        save(*device, "activation-existing");

        auto quit = newWizard();
        QVERIFY(RegWizardTest::reachStage(*quit, *m_Client, eAtQuit));
        save(*quit, "quit");
    }
};

QTEST_MAIN(TstRegWizardScreenshots)
#include "tst_regwizardscreenshots.moc"
