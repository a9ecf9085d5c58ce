// Server access key files: every kind and extension round-tripped encrypted
// per user, encrypted with the static crypter and plain; the layout's
// defaults and refusals.
#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "cryptography/CStaticDataCrypter.h"

#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(CServerAccessKeyFile::_SpaceServerType_)

namespace {

enum Storage
{
    ePerUser,
    eStatic,
    ePlain
};

const QString cUser = QStringLiteral("Anna");

QString masterPhrase()
{
    return QV2GlobalData()->getQuorvexMasterPassPhrase();
}

void setCrypt(CServerAccessKeyFile &key)
{
    key.setCryptUserName(cUser);
    key.setCryptPassPhrase(masterPhrase());
}

CServerAccessKeyFile filledKey(CServerAccessKeyFile::_SpaceServerType_ type)
{
    CServerAccessKeyFile key;
    key.setType(type);
    key.setVersion(QStringLiteral("2.0"));
    key.setClientVersion(QStringLiteral("client 3.1"));
    key.setDistributor(QStringLiteral("DIST"));
    key.setCreated(QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5), Qt::UTC));
    key.setDefault(true);
    key.setHostUrl(QStringLiteral("https://depot.example.org/base"));
    key.setHostName(QStringLiteral("depot.example.org"));
    key.setPassword(QStringLiteral("s3cret-Pässword<&>"));
    key.setRepositoryName(QStringLiteral("repo"));
    key.setOwnerName(QStringLiteral("anna"));
    key.setRepositoryID(4000000000u);
    key.setRepositorySize(Q_UINT64_C(12345678901234));
    key.setRepositoryTraffic(Q_UINT64_C(98765432109876));
    key.setRepositoryCreated(QDateTime(QDate(2010, 12, 31), QTime(23, 59, 58), Qt::UTC));
    key.setContractNumber(QStringLiteral("C-1"));
    key.setAdminLink(QStringLiteral("https://admin"));
    key.setShopLink(QStringLiteral("https://shop"));
    key.setDistributorName(QStringLiteral("Distributor Ltd"));
    key.setUserName(QStringLiteral("davuser"));
    key.setStartDir(QStringLiteral("/dav/start/"));
    key.setLogPageSize(500);
    key.setAuthentication(3);
    key.setGlobalDepotID(QByteArray("GDID-0123456789abcdef"));
    key.setSakhType(CServerAccessKeyFile::eRemoteDepot);
    setCrypt(key);
    return key;
}

QString plainDocument(const QString &attributes, const QString &elements)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><document %1>%2</document>")
        .arg(attributes, elements);
}

const QString cHttpElements = QStringLiteral(
    "<HostUrl>u</HostUrl><HostName>h</HostName><Password>p</Password><OwnerName>o</OwnerName>"
    "<RepositoryID>7</RepositoryID><RepositoryName>r</RepositoryName><RepositorySize>%1</RepositorySize>"
    "<RepositoryTraffic>9</RepositoryTraffic><RepositoryCreated>%2</RepositoryCreated>"
    "<ContractNumber>c</ContractNumber><AdminLink>a</AdminLink><ShopLink>s</ShopLink><Distributor>d</"
    "Distributor>");

QString httpElements(
    const QString &size = QStringLiteral("8"), const QString &created = QStringLiteral("02.01.2011 03:04:05"))
{
    return cHttpElements.arg(size, created);
}

} // namespace

class TestServerAccessKeyFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void typeTexts_data();
    void typeTexts();
    void roundTrip_data();
    void roundTrip();
    void httpsStaysHttps();
    void personalServerDefaults();
    void oldLayout();
    void numberForms_data();
    void numberForms();
    void refusedDocuments_data();
    void refusedDocuments();
    void repositoryCreatedNotADate();
    void defaultFlagIsExact();
    void saveRefusals();
    void loadRefusals();
    void staticFileSavedBackStatic();
    void copySemantics();
    void timeStampsAcrossZones();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    QString path(const QString &name) const { return m_Dir->filePath(name); }
};

void TestServerAccessKeyFile::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
    QVERIFY(QV2GlobalData());
    QVERIFY(!masterPhrase().isEmpty());
}

void TestServerAccessKeyFile::typeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CServerAccessKeyFile::_SpaceServerType_>("type");
    QTest::addColumn<QString>("written");
    QTest::newRow("http") << "http" << CServerAccessKeyFile::eHttp << "http";
    QTest::newRow("https") << "https" << CServerAccessKeyFile::eHttps << "https";
    QTest::newRow("webdav") << "webdav" << CServerAccessKeyFile::eWebDav << "webdav";
    QTest::newRow("webdavs") << "webdavs" << CServerAccessKeyFile::eWebDavs << "webdavs";
    QTest::newRow("qvp") << "qvp" << CServerAccessKeyFile::eQVP << "qvp";
    QTest::newRow("empty") << "" << CServerAccessKeyFile::eNone << "";
    QTest::newRow("capitals") << "HTTP" << CServerAccessKeyFile::eNone << "";
    QTest::newRow("unknown") << "ftp" << CServerAccessKeyFile::eNone << "";
}

void TestServerAccessKeyFile::typeTexts()
{
    QFETCH(QString, text);
    QFETCH(CServerAccessKeyFile::_SpaceServerType_, type);
    QFETCH(QString, written);
    QCOMPARE(CServerAccessKeyFile::spaceServerTypeByString(text), type);
    QCOMPARE(CServerAccessKeyFile::spaceServerTypeToString(type), written);
}

void TestServerAccessKeyFile::roundTrip_data()
{
    QTest::addColumn<CServerAccessKeyFile::_SpaceServerType_>("type");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("storage");

    const CGlobalData *data = QV2GlobalData();
    const QList<QPair<CServerAccessKeyFile::_SpaceServerType_, QString>> kinds
        = {{CServerAccessKeyFile::eHttp, data->getHttpSAKFileExtension()},
            {CServerAccessKeyFile::eHttps, data->getHttpsSAKFileExtension()},
            {CServerAccessKeyFile::eWebDav, data->getWebDavSAKFileExtension()},
            {CServerAccessKeyFile::eWebDavs, data->getWebDavsSAKFileExtension()},
            {CServerAccessKeyFile::eQVP, data->getQVPSSAKFileExtension()}};
    const QStringList storages
        = {QStringLiteral("per-user"), QStringLiteral("static"), QStringLiteral("plain")};
    for (const auto &kind : kinds) {
        for (int storage = ePerUser; storage <= ePlain; ++storage) {
            QTest::addRow("%s %s", qPrintable(kind.second), qPrintable(storages.at(storage)))
                << kind.first << kind.second << storage;
        }
    }
}

void TestServerAccessKeyFile::roundTrip()
{
    QFETCH(CServerAccessKeyFile::_SpaceServerType_, type);
    QFETCH(QString, extension);
    QFETCH(int, storage);

    const QString file = path(QStringLiteral("key%1-%2").arg(storage).arg(extension));
    CServerAccessKeyFile key = filledKey(type);
    switch (storage) {
    case ePerUser:
        QVERIFY(key.save(file, true, false));
        break;
    case eStatic:
        QVERIFY(key.save(file, false, false));
        break;
    default:
        QVERIFY(key.saveUnencrypted(file, false));
        break;
    }
    // Private to the user, written in one step (no temporary left beside it).
    QCOMPARE(TestSupport::fileMode(file), 0600);
    QCOMPARE(QDir(m_Dir->path())
                 .entryList({QStringLiteral("key%1-%2*").arg(storage).arg(extension)}, QDir::Files)
                 .size(),
        1);
    const QByteArray bytes = TestSupport::readFile(file);
    if (storage == ePlain) {
        QVERIFY(bytes.startsWith("<?xml version="));
    } else {
        QVERIFY(!bytes.contains("depot.example.org"));
        QVERIFY(!bytes.contains("s3cret"));
    }

    CServerAccessKeyFile loaded(file);
    setCrypt(loaded);
    QVERIFY(loaded.load());
    QCOMPARE(loaded.getType(), type);
    QCOMPARE(loaded.isLoadedWithStaticCrypter(), storage == eStatic);
    QCOMPARE(loaded.getSaveUserSpecific(), storage != eStatic);
    QCOMPARE(loaded.getVersion(), key.getVersion());
    QCOMPARE(loaded.getClientVersion(), key.getClientVersion());
    QCOMPARE(loaded.getDistributor(), key.getDistributor());
    QCOMPARE(loaded.getCreated(), key.getCreated());
    QCOMPARE(loaded.getCreated().timeSpec(), Qt::UTC);
    QVERIFY(loaded.isDefault());
    QCOMPARE(loaded.getHostUrl(), key.getHostUrl());
    QCOMPARE(loaded.getHostName(), key.getHostName());
    QCOMPARE(loaded.getPassword(), key.getPassword());
    QCOMPARE(loaded.getOwnerName(), key.getOwnerName());
    QCOMPARE(loaded.getGlobalDepotID(), key.getGlobalDepotID());

    const bool own = type == CServerAccessKeyFile::eHttp || type == CServerAccessKeyFile::eHttps;
    const bool dav = type == CServerAccessKeyFile::eWebDav || type == CServerAccessKeyFile::eWebDavs;
    if (own) {
        QCOMPARE(loaded.getRepositoryID(), key.getRepositoryID());
        QCOMPARE(loaded.getRepositoryName(), key.getRepositoryName());
        QCOMPARE(loaded.getRepositorySize(), key.getRepositorySize());
        QCOMPARE(loaded.getRepositoryTraffic(), key.getRepositoryTraffic());
        QCOMPARE(loaded.getRepositoryCreated(), key.getRepositoryCreated());
        QCOMPARE(loaded.getContractNumber(), key.getContractNumber());
        QCOMPARE(loaded.getAdminLink(), key.getAdminLink());
        QCOMPARE(loaded.getShopLink(), key.getShopLink());
        QCOMPARE(loaded.getDistributorName(), key.getDistributorName());
        // Own-protocol keys carry no kind: it stays as it was.
        QCOMPARE(loaded.getSakhType(), CServerAccessKeyFile::eLocalDepot);
    } else {
        QCOMPARE(loaded.getSakhType(), CServerAccessKeyFile::eRemoteDepot);
        QCOMPARE(loaded.getRepositoryName(), QString());
    }
    if (dav) {
        QCOMPARE(loaded.getUserName(), key.getUserName());
        QCOMPARE(loaded.getStartDir(), key.getStartDir());
    } else {
        QCOMPARE(loaded.getUserName(), QString());
    }
    if (type == CServerAccessKeyFile::eQVP) {
        QCOMPARE(loaded.getLogPageSize(), 2000u);
        QCOMPARE(loaded.getAuthentication(), 1);
    } else {
        QCOMPARE(loaded.getLogPageSize(), 500u);
        QCOMPARE(loaded.getAuthentication(), 3);
    }

    if (storage == ePlain) {
        CServerAccessKeyFile plain;
        QVERIFY(plain.loadUnencrypted(file));
        QCOMPARE(plain.getPassword(), key.getPassword());
        QVERIFY(plain.loadFromString(QString::fromUtf8(bytes)));
        QCOMPARE(plain.getType(), type);
    } else {
        // Neither crypter of another user reads a per-user file; the static
        // file is read by anybody who knows the phrase.
        CServerAccessKeyFile other(file);
        other.setCryptUserName(QStringLiteral("bob"));
        other.setCryptPassPhrase(masterPhrase());
        if (storage == ePerUser) {
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("failed to decrypt server access key file")));
            QVERIFY(!other.load());
        } else {
            QVERIFY(other.load());
        }
    }
}

void TestServerAccessKeyFile::httpsStaysHttps()
{
    CServerAccessKeyFile key = filledKey(CServerAccessKeyFile::eHttps);
    const QString file = path(QStringLiteral("https.sakhs"));
    QVERIFY(key.saveUnencrypted(file, true));
    QVERIFY(TestSupport::readFile(file).contains("type=\"https\""));

    CServerAccessKeyFile loaded(file);
    setCrypt(loaded);
    QVERIFY(loaded.load());
    QCOMPARE(loaded.getType(), CServerAccessKeyFile::eHttps);
    QCOMPARE(int(loaded.getType()), 2);
    // Saved again, it is still written as HTTPS.
    setCrypt(loaded);
    QVERIFY(loaded.saveUnencrypted(true));
    QVERIFY(TestSupport::readFile(file).contains("type=\"https\""));
}

void TestServerAccessKeyFile::personalServerDefaults()
{
    CServerAccessKeyFile key = filledKey(CServerAccessKeyFile::eQVP);
    const QString file = path(QStringLiteral("qvp.sakp"));
    QVERIFY(key.saveUnencrypted(file, true));
    const QByteArray bytes = TestSupport::readFile(file);
    QVERIFY(!bytes.contains("logPageSize"));
    QVERIFY(!bytes.contains("authentication"));
    QVERIFY(!bytes.contains("RepositoryID"));
}

void TestServerAccessKeyFile::oldLayout()
{
    CServerAccessKeyFile key = filledKey(CServerAccessKeyFile::eWebDav);
    key.setVersion(QStringLiteral("1.0"));
    const QString file = path(QStringLiteral("old.sakw"));
    QVERIFY(key.save(file, true, true));
    QVERIFY(TestSupport::readFile(file).size() > 0);

    CServerAccessKeyFile loaded(file);
    setCrypt(loaded);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Old sakh! No GlobalDepotID!")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Old sakh! No LogPageSize!")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Old sakh! No Authentication!")));
    QVERIFY(loaded.load());
    QCOMPARE(loaded.getGlobalDepotID(), QByteArray());
    QCOMPARE(loaded.getLogPageSize(), 2000u);
    QCOMPARE(loaded.getAuthentication(), 1);
    QCOMPARE(loaded.getSakhType(), CServerAccessKeyFile::eLocalDepot);
    QCOMPARE(loaded.getUserName(), key.getUserName());
}

void TestServerAccessKeyFile::numberForms_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<uint>("logPageSize");
    QTest::addColumn<int>("authentication");
    QTest::addColumn<int>("sakhType");
    QTest::newRow("absent") << "" << 2000u << 1 << 0;
    QTest::newRow("numbers")
        << "<logPageSize>123</logPageSize><authentication>-4</authentication><SakhType>1</SakhType>" << 123u
        << -4 << 1;
    QTest::newRow("not numbers")
        << "<logPageSize>abc</logPageSize><authentication>x</authentication><SakhType>y</SakhType>" << 0u << 0
        << 0;
}

void TestServerAccessKeyFile::numberForms()
{
    QFETCH(QString, extra);
    QFETCH(uint, logPageSize);
    QFETCH(int, authentication);
    QFETCH(int, sakhType);
    const QString xml = plainDocument(QStringLiteral("type=\"webdav\" version=\"2.0\""),
        QStringLiteral("<globalDepotID>G</globalDepotID>") + extra
            + QStringLiteral("<HostUrl>u</HostUrl><HostName>h</HostName><UserName>n</UserName>"
                             "<Password>p</Password><OwnerName>o</OwnerName><StartDir>s</StartDir>"));
    CServerAccessKeyFile key;
    QVERIFY(key.loadFromString(xml));
    QCOMPARE(key.getLogPageSize(), logPageSize);
    QCOMPARE(key.getAuthentication(), authentication);
    QCOMPARE(int(key.getSakhType()), sakhType);
    QCOMPARE(key.getGlobalDepotID(), QByteArray("G"));
}

void TestServerAccessKeyFile::refusedDocuments_data()
{
    QTest::addColumn<QString>("xml");
    QTest::newRow("no document element") << QStringLiteral("<?xml version=\"1.0\"?><other type=\"http\"/>");
    QTest::newRow("no global depot id")
        << plainDocument(QStringLiteral("type=\"http\" version=\"2.0\""), httpElements());
    QTest::newRow("no version, no global depot id")
        << plainDocument(QStringLiteral("type=\"http\""), httpElements());
    QTest::newRow("type missing") << plainDocument(QStringLiteral("version=\"2.0\""),
        QStringLiteral("<globalDepotID>G</globalDepotID>") + httpElements());
    QTest::newRow("repository size not a number")
        << plainDocument(QStringLiteral("type=\"http\" version=\"2.0\""),
               QStringLiteral("<globalDepotID>G</globalDepotID>") + httpElements(QStringLiteral("12x")));
    QTest::newRow("webdav element missing")
        << plainDocument(QStringLiteral("type=\"webdav\" version=\"2.0\""),
               QStringLiteral("<globalDepotID>G</globalDepotID><HostUrl>u</HostUrl><HostName>h</HostName>"));
    QTest::newRow("not xml") << QStringLiteral("<document");
}

void TestServerAccessKeyFile::refusedDocuments()
{
    QFETCH(QString, xml);
    CServerAccessKeyFile key;
    QVERIFY(!key.loadFromString(xml));
}

void TestServerAccessKeyFile::repositoryCreatedNotADate()
{
    CServerAccessKeyFile key;
    QVERIFY(key.loadFromString(
        plainDocument(QStringLiteral("type=\"http\" version=\"2.0\" created=\"02.01.2011 03:04:05\""),
            QStringLiteral("<globalDepotID>G</globalDepotID>")
                + httpElements(QStringLiteral("8"), QStringLiteral("soon")))));
    QVERIFY(!key.getRepositoryCreated().isValid());
    QCOMPARE(key.getCreated(), QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QCOMPARE(key.getRepositorySize(), 8ull);
}

void TestServerAccessKeyFile::defaultFlagIsExact()
{
    const QString elements = QStringLiteral("<globalDepotID>G</globalDepotID>") + httpElements();
    CServerAccessKeyFile key;
    QVERIFY(key.loadFromString(plainDocument(QStringLiteral("type=\"http\" default=\"TRUE\""), elements)));
    QVERIFY(!key.isDefault());
    QVERIFY(key.loadFromString(plainDocument(QStringLiteral("type=\"http\" default=\"true\""), elements)));
    QVERIFY(key.isDefault());
}

void TestServerAccessKeyFile::saveRefusals()
{
    CServerAccessKeyFile key = filledKey(CServerAccessKeyFile::eHttp);
    const QString file = path(QStringLiteral("exists.sakh"));
    QVERIFY(TestSupport::writeFile(file, QByteArray("untouched")));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("Error already exists: \".*exists.sakh\"")));
    QVERIFY(!key.save(file, true, false));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Error already exists:")));
    QVERIFY(!key.saveUnencrypted(file, false));
    QCOMPARE(TestSupport::readFile(file), QByteArray("untouched"));
    QVERIFY(key.save(file, true, true));
    QVERIFY(TestSupport::readFile(file) != QByteArray("untouched"));

    // An empty path fails without a word; so does an unbound key.
    QVERIFY(!key.save(QString(), true, true));
    QVERIFY(!CServerAccessKeyFile().saveByLoadSettings());

    CServerAccessKeyFile none = filledKey(CServerAccessKeyFile::eNone);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("error$")));
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("failed to write server access file")));
    QVERIFY(!none.save(path(QStringLiteral("none.sakh")), true, true));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("none.sakh"))));
}

void TestServerAccessKeyFile::loadRefusals()
{
    CServerAccessKeyFile key;
    setCrypt(key);
    QVERIFY(!key.load(QString()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Error file not found:")));
    QVERIFY(!key.load(path(QStringLiteral("missing.sakh"))));

    // Encrypted bytes are no plain text.
    CServerAccessKeyFile saved = filledKey(CServerAccessKeyFile::eHttp);
    const QString file = path(QStringLiteral("encrypted.sakh"));
    QVERIFY(saved.save(file, true, true));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("failed to load in server access key file data.")));
    QVERIFY(!key.loadFromString(QString::fromLatin1(TestSupport::readFile(file))));

    // Garbage is read by neither crypter.
    const QString garbage = path(QStringLiteral("garbage.sakh"));
    QVERIFY(TestSupport::writeFile(garbage, QByteArray(300, 'x')));
    QVERIFY(!key.load(garbage));
}

void TestServerAccessKeyFile::staticFileSavedBackStatic()
{
    CServerAccessKeyFile key = filledKey(CServerAccessKeyFile::eWebDav);
    const QString file = path(QStringLiteral("static.sakw"));
    QVERIFY(key.save(file, false, true));

    CServerAccessKeyFile loaded(file);
    setCrypt(loaded);
    QVERIFY(loaded.load());
    QVERIFY(!loaded.getSaveUserSpecific());
    loaded.setHostName(QStringLiteral("changed.example.org"));
    QVERIFY(loaded.saveByLoadSettings());

    // Still readable with the static crypter alone, by any user name.
    CServerAccessKeyFile check(file);
    check.setCryptUserName(QStringLiteral("someone else"));
    check.setCryptPassPhrase(masterPhrase());
    QVERIFY(check.load());
    QVERIFY(check.isLoadedWithStaticCrypter());
    QCOMPARE(check.getHostName(), QStringLiteral("changed.example.org"));
}

void TestServerAccessKeyFile::copySemantics()
{
    CServerAccessKeyFile key = filledKey(CServerAccessKeyFile::eHttp);
    key.setSaveUserSpecific(false);
    key.setFilePath(path(QStringLiteral("copy.sakh")));

    const CServerAccessKeyFile copy(key);
    QCOMPARE(copy.getCryptUserName(), QString());
    QVERIFY(!copy.hasCryptPassPhrase());
    QVERIFY(copy.getSaveUserSpecific());
    QCOMPARE(copy.getFilePath(), key.getFilePath());
    QCOMPARE(copy.getPassword(), key.getPassword());
    QCOMPARE(copy.getGlobalDepotID(), key.getGlobalDepotID());

    CServerAccessKeyFile assigned;
    assigned = key;
    QCOMPARE(assigned.getCryptUserName(), cUser);
    QVERIFY(assigned.hasCryptPassPhrase());
    QVERIFY(!assigned.getSaveUserSpecific());

    // A copy has no credentials to save with until they are set again.
    CServerAccessKeyFile saver(copy);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("failed to encrypt server access file")));
    QVERIFY(!saver.save(true, true));
    QVERIFY(!QFileInfo::exists(copy.getFilePath()));
    setCrypt(saver);
    QVERIFY(saver.save(true, true));
    CServerAccessKeyFile reader(copy.getFilePath());
    setCrypt(reader);
    QVERIFY(reader.load());
    QCOMPARE(reader.getPassword(), key.getPassword());
}

void TestServerAccessKeyFile::timeStampsAcrossZones()
{
    const QByteArray oldZone = qgetenv("TZ");
    const QString file = path(QStringLiteral("zones.sakh"));
    CServerAccessKeyFile key = filledKey(CServerAccessKeyFile::eHttp);
    key.setCreated(QDateTime(QDate(2011, 3, 27), QTime(2, 30, 0), Qt::UTC));
    const QStringList zones = {QStringLiteral("UTC"), QStringLiteral("Europe/Berlin"),
        QStringLiteral("America/New_York"), QStringLiteral("Asia/Kolkata")};
    for (const QString &zone : zones) {
        qputenv("TZ", zone.toLatin1());
        tzset();
        QVERIFY(key.save(file, true, true));
        CServerAccessKeyFile loaded(file);
        setCrypt(loaded);
        QVERIFY(loaded.load());
        QCOMPARE(loaded.getCreated(), QDateTime(QDate(2011, 3, 27), QTime(2, 30, 0), Qt::UTC));
        QCOMPARE(loaded.getRepositoryCreated(), key.getRepositoryCreated());
        key = loaded;
    }
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}

QTEST_GUILESS_MAIN(TestServerAccessKeyFile)
#include "tst_serveraccesskeyfile.moc"
