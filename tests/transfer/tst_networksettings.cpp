// Network settings over a temporary user folder: the WebDAV host tables from
// real host-settings files (plain and encrypted, malformed ones refused whole),
// the proxy from the settings and from the environment (its password stays
// encrypted and out of the log), bounded connection counts, block and log page
// sizes, and depot URLs from real server access keys.
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "IniFile/CServerAccessKeyManager.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CStaticDataCrypter.h"

#include <QDomDocument>
#include <QMap>
#include <QNetworkProxy>
#include <QXmlStreamReader>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// A host-settings document with the given HOST elements.
QString settingsDocument(const QString &hosts)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WEBDAVSETTINGS><EXPECTEDRESULTS>%1"
                          "</EXPECTEDRESULTS></WEBDAVSETTINGS>\n")
        .arg(hosts);
}

QString hostElement(const QString &url, const QString &protocols)
{
    return QStringLiteral("<HOST><URL>%1</URL>%2</HOST>").arg(url, protocols);
}

QString protocolElement(const QString &name, const QString &content)
{
    return QStringLiteral("<PROTOCOL name=\"%1\">%2</PROTOCOL>").arg(name, content);
}

// "PUT", "201,204", "403" -> a REQUEST element.
QString requestElement(const QString &keyword, const QString &success, const QString &fail)
{
    QString codes;
    for (const QString &code : success.split(QLatin1Char(','), Qt::SkipEmptyParts))
        codes += QStringLiteral("<RESULTSUCCESS>%1</RESULTSUCCESS>").arg(code);
    for (const QString &code : fail.split(QLatin1Char(','), Qt::SkipEmptyParts))
        codes += QStringLiteral("<RESULTFAIL>%1</RESULTFAIL>").arg(code);
    return QStringLiteral("<REQUEST><KEYWORD>%1</KEYWORD>%2</REQUEST>").arg(keyword, codes);
}

QString codesText(const QList<quint16> &codes)
{
    QStringList texts;
    for (quint16 code : codes)
        texts << QString::number(code);
    return texts.join(QLatin1Char(','));
}

bool parseInto(const QString &xml, TWebDAVHostTable &table)
{
    QDomDocument document;
    if (!document.setContent(xml))
        return false;
    return WebDAVHostTable::mergeDocument(document, table);
}

// The space facade as the page-size look-up sees it.
struct FakeSpace
{
    bool webDAV;
    QString globalDepotID;
    QString globalID;
};

class FakeSpaces : public ISpaceDepotLookup
{
public:
    QMap<unsigned int, FakeSpace> spaces;

    bool isWebDAV(unsigned int spaceID) const override
    {
        return spaces.value(spaceID, FakeSpace {true, QString(), QString()}).webDAV;
    }
    bool getGlobalDepotIDForSpace(unsigned int spaceID, QString &globalDepotID) const override
    {
        if (!spaces.contains(spaceID))
            return false;
        globalDepotID = spaces.value(spaceID).globalDepotID;
        return true;
    }
    bool getGlobalIDForSpace(unsigned int spaceID, QString &globalID) const override
    {
        if (!spaces.contains(spaceID))
            return false;
        globalID = spaces.value(spaceID).globalID;
        return true;
    }
};

} // namespace

class TestNetworkSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void hostDocument_data();
    void hostDocument();
    void readingAgainChangesNoAnswer();
    void specialHosts_data();
    void specialHosts();
    void hostSettingsFiles();
    void malformedFilesAreRefused_data();
    void malformedFilesAreRefused();
    void shippedTemplateReads();

    void firstUsableHttpProxy_data();
    void firstUsableHttpProxy();
    void proxyGivenByHand_data();
    void proxyGivenByHand();
    void proxyAtReinit_data();
    void proxyAtReinit();
    void boundedValuesAtReinit_data();
    void boundedValuesAtReinit();
    void boundsNeverUnderflow();

    void depotURLFromKey_data();
    void depotURLFromKey();
    void depotURLFromKeyFile();
    void logPageSize_data();
    void logPageSize();

private:
    QString userFolder() const { return QV2GlobalData()->getUserAppPath(); }
    QString shippedFile() const { return userFolder() + QV2GlobalData()->getWebDAVXMLFileName(); }
    QString userFile() const { return userFolder() + QV2GlobalData()->getWebDAVUserXMLFileName(); }
    static bool writeKey(const QString &path, CServerAccessKeyFile::_SpaceServerType_ type,
        const QByteArray &depotID, CServerAccessKeyFile::_SakhType_ kind, const QString &hostUrl,
        const QString &password, quint32 pageSize);
    // Leaves only `variable` (when a value is given) and no_proxy set among the proxy variables.
    static void setProxyEnvironment(const char *variable, const QByteArray &value, const QByteArray &noProxy);

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    CNetworkSettings *m_Network = nullptr;
};

void TestNetworkSettings::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
    setProxyEnvironment("https_proxy", QByteArray(), QByteArray());
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
    QVERIFY(userFolder().startsWith(m_Dir->path()));
    QVERIFY(QDir().mkpath(userFolder()));
    QVERIFY(QDir().mkpath(QV2GlobalData()->getLocalSAKFileFolder(true)));
    QVERIFY(QDir().mkpath(QV2GlobalData()->getLocalRemoteSAKFileFolder(true)));
    // Made with neither host-settings file present: both tables empty, nothing thrown.
    TestSupport::LogCapture log;
    m_Network = CNetworkSettings::instance();
    QVERIFY(log.contains(QStringLiteral("WebDAV-Settings not loaded!")));
    QVERIFY(log.contains(QStringLiteral("WebDAV-User-Settings not loaded!")));
    QVERIFY(m_Network->isInitialized());
    QVERIFY(QMetaType::type("CNetworkSettings::TAuthentication") != QMetaType::UnknownType);
}

void TestNetworkSettings::cleanup()
{
    setProxyEnvironment("https_proxy", QByteArray(), QByteArray());
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void TestNetworkSettings::setProxyEnvironment(
    const char *variable, const QByteArray &value, const QByteArray &noProxy)
{
    for (const char *name :
        {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "NO_PROXY"})
        qunsetenv(name);
    if (!value.isEmpty())
        qputenv(variable, value);
    if (noProxy.isEmpty())
        qunsetenv("no_proxy");
    else
        qputenv("no_proxy", noProxy);
}

// ---- host settings ------------------------------------------------------------------

void TestNetworkSettings::hostDocument_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("hosts"); // the hosts added to the table
    QTest::addColumn<QString>("success"); // of PUT over https on a.example
    QTest::addColumn<QString>("fail");
    QTest::addColumn<QString>("flags"); // progress, overwrite, head over https

    const QString put
        = requestElement(QStringLiteral("PUT"), QStringLiteral("201,204"), QStringLiteral("403"));
    const QString flagsOn = QStringLiteral("<PROGRESSENABLED>TRUE</PROGRESSENABLED>"
                                           "<UPLOADOVERWRITEENABLED>TRUE</UPLOADOVERWRITEENABLED>"
                                           "<VERIFICATIONWITHHEAD>TRUE</VERIFICATIONWITHHEAD>");
    const QString a = QStringLiteral("a.example"), b = QStringLiteral("b.example");
    const QString good = hostElement(b, protocolElement(QStringLiteral("https"), put));

    QTest::newRow("complete") << settingsDocument(
        hostElement(a, protocolElement(QStringLiteral("https"), flagsOn + put)))
                              << true << "" << QStringList {a} << "201,204"
                              << "403"
                              << "111";
    QTest::newRow("flags absent") << settingsDocument(
        hostElement(a, protocolElement(QStringLiteral("https"), put)))
                                  << true << "" << QStringList {a} << "201,204"
                                  << "403"
                                  << "100";
    QTest::newRow("flags in small letters") << settingsDocument(hostElement(a,
        protocolElement(QStringLiteral("https"),
            QStringLiteral("<PROGRESSENABLED>true</PROGRESSENABLED><UPLOADOVERWRITEENABLED>True"
                           "</UPLOADOVERWRITEENABLED><VERIFICATIONWITHHEAD> TRUE</VERIFICATIONWITHHEAD>")
                + put))) << true << "" << QStringList {a}
                                            << "201,204"
                                            << "403"
                                            << "000";
    QTest::newRow("first request of a keyword answers") << settingsDocument(hostElement(a,
        protocolElement(QStringLiteral("https"),
            put + requestElement(QStringLiteral("PUT"), QStringLiteral("200"), QStringLiteral("500")))))
                                                        << true << "" << QStringList {a} << "201,204"
                                                        << "403"
                                                        << "100";
    QTest::newRow("codes kept in 16 bits") << settingsDocument(hostElement(a,
        protocolElement(QStringLiteral("https"),
            requestElement(QStringLiteral("PUT"), QStringLiteral("70000,abc,207"), QStringLiteral("-1")))))
                                           << true << "" << QStringList {a} << "4464,0,207"
                                           << "0"
                                           << "100";
    QTest::newRow("protocol without request stores nothing")
        << settingsDocument(hostElement(a, protocolElement(QStringLiteral("https"), flagsOn))) << true << ""
        << QStringList() << ""
        << ""
        << "000";
    QTest::newRow("host without URL")
        << settingsDocument(good + QStringLiteral("<HOST>") + protocolElement(QStringLiteral("https"), put)
               + QStringLiteral("</HOST>") + hostElement(a, protocolElement(QStringLiteral("https"), put)))
        << false << "Wrong Settings, more than one URL!" << QStringList() << ""
        << ""
        << "000";
    QTest::newRow("host with two URLs")
        << settingsDocument(good + hostElement(a, QStringLiteral("<URL>c.example</URL>"))) << false
        << "Wrong Settings, more than one URL!" << QStringList() << ""
        << ""
        << "000";
    QTest::newRow("two EXPECTEDRESULTS")
        << settingsDocument(good).replace(
               QStringLiteral("</WEBDAVSETTINGS>"), QStringLiteral("<EXPECTEDRESULTS/></WEBDAVSETTINGS>"))
        << false << "Wrong Settings, more than one WebDAV-Config for expected Results!" << QStringList() << ""
        << ""
        << "000";
    QTest::newRow("no EXPECTEDRESULTS") << QStringLiteral("<WEBDAVSETTINGS>%1</WEBDAVSETTINGS>").arg(good)
                                        << false << "Empty Settings!" << QStringList() << ""
                                        << ""
                                        << "000";
    QTest::newRow("request without keyword")
        << settingsDocument(good
               + hostElement(a,
                   protocolElement(QStringLiteral("https"),
                       QStringLiteral("<REQUEST><RESULTSUCCESS>201</RESULTSUCCESS></REQUEST>"))))
        << false << "Wrong Settings, more than one KEYWORD!" << QStringList() << ""
        << ""
        << "000";
    QTest::newRow("request with two keywords")
        << settingsDocument(good
               + hostElement(a,
                   protocolElement(QStringLiteral("https"),
                       QStringLiteral("<REQUEST><KEYWORD>PUT</KEYWORD><KEYWORD>GET</KEYWORD></REQUEST>"))))
        << false << "Wrong Settings, more than one KEYWORD!" << QStringList() << ""
        << ""
        << "000";
    for (const char *flag : {"PROGRESSENABLED", "UPLOADOVERWRITEENABLED", "VERIFICATIONWITHHEAD"}) {
        const QString element = QStringLiteral("<%1>TRUE</%1>").arg(QLatin1String(flag));
        QTest::addRow("two %s", flag)
            << settingsDocument(
                   good + hostElement(a, protocolElement(QStringLiteral("https"), element + element + put)))
            << false << QStringLiteral("Wrong Settings, more than one %1!").arg(QLatin1String(flag))
            << QStringList() << ""
            << ""
            << "000";
    }
}

void TestNetworkSettings::hostDocument()
{
    QFETCH(QString, xml);
    QFETCH(bool, accepted);
    QFETCH(QString, error);
    QFETCH(QStringList, hosts);
    QFETCH(QString, success);
    QFETCH(QString, fail);
    QFETCH(QString, flags);

    // A table that already holds an entry: a refused file leaves exactly that.
    TWebDAVHostTable table;
    QVERIFY(parseInto(settingsDocument(hostElement(QStringLiteral("seed.example"),
                          protocolElement(QStringLiteral("http"),
                              requestElement(QStringLiteral("GET"), QStringLiteral("200"), QString())))),
        table));

    TestSupport::LogCapture log;
    QCOMPARE(parseInto(xml, table), accepted);
    if (error.isEmpty())
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    else
        QVERIFY2(log.contains(error), qPrintable(log.text()));

    QStringList expectedHosts = hosts;
    expectedHosts << QStringLiteral("seed.example");
    QStringList keys = table.keys();
    keys.sort();
    expectedHosts.sort();
    QCOMPARE(keys, expectedHosts);

    const CWebDAVSettings entry = table.value(QStringLiteral("a.example"));
    const QString https = QStringLiteral("https"), put = QStringLiteral("PUT");
    QCOMPARE(codesText(entry.getSuccessResult(put, https)), success);
    QCOMPARE(codesText(entry.getFailResult(put, https)), fail);
    if (table.contains(QStringLiteral("a.example"))) {
        const QString got = QStringLiteral("%1%2%3")
                                .arg(int(entry.isProgressEnabled(https)))
                                .arg(int(entry.isUploadOverwriteEnabled(https)))
                                .arg(int(entry.verificationWithHead(https)));
        QCOMPARE(got, flags);
        QVERIFY(entry.containsHostAndProtocol(https));
        QVERIFY(!entry.containsHostAndProtocol(QStringLiteral("http")));
        // A protocol the entry does not list.
        QVERIFY(entry.isProgressEnabled(QStringLiteral("http")));
        QVERIFY(!entry.isUploadOverwriteEnabled(QStringLiteral("http")));
    }
}

void TestNetworkSettings::readingAgainChangesNoAnswer()
{
    const QString host = QStringLiteral("m.example");
    const QString first = settingsDocument(hostElement(host,
        protocolElement(QStringLiteral("https"),
            QStringLiteral("<UPLOADOVERWRITEENABLED>TRUE</UPLOADOVERWRITEENABLED>")
                + requestElement(QStringLiteral("PUT"), QStringLiteral("201"), QString()))));
    const QString second = settingsDocument(hostElement(host,
        protocolElement(QStringLiteral("https"),
            QStringLiteral("<PROGRESSENABLED>FALSE</PROGRESSENABLED>")
                + requestElement(QStringLiteral("PUT"), QStringLiteral("200"), QString()))
            + protocolElement(QStringLiteral("http"),
                requestElement(QStringLiteral("MKCOL"), QStringLiteral("201"), QStringLiteral("405")))));
    TWebDAVHostTable table;
    QVERIFY(parseInto(first, table));
    QVERIFY(parseInto(second, table));
    QVERIFY(parseInto(first, table));
    const CWebDAVSettings entry = table.value(host);
    QVERIFY(entry.isUploadOverwriteEnabled(QStringLiteral("https")));
    QVERIFY(entry.isProgressEnabled(QStringLiteral("https")));
    QCOMPARE(codesText(entry.getSuccessResult(QStringLiteral("PUT"), QStringLiteral("https"))),
        QStringLiteral("201"));
    // What was missing is added.
    QCOMPARE(codesText(entry.getFailResult(QStringLiteral("MKCOL"), QStringLiteral("http"))),
        QStringLiteral("405"));
    QVERIFY(!entry.isUploadOverwriteEnabled(QStringLiteral("http")));
}

void TestNetworkSettings::specialHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("key");
    const QString one = QLatin1String(WebDAVHostTable::cSpecialHosts[0]);
    const QString two = QLatin1String(WebDAVHostTable::cSpecialHosts[1]);
    QTest::newRow("provider itself") << one << one;
    QTest::newRow("customer of the first") << QStringLiteral("anna.") + one << one;
    QTest::newRow("customer of the second") << QStringLiteral("x-") + two + QStringLiteral(".org") << two;
    QTest::newRow("letter case counts") << one.toUpper() << one.toUpper();
    QTest::newRow("other host") << QStringLiteral("dav.other.example") << QStringLiteral("dav.other.example");
    QTest::newRow("empty") << QString() << QString();
}

void TestNetworkSettings::specialHosts()
{
    QFETCH(QString, host);
    QFETCH(QString, key);
    QCOMPARE(WebDAVHostTable::specialHostCheck(host), key);
    QCOMPARE(m_Network->specialHostCheck(host), key);
}

void TestNetworkSettings::hostSettingsFiles()
{
    const QString https = QStringLiteral("https"), http = QStringLiteral("http"), put = QStringLiteral("PUT");
    const QString one = QLatin1String(WebDAVHostTable::cSpecialHosts[0]);
    const QString two = QLatin1String(WebDAVHostTable::cSpecialHosts[1]);
    const QString shipped = settingsDocument(
        hostElement(QStringLiteral("both.example"),
            protocolElement(https,
                QStringLiteral("<VERIFICATIONWITHHEAD>TRUE</VERIFICATIONWITHHEAD>")
                    + requestElement(put, QStringLiteral("201"), QStringLiteral("403"))))
        + hostElement(one, protocolElement(https, requestElement(put, QStringLiteral("201"), QString()))));
    const QString user
        = settingsDocument(hostElement(QStringLiteral("both.example"),
                               protocolElement(http, requestElement(put, QStringLiteral("204"), QString()))
                                   + protocolElement(https,
                                       QStringLiteral("<UPLOADOVERWRITEENABLED>TRUE</UPLOADOVERWRITEENABLED>")
                                           + requestElement(put, QStringLiteral("299"), QString())))
            + hostElement(QStringLiteral("user.example"),
                protocolElement(http,
                    QStringLiteral("<UPLOADOVERWRITEENABLED>TRUE</UPLOADOVERWRITEENABLED>")
                        + requestElement(put, QStringLiteral("201"), QString())))
            + hostElement(QStringLiteral("anna.") + two,
                protocolElement(https,
                    QStringLiteral("<UPLOADOVERWRITEENABLED>TRUE</UPLOADOVERWRITEENABLED>")
                        + requestElement(put, QStringLiteral("201"), QString()))));

    // The user's file as the compatibility test may write it: encrypted with the static key.
    QVERIFY(TestSupport::writeFile(shippedFile(), shipped.toUtf8()));
    CStaticDataCrypter crypter(QV2GlobalData()->getQuorvexMasterPassPhrase(), CEncryptionSettings());
    CEncryptedXMLWriter writer(&crypter);
    QXmlStreamReader reader(user);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::Invalid)
            writer.m_XmlStreamWriter.writeCurrentToken(reader);
    }
    QVERIFY(!reader.hasError());
    QVERIFY(writer.writeFileEncrypted(userFile()));
    QVERIFY(!TestSupport::readFile(userFile()).contains("user.example"));

    TestSupport::LogCapture log;
    QVERIFY2(m_Network->reload(), qPrintable(log.text()));
    QVERIFY2(m_Network->reloadUserSettings(), qPrintable(log.text()));
    QVERIFY(log.contains(QStringLiteral("WebDAV-Settings loaded!")));
    QVERIFY(log.contains(QStringLiteral("WebDAV-User-Settings loaded!")));

    // The shipped entry answers outright, even for a protocol only the user's file lists.
    QCOMPARE(codesText(m_Network->getSuccessResult(QStringLiteral("both.example"), put, https)),
        QStringLiteral("201"));
    QCOMPARE(codesText(m_Network->getFailResult(QStringLiteral("both.example"), put, https)),
        QStringLiteral("403"));
    QVERIFY(m_Network->verificationWithHead(QStringLiteral("both.example"), https));
    QVERIFY(!m_Network->isUploadOverwriteEnabled(QStringLiteral("both.example"), https));
    QVERIFY(m_Network->getSuccessResult(QStringLiteral("both.example"), put, http).isEmpty());
    QVERIFY(m_Network->isProgressEnabled(QStringLiteral("both.example"), http));
    // The user's entry answers for a host the shipped file lacks.
    QVERIFY(m_Network->isUploadOverwriteEnabled(QStringLiteral("user.example"), http));
    QCOMPARE(codesText(m_Network->getSuccessResult(QStringLiteral("user.example"), put, http)),
        QStringLiteral("201"));
    // A host in neither table.
    QVERIFY(!m_Network->isProgressEnabled(QStringLiteral("none.example"), http));
    QVERIFY(!m_Network->isUploadOverwriteEnabled(QStringLiteral("none.example"), http));
    QVERIFY(!m_Network->verificationWithHead(QStringLiteral("none.example"), http));
    QVERIFY(m_Network->getFailResult(QStringLiteral("none.example"), put, http).isEmpty());

    // White lists.
    QVERIFY(m_Network->isInOfficialWhiteList(QStringLiteral("both.example")));
    QVERIFY(m_Network->isInOfficialWhiteList(QStringLiteral("anna.") + one));
    QVERIFY(!m_Network->isInOfficialWhiteList(QStringLiteral("user.example")));
    QVERIFY(m_Network->isInUserWhiteList(QStringLiteral("user.example"), http));
    QVERIFY(!m_Network->isInUserWhiteList(QStringLiteral("user.example"), https));
    // The user's entry of a customer host is found by its own name only: the per-host
    // queries look up the provider's name.
    QVERIFY(m_Network->isInUserWhiteList(QStringLiteral("anna.") + two, https));
    QVERIFY(!m_Network->isUploadOverwriteEnabled(QStringLiteral("anna.") + two, https));

    // Reading the same file again answers the same.
    QVERIFY(m_Network->reloadUserSettings());
    QVERIFY(m_Network->isUploadOverwriteEnabled(QStringLiteral("user.example"), http));
    QCOMPARE(codesText(m_Network->getSuccessResult(QStringLiteral("user.example"), put, http)),
        QStringLiteral("201"));
}

void TestNetworkSettings::malformedFilesAreRefused_data()
{
    QTest::addColumn<bool>("shipped");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    const QByteArray newHostThenBroken
        = settingsDocument(hostElement(QStringLiteral("late.example"),
                               protocolElement(QStringLiteral("http"),
                                   requestElement(QStringLiteral("PUT"), QStringLiteral("201"), QString())))
            + QStringLiteral("<HOST><PROTOCOL name=\"http\"/></HOST>"))
              .toUtf8();
    for (bool shipped : {false, true}) {
        const char *which = shipped ? "shipped" : "user";
        const QString notLoaded = shipped ? QStringLiteral("WebDAV-Settings not loaded!")
                                          : QStringLiteral("WebDAV-User-Settings not loaded!");
        QTest::addRow("%s: broken XML", which)
            << shipped << QByteArray("<?xml version=\"1.0\"?><HOST><URL>") << notLoaded;
        QTest::addRow("%s: not XML and not encrypted", which)
            << shipped << QByteArray("garbage that decrypts to nothing") << notLoaded;
        QTest::addRow("%s: empty", which) << shipped << QByteArray() << notLoaded;
        QTest::addRow("%s: count error after a good host", which)
            << shipped << newHostThenBroken << QStringLiteral("Wrong Settings, more than one URL!");
    }
}

void TestNetworkSettings::malformedFilesAreRefused()
{
    QFETCH(bool, shipped);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    // What the tables answered before.
    const QString good = settingsDocument(hostElement(QStringLiteral("kept.example"),
        protocolElement(QStringLiteral("http"),
            QStringLiteral("<UPLOADOVERWRITEENABLED>TRUE</UPLOADOVERWRITEENABLED>")
                + requestElement(QStringLiteral("PUT"), QStringLiteral("201"), QString()))));
    const QString file = shipped ? shippedFile() : userFile();
    QVERIFY(TestSupport::writeFile(file, good.toUtf8()));
    QVERIFY(shipped ? m_Network->reload() : m_Network->reloadUserSettings());

    QVERIFY(TestSupport::writeFile(file, content));
    TestSupport::LogCapture log;
    QVERIFY(!(shipped ? m_Network->reload() : m_Network->reloadUserSettings()));
    QVERIFY2(log.contains(error), qPrintable(log.text()));

    QVERIFY(m_Network->isUploadOverwriteEnabled(QStringLiteral("kept.example"), QStringLiteral("http")));
    QVERIFY(!m_Network->isInUserWhiteList(QStringLiteral("late.example"), QStringLiteral("http")));
    QVERIFY(!m_Network->isInOfficialWhiteList(QStringLiteral("late.example")));
    QVERIFY(
        m_Network
            ->getSuccessResult(QStringLiteral("late.example"), QStringLiteral("PUT"), QStringLiteral("http"))
            .isEmpty());

    // A missing file is logged the same way and changes nothing either.
    QVERIFY(QFile::remove(file));
    QVERIFY(!(shipped ? m_Network->reload() : m_Network->reloadUserSettings()));
    QVERIFY(m_Network->isUploadOverwriteEnabled(QStringLiteral("kept.example"), QStringLiteral("http")));
}

void TestNetworkSettings::shippedTemplateReads()
{
    const QByteArray shipped = TestSupport::readFile(
        QV2GlobalData()->workingDirectory() + QStringLiteral("WebDAVSettings_template.xml"));
    QVERIFY(!shipped.isEmpty());
    QDomDocument document;
    QVERIFY(document.setContent(shipped));
    TWebDAVHostTable table;
    TestSupport::LogCapture log;
    QVERIFY(WebDAVHostTable::mergeDocument(document, table));
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));

    // The official white list holds the two providers, each request kind with its codes.
    QStringList hosts = table.keys();
    hosts.sort();
    QStringList special;
    for (const char *name : WebDAVHostTable::cSpecialHosts)
        special << QLatin1String(name);
    special.sort();
    QCOMPARE(hosts, special);
    const char *const keywords[] = {"PUT", "POST", "HEAD", "GET", "DELETE", "MOVE", "PROPFIND", "MKCOL"};
    for (const QString &host : hosts) {
        const CWebDAVSettings &settings = table.value(host);
        QVERIFY2(settings.containsHostAndProtocol(QStringLiteral("https")), qPrintable(host));
        for (const char *keyword : keywords) {
            QVERIFY2(!settings.getSuccessResult(QLatin1String(keyword), QStringLiteral("https")).isEmpty(),
                qPrintable(host + QLatin1Char(' ') + QLatin1String(keyword)));
            QVERIFY2(!settings.getFailResult(QLatin1String(keyword), QStringLiteral("https")).isEmpty(),
                qPrintable(host + QLatin1Char(' ') + QLatin1String(keyword)));
        }
        QVERIFY(settings.verificationWithHead(QStringLiteral("https")));
    }

    // As start-up provides it: a customer's host under a provider's name is white-listed.
    QVERIFY(TestSupport::writeFile(shippedFile(), shipped));
    QVERIFY(m_Network->reload());
    const QString customer = QStringLiteral("anna.") + special.first();
    QVERIFY(m_Network->isInOfficialWhiteList(customer));
    QCOMPARE(m_Network->getSuccessResult(customer, QStringLiteral("PROPFIND"), QStringLiteral("https")),
        QList<quint16> {207});
    QVERIFY(!m_Network->isInOfficialWhiteList(QStringLiteral("127.0.0.1")));
}

// ---- proxy --------------------------------------------------------------------------

void TestNetworkSettings::firstUsableHttpProxy_data()
{
    QTest::addColumn<QList<QNetworkProxy>>("proxies");
    QTest::addColumn<QString>("host");

    const QNetworkProxy socks(QNetworkProxy::Socks5Proxy, QStringLiteral("socks.example"), 1080);
    const QNetworkProxy first(QNetworkProxy::HttpProxy, QStringLiteral("first.example"), 8080);
    const QNetworkProxy second(QNetworkProxy::HttpProxy, QStringLiteral("second.example"), 3128);
    QTest::newRow("socks then two http") << QList<QNetworkProxy> {socks, first, second} << "first.example";
    QTest::newRow("port 0 skipped") << QList<QNetworkProxy> {
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("zero.example"), 0),
        second} << "second.example";
    QTest::newRow("port 1 skipped") << QList<QNetworkProxy> {QNetworkProxy(
        QNetworkProxy::HttpProxy, QStringLiteral("one.example"), 1)}
                                    << "";
    QTest::newRow("empty host skipped")
        << QList<QNetworkProxy> {QNetworkProxy(QNetworkProxy::HttpProxy, QString(), 8080), second}
        << "second.example";
    QTest::newRow("caching proxies never") << QList<QNetworkProxy> {
        QNetworkProxy(QNetworkProxy::HttpCachingProxy, QStringLiteral("c.example"), 8080),
        QNetworkProxy(QNetworkProxy::FtpCachingProxy, QStringLiteral("f.example"),
            2121)} << "";
    QTest::newRow("none") << QList<QNetworkProxy> {QNetworkProxy(QNetworkProxy::NoProxy)} << "";
    QTest::newRow("empty list") << QList<QNetworkProxy>() << "";
}

void TestNetworkSettings::firstUsableHttpProxy()
{
    QFETCH(QList<QNetworkProxy>, proxies);
    QFETCH(QString, host);
    const QNetworkProxy proxy = CNetworkSettings::firstUsableHttpProxy(proxies);
    QCOMPARE(proxy.hostName(), host);
    QCOMPARE(proxy.type(), host.isEmpty() ? QNetworkProxy::NoProxy : QNetworkProxy::HttpProxy);
}

void TestNetworkSettings::proxyGivenByHand_data()
{
    QTest::addColumn<QNetworkProxy>("proxy");
    QTest::addColumn<QString>("text");

    QTest::newRow("http") << QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128,
        QStringLiteral("puser"), QStringLiteral("Pr0xySecret"))
                          << "host: proxy.example port: 3128 type: HttpProxy\n";
    QTest::newRow("none") << QNetworkProxy(QNetworkProxy::NoProxy) << "host:  port: 0 type: NoProxy\n";
    QTest::newRow("socks") << QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("s.example"), 1080)
                           << "host: s.example port: 1080 type: Socks5Proxy\n";
    QTest::newRow("caching") << QNetworkProxy(QNetworkProxy::HttpCachingProxy, QStringLiteral("c.example"),
        80) << "host: c.example port: 80 type: HttpCachingProxy\n";
}

void TestNetworkSettings::proxyGivenByHand()
{
    QFETCH(QNetworkProxy, proxy);
    QFETCH(QString, text);

    const QByteArray settingsBefore = TestSupport::readFile(CIniFileSettings::instance()->fileName());
    TestSupport::LogCapture log;
    m_Network->setProxy(proxy);
    QCOMPARE(m_Network->getProxy(), proxy);
    QCOMPARE(QNetworkProxy::applicationProxy(), proxy);
    QCOMPARE(m_Network->getCurrentProxySettings(), text);
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    // Nothing is written to the settings file.
    QCOMPARE(TestSupport::readFile(CIniFileSettings::instance()->fileName()), settingsBefore);

    // The default proxy is no choice at all: reported, and handed back all the same.
    m_Network->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    QCOMPARE(m_Network->getProxy().type(), QNetworkProxy::DefaultProxy);
    QVERIFY(log.contains(QStringLiteral("ASSERT: \"m_Proxy.type() != QNetworkProxy::DefaultProxy\"")));
}

void TestNetworkSettings::proxyAtReinit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("updated"); // the automatic proxy was written back

    // The ping address is an https one.
    const QByteArray environment("http://envuser:EnvSecret9@envproxy.example:8080");
    const QByteArray https("https_proxy");
    QTest::newRow("manual proxy, system not asked")
        << int(CIniFileSettings::eManualProxy) << https << environment << QByteArray() << "proxy.example"
        << 3128 << "Pr0xySecret" << false;
    QTest::newRow("no proxy") << int(CIniFileSettings::eNoProxy) << https << environment << QByteArray()
                              << "proxy.example" << 3128 << "Pr0xySecret" << false;
    QTest::newRow("automatic from the environment")
        << int(CIniFileSettings::eAutomaticProxy) << https << environment << QByteArray()
        << "envproxy.example" << 8080 << "EnvSecret9" << true;
    QTest::newRow("automatic, http_proxy stands in for https_proxy")
        << int(CIniFileSettings::eAutomaticProxy) << QByteArray("http_proxy") << environment << QByteArray()
        << "envproxy.example" << 8080 << "EnvSecret9" << true;
    QTest::newRow("automatic, no_proxy names the ping host")
        << int(CIniFileSettings::eAutomaticProxy) << https << environment
        << QByteArray("localhost,ping.quorvex.net") << "" << 0 << "" << true;
    QTest::newRow("automatic, upper-case names are not read")
        << int(CIniFileSettings::eAutomaticProxy) << QByteArray("HTTPS_PROXY") << environment << QByteArray()
        << "" << 0 << "" << true;
    QTest::newRow("automatic, all_proxy is not read")
        << int(CIniFileSettings::eAutomaticProxy) << QByteArray("all_proxy") << environment << QByteArray()
        << "" << 0 << "" << true;
    QTest::newRow("automatic, a SOCKS proxy is not taken")
        << int(CIniFileSettings::eAutomaticProxy) << https << QByteArray("socks5://envproxy.example:1080")
        << QByteArray() << "" << 0 << "" << true;
    QTest::newRow("automatic, nothing anywhere") << int(CIniFileSettings::eAutomaticProxy) << https
                                                 << QByteArray() << QByteArray() << "" << 0 << "" << false;
}

void TestNetworkSettings::proxyAtReinit()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, noProxy);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(bool, updated);

    CIniFileSettings *settings = CIniFileSettings::instance();
    const bool nothingStored = environment.isEmpty();
    settings->writeProxySettings(nothingStored
            ? QNetworkProxy(QNetworkProxy::NoProxy)
            : QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128,
                QStringLiteral("puser"), QStringLiteral("Pr0xySecret")),
        CIniFileSettings::_ProxySettings_(kind));
    setProxyEnvironment(variable.constData(), environment, noProxy);

    TestSupport::LogCapture log;
    QSignalSpy changed(m_Network, &CNetworkSettings::doSettingsChanged);
    m_Network->reinit();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_Network->isAutomaticProxy(), kind == CIniFileSettings::eAutomaticProxy);

    const QNetworkProxy proxy = m_Network->getProxy();
    const QNetworkProxy::ProxyType type = kind == CIniFileSettings::eManualProxy
        ? QNetworkProxy::HttpProxy
        : (kind == CIniFileSettings::eAutomaticProxy && !host.isEmpty() ? QNetworkProxy::HttpProxy
                                                                        : QNetworkProxy::NoProxy);
    QCOMPARE(proxy.type(), type);
    QCOMPARE(proxy.hostName(), host);
    QCOMPARE(int(proxy.port()), port);
    QCOMPARE(proxy.password(), password);
    QCOMPARE(QNetworkProxy::applicationProxy(), proxy);
    QCOMPARE(log.contains(QStringLiteral("automatic updating Proxy")), updated);

    // What the settings file holds: the kind stays, the written proxy reads back whole,
    // and no password stands in it in clear.
    QNetworkProxy stored;
    QCOMPARE(settings->readIncompleteProxySettings(stored), kind);
    QCOMPARE(stored.hostName(), host);
    QCOMPARE(stored.password(), password);
    const QByteArray file = TestSupport::readFile(settings->fileName());
    QVERIFY(!file.isEmpty());
    QVERIFY(!file.contains("Pr0xySecret"));
    QVERIFY(!file.contains("EnvSecret9"));
    // Nor in the log.
    QVERIFY(!log.contains(QStringLiteral("Pr0xySecret")));
    QVERIFY(!log.contains(QStringLiteral("EnvSecret9")));
    QVERIFY(!log.contains(QStringLiteral("envuser")));
    if (kind == CIniFileSettings::eAutomaticProxy)
        QVERIFY(log.contains(QStringLiteral("http_proxy")));

    // The settings text says where an automatic proxy comes from, and never holds a secret.
    const QString text = m_Network->getCurrentProxySettings();
    QCOMPARE(text.contains(QStringLiteral("environment variables http_proxy")),
        kind == CIniFileSettings::eAutomaticProxy);
    QVERIFY(text.startsWith(QStringLiteral("host: %1 port: %2 type: ").arg(host).arg(port)));
    QVERIFY(!text.contains(QStringLiteral("Secret")));
    // A proxy given by hand is no longer the system's.
    m_Network->setProxy(proxy);
    QVERIFY(!m_Network->isAutomaticProxy());
    QVERIFY(!m_Network->getCurrentProxySettings().contains(QStringLiteral("environment")));
}

void TestNetworkSettings::boundedValuesAtReinit_data()
{
    QTest::addColumn<quint32>("storedPorts");
    QTest::addColumn<quint64>("storedBlocksize");
    QTest::addColumn<int>("ports");
    QTest::addColumn<quint64>("blocksize");
    QTest::addColumn<bool>("warned");

    QTest::newRow("missing") << 0u << quint64(0) << 3 << quint64(256000) << false;
    QTest::newRow("one connection") << 1u << quint64(256000) << 1 << quint64(256000) << false;
    QTest::newRow("usual") << 5u << quint64(2 * 1024 * 1024) << 5 << quint64(2 * 1024 * 1024) << false;
    QTest::newRow("block size too small") << 3u << quint64(1000) << 3 << quint64(256000) << false;
    QTest::newRow("too many, too large")
        << 1000u << quint64(1000000000000) << 64 << quint64(16 * 1024 * 1024) << true;
    // A negative count written as unsigned never becomes a negative connection count.
    QTest::newRow("largest unsigned")
        << std::numeric_limits<quint32>::max() << std::numeric_limits<quint64>::max() << 64
        << quint64(16 * 1024 * 1024) << true;
}

void TestNetworkSettings::boundedValuesAtReinit()
{
    QFETCH(quint32, storedPorts);
    QFETCH(quint64, storedBlocksize);
    QFETCH(int, ports);
    QFETCH(quint64, blocksize);
    QFETCH(bool, warned);

    CIniFileSettings *settings = CIniFileSettings::instance();
    settings->setPorts(storedPorts);
    settings->setBlocksize(storedBlocksize);
    TestSupport::LogCapture log;
    m_Network->reinit();
    QCOMPARE(m_Network->getPorts(), ports);
    QCOMPARE(m_Network->getBlocksize(), blocksize);
    QCOMPARE(m_Network->getBlockSize(), blocksize);
    QCOMPARE(log.contains(QStringLiteral("out of range")), warned);
    QVERIFY(log.contains(QStringLiteral("Ports: ")));
    QVERIFY(log.contains(QStringLiteral("Blocksize: ")));
}

void TestNetworkSettings::boundsNeverUnderflow()
{
    QCOMPARE(CNetworkSettings::boundedPorts(0), 1);
    QCOMPARE(CNetworkSettings::boundedPorts(-1), 1);
    QCOMPARE(CNetworkSettings::boundedPorts(std::numeric_limits<qint64>::min()), 1);
    QCOMPARE(
        CNetworkSettings::boundedPorts(std::numeric_limits<qint64>::max()), CNetworkSettings::cMaximumPorts);
    QCOMPARE(CNetworkSettings::boundedBlocksize(0), CNetworkSettings::cMinimumBlocksize);
    QCOMPARE(CNetworkSettings::boundedLogPageSize(0), quint64(1));
    QCOMPARE(CNetworkSettings::boundedLogPageSize(2000), quint64(2000));
}

// ---- depots -------------------------------------------------------------------------

bool TestNetworkSettings::writeKey(const QString &path, CServerAccessKeyFile::_SpaceServerType_ type,
    const QByteArray &depotID, CServerAccessKeyFile::_SakhType_ kind, const QString &hostUrl,
    const QString &password, quint32 pageSize)
{
    CServerAccessKeyFile key(path);
    key.setType(type);
    key.setVersion(QV2GlobalData()->getSAKFileVersion());
    key.setGlobalDepotID(depotID);
    key.setSakhType(kind);
    key.setHostUrl(hostUrl);
    key.setHostName(QStringLiteral("depot"));
    key.setPassword(password);
    key.setOwnerName(QStringLiteral("owner"));
    key.setUserName(QStringLiteral("anna"));
    key.setStartDir(QStringLiteral("/dav"));
    key.setLogPageSize(pageSize);
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    return key.save(true, true);
}

void TestNetworkSettings::depotURLFromKey_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("hostUrl");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("url");

    const int webdav = CServerAccessKeyFile::eWebDav, webdavs = CServerAccessKeyFile::eWebDavs,
              qvp = CServerAccessKeyFile::eQVP;
    QTest::newRow("webdav over http") << webdav << "http://srv"
                                      << "pw" << true << "dav://anna:pw@srv/data/";
    QTest::newRow("webdav over https") << webdav << "https://srv"
                                       << "pw" << true << "davs://anna:pw@srv/data/";
    QTest::newRow("webdavs key, scheme from the host") << webdavs << "http://srv:8080"
                                                       << "pw" << true << "dav://anna:pw@srv:8080/data/";
    QTest::newRow("dav written") << webdav << "dav://srv"
                                 << "pw" << true << "dav://anna:pw@srv/data/";
    QTest::newRow("davs written") << webdavs << "davs://srv"
                                  << "pw" << true << "davs://anna:pw@srv/data/";
    // The credentials are encoded, so that the address parses back to them.
    QTest::newRow("awkward password")
        << webdavs << "https://srv"
        << "p@ss/w:rd #1" << true << "davs://anna:p%40ss%2Fw%3Ard%20%231@srv/data/";
    QTest::newRow("own hosting server") << qvp << "HTTP://home.example:8080"
                                        << "pw" << true << "qvp://home.example:8080";
    QTest::newRow("own hosting server over https") << qvp << "https://home.example"
                                                   << "pw" << true << "qvps://home.example";
    QTest::newRow("http key") << int(CServerAccessKeyFile::eHttp) << "http://srv"
                              << "pw" << false << "untouched";
    QTest::newRow("https key") << int(CServerAccessKeyFile::eHttps) << "https://srv"
                               << "pw" << false << "untouched";
    QTest::newRow("no type") << int(CServerAccessKeyFile::eNone) << "http://srv"
                             << "pw" << false << "untouched";
}

void TestNetworkSettings::depotURLFromKey()
{
    QFETCH(int, type);
    QFETCH(QString, hostUrl);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QString, url);

    CServerAccessKeyFile key;
    key.setType(CServerAccessKeyFile::_SpaceServerType_(type));
    key.setHostUrl(hostUrl);
    key.setStartDir(QStringLiteral("/data"));
    key.setUserName(QStringLiteral("anna"));
    key.setPassword(password);
    QString out = QStringLiteral("untouched");
    QCOMPARE(CNetworkSettings::depotURLFromKey(key, out), ok);
    QCOMPARE(out, url);
    if (ok && type != CServerAccessKeyFile::eQVP) {
        const CTransferUrl2 parsed(out);
        QVERIFY(parsed.isValidSpaceUrl());
        QCOMPARE(parsed.getType(), int(CTransferUrl2::eDAV));
        QCOMPARE(parsed.getUserName(), QStringLiteral("anna"));
        QCOMPARE(parsed.getPassword(), password);
    }
    if (ok && type == CServerAccessKeyFile::eQVP)
        QCOMPARE(CTransferUrl2(out).getType(), int(CTransferUrl2::eQVP));
}

void TestNetworkSettings::depotURLFromKeyFile()
{
    const QString folder = QV2GlobalData()->getLocalSAKFileFolder(true);
    QVERIFY(writeKey(folder + QStringLiteral("depot7.sakws"), CServerAccessKeyFile::eWebDavs, "D7",
        CServerAccessKeyFile::eLocalDepot, QStringLiteral("https://srv.example"), QStringLiteral("p@ss"),
        2000));
    m_Network->reinit();
    QString url = QStringLiteral("untouched");
    QVERIFY(m_Network->getDepotURL("D7", url));
    QCOMPARE(url, QStringLiteral("davs://anna:p%40ss@srv.example/dav/"));
    url = QStringLiteral("untouched");
    QVERIFY(!m_Network->getDepotURL("D8", url));
    QCOMPARE(url, QStringLiteral("untouched"));
}

void TestNetworkSettings::logPageSize_data()
{
    QTest::addColumn<unsigned int>("spaceID");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<unsigned long long>("pageSize");
    QTest::addColumn<QString>("logged");

    QTest::newRow("own protocol") << 1u << true << 2000ull << "";
    QTest::newRow("local key") << 2u << true << 500ull << "";
    QTest::newRow("key missing") << 3u << false << 2000ull << "";
    QTest::newRow("page size 0") << 4u << true << 1ull << "out of range";
    QTest::newRow("page size huge") << 5u << true << 100000ull << "out of range";
    QTest::newRow("unknown space") << 6u << false << 2000ull << "";
    QTest::newRow("key received for the space") << 7u << true << 300ull << "";
    QTest::newRow("no global space id") << 8u << false << 2000ull << "ASSERT: \"!globalSpaceID.isEmpty()\"";
    QTest::newRow("no key received for the space") << 9u << false << 2000ull << "";
}

void TestNetworkSettings::logPageSize()
{
    QFETCH(unsigned int, spaceID);
    QFETCH(bool, ok);
    QFETCH(unsigned long long, pageSize);
    QFETCH(QString, logged);

    const QString local = QV2GlobalData()->getLocalSAKFileFolder(true);
    const QString remote = QV2GlobalData()->getLocalRemoteSAKFileFolder(true);
    const QString https = QStringLiteral("https://srv.example");
    QVERIFY(writeKey(local + QStringLiteral("d500.sakw"), CServerAccessKeyFile::eWebDav, "D500",
        CServerAccessKeyFile::eLocalDepot, https, QStringLiteral("pw"), 500));
    QVERIFY(writeKey(local + QStringLiteral("d0.sakw"), CServerAccessKeyFile::eWebDav, "D0",
        CServerAccessKeyFile::eLocalDepot, https, QStringLiteral("pw"), 0));
    QVERIFY(writeKey(local + QStringLiteral("dbig.sakw"), CServerAccessKeyFile::eWebDav, "DBIG",
        CServerAccessKeyFile::eLocalDepot, https, QStringLiteral("pw"), 4000000000u));
    QVERIFY(writeKey(remote + QStringLiteral("S300.sakw"), CServerAccessKeyFile::eWebDav, "",
        CServerAccessKeyFile::eRemoteDepot, https, QStringLiteral("pw"), 300));
    CServerAccessKeyManager *keys = CServerAccessKeyManager::instance();
    QVERIFY(keys->loadFiles());

    FakeSpaces spaces;
    spaces.spaces = {{1, {false, QStringLiteral("D500"), QStringLiteral("S1")}},
        {2, {true, QStringLiteral("D500"), QStringLiteral("S2")}},
        {3, {true, QStringLiteral("D9"), QStringLiteral("S3")}},
        {4, {true, QStringLiteral("D0"), QStringLiteral("S4")}},
        {5, {true, QStringLiteral("DBIG"), QStringLiteral("S5")}},
        {7, {true, QString(), QStringLiteral("S300")}}, {8, {true, QString(), QString()}},
        {9, {true, QString(), QStringLiteral("S999")}}};

    TestSupport::LogCapture log;
    unsigned long long got = 0;
    QCOMPARE(CNetworkSettings::logPageSize(spaceID, got, spaces, keys), ok);
    QCOMPARE(got, pageSize);
    if (logged.isEmpty())
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    else
        QVERIFY2(log.contains(logged), qPrintable(log.text()));

    // Without the key manager only the own protocol answers.
    got = 0;
    QCOMPARE(CNetworkSettings::logPageSize(spaceID, got, spaces, nullptr), spaceID == 1);
    QCOMPARE(got, 2000ull);
}

QTEST_GUILESS_MAIN(TestNetworkSettings)
#include "tst_networksettings.moc"
