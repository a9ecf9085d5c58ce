// The file-tree access object beside a plain QSqlQuery loop that issues the
// same statement texts with the same values in the same transactions, in the
// same run:
//   - 10,000 local file creations, each one transaction: the file row, its
//     first version and its outgoing event (queued in tbl_eventout as the
//     archiver does);
//   - 10,000 received file creations, each one transaction: the checks by
//     global id and place, the file row and its first version, made current.
// Before the measured runs, one creation of each kind is traced on both
// sides and the statement texts are compared. At the end: the medians of
// both, their ratio, and what one commit costs on this server (single-insert
// transactions against the same inserts in one transaction).
//
// Runs on a private server started through the program's own server control
// (skipped with a message when none can be started). The tables are emptied
// before every run, outside the measured time.
#include "BenchServer.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CQDateTimeConverter.h"
#include "misc/CPathOperations.h"
#include "threading/CException.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Sets the length of each measured loop and of both commitCost loops, and the rates divide by it.
// Indexes run from 0 to 9999, which fits the five digits the file names are padded to.
const int cCreations = 10000;
// Rounds of the alternation; QV_BENCH_ROUNDS overrides (each run takes
// minutes where a commit waits for a slow disk).
int rounds()
{
    bool ok = false;
    // An unset variable or text that is no number leaves ok false, and zero or a negative number
    // fails the second test. So "5" gives 5 rounds, while "0", "abc" and no variable at all give
    // 3.
    const int value = qEnvironmentVariableIntValue("QV_BENCH_ROUNDS", &ok);
    return ok && value > 0 ? value : 3;
}
const QString cFolderPath = QStringLiteral("/");
const QString cFolderName = QStringLiteral("bench");
const QString cPath = QStringLiteral("/bench/");
// resetTables stores this id in the folder row and receivedEventOf names it as the parent, so the
// two must agree or receivedCreation finds no parent.
const QByteArray cFolderGlobalID("BENCH-FOLDER");
const QByteArray cCreator("BENCH-DEVICE-0000000000000000000");
const QString cRemoteCreator = QStringLiteral("REMOTE-DEVICE");
// Fixed times, one second apart, so that both sides and all rounds write the same values.
const QDateTime cCreated = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
const QDateTime cModified = QDateTime::fromMSecsSinceEpoch(1600000001000, Qt::UTC);
const qint64 cSize = 4096;

// Written by resetTables and read by the event builders and the statements of both sides. Events
// carry a copy of it, so they must be built after the reset of the same run.
unsigned int g_SpaceID = 0;

struct SResults
{
    // Creations per second, one entry for each run that finished. report() fills both vectors
    // together, and a failed run adds nothing to either.
    std::vector<double> local;
    std::vector<double> received;
};
SResults g_Plain;
SResults g_Api;
// Filled only by traceOnce, one list for each side and kind. Statements are appended in the order
// they are issued, so comparing two lists checks texts, count and order at once.
QStringList g_ApiLocalTrace, g_ApiReceivedTrace, g_PlainLocalTrace, g_PlainReceivedTrace;

// Hands the event to IGuardedEmit::Releaser instead of the default delete when the pointer goes
// out of scope, also when an exception leaves the scope.
template <class E> using EventPtr = std::unique_ptr<E, IGuardedEmit::Releaser>;

QString localNameOf(int i)
{
    // Pads with zeros to five digits: 7 gives local-00007.txt. Names are unique within a run,
    // which the check for a free place relies on.
    return QStringLiteral("local-%1.txt").arg(i, 5, 10, QLatin1Char('0'));
}
QString receivedNameOf(int i)
{
    return QStringLiteral("received-%1.txt").arg(i, 5, 10, QLatin1Char('0'));
}
QString receivedFileGlobalIDOf(int i)
{
    return QStringLiteral("RFILE-%1").arg(i);
}
QString receivedVersionGlobalIDOf(int i)
{
    return QStringLiteral("RVERSION-%1").arg(i);
}

// A received creation as the log delivers it (built outside the measured time).
EventPtr<CEventFirstFileCreated> receivedEventOf(int i)
{
    EventPtr<CEventFirstFileCreated> event(new CEventFirstFileCreated());
    event->setSpaceID(g_SpaceID);
    event->setGlobalID(receivedVersionGlobalIDOf(i));
    event->setGlobalCreatorID(cRemoteCreator);
    event->setEventTimeStamp(cModified);
    event->setRelatedFileGlobalID(receivedFileGlobalIDOf(i));
    // Ties the creation to the folder row by global id. CPlain takes the target path from that row
    // and not from the file path set in the info below.
    event->setParentGlobalID(QString::fromLatin1(cFolderGlobalID));
    auto *info = new CEventFileInfo();
    info->setFilePath(cPath);
    info->setFileName(receivedNameOf(i));
    info->setFileSize(cSize);
    // 4096 + 16 = 4112, so the archive size differs from the file size and the two columns hold
    // different values.
    info->setArchiveSizeInBytes(cSize + 16);
    info->setFingerPrint(QByteArray(16, 'f'));
    info->setCompressed(true);
    info->setFileTimeStamp(cCreated);
    info->setModificationTimeStamp(cModified);
    event->setFileInfo(info);
    return event;
}

// The outgoing event of a local creation, as the recording builds it.
EventPtr<CEventFirstFileCreated> localEventOf(
    int i, unsigned int fileID, unsigned int parentID, unsigned int versionID, const QDateTime &now)
{
    EventPtr<CEventFirstFileCreated> event(new CEventFirstFileCreated());
    event->setEventTimeStamp(now);
    event->setGlobalUserID(QString::fromLatin1(cCreator));
    event->setLocalID(fileID);
    event->setSpaceID(g_SpaceID);
    event->setLocalParentID(parentID);
    event->setRelatedVersionLocalID(versionID);
    auto *info = new CEventFileInfo();
    info->setFilePath(cPath);
    info->setFileName(localNameOf(i));
    info->setFileTimeStamp(cCreated);
    info->setModificationTimeStamp(cModified);
    info->setFileSize(cSize);
    info->setCompressed(true);
    event->setFileInfo(info);
    event->setCreatorType(2);
    // The row id is not known before the insert, so the event is serialised with id 0. Both sides
    // set the real id on the object only after the row has been inserted.
    event->setEventID(0);
    return event;
}

// Empties the tables and makes the space, its root and the folder every
// creation goes into (ids start again at 1).
bool resetTables(QSqlDatabase db)
{
    QSqlQuery q(db);
    bool ok = true;
    // TRUNCATE also resets the id counter of a table. The ok chain stops at the first statement
    // that fails, and the later ones are then not sent.
    for (const char *table : {"tbl_file", "tbl_version", "tbl_eventout", "tbl_parentversion"})
        ok = ok && q.exec(QStringLiteral("TRUNCATE TABLE %1").arg(QLatin1String(table)));
    // DELETE, unlike TRUNCATE, does not restart the id counter, so the new space can get another
    // id after each reset. That is why g_SpaceID is read back here and never assumed.
    ok = ok && q.exec(QStringLiteral("DELETE FROM tbl_space"))
        && q.exec(
            QStringLiteral("INSERT INTO tbl_space (SpaceName, GlobalID) VALUES ('bench', 'BENCH-SPACE')"))
        && (g_SpaceID = q.lastInsertId().toUInt()) != 0;
    // The first arg() fills both places of %1, then the two-argument arg() fills %2 and %3 in one
    // pass. The root gets FSID 0 and the folder FSID 1, clear of the local files, which start at
    // 100.
    ok = ok
        && q.exec(
            QStringLiteral("INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, "
                           "Flags, NameConfirmed, Permissions, CurrentVersionInFSID) VALUES (%1, '%2', "
                           "'/', '', 0, 'BENCH-ROOT', 1600000000000, 1, 0, 0, 4294967295), (%1, '%2', "
                           "'bench', '/', 1, '%3', 1600000000000, 1, 0, 0, 4294967295)")
                .arg(g_SpaceID)
                .arg(QString::fromLatin1(cCreator), QString::fromLatin1(cFolderGlobalID)));
    return ok;
}

QSqlDatabase adminConnection()
{
    // Qt keeps connections in a registry by name, so the connection is opened on the first call
    // and found again later. main() closes and removes it at the end.
    const QString name = QStringLiteral("bench_admin");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    return BenchSupport::openPlainConnection(name);
}

// The statement texts exactly as the catalogue builds them.
struct STexts
{
    QString lookUpForUpdate;
    QString insertFile;
    QString insertVersion;
    QString setCurrent;
    QString setCurrentInFS;
    QString insertEventOut;
    QString fileByGlobalIDForUpdate;
    QString versionByGlobalIDForUpdate;
};
STexts catalogueTexts()
{
    // This object lives only for this call. The returned strings are copies of the query texts and
    // outlast it.
    CDBFileSystemAPI api(QStringLiteral("bench_texts"), QString());
    api.initialize();
    // The values fill STexts by position, and all its fields are strings. A changed order on one
    // side would still compile and put the wrong text into a statement of CPlain.
    return {api.getPreparedPathExistingFileEntryFlagsForUpdateQuery().lastQuery(),
        api.getPreparedInsertFileEntryQuery().lastQuery(),
        api.getPreparedInsertVersionEntryQuery().lastQuery(),
        api.getPreparedUpdateFileEntryCurrentVersionQuery().lastQuery(),
        api.getPreparedUpdateFileEntryCurrentVersionInFSQuery().lastQuery(),
        api.getPreparedInsertEventOut().lastQuery(),
        api.getPreparedGetFileIDFlagsByGlobalIDForUpdateQuery().lastQuery(),
        api.getPreparedGetVersionIDFlagsByGlobalIDForUpdateQuery().lastQuery()};
}

// ---- the plain loop ----

class CPlain
{
public:
    // All queries are bound to the given connection and prepared once here, then reused for each
    // creation, so the loop pays only for binding and executing.
    CPlain(QSqlDatabase db, const STexts &texts)
        : m_DB(db)
        , m_LookUp(db)
        , m_InsertFile(db)
        , m_InsertVersion(db)
        , m_SetCurrent(db)
        , m_SetCurrentInFS(db)
        , m_InsertEventOut(db)
        , m_FileByGlobalID(db)
        , m_VersionByGlobalID(db)
    {
        // Preparing stops at the first text the server refuses. Callers must ask prepared() before
        // they run a creation.
        m_Prepared = m_LookUp.prepare(texts.lookUpForUpdate) && m_InsertFile.prepare(texts.insertFile)
            && m_InsertVersion.prepare(texts.insertVersion) && m_SetCurrent.prepare(texts.setCurrent)
            && m_SetCurrentInFS.prepare(texts.setCurrentInFS)
            && m_InsertEventOut.prepare(texts.insertEventOut)
            && m_FileByGlobalID.prepare(texts.fileByGlobalIDForUpdate)
            && m_VersionByGlobalID.prepare(texts.versionByGlobalIDForUpdate);
    }
    bool prepared() const { return m_Prepared; }
    // When set, begin(), run() and end() append the statement texts to this list. The measured
    // runs leave it null and pay one pointer test per statement. The list is not owned.
    QStringList *trace = nullptr;
    QString error() const
    {
        // Joins the last errors of the eight statements, since the caller does not know which one
        // failed. A statement that ran well adds nothing, so a creation stopped by a check, such
        // as an unexpected row count, can give an empty text.
        QString text;
        for (const QSqlQuery *q : {&m_LookUp, &m_InsertFile, &m_InsertVersion, &m_SetCurrent,
                 &m_SetCurrentInFS, &m_InsertEventOut, &m_FileByGlobalID, &m_VersionByGlobalID})
            text += q->lastError().text();
        return text;
    }

    // Runs one creation as a chain on ok: once a step fails, no later statement is sent, and end()
    // rolls back. Row objects are still filled after a failure, but they are not used.
    bool localCreation(int i)
    {
        const QString name = localNameOf(i);
        bool ok = begin();
        ok = ok && lookUp(cPath, name) == 0;
        // The parent is looked up anew for each creation, and its id goes into the outgoing event.
        // 0 means the folder row was not found and ends the creation.
        const unsigned int parentID = ok ? lookUp(cFolderPath, cFolderName) : 0;
        ok = ok && parentID != 0;
        CDBFileEntry row;
        row.setSpaceID(g_SpaceID);
        row.setCreatorID(cCreator);
        row.setName(name);
        row.setPath(cPath);
        // Gives each file its own FSID, from 100 to 10099. CApi::localCreation passes the same
        // value, so both sides insert equal rows.
        row.setFSID(quint64(i) + 100);
        row.setCreated(cCreated);
        row.setFlags(0);
        row.setNameConfirmed(1);
        const unsigned int fileID = ok ? insertFile(row) : 0;
        // The transaction sees its own uncommitted insert, so the place that was free above must
        // now yield exactly the new id.
        ok = ok && fileID != 0 && lookUp(cPath, name) == fileID;
        // Taken once, so the version's AddedToSpace and the event's time stamp are the same
        // moment.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        CDBVersionEntry version;
        version.setSpaceID(g_SpaceID);
        version.setFileID(fileID);
        version.setCreatorID(cCreator);
        version.setCreated(cModified);
        version.setSize(cSize);
        version.setVersionNo(-1);
        version.setFlags(CDBVersionEntry::cFlagCompressed);
        version.setAddedToSpace(now);
        const unsigned int versionID = ok ? insertVersion(version) : 0;
        // A local creation sets both current-version columns, with one update each. The version id
        // has to exist first, so these updates follow the insert of the version.
        ok = ok && versionID != 0
            && setCurrent(m_SetCurrent, QStringLiteral(":fCurrentVersionID"), fileID, versionID)
            && setCurrent(m_SetCurrentInFS, QStringLiteral(":fCurrentVersionInFSID"), fileID, versionID);
        if (ok) {
            // Can only be built now, because the event carries the ids of the file, the parent and
            // the version. It is written in the same transaction, so the file and its event are
            // either both stored or both absent.
            EventPtr<CEventFirstFileCreated> event = localEventOf(i, fileID, parentID, versionID, now);
            QByteArray bytes;
            ASerializeFactory().writeToByteArray(event.get(), bytes);
            m_InsertEventOut.bindValue(QStringLiteral(":eoutSpaceID"), g_SpaceID);
            m_InsertEventOut.bindValue(QStringLiteral(":eoutEventStatus"), 1u);
            m_InsertEventOut.bindValue(QStringLiteral(":eoutEvent"), bytes);
            ok = run(m_InsertEventOut) && m_InsertEventOut.lastInsertId().toUInt() != 0;
            // Changes only the object in memory. The bytes already stored keep id 0, just as in
            // CApi::localCreation.
            event->setEventID(m_InsertEventOut.lastInsertId().toUInt());
        }
        return end(ok);
    }

    // Does the checks first and writes only when they hold: the parent is known, the file id is
    // new, the place is free and the version id is new. It queues no outgoing event.
    bool receivedCreation(CEventFirstFileCreated &event)
    {
        CEventFileInfo *info = event.getFileInfo();
        const QByteArray fileGlobalID = event.getRelatedFileGlobalID().toLatin1();
        const QByteArray versionGlobalID = event.getGlobalID().toLatin1();
        bool ok = begin();
        unsigned int parentID = 0;
        QString parentPath;
        QString parentName;
        ok = ok && fileByGlobalID(event.getParentGlobalID().toLatin1(), parentID, parentPath, parentName);
        unsigned int knownID = 0;
        QString knownPath;
        QString knownName;
        // Here finding a row is the failure: the file must not be known yet. The three outputs are
        // needed only for the call and are not read afterwards.
        ok = ok && !fileByGlobalID(fileGlobalID, knownID, knownPath, knownName);
        // The target comes from the path and name of the parent row, here "/" and "bench", so the
        // file lands where the parent is now stored.
        const QString targetPath
            = CPathOperations::concatPath(parentPath, parentName, QString(), false, true);
        ok = ok && lookUp(targetPath, info->getFileName()) == 0;
        m_VersionByGlobalID.bindValue(QStringLiteral(":vSpaceID"), g_SpaceID);
        m_VersionByGlobalID.bindValue(QStringLiteral(":vGlobalID"), versionGlobalID);
        // The number of rows is enough, so no row is fetched. One found row means the version is
        // already stored, and the creation ends.
        ok = ok && run(m_VersionByGlobalID) && m_VersionByGlobalID.size() == 0;
        CDBFileEntry row;
        row.setSpaceID(g_SpaceID);
        row.setCreatorID(event.getGlobalCreatorID().toLatin1());
        row.setName(info->getFileName());
        row.setPath(targetPath);
        row.setGlobalID(fileGlobalID);
        row.setCreated(info->getFileTimeStamp());
        row.setFlags(0);
        // Received rows start with NameConfirmed 0 and no FSID set, while local rows get 1 and
        // their own FSID.
        row.setNameConfirmed(0);
        const unsigned int fileID = ok ? insertFile(row) : 0;
        ok = ok && fileID != 0 && lookUp(targetPath, info->getFileName()) == fileID;
        CDBVersionEntry version;
        version.setSpaceID(g_SpaceID);
        version.setFileID(fileID);
        version.setCreatorID(event.getGlobalCreatorID().toLatin1());
        version.setGlobalID(versionGlobalID);
        version.setVersionNo(1);
        version.setAddedToSpace(event.getEventTimeStamp());
        version.setSize(info->getFileSize());
        version.setArchiveSize(info->getArchiveSizeInBytes());
        version.setCreated(info->getModifiactionTimeStamp());
        version.setFingerprint(info->getFingerPrint());
        version.setFlags(info->isCompressed() ? CDBVersionEntry::cFlagCompressed : 0u);
        const unsigned int versionID = ok ? insertVersion(version) : 0;
        // Sets only the current version. The InFS column, which a local creation also sets, is
        // left as the insert wrote it.
        ok = ok && versionID != 0
            && setCurrent(m_SetCurrent, QStringLiteral(":fCurrentVersionID"), fileID, versionID);
        return end(ok);
    }

private:
    bool begin()
    {
        // Recorded by hand, since QSqlDatabase::transaction() does not pass through run() and
        // would otherwise be absent from the list.
        if (trace)
            *trace << QStringLiteral("START TRANSACTION");
        return m_DB.transaction();
    }
    bool end(bool ok)
    {
        // Each transaction opened by begin() ends here, so that a failed creation leaves no rows
        // behind. A commit that fails also counts as a failed creation.
        if (!ok) {
            m_DB.rollback();
            return false;
        }
        if (trace)
            *trace << QStringLiteral("COMMIT");
        return m_DB.commit();
    }
    bool run(QSqlQuery &query)
    {
        // Recorded before executing, so the list also shows a statement that then fails.
        if (trace)
            *trace << query.lastQuery();
        return query.exec();
    }
    // The id of the one live row at the place, 0 for none (several: failure).
    unsigned int lookUp(const QString &path, const QString &name)
    {
        m_LookUp.bindValue(QStringLiteral(":fSpaceID"), g_SpaceID);
        m_LookUp.bindValue(QStringLiteral(":fPath"), path);
        m_LookUp.bindValue(QStringLiteral(":fName"), name);
        // next() is needed to step onto the row before value() can read it. With no row, or with
        // two rows at the same place, the result is 0.
        if (!run(m_LookUp) || m_LookUp.size() != 1 || !m_LookUp.next())
            return 0;
        return m_LookUp.value(0).toUInt();
    }
    bool fileByGlobalID(const QByteArray &globalID, unsigned int &id, QString &path, QString &name)
    {
        m_FileByGlobalID.bindValue(QStringLiteral(":fSpaceID"), g_SpaceID);
        m_FileByGlobalID.bindValue(QStringLiteral(":fGlobalID"), globalID);
        if (!run(m_FileByGlobalID) || m_FileByGlobalID.size() != 1 || !m_FileByGlobalID.next())
            return false;
        // Columns are read by position, so these indexes depend on the column order of the
        // catalogue's SELECT. Column 1 is not used here. The outputs are written only on success.
        id = m_FileByGlobalID.value(0).toUInt();
        path = m_FileByGlobalID.value(2).toString();
        name = m_FileByGlobalID.value(3).toString();
        return true;
    }
    unsigned int insertFile(const CDBFileEntry &entry)
    {
        const QStringList names = CDBFileEntry::valueNames();
        const QVariantList values = entry.values();
        // Names and values are two lists matched by index, so they must keep the same order. The
        // placeholder is ":f" plus the name: Path becomes :fPath. ID is left out because the
        // server assigns it, and lastInsertId() returns it.
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i) != QLatin1String("ID"))
                m_InsertFile.bindValue(QLatin1String(":f") + names.at(i), values.at(i));
        return run(m_InsertFile) ? m_InsertFile.lastInsertId().toUInt() : 0;
    }
    unsigned int insertVersion(const CDBVersionEntry &v)
    {
        // Binds all fields, including those a creation leaves unset: a local one sets no global
        // id, archive size or fingerprint, and neither kind sets an archive time, trash time or
        // deleter. These go in as whatever the fresh entry yields.
        m_InsertVersion.bindValue(QStringLiteral(":vSpaceID"), *v.getVariantSpaceID());
        m_InsertVersion.bindValue(QStringLiteral(":vFileID"), *v.getVariantFileID());
        m_InsertVersion.bindValue(QStringLiteral(":vCreatorID"), *v.getVariantCreatorID());
        m_InsertVersion.bindValue(QStringLiteral(":vGlobalID"), *v.getVariantGlobalID());
        m_InsertVersion.bindValue(QStringLiteral(":vCreated"), *v.getVariantCreated());
        m_InsertVersion.bindValue(QStringLiteral(":vSize"), *v.getVariantSize());
        m_InsertVersion.bindValue(QStringLiteral(":vArchiveSize"), *v.getVariantArchiveSize());
        m_InsertVersion.bindValue(QStringLiteral(":vVersionNo"), *v.getVariantVersionNo());
        m_InsertVersion.bindValue(QStringLiteral(":vFlags"), *v.getVariantFlags());
        m_InsertVersion.bindValue(QStringLiteral(":vAddedToSpace"), *v.getVariantAddedToSpace());
        m_InsertVersion.bindValue(QStringLiteral(":vFingerprint"), *v.getVariantFingerprint());
        m_InsertVersion.bindValue(QStringLiteral(":vArchiveTime"), *v.getVariantArchiveTime());
        m_InsertVersion.bindValue(QStringLiteral(":vTrashTime"), *v.getVariantTrashTime());
        m_InsertVersion.bindValue(QStringLiteral(":vDeleterID"), *v.getVariantDeleterID());
        return run(m_InsertVersion) ? m_InsertVersion.lastInsertId().toUInt() : 0;
    }
    // Serves both current-version statements, which differ in the name of one placeholder. That
    // name is passed in column, with its colon. No affected row means failure, so an update that
    // misses its file does not pass unnoticed.
    bool setCurrent(QSqlQuery &query, const QString &column, unsigned int fileID, unsigned int versionID)
    {
        query.bindValue(QStringLiteral(":fID"), fileID);
        query.bindValue(QStringLiteral(":fSpaceID"), g_SpaceID);
        query.bindValue(column, versionID);
        return run(query) && query.numRowsAffected() == 1;
    }

    QSqlDatabase m_DB;
    QSqlQuery m_LookUp;
    QSqlQuery m_InsertFile;
    QSqlQuery m_InsertVersion;
    QSqlQuery m_SetCurrent;
    QSqlQuery m_SetCurrentInFS;
    QSqlQuery m_InsertEventOut;
    QSqlQuery m_FileByGlobalID;
    QSqlQuery m_VersionByGlobalID;
    bool m_Prepared = false;
};

// ---- the access object ----

class CApi
{
public:
    CApi()
        : m_Api(QStringLiteral("bench_api"), QString())
    {
        m_Api.initialize();
    }
    CDBFileSystemAPI &api() { return m_Api; }
    void traceInto(QStringList *trace)
    {
        // A null list takes the hook off by setting an empty one, so later statements are no
        // longer recorded.
        if (!trace) {
            m_Api.dbConnection().setFaultHook(CDBConnection::FaultHook());
            return;
        }
        // The hook keeps a copy of the pointer, so the list must outlive the hook. traceOnce
        // passes global lists for this reason.
        m_Api.dbConnection().setFaultHook([trace](const QString &statement, int) {
            *trace << statement;
            // A default QSqlError means no error, so the hook only records and makes no statement
            // fail.
            return QSqlError();
        });
    }

    void localCreation(int i)
    {
        CDBConnection &connection = m_Api.dbConnection();
        // The transaction is opened here and not left to createFile, because the file, its version
        // and the queued event must be committed together.
        connection.startTransaction();
        try {
            QList<AEvent *> events;
            m_Api.createFile(g_SpaceID, cPath, localNameOf(i), quint64(i) + 100, cCreator, cCreated,
                cModified, cSize, events, false);
            // The creation must yield exactly one event, as one is serialised and queued per file.
            // The thrown text is a plain string, which the callers catch as const char *.
            if (events.size() != 1)
                throw "no event";
            // Takes the raw pointer off the list and owns it from here, so it is released even
            // when serialising or inserting throws.
            EventPtr<AEvent> event(events.takeFirst());
            QByteArray bytes;
            ASerializeFactory().writeToByteArray(event.get(), bytes);
            unsigned int eventID = 0;
            m_Api.insertEventOut(g_SpaceID, bytes, eventID, 1);
            event->setEventID(eventID);
            connection.commitTransaction();
        } catch (...) {
            // The failed call may already have ended the transaction, so this is tested before
            // rolling back. The exception then goes on unchanged to the caller, which reports it
            // and stops.
            if (connection.isInTransaction())
                connection.rollbackTransaction();
            throw;
        }
    }
    // Opens no transaction of its own, unlike localCreation. Whether the statements match the
    // plain loop shows in the trace comparison printed at the start.
    void receivedCreation(CEventFirstFileCreated &event)
    {
        unsigned int fileID = 0;
        m_Api.createFile(&event, fileID);
        if (fileID == 0)
            throw "no file id";
    }

private:
    CDBFileSystemAPI m_Api;
};

// Builds all events of a run in advance, so that their construction does not count towards the
// access times. They take the current g_SpaceID, so resetTables must have run before.
std::vector<EventPtr<CEventFirstFileCreated>> receivedEvents()
{
    std::vector<EventPtr<CEventFirstFileCreated>> events;
    events.reserve(cCreations);
    for (int i = 0; i < cCreations; ++i)
        events.push_back(receivedEventOf(i));
    return events;
}

void report(benchmark::State &state, SResults &results, double localSeconds, double receivedSeconds)
{
    // With manual timing the library knows only the time given here, so the reset and the building
    // of the events stay out of it. A loop of 20 s gives 10000 / 20 = 500 creations per second.
    state.SetIterationTime(localSeconds + receivedSeconds);
    results.local.push_back(cCreations / localSeconds);
    results.received.push_back(cCreations / receivedSeconds);
    state.counters["local_creations_per_s"] = cCreations / localSeconds;
    state.counters["received_creations_per_s"] = cCreations / receivedSeconds;
}

void BM_FileTree_PlainQSqlQuery(benchmark::State &state)
{
    const STexts texts = catalogueTexts();
    const QString name = QStringLiteral("bench_plain");
    {
        QSqlDatabase db = BenchSupport::openPlainConnection(name);
        CPlain plain(db, texts);
        // After SkipWithError the loop below runs no iteration, so control goes straight on to
        // closing the connection.
        if (!db.isOpen() || !plain.prepared())
            state.SkipWithError("cannot prepare the plain statements");
        for (auto _ : state) {
            if (!resetTables(adminConnection())) {
                state.SkipWithError("cannot empty the tables");
                break;
            }
            auto events = receivedEvents();
            QElapsedTimer timer;
            timer.start();
            bool ok = true;
            // The first failure ends this loop and also keeps the received loop from starting, as
            // both test ok. The run is then skipped and not reported.
            for (int i = 0; i < cCreations && ok; ++i)
                ok = plain.localCreation(i);
            const double localSeconds = timer.nsecsElapsed() / 1e9;
            timer.restart();
            for (int i = 0; i < cCreations && ok; ++i)
                ok = plain.receivedCreation(*events[size_t(i)]);
            const double receivedSeconds = timer.nsecsElapsed() / 1e9;
            if (!ok) {
                state.SkipWithError(qPrintable(QStringLiteral("plain statement failed: ") + plain.error()));
                break;
            }
            report(state, g_Plain, localSeconds, receivedSeconds);
        }
        db.close();
    }
    // Qt wants no handle or query left on a connection that is removed. The block above ends first
    // for this, destroying the statements of plain and then db.
    QSqlDatabase::removeDatabase(name);
}

void BM_FileTree_CDBFileSystemAPI(benchmark::State &state)
{
    CApi api;
    try {
        for (auto _ : state) {
            if (!resetTables(adminConnection())) {
                state.SkipWithError("cannot empty the tables");
                break;
            }
            auto events = receivedEvents();
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < cCreations; ++i)
                api.localCreation(i);
            const double localSeconds = timer.nsecsElapsed() / 1e9;
            timer.restart();
            for (int i = 0; i < cCreations; ++i)
                api.receivedCreation(*events[size_t(i)]);
            const double receivedSeconds = timer.nsecsElapsed() / 1e9;
            report(state, g_Api, localSeconds, receivedSeconds);
        }
    } catch (CException *e) {
        state.SkipWithError(e->what());
        // CException is thrown by pointer, so the catcher has to delete it, after its text has
        // been used. The string literals caught below must not be deleted.
        delete e;
    } catch (const char *reason) {
        state.SkipWithError(reason);
    }
}

// One creation of each kind on both sides, with the statements recorded.
bool traceOnce()
{
    // Both sides create number 0, so the tables are emptied before each. Otherwise the second side
    // would find the first one's file at the same place.
    if (!resetTables(adminConnection()))
        return false;
    try {
        CApi api;
        // Opens the connection first: its session set-up is not part of a creation.
        unsigned int rootID = 0;
        bool isDirectory = false;
        api.api().pathExists(g_SpaceID, QString(), QStringLiteral("/"), rootID, isDirectory, false);
        api.traceInto(&g_ApiLocalTrace);
        api.localCreation(0);
        auto event = receivedEventOf(0);
        // Switching the list between the two creations keeps their statements apart. The event is
        // built before the switch.
        api.traceInto(&g_ApiReceivedTrace);
        api.receivedCreation(*event);
        api.traceInto(nullptr);
    } catch (CException *e) {
        std::printf("traced creation failed: %s\n", e->what());
        delete e;
        return false;
    } catch (const char *reason) {
        std::printf("traced creation failed: %s\n", reason);
        return false;
    }
    if (!resetTables(adminConnection()))
        return false;
    bool ok = false;
    {
        QSqlDatabase db = BenchSupport::openPlainConnection(QStringLiteral("bench_trace"));
        CPlain plain(db, catalogueTexts());
        plain.trace = &g_PlainLocalTrace;
        // Nothing throws here. Failure comes back as false, and the received creation is then not
        // tried.
        ok = plain.prepared() && plain.localCreation(0);
        auto event = receivedEventOf(0);
        plain.trace = &g_PlainReceivedTrace;
        ok = ok && plain.receivedCreation(*event);
        if (!ok)
            std::printf("traced plain creation failed: %s\n", qPrintable(plain.error()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_trace"));
    return ok;
}

void printTrace(const char *what, const QStringList &api, const QStringList &plain)
{
    std::printf("%s: %d statements through the access object, %d in the plain loop, %s\n", what,
        int(api.size()), int(plain.size()), api == plain ? "the same texts in the same order" : "DIFFERENT:");
    // value(i) gives an empty string past the end, so the shorter list is filled with blanks. Each
    // text is cut to 60 characters, so two columns can look alike and still differ further on.
    if (api != plain)
        for (int i = 0; i < std::max(api.size(), plain.size()); ++i)
            std::printf("  %-60.60s | %-60.60s\n", qPrintable(api.value(i)), qPrintable(plain.value(i)));
}

// Commits per second of single-insert transactions against inserts per
// second of the same inserts in one transaction: the difference is what a
// commit costs on this server.
void commitCost()
{
    QSqlDatabase db = adminConnection();
    QSqlQuery settings(db);
    // Only informative: when the query fails, the line is left out and the measurement goes on.
    if (settings.exec(
            QStringLiteral("SHOW VARIABLES WHERE Variable_name IN ('innodb_flush_log_at_trx_commit', "
                           "'sync_binlog', 'log_bin', 'innodb_flush_method')"))) {
        std::printf("\nServer:");
        while (settings.next())
            std::printf(
                " %s=%s", qPrintable(settings.value(0).toString()), qPrintable(settings.value(1).toString()));
        std::printf("\n");
    }
    const QByteArray payload(200, 'e');
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO tbl_eventout (SpaceID, EventStatus, Event) VALUES (:s, 1, :e)"));
    // Both variants bind and execute the same inserts into an emptied table. They differ only in
    // the calls around them: 10,000 pairs of transaction and commit against a single pair. The
    // table is emptied before the timer starts.
    auto runInserts = [&](bool eachCommitted) {
        QSqlQuery(db).exec(QStringLiteral("TRUNCATE TABLE tbl_eventout"));
        QElapsedTimer timer;
        timer.start();
        if (!eachCommitted)
            db.transaction();
        for (int i = 0; i < cCreations; ++i) {
            if (eachCommitted)
                db.transaction();
            insert.bindValue(QStringLiteral(":s"), g_SpaceID);
            insert.bindValue(QStringLiteral(":e"), payload);
            insert.exec();
            if (eachCommitted)
                db.commit();
        }
        if (!eachCommitted)
            db.commit();
        return timer.nsecsElapsed() / 1e9;
    };
    const double committed = runInserts(true);
    const double batched = runInserts(false);
    // The extra time is spread over the inserts: 20 s against 2 s gives 18 * 1000 / 10000 = 1.8
    // ms. It includes the round trip that starts each transaction, not just the commit.
    std::printf(
        "Commit cost: %d single-insert transactions %.0f/s, the same inserts in one transaction %.0f/s: "
        "about %.3f ms per commit\n",
        cCreations, cCreations / committed, cCreations / batched,
        (committed - batched) * 1000.0 / cCreations);
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the first connection, because Qt loads its SQL drivers as plugins through
    // the application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchSupport::BenchServer server;
    // Returns 0 so that a machine where no server can be started counts as skipped and not as
    // failed.
    if (!server.startOrSkip("bench_dbapi_filetree"))
        return 0;
    // A failed trace only leaves out the comparison. The measured runs still take place.
    if (traceOnce()) {
        printTrace("Local creation", g_ApiLocalTrace, g_PlainLocalTrace);
        printTrace("Received creation", g_ApiReceivedTrace, g_PlainReceivedTrace);
    }
    // Alternated, so that drift of the server hits both alike.
    for (int round = 1; round <= rounds(); ++round) {
        // Registered once per round with a single iteration each, so three rounds give plain, API,
        // plain, API, plain, API. One iteration is a full run of 10,000 local and 10,000 received
        // creations.
        benchmark::RegisterBenchmark("BM_FileTree_PlainQSqlQuery", BM_FileTree_PlainQSqlQuery)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark("BM_FileTree_CDBFileSystemAPI", BM_FileTree_CDBFileSystemAPI)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    // A side has no results when all its runs were skipped or a command-line filter left it out.
    // No medians are formed then.
    if (!g_Plain.local.empty() && !g_Api.local.empty()) {
        const double plainLocal = BenchSupport::median(g_Plain.local);
        const double apiLocal = BenchSupport::median(g_Api.local);
        const double plainReceived = BenchSupport::median(g_Plain.received);
        const double apiReceived = BenchSupport::median(g_Api.received);
        // The smaller count is printed, as one side may have finished fewer runs than the other.
        std::printf("\nMedian creations/s over %zu runs each (%d of each kind, one transaction each):\n",
            std::min(g_Plain.local.size(), g_Api.local.size()), cCreations);
        // The ratio divides plain by API, so above 1 the access object is slower: 1000/s against
        // 800/s prints 1.25x.
        std::printf(
            "  local (row, version, outgoing event): plain %.0f, CDBFileSystemAPI %.0f, plain/API %.2fx\n",
            plainLocal, apiLocal, plainLocal / apiLocal);
        std::printf("  received (checks, row, version, current): plain %.0f, CDBFileSystemAPI %.0f, "
                    "plain/API %.2fx\n",
            plainReceived, apiReceived, plainReceived / apiReceived);
    }
    // Needs the server still running and comes after the medians, since it empties tbl_eventout.
    commitCost();
    // The connection is closed and removed before the server stops. The handles and queries of
    // commitCost are gone by now, so nothing still uses it.
    if (QSqlDatabase::contains(QStringLiteral("bench_admin"))) {
        QSqlDatabase::database(QStringLiteral("bench_admin")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
    }
    server.stop();
    return 0;
}
