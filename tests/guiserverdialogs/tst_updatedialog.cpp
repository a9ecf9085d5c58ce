// The update dialog against a loopback update server that serves "update.xml" with Range
// support: a newer version is offered with its notes and page, no update and failures of a check
// the user started are told, a skipped version stays quiet, a time-out ends a check, the notes
// page is locked down and only a web page is ever opened.
#include "FakeNetworkAccess.h"
#include "GuiServerDialogsSupport.h"
#include "SettingsServices.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "gui/dialogs/CDialogUpdate.h"

#include <QSignalSpy>
#include <QWebFrame>
#include <QWebSettings>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Builds the update document. The notes go in as Base64, so their HTML needs no XML escaping;
// number, update and url are inserted as they are, so a caller has to pass them already escaped,
// as init() does with "&amp;amp;" in the address.
QByteArray document(
    const QByteArray &number, const QByteArray &update, const QByteArray &url, const QByteArray &notes)
{
    return "<?xml version=\"1.0\"?><updateinfo><number>" + number + "</number><update>" + update
        + "</update><url>" + url + "</url><text>" + notes.toBase64() + "</text></updateinfo>";
}

using TProbeAnswer = std::function<void(CFakeProbe &)>;

} // namespace

// Lets QtTest keep the function in a QVariant, which addColumn and QFETCH in serviceAnswers need.
// The macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TProbeAnswer)

class TstUpdateDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void automaticCheckOffersNewerVersion();
    void userCheckOutcomes_data();
    void userCheckOutcomes();
    void automaticFailureIsSilent();
    void skippedVersion();
    void onlyWebPagesOpen();
    void notesPageLockedDown();
    void serviceAnswers_data();
    void serviceAnswers();

private:
    // Created in initTestCase() and kept until the test object goes, because the redirected home
    // lies in it for the whole run.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    // Serves all tests from one handler that reads m_Document, m_Status and m_Stall at the time of
    // a request, so a test can change the answer even between two checks of one dialog.
    CLoopbackHttpServer m_Server;
    QByteArray m_Document;
    // With anything but 200 the handler answers every request with this status and never with the
    // document.
    int m_Status = 200;
    // Makes the handler return an empty array in place of a reply; the "time-out" row depends on
    // it.
    bool m_Stall = false;
    // Records in "opened" the addresses the dialog opens, once a test has called install().
    CRecordingPrompter m_Prompter;
    // The version the program says it has. The documents are made newer than it or equal to it, so
    // the tests keep working when the version file changes.
    CVersionNumber m_Running;
};

// Sets up what all tests share. The home is redirected before the global data and the settings are
// touched, and the server listens before its address is stored in the settings; keep both orders.
void TstUpdateDialog::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    // A proxy named in the environment could otherwise get between the dialog and the loopback
    // server.
    qunsetenv("http_proxy");
    // This value comes back twice in automaticCheckOffersNewerVersion: as the "ud" item of the
    // request and in place of "----" in the download address.
    QV2GlobalData()->setDistributor(QStringLiteral("ABC"));
    QVERIFY(m_Running.readFromFile(QV2GlobalData()->getVersionFile(), QLatin1Char('.')));
    // Keeps the stalled check in userCheckOutcomes well within the wait of that test.
    CIniFileSettings::instance()->setTimeOut(1500);
    QVERIFY(m_Server.listen());
    CIniFileSettings::instance()->setUpdateServerURL(m_Server.baseUrl());
    m_Server.setHandler([this](const CLoopbackRequest &request) {
        if (m_Stall)
            return QByteArray();
        // While the status is 200, a request for anything but the document gets 404; with another
        // status the path makes no difference.
        if (!request.target.contains("update.xml") || m_Status != 200)
            return CLoopbackHttpServer::reply(m_Status == 200 ? 404 : m_Status, "no");
        // Range: bytes=first-last
        const QByteArray range = request.header("Range");
        // Example: "bytes=0-1048575" for a document of 300 bytes gives first 0 and last 299, so
        // the whole document goes out with "Content-Range: bytes 0-299/300". Both bounds are
        // expected in the header.
        if (range.startsWith("bytes=")) {
            const QList<QByteArray> bounds = range.mid(6).split('-');
            const qint64 first = bounds.value(0).toLongLong();
            // The dialog asks for a fixed bound, not for the real size, so the end is cut to the
            // last index of the document.
            const qint64 last = qMin<qint64>(bounds.value(1).toLongLong(), m_Document.size() - 1);
            return CLoopbackHttpServer::reply(206, m_Document.mid(int(first), int(last - first + 1)),
                {qMakePair(QByteArray("Content-Range"),
                    "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                        + QByteArray::number(m_Document.size()))});
        }
        return CLoopbackHttpServer::reply(200, m_Document);
    });
}

// Undoes what a test may have changed in the server, the settings and the global data, as these
// outlive the single test.
void TstUpdateDialog::init()
{
    m_Status = 200;
    m_Stall = false;
    m_Server.clearRequests();
    m_Prompter.opened.clear();
    QV2GlobalData()->setUpdateAvailable(1);
    // A null version means that none is skipped; skippedVersion leaves a real one behind.
    CIniFileSettings::instance()->setDisabledUpdateVersion(CVersionNumber());
    // One major version up is newer whatever the minor parts are: a running 2.7.1 gives "3.0.5".
    const QByteArray newer = QByteArray::number(m_Running.getMajor() + 1) + ".0.5";
    // The address carries the placeholder "----" twice and an escaped ampersand, so the test sees
    // that both places are filled and that the XML is decoded.
    m_Document = document(newer, "yes", "http://download.example/get?d=----&amp;again=----",
        "<html><body><h1>Neu</h1><a href=\"http://notes.example/more\">more</a></body></html>");
}

// Follows an automatic check from trigger to download. In these tests checkMode() is 1 when a
// trigger asks the server, 2 while a check by the user runs, and 0 once further triggers are to
// stay quiet.
void TstUpdateDialog::automaticCheckOffersNewerVersion()
{
    CDialogUpdate dialog(TestSupport::networkAccess());
    m_Prompter.install();
    QSignalSpy messages(&dialog, &CDialogUpdate::doShowMessage);
    QCOMPARE(dialog.checkMode(), 1u);
    dialog.updateAvailable();
    // The answer comes through the event loop, so the test has to wait here before it looks at the
    // rest.
    QTRY_VERIFY(dialog.isVisible());
    QCOMPARE(dialog.checkMode(), 0u);
    QCOMPARE(messages.count(), 0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvex Update"));

    QCOMPARE(m_Server.requests().size(), 1);
    const CLoopbackRequest request = m_Server.requests().first();
    // Both ends count, so this asks for 1048576 bytes, which is 1 MiB.
    QCOMPARE(request.header("Range"), QByteArray("bytes=0-1048575"));
    // The target is a path with a query and no host; QUrl takes it as a relative address, which is
    // enough to read the items.
    const QUrlQuery query(QUrl(QString::fromLatin1(request.target)));
    QCOMPARE(query.queryItemValue(QStringLiteral("uv")), m_Running.toString(QLatin1Char('.')));
    QCOMPARE(query.queryItemValue(QStringLiteral("ud")), QStringLiteral("ABC"));
    QVERIFY(request.target.startsWith("/kvas/qv2as/upd/update.xml?"));

    QVERIFY(dialog.form().webViewUpdateQuorvex->page()->mainFrame()->toHtml().contains(
        QLatin1String("<h1>Neu</h1>")));
    QVERIFY(!dialog.form().chkBoxDoNoShowAgain->isChecked());
    QCOMPARE(dialog.updateUrl(), QUrl(QStringLiteral("http://download.example/get?d=ABC&again=ABC")));
    // The click hands the address to the prompter, which records it, and closes the dialog.
    dialog.form().pshBtnUpdate->click();
    QCOMPARE(m_Prompter.opened, QStringList {QStringLiteral("http://download.example/get?d=ABC&again=ABC")});
    QVERIFY(!dialog.isVisible());

    // Quiet now: a further trigger neither asks nor shows.
    dialog.updateAvailable();
    QCOMPARE(m_Server.requests().size(), 1);
    QVERIFY(!dialog.isVisible());
}

// The first three rows are answers without an offer, the last two are failed checks. A document
// that cannot be read counts as "no update", not as an error.
void TstUpdateDialog::userCheckOutcomes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("same version") << "same"
                                  << "Ihre Version ist aktuell. Keine Updates verfuegbar!";
    QTest::newRow("update no") << "no"
                               << "Ihre Version ist aktuell. Keine Updates verfuegbar!";
    QTest::newRow("unreadable") << "broken"
                                << "Ihre Version ist aktuell. Keine Updates verfuegbar!";
    QTest::newRow("404") << "404"
                         << "An error occurred, while checking for a new version of Quorvex.";
    QTest::newRow("time-out") << "stall"
                              << "An error occurred, while checking for a new version of Quorvex.";
}

// Turns "kind" into a document or a server fault before the dialog asks, then expects exactly one
// message and no window.
void TstUpdateDialog::userCheckOutcomes()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // Here "update" says yes and the number equals the running one: the number alone has to rule
    // the offer out. The "no" row is the reverse, a far higher number with "update" set to no.
    if (kind == QLatin1String("same"))
        m_Document = document(m_Running.toString(QLatin1Char('.')).toLatin1(), "yes", "http://x.example", "");
    else if (kind == QLatin1String("no"))
        m_Document = document("99.0.0", "no", "http://x.example", "");
    else if (kind == QLatin1String("broken"))
        m_Document = "<updateinfo><number>99.0.0</num";
    else if (kind == QLatin1String("404"))
        m_Status = 404;
    else
        m_Stall = true;
    CDialogUpdate dialog(TestSupport::networkAccess());
    m_Prompter.install();
    QSignalSpy messages(&dialog, &CDialogUpdate::doShowMessage);
    dialog.onCheckForUpdates();
    // The mode changes within the call, before any answer can have arrived.
    QCOMPARE(dialog.checkMode(), 2u);
    // The long limit is for the "time-out" row, where the message comes only after the check has
    // run into its time-out.
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 20000);
    // These arguments are the same for all rows; just the text tells a failure from "no update".
    QCOMPARE(messages.first().at(0).toUInt(), 1u);
    QCOMPARE(messages.first().at(1).toString(), message);
    QCOMPARE(messages.first().at(2).toUInt(), 0u);
    QCOMPARE(messages.first().at(3).toUInt(), 10000u);
    // A finished check by the user leaves the dialog ready for the next automatic trigger.
    QCOMPARE(dialog.checkMode(), 1u);
    QVERIFY(!dialog.isVisible());
}

void TstUpdateDialog::automaticFailureIsSilent()
{
    // Has to be set before the trigger, as the handler reads it when the request arrives.
    m_Status = 500;
    CDialogUpdate dialog(TestSupport::networkAccess());
    QSignalSpy messages(&dialog, &CDialogUpdate::doShowMessage);
    dialog.updateAvailable();
    // Waits for the request first: the mode is checked next, and a new dialog already starts with
    // 1.
    QTRY_COMPARE(m_Server.requests().size(), 1);
    // The failure arrives; nothing is told and the next trigger asks again.
    QTRY_COMPARE(dialog.checkMode(), 1u);
    // The same dialog is used again, which shows that the failure has not put it into the quiet
    // mode.
    m_Status = 200;
    dialog.updateAvailable();
    QTRY_VERIFY(dialog.isVisible());
    // The spy has watched both checks, so neither the failure nor the offer led to a message.
    QCOMPARE(messages.count(), 0);
}

void TstUpdateDialog::skippedVersion()
{
    // Has to be the number init() puts into the document, major plus one, then 0 and 5; otherwise
    // nothing would be skipped.
    const CVersionNumber offered(m_Running.getMajor() + 1, 0, 5);
    CIniFileSettings::instance()->setDisabledUpdateVersion(offered);
    CDialogUpdate dialog(TestSupport::networkAccess());
    QSignalSpy messages(&dialog, &CDialogUpdate::doShowMessage);
    dialog.updateAvailable();
    // Nothing becomes visible in this case, so the change to 0 is the sign that the answer was
    // handled.
    QTRY_COMPARE(dialog.checkMode(), 0u);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(messages.count(), 0);

    // A check by the user shows it, with "Don't show again" already ticked.
    dialog.onCheckForUpdates();
    QTRY_VERIFY(dialog.isVisible());
    QVERIFY(dialog.form().chkBoxDoNoShowAgain->isChecked());
    // Unticking takes effect at once, without closing the dialog: the stored version is cleared
    // and the mode goes back to 1. The second click stores the offered version again.
    dialog.form().chkBoxDoNoShowAgain->click();
    QCOMPARE(dialog.checkMode(), 1u);
    QVERIFY(CIniFileSettings::instance()->getDisabledUpdateVersion().isNull());
    dialog.form().chkBoxDoNoShowAgain->click();
    QCOMPARE(CIniFileSettings::instance()->getDisabledUpdateVersion(), offered);
    // Declining makes the dialog quiet again, like accepting does.
    dialog.form().pshBtnDecline->click();
    QCOMPARE(dialog.checkMode(), 0u);
}

// The update is offered as usual, but its address is no web page: the button stays disabled and
// nothing is opened.
void TstUpdateDialog::onlyWebPagesOpen()
{
    m_Document = document("99.0.0", "yes", "file:///etc/passwd", "<p>x</p>");
    CDialogUpdate dialog(TestSupport::networkAccess());
    m_Prompter.install();
    dialog.updateAvailable();
    QTRY_VERIFY(dialog.isVisible());
    QVERIFY(!dialog.form().pshBtnUpdate->isEnabled());
    // click() on a disabled button does nothing in Qt, so the recorded list stays empty.
    dialog.form().pshBtnUpdate->click();
    QVERIFY(m_Prompter.opened.isEmpty());
    // Links of the notes leave only as web pages.
    QMetaObject::invokeMethod(dialog.form().webViewUpdateQuorvex, "linkClicked",
        Q_ARG(QUrl, QUrl(QStringLiteral("file:///etc/passwd"))));
    QMetaObject::invokeMethod(dialog.form().webViewUpdateQuorvex, "linkClicked",
        Q_ARG(QUrl, QUrl(QStringLiteral("https://notes.example/a"))));
    // The file link was sent first, so a list with just the https address shows that it was
    // dropped.
    QCOMPARE(m_Prompter.opened, QStringList {QStringLiteral("https://notes.example/a")});
}

// Checks the settings of the page first, then their effect with notes that hold a script and a
// picture.
void TstUpdateDialog::notesPageLockedDown()
{
    CDialogUpdate dialog(TestSupport::networkAccess());
    QWebPage *page = dialog.form().webViewUpdateQuorvex->page();
    QVERIFY(qobject_cast<CUpdateNotesPage *>(page));
    // With this policy a click on a link is reported by linkClicked and not followed inside the
    // view; onlyWebPagesOpen builds on that.
    QCOMPARE(page->linkDelegationPolicy(), QWebPage::DelegateAllLinks);
    QWebSettings *web = page->settings();
    for (QWebSettings::WebAttribute attribute : {QWebSettings::JavascriptEnabled, QWebSettings::JavaEnabled,
             QWebSettings::PluginsEnabled, QWebSettings::LocalStorageEnabled,
             QWebSettings::LocalContentCanAccessRemoteUrls, QWebSettings::LocalContentCanAccessFileUrls})
        QVERIFY(!web->testAttribute(attribute));
    // A script in the notes does not run, and the page asks the network for nothing.
    m_Document = document("99.0.0", "yes", "http://x.example",
        "<html><head><title>before</title></head><body><img src=\"" + m_Server.baseUrl().toLatin1()
            + "/image.png\"><script>document.title='ran';</script></body></html>");
    // Set up before the check so that no finished load is missed.
    QSignalSpy loaded(dialog.form().webViewUpdateQuorvex, &QWebView::loadFinished);
    dialog.updateAvailable();
    QTRY_VERIFY(dialog.isVisible());
    QTRY_VERIFY(loaded.count() > 0);
    // The script would have changed the title to "ran".
    QCOMPARE(page->mainFrame()->title(), QStringLiteral("before"));
    // Even a load started from code must not reach the server; the loop below would find
    // "/elsewhere" as well as "/image.png" among the requests.
    page->mainFrame()->load(QUrl(m_Server.baseUrl() + QStringLiteral("/elsewhere")));
    QCoreApplication::processEvents();
    for (const CLoopbackRequest &request : m_Server.requests())
        QVERIFY2(request.target.contains("update.xml"), request.target.constData());
}

// "newer" and "same" are keys, not documents: QtTest calls this function before init(), which
// builds m_Document for the row.
void TstUpdateDialog::serviceAnswers_data()
{
    QTest::addColumn<QByteArray>("document"); // downloaded; empty: the answer below instead
    QTest::addColumn<TProbeAnswer>("answer");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("message");
    const QString current = QStringLiteral("Ihre Version ist aktuell. Keine Updates verfuegbar!");
    const QString failed = QStringLiteral("An error occurred, while checking for a new version of Quorvex.");
    // An empty function. It must not be called, and the rows that use it name a document instead.
    const TProbeAnswer none;
    QTest::newRow("newer") << QByteArray("newer") << none << true << "";
    QTest::newRow("same version") << QByteArray("same") << none << false << current;
    QTest::newRow("transfer error") << QByteArray()
                                    << TProbeAnswer([](CFakeProbe &p) { emit p.transferError(4); }) << false
                                    << failed;
    QTest::newRow("time-out") << QByteArray() << TProbeAnswer([](CFakeProbe &p) { emit p.timeOut(); })
                              << false << failed;
    QTest::newRow("proxy refused") << QByteArray()
                                   << TProbeAnswer([](CFakeProbe &p) { emit p.proxyAuthenticationFailed(); })
                                   << false << failed;
}

// A check the user starts asks the network side it was handed for the document (the own
// protocol's transport, at most the document's bound) and shows what comes back.
void TstUpdateDialog::serviceAnswers()
{
    QFETCH(QByteArray, document);
    QFETCH(TProbeAnswer, answer);
    QFETCH(bool, shown);
    QFETCH(QString, message);
    // Declared before the dialog and so destroyed after it, as the dialog works with this object.
    CFakeNetworkAccess network;
    CDialogUpdate dialog(network);
    m_Prompter.install();
    QSignalSpy messages(&dialog, &CDialogUpdate::doShowMessage);
    dialog.onCheckForUpdates();
    QCOMPARE(network.transports, QList<INetworkAccess::ETransport> {INetworkAccess::eHttp});
    QVERIFY(network.probe);
    // Built by the dialog's own function, so the test compares the request with it and not with a
    // fixed address. User name and password are left out of the comparison.
    const QUrl url = CTransferUrl2(CDialogUpdate::documentUrl(m_Running)).getUrl();
    QCOMPARE(network.probe->asked,
        QStringList {QStringLiteral("download %1 %2")
                         .arg(url.toString(QUrl::RemoveUserInfo))
                         .arg(CDialogUpdate::cMaxDocumentBytes)});
    if (document == "newer")
        emit network.probe->downloaded(m_Document);
    else if (document == "same")
        emit network.probe->downloaded(
            ::document(m_Running.toString(QLatin1Char('.')).toLatin1(), "yes", "http://x.example", ""));
    else
        answer(*network.probe);
    // For rows with no window this passes at once, so the message counted next must be there by
    // then.
    QTRY_COMPARE(dialog.isVisible(), shown);
    QCOMPARE(messages.count(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(messages.first().at(1).toString(), message);
    // No server of the test was asked.
    QCOMPARE(m_Server.requests().size(), 0);
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstUpdateDialog)
#include "tst_updatedialog.moc"
