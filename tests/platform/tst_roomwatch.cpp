// A road that met the full disk waits for room as its failure counts it: a file system whose bytes
// are spent, or whose inodes are spent while bytes are free, finds no room on any look until what
// took it is gone, and then the road goes on at the next look. A look that found "room" where the
// write had failed for want of inodes made the road try again, in vain, every few seconds. Where a
// look sees room that does not hold (a quota beyond the probe's small write, another writer), each
// try that fails again waits longer, up to a bound, until the road writes.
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
    if (::write(fd, content.constData(), size_t(content.size())) != ssize_t(content.size()))
        error = errno ? errno : ENOSPC;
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

QTEST_GUILESS_MAIN(TstRoomWatch)
#include "tst_roomwatch.moc"
