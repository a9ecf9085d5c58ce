// What the depot holds damaged of a file's content never loops, stalls or goes unsaid: the
// receiver is stopped while the other device sends three files one after the other, and the blob
// of the middle one is damaged on the depot (replaced by the blob of the file before it, of the
// same size; one byte flipped in its middle; the length prefix of its first block item hit; cut to
// half). Started again and asked once to sync, the receiver fetches that blob a bounded number of
// times, gives it up and tells it once (one history entry); the files before and after it and a
// file written meanwhile arrive, no row is held for it, no Critical line, and a new version of the
// damaged file arrives. Given up is not for good: a blob the depot answers wrongly for a while is
// given up, then taken in by a slow look once the depot holds it sound again, in the same run and
// without a new version, and so is one that a restart finds given up. While the depot holds the copy
// refused, a blob given up costs each start one small request and no fetch; another copy is fetched
// whole once. Through mod_dav behind the tests' proxy and through the own protocol (QV_E2E_DEPOT=dav
// or own runs one of them; both when unset).

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "misc/CLedgerSchedule.h"
#include "misc/DamagedBlobs.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QtTest>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
// B's history entries of a blob given up as damaged, and of one given up that came after all.
const char cToldQuery[]
    = "SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value LIKE '%corrupted.%'";
const char cCameQuery[] = "SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND "
                          "Value LIKE '%came from the depot undamaged after all.%'";
// Files large enough to travel as blobs of their own, beside their package.
const int cFileSize = 2 * 1024 * 1024;
// A depot object at least this large is a blob (log slots and packages of one file are small).
const qint64 cBlobAtLeast = cFileSize / 2;

// The depot's objects: path -> size.
QMap<QString, qint64> objects(const QString &folder)
{
    QMap<QString, qint64> found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found.insert(path, QFileInfo(path).size());
    }
    return found;
}

// The blobs in `now` that are not in `before`, of a whole file's size (not a part on its way).
QStringList newBlobs(const QMap<QString, qint64> &before, const QMap<QString, qint64> &now)
{
    QStringList blobs;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        if (!before.contains(it.key()) && it.value() >= cBlobAtLeast
            && !it.key().contains(QLatin1String("part")))
            blobs << it.key();
    return blobs;
}

// The slow looks the receiver may take at a blob within `elapsedMs` of its last look, when it was
// looked at `looked` times before (0: of giving it up), each one fetch or a small request: the
// first once its pause (the program's, these rows leave it as it is) has passed, each later one
// after a pause twice the one before. A machine slow enough for a row to outlast the pause sees a
// look; none comes sooner.
int looksWithin(qint64 elapsedMs, unsigned int looked = 0)
{
    const CLedgerSchedule schedule(ELedgerKind::eGivenUpBlob);
    int looks = 0;
    for (qint64 at = schedule.pauseAfter(looked); at <= elapsedMs;
         at += schedule.pauseAfter(looked + unsigned(looks)))
        ++looks;
    return looks;
}

// Writes `bytes` over the depot's object at `path`, last changed `ageSeconds` ago: a change long
// settled, which the depot's answers name by a strong tag (one within the same second may not be).
bool replaceOnDepot(const QString &path, const QByteArray &bytes, int ageSeconds)
{
    if (!TestSupport::writeFile(path, bytes))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(
            QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
}

// Whether something beside blobs changed from `before` to `now` (the log, the package).
bool otherThanBlobsChanged(const QMap<QString, qint64> &before, const QMap<QString, qint64> &now)
{
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        if (it.value() < cBlobAtLeast && before.value(it.key(), -1) != it.value())
            return true;
    return false;
}

} // namespace

class TstE2EDamagedBlobs : public QObject
{
    Q_OBJECT

public:
    explicit TstE2EDamagedBlobs(E2E::ADepot &depot)
        : m_Depot(depot)
        , m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void damagedBlobIsGivenUpAndTold_data();
    void damagedBlobIsGivenUpAndTold();
    void givenUpBlobCostsEachStartOneSmallRequest();
    // Last: it shortens the receiver's first look pause for the rest of the run.
    void givenUpBlobComesAfterAll();

private:
    // A wrote `name` (its blob and its message are on the depot, its queues are empty): the
    // path of its blob on the depot, empty when it did not within the bound.
    QString sent(const QString &name, const QMap<QString, qint64> &before);
    // B's history entries of blobs given up and of those that came after all, then B stopped (started
    // first where a row before left it stopped).
    void countThenStopB(qlonglong &told, qlonglong &came);
    // The versions B holds of the file `name`.
    qlonglong versionsOnB(const QString &name);

    E2E::ADepot &m_Depot;
    E2E::STwoDeviceSpace m_Two;
    int m_Round = 0;
};

void TstE2EDamagedBlobs::initTestCase()
{
    QString why;
    QVERIFY2(m_Two.startSharing(QStringLiteral("annapc"), QStringLiteral("annabook"), cSyncBoundMs, why),
        qPrintable(why));
}

void TstE2EDamagedBlobs::cleanupTestCase()
{
    QString why;
    QVERIFY2(m_Two.stopWithoutFaults(why), qPrintable(why));
}

QString TstE2EDamagedBlobs::sent(const QString &name, const QMap<QString, qint64> &before)
{
    QStringList blobs;
    const bool done = E2E::waitUntil(
        [&]() {
            const QMap<QString, qint64> now = objects(m_Depot.objectsFolder());
            blobs = newBlobs(before, now);
            return blobs.size() == 1 && otherThanBlobsChanged(before, now)
                && m_Two.a->queuesEmpty(m_Two.spaceA);
        },
        cSyncBoundMs, {m_Two.a.get()});
    if (!done) {
        qWarning("%s",
            qPrintable(
                m_Two.failureText(QStringLiteral("A did not send %1: new blobs %2 in %3")
                                      .arg(name, blobs.join(QLatin1Char(' ')), m_Depot.objectsFolder()))));
        return QString();
    }
    return blobs.first();
}

void TstE2EDamagedBlobs::countThenStopB(qlonglong &told, qlonglong &came)
{
    CDevice &b = *m_Two.b;
    if (!b.isRunning()) {
        QString error;
        QVERIFY2(b.start(error), qPrintable(error));
    }
    told = b.count(QLatin1String(cToldQuery));
    came = b.count(QLatin1String(cCameQuery));
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
}

qlonglong TstE2EDamagedBlobs::versionsOnB(const QString &name)
{
    return m_Two.b->count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_version v, tbl_file f WHERE v.FileID = f.ID "
                       "AND f.SpaceID = %1 AND f.Name = '%2'")
            .arg(m_Two.spaceB)
            .arg(name));
}

void TstE2EDamagedBlobs::damagedBlobIsGivenUpAndTold_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("replaced by another blob of the same size") << "other";
    QTest::newRow("one byte flipped") << "flip";
    QTest::newRow("its length prefix hit") << "length";
    QTest::newRow("cut short") << "cut";
    // An interrupted copy or a full disk on the server: an empty, untyped answer, the depot's.
    QTest::newRow("cut to zero bytes") << "empty";
    // Where the depot can: served as a server that guesses types from content serves it, yet the
    // depot's answer, never a page of the network.
    QTest::newRow("begins like a page and is served typed as one") << "page";
}

void TstE2EDamagedBlobs::damagedBlobIsGivenUpAndTold()
{
    QFETCH(QString, damage);
    if (damage == QLatin1String("page") && !m_Depot.canServePageTyped())
        QSKIP("this depot serves every object with its own type");
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    QElapsedTimer clock;
    clock.start();
    const QString round = QString::number(++m_Round);
    const QString before = QStringLiteral("before-%1.bin").arg(round);
    const QString damaged = QStringLiteral("damaged-%1.bin").arg(round);
    const QString after = QStringLiteral("after-%1.bin").arg(round);
    const QString later = QStringLiteral("later-%1.txt").arg(round);
    const QString told = QLatin1String(cToldQuery);
    // The history's line and the log's line of a page of the network answering for the depot.
    const QString page = QStringLiteral(
        "SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value LIKE '%a page of its own%'");
    const QString pageLine = QStringLiteral("the network answers in its place");
    const quint32 seed = quint32(m_Round) * 16;
    auto onA = [&](const QString &name) { return m_Two.rootA + QLatin1Char('/') + name; };
    auto onB = [&](const QString &name) { return m_Two.rootB + QLatin1Char('/') + name; };

    // A row before that failed may have left it stopped.
    if (!b.isRunning()) {
        QString error;
        QVERIFY2(b.start(error), qPrintable(error));
    }
    const qlonglong toldBefore = b.count(told);
    const qlonglong pageBefore = b.count(page);
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
    const int pageLinesBefore = b.logText().count(pageLine);

    QMap<QString, qint64> known = objects(m_Depot.objectsFolder());
    QVERIFY(E2E::writeUserFile(onA(before), TestSupport::incompressible(cFileSize, seed + 1)));
    const QString beforeBlob = sent(before, known);
    QVERIFY(!beforeBlob.isEmpty());
    known = objects(m_Depot.objectsFolder());
    QVERIFY(E2E::writeUserFile(onA(damaged), TestSupport::incompressible(cFileSize, seed + 2)));
    const QString blob = sent(damaged, known);
    QVERIFY(!blob.isEmpty());

    QByteArray bytes = TestSupport::readFile(blob);
    if (damage == QLatin1String("other")) {
        const QByteArray other = TestSupport::readFile(beforeBlob);
        QVERIFY2(other.size() == bytes.size(),
            qPrintable(
                QStringLiteral("the blobs differ in size: %1, %2").arg(other.size()).arg(bytes.size())));
        bytes = other;
    } else if (damage == QLatin1String("flip")) {
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x10);
    } else if (damage == QLatin1String("length")) {
        // The IV item is a 4-byte length and 16 bytes; the first block's length comes next.
        bytes[20] = char(bytes.at(20) ^ 0x40);
    } else if (damage == QLatin1String("page")) {
        bytes.replace(0, 3, "<p ");
        m_Depot.servePageTyped(QFileInfo(blob).fileName());
    } else if (damage == QLatin1String("empty")) {
        bytes.clear();
    } else {
        bytes.truncate(bytes.size() / 2);
    }
    QVERIFY(TestSupport::writeFile(blob, bytes));

    known = objects(m_Depot.objectsFolder());
    QVERIFY(E2E::writeUserFile(onA(after), TestSupport::incompressible(cFileSize, seed + 3)));
    QVERIFY(!sent(after, known).isEmpty());

    // B comes back, is asked once, and is then left alone; A writes one more file meanwhile. It
    // gives the blob up after its start: no look can be due sooner after the give-up than after this.
    m_Depot.clearRequests();
    QString error;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY(b.syncNow());
    QVERIFY(E2E::writeUserFile(onA(later), "written while the receiver gives the damaged one up\n"));
    const QString blobName = QFileInfo(blob).fileName();
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return QFileInfo::exists(onB(after)) && QFileInfo::exists(onB(later))
                         && b.count(told) > toldBefore && b.queuesEmpty(m_Two.spaceB);
                 },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(
            QStringLiteral("the files around the damaged one did not arrive, or it was not told (%1 reads)")
                .arg(m_Depot.readsOf(blobName)))));
    QCOMPARE(TestSupport::readFile(onB(before)), TestSupport::incompressible(cFileSize, seed + 1));
    QCOMPARE(TestSupport::readFile(onB(after)), TestSupport::incompressible(cFileSize, seed + 3));
    // Damaged content never stands in the folder as the file.
    QVERIFY(!QFileInfo::exists(onB(damaged)));
    // Told once; a bounded number of fetches, each one read from the start, and then one a slow look.
    QCOMPARE(b.count(told), toldBefore + 1);
    const int reads = m_Depot.readsOf(blobName);
    const int looks = looksWithin(sinceStart.elapsed());
    qInfo("%s, %s: %d reads of the damaged blob, slow looks allowed %d", qPrintable(m_Depot.name()),
        qPrintable(damage), reads, looks);
    QVERIFY2(reads >= 1 && reads <= DamagedBlobs::cMaxFetches + looks,
        qPrintable(QStringLiteral("%1 reads of %2, %3 slow looks allowed").arg(reads).arg(blob).arg(looks)));
    QVERIFY(damage != QLatin1String("page") || m_Depot.pageTypedAnswers() >= 1);
    // Nothing is held for it, and nothing of it is Critical.
    QCOMPARE(
        b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Two.spaceB)), 0);
    QCOMPARE(
        b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferload WHERE SpaceID = %1").arg(m_Two.spaceB)),
        0);
    const QStringList critical = E2E::unexpectedCriticalLines();
    QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
    // Whatever type its answer came with, the damaged object was the depot's: the person was never
    // told to sign in to the network.
    QCOMPARE(b.count(page), pageBefore);
    QVERIFY2(b.logText().count(pageLine) <= pageLinesBefore, qPrintable(b.diagnostics()));

    // A new version of the damaged file arrives; nothing more is told of the old, and it is fetched
    // no more than its slow looks allow (the new version ends them).
    QVERIFY(E2E::writeUserFile(onA(damaged), TestSupport::incompressible(cFileSize, seed + 4)));
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(TestSupport::readFile(onB(damaged)), TestSupport::incompressible(cFileSize, seed + 4));
    QCOMPARE(b.count(told), toldBefore + 1);
    const int readsAfter = m_Depot.readsOf(blobName);
    const int looksAfter = looksWithin(sinceStart.elapsed());
    QVERIFY2(readsAfter <= DamagedBlobs::cMaxFetches + looksAfter,
        qPrintable(QStringLiteral("%1 reads of %2 by the new version, %3 slow looks allowed")
                       .arg(readsAfter)
                       .arg(blob)
                       .arg(looksAfter)));
    QCOMPARE(
        b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Two.spaceB)), 0);
    qInfo("%s, %s: the row took %lld ms", qPrintable(m_Depot.name()), qPrintable(damage), clock.elapsed());
}

// A blob given up stays given up across starts while the depot holds the copy refused: each start
// asks one small request of it (a HEAD, a read of a look's bytes) and fetches nothing, tells nothing
// more, and the file stays away; once the depot holds another copy, the next start's request finds
// it, the copy is fetched whole once and the file arrives, told as come after all, without a new
// version. Three starts stay below the look that fetches whole all the same.
void TstE2EDamagedBlobs::givenUpBlobCostsEachStartOneSmallRequest()
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const QString round = QString::number(++m_Round);
    const QString told = QLatin1String(cToldQuery);
    const QString came = QLatin1String(cCameQuery);
    const quint32 seed = quint32(m_Round) * 16;
    const QString name = QStringLiteral("stays-%1.bin").arg(round);
    const QString onA = m_Two.rootA + QLatin1Char('/') + name;
    const QString onB = m_Two.rootB + QLatin1Char('/') + name;
    // Its row in B's ledger, looked at `looks` times since it was given up.
    const auto rowLookedAt = [&](unsigned int looks) {
        return b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1 AND Looks = %1 AND "
                                      "Name LIKE '%%2'")
                           .arg(looks)
                           .arg(name))
            == 1;
    };
    qlonglong toldBefore = 0;
    qlonglong cameBefore = 0;
    countThenStopB(toldBefore, cameBefore);
    if (QTest::currentTestFailed())
        return;

    // Sent while B is away, then cut short on the depot; B gives it up at its next start.
    const QMap<QString, qint64> known = objects(m_Depot.objectsFolder());
    QVERIFY(E2E::writeUserFile(onA, TestSupport::incompressible(cFileSize, seed + 1)));
    const QString blob = sent(name, known);
    QVERIFY(!blob.isEmpty());
    const QString blobName = QFileInfo(blob).fileName();
    const QByteArray sound = TestSupport::readFile(blob);
    QVERIFY(replaceOnDepot(blob, sound.left(sound.size() / 2), 3600));
    QString error;
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY(b.syncNow());
    QVERIFY2(
        E2E::waitUntil(
            [&]() { return b.count(told) > toldBefore && rowLookedAt(0) && b.queuesEmpty(m_Two.spaceB); },
            cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("the cut blob was not given up"))));
    QVERIFY(!QFileInfo::exists(onB));

    // Three starts with the depot's copy as it was refused.
    for (unsigned int start = 1; start <= 3; ++start) {
        QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
        m_Depot.clearRequests();
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY2(b.start(error), qPrintable(error));
        QVERIFY2(E2E::waitUntil([&]() { return rowLookedAt(start) && b.queuesEmpty(m_Two.spaceB); },
                     cSyncBoundMs, {&a, &b}),
            qPrintable(
                m_Two.failureText(QStringLiteral("start %1 did not look at the blob given up: %2 small "
                                                 "requests, %3 reads of it")
                                      .arg(start)
                                      .arg(m_Depot.smallLooksAt(blobName))
                                      .arg(m_Depot.readsOf(blobName)))));
        // Beside the start's look, those its row's pauses allow in the run; a whole fetch only for
        // every eighth look, which three starts do not reach.
        const int inRun = looksWithin(sinceStart.elapsed(), start);
        int wholeAllowed = 0;
        for (unsigned int look = start; look <= start + unsigned(inRun); ++look)
            wholeAllowed += look % CJobManager::cWholeLookEvery == 0 ? 1 : 0;
        const int small = m_Depot.smallLooksAt(blobName);
        const int reads = m_Depot.readsOf(blobName);
        qInfo("%s, start %u: %d small requests, %d reads of the blob given up, %d more looks allowed",
            qPrintable(m_Depot.name()), start, small, reads, inRun);
        QVERIFY2(small + reads >= 1 && small + reads <= 1 + inRun && reads <= wholeAllowed,
            qPrintable(QStringLiteral("start %1: %2 small requests and %3 reads of %4, %5 more looks allowed")
                           .arg(start)
                           .arg(small)
                           .arg(reads)
                           .arg(blob)
                           .arg(inRun)));
        QVERIFY(!QFileInfo::exists(onB));
        QCOMPARE(b.count(told), toldBefore + 1);
        QCOMPARE(b.count(came), cameBefore);
    }

    // The depot holds the sound copy again: the next start's request finds another copy, which is
    // fetched whole once and taken in.
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
    QVERIFY(replaceOnDepot(blob, sound, 7200));
    m_Depot.clearRequests();
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return QFileInfo::exists(onB) && b.count(came) > cameBefore
                         && b.queuesEmpty(m_Two.spaceB);
                 },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("the blob given up did not come once the depot held it "
                                                    "sound: %1 small requests, %2 reads of it")
                                         .arg(m_Depot.smallLooksAt(blobName))
                                         .arg(m_Depot.readsOf(blobName)))));
    QCOMPARE(TestSupport::readFile(onB), TestSupport::incompressible(cFileSize, seed + 1));
    QCOMPARE(m_Depot.smallLooksAt(blobName), 1);
    QCOMPARE(m_Depot.readsOf(blobName), 1);
    QCOMPARE(b.count(told), toldBefore + 1);
    QCOMPARE(b.count(came), cameBefore + 1);
    QCOMPARE(versionsOnB(name), 1);
    QCOMPARE(
        b.count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1 AND Name LIKE '%%1'").arg(name)),
        0);
    QCOMPARE(
        b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Two.spaceB)), 0);
    const QStringList critical = E2E::unexpectedCriticalLines();
    QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
}

void TstE2EDamagedBlobs::givenUpBlobComesAfterAll()
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const QString round = QString::number(++m_Round);
    const QString told = QLatin1String(cToldQuery);
    const QString came = QLatin1String(cCameQuery);
    const quint32 seed = quint32(m_Round) * 16;
    auto onA = [&](const QString &name) { return m_Two.rootA + QLatin1Char('/') + name; };
    auto onB = [&](const QString &name) { return m_Two.rootB + QLatin1Char('/') + name; };
    qlonglong toldBefore = 0;
    qlonglong cameBefore = 0;
    countThenStopB(toldBefore, cameBefore);
    if (QTest::currentTestFailed())
        return;
    // The receiver's first look comes after seconds, not the program's quarter of an hour.
    QVERIFY(E2E::appendDeviceSettings(b, {{QStringLiteral("ledger/givenUpBlobFirstLookMs"), 4000}}));

    // Sent while the receiver is away; what the depot answers for it is cut for a while.
    const QString inRun = QStringLiteral("comes-%1.bin").arg(round);
    QMap<QString, qint64> known = objects(m_Depot.objectsFolder());
    QVERIFY(E2E::writeUserFile(onA(inRun), TestSupport::incompressible(cFileSize, seed + 1)));
    const QString blob = sent(inRun, known);
    QVERIFY(!blob.isEmpty());
    const QByteArray sound = TestSupport::readFile(blob);
    QVERIFY(TestSupport::writeFile(blob, sound.left(sound.size() / 2)));
    QString error;
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY(b.syncNow());
    QVERIFY2(E2E::waitUntil([&]() { return b.count(told) > toldBefore; }, cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("the cut blob was not given up"))));
    QVERIFY(!QFileInfo::exists(onB(inRun)));

    // The depot sound again: a slow look takes it in, in this run, without a new version.
    QVERIFY(TestSupport::writeFile(blob, sound));
    QVERIFY2(E2E::waitUntil([&]() { return QFileInfo::exists(onB(inRun)) && b.count(came) > cameBefore; },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("the blob given up did not come after all"))));
    QCOMPARE(TestSupport::readFile(onB(inRun)), TestSupport::incompressible(cFileSize, seed + 1));
    QCOMPARE(b.count(told), toldBefore + 1);
    QCOMPARE(b.count(came), cameBefore + 1);
    QCOMPARE(versionsOnB(inRun), 1);
    QCOMPARE(b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 1")), 0);

    // Given up before a stop, sound again while the receiver is away: the start takes it in.
    const QString afterStart = QStringLiteral("restart-%1.bin").arg(round);
    toldBefore = b.count(told);
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
    known = objects(m_Depot.objectsFolder());
    QVERIFY(E2E::writeUserFile(onA(afterStart), TestSupport::incompressible(cFileSize, seed + 2)));
    const QString second = sent(afterStart, known);
    QVERIFY(!second.isEmpty());
    const QByteArray secondSound = TestSupport::readFile(second);
    QByteArray flipped = secondSound;
    flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x10);
    QVERIFY(TestSupport::writeFile(second, flipped));
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY(b.syncNow());
    QVERIFY2(E2E::waitUntil([&]() { return b.count(told) > toldBefore; }, cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("the flipped blob was not given up"))));
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
    QVERIFY(!QFileInfo::exists(onB(afterStart)));
    QVERIFY(TestSupport::writeFile(second, secondSound));
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY2(E2E::waitUntil([&]() { return QFileInfo::exists(onB(afterStart)); }, cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("the blob given up before the stop did not come"))));
    QCOMPARE(TestSupport::readFile(onB(afterStart)), TestSupport::incompressible(cFileSize, seed + 2));
    QCOMPARE(b.count(told), toldBefore + 1);
    QCOMPARE(versionsOnB(afterStart), 1);
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(
        b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Two.spaceB)), 0);
    const QStringList critical = E2E::unexpectedCriticalLines();
    QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return E2E::runOnEachDepot<TstE2EDamagedBlobs>(argc, argv);
}

#include "tst_e2edamagedblobs.moc"
