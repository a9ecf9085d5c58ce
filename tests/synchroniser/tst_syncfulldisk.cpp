// A received version written into a space folder that lies on a full disk: the exchange stops
// with a logged disk-full error and one notice for the person, the old file stays in place, the
// database row and the exchange folder stay as they were, and the next attempt after room was
// freed writes the version without a restart. A full disk is a state of its file system: two space
// folders on two full disks wait and are told apart, and a file written into one ends nothing of
// the other; with room for a small file and not for a large one, the small one goes in and the
// large one waits, without a second notice or Warning. A large file still held where a small one
// went in keeps the room watch looking there, beside another full file system, and the watch
// takes it up once it fits.
#include "DelaySupport.h"
#include "SyncTestSupport.h"

#include "SmallDisk.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/CRoomWatch.h"
#include "synchronizer/CSyncCreate.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/SyncHandlerSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace DelayTest;

namespace {

const QString cPath = QStringLiteral("/docs/");
const QString cName = QStringLiteral("report.txt");
const QString cFileID = QStringLiteral("GF-FULL");
const QString cOldID = QStringLiteral("GV-FULL-OLD");
const QString cNewID = QStringLiteral("GV-FULL-NEW");
const qint64 cCreatedMs = 1600000000000;
const qint64 cNewCreatedMs = 1700000000000;
const QByteArray cOldContent = "the version in the folder";
const qint64 cDiskBytes = 1024 * 1024;
const quint32 cSeed = 2463534242u;
// The room watch's looks, short: the test waits on what the watch does, not on its steps.
const int cFirstLookMs = 5;
const int cLastLookMs = 40;
// Nothing but the room watch takes held files up in these tests (no timed retry runs): the bound
// only ends a run in which the watch never does, wide enough for a loaded 2-core machine.
const int cWatchBoundMs = TestSupport::cLoadedMachineMs;

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

class TstSyncFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void exchangeIntoAFullSpaceFolder_data();
    void exchangeIntoAFullSpaceFolder();
    void twoFullFileSystemsWaitApart();
    void smallFileGoesInWhileALargeOneWaits();
    void largeHeldFileKeepsItsWatch_data();
    void largeHeldFileKeepsItsWatch();
    void failureLevelsFollowTheFileSystem_data();
    void failureLevelsFollowTheFileSystem();

private:
    struct SSpace
    {
        quint32 id = 0;
        QString name;
        QString globalID;
        QString root;
        QByteArray key;
    };
    // A space whose folder `docs` does not hold yet the new files of `sizes` (file i is named
    // "file<i>.bin"), each with its version's blob in the archive.
    void prepareSpace(const QString &name, const QList<int> &sizes, SSpace &space);
    // Exchanges file `index` of `space` into its folder.
    bool exchangeFile(const SSpace &space, int index, bool &delay);

    std::unique_ptr<CDelayFixture> m_Fixture;
};

void TstSyncFullDisk::initTestCase()
{
    m_Fixture = std::make_unique<CDelayFixture>("syncfulldisk");
    QVERIFY(m_Fixture->isValid());
}

void TstSyncFullDisk::init()
{
    m_Fixture->renew();
    CDiskFull::instance()->resetForTests();
}

void TstSyncFullDisk::cleanup()
{
    m_Fixture->renew();
    CDiskFull::instance()->resetForTests();
}

void TstSyncFullDisk::cleanupTestCase()
{
    m_Fixture.reset();
}

void TstSyncFullDisk::exchangeIntoAFullSpaceFolder_data()
{
    QTest::addColumn<bool>("fileInFolder");
    QTest::addColumn<int>("size");
    QTest::newRow("replacing the recorded version") << true << 300 * 1024;
    QTest::newRow("a new file") << false << 300 * 1024;
    QTest::newRow("larger than the whole disk") << true << 2 * 1024 * 1024;
}

void TstSyncFullDisk::exchangeIntoAFullSpaceFolder()
{
    QFETCH(bool, fileInFolder);
    QFETCH(int, size);
    const QByteArray content = TestSupport::incompressible(size, cSeed);
    const quint32 spaceID = m_Fixture->newSpace(QStringLiteral("fulldisk"));
    QVERIFY(spaceID);
    const QString globalSpaceID = m_Fixture->globalSpaceID(spaceID);
    const QString root = m_Fixture->archiver().spaceRoot(spaceID);
    const QByteArray key = m_Fixture->archiver().spaceKey(spaceID);
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::dir("/", "docs", "GD-FULLDOCS"), DBAPITest::file(cPath, cName, cFileID.toLatin1()),
            DBAPITest::version(cFileID.toLatin1(), cOldID.toLatin1(), 1, 8, cOldContent.size(),
                QCryptographicHash::hash(cOldContent, QCryptographicHash::Md5)),
            DBAPITest::version(cFileID.toLatin1(), cNewID.toLatin1(), 2, 8, content.size(),
                QCryptographicHash::hash(content, QCryptographicHash::Md5)),
            DBAPITest::current(cFileID.toLatin1(), cOldID.toLatin1())},
        spaceID);
    // The new version is the file's current one; the folder holds the old one or nothing yet.
    QVERIFY(
        m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1%2 WHERE ID = %3")
                                 .arg(seeded.versionId(cNewID.toLatin1()))
                                 .arg(fileInFolder ? QString() : QStringLiteral(", CurrentVersionInFSID = 0"))
                                 .arg(seeded.fileId(cFileID.toLatin1()))));
    QVERIFY(m_Fixture->writeSealedBlob(spaceID, cNewID, content));
    const bool compressed = m_Fixture->versionFlags(spaceID, cNewID.toLatin1()) & 4;
    if (fileInFolder)
        m_Fixture->archiver().writeFile(
            spaceID, cPath, cName, cOldContent, QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC));
    else
        m_Fixture->archiver().makeFolder(spaceID, QStringLiteral("/"), QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(root + QStringLiteral(".quorvex/.xchgIn")));
    QVERIFY(QDir().mkpath(root + QStringLiteral(".quorvex/.xchgOut")));
    const QString target = root + QStringLiteral("docs/") + cName;
    const QString rowQuery = QStringLiteral("SELECT CurrentVersionInFSID, FSID FROM tbl_file WHERE ID = %1")
                                 .arg(seeded.fileId(cFileID.toLatin1()));

    // The space folder on a disk of its own, filled to the last byte.
    QV_FILLED_SMALL_DISK(disk, root, cDiskBytes);
    const QString rowBefore = m_Fixture->db().rows(rowQuery).value(0);
    const QStringList folderBefore = entriesOf(root + QStringLiteral("docs"));

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    auto exchange = [&](bool &delay) {
        CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
        QString spaceRoot = root;
        CFSJobSynchronizer &worker = m_Fixture->worker();
        return worker.context().exchange().CSyncExchange::exchangeCurrentVersionInFS(spaceID, globalSpaceID,
            cFileID, cNewID, QString::fromLatin1(C_OTHER_DEVICE_ID), delay, error, spaceRoot, cPath, cName,
            key, compressed, QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC),
            QDateTime::fromMSecsSinceEpoch(cNewCreatedMs, Qt::UTC),
            fileInFolder ? QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC) : QDateTime(),
            fileInFolder ? qint64(cOldContent.size()) : qint64(0), true);
    };

    // Two attempts on the full disk: each stops, waits for a later try, keeps everything; the
    // person is told once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TestSupport::LogCapture log;
        bool delay = false;
        QVERIFY(!exchange(delay));
        QVERIFY2(delay, "a full disk is waited out, the event is not dropped");
        QVERIFY2(log.contains(QStringLiteral("disk full")), qPrintable(log.text()));
        QCOMPARE(entriesOf(root + QStringLiteral("docs")), folderBefore);
        if (fileInFolder)
            QCOMPARE(TestSupport::readFile(target), cOldContent);
        QCOMPARE(entriesOf(root + QStringLiteral(".quorvex/.xchgIn")), QStringList());
        QCOMPARE(entriesOf(root + QStringLiteral(".quorvex/.xchgOut")), QStringList());
        QCOMPARE(m_Fixture->db().rows(rowQuery).value(0), rowBefore);
        QVERIFY(CDiskFull::instance()->isFull(CDiskFull::eExchange));
    }
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toInt(), int(CDiskFull::eExchange));
    QVERIFY2(told.first().at(1).toString().startsWith(root), qPrintable(told.first().at(1).toString()));
    QCOMPARE(freed.count(), 0);

    // Room again: the next attempt writes the version.
    QVERIFY(disk.release());
    if (size >= cDiskBytes) {
        // It never fits this disk: it keeps waiting, still without a second notice.
        bool delay = false;
        QVERIFY(!exchange(delay));
        QVERIFY(delay);
        QCOMPARE(told.count(), 1);
        QCOMPARE(TestSupport::readFile(target), cOldContent);
        return;
    }
    bool delay = false;
    QVERIFY(exchange(delay));
    QCOMPARE(TestSupport::readFile(target), content);
    QCOMPARE(QFileInfo(target).lastModified().toMSecsSinceEpoch(), cNewCreatedMs);
    QCOMPARE(m_Fixture->db().rows(rowQuery).value(0).section(QLatin1Char('|'), 0, 0),
        QString::number(seeded.versionId(cNewID.toLatin1())));
    QVERIFY(!CDiskFull::instance()->isFull(CDiskFull::eExchange));
    QCOMPARE(freed.count(), 1);
    QCOMPARE(told.count(), 1);
}

void TstSyncFullDisk::prepareSpace(const QString &name, const QList<int> &sizes, SSpace &space)
{
    space.id = m_Fixture->newSpace(name);
    QVERIFY(space.id);
    space.name = name;
    space.globalID = m_Fixture->globalSpaceID(space.id);
    space.root = m_Fixture->archiver().spaceRoot(space.id);
    space.key = m_Fixture->archiver().spaceKey(space.id);
    QList<DBAPITest::SSeed> rows {DBAPITest::dir("/", "docs", "GD-" + name.toLatin1())};
    QList<QByteArray> contents;
    for (int i = 0; i < sizes.size(); ++i) {
        const QByteArray fileID = "GF-" + name.toLatin1() + QByteArray::number(i);
        const QByteArray versionID = "GV-" + name.toLatin1() + QByteArray::number(i);
        contents << TestSupport::incompressible(sizes.at(i), cSeed + quint32(i));
        rows << DBAPITest::file(cPath, QStringLiteral("file%1.bin").arg(i), fileID)
             << DBAPITest::version(fileID, versionID, 1, 8, contents.last().size(),
                    QCryptographicHash::hash(contents.last(), QCryptographicHash::Md5))
             << DBAPITest::current(fileID, versionID);
    }
    m_Fixture->db().seed(rows, space.id);
    // Recorded, not yet in the folder.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 0 WHERE SpaceID = %1").arg(space.id)));
    for (int i = 0; i < sizes.size(); ++i)
        QVERIFY(
            m_Fixture->writeSealedBlob(space.id, QStringLiteral("GV-%1%2").arg(name).arg(i), contents.at(i)));
    m_Fixture->archiver().makeFolder(space.id, QStringLiteral("/"), QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(space.root + QStringLiteral(".quorvex/.xchgIn")));
    QVERIFY(QDir().mkpath(space.root + QStringLiteral(".quorvex/.xchgOut")));
}

bool TstSyncFullDisk::exchangeFile(const SSpace &space, int index, bool &delay)
{
    const QString spaceName = space.name;
    const QString versionID = QStringLiteral("GV-%1%2").arg(spaceName).arg(index);
    const bool compressed = m_Fixture->versionFlags(space.id, versionID.toLatin1()) & 4;
    CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
    QString spaceRoot = space.root;
    delay = false;
    return m_Fixture->worker().context().exchange().CSyncExchange::exchangeCurrentVersionInFS(space.id,
        space.globalID, QStringLiteral("GF-%1%2").arg(spaceName).arg(index), versionID,
        QString::fromLatin1(C_OTHER_DEVICE_ID), delay, error, spaceRoot, cPath,
        QStringLiteral("file%1.bin").arg(index), space.key, compressed,
        QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(cNewCreatedMs, Qt::UTC), QDateTime(), 0, true);
}

void TstSyncFullDisk::twoFullFileSystemsWaitApart()
{
    SSpace first, second;
    prepareSpace(QStringLiteral("apartone"), {100 * 1024, 100 * 1024}, first);
    prepareSpace(QStringLiteral("aparttwo"), {100 * 1024}, second);
    if (QTest::currentTestFailed())
        return;
    QV_FILLED_SMALL_DISK(firstDisk, first.root, cDiskBytes);
    QV_FILLED_SMALL_DISK(secondDisk, second.root, cDiskBytes);
    CDiskFull *disk = CDiskFull::instance();
    QSignalSpy told(disk, &CDiskFull::doDiskFull);
    QSignalSpy freed(disk, &CDiskFull::doDiskFreed);
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);

    // Both folders meet their full disks, file after file: each disk is told once.
    bool delay = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(!exchangeFile(first, 0, delay));
        QVERIFY(delay);
        QVERIFY(!exchangeFile(first, 1, delay));
        QVERIFY(delay);
        QVERIFY(!exchangeFile(second, 0, delay));
        QVERIFY(delay);
    }
    QCOMPARE(told.count(), 2);
    QVERIFY2(told.at(0).at(1).toString().startsWith(first.root), qPrintable(told.at(0).at(1).toString()));
    QVERIFY2(told.at(1).at(1).toString().startsWith(second.root), qPrintable(told.at(1).at(1).toString()));
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("disk full: the exchange")).size(), 2);

    // Room on the second: its file goes in; the first still waits, unheard of again.
    QVERIFY(secondDisk.release());
    QVERIFY(exchangeFile(second, 0, delay));
    QVERIFY(!disk->isFull(CDiskFull::eExchange, second.root));
    QVERIFY2(disk->isFull(CDiskFull::eExchange, first.root), "a file written elsewhere ended the wait");
    QVERIFY(disk->isFull(CDiskFull::eExchange));
    quint64 firstDevice = 0;
    QVERIFY(CDiskFull::fileSystemOf(first.root, firstDevice));
    QVERIFY(disk->waitsForRoom(CDiskFull::eExchange, firstDevice));
    QCOMPARE(freed.count(), 1);
    QVERIFY(!exchangeFile(first, 0, delay));
    QVERIFY(delay);
    QCOMPARE(told.count(), 2);
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("disk full: the exchange")).size(), 2);

    // Room on the first: its files go in, and its spell is over too.
    QVERIFY(firstDisk.release());
    QVERIFY(exchangeFile(first, 0, delay));
    QVERIFY(exchangeFile(first, 1, delay));
    QVERIFY(!disk->isAnyFull());
    QCOMPARE(freed.count(), 2);
    QCOMPARE(told.count(), 2);
}

void TstSyncFullDisk::smallFileGoesInWhileALargeOneWaits()
{
    const int small = 2000;
    const int large = 300 * 1024;
    SSpace space;
    prepareSpace(QStringLiteral("smallfirst"), {small, large}, space);
    if (QTest::currentTestFailed())
        return;
    QV_FILLED_SMALL_DISK(smallDisk, space.root, cDiskBytes);
    CDiskFull *disk = CDiskFull::instance();
    QSignalSpy told(disk, &CDiskFull::doDiskFull);
    QSignalSpy freed(disk, &CDiskFull::doDiskFreed);
    bool delay = false;
    // The small file waits, then the large one.
    QVERIFY(!exchangeFile(space, 0, delay));
    QVERIFY(delay);
    QVERIFY(!exchangeFile(space, 1, delay));
    QVERIFY(delay);
    QCOMPARE(told.count(), 1);
    QList<CDiskFull::SPlace> places = disk->fullPlaces(CDiskFull::eExchange);
    QCOMPARE(places.size(), 1);
    // The look for room asks for what the small one wanted.
    QVERIFY2(places.first().needed < large, qPrintable(QString::number(places.first().needed)));

    // Room for the small file only: a look finds it, the small one goes in, the large one waits.
    QVERIFY(smallDisk.release());
    QVERIFY(smallDisk.fill(64 * 1024));
    QVERIFY(CDiskFull::hasRoomAgain(places.first().path, places.first().needed));
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    QVERIFY(exchangeFile(space, 0, delay));
    QVERIFY(!exchangeFile(space, 1, delay));
    QVERIFY(delay);
    QCOMPARE(TestSupport::filesBelow(space.root + QStringLiteral("docs")),
        QStringList {QStringLiteral("/file0.bin")});
    QCOMPARE(told.count(), 1);
    QCOMPARE(freed.count(), 0);
    QCOMPARE(log.lines(QtWarningMsg).filter(QStringLiteral("disk full")).size(), 0);
    places = disk->fullPlaces(CDiskFull::eExchange);
    QCOMPARE(places.size(), 1);
    QVERIFY(!CDiskFull::hasRoomAgain(places.first().path, places.first().needed));

    // Room for it too: it goes in, and the spell is over.
    QVERIFY(smallDisk.release());
    QVERIFY(CDiskFull::hasRoomAgain(places.first().path, places.first().needed));
    QVERIFY(exchangeFile(space, 1, delay));
    QVERIFY(!disk->isAnyFull());
    QCOMPARE(freed.count(), 1);
}

void TstSyncFullDisk::largeHeldFileKeepsItsWatch_data()
{
    // Whether the small file was held beside the large one (and goes in by the watch's take-up) or
    // arrives while the large one waits; whether that take-up tries the large one first.
    QTest::addColumn<bool>("smallHeld");
    QTest::addColumn<bool>("largeFirst");
    QTest::newRow("both held, the large one tried first") << true << true;
    QTest::newRow("both held, the small one tried first") << true << false;
    QTest::newRow("a small file arriving while the large one waits") << false << false;
}

void TstSyncFullDisk::largeHeldFileKeepsItsWatch()
{
    QFETCH(bool, smallHeld);
    QFETCH(bool, largeFirst);
    const int small = 2000;
    const int large = 300 * 1024;
    SSpace x, y;
    prepareSpace(QStringLiteral("heldx"), {small, large}, x);
    prepareSpace(QStringLiteral("heldy"), {100 * 1024}, y);
    if (QTest::currentTestFailed())
        return;
    QV_FILLED_SMALL_DISK(xDisk, x.root, cDiskBytes);
    QV_FILLED_SMALL_DISK(yDisk, y.root, cDiskBytes);
    quint64 xDevice = 0, yDevice = 0;
    QVERIFY(CDiskFull::fileSystemOf(x.root, xDevice) && CDiskFull::fileSystemOf(y.root, yDevice));
    CDiskFull *disk = CDiskFull::instance();
    CSynchronizer &queue = m_Fixture->queue();
    CRoomWatch &watch = queue.exchangeRoomWatch();
    watch.setLookSteps(cFirstLookMs, cLastLookMs);
    // What the watch takes up: the held events asked for again.
    QSignalSpy takenUp(&queue, &CSynchronizer::doRetryHeldBackEvents);
    bool delay = false;
    // Each failure puts its event aside as the worker does, and the queue watches for room.
    auto heldBack = [&](const SSpace &space, int index) {
        if (exchangeFile(space, index, delay) || !delay)
            return false;
        queue.noteWaitsForRoom();
        return true;
    };

    // The large file of X waits (and the small one, where it is held), and Y's file waits.
    if (smallHeld)
        QVERIFY(heldBack(x, 0));
    QVERIFY(heldBack(x, 1));
    QVERIFY(heldBack(y, 0));
    QTRY_VERIFY(watch.isWatching());

    // Room on X for the small file, not for the large one.
    QVERIFY(xDisk.release());
    QVERIFY(xDisk.fill(64 * 1024));
    if (smallHeld) {
        // The watch takes them up, and the take-up tries both, in either order.
        QTRY_VERIFY_WITH_TIMEOUT(takenUp.count() == 1, cWatchBoundMs);
        if (largeFirst)
            QVERIFY(heldBack(x, 1));
        QVERIFY(exchangeFile(x, 0, delay));
        if (!largeFirst)
            QVERIFY(heldBack(x, 1));
    } else {
        QVERIFY(exchangeFile(x, 0, delay));
    }
    QCOMPARE(
        TestSupport::filesBelow(x.root + QStringLiteral("docs")), QStringList {QStringLiteral("/file0.bin")});

    // The large one is still held on X: its file system still waits for room, for the large one,
    // and the watch looks there, not only on Y.
    QVERIFY2(disk->waitsForRoom(CDiskFull::eExchange, xDevice), "the small file ended the large one's wait");
    QVERIFY(disk->waitsForRoom(CDiskFull::eExchange, yDevice));
    for (const CDiskFull::SPlace &place : disk->fullPlaces(CDiskFull::eExchange)) {
        if (place.device == xDevice)
            QCOMPARE(place.needed, qint64(large));
    }
    QTRY_VERIFY(watch.isWatching());

    // Room on X for the large one too, while Y stays full: the watch sees it and takes it up.
    const int takenBefore = takenUp.count();
    QVERIFY(xDisk.release());
    QTRY_VERIFY_WITH_TIMEOUT(takenUp.count() > takenBefore, cWatchBoundMs);
    QVERIFY(!disk->waitsForRoom(CDiskFull::eExchange, xDevice));
    QVERIFY(disk->waitsForRoom(CDiskFull::eExchange, yDevice));
    QVERIFY(exchangeFile(x, 1, delay));
    QCOMPARE(TestSupport::filesBelow(x.root + QStringLiteral("docs")),
        (QStringList {QStringLiteral("/file0.bin"), QStringLiteral("/file1.bin")}));
    QVERIFY(!disk->isFull(CDiskFull::eExchange, x.root));
    // Y's file still waits, watched.
    QVERIFY(disk->isFull(CDiskFull::eExchange, y.root));
    QTRY_VERIFY(watch.isWatching());
    QVERIFY(yDisk.release());
    QTRY_VERIFY_WITH_TIMEOUT(takenUp.count() > takenBefore + 1, cWatchBoundMs);
    QVERIFY(exchangeFile(y, 0, delay));
    QVERIFY(!disk->isAnyFull());
}

void TstSyncFullDisk::failureLevelsFollowTheFileSystem_data()
{
    QTest::addColumn<bool>("forcedFolder");
    QTest::addColumn<bool>("onTheFullOne");
    QTest::addColumn<int>("level");
    // While the exchange waits for room there, the full disk's own Warning told it once.
    QTest::newRow("an exchange into the full file system") << false << true << int(QtDebugMsg);
    QTest::newRow("an exchange into another file system") << false << false << int(QtWarningMsg);
    QTest::newRow("a forced folder on the full file system") << true << true << int(QtDebugMsg);
    QTest::newRow("a forced folder on another file system") << true << false << int(QtWarningMsg);
}

// A failure that waits on a file system with room is told as such, also while another one is full.
void TstSyncFullDisk::failureLevelsFollowTheFileSystem()
{
    QFETCH(bool, forcedFolder);
    QFETCH(bool, onTheFullOne);
    QFETCH(int, level);
    SSpace full, other;
    prepareSpace(QStringLiteral("levelfull"), {100 * 1024}, full);
    prepareSpace(QStringLiteral("levelother"), {100 * 1024}, other);
    if (QTest::currentTestFailed())
        return;
    QV_FILLED_SMALL_DISK(fullDisk, full.root, cDiskBytes);
    bool delay = false;
    QVERIFY(!exchangeFile(full, 0, delay));
    QVERIFY(delay);
    CDiskFull *disk = CDiskFull::instance();
    QVERIFY(disk->isFull(CDiskFull::eExchange, full.root));
    QVERIFY(!disk->isFull(CDiskFull::eExchange, other.root));
    const QString root = onTheFullOne ? full.root : other.root;
    const QtMsgType told = forcedFolder
        ? CSyncCreate::forcedFailureLevel(CSyncForcedFolders::eForcedWaits, root)
        : SyncHandler::exchangeFailureLevel(true, root);
    QCOMPARE(int(told), level);
}

QTEST_GUILESS_MAIN(TstSyncFullDisk)
#include "tst_syncfulldisk.moc"
