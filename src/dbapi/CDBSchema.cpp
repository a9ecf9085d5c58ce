#include "CDBSchema.h"

#include <QRegularExpression>

namespace {

const char *const cDataBaseName = "qv2";
const char *const cStorageEngine = "InnoDB";
const char *const cCharacterSet = "utf8mb4";
const char *const cDefaultCollation = "utf8mb4_unicode_ci";
const char *const cExactCollation = "utf8mb4_nopad_bin";

// Column types. Local ids are unsigned 32-bit; every column may be NULL unless
// said otherwise, because the inserts bind NULL for values they do not know.
#define QV_ID "INT UNSIGNED NOT NULL AUTO_INCREMENT"
#define QV_UINT "INT UNSIGNED NULL"
#define QV_INT "INT NULL"
#define QV_UINT64 "BIGINT UNSIGNED NULL"
#define QV_INT64 "BIGINT NULL"
#define QV_MSDATE "DOUBLE NULL"
#define QV_DATETIME "DATETIME NULL"
// Byte columns: identifiers short enough to be indexed in full, data as blobs.
#define QV_BYTES_ID "VARBINARY(255) NULL"
#define QV_BYTES "BLOB NULL"
#define QV_BYTES_LONG "LONGBLOB NULL"
// Text: paths, file and folder names and global ids compare exactly (file names
// are case-sensitive); the names of members, servers, devices and spaces, and
// URLs, compare ignoring case like every other text.
#define QV_GLOBAL_ID_TEXT "VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NULL"
#define QV_PATH "TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NULL"
#define QV_PATH_NOT_NULL "TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL"
#define QV_NAME "VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci NULL"
#define QV_URL "TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci NULL"
#define QV_SHORT_TEXT "VARCHAR(255) NULL"
#define QV_TEXT "TEXT NULL"
#define QV_LONG_TEXT "MEDIUMTEXT NULL"

struct STableDefinition
{
    const char *name;
    // Column and key definitions inside the parentheses, comma separated.
    const char *body;
};

// Columns in the order in which the inserts name them.
const STableDefinition cTables[] = {
    {"tbl_space",
        "ID " QV_ID ", SpaceName " QV_NAME ", OriginalName " QV_NAME ", LocalName " QV_NAME ", URL " QV_URL
        ", GlobalID " QV_BYTES_ID ", LocalUser " QV_UINT ", SpaceRoot " QV_PATH ", SpaceOwner " QV_UINT
        ", LogPosition " QV_SHORT_TEXT ", PollInterval " QV_UINT ", Priority " QV_INT ", SpaceKey " QV_BYTES
        ", SpacePassword " QV_TEXT ", SpaceVersion " QV_UINT ", SpaceType " QV_SHORT_TEXT
        ", LastSuccess " QV_DATETIME ", LastFailure " QV_DATETIME ", TransferEnabled " QV_UINT
        ", DownloadContent " QV_UINT ", SyncStatus " QV_UINT ", SpaceStatus " QV_UINT ", SpaceError " QV_UINT
        ", Deleted " QV_UINT ", MarkerID " QV_NAME ", VersionCount " QV_UINT ", DepotType " QV_UINT
        ", RestoreID BIGINT UNSIGNED NOT NULL DEFAULT 1"
        ", DepotGlobalID " QV_GLOBAL_ID_TEXT ", DepotUserName " QV_BYTES ", DepotPassword " QV_BYTES
        ", PRIMARY KEY (ID)"},
    {"tbl_spacemeta",
        "ID " QV_ID ", SpaceID " QV_UINT ", Type " QV_BYTES_ID ", Name " QV_BYTES_ID ", Value " QV_TEXT
        ", PRIMARY KEY (ID)"},
    {"tbl_user",
        "ID " QV_ID ", SpaceID " QV_UINT ", UserName " QV_NAME ", RegServerName " QV_NAME
        ", RegServerUserID " QV_UINT ", GlobalID " QV_BYTES_ID ", UserType " QV_UINT ", UserStatus " QV_UINT
        ", PRIMARY KEY (ID)"},
    {"tbl_usermeta",
        "ID " QV_ID ", UserID " QV_UINT ", SpaceID " QV_UINT ", Type " QV_SHORT_TEXT ", Name " QV_SHORT_TEXT
        ", Value " QV_TEXT ", PRIMARY KEY (ID)"},
    {"tbl_device",
        "ID " QV_ID ", SpaceID " QV_UINT ", UserID " QV_UINT ", RegServerDeviceID " QV_UINT
        ", GlobalID " QV_BYTES_ID ", DeviceName " QV_NAME ", LastOnline " QV_MSDATE ", DeviceStatus " QV_UINT
        ", PRIMARY KEY (ID)"},
    {"tbl_key",
        "ID " QV_ID ", DeviceName " QV_NAME ", CreationTime " QV_MSDATE ", Data " QV_BYTES
        ", PRIMARY KEY (ID)"},
    {"tbl_invitation",
        "ID " QV_ID ", ServerMessageID " QV_UINT ", RegServerName " QV_NAME ", MessageText " QV_LONG_TEXT
        ", Type " QV_UINT ", SpaceName " QV_NAME ", Inviter " QV_NAME ", GlobalID " QV_GLOBAL_ID_TEXT
        ", PutOnHold " QV_DATETIME ", Created " QV_DATETIME ", PRIMARY KEY (ID)"},
    {"tbl_notificationmessage",
        "ID " QV_ID ", SpaceID " QV_UINT ", FileID " QV_UINT ", VersionID " QV_UINT ", Type " QV_UINT
        ", Status " QV_UINT ", Created " QV_DATETIME ", Subject " QV_TEXT ", MessageText " QV_LONG_TEXT
        ", Receivers " QV_TEXT ", PRIMARY KEY (ID)"},
    {"tbl_eventin",
        "ID " QV_ID ", SpaceID " QV_UINT ", EventStatus " QV_UINT ", Flags " QV_UINT
        ", CreatorID " QV_BYTES_ID ", Event " QV_BYTES_LONG ", PRIMARY KEY (ID)"},
    {"tbl_eventout",
        "ID " QV_ID ", SpaceID " QV_UINT ", EventStatus " QV_UINT ", Event " QV_BYTES_LONG
        ", PRIMARY KEY (ID)"},
    // Every insert gives a Status: the column has no default.
    {"tbl_transferin",
        "ID " QV_ID ", SpaceID " QV_UINT ", File " QV_PATH
        ", Status INT UNSIGNED NOT NULL, PRIMARY KEY (ID)"},
    {"tbl_transferout",
        "ID " QV_ID ", SpaceID " QV_UINT ", Position " QV_UINT64 ", ParentGlobalID " QV_GLOBAL_ID_TEXT
        ", Type " QV_UINT ", File " QV_GLOBAL_ID_TEXT ", Status " QV_UINT ", Flags " QV_UINT
        ", EventCount " QV_UINT ", PRIMARY KEY (ID)"},
    // One download job per version blob and space: a second insert of the
    // same job fails with a duplicate-entry error.
    {"tbl_transferload",
        "ID " QV_ID ", SpaceID " QV_UINT ", GlobalID " QV_GLOBAL_ID_TEXT ", Priority " QV_UINT
        ", FileName " QV_PATH ", Size " QV_INT64
        ", PRIMARY KEY (ID), UNIQUE KEY UniqTransferLoadSpaceIDGlobalID (SpaceID, GlobalID)"},
    // Created is filled by the default, in UTC like every stored date-time.
    {"tbl_transferdelete",
        "ID " QV_ID ", SpaceID " QV_UINT
        ", Created DATETIME NULL DEFAULT UTC_TIMESTAMP(), GlobalID " QV_BYTES_ID ", Status " QV_UINT
        ", Flags " QV_UINT ", PRIMARY KEY (ID)"},
    // One position per message and space, as for the downloads.
    {"tbl_logposition",
        "ID " QV_ID ", SpaceID " QV_UINT ", LogPosition " QV_BYTES_ID ", GlobalID " QV_BYTES_ID
        ", MsgSize " QV_UINT64
        ", PRIMARY KEY (ID), UNIQUE KEY UniqLogPositionSpaceIDGlobalID (SpaceID, GlobalID)"},
    // What waits to be looked at again later, of every kind (CLedgerSchedule: 1 a blob given up on
    // the depot, 2 a log entry passed unread, 3 a package this device wrote, awaiting a sound
    // read-back, 4 a received event waiting for an earlier one), one row per space, kind and the
    // kind's key (ItemKey), the oldest first by ID. Looks counts the looks that found it not settled
    // (the pause doubles with it); NextLook and Since (when it entered) are ms since 1970 UTC. What
    // a kind keeps beside: Cause (why it waits), Name and Size (the file it is told by, the size of
    // its object), Place (where its object lies, as the log writes it), Detail (the kind's second
    // key: where it was read back, the earlier event it waits for), Counter (the kind's own count;
    // a waiting event's: the reads of the log that reached its end while it waited), and the
    // depot's copy it was refused as (CopyTag, CopySize, CopyModified).
    {"tbl_ledger",
        "ID " QV_ID
        ", SpaceID INT UNSIGNED NOT NULL, Kind INT UNSIGNED NOT NULL, ItemKey VARBINARY(255) NOT NULL"
        ", Looks INT UNSIGNED NOT NULL DEFAULT 0, NextLook BIGINT NOT NULL DEFAULT 0"
        ", Since BIGINT NOT NULL DEFAULT 0, Cause INT UNSIGNED NOT NULL DEFAULT 0, Name " QV_PATH
        ", Size " QV_INT64
        ", Place VARBINARY(255) NOT NULL DEFAULT '', Detail VARBINARY(255) NOT NULL DEFAULT ''"
        ", Counter INT UNSIGNED NOT NULL DEFAULT 0, CopyTag VARBINARY(128) NULL, CopySize " QV_INT64
        ", CopyModified " QV_INT64
        ", PRIMARY KEY (ID), UNIQUE KEY UniqLedgerSpaceIDKindItemKey (SpaceID, Kind, ItemKey)"
        ", KEY IndLedgerKindNextLook (Kind, NextLook), KEY IndLedgerSpaceIDKindDetail (SpaceID, Kind, "
        "Detail)"},
    // The messages of received packages that were unpacked, by the id each one carries inside
    // its encrypted package (never by the log entry it came under, which the depot names): a
    // package read again, under whatever entry, adds nothing. Recorded in the transaction of
    // the message's events; the unique key refuses a second record.
    {"tbl_processedmessage",
        "ID " QV_ID ", SpaceID INT UNSIGNED NOT NULL, MessageID VARBINARY(255) NOT NULL"
        ", PRIMARY KEY (ID), UNIQUE KEY UniqProcessedMessageSpaceIDMessageID (SpaceID, MessageID)"},
    // Received events held back until a join makes their creator a device of a member: when each
    // came (the bound for dropping them) and whether its blob still has to be fetched.
    {"tbl_heldevent",
        "EventInID INT UNSIGNED NOT NULL, SpaceID INT UNSIGNED NOT NULL, Held DATETIME NOT NULL"
        ", Download TINYINT UNSIGNED NOT NULL DEFAULT 0, PRIMARY KEY (EventInID)"},
    {"tbl_apiconfig", "ID " QV_ID ", ConfigFile " QV_PATH ", PRIMARY KEY (ID)"},
    // One row per database connection that wrote (Slot, reused by later connections): the Token
    // of its last transaction that wrote, written inside that transaction. A commit whose answer
    // was lost is found committed when the row holds its token. Rows not written for a day are
    // cleared at the start.
    {"tbl_commitmark",
        "Slot BINARY(16) NOT NULL, Token BINARY(16) NOT NULL"
        ", Written DATETIME NOT NULL DEFAULT UTC_TIMESTAMP(), PRIMARY KEY (Slot)"},
    // The spaces whose row is gone while the rest of their rows is still being purged (a space's
    // deletion lists it in the transaction that removes its row; the purge's last step unlists
    // it). Its id is kept from a new space until then.
    {"tbl_spacepurge", "SpaceID INT UNSIGNED NOT NULL, PRIMARY KEY (SpaceID)"},
    // This device's own changes of an entry (rename, move, trashing, restoring, creation) that have
    // not come back from the space's log yet, one row each, in the order they were recorded (ID).
    // EventTime is the change's event time stamp in milliseconds since 1970 UTC, which travels
    // with the event and so tells its read-back; NULL for a change carried over from an older
    // database's counter. Recorded is when the row was written. Package is the upload row of the
    // package the change went out in (NULL until it is packaged, and for rows of an older
    // database): the space's packages reach its log in that order, so once one is read back the
    // changes of earlier ones that did not come back never will. The entry's NameConfirmed counts
    // its rows.
    {"tbl_ownchange",
        "ID " QV_ID ", SpaceID INT UNSIGNED NOT NULL, FileID INT UNSIGNED NOT NULL, EventTime BIGINT NULL"
        ", Recorded DATETIME NOT NULL DEFAULT UTC_TIMESTAMP(), Package INT UNSIGNED NULL"
        ", PRIMARY KEY (ID), KEY IndOwnChangeSpaceIDFileID (SpaceID, FileID, ID)"},
    {"tbl_file",
        "ID " QV_ID ", SpaceID " QV_UINT ", CreatorID " QV_BYTES_ID ", Name " QV_PATH_NOT_NULL
        ", Path " QV_PATH_NOT_NULL ", FSID " QV_UINT64 ", GlobalID " QV_BYTES_ID ", Created " QV_MSDATE
        ", TrashTime " QV_MSDATE ", Flags " QV_UINT ", NameConfirmed INT UNSIGNED NULL DEFAULT 0"
        ", CurrentVersionID " QV_UINT ", CurrentVersionInFSID " QV_UINT
        ", Permissions INT UNSIGNED NULL DEFAULT 0"
        ", PRIMARY KEY (ID)"
        ", KEY IndFileSpaceIDPathNameFlags (SpaceID, Path(40), Name(20), Flags)"
        ", KEY IndFileSpaceIDPathFlags (SpaceID, Path(40), Flags)"
        ", KEY IndFileSpaceIDCreatedPathNameFlags (SpaceID, Created, Name(20), Path(40), Flags)"
        ", KEY IndFilePathName (Path(40), Name(20))"},
    // No ID: rows are only ever found and deleted by file.
    {"tbl_filemeta",
        "SpaceID " QV_UINT ", FileID " QV_UINT ", Type " QV_BYTES_ID ", Name " QV_BYTES_ID ", Value " QV_TEXT
        ", KEY IndFileMetaSpaceIDFileID (SpaceID, FileID)"},
    {"tbl_version",
        "ID " QV_ID ", SpaceID " QV_UINT ", FileID " QV_UINT ", CreatorID " QV_BYTES_ID
        ", GlobalID " QV_BYTES_ID ", DeleterID " QV_BYTES_ID ", Created " QV_MSDATE ", TrashTime " QV_MSDATE
        ", ArchiveTime " QV_DATETIME ", Size " QV_INT64
        ", ArchiveSize BIGINT NULL DEFAULT -1, VersionNo " QV_INT ", Flags " QV_UINT
        ", AddedToSpace " QV_MSDATE ", Fingerprint " QV_BYTES_ID ", ArchiveFingerprint VARBINARY(32) NULL"
        ", PRIMARY KEY (ID)"},
    {"tbl_parentversion",
        "ID " QV_ID ", SpaceID " QV_UINT ", FileID " QV_UINT ", VersionID " QV_UINT ", ParentID " QV_UINT
        ", Flags " QV_UINT ", DisplayParentID " QV_UINT ", ClonedVersionID " QV_UINT ", PRIMARY KEY (ID)"},
    // Value is never NULL: an empty value is the empty string.
    {"tbl_versionmeta",
        "ID " QV_ID ", SpaceID " QV_UINT ", VersionID " QV_UINT ", FileID " QV_UINT ", Type " QV_BYTES_ID
        ", Name " QV_BYTES_ID ", Value TEXT NOT NULL DEFAULT '', Created " QV_MSDATE
        ", CreatorID " QV_BYTES_ID ", GlobalID " QV_BYTES_ID ", PRIMARY KEY (ID)"},
    // The same activity is recorded once: a duplicate fails with error 1062.
    // FileID and VersionID are NULL for entries without a file, and NULLs
    // never collide in a unique key.
    {"tbl_history",
        "ID " QV_ID ", SpaceID " QV_UINT ", CreatorID " QV_BYTES_ID ", Type " QV_UINT
        ", CreationTime " QV_MSDATE ", Flags " QV_UINT ", FileID " QV_UINT ", VersionID " QV_UINT
        ", PRIMARY KEY (ID)"
        ", KEY IndHistoryCreationTimeID (CreationTime, ID)"
        ", UNIQUE KEY UniqHistory (SpaceID, CreationTime, Type, FileID, VersionID)"},
    {"tbl_historymeta",
        "ID " QV_ID ", Name " QV_SHORT_TEXT ", Value " QV_LONG_TEXT ", HistoryID " QV_UINT
        ", SpaceID " QV_UINT ", PRIMARY KEY (ID)"},
};

// The secondary indexes of the look-ups that run once per file, version, event
// or message: without them each such statement reads its whole table, which at
// 100,000 files costs tens to hundreds of milliseconds a statement. Several
// statements name GlobalID or FileID without SpaceID, hence those first. A new
// database gets them with its tables, an older one from the schema upkeep.
const char *const cLookUpIndexes[][3] = {
    {"tbl_file", "IndFileGlobalIDSpaceID", "(GlobalID, SpaceID)"},
    {"tbl_file", "IndFileFlagsSpaceID", "(Flags, SpaceID)"},
    // The archiver asks which entry holds a file-system id for every file it takes up: without the
    // index that read walks every file of the space.
    {"tbl_file", "IndFileSpaceIDFSID", "(SpaceID, FSID)"},
    {"tbl_version", "IndVersionFileIDSpaceID", "(FileID, SpaceID)"},
    {"tbl_version", "IndVersionGlobalIDSpaceID", "(GlobalID, SpaceID)"},
    {"tbl_parentversion", "IndParentVersionSpaceIDFileID", "(SpaceID, FileID)"},
    {"tbl_history", "IndHistorySpaceIDFileID", "(SpaceID, FileID)"},
    {"tbl_eventout", "IndEventOutSpaceIDEventStatus", "(SpaceID, EventStatus)"},
    {"tbl_historymeta", "IndHistoryMetaHistoryIDName", "(HistoryID, Name)"},
    {"tbl_versionmeta", "IndVersionMetaSpaceIDFileID", "(SpaceID, FileID)"},
    {"tbl_versionmeta", "IndVersionMetaVersionID", "(VersionID)"},
    {"tbl_versionmeta", "IndVersionMetaGlobalID", "(GlobalID)"},
    {"tbl_transferout", "IndTransferOutSpaceIDFile", "(SpaceID, File)"},
    {"tbl_transferdelete", "IndTransferDeleteSpaceIDGlobalID", "(SpaceID, GlobalID)"},
    // The history view's newest entries of one flag value; the archive
    // cache's running sums by archive time, read from the index alone.
    {"tbl_history", "IndHistoryFlagsCreationTimeID", "(Flags, CreationTime, ID)"},
    {"tbl_version", "IndVersionArchiveTimeFlags", "(ArchiveTime, Flags, ArchiveSize, VersionNo)"},
    // A delay or skip puts off the other events of its space: only that space's rows are read,
    // not the incoming queue of every space.
    {"tbl_eventin", "IndEventInSpaceIDEventStatus", "(SpaceID, EventStatus)"},
    // A read-back of a package looks for own changes of the space's earlier packages.
    {"tbl_ownchange", "IndOwnChangeSpaceIDPackage", "(SpaceID, Package)"},
    // The history's duplicate tests look an entry up by one meta pair of the space; the values
    // are long texts, and their first 100 characters tell the entries apart.
    {"tbl_historymeta", "IndHistoryMetaSpaceIDNameValue", "(SpaceID, Name, Value(100))"},
};

// Member, server, device, space and invitation names and URLs: compared
// ignoring case, as the look-ups of members by account expect.
const char *const cCaseInsensitiveNameColumns[][2] = {
    {"tbl_space", "SpaceName"},
    {"tbl_space", "OriginalName"},
    {"tbl_space", "LocalName"},
    {"tbl_space", "URL"},
    {"tbl_space", "MarkerID"},
    {"tbl_user", "UserName"},
    {"tbl_user", "RegServerName"},
    {"tbl_device", "DeviceName"},
    {"tbl_key", "DeviceName"},
    {"tbl_invitation", "RegServerName"},
    {"tbl_invitation", "SpaceName"},
    {"tbl_invitation", "Inviter"},
};

#undef QV_ID
#undef QV_UINT
#undef QV_INT
#undef QV_UINT64
#undef QV_INT64
#undef QV_MSDATE
#undef QV_DATETIME
#undef QV_BYTES_ID
#undef QV_BYTES
#undef QV_BYTES_LONG
#undef QV_GLOBAL_ID_TEXT
#undef QV_NAME
#undef QV_URL
#undef QV_PATH
#undef QV_PATH_NOT_NULL
#undef QV_SHORT_TEXT
#undef QV_TEXT
#undef QV_LONG_TEXT

} // namespace

QString CDBSchema::dataBaseName()
{
    return QString::fromLatin1(cDataBaseName);
}

QString CDBSchema::storageEngine()
{
    return QString::fromLatin1(cStorageEngine);
}

QString CDBSchema::characterSet()
{
    return QString::fromLatin1(cCharacterSet);
}

QString CDBSchema::defaultCollation()
{
    return QString::fromLatin1(cDefaultCollation);
}

QString CDBSchema::exactCollation()
{
    return QString::fromLatin1(cExactCollation);
}

QList<CDBSchema::STableColumn> CDBSchema::caseInsensitiveNameColumns()
{
    QList<STableColumn> columns;
    for (const auto &column : cCaseInsensitiveNameColumns)
        columns.append({QString::fromLatin1(column[0]), QString::fromLatin1(column[1])});
    return columns;
}

QList<CDBSchema::SAddedColumn> CDBSchema::addedColumns()
{
    return {
        {QStringLiteral("tbl_ownchange"), QStringLiteral("Package"), QStringLiteral("INT UNSIGNED NULL")}};
}

QList<CDBSchema::SIndex> CDBSchema::lookUpIndexes()
{
    QList<SIndex> indexes;
    for (const auto &index : cLookUpIndexes)
        indexes.append(
            {QString::fromLatin1(index[0]), QString::fromLatin1(index[1]), QString::fromLatin1(index[2])});
    return indexes;
}

QStringList CDBSchema::tableNames()
{
    QStringList names;
    for (const STableDefinition &table : cTables)
        names << QString::fromLatin1(table.name);
    return names;
}

QStringList CDBSchema::createStatements()
{
    return createStatements(dataBaseName());
}

QStringList CDBSchema::createStatements(const QString &dataBase)
{
    QStringList statements;
    statements << QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET %2 COLLATE %3")
                      .arg(dataBase, characterSet(), defaultCollation());
    for (const STableDefinition &table : cTables)
        statements << createTableStatement(QString::fromLatin1(table.name), dataBase, false);
    return statements;
}

QString CDBSchema::createTableStatement(const QString &table, const QString &dataBase, bool ifNotExists)
{
    for (const STableDefinition &definition : cTables) {
        const QString name = QString::fromLatin1(definition.name);
        if (name != table)
            continue;
        QString body = QString::fromLatin1(definition.body);
        for (const SIndex &index : lookUpIndexes()) {
            if (index.table == name)
                body += QStringLiteral(", KEY %1 %2").arg(index.name, index.columns);
        }
        const QString qualified = dataBase.isEmpty() ? name : dataBase + QLatin1Char('.') + name;
        return QStringLiteral("CREATE TABLE %1%2 (%3) ENGINE=%4 DEFAULT CHARSET=%5 COLLATE=%6")
            .arg(ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString(), qualified, body, storageEngine(),
                characterSet(), defaultCollation());
    }
    return QString();
}

QString CDBSchema::bootstrapScript()
{
    // The bootstrap reader ends a statement at a ";" at the end of a line.
    QString script;
    for (const QString &statement : createStatements())
        script += statement + QStringLiteral(";\n");
    return script;
}

bool CDBSchema::isSafeIdentifier(const QString &name)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_]+")));
    return pattern.match(name).hasMatch();
}

bool CDBSchema::isSafeIndexColumnList(const QString &columns)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("\\(\\s*[A-Za-z0-9_]+(\\s*\\(\\s*[0-9]+\\s*\\))?(\\s*,\\s*[A-Za-z0-9_]+(\\s*\\(\\s*[0-"
                       "9]+\\s*\\))?)*\\s*\\)")));
    return pattern.match(columns).hasMatch();
}
