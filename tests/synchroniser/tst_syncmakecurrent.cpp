// A version made current again, or picked to resolve a conflict, is recorded as a new version that
// clones the chosen one. Received from another member it is recorded (or, known already, only
// numbered) and written into the space folder when its blob is at hand; made in this program's GUI
// it is recorded by local ids and the clone's content is put into the folder. A file changed here
// is never overwritten nor marked as holding the clone; a file the database does not know becomes
// a file creation with its own incoming row; hostile ids, places and linked folders touch nothing.
// Every event ends exactly once, and a failing statement leaves a state that the next delivery
// completes.
#include "FrameSupport.h"
#include "GuiSupport.h"
#include "MakeCurrentSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "EventsAndMessages/QVEvents.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QtTest>

#include <QScopeGuard>

#include <cerrno>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

using namespace ArchiverTest;
using namespace MakeCurrentTest;

namespace {

// The times rise in the order the tests use them: V1, V2, the time carried by the clone event,
// then the worker's clock. They are UTC with whole seconds, so a file's modification time read
// back from disk can be compared exactly with the value that was set.
const QDateTime cTime1 = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
const QDateTime cTime2 = QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10), Qt::UTC);
const QDateTime cTime3 = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
// The worker's clock is pinned to this moment, which makes time stamps written by the handlers
// predictable. It lies after the other three times; a file whose time is close to it counts as
// still being written, so move it only together with guiCommandWaitsForAFileBeingWritten.
const QDateTime cNow = QDateTime(QDate(2026, 4, 5), QTime(6, 7, 8), Qt::UTC);

// The text is reproducible, so tests can compare whole files byte for byte. The tag and the line
// count keep two contents apart in both bytes and size.
QByteArray content(const char *tag, int lines)
{
    QByteArray data;
    // Successive numbers are 0, 7919, then 15838 % 10007 = 5831. They do not repeat for i below
    // 10007, because 7919 and 10007 share no factor, so the lines of one content differ from each
    // other.
    for (int i = 0; i < lines; ++i)
        data += QByteArray(tag) + " line " + QByteArray::number(i * 7919 % 10007) + "\n";
    return data;
}

// A file that can't be opened yields the text "<missing>" rather than empty bytes, which keeps an
// absent file apart from an empty one. failedExchange compares against this exact text.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Both events, each received and from this program's GUI.
void addRoadRows()
{
    // The column names must match the QFETCH calls of the tests that use these rows, deletedFile
    // and linkedFolderNotFollowed; both fetch the two columns under the same names and as bool.
    QTest::addColumn<bool>("resolving");
    QTest::addColumn<bool>("gui");
    QTest::newRow("make-current received") << false << false;
    QTest::newRow("resolution received") << true << false;
    QTest::newRow("make-current of this program's GUI") << false << true;
    QTest::newRow("resolution of this program's GUI") << true << true;
}

} // namespace

// Every test follows one pattern: seed a file in the row's own space, build an event with
// cloneEvent, store its incoming row, hand it to a worker through apply, then compare database,
// folder tree and recorded signals. The database fixture lives for the whole run, while space,
// queue and ids are renewed for each data row. The handlers are called directly, except in the
// tests that go through the GUI road or the job loop.
class TstSyncMakeCurrent : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase and cleanupTestCase once, but init and cleanup around every data
    // row of every test, so each row gets a space and a queue of its own.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void nullEvent();
    void receivedForPresentFile_data();
    void receivedForPresentFile();
    void userEntryKept_data();
    void userEntryKept();
    void knownVersion_data();
    void knownVersion();
    void deletedFile_data();
    void deletedFile();
    void guiBranch_data();
    void guiBranch();
    void guiCommandWaitsForAFileBeingWritten_data();
    void guiCommandWaitsForAFileBeingWritten();
    void guiRoadRecordsTheNewVersion_data();
    void guiRoadRecordsTheNewVersion();
    void fileNotInDatabase_data();
    void fileNotInDatabase();
    void failedExchange_data();
    void failedExchange();
    void hostileEventRefused_data();
    void hostileEventRefused();
    void linkedFolderNotFollowed_data();
    void linkedFolderNotFollowed();
    void exitSweep();
    void faultSweep_data();
    void faultSweep();

private:
    // docs/<name> with V1 (content A, time 1) and V2 (content B, time 2, current and in the folder).
    // `tag` keeps the version ids of several files of one space apart: id(tag + "V1").
    bool seed(const QString &name, SSeededFile &file, bool v1Archived = true, bool onDisk = true,
        unsigned int fileFlags = 0, const QByteArray &tag = QByteArray(), int v2Number = 2);
    // The database is shared by all rows, so the counter goes into each id to keep rows apart. In
    // the fourth row id("TV1") gives "S4-TV1".
    QByteArray id(const QByteArray &tag) const { return "S" + QByteArray::number(m_Count) + "-" + tag; }
    // The worker gets a raw pointer to m_Queue, so it must be gone before cleanup destroys the
    // queue. The tests ensure this by holding the worker in a local variable. Calling this again
    // also replaces m_Recorder, and what the former recorder had collected is lost.
    std::unique_ptr<CMakeCurrentWorker> newWorker();
    // Hands the event over with one extra hold of the test's and checks that the handler let go of
    // exactly its own reference, or, for a success of this program's GUI (`gui`), kept it for its
    // caller (released here). With `keepHold` the test's hold stays for the test to release.
    bool apply(CMakeCurrentWorker &worker, CEventFileCreated *event, bool resolving, bool *result,
        quint32 *versionID = nullptr, bool gui = false, bool keepHold = false);
    // "VersionNo|Flags|Size" of a version, "" when missing; the file's "current|inFolder" as global
    // ids ("~" for a local version, "0" for none).
    QString versionRow(const QByteArray &globalId) const;
    QString fileState(const SSeededFile &file) const;
    int versionCount(const SSeededFile &file) const;
    // This folder lies beside the spaces and must be empty whenever a row ends. Whatever a test
    // puts here it has to remove itself.
    QString outside() const { return m_Fixture->tempPath(QStringLiteral("outside")); }

    // Declared first, so it is destroyed after the queue and the recorder even if the explicit
    // resets in cleanup and cleanupTestCase do not run.
    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CSynchronizer> m_Queue;
    std::unique_ptr<CRecorder> m_Recorder;
    quint32 m_Space = 0;
    QByteArray m_GlobalSpace;
    int m_Count = 0;
    // The number of live event objects at the start of the row. cleanup expects the same number
    // again, so an event leaked or released too often in any test shows up as a failure of that
    // row.
    int m_LiveObjects = 0;
};

void TstSyncMakeCurrent::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<CArchiverFixture>("syncmakecurrent");
    QVERIFY(m_Fixture->isValid());
    QVERIFY(QDir().mkpath(outside()));
}

void TstSyncMakeCurrent::init()
{
    // The baseline is taken before the queue and any recorder of this row exist. cleanup reads the
    // number again only once both are destroyed, which makes the two counts comparable.
    m_LiveObjects = IGuardedEmit::liveObjects();
    ++m_Count;
    m_GlobalSpace = "GSMC" + QByteArray::number(m_Count);
    // For the third row this makes the space "mc3" with the global id "GSMC3". The local id
    // returned is 0 on failure, which the next line catches.
    m_Space = SyncTest::addSpace(*m_Fixture, QStringLiteral("mc%1").arg(m_Count), m_GlobalSpace);
    QVERIFY(m_Space);
    QVERIFY(SyncTest::makeExchangeFolders(m_Fixture->spaceRoot(m_Space)));
    // A new queue per row starts without the event ids of earlier rows, so isEventIDKnown speaks
    // only about events of the running row.
    m_Queue = std::make_unique<CSynchronizer>(false);
}

void TstSyncMakeCurrent::cleanup()
{
    // Recorder and queue go first because the count below must be read without them. If that
    // comparison fails, the macro returns and the check of the outside folder is not reached for
    // this row.
    m_Recorder.reset();
    m_Queue.reset();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
    // Checked after each row, not only in the tests with hostile paths. A file left here also
    // makes the rows that follow fail, so look at the first failing row.
    QCOMPARE(FrameTest::tree(outside()), QStringList());
}

void TstSyncMakeCurrent::cleanupTestCase()
{
    m_Fixture.reset();
}

bool TstSyncMakeCurrent::seed(const QString &name, SSeededFile &file, bool v1Archived, bool onDisk,
    unsigned int fileFlags, const QByteArray &tag, int v2Number)
{
    // V1 is the version the events normally clone. It has 150 lines against the 40 of V2, so size
    // alone tells which of the two is in the folder.
    SVersionSeed v1;
    v1.globalId = id(tag + "V1");
    v1.number = 1;
    v1.archived = v1Archived;
    v1.content = content("first", 150);
    v1.created = cTime1;
    SVersionSeed v2;
    v2.globalId = id(tag + "V2");
    v2.number = v2Number;
    v2.content = content("second", 40);
    v2.created = cTime2;
    // The hash of the name goes into the file's global id, so two files in one space, such as
    // sweep.txt and gone.txt in exitSweep, get different ids. Seeding the same name twice in one
    // row would give the same id again.
    return seedFile(*m_Fixture, m_Space, m_GlobalSpace, QStringLiteral("/docs/"), name,
        id("F") + QByteArray::number(qHash(name)), {v1, v2}, file, onDisk, fileFlags);
}

std::unique_ptr<CMakeCurrentWorker> TstSyncMakeCurrent::newWorker()
{
    auto worker = std::make_unique<CMakeCurrentWorker>(*m_Fixture, m_Queue.get());
    // With a fixed clock the tests can expect cNow exactly in the events of this program's GUI,
    // and can place a file's time just before "now" without depending on the speed of the run.
    worker->setClock([] { return cNow; });
    m_Recorder = std::make_unique<CRecorder>(worker.get());
    return worker;
}

bool TstSyncMakeCurrent::apply(CMakeCurrentWorker &worker, CEventFileCreated *event, bool resolving,
    bool *result, quint32 *versionID, bool gui, bool keepHold)
{
    // Starts at 0, so a test that reads 0 back knows the handler reported no version. The caller's
    // own starting value is overwritten in any case when a pointer is given.
    quint32 out = 0;
    // Without this extra hold the event could be freed inside the handler, and reading its count
    // afterwards would touch freed memory. The count kept in `before` already includes the hold.
    event->onEmitting(1);
    const int before = event->getConnectionCount();
    // The downcasts are unchecked, so `resolving` must be the same value that was given to
    // cloneEvent for this event; otherwise the handler would work on an object of the other type.
    if (resolving)
        *result = worker.processCreateVersionResolvingConflict(
            static_cast<CEventVersionCreatedResolvingConflict *>(event), out);
    else
        *result = worker.processVersionMakeCurrent(static_cast<CEventVersionMakeCurrent *>(event), out);
    if (versionID)
        *versionID = out;
    // With a count of 2 before the call, a received event must come back with 1. A successful one
    // of this program's GUI must still have 2, and then both the caller's reference and the test's
    // hold are released here. A failed GUI event follows the same rule as a received one.
    const int after = event->getConnectionCount();
    const bool kept = gui && *result;
    if (kept)
        IGuardedEmit::deleteEvent(event);
    if (!keepHold)
        IGuardedEmit::deleteEvent(event);
    // Only the saved numbers are used, because the event may already be freed at this point. A
    // test that needs the event after this call must pass keepHold and release it itself.
    return after == (kept ? before : before - 1);
}

QString TstSyncMakeCurrent::versionRow(const QByteArray &globalId) const
{
    // No matching row leaves the list empty, and value(0) then gives an empty string instead of
    // failing. The space id in the condition limits the search to the space of the running row.
    return m_Fixture->db()
        .rows(QStringLiteral(
            "SELECT VersionNo, Flags, Size FROM tbl_version WHERE SpaceID = %1 AND GlobalID = '%2'")
                  .arg(m_Space)
                  .arg(QString::fromLatin1(globalId)))
        .value(0);
}

QString TstSyncMakeCurrent::fileState(const SSeededFile &file) const
{
    // The LEFT JOINs keep the file's row even when a version reference is NULL or dangling. A
    // missing version has no ID and gives '0'; an existing one without a global id gives '~'. A
    // local clone that is current while the folder still holds V2 therefore reads "~|S5-V2" in the
    // fifth row.
    return m_Fixture->db()
        .rows(QStringLiteral(
            "SELECT IFNULL(c.GlobalID, IF(c.ID IS NULL, '0', '~')), IFNULL(i.GlobalID, IF(i.ID IS "
            "NULL, '0', '~')) FROM tbl_file f LEFT JOIN tbl_version c ON c.ID = f.CurrentVersionID "
            "LEFT JOIN tbl_version i ON i.ID = f.CurrentVersionInFSID WHERE f.ID = %1")
                  .arg(file.fileId))
        .value(0);
}

int TstSyncMakeCurrent::versionCount(const SSeededFile &file) const
{
    // Local versions count as well. A seeded file starts with 2, so one recorded clone makes 3,
    // and a version recorded twice would show as 4.
    return int(m_Fixture->db().count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE FileID = %1").arg(file.fileId)));
}

void TstSyncMakeCurrent::userEntryKept_data()
{
    QTest::addColumn<bool>("resolving");
    QTest::addColumn<bool>("onlyPlaceholderRecorded");
    for (const bool resolving : {false, true}) {
        const char *what = resolving ? "resolution" : "make-current";
        QTest::addRow("%s, same-size same-second edit", what) << resolving << false;
        QTest::addRow("%s, file where only the placeholder is recorded", what) << resolving << true;
    }
}

// A received make-current or resolution never replaces the user's entry: an edit of the version in
// the folder (same size and second, other content) stays in place and nothing is recorded as
// written; a file where only the placeholder was recorded moves aside under a clash name and the
// clone is written. A scan is asked for either way.
void TstSyncMakeCurrent::userEntryKept()
{
    QFETCH(bool, resolving);
    QFETCH(bool, onlyPlaceholderRecorded);
    SSeededFile file;
    QVERIFY(seed(QStringLiteral("report.txt"), file));
    // The clone's blob is complete and at hand, so the user's entry in the folder is the one thing
    // that can keep the clone from being written.
    const QByteArray newId = id("NEW");
    QVERIFY(writeBlob(m_GlobalSpace, newId, file.key, file.contents.value(id("V1"))));
    // Only the first byte changes: the content of V2 starts with 's', which becomes 'x'. The size
    // stays equal, so a comparison by size can't notice the edit.
    QByteArray user = file.contents.value(id("V2"));
    user[0] = user[0] == 'x' ? 'y' : 'x';
    QVERIFY(TestSupport::writeFile(file.file(), user));
    // The edit gets the recorded second plus 300 ms, so a check that compares whole seconds takes
    // it for V2. The placeholder case gets cTime1 instead, which belongs to no version recorded as
    // being in the folder.
    QVERIFY(ArchiverTest::setModified(file.file(), onlyPlaceholderRecorded ? cTime1 : cTime2.addMSecs(300)));
    if (onlyPlaceholderRecorded)
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE ID = %1")
                .arg(file.fileId)));
    auto worker = newWorker();
    // The arguments after the file are the new version's id, the version it clones, the version it
    // follows, whether it is archived, and its time. Here NEW clones V1 and follows V2.
    CEventFileCreated *event = cloneEvent(resolving, file, newId, id("V1"), id("V2"), true, cTime3);
    QVERIFY(FrameTest::storeEventIn(*m_Fixture, event));

    bool result = false;
    QVERIFY(apply(*worker, event, resolving, &result));
    QVERIFY(result);
    // The files are collected by content, since the name under which the user's file is kept is
    // not fixed here. Hidden files are included, and only the docs folder itself is listed,
    // without subfolders.
    QStringList docs;
    for (QDirIterator it(file.root + QStringLiteral("docs"), QDir::Files | QDir::Hidden); it.hasNext();)
        docs << QString::fromLatin1(readBytes(it.next()).toHex());
    QVERIFY(docs.contains(QString::fromLatin1(user.toHex())));
    // With the placeholder the clone takes the name, and both references move to the new version.
    // With the edit the new version becomes current too, but the folder reference must stay on V2:
    // moving it would claim that the user's bytes are the clone.
    if (onlyPlaceholderRecorded) {
        QCOMPARE(readBytes(file.file()), file.contents.value(id("V1")));
        QCOMPARE(fileState(file), QStringLiteral("%1|%1").arg(QString::fromLatin1(newId)));
    } else {
        QCOMPARE(readBytes(file.file()), user);
        QCOMPARE(fileState(file),
            QStringLiteral("%1|%2").arg(QString::fromLatin1(newId), QString::fromLatin1(id("V2"))));
    }
    QVERIFY(!m_Recorder->scans.isEmpty());
}

void TstSyncMakeCurrent::nullEvent()
{
    auto worker = newWorker();
    // An arbitrary value other than 0 shows that a null event leaves the output untouched. apply
    // can't be used in this test, because it dereferences the event.
    quint32 versionID = 7;
    QVERIFY(!worker->processVersionMakeCurrent(nullptr, versionID));
    QVERIFY(!worker->processCreateVersionResolvingConflict(nullptr, versionID));
    QCOMPARE(versionID, quint32(7));
    QVERIFY(m_Recorder->history.isEmpty());
}

void TstSyncMakeCurrent::receivedForPresentFile_data()
{
    QTest::addColumn<bool>("resolving");
    QTest::addColumn<bool>("archived");
    QTest::addColumn<bool>("longName");
    QTest::addColumn<bool>("written");
    // The current version is a local one not yet synchronised: it stays current.
    QTest::addColumn<bool>("pending");
    // Only the first case of each event writes to the folder. In the other three the version is
    // recorded, but for a different reason each time the file on disk has to stay as it is.
    for (const bool resolving : {false, true}) {
        const char *what = resolving ? "resolution" : "make-current";
        QTest::addRow("%s, archived: written", what) << resolving << true << false << true << false;
        QTest::addRow("%s, not archived: database only", what)
            << resolving << false << false << false << false;
        QTest::addRow("%s, name too long: database only", what)
            << resolving << true << true << false << false;
        QTest::addRow("%s, unsynchronised local version stays current", what)
            << resolving << true << false << false << true;
    }
}

void TstSyncMakeCurrent::receivedForPresentFile()
{
    QFETCH(bool, resolving);
    QFETCH(bool, archived);
    QFETCH(bool, longName);
    QFETCH(bool, written);
    QFETCH(bool, pending);
    SSeededFile file;
    // A name of 300 characters exceeds the 255 bytes Linux file systems commonly allow, so this
    // file exists only in the database and is seeded without a disk copy. A negative version
    // number marks V2 as a local version not yet synchronised, although it carries a global id
    // here so that fileState can name it.
    QVERIFY(seed(longName ? QString(300, QLatin1Char('n')) : QStringLiteral("report.txt"), file, true,
        !longName, 0, QByteArray(), pending ? -2 : 2));
    const QByteArray newId = id("NEW");
    // The clone's content, as the member that made it uploaded it.
    if (archived)
        QVERIFY(writeBlob(m_GlobalSpace, newId, file.key, file.contents.value(id("V1"))));
    // Taken after all preparations and before the worker exists, so any difference later comes
    // from the handler.
    const QStringList treeBefore = FrameTest::tree(file.root);
    auto worker = newWorker();
    CEventFileCreated *event = cloneEvent(resolving, file, newId, id("V1"), id("V2"), archived, cTime3);
    const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
    QVERIFY(eventID);

    bool result = false;
    quint32 versionID = 0;
    QVERIFY(apply(*worker, event, resolving, &result, &versionID));
    QVERIFY(result);
    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), -1);
    // The flags are put together from 8 for archived and 4 for compressed: an archived clone of a
    // compressed V1 has 12, one that is neither has 0. The number is 3 in the pending case too,
    // where V2 has -2. The size is that of V1's plain content.
    QCOMPARE(versionRow(newId),
        QStringLiteral("3|%1|%2")
            .arg((archived ? 8 : 0) | (file.compressed.value(id("V1")) ? 4 : 0))
            .arg(file.contents.value(id("V1")).size()));
    QCOMPARE(versionID,
        quint32(m_Fixture->db().count(QStringLiteral("SELECT ID FROM tbl_version WHERE GlobalID = '%1'")
                                          .arg(QString::fromLatin1(newId)))));
    // When written, both halves name the new version. For a clone that is not archived or has too
    // long a name only the first half does, and in the pending case both halves stay on V2.
    QCOMPARE(fileState(file),
        QStringLiteral("%1|%2").arg(QString::fromLatin1(pending ? id("V2") : newId),
            QString::fromLatin1(written ? newId : id("V2"))));
    // The file must carry the time of the event and not the time of writing, or a later comparison
    // with the recorded version would see a change. Both exchange folders must end empty, so no
    // temporary file is left behind.
    if (written) {
        QCOMPARE(readBytes(file.file()), file.contents.value(id("V1")));
        QCOMPARE(QFileInfo(file.file()).lastModified().toUTC(), cTime3);
        QVERIFY(FrameTest::tree(file.root + QStringLiteral(".quorvex/.xchgIn")).isEmpty());
        QVERIFY(FrameTest::tree(file.root + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    } else {
        QCOMPARE(FrameTest::tree(file.root), treeBefore);
    }
    QCOMPARE(m_Recorder->versionRefreshes, QStringList {QStringLiteral("/docs/")});
    QList<int> history;
    if (resolving) {
        history << C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT;
        // This depends on `archived` and not on `written`: the row with the name too long expects
        // the download entry as well, although nothing reaches the folder. A make-current leaves
        // the history empty.
        if (archived && !pending)
            history << C_EVENTTYPE_BLOB_DOWNLOADED;
    }
    QCOMPARE(m_Recorder->history, history);
}

void TstSyncMakeCurrent::knownVersion_data()
{
    QTest::addColumn<bool>("resolving");
    QTest::addColumn<bool>("ownDevice");
    QTest::addColumn<bool>("inFolder");
    QTest::addColumn<bool>("written");
    for (const bool resolving : {false, true}) {
        const char *what = resolving ? "resolution" : "make-current";
        QTest::addRow("%s, another member's known version in the folder", what)
            << resolving << false << true << false;
        QTest::addRow("%s, this device's version comes back", what) << resolving << true << true << false;
        QTest::addRow("%s, recorded before a failure, content written now", what)
            << resolving << false << false << true;
    }
}

void TstSyncMakeCurrent::knownVersion()
{
    QFETCH(bool, resolving);
    QFETCH(bool, ownDevice);
    QFETCH(bool, inFolder);
    QFETCH(bool, written);
    SSeededFile file;
    QVERIFY(seed(QStringLiteral("known.txt"), file));
    // V2 is the version the event names; when it is not in the folder, V1 is.
    if (!inFolder) {
        // Record and disk are both set back to V1, time included. If only one of them changed, the
        // file would look edited by the user and the handler would have to leave it alone.
        QVERIFY(
            m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE ID = %2")
                                     .arg(file.versionIds.value(id("V1")))
                                     .arg(file.fileId)));
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs"), file.name, file.contents.value(id("V1")), cTime1));
    }
    auto worker = newWorker();
    // The event names V2, which the database already has, as its new version, with V1 as the
    // cloned and the preceding one. This is the situation after a repeated delivery or when this
    // device's own version returns.
    CEventFileCreated *event = cloneEvent(resolving, file, id("V2"), id("V1"), id("V1"), true, cTime2);
    // The known version's own content.
    event->getFileInfo()->setFileSize(file.contents.value(id("V2")).size());
    if (ownDevice)
        event->setGlobalCreatorID(QString::fromLatin1(C_TEST_DEVICE_ID));
    const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
    const QStringList treeBefore = FrameTest::tree(file.root);
    bool result = false;
    quint32 versionID = 0;
    QVERIFY(apply(*worker, event, resolving, &result, &versionID));
    QVERIFY(result);
    // The handler must report the local id of the existing row. The count of 2 proves that it
    // found V2 by its global id and did not insert it a second time.
    QCOMPARE(versionID, file.versionIds.value(id("V2")));
    QCOMPARE(versionCount(file), 2);
    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(fileState(file),
        QStringLiteral("%1|%2").arg(
            QString::fromLatin1(id("V2")), QString::fromLatin1(inFolder || written ? id("V2") : id("V1"))));
    if (written)
        QCOMPARE(readBytes(file.file()), file.contents.value(id("V2")));
    else
        QCOMPARE(FrameTest::tree(file.root), treeBefore);
}

void TstSyncMakeCurrent::deletedFile_data()
{
    addRoadRows();
}

void TstSyncMakeCurrent::deletedFile()
{
    QFETCH(bool, resolving);
    QFETCH(bool, gui);
    SSeededFile file;
    // The file is seeded with file flags 2 and without a disk copy. The clone is still recorded as
    // a third version, but the folder tree must not change, so the file does not reappear.
    QVERIFY(seed(QStringLiteral("trashed.txt"), file, true, false, 2));
    const QStringList treeBefore = FrameTest::tree(file.root);
    auto worker = newWorker();
    CEventFileCreated *event = cloneEvent(resolving, file, id("NEW"), id("V1"), id("V2"), true, cTime3, gui);
    const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
    bool result = false;
    quint32 versionID = 0;
    // The last argument is `gui` again: in those rows the event is read after the call and needs
    // the test's hold, while in the received rows apply releases it.
    QVERIFY(apply(*worker, event, resolving, &result, &versionID, gui, gui));
    QVERIFY(result);
    QVERIFY(versionID);
    QCOMPARE(versionCount(file), 3);
    QCOMPARE(FrameTest::tree(file.root), treeBefore);
    QVERIFY(m_Recorder->versionRefreshes.isEmpty());
    QCOMPARE(m_Recorder->history,
        resolving && !gui ? QList<int> {C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT} : QList<int>());
    // The GUI's own row goes once its outgoing row is written.
    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), gui ? 1 : -1);
    if (gui) {
        // The handler completes the GUI's event in place, with the worker's time and the
        // fingerprint of the cloned version. The caller relies on these values when it passes the
        // event on.
        QCOMPARE(event->getEventTimeStamp(), cNow);
        QCOMPARE(event->getFileInfo()->getFingerPrint(), file.fingerprints.value(id("V1")));
        IGuardedEmit::deleteEvent(event);
    }
}

void TstSyncMakeCurrent::guiBranch_data()
{
    QTest::addColumn<bool>("resolving");
    // "exchange", "in folder", "not archived", "changed", "changed in folder"
    QTest::addColumn<QString>("scenario");
    for (const bool resolving : {false, true}) {
        const char *what = resolving ? "resolution" : "make-current";
        for (const char *scenario : {"exchange", "in folder", "not archived", "changed", "changed in folder"})
            QTest::addRow("%s, %s", what, scenario) << resolving << QString::fromLatin1(scenario);
    }
}

void TstSyncMakeCurrent::guiBranch()
{
    QFETCH(bool, resolving);
    QFETCH(QString, scenario);
    // The flags are read from the scenario's text, so the wording matters. "changed in folder"
    // sets both alreadyInFolder and changed, "in folder" only the first, "changed" only the
    // second, and "exchange" none.
    const bool notArchived = scenario == QLatin1String("not archived");
    const bool alreadyInFolder = scenario.endsWith(QLatin1String("in folder"));
    const bool changed = scenario.startsWith(QLatin1String("changed"));
    SSeededFile file;
    QVERIFY(seed(QStringLiteral("mine.txt"), file, !notArchived));
    if (alreadyInFolder) {
        // The folder holds the clone already.
        QVERIFY(
            m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE ID = %2")
                                     .arg(file.versionIds.value(id("V1")))
                                     .arg(file.fileId)));
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs"), file.name, file.contents.value(id("V1")), cTime1));
    }
    QByteArray local = readBytes(file.file());
    // Both content and time differ from any recorded version. One day after cTime3 is still a
    // month before cNow, so the file counts as changed but not as being written at the moment.
    if (changed) {
        local = "saved here meanwhile";
        QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), file.name, local, cTime3.addDays(1)));
    }
    const QStringList treeBefore = FrameTest::tree(file.root);
    // Whatever takes the file from its name, however briefly, is reported as its removal.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // QVERIFY and QCOMPARE return from the function on failure, so the descriptor is closed by a
    // guard and not at the end of the test.
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // The watch is placed on the parent folder, because a rename away from the name is reported
    // there. It starts after the preparations, whose own writes would otherwise appear among the
    // events.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(QFileInfo(file.file()).absolutePath()).constData(),
                IN_MOVED_FROM | IN_DELETE)
        >= 0);

    auto worker = newWorker();
    // The id of the new version is empty: a version made on this device has no global id yet and
    // is referred to by its local id.
    CEventFileCreated *event
        = cloneEvent(resolving, file, QByteArray(), id("V1"), id("V2"), true, cTime3, true);
    const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
    bool result = false;
    quint32 versionID = 0;
    QVERIFY(apply(*worker, event, resolving, &result, &versionID, true, true));
    QVERIFY(result);

    // The new version: a local one, current, with the clone's fingerprint.
    const QString newRow
        = m_Fixture->db()
              .rows(QStringLiteral("SELECT VersionNo, IFNULL(GlobalID, '') FROM tbl_version WHERE ID = %1")
                        .arg(versionID))
              .value(0);
    // The new version continues after 1 and 2, but with a negative number and an empty global id,
    // which is how a version that is not synchronised yet is stored.
    QCOMPARE(newRow, QStringLiteral("-3|"));
    QCOMPARE(event->getEventTimeStamp(), cNow);
    QCOMPARE(event->getFileInfo()->getFingerPrint(), file.fingerprints.value(id("V1")));
    // The previous version's local id is checked for make-current only; for a resolution the cast
    // would be to the wrong type.
    if (!resolving)
        QCOMPARE(static_cast<CEventVersionMakeCurrent *>(event)->getPrevVersionLocalID(),
            file.versionIds.value(id("V2")));
    // The row is still there after a success, because this handler covers only the first half of
    // the GUI road. guiRoadRecordsTheNewVersion checks that the full road removes it.
    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(m_Recorder->history.isEmpty());
    QVERIFY(m_Recorder->versionRefreshes.isEmpty());

    // The clone reaches the folder only if its content is archived and the user has not touched
    // the file. "exchange" and "in folder" thus give "~|~", "not archived" and "changed" give "~|"
    // with V2, and "changed in folder" gives "~|" with V1.
    const bool cloneInFolder = !notArchived && !changed;
    const QString inFolderBefore = QString::fromLatin1(alreadyInFolder ? id("V1") : id("V2"));
    QCOMPARE(
        fileState(file), QStringLiteral("~|%1").arg(cloneInFolder ? QStringLiteral("~") : inFolderBefore));
    if (cloneInFolder) {
        QCOMPARE(readBytes(file.file()), file.contents.value(id("V1")));
        QCOMPARE(QFileInfo(file.file()).lastModified().toUTC(), cTime3);
    } else {
        QCOMPARE(FrameTest::tree(file.root), treeBefore);
        QCOMPARE(readBytes(file.file()), local);
    }
    // A scan is requested just for the changed file, so that the user's content is picked up as a
    // version of its own.
    QCOMPARE(m_Recorder->scans.size(), changed ? 1 : 0);
    QVERIFY(FrameTest::tree(file.root + QStringLiteral(".quorvex/.xchgIn")).isEmpty());
    QVERIFY(FrameTest::tree(file.root + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    IGuardedEmit::deleteEvent(event);
    if (alreadyInFolder && !changed) {
        // Its time is set where it stands.
        alignas(struct inotify_event) char buffer[4096];
        // The descriptor is non-blocking, so an empty event queue gives -1 with EAGAIN instead of
        // waiting. Moving the file away and back would have queued IN_MOVED_FROM; setting its time
        // in place raises neither of the two watched events.
        const ssize_t got = ::read(watch, buffer, sizeof(buffer));
        QVERIFY2(got < 0 && errno == EAGAIN, "the file left its name to be stamped");
    }
}

void TstSyncMakeCurrent::guiCommandWaitsForAFileBeingWritten_data()
{
    QTest::addColumn<bool>("resolving");
    QTest::newRow("make-current") << false;
    QTest::newRow("resolution") << true;
}

// The user's command on a file saved a moment ago waits: nothing is recorded, the folder keeps the
// file, and the command's row stays for its next delivery (asked for in this run); once the file
// has settled, the command makes the new version and writes the clone.
void TstSyncMakeCurrent::guiCommandWaitsForAFileBeingWritten()
{
    QFETCH(bool, resolving);
    SSeededFile file;
    QVERIFY(seed(QStringLiteral("busy.txt"), file));
    const QByteArray saved = file.contents.value(id("V2"));
    // The bytes are those of V2, so the file is not edited in content. Its time, one second before
    // the worker's clock, is the only reason for the command to wait.
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), file.name, saved, cNow.addSecs(-1)));
    const int versionsBefore = versionCount(file);
    const QString stateBefore = fileState(file);
    // The spy has to exist before the event is handled, or a request raised early would be missed.
    QSignalSpy feeds(m_Queue.get(), &CSynchronizer::doFeedStoredEventsAgain);

    auto worker = newWorker();
    CEventFileCreated *event
        = cloneEvent(resolving, file, QByteArray(), id("V1"), id("V2"), true, cTime3, true);
    const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
    QVERIFY(eventID);
    bool result = true;
    // The command does not succeed, so the handler must let go of its reference although `gui` is
    // set. The hold that is kept here is released right after the result is checked.
    QVERIFY(apply(*worker, event, resolving, &result, nullptr, true, true));
    QVERIFY(!result);
    IGuardedEmit::deleteEvent(event);
    QCOMPARE(versionCount(file), versionsBefore);
    QCOMPARE(fileState(file), stateBefore);
    QCOMPARE(readBytes(file.file()), saved);
    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), 1);
    // The queue must forget the id while the row stays stored. If it still knew the id, the stored
    // row could be taken for one already in work and would not be delivered again.
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    // wait runs an event loop and succeeds only for a signal raised while it waits, so the renewed
    // delivery is requested with a delay and not from within the handler. The 60 seconds are an
    // upper limit, not the expected time.
    QVERIFY(feeds.wait(60000));
    QCOMPARE(feeds.at(0).at(0).toUInt(), m_Space);

    // Settled (its time a while back): the next delivery is applied.
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), file.name, saved, cTime2));
    // The first event object is freed by now, so the second delivery uses a new one. Giving it the
    // id of the stored row makes it the same command for the database.
    CEventFileCreated *again
        = cloneEvent(resolving, file, QByteArray(), id("V1"), id("V2"), true, cTime3, true);
    again->setEventID(eventID);
    quint32 versionID = 0;
    QVERIFY(apply(*worker, again, resolving, &result, &versionID, true, true));
    QVERIFY(result);
    IGuardedEmit::deleteEvent(again);
    // Exactly one version more than at the start: the delivery that waited left no half-made
    // version which the second one would have doubled.
    QCOMPARE(versionCount(file), versionsBefore + 1);
    QCOMPARE(fileState(file), QStringLiteral("~|~"));
    QCOMPARE(readBytes(file.file()), file.contents.value(id("V1")));
}

void TstSyncMakeCurrent::guiRoadRecordsTheNewVersion_data()
{
    QTest::addColumn<bool>("resolving");
    QTest::newRow("make-current") << false;
    QTest::newRow("resolution") << true;
}

// The user's own action through its whole road: applied here, then recorded for the other devices
// as a copy of creator type 3 that names the version it made.
void TstSyncMakeCurrent::guiRoadRecordsTheNewVersion()
{
    QFETCH(bool, resolving);
    SSeededFile file;
    QVERIFY(seed(QStringLiteral("recorded.txt"), file, true));
    auto worker = newWorker();
    CEventFileCreated *event
        = cloneEvent(resolving, file, QByteArray(), id("V1"), id("V2"), true, cTime3, true);
    const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
    QVERIFY(eventID);

    // apply is not used because these two methods run the whole road, including the outgoing row,
    // and take care of the event themselves. The event must not be touched afterwards; whether it
    // was released is seen from the object count in cleanup.
    const bool recorded = resolving
        ? worker->processGuiCreateVersionResolvingConflict(
            static_cast<CEventVersionCreatedResolvingConflict *>(event))
        : worker->processGuiVersionMakeCurrent(static_cast<CEventVersionMakeCurrent *>(event));
    QVERIFY(recorded);

    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), -1);
    // A negative number picks out the version made by this command, since the seeded ones have 1
    // and 2. Its local id is compared below with the one stored in the outgoing event.
    const QStringList made = m_Fixture->db().rows(
        QStringLiteral("SELECT ID FROM tbl_version WHERE FileID = %1 AND VersionNo < 0").arg(file.fileId));
    QCOMPARE(made.size(), 1);
    const QList<GuiTest::SRow> out = GuiTest::rows(m_Fixture->db(), QStringLiteral("tbl_eventout"), m_Space);
    QCOMPARE(out.size(), 1);
    const QVariantMap stored = GuiTest::describeStored(out.first().event);
    QCOMPARE(stored.value(QStringLiteral("class")).toInt(),
        resolving ? C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT : C_EVENTTYPE_MAKE_VERSION_CURRENT);
    QCOMPARE(stored.value(QStringLiteral("creatorType")).toInt(), 3);
    QCOMPARE(stored.value(QStringLiteral("localID")).toUInt(), made.first().toUInt());
    QCOMPARE(readBytes(file.file()), file.contents.value(id("V1")));
}

void TstSyncMakeCurrent::fileNotInDatabase_data()
{
    QTest::addColumn<bool>("resolving");
    QTest::addColumn<int>("syncState");
    QTest::addColumn<bool>("ownDevice");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("started");
    for (const bool resolving : {false, true}) {
        const char *what = resolving ? "resolution" : "make-current";
        QTest::addRow("%s, another member", what) << resolving << 0 << false << 0 << true;
        QTest::addRow("%s, this device", what) << resolving << 0 << true << 0 << false;
        QTest::addRow("%s, this device, space silent", what) << resolving << 1 << true << 2 << true;
    }
}

void TstSyncMakeCurrent::fileNotInDatabase()
{
    QFETCH(bool, resolving);
    QFETCH(int, syncState);
    QFETCH(bool, ownDevice);
    QFETCH(int, flags);
    QFETCH(bool, started);
    // The status is changed in the database first and the spaces are reloaded after it, so what is
    // reloaded carries the new status.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_space SET SyncStatus = %1 WHERE ID = %2").arg(syncState).arg(m_Space)));
    m_Fixture->reloadSpaces();
    // The structure is filled by hand and not by seed, so no file with this global id exists in
    // the database and the handler can't find one.
    SSeededFile file;
    file.spaceId = m_Space;
    file.globalSpaceId = m_GlobalSpace;
    file.root = m_Fixture->spaceRoot(m_Space);
    file.path = QStringLiteral("/docs/");
    file.name = QStringLiteral("unknown.txt");
    file.globalId = id("UNKNOWN");
    auto worker = newWorker();
    CEventFileCreated *event = cloneEvent(resolving, file, id("NEW"), id("V1"), id("V2"), true, cTime3);
    if (ownDevice)
        event->setGlobalCreatorID(QString::fromLatin1(C_TEST_DEVICE_ID));
    const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
    bool result = false;
    quint32 versionID = 5;
    QVERIFY(apply(*worker, event, resolving, &result, &versionID));
    QVERIFY(result);
    // There is no file to attach a version to, so no version id is reported, yet the event counts
    // as handled: its work has moved to the file creation checked below.
    QCOMPARE(versionID, quint32(0));
    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(worker->created.size(), 1);
    const CMakeCurrentWorker::SCreated &created = worker->created.first();
    // The file creation must have a row with an id of its own. Reusing the row of the original
    // event would lose the creation when that row is removed.
    QVERIFY(created.eventID && created.eventID != eventID);
    QCOMPARE(created.row, QStringLiteral("1|%1").arg(flags));
    // The creation takes over the new version's id, the file's id and the archived mark, which is
    // what is needed to record the file with the clone as its version.
    QCOMPARE(created.globalID, QString::fromLatin1(id("NEW")));
    QCOMPARE(created.relatedFileGlobalID, QString::fromLatin1(id("UNKNOWN")));
    QVERIFY(created.archived);
    // For an event of this device the creation is not announced as started, unless the space has
    // SyncStatus 1; that same row also expects flags 2. An event of another member is always
    // announced here.
    QCOMPARE(m_Recorder->started.contains(C_EVENTTYPE_FIRST_FILE_CREATED), started);
    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, created.eventID), -1);
}

void TstSyncMakeCurrent::failedExchange_data()
{
    QTest::addColumn<bool>("resolving");
    QTest::addColumn<int>("blob");
    QTest::addColumn<bool>("folderMissing");
    // Status of the incoming row after the run.
    QTest::addColumn<int>("status");
    for (const bool resolving : {false, true}) {
        const char *what = resolving ? "resolution" : "make-current";
        // The blob is asked for again; its finished download writes the content.
        QTest::addRow("%s, blob missing: done", what) << resolving << int(eBlobMissing) << false << -1;
        QTest::addRow("%s, blob cut at a block boundary: done", what)
            << resolving << int(eBlobCutAtBlockBoundary) << false << -1;
        QTest::addRow("%s, blob of other content: done", what)
            << resolving << int(eBlobOtherContent) << false << -1;
        QTest::addRow("%s, folder gone: waits for its blob", what)
            << resolving << int(eBlobWhole) << true << 5;
    }
}

void TstSyncMakeCurrent::failedExchange()
{
    QFETCH(bool, resolving);
    QFETCH(int, blob);
    QFETCH(bool, folderMissing);
    QFETCH(int, status);
    SSeededFile file;
    QVERIFY(seed(QStringLiteral("broken.txt"), file));
    const QByteArray newId = id("NEW");
    // Apart from the row with the missing folder, the blob is absent, cut short or holds other
    // content. In none of these cases may any of it reach the file's name in the folder.
    QVERIFY(writeBlob(m_GlobalSpace, newId, file.key, file.contents.value(id("V1")), EBlob(blob)));
    if (folderMissing)
        QVERIFY(QDir(file.root + QStringLiteral("docs")).removeRecursively());
    // Read after the folder may have been removed, so in that row it already gives "<missing>".
    const QByteArray before = readBytes(file.file());
    auto worker = newWorker();
    CEventFileCreated *event = cloneEvent(resolving, file, newId, id("V1"), id("V2"), true, cTime3);
    const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
    // The event passes through the queue here, unlike in most tests, so that its id is known
    // there. Only then does the later check that the id is unknown prove that the queue forgot it.
    m_Queue->onNewEvent(event);
    AEvent *next = nullptr;
    QVERIFY(m_Queue->getNextSynchronizerJob(&next));
    QCOMPARE(next, static_cast<AEvent *>(event));
    bool result = true;
    QVERIFY(apply(*worker, event, resolving, &result));
    // The result is false also in the rows whose event is done: it says that the content was not
    // written, while the status of the row says whether the event comes again.
    QVERIFY(!result);
    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), status);
    // Recorded and current; the folder still holds what it held.
    QCOMPARE(fileState(file),
        QStringLiteral("%1|%2").arg(QString::fromLatin1(newId), QString::fromLatin1(id("V2"))));
    QCOMPARE(readBytes(file.file()), folderMissing ? QByteArray("<missing>") : before);
    // A row that waits is delivered again in this run.
    if (status != -1)
        QVERIFY(!m_Queue->isEventIDKnown(eventID));
    // A blob that is unusable must leave no partly unpacked file behind in the exchange folder.
    QCOMPARE(FrameTest::tree(file.root + QStringLiteral(".quorvex/.xchgIn")), QStringList());
}

void TstSyncMakeCurrent::hostileEventRefused_data()
{
    QTest::addColumn<bool>("resolving");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    for (const bool resolving : {false, true}) {
        const char *what = resolving ? "resolution" : "make-current";
        QTest::addRow("%s, version id with a separator", what) << resolving << "version"
                                                               << "../../outside/x";
        QTest::addRow("%s, cloned id with a separator", what) << resolving << "cloned"
                                                              << "a/b";
        QTest::addRow("%s, file id with a dot dot", what) << resolving << "file"
                                                          << "..";
        QTest::addRow("%s, parent id too long", what)
            << resolving << "parent" << QString(65, QLatin1Char('A'));
        // QStringLiteral takes the length from the literal, so the NUL is kept and the id has four
        // characters. Built from a plain char pointer the string would end at "GS" and the row
        // would test something else.
        QTest::addRow("%s, space id with a NUL", what) << resolving << "space" << QStringLiteral("GS\0X");
        QTest::addRow("%s, path climbing out", what) << resolving << "path"
                                                     << "/../../outside/";
        QTest::addRow("%s, name dot dot", what) << resolving << "name"
                                                << "..";
        QTest::addRow("%s, name with separator", what) << resolving << "name"
                                                       << "a/b";
        QTest::addRow("%s, reserved root name", what) << resolving << "root name"
                                                      << ".quorvex";
        QTest::addRow("%s, reserved cookie name", what) << resolving << "root name"
                                                        << ".quorvex.spacecookie";
    }
}

void TstSyncMakeCurrent::hostileEventRefused()
{
    QFETCH(bool, resolving);
    QFETCH(QString, field);
    QFETCH(QString, value);
    SSeededFile file;
    QVERIFY(seed(QStringLiteral("target.txt"), file));
    // The blob is valid and complete, so the one changed field remains the only reason for the
    // handler to refuse the event.
    QVERIFY(writeBlob(m_GlobalSpace, id("NEW"), file.key, file.contents.value(id("V1"))));
    auto worker = newWorker();
    CEventFileCreated *event = cloneEvent(resolving, file, id("NEW"), id("V1"), id("V2"), true, cTime3);
    if (field == QLatin1String("version"))
        event->setGlobalID(value);
    else if (field == QLatin1String("parent"))
        event->setParentGlobalID(value);
    else if (field == QLatin1String("space"))
        event->setGlobalSpaceID(value);
    else if (field == QLatin1String("path"))
        event->getFileInfo()->setFilePath(value);
    else if (field == QLatin1String("name"))
        event->getFileInfo()->setFileName(value);
    else if (field == QLatin1String("root name")) {
        // The reserved names matter directly in the root of the space, so the path is set to "/"
        // together with the name.
        event->getFileInfo()->setFilePath(QStringLiteral("/"));
        event->getFileInfo()->setFileName(value);
    } else if (resolving) {
        auto *typed = static_cast<CEventVersionCreatedResolvingConflict *>(event);
        if (field == QLatin1String("cloned"))
            typed->setClonedVersionGlobalID(value);
        else
            typed->setRelatedFileGlobalID(value);
    } else {
        auto *typed = static_cast<CEventVersionMakeCurrent *>(event);
        if (field == QLatin1String("cloned"))
            typed->setClonedVersionGlobalID(value);
        else
            typed->setRelatedFileGlobalID(value);
    }
    // The row is stored after the field is changed, so database and object carry the same values.
    // The two snapshots that follow are taken last, right before the handler runs.
    const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
    const QStringList treeBefore = FrameTest::tree(file.root);
    const QStringList rowsBefore = FrameTest::fileRows(*m_Fixture, m_Space);
    bool result = true;
    QVERIFY(apply(*worker, event, resolving, &result));
    QVERIFY(!result);
    // A refused event is finished and its row removed; kept, it would be refused again on each
    // delivery.
    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(FrameTest::tree(file.root), treeBefore);
    QCOMPARE(FrameTest::fileRows(*m_Fixture, m_Space), rowsBefore);
    QCOMPARE(versionCount(file), 2);
    QVERIFY(worker->created.isEmpty());
}

void TstSyncMakeCurrent::linkedFolderNotFollowed_data()
{
    addRoadRows();
}

void TstSyncMakeCurrent::linkedFolderNotFollowed()
{
    QFETCH(bool, resolving);
    QFETCH(bool, gui);
    SSeededFile file;
    QVERIFY(seed(QStringLiteral("linked.txt"), file));
    QVERIFY(writeBlob(m_GlobalSpace, id("NEW"), file.key, file.contents.value(id("V1"))));
    // The folder is replaced by a link to a folder outside holding a file of the same name.
    const QString elsewhere = outside() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    // The copy must be made while docs is still a real folder. It gets the time of V2, so content,
    // size and time all match the record and a handler that followed the link would take the file
    // for its own.
    QVERIFY(QFile::copy(file.file(), elsewhere + QStringLiteral("/linked.txt")));
    QVERIFY(setModified(elsewhere + QStringLiteral("/linked.txt"), cTime2));
    // The folder has to be gone before the link is made, because QFile::link does not replace an
    // existing entry.
    QVERIFY(QDir(file.root + QStringLiteral("docs")).removeRecursively());
    QVERIFY(QFile::link(elsewhere, file.root + QStringLiteral("docs")));
    const QStringList outsideBefore = FrameTest::tree(outside());

    auto worker = newWorker();
    CEventFileCreated *event = cloneEvent(resolving, file, id("NEW"), id("V1"), id("V2"), true, cTime3, gui);
    const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
    bool result = true;
    // `gui` is not passed: the handler is expected to fail, and a failed event is released in the
    // same way on both roads.
    QVERIFY(apply(*worker, event, resolving, &result));
    QVERIFY(!result);
    QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(FrameTest::tree(outside()), outsideBefore);
    QCOMPARE(readBytes(elsewhere + QStringLiteral("/linked.txt")), file.contents.value(id("V2")));
    // Only the part after the separator is compared: "S9-NEW|S9-V2" gives "S9-V2". Whether the new
    // version became current is left open here, but the folder must not be recorded as holding it.
    QCOMPARE(fileState(file).section(QLatin1Char('|'), 1), QString::fromLatin1(id("V2")));
    // This removes the link and not the folder it points to. The target is deleted separately, so
    // that cleanup finds the outside folder empty.
    QVERIFY(QFile::remove(file.root + QStringLiteral("docs")));
    QVERIFY(QDir(elsewhere).removeRecursively());
}

void TstSyncMakeCurrent::exitSweep()
{
    // Events of every fate through the job loop: each ends exactly once, nothing stays held.
    SSeededFile file;
    QVERIFY(seed(QStringLiteral("sweep.txt"), file));
    SSeededFile trashed;
    // The tag "T" gives this file the version ids TV1 and TV2. Without it both files would claim
    // the same ids within one space.
    QVERIFY(seed(QStringLiteral("gone.txt"), trashed, true, false, 2, "T"));
    QVERIFY(writeBlob(m_GlobalSpace, id("A"), file.key, file.contents.value(id("V1"))));
    auto worker = newWorker();
    // A copy of the known file with only the global id exchanged, so path and name are those of a
    // file that exists while the id is unknown.
    SSeededFile unknown = file;
    unknown.globalId = id("NOFILE");
    struct SCase
    {
        CEventFileCreated *event;
        // Status afterwards: -1 gone, 1 kept for its next delivery.
        int status;
    };
    // In order: a clone with its blob, one without, one for a trashed file, one for an unknown
    // file, the first version delivered again, and an event with an invalid id. The fifth depends
    // on the first having been handled before it.
    QList<SCase> cases {
        {cloneEvent(false, file, id("A"), id("V1"), id("V2"), true, cTime3), -1},
        // Its blob is missing: asked for again, and the event is done.
        {cloneEvent(true, file, id("B"), id("V1"), id("V2"), true, cTime3), -1},
        {cloneEvent(false, trashed, id("C"), id("TV1"), id("TV2"), false, cTime3), -1},
        {cloneEvent(true, unknown, id("D"), id("V1"), id("V2"), false, cTime3), -1},
        {cloneEvent(false, file, id("A"), id("V1"), id("V2"), true, cTime3), -1},
        {cloneEvent(true, file, "bad/id", id("V1"), id("V2"), true, cTime3), -1},
    };
    QList<quint32> ids;
    // The row is stored before the event enters the queue, since the loop identifies and finishes
    // events by the id of their row.
    for (const SCase &c : cases) {
        const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, c.event);
        QVERIFY(eventID);
        ids << eventID;
        m_Queue->onNewEvent(c.event);
    }
    QCOMPARE(worker->startProcessing(), 0);
    // The event pointers in `cases` must not be used any more, as the loop has released the
    // events. Only the expected status is read.
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(FrameTest::eventInStatus(*m_Fixture, ids.at(i)), cases.at(i).status);
        // A kept row is applied on its next delivery.
        if (cases.at(i).status == 1)
            QVERIFY2(!m_Queue->isEventIDKnown(ids.at(i)), qPrintable(QString::number(i)));
    }
    // Only the event with the unknown file id may lead to a file creation. The file on disk ends
    // with the content of V1, which each event for it clones, so the missing blob of B takes
    // nothing away.
    QCOMPARE(worker->created.size(), 1);
    QCOMPARE(readBytes(file.file()), file.contents.value(id("V1")));
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), quint32(0));
}

void TstSyncMakeCurrent::faultSweep_data()
{
    QTest::addColumn<bool>("resolving");
    QTest::addColumn<bool>("gui");
    QTest::newRow("make-current received") << false << false;
    QTest::newRow("resolution received") << true << false;
    QTest::newRow("make-current of this program's GUI") << false << true;
}

void TstSyncMakeCurrent::faultSweep()
{
    // Every statement of the road fails in turn. Each event ends exactly once; a received event
    // kept for its next delivery reaches, on that delivery, the state of a run without faults:
    // one new version, current, its content in the folder and recorded there.
    QFETCH(bool, resolving);
    QFETCH(bool, gui);
    int faults = 0;
    bool completed = false;
    // Round n lets statement n fail, counted from 0. If the road has twelve statements, rounds 0
    // to 11 each fail at one and round 12 runs through without a fault, which ends the loop. The
    // 80 only keeps the loop from running on forever.
    for (int n = 0; n < 80 && !completed; ++n) {
        const QString where = QStringLiteral("statement %1").arg(n);
        // Each round uses a new file with its own name, tag and version id in the same space, so
        // the state left by one failure can't influence the next round.
        SSeededFile file;
        const QByteArray tag = "N" + QByteArray::number(n);
        QVERIFY2(seed(QStringLiteral("fault%1.txt").arg(n), file, true, true, 0, tag), qPrintable(where));
        const QByteArray v1 = id(tag + "V1");
        const QByteArray v2 = id(tag + "V2");
        const QByteArray newId = id("NEW") + QByteArray::number(n);
        QVERIFY(writeBlob(m_GlobalSpace, newId, file.key, file.contents.value(v1)));
        // The counter and the mark are shared with the hook in the worker, so they can still be
        // read after the worker is destroyed at the end of the inner block.
        auto calls = std::make_shared<int>(0);
        auto fired = std::make_shared<bool>(false);
        {
            auto worker = newWorker();
            SyncTest::failStatementAt(*worker, n, calls, fired);
            CEventFileCreated *event = cloneEvent(resolving, file, newId, v1, v2, true, cTime3, gui);
            const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
            QVERIFY2(eventID, qPrintable(where));
            bool result = false;
            QVERIFY2(apply(*worker, event, resolving, &result, nullptr, gui), qPrintable(where));
            // No fault occurred, so n lies beyond the last statement. This round is the comparison
            // run and has to succeed.
            if (!*fired) {
                completed = true;
                QVERIFY2(result, qPrintable(where));
            }
            const int status = FrameTest::eventInStatus(*m_Fixture, eventID);
            QVERIFY2(
                status == -1 || status == 1, qPrintable(where + QStringLiteral(" status %1").arg(status)));
            QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
            // The kept row is removed because the delivery below stores a row of its own. Left in
            // place, it would stay behind in the space for the following rounds.
            if (status == 1)
                QVERIFY(m_Fixture->db().exec(
                    QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
        }
        if (*fired)
            ++faults;
        if (*fired && !gui) {
            // The next delivery, from the kept row or again from the space's log, without faults.
            auto worker = newWorker();
            // The event carries the same version id as the failed one. If the failure came after
            // the version was recorded, this delivery must find that version and finish the
            // remaining steps, which the count of 3 confirms.
            CEventFileCreated *event = cloneEvent(resolving, file, newId, v1, v2, true, cTime3);
            const quint32 eventID = FrameTest::storeEventIn(*m_Fixture, event);
            bool result = false;
            QVERIFY2(apply(*worker, event, resolving, &result), qPrintable(where));
            QVERIFY2(result, qPrintable(where));
            QCOMPARE(FrameTest::eventInStatus(*m_Fixture, eventID), -1);
        }
        // Checked in the round without a fault too, so a repaired state and an undisturbed one are
        // measured by the same conditions.
        if (!gui) {
            QCOMPARE(versionCount(file), 3);
            QVERIFY2(fileState(file) == QStringLiteral("%1|%1").arg(QString::fromLatin1(newId)),
                qPrintable(where + QLatin1Char(' ') + fileState(file)));
            QVERIFY2(readBytes(file.file()) == file.contents.value(v1), qPrintable(where));
        }
        if (gui) {
            // At most one new version, and the folder holds either what it held or the clone.
            QVERIFY2(versionCount(file) <= 3, qPrintable(where));
            // The GUI command is not repeated in this test, so its result depends on where the
            // fault hit. What must hold in each case is that the file is whole: either V2 as
            // before or the complete clone, never missing or mixed.
            const QByteArray onDisk = readBytes(file.file());
            QVERIFY2(
                onDisk == file.contents.value(v1) || onDisk == file.contents.value(v2), qPrintable(where));
        }
        QVERIFY2(
            FrameTest::tree(file.root + QStringLiteral(".quorvex/.xchgIn")).isEmpty(), qPrintable(where));
    }
    // Not reaching a round without a fault within the limit means that some statements were never
    // tried, so the sweep would be incomplete.
    QVERIFY(completed);
    // Guards against a sweep that tests nothing: if the hook counted no statements, round 0 would
    // complete at once and everything above would pass.
    QVERIFY(faults >= 4);
}

// The program runs with a QCoreApplication and needs no display, yet has the event loop that the
// signal spy waits on.
QTEST_GUILESS_MAIN(TstSyncMakeCurrent)
#include "tst_syncmakecurrent.moc"
