#include "GuiRoadSupport.h"
#include "ShownTextSupport.h"

#include "RegServerCom/CHosting.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

namespace {

const int cSyncBoundMs = 300000;
const char *const cMain = "frmQuorvexMain";
const char *const cFiles = "treeViewFiles";
const char *const cVersions = "treeViewVersions";
const char *const cSpace = "Project";
const char *const cWizard = "QuorvexRegistrierungsWizard";
const char *const cUser = "annalena";
const char *const cPassword = "road-secret-1";
const char *const cEmail = "annalena@example.org";

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

namespace E2E {

CGuiRoad::CGuiRoad(ADepot &depot, CFakeRegServer *regServer, const QString &pictures)
    : m_Depot(depot)
    , m_SharedRegServer(regServer)
    , m_Pictures(pictures)
    , m_Road(pictures)
{
}

QString CGuiRoad::step(const QString &name)
{
    return m_Road.step(name);
}

QStringList CGuiRoad::names(CPerson &person, const QString &view, const QStringList &path)
{
    return m_Road.names(person, view, path);
}

bool CGuiRoad::waitForNames(CPerson &person, const QStringList &path,
    const std::function<bool(const QStringList &)> &good, int boundMs)
{
    return m_Road.waitForNames(person, path, good, boundMs);
}

QList<QStringList> CGuiRoad::versionRows(CPerson &person, const QString &file)
{
    return m_Road.versionRows(person, QLatin1String(cSpace), file);
}

QString CGuiRoad::versionsText(CPerson &person)
{
    return m_Road.versionsText(person);
}

bool CGuiRoad::scanFromTheWindow(CPerson &person)
{
    return m_Road.scanFromTheWindow(person, QLatin1String(cSpace));
}

void CGuiRoad::initTestCase()
{
    QString error;
    QVERIFY2(m_Depot.start(error), qPrintable(error));
    // The registration server: accounts as a person makes them, "online" for the wizard's check.
    CFakeRegServer &accounts = regServer();
    if (!m_SharedRegServer)
        QVERIFY(accounts.start());
    accounts.setAccounts(true);
    accounts.setPingResult(0);
    if (m_SharedRegServer) {
        // The account's hosting service (a server of its own key): the registration hands its
        // access out as the account's default depot, and it names the new space's address.
        m_Hosting.setServerKeyName(QStringLiteral("hosting"));
        QVERIFY(m_Hosting.start());
        m_Hosting.setHostingServerName("hosting");
        accounts.setDepotDocument(
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><document type=\"http\" version=\"2.0\">"
                "<globalDepotID>G-road</globalDepotID><HostUrl>http://%1%2</HostUrl>"
                "<HostName>hosting</HostName><Password>road</Password><OwnerName>%3</OwnerName>"
                "<RepositoryID>7</RepositoryID><RepositoryName>road</RepositoryName>"
                "<RepositorySize>1000000</RepositorySize><RepositoryTraffic>1000000</RepositoryTraffic>"
                "<RepositoryCreated>02.01.2011 03:04:05</RepositoryCreated><ContractNumber>c</ContractNumber>"
                "<AdminLink></AdminLink><ShopLink></ShopLink><Distributor>QVX</Distributor></document>")
                .arg(m_Hosting.host(), QString::fromLatin1(CHosting::cHostingServicePath),
                    QLatin1String(cUser))
                .toUtf8());
    }
    QVERIFY(m_Road.preparePictures());
    const bool virtualDisplay = m_Display.start();
    qInfo("the devices' windows are %s",
        virtualDisplay ? qPrintable(QStringLiteral("on the virtual display ") + m_Display.display())
                       : "offscreen (no Xvfb)");
    m_A.reset(new CDevice(QLatin1String(cUser), QStringLiteral("desk")));
    m_B.reset(new CDevice(QLatin1String(cUser), QStringLiteral("book")));
    // The registration server's address (plain http to the test's server) and its pinned key; the
    // banner media come from it too: nothing leaves this machine.
    const QVariantMap settings {{QStringLiteral("communication/regServerScheme"), QStringLiteral("http")},
        {QStringLiteral("communication/defaultRegServerUrl"), regServer().host()},
        {QStringLiteral("communication/defaultRegServerPath"), CFakeRegServer::servicePath()},
        {QStringLiteral("communication/mediaServer"), regServer().host()},
        {QStringLiteral("security/regServerMasterKey"), regServer().serverKey().publicBlock()}};
    for (CDevice *device : {m_A.get(), m_B.get()}) {
        device->showWindow(m_Display.display());
        device->registerThroughTheWizard();
        QVERIFY2(device->prepare(error), qPrintable(error));
        QVERIFY(appendDeviceSettings(*device, settings));
        QVERIFY2(device->startToTheWizard(error), qPrintable(error));
    }
    m_PersonA.reset(new CPerson(*m_A, m_Pictures));
    m_PersonB.reset(new CPerson(*m_B, m_Pictures));
    m_Road.setPeople({m_PersonA.get(), m_PersonB.get()});
}

bool CGuiRoad::registerInTheWizard(CPerson &person, bool newAccount, QString &why)
{
    const QString wizard = QLatin1String(cWizard);
    const QString next = QStringLiteral("NextButton");
    const auto failed = [&](const QString &where) {
        why = where + QStringLiteral(": ") + person.error() + person.device().diagnostics();
        return false;
    };
    // The wizard comes before the database server starts: its window is the first one.
    if (!person.waitForWindow(wizard, 180000))
        return failed(QStringLiteral("no wizard"));
    if (!person.picture(step("wizard-intro"), wizard))
        return failed(QStringLiteral("no picture"));
    if (!person.click(
            wizard, newAccount ? QStringLiteral("rBtnNewAccount") : QStringLiteral("rBtnExistingAccount"))
        || !person.click(wizard, next))
        return failed(QStringLiteral("intro page"));
    if (!person.type(wizard, QStringLiteral("lnEditUsername"), QLatin1String(cUser))
        || !person.type(wizard, QStringLiteral("lnEditPassword"), QLatin1String(cPassword)))
        return failed(QStringLiteral("account page"));
    if (newAccount
        && (!person.type(wizard, QStringLiteral("lnEditPasswordVerify"), QLatin1String(cPassword))
            || !person.type(wizard, QStringLiteral("lnEditEmail"), QLatin1String(cEmail))))
        return failed(QStringLiteral("new account page"));
    person.picture(step(newAccount ? "wizard-new-account" : "wizard-existing-account"), wizard);
    if (!person.click(wizard, next))
        return failed(QStringLiteral("account page's Next"));
    // The checks run: the internet, the registration server, then the account's request.
    if (!person.waitForText(
            wizard, QStringLiteral("lblUsernameStatus"),
            [](const QString &text) { return text == E2E::shown("Erfolgreich"); }, 120000))
        return failed(QStringLiteral("verification page"));
    person.picture(step("wizard-checked"), wizard);
    const int mailsBefore = regServer().mails().size();
    if (!person.click(wizard, next))
        return failed(QStringLiteral("verification page's Next"));
    // The confirmation e-mail goes out once the page shows; the person opens it and follows its link.
    if (!StartUpSupport::waitFor([&]() { return regServer().mails().size() > mailsBefore; }, 120000))
        return failed(QStringLiteral("no confirmation e-mail"));
    const CFakeRegServer::SMail mail = regServer().mails().last();
    if (!StartUpSupport::waitFor(
            [&]() {
                return person.read(wizard, QStringLiteral("pshBtnDoubleNext")).value("enabled").toBool();
            },
            60000))
        return failed(QStringLiteral("activation page"));
    person.picture(step("wizard-mail-sent"), wizard);
    if (!followLink(mail.link, 30000, why))
        return false;
    if (!person.click(wizard, next))
        return failed(QStringLiteral("activation page's Next"));
    if (!StartUpSupport::waitFor(
            [&]() {
                return person.read(wizard, QStringLiteral("ckBkStartQuorvex")).value("visible").toBool();
            },
            120000))
        return failed(QStringLiteral("no closing page"));
    person.picture(step("wizard-done"), wizard);
    if (!person.click(wizard, next) || !person.waitWindowGone(wizard, 60000))
        return failed(QStringLiteral("closing page"));
    return true;
}

void CGuiRoad::registrationOnTheFirstStart()
{
    QString why;
    // A: a new account, confirmed through the e-mail's link.
    QVERIFY2(registerInTheWizard(*m_PersonA, true, why), qPrintable(why));
    QVERIFY2(m_A->waitForCore(why), qPrintable(why));
    QCOMPARE(regServer().devicesOf(QLatin1String(cUser)).size(), 1);
    // B: the same user signs in as a second device of the account.
    QVERIFY2(registerInTheWizard(*m_PersonB, false, why), qPrintable(why));
    QVERIFY2(m_B->waitForCore(why), qPrintable(why));
    const QList<int> devices = regServer().devicesOf(QLatin1String(cUser));
    QCOMPARE(devices.size(), 2);
    QVERIFY(devices.at(0) != devices.at(1));
    // Each device is known to the server by its own key, and has its own id in its account.
    for (int device : devices)
        QVERIFY(!regServer().deviceKey(device).isEmpty());
    QVERIFY2(m_PersonA->waitForWindow(QLatin1String(cMain)), qPrintable(m_PersonA->error()));
    QVERIFY2(m_PersonB->waitForWindow(QLatin1String(cMain)), qPrintable(m_PersonB->error()));
    QVERIFY(m_PersonA->picture(step("started"), QLatin1String(cMain)));
    QVERIFY(m_PersonB->picture(step("started"), QLatin1String(cMain)));
}

void CGuiRoad::cleanupTestCase()
{
    m_PersonA.reset();
    m_PersonB.reset();
    QString why;
    const bool clean = stopTwoDevices(m_Depot, m_A, m_B, why);
    QVERIFY2(clean, qPrintable(why));
}

bool CGuiRoad::chooseTheDepot(CPerson &a, const QString &page)
{
    const QJsonObject space = m_Depot.createSpace(QLatin1String(cSpace));
    const QJsonObject depot = space.value(QStringLiteral("depot")).toObject();
    if (depot.isEmpty()) {
        // The account's hosting service, which names the space's address on the depot: the
        // access the registration brought is the default.
        m_Hosting.setCommandAnswer(QStringLiteral("newspace"),
            "<intresult>0</intresult><spaceurl>"
                + space.value(QStringLiteral("url")).toString().toHtmlEscaped().toUtf8() + "</spaceurl>");
        return a.waitForText(page, QStringLiteral("cmbBoxDepot"), [](const QString &text) {
            return text.contains(QLatin1String("(Http)")) && text.endsWith(E2E::shown(" - Default"));
        });
    }
    return m_Road.makeWebDavDepot(a, page, depot);
}

void CGuiRoad::spaceThroughTheWizard()
{
    CPerson &a = *m_PersonA;
    QString why;
    QVERIFY2(m_Road.createSpaceThroughTheWizard(
                 a, QLatin1String(cSpace), [&](const QString &page) { return chooseTheDepot(a, page); }, why),
        qPrintable(why));
    const QStringList row
        = m_A->rows(QStringLiteral("SELECT ID, SpaceRoot, VersionCount FROM tbl_space WHERE LocalName = '%1'")
                        .arg(QLatin1String(cSpace)))
              .value(0)
              .split(QLatin1Char('|'));
    QCOMPARE(row.size(), 3);
    m_SpaceA = row.at(0).toUInt();
    m_RootA = row.at(1);
    QVERIFY(m_SpaceA != 0);
    QVERIFY2(QFileInfo(m_RootA).isDir(), qPrintable(m_RootA));
    QCOMPARE(row.at(2), QStringLiteral("10"));
    QVERIFY(a.picture(step("space-shown"), QLatin1String(cMain)));
}

void CGuiRoad::secondDeviceJoinsFromTheAccessFile()
{
    QVERIFY(m_SpaceA != 0);
    QVERIFY2(waitWhileSyncing([this]() { return m_A->queuesEmpty(m_SpaceA); }, cSyncBoundMs,
                 {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(m_A->queueSummary(m_SpaceA)));
    // The person carries the access file the wizard wrote over to the other device.
    QString accessFile;
    QDirIterator it(m_A->home() + QStringLiteral("/.qv2"), {QStringLiteral("*.pss")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().contains(QLatin1String(cSpace)))
            accessFile = path;
    }
    QVERIFY2(!accessFile.isEmpty(), "the wizard wrote no access file");
    const QString carried = m_B->home() + QStringLiteral("/") + QFileInfo(accessFile).fileName();
    QVERIFY(QFile::copy(accessFile, carried));

    CPerson &b = *m_PersonB;
    QVERIFY2(b.trigger(QStringLiteral("actnSpaceReEntry")), qPrintable(b.error()));
    QVERIFY2(b.waitForWindow(QStringLiteral("QFileDialog")), qPrintable(b.error()));
    QVERIFY2(b.type(QStringLiteral("QFileDialog"), QStringLiteral("fileNameEdit"), carried),
        qPrintable(b.error()));
    QVERIFY(b.picture(step("access-file-chosen"), QStringLiteral("QFileDialog")));
    QVERIFY2(b.key(QStringLiteral("QFileDialog"), QStringLiteral("fileNameEdit"), QStringLiteral("Return")),
        qPrintable(b.error()));
    QVERIFY2(b.waitWindowGone(QStringLiteral("QFileDialog")), qPrintable(b.error()));
    QVERIFY(b.picture(step("rejoin-page"), QLatin1String(cMain)));
    // The file names the folder the space has on A; both devices share this machine, so that
    // folder is taken here and the person picks this device's own folder for spaces.
    QVERIFY2(b.click(QLatin1String(cMain), QStringLiteral("pshBtnSpacePath")), qPrintable(b.error()));
    QVERIFY2(b.waitForWindow(QStringLiteral("QFileDialog")), qPrintable(b.error()));
    QVERIFY2(b.type(QStringLiteral("QFileDialog"), QStringLiteral("fileNameEdit"), m_B->spacesBase()),
        qPrintable(b.error()));
    QVERIFY2(b.key(QStringLiteral("QFileDialog"), QStringLiteral("fileNameEdit"), QStringLiteral("Return")),
        qPrintable(b.error()));
    QVERIFY2(b.waitWindowGone(QStringLiteral("QFileDialog")), qPrintable(b.error()));
    QVERIFY(b.picture(step("rejoin-folder-chosen"), QLatin1String(cMain)));
    QVERIFY2(b.click(QLatin1String(cMain), QStringLiteral("pshBtnRejoinAccept")), qPrintable(b.error()));

    QVERIFY2(
        waitForNames(b, {}, [](const QStringList &shown) { return shown.contains(QLatin1String(cSpace)); }),
        qPrintable(b.error()));
    const QString devices = QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1");
    QVERIFY2(waitWhileSyncing(
                 [&]() {
                     const QStringList row
                         = m_B->rows(
                                  QStringLiteral("SELECT ID, SpaceRoot FROM tbl_space WHERE SyncStatus = 0"))
                               .value(0)
                               .split(QLatin1Char('|'));
                     if (row.size() != 2)
                         return false;
                     m_SpaceB = row.at(0).toUInt();
                     m_RootB = row.at(1);
                     return m_A->count(devices.arg(m_SpaceA)) == 2 && m_B->count(devices.arg(m_SpaceB)) == 2;
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(m_B->rows(QStringLiteral("SELECT ID, SyncStatus, SpaceRoot FROM tbl_space"))
                       .join(QLatin1Char(';'))));
    QVERIFY(b.picture(step("joined"), QLatin1String(cMain)));
}

void CGuiRoad::filesShowInTheOtherTree()
{
    QVERIFY(m_SpaceB != 0);
    QVERIFY(writeUserFile(m_RootA + QStringLiteral("/notes.txt"), "first words\n"));
    QVERIFY(writeUserFile(m_RootA + QStringLiteral("/docs/plan.txt"), "the plan\n"));
    QVERIFY2(scanFromTheWindow(*m_PersonA), qPrintable(m_PersonA->error()));
    CPerson &b = *m_PersonB;
    QVERIFY2(waitForNames(b, {QLatin1String(cSpace)},
                 [](const QStringList &shown) {
                     return shown.contains(QLatin1String("notes.txt"))
                         && shown.contains(QLatin1String("docs"));
                 }),
        qPrintable(b.error()));
    QVERIFY2(waitForNames(b, {QLatin1String(cSpace), QStringLiteral("docs")},
                 [](const QStringList &shown) { return shown.contains(QLatin1String("plan.txt")); }),
        qPrintable(b.error()));
    QString why;
    QVERIFY2(waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));

    // An edit on A is a second version in B's versions list.
    QVERIFY(writeUserFile(m_RootA + QStringLiteral("/notes.txt"), "second words, longer\n"));
    QVERIFY2(scanFromTheWindow(*m_PersonA), qPrintable(m_PersonA->error()));
    QVERIFY2(waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    QVERIFY2(waitWhileSyncing([&]() { return versionRows(b, QStringLiteral("notes.txt")).size() == 2; },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(b.error() + QStringLiteral(" versions shown: ") + versionsText(b)));
    QVERIFY(b.picture(step("versions-on-b"), QLatin1String(cMain)));
}

void CGuiRoad::renameInTheTree()
{
    QVERIFY(m_SpaceB != 0);
    CPerson &b = *m_PersonB;
    QVERIFY2(b.chooseRow(QLatin1String(cMain), QLatin1String(cFiles),
                 {QLatin1String(cSpace), QStringLiteral("notes.txt")}),
        qPrintable(b.error()));
    QVERIFY2(b.trigger(QStringLiteral("actnFileRename")), qPrintable(b.error()));
    QVERIFY2(b.waitForWindow(QStringLiteral("DialogRename")), qPrintable(b.error()));
    QVERIFY2(
        b.type(QStringLiteral("DialogRename"), QStringLiteral("lnEditRename"), QStringLiteral("minutes.txt")),
        qPrintable(b.error()));
    QVERIFY(b.picture(step("rename-dialog"), QStringLiteral("DialogRename")));
    QVERIFY2(b.click(QStringLiteral("DialogRename"), QStringLiteral("pshButtonOk")), qPrintable(b.error()));
    QVERIFY2(b.waitWindowGone(QStringLiteral("DialogRename")), qPrintable(b.error()));
    QVERIFY2(waitWhileSyncing(
                 [&]() {
                     return QFileInfo(m_RootA + QStringLiteral("/minutes.txt")).isFile()
                         && !QFileInfo::exists(m_RootA + QStringLiteral("/notes.txt"));
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(QDir(m_RootA).entryList().join(QLatin1Char(' '))));
    QCOMPARE(fileContent(m_RootA + QStringLiteral("/minutes.txt")), QByteArray("second words, longer\n"));
    QString why;
    QVERIFY2(waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    QVERIFY(m_PersonA->picture(step("renamed-on-a"), QLatin1String(cMain)));
}

void CGuiRoad::trashAndRestoreFromTheWindow()
{
    QVERIFY(m_SpaceB != 0);
    CPerson &b = *m_PersonB;
    const QStringList docs {QLatin1String(cSpace), QStringLiteral("docs")};
    const QStringList trash {QLatin1String(cSpace),
        E2E::shown("Papierkorb (%1)").section(QStringLiteral("%1"), 0, 0) + QLatin1Char('*')};
    QVERIFY2(b.chooseRow(QLatin1String(cMain), QLatin1String(cFiles),
                 docs + QStringList {QStringLiteral("plan.txt")}),
        qPrintable(b.error()));
    QVERIFY2(b.trigger(QStringLiteral("actnFileDelete")), qPrintable(b.error()));
    QVERIFY2(
        waitWhileSyncing([&]() { return !QFileInfo::exists(m_RootA + QStringLiteral("/docs/plan.txt")); },
            cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        "the trashed file stays in A's folder");
    // B's window shows the file in the trash, no longer in its folder.
    QVERIFY2(waitWhileSyncing(
                 [&]() {
                     return !names(b, QLatin1String(cFiles), docs).contains(QStringLiteral("plan.txt"))
                         && names(b, QLatin1String(cFiles), trash).contains(QStringLiteral("plan.txt"));
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(QStringLiteral("B shows: %1 / trash: %2 (%3)")
                       .arg(names(b, QLatin1String(cFiles), docs).join(QLatin1Char(' ')),
                           names(b, QLatin1String(cFiles), trash).join(QLatin1Char(' ')), b.error())));
    QVERIFY(b.picture(step("trashed-on-b"), QLatin1String(cMain)));

    // Restored from the trash in B's window: back in its folder on both devices.
    QVERIFY2(b.chooseRow(QLatin1String(cMain), QLatin1String(cFiles),
                 trash + QStringList {QStringLiteral("plan.txt")}),
        qPrintable(b.error()));
    QVERIFY2(b.trigger(QStringLiteral("actnFileRecoverFromTrash")), qPrintable(b.error()));
    QVERIFY2(
        waitWhileSyncing([&]() { return QFileInfo(m_RootA + QStringLiteral("/docs/plan.txt")).isFile(); },
            cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        "the restored file is not back in A's folder");
    QCOMPARE(fileContent(m_RootA + QStringLiteral("/docs/plan.txt")), QByteArray("the plan\n"));
    QString why;
    QVERIFY2(waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    QVERIFY2(waitForNames(
                 b, docs, [](const QStringList &shown) { return shown.contains(QLatin1String("plan.txt")); }),
        qPrintable(b.error()));
    // And it has left the trash in B's window.
    QVERIFY2(
        waitWhileSyncing(
            [&]() { return !names(b, QLatin1String(cFiles), trash).contains(QStringLiteral("plan.txt")); },
            cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(QStringLiteral("B's trash still shows: ")
            + names(b, QLatin1String(cFiles), trash).join(QLatin1Char(' '))));
    QVERIFY(b.picture(step("restored-on-b"), QLatin1String(cMain)));
}

void CGuiRoad::makeCurrentFromTheVersionsList()
{
    QVERIFY(m_SpaceB != 0);
    CPerson &b = *m_PersonB;
    // The older of the file's two versions (the list shows the newest first).
    const QList<QStringList> versions = versionRows(b, QStringLiteral("minutes.txt"));
    QVERIFY2(versions.size() == 2, qPrintable(versionsText(b)));
    const QList<QStringList> files = b.rows(QLatin1String(cMain), QLatin1String(cVersions));
    QVERIFY(!files.isEmpty());
    QVERIFY2(b.chooseRow(QLatin1String(cMain), QLatin1String(cVersions),
                 {files.first().value(0), versions.at(1).value(0)}),
        qPrintable(b.error()));
    QVERIFY(b.picture(step("version-chosen"), QLatin1String(cMain)));
    QVERIFY2(b.trigger(QStringLiteral("actnVersionMakeCurrent")), qPrintable(b.error()));
    QVERIFY2(waitWhileSyncing(
                 [&]() { return fileContent(m_RootA + QStringLiteral("/minutes.txt")) == "first words\n"; },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(QString::fromUtf8(fileContent(m_RootA + QStringLiteral("/minutes.txt")))));
    QString why;
    QVERIFY2(waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    // The newer content stays a version.
    QVERIFY2(waitWhileSyncing([&]() { return versionRows(b, QStringLiteral("minutes.txt")).size() >= 2; },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(versionsText(b)));
    QVERIFY(b.picture(step("made-current-on-b"), QLatin1String(cMain)));
}

void CGuiRoad::conflictWhileTheDepotIsAway()
{
    QVERIFY(m_SpaceB != 0);
    const QByteArray desk("the desk's words, kept\n");
    const QByteArray book("the book's words\n");
    // The versions of the space with that content, on the device.
    const auto versionsWith = [](CDevice &device, quint32 space, const QByteArray &content) {
        const QString md5
            = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
        return device.count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND "
                                           "(LOWER(Fingerprint) = '%2' OR LOWER(HEX(Fingerprint)) = '%2')")
                                .arg(space)
                                .arg(md5));
    };
    m_Depot.beginOutage(ADepot::e503);
    QVERIFY(writeUserFile(m_RootA + QStringLiteral("/minutes.txt"), desk));
    QVERIFY(writeUserFile(m_RootB + QStringLiteral("/minutes.txt"), book));
    QVERIFY2(scanFromTheWindow(*m_PersonA), qPrintable(m_PersonA->error()));
    QVERIFY2(scanFromTheWindow(*m_PersonB), qPrintable(m_PersonB->error()));
    // Both edits are recorded as versions while the depot is away (and wait to go out).
    const bool waiting = StartUpSupport::waitFor(
        [&]() { return versionsWith(*m_A, m_SpaceA, desk) == 1 && versionsWith(*m_B, m_SpaceB, book) == 1; },
        cSyncBoundMs, 250);
    m_Depot.endOutage();
    QVERIFY2(waiting,
        qPrintable(m_A->queueSummary(m_SpaceA) + QStringLiteral(" / ") + m_B->queueSummary(m_SpaceB)));
    QString why;
    QVERIFY2(waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));

    // On A the person finds the conflicting version in the versions list and settles the conflict
    // in its dialog, keeping both.
    CPerson &a = *m_PersonA;
    const QString dialog = QStringLiteral("CCopyDialogConflict");
    bool opened = false;
    QVERIFY2(waitWhileSyncing(
                 [&]() {
                     const QList<QStringList> versions = versionRows(a, QStringLiteral("minutes.txt"));
                     const QList<QStringList> files = a.rows(QLatin1String(cMain), QLatin1String(cVersions));
                     for (const QStringList &version : versions) {
                         if (files.isEmpty()
                             || !a.chooseRow(QLatin1String(cMain), QLatin1String(cVersions),
                                 {files.first().value(0), version.value(0)}, false, 5000))
                             continue;
                         // Enabled only for a version in conflict. The choice holds while the
                         // list is read again (the versions still arriving): one click opens it.
                         if (a.trigger(QStringLiteral("actnVersionDissolveConflict"), 1000)) {
                             opened = true;
                             return true;
                         }
                     }
                     return false;
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(QStringLiteral("no version in conflict on A: ") + versionsText(a) + QStringLiteral(" ")
            + a.error()));
    QVERIFY(opened);
    QVERIFY2(a.waitForWindow(dialog), qPrintable(a.error()));
    QVERIFY(a.picture(step("conflict-dialog"), dialog));
    QVERIFY2(a.click(dialog, QStringLiteral("pshBtnIgnore")), qPrintable(a.error()));
    QVERIFY2(a.waitWindowGone(dialog), qPrintable(a.error()));
    QVERIFY2(waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    // Both contents remain as versions on both devices.
    QVERIFY2(waitWhileSyncing(
                 [&]() {
                     return versionsWith(*m_A, m_SpaceA, desk) >= 1 && versionsWith(*m_A, m_SpaceA, book) >= 1
                         && versionsWith(*m_B, m_SpaceB, desk) >= 1
                         && versionsWith(*m_B, m_SpaceB, book) >= 1;
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        "not both contents are versions on both devices");
    QVERIFY(a.picture(step("conflict-settled"), QLatin1String(cMain)));
}

QList<QStringList> CGuiRoad::uploadRows(const QString &role)
{
    return m_PersonA->rows(QLatin1String(cMain), QStringLiteral("tblViewUpload"), {}, role);
}

QString CGuiRoad::uploadNotice(const QString &name)
{
    // The edit role has no names: the row is found by its place among the shown rows.
    const QList<QStringList> shown = uploadRows();
    const QList<QStringList> edit = uploadRows(QStringLiteral("edit"));
    for (int row = 0; row < shown.size() && row < edit.size(); ++row)
        if (shown.at(row).value(1) == name || shown.at(row).value(0) == name)
            return edit.at(row).value(2);
    return QString();
}

void CGuiRoad::transfersAndOutageInTheWindow()
{
    QVERIFY(m_SpaceB != 0);
    CPerson &a = *m_PersonA;
    const QString side = QStringLiteral("CAnimatedSideWindow");
    const QString name = QStringLiteral("big.bin");
    // A large file goes up while the depot's line is slow. Whatever happens below, the depot
    // serves in full again at the end.
    struct SDepotBack
    {
        ADepot &depot;
        ~SDepotBack()
        {
            depot.releaseUploads();
            depot.endOutage();
        }
    } back {m_Depot};
    // The row moves package by package (about 240 KiB each with the own protocol): a few go
    // through, then the line stands still.
    m_Depot.holdUploadsAfter(1 << 20);
    QByteArray content(40 << 20, '\0');
    QRandomGenerator bytes(4711);
    bytes.fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
    QVERIFY(writeUserFile(m_RootA + QLatin1Char('/') + name, content));
    QVERIFY2(scanFromTheWindow(a), qPrintable(a.error()));
    // The transfer list is the message list's side window: its row shows how far the file has come.
    QVERIFY2(a.choose(QLatin1String(cMain), QStringLiteral("cmbBoxViews"), E2E::shown("Messages")),
        qPrintable(a.error()));
    if (!a.read(QLatin1String(cMain), QStringLiteral("tblViewUpload")).value("visible").toBool())
        QVERIFY2(a.click(QLatin1String(cMain), QStringLiteral("btnSideWindow")), qPrintable(a.error()));
    QVERIFY2(StartUpSupport::waitFor(
                 [&]() {
                     return a.read(QLatin1String(cMain), QStringLiteral("tblViewUpload"))
                         .value("visible")
                         .toBool();
                 },
                 60000),
        qPrintable(a.windows()));
    const auto rowOf = [&name](const QList<QStringList> &rows) {
        for (const QStringList &row : rows)
            if (row.value(0) == name || row.value(1) == name)
                return row;
        return QStringList();
    };
    QString shown;
    const bool moving = waitWhileSyncing(
        [&]() {
            const QStringList row = rowOf(uploadRows());
            shown = row.join(QLatin1Char('|'));
            const QStringList progress = row.value(2).split(QLatin1Char(','));
            const qint64 total = progress.value(0).toLongLong();
            const qint64 done = progress.value(1).toLongLong();
            return progress.size() == 2 && total > 0 && done > 0 && done < total;
        },
        cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()});
    QVERIFY2(moving, qPrintable(QStringLiteral("A's upload list: ") + shown));
    QVERIFY(a.picture(step("upload-in-progress"), side));

    // The depot goes away while the file is on its way: the row tells why the file waits.
    m_Depot.beginOutage(ADepot::e503);
    m_Depot.releaseUploads();
    const QRegularExpression figures(QStringLiteral("^-?\\d+,-?\\d+$"));
    QString notice;
    const bool told = waitWhileSyncing(
        [&]() {
            notice = uploadNotice(name);
            return !notice.isEmpty() && !figures.match(notice).hasMatch();
        },
        cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()});
    QVERIFY2(told, qPrintable(QStringLiteral("A's upload list: ") + notice));
    qInfo("the outage notice: %s", qPrintable(notice));
    QVERIFY(a.picture(step("depot-away"), side));

    // Back: the file reaches B, and the notice goes.
    m_Depot.endOutage();
    QString why;
    QVERIFY2(waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cSyncBoundMs, why), qPrintable(why));
    QVERIFY2(waitWhileSyncing(
                 [&]() {
                     const QString cell = uploadNotice(name);
                     return cell.isEmpty() || figures.match(cell).hasMatch();
                 },
                 cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
        qPrintable(QStringLiteral("A's upload list: ") + uploadNotice(name)));
    QVERIFY(a.picture(step("depot-back"), side));
    QVERIFY2(a.choose(QLatin1String(cMain), QStringLiteral("cmbBoxViews"), E2E::shown("SharedSpaces")),
        qPrintable(a.error()));
}

void CGuiRoad::historyListsWhatHappened()
{
    QVERIFY(m_SpaceB != 0);
    // Each device's message list tells of the other device's changes it took in.
    const QList<std::pair<CPerson *, QString>> expected {
        {m_PersonA.get(), QStringLiteral("minutes.txt")}, {m_PersonB.get(), QStringLiteral("plan.txt")}};
    for (const auto &pair : expected) {
        CPerson *person = pair.first;
        const QString name = pair.second;
        QVERIFY2(person->choose(QLatin1String(cMain), QStringLiteral("cmbBoxViews"), E2E::shown("Messages")),
            qPrintable(person->error()));
        QString shown;
        QVERIFY2(waitWhileSyncing(
                     [&]() {
                         QStringList rows;
                         for (const QStringList &row :
                             person->rows(QLatin1String(cMain), QStringLiteral("tblViewHistory")))
                             rows << row.join(QLatin1Char(' '));
                         shown = rows.join(QStringLiteral(" / "));
                         return shown.contains(name);
                     },
                     cSyncBoundMs, {m_PersonA.get(), m_PersonB.get()}),
            qPrintable(person->device().name() + QStringLiteral(" lists: ") + shown));
        QVERIFY(person->picture(step("history"), QLatin1String(cMain)));
    }
}

void CGuiRoad::quitAndStartAgain()
{
    QVERIFY(m_SpaceA != 0);
    CPerson &a = *m_PersonA;
    // The message list is the view shown when A quits (the window has no status area here, so
    // the person quits from the window's menu); it is the view shown again after the start.
    QVERIFY2(a.waitForText(QLatin1String(cMain), QStringLiteral("cmbBoxViews"),
                 [](const QString &text) { return text == E2E::shown("Messages"); }),
        qPrintable(a.error()));
    QVERIFY2(a.trigger(QStringLiteral("actnProgExit")), qPrintable(a.error()));
    QVERIFY2(m_A->waitForEnd(120000), qPrintable(m_A->diagnostics()));
    QString error;
    QVERIFY2(m_A->start(error), qPrintable(error));
    QVERIFY2(a.waitForWindow(QLatin1String(cMain)), qPrintable(a.error()));
    QVERIFY2(a.waitForText(QLatin1String(cMain), QStringLiteral("cmbBoxViews"),
                 [](const QString &text) { return text == E2E::shown("Messages"); }),
        qPrintable(a.error()));
    QVERIFY(a.picture(step("started-again"), QLatin1String(cMain)));
    // Back in the spaces view, the space and its files are there.
    QVERIFY2(a.choose(QLatin1String(cMain), QStringLiteral("cmbBoxViews"), E2E::shown("SharedSpaces")),
        qPrintable(a.error()));
    QVERIFY2(waitForNames(a, {QLatin1String(cSpace)},
                 [](const QStringList &shown) { return shown.contains(QLatin1String("minutes.txt")); }),
        qPrintable(a.error()));
    QVERIFY(a.picture(step("spaces-again"), QLatin1String(cMain)));
}

int runGuiRoad(ADepot &depot, CFakeRegServer *regServer, const QString &pictures, int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    CGuiRoad road(depot, regServer, pictures);
    return runTwoDeviceTest(road, argc, argv);
}

} // namespace E2E
