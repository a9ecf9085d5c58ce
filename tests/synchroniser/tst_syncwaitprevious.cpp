// Received events that need an earlier one, driven through the synchroniser's queue and job loop
// on real space folders and the real database: a version whose previous version has not come yet
// waits for it, its row kept, and is applied once it comes (in this run, told by its arrival, or
// after a restart); a wait is counted in the time the program ran, so days the device was off end
// none, and the earlier event coming after such days has the waiting one applied, and in the reads
// of the log that reached its end, kept across a restart, so that no wait ends without them; a wait that
// outlives its bound takes the version as a leaf of the file's tree, so the conflict rule still
// picks the file's current version, and should the previous version come after all the leaf goes
// on it, the tree and the conflict as on every device that had it in time; any other event past
// the bound is given up, its file named in the history in both languages, and kept: should its
// earlier event come after all, it is applied and the history says so; and a lock conflict of the
// database is tried again in place, before the events behind it, with no Critical line.
#include "FrameSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileRecoveredFromTrash.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "EventsAndMessages/CEventFileUndeleted.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/CEventFolderDeleted.h"
#include "EventsAndMessages/CEventUserMarker.h"
#include "EventsAndMessages/CEventVersionConflictIgnored.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CEventVersionCreatedResolvingConflict.h"
#include "EventsAndMessages/CEventVersionDeleted.h"
#include "EventsAndMessages/CEventVersionMakeCurrent.h"
#include "EventsAndMessages/CEventVersionNewMeta.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CHistoryText.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSynchronizer.h"
#include "synchronizer/SyncHandlerSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlError>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace ArchiverTest;
using namespace FrameTest;

namespace {

const QString cDocs = QStringLiteral("/docs/");
const QString cName = QStringLiteral("report.txt");
const QByteArray cOldContent = "recorded content";
const qint64 cOldMs = 1600000000000;
const qint64 cSecondMs = 1650000000000;
const qint64 cThirdMs = 1700000000000;
// The looks of waitPastTheBound until its bound: ten minutes of pauses, the restart's look counting
// nothing.
const int cLooksPastTheBound = 7;

QByteArray contentOf(const char *what)
{
    QByteArray data;
    for (int i = 0; data.size() < 3000; ++i)
        data += QByteArray(what) + " line " + QByteArray::number(i * 7919 % 10007) + "\n";
    return data;
}

// A received version as it is stored and fed: built again from the same values for every
// delivery, as the reader-writer reads it from its row.
struct SVersion
{
    QString id;
    QString previous;
    QByteArray content;
    QByteArray fingerprint;
    qint64 modifiedMs = 0;
    bool compressed = false;
    quint32 eventID = 0;
};

// Any other received event as it is stored and fed: made again for every delivery.
struct SStored
{
    quint32 eventID = 0;
    std::function<AEvent *()> make;
};

// The event as another member sends it into the space.
template <class TEvent> TEvent *fromOtherMember(TEvent *event, quint32 space, const QString &globalSpace)
{
    event->setSpaceID(space);
    event->setGlobalSpaceID(globalSpace);
    event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
    event->setCreatorType(0);
    return event;
}

// Another member's GV-2 of GF-1 on the first version GV-OLD, cloning it (a make-current or a
// conflict resolution); the previous version or versions are the caller's.
template <class TEvent> TEvent *cloneOfTheFirst(quint32 space, const QString &globalSpace)
{
    auto *event = fromOtherMember(new TEvent(), space, globalSpace);
    event->setEventTimeStamp(QDateTime::fromMSecsSinceEpoch(cSecondMs, Qt::UTC));
    event->setGlobalID(QStringLiteral("GV-2"));
    event->setParentGlobalID(QStringLiteral("DOCS-1"));
    event->setRelatedFileGlobalID(QStringLiteral("GF-1"));
    event->setClonedVersionGlobalID(QStringLiteral("GV-OLD"));
    event->setArchived(true);
    auto *info = new CEventFileInfo();
    info->setFilePath(cDocs);
    info->setFileName(cName);
    info->setFileSize(cOldContent.size());
    info->setFingerPrint(QCryptographicHash::hash(cOldContent, QCryptographicHash::Md5));
    info->setFileTimeStamp(QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC));
    info->setModificationTimeStamp(QDateTime::fromMSecsSinceEpoch(cSecondMs, Qt::UTC));
    event->setFileInfo(info);
    return event;
}

// A comment of another member on a version of GF-1.
AEvent *receivedComment(quint32 space, const QString &globalSpace, const QString &versionID,
    const QString &metaID, const QDateTime &time)
{
    auto *comment = fromOtherMember(new CEventVersionNewMeta(), space, globalSpace);
    comment->setEventTimeStamp(time);
    comment->setGlobalID(versionID);
    comment->setParentGlobalID(QStringLiteral("GF-1"));
    comment->setMetaData(
        metaID, QStringLiteral("comment"), QStringLiteral("note"), QStringLiteral("read this"));
    return comment;
}

// A conflict choice of another member for the file: the versions it leaves.
AEvent *receivedChoice(
    quint32 space, const QString &globalSpace, const QString &fileID, const QStringList &versions)
{
    auto *choice = fromOtherMember(new CEventVersionConflictIgnored(), space, globalSpace);
    choice->setRelatedFileGlobalID(fileID);
    choice->setConflictedVersionGlobalIDs(versions);
    return choice;
}

// A file error entry of the history as the worker hands it out: "<path><name>|<message>".
class CFileErrors : public QObject
{
    Q_OBJECT

public:
    QStringList entries;

public slots:
    void onNewHistoryEvent(AEvent *event)
    {
        if (auto *error = dynamic_cast<CEventBlobError *>(event)) {
            CEventFileInfo *info = error->getFileInfo();
            entries << (info ? info->getFilePath() + info->getFileName() : QStringLiteral("<none>"))
                    + QLatin1Char('|') + error->getErrorMessage();
        }
        IGuardedEmit::deleteEvent(event);
    }
};

} // namespace

class TstSyncWaitPrevious : public QObject, private FrameTest::CSpaceBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void versionWaitsForItsPrevious_data();
    void versionWaitsForItsPrevious();
    void boundTakesTheVersionAsALeaf_data();
    void boundTakesTheVersionAsALeaf();
    void previousComingAfterTheLeaf_data();
    void previousComingAfterTheLeaf();
    void previousComingAsACloneAfterTheLeaf_data();
    void previousComingAsACloneAfterTheLeaf();
    void otherEventPastTheBoundIsToldByName_data();
    void otherEventPastTheBoundIsToldByName();
    void waitOutlastsDaysOff_data();
    void waitOutlastsDaysOff();
    void givenUpAppliedWhenItsEarlierComes_data();
    void givenUpAppliedWhenItsEarlierComes();
    void giveUpWaitsForReadsToTheEnd_data();
    void giveUpWaitsForReadsToTheEnd();
    void lockConflictRetriedInPlace_data();
    void lockConflictRetriedInPlace();
    void lockConflictOfEveryKindRetriedInPlace_data();
    void lockConflictOfEveryKindRetriedInPlace();
    void lockConflictOfAFolderMadeInsideThePass();
    void traceOfADeadlockIsNoFault();

private:
    QString globalSpaceID() const { return QStringLiteral("WPSPACE%1").arg(m_SpaceCount); }
    QString filePath() const { return root() + QStringLiteral("docs/") + cName; }
    std::unique_ptr<CFrameWorker> newWorker();
    // A version of GF-1 with its blob in the archive, stored as an incoming row.
    SVersion storedVersion(const char *id, const char *previous, qint64 modifiedMs);
    // A fresh delivery of the stored version (one reference, the queue's once fed).
    CEventVersionCreated *delivery(const SVersion &version) const;
    void feed(const SVersion &version) { m_Queue->onNewEvent(delivery(version)); }
    // Another event stored as an incoming row; its id.
    quint32 store(const std::function<AEvent *()> &make);
    void feedStored(quint32 eventID);
    // An edit of this file made here after the first version (GV-B on GV-OLD): the file branches.
    void seedOtherLine();
    // The first version as every device records it: on no parent; whether it is.
    bool rootTheFirstVersion();
    // Looks at the event on the ledger's schedule, a quarter of an hour apart, until it is taken as
    // never coming (at most 40 looks): the wait's time run is set to ten minutes short of its bound
    // at its first look (four weeks of looks stand for themselves), and a restart half way counts
    // nothing; the reader reaches the space's log's end without the earlier event before the looks
    // numbered in `readsToEndAt`; the number of looks it waited. `feedAgain` delivers it after the
    // restart.
    int waitPastTheBound(quint32 eventID, std::unique_ptr<CFrameWorker> &worker,
        const std::function<void()> &feedAgain, const std::function<bool()> &stillWaits,
        const QList<int> &readsToEndAt = {1, 2, 3});
    // What the reader notes of a read of the space's log that reached the end.
    bool readToTheEnd();
    // The stored version fed to a new `worker` and waited for past the bound (taken as a leaf);
    // waitPastTheBound's looks.
    int leafPastTheBound(const SVersion &version, std::unique_ptr<CFrameWorker> &worker);
    // What a restart does: a new queue, whose first feed is every stored row.
    void restart();
    // The received event of `kind` stored (`eventID`) and fed to a new `worker` whose file error
    // entries `told` takes, until it is given up past its bound; waitPastTheBound's looks.
    int giveUpPastTheBound(const QString &kind, quint32 &eventID, std::unique_ptr<CFrameWorker> &worker,
        CFileErrors &told, const QList<int> &readsToEndAt = {1, 2, 3});
    // A restart on the test's clock whose first feed is the stored event; whether its pass went
    // through.
    bool restartWith(quint32 eventID, std::unique_ptr<CFrameWorker> &worker, CFileErrors &told);
    // Versions of GF-1 seeded and tied to it; whether they are.
    bool seedTied(const QList<DBAPITest::SSeed> &rows);
    // `told` takes the worker's file error entries.
    static void hear(CFrameWorker &worker, CFileErrors &told);
    // The received event of `kind` (otherEventPastTheBoundIsToldByName's) made again for every
    // delivery, and the global id of what it waits for.
    std::function<AEvent *()> waitingEventOf(const QString &kind) const;
    static QByteArray awaitedOf(const QString &kind);
    // What the event of `kind` waits for comes after all: recorded as its own event records it, and
    // told to the queue as its arrival tells it.
    void arriveLate(const QString &kind);
    // Whether the event of `kind` was applied (its change recorded, on disk too).
    bool appliedLate(const QString &kind) const;
    // "GlobalID<-Parent" of every edge of GF-1, sorted.
    QStringList edges() const;
    QString fileState() const;
    // The received event of `kind` (lockConflictOfEveryKindRetriedInPlace) and what it acts on,
    // seeded; null when the seed failed.
    std::function<AEvent *()> seededEventOf(const QString &kind);
    // Statement `fragment` of every connection a run of the worker opens meets a lock conflict
    // (`error` 1213 or 1205) the first `conflicts` times while `injecting` holds; `injected` counts.
    void injectLockConflicts(CFrameWorker &worker, const QString &fragment, int error, int conflicts,
        const std::shared_ptr<int> &injected, const std::shared_ptr<bool> &injecting,
        const std::function<void()> &onRetry = {});

    SyncTest::CWorkerSink m_Sink;
    // The versions and other events stored in this test, the feed a stored-events producer
    // answers with.
    QList<SVersion> m_Stored;
    QList<SStored> m_StoredOthers;
    QDateTime m_Now;
};

void TstSyncWaitPrevious::initTestCase()
{
    QVERIFY(openBench("syncwaitprevious"));
}

void TstSyncWaitPrevious::init()
{
    m_LiveObjects = IGuardedEmit::liveObjects();
    m_Sink.clear();
    m_Stored.clear();
    m_StoredOthers.clear();
    m_Now = QDateTime::fromMSecsSinceEpoch(cThirdMs, Qt::UTC);
    ++m_SpaceCount;
    // Each test starts with a queue of its own: a restart in one leaves nothing to the next.
    m_Queue = std::make_unique<CSynchronizer>(false);
    m_Space = SyncTest::addSpaceWithDocs(
        *m_Fixture, QStringLiteral("wp%1").arg(m_SpaceCount), globalSpaceID().toLatin1());
    QVERIFY(m_Space);
    const DBAPITest::SSeeded seeded
        = m_Fixture->db().seed({DBAPITest::file(cDocs, cName, "GF-1"),
                                   DBAPITest::version("GF-1", "GV-OLD", 1, 8, cOldContent.size(),
                                       QCryptographicHash::hash(cOldContent, QCryptographicHash::Md5)),
                                   DBAPITest::current("GF-1", "GV-OLD")},
            m_Space);
    QVERIFY(seeded.fileId("GF-1"));
    QVERIFY(m_Fixture->writeFile(
        m_Space, cDocs, cName, cOldContent, QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC)));
    QVERIFY(SyncTest::makeExchangeFolders(root()));
}

void TstSyncWaitPrevious::cleanup()
{
    m_Queue->finalize();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
}

void TstSyncWaitPrevious::cleanupTestCase()
{
    closeBench();
}

std::unique_ptr<CFrameWorker> TstSyncWaitPrevious::newWorker()
{
    auto worker = std::make_unique<CFrameWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectSink(*worker, m_Sink, true);
    // The pauses of the job loop stand still: nothing here hangs on time.
    worker->setSleep([](unsigned long) {});
    // The queue's feed again of a space's stored rows, as the reader-writer answers it.
    connect(m_Queue.get(), &CSynchronizer::doFeedStoredEventsAgain, worker.get(), [this](quint32 spaceID) {
        for (const SVersion &version : qAsConst(m_Stored)) {
            if (spaceID == m_Space && eventInStatus(*m_Fixture, version.eventID) != -1)
                feed(version);
        }
        for (const SStored &other : qAsConst(m_StoredOthers)) {
            if (spaceID == m_Space && eventInStatus(*m_Fixture, other.eventID) != -1)
                feedStored(other.eventID);
        }
    });
    return worker;
}

quint32 TstSyncWaitPrevious::store(const std::function<AEvent *()> &make)
{
    AEvent *event = make();
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    IGuardedEmit::deleteEvent(event);
    if (eventID)
        m_StoredOthers << SStored {eventID, make};
    return eventID;
}

void TstSyncWaitPrevious::feedStored(quint32 eventID)
{
    for (const SStored &other : qAsConst(m_StoredOthers)) {
        if (other.eventID != eventID)
            continue;
        AEvent *event = other.make();
        event->setEventID(eventID);
        m_Queue->onNewEvent(event);
    }
}

bool TstSyncWaitPrevious::rootTheFirstVersion()
{
    return m_Fixture->db().exec(QStringLiteral(
        "INSERT INTO tbl_parentversion (SpaceID, FileID, VersionID, ParentID, Flags, DisplayParentID, "
        "ClonedVersionID) SELECT v.SpaceID, v.FileID, v.ID, 0, 0, 0, 0 FROM tbl_version v WHERE "
        "v.SpaceID = %1 AND v.GlobalID = 'GV-OLD'")
                                    .arg(m_Space));
}

void TstSyncWaitPrevious::seedOtherLine()
{
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::version("GF-1", "GV-B", 2, 8, 5), DBAPITest::parent("GV-B", "GV-OLD")}, m_Space);
    QVERIFY(seeded.versionId("GV-B"));
    // Seeded apart from the file and its first version: tied to them here.
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_version v JOIN tbl_file f ON f.SpaceID = v.SpaceID AND f.GlobalID = 'GF-1' "
        "SET v.FileID = f.ID WHERE v.SpaceID = %1 AND v.ID = %2")
                                     .arg(m_Space)
                                     .arg(seeded.versionId("GV-B"))));
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_parentversion e JOIN tbl_version p ON p.SpaceID = e.SpaceID AND p.GlobalID = "
        "'GV-OLD' SET e.FileID = p.FileID, e.ParentID = p.ID, e.DisplayParentID = p.ID WHERE "
        "e.SpaceID = %1 AND e.VersionID = %2")
                                     .arg(m_Space)
                                     .arg(seeded.versionId("GV-B"))));
}

bool TstSyncWaitPrevious::readToTheEnd()
{
    return m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_ledger SET Counter = Counter + 1 WHERE SpaceID = %1 AND Kind = 4")
            .arg(m_Space));
}

int TstSyncWaitPrevious::waitPastTheBound(quint32 eventID, std::unique_ptr<CFrameWorker> &worker,
    const std::function<void()> &feedAgain, const std::function<bool()> &stillWaits,
    const QList<int> &readsToEndAt)
{
    m_Queue->setClock([this] { return m_Now; });
    const qint64 bound = CLedgerSchedule::kindOf(ELedgerKind::eWaitingEvent).endAfterRunMs;
    int looks = 0;
    while (looks < 40) {
        if (worker->startProcessing() != 0)
            return -1;
        // Ended: applied without what it waited for, or given up (told, its row kept).
        if (eventInStatus(*m_Fixture, eventID) == -1 || !stillWaits())
            return looks;
        if (!m_Queue->isWaitingForEarlier(eventID))
            return -1;
        if (looks == 0
            && !m_Fixture->db().exec(QStringLiteral("UPDATE tbl_ledger SET Size = %1 WHERE SpaceID = %2 AND "
                                                    "Kind = 4 AND ItemKey = '%3'")
                                         .arg(bound - 10 * 60 * 1000)
                                         .arg(m_Space)
                                         .arg(eventID)))
            return -1;
        ++looks;
        if (readsToEndAt.contains(looks) && !readToTheEnd())
            return -1;
        m_Now = m_Now.addSecs(15 * 60);
        if (looks == 6) {
            worker.reset();
            restart();
            m_Queue->setClock([this] { return m_Now; });
            worker = newWorker();
            feedAgain();
        } else {
            // Due: the timer's feed.
            m_Queue->feedDueWaits();
        }
    }
    return looks;
}

int TstSyncWaitPrevious::leafPastTheBound(const SVersion &version, std::unique_ptr<CFrameWorker> &worker)
{
    worker = newWorker();
    feed(version);
    return waitPastTheBound(
        version.eventID, worker, [&] { feed(version); }, [] { return true; });
}

SVersion TstSyncWaitPrevious::storedVersion(const char *id, const char *previous, qint64 modifiedMs)
{
    SVersion version;
    version.id = QString::fromLatin1(id);
    version.previous = QString::fromLatin1(previous);
    version.content = contentOf(id);
    version.modifiedMs = modifiedMs;
    const QString plain = m_Fixture->tempPath(QStringLiteral("plain-%1").arg(version.id));
    CBlobConverter converter(4096, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    QByteArray key = m_Fixture->spaceKey(m_Space);
    QByteArray iv;
    qint64 blobSize = 0;
    bool compressed = false;
    CBlobConverter::TFingerprints fingerprints;
    const QString blob
        = CArchiveManager::getPathToFileInArchive(globalSpaceID(), version.id, true, true) + version.id;
    if (!TestSupport::writeFile(plain, version.content)
        || !converter.fileToBlob(plain, plain + QStringLiteral(".blob"), key, iv, compressed, blobSize,
            fingerprints, true, false, true)
        || !TestSupport::writeFile(blob, SyncTest::readBytes(plain + QStringLiteral(".blob"))))
        return version;
    version.compressed = compressed;
    version.fingerprint = fingerprints.first;
    CEventVersionCreated *event = delivery(version);
    version.eventID = storeEventIn(*m_Fixture, event);
    IGuardedEmit::deleteEvent(event);
    m_Stored << version;
    return version;
}

CEventVersionCreated *TstSyncWaitPrevious::delivery(const SVersion &version) const
{
    auto *event = new CEventVersionCreated();
    event->setSpaceID(m_Space);
    event->setGlobalSpaceID(globalSpaceID());
    event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
    event->setCreatorType(0);
    event->setEventTimeStamp(QDateTime::fromMSecsSinceEpoch(version.modifiedMs, Qt::UTC));
    event->setGlobalID(version.id);
    event->setParentGlobalID(QStringLiteral("DOCS-1"));
    event->setRelatedFileGlobalID(QStringLiteral("GF-1"));
    event->setPrevVersionGlobalID(version.previous);
    event->setArchived(true);
    auto *info = new CEventFileInfo();
    info->setFilePath(cDocs);
    info->setFileName(cName);
    info->setFileSize(version.content.size());
    info->setFingerPrint(version.fingerprint);
    info->setCompressed(version.compressed);
    info->setFileTimeStamp(QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC));
    info->setModificationTimeStamp(QDateTime::fromMSecsSinceEpoch(version.modifiedMs, Qt::UTC));
    event->setFileInfo(info);
    event->setEventID(version.eventID);
    return event;
}

int TstSyncWaitPrevious::giveUpPastTheBound(const QString &kind, quint32 &eventID,
    std::unique_ptr<CFrameWorker> &worker, CFileErrors &told, const QList<int> &readsToEndAt)
{
    eventID = store(waitingEventOf(kind));
    if (!eventID)
        return -1;
    worker = newWorker();
    hear(*worker, told);
    feedStored(eventID);
    return waitPastTheBound(
        eventID, worker,
        [&] {
            hear(*worker, told);
            feedStored(eventID);
        },
        [&] { return told.entries.isEmpty(); }, readsToEndAt);
}

bool TstSyncWaitPrevious::restartWith(
    quint32 eventID, std::unique_ptr<CFrameWorker> &worker, CFileErrors &told)
{
    worker.reset();
    restart();
    m_Queue->setClock([this] { return m_Now; });
    worker = newWorker();
    hear(*worker, told);
    feedStored(eventID);
    return worker->startProcessing() == 0;
}

bool TstSyncWaitPrevious::seedTied(const QList<DBAPITest::SSeed> &rows)
{
    // Seeded apart from the file: tied to it here.
    if (!m_Fixture->db().seed(rows, m_Space).versionId(rows.first().globalId))
        return false;
    return m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_version v JOIN tbl_file f ON f.SpaceID = v.SpaceID AND f.GlobalID = 'GF-1' "
        "SET v.FileID = f.ID WHERE v.SpaceID = %1 AND v.FileID <> f.ID")
                                    .arg(m_Space));
}

void TstSyncWaitPrevious::hear(CFrameWorker &worker, CFileErrors &told)
{
    CGuardedHandOver::connect(static_cast<CFSJobSynchronizer *>(&worker),
        &CFSJobSynchronizer::newHistoryEvent, &told, &CFileErrors::onNewHistoryEvent, Qt::DirectConnection);
}

void TstSyncWaitPrevious::restart()
{
    m_Queue->finalize();
    m_Queue = std::make_unique<CSynchronizer>(false);
}

QStringList TstSyncWaitPrevious::edges() const
{
    QStringList rows = m_Fixture->db().rows(QStringLiteral(
        "SELECT v.GlobalID, IFNULL(p.GlobalID, '-') FROM tbl_parentversion e "
        "JOIN tbl_version v ON v.ID = e.VersionID LEFT JOIN tbl_version p ON p.ID = e.ParentID "
        "WHERE e.SpaceID = %1")
                                                .arg(m_Space));
    for (QString &row : rows)
        row.replace(QLatin1Char('|'), QStringLiteral("<-"));
    rows.sort();
    return rows;
}

QString TstSyncWaitPrevious::fileState() const
{
    return m_Fixture->db()
        .rows(QStringLiteral(
            "SELECT IFNULL(c.GlobalID, '-'), IFNULL(i.GlobalID, '-'), f.Flags & 4 FROM tbl_file f "
            "LEFT JOIN tbl_version c ON c.ID = f.CurrentVersionID "
            "LEFT JOIN tbl_version i ON i.ID = f.CurrentVersionInFSID "
            "WHERE f.SpaceID = %1 AND f.GlobalID = 'GF-1'")
                  .arg(m_Space))
        .value(0);
}

std::function<AEvent *()> TstSyncWaitPrevious::waitingEventOf(const QString &kind) const
{
    const QDateTime fileTime = QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC);
    const quint32 space = m_Space;
    const QString globalSpace = globalSpaceID();
    return [=]() -> AEvent * {
        if (kind == QLatin1String("rename")) {
            auto *renamed = new CEventFileRenamed();
            fillReceived(renamed, space, globalSpace, QStringLiteral("GF-LATE"), QStringLiteral("DOCS-1"),
                cDocs, QStringLiteral("late.txt"), fileTime);
            renamed->setNewFileName(QStringLiteral("later.txt"));
            return renamed;
        }
        if (kind == QLatin1String("folder deletion")) {
            auto *deleted = new CEventFolderDeleted();
            fillReceived(deleted, space, globalSpace, QStringLiteral("GD-LATE"), QStringLiteral("DOCS-1"),
                cDocs, QStringLiteral("gone"), fileTime);
            deleted->setDeleteTimeStamp(fileTime);
            return deleted;
        }
        if (kind == QLatin1String("version deletion")) {
            auto *deleted = new CEventVersionDeleted();
            fillReceived(deleted, space, globalSpace, QStringLiteral("GV-LATE"), QStringLiteral("GF-1"),
                cDocs, cName, fileTime);
            return deleted;
        }
        if (kind == QLatin1String("comment")) {
            // Its own id in each space: an entry's id is known across spaces.
            return receivedComment(space, globalSpace, QStringLiteral("GV-LATE"),
                QStringLiteral("GM-LATE-%1").arg(space), fileTime);
        }
        return receivedChoice(space, globalSpace, QStringLiteral("GF-LATE"), {QStringLiteral("GV-LATE")});
    };
}

QByteArray TstSyncWaitPrevious::awaitedOf(const QString &kind)
{
    if (kind == QLatin1String("rename"))
        return "GF-LATE";
    if (kind == QLatin1String("folder deletion"))
        return "GD-LATE";
    if (kind == QLatin1String("conflict choice"))
        return "GF-LATE";
    return "GV-LATE";
}

void TstSyncWaitPrevious::arriveLate(const QString &kind)
{
    if (kind == QLatin1String("rename")) {
        SyncTest::seedFileWithVersion(*m_Fixture, m_Space, cDocs, QStringLiteral("late.txt"), "GF-LATE", true,
            true, QStringLiteral("same"), cOldContent, QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC));
    } else if (kind == QLatin1String("folder deletion")) {
        QVERIFY(m_Fixture->db()
                    .seed({DBAPITest::dir(cDocs, QStringLiteral("gone"), "GD-LATE")}, m_Space)
                    .fileId("GD-LATE"));
        QVERIFY(QDir().mkpath(root() + QStringLiteral("docs/gone")));
    } else {
        QVERIFY(seedTied({DBAPITest::version("GF-1", "GV-LATE", 2, 8, 5)}));
    }
    m_Queue->earlierArrived(m_Space, awaitedOf(kind));
}

bool TstSyncWaitPrevious::appliedLate(const QString &kind) const
{
    if (kind == QLatin1String("rename"))
        return m_Fixture->db().rows(
                   QStringLiteral("SELECT Name FROM tbl_file WHERE SpaceID = %1 AND GlobalID = "
                                  "'GF-LATE'")
                       .arg(m_Space))
            == QStringList {QStringLiteral("later.txt")}
        && QFileInfo::exists(root() + QStringLiteral("docs/later.txt"))
            && !QFileInfo::exists(root() + QStringLiteral("docs/late.txt"));
    if (kind == QLatin1String("folder deletion"))
        return m_Fixture->db().count(
                   QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND GlobalID "
                                  "= 'GD-LATE' AND Flags & 2 = 2")
                       .arg(m_Space))
            == 1;
    if (kind == QLatin1String("comment"))
        return m_Fixture->db().count(QStringLiteral(
                   "SELECT COUNT(*) FROM tbl_versionmeta WHERE SpaceID = %1 AND GlobalID = 'GM-LATE-%1'")
                                         .arg(m_Space))
            == 1;
    return false;
}

void TstSyncWaitPrevious::versionWaitsForItsPrevious_data()
{
    QTest::addColumn<bool>("restarted");
    QTest::newRow("the previous comes in the same run") << false;
    QTest::newRow("the previous comes after a restart") << true;
}

void TstSyncWaitPrevious::versionWaitsForItsPrevious()
{
    // The second save's package was lost and sent again behind the third's: the third version
    // comes first.
    QFETCH(bool, restarted);
    const SVersion second = storedVersion("GV-2", "GV-OLD", cSecondMs);
    const SVersion third = storedVersion("GV-3", "GV-2", cThirdMs);
    QVERIFY(second.eventID && third.eventID);
    auto worker = newWorker();
    TestSupport::LogCapture log;

    feed(third);
    QCOMPARE(worker->startProcessing(), 0);
    // It waits: its row stays, nothing of it is recorded, its deliveries are refused meanwhile.
    QCOMPARE(eventInStatus(*m_Fixture, third.eventID), 1);
    QCOMPARE(fileState(), QStringLiteral("GV-OLD|GV-OLD|0"));
    QCOMPARE(SyncTest::readBytes(filePath()), cOldContent);
    QVERIFY(m_Queue->isWaitingForEarlier(third.eventID));
    feed(third);
    QVERIFY(!m_Queue->synchronizerJobsExist());

    if (restarted) {
        worker.reset();
        restart();
        worker = newWorker();
        // The start feeds every stored row: the third still waits for the second.
        feed(third);
        QCOMPARE(worker->startProcessing(), 0);
        QCOMPARE(eventInStatus(*m_Fixture, third.eventID), 1);
        QVERIFY(m_Queue->isWaitingForEarlier(third.eventID));
    }

    // The second comes: once it is applied, its arrival feeds the third again (no timer), and the
    // third goes on top of it.
    QSignalSpy fedAgain(m_Queue.get(), &CSynchronizer::doFeedStoredEventsAgain);
    feed(second);
    QCOMPARE(worker->startProcessing(), 0);
    QCOMPARE(fedAgain.count(), 1);
    QCOMPARE(eventInStatus(*m_Fixture, second.eventID), -1);
    QCOMPARE(eventInStatus(*m_Fixture, third.eventID), -1);
    QVERIFY(!m_Queue->isWaitingForEarlier(third.eventID));
    QCOMPARE(edges(), (QStringList {QStringLiteral("GV-2<-GV-OLD"), QStringLiteral("GV-3<-GV-2")}));
    QCOMPARE(fileState(), QStringLiteral("GV-3|GV-3|0"));
    QCOMPARE(SyncTest::readBytes(filePath()), third.content);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
    QVERIFY2(log.lines(QtWarningMsg).isEmpty(), qPrintable(log.lines(QtWarningMsg).join('\n')));
}

void TstSyncWaitPrevious::boundTakesTheVersionAsALeaf_data()
{
    QTest::addColumn<bool>("otherEdit");
    QTest::addColumn<QString>("state");
    QTest::newRow("only the first version here: the version is current")
        << false << QStringLiteral("GV-3|GV-3|0");
    // An edit of this file made here after the first version, older than the third: the file
    // branches, and the rule picks the later line (the third) on every device alike.
    QTest::newRow("another line here: the conflict rule picks") << true << QStringLiteral("GV-3|GV-3|4");
}

void TstSyncWaitPrevious::boundTakesTheVersionAsALeaf()
{
    QFETCH(bool, otherEdit);
    QFETCH(QString, state);
    if (otherEdit)
        seedOtherLine();
    const SVersion third = storedVersion("GV-3", "GV-2", cThirdMs);
    QVERIFY(third.eventID);
    auto worker = newWorker();
    feed(third);
    // The second never comes. Taken as a leaf once the wait ran past its bound, not before.
    QCOMPARE(waitPastTheBound(
                 third.eventID, worker, [&] { feed(third); },
                 [&] { return fileState() == QLatin1String("GV-OLD|GV-OLD|0"); }),
        cLooksPastTheBound);
    QCOMPARE(eventInStatus(*m_Fixture, third.eventID), -1);
    QVERIFY(!m_Queue->isWaitingForEarlier(third.eventID));
    QStringList expected {QStringLiteral("GV-3<--")};
    if (otherEdit)
        expected << QStringLiteral("GV-B<-GV-OLD");
    expected.sort();
    QCOMPARE(edges(), expected);
    QCOMPARE(fileState(), state);
    QCOMPARE(SyncTest::readBytes(filePath()), third.content);
}

void TstSyncWaitPrevious::previousComingAfterTheLeaf_data()
{
    QTest::addColumn<bool>("otherEdit");
    QTest::addColumn<qint64>("thirdMs");
    QTest::addColumn<QString>("asLeaf");
    QTest::addColumn<QString>("atLast");
    // The first version stands on no parent: the leaf beside it is a conflict here alone, which the
    // second's coming ends, as no device that had it in time ever saw one.
    QTest::newRow("only the first version here")
        << false << cThirdMs << QStringLiteral("GV-3|GV-3|4") << QStringLiteral("GV-3|GV-3|0");
    // The other line stays in conflict with the third's line, on every device alike.
    QTest::newRow("another line here")
        << true << cThirdMs << QStringLiteral("GV-3|GV-3|4") << QStringLiteral("GV-3|GV-3|4");
    // The third's time before the first's (its writer's clock behind): alone it lost the rule, and
    // the first stayed current. In its line it is the latest, current and in the folder, as on the
    // writer.
    QTest::newRow("the leaf lost the rule to the first version")
        << false << cOldMs - 3600000 << QStringLiteral("GV-OLD|GV-OLD|4") << QStringLiteral("GV-3|GV-3|0");
}

void TstSyncWaitPrevious::previousComingAfterTheLeaf()
{
    QFETCH(bool, otherEdit);
    QFETCH(qint64, thirdMs);
    QFETCH(QString, asLeaf);
    QFETCH(QString, atLast);
    QVERIFY(rootTheFirstVersion());
    if (otherEdit)
        seedOtherLine();
    const SVersion third = storedVersion("GV-3", "GV-2", thirdMs);
    QVERIFY(third.eventID);
    std::unique_ptr<CFrameWorker> worker;
    QCOMPARE(leafPastTheBound(third, worker), cLooksPastTheBound);
    QCOMPARE(fileState(), asLeaf);
    QStringList leafEdges {QStringLiteral("GV-3<--"), QStringLiteral("GV-OLD<--")};
    if (otherEdit)
        leafEdges << QStringLiteral("GV-B<-GV-OLD");
    leafEdges.sort();
    QCOMPARE(edges(), leafEdges);

    // The second comes after all (a resend weeks later): the third goes on it, and the conflict
    // rule decides over the tree every device holds.
    const SVersion second = storedVersion("GV-2", "GV-OLD", cSecondMs);
    QVERIFY(second.eventID);
    QSignalSpy conflicts(worker.get(), &CFSJobSynchronizer::conflictDetected);
    TestSupport::LogCapture log;
    feed(second);
    QCOMPARE(worker->startProcessing(), 0);
    QCOMPARE(eventInStatus(*m_Fixture, second.eventID), -1);
    QStringList expected {
        QStringLiteral("GV-2<-GV-OLD"), QStringLiteral("GV-3<-GV-2"), QStringLiteral("GV-OLD<--")};
    if (otherEdit)
        expected << QStringLiteral("GV-B<-GV-OLD");
    expected.sort();
    QCOMPARE(edges(), expected);
    QCOMPARE(fileState(), atLast);
    QCOMPARE(SyncTest::readBytes(filePath()), third.content);
    // Its coming tells a conflict only where the tree still branches; nothing of the leaf is kept.
    QCOMPARE(conflicts.count(), otherEdit ? 1 : 0);
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(0));
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
}

void TstSyncWaitPrevious::previousComingAsACloneAfterTheLeaf_data()
{
    QTest::addColumn<bool>("resolving");
    QTest::newRow("a make-current") << false;
    QTest::newRow("a conflict resolution") << true;
}

void TstSyncWaitPrevious::previousComingAsACloneAfterTheLeaf()
{
    // The second version was the writer's clone of the first; the third, its writer's clock behind,
    // lost the rule to the first while it stood alone. Once the clone comes, the third is the
    // latest of one line: current, and in the folder, as on the writer.
    QFETCH(bool, resolving);
    QVERIFY(rootTheFirstVersion());
    const SVersion third = storedVersion("GV-3", "GV-2", cOldMs - 3600000);
    QVERIFY(third.eventID);
    std::unique_ptr<CFrameWorker> worker;
    QCOMPARE(leafPastTheBound(third, worker), cLooksPastTheBound);
    QCOMPARE(fileState(), QStringLiteral("GV-OLD|GV-OLD|4"));
    QCOMPARE(SyncTest::readBytes(filePath()), cOldContent);

    const quint32 space = m_Space;
    const QString globalSpace = globalSpaceID();
    const quint32 cloneID = store([space, globalSpace, resolving]() -> AEvent * {
        if (resolving) {
            auto *event = cloneOfTheFirst<CEventVersionCreatedResolvingConflict>(space, globalSpace);
            event->setPrevVersionGlobalIDs({QStringLiteral("GV-OLD")});
            return event;
        }
        auto *event = cloneOfTheFirst<CEventVersionMakeCurrent>(space, globalSpace);
        event->setPrevVersionGlobalID(QStringLiteral("GV-OLD"));
        return event;
    });
    QVERIFY(cloneID);
    TestSupport::LogCapture log;
    feedStored(cloneID);
    QCOMPARE(worker->startProcessing(), 0);
    QCOMPARE(eventInStatus(*m_Fixture, cloneID), -1);
    QCOMPARE(edges(),
        (QStringList {
            QStringLiteral("GV-2<-GV-OLD"), QStringLiteral("GV-3<-GV-2"), QStringLiteral("GV-OLD<--")}));
    QCOMPARE(fileState(), QStringLiteral("GV-3|GV-3|0"));
    QCOMPARE(SyncTest::readBytes(filePath()), third.content);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
}

void TstSyncWaitPrevious::otherEventPastTheBoundIsToldByName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    const QString en
        = QStringLiteral("File error: %1 change given up: the earlier change it needs never arrived.");
    const QString de = QStringLiteral(
        "Dateifehler: %1 Änderung aufgegeben: die frühere Änderung, die sie braucht, kam nie an.");
    QTest::newRow("a rename of a file that never came")
        << "rename"
        << "/docs/late.txt" << en.arg(QStringLiteral("late.txt")) << de.arg(QStringLiteral("late.txt"));
    QTest::newRow("a deletion of a folder that never came")
        << "folder deletion"
        << "/docs/gone" << en.arg(QStringLiteral("gone")) << de.arg(QStringLiteral("gone"));
    QTest::newRow("a deletion of a version that never came")
        << "version deletion"
        << "/docs/report.txt" << en.arg(cName) << de.arg(cName);
    // Named by its file, which this device holds.
    QTest::newRow("a comment on a version that never came")
        << "comment"
        << "/docs/report.txt" << en.arg(cName) << de.arg(cName);
    // A file that never came has no name here but the id it goes by.
    QTest::newRow("a conflict choice for a file that never came")
        << "conflict choice"
        << "GF-LATE" << en.arg(QStringLiteral("GF-LATE")) << de.arg(QStringLiteral("GF-LATE"));
}

void TstSyncWaitPrevious::otherEventPastTheBoundIsToldByName()
{
    QFETCH(QString, kind);
    QFETCH(QString, named);
    QFETCH(QString, english);
    QFETCH(QString, german);
    quint32 eventID = 0;
    std::unique_ptr<CFrameWorker> worker;
    CFileErrors told;
    const int looks = giveUpPastTheBound(kind, eventID, worker, told);
    // Given up only once it ran past its bound, and the person told once which file it was; its
    // row is kept (for its earlier event coming after all), and a restart tells nothing more.
    QCOMPARE(looks, cLooksPastTheBound);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE SpaceID = %1 AND Kind = 6 "
                                "AND ItemKey = '%2'")
                     .arg(m_Space)
                     .arg(eventID)),
        qlonglong(1));
    QVERIFY(restartWith(eventID, worker, told));
    QVERIFY(m_Queue->isWaitingForEarlier(eventID));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QCOMPARE(told.entries,
        QStringList {named + QLatin1Char('|') + CHistoryText::source(CHistoryText::cNeverCame)});
    QCOMPARE(fileState(), QStringLiteral("GV-OLD|GV-OLD|0"));
    // The entry is read in the language of the moment.
    const QString name = named.mid(named.lastIndexOf(QLatin1Char('/')) + 1);
    const QString entry
        = QStringLiteral("File Error: %1 %2").arg(name, CHistoryText::source(CHistoryText::cNeverCame));
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")}) {
        QTranslator catalogue;
        QVERIFY(
            catalogue.load(QStringLiteral("QuorvexVel_") + language, QStringLiteral(QV_TRANSLATIONS_DIR)));
        QVERIFY(QCoreApplication::installTranslator(&catalogue));
        QCOMPARE(CHistoryText::translated(entry), language == QLatin1String("en") ? english : german);
        QCoreApplication::removeTranslator(&catalogue);
    }
}

void TstSyncWaitPrevious::waitOutlastsDaysOff_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a comment waiting for its version") << "comment";
    QTest::newRow("a rename waiting for its file") << "rename";
    QTest::newRow("a deletion waiting for its folder") << "folder deletion";
}

void TstSyncWaitPrevious::waitOutlastsDaysOff()
{
    QFETCH(QString, kind);
    const quint32 eventID = store(waitingEventOf(kind));
    QVERIFY(eventID);
    m_Queue->setClock([this] { return m_Now; });
    auto worker = newWorker();
    CFileErrors told;
    const auto listen = [&] { hear(*worker, told); };
    listen();
    feedStored(eventID);
    QCOMPARE(worker->startProcessing(), 0);
    // A few looks while the device runs.
    for (int look = 0; look < 3; ++look) {
        QVERIFY(m_Queue->isWaitingForEarlier(eventID));
        m_Now = m_Now.addSecs(60);
        m_Queue->feedDueWaits();
        QCOMPARE(worker->startProcessing(), 0);
    }
    QVERIFY(m_Queue->isWaitingForEarlier(eventID));

    // The device is off for eight days; at its start every stored row is fed before its poller
    // has read the log, where the writer's resend stands.
    m_Now = m_Now.addDays(8);
    QVERIFY(restartWith(eventID, worker, told));
    QVERIFY(m_Queue->isWaitingForEarlier(eventID));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(told.entries.isEmpty());

    // A minute after the start the earlier event arrives: the waiting one is applied.
    m_Now = m_Now.addSecs(60);
    arriveLate(kind);
    QCOMPARE(worker->startProcessing(), 0);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(appliedLate(kind));
    QVERIFY2(told.entries.isEmpty(), qPrintable(told.entries.join('\n')));
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(0));
}

void TstSyncWaitPrevious::givenUpAppliedWhenItsEarlierComes_data()
{
    waitOutlastsDaysOff_data();
}

void TstSyncWaitPrevious::givenUpAppliedWhenItsEarlierComes()
{
    QFETCH(QString, kind);
    quint32 eventID = 0;
    std::unique_ptr<CFrameWorker> worker;
    CFileErrors told;
    QVERIFY(giveUpPastTheBound(kind, eventID, worker, told) > 0);
    QCOMPARE(told.entries.size(), 1);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);

    // Weeks later its earlier event comes after all: it is applied in its turn, and the person's
    // history says so.
    m_Now = m_Now.addDays(30);
    arriveLate(kind);
    QCOMPARE(worker->startProcessing(), 0);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(appliedLate(kind));
    QCOMPARE(told.entries.size(), 2);
    QVERIFY2(
        told.entries.last().endsWith(QLatin1Char('|') + CHistoryText::source(CHistoryText::cCameAfterAll)),
        qPrintable(told.entries.last()));
    QVERIFY(CHistoryText::isArrivedAfterAll(CHistoryText::source(CHistoryText::cCameAfterAll)));
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(0));
}

void TstSyncWaitPrevious::giveUpWaitsForReadsToTheEnd_data()
{
    QTest::addColumn<QString>("kind");
    // The reads of the space's log that reached its end without the earlier event, by the look
    // before which each came; the look it was given up at, 0 for none of the 40.
    QTest::addColumn<QList<int>>("readsToEndAt");
    QTest::addColumn<int>("givenUpAt");
    // The time it ran is past its bound at the seventh look, but the depot was away all along.
    QTest::newRow("no read reached the end") << "comment" << QList<int> {} << 0;
    QTest::newRow("two reads reached the end") << "rename" << QList<int> {1, 2} << 0;
    QTest::newRow("three reads, before the bound") << "comment" << QList<int> {1, 2, 3} << cLooksPastTheBound;
    // Reads that come once the time passed end it at the third.
    QTest::newRow("the third read after the bound") << "folder deletion" << QList<int> {2, 9, 12} << 12;
    // The count is kept with the wait: the restart at the sixth look neither drops nor adds reads.
    QTest::newRow("reads on both sides of a restart") << "comment" << QList<int> {2, 5, 8} << 8;
    QTest::newRow("two reads on both sides of a restart") << "rename" << QList<int> {5, 8} << 0;
}

void TstSyncWaitPrevious::giveUpWaitsForReadsToTheEnd()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, readsToEndAt);
    QFETCH(int, givenUpAt);
    quint32 eventID = 0;
    std::unique_ptr<CFrameWorker> worker;
    CFileErrors told;
    const int looks = giveUpPastTheBound(kind, eventID, worker, told, readsToEndAt);
    QCOMPARE(looks, givenUpAt ? givenUpAt : 40);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QCOMPARE(told.entries.size(), givenUpAt ? 1 : 0);
    const auto rows = [&](int kindNumber) {
        return m_Fixture->db().count(QStringLiteral(
            "SELECT COUNT(*) FROM tbl_ledger WHERE SpaceID = %1 AND Kind = %2 AND ItemKey = '%3'")
                                         .arg(m_Space)
                                         .arg(kindNumber)
                                         .arg(eventID));
    };
    // Still waiting, or given up and kept.
    QCOMPARE(rows(4), qlonglong(givenUpAt ? 0 : 1));
    QCOMPARE(rows(6), qlonglong(givenUpAt ? 1 : 0));
    if (!givenUpAt) {
        // Its earlier event still comes in its turn (the last look fed it), and nothing was told.
        QCOMPARE(worker->startProcessing(), 0);
        QVERIFY(m_Queue->isWaitingForEarlier(eventID));
        arriveLate(kind);
        QCOMPARE(worker->startProcessing(), 0);
        QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
        QVERIFY(appliedLate(kind));
        QVERIFY2(told.entries.isEmpty(), qPrintable(told.entries.join('\n')));
    }
}

void TstSyncWaitPrevious::lockConflictRetriedInPlace_data()
{
    QTest::addColumn<int>("conflicts");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("appliedInPlace");
    QTest::newRow("a deadlock recording the version")
        << 1 << QStringLiteral("INSERT INTO tbl_version") << 1213 << true;
    QTest::newRow("deadlocks four times running")
        << 4 << QStringLiteral("INSERT INTO tbl_version") << 1213 << true;
    QTest::newRow("a lock wait time-out on the edge")
        << 1 << QStringLiteral("INSERT INTO tbl_parentversion") << 1205 << true;
    // Past the tries in place the row is kept and fed again: the event behind it still waits for it.
    QTest::newRow("a deadlock every time")
        << 1000 << QStringLiteral("INSERT INTO tbl_version") << 1213 << false;
}

void TstSyncWaitPrevious::lockConflictRetriedInPlace()
{
    QFETCH(int, conflicts);
    QFETCH(QString, statement);
    QFETCH(int, error);
    QFETCH(bool, appliedInPlace);
    const SVersion second = storedVersion("GV-2", "GV-OLD", cSecondMs);
    const SVersion third = storedVersion("GV-3", "GV-2", cThirdMs);
    QVERIFY(second.eventID && third.eventID);
    auto worker = newWorker();
    auto injected = std::make_shared<int>(0);
    auto injecting = std::make_shared<bool>(true);
    injectLockConflicts(*worker, statement, error, conflicts, injected, injecting);
    TestSupport::LogCapture log;
    // The second, and the third right behind it.
    feed(second);
    feed(third);
    QCOMPARE(worker->startProcessing(), 0);
    *injecting = false;
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
    if (appliedInPlace) {
        QCOMPARE(*injected, conflicts);
        QCOMPARE(eventInStatus(*m_Fixture, second.eventID), -1);
        QCOMPARE(eventInStatus(*m_Fixture, third.eventID), -1);
        QCOMPARE(edges(), (QStringList {QStringLiteral("GV-2<-GV-OLD"), QStringLiteral("GV-3<-GV-2")}));
        QCOMPARE(fileState(), QStringLiteral("GV-3|GV-3|0"));
        QCOMPARE(SyncTest::readBytes(filePath()), third.content);
        // The connection tells of each statement the server refused; nothing else warns.
        QStringList warnings = log.lines(QtWarningMsg);
        warnings.erase(
            std::remove_if(warnings.begin(), warnings.end(),
                [](const QString &line) { return line.contains(QLatin1String("[ CDBConnection")); }),
            warnings.end());
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        return;
    }
    // Neither is lost: both rows stay, the third waits for the second, and once the database lets
    // the second through, both are applied in their order.
    QCOMPARE(eventInStatus(*m_Fixture, second.eventID), 1);
    QCOMPARE(eventInStatus(*m_Fixture, third.eventID), 1);
    QVERIFY(m_Queue->isWaitingForEarlier(third.eventID));
    QCOMPARE(fileState(), QStringLiteral("GV-OLD|GV-OLD|0"));
    feed(second);
    QCOMPARE(worker->startProcessing(), 0);
    QCOMPARE(eventInStatus(*m_Fixture, third.eventID), -1);
    QCOMPARE(fileState(), QStringLiteral("GV-3|GV-3|0"));
    QCOMPARE(SyncTest::readBytes(filePath()), third.content);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
}

void TstSyncWaitPrevious::injectLockConflicts(CFrameWorker &worker, const QString &fragment, int error,
    int conflicts, const std::shared_ptr<int> &injected, const std::shared_ptr<bool> &injecting,
    const std::function<void()> &onRetry)
{
    auto through = std::make_shared<bool>(false);
    worker.setDataBaseHook([=](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([=](const QString &text, int) {
            if (!*injecting || !text.contains(fragment))
                return QSqlError();
            if (*injected >= conflicts) {
                // The statement once more, after the last conflict: the try that gets through.
                if (onRetry && !*through)
                    onRetry();
                *through = true;
                return QSqlError();
            }
            ++*injected;
            return QSqlError(QStringLiteral("injected"),
                error == 1213
                    ? QStringLiteral("Deadlock found when trying to get lock; try restarting transaction")
                    : QStringLiteral("Lock wait timeout exceeded; try restarting transaction"),
                QSqlError::StatementError, QString::number(error));
        });
    });
}

std::function<AEvent *()> TstSyncWaitPrevious::seededEventOf(const QString &kind)
{
    const quint32 space = m_Space;
    const QString globalSpace = globalSpaceID();
    const QDateTime fileTime = QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC);
    const auto inArchive = [&](const char *versionID) {
        const QString id = QString::fromLatin1(versionID);
        const QString folder = CArchiveManager::getPathToFileInArchive(globalSpaceID(), id, true, true);
        return !folder.isEmpty() && TestSupport::writeFile(folder + id, "blob of " + id.toLatin1());
    };
    if (kind == QLatin1String("file deletion")) {
        return [=]() -> AEvent * {
            auto *deleted = new CEventFileDeleted();
            fillReceived(deleted, space, globalSpace, QStringLiteral("GF-1"), QStringLiteral("DOCS-1"), cDocs,
                cName, fileTime);
            deleted->setDeleteTimeStamp(fileTime);
            return deleted;
        };
    }
    if (kind == QLatin1String("folder deletion")) {
        if (!m_Fixture->db()
                 .seed({DBAPITest::dir(cDocs, QStringLiteral("sub"), "SUB-1")}, m_Space)
                 .fileId("SUB-1")
            || !m_Fixture->db().exec(
                QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE "
                               "SpaceID = %1 AND GlobalID = 'SUB-1'")
                    .arg(m_Space))
            || !m_Fixture->makeFolder(m_Space, QStringLiteral("docs/sub"), QString()))
            return {};
        return [=]() -> AEvent * {
            auto *deleted = new CEventFolderDeleted();
            fillReceived(deleted, space, globalSpace, QStringLiteral("SUB-1"), QStringLiteral("DOCS-1"),
                cDocs, QStringLiteral("sub"), fileTime);
            deleted->setDeleteTimeStamp(fileTime);
            return deleted;
        };
    }
    if (kind == QLatin1String("undelete") || kind == QLatin1String("recovery")) {
        // A file in the trash, its content in the archive no more.
        if (!m_Fixture->db()
                 .seed({DBAPITest::file(cDocs, QStringLiteral("bin.txt"), "GF-T", 2),
                           DBAPITest::version("GF-T", "GV-T", 1, 0, 5), DBAPITest::current("GF-T", "GV-T")},
                     m_Space)
                 .fileId("GF-T")
            || !m_Fixture->db().exec(
                QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 0, TrashTime = %1 "
                               "WHERE SpaceID = %2 AND GlobalID = 'GF-T'")
                    .arg(cOldMs)
                    .arg(m_Space)))
            return {};
        if (kind == QLatin1String("undelete")) {
            return [=]() -> AEvent * {
                auto *undeleted = new CEventFileUndeleted();
                fillReceived(undeleted, space, globalSpace, QStringLiteral("GF-T"), QStringLiteral("DOCS-1"),
                    cDocs, QStringLiteral("bin.txt"), fileTime);
                undeleted->setTargetParentGlobalID(QStringLiteral("DOCS-1"));
                undeleted->setNewPath(cDocs);
                undeleted->setNewName(QStringLiteral("bin.txt"));
                return undeleted;
            };
        }
        return [=]() -> AEvent * {
            auto *recovered = new CEventFileRecoveredFromTrash();
            fillReceived(recovered, space, globalSpace, QStringLiteral("GF-T"), QStringLiteral("DOCS-1"),
                cDocs, QStringLiteral("bin.txt"), fileTime);
            recovered->addTargetParentGlobalIDs({QStringLiteral("DOCS-1")});
            return recovered;
        };
    }
    if (kind == QLatin1String("deletion for good")) {
        return [=]() -> AEvent * {
            auto *finally = new CEventFileDeletedFinally();
            fillReceived(finally, space, globalSpace, QStringLiteral("GF-1"), QStringLiteral("DOCS-1"), cDocs,
                cName, fileTime);
            finally->setGlobalVersionIDs({QStringLiteral("GV-OLD")});
            return finally;
        };
    }
    if (kind == QLatin1String("purge")) {
        if (!inArchive("GV-OLD")
            || !m_Fixture->db().exec(QStringLiteral(
                "UPDATE tbl_version SET Flags = Flags | 8 WHERE SpaceID = %1 AND GlobalID = 'GV-OLD'")
                                         .arg(m_Space)))
            return {};
        // This device's own freeing of the file's copies.
        return [=]() -> AEvent * {
            auto *purge = new CEventFileDeletedLocally();
            fillReceived(purge, space, globalSpace, QStringLiteral("GF-1"), QStringLiteral("DOCS-1"), cDocs,
                cName, fileTime);
            purge->setCreatorType(6);
            purge->setGlobalCreatorID(QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID));
            purge->setGlobalVersionIDs({QStringLiteral("GV-OLD")});
            return purge;
        };
    }
    if (kind == QLatin1String("version deletion")) {
        if (!seedTied({DBAPITest::version("GF-1", "GV-0", 2, 0, 5)}))
            return {};
        return [=]() -> AEvent * {
            auto *deleted = new CEventVersionDeleted();
            fillReceived(deleted, space, globalSpace, QStringLiteral("GV-0"), QStringLiteral("GF-1"), cDocs,
                cName, fileTime);
            return deleted;
        };
    }
    if (kind == QLatin1String("comment")) {
        return [=]() -> AEvent * {
            return receivedComment(
                space, globalSpace, QStringLiteral("GV-OLD"), QStringLiteral("GM-1"), fileTime);
        };
    }
    if (kind == QLatin1String("conflict choice")) {
        // Two lines on the first version, the file flagged in conflict.
        if (!seedTied(
                {DBAPITest::version("GF-1", "GV-B", 2, 8, 5), DBAPITest::version("GF-1", "GV-C", 3, 8, 5)})
            || !m_Fixture->db().exec(QStringLiteral(
                "INSERT INTO tbl_parentversion (SpaceID, FileID, VersionID, ParentID, Flags, "
                "DisplayParentID, "
                "ClonedVersionID) SELECT v.SpaceID, v.FileID, v.ID, p.ID, 0, p.ID, 0 FROM tbl_version v JOIN "
                "tbl_version p ON p.SpaceID = v.SpaceID AND p.GlobalID = 'GV-OLD' WHERE v.SpaceID = %1 AND "
                "v.GlobalID IN ('GV-B', 'GV-C')")
                                         .arg(m_Space))
            || !m_Fixture->db().exec(QStringLiteral(
                "UPDATE tbl_file SET Flags = Flags | 4 WHERE SpaceID = %1 AND GlobalID = 'GF-1'")
                                         .arg(m_Space)))
            return {};
        return [=]() -> AEvent * {
            return receivedChoice(
                space, globalSpace, QStringLiteral("GF-1"), {QStringLiteral("GV-B"), QStringLiteral("GV-C")});
        };
    }
    if (kind == QLatin1String("download")) {
        // An older version whose blob has just come.
        if (!seedTied({DBAPITest::version("GF-1", "GV-D", 2, 0, 5)}) || !inArchive("GV-D"))
            return {};
        return [=]() -> AEvent * {
            auto *finished = new CEventDownloadFinished();
            finished->setSpaceID(space);
            finished->setGlobalSpaceID(globalSpace);
            finished->setGlobalID(QStringLiteral("GV-D"));
            finished->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
            finished->setCreatorType(0);
            return finished;
        };
    }
    if (kind == QLatin1String("marker")) {
        return [=]() -> AEvent * {
            auto *marker = new CEventUserMarker();
            marker->setSpaceID(space);
            marker->setGlobalSpaceID(globalSpace);
            marker->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
            marker->setCreatorType(0);
            return marker;
        };
    }
    if (kind == QLatin1String("folder creation")) {
        return [=]() -> AEvent * {
            return receivedFolder(space, globalSpace, QStringLiteral("GD-NEW"), QStringLiteral("DOCS-1"),
                cDocs, QStringLiteral("new"));
        };
    }
    return {};
}

void TstSyncWaitPrevious::lockConflictOfEveryKindRetriedInPlace_data()
{
    QTest::addColumn<QString>("kind");
    // The statement that meets the conflicts, and what the event's work left once applied.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("conflicts");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("applied");
    const QString file = QStringLiteral("SELECT Flags FROM tbl_file WHERE SpaceID = %1 AND GlobalID = '%2'");
    QTest::newRow("a file deletion") << "file deletion"
                                     << "UPDATE tbl_file SET" << 1213 << 1 << file.arg("%1", "GF-1") << "2";
    QTest::newRow("a file deletion, lock waits")
        << "file deletion"
        << "UPDATE tbl_file SET" << 1205 << 3 << file.arg("%1", "GF-1") << "2";
    QTest::newRow("a folder deletion")
        << "folder deletion"
        << "UPDATE tbl_file SET" << 1213 << 2 << file.arg("%1", "SUB-1") << "3";
    QTest::newRow("an undelete") << "undelete"
                                 << "UPDATE tbl_file SET" << 1213 << 1 << file.arg("%1", "GF-T") << "0";
    QTest::newRow("a recovery") << "recovery"
                                << "UPDATE tbl_file SET" << 1205 << 2 << file.arg("%1", "GF-T") << "0";
    QTest::newRow("a deletion for good")
        << "deletion for good"
        << "DELETE FROM tbl_version" << 1213 << 1
        << "SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND GlobalID = 'GF-1'"
        << "0";
    QTest::newRow("this device's purge")
        << "purge"
        << "UPDATE tbl_file SET CurrentVersionInFSID" << 1213 << 2
        << "SELECT IFNULL(CurrentVersionInFSID, 0) FROM tbl_file WHERE SpaceID = %1 "
           "AND GlobalID = 'GF-1'"
        << "0";
    QTest::newRow("a version deletion")
        << "version deletion"
        << "UPDATE tbl_version SET" << 1213 << 1
        << "SELECT Flags & 2 FROM tbl_version WHERE SpaceID = %1 AND GlobalID = 'GV-0'"
        << "2";
    QTest::newRow("a comment") << "comment"
                               << "INSERT INTO tbl_versionmeta" << 1205 << 1
                               << "SELECT Value FROM tbl_versionmeta WHERE SpaceID = %1 AND GlobalID = 'GM-1'"
                               << "read this";
    QTest::newRow("a conflict choice")
        << "conflict choice"
        << "UPDATE tbl_parentversion SET" << 1213 << 2 << file.arg("%1", "GF-1") << "0";
    QTest::newRow("a download")
        << "download"
        << "UPDATE tbl_version SET" << 1213 << 1
        << "SELECT Flags & 8 FROM tbl_version WHERE SpaceID = %1 AND GlobalID = 'GV-D'"
        << "8";
    // Nothing but its row to delete: the deletion meets the conflict.
    QTest::newRow("a marker") << "marker"
                              << "DELETE FROM tbl_eventin" << 1213 << 2
                              << "SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1"
                              << "0";
    QTest::newRow("a folder creation")
        << "folder creation"
        << "INSERT INTO tbl_file" << 1205 << 1 << file.arg("%1", "GD-NEW") << "1";
}

void TstSyncWaitPrevious::lockConflictOfEveryKindRetriedInPlace()
{
    QFETCH(QString, kind);
    QFETCH(QString, statement);
    QFETCH(int, error);
    QFETCH(int, conflicts);
    QFETCH(QString, probe);
    QFETCH(QString, applied);
    const std::function<AEvent *()> make = seededEventOf(kind);
    QVERIFY(make);
    const quint32 front = store(make);
    // A folder of another member right behind it.
    const quint32 space = m_Space;
    const QString globalSpace = globalSpaceID();
    const quint32 behind = store([=]() -> AEvent * {
        return receivedFolder(space, globalSpace, QStringLiteral("GD-BEHIND"), QStringLiteral("DOCS-1"),
            cDocs, QStringLiteral("behind"));
    });
    QVERIFY(front && behind);
    auto worker = newWorker();
    auto injected = std::make_shared<int>(0);
    auto injecting = std::make_shared<bool>(true);
    // When the event gets through at last, the one behind it has not been applied.
    auto behindWaited = std::make_shared<int>(-1);
    injectLockConflicts(*worker, statement, error, conflicts, injected, injecting,
        [=] { *behindWaited = eventInStatus(*m_Fixture, behind) == 1 ? 1 : 0; });
    TestSupport::LogCapture log;
    feedStored(front);
    feedStored(behind);
    QCOMPARE(worker->startProcessing(), 0);
    *injecting = false;
    QCOMPARE(*injected, conflicts);
    QCOMPARE(*behindWaited, 1);
    QCOMPARE(eventInStatus(*m_Fixture, front), -1);
    QCOMPARE(eventInStatus(*m_Fixture, behind), -1);
    QCOMPARE(m_Fixture->db().rows(probe.arg(m_Space)).value(0), applied);
    QVERIFY(QFileInfo(root() + QStringLiteral("docs/behind")).isDir());
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
    // No road of a row kept for a later feed was taken.
    for (const QString &line : log.lines(QtWarningMsg)) {
        QVERIFY2(!line.contains(QLatin1String("kept for its next delivery"))
                && !line.contains(QLatin1String("met a lock conflict")),
            qPrintable(line));
    }
}

// A folder a received folder's creation needs and this device lacks is made inside that pass,
// with a row of its own: its lock conflict keeps both rows for a later try, and is never taken for
// a refusal that gives the received folder up.
void TstSyncWaitPrevious::lockConflictOfAFolderMadeInsideThePass()
{
    const quint32 space = m_Space;
    const QString globalSpace = globalSpaceID();
    const quint32 child = store([=]() -> AEvent * {
        return receivedFolder(space, globalSpace, QStringLiteral("GD-CHILD"), QStringLiteral("GD-MID"),
            QStringLiteral("/docs/mid/"), QStringLiteral("child"));
    });
    QVERIFY(child);
    auto worker = newWorker();
    auto injected = std::make_shared<int>(0);
    auto injecting = std::make_shared<bool>(true);
    // The first record of a folder is the one made for the received folder.
    injectLockConflicts(*worker, QStringLiteral("INSERT INTO tbl_file"), 1213, 1, injected, injecting);
    TestSupport::LogCapture log;
    feedStored(child);
    QCOMPARE(worker->startProcessing(), 0);
    *injecting = false;
    QCOMPARE(*injected, 1);
    if (eventInStatus(*m_Fixture, child) != -1) {
        // Kept, not given up: its next delivery makes both folders.
        feedStored(child);
        QCOMPARE(worker->startProcessing(), 0);
    }
    QCOMPARE(eventInStatus(*m_Fixture, child), -1);
    QVERIFY(QFileInfo(root() + QStringLiteral("docs/mid/child")).isDir());
    QCOMPARE(m_Fixture->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND "
                                                  "GlobalID IN ('GD-MID', 'GD-CHILD')")
                                       .arg(m_Space)),
        qlonglong(2));
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
}

void TstSyncWaitPrevious::traceOfADeadlockIsNoFault()
{
    // Two workers numbering one file's version at once, as a deadlock of the numbering leaves it:
    // the work is done again, and its line is a Warning, never a Critical one.
    Exceptions::CDBAPIException duplicate(__FUNCTION__, __FILE__, __LINE__, "Concurrent duplicate insertion.",
        CCallStack(), nullptr, CDBAPIErrorCodes::ePrimaryConcurrentDuplicate,
        CDBAPIErrorCodes::eSecondaryConcurrentDuplicate, nullptr);
    QCOMPARE(SyncHandler::failureLevel(m_Space, &duplicate), QtWarningMsg);
    QVERIFY(CSyncBookkeeping::isTransientFailure(&duplicate));
}

QTEST_MAIN(TstSyncWaitPrevious)
#include "tst_syncwaitprevious.moc"
