// The receiving device's whole home (its data folder, database and space folder) lies on a small
// file system that runs full before the other device writes: the messages themselves find no room.
// Once room is freed the receiver goes on by itself within seconds, with the default poll interval
// and without a sync request: nothing waits for the poll's next turn or a back-off. Through each
// depot (mod_dav behind the tests' proxy, our own hosting protocol).

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QtTest>

#include <memory>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
// Far below the default poll interval (300 s), and the back-off that doubled it.
const int cRoomBoundMs = 240000;
// Room beside what the home holds when it moves onto its small disk.
const qint64 cHeadroom = 96LL * 1024 * 1024;

// The bytes the files below `folder` take (a database's files are written whole).
qint64 bytesBelow(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += (it.fileInfo().size() + 4095) / 4096 * 4096;
    }
    return bytes;
}

// The roads that meet the full disk on the device now.
QStringList fullRoads(CDevice &device)
{
    QStringList roads;
    const QJsonObject answer = device.command({{"command", "diskFull"}}, 20000);
    for (const QJsonValue &road : answer.value(QStringLiteral("full")).toArray())
        roads << road.toString();
    return roads;
}

} // namespace

class TstE2EFullDisk : public QObject
{
    Q_OBJECT

public:
    explicit TstE2EFullDisk(E2E::ADepot &depot)
        : m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void receiverGoesOnOnceThereIsRoom();

private:
    E2E::STwoDeviceSpace m_Two;
    std::unique_ptr<TestSupport::SmallDisk> m_Disk;
};

void TstE2EFullDisk::initTestCase()
{
    QString error;
    QVERIFY2(m_Two.start(QStringLiteral("annapc"), QStringLiteral("annabook"), error), qPrintable(error));
    QString why;
    QVERIFY2(
        m_Two.createAndJoin(QStringLiteral("Shared"), cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
}

void TstE2EFullDisk::cleanupTestCase()
{
    // The devices end before their disk goes.
    QString why;
    const bool clean = m_Two.stop(why);
    m_Disk.reset();
    QVERIFY2(clean, qPrintable(why));
}

void TstE2EFullDisk::receiverGoesOnOnceThereIsRoom()
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    // The receiver's home moves onto a small disk of its own while it is stopped.
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
    const qint64 bytes = bytesBelow(b.home()) + cHeadroom;
    m_Disk = std::make_unique<TestSupport::SmallDisk>(b.home(), bytes);
    if (!m_Disk->isValid())
        QSKIP(qPrintable(m_Disk->skipReason()));
    QString error;
    QVERIFY2(b.start(error), qPrintable(error));
    qInfo("%s: the receiver's home on a disk of %lld MiB", qPrintable(m_Two.depot.name()), bytes >> 20);

    // What goes wrong on the receiver while its home is full is told as a full disk.
    E2E::expectCriticalLine(QRegularExpression(QStringLiteral("disk full: the .* stops at .*")));
    // No room left before the sender writes: the messages themselves find none.
    QVERIFY(m_Disk->fill());
    QVERIFY(TestSupport::writeFile(
        m_Two.rootA + QStringLiteral("/while-full/notes.txt"), "written while the other home was full\n"));
    QVERIFY(TestSupport::writeFile(
        m_Two.rootA + QStringLiteral("/while-full/table.bin"), TestSupport::incompressible(300000, 7u)));
    // The sender has recorded both files and sent everything: the message is on the depot.
    const QString recorded
        = QStringLiteral("SELECT COUNT(DISTINCT f.Name) FROM tbl_version v, tbl_file f WHERE "
                         "v.FileID = f.ID AND f.SpaceID = %1 AND f.Name IN ('notes.txt', "
                         "'table.bin')")
              .arg(m_Two.spaceA);
    QVERIFY2(E2E::waitUntil(
                 [&]() { return a.count(recorded) == 2 && a.queuesEmpty(m_Two.spaceA); }, cSyncBoundMs, {&a}),
        qPrintable(m_Two.failureText(QStringLiteral("the sender did not send its files"))));
    // The person asks the receiver once to read the log: it meets the full disk with the message,
    // and nothing of it arrives. Nothing else asks it to poll: once the full disk is seen, no read
    // of the log is on its way.
    QVERIFY(b.syncNow());
    QVERIFY2(
        StartUpSupport::waitFor(
            [&]() { return !b.isRunning() || fullRoads(b).contains(QStringLiteral("download of messages")); },
            cSyncBoundMs, 250),
        qPrintable(m_Two.failureText(
            QStringLiteral("the receiver never met the full disk: ") + fullRoads(b).join(QLatin1Char(',')))));
    QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
    QVERIFY(!QFileInfo::exists(m_Two.rootB + QStringLiteral("/while-full/notes.txt")));

    // Room again: nothing is pressed, no sync is asked for.
    QVERIFY(m_Disk->release());
    QElapsedTimer clock;
    clock.start();
    const E2E::TTree expected = E2E::spaceTree(m_Two.rootA);
    const bool arrived = StartUpSupport::waitFor(
        [&]() {
            return !b.isRunning() || (E2E::spaceTree(m_Two.rootB) == expected && b.queuesEmpty(m_Two.spaceB));
        },
        cRoomBoundMs, 250);
    QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
    QVERIFY2(arrived,
        qPrintable(m_Two.failureText(QStringLiteral("not there %1 ms after room came back: %2")
                                         .arg(clock.elapsed())
                                         .arg(E2E::treeDifference(E2E::spaceTree(m_Two.rootB), expected)))));
    qInfo("%s: the receiver went on %lld ms after room came back", qPrintable(m_Two.depot.name()),
        clock.elapsed());
    QCOMPARE(TestSupport::readFile(m_Two.rootB + QStringLiteral("/while-full/table.bin")),
        TestSupport::incompressible(300000, 7u));
    QTRY_VERIFY_WITH_TIMEOUT(fullRoads(b).isEmpty(), 60000);
}

// The same scenario through each depot, one after the other.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    E2E::CDavDepot dav;
    E2E::COwnProtocolDepot own;
    int failed = 0;
    for (E2E::ADepot *depot : {static_cast<E2E::ADepot *>(&dav), static_cast<E2E::ADepot *>(&own)}) {
        TstE2EFullDisk test(*depot);
        failed += E2E::runTwoDeviceTest(test, argc, argv);
    }
    return failed;
}

#include "tst_e2efulldisk.moc"
