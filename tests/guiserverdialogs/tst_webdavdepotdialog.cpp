// The WebDAV depot dialog against Apache with mod_dav on 127.0.0.1 (and the fault proxy in
// front of it): the compatibility test runs in the depot's folder, the depot folder is created or
// reused and the key file written; a failed test names its cause (per kind of failure) and, like a
// conflicting folder and a missing folder in an edit, stores nothing; an edit keeps the depot's id and page
// size and announces the access data with the credentials encrypted. The dialog's side alone, with a fake of
// the network side it is handed: the folder requests it asks for and how it shows each answer.
#include "FakeNetworkAccess.h"
#include "GuiServerDialogsSupport.h"
#include "WebDavSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAVFailedTests.h"
#include "SettingsServices.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "app/CDepotAccessKeys.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "gui/dialogs/CDialogEditWebDavDepot.h"
#include "gui/dialogs/CWebDavProviderRules.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Waits for the end of the dialog's work: saved, or an error shown with Next usable again.
bool settled(CDialogEditWebDavDepot &dialog)
{
    // There are two ways to be done. Without a save, the enabled form is not enough: the progress
    // texts, which start with "Test" or are "Creating depot", must be gone too. A final "The test
    // of ... failed" does not start with "Test" and so counts as an end.
    return dialog.m_DepotSaved
        || (dialog.form().pshBtnNext->isEnabled() && dialog.form().lnEditWebDavUrl->isEnabled()
            && !dialog.form().lblInfo->text().startsWith(QLatin1String("Test"))
            && dialog.form().lblInfo->text() != QLatin1String("Creating depot"));
}

using TFolderAnswer = std::function<void(CFakeProbe &)>;

} // namespace

// Makes the function type and the proxy rule usable as columns of test data; the rule is needed
// for the QList of rules in testNamesTheCause.
Q_DECLARE_METATYPE(TFolderAnswer)
Q_DECLARE_METATYPE(CFaultRule)

class TstWebDavDepotDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void createOnModDav();
    void existingFolderReused();
    void testNamesTheCause_data();
    void testNamesTheCause();
    void basicLogin();
    void conflictingFolder();
    void trustedCertificate();
    void editKeepsIdAndPageSize();
    void editMissingFolder();
    void duplicateRefused();
    void providerRules_data();
    void providerRules();
    void providerRefusedBeforeAnythingIsSaved_data();
    void providerRefusedBeforeAnythingIsSaved();
    void objectLimitHostWarnsAndLimitsThePage();
    void serviceAnswers_data();
    void serviceAnswers();

private:
    // Callers append a file name directly, so the path is taken to end with a separator.
    QString folder() const { return QV2GlobalData()->getLocalSAKFileFolder(true); }
    void fill(CDialogEditWebDavDepot &dialog, const QString &url, const QString &user,
        const QString &password, const QString &startDir);
    void run(CDialogEditWebDavDepot &dialog);
    // Returns the path of the written key file, or an empty string when saving failed.
    QString writeKey(const QString &name, const QUrl &url, const QString &startDir, quint32 pageSize);

    // Declared before the server and the proxy and so destroyed after them: members go in reverse
    // order, and the two are stopped while the directory still exists.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    // Records message boxes as "title|text" in "boxes", which init() empties.
    CRecordingPrompter m_Prompter;
    // One object that all dialogs of these tests are given.
    CDepotAccessKeys m_DepotKeys;
};

// Starts the server and the proxy once for all tests, as init() only cleans them. The error text
// is printed if the bed does not come up.
void TstWebDavDepotDialog::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    // Key files are encrypted for this user: writeKey() and the crypter in editKeepsIdAndPageSize
    // read the name from here, so it has to be set before the first key is written.
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
    QVERIFY(QDir().mkpath(QV2GlobalData()->getUserAppPath()));
    CSingleton<CSlotManager>::instance()->setSlotCount(3);
}

// Brings server, proxy, prompter and the stored files back to an empty state. Several tests
// compare the whole folder tree or expect no key file at all, so leftovers of an earlier test
// would fail them.
void TstWebDavDepotDialog::init()
{
    m_Apache->clean();
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    m_Prompter.boxes.clear();
    QDir keys(folder());
    // A key file left behind could also make the next dialog refuse its depot as a duplicate, see
    // duplicateRefused.
    for (const QFileInfo &entry : keys.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        QVERIFY(QFile::remove(entry.absoluteFilePath()));
    // Every test judges the server afresh.
    const QString app = QV2GlobalData()->getUserAppPath();
    // The results of the compatibility test and the record of unfit servers. If they stayed, a
    // server refused in one row would not be tested in the next.
    QFile::remove(app + QV2GlobalData()->getWebDAVUserXMLFileName());
    QFile::remove(app + QStringLiteral("WebDAVFailedTests.ini"));
}

// Leaves the depot name alone. A new depot therefore keeps the default "MyWebDav" from
// prepare(true), and the key file is named after it.
void TstWebDavDepotDialog::fill(CDialogEditWebDavDepot &dialog, const QString &url, const QString &user,
    const QString &password, const QString &startDir)
{
    Ui_DialogEditWebDavDepot &ui = dialog.form();
    ui.lnEditWebDavUrl->setText(url);
    ui.lnEditWebDavUserName->setText(user);
    ui.lnEditWebDavPassword->setText(password);
    ui.lnEditWebDavStartDir->setText(startDir);
}

// Clicks Next and keeps the event loop going until settled() says the work is over. A failed check
// in here ends only this function, not the test that called it, so callers look at the outcome
// themselves.
void TstWebDavDepotDialog::run(CDialogEditWebDavDepot &dialog)
{
    QVERIFY(dialog.form().pshBtnNext->isEnabled());
    dialog.form().pshBtnNext->click();
    QTRY_VERIFY_WITH_TIMEOUT(settled(dialog), 60000);
}

// Writes a key file as an existing depot would have it, without a dialog or a server.
QString TstWebDavDepotDialog::writeKey(
    const QString &name, const QUrl &url, const QString &startDir, quint32 pageSize)
{
    const QString path = folder() + name + QV2GlobalData()->getWebDavSAKFileExtension();
    CServerAccessKeyFile key(path);
    // User name and pass phrase for the encryption are set before save(), which needs them for the
    // credentials in the file.
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    key.setType(CServerAccessKeyFile::eWebDav);
    key.setVersion(QV2GlobalData()->getSAKFileVersion());
    // A fixed id, so that editKeepsIdAndPageSize can recognise it after the edit.
    key.setGlobalDepotID("DAV-DEPOT-1");
    // The login is taken out of the address because it is stored in fields of its own below.
    key.setHostUrl(url.toString(QUrl::RemoveUserInfo));
    key.setHostName(name);
    key.setUserName(url.userName());
    key.setPassword(url.password());
    key.setStartDir(startDir);
    key.setLogPageSize(pageSize);
    key.setAuthentication(1);
    return key.save(true, true) ? path : QString();
}

// The plain case from the first screen to the closed dialog, checked in the form, on the server's
// disk and in the key file.
void TstWebDavDepotDialog::createOnModDav()
{
    CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    m_Prompter.install();
    QSignalSpy changed(&dialog, &CDialogEditWebDavDepot::doDepotDataChanged);
    // True prepares a new depot with default name and folder; the tests of an edit pass false and
    // set the depot's data first.
    dialog.prepare(true);
    dialog.show();
    QCOMPARE(dialog.form().lnEditWebDavDepotName->text(), QStringLiteral("MyWebDav"));
    QCOMPARE(dialog.form().lnEditWebDavStartDir->text(), QStringLiteral("quorvex2"));
    // The folder is given in mixed case on purpose: "MyDepot" becomes "mydepot" both on the server
    // and in the key.
    fill(dialog, m_Apache->url(QStringLiteral("open")).toString(), QString(), QString(),
        QStringLiteral("MyDepot"));
    // Index 2 stands for a page size of 500, which is looked up in the key below.
    dialog.form().cmbBoxObjectDepth->setCurrentIndex(2);
    run(dialog);
    QVERIFY2(dialog.m_DepotSaved, qPrintable(dialog.form().lblInfo->text()));
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("Depot successfully created."));
    // The signal announces changes to an existing depot; creating one must not send it.
    QCOMPARE(changed.count(), 0);
    // The folder exists on the server in lower case, and nothing of the test beside or in it.
    QCOMPARE(
        WebDavTest::tree(m_Apache->folder(QStringLiteral("open"))), QStringList {QStringLiteral("mydepot/")});

    // The extension follows the kind of access: ".sakw" here, ".sakws" over TLS in
    // trustedCertificate.
    const QString path = folder() + QStringLiteral("MyWebDav.sakw");
    QCOMPARE(dialog.m_SAKFilePath, path);
    bool loaded = false;
    const CServerAccessKeyFile key = loadUserKey(path, &loaded);
    QVERIFY(loaded);
    QCOMPARE(key.getType(), CServerAccessKeyFile::eWebDav);
    // The address is stored without the depot's folder, which has its own field.
    QCOMPARE(key.getHostUrl(), m_Apache->url(QStringLiteral("open")).toString());
    QCOMPARE(key.getStartDir(), QStringLiteral("mydepot"));
    QCOMPARE(key.getLogPageSize(), 500u);
    QCOMPARE(key.getAuthentication(), 1);
    QVERIFY(!key.getGlobalDepotID().isEmpty());
    // The compatibility test stored what it found.
    QVERIFY(QFile::exists(QV2GlobalData()->getUserAppPath() + QV2GlobalData()->getWebDAVUserXMLFileName()));

    dialog.form().chkBoxMakeDefault->setChecked(false);
    dialog.form().pshBtnClose->click();
    // Closing after a successful save counts as accepted, which tells a caller that there is a new
    // depot.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// The same way as createOnModDav, but with a folder that is already there: the depot is made in it
// and the text says so.
void TstWebDavDepotDialog::existingFolderReused()
{
    // The folder is made on the disk, not through the server, and passed to handOver() before the
    // dialog's test has to work in it.
    QVERIFY(QDir().mkpath(m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/kept")));
    QVERIFY(m_Apache->handOver(m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/kept")));
    CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    dialog.prepare(true);
    dialog.show();
    fill(dialog, m_Apache->url(QStringLiteral("open")).toString(), QString(), QString(),
        QStringLiteral("kept"));
    run(dialog);
    QVERIFY2(dialog.m_DepotSaved, qPrintable(dialog.form().lblInfo->text()));
    // Both parts are expected: the remark about the folder is kept and the success is added on a
    // line of its own.
    QCOMPARE(dialog.form().lblInfo->text(),
        QStringLiteral("Depot-Directory already exists. Reusing.\nDepot successfully created."));
}

// Rows without rules go straight to their target; just the "proxy" rows carry rules. The cause is
// the part of the message after "failed: ".
void TstWebDavDepotDialog::testNamesTheCause_data()
{
    // "closed": a port where nothing listens; "wrong password": Apache's Basic location with a
    // password it refuses; "no name": a name the name server does not know; "silent": a port that
    // takes the connection and never answers; "self-signed": Apache's TLS port, whose certificate
    // nobody signed; "plain at https": an https address at Apache's plain port; "proxy": the fault
    // proxy in front of Apache with these rules.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<CFaultRule>>("rules");
    QTest::addColumn<QString>("cause");
    // Whether the server is remembered as unfit (not tested again with these settings).
    QTest::addColumn<bool>("remembered");
    const QList<CFaultRule> none;
    // Hits each PUT whatever its path, so the folder can still be made and the test fails at its
    // first upload.
    CFaultRule refusedPut;
    refusedPut.method = "PUT";
    refusedPut.action = CFaultRule::eStatus;
    refusedPut.status = 403;
    // 207 is the status a good listing has, so this rule shows that the status alone does not pass
    // the test.
    CFaultRule noMultistatus;
    noMultistatus.method = "PROPFIND";
    // The test's own folder only: the look whether the depot folder it made is empty again stays true.
    noMultistatus.pathPart = "/.quorvex-";
    noMultistatus.action = CFaultRule::eStatus;
    noMultistatus.status = 207;
    // No HTTP answer was received here, so nothing is known about the server and it is not
    // remembered.
    QTest::newRow("wrong port") << "closed" << none
                                << "the server refused the connection (nothing listens at this address)"
                                << false;
    // The server did answer, but a refused login speaks against the entered data, not against the
    // server; with another password it has to be tested again.
    QTest::newRow("wrong password") << "wrong password" << none
                                    << "the server refused the login (user name or password; HTTP status 401)"
                                    << false;
    QTest::newRow("name not resolved")
        << "no name" << none << "the server name could not be resolved (no such host)" << false;
    QTest::newRow("no answer") << "silent" << none << "the server did not answer in time" << false;
    QTest::newRow("self-signed certificate")
        << "self-signed" << none
        << "the server's certificate is not trusted: The certificate is self-signed, and untrusted" << false;
    QTest::newRow("plain HTTP at an https address")
        << "plain at https" << none
        << "the server answered without TLS (plain HTTP) at this https address: use http:// or the server's "
           "https port"
        << false;
    // Unlike a refused login, a refused upload after the folder was made counts against the
    // server, so it is remembered.
    QTest::newRow("upload refused with its status")
        << "proxy" << QList<CFaultRule> {refusedPut} << "the server refused the request (HTTP status 403)"
        << true;
    QTest::newRow("listing that is no multistatus")
        << "proxy" << QList<CFaultRule> {noMultistatus} << "the server does not support what a depot needs"
        << true;
}

// The test's answer names the cause in the words of the main window's failure box, and only a
// server that answered what rules it out is remembered as unfit; nothing is stored or left behind.
void TstWebDavDepotDialog::testNamesTheCause()
{
    QFETCH(QString, target);
    QFETCH(QList<CFaultRule>, rules);
    QFETCH(QString, cause);
    QFETCH(bool, remembered);
    // Has to happen before the dialog starts, as the proxy acts on the requests when they come.
    for (const CFaultRule &rule : rules)
        m_Proxy->addRule(rule);
    QString user;
    QString password;
    // The default for the "proxy" rows; the branches below replace it for the others.
    QUrl server = m_Proxy->url(QStringLiteral("open"));
    // Lives until the end of the function, so in the "silent" row the port stays open while the
    // dialog waits. It takes connections, but nothing here ever writes an answer.
    QTcpServer silent;
    // Both cases let the system choose a free port by asking for port 0. The port has to be read
    // before close(), because a closed server reports 0.
    if (target == QLatin1String("closed") || target == QLatin1String("silent")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        server = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        // Taken and given back at once: nothing listens there.
        if (target == QLatin1String("closed"))
            silent.close();
    } else if (target == QLatin1String("wrong password")) {
        // The location needs a login, and the user name is right, so the password is the one thing
        // the server can refuse.
        server = m_Apache->url(QStringLiteral("basic"));
        user = QString::fromLatin1(CDavServer::cUser);
        password = QStringLiteral("not-the-password");
    } else if (target == QLatin1String("no name")) {
        // Names under ".invalid" are reserved and do not resolve, so this row needs no working
        // name server.
        server = QUrl(QStringLiteral("http://no-such-depot.invalid/"));
    } else if (target == QLatin1String("self-signed")) {
        // The certificate is not among the trusted ones here; trustedCertificate adds it and gets
        // through with the same server.
        server = m_Apache->url(QStringLiteral("open"), true);
    } else if (target == QLatin1String("plain at https")) {
        // Just the scheme is changed and the port stays, so the TLS handshake reaches a port that
        // speaks plain HTTP.
        server = m_Apache->url(QStringLiteral("open"));
        server.setScheme(QStringLiteral("https"));
    }
    // A silent server is given up after a short wait here (a minute for a person).
    CNetworkAccess &network = TestSupport::networkAccess();
    // The network object is shared with the other tests, so the value is put back to 0, the normal
    // wait, right after the run. That comes before the first check, since a failing check leaves
    // the function.
    network.setCompatibilityRequestTimeout(target == QLatin1String("silent") ? 1500 : 0);
    // Starts before the dialog exists so that it sees all messages of the test.
    TestSupport::LogCapture log;
    CDialogEditWebDavDepot dialog(m_DepotKeys, network);
    dialog.prepare(true);
    dialog.show();
    fill(dialog, server.toString(), user, password, QStringLiteral("Quorvex2"));
    run(dialog);
    network.setCompatibilityRequestTimeout(0);
    const QString depot = server.toString() + QStringLiteral("quorvex2/");
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("The test of %1 failed: %2").arg(depot, cause));
    // The cause stands in the text itself and is not tucked away in a tool tip.
    QVERIFY(dialog.form().frameInfo->toolTip().isEmpty());
    QVERIFY(dialog.form().pshBtnNext->isEnabled());
    QVERIFY(!dialog.m_DepotSaved);
    QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    // Nothing of the test on the server.
    QCOMPARE(WebDavTest::tree(m_Apache->folder(QStringLiteral("open"))), QStringList());
    // The "wrong password" row works in this location, the others on Apache in "open", so both
    // have to be empty.
    QCOMPARE(WebDavTest::tree(m_Apache->folder(QStringLiteral("basic"))), QStringList());
    // The record is looked up with the login in the address, as a server is remembered together
    // with the settings it was tested with.
    QUrl tested(depot);
    tested.setUserName(user);
    tested.setPassword(password);
    const CWebDAVFailedTests record(
        QV2GlobalData()->getUserAppPath() + QV2GlobalData()->getWebDAVUserXMLFileName());
    // Compared in both directions: an unfit server must be in the record, and a mistyped address
    // or password must not get there.
    QCOMPARE(record.failedBefore(tested), remembered);
    QCOMPARE(log.contains(QStringLiteral("Server incompatible!")), remembered);
}

// The counterpart to the "wrong password" row: the same location with the login it accepts.
void TstWebDavDepotDialog::basicLogin()
{
    CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    dialog.prepare(true);
    dialog.show();
    fill(dialog, m_Apache->url(QStringLiteral("basic")).toString(), QString::fromLatin1(CDavServer::cUser),
        QString::fromLatin1(CDavServer::cPassword), QStringLiteral("quorvex2"));
    run(dialog);
    QVERIFY2(dialog.m_DepotSaved, qPrintable(dialog.form().lblInfo->text()));
    // Looks at the disk and not through the server, so the check does not depend on the code under
    // test.
    QVERIFY(QFileInfo(m_Apache->folder(QStringLiteral("basic")) + QStringLiteral("/quorvex2")).isDir());
    // The password is in the key file only encrypted.
    QFile raw(dialog.m_SAKFilePath);
    // Reads the bytes as they are; loading the file as a key would decrypt the password and prove
    // nothing.
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(!raw.readAll().contains(CDavServer::cPassword));
}

// The proxy answers 409 when the depot's folder is to be made, while everything else still reaches
// Apache.
void TstWebDavDepotDialog::conflictingFolder()
{
    CFaultRule conflict;
    conflict.method = "MKCOL";
    conflict.pathPart = "/conflicting/";
    conflict.action = CFaultRule::eStatus;
    conflict.status = 409;
    m_Proxy->addRule(conflict);
    CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    dialog.prepare(true);
    dialog.show();
    fill(dialog, m_Proxy->url(QStringLiteral("open")).toString(), QString(), QString(),
        QStringLiteral("conflicting"));
    run(dialog);
    QVERIFY(!dialog.m_DepotSaved);
    // The test works in the depot's folder: it meets the refusal first and names it; a folder
    // the server refuses to make says nothing of the server, which is not remembered as unfit.
    QCOMPARE(dialog.form().lblInfo->text(),
        QStringLiteral("The test of %1conflicting/ failed: the server refused the request (HTTP status 409)")
            .arg(m_Proxy->url(QStringLiteral("open")).toString()));
    // The test's first step, tried three times; nothing inside the folder, no folder of the dialog's.
    QCOMPARE(m_Proxy->count("MKCOL", "/conflicting/"), 3);
    // The same number without a path: all attempts to make a folder were for the depot's own.
    QCOMPARE(m_Proxy->count("MKCOL"), 3);
    // The failed test keeps the dialog from ever reaching the step that writes the key.
    QVERIFY(!QFile::exists(folder() + QStringLiteral("MyWebDav.sakw")));
    QVERIFY(!QFile::exists(QV2GlobalData()->getUserAppPath() + QStringLiteral("WebDAVFailedTests.ini")));
}

// With the server's certificate among the trusted ones, the address that fails as "self-signed" in
// testNamesTheCause works, and a key of the TLS kind is written.
void TstWebDavDepotDialog::trustedCertificate()
{
    // The default configuration holds for the whole process, so it is kept here and put back after
    // the run.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    // fromPath() gives an empty list when it finds nothing; without the check the test would fail
    // later with a misleading certificate error.
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_Apache->certificatePath());
    QVERIFY(!certificates.isEmpty());
    // Added to the existing authorities, not put in their place.
    trusting.setCaCertificates(trusting.caCertificates() + certificates);
    QSslConfiguration::setDefaultConfiguration(trusting);

    CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    dialog.prepare(true);
    dialog.show();
    fill(dialog, m_Apache->url(QStringLiteral("open"), true).toString(), QString(), QString(),
        QStringLiteral("secure"));
    run(dialog);
    // Comes before the checks, because a failing one returns at once and would leave the
    // certificate trusted in the tests that follow.
    QSslConfiguration::setDefaultConfiguration(before);
    QVERIFY2(dialog.m_DepotSaved, qPrintable(dialog.form().lblInfo->text()));
    // Over TLS the key has its own extension and type, and its address starts with "davs". The
    // plain key in createOnModDav keeps the address as it was entered.
    const CServerAccessKeyFile key = loadUserKey(folder() + QStringLiteral("MyWebDav.sakws"));
    QCOMPARE(key.getType(), CServerAccessKeyFile::eWebDavs);
    QVERIFY(key.getHostUrl().startsWith(QLatin1String("davs://127.0.0.1:")));
    QVERIFY(QFileInfo(m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/secure")).isDir());
}

// Corrects a wrong password of an existing depot and checks that everything tied to its stored
// data stays: the id and the page size.
void TstWebDavDepotDialog::editKeepsIdAndPageSize()
{
    // An edit does not make the folder, see editMissingFolder, so it has to be there before.
    QVERIFY(QDir().mkpath(m_Apache->folder(QStringLiteral("basic")) + QStringLiteral("/data")));
    QVERIFY(m_Apache->handOver(m_Apache->folder(QStringLiteral("basic")) + QStringLiteral("/data")));
    // The key starts with the password "old", which the server refuses; the right one is typed
    // into the form further down.
    QUrl stored = m_Apache->url(
        QStringLiteral("basic"), false, QString::fromLatin1(CDavServer::cUser), QStringLiteral("old"));
    const QString path = writeKey(QStringLiteral("Team"), stored, QStringLiteral("data"), 999);
    QVERIFY(!path.isEmpty());

    CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    QSignalSpy changed(&dialog, &CDialogEditWebDavDepot::doDepotDataChanged);
    // An edit takes its data from these members, so they have to be set before prepare(false)
    // fills the form from them.
    dialog.m_SAKFilePath = path;
    dialog.m_DepotName = QStringLiteral("Team");
    dialog.m_DepotUrl = m_Apache->url(QStringLiteral("basic")).toString();
    dialog.m_DepotUserName = QString::fromLatin1(CDavServer::cUser);
    dialog.m_DepotPassword = QStringLiteral("old");
    dialog.m_StartDir = QStringLiteral("data");
    dialog.m_LogPageSize = 999;
    dialog.prepare(false);
    dialog.show();
    // The page size 999 is shown as index 1, which shows that the form was filled from the
    // members.
    QCOMPARE(dialog.form().cmbBoxObjectDepth->currentIndex(), 1);
    // The name and the advanced options cannot be changed by the user once the depot exists.
    QVERIFY(!dialog.form().lnEditWebDavDepotName->isEnabled());
    QVERIFY(!dialog.form().grpBoxAdvancedOptions->isEnabled());
    // Even a page size chosen in the box does not reach an existing depot.
    dialog.form().cmbBoxObjectDepth->setCurrentIndex(2);
    dialog.form().lnEditWebDavPassword->setText(QString::fromLatin1(CDavServer::cPassword));
    run(dialog);
    QVERIFY2(dialog.m_DepotSaved, qPrintable(dialog.form().lblInfo->text()));
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("Changes successfully updated."));

    // Read again from the disk, so the checks see what was stored and not what the dialog holds.
    const CServerAccessKeyFile key = loadUserKey(path);
    QCOMPARE(key.getGlobalDepotID(), QByteArray("DAV-DEPOT-1"));
    QCOMPARE(key.getLogPageSize(), 999u);
    QCOMPARE(key.getPassword(), QString::fromLatin1(CDavServer::cPassword));

    // One save, one announcement; a second one would make its receivers take over the data twice.
    QCOMPARE(changed.count(), 1);
    const QList<QVariant> args = changed.first();
    QCOMPARE(args.at(0).toByteArray(), QByteArray("DAV-DEPOT-1"));
    // The address is announced without scheme and login, and with the depot's folder and a slash
    // at the end.
    QCOMPARE(args.at(1).toString(), QStringLiteral("127.0.0.1:%1/basic/data/").arg(m_Apache->port()));
    QCOMPARE(args.at(2).toUInt(), 3u);
    // The stored size again, not the 500 of the index chosen in the box.
    QCOMPARE(args.at(6).toUInt(), 999u);
    // The credentials travel encrypted for this user.
    CUserSpecificDataCrypter crypter(
        QV2GlobalData()->getLocalUserName(), QV2GlobalData()->getQuorvexMasterPassPhrase());
    // Decrypting with the local user's name and pass phrase must give back exactly what was typed,
    // so the receiver needs the same two values.
    QByteArray user;
    QByteArray password;
    QVERIFY(crypter.decrypt(args.at(3).toByteArray(), user));
    QVERIFY(crypter.decrypt(args.at(4).toByteArray(), password));
    QCOMPARE(user, QByteArray(CDavServer::cUser));
    QCOMPARE(password, QByteArray(CDavServer::cPassword));
    QVERIFY(!args.at(4).toByteArray().contains(CDavServer::cPassword));
}

// The key names a folder that the server does not have. The edit has to stop there: it neither
// makes the folder nor announces anything.
void TstWebDavDepotDialog::editMissingFolder()
{
    const QUrl stored = m_Apache->url(QStringLiteral("open"));
    const QString path = writeKey(QStringLiteral("Gone"), stored, QStringLiteral("gone"), 2000);
    CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    QSignalSpy changed(&dialog, &CDialogEditWebDavDepot::doDepotDataChanged);
    dialog.m_SAKFilePath = path;
    dialog.m_DepotName = QStringLiteral("Gone");
    dialog.m_DepotUrl = stored.toString();
    dialog.m_StartDir = QStringLiteral("gone");
    dialog.prepare(false);
    dialog.show();
    // The extra slash changes the text of the address without naming another folder; run()
    // requires Next to be enabled.
    dialog.form().lnEditWebDavUrl->setText(stored.toString() + QStringLiteral("/"));
    run(dialog);
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("Directory does not exist!"));
    QVERIFY(!dialog.m_DepotSaved);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QFileInfo::exists(m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/gone")));
}

void TstWebDavDepotDialog::duplicateRefused()
{
    // The existing key uses "same" and the dialog is given "Same". As folder names are turned to
    // lower case, both mean the same access.
    QVERIFY(!writeKey(
        QStringLiteral("Present"), m_Apache->url(QStringLiteral("open")), QStringLiteral("same"), 2000)
                 .isEmpty());
    CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    m_Prompter.install();
    dialog.prepare(true);
    dialog.show();
    // Another password does not make another access.
    fill(dialog, m_Apache->url(QStringLiteral("open")).toString(), QString(), QString(),
        QStringLiteral("Same"));
    // Clicked directly, without run(): the refusal comes within the click, before any work on the
    // network, so the text can be checked at once.
    dialog.form().pshBtnNext->click();
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("Das Anlegen des Depots wird feige verweigert!"));
    QCOMPARE(m_Prompter.boxes,
        QStringList {QStringLiteral(
            "Anlegen fehlgeschlagen!|Sie bereits ein identische Depotfiles fuer diesen WebDAV-Zugang!")});
    QCOMPARE(m_Proxy->requests().size(), 0);
}

// The verdict is passed as int, so the enumeration needs no registration as a column type.
void TstWebDavDepotDialog::providerRules_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("verdict");
    const int allowed = CWebDavProviderRules::eAllowed;
    const int https = CWebDavProviderRules::eRefusedOverHttps;
    const int refused = CWebDavProviderRules::eRefused;
    const int limit = CWebDavProviderRules::eObjectLimit;
    // This provider is refused for https alone; the row with http further down is allowed.
    QTest::newRow("Freenet over https") << "https://storage.freenet.de/dav/" << https;
    QTest::newRow("Freenet, other case") << "https://Storage.FREENET.de/dav/" << https;
    // A dot at the end names the same host, so it must not get round the rule.
    QTest::newRow("Freenet, host with a dot at the end") << "https://storage.freenet.de./dav/" << https;
    QTest::newRow("Freenet over http") << "http://storage.freenet.de/dav/" << allowed;
    QTest::newRow("1und1") << "https://webdav.1und1.de/" << refused;
    // Neither the scheme nor a port nor a path changes the verdict for this host.
    QTest::newRow("1und1 over http, with a port") << "http://webdav.1und1.de:8080/x/" << refused;
    // Hosts below the name match, but just at a dot: "eu.webdav.1und1.de" is refused, while
    // "mywebdav.1und1.de" further down is another host and allowed.
    QTest::newRow("1und1 below the host") << "https://eu.webdav.1und1.de/" << refused;
    // The name has to be the end of the host; at its beginning it says nothing about the provider.
    QTest::newRow("look-alike host") << "https://webdav.1und1.de.example.org/" << allowed;
    QTest::newRow("name in the path") << "https://dav.example.org/webdav.1und1.de/" << allowed;
    // What stands before the "@" is a user name; the host here is dav.example.org.
    QTest::newRow("name in the user part") << "https://webdav.1und1.de@dav.example.org/" << allowed;
    QTest::newRow("longer name ending alike") << "https://mywebdav.1und1.de/" << allowed;
    // This host is not built in: it comes from the list that providerRules() hands over.
    QTest::newRow("object limit host") << "https://dav.limited.example/remote/" << limit;
    QTest::newRow("object limit, other case") << "http://DAV.Limited.Example/" << limit;
    QTest::newRow("any other host") << "https://dav.example.org/" << allowed;
    // Without a host there is nothing to judge, and the verdict is "allowed".
    QTest::newRow("not an address") << "https://" << allowed;
}

void TstWebDavDepotDialog::providerRules()
{
    QFETCH(QString, url);
    QFETCH(int, verdict);
    // The blank entry is part of the test: it must match no host, or the "allowed" rows would turn
    // into limits.
    const CWebDavProviderRules rules(
        QStringList {QStringLiteral("dav.limited.example"), QStringLiteral(" ")});
    QCOMPARE(int(rules.judge(url)), verdict);
    // No object limit host unless the settings name one.
    CIniFileSettings::instance()->setWebDavObjectLimitHosts({});
    // Rules made without a list take it from the settings, which are empty now. The built-in
    // verdicts stay as they are, and the rows with an object limit fall back to "allowed".
    if (verdict != CWebDavProviderRules::eObjectLimit)
        QCOMPARE(int(CWebDavProviderRules().judge(url)), verdict);
    else
        QCOMPARE(int(CWebDavProviderRules().judge(url)), int(CWebDavProviderRules::eAllowed));
}

// The second address has no scheme, as a user may type it, and must be recognised all the same.
void TstWebDavDepotDialog::providerRefusedBeforeAnythingIsSaved_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("error");
    QTest::newRow("Freenet over https") << "https://storage.freenet.de/dav/"
                                        << "Freenet(via https) noch nicht unterstuetzt.";
    QTest::newRow("1und1") << "webdav.1und1.de/"
                           << "1und1 wird nicht unterstuetzt.";
}

void TstWebDavDepotDialog::providerRefusedBeforeAnythingIsSaved()
{
    QFETCH(QString, url);
    QFETCH(QString, error);
    CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    m_Prompter.install();
    dialog.prepare(true);
    dialog.show();
    fill(dialog, url, QString(), QString(), QStringLiteral("MyDepot"));
    // The step after a passed compatibility test: the rules come before any folder or key file.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "onSave"));
    // onSave was called by name and ran directly in this thread, so its result is there without
    // waiting. No server was needed, because the compatibility test was left out.
    QCOMPARE(dialog.form().lblInfo->text(), error);
    // The address is selected and the form usable, so the user can type another one straight away.
    QVERIFY(dialog.form().lnEditWebDavUrl->hasSelectedText());
    QVERIFY(dialog.form().lnEditWebDavUrl->isEnabled());
    QVERIFY(dialog.form().pshBtnNext->isEnabled());
    QVERIFY(!dialog.m_DepotSaved);
    QVERIFY(QDir(folder()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// A host listed in the settings limits how many objects a folder may hold. The dialog warns once
// and lowers the page size by itself.
void TstWebDavDepotDialog::objectLimitHostWarnsAndLimitsThePage()
{
    const QUrl server = m_Apache->url(QStringLiteral("open"));
    // The list holds host names without scheme or port, which here is 127.0.0.1.
    CIniFileSettings::instance()->setWebDavObjectLimitHosts({server.host()});
    CDialogEditWebDavDepot dialog(m_DepotKeys, TestSupport::networkAccess());
    m_Prompter.install();
    dialog.prepare(true);
    dialog.show();
    fill(dialog, server.toString(), QString(), QString(), QStringLiteral("Limited"));
    // The options are switched on and index 0 is chosen, a setting the limit does not allow to
    // stand.
    dialog.form().grpBoxAdvancedOptions->setChecked(true);
    dialog.form().cmbBoxObjectDepth->setCurrentIndex(0);
    run(dialog);
    // The settings outlive the test, and the other tests use the same host. So the list is emptied
    // before a check can leave the function.
    CIniFileSettings::instance()->setWebDavObjectLimitHosts({});
    QVERIFY2(dialog.m_DepotSaved, qPrintable(dialog.form().lblInfo->text()));
    QCOMPARE(m_Prompter.boxes.size(), 1);
    QVERIFY(m_Prompter.boxes.first().startsWith(QStringLiteral("Achtung!|") + server.host()));
    QVERIFY(m_Prompter.boxes.first().contains(QStringLiteral("1000")));
    // The box shows the lowered choice: index 1 is a page size of 999, which stays one below the
    // 1000 named in the warning.
    QCOMPARE(dialog.form().cmbBoxObjectDepth->currentIndex(), 1);
    bool loaded = false;
    const CServerAccessKeyFile key = loadUserKey(folder() + QStringLiteral("MyWebDav.sakw"), &loaded);
    QVERIFY(loaded);
    QCOMPARE(key.getLogPageSize(), 999u);
}

void TstWebDavDepotDialog::serviceAnswers_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("compatibility"); // empty: an official host, else the test passes or fails
    QTest::addColumn<bool>("makes"); // the network side has the transport
    QTest::addColumn<TFolderAnswer>("answer");
    QTest::addColumn<QStringList>("asked"); // of the probe, without the address
    QTest::addColumn<QString>("info");
    QTest::addColumn<bool>("saved");
    // The scheme decides the transport that serviceAnswers expects: eWebDav for this address,
    // eWebDavs for the https one.
    const QString plain = QStringLiteral("http://dav.example/");
    const QString tls = QStringLiteral("https://dav.example/");
    const QString unreachable = QStringLiteral("Could not connect to Host!");
    const QStringList check {"check"};
    QTest::newRow("folder there") << plain << "" << true
                                  << TFolderAnswer([](CFakeProbe &p) { emit p.folderChecked(true); }) << check
                                  << "Depot-Directory already exists. Reusing.\nDepot successfully created."
                                  << true;
    // The two signals play the answers one after the other: the folder is missing, then it was
    // made. That the dialog asked for the second step is seen from "make" in the list.
    QTest::newRow("folder made") << tls << "" << true << TFolderAnswer([](CFakeProbe &p) {
        emit p.folderChecked(false);
        emit p.folderMade(true);
    }) << QStringList {"check", "make"}
                                 << "Depot successfully created." << true;
    // Differs from the row above just in the last answer, and then no key may be written.
    QTest::newRow("folder not made") << plain << "" << true << TFolderAnswer([](CFakeProbe &p) {
        emit p.folderChecked(false);
        emit p.folderMade(false);
    }) << QStringList {"check", "make"}
                                     << "Could not create Directory!" << false;
    // The code for a failed login gets a text of its own; a time-out is told as a host that cannot
    // be reached.
    QTest::newRow("refused login") << plain << "" << true << TFolderAnswer([](CFakeProbe &p) {
        emit p.transferError(int(AProtocol::eAuthenticationFailed));
    }) << check << "Authentication failed!"
                                   << false;
    QTest::newRow("time-out") << tls << "" << true << TFolderAnswer([](CFakeProbe &p) { emit p.timeOut(); })
                              << check << unreachable << false;
    // The text names the depot's server and where to enter the proxy login, because the depot's
    // own login would not help.
    QTest::newRow("proxy refused")
        << plain << "" << true << TFolderAnswer([](CFakeProbe &p) { emit p.proxyAuthenticationFailed(); })
        << check
        << "Depot http://dav.example/: a proxy on the way to the server asks for a "
           "login of its own (HTTP status 407): enter the proxy and its login in the "
           "network settings"
        << false;
    // The network side gives no probe, so the answer stays empty and is never called; the dialog
    // has to report this without having sent a request.
    QTest::newRow("no transport") << plain << "" << false << TFolderAnswer() << QStringList() << unreachable
                                  << false;
    QTest::newRow("tested, folder there")
        << plain << "passes" << true << TFolderAnswer([](CFakeProbe &p) { emit p.folderChecked(true); })
        << check << "Depot-Directory already exists. Reusing.\nDepot successfully created." << true;
    // The answer can stay empty because the test ends before a probe is needed.
    QTest::newRow("test failed")
        << tls << "fails" << true << TFolderAnswer() << QStringList()
        << "The test of https://dav.example/depot/ failed: the server refused the login" << false;
}

// The depot's folder is checked and made through the network side the dialog was handed (WebDAV
// or WebDAV over TLS, as the address says), after its compatibility test (none for an official
// host); the dialog shows each answer and writes the key only for a folder that is there.
void TstWebDavDepotDialog::serviceAnswers()
{
    QFETCH(QString, url);
    QFETCH(QString, compatibility);
    QFETCH(bool, makes);
    QFETCH(TFolderAnswer, answer);
    QFETCH(QStringList, asked);
    QFETCH(QString, info);
    QFETCH(bool, saved);
    // Declared before the dialog, which uses it until it is destroyed.
    CFakeNetworkAccess network;
    network.makes = makes;
    // All addresses of the rows have this host, so an empty "compatibility" makes it an official
    // one and the test is not started.
    if (compatibility.isEmpty())
        network.officialHosts << QStringLiteral("dav.example");
    CDialogEditWebDavDepot dialog(m_DepotKeys, network);
    m_Prompter.install();
    dialog.prepare(true);
    dialog.show();
    fill(dialog, url, QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("Depot"));
    QVERIFY(dialog.form().pshBtnNext->isEnabled());
    dialog.form().pshBtnNext->click();
    // The object is there in every row, even for an official host; whether it was started is what
    // differs.
    QVERIFY(network.compatibility);
    if (!compatibility.isEmpty()) {
        // The test works in the depot's own folder.
        QCOMPARE(network.compatibility->started, QStringList {url + QStringLiteral("depot/")});
        // As long as the test has not ended, the settings must not be read again.
        QCOMPARE(network.reloads, 0);
        if (compatibility == QLatin1String("passes")) {
            emit network.compatibility->passed();
        } else {
            // A "passed" after the failure is sent on purpose: the dialog must not take it as
            // leave to go on. The empty list of transports below shows that it did not.
            emit network.compatibility->failed(
                url + QStringLiteral("depot/"), QStringLiteral("the server refused the login"));
            emit network.compatibility->passed();
        }
    } else {
        QVERIFY(network.compatibility->started.isEmpty());
    }
    // A failed test is the end of the way: no transport was asked for, so the checks of the probe
    // below do not apply.
    if (compatibility == QLatin1String("fails")) {
        QTRY_VERIFY(settled(dialog));
        QCOMPARE(dialog.form().lblInfo->text(), info);
        QVERIFY(network.transports.isEmpty());
        return;
    }
    // The settings are read again after the compatibility test, and the test is let go.
    QCOMPARE(network.reloads, 1);
    // Waited for, as the object may go only when the event loop runs again.
    QTRY_VERIFY(!network.compatibility);
    QCOMPARE(network.transports,
        QList<INetworkAccess::ETransport> {
            url.startsWith(QLatin1String("https")) ? INetworkAccess::eWebDavs : INetworkAccess::eWebDav});
    // Plays the row's answer into the probe. This has to come after the transport was asked for,
    // since the probe exists only from then on.
    if (makes) {
        QVERIFY(network.probe);
        answer(*network.probe);
        QStringList kinds;
        for (const QString &request : qAsConst(network.probe->asked)) {
            kinds << request.section(QLatin1Char(' '), 0, 0);
            QVERIFY2(request.endsWith(QLatin1String("dav.example/depot/")), qPrintable(request));
        }
        QCOMPARE(kinds, asked);
    } else {
        QVERIFY(!network.probe);
    }
    QTRY_VERIFY(settled(dialog));
    QCOMPARE(dialog.form().lblInfo->text(), info);
    QCOMPARE(dialog.m_DepotSaved, saved);
    // The path is set even when nothing was saved. Without this check an empty path would let the
    // next line pass for the wrong reason.
    QVERIFY(!dialog.m_SAKFilePath.isEmpty());
    QCOMPARE(QFile::exists(dialog.m_SAKFilePath), saved);
    // The fake took all requests, so none may have reached the proxy of the real test bed.
    QCOMPARE(m_Proxy->requests().size(), 0);
}

// Needs the widget application for the dialogs; the included moc file belongs to the class defined
// above.
QTEST_MAIN(TstWebDavDepotDialog)
#include "tst_webdavdepotdialog.moc"
