// The proxy settings dialog against a forwarding proxy on 127.0.0.1 in front of a small HTTP
// server that serves the ping address: a sound proxy is stored and applied, a proxy that wants
// credentials, one that redirects and one that never answers end the check with their message
// and store nothing; what was tested is what is stored. The dialog's side alone, with a fake of
// the network side it is handed: the ping it asks for through the proxy under test, and how it
// shows and stores each answer.
#include "FakeNetworkAccess.h"
#include "GuiServerDialogsSupport.h"
#include "SettingsServices.h"
#include "WebDavSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "gui/dialogs/CDialogEditProxySettings.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

// Lets a rule travel through the test's data table, which keeps each cell as a QVariant.
// addColumn<CFaultRule>() and QFETCH would not compile without it.
Q_DECLARE_METATYPE(CFaultRule)

using TPingAnswer = std::function<void(CFakeProbe &)>;
// A row can hold code instead of a value: the function is stored with the row and run once the
// dialog has asked for its ping, because the probe it acts on does not exist earlier.
Q_DECLARE_METATYPE(TPingAnswer)

class TstProxyDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void manualProxyStored();
    void noProxyStoresWithoutRequest();
    void localAccountPingsNoBuiltInAddress();
    void failedChecks_data();
    void failedChecks();
    void storesWhatWasTested();
    void cancelDuringCheckKeepsDialogOpen();
    void fieldValidation_data();
    void fieldValidation();
    void execStartsFromStoredChoice();
    void serviceAnswers_data();
    void serviceAnswers();

private:
    void chooseManual(CDialogEditProxySettings &dialog, const QString &host, const QString &port,
        const QString &user = QString(), const QString &password = QString());
    QPushButton *ok(CDialogEditProxySettings &dialog)
    {
        return dialog.form().dbbSubNavi->button(QDialogButtonBox::Ok);
    }
    // Put together at each call and not kept in a member, because the address belongs to
    // m_Upstream, which starts to listen in initTestCase().
    QString pingUrl() const { return m_Upstream.baseUrl() + QStringLiteral("/ping.xml"); }

    // Declared first and so destroyed last, after the proxy and the server below it.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    CLoopbackHttpServer m_Upstream;
    // Held by pointer because its constructor takes the port of m_Upstream, which must be
    // listening by then.
    std::unique_ptr<CFaultProxy> m_Proxy;
    // Shared by the tests: init() empties its lists, and a test that expects boxes or an opened
    // browser installs it before it presses Ok.
    CRecordingPrompter m_Prompter;
};

// The order counts. The home moves to the temporary directory before this class first touches
// CIniFileSettings, and the upstream server listens before the proxy is built with its port.
void TstProxyDialog::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    // A proxy named in the environment of the machine that runs the tests must not take part in
    // the requests counted here.
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    QVERIFY(m_Upstream.listen());
    m_Proxy.reset(new CFaultProxy(m_Upstream.port()));
    QVERIFY(m_Proxy->listen());
    // A stalled request ends within a test's patience.
    CIniFileSettings::instance()->setTimeOut(1500);
}

// Qt Test calls this before each test function and again before each row of a data-driven one, so
// no row sees the rules, requests or stored proxy of the row before.
void TstProxyDialog::init()
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    // localAccountPingsNoBuiltInAddress() empties the ping address, so it is set anew here.
    settings->setPingURL(pingUrl());
    // The stored choice and the proxy in force are two separate states. Both go back to "no
    // proxy", which is the baseline failedChecks() compares with when it proves that nothing
    // changed.
    settings->writeProxySettings(QNetworkProxy(QNetworkProxy::NoProxy), CIniFileSettings::eNoProxy);
    CNetworkSettings::instance()->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    m_Upstream.clearRequests();
    m_Prompter.boxes.clear();
    m_Prompter.opened.clear();
}

// Fills the form by key events where setText() would not do: typed keys pass through the field's
// input check, so "8a0" arrives as "80", while setText() goes past a validator. It leaves Ok
// unpressed, so that a caller can look at the form first or change it during a check.
void TstProxyDialog::chooseManual(CDialogEditProxySettings &dialog, const QString &host, const QString &port,
    const QString &user, const QString &password)
{
    Ui_DialogEditProxySettings &ui = dialog.form();
    // This click must come first: the host field is disabled under another option, and a disabled
    // field takes no typing.
    ui.rdBtnManualProxy->click();
    // Select all and delete, or the new text would be added to what the field already holds.
    // storesWhatWasTested() fills the same form twice and depends on this.
    QTest::keyClick(ui.lnEditHttpProxy, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ui.lnEditHttpProxy, Qt::Key_Delete);
    QTest::keyClicks(ui.lnEditHttpProxy, host);
    QTest::keyClick(ui.lnEditPortHttp, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ui.lnEditPortHttp, Qt::Key_Delete);
    QTest::keyClicks(ui.lnEditPortHttp, port);
    ui.lnEditUsername->clear();
    QTest::keyClicks(ui.lnEditUsername, user);
    ui.lnEditPassword->clear();
    QTest::keyClicks(ui.lnEditPassword, password);
}

void TstProxyDialog::manualProxyStored()
{
    CDialogEditProxySettings dialog(TestSupport::networkAccess());
    m_Prompter.install();
    // Counts the signal that accompanies an accepted change. One is expected here, and
    // failedChecks() expects none.
    QSignalSpy aborts(&dialog, &CDialogEditProxySettings::doAbortTransfers);
    dialog.show();
    chooseManual(dialog, QStringLiteral("127.0.0.1"), QString::number(m_Proxy->port()), QStringLiteral("ann"),
        QStringLiteral("proxy-secret"));
    QVERIFY(ok(dialog)->isEnabled());
    ok(dialog)->click();
    // The click returns before the ping is answered, so the running check can be seen here. Ok is
    // off meanwhile, which keeps a second check from being started over the first.
    QVERIFY(dialog.isChecking());
    QVERIFY(!ok(dialog)->isEnabled());
    // Keeps the event loop running until the answer has come and the dialog has closed itself; a
    // plain QCOMPARE would look too early.
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(aborts.count(), 1);

    // The ping went through the proxy, as an absolute request.
    QCOMPARE(m_Proxy->count("GET", "/ping.xml"), 1);
    QVERIFY(m_Proxy->requests().value(0).path.startsWith("http://127.0.0.1:"));
    QCOMPARE(m_Upstream.requests().size(), 1);

    QNetworkProxy stored;
    // The call returns the kind of choice as an int and fills in the proxy by reference, hence the
    // casts of the enum here and in the other tests.
    QCOMPARE(CIniFileSettings::instance()->readIncompleteProxySettings(stored),
        int(CIniFileSettings::eManualProxy));
    QCOMPARE(stored.hostName(), QStringLiteral("127.0.0.1"));
    QCOMPARE(stored.port(), m_Proxy->port());
    QCOMPARE(stored.user(), QStringLiteral("ann"));
    QCOMPARE(stored.password(), QStringLiteral("proxy-secret"));
    // The password is not in the settings file in the clear.
    QFile file(CIniFileSettings::instance()->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Taken with the comparison of stored.password() above, this shows that the settings can
    // recover the password although its text does not stand in the file.
    QVERIFY(!file.readAll().contains("proxy-secret"));

    // The new proxy has to arrive in three places: the program's network settings, Qt's
    // application proxy, and the choice that the static getCurrentProxy() reports without a
    // dialog.
    const QNetworkProxy applied = CNetworkSettings::instance()->getProxy();
    QCOMPARE(applied.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(applied.port(), m_Proxy->port());
    QCOMPARE(QNetworkProxy::applicationProxy().port(), m_Proxy->port());

    const CDialogEditProxySettings::TProxyChoice current
        = CDialogEditProxySettings::getCurrentProxy(TestSupport::networkAccess());
    QCOMPARE(current.first, CIniFileSettings::eManualProxy);
    QCOMPARE(current.second.hostName(), QStringLiteral("127.0.0.1"));
}

void TstProxyDialog::localAccountPingsNoBuiltInAddress()
{
    // A local account (no device at a registration server) whose user set no ping address: the
    // built-in one is not asked, the proxy is stored untested.
    QCOMPARE(QV2GlobalData()->getRegServerDeviceID(), 0u);
    CIniFileSettings::instance()->setPingURL(QString());
    CDialogEditProxySettings dialog(TestSupport::networkAccess());
    m_Prompter.install();
    dialog.show();
    // The fields name the real test proxy, so a ping sent after all would be recorded there and
    // break the counts of 0 below.
    chooseManual(dialog, QStringLiteral("127.0.0.1"), QString::number(m_Proxy->port()));
    ok(dialog)->click();
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_Proxy->requests().size(), 0);
    QCOMPARE(m_Upstream.requests().size(), 0);
    QNetworkProxy stored;
    QCOMPARE(CIniFileSettings::instance()->readIncompleteProxySettings(stored),
        int(CIniFileSettings::eManualProxy));
    QCOMPARE(stored.port(), m_Proxy->port());
}

void TstProxyDialog::noProxyStoresWithoutRequest()
{
    CDialogEditProxySettings dialog(TestSupport::networkAccess());
    m_Prompter.install();
    QSignalSpy aborts(&dialog, &CDialogEditProxySettings::doAbortTransfers);
    dialog.show();
    // Typed first and then left behind by the switch to "no proxy", so that the test can see
    // whether the unused values are kept.
    chooseManual(dialog, QStringLiteral("proxy.example"), QStringLiteral("3128"), QStringLiteral("u"));
    dialog.form().rdBtnNoProxy->click();
    ok(dialog)->click();
    // Compared at once, without waiting: this option needs no ping, so the dialog is finished when
    // the click returns.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(aborts.count(), 1);
    QCOMPARE(m_Proxy->requests().size(), 0);
    QCOMPARE(m_Upstream.requests().size(), 0);
    QNetworkProxy stored;
    // The kind of choice and the field values are stored side by side: the choice reads "no proxy"
    // while host and port still hold proxy.example and 3128.
    QCOMPARE(
        CIniFileSettings::instance()->readIncompleteProxySettings(stored), int(CIniFileSettings::eNoProxy));
    // The typed values come back when the user returns to the manual option.
    QCOMPARE(stored.hostName(), QStringLiteral("proxy.example"));
    QCOMPARE(stored.port(), quint16(3128));
    QCOMPARE(CNetworkSettings::instance()->getProxy().type(), QNetworkProxy::NoProxy);
}

// Each row is one way for the proxy to spoil the ping, with the text the dialog must then show and
// whether a browser must open.
void TstProxyDialog::failedChecks_data()
{
    QTest::addColumn<CFaultRule>("rule");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("browserOpened");

    CFaultRule auth;
    auth.pathPart = "/ping.xml";
    auth.action = CFaultRule::eStatus;
    auth.status = 407;
    // The challenge that belongs to a 407: it names the scheme the proxy wants. The test enters no
    // user, so there is nothing to answer it with.
    auth.headers = {qMakePair(QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"proxy\""))};
    QTest::newRow("407") << auth << QStringLiteral("Error: ProxyAuthenticationRequiredError") << false;

    CFaultRule redirect;
    redirect.pathPart = "/ping.xml";
    redirect.action = CFaultRule::eRedirect;
    redirect.status = 302;
    // The one row with a browser: the target of the redirect is handed to it, and failedChecks()
    // looks for this address among those opened.
    redirect.location = "http://portal.example";
    QTest::newRow("redirect") << redirect << QStringLiteral("Error: ProxyTimeoutError") << true;

    // No answer comes at all, so the check ends by the time-out that initTestCase() set.
    CFaultRule stall;
    stall.pathPart = "/ping.xml";
    stall.action = CFaultRule::eStall;
    QTest::newRow("stall") << stall << QStringLiteral("Error: ProxyTimeoutError") << false;

    // Here the proxy is reached and answers, but the ping address is not found. That counts as a
    // failed check too.
    CFaultRule missing;
    missing.pathPart = "/ping.xml";
    missing.action = CFaultRule::eStatus;
    missing.status = 404;
    QTest::newRow("404") << missing << QStringLiteral("Error: ContentNotFoundError") << false;
}

void TstProxyDialog::failedChecks()
{
    QFETCH(CFaultRule, rule);
    QFETCH(QString, message);
    QFETCH(bool, browserOpened);
    // init() has already run for this row and cleared the rules, so this is the one rule in force.
    m_Proxy->addRule(rule);

    CDialogEditProxySettings dialog(TestSupport::networkAccess());
    m_Prompter.install();
    QSignalSpy aborts(&dialog, &CDialogEditProxySettings::doAbortTransfers);
    dialog.show();
    chooseManual(dialog, QStringLiteral("127.0.0.1"), QString::number(m_Proxy->port()));
    ok(dialog)->click();
    // Waits up to 20 seconds in place of the macro's usual 5, because the stall row has to sit out
    // the request's time-out first.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isChecking(), 20000);
    QTRY_COMPARE(dialog.form().lblErrorsText->text(), message);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.form().stackedWidget->currentIndex(), int(CDialogEditProxySettings::PageError));
    // The form can be used again, so the user may correct the fields and try once more.
    QVERIFY(ok(dialog)->isEnabled());
    QCOMPARE(aborts.count(), 0);
    // Compares two truth values, so it fails both when an expected browser stays away and when one
    // opens unasked.
    QCOMPARE(m_Prompter.opened.isEmpty(), !browserOpened);
    if (browserOpened)
        QVERIFY(m_Prompter.opened.value(0).startsWith(QLatin1String("http://portal.example")));

    // Nothing stored, the application proxy unchanged.
    QNetworkProxy stored;
    QCOMPARE(
        CIniFileSettings::instance()->readIncompleteProxySettings(stored), int(CIniFileSettings::eNoProxy));
    QCOMPARE(CNetworkSettings::instance()->getProxy().type(), QNetworkProxy::NoProxy);
}

void TstProxyDialog::storesWhatWasTested()
{
    CDialogEditProxySettings dialog(TestSupport::networkAccess());
    m_Prompter.install();
    dialog.show();
    chooseManual(dialog, QStringLiteral("127.0.0.1"), QString::number(m_Proxy->port()));
    ok(dialog)->click();
    // Makes sure the second filling below falls into the running check. If the check were over
    // already, the test would prove nothing.
    QVERIFY(dialog.isChecking());
    // The user changes the form while the answer is on its way.
    chooseManual(dialog, QStringLiteral("other.example"), QStringLiteral("8080"), QStringLiteral("x"));
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QNetworkProxy stored;
    QCOMPARE(CIniFileSettings::instance()->readIncompleteProxySettings(stored),
        int(CIniFileSettings::eManualProxy));
    QCOMPARE(stored.hostName(), QStringLiteral("127.0.0.1"));
    QCOMPARE(stored.port(), m_Proxy->port());
    // The tested proxy had no user; "x" was typed later and must not slip into the stored one.
    QCOMPARE(stored.user(), QString());
    QCOMPARE(CNetworkSettings::instance()->getProxy().hostName(), QStringLiteral("127.0.0.1"));
}

void TstProxyDialog::cancelDuringCheckKeepsDialogOpen()
{
    // A stalled ping keeps the check running for as long as the test needs to press Cancel.
    CFaultRule stall;
    stall.action = CFaultRule::eStall;
    m_Proxy->addRule(stall);
    CDialogEditProxySettings dialog(TestSupport::networkAccess());
    m_Prompter.install();
    dialog.show();
    chooseManual(dialog, QStringLiteral("127.0.0.1"), QString::number(m_Proxy->port()));
    ok(dialog)->click();
    QVERIFY(dialog.isChecking());
    // Cancel has two meanings. During a check it ends the check and leaves the dialog open with Ok
    // ready again; pressed a second time, with no check running, it closes the dialog.
    dialog.form().dbbSubNavi->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!dialog.isChecking());
    QVERIFY(dialog.isVisible());
    QVERIFY(ok(dialog)->isEnabled());
    // A check the user broke off is no failure, so no error text appears.
    QCOMPARE(dialog.form().lblErrorsText->text(), QString());
    dialog.form().dbbSubNavi->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QNetworkProxy stored;
    QCOMPARE(
        CIniFileSettings::instance()->readIncompleteProxySettings(stored), int(CIniFileSettings::eNoProxy));
}

// hostOk and portOk say which field may be marked as bad; portShown is what the port field holds
// after typing, which can differ from what was typed.
void TstProxyDialog::fieldValidation_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("hostOk");
    QTest::addColumn<bool>("portOk");
    QTest::addColumn<QString>("portShown");

    QTest::newRow("sound") << "proxy.example"
                           << "3128" << true << true << "3128";
    QTest::newRow("empty host") << ""
                                << "3128" << false << true << "3128";
    // The host field takes a bare name. A port, a scheme or a path in it makes it invalid, even
    // where the rest is sound.
    QTest::newRow("host with port") << "proxy.example:3128"
                                    << "3128" << false << true << "3128";
    QTest::newRow("host with scheme") << "http://proxy.example"
                                      << "3128" << false << true << "3128";
    QTest::newRow("host with path") << "proxy.example/x"
                                    << "3128" << false << true << "3128";
    // Ports run from 1 to 65535. The values just outside, 0 and 65536, can be typed and stay
    // visible, but the field is marked and Ok goes off.
    QTest::newRow("port 0") << "proxy.example"
                            << "0" << true << false << "0";
    QTest::newRow("port 65536") << "proxy.example"
                                << "65536" << true << false << "65536";
    QTest::newRow("leading zero") << "proxy.example"
                                  << "080" << true << true << "80";
    // The letter is dropped as it is typed: "8", then "a" refused, then "0" leaves "80", a valid
    // port.
    QTest::newRow("letters refused") << "proxy.example"
                                     << "8a0" << true << true << "80";
    QTest::newRow("empty port") << "proxy.example"
                                << "" << true << false << "";
}

void TstProxyDialog::fieldValidation()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(bool, hostOk);
    QFETCH(bool, portOk);
    QFETCH(QString, portShown);
    CDialogEditProxySettings dialog(TestSupport::networkAccess());
    dialog.show();
    chooseManual(dialog, host, port);
    Ui_DialogEditProxySettings &ui = dialog.form();
    QCOMPARE(ui.lnEditPortHttp->text(), portShown);
    const QColor bad(255, 130, 130);
    // Each comparison checks both directions. In the row "port 0" the host must not have the
    // warning colour, the port must have it, and Ok is off because true && false is false.
    QCOMPARE(ui.lnEditHttpProxy->palette().color(QPalette::Base) == bad, !hostOk);
    QCOMPARE(ui.lnEditPortHttp->palette().color(QPalette::Base) == bad, !portOk);
    QCOMPARE(ok(dialog)->isEnabled(), hostOk && portOk);
    // The other options need no fields.
    ui.rdBtnAutomaticProxy->click();
    QVERIFY(ok(dialog)->isEnabled());
    QVERIFY(!ui.lnEditHttpProxy->isEnabled());
}

void TstProxyDialog::execStartsFromStoredChoice()
{
    QNetworkProxy manual(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128);
    // Stored before the dialog is built, since the dialog reads the stored choice when it opens.
    CIniFileSettings::instance()->writeProxySettings(manual, CIniFileSettings::eManualProxy);
    CDialogEditProxySettings dialog(TestSupport::networkAccess());
    // Puts the form into a state that differs from the stored one, so the checks below can pass
    // only if exec() sets the form anew.
    dialog.form().chkBoxShowPassword->setChecked(true);
    dialog.form().rdBtnNoProxy->click();
    bool seen = false;
    // exec() blocks in its own event loop, so the look at the form has to be queued beforehand and
    // runs inside that loop.
    QTimer::singleShot(0, &dialog, [&]() {
        Ui_DialogEditProxySettings &ui = dialog.form();
        // Collected in a flag instead of checked by QVERIFY, which would leave the lambda on
        // failure before the Cancel below. Without that click exec() would not return. The flag
        // starts as false, so a lambda that never ran fails as well.
        seen = ui.rdBtnManualProxy->isChecked()
            && ui.lnEditHttpProxy->text() == QLatin1String("proxy.example")
            && !ui.chkBoxShowPassword->isChecked() && ui.lnEditPassword->echoMode() == QLineEdit::Password;
        dialog.form().dbbSubNavi->button(QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(seen);
    // Opening applied the stored proxy already.
    QCOMPARE(CNetworkSettings::instance()->getProxy().hostName(), QStringLiteral("proxy.example"));
}

// Each row emits one signal of the fake probe, so the dialog's reaction is tested without a real
// request, proxy or time-out.
void TstProxyDialog::serviceAnswers_data()
{
    QTest::addColumn<TPingAnswer>("answer");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("browserOpened");
    QTest::newRow("pinged") << TPingAnswer([](CFakeProbe &p) { emit p.pinged("<ok/>"); }) << true << ""
                            << false;
    QTest::newRow("proxy error") << TPingAnswer(
        [](CFakeProbe &p) { emit p.proxyError(QNetworkReply::ProxyConnectionRefusedError); })
                                 << false << "Error: ProxyConnectionRefusedError" << false;
    QTest::newRow("proxy refused") << TPingAnswer([](CFakeProbe &p) { emit p.proxyAuthenticationFailed(); })
                                   << false << "Error: ProxyAuthenticationRequiredError" << false;
    QTest::newRow("time-out") << TPingAnswer([](CFakeProbe &p) { emit p.timeOut(); }) << false
                              << "Error: ProxyTimeoutError" << false;
    QTest::newRow("redirected") << TPingAnswer(
        [](CFakeProbe &p) { emit p.showInBrowser(QStringLiteral("http://portal.example/login")); })
                                << false << "Quorvex has been redirected to an unknown website !" << true;
}

// The check pings the ping address through the proxy under test, made by the network side the
// dialog was handed; a sound answer stores the proxy and puts it into force there, every other
// answer is shown and changes nothing.
void TstProxyDialog::serviceAnswers()
{
    QFETCH(TPingAnswer, answer);
    QFETCH(bool, stored);
    QFETCH(QString, message);
    QFETCH(bool, browserOpened);
    // Declared before the dialog and so destroyed after it: the dialog works with this object
    // until its end.
    CFakeNetworkAccess network;
    CDialogEditProxySettings dialog(network);
    m_Prompter.install();
    QSignalSpy aborts(&dialog, &CDialogEditProxySettings::doAbortTransfers);
    // Opening puts the stored choice (no proxy) into force.
    QCOMPARE(network.proxiesSet, 1);
    dialog.show();
    chooseManual(dialog, QStringLiteral("proxy.example"), QStringLiteral("3128"), QStringLiteral("ann"));
    ok(dialog)->click();
    QVERIFY(dialog.isChecking());
    QCOMPARE(network.transports, QList<INetworkAccess::ETransport> {INetworkAccess::eHttp});
    // The proxy under test is handed over along with the request for a transport. It is not in
    // force yet, which is why proxiesSet must not rise before the answer.
    const QNetworkProxy tested = network.proxies.value(0);
    QCOMPARE(tested.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(tested.hostName(), QStringLiteral("proxy.example"));
    QCOMPARE(tested.port(), quint16(3128));
    QCOMPARE(tested.user(), QStringLiteral("ann"));
    // Ends the test here if the dialog asked for no ping, before the pointer is used.
    QVERIFY(network.probe);
    QCOMPARE(network.probe->asked.size(), 1);
    // Compares just the start, so more may follow the address; on failure the message prints what
    // was asked.
    QVERIFY2(network.probe->asked.first().startsWith(QStringLiteral("ping ") + pingUrl()),
        qPrintable(network.probe->asked.first()));
    // The dialog reacts while the signal is being emitted, so the result and the counts can be
    // compared directly afterwards. Only the label's text is waited for.
    answer(*network.probe);
    // QDialog also reports Rejected, which is 0, while it has not been closed. The check of
    // isVisible() below is what shows that a failed ping leaves the dialog open.
    QCOMPARE(dialog.result(), int(stored ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(aborts.count(), stored ? 1 : 0);
    QCOMPARE(network.proxiesSet, stored ? 2 : 1);
    QCOMPARE(network.current.hostName(), stored ? QStringLiteral("proxy.example") : QString());
    QNetworkProxy kept;
    QCOMPARE(CIniFileSettings::instance()->readIncompleteProxySettings(kept),
        int(stored ? CIniFileSettings::eManualProxy : CIniFileSettings::eNoProxy));
    if (!stored) {
        QVERIFY(dialog.isVisible());
        QTRY_COMPARE(dialog.form().lblErrorsText->text(), message);
    }
    QCOMPARE(m_Prompter.opened,
        browserOpened ? QStringList {QStringLiteral("http://portal.example/login")} : QStringList());
    // Nothing went over the machine's own network side.
    QCOMPARE(m_Proxy->requests().size(), 0);
    QCOMPARE(m_Upstream.requests().size(), 0);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included after it.
QTEST_MAIN(TstProxyDialog)
#include "tst_proxydialog.moc"
