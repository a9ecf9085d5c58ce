// The database server's option file is the program's own: what another user wrote into it while
// the user's tree stood open (the file 0666, its folders open or only enterable) never reaches the
// server, after the modes were mended as the program's start mends them, nor through a handle on
// the file that other user kept from while it stood open. A planted "init-file" would create a
// database, a planted general log would appear in the other user's folder: both stay absent.
//
// Another user is `nobody`: writing as it needs root, so the tests skip otherwise.
#include "AsStranger.h"
#include "PrivateServer.h"
#include "UserHome.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const uid_t cStranger = AsStranger::cUid;
const gid_t cStrangerGroup = AsStranger::cGid;
const char *const cConnection = "tst_dbserveroptionfile";
const char *const cMarkerDatabase = "planted_marker";

enum ELayout
{
    // The option file others may write, in folders they may enter.
    eOptionFileOpen,
    // The user folder, the mysql folder and the data folder open to all, the option file too.
    eTreeOpen,
    // A handle another user opened while the option file stood open, written through after the
    // program's start (and its mend) and before the next.
    eHandleKept
};

// Appends `text` to `path` as the other user.
bool appendAsStranger(const QString &path, const QByteArray &text)
{
    const QByteArray native = QFile::encodeName(path);
    return AsStranger::run([&]() {
        const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        return fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    });
}

// Makes a symbolic link at `name` to `target` as the other user.
bool symlinkAsStranger(const QString &target, const QString &name)
{
    const QByteArray nativeTarget = QFile::encodeName(target);
    const QByteArray nativeName = QFile::encodeName(name);
    return AsStranger::run(
        [&]() { return ::symlink(nativeTarget.constData(), nativeName.constData()) == 0; });
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class TestDBServerOptionFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void plantedOptionNeverReachesTheServer_data();
    void plantedOptionNeverReachesTheServer();
    void oldFileNeverStopsAStart_data();
    void oldFileNeverStopsAStart();

private:
    QString userFolder() const { return m_Server.home() + QStringLiteral("/.qv2"); }
    QString mysqlFolder() const { return userFolder() + QStringLiteral("/mysql"); }
    QString optionFile() const { return QV2GlobalData()->getMysqlIniFileName(true); }
    QString strangersFolder() const { return m_Outside.filePath(QStringLiteral("stranger")); }
    QString strangersScript() const { return strangersFolder() + QStringLiteral("/planted.sql"); }
    QString strangersLog() const { return strangersFolder() + QStringLiteral("/general.log"); }
    // What the other user adds: its own start script and a general log into its own folder, in two
    // of the groups the server reads.
    QByteArray plantedLines() const;
    // Whether the database the planted script would make is there.
    bool markerDatabaseExists();
    void endEverything();

    PrivateServer m_Server;
    TestSupport::TempDir m_Outside;
    CDataBase *m_DB = nullptr;
};

void TestDBServerOptionFile::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("writing as another user needs root");
    QVERIFY(m_Server.prepare());
    QVERIFY(m_Outside.isValid());
    m_DB = CDataBase::instance();
}

void TestDBServerOptionFile::cleanupTestCase()
{
    if (m_DB)
        endEverything();
}

void TestDBServerOptionFile::init()
{
    endEverything();
    // The other user's folder: its script, and room for its log.
    QVERIFY(QDir().mkpath(strangersFolder()));
    QVERIFY(TestSupport::writeFile(
        strangersScript(), QByteArray("CREATE DATABASE IF NOT EXISTS ") + cMarkerDatabase + ";\n"));
    QVERIFY(TestSupport::giveTree(strangersFolder(), cStranger, cStrangerGroup));
    QVERIFY(setMode(strangersFolder(), 0777));
    // The user's own tree as an earlier start left it, with the program's option file.
    QVERIFY(QDir().mkpath(mysqlFolder()));
    QVERIFY(TestDatabase::copyTree(TestDatabase::fixtureServer().templateData, m_Server.dataFolder()));
    m_DB->checkIniFile();
    QVERIFY(QFileInfo(optionFile()).isFile());
}

void TestDBServerOptionFile::cleanup()
{
    endEverything();
}

void TestDBServerOptionFile::endEverything()
{
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));
    m_Server.stop();
    m_Server.killAll();
    QTRY_VERIFY_WITH_TIMEOUT(m_Server.processes().isEmpty(), 30000);
    setMode(m_Server.home(), 0700);
    QDir(userFolder()).removeRecursively();
    QDir(strangersFolder()).removeRecursively();
}

QByteArray TestDBServerOptionFile::plantedLines() const
{
    return "\n[mysqld]\ninit-file=" + QFile::encodeName(strangersScript()) + "\n[server]\ngeneral-log=1\n"
        + "general-log-file=" + QFile::encodeName(strangersLog()) + "\n";
}

bool TestDBServerOptionFile::markerDatabaseExists()
{
    bool exists = true;
    {
        QSqlDatabase db = m_Server.open(QString::fromLatin1(cConnection));
        if (!db.isOpen())
            return true;
        QSqlQuery query(db);
        if (!query.exec(
                QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '%1'")
                    .arg(QLatin1String(cMarkerDatabase)))
            || !query.next()) {
            qWarning() << "cannot look for the marker:" << query.lastError().text();
            return true;
        }
        exists = query.value(0).toInt() != 0;
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));
    return exists;
}

void TestDBServerOptionFile::plantedOptionNeverReachesTheServer_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("the option file open, in folders others may enter") << int(eOptionFileOpen);
    QTest::newRow("the user folder, mysql folder and data folder open") << int(eTreeOpen);
    QTest::newRow("a handle kept from while the option file stood open") << int(eHandleKept);
}

void TestDBServerOptionFile::plantedOptionNeverReachesTheServer()
{
    QFETCH(int, layout);
    const QString home = m_Server.home();
    const QString data = QDir::cleanPath(m_Server.dataFolder());
    const mode_t folders = layout == eTreeOpen ? 0777 : 0755;
    QVERIFY(setMode(home, 0755));
    QVERIFY(setMode(userFolder(), folders));
    QVERIFY(setMode(mysqlFolder(), folders));
    if (layout == eTreeOpen)
        QVERIFY(setMode(data, 0777));
    QVERIFY(setMode(optionFile(), 0666));

    int handle = -1;
    if (layout == eHandleKept) {
        handle = ::open(QFile::encodeName(optionFile()).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        QVERIFY(handle >= 0);
    } else {
        QVERIFY(appendAsStranger(optionFile(), plantedLines()));
    }
    // The modes mended as the program's start mends them.
    QVERIFY(setMode(home, 0700));
    QVERIFY(setMode(userFolder(), 0700));
    QVERIFY(setMode(mysqlFolder(), 0700));
    QVERIFY(setMode(data, 0700));
    QVERIFY(setMode(optionFile(), 0600));

    TestSupport::LogCapture log;
    QVERIFY2(m_Server.start(), qPrintable(m_DB->lastStartError()));
    if (layout == eHandleKept) {
        // Written through the old handle while the server runs; the next start reads the file.
        const QByteArray lines = plantedLines();
        const bool written
            = ::write(handle, lines.constData(), size_t(lines.size())) == ssize_t(lines.size());
        ::close(handle);
        QVERIFY(written);
        QVERIFY(m_Server.stop());
        QVERIFY2(m_Server.start(), qPrintable(m_DB->lastStartError()));
    }
    QVERIFY2(!markerDatabaseExists(), "the other user's start script ran");
    QVERIFY2(!QFileInfo::exists(strangersLog()), "the server wrote a log into the other user's folder");
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    // The file holds the program's keys alone, and is the user's alone.
    const QByteArray written = TestSupport::readFile(optionFile());
    QVERIFY2(!written.contains(QFile::encodeName(strangersFolder())), written.constData());
    QVERIFY2(!written.contains("[server]"), written.constData());
    QCOMPARE(TestSupport::fileMode(optionFile()), 0600);
}

// Whatever stands at the option file's name is set aside, told once, and the file written anew: no
// line the other user planted, nor a link of its own there, stops a start, now or at the next.
void TestDBServerOptionFile::oldFileNeverStopsAStart_data()
{
    QTest::addColumn<QByteArray>("planted");
    QTest::addColumn<bool>("link");
    QTest::newRow("an include line") << QByteArray("!include ") + QFile::encodeName(strangersScript()) + "\n"
                                     << false;
    QTest::newRow("an include folder line")
        << QByteArray("!includedir ") + QFile::encodeName(strangersFolder()) + "\n"
        << false;
    QTest::newRow("a library for the launcher")
        << QByteArray("[mysqld_safe]\nmalloc-lib=") + QFile::encodeName(strangersScript()) + "\n"
        << false;
    QTest::newRow("a link of the other user's") << QByteArray() << true;
}

void TestDBServerOptionFile::oldFileNeverStopsAStart()
{
    QFETCH(QByteArray, planted);
    QFETCH(bool, link);
    // What went aside, under a name of its own beside the option file.
    const auto setAsideNow = [this]() {
        const QStringList names = QDir(mysqlFolder())
                                      .entryList(QStringList() << QFileInfo(optionFile()).fileName()
                                                  + QStringLiteral(".set-aside*"),
                                          QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        return names.size() == 1 ? mysqlFolder() + QLatin1Char('/') + names.first() : QString();
    };
    // The user folder stood open while the other user planted, and was closed again since.
    QVERIFY(setMode(m_Server.home(), 0755));
    QVERIFY(setMode(userFolder(), 0777));
    QVERIFY(setMode(mysqlFolder(), 0777));
    if (link) {
        QVERIFY(QFile::remove(optionFile()));
        QVERIFY(symlinkAsStranger(strangersScript(), optionFile()));
    } else {
        QVERIFY(setMode(optionFile(), 0666));
        QVERIFY(appendAsStranger(optionFile(), planted));
    }
    QVERIFY(setMode(m_Server.home(), 0700));
    QVERIFY(setMode(userFolder(), 0700));
    QVERIFY(setMode(mysqlFolder(), 0700));
    if (!link)
        QVERIFY(setMode(optionFile(), 0600));

    for (int start = 1; start <= 2; ++start) {
        TestSupport::LogCapture log;
        QVERIFY2(m_Server.start(),
            qPrintable(QStringLiteral("start %1: %2").arg(start).arg(m_DB->lastStartError())));
        QVERIFY2(
            log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
        // Told at the start that found it, not again.
        QCOMPARE(log.contains(QStringLiteral("was not the program's own")), start == 1);
        // Named to the person by the start that set it aside: where it is now.
        QCOMPARE(m_DB->lastSetAside(), start == 1 ? (link ? optionFile() : setAsideNow()) : QString());
        struct stat info;
        QVERIFY(::lstat(QFile::encodeName(optionFile()).constData(), &info) == 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(info.st_nlink, nlink_t(1));
        QCOMPARE(int(info.st_mode & 0777), 0600);
        const QByteArray written = TestSupport::readFile(optionFile());
        QVERIFY2(!written.contains(QFile::encodeName(strangersFolder())), written.constData());
        QVERIFY2(!written.contains("!include") && !written.contains("malloc-lib"), written.constData());
        QVERIFY(m_Server.stop());
    }
    // A file of the user's own is kept aside for the person to look at; the other user's link is gone.
    const QString setAside = setAsideNow();
    QCOMPARE(!setAside.isEmpty(), !link);
    if (!link)
        QVERIFY(TestSupport::readFile(setAside).contains(planted));
    QCOMPARE(TestSupport::readFile(strangersScript()),
        QByteArray("CREATE DATABASE IF NOT EXISTS ") + cMarkerDatabase + ";\n");
}

QTEST_GUILESS_MAIN(TestDBServerOptionFile)
#include "tst_dbserveroptionfile.moc"
