// The content comparisons of a scan: a file on disk against a version of the private database, by
// digest and byte for byte against the version's real blob in the archive.
#include "ScannerSupport.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CQVFileInfo.h"
#include "scanner/CScanJobWorker.h"
#include "threading/CException.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

const QString cFileName = QStringLiteral("file.bin");

QByteArray pattern(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(seed + i * 7 + (i >> 9));
    return data;
}

struct SOutcome
{
    bool hashEqual = false;
    bool byteEqual = false;
    QString spacePath;
    QString thrown;
};

} // namespace

class TstContentCompare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void compare_data();
    void compare();
    void stopRequestedBeforeComparing();
    void stopRequestedMidFile_data();
    void stopRequestedMidFile();
    void largeSparseFile();
    void fifoIsNeverRead();
    void linkIsNeverRead_data();
    void linkIsNeverRead();
    void movedRootIsFollowedForAChangedFile();
    void movedRootIsFollowed();
    void lostRootCancelsTheScan();

private:
    // Writes `version` as the space's only file, records it (with its digest) and makes its blob
    // unless `withBlob` is false; then puts `onDisk` in its place. The database record of the
    // version, as the scan reads it.
    bool prepare(const QByteArray &version, const QByteArray &onDisk, bool withBlob, CQVFileInfo &dbRecord);
    CQVFileInfo diskRecord() const;
    // Both comparisons in a worker thread of their own; `hook` is called in that thread with the
    // worker before them and with null after them, before the worker goes.
    SOutcome compareBoth(const CQVFileInfo &db, const QString &spacePath,
        const std::function<void(CScanJobWorker *)> &hook = {});
    QString blobPath(const QByteArray &globalVersionID) const;
    QStringList compareFolderEntries() const;

    std::unique_ptr<ScannerTest::CScannerFixture> m_Fixture;
    quint32 m_Space = 0;
    QString m_CompareFolder;
};

void TstContentCompare::initTestCase()
{
    m_Fixture = std::make_unique<ScannerTest::CScannerFixture>("contentcompare");
    QVERIFY(m_Fixture->isValid());
    m_Space = m_Fixture->addSpace(QStringLiteral("compare"));
    QVERIFY(m_Space != 0);
    m_CompareFolder = m_Fixture->tempPath(QStringLiteral("tmpCompare"));
    QVERIFY(QDir().mkpath(m_CompareFolder));
}

void TstContentCompare::cleanupTestCase()
{
    m_Fixture.reset();
}

QString TstContentCompare::blobPath(const QByteArray &globalVersionID) const
{
    const QString folder = CArchiveManager::getPathToFileInArchive(
        QString::fromLatin1(m_Fixture->globalId(m_Space)), QString::fromLatin1(globalVersionID), true, true);
    return folder + QString::fromLatin1(globalVersionID);
}

QStringList TstContentCompare::compareFolderEntries() const
{
    return QDir(m_CompareFolder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

CQVFileInfo TstContentCompare::diskRecord() const
{
    CQVFileInfo disk;
    disk.m_Source = 0;
    disk.m_Path = QStringLiteral("/");
    disk.m_Name = cFileName;
    disk.m_FSID = m_Fixture->fsId(m_Space, QStringLiteral("/"), cFileName);
    disk.m_Size = QFileInfo(m_Fixture->absolutePath(m_Space, QStringLiteral("/"), cFileName)).size();
    return disk;
}

bool TstContentCompare::prepare(
    const QByteArray &version, const QByteArray &onDisk, bool withBlob, CQVFileInfo &dbRecord)
{
    const QString file = m_Fixture->absolutePath(m_Space, QStringLiteral("/"), cFileName);
    if (!m_Fixture->writeFile(m_Space, QStringLiteral("/"), cFileName, version)
        || !m_Fixture->seedFromDisk(m_Space))
        return false;
    QList<CQVFileInfo> files;
    const bool read = ScannerTest::runInWorkerThread([&] {
        CScanJobWorker worker(nullptr, nullptr);
        m_Fixture->prepareWorker(worker);
        worker.dataBase()->getAllFilesForEqualize(m_Space, files, false);
        worker.finalize();
    });
    if (!read || files.size() != 1)
        return false;
    dbRecord = files.first();

    const QStringList ids = m_Fixture->db().rows(
        QStringLiteral("SELECT GlobalID FROM tbl_version WHERE ID = %1").arg(dbRecord.m_VersionID));
    if (ids.size() != 1)
        return false;
    const QString blob = blobPath(ids.first().toLatin1());
    QFile::remove(blob);
    if (withBlob) {
        CBlobConverter converter(4194304, CCompressionSettings(),
            CEncryptionSettings(
                CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
            CHasher::eMD5);
        QByteArray key = m_Fixture->base().spaceKey(m_Space);
        QByteArray iv;
        bool compressed = false;
        qint64 blobSize = 0;
        if (!converter.fileToBlob(file, blob, key, iv, compressed, blobSize, true))
            return false;
        dbRecord.m_Compressed = compressed;
    }
    return m_Fixture->writeFile(m_Space, QStringLiteral("/"), cFileName, onDisk);
}

SOutcome TstContentCompare::compareBoth(
    const CQVFileInfo &db, const QString &spacePath, const std::function<void(CScanJobWorker *)> &hook)
{
    SOutcome outcome;
    const CQVFileInfo disk = diskRecord();
    const QByteArray globalSpaceID = m_Fixture->globalId(m_Space);
    const QByteArray key = m_Fixture->base().spaceKey(m_Space);
    const bool ran = ScannerTest::runInWorkerThread([&] {
        CScanJobWorker worker(nullptr, nullptr);
        m_Fixture->prepareWorker(worker);
        if (hook)
            hook(&worker);
        QString path = spacePath;
        try {
            outcome.hashEqual = worker.hashCompareFiles(m_Space, disk, db, path);
            outcome.byteEqual
                = worker.byteCompareFiles(m_Space, globalSpaceID, key, path, m_CompareFolder, disk, db);
        } catch (CException *e) {
            outcome.thrown = QString::fromUtf8(e->what());
            delete e;
        }
        outcome.spacePath = path;
        if (hook)
            hook(nullptr);
        worker.finalize();
    });
    if (!ran)
        outcome.thrown = QStringLiteral("the comparison did not end");
    return outcome;
}

void TstContentCompare::compare_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<bool>("withBlob");
    QTest::addColumn<bool>("hashEqual");
    QTest::addColumn<bool>("byteEqual");
    QTest::addColumn<QString>("logged");

    // More than two blocks, so that block edges are crossed.
    const QByteArray content = pattern(9 * 1024 * 1024 + 123, 'a');
    QByteArray lastByte = content;
    lastByte[lastByte.size() - 1] = char(lastByte.at(lastByte.size() - 1) ^ 1);
    QByteArray firstBlockByte = content;
    firstBlockByte[4194303] = char(firstBlockByte.at(4194303) ^ 0x80);

    QTest::newRow("equal") << content << content << true << true << true << QString();
    QTest::newRow("differs in the last byte") << content << lastByte << true << false << false << QString();
    QTest::newRow("differs at a block edge")
        << content << firstBlockByte << true << false << false << QString();
    QTest::newRow("longer on disk") << content << content + "x" << true << false << false << QString();
    QTest::newRow("shorter on disk") << content << content.left(content.size() - 1) << true << false << false
                                     << QString();
    QTest::newRow("small equal") << QByteArray("hello") << QByteArray("hello") << true << true << true
                                 << QString();
    QTest::newRow("0-byte file, empty version")
        << QByteArray() << QByteArray() << true << true << true << QString();
    QTest::newRow("0-byte file, empty version without blob")
        << QByteArray() << QByteArray() << false << true << true << QString();
    QTest::newRow("0-byte file, version with content")
        << QByteArray("x") << QByteArray() << true << false << false << QString();
    // Small files are read and digested in one piece, larger ones through the converter: both
    // sides of that edge, equal and differing in their last byte or in their length.
    const QByteArray small = pattern(4096, 'k');
    QByteArray smallLastByte = small;
    smallLastByte[smallLastByte.size() - 1] = char(smallLastByte.at(smallLastByte.size() - 1) ^ 1);
    QTest::newRow("4 KiB differs in the last byte")
        << small << smallLastByte << true << false << false << QString();
    QTest::newRow("4 KiB longer on disk") << small << small + "x" << true << false << false << QString();
    QTest::newRow("4 KiB shorter on disk")
        << small << small.left(small.size() - 1) << true << false << false << QString();
    for (const int size : {1024 * 1024, 1024 * 1024 + 1}) {
        const QByteArray edge = pattern(size, 'e');
        QByteArray edgeLastByte = edge;
        edgeLastByte[size - 1] = char(edgeLastByte.at(size - 1) ^ 1);
        QTest::newRow(qPrintable(QStringLiteral("%1 bytes equal").arg(size)))
            << edge << edge << true << true << true << QString();
        QTest::newRow(qPrintable(QStringLiteral("%1 bytes differ in the last byte").arg(size)))
            << edge << edgeLastByte << true << false << false << QString();
    }
    // The digest needs no blob; the byte comparison cannot do without.
    QTest::newRow("missing blob") << content << content << false << true << false
                                  << QStringLiteral("failed to convert fileFromDB");
}

void TstContentCompare::compare()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, withBlob);
    QFETCH(bool, hashEqual);
    QFETCH(bool, byteEqual);
    QFETCH(QString, logged);

    CQVFileInfo db;
    QVERIFY(prepare(version, onDisk, withBlob, db));
    TestSupport::LogCapture log;
    const QString root = m_Fixture->spaceRoot(m_Space);
    const SOutcome outcome = compareBoth(db, root);
    QCOMPARE(outcome.thrown, QString());
    QCOMPARE(outcome.hashEqual, hashEqual);
    QCOMPARE(outcome.byteEqual, byteEqual);
    QCOMPARE(outcome.spacePath, root);
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
    // The decrypted copy never outlives the comparison, and the space key is never logged.
    QCOMPARE(compareFolderEntries(), QStringList());
    const QByteArray key = m_Fixture->base().spaceKey(m_Space);
    QVERIFY(!log.text().contains(QString::fromLatin1(key)));
    QVERIFY(!log.text().contains(QString::fromLatin1(key.toHex()), Qt::CaseInsensitive));
}

void TstContentCompare::stopRequestedBeforeComparing()
{
    const QByteArray content = pattern(9 * 1024 * 1024, 's');
    CQVFileInfo db;
    QVERIFY(prepare(content, content, true, db));

    // Told to stop before it starts, neither comparison reads anything.
    const SOutcome outcome = compareBoth(db, m_Fixture->spaceRoot(m_Space), [](CScanJobWorker *worker) {
        if (worker)
            worker->requestStop();
    });
    QCOMPARE(outcome.thrown, QString());
    QVERIFY(!outcome.hashEqual);
    QVERIFY(!outcome.byteEqual);
    QCOMPARE(compareFolderEntries(), QStringList());
}

void TstContentCompare::stopRequestedMidFile_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<bool>("byteEqual");
    QTest::addColumn<QList<qint64>>("blocksCompared");

    // Four blocks of the converter, the last one short. The stop is asked for from the block
    // hook, ahead of the block's own stop check, so the block named is the last one reached.
    QTest::newRow("at the first block") << 0 << false << QList<qint64> {0};
    QTest::newRow("in the middle") << 2 << false << QList<qint64> {0, 1, 2};
    // Without a stop every block is reached and the file equals the version.
    QTest::newRow("never") << -1 << true << QList<qint64> {0, 1, 2, 3};
}

void TstContentCompare::stopRequestedMidFile()
{
    QFETCH(int, stopAt);
    QFETCH(bool, byteEqual);
    QFETCH(QList<qint64>, blocksCompared);

    const QByteArray content = pattern(3 * 4 * 1024 * 1024 + 4321, 's');
    CQVFileInfo db;
    QVERIFY(prepare(content, content, true, db));

    // The hook runs in the worker's thread; what it sees is checked once the worker is gone.
    QList<qint64> reached;
    bool copyPresentAtStop = false;
    const SOutcome outcome = compareBoth(db, m_Fixture->spaceRoot(m_Space), [&](CScanJobWorker *worker) {
        if (!worker)
            return;
        worker->setCompareBlockHook([&, worker](qint64 block) {
            reached.append(block);
            if (block == stopAt) {
                copyPresentAtStop = !compareFolderEntries().isEmpty();
                worker->requestStop();
            }
        });
    });
    QCOMPARE(outcome.thrown, QString());
    // The digest was taken before the stop.
    QVERIFY(outcome.hashEqual);
    QCOMPARE(outcome.byteEqual, byteEqual);
    QCOMPARE(reached, blocksCompared);
    // Stopped while it compared the decrypted copy, which is removed all the same.
    if (stopAt >= 0)
        QVERIFY(copyPresentAtStop);
    QCOMPARE(compareFolderEntries(), QStringList());
}

void TstContentCompare::largeSparseFile()
{
    // Sizes are 64-bit: a file above 2 GiB is digested whole, in blocks.
    const qint64 size = (qint64(21) << 30) / 10;
    CQVFileInfo db;
    QVERIFY(prepare(QByteArray("seed"), QByteArray(), false, db));
    const QString file = m_Fixture->absolutePath(m_Space, QStringLiteral("/"), cFileName);
    QFile sparse(file);
    QVERIFY(sparse.open(QIODevice::ReadWrite));
    QVERIFY(sparse.resize(size));
    sparse.close();

    QCryptographicHash md5(QCryptographicHash::Md5);
    const QByteArray zeros(1 << 22, '\0');
    for (qint64 done = 0; done < size; done += zeros.size())
        md5.addData(zeros.constData(), int(qMin(qint64(zeros.size()), size - done)));
    db.m_Size = size;
    db.m_FingerPrint = md5.result();

    const CQVFileInfo disk = diskRecord();
    QCOMPARE(disk.m_Size, size);
    bool equal = false;
    QVERIFY(ScannerTest::runInWorkerThread([&] {
        CScanJobWorker worker(nullptr, nullptr);
        m_Fixture->prepareWorker(worker);
        QString path = m_Fixture->spaceRoot(m_Space);
        equal = worker.hashCompareFiles(m_Space, disk, db, path);
        worker.finalize();
    }));
    QVERIFY(equal);
    QFile::remove(file);
}

void TstContentCompare::fifoIsNeverRead()
{
    // Opening a FIFO for reading would wait for a writer under the space lock: only regular files
    // are compared.
    CQVFileInfo db;
    QVERIFY(prepare(QByteArray(), QByteArray(), true, db));
    const QString file = m_Fixture->absolutePath(m_Space, QStringLiteral("/"), cFileName);
    QVERIFY(QFile::remove(file));
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    const SOutcome outcome = compareBoth(db, m_Fixture->spaceRoot(m_Space));
    QVERIFY(QFile::remove(file));
    QCOMPARE(outcome.thrown, QString());
    QVERIFY(!outcome.hashEqual);
    QVERIFY(!outcome.byteEqual);
}

void TstContentCompare::linkIsNeverRead_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("small") << pattern(4096, 'l');
    QTest::newRow("large") << pattern(3 * 1024 * 1024, 'L');
}

void TstContentCompare::linkIsNeverRead()
{
    // A link in the file's place leads out of the space: not even a target of the version's very
    // content is read as the file.
    QFETCH(QByteArray, content);
    CQVFileInfo db;
    QVERIFY(prepare(content, content, true, db));
    const QString file = m_Fixture->absolutePath(m_Space, QStringLiteral("/"), cFileName);
    const QString target = m_Fixture->tempPath(QStringLiteral("link-target.bin"));
    QVERIFY(TestSupport::writeFile(target, content));
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::link(target, file));
    const SOutcome outcome = compareBoth(db, m_Fixture->spaceRoot(m_Space));
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::remove(target));
    QCOMPARE(outcome.thrown, QString());
    QVERIFY(!outcome.hashEqual);
    QVERIFY(!outcome.byteEqual);
}

void TstContentCompare::movedRootIsFollowedForAChangedFile()
{
    // The file at the root the space observer knows differs from the version: the scan's old root
    // is corrected all the same, and the answer is "different" without a cancel.
    const QByteArray content("moved root, changed file");
    QByteArray changed = content;
    changed[0] = 'M';
    CQVFileInfo db;
    QVERIFY(prepare(content, changed, true, db));
    const SOutcome outcome = compareBoth(db, m_Fixture->tempPath(QStringLiteral("former-root/")));
    QCOMPARE(outcome.thrown, QString());
    QVERIFY(!outcome.hashEqual);
    QVERIFY(!outcome.byteEqual);
    QCOMPARE(QDir::cleanPath(outcome.spacePath), QDir::cleanPath(m_Fixture->spaceRoot(m_Space)));
}

void TstContentCompare::movedRootIsFollowed()
{
    // A scan that still holds an old root is put onto the root the space observer knows.
    const QByteArray content("moved root");
    CQVFileInfo db;
    QVERIFY(prepare(content, content, true, db));
    const SOutcome outcome = compareBoth(db, m_Fixture->tempPath(QStringLiteral("former-root/")));
    QCOMPARE(outcome.thrown, QString());
    QVERIFY(outcome.hashEqual);
    QVERIFY(outcome.byteEqual);
    QCOMPARE(QDir::cleanPath(outcome.spacePath), QDir::cleanPath(m_Fixture->spaceRoot(m_Space)));
}

void TstContentCompare::lostRootCancelsTheScan()
{
    // A root that is gone and cannot be found again must not read as "content differs": that
    // would make the file pass report the files deleted. The comparison cancels the scan.
    const QByteArray content("lost root");
    CQVFileInfo db;
    QVERIFY(prepare(content, content, true, db));
    const QString root = QDir::cleanPath(m_Fixture->spaceRoot(m_Space));
    const QString away = root + QStringLiteral("-away");
    QVERIFY(QDir().rename(root, away));
    const SOutcome outcome = compareBoth(db, m_Fixture->spaceRoot(m_Space));
    QVERIFY(QDir().rename(away, root));
    QVERIFY2(outcome.thrown.contains(QStringLiteral("scan cancelled")), qPrintable(outcome.thrown));
    QCOMPARE(outcome.spacePath, m_Fixture->spaceRoot(m_Space));
    QCOMPARE(compareFolderEntries(), QStringList());
}

QTEST_GUILESS_MAIN(TstContentCompare)
#include "tst_contentcompare.moc"
