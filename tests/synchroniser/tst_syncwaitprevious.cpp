// Received events that need an earlier one, driven through the synchroniser's queue and job loop
// on real space folders and the real database: a version whose previous version has not come yet
// waits for it, its row kept, and is applied once it comes (in this run, told by its arrival, or
// after a restart); a wait that outlives its bound takes the version as a leaf of the file's tree,
// so the conflict rule still picks the file's current version; and a lock conflict of the database
// is tried again in place, before the events behind it, with no Critical line.
#include "FrameSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSynchronizer.h"
#include "synchronizer/SyncHandlerSupport.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <algorithm>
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
    void lockConflictRetriedInPlace_data();
    void lockConflictRetriedInPlace();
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
    // What a restart does: a new queue, whose first feed is every stored row.
    void restart();
    // "GlobalID<-Parent" of every edge of GF-1, sorted.
    QStringList edges() const;
    QString fileState() const;

    SyncTest::CWorkerSink m_Sink;
    // The versions stored in this test, the feed a stored-events producer answers with.
    QList<SVersion> m_Stored;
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
    });
    return worker;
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
    if (otherEdit) {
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
    const SVersion third = storedVersion("GV-3", "GV-2", cThirdMs);
    QVERIFY(third.eventID);
    auto worker = newWorker();
    QDateTime now = QDateTime::fromMSecsSinceEpoch(cThirdMs, Qt::UTC);
    m_Queue->setClock([&now] { return now; });

    // Looked at on the ledger's schedule, twice a day; the second never comes. A restart half way
    // keeps the count of the days: the wait's start is the ledger's.
    int looks = 0;
    feed(third);
    while (eventInStatus(*m_Fixture, third.eventID) != -1 && looks < 40) {
        QCOMPARE(worker->startProcessing(), 0);
        if (eventInStatus(*m_Fixture, third.eventID) == -1)
            break;
        QVERIFY(m_Queue->isWaitingForEarlier(third.eventID));
        QCOMPARE(fileState(), QStringLiteral("GV-OLD|GV-OLD|0"));
        ++looks;
        now = now.addSecs(12 * 3600);
        if (looks == 6) {
            worker.reset();
            restart();
            m_Queue->setClock([&now] { return now; });
            worker = newWorker();
            feed(third);
        } else {
            // Due: the timer's feed.
            m_Queue->feedDueWaits();
        }
    }
    // A week of waiting, not more.
    QCOMPARE(looks, 14);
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
    // Every connection a run of the worker opens meets the conflicts.
    worker->setDataBaseHook([=](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([=](const QString &text, int) {
            if (!*injecting || *injected >= conflicts || !text.startsWith(statement))
                return QSqlError();
            ++*injected;
            return QSqlError(QStringLiteral("injected"),
                error == 1213
                    ? QStringLiteral("Deadlock found when trying to get lock; try restarting transaction")
                    : QStringLiteral("Lock wait timeout exceeded; try restarting transaction"),
                QSqlError::StatementError, QString::number(error));
        });
    });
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
