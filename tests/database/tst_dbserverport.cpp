// With "communication/startDBWithPort" the private database server listens on 127.0.0.1, and no
// account there answers without a password: another local user (`nobody`, with the system's client)
// gets in neither as root nor as anyone else without one, on a new data folder and on one an older
// version made (root without a password on 127.0.0.1, ::1 and the host's name), which the start
// mends. The program's account has a password of its own, made at the first start and kept 0600 in
// the user's folder; root answers on the socket alone; an account the settings name answers on the
// port with that password. The password reaches no log and no file but its own.
//
// A file another user linked in while the user folder stood open (a hard link at "dbpassword" or at
// the option file's name, to a file of the person's that the other user may write) is never
// believed and never mended through: the other user's password opens nothing, and the person's
// file keeps its mode and content.
//
// Running the client as another user needs root, so the tests skip otherwise.
#include "AsStranger.h"
#include "IniFile/CIniFileSettings.h"
#include "PrivateServer.h"
#include "UserHome.h"

#include <QHostAddress>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

#include "system/linux/CFolderTrust.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const cStranger = "65534";

// Writes `text` over the person's file `file` (which the other user may write) and links it in at
// `name`, as the other user.
bool linkAsStranger(const QString &file, const QByteArray &text, const QString &name)
{
    const QByteArray nativeFile = QFile::encodeName(file);
    const QByteArray nativeName = QFile::encodeName(name);
    return AsStranger::run([&]() {
        const int fd = ::open(nativeFile.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
        ::close(fd);
        return written && ::link(nativeFile.constData(), nativeName.constData()) == 0;
    });
}

struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}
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
    void linkedFilesAreNeverBelieved();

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

void TestDBServerPort::linkedFilesAreNeverBelieved()
{
    const QString account = QString::fromLatin1(cOwnAccount);
    const QString mysql = QV2GlobalData()->getMysqlFolderUser(true);
    const QString optionFile = QV2GlobalData()->getMysqlIniFileName(true);
    // The person's own files the other user may write (left 0666 under a umask of 000), in a folder
    // of the person's that anyone may enter.
    TestSupport::TempDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(::chmod(QFile::encodeName(outside.path()).constData(), 0755) == 0);
    const QString notes = outside.filePath(QStringLiteral("notes.txt"));
    const QString settings = outside.filePath(QStringLiteral("settings.ini"));
    const QString letter = outside.filePath(QStringLiteral("letter.txt"));
    const QByteArray settingsContent = "[mysqld]\nsocket='/elsewhere'\n";
    QVERIFY(TestSupport::writeFile(notes, QByteArray()));
    QVERIFY(TestSupport::writeFile(settings, settingsContent));
    QVERIFY(TestSupport::writeFile(letter, QByteArray()));
    for (const QString &file : {notes, settings, letter})
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);

    // The user folder and its mysql folder stand open before the first start with the port.
    QVERIFY(QDir().mkpath(mysql));
    QVERIFY(TestDatabase::copyTree(TestDatabase::fixtureServer().templateData, m_Server.dataFolder()));
    QVERIFY(::chmod(QFile::encodeName(m_Server.home()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(userFolder()).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(mysql).constData(), 0777) == 0);
    const QByteArray chosen = "0123456789abcdef0123456789abcdef0123456789abcdef";
    QVERIFY(linkAsStranger(notes, chosen + '\n', passwordFile()));
    QVERIFY(linkAsStranger(settings, settingsContent, optionFile));
    // And under a name of the program's that the start's mend goes through.
    QVERIFY(linkAsStranger(letter, "Dear Sir", userFolder() + QStringLiteral("/LAST_VERSION")));
    QCOMPARE(statOf(passwordFile()).st_nlink, nlink_t(2));

    // The start as the program makes it: the user folder examined and mended, then the server.
    const CFolderTrust::SOwnTree tree = CFolderTrust::keepOwnTree(userFolder(), m_Server.dataFolder());
    QVERIFY2(!tree.refusal.refused(), qPrintable(CFolderTrust::describeWithPath(tree.refusal)));
    QCOMPARE(TestSupport::fileMode(letter), 0666);
    QVERIFY(::chmod(QFile::encodeName(m_Server.home()).constData(), 0700) == 0);
    setSetting(QStringLiteral("database/userName"), account);
    TestSupport::LogCapture log;
    QVERIFY2(m_Server.start(), qPrintable(m_DB->lastStartError()));
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));

    // The other user's password opens nothing; the program's own is new, in a file of its own.
    QString said;
    QVERIFY2(clientOnThePort(account, QString::fromLatin1(chosen), &said) > 0, qPrintable(said));
    const QString password = QString::fromLatin1(TestSupport::readFile(passwordFile()).trimmed());
    QVERIFY(password.size() >= 32);
    QVERIFY(password != QString::fromLatin1(chosen));
    QCOMPARE(statOf(passwordFile()).st_nlink, nlink_t(1));
    QCOMPARE(TestSupport::fileMode(passwordFile()), 0600);
    QVERIFY2(clientOnThePort(account, password, &said) == 0, qPrintable(said));
    QVERIFY(log.contains(QStringLiteral("not believed")));
    // The option file is the program's own again; the person's files are as they were.
    QCOMPARE(statOf(optionFile).st_nlink, nlink_t(1));
    QVERIFY(!TestSupport::readFile(optionFile).contains("/elsewhere"));
    QCOMPARE(TestSupport::fileMode(notes), 0666);
    QCOMPARE(TestSupport::fileMode(settings), 0666);
    QCOMPARE(TestSupport::fileMode(letter), 0666);
    QCOMPARE(TestSupport::readFile(notes), chosen + '\n');
    QCOMPARE(TestSupport::readFile(settings), settingsContent);
}

QTEST_GUILESS_MAIN(TestDBServerPort)
#include "tst_dbserverport.moc"
