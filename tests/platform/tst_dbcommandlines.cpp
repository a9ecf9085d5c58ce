#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "app/CDataBase_unix.h"
#include "system/CProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

typedef CDataBasePrivate::_CommandLineInput_ Input;
Q_DECLARE_METATYPE(Input)

// The database server's command lines: a table of expected argument lists,
// the lines built from the global data of a private home folder, and one
// real start and stop of the server with them.
class tst_DbCommandLines : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Home;

    static Input baseInput(const QString &home)
    {
        Input in;
        in.programFolder = home + QStringLiteral("/.qv2/mysql/");
        in.serverName = QStringLiteral("Quorvex2Database");
        in.launcher = QStringLiteral("/usr/bin/mysqld_safe");
        in.adminProgram = QStringLiteral("/usr/bin/mariadb-admin");
        in.optionFile = home + QStringLiteral("/.qv2/mysql/qvstart.ini");
        in.dataFolder = home + QStringLiteral("/.qv2/mysql/data/");
        in.installBase = QStringLiteral("/usr");
        in.logFileName = QStringLiteral("Quorvex2DataBase.err");
        in.pidFile = home + QStringLiteral("/.qv2/mysql/data/Quorvex2Database.pid");
        in.socketName = QStringLiteral("mysql.sock");
        in.adminUser = QStringLiteral("root");
        in.port = 3333;
        return in;
    }

private slots:
    void initTestCase()
    {
        // The global data and the settings find everything below HOME.
        QVERIFY(m_Home.isValid());
        qputenv("HOME", QFile::encodeName(m_Home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Home.filePath(QStringLiteral(".config"))));
    }

    void table_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QStringList>("adminParams");

        const QString h = QStringLiteral("/home/u");
        const QStringList admin = {QStringLiteral("-u"), QStringLiteral("root"), QStringLiteral("-S"),
            QStringLiteral("/home/u/.qv2/mysql/data/mysql.sock"), QStringLiteral("shutdown")};
        const QStringList socketOnly = {QStringLiteral("--defaults-file=/home/u/.qv2/mysql/qvstart.ini"),
            QStringLiteral("--mysqld=Quorvex2Database"), QStringLiteral("--skip-networking"),
            QStringLiteral("--log-error=Quorvex2DataBase.err"), QStringLiteral("--ledir=/home/u/.qv2/mysql"),
            QStringLiteral("--datadir=/home/u/.qv2/mysql/data"), QStringLiteral("--basedir=/usr"),
            QStringLiteral("--pid-file=/home/u/.qv2/mysql/data/Quorvex2Database.pid"),
            QStringLiteral("--socket=/home/u/.qv2/mysql/data/mysql.sock")};
        QTest::newRow("socket only") << baseInput(h) << socketOnly << admin;

        Input port = baseInput(h);
        port.withPort = true;
        QStringList withPort = socketOnly;
        withPort[2] = QStringLiteral("--port=3333");
        QTest::newRow("port") << port << withPort << admin;

        Input root = baseInput(h);
        root.runAsRoot = true;
        QTest::newRow("as root") << root << (QStringList(socketOnly) << QStringLiteral("--user=root"))
                                 << admin;

        // Each argument is one element, blanks and quotes included.
        const QString odd = QStringLiteral("/home/Ann O'Neil \"x\"");
        Input blanks = baseInput(odd);
        blanks.adminUser = QStringLiteral("-p secret");
        QTest::newRow("blanks")
            << blanks
            << (QStringList() << QStringLiteral("--defaults-file=%1/.qv2/mysql/qvstart.ini").arg(odd)
                              << QStringLiteral("--mysqld=Quorvex2Database")
                              << QStringLiteral("--skip-networking")
                              << QStringLiteral("--log-error=Quorvex2DataBase.err")
                              << QStringLiteral("--ledir=%1/.qv2/mysql").arg(odd)
                              << QStringLiteral("--datadir=%1/.qv2/mysql/data").arg(odd)
                              << QStringLiteral("--basedir=/usr")
                              << QStringLiteral("--pid-file=%1/.qv2/mysql/data/Quorvex2Database.pid").arg(odd)
                              << QStringLiteral("--socket=%1/.qv2/mysql/data/mysql.sock").arg(odd))
            << (QStringList() << QStringLiteral("-u") << QStringLiteral("-p secret") << QStringLiteral("-S")
                              << QStringLiteral("%1/.qv2/mysql/data/mysql.sock").arg(odd)
                              << QStringLiteral("shutdown"));
    }
    void table()
    {
        QFETCH(Input, input);
        QFETCH(QStringList, params);
        QFETCH(QStringList, adminParams);
        CDataBasePrivate lines(input);
        QVERIFY(lines.m_DataBase == nullptr);
        QCOMPARE(lines.m_MysqlProgram, input.programFolder + QStringLiteral("Quorvex2Database"));
        QCOMPARE(lines.m_MysqlSafeProgram, input.launcher);
        QCOMPARE(lines.m_MysqlWorkingDir, input.programFolder);
        QCOMPARE(lines.m_MysqlParams, params);
        QCOMPARE(lines.m_MysqlAdminProgram, input.adminProgram);
        QCOMPARE(lines.m_MysqlAdminWorkingDir, input.programFolder);
        QVERIFY(lines.m_MysqlAdminWorkingDir.endsWith(QLatin1Char('/')));
        QCOMPARE(lines.m_MysqlAdminParams, adminParams);
    }

    // From the global data and the settings of the private home folder.
    void fromGlobalData()
    {
        CGlobalData *data = QV2GlobalData();
        const QString folder = data->getMysqlFolderUser(true);
        QVERIFY(folder.startsWith(m_Home.path()));
        const QString dataFolder = data->getMysqlDataPathUser(true);

        CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
        for (const bool withPort : {false, true}) {
            QMap<QString, QVariant> communication;
            communication.insert(QStringLiteral("startDBWithPort"), withPort);
            settings->writeUiSettings(QStringLiteral("communication"), communication);
            CDataBasePrivate lines;
            QCOMPARE(lines.m_MysqlProgram, folder + QStringLiteral("Quorvex2Database"));
            QCOMPARE(lines.m_MysqlWorkingDir, folder);
            QCOMPARE(lines.m_MysqlParams.value(0),
                QStringLiteral("--defaults-file=") + data->getMysqlIniFileName(true));
            QCOMPARE(lines.m_MysqlParams.value(1), QStringLiteral("--mysqld=Quorvex2Database"));
            QCOMPARE(lines.m_MysqlParams.value(2),
                withPort ? QStringLiteral("--port=3333") : QStringLiteral("--skip-networking"));
            QVERIFY(!lines.m_MysqlParams.contains(
                withPort ? QStringLiteral("--skip-networking") : QStringLiteral("--port=3333")));
            QCOMPARE(
                lines.m_MysqlParams.value(4), QStringLiteral("--ledir=") + folder.left(folder.size() - 1));
            QCOMPARE(lines.m_MysqlParams.value(5),
                QStringLiteral("--datadir=") + dataFolder.left(dataFolder.size() - 1));
            QCOMPARE(lines.m_MysqlParams.contains(QStringLiteral("--user=root")), ::geteuid() == 0);
            QCOMPARE(lines.m_MysqlAdminParams,
                QStringList() << QStringLiteral("-u") << QStringLiteral("root") << QStringLiteral("-S")
                              << dataFolder + QStringLiteral("mysql.sock") << QStringLiteral("shutdown"));

            const QString server = CDataBasePrivate::findServerBinary();
            if (!server.isEmpty()) {
                const QFileInfo link(lines.m_MysqlProgram);
                QVERIFY(link.isSymLink());
                QCOMPARE(link.symLinkTarget(), server);
            }
        }
    }

    void serverLink()
    {
        TestSupport::TempDir dir;
        const QString link = dir.filePath(QStringLiteral("mysql/Quorvex2Database"));
        QVERIFY(CDataBasePrivate::ensureServerLink(link, QStringLiteral("/bin/true")));
        QCOMPARE(QFileInfo(link).symLinkTarget(), QStringLiteral("/bin/true"));
        QVERIFY(CDataBasePrivate::ensureServerLink(link, QStringLiteral("/bin/false"))); // repaired
        QCOMPARE(QFileInfo(link).symLinkTarget(), QStringLiteral("/bin/false"));
        const QString file = dir.filePath(QStringLiteral("plain"));
        QVERIFY(TestSupport::writeFile(file, "mine"));
        QVERIFY(!CDataBasePrivate::ensureServerLink(file, QStringLiteral("/bin/true"))); // never replaced
        QCOMPARE(TestSupport::readFile(file), QByteArray("mine"));
        QVERIFY(!CDataBasePrivate::ensureServerLink(QString(), QStringLiteral("/bin/true")));
        QVERIFY(!CDataBasePrivate::ensureServerLink(link, QString()));
    }

    // The lines really start and stop the server, from a folder with a blank.
    void startAndStop()
    {
        const QString installDb = QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db"));
        if (CDataBasePrivate::findServerBinary().isEmpty() || installDb.isEmpty())
            QSKIP("MariaDB is not installed");
        TestSupport::TempDir dir;
        Input input = CDataBasePrivate::inputFromGlobalData();
        const QString base = dir.filePath(QStringLiteral("a b/"));
        input.programFolder = base + QStringLiteral("mysql/");
        input.optionFile = input.programFolder + QStringLiteral("qvstart.ini");
        // mariadb-install-db itself cannot take a blank in its data folder.
        input.dataFolder = dir.filePath(QStringLiteral("data/"));
        input.pidFile = input.dataFolder + QStringLiteral("Quorvex2Database.pid");
        input.withPort = false;
        QVERIFY2((input.dataFolder + input.socketName).size() < 100, "socket path too long");
        QVERIFY(CDataBasePrivate::ensureServerLink(
            input.programFolder + input.serverName, CDataBasePrivate::findServerBinary()));
        QVERIFY(TestSupport::writeFile(input.optionFile, "[mysqld]\n"));
        QVERIFY(QDir().mkpath(input.dataFolder));

        QProcess install;
        QStringList installArgs
            = {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + input.dataFolder,
                QStringLiteral("--auth-root-authentication-method=normal"),
                // never the shared /tmp: parallel installs clean up each other's files there
                QStringLiteral("--tmpdir=") + dir.path()};
        if (::geteuid() == 0)
            installArgs << QStringLiteral("--user=root");
        install.start(installDb, installArgs);
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        CDataBasePrivate lines(input);
        qint64 launcherPid = 0;
        QVERIFY(CProcess::startProcessDetached(
            lines.m_MysqlSafeProgram, lines.m_MysqlParams, lines.m_MysqlWorkingDir, &launcherPid));
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(input.pidFile) && QFile::exists(input.dataFolder + input.socketName), 30000);
        const qint64 serverPid = TestSupport::readFile(input.pidFile).trimmed().toLongLong();
        QVERIFY(serverPid > 0);
        QVERIFY(CProcess::isProcessRunning(serverPid, QStringLiteral("Quorvex2Database"), QString()));
        QList<qint64> found;
        QVERIFY(CProcess::findProcess(QStringLiteral("Quorvex2Database"), found));
        QVERIFY(found.contains(serverPid));

        qint64 adminPid = 0;
        const bool stopped = CProcess::startProcessDetached(
            lines.m_MysqlAdminProgram, lines.m_MysqlAdminParams, lines.m_MysqlAdminWorkingDir, &adminPid);
        if (!stopped || !CProcess::waitForProcessFinished(serverPid, 30000)) {
            ::kill(static_cast<pid_t>(serverPid), SIGKILL);
            ::kill(static_cast<pid_t>(launcherPid), SIGKILL);
            QFAIL("the server did not stop");
        }
        QVERIFY(CProcess::waitForProcessFinished(launcherPid, 30000));
        QVERIFY(QFile::exists(input.dataFolder + input.logFileName));
    }
};

QTEST_GUILESS_MAIN(tst_DbCommandLines)
#include "tst_dbcommandlines.moc"
