// Two devices on a WebDAV depot; the receiving device's own database server dies in the middle of
// a package it takes: once the first message of the package is taken, inside the package's
// transaction, the server is killed (once alone, its launcher starting it again; once with its
// launcher, so that nothing but the program starts it again). The device goes on by itself,
// without a restart of the program: both folders end equal, with nothing lost and nothing twice
// (each version once, each message once), and the program ran all along.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using E2E::CDevice;

namespace {

const int cBoundMs = 600000;
const int cFilesPerRound = 6;

// The server program runs under the name of its link in the user's folder; its launcher is a script.
bool isServerProcess(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = cmdline.readAll().split('\0').value(0);
    return QFileInfo(QFile::decodeName(first)).fileName() == QLatin1String("Quorvex2Database");
}

} // namespace

class TstE2EDBLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void createAndJoin();
    void serverDiesInTheMiddleOfAPackage_data();
    void serverDiesInTheMiddleOfAPackage();

private:
    QString failureText(const QString &why) const { return m_Two.failureText(why); }
    qlonglong count(CDevice &device, const QString &statement, quint32 spaceID)
    {
        return device.count(statement.arg(spaceID));
    }

    E2E::CDavDepot m_Depot;
    E2E::STwoDeviceSpace m_Two {m_Depot};
    std::unique_ptr<CDevice> &m_A = m_Two.a;
    std::unique_ptr<CDevice> &m_B = m_Two.b;
    const QString &m_RootA = m_Two.rootA;
    const QString &m_RootB = m_Two.rootB;
};

void TstE2EDBLoss::initTestCase()
{
    QString error;
    QVERIFY2(m_Two.start(QStringLiteral("annapc"), QStringLiteral("annabook"), error), qPrintable(error));
}

void TstE2EDBLoss::cleanupTestCase()
{
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
}

void TstE2EDBLoss::createAndJoin()
{
    QString why;
    QVERIFY2(m_Two.createAndJoin(QStringLiteral("Kept"), cBoundMs, why), qPrintable(failureText(why)));
}

void TstE2EDBLoss::serverDiesInTheMiddleOfAPackage_data()
{
    QTest::addColumn<bool>("launcherToo");
    QTest::newRow("its launcher starts it again") << false;
    QTest::newRow("nothing starts it again") << true;
}

void TstE2EDBLoss::serverDiesInTheMiddleOfAPackage()
{
    QFETCH(bool, launcherToo);
    // The kill is on purpose: what B logs while its server is gone. Its connections report the
    // loss and the failed reopen, and a module's step that the gone server failed names itself
    // ("Failed to <step>") with the database error. The watch tells the outage as a Warning.
    for (const char *pattern :
        {"\"?Connection: \"?\\S+\"? lost: \\d+ .*", "Error opening connection: .*", "Failed to  .+",
            "CDataBase(Transaction|Connection)Error:\\s+Database (transaction|connection) error.*"})
        E2E::expectCriticalLine(QRegularExpression(QString::fromLatin1(pattern)));

    const qint64 program = m_B->processId();
    QVERIFY(program > 0);
    QJsonArray servers;
    QJsonArray launchers;
    for (qint64 pid : m_B->serverProcesses()) {
        if (isServerProcess(pid))
            servers << double(pid);
        else if (launcherToo)
            launchers << double(pid);
    }
    QCOMPARE(servers.size(), 1);
    QVERIFY(!launcherToo || !launchers.isEmpty());
    const QJsonObject armed = m_B->command(
        QJsonObject {{"command", "stopDatabaseInPackage"}, {"servers", servers}, {"launchers", launchers}});
    QVERIFY2(armed.value("ok").toBool(), qPrintable(QJsonDocument(armed).toJson()));

    // A's files travel in packages of several messages; B takes the first of them.
    static int round = 0;
    ++round;
    const QString folder = QStringLiteral("/round%1").arg(round);
    for (int i = 0; i < cFilesPerRound; ++i)
        QVERIFY(TestSupport::writeFile(m_RootA + folder + QStringLiteral("/file%1.txt").arg(i),
            QByteArray("round ") + QByteArray::number(round) + " file " + QByteArray::number(i) + '\n'));
    QVERIFY(m_A->requestScan(m_Two.spaceA));
    QVERIFY2(
        E2E::waitUntil(
            [&]() {
                return m_B->command(QJsonObject {{"command", "databaseStopped"}}).value("stopped").toBool();
            },
            cBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("B's database server was never stopped in a package"))));

    // The test reads B's database too: it waits until a server answers there again (started by
    // its launcher, or by B's program).
    QVERIFY2(E2E::waitUntil([&]() { return m_B->count(QStringLiteral("SELECT 1")) == 1; }, cBoundMs,
                 {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("no database server answers for B again"))));
    // B goes on by itself: the same folders, both queues empty, the same program all along.
    QString why;
    const E2E::TTree expected = E2E::spaceTree(m_RootA);
    QVERIFY2(m_Two.waitForBoth(cBoundMs, why, &expected), qPrintable(failureText(why)));
    QVERIFY(m_B->isRunning());
    QCOMPARE(m_B->processId(), program);
    // A server runs for B again (started by its launcher, or by the program itself), guarded
    // against outliving the test.
    QVERIFY(!m_B->serverProcesses().isEmpty());
    m_B->guardServerAgain();
    if (launcherToo)
        QVERIFY2(m_B->logText().contains(QStringLiteral("the database server was started again")),
            qPrintable(failureText(QStringLiteral("B's program did not start its server again"))));

    // Nothing lost, nothing twice: every version and every message once on B, as on A.
    const QString versions = QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1");
    const QString distinctVersions
        = QStringLiteral("SELECT COUNT(DISTINCT GlobalID) FROM tbl_version WHERE SpaceID = %1");
    QCOMPARE(count(*m_B, versions, m_Two.spaceB), count(*m_A, versions, m_Two.spaceA));
    QCOMPARE(count(*m_B, versions, m_Two.spaceB), count(*m_B, distinctVersions, m_Two.spaceB));
    QCOMPARE(count(*m_B, QStringLiteral("SELECT COUNT(*) FROM tbl_processedmessage WHERE SpaceID = %1"),
                 m_Two.spaceB),
        count(*m_B,
            QStringLiteral("SELECT COUNT(DISTINCT MessageID) FROM tbl_processedmessage WHERE SpaceID = %1"),
            m_Two.spaceB));
    for (int i = 0; i < cFilesPerRound; ++i) {
        const QString where
            = QStringLiteral("f.SpaceID = %1 AND f.Name = 'file%2.txt' AND f.Path LIKE '%round%3/%'")
                  .arg(m_Two.spaceB)
                  .arg(i)
                  .arg(round);
        QCOMPARE(m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file f WHERE ") + where), 1);
        QCOMPARE(
            m_B->count(
                QStringLiteral("SELECT COUNT(*) FROM tbl_version v JOIN tbl_file f ON f.ID = v.FileID WHERE ")
                + where),
            1);
    }
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TstE2EDBLoss test;
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2edbloss.moc"
