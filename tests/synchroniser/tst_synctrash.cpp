// The trash reaching the space folder: a file taken out of the trash (undelete) or restored with the
// trashed folders above it (recovery) comes back as its verified content or its placeholder, never
// as a second live entry of the same place; a file deleted for good leaves the folder, the database
// and this space's archive, while a file changed here stays. Hostile ids and folders that lead out
// of the space are refused without touching anything, every event has exactly one end, and a
// failure of any statement leaves a state from which the next delivery finishes.
#include "FrameSupport.h"
#include "GuiSupport.h"
#include "LiveReportsSupport.h"
#include "OptionsSupport.h"
#include "PurgeSupport.h"
#include "SyncTestSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileRecoveredFromTrash.h"
#include "EventsAndMessages/CEventFileUndeleted.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/CParkingMoves.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncParking.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QtTest>

#include <functional>
#include <memory>

using namespace PurgeTest;

namespace {

// The device that fill() names as creator when `own` is false. It differs from C_TEST_DEVICE_ID,
// so the worker takes such an event for another member's change.
const char *const cOtherDevice = "0A1B2C3D4E5F60718293A4B5C6D7E8F";
const quint64 cBlockSize = 1024;
// One moment for the seeded files' modification time, the event's time stamp and the trash time. A
// file a test writes later gets the current time, so it differs from the seeded one in time as
// well as in size.
const qint64 cCreatedMs = 1600000000000LL;

// A file that cannot be opened gives "<missing>" and not an empty array, so a comparison tells a
// lost file from an empty one and the failure message shows which it was.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Records what the worker announces, releasing what it is handed.
class CRecorder : public QObject
{
    Q_OBJECT

public:
    // The connections are direct, so the counters are raised inside the worker's own call and are
    // complete when its process function returns; the tests need no event loop. The two signals
    // that carry an event pointer go through CGuardedHandOver, the others carry plain values.
    explicit CRecorder(CFSJobSynchronizer *worker)
    {
        CGuardedHandOver::connect(
            worker, &CFSJobSynchronizer::newHistoryEvent, this, &CRecorder::onHistory, Qt::DirectConnection);
        CGuardedHandOver::connect(
            worker, &CFSJobSynchronizer::newEvent, this, &CRecorder::onNewEvent, Qt::DirectConnection);
        connect(
            worker, &CFSJobSynchronizer::doDeleteFileFinally, this,
            [this](quint32, const QString &id) { announced << id; }, Qt::DirectConnection);
        connect(
            worker, &CFSJobSynchronizer::doReDownloadBlob, this,
            [this](quint32, const QString &id, const QString &) { reDownloads << id; }, Qt::DirectConnection);
        connect(
            worker, &CFSJobSynchronizer::refreshTrash, this,
            [this](quint32, int, quint64) { ++trashRefreshes; }, Qt::DirectConnection);
    }

    int history = 0;
    int sent = 0;
    int trashRefreshes = 0;
    QStringList announced;
    QStringList reDownloads;

public slots:
    // The event handed over is this slot's to release. One that was kept would stay in
    // IGuardedEmit::liveObjects() and fail the comparison in cleanup(), so a new slot that
    // receives events has to delete them too.
    void onHistory(AEvent *event)
    {
        ++history;
        IGuardedEmit::deleteEvent(event);
    }
    void onNewEvent(AEvent *event)
    {
        ++sent;
        IGuardedEmit::deleteEvent(event);
    }
};

// A file of the test space: rows, blob and what its content is.
struct SFile
{
    // Also the name of the file's parking place, .quorvex/.xchgOut/<globalId>, which several tests
    // look at to see that nothing was left parked.
    QByteArray globalId;
    QByteArray versionId;
    // Stays 0 when seed() failed at some step, since it then returns an empty SFile. Callers check
    // it before they use the rest.
    unsigned int fileId = 0;
    QByteArray content;
    // Set even for a file seeded without a blob; then nothing lies at this path.
    QString blob;
};

} // namespace

class TstSyncTrash : public QObject, private SyncTest::CPlainWorkerBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void undeleteRestores_data();
    void undeleteRestores();
    void undeleteOfALiveFile_data();
    void undeleteOfALiveFile();
    void restoreNeverDoublesALiveEntry_data();
    void restoreNeverDoublesALiveEntry();
    void recoveryRestoresTheFolders_data();
    void recoveryRestoresTheFolders();
    void finalDelete_data();
    void finalDelete();
    void ownGuiEventsAreRecorded_data();
    void ownGuiEventsAreRecorded();
    void ownUndeleteReadBackIsAConfirmation();
    void hostileEventsAreRefused_data();
    void hostileEventsAreRefused();
    void linkedFolderCannotLeadOutside();
    void unavailableRootKeepsTheRow_data();
    void unavailableRootKeepsTheRow();
    void everyStatementMayFail_data();
    void everyStatementMayFail();
    void ownTrashMovesMakeNoJob_data();
    void ownTrashMovesMakeNoJob();

private:
    // /docs/<name> with one version (archived with a real blob unless `archived` is false), in the
    // trash unless `trashed` is false; a live file has its content in the folder.
    SFile seed(const QString &name, bool trashed, bool archived = true, const QString &path = "/docs/",
        const QByteArray &tag = QByteArray());
    QString root() const { return m_Fix->spaceRoot(m_Space); }
    CEventFileUndeleted *undelete(const SFile &file, const QByteArray &target, const QString &newPath,
        const QString &newName, bool own = false);
    CEventFileRecoveredFromTrash *recover(const SFile &file, const QStringList &parents, const QString &path,
        const QString &name, bool own = false);
    CEventFileDeletedFinally *finalDeletion(const SFile &file, const QStringList &versions, bool own = false);
    // Whether an event of `kind` (0 undelete, 1 recovery, 2 final deletion) runs through the worker.
    bool run(int kind, AEvent *event, bool gui);
    // Live rows of the space that share a place with another live row.
    QStringList doubledPlaces() const;
    QString fileRow(const QByteArray &globalId) const;
    QStringList state() const;

    // Both listen to the worker of the moment. They go before the worker does, and a test that
    // replaces the worker has to make them anew, or they hear nothing.
    std::unique_ptr<CScanJobCatcher> m_Scans;
    std::unique_ptr<CRecorder> m_Recorder;
    // Called when the planned statement fails, before it reports so (null: nothing).
    std::function<void()> m_AtFault;
};

void TstSyncTrash::initTestCase()
{
    QVERIFY(openFixture("synctrash"));
}

// Each test gets a space with the folder /docs/ both as a row and on disk. Its global id is
// "GDOCS" plus m_Counter; the tests build the same id again rather than keep it. The listeners
// come last because they connect to the worker that openWorker() has made.
void TstSyncTrash::init()
{
    QVERIFY(openSpace(QStringLiteral("trash"), "GSPACETRASH"));
    const QByteArray docs = "GDOCS" + QByteArray::number(m_Counter);
    QVERIFY(m_Fix->db().seed({DBAPITest::dir("/", "docs", docs)}, m_Space).fileId(docs));
    // The member whose device made the files: a clash name carries the user's name.
    QVERIFY(OptionsTest::addMember(m_Fix->db(), m_Space, QStringLiteral("owner%1").arg(m_Counter),
        QByteArray(ArchiverTest::C_TEST_DEVICE_ID)));
    QVERIFY(QDir().mkpath(root() + QStringLiteral("docs")));
    // The hidden .quorvex folder is what tells a mounted space from an empty mount point;
    // unavailableRootKeepsTheRow() removes it to play a missing disk.
    QVERIFY(SyncTest::makeExchangeFolders(root()));
    openWorker();
    m_Scans = std::make_unique<CScanJobCatcher>(m_Worker.get());
    m_Recorder = std::make_unique<CRecorder>(m_Worker.get());
}

// The hook goes first since it may hold references to a test's local variables, then the
// listeners, then the worker they listen to. Only after that is the number of live events
// compared, so an event still held by the worker or a listener has had its chance to be released.
void TstSyncTrash::cleanup()
{
    m_AtFault = nullptr;
    m_Recorder.reset();
    m_Scans.reset();
    closeWorker();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

void TstSyncTrash::cleanupTestCase()
{
    m_Fix.reset();
}

// Builds a file in the order blob, rows, folder content. The blob comes first because the version
// row needs the fingerprint and the compressed mark that the conversion returns. Any failure
// returns an empty SFile, whose fileId of 0 the callers test.
SFile TstSyncTrash::seed(
    const QString &name, bool trashed, bool archived, const QString &path, const QByteArray &tag)
{
    SFile file;
    // The hash of name and path keeps files of one test apart. Two files of the same place would
    // get the same id, so the tag separates them: restoreNeverDoublesALiveEntry() seeds
    // /docs/same.txt once with "T" and once with "L".
    file.globalId = "GF" + QByteArray::number(m_Counter) + "X" + QByteArray::number(qHash(name + path)) + tag;
    file.versionId = file.globalId + "V1";
    // Whole lines are added until the content has at least 2500 bytes, which is more than two
    // blocks of 1024. Each line holds the name, so files of different names differ in content and
    // a mixed-up blob would show; two files of the same name have equal content.
    for (int i = 0; file.content.size() < 2500; ++i)
        file.content += name.toUtf8() + " line " + QByteArray::number(i) + "\n";

    CBlobConverter converter(cBlockSize, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    const QString plain = m_Fix->tempPath(QStringLiteral("plain"));
    if (!TestSupport::writeFile(plain, file.content))
        return SFile();
    QByteArray key = m_Fix->spaceKey(m_Space);
    QByteArray iv;
    qint64 blobSize = 0;
    CBlobConverter::TFingerprints fingerprints;
    file.blob = CArchiveManager::getPathToFileInArchive(
                    QString::fromLatin1(m_GlobalSpace), QString::fromLatin1(file.versionId), true, true)
        + QString::fromLatin1(file.versionId);
    bool compressed = false;
    // The blob is a real one made with the space's key, so the worker has to decode and verify it
    // like any other. `compressed` and `fingerprints` are filled here and go into the version row,
    // which keeps row and blob in agreement.
    if (!converter.fileToBlob(
            plain, file.blob, key, iv, compressed, blobSize, fingerprints, true, false, true))
        return SFile();
    // The blob is made in this case too, because the row still needs its fingerprint, and is
    // removed afterwards. The version is then known but its content is not to be had here.
    if (!archived)
        QFile::remove(file.blob);

    QList<DBAPITest::SSeed> rows;
    QString parent = QStringLiteral("/");
    // Walks down the path and adds a row for each folder the space does not have yet. "/old/in/"
    // gives "old" in "/" and then "in" in "/old/", with the ids GD<counter>old and GD<counter>in.
    // For "/docs/" the row of init() is found and nothing is added, so the folder keeps its GDOCS
    // id.
    for (const QString &folder : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (m_Fix->db().count(
                QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Path = '%2' "
                               "AND Name = '%3'")
                    .arg(m_Space)
                    .arg(parent, folder))
            == 0)
            rows << DBAPITest::dir(parent, folder, "GD" + QByteArray::number(m_Counter) + folder.toLatin1());
        parent += folder + QLatin1Char('/');
    }
    // Bit 2 of the file's flags marks the trash. In the version's flags 8 stands for an archived
    // blob and 4 for a compressed one, so an archived and compressed version has 12, and one
    // without a blob has 0 or 4.
    rows << DBAPITest::file(path, name, file.globalId, trashed ? 2 : 0)
         << DBAPITest::version(file.globalId, file.versionId, 1, (archived ? 8 : 0) | (compressed ? 4 : 0),
                file.content.size(), fingerprints.first)
         << DBAPITest::current(file.globalId, file.versionId);
    const DBAPITest::SSeeded seeded = m_Fix->db().seed(rows, m_Space);
    file.fileId = seeded.fileId(file.globalId);
    if (!file.fileId)
        return SFile();
    // Made by this device, whose user names a clash.
    m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET CreatorID = '%1' WHERE ID = %2")
                         .arg(QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID))
                         .arg(file.fileId));
    // A trashed file has no version in the folder, hence CurrentVersionInFSID 0 and nothing
    // written to disk. Its folders get rows only, so a test of a trashed file in /old/in/ starts
    // without these directories.
    if (trashed) {
        m_Fix->db().exec(
            QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 0, TrashTime = %1 WHERE ID = %2")
                .arg(cCreatedMs)
                .arg(file.fileId));
    } else {
        // A live file is written with the content of its blob and the fixed modification time. The
        // tests rely on this to tell an untouched file from one changed here, which gets other
        // content later.
        const QString absolute = CPathOperations::makeAbsolutePath(root(), path, false);
        QDir().mkpath(absolute);
        if (!TestSupport::writeFile(absolute + name, file.content)
            || !ArchiverTest::setModified(
                absolute + name, QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC)))
            return SFile();
    }
    return file;
}

namespace {

// Fills what the three event types have in common; it is a template so that it can call the
// setters of each concrete type. `own` sets two things together: the creator type (6 or 0) and the
// creating device. Tests that need another mixture overwrite one of them afterwards.
template <class TEvent>
void fill(TEvent *event, quint32 space, const QByteArray &globalSpace, const SFile &file, const QString &path,
    const QString &name, bool own)
{
    auto *info = new CEventFileInfo();
    info->setFilePath(path);
    info->setFileName(name);
    info->setFileTimeStamp(QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC));
    event->setFileInfo(info);
    event->setSpaceID(space);
    event->setGlobalSpaceID(QString::fromLatin1(globalSpace));
    event->setGlobalID(QString::fromLatin1(file.globalId));
    event->setLocalID(file.fileId);
    event->setCreatorType(own ? 6 : 0);
    event->setGlobalCreatorID(QString::fromLatin1(own ? ArchiverTest::C_TEST_DEVICE_ID : cOtherDevice));
}

} // namespace

// The file info gets the name "x" on purpose: the new place has to come from the target folder's
// id and the new name, and a worker that used the file info would be found out. The event is
// stored in tbl_eventin before it is returned, so getEventID() can be used to look up its row.
CEventFileUndeleted *TstSyncTrash::undelete(
    const SFile &file, const QByteArray &target, const QString &newPath, const QString &newName, bool own)
{
    auto *event = new CEventFileUndeleted();
    fill(event, m_Space, m_GlobalSpace, file, QStringLiteral("/docs/"), QStringLiteral("x"), own);
    event->setTargetParentGlobalID(QString::fromLatin1(target));
    event->setNewPath(newPath);
    event->setNewName(newName);
    FrameTest::storeEventIn(*m_Fix, event);
    return event;
}

// Here the place travels in the file info, unlike in undelete(). `parents` lists the folders to
// restore from the nearest one outwards; for /old/in/r.txt that is "in", then "old".
CEventFileRecoveredFromTrash *TstSyncTrash::recover(
    const SFile &file, const QStringList &parents, const QString &path, const QString &name, bool own)
{
    auto *event = new CEventFileRecoveredFromTrash();
    fill(event, m_Space, m_GlobalSpace, file, path, name, own);
    event->addTargetParentGlobalIDs(parents);
    FrameTest::storeEventIn(*m_Fix, event);
    return event;
}

// Path and name stay empty, so the worker can find the file by its ids only.
CEventFileDeletedFinally *TstSyncTrash::finalDeletion(
    const SFile &file, const QStringList &versions, bool own)
{
    auto *event = new CEventFileDeletedFinally();
    fill(event, m_Space, m_GlobalSpace, file, QString(), QString(), own);
    event->setGlobalVersionIDs(versions);
    FrameTest::storeEventIn(*m_Fix, event);
    return event;
}

// The casts are unchecked: `kind` has to match the type the event was made as, and every value
// other than 0 and 1 is taken for a final deletion. `gui` chooses between the user's own action
// and an event that was received.
bool TstSyncTrash::run(int kind, AEvent *event, bool gui)
{
    switch (kind) {
    case 0:
        return gui ? m_Worker->processGuiUndeleteFileEvent(static_cast<CEventFileUndeleted *>(event))
                   : m_Worker->processUndeleteFileEvent(static_cast<CEventFileUndeleted *>(event));
    case 1:
        return gui
            ? m_Worker->processGuiRecoverFileFromTrashEvent(
                static_cast<CEventFileRecoveredFromTrash *>(event))
            : m_Worker->processRecoverFileFromTrashEvent(static_cast<CEventFileRecoveredFromTrash *>(event));
    default:
        return gui
            ? m_Worker->processGuiDeleteFileFinallyEvent(static_cast<CEventFileDeletedFinally *>(event))
            : m_Worker->processDeleteFileFinallyEvent(static_cast<CEventFileDeletedFinally *>(event));
    }
}

// In SQL & binds tighter than =, so the condition reads (Flags & 2) = 0 and leaves out trashed
// rows. A trashed file may share its place with a live one; two live rows may not. An empty list
// means that no place is doubled.
QStringList TstSyncTrash::doubledPlaces() const
{
    return m_Fix->db().rows(
        QStringLiteral("SELECT Path, Name FROM tbl_file WHERE SpaceID = %1 AND Flags & 2 = 0 "
                       "GROUP BY Path, Name HAVING COUNT(*) > 1")
            .arg(m_Space));
}

// One line of path, name, trash bit and whether a version is in the folder. "/docs/|a.txt|2|0" is
// a trashed file, "/docs/|a.txt|0|1" a restored one with content and "/docs/|a.txt|0|0" one with a
// placeholder. Without a row the result is an empty string, which is how the tests see a deletion.
QString TstSyncTrash::fileRow(const QByteArray &globalId) const
{
    return m_Fix->db()
        .rows(
            QStringLiteral("SELECT Path, Name, Flags & 2, IFNULL(CurrentVersionInFSID, 0) <> 0 FROM tbl_file "
                           "WHERE SpaceID = %1 AND GlobalID = '%2'")
                .arg(m_Space)
                .arg(QString::fromLatin1(globalId)))
        .value(0);
}

// Folder tree and file rows in one list, to compare before and after an event that must change
// nothing. The two exchange folders themselves are left out, so their being made or removed does
// not count; a file left inside one has a line of its own and does.
QStringList TstSyncTrash::state() const
{
    QStringList all = FrameTest::tree(root());
    all.removeAll(QStringLiteral("d .quorvex/.xchgIn/"));
    all.removeAll(QStringLiteral("d .quorvex/.xchgOut/"));
    return all + FrameTest::fileRows(*m_Fix, m_Space);
}

// ---- Undelete ------------------------------------------------------------------------------

void TstSyncTrash::undeleteRestores_data()
{
    // `target` is the folder's name, from which the test makes both row and directory. SIZE stands
    // for the content's length, which is known only after seeding.
    QTest::addColumn<bool>("archived");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("content, where it was") << true << "docs"
                                           << "a.txt" << QStringList {"f docs/a.txt (SIZE)"};
    QTest::newRow("content, other folder and name") << true << "other"
                                                    << "b.txt" << QStringList {"f other/b.txt (SIZE)"};
    // The blob is asked for again; until it comes the folder holds the placeholder.
    QTest::newRow("no blob: placeholder") << false << "docs"
                                          << "a.txt" << QStringList {"f docs/a.txt.quorvex (0)"};
    // A target folder missing on disk is made.
    QTest::newRow("folder missing on disk") << true << "gone"
                                            << "a.txt" << QStringList {"f gone/a.txt (SIZE)"};
}

void TstSyncTrash::undeleteRestores()
{
    QFETCH(bool, archived);
    QFETCH(QString, target);
    QFETCH(QString, newName);
    QFETCH(QStringList, expected);

    const SFile file = seed(QStringLiteral("a.txt"), true, archived);
    QVERIFY(file.fileId);
    expected.replaceInStrings(QStringLiteral("SIZE"), QString::number(file.content.size()));
    // /docs/ is there from init(). Any other target gets a row here, but only "other" gets a
    // directory too, so "gone" is a folder that the database knows and the disk does not.
    QByteArray targetId = "GDOCS" + QByteArray::number(m_Counter);
    if (target != QLatin1String("docs")) {
        targetId = "GT" + QByteArray::number(m_Counter);
        QVERIFY(m_Fix->db().seed({DBAPITest::dir("/", target, targetId)}, m_Space).fileId(targetId));
        if (target == QLatin1String("other"))
            QVERIFY(QDir().mkpath(root() + target));
    }
    // The path in the event is not the target folder's. The file is expected under the target all
    // the same, so this also proves that the folder is found by its id and not by the path sent
    // along.
    CEventFileUndeleted *event = undelete(file, targetId, QStringLiteral("/elsewhere/"), newName);
    // The id is read before the event goes to the worker, which takes it over; the pointer must
    // not be used after the call.
    const quint32 eventId = event->getEventID();

    QVERIFY(m_Worker->processUndeleteFileEvent(event));

    QStringList onDisk = FrameTest::tree(root());
    // Keeps only the files in the three possible targets, so the hidden folder's content does not
    // matter. The comparison is with the whole list: a placeholder left beside the content, or a
    // second copy, fails it.
    onDisk = onDisk.filter(QRegularExpression(QStringLiteral("^f (docs|other|gone)/")));
    QCOMPARE(onDisk, expected);
    QCOMPARE(
        fileRow(file.globalId), QStringLiteral("/%1/|%2|0|%3").arg(target, newName).arg(archived ? 1 : 0));
    if (archived)
        QCOMPARE(readBytes(root() + target + QLatin1Char('/') + newName), file.content);
    // A missing blob is asked for once, by its version id. With the blob at hand nothing may be
    // downloaded again.
    QCOMPARE(m_Recorder->reDownloads,
        archived ? QStringList() : QStringList {QString::fromLatin1(file.versionId)});
    // The status is -1 when the event's row is no longer in tbl_eventin, that is, when the event
    // is finished. An event that waits for another try has status 1.
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    QCOMPARE(m_Recorder->history, 1);
    QCOMPARE(m_Recorder->trashRefreshes, 1);
    QVERIFY(doubledPlaces().isEmpty());
}

void TstSyncTrash::undeleteOfALiveFile_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("expected");
    // Nothing changes in the folder; a change of this device coming back lowers the count.
    QTest::newRow("another member") << false << "1";
    QTest::newRow("this device") << true << "0";
}

void TstSyncTrash::undeleteOfALiveFile()
{
    QFETCH(bool, own);
    QFETCH(QString, expected);

    const SFile file = seed(QStringLiteral("live.txt"), false);
    QVERIFY(file.fileId);
    // Plays one change of this device that has not come back yet. The own event lowers the count
    // from 1 to 0; another member's event has nothing to do with it and leaves 1.
    m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET NameConfirmed = 1 WHERE ID = %1").arg(file.fileId));
    const QStringList before = FrameTest::tree(root());
    CEventFileUndeleted *event = undelete(
        file, "GDOCS" + QByteArray::number(m_Counter), QStringLiteral("/docs/"), QStringLiteral("live.txt"));
    // Only the device id is exchanged, the creator type stays 0. The id alone has to be enough for
    // the worker to know its own change.
    if (own)
        event->setGlobalCreatorID(QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID));
    const quint32 eventId = event->getEventID();

    QVERIFY(m_Worker->processUndeleteFileEvent(event));

    QCOMPARE(FrameTest::tree(root()), before);
    QCOMPARE(
        m_Fix->db().rows(QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE ID = %1").arg(file.fileId)),
        QStringList {expected});
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
}

void TstSyncTrash::restoreNeverDoublesALiveEntry_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("inDatabase");
    QTest::addColumn<bool>("gui");

    // Three rows each for undelete and recovery. The user's own action is tried only against an
    // entry the database knows.
    for (int kind = 0; kind < 2; ++kind) {
        const char *what = kind == 0 ? "undelete" : "recovery";
        QTest::addRow("%s, live entry in the database", what) << kind << true << false;
        QTest::addRow("%s, unknown entry on disk", what) << kind << false << false;
        QTest::addRow("%s, own action, live entry", what) << kind << true << true;
    }
}

void TstSyncTrash::restoreNeverDoublesALiveEntry()
{
    QFETCH(int, kind);
    QFETCH(bool, inDatabase);
    QFETCH(bool, gui);

    // The tags "T" and "L" give the trashed and the live file different ids although name and path
    // are equal.
    const SFile file = seed(QStringLiteral("same.txt"), true, true, QStringLiteral("/docs/"), "T");
    QVERIFY(file.fileId);
    if (inDatabase) {
        const SFile live = seed(QStringLiteral("same.txt"), false, true, QStringLiteral("/docs/"), "L");
        QVERIFY(live.fileId);
        // Confirmed by no pending change of this device: the other member's entry keeps its name
        // only for the user's own action.
        m_Fix->db().exec(
            QStringLiteral("UPDATE tbl_file SET NameConfirmed = 1 WHERE ID = %1").arg(live.fileId));
    } else {
        // A file the database does not know. Its content has 14 bytes, so its size tells it from
        // the restored file of at least 2500.
        QVERIFY(TestSupport::writeFile(root() + QStringLiteral("docs/same.txt"), "the user's own"));
    }
    const QByteArray docs = "GDOCS" + QByteArray::number(m_Counter);
    AEvent *event = kind == 0 ? static_cast<AEvent *>(
                        undelete(file, docs, QStringLiteral("/docs/"), QStringLiteral("same.txt"), gui))
                              : static_cast<AEvent *>(recover(file, {QString::fromLatin1(docs)},
                                  QStringLiteral("/docs/"), QStringLiteral("same.txt"), gui));

    QVERIFY(run(kind, event, gui));

    QVERIFY2(doubledPlaces().isEmpty(), qPrintable(doubledPlaces().join(QLatin1Char(','))));
    // Both live: the restored file and the other entry, each in the folder under its own name.
    QCOMPARE(
        m_Fix->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Flags & 2 = 0 "
                                         "AND Path = '/docs/'")
                              .arg(m_Space)),
        qlonglong(inDatabase ? 2 : 1));
    const QStringList files = FrameTest::tree(root() + QStringLiteral("docs"));
    // Two files in each case: the restore may neither overwrite the entry that was there nor stop
    // half way. For a received event the restored file's size is expected under same.txt, so with
    // the 14-byte file it is that one which has to give way and take another name. For the user's
    // own action this is not asked, since there the entry already present keeps its name.
    QCOMPARE(files.size(), 2);
    QVERIFY(files.contains(QStringLiteral("f same.txt (%1)").arg(file.content.size())) || gui);
    QCOMPARE(m_Recorder->sent, gui ? 1 : 0);
}

// ---- Recovery --------------------------------------------------------------------------------

void TstSyncTrash::recoveryRestoresTheFolders_data()
{
    QTest::addColumn<bool>("archived");
    QTest::addColumn<QString>("expected");
    QTest::newRow("with blob") << true << "f old/in/r.txt (SIZE)";
    QTest::newRow("without blob") << false << "f old/in/r.txt.quorvex (0)";
}

void TstSyncTrash::recoveryRestoresTheFolders()
{
    QFETCH(bool, archived);
    QFETCH(QString, expected);

    // seed() makes rows for "old" and "in" but no directories, as the file is in the trash. The
    // worker has to bring back both, in the database and on disk.
    const SFile file = seed(QStringLiteral("r.txt"), true, archived, QStringLiteral("/old/in/"));
    QVERIFY(file.fileId);
    expected.replace(QStringLiteral("SIZE"), QString::number(file.content.size()));
    const QByteArray old = "GD" + QByteArray::number(m_Counter) + "old";
    const QByteArray in = "GD" + QByteArray::number(m_Counter) + "in";
    // 3 contains the trash bit 2, so both folders are now in the trash together with the file.
    QVERIFY(m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET Flags = 3 WHERE GlobalID IN ('%1', '%2')")
                                 .arg(QString::fromLatin1(old), QString::fromLatin1(in))));
    QVERIFY(!QFileInfo::exists(root() + QStringLiteral("old")));
    // The nearest folder first.
    CEventFileRecoveredFromTrash *event = recover(file, {QString::fromLatin1(in), QString::fromLatin1(old)},
        QStringLiteral("/old/in/"), QStringLiteral("r.txt"));
    const quint32 eventId = event->getEventID();

    QVERIFY(m_Worker->processRecoverFileFromTrashEvent(event));

    QVERIFY(FrameTest::tree(root()).contains(expected));
    QVERIFY(FrameTest::tree(root()).contains(QStringLiteral("d old/in/")));
    QCOMPARE(fileRow(file.globalId), QStringLiteral("/old/in/|r.txt|0|%1").arg(archived ? 1 : 0));
    // Nothing in the space may still carry the trash bit: the file and both folders came out
    // together. A file restored below a trashed folder would leave a count above 0.
    QCOMPARE(
        m_Fix->db().count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Flags & 2").arg(m_Space)),
        qlonglong(0));
    if (archived)
        QCOMPARE(readBytes(root() + QStringLiteral("old/in/r.txt")), file.content);
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    QCOMPARE(m_Recorder->history, 1);
}

// ---- Final deletion --------------------------------------------------------------------------

void TstSyncTrash::finalDelete_data()
{
    QTest::addColumn<bool>("trashed");
    QTest::addColumn<int>("onDisk");
    QTest::addColumn<bool>("kept");

    // 0: nothing on disk, 1: the file as written, 2: a placeholder, 3: the file changed here.
    QTest::newRow("in the trash") << true << 0 << false;
    QTest::newRow("in the folder") << false << 1 << false;
    QTest::newRow("placeholder in the folder") << false << 2 << false;
    QTest::newRow("already gone from the folder") << false << 0 << false;
    QTest::newRow("changed here: kept") << false << 3 << true;
}

void TstSyncTrash::finalDelete()
{
    QFETCH(bool, trashed);
    QFETCH(int, onDisk);
    QFETCH(bool, kept);

    const SFile file = seed(QStringLiteral("gone.txt"), trashed);
    QVERIFY(file.fileId);
    // A second trashed file with a blob of its own in the same space. Its version id goes into the
    // event as well, to see whether the worker checks whom a version belongs to.
    const SFile neighbour = seed(QStringLiteral("stays.txt"), true);
    QVERIFY(neighbour.fileId);
    const QString absolute = root() + QStringLiteral("docs/gone.txt");
    if (!trashed) {
        if (onDisk == 0)
            QVERIFY(QFile::remove(absolute));
        // Sets up the state undeleteRestores() expects for a missing blob: an empty .quorvex file
        // and a row without a version in the folder. The row has to be changed too, or it would
        // claim content that is not there.
        if (onDisk == 2) {
            QVERIFY(QFile::remove(absolute));
            m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 0 WHERE ID = %1")
                                 .arg(file.fileId));
            QVERIFY(TestSupport::writeFile(absolute + QStringLiteral(".quorvex"), QByteArray()));
        }
        // 12 bytes in place of at least 2500, with a new modification time, while the row still
        // describes the old content.
        if (onDisk == 3)
            QVERIFY(TestSupport::writeFile(absolute, "changed here"));
    }
    // A version id of another file in the event is not this file's to remove.
    CEventFileDeletedFinally *event = finalDeletion(
        file, {QString::fromLatin1(file.versionId), QString::fromLatin1(neighbour.versionId)});
    const quint32 eventId = event->getEventID();

    QVERIFY(m_Worker->processDeleteFileFinallyEvent(event));

    // The row and the blob go in every case, also when the changed file stays in the folder. That
    // file then belongs to no row, and the scan asked for below is what brings it to the
    // database's notice.
    QCOMPARE(fileRow(file.globalId), QString());
    QVERIFY(!QFile::exists(file.blob));
    QVERIFY(QFile::exists(neighbour.blob));
    QVERIFY(!fileRow(neighbour.globalId).isEmpty());
    QCOMPARE(QFile::exists(absolute), kept);
    if (kept)
        QCOMPARE(readBytes(absolute), QByteArray("changed here"));
    QVERIFY(!QFile::exists(absolute + QStringLiteral(".quorvex")));
    // The parking place has to be empty at the end. For the changed file this shows that it was
    // put back and not left in the hidden folder, where the user would not find it.
    QVERIFY(
        !QFile::exists(root() + QStringLiteral(".quorvex/.xchgOut/") + QString::fromLatin1(file.globalId)));
    QCOMPARE(m_Scans->scans.size(), kept ? 1 : 0);
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    QCOMPARE(m_Recorder->history, 1);
}

// ---- Own GUI events ----------------------------------------------------------------------------

void TstSyncTrash::ownGuiEventsAreRecorded_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("undelete") << 0;
    QTest::newRow("recovery") << 1;
    QTest::newRow("final deletion") << 2;
}

// The user's own action does the same work as a received event and also leaves a message for the
// other members: one row in tbl_eventout and one newEvent signal. The incoming row is gone at the
// end in both cases.
void TstSyncTrash::ownGuiEventsAreRecorded()
{
    QFETCH(int, kind);

    const SFile file = seed(QStringLiteral("mine.txt"), true);
    QVERIFY(file.fileId);
    const QString docs = QStringLiteral("GDOCS") + QString::number(m_Counter);
    AEvent *event = nullptr;
    if (kind == 0)
        event = undelete(file, docs.toLatin1(), QStringLiteral("/docs/"), QStringLiteral("mine.txt"), true);
    else if (kind == 1)
        event = recover(file, {docs}, QStringLiteral("/docs/"), QStringLiteral("mine.txt"), true);
    else
        event = finalDeletion(file, {QString::fromLatin1(file.versionId)}, true);
    const quint32 eventId = event->getEventID();

    QVERIFY(run(kind, event, true));

    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    QCOMPARE(GuiTest::rows(m_Fix->db(), QStringLiteral("tbl_eventout"), m_Space).size(), 1);
    QCOMPARE(m_Recorder->sent, 1);
    // Only other members' changes go to the history.
    QCOMPARE(m_Recorder->history, 0);
    QCOMPARE(fileRow(file.globalId), kind == 2 ? QString() : QStringLiteral("/docs/|mine.txt|0|1"));
    // The fixture's database is shared by all tests, so the outgoing row is taken away here.
    m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventout"));
}

// This device's own undelete, read back from the space's log (the outgoing copy: creator type 3,
// this device's id) after it was applied here, only confirms it: nothing moves again on disk or in
// the database, the name-confirmed count the action raised goes down, and its row goes.
void TstSyncTrash::ownUndeleteReadBackIsAConfirmation()
{
    const SFile file = seed(QStringLiteral("a.txt"), true);
    QVERIFY(file.fileId);
    const QByteArray targetId = "GT" + QByteArray::number(m_Counter);
    QVERIFY(
        m_Fix->db().seed({DBAPITest::dir("/", QStringLiteral("other"), targetId)}, m_Space).fileId(targetId));
    QVERIFY(QDir().mkpath(root() + QStringLiteral("other")));
    const QString nameConfirmed
        = QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE ID = %1").arg(file.fileId);

    // The action itself: /docs/a.txt comes back as /other/b.txt and NameConfirmed goes from 0 to
    // 1, one change that waits to be read back.
    QVERIFY(
        run(0, undelete(file, targetId, QStringLiteral("/elsewhere/"), QStringLiteral("b.txt"), true), true));
    const QStringList applied = FrameTest::tree(root());
    QCOMPARE(fileRow(file.globalId), QStringLiteral("/other/|b.txt|0|1"));
    QCOMPARE(m_Fix->db().count(nameConfirmed), 1);
    // Emptied between the two passes, so that the count of 0 at the end proves that the read-back
    // sent nothing. Otherwise the row of the first pass would be counted.
    m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventout"));

    // A new event with an id and a row of its own, as the first one was taken over by the worker.
    // undelete() gives it creator type 6, which is replaced by 3 before it is delivered.
    CEventFileUndeleted *readBack
        = undelete(file, targetId, QStringLiteral("/other/"), QStringLiteral("b.txt"), true);
    readBack->setCreatorType(3);
    const quint32 eventId = readBack->getEventID();
    QVERIFY(m_Worker->processUndeleteFileEvent(readBack));

    QCOMPARE(FrameTest::tree(root()), applied);
    QCOMPARE(fileRow(file.globalId), QStringLiteral("/other/|b.txt|0|1"));
    QCOMPARE(m_Fix->db().count(nameConfirmed), 0);
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    QCOMPARE(GuiTest::rows(m_Fix->db(), QStringLiteral("tbl_eventout"), m_Space).size(), 0);
    QCOMPARE(m_Recorder->reDownloads, QStringList());
    QVERIFY(doubledPlaces().isEmpty());
}

// ---- Hostile events ----------------------------------------------------------------------------

void TstSyncTrash::hostileEventsAreRefused_data()
{
    // An empty `fileId` or `other` means the valid id. `other` is the target for an undelete, the
    // folder list for a recovery and an additional version for a final deletion. "file", "chain"
    // and "unknown outer" are no ids but words that the test turns into ids, which exist only
    // after seeding.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("name");

    QTest::newRow("undelete, unsafe file id") << 0 << "../../x"
                                              << ""
                                              << "a.txt";
    QTest::newRow("undelete, unsafe target id") << 0 << ""
                                                << "GX/.."
                                                << "a.txt";
    QTest::newRow("undelete, name with separator") << 0 << ""
                                                   << ""
                                                   << "../a.txt";
    QTest::newRow("recovery, unsafe folder id") << 1 << ""
                                                << "../GX"
                                                << "a.txt";
    QTest::newRow("recovery, name with separator") << 1 << ""
                                                   << ""
                                                   << "a/b";
    // The listed folders do not lie one in the other.
    QTest::newRow("recovery, folders not a chain") << 1 << ""
                                                   << "chain"
                                                   << "a.txt";
    // A folder known here lies in one not known: no chain, never a folder that comes later.
    QTest::newRow("recovery, known folder in an unknown one") << 1 << ""
                                                              << "unknown outer"
                                                              << "a.txt";
    QTest::newRow("recovery, folder is a file") << 1 << ""
                                                << "file"
                                                << "a.txt";
    QTest::newRow("undelete, target is a file") << 0 << ""
                                                << "file"
                                                << "a.txt";
    QTest::newRow("final deletion, unsafe version id") << 2 << ""
                                                       << "../../etc/passwd"
                                                       << "";
    QTest::newRow("final deletion, unsafe file id") << 2 << "a\\b c"
                                                    << ""
                                                    << "";
}

void TstSyncTrash::hostileEventsAreRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, fileId);
    QFETCH(QString, other);
    QFETCH(QString, name);

    SFile file = seed(QStringLiteral("a.txt"), true);
    QVERIFY(file.fileId);
    // Supplies the ids for the wrong references: the file itself where a folder is expected, and
    // the folder "away", which lies in /far/ and so has nothing to do with /docs/.
    const SFile elsewhere = seed(QStringLiteral("e.txt"), true, true, QStringLiteral("/far/away/"));
    QVERIFY(elsewhere.fileId);
    m_Fix->db().exec(
        QStringLiteral("UPDATE tbl_file SET Flags = 3 WHERE SpaceID = %1 AND Name = 'away'").arg(m_Space));
    // Only the id that goes into the event changes. The row, the version and the blob keep the
    // real one, so there is something that could be damaged.
    if (!fileId.isEmpty())
        file.globalId = fileId.toLatin1();
    const QString docs = QStringLiteral("GDOCS") + QString::number(m_Counter);
    const QStringList before = state();
    AEvent *event = nullptr;
    if (other == QLatin1String("file"))
        other = QString::fromLatin1(elsewhere.globalId);
    if (kind == 0) {
        event = undelete(file, (other.isEmpty() ? docs : other).toLatin1(), QStringLiteral("/docs/"), name);
    } else if (kind == 1) {
        // The list runs from the nearest folder outwards. "chain" claims that docs lies in "away",
        // although it lies in the root; "unknown outer" claims that it lies in a folder without a
        // row. Both have to be refused as a whole, though docs on its own would be a valid target.
        QStringList parents {docs};
        if (other == QLatin1String("chain"))
            parents = QStringList {docs, QStringLiteral("GD%1away").arg(m_Counter)};
        else if (other == QLatin1String("unknown outer"))
            parents = QStringList {docs, QStringLiteral("GUNKNOWN%1").arg(m_Counter)};
        else if (!other.isEmpty())
            parents = QStringList {other};
        event = recover(file, parents, QStringLiteral("/docs/"), name);
    } else {
        // The valid version comes first and the bad one after it. One bad id refuses the whole
        // event, so a worker that removed blobs while still checking the list would lose the first
        // one, and the check of the blob below would see it.
        QStringList versions {QString::fromLatin1(file.versionId)};
        if (!other.isEmpty())
            versions << other;
        event = finalDeletion(file, versions);
    }
    const quint32 eventId = event->getEventID();

    QVERIFY(!run(kind, event, false));

    QCOMPARE(state(), before);
    QVERIFY(QFile::exists(file.blob) || !fileId.isEmpty());
    // Refused and yet finished: the event can never become valid, so it must not stay and be tried
    // again. An event that fails only because the disk is missing is kept instead.
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
}

// The folder /docs/ is a link to a directory outside the space, while its row looks as before. The
// ids are valid, so only a look at the real path can show that the restore would write elsewhere.
void TstSyncTrash::linkedFolderCannotLeadOutside()
{
    const SFile file = seed(QStringLiteral("a.txt"), true);
    QVERIFY(file.fileId);
    const QString outside = m_Fix->tempPath(QStringLiteral("outside%1").arg(m_Counter));
    QVERIFY(QDir().mkpath(outside));
    // The real folder has to go first, because QFile::link() does not replace something that
    // exists.
    QVERIFY(QDir(root() + QStringLiteral("docs")).removeRecursively());
    QVERIFY(QFile::link(outside, root() + QStringLiteral("docs")));
    CEventFileUndeleted *event = undelete(
        file, "GDOCS" + QByteArray::number(m_Counter), QStringLiteral("/docs/"), QStringLiteral("a.txt"));
    const quint32 eventId = event->getEventID();

    QVERIFY(!m_Worker->processUndeleteFileEvent(event));

    // Hidden entries are listed too, so that even a temporary file with a leading dot would be
    // noticed.
    QVERIFY(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(fileRow(file.globalId), QStringLiteral("/docs/|a.txt|2|0"));
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
}

void TstSyncTrash::unavailableRootKeepsTheRow_data()
{
    ownGuiEventsAreRecorded_data();
}

void TstSyncTrash::unavailableRootKeepsTheRow()
{
    QFETCH(int, kind);

    const SFile file = seed(QStringLiteral("a.txt"), kind != 1);
    QVERIFY(file.fileId);
    const QString docs = QStringLiteral("GDOCS") + QString::number(m_Counter);
    AEvent *event = nullptr;
    if (kind == 0)
        event = undelete(file, docs.toLatin1(), QStringLiteral("/docs/"), QStringLiteral("a.txt"));
    else if (kind == 1)
        event = recover(file, {docs}, QStringLiteral("/docs/"), QStringLiteral("a.txt"));
    else
        event = finalDeletion(file, {QString::fromLatin1(file.versionId)});
    const quint32 eventId = event->getEventID();
    // An unmounted disk looks like a folder without the hidden folder.
    QVERIFY(QDir(root() + QStringLiteral(".quorvex")).removeRecursively());
    const QStringList before = state();

    QVERIFY(!run(kind, event, false));

    QCOMPARE(state(), before);
    // The event waits: its row stays with status 1, and the queue no longer knows its id. Were the
    // id still known, the event could be taken for one already in work when it is read again.
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventId));
    QVERIFY(QFile::exists(file.blob));
}

// ---- Fault sweep -------------------------------------------------------------------------------

void TstSyncTrash::everyStatementMayFail_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("gui");
    QTest::newRow("undelete") << 0 << false;
    QTest::newRow("recovery") << 1 << false;
    QTest::newRow("final deletion of a file in the folder") << 2 << false;
    QTest::newRow("own undelete") << 0 << true;
    QTest::newRow("own final deletion") << 2 << true;
}

// Round n lets the statement with number n fail, counted from 0, and then delivers the event again
// without a fault. With a handler of 12 statements, rounds 0 to 11 each lose one; in round 12 the
// fault is never reached, and the sweep ends. New statements are covered without a change here.
void TstSyncTrash::everyStatementMayFail()
{
    QFETCH(int, kind);
    QFETCH(bool, gui);

    for (int failing = 0;; ++failing) {
        // A fault that fired in every round would keep the loop going for ever; this bound turns
        // that into a failure.
        QVERIFY2(failing < 400, "the sweep does not end");
        // QString::arg() leaves "%%" as it is, and in LIKE two percent signs match the same as
        // one. The rows of earlier rounds go, so that a round sees only its own file.
        m_Fix->db().exec(
            QStringLiteral("DELETE FROM tbl_file WHERE SpaceID = %1 AND Name LIKE 's%%.txt'").arg(m_Space));
        m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventin"));
        m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventout"));
        QDir(root() + QStringLiteral("docs")).removeRecursively();
        QDir().mkpath(root() + QStringLiteral("docs"));
        // The name goes into the hash of the global id, so each round has ids and a blob of its
        // own and cannot profit from what an earlier one left.
        const QString name = QStringLiteral("s%1.txt").arg(failing);
        const SFile file = seed(name, kind != 2);
        QVERIFY(file.fileId);
        const QString docs = QStringLiteral("GDOCS") + QString::number(m_Counter);
        // The worker takes over each event it is given, so the second delivery needs a new one.
        // Each call also stores a row in tbl_eventin, which is why this table is emptied before
        // the second call.
        auto make = [&]() -> AEvent * {
            if (kind == 0)
                return undelete(file, docs.toLatin1(), QStringLiteral("/docs/"), name, gui);
            if (kind == 1)
                return recover(file, {docs}, QStringLiteral("/docs/"), name, gui);
            return finalDeletion(file, {QString::fromLatin1(file.versionId)}, gui);
        };

        // The counter and the mark are reset before the fault is armed, and it is disarmed right
        // after the run. Seeding and checking are thus never hit, and a value of -1 means that no
        // fault is planned.
        m_Calls = 0;
        m_Fired = false;
        m_Failing = failing;
        // The result is not checked: whether the run succeeds depends on which statement failed.
        // What counts is the state it leaves.
        run(kind, make(), gui);
        m_Failing = -1;
        const bool fired = m_Fired;

        // No stray: the database and the folder tell the same story.
        const QString row = fileRow(file.globalId);
        const QString absolute = root() + QStringLiteral("docs/") + name;
        // After a failed final deletion, a row that is still there has to have its file on disk.
        // After a failed restore there are two valid outcomes: the row is live, or neither the
        // content nor a placeholder is in the folder. Content beside a trashed row would later be
        // taken for a new file.
        if (kind == 2) {
            QVERIFY2(row.isEmpty() || QFile::exists(absolute), qPrintable(row));
        } else {
            const bool restored = row.startsWith(QLatin1String("/docs/|") + name + QLatin1String("|0"));
            QVERIFY2(restored
                    || (!QFile::exists(absolute) && !QFile::exists(absolute + QStringLiteral(".quorvex"))),
                qPrintable(QStringLiteral("%1 at %2").arg(row).arg(failing)));
        }

        // The next delivery finishes.
        m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventin"));
        // In the last round the first run met no fault and the work is already done, so this call
        // also shows that a repeated delivery leaves a finished result as it is.
        run(kind, make(), gui);
        if (kind == 2) {
            QCOMPARE(fileRow(file.globalId), QString());
            QVERIFY(!QFile::exists(absolute));
            QVERIFY(!QFile::exists(file.blob));
        } else {
            QCOMPARE(fileRow(file.globalId), QStringLiteral("/docs/|%1|0|1").arg(name));
            QCOMPARE(readBytes(absolute), file.content);
        }
        QVERIFY(doubledPlaces().isEmpty());
        QVERIFY(!QFile::exists(
            root() + QStringLiteral(".quorvex/.xchgOut/") + QString::fromLatin1(file.globalId)));
        m_Scans->scans.clear();
        if (!fired)
            break;
    }
}

// ---- The rule engine's view of our own moves ---------------------------------------------------

void TstSyncTrash::ownTrashMovesMakeNoJob_data()
{
    QTest::addColumn<int>("kind");
    // "": content written and taken back at every failing statement; "saved": the user saves into
    // it while it is parked; "interrupted": a file changed here, parked by an interrupted run,
    // waits for the event.
    QTest::addColumn<QString>("stands");
    QTest::newRow("undelete: written content taken back") << 0 << "";
    QTest::newRow("recovery: written content taken back") << 1 << "";
    QTest::newRow("undelete: saved while parked, the save is the user's") << 0 << "saved";
    QTest::newRow("final deletion: a changed file put back from an interrupted run") << 2 << "interrupted";
}

// What the trash's handlers move in and out of the space folder, seen by the daemon's real watch
// and a real rule engine, makes no job; only a save of the user's does.
void TstSyncTrash::ownTrashMovesMakeNoJob()
{
    QFETCH(int, kind);
    QFETCH(QString, stands);
    // The list of announced moves is one for the whole process. It is emptied here and at the end,
    // so that entries of other tests neither hide a report in this one nor spoil the check of its
    // size.
    CParkingMoves::shared().clear();

    if (stands == QLatin1String("interrupted")) {
        // Changed here, so that it comes back for good and the daemon sees every move of it.
        const SFile file = seed(QStringLiteral("gone.txt"), false);
        QVERIFY(file.fileId);
        const QString absolute = root() + QStringLiteral("docs/gone.txt");
        // The place where the worker parks a file before it decides on it, named by the global id.
        // Moving the file there by hand gives the state after a run that stopped between parking
        // and putting back.
        const QString parked
            = root() + QStringLiteral(".quorvex/.xchgOut/") + QString::fromLatin1(file.globalId);
        QVERIFY(TestSupport::writeFile(absolute, "changed here"));
        QVERIFY(QFile::rename(absolute, parked));
        // The watch starts only after the test's own writes and the rename, which would otherwise
        // be reported as the user's and make jobs.
        SyncTest::CLiveReports live(m_Space, root());
        QVERIFY(live.isValid());

        QVERIFY(run(kind, finalDeletion(file, {QString::fromLatin1(file.versionId)}), false));

        QCOMPARE(live.jobs(), QStringList());
        // An empty list of jobs proves something only if the watch saw the file come back. This
        // check rules out a watch that reported nothing at all.
        QVERIFY2(!live.reports().isEmpty(), "the put-back was not reported");
        QCOMPARE(fileRow(file.globalId), QString());
        QCOMPARE(readBytes(absolute), QByteArray("changed here"));
        QVERIFY(!QFile::exists(parked));
        // What came back is the user's: a scan records it.
        QCOMPARE(m_Scans->scans.size(), 1);
        // Each move announced in advance has been matched by its report. One left over could
        // swallow a later change of the user's.
        QCOMPARE(CParkingMoves::shared().size(), 0);
        return;
    }

    // A worker whose planned fault first reads what the daemon saw so far: the content written
    // stands in the folder at that moment, so its coming is reported before it is taken back.
    m_Recorder.reset();
    m_Scans.reset();
    m_Worker = std::make_unique<CFSJobSynchronizer>(nullptr, m_Queue.get());
    m_Worker->setDataBaseName(m_Fix->dataBaseName());
    m_Worker->setDataBaseHook([this](CDBFileSystemAPI *api) {
        api->dbConnection().setFaultHook([this](const QString &, int) {
            // The order of the two conditions matters: with no fault planned the call is not even
            // counted. Otherwise the number is compared and then raised, so with m_Failing 2 the
            // third statement fails and those after it run again. Only one statement fails in a
            // run, and the worker's clean-up can reach the database.
            if (m_Failing < 0 || m_Calls++ != m_Failing)
                return QSqlError();
            m_Fired = true;
            if (m_AtFault)
                m_AtFault();
            return SyncTest::injectedFault();
        });
    });
    m_Scans = std::make_unique<CScanJobCatcher>(m_Worker.get());
    m_Recorder = std::make_unique<CRecorder>(m_Worker.get());

    const bool saved = stands == QLatin1String("saved");
    // Counts how often the written content was moved out of the folder again, over all rounds.
    // Rounds that fail before the content is written add nothing.
    int takenBack = 0;
    for (int failing = 0;; ++failing) {
        QVERIFY2(failing < 400, "the sweep does not end");
        m_Fix->db().exec(
            QStringLiteral("DELETE FROM tbl_file WHERE SpaceID = %1 AND Name LIKE 's%%.txt'").arg(m_Space));
        m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventin"));
        m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventout"));
        const QString name = QStringLiteral("s%1.txt").arg(failing);
        const SFile file = seed(name, true);
        QVERIFY(file.fileId);
        const QString absolute = root() + QStringLiteral("docs/") + name;
        const QString parkedPlace
            = root() + QStringLiteral(".quorvex/.xchgOut/") + QString::fromLatin1(file.globalId);
        const QString docs = QStringLiteral("GDOCS") + QString::number(m_Counter);
        bool savedNow = false;
        // Called at the worker's disk steps and interested in one only: this round's file has just
        // been moved to its parking place. It holds references to variables of the round and is
        // therefore removed before they end.
        m_Worker->setDiskStepHook(
            [&](CSyncParking::EDiskStep step, const QString &original, const QString &parked) {
                if (step != CSyncParking::eDiskStepParked || original != absolute || parked != parkedPlace)
                    return;
                ++takenBack;
                // Writes into the parked file, as a program would that still has it open. The
                // worker must then not throw it away as its own copy.
                if (saved)
                    savedNow = TestSupport::writeFile(parked, "saved at the last moment");
            });
        // Made after seeding and anew in each round, so it sees the worker's moves and none of the
        // preparation.
        SyncTest::CLiveReports live(m_Space, root());
        QVERIFY(live.isValid());

        QStringList jobs;
        // Jobs are collected twice, at the moment of the fault and after the run. Read only at the
        // end, the coming and going of the content could cancel out, and a job made in between
        // would not be seen.
        m_AtFault = [&] { jobs += live.jobs(); };
        m_Calls = 0;
        m_Fired = false;
        m_Failing = failing;
        if (kind == 0)
            run(kind, undelete(file, docs.toLatin1(), QStringLiteral("/docs/"), name), false);
        else
            run(kind, recover(file, {docs}, QStringLiteral("/docs/"), name), false);
        m_Failing = -1;
        m_AtFault = nullptr;
        m_Worker->setDiskStepHook(nullptr);
        const bool fired = m_Fired;

        jobs += live.jobs();
        // With a save in the parked file the content comes back and makes one job, the one for
        // this file. In all other rounds there must be none, also when the content was written and
        // taken back.
        if (savedNow) {
            // The save came into the folder with the put-back: the engine records it.
            QCOMPARE(readBytes(absolute), QByteArray("saved at the last moment"));
            QCOMPARE(jobs, QStringList {QStringLiteral("8 | > /docs/|%1").arg(name)});
        } else {
            QVERIFY2(jobs.isEmpty(),
                qPrintable(QStringLiteral("at %1: %2").arg(failing).arg(jobs.join(QLatin1String("; ")))));
        }
        m_Scans->scans.clear();
        // The folder is emptied for the next round. This round's watch may still see it, but its
        // jobs are not read any more.
        QDir(root() + QStringLiteral("docs")).removeRecursively();
        QDir().mkpath(root() + QStringLiteral("docs"));
        QFile::remove(parkedPlace);
        if (!fired)
            break;
    }
    // Not a sweep that never wrote content and took it back.
    QVERIFY(takenBack > 0);
    CParkingMoves::shared().clear();
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSyncTrash)
#include "tst_synctrash.moc"
