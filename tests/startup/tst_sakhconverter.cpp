// The depot key converter over real key files in a temporary user folder:
// which files give which depot key, duplicates, old WebDAV files that get a
// global depot id, and broken or missing files.
#include "IniFile/CGlobalData.h"
#include "IniFile/CSakhConverter.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QtTest>

#include <memory>

namespace {

typedef CServerAccessKeyFile K;

// One key file to write.
struct KeyFile
{
    QString fileName; // without extension: the type gives it
    K::_SpaceServerType_ type;
    QString hostUrl;
    QString startDir;
    QString userName;
    QByteArray depotID;
    K::_SakhType_ kind;
};

KeyFile dav(const QString &name, const QString &host, const QString &dir, const QString &user,
    const QByteArray &id, K::_SakhType_ kind = K::eLocalDepot)
{
    return {name, K::eWebDav, host, dir, user, id, kind};
}

KeyFile davs(
    const QString &name, const QString &host, const QString &dir, const QString &user, const QByteArray &id)
{
    return {name, K::eWebDavs, host, dir, user, id, K::eLocalDepot};
}

KeyFile own(const QString &name, const QString &host, const QByteArray &id)
{
    return {name, K::eQVP, host, QString(), QString(), id, K::eLocalDepot};
}

KeyFile http(const QString &name, K::_SpaceServerType_ type, const QString &host, const QByteArray &id)
{
    return {name, type, host, QString(), QString(), id, K::eLocalDepot};
}

typedef QList<KeyFile> KeyFiles;
typedef QMap<QString, QByteArray> DepotMap;

} // namespace

Q_DECLARE_METATYPE(KeyFiles)
Q_DECLARE_METATYPE(DepotMap)

class TestSakhConverter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void depotKeys_data();
    void depotKeys();
    void oldWebDavFileGetsGlobalDepotID_data();
    void oldWebDavFileGetsGlobalDepotID();
    void secondLoadWithoutClearIsDuplicate();
    void lookUps();
    void brokenFilesSkipped();
    void noKeyFiles();

private:
    static QString folder() { return QV2GlobalData()->getLocalSAKFileFolder(true); }
    static QString extension(K::_SpaceServerType_ type);
    static QString pathOf(const KeyFile &entry) { return folder() + entry.fileName + extension(entry.type); }
    static bool writeKey(const KeyFile &entry, const QString &version = QString(), bool userSpecific = true);

    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

QString TestSakhConverter::extension(K::_SpaceServerType_ type)
{
    const CGlobalData *data = QV2GlobalData();
    switch (type) {
    case K::eHttp:
        return data->getHttpSAKFileExtension();
    case K::eHttps:
        return data->getHttpsSAKFileExtension();
    case K::eWebDav:
        return data->getWebDavSAKFileExtension();
    case K::eWebDavs:
        return data->getWebDavsSAKFileExtension();
    case K::eQVP:
        return data->getQVPSSAKFileExtension();
    default:
        return QString();
    }
}

bool TestSakhConverter::writeKey(const KeyFile &entry, const QString &version, bool userSpecific)
{
    K key(pathOf(entry));
    key.setType(entry.type);
    key.setVersion(version.isEmpty() ? QV2GlobalData()->getSAKFileVersion() : version);
    key.setGlobalDepotID(entry.depotID);
    key.setSakhType(entry.kind);
    key.setHostUrl(entry.hostUrl);
    key.setHostName(QStringLiteral("host"));
    key.setPassword(QStringLiteral("secret"));
    key.setOwnerName(QStringLiteral("owner"));
    key.setUserName(entry.userName);
    key.setStartDir(entry.startDir);
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    return key.save(userSpecific, true);
}

void TestSakhConverter::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
    QVERIFY(folder().startsWith(m_Dir->path()));
}

void TestSakhConverter::init()
{
    QDir dir(folder());
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        QVERIFY(QFile::remove(entry.absoluteFilePath()));
}

void TestSakhConverter::depotKeys_data()
{
    QTest::addColumn<KeyFiles>("files");
    QTest::addColumn<bool>("loaded");
    // Every depot key the converter knows afterwards, with its id.
    QTest::addColumn<DepotMap>("known");

    const QString dir = QStringLiteral("/remote.php/webdav");
    const QString davKey = QStringLiteral("http://h.example/remote.php/webdav/:u");

    QTest::newRow("dav scheme and http are one depot") << KeyFiles {
        dav(QStringLiteral("a"), QStringLiteral("dav://h.example"), dir, QStringLiteral("u"), "D1"),
        dav(QStringLiteral("b"), QStringLiteral("http://h.example"), dir, QStringLiteral("u"),
            "D2")} << false << DepotMap {{davKey, "D1"}};
    QTest::newRow("same folder, other users")
        << KeyFiles {dav(QStringLiteral("a"), QStringLiteral("http://h.example"), dir, QStringLiteral("u"),
                         "D1"),
               dav(QStringLiteral("b"), QStringLiteral("http://h.example"), dir, QStringLiteral("v"), "D2")}
        << true << DepotMap {{davKey, "D1"}, {QStringLiteral("http://h.example/remote.php/webdav/:v"), "D2"}};
    QTest::newRow("davs scheme in any case") << KeyFiles {
        davs(QStringLiteral("a"), QStringLiteral("DAVS://h.example"), dir, QStringLiteral("u"),
            "D1")} << true << DepotMap {{QStringLiteral("https://h.example/remote.php/webdav/:u"), "D1"}};
    QTest::newRow("own server qvp scheme and http are one depot")
        << KeyFiles {own(QStringLiteral("a"), QStringLiteral("qvp://s.example:8080/"), "Q1"),
               own(QStringLiteral("b"), QStringLiteral("http://s.example:8080/"), "Q2")}
        << false << DepotMap {{QStringLiteral("http://s.example:8080/"), "Q1"}};
    QTest::newRow("own server qvp scheme in any case")
        << KeyFiles {own(QStringLiteral("a"), QStringLiteral("QVP://s.example/"), "Q1")} << true
        << DepotMap {{QStringLiteral("http://s.example/"), "Q1"}};
    QTest::newRow("remote kind, http and https give no key")
        << KeyFiles {dav(QStringLiteral("a"), QStringLiteral("http://h.example"), dir, QStringLiteral("u"),
                         "D1", K::eRemoteDepot),
               http(QStringLiteral("b"), K::eHttp, QStringLiteral("http://r.example"), "H1"),
               http(QStringLiteral("c"), K::eHttps, QStringLiteral("https://r.example"), "H2"),
               own(QStringLiteral("d"), QStringLiteral("qvp://s.example/"), "Q1")}
        << true << DepotMap {{QStringLiteral("http://s.example/"), "Q1"}};
}

void TestSakhConverter::depotKeys()
{
    QFETCH(KeyFiles, files);
    QFETCH(bool, loaded);
    QFETCH(DepotMap, known);

    QSet<QByteArray> written;
    for (const KeyFile &entry : files) {
        QVERIFY(writeKey(entry));
        written.insert(entry.depotID);
    }

    TestSupport::LogCapture log({QtDebugMsg, QtWarningMsg});
    CSakhConverter converter;
    QCOMPARE(converter.loadInServerAccessKeys(), loaded);
    QCOMPARE(log.contains(QStringLiteral("Doublette gefunden!!")), !loaded);

    DepotMap found;
    for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
        QByteArray id("unchanged");
        if (converter.getGlobalDepotID(it.key(), id))
            found.insert(it.key(), id);
    }
    QCOMPARE(found, known);
    // No other id went in: the ids the table does not list are unknown.
    for (const QByteArray &id : qAsConst(written))
        QCOMPARE(converter.globalDepotIDExists(id), known.values().contains(id));
}

void TestSakhConverter::oldWebDavFileGetsGlobalDepotID_data()
{
    QTest::addColumn<bool>("userSpecific");
    QTest::newRow("per-user encryption") << true;
    QTest::newRow("static encryption") << false;
}

void TestSakhConverter::oldWebDavFileGetsGlobalDepotID()
{
    QFETCH(bool, userSpecific);
    const KeyFile entry = dav(QStringLiteral("old"), QStringLiteral("dav://h.example"),
        QStringLiteral("/dav"), QStringLiteral("u"), QByteArray());
    QVERIFY(writeKey(entry, QStringLiteral("1.0"), userSpecific));
    const QString key = QStringLiteral("http://h.example/dav/:u");

    QByteArray id;
    {
        CSakhConverter converter;
        QVERIFY(converter.loadInServerAccessKeys());
        QVERIFY(converter.getGlobalDepotID(key, id));
        QCOMPARE(id.size(), 31);
        QVERIFY(converter.globalDepotIDExists(id));
    }

    // Written back as a current file, encrypted the way it was before.
    K onDisk(pathOf(entry));
    onDisk.setCryptUserName(QV2GlobalData()->getLocalUserName());
    onDisk.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    QVERIFY(onDisk.load());
    QCOMPARE(onDisk.getVersion(), QStringLiteral("2.0"));
    QCOMPARE(onDisk.getGlobalDepotID(), id);
    QCOMPARE(onDisk.isLoadedWithStaticCrypter(), !userSpecific);
    QCOMPARE(onDisk.getPassword(), QStringLiteral("secret"));
    QCOMPARE(TestSupport::fileMode(pathOf(entry)), 0600);

    // The next load takes the id from the file.
    CSakhConverter again;
    QVERIFY(again.loadInServerAccessKeys());
    QByteArray second;
    QVERIFY(again.getGlobalDepotID(key, second));
    QCOMPARE(second, id);
}

void TestSakhConverter::secondLoadWithoutClearIsDuplicate()
{
    QVERIFY(writeKey(own(QStringLiteral("a"), QStringLiteral("qvp://s.example/"), "Q1")));
    QVERIFY(writeKey(own(QStringLiteral("b"), QStringLiteral("qvp://t.example/"), "Q2")));
    CSakhConverter converter;
    QVERIFY(converter.loadInServerAccessKeys());
    {
        TestSupport::LogCapture log({QtDebugMsg, QtWarningMsg});
        QVERIFY(!converter.loadInServerAccessKeys());
        QVERIFY(log.contains(QStringLiteral("Doublette gefunden!!")));
    }
    converter.clear();
    QVERIFY(!converter.globalDepotIDExists("Q1"));
    QVERIFY(converter.loadInServerAccessKeys());
    QVERIFY(converter.globalDepotIDExists("Q1"));
    QVERIFY(converter.globalDepotIDExists("Q2"));
}

void TestSakhConverter::lookUps()
{
    CSakhConverter converter;
    QVERIFY(!converter.globalDepotIDExists(QByteArray()));
    QVERIFY(!converter.globalDepotIDExists("Q1"));

    QVERIFY(writeKey(own(QStringLiteral("a"), QStringLiteral("http://s.example/"), "Q1")));
    QVERIFY(converter.loadInServerAccessKeys());
    QByteArray id("unchanged");
    QVERIFY(!converter.getGlobalDepotID(QStringLiteral("HTTP://S.EXAMPLE/"), id));
    QCOMPARE(id, QByteArray("unchanged"));
    QVERIFY(!converter.globalDepotIDExists("q1"));
    QVERIFY(!converter.globalDepotIDExists("Q"));
    // The key a caller builds from an address entered elsewhere.
    QVERIFY(converter.getGlobalDepotID(
        CSakhConverter::ownServerDepotKey(QStringLiteral("qvp://s.example/")), id));
    QCOMPARE(id, QByteArray("Q1"));
}

void TestSakhConverter::brokenFilesSkipped()
{
    // Not a key file at all, a key file of an unknown type, a key without a
    // server and a key without a depot id: each is logged and left out.
    QVERIFY(TestSupport::writeFile(
        folder() + QStringLiteral("garbage.sakw"), QByteArray("\x01\x02not a key", 11)));
    QVERIFY(TestSupport::writeFile(folder() + QStringLiteral("empty.sakp"), QByteArray()));
    QVERIFY(TestSupport::writeFile(folder() + QStringLiteral("plain.sakp"),
        QByteArray("<?xml version=\"1.0\"?><document type=\"gopher\" version=\"2.0\"></document>")));
    QVERIFY(writeKey(own(QStringLiteral("nohost"), QString(), "Q9")));
    QVERIFY(writeKey(own(QStringLiteral("noid"), QStringLiteral("qvp://n.example/"), QByteArray())));
    QVERIFY(writeKey(own(QStringLiteral("good"), QStringLiteral("qvp://s.example/"), "Q1")));

    TestSupport::LogCapture log({QtDebugMsg, QtWarningMsg});
    CSakhConverter converter;
    QVERIFY(converter.loadInServerAccessKeys());
    QByteArray id;
    QVERIFY(converter.getGlobalDepotID(QStringLiteral("http://s.example/"), id));
    QCOMPARE(id, QByteArray("Q1"));
    QVERIFY(!converter.globalDepotIDExists("Q9"));
    QVERIFY(!converter.getGlobalDepotID(QStringLiteral("http://n.example/"), id));
    QVERIFY(!converter.globalDepotIDExists(QByteArray()));
    QVERIFY(log.contains(QStringLiteral("without host url")));
    QVERIFY(log.contains(QStringLiteral("without global depot id")));
}

void TestSakhConverter::noKeyFiles()
{
    CSakhConverter converter;
    QVERIFY(converter.loadInServerAccessKeys());
    QVERIFY(!converter.globalDepotIDExists(QByteArray()));

    // Without the key folder at all.
    QVERIFY(QDir(folder()).removeRecursively());
    CSakhConverter without;
    QVERIFY(without.loadInServerAccessKeys());
    QByteArray id;
    QVERIFY(!without.getGlobalDepotID(QStringLiteral("http://s.example/"), id));
}

QTEST_GUILESS_MAIN(TestSakhConverter)
#include "tst_sakhconverter.moc"
