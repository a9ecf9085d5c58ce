// The reader-writer main's routing of events by class, the re-feed of stored incoming events, the
// retry of held-back ones over several spaces (its period leaving a space folder whose exchange
// waits for room to the room watch), joining a space and the requests that become jobs.
// The main runs in the test's thread without its components, on a database of its own.
#include "DBAPITestSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileUndeleted.h"
#include "EventsAndMessages/CEventUserMarker.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CEventsFile.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "ServerOutage.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBEventInEntry.h"
#include "dbapi/CDBServerState.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/CDiskFull.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <memory>

namespace {

// Takes what the main sends and releases it, as a real receiver does.
class CEventSink : public QObject
{
    Q_OBJECT

public:
    struct SGot
    {
        QString signal;
        int classID;
        quint32 spaceID;
        quint32 eventID;
        QString globalID;
    };
    QList<SGot> m_Got;

public slots:
    void onEvent(AEvent *event) { take(QStringLiteral("event"), event); }
    void onUserEvent(AEvent *event) { take(QStringLiteral("user"), event); }
    void onInternal(AEvent *event) { take(QStringLiteral("internal"), event); }
    void onHistory(AEvent *event) { take(QStringLiteral("history"), event); }

private:
    void take(const QString &signal, AEvent *event)
    {
        QString globalID;
        if (event->getClassTypeID() == 59)
            globalID = static_cast<CEventDownloadFinished *>(event)->getGlobalID();
        if (event->getClassTypeID() == 16)
            globalID = static_cast<CEventUserMarker *>(event)->markerGlobalID;
        m_Got.append({signal, event->getClassTypeID(), event->getSpaceID(), event->getEventID(), globalID});
        IGuardedEmit::deleteEvent(event);
    }
};

QByteArray bytesOf(ISerializable *object)
{
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(object, bytes);
    return bytes;
}

} // namespace

class TstReaderWriterRouting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void routesByClass_data();
    void routesByClass();
    void localEventsWaitForReadiness();
    void refeedsStoredEvents_data();
    void refeedsStoredEvents();
    void refeedsOnceThroughALostAnswer_data();
    void refeedsOnceThroughALostAnswer();
    void unreadableRowHoldsNothingUp();
    void retriesHeldBackEventsOfEverySpace_data();
    void retriesHeldBackEventsOfEverySpace();
    void heldBackEventsRetriedWhileRunning();
    void periodLeavesAFullSpaceFolderToTheRoomWatch();
    void roomOnOneFileSystemTakesUpOnlyItsFolders();
    void blobExchangeBecomesDownloadFinished();
    void blobExchangeReplacedOnceWithoutServer_data();
    void blobExchangeReplacedOnceWithoutServer();
    void blobExchangeReplacedOnlyWhereItsRowGoes_data();
    void blobExchangeReplacedOnlyWhereItsRowGoes();
    void ownActionWaitingForContentStaysItself();
    void otherBlobExchangeStaysWaiting();
    void joiningStoresAndPassesTheMarker();
    void reDownloadRequests_data();
    void reDownloadRequests();
    void publicUpload_data();
    void publicUpload();
    void publicDelete_data();
    void publicDelete();
    void finalDeletePassedOn();

private:
    // Stores an incoming row; returns its id.
    unsigned int storeEventIn(unsigned int spaceID, const QByteArray &bytes, unsigned int status);
    unsigned int storeEvent(int classID, unsigned int spaceID, unsigned int status);
    // A version's event of space 5 (another device's) stored as waiting for its blob (status 5).
    unsigned int storeWaitingVersion(const QString &globalVersionID);
    QStringList eventRows() const;

    std::unique_ptr<DBAPITest::CFixture> m_Db;
    std::unique_ptr<CReaderWriterMain> m_Main;
    std::unique_ptr<CEventSink> m_Sink;
    int m_Live = 0;
    TestSupport::TempDir m_Dir;
};

void TstReaderWriterRouting::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    m_Db = std::make_unique<DBAPITest::CFixture>("rwrouting");
    QVERIFY(m_Db->isValid());
    QV2GlobalData()->setLocalUserName(QStringLiteral("routing"));
}

void TstReaderWriterRouting::cleanupTestCase()
{
    m_Db.reset();
}

void TstReaderWriterRouting::init()
{
    QVERIFY(m_Db->clear());
    m_Live = IGuardedEmit::liveObjects();
    m_Main = std::make_unique<CReaderWriterMain>(m_Db->dataBaseName());
    m_Sink = std::make_unique<CEventSink>();
    CReaderWriterMain *main = m_Main.get();
    CEventSink *sink = m_Sink.get();
    QVERIFY(CGuardedHandOver::connect(main, &CReaderWriterMain::newEvent, sink, &CEventSink::onEvent));
    QVERIFY(
        CGuardedHandOver::connect(main, &CReaderWriterMain::newUserEvent, sink, &CEventSink::onUserEvent));
    QVERIFY(
        CGuardedHandOver::connect(main, &CReaderWriterMain::internalEvent, sink, &CEventSink::onInternal));
    QVERIFY(CGuardedHandOver::connect(
        main, &CReaderWriterMain::doNewEventForHistory, sink, &CEventSink::onHistory));
}

void TstReaderWriterRouting::cleanup()
{
    m_Main.reset();
    m_Sink.reset();
    // Every event handed through the main was released.
    QCOMPARE(IGuardedEmit::liveObjects(), m_Live);
}

unsigned int TstReaderWriterRouting::storeEventIn(
    unsigned int spaceID, const QByteArray &bytes, unsigned int status)
{
    unsigned int id = 0;
    if (!m_Db->api().insertEventIn(spaceID, bytes, id, 0, QByteArray("creator"), status))
        return 0;
    return id;
}

unsigned int TstReaderWriterRouting::storeEvent(int classID, unsigned int spaceID, unsigned int status)
{
    ISerializable *object = ASerializeFactory::createClassInstance(quint8(classID));
    if (auto *file = dynamic_cast<CEventsFile *>(object))
        file->setGlobalID(QStringLiteral("G%1").arg(classID));
    const unsigned int id = storeEventIn(spaceID, bytesOf(object), status);
    ASerializeFactory::discard(object);
    return id;
}

unsigned int TstReaderWriterRouting::storeWaitingVersion(const QString &globalVersionID)
{
    auto *waiting = new CEventVersionCreated();
    waiting->setGlobalID(globalVersionID);
    waiting->setGlobalCreatorID(QStringLiteral("device-1"));
    const unsigned int row = storeEventIn(5, bytesOf(waiting), 5);
    IGuardedEmit::deleteEvent(waiting);
    return row;
}

QStringList TstReaderWriterRouting::eventRows() const
{
    return m_Db->rows(QStringLiteral("SELECT ID, SpaceID, EventStatus FROM tbl_eventin ORDER BY ID"));
}

void TstReaderWriterRouting::routesByClass_data()
{
    QTest::addColumn<int>("classID");
    QTest::addColumn<QString>("route");
    const QList<int> toSync {
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 20, 21, 22, 23, 24, 25, 26, 59, 62, 69, 76};
    const QList<int> toCore {13, 14, 15, 17, 18, 64, 66, 72};
    for (const unsigned char id : ASerializeFactory::registeredClassTypes()) {
        ISerializable *object = ASerializeFactory::createClassInstance(id);
        const bool isEvent = dynamic_cast<AEvent *>(object) != nullptr;
        ASerializeFactory::discard(object);
        if (!isEvent)
            continue;
        const QString route = toSync.contains(id) ? QStringLiteral("event")
            : toCore.contains(id)                 ? QStringLiteral("user")
                                                  : QString();
        QTest::addRow("class %d", int(id)) << int(id) << route;
    }
}

void TstReaderWriterRouting::routesByClass()
{
    QFETCH(int, classID);
    QFETCH(QString, route);
    const CReaderWriterMain::ERoute expected = route == QLatin1String("event")
        ? CReaderWriterMain::eRouteSynchroniser
        : route == QLatin1String("user") ? CReaderWriterMain::eRouteCore
                                         : CReaderWriterMain::eRouteNone;
    QCOMPARE(CReaderWriterMain::routeForClass(quint32(classID)), expected);
    TestSupport::LogCapture log;
    auto *event = dynamic_cast<AEvent *>(ASerializeFactory::createClassInstance(quint8(classID)));
    QVERIFY(event);
    event->setSpaceID(9);
    m_Main->onLoadedNewEvent(event);
    if (route.isEmpty()) {
        QVERIFY(m_Sink->m_Got.isEmpty());
        QVERIFY(log.contains(QStringLiteral("unknown eventtype:")));
        return;
    }
    QCOMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(m_Sink->m_Got.at(0).signal, route);
    QCOMPARE(m_Sink->m_Got.at(0).classID, classID);
    QCOMPARE(m_Sink->m_Got.at(0).spaceID, 9u);
}

void TstReaderWriterRouting::localEventsWaitForReadiness()
{
    TestSupport::LogCapture log;
    auto *event = dynamic_cast<AEvent *>(ASerializeFactory::createClassInstance(1));
    m_Main->onNewEvent(event);
    QVERIFY(m_Sink->m_Got.isEmpty());
    QVERIFY(log.contains(QStringLiteral("RW not ready 0")));
    // A history copy goes to the supervisor whatever the state.
    m_Main->onNewEventForHistory(dynamic_cast<AEvent *>(ASerializeFactory::createClassInstance(60)));
    QCOMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(m_Sink->m_Got.at(0).signal, QStringLiteral("history"));
}

void TstReaderWriterRouting::refeedsStoredEvents_data()
{
    QTest::addColumn<quint32>("space");
    QTest::addColumn<QList<int>>("routedSpaces");
    QTest::newRow("all spaces") << 0u << QList<int> {7, 8, 7};
    QTest::newRow("space 7") << 7u << QList<int> {7, 7};
    QTest::newRow("space 8") << 8u << QList<int> {8};
}

void TstReaderWriterRouting::refeedsStoredEvents()
{
    QFETCH(quint32, space);
    QFETCH(QList<int>, routedSpaces);
    const unsigned int a = storeEvent(1, 7, 1);
    storeEvent(13, 8, 2);
    const unsigned int nullRow = storeEventIn(7, bytesOf(nullptr), 1);
    storeEvent(20, 7, 1);
    // Held back: not fed again here.
    storeEvent(3, 7, 6);
    QVERIFY(a && nullRow);
    m_Main->onProcceedOldEventIns(space);
    QList<int> spaces;
    for (const CEventSink::SGot &got : qAsConst(m_Sink->m_Got))
        spaces << int(got.spaceID);
    QCOMPARE(spaces, routedSpaces);
    QCOMPARE(m_Sink->m_Got.first().eventID, space == 8 ? a + 1 : a);
    // The null row of space 7 is gone when space 7 was read; the others stay.
    const bool nullRead = space != 8;
    QCOMPARE(m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE ID = %1").arg(nullRow)),
        qlonglong(nullRead ? 0 : 1));
    QCOMPARE(m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), qlonglong(nullRead ? 4 : 5));
}

// The answer of a statement of the feed is lost: the read, or the delete of a stored null row (a
// write of its own, its commit's answer or the delete itself). The feed goes on: every stored event
// is routed once, the null row is gone once, and nothing is told as failed.
void TstReaderWriterRouting::refeedsOnceThroughALostAnswer_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("the read's answer lost") << "SELECT";
    QTest::newRow("the null row's delete, its commit's answer lost") << "COMMIT";
    QTest::newRow("the null row's delete, its answer lost") << "DELETE FROM tbl_eventin";
}

void TstReaderWriterRouting::refeedsOnceThroughALostAnswer()
{
    QFETCH(QString, statement);
    const unsigned int a = storeEvent(1, 7, 1);
    storeEvent(13, 8, 2);
    const unsigned int nullRow = storeEventIn(7, bytesOf(nullptr), 1);
    storeEvent(20, 7, 1);
    QVERIFY(a && nullRow);
    CDBConnection &connection = m_Main->dataBase()->dbConnection();
    int lost = 0;
    connection.setLostAnswerHook([&](const QString &text, int) {
        if (lost > 0 || !text.startsWith(statement))
            return QSqlError();
        ++lost;
        return QSqlError(QStringLiteral("injected"), QStringLiteral("answer lost"), QSqlError::StatementError,
            QStringLiteral("2013"));
    });
    QSignalSpy failed(m_Main.get(), &CReaderWriterMain::doStoredEventsFeedFailed);
    TestSupport::LogCapture log;
    m_Main->onProcceedOldEventIns(0);
    connection.setLostAnswerHook({});
    QCOMPARE(lost, 1);
    QCOMPARE(failed.count(), 0);
    QList<int> spaces;
    QList<quint32> ids;
    for (const CEventSink::SGot &got : qAsConst(m_Sink->m_Got)) {
        spaces << int(got.spaceID);
        ids << got.eventID;
    }
    QCOMPARE(spaces, (QList<int> {7, 8, 7}));
    QCOMPARE(ids, (QList<quint32> {a, a + 1, nullRow + 1}));
    QCOMPARE(m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE ID = %1").arg(nullRow)),
        qlonglong(0));
    QCOMPARE(m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), qlonglong(3));
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

void TstReaderWriterRouting::unreadableRowHoldsNothingUp()
{
    TestSupport::LogCapture log;
    storeEvent(1, 7, 1);
    const unsigned int bad = storeEventIn(7, QByteArray("\x00\x00\x00\x07garbage", 11), 1);
    storeEvent(2, 7, 1);
    m_Main->onProcceedOldEventIns(0);
    QCOMPARE(m_Sink->m_Got.size(), 2);
    QCOMPARE(m_Sink->m_Got.at(1).classID, 2);
    QVERIFY(log.contains(QStringLiteral("cannot be read")));
    // The unreadable row is refused, not deleted.
    QCOMPARE(
        m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE ID = %1").arg(bad)), qlonglong(1));
}

void TstReaderWriterRouting::retriesHeldBackEventsOfEverySpace_data()
{
    QTest::addColumn<unsigned int>("status");
    QTest::newRow("skipped") << 7u;
    QTest::newRow("delayed") << 6u;
}

void TstReaderWriterRouting::retriesHeldBackEventsOfEverySpace()
{
    QFETCH(unsigned int, status);
    const unsigned int space3 = m_Db->addSpace(QStringLiteral("three"), "S3");
    const unsigned int space4 = m_Db->addSpace(QStringLiteral("four"), "S4");
    QVERIFY(space3 && space4);
    QVERIFY(m_Db->exec(QStringLiteral("UPDATE tbl_space SET SpaceError = 5")));
    // The oldest row is space 4's.
    storeEvent(1, space4, status);
    storeEvent(2, space3, status);
    storeEvent(8, space4, status);
    storeEvent(3, space3, 1);
    QSignalSpy activated(m_Main.get(), &CReaderWriterMain::doActivateDelayedSyncSpace);
    m_Main->onRetryExchanges();
    QCOMPARE(activated.count(), 2);
    QCOMPARE(activated.at(0).at(0).toUInt(), space4);
    QCOMPARE(activated.at(1).at(0).toUInt(), space3);
    QCOMPARE(m_Sink->m_Got.size(), 3);
    QCOMPARE(
        m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE EventStatus <> 1")), qlonglong(0));
    QCOMPARE(
        m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE SpaceError <> 0")), qlonglong(0));
}

// A space's delayed events are taken up again while the engine runs, not only at its next start.
void TstReaderWriterRouting::heldBackEventsRetriedWhileRunning()
{
    const unsigned int space = m_Db->addSpace(QStringLiteral("later"), "SL");
    QVERIFY(space);
    QSignalSpy activated(m_Main.get(), &CReaderWriterMain::doActivateDelayedSyncSpace);
    m_Main->setHeldBackRetryInterval(20);
    m_Main->startHeldBackRetry();
    // Held back after the engine started: only the period can bring it back.
    storeEvent(1, space, 6);
    QTRY_COMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toUInt(), space);
    QCOMPARE(
        m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE EventStatus = 1")), qlonglong(1));
}

// While the exchange into a space folder waits for room, each period would only meet the full disk
// again, per held event: the period leaves the events of every space folder on that file system to
// the room watch, and takes up those of a space folder elsewhere.
void TstReaderWriterRouting::periodLeavesAFullSpaceFolderToTheRoomWatch()
{
    const QString fullRoot = m_Dir.path() + QStringLiteral("/full/space/");
    const QString otherRoot = m_Dir.path() + QStringLiteral("/other/space/");
    QVERIFY(QDir().mkpath(otherRoot));
    TestSupport::SmallDisk disk(m_Dir.path() + QStringLiteral("/full"), 4 * 1024 * 1024);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    QVERIFY(QDir().mkpath(fullRoot + QStringLiteral(".quorvex/.xchgIn")));
    const unsigned int full = m_Db->addSpace(QStringLiteral("full"), "SFULL", fullRoot);
    const unsigned int other = m_Db->addSpace(QStringLiteral("other"), "SOTHER", otherRoot);
    QVERIFY(full && other);
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Db->dataBaseName());
    CSpaceController spaces;
    spaces.onInitModel();
    QString known;
    QVERIFY(CExternalSpaceController::instance()->getSpacePathForSpace(full, known));

    // A delayed event and one waiting for its content, in each space.
    storeEvent(1, full, 6);
    storeEvent(5, full, 5);
    storeEvent(1, other, 6);
    const QString fullRows
        = QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1 AND EventStatus "
                         "IN (5, 6)")
              .arg(full);
    CDiskFull::instance()->resetForTests();
    CDiskFull::instance()->report(CDiskFull::eExchange, fullRoot + QStringLiteral(".quorvex/.xchgIn/"), 1);

    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    m_Main->setHeldBackRetryInterval(20);
    m_Main->startHeldBackRetry();
    // The other space's event goes on at the first period (the full one's would go with it in the
    // same pass), and period after period the full one's wait.
    QTRY_VERIFY(!m_Sink->m_Got.isEmpty());
    QCOMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(m_Sink->m_Got.first().spaceID, other);
    QTRY_VERIFY(log.lines().filter(QStringLiteral("wait for room, not for the period")).size() >= 3);
    QCOMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(m_Db->count(fullRows), qlonglong(2));

    // Room again: the room watch's retry takes them up.
    m_Main->setHeldBackRetryInterval(3600000);
    CDiskFull::instance()->wrote(CDiskFull::eExchange, 1);
    m_Main->onRetryExchanges();
    QCOMPARE(m_Sink->m_Got.size(), 3);
    QCOMPARE(m_Db->count(fullRows), qlonglong(0));
    CDiskFull::instance()->resetForTests();
    spaces.finalize();
}

// Two space folders on two full file systems: room seen on one takes up the held events of its
// folder alone (the room watch's retry), a file written there ends nothing of the other, whose
// events wait on, period after period, until room is seen there too.
void TstReaderWriterRouting::roomOnOneFileSystemTakesUpOnlyItsFolders()
{
    const QString firstRoot = m_Dir.path() + QStringLiteral("/apart1/space/");
    const QString secondRoot = m_Dir.path() + QStringLiteral("/apart2/space/");
    TestSupport::SmallDisk firstDisk(m_Dir.path() + QStringLiteral("/apart1"), 4 * 1024 * 1024);
    if (!firstDisk.isValid())
        QSKIP(qPrintable(firstDisk.skipReason()));
    TestSupport::SmallDisk secondDisk(m_Dir.path() + QStringLiteral("/apart2"), 4 * 1024 * 1024);
    QVERIFY(secondDisk.isValid());
    QVERIFY(QDir().mkpath(firstRoot + QStringLiteral(".quorvex/.xchgIn")));
    QVERIFY(QDir().mkpath(secondRoot + QStringLiteral(".quorvex/.xchgIn")));
    const unsigned int first = m_Db->addSpace(QStringLiteral("apart1"), "SAPART1", firstRoot);
    const unsigned int second = m_Db->addSpace(QStringLiteral("apart2"), "SAPART2", secondRoot);
    QVERIFY(first && second);
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Db->dataBaseName());
    CSpaceController spaces;
    spaces.onInitModel();
    quint64 firstDevice = 0, secondDevice = 0;
    QVERIFY(CDiskFull::fileSystemOf(firstRoot, firstDevice));
    QVERIFY(CDiskFull::fileSystemOf(secondRoot, secondDevice));
    QVERIFY(firstDevice != secondDevice);

    storeEvent(1, first, 6);
    storeEvent(5, first, 5);
    storeEvent(1, second, 6);
    const QString firstRows
        = QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1 AND EventStatus IN (5, 6)")
              .arg(first);
    CDiskFull *disk = CDiskFull::instance();
    disk->resetForTests();
    disk->report(CDiskFull::eExchange, firstRoot + QStringLiteral(".quorvex/.xchgIn/"), 1);
    disk->report(CDiskFull::eExchange, secondRoot + QStringLiteral(".quorvex/.xchgIn/"), 1);
    // Neither has room: a retry takes up nothing.
    m_Main->onRetryExchanges();
    QCOMPARE(m_Sink->m_Got.size(), 0);

    // The room watch saw room where the second lies: its retry takes up the second's event only.
    disk->noteLooked(CDiskFull::eExchange, secondDevice, true);
    m_Main->onRetryExchanges();
    QCOMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(m_Sink->m_Got.first().spaceID, second);
    QCOMPARE(m_Db->count(firstRows), qlonglong(2));
    // The second's file is written: the first's folder still waits, also for the period.
    disk->wrote(CDiskFull::eExchange, 1, secondRoot + QStringLiteral("file"));
    QVERIFY(disk->isFull(CDiskFull::eExchange, firstRoot));
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    m_Main->setHeldBackRetryInterval(20);
    m_Main->startHeldBackRetry();
    QTRY_VERIFY(log.lines().filter(QStringLiteral("wait for room, not for the period")).size() >= 3);
    m_Main->setHeldBackRetryInterval(3600000);
    QCOMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(m_Db->count(firstRows), qlonglong(2));

    // Room seen where the first lies: its events go on.
    disk->noteLooked(CDiskFull::eExchange, firstDevice, true);
    m_Main->onRetryExchanges();
    QCOMPARE(m_Sink->m_Got.size(), 3);
    QCOMPARE(m_Db->count(firstRows), qlonglong(0));
    disk->resetForTests();
    spaces.finalize();
}

void TstReaderWriterRouting::blobExchangeBecomesDownloadFinished()
{
    const unsigned int row = storeWaitingVersion(QStringLiteral("VER1"));
    QVERIFY(row);
    QSignalSpy started(m_Main.get(), &CReaderWriterMain::doEventInStarted);
    QSignalSpy activated(m_Main.get(), &CReaderWriterMain::doActivateDelayedSyncSpace);
    m_Main->onRetryExchanges();
    QCOMPARE(activated.count(), 1);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toUInt(), 59u);
    const QStringList rows = eventRows();
    QCOMPARE(rows.size(), 1);
    const QStringList fields = rows.first().split(QLatin1Char('|'));
    QVERIFY(fields.at(0).toUInt() != row);
    QCOMPARE(fields.at(2), QStringLiteral("1"));
    QCOMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(m_Sink->m_Got.at(0).signal, QStringLiteral("event"));
    QCOMPARE(m_Sink->m_Got.at(0).classID, 59);
    QCOMPARE(m_Sink->m_Got.at(0).globalID, QStringLiteral("VER1"));
    QCOMPARE(m_Sink->m_Got.at(0).eventID, fields.at(0).toUInt());
    // The stored replacement is the same event.
    QList<CDBEventInEntry> stored;
    QVERIFY(m_Db->api().getAllEventsInList(stored));
    ISerializable *object = ASerializeFactory().readFromByteArray(stored.first().getEvent());
    auto *finished = dynamic_cast<CEventDownloadFinished *>(object);
    QVERIFY(finished);
    QCOMPARE(finished->getGlobalID(), QStringLiteral("VER1"));
    QCOMPARE(finished->getGlobalCreatorID(), QStringLiteral("device-1"));
    ASerializeFactory::discard(object);
}

// The waiting row's replacement whose commit answer is lost while no server answers: it is known
// once the server answers again, the space's stored events are fed again then, and whether the
// commit went through or not, one download-finished event of the version is stored and routed.
void TstReaderWriterRouting::blobExchangeReplacedOnceWithoutServer_data()
{
    QTest::addColumn<bool>("committed");
    QTest::newRow("the commit went through") << true;
    QTest::newRow("the commit never ran") << false;
}

void TstReaderWriterRouting::blobExchangeReplacedOnceWithoutServer()
{
    QFETCH(bool, committed);
    CDBServerState::instance()->resetForTests();
    const unsigned int row = storeWaitingVersion(QStringLiteral("VER2"));
    QVERIFY(row);
    CDBConnection &connection = m_Main->dataBase()->dbConnection();
    QSignalSpy feedAgain(m_Main.get(), &CReaderWriterMain::doStoredEventsFeedFailed);
    TestSupport::LogCapture log;
    {
        TestDatabase::ServerOutage outage({m_Db->dataBaseName()}, {m_Db->admin()});
        bool fired = false;
        const CDBConnection::FaultHook hook = outage.commitCutOff(fired);
        if (committed)
            connection.setLostAnswerHook(hook);
        else
            connection.setFaultHook(hook);
        m_Main->onRetryExchanges();
        connection.setLostAnswerHook({});
        connection.setFaultHook({});
        QVERIFY(fired);
        QVERIFY(outage.restore());
    }
    // Nothing routed while it is not known; the space's feed is asked for again.
    QCOMPARE(m_Sink->m_Got.size(), 0);
    QCOMPARE(feedAgain.count(), 1);
    QCOMPARE(feedAgain.at(0).at(0).toUInt(), 5u);
    CDBServerState::instance()->noteAnswering();
    // The next retry, then the feed asked for: the waiting row is gone and one replacement routed.
    m_Main->onRetryExchanges();
    m_Main->onProcceedOldEventIns(5);
    const QStringList rows = eventRows();
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.first().split(QLatin1Char('|')).at(0).toUInt() != row);
    QCOMPARE(rows.first().split(QLatin1Char('|')).at(2), QStringLiteral("1"));
    QStringList got;
    for (const CEventSink::SGot &item : qAsConst(m_Sink->m_Got))
        got << QStringLiteral("%1:%2").arg(item.classID).arg(item.eventID);
    const QString only = QStringLiteral("59:%1").arg(rows.first().split(QLatin1Char('|')).at(0));
    // Routed by the retry (it never went in) and by the feed, or by the feed alone: one event, which
    // the synchroniser takes once by its id.
    got.removeDuplicates();
    QCOMPARE(got, QStringList {only});
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

// The waiting row gives way only to the transaction that deletes it: one another statement took
// since the retry read it is not replaced (nothing stored, nothing routed), and a lost commit answer
// is settled by the replacement's own row, whatever else deleted the waiting row meanwhile. At
// most one download-finished event of the version is stored, and none is routed that is not.
void TstReaderWriterRouting::blobExchangeReplacedOnlyWhereItsRowGoes_data()
{
    // "", or how the commit's answer is lost: "went through" or "never ran".
    QTest::addColumn<QString>("lost");
    // Another statement deletes the waiting row: before the transaction starts, or once the
    // transaction's session ended with its answer lost.
    QTest::addColumn<bool>("goneBefore");
    QTest::addColumn<bool>("goneAtTheLoss");
    // Whether this retry stores and routes the replacement.
    QTest::addColumn<bool>("replaced");
    QTest::newRow("the waiting row gone before the transaction") << QString() << true << false << false;
    QTest::newRow("the commit's answer lost, it went through")
        << QStringLiteral("went through") << false << false << true;
    QTest::newRow("the commit's answer lost, it never ran")
        << QStringLiteral("never ran") << false << false << false;
    QTest::newRow("the commit never ran, and the waiting row went meanwhile")
        << QStringLiteral("never ran") << false << true << false;
}

void TstReaderWriterRouting::blobExchangeReplacedOnlyWhereItsRowGoes()
{
    QFETCH(QString, lost);
    QFETCH(bool, goneBefore);
    QFETCH(bool, goneAtTheLoss);
    QFETCH(bool, replaced);
    CDBServerState::instance()->resetForTests();
    const unsigned int row = storeWaitingVersion(QStringLiteral("VER3"));
    QVERIFY(row);
    CDBConnection &connection = m_Main->dataBase()->dbConnection();
    // The main's own session, which ends with a lost answer as under a server that died.
    const qlonglong session = TestDatabase::connectionIdOf(connection.getConnection());
    QVERIFY(session > 0);
    const QString deleteWaiting = QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(row);
    TestDatabase::ServerOutage outage({m_Db->dataBaseName()}, {m_Db->admin()});
    bool fired = false;
    bool deletedElsewhere = true;
    const CDBConnection::FaultHook hook = [&](const QString &statement, int) {
        if (fired)
            return QSqlError();
        if (goneBefore && statement == QLatin1String("START TRANSACTION")) {
            fired = true;
            deletedElsewhere = m_Db->exec(deleteWaiting);
            return QSqlError();
        }
        if (lost.isEmpty() || statement != QLatin1String("COMMIT"))
            return QSqlError();
        fired = true;
        // What the session had not committed is rolled back with it; the server answers again at once.
        if (!outage.cut({session}) || !outage.restore())
            deletedElsewhere = false;
        if (goneAtTheLoss)
            deletedElsewhere = deletedElsewhere && m_Db->exec(deleteWaiting);
        return QSqlError(QStringLiteral("answer lost"), QStringLiteral("injected"), QSqlError::StatementError,
            QStringLiteral("2013"));
    };
    if (lost == QLatin1String("went through"))
        connection.setLostAnswerHook(hook);
    else
        connection.setFaultHook(hook);
    QSignalSpy started(m_Main.get(), &CReaderWriterMain::doEventInStarted);
    QSignalSpy feedAgain(m_Main.get(), &CReaderWriterMain::doStoredEventsFeedFailed);
    TestSupport::LogCapture log;
    m_Main->onRetryExchanges();
    connection.setLostAnswerHook({});
    connection.setFaultHook({});
    QVERIFY(fired);
    QVERIFY(deletedElsewhere);
    // The server answered the look-up: nothing is left unknown.
    QCOMPARE(feedAgain.count(), 0);
    const QStringList looked
        = log.lines(QtWarningMsg).filter(QStringLiteral("the commit's mark was looked up"));
    if (lost.isEmpty()) {
        QCOMPARE(looked.size(), 0);
    } else {
        QCOMPARE(looked.size(), 1);
        QVERIFY2(looked.first().contains(replaced ? QLatin1String("committed, the work is done")
                                                  : QLatin1String("not committed, the work is not done")),
            qPrintable(looked.first()));
    }
    QStringList rows = eventRows();
    QStringList got;
    for (const CEventSink::SGot &item : qAsConst(m_Sink->m_Got))
        got << QStringLiteral("%1:%2").arg(item.classID).arg(item.eventID);
    if (replaced) {
        QCOMPARE(rows.size(), 1);
        const QString id = rows.first().section(QLatin1Char('|'), 0, 0);
        QVERIFY(id.toUInt() != row);
        QCOMPARE(rows.first().section(QLatin1Char('|'), 2, 2), QStringLiteral("1"));
        QCOMPARE(got, QStringList {QStringLiteral("59:") + id});
        QCOMPARE(started.count(), 1);
    } else {
        QCOMPARE(got, QStringList());
        QCOMPARE(started.count(), 0);
        const bool gone = goneBefore || goneAtTheLoss;
        QCOMPARE(rows, gone ? QStringList() : QStringList {QStringLiteral("%1|5|5").arg(row)});
        // A waiting row that stayed is replaced by the next retry, once.
        m_Main->onRetryExchanges();
        rows = eventRows();
        QCOMPARE(rows.size(), gone ? 0 : 1);
        QCOMPARE(m_Sink->m_Got.size(), gone ? 0 : 1);
        if (!gone)
            QCOMPARE(m_Sink->m_Got.first().eventID, rows.first().section(QLatin1Char('|'), 0, 0).toUInt());
    }
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

// The user's own restore from the trash that waits for its content is tried again as itself, its
// row kept, not replaced by a download-finished event that would drop the action.
void TstReaderWriterRouting::ownActionWaitingForContentStaysItself()
{
    auto *waiting = new CEventFileUndeleted();
    waiting->setGlobalID(QStringLiteral("FILE1"));
    waiting->setCreatorType(6);
    const unsigned int row = storeEventIn(5, bytesOf(waiting), 5);
    IGuardedEmit::deleteEvent(waiting);
    QVERIFY(row);
    m_Main->onRetryExchanges();
    QCOMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(m_Sink->m_Got.at(0).classID, int(C_EVENTTYPE_FILE_UNDELETED));
    QCOMPARE(m_Sink->m_Got.at(0).eventID, row);
    QCOMPARE(eventRows(), QStringList {QStringLiteral("%1|5|5").arg(row)});
}

void TstReaderWriterRouting::otherBlobExchangeStaysWaiting()
{
    const unsigned int row = storeEvent(8, 5, 5);
    m_Main->onRetryExchanges();
    QCOMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(m_Sink->m_Got.at(0).classID, 8);
    QCOMPARE(m_Sink->m_Got.at(0).eventID, row);
    QCOMPARE(eventRows(), QStringList {QStringLiteral("%1|5|5").arg(row)});
}

void TstReaderWriterRouting::joiningStoresAndPassesTheMarker()
{
    const unsigned int space = m_Db->addSpace(QStringLiteral("join"), "SJ");
    QVERIFY(m_Db->exec(QStringLiteral("UPDATE tbl_space SET MarkerID = 'MK' WHERE ID = %1").arg(space)));
    QStringList order;
    CReaderWriterMain *main = m_Main.get();
    connect(main, &CReaderWriterMain::doEventInStarted, main,
        [&order](quint32 id) { order << QStringLiteral("started %1").arg(id); });
    connect(main, &CReaderWriterMain::newEvent, main, [&order](AEvent *event) {
        order << QStringLiteral("event");
        IGuardedEmit::deleteEvent(event);
    });
    QSignalSpy ready(main, &CReaderWriterMain::doReadyToJoinSpace);
    connect(
        main, &CReaderWriterMain::doReadyToJoinSpace, main, [&order] { order << QStringLiteral("ready"); });
    const auto rights = CRightMap::ERightFlags(3);
    QVERIFY(QMetaObject::invokeMethod(main, "onReadyToJoinSpace", Qt::DirectConnection, Q_ARG(quint32, space),
        Q_ARG(CRightMap::ERightFlags, rights), Q_ARG(QString, QStringLiteral("OLDGID"))));
    QCOMPARE(order, (QStringList {"started 16", "event", "ready"}));
    QCOMPARE(ready.at(0).at(0).toUInt(), space);
    QCOMPARE(ready.at(0).at(1).value<CRightMap::ERightFlags>(), rights);
    QCOMPARE(ready.at(0).at(2).toString(), QStringLiteral("OLDGID"));
    QCOMPARE(
        m_Db->count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1 AND MarkerID IS NULL").arg(space)),
        qlonglong(1));
    const QStringList rows
        = m_Db->rows(QStringLiteral("SELECT ID, SpaceID, EventStatus, Flags FROM tbl_eventin ORDER BY ID"));
    QCOMPARE(rows.size(), 1);
    const QStringList fields = rows.first().split(QLatin1Char('|'));
    QCOMPARE(fields.mid(1), (QStringList {QString::number(space), "1", "2"}));
    QCOMPARE(m_Sink->m_Got.size(), 1);
    QCOMPARE(m_Sink->m_Got.at(0).classID, 16);
    QCOMPARE(m_Sink->m_Got.at(0).globalID, QStringLiteral("OLDGID"));
    QCOMPARE(m_Sink->m_Got.at(0).eventID, fields.at(0).toUInt());
    // What was stored is the marker of the request.
    QList<CDBEventInEntry> stored;
    QVERIFY(m_Db->api().getAllEventsInList(stored));
    ISerializable *object = ASerializeFactory().readFromByteArray(stored.first().getEvent());
    auto *marker = dynamic_cast<CEventUserMarker *>(object);
    QVERIFY(marker);
    QCOMPARE(marker->markerGlobalID, QStringLiteral("OLDGID"));
    QCOMPARE(marker->userType, rights);
    ASerializeFactory::discard(object);
}

void TstReaderWriterRouting::reDownloadRequests_data()
{
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<bool>("message");
    QTest::addColumn<qint64>("size");
    QTest::newRow("message package") << "XYZM" << true << qint64(0);
    QTest::newRow("lower-case m is a blob") << "XYZm" << false << qint64(-1);
    QTest::newRow("unknown blob: size unknown") << "NOPE" << false << qint64(-1);
}

void TstReaderWriterRouting::reDownloadRequests()
{
    QFETCH(QString, globalID);
    QFETCH(bool, message);
    QFETCH(qint64, size);
    QSignalSpy blobs(m_Main.get(), &CReaderWriterMain::doDownLoadBlob);
    QSignalSpy messages(m_Main.get(), &CReaderWriterMain::doDownLoadMessage);
    m_Main->onReDownloadBlob(4, globalID, QStringLiteral("file.txt"));
    QCOMPARE(messages.count(), message ? 1 : 0);
    QCOMPARE(blobs.count(), message ? 0 : 1);
    const QList<QVariant> args = message ? messages.at(0) : blobs.at(0);
    QCOMPARE(args.at(0).toUInt(), 4u);
    QCOMPARE(args.at(1).toString(), globalID);
    QCOMPARE(args.at(2).toString(), QStringLiteral("file.txt"));
    if (!message)
        QCOMPARE(args.at(3).toLongLong(), size);
}

void TstReaderWriterRouting::publicUpload_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("queued");
    QTest::newRow("valid") << "qv2s://user:secret@host.example/spaces/4711/" << true;
    QTest::newRow("no password") << "qv2s://user@host.example/spaces/4711/" << false;
    QTest::newRow("no host") << "qv2s:///spaces/4711/" << false;
}

void TstReaderWriterRouting::publicUpload()
{
    QFETCH(QString, url);
    QFETCH(bool, queued);
    const QString source = m_Dir.path() + QStringLiteral("/published.bin");
    QVERIFY(TestSupport::writeFile(source, QByteArray(1000, 'x')));
    qRegisterMetaType<QSharedPointer<CTransferCommandUploadBlob>>();
    QSignalSpy uploads(m_Main.get(), &CReaderWriterMain::doNewBlobForUpload);
    TestSupport::LogCapture log;
    m_Main->onUploadPublicVersion(3, 12, source, QStringLiteral("public-name"), url);
    QCOMPARE(uploads.count(), queued ? 1 : 0);
    if (!queued) {
        QVERIFY(log.contains(QStringLiteral("url.isValidSpaceUrl()")));
        return;
    }
    const auto command = uploads.at(0).at(0).value<QSharedPointer<CTransferCommandUploadBlob>>();
    QCOMPARE(command->getCommandType(), 0);
    QVERIFY(command->m_IsPublic);
    QCOMPARE(command->m_TransferSize, qint64(1000));
    QCOMPARE(command->getSpaceID(), 3u);
    QCOMPARE(command->getSourceFilePathAndName(), source);
    QCOMPARE(command->getSpaceURL().getPathText(), QStringLiteral("/spaces/4711/"));
    QCOMPARE(command->getRetrys(), -1);
    // The password of the URL is never logged.
    QVERIFY(!log.contains(QStringLiteral("secret")));
}

void TstReaderWriterRouting::publicDelete_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<QString>("path");
    QTest::newRow("one occurrence") << "qv2s://user:pw@host:8443/spaces/4711/public/ABC"
                                    << "ABC"
                                    << "/spaces/4711/";
    QTest::newRow("two occurrences") << "qv2s://user:pw@host/a/public/ABC/public/ABC"
                                     << "ABC"
                                     << "/a//";
    QTest::newRow("invalid url") << "qv2s://host/spaces/public/ABC" << QString() << QString();
    QTest::newRow("no name") << "qv2s://user:pw@host/spaces/4711/public/" << QString() << QString();
}

void TstReaderWriterRouting::publicDelete()
{
    QFETCH(QString, url);
    QFETCH(QString, globalID);
    QFETCH(QString, path);
    qRegisterMetaType<QSharedPointer<CTransferCommandDeleteBlob>>();
    QSignalSpy deletes(m_Main.get(), &CReaderWriterMain::doDeletePublicVersion);
    m_Main->onDeletePublicVersion(6, url);
    QCOMPARE(deletes.count(), globalID.isEmpty() ? 0 : 1);
    if (globalID.isEmpty())
        return;
    const auto command = deletes.at(0).at(0).value<QSharedPointer<CTransferCommandDeleteBlob>>();
    QCOMPARE(command->getGlobalID(), globalID);
    QVERIFY(command->m_IsPublic);
    QCOMPARE(command->getSpaceID(), 6u);
    QCOMPARE(command->getSpaceURL().getPathText(), path);
    QCOMPARE(command->getSpaceURL().getHost(), QUrl(url).host());
}

void TstReaderWriterRouting::finalDeletePassedOn()
{
    QSignalSpy deletes(m_Main.get(), &CReaderWriterMain::doDeleteFileFin);
    m_Main->onDeleteFileFinally(2, QStringLiteral("V9"));
    QCOMPARE(deletes.count(), 1);
    QCOMPARE(deletes.at(0).at(1).toString(), QStringLiteral("V9"));
}

QTEST_GUILESS_MAIN(TstReaderWriterRouting)
#include "tst_readerwriterrouting.moc"
