// Server control against a real server of the test's own: start on an existing
// data folder, "already running", pid files that lie, a killed server found
// and started again, starts after a crash (stale pid file and socket, an old
// server left running or hanging), a data folder another process holds, stop
// with and without waiting, a start whose table repair fails, and the
// server's and client library's versions.
//
// The test functions run in order and share the one server.
#include "IniFile/CIniFileSettings.h"
#include "PrivateServer.h"
#include "system/CProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Makes the folder at `path` immutable (nothing can be made in it, by root neither) or not again;
// false where the file system keeps no such flag.
bool setImmutable(const QString &path, bool immutable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

const char *const cConnection = "tst_dbserver";
const char *const cMarkerText = "row written before the stop";

const QFileDevice::Permissions cOwnerOnly
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QFileDevice::Permissions accessBits(const QString &path)
{
    // Qt reports the owner's bits twice (as owner and as user).
    return QFileInfo(path).permissions()
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

} // namespace

class TestDBServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startUpOnExistingDataFolder();
    void startUpWhileRunningTouchesNothing();
    void pidFileThatLies_data();
    void pidFileThatLies();
    void killedServerIsFoundAndStartedAgain();
    void startUpAfterACrash_data();
    void startUpAfterACrash();
    void dataFolderHeldByAnotherProcessFailsWithTheCause();
    void shutDownWithoutWait();
    void shutDownEndsAServerThatDoesNotAnswer();
    void otherServersOfTheUserDoNotCount();
    void failedRepairAtStartUpStopsTheServer();
    void restartRepairsTheOptionFile();
    void serverThatNeverAnswersFailsTheStart();
    void versions();
    void loginStatements_data();
    void loginStatements();
    void portAccountStatements_data();
    void portAccountStatements();
    void configuredPasswordLocksTheServer();

private:
    bool hasMarkerRow();
    // The server and launcher processes on the private data folder.
    QList<qint64> serverPids() const;
    QList<qint64> launcherPids() const;
    void writeRepairMarker(const QByteArray &tables);
    void removeRepairMarker();

    PrivateServer m_Server;
    CDataBase *m_DB = nullptr;
};

void TestDBServer::initTestCase()
{
    QVERIFY(m_Server.prepare());
    m_DB = CDataBase::instance();
}

void TestDBServer::cleanupTestCase()
{
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));
    if (m_DB && !m_Server.stop())
        qWarning() << "orderly stop failed";
    if (!m_Server.processes().isEmpty()) {
        qWarning() << "server still running at the end, killing it";
        m_Server.killAll();
    }
}

bool TestDBServer::hasMarkerRow()
{
    bool found = false;
    {
        QSqlDatabase db = m_Server.open(QString::fromLatin1(cConnection));
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM tbl_apiconfig WHERE ConfigFile = ?"));
        query.addBindValue(QString::fromLatin1(cMarkerText));
        found = query.exec() && query.next() && query.value(0).toInt() == 1;
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));
    return found;
}

QList<qint64> TestDBServer::serverPids() const
{
    QList<qint64> pids;
    for (qint64 pid : m_Server.processes())
        if (CProcess::isProcessRunning(pid, QV2GlobalData()->getMysqlExeName(false)))
            pids << pid;
    return pids;
}

QList<qint64> TestDBServer::launcherPids() const
{
    QList<qint64> pids;
    for (qint64 pid : m_Server.processes())
        if (!CProcess::isProcessRunning(pid, QV2GlobalData()->getMysqlExeName(false)))
            pids << pid;
    return pids;
}

void TestDBServer::writeRepairMarker(const QByteArray &tables)
{
    QVERIFY(TestSupport::writeFile(QV2GlobalData()->getMysqlRepairFile(), tables));
}

void TestDBServer::removeRepairMarker()
{
    const QString marker = QV2GlobalData()->getMysqlRepairFile();
    QFile::remove(marker);
    QDir().rmdir(QFileInfo(marker).absolutePath());
}

void TestDBServer::startUpOnExistingDataFolder()
{
    QVERIFY(!m_DB->isRunning());
    QVERIFY(m_Server.start());
    QVERIFY(m_DB->isRunning());
    QVERIFY(QFileInfo::exists(m_Server.socket()));
    QVERIFY(QFileInfo::exists(QV2GlobalData()->getMysqlIniFileName(true)));

    // The data folder holds the socket: only the user may enter it.
    QCOMPARE(accessBits(m_Server.mysqlFolder()), cOwnerOnly);
    QCOMPARE(accessBits(m_Server.dataFolder()), cOwnerOnly);

    {
        QSqlDatabase db = m_Server.open(QString::fromLatin1(cConnection));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES (?)"));
        insert.addBindValue(QString::fromLatin1(cMarkerText));
        QVERIFY(insert.exec());
        // The option file's address holds for a server started with a port.
        QSqlQuery address(db);
        QVERIFY(address.exec(QStringLiteral("SELECT @@bind_address")) && address.next());
        QCOMPARE(address.value(0).toString(), QStringLiteral("127.0.0.1"));
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));
    QVERIFY(hasMarkerRow());
}

void TestDBServer::startUpWhileRunningTouchesNothing()
{
    const QString iniFile = QV2GlobalData()->getMysqlIniFileName(true);
    {
        QSettings ini(iniFile, QSettings::IniFormat);
        ini.setValue(QStringLiteral("mysqld/wait_timeout"), QStringLiteral("123"));
    }
    const QByteArray iniBefore = TestSupport::readFile(iniFile);
    writeRepairMarker("no_such_table");

    QVERIFY(m_Server.start());

    // Neither the option file nor the repair marker was looked at.
    QCOMPARE(TestSupport::readFile(iniFile), iniBefore);
    QVERIFY(QFileInfo::exists(QV2GlobalData()->getMysqlRepairFile()));
    removeRepairMarker();
    QVERIFY(m_DB->isRunning());
}

void TestDBServer::pidFileThatLies_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("zero") << QByteArray("0\n");
    QTest::newRow("negative") << QByteArray("-12\n");
    QTest::newRow("text") << QByteArray("not a pid\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another program") << QByteArray::number(QCoreApplication::applicationPid());
    QTest::newRow("no such process") << QByteArray("2147483600");
}

void TestDBServer::pidFileThatLies()
{
    QFETCH(QByteArray, content);
    const QString pidFile = m_Server.pidFile();
    const QByteArray original = TestSupport::readFile(pidFile);
    QVERIFY(!original.isEmpty());

    QVERIFY(TestSupport::writeFile(pidFile, content));
    // The file is dropped and the search by name, user and data folder finds the server.
    QVERIFY(m_DB->isRunning());
    QVERIFY(!QFileInfo::exists(pidFile));

    // The server's own file again, for the stop's benefit.
    QVERIFY(TestSupport::writeFile(pidFile, original));
    QVERIFY(m_DB->isRunning());
    QVERIFY(QFileInfo::exists(pidFile));
}

void TestDBServer::killedServerIsFoundAndStartedAgain()
{
    QVERIFY(!m_Server.processes().isEmpty());
    m_Server.killAll();
    QTRY_VERIFY_WITH_TIMEOUT(m_Server.processes().isEmpty(), 10000);

    // A crash leaves the pid file (and socket) behind: both lie now.
    QVERIFY(QFileInfo::exists(m_Server.pidFile()));
    QVERIFY(!m_DB->isRunning());
    QVERIFY(!QFileInfo::exists(m_Server.pidFile()));

    QVERIFY(m_Server.start());
    QVERIFY(m_DB->isRunning());
    // What was committed before the crash is there.
    QVERIFY(hasMarkerRow());
}

namespace {
enum ECrash
{
    eKilledWithItsLauncher,
    ePidFileOfALiveProcess,
    ePidFileOfAnotherServer,
    eSocketLeftWithoutPidFile,
    eServerLeftWithoutLauncherAndPidFile,
    eServerHangs,
};
} // namespace

void TestDBServer::startUpAfterACrash_data()
{
    QTest::addColumn<int>("crash");
    QTest::addColumn<bool>("sameServer");
    QTest::newRow("killed with its launcher") << int(eKilledWithItsLauncher) << false;
    // The number went to another process meanwhile: the launcher would wait on it or refuse.
    QTest::newRow("pid file naming a live unrelated process") << int(ePidFileOfALiveProcess) << false;
    QTest::newRow("pid file naming another server of the user") << int(ePidFileOfAnotherServer) << false;
    QTest::newRow("socket left, no pid file") << int(eSocketLeftWithoutPidFile) << false;
    // A killed program leaves its server running: it is used, not started beside.
    QTest::newRow("old server running without launcher and pid file")
        << int(eServerLeftWithoutLauncherAndPidFile) << true;
    // It holds the data folder's locks: it is ended and a new one started.
    QTest::newRow("old server that hangs") << int(eServerHangs) << false;
}

void TestDBServer::startUpAfterACrash()
{
    QFETCH(int, crash);
    QFETCH(bool, sameServer);
    QVERIFY(m_DB->isRunning());
    const QList<qint64> servers = serverPids();
    const QList<qint64> launchers = launcherPids();
    QCOMPARE(servers.size(), 1);
    // A server used again after its launcher was killed (a row before) runs without one.
    QVERIFY(launchers.size() <= 1);
    const QString pidFile = m_Server.pidFile();
    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    const auto restoreBound = qScopeGuard([settings]() { settings->setDBStartSeconds(600); });
    QProcess unrelated;

    const auto killAll = [this]() {
        m_Server.killAll();
        return QTest::qWaitFor([this]() { return m_Server.processes().isEmpty(); }, 10000);
    };
    const auto killLaunchers = [this, &launchers]() {
        for (qint64 launcher : launchers)
            ::kill(pid_t(launcher), SIGKILL);
        return QTest::qWaitFor([this]() { return launcherPids().isEmpty(); }, 10000);
    };
    switch (crash) {
    case eKilledWithItsLauncher:
        QVERIFY(killAll());
        break;
    case ePidFileOfALiveProcess:
        QVERIFY(killAll());
        unrelated.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(unrelated.waitForStarted());
        QVERIFY(TestSupport::writeFile(pidFile, QByteArray::number(unrelated.processId()) + '\n'));
        break;
    case ePidFileOfAnotherServer: {
        QVERIFY(killAll());
        // The shared fixture's server: same program name, same user, another data folder.
        QList<qint64> others;
        QVERIFY(CProcess::findProcess(
            QV2GlobalData()->getMysqlExeName(false), others, QV2GlobalData()->getSystemUserName()));
        QVERIFY(TestSupport::writeFile(pidFile, QByteArray::number(others.first()) + '\n'));
        break;
    }
    case eSocketLeftWithoutPidFile:
        QVERIFY(killAll());
        QVERIFY(QFile::remove(pidFile));
        break;
    case eServerLeftWithoutLauncherAndPidFile:
        QVERIFY(killLaunchers());
        QVERIFY(QFile::remove(pidFile));
        break;
    case eServerHangs:
        QVERIFY(killLaunchers());
        QCOMPARE(::kill(pid_t(servers.first()), SIGSTOP), 0);
        settings->setDBStartSeconds(5);
        break;
    }
    if (crash != eServerLeftWithoutLauncherAndPidFile && crash != eServerHangs)
        QVERIFY(QFileInfo::exists(m_Server.socket()));

    QVERIFY(m_Server.start());
    QVERIFY(m_DB->lastStartError().isEmpty());
    QVERIFY(hasMarkerRow());
    QCOMPARE(serverPids().size(), 1);
    QCOMPARE(serverPids().first() == servers.first(), sameServer);
    if (unrelated.state() == QProcess::Running) {
        unrelated.kill();
        unrelated.waitForFinished();
    } else {
        QCOMPARE(crash == ePidFileOfALiveProcess, false);
    }
}

void TestDBServer::dataFolderHeldByAnotherProcessFailsWithTheCause()
{
    // A process the search does not know as a server (another user's, say)
    // holds the storage engine's lock: the new server gives up, and the start
    // says why and leaves nothing running.
    QVERIFY(m_Server.stop());
    QFile control(m_Server.dataFolder() + QStringLiteral("aria_log_control"));
    QVERIFY(control.open(QIODevice::ReadWrite));
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    QCOMPARE(::fcntl(control.handle(), F_SETLK, &lock), 0);

    QVERIFY(!m_Server.start());
    QVERIFY2(
        m_DB->lastStartError().startsWith(QStringLiteral("the database server ended during its start: ")),
        qPrintable(m_DB->lastStartError()));
    QVERIFY2(m_DB->lastStartError().contains(QStringLiteral("aria control file")),
        qPrintable(m_DB->lastStartError()));
    QVERIFY(m_Server.processes().isEmpty());
    QVERIFY(!m_DB->isRunning());

    control.close();
    QVERIFY(m_Server.start());
    QVERIFY(m_DB->lastStartError().isEmpty());
    QVERIFY(hasMarkerRow());
}

void TestDBServer::shutDownWithoutWait()
{
    QVERIFY(m_DB->isRunning());
    {
        TestDatabase::OutputToFile output(m_Server.logFile());
        QVERIFY(m_DB->shutDown(false));
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_Server.processes().isEmpty(), 30000);
    QVERIFY(!m_DB->isRunning());

    // Stopping a stopped server starts nothing and succeeds.
    QVERIFY(m_Server.stop());
}

// A server that stands still (it takes connections and answers nothing) is not left running: the
// orderly stop by signal follows the admin tool's bound, and the stop reports the server gone.
void TestDBServer::shutDownEndsAServerThatDoesNotAnswer()
{
    QVERIFY(m_Server.start());
    QList<qint64> servers;
    for (qint64 pid : m_Server.processes()) {
        if (QFileInfo(CProcess::processArguments(pid).value(0)).fileName()
            == QV2GlobalData()->getMysqlExeName(false))
            servers << pid;
    }
    QCOMPARE(servers.size(), 1);
    QVERIFY(::kill(pid_t(servers.first()), SIGSTOP) == 0);
    QElapsedTimer took;
    took.start();
    const bool stopped = m_Server.stop();
    const qint64 elapsed = took.elapsed();
    ::kill(pid_t(servers.first()), SIGCONT);
    QVERIFY(stopped);
    QVERIFY(m_Server.processes().isEmpty());
    QVERIFY(!m_DB->isRunning());
    // The admin tool's bound, the signal's, and slack for a loaded machine; never a second round.
    QVERIFY2(elapsed < 55000, qPrintable(QString::number(elapsed)));
}

void TestDBServer::otherServersOfTheUserDoNotCount()
{
    // The shared fixture's server runs under the same name and user, on
    // another data folder.
    QList<qint64> pids;
    QVERIFY(CProcess::findProcess(
        QV2GlobalData()->getMysqlExeName(false), pids, QV2GlobalData()->getSystemUserName()));
    QVERIFY(m_Server.processes().isEmpty());
    QVERIFY(!m_DB->isRunning());
}

void TestDBServer::failedRepairAtStartUpStopsTheServer()
{
    QVERIFY(!m_DB->isRunning());
    writeRepairMarker("no_such_table");
    QSignalSpy progress(m_DB, &CDataBase::repairProgress);

    QVERIFY(!m_Server.start());

    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0).at(0).toString(), QStringLiteral("repairing table: no_such_table [1/1] 0%"));
    QVERIFY(!m_DB->isRunning());
    QVERIFY(m_Server.processes().isEmpty());
    // The marker stays for the next start.
    QVERIFY(QFileInfo::exists(QV2GlobalData()->getMysqlRepairFile()));
    removeRepairMarker();
}

void TestDBServer::restartRepairsTheOptionFile()
{
    QVERIFY(m_Server.start());
    QSettings ini(QV2GlobalData()->getMysqlIniFileName(true), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("mysqld/wait_timeout")).toString(), QStringLiteral("31536000"));
    QVERIFY(hasMarkerRow());
}

void TestDBServer::serverThatNeverAnswersFailsTheStart()
{
    // A server that cannot start ends at once, and so does its launcher: the start must report
    // failure, not the launcher's start. (The option file is written anew at every start, and what
    // stands at the temporary folder's name is set aside: here the folder is the server's own, but
    // nothing can be made in it.)
    QVERIFY(m_Server.stop());
    const QString tmpFolder = QV2GlobalData()->getMysqlFolderUser(true) + QStringLiteral("tmp");
    QVERIFY(QDir(tmpFolder).removeRecursively());
    QVERIFY(QDir().mkdir(tmpFolder));
    QVERIFY(QFile::setPermissions(
        tmpFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    if (!setImmutable(tmpFolder, true))
        QSKIP("the file system keeps no immutable folders");
    auto mutableAgain = qScopeGuard([&]() { setImmutable(tmpFolder, false); });
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("database server does not answer:")));
    QVERIFY(!m_Server.start());
    QVERIFY(!m_DB->isRunning());
    // The server's own complaint is the cause the start reports.
    QVERIFY2(
        m_DB->lastStartError().contains(tmpFolder + QLatin1Char('/')), qPrintable(m_DB->lastStartError()));
    QVERIFY(m_Server.processes().isEmpty());
    QVERIFY(setImmutable(tmpFolder, false));
    QVERIFY(m_Server.start());
    QVERIFY(hasMarkerRow());
}

void TestDBServer::versions()
{
    QString server;
    QVERIFY(m_DB->getServerVersion(server));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(server).hasMatch(),
        qPrintable(server));
    QCOMPARE(server, TestDatabase::fixtureServer().version);

    QString client;
    QVERIFY(m_DB->getClientVersion(client));
    // The client library reports the version of the server family it belongs to.
    QCOMPARE(client.section(QLatin1Char('.'), 0, 1), server.section(QLatin1Char('.'), 0, 1));
}

void TestDBServer::loginStatements_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("statements");

    const QString flush = QStringLiteral("FLUSH PRIVILEGES");
    const QString keepLocalRoot = QStringLiteral("DELETE FROM mysql.global_priv WHERE User = 'root' AND Host "
                                                 "NOT IN ('localhost', '127.0.0.1', '::1')");
    const auto rootPassword = [](const QString &secret) {
        return QStringList() << QStringLiteral("ALTER USER 'root'@'localhost' IDENTIFIED BY %1").arg(secret)
                             << QStringLiteral("ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY %1").arg(secret)
                             << QStringLiteral("ALTER USER 'root'@'::1' IDENTIFIED BY %1").arg(secret);
    };
    QTest::newRow("built-in login") << "root"
                                    << "" << true << QStringList();
    QTest::newRow("no user") << ""
                             << "" << true << QStringList();
    QTest::newRow("root with password")
        << "root"
        << "pw" << true << (QStringList() << keepLocalRoot << flush << rootPassword(QStringLiteral("'pw'")));
    QTest::newRow("own user without password")
        << "qv"
        << "" << true
        << (QStringList() << flush << QStringLiteral("CREATE USER 'qv'@'localhost' IDENTIFIED BY ''")
                          << QStringLiteral(
                                 "GRANT ALL PRIVILEGES ON *.* TO 'qv'@'localhost' WITH GRANT OPTION"));
    QTest::newRow("quotes and backslashes")
        << "o'neil"
        << "a\\b'c%1" << true
        << (QStringList() << keepLocalRoot << flush << rootPassword(QStringLiteral("'a\\\\b\\'c%1'"))
                          << QStringLiteral("CREATE USER 'o\\'neil'@'localhost' IDENTIFIED BY 'a\\\\b\\'c%1'")
                          << QStringLiteral(
                                 "GRANT ALL PRIVILEGES ON *.* TO 'o\\'neil'@'localhost' WITH GRANT OPTION"));
    QTest::newRow("line feed in password") << "root"
                                           << "pw\n"
                                           << false << QStringList();
    QTest::newRow("NUL in user") << QString(QChar(0)) << "pw" << false << QStringList();
}

void TestDBServer::loginStatements()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QStringList, statements);
    bool accepted = !ok;
    QCOMPARE(CDataBase::loginStatements(user, password, &accepted), statements);
    QCOMPARE(accepted, ok);
}

void TestDBServer::portAccountStatements_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("statements");

    const QStringList dropOpen
        = {QStringLiteral("DELETE FROM mysql.global_priv WHERE Host <> 'localhost' AND "
                          "(User = 'root' OR IFNULL(JSON_VALUE(Priv, "
                          "'$.authentication_string'), '') = '')"),
            QStringLiteral("FLUSH PRIVILEGES")};
    // The stored form of "pw": the password itself is in no statement.
    const QString stored = QStringLiteral("'*D821809F681A40A6E379B50D0463EFAE20BDD122'");
    const auto account = [&stored](const QString &name, const QString &host) {
        const QString who = QStringLiteral("%1@'%2'").arg(name, host);
        return QStringList()
            << QStringLiteral("CREATE USER IF NOT EXISTS ") + who
            << QStringLiteral("ALTER USER %1 IDENTIFIED BY PASSWORD %2").arg(who, stored)
            << QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO %1 WITH GRANT OPTION").arg(who);
    };
    QTest::newRow("root: the socket alone")
        << "root"
        << "pw" << true << dropOpen + account(QStringLiteral("'root'"), QStringLiteral("localhost"));
    QTest::newRow("no user is root") << ""
                                     << "pw" << true
                                     << dropOpen
            + account(QStringLiteral("'root'"), QStringLiteral("localhost"));
    QTest::newRow("an own account: the socket and the port")
        << "o'neil"
        << "pw" << true
        << dropOpen + account(QStringLiteral("'o\\'neil'"), QStringLiteral("localhost"))
            + account(QStringLiteral("'o\\'neil'"), QStringLiteral("127.0.0.1"))
            + account(QStringLiteral("'o\\'neil'"), QStringLiteral("::1"));
    QTest::newRow("no password") << "root"
                                 << "" << false << QStringList();
    QTest::newRow("line feed in the user") << "a\nb"
                                           << "pw" << false << QStringList();
}

void TestDBServer::portAccountStatements()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QStringList, statements);
    bool accepted = !ok;
    const QStringList got = CDataBase::portAccountStatements(user, password, &accepted);
    QCOMPARE(got, statements);
    QCOMPARE(accepted, ok);
    for (const QString &statement : got)
        QVERIFY2(!statement.contains(QStringLiteral("'pw'")), qPrintable(statement));
}

void TestDBServer::configuredPasswordLocksTheServer()
{
    // What a new data folder gets when the settings hold a login of their own.
    const QString password = QStringLiteral("s3cr'et \\ \"x\"");
    bool ok = false;
    const QStringList statements = CDataBase::loginStatements(QStringLiteral("qvuser"), password, &ok);
    QVERIFY(ok);
    {
        QSqlDatabase db = m_Server.open(QString::fromLatin1(cConnection));
        QVERIFY(db.isOpen());
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            QVERIFY2(
                query.exec(statement), qPrintable(statement + QLatin1Char(' ') + query.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));

    // Root without the password is refused now; with it, and the own user, may log in.
    const auto canLogIn = [this](const QString &user, const QString &secret) {
        bool open = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("login"));
            db.setHostName(QStringLiteral("localhost"));
            db.setUserName(user);
            db.setPassword(secret);
            db.setConnectOptions(QStringLiteral("UNIX_SOCKET=%1").arg(m_Server.socket()));
            open = db.open();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("login"));
        return open;
    };
    QVERIFY(!canLogIn(QStringLiteral("root"), QString()));
    QVERIFY(canLogIn(QStringLiteral("root"), password));
    QVERIFY(canLogIn(QStringLiteral("qvuser"), password));

    // With the password in the settings the stop reaches the server; the
    // password is written to no file (an old client option file holding it
    // is removed) and stays off the settings file.
    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    settings->setDBPassword(password);
    QCOMPARE(QV2GlobalData()->DBPassword(), password);
    QVERIFY(!TestSupport::readFile(settings->fileName()).contains(password.toUtf8()));
    const QString optionFile = m_Server.mysqlFolder() + QStringLiteral("client.cnf");
    QVERIFY(TestSupport::writeFile(optionFile, "[client]\npassword=\"old\"\n"));
    QVERIFY(m_Server.stop());
    QVERIFY(m_Server.processes().isEmpty());
    QVERIFY(!QFileInfo::exists(optionFile));
    const QFileInfoList files = QDir(m_Server.mysqlFolder()).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files)
        QVERIFY2(
            !TestSupport::readFile(file.filePath()).contains(password.toUtf8()), qPrintable(file.filePath()));
    QVERIFY(!TestSupport::readFile(m_Server.logFile()).contains(password.toUtf8()));

    // A login the server refuses fails the start at its first answer, not
    // after the whole answer poll.
    settings->setDBPassword(QStringLiteral("not the password"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("refuses the login, error 1045")));
    QVERIFY(!m_Server.start());
    QVERIFY(!m_Server.processes().isEmpty());
    settings->setDBPassword(password);
    QVERIFY(m_Server.stop());
    QVERIFY(m_Server.processes().isEmpty());
}

QTEST_GUILESS_MAIN(TestDBServer)
#include "tst_dbserver.moc"
