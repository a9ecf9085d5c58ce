/*
 * Builds received file and version events with fixed, recognisable contents, and checks what
 * applying them does to the tree tables. Each builder makes its event, fills the shared fields
 * through fillCommon() and attaches a new record from fileRecord(), so equal arguments give equal
 * events. Tests apply such an event through an object from fileTreeApi(), read the ending with
 * callOutcome() and compare treeSnapshot() texts. sweepFaults() combines the snapshot with the
 * shared fault sweep.
 */
#pragma once

// Helpers of the tests on received creations and versions: an access object
// of the file tree on the fixture's database, received events built from a
// few values, a snapshot of the tree tables, the fault sweep of an applying
// operation and two applications raced on two threads.

#include "DBAPITestSupport.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CEventVersionCreatedResolvingConflict.h"
#include "EventsAndMessages/CEventVersionDeleted.h"
#include "EventsAndMessages/CEventVersionMakeCurrent.h"
#include "TestSupport.h"
#include "dbapi/CDBFileSystemAPI.h"

#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

namespace ReceivedVersionTest {

// The pointer frees its event through the Releaser and not with plain delete, so an event taken
// out with release() has to be let go the same way.
template <class E> using EventPtr = std::unique_ptr<E, IGuardedEmit::Releaser>;

inline std::unique_ptr<CDBFileSystemAPI> fileTreeApi(const DBAPITest::CFixture &fixture, const QString &tag)
{
    auto api = std::make_unique<CDBFileSystemAPI>(tag, fixture.dataBaseName());
    // The object is handed out already initialized, so callers do not call initialize()
    // themselves.
    api->initialize();
    return api;
}

// The file record every received event carries.
inline CEventFileInfo *fileRecord(const QString &path, const QString &name, qint64 size = 10,
    const QByteArray &fingerprint = QByteArrayLiteral("fp"), bool compressed = false)
{
    auto *info = new CEventFileInfo();
    info->setFilePath(path);
    info->setFileName(name);
    info->setFileSize(size);
    // One more than the file size, so size 10 gives 11 and a test can tell which of the two values
    // was used.
    info->setArchiveSizeInBytes(size + 1);
    info->setFingerPrint(fingerprint);
    info->setCompressed(compressed);
    // The times are constants and not the clock, so repeated runs build the same record. The file
    // time, the modification time and the event time in fillCommon() lie one second apart each,
    // which keeps the three distinguishable.
    info->setFileTimeStamp(QDateTime::fromMSecsSinceEpoch(1500000000000, Qt::UTC));
    info->setModificationTimeStamp(QDateTime::fromMSecsSinceEpoch(1500000001000, Qt::UTC));
    return info;
}

// A template, so the setters are looked up on the concrete event class at compile time; E must
// offer all four. The global id is that of the thing the event creates or names: the folder for a
// folder event, the version for the version events, never the file a version belongs to.
template <class E> void fillCommon(E *event, unsigned int spaceID, const QString &globalID)
{
    event->setSpaceID(spaceID);
    event->setGlobalID(globalID);
    event->setGlobalCreatorID(QStringLiteral("DEVICE-B"));
    event->setEventTimeStamp(QDateTime::fromMSecsSinceEpoch(1500000002000, Qt::UTC));
}

inline EventPtr<CEventFolderCreated> folderCreated(unsigned int spaceID, const QString &globalID,
    const QString &parentGlobalID, const QString &path, const QString &name)
{
    EventPtr<CEventFolderCreated> event(new CEventFolderCreated());
    fillCommon(event.get(), spaceID, globalID);
    event->setParentGlobalID(parentGlobalID);
    // The record's defaults apply to folders too, so a folder event also carries size 10 and the
    // fingerprint "fp".
    event->setFileInfo(fileRecord(path, name));
    return event;
}

inline EventPtr<CEventFirstFileCreated> fileCreated(unsigned int spaceID, const QString &fileGlobalID,
    const QString &versionGlobalID, const QString &parentGlobalID, const QString &path, const QString &name,
    bool archived = false, bool compressed = false)
{
    EventPtr<CEventFirstFileCreated> event(new CEventFirstFileCreated());
    // The event's own id is the version's, and the file's id goes into the related-file field: for
    // file "F1" and version "V1" the global id is "V1". Swapping the two would still compile,
    // since both are strings.
    fillCommon(event.get(), spaceID, versionGlobalID);
    event->setRelatedFileGlobalID(fileGlobalID);
    event->setParentGlobalID(parentGlobalID);
    event->setArchived(archived);
    // Size and fingerprint repeat the defaults only to reach the compressed flag behind them.
    event->setFileInfo(fileRecord(path, name, 10, QByteArrayLiteral("fp"), compressed));
    return event;
}

inline EventPtr<CEventVersionCreated> versionCreated(unsigned int spaceID, const QString &fileGlobalID,
    const QString &versionGlobalID, const QString &previous, bool archived = false, bool compressed = false)
{
    EventPtr<CEventVersionCreated> event(new CEventVersionCreated());
    fillCommon(event.get(), spaceID, versionGlobalID);
    event->setRelatedFileGlobalID(fileGlobalID);
    event->setPrevVersionGlobalID(previous);
    event->setArchived(archived);
    // Path and name are fixed, so a test that checks them needs its file at /docs/f.txt. The
    // fingerprint follows the version id, "V2" giving "V2-fp", so versions with different ids also
    // differ in content.
    event->setFileInfo(fileRecord(QStringLiteral("/docs/"), QStringLiteral("f.txt"), 20,
        versionGlobalID.toLatin1() + "-fp", compressed));
    return event;
}

inline EventPtr<CEventVersionMakeCurrent> makeCurrent(unsigned int spaceID, const QString &fileGlobalID,
    const QString &versionGlobalID, const QString &previous, const QString &cloned,
    const QStringList &conflicted)
{
    EventPtr<CEventVersionMakeCurrent> event(new CEventVersionMakeCurrent());
    fillCommon(event.get(), spaceID, versionGlobalID);
    event->setRelatedFileGlobalID(fileGlobalID);
    event->setPrevVersionGlobalID(previous);
    event->setClonedVersionGlobalID(cloned);
    event->setConflictedVersionGlobalIDs(conflicted);
    // Size 30 and "mc" belong to this builder alone; the others use 10, 20 or 40 with other
    // fingerprints, so a record can be traced to the kind of event it came from.
    event->setFileInfo(
        fileRecord(QStringLiteral("/docs/"), QStringLiteral("f.txt"), 30, QByteArrayLiteral("mc")));
    return event;
}

inline EventPtr<CEventVersionCreatedResolvingConflict> resolving(unsigned int spaceID,
    const QString &fileGlobalID, const QString &versionGlobalID, const QStringList &previous,
    const QString &cloned, const QStringList &conflicted)
{
    EventPtr<CEventVersionCreatedResolvingConflict> event(new CEventVersionCreatedResolvingConflict());
    fillCommon(event.get(), spaceID, versionGlobalID);
    event->setRelatedFileGlobalID(fileGlobalID);
    // Takes a list of previous versions, where versionCreated() and makeCurrent() take a single
    // id.
    event->setPrevVersionGlobalIDs(previous);
    event->setClonedVersionGlobalID(cloned);
    event->setConflictedVersionGlobalIDs(conflicted);
    event->setFileInfo(
        fileRecord(QStringLiteral("/docs/"), QStringLiteral("f.txt"), 40, QByteArrayLiteral("rc")));
    return event;
}

// How a call ended: "" for success, else class | message | sub-text |
// codes, the connection's name in the message replaced by "C".
inline QString callOutcome(const std::function<void()> &call)
{
    std::unique_ptr<CException> e = TestSupport::thrown(call);
    if (!e)
        return QString();
    QString message = QString::fromLatin1(e->getExceptionMessage());
    // Matches by shape and not by name: only a bracketed part at the very end is replaced, so
    // "failed [abc]" becomes "failed [C]". Brackets earlier in the message stay, and a message
    // without a closing bracket at its end is unchanged.
    message.replace(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]$")), QStringLiteral("[C]"));
    // The sub-text may be null, and QLatin1String gets an empty text in that case.
    return QStringLiteral("%1|%2|%3|%4/%5")
        .arg(QLatin1String(e->getClassName()), message,
            QLatin1String(e->getSubException() ? e->getSubException() : ""))
        .arg(e->getPrimaryErrorCode())
        .arg(e->getSecondaryErrorCode());
}

// Every table an applying operation writes, row by row; NULL reads "~".
inline QStringList treeSnapshot(const DBAPITest::CFixture &fixture)
{
    QStringList all;
    // Columns are named one by one, so a new column takes part in the comparison only once it is
    // added here. Ids are included, which means a row deleted and inserted again under a new id
    // counts as a change.
    for (const char *query :
        {"SELECT ID, SpaceID, Path, Name, HEX(GlobalID), Flags, IFNULL(CurrentVersionID, '~'), "
         "IFNULL(CurrentVersionInFSID, '~'), IFNULL(TrashTime, '~'), NameConfirmed FROM tbl_file ORDER BY ID",
            "SELECT ID, SpaceID, FileID, HEX(GlobalID), VersionNo, Flags, IFNULL(TrashTime, '~'), "
            "IFNULL(DeleterID, '~') FROM tbl_version ORDER BY ID",
            "SELECT ID, VersionID, ParentID, Flags, IFNULL(DisplayParentID, '~'), IFNULL(ClonedVersionID, "
            "'~') "
            "FROM tbl_parentversion ORDER BY ID",
            "SELECT ID, HEX(GlobalID), Status FROM tbl_transferdelete ORDER BY ID"}) {
        // The separator closes each table's rows, so a row cannot pass for one of the next table.
        all << fixture.rows(QString::fromLatin1(query)) << QStringLiteral("--");
    }
    return all;
}

// The fault sweep over treeSnapshot(): the number of failed runs, -1 when a
// run went wrong.
inline int sweepFaults(
    const DBAPITest::CFixture &fixture, CDBFileSystemAPI &api, const std::function<void()> &operation)
{
    // Faults are injected on the connection of api, so the operation has to work through this same
    // object to meet them.
    const DBAPITest::SFaultSweep sweep = DBAPITest::faultSweep(
        api.dbConnection(), [&] { return treeSnapshot(fixture); }, operation);
    if (!sweep.problem.isEmpty()) {
        qWarning() << sweep.problem;
        // Negative, because 0 is a valid count: it means the very first run met no fault.
        return -1;
    }
    return sweep.faults;
}

} // namespace ReceivedVersionTest
