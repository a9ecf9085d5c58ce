#include "UserHome.h"
#include "ipcChannel/CApiConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Reading socket-API configuration files: defaults, every refusal with its text, the groups.
class TestApiConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void missingFile();
    void refusals_data();
    void refusals();
    void defaultsAndGroups();
    void filters_data();
    void filters();
    void productKeyChoosesClient_data();
    void productKeyChoosesClient();
    void credentialsNeedAPrivateFile();
    void waiverIsRefused_data();
    void waiverIsRefused();
    void copyKeepsName();

private:
    QString write(const QByteArray &content, const char *name = "api.ini");
    QTemporaryDir m_Dir;
    // The program's folders and settings of this process, never the user's.
    TestSupport::TempDir m_Home;
};

QString TestApiConfig::write(const QByteArray &content, const char *name)
{
    // A file of its own each time: the settings reader keeps what it read of a path.
    static int count = 0;
    const QString path
        = m_Dir.filePath(QString::number(++count) + QLatin1Char('_') + QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return path;
}

void TestApiConfig::initTestCase()
{
    TestSupport::redirectHome(m_Home);
}

void TestApiConfig::missingFile()
{
    CApiConfig none(m_Dir.filePath(QStringLiteral("none.ini")));
    QVERIFY(!none.readConfig());
    QCOMPARE(none.getLastError(),
        QStringLiteral("Error loading Api config file: ") + m_Dir.filePath(QStringLiteral("none.ini"))
            + QStringLiteral(" not found. Exit."));
    CApiConfig empty {QString()};
    QVERIFY(!empty.readConfig());
    QCOMPARE(empty.getLastError(), QStringLiteral("Error loading Api config file: <empty> not found. Exit."));
}

void TestApiConfig::refusals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    const QByteArray group = "[a]\nconnectionServerSideOpenMode=ReadWrite\nprotocolHandler=query\n";
    QTest::newRow("no socket type") << QByteArray("clientName=x\n") + group
                                    << QStringLiteral("socketType not valid: <empty> Exit.");
    QTest::newRow("bad socket type") << QByteArray("socketType=pipe\n") + group
                                     << QStringLiteral("socketType not valid: pipe Exit.");
    QTest::newRow("port -1") << QByteArray("socketType=tcp\nserverPort=-1\n") + group
                             << QStringLiteral("Cannot parse to uint: serverPort. Exit.");
    QTest::newRow("pings") << QByteArray("socketType=tcp\nmaxPendingPings=x\n") + group
                           << QStringLiteral("Cannot parse to int: maxPendingPings. Exit.");
    QTest::newRow("interval") << QByteArray("socketType=tcp\npingInterval=-3\n") + group
                              << QStringLiteral("Cannot parse to int: pingInterval. Exit.");
    QTest::newRow("log level") << QByteArray("socketType=tcp\nloglevel=verbose\n")
            + group << QStringLiteral("Invailed loglevel not element of {debug, warning, error}. Exit.");
    QTest::newRow("no groups") << QByteArray("socketType=tcp\n")
                               << QStringLiteral("No port configurations given. Exit.");
    QTest::newRow("open mode") << QByteArray(
        "socketType=tcp\n[a]\nconnectionServerSideOpenMode=both\nprotocolHandler=q\n")
                               << QStringLiteral("connectionServerSideOpenMode not vailed: both Exit.");
    QTest::newRow("no open mode") << QByteArray("socketType=tcp\n[a]\nprotocolHandler=q\n")
                                  << QStringLiteral("connectionServerSideOpenMode not vailed:  Exit.");
    QTest::newRow("no provider") << QByteArray("socketType=tcp\n[a]\nconnectionServerSideOpenMode=read\n")
                                 << QStringLiteral("no Protocol Handler given. Exit.");
    QTest::newRow("filter text") << QByteArray(
        "socketType=tcp\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\nfilter=2 x\n")
                                 << QStringLiteral(
                                        "invailed entry: filter=2 x. cannot parse to int: x. Exit.");
    QTest::newRow("filter negative") << QByteArray(
        "socketType=tcp\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\nfilter=-1\n")
                                     << QStringLiteral(
                                            "invailed entry: filter=-1. invailed Filter: -1. Exit.");
}

void TestApiConfig::refusals()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    CApiConfig config(write(content));
    QVERIFY(!config.readConfig());
    QCOMPARE(config.getLastError(), error);
}

void TestApiConfig::defaultsAndGroups()
{
    CApiConfig config(write(
        "socketType=TCP\nloglevel=Debug\n"
        "[b]\nconnectionServerSideOpenMode=write\nRequestedProvider=fsnotification\n"
        "[a]\nconnectionServerSideOpenMode=Read\nconnectionCharMode=false\nprotocolHandler=query event\n"));
    QVERIFY2(config.readConfig(), qPrintable(config.getLastError()));
    QCOMPARE(int(config.m_SocketType), 1);
    QVERIFY(config.m_IsServer);
    QCOMPARE(config.m_ClientName, QStringLiteral("unnamed"));
    QCOMPARE(config.m_ClientVersion, QStringLiteral("0.0"));
    QVERIFY(config.m_ClientIdentifier.endsWith(QStringLiteral(".unnamed")));
    QCOMPARE(config.m_ProtocolVersion, QStringLiteral("1.0"));
    QCOMPARE(config.m_MaxPendingPings, 6u);
    QCOMPARE(config.m_PingInterval, 1200u);
    QCOMPARE(config.m_ServerHostAddress, QHostAddress(QHostAddress::AnyIPv4));
    QCOMPARE(config.clientHostAddress(), QStringLiteral("127.0.0.1"));
    QCOMPARE(config.m_ChannelConfigs.keys(), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    const CChannelConfig *a = config.channelConfig(QStringLiteral("a"));
    QCOMPARE(a->m_Name, QStringLiteral("a"));
    QCOMPARE(a->m_OpenMode, 1);
    QVERIFY(!a->m_CharMode);
    QCOMPARE(a->m_ProtocolHandlers, (QStringList {QStringLiteral("query"), QStringLiteral("event")}));
    const CChannelConfig *b = config.channelConfig(QStringLiteral("b"));
    QCOMPARE(b->m_OpenMode, 2);
    QVERIFY(b->m_CharMode);
    QCOMPARE(b->m_ProtocolHandlers, QStringList {QStringLiteral("fsnotification")});
    // Read again: the same groups, new records.
    QVERIFY(config.readConfig());
    QCOMPARE(config.m_ChannelConfigs.size(), 2);

    CApiConfig host(write("socketType=ssl\nserverHostAddress=192.168.1.7\nserverPort=4711\n"
                          "[a]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=q\n",
        "host.ini"));
    QVERIFY(host.readConfig());
    QCOMPARE(int(host.m_SocketType), 2);
    QCOMPARE(host.m_ServerPort, 4711u);
    QCOMPARE(host.clientHostAddress(), QStringLiteral("192.168.1.7"));
}

void TestApiConfig::filters_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QList<int>>("filters");
    QTest::newRow("two") << QByteArray("2 0") << QList<int> {2, 0};
    QTest::newRow("blanks") << QByteArray("  2   1 ") << QList<int> {2, 1};
    QTest::newRow("empty") << QByteArray("") << QList<int> {};
}

void TestApiConfig::filters()
{
    QFETCH(QByteArray, value);
    QFETCH(QList<int>, filters);
    CApiConfig config(
        write("socketType=local\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\nfilter=" + value
            + "\n"));
    QVERIFY2(config.readConfig(), qPrintable(config.getLastError()));
    QCOMPARE(config.channelConfig(QStringLiteral("a"))->m_Filters, filters);
}

void TestApiConfig::productKeyChoosesClient_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("server");
    QTest::newRow("none") << QByteArray() << true;
    QTest::newRow("Client") << QByteArray("quorvex=Client\n") << false;
    QTest::newRow("client") << QByteArray("quorvex=client\n") << false;
    QTest::newRow("server") << QByteArray("quorvex=server\n") << true;
    QTest::newRow("other") << QByteArray("quorvex=peer\n") << true;
}

void TestApiConfig::productKeyChoosesClient()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, server);
    CApiConfig config(write(line
        + "socketType=local\nlocalPipeName=/tmp/x/a.sock\n"
          "[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QVERIFY(config.readConfig());
    QCOMPARE(config.m_IsServer, server);
    QCOMPARE(config.m_LocalPipeName, QStringLiteral("/tmp/x/a.sock"));
}

void TestApiConfig::credentialsNeedAPrivateFile()
{
    const QString path = write("socketType=local\nlocalPipeName=/tmp/x/a.sock\nusername=me\npassword=abc\n"
                               "[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n");
    CApiConfig config(path);
    QVERIFY2(config.readConfig(), qPrintable(config.getLastError()));
    QCOMPARE(config.m_UserName, QStringLiteral("me"));
    QCOMPARE(config.m_Password, QStringLiteral("abc"));
    ::chmod(QFile::encodeName(path).constData(), 0644);
    CApiConfig open(path);
    QVERIFY(!open.readConfig());
    QVERIFY(open.getLastError().contains(QStringLiteral("(0600)")));
    QVERIFY(open.getLastError().endsWith(QStringLiteral("Exit.")));
}

void TestApiConfig::waiverIsRefused_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("waiver");
    QTest::addColumn<bool>("refused");
    QTest::newRow("local, asked") << QByteArray("local") << QByteArray("waiveAuthentication=true") << true;
    QTest::newRow("local, asked with yes")
        << QByteArray("local") << QByteArray("waiveAuthentication=Yes") << true;
    QTest::newRow("tcp, asked with 1") << QByteArray("tcp") << QByteArray("waiveAuthentication=1") << true;
    QTest::newRow("ssl, asked") << QByteArray("ssl") << QByteArray("waiveAuthentication=true") << true;
    QTest::newRow("local, said no") << QByteArray("local") << QByteArray("waiveAuthentication=false")
                                    << false;
    QTest::newRow("local, not named") << QByteArray("local") << QByteArray() << false;
}

// Every channel logs in: a file that asks to waive it is refused with its reason.
void TestApiConfig::waiverIsRefused()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, waiver);
    QFETCH(bool, refused);
    CApiConfig config(write("socketType=" + type + "\nlocalPipeName=/tmp/x/a.sock\n" + waiver
        + "\n[a]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n"));
    QCOMPARE(config.readConfig(), !refused);
    if (refused) {
        QVERIFY(config.getLastError().contains(QStringLiteral("waiveAuthentication")));
        QVERIFY(config.getLastError().endsWith(QStringLiteral("Exit.")));
    }
}

void TestApiConfig::copyKeepsName()
{
    CChannelConfig a;
    a.m_Name = QStringLiteral("a");
    a.m_OpenMode = 2;
    a.m_ProtocolHandlers = QStringList {QStringLiteral("query")};
    CChannelConfig copy(a);
    QVERIFY(copy.m_Name.isEmpty());
    QCOMPARE(copy.m_OpenMode, 2);
    CChannelConfig b;
    b.m_Name = QStringLiteral("b");
    b = a;
    QCOMPARE(b.m_Name, QStringLiteral("b"));
    QCOMPARE(b.m_ProtocolHandlers, a.m_ProtocolHandlers);
    b = b;
    QCOMPARE(b.m_Name, QStringLiteral("b"));
}

QTEST_GUILESS_MAIN(TestApiConfig)
#include "tst_apiconfig.moc"
