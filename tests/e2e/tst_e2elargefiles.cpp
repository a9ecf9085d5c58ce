// Large files from one device to the other through depots that do not write ranges, behind the
// tests' proxy, whose log shows every request that reached the depot. rclone answers a ranged
// write as done and keeps the range as the whole file: the first large file goes up about once
// (the depot's way with ranges is shown by a few bytes before the blob's), the second once.
// lighttpd refuses a ranged write before it reads its body, which the proxy hands on as a closed
// connection for a large range: the file still reaches the other device within minutes, with a
// bounded number of ranged writes. On both, the probe's few bytes are the only ranges: for the
// first large file, once, and none for the file after it. How soon the first file's upload begins
// is the machine's speed (a blob packed whole before its first range goes whole without a probe):
// the sender holds that blob's packing at its first report until the probe has reached the depot.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "ReaderWriter/HostServerCom/CBlobPartPlan.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
// Within minutes, however the depot refuses the ranges.
const int cArrivalBoundMs = 300000;
const qint64 cMiB = 1024 * 1024;

QByteArray incompressible(qint64 size)
{
    QByteArray content(int(size), Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(content.data()), int(size / 4));
    return content;
}

// The files on the depot's disk above the size from which files go in parts, outside the parts' folder.
QSet<QString> largeBlobsBelow(const QString &folder)
{
    QSet<QString> blobs;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QLatin1String("/parts/")) && it.fileInfo().size() > CBlobPartPlan::cThreshold)
            blobs << path;
    }
    return blobs;
}

struct SSent
{
    qint64 bytes = 0; // bodies of every PUT handed on
    qint64 rangedBytes = 0;
    int ranged = 0; // PUTs that asked for a range
};

SSent sentThrough(const CDepotProxy &proxy)
{
    SSent sent;
    for (const CDepotProxy::SRequest &request : proxy.requests()) {
        if (request.method != "PUT")
            continue;
        sent.bytes += request.passed;
        if (request.ranged) {
            ++sent.ranged;
            sent.rangedBytes += request.passed;
        }
    }
    return sent;
}

} // namespace

class TstE2ELargeFiles : public QObject
{
    Q_OBJECT

private slots:
    void largeFilesGoOnce_data();
    void largeFilesGoOnce();
};

void TstE2ELargeFiles::largeFilesGoOnce_data()
{
    QTest::addColumn<int>("kind");
    // The sizes of the files A makes one after the other (over the size from which files go in parts).
    QTest::addColumn<QList<qint64>>("sizes");
    // The bytes sent for each file at most, in hundredths of its blob's size.
    QTest::addColumn<QList<int>>("percents");
    QTest::newRow("rclone keeps a range as the whole file")
        << int(CDavServer::eRclone) << QList<qint64> {96 * cMiB, 72 * cMiB} << QList<int> {125, 101};
    QTest::newRow("lighttpd refuses ranges before their body")
        << int(CDavServer::eLighttpd) << QList<qint64> {96 * cMiB, 72 * cMiB} << QList<int> {125, 101};
}

void TstE2ELargeFiles::largeFilesGoOnce()
{
    QFETCH(int, kind);
    QFETCH(QList<qint64>, sizes);
    QFETCH(QList<int>, percents);
    E2E::CDavDepot depot {CDavServer::EKind(kind)};
    E2E::STwoDeviceSpace two(depot);
    const QString tag = depot.name();
    QString error;
    QVERIFY2(two.start(QStringLiteral("annapc-") + tag, QStringLiteral("annabook-") + tag, error),
        qPrintable(error));
    QString why;
    QVERIFY2(two.createAndJoin(QStringLiteral("Large"), cSyncBoundMs, why), qPrintable(two.failureText(why)));
    QVERIFY2(two.waitForBoth(cSyncBoundMs, why), qPrintable(two.failureText(why)));

    QSet<QString> blobsBefore = largeBlobsBelow(depot.folder());
    for (int i = 0; i < sizes.size(); ++i) {
        depot.proxy().clearRequests();
        const QString name = QStringLiteral("large-%1.bin").arg(i + 1);
        const QByteArray content = incompressible(sizes.at(i));
        QElapsedTimer clock;
        clock.start();
        // The first large file: the depot's way with ranges is not known yet.
        const bool first = i == 0;
        if (first)
            QVERIFY2(two.a->command({{"command", "holdPartPacking"}}).value(QStringLiteral("ok")).toBool(),
                qPrintable(two.a->diagnostics()));
        QVERIFY(E2E::writeUserFile(two.rootA + QLatin1Char('/') + name, content));
        if (first) {
            const bool probing = E2E::waitUntil(
                [&]() {
                    return !two.a->isRunning() || !two.b->isRunning()
                        || sentThrough(depot.proxy()).ranged > 0;
                },
                cArrivalBoundMs, {two.a.get(), two.b.get()});
            const bool released
                = two.a->command({{"command", "releasePartPacking"}}).value(QStringLiteral("ok")).toBool();
            QVERIFY2(probing && two.a->isRunning(),
                qPrintable(two.failureText(
                    QStringLiteral("%1: no ranged write while its blob was packed").arg(name))));
            QVERIFY2(released, qPrintable(two.a->diagnostics()));
        }
        const QString onB = two.rootB + QLatin1Char('/') + name;
        const bool arrived = E2E::waitUntil(
            [&]() {
                return !two.a->isRunning() || !two.b->isRunning()
                    || (QFileInfo(onB).size() == content.size() && TestSupport::readFile(onB) == content);
            },
            cArrivalBoundMs, {two.a.get(), two.b.get()});
        const SSent sent = sentThrough(depot.proxy());
        QVERIFY2(two.a->isRunning() && two.b->isRunning(),
            qPrintable(two.failureText(QStringLiteral("a device ended"))));
        QVERIFY2(arrived,
            qPrintable(two.failureText(QStringLiteral("%1 was not on B after %2 ms: %3 bytes in PUTs, "
                                                      "%4 ranged PUTs")
                                           .arg(name)
                                           .arg(clock.elapsed())
                                           .arg(sent.bytes)
                                           .arg(sent.ranged))));
        QVERIFY2(two.waitForBoth(cSyncBoundMs, why), qPrintable(two.failureText(why)));
        // The blob the file left on the depot, whole.
        const QSet<QString> blobsNow = largeBlobsBelow(depot.folder());
        const QSet<QString> added = QSet<QString>(blobsNow).subtract(blobsBefore);
        QCOMPARE(added.size(), 1);
        blobsBefore = blobsNow;
        const qint64 blob = QFileInfo(*added.begin()).size();
        const SSent all = sentThrough(depot.proxy());
        qInfo("%s, %s of %lld bytes (blob %lld): %lld bytes in PUTs (%.3f of the blob), %d ranged PUTs "
              "of %lld bytes, on B after %lld ms",
            qPrintable(tag), qPrintable(name), qint64(content.size()), blob, all.bytes,
            double(all.bytes) / blob, all.ranged, all.rangedBytes, clock.elapsed());
        QVERIFY2(all.bytes * 100 <= blob * percents.at(i),
            qPrintable(
                QStringLiteral("%1: %2 bytes went up for a blob of %3").arg(name).arg(all.bytes).arg(blob)));
        QVERIFY2(all.ranged <= CBlobPartPlan::cMaxFailures,
            qPrintable(QStringLiteral("%1: %2 ranged PUTs").arg(name).arg(all.ranged)));
        // Neither depot writes ranges. The first large file finds that out by the probe, once: its
        // ranged writes are the probe's few bytes (sent again only after a failure), never a range
        // of the blob. The files after it go whole at once, without a range.
        QVERIFY2(all.rangedBytes <= qint64(all.ranged) * CBlobPartPlan::cProbeRange,
            qPrintable(QStringLiteral("%1: %2 bytes in %3 ranged PUTs: more than the probe")
                           .arg(name)
                           .arg(all.rangedBytes)
                           .arg(all.ranged)));
        if (first)
            QVERIFY2(all.ranged >= 1, qPrintable(QStringLiteral("%1: no probe of ranged writes").arg(name)));
        else
            QVERIFY2(all.ranged == 0,
                qPrintable(QStringLiteral("%1: %2 ranged PUTs after a probe showed no ranges")
                               .arg(name)
                               .arg(all.ranged)));
        QVERIFY(QFile::remove(two.rootA + QLatin1Char('/') + name));
        QVERIFY2(two.waitForBoth(cSyncBoundMs, why), qPrintable(two.failureText(why)));
    }
    QVERIFY2(two.stop(why), qPrintable(why));
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    TstE2ELargeFiles test;
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2elargefiles.moc"
