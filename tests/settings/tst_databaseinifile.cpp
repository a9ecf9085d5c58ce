// The option file of the private database server: created, repaired, and
// accepted by a real MariaDB server.
#include "IniFile/CDatabaseIniFile.h"
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Slots run in declared order: initTestCase() once, then init() before each test function and each
// data row. They share one temporary home and the data object that names the paths in it, so a
// test that leaves more than the option file behind has to clean up itself.
class TestDatabaseIniFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void createsEveryKey();
    void writesTheWholeFileAnew();
    void quotedValues_data();
    void quotedValues();
    void cacheSizes_data();
    void cacheSizes();
    void acceptedByMariaDB();

private:
    // The pointer stays owned by m_ReadBack and is valid until the next readBack() or init().
    QSettings *readBack();
    QString runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr);

    // A short base folder: the server's socket path must stay under 100 bytes.
    QTemporaryDir m_Base {QStringLiteral("/tmp/qvdb-XXXXXX")};
    // Serves as HOME for the whole run, one folder below m_Base.
    QString m_Home;
    // Fetched once in initTestCase() and never deleted here.
    CGlobalData *m_Data = nullptr;
    std::unique_ptr<QSettings> m_ReadBack;
};

// HOME is redirected before the data object is fetched, so the paths asked of it lie in the
// temporary folder. The closing comparison guards this: when initTestCase() fails, QtTest runs
// none of the test functions, and nothing is then removed or written under the real home.
void TestDatabaseIniFile::initTestCase()
{
    QVERIFY(m_Base.isValid());
    // A blank and a letter outside ASCII in every folder the server is given.
    m_Home = m_Base.path() + QString::fromUtf8("/h \xc3\xbc");
    QVERIFY(QDir().mkpath(m_Home));
    qputenv("HOME", QFile::encodeName(m_Home));
    // Code that follows the XDG rules prefers this variable to $HOME/.config, so a value inherited
    // from the caller would still lead out of the temporary home.
    qunsetenv("XDG_CONFIG_HOME");
    m_Data = QV2GlobalData();
    QCOMPARE(m_Data->getMysqlIniFileName(true), m_Home + QStringLiteral("/.qv2/mysql/qvstart.ini"));
}

// The reader is dropped before its file is removed, so no QSettings object for the old file is
// alive when a test makes a new one.
void TestDatabaseIniFile::init()
{
    m_ReadBack.reset();
    QFile::remove(m_Data->getMysqlIniFileName(true));
}

QSettings *TestDatabaseIniFile::readBack()
{
    m_ReadBack.reset(new QSettings(m_Data->getMysqlIniFileName(true), QSettings::IniFormat));
    // The codec has to be set before the first value is read; the folder names in the file are
    // UTF-8.
    m_ReadBack->setIniCodec("UTF-8");
    return m_ReadBack.get();
}

// Builds the complete expected content and compares it as one map, so a missing key, an extra key
// and a changed value each fail. The absence of init-file is checked this way too: useInitFile()
// is not called here.
void TestDatabaseIniFile::createsEveryKey()
{
    // An ignored message is also a demanded one: QtTest fails the function if it never arrives. It
    // ends in "true" here because init() has removed the file, and in "false" where a file is
    // already in place.
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral("Ini-File \".*qvstart.ini\" Neu Erstellen: true$")));
    {
        // The inner block ends the object's life before the file is read back, so anything written
        // as late as its destructor would be included.
        CDatabaseIniFile ini(m_Data);
        ini.checkSettings();
    }
    QSettings *s = readBack();
    QCOMPARE(s->childGroups(), QStringList {QStringLiteral("mysqld")});
    // This path ends in a slash. For "/x/data/" the socket becomes '/x/data/mysql.sock', while
    // datadir loses its last character and becomes '/x/data'.
    const QString data = m_Data->getMysqlDataPathUser(true);
    // The single quotes are part of the expected values, because QSettings strips only double
    // quotes when it reads.
    QMap<QString, QString> expected {
        {QStringLiteral("socket"), QStringLiteral("'%1mysql.sock'").arg(data)},
        {QStringLiteral("init-connect"), QStringLiteral("'SET NAMES utf8mb4'")},
        {QStringLiteral("basedir"), QStringLiteral("'/usr'")},
        {QStringLiteral("datadir"), QStringLiteral("'%1'").arg(data.left(data.size() - 1))},
        {QStringLiteral("character-set-server"), QStringLiteral("utf8mb4")},
        {QStringLiteral("collation_server"), QStringLiteral("utf8mb4_unicode_ci")},
        {QStringLiteral("default-storage-engine"), QStringLiteral("InnoDB")},
        {QStringLiteral("sql-mode"),
            QStringLiteral("STRICT_TRANS_TABLES,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION")},
        {QStringLiteral("max_connections"), QStringLiteral("100")},
        {QStringLiteral("query_cache_size"), QStringLiteral("0")},
        {QStringLiteral("table_open_cache"), QStringLiteral("256")},
        {QStringLiteral("tmp_table_size"), QStringLiteral("18M")},
        {QStringLiteral("thread_cache_size"), QStringLiteral("8")},
        {QStringLiteral("sort_buffer_size"), QStringLiteral("256K")},
        {QStringLiteral("pid-file"), QStringLiteral("Quorvex2Database.pid")},
        {QStringLiteral("wait_timeout"), QStringLiteral("31536000")},
        {QStringLiteral("log-output"), QStringLiteral("file")},
        {QStringLiteral("max_allowed_packet"), QStringLiteral("8M")},
        {QStringLiteral("lc-messages-dir"), QStringLiteral("'/usr/share/mysql'")},
        {QStringLiteral("bind-address"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("tmpdir"), QStringLiteral("'%1tmp'").arg(m_Data->getMysqlFolderUser(true))},
        {QStringLiteral("skip-name-resolve"), QStringLiteral("1")},
    };
    s->beginGroup(QStringLiteral("mysqld"));
    QMap<QString, QString> got;
    // A value with bare commas, as in sql-mode, would come back from QSettings as a list, and
    // toString() of a list of several entries is empty. The comparison therefore also shows that
    // such a value was written as one quoted string.
    for (const QString &key : s->childKeys())
        got.insert(key, s->value(key).toString());
    s->endGroup();
    QCOMPARE(got, expected);
    const QFileInfo tmp(m_Data->getMysqlFolderUser(true) + QStringLiteral("tmp"));
    QVERIFY(tmp.isDir());
    // Qt keeps its permission bits in hexadecimal digits, not octal ones: 0x0070 is the group and
    // 0x0007 all others. The mask leaves just these, and none may be set on the folder for
    // temporary files.
    QCOMPARE(tmp.permissions() & 0x0077, QFileDevice::Permissions());

    // Nothing the server refuses: no engine-specific keys of the old engine,
    // no removed option names.
    const QByteArray file = TestSupport::readFile(m_Data->getMysqlIniFileName(true));
    QVERIFY(!file.contains("pbxt"));
    QVERIFY(!file.contains("default-character-set"));
    QVERIFY(!file.contains("table_cache="));
    // Searched in the raw bytes, since QSettings would decode an escaped letter as readily as a
    // plain one and hide the difference from readBack().
    QVERIFY(file.contains(QString::fromUtf8("h \xc3\xbc").toUtf8()));
}

// Plants a foreign file, lets checkSettings() run over it, then looks at the result in three ways:
// as raw text, as parsed values, and as a file with its own mode and inode.
void TestDatabaseIniFile::writesTheWholeFileAnew()
{
    // What an older version, a hand or another user left in the file: other values, other keys,
    // other groups, an include line.
    const QString path = m_Data->getMysqlIniFileName(true);
    QVERIFY(TestSupport::writeFile(path,
        "[mysqld]\n"
        "socket='/elsewhere/mysql.sock'\n"
        "sql-mode=\"ANSI_QUOTES\"\n"
        "max_connections=5\n"
        "bind-address=0.0.0.0\n"
        "init-file=/tmp/anyones.sql\n"
        "general-log-file=/tmp/anyones.log\n"
        "[server]\n"
        "skip-grant-tables\n"
        "!include /tmp/anyones.cnf\n"));
    // Opened up on purpose, so that the mode 0600 found at the end cannot be left over from the
    // planted file.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    // The handle stays open across the rewrite. It keeps the old inode in use, so the file system
    // cannot give the same number to the new file and spoil the comparison at the end.
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("Neu Erstellen: false$")));
    {
        CDatabaseIniFile ini(m_Data);
        // Has to precede checkSettings() for the path to reach the file. own.sql itself is never
        // created, as just the written path is compared below.
        ini.useInitFile(m_Data->getMysqlFolderUser(true) + QStringLiteral("own.sql"));
        QVERIFY(ini.checkSettings());
    }
    const QByteArray file = TestSupport::readFile(path);
    // One search covers three planted lines, init-file, general-log-file and the include, as their
    // paths share this beginning. On failure the whole file is printed.
    QVERIFY2(!file.contains("/tmp/anyones"), file.constData());
    QVERIFY2(!file.contains("[server]") && !file.contains("skip-grant-tables") && !file.contains("!include"),
        file.constData());
    QSettings *s = readBack();
    QCOMPARE(s->childGroups(), QStringList {QStringLiteral("mysqld")});
    const QString data = m_Data->getMysqlDataPathUser(true);
    QCOMPARE(
        s->value(QStringLiteral("mysqld/socket")).toString(), QStringLiteral("'%1mysql.sock'").arg(data));
    QCOMPARE(s->value(QStringLiteral("mysqld/sql-mode")).toString(),
        QStringLiteral("STRICT_TRANS_TABLES,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION"));
    QCOMPARE(s->value(QStringLiteral("mysqld/max_connections")).toString(), QStringLiteral("100"));
    QCOMPARE(s->value(QStringLiteral("mysqld/bind-address")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(s->value(QStringLiteral("mysqld/init-file")).toString(),
        QStringLiteral("'%1own.sql'").arg(m_Data->getMysqlFolderUser(true)));
    QVERIFY(!s->contains(QStringLiteral("mysqld/general-log-file")));
    // A new file in the old one's place, the user's alone: a handle on the old one reaches nothing.
    QCOMPARE(TestSupport::fileMode(path), 0600);
    struct stat before;
    struct stat after;
    // fstat() follows the open handle to the old file and stat() follows the path to the new one;
    // a file rewritten in place would give the same inode twice.
    QVERIFY(::fstat(kept.handle(), &before) == 0);
    QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
    QVERIFY(before.st_ino != after.st_ino);
}

// The quoted form has single quotes around it and a backslash before each quote or backslash
// inside; other characters, UTF-8 letters included, pass unchanged.
void TestDatabaseIniFile::quotedValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("a plain folder") << "/home/u/.qv2"
                                    << "'/home/u/.qv2'";
    QTest::newRow("a blank and a letter outside ASCII")
        << QString::fromUtf8("/h \xc3\xbc") << QString::fromUtf8("'/h \xc3\xbc'");
    // Without the C++ escapes, /a'b\c turns into '/a\'b\\c': one backslash is added before the
    // quote and one before the backslash.
    QTest::newRow("quotes and backslashes") << "/a'b\\c"
                                            << "'/a\\'b\\\\c'";
    // A line break never makes a line of its own in the file.
    QTest::newRow("a line break") << "/a\ninit-file=/tmp/x"
                                  << "'/a\\ninit-file=/tmp/x'";
}

void TestDatabaseIniFile::quotedValues()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(CDatabaseIniFile::quotedValue(text), quoted);
}

// The rows fit the file size in MiB plus 2, held between 8 and an upper limit of 50 for the record
// cache and 100 for the index cache. 7 MiB gives 9; 60 MiB gives 62 for the index but 50 for the
// records. 48 and 98 MiB land exactly on the two limits.
void TestDatabaseIniFile::cacheSizes_data()
{
    QTest::addColumn<qint64>("bytes"); // -1: no file
    QTest::addColumn<uint>("record");
    QTest::addColumn<uint>("index");
    // Typed qint64 so that each product has the type of the "bytes" column, which QtTest requires
    // to match exactly.
    const qint64 mib = 1048576;
    QTest::newRow("missing") << qint64(-1) << 8u << 8u;
    QTest::newRow("empty") << qint64(0) << 8u << 8u;
    QTest::newRow("7 MiB") << 7 * mib << 9u << 9u;
    QTest::newRow("10 MiB") << 10 * mib << 12u << 12u;
    QTest::newRow("48 MiB") << 48 * mib << 50u << 50u;
    QTest::newRow("60 MiB") << 60 * mib << 50u << 62u;
    QTest::newRow("98 MiB") << 98 * mib << 50u << 100u;
    QTest::newRow("1 GiB") << 1024 * mib << 50u << 100u;
}

// Both files get the same size, so any difference between the two results comes from the limits.
// init() removes just the option file, hence the folder is cleared here before and after each row.
void TestDatabaseIniFile::cacheSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(uint, record);
    QFETCH(uint, index);
    const QString folder = m_Data->getMysqlQV2DataFolderUser(true);
    QDir(folder).removeRecursively();
    // For -1 the folder is missing as well, not just the two files in it.
    if (bytes >= 0) {
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name :
            {m_Data->getMysqlDataFileForCacheSize(), m_Data->getMysqlIndexFileForCacheSize()}) {
            QFile f(folder + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(bytes)); // sparse: costs no disk space
        }
    }
    CDatabaseIniFile ini(m_Data);
    QCOMPARE(ini.determineRecordCacheSize(), record);
    QCOMPARE(ini.determineIndexCacheSize(), index);
    QDir(folder).removeRecursively();
}

// Output and error text come back in one string, so a failed call can be shown with its full log.
// A tool that crashed reports -1, which no check for 0 takes as success.
QString TestDatabaseIniFile::runTool(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        p.kill();
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

// Creates a data folder with the install script, writes the option file, starts the server on it,
// asks the running server for its settings, shuts it down and searches its log.
void TestDatabaseIniFile::acceptedByMariaDB()
{
    // Given a list of folders, findExecutable() searches these alone; the server often lies in an
    // sbin folder outside PATH. The three tools are looked up through PATH.
    const QString server = QStandardPaths::findExecutable(
        QStringLiteral("mariadbd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    const QString install = QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db"));
    const QString admin = QStandardPaths::findExecutable(QStringLiteral("mariadb-admin"));
    const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (server.isEmpty() || install.isEmpty() || admin.isEmpty() || client.isEmpty())
        QSKIP("MariaDB server or tools not installed");

    // The server refuses to run as root unless told so by --user=root, which matters in
    // containers.
    const bool root = geteuid() == 0;
    const QString data = m_Data->getMysqlDataPathUser(true);
    const QString socket = data + m_Data->getMysqlSocketName();
    QVERIFY2(QFile::encodeName(socket).size() < 100, qPrintable(socket));

    // The install script cannot handle a blank in the folder: make the data
    // folder elsewhere and move it into place.
    const QString staging = m_Base.path() + QStringLiteral("/staging");
    // --no-defaults must come first to be accepted, and keeps the machine's own option files out.
    // The "normal" method lets the later "-u root" calls log in without a password, whatever
    // system account runs the test.
    QStringList installArgs {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + staging,
        QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db"),
        QStringLiteral("--innodb-log-file-size=4M"),
        // never the shared /tmp: parallel installs clean up each other's files there
        QStringLiteral("--tmpdir=") + m_Base.path()};
    if (root)
        installArgs << QStringLiteral("--user=root");
    int rc = -1;
    const QString installLog = runTool(install, installArgs, &rc);
    QVERIFY2(rc == 0, qPrintable(installLog));
    // QDir::rename() does not replace an existing target, so the data folder must be gone while
    // its parent must exist.
    QDir(data).removeRecursively();
    QVERIFY(QDir().mkpath(m_Data->getMysqlFolderUser(true)));
    QVERIFY(QDir().rename(staging, data.left(data.size() - 1)));

    {
        CDatabaseIniFile ini(m_Data);
        ini.checkSettings();
    }

    // The way the program starts its server: option file first, socket only.
    QStringList serverArgs {QStringLiteral("--defaults-file=") + m_Data->getMysqlIniFileName(true)};
    if (root)
        serverArgs << QStringLiteral("--user=root");
    serverArgs << QStringLiteral("--skip-networking")
               << QStringLiteral("--log-error=") + m_Data->getMysqlDataBaseServerLogFileName()
               << QStringLiteral("--innodb-log-file-size=4M"); // as made above: no resize at start
    // A failed check returns from the function early; the QProcess destructor then kills the
    // server instead of leaving it running.
    QProcess serverProcess;
    serverProcess.setProcessChannelMode(QProcess::MergedChannels);
    serverProcess.start(server, serverArgs);
    QVERIFY(serverProcess.waitForStarted(10000));

    const QString errorLog = m_Data->getMysqlDataBaseServerLogFilePath(true);
    const QStringList connect {QStringLiteral("--no-defaults"), QStringLiteral("-S"), socket,
        QStringLiteral("-u"), QStringLiteral("root")};
    // Also true once the server process has ended, so that a failed start stops the wait at once
    // instead of using up the 30 seconds. The check after the wait tells the two cases apart and
    // prints the log.
    auto ping = [&]() {
        int code = -1;
        runTool(admin, QStringList(connect) << QStringLiteral("ping"), &code);
        return code == 0 || serverProcess.state() == QProcess::NotRunning;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ping(), 30000);
    QVERIFY2(serverProcess.state() == QProcess::Running,
        qPrintable(QString::fromLocal8Bit(TestSupport::readFile(errorLog) + serverProcess.readAll())));

    int code = -1;
    // -N leaves out the column names and -B separates columns by tabs, so the output is one line
    // whose fields follow the order of the SELECT.
    const QString values = runTool(client,
        QStringList(connect) << QStringLiteral("-N") << QStringLiteral("-B") << QStringLiteral("-e")
                             << QStringLiteral(
                                    "SELECT @@character_set_server, @@collation_server, @@sql_mode, "
                                    "@@default_storage_engine, @@bind_address, @@table_open_cache, "
                                    "@@max_allowed_packet, @@wait_timeout, @@datadir, @@pid_file, "
                                    "@@skip_name_resolve"),
        &code);
    QCOMPARE(code, 0);
    const QStringList fields = values.trimmed().split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 11);
    QCOMPARE(fields.at(0), QStringLiteral("utf8mb4"));
    QCOMPARE(fields.at(1), QStringLiteral("utf8mb4_unicode_ci"));
    QCOMPARE(fields.at(2), QStringLiteral("STRICT_TRANS_TABLES,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION"));
    QCOMPARE(fields.at(3), QStringLiteral("InnoDB"));
    QCOMPARE(fields.at(4), QStringLiteral("127.0.0.1"));
    QCOMPARE(fields.at(5), QStringLiteral("256"));
    // The file says 8M; the server reports bytes: 8 * 1024 * 1024 = 8388608.
    QCOMPARE(fields.at(6), QStringLiteral("8388608"));
    QCOMPARE(fields.at(7), QStringLiteral("31536000"));
    // The server reports the folder with a closing slash although the option was written without
    // one, and places the bare pid file name in that folder.
    QCOMPARE(fields.at(8), data);
    QCOMPARE(fields.at(9), data + m_Data->getMysqlPIDFileName());
    QCOMPARE(fields.at(10), QStringLiteral("1"));

    runTool(admin, QStringList(connect) << QStringLiteral("shutdown"), &code);
    QCOMPARE(code, 0);
    // Waiting for the end before the log is read brings the shutdown messages into the search as
    // well.
    QVERIFY(serverProcess.waitForFinished(30000));

    // The server took every option: nothing unknown, nothing refused.
    const QString log = QString::fromLocal8Bit(TestSupport::readFile(errorLog));
    QVERIFY2(!log.contains(QLatin1String("[ERROR]")), qPrintable(log));
    // ("server_uid unknown" only says the machine has no network card to take an id from.)
    QVERIFY2(!log.contains(QRegularExpression(
                 QStringLiteral("(?<!server_uid )unknown"), QRegularExpression::CaseInsensitiveOption)),
        qPrintable(log));
    // A deprecated option still works, so the log is the one place where it shows.
    QVERIFY2(!log.contains(QLatin1String("deprecated"), Qt::CaseInsensitive), qPrintable(log));
}

// Runs on a QCoreApplication and needs no display. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDatabaseIniFile)
#include "tst_databaseinifile.moc"
