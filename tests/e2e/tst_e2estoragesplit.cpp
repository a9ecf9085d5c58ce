// The redirects people's servers send, through the real programs of two devices. A storage split:
// the depot answers every GET of an object with "302" to a second server that serves the same
// files (another host name of this machine, or another port), as nginx or Apache set up to hand
// their files to a storage server do; the devices fetch the objects there without the depot's
// credentials (the storage server reaches the files with access of its own), and every file
// arrives, uploads (whose check reads back what they wrote) included. The depot forcing https
// (every request "301" to https:// on the same host, where nothing answers yet): the devices fetch
// objects there without the depot's credentials and follow nothing else, tell the person
// that the depot moved and where, ask a few times a minute at most, and everything goes once the
// depot answers at its address again. The words name the depot's own address there, never an
// object's URL. A storage server that asks for a login of its own, and a set-up that redirects the
// uploads, listings and moves to the storage server too: the devices are told that, never
// "unknown network error" nor "sign in to the network", and everything goes once it is mended.
//
// One program for each depot: QV_E2E_DEPOT=dav (Apache mod_dav, the default) or nginx.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "TestSupport.h"
#include "WebDavSupport.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
// The devices' poll interval, the shortest there is. A reader whose last read found nothing reads
// its log again only then: the program's default (five minutes) lies past the bound below.
const int cPollSeconds = 60;
// The cause is noted at each device's first failure: the writer's at its upload, the reader's at
// its next read of the log (within its poll interval) and the probe after it.
const int cCauseBoundMs = 180000;
// The devices' requests while the depot sends them elsewhere: its first minute (the back-off's
// ramp), and behind it at most 20 a device a minute, counted over a minute.
const int cRampMs = 60000;
const int cWindowMs = 60000;
const int cMaxRequestsPerDeviceMinute = 20;

// A WebDAV depot with a front that the test sets to redirect (the devices' address), and a storage
// server behind which the same files lie.
class CSplitDepot : public E2E::CDavDepot
{
public:
    using E2E::CDavDepot::CDavDepot;

    bool start(QString &error) override
    {
        if (!E2E::CDavDepot::start(error))
            return false;
        m_Front = std::make_unique<CFaultProxy>(proxy().port());
        if (!m_Front->listen()) {
            error = QStringLiteral("the depot's front does not listen");
            return false;
        }
        return true;
    }
    QJsonObject createSpace(const QString &name) override
    {
        QJsonObject space = E2E::CDavDepot::createSpace(name);
        QJsonObject depot = space.value(QStringLiteral("depot")).toObject();
        QUrl host(depot.value(QStringLiteral("hostUrl")).toString());
        host.setPort(m_Front->port());
        depot.insert(QStringLiteral("hostUrl"), host.toString());
        space.insert(QStringLiteral("depot"), depot);
        return space;
    }
    // A storage server on `address` (another host of this machine, or this one on another port);
    // without `withAccess` it reaches the files only with a login of its own (the depot's location
    // asks for it).
    bool startStorage(const QHostAddress &address, bool withAccess = true)
    {
        m_Storage = std::make_unique<CFaultProxy>(proxy().port());
        if (!m_Storage->listen(address))
            return false;
        if (!withAccess)
            return true;
        CFaultRule access;
        access.action = CFaultRule::eAddRequestHeader;
        access.from = "Authorization";
        access.to = "Basic " + (QByteArray(CDavServer::cUser) + ':' + CDavServer::cPassword).toBase64();
        m_Storage->addRule(access);
        return true;
    }
    bool afterPrepare(CDevice &device) override
    {
        return E2E::CDavDepot::afterPrepare(device)
            && E2E::appendDeviceSettings(
                device, {{QStringLiteral("communication/pollIntervall"), cPollSeconds}});
    }
    CFaultProxy &front() { return *m_Front; }
    CFaultProxy &storage() { return *m_Storage; }

private:
    std::unique_ptr<CFaultProxy> m_Front;
    std::unique_ptr<CFaultProxy> m_Storage;
};

} // namespace

class TstE2EStorageSplit : public QObject
{
    Q_OBJECT

public:
    explicit TstE2EStorageSplit(CSplitDepot &depot)
        : m_Depot(depot)
        , m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void objectsFromAnotherServer_data();
    void objectsFromAnotherServer();
    void depotForcesHttps();
    void setUpIsNamed_data();
    void setUpIsNamed();

private:
    CSplitDepot &m_Depot;
    E2E::STwoDeviceSpace m_Two;
    int m_Round = 0;
};

void TstE2EStorageSplit::initTestCase()
{
    QString why;
    QVERIFY2(m_Two.startSharing(QStringLiteral("annapc"), QStringLiteral("annabook"), cSyncBoundMs, why),
        qPrintable(why));
}

void TstE2EStorageSplit::cleanupTestCase()
{
    m_Depot.front().clearRules();
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
}

void TstE2EStorageSplit::objectsFromAnotherServer_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::newRow("another host name") << QStringLiteral("127.0.0.2") << QStringLiteral("127.0.0.2");
    QTest::newRow("another port") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1");
}

void TstE2EStorageSplit::objectsFromAnotherServer()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QVERIFY(m_Depot.startStorage(QHostAddress(address)));
    CFaultRule split;
    split.method = "GET";
    split.pathPart = "/data/";
    split.action = CFaultRule::eRedirect;
    split.status = 302;
    split.location = "http://" + host.toLatin1() + ':' + QByteArray::number(m_Depot.storage().port());
    m_Depot.front().clearRules();
    m_Depot.front().addRule(split);
    const int round = ++m_Round;
    // Files large enough to be blobs of their own (not carried inside a package), both ways.
    QByteArray bytesA(2 * 1024 * 1024, '\0');
    QByteArray bytesB(3 * 1024 * 1024 / 2, '\0');
    // Bytes that do not compress: a file whose blob stays large.
    for (QByteArray *bytes : {&bytesA, &bytesB}) {
        for (int i = 0; i < bytes->size(); ++i)
            (*bytes)[i] = char(QRandomGenerator::global()->bounded(256));
    }
    const QString fromA = QStringLiteral("/split-a-%1.bin").arg(round);
    const QString fromB = QStringLiteral("/split-b-%1.bin").arg(round);
    QVERIFY(TestSupport::writeFile(m_Two.rootA + fromA, bytesA));
    QVERIFY(TestSupport::writeFile(m_Two.rootB + fromB, bytesB));
    QVERIFY(m_Two.a->requestScan(m_Two.spaceA));
    QVERIFY(m_Two.b->requestScan(m_Two.spaceB));
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(TestSupport::readFile(m_Two.rootB + fromA), bytesA);
    QCOMPARE(TestSupport::readFile(m_Two.rootA + fromB), bytesB);
    // The objects came from the storage server, which never saw the depot's credentials.
    const QList<CRecordedRequest> fetched = m_Depot.storage().requests();
    QString front;
    for (const CRecordedRequest &request : m_Depot.front().requests()) {
        if (request.method == "GET" || request.method == "PUT")
            front += QLatin1Char('\n') + QString::fromLatin1(request.method + ' ' + request.path);
    }
    QVERIFY2(m_Depot.storage().count("GET") >= 2,
        qPrintable(QStringLiteral("%1 at the storage server; the front saw:%2")
                       .arg(fetched.size())
                       .arg(front.right(3000))));
    QVERIFY(m_Depot.front().count("GET", "/data/") >= 2);
    for (const CRecordedRequest &request : fetched)
        QVERIFY2(request.header("Authorization").isEmpty(), request.path.constData());
    m_Depot.front().clearRules();
}

void TstE2EStorageSplit::depotForcesHttps()
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    // Where the depot says it moved: an https port of this host where nothing answers yet.
    QTcpServer unused;
    QVERIFY(unused.listen(QHostAddress::LocalHost, 0));
    const QByteArray https = "https://127.0.0.1:" + QByteArray::number(unused.serverPort());
    unused.close();
    CFaultRule forced;
    forced.action = CFaultRule::eRedirect;
    forced.status = 301;
    forced.location = https;
    m_Depot.front().clearRules();
    m_Depot.front().addRule(forced);
    QElapsedTimer spell;
    spell.start();
    const QByteArray bytes = "written while the depot sent everyone to https\n";
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QStringLiteral("/moved.txt"), bytes));
    QVERIFY(a.requestScan(m_Two.spaceA));
    // Each device tells the person that the depot moved, and where to.
    for (CDevice *device : {&a, &b}) {
        QJsonObject told;
        const bool moved = E2E::waitUntil(
            [&]() {
                told = E2E::depotCause(*device, QStringLiteral("127.0.0.1"), m_Depot.front().port());
                return told.value(QStringLiteral("kind")).toInt() == int(CDepotFailure::eMoved);
            },
            cCauseBoundMs, {});
        QVERIFY2(moved,
            qPrintable(
                m_Two.failureText(QStringLiteral("%1 tells \"%2\"")
                                      .arg(device->name(), told.value(QStringLiteral("cause")).toString()))));
        QVERIFY2(told.value(QStringLiteral("where")).toString().startsWith(QLatin1String(https)),
            qPrintable(told.value(QStringLiteral("where")).toString()));
        QVERIFY2(told.value(QStringLiteral("cause")).toString().contains(QLatin1String(https)),
            qPrintable(told.value(QStringLiteral("cause")).toString()));
        // The depot's own address there: following an object's URL would break the space.
        const QString where = told.value(QStringLiteral("where")).toString();
        QVERIFY2(where.endsWith(QLatin1Char('/')) && !where.contains(QLatin1String("/log/"))
                && !where.contains(QLatin1String("/data/")),
            qPrintable(QStringLiteral("%1 tells %2").arg(device->name(), where)));
    }
    // They ask a few times a minute at most, and follow nothing.
    E2E::waitUntil([&]() { return spell.elapsed() >= cRampMs; }, cRampMs + 60000, {});
    const int before = m_Depot.front().requests().size();
    QElapsedTimer window;
    window.start();
    E2E::waitUntil([&]() { return window.elapsed() >= cWindowMs; }, cWindowMs + 60000, {});
    const int requests = m_Depot.front().requests().size() - before;
    const int allowed = int(2 * cMaxRequestsPerDeviceMinute * double(window.elapsed()) / 60000.0 + 0.5);
    QVERIFY2(requests <= allowed,
        qPrintable(QStringLiteral("%1 requests (at most %2)").arg(requests).arg(allowed)));
    m_Depot.front().clearRules();
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(TestSupport::readFile(m_Two.rootB + QStringLiteral("/moved.txt")), bytes);
}

void TstE2EStorageSplit::setUpIsNamed_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("both");
    // The writer's check of its upload reads it back from the storage server and meets the login
    // there (the reader never learns of the file meanwhile: the webdav tests show its road);
    // where only the uploads cannot go, the writer is told too.
    QTest::newRow("the storage server asks for its own login")
        << QStringLiteral("login") << int(CDepotFailure::eStorageAsksLogin) << false;
    QTest::newRow("every request of an object redirected to the storage server")
        << QStringLiteral("307") << int(CDepotFailure::eUploadsElsewhere) << false;
}

void TstE2EStorageSplit::setUpIsNamed()
{
    QFETCH(QString, setUp);
    QFETCH(int, kind);
    QFETCH(bool, both);
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const bool login = setUp == QLatin1String("login");
    QVERIFY(m_Depot.startStorage(QHostAddress(QStringLiteral("127.0.0.2")), !login));
    const QByteArray storage = "http://127.0.0.2:" + QByteArray::number(m_Depot.storage().port());
    CFaultRule split;
    split.pathPart = login ? "/data/" : "";
    split.method = login ? "GET" : "";
    split.action = CFaultRule::eRedirect;
    split.status = login ? 302 : 307;
    split.location = storage;
    m_Depot.front().clearRules();
    m_Depot.front().addRule(split);
    const int round = ++m_Round;
    QByteArray bytes(2 * 1024 * 1024, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    const QString name = QStringLiteral("/named-%1.bin").arg(round);
    QVERIFY(TestSupport::writeFile(m_Two.rootA + name, bytes));
    QVERIFY(a.requestScan(m_Two.spaceA));
    QList<CDevice *> devices {&a};
    if (both)
        devices << &b;
    for (CDevice *device : devices) {
        QJsonObject told;
        const bool named = E2E::waitUntil(
            [&]() {
                told = E2E::depotCause(*device, QStringLiteral("127.0.0.1"), m_Depot.front().port());
                return told.value(QStringLiteral("kind")).toInt() == kind;
            },
            cCauseBoundMs, {});
        const QString cause = told.value(QStringLiteral("cause")).toString();
        QVERIFY2(named,
            qPrintable(m_Two.failureText(QStringLiteral("%1 tells \"%2\"").arg(device->name(), cause))));
        QVERIFY2(cause.contains(QLatin1String(storage)), qPrintable(cause));
        QVERIFY2(!cause.contains(QLatin1String("sign in to the network")), qPrintable(cause));
    }
    // The reader is never told of a page of the network nor of an unknown error.
    const QJsonObject reader = E2E::depotCause(b, QStringLiteral("127.0.0.1"), m_Depot.front().port());
    const int readerKind = reader.value(QStringLiteral("kind")).toInt();
    QVERIFY2(readerKind != int(CDepotFailure::ePageOfItsOwn) && readerKind != int(CDepotFailure::eUnknown),
        qPrintable(reader.value(QStringLiteral("cause")).toString()));
    // The depot's credentials never went to the storage server.
    for (const CRecordedRequest &request : m_Depot.storage().requests())
        QVERIFY2(request.header("Authorization").isEmpty(), request.path.constData());
    m_Depot.front().clearRules();
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(TestSupport::readFile(m_Two.rootB + name), bytes);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    CSplitDepot depot(qgetenv("QV_E2E_DEPOT") == "nginx" ? CDavServer::eNginx : CDavServer::eApache);
    TstE2EStorageSplit test(depot);
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2estoragesplit.moc"
