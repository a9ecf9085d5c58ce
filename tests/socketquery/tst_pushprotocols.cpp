// The protocols that push: events as one XML document each and file-system notifications in
// their XML or byte form, through the bounded send queue; received notifications become
// records for the watcher; a full queue never loses a change silently (the space is rescanned);
// a request on a pushing channel closes it.
#include "EventsAndMessages/CEventFileCreated.h"
#include "EventsAndMessages/CFSNotification.h"
#include "QuerySceneSupport.h"
#include "TestSupport.h"
#include "ipcChannel/CApiConfig.h"
#include "socketApi/CEventProtocolHandler.h"
#include "socketApi/CFSNotificationProtocolHandler.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The event comes back as a bare heap object with fixed values, so that the whole document can be
// compared as text; only the file ID varies. Callers pass it to onNewEvent() and do not touch it
// again.
CEventFileCreated *fileCreated(const QString &fileID)
{
    auto *event = new CEventFileCreated();
    // UTC keeps the printed time stamp the same in every time zone of the machine running the
    // test.
    event->setEventTimeStamp(QDateTime(QDate(2026, 12, 28), QTime(1, 2, 3), Qt::UTC));
    event->setGlobalCreatorID(QStringLiteral("DEV"));
    event->setGlobalSpaceID(QStringLiteral("SPACEA"));
    event->setGlobalUserID(QStringLiteral("UA"));
    event->setGlobalID(fileID);
    event->setParentGlobalID(QStringLiteral("D1"));
    return event;
}

// Takes the job type as a plain number because the test tables hold numbers. The caller owns the
// result: it either goes to onNewFSNotification() or is released with IGuardedEmit::deleteEvent().
CFSNotification *notification(int type, quint32 spaceID, const QString &name)
{
    auto *n = new CFSNotification();
    n->type = static_cast<CFSJobTypes::TFSJobType>(type);
    n->spaceId = spaceID;
    n->path = QStringLiteral("/docs");
    n->name = name;
    n->fsid = 7;
    n->time = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return n;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds notificationXml()
// with the rows of notificationXml_data(). Each test builds its own handler, so no queue content
// passes from one test to the next.
class TstPushProtocols : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void eventDocuments();
    void eventBurstIsBounded();
    void requestClosesTheChannel();
    void notificationXml_data();
    void notificationXml();
    void notificationBytes();
    void receivedNotifications();
    void fullReceiveQueueRescans();
    void fullSendQueueRescans();

private:
    std::unique_ptr<QueryScene::CScene> m_Scene;
    std::unique_ptr<CApiConfig> m_Server;
    std::unique_ptr<CApiConfig> m_Client;
    // Handed to handlers by address, so it has to outlive them; as a member it does.
    CChannelConfig m_Binary;
};

void TstPushProtocols::initTestCase()
{
    m_Scene = std::make_unique<QueryScene::CScene>("pushprotocols");
    QVERIFY(m_Scene->isValid());
    // Both configurations get an empty path and are not read from a file. For these tests they
    // differ in m_IsServer: the server one is used for sending, the client one for receiving.
    m_Server = std::make_unique<CApiConfig>(QString());
    m_Server->m_IsServer = true;
    m_Client = std::make_unique<CApiConfig>(QString());
    m_Client->m_IsServer = false;
    m_Binary.m_Name = QStringLiteral("binary");
    // Turning character mode off selects the byte form. Handlers that get a null channel
    // configuration write XML instead.
    m_Binary.m_CharMode = false;
}

void TstPushProtocols::cleanupTestCase()
{
    m_Scene.reset();
}

void TstPushProtocols::eventDocuments()
{
    CEventProtocolHandler handler(nullptr, m_Server.get(), nullptr);
    QVERIFY(handler.initialize());
    QSignalSpy available(&handler, &CProtocolHandler::dataAvailable);
    handler.onNewEvent(fileCreated(QStringLiteral("F1")));
    handler.onNewEvent(fileCreated(QStringLiteral("F2")));
    // The wait runs the event loop, so the announcements may arrive after onNewEvent() has
    // returned.
    QTRY_COMPARE(available.count(), 2);
    QByteArray first;
    QByteArray second;
    // Each call takes one document from the queue, oldest first: F1 goes into the first buffer, F2
    // into the second.
    handler.process(first);
    handler.process(second);
    // The signal's argument is the size in bytes of the announced document, here compared with
    // what process() really delivered.
    QCOMPARE(available.at(0).at(0).toLongLong(), qint64(first.size()));
    const QString host = CXmlProtocolHandler::documentationHost();
    // IDs leave the handler combined with their space: file F1 in SPACEA becomes F1-SPACEA, and
    // its parent D1 becomes D1-SPACEA. The host is asked from the handler, so the expected text
    // follows whatever it is set to.
    QCOMPARE(QString::fromUtf8(first),
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE quorvex SYSTEM \"http://%1/dtd/qv_event.dtd\">\n"
            "<quorvex>\n"
            "    <event>\n"
            "        <fileCreated archived=\"false\" fileId=\"F1-SPACEA\" parentId=\"D1-SPACEA\" "
            "creatorDeviceId=\"DEV\" eventTimeStamp=\"2026-12-28 01:02:03:000\" spaceId=\"SPACEA\" "
            "userId=\"UA\"/>\n"
            "    </event>\n"
            "</quorvex>\n")
            .arg(host));
    QVERIFY(second.contains("fileId=\"F2-SPACEA\""));
    QVERIFY(handler.finalize());
}

// The loop does not return to the event loop, so nothing is taken out in between: events 0 to 499
// fill the queue and event 500 is refused.
void TstPushProtocols::eventBurstIsBounded()
{
    CEventProtocolHandler handler(nullptr, m_Server.get(), nullptr);
    QVERIFY(handler.initialize());
    TestSupport::LogCapture log;
    for (int i = 0; i < 501; ++i)
        handler.onNewEvent(fileCreated(QStringLiteral("F%1").arg(i)));
    QCOMPARE(handler.sendQueueSize(), 500);
    QVERIFY(log.contains(QStringLiteral("overflow. unable to schedule:")));
    // This message may be written only once the event loop runs, hence the wait; the one before it
    // must be there at once.
    QTRY_VERIFY(log.contains(QStringLiteral("overflow. Ignoring new Data")));
    QByteArray out;
    handler.process(out);
    // F0 is still the first one out, so an overflow discards the new event and not the oldest
    // queued one.
    QVERIFY(out.contains("fileId=\"F0-SPACEA\""));
    // Closing drops what is still queued.
    QVERIFY(handler.finalize());
    QCOMPARE(handler.sendQueueSize(), 0);
}

// The form of process() with two arguments is the one for a request and its reply. The handler is
// not even initialized here, and the error signal has to be emitted during the call itself, as no
// event loop runs before it is counted.
void TstPushProtocols::requestClosesTheChannel()
{
    CEventProtocolHandler handler(nullptr, m_Server.get(), nullptr);
    QSignalSpy errors(&handler, &CProtocolHandler::error);
    QByteArray reply;
    handler.process(QByteArray("<x/>"), reply);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("internal Error: cannot handle synchron request"));
}

// In the space column, 1 stands for the scene's SPACEA and is swapped for its real number in
// notificationXml(); another number is used as it is. "%A" in the expected element is replaced
// there too.
void TstPushProtocols::notificationXml_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<quint64>("fsid");
    QTest::addColumn<quint64>("newFsid");
    QTest::addColumn<quint32>("space");
    QTest::addColumn<QString>("element");
    // A time of 0, a new file-system ID of 0 and empty new names leave their attributes out.
    QTest::newRow("plain") << 8 << ""
                           << "" << qint64(0) << quint64(7) << quint64(0) << 1u
                           << "<createFile path=\"/docs\" name=\"a\" spaceId=\"%A\" fsid=\"7\"/>";
    // The ID is 2^63 + 5 = 9223372036854775813, beyond the signed 64-bit range, so a detour
    // through a signed number would show. The time 1600000000123 ms prints as 2020-09-13
    // 12:26:40:123, with a colon before the milliseconds.
    QTest::newRow("rename with all values")
        << 11 << "/new"
        << "b" << qint64(1600000000123) << (quint64(1) << 63) + 5 << quint64(9) << 1u
        << "<renameFile path=\"/docs\" name=\"a\" newPath=\"/new\" newName=\"b\" time=\"2020-09-13 "
           "12:26:40:123\" "
           "spaceId=\"%A\" fsid=\"9223372036854775813\" newFsid=\"9\"/>";
    // A space number without a known space gives an empty spaceId; the notification is still sent.
    QTest::newRow("unknown space") << 4 << ""
                                   << "" << qint64(0) << quint64(1) << quint64(0) << 999u
                                   << "<deleteDirectory path=\"/docs\" name=\"a\" spaceId=\"\" fsid=\"1\"/>";
}

void TstPushProtocols::notificationXml()
{
    QFETCH(int, type);
    QFETCH(QString, newPath);
    QFETCH(QString, newName);
    QFETCH(qint64, time);
    QFETCH(quint64, fsid);
    QFETCH(quint64, newFsid);
    QFETCH(quint32, space);
    QFETCH(QString, element);
    CFSNotificationProtocolHandler handler(nullptr, m_Server.get(), nullptr);
    CFSNotification *n = notification(type, space == 1 ? m_Scene->spaceA() : space, QStringLiteral("a"));
    n->newPath = newPath;
    n->newName = newName;
    n->time = QDateTime::fromMSecsSinceEpoch(time, Qt::UTC);
    n->fsid = fsid;
    n->newFsid = newFsid;
    QVERIFY(handler.initialize());
    handler.onNewFSNotification(n);
    QByteArray out;
    // The document can be fetched directly after queueing, without waiting for an announcement.
    handler.process(out);
    element.replace(QLatin1String("%A"), QStringLiteral("SPACEA"));
    QVERIFY2(
        out.contains(
            QStringLiteral("    <fsnotification>\n        %1\n    </fsnotification>").arg(element).toUtf8()),
        out.constData());
    QVERIFY(out.contains("qv_fsnotification.dtd"));
    handler.finalize();
}

void TstPushProtocols::notificationBytes()
{
    // A channel in binary mode carries the record's byte form, byte for byte.
    CFSNotificationProtocolHandler handler(&m_Binary, m_Server.get(), nullptr);
    QVERIFY(handler.initialize());
    CFSNotification *n = notification(9, 3, QStringLiteral("b"));
    QByteArray expected;
    // Serialized before the handover, because the notification belongs to the handler afterwards.
    n->serialize(expected);
    handler.onNewFSNotification(n);
    QByteArray out;
    handler.process(out);
    QCOMPARE(out, expected);
    handler.finalize();
}

void TstPushProtocols::receivedNotifications()
{
    CFSNotificationProtocolHandler handler(nullptr, m_Client.get(), nullptr);
    QVERIFY(handler.initialize());
    QStringList got;
    // The receiver owns what the signal delivers and must release it; the count at the end of the
    // test relies on that.
    connect(&handler, &CFSNotificationProtocolHandler::newFSNotification, this, [&got](CFSNotification *n) {
        got << QStringLiteral("%1:%2:%3").arg(int(n->type)).arg(n->spaceId).arg(n->name);
        IGuardedEmit::deleteEvent(n);
    });
    // A baseline instead of zero, so that instances alive before this point do not matter.
    const int live = CFSNotification::s_Count.loadRelaxed();
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
        CFSNotification *n = notification(8, 2, name);
        QByteArray packet;
        n->serialize(packet);
        IGuardedEmit::deleteEvent(n);
        // qAsConst() picks the overload that takes in received data. A modifiable QByteArray would
        // choose the one that fetches output into it.
        handler.process(qAsConst(packet));
    }
    TestSupport::LogCapture log;
    // Bytes that are no record are logged and dropped: no signal follows, and the two good records
    // before them still arrive.
    handler.process(QByteArray("not a record"));
    QTRY_COMPARE(got, (QStringList {"8:2:a", "8:2:b"}));
    QTRY_VERIFY(log.contains(QStringLiteral("could not deserialize fsnotification of size")));
    // Every copy handed out was released.
    QCOMPARE(CFSNotification::s_Count.loadRelaxed(), live);
    handler.finalize();
}

void TstPushProtocols::fullReceiveQueueRescans()
{
    CFSNotificationProtocolHandler handler(nullptr, m_Client.get(), nullptr);
    QVERIFY(handler.initialize());
    QList<QPair<int, quint32>> got;
    connect(&handler, &CFSNotificationProtocolHandler::newFSNotification, this, [&got](CFSNotification *n) {
        got << qMakePair(int(n->type), n->spaceId);
        IGuardedEmit::deleteEvent(n);
    });
    CFSNotification *n = notification(8, 4, QStringLiteral("a"));
    QByteArray bytes;
    n->serialize(bytes);
    IGuardedEmit::deleteEvent(n);
    // The const copy selects the receiving overload of process(), as a modifiable array would
    // select the sending one.
    const QByteArray packet = bytes;
    for (int i = 0; i < 500; ++i)
        handler.process(packet);
    // Delivery waits for the event loop, so 500 packets in one burst only fill the queue.
    QCOMPARE(got.size(), 0);
    // The 501st in the same burst: the watcher is told to scan the space at once.
    handler.process(packet);
    QCOMPARE(got.size(), 1);
    // Type 255 is the rescan, sent for space 4 from within process() and ahead of the 500 waiting
    // records. The 501st record itself is not delivered: 1 rescan + 500 records = 501 signals.
    QCOMPARE(got.at(0), qMakePair(255, 4u));
    QTRY_COMPARE(got.size(), 501);
    handler.finalize();
}

// Notifications 0 to 499 belong to space 1 and fill the queue; the last two belong to space 6 and
// are dropped. The rescan must therefore name space 6, not the space that filled the queue.
void TstPushProtocols::fullSendQueueRescans()
{
    CFSNotificationProtocolHandler handler(&m_Binary, m_Server.get(), nullptr);
    QVERIFY(handler.initialize());
    for (int i = 0; i < 502; ++i)
        handler.onNewFSNotification(notification(8, i < 500 ? 1 : 6, QStringLiteral("a")));
    // The pending rescan is not counted in the queue size, yet the 501st call of process() below
    // delivers it.
    QCOMPARE(handler.sendQueueSize(), 500);
    QList<QPair<int, quint32>> sent;
    for (int i = 0; i < 501; ++i) {
        QByteArray out;
        handler.process(out);
        auto *n = new CFSNotification();
        QVERIFY(n->deserialize(out));
        sent << qMakePair(int(n->type), n->spaceId);
        IGuardedEmit::deleteEvent(n);
    }
    // The first 500 in order, then one rescan of the space whose changes were dropped.
    QCOMPARE(sent.at(499), qMakePair(8, 1u));
    QCOMPARE(sent.at(500), qMakePair(255, 6u));
    QCOMPARE(handler.sendQueueSize(), 0);
    handler.finalize();
}

QTEST_MAIN(TstPushProtocols)
#include "tst_pushprotocols.moc"
