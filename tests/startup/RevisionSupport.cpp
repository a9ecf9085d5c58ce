/*
 * Builds a private database in the current or an older schema, fills it with spaces, and edits the
 * settings and cookie files that go with it. prepare() has to come first; resetSchema() or
 * makeOlderSchema() then lays the tables, addSpace() fills them, and breakSchema() comes last.
 * Statements run on the connection admin() hands out, which is reused while it answers and opened
 * anew otherwise, so the server may restart between two calls. A failing step ends its method with
 * false or 0, and what was done before it stays in the database.
 */
#include "RevisionSupport.h"

#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSpaceCookieFile.h"
#include "dbapi/CDBSchema.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace RevisionTest {

namespace {

const char *const cAdminConnection = "revision-admin";

// Each name must exist on tbl_file in the current schema: one unknown index makes the whole ALTER
// TABLE fail, and makeOlderSchema() with it.
const char *const cFileIndexes[] = {"IndFileSpaceIDPathNameFlags", "IndFileSpaceIDPathFlags",
    "IndFileSpaceIDCreatedPathNameFlags", "IndFilePathName"};

using DBAPITest::execBound;

} // namespace

CInstallation::~CInstallation()
{
    finish();
}

bool CInstallation::prepare()
{
    if (!m_Server.prepare())
        return false;
    // Set before the start, so that finish() also cleans up after a server that failed to start.
    m_Prepared = true;
    return m_Server.start();
}

void CInstallation::finish()
{
    if (!m_Prepared)
        return;
    // Cleared at once, so an explicit finish() followed by the destructor stops the server only
    // once.
    m_Prepared = false;
    // Qt keeps named connections for the whole process, so this one is dropped before its server
    // goes away.
    QSqlDatabase::removeDatabase(QString::fromLatin1(cAdminConnection));
    if (!m_Server.stop())
        qWarning() << "orderly stop failed";
    // Looked at whatever stop() answered: a process that is still there is killed.
    if (!m_Server.processes().isEmpty())
        m_Server.killAll();
}

QString CInstallation::userFolder() const
{
    return QV2GlobalData()->getUserAppPath();
}

QString CInstallation::spacesFolder() const
{
    const QString folder = m_Server.home() + QStringLiteral("/spaces/");
    QDir().mkpath(folder);
    return folder;
}

bool CInstallation::ensureRunning()
{
    // Asks the program's own database object, as the code under test can stop or restart the
    // server too.
    if (CDataBase::instance()->isRunning())
        return true;
    QSqlDatabase::removeDatabase(QString::fromLatin1(cAdminConnection));
    return m_Server.start();
}

QSqlDatabase CInstallation::admin()
{
    const QString name = QString::fromLatin1(cAdminConnection);
    {
        // The false keeps Qt from opening a closed connection by itself. isOpen() knows only the
        // client's side, so SELECT 1 finds out whether the server still answers. The block ends
        // the life of db and ping before removeDatabase(), which warns about a connection still in
        // use.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid() && db.isOpen()) {
            QSqlQuery ping(db);
            if (ping.exec(QStringLiteral("SELECT 1")))
                return db;
        }
    }
    QSqlDatabase::removeDatabase(name);
    // The server's own "mysql" database: "qv2" is dropped and made anew.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(QStringLiteral("localhost"));
    db.setUserName(QV2GlobalData()->DBUserName());
    db.setPassword(QV2GlobalData()->DBPassword());
    db.setDatabaseName(QStringLiteral("mysql"));
    // For "localhost" the MySQL client uses a socket file; without this option it would take its
    // default one and could reach another server on the machine.
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=%1").arg(m_Server.socket()));
    if (!db.open()) {
        qWarning() << "cannot open a connection to the private server:" << db.lastError().text();
        // The caller gets a closed connection, on which its queries fail.
        return db;
    }
    // Holds for this session only, so each newly opened connection needs it; it lets four-byte
    // characters through unchanged.
    QSqlQuery(db).exec(QStringLiteral("SET NAMES utf8mb4"));
    return db;
}

bool CInstallation::exec(const QString &statement)
{
    return TestDatabase::exec(admin(), statement);
}

QStringList CInstallation::rows(const QString &statement)
{
    return TestDatabase::rows(admin(), statement);
}

qlonglong CInstallation::count(const QString &statement)
{
    return TestDatabase::count(admin(), statement);
}

bool CInstallation::resetSchema()
{
    if (!ensureRunning())
        return false;
    if (!exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(CDBSchema::dataBaseName())))
        return false;
    for (const QString &statement : CDBSchema::createStatements()) {
        if (!exec(statement))
            return false;
    }
    // Lasts only as long as this connection. One opened later starts in "mysql" again, so the
    // statements below spell out "qv2." themselves.
    return exec(QStringLiteral("USE %1").arg(CDBSchema::dataBaseName()));
}

bool CInstallation::makeOlderSchema(EEra era)
{
    if (!resetSchema())
        return false;
    QStringList statements;
    // The eras nest: eBefore22071 runs five statements, these three and the two below, while
    // eBefore23001 runs just the last two.
    if (era == eBefore22071) {
        QStringList drops;
        for (const char *index : cFileIndexes)
            drops << QStringLiteral("DROP INDEX %1").arg(QLatin1String(index));
        // The index drops come first because MySQL refuses to make a column TEXT while an index
        // covers it without a prefix length. MODIFY replaces the whole column definition, so NOT
        // NULL has to be repeated or the columns would accept NULL.
        statements << QStringLiteral("ALTER TABLE qv2.tbl_file ") + drops.join(QStringLiteral(", "))
                   << QStringLiteral(
                          "ALTER TABLE qv2.tbl_file MODIFY Path TEXT CHARACTER SET utf8mb4 COLLATE "
                          "utf8mb4_unicode_ci NOT NULL, MODIFY Name TEXT CHARACTER SET utf8mb4 COLLATE "
                          "utf8mb4_unicode_ci NOT NULL")
                   << QStringLiteral("ALTER TABLE qv2.tbl_version DROP COLUMN ArchiveFingerprint");
    }
    statements << QStringLiteral("ALTER TABLE qv2.tbl_space DROP COLUMN RestoreID")
               << QStringLiteral("ALTER TABLE qv2.tbl_transferin ALTER COLUMN Status SET DEFAULT 0");
    for (const QString &statement : qAsConst(statements)) {
        if (!exec(statement))
            return false;
    }
    return true;
}

bool CInstallation::breakSchema(EBreak breakage)
{
    // Must follow addSpace(), whose insert into tbl_user names UserType and would fail without the
    // column.
    if (breakage == eNoUserType)
        return exec(QStringLiteral("ALTER TABLE qv2.tbl_user DROP COLUMN UserType"));
    return true;
}

void CInstallation::clearUserFiles()
{
    CGlobalData *data = QV2GlobalData();
    QFile::remove(data->getOldVersionFile());
    QFile::remove(data->getRestoreDBFile());
    const QDir backups(data->getMysqlDBBackupPath(true));
    // Only files directly in the backup folder go, hidden ones included; subfolders stay.
    for (const QString &name : backups.entryList(QDir::Files | QDir::Hidden))
        QFile::remove(backups.filePath(name));
    QDir(data->getPath2TempUpdate(true)).removeRecursively();
}

// Inserts the space, its root folder row and its member, in that order, since the later rows need
// the space's id. With globalId "G1" the folder gets "G1-root" and the member "USER-G1".
unsigned int CInstallation::addSpace(const SSpace &space)
{
    QSqlDatabase db = admin();
    QVariant spaceId;
    if (!execBound(db,
            QStringLiteral(
                "INSERT INTO qv2.tbl_space (SpaceName, OriginalName, LocalName, GlobalID, SpaceRoot, "
                "Deleted, SpaceStatus, SpaceError, TransferEnabled, Priority, SpaceVersion, URL) "
                "VALUES (:name, :name2, :name3, :gid, :root, 0, 0, 0, 1, 1, 1, :url)"),
            {{QStringLiteral(":name"), space.name}, {QStringLiteral(":name2"), space.name},
                {QStringLiteral(":name3"), space.name}, {QStringLiteral(":gid"), space.globalId},
                {QStringLiteral(":root"), space.root},
                {QStringLiteral(":url"), QStringLiteral("qvp://host/") + space.name}},
            &spaceId))
        return 0;
    const unsigned int id = spaceId.toUInt();
    if (!execBound(db,
            QStringLiteral(
                "INSERT INTO qv2.tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, "
                "Flags, NameConfirmed, Permissions) VALUES (:sid, :creator, '/', '', 0, :gid, "
                "1600000000000, 1, 0, 0)"),
            {{QStringLiteral(":sid"), id}, {QStringLiteral(":creator"), QByteArray(32, '0')},
                {QStringLiteral(":gid"), QByteArray(space.globalId + "-root")}}))
        return 0;
    QVariant userId;
    if (!execBound(db,
            QStringLiteral(
                "INSERT INTO qv2.tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                "UserType, UserStatus) VALUES (:sid, 'me', 'reg', 1, :gid, :type, 1)"),
            {{QStringLiteral(":sid"), id}, {QStringLiteral(":gid"), QByteArray("USER-" + space.globalId)},
                {QStringLiteral(":type"), space.rights}},
            &userId))
        return 0;
    // The space and its member refer to each other, so this link can be set only once the member's
    // id is known.
    if (!setSpaceColumn(id, QStringLiteral("LocalUser"), userId))
        return 0;
    // Applied last, so an entry here wins over the values inserted above, such as SpaceStatus 0 or
    // even LocalUser.
    for (auto it = space.columns.cbegin(); it != space.columns.cend(); ++it) {
        if (!setSpaceColumn(id, it.key(), it.value()))
            return 0;
    }
    return id;
}

bool CInstallation::setSpaceColumn(unsigned int spaceId, const QString &column, const QVariant &value)
{
    // Column names come from the tests themselves.
    return execBound(admin(), QStringLiteral("UPDATE qv2.tbl_space SET %1 = :v WHERE ID = :id").arg(column),
        {{QStringLiteral(":v"), value}, {QStringLiteral(":id"), spaceId}});
}

void setSetting(const QString &key, const QVariant &value)
{
    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    settings->flushSettings();
    {
        // The block ends after sync() has written the key, so the second flush meets a file that
        // already holds the new value.
        QSettings file(settings->fileName(), QSettings::IniFormat);
        file.setValue(key, value);
        file.sync();
    }
    settings->flushSettings();
}

QVariant setting(const QString &key)
{
    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    settings->flushSettings();
    QSettings file(settings->fileName(), QSettings::IniFormat);
    // A key missing from the file gives an invalid QVariant.
    return file.value(key);
}

QString cookiePath(const QString &spaceRoot)
{
    CGlobalData *data = QV2GlobalData();
    QString root = spaceRoot;
    // "/s/a" and "/s/a/" thus lead to the same cookie file.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + data->getDefaultSpaceCookieFilePath() + data->getDefaultSpaceCookieFileName();
}

bool writeCookie(const QString &spaceRoot, const QString &globalSpaceId, quint32 major, quint32 minor)
{
    const QString path = cookiePath(spaceRoot);
    // Removed first, so a cookie from an earlier call cannot stay beside the new one; if a later
    // step fails, the folder has no cookie file. mkpath() also creates the space folder when it
    // does not exist yet.
    QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    CSpaceCookie::_SpaceCookieIdentification_ identification;
    identification.m_GlobalDeviceID = QStringLiteral("DEVICE-1");
    identification.m_GlobalSpaceID = globalSpaceId;
    CSpaceCookie::_SpaceCookieVolumeDescription_ volume;
    volume.m_SerialNumber = 0;
    volume.m_DriveType = CSpaceCookie::eUnknown;
    const CSpaceCookie cookie(
        0, major, minor, QDateTime::currentDateTimeUtc(), CSpaceCookie::eMac, identification, volume);
    CSpaceCookieFile file(path);
    return file.addCookie(cookie) && file.saveFile();
}

bool readCookie(const QString &spaceRoot, const QString &globalSpaceId, CSpaceCookie &cookie)
{
    CSpaceCookieFile file(cookiePath(spaceRoot));
    quint32 id = 0;
    // The order matters: the lookup needs the loaded file and fills the id that getCookie() uses.
    // If loading or lookup fails, cookie keeps its old content.
    return file.loadFile() && file.cookieExistsByGlobalSpaceID(globalSpaceId, id)
        && file.getCookie(id, cookie);
}

} // namespace RevisionTest
