// The upgrade steps of older installations: each one brings the schema, the
// space cookies or the folder icons to the state of one version. Every change
// is guarded by a test of the schema or of the cookie's version, so a step
// that runs again (after its own failure or a restore) reaches the same end.

#include "CRevisionUpdates.h"
#include "CRevisionUpdatesGuard.h"

#include "CDataBase.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CSpaceCookie.h"
#include "IniFile/CSpaceCookieFile.h"
#include "dbapi/CDBSchema.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "misc/CPathOperations.h"
#include "spaceTypes/CRightMap.h"
#include "system/CFolderDecoration.h"
#include "system/linux/CFSVolumeInformationLinux.h"
#include "threading/LogMessageTemplate.h"

#include <QStringList>

#include <memory>

namespace {

const char *const cStepUnknown = "! Unkown exception.";

const char *const cFileTable = "tbl_file";
const char *const cVersionTable = "tbl_version";
const char *const cSpaceTable = "tbl_space";
const char *const cTransferInTable = "tbl_transferin";

// The file indexes rebuilt by the 2.2.071 step, in order, with their definitions.
struct SFileIndex
{
    const char *name;
    const char *definition;
};
const SFileIndex cFileIndexes[] = {
    {"IndFileSpaceIDPathNameFlags", "(SpaceID, Path(40), Name(20), Flags)"},
    {"IndFileSpaceIDPathFlags", "(SpaceID, Path(40), Flags)"},
    {"IndFileSpaceIDCreatedPathNameFlags", "(SpaceID, Created, Name(20), Path(40), Flags)"},
    {"IndFilePathName", "(Path(40), Name(20))"},
};

// Incoming-event states cleared by the 2.2.071 step.
const unsigned int cEventDelayed = 6;
const unsigned int cEventSkipped = 7;

// Appends one clause to a clause list of an ALTER statement.
void appendClause(QString &clauses, const QString &clause)
{
    if (!clauses.isEmpty())
        clauses += QStringLiteral(" , ");
    clauses += clause;
}

// The type of the file table's name columns. Names are compared exactly
// (file names are case-sensitive) and kept in full Unicode: a narrower
// character set would lose the names it cannot hold.
QString nameColumnType()
{
    return QStringLiteral("TEXT CHARACTER SET %1 COLLATE %2 NOT NULL")
        .arg(CDBSchema::characterSet(), CDBSchema::exactCollation());
}

// Frees the records of a space list.
void freeSpaces(QList<CSpaceEntry *> &spaces)
{
    qDeleteAll(spaces);
    spaces.clear();
}

} // namespace

bool CRevisionUpdates::startDataBaseForStep(bool &databaseRunning, QFlags<_UpdateResult_> &result)
{
    if (databaseRunning)
        return true;
    databaseRunning = CDataBase::instance()->startUp();
    if (databaseRunning)
        return true;
    // A refused start is what another user left in the way (its Warning says why), an abandoned one
    // the program's stop: no fault of ours.
    const CDataBase *dataBase = CDataBase::instance();
    QV_LOG(dataBase->lastStartAbandoned()  ? QtDebugMsg
            : dataBase->lastStartRefused() ? QtWarningMsg
                                           : QtCriticalMsg)
        << "Database not started";
    result = eDataBaseNotStarted;
    return false;
}

bool CRevisionUpdates::addRestoreIdColumn()
{
    CDBSpaceModelAPI *db = dataBase();
    const QString spaceTable = QLatin1String(cSpaceTable);
    if (db->columnExists(spaceTable, QStringLiteral("RestoreID")))
        return true;
    // Every existing space gets the restore id 1.
    if (db->alterTableAddColumnAfterColumn(spaceTable, QStringLiteral("RestoreID"),
            QStringLiteral("BIGINT UNSIGNED NOT NULL DEFAULT 1"), QStringLiteral("DepotType")))
        return true;
    QV_LOG_CRITICAL << "failed to alter table, add column tbl_space 'RestoreID'";
    return false;
}

// ---- 2.2.071 ---------------------------------------------------------------------------

bool CRevisionUpdates::updateTo22071(bool &databaseRunning, QFlags<_UpdateResult_> &result)
{
    if (!startDataBaseForStep(databaseRunning, result))
        return false;

    bool done = false;
    const bool guarded = qvRevisionGuard("updateTo22071", cStepUnknown, [&] { done = rebuildFileTable(); });
    if (!guarded || !done) {
        result = eContactSupport;
        return false;
    }

    // The program's reads of the space list name the restore id, which the
    // 2.3.001 step adds: a data folder older than that gets the column before
    // its spaces are read here (that step then finds it and goes on).
    bool columnReady = false;
    if (!qvRevisionGuard("updateTo22071", cStepUnknown, [&] { columnReady = addRestoreIdColumn(); })
        || !columnReady) {
        result = eContactSupport;
        return false;
    }

    // The event clean-up and the cookie upgrade go on past a space that fails.
    if (!qvRevisionGuard("deleteEventsInByState", cStepUnknown, [&] { deleteDelayedAndSkippedEvents(); })) {
        result = eContactSupport;
        return false;
    }
    if (!qvRevisionGuard("getSpaces", cStepUnknown, [&] { upgradeSpaceCookies(); })) {
        result = eContactSupport;
        return false;
    }

    result = QFlags<_UpdateResult_>();
    return true;
}

bool CRevisionUpdates::rebuildFileTable()
{
    CDBSpaceModelAPI *db = dataBase();
    const QString fileTable = QLatin1String(cFileTable);

    // The indexes over the name columns go before the columns change.
    QString clauses;
    for (const SFileIndex &index : cFileIndexes) {
        if (db->indexExists(fileTable, QLatin1String(index.name)))
            appendClause(clauses, QStringLiteral("DROP INDEX %1").arg(QLatin1String(index.name)));
    }
    if (!clauses.isEmpty() && !db->alterTable(fileTable, clauses)) {
        QV_LOG_CRITICAL << "failed to alter table";
        return false;
    }

    clauses.clear();
    for (const char *column : {"Path", "Name"}) {
        if (db->columnExists(fileTable, QLatin1String(column)))
            appendClause(clauses,
                QStringLiteral("CHANGE COLUMN %1 %1 %2").arg(QLatin1String(column), nameColumnType()));
    }
    if (!clauses.isEmpty() && !db->alterTable(fileTable, clauses)) {
        QV_LOG_CRITICAL << "failed to alter table";
        return false;
    }

    // Folders (plain and conflicted) have no content of their own in the
    // folder: they get the largest id, "none".
    if (!db->updateTableWithCondition(fileTable, QStringLiteral("CurrentVersionInFSID"),
            QStringLiteral("4294967295"), QStringLiteral("Flags IN(1,5)"))) {
        QV_LOG_CRITICAL << "failed to update tbl_file CurrentVersionInFSID";
        return false;
    }

    clauses.clear();
    for (const SFileIndex &index : cFileIndexes) {
        if (!db->indexExists(fileTable, QLatin1String(index.name)))
            appendClause(clauses,
                QStringLiteral("ADD INDEX %1 %2")
                    .arg(QLatin1String(index.name), QLatin1String(index.definition)));
    }
    if (!clauses.isEmpty() && !db->alterTable(fileTable, clauses)) {
        QV_LOG_CRITICAL << "failed to alter table";
        return false;
    }

    const QString versionTable = QLatin1String(cVersionTable);
    if (!db->columnExists(versionTable, QStringLiteral("ArchiveFingerprint"))
        && !db->alterTable(versionTable,
            QStringLiteral("ADD COLUMN ArchiveFingerprint VARBINARY(32)\tNULL AFTER Fingerprint"))) {
        QV_LOG_CRITICAL << "failed to alter table";
        return false;
    }
    return true;
}

void CRevisionUpdates::deleteDelayedAndSkippedEvents()
{
    CDBSpaceModelAPI *db = dataBase();
    QList<CSpaceEntry *> spaces;
    struct SFree
    {
        QList<CSpaceEntry *> &list;
        ~SFree() { freeSpaces(list); }
    } freeLater {spaces};

    if (db->getSpaces(spaces) <= 0)
        return;
    for (const CSpaceEntry *space : qAsConst(spaces)) {
        if (!db->deleteEventsInByState(space->getSpaceID(), cEventDelayed)) {
            QV_LOG_CRITICAL << "failed to delete delayed events for space:" << space->getSpaceID()
                            << space->getSpaceRoot();
        }
        if (!db->deleteEventsInByState(space->getSpaceID(), cEventSkipped)) {
            QV_LOG_CRITICAL << "failed to delete skipped events for space:" << space->getSpaceID()
                            << space->getSpaceRoot();
        }
    }
}

void CRevisionUpdates::upgradeSpaceCookies()
{
    QList<CSpaceEntry *> spaces;
    struct SFree
    {
        QList<CSpaceEntry *> &list;
        ~SFree() { freeSpaces(list); }
    } freeLater {spaces};

    dataBase()->getSpaces(spaces);
    for (const CSpaceEntry *space : qAsConst(spaces)) {
        // A space whose folder or cookie cannot be read now keeps its cookie
        // as it is: the start must not hang on one folder that is away (the
        // space path check reports it), and the other spaces still get theirs.
        bool upgraded = false;
        qvRevisionGuard("updateTo22071", cStepUnknown, [&] { upgraded = upgradeSpaceCookie(*space); });
        if (!upgraded) {
            QV_LOG_WARNING << "Could not update space-cookie!" << space->getSpaceRoot();
        }
    }
}

bool CRevisionUpdates::upgradeSpaceCookie(const CSpaceEntry &space)
{
    CGlobalData *data = QV2GlobalData();
    const QString root = space.getSpaceRoot();
    const QString cookiePath = CPathOperations::concatPath(root,
        data->getDefaultSpaceCookieFilePath() + data->getDefaultSpaceCookieFileName(), QString(), false,
        false);
    QV_LOG_DEBUG << "searching for cookie file" << cookiePath;

    CSpaceCookieFile cookieFile(cookiePath);
    quint32 cookieId = 0;
    CSpaceCookie cookie;
    if (!cookieFile.loadFile() || !cookieFile.cookieExistsByGlobalSpaceID(space.getGlobalSpaceID(), cookieId)
        || !cookieFile.getCookie(cookieId, cookie))
        return false;

    if (cookie.m_VersionMajor != 1 || cookie.m_VersionMinor != 0)
        return true;

    CFSVolumeInformationLinux volume;
    const QString fileSystem = volume.getFileSystemName(root);
    // Stored as the signed 32-bit number it was, widened.
    const qint32 fileSystemNumber = qint32(volume.getFileSystemNumber(root));
    CFSVolumeInformationLinux::_LinuxFSDriveType_ driveType = CFSVolumeInformationLinux::eDriveUnknown;
    bool writable = false;
    if (fileSystemNumber == 0 || !volume.getDriveTypeByPath(root, driveType, writable))
        return false;

    QV_LOG_DEBUG << "updating space-cookie " << root;
    cookie.m_VersionMajor = 2;
    cookie.m_VolumeDescription.m_SerialNumber = quint64(qint64(fileSystemNumber));
    if (driveType == CFSVolumeInformationLinux::eDriveRemovable)
        cookie.m_VolumeDescription.m_DriveType = CSpaceCookie::eRemovable;
    else if (driveType == CFSVolumeInformationLinux::eDriveFixed)
        cookie.m_VolumeDescription.m_DriveType = CSpaceCookie::eFixed;
    cookie.m_VolumeDescription.m_FileSystem = fileSystem;
    // A failed write is logged by the cookie file; the next space follows.
    cookieFile.replaceCookie(cookieId, cookie);
    cookieFile.saveFile();
    return true;
}

// ---- 2.2.099 ---------------------------------------------------------------------------

bool CRevisionUpdates::updateTo22099(bool &databaseRunning, QFlags<_UpdateResult_> &result)
{
    Q_UNUSED(databaseRunning)
    result = QFlags<_UpdateResult_>();
    return true;
}

// ---- 2.3.001 ---------------------------------------------------------------------------

bool CRevisionUpdates::updateTo23001(bool &databaseRunning, QFlags<_UpdateResult_> &result)
{
    if (!startDataBaseForStep(databaseRunning, result))
        return false;

    bool done = false;
    const bool guarded = qvRevisionGuard("updateTo23001", cStepUnknown, [&] {
        CDBSpaceModelAPI *db = dataBase();
        if (!addRestoreIdColumn())
            return;

        const QString transferInTable = QLatin1String(cTransferInTable);
        if (db->defaultExists(transferInTable, QStringLiteral("Status"))
            && !db->alterTableAlterColumn(
                transferInTable, QStringLiteral("Status"), QStringLiteral("DROP DEFAULT"))) {
            QV_LOG_CRITICAL << "failed to alter table, alterTable space AlterColumn status drop default";
            return;
        }

        QList<CSpaceEntry *> spaces;
        struct SFree
        {
            QList<CSpaceEntry *> &list;
            ~SFree() { freeSpaces(list); }
        } freeLater {spaces};
        // An account without spaces has nothing to decorate; only a failed read is a fault.
        if (db->getSpaces(spaces) < 0) {
            QV_LOG_CRITICAL << "getSpaces failed";
        }

        CFolderDecoration decoration;
        for (const CSpaceEntry *space : qAsConst(spaces)) {
            const QString root = space->getSpaceRoot();
            if (!decoration.resetDecoration(root)) {
                QV_LOG(decoration.failureLevel()) << "failed to reset space decoration " << root;
            }
            const CFolderDecoration::_DecorationType_ kind
                = space->getLocalUserRights().testFlag(CRightMap::eFileChange)
                ? CFolderDecoration::eSpaceFolder
                : CFolderDecoration::eReadOnlyFolder;
            if (!decoration.setDecoration(root, kind)) {
                QV_LOG(decoration.failureLevel()) << "failed to decorate space" << root;
            }
        }
        done = true;
    });
    if (!guarded || !done) {
        result = eContactSupport;
        return false;
    }
    result = QFlags<_UpdateResult_>();
    return true;
}
