// The start-up runs the registration wizard: a completed registration lets it go on; Cancel, the
// window's close button and Escape on every page end the wizard so that the next start finds no
// account and shows the wizard again, withdrawing only a new account whose confirmation e-mail
// never went out; a Cancel during a request is carried out once the request has returned.

#include "RegServerSupport.h"
#include "RegWizardSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "RegistrationWizard/RegWizard.h"
#include "RegistrationWizard/RegWizardConclusionPage.h"
#include "app/CStartUp.h"
#include "gui/dialogs/CModalPrompt.h"

#include <QFile>
#include <QPointer>
#include <QtTest>

using namespace RegWizardTest;

class TstRegWizardCancel : public CRegWizardTest
{
    Q_OBJECT

private slots:
    void startUpRunsTheWizard_data();
    void startUpRunsTheWizard();
    void cancelOrClose_data();
    void cancelOrClose();
    void cancelDuringRequest();
    void cancelKeepsFilesItDidNotWrite();
};

void TstRegWizardCancel::startUpRunsTheWizard_data()
{
    QTest::addColumn<bool>("startNow");
    QTest::newRow("start now") << true;
    QTest::newRow("start later") << false;
}

void TstRegWizardCancel::startUpRunsTheWizard()
{
    QFETCH(bool, startNow);
    // The start-up runs the wizard modally through the seam; the user registers completely.
    bool ran = false;
    CModalPrompt::setDialogAnswerer([&](const CModalPrompt::Request &request) {
        auto *wizard = qobject_cast<RegWizard *>(request.dialog);
        if (!wizard)
            return int(QDialog::Rejected);
        ran = wizard->isVisible() && reachStage(*wizard, eAtConclusion);
        wizard->conclusionPage()->form().ckBkStartQuorvex->setChecked(startNow);
        pressNext(*wizard);
        return wizard->result();
    });
    CStartUp startUp;
    QCOMPARE(startUp.processRegistration(), startNow);
    QVERIFY(ran);
    QCOMPARE(QV2GlobalData()->getLocalUserName(), cUser);
    // The account is stored for the next start.
    QVERIFY(QFile::exists(appFile("startUp.xml")));
}

void TstRegWizardCancel::cancelOrClose_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("withdrawn");
    const struct
    {
        const char *name;
        EStage stage;
        bool withdrawn;
    } stages[] = {{"intro", eAtIntro, false}, {"new account", eAtNewAccount, false},
        {"existing account", eAtExistingAccount, false}, {"verification waiting", eVerifyWaiting, false},
        {"verification refused", eVerifyRefused, false}, {"verification registered", eVerifyRegistered, true},
        {"device check", eAtDeviceCheck, false}, {"activation", eAtActivation, false},
        {"conclusion", eAtConclusion, false}, {"quit", eAtQuit, false}};
    const struct
    {
        const char *name;
        EHow how;
    } hows[] = {{"cancel", eCancelButton}, {"close", eCloseWindow}, {"escape", eEscape}};
    for (const auto &stage : stages) {
        for (const auto &how : hows) {
            QTest::addRow("%s, %s", stage.name, how.name)
                << int(stage.stage) << int(how.how) << stage.withdrawn;
        }
    }
}

void TstRegWizardCancel::cancelOrClose()
{
    QFETCH(int, stage);
    QFETCH(int, how);
    QFETCH(bool, withdrawn);
    // Through the start-up, which decides from the result what the next start finds.
    bool reached = false;
    bool accountFileWritten = false;
    QStringList sent;
    QPointer<RegWizard> shown;
    CModalPrompt::setDialogAnswerer([&](const CModalPrompt::Request &request) {
        auto *wizard = qobject_cast<RegWizard *>(request.dialog);
        if (!wizard)
            return int(QDialog::Rejected);
        shown = wizard;
        reached = reachStage(*wizard, EStage(stage));
        accountFileWritten = QFile::exists(appFile("startUp.xml"));
        m_Client->clearCalls();
        endWizard(*wizard, EHow(how));
        // The client goes with the wizard.
        sent = m_Client->commands();
        return wizard->result();
    });
    CStartUp startUp;
    QVERIFY(!startUp.processRegistration());
    QVERIFY(reached);
    QVERIFY(!shown);
    // Only a new registration whose confirmation e-mail never went out is withdrawn.
    QCOMPARE(sent, withdrawn ? QStringList {QStringLiteral("remove")} : QStringList());
    // Whatever was stored, the next start finds no account and shows the wizard again.
    if (stage >= eVerifyRegistered && stage != eAtDeviceCheck && stage != eAtQuit)
        QVERIFY(accountFileWritten);
    QVERIFY(!QFile::exists(appFile("startUp.xml")));
    QVERIFY(!QFile::exists(appFile("KVLM.Keys")));
}

void TstRegWizardCancel::cancelDuringRequest()
{
    // The user presses Cancel while the account request waits for its answer: the wizard ends
    // once the answer is in, and withdraws the account that request made.
    auto wizard = startedWizard();
    bool stillOpen = false;
    m_Client->setDuringRequest([&](const CScriptedRegClient::SCall &call) {
        if (call.command != QLatin1String("register"))
            return;
        pressCancel(*wizard);
        wizard->close();
        stillOpen = wizard->isVisible() && wizard->requestRunning();
    });
    QVERIFY(pressNext(*wizard));
    fillNewAccount(*wizard);
    QVERIFY(pressNext(*wizard));
    QVERIFY(QTest::qWaitFor([&] { return !wizard->isVisible(); }, 30000));
    m_Client->setDuringRequest(nullptr);
    QVERIFY(stillOpen);
    QCOMPARE(wizard->result(), int(RegWizard::cCancelledResult));
    QCOMPARE(m_Client->commands(),
        (QStringList {QStringLiteral("ping"), QStringLiteral("checkRegServer"), QStringLiteral("register"),
            QStringLiteral("remove")}));
    QCOMPARE(wizard->currentId(), int(RegWizard::eVerifyPage));
}

QTEST_MAIN(TstRegWizardCancel)
void TstRegWizardCancel::cancelKeepsFilesItDidNotWrite()
{
    // A start-up file the start could not read (another device's, a copy from another machine)
    // and a key store stand in the folder before the wizard: a Cancel leaves them as they were.
    const QByteArray startUpText("not this device's start-up file");
    const QByteArray keysText("a key store the wizard never wrote");
    QVERIFY(TestSupport::writeFile(appFile("startUp.xml"), startUpText));
    QVERIFY(TestSupport::writeFile(appFile("KVLM.Keys"), keysText));
    bool ran = false;
    CModalPrompt::setDialogAnswerer([&](const CModalPrompt::Request &request) {
        auto *wizard = qobject_cast<RegWizard *>(request.dialog);
        if (!wizard)
            return int(QDialog::Rejected);
        ran = reachStage(*wizard, eAtIntro);
        endWizard(*wizard, eCancelButton);
        return wizard->result();
    });
    CStartUp startUp;
    QVERIFY(!startUp.processRegistration());
    QVERIFY(ran);
    QCOMPARE(TestSupport::readFile(appFile("startUp.xml")), startUpText);
    QCOMPARE(TestSupport::readFile(appFile("KVLM.Keys")), keysText);
}

#include "tst_regwizardcancel.moc"
