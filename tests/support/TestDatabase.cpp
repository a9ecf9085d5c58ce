/*
 * Connects test processes to a database server described in an ini file and gives each process a
 * home folder of its own. fixtureServer() reads that file anew on each call;
 * openFixtureConnection() and useFixtureHome() start from its result and give up when it names no
 * socket. useFixtureHome() builds the home with copyTree() and linkFixtureSocket(), then switches
 * to it with useHome(). The switch works through environment variables, so it has to come before
 * code that reads and remembers them. The other helpers run statements, or serve tests with a
 * server of their own: short paths, finding its processes, redirecting its output.
 */
#include "TestDatabase.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtDebug>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace TestDatabase {

QString fixtureFile()
{
    const QString explicitFile = qEnvironmentVariable("QV_DB_FIXTURE_FILE");
    if (!explicitFile.isEmpty())
        return explicitFile;
    return TestSupport::tempRoot() + QStringLiteral("/qv_database/fixture.ini");
}

FixtureServer fixtureServer()
{
    FixtureServer server;
    const QString file = fixtureFile();
    // QSettings treats a missing file as an empty one, so without this check the cause would go
    // unreported.
    if (!QFileInfo::exists(file)) {
        qWarning() << "database fixture not started (no state file):" << file;
        return server;
    }
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("fixture"));
    server.home = settings.value(QStringLiteral("home")).toString();
    server.socket = settings.value(QStringLiteral("socket")).toString();
    server.user = settings.value(QStringLiteral("user")).toString();
    server.password = settings.value(QStringLiteral("password")).toString();
    server.dataBase = settings.value(QStringLiteral("database")).toString();
    server.templateData = settings.value(QStringLiteral("template")).toString();
    server.version = settings.value(QStringLiteral("version")).toString();
    settings.endGroup();
    return server;
}

QSqlDatabase openFixtureConnection(const QString &connectionName, const QString &dataBase)
{
    const FixtureServer server = fixtureServer();
    if (!server.isValid())
        return QSqlDatabase();
    // Adding a name that is already registered replaces the earlier connection, so tests that hold
    // several at once need different names.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setHostName(QStringLiteral("localhost"));
    db.setUserName(server.user);
    db.setPassword(server.password);
    db.setDatabaseName(dataBase.isEmpty() ? server.dataBase : dataBase);
    // With the host "localhost" the MySQL client library uses a Unix socket, and this option says
    // which. CLIENT_FOUND_ROWS makes an UPDATE report matched rows rather than changed ones:
    // setting a field to the value it already has counts 1, not 0.
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=%1;CLIENT_FOUND_ROWS=1").arg(server.socket));
    if (!db.open()) {
        qWarning() << "cannot open fixture connection:" << db.lastError().text();
        // The name stays registered although the open failed, so closeConnection() still applies.
        return db;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SET NAMES utf8mb4"))
        || !query.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED")))
        qWarning() << "cannot set up fixture connection:" << query.lastError().text();
    return db;
}

void closeConnection(const QString &connectionName)
{
    {
        // The false keeps database() from opening a closed connection just to close it again. The
        // inner block destroys this handle before removeDatabase(), which warns when a connection
        // is still in use; the caller's own handles and queries must be gone by then as well.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool exec(QSqlDatabase db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        qWarning() << statement << query.lastError().text();
        return false;
    }
    return true;
}

qlonglong count(QSqlDatabase db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next()) {
        qWarning() << statement << query.lastError().text();
        return -1;
    }
    // A NULL or a text that is no number reads as 0, not as -1.
    return query.value(0).toLongLong();
}

QStringList rows(QSqlDatabase db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        qWarning() << statement << query.lastError().text();
    // After a failed statement next() returns false, so the result is an empty list.
    return fetchRows(query);
}

// Starts with next(), so a row the caller has already stepped onto is left out. A row of 7, NULL
// and "a" becomes "7||a": NULL and an empty string look the same.
QStringList fetchRows(QSqlQuery &query)
{
    QStringList result;
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < query.record().count(); ++i)
            fields << query.value(i).toString();
        result << fields.join(QLatin1Char('|'));
    }
    return result;
}

void useHome(const QString &home)
{
    // Set for the whole process and inherited by programs started later; those already running
    // keep their old values.
    qputenv("HOME", QFile::encodeName(home));
    // The settings file and other per-user folders follow HOME.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CACHE_HOME");
    // So do the temporary files of the servers started from here: servers of
    // other test runs (other pid namespaces, same /tmp) may use the same names.
    const QString temporary = home + QStringLiteral("/tmp");
    if (QDir().mkpath(temporary)) {
        QFile::setPermissions(
            temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("TMPDIR", QFile::encodeName(temporary));
    }
}

bool linkFixtureSocket(const FixtureServer &server, const QString &home)
{
    // Where the program looks for its server's socket below a home: the same place as below the fixture's.
    if (!server.socket.startsWith(server.home + QLatin1Char('/'))) {
        qWarning() << "the fixture's socket is not below its home:" << server.socket;
        return false;
    }
    // The socket's path below the fixture's home is kept, slash included: with home "/t/fx" and
    // socket "/t/fx/run/s", mid(5) is "/run/s", which is appended to the new home.
    const QString link = home + server.socket.mid(server.home.size());
    // Lets a repeated call succeed. QFile::link() does not overwrite, so anything else already at
    // this path makes the call fail.
    if (QFileInfo(link).isSymLink() && QFileInfo(link).symLinkTarget() == server.socket)
        return true;
    if (!QDir().mkpath(QFileInfo(link).absolutePath()) || !QFile::link(server.socket, link)) {
        qWarning() << "cannot link the fixture's socket at" << link;
        return false;
    }
    return true;
}

bool useFixtureHome()
{
    const FixtureServer server = fixtureServer();
    if (!server.isValid())
        return false;
    // Only the server is shared. Every test process has a home of its own: the program's user
    // folder (transfer folders, archives, logs), its settings (a copy of the fixture's, outside
    // services at a closed local port), temporary and runtime files. So no test reads or removes
    // what another left, though the ids of rows repeat across the tests' databases. The homes lie
    // in the fixture's folder, whose stop removes what a crashed test left; the paths stay short
    // enough for sockets.
    static std::unique_ptr<QTemporaryDir> ownHome;
    if (!ownHome) {
        QDir().mkpath(server.home + QStringLiteral("/homes"));
        // Handed to ownHome only after the last step has succeeded. On an earlier return the local
        // pointer removes the half-made folder, unless homes are to be kept, and the next call
        // starts afresh.
        auto made = std::make_unique<QTemporaryDir>(server.home + QStringLiteral("/homes/h-XXXXXX"));
        if (!made->isValid()) {
            qWarning() << "cannot create a home for this test process below" << server.home;
            return false;
        }
        // Kept for a look after the run when asked (the fixture's stop still removes it).
        made->setAutoRemove(!qEnvironmentVariableIsSet("QV_KEEP_TEST_HOMES"));
        const QString home = made->path();
        const QString config = home + QStringLiteral("/.config");
        const QString sharedConfig = server.home + QStringLiteral("/.config");
        if (!(QFileInfo(sharedConfig).isDir() ? copyTree(sharedConfig, config) : QDir().mkpath(config))) {
            qWarning() << "cannot copy the fixture's settings to" << config;
            return false;
        }
        {
            // The block ends the life of this QSettings, which writes its changes out when
            // destroyed, so the file is complete before the home is put to use. Values already in
            // the copied settings win over the closed port.
            QSettings own(config + QStringLiteral("/Quorvex/Quorvex.ini"), QSettings::IniFormat);
            for (const QString &key : TestSupport::outsideServiceKeys()) {
                if (!own.contains(key))
                    own.setValue(key, QString::fromLatin1(TestSupport::cClosedLocalPort));
            }
        }
        if (!linkFixtureSocket(server, home))
            return false;
        // The XDG rules ask for a runtime folder that only its owner can access, and Qt checks the
        // permissions.
        const QString runtime = home + QStringLiteral("/run");
        if (!QDir().mkpath(runtime)
            || !QFile::setPermissions(
                runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            qWarning() << "cannot create the runtime folder" << runtime;
            return false;
        }
        ownHome = std::move(made);
    }
    // Done on each successful call, not just the first, so a test that went elsewhere with
    // useHome() gets back here.
    useHome(ownHome->path());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(ownHome->path() + QStringLiteral("/run")));
    return true;
}

ShortTempDir::ShortTempDir()
{
    // mkdtemp() replaces the six X in this buffer, so after success the pattern itself holds the
    // folder's name.
    QByteArray pattern("/tmp/qvdb-XXXXXX");
    if (::mkdtemp(pattern.data()))
        m_Path = QFile::decodeName(pattern);
    else
        qWarning() << "cannot create a temporary folder under /tmp";
}

ShortTempDir::~ShortTempDir()
{
    // An empty path must not reach QDir, which takes it for the current folder and would delete
    // that.
    if (!m_Path.isEmpty())
        QDir(m_Path).removeRecursively();
}

QList<qint64> processesOn(const QString &dataFolder)
{
    QList<qint64> pids;
    const QString option = QStringLiteral("--datadir=");
    // Both sides are cleaned before the comparison, so "/t/data/" and "/t/data" match, while
    // "/t/data2" does not.
    const QString folder = QDir::cleanPath(dataFolder);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // /proc also holds folders that are no processes, such as "sys"; their names do not
        // convert to a number.
        if (!ok || pid <= 0)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process can end between the listing and this open, and is then passed over.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments with NUL bytes, so an argument containing spaces
        // stays whole.
        for (const QByteArray &bytes : cmdline.readAll().split('\0')) {
            const QString argument = QFile::decodeName(bytes);
            if (argument.startsWith(option) && QDir::cleanPath(argument.mid(option.size())) == folder) {
                pids << pid;
                break;
            }
        }
    }
    return pids;
}

bool copyTree(const QString &from, const QString &to)
{
    const QDir source(from);
    if (!source.exists() || !QDir().mkpath(to))
        return false;
    // The iterator lists what lies below the folder, not the folder itself, so its permissions are
    // copied here.
    QFile::setPermissions(to, QFileInfo(from).permissions());
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(path);
        // Has to come before isDir() and isFile(), which follow links. Links are left out of the
        // copy, as are sockets, pipes and devices further down; neither counts as a failure.
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (info.isFile()) {
            // QFile::copy() does not overwrite: a file already at the target ends the copy with
            // false, and what was copied before stays.
            if (!QFile::copy(path, target))
                return false;
        } else {
            continue;
        }
        QFile::setPermissions(target, info.permissions());
    }
    return true;
}

OutputToFile::OutputToFile(const QString &path)
    : m_SavedOut(-1)
    , m_SavedErr(-1)
{
    // Text still buffered belongs to the old output; without the flush it would end up in the
    // file.
    std::fflush(stdout);
    std::fflush(stderr);
    // Both streams share this one open file, and O_APPEND puts each write at its end, behind any
    // earlier content. Close-on-exec covers this descriptor but not the copies dup2() makes, so
    // started programs inherit just their standard output and error.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Output then goes on as before, and the destructor finds -1 twice and restores nothing.
    if (fd < 0)
        return;
    // Copies the old output to the lowest free descriptor from 3 up, clear of the standard ones.
    // Close-on-exec matters here: a server inheriting this copy would hold the runner's pipe open.
    m_SavedOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    m_SavedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

OutputToFile::~OutputToFile()
{
    // Flushed while the descriptors still point at the file, so text printed during this object's
    // life lands there.
    std::fflush(stdout);
    std::fflush(stderr);
    if (m_SavedOut >= 0) {
        ::dup2(m_SavedOut, STDOUT_FILENO);
        ::close(m_SavedOut);
    }
    if (m_SavedErr >= 0) {
        ::dup2(m_SavedErr, STDERR_FILENO);
        ::close(m_SavedErr);
    }
}

} // namespace TestDatabase
