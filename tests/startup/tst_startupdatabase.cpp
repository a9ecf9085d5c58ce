// The start-up's database step after a start the server control refused: whatever answers then on
// the socket below the refused folder is another user's server, which the program neither takes
// for its own nor ends. Here `nobody` made the user folder and runs a server of its own in it;
// handing folders to another user needs root, so the test skips otherwise.
#include "../database/PrivateServer.h"
#include "app/CStartUp.h"

#include <QProcess>
#include <QtTest>

#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const uid_t cStranger = 65534;
const gid_t cStrangerGroup = 65534;

// The effective uid of a running process, -1 when it has gone.
qint64 ownerOf(qint64 pid)
{
    struct stat info;
    if (::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &info) != 0)
        return -1;
    return info.st_uid;
}

} // namespace

class TestStartUpDataBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedStartTakesNoOtherServer();

private:
    PrivateServer m_Server;
};

void TestStartUpDataBase::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("giving folders to another user needs root");
    QVERIFY(m_Server.prepare());
}

void TestStartUpDataBase::cleanupTestCase()
{
    if (::geteuid() != 0)
        return;
    // The other user's server is the test's to end, never the program's.
    for (qint64 pid : m_Server.processes())
        ::kill(pid_t(pid), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(m_Server.processes().isEmpty(), 30000);
}

void TestStartUpDataBase::refusedStartTakesNoOtherServer()
{
    // The other user made the user folder and the mysql folder (in a home it may enter), with a
    // data folder of its own that answers the program's login, and runs its server on it.
    const QString home = m_Server.home();
    const QString user = home + QStringLiteral("/.qv2");
    const QString mysql = user + QStringLiteral("/mysql");
    const QString data = m_Server.dataFolder();
    QVERIFY(::chmod(QFile::encodeName(home).constData(), 0755) == 0);
    QVERIFY(QDir().mkpath(mysql + QStringLiteral("/tmp")));
    QVERIFY(QFileInfo(data).isDir());
    QVERIFY(TestSupport::giveTree(user, cStranger, cStrangerGroup)
        && ::chmod(QFile::encodeName(user).constData(), 0755) == 0);
    char server[PATH_MAX];
    QVERIFY(::realpath("/usr/sbin/mariadbd", server));
    {
        TestDatabase::OutputToFile output(m_Server.logFile());
        QVERIFY(QProcess::startDetached(QFile::decodeName(server),
            {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                QStringLiteral("--socket=") + m_Server.socket(), QStringLiteral("--skip-networking"),
                QStringLiteral("--pid-file=") + data + QStringLiteral("strangers.pid"),
                QStringLiteral("--log-error=") + data + QStringLiteral("strangers.err"),
                QStringLiteral("--tmpdir=") + mysql + QStringLiteral("/tmp"),
                QStringLiteral("--user=nobody")}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_Server.socket()), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_Server.processes().isEmpty() && ownerOf(m_Server.processes().first()) == cStranger, 30000);
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    {
        // It answers the login the program would use.
        QSqlDatabase db = m_Server.open(QStringLiteral("probe"));
        QTRY_VERIFY_WITH_TIMEOUT(db.isOpen() || db.open(), 30000);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));

    bool started = true;
    bool taken = true;
    {
        TestDatabase::OutputToFile output(m_Server.logFile());
        CStartUp startUp;
        started = startUp.startDataBase();
        taken = startUp.isDataBaseRunning();
    }
    QVERIFY(!started);
    QVERIFY(!taken);
    // Nothing of the other user's folder was touched: its server's socket is still there.
    QVERIFY(QFileInfo::exists(m_Server.socket()));
    QVERIFY2(CDataBase::instance()->lastStartError().contains(mysql + QLatin1Char(' ')),
        qPrintable(CDataBase::instance()->lastStartError()));
    // The other user's server runs on: it is not the program's to end.
    const QList<qint64> running = m_Server.processes();
    QCOMPARE(running.size(), 1);
    QCOMPARE(ownerOf(running.first()), qint64(cStranger));
}

QTEST_MAIN(TestStartUpDataBase)
#include "tst_startupdatabase.moc"
