#pragma once

// Shared fixture of the database access tests: a database of the program's
// schema for this test executable alone on the shared private server, a
// CDBAPI object on it, an administrator's connection that looks at the rows
// behind the object's back, and a seeding helper that builds a space tree from
// a compact table.

#include "TestDatabase.h"
#include "dbapi/CDBAPI.h"
#include "threading/CException.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class CDBConnection;
class CDBFileSystemAPI;
class QProcess;

namespace DBAPITest {

// One row of a seeded tree. Kinds:
//   Dir / File:  path, name, globalId; flags as stored (Dir adds bit 1 itself),
//                fsid, created (database time)
//   Version:     of = the file's global id; globalId, number, flags, size,
//                fingerprint, created
//   Parent:      of = the child version's global id, parent = the parent
//                version's global id ("" for a first version: ParentID 0),
//                flags, displayParent (global id, "" = 0)
//   Current:     of = the file's global id; globalId of the version that
//                becomes its current version and the one in the folder
struct SSeed
{
    enum EKind
    {
        Dir,
        File,
        Version,
        Parent,
        Current
    };
    EKind kind = File;
    QString path;
    QString name;
    QByteArray globalId;
    QByteArray of;
    int number = 0;
    unsigned int flags = 0;
    qint64 size = 0;
    QByteArray parent;
    QByteArray displayParent;
    QByteArray fingerprint;
    double created = 1600000000000.0;
    quint64 fsid = 0;
};

// Runs one statement with its bound values on `db`, warning with the server's
// error when it fails; `lastId` receives the row id an insert made.
bool execBound(QSqlDatabase db, const QString &text, const QVariantMap &values, QVariant *lastId = nullptr);

// Builders for readable tables.
SSeed dir(const QString &path, const QString &name, const QByteArray &globalId, unsigned int flags = 0);
SSeed file(const QString &path, const QString &name, const QByteArray &globalId, unsigned int flags = 0,
    quint64 fsid = 0);
SSeed version(const QByteArray &fileGlobalId, const QByteArray &globalId, int number, unsigned int flags = 0,
    qint64 size = 0, const QByteArray &fingerprint = QByteArray());
SSeed parent(const QByteArray &childGlobalId, const QByteArray &parentGlobalId, unsigned int flags = 0,
    const QByteArray &displayParentGlobalId = QByteArray());
SSeed current(const QByteArray &fileGlobalId, const QByteArray &versionGlobalId);

// What a seeding made: local ids by global id.
struct SSeeded
{
    unsigned int spaceId = 0;
    unsigned int rootId = 0;
    QHash<QByteArray, unsigned int> files;
    QHash<QByteArray, unsigned int> versions;
    unsigned int fileId(const QByteArray &globalId) const { return files.value(globalId); }
    unsigned int versionId(const QByteArray &globalId) const { return versions.value(globalId); }
};

class CFixture
{
public:
    // `testName` names the database ("qvt_<testName>_<pid>"), made anew.
    explicit CFixture(const char *testName);
    ~CFixture();
    CFixture(const CFixture &) = delete;
    CFixture &operator=(const CFixture &) = delete;

    bool isValid() const { return m_Valid; }
    const QString &dataBaseName() const { return m_DataBaseName; }

    // The access object under test (made on first use, on the calling thread).
    CDBAPI &api();
    // A further access object on the same database, with a connection of its
    // own (for concurrency tests; make and use it on the thread that uses it).
    std::unique_ptr<CDBAPI> newApi(const QString &ownerTag) const;

    // The test's own connection, outside the layer under test.
    QSqlDatabase admin() const;
    bool exec(const QString &statement) const;
    // The first field of the first row (-1 on failure or no row).
    qlonglong count(const QString &statement) const;
    // Each row as its fields joined by '|'.
    QStringList rows(const QString &statement) const;

    // Empties every table (between test functions).
    bool clear() const;

    // A space row (name, global id, root folder) and its root entry (Path "",
    // Name "/", Flags 1); returns the space's local id, 0 on failure.
    unsigned int addSpace(const QString &name, const QByteArray &globalId,
        const QString &root = QStringLiteral("/tmp/qvt-space"));
    // Seeds `rows` into a new space (or into `spaceId` when not 0).
    SSeeded seed(const QList<SSeed> &rows, unsigned int spaceId = 0);
    // `count` files "f0" ... in "/" of the space, each with two versions, a version tree row, a
    // file and a version meta row and a history row; false on failure.
    bool seedFileRows(unsigned int spaceId, int count);

private:
    QString m_DataBaseName;
    QString m_AdminName;
    bool m_Valid = false;
    std::unique_ptr<CDBAPI> m_Api;
};

// The frame of the file tree tests on two spaces: the test's database, a
// file-tree access object on it, the space under test (A) and a second space
// with paths of its own (B) that must come out as it went in.
class CTwoSpaceTest
{
public:
    CTwoSpaceTest();
    ~CTwoSpaceTest();
    CTwoSpaceTest(const CTwoSpaceTest &) = delete;
    CTwoSpaceTest &operator=(const CTwoSpaceTest &) = delete;

protected:
    CFixture &fixture() const { return *m_Fixture; }
    CDBFileSystemAPI &api() const { return *m_Api; }

    // Makes the test's database; false when it could not be made.
    bool openDatabase(const char *testName);
    // Empties the tables and seeds both spaces; false when a seeding failed.
    bool seedSpaces(const QList<SSeed> &a, const QList<SSeed> &b);
    // Lets go of the access object, then of the database.
    void close();

    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBFileSystemAPI> m_Api;
    SSeeded m_A;
    SSeeded m_B;
};

// The space purge tests: a space to delete ("gone") beside one whose rows must come out as they
// went in ("kept"), each with seeded files; the purging program is the test's executable again,
// in a second process.
struct SPurgeSpaces
{
    unsigned int gone = 0;
    unsigned int kept = 0;
    // Every row of "kept" as seeded (see spaceRows()).
    QStringList keptRows;
};

// The tables that hold a space's rows after its deletion's first transaction.
extern const char *const cPurgedTables[7];

// Empties the tables, adds both spaces and seeds `files` files into each; false on failure.
bool seedPurgeSpaces(CFixture &fixture, int files, SPurgeSpaces *spaces);
// How many rows `table` holds for the space.
qlonglong spaceRowCount(const CFixture &fixture, const char *table, unsigned int space);
// The space's rows in cPurgedTables and its space row.
QStringList spaceRows(const CFixture &fixture, unsigned int space);
// Starts this test's executable as `child` with `flag`, the database's name and the space,
// its errors going to the test's; false when it did not start.
bool startPurgeChild(QProcess &child, const QString &flag, const CFixture &fixture, unsigned int space);
// What the child printed until its output holds `marker` or it ended.
QByteArray readChildUntil(QProcess &child, const QByteArray &marker);

// How a fault sweep fails the statements of an operation.
struct SFaultPlan
{
    // Counts the statements but the transaction start, which then never fails.
    bool spareStart = false;
    // The server error number of the injected fault.
    int code = 1064;
    // Runs tried before the sweep gives up.
    int limit = 200;
};

// What a fault sweep saw.
struct SFaultSweep
{
    // Runs that met the fault.
    int faults = 0;
    // Whether a run met no fault and went through.
    bool completed = false;
    // The first thing a run did wrong, "" when none did.
    QString problem;
};

// The fault sweep: runs `operation` with the connection's statement n failing
// (counted from 0 for each run), for n = 0, 1, 2, ... until a run meets no
// fault. Every failed run must raise, leave no transaction open and leave
// `snapshot` as it was before the sweep; `afterFault` (when given) checks the
// rest of a failed run and answers "" when it is sound. The run without a
// fault must not raise.
SFaultSweep faultSweep(CDBConnection &connection, const std::function<QStringList()> &snapshot,
    const std::function<void()> &operation, const std::function<QString(const CException &)> &afterFault = {},
    const SFaultPlan &plan = {});

// Exceptions: TestSupport::thrown<CException>(...) hands back what a call throws.

} // namespace DBAPITest
