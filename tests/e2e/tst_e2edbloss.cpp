// Two devices on a WebDAV depot; the receiving device's own database server dies in the middle of
// a package it takes: once the first message of the package is taken, inside the package's
// transaction, the server is killed (once alone, its launcher starting it again; once with its
// launcher, so that nothing but the program starts it again). And it dies while the device's
// synchroniser applies a large batch of received files (A makes 2,000 small files at once, and B's
// server is killed once B holds a few hundred of them): whatever B failed to apply while the
// server was gone is applied once it answers again. The device goes on by itself, without a
// restart of the program: both folders end equal, with nothing lost and nothing twice (each
// version once, each message once), and the program ran all along.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <csignal>

using E2E::CDevice;

namespace {

const int cBoundMs = 600000;
const int cFilesPerRound = 6;
const int cBatchFiles = 2000;
// B's server dies once B holds this many of the batch's files.
const int cKillAfterFiles = 300;
// Once its server answers again, B goes on: a loaded machine applies the batch slowly, but a
// stretch this long in which B neither applies a file nor takes up a stored event means it is
// stuck (nothing but the program's own going on brings a file it failed to apply back before a
// restart).
const int cStuckMs = 60000;
const int cSyncNowEveryMs = 5000;

// The server program runs under the name of its link in the user's folder; its launcher is a script.
bool isServerProcess(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = cmdline.readAll().split('\0').value(0);
    return QFileInfo(QFile::decodeName(first)).fileName() == QLatin1String("Quorvex2Database");
}

bool gone(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    // A process killed is gone once it is no more than an entry for its parent to reap.
    return status.readAll().contains("State:\tZ");
}

int filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size();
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
    void serverDiesWhileFilesAreApplied_data();
    void serverDiesWhileFilesAreApplied();

private:
    // After B went on: a server runs for B again, guarded against outliving the test; and every
    // version and every message is once on B, as on A.
    void checkServerAgainAndEachOnce();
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

// The kill is on purpose: B tells the server's loss as an outage, in Warnings only; the check of
// the devices' logs finds no Critical line.
void TstE2EDBLoss::serverDiesInTheMiddleOfAPackage()
{
    QFETCH(bool, launcherToo);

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
    // Who started it is read now, while its line is new: a long run's log is rotated away later.
    if (launcherToo)
        QVERIFY2(E2E::waitUntil(
                     [&]() {
                         return m_B->logText().contains(
                             QStringLiteral("the database server was started again"));
                     },
                     cBoundMs, {m_A.get(), m_B.get()}),
            qPrintable(failureText(QStringLiteral("B's program did not start its server again"))));
    // B goes on by itself: the same folders, both queues empty, the same program all along.
    QString why;
    const E2E::TTree expected = E2E::spaceTree(m_RootA);
    QVERIFY2(m_Two.waitForBoth(cBoundMs, why, &expected), qPrintable(failureText(why)));
    QVERIFY(m_B->isRunning());
    QCOMPARE(m_B->processId(), program);
    checkServerAgainAndEachOnce();
    if (QTest::currentTestFailed())
        return;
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

void TstE2EDBLoss::checkServerAgainAndEachOnce()
{
    // A server runs for B again (started by its launcher, or by the program itself), guarded
    // against outliving the test.
    QVERIFY(!m_B->serverProcesses().isEmpty());
    m_B->guardServerAgain();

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
}

void TstE2EDBLoss::serverDiesWhileFilesAreApplied_data()
{
    QTest::addColumn<bool>("launcherToo");
    QTest::newRow("its launcher starts it again") << false;
    QTest::newRow("nothing starts it again") << true;
}

void TstE2EDBLoss::serverDiesWhileFilesAreApplied()
{
    QFETCH(bool, launcherToo);
    const qint64 program = m_B->processId();
    QVERIFY(program > 0);

    // A makes the batch's files at once; they travel as one large batch.
    static int batch = 0;
    ++batch;
    const QString folder = QStringLiteral("/batch%1").arg(batch);
    for (int i = 0; i < cBatchFiles; ++i) {
        QByteArray content = "batch " + QByteArray::number(batch) + " file " + QByteArray::number(i) + '\n';
        content = content.repeated(1024 / content.size() + 1).left(1024);
        QVERIFY(TestSupport::writeFile(m_RootA + folder + QStringLiteral("/file%1.txt").arg(i), content));
    }
    QVERIFY(m_A->requestScan(m_Two.spaceA));

    // B applies them (asked to read the log now and then, so that it does not wait for its next
    // poll): once it holds a few hundred, its server dies in the middle of the batch.
    const QString folderB = m_RootB + folder;
    QVERIFY2(E2E::waitUntil(
                 [&]() { return filesIn(folderB) >= cKillAfterFiles; }, cBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("B never held %1 files of the batch").arg(cKillAfterFiles))));
    QList<qint64> servers;
    for (qint64 pid : m_B->serverProcesses()) {
        if (isServerProcess(pid))
            servers << pid;
        else if (launcherToo)
            ::kill(pid_t(pid), SIGKILL);
    }
    QCOMPARE(servers.size(), 1);
    ::kill(pid_t(servers.first()), SIGKILL);
    const int heldAtKill = filesIn(folderB);
    QVERIFY2(StartUpSupport::waitFor([&]() { return gone(servers.first()); }, 60000, 20),
        "B's database server did not end");
    QVERIFY2(heldAtKill < cBatchFiles,
        qPrintable(QStringLiteral("B held every file before its server died: %1").arg(heldAtKill)));
    qInfo("B's server killed while B held %d of %d files", heldAtKill, cBatchFiles);

    // The test reads B's database too: it waits until a server answers there again (started by
    // its launcher, or by B's program).
    QVERIFY2(E2E::waitUntil([&]() { return m_B->count(QStringLiteral("SELECT 1")) == 1; }, cBoundMs,
                 {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("no database server answers for B again"))));
    // Who started it is read now, while its line is new: a long run's log is rotated away later.
    if (launcherToo)
        QVERIFY2(E2E::waitUntil(
                     [&]() {
                         return m_B->logText().contains(
                             QStringLiteral("the database server was started again"));
                     },
                     cBoundMs, {m_A.get(), m_B.get()}),
            qPrintable(failureText(QStringLiteral("B's program did not start its server again"))));
    // B goes on by itself, without a restart: every file, both queues empty, the same program all
    // along. (The sync it is asked for now and then reads the log, which holds nothing new: what
    // B failed to apply is its own to take up again.)
    QElapsedTimer sinceBack;
    sinceBack.start();
    QElapsedTimer sinceSync;
    sinceSync.start();
    const E2E::TTree expected = E2E::spaceTree(m_RootA);
    const QString storedEvents = QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1");
    const bool converged = TestSupport::waitWhileProgressing(
        [&]() {
            if (!m_B->isRunning())
                return true;
            if (sinceSync.elapsed() >= cSyncNowEveryMs) {
                m_A->syncNow();
                m_B->syncNow();
                sinceSync.restart();
            }
            // The trees are compared only once every file is there.
            return m_A->queuesEmpty(m_Two.spaceA) && m_B->queuesEmpty(m_Two.spaceB)
                && filesIn(folderB) == cBatchFiles && E2E::spaceTree(m_RootB) == expected;
        },
        // Each file applied and each stored event taken up moves this.
        [&]() { return qint64(filesIn(folderB)) * 100000 - count(*m_B, storedEvents, m_Two.spaceB); },
        cStuckMs);
    QVERIFY2(m_B->isRunning(), qPrintable(m_B->diagnostics()));
    QVERIFY2(converged,
        qPrintable(failureText(
            QStringLiteral("B holds %1 of %2 files %3 ms after its server answered again: %4\nA: %5\nB: %6")
                .arg(filesIn(folderB))
                .arg(cBatchFiles)
                .arg(sinceBack.elapsed())
                .arg(E2E::treeDifference(E2E::spaceTree(m_RootB), expected), m_A->queueSummary(m_Two.spaceA),
                    m_B->queueSummary(m_Two.spaceB)))));
    qInfo("B went on %lld ms after its server answered again", sinceBack.elapsed());
    QCOMPARE(m_B->processId(), program);
    checkServerAgainAndEachOnce();
    if (QTest::currentTestFailed())
        return;
    const QString files = QStringLiteral("SELECT COUNT(*) FROM tbl_file f WHERE f.SpaceID = %1 AND f.Path "
                                         "LIKE '%batch%2/%' AND f.Name LIKE 'file%.txt'");
    QCOMPARE(m_B->count(files.arg(m_Two.spaceB).arg(batch)), qlonglong(cBatchFiles));
    QCOMPARE(filesIn(folderB), cBatchFiles);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TstE2EDBLoss test;
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2edbloss.moc"
