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
//   not try again and again, and it says so once), and goes on within seconds once inodes return,
//   every waiting file with it (the held-back retry's period is made an hour for that part, so that
//   only the room watch can take them up within the bound).
//   Two files go into a folder that stands on both devices before, and a new folder with twenty
//   files arrives meanwhile: the folder cannot be made, and it and its files wait for room (none is
//   lost), over more than three minutes of spent inodes with the program's own retry period; once
//   more with the receiver restarted while the inodes are spent.
// A new folder with files arrives in the row of spent bytes too (a small file system of this kind
// makes a folder without a block, so there only the files wait).

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>
#include <vector>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
// Far below the default poll interval (300 s), and the back-off that doubled it.
const int cRoomBoundMs = 240000;
// Far below the held-back retry's period: the exchange's room watch looks every few seconds at most.
const int cExchangeRoomBoundMs = 30000;
// Inodes return: the exchange's room watch sees the room and the held-back events go on within
// this bound (its looks come every few seconds at most; the rest is a 2-core CI at full load).
const int cInodesRoomSeenBoundMs = 30000;
// Once the watch has seen the room, every waiting file goes in: all of them are there within this
// bound, well below the held-back retry's period (60 s), which a watch that took nothing up would
// leave them to (each applied event takes about half a second on a loaded machine).
const int cInodesArrivalBoundMs = 30000;
// While the inodes are spent: the looks of the exchange's room watch that find no room before the
// test counts its tries, and the tries (and Warnings of the full disk) that may come meanwhile.
const int cLooksWithoutRoom = 6;
const int cTriesBound = 2;
const int cWarningsBound = 1;
const int cQuietBoundMs = 120000;
// The spell of spent inodes the test watches, beyond three periods of the program's held-back
// retry (its default, 60 s): each period leaves the waiting events to the room watch.
const int cSpentInodesMs = 190000;
const int cPeriodsBound = 3;
// The new folder that arrives while the space folder has no room, and its files.
const int cNewFolderFiles = 20;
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
    // The small disks of the rows, each mounted on the one before (the home's first, then the
    // space folders'): they go in the reverse order.
    std::vector<std::unique_ptr<TestSupport::SmallDisk>> m_Disks;
};

void TstE2EFullDisk::initTestCase()
{
    QString why;
    QVERIFY2(m_Two.startSharing(QStringLiteral("annapc"), QStringLiteral("annabook"), cSyncBoundMs, why),
        qPrintable(why));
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
    while (!m_Disks.empty())
        m_Disks.pop_back();
    clean = m_Two.stop(why) && clean;
    QVERIFY2(clean, qPrintable(why));
}

void TstE2EFullDisk::receiverGoesOnOnceThereIsRoom_data()
{
    QTest::addColumn<bool>("spaceFolderAlone");
    // What runs out: the inodes of the space folders' disk (its bytes stay free), or its bytes.
    QTest::addColumn<bool>("inodes");
    // A new folder with files arrives while there is no room.
    QTest::addColumn<bool>("newFolder");
    // The receiver is stopped and started again while there is no room.
    QTest::addColumn<bool>("restart");
    QTest::newRow("the whole home") << false << false << false << false;
    QTest::newRow("the space folder alone") << true << false << true << false;
    QTest::newRow("the space folder alone, out of inodes") << true << true << true << false;
    QTest::newRow("the space folder alone, out of inodes, the receiver restarted")
        << true << true << true << true;
}

void TstE2EFullDisk::receiverGoesOnOnceThereIsRoom()
{
    QFETCH(bool, spaceFolderAlone);
    QFETCH(bool, inodes);
    QFETCH(bool, newFolder);
    QFETCH(bool, restart);
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    // What moves onto the small disk, and the road that meets it full.
    const QString moved = spaceFolderAlone ? b.spacesBase() : b.home();
    const QString road = spaceFolderAlone ? QStringLiteral("exchange into the space folder")
                                          : QStringLiteral("download of messages");
    const QString folder = restart ? QStringLiteral("/while-no-inodes-restarted")
        : inodes                   ? QStringLiteral("/while-no-inodes")
        : spaceFolderAlone         ? QStringLiteral("/while-space-full")
                                   : QStringLiteral("/while-full");
    m_Disks.push_back(nullptr);
    std::unique_ptr<TestSupport::SmallDisk> &disk = m_Disks.back();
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
    if (spaceFolderAlone && !inodes) {
        // Nothing but the room coming back takes the delayed events up within the bound. The
        // inodes rows keep the program's own period: it must leave the waiting events alone.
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
    // A folder the receiver has never seen, with files inside.
    const QString newFolderPath = folder + QStringLiteral("/new-folder");
    if (newFolder) {
        for (int i = 0; i < cNewFolderFiles; ++i)
            QVERIFY(
                TestSupport::writeFile(m_Two.rootA + newFolderPath + QStringLiteral("/file-%1.txt").arg(i),
                    QByteArray("in the new folder, file ") + QByteArray::number(i) + '\n'));
    }
    // The sender has recorded every file and sent everything: the message is on the depot.
    const QString recorded = QStringLiteral(
        "SELECT COUNT(DISTINCT f.Path, f.Name) FROM tbl_version v, tbl_file f WHERE "
        "v.FileID = f.ID AND f.SpaceID = %1 AND f.Path LIKE '%2/%' AND f.Name <> 'before.txt'")
                                 .arg(m_Two.spaceA)
                                 .arg(folder);
    const int files = 2 + (newFolder ? cNewFolderFiles : 0);
    QVERIFY2(E2E::waitUntil([&]() { return a.count(recorded) == files && a.queuesEmpty(m_Two.spaceA); },
                 cSyncBoundMs, {&a}),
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
    if (restart) {
        // Stopped and started again while the inodes are still spent: what waited is taken up at
        // the start, meets the full disk again and waits again, nothing of it lost meanwhile.
        QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
        QVERIFY2(b.start(error), qPrintable(error));
        QVERIFY2(StartUpSupport::waitFor(
                     [&]() { return !b.isRunning() || b.fullRoads().contains(road); }, cSyncBoundMs, 250),
            qPrintable(m_Two.failureText(QStringLiteral("the restarted receiver never met the full disk"))));
        QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
    }
    if (inodes) {
        // Bytes are free but no file can be made: the exchange waits without trying again and
        // again, and says so once, however many files wait; the program's own retry period leaves
        // the waiting events to the room watch, period after period.
        QVERIFY(disk->available() > cInodesDiskHeadroom / 2);
        const QRegularExpression looks(
            QStringLiteral("no room yet for the exchange into the space folder at"));
        const QRegularExpression tries(
            QStringLiteral("room again for the exchange into the space folder: the held-back events go on"));
        const QRegularExpression warnings(
            QStringLiteral("^\\S+ \\S+\\s+\\[Warning\\].*disk full: the exchange into the space folder"),
            QRegularExpression::MultilineOption);
        // Every Warning of the synchroniser (but a finished download's own line, which tells the
        // version, not the wait): the waiting events say nothing of their own.
        const QRegularExpression syncWarnings(
            QStringLiteral(
                "^\\S+ \\S+\\s+\\[Warning\\].*\\[ (CSync\\w*|CFSJobSynchronizer\\w*|SyncHandler\\w*)\\.cpp "
                "(?!.*isCurrentVersion:)"),
            QRegularExpression::MultilineOption);
        // The tries of the new folder, which cannot be made while the inodes are spent.
        const QRegularExpression folderTries(
            QStringLiteral("processCreateDirectoryEvent \\] Path: \"%1/\" Name: \"new-folder\"")
                .arg(QRegularExpression::escape(folder)));
        const QRegularExpression periods(QStringLiteral("wait for room, not for the period"));
        QElapsedTimer spell;
        spell.start();
        StartUpSupport::waitFor(
            [&]() {
                return !b.isRunning() || linesMatching(b, tries) > cTriesBound
                    || linesMatching(b, warnings) > cWarningsBound
                    || linesMatching(b, syncWarnings) > cWarningsBound;
            },
            cSpentInodesMs, 500);
        QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
        const int tried = linesMatching(b, tries);
        const int warned = linesMatching(b, warnings);
        const int syncWarned = linesMatching(b, syncWarnings);
        const int folderTried = linesMatching(b, folderTries);
        qInfo(
            "%s: %lld ms without inodes, %d looks found no room; %d tries, %d Warnings of the full disk, %d "
            "of the synchroniser, %d tries of the new folder, %d periods left them waiting",
            qPrintable(m_Two.depot.name()), spell.elapsed(), linesMatching(b, looks), tried, warned,
            syncWarned, folderTried, linesMatching(b, periods));
        // Every event waits in the receiver's incoming table: the folder's and its files' among them.
        if (newFolder) {
            const qlonglong waiting = b.count(
                QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Two.spaceB));
            QVERIFY2(waiting >= 1 + cNewFolderFiles,
                qPrintable(QStringLiteral("%1 incoming events wait").arg(waiting)));
        }
        QVERIFY2(tried <= cTriesBound,
            qPrintable(QStringLiteral("the exchange tried again %1 times without inodes").arg(tried)));
        QVERIFY2(
            warned <= cWarningsBound, qPrintable(QStringLiteral("%1 Warnings of the full disk").arg(warned)));
        QStringList syncWarningLines;
        for (QRegularExpressionMatchIterator it = syncWarnings.globalMatch(b.logText()); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            syncWarningLines.append(
                b.logText().mid(match.capturedStart(), 300).section(QLatin1Char('\n'), 0, 0));
        }
        QVERIFY2(syncWarned <= cWarningsBound,
            qPrintable(QStringLiteral("%1 Warnings of the synchroniser: %2")
                           .arg(syncWarned)
                           .arg(syncWarningLines.join(QLatin1Char('\n')))));
        // One try of the new folder, and one more for each time the room watch saw room that did
        // not hold: never one per file or per period.
        if (newFolder)
            QVERIFY2(folderTried >= 1 && folderTried <= 1 + tried,
                qPrintable(QStringLiteral("%1 tries of the new folder").arg(folderTried)));
        QVERIFY2(linesMatching(b, periods) >= cPeriodsBound,
            qPrintable(QStringLiteral("%1 periods").arg(linesMatching(b, periods))));
        QVERIFY2(linesMatching(b, looks) >= cLooksWithoutRoom, qPrintable(b.diagnostics()));
        QCOMPARE(b.fullRoads(), QStringList {road});
        // From here on nothing but the room watch takes the waiting events up within the bounds.
        const QJsonObject period = b.command({{"command", "heldBackRetry"}, {"ms", 3600000}});
        QVERIFY2(period.value(QStringLiteral("ok")).toBool(), qPrintable(b.diagnostics()));
    }

    // Room again: nothing is pressed, no sync is asked for.
    const QRegularExpression goesOn(
        QStringLiteral("room again for the exchange into the space folder: the held-back events go on"));
    const int goneOnBefore = linesMatching(b, goesOn);
    QVERIFY(disk->release());
    QElapsedTimer clock;
    clock.start();
    const E2E::TTree expected = E2E::spaceTree(m_Two.rootA);
    const auto arrivedAll = [&]() {
        return !b.isRunning() || (E2E::spaceTree(m_Two.rootB) == expected && b.queuesEmpty(m_Two.spaceB));
    };
    bool arrived = false;
    if (inodes) {
        // What the exchange promises: it goes on within seconds of the room's return, and every
        // waiting file goes in then, not one at a time on a later period.
        QVERIFY2(
            StartUpSupport::waitFor([&]() { return arrivedAll() || linesMatching(b, goesOn) > goneOnBefore; },
                cInodesRoomSeenBoundMs, 250),
            qPrintable(
                m_Two.failureText(QStringLiteral("the exchange did not go on %1 ms after room came back")
                                      .arg(clock.elapsed()))));
        QElapsedTimer sinceRoom;
        sinceRoom.start();
        arrived = StartUpSupport::waitFor(arrivedAll, cInodesArrivalBoundMs, 250);
        qInfo("%s: every file there %lld ms after the exchange went on", qPrintable(m_Two.depot.name()),
            sinceRoom.elapsed());
    } else {
        arrived = StartUpSupport::waitFor(
            arrivedAll, spaceFolderAlone ? cExchangeRoomBoundMs : cRoomBoundMs, 250);
    }
    QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
    QVERIFY2(arrived,
        qPrintable(m_Two.failureText(QStringLiteral("not there %1 ms after room came back: %2")
                                         .arg(clock.elapsed())
                                         .arg(E2E::treeDifference(E2E::spaceTree(m_Two.rootB), expected)))));
    qInfo("%s: the receiver went on %lld ms after room came back", qPrintable(m_Two.depot.name()),
        clock.elapsed());
    QCOMPARE(TestSupport::readFile(m_Two.rootB + folder + QStringLiteral("/table.bin")),
        TestSupport::incompressible(cTableSize, 7u));
    if (newFolder)
        QCOMPARE(TestSupport::readFile(
                     m_Two.rootB + newFolderPath + QStringLiteral("/file-%1.txt").arg(cNewFolderFiles - 1)),
            QByteArray("in the new folder, file ") + QByteArray::number(cNewFolderFiles - 1) + '\n');
    QTRY_VERIFY_WITH_TIMEOUT(b.fullRoads().isEmpty(), 60000);
    if (spaceFolderAlone)
        QVERIFY(
            b.command({{"command", "heldBackRetry"}, {"ms", 60000}}).value(QStringLiteral("ok")).toBool());
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return E2E::runOnEachDepot<TstE2EFullDisk>(argc, argv);
}

#include "tst_e2efulldisk.moc"
