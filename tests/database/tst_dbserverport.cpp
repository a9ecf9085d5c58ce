// With "communication/startDBWithPort" the private database server listens on 127.0.0.1, and no
// account there answers without a password: another local user (`nobody`, with the system's client)
// gets in neither as root nor as anyone else without one, on a new data folder and on one an older
// version made (root without a password on 127.0.0.1, ::1 and the host's name), which the start
// mends. The program's account has a password of its own, made at the first start and kept 0600 in
// the user's folder; root answers on the socket alone; an account the settings name answers on the
// port with that password. The password reaches no log and no file but its own.
//
// Running the client as another user needs root, so the tests skip otherwise.
#include "IniFile/CIniFileSettings.h"
#include "PrivateServer.h"
#include "UserHome.h"

#include <QHostAddress>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const cStranger = "65534";
const char *const cOwnAccount = "qvtools";

// Sets (an invalid value: removes) a key of the settings file as a person does, between two reads.
void setSetting(const QString &key, const QVariant &value)
{
    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    settings->flushSettings();
    {
        QSettings file(settings->fileName(), QSettings::IniFormat);
        if (value.isValid())
            file.setValue(key, value);
        else
            file.remove(key);
        file.sync();
    }
    settings->flushSettings();
}

} // namespace

class TestDBServerPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void noAccountWithoutPasswordOnThePort_data();
    void noAccountWithoutPasswordOnThePort();

private:
    QString userFolder() const { return m_Server.home() + QStringLiteral("/.qv2"); }
    QString passwordFile() const { return userFolder() + QStringLiteral("/dbpassword"); }
    // Runs the system's client as the other user against the port; its exit code (-1: it did not
    // run to its end) and what it said.
    int clientOnThePort(const QString &user, const QString &password, QString *said = nullptr);
    void endEverything();

    PrivateServer m_Server;
    QString m_Setpriv;
    QString m_Client;
    int m_Port = 0;
    CDataBase *m_DB = nullptr;
};

void TestDBServerPort::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("running the client as another user needs root");
    m_Setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    m_Client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (m_Setpriv.isEmpty() || m_Client.isEmpty())
        QSKIP("setpriv or the mariadb client is not installed");
    QVERIFY(m_Server.prepare());
    // Before the server control is made: its command line follows the setting.
    setSetting(QStringLiteral("communication/startDBWithPort"), true);
    QVERIFY(CSingleton<CIniFileSettings>::instance()->startDBWithPort());
    m_Port = QV2GlobalData()->DBPort();
    m_DB = CDataBase::instance();
}

void TestDBServerPort::cleanupTestCase()
{
    if (m_DB)
        endEverything();
}

void TestDBServerPort::init()
{
    endEverything();
}

void TestDBServerPort::cleanup()
{
    endEverything();
}

void TestDBServerPort::endEverything()
{
    // The stop's tool logs in with the first row's account: ended by signal where that is gone.
    if (CSingleton<CIniFileSettings>::instance()->getDBUserName() != QLatin1String("root"))
        m_Server.killAll();
    m_Server.stop();
    m_Server.killAll();
    QTRY_VERIFY_WITH_TIMEOUT(m_Server.processes().isEmpty(), 30000);
    setSetting(QStringLiteral("database/userName"), QVariant());
    QDir(userFolder()).removeRecursively();
}

int TestDBServerPort::clientOnThePort(const QString &user, const QString &password, QString *said)
{
    QStringList arguments {QStringLiteral("--reuid=%1").arg(QLatin1String(cStranger)),
        QStringLiteral("--regid=%1").arg(QLatin1String(cStranger)), QStringLiteral("--clear-groups"),
        m_Client, QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"),
        QStringLiteral("--host=127.0.0.1"), QStringLiteral("--port=%1").arg(m_Port),
        QStringLiteral("--user=") + user, QStringLiteral("--connect-timeout=30")};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("MYSQL_PWD"));
    // Through the environment, never on a command line others can read.
    if (!password.isEmpty())
        environment.insert(QStringLiteral("MYSQL_PWD"), password);
    arguments << QStringLiteral("--batch") << QStringLiteral("--execute=SELECT CURRENT_USER()");
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setWorkingDirectory(QStringLiteral("/"));
    client.start(m_Setpriv, arguments);
    if (!client.waitForFinished(120000)) {
        client.kill();
        client.waitForFinished();
        return -1;
    }
    if (said)
        *said = QString::fromLocal8Bit(client.readAll());
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

void TestDBServerPort::noAccountWithoutPasswordOnThePort_data()
{
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<QString>("account");

    QTest::newRow("a new data folder") << true << QString();
    QTest::newRow("a data folder an older version made") << false << QString();
    QTest::newRow("an account of the settings' own, a new data folder")
        << true << QString::fromLatin1(cOwnAccount);
    QTest::newRow("an account of the settings' own, an older data folder")
        << false << QString::fromLatin1(cOwnAccount);
}

void TestDBServerPort::noAccountWithoutPasswordOnThePort()
{
    QFETCH(bool, fresh);
    QFETCH(QString, account);
    // The user folder as the program makes it.
    QVERIFY(QDir().mkpath(userFolder()));
    QVERIFY(::chmod(QFile::encodeName(userFolder()).constData(), 0700) == 0);
    QVERIFY(QDir().mkpath(QV2GlobalData()->getMysqlFolderUser(true)));
    if (!fresh)
        QVERIFY(TestDatabase::copyTree(TestDatabase::fixtureServer().templateData, m_Server.dataFolder()));
    if (!account.isEmpty())
        setSetting(QStringLiteral("database/userName"), account);
    QCOMPARE(QV2GlobalData()->DBUserName(), account.isEmpty() ? QStringLiteral("root") : account);

    TestSupport::LogCapture log;
    QVERIFY2(m_Server.start(), qPrintable(m_DB->lastStartError()));
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));

    // The server listens on the port: what is refused there is refused by the accounts.
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_Port));
        QVERIFY2(socket.waitForConnected(30000), qPrintable(socket.errorString()));
    }
    // Nobody gets in without a password, under any name.
    for (const QString &user : {QStringLiteral("root"), QString(), QStringLiteral("nobody"),
             QStringLiteral("mariadb.sys"), QString::fromLatin1(cOwnAccount)}) {
        QString said;
        const int code = clientOnThePort(user, QString(), &said);
        QVERIFY2(code > 0,
            qPrintable(QStringLiteral("user \"%1\" came in without a password (%2): %3")
                           .arg(user)
                           .arg(code)
                           .arg(said)));
    }

    // The program's password: its own file, the user's alone.
    const QString password = QString::fromLatin1(TestSupport::readFile(passwordFile()).trimmed());
    QVERIFY(password.size() >= 32);
    QCOMPARE(TestSupport::fileMode(passwordFile()), 0600);
    QCOMPARE(TestSupport::fileMode(userFolder()), 0700);
    QCOMPARE(QV2GlobalData()->DBPassword(), password);
    // Root is for the socket alone, even with the password; the settings' own account answers on
    // the port with it.
    QVERIFY(clientOnThePort(QStringLiteral("root"), password) > 0);
    if (!account.isEmpty()) {
        QString said;
        QVERIFY2(clientOnThePort(account, password, &said) == 0, qPrintable(said));
        QVERIFY2(said.contains(account + QStringLiteral("@127.0.0.1")), qPrintable(said));
    }
    // The program's own login reaches the server through the socket.
    {
        QSqlDatabase db = m_Server.open(QStringLiteral("tst_dbserverport"));
        QVERIFY(db.isOpen());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_dbserverport"));

    // A start again keeps the password.
    if (account.isEmpty()) {
        QVERIFY(m_Server.stop());
        QVERIFY2(m_Server.start(), qPrintable(m_DB->lastStartError()));
        QCOMPARE(QString::fromLatin1(TestSupport::readFile(passwordFile()).trimmed()), password);
        QVERIFY(clientOnThePort(QStringLiteral("root"), QString()) > 0);
    }

    // Never logged, never in a file of the server's.
    QVERIFY(!log.text().contains(password));
    for (const QString &file : {QV2GlobalData()->getMysqlIniFileName(true),
             QV2GlobalData()->getMysqlFolderUser(true) + QStringLiteral("qvaccounts.sql"),
             QV2GlobalData()->getMysqlDataBaseServerLogFilePath(true)}) {
        QVERIFY2(!TestSupport::readFile(file).contains(password.toLatin1()), qPrintable(file));
    }
}

QTEST_GUILESS_MAIN(TestDBServerPort)
#include "tst_dbserverport.moc"
