// A road that met the full disk waits for room as its failure counts it: a file system whose bytes
// are spent, or whose inodes are spent while bytes are free, finds no room on any look until what
// took it is gone, and then the road goes on at the next look. A look that found "room" where the
// write had failed for want of inodes made the road try again, in vain, every few seconds. Where a
// look sees room that does not hold (a quota beyond the probe's small write, another writer), each
// try that fails again waits longer, up to a bound, until the road writes. A full disk is a state
// of its file system: two full file systems wait apart and are each told once, and a write into
// another file system ends neither wait. The look asks for the least room one of the held writes
// wanted: a small file goes in as soon as it fits, not only once a large one fits too.
#include "SmallDisk.h"
#include "TestSupport.h"

#include "fsapi/CDiskFull.h"
#include "fsapi/CRoomWatch.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

const qint64 cDiskBytes = 1024 * 1024;
const qint64 cDiskInodes = 64;
// Looks far apart from each other on the test's clock, but enough of them in a short while.
const int cFirstLookMs = 5;
const int cLastLookMs = 40;
const int cLooksWithoutRoom = 6;

// The errno of making a file of `bytes` in `folder` (0 when it was made whole); the file goes.
int makeFile(const QString &folder, qint64 bytes)
{
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/written"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    const QByteArray content = TestSupport::incompressible(int(bytes), 7u);
    // A short write is followed by one that says why it stopped.
    for (qint64 done = 0; done < content.size() && error == 0;) {
        const ssize_t written = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (written < 0 && errno != EINTR)
            error = errno;
        else if (written == 0)
            error = ENOSPC;
        else if (written > 0)
            done += written;
    }
    ::close(fd);
    ::unlink(name.constData());
    return error;
}

} // namespace

class TstRoomWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void roomAsTheFailureCountsIt_data();
    void roomAsTheFailureCountsIt();
    void roomThatDoesNotHoldWaitsLonger();
    void fileSystemsWaitApart();
    void theSmallestHeldWriteGoesFirst();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TstRoomWatch::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
}

void TstRoomWatch::cleanup()
{
    CDiskFull::instance()->resetForTests();
}

void TstRoomWatch::roomAsTheFailureCountsIt_data()
{
    // What the filler takes (the bytes, or every inode with the bytes left free), and the room the
    // failed write wanted.
    QTest::addColumn<bool>("inodes");
    QTest::addColumn<qint64>("needed");
    QTest::newRow("space spent, a small file") << false << qint64(1);
    QTest::newRow("space spent, a larger file") << false << qint64(200 * 1024);
    QTest::newRow("inodes spent, a small file") << true << qint64(1);
    QTest::newRow("inodes spent, a larger file") << true << qint64(200 * 1024);
}

void TstRoomWatch::roomAsTheFailureCountsIt()
{
    QFETCH(bool, inodes);
    QFETCH(qint64, needed);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    TestSupport::SmallDisk disk(m_Dir->filePath(QString(tag).replace(
                                    QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-"))),
        cDiskBytes, cDiskInodes);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    const QString folder = disk.folder() + QStringLiteral("/space/.quorvex/.xchgIn");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(inodes ? disk.fillInodes() : disk.fill());
    if (inodes)
        QVERIFY2(disk.available() > needed, "the bytes stay free");

    // The road's write fails for want of room, and the road waits.
    const int error = makeFile(folder, needed);
    QCOMPARE(error, ENOSPC);
    QVERIFY(CDiskFull::failedForWantOfRoom(folder, error, needed));
    QVERIFY(CDiskFull::lacksRoomFor(folder, needed));
    CDiskFull::instance()->report(CDiskFull::eExchange, folder, needed);
    CRoomWatch watch(CDiskFull::eExchange);
    watch.setLookSteps(cFirstLookMs, cLastLookMs);
    QSignalSpy looked(&watch, &CRoomWatch::doLooked);
    QSignalSpy room(&watch, &CRoomWatch::doRoom);
    watch.watch();
    // Look after look finds no room.
    QTRY_VERIFY_WITH_TIMEOUT(looked.count() >= cLooksWithoutRoom || !room.isEmpty(), 20000);
    QVERIFY2(room.isEmpty(), "a look found room on a full disk");
    for (const QList<QVariant> &look : qAsConst(looked))
        QCOMPARE(look.at(0).toBool(), false);
    QVERIFY(watch.isWatching());

    // What took the room goes: the next look finds it, and the write fits.
    QVERIFY(disk.release());
    QVERIFY(room.wait(TestSupport::cLoadedMachineMs) || room.count() == 1);
    QCOMPARE(room.count(), 1);
    QCOMPARE(looked.last().at(0).toBool(), true);
    QVERIFY(!CDiskFull::lacksRoomFor(folder, needed));
    QCOMPARE(makeFile(folder, needed), 0);
    CDiskFull::instance()->wrote(CDiskFull::eExchange, needed);
    watch.stop();
}

void TstRoomWatch::roomThatDoesNotHoldWaitsLonger()
{
    // Every look finds room here, as one finds it under a spent quota that the probe still fits;
    // the road's tries fail all the same.
    const QString folder = m_Dir->filePath(QStringLiteral("roomy"));
    QVERIFY(QDir().mkpath(folder));
    CRoomWatch watch(CDiskFull::eExchange);
    watch.setLookSteps(1, 4, 32);
    QSignalSpy room(&watch, &CRoomWatch::doRoom);
    QList<int> steps;
    for (int i = 0; i < 6; ++i) {
        CDiskFull::instance()->report(CDiskFull::eExchange, folder, 1);
        watch.watch();
        steps << watch.lookStepMs();
        QVERIFY(room.wait(TestSupport::cLoadedMachineMs));
        QCOMPARE(room.count(), i + 1);
    }
    QCOMPARE(steps, (QList<int> {1, 8, 16, 32, 32, 32}));
    // The road writes: its next full disk begins with the shortest step again.
    CDiskFull::instance()->wrote(CDiskFull::eExchange, 1);
    watch.stop();
    CDiskFull::instance()->report(CDiskFull::eExchange, folder, 1);
    watch.watch();
    QCOMPARE(watch.lookStepMs(), 1);
    watch.stop();
}

void TstRoomWatch::fileSystemsWaitApart()
{
    TestSupport::SmallDisk first(m_Dir->filePath(QStringLiteral("apart-first")), cDiskBytes);
    if (!first.isValid())
        QSKIP(qPrintable(first.skipReason()));
    TestSupport::SmallDisk second(m_Dir->filePath(QStringLiteral("apart-second")), cDiskBytes);
    QVERIFY(second.isValid());
    const QString firstFolder = first.folder() + QStringLiteral("/space/.quorvex/.xchgIn");
    const QString secondFolder = second.folder() + QStringLiteral("/space/.quorvex/.xchgIn");
    // A space folder that lies on the test's own file system, with room.
    const QString roomyFolder = m_Dir->filePath(QStringLiteral("apart-roomy/.quorvex/.xchgIn"));
    QVERIFY(QDir().mkpath(firstFolder) && QDir().mkpath(secondFolder) && QDir().mkpath(roomyFolder));
    quint64 firstDevice = 0, secondDevice = 0, roomyDevice = 0;
    QVERIFY(CDiskFull::fileSystemOf(firstFolder, firstDevice));
    QVERIFY(CDiskFull::fileSystemOf(secondFolder, secondDevice));
    QVERIFY(CDiskFull::fileSystemOf(roomyFolder, roomyDevice));
    QVERIFY(firstDevice != secondDevice && firstDevice != roomyDevice && secondDevice != roomyDevice);
    QVERIFY(first.fill() && second.fill());

    CDiskFull *disk = CDiskFull::instance();
    QSignalSpy told(disk, &CDiskFull::doDiskFull);
    QSignalSpy freed(disk, &CDiskFull::doDiskFreed);
    QSignalSpy noticed(disk, &CDiskFull::doRoomNoticed);
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    // Files of both space folders meet their full disks, again and again.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(makeFile(firstFolder, 4096), ENOSPC);
        disk->report(CDiskFull::eExchange, firstFolder, 4096);
        QCOMPARE(makeFile(secondFolder, 4096), ENOSPC);
        disk->report(CDiskFull::eExchange, secondFolder, 4096);
    }
    // Each file system is told once, and its Warning is logged once.
    QCOMPARE(told.count(), 2);
    QCOMPARE(told.at(0).at(1).toString(), firstFolder);
    QCOMPARE(told.at(1).at(1).toString(), secondFolder);
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("disk full: the exchange")).size(), 2);
    QVERIFY(disk->waitsForRoom(CDiskFull::eExchange, firstDevice));
    QVERIFY(disk->waitsForRoom(CDiskFull::eExchange, secondDevice));

    CRoomWatch watch(CDiskFull::eExchange);
    watch.setLookSteps(cFirstLookMs, cLastLookMs);
    QSignalSpy looked(&watch, &CRoomWatch::doLooked);
    QSignalSpy room(&watch, &CRoomWatch::doRoom);
    watch.watch();
    // A file goes into the space folder with room, look after look: neither full one has room,
    // neither is told again, neither waits less.
    QCOMPARE(makeFile(roomyFolder, 4096), 0);
    disk->wrote(CDiskFull::eExchange, 4096, roomyFolder + QStringLiteral("/written"));
    QTRY_VERIFY_WITH_TIMEOUT(looked.count() >= cLooksWithoutRoom || !room.isEmpty(), 20000);
    QVERIFY2(room.isEmpty(), "a write into another file system was taken as room");
    QVERIFY(disk->isFull(CDiskFull::eExchange, firstFolder));
    QVERIFY(disk->isFull(CDiskFull::eExchange, secondFolder));
    QVERIFY(!disk->isFull(CDiskFull::eExchange, roomyFolder));
    QCOMPARE(noticed.count(), 0);
    QCOMPARE(freed.count(), 0);
    QCOMPARE(told.count(), 2);

    // Room on the second: the watch sees it there, the first still waits.
    QVERIFY(second.release());
    QVERIFY(room.wait(20000) || room.count() == 1);
    QCOMPARE(room.count(), 1);
    QVERIFY(!disk->waitsForRoom(CDiskFull::eExchange, secondDevice));
    QVERIFY(disk->waitsForRoom(CDiskFull::eExchange, firstDevice));
    // Its file goes in: the second's spell is over, told once; the first's is not.
    QCOMPARE(makeFile(secondFolder, 4096), 0);
    disk->wrote(CDiskFull::eExchange, 4096, secondFolder + QStringLiteral("/written"));
    QCOMPARE(freed.count(), 1);
    QVERIFY(!disk->isFull(CDiskFull::eExchange, secondFolder));
    QVERIFY(disk->isFull(CDiskFull::eExchange, firstFolder));

    // The watch goes on for the first, whose looks find no room, until it has.
    looked.clear();
    watch.keepWatching();
    QTRY_VERIFY_WITH_TIMEOUT(looked.count() >= cLooksWithoutRoom || room.count() > 1, 20000);
    QCOMPARE(room.count(), 1);
    QVERIFY(first.release());
    QVERIFY(room.wait(20000) || room.count() == 2);
    QCOMPARE(room.count(), 2);
    QCOMPARE(makeFile(firstFolder, 4096), 0);
    disk->wrote(CDiskFull::eExchange, 4096, firstFolder + QStringLiteral("/written"));
    QCOMPARE(freed.count(), 2);
    QCOMPARE(told.count(), 2);
    QVERIFY(!disk->isAnyFull());
    watch.stop();
}

void TstRoomWatch::theSmallestHeldWriteGoesFirst()
{
    const qint64 small = 2000;
    const qint64 large = 600 * 1024;
    // Room for the small file, not for the large one.
    const qint64 freedBytes = 64 * 1024;
    TestSupport::SmallDisk disk(m_Dir->filePath(QStringLiteral("smallest")), cDiskBytes);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.skipReason()));
    const QString folder = disk.folder() + QStringLiteral("/space/.quorvex/.xchgIn");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(disk.fill());
    CDiskFull *disk_ = CDiskFull::instance();
    QSignalSpy told(disk_, &CDiskFull::doDiskFull);
    QSignalSpy freed(disk_, &CDiskFull::doDiskFreed);
    // The small file waits, then the large one.
    QCOMPARE(makeFile(folder, small), ENOSPC);
    disk_->report(CDiskFull::eExchange, folder, small);
    QCOMPARE(makeFile(folder, large), ENOSPC);
    disk_->report(CDiskFull::eExchange, folder, large);
    CRoomWatch watch(CDiskFull::eExchange);
    watch.setLookSteps(cFirstLookMs, cLastLookMs);
    QSignalSpy looked(&watch, &CRoomWatch::doLooked);
    QSignalSpy room(&watch, &CRoomWatch::doRoom);
    watch.watch();
    QTRY_VERIFY_WITH_TIMEOUT(looked.count() >= cLooksWithoutRoom || !room.isEmpty(), 20000);
    QVERIFY(room.isEmpty());

    // Room for the small one only: the watch sees it.
    QVERIFY(disk.release());
    QVERIFY(disk.fill(freedBytes));
    QVERIFY(disk.available() >= small && disk.available() < large);
    looked.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!room.isEmpty() || looked.count() >= cLooksWithoutRoom, 20000);
    QVERIFY2(room.count() == 1, "the watch waits for the large file's room while the small one fits");

    // The retry: the small one goes in, the large one fails again and waits, quietly: no new
    // Warning, no new notice, the spell goes on until the large one is written.
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    QCOMPARE(makeFile(folder, small), 0);
    disk_->wrote(CDiskFull::eExchange, small, folder + QStringLiteral("/written"));
    QCOMPARE(makeFile(folder, large), ENOSPC);
    disk_->report(CDiskFull::eExchange, folder, large);
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("disk full")).size(), 0);
    QCOMPARE(told.count(), 1);
    QCOMPARE(freed.count(), 0);
    const QList<CDiskFull::SPlace> places = disk_->fullPlaces(CDiskFull::eExchange);
    QCOMPARE(places.size(), 1);
    QCOMPARE(places.first().needed, large);
    // Now the watch waits for the large one's room.
    looked.clear();
    watch.watch();
    QTRY_VERIFY_WITH_TIMEOUT(looked.count() >= cLooksWithoutRoom || room.count() > 1, 20000);
    QCOMPARE(room.count(), 1);
    QVERIFY(disk.release());
    QVERIFY(room.wait(20000) || room.count() == 2);
    QCOMPARE(makeFile(folder, large), 0);
    disk_->wrote(CDiskFull::eExchange, large, folder + QStringLiteral("/written"));
    QCOMPARE(freed.count(), 1);
    watch.stop();
}

QTEST_GUILESS_MAIN(TstRoomWatch)
#include "tst_roomwatch.moc"
