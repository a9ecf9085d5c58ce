// Received file creations on real space folders, the real database and blobs made by the project's
// own converter: the file is recorded and stands in the folder as its placeholder or, with its
// blob archived, as its verified content; a later download writes the content; this device's own
// file coming back only confirms it; a local file in the way is kept; hostile input and symlinked
// parents change nothing; a damaged blob is never written; and every event ends exactly once, also
// when any statement fails, with a second delivery reaching the state of a run without faults.
#include "CreateFileSupport.h"
#include "ForceSupport.h"
#include "FrameSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/EventKinds.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "history/CHistoryFactory.h"
#include "jobs/CFileSystemScanJob.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;
using namespace CreateFileTest;
using namespace FrameTest;

namespace {

const int cContentSize = 3000;

using SyncTest::readBytes;

} // namespace

class TstSyncCreateFile : public QObject, private FrameTest::CSpaceBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void nullEvent();
    void fileReceived_data();
    void fileReceived();
    void contentFollowsWithItsDownload();
    void ownFileComesBack_data();
    void ownFileComesBack();
    void ownFileComesBackOnceThroughFaults();
    void ownReturnsOfATurnCommitOnce_data();
    void ownReturnsOfATurnCommitOnce();
    void ownPackageTogetherAsOneByOne_data();
    void ownPackageTogetherAsOneByOne();
    void ownReturnsOfATurnThroughAnotherConnection_data();
    void ownReturnsOfATurnThroughAnotherConnection();
    void receivedGroupAsOneByOne_data();
    void receivedGroupAsOneByOne();
    void receivedGroupThroughFaults_data();
    void receivedGroupThroughFaults();
    void receivedGroupMeetsAnotherConnectionsEntry();
    void turnEndsWithItsTime_data();
    void turnEndsWithItsTime();
    void leftoverPlaceholderAdopted();
    void localFileInTheWayKept();
    void contentInPlaceAfterACrash_data();
    void contentInPlaceAfterACrash();
    void forcedParent();
    void parentUnknown();
    void parentTrashed();
    void longNames_data();
    void longNames();
    void wholePathTooLong();
    void hostileInput_data();
    void hostileInput();
    void symlinkedParent();
    void damagedBlob_data();
    void damagedBlob();
    void databaseStepFails();
    void faultSweep();
    void withoutFileInfo();
    void exitSweep();

private:
    QString globalSpaceID() const { return QStringLiteral("CFILESPACE%1").arg(m_SpaceCount); }
    QString rootGlobalID() const { return globalSpaceID() + QStringLiteral("-root"); }
    std::unique_ptr<CFrameWorker> newWorker();
    // A received file "/docs/<name>" with content seeded by `seed` and its blob made as `kind`
    // says (none when `archived` is false); one reference, the caller's, its row stored.
    CEventFirstFileCreated *received(const QString &fileID, const QString &name, bool archived,
        EBlob kind = eGoodBlob, int seed = 1, const QString &parent = QStringLiteral("DOCS-1"),
        const QString &path = QStringLiteral("/docs/"));
    // Hands the event to the handler with one extra hold of the test's, and checks that the handler
    // let go of exactly its own reference.
    bool apply(CFrameWorker &worker, CEventFirstFileCreated *event, bool *result);
    // This device's own file "/docs/<id>.txt" in the folder, recorded as sent and waiting for its
    // return (the name's counter at 2, the version without a number yet).
    struct SOwnReturn
    {
        QString id;
        QString name;
        unsigned int fileID = 0;
        unsigned int versionID = 0;
        quint32 eventID = 0;
    };
    bool seedOwnReturn(const QString &id, SOwnReturn &one);
    // Delivers the returns still waiting (a row gone is not delivered again) through the job loop
    // of a new worker whose database `hook` sets up (may be empty); true when nothing is left in
    // the queue or in the worker's batch. `beforeRun` (may be empty) runs once the rows are
    // stored, before the loop; false from it ends the delivery.
    bool deliverOwnReturns(QList<SOwnReturn> &own, const std::function<void(CDBFileSystemAPI *)> &hook,
        const std::function<bool()> &beforeRun = {});
    // Another member's file "/docs/<name>" under `parent`, delivered through the job loop.
    struct SReceivedOne
    {
        QString id;
        QString name;
        QString parent = QStringLiteral("DOCS-1");
        EBlob blob = eGoodBlob;
        quint32 eventID = 0;
    };
    // Delivers the files whose rows are still waiting (new rows, new events) through the job loop of
    // a new worker whose database `hook` sets up (may be empty); true when nothing is left in the
    // queue or in the worker's group.
    bool deliverReceived(QList<SReceivedOne> &files, const std::function<void(CDBFileSystemAPI *)> &hook);
    // Empty when the file stands once in the folder with the version's content, recorded once as
    // there (its version and node number), with one download entry; else what differs.
    QString appliedOnce(const SReceivedOne &one);
    // Empty when nothing of the file is recorded and the folder holds at most its placeholder or
    // exactly its content (what its next delivery takes over); else what differs.
    QString notApplied(const SReceivedOne &one);
    // A space of its own for the next part of a test, as init makes one.
    bool nextSpace();
    // The events of `steps` in a fresh space, each "<kind> <id>": "own" this device's file coming
    // back with its own change (stamped and in package 7), "pending" the same with a newer own
    // change after it, "member" another member's new file, "refused" an own return whose name
    // cannot stand; all stored as incoming rows. False when one could not be made.
    bool packageEvents(const QStringList &steps, QList<CEventFirstFileCreated *> &events);
    // What the space shows after them: files with counters and version numbers, own-change rows,
    // incoming rows left, history entries stored and announced, and the folder.
    QStringList packageState() const;
    qlonglong nameConfirmed(const SOwnReturn &one) const
    {
        return m_Fixture->db().count(
            QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE ID = %1").arg(one.fileID));
    }
    qlonglong versionNumber(const SOwnReturn &one) const
    {
        return m_Fixture->db().count(
            QStringLiteral("SELECT VersionNo FROM tbl_version WHERE ID = %1").arg(one.versionID));
    }
    QString versionOf(const QString &fileID) const { return fileID + QStringLiteral("-V1"); }
    QString blobPath(const QString &versionID) const
    {
        return CArchiveManager::getPathToFileInArchive(globalSpaceID(), versionID, true, true) + versionID;
    }
    // The download entries in the history of the space's version.
    qlonglong downloadEntries(const QString &versionID) const
    {
        return m_Fixture->db().count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_history h JOIN tbl_version v ON v.ID = h.VersionID AND "
                           "v.SpaceID = h.SpaceID WHERE h.SpaceID = %1 AND v.GlobalID = '%2' AND h.Type = %3")
                .arg(m_Space)
                .arg(versionID)
                .arg(EventKinds::historyType(C_EVENTTYPE_BLOB_DOWNLOADED)));
    }
    // The file's current version (0: none) by the file's global id.
    qlonglong currentVersionRowID(const QString &fileID) const
    {
        return m_Fixture->db().count(QStringLiteral(
            "SELECT IFNULL(CurrentVersionID, 0) FROM tbl_file WHERE SpaceID = %1 AND GlobalID = '%2'")
                                         .arg(m_Space)
                                         .arg(fileID));
    }
    qlonglong versionRowID(const QString &versionID) const
    {
        return m_Fixture->db().count(
            QStringLiteral("SELECT ID FROM tbl_version WHERE SpaceID = %1 AND GlobalID = '%2'")
                .arg(m_Space)
                .arg(versionID));
    }

    SyncTest::CWorkerSink m_Receivers;
    QHash<QString, QByteArray> m_Contents;
};

void TstSyncCreateFile::initTestCase()
{
    QVERIFY(openBench("synccreatefile"));
}

void TstSyncCreateFile::init()
{
    m_LiveObjects = IGuardedEmit::liveObjects();
    m_Receivers.clear();
    m_Contents.clear();
    ++m_SpaceCount;
    m_Space = SyncTest::addSpaceWithDocs(
        *m_Fixture, QStringLiteral("cfile%1").arg(m_SpaceCount), globalSpaceID().toLatin1());
    QVERIFY(m_Space);
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs"), QString()));
    QVERIFY(SyncTest::makeExchangeFolders(root()));
}

void TstSyncCreateFile::cleanup()
{
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
    QVERIFY(outside().isEmpty());
}

void TstSyncCreateFile::cleanupTestCase()
{
    closeBench();
}

std::unique_ptr<CFrameWorker> TstSyncCreateFile::newWorker()
{
    auto worker = std::make_unique<CFrameWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectSink(*worker, m_Receivers, false);
    // What a turn commits together is counted here: its length in time, which depends on how busy
    // the machine is, must not end it (turnEndsWithItsTime times it).
    worker->setTurnClock([] { return qint64(0); });
    return worker;
}

CEventFirstFileCreated *TstSyncCreateFile::received(const QString &fileID, const QString &name, bool archived,
    EBlob kind, int seed, const QString &parent, const QString &path)
{
    const QByteArray data = content(cContentSize, seed);
    m_Contents.insert(fileID, data);
    QByteArray fingerprint;
    bool compressed = false;
    if (!writeBlob(globalSpaceID(), versionOf(fileID), m_Fixture->spaceKey(m_Space), data,
            archived ? kind : eMissingBlob, m_Fixture->tempPath(QStringLiteral("scratch")), fingerprint,
            compressed))
        return nullptr;
    CEventFirstFileCreated *event = receivedFile(m_Space, globalSpaceID(), fileID, versionOf(fileID),
        parent == QLatin1String("ROOT") ? rootGlobalID() : parent, path, name, data.size(), fingerprint,
        compressed, archived);
    if (!storeEventIn(*m_Fixture, event)) {
        IGuardedEmit::deleteEvent(event);
        return nullptr;
    }
    return event;
}

bool TstSyncCreateFile::apply(CFrameWorker &worker, CEventFirstFileCreated *event, bool *result)
{
    return SyncTest::handOver(event, result,
        [&worker](CEventFirstFileCreated *held) { return worker.processCreateFileEvent(held); });
}

void TstSyncCreateFile::nullEvent()
{
    auto worker = newWorker();
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    const QStringList before = tree(root());
    QVERIFY(!worker->processCreateFileEvent(nullptr));
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(tree(root()), before);
    QVERIFY(m_Receivers.history.isEmpty());
}

void TstSyncCreateFile::fileReceived_data()
{
    QTest::addColumn<bool>("archived");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("eventPath");
    QTest::addColumn<QString>("expectedPath");
    // The reads of the whole step: the look-ups before the creation come in one read, and so do the
    // creation's checks, unless the sender's path is not the folder's (then each on its own); the
    // exchange takes the rows the creation has just written without reading them back.
    QTest::addColumn<int>("reads");
    QTest::newRow("with its blob, in a folder") << true << "DOCS-1"
                                                << "/docs/"
                                                << "/docs/" << 6;
    QTest::newRow("with its blob, at the root") << true << "ROOT"
                                                << "/"
                                                << "/" << 6;
    QTest::newRow("with its blob, sender's path differs") << true << "DOCS-1"
                                                          << "/elsewhere/"
                                                          << "/docs/" << 7;
    QTest::newRow("without its blob") << false << "DOCS-1"
                                      << "/docs/"
                                      << "/docs/" << 5;
    QTest::newRow("without its blob, sender's path differs") << false << "DOCS-1"
                                                             << "/x/y/"
                                                             << "/docs/" << 5;
}

void TstSyncCreateFile::fileReceived()
{
    QFETCH(bool, archived);
    QFETCH(QString, parent);
    QFETCH(QString, eventPath);
    QFETCH(QString, expectedPath);
    QFETCH(int, reads);
    auto worker = newWorker();
    // The creation and, with the blob, the content's record commit once together.
    auto commits = std::make_shared<int>(0);
    auto selects = std::make_shared<int>(0);
    worker->setDataBaseHook([commits, selects](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([commits, selects](const QString &statement, int) {
            if (statement == QLatin1String("COMMIT"))
                ++*commits;
            const QString text = statement.trimmed();
            if (text.startsWith(QLatin1String("SELECT")) || text.startsWith(QLatin1Char('(')))
                ++*selects;
            return QSqlError();
        });
    });
    QSignalSpy refresh(worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    const QStringList rowsBefore = fileRows(*m_Fixture, m_Space);
    const QStringList treeBefore = tree(root());

    CEventFirstFileCreated *event = received(
        QStringLiteral("NEWF-1"), QStringLiteral("new.txt"), archived, eGoodBlob, 1, parent, eventPath);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);

    const QString relative = expectedPath.mid(1) + QStringLiteral("new.txt");
    QStringList expectedTree = treeBefore;
    if (archived)
        expectedTree.append(QStringLiteral("f %1 (%2)").arg(relative).arg(cContentSize));
    else
        expectedTree.append(QStringLiteral("f %1.quorvex (0)").arg(relative));
    expectedTree.sort();
    QCOMPARE(tree(root()), expectedTree);
    if (archived) {
        QCOMPARE(readBytes(root() + relative), m_Contents.value(QStringLiteral("NEWF-1")));
        QCOMPARE(QFileInfo(root() + relative).lastModified().toUTC(), modifiedTime());
    }

    QStringList expectedRows = rowsBefore;
    expectedRows.append(QStringLiteral("%1|new.txt|NEWF-1|0|%2|%3|0")
                            .arg(expectedPath)
                            .arg(archived ? versionRowID(QStringLiteral("NEWF-1-V1")) : 0)
                            .arg(archived ? fsId(root() + relative) : 0));
    expectedRows.sort();
    QCOMPARE(fileRows(*m_Fixture, m_Space), expectedRows);
    QCOMPARE(m_Fixture->db().rows(
                 QStringLiteral("SELECT VersionNo, Size, Flags & 8 FROM tbl_version WHERE SpaceID = %1 AND "
                                "GlobalID = 'NEWF-1-V1'")
                     .arg(m_Space)),
        QStringList {QStringLiteral("1|%1|%2").arg(cContentSize).arg(archived ? 8 : 0)});

    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // The download's entry is stored with the content's record, not handed to the core.
    QCOMPARE(m_Receivers.history, QList<int> {});
    QCOMPARE(downloadEntries(QStringLiteral("NEWF-1-V1")), qlonglong(archived ? 1 : 0));
    QCOMPARE(*selects, reads);
    QCOMPARE(refresh.count(), 1);
    QCOMPARE(refresh.first().at(1).toString(), expectedPath);
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty());
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    QCOMPARE(*commits, 1);
}

void TstSyncCreateFile::contentFollowsWithItsDownload()
{
    // Received before its blob: the placeholder stands until the download writes the content.
    auto worker = newWorker();
    CEventFirstFileCreated *event = received(QStringLiteral("LATE-1"), QStringLiteral("late.txt"), false);
    QVERIFY(event);
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QVERIFY(QFileInfo::exists(root() + QStringLiteral("docs/late.txt.quorvex")));

    QByteArray fingerprint;
    bool compressed = false;
    QVERIFY(writeBlob(globalSpaceID(), versionOf(QStringLiteral("LATE-1")), m_Fixture->spaceKey(m_Space),
        m_Contents.value(QStringLiteral("LATE-1")), eGoodBlob, m_Fixture->tempPath(QStringLiteral("scratch")),
        fingerprint, compressed));
    auto *finished = new CEventDownloadFinished();
    finished->setSpaceID(m_Space);
    finished->setGlobalSpaceID(globalSpaceID());
    finished->setGlobalID(versionOf(QStringLiteral("LATE-1")));
    finished->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
    const quint32 finishedID = storeEventIn(*m_Fixture, finished);
    QVERIFY(finishedID);
    QVERIFY(worker->processDownloadFinishedEvent(finished));

    QCOMPARE(tree(root() + QStringLiteral("docs")),
        QStringList {QStringLiteral("f late.txt (%1)").arg(cContentSize)});
    QCOMPARE(readBytes(root() + QStringLiteral("docs/late.txt")), m_Contents.value(QStringLiteral("LATE-1")));
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|LATE-1|")),
        QStringList {QStringLiteral("/docs/|late.txt|LATE-1|0|%1|%2|0")
                         .arg(versionRowID(QStringLiteral("LATE-1-V1")))
                         .arg(fsId(root() + QStringLiteral("docs/late.txt")))});
    QCOMPARE(eventInStatus(*m_Fixture, finishedID), -1);
    m_Receivers.history.clear();
}

void TstSyncCreateFile::ownFileComesBack_data()
{
    QTest::addColumn<int>("confirmed");
    QTest::addColumn<int>("expected");
    QTest::newRow("counter at 1") << 1 << 0;
    QTest::newRow("counter at 0 stays") << 0 << 0;
}

void TstSyncCreateFile::ownFileComesBack()
{
    // This device recorded the file itself (a local, unnumbered version) and its event comes back.
    QFETCH(int, confirmed);
    QFETCH(int, expected);
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::file(QStringLiteral("/docs/"), QStringLiteral("mine.txt"), "MINE-1"),
            DBAPITest::version("MINE-1", "MINE-1-V1", -1, 0, 5), DBAPITest::current("MINE-1", "MINE-1-V1")},
        m_Space);
    const unsigned int fileID = seeded.fileId("MINE-1");
    QVERIFY(fileID);
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET NameConfirmed = %1, CurrentVersionInFSID = %2 "
                       "WHERE ID = %3")
            .arg(confirmed)
            .arg(seeded.versionId("MINE-1-V1"))
            .arg(fileID)));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), QStringLiteral("mine.txt"), "local"));
    auto worker = newWorker();
    const QStringList treeBefore = tree(root());

    CEventFirstFileCreated *event = received(QStringLiteral("MINE-1"), QStringLiteral("mine.txt"), true);
    QVERIFY(event);
    event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    event->setCreatorType(3);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root()), treeBefore);
    QCOMPARE(readBytes(root() + QStringLiteral("docs/mine.txt")), QByteArray("local"));
    QCOMPARE(
        m_Fixture->db().count(QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE ID = %1").arg(fileID)),
        qlonglong(expected));
    QCOMPARE(m_Fixture->db().count(QStringLiteral("SELECT VersionNo FROM tbl_version WHERE ID = %1")
                                       .arg(seeded.versionId("MINE-1-V1"))),
        qlonglong(1));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(m_Receivers.history.isEmpty());
}

void TstSyncCreateFile::ownFileComesBackOnceThroughFaults()
{
    // The returning own event's confirmation, its version number and the deletion of its row are
    // one transaction: each statement of the road fails in turn, and the row either stays with the
    // counter and the number untouched, or goes with both written; a second delivery then leaves
    // the counter lowered exactly once.
    bool completed = false;
    int faults = 0;
    for (int n = 0; n < 40 && !completed; ++n) {
        const QString id = QStringLiteral("MINEF-%1").arg(n);
        const QString name = QStringLiteral("minef%1.txt").arg(n);
        const QString where = QStringLiteral("statement %1").arg(n);
        const DBAPITest::SSeeded seeded
            = m_Fixture->db().seed({DBAPITest::file(QStringLiteral("/docs/"), name, id.toLatin1()),
                                       DBAPITest::version(id.toLatin1(), versionOf(id).toLatin1(), -1, 0, 5),
                                       DBAPITest::current(id.toLatin1(), versionOf(id).toLatin1())},
                m_Space);
        const unsigned int fileID = seeded.fileId(id.toLatin1());
        const unsigned int versionID = seeded.versionId(versionOf(id).toLatin1());
        QVERIFY(fileID && versionID);
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET NameConfirmed = 2, CurrentVersionInFSID = %1 "
                           "WHERE ID = %2")
                .arg(versionID)
                .arg(fileID)));
        QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), name, "local"));
        const QString confirmedQuery
            = QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE ID = %1").arg(fileID);
        const QString numberQuery
            = QStringLiteral("SELECT VersionNo FROM tbl_version WHERE ID = %1").arg(versionID);
        const qlonglong numberBefore = m_Fixture->db().count(numberQuery);
        auto deliver = [&](bool withFault, bool &fired) {
            auto calls = std::make_shared<int>(0);
            auto firedShared = std::make_shared<bool>(false);
            auto worker = newWorker();
            if (withFault)
                SyncTest::failStatementAt(*worker, n, calls, firedShared);
            CEventFirstFileCreated *event = received(id, name, true);
            if (!event)
                return quint32(0);
            event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
            event->setCreatorType(3);
            const quint32 eventID = event->getEventID();
            bool result = false;
            if (!apply(*worker, event, &result))
                return quint32(0);
            fired = *firedShared;
            return eventID;
        };
        bool fired = false;
        const quint32 eventID = deliver(true, fired);
        QVERIFY2(eventID, qPrintable(where));
        const bool gone = eventInStatus(*m_Fixture, eventID) == -1;
        QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
        QVERIFY2(m_Fixture->db().count(confirmedQuery) == (gone ? 1 : 2), qPrintable(where));
        QVERIFY2((m_Fixture->db().count(numberQuery) == numberBefore) == !gone, qPrintable(where));
        if (!fired) {
            completed = true;
            QVERIFY2(gone, qPrintable(where));
            continue;
        }
        ++faults;
        if (!gone)
            QVERIFY(
                m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
        bool again = false;
        const quint32 againID = deliver(false, again);
        QVERIFY2(againID, qPrintable(where));
        QCOMPARE(eventInStatus(*m_Fixture, againID), -1);
        // Once lowered, whatever failed first (a delivery after a completed one lowers it again,
        // as the counter counts deliveries).
        QVERIFY2(m_Fixture->db().count(confirmedQuery) == (gone ? 0 : 1), qPrintable(where));
        QCOMPARE(readBytes(root() + QStringLiteral("docs/") + name), QByteArray("local"));
    }
    QVERIFY(completed);
    QVERIFY(faults >= 3);
    QVERIFY(m_Receivers.history.isEmpty());
}

void TstSyncCreateFile::leftoverPlaceholderAdopted()
{
    // A crash after the placeholder was made: the replayed event takes it over.
    QVERIFY(m_Fixture->writeFile(
        m_Space, QStringLiteral("docs"), QStringLiteral("left.txt.quorvex"), QByteArray()));
    auto worker = newWorker();
    CEventFirstFileCreated *event = received(QStringLiteral("LEFT-1"), QStringLiteral("left.txt"), false);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("docs")), QStringList {QStringLiteral("f left.txt.quorvex (0)")});
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|LEFT-1|")).size(), 1);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

void TstSyncCreateFile::localFileInTheWayKept()
{
    // A local file of the same name the database does not know moves aside, whole; the received
    // file takes its place.
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), QStringLiteral("clash.txt"), "local"));
    auto worker = newWorker();
    CEventFirstFileCreated *event = received(QStringLiteral("CLASH-1"), QStringLiteral("clash.txt"), true);
    QVERIFY(event);
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    const QStringList docs = tree(root() + QStringLiteral("docs"));
    QCOMPARE(docs.size(), 2);
    QVERIFY2(docs.contains(QStringLiteral("f clash.txt (%1)").arg(cContentSize)), qPrintable(docs.join(',')));
    QCOMPARE(docs.filter(QStringLiteral(" (5)")).size(), 1);
    QCOMPARE(
        readBytes(root() + QStringLiteral("docs/clash.txt")), m_Contents.value(QStringLiteral("CLASH-1")));
    m_Receivers.history.clear();
}

void TstSyncCreateFile::contentInPlaceAfterACrash_data()
{
    QTest::addColumn<bool>("sameContent");
    QTest::addColumn<bool>("sameTime");
    QTest::newRow("the version's content, taken over") << true << true;
    QTest::newRow("another content, the user's") << false << true;
    QTest::newRow("another time, the user's") << true << false;
}

void TstSyncCreateFile::contentInPlaceAfterACrash()
{
    // A crash between the swap and the record that holds the file's creation: the content stands
    // at its place, the database knows nothing of the file, and the event is applied again. Only
    // the version's own content (size, time and MD5) is taken over as it stands; anything else is
    // the user's and moves aside.
    QFETCH(bool, sameContent);
    QFETCH(bool, sameTime);
    auto worker = newWorker();
    const QString id = QStringLiteral("PLACE-1");
    CEventFirstFileCreated *event = received(id, QStringLiteral("place.txt"), true);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    QByteArray data = m_Contents.value(id);
    if (!sameContent)
        data[0] = char(data.at(0) ^ 0x5a);
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), QStringLiteral("place.txt"), data));
    const QString file = root() + QStringLiteral("docs/place.txt");
    {
        QFile stamp(file);
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        QVERIFY(stamp.setFileTime(
            sameTime ? modifiedTime() : modifiedTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const auto node = fsId(file);
    const QStringList rowsBefore = fileRows(*m_Fixture, m_Space);

    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    const QStringList docs = tree(root() + QStringLiteral("docs"));
    if (sameContent && sameTime) {
        QCOMPARE(docs, QStringList {QStringLiteral("f place.txt (%1)").arg(cContentSize)});
        // The same file: not written again.
        QCOMPARE(fsId(file), node);
    } else {
        QCOMPARE(docs.size(), 2);
        QVERIFY2(
            docs.contains(QStringLiteral("f place.txt (%1)").arg(cContentSize)), qPrintable(docs.join(',')));
        QVERIFY(fsId(file) != node);
    }
    QCOMPARE(readBytes(file), m_Contents.value(id));
    QCOMPARE(fileRows(*m_Fixture, m_Space).size(), rowsBefore.size() + 1);
    QCOMPARE(fileRows(*m_Fixture, m_Space)
                 .filter(QStringLiteral("/docs/|place.txt|%1|0|%2|%3|")
                             .arg(id)
                             .arg(versionRowID(versionOf(id)))
                             .arg(fsId(file)))
                 .size(),
        1);
    QCOMPARE(downloadEntries(versionOf(id)), qlonglong(1));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty());
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    m_Receivers.history.clear();
    m_Receivers.scans.clear();
}

void TstSyncCreateFile::forcedParent()
{
    // The containing folder is unknown by global id, its own parent is known: it is made first.
    auto worker = newWorker();
    CEventFirstFileCreated *event = received(QStringLiteral("CHILD-1"), QStringLiteral("child.txt"), true,
        eGoodBlob, 1, QStringLiteral("MID-1"), QStringLiteral("/docs/mid/"));
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("docs")),
        (QStringList {QStringLiteral("d mid/"), QStringLiteral("f mid/child.txt (%1)").arg(cContentSize)}));
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    QCOMPARE(rows.filter(QStringLiteral("|MID-1|1|")).size(), 1);
    QCOMPARE(rows.filter(QStringLiteral("/docs/mid/|child.txt|CHILD-1|0|")).size(), 1);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(ForceTest::eventInRows(*m_Fixture, m_Space).isEmpty());
    m_Receivers.history.clear();
}

void TstSyncCreateFile::parentUnknown()
{
    // Neither the folder nor its parent is known: nothing is made, and the event waits for the
    // folder's own event, its row kept.
    auto worker = newWorker();
    const QStringList treeBefore = tree(root());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    CEventFirstFileCreated *event = received(QStringLiteral("DEEP-1"), QStringLiteral("deep.txt"), true,
        eGoodBlob, 1, QStringLiteral("MID-2"), QStringLiteral("/no/mid/"));
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(root()), treeBefore);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(m_Queue->isWaitingForEarlier(eventID));
    QVERIFY(m_Receivers.history.isEmpty());
}

void TstSyncCreateFile::parentTrashed()
{
    // A folder in the trash is not in the space folder: its new file goes to the trash with it and
    // nothing is written to the disk.
    m_Fixture->db().seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("old"), "OLD-1")}, m_Space);
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET Flags = 3 WHERE SpaceID = %1 AND GlobalID = 'OLD-1'")
            .arg(m_Space)));
    auto worker = newWorker();
    const QStringList treeBefore = tree(root());
    CEventFirstFileCreated *event = received(QStringLiteral("INTRASH-1"), QStringLiteral("t.txt"), true,
        eGoodBlob, 1, QStringLiteral("OLD-1"), QStringLiteral("/docs/old/"));
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root()), treeBefore);
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|INTRASH-1|")),
        QStringList {QStringLiteral("/docs/old/|t.txt|INTRASH-1|2|0|0|0")});
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

void TstSyncCreateFile::longNames_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("archived");
    QTest::addColumn<bool>("placeholder");
    QTest::addColumn<bool>("written");
    QTest::newRow("name too long, with blob") << 256 << true << false << false;
    QTest::newRow("name too long, without blob") << 256 << false << false << false;
    // The placeholder of a name that fits but leaves no room for the suffix takes its shortened form.
    QTest::newRow("only the placeholder's name too long, with blob") << 250 << true << false << true;
    QTest::newRow("only the placeholder's name too long, without blob") << 250 << false << true << false;
    QTest::newRow("255 bytes, without blob") << 255 << false << true << false;
    QTest::newRow("255 bytes, with blob") << 255 << true << false << true;
}

void TstSyncCreateFile::longNames()
{
    QFETCH(int, length);
    QFETCH(bool, archived);
    QFETCH(bool, placeholder);
    QFETCH(bool, written);
    const QString name(length, QLatin1Char('n'));
    auto worker = newWorker();
    CEventFirstFileCreated *event = received(QStringLiteral("LONG-1"), name, archived);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QStringList expected;
    if (written)
        expected << QStringLiteral("f %1 (%2)").arg(name).arg(cContentSize);
    if (placeholder)
        expected << QStringLiteral("f %1 (0)").arg(CPathOperations::placeholderName(name));
    QCOMPARE(tree(root() + QStringLiteral("docs")), expected);
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|LONG-1|")).size(), 1);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // Content that cannot be written has no record to go with: its entry goes the core's way.
    QCOMPARE(
        m_Receivers.history, archived && !written ? QList<int> {C_EVENTTYPE_BLOB_DOWNLOADED} : QList<int> {});
    QCOMPARE(downloadEntries(QStringLiteral("LONG-1-V1")), qlonglong(archived && written ? 1 : 0));
}

void TstSyncCreateFile::wholePathTooLong()
{
    // Every component fits, the whole path does not: refused for this file, not waited for.
    QString path = QStringLiteral("/docs/");
    QString disk = QStringLiteral("docs");
    QList<DBAPITest::SSeed> seeds;
    QString parentID;
    for (int i = 0; (root() + path).toLocal8Bit().size() < 4000; ++i) {
        const QString folder = QString(200, QLatin1Char('a' + i % 26));
        parentID = QStringLiteral("DEEPDIR-%1").arg(i);
        seeds << DBAPITest::dir(path, folder, parentID.toLatin1());
        path += folder + QLatin1Char('/');
        disk += QLatin1Char('/') + folder;
    }
    m_Fixture->db().seed(seeds, m_Space);
    QVERIFY(QDir().mkpath(root() + disk));
    auto worker = newWorker();
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    const QStringList treeBefore = tree(root());
    CEventFirstFileCreated *event = received(
        QStringLiteral("WHOLE-1"), QString(150, QLatin1Char('w')), true, eGoodBlob, 1, parentID, path);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(root()), treeBefore);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));
}

void TstSyncCreateFile::hostileInput_data()
{
    QTest::addColumn<QString>("fileID");
    QTest::addColumn<QString>("versionID");
    QTest::addColumn<QString>("parentID");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    const QString ok = QStringLiteral("HOSTILE-1");
    const QString okVersion = QStringLiteral("HOSTILE-1-V1");
    const QString docs = QStringLiteral("DOCS-1");
    const QString root = QStringLiteral("ROOT");
    QTest::newRow("dot-dot name") << ok << okVersion << docs << "/docs/"
                                  << "..";
    QTest::newRow("dot name") << ok << okVersion << docs << "/docs/"
                              << ".";
    QTest::newRow("empty name") << ok << okVersion << docs << "/docs/"
                                << "";
    QTest::newRow("separator in name") << ok << okVersion << docs << "/docs/"
                                       << "a/b";
    QTest::newRow("NUL in name") << ok << okVersion << docs << "/docs/"
                                 << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("dot-dot path, parent unknown") << ok << okVersion << "NOPE-1"
                                                  << "/../../outside/"
                                                  << "x";
    QTest::newRow("dot-dot path") << ok << okVersion << docs << "/docs/../../"
                                  << "x";
    QTest::newRow("hidden folder at the root") << ok << okVersion << root << "/"
                                               << ".quorvex";
    QTest::newRow("space cookie at the root") << ok << okVersion << root << "/"
                                              << ".quorvex.spacecookie";
    QTest::newRow("inside the hidden folder, parent unknown") << ok << okVersion << "NOPE-2"
                                                              << "/.quorvex/"
                                                              << "x";
    QTest::newRow("file id with separator") << "../x" << okVersion << docs << "/docs/"
                                            << "x";
    QTest::newRow("empty file id") << "" << okVersion << docs << "/docs/"
                                   << "x";
    QTest::newRow("version id with separator") << ok << "../../outside/x" << docs << "/docs/"
                                               << "x";
    QTest::newRow("version id too long") << ok << QString(65, QLatin1Char('V')) << docs << "/docs/"
                                         << "x";
    QTest::newRow("parent id with separator") << ok << okVersion << "../DOCS"
                                              << "/docs/"
                                              << "x";
    QTest::newRow("empty parent id") << ok << okVersion << ""
                                     << "/docs/"
                                     << "x";
}

void TstSyncCreateFile::hostileInput()
{
    QFETCH(QString, fileID);
    QFETCH(QString, versionID);
    QFETCH(QString, parentID);
    QFETCH(QString, path);
    QFETCH(QString, name);
    auto worker = newWorker();
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    const QStringList everything = tree(m_Fixture->tempPath(QStringLiteral(".")));
    CEventFirstFileCreated *event = receivedFile(m_Space, globalSpaceID(), fileID, versionID,
        parentID == QLatin1String("ROOT") ? rootGlobalID() : parentID, path, name, 5, QByteArray("fp"), false,
        true);
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    QVERIFY(eventID);
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(m_Fixture->tempPath(QStringLiteral("."))), everything);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    // Refused for good: nothing in it could ever be applied.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(m_Receivers.history.isEmpty());
}

void TstSyncCreateFile::symlinkedParent()
{
    // The database knows /docs/link/ as a folder, but on disk it is a link out of the space.
    m_Fixture->db().seed(
        {DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("link"), "LINK-1")}, m_Space);
    QVERIFY(
        QFile::link(m_Fixture->tempPath(QStringLiteral("outside")), root() + QStringLiteral("docs/link")));
    auto worker = newWorker();
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    CEventFirstFileCreated *event = received(QStringLiteral("EVIL-1"), QStringLiteral("evil.txt"), true,
        eGoodBlob, 1, QStringLiteral("LINK-1"), QStringLiteral("/docs/link/"));
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QVERIFY(outside().isEmpty());
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(QFile::remove(root() + QStringLiteral("docs/link")));
}

void TstSyncCreateFile::damagedBlob_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("missing") << int(eMissingBlob);
    QTest::newRow("other content") << int(eOtherContentBlob);
    QTest::newRow("cut at a block boundary") << int(eBlobCutAtBlockBoundary);
}

void TstSyncCreateFile::damagedBlob()
{
    // The file is recorded and its placeholder stays; the blob is asked for again and never written.
    QFETCH(int, kind);
    auto worker = newWorker();
    QSignalSpy reDownload(worker.get(), &CFSJobSynchronizer::doReDownloadBlob);
    CEventFirstFileCreated *event
        = received(QStringLiteral("BAD-1"), QStringLiteral("bad.txt"), true, EBlob(kind));
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(root() + QStringLiteral("docs")), QStringList {QStringLiteral("f bad.txt.quorvex (0)")});
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("/docs/|bad.txt|BAD-1|0|0|0|")).size(), 1);
    QCOMPARE(m_Fixture->db().count(QStringLiteral(
                 "SELECT Flags & 8 FROM tbl_version WHERE SpaceID = %1 AND GlobalID = 'BAD-1-V1'")
                                       .arg(m_Space)),
        qlonglong(0));
    QVERIFY(!QFileInfo::exists(blobPath(versionOf(QStringLiteral("BAD-1")))));
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty());
    // Kept for the next delivery, let go of now.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));

    // The next delivery finds the file recorded and its blob still awaited: it ends, and the
    // download will write the content.
    CEventFirstFileCreated *again
        = received(QStringLiteral("BAD-1"), QStringLiteral("bad.txt"), true, eMissingBlob);
    QVERIFY(again);
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(again->getEventID())));
    again->setEventID(eventID);
    QVERIFY(apply(*worker, again, &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("docs")), QStringList {QStringLiteral("f bad.txt.quorvex (0)")});
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    m_Receivers.history.clear();
}

void TstSyncCreateFile::ownReturnsOfATurnCommitOnce_data()
{
    QTest::addColumn<bool>("lasting");
    QTest::newRow("one statement fails") << false;
    QTest::newRow("every statement from then on fails") << true;
}

void TstSyncCreateFile::ownReturnsOfATurnCommitOnce()
{
    // This device's own files coming back in one turn of the job loop: their confirmations, version
    // numbers and row deletions commit once for the whole turn. Each statement of the turn fails in
    // turn (alone, or with every later one, as a lost connection does): every event is then either
    // applied exactly once (its row gone, the counter lowered once, its number set) or still
    // waiting with nothing written; a second delivery of those left applies them once.
    QFETCH(bool, lasting);
    const int cReturns = 3;
    bool completed = false;
    int faults = 0;
    int eachAlone = 0;
    int noneApplied = 0;
    for (int n = 0; n < 200 && !completed; ++n) {
        const QString where = QStringLiteral("statement %1").arg(n);
        QList<SOwnReturn> own;
        for (int i = 0; i < cReturns; ++i) {
            SOwnReturn one;
            QVERIFY(seedOwnReturn(QStringLiteral("TURN%1-%2-%3").arg(lasting ? 1 : 0).arg(n).arg(i), one));
            own.append(one);
        }
        const auto confirmed = [&](const SOwnReturn &one) { return nameConfirmed(one); };
        const auto number = [&](const SOwnReturn &one) { return versionNumber(one); };
        // Delivers the returns still waiting through the job loop; with `failAt` >= 0 that statement
        // of the run fails (and, lasting, every later one).
        const auto deliver = [&](int failAt, bool &fired, int &commits) {
            auto calls = std::make_shared<int>(0);
            auto firedShared = std::make_shared<bool>(false);
            auto commitsShared = std::make_shared<int>(0);
            const bool done = deliverOwnReturns(own, [=](CDBFileSystemAPI *db) {
                db->dbConnection().setFaultHook([=](const QString &statement, int) {
                    const int call = (*calls)++;
                    if (failAt >= 0 && (call == failAt || (lasting && call > failAt))) {
                        *firedShared = true;
                        return SyncTest::injectedFault();
                    }
                    if (statement == QLatin1String("COMMIT"))
                        ++*commitsShared;
                    return QSqlError();
                });
            });
            fired = *firedShared;
            commits = *commitsShared;
            return done;
        };
        bool fired = false;
        int commits = 0;
        QVERIFY2(deliver(n, fired, commits), qPrintable(where));
        int goneCount = 0;
        for (const SOwnReturn &one : own) {
            const bool gone = eventInStatus(*m_Fixture, one.eventID) == -1;
            goneCount += gone ? 1 : 0;
            const QString which = where + QLatin1Char(' ') + one.id;
            // A row kept is let go by the queue, so that its next delivery is applied.
            QVERIFY2(gone || !m_Queue->isEventIDKnown(one.eventID), qPrintable(which));
            QVERIFY2(confirmed(one) == (gone ? 1 : 2), qPrintable(which));
            QVERIFY2(number(one) == (gone ? 1 : -1), qPrintable(which));
            QVERIFY2(gone || fired, qPrintable(which));
        }
        if (!fired) {
            completed = true;
            // One commit for the whole turn.
            QCOMPARE(commits, 1);
            continue;
        }
        ++faults;
        // A fault that ended the turn's common commit, after which the returns were committed one
        // by one; or, lasting, one that left all of them waiting.
        if (goneCount == cReturns && commits == cReturns)
            ++eachAlone;
        if (goneCount == 0)
            ++noneApplied;
        bool again = false;
        QVERIFY2(deliver(-1, again, commits), qPrintable(where));
        for (const SOwnReturn &one : own) {
            const QString which = where + QLatin1Char(' ') + one.id;
            QVERIFY2(eventInStatus(*m_Fixture, one.eventID) == -1, qPrintable(which));
            QVERIFY2(confirmed(one) == 1, qPrintable(which));
            QVERIFY2(number(one) == 1, qPrintable(which));
        }
    }
    QVERIFY(completed);
    QVERIFY(faults >= cReturns * 2);
    if (lasting)
        QVERIFY(noneApplied > 0);
    else
        QVERIFY(eachAlone > 0);
    m_Receivers.history.clear();
    m_Receivers.scans.clear();
}

bool TstSyncCreateFile::seedOwnReturn(const QString &id, SOwnReturn &one)
{
    one.id = id;
    one.name = id.toLower() + QStringLiteral(".txt");
    const DBAPITest::SSeeded seeded
        = m_Fixture->db().seed({DBAPITest::file(QStringLiteral("/docs/"), one.name, id.toLatin1()),
                                   DBAPITest::version(id.toLatin1(), versionOf(id).toLatin1(), -1, 0, 5),
                                   DBAPITest::current(id.toLatin1(), versionOf(id).toLatin1())},
            m_Space);
    one.fileID = seeded.fileId(id.toLatin1());
    one.versionID = seeded.versionId(versionOf(id).toLatin1());
    return one.fileID && one.versionID
        && m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET NameConfirmed = 2, CurrentVersionInFSID = %1 WHERE ID = %2")
                .arg(one.versionID)
                .arg(one.fileID))
        && m_Fixture->writeFile(m_Space, QStringLiteral("docs"), one.name, "local");
}

bool TstSyncCreateFile::deliverOwnReturns(QList<SOwnReturn> &own,
    const std::function<void(CDBFileSystemAPI *)> &hook, const std::function<bool()> &beforeRun)
{
    auto worker = newWorker();
    if (hook)
        worker->setDataBaseHook(hook);
    for (SOwnReturn &one : own) {
        if (one.eventID && eventInStatus(*m_Fixture, one.eventID) == -1)
            continue;
        if (one.eventID)
            m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(one.eventID));
        CEventFirstFileCreated *event = received(one.id, one.name, true);
        if (!event)
            return false;
        event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
        event->setCreatorType(3);
        one.eventID = event->getEventID();
        m_Queue->onNewEvent(event);
    }
    if (beforeRun && !beforeRun())
        return false;
    // A program exception ends a run of the loop with jobs left: the next run takes them.
    for (int run = 0; run < 10 && m_Queue->getSynchronizerJobSpaceCount() > 0; ++run)
        worker->startProcessing();
    return m_Queue->getSynchronizerJobSpaceCount() == 0
        && worker->context().bookkeeping().turnBatchSize() == 0;
}

bool TstSyncCreateFile::deliverReceived(
    QList<SReceivedOne> &files, const std::function<void(CDBFileSystemAPI *)> &hook)
{
    auto worker = newWorker();
    if (hook)
        worker->setDataBaseHook(hook);
    for (SReceivedOne &one : files) {
        if (one.eventID && eventInStatus(*m_Fixture, one.eventID) == -1)
            continue;
        if (one.eventID)
            m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(one.eventID));
        CEventFirstFileCreated *event = received(one.id, one.name, true, one.blob, 1, one.parent);
        if (!event)
            return false;
        one.eventID = event->getEventID();
        m_Queue->onNewEvent(event);
    }
    for (int run = 0; run < 10 && m_Queue->getSynchronizerJobSpaceCount() > 0; ++run)
        worker->startProcessing();
    return m_Queue->getSynchronizerJobSpaceCount() == 0
        && worker->context().bookkeeping().receivedGroupSize() == 0;
}

QString TstSyncCreateFile::appliedOnce(const SReceivedOne &one)
{
    const QString file = root() + QStringLiteral("docs/") + one.name;
    const QStringList docs = tree(root() + QStringLiteral("docs")).filter(one.name);
    if (docs != QStringList {QStringLiteral("f %1 (%2)").arg(one.name).arg(cContentSize)})
        return one.id + QStringLiteral(" in the folder: ") + docs.join(QLatin1Char(','));
    if (readBytes(file) != m_Contents.value(one.id))
        return one.id + QStringLiteral(": not its content");
    const QStringList rows = fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|%1|").arg(one.id));
    const QString expected = QStringLiteral("/docs/|%1|%2|0|%3|%4|0")
                                 .arg(one.name, one.id)
                                 .arg(versionRowID(versionOf(one.id)))
                                 .arg(fsId(file));
    if (rows != QStringList {expected})
        return one.id + QStringLiteral(" rows: ") + rows.join(QLatin1Char(','));
    if (currentVersionRowID(one.id) != versionRowID(versionOf(one.id)))
        return one.id + QStringLiteral(" current version: %1").arg(currentVersionRowID(one.id));
    if (downloadEntries(versionOf(one.id)) != 1)
        return one.id + QStringLiteral(" download entries: %1").arg(downloadEntries(versionOf(one.id)));
    if (eventInStatus(*m_Fixture, one.eventID) != -1)
        return one.id + QStringLiteral(": its event is still there");
    return QString();
}

QString TstSyncCreateFile::notApplied(const SReceivedOne &one)
{
    if (!fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|%1|").arg(one.id)).isEmpty())
        return one.id + QStringLiteral(": recorded");
    if (downloadEntries(versionOf(one.id)) != 0)
        return one.id + QStringLiteral(": a download entry");
    const QStringList left = tree(root() + QStringLiteral("docs")).filter(one.name);
    if (!left.isEmpty() && left != QStringList {QStringLiteral("f %1.quorvex (0)").arg(one.name)}
        && !(left == QStringList {QStringLiteral("f %1 (%2)").arg(one.name).arg(cContentSize)}
            && readBytes(root() + QStringLiteral("docs/") + one.name) == m_Contents.value(one.id)))
        return one.id + QStringLiteral(" in the folder: ") + left.join(QLatin1Char(','));
    if (m_Queue->isEventIDKnown(one.eventID))
        return one.id + QStringLiteral(": still known to the queue");
    return QString();
}

void TstSyncCreateFile::receivedGroupAsOneByOne_data()
{
    // `bad`: which of the four files the database or the frame refuses (-1: none), and how;
    // `commits`: the transactions the job loop commits for the others.
    QTest::addColumn<int>("bad");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("commits");
    QTest::newRow("four plain files") << -1 << "" << 1;
    QTest::newRow("an unsafe name first") << 0 << "unsafe name" << 1;
    QTest::newRow("an unsafe name in the middle") << 1 << "unsafe name" << 2;
    QTest::newRow("a parent that is a file in the middle") << 2 << "parent is a file" << 2;
    QTest::newRow("a parent that is a file last") << 3 << "parent is a file" << 1;
    // The exchange fails: the group commits with the file recorded without its content (its current
    // version written at that commit), and its row waits for the download.
    // (The blob's archived flag is taken back in a transaction of its own.)
    QTest::newRow("a damaged blob first") << 0 << "damaged blob" << 3;
    QTest::newRow("a damaged blob in the middle") << 1 << "damaged blob" << 3;
    QTest::newRow("a damaged blob last") << 3 << "damaged blob" << 2;
}

void TstSyncCreateFile::receivedGroupAsOneByOne()
{
    // Another member's files applied together in one transaction of the job loop end as the same
    // files applied one by one: each in the folder once with its content, recorded once, one
    // download entry, its row gone. A refused file among them is refused with its logged error,
    // alone: the files before it commit first, the files after it form the next group.
    QFETCH(int, bad);
    QFETCH(QString, how);
    QFETCH(int, commits);
    const int cFiles = 4;
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::file(
                          QStringLiteral("/docs/"), QStringLiteral("plain.txt"), QByteArray("PLAIN-1"))},
                    m_Space)
                .fileId(QByteArray("PLAIN-1")));
    const auto plan = [&](const QString &prefix) {
        QList<SReceivedOne> files;
        for (int i = 0; i < cFiles; ++i) {
            SReceivedOne one;
            one.id = QStringLiteral("%1-%2").arg(prefix).arg(i);
            one.name = QStringLiteral("%1%2.txt").arg(prefix.toLower()).arg(i);
            if (i == bad && how == QLatin1String("unsafe name"))
                one.name = QStringLiteral("..");
            if (i == bad && how == QLatin1String("parent is a file"))
                one.parent = QStringLiteral("PLAIN-1");
            if (i == bad && how == QLatin1String("damaged blob"))
                one.blob = eOtherContentBlob;
            files.append(one);
        }
        return files;
    };
    const auto commitCounter = [](const std::shared_ptr<int> &count) {
        return [count](CDBFileSystemAPI *db) {
            db->dbConnection().setFaultHook([count](const QString &statement, int) {
                if (statement == QLatin1String("COMMIT"))
                    ++*count;
                return QSqlError();
            });
        };
    };

    // Together, through the job loop.
    TestSupport::LogCapture log;
    QList<SReceivedOne> together = plan(QStringLiteral("GROUP"));
    auto groupCommits = std::make_shared<int>(0);
    QVERIFY(deliverReceived(together, commitCounter(groupCommits)));
    // A refused file is told as a Warning: another member's input, not a fault of the program.
    const QRegularExpression refusal(
        QStringLiteral("refused event with unsafe path|parent of file is file\\?|failed to exchange"));
    const QStringList groupErrors = log.lines(QtCriticalMsg);
    const QStringList groupRefusals = log.lines(QtWarningMsg).filter(refusal);
    log.clear();

    // One by one, each handed to the handler alone.
    QList<SReceivedOne> alone = plan(QStringLiteral("ALONE"));
    auto aloneCommits = std::make_shared<int>(0);
    {
        auto worker = newWorker();
        worker->setDataBaseHook(commitCounter(aloneCommits));
        for (SReceivedOne &one : alone) {
            CEventFirstFileCreated *event = received(one.id, one.name, true, one.blob, 1, one.parent);
            QVERIFY(event);
            one.eventID = event->getEventID();
            bool result = false;
            QVERIFY(apply(*worker, event, &result));
            QCOMPARE(result,
                one.name != QLatin1String("..") && one.parent == QLatin1String("DOCS-1")
                    && one.blob == eGoodBlob);
        }
    }
    const QStringList aloneErrors = log.lines(QtCriticalMsg);
    const QStringList aloneRefusals = log.lines(QtWarningMsg).filter(refusal);

    const bool damaged = how == QLatin1String("damaged blob");
    for (int i = 0; i < cFiles; ++i) {
        for (const SReceivedOne &one : {together.at(i), alone.at(i)}) {
            if (i == bad && damaged) {
                // Recorded with its current version, nothing in the folder but its placeholder; the
                // row waits for the download.
                QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|%1|").arg(one.id)),
                    QStringList {QStringLiteral("/docs/|%1|%2|0|0|0|0").arg(one.name, one.id)});
                QCOMPARE(currentVersionRowID(one.id), versionRowID(versionOf(one.id)));
                QCOMPARE(tree(root() + QStringLiteral("docs")).filter(one.name),
                    QStringList {QStringLiteral("f %1.quorvex (0)").arg(one.name)});
                QCOMPARE(downloadEntries(versionOf(one.id)), qlonglong(0));
                QCOMPARE(eventInStatus(*m_Fixture, one.eventID), 1);
                continue;
            }
            QCOMPARE(eventInStatus(*m_Fixture, one.eventID), -1);
            if (i == bad) {
                QVERIFY2(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|%1|").arg(one.id)).isEmpty(),
                    qPrintable(one.id));
                QCOMPARE(downloadEntries(versionOf(one.id)), qlonglong(0));
            } else {
                const QString differs = appliedOnce(one);
                QVERIFY2(differs.isEmpty(), qPrintable(differs));
            }
        }
    }
    // The refusal's line, once on either road; nothing at Critical level.
    QCOMPARE(groupRefusals.size(), aloneRefusals.size());
    QCOMPARE(groupRefusals.isEmpty(), bad < 0);
    QVERIFY2(groupErrors.isEmpty(), qPrintable(groupErrors.join(QLatin1Char('\n'))));
    QVERIFY2(aloneErrors.isEmpty(), qPrintable(aloneErrors.join(QLatin1Char('\n'))));
    QCOMPARE(*groupCommits, commits);
    QCOMPARE(*aloneCommits, damaged ? cFiles + 1 : cFiles - (bad < 0 ? 0 : 1));
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty());
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    m_Receivers.history.clear();
    m_Receivers.scans.clear();
}

void TstSyncCreateFile::receivedGroupThroughFaults_data()
{
    QTest::addColumn<bool>("lasting");
    QTest::newRow("one statement fails") << false;
    QTest::newRow("every statement from then on fails, as a kill leaves it") << true;
}

void TstSyncCreateFile::receivedGroupThroughFaults()
{
    // Each statement of a group of received files fails in turn (alone, or with every later one, as
    // a lost connection or a kill leaves it). Never half: each file is either applied once or not
    // recorded at all, with at most its placeholder or its exact content in the folder, and its row
    // waiting for the next delivery; that delivery (the next start) applies each exactly once. The
    // statements the group leaves to its commit fail by name as well: where a turn ends decides the
    // order of the statements, so the sweep by count alone may pass over one of them in a run.
    QFETCH(bool, lasting);
    const int cFiles = 3;
    int attempts = 0;
    // One delivery whose first failing statement `failsFirst` picks; `fired` tells whether any failed.
    const auto deliverThrough
        = [&](const QString &where, const std::function<bool(int, const QString &)> &failsFirst, bool &fired,
              int &applied, int &commitCount) {
              QList<SReceivedOne> files;
              for (int i = 0; i < cFiles; ++i) {
                  SReceivedOne one;
                  one.id = QStringLiteral("GF%1-%2-%3").arg(lasting ? 1 : 0).arg(attempts).arg(i);
                  one.name = one.id.toLower() + QStringLiteral(".txt");
                  files.append(one);
              }
              ++attempts;
              auto calls = std::make_shared<int>(0);
              auto firstAt = std::make_shared<int>(-1);
              auto commits = std::make_shared<int>(0);
              QVERIFY2(deliverReceived(files,
                           [=](CDBFileSystemAPI *db) {
                               db->dbConnection().setFaultHook([=](const QString &statement, int) {
                                   const int call = (*calls)++;
                                   if (*firstAt < 0 && failsFirst(call, statement))
                                       *firstAt = call;
                                   if (call == *firstAt || (lasting && *firstAt >= 0))
                                       return SyncTest::injectedFault();
                                   if (statement == QLatin1String("COMMIT"))
                                       ++*commits;
                                   return QSqlError();
                               });
                           }),
                  qPrintable(where));
              fired = *firstAt >= 0;
              commitCount = *commits;
              applied = 0;
              for (const SReceivedOne &one : files) {
                  const QString which = where + QLatin1Char(' ');
                  if (eventInStatus(*m_Fixture, one.eventID) == -1) {
                      ++applied;
                      const QString differs = appliedOnce(one);
                      QVERIFY2(differs.isEmpty(), qPrintable(which + differs));
                  } else {
                      QVERIFY2(fired, qPrintable(which + one.id));
                      const QString differs = notApplied(one);
                      QVERIFY2(differs.isEmpty(), qPrintable(which + differs));
                  }
              }
              if (!fired)
                  return;
              // The next start: the rows left are delivered again, without faults.
              QVERIFY2(deliverReceived(files, {}), qPrintable(where));
              for (const SReceivedOne &one : files) {
                  const QString differs = appliedOnce(one);
                  QVERIFY2(differs.isEmpty(), qPrintable(where + QLatin1Char(' ') + differs));
              }
              QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty(), qPrintable(where));
              QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty(), qPrintable(where));
          };

    bool completed = false;
    int faults = 0;
    int noneApplied = 0;
    for (int n = 0; n < 300 && !completed; ++n) {
        bool fired = false;
        int applied = 0;
        int commits = 0;
        deliverThrough(
            QStringLiteral("statement %1").arg(n), [n](int call, const QString &) { return call == n; },
            fired, applied, commits);
        if (QTest::currentTestFailed())
            return;
        if (!fired) {
            completed = true;
            QCOMPARE(applied, cFiles);
            // One commit for the whole group.
            QCOMPARE(commits, 1);
            continue;
        }
        ++faults;
        if (applied == 0)
            ++noneApplied;
    }
    QVERIFY(completed);
    QVERIFY(faults >= cFiles * 4);
    QVERIFY(noneApplied > 0);

    // The re-read of the group's places and its current versions, each met by name.
    for (const QString &opening : {QStringLiteral("SELECT CASE WHEN Path"),
             QStringLiteral("UPDATE tbl_file SET CurrentVersionID = CASE")}) {
        bool fired = false;
        int applied = 0;
        int commits = 0;
        deliverThrough(
            opening, [opening](int, const QString &statement) { return statement.startsWith(opening); },
            fired, applied, commits);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(fired, qPrintable(opening));
    }
    m_Queue->activateSpace(m_Space);
    m_Receivers.history.clear();
    m_Receivers.scans.clear();
}

void TstSyncCreateFile::receivedGroupMeetsAnotherConnectionsEntry()
{
    // Another connection records an entry at a group member's place after the member's checks and
    // commits it before the group's commit. The group's re-read of its places finds the second live
    // entry: the whole group is rolled back, each file is applied again alone, and no place ends up
    // with two live entries; the other connection's entry stays as it was.
    const int cFiles = 3;
    QList<SReceivedOne> files;
    for (int i = 0; i < cFiles; ++i) {
        SReceivedOne one;
        one.id = QStringLiteral("MEET-%1").arg(i);
        one.name = QStringLiteral("meet%1.txt").arg(i);
        files.append(one);
    }
    auto inserted = std::make_shared<bool>(false);
    ArchiverTest::CArchiverFixture *fixture = m_Fixture.get();
    const quint32 space = m_Space;
    TestSupport::LogCapture log;
    QVERIFY(deliverReceived(files, [=](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([=](const QString &statement, int) {
            if (!*inserted && statement.startsWith(QLatin1String("SELECT CASE WHEN Path"))) {
                *inserted = true;
                // Made by the device that made the folder: one the space knows.
                fixture->db().exec(
                    QStringLiteral("INSERT INTO tbl_file ( SpaceID, CreatorID, Name, Path, "
                                   "GlobalID, Flags, NameConfirmed ) SELECT SpaceID, CreatorID, "
                                   "'meet1.txt', '/docs/', 'OTHER-1', 0, 1 FROM tbl_file WHERE "
                                   "SpaceID = %1 AND GlobalID = 'DOCS-1'")
                        .arg(space));
            }
            return QSqlError();
        });
    }));
    QVERIFY(*inserted);
    QVERIFY(
        !log.lines(QtWarningMsg).filter(QStringLiteral("was rolled back, each is applied again")).isEmpty());
    // Nothing of the group stands; every row waits, and the next start applies each file alone.
    for (const SReceivedOne &one : qAsConst(files)) {
        QVERIFY2(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|%1|").arg(one.id)).isEmpty(),
            qPrintable(one.id));
        QVERIFY(eventInStatus(*m_Fixture, one.eventID) != -1);
    }
    log.clear();
    QVERIFY(deliverReceived(files, {}));
    // The others applied once, as if alone.
    for (int i : {0, 2}) {
        const QString differs = appliedOnce(files.at(i));
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }
    // No place holds two live entries, and the other connection's entry is untouched.
    QCOMPARE(
        m_Fixture->db().rows(QStringLiteral("SELECT Path, Name FROM tbl_file WHERE SpaceID = %1 AND Flags IN "
                                            "( 0,1,4,5 ) GROUP BY Path, Name HAVING COUNT(*) > 1")
                                 .arg(m_Space)),
        QStringList());
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|OTHER-1|")),
        QStringList {QStringLiteral("/docs/|meet1.txt|OTHER-1|0|0|0|1")});
    // The member whose place was taken goes the single road of a taken place: never a second
    // live entry there, never recorded twice.
    QVERIFY(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|MEET-1|")).size() <= 1);
    QVERIFY(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("/docs/|meet1.txt|MEET-1|")).isEmpty());
    m_Receivers.history.clear();
    m_Receivers.scans.clear();
}

bool TstSyncCreateFile::nextSpace()
{
    m_Receivers.clear();
    m_Contents.clear();
    ++m_SpaceCount;
    m_Space = SyncTest::addSpaceWithDocs(
        *m_Fixture, QStringLiteral("cfile%1").arg(m_SpaceCount), globalSpaceID().toLatin1());
    return m_Space && m_Fixture->makeFolder(m_Space, QStringLiteral("docs"), QString())
        && SyncTest::makeExchangeFolders(root());
}

bool TstSyncCreateFile::packageEvents(const QStringList &steps, QList<CEventFirstFileCreated *> &events)
{
    qint64 stamp = 1700000000000LL;
    for (const QString &step : steps) {
        const QString kind = step.section(QLatin1Char(' '), 0, 0);
        const QString id = step.section(QLatin1Char(' '), 1);
        stamp += 10;
        if (kind == QLatin1String("member")) {
            CEventFirstFileCreated *event = received(id, id.toLower() + QStringLiteral(".txt"), true);
            if (!event)
                return false;
            events << event;
            continue;
        }
        SOwnReturn one;
        if (!seedOwnReturn(id, one))
            return false;
        const bool pending = kind == QLatin1String("pending");
        if (!m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET NameConfirmed = %1 WHERE ID = %2")
                                      .arg(pending ? 2 : 1)
                                      .arg(one.fileID))
            || !m_Fixture->db().exec(
                QStringLiteral("INSERT INTO tbl_ownchange (SpaceID, FileID, EventTime, Package) "
                               "VALUES (%1, %2, %3, 7)")
                    .arg(m_Space)
                    .arg(one.fileID)
                    .arg(stamp)))
            return false;
        if (pending
            && !m_Fixture->db().exec(QStringLiteral("INSERT INTO tbl_ownchange (SpaceID, FileID, EventTime) "
                                                    "VALUES (%1, %2, %3)")
                                         .arg(m_Space)
                                         .arg(one.fileID)
                                         .arg(stamp + 5)))
            return false;
        const QString name = kind == QLatin1String("refused") ? QStringLiteral("../") + one.name : one.name;
        CEventFirstFileCreated *event = receivedFile(m_Space, globalSpaceID(), id, versionOf(id),
            QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), name, 5, QByteArray(), false, false);
        event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
        event->setCreatorType(3);
        event->setEventTimeStamp(QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC));
        if (!storeEventIn(*m_Fixture, event)) {
            IGuardedEmit::deleteEvent(event);
            return false;
        }
        events << event;
    }
    return true;
}

QStringList TstSyncCreateFile::packageState() const
{
    QStringList shown;
    shown << m_Fixture->db().rows(
        QStringLiteral("SELECT f.GlobalID, f.NameConfirmed, v.GlobalID, v.VersionNo FROM "
                       "tbl_file f JOIN tbl_version v ON v.FileID = f.ID AND v.SpaceID = "
                       "f.SpaceID WHERE f.SpaceID = %1 ORDER BY f.GlobalID, v.GlobalID")
            .arg(m_Space));
    shown << m_Fixture->db().rows(
        QStringLiteral("SELECT f.GlobalID, o.EventTime, IFNULL(o.Package, 'N') FROM "
                       "tbl_ownchange o JOIN tbl_file f ON f.ID = o.FileID WHERE o.SpaceID "
                       "= %1 ORDER BY o.ID")
            .arg(m_Space));
    shown << QStringLiteral("incoming %1")
                 .arg(m_Fixture->db().count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Space)));
    shown << m_Fixture->db().rows(QStringLiteral(
        "SELECT h.Type, f.GlobalID FROM tbl_history h JOIN tbl_file f ON f.ID = h.FileID WHERE "
        "h.SpaceID = %1 ORDER BY h.ID")
                                      .arg(m_Space));
    shown << QStringLiteral("announced %1").arg(m_Receivers.history.size());
    shown << tree(root());
    return shown;
}

void TstSyncCreateFile::ownPackageTogetherAsOneByOne_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("own returns alone") << QStringList {"own OWNA-1", "own OWNB-1", "own OWNC-1"};
    QTest::newRow("another member's file between own ones")
        << QStringList {"own OWNA-1", "member MEMB-1", "own OWNB-1", "own OWNC-1"};
    QTest::newRow("a refused row among them") << QStringList {"own OWNA-1", "refused OWNR-1", "own OWNB-1"};
    QTest::newRow("a newer own change still pending") << QStringList {"pending OWNA-1", "own OWNB-1"};
}

void TstSyncCreateFile::ownPackageTogetherAsOneByOne()
{
    // A package's events applied one by one (each own return in a transaction of its own), then
    // the same package in a new space through the job loop, whose turn settles the own returns
    // together: the same rows, the same history and the same folder.
    QFETCH(QStringList, steps);
    QList<CEventFirstFileCreated *> events;
    QVERIFY(packageEvents(steps, events));
    {
        auto worker = newWorker();
        for (CEventFirstFileCreated *event : qAsConst(events)) {
            bool result = false;
            QVERIFY(apply(*worker, event, &result));
        }
    }
    const QStringList alone = packageState();
    QCOMPARE(alone.filter(QStringLiteral("incoming 0")).size(), 1);

    // The own changes left are the newer ones still pending.
    QCOMPARE(alone.filter(QStringLiteral("|N")).size(), steps.filter(QStringLiteral("pending ")).size());

    QVERIFY(nextSpace());
    events.clear();
    QVERIFY(packageEvents(steps, events));
    auto worker = newWorker();
    // The turn numbers its own returns' versions in one statement, never one by one.
    auto together = std::make_shared<int>(0);
    auto single = std::make_shared<int>(0);
    worker->setDataBaseHook([together, single](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([together, single](const QString &statement, int) {
            if (statement.startsWith(QLatin1String("UPDATE tbl_version SET VersionNo")))
                ++*(statement.contains(QLatin1String("CASE")) ? together : single);
            return QSqlError();
        });
    });
    for (CEventFirstFileCreated *event : qAsConst(events))
        m_Queue->onNewEvent(event);
    for (int run = 0; run < 10 && m_Queue->getSynchronizerJobSpaceCount() > 0; ++run)
        worker->startProcessing();
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), 0);
    QCOMPARE(worker->context().bookkeeping().turnBatchSize(), 0);
    QCOMPARE(packageState(), alone);
    QVERIFY(*together >= 1);
    QCOMPARE(*single, 0);
    m_Receivers.history.clear();
    m_Receivers.scans.clear();
}

void TstSyncCreateFile::ownReturnsOfATurnThroughAnotherConnection_data()
{
    // What is in the turn's way: another connection holding the event row or the file row of the
    // return at `held` while the turn commits, or the server choosing the turn as the victim of a
    // deadlock while it numbers the first version (the database API makes a concurrent duplicate
    // of it).
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("held");
    QTest::newRow("the first return's event row held") << "tbl_eventin" << 0;
    QTest::newRow("the last return's file row held") << "tbl_file" << 2;
    QTest::newRow("a deadlock numbering the first version") << "deadlock" << 0;
}

void TstSyncCreateFile::ownReturnsOfATurnThroughAnotherConnection()
{
    // Another connection's lock or a deadlock is a transient of a loaded machine, not a fault: the
    // turn's common commit is rolled back and its returns are committed one by one, one still in
    // the way kept for its next delivery. Nothing is logged at Critical level, and every return is
    // applied exactly once: its row gone, the counter lowered once, its number set once.
    QFETCH(QString, what);
    QFETCH(int, held);
    const bool deadlock = what == QLatin1String("deadlock");
    const int cReturns = 3;
    QList<SOwnReturn> own;
    for (int i = 0; i < cReturns; ++i) {
        SOwnReturn one;
        QVERIFY(seedOwnReturn(QStringLiteral("HELD-%1").arg(i), one));
        own.append(one);
    }
    // The other connection, a real one of its own.
    const QString otherName = QStringLiteral("holder%1").arg(m_SpaceCount);
    {
        QSqlDatabase other = QSqlDatabase::cloneDatabase(m_Fixture->db().admin(), otherName);
        QVERIFY2(other.open(), qPrintable(other.lastError().text()));
    }
    const auto closeOther = qScopeGuard([otherName] { QSqlDatabase::removeDatabase(otherName); });
    QSqlQuery lock(QSqlDatabase::database(otherName, false));
    const auto holdRow = [&] {
        const quint32 id = what == QLatin1String("tbl_file") ? own.at(held).fileID : own.at(held).eventID;
        return lock.exec(QStringLiteral("START TRANSACTION"))
            && lock.exec(QStringLiteral("SELECT ID FROM %1 WHERE ID = %2 FOR UPDATE").arg(what).arg(id))
            && lock.next();
    };
    // The turn's connection gives up waiting after a second: the server's own time-out.
    auto deadlocks = std::make_shared<int>(0);
    const auto hook = [deadlock, deadlocks](CDBFileSystemAPI *db) {
        QSqlQuery timeout(db->dbConnection().getConnection());
        timeout.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
        if (!deadlock)
            return;
        // The first numbering of a version, inside the turn's common transaction.
        db->dbConnection().setFaultHook([deadlocks, db](const QString &statement, int) {
            if (*deadlocks > 0 || !db->dbConnection().isInTransaction()
                || !statement.startsWith(QLatin1String("UPDATE"))
                || !statement.contains(QStringLiteral("VersionNo")))
                return QSqlError();
            ++*deadlocks;
            return QSqlError(QStringLiteral("injected"),
                QStringLiteral("Deadlock found when trying to get lock"), QSqlError::StatementError,
                QStringLiteral("1213"));
        });
    };
    TestSupport::LogCapture log;
    QVERIFY(deliverOwnReturns(own, hook, [&] { return deadlock || holdRow(); }));
    if (!deadlock)
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    else
        QCOMPARE(*deadlocks, 1);
    // One by one, only the one held is left, untouched; after a deadlock none is.
    for (int i = 0; i < cReturns; ++i) {
        const bool kept = !deadlock && i == held;
        QCOMPARE(eventInStatus(*m_Fixture, own.at(i).eventID) != -1, kept);
        QCOMPARE(nameConfirmed(own.at(i)), kept ? 2 : 1);
        QCOMPARE(versionNumber(own.at(i)), kept ? -1 : 1);
    }
    QCOMPARE(log.contains(QStringLiteral("kept for its next delivery")), !deadlock);
    // Those kept are delivered again once nothing is in the way.
    QVERIFY(deliverOwnReturns(own, {}));
    for (const SOwnReturn &one : own) {
        QVERIFY2(eventInStatus(*m_Fixture, one.eventID) == -1, qPrintable(one.id));
        QCOMPARE(nameConfirmed(one), 1);
        QCOMPARE(versionNumber(one), 1);
    }
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
    QVERIFY(log.contains(QStringLiteral("were committed one by one")));
    m_Receivers.history.clear();
    m_Receivers.scans.clear();
}

void TstSyncCreateFile::turnEndsWithItsTime_data()
{
    // How far the turn's clock moves at each look, and the group commits of four received files.
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("commits");
    QTest::newRow("within the turn's time") << 0 << 1;
    QTest::newRow("past the turn's time at every pass") << 1000 << 4;
}

void TstSyncCreateFile::turnEndsWithItsTime()
{
    // A turn ends once its time is up: the group of received files it gathered commits then, and
    // the next pass begins a turn of its own. Each file is applied once either way.
    QFETCH(int, step);
    QFETCH(int, commits);
    auto worker = newWorker();
    auto now = std::make_shared<qint64>(0);
    worker->setTurnClock([now, step] { return *now += step; });
    auto counted = std::make_shared<int>(0);
    worker->setDataBaseHook([counted](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([counted](const QString &statement, int) {
            if (statement == QLatin1String("COMMIT"))
                ++*counted;
            return QSqlError();
        });
    });
    QList<SReceivedOne> files;
    for (int i = 0; i < 4; ++i) {
        SReceivedOne one;
        one.id = QStringLiteral("TIMED-%1").arg(i);
        one.name = QStringLiteral("timed%1.txt").arg(i);
        CEventFirstFileCreated *event = received(one.id, one.name, true);
        QVERIFY(event);
        one.eventID = event->getEventID();
        files.append(one);
        m_Queue->onNewEvent(event);
    }
    for (int run = 0; run < 10 && m_Queue->getSynchronizerJobSpaceCount() > 0; ++run)
        worker->startProcessing();
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), 0);
    QCOMPARE(worker->context().bookkeeping().receivedGroupSize(), 0);
    QCOMPARE(*counted, commits);
    for (const SReceivedOne &one : qAsConst(files)) {
        QVERIFY2(appliedOnce(one).isEmpty(), qPrintable(appliedOnce(one)));
        QCOMPARE(eventInStatus(*m_Fixture, one.eventID), -1);
    }
    m_Receivers.history.clear();
    m_Receivers.scans.clear();
}

void TstSyncCreateFile::databaseStepFails()
{
    // The insert of the file row fails: the placeholder this event made is removed again.
    auto worker = newWorker();
    worker->setDataBaseHook([](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([](const QString &statement, int) {
            if (!statement.contains(QStringLiteral("INSERT INTO tbl_file")))
                return QSqlError();
            return SyncTest::injectedFault();
        });
    });
    const QStringList treeBefore = tree(root());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    CEventFirstFileCreated *event = received(QStringLiteral("FAIL-1"), QStringLiteral("fail.txt"), true);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(root()), treeBefore);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    const int status = eventInStatus(*m_Fixture, eventID);
    QVERIFY2(status == -1 || status == 1, qPrintable(QString::number(status)));
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
}

void TstSyncCreateFile::faultSweep()
{
    // Every statement of the road fails in turn. Each event ends exactly once; a second delivery of
    // the same event reaches the state a run without faults reaches: the content once in the
    // folder, recorded as there, no placeholder and nothing in the exchange folders.
    int faults = 0;
    bool completed = false;
    for (int n = 0; n < 80 && !completed; ++n) {
        const QString name = QStringLiteral("sweep%1.txt").arg(n);
        const QString id = QStringLiteral("SWEEP-%1").arg(n);
        const QString where = QStringLiteral("statement %1").arg(n);
        auto calls = std::make_shared<int>(0);
        auto fired = std::make_shared<bool>(false);
        quint32 eventID = 0;
        {
            auto worker = newWorker();
            SyncTest::failStatementAt(*worker, n, calls, fired);
            CEventFirstFileCreated *event = received(id, name, true);
            QVERIFY2(event, qPrintable(where));
            eventID = event->getEventID();
            bool result = false;
            QVERIFY2(apply(*worker, event, &result), qPrintable(where));
            if (!*fired) {
                completed = true;
                QVERIFY2(result, qPrintable(where));
            }
            const int status = eventInStatus(*m_Fixture, eventID);
            QVERIFY2(status == -1 || status == 1 || status == 5,
                qPrintable(where + QStringLiteral(" status %1").arg(status)));
            QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
            QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty(), qPrintable(where));
            // What a kill at this statement leaves as well: the creation and the content's record
            // commit together, so a file the database does not know stands in the folder only as
            // its placeholder or as exactly the version's content, which the next delivery takes
            // over as it stands.
            if (fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|%1|").arg(id)).isEmpty()) {
                const QStringList left = tree(root() + QStringLiteral("docs")).filter(name);
                QVERIFY2(left.isEmpty() || left == QStringList {QStringLiteral("f %1.quorvex (0)").arg(name)}
                        || (left == QStringList {QStringLiteral("f %1 (%2)").arg(name).arg(cContentSize)}
                            && readBytes(root() + QStringLiteral("docs/") + name) == m_Contents.value(id)),
                    qPrintable(where + QLatin1Char(' ') + left.join(QLatin1Char(','))));
            }
            if (status != -1)
                QVERIFY(m_Fixture->db().exec(
                    QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
        }
        if (*fired) {
            ++faults;
            // The second delivery, without faults; a damaged-blob road may have moved the blob aside.
            auto worker = newWorker();
            CEventFirstFileCreated *event = received(id, name, true);
            QVERIFY2(event, qPrintable(where));
            QFile::remove(blobPath(versionOf(id)) + QStringLiteral("_corrupted"));
            m_Fixture->db().exec(
                QStringLiteral("UPDATE tbl_version SET Flags = Flags | 8 WHERE SpaceID = %1 AND "
                               "GlobalID = '%2'")
                    .arg(m_Space)
                    .arg(versionOf(id)));
            const quint32 againID = event->getEventID();
            bool result = false;
            QVERIFY2(apply(*worker, event, &result), qPrintable(where));
            QVERIFY2(result, qPrintable(where));
            QCOMPARE(eventInStatus(*m_Fixture, againID), -1);
        }
        const QStringList docs = tree(root() + QStringLiteral("docs")).filter(name);
        QVERIFY2(docs == QStringList {QStringLiteral("f %1 (%2)").arg(name).arg(cContentSize)},
            qPrintable(where + QLatin1Char(' ') + docs.join(QLatin1Char(','))));
        QVERIFY2(
            readBytes(root() + QStringLiteral("docs/") + name) == m_Contents.value(id), qPrintable(where));
        QVERIFY2(fileRows(*m_Fixture, m_Space)
                     .filter(QStringLiteral("/docs/|%1|%2|0|%3|%4|")
                                 .arg(name, id)
                                 .arg(versionRowID(versionOf(id)))
                                 .arg(fsId(root() + QStringLiteral("docs/") + name)))
                     .size()
                == 1,
            qPrintable(
                where + QLatin1Char(' ') + fileRows(*m_Fixture, m_Space).filter(id).join(QLatin1Char(','))));
        QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty(), qPrintable(where));
        QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty(), qPrintable(where));
        // The download's entry exactly once, whatever step failed before.
        QCOMPARE(downloadEntries(versionOf(id)), qlonglong(1));
    }
    QVERIFY(completed);
    QVERIFY(faults >= 4);
    m_Queue->activateSpace(m_Space);
    m_Receivers.history.clear();
    m_Receivers.scans.clear();
}

void TstSyncCreateFile::withoutFileInfo()
{
    auto worker = newWorker();
    auto *event = new CEventFirstFileCreated();
    event->setSpaceID(m_Space);
    event->setGlobalID(QStringLiteral("NOINFO-1-V1"));
    event->setRelatedFileGlobalID(QStringLiteral("NOINFO-1"));
    event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
}

void TstSyncCreateFile::exitSweep()
{
    // Events of every fate through the job loop: each ends exactly once, nothing stays held but the
    // file whose folders are not known yet, which waits for them.
    auto worker = newWorker();
    QList<CEventFirstFileCreated *> events {
        received(QStringLiteral("EXIT-1"), QStringLiteral("one.txt"), true),
        received(QStringLiteral("EXIT-2"), QStringLiteral("two.txt"), false),
        received(QStringLiteral("EXIT-3"), QStringLiteral("three.txt"), true, eGoodBlob, 1,
            QStringLiteral("NOPE-1"), QStringLiteral("/no/where/")),
        received(QStringLiteral("EXIT-4"), QStringLiteral("four.txt"), true, eOtherContentBlob),
        received(QStringLiteral("EXIT-1"), QStringLiteral("one.txt"), true),
    };
    CEventFirstFileCreated *hostile
        = receivedFile(m_Space, globalSpaceID(), QStringLiteral("EXIT-5"), QStringLiteral("EXIT-5-V1"),
            rootGlobalID(), QStringLiteral("/"), QStringLiteral(".quorvex"), 1, QByteArray(), false, false);
    QVERIFY(storeEventIn(*m_Fixture, hostile));
    events.append(hostile);
    QList<quint32> ids;
    for (CEventFirstFileCreated *event : events) {
        QVERIFY(event);
        ids.append(event->getEventID());
        m_Queue->onNewEvent(event);
    }
    QCOMPARE(worker->startProcessing(), 0);
    const QList<int> expectedStatus {-1, -1, 1, 1, -1, -1};
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(eventInStatus(*m_Fixture, ids.at(i)), expectedStatus.at(i));
    QCOMPARE(tree(root() + QStringLiteral("docs")),
        (QStringList {QStringLiteral("f four.txt.quorvex (0)"),
            QStringLiteral("f one.txt (%1)").arg(cContentSize), QStringLiteral("f two.txt.quorvex (0)")}));
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|EXIT-")).size(), 3);
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), quint32(0));
    m_Receivers.history.clear();
}

QTEST_GUILESS_MAIN(TstSyncCreateFile)
#include "tst_synccreatefile.moc"
