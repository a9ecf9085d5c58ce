#pragma once

// An installation of the program of a test's own for the upgrade and space
// tests: a private database server on a copy of the fixture's template, the
// user folder around it, the database "qv2" made anew in the running
// version's schema or in the schema an older installation left, spaces in
// it, and the cookie files of their folders.

#include "../database/PrivateServer.h"
#include "IniFile/CSpaceCookie.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace RevisionTest {

// The version an older installation's schema comes from.
enum EEra
{
    // Before 2.2.071: no file indexes, name columns with a case-insensitive
    // collation, no ArchiveFingerprint, and what 2.3.001 changes.
    eBefore22071,
    // Before 2.3.001: no RestoreID and a default on tbl_transferin.Status.
    eBefore23001
};

// How the older schema is broken on top of being old (to make a step fail).
enum EBreak
{
    eNoBreak,
    // tbl_user without UserType: the space list cannot be read, after the
    // 2.3.001 step has changed the schema.
    eNoUserType
};

struct SSpace
{
    QString name;
    QByteArray globalId;
    // Root folder, with a trailing '/'.
    QString root;
    // The local user's rights.
    unsigned int rights = 1 | 1024;
    // Further tbl_space columns by name.
    QVariantMap columns;
};

class CInstallation
{
public:
    CInstallation() = default;
    ~CInstallation();
    CInstallation(const CInstallation &) = delete;
    CInstallation &operator=(const CInstallation &) = delete;

    // Points the global data at a new user folder and starts its server; call
    // before the global data is first used.
    bool prepare();
    // Stops the server (and kills it when it will not stop).
    void finish();

    PrivateServer &server() { return m_Server; }
    // The user folder, with a trailing '/'.
    QString userFolder() const;
    // A folder for space roots, with a trailing '/'.
    QString spacesFolder() const;

    // Starts the server unless it runs.
    bool ensureRunning();

    // Runs code that may start the server: the server's output goes to a
    // file, never to the test runner's pipe.
    template <typename F> auto serverSafe(F f) -> decltype(f())
    {
        TestDatabase::OutputToFile output(m_Server.logFile());
        return f();
    }

    // The database "qv2" anew, in the running version's schema and empty.
    bool resetSchema();
    // The same, then brought back to the schema an older installation left.
    bool makeOlderSchema(EEra era);
    // Breaks the schema further (after the spaces were added).
    bool breakSchema(EBreak breakage);
    // Removes the version, marker, backup and update files of the user folder.
    void clearUserFiles();

    // A space with its root folder row and local member; its local id, 0 on failure.
    unsigned int addSpace(const SSpace &space);
    bool setSpaceColumn(unsigned int spaceId, const QString &column, const QVariant &value);

    // Statements on a connection of the test's own (opened anew each time,
    // as the server restarts under the code tested).
    bool exec(const QString &statement);
    QStringList rows(const QString &statement);
    qlonglong count(const QString &statement);

private:
    QSqlDatabase admin();

    PrivateServer m_Server;
    bool m_Prepared = false;
};

// Reads and writes one key of the program's settings file, as another writer
// of the file would; the program's settings object sees the change.
void setSetting(const QString &key, const QVariant &value);
QVariant setting(const QString &key);

// Writes the cookie file of a space folder with one cookie of the space.
bool writeCookie(const QString &spaceRoot, const QString &globalSpaceId, quint32 major, quint32 minor);
// Reads the cookie of the space from its folder's cookie file.
bool readCookie(const QString &spaceRoot, const QString &globalSpaceId, CSpaceCookie &cookie);
// The path of a space folder's cookie file.
QString cookiePath(const QString &spaceRoot);

} // namespace RevisionTest
