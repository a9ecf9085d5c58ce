// The file step of a large file in a WebDAV space: the blob's part row is committed before the
// packing, the packer's progress goes out through the part relay while the blob is written, the
// row gets its version in the recording's transaction and the finished blob is reported with its
// size. A packing that fails leaves the row without a version and gives the part up. Small files,
// other depots and a WebDAV depot that has shown that it writes no ranges keep the whole upload
// (no row).
#include "ArchiveSupport.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "ReaderWriter/HostServerCom/CBlobPartPlan.h"
#include "ReaderWriter/HostServerCom/CBlobPartRelay.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBUploadEntry.h"

#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace ArchiveTest;

namespace {

const QDateTime cTime = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

} // namespace

class TstArchivePart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void partRowOnlyForLargeDavFiles_data();
    void partRowOnlyForLargeDavFiles();
    void largeFileWrittenUpWhilePacked();
    void failedPackingGivesThePartUp();

private:
    bool run(CArchiveJob *job);
    QString root() const { return m_Fix->spaceRoot(m_Space); }
    // The space's depot: type 3 (WebDAV) or 2 (the own protocol), on 127.0.0.1 at `port`.
    void setDepot(int depotType, int port = 1);
    // The part rows of the space: "ID|Position|ParentGlobalID".
    QStringList partRows();

    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fix;
    std::unique_ptr<CArchiver> m_Archiver;
    std::unique_ptr<CStepArchiver> m_Worker;
    unsigned int m_Space = 0;
};

void TstArchivePart::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fix = std::make_unique<ArchiverTest::CArchiverFixture>("archivepart");
    QVERIFY(m_Fix->isValid());
    m_Archiver = std::make_unique<CArchiver>(CArchiver::eWithoutWorkers);
}

void TstArchivePart::init()
{
    m_Space = newSpace(*m_Fix);
    QVERIFY(m_Space);
    m_Worker = std::make_unique<CStepArchiver>(m_Archiver.get());
    m_Fix->prepareWorker(*m_Worker);
}

void TstArchivePart::cleanup()
{
    m_Worker.reset();
    m_Archiver->removeAllJobs(m_Space);
}

void TstArchivePart::cleanupTestCase()
{
    m_Archiver.reset();
    m_Fix.reset();
}

bool TstArchivePart::run(CArchiveJob *job)
{
    m_Worker->take(job);
    const bool result = m_Worker->processInternalCreateFileOrVersion();
    m_Worker->cleanUpCurrentJob();
    return result;
}

void TstArchivePart::setDepot(int depotType, int port)
{
    QVERIFY(m_Fix->db().exec(
        QStringLiteral("UPDATE tbl_space SET DepotType = %1, URL = '127.0.0.1:%3/depot/s%2/' WHERE ID = %2")
            .arg(depotType)
            .arg(m_Space)
            .arg(port)));
    m_Fix->reloadSpaces();
    m_Worker->newRun();
}

QStringList TstArchivePart::partRows()
{
    return m_Fix->db().rows(
        QStringLiteral("SELECT ID, Position, IFNULL(ParentGlobalID, '') FROM tbl_transferout "
                       "WHERE SpaceID = %1 AND Type = 44 AND Status = 50 ORDER BY ID")
            .arg(m_Space));
}

void TstArchivePart::partRowOnlyForLargeDavFiles_data()
{
    QTest::addColumn<int>("depotType");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("noRanges");
    QTest::newRow("WebDAV, at the threshold") << 3 << CBlobPartPlan::cThreshold << false;
    QTest::newRow("own protocol, above the threshold") << 2 << CBlobPartPlan::cThreshold + 1 << false;
    QTest::newRow("WebDAV that writes no ranges, above the threshold")
        << 3 << CBlobPartPlan::cThreshold + 1 << true;
}

void TstArchivePart::partRowOnlyForLargeDavFiles()
{
    QFETCH(int, depotType);
    QFETCH(qint64, size);
    QFETCH(bool, noRanges);
    // A depot of its own: what it showed stays for the run.
    const int port = noRanges ? 2 : 1;
    if (noRanges)
        CNetworkSettings::instance()->noteNoRangedWrites(
            QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    setDepot(depotType, port);
    QSignalSpy packed(CBlobPartRelay::instance(), &CBlobPartRelay::doPartPacked);
    QVERIFY(writeFile(root(), QStringLiteral("/"), QStringLiteral("big.bin"), randomBytes(size, 5), cTime));
    CArchiveJob *job = fileJob(m_Space, root(), QStringLiteral("/"), QStringLiteral("big.bin"), false, 0);
    job->m_Force = true;
    QVERIFY(run(job));
    QCOMPARE(versionRows(m_Fix->db(), m_Space).size(), 1);
    QVERIFY(partRows().isEmpty());
    QCOMPARE(packed.count(), 0);
}

void TstArchivePart::largeFileWrittenUpWhilePacked()
{
    setDepot(3);
    const qint64 size = CBlobPartPlan::cThreshold + 3 * 1024 * 1024 + 5;
    CBlobPartRelay *relay = CBlobPartRelay::instance();
    QSignalSpy finished(relay, &CBlobPartRelay::doPartFinished);
    QSignalSpy abandoned(relay, &CBlobPartRelay::doPartAbandoned);
    // Each report, in the packing thread: the row is in the table (committed) by then, and the
    // reported bytes stand in the reported file.
    QMutex mutex;
    QStringList reports;
    std::unique_ptr<CDBAPI> api = m_Fix->db().newApi(QStringLiteral("archivepart-reports"));
    connect(
        relay, &CBlobPartRelay::doPartPacked, this,
        [&](quint32 spaceID, quint32 rowID, const QString &file, qint64 bytes) {
            QList<CDBUploadEntry *> rows;
            const bool read = api->getBlobParts(rows);
            bool rowThere = false;
            for (const CDBUploadEntry *row : qAsConst(rows))
                rowThere = rowThere || row->getID() == rowID;
            qDeleteAll(rows);
            QMutexLocker locker(&mutex);
            reports << QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(spaceID)
                           .arg(rowID)
                           .arg(read && rowThere)
                           .arg(QFileInfo(file).size() >= bytes)
                           .arg(bytes);
        },
        Qt::DirectConnection);
    QVERIFY(writeFile(root(), QStringLiteral("/"), QStringLiteral("big.bin"), randomBytes(size, 6), cTime));
    CArchiveJob *job = fileJob(m_Space, root(), QStringLiteral("/"), QStringLiteral("big.bin"), false, 0);
    job->m_Force = true;
    QVERIFY(run(job));
    relay->disconnect(this);

    const QStringList versions = versionRows(m_Fix->db(), m_Space);
    QCOMPARE(versions.size(), 1);
    const QString versionID = versions.first().section(QLatin1Char('|'), 0, 0);
    const QStringList parts = partRows();
    QCOMPARE(parts.size(), 1);
    const quint32 rowID = parts.first().section(QLatin1Char('|'), 0, 0).toUInt();
    QCOMPARE(parts.first().section(QLatin1Char('|'), 2, 2), versionID);
    QCOMPARE(parts.first().section(QLatin1Char('|'), 1, 1), QStringLiteral("0"));
    // The blob is above one step: one report at least, each with its row committed.
    QVERIFY(!reports.isEmpty());
    for (const QString &report : qAsConst(reports)) {
        QCOMPARE(report.section(QLatin1Char(' '), 0, 3), QStringLiteral("%1 %2 1 1").arg(m_Space).arg(rowID));
        QVERIFY(report.section(QLatin1Char(' '), 4, 4).toLongLong() >= CBlobPartPlan::cStep);
    }
    const qint64 blobSize = QFileInfo(preArchive(m_Space) + versionID).size();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(1).toUInt(), rowID);
    QCOMPARE(finished.first().at(2).toLongLong(), blobSize);
    QCOMPARE(abandoned.count(), 0);
    CBlobPartRelay::SState state;
    QVERIFY(relay->stateOf(rowID, state));
    QCOMPARE(state.total, blobSize);
    relay->forget(rowID);
}

void TstArchivePart::failedPackingGivesThePartUp()
{
    setDepot(3);
    CBlobPartRelay *relay = CBlobPartRelay::instance();
    QSignalSpy finished(relay, &CBlobPartRelay::doPartFinished);
    QSignalSpy abandoned(relay, &CBlobPartRelay::doPartAbandoned);
    QVERIFY(writeFile(root(), QStringLiteral("/"), QStringLiteral("big.bin"),
        randomBytes(CBlobPartPlan::cThreshold + 1, 7), cTime));
    m_Worker->converter().requestStop();
    CArchiveJob *job = fileJob(m_Space, root(), QStringLiteral("/"), QStringLiteral("big.bin"), false, 0);
    job->m_Force = true;
    QVERIFY(!run(job));
    m_Worker->converter().clearStopRequest();
    QVERIFY(versionRows(m_Fix->db(), m_Space).isEmpty());
    // The row stays without a version (the job manager deletes it with its part).
    const QStringList parts = partRows();
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.first().section(QLatin1Char('|'), 2, 2), QString());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(abandoned.count(), 1);
    QCOMPARE(abandoned.first().at(1).toUInt(), parts.first().section(QLatin1Char('|'), 0, 0).toUInt());
    CBlobPartRelay::SState state;
    QVERIFY(!relay->stateOf(abandoned.first().at(1).toUInt(), state));
}

QTEST_MAIN(TstArchivePart)
#include "tst_archivepart.moc"
