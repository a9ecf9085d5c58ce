/*
 * Runs each address value through the builders for the balance, registration, update, log and
 * plain server addresses, and compares the resulting texts. A row holds one input and five
 * expected outputs; the lambdas in builders_data() fill them in, from one server prefix for good
 * values and with empty strings for bad ones. builders() then feeds the same value to all
 * builders, so a parser change that suits one of them but not another shows up at once. The scheme
 * setting has to be set before the rows run, because values without a scheme are expected to
 * become https.
 */
#include "RegServerSupport.h"

#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "RegServerCom/CRegistration.h"
#include "misc/CServerAddress.h"

#include <QTemporaryDir>
#include <QtTest>

// Every address setting takes a host or a URL alike, through one parser: each row is one value
// of a setting and what every builder of a server's address makes of it. "" is no address:
// nothing is asked, and no name is looked up that was not written as a host.
class TstServerAddresses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builders_data();
    void builders();

private:
    QTemporaryDir m_Dir;
};

void TstServerAddresses::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    QVERIFY(RegTest::prepareProcess(m_Dir.path(), 1500));
    RegTest::setSetting(QStringLiteral("communication/regServerScheme"), QString());
}

void TstServerAddresses::builders_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("registration");
    QTest::addColumn<QString>("update");
    QTest::addColumn<QString>("logs");
    QTest::addColumn<QString>("ping");
    // The query values 7 and 9 here, and the version, language, system and product texts of the
    // update page below, have to match the arguments that builders() passes.
    const QString balance = QStringLiteral("/balance/server.xml?c=7&d=9");
    const QString registration = QStringLiteral("/kvas/qv2as/reg/");
    const QString update = QStringLiteral("/kvas/qv2as/upd/update.xml?uv=2.1.0&ul=de&uo=Linux&ud=qv");
    const QString logs = QStringLiteral("/upload.php");
    const auto on = [&](const char *row, const char *value, const QString &server) {
        QTest::newRow(row) << QString::fromLatin1(value) << server + balance << server + registration
                           << server + update << server + logs << server;
    };
    on("host", "reg.example", QStringLiteral("https://reg.example"));
    on("host:port", "reg.example:8443", QStringLiteral("https://reg.example:8443"));
    on("https://host", "https://reg.example", QStringLiteral("https://reg.example"));
    on("http://address:port", "http://127.0.0.1:81", QStringLiteral("http://127.0.0.1:81"));
    on("https://host/path", "https://reg.example/base", QStringLiteral("https://reg.example/base"));
    // Blanks at the ends are dropped and scheme and host become lower case, but port 443 stays
    // although it is the default for https.
    on("upper case and blanks", "  HTTPS://Reg.Example:443  ", QStringLiteral("https://reg.example:443"));
    on("IPv6 address", "[::1]:8080", QStringLiteral("https://[::1]:8080"));
    // A blank value is no value: the balance list's own host stands for it; every other setting
    // has its built-in value in the settings, and blank there is no server.
    const QString maker = QStringLiteral("https://balance.quorvex.net") + balance;
    QTest::newRow("\"\"") << QString() << maker << QString() << QString() << QString() << QString();
    QTest::newRow("\"  \"") << QStringLiteral("  ") << maker << QString() << QString() << QString()
                            << QString();
    // A malformed value differs from a blank one: it gets no fallback, so even the balance address
    // is empty.
    const auto none = [](const char *row, const char *value) {
        QTest::newRow(row) << QString::fromLatin1(value) << QString() << QString() << QString() << QString()
                           << QString();
    };
    none("https://", "https://");
    none("http://", "http://");
    none("a scheme and a path, no host", "https:///balance");
    // A URL parser can accept this form and the next as a scheme followed by a path. Without a
    // host there is no server, so both are refused and the path isn't taken for a name.
    none("one slash", "https:/reg.example");
    none("no slashes", "http:reg.example");
    none("another scheme", "ftp://reg.example");
    none("blanks inside", "reg example");
    none("a sentence", "not a server, sorry!");
    none("user info", "user:secret@reg.example");
    none("a port that is no number", "https://reg.example:https");
    // Ports end at 65535, so 70000 is refused and not cut down to fit.
    none("a port out of range", "reg.example:70000");
    none("an empty port", "reg.example:/base");
    none("a query", "reg.example?x=1");
    none("a label with a leading dash", "-reg.example");
    none("an empty label", "reg..example");
    none("a backslash", "reg.example\\base");
}

void TstServerAddresses::builders()
{
    QFETCH(QString, value);
    QFETCH(QString, balance);
    QFETCH(QString, registration);
    QFETCH(QString, update);
    QFETCH(QString, logs);
    QFETCH(QString, ping);
    const CServerAddress server = CServerAddress::parse(value);
    // The first two builders take the setting's text and parse it themselves; the others place a
    // ready page address on the server parsed above.
    QCOMPARE(CTransferUrl2::mkBalanceUrl(7, 9, value).toString(), balance);
    QCOMPARE(CRegistration::joinUrl(value, QStringLiteral("/kvas/qv2as/reg/")), registration);
    const QUrl updatePage = CTransferUrl2::mkUpdateUrl(
        QStringLiteral("2.1.0"), QStringLiteral("de"), QStringLiteral("Linux"), QStringLiteral("qv"), false)
                                .getUrl();
    QCOMPARE(server.at(updatePage).toString(), update);
    QCOMPARE(server.at(CTransferUrl2::mkLogFilesUrl().getUrl()).toString(), logs);
    QCOMPARE(server.toUrl().toString(), ping);
    // An address counts as valid exactly when it gives a text, so callers may test either.
    QCOMPARE(server.isValid(), !ping.isEmpty());
}

QTEST_GUILESS_MAIN(TstServerAddresses)
#include "tst_serveraddresses.moc"
