// Transfer URLs: every written scheme and its type, the fallback parser, the
// query items of the own protocol per URL type, the stored text of a depot
// with awkward credentials, the random cookie, the service addresses, and
// that no log line ever carries a password.
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <QtTest>

Q_DECLARE_METATYPE(CTransferUrl2::UrlComponents)

namespace {

using Components = CTransferUrl2::UrlComponents;
const Components cAllComponents = Components(CTransferUrl2::eUserName | CTransferUrl2::ePassword
    | CTransferUrl2::eHost | CTransferUrl2::ePort | CTransferUrl2::eScheme | CTransferUrl2::ePath
    | CTransferUrl2::eQuery | CTransferUrl2::eFragment);

QString assertionLine(const char *expression)
{
    return QStringLiteral("ASSERT: \"%1\"").arg(QLatin1String(expression));
}

const char cQueryTypeAssertion[] = "((m_Type == eQV1) || (m_Type == eQV2) || (m_Type == eQVP))";
const char cRestoreTypeAssertion[] = "((m_Type == eQV2) || (m_Type == eQVP))";

} // namespace

class TestTransferUrl : public QObject
{
    Q_OBJECT

private slots:
    void parsing_data();
    void parsing();
    void schemeChangeClassifiesAgain();
    void invalidQUrlStaysInvalid();
    void storedTextRoundTrip_data();
    void storedTextRoundTrip();
    void queryItemsByType_data();
    void queryItemsByType();
    void settingAnItemReplacesIt();
    void readingBadItems_data();
    void readingBadItems();
    void kvid();
    void cookiesDiffer();
    void components_data();
    void components();
    void spaceUrl_data();
    void spaceUrl();
    void asString_data();
    void asString();
    void toStringWithoutScheme();
    void pathOnlyWithSlash();
    void supportedProtocols_data();
    void supportedProtocols();
    void serviceAddresses();
    void updateUrlRefusesEmptyValues();
    void noPasswordInAnyLogLine_data();
    void noPasswordInAnyLogLine();
};

void TestTransferUrl::parsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("logical");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");

    const int qv1 = CTransferUrl2::eQV1, qv2 = CTransferUrl2::eQV2, dav = CTransferUrl2::eDAV,
              qvp = CTransferUrl2::eQVP, unknown = CTransferUrl2::eUnknown;
    QTest::newRow("qv2 in capitals") << "QV2://anna:secret@host.example:8080/space/a" << true << qv2 << "http"
                                     << "qv2"
                                     << "anna"
                                     << "secret"
                                     << "host.example" << 8080 << "/space/a";
    QTest::newRow("qv2 over tls") << "qv2s://anna:secret@host.example/space" << true << qv2 << "https"
                                  << "qv2s"
                                  << "anna"
                                  << "secret"
                                  << "host.example" << -1 << "/space";
    QTest::newRow("dav") << "dav://u:pw@dav.example/dav/space" << true << dav << "http"
                         << "dav"
                         << "u"
                         << "pw"
                         << "dav.example" << -1 << "/dav/space";
    QTest::newRow("davs") << "DavS://u:pw@dav.example:8443/d" << true << dav << "https"
                          << "davs"
                          << "u"
                          << "pw"
                          << "dav.example" << 8443 << "/d";
    QTest::newRow("qvp") << "qvp://u:p@home.example/x" << true << qvp << "http"
                         << "qvp"
                         << "u"
                         << "p"
                         << "home.example" << -1 << "/x";
    QTest::newRow("qvp over tls") << "qvps://home.example/x" << true << qvp << "https"
                                  << "qvps"
                                  << ""
                                  << ""
                                  << "home.example" << -1 << "/x";
    QTest::newRow("http") << "http://reg.example/kvas/" << true << qv1 << "http"
                          << "http"
                          << ""
                          << ""
                          << "reg.example" << -1 << "/kvas/";
    // Written back as given: an https address never turns into http.
    QTest::newRow("https") << "HTTPS://reg.example/kvas/" << true << qv1 << "https"
                           << "https"
                           << ""
                           << ""
                           << "reg.example" << -1 << "/kvas/";
    QTest::newRow("ftp") << "ftp://files.example/x" << true << unknown << "ftp"
                         << "ftp"
                         << ""
                         << ""
                         << "files.example" << -1 << "/x";
    // Strict parsing refuses these; the parts are taken apart by hand.
    QTest::newRow("space and hash in password")
        << "dav://user:pa ss#1@dav.example:8080/dav/space" << true << dav << "http"
        << "dav"
        << "user"
        << "pa ss#1"
        << "dav.example" << 8080 << "/dav/space";
    QTest::newRow("slash in password") << "qv2://user:pa/ss@host.example/" << true << qv2 << "http"
                                       << "qv2"
                                       << "user"
                                       << "pa/ss"
                                       << "host.example" << -1 << "/";
    // Dropping the port would send the requests elsewhere: the text is refused.
    QTest::newRow("port out of range") << "qv2://user:pa ss@host.example:70000/x" << false << unknown << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "" << -1 << "";
    QTest::newRow("at sign in password") << "dav://user:p@ss w@host.example/x" << false << unknown << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "" << -1 << "";
    QTest::newRow("empty") << "" << false << unknown << ""
                           << ""
                           << ""
                           << ""
                           << "" << -1 << "";
    QTest::newRow("no address") << "not a url" << false << unknown << ""
                                << ""
                                << ""
                                << ""
                                << "" << -1 << "";
}

void TestTransferUrl::parsing()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, type);
    QFETCH(QString, scheme);
    QFETCH(QString, logical);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, path);

    TestSupport::LogCapture log;
    const CTransferUrl2 url(text);
    QCOMPARE(url.isValid(), valid);
    QCOMPARE(url.getType(), type);
    QCOMPARE(url.getScheme(), scheme);
    QCOMPARE(url.getUserName(), user);
    QCOMPARE(url.getPassword(), password);
    QCOMPARE(url.getHost(), host);
    QCOMPARE(url.getPort(), port);
    QCOMPARE(url.getPathText(), path);
    if (!logical.isEmpty())
        QCOMPARE(url.getLogicalProtocol(), logical);
    // Only an unknown scheme asks for its logical form in vain.
    QCOMPARE(log.contains(assertionLine("false")), type == CTransferUrl2::eUnknown && !logical.isEmpty());
}

void TestTransferUrl::schemeChangeClassifiesAgain()
{
    CTransferUrl2 url(QStringLiteral("davs://u:p@dav.example/x"));
    QCOMPARE(url.getType(), int(CTransferUrl2::eDAV));
    url.setScheme(QStringLiteral("https"));
    QCOMPARE(url.getType(), int(CTransferUrl2::eQV1));
    url.setScheme(QStringLiteral("qvp"));
    QCOMPARE(url.getType(), int(CTransferUrl2::eQVP));
    QCOMPARE(url.getScheme(), QStringLiteral("http"));
    url.setScheme(QStringLiteral("gopher"));
    QCOMPARE(url.getType(), int(CTransferUrl2::eUnknown));
}

void TestTransferUrl::invalidQUrlStaysInvalid()
{
    TestSupport::LogCapture log;
    const QUrl invalid(QStringLiteral("davs://anna:Geheim42@ho st.example/x"), QUrl::TolerantMode);
    QVERIFY(!invalid.isValid());
    const CTransferUrl2 url(invalid);
    QCOMPARE(url.getType(), int(CTransferUrl2::eDAV));
    QVERIFY(!url.isValid());
    QVERIFY(!url.isValidUrl());
    QVERIFY(log.contains(QStringLiteral("Invalid URL: ")));
    QVERIFY(!log.contains(QStringLiteral("Geheim42")));
}

void TestTransferUrl::storedTextRoundTrip_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("plain") << "qv2"
                           << "anna"
                           << "secret"
                           << "qv2://anna:secret@host.example:8080/space/a";
    QTest::newRow("davs") << "davs"
                          << "anna"
                          << "se(cr)et!"
                          << "davs://anna:se(cr)et!@host.example:8080/space/a";
    // Characters that end or split the user part are encoded, so the text parses back.
    QTest::newRow("at and colon") << "dav"
                                  << "an:na"
                                  << "p@ss:w/rd#1"
                                  << "dav://an%3Ana:p%40ss%3Aw%2Frd%231@host.example:8080/space/a";
    QTest::newRow("space, percent, umlaut") << "qvp"
                                            << "anna" << QString::fromUtf8("50% gr\xC3\xBCn")
                                            << "qvp://anna:50%25%20gr%C3%BCn@host.example:8080/space/a";
}

void TestTransferUrl::storedTextRoundTrip()
{
    QFETCH(QString, scheme);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expectedText);

    CTransferUrl2 url(scheme + QStringLiteral("://host.example:8080/space/a"));
    url.setUserName(user);
    url.setPassword(password);
    const QString stored = url.asString(cAllComponents, true);
    QCOMPARE(stored, expectedText);

    const CTransferUrl2 again(stored);
    QVERIFY(again.isValidSpaceUrl());
    QCOMPARE(again.getType(), url.getType());
    QCOMPARE(again.getUserName(), user);
    QCOMPARE(again.getPassword(), password);
    QCOMPARE(again.getHost(), QStringLiteral("host.example"));
    QCOMPARE(again.getPort(), 8080);
    QCOMPARE(again.getPathText(), QStringLiteral("/space/a"));
    QCOMPARE(again.asString(cAllComponents, true), stored);
}

void TestTransferUrl::queryItemsByType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("expectedValue"); // empty: refused
    QTest::addColumn<QString>("assertion");

    const QString qv1 = QStringLiteral("http://h.example/x"), qv2 = QStringLiteral("qv2://h.example/x"),
                  dav = QStringLiteral("dav://h.example/x"), qvp = QStringLiteral("qvp://h.example/x"),
                  ftp = QStringLiteral("ftp://h.example/x");
    const QString queryType = QLatin1String(cQueryTypeAssertion),
                  restoreType = QLatin1String(cRestoreTypeAssertion);
    for (const QString &item :
        {QStringLiteral("SeekPos"), QStringLiteral("MaximumLength"), QStringLiteral("kv-id")}) {
        const QString value
            = item == QLatin1String("kv-id") ? QStringLiteral("id-7") : QStringLiteral("4096");
        QTest::addRow("%s on qv1", qPrintable(item)) << qv1 << item << value << "";
        QTest::addRow("%s on qv2", qPrintable(item)) << qv2 << item << value << "";
        QTest::addRow("%s on qvp", qPrintable(item)) << qvp << item << value << "";
        QTest::addRow("%s on dav", qPrintable(item)) << dav << item << "" << queryType;
        QTest::addRow("%s on unknown", qPrintable(item)) << ftp << item << "" << queryType;
    }
    QTest::newRow("K1RID on qv2") << qv2 << "K1RID"
                                  << "5"
                                  << "";
    QTest::newRow("K1RID on qvp") << qvp << "K1RID"
                                  << "0"
                                  << "";
    QTest::newRow("K1RID on qv1") << qv1 << "K1RID"
                                  << "" << restoreType;
    QTest::newRow("K1RID on dav") << dav << "K1RID"
                                  << "" << restoreType;
    QTest::newRow("K1RID negative") << qv2 << "K1RID"
                                    << ""
                                    << "(restoreID >= 0)";
}

void TestTransferUrl::queryItemsByType()
{
    QFETCH(QString, text);
    QFETCH(QString, item);
    QFETCH(QString, expectedValue);
    QFETCH(QString, assertion);

    CTransferUrl2 url(text);
    TestSupport::LogCapture log;
    const bool negative = QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("negative"));
    const QString value = expectedValue.isEmpty() ? QStringLiteral("4096") : expectedValue;
    if (item == QLatin1String("SeekPos"))
        url.setSeekPos(value.toULongLong());
    else if (item == QLatin1String("MaximumLength"))
        url.setMaximumLength(value.toULongLong());
    else if (item == QLatin1String("kv-id"))
        url.setKVID(value);
    else
        url.setRestoreID(negative ? -1 : value.toLongLong());

    QCOMPARE(url.getQueryItem(item).second, expectedValue);
    if (assertion.isEmpty()) {
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    } else {
        QVERIFY2(log.contains(QStringLiteral("ASSERT: \"%1\"").arg(assertion)), qPrintable(log.text()));
        QVERIFY(!url.getUrl().hasQuery());
    }

    // Reading answers by the same rules.
    log.clear();
    if (item == QLatin1String("SeekPos"))
        QCOMPARE(url.getSeekPos(), expectedValue.toULongLong());
    else if (item == QLatin1String("MaximumLength"))
        QCOMPARE(url.getMaximumLength(), expectedValue.toULongLong());
    else if (item == QLatin1String("kv-id"))
        QCOMPARE(url.getKVID(), expectedValue);
    else
        QCOMPARE(url.getRestoreID(), expectedValue.toLongLong());
    if (!negative)
        QCOMPARE(log.contains(QStringLiteral("ASSERT: \"%1\"").arg(assertion)), !assertion.isEmpty());
}

void TestTransferUrl::settingAnItemReplacesIt()
{
    CTransferUrl2 url(QStringLiteral("qv2://u:p@h.example/space"));
    url.setSeekPos(0);
    QCOMPARE(url.getQueryItem(QStringLiteral("SeekPos")).second, QStringLiteral("0"));
    url.setMaximumLength(10);
    url.setKVID(QStringLiteral("a"));
    url.setSeekPos(100);
    url.setRestoreID(7);
    url.setRestoreID(8);
    const QUrlQuery query(url.getUrl());
    QCOMPARE(query.queryItems(),
        (QList<QPair<QString, QString>> {{QStringLiteral("MaximumLength"), QStringLiteral("10")},
            {QStringLiteral("kv-id"), QStringLiteral("a")},
            {QStringLiteral("SeekPos"), QStringLiteral("100")},
            {QStringLiteral("K1RID"), QStringLiteral("8")}}));
    url.removeKVID();
    url.removeRestoreID();
    QCOMPARE(QUrlQuery(url.getUrl()).queryItems(),
        (QList<QPair<QString, QString>> {{QStringLiteral("MaximumLength"), QStringLiteral("10")},
            {QStringLiteral("SeekPos"), QStringLiteral("100")}}));
    QCOMPARE(url.getRestoreID(), 0);
    QCOMPARE(url.getKVID(), QString());
}

void TestTransferUrl::readingBadItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("assertion");

    QTest::newRow("seek pos not a number") << "qv2://h.example/x?SeekPos=abc"
                                           << "ok";
    QTest::newRow("seek pos negative") << "qv2://h.example/x?SeekPos=-1"
                                       << "ok";
    QTest::newRow("maximum length too large") << "qv2://h.example/x?MaximumLength=99999999999999999999999"
                                              << "ok";
    QTest::newRow("restore id negative") << "qvp://h.example/x?K1RID=-5"
                                         << "(ok && (restoreID >= 0))";
    QTest::newRow("restore id not a number") << "qvp://h.example/x?K1RID=x1"
                                             << "(ok && (restoreID >= 0))";
}

void TestTransferUrl::readingBadItems()
{
    QFETCH(QString, text);
    QFETCH(QString, assertion);

    const CTransferUrl2 url(text);
    TestSupport::LogCapture log;
    QCOMPARE(url.getSeekPos() + url.getMaximumLength() + quint64(url.getRestoreID()), quint64(0));
    QVERIFY2(log.contains(QStringLiteral("ASSERT: \"%1\"").arg(assertion)), qPrintable(log.text()));
}

void TestTransferUrl::kvid()
{
    CTransferUrl2 url(QStringLiteral("http://reg.example/service.htm"));
    url.setKVID(QString());
    const QString first = url.getKVID();
    QVERIFY2(QRegularExpression(QStringLiteral("^tt[0-9]{26}$")).match(first).hasMatch(), qPrintable(first));
    url.setKVID(QString());
    QVERIFY(url.getKVID() != first);
    QCOMPARE(QUrlQuery(url.getUrl()).allQueryItemValues(QStringLiteral("kv-id")).size(), 1);
    url.setKVID(QStringLiteral("given"));
    QCOMPARE(url.getKVID(), QStringLiteral("given"));
}

void TestTransferUrl::cookiesDiffer()
{
    // Far more cookies than milliseconds pass: requests made in one millisecond still differ.
    QSet<QString> cookies;
    QString constantPart;
    for (int i = 0; i < 5000; ++i) {
        const QString cookie = (i % 2) ? CTransferUrl2::mkRandomCookie() : CTransferUrl2().getRandomCookie();
        QVERIFY(cookie.size() <= 30);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]+$")).match(cookie).hasMatch());
        if (constantPart.isEmpty())
            constantPart = cookie.right(13);
        QVERIFY(cookie.endsWith(constantPart));
        cookies.insert(cookie);
    }
    QCOMPARE(cookies.size(), 5000);
}

void TestTransferUrl::components_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Components>("components");
    QTest::addColumn<bool>("valid");

    const QString full = QStringLiteral("qv2://u:p@h.example:81/space?a=1#f");
    QTest::newRow("full, all parts") << full << cAllComponents << true;
    QTest::newRow("space url") << "dav://u:p@h.example/s" << Components(0x01 | 0x02 | 0x04 | 0x10 | 0x20)
                               << true;
    QTest::newRow("space url without password")
        << "dav://u@h.example/s" << Components(0x01 | 0x02 | 0x04 | 0x10 | 0x20) << false;
    QTest::newRow("no port") << "dav://u:p@h.example/s" << Components(CTransferUrl2::ePort) << false;
    QTest::newRow("no query") << "dav://u:p@h.example/s" << Components(CTransferUrl2::eQuery) << false;
    QTest::newRow("no fragment") << "dav://u:p@h.example/s" << Components(CTransferUrl2::eFragment) << false;
    QTest::newRow("no path") << "http://h.example" << Components(CTransferUrl2::ePath) << false;
    QTest::newRow("host and scheme") << "http://h.example"
                                     << Components(CTransferUrl2::eHost | CTransferUrl2::eScheme) << true;
    QTest::newRow("nothing asked of an invalid url") << "" << Components() << false;
}

void TestTransferUrl::components()
{
    QFETCH(QString, text);
    QFETCH(Components, components);
    QFETCH(bool, valid);

    const CTransferUrl2 url(text);
    QCOMPARE(url.isValid(components), valid);
    if (components
        == Components(CTransferUrl2::eUserName | CTransferUrl2::ePassword | CTransferUrl2::eHost
            | CTransferUrl2::eScheme | CTransferUrl2::ePath))
        QCOMPARE(url.isValidSpaceUrl(), valid);
    if (components == Components(CTransferUrl2::eHost | CTransferUrl2::eScheme))
        QCOMPARE(url.isValidUrl(), valid);
}

void TestTransferUrl::spaceUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("WebDAV with credentials") << "dav://u:p@h.example/d/s/" << true;
    // A depot without authentication: the stored form keeps the separators.
    QTest::newRow("WebDAV without credentials") << "dav://h.example/d/s/" << true;
    QTest::newRow("WebDAV, stored form without credentials") << "dav://:@h.example:8080/d/s/" << true;
    QTest::newRow("WebDAVS without credentials") << "davs://h.example/d/s/" << true;
    QTest::newRow("WebDAV user without password") << "dav://u@h.example/d/s/" << false;
    QTest::newRow("WebDAV password without user") << "dav://:p@h.example/d/s/" << false;
    QTest::newRow("WebDAV without credentials or path") << "dav://h.example" << false;
    QTest::newRow("own protocol without credentials") << "qv2://h.example/s/" << false;
    QTest::newRow("personal server without credentials") << "qvp://h.example/s/" << false;
    QTest::newRow("http without credentials") << "http://h.example/s/" << false;
}

void TestTransferUrl::spaceUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(CTransferUrl2(text).isValidSpaceUrl(), valid);
}

void TestTransferUrl::asString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Components>("components");
    QTest::addColumn<bool>("logical");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning");

    const QString url = QStringLiteral("QV2://anna:secret@host.example:8080/space/a?SeekPos=5#frag");
    QTest::newRow("everything, logical")
        << url << cAllComponents << true << "qv2://anna:secret@host.example:8080/space/a?SeekPos=5#frag"
        << "";
    QTest::newRow("everything, physical")
        << url << cAllComponents << false << "http://anna:secret@host.example:8080/space/a?SeekPos=5#frag"
        << "";
    QTest::newRow("poller key") << url
                                << Components(
                                       CTransferUrl2::eHost | CTransferUrl2::ePort | CTransferUrl2::eScheme)
                                << true << "qv2://host.example:8080"
                                << "";
    QTest::newRow("space creation") << url
                                    << Components(
                                           CTransferUrl2::eHost | CTransferUrl2::ePort | CTransferUrl2::ePath)
                                    << false << "host.example:8080/space/a"
                                    << "";
    QTest::newRow("port alone") << "http://h.example:80/x" << Components(CTransferUrl2::ePort) << false << ""
                                << "requested Port without Host, Port will be ignored ...";
    QTest::newRow("password without user")
        << url << Components(CTransferUrl2::ePassword | CTransferUrl2::eHost) << false << "host.example"
        << "requested Password without UserName, Password will be ignored ...";
    QTest::newRow("path alone") << "http://h.example/x/y" << Components(CTransferUrl2::ePath) << false
                                << "/x/y"
                                << "";
    QTest::newRow("user without password")
        << url << Components(CTransferUrl2::eUserName | CTransferUrl2::eHost) << false << "anna@host.example"
        << "";
}

void TestTransferUrl::asString()
{
    QFETCH(QString, text);
    QFETCH(Components, components);
    QFETCH(bool, logical);
    QFETCH(QString, expected);
    QFETCH(QString, warning);

    const CTransferUrl2 url(text);
    TestSupport::LogCapture log;
    QCOMPARE(url.asString(components, logical), expected);
    if (warning.isEmpty()) {
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    } else {
        QVERIFY(log.contains(warning));
        QVERIFY(log.contains(assertionLine("false")));
    }
}

void TestTransferUrl::toStringWithoutScheme()
{
    const CTransferUrl2 url(QStringLiteral("http://h/x"));
    QCOMPARE(url.toString(QUrl::RemoveScheme), QStringLiteral("h/x"));
    QCOMPARE(url.toString(), QStringLiteral("http://h/x"));
    const CTransferUrl2 depot(QStringLiteral("qv2://u:p@h:81/x"));
    QCOMPARE(depot.toLogicalProtocolString(QUrl::RemoveUserInfo), QStringLiteral("qv2://h:81/x"));
    QCOMPARE(depot.toLogString(), QStringLiteral("http://h:81/x"));
    QCOMPARE(depot.getRequestUrl(), QUrl(QStringLiteral("http://h:81/x")));
}

void TestTransferUrl::pathOnlyWithSlash()
{
    CTransferUrl2 url(QStringLiteral("qv2://u:p@h.example/space/"));
    CPath path = url.getPath();
    path.append(CPath("protolog/"));
    path.append(CPath("last.log"));
    url.setPath(path);
    QVERIFY(url.isValid());
    QCOMPARE(url.getPathText(), QStringLiteral("/space/protolog/last.log"));
    // A relative path beside a host is given its "/".
    url.setPath(QStringLiteral("blob/7"));
    QVERIFY(url.isValid());
    QCOMPARE(url.getPathText(), QStringLiteral("/blob/7"));
}

void TestTransferUrl::supportedProtocols_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("supported");
    for (const char *scheme : {"dav", "DAVS", "qv2", "qv2s", "qvp", "qvps", "http", "Https"})
        QTest::newRow(scheme) << QString::fromLatin1(scheme) << true;
    for (const char *scheme : {"ftp", "file", "", "qv1", "webdav"})
        QTest::newRow(*scheme ? scheme : "empty") << QString::fromLatin1(scheme) << false;
}

void TestTransferUrl::supportedProtocols()
{
    QFETCH(QString, scheme);
    QFETCH(bool, supported);
    QCOMPARE(CTransferUrl2::isSupportedProtocol(scheme), supported);
}

void TestTransferUrl::serviceAddresses()
{
    const CTransferUrl2 update = CTransferUrl2::mkUpdateUrl(
        QStringLiteral("2.1.0"), QStringLiteral("de"), QStringLiteral("Linux"), QStringLiteral("qv"), false);
    QVERIFY(update.isValidUrl());
    QCOMPARE(update.getType(), int(CTransferUrl2::eQV1));
    QCOMPARE(update.toString(),
        QStringLiteral("https://update.quorvex.net/kvas/qv2as/upd/update.xml?uv=2.1.0&ul=de&uo=Linux&ud=qv"));
    QCOMPARE(CTransferUrl2::mkUpdateUrl(QStringLiteral("2"), QStringLiteral("en"), QStringLiteral("Linux"),
                 QStringLiteral("qv"), true)
                 .getHost(),
        QLatin1String(CTransferUrl2::cInternalUpdateHost));

    const CTransferUrl2 balance = CTransferUrl2::mkBalanceUrl(3, 4711);
    QCOMPARE(balance.toString(), QStringLiteral("https://balance.quorvex.net/balance/server.xml?c=3&d=4711"));
    // A host of the settings takes the maker's place.
    QCOMPARE(CTransferUrl2::mkBalanceUrl(1, 2, QStringLiteral("127.0.0.1:1")).toString(),
        QStringLiteral("https://127.0.0.1:1/balance/server.xml?c=1&d=2"));

    const CTransferUrl2 logs = CTransferUrl2::mkLogFilesUrl();
    QCOMPARE(logs.toString(), QStringLiteral("https://logs.quorvex.net/upload.php"));
    QCOMPARE(logs.getType(), int(CTransferUrl2::eQV1));
}

void TestTransferUrl::updateUrlRefusesEmptyValues()
{
    TestSupport::LogCapture log;
    const CTransferUrl2 update
        = CTransferUrl2::mkUpdateUrl(QString(), QStringLiteral("de"), QString(), QStringLiteral("qv"), false);
    QVERIFY(log.contains(assertionLine("!versionNumber.isEmpty()")));
    QVERIFY(log.contains(assertionLine("!platform.isEmpty()")));
    QVERIFY(log.contains(assertionLine("!value.isEmpty()")));
    QCOMPARE(QUrlQuery(update.getUrl()).queryItems(),
        (QList<QPair<QString, QString>> {
            {QStringLiteral("ul"), QStringLiteral("de")}, {QStringLiteral("ud"), QStringLiteral("qv")}}));
}

void TestTransferUrl::noPasswordInAnyLogLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("valid"); // as the transfer URL takes it
    QTest::addColumn<bool>("strictValid"); // as QUrl takes it strictly

    QTest::newRow("valid") << "qv2://anna:Geheim42@host.example/space"
                           << "Geheim42" << true << true;
    QTest::newRow("space in host") << "dav://anna:Geheim42@ho st.example/space"
                                   << "Geheim42" << false << false;
    QTest::newRow("port out of range") << "qv2://anna:Geheim42@host.example:99999/x"
                                       << "Geheim42" << false << false;
    QTest::newRow("at sign in password") << "qv2://anna:Geh@im42 x@host.example/"
                                         << "Geh@im42" << false << false;
    QTest::newRow("no slash after host") << "qv2://anna:Geheim42 x@host.example"
                                         << "Geheim42" << false << false;
    // Taken apart by hand: the credentials are kept (encoded), the address is usable.
    QTest::newRow("control character in password") << "http://anna:Geheim42\x01@host.example/"
                                                   << "Geheim42" << true << false;
    QTest::newRow("space in user") << "http://Geheim42 anna:pw@host.example/"
                                   << "Geheim42" << true << false;
    QTest::newRow("slash in password") << "dav://anna:Geh/eim42@host.example/s"
                                       << "Geh/eim42" << true << false;
}

void TestTransferUrl::noPasswordInAnyLogLine()
{
    QFETCH(QString, text);
    QFETCH(QString, secret);
    QFETCH(bool, valid);
    QFETCH(bool, strictValid);

    TestSupport::LogCapture log;
    CTransferUrl2 url(text);
    QCOMPARE(url.isValid(), valid);
    QCOMPARE(url.isValidSpaceUrl(), valid);
    if (valid)
        QVERIFY(url.getPassword().contains(secret) || url.getUserName().contains(secret));
    // QUrl's own error text quotes the whole source.
    QCOMPARE(CTransferUrl2::isValid(QUrl(text, QUrl::StrictMode)), strictValid);
    QCOMPARE(CTransferUrl2::isValid(url.getUrl()), valid);
    qDebug() << url;
    qWarning() << "url" << url.toLogString() << url.getRequestUrl();
    if (url.getType() != CTransferUrl2::eUnknown)
        url.setKVID(QString());
    url.asString(CTransferUrl2::ePassword | CTransferUrl2::eHost, true);

    QVERIFY(!log.lines().isEmpty());
    QVERIFY2(log.contains(QStringLiteral("Invalid URL: ")) == !strictValid, qPrintable(log.text()));
    QVERIFY2(!log.contains(secret), qPrintable(log.text()));
}

QTEST_GUILESS_MAIN(TestTransferUrl)
#include "tst_transferurl.moc"
