#include "EventsAndMessages/CFSEventControlCommand.h"
#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CWatchReleases.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "TestSupport.h"
#include "ipcChannel/CXmlEnvelope.h"
#include "socketApi/CMacFSEventsControlCommandProtocolHandler.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

int s_Attached = 0;
int s_Detached = 0;
int s_Resent = 0;

const CMacFSEventsControlCommandProtocolHandler::TSupervisorLink cRecordingLink {
    [](CMacFSEventsControlCommandProtocolHandler *) {
        ++s_Attached;
        return true;
    },
    [](CMacFSEventsControlCommandProtocolHandler *) {
        ++s_Detached;
        return true;
    },
    [] { ++s_Resent; }};

// The daemon's answer to a request: its reply element, or the error document of a refusal.
QByteArray answer(const QString &command, const QString &refusal)
{
    if (!refusal.isEmpty())
        return CXmlEnvelope::errorDocument(QStringLiteral("macfscontrolcommand"), command.toLower(),
            QStringLiteral("fsd"), 1, 90, refusal, 43);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    CXmlEnvelope::writeBeginning(
        writer, QStringLiteral("macfscontrolcommand"), command + QStringLiteral("-reply"));
    CXmlEnvelope::writeEnd(writer, command + QStringLiteral("-reply"));
    return out;
}

QByteArray request(const QByteArray &element)
{
    return "<?xml version=\"1.0\"?><!DOCTYPE quorvex SYSTEM \"x\"><quorvex><macfscontrolcommand>" + element
        + "</macfscontrolcommand></quorvex>";
}

} // namespace

// The main program's requests to the file-system events daemon: their text, their queue, what a
// full queue does instead of losing a command, and the server side that reads them back.
class TestControlProtocol : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void requestText_data();
    void requestText();
    void commandsGoOutInOrder();
    void fullQueueAsksForARescan();
    void registersWhileItLives();
    void commandOnItsWayAtTheEndIsReleased();
    void refusedWatchIsScanned_data();
    void refusedWatchIsScanned();
    void serverSide_data();
    void serverSide();
    void endOfWatchIsConfirmed_data();
    void endOfWatchIsConfirmed();

private:
    std::unique_ptr<CMacFSEventsControlCommandProtocolHandler> m_Handler;
};

void TestControlProtocol::init()
{
    s_Attached = s_Detached = s_Resent = 0;
    CMacFSEventsControlCommandProtocolHandler::setSupervisorLink(&cRecordingLink);
    m_Handler = std::make_unique<CMacFSEventsControlCommandProtocolHandler>(nullptr, nullptr, nullptr);
}

void TestControlProtocol::cleanup()
{
    m_Handler.reset();
    CWatchReleases::shared().releaseAll();
    CMacFSEventsControlCommandProtocolHandler::setSupervisorLink(nullptr);
}

void TestControlProtocol::requestText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("space");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("element");
    QTest::newRow("add") << 1 << 7u << QVariant(QStringLiteral("/home/a/Space & Co"))
                         << QByteArray(
                                "<addWatcher-request spaceId=\"7\" value=\"/home/a/Space &amp; Co\"/>");
    QTest::newRow("remove") << 2 << 7u << QVariant(QStringLiteral("/p"))
                            << QByteArray("<removeWatcher-request spaceId=\"7\" value=\"/p\"/>");
    QTest::newRow("start, no value") << 3 << 9u << QVariant()
                                     << QByteArray("<startWatching-request spaceId=\"9\" value=\"\"/>");
    QTest::newRow("filter") << 5 << 1u << QVariant(QStringLiteral("x"))
                            << QByteArray("<setWatchFilter-request spaceId=\"1\" value=\"x\"/>");
    QTest::newRow("shut down") << 6 << 0u << QVariant(QString())
                               << QByteArray("<shutDown-request spaceId=\"0\" value=\"\"/>");
    QTest::newRow("invalid") << 0 << 0u << QVariant()
                             << QByteArray("<invalid-request spaceId=\"0\" value=\"\"/>");
}

void TestControlProtocol::requestText()
{
    QFETCH(int, type);
    QFETCH(quint32, space);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, element);
    const std::unique_ptr<CFSEventControlCommand, IGuardedEmit::Releaser> command(
        new CFSEventControlCommand(CFSEventControlCommand::TControlCommandType(type), space, value));
    const QByteArray expected
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE quorvex SYSTEM \"http://api.quorvex.com/dtd/qv_macfscontrolcommand.dtd\">\n"
          "<quorvex>\n    <macfscontrolcommand>\n        "
        + element + "\n    </macfscontrolcommand>\n</quorvex>\n";
    QCOMPARE(CMacFSEventsControlCommandProtocolHandler::requestFor(*command), expected);
}

void TestControlProtocol::commandsGoOutInOrder()
{
    QVERIFY(m_Handler->initialize());
    QSignalSpy announced(m_Handler.get(), &CProtocolHandler::dataAvailable);
    m_Handler->onControlCommand(CFSEventControlCommand::mkAddWatcher(1, QStringLiteral("/a")));
    m_Handler->onControlCommand(CFSEventControlCommand::mkRemoveWatcher(2, QStringLiteral("/b")));
    m_Handler->onControlCommand(nullptr);
    // Announced from the event loop, never inside the command's slot.
    QCOMPARE(announced.count(), 0);
    QTRY_COMPARE(announced.count(), 2);
    QByteArray first;
    QByteArray second;
    m_Handler->process(first);
    m_Handler->process(second);
    QCOMPARE(announced.at(0).at(0).toLongLong(), qint64(first.size()));
    QVERIFY(first.contains("addWatcher-request spaceId=\"1\" value=\"/a\""));
    QVERIFY(second.contains("removeWatcher-request spaceId=\"2\" value=\"/b\""));
    QByteArray none("kept");
    m_Handler->process(none);
    QCOMPARE(none, QByteArrayLiteral("kept"));
    QCOMPARE(s_Resent, 0);
}

void TestControlProtocol::fullQueueAsksForARescan()
{
    QVERIFY(m_Handler->initialize());
    // One receiver only: each takes a share of the notification, and a spy would never give its
    // share back.
    QList<quint32> spaces;
    connect(m_Handler.get(), &CMacFSEventsControlCommandProtocolHandler::newFSNotification, this,
        [&spaces](CFSNotification *n) {
            QCOMPARE(int(n->type), int(CFSNotification::cRescanType));
            spaces.append(n->spaceId);
            IGuardedEmit::deleteEvent(n);
        });
    for (quint32 i = 1; i <= CMacFSEventsControlCommandProtocolHandler::cQueueLimit; ++i)
        m_Handler->onControlCommand(CFSEventControlCommand::mkAddWatcher(i, QStringLiteral("/s")));
    QCOMPARE(m_Handler->queuedPackets(), 500);
    QVERIFY(spaces.isEmpty());
    m_Handler->onControlCommand(CFSEventControlCommand::mkAddWatcher(777, QStringLiteral("/late")));
    QCOMPARE(m_Handler->queuedPackets(), 500);
    QCOMPARE(spaces, QList<quint32> {777});
    // Once the queue is empty the whole watch list goes out again.
    for (int i = 0; i < 499; ++i) {
        QByteArray out;
        m_Handler->process(out);
    }
    QCOMPARE(s_Resent, 0);
    QByteArray last;
    m_Handler->process(last);
    QVERIFY(last.contains("spaceId=\"500\""));
    QCOMPARE(s_Resent, 1);
}

void TestControlProtocol::registersWhileItLives()
{
    QVERIFY(m_Handler->initialize());
    QCOMPARE(s_Attached, 1);
    m_Handler->onControlCommand(CFSEventControlCommand::mkShutDown());
    QVERIFY(m_Handler->finalize());
    QCOMPARE(s_Detached, 1);
    QCOMPARE(m_Handler->queuedPackets(), 0);
    m_Handler.reset();
    QCOMPARE(s_Detached, 1);
}

void TestControlProtocol::commandOnItsWayAtTheEndIsReleased()
{
    QVERIFY(m_Handler->initialize());
    const int before = IGuardedEmit::liveObjects();
    // Posted as the watcher's last command of a stop reaches the handler's thread: still queued
    // when the handler ends.
    CFSEventControlCommand *command = CFSEventControlCommand::mkRemoveWatcher(3, QStringLiteral("/c"));
    QVERIFY(QMetaObject::invokeMethod(
        m_Handler.get(), "onControlCommand", Qt::QueuedConnection, Q_ARG(CFSEventControlCommand *, command)));
    QCOMPARE(IGuardedEmit::liveObjects(), before + 1);
    QVERIFY(m_Handler->finalize());
    m_Handler.reset();
    QCoreApplication::processEvents();
    QCOMPARE(IGuardedEmit::liveObjects(), before);
}

// The daemon answers each request in order; a watch it refused is logged and its space scanned,
// since no live changes will come for it. Other answers change nothing.
void TestControlProtocol::refusedWatchIsScanned_data()
{
    QTest::addColumn<QStringList>("refusals");
    QTest::addColumn<QList<quint32>>("rescans");
    // Requests: add space 1, remove space 2, add space 3; one refusal text per answer ("" accepts).
    QTest::newRow("all accepted") << QStringList {"", "", ""} << QList<quint32> {};
    QTest::newRow("first add refused")
        << QStringList {"watch refused: a symbolic link", "", ""} << QList<quint32> {1};
    QTest::newRow("second add refused")
        << QStringList {"", "", "watch refused: the space has another root already"} << QList<quint32> {3};
    QTest::newRow("remove refused") << QStringList {"", "watch refused: watched for another channel", ""}
                                    << QList<quint32> {};
    QTest::newRow("only two answered") << QStringList {"", "watch refused: x"} << QList<quint32> {};
}

void TestControlProtocol::refusedWatchIsScanned()
{
    QFETCH(QStringList, refusals);
    QFETCH(QList<quint32>, rescans);
    QVERIFY(m_Handler->initialize());
    QList<quint32> spaces;
    connect(m_Handler.get(), &CMacFSEventsControlCommandProtocolHandler::newFSNotification, this,
        [&spaces](CFSNotification *n) {
            QCOMPARE(int(n->type), int(CFSNotification::cRescanType));
            spaces.append(n->spaceId);
            IGuardedEmit::deleteEvent(n);
        });
    m_Handler->onControlCommand(CFSEventControlCommand::mkAddWatcher(1, QStringLiteral("/s1")));
    m_Handler->onControlCommand(CFSEventControlCommand::mkRemoveWatcher(2, QStringLiteral("/s2")));
    m_Handler->onControlCommand(CFSEventControlCommand::mkAddWatcher(3, QStringLiteral("/s3")));
    const QStringList commands {"addWatcher", "removeWatcher", "addWatcher"};
    for (int i = 0; i < 3; ++i) {
        QByteArray out;
        m_Handler->process(out);
        QVERIFY(out.contains(commands.at(i).toLatin1() + "-request"));
    }
    TestSupport::LogCapture log;
    for (int i = 0; i < refusals.size(); ++i)
        m_Handler->process(answer(commands.at(i), refusals.at(i)));
    QCOMPARE(spaces, rescans);
    QCOMPARE(log.contains(QStringLiteral("the daemon refused to watch")), !rescans.isEmpty());
    for (quint32 space : rescans)
        QVERIFY(log.contains(QStringLiteral("for space %1").arg(space)));
}

void TestControlProtocol::serverSide_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("emitted");
    QTest::newRow("add") << QByteArray("<addWatcher-request spaceId=\"3\" value=\"/p\"/>")
                         << QByteArray("<addWatcher-reply/>") << 1;
    QTest::newRow("add without path")
        << QByteArray("<addWatcher-request spaceId=\"3\"/>") << QByteArray("message=\"path required\"") << 0;
    QTest::newRow("remove without path")
        << QByteArray("<removeWatcher-request spaceId=\"3\"/>") << QByteArray("<removeWatcher-reply/>") << 1;
    QTest::newRow("start, space 0") << QByteArray("<startWatching-request spaceId=\"0\"/>")
                                    << QByteArray("message=\"spaceID required\"") << 0;
    QTest::newRow("stop, no space") << QByteArray("<stopWatching-request/>") << QByteArray("code=\"42\"")
                                    << 0;
    QTest::newRow("hostile space") << QByteArray("<stopWatching-request spaceId=\"-4\"/>")
                                   << QByteArray("spaceID required") << 0;
    QTest::newRow("filter") << QByteArray("<setWatchFilter-request spaceId=\"3\"/>")
                            << QByteArray("Unknown command 'setWatchFilter'") << 0;
    QTest::newRow("shut down") << QByteArray("<shutDown-request spaceId=\"0\" value=\"\"/>")
                               << QByteArray("<shutDown-reply/>") << 1;
}

void TestControlProtocol::serverSide()
{
    QFETCH(QByteArray, element);
    QFETCH(QByteArray, reply);
    QFETCH(int, emitted);
    int received = 0;
    connect(m_Handler.get(), &CMacFSEventsControlCommandProtocolHandler::controlCommand, this,
        [&received](CFSEventControlCommand *c) {
            ++received;
            IGuardedEmit::deleteEvent(c);
        });
    QByteArray out;
    m_Handler->process(request(element), out);
    QVERIFY2(out.contains(reply), out.constData());
    QCOMPARE(received, emitted);
}

// A request to drop a space's watch is noted by the watcher before it leaves; the note ends when
// the daemon answers it (a refusal too: it carried the command out), when the request is dropped
// or when the channel ends. Until then a removal of the space's folder waits.
void TestControlProtocol::endOfWatchIsConfirmed_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("pending");
    QTest::newRow("not yet answered") << QStringLiteral("none") << true;
    QTest::newRow("answered") << QStringLiteral("reply") << false;
    QTest::newRow("refused") << QStringLiteral("refusal") << false;
    QTest::newRow("another request answered") << QStringLiteral("other") << true;
    QTest::newRow("channel ends") << QStringLiteral("finalize") << false;
    QTest::newRow("handler gone") << QStringLiteral("destroyed") << false;
    QTest::newRow("full queue drops it") << QStringLiteral("dropped") << false;
}

void TestControlProtocol::endOfWatchIsConfirmed()
{
    QFETCH(QString, end);
    QFETCH(bool, pending);
    const quint32 space = 4;
    CWatchReleases &releases = CWatchReleases::shared();
    QVERIFY(m_Handler->initialize());
    connect(m_Handler.get(), &CMacFSEventsControlCommandProtocolHandler::newFSNotification, this,
        [](CFSNotification *n) { IGuardedEmit::deleteEvent(n); });
    if (end == QLatin1String("dropped")) {
        for (quint32 i = 1; i <= CMacFSEventsControlCommandProtocolHandler::cQueueLimit; ++i)
            m_Handler->onControlCommand(CFSEventControlCommand::mkAddWatcher(100 + i, QStringLiteral("/s")));
    }
    if (end == QLatin1String("other")) {
        releases.requested(space + 1);
        m_Handler->onControlCommand(CFSEventControlCommand::mkRemoveWatcher(space + 1, QStringLiteral("/o")));
    }
    releases.requested(space);
    QVERIFY(releases.isPending(space));
    m_Handler->onControlCommand(CFSEventControlCommand::mkRemoveWatcher(space, QStringLiteral("/w")));
    if (end == QLatin1String("reply") || end == QLatin1String("refusal") || end == QLatin1String("other")) {
        QByteArray out;
        m_Handler->process(out);
        m_Handler->process(answer(QStringLiteral("removeWatcher"),
            end == QLatin1String("refusal") ? QStringLiteral("watch refused: not watched") : QString()));
    } else if (end == QLatin1String("finalize")) {
        QVERIFY(m_Handler->finalize());
    } else if (end == QLatin1String("destroyed")) {
        m_Handler.reset();
    }
    QCOMPARE(releases.isPending(space), pending);
    QCOMPARE(releases.waitReleased(space, 0), !pending);
    if (end == QLatin1String("other"))
        QVERIFY(!releases.isPending(space + 1));
}

QTEST_GUILESS_MAIN(TestControlProtocol)
#include "tst_controlprotocol.moc"
