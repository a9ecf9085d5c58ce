// The receiving device's space folder alone lies on a small file system that runs full before the
// other device writes (its home, data folder and database have room): the messages and blobs
// arrive, and the exchange into the space folder meets the full disk. Once room is freed the
// receiver goes on by itself within seconds: the delayed events are taken again when room
// returns, not at the held-back retry's next period (made an hour here, so that nothing else
// takes them up within the bound).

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
// Seconds, not the retry's period: the room watch looks at most every few seconds.
const int cRoomBoundMs = 30000;
// Room beside what the space folders hold when they move onto their small disk.
const qint64 cHeadroom = 8LL * 1024 * 1024;
const int cFileSize = 300000;

// The bytes the files below `folder` take.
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

class TstE2ESpaceFull : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void exchangeGoesOnWhenRoomReturns();

private:
    E2E::CDavDepot m_Depot;
    E2E::STwoDeviceSpace m_Two {m_Depot};
    std::unique_ptr<TestSupport::SmallDisk> m_Disk;
};

void TstE2ESpaceFull::initTestCase()
{
    QString error;
    QVERIFY2(m_Two.start(QStringLiteral("annapc"), QStringLiteral("annabook"), error), qPrintable(error));
    QString why;
    QVERIFY2(
        m_Two.createAndJoin(QStringLiteral("Shared"), cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
}

void TstE2ESpaceFull::cleanupTestCase()
{
    // The devices end before their disk goes.
    QString why;
    const bool clean = m_Two.stop(why);
    m_Disk.reset();
    QVERIFY2(clean, qPrintable(why));
}

void TstE2ESpaceFull::exchangeGoesOnWhenRoomReturns()
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    // The receiver's space folders move onto a small disk of their own while it is stopped; the
    // disk's filler lies beside the space folder, not in it.
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
    const qint64 bytes = bytesBelow(b.spacesBase()) + cHeadroom;
    m_Disk = std::make_unique<TestSupport::SmallDisk>(b.spacesBase(), bytes);
    if (!m_Disk->isValid())
        QSKIP(qPrintable(m_Disk->skipReason()));
    QVERIFY(m_Two.rootB.startsWith(b.spacesBase() + QLatin1Char('/')));
    QString error;
    QVERIFY2(b.start(error), qPrintable(error));
    // Nothing but the room coming back takes the delayed events up within the bound.
    const QJsonObject period = b.command({{"command", "heldBackRetry"}, {"ms", 3600000}});
    QVERIFY2(period.value(QStringLiteral("ok")).toBool(), qPrintable(b.diagnostics()));

    // What goes wrong on the receiver while its space folder is full is told as a full disk.
    E2E::expectCriticalLine(QRegularExpression(QStringLiteral("disk full: the .* stops at .*")));
    QVERIFY(m_Disk->fill());
    QVERIFY(TestSupport::writeFile(
        m_Two.rootA + QStringLiteral("/while-full.bin"), TestSupport::incompressible(cFileSize, 11u)));
    const QString recorded
        = QStringLiteral("SELECT COUNT(*) FROM tbl_version v, tbl_file f WHERE "
                         "v.FileID = f.ID AND f.SpaceID = %1 AND f.Name = 'while-full.bin'")
              .arg(m_Two.spaceA);
    QVERIFY2(E2E::waitUntil(
                 [&]() { return a.count(recorded) == 1 && a.queuesEmpty(m_Two.spaceA); }, cSyncBoundMs, {&a}),
        qPrintable(m_Two.failureText(QStringLiteral("the sender did not send its file"))));
    // The receiver reads the log once: the content arrives, and its way into the space folder
    // meets the full disk.
    QVERIFY(b.syncNow());
    QVERIFY2(StartUpSupport::waitFor(
                 [&]() {
                     return !b.isRunning()
                         || fullRoads(b).contains(QStringLiteral("exchange into the space folder"));
                 },
                 cSyncBoundMs, 250),
        qPrintable(m_Two.failureText(QStringLiteral("the receiver never met the full space folder: ")
            + fullRoads(b).join(QLatin1Char(',')))));
    QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
    // The full disk is the space folder's alone.
    QCOMPARE(fullRoads(b), QStringList {QStringLiteral("exchange into the space folder")});
    QVERIFY(!QFileInfo::exists(m_Two.rootB + QStringLiteral("/while-full.bin")));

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
    qInfo("the receiver went on %lld ms after room came back", clock.elapsed());
    QCOMPARE(TestSupport::readFile(m_Two.rootB + QStringLiteral("/while-full.bin")),
        TestSupport::incompressible(cFileSize, 11u));
    QTRY_VERIFY_WITH_TIMEOUT(fullRoads(b).isEmpty(), 60000);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TstE2ESpaceFull test;
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2espacefull.moc"
