// Received files under a folder that cannot be made yet, on real space folders, the real database
// and a small disk of their own whose inodes are spent: the folder's event and every file's wait
// in the incoming table (none deleted, none added), whatever "sync/syncStopOnFailure" says, and
// one try is made, not one per file, and the reader-writer's period leaves them to the room watch;
// once the inodes are free again, the room watch has the program take them up again, and they put
// the folder and every file into the space folder, the folder first. Files whose folders' events
// come after them, two levels deep, wait for them and follow them in, none given up. Only a file
// refused for good (a path this platform can never hold) is given up, and the history tells
// which, once. A file taken out of the trash into folders whose events come after it waits for
// them and goes into its folder once they are there.
#include "CreateFileSupport.h"
#include "FrameSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventFileRecoveredFromTrash.h"
#include "EventsAndMessages/CEventFileUndeleted.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "EventsAndMessages/QVEvents.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/CRoomWatch.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace ArchiverTest;
using namespace CreateFileTest;
using namespace FrameTest;

namespace {

const int cContentSize = 2000;
const int cFiles = 5;
// Room beside what the space folder holds, and inodes for the files the test makes itself.
const qint64 cDiskBytes = 16LL * 1024 * 1024;
const qint64 cSpareInodes = 64;
// The history entry of an event given up.
const int cSkippedHistoryType = 71;
// Only time can tell that the room watch or the period never come: wide enough for a 2-core
// machine with every core busy.
const int cBoundMs = 5 * 60000;

} // namespace

class TstSyncFolderWaits : public QObject, private FrameTest::CSpaceBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void filesWaitWithTheirFolder_data();
    void filesWaitWithTheirFolder();
    void refusedForGoodIsTold_data();
    void refusedForGoodIsTold();
    void filesWaitForFoldersThatComeLater_data();
    void filesWaitForFoldersThatComeLater();
    void restoreWaitsForFoldersThatComeLater_data();
    void restoreWaitsForFoldersThatComeLater();

private:
    QString globalSpaceID() const { return QStringLiteral("FWSPACE%1").arg(m_SpaceCount); }
    // A received file "/docs/new/<name>" in the folder NEW-1, its blob archived; its row stored.
    CEventFirstFileCreated *receivedInNew(const QString &fileID, const QString &name, int seed);
    // "id|status" of every incoming row of the space, in id order.
    QStringList rows() const;
    // Stores the event `make` builds, keeping how to build it again; its row's id.
    quint32 store(const std::function<AEvent *()> &make);
    // The queue's feed again of the space's stored rows, in their order, as the reader-writer
    // answers it.
    void feedAll();
    // A worker on the queue whose feeds again of the space feedAll answers; every row fed once.
    void startFedWorker();
    // The program stops and starts again with its rows kept: a new queue and worker.
    void restartFedWorker();
    // Each event, stored, comes behind those stored before (a lost package sent again).
    bool deliver(const QList<std::function<AEvent *()>> &events);

    // Nothing was given up, nothing waits or stays in the ledger, and the synchroniser warned of
    // nothing (the history's entries of a device this bench does not know are the sink's).
    void verifyNothingGivenUpOrWarned(const TestSupport::LogCapture &log);

    struct SStored
    {
        quint32 eventID;
        std::function<AEvent *()> make;
    };
    QList<SStored> m_Stored;
    std::unique_ptr<CFrameWorker> m_Worker;

    SyncTest::CWorkerSink m_Receivers;
    QHash<QString, QByteArray> m_Contents;
};

void TstSyncFolderWaits::initTestCase()
{
    QVERIFY(openBench("syncfolderwaits"));
}

void TstSyncFolderWaits::init()
{
    m_LiveObjects = IGuardedEmit::liveObjects();
    m_Receivers.clear();
    m_Contents.clear();
    CDiskFull::instance()->resetForTests();
    ++m_SpaceCount;
    m_Space = SyncTest::addSpaceWithDocs(
        *m_Fixture, QStringLiteral("fwait%1").arg(m_SpaceCount), globalSpaceID().toLatin1());
    QVERIFY(m_Space);
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs"), QString()));
    QVERIFY(SyncTest::makeExchangeFolders(root()));
}

void TstSyncFolderWaits::cleanup()
{
    m_Worker.reset();
    m_Stored.clear();
    CIniFileSettings::instance()->setSyncStopOnFailure(true);
    CDiskFull::instance()->resetForTests();
    m_Queue->activateSpace(m_Space);
    m_Queue->removeAllJobs(m_Space);
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
}

void TstSyncFolderWaits::cleanupTestCase()
{
    closeBench();
}

CEventFirstFileCreated *TstSyncFolderWaits::receivedInNew(
    const QString &fileID, const QString &name, int seed)
{
    const QByteArray data = content(cContentSize, seed);
    m_Contents.insert(name, data);
    QByteArray fingerprint;
    bool compressed = false;
    const QString versionID = fileID + QStringLiteral("-V1");
    if (!writeBlob(globalSpaceID(), versionID, m_Fixture->spaceKey(m_Space), data, eGoodBlob,
            m_Fixture->tempPath(QStringLiteral("scratch")), fingerprint, compressed))
        return nullptr;
    CEventFirstFileCreated *event
        = receivedFile(m_Space, globalSpaceID(), fileID, versionID, QStringLiteral("NEW-1"),
            QStringLiteral("/docs/new/"), name, data.size(), fingerprint, compressed, true);
    if (!storeEventIn(*m_Fixture, event)) {
        IGuardedEmit::deleteEvent(event);
        return nullptr;
    }
    return event;
}

QStringList TstSyncFolderWaits::rows() const
{
    return m_Fixture->db().rows(
        QStringLiteral("SELECT ID, EventStatus FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID")
            .arg(m_Space));
}

quint32 TstSyncFolderWaits::store(const std::function<AEvent *()> &make)
{
    AEvent *event = make();
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    IGuardedEmit::deleteEvent(event);
    m_Stored.append({eventID, make});
    return eventID;
}

void TstSyncFolderWaits::feedAll()
{
    for (const SStored &row : qAsConst(m_Stored)) {
        if (eventInStatus(*m_Fixture, row.eventID) == -1)
            continue;
        AEvent *event = row.make();
        event->setEventID(row.eventID);
        m_Queue->onNewEvent(event);
    }
}

void TstSyncFolderWaits::startFedWorker()
{
    m_Worker = std::make_unique<CFrameWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectSink(*m_Worker, m_Receivers, false);
    m_Worker->setSleep([](unsigned long) {});
    connect(m_Queue.get(), &CSynchronizer::doFeedStoredEventsAgain, m_Worker.get(), [this](quint32 fed) {
        if (fed == m_Space)
            feedAll();
    });
    feedAll();
}

void TstSyncFolderWaits::restartFedWorker()
{
    m_Worker.reset();
    m_Queue->finalize();
    m_Queue = std::make_unique<CSynchronizer>(false);
    startFedWorker();
}

bool TstSyncFolderWaits::deliver(const QList<std::function<AEvent *()>> &events)
{
    for (const auto &make : events) {
        const quint32 eventID = store(make);
        if (!eventID)
            return false;
        AEvent *event = make();
        event->setEventID(eventID);
        m_Queue->onNewEvent(event);
    }
    return true;
}

void TstSyncFolderWaits::verifyNothingGivenUpOrWarned(const TestSupport::LogCapture &log)
{
    QCOMPARE(m_Receivers.history.count(cSkippedHistoryType), 0);
    QCOMPARE(m_Queue->waitingForEarlierCount(), 0);
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(0));
    const QStringList warned
        = log.lines(QtWarningMsg).filter(QRegularExpression(QStringLiteral("\\[ (CSync|CFSJob)")));
    QVERIFY2(warned.isEmpty(), qPrintable(warned.join('\n')));
}

void TstSyncFolderWaits::filesWaitWithTheirFolder_data()
{
    QTest::addColumn<bool>("stopOnFailure");
    // Whether the folder's own event comes first, or only the files come (the folder is forced).
    QTest::addColumn<bool>("folderEvent");
    QTest::newRow("stop on failure, the folder's event first") << true << true;
    QTest::newRow("go on after a failure, the folder's event first") << false << true;
    QTest::newRow("stop on failure, only the files") << true << false;
}

void TstSyncFolderWaits::filesWaitWithTheirFolder()
{
    QFETCH(bool, stopOnFailure);
    QFETCH(bool, folderEvent);
    CIniFileSettings::instance()->setSyncStopOnFailure(stopOnFailure);

    QList<AEvent *> events;
    if (folderEvent) {
        CEventFolderCreated *folder = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("NEW-1"),
            QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("new"));
        QVERIFY(storeEventIn(*m_Fixture, folder));
        events.append(folder);
    }
    QStringList names;
    for (int i = 0; i < cFiles; ++i) {
        names.append(QStringLiteral("file%1.txt").arg(i));
        CEventFirstFileCreated *file
            = receivedInNew(QStringLiteral("NEWFILE-%1").arg(i), names.last(), i + 1);
        QVERIFY(file);
        events.append(file);
    }
    const QStringList stored = rows();
    QCOMPARE(stored.size(), events.size());

    // The space folder on a disk of its own whose inodes are spent: no folder or file can be made.
    TestSupport::SmallDisk disk(root(), cDiskBytes, TestSupport::entriesBelow(root()) + 1 + cSpareInodes);
    if (!disk.isValid()) {
        for (AEvent *event : qAsConst(events))
            IGuardedEmit::deleteEvent(event);
        QSKIP(qPrintable(disk.skipReason()));
    }
    QVERIFY(disk.fillInodes());
    const QStringList treeBefore = tree(root());

    TestSupport::LogCapture log;
    auto worker = std::make_unique<CFrameWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectSink(*worker, m_Receivers, false);
    for (AEvent *event : qAsConst(events))
        m_Queue->onNewEvent(event);
    QCOMPARE(worker->startProcessing(), 0);

    // Every event waits with its row, and no row was added (a forced folder that waits leaves none).
    QStringList waiting = rows();
    QCOMPARE(waiting.size(), stored.size());
    for (int i = 0; i < stored.size(); ++i)
        QCOMPARE(waiting.at(i).section(QLatin1Char('|'), 0, 0), stored.at(i).section(QLatin1Char('|'), 0, 0));
    QVERIFY2(waiting.filter(QRegularExpression(QStringLiteral("\\|[67]$"))).size() == waiting.size(),
        qPrintable(waiting.join(QLatin1Char(','))));
    QCOMPARE(tree(root()), treeBefore);
    QVERIFY(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("NEW")).isEmpty());
    // One try for the folder, not one per file; the space waits for it.
    QCOMPARE(log.lines().filter(QStringLiteral("processing CEventFolderCreated")).size(), 1);
    // Told once, as the full disk; each file's wait says nothing more at the Warning level.
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("disk full")).size(), 1);
    QVERIFY(m_Queue->isSpaceDeactivated(m_Space));
    QVERIFY(CDiskFull::instance()->isFull(CDiskFull::eExchange));

    // The program's own road takes them up: the reader-writer main (without its components, in
    // this thread, as the program wires it to the queue). Its period leaves the held events of a
    // space folder where the exchange waits for room to the queue's room watch, period after
    // period: nothing is tried again meanwhile.
    CReaderWriterMain main(m_Fixture->dataBaseName());
    QVERIFY(CGuardedHandOver::connect(
        &main, &CReaderWriterMain::newEvent, m_Queue.get(), &CSynchronizer::onNewEvent));
    QVERIFY(connect(
        &main, &CReaderWriterMain::doActivateDelayedSyncSpace, m_Queue.get(), &CSynchronizer::activateSpace));
    QVERIFY(connect(
        m_Queue.get(), &CSynchronizer::doRetryHeldBackEvents, &main, &CReaderWriterMain::onRetryExchanges));
    main.setHeldBackRetryInterval(20);
    main.startHeldBackRetry();
    QTRY_VERIFY_WITH_TIMEOUT(
        log.lines().filter(QStringLiteral("wait for room, not for the period")).size() >= 3, cBoundMs);
    // Its period ends before the room comes: only the room watch can take them up now.
    main.setHeldBackRetryInterval(3600000);
    QCOMPARE(rows(), waiting);
    QVERIFY(m_Queue->exchangeRoomWatch().isWatching());
    QCOMPARE(worker->startProcessing(), 0);
    QCOMPARE(log.lines().filter(QStringLiteral("processing CEventFolderCreated")).size(), 1);

    // Room again: the room watch sees it and the held events are taken up again; the folder comes
    // first and every file follows into it.
    QVERIFY(disk.release());
    QTRY_VERIFY_WITH_TIMEOUT(
        rows().filter(QRegularExpression(QStringLiteral("\\|1$"))).size() == waiting.size(), cBoundMs);
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));
    QCOMPARE(worker->startProcessing(), 0);
    QStringList expected {QStringLiteral("d new/")};
    for (const QString &name : qAsConst(names))
        expected.append(QStringLiteral("f new/%1 (%2)").arg(name).arg(cContentSize));
    QCOMPARE(tree(root() + QStringLiteral("docs")), expected);
    for (const QString &name : qAsConst(names))
        QCOMPARE(SyncTest::readBytes(root() + QStringLiteral("docs/new/") + name), m_Contents.value(name));
    QCOMPARE(rows(), QStringList());
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|NEW-1|1|")).size(), 1);
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|NEWFILE-")).size(), cFiles);
    m_Receivers.history.clear();
}

void TstSyncFolderWaits::refusedForGoodIsTold_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("a file") << false;
    QTest::newRow("a folder") << true;
}

// A received file or folder whose whole path no file system here can hold never waits: its row
// goes, and the history names it once.
void TstSyncFolderWaits::refusedForGoodIsTold()
{
    QFETCH(bool, folder);
    QString path = QStringLiteral("/docs/");
    QString disk = QStringLiteral("docs");
    QList<DBAPITest::SSeed> seeds;
    QString parentID;
    for (int i = 0; (root() + path).toLocal8Bit().size() < 4000; ++i) {
        const QString step = QString(200, QLatin1Char('a' + i % 26));
        parentID = QStringLiteral("DEEP-%1").arg(i);
        seeds << DBAPITest::dir(path, step, parentID.toLatin1());
        path += step + QLatin1Char('/');
        disk += QLatin1Char('/') + step;
    }
    m_Fixture->db().seed(seeds, m_Space);
    QVERIFY(QDir().mkpath(root() + disk));
    const QStringList treeBefore = tree(root());
    const QString name(150, QLatin1Char('w'));
    AEvent *event = nullptr;
    if (folder) {
        event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("TOOLONG-1"), parentID, path, name);
        QVERIFY(storeEventIn(*m_Fixture, event));
    } else {
        const QByteArray data = content(cContentSize, 9);
        QByteArray fingerprint;
        bool compressed = false;
        QVERIFY(writeBlob(globalSpaceID(), QStringLiteral("TOOLONG-1-V1"), m_Fixture->spaceKey(m_Space), data,
            eGoodBlob, m_Fixture->tempPath(QStringLiteral("scratch")), fingerprint, compressed));
        event = receivedFile(m_Space, globalSpaceID(), QStringLiteral("TOOLONG-1"),
            QStringLiteral("TOOLONG-1-V1"), parentID, path, name, data.size(), fingerprint, compressed, true);
        QVERIFY(storeEventIn(*m_Fixture, event));
    }
    auto worker = std::make_unique<CFrameWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectSink(*worker, m_Receivers, false);
    m_Queue->onNewEvent(event);
    QCOMPARE(worker->startProcessing(), 0);
    QCOMPARE(rows(), QStringList());
    QCOMPARE(tree(root()), treeBefore);
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));
    QCOMPARE(m_Receivers.history.count(cSkippedHistoryType), 1);
    m_Receivers.history.clear();
}

void TstSyncFolderWaits::filesWaitForFoldersThatComeLater_data()
{
    // The order the folders' events come in, after the files' (a lost package sent again behind
    // those of its files).
    QTest::addColumn<bool>("innerFirst");
    QTest::addColumn<bool>("restarted");
    QTest::newRow("the outer folder first") << false << false;
    QTest::newRow("the inner folder first") << true << false;
    QTest::newRow("the folders after a restart") << false << true;
}

void TstSyncFolderWaits::filesWaitForFoldersThatComeLater()
{
    QFETCH(bool, innerFirst);
    QFETCH(bool, restarted);
    // /docs/many/d00/<files>: neither folder is known here when the files come.
    const QString space = globalSpaceID();
    const quint32 spaceID = m_Space;
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("deep%1.txt").arg(i);
        names.append(name);
        const QString fileID = QStringLiteral("DEEPFILE-%1").arg(i);
        const QByteArray data = content(cContentSize, 20 + i);
        m_Contents.insert(name, data);
        QByteArray fingerprint;
        bool compressed = false;
        QVERIFY(writeBlob(space, fileID + QStringLiteral("-V1"), m_Fixture->spaceKey(m_Space), data,
            eGoodBlob, m_Fixture->tempPath(QStringLiteral("scratch")), fingerprint, compressed));
        QVERIFY(store([=] {
            return receivedFile(spaceID, space, fileID, fileID + QStringLiteral("-V1"),
                QStringLiteral("D00-1"), QStringLiteral("/docs/many/d00/"), name, data.size(), fingerprint,
                compressed, true);
        }));
    }
    const auto outer = [=] {
        return receivedFolder(spaceID, space, QStringLiteral("MANY-1"), QStringLiteral("DOCS-1"),
            QStringLiteral("/docs/"), QStringLiteral("many"));
    };
    const auto inner = [=] {
        return receivedFolder(spaceID, space, QStringLiteral("D00-1"), QStringLiteral("MANY-1"),
            QStringLiteral("/docs/many/"), QStringLiteral("d00"));
    };

    TestSupport::LogCapture log;
    startFedWorker();
    QCOMPARE(m_Worker->startProcessing(), 0);
    // Every file waits for its folder, its row kept; nothing is made or given up.
    QCOMPARE(m_Queue->waitingForEarlierCount(), names.size());
    QCOMPARE(rows().size(), names.size());
    QVERIFY(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("DEEP")).isEmpty());

    if (restarted) {
        restartFedWorker();
        QCOMPARE(m_Worker->startProcessing(), 0);
        QCOMPARE(m_Queue->waitingForEarlierCount(), names.size());
    }

    // The folders' package, sent again, comes behind the files'.
    QVERIFY(deliver(innerFirst ? QList<std::function<AEvent *()>> {inner, outer}
                               : QList<std::function<AEvent *()>> {outer, inner}));
    QTRY_VERIFY_WITH_TIMEOUT((m_Worker->startProcessing(), rows().isEmpty()), cBoundMs);
    QStringList expected {QStringLiteral("d many/"), QStringLiteral("d many/d00/")};
    for (const QString &name : qAsConst(names))
        expected.append(QStringLiteral("f many/d00/%1 (%2)").arg(name).arg(cContentSize));
    QCOMPARE(tree(root() + QStringLiteral("docs")), expected);
    for (const QString &name : qAsConst(names))
        QCOMPARE(
            SyncTest::readBytes(root() + QStringLiteral("docs/many/d00/") + name), m_Contents.value(name));
    // Each folder once, under its own id; each file once; nothing given up, nothing told as lost.
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|MANY-1|")).size(), 1);
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|D00-1|")).size(), 1);
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|DEEPFILE-")).size(), names.size());
    verifyNothingGivenUpOrWarned(log);
    m_Receivers.history.clear();
}

void TstSyncFolderWaits::restoreWaitsForFoldersThatComeLater_data()
{
    // Whether the file is undeleted into its folder (or recovered with the folders above it),
    // whether the outer folder is known here already, and whether the program restarts while the
    // file waits.
    QTest::addColumn<bool>("undelete");
    QTest::addColumn<bool>("outerKnown");
    QTest::addColumn<bool>("restarted");
    QTest::newRow("a recovery, both folders later") << false << false << false;
    QTest::newRow("a recovery, only the holding folder later") << false << true << false;
    QTest::newRow("a recovery, the folders after a restart") << false << false << true;
    QTest::newRow("an undelete into a folder that comes later") << true << false << false;
}

void TstSyncFolderWaits::restoreWaitsForFoldersThatComeLater()
{
    QFETCH(bool, undelete);
    QFETCH(bool, outerKnown);
    QFETCH(bool, restarted);
    const QString space = globalSpaceID();
    const quint32 spaceID = m_Space;

    // /docs/a.txt in the trash here, its blob archived; it is taken out into /docs/back/in/.
    const QByteArray data = content(cContentSize, 31);
    QByteArray fingerprint;
    bool compressed = false;
    QVERIFY(writeBlob(space, QStringLiteral("TRASHED-1-V1"), m_Fixture->spaceKey(m_Space), data, eGoodBlob,
        m_Fixture->tempPath(QStringLiteral("scratch")), fingerprint, compressed));
    QList<DBAPITest::SSeed> seeds {
        DBAPITest::file(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "TRASHED-1", 2),
        DBAPITest::version(
            "TRASHED-1", "TRASHED-1-V1", 1, 8u | (compressed ? 4u : 0u), data.size(), fingerprint),
        DBAPITest::current("TRASHED-1", "TRASHED-1-V1")};
    if (outerKnown)
        seeds << DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("back"), "BACK-1");
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(seeds, m_Space);
    const quint32 fileID = seeded.fileId("TRASHED-1");
    QVERIFY(fileID);
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 0, TrashTime = 1600000000000 WHERE ID = %1")
                                     .arg(fileID)));
    if (outerKnown)
        QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/back"), QString()));

    const QDateTime fileTime = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);
    QVERIFY(store([=]() -> AEvent * {
        if (undelete) {
            auto *event = new CEventFileUndeleted();
            fillReceived(event, spaceID, space, QStringLiteral("TRASHED-1"), QStringLiteral("DOCS-1"),
                QStringLiteral("/docs/"), QStringLiteral("a.txt"), fileTime);
            event->setTargetParentGlobalID(QStringLiteral("IN-1"));
            event->setNewPath(QStringLiteral("/docs/back/in/"));
            event->setNewName(QStringLiteral("a.txt"));
            return event;
        }
        auto *event = new CEventFileRecoveredFromTrash();
        fillReceived(event, spaceID, space, QStringLiteral("TRASHED-1"), QStringLiteral("IN-1"),
            QStringLiteral("/docs/back/in/"), QStringLiteral("a.txt"), fileTime);
        // The nearest folder first.
        event->addTargetParentGlobalIDs({QStringLiteral("IN-1"), QStringLiteral("BACK-1")});
        return event;
    }));
    const auto outer = [=] {
        return receivedFolder(spaceID, space, QStringLiteral("BACK-1"), QStringLiteral("DOCS-1"),
            QStringLiteral("/docs/"), QStringLiteral("back"));
    };
    const auto inner = [=] {
        return receivedFolder(spaceID, space, QStringLiteral("IN-1"), QStringLiteral("BACK-1"),
            QStringLiteral("/docs/back/"), QStringLiteral("in"));
    };

    TestSupport::LogCapture log;
    startFedWorker();
    QCOMPARE(m_Worker->startProcessing(), 0);
    // The file waits for its folder, its row kept and still in the trash; told once, not warned.
    QCOMPARE(m_Queue->waitingForEarlierCount(), 1);
    QCOMPARE(rows().size(), 1);
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("/docs/|a.txt|TRASHED-1|2|")).size(), 1);
    QCOMPARE(log.lines(QtInfoMsg).filter(QStringLiteral("wait for folders whose own events")).size(), 1);

    if (restarted) {
        restartFedWorker();
        QCOMPARE(m_Worker->startProcessing(), 0);
        QCOMPARE(m_Queue->waitingForEarlierCount(), 1);
        QCOMPARE(rows().size(), 1);
    }

    // The folders' package, sent again, comes behind the file's.
    QList<std::function<AEvent *()>> folders {inner};
    if (!outerKnown)
        folders.prepend(outer);
    QVERIFY(deliver(folders));
    QTRY_VERIFY_WITH_TIMEOUT((m_Worker->startProcessing(), rows().isEmpty()), cBoundMs);
    QCOMPARE(tree(root() + QStringLiteral("docs")),
        QStringList({QStringLiteral("d back/"), QStringLiteral("d back/in/"),
            QStringLiteral("f back/in/a.txt (%1)").arg(cContentSize)}));
    QCOMPARE(SyncTest::readBytes(root() + QStringLiteral("docs/back/in/a.txt")), data);
    QCOMPARE(
        fileRows(*m_Fixture, m_Space).filter(QStringLiteral("/docs/back/in/|a.txt|TRASHED-1|0|")).size(), 1);
    verifyNothingGivenUpOrWarned(log);
    m_Receivers.history.clear();
}

QTEST_GUILESS_MAIN(TstSyncFolderWaits)
#include "tst_syncfolderwaits.moc"
