#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// Access to the private database server that the CTest fixture "qv_database"
// starts once per test run (tests/database/dbfixture.cpp), and helpers for
// tests that run a server of their own.
//
// A test that uses the shared server is registered with
//     qv_add_test(<name> LABELS database FIXTURES qv_database LIBS ...)
// and finds the server through the state file the fixture's start step writes
// (QV_DB_FIXTURE_FILE, else $QV_TEST_TMP/qv_database/fixture.ini).
namespace TestDatabase {

// What the fixture's start step recorded.
struct FixtureServer
{
    QString home; // HOME of the fixture: the user folder is <home>/.qv2/
    QString socket; // the server's Unix socket
    QString user; // login
    QString password; // login
    QString dataBase; // the program's database ("qv2")
    QString templateData; // a fresh data folder (server stopped) to copy for private servers
    QString version; // server version
    bool isValid() const { return !socket.isEmpty(); }
};

// The state file of the fixture.
QString fixtureFile();

// Reads the state file; an invalid result (and a warning) when there is none.
FixtureServer fixtureServer();

// Opens a new connection named `connectionName` to the fixture's server on
// `dataBase` (the program's database when empty), with the settings every
// program connection uses: "SET NAMES utf8mb4" and READ COMMITTED. The
// returned handle is open, or invalid/closed with a warning on failure.
QSqlDatabase openFixtureConnection(const QString &connectionName, const QString &dataBase = QString());

// Closes and unregisters a connection opened above.
void closeConnection(const QString &connectionName);

// Runs `statement` on `db`; false (and a warning) when it fails.
bool exec(QSqlDatabase db, const QString &statement);

// The number in the first field of the first row `statement` returns on `db`;
// -1 (and a warning) when it fails or returns no row.
qlonglong count(QSqlDatabase db, const QString &statement);

// The rows `statement` returns on `db`, each as its fields joined by '|'; a
// warning when it fails.
QStringList rows(QSqlDatabase db, const QString &statement);
// The rest of an executed query's rows, joined the same way.
QStringList fetchRows(QSqlQuery &query);

// Points this process's global data at a home of its own, in which the
// program's connection classes reach the fixture's server through a link to its
// socket. The user folder, the settings (first a copy of the fixture's, its
// outside services at a closed local port), the temporary and runtime files
// are this process's only. Call before the global data is first used; a
// second call in the same process comes back to the same home.
bool useFixtureHome();

// Links the fixture's server socket where the program looks for it below
// `home` (its user folder <home>/.qv2/); false (and a warning) on failure.
bool linkFixtureSocket(const FixtureServer &server, const QString &home);

// Points this process's global data at another home folder (for tests that run
// a server of their own), and the temporary files of this process and the
// servers it starts at <home>/tmp. Call before the global data is first used.
void useHome(const QString &home);

// A new folder under /tmp with a short path (server sockets need < 108 bytes),
// removed with everything in it when the object goes.
class ShortTempDir
{
public:
    ShortTempDir();
    ~ShortTempDir();
    ShortTempDir(const ShortTempDir &) = delete;
    ShortTempDir &operator=(const ShortTempDir &) = delete;

    bool isValid() const { return !m_Path.isEmpty(); }
    QString path() const { return m_Path; }

private:
    QString m_Path;
};

// The processes started with --datadir=<dataFolder> (a server's launcher and
// the server itself), found through /proc.
QList<qint64> processesOn(const QString &dataFolder);

// Copies a folder tree (files, folders and their permissions); false on any failure.
bool copyTree(const QString &from, const QString &to);

// While it lives, this process's standard output and error go to a file, and
// so do those of every program it starts meanwhile. A server started by a
// test must not hold the test runner's output pipe open after the test ends.
class OutputToFile
{
public:
    explicit OutputToFile(const QString &path);
    ~OutputToFile();
    OutputToFile(const OutputToFile &) = delete;
    OutputToFile &operator=(const OutputToFile &) = delete;

private:
    int m_SavedOut;
    int m_SavedErr;
};

} // namespace TestDatabase
