/*
 * Runs the socket-API module in two ways: most tests call CApiModuleImpl directly in the test
 * thread, while the last two go through CApiModule, which runs its worker in a thread of its own.
 * Each test writes .ini files into a new temporary folder, starts the module and compares the
 * recorded reports, the rows of tbl_apiconfig and the peers behind the ids. Reports are texts of
 * the form "state 1024 id", where id 0 stands for the module itself and other ids for one peer.
 * The database fixture lives for the whole run and is cleared before each test.
 */
#include "DBAPITestSupport.h"
#include "SocketSupport.h"
#include "StatusRecorder.h"
#include "TestSupport.h"
#include "socketApi/AChannelPeer.h"
#include "socketApi/CApiModule.h"
#include "socketApi/CApiModuleImpl.h"
#include "socketApi/CApiProcessor.h"
#include "socketApi/CChannelClient.h"
#include "socketApi/CChannelServer.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {
// Upper limit in milliseconds for a wait. The QTRY macros return as soon as their condition holds,
// so only a failing run takes this long.
const int cWaitMs = 20000;

// Picks the states of one peer out of all reports, in the order they came. With id 7 the suffix is
// " 1024 7", so "started 1024 7" yields "started" and "started 1024 17" is passed over.
QStringList reportsFor(const CStatusRecorder &recorder, quint32 id)
{
    QStringList out;
    const QString suffix = QStringLiteral(" 1024 %1").arg(id);
    for (const QString &r : recorder.reports())
        if (r.endsWith(suffix))
            out.append(r.left(r.size() - suffix.size()));
    return out;
}
} // namespace

// The socket-API module: configuration files registered in the database with stable ids, one
// peer per file (server or client as the file says), status relayed, and the module thread that
// opens and closes the channels.
class TestApiModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyFoldersNothingToDo();
    void filesGetStableIds();
    void rowsWithoutFileAreRemoved();
    void peersFollowTheirFiles();
    void shutDownAfterEveryPeer();
    void moduleThreadRunsThePeers();
    void stopLeavesTheCallerFree();

private:
    // Writes a server or client configuration into the folder "api" and returns what writeFile()
    // gives for it.
    QString socketFile(const char *name, bool client);
    // The program's module, its worker reading this test's files and database.
    CApiModule *moduleOnThisTestsFiles() const;
    // Created once in initTestCase() and shared by the tests, which rely on init() to empty it.
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    // Holds the configuration files and also the socket s.sock, so tests can't meet on a socket
    // path.
    std::unique_ptr<QTemporaryDir> m_Dir;
    std::unique_ptr<CApiModuleImpl> m_Worker;
};

void TestApiModule::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("apimodule");
    QVERIFY(m_Fixture->isValid());
}

void TestApiModule::init()
{
    QVERIFY(m_Fixture->clear());
    // Assigning the new folder destroys the one of the previous test, and QTemporaryDir removes
    // its files with it.
    m_Dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_Dir->filePath(QStringLiteral("api"))));
    QVERIFY(QDir().mkpath(m_Dir->filePath(QStringLiteral("user/api"))));
    m_Worker = std::make_unique<CApiModuleImpl>();
    m_Worker->setConfigDirs(
        {m_Dir->filePath(QStringLiteral("api")), m_Dir->filePath(QStringLiteral("user/api"))});
    m_Worker->setDataBaseName(m_Fixture->dataBaseName());
    // The override is set on the class, not on m_Worker, so it also reaches the peers of the
    // CApiModule instance. It has to stand before a channel asks for its "authentication" handler.
    CApiProcessor::setProviderOverride(QStringLiteral("authentication"), &TScriptedHandler::staticMetaObject);
}

void TestApiModule::cleanup()
{
    m_Worker.reset();
    // The override would outlive m_Worker, since it belongs to the class, so it needs its own
    // reset.
    CApiProcessor::setProviderOverride(QStringLiteral("authentication"), nullptr);
}

// Server and client files name the same socket in the test's folder, so a client file finds the
// server of its own test. The client variant puts two more keys in front, one of them the
// identifier by which peersFollowTheirFiles() tells the two apart.
QString TestApiModule::socketFile(const char *name, bool client)
{
    // The path goes into the file as bytes, so it is converted to the encoding that the file
    // system uses.
    const QByteArray socket = QFile::encodeName(m_Dir->filePath(QStringLiteral("s.sock")));
    return writeFile(*m_Dir, QStringLiteral("api/") + QLatin1String(name),
        QByteArray(client ? "quorvex=client\nclientIdentifier=org.example.tool\n" : "")
            + "socketType=local\nlocalPipeName=" + socket
            + "\n[a]\nconnectionServerSideOpenMode=readwrite\nprotocolHandler=q\n");
}

// Points the one CApiModule instance at this test's folder and database. Call it before
// onModuleStartUp(). The instance outlives the test, so a test that uses it must stop the module
// and unregister its recorder before it returns.
CApiModule *TestApiModule::moduleOnThisTestsFiles() const
{
    CApiModule *module = CApiModule::instance();
    module->worker()->setConfigDirs({m_Dir->filePath(QStringLiteral("api"))});
    module->worker()->setDataBaseName(m_Fixture->dataBaseName());
    return module;
}

void TestApiModule::emptyFoldersNothingToDo()
{
    CStatusRecorder recorder;
    QVERIFY(m_Worker->registerIStatusInfoConsumer(&recorder));
    // The spy must exist before the start, because the signal is emitted during onModuleStartUp().
    QSignalSpy refreshed(m_Worker.get(), &CApiModuleImpl::configsRefreshed);
    m_Worker->onModuleStartUp();
    // The signal comes even when there is nothing to list, with an empty list of ids.
    QCOMPARE(refreshed.count(), 1);
    QVERIFY(refreshed.at(0).at(0).value<QList<quint32>>().isEmpty());
    QCOMPARE(recorder.reports(),
        (QStringList {QStringLiteral("startingUp 1024 0"), QStringLiteral("started 1024 0")}));
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_apiconfig")), 0);
    // Drops the start reports, so that the next comparison sees just those of the shutdown.
    recorder.clear();
    m_Worker->onModuleShutDown();
    QCOMPARE(recorder.reports(),
        (QStringList {QStringLiteral("shuttingDown 1024 0"), QStringLiteral("shutDown 1024 0")}));
}

void TestApiModule::filesGetStableIds()
{
    // The table is expected to hold the canonical path, which differs from the plain one when the
    // temporary folder lies behind a symbolic link.
    const QString a = QFileInfo(socketFile("a.ini", false)).canonicalFilePath();
    // The second folder counts as well, and so does an extension in upper case.
    writeFile(*m_Dir, QStringLiteral("user/api/b.INI"),
        "socketType=tcp\n[x]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n");
    writeFile(*m_Dir, QStringLiteral("api/notes.txt"), "not a configuration");
    // The daemon's own server file is never served by the main program.
    writeFile(*m_Dir, QStringLiteral("api/fsevents.ini"),
        "socketType=tcp\n[x]\nconnectionServerSideOpenMode=read\nprotocolHandler=q\n");
    QVERIFY(m_Worker->refreshConfigs());
    QList<unsigned int> first;
    QVERIFY(m_Worker->getAllApiIDs(first));
    // Of the four files written, a.ini and b.INI get an id; notes.txt and fsevents.ini get none.
    QCOMPARE(first.size(), 2);
    const QStringList rows
        = m_Fixture->rows(QStringLiteral("SELECT ID, ConfigFile FROM tbl_apiconfig ORDER BY ID"));
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows.join(QLatin1Char(' ')).contains(a));

    // Again, as after a restart: the same ids, nothing new in the table.
    CApiModuleImpl again;
    again.setConfigDirs(
        {m_Dir->filePath(QStringLiteral("api")), m_Dir->filePath(QStringLiteral("user/api"))});
    again.setDataBaseName(m_Fixture->dataBaseName());
    QSignalSpy refreshed(&again, &CApiModuleImpl::configsRefreshed);
    QVERIFY(again.refreshConfigs());
    // Compares the order too: the signal must carry the ids in the same order as getAllApiIDs()
    // gave them.
    QCOMPARE(refreshed.at(0).at(0).value<QList<quint32>>(), QList<quint32>(first.begin(), first.end()));
    QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT ID, ConfigFile FROM tbl_apiconfig ORDER BY ID")), rows);
    // cleanup() knows only m_Worker, so this second object is finalized here before it goes out of
    // scope.
    again.finalize();
}

void TestApiModule::rowsWithoutFileAreRemoved()
{
    const QString a = QFileInfo(socketFile("a.ini", false)).canonicalFilePath();
    // arg() replaces both "%1", so rows 7 and 9 name the same existing file while row 5 names one
    // that does not exist.
    QVERIFY(m_Fixture->exec(QStringLiteral(
        "INSERT INTO tbl_apiconfig (ID, ConfigFile) VALUES (5, '/gone/x.ini'), (7, '%1'), (9, '%1')")
                                .arg(a)));
    QVERIFY(m_Worker->refreshConfigs());
    QList<unsigned int> ids;
    m_Worker->getAllApiIDs(ids);
    // The first row of a file keeps it; the rest, and the row of a vanished file, go.
    QCOMPARE(ids, QList<unsigned int> {7});
    QCOMPARE(
        m_Fixture->rows(QStringLiteral("SELECT ID FROM tbl_apiconfig")), QStringList {QStringLiteral("7")});
    // The file written by socketFile() for a server has no clientIdentifier, so the module answers
    // with its default name.
    QCOMPARE(m_Worker->getIdentifierByConfigID(7), QStringLiteral("net.quorvex.unnamed"));
    // The id of a removed row gives an empty identifier.
    QCOMPARE(m_Worker->getIdentifierByConfigID(5), QString());
}

void TestApiModule::peersFollowTheirFiles()
{
    socketFile("a.ini", false);
    socketFile("b.ini", true);
    // An unknown socket type does not keep the file from getting an id, which is why three ids are
    // expected below, but no peer comes of it.
    writeFile(*m_Dir, QStringLiteral("api/c.ini"), "socketType=nonsense\n[x]\nprotocolHandler=q\n");
    CStatusRecorder recorder;
    QVERIFY(m_Worker->registerIStatusInfoConsumer(&recorder));
    m_Worker->onModuleStartUp();
    QList<unsigned int> ids;
    m_Worker->getAllApiIDs(ids);
    QCOMPARE(ids.size(), 3);
    int servers = 0;
    int clients = 0;
    for (unsigned int id : ids) {
        AChannelPeer *peer = m_Worker->peer(id);
        // Only the client file carries this identifier, so it decides which class the peer must
        // have.
        if (m_Worker->getIdentifierByConfigID(id) == QLatin1String("org.example.tool")) {
            QVERIFY(qobject_cast<CChannelClient *>(peer));
            ++clients;
        } else if (peer) {
            QVERIFY(qobject_cast<CChannelServer *>(peer));
            // The server has reported both states by the time onModuleStartUp() returns, so no
            // wait is needed here.
            QCOMPARE(reportsFor(recorder, id),
                (QStringList {QStringLiteral("startingUp"), QStringLiteral("started")}));
            ++servers;
        } else {
            // The unreadable file: no peer, no report.
            QVERIFY(reportsFor(recorder, id).isEmpty());
        }
    }
    QCOMPARE(servers, 1);
    QCOMPARE(clients, 1);
    // The module reports itself started only after its peers have reported.
    QVERIFY(recorder.reports().last() == QStringLiteral("started 1024 0"));
}

void TestApiModule::shutDownAfterEveryPeer()
{
    socketFile("a.ini", false);
    socketFile("b.ini", true);
    CStatusRecorder recorder;
    QVERIFY(m_Worker->registerIStatusInfoConsumer(&recorder));
    m_Worker->onModuleStartUp();
    QList<unsigned int> ids;
    m_Worker->getAllApiIDs(ids);
    // Wait until the client's channel stands at the server.
    auto *server
        = qobject_cast<CChannelServer *>(m_Worker->peer(ids.at(0)) ? m_Worker->peer(ids.at(0)) : nullptr);
    // The ids do not tell which file is the server's. The cast gives null for the client's peer,
    // and then the other id is tried.
    if (!server)
        server = qobject_cast<CChannelServer *>(m_Worker->peer(ids.at(1)));
    QVERIFY(server);
    // The client connects through the event loop. Waiting for its channel makes sure that the
    // shutdown below has an open channel to close.
    QTRY_COMPARE_WITH_TIMEOUT(server->channelCount(), 1, cWaitMs);
    recorder.clear();
    m_Worker->onModuleShutDown();
    // With a channel open the shutdown may need the event loop, so its last report is awaited
    // instead of being compared at once.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.reports().contains(QStringLiteral("shutDown 1024 0")), cWaitMs);
    const QStringList all = recorder.reports();
    const int moduleDown = all.indexOf(QStringLiteral("shutDown 1024 0"));
    for (unsigned int id : ids) {
        const int peerDown = all.indexOf(QStringLiteral("shutDown 1024 %1").arg(id));
        // indexOf() gives -1 for a missing report, which would pass as "earlier than the module",
        // hence the check for >= 0.
        QVERIFY2(peerDown >= 0 && peerDown < moduleDown, qPrintable(all.join(QLatin1Char(','))));
    }
    QCOMPARE(all.first(), QStringLiteral("shuttingDown 1024 0"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_Worker->peer(ids.at(0)) && !m_Worker->peer(ids.at(1)), cWaitMs);
}

void TestApiModule::moduleThreadRunsThePeers()
{
    socketFile("a.ini", false);
    CApiModule *module = moduleOnThisTestsFiles();
    CStatusRecorder recorder;
    QVERIFY(module->registerIStatusInfoConsumer(&recorder));
    // A module that never started reports nothing when it is stopped.
    QVERIFY(module->onModuleShutDown());
    // Lets reports queued from another thread arrive, so that the empty list below means that none
    // were sent.
    QCoreApplication::processEvents();
    QVERIFY(recorder.reports().isEmpty());
    QSignalSpy refreshed(module, &CApiModule::configsRefreshed);
    QVERIFY(module->onModuleStartUp());
    // A second start is refused while the first one stands.
    QVERIFY(!module->onModuleStartUp());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.reports().contains(QStringLiteral("started 1024 0")), cWaitMs);
    // The refused start did not read the files again.
    QCOMPARE(refreshed.count(), 1);
    const QList<quint32> ids = refreshed.at(0).at(0).value<QList<quint32>>();
    QCOMPARE(ids.size(), 1);
    QCOMPARE(module->getIdentifierByConfigID(ids.first()), QStringLiteral("net.quorvex.unnamed"));
    AChannelPeer *peer = module->worker()->peer(ids.first());
    QVERIFY(peer);
    // The peer's thread affinity shows that it was created in the module thread and not in the
    // caller's.
    QVERIFY(peer->thread() != thread());
    // A client of this test talks to the module's server.
    CChannelFilterManagement filters;
    auto client
        = openClient(&filters, CSocketBase::eLocalSocket, m_Dir->filePath(QStringLiteral("s.sock")), 0);
    QVERIFY(client);
    QVERIFY(client->sendData("x"));
    QByteArray got;
    QVERIFY(takePacket(client.get(), &got));
    QCOMPARE(got, QByteArrayLiteral("re:x"));
    QSignalSpy closed(client.get(), &CChannel::closed);
    QSignalSpy ended(module, &CApiModule::ended);
    // The peer is gone when the thread ends: its channel was closed in the thread that opened it.
    std::atomic<bool> peerGoneFirst {false};
    const quint32 peerID = ids.first();
    // The direct connection runs the lambda in the ending thread itself, at the moment it
    // finishes. The result crosses threads, therefore it is atomic.
    const QMetaObject::Connection atEnd = connect(
        module->moduleThread(), &QThread::finished, module->moduleThread(),
        [&peerGoneFirst, module, peerID] { peerGoneFirst = module->worker()->peer(peerID) == nullptr; },
        Qt::DirectConnection);
    QVERIFY(module->onModuleShutDown());
    // The stop does not wait for the thread: its end is announced.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, cWaitMs);
    // The lambda refers to a local variable, and the module outlives this test, so the connection
    // must not stay.
    disconnect(atEnd);
    QVERIFY(peerGoneFirst.load());
    QVERIFY(!module->isStarted());
    QVERIFY(recorder.reports().contains(QStringLiteral("shutDown 1024 0")));
    const QStringList all = recorder.reports();
    QVERIFY(all.indexOf(QStringLiteral("shutDown 1024 %1").arg(ids.first()))
        < all.indexOf(QStringLiteral("shutDown 1024 0")));
    // The stop before the start and the real one together leave a single report.
    QCOMPARE(all.count(QStringLiteral("shutDown 1024 0")), 1);
    QVERIFY(waitFor(closed));
    // The recorder lives on this stack and the module does not, so it must be unregistered before
    // it goes.
    QVERIFY(module->unregisterIStatusInfoConsumer(&recorder));
}

void TestApiModule::stopLeavesTheCallerFree()
{
    CApiModule *module = moduleOnThisTestsFiles();
    CStatusRecorder recorder;
    QVERIFY(module->registerIStatusInfoConsumer(&recorder));
    QVERIFY(module->onModuleStartUp());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.reports().contains(QStringLiteral("started 1024 0")), cWaitMs);

    // The module thread is held busy until this thread lets it go: the stop must come back
    // meanwhile, and the thread must neither be waited for nor ended by force.
    std::atomic<bool> held {false};
    std::atomic<bool> release {false};
    CApiModuleImpl *impl = module->worker();
    // The queued call runs in the thread of impl and blocks its event loop there. It uses the two
    // flags by reference, so the test has to see the thread end before they go out of scope.
    QVERIFY(QMetaObject::invokeMethod(
        impl,
        [&] {
            held = true;
            while (!release)
                QThread::msleep(1);
        },
        Qt::QueuedConnection));
    // Only once the lambda is running is it certain that the stop arrives at a busy thread.
    QTRY_VERIFY_WITH_TIMEOUT(held.load(), cWaitMs);
    QSignalSpy ended(module, &CApiModule::ended);
    QVERIFY(module->onModuleShutDown());
    QVERIFY(module->isStarted());
    QVERIFY(module->moduleThread()->isRunning());
    // A second stop meanwhile asks nothing more.
    QVERIFY(module->onModuleShutDown());
    // Gives a queued ended() the chance to arrive, so that the count of 0 says something.
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 0);
    QVERIFY(!recorder.reports().contains(QStringLiteral("shutDown 1024 0")));

    // The capture begins before the thread is let go, so a message about a forced end would be in
    // it.
    TestSupport::LogCapture log;
    release = true;
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, cWaitMs);
    QVERIFY(!module->isStarted());
    QVERIFY(module->moduleThread()->isFinished());
    const QStringList all = recorder.reports();
    // Two stops were asked for, but the shutdown ran once.
    QCOMPARE(all.count(QStringLiteral("shutDown 1024 0")), 1);
    QVERIFY(
        all.indexOf(QStringLiteral("shuttingDown 1024 0")) < all.indexOf(QStringLiteral("shutDown 1024 0")));
    // Nothing was ended by force, and a stop of the ended thread returns at once.
    QVERIFY(!log.contains(QStringLiteral("by force")));
    QVERIFY(module->stopThread());
    QVERIFY(module->unregisterIStatusInfoConsumer(&recorder));
}

QTEST_GUILESS_MAIN(TestApiModule)
#include "tst_apimodule.moc"
