// The user's "delete only locally" of a file: a zero-byte marker takes the file's place, the file
// goes, the database records that no version is in the folder, the archived blobs of the listed
// versions go, the incoming row is deleted and nothing is sent. Refused and put-off cases leave
// the file and its rows alone; a file changed since its version was recorded is never deleted;
// and a failure of any statement of the road leaves the file either present with its database
// state or purged consistently.
#include "PurgeSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <memory>

using namespace PurgeTest;

// Runs CFSJobSynchronizer::processPurgeFile() on real files and database rows and compares disk,
// rows, signals and requested scans with what each case allows. A test seeds a file with its
// archived versions, bends one condition, makes the event with purgeEvent() and hands it to the
// worker. The fixture stays open for the whole run, while space, worker and observers are new for
// each data row. The worker lets go of the event during the call, so a test must read the event id
// before it and look at the row by that id afterwards. The final sweep repeats the purge with one
// failing statement at a time, using the fault counters inherited from the bench.
class TstSyncPurge : public QObject, private SyncTest::CPlainWorkerBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void purgesTheLocalCopy_data();
    void purgesTheLocalCopy();
    void fileAlreadyGone();
    void noVersionInTheFolder();
    void namesAtTheLengthLimit_data();
    void namesAtTheLengthLimit();
    void folderMissingOnDisk_data();
    void folderMissingOnDisk();
    void unavailableSpaceWaits();
    void changedLocalFileIsKept_data();
    void changedLocalFileIsKept();
    void refusedWithoutTouchingAnything_data();
    void refusedWithoutTouchingAnything();
    void nothingToPurge_data();
    void nothingToPurge();
    void parkedFileOfAnInterruptedRunComesBack();
    void blobThatCannotBeDeletedIsKept_data();
    void blobThatCannotBeDeletedIsKept();
    void everyStatementMayFail();

private:
    bool seed(const QString &path, const QString &name, int versions, SPurgeFile &out, bool onDisk = true);
    // The state of the space's rows that a refused purge must not change.
    QStringList rowState() const;

    // Both observers are built on the current worker, so they are made after openWorker() and
    // reset before closeWorker().
    std::unique_ptr<CScanJobCatcher> m_Scans;
    std::unique_ptr<QSignalSpy> m_Refresh;
};

void TstSyncPurge::initTestCase()
{
    QVERIFY(openFixture("syncpurge"));
}

// Qt Test calls this before each data row, so rows left changed by one case cannot reach the next
// through a shared space. The observers come last because they need the worker.
void TstSyncPurge::init()
{
    QVERIFY(openSpace(QStringLiteral("purge"), "GSPACEPURGE"));
    openWorker();
    m_Scans = std::make_unique<CScanJobCatcher>(m_Worker.get());
    m_Refresh = std::make_unique<QSignalSpy>(m_Worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
}

void TstSyncPurge::cleanup()
{
    m_Refresh.reset();
    m_Scans.reset();
    closeWorker();
    // Counted after the worker is closed: an event that the purge or a test failed to release
    // shows up here as a difference, even when all checks of the test itself passed.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

void TstSyncPurge::cleanupTestCase()
{
    m_Fix.reset();
}

// The global id mixes m_Counter with a hash of path and name, so that several files seeded into
// one space, as in the sweep with f0.txt, f1.txt and so on, get ids of their own. With onDisk
// false the rows are made but the file is left out of the folder.
bool TstSyncPurge::seed(const QString &path, const QString &name, int versions, SPurgeFile &out, bool onDisk)
{
    const QByteArray id = "F" + QByteArray::number(m_Counter) + "X" + QByteArray::number(qHash(path + name));
    return seedFile(*m_Fix, m_Space, m_GlobalSpace, path, name, id, versions, out, onDisk);
}

// Fixed ordering by ID makes two snapshots comparable as plain lists, and IFNULL turns a missing
// current version into 0. Event rows are not part of the snapshot, so tests check those separately
// with eventInRowExists().
QStringList TstSyncPurge::rowState() const
{
    return m_Fix->db().rows(QStringLiteral("SELECT ID, IFNULL(CurrentVersionInFSID, 0), Flags FROM tbl_file "
                                           "WHERE SpaceID = %1 ORDER BY ID")
                                .arg(m_Space))
        + m_Fix->db().rows(
            QStringLiteral("SELECT ID, Flags FROM tbl_version WHERE SpaceID = %1 ORDER BY ID").arg(m_Space));
}

// The creator must make no difference when the purge succeeds. It matters when the folder is
// missing, which folderMissingOnDisk() covers.
void TstSyncPurge::purgesTheLocalCopy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("versions");
    QTest::addColumn<int>("creatorType");
    QTest::addColumn<QString>("creator");

    QTest::newRow("top folder, one version, own GUI") << QStringLiteral("/") << 1 << 6 << QString();
    QTest::newRow("sub folder, three versions, own GUI")
        << QStringLiteral("/docs/deep/") << 3 << 6 << QString();
    QTest::newRow("another device's event")
        << QStringLiteral("/docs/") << 2 << 3 << QStringLiteral("OTHER-DEVICE");
}

void TstSyncPurge::purgesTheLocalCopy()
{
    QFETCH(QString, path);
    QFETCH(int, versions);
    QFETCH(int, creatorType);
    QFETCH(QString, creator);

    SPurgeFile file;
    QVERIFY(seed(path, QStringLiteral("report.txt"), versions, file));
    CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file, quint8(creatorType), creator);
    const quint32 eventId = event->getEventID();
    // An id of 0 would match no row, and the later check that the row is gone would then prove
    // nothing.
    QVERIFY(eventId);

    QVERIFY(m_Worker->processPurgeFile(event));

    QVERIFY(!QFile::exists(file.file));
    QVERIFY(QFile::exists(file.marker));
    QCOMPARE(QFileInfo(file.marker).size(), qint64(0));
    // The marker carries the time of the version it stands for, not the time of the purge.
    QCOMPARE(QFileInfo(file.marker).lastModified().toUTC(), versionTime());
    QVERIFY(!QFile::exists(file.parked));
    QCOMPARE(currentVersionInFS(*m_Fix, file.fileId), 0u);
    // Blob and archive state are checked together for each version: a version still marked as
    // archived without its blob would point to nothing.
    for (int i = 0; i < versions; ++i) {
        QVERIFY2(!QFile::exists(file.blobs.at(i)), qPrintable(file.blobs.at(i)));
        QVERIFY(!isArchived(*m_Fix, file.versionIds.at(i)));
    }
    // The file stays a member of the space with all its versions.
    QCOMPARE(versionRows(*m_Fix, file.fileId), versions);
    QVERIFY(m_Fix->isLiveEntry(m_Space, path, file.name));
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
    QCOMPARE(eventOutRows(*m_Fix), 0);
    // One refresh for the whole purge, however many versions went, naming the space and the folder
    // of the file rather than the file itself.
    QCOMPARE(m_Refresh->count(), 1);
    QCOMPARE(m_Refresh->first().at(0).toUInt(), m_Space);
    QCOMPARE(m_Refresh->first().at(1).toString(), path);
    QVERIFY(m_Scans->scans.isEmpty());
    // An empty string means that disk and database agree; otherwise the text describes the
    // mismatch.
    QCOMPARE(consistency(*m_Fix, file), QString());
}

// A missing file in an existing folder is no failure: marker, database state and blobs end up as
// in a normal purge. A missing folder is treated differently, see folderMissingOnDisk().
void TstSyncPurge::fileAlreadyGone()
{
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("/docs/"), QStringLiteral("gone.txt"), 2, file, false));
    // The folder is there, the file is not: the purge goes on.
    CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file);
    const quint32 eventId = event->getEventID();

    QVERIFY(m_Worker->processPurgeFile(event));

    QVERIFY(QFile::exists(file.marker));
    QCOMPARE(currentVersionInFS(*m_Fix, file.fileId), 0u);
    for (const QString &blob : qAsConst(file.blobs))
        QVERIFY(!QFile::exists(blob));
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
    QCOMPARE(m_Refresh->count(), 1);
}

void TstSyncPurge::noVersionInTheFolder()
{
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("/"), QStringLiteral("elsewhere.txt"), 2, file));
    // Cleared after seeding, so the file still lies in the folder while the database says that
    // none of its versions is there. That mismatch is the point of the case.
    QVERIFY(m_Fix->db().exec(
        QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE ID = %1").arg(file.fileId)));
    CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file);
    const quint32 eventId = event->getEventID();

    QVERIFY(m_Worker->processPurgeFile(event));

    // Whatever lies at the file's place is not the file's version: untouched, no marker; the
    // archived blobs still go.
    QVERIFY(QFile::exists(file.file));
    QVERIFY(!QFile::exists(file.marker));
    for (int i = 0; i < file.blobs.size(); ++i) {
        QVERIFY(!QFile::exists(file.blobs.at(i)));
        QVERIFY(!isArchived(*m_Fix, file.versionIds.at(i)));
    }
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
}

void TstSyncPurge::namesAtTheLengthLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("onDisk");
    // A name the file system cannot hold: nothing on disk is looked at, the database still
    // records that no version is in the folder and the blobs go.
    QTest::newRow("name too long") << 300 << false;
    // The name fits, the suffix does not: the file goes, its marker takes the shortened form.
    QTest::newRow("marker name shortened") << 250 << true;
}

// The name has exactly the given length: 250 gives 246 letters plus the four characters of ".txt".
// Common file systems allow 255 bytes for a name, so 250 fits while 300 does not.
void TstSyncPurge::namesAtTheLengthLimit()
{
    QFETCH(int, length);
    QFETCH(bool, onDisk);
    SPurgeFile file;
    const QString name = QString(length - 4, QLatin1Char('n')) + QStringLiteral(".txt");
    QVERIFY(seed(QStringLiteral("/long/"), name, 2, file, onDisk));
    CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file);
    const quint32 eventId = event->getEventID();

    QVERIFY(m_Worker->processPurgeFile(event));

    QVERIFY(!QFileInfo::exists(file.file));
    // Comparing the complete listing also catches a second marker or a leftover under another
    // name. The expected name comes from placeholderName(), since the shortened form cannot be had
    // by appending a suffix. For the name that is too long the list must be empty.
    QCOMPARE(QDir(m_Fix->spaceRoot(m_Space) + QStringLiteral("long")).entryList(QDir::Files),
        onDisk ? QStringList {CPathOperations::placeholderName(name)} : QStringList());
    QCOMPARE(currentVersionInFS(*m_Fix, file.fileId), 0u);
    for (int i = 0; i < file.blobs.size(); ++i) {
        QVERIFY(!QFile::exists(file.blobs.at(i)));
        QVERIFY(!isArchived(*m_Fix, file.versionIds.at(i)));
    }
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
}

void TstSyncPurge::folderMissingOnDisk_data()
{
    QTest::addColumn<bool>("ownGui");
    QTest::newRow("own GUI event: refreshed and cleaned up") << true;
    QTest::newRow("another creator: handed to the delay") << false;
}

// Both creators get a failed purge with unchanged rows and a scan. They differ in what becomes of
// the event: the user's own is finished and the view refreshed, the other one keeps its row and
// sends no refresh.
void TstSyncPurge::folderMissingOnDisk()
{
    QFETCH(bool, ownGui);
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("/lost/"), QStringLiteral("a.txt"), 1, file));
    // Removing the folder after seeding takes the file with it but leaves the file's rows and its
    // archived blob, which the purge must now keep.
    QVERIFY(QDir(m_Fix->spaceRoot(m_Space) + QStringLiteral("lost")).removeRecursively());
    const QStringList before = rowState();
    CEventFileDeletedLocally *event
        = ownGui ? purgeEvent(*m_Fix, file) : purgeEvent(*m_Fix, file, 3, QStringLiteral("OTHER-DEVICE"));
    const quint32 eventId = event->getEventID();

    QVERIFY(!m_Worker->processPurgeFile(event));

    QCOMPARE(rowState(), before);
    QVERIFY(QFile::exists(file.blobs.first()));
    QVERIFY(!QFile::exists(file.marker));
    // A scan of the whole space after the failure.
    QCOMPARE(m_Scans->scans.size(), 1);
    // The scan starts at the root of the space, because the folder that would otherwise be scanned
    // does not exist.
    QCOMPARE(m_Scans->scans.first().directory, m_Fix->spaceRoot(m_Space));
    QVERIFY(m_Scans->scans.first().afterFailure);
    if (ownGui) {
        QVERIFY(!eventInRowExists(*m_Fix, eventId));
        QCOMPARE(m_Refresh->count(), 1);
        QCOMPARE(m_Refresh->first().at(1).toString(), QStringLiteral("/lost/"));
    } else {
        // Delayed or skipped: the row stays for a later try.
        QVERIFY(eventInRowExists(*m_Fix, eventId));
        QCOMPARE(m_Refresh->count(), 0);
    }
}

void TstSyncPurge::unavailableSpaceWaits()
{
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("/docs/"), QStringLiteral("away.txt"), 1, file));
    // The root no longer holds its hidden folder (an unmounted disk looks the same): nothing is
    // touched, and the event waits with its row for the space to come back.
    QVERIFY(QDir(m_Fix->spaceRoot(m_Space) + QStringLiteral(".quorvex")).removeRecursively());
    const QStringList before = rowState();
    // The spy must exist before the purge runs, as it records only signals sent after its
    // creation.
    QSignalSpy delayed(m_Worker.get(), &CFSJobSynchronizer::fileEventDelayed);
    CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file);
    const quint32 eventId = event->getEventID();

    QVERIFY(!m_Worker->processPurgeFile(event));

    QCOMPARE(rowState(), before);
    QCOMPARE(consistency(*m_Fix, file), QString());
    QVERIFY(QFile::exists(file.blobs.first()));
    QVERIFY(eventInRowExists(*m_Fix, eventId));
    QCOMPARE(delayed.count(), 1);
    // Unlike a missing folder, a missing space must not lead to a scan or a refresh; the event is
    // just delayed once.
    QVERIFY(m_Scans->scans.isEmpty());
    QCOMPARE(m_Refresh->count(), 0);
}

// Each row changes one property and keeps the other as recorded, so that size and time are each
// shown to be enough to keep the file.
void TstSyncPurge::changedLocalFileIsKept_data()
{
    QTest::addColumn<bool>("changeSize");
    QTest::addColumn<bool>("changeTime");
    QTest::newRow("new content of another size") << true << false;
    QTest::newRow("saved again with the same size") << false << true;
}

void TstSyncPurge::changedLocalFileIsKept()
{
    QFETCH(bool, changeSize);
    QFETCH(bool, changeTime);
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("/docs/"), QStringLiteral("draft.txt"), 2, file));
    QByteArray edited = file.content;
    if (changeSize)
        edited += " and the user's new paragraph";
    else
        edited[0] = 'C';
    {
        // The inner block closes the file before its time is set below; data written out on
        // closing could otherwise move the time again.
        QFile out(file.file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(edited), qint64(edited.size()));
    }
    // Rewriting the file changes its time in both rows. For the size case the recorded time is
    // therefore put back, leaving size as the only sign of the change; the other case moves it 60
    // seconds ahead.
    QVERIFY(ArchiverTest::setModified(file.file, changeTime ? versionTime().addSecs(60) : versionTime()));
    const QStringList before = rowState();
    CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file);
    const quint32 eventId = event->getEventID();

    QVERIFY(!m_Worker->processPurgeFile(event));

    QFile kept(file.file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), edited);
    QVERIFY(!QFile::exists(file.marker));
    QCOMPARE(rowState(), before);
    for (const QString &blob : qAsConst(file.blobs))
        QVERIFY(QFile::exists(blob));
    // Not purged later either: the event is done with, and a scan records the change.
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
    QCOMPARE(m_Scans->scans.size(), 1);
    // Only the folder of the file is scanned here, and not as the result of a failure: space and
    // folder are in order, there is just a change to pick up.
    QCOMPARE(m_Scans->scans.first().directory, m_Fix->spaceRoot(m_Space) + QStringLiteral("docs/"));
    QVERIFY(!m_Scans->scans.first().afterFailure);
}

void TstSyncPurge::refusedWithoutTouchingAnything_data()
{
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<QString>("versionId");
    QTest::addColumn<QString>("spaceId");

    QTest::newRow("file id climbing out") << QStringLiteral("../../x") << QString() << QString();
    QTest::newRow("file id with a separator") << QStringLiteral("a/b") << QString() << QString();
    QTest::newRow("empty file id") << QStringLiteral("") << QString() << QString();
    QTest::newRow("version id climbing out") << QString() << QStringLiteral("../../../victim") << QString();
    // The id has three characters, but a C string made from it would end after the first.
    QTest::newRow("version id with NUL")
        << QString() << QStringLiteral("V") + QChar(0) + QStringLiteral("x") << QString();
    QTest::newRow("space id climbing out") << QString() << QString() << QStringLiteral("../other");
    QTest::newRow("no file record") << QStringLiteral("-") << QString() << QString();
}

void TstSyncPurge::refusedWithoutTouchingAnything()
{
    QFETCH(QString, fileId);
    QFETCH(QString, versionId);
    QFETCH(QString, spaceId);
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("/docs/"), QStringLiteral("safe.txt"), 2, file));
    const QStringList before = rowState();
    CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file);
    const quint32 eventId = event->getEventID();
    // A null column leaves the id as purgeEvent() set it, "-" takes the file record away, and any
    // other value replaces the id. The check is isNull() and not isEmpty(), or the row with the
    // empty file id would run on an unchanged event.
    if (fileId == QLatin1String("-"))
        event->setFileInfo(nullptr);
    else if (!fileId.isNull())
        event->setGlobalID(fileId);
    // The bad id is added to the event's list instead of replacing it. One such id must refuse the
    // whole purge, so the blobs of the file's real versions have to survive too.
    if (!versionId.isNull())
        event->getGlobalVersionIDs().append(versionId);
    if (!spaceId.isNull())
        event->setGlobalSpaceID(spaceId);

    QVERIFY(!m_Worker->processPurgeFile(event));

    QCOMPARE(rowState(), before);
    QCOMPARE(consistency(*m_Fix, file), QString());
    QVERIFY(QFile::exists(file.file));
    for (const QString &blob : qAsConst(file.blobs))
        QVERIFY(QFile::exists(blob));
    // A refused event is finished, not delayed: its row goes, so it is not tried again.
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
    QCOMPARE(m_Refresh->count(), 0);
}

// The result tells two kinds apart: a file already in the trash counts as done, while an id
// without a usable file or folder row is a failure. In both kinds disk and rows stay as they are
// and the event row goes.
void TstSyncPurge::nothingToPurge_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("result");
    QTest::newRow("no file row") << QStringLiteral("unknown") << false;
    QTest::newRow("the id names a folder") << QStringLiteral("folder") << false;
    QTest::newRow("the file is in the trash") << QStringLiteral("trashed") << true;
    QTest::newRow("the file's folder row is gone") << QStringLiteral("orphan") << false;
}

void TstSyncPurge::nothingToPurge()
{
    QFETCH(QString, state);
    QFETCH(bool, result);
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("/docs/"), QStringLiteral("n.txt"), 1, file));
    CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file);
    const quint32 eventId = event->getEventID();
    // The first two states change the event, the other two the database. The folder id has to
    // follow the form that seedFile() gives to folder ids: an id matching no row would expect the
    // same outcome and silently repeat the first case.
    if (state == QLatin1String("unknown"))
        event->setGlobalID(QStringLiteral("NOSUCHFILE"));
    else if (state == QLatin1String("folder"))
        event->setGlobalID(
            QStringLiteral("DIR-") + QString::fromLatin1(file.globalId) + QStringLiteral("-docs"));
    else if (state == QLatin1String("trashed"))
        QVERIFY(
            m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET Flags = 2 WHERE ID = %1").arg(file.fileId)));
    else
        QVERIFY(m_Fix->db().exec(
            QStringLiteral("DELETE FROM tbl_file WHERE SpaceID = %1 AND Name = 'docs'").arg(m_Space)));
    // Taken after the state was set up, because two of the states change tbl_file themselves.
    const QStringList before = rowState();

    QCOMPARE(m_Worker->processPurgeFile(event), result);

    QCOMPARE(rowState(), before);
    QVERIFY(QFile::exists(file.file));
    QVERIFY(!QFile::exists(file.marker));
    QVERIFY(QFile::exists(file.blobs.first()));
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
}

void TstSyncPurge::parkedFileOfAnInterruptedRunComesBack()
{
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("/docs/"), QStringLiteral("parked.txt"), 1, file));
    // A run that parked the file and ended before the database knew.
    QVERIFY(QDir().mkpath(QFileInfo(file.parked).path()));
    QVERIFY(QFile::rename(file.file, file.parked));
    CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file);

    QVERIFY(m_Worker->processPurgeFile(event));

    // consistency() accepts a file that is present as well as one that is purged. The flag tells
    // which it found, and here only a finished purge will do.
    bool purged = false;
    QCOMPARE(consistency(*m_Fix, file, &purged), QString());
    QVERIFY(purged);
    QVERIFY(!QFile::exists(file.parked));
}

void TstSyncPurge::blobThatCannotBeDeletedIsKept_data()
{
    QTest::addColumn<int>("stuck");
    QTest::addColumn<bool>("result");
    // The outcome is that of the last blob: a later blob that goes makes the purge a success.
    QTest::newRow("first of two blobs stuck") << 0 << true;
    QTest::newRow("last of two blobs stuck") << 1 << false;
}

void TstSyncPurge::blobThatCannotBeDeletedIsKept()
{
    QFETCH(int, stuck);
    QFETCH(bool, result);
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("/docs/"), QStringLiteral("stuck.txt"), 2, file));
    const QString blob = file.blobs.at(stuck);
    // Set after seeding, since an immutable file could not be written. Where the flag is not
    // permitted the case is skipped rather than failed.
    if (!setImmutable(blob, true))
        QSKIP("the file system does not let this user make a file immutable");
    // A failing QVERIFY or QCOMPARE returns from the test at once. The destructor clears the flag
    // on that way out too; otherwise the blob could not be removed with the rest of the test's
    // files.
    struct SRelease
    {
        QString path;
        ~SRelease() { setImmutable(path, false); }
    } release {blob};
    CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file);
    const quint32 eventId = event->getEventID();

    QCOMPARE(m_Worker->processPurgeFile(event), result);

    // The local copy is purged all the same; the stuck blob stays where its version finds it, and
    // the version still says so.
    bool purged = false;
    QCOMPARE(consistency(*m_Fix, file, &purged), QString());
    QVERIFY(purged);
    QVERIFY(QFile::exists(blob));
    QVERIFY(isArchived(*m_Fix, file.versionIds.at(stuck)));
    const int other = 1 - stuck;
    QVERIFY(!QFile::exists(file.blobs.at(other)));
    QVERIFY(!isArchived(*m_Fix, file.versionIds.at(other)));
    // The event row goes even when the result is false, so a stuck blob does not bring the event
    // back.
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
    QCOMPARE(m_Refresh->count(), 1);
}

void TstSyncPurge::everyStatementMayFail()
{
    // Statement n of the purge fails, for n = 0, 1, ... until a run goes through. After every
    // run the file is either present with its database state or purged consistently, and the
    // event was let go (its row deleted or kept for a later try); a kept row's next delivery
    // completes the purge.
    bool completed = false;
    int faults = 0;
    int retried = 0;
    // The limit only ends a sweep that never gets through; the check of completed after the loop
    // then fails.
    for (int failing = 0; failing < 60 && !completed; ++failing) {
        SPurgeFile file;
        QVERIFY(seed(QStringLiteral("/sweep/"), QStringLiteral("f%1.txt").arg(failing), 2, file));
        const int live = IGuardedEmit::liveObjects();
        CEventFileDeletedLocally *event = purgeEvent(*m_Fix, file);
        const quint32 eventId = event->getEventID();
        // The counters are set after seeding and after the event row was written, so that
        // statement 0 is the first one of the purge itself.
        m_Calls = 0;
        m_Fired = false;
        m_Failing = failing;
        const bool result = m_Worker->processPurgeFile(event);
        // Switched off before anything else, or the queries of the checks below could be hit by
        // the fault.
        m_Failing = -1;

        bool purged = false;
        const QString problem = consistency(*m_Fix, file, &purged);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("statement %1: %2").arg(failing).arg(problem)));
        QVERIFY2(IGuardedEmit::liveObjects() <= live,
            qPrintable(QStringLiteral("statement %1: the event was kept").arg(failing)));
        // No fault fired, so the purge ran fewer statements than the number chosen. With 12
        // statements, numbered 0 to 11, this is first reached at failing = 12, after each of them
        // has failed once.
        if (!m_Fired) {
            QVERIFY(result);
            QVERIFY(purged);
            QVERIFY(!eventInRowExists(*m_Fix, eventId));
            for (const QString &blob : qAsConst(file.blobs))
                QVERIFY(!QFile::exists(blob));
            completed = true;
        } else {
            ++faults;
            // A file still in place must be reported as a failure. The reverse is not demanded: a
            // late fault can hit after the local copy is gone, and either result is then accepted.
            if (!purged)
                QVERIFY(!result);
            // The first event was already let go, so the redelivery needs a new object with a row
            // of its own. The old row is deleted first, leaving one row for this file.
            if (eventInRowExists(*m_Fix, eventId)) {
                // The row was kept for a later try: the event's next delivery finishes the purge.
                m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventId));
                CEventFileDeletedLocally *again = purgeEvent(*m_Fix, file);
                const quint32 againId = again->getEventID();
                QVERIFY2(m_Worker->processPurgeFile(again),
                    qPrintable(QStringLiteral("statement %1: the next delivery failed").arg(failing)));
                QCOMPARE(consistency(*m_Fix, file, &purged), QString());
                QVERIFY(purged);
                for (const QString &blob : qAsConst(file.blobs))
                    QVERIFY(!QFile::exists(blob));
                QVERIFY(!eventInRowExists(*m_Fix, againId));
                ++retried;
            }
        }
        // Clears what this round may have left, so that no event row is carried into the next one;
        // it does nothing if the row is already gone.
        m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventId));
    }
    QVERIFY(completed);
    // These minimums keep the sweep honest. If the fault never fired, the very first round would
    // complete and pass with faults at 0, and without a retry the redelivery branch would go
    // untested.
    QVERIFY(faults >= 5);
    QVERIFY(retried >= 1);
}

// Provides a main() with a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSyncPurge)
#include "tst_syncpurge.moc"
