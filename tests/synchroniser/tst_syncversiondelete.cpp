// Deleting a version for good: its archived blob goes, its row is marked deleted and the deletion
// is announced; a file whose content in the folder is that version becomes a placeholder unless it
// was changed here since. The current version, unknown versions and files, hostile ids, paths and
// folders that lead outside the space are refused without touching anything. The user's own
// deletion is recorded as an outgoing event only when it was applied. Every event has exactly one
// end, and a failure of any statement leaves a state from which the next delivery finishes.
#include "GuiSupport.h"
#include "PurgeSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionDeleted.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <memory>

using namespace PurgeTest;

namespace {

// Creator id of events from another member; deletion() uses it unless the event is meant to be the
// user's own.
const char *const cOtherDevice = "DEVICE-OTHER-MEMBER";
// Expected class value of a version deletion, compared both with recorded history events and with
// events read back from the outgoing table.
const int cClassVersionDeleted = 21;

// A missing or unreadable file gives the same empty array as an empty one. Comparing the result
// with non-empty content therefore also shows that the file is there.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records every history event and every announced deletion, releasing what it is handed.
class CRecorder : public QObject
{
    Q_OBJECT

public:
    explicit CRecorder(CFSJobSynchronizer *worker)
    {
        CGuardedHandOver::connect(
            worker, &CFSJobSynchronizer::newHistoryEvent, this, &CRecorder::onHistory, Qt::DirectConnection);
        CGuardedHandOver::connect(
            worker, &CFSJobSynchronizer::newEvent, this, &CRecorder::onNewEvent, Qt::DirectConnection);
        connect(worker, &CFSJobSynchronizer::doDeleteFileFinally, this, &CRecorder::onAnnounced,
            Qt::DirectConnection);
        connect(worker, &CFSJobSynchronizer::doUpdateVersionsByPath, this, &CRecorder::onVersions,
            Qt::DirectConnection);
    }

    QList<QVariantMap> history;
    QList<QVariantMap> sent;
    QStringList announced;
    QStringList versionRefreshes;

public slots:
    // The description must be taken before the release, since the event may not be used
    // afterwards. Each event handed over has to be released here, or the live object count that
    // cleanup() compares would stay too high.
    void onHistory(AEvent *event)
    {
        if (!event)
            return;
        history << GuiTest::describe(event);
        IGuardedEmit::deleteEvent(event);
    }
    void onNewEvent(AEvent *event)
    {
        if (!event)
            return;
        sent << GuiTest::describe(event);
        IGuardedEmit::deleteEvent(event);
    }
    void onAnnounced(quint32, const QString &globalVersionID) { announced << globalVersionID; }
    void onVersions(quint32, const QString &path) { versionRefreshes << path; }
};

} // namespace

// The bench base supplies the fixture, the space, the worker and the statement fault counters. The
// fixture lasts for the whole run, while init() opens a space and a worker for each test and each
// data row. A typical test seeds a file, builds an event with deletion(), passes it straight to
// the worker and then checks disk, rows and recorder.
class TstSyncVersionDelete : public QObject, private SyncTest::CPlainWorkerBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void deletesAVersionNotInTheFolder_data();
    void deletesAVersionNotInTheFolder();
    void versionInTheFolderBecomesAPlaceholder_data();
    void versionInTheFolderBecomesAPlaceholder();
    void trashedFileLeavesTheFolderAlone();
    void changedLocalFileIsKept_data();
    void changedLocalFileIsKept();
    void refusedWithoutTouchingAnything_data();
    void refusedWithoutTouchingAnything();
    void alreadyDeletedVersion();
    void linkedFolderCannotLeadOutside();
    void folderMissingOnDisk_data();
    void folderMissingOnDisk();
    void ownDeletionIsRecorded_data();
    void ownDeletionIsRecorded();
    void ownDeletionRefusedIsNotRecorded();
    void exitSweep();
    void everyStatementMayFail();

private:
    bool seed(const QString &name, int versions, SPurgeFile &out, bool onDisk = true);
    // Makes version `index` (0-based) the one in the folder.
    void putInFolder(const SPurgeFile &file, int index);
    // The deletion event of `versionGlobalID`, its incoming row written; one reference, the caller's.
    CEventVersionDeleted *deletion(const SPurgeFile &file, const QString &versionGlobalID, bool own = false,
        const QString &path = QString(), const QString &name = QString(),
        const QString &globalSpaceID = QString());
    // Space rows a refused event must leave as they were.
    QStringList rowState() const;
    bool versionDeleted(unsigned int versionId) const;
    int outgoingRows() const;
    int eventInStatus(quint32 eventId) const;

    // Both watch the current worker: init() creates them after it is opened and cleanup() drops
    // them before it is closed.
    std::unique_ptr<CScanJobCatcher> m_Scans;
    std::unique_ptr<CRecorder> m_Recorder;
};

void TstSyncVersionDelete::initTestCase()
{
    QVERIFY(openFixture("syncversiondelete"));
}

// The space has to exist before the worker is opened, and the worker before the two watchers that
// are attached to it.
void TstSyncVersionDelete::init()
{
    QVERIFY(openSpace(QStringLiteral("vdel"), "GSPACEVDEL"));
    openWorker();
    m_Scans = std::make_unique<CScanJobCatcher>(m_Worker.get());
    m_Recorder = std::make_unique<CRecorder>(m_Worker.get());
}

// The live object count is compared last, once recorder, scan catcher and worker are gone, so an
// event that nobody released by then fails the test that caused it.
void TstSyncVersionDelete::cleanup()
{
    m_Recorder.reset();
    m_Scans.reset();
    closeWorker();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

void TstSyncVersionDelete::cleanupTestCase()
{
    m_Fix.reset();
}

// The global id joins the bench counter and the hash of the name, so files seeded in one space
// need different names. The X keeps the two numbers apart: counter 1 with hash 23 gives F1X23 and
// counter 12 with hash 3 gives F12X3, where both would otherwise read F123.
bool TstSyncVersionDelete::seed(const QString &name, int versions, SPurgeFile &out, bool onDisk)
{
    const QByteArray id = "F" + QByteArray::number(m_Counter) + "X" + QByteArray::number(qHash(name));
    return seedFile(
        *m_Fix, m_Space, m_GlobalSpace, QStringLiteral("/docs/"), name, id, versions, out, onDisk);
}

// Changes the database row alone; the bytes on disk stay as seeded. Index 0 of a file with two
// versions makes the older one the folder's version while the newer one stays current, which is
// the state in which deleting a version has to touch the folder.
void TstSyncVersionDelete::putInFolder(const SPurgeFile &file, int index)
{
    m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE ID = %2")
                         .arg(file.versionIds.at(index))
                         .arg(file.fileId));
}

// Builds the event as a delivery would find it: filled in, stored as an incoming row, then given
// that row's id. Empty path and name are passed on as they are, but a null globalSpaceID is
// replaced by the file's own space, so a test gives a value there only to send a wrong one.
CEventVersionDeleted *TstSyncVersionDelete::deletion(const SPurgeFile &file, const QString &versionGlobalID,
    bool own, const QString &path, const QString &name, const QString &globalSpaceID)
{
    auto *event = new CEventVersionDeleted();
    auto *info = new CEventFileInfo();
    // A sender may leave the file record's path and name out: the database's are used.
    info->setFilePath(path);
    info->setFileName(name);
    event->setFileInfo(info);
    event->setSpaceID(file.spaceId);
    event->setGlobalSpaceID(globalSpaceID.isNull() ? QString::fromLatin1(file.globalSpaceId) : globalSpaceID);
    event->setGlobalID(versionGlobalID);
    // The creator type and the creator id change together: 6 with the test's own device id for the
    // user's deletion, 0 with the other device for a received one.
    event->setCreatorType(own ? 6 : 0);
    event->setGlobalCreatorID(QString::fromLatin1(own ? ArchiverTest::C_TEST_DEVICE_ID : cOtherDevice));
    QByteArray bytes;
    // The bytes are written before the event has its id, because the id comes from the insert that
    // stores them. The id is then set on the object alone.
    ASerializeFactory().writeToByteArray(event, bytes);
    unsigned int eventId = 0;
    // A failed insert leaves the event with id 0, which a test can check before it goes on.
    if (!m_Fix->db().api().insertEventIn(
            file.spaceId, bytes, eventId, 0, event->getGlobalCreatorID().toLatin1(), 1))
        eventId = 0;
    event->setEventID(eventId);
    return event;
}

// Returns the file rows followed by the version rows, each sorted by id so that two snapshots can
// be compared as plain lists. IFNULL makes a missing folder version read as 0. The event tables
// are not part of it, so tests check incoming and outgoing rows separately.
QStringList TstSyncVersionDelete::rowState() const
{
    return m_Fix->db().rows(QStringLiteral("SELECT ID, IFNULL(CurrentVersionInFSID, 0), Flags FROM tbl_file "
                                           "WHERE SpaceID = %1 ORDER BY ID")
                                .arg(m_Space))
        + m_Fix->db().rows(
            QStringLiteral("SELECT ID, Flags FROM tbl_version WHERE SpaceID = %1 ORDER BY ID").arg(m_Space));
}

// Tests bit 2 of the flags and ignores the others: flags 3 give 3 & 2 = 2 and count as deleted,
// flags 1 give 0 and do not.
bool TstSyncVersionDelete::versionDeleted(unsigned int versionId) const
{
    return m_Fix->db().count(QStringLiteral("SELECT Flags & 2 FROM tbl_version WHERE ID = %1").arg(versionId))
        != 0;
}

int TstSyncVersionDelete::outgoingRows() const
{
    return GuiTest::rows(m_Fix->db(), QStringLiteral("tbl_eventout"), m_Space).size();
}

// Gives -1 when the row is gone, so a check for a certain status fails for a missing row instead
// of passing by chance.
int TstSyncVersionDelete::eventInStatus(quint32 eventId) const
{
    const QStringList rows
        = m_Fix->db().rows(QStringLiteral("SELECT EventStatus FROM tbl_eventin WHERE ID = %1").arg(eventId));
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

void TstSyncVersionDelete::deletesAVersionNotInTheFolder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("mark");

    QTest::newRow("oldest of three") << 0 << false;
    QTest::newRow("middle of three") << 1 << false;
    // Versions whose id ends in "M" are not announced for deletion elsewhere.
    QTest::newRow("id ending in M") << 0 << true;
}

// Deletes a version that is neither current nor in the folder, so the change must stay within the
// archive, the version's row and the announcements.
void TstSyncVersionDelete::deletesAVersionNotInTheFolder()
{
    QFETCH(int, index);
    QFETCH(bool, mark);

    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("report.txt"), 3, file));
    QString versionId = QString::fromLatin1(file.versionGlobalIds.at(index));
    if (mark) {
        // The row and the blob must get the new name together: the archive folder is worked out
        // from the version id and the id itself is the blob's file name. With only one of them
        // renamed, the worker would look for a blob that is not there.
        const QString renamed = versionId + QStringLiteral("M");
        m_Fix->db().exec(QStringLiteral("UPDATE tbl_version SET GlobalID = '%1' WHERE ID = %2")
                             .arg(renamed)
                             .arg(file.versionIds.at(index)));
        const QString blob
            = CArchiveManager::getPathToFileInArchive(QString::fromLatin1(m_GlobalSpace), renamed, true, true)
            + renamed;
        QVERIFY(QFile::rename(file.blobs.at(index), blob));
        // The later checks go through file.blobs and versionId, so both have to follow the rename.
        // The event is built after this for the same reason, as it carries the id.
        file.blobs[index] = blob;
        versionId = renamed;
    }
    CEventVersionDeleted *event = deletion(file, versionId);
    // The id is copied before processing because the worker lets the event go; the pointer may not
    // be used after the call. The other tests keep to the same order.
    const quint32 eventId = event->getEventID();
    QVERIFY(eventId);

    QVERIFY(m_Worker->processDeleteVersionFinallyEvent(event));

    QVERIFY(!QFile::exists(file.blobs.at(index)));
    QVERIFY(versionDeleted(file.versionIds.at(index)));
    // The other versions must keep both blob and row. With index 1, for example, versions 0 and 2
    // are checked.
    for (int i = 0; i < 3; ++i) {
        if (i != index) {
            QVERIFY(QFile::exists(file.blobs.at(i)));
            QVERIFY(!versionDeleted(file.versionIds.at(i)));
        }
    }
    // The folder is left alone.
    QCOMPARE(readBytes(file.file), file.content);
    QVERIFY(!QFile::exists(file.marker));
    // Seeding leaves the newest version in the folder, and deleting an older one must not change
    // that record.
    QCOMPARE(currentVersionInFS(*m_Fix, file.fileId), file.versionIds.last());
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
    // The marked id still loses its blob and has its row flagged, as checked above; only the
    // announcement is left out.
    QCOMPARE(m_Recorder->announced, mark ? QStringList() : QStringList {versionId});
    // The history entry carries the file's path and name from the database.
    QCOMPARE(m_Recorder->history.size(), 1);
    QCOMPARE(m_Recorder->history.first().value(QStringLiteral("class")).toInt(), cClassVersionDeleted);
    QCOMPARE(m_Recorder->history.first().value(QStringLiteral("filePath")).toString(), file.path);
    QCOMPARE(m_Recorder->history.first().value(QStringLiteral("fileName")).toString(), file.name);
    QCOMPARE(m_Recorder->history.first().value(QStringLiteral("parentGlobalID")).toString(),
        QString::fromLatin1(file.globalId));
    QCOMPARE(m_Recorder->versionRefreshes, QStringList {file.path});
    QCOMPARE(outgoingRows(), 0);
    QVERIFY(m_Scans->scans.isEmpty());
}

void TstSyncVersionDelete::versionInTheFolderBecomesAPlaceholder_data()
{
    QTest::addColumn<bool>("onDisk");

    QTest::newRow("file on disk") << true;
    // A file already gone counts as deleted.
    QTest::newRow("file already gone") << false;
}

// With two versions, the older one is in the folder and the newer one is current. Deleting the
// older one is therefore allowed, yet the folder holds its content and has to give it up. Both
// data rows must end in the same state.
void TstSyncVersionDelete::versionInTheFolderBecomesAPlaceholder()
{
    QFETCH(bool, onDisk);

    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("older.txt"), 2, file, onDisk));
    // The newer current version has not been brought into the folder yet.
    putInFolder(file, 0);
    CEventVersionDeleted *event = deletion(file, QString::fromLatin1(file.versionGlobalIds.first()));
    const quint32 eventId = event->getEventID();

    QVERIFY(m_Worker->processDeleteVersionFinallyEvent(event));

    QVERIFY(!QFile::exists(file.file));
    QVERIFY(QFile::exists(file.marker));
    QCOMPARE(QFileInfo(file.marker).size(), qint64(0));
    // Modified as the current version was created.
    QCOMPARE(QFileInfo(file.marker).lastModified().toUTC(), versionTime());
    // The parked name is checked too, so that no copy of the removed content stays behind in the
    // folder.
    QVERIFY(!QFile::exists(file.parked));
    // 0 means that the folder holds no version of this file, which is what a placeholder stands
    // for.
    QCOMPARE(currentVersionInFS(*m_Fix, file.fileId), 0u);
    QVERIFY(!QFile::exists(file.blobs.first()));
    QVERIFY(QFile::exists(file.blobs.last()));
    QVERIFY(versionDeleted(file.versionIds.first()));
    QVERIFY(!versionDeleted(file.versionIds.last()));
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
    QCOMPARE(m_Recorder->announced.size(), 1);
    // consistency() describes the first mismatch it finds between disk and rows as text; an empty
    // string means there is none.
    QCOMPARE(consistency(*m_Fix, file), QString());
}

// The same setup as for the placeholder test, except for the file's own deleted flag. That flag
// alone must keep the worker from removing the file or leaving a placeholder, while the version
// and its blob still go.
void TstSyncVersionDelete::trashedFileLeavesTheFolderAlone()
{
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("trashed.txt"), 2, file));
    putInFolder(file, 0);
    // The bit is added with OR so that the file's other flags stay as seeded.
    m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET Flags = Flags | 2 WHERE ID = %1").arg(file.fileId));
    CEventVersionDeleted *event = deletion(file, QString::fromLatin1(file.versionGlobalIds.first()));

    QVERIFY(m_Worker->processDeleteVersionFinallyEvent(event));

    QCOMPARE(readBytes(file.file), file.content);
    QVERIFY(!QFile::exists(file.marker));
    QVERIFY(versionDeleted(file.versionIds.first()));
    QVERIFY(!QFile::exists(file.blobs.first()));
}

// Each row changes one sign of a local edit and leaves the other alone: a different size with the
// version's own time, or the same size with a time 5 seconds later. Either must be enough to keep
// the file.
void TstSyncVersionDelete::changedLocalFileIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("shiftSeconds");

    QTest::newRow("other size") << QByteArray("the user's newer and longer work") << qint64(0);
    QTest::newRow("same size, later time") << QByteArray() << qint64(5);
}

void TstSyncVersionDelete::changedLocalFileIsKept()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, shiftSeconds);

    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("edited.txt"), 2, file));
    putInFolder(file, 0);
    // Empty content in the data row stands for as many x characters as the seeded content has
    // bytes, so the bytes differ while the size does not.
    const QByteArray local = content.isEmpty() ? QByteArray(file.content.size(), 'x') : content;
    {
        // The inner scope closes the file before its time is set. Data still buffered would
        // otherwise be written afterwards and replace that time with the present one.
        QFile out(file.file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(local), qint64(local.size()));
    }
    QVERIFY(ArchiverTest::setModified(file.file, versionTime().addSecs(shiftSeconds)));
    CEventVersionDeleted *event = deletion(file, QString::fromLatin1(file.versionGlobalIds.first()));
    const quint32 eventId = event->getEventID();

    QVERIFY(m_Worker->processDeleteVersionFinallyEvent(event));

    // The local work stays as it is; no placeholder; a scan records it.
    QCOMPARE(readBytes(file.file), local);
    QVERIFY(!QFile::exists(file.marker));
    QVERIFY(!QFile::exists(file.parked));
    // One scan request for this space is expected, as the edited file is no longer the version its
    // row names.
    QCOMPARE(m_Scans->scans.size(), 1);
    QCOMPARE(m_Scans->scans.first().spaceId, m_Space);
    // The version itself is deleted all the same.
    QVERIFY(versionDeleted(file.versionIds.first()));
    QVERIFY(!QFile::exists(file.blobs.first()));
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
}

void TstSyncVersionDelete::refusedWithoutTouchingAnything_data()
{
    QTest::addColumn<QString>("versionId");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("globalSpace");

    // Empty version id: the file's current one; "" path and name: none given.
    QTest::newRow("current version") << QString() << QString() << QString() << QString();
    QTest::newRow("unknown version") << QStringLiteral("NOSUCHVERSION") << QString() << QString()
                                     << QString();
    QTest::newRow("version id climbing out")
        << QStringLiteral("../../../etc/passwd") << QString() << QString() << QString();
    QTest::newRow("version id with separator")
        << QStringLiteral("a/b") << QString() << QString() << QString();
    QTest::newRow("space id climbing out") << QString() << QString() << QString() << QStringLiteral("../..");
    QTest::newRow("path climbing out") << QString() << QStringLiteral("/../../") << QString() << QString();
    QTest::newRow("name climbing out")
        << QString() << QStringLiteral("/docs/") << QStringLiteral("..") << QString();
    QTest::newRow("reserved name at the root")
        << QString() << QStringLiteral("/") << QStringLiteral(".quorvex") << QString();
    QTest::newRow("space cookie at the root")
        << QString() << QString() << QStringLiteral(".quorvex.spacecookie") << QString();
}

// Each row must leave file rows, version rows, disk content, blobs and outgoing events as they
// were. The rows differ only in what happens to the incoming event: dropped, or kept to wait.
void TstSyncVersionDelete::refusedWithoutTouchingAnything()
{
    QFETCH(QString, versionId);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, globalSpace);

    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("kept.txt"), 2, file));
    putInFolder(file, 0);
    // A hostile value is paired with a version that could otherwise be deleted, so that value is
    // the sole reason for the refusal. For the row with path "/../../" the event names the older
    // version in the folder; naming the current one would be refused anyway and prove nothing
    // about the path.
    const bool hostile = !versionId.isEmpty() || !path.isEmpty() || !name.isEmpty() || !globalSpace.isEmpty();
    // A hostile event aims at the version in the folder; the others at the current one.
    if (versionId.isEmpty())
        versionId
            = QString::fromLatin1(hostile ? file.versionGlobalIds.first() : file.versionGlobalIds.last());
    // Taken after putInFolder(), so that the test's own change to the row does not show up as a
    // difference.
    const QStringList before = rowState();
    CEventVersionDeleted *event = deletion(file, versionId, false, path, name, globalSpace);
    const quint32 eventId = event->getEventID();

    QVERIFY(!m_Worker->processDeleteVersionFinallyEvent(event));

    QCOMPARE(rowState(), before);
    QCOMPARE(readBytes(file.file), file.content);
    QVERIFY(!QFile::exists(file.marker));
    for (const QString &blob : qAsConst(file.blobs))
        QVERIFY(QFile::exists(blob));
    // Refused for good: the row goes, nothing is announced. A version not known yet may still
    // come: its deletion waits for it, its row kept.
    const bool waits = QByteArray(QTest::currentDataTag()) == "unknown version";
    // Compared in both directions: the unknown version must be waiting, and no other row may be.
    QCOMPARE(m_Queue->isWaitingForEarlier(eventId), waits);
    QCOMPARE(eventInRowExists(*m_Fix, eventId), waits);
    QVERIFY(m_Recorder->announced.isEmpty());
    QVERIFY(m_Recorder->history.isEmpty());
    QCOMPARE(outgoingRows(), 0);
}

// A second delivery returns false because there is nothing left to delete. It still gives a
// history entry and a version refresh, but no second announcement, and its incoming row goes.
void TstSyncVersionDelete::alreadyDeletedVersion()
{
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("twice.txt"), 2, file));
    QVERIFY(m_Worker->processDeleteVersionFinallyEvent(
        deletion(file, QString::fromLatin1(file.versionGlobalIds.first()))));
    // The recordings of the first delivery are cleared so that the counts below belong to the
    // second one alone.
    m_Recorder->history.clear();
    m_Recorder->announced.clear();
    m_Recorder->versionRefreshes.clear();
    const QStringList before = rowState();

    CEventVersionDeleted *event = deletion(file, QString::fromLatin1(file.versionGlobalIds.first()));
    const quint32 eventId = event->getEventID();
    QVERIFY(!m_Worker->processDeleteVersionFinallyEvent(event));

    QCOMPARE(rowState(), before);
    QCOMPARE(m_Recorder->history.size(), 1);
    QCOMPARE(m_Recorder->versionRefreshes, QStringList {file.path});
    QVERIFY(m_Recorder->announced.isEmpty());
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
}

// After the swap the file's path still opens the same bytes, now through the link. Size and time
// alone could not tell the difference, so the refusal has to come from where the folder leads.
void TstSyncVersionDelete::linkedFolderCannotLeadOutside()
{
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("linked.txt"), 2, file));
    putInFolder(file, 0);
    // The file's folder is made a link to a folder outside the space holding a file of that name.
    const QString outside = m_Fix->tempPath(QStringLiteral("outside%1").arg(m_Counter));
    QVERIFY(QDir().mkpath(outside));
    const QString folder = QFileInfo(file.file).absolutePath();
    // The file is moved out first, since removing the folder would delete it. The folder has to be
    // gone before the link is made, because QFile::link() does not replace an existing entry.
    QVERIFY(QFile::rename(file.file, outside + QStringLiteral("/") + file.name));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QFile::link(outside, folder));
    const QStringList before = rowState();
    CEventVersionDeleted *event = deletion(file, QString::fromLatin1(file.versionGlobalIds.first()));
    const quint32 eventId = event->getEventID();

    QVERIFY(!m_Worker->processDeleteVersionFinallyEvent(event));

    QCOMPARE(readBytes(outside + QStringLiteral("/") + file.name), file.content);
    // Hidden files are listed as well, so a placeholder or parked file written through the link
    // would raise the count above 1.
    QCOMPARE(QDir(outside).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(rowState(), before);
    QVERIFY(QFile::exists(file.blobs.first()));
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
}

void TstSyncVersionDelete::folderMissingOnDisk_data()
{
    QTest::addColumn<bool>("own");

    QTest::newRow("received: delayed") << false;
    QTest::newRow("own: dropped after a version refresh") << true;
}

// Only the folder on disk is missing; rows and blobs are complete. Received and own deletions are
// both refused and ask for a scan marked as following a failure, but they part over the incoming
// row: kept for the received one, deleted for the own one.
void TstSyncVersionDelete::folderMissingOnDisk()
{
    QFETCH(bool, own);

    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("away.txt"), 2, file));
    QVERIFY(QDir(QFileInfo(file.file).absolutePath()).removeRecursively());
    const QStringList before = rowState();
    CEventVersionDeleted *event = deletion(file, QString::fromLatin1(file.versionGlobalIds.first()), own);
    const quint32 eventId = event->getEventID();

    if (own)
        QVERIFY(!m_Worker->processGuiDeleteVersionFinallyEvent(event));
    else
        QVERIFY(!m_Worker->processDeleteVersionFinallyEvent(event));

    QCOMPARE(rowState(), before);
    QVERIFY(QFile::exists(file.blobs.first()));
    QCOMPARE(m_Scans->scans.size(), 1);
    QVERIFY(m_Scans->scans.first().afterFailure);
    if (own) {
        QVERIFY(!eventInRowExists(*m_Fix, eventId));
        QCOMPARE(m_Recorder->versionRefreshes, QStringList {file.path});
    } else {
        // Delayed (6) or, under the stop-on-failure setting, skipped (7): the row stays either way.
        QVERIFY(eventInStatus(eventId) == 6 || eventInStatus(eventId) == 7);
    }
    QCOMPARE(outgoingRows(), 0);
}

// Version 1000 gives two outgoing rows, the lifting of the space and then the deletion; version
// 1001 gives the deletion alone.
void TstSyncVersionDelete::ownDeletionIsRecorded_data()
{
    QTest::addColumn<unsigned int>("spaceVersion");
    QTest::addColumn<int>("outgoing");

    QTest::newRow("space version 1000: lifted first") << 1000u << 2;
    QTest::newRow("space version 1001") << 1001u << 1;
}

void TstSyncVersionDelete::ownDeletionIsRecorded()
{
    QFETCH(unsigned int, spaceVersion);
    QFETCH(int, outgoing);

    m_Fix->db().exec(QStringLiteral("UPDATE tbl_space SET SpaceVersion = %1 WHERE ID = %2")
                         .arg(spaceVersion)
                         .arg(m_Space));
    // The space row was changed directly in the database, so the loaded spaces have to be read
    // again before the worker acts on the new version.
    m_Fix->reloadSpaces();
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("mine.txt"), 2, file));
    const QString versionId = QString::fromLatin1(file.versionGlobalIds.first());
    CEventVersionDeleted *event = deletion(file, versionId, true);
    const quint32 eventId = event->getEventID();

    QVERIFY(m_Worker->processGuiDeleteVersionFinallyEvent(event));

    QVERIFY(versionDeleted(file.versionIds.first()));
    QVERIFY(!QFile::exists(file.blobs.first()));
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
    // An own deletion goes into no history of its own.
    QVERIFY(m_Recorder->history.isEmpty());
    QCOMPARE(m_Recorder->announced, QStringList {versionId});
    const QList<GuiTest::SRow> out = GuiTest::rows(m_Fix->db(), QStringLiteral("tbl_eventout"), m_Space);
    QCOMPARE(out.size(), outgoing);
    // The deletion is expected as the last row, which holds with and without a lifting event
    // before it.
    const QVariantMap stored = GuiTest::describeStored(out.last().event);
    QCOMPARE(stored.value(QStringLiteral("class")).toInt(), cClassVersionDeleted);
    // The event came in with creator type 6 and is stored for sending with 3, so it is not the
    // incoming event copied unchanged.
    QCOMPARE(stored.value(QStringLiteral("creatorType")).toInt(), 3);
    QCOMPARE(stored.value(QStringLiteral("globalID")).toString(), versionId);
    QCOMPARE(stored.value(QStringLiteral("filePath")).toString(), file.path);
    QCOMPARE(stored.value(QStringLiteral("fileName")).toString(), file.name);
    QCOMPARE(stored.value(QStringLiteral("parentGlobalID")).toString(), QString::fromLatin1(file.globalId));
    QCOMPARE(m_Recorder->sent.size(), outgoing);
    // The sent event carries the id of the stored row, which ties the two together as one event.
    QCOMPARE(m_Recorder->sent.last().value(QStringLiteral("eventID")).toUInt(), out.last().id);
}

// Names the current version, which may not be deleted. The outgoing table and the sent list must
// both stay empty, so that other devices are not told of a deletion that did not happen here.
void TstSyncVersionDelete::ownDeletionRefusedIsNotRecorded()
{
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("current.txt"), 2, file));
    const QStringList before = rowState();
    CEventVersionDeleted *event = deletion(file, QString::fromLatin1(file.versionGlobalIds.last()), true);
    const quint32 eventId = event->getEventID();

    QVERIFY(!m_Worker->processGuiDeleteVersionFinallyEvent(event));

    QCOMPARE(rowState(), before);
    QVERIFY(!eventInRowExists(*m_Fix, eventId));
    QCOMPARE(outgoingRows(), 0);
    QVERIFY(m_Recorder->sent.isEmpty());
}

void TstSyncVersionDelete::exitSweep()
{
    // One event of every outcome through the job loop's own pass: each ends exactly once (its row
    // deleted, or kept and the event let go), and nothing is left held.
    SPurgeFile applied;
    SPurgeFile current;
    SPurgeFile away;
    SPurgeFile own;
    QVERIFY(seed(QStringLiteral("s-applied.txt"), 2, applied));
    QVERIFY(seed(QStringLiteral("s-current.txt"), 2, current));
    QVERIFY(seed(QStringLiteral("s-own.txt"), 2, own));
    // This file gets a folder of its own because that folder is removed next; removing /docs/
    // would take the other three files with it.
    QVERIFY(seedFile(*m_Fix, m_Space, m_GlobalSpace, QStringLiteral("/gone/"), QStringLiteral("s-away.txt"),
        "SWEEPAWAY" + QByteArray::number(m_Counter), 2, away));
    QVERIFY(QDir(QFileInfo(away.file).absolutePath()).removeRecursively());

    // Holds the id beside the pointer, because the checks run after processEvent() has let the
    // event go.
    struct SCase
    {
        CEventVersionDeleted *event;
        quint32 id;
        bool rowKept;
    };
    QList<SCase> cases;
    auto add = [&](CEventVersionDeleted *event, bool rowKept) {
        cases << SCase {event, event->getEventID(), rowKept};
    };
    add(deletion(applied, QString::fromLatin1(applied.versionGlobalIds.first())), false);
    add(deletion(current, QString::fromLatin1(current.versionGlobalIds.last())), false);
    // Uses the same file as the case before: both are refusals, so neither may change it.
    add(deletion(current, QStringLiteral("../x")), false);
    add(deletion(own, QString::fromLatin1(own.versionGlobalIds.first()), true), false);
    // The one row expected to stay: a received deletion whose folder is missing is put off, not
    // dropped.
    add(deletion(away, QString::fromLatin1(away.versionGlobalIds.first())), true);

    for (const SCase &c : qAsConst(cases))
        m_Worker->processEvent(c.event);

    for (const SCase &c : qAsConst(cases))
        QCOMPARE(eventInRowExists(*m_Fix, c.id), c.rowKept);
    QVERIFY(versionDeleted(applied.versionIds.first()));
    QVERIFY(versionDeleted(own.versionIds.first()));
    QVERIFY(!versionDeleted(current.versionIds.last()));
    QVERIFY(!versionDeleted(away.versionIds.first()));
    // Compared while the worker is still open, so an event it kept after processing shows up here;
    // cleanup() compares again after closing it.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

// If processing ran 8 statements, numbers 0 to 7 would each fail once and the run with 8 would be
// the first in which no fault fires. The limit of 60 ends the loop if no run ever goes through,
// and the check for completed then fails.
void TstSyncVersionDelete::everyStatementMayFail()
{
    // Statement n fails, for n = 0, 1, ... until a run goes through. After every run the file is
    // either in the folder as recorded or a placeholder as recorded, no version claims a blob that
    // is gone, and the event was let go; a kept row's next delivery finishes the deletion.
    bool completed = false;
    int faults = 0;
    int retried = 0;
    for (int failing = 0; failing < 60 && !completed; ++failing) {
        SPurgeFile file;
        // Every run gets a new file, since the one before may be half processed or already
        // deleted.
        QVERIFY(seed(QStringLiteral("f%1.txt").arg(failing), 2, file));
        putInFolder(file, 0);
        const QString versionId = QString::fromLatin1(file.versionGlobalIds.first());
        // Counted before the event exists, so an event that is kept raises the count above this
        // value.
        const int live = IGuardedEmit::liveObjects();
        CEventVersionDeleted *event = deletion(file, versionId);
        const quint32 eventId = event->getEventID();
        // The fault is armed after seeding and after the event's row is written, so the count
        // starts with the worker's own statements. It is switched off straight after the call, or
        // the checks that follow could hit it.
        m_Calls = 0;
        m_Fired = false;
        m_Failing = failing;
        const bool result = m_Worker->processDeleteVersionFinallyEvent(event);
        m_Failing = -1;

        const QString problem = consistency(*m_Fix, file);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("statement %1: %2").arg(failing).arg(problem)));
        QVERIFY2(IGuardedEmit::liveObjects() <= live,
            qPrintable(QStringLiteral("statement %1: the event was kept").arg(failing)));
        // No fault fired, so this number lies past the last statement and the run must be a
        // complete success.
        if (!m_Fired) {
            QVERIFY(result);
            QVERIFY(versionDeleted(file.versionIds.first()));
            QVERIFY(!QFile::exists(file.blobs.first()));
            QVERIFY(!eventInRowExists(*m_Fix, eventId));
            completed = true;
        } else {
            ++faults;
            // False may not come with a version marked deleted while the row is kept. When only
            // the deletion of the row fails, the call therefore has to return true, and the block
            // below deals with that row.
            if (!result)
                QVERIFY(!versionDeleted(file.versionIds.first()) || !eventInRowExists(*m_Fix, eventId));
            if (eventInRowExists(*m_Fix, eventId)) {
                // Kept for a later try: the next delivery finishes the deletion (or, when only
                // the row's own deletion failed, finds it done and drops the row).
                const bool doneBefore = versionDeleted(file.versionIds.first());
                // A new event with an incoming row of its own; the first row stays until the end
                // of this run.
                CEventVersionDeleted *again = deletion(file, versionId);
                const quint32 againId = again->getEventID();
                // The call stands first so that it runs even if doneBefore is true. A version
                // already deleted makes it return false, as in alreadyDeletedVersion(), and
                // doneBefore allows for that.
                QVERIFY2(m_Worker->processDeleteVersionFinallyEvent(again) || doneBefore,
                    qPrintable(QStringLiteral("statement %1: the next delivery failed").arg(failing)));
                QCOMPARE(consistency(*m_Fix, file), QString());
                QVERIFY(versionDeleted(file.versionIds.first()));
                QCOMPARE(currentVersionInFS(*m_Fix, file.fileId), 0u);
                QVERIFY(!QFile::exists(file.blobs.first()));
                QVERIFY(!eventInRowExists(*m_Fix, againId));
                ++retried;
            }
        }
        // Removes the first delivery's row if it was kept, so that it cannot affect later runs.
        m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventId));
    }
    QVERIFY(completed);
    // Guards against a fault hook that does not fire: the first run would then go through at once
    // with 0 faults, and the loop would have tested nothing.
    QVERIFY(faults >= 3);
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// classes with Q_OBJECT are declared in this source file itself.
QTEST_GUILESS_MAIN(TstSyncVersionDelete)
#include "tst_syncversiondelete.moc"
