// What the synchroniser's queue takes up again by itself, without worker threads: a space whose
// rows were kept is asked for again until a feed of it went out (a feed the producer could not
// read notes it again), a row refused the same way again and again is held back with one line, the spaces
// noted are fed at once when the database server answers again, and events put aside while the exchange into
// the space folder met the full disk are asked for again as soon as there is room (seen by a look, or told by
// a road that wrote), not at the producer's next period. The queue is wired to a producer of its own, as the
// reader-writer is.
#include "BookkeepingSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/IEventProducer.h"
#include "TestSupport.h"
#include "dbapi/CDBServerState.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/CRoomWatch.h"
#include "synchronizer/CFileSystemSynchronizer.h"
#include "synchronizer/CSynchronizer.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

const int cBoundMs = 60000;

} // namespace

// A producer of stored events with the reader-writer's slots and signal, recording the requests.
class CStoredEventsProducer : public QObject, public IEventProducer
{
    Q_OBJECT

public:
    QObject *getIEventProducer() const override { return const_cast<CStoredEventsProducer *>(this); }

    QList<quint32> feeds;
    int retries = 0;

public slots:
    void onProcceedOldEventIns(quint32 spaceID) { feeds << spaceID; }
    void onRetryExchanges() { ++retries; }

signals:
    void doActivateSpace(quint32 spaceID);
    void newEvent(AEvent *event);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);
    void doStoredEventsFeedFailed(quint32 spaceID);
};

class TstSyncResume : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failedFeedIsAskedForAgain();
    void answeringServerFeedsTheNotedSpacesAtOnce();
    void roomForTheExchangeTakesHeldBackEventsAgain_data();
    void roomForTheExchangeTakesHeldBackEventsAgain();
    void noRetryWithoutAWaitForRoom();
    void sameFailureHeldBack_data();
    void sameFailureHeldBack();

private:
    TestSupport::TempDir m_Home;
    // The program's module, never started: its queue works in this thread without workers.
    CFileSystemSynchronizer *m_Module = nullptr;
    std::unique_ptr<CStoredEventsProducer> m_Producer;
};

void TstSyncResume::initTestCase()
{
    qputenv("HOME", m_Home.path().toLocal8Bit());
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("this-device"));
}

void TstSyncResume::init()
{
    CDBServerState::instance()->resetForTests();
    CDiskFull::instance()->resetForTests();
    m_Module = CFileSystemSynchronizer::instance();
    // Each case begins with the back-off at its first step.
    m_Module->synchronizer().onDataBaseAnswering();
    m_Producer = std::make_unique<CStoredEventsProducer>();
    QVERIFY(m_Module->registerEventProducer(m_Producer.get()));
}

void TstSyncResume::cleanup()
{
    if (m_Producer)
        m_Module->unregisterEventProducer(m_Producer.get());
    m_Producer.reset();
    CDiskFull::instance()->resetForTests();
    CDBServerState::instance()->resetForTests();
}

void TstSyncResume::failedFeedIsAskedForAgain()
{
    CSynchronizer &queue = m_Module->synchronizer();
    queue.noteKeptRow(7);
    QCOMPARE(queue.keptRowSpaces(), QList<quint32> {7});
    QTRY_COMPARE_WITH_TIMEOUT(m_Producer->feeds, QList<quint32> {7}, cBoundMs);
    // The feed went out: the space is no longer noted.
    QVERIFY(queue.keptRowSpaces().isEmpty());

    // The producer could not read the rows (its database is away): the space is noted again and
    // fed again after the back-off, which grew.
    emit m_Producer->doStoredEventsFeedFailed(7);
    QTRY_COMPARE_WITH_TIMEOUT(queue.keptRowSpaces(), QList<quint32> {7}, cBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_Producer->feeds, (QList<quint32> {7, 7}), cBoundMs);
    QCOMPARE(queue.keptRetryIntervalMsecs(), 2 * int(CSynchronizer::C_KEPT_RETRY_FIRST_MSECS));
    QVERIFY(queue.keptRowSpaces().isEmpty());
}

void TstSyncResume::answeringServerFeedsTheNotedSpacesAtOnce()
{
    CSynchronizer &queue = m_Module->synchronizer();
    queue.noteKeptRow(3);
    queue.noteKeptRow(5);
    // The server was away and answers again: both spaces go out at once, not after the back-off.
    CDBServerState::instance()->noteUnreachable(QStringLiteral("test"), QStringLiteral("gone"));
    CDBServerState::instance()->noteAnswering();
    QCoreApplication::processEvents();
    QCOMPARE(m_Producer->feeds, (QList<quint32> {3, 5}));
    QVERIFY(queue.keptRowSpaces().isEmpty());
    QCOMPARE(queue.keptRetryIntervalMsecs(), int(CSynchronizer::C_KEPT_RETRY_FIRST_MSECS));
    // Rows kept after the answer wait the first step of the back-off again.
    queue.noteKeptRow(3);
    QTRY_COMPARE_WITH_TIMEOUT(m_Producer->feeds, (QList<quint32> {3, 5, 3}), cBoundMs);
    QCOMPARE(queue.keptRetryIntervalMsecs(), int(CSynchronizer::C_KEPT_RETRY_FIRST_MSECS));
}

void TstSyncResume::roomForTheExchangeTakesHeldBackEventsAgain_data()
{
    QTest::addColumn<bool>("toldByAWrite");
    QTest::newRow("a look finds room") << false;
    QTest::newRow("a road that wrote tells") << true;
}

void TstSyncResume::roomForTheExchangeTakesHeldBackEventsAgain()
{
    QFETCH(bool, toldByAWrite);
    CSynchronizer &queue = m_Module->synchronizer();
    // When a write tells, the looks are too rare to find the room first.
    if (toldByAWrite)
        queue.exchangeRoomWatch().setLookSteps(3600000, 3600000);
    // The exchange met the full disk in the space folder: a look finds room as soon as there is
    // as much free as it wanted.
    const qint64 wanted = toldByAWrite ? std::numeric_limits<qint64>::max() / 2 : 1;
    CDiskFull::instance()->report(
        CDiskFull::eExchange, m_Home.path() + QStringLiteral("/.quorvex/.xchgIn/"), wanted);
    queue.noteWaitsForRoom();
    QSignalSpy asked(&queue, &CSynchronizer::doRetryHeldBackEvents);
    if (toldByAWrite) {
        QCoreApplication::processEvents();
        QVERIFY(queue.exchangeRoomWatch().isWatching());
        QCOMPARE(m_Producer->retries, 0);
        // As large as what waited: a smaller write would leave it held.
        CDiskFull::instance()->wrote(CDiskFull::eExchange, wanted);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_Producer->retries, 1, cBoundMs);
    QCOMPARE(asked.count(), 1);
    QVERIFY(!queue.exchangeRoomWatch().isWatching());
}

void TstSyncResume::noRetryWithoutAWaitForRoom()
{
    CSynchronizer &queue = m_Module->synchronizer();
    // Room seen for the exchange while nothing of it waits: nothing is asked for.
    CDiskFull::instance()->report(CDiskFull::eExchange, m_Home.path(), 1);
    CDiskFull::instance()->wrote(CDiskFull::eExchange, 1);
    QCoreApplication::processEvents();
    QVERIFY(!queue.exchangeRoomWatch().isWatching());
    QCOMPARE(m_Producer->retries, 0);
}

void TstSyncResume::sameFailureHeldBack_data()
{
    // The causes the event's row was kept for, one after the other; whether it is held back then,
    // and the Warnings that say so.
    QTest::addColumn<quint32>("eventID");
    QTest::addColumn<QStringList>("causes");
    QTest::addColumn<bool>("heldBack");
    QTest::newRow("the same cause three times running: held back")
        << 90001u << QStringList({"options", "options", "options"}) << true;
    QTest::newRow("twice: fed again") << 90002u << QStringList({"options", "options"}) << false;
    QTest::newRow("another cause between: counted anew")
        << 90003u << QStringList({"options", "options", "parent", "options", "options"}) << false;
    QTest::newRow("held back once, told once")
        << 90004u << QStringList({"options", "options", "options", "options", "options"}) << true;
}

void TstSyncResume::sameFailureHeldBack()
{
    QFETCH(quint32, eventID);
    QFETCH(QStringList, causes);
    QFETCH(bool, heldBack);
    const quint32 spaceID = 9;
    CSynchronizer &queue = m_Module->synchronizer();
    // The module was never started: a delivery starts no worker run, which would take the event
    // itself and outlive the test.
    QVERIFY(!m_Module->isStarted());
    QSignalSpy runs(&queue.threadManagement()->workerThread(), &CBasicThread::threadStarted);
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    bool lastHeldBack = false;
    for (const QString &cause : qAsConst(causes))
        lastHeldBack = queue.noteKeptRowFailure(spaceID, eventID, cause);
    QCOMPARE(lastHeldBack, heldBack);
    QCOMPARE(queue.isEventHeldBack(eventID), heldBack);
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("held back")).size(), heldBack ? 1 : 0);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));

    // A delivery of a held-back row is refused: it is not scanned for ever.
    const auto delivered = [&] {
        queue.onNewEvent(BookkeepingTest::makeEvent(
            C_EVENTTYPE_FILE_MOVED, spaceID, eventID, QStringLiteral("other-device"), 3));
        AEvent *taken = nullptr;
        if (!queue.getNextSynchronizerJobOfSpace(spaceID, &taken))
            return false;
        IGuardedEmit::deleteEvent(taken);
        queue.forgetEventID(eventID);
        return true;
    };
    QCOMPARE(delivered(), !heldBack);
    // The space activated again takes its held-back rows up again.
    queue.activateSpace(spaceID);
    QVERIFY(!queue.isEventHeldBack(eventID));
    QVERIFY(delivered());
    queue.removeEventIDFromList(eventID);
    QCOMPARE(runs.size(), 0);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

QTEST_GUILESS_MAIN(TstSyncResume)
#include "tst_syncresume.moc"
