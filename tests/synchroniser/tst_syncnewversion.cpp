// Received new versions on real space folders and the real database: the version is recorded and,
// when it becomes current with its blob here, its checked content replaces the file; a file changed
// here, an unsynchronised local version and a conflict keep what stands in the folder; a damaged
// blob never reaches it; this device's own version coming back is only numbered; hostile input and
// linked folders change nothing; and every event ends exactly once, also under injected faults.
#include "FrameSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSynchronizer.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;
using namespace FrameTest;

namespace {

// The folder as the database and the events write it, with a slash at both ends. On disk the same
// folder is root() + "docs/", which filePath() puts together.
const QString cDocs = QStringLiteral("/docs/");
// The file that init() seeds as GF-1 in every test's space. Tests that need a second history use
// cOther with GF-2 so that the rows of GF-1 stay as seeded.
const QString cName = QStringLiteral("report.txt");
const QString cOther = QStringLiteral("other.txt");
// Sixteen bytes. localChangeKept relies on that size: its "RECORDED CONTENT" is sixteen bytes too,
// so a comparison of sizes cannot tell the two apart.
const QByteArray cOldContent = "recorded content";
// The seeded versions' creation time, which the local file carries.
const qint64 cOldMs = 1600000000000;
// The received version's modification time, and its event's. It lies well after cOldMs, so a file
// still carrying the old time is seen at once by newVersionWritten.
const qint64 cNewMs = 1700000000000;
// Small blocks so that a blob spans several of them.
const quint64 cTestBlockSize = 1024;

// What makeBlob() leaves in the archive. In all five cases the fingerprint handed back is that of
// the true content, so the event describes the right version and the blob alone is good, absent or
// damaged.
enum EBlob
{
    eGood,
    eNone,
    // One byte differs and the size is the same, so the size of the restored content does not give
    // it away.
    eOtherContent,
    eCutAtBlockBoundary,
    eWrongKey
};

// Repeatable text of at least 3500 bytes, which is more than three blocks of cTestBlockSize. The
// factor scatters the numbers: with seed 0 the lines carry 0, 7919, 5831 and so on. Another seed
// starts elsewhere in that sequence, seed 1 at 7919, which gives the files of faultSweep()
// different contents.
QByteArray newContent(int seed = 0)
{
    QByteArray data;
    // The size is tested before a line is added, so the text ends with a whole line and may run
    // past 3500 by less than one line.
    for (int i = 0; data.size() < 3500; ++i)
        data += "line " + QByteArray::number((i + seed) * 7919 % 10007) + " of the new version\n";
    return data;
}

using SyncTest::readBytes;

// The worker under test; the file-creation handler is recorded in place of the real one, which
// ends the converted event as the real one does.
class CNewVersionWorker : public CFSJobSynchronizer
{
public:
    // Takes the bench's queue rather than one of its own, so a test can ask that queue afterwards
    // whether an event's id is still known or waiting.
    CNewVersionWorker(const CArchiverFixture &fixture, CSynchronizer *queue)
        : CFSJobSynchronizer(nullptr, queue)
    {
        setDataBaseName(fixture.dataBaseName());
    }

    // Reached when a version event turns out to be for an unknown file. It notes "event id|version
    // id|file id", ends the event and answers with m_FileCreateResult. An empty m_FileCreates
    // therefore proves that no event was turned into a creation, which hostileInput() checks.
    bool processCreateFileEvent(CEventFirstFileCreated *event) override
    {
        m_FileCreates << QStringLiteral("%1|%2|%3")
                             .arg(event->getEventID())
                             .arg(event->getGlobalID(), event->getRelatedFileGlobalID());
        // Without this the row in tbl_eventin would stay, and unknownFileBecomesCreation() could
        // not tell a converted event from an abandoned one.
        context().bookkeeping().cleanUpEventIn(event, true, true);
        return m_FileCreateResult;
    }

    // One entry per call, in call order, so a conversion made twice would show as two entries.
    QStringList m_FileCreates;
    bool m_FileCreateResult = true;
};

} // namespace

// Each test, and each data row, runs in a new space made by init(). The usual road is makeBlob(),
// then versionEvent(), newWorker() and apply(), followed by checks on four places: the file on
// disk, the version and file rows, the event's row in tbl_eventin, and the signals caught by
// m_Sink or a spy. The order of the first two matters, since versionEvent() takes the compressed
// flag that makeBlob() left in m_Compressed.
class TstSyncNewVersion : public QObject, private FrameTest::CSpaceBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void nullEvent();
    void newVersionWritten_data();
    void newVersionWritten();
    void localChangeKept_data();
    void localChangeKept();
    void damagedBlobNeverSwappedIn_data();
    void damagedBlobNeverSwappedIn();
    void exchangeEndsLoggedByWhatFollows_data();
    void exchangeEndsLoggedByWhatFollows();
    void recordMadeAgainAfterALockConflict_data();
    void recordMadeAgainAfterALockConflict();
    void conflict();
    void unsyncedLocalVersionStaysCurrent();
    void ownVersionComesBack_data();
    void ownVersionComesBack();
    void olderOwnVersionReadBackKeepsTheNewer();
    void fileInTrash();
    void folderRow();
    void tooLongName();
    void hostileInput_data();
    void hostileInput();
    void symlinkedParent();
    void unknownFileBecomesCreation();
    void unavailableRoot();
    void replayAfterContentWritten();
    void exitSweep();
    void faultSweep();

private:
    // Built from the running space number, for example NVSPACE3 for the third space, so the
    // archive paths of one test do not meet those of another although both use ids such as GV-NEW.
    QString globalSpaceID() const { return QStringLiteral("NVSPACE%1").arg(m_SpaceCount); }
    QString filePath(const QString &name = cName) const { return root() + QStringLiteral("docs/") + name; }
    std::unique_ptr<CNewVersionWorker> newWorker();
    // Seeds /docs/<name> with its first version (archived, in the folder) and writes the file.
    // Further versions (and their parent edges) go in `extra`; `current` names the one in the folder.
    bool seedFile(const QString &name, const QByteArray &fileID, const QByteArray &firstVersion,
        const QList<DBAPITest::SSeed> &extra = {}, const QByteArray &current = QByteArray());
    // Makes the blob of a version as `kind` says; the fingerprint of the true content.
    QByteArray makeBlob(const QString &versionID, const QByteArray &content, EBlob kind);
    // A new version as another member sends it, stored in tbl_eventin; one reference, the caller's.
    // This device's own version "own edit!" of GF-2 after `previousID`, as it comes back from the log.
    CEventVersionCreated *ownVersionReadBack(const QString &versionID, const QString &previousID);
    CEventVersionCreated *versionEvent(const QString &versionID, const QString &previousID,
        const QByteArray &content, const QByteArray &fingerprint, bool archived = true,
        const QString &fileID = QStringLiteral("GF-1"), const QString &name = cName);
    bool apply(CNewVersionWorker &worker, CEventVersionCreated *event, bool *result);
    // "GlobalID|VersionNo|Flags" of the space's versions (the compressed bit left out), and the file row's
    // current and in-folder versions and flags.
    QStringList versionRows() const;
    QString fileState(const QByteArray &fileID = "GF-1") const;
    int versionFlags(const QString &versionID) const;
    // The archive path of a version's blob in the current space. Tests write here to make a blob
    // present and look here to see whether it was kept or dropped.
    QString blobPath(const QString &versionID) const
    {
        return CArchiveManager::getPathToFileInArchive(globalSpaceID(), versionID, true, true) + versionID;
    }
    // Changes how the space keeps blobs. The tests use mode 0 for keeping every version, 2 for
    // keeping only current content and 4 for a limit of versionCount versions.
    bool setDownloadContent(unsigned int mode, unsigned int versionCount);
    // Whether the converter compressed the last blob made.
    bool m_Compressed = false;

    // Shared by all workers of a test, because newWorker() connects each of them to it. Where two
    // workers follow one another, as in replayAfterContentWritten(), its lists cover both; init()
    // empties it.
    SyncTest::CWorkerSink m_Sink;
};

void TstSyncNewVersion::initTestCase()
{
    QVERIFY(openBench("syncnewversion"));
}

// QtTest calls this before each data row as well as before each plain test, so rows never see one
// another's files or versions.
void TstSyncNewVersion::init()
{
    // The baseline is taken before the test makes any event; cleanup() compares against it. Taken
    // later, it would count an object that the test itself then fails to release.
    m_LiveObjects = IGuardedEmit::liveObjects();
    m_Sink.clear();
    // Must come before the space is added: the space's name and globalSpaceID() both derive from
    // the count, and a repeated number would reuse the ids of the previous space.
    ++m_SpaceCount;
    m_Space = SyncTest::addSpaceWithDocs(
        *m_Fixture, QStringLiteral("nv%1").arg(m_SpaceCount), globalSpaceID().toLatin1());
    QVERIFY(m_Space);
    QVERIFY(seedFile(cName, "GF-1", "GV-OLD"));
    QVERIFY(SyncTest::makeExchangeFolders(root()));
}

// Checks that hold after whatever the test did. The live object count must be back at its
// baseline, so an event released too seldom or too often fails here, and the folder outside the
// spaces must be empty.
void TstSyncNewVersion::cleanup()
{
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
    // Only symlinkedParent() puts a file there, and it removes that file itself before it ends.
    QCOMPARE(tree(m_Fixture->tempPath(QStringLiteral("outside"))), QStringList());
}

void TstSyncNewVersion::cleanupTestCase()
{
    closeBench();
}

// A worker on the fixture's database and the shared queue, with its signals going to m_Sink. Tests
// make a second one to stand for a later delivery that carries over none of the first worker's
// hooks.
std::unique_ptr<CNewVersionWorker> TstSyncNewVersion::newWorker()
{
    auto worker = std::make_unique<CNewVersionWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectSink(*worker, m_Sink, true);
    return worker;
}

// Always writes cOldContent to disk, whichever version `current` names. A test whose current
// version has other content must write the file again afterwards with the size it seeded, as
// unsyncedLocalVersionStaysCurrent() does with the 11 bytes of "local edits".
bool TstSyncNewVersion::seedFile(const QString &name, const QByteArray &fileID,
    const QByteArray &firstVersion, const QList<DBAPITest::SSeed> &extra, const QByteArray &current)
{
    // One seeding: rows refer to each other by global id only within it.
    QList<DBAPITest::SSeed> rows {DBAPITest::file(cDocs, name, fileID),
        DBAPITest::version(fileID, firstVersion, 1, 8, cOldContent.size(),
            QCryptographicHash::hash(cOldContent, QCryptographicHash::Md5)),
        DBAPITest::parent(firstVersion, QByteArray())};
    // The extra versions go in before the row that names the current version, since that row may
    // refer to one of them.
    rows += extra;
    rows << DBAPITest::current(fileID, current.isEmpty() ? firstVersion : current);
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(rows, m_Space);
    // A missing file id stops here, so no file is put on disk without a row that knows it.
    return seeded.fileId(fileID)
        && m_Fixture->writeFile(
            m_Space, cDocs, name, cOldContent, QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC));
}

// Converts the true content first and keeps its fingerprint, then for two of the kinds converts
// again with another byte or another key over the same .blob file. An empty result means that a
// step failed. A missing blob is no failure: eNone still returns the fingerprint, which the event
// needs.
QByteArray TstSyncNewVersion::makeBlob(const QString &versionID, const QByteArray &content, EBlob kind)
{
    CBlobConverter converter(cTestBlockSize, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    const QString plain = m_Fixture->tempPath(QStringLiteral("plain-%1").arg(versionID));
    QByteArray written = content;
    if (kind == eOtherContent)
        written[100] = written[100] == 'x' ? 'y' : 'x';
    if (!TestSupport::writeFile(plain, content))
        return QByteArray();
    QByteArray key = m_Fixture->spaceKey(m_Space);
    QByteArray iv;
    qint64 blobSize = 0;
    // A reference to the member, so the converter's decision reaches versionEvent() without being
    // passed through each test.
    bool &compressed = m_Compressed;
    compressed = false;
    CBlobConverter::TFingerprints fingerprints;
    if (!converter.fileToBlob(plain, plain + QStringLiteral(".blob"), key, iv, compressed, blobSize,
            fingerprints, true, false, true))
        return QByteArray();
    // Copied before the second conversion, which fills `fingerprints` anew. For eOtherContent the
    // later value would match the altered content, and the blob would no longer count as damaged.
    const QByteArray fingerprint = fingerprints.first;
    if (kind == eOtherContent || kind == eWrongKey) {
        QByteArray otherKey = kind == eWrongKey ? QByteArray(32, 'w') : m_Fixture->spaceKey(m_Space);
        if (!TestSupport::writeFile(plain, written)
            || !converter.fileToBlob(plain, plain + QStringLiteral(".blob"), otherKey, iv, compressed,
                blobSize, fingerprints, true, false, true))
            return QByteArray();
    }
    QByteArray blob = readBytes(plain + QStringLiteral(".blob"));
    // Two reads move past the IV and the first block, and the blob is cut exactly there. What
    // remains consists of whole items, so no length runs past the end; the content is merely too
    // short. A cut in the middle of an item would be the easier case to notice.
    if (kind == eCutAtBlockBoundary) {
        // Items: the IV, then one per block, each a length and its bytes.
        QDataStream stream(blob);
        stream.setVersion(12);
        QByteArray item;
        stream >> item;
        stream >> item;
        blob.truncate(int(stream.device()->pos()));
    }
    // For eNone the archive stays empty, while the fingerprint below is returned as usual.
    if (kind != eNone && !TestSupport::writeFile(blobPath(versionID), blob))
        return QByteArray();
    return fingerprint;
}

// Builds a complete, well-formed event from another device and stores it, which gives it the row
// and id that the tests follow. Call it after makeBlob() for the same content, because the
// compressed flag comes from there. Tests that need a different creator, parent or path change the
// object afterwards.
CEventVersionCreated *TstSyncNewVersion::versionEvent(const QString &versionID, const QString &previousID,
    const QByteArray &content, const QByteArray &fingerprint, bool archived, const QString &fileID,
    const QString &name)
{
    auto *event = new CEventVersionCreated();
    event->setSpaceID(m_Space);
    event->setGlobalSpaceID(globalSpaceID());
    event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
    event->setCreatorType(0);
    event->setEventTimeStamp(QDateTime::fromMSecsSinceEpoch(cNewMs, Qt::UTC));
    event->setGlobalID(versionID);
    // The id of /docs/ in each seeded space. A test whose file lies in another folder has to
    // replace it, as symlinkedParent() does.
    event->setParentGlobalID(QStringLiteral("DOCS-1"));
    event->setRelatedFileGlobalID(fileID);
    event->setPrevVersionGlobalID(previousID);
    event->setArchived(archived);
    auto *info = new CEventFileInfo();
    info->setFilePath(cDocs);
    info->setFileName(name);
    info->setFileSize(content.size());
    info->setFingerPrint(fingerprint);
    info->setCompressed(m_Compressed);
    info->setFileTimeStamp(QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC));
    // This is the time that the written file must carry, while the file time stamp above stays at
    // cOldMs. newVersionWritten() would notice if the two were mixed up.
    info->setModificationTimeStamp(QDateTime::fromMSecsSinceEpoch(cNewMs, Qt::UTC));
    event->setFileInfo(info);
    storeEventIn(*m_Fixture, event);
    return event;
}

// Gives two separate answers. The return value is that of SyncTest::handOver(), and `result` is
// what the worker returned. A worker may return false for an event that has ended properly, as
// with a damaged blob, so the tests check both.
bool TstSyncNewVersion::apply(CNewVersionWorker &worker, CEventVersionCreated *event, bool *result)
{
    return SyncTest::handOver(event, result,
        [&worker](CEventVersionCreated *held) { return worker.processCreateVersionEvent(held); });
}

// Limited to the current space, since other spaces hold versions with the same ids. Bit 4 is
// masked out because it depends on whether the converter compressed the content. The order by id
// makes the lists comparable: GV-NEW comes before GV-OLD.
QStringList TstSyncNewVersion::versionRows() const
{
    return m_Fixture->db().rows(
        QStringLiteral("SELECT GlobalID, VersionNo, Flags & ~4 FROM tbl_version WHERE SpaceID = %1 "
                       "ORDER BY GlobalID")
            .arg(m_Space));
}

// Returns "current|in folder|flags", such as GV-NEW|GV-OLD|0 for a version that is recorded but
// not yet written. The left joins keep the file's row when a version is not set and show '-' in
// its place. A file that does not exist gives an empty string.
QString TstSyncNewVersion::fileState(const QByteArray &fileID) const
{
    return m_Fixture->db()
        .rows(
            QStringLiteral("SELECT IFNULL(c.GlobalID, '-'), IFNULL(i.GlobalID, '-'), f.Flags FROM tbl_file f "
                           "LEFT JOIN tbl_version c ON c.ID = f.CurrentVersionID "
                           "LEFT JOIN tbl_version i ON i.ID = f.CurrentVersionInFSID "
                           "WHERE f.SpaceID = %1 AND f.GlobalID = '%2'")
                .arg(m_Space)
                .arg(QString::fromLatin1(fileID)))
        .value(0);
}

// -1 means that the version is not recorded. It must differ from 0, which is the regular value of
// a version recorded without its blob.
int TstSyncNewVersion::versionFlags(const QString &versionID) const
{
    const QStringList rows = m_Fixture->db().rows(
        QStringLiteral("SELECT Flags & ~4 FROM tbl_version WHERE SpaceID = %1 AND GlobalID = '%2'")
            .arg(m_Space)
            .arg(versionID));
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

bool TstSyncNewVersion::setDownloadContent(unsigned int mode, unsigned int versionCount)
{
    if (!m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_space SET DownloadContent = %1, VersionCount = %2 WHERE ID = %3")
                .arg(mode)
                .arg(versionCount)
                .arg(m_Space)))
        return false;
    // The row was changed behind the program's back, so the spaces are read again before a worker
    // uses them.
    m_Fixture->reloadSpaces();
    return true;
}

// A null event is refused with false, and neither a row nor a history entry may come of it.
void TstSyncNewVersion::nullEvent()
{
    auto worker = newWorker();
    const QStringList rows = versionRows();
    QVERIFY(!worker->processCreateVersionEvent(nullptr));
    QCOMPARE(versionRows(), rows);
    QVERIFY(m_Sink.history.isEmpty());
}

void TstSyncNewVersion::newVersionWritten_data()
{
    QTest::addColumn<bool>("archived");
    QTest::newRow("blob here: content written") << true;
    QTest::newRow("blob not here: recorded only") << false;
}

// The basic road in its two forms. In both the new version becomes current, but the in-folder
// version follows only when the content was really written. Without the blob the state is
// GV-NEW|GV-OLD, which records that the folder still holds the older content.
void TstSyncNewVersion::newVersionWritten()
{
    QFETCH(bool, archived);
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, archived ? eGood : eNone);
    QVERIFY(!fingerprint.isEmpty());
    auto worker = newWorker();
    QSignalSpy refresh(worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    QSignalSpy conflicts(worker.get(), &CFSJobSynchronizer::conflictDetected);
    CEventVersionCreated *event
        = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint, archived);
    const quint32 eventID = event->getEventID();
    QVERIFY(eventID);
    // Starts as the opposite of what is expected, so a result that was never filled in fails the
    // check below.
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);

    // The inner parentheses keep the commas of the list from being read as further arguments of
    // the macro. The flags of GV-NEW are 8 with its blob here and 0 without; GV-OLD keeps number 1
    // and its flags either way.
    QCOMPARE(versionRows(),
        (QStringList {QStringLiteral("GV-NEW|2|%1").arg(archived ? 8 : 0), QStringLiteral("GV-OLD|1|8")}));
    if (archived) {
        QCOMPARE(readBytes(filePath()), content);
        // Compared in whole seconds, so a file system that stores coarser times than milliseconds
        // passes too.
        QCOMPARE(QFileInfo(filePath()).lastModified().toSecsSinceEpoch(), cNewMs / 1000);
        QCOMPARE(fileState(), QStringLiteral("GV-NEW|GV-NEW|0"));
        // The content arrives by replacing the file, so the id stored for GF-1 has to be that of
        // the file now standing at the path.
        QCOMPARE(storedFSID(*m_Fixture, m_Space, "GF-1"), fsId(filePath()));
        QCOMPARE(m_Sink.history, QList<int> {C_EVENTTYPE_BLOB_DOWNLOADED});
    } else {
        QCOMPARE(readBytes(filePath()), cOldContent);
        QCOMPARE(fileState(), QStringLiteral("GV-NEW|GV-OLD|0"));
        QVERIFY(m_Sink.history.isEmpty());
    }
    // Nothing is left in the exchange folders.
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty());
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(refresh.count(), 1);
    QCOMPARE(refresh.first().at(1).toString(), cDocs);
    QCOMPARE(conflicts.count(), 0);
    // The worker's own write must not be taken for a change made by the user, which would ask for
    // a scan.
    QVERIFY(m_Sink.scans.isEmpty());
}

// Each row hides the edit from one simple test. The first differs in size but has the recorded
// time. The second has the same 16 bytes in size and lies 300 ms later, within the same second.
// The third is two hours later, but the version's time is erased, so there is nothing to compare
// with. The last has no in-folder version at all.
void TstSyncNewVersion::localChangeKept_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<qint64>("modifiedMs");
    QTest::addColumn<bool>("onlyPlaceholderRecorded");
    QTest::newRow("different size") << QByteArray("changed here, longer than before") << cOldMs << false;
    QTest::newRow("same size, same second") << QByteArray("RECORDED CONTENT") << cOldMs + 300 << false;
    QTest::newRow("version time unknown, same size")
        << QByteArray("RECORDED CONTENT") << cOldMs + 7200000 << false;
    QTest::newRow("file where only the placeholder is recorded")
        << QByteArray("the user's own report") << cOldMs << true;
}

void TstSyncNewVersion::localChangeKept()
{
    // Saved here after the recorded version was written: the user's work stays (in its place when
    // it is an edit of the recorded version, under a clash name beside the written version when
    // nothing but the placeholder was recorded), a scan records it, and the received version is
    // recorded all the same.
    QFETCH(QByteArray, local);
    QFETCH(qint64, modifiedMs);
    QFETCH(bool, onlyPlaceholderRecorded);
    QVERIFY(m_Fixture->writeFile(
        m_Space, cDocs, cName, local, QDateTime::fromMSecsSinceEpoch(modifiedMs, Qt::UTC)));
    // With no version recorded in the folder, nothing links the file on disk to the file's
    // history, so it cannot be treated as an edit of GV-OLD.
    if (onlyPlaceholderRecorded)
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE SpaceID = %1")
                .arg(m_Space)));
    // Holds for the two-hour row alone: 7200000 is above 1000, while the other rows add 300 or
    // nothing. Clearing Created takes away the time that the file could be compared with.
    if (modifiedMs > cOldMs + 1000 && !onlyPlaceholderRecorded)
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_version SET Created = 0 WHERE SpaceID = %1 AND GlobalID = 'GV-OLD'")
                .arg(m_Space)));
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, eGood);
    auto worker = newWorker();
    CEventVersionCreated *event
        = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    // Gathers the contents of all files in the folder, hidden ones too, whatever their names. The
    // test need not know how a clash name is formed, only that the user's bytes still exist
    // somewhere in the folder.
    QStringList docs;
    for (QDirIterator it(root() + QStringLiteral("docs"), QDir::Files | QDir::Hidden); it.hasNext();)
        docs << QString::fromLatin1(readBytes(it.next()));
    QVERIFY(docs.contains(QString::fromLatin1(local)));
    // Without a recorded in-folder version the received content takes the path and the state
    // reaches GV-NEW|GV-NEW. Otherwise the edit keeps the path and the in-folder version stays at
    // GV-OLD, so the record does not claim content that was never written.
    if (onlyPlaceholderRecorded) {
        QCOMPARE(readBytes(filePath()), content);
        QCOMPARE(fileState(), QStringLiteral("GV-NEW|GV-NEW|0"));
    } else {
        QCOMPARE(readBytes(filePath()), local);
        QCOMPARE(fileState(), QStringLiteral("GV-NEW|GV-OLD|0"));
    }
    QCOMPARE(versionFlags(QStringLiteral("GV-NEW")), 8);
    // The scan is what brings the user's file into the history. None would leave the edit
    // unrecorded, and a second one would be needless work.
    QCOMPARE(m_Sink.scans.size(), 1);
    // The blob has to stay in the archive, since in the kept-edit rows it is the only place where
    // the received content exists on this device.
    QVERIFY(QFileInfo::exists(blobPath(QStringLiteral("GV-NEW"))));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

void TstSyncNewVersion::damagedBlobNeverSwappedIn_data()
{
    QTest::addColumn<int>("blob");
    QTest::addColumn<int>("reDownloads");
    QTest::addColumn<int>("flags");
    QTest::newRow("missing") << int(eNone) << 1 << 0;
    QTest::newRow("other content of the same size") << int(eOtherContent) << 1 << 0;
    QTest::newRow("cut at a block boundary") << int(eCutAtBlockBoundary) << 1 << 0;
    // A blob that cannot be decrypted is damaged: fetched again, flagged only once given up.
    QTest::newRow("made under another key") << int(eWrongKey) << 1 << 0;
}

// In all rows the event says that the blob is here, and the worker finds out otherwise while
// restoring it. The version's flags then end at 0, where a good blob leaves 8.
void TstSyncNewVersion::damagedBlobNeverSwappedIn()
{
    // The version is recorded; its content is asked for again (or marked corrupted) and the folder
    // keeps what it had. The event has ended: the download brings the content.
    QFETCH(int, blob);
    QFETCH(int, reDownloads);
    QFETCH(int, flags);
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, EBlob(blob));
    QVERIFY(!fingerprint.isEmpty());
    auto worker = newWorker();
    QSignalSpy reDownload(worker.get(), &CFSJobSynchronizer::doReDownloadBlob);
    // A snapshot of the folder, so a half-written or renamed leftover beside the file fails the
    // test even if the file itself is intact.
    const QStringList before = tree(root() + QStringLiteral("docs"));
    CEventVersionCreated *event
        = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    // The worker reports false although the event has ended: its row is gone and the queue no
    // longer knows its id. A caller must not read false as a promise of another delivery.
    QVERIFY(!result);
    QCOMPARE(readBytes(filePath()), cOldContent);
    QCOMPARE(tree(root() + QStringLiteral("docs")), before);
    QCOMPARE(fileState(), QStringLiteral("GV-NEW|GV-OLD|0"));
    QCOMPARE(versionFlags(QStringLiteral("GV-NEW")), flags);
    QCOMPARE(reDownload.count(), reDownloads);
    // The content is restored in the exchange folder before it is swapped in, so a rejected
    // attempt has to clear its work from there as well.
    QCOMPARE(tree(root() + QStringLiteral(".quorvex/.xchgIn")), QStringList());
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
}

// The two rows are opposites. A busy file keeps the event and asks for no blob, since the blob is
// good; a missing blob ends the event and asks for one download.
void TstSyncNewVersion::exchangeEndsLoggedByWhatFollows_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("reDownloads");
    QTest::addColumn<bool>("eventKept");
    QTest::newRow("the file is being written: a wait") << true << 0 << true;
    QTest::newRow("the blob is missing: asked for again") << false << 1 << false;
}

void TstSyncNewVersion::exchangeEndsLoggedByWhatFollows()
{
    // An exchange that waits (the recorded file held open for writing) keeps its event for a
    // later try, one whose blob is missing asks for the blob again and ends its event: neither end
    // is a fault of the program, each is one Warning.
    QFETCH(bool, busy);
    QFETCH(int, reDownloads);
    QFETCH(bool, eventKept);
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, busy ? eGood : eNone);
    QVERIFY(!fingerprint.isEmpty());
    QFile writer(filePath());
    // Opened for appending and never written to, so the content stays as recorded and the open
    // handle is the only obstacle to the exchange.
    if (busy)
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append));
    auto worker = newWorker();
    QSignalSpy reDownload(worker.get(), &CFSJobSynchronizer::doReDownloadBlob);
    CEventVersionCreated *event
        = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint);
    const quint32 eventID = event->getEventID();
    // Started after the event is stored, so the lines it holds are those of the delivery alone.
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    writer.close();
    QCOMPARE(readBytes(filePath()), cOldContent);
    QCOMPARE(reDownload.count(), reDownloads);
    if (reDownloads)
        QCOMPARE(reDownload.at(0).at(1).toString(), QStringLiteral("GV-NEW"));
    QCOMPARE(eventInStatus(*m_Fixture, eventID) != -1, eventKept);
    // Counts the lines of one severity about the exchange. Exactly one warning is wanted: none
    // would hide the wait, and two would report the same end twice.
    const auto ended = [&log](QtMsgType type) {
        return log.lines(type).filter(QStringLiteral("failed to exchange")).size();
    };
    QCOMPARE(ended(QtWarningMsg), 1);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
}

void TstSyncNewVersion::recordMadeAgainAfterALockConflict_data()
{
    QTest::addColumn<int>("conflicts");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("one deadlock: made again") << 1 << true;
    QTest::newRow("a deadlock every time: left to the event's next try") << 100 << false;
}

void TstSyncNewVersion::recordMadeAgainAfterALockConflict()
{
    // The content stands in the folder when its record meets another connection's lock (the
    // download's history entry written at the same moment): the server rolled the record back,
    // and it is made again rather than leaving written content unrecorded.
    QFETCH(int, conflicts);
    QFETCH(bool, recorded);
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, eGood);
    QVERIFY(!fingerprint.isEmpty());
    auto worker = newWorker();
    auto injected = std::make_shared<int>(0);
    CDBFileSystemAPI *db = worker->context().dataBase();
    QVERIFY(db);
    // Fails just the statement that records the in-folder version, and only inside a transaction,
    // until `conflicts` failures were made. With 1, the first attempt fails and the second passes
    // because the counter has reached the limit. With 100, every attempt fails. An empty QSqlError
    // lets a statement through.
    db->dbConnection().setFaultHook([injected, conflicts, db](const QString &statement, int) {
        if (*injected >= conflicts || !db->dbConnection().isInTransaction()
            || !statement.startsWith(QLatin1String("UPDATE"))
            || !statement.contains(QLatin1String("CurrentVersionInFSID")))
            return QSqlError();
        ++*injected;
        // The number and text are those of MySQL for a deadlock, after which the server has rolled
        // the transaction back. The whole record therefore has to be made again, not just the
        // failed statement.
        return QSqlError(QStringLiteral("injected"), QStringLiteral("Deadlock found when trying to get lock"),
            QSqlError::StatementError, QStringLiteral("1213"));
    });
    CEventVersionCreated *event
        = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint);
    const quint32 eventID = event->getEventID();
    TestSupport::LogCapture log;
    bool result = false;
    const bool applied = apply(*worker, event, &result);
    // Removed before the checks, which return from the test at the first failure, so the
    // connection is not left with a hook that still fails statements.
    db->dbConnection().setFaultHook({});
    // Holds for both rows: the content was swapped in before the record was attempted, and a
    // failed record does not take it out again.
    QCOMPARE(readBytes(filePath()), content);
    if (recorded) {
        QVERIFY(applied && result);
        QCOMPARE(*injected, 1);
        QCOMPARE(fileState(), QStringLiteral("GV-NEW|GV-NEW|0"));
        QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
        QVERIFY(log.contains(QStringLiteral("made again")));
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
    } else {
        // Tried a bounded number of times; the event keeps its row for its next delivery, which
        // takes over the content already in place.
        QVERIFY(!result);
        // The record is attempted three times. The 100 allowed failures lie far above that, so it
        // is the worker's own limit that ends the attempts.
        QCOMPARE(*injected, 3);
        QCOMPARE(fileState(), QStringLiteral("GV-NEW|GV-OLD|0"));
        QVERIFY(eventInStatus(*m_Fixture, eventID) != -1);
    }
}

// GV-B already follows GV-O2, and GV-NEW names GV-O2 as its previous version too, so the history
// forks into two lines. The event is still a success: a conflict is a state to record and report,
// not a failed delivery.
void TstSyncNewVersion::conflict()
{
    // Another line of the file's history exists already: the file is conflicted, the user told,
    // and every blob of the file stays in a space that keeps only current content.
    QVERIFY(setDownloadContent(2, 0));
    QVERIFY(seedFile(cOther, "GF-2", "GV-O2",
        {DBAPITest::version("GF-2", "GV-B", 2, 8, 5), DBAPITest::parent("GV-B", "GV-O2")}));
    QVERIFY(TestSupport::writeFile(blobPath(QStringLiteral("GV-O2")), "blob"));
    QVERIFY(TestSupport::writeFile(blobPath(QStringLiteral("GV-B")), "blob"));
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, eNone);
    auto worker = newWorker();
    QSignalSpy conflicts(worker.get(), &CFSJobSynchronizer::conflictDetected);
    CEventVersionCreated *event = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-O2"), content,
        fingerprint, false, QStringLiteral("GF-2"), cOther);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QCOMPARE(conflicts.count(), 1);
    QCOMPARE(conflicts.first().at(1).toString(), cDocs);
    QCOMPARE(conflicts.first().at(2).toString(), cOther);
    QCOMPARE(m_Sink.history, QList<int> {C_EVENTTYPE_BLOB_ERROR});
    // Takes the third field of the state, the file's flags, and tests the bit that marks a
    // conflict.
    QCOMPARE(fileState("GF-2").section(QLatin1Char('|'), 2).toInt() & 4, 4);
    // Both remain at 8. A version whose content had been dropped would carry bit 2, as
    // ownVersionComesBack() shows for the space with a version limit.
    QCOMPARE(versionFlags(QStringLiteral("GV-O2")), 8);
    QCOMPARE(versionFlags(QStringLiteral("GV-B")), 8);
    QVERIFY(QFileInfo::exists(blobPath(QStringLiteral("GV-O2"))));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

// The negative number marks a version made here and not yet sent. With 1 and -2 taken, the
// received version gets 3. It has a good blob, so the content could have been written; only the
// unsent version keeps it out of the folder.
void TstSyncNewVersion::unsyncedLocalVersionStaysCurrent()
{
    // A local version not yet sent stays current and in the folder; the received one is numbered
    // below it and nothing is written.
    QVERIFY(seedFile(cOther, "GF-2", "GV-O2",
        {DBAPITest::version("GF-2", "GV-LOCAL", -2, 8, 11), DBAPITest::parent("GV-LOCAL", "GV-O2")},
        "GV-LOCAL"));
    // seedFile() has put cOldContent there. The file must hold what GV-LOCAL stands for, 11 bytes
    // as seeded, or the test would meet an unrecorded change instead of an unsent version.
    QVERIFY(m_Fixture->writeFile(
        m_Space, cDocs, cOther, "local edits", QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC)));
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, eGood);
    auto worker = newWorker();
    QSignalSpy refresh(worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    CEventVersionCreated *event = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-O2"), content,
        fingerprint, true, QStringLiteral("GF-2"), cOther);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QCOMPARE(readBytes(filePath(cOther)), QByteArray("local edits"));
    QCOMPARE(fileState("GF-2").section(QLatin1Char('|'), 0, 1), QStringLiteral("GV-LOCAL|GV-LOCAL"));
    QVERIFY(versionRows().contains(QStringLiteral("GV-NEW|3|8")));
    QVERIFY(m_Sink.history.isEmpty() || m_Sink.history == QList<int> {C_EVENTTYPE_BLOB_ERROR});
    QCOMPARE(refresh.count(), 1);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

// Starts from versionEvent(), whose creator is another device, and puts this device's id in its
// place. The content "own edit!" has 9 bytes, the size with which the tests seed the version that
// comes back.
CEventVersionCreated *TstSyncNewVersion::ownVersionReadBack(
    const QString &versionID, const QString &previousID)
{
    CEventVersionCreated *event = versionEvent(
        versionID, previousID, "own edit!", QByteArray(), true, QStringLiteral("GF-2"), cOther);
    event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    event->setCreatorType(3);
    return event;
}

// The limit of one is passed in both rows, but mode 0 must ignore it. Only mode 4 may mark GV-O2
// as deleted and remove its blob.
void TstSyncNewVersion::ownVersionComesBack_data()
{
    QTest::addColumn<unsigned int>("mode");
    QTest::addColumn<bool>("oldDeleted");
    QTest::newRow("keeps every version") << 0u << false;
    QTest::newRow("version limit of one") << 4u << true;
}

// GV-OWN is seeded with number -2 and must end with 2, still current and still in the folder. No
// conflict may be reported, since the version that arrives is the one already recorded and not a
// second line after GV-O2.
void TstSyncNewVersion::ownVersionComesBack()
{
    // This device's own version, sent and now back from the log: it gets its number, nothing is
    // written, and a space with a version limit drops what lies beyond it.
    QFETCH(unsigned int, mode);
    QFETCH(bool, oldDeleted);
    QVERIFY(setDownloadContent(mode, 1));
    QVERIFY(seedFile(cOther, "GF-2", "GV-O2",
        {DBAPITest::version("GF-2", "GV-OWN", -2, 8, 9), DBAPITest::parent("GV-OWN", "GV-O2")}, "GV-OWN"));
    QVERIFY(m_Fixture->writeFile(
        m_Space, cDocs, cOther, "own edit!", QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC)));
    QVERIFY(TestSupport::writeFile(blobPath(QStringLiteral("GV-O2")), "blob"));
    QVERIFY(TestSupport::writeFile(blobPath(QStringLiteral("GV-OWN")), "blob"));
    auto worker = newWorker();
    QSignalSpy conflicts(worker.get(), &CFSJobSynchronizer::conflictDetected);
    CEventVersionCreated *event = ownVersionReadBack(QStringLiteral("GV-OWN"), QStringLiteral("GV-O2"));
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QCOMPARE(readBytes(filePath(cOther)), QByteArray("own edit!"));
    QCOMPARE(fileState("GF-2").section(QLatin1Char('|'), 0, 1), QStringLiteral("GV-OWN|GV-OWN"));
    QCOMPARE(versionFlags(QStringLiteral("GV-OWN")), 8);
    QVERIFY(versionRows().contains(QStringLiteral("GV-OWN|2|8")));
    // The mark in the database and the blob on disk must go together. A dropped blob without the
    // mark would promise content that is gone, and a mark without the removal would keep the space
    // occupied.
    QCOMPARE((versionFlags(QStringLiteral("GV-O2")) & 2) != 0, oldDeleted);
    QCOMPARE(QFileInfo::exists(blobPath(QStringLiteral("GV-O2"))), !oldDeleted);
    QCOMPARE(conflicts.count(), 0);
    // The content was here from the start, so the history must not claim a download.
    QVERIFY(!m_Sink.history.contains(C_EVENTTYPE_BLOB_DOWNLOADED));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

// Two own edits, the first read back after the second was made: the read-back only confirms; the
// folder keeps the newer edit and the newer version stays current.
void TstSyncNewVersion::olderOwnVersionReadBackKeepsTheNewer()
{
    // Mode 0 keeps every version, so nothing is dropped here and the test looks at the order of
    // the two edits alone.
    QVERIFY(setDownloadContent(0, 1));
    QVERIFY(seedFile(cOther, "GF-2", "GV-O2",
        {DBAPITest::version("GF-2", "GV-OWN1", -2, 8, 9), DBAPITest::parent("GV-OWN1", "GV-O2"),
            DBAPITest::version("GF-2", "GV-OWN2", -3, 8, 17), DBAPITest::parent("GV-OWN2", "GV-OWN1")},
        "GV-OWN2"));
    QVERIFY(m_Fixture->writeFile(
        m_Space, cDocs, cOther, "second own edit!!", QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC)));
    // All three blobs exist, so nothing has to be fetched. They hold the plain text "blob", which
    // is no convertible content, so an attempt to bring GV-OWN1 into the folder could not pass as
    // a successful write.
    for (const char *version : {"GV-O2", "GV-OWN1", "GV-OWN2"})
        QVERIFY(TestSupport::writeFile(blobPath(QLatin1String(version)), "blob"));
    auto worker = newWorker();
    QSignalSpy reDownload(worker.get(), &CFSJobSynchronizer::doReDownloadBlob);
    CEventVersionCreated *event = ownVersionReadBack(QStringLiteral("GV-OWN1"), QStringLiteral("GV-O2"));
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QCOMPARE(readBytes(filePath(cOther)), QByteArray("second own edit!!"));
    // GV-OWN1 is the version that the event names, yet GV-OWN2 has to stay in both places.
    // Otherwise the user's second edit would be replaced by the first.
    QCOMPARE(fileState("GF-2").section(QLatin1Char('|'), 0, 1), QStringLiteral("GV-OWN2|GV-OWN2"));
    QCOMPARE(reDownload.count(), 0);
    QVERIFY(!m_Sink.history.contains(C_EVENTTYPE_BLOB_DOWNLOADED));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

// The blob is good and the event is well formed, so bit 2 in the file's flags is the only thing
// that keeps the content from being written.
void TstSyncNewVersion::fileInTrash()
{
    // The version goes to the trash with its file: recorded, nothing written, nothing reported.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET Flags = Flags | 2 WHERE SpaceID = %1 AND GlobalID = 'GF-1'")
            .arg(m_Space)));
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, eGood);
    auto worker = newWorker();
    QSignalSpy refresh(worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    // Taken after makeBlob(), so the tree covers only what the worker does. It spans the whole
    // space, the exchange folders included.
    const QStringList before = tree(root());
    CEventVersionCreated *event
        = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root()), before);
    QCOMPARE(versionFlags(QStringLiteral("GV-NEW")), 8);
    QVERIFY(m_Sink.history.isEmpty());
    QCOMPARE(refresh.count(), 0);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

// The version event names DOCS-1, the id of /docs/, as its file. Another delivery would be refused
// in the same way, so the event has to end instead of waiting, and the queue must let its id go.
void TstSyncNewVersion::folderRow()
{
    // The id names a folder: the database refuses the version, the event ends, nothing changes.
    auto worker = newWorker();
    const QStringList rows = versionRows();
    const QStringList before = tree(root());
    CEventVersionCreated *event = versionEvent(QStringLiteral("GV-DIR"), QStringLiteral("GV-OLD"),
        newContent(), QByteArray(), false, QStringLiteral("DOCS-1"), QStringLiteral("docs"));
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(versionRows(), rows);
    QCOMPARE(tree(root()), before);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
}

// The rows are seeded directly, since seedFile() would also try to create the file on disk and
// fail on its name. Common file systems take 255 bytes in a name, one less than this one has.
void TstSyncNewVersion::tooLongName()
{
    // A name the file system cannot hold stays in the database: recorded, reported, not written.
    const QString name(256, QLatin1Char('n'));
    QVERIFY(
        m_Fixture->db()
            .seed({DBAPITest::file(cDocs, name, "GF-LONG"), DBAPITest::version("GF-LONG", "GV-L1", 1, 0, 0),
                      DBAPITest::parent("GV-L1", QByteArray()), DBAPITest::current("GF-LONG", "GV-L1")},
                m_Space)
            .fileId("GF-LONG"));
    // The file never stood in the folder, so its in-folder version must be empty. The '-' in the
    // state checked below shows that it is still empty after the new version became current.
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE SpaceID = %1 AND GlobalID = 'GF-LONG'")
                                     .arg(m_Space)));
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-L2"), content, eGood);
    auto worker = newWorker();
    const QStringList before = tree(root());
    CEventVersionCreated *event = versionEvent(QStringLiteral("GV-L2"), QStringLiteral("GV-L1"), content,
        fingerprint, true, QStringLiteral("GF-LONG"), name);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    // Counts as done: a further delivery could not write the name either, so the event must not
    // wait for one.
    QVERIFY(result);
    QCOMPARE(tree(root()), before);
    QCOMPARE(fileState("GF-LONG"), QStringLiteral("GV-L2|-|0"));
    QCOMPARE(m_Sink.history, QList<int> {C_EVENTTYPE_BLOB_DOWNLOADED});
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

// Each row spoils one part of an otherwise valid event, its id, parent, path or name, so a refusal
// can be put down to that part. The last three name places that the space uses for itself.
void TstSyncNewVersion::hostileInput_data()
{
    QTest::addColumn<QString>("versionID");
    QTest::addColumn<QString>("fileID");
    QTest::addColumn<QString>("parentID");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    const QString v = QStringLiteral("GV-NEW");
    const QString f = QStringLiteral("GF-1");
    const QString d = QStringLiteral("DOCS-1");
    QTest::newRow("version id climbing up") << "../../GV-NEW" << f << d << cDocs << cName;
    QTest::newRow("version id with a separator") << "GV/NEW" << f << d << cDocs << cName;
    QTest::newRow("empty version id") << "" << f << d << cDocs << cName;
    QTest::newRow("version id too long") << QString(65, QLatin1Char('V')) << f << d << cDocs << cName;
    QTest::newRow("file id climbing up") << v << "../GF-1" << d << cDocs << cName;
    QTest::newRow("empty file id") << v << "" << d << cDocs << cName;
    QTest::newRow("parent id with a separator") << v << f << "a/b" << cDocs << cName;
    QTest::newRow("path climbing up") << v << f << d << "/docs/../../" << cName;
    QTest::newRow("name climbing up") << v << f << d << cDocs << "..";
    // Joined from QString pieces, because text taken from a plain C string would end at the NUL
    // and the name would arrive as a harmless "a".
    QTest::newRow("NUL in name") << v << f << d << cDocs
                                 << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("hidden folder at the root") << v << f << d << "/"
                                               << ".quorvex";
    QTest::newRow("space cookie at the root") << v << f << d << "/"
                                              << ".quorvex.spacecookie";
    QTest::newRow("inside the hidden folder") << v << f << d << "/.quorvex/" << cName;
}

// A good blob for GV-NEW is in the archive and the previous version exists, so nothing but the
// spoiled field stands between the event and a write.
void TstSyncNewVersion::hostileInput()
{
    QFETCH(QString, versionID);
    QFETCH(QString, fileID);
    QFETCH(QString, parentID);
    QFETCH(QString, path);
    QFETCH(QString, name);
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, eGood);
    auto worker = newWorker();
    const QStringList rows = versionRows();
    const QString files = fileState();
    // Covers the whole temporary folder and not just the space, because a path with ".." in it
    // would land outside the space.
    const QStringList everything = tree(m_Fixture->tempPath(QStringLiteral(".")));
    CEventVersionCreated *event = versionEvent(versionID, QStringLiteral("GV-OLD"), content, fingerprint);
    // The event was stored with its usual fields; these values go into the object that the worker
    // receives. The version id is the exception, having been passed in above.
    event->setRelatedFileGlobalID(fileID);
    event->setParentGlobalID(parentID);
    event->getFileInfo()->setFilePath(path);
    event->getFileInfo()->setFileName(name);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(m_Fixture->tempPath(QStringLiteral("."))), everything);
    QCOMPARE(versionRows(), rows);
    QCOMPARE(fileState(), files);
    // An altered file id is also an unknown one. It has to be refused before the event can turn
    // into the creation of a file under that id.
    QVERIFY(worker->m_FileCreates.isEmpty());
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(m_Sink.history.isEmpty());
}

// The file outside has exactly the content and time recorded for GV-LK1, so it looks like an
// unchanged file that may be replaced. Only noticing that the folder is a link keeps the worker
// from writing through it.
void TstSyncNewVersion::symlinkedParent()
{
    // The database knows /docs/link/ as a folder; on disk it is a link out of the space.
    QVERIFY(
        m_Fixture->db()
            .seed({DBAPITest::dir(cDocs, QStringLiteral("link"), "LINK-1"),
                      DBAPITest::file(QStringLiteral("/docs/link/"), cName, "GF-LINKED"),
                      DBAPITest::version("GF-LINKED", "GV-LK1", 1, 8, cOldContent.size()),
                      DBAPITest::parent("GV-LK1", QByteArray()), DBAPITest::current("GF-LINKED", "GV-LK1")},
                m_Space)
            .fileId("GF-LINKED"));
    const QString outside = m_Fixture->tempPath(QStringLiteral("outside"));
    QVERIFY(TestSupport::writeFile(outside + QLatin1Char('/') + cName, cOldContent));
    QVERIFY(setModified(outside + QLatin1Char('/') + cName, QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC)));
    QVERIFY(QFile::link(outside, root() + QStringLiteral("docs/link")));
    const QStringList outsideBefore = tree(outside);
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-LK2"), content, eGood);
    auto worker = newWorker();
    CEventVersionCreated *event = versionEvent(QStringLiteral("GV-LK2"), QStringLiteral("GV-LK1"), content,
        fingerprint, true, QStringLiteral("GF-LINKED"));
    event->setParentGlobalID(QStringLiteral("LINK-1"));
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(outside), outsideBefore);
    QCOMPARE(readBytes(outside + QLatin1Char('/') + cName), cOldContent);
    // Only the in-folder field is compared: whatever was recorded about GV-LK2, the database must
    // not say that its content stands in the folder.
    QCOMPARE(fileState("GF-LINKED").section(QLatin1Char('|'), 1, 1), QStringLiteral("GV-LK1"));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // Removes the link itself, not what it points to. The file outside goes next, since cleanup()
    // requires that folder to be empty.
    QVERIFY(QFile::remove(root() + QStringLiteral("docs/link")));
    QVERIFY(QFile::remove(outside + QLatin1Char('/') + cName));
}

// The event goes to processCreateFileEvent(), which this test's worker records. It must arrive
// with the same event id, so that ending it removes the original row and no second one is left
// behind.
void TstSyncNewVersion::unknownFileBecomesCreation()
{
    // A version of a file this device does not know: the event becomes the file's creation, stored
    // in the same row, and the file handler's result is the result.
    auto worker = newWorker();
    // Set to false because success is the default: a worker that ignored the handler's answer and
    // returned true would be noticed.
    worker->m_FileCreateResult = false;
    const QByteArray content = newContent();
    CEventVersionCreated *event = versionEvent(QStringLiteral("GV-FRESH"), QString(), content, QByteArray(),
        false, QStringLiteral("GF-FRESH"), QStringLiteral("fresh.txt"));
    const quint32 eventID = event->getEventID();
    const QStringList rows
        = m_Fixture->db().rows(QStringLiteral("SELECT Event FROM tbl_eventin WHERE ID = %1").arg(eventID));
    QCOMPARE(rows.size(), 1);
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(worker->m_FileCreates, QStringList {QStringLiteral("%1|GV-FRESH|GF-FRESH").arg(eventID)});
    // The file handler of this test removed the row; its own event carried the row's id.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // The handler used here writes no rows, so a GV-FRESH among the versions could only come from
    // the version road having recorded it as well.
    QVERIFY(!versionRows().join(QLatin1Char(',')).contains(QStringLiteral("GV-FRESH")));
}

// Moving the hidden folder away leaves a root that exists but lacks what marks it as the space.
// The event has to keep its row, with nothing recorded, while the queue forgets the id so that the
// same event can be delivered again.
void TstSyncNewVersion::unavailableRoot()
{
    // An unmounted disk or a removed folder is never taken for anything: the event waits.
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, eGood);
    const QString hidden = root() + QStringLiteral(".quorvex");
    const QString aside = m_Fixture->tempPath(QStringLiteral("hidden-aside-%1").arg(m_SpaceCount));
    QVERIFY(QDir().rename(hidden, aside));
    auto worker = newWorker();
    const QStringList rows = versionRows();
    CEventVersionCreated *event
        = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(versionRows(), rows);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    // Put back so that the space is whole again when the test ends; the name it was moved to
    // carries the space number and cannot clash with another test's.
    QVERIFY(QDir().rename(aside, hidden));
}

// After the failed delivery the file holds the new content while the database still says GV-OLD.
// That looks just like a local edit, which localChangeKept() expects to be kept and scanned. Here
// the content matches the version being delivered, so it must be adopted without a scan.
void TstSyncNewVersion::replayAfterContentWritten()
{
    // A delivery that wrote the content but could not record it: the next one takes the file over
    // instead of treating it as a change made here.
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, eGood);
    auto worker = newWorker();
    worker->setDataBaseHook([](CDBFileSystemAPI *db) {
        // Fails just the statement that records the in-folder version, and does so each time it is
        // tried. Everything before it, the swap of the content included, runs normally.
        db->dbConnection().setFaultHook([](const QString &statement, int) {
            if (!statement.contains(QStringLiteral("f.CurrentVersionInFSID = v.ID")))
                return QSqlError();
            return SyncTest::injectedFault();
        });
    });
    CEventVersionCreated *event
        = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(readBytes(filePath()), content);
    QCOMPARE(fileState(), QStringLiteral("GV-NEW|GV-OLD|0"));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));

    auto again = newWorker();
    CEventVersionCreated *replay
        = versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint);
    // versionEvent() has stored a second row with an id of its own. That row is removed and the
    // object gets the first event's id, so the replay stands for the kept row being delivered
    // again and ends that row.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(replay->getEventID())));
    replay->setEventID(eventID);
    QVERIFY(apply(*again, replay, &result));
    QVERIFY(result);
    QCOMPARE(readBytes(filePath()), content);
    QCOMPARE(fileState(), QStringLiteral("GV-NEW|GV-NEW|0"));
    QCOMPARE(storedFSID(*m_Fixture, m_Space, "GF-1"), fsId(filePath()));
    QVERIFY(m_Sink.scans.isEmpty());
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

// Five events meet in one run: a good one, one with a forbidden name, one that names a folder, a
// repeat of the first, and one whose previous version GV-NONE is unknown. Here they pass through
// the queue and startProcessing() instead of apply(), so the handling around a single event is
// covered too.
void TstSyncNewVersion::exitSweep()
{
    // Events of every fate through the job loop: each ends exactly once, nothing stays held.
    const QByteArray content = newContent();
    const QByteArray fingerprint = makeBlob(QStringLiteral("GV-NEW"), content, eGood);
    auto worker = newWorker();
    QList<CEventVersionCreated *> events {
        versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint),
        versionEvent(QStringLiteral("GV-BAD"), QStringLiteral("GV-OLD"), content, fingerprint, true,
            QStringLiteral("GF-1"), QStringLiteral("..")),
        versionEvent(QStringLiteral("GV-DIR"), QStringLiteral("GV-OLD"), content, QByteArray(), false,
            QStringLiteral("DOCS-1"), QStringLiteral("docs")),
        versionEvent(QStringLiteral("GV-NEW"), QStringLiteral("GV-OLD"), content, fingerprint),
        versionEvent(QStringLiteral("GV-GONE"), QStringLiteral("GV-NONE"), content, QByteArray(), false),
    };
    QList<quint32> ids;
    for (CEventVersionCreated *event : events) {
        QVERIFY(event->getEventID());
        ids << event->getEventID();
        // The queue receives the events in the order of `ids`. The test does not release them
        // itself; cleanup() shows through the live count whether they all were.
        m_Queue->onNewEvent(event);
    }
    QCOMPARE(worker->startProcessing(), 0);
    // The version whose previous one has not come waits for it, its row kept; every other ends.
    QVERIFY(m_Queue->isWaitingForEarlier(ids.last()));
    QCOMPARE(m_Queue->waitingForEarlierCount(), 1);
    for (quint32 id : qAsConst(ids))
        QCOMPARE(eventInStatus(*m_Fixture, id), id == ids.last() ? 1 : -1);
    QCOMPARE(readBytes(filePath()), content);
    QCOMPARE(fileState(), QStringLiteral("GV-NEW|GV-NEW|0"));
    // GV-NEW was delivered twice and stands here once, with number 2. The refused events and the
    // waiting one have left no version behind.
    QCOMPARE(versionRows(), (QStringList {QStringLiteral("GV-NEW|2|8"), QStringLiteral("GV-OLD|1|8")}));
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), quint32(0));
}

// In round n the statement at position n fails. The rounds go on until one ends without the fault
// having fired, which means that n lies beyond the last statement and the whole road has been
// covered.
void TstSyncNewVersion::faultSweep()
{
    // Every statement of the road fails in turn, each time for a file of its own. Each event ends
    // exactly once; a further delivery (from its kept row, or again from the log) reaches the state
    // a run without faults reaches: the version recorded once, current and in the folder, its
    // content in the file, nothing left in the exchange folders.
    int faults = 0;
    bool completed = false;
    // The limit of 80 only keeps the loop from running forever. Should the road ever grow longer
    // than that, `completed` stays false and the check after the loop fails.
    for (int n = 0; n < 80 && !completed; ++n) {
        const QString name = QStringLiteral("sweep%1.txt").arg(n);
        // Ids carry the round's number, for example GF-SW3 with GV-SW3A followed by GV-SW3B, so
        // what a failed round left behind cannot help or disturb the next one.
        const QByteArray fileID = "GF-SW" + QByteArray::number(n);
        const QString first = QStringLiteral("GV-SW%1A").arg(n);
        const QString second = QStringLiteral("GV-SW%1B").arg(n);
        const QString where = QStringLiteral("statement %1").arg(n);
        QVERIFY(seedFile(name, fileID, first.toLatin1()));
        const QByteArray content = newContent(n);
        const QByteArray fingerprint = makeBlob(second, content, eGood);
        QVERIFY(!fingerprint.isEmpty());
        // Shared with the fault hook, which counts statements and reports through `fired` whether
        // it struck.
        auto calls = std::make_shared<int>(0);
        auto fired = std::make_shared<bool>(false);
        quint32 eventID = 0;
        {
            // The scope ends this worker together with its fault hook before the second delivery
            // starts with a new one.
            auto worker = newWorker();
            SyncTest::failStatementAt(*worker, n, calls, fired);
            CEventVersionCreated *event
                = versionEvent(second, first, content, fingerprint, true, QString::fromLatin1(fileID), name);
            eventID = event->getEventID();
            QVERIFY2(eventID, qPrintable(where));
            bool result = false;
            QVERIFY2(apply(*worker, event, &result), qPrintable(where));
            // No statement failed, so this was a run without faults and it must succeed. The
            // checks at the end of the loop still apply to it.
            if (!*fired) {
                completed = true;
                QVERIFY2(result, qPrintable(where));
            }
            const int status = eventInStatus(*m_Fixture, eventID);
            // The result of a failed round is not fixed, as it depends on which statement broke.
            // What is fixed is that the row is either gone or in one of two kept states, and that
            // the queue has let the id go.
            QVERIFY2(status == -1 || status == 1 || status == 5,
                qPrintable(where + QStringLiteral(" status %1").arg(status)));
            QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
        }
        if (*fired) {
            ++faults;
            // The further delivery, without faults: from the kept row, or from the log anew.
            auto worker = newWorker();
            CEventVersionCreated *event
                = versionEvent(second, first, content, fingerprint, true, QString::fromLatin1(fileID), name);
            // A kept row is delivered again under its old id, so the row just stored for the new
            // object is removed first. If the old row is gone, the event had ended, and the new
            // row stands for the same version read from the log once more.
            if (eventInStatus(*m_Fixture, eventID) != -1) {
                QVERIFY(m_Fixture->db().exec(
                    QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(event->getEventID())));
                event->setEventID(eventID);
            }
            const quint32 replayID = event->getEventID();
            bool result = false;
            // The worker's own result is left unchecked, since the repeat may find part or all of
            // the work done already. The event's end and the final state below decide.
            QVERIFY2(apply(*worker, event, &result), qPrintable(where));
            QCOMPARE(eventInStatus(*m_Fixture, replayID), -1);
        }
        QVERIFY2(readBytes(filePath(name)) == content, qPrintable(where));
        // Both places in the pattern are %1, so the one argument fills the current and the
        // in-folder version.
        QCOMPARE(fileState(fileID), QStringLiteral("%1|%1|0").arg(second));
        // Counts over all spaces, which works because the ids of this sweep are used nowhere else.
        // A repeat that inserted the version anew would give 2.
        QCOMPARE(m_Fixture->db().count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE GlobalID = '%1'").arg(second)),
            qlonglong(1));
        QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty(), qPrintable(where));
        QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty(), qPrintable(where));
        // A fault after the content was written must not make the repeat see a local change, so no
        // round may have asked for a scan.
        QVERIFY2(m_Sink.scans.isEmpty(), qPrintable(where + m_Sink.scans.join(QLatin1Char(','))));
    }
    QVERIFY(completed);
    // Guards the sweep itself: if the hook never struck, the first round would end as completed
    // and the test would pass without having tried a single fault.
    QVERIFY(faults >= 5);
}

// Runs on a QCoreApplication, so signals and the event loop work without a display.
QTEST_GUILESS_MAIN(TstSyncNewVersion)
#include "tst_syncnewversion.moc"
