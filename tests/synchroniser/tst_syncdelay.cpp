// Delays, skips and re-downloads: what becomes of an incoming event that cannot be applied now.
// Rows of the space are marked delayed (6) or skipped (7), one row is marked waiting for its
// blob (5); the event is let go with its id forgotten, so a later delivery in the same run is
// applied; blobs are asked for again by the space's download-content setting.
#include "DelaySupport.h"

#include "EventsAndMessages/CEventDownloadFinished.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "synchronizer/CSyncDelays.h"
#include "threading/CException.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace DelayTest;

namespace {

// The error code a delay signal carries (registered by name only, so read from its storage).
int errorOf(const QVariant &value)
{
    return value.isValid() ? int(*static_cast<const qint32 *>(value.constData())) : -1;
}

const int cSkippedHistoryType = 71;

QStringList rowsWithStatus(const QList<quint32> &ids, int status)
{
    QStringList out;
    for (quint32 id : ids)
        out << QStringLiteral("%1|%2|0").arg(id).arg(status);
    return out;
}

} // namespace

class TstSyncDelay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void syncStatusBlocksDelay_data();
    void syncStatusBlocksDelay();
    void stopOnFailureSetting_data();
    void stopOnFailureSetting();
    void withoutNotifyNothingIsEmitted();
    void everyRowOfTheSpaceIsMarked_data();
    void everyRowOfTheSpaceIsMarked();
    void blobDelayMarksOnlyItsRow();
    void nullEventIsRefused();
    void delayedEventAppliedAgainInSameRun();
    void reDownloadBySetting_data();
    void reDownloadBySetting();
    void reDownloadByGlobalFileID();

private:
    // A space with a received rename stored as a waiting row; the event (one reference) is
    // handed back.
    AEvent *storedRename(quint32 spaceID, const QString &name, unsigned int status = 1);

    std::unique_ptr<CDelayFixture> m_Fixture;
    int m_LiveBefore = 0;
};

void TstSyncDelay::initTestCase()
{
    m_Fixture = std::make_unique<CDelayFixture>("syncdelay");
    QVERIFY(m_Fixture->isValid());
}

void TstSyncDelay::init()
{
    CIniFileSettings::instance()->setSyncStopOnFailure(true);
    m_Fixture->renew();
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstSyncDelay::cleanup()
{
    m_Fixture->renew();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void TstSyncDelay::cleanupTestCase()
{
    m_Fixture.reset();
}

AEvent *TstSyncDelay::storedRename(quint32 spaceID, const QString &name, unsigned int status)
{
    AEvent *event = receivedRename(spaceID, m_Fixture->globalSpaceID(spaceID), name);
    if (!m_Fixture->store(event, status)) {
        IGuardedEmit::deleteEvent(event);
        return nullptr;
    }
    return event;
}

void TstSyncDelay::syncStatusBlocksDelay_data()
{
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("stopOnFailure");
    QTest::newRow("forced") << true << false;
    QTest::newRow("not forced, setting off") << false << false;
    QTest::newRow("not forced, setting on") << false << true;
}

// A space whose sync status is not 0 never delays: the event is skipped whatever force and the
// setting say, and the space stays active.
void TstSyncDelay::syncStatusBlocksDelay()
{
    QFETCH(bool, force);
    QFETCH(bool, stopOnFailure);
    CIniFileSettings::instance()->setSyncStopOnFailure(stopOnFailure);
    const quint32 spaceID = m_Fixture->newSpace(QStringLiteral("status"));
    QVERIFY(spaceID);
    QVERIFY(m_Fixture->setSpaceState(spaceID, 1, 4));
    CTestJobSynchronizer &worker = m_Fixture->worker();
    worker.startProcessing();

    AEvent *event = storedRename(spaceID, QStringLiteral("a.txt"));
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    m_Fixture->queue().onNewEvent(event);
    AEvent *taken = nullptr;
    QVERIFY(m_Fixture->queue().getNextSynchronizerJob(&taken));
    QCOMPARE(taken, event);

    QSignalSpy skipped(&worker, &CFSJobSynchronizer::fileEventSkipped);
    QSignalSpy delayed(&worker, &CFSJobSynchronizer::fileEventDelayed);
    QSignalSpy finished(&worker, &CFSJobSynchronizer::eventInFinished);
    worker.context().delays().delayFileEvent(
        taken, QStringLiteral("/"), QStringLiteral("a.txt"), CBlobConverter::TConvertError(4), true, force);

    QCOMPARE(m_Fixture->eventRows(spaceID), rowsWithStatus({eventID}, 7));
    QCOMPARE(delayed.count(), 0);
    QCOMPARE(skipped.count(), 1);
    const QList<QVariant> args = skipped.first();
    QCOMPARE(args.at(0).toUInt(), spaceID);
    QCOMPARE(args.at(1).toUInt(), eventID);
    QCOMPARE(args.at(2).value<quint8>(), quint8(4));
    QCOMPARE(args.at(3).toString(), QStringLiteral("/"));
    QCOMPARE(args.at(4).toString(), QStringLiteral("a.txt"));
    QCOMPARE(errorOf(args.at(5)), 4);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toUInt(), 4u);
    QVERIFY(!m_Fixture->queue().isSpaceDeactivated(spaceID));
    QVERIFY(!m_Fixture->queue().isEventIDKnown(eventID));
    QCOMPARE(m_Fixture->history().m_ClassTypes, QList<int>() << cSkippedHistoryType);
}

void TstSyncDelay::stopOnFailureSetting_data()
{
    QTest::addColumn<bool>("stopOnFailure");
    QTest::addColumn<int>("status");
    QTest::newRow("on: skipped") << true << 7;
    QTest::newRow("off: delayed") << false << 6;
}

// The setting "sync/syncStopOnFailure" (read at the start of every run of the worker) chooses
// between skipping a failed received event and delaying it with its space stopped.
void TstSyncDelay::stopOnFailureSetting()
{
    QFETCH(bool, stopOnFailure);
    QFETCH(int, status);
    CIniFileSettings::instance()->setSyncStopOnFailure(stopOnFailure);
    const quint32 spaceID = m_Fixture->newSpace(QStringLiteral("setting"));
    QVERIFY(spaceID);
    CTestJobSynchronizer &worker = m_Fixture->worker();
    // A run over an empty queue takes the settings in.
    QCOMPARE(worker.startProcessing(), 0);

    AEvent *event = storedRename(spaceID, QStringLiteral("b.txt"));
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    QSignalSpy skipped(&worker, &CFSJobSynchronizer::fileEventSkipped);
    QSignalSpy delayed(&worker, &CFSJobSynchronizer::fileEventDelayed);
    worker.context().delays().delayFileEvent(
        event, QStringLiteral("/"), QStringLiteral("b.txt"), CBlobConverter::TConvertError(0), true, false);

    QCOMPARE(m_Fixture->eventRows(spaceID), rowsWithStatus({eventID}, status));
    QCOMPARE(skipped.count(), status == 7 ? 1 : 0);
    QCOMPARE(delayed.count(), status == 6 ? 1 : 0);
    QCOMPARE(m_Fixture->queue().isSpaceDeactivated(spaceID), status == 6);
    QCOMPARE(m_Fixture->history().m_ClassTypes.count(), status == 7 ? 1 : 0);
    QVERIFY(!m_Fixture->queue().isEventIDKnown(eventID));
}

// The dispatcher's form for a deactivated space (notify off, forced): only the rows change.
void TstSyncDelay::withoutNotifyNothingIsEmitted()
{
    const quint32 spaceID = m_Fixture->newSpace(QStringLiteral("silent"));
    QVERIFY(spaceID);
    CTestJobSynchronizer &worker = m_Fixture->worker();
    AEvent *event = storedRename(spaceID, QStringLiteral("c.txt"));
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    QSignalSpy skipped(&worker, &CFSJobSynchronizer::fileEventSkipped);
    QSignalSpy delayed(&worker, &CFSJobSynchronizer::fileEventDelayed);
    QSignalSpy blob(&worker, &CFSJobSynchronizer::blobExchangeDelayed);
    QSignalSpy finished(&worker, &CFSJobSynchronizer::eventInFinished);
    worker.context().delays().delayFileEvent(
        event, QString(), QString(), CBlobConverter::TConvertError(0), false, true);

    QCOMPARE(m_Fixture->eventRows(spaceID), rowsWithStatus({eventID}, 6));
    QCOMPARE(skipped.count() + delayed.count() + blob.count() + finished.count(), 0);
    QVERIFY(!m_Fixture->queue().isSpaceDeactivated(spaceID));
    QVERIFY(m_Fixture->history().m_ClassTypes.isEmpty());
}

void TstSyncDelay::everyRowOfTheSpaceIsMarked_data()
{
    QTest::addColumn<bool>("delay");
    QTest::newRow("delayed") << true;
    QTest::newRow("skipped") << false;
}

// Delaying or skipping one event marks every row of its space with a status above 0: the other
// queued event's row and a row waiting for its blob alike; another space's rows stay as they are.
void TstSyncDelay::everyRowOfTheSpaceIsMarked()
{
    QFETCH(bool, delay);
    CIniFileSettings::instance()->setSyncStopOnFailure(true);
    const quint32 spaceID = m_Fixture->newSpace(QStringLiteral("rows"));
    const quint32 otherID = m_Fixture->newSpace(QStringLiteral("other"));
    QVERIFY(spaceID && otherID);
    CTestJobSynchronizer &worker = m_Fixture->worker();
    worker.startProcessing();

    AEvent *first = storedRename(spaceID, QStringLiteral("1.txt"));
    AEvent *second = storedRename(spaceID, QStringLiteral("2.txt"));
    AEvent *waiting = storedRename(spaceID, QStringLiteral("3.txt"), 5);
    AEvent *other = storedRename(otherID, QStringLiteral("4.txt"));
    QVERIFY(first && second && waiting && other);
    const QList<quint32> ids {first->getEventID(), second->getEventID(), waiting->getEventID()};
    const quint32 otherEventID = other->getEventID();
    IGuardedEmit::deleteEvent(waiting);
    IGuardedEmit::deleteEvent(other);
    m_Fixture->queue().onNewEvent(first);
    m_Fixture->queue().onNewEvent(second);

    AEvent *taken = nullptr;
    QVERIFY(m_Fixture->queue().getNextSynchronizerJob(&taken));
    QCOMPARE(taken, first);
    // Forced: delayed (the setting would skip); not forced with the setting on: skipped.
    worker.context().delays().delayFileEvent(
        taken, QStringLiteral("/"), QStringLiteral("1.txt"), CBlobConverter::TConvertError(0), true, delay);

    const int status = delay ? 6 : 7;
    QCOMPARE(m_Fixture->eventRows(spaceID), rowsWithStatus(ids, status));
    QCOMPARE(m_Fixture->eventRows(otherID), rowsWithStatus({otherEventID}, 1));
    // A delay stops the space (its queued events are let go); a skip does not.
    QCOMPARE(m_Fixture->queue().isSpaceDeactivated(spaceID), delay);
    QCOMPARE(m_Fixture->queue().synchronizerJobsExist(), !delay);
    m_Fixture->queue().removeAllJobs(spaceID);
}

// A blob delay marks only its own row 5 and leaves the space running.
void TstSyncDelay::blobDelayMarksOnlyItsRow()
{
    const quint32 spaceID = m_Fixture->newSpace(QStringLiteral("blob"));
    QVERIFY(spaceID);
    CTestJobSynchronizer &worker = m_Fixture->worker();
    CEventDownloadFinished *event
        = downloadFinished(spaceID, m_Fixture->globalSpaceID(spaceID), QStringLiteral("GV-BLOB"), 0);
    QVERIFY(m_Fixture->store(event));
    AEvent *next = storedRename(spaceID, QStringLiteral("next.txt"));
    QVERIFY(next);
    const quint32 eventID = event->getEventID();
    const quint32 nextID = next->getEventID();
    IGuardedEmit::deleteEvent(next);

    QSignalSpy blob(&worker, &CFSJobSynchronizer::blobExchangeDelayed);
    QSignalSpy finished(&worker, &CFSJobSynchronizer::eventInFinished);
    worker.context().delays().delayBlobExchange(
        event, QStringLiteral("/docs/"), QStringLiteral("x.bin"), CBlobConverter::TConvertError(2), true);

    QCOMPARE(m_Fixture->eventRows(spaceID),
        QStringList() << QStringLiteral("%1|5|0").arg(eventID) << QStringLiteral("%1|1|0").arg(nextID));
    QCOMPARE(blob.count(), 1);
    const QList<QVariant> args = blob.first();
    QCOMPARE(args.at(0).toUInt(), spaceID);
    QCOMPARE(args.at(1).toUInt(), eventID);
    QCOMPARE(args.at(2).value<quint8>(), quint8(59));
    QCOMPARE(args.at(3).toString(), QStringLiteral("/docs/"));
    QCOMPARE(args.at(4).toString(), QStringLiteral("x.bin"));
    QCOMPARE(errorOf(args.at(5)), 2);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!m_Fixture->queue().isSpaceDeactivated(spaceID));
    QVERIFY(!m_Fixture->queue().isEventIDKnown(eventID));
}

void TstSyncDelay::nullEventIsRefused()
{
    CTestJobSynchronizer &worker = m_Fixture->worker();
    QSignalSpy finished(&worker, &CFSJobSynchronizer::eventInFinished);
    TestSupport::LogCapture log;
    worker.context().delays().skipFileEvent(
        nullptr, QString(), QString(), CBlobConverter::TConvertError(0), true);
    worker.context().delays().delayFileEvent(
        nullptr, QString(), QString(), CBlobConverter::TConvertError(0), true, true);
    worker.context().delays().delayBlobExchange(
        nullptr, QString(), QString(), CBlobConverter::TConvertError(0), true);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(log.lines().filter(QStringLiteral("event pointer is null")).count(), 3);
}

// A delayed event is let go with its id forgotten: once the space is activated again, the same
// event delivered again in this run is queued and applied by the job loop.
void TstSyncDelay::delayedEventAppliedAgainInSameRun()
{
    const quint32 spaceID = m_Fixture->newSpace(QStringLiteral("again"));
    QVERIFY(spaceID);
    const QString globalSpaceID = m_Fixture->globalSpaceID(spaceID);
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::file("/", "again.txt", "GF-AGAIN"), DBAPITest::version("GF-AGAIN", "GV-AGAIN", 1, 0, 7),
            DBAPITest::current("GF-AGAIN", "GV-AGAIN")},
        spaceID);
    QVERIFY(seeded.fileId("GF-AGAIN"));
    QVERIFY(m_Fixture->writeBlob(spaceID, QStringLiteral("GV-AGAIN"), "0123456"));
    CTestJobSynchronizer &worker = m_Fixture->worker();
    CSynchronizer &queue = m_Fixture->queue();

    // A failed event stops the space.
    AEvent *failed = storedRename(spaceID, QStringLiteral("failed.txt"));
    QVERIFY(failed);
    worker.context().delays().delayFileEvent(failed, QStringLiteral("/"), QStringLiteral("failed.txt"),
        CBlobConverter::TConvertError(0), true, true);
    QVERIFY(queue.isSpaceDeactivated(spaceID));

    // The job loop puts the next event of the stopped space aside, silently.
    CEventDownloadFinished *event = downloadFinished(spaceID, globalSpaceID, QStringLiteral("GV-AGAIN"), 0);
    QVERIFY(m_Fixture->store(event));
    const quint32 eventID = event->getEventID();
    queue.onNewEvent(event);
    QSignalSpy finished(&worker, &CFSJobSynchronizer::eventInFinished);
    QSignalSpy delayed(&worker, &CFSJobSynchronizer::fileEventDelayed);
    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(m_Fixture->status(eventID), 6);
    QCOMPARE(finished.count() + delayed.count(), 0);
    QVERIFY(!queue.isEventIDKnown(eventID));

    // The retry puts the rows back to waiting, activates the space and delivers the event again.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_eventin SET EventStatus = 1 WHERE SpaceID = %1").arg(spaceID)));
    queue.activateSpace(spaceID);
    CEventDownloadFinished *again = downloadFinished(spaceID, globalSpaceID, QStringLiteral("GV-AGAIN"), 0);
    again->setEventID(eventID);
    queue.onNewEvent(again);
    QVERIFY(queue.isEventIDKnown(eventID));
    QVERIFY(queue.synchronizerJobsExist());
    QCOMPARE(worker.startProcessing(), 0);
    QCOMPARE(worker.m_ExchangeCalls, 1);

    QCOMPARE(m_Fixture->status(eventID), -1);
    QCOMPARE(m_Fixture->versionFlags(spaceID, "GV-AGAIN") & 8, 8);
    QCOMPARE(TestSupport::readFile(m_Fixture->archiver().absolutePath(spaceID, "/", "again.txt")),
        CTestJobSynchronizer::contentOf(QStringLiteral("GV-AGAIN")));
}

void TstSyncDelay::reDownloadBySetting_data()
{
    QTest::addColumn<unsigned int>("syncStatus");
    QTest::addColumn<unsigned int>("downloadContent");
    QTest::addColumn<QStringList>("expected");
    // GV-C is flagged corrupted: its blob was given up as damaged, and it is not fetched again.
    const QStringList all {QStringLiteral("GV-A"), QStringLiteral("GV-B")};
    QTest::newRow("every version") << 0u << 4u << all;
    QTest::newRow("current version only") << 0u << 6u << QStringList {QStringLiteral("GV-A")};
    QTest::newRow("metadata only") << 0u << 5u << QStringList();
    QTest::newRow("sync status 1") << 1u << 4u << QStringList();
    QTest::newRow("sync status 2, current only") << 2u << 6u << QStringList();
}

// The versions neither archived nor deleted are asked for again, lowest global id first; one of
// them when the space keeps the current version only; none for a metadata-only space or one
// whose synchronisation is not running normally.
void TstSyncDelay::reDownloadBySetting()
{
    QFETCH(unsigned int, syncStatus);
    QFETCH(unsigned int, downloadContent);
    QFETCH(QStringList, expected);
    const quint32 spaceID = m_Fixture->newSpace(QStringLiteral("redownload"));
    QVERIFY(spaceID);
    // Inserted out of order: the order asked for is that of the global ids.
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::file("/", "r.txt", "GF-R"), DBAPITest::version("GF-R", "GV-C", 3, 16),
            DBAPITest::version("GF-R", "GV-A", 1, 0), DBAPITest::version("GF-R", "GV-ARCH", 4, 8),
            DBAPITest::version("GF-R", "GV-B", 2, 4), DBAPITest::version("GF-R", "GV-DEL", 5, 2),
            DBAPITest::current("GF-R", "GV-C")},
        spaceID);
    QVERIFY(seeded.fileId("GF-R"));
    QVERIFY(m_Fixture->setSpaceState(spaceID, syncStatus, downloadContent));
    CTestJobSynchronizer &worker = m_Fixture->worker();
    QSignalSpy asked(&worker, &CFSJobSynchronizer::doReDownloadBlob);

    worker.context().delays().startReDownloadBlob(spaceID, seeded.fileId("GF-R"), QStringLiteral("r.txt"));

    QStringList got;
    for (const QList<QVariant> &args : qAsConst(asked)) {
        QCOMPARE(args.at(0).toUInt(), spaceID);
        QCOMPARE(args.at(2).toString(), QStringLiteral("r.txt"));
        got << args.at(1).toString();
    }
    QCOMPARE(got, expected);
}

// By global file id: a known file goes the same way; an unknown one raises the database layer's
// exception to the caller.
void TstSyncDelay::reDownloadByGlobalFileID()
{
    const quint32 spaceID = m_Fixture->newSpace(QStringLiteral("byglobal"));
    QVERIFY(spaceID);
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::file("/", "g.txt", "GF-G"), DBAPITest::version("GF-G", "GV-G1", 1, 8),
            DBAPITest::version("GF-G", "GV-G2", 2, 0), DBAPITest::current("GF-G", "GV-G2")},
        spaceID);
    QVERIFY(seeded.fileId("GF-G"));
    CTestJobSynchronizer &worker = m_Fixture->worker();
    QSignalSpy asked(&worker, &CFSJobSynchronizer::doReDownloadBlob);

    worker.context().delays().startReDownloadBlob(spaceID, QStringLiteral("GF-G"), QStringLiteral("g.txt"));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(1).toString(), QStringLiteral("GV-G2"));

    asked.clear();
    auto e = TestSupport::thrown([&] {
        worker.context().delays().startReDownloadBlob(
            spaceID, QStringLiteral("GF-UNKNOWN"), QStringLiteral("u.txt"));
    });
    QVERIFY(e);
    QCOMPARE(asked.count(), 0);
}

QTEST_GUILESS_MAIN(TstSyncDelay)
#include "tst_syncdelay.moc"
