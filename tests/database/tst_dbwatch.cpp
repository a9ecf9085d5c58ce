// The server watch of a running program on a real server of the test's own: a server killed with
// its launcher (nothing would start it again) is started again through the server control, the
// person is told that it is down and that it is back, and the program's connections go on by
// themselves; a server whose launcher starts it again is left to its launcher; a start that fails
// is tried again after a pause, and a data folder that is gone is never made anew under the
// running program. Told to stop while a look waits on a server that does not answer, the watch
// neither reports the server down nor tries to start it, and its end waits for no more than that
// look.
#include "PrivateServer.h"

#include "TestSupport.h"
#include "app/CDataBaseWatch.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBQuery.h"
#include "dbapi/CDBServerState.h"
#include "system/CProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const int cBoundMs = 180000;

bool isServer(qint64 pid)
{
    return QFileInfo(CProcess::processArguments(pid).value(0)).fileName()
        == QV2GlobalData()->getMysqlExeName(false);
}

bool gone(qint64 pid)
{
    const QString state = CProcess::processState(pid);
    return state.isEmpty() || state.startsWith(QLatin1Char('Z'));
}

CDataBaseWatch::SPolicy quickPolicy(int launcherGraceMs)
{
    CDataBaseWatch::SPolicy policy;
    policy.probeMs = 200;
    policy.downProbeMs = 100;
    policy.launcherGraceMs = launcherGraceMs;
    policy.firstRestartPauseMs = 300;
    policy.maxRestartPauseMs = 2000;
    return policy;
}

// What a module does with its connection: one statement in a transaction, rolled back when it
// fails, and tried again later.
bool countRows(CDBConnection &connection)
{
    auto e = TestSupport::thrown<CException>([&] {
        connection.startTransaction();
        QSqlQuery query(connection.getConnection());
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM tbl_space"));
        connection.executeQuery(query);
        connection.commitTransaction();
    });
    if (!e)
        return true;
    if (connection.isInTransaction() || connection.isTransactionLost())
        connection.rollbackTransaction();
    return false;
}

// Counts a signal emitted in another thread, in this one (a spy would count it in the emitter's).
class CCount : public QObject
{
public:
    template <typename Sender, typename Signal> CCount(Sender *sender, Signal signal)
    {
        connect(
            sender, signal, this,
            [this](auto... arguments) {
                ++count;
                QStringList texts;
                (void)std::initializer_list<int> {(texts << QVariant(arguments).toString(), 0)...};
                calls << texts;
            },
            Qt::QueuedConnection);
    }
    int count = 0;
    QList<QStringList> calls;
};

} // namespace

class TstDBWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void goneServerStartedAgain_data();
    void goneServerStartedAgain();
    void failedStartTriedAgain();
    void stopWhileALookWaitsOnAServerThatDoesNotAnswer();

private:
    bool killServer(bool launcherToo);
    bool serverAnswers();

    PrivateServer m_Server;
    std::unique_ptr<CDataBaseWatch> m_Watch;
};

void TstDBWatch::initTestCase()
{
    QVERIFY(m_Server.prepare());
    QVERIFY(m_Server.start());
}

void TstDBWatch::init()
{
    CDBServerState::instance()->resetForTests();
    if (!serverAnswers()) {
        TestDatabase::OutputToFile output(m_Server.logFile());
        QVERIFY(m_Server.start());
    }
}

void TstDBWatch::cleanup()
{
    if (m_Watch)
        m_Watch->stop();
    m_Watch.reset();
    const QString aside = m_Server.qv2Folder().chopped(1) + QStringLiteral(".aside");
    if (QFileInfo(aside).isDir() && !QFileInfo(m_Server.qv2Folder()).exists())
        QDir().rename(aside, m_Server.qv2Folder().chopped(1));
}

void TstDBWatch::cleanupTestCase()
{
    if (!m_Server.processes().isEmpty() && !m_Server.stop())
        qWarning() << "orderly stop failed";
    if (!m_Server.processes().isEmpty())
        m_Server.killAll();
}

bool TstDBWatch::killServer(bool launcherToo)
{
    QList<qint64> servers;
    for (qint64 pid : m_Server.processes()) {
        if (isServer(pid))
            servers << pid;
        else if (launcherToo)
            ::kill(pid_t(pid), SIGKILL);
    }
    if (servers.isEmpty())
        return false;
    for (qint64 pid : servers)
        ::kill(pid_t(pid), SIGKILL);
    return QTest::qWaitFor(
        [&]() {
            for (qint64 pid : servers)
                if (!gone(pid))
                    return false;
            return !launcherToo || m_Server.processes().isEmpty();
        },
        60000);
}

bool TstDBWatch::serverAnswers()
{
    QString version;
    return CDataBase::instance()->getServerVersion(version);
}

void TstDBWatch::goneServerStartedAgain_data()
{
    QTest::addColumn<bool>("launcherToo");
    QTest::newRow("nothing starts it again") << true;
    QTest::newRow("its launcher starts it again") << false;
}

void TstDBWatch::goneServerStartedAgain()
{
    QFETCH(bool, launcherToo);
    CDBConnection connection(QStringLiteral("module"));
    connection.initialize();
    QVERIFY(connection.aquireConnection());
    QVERIFY(countRows(connection));

    CDBServerState *state = CDBServerState::instance();
    CCount down(state, &CDBServerState::doServerDown);
    CCount back(state, &CDBServerState::doServerBack);
    CCount answering(state, &CDBServerState::doServerAnswering);
    // A launcher that starts its server again is given all the while it needs.
    TestDatabase::OutputToFile output(m_Server.logFile());
    m_Watch = std::make_unique<CDataBaseWatch>(quickPolicy(launcherToo ? 0 : 3600000));
    CCount restarted(m_Watch.get(), &CDataBaseWatch::doRestarted);
    m_Watch->start();
    QVERIFY(m_Watch->isWatching());

    QVERIFY(killServer(launcherToo));
    // The module's next statement meets the gone server (its connection reports it).
    countRows(connection);
    if (launcherToo) {
        // Nothing but the watch starts it: the person hears that it is down, then that it is back.
        QTRY_COMPARE_WITH_TIMEOUT(down.count, 1, cBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_Watch->restarts() >= 1, cBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(back.count, 1, cBoundMs);
        QTRY_VERIFY_WITH_TIMEOUT(restarted.count >= 1, cBoundMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(serverAnswers() && !state->isDown(), cBoundMs);
    // The module goes on by itself once the server answers.
    QTRY_VERIFY_WITH_TIMEOUT(countRows(connection), cBoundMs);
    QVERIFY(!connection.isConnectionLost());
    QVERIFY(!state->isUnreachable());
    QTRY_VERIFY_WITH_TIMEOUT(answering.count >= 1, cBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(back.count, down.count, cBoundMs);
    if (!launcherToo)
        QCOMPARE(m_Watch->restarts(), 0);
    QCOMPARE(m_Watch->failedRestarts(), 0);
    // One server on the data folder, with its launcher.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this]() {
            int servers = 0;
            for (qint64 pid : m_Server.processes())
                servers += isServer(pid) ? 1 : 0;
            return servers == 1;
        }(),
        cBoundMs);
    m_Watch->stop();
    QVERIFY(!m_Watch->isWatching());
}

void TstDBWatch::failedStartTriedAgain()
{
    // The server is gone, and so is the program's data folder.
    QVERIFY(killServer(true));
    const QString data = m_Server.qv2Folder().chopped(1);
    const QString aside = data + QStringLiteral(".aside");
    QVERIFY(QDir().rename(data, aside));

    CDBServerState *state = CDBServerState::instance();
    CCount down(state, &CDBServerState::doServerDown);
    CCount back(state, &CDBServerState::doServerBack);
    TestDatabase::OutputToFile output(m_Server.logFile());
    TestSupport::LogCapture log;
    m_Watch = std::make_unique<CDataBaseWatch>(quickPolicy(0));
    CCount failed(m_Watch.get(), &CDataBaseWatch::doRestartFailed);
    m_Watch->start();
    // Each start is refused, again after a pause: no new data folder is made under the program.
    QTRY_VERIFY_WITH_TIMEOUT(m_Watch->failedRestarts() >= 2, cBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(down.count, 1, cBoundMs);
    QVERIFY(!QFileInfo::exists(data));
    QVERIFY(m_Server.processes().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(failed.count >= 2, cBoundMs);
    QVERIFY2(failed.calls.first().value(0).contains(QStringLiteral("gone")),
        qPrintable(failed.calls.first().value(0)));
    QCOMPARE(m_Watch->restarts(), 0);
    // An outage with a folder the person took away: Warnings, and the tries that fail alike are
    // told once.
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("could not be started again")).size(), 1);
    QVERIFY2(log.lines(QtCriticalMsg)
                 .filter(QRegularExpression(QStringLiteral("CDataBase(Watch)?\\.cpp")))
                 .isEmpty(),
        qPrintable(log.text()));

    // The folder is back: the next try starts the server.
    QVERIFY(QDir().rename(aside, data));
    QTRY_VERIFY_WITH_TIMEOUT(m_Watch->restarts() >= 1, cBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(back.count, 1, cBoundMs);
    QVERIFY(serverAnswers());
    QCoreApplication::processEvents();
    QCOMPARE(down.count, 1);
}

void TstDBWatch::stopWhileALookWaitsOnAServerThatDoesNotAnswer()
{
    QList<qint64> servers;
    for (qint64 pid : m_Server.processes()) {
        if (isServer(pid))
            servers << pid;
    }
    QCOMPARE(servers.size(), 1);
    // The server stands still: it takes connections and answers nothing.
    QVERIFY(::kill(pid_t(servers.first()), SIGSTOP) == 0);
    struct SGoOn
    {
        qint64 pid;
        ~SGoOn() { ::kill(pid_t(pid), SIGCONT); }
    } goOn {servers.first()};

    CDBServerState *state = CDBServerState::instance();
    TestSupport::LogCapture log;
    m_Watch = std::make_unique<CDataBaseWatch>(quickPolicy(0));
    m_Watch->start();
    // The first look waits on the server until its probe times out.
    QTRY_VERIFY(m_Watch->looks() >= 1);

    QElapsedTimer took;
    took.start();
    m_Watch->stop();
    const qint64 elapsed = took.elapsed();
    QVERIFY(!m_Watch->isWatching());
    // The program stops its server itself: nobody is told of a server down, and none is started.
    QVERIFY(!state->isDown());
    QCOMPARE(m_Watch->restarts(), 0);
    QCOMPARE(m_Watch->failedRestarts(), 0);
    QVERIFY2(!log.contains(QStringLiteral("does not answer")), qPrintable(log.text()));
    // No more than the look under way: one probe, within its time-outs.
    QVERIFY2(elapsed < 25000, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_Watch->looks(), 1);
}

QTEST_GUILESS_MAIN(TstDBWatch)
#include "tst_dbwatch.moc"
