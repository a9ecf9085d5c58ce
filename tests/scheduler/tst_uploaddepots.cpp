// The upload road against real depots: the own protocol's test server and a private Apache
// mod_dav. The job manager queues blobs and packages from its tables, the transfer manager
// prepares and sends them; the depot paths by URL type, the restore check on the database,
// the accepted restore id reaching the next try, refused preparations, and a fault sweep that
// fails the N-th request until a run passes clean: the depot ends equal to the sources and
// the transfer rows are drained.
#include "EventsAndMessages/AEvent.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "JobQueueSupport.h"
#include "OwnServerSupport.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "TestSupport.h"
#include "WebDavSupport.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace JobQueueTest;

namespace {

const QByteArray cDepotPassword = "00112233445566778899aabbccddeeff";

// A depot credential as the space table stores it (the job queue fixture's user).
QByteArray depotCredential(const QByteArray &clear)
{
    CUserSpecificDataCrypter crypter(QStringLiteral("jobqueue-user"),
        QV2GlobalData()->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray out;
    crypter.encrypt(clear, out);
    return out;
}

QByteArray depotContent(int index, int size)
{
    QByteArray content(size, char('a' + index % 26));
    content.prepend(QByteArray::number(index) + ':');
    content.resize(size);
    return content;
}

// A package id of the own protocol's form (31 upper-case hex digits), unique to the run.
QString depotPackageID(int run, int tag)
{
    const quint64 value
        = quint64(QCoreApplication::applicationPid()) * 100000u + quint64(tag) * 1000u + quint64(run);
    return QStringLiteral("%1").arg(value, 31, 16, QLatin1Char('0')).toUpper();
}

// The fault sweep takes the requests of a run in parts of this many, up to the last one a run
// may make.
const int cSweepPart = 12;
const int cSweepLastRequest = 60;

} // namespace

class TstUploadDepots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void blobPaths_data();
    void blobPaths();
    void restoreCheck_data();
    void restoreCheck();
    void ownDepot();
    void davDepot_data();
    void davDepot();
    void davPackage();
    void publishedVersion_data();
    void publishedVersion();
    void refusedPreparations_data();
    void refusedPreparations();
    void acceptedRestoreIDReachesTheNextTry();
    void faultSweep_data();
    void faultSweep();

private:
    // One upload of a package of two blobs with the n-th request failing (none for 0), until
    // the depot holds it; `counted` gets the requests the run made.
    void sweepRun(bool dav, int fault, int n, int *counted);
    CQueueFixture &f() { return *m_F; }
    // A space of this run on the own test server (own) or on mod_dav.
    unsigned int ownSpace(const QString &name, qint64 restoreID = 0);
    unsigned int davSpace(const QString &name, const QVariantMap &columns = {});
    // The job manager and the transfer manager on the fixture's database, wired as the engine
    // wires them; the download listener's part (an uploaded package's row goes) is played here.
    void startEngine(bool wired = true);
    // Seeds a blob's version and archive file and hands it to the job manager (without a
    // package when `packageID` is empty); its path in the archive, empty on failure.
    QString queueBlob(
        unsigned int space, const QString &blob, const QByteArray &content, const QString &packageID);
    // Hands `blobs` blobs and their package to the job manager.
    QString queuePackage(unsigned int space, const QString &packageID, int blobs, int blobSize);
    // Runs until the rows and the queue are empty; a failed job that only waits is asked again
    // as a user would (sync now). False when the rounds run out.
    bool drain(int rounds = 12) { return drainUploads(f(), *m_Manager, rounds); }
    qlonglong rowCount() { return f().count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")); }
    void checkOwnDepot(const QString &space, const QString &packageID, int blobs, int blobSize);
    // Every blob of m_Sources is in the WebDAV space's folder with its content.
    void checkDavDepot(const QString &space);
    // The space's log on mod_dav takes its page size from a depot key (3 a page), 4 read so far.
    void useDavLog(unsigned int space);
    void checkDavLog(const QString &space, const QString &packageID);

    std::unique_ptr<CQueueFixture> m_F;
    COwnServer m_Own;
    std::unique_ptr<TestSupport::TempDir> m_DavDir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<CJobManager> m_Jobs;
    std::unique_ptr<CTransferManager> m_Manager;
    QHash<QString, QByteArray> m_Sources;
    int m_Run = 0;
    // The requests of a clean run, by depot (mod_dav or not), once the sweep counted them.
    QHash<bool, int> m_CleanRequests;
};

void TstUploadDepots::initTestCase()
{
    qRegisterMetaType<AEvent *>("AEvent*");
    m_F = std::make_unique<CQueueFixture>("uploaddepots");
    QVERIFY(m_F->isValid());
    QVERIFY(m_Own.start());
    QString error;
    QVERIFY2(WebDavTest::startBed(m_DavDir, m_Apache, m_Proxy, error), qPrintable(error));
    CIniFileSettings::instance()->setOnlineState(true);
    QCOMPARE(CNetworkState::instance()->getSyncState(), CNetworkState::eOnline);
}

void TstUploadDepots::cleanupTestCase()
{
    cleanup();
    m_F.reset();
}

void TstUploadDepots::init()
{
    QVERIFY(f().clear());
    CSlotManager::instance()->clear();
    CSlotManager::instance()->setSlotCount(3);
    m_Sources.clear();
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    ++m_Run;
}

void TstUploadDepots::cleanup()
{
    m_Manager.reset();
    m_Jobs.reset();
    CJobContainer::instance()->abortAll();
    CSlotManager::instance()->clear();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

unsigned int TstUploadDepots::ownSpace(const QString &name, qint64 restoreID)
{
    m_Own.addSpace(name, cDepotPassword, restoreID);
    return f().addSpace(name,
        {{QStringLiteral("URL"), QStringLiteral("127.0.0.1:%1/%2/").arg(m_Own.port()).arg(name)},
            {QStringLiteral("DepotType"), 2}, {QStringLiteral("RestoreID"), qMax<qint64>(restoreID, 1)},
            {QStringLiteral("DepotUserName"), depotCredential("user")},
            {QStringLiteral("DepotPassword"), depotCredential(cDepotPassword)}});
}

unsigned int TstUploadDepots::davSpace(const QString &name, const QVariantMap &columns)
{
    const QString root = m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + name;
    QDir().mkpath(root);
    m_Apache->handOver(root);
    const QUrl base = m_Proxy->url(QStringLiteral("open"));
    QVariantMap values = columns;
    values.insert(
        QStringLiteral("URL"), QStringLiteral("127.0.0.1:%1%2%3/").arg(base.port()).arg(base.path(), name));
    return f().addSpace(name, values);
}

void TstUploadDepots::startEngine(bool wired)
{
    f().loadSpaces();
    m_Jobs = f().newManager();
    m_Manager = std::make_unique<CTransferManager>(nullptr, f().db().dataBaseName());
    CJobManager *jobs = m_Jobs.get();
    CTransferManager *manager = m_Manager.get();
    if (!wired)
        return;
    QVERIFY(connect(jobs, &CJobManager::doNewJobs, manager, &CTransferManager::onNewJobs));
    QVERIFY(connect(manager, &CTransferManager::doNewTransferCount, jobs, &CJobManager::onNewTransferCount));
    QVERIFY(connect(manager, &CTransferManager::newMessageFileUploaded, manager,
        [this](quint32 row, quint32, const QString &) {
            f().db().exec(QStringLiteral("DELETE FROM tbl_transferout WHERE ID = %1").arg(row));
        }));
}

QString TstUploadDepots::queueBlob(
    unsigned int space, const QString &blob, const QByteArray &content, const QString &packageID)
{
    m_Sources.insert(blob, content);
    if (!f().addVersion(space, QStringLiteral("file-%1.txt").arg(blob), blob.toLatin1()))
        return QString();
    const QString archived = f().writeArchiveBlob(space, blob, content);
    if (archived.isEmpty())
        return QString();
    QSharedPointer<CTransferCommandUploadBlob> command(new CTransferCommandUploadBlob());
    command->setSpaceID(space);
    command->setBlobName(blob);
    if (!packageID.isEmpty())
        command->setRelatedMessageID(CJobManager::packageIDOf(blob));
    command->m_TransferSize = content.size();
    m_Jobs->onBlobPreparedForUpload(command);
    return archived;
}

QString TstUploadDepots::queuePackage(unsigned int space, const QString &packageID, int blobs, int blobSize)
{
    for (int i = 1; i <= blobs; ++i) {
        const QString blob = packageID + QLatin1Char('_') + QString::number(i);
        if (queueBlob(space, blob, depotContent(i + m_Run * 10, blobSize), packageID).isEmpty())
            return QString();
    }
    const QByteArray package = "package " + packageID.toLatin1() + ' ' + QByteArray::number(m_Run);
    m_Sources.insert(packageID, package);
    if (f().writePackage(space, packageID, package).isEmpty())
        return QString();
    QSharedPointer<CTransferCommandSendMessages> command(new CTransferCommandSendMessages());
    command->setSpaceID(space);
    command->setGlobalID(packageID);
    command->setEventCount(uint(blobs));
    command->m_TransferSize = package.size();
    m_Jobs->onMessagePreparedForUpload(command);
    return packageID;
}

void TstUploadDepots::checkOwnDepot(const QString &space, const QString &packageID, int blobs, int blobSize)
{
    for (int i = 1; i <= blobs; ++i) {
        const QString blob = packageID + QLatin1Char('_') + QString::number(i);
        QCOMPARE(m_Own.fileContent(space, QStringLiteral("data/%1D").arg(blob)), m_Sources.value(blob));
        QCOMPARE(m_Own.fileContent(space, QStringLiteral("data/%1D").arg(blob)).size(), blobSize);
    }
    // The package is in the space's log. An append whose answer was lost is sent again and
    // lands a second time under the same id (readers take an id once); more never.
    const QByteArray log = m_Own.fileContent(space, QStringLiteral("protolog/last.log"));
    const int copies = log.count(m_Sources.value(packageID));
    QVERIFY2(copies == 1 || copies == 2, qPrintable(QString::number(copies)));
}

void TstUploadDepots::checkDavDepot(const QString &space)
{
    const QString root = m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + space;
    for (auto it = m_Sources.cbegin(); it != m_Sources.cend(); ++it) {
        QFile file(root + QStringLiteral("/data/%1/%2").arg(it.key().mid(16, 3), it.key()));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QCOMPARE(file.readAll(), it.value());
    }
}

void TstUploadDepots::blobPaths_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<QString>("path");
    const QString id = QStringLiteral("0123456789ABCDEFGHIJKL");
    QTest::newRow("own protocol") << "qv2://u:p@h/space" << id << "/space/data/0123456789ABCDEFGHIJKLD";
    QTest::newRow("own protocol, folder")
        << "qv2://u:p@h/space/" << id << "/space/data/0123456789ABCDEFGHIJKLD";
    QTest::newRow("personal server") << "qvp://u:p@h/s/" << id << "/s/data/0123456789ABCDEFGHIJKLD";
    QTest::newRow("first generation") << "http://u:p@h/s/" << id << "/s/data/0123456789ABCDEFGHIJKLD";
    QTest::newRow("WebDAV") << "dav://u:p@h/d/space/" << id << "/d/space/data/GHI/0123456789ABCDEFGHIJKL";
    QTest::newRow("WebDAVS") << "davs://u:p@h/space" << id << "/space/data/GHI/0123456789ABCDEFGHIJKL";
    // At most three characters from index 16.
    QTest::newRow("WebDAV, 18 characters") << "dav://u:p@h/s/"
                                           << "0123456789ABCDEFGH"
                                           << "/s/data/GH/0123456789ABCDEFGH";
}

void TstUploadDepots::blobPaths()
{
    QFETCH(QString, url);
    QFETCH(QString, globalID);
    QFETCH(QString, path);
    CTransferUrl2 transferURL(url);
    appendPathToBlob(transferURL, globalID);
    QCOMPARE(transferURL.getPathText(), path);
}

void TstUploadDepots::restoreCheck_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("knownSpace");
    QTest::addColumn<quint64>("logNumber");
    QTest::addColumn<quint64>("logPosition");
    QTest::addColumn<bool>("necessary");
    QTest::newRow("nothing read yet") << "" << true << quint64(0) << quint64(0) << false;
    QTest::newRow("server behind in pages") << "3:500" << true << quint64(2) << quint64(900) << true;
    // (page, offset) is one position: page 4 is further than page 3, whatever the offsets.
    QTest::newRow("server on a later page") << "3:500" << true << quint64(4) << quint64(100) << false;
    QTest::newRow("server at our position") << "3:500" << true << quint64(3) << quint64(500) << false;
    QTest::newRow("server behind on our page") << "3:500" << true << quint64(3) << quint64(499) << true;
    QTest::newRow("no separator") << "3500" << true << quint64(9) << quint64(9) << true;
    QTest::newRow("two separators") << "1:2:3" << true << quint64(9) << quint64(9) << true;
    QTest::newRow("space without row") << "" << false << quint64(9) << quint64(9) << true;
}

void TstUploadDepots::restoreCheck()
{
    QFETCH(QString, stored);
    QFETCH(bool, knownSpace);
    QFETCH(quint64, logNumber);
    QFETCH(quint64, logPosition);
    QFETCH(bool, necessary);
    const unsigned int space = ownSpace(QStringLiteral("restore%1").arg(m_Run));
    QVERIFY(space);
    QVERIFY(f().db().exec(
        QStringLiteral("UPDATE tbl_space SET LogPosition = '%1' WHERE ID = %2").arg(stored).arg(space)));
    CTransferManager manager(nullptr, f().db().dataBaseName());
    QSignalSpy accepted(&manager, &CTransferManager::doCorrectRestoreID);
    const quint64 id = knownSpace ? space : 987654u;
    QCOMPARE(manager.isRestoreNecessary(id, 77, logNumber, logPosition), necessary);
    QCOMPARE(accepted.size(), necessary ? 0 : 1);
    if (!necessary)
        QCOMPARE(accepted.first(), (QList<QVariant> {quint32(space), quint64(77)}));

    // The log poller's report: a necessary restore is shown for the space.
    QSignalSpy messages(&manager, &CTransferManager::doTransferMessage);
    manager.onLogCorrectRestoreID(id, 77, logNumber, logPosition);
    QCOMPARE(messages.size(), necessary ? 1 : 0);
    if (necessary) {
        QCOMPARE(messages.first().at(0).value<CTransferManager::TTransferMessage>(),
            CTransferManager::eMsgDisabledToRestore);
        QCOMPARE(messages.first().at(1).toString(), QString::number(id));
    }
}

void TstUploadDepots::ownDepot()
{
    const QString name = QStringLiteral("own%1").arg(m_Run);
    const unsigned int space = ownSpace(name);
    QVERIFY(space);
    startEngine();
    const QString packageID = queuePackage(space, depotPackageID(m_Run, 1), 3, 3000);
    QVERIFY(!packageID.isEmpty());
    QVERIFY(drain());
    checkOwnDepot(name, packageID, 3, 3000);
    // The package's uploaded copy waits for the download listener in the transfer-in folder.
    QVERIFY(QFile::exists(
        QV2GlobalData()->getLocalTransferInFolder(space, true) + packageID + QStringLiteral("M_uploaded")));
    QVERIFY(!QFile::exists(CJobManager::packageFileOf(space, packageID)));
}

void TstUploadDepots::davDepot_data()
{
    QTest::addColumn<bool>("anonymous");
    QTest::newRow("with credentials") << false;
    // A WebDAV depot without authentication: the space row holds no credentials.
    QTest::newRow("without credentials") << true;
}

void TstUploadDepots::davDepot()
{
    QFETCH(bool, anonymous);
    const QString name = QStringLiteral("dav%1").arg(m_Run);
    QVariantMap columns;
    if (anonymous)
        columns = {
            {QStringLiteral("DepotUserName"), QByteArray()}, {QStringLiteral("DepotPassword"), QByteArray()}};
    const unsigned int space = davSpace(name, columns);
    QVERIFY(space);
    TestSupport::LogCapture log;
    startEngine();
    // A WebDAV package needs its depot's key for the log page size: blobs only here.
    for (int i = 1; i <= 3; ++i) {
        const QString blob = QStringLiteral("BLOBDAV%1XYZUVWQ_%2").arg(m_Run).arg(i);
        QVERIFY(!queueBlob(space, blob, depotContent(i, 2500 * i), QString()).isEmpty());
    }
    QVERIFY(drain());
    checkDavDepot(name);
    QVERIFY2(!log.contains(QStringLiteral("ASSERT")), qPrintable(log.text()));
    QVERIFY(!m_Proxy->requests().isEmpty());
    for (const CRecordedRequest &request : m_Proxy->requests())
        QVERIFY2(
            request.header("Authorization").isEmpty(), (request.method + ' ' + request.path).constData());
}

void TstUploadDepots::davPackage()
{
    const QString name = QStringLiteral("davlog%1").arg(m_Run);
    const unsigned int space = davSpace(name);
    QVERIFY(space);
    useDavLog(space);
    startEngine();
    const QString packageID = depotPackageID(m_Run, 4);
    QVERIFY(!queuePackage(space, packageID, 1, 700).isEmpty());
    QVERIFY(drain());
    checkDavLog(name, packageID);
    m_Sources.remove(packageID);
    checkDavDepot(name);
    QVERIFY(!QFile::exists(CJobManager::packageFileOf(space, packageID)));
    QVERIFY(!QFile::exists(
        QV2GlobalData()->getLocalTransferInFolder(space, true) + packageID + QStringLiteral("M_uploaded")));
}

void TstUploadDepots::useDavLog(unsigned int space)
{
    // The depot's key gives the log page size: 3 messages a page, and 4 read so far.
    // One depot (one key) for every space of the test.
    const QByteArray depotID = "DEPOTLOG";
    CServerAccessKeyFile key(QV2GlobalData()->getLocalSAKFileFolder(true) + QStringLiteral("depotlog.sakws"));
    key.setType(CServerAccessKeyFile::eWebDav);
    key.setVersion(QV2GlobalData()->getSAKFileVersion());
    key.setGlobalDepotID(depotID);
    key.setSakhType(CServerAccessKeyFile::eLocalDepot);
    key.setHostUrl(m_Proxy->url(QStringLiteral("open")).toString());
    key.setHostName(QStringLiteral("depot"));
    key.setOwnerName(QStringLiteral("owner"));
    key.setUserName(QStringLiteral("anna"));
    key.setLogPageSize(3);
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    QVERIFY(key.save(true, true));
    QVERIFY(f().db().exec(
        QStringLiteral("UPDATE tbl_space SET DepotGlobalID = '%1', LogPosition = '4' WHERE ID = %2")
            .arg(QString::fromLatin1(depotID))
            .arg(space)));
    CNetworkSettings::instance()->reinit();
}

void TstUploadDepots::checkDavLog(const QString &space, const QString &packageID)
{
    // Position 4 is page 1 (4 / 3), its second slot, and the package is there once.
    const QString page
        = m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + space + QStringLiteral("/log/1L/");
    QFile slot(page + QStringLiteral("1M"));
    QVERIFY2(slot.open(QIODevice::ReadOnly), qPrintable(QDir(page).entryList().join(QLatin1Char(' '))));
    // The message file: its header naming the package, then the package.
    const QByteArray message = slot.readAll();
    QVERIFY(message.endsWith(";" + m_Sources.value(packageID)));
    QVERIFY(message.contains(packageID.toLatin1() + 'M'));
    QVERIFY(!QFile::exists(page + QStringLiteral("2M")));
    QVERIFY(!QFile::exists(page + packageID + QLatin1Char('M')));
}

void TstUploadDepots::publishedVersion_data()
{
    QTest::addColumn<bool>("dav");
    QTest::newRow("own protocol") << false;
    QTest::newRow("mod_dav") << true;
}

void TstUploadDepots::publishedVersion()
{
    // A published version goes to "public/<global id>" of the space, and its delete removes
    // that very file.
    QFETCH(bool, dav);
    const QString name = QStringLiteral("pub%1").arg(m_Run);
    const unsigned int space = dav ? davSpace(name) : ownSpace(name);
    QVERIFY(space);
    startEngine();
    const QString gid = QStringLiteral("PUBLISHED%1").arg(m_Run);
    const QByteArray content = depotContent(7, 5000);
    const QString source
        = QV2GlobalData()->getLocalTransferOutFolder(space, true) + QStringLiteral("pub-%1").arg(m_Run);
    QVERIFY(TestSupport::writeFile(source, content));
    QSharedPointer<CTransferCommandUploadBlob> upload(new CTransferCommandUploadBlob());
    upload->setSpaceID(space);
    upload->setBlobName(gid);
    upload->setSourceFilePathAndName(source);
    upload->m_IsPublic = true;
    upload->m_TransferSize = content.size();
    m_Jobs->onBlobPreparedForUpload(upload);
    QVERIFY(drain());
    const QString davFile = m_Apache->folder(QStringLiteral("open")) + QLatin1Char('/') + name
        + QStringLiteral("/public/") + gid;
    const auto published = [&]() {
        if (!dav)
            return m_Own.fileContent(name, QStringLiteral("public/") + gid);
        QFile file(davFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QCOMPARE(published(), content);
    // The published copy was the job's own: it goes once the depot holds it.
    QVERIFY(!QFile::exists(source));

    QSharedPointer<CTransferCommandDeleteBlob> withdraw(new CTransferCommandDeleteBlob());
    withdraw->setSpaceID(space);
    withdraw->setGlobalID(gid);
    withdraw->m_IsPublic = true;
    m_Jobs->onDeletePublicVersion(withdraw);
    QVERIFY(drain());
    QTRY_COMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferdelete")), 0ll);
    QVERIFY(published().isEmpty());
}

void TstUploadDepots::refusedPreparations_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("extraMessage");
    QTest::newRow("blob without archive file") << "no source" << -100;
    QTest::newRow("empty package") << "empty package" << -100;
    QTest::newRow("WebDAV package without page size")
        << "dav package" << int(CTransferManager::eMsgDepotFileNotFound);
}

void TstUploadDepots::refusedPreparations()
{
    QFETCH(QString, kind);
    QFETCH(int, extraMessage);
    const bool dav = kind == QLatin1String("dav package");
    const QString name = QStringLiteral("refused%1").arg(m_Run);
    const unsigned int space = dav ? davSpace(name) : ownSpace(name);
    QVERIFY(space);
    // Wired later: the job manager refuses such jobs at hand-over, so they go bad only after it.
    startEngine(false);
    QSignalSpy messages(m_Manager.get(), &CTransferManager::doTransferMessage);
    const int requestsBefore = m_Own.requestCount();
    const int davBefore = m_Proxy->requests().size();
    QString gid;
    if (kind == QLatin1String("no source")) {
        gid = QStringLiteral("NOSRC%1_1").arg(m_Run);
        const QString archived = queueBlob(space, gid, "blob", QString());
        QVERIFY(!archived.isEmpty());
        QVERIFY(QFile::remove(archived));
    } else {
        gid = depotPackageID(m_Run, 3);
        const QString package = f().writePackage(space, gid, "p");
        QVERIFY(!package.isEmpty());
        QSharedPointer<CTransferCommandSendMessages> command(new CTransferCommandSendMessages());
        command->setSpaceID(space);
        command->setGlobalID(gid);
        command->setEventCount(1);
        m_Jobs->onMessagePreparedForUpload(command);
        if (!dav)
            QVERIFY(QFile::resize(package, 0));
    }
    m_Manager->onNewJobs();
    QTRY_VERIFY(!messages.isEmpty());
    QList<int> codes;
    for (const QList<QVariant> &args : qAsConst(messages))
        codes.append(int(args.at(0).value<CTransferManager::TTransferMessage>()));
    QVERIFY(codes.contains(int(CTransferManager::eMsgPrepareFailed)));
    QCOMPARE(codes.contains(int(CTransferManager::eMsgDepotFileNotFound)), extraMessage >= -3);
    // Nothing was sent, the job waits for its next try.
    QCOMPARE(m_Own.requestCount(), requestsBefore);
    QCOMPARE(m_Proxy->requests().size(), davBefore);
    QCOMPARE(rowCount(), 1);
    QVERIFY(m_Manager->retryTimerId() != 0);
}

void TstUploadDepots::acceptedRestoreIDReachesTheNextTry()
{
    const QString name = QStringLiteral("rid%1").arg(m_Run);
    const unsigned int space = ownSpace(name, 5);
    QVERIFY(space);
    // The server was restored: its id is 9 now, its log still holds what we read (nothing yet).
    m_Own.setRestoreState(name, 9, 0, 0);
    startEngine();
    QSignalSpy accepted(m_Manager.get(), &CTransferManager::doCorrectRestoreID);
    const QString blob = QStringLiteral("RIDBLOB%1_1").arg(m_Run);
    const QByteArray content = depotContent(1, 1000);
    QVERIFY(!queueBlob(space, blob, content, QString()).isEmpty());
    QVERIFY(drain());
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(accepted.first(), (QList<QVariant> {quint32(space), quint64(9)}));
    QCOMPARE(m_Own.fileContent(name, QStringLiteral("data/%1D").arg(blob)), content);
    // The try after the acceptance carried the new id.
    const QList<COwnServer::SRequest> requests = m_Own.requests();
    QCOMPARE(requests.last().queryItem(QStringLiteral("K1RID")), QStringLiteral("9"));
}

void TstUploadDepots::faultSweep_data()
{
    QTest::addColumn<bool>("dav");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Each fault meets every request of a run in turn: a connection closed in the middle of the
    // body, a refusal, and a request carried out whose answer is lost. A run is a whole upload
    // (some 30 requests on mod_dav), so the requests are taken in parts, a row each: one row runs
    // a bounded number of uploads whatever the depot's count, and the last part goes on to the
    // last request of the clean run.
    const struct
    {
        const char *name;
        bool dav;
        int fault;
    } faults[] = {{"own protocol, closed mid-body", false, int(COwnServer::eCloseMidBody)},
        {"own protocol, 503", false, int(COwnServer::e503)},
        {"own protocol, answer lost", false, int(COwnServer::eDropAfterWrite)},
        {"mod_dav, 500", true, int(CFaultRule::eStatus)},
        {"mod_dav, answer lost", true, int(CFaultRule::eDropReply)}};
    for (const auto &f : faults) {
        for (int first = 1; first <= cSweepLastRequest; first += cSweepPart) {
            const int last = qMin(first + cSweepPart - 1, cSweepLastRequest);
            QTest::addRow("%s, requests %d-%d", f.name, first, last) << f.dav << f.fault << first << last;
        }
    }
}

void TstUploadDepots::sweepRun(bool dav, int fault, int n, int *counted)
{
    const int blobs = 2;
    const int blobSize = 40000;
    cleanup();
    init();
    const QString name = QStringLiteral("sweep%1").arg(m_Run);
    const unsigned int space = dav ? davSpace(name) : ownSpace(name);
    QVERIFY(space);
    if (dav)
        useDavLog(space);
    startEngine();
    const int base = m_Own.requestCount();
    if (n > 0) {
        if (dav) {
            CFaultRule rule;
            rule.nth = n;
            rule.action = CFaultRule::EAction(fault);
            rule.status = 500;
            m_Proxy->addRule(rule);
        } else {
            m_Own.addFault(base + n - 1, COwnServer::EFault(fault));
        }
    }
    const QString packageID = depotPackageID(m_Run, 2);
    QVERIFY(!queuePackage(space, packageID, blobs, blobSize).isEmpty());
    QVERIFY2(drain(), qPrintable(QStringLiteral("fault at request %1 not recovered").arg(n)));
    if (dav) {
        checkDavLog(name, packageID);
        m_Sources.remove(packageID);
        checkDavDepot(name);
    } else {
        checkOwnDepot(name, packageID, blobs, blobSize);
    }
    if (counted && !QTest::currentTestFailed())
        *counted = dav ? m_Proxy->requests().size() : m_Own.requestCount() - base;
}

void TstUploadDepots::faultSweep()
{
    QFETCH(bool, dav);
    QFETCH(int, fault);
    QFETCH(int, first);
    QFETCH(int, last);
    // The clean run counts the requests, once per depot (in the first row that needs it).
    int &cleanRequests = m_CleanRequests[dav];
    if (cleanRequests == 0) {
        sweepRun(dav, fault, 0, &cleanRequests);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(cleanRequests > 0);
        // The parts reach every request of a clean run.
        QVERIFY2(cleanRequests <= cSweepLastRequest, qPrintable(QString::number(cleanRequests)));
    }
    if (first > cleanRequests)
        QSKIP("a clean run makes fewer requests");
    // Then the N-th request fails, for each N of the row's part.
    for (int n = first; n <= qMin(cleanRequests, last); ++n) {
        sweepRun(dav, fault, n, nullptr);
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(TstUploadDepots)
#include "tst_uploaddepots.moc"
