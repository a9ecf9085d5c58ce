// The synchroniser's event queue on its own, without worker threads: round robin over the
// spaces, the user's own events first, known event ids (refused while queued or worked on and
// for a while after their clean-up, forgotten at once when the queue lets go of an event whose
// row stays), the release of a space's events, and that every queued event is given back.
// Events come in through a guarded link as they do from the producers; "now" is a test clock.
#include "EventsAndMessages/CEventFileModified.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "TestSupport.h"
#include "synchronizer/CSynchronizer.h"

#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const unsigned char cGuiCreated = 6;
const unsigned char cReceived = 1;

// Space of a token: "A3" is event 3 of space A (1), "B1g" a GUI-created event of space B (2).
quint32 spaceOf(const QString &token)
{
    return quint32(token.at(0).unicode() - 'A' + 1);
}

bool isGuiToken(const QString &token)
{
    return token.endsWith(QLatin1Char('g'));
}

} // namespace

class CQueueProducer : public QObject
{
    Q_OBJECT
signals:
    void newEvent(AEvent *event);
};

class TstSyncQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundRobinAndGuiEventsFirst_data();
    void roundRobinAndGuiEventsFirst();
    void emptyQueueAndNullEvents();
    void duplicateIdIsDroppedAndReleased_data();
    void duplicateIdIsDroppedAndReleased();
    void knownIdExpiresAfterCleanUp_data();
    void knownIdExpiresAfterCleanUp();
    void forgottenIdIsAcceptedAtOnce_data();
    void forgottenIdIsAcceptedAtOnce();
    void removeAllJobsOnSpaceWithoutJobs();
    void releasedSpaceEventsAreForgotten_data();
    void releasedSpaceEventsAreForgotten();
    void reinsertGoesToHeadWithoutIdCheck_data();
    void reinsertGoesToHeadWithoutIdCheck();
    void readOnlyAndDeactivatedSets();
    void statusSignalsWithoutWorkers();
    void everyQueuedEventIsReleased_data();
    void everyQueuedEventIsReleased();

private:
    // Hands a new event in through the guarded link; the test keeps no reference.
    void deliver(const QString &token);
    void deliver(quint32 spaceID, quint32 eventID, unsigned char creatorType = cReceived);
    // Takes the next job and checks that the queue handed over its only reference. The event
    // is kept in *held when given, else released; answers its token ("" when nothing came).
    QString take(AEvent **held = nullptr);
    QStringList takeAll();
    quint32 idOf(const QString &token);
    bool isQueued(quint32 eventID);

    TestSupport::TempDir m_Home;
    std::unique_ptr<CQueueProducer> m_Producer;
    std::unique_ptr<CSynchronizer> m_Queue;
    QDateTime m_Now;
    QHash<QString, quint32> m_IDs;
    QHash<quint32, QString> m_Tokens;
    int m_LiveBefore = 0;
};

void TstSyncQueue::initTestCase()
{
    // The event base asks the global data for this device's id: keep it off the real home.
    qputenv("HOME", m_Home.path().toLocal8Bit());
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("this-device"));
}

void TstSyncQueue::init()
{
    m_LiveBefore = IGuardedEmit::liveObjects();
    m_IDs.clear();
    m_Tokens.clear();
    m_Now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    m_Producer = std::make_unique<CQueueProducer>();
    m_Queue = std::make_unique<CSynchronizer>(false);
    m_Queue->setClock([this]() { return m_Now; });
    QVERIFY(!m_Queue->threadManagement());
    QVERIFY(CGuardedHandOver::connect(
        m_Producer.get(), &CQueueProducer::newEvent, m_Queue.get(), &CSynchronizer::onNewEvent));
}

void TstSyncQueue::cleanup()
{
    m_Queue.reset();
    m_Producer.reset();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

quint32 TstSyncQueue::idOf(const QString &token)
{
    auto it = m_IDs.find(token);
    if (it == m_IDs.end()) {
        it = m_IDs.insert(token, quint32(1000 + m_IDs.size()));
        m_Tokens.insert(it.value(), token);
    }
    return it.value();
}

void TstSyncQueue::deliver(const QString &token)
{
    deliver(spaceOf(token), idOf(token), isGuiToken(token) ? cGuiCreated : cReceived);
}

void TstSyncQueue::deliver(quint32 spaceID, quint32 eventID, unsigned char creatorType)
{
    auto *event = new CEventFileModified();
    event->setSpaceID(spaceID);
    event->setEventID(eventID);
    event->setCreatorType(creatorType);
    event->setGlobalCreatorID(QStringLiteral("other-device"));
    CGuardedHandOver::emitShared(m_Producer.get(), &CQueueProducer::newEvent, static_cast<AEvent *>(event));
    IGuardedEmit::deleteEvent(event);
}

QString TstSyncQueue::take(AEvent **held)
{
    AEvent *event = nullptr;
    const bool taken = m_Queue->getNextSynchronizerJob(&event);
    if (!taken || !event) {
        if (taken != (event != nullptr))
            return QStringLiteral("<inconsistent>");
        return QString();
    }
    QString token = m_Tokens.value(event->getEventID(), QStringLiteral("?%1").arg(event->getEventID()));
    if (event->getConnectionCount() != 1)
        token += QStringLiteral("<count %1>").arg(event->getConnectionCount());
    if (spaceOf(token) != event->getSpaceID() && m_Tokens.contains(event->getEventID()))
        token += QStringLiteral("<space %1>").arg(event->getSpaceID());
    if (held)
        *held = event;
    else
        IGuardedEmit::deleteEvent(event);
    return token;
}

QStringList TstSyncQueue::takeAll()
{
    QStringList served;
    for (QString token = take(); !token.isEmpty(); token = take())
        served << token;
    return served;
}

bool TstSyncQueue::isQueued(quint32 eventID)
{
    // Known ids of queued events are refused: a probe delivery that is dropped changes nothing.
    const int before = IGuardedEmit::liveObjects();
    deliver(1, eventID);
    return IGuardedEmit::liveObjects() == before;
}

void TstSyncQueue::roundRobinAndGuiEventsFirst_data()
{
    QTest::addColumn<QStringList>("delivered");
    QTest::addColumn<QStringList>("served");
    const auto list = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    // The index starts at the first space, so the second space is served first.
    QTest::newRow("three spaces, none empties early")
        << list("A1 A2 B1 B2 C1 C2") << list("B1 C1 A1 B2 A2 C2");
    QTest::newRow("emptied space removed, the next one passed over once")
        << list("A1 A2 B1 C1 C2") << list("B1 A1 C1 A2 C2");
    QTest::newRow("one space") << list("C1 C2 C3") << list("C1 C2 C3");
    QTest::newRow("two spaces") << list("A1 B1 A2 B2") << list("B1 A1 B2 A2");
    QTest::newRow("GUI event ahead of received ones") << list("A1 A2 A3g") << list("A3g A1 A2");
    // The user's actions run in the order they were made.
    QTest::newRow("GUI events oldest first") << list("A1 A2g A3 A4g") << list("A2g A4g A1 A3");
    QTest::newRow("three GUI events in their order") << list("A1g A2g A3 A4g") << list("A1g A2g A4g A3");
    QTest::newRow("GUI event opens a space's list") << list("A1g A2 A3") << list("A1g A2 A3");
    QTest::newRow("GUI event stays in its space's turn") << list("A1 B1 B2g") << list("B2g A1 B1");
}

void TstSyncQueue::roundRobinAndGuiEventsFirst()
{
    QFETCH(QStringList, delivered);
    QFETCH(QStringList, served);
    QSet<quint32> spaces;
    for (const QString &token : delivered) {
        deliver(token);
        spaces.insert(spaceOf(token));
    }
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), quint32(spaces.size()));
    QVERIFY(m_Queue->synchronizerJobsExist());
    QCOMPARE(takeAll(), served);
    QVERIFY(!m_Queue->synchronizerJobsExist());
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), 0u);
}

void TstSyncQueue::emptyQueueAndNullEvents()
{
    AEvent *event = reinterpret_cast<AEvent *>(quintptr(0x10));
    QVERIFY(!m_Queue->getNextSynchronizerJob(&event));
    QVERIFY(!event);
    QVERIFY(!m_Queue->getNextSynchronizerJob(nullptr));
    m_Queue->onNewEvent(nullptr);
    m_Queue->onReinsertSynchronizerJob(nullptr);
    QVERIFY(!m_Queue->synchronizerJobsExist());
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), 0u);
}

void TstSyncQueue::duplicateIdIsDroppedAndReleased_data()
{
    QTest::addColumn<bool>("taken");
    QTest::addColumn<quint32>("secondSpace");
    QTest::newRow("while queued") << false << 1u;
    QTest::newRow("while queued, other space") << false << 2u;
    QTest::newRow("while worked on") << true << 1u;
}

// An id is refused while its event is queued or being worked on, whatever space the second
// delivery names; the refused event is released at once.
void TstSyncQueue::duplicateIdIsDroppedAndReleased()
{
    QFETCH(bool, taken);
    QFETCH(quint32, secondSpace);
    deliver(QStringLiteral("A1"));
    AEvent *held = nullptr;
    if (taken)
        QCOMPARE(take(&held), QStringLiteral("A1"));
    const int live = IGuardedEmit::liveObjects();
    deliver(secondSpace, idOf(QStringLiteral("A1")), cGuiCreated);
    QCOMPARE(IGuardedEmit::liveObjects(), live);
    QVERIFY(m_Queue->isEventIDKnown(idOf(QStringLiteral("A1"))));
    QCOMPARE(takeAll(), taken ? QStringList() : QStringList {QStringLiteral("A1")});
    IGuardedEmit::deleteEvent(held);
}

void TstSyncQueue::knownIdExpiresAfterCleanUp_data()
{
    QTest::addColumn<QList<int>>("cleanUps");
    QTest::addColumn<int>("deliveredAt");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("at once") << QList<int> {0} << 0 << false;
    QTest::newRow("299 s later") << QList<int> {0} << 299 << false;
    QTest::newRow("300 s later") << QList<int> {0} << 300 << false;
    QTest::newRow("301 s later") << QList<int> {0} << 301 << true;
    QTest::newRow("an hour later") << QList<int> {0} << 3600 << true;
    QTest::newRow("cleaned up again, first time up") << QList<int> {0, 100} << 301 << false;
    QTest::newRow("cleaned up again, second time up") << QList<int> {0, 100} << 401 << true;
}

// After its row was cleaned up an id stays known for 300 s, counted from the last clean-up.
void TstSyncQueue::knownIdExpiresAfterCleanUp()
{
    QFETCH(QList<int>, cleanUps);
    QFETCH(int, deliveredAt);
    QFETCH(bool, accepted);
    const QDateTime start = m_Now;
    const quint32 id = idOf(QStringLiteral("A1"));
    deliver(QStringLiteral("A1"));
    QCOMPARE(take(), QStringLiteral("A1"));
    for (int at : cleanUps) {
        m_Now = start.addSecs(at);
        m_Queue->removeEventIDFromList(id);
        QVERIFY(m_Queue->isEventIDKnown(id));
    }
    m_Now = start.addSecs(deliveredAt);
    QCOMPARE(m_Queue->isEventIDKnown(id), !accepted);
    const int live = IGuardedEmit::liveObjects();
    deliver(QStringLiteral("A1"));
    QCOMPARE(IGuardedEmit::liveObjects(), live + (accepted ? 1 : 0));
    QCOMPARE(m_Queue->synchronizerJobsExist(), accepted);
    if (!accepted)
        return;
    // Accepted again, the id is known for as long as its event is queued, however long that is.
    m_Now = m_Now.addSecs(10 * 3600);
    QVERIFY(m_Queue->isEventIDKnown(id));
    QVERIFY(isQueued(id));
    QCOMPARE(takeAll(), QStringList {QStringLiteral("A1")});
}

void TstSyncQueue::forgottenIdIsAcceptedAtOnce_data()
{
    QTest::addColumn<bool>("cleanedUp");
    QTest::newRow("let go, row stays") << false;
    QTest::newRow("cleaned up, then let go") << true;
}

// The queue let go of an event whose row stays (delayed, skipped, waiting for its blob): the
// next delivery of the same id in this run is applied at once, and a clean-up time set before
// does not forget the new delivery while it is queued.
void TstSyncQueue::forgottenIdIsAcceptedAtOnce()
{
    QFETCH(bool, cleanedUp);
    const quint32 id = idOf(QStringLiteral("A1"));
    deliver(QStringLiteral("A1"));
    QCOMPARE(take(), QStringLiteral("A1"));
    if (cleanedUp)
        m_Queue->removeEventIDFromList(id);
    m_Queue->forgetEventID(id);
    QVERIFY(!m_Queue->isEventIDKnown(id));
    deliver(QStringLiteral("A1"));
    QVERIFY(m_Queue->isEventIDKnown(id));
    m_Now = m_Now.addSecs(3600);
    QVERIFY(m_Queue->isEventIDKnown(id));
    QVERIFY(isQueued(id));
    QCOMPARE(takeAll(), QStringList {QStringLiteral("A1")});
    // Forgetting an id nobody knows changes nothing.
    m_Queue->forgetEventID(4242);
    QVERIFY(!m_Queue->isEventIDKnown(4242));
}

void TstSyncQueue::removeAllJobsOnSpaceWithoutJobs()
{
    for (const char *token : {"A1", "B1", "C1", "A2", "C2"})
        deliver(QString::fromLatin1(token));
    QCOMPARE(take(), QStringLiteral("B1"));
    const int live = IGuardedEmit::liveObjects();
    QVERIFY(m_Queue->removeAllJobs(2));
    QVERIFY(m_Queue->removeAllJobs(9));
    QCOMPARE(IGuardedEmit::liveObjects(), live);
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), 2u);
    for (const char *token : {"A1", "B1", "C1", "A2", "C2"})
        QVERIFY(m_Queue->isEventIDKnown(idOf(QString::fromLatin1(token))));
    // The turn is unchanged: B went out of the order, so C is passed over once.
    QCOMPARE(takeAll(), QString::fromLatin1("A1 C1 A2 C2").split(QLatin1Char(' ')));
}

void TstSyncQueue::releasedSpaceEventsAreForgotten_data()
{
    QTest::addColumn<bool>("deactivate");
    QTest::newRow("removeAllJobs") << false;
    QTest::newRow("deactivateSpace") << true;
}

// The released events' rows stay, so their ids are forgotten and a later delivery is queued;
// the other spaces keep their events and ids. A deactivated space still queues later events
// (the worker puts them aside) until it is activated.
void TstSyncQueue::releasedSpaceEventsAreForgotten()
{
    QFETCH(bool, deactivate);
    for (const char *token : {"A1", "B1", "A2g", "B2", "A3"})
        deliver(QString::fromLatin1(token));
    AEvent *held = nullptr;
    QCOMPARE(take(&held), QStringLiteral("B1"));
    const int live = IGuardedEmit::liveObjects();
    if (deactivate)
        m_Queue->deactivateSpace(2);
    else
        QVERIFY(m_Queue->removeAllJobs(2));
    QCOMPARE(IGuardedEmit::liveObjects(), live - 1);
    QCOMPARE(m_Queue->isSpaceDeactivated(2), deactivate);
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), 1u);
    QVERIFY(!m_Queue->isEventIDKnown(idOf(QStringLiteral("B2"))));
    // The event being worked on is no queued event of the space: its id stays known.
    QVERIFY(m_Queue->isEventIDKnown(idOf(QStringLiteral("B1"))));
    for (const char *token : {"A1", "A2g", "A3"})
        QVERIFY(m_Queue->isEventIDKnown(idOf(QString::fromLatin1(token))));
    IGuardedEmit::deleteEvent(held);

    deliver(QStringLiteral("B2"));
    QCOMPARE(IGuardedEmit::liveObjects(), live - 1);
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), 2u);
    QCOMPARE(takeAll(), QString::fromLatin1("A2g B2 A1 A3").split(QLatin1Char(' ')));
    m_Queue->activateSpace(2);
    QVERIFY(!m_Queue->isSpaceDeactivated(2));
}

void TstSyncQueue::reinsertGoesToHeadWithoutIdCheck_data()
{
    QTest::addColumn<QStringList>("delivered");
    QTest::addColumn<QStringList>("served");
    QTest::newRow("space still has events")
        << QStringList {"B1", "B2", "B3g"} << QStringList {"B3g", "B1", "B2"};
    QTest::newRow("space list gone") << QStringList {"B3g"} << QStringList {"B3g"};
    QTest::newRow("other spaces queued")
        << QStringList {"A1", "B3g", "C1"} << QStringList {"B3g", "C1", "A1"};
}

// The worker could not lock the space: the event goes back to the head of its space's list
// although its id is known, and its space takes its usual turn.
void TstSyncQueue::reinsertGoesToHeadWithoutIdCheck()
{
    QFETCH(QStringList, delivered);
    QFETCH(QStringList, served);
    for (const QString &token : delivered)
        deliver(token);
    AEvent *held = nullptr;
    QCOMPARE(take(&held), QStringLiteral("B3g"));
    QVERIFY(m_Queue->isEventIDKnown(idOf(QStringLiteral("B3g"))));
    const int live = IGuardedEmit::liveObjects();
    m_Queue->onReinsertSynchronizerJob(held);
    QCOMPARE(IGuardedEmit::liveObjects(), live);
    QCOMPARE(takeAll(), served);
}

void TstSyncQueue::readOnlyAndDeactivatedSets()
{
    QVERIFY(!m_Queue->isReadOnlySpace(1));
    m_Queue->addReadOnlySpace(1);
    m_Queue->addReadOnlySpace(1);
    QVERIFY(m_Queue->isReadOnlySpace(1));
    QVERIFY(!m_Queue->isReadOnlySpace(2));
    QVERIFY(!m_Queue->isSpaceDeactivated(1));

    m_Queue->deactivateSpace(3);
    QVERIFY(m_Queue->isSpaceDeactivated(3));
    QVERIFY(!m_Queue->isReadOnlySpace(3));

    // The queue itself consults neither set: events of such spaces are queued as any other.
    deliver(QStringLiteral("A1"));
    deliver(QStringLiteral("C1"));
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), 2u);

    m_Queue->removeReadOnlySpace(1);
    m_Queue->removeReadOnlySpace(1);
    QVERIFY(!m_Queue->isReadOnlySpace(1));
    m_Queue->activateSpace(3);
    m_Queue->activateSpace(3);
    QVERIFY(!m_Queue->isSpaceDeactivated(3));
    QCOMPARE(takeAll(), QString::fromLatin1("C1 A1").split(QLatin1Char(' ')));
}

void TstSyncQueue::statusSignalsWithoutWorkers()
{
    const quint32 type = quint32(IStatusInfoProducer::moduleToInt(CModuleTypes::eSynchronizer));
    QCOMPARE(type, 16u);
    QSignalSpy startingUp(m_Queue.get(), &CSynchronizer::startingUp);
    QSignalSpy started(m_Queue.get(), &CSynchronizer::started);
    QSignalSpy busy(m_Queue.get(), &CSynchronizer::busy);
    QSignalSpy ready(m_Queue.get(), &CSynchronizer::ready);
    QSignalSpy shuttingDown(m_Queue.get(), &CSynchronizer::shuttingDown);
    QSignalSpy shutDown(m_Queue.get(), QOverload<quint32, quint32>::of(&CSynchronizer::shutDown));
    m_Queue->startUp();
    m_Queue->emitBusy(4);
    m_Queue->emitReady(4);
    m_Queue->shutDown();
    const QList<QVariant> module {type, 0u};
    const QList<QVariant> space {type, 4u};
    QCOMPARE(startingUp.count(), 1);
    QCOMPARE(startingUp.first(), module);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first(), module);
    QCOMPARE(busy.count(), 1);
    QCOMPARE(busy.first(), space);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.first(), space);
    QCOMPARE(shuttingDown.count(), 1);
    QCOMPARE(shuttingDown.first(), module);
    QCOMPARE(shutDown.count(), 1);
    QCOMPARE(shutDown.first(), module);
    // Without workers there is nobody to connect consumers to.
    QVERIFY(!m_Queue->registerEventConsumer(nullptr));
}

void TstSyncQueue::everyQueuedEventIsReleased_data()
{
    QTest::addColumn<bool>("byDestructor");
    QTest::newRow("finalize") << false;
    QTest::newRow("destructor") << true;
}

void TstSyncQueue::everyQueuedEventIsReleased()
{
    QFETCH(bool, byDestructor);
    for (const char *token : {"A1", "B1", "A2g", "C1", "B2", "C2g", "C3"})
        deliver(QString::fromLatin1(token));
    AEvent *held = nullptr;
    QCOMPARE(take(&held), QStringLiteral("B1"));
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore + 7);
    if (byDestructor) {
        m_Queue.reset();
    } else {
        m_Queue->finalize();
        QVERIFY(!m_Queue->synchronizerJobsExist());
        QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), 0u);
        QCOMPARE(take(), QString());
    }
    // Only the event taken by the "worker" is left, and it is the taker's to release.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore + 1);
    QCOMPARE(held->getConnectionCount(), 1);
    IGuardedEmit::deleteEvent(held);
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

QTEST_GUILESS_MAIN(TstSyncQueue)
#include "tst_syncqueue.moc"
