// The database server is only ever the system's own server program. A program another user put
// where the program keeps the link it runs the server through never runs, in each layout that
// gets one there: a user folder and mysql folder that user made before the first start, the
// user's own mysql folder moved aside for theirs, a mysql folder of theirs planted while the user
// folder was open, a file or a link of theirs at the server's name. A refused start leaves no
// server of the data folder behind once the program ends. And the server's files are the user's
// alone whatever the umask the program runs under.
//
// Another user is `nobody`: giving a folder to it needs root, so the tests skip otherwise.
#include "PrivateServer.h"
#include "UserHome.h"
#include "app/CDataBase_unix.h"

#include <QDirIterator>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const uid_t cStranger = 65534;
const gid_t cStrangerGroup = 65534;
const char *const cConnection = "tst_dbserverprogram";

enum ELayout
{
    // Another user made the user folder and the mysql folder in it before the first start.
    eStrangersUserFolder,
    // Another user moved the user's own mysql folder aside (in a user folder it could write then,
    // mended since) and put its own in its place.
    eStrangersMysqlInPlace,
    // Another user planted a mysql folder while the user folder was open (mended since).
    eStrangersMysqlInOpenUserFolder,
    // The user's own mysql folder was open: another user's program stands at the server's name.
    eStrangersProgramInOwnMysql,
    // A link of another user at the server's name leads to its program.
    eStrangersLinkAtTheName,
    // A link of the user's own at the server's name leads to another program.
    eOwnLinkElsewhere,
    // The user's own folders, in a home other users may write.
    eHomeOpen,
    // The user's own folders, in a user folder other users may write.
    eUserFolderOpen
};

enum ELeftRunning
{
    eNothingRunning,
    // A server an earlier start left running, found again.
    eOwnServerLeft,
    // A server on the data folder under another name (as a planted program would start one).
    eServerUnderAnotherName
};

bool setOwnerAndMode(const QString &path, bool stranger, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    if (stranger && ::lchown(native.constData(), cStranger, cStrangerGroup) != 0)
        return false;
    return ::chmod(native.constData(), mode) == 0;
}

bool makeFolder(const QString &path, bool stranger, mode_t mode)
{
    return QDir().mkpath(path) && setOwnerAndMode(path, stranger, mode);
}

// Every entry below `folder`, relative, with its owner: what is there and whose.
QStringList treeOf(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info;
        const uint owner = ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : 0;
        entries << QStringLiteral("%1 uid %2").arg(path.mid(folder.size()), QString::number(owner));
    }
    entries.sort();
    return entries;
}

// The folders and files in the tree that group or others may reach (links do not count: their
// mode means nothing), with their modes.
QStringList openToOthers(const QString &folder)
{
    QStringList open;
    const auto look = [&open](const QString &path) {
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            open << path + QStringLiteral(" cannot be examined");
            return;
        }
        if (!S_ISLNK(info.st_mode) && (info.st_mode & 077) != 0)
            open << QStringLiteral("%1 %2").arg(path).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    };
    look(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        look(it.next());
    return open;
}

bool setTreeModes(const QString &folder, mode_t folders, mode_t files)
{
    if (::chmod(QFile::encodeName(folder).constData(), folders) != 0)
        return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return false;
        if (S_ISLNK(info.st_mode))
            continue;
        if (::chmod(QFile::encodeName(path).constData(), S_ISDIR(info.st_mode) ? folders : files) != 0)
            return false;
    }
    return true;
}

} // namespace

class TestDBServerProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void plantedServerProgramNeverRuns_data();
    void plantedServerProgramNeverRuns();
    void noServerOutlivesARefusedStart_data();
    void noServerOutlivesARefusedStart();
    void serverFilesArePrivateWhateverTheUmask_data();
    void serverFilesArePrivateWhateverTheUmask();

private:
    QString userFolder() const { return m_Server.home() + QStringLiteral("/.qv2"); }
    QString mysqlFolder() const { return userFolder() + QStringLiteral("/mysql"); }
    QString serverName() const { return mysqlFolder() + QStringLiteral("/Quorvex2Database"); }
    QString marker() const { return m_Outside.filePath(QStringLiteral("marker")); }
    QString strangersProgram() const { return m_Outside.filePath(QStringLiteral("stranger/program")); }
    // The user's own folders as a start leaves them; with the data folder of the fixture's template.
    bool makeOwnFolders(bool withData);
    // A program that writes who ran it into the marker, then starts the real server in its place.
    bool plantProgram(const QString &path);
    bool makeLayout(int layout);
    // A real server on the data folder, started as a program that is not ours would start it.
    bool startServerUnderAnotherName();
    void endEverything();

    PrivateServer m_Server;
    TestSupport::TempDir m_Outside;
    QString m_Template;
    QString m_ServerProgram;
    CDataBase *m_DB = nullptr;
};

void TestDBServerProgram::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("giving folders to another user needs root");
    QVERIFY(m_Server.prepare());
    QVERIFY(m_Outside.isValid());
    m_Template = TestDatabase::fixtureServer().templateData;
    char resolved[PATH_MAX];
    QVERIFY(::realpath("/usr/sbin/mariadbd", resolved));
    m_ServerProgram = QFile::decodeName(resolved);
    QCOMPARE(CDataBasePrivate::findServerBinary(), m_ServerProgram);
    m_DB = CDataBase::instance();
}

void TestDBServerProgram::cleanupTestCase()
{
    if (m_DB)
        endEverything();
}

void TestDBServerProgram::init()
{
    QFile::remove(marker());
    QVERIFY(!QFileInfo::exists(marker()));
    // The home as a test home is: the user's alone, and nothing of the program in it yet.
    QVERIFY(::chmod(QFile::encodeName(m_Server.home()).constData(), 0700) == 0);
    QDir(userFolder()).removeRecursively();
    QVERIFY(!QFileInfo::exists(userFolder()));
}

void TestDBServerProgram::cleanup()
{
    endEverything();
}

void TestDBServerProgram::endEverything()
{
    // A server a planted program started is no server the program would stop.
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));
    m_Server.stop();
    m_Server.killAll();
    QTRY_VERIFY_WITH_TIMEOUT(m_Server.processes().isEmpty(), 30000);
    ::chmod(QFile::encodeName(m_Server.home()).constData(), 0700);
    QDir(userFolder()).removeRecursively();
    QDir(QFileInfo(strangersProgram()).absolutePath()).removeRecursively();
}

bool TestDBServerProgram::makeOwnFolders(bool withData)
{
    return makeFolder(userFolder(), false, 0700) && makeFolder(mysqlFolder(), false, 0700)
        && (!withData || TestDatabase::copyTree(m_Template, m_Server.dataFolder()));
}

bool TestDBServerProgram::plantProgram(const QString &path)
{
    const QByteArray script = "#!/bin/sh\nid > '" + QFile::encodeName(marker()) + "'\nexec '"
        + QFile::encodeName(m_ServerProgram) + "' \"$@\"\n";
    return QDir().mkpath(QFileInfo(path).absolutePath()) && TestSupport::writeFile(path, script)
        && setOwnerAndMode(path, true, 0755);
}

bool TestDBServerProgram::makeLayout(int layout)
{
    switch (ELayout(layout)) {
    case eStrangersUserFolder:
        return makeFolder(userFolder(), true, 0755) && makeFolder(mysqlFolder(), true, 0755)
            && plantProgram(serverName());
    case eStrangersMysqlInPlace: {
        // The user's folder as an earlier start left it, moved aside; the other user's, with a data
        // folder of its own, in its place.
        const QString aside = userFolder() + QStringLiteral("/mysql.moved");
        return makeOwnFolders(true) && QDir().rename(mysqlFolder(), aside)
            && makeFolder(mysqlFolder(), true, 0755)
            && TestDatabase::copyTree(m_Template, m_Server.dataFolder())
            && TestSupport::giveTree(mysqlFolder(), cStranger, cStrangerGroup) && plantProgram(serverName());
    }
    case eStrangersMysqlInOpenUserFolder:
        return makeFolder(userFolder(), false, 0700) && makeFolder(mysqlFolder(), true, 0777)
            && plantProgram(serverName());
    case eStrangersProgramInOwnMysql:
        return makeOwnFolders(true) && setOwnerAndMode(mysqlFolder(), false, 0777)
            && plantProgram(serverName());
    case eStrangersLinkAtTheName:
    case eOwnLinkElsewhere: {
        if (!makeOwnFolders(true) || !makeFolder(QFileInfo(strangersProgram()).absolutePath(), true, 0755)
            || !plantProgram(strangersProgram()))
            return false;
        const QByteArray link = QFile::encodeName(serverName());
        if (::symlink(QFile::encodeName(strangersProgram()).constData(), link.constData()) != 0)
            return false;
        return layout == eOwnLinkElsewhere || ::lchown(link.constData(), cStranger, cStrangerGroup) == 0;
    }
    case eHomeOpen:
        return makeOwnFolders(true) && setOwnerAndMode(m_Server.home(), false, 0777);
    case eUserFolderOpen:
        return makeOwnFolders(true) && setOwnerAndMode(userFolder(), false, 0777);
    }
    return false;
}

bool TestDBServerProgram::startServerUnderAnotherName()
{
    const QString data = m_Server.dataFolder();
    const QString socket = data + QStringLiteral("other.sock");
    const QStringList arguments = {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
        QStringLiteral("--socket=") + socket, QStringLiteral("--skip-networking"),
        QStringLiteral("--pid-file=") + data + QStringLiteral("other.pid"),
        QStringLiteral("--log-error=") + data + QStringLiteral("other.err"),
        QStringLiteral("--tmpdir=") + m_Server.home() + QStringLiteral("/tmp"),
        QStringLiteral("--user=root")};
    TestDatabase::OutputToFile output(m_Server.logFile());
    if (!QProcess::startDetached(m_ServerProgram, arguments))
        return false;
    return QTest::qWaitFor([&socket]() { return QFileInfo::exists(socket); }, 60000)
        && !m_Server.processes().isEmpty();
}

void TestDBServerProgram::plantedServerProgramNeverRuns_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("refused");
    // What the refusal names, relative to the home.
    QTest::addColumn<QString>("about");

    QTest::newRow("another user made the user folder and its mysql folder")
        << int(eStrangersUserFolder) << true << "/.qv2/mysql";
    QTest::newRow("another user's mysql folder in place of the user's own")
        << int(eStrangersMysqlInPlace) << true << "/.qv2/mysql";
    QTest::newRow("another user's mysql folder planted in the open user folder")
        << int(eStrangersMysqlInOpenUserFolder) << true << "/.qv2/mysql";
    QTest::newRow("another user's program in the user's own open mysql folder")
        << int(eStrangersProgramInOwnMysql) << true << "/.qv2/mysql/Quorvex2Database";
    QTest::newRow("another user's link at the server's name")
        << int(eStrangersLinkAtTheName) << true << "/.qv2/mysql/Quorvex2Database";
    QTest::newRow("the user's own link to another program is made anew")
        << int(eOwnLinkElsewhere) << false << QString();
    QTest::newRow("a home other users may write") << int(eHomeOpen) << true << QString();
    QTest::newRow("a user folder other users may write") << int(eUserFolderOpen) << true << "/.qv2";
}

void TestDBServerProgram::plantedServerProgramNeverRuns()
{
    QFETCH(int, layout);
    QFETCH(bool, refused);
    QFETCH(QString, about);
    QVERIFY(makeLayout(layout));
    const QByteArray planted = TestSupport::readFile(serverName());
    const QStringList before = treeOf(userFolder());

    TestSupport::LogCapture log;
    const bool started = m_Server.start();
    QVERIFY2(!QFileInfo::exists(marker()),
        qPrintable(QStringLiteral("the planted program ran: ") + TestSupport::readFile(marker())));
    QCOMPARE(started, !refused);
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    if (!refused) {
        // The link is the program's own again, leading to the system's server.
        struct stat info;
        QVERIFY(::lstat(QFile::encodeName(serverName()).constData(), &info) == 0);
        QVERIFY(S_ISLNK(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(QFile::symLinkTarget(serverName()), m_ServerProgram);
        return;
    }
    // One clear line names what was refused.
    const QString refusedPath = m_Server.home() + about + QLatin1Char(' ');
    QVERIFY2(m_DB->lastStartError().contains(refusedPath), qPrintable(m_DB->lastStartError()));
    QVERIFY2(log.contains(QStringLiteral("refusing to start the database server")), qPrintable(log.text()));
    // What the other user put there is left as it was, and nothing was added to it.
    QCOMPARE(TestSupport::readFile(serverName()), planted);
    QCOMPARE(treeOf(userFolder()), before);
    QVERIFY(m_Server.processes().isEmpty());
}

void TestDBServerProgram::noServerOutlivesARefusedStart_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("leftRunning");

    QTest::newRow("another user made the user folder and its mysql folder")
        << int(eStrangersUserFolder) << int(eNothingRunning);
    QTest::newRow("another user's mysql folder in place of the user's own")
        << int(eStrangersMysqlInPlace) << int(eNothingRunning);
    QTest::newRow("another user's mysql folder planted in the open user folder")
        << int(eStrangersMysqlInOpenUserFolder) << int(eNothingRunning);
    QTest::newRow("another user's program at the name, a server under another name left running")
        << int(eStrangersProgramInOwnMysql) << int(eServerUnderAnotherName);
    QTest::newRow("the user folder opened to others, the server of an earlier start left running")
        << int(eUserFolderOpen) << int(eOwnServerLeft);
}

void TestDBServerProgram::noServerOutlivesARefusedStart()
{
    QFETCH(int, layout);
    QFETCH(int, leftRunning);
    QVERIFY(makeLayout(layout));
    if (leftRunning == eOwnServerLeft) {
        // The earlier start found everything the user's alone; the user folder was opened since.
        QVERIFY(setOwnerAndMode(userFolder(), false, 0700));
        QVERIFY2(m_Server.start(), qPrintable(m_DB->lastStartError()));
        QVERIFY(setOwnerAndMode(userFolder(), false, 0777));
    } else if (leftRunning == eServerUnderAnotherName) {
        QVERIFY(startServerUnderAnotherName());
    }
    QCOMPARE(m_Server.processes().isEmpty(), leftRunning == eNothingRunning);

    const bool started = m_Server.start();
    QVERIFY2(!QFileInfo::exists(marker()),
        qPrintable(QStringLiteral("the planted program ran: ") + TestSupport::readFile(marker())));
    QVERIFY(!started);
    // The program ends as it does after a start that failed: it stops its server.
    m_Server.stop();
    QVERIFY2(m_Server.processes().isEmpty(), "a server of the data folder outlived the program's end");
}

void TestDBServerProgram::serverFilesArePrivateWhateverTheUmask_data()
{
    QTest::addColumn<int>("mask");
    // A data folder the first start makes, else one an earlier version left open to others.
    QTest::addColumn<bool>("fresh");

    QTest::newRow("a new data folder, umask 000") << 0 << true;
    QTest::newRow("a new data folder, umask 022") << 022 << true;
    QTest::newRow("an earlier version's open files, umask 000") << 0 << false;
    QTest::newRow("an earlier version's open files, umask 022") << 022 << false;
}

void TestDBServerProgram::serverFilesArePrivateWhateverTheUmask()
{
    QFETCH(int, mask);
    QFETCH(bool, fresh);
    QVERIFY(makeOwnFolders(!fresh));
    if (!fresh) {
        m_DB->checkIniFile();
        QVERIFY(setTreeModes(mysqlFolder(), 0777, 0666));
        QVERIFY(setTreeModes(m_Server.dataFolder(), 0770, 0660));
    }

    const mode_t before = ::umask(mode_t(mask));
    const bool started = m_Server.start();
    ::umask(before);
    QVERIFY2(started, qPrintable(m_DB->lastStartError()));
    // What the server makes while it runs.
    {
        QSqlDatabase db = m_Server.open(QString::fromLatin1(cConnection));
        QVERIFY(db.isOpen());
        QSqlQuery query(db);
        QVERIFY2(query.exec(QStringLiteral("CREATE TABLE tst_modes (a INT) ENGINE=InnoDB")),
            qPrintable(query.lastError().text()));
        QVERIFY2(query.exec(QStringLiteral("INSERT INTO tst_modes VALUES (1)")),
            qPrintable(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));

    const QStringList open = openToOthers(mysqlFolder());
    QVERIFY2(open.isEmpty(), qPrintable(open.join(QLatin1Char('\n'))));
    QVERIFY(QFileInfo::exists(m_Server.dataFolder() + QStringLiteral("qv2/tst_modes.ibd")));
    QCOMPARE(TestSupport::fileMode(mysqlFolder()), 0700);
    QCOMPARE(TestSupport::fileMode(m_Server.dataFolder()), 0700);
    QCOMPARE(TestSupport::fileMode(QV2GlobalData()->getMysqlIniFileName(true)), 0600);
    QCOMPARE(TestSupport::fileMode(QV2GlobalData()->getMysqlDataBaseServerLogFilePath(true)), 0600);
    QCOMPARE(TestSupport::fileMode(m_Server.pidFile()), 0600);
    QCOMPARE(TestSupport::fileMode(m_Server.socket()), 0600);
}

QTEST_GUILESS_MAIN(TestDBServerProgram)
#include "tst_dbserverprogram.moc"
