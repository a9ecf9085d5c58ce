// The receiving device runs out of room before the other device writes, and goes on by itself
// within seconds once room is freed, with the default poll interval and without a sync request:
// nothing waits for the poll's next turn, a back-off or a retry's period. Two rows, one after the
// other, through each depot (mod_dav behind the tests' proxy, our own hosting protocol):
// - the receiver's whole home (its data folder, database and space folder) lies on a small file
//   system: the messages themselves find no room;
// - the receiver's space folder alone lies on a small file system of its own (its home has room):
//   the messages and their content arrive, and the exchange into the space folder meets the full
//   disk. The delayed events are taken again when room returns, not at the held-back retry's next
//   period (made an hour for this row, so that nothing else takes them up within the bound);
// - the receiver's space folder lies on a file system of its own whose inodes run out while its
//   bytes stay free: the exchange waits quietly (no look finds room that is not there, so it does
//   not try again and again, and it says so once), and goes on within seconds once inodes return.
//   The files go into a folder that stands on both devices before.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
// Far below the default poll interval (300 s), and the back-off that doubled it.
const int cRoomBoundMs = 240000;
// Far below the held-back retry's period: the exchange's room watch looks every few seconds at most.
const int cExchangeRoomBoundMs = 30000;
// Inodes return: the exchange goes on within this bound.
const int cInodesRoomBoundMs = 15000;
// While the inodes are spent: the looks of the exchange's room watch that find no room before the
// test counts its tries, and the tries (and Warnings of the full disk) that may come meanwhile.
const int cLooksWithoutRoom = 6;
const int cTriesBound = 2;
const int cWarningsBound = 1;
const int cQuietBoundMs = 120000;
// Room beside what the home holds when it moves onto its small disk, and the space folders.
const qint64 cHeadroom = 96LL * 1024 * 1024;
const qint64 cSpacesHeadroom = 8LL * 1024 * 1024;
// The disk without inodes: bytes to spare, and inodes beside what the space folders take.
const qint64 cInodesDiskHeadroom = 64LL * 1024 * 1024;
const qint64 cInodesHeadroom = 256;
const int cTableSize = 300000;

// How often the receiver's log of this run holds `pattern` (a line's message at any level).
int linesMatching(CDevice &device, const QRegularExpression &pattern)
{
    int count = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(device.logText());
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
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

    void receiverGoesOnOnceThereIsRoom_data();
    void receiverGoesOnOnceThereIsRoom();

private:
    E2E::STwoDeviceSpace m_Two;
    // The home's disk, and the space folders' disk (mounted on the home's when both rows ran).
    std::unique_ptr<TestSupport::SmallDisk> m_Disk;
    std::unique_ptr<TestSupport::SmallDisk> m_SpacesDisk;
    // The space folders' disk without inodes (mounted on the one before).
    std::unique_ptr<TestSupport::SmallDisk> m_InodesDisk;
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
    // The devices end before their disks go, and the disks go before the homes: a home removed
    // while a small disk lies over it leaves what lay beneath behind (a whole data folder a run).
    QString why;
    bool clean = true;
    for (CDevice *device : {m_Two.a.get(), m_Two.b.get()}) {
        if (device && device->isRunning() && !device->stop()) {
            why += device->diagnostics();
            clean = false;
        }
    }
    m_InodesDisk.reset();
    m_SpacesDisk.reset();
    m_Disk.reset();
    clean = m_Two.stop(why) && clean;
    QVERIFY2(clean, qPrintable(why));
}

void TstE2EFullDisk::receiverGoesOnOnceThereIsRoom_data()
{
    QTest::addColumn<bool>("spaceFolderAlone");
    // What runs out: the inodes of the space folders' disk (its bytes stay free), or its bytes.
    QTest::addColumn<bool>("inodes");
    QTest::newRow("the whole home") << false << false;
    QTest::newRow("the space folder alone") << true << false;
    QTest::newRow("the space folder alone, out of inodes") << true << true;
}

void TstE2EFullDisk::receiverGoesOnOnceThereIsRoom()
{
    QFETCH(bool, spaceFolderAlone);
    QFETCH(bool, inodes);
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    // What moves onto the small disk, and the road that meets it full.
    const QString moved = spaceFolderAlone ? b.spacesBase() : b.home();
    const QString road = spaceFolderAlone ? QStringLiteral("exchange into the space folder")
                                          : QStringLiteral("download of messages");
    const QString folder = inodes ? QStringLiteral("/while-no-inodes")
        : spaceFolderAlone        ? QStringLiteral("/while-space-full")
                                  : QStringLiteral("/while-full");
    std::unique_ptr<TestSupport::SmallDisk> &disk
        = inodes ? m_InodesDisk : (spaceFolderAlone ? m_SpacesDisk : m_Disk);
    // The receiver's home, or its space folders, move onto a small disk of their own while it is
    // stopped (the disk's filler lies beside the space folder, not in it).
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
    const qint64 bytes = E2E::bytesBelow(moved)
        + (inodes ? cInodesDiskHeadroom : (spaceFolderAlone ? cSpacesHeadroom : cHeadroom));
    disk = std::make_unique<TestSupport::SmallDisk>(
        moved, bytes, inodes ? TestSupport::entriesBelow(moved) + 1 + cInodesHeadroom : 0);
    if (!disk->isValid())
        QSKIP(qPrintable(disk->skipReason()));
    QVERIFY(m_Two.rootB.startsWith(moved + QLatin1Char('/')));
    QString error;
    QVERIFY2(b.start(error), qPrintable(error));
    qInfo("%s: %s on a disk of %lld MiB", qPrintable(m_Two.depot.name()),
        spaceFolderAlone ? "the receiver's space folders" : "the receiver's home", bytes >> 20);
    if (spaceFolderAlone) {
        // Nothing but the room coming back takes the delayed events up within the bound.
        const QJsonObject period = b.command({{"command", "heldBackRetry"}, {"ms", 3600000}});
        QVERIFY2(period.value(QStringLiteral("ok")).toBool(), qPrintable(b.diagnostics()));
    }

    // What goes wrong on the receiver while its disk is full is told as a full disk.
    E2E::expectCriticalLine(QRegularExpression(QStringLiteral("disk full: the .* stops at .*")));
    if (inodes) {
        // The folder stands on both devices before the inodes run out: what waits is the exchange
        // of the files into it.
        QVERIFY(TestSupport::writeFile(m_Two.rootA + folder + QStringLiteral("/before.txt"), "before\n"));
        const QString sent = QStringLiteral("SELECT COUNT(*) FROM tbl_version v, tbl_file f WHERE v.FileID = "
                                            "f.ID AND f.SpaceID = %1 AND f.Name = 'before.txt'")
                                 .arg(m_Two.spaceA);
        QVERIFY2(E2E::waitUntil(
                     [&]() { return a.count(sent) == 1 && a.queuesEmpty(m_Two.spaceA); }, cSyncBoundMs, {&a}),
            qPrintable(m_Two.failureText(QStringLiteral("the sender did not send the first file"))));
        QVERIFY(b.syncNow());
        const E2E::TTree before = E2E::spaceTree(m_Two.rootA);
        QVERIFY2(
            StartUpSupport::waitFor(
                [&]() { return !b.isRunning() || E2E::spaceTree(m_Two.rootB) == before; }, cSyncBoundMs, 250),
            qPrintable(m_Two.failureText(QStringLiteral("the folder did not arrive"))));
        QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
    }
    // No room left before the sender writes.
    QVERIFY(inodes ? disk->fillInodes() : disk->fill());
    QVERIFY(TestSupport::writeFile(
        m_Two.rootA + folder + QStringLiteral("/notes.txt"), "written while the other disk was full\n"));
    QVERIFY(TestSupport::writeFile(
        m_Two.rootA + folder + QStringLiteral("/table.bin"), TestSupport::incompressible(cTableSize, 7u)));
    // The sender has recorded both files and sent everything: the message is on the depot.
    const QString recorded
        = QStringLiteral("SELECT COUNT(DISTINCT f.Name) FROM tbl_version v, tbl_file f WHERE "
                         "v.FileID = f.ID AND f.SpaceID = %1 AND f.Name IN ('notes.txt', "
                         "'table.bin') AND f.Path LIKE '%2/%'")
              .arg(m_Two.spaceA)
              .arg(folder);
    QVERIFY2(E2E::waitUntil(
                 [&]() { return a.count(recorded) == 2 && a.queuesEmpty(m_Two.spaceA); }, cSyncBoundMs, {&a}),
        qPrintable(m_Two.failureText(QStringLiteral("the sender did not send its files"))));
    // The person asks the receiver once to read the log: it meets the full disk, and nothing of
    // the files arrives. Nothing else asks it to poll: once the full disk is seen, no read of the
    // log is on its way.
    QVERIFY(b.syncNow());
    QVERIFY2(StartUpSupport::waitFor(
                 [&]() { return !b.isRunning() || b.fullRoads().contains(road); }, cSyncBoundMs, 250),
        qPrintable(m_Two.failureText(QStringLiteral("the receiver never met the full disk: ")
            + b.fullRoads().join(QLatin1Char(',')))));
    QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
    // The space folder's disk is full, not the home's.
    if (spaceFolderAlone)
        QCOMPARE(b.fullRoads(), QStringList {road});
    QVERIFY(!QFileInfo::exists(m_Two.rootB + folder + QStringLiteral("/notes.txt")));
    if (inodes) {
        // Bytes are free but no file can be made: the exchange waits without trying again and
        // again, and says so once.
        QVERIFY(disk->available() > cInodesDiskHeadroom / 2);
        const QRegularExpression looks(
            QStringLiteral("no room yet for the exchange into the space folder at"));
        const QRegularExpression tries(
            QStringLiteral("room again for the exchange into the space folder: the held-back events go on"));
        const QRegularExpression warnings(
            QStringLiteral("^\\S+ \\S+\\s+\\[Warning\\].*disk full: the exchange into the space folder"),
            QRegularExpression::MultilineOption);
        StartUpSupport::waitFor(
            [&]() {
                return !b.isRunning() || linesMatching(b, looks) >= cLooksWithoutRoom
                    || linesMatching(b, tries) > cTriesBound || linesMatching(b, warnings) > cWarningsBound;
            },
            cQuietBoundMs, 250);
        QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
        const int tried = linesMatching(b, tries);
        const int warned = linesMatching(b, warnings);
        qInfo("%s: without inodes, %d looks found no room; %d tries, %d Warnings",
            qPrintable(m_Two.depot.name()), linesMatching(b, looks), tried, warned);
        QVERIFY2(tried <= cTriesBound,
            qPrintable(QStringLiteral("the exchange tried again %1 times without inodes").arg(tried)));
        QVERIFY2(
            warned <= cWarningsBound, qPrintable(QStringLiteral("%1 Warnings of the full disk").arg(warned)));
        QVERIFY2(linesMatching(b, looks) >= cLooksWithoutRoom, qPrintable(b.diagnostics()));
        QCOMPARE(b.fullRoads(), QStringList {road});
    }

    // Room again: nothing is pressed, no sync is asked for.
    QVERIFY(disk->release());
    QElapsedTimer clock;
    clock.start();
    const E2E::TTree expected = E2E::spaceTree(m_Two.rootA);
    const bool arrived = StartUpSupport::waitFor(
        [&]() {
            return !b.isRunning() || (E2E::spaceTree(m_Two.rootB) == expected && b.queuesEmpty(m_Two.spaceB));
        },
        inodes ? cInodesRoomBoundMs : (spaceFolderAlone ? cExchangeRoomBoundMs : cRoomBoundMs), 250);
    QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
    QVERIFY2(arrived,
        qPrintable(m_Two.failureText(QStringLiteral("not there %1 ms after room came back: %2")
                                         .arg(clock.elapsed())
                                         .arg(E2E::treeDifference(E2E::spaceTree(m_Two.rootB), expected)))));
    qInfo("%s: the receiver went on %lld ms after room came back", qPrintable(m_Two.depot.name()),
        clock.elapsed());
    QCOMPARE(TestSupport::readFile(m_Two.rootB + folder + QStringLiteral("/table.bin")),
        TestSupport::incompressible(cTableSize, 7u));
    QTRY_VERIFY_WITH_TIMEOUT(b.fullRoads().isEmpty(), 60000);
    if (spaceFolderAlone)
        QVERIFY(
            b.command({{"command", "heldBackRetry"}, {"ms", 60000}}).value(QStringLiteral("ok")).toBool());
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
