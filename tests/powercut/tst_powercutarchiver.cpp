// A power cut while files are archived: after every commit of the archiver, the pre-archive holds
// the blob of every version recorded, whole, as its fingerprint says (one file alone, a group of
// small files in one transaction, a large file, a new version of a recorded file, a space whose
// pre-archive folder is made on the way). Replayed from the flushes everywhere, and on ext4 images
// where the machine allows it.
#include "ArchiveSupport.h"
#include "PowerCutSupport.h"

#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace ArchiveTest;

namespace {

const QDateTime cWritten = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

enum EDisk
{
    eFlushes,
    eImages
};

} // namespace

class TstPowerCutArchiver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void blobsOnDiskBeforeTheirVersions_data();
    void blobsOnDiskBeforeTheirVersions();

private:
    // One pass of a delayed worker (groups of `groupMaxJobs`), every commit a power cut (when
    // `cut` is given).
    bool runPass(PowerCut::CPowerCut *cut, int groupMaxJobs);

    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fix;
    std::unique_ptr<PowerCut::CLoopDisk> m_Images;
    std::unique_ptr<CArchiver> m_Archiver;
    ArchiverTest::CTestClock m_Clock;
    QList<QList<QVariant>> m_HandedOn;
};

void TstPowerCutArchiver::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fix = std::make_unique<ArchiverTest::CArchiverFixture>("powercutarchiver");
    QVERIFY(m_Fix->isValid());
    QVERIFY(QDir().mkpath(m_Fix->tempPath(QStringLiteral("spaces"))));
    QVERIFY(QDir().mkpath(m_Fix->tempPath(QStringLiteral("archive/preArchiv"))));
    // The spaces and the archive on ext4 images of their own, where the machine has them.
    m_Images = std::make_unique<PowerCut::CLoopDisk>(
        QStringList {m_Fix->tempPath(QStringLiteral("spaces")), m_Fix->tempPath(QStringLiteral("archive"))});
    if (!m_Images->isValid())
        qInfo("the rows on ext4 images are skipped: %s", qPrintable(m_Images->skipReason()));
}

void TstPowerCutArchiver::cleanupTestCase()
{
    releaseSpied(m_HandedOn);
    m_Archiver.reset();
    m_Images.reset();
    m_Fix.reset();
}

bool TstPowerCutArchiver::runPass(PowerCut::CPowerCut *cut, int groupMaxJobs)
{
    CFSJobArchiver worker(nullptr, m_Archiver.get(), true);
    m_Fix->prepareWorker(worker);
    worker.setGroupMaxJobs(groupMaxJobs);
    // The watch lives on the worker's connection, which goes with the worker's database at the
    // end of each run and at the worker's stop, both before `cut` goes: nothing to unwatch, and no
    // pointer to a database is kept past its run.
    if (cut)
        worker.setDataBaseHook([cut](CDBFileSystemAPI *db) { cut->watch(db->dbConnection()); });
    QSignalSpy handedOn(&worker, &CFSJobArchiver::newEvent);
    bool ran = false;
    {
        ArchiverTest::CWorkerHost host(worker);
        // Each cut copies the disk as it stands: a long pass on a loaded machine, waited for while
        // its commits go on being cut.
        ran = host.isValid()
            && (cut ? host.runPass([cut] { return qint64(cut->cuts()) + cut->claimsChecked(); })
                    : host.runPass());
    }
    m_HandedOn.append(handedOn);
    return ran;
}

void TstPowerCutArchiver::blobsOnDiskBeforeTheirVersions_data()
{
    QTest::addColumn<int>("disk");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("groupMaxJobs");
    // A recorded file that gets a new version in the pass.
    QTest::addColumn<bool>("modify");
    // The space's pre-archive folder is made in the pass.
    QTest::addColumn<bool>("newFolder");
    const int group = CFSJobArchiver::C_GROUP_MAX_JOBS;
    for (const int disk : {int(eFlushes), int(eImages)}) {
        const char *on = disk == eFlushes ? "flushes" : "ext4";
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", on, name); };
        row("one file") << disk << 1 << 4096 << 1 << false << false;
        row("a group of small files") << disk << 6 << 4096 << group << false << false;
        row("files one by one") << disk << 3 << 4096 << 1 << false << false;
        row("a large file") << disk << 1 << 3 * 1024 * 1024 + 17 << group << false << false;
        row("a new version") << disk << 1 << 4096 << 1 << true << false;
        row("a new version in a group") << disk << 2 << 4096 << group << true << false;
        row("pre-archive made on the way") << disk << 2 << 4096 << group << false << true;
    }
}

// No version is recorded before its blob is on disk: the blob's content is forced before it takes
// the version's name, the pre-archive with that name before the commit.
void TstPowerCutArchiver::blobsOnDiskBeforeTheirVersions()
{
    QFETCH(int, disk);
    QFETCH(int, files);
    QFETCH(int, bytes);
    QFETCH(int, groupMaxJobs);
    QFETCH(bool, modify);
    QFETCH(bool, newFolder);
    if (disk == eImages && !m_Images->isValid())
        QSKIP(qPrintable(m_Images->skipReason()));

    m_Archiver = std::make_unique<CArchiver>(CArchiver::eWithoutWorkers);
    m_Archiver->setClock(m_Clock.clock());
    const unsigned int space = newSpace(*m_Fix);
    QVERIFY(space);
    const QString root = m_Fix->spaceRoot(space);
    const QString pre = CArchiveManager::getLocalPreArchive(space, true, false);
    if (newFolder)
        QVERIFY(!QFileInfo::exists(pre) || QDir(pre).removeRecursively());
    else
        QVERIFY(QDir().mkpath(pre));

    // Files recorded before the pass get their new content now.
    QHash<QString, unsigned int> recorded;
    if (modify) {
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i);
            QVERIFY(
                writeFile(root, QStringLiteral("/"), name, randomBytes(bytes, quint32(100 + i)), cWritten));
            m_Archiver->insertDelayedArchiveJob(fileJob(space, root, QStringLiteral("/"), name, false, 0));
        }
        QVERIFY(runPass(nullptr, groupMaxJobs));
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i);
            recorded.insert(name, fileID(m_Fix->db(), space, QStringLiteral("/"), name));
            QVERIFY(recorded.value(name));
        }
    }
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        const QDateTime at = cWritten.addSecs(modify ? 60 : 0);
        QVERIFY(writeFile(root, QStringLiteral("/"), name, randomBytes(bytes, quint32(i + 1)), at));
        CArchiveJob *job = fileJob(space, root, QStringLiteral("/"), name, modify, recorded.value(name));
        job->m_DelayedUntil = at.addSecs(i);
        m_Archiver->insertDelayedArchiveJob(job);
    }
    m_Clock.set(cWritten.addSecs(3600));

    // What the space folder and the archive hold now stands on the disk.
    std::unique_ptr<PowerCut::CFlushedDisk> flushes;
    PowerCut::IDisk *cutDisk = m_Images.get();
    if (disk == eFlushes) {
        flushes = std::make_unique<PowerCut::CFlushedDisk>(QStringList {
            m_Fix->tempPath(QStringLiteral("spaces")), m_Fix->tempPath(QStringLiteral("archive"))});
        QVERIFY2(flushes->isValid(), qPrintable(flushes->error()));
        cutDisk = flushes.get();
    } else {
        QVERIFY(m_Images->settle());
    }
    PowerCut::CPowerCut cut(*cutDisk, m_Fix->dataBaseName(), {space});
    QVERIFY(runPass(&cut, groupMaxJobs));

    // Every file got its version, every version its blob; the cuts saw them.
    QCOMPARE(m_Fix->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_version v JOIN tbl_file f ON f.ID = v.FileID "
                                "WHERE f.SpaceID = %1 AND v.ArchiveFingerprint IS NOT NULL")
                     .arg(space)),
        qlonglong(modify ? 2 * files : files));
    QVERIFY2(cut.cuts() > 0, qPrintable(cut.report()));
    QVERIFY2(cut.claimsChecked() >= files, qPrintable(cut.report()));
    QVERIFY2(cut.faults().isEmpty(), qPrintable(cut.report()));
    m_Archiver->removeAllJobs(space);
    m_Archiver.reset();
}

QTEST_GUILESS_MAIN(TstPowerCutArchiver)
#include "tst_powercutarchiver.moc"
