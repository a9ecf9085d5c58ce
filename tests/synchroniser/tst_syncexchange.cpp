// Writing a version from its blob into the space folder: the content is checked against the
// version before it replaces anything, a file changed here is kept and scanned, a broken or
// missing blob is asked for again or marked, nothing outside the space folder is ever written,
// and a file parked by an interrupted exchange is put back when the space starts. Whatever stands
// at the target and is not proven ours (by content) survives in the space folder, also when it
// was saved at the racing moments; a file being written is not swapped.
#include "DelaySupport.h"
#include "LiveReportsSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CGuardedHandOver.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CAtomicTargetFile.h"
#include "cryptography/CBlobConverter.h"
#include "cryptography/CDecodedSideFiles.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CDiskFlush.h"
#include "jobs/CFileSystemScanJob.h"
#include "misc/DamagedBlobs.h"
#include "synchronizer/CExchangeLeftovers.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/CSyncParking.h"
#include "threading/CException.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace DelayTest;

namespace {

const QString cPath = QStringLiteral("/docs/");
const QString cName = QStringLiteral("report.txt");
const QString cFileID = QStringLiteral("GF-REPORT");
const QString cOldID = QStringLiteral("GV-OLD");
const QString cNewID = QStringLiteral("GV-NEW");
// Creation time of the versions (ms) and of the new version in the folder.
const qint64 cCreatedMs = 1600000000000;
const qint64 cNewCreatedMs = 1700000000000;
const QByteArray cOldContent = "recorded content";
// Small blocks so that the new content spans several of them.
const quint64 cTestBlockSize = 1024;

QByteArray newContent()
{
    QByteArray data;
    for (int i = 0; data.size() < 3500; ++i)
        data += "line " + QByteArray::number(i * 7919 % 10007) + " of the new version\n";
    return data;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Calls `visit` with the path of every item below a folder, hidden ones included.
void forEachBelow(const QString &root, const std::function<void(const QString &path)> &visit)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        visit(it.next());
}

// Every item below a folder with its content (links as their target), for "nothing changed".
QStringList tree(const QString &root)
{
    QStringList items;
    forEachBelow(root, [&](const QString &path) {
        const QFileInfo info(path);
        QString line = path.mid(root.size());
        if (info.isSymLink())
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isFile())
            line += QStringLiteral(" = ") + QString::fromLatin1(readFile(path).toHex());
        items << line;
    });
    items.sort();
    return items;
}

// Records the scan jobs the worker asks for and lets each go.
class CScanSink : public QObject
{
    Q_OBJECT

public:
    QStringList m_Folders;

public slots:
    void onScanJob(CFileSystemScanJob *job)
    {
        if (!job)
            return;
        m_Folders << job->getDirectory();
        IGuardedEmit::deleteEvent(job);
    }
};

// What stands at the target before the exchange, or is put there at one of its racing moments.
enum EStand
{
    eStandNothing,
    // An empty placeholder; only the placeholder is recorded.
    eStandPlaceholder,
    // A file with the placeholder's name that is not empty; nothing recorded in the folder.
    eStandFullPlaceholder,
    // A file where only the placeholder is recorded.
    eStandUnrecordedFile,
    eStandRecorded,
    // The recorded version's size and second, other content.
    eStandSameSecondEdit,
    eStandOtherSize,
    // The recorded version's size, other content; the version's time is not known.
    eStandUnknownTimeEdit,
    // The recorded content; the version's time is not known.
    eStandUnknownTimeSame,
    eStandLink,
    eStandFifo,
    eStandFolder
};

// When the stand is made: before the exchange, or through the worker's hook.
enum EMoment
{
    eBefore,
    eContentReady,
    eSwapping,
    // The file the content replaces is out of the way, the content about to take the name.
    eMovingIn
};

const QByteArray cFullPlaceholder = "notes the user kept under the placeholder's name";
const QByteArray cUnrecorded = "the user's own report";
const QByteArray cSameSecondEdit = "RECORDED CONTENT";
const QByteArray cOtherSize = "changed here, longer than the version";
const QByteArray cInsideFolder = "in the user's folder";
const QString cLinkTarget = QStringLiteral("elsewhere.txt");

bool nothingRecorded(int stand)
{
    return stand == eStandNothing || stand == eStandPlaceholder || stand == eStandFullPlaceholder
        || stand == eStandUnrecordedFile;
}

QString fileEntry(const QByteArray &bytes)
{
    return QStringLiteral("file:") + QString::fromLatin1(bytes.toHex());
}

// How the user's entry of a stand shows in userEntries; empty for stands that are ours.
QString userEntry(int stand)
{
    switch (stand) {
    case eStandFullPlaceholder:
        return fileEntry(cFullPlaceholder);
    case eStandUnrecordedFile:
        return fileEntry(cUnrecorded);
    case eStandSameSecondEdit:
    case eStandUnknownTimeEdit:
        return fileEntry(cSameSecondEdit);
    case eStandOtherSize:
        return fileEntry(cOtherSize);
    case eStandLink:
        return QStringLiteral("link:") + cLinkTarget;
    case eStandFifo:
        return QStringLiteral("fifo");
    case eStandFolder:
        return fileEntry(cInsideFolder);
    default:
        return QString();
    }
}

// Puts the stand at `target` (whatever is there goes first, except for an edit made in place).
bool makeStand(int stand, const QString &target)
{
    const QString placeholder = target + QStringLiteral(".quorvex");
    auto stamp = [&](const QString &path, qint64 ms) {
        return ArchiverTest::setModified(path, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    };
    auto clear = [&]() {
        QFileInfo info(target);
        if (info.isDir() && !info.isSymLink())
            return QDir(target).removeRecursively();
        return (!info.exists() && !info.isSymLink()) || QFile::remove(target);
    };
    switch (stand) {
    case eStandNothing:
        return clear();
    case eStandPlaceholder:
        return clear() && TestSupport::writeFile(placeholder, QByteArray());
    case eStandFullPlaceholder:
        return clear() && TestSupport::writeFile(placeholder, cFullPlaceholder);
    case eStandUnrecordedFile:
        return clear() && TestSupport::writeFile(target, cUnrecorded);
    case eStandRecorded:
    case eStandUnknownTimeSame:
        return TestSupport::writeFile(target, cOldContent) && stamp(target, cCreatedMs);
    case eStandSameSecondEdit: {
        // Written in place, as an editor that keeps the file does, within the recorded second.
        QFile file(target);
        if (!file.open(QIODevice::ReadWrite) || file.write(cSameSecondEdit) != cSameSecondEdit.size()
            || !file.resize(cSameSecondEdit.size()))
            return false;
        file.close();
        return stamp(target, cCreatedMs + 400);
    }
    case eStandUnknownTimeEdit:
        return TestSupport::writeFile(target, cSameSecondEdit) && stamp(target, cCreatedMs + 7200000);
    case eStandOtherSize:
        return TestSupport::writeFile(target, cOtherSize) && stamp(target, cCreatedMs);
    case eStandLink:
        return clear() && QFile::link(cLinkTarget, target);
    case eStandFifo:
        return clear() && ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0;
    case eStandFolder:
        return clear() && QDir().mkpath(target)
            && TestSupport::writeFile(target + QStringLiteral("/inside.txt"), cInsideFolder);
    }
    return false;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
}

enum EBlob
{
    eGood,
    eMissing,
    eOtherContent,
    eCutAtBlockBoundary,
    eCutInsideBlock,
    eWrongKey,
    // One byte flipped in the middle of the blob.
    eFlippedByte,
    // The first block item's length prefix hit.
    eLengthHit
};

} // namespace

class TstSyncExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void goodBlobWritten_data();
    void goodBlobWritten();
    void sparseContentLandsSparse();
    void recordedTogetherOrNotAtAll();
    void flushedBeforeRecorded_data();
    void flushedBeforeRecorded();
    void badBlobNeverSwappedIn_data();
    void badBlobNeverSwappedIn();
    void damagedBlobGivenUpAfterBoundedCopies_data();
    void damagedBlobGivenUpAfterBoundedCopies();
    void localChangeKept_data();
    void localChangeKept();
    void symlinkedFolderNotFollowed_data();
    void symlinkedFolderNotFollowed();
    void hostileIdsRefused_data();
    void hostileIdsRefused();
    void parkedFileRestored_data();
    void parkedFileRestored();
    void keptItemsPutBackAtStart_data();
    void keptItemsPutBackAtStart();
    void putBackBeforeTheWatchTakesNoChangeForOurs_data();
    void putBackBeforeTheWatchTakesNoChangeForOurs();
    void keptItemOfARemovedFolder_data();
    void keptItemOfARemovedFolder();
    void keptItemTakesNoNameTheDatabaseHolds_data();
    void keptItemTakesNoNameTheDatabaseHolds();
    void interruptedWritesRemovedAtStart();
    void targetKeptUnlessOurs_data();
    void targetKeptUnlessOurs();
    void busyFileWaits_data();
    void busyFileWaits();
    void replacedFileWrittenMeanwhileKeepsTheName_data();
    void replacedFileWrittenMeanwhileKeepsTheName();
    void decodedCopyTakenOnlyWhenItIsTheVersion_data();
    void decodedCopyTakenOnlyWhenItIsTheVersion();

private:
    struct SFile
    {
        quint32 spaceID = 0;
        QString globalSpaceID;
        QString root;
        QByteArray key;
        bool compressed = false;
        DBAPITest::SSeeded seeded;
    };
    // A space holding /docs/report.txt with GV-OLD (in the folder, written there with its time) and
    // the current GV-NEW, whose blob is made as `blob` says.
    // `content` packed in blocks of `blockSize` is the new version's (newContent() when null).
    SFile makeFile(EBlob blob, bool localFile = true, const QByteArray &content = QByteArray(),
        quint64 blockSize = cTestBlockSize);
    QString filePath(const SFile &file) const { return file.root + QStringLiteral("docs/") + cName; }
    QString blobPath(const SFile &file) const
    {
        return CArchiveManager::getPathToFileInArchive(file.globalSpaceID, cNewID, true, true) + cNewID;
    }
    // Runs the worker's own exchange of GV-NEW; the reference is GV-OLD unless `noReference`.
    bool exchange(const SFile &file, bool &delay, CBlobConverter::_ConvertError_ &error, bool safe = true,
        const QString &versionID = cNewID, const QString &globalSpaceID = QString(), bool noReference = false,
        const QString &path = cPath, const QString &name = cName);
    QString inFSRow(const SFile &file) const
    {
        return m_Fixture->db()
            .rows(QStringLiteral("SELECT CurrentVersionInFSID, FSID FROM tbl_file WHERE ID = %1")
                      .arg(file.seeded.fileId(cFileID.toLatin1())))
            .value(0);
    }

    std::unique_ptr<CDelayFixture> m_Fixture;
    std::unique_ptr<CScanSink> m_Scans;
    int m_LiveBefore = 0;
};

void TstSyncExchange::initTestCase()
{
    m_Fixture = std::make_unique<CDelayFixture>("syncexchange");
    QVERIFY(m_Fixture->isValid());
}

void TstSyncExchange::init()
{
    m_Fixture->renew();
    DamagedBlobs::shared().clear();
    m_Scans = std::make_unique<CScanSink>();
    QVERIFY(CGuardedHandOver::connect(static_cast<CFSJobSynchronizer *>(&m_Fixture->worker()),
        &CFSJobSynchronizer::newFileSystemScanJob, m_Scans.get(), &CScanSink::onScanJob,
        Qt::DirectConnection));
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstSyncExchange::cleanup()
{
    m_Fixture->renew();
    m_Scans.reset();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void TstSyncExchange::cleanupTestCase()
{
    m_Fixture.reset();
}

TstSyncExchange::SFile TstSyncExchange::makeFile(
    EBlob blob, bool localFile, const QByteArray &newVersion, quint64 blockSize)
{
    SFile file;
    file.spaceID = m_Fixture->newSpace(QStringLiteral("exchange"));
    if (!file.spaceID)
        return file;
    file.globalSpaceID = m_Fixture->globalSpaceID(file.spaceID);
    file.root = m_Fixture->archiver().spaceRoot(file.spaceID);
    file.key = m_Fixture->archiver().spaceKey(file.spaceID);
    QDir().mkpath(file.root + QStringLiteral(".quorvex/.xchgIn"));
    QDir().mkpath(file.root + QStringLiteral(".quorvex/.xchgOut"));

    // The blob, made by the project's converter under the space key.
    CBlobConverter converter(blockSize, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    const QString plain = m_Fixture->archiver().tempPath(QStringLiteral("plain"));
    const QByteArray content = newVersion.isNull() ? newContent() : newVersion;
    QByteArray blobContent = content;
    if (blob == eOtherContent)
        blobContent[100] = blobContent[100] == 'x' ? 'y' : 'x';
    TestSupport::writeFile(plain, content);
    QByteArray key = file.key;
    QByteArray iv;
    qint64 blobSize = 0;
    CBlobConverter::TFingerprints fingerprints;
    if (!converter.fileToBlob(plain, plain + QStringLiteral(".blob"), key, iv, file.compressed, blobSize,
            fingerprints, true, false, true))
        return SFile();
    const QByteArray recordedFingerprint = fingerprints.first;
    if (blob == eOtherContent || blob == eWrongKey) {
        TestSupport::writeFile(plain, blobContent);
        QByteArray otherKey = blob == eWrongKey ? QByteArray(32, 'w') : file.key;
        if (!converter.fileToBlob(plain, plain + QStringLiteral(".blob"), otherKey, iv, file.compressed,
                blobSize, fingerprints, true, false, true))
            return SFile();
    }
    QByteArray blobBytes = readFile(plain + QStringLiteral(".blob"));
    if (blob == eCutAtBlockBoundary || blob == eCutInsideBlock) {
        // Items: the IV, then one per block, each a length and its bytes.
        QDataStream stream(blobBytes);
        stream.setVersion(12);
        QByteArray item;
        stream >> item; // IV
        stream >> item; // first block
        const int boundary = int(stream.device()->pos());
        blobBytes.truncate(blob == eCutAtBlockBoundary ? boundary : boundary + 10);
    }
    if (blob == eFlippedByte)
        blobBytes[blobBytes.size() / 2] = char(blobBytes.at(blobBytes.size() / 2) ^ 0x10);
    if (blob == eLengthHit) {
        // The IV item is a 4-byte length and 16 bytes; the first block's length comes next.
        blobBytes[20] = char(blobBytes.at(20) ^ 0x40);
    }
    if (blob != eMissing) {
        const QString folder
            = CArchiveManager::getPathToFileInArchive(file.globalSpaceID, cNewID, true, true);
        if (folder.isEmpty() || !TestSupport::writeFile(folder + cNewID, blobBytes))
            return SFile();
    }

    file.seeded = m_Fixture->db().seed(
        {DBAPITest::dir("/", "docs", "GD-DOCS"), DBAPITest::file(cPath, cName, cFileID.toLatin1()),
            DBAPITest::version(cFileID.toLatin1(), cOldID.toLatin1(), 1, 8, cOldContent.size(),
                QCryptographicHash::hash(cOldContent, QCryptographicHash::Md5)),
            DBAPITest::version(
                cFileID.toLatin1(), cNewID.toLatin1(), 2, 8, content.size(), recordedFingerprint),
            DBAPITest::current(cFileID.toLatin1(), cOldID.toLatin1())},
        file.spaceID);
    m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                             .arg(file.seeded.versionId(cNewID.toLatin1()))
                             .arg(file.seeded.fileId(cFileID.toLatin1())));
    if (localFile) {
        m_Fixture->archiver().writeFile(
            file.spaceID, cPath, cName, cOldContent, QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC));
    } else {
        m_Fixture->archiver().makeFolder(file.spaceID, QStringLiteral("/"), QStringLiteral("docs"));
    }
    return file;
}

bool TstSyncExchange::exchange(const SFile &file, bool &delay, CBlobConverter::_ConvertError_ &error,
    bool safe, const QString &versionID, const QString &globalSpaceID, bool noReference, const QString &path,
    const QString &name)
{
    QString root = file.root;
    const QDateTime inFSCreated
        = noReference ? QDateTime() : QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC);
    const qint64 inFSSize = noReference ? 0 : cOldContent.size();
    // The worker's own exchange, past the test worker's stand-in.
    CFSJobSynchronizer &worker = m_Fixture->worker();
    return worker.context().exchange().CSyncExchange::exchangeCurrentVersionInFS(file.spaceID,
        globalSpaceID.isNull() ? file.globalSpaceID : globalSpaceID, cFileID, versionID,
        QString::fromLatin1(C_OTHER_DEVICE_ID), delay, error, root, path, name, file.key, file.compressed,
        QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(cNewCreatedMs, Qt::UTC), inFSCreated, inFSSize, safe);
}

void TstSyncExchange::goodBlobWritten_data()
{
    QTest::addColumn<bool>("safe");
    QTest::addColumn<bool>("localFile");
    QTest::addColumn<bool>("placeholder");
    QTest::newRow("replaces the recorded version, recorded") << true << true << false;
    QTest::newRow("replaces the recorded version, not recorded") << false << true << false;
    QTest::newRow("no file yet, placeholder replaced") << true << false << true;
}

// The version's content lands under the file's name with its times; the exchange folders are
// left empty; the database says which version is in the folder only when asked to. The swap's
// moves (the old file out, the new one in) are our own: the file system's reports of them make no
// archive job.
void TstSyncExchange::goodBlobWritten()
{
    QFETCH(bool, safe);
    QFETCH(bool, localFile);
    QFETCH(bool, placeholder);
    const SFile file = makeFile(eGood, localFile);
    QVERIFY(file.spaceID);
    if (placeholder)
        QVERIFY(TestSupport::writeFile(filePath(file) + QStringLiteral(".quorvex"), QByteArray()));
    const QString before = inFSRow(file);
    QSignalSpy reDownloads(&m_Fixture->worker(), &CFSJobSynchronizer::doReDownloadBlob);
    SyncTest::CLiveReports live(file.spaceID, file.root);
    QVERIFY(live.isValid());

    bool delay = true;
    CBlobConverter::_ConvertError_ error = CBlobConverter::_ConvertError_(13);
    QVERIFY(exchange(file, delay, error, safe, cNewID, QString(), !localFile));
    QCOMPARE(live.jobs(), QStringList());
    QVERIFY2(!live.reports().isEmpty(), "the swap was not reported");
    // Left alone on success.
    QCOMPARE(delay, true);
    QCOMPARE(int(error), 13);

    QCOMPARE(readFile(filePath(file)), newContent());
    QCOMPARE(QFileInfo(filePath(file)).lastModified().toSecsSinceEpoch(), cNewCreatedMs / 1000);
    QVERIFY(!QFileInfo::exists(filePath(file) + QStringLiteral(".quorvex")));
    QCOMPARE(QDir(file.root + QStringLiteral(".quorvex/.xchgIn"))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
    QCOMPARE(QDir(file.root + QStringLiteral(".quorvex/.xchgOut"))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
    if (safe) {
        QCOMPARE(inFSRow(file),
            QStringLiteral("%1|%2")
                .arg(file.seeded.versionId(cNewID.toLatin1()))
                .arg(ArchiverTest::fsId(filePath(file))));
    } else {
        QCOMPARE(inFSRow(file), before);
    }
    QCOMPARE(reDownloads.count(), 0);
    QCOMPARE(m_Scans->m_Folders, QStringList());
    QVERIFY(QFileInfo::exists(blobPath(file)));
}

// A version whose content is mostly zeros lands, checked against its fingerprint, as a file
// whose zeros take no room on disk.
void TstSyncExchange::sparseContentLandsSparse()
{
    const int mib = 1024 * 1024;
    const QByteArray content
        = newContent() + QByteArray(5 * mib, '\0') + newContent() + QByteArray(mib, '\0');
    const SFile file = makeFile(eGood, true, content, 4 * mib);
    QVERIFY(file.spaceID);
    bool delay = true;
    CBlobConverter::_ConvertError_ error = CBlobConverter::_ConvertError_(13);
    QVERIFY(exchange(file, delay, error, true, cNewID, QString(), false));
    QCOMPARE(readFile(filePath(file)), content);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(filePath(file)).constData(), &st), 0);
    QVERIFY2(
        qint64(st.st_blocks) * 512 <= 64 * 1024, qPrintable(QString::number(qint64(st.st_blocks) * 512)));
    QCOMPARE(QDir(file.root + QStringLiteral(".quorvex/.xchgIn"))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
}

// Whichever statement fails, the version in the folder and the entry's file-system id are
// recorded together or not at all; once no statement fails both are recorded.
void TstSyncExchange::recordedTogetherOrNotAtAll()
{
    CDBConnection *fresh = SyncTest::freshWorkerConnection(m_Fixture->worker());
    QVERIFY(fresh);
    CDBConnection &connection = *fresh;

    int faults = 0;
    bool completed = false;
    for (int failing = 0; failing < 50 && !completed; ++failing) {
        const SFile file = makeFile(eGood);
        QVERIFY(file.spaceID);
        const QString before = inFSRow(file);
        int calls = 0;
        bool fired = false;
        SyncTest::failConnectionStatementAt(connection, failing, calls, fired);
        bool delay = false;
        CBlobConverter::_ConvertError_ error = CBlobConverter::_ConvertError_(0);
        bool done = false;
        auto e = TestSupport::thrown([&] { done = exchange(file, delay, error); });
        connection.setFaultHook(CDBConnection::FaultHook());
        Q_UNUSED(e);

        const QString step = QStringLiteral("statement %1").arg(failing);
        QVERIFY2(!connection.isInTransaction(), qPrintable(step));
        const QString both = QStringLiteral("%1|%2")
                                 .arg(file.seeded.versionId(cNewID.toLatin1()))
                                 .arg(ArchiverTest::fsId(filePath(file)));
        const QString after = inFSRow(file);
        QVERIFY2(after == before || after == both, qPrintable(step + QLatin1Char(' ') + after));
        if (fired) {
            ++faults;
        } else {
            QVERIFY2(done && after == both, qPrintable(step + QLatin1Char(' ') + after));
            completed = true;
        }
    }
    QVERIFY(completed);
    QVERIFY(faults >= 2);
}

void TstSyncExchange::flushedBeforeRecorded_data()
{
    QTest::addColumn<bool>("flushFails");
    QTest::newRow("flushed, then recorded") << false;
    QTest::newRow("content not forced to disk") << true;
}

// A power cut never leaves the folder's record over a short file: the content is forced to disk
// before it takes the file's place, the folder with its new name before the commit that records
// it. A content that cannot be forced never takes the place, and nothing is recorded.
void TstSyncExchange::flushedBeforeRecorded()
{
    QFETCH(bool, flushFails);
    CDBConnection *connection = SyncTest::freshWorkerConnection(m_Fixture->worker());
    QVERIFY(connection);
    const SFile file = makeFile(eGood);
    QVERIFY(file.spaceID);
    const QString before = inFSRow(file);
    const QString xchgIn = QDir(file.root + QStringLiteral(".quorvex/.xchgIn")).absolutePath();
    const QString folder = QDir::cleanPath(QFileInfo(filePath(file)).absolutePath());
    QStringList steps;
    QMutex stepsMutex;
    CDiskFlush::setHookForTests([&](const QString &path, bool isFolder) {
        QMutexLocker lock(&stepsMutex);
        const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (isFolder)
            steps << (absolute == folder ? QStringLiteral("target folder")
                                         : QStringLiteral("folder ") + absolute);
        else
            steps << (absolute.startsWith(xchgIn + QLatin1Char('/')) ? QStringLiteral("content")
                                                                     : QStringLiteral("file ") + absolute);
        return !(flushFails && !isFolder);
    });
    connection->setFaultHook([&](const QString &statement, int) {
        if (statement == QLatin1String("COMMIT")) {
            QMutexLocker lock(&stepsMutex);
            steps << statement;
        }
        return QSqlError();
    });
    bool delay = false;
    CBlobConverter::_ConvertError_ error = CBlobConverter::_ConvertError_(0);
    const bool done = exchange(file, delay, error);
    connection->setFaultHook(CDBConnection::FaultHook());
    CDiskFlush::setHookForTests(CDiskFlush::THook());

    if (flushFails) {
        QVERIFY(!done);
        QVERIFY(delay);
        QCOMPARE(readFile(filePath(file)), cOldContent);
        QCOMPARE(inFSRow(file), before);
        QVERIFY2(
            !steps.contains(QStringLiteral("target folder")), qPrintable(steps.join(QLatin1String(", "))));
        QVERIFY2(!steps.mid(steps.indexOf(QStringLiteral("content"))).contains(QStringLiteral("COMMIT")),
            qPrintable(steps.join(QLatin1String(", "))));
        return;
    }
    QVERIFY(done);
    QCOMPARE(readFile(filePath(file)), newContent());
    QVERIFY(inFSRow(file) != before);
    // The record's commit is the last step; both flushes come before it, the content first.
    const int content = steps.indexOf(QStringLiteral("content"));
    const int target = steps.indexOf(QStringLiteral("target folder"));
    QVERIFY2(content >= 0 && target > content, qPrintable(steps.join(QLatin1String(", "))));
    // Between the content's flush and the folder's nothing is committed; the record comes after.
    QVERIFY2(!steps.mid(content, target - content).contains(QStringLiteral("COMMIT")),
        qPrintable(steps.join(QLatin1String(", "))));
    QVERIFY2(
        steps.lastIndexOf(QStringLiteral("COMMIT")) > target, qPrintable(steps.join(QLatin1String(", "))));
}

void TstSyncExchange::badBlobNeverSwappedIn_data()
{
    QTest::addColumn<int>("blob");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<int>("reDownloads");
    QTest::addColumn<bool>("corrupted");
    QTest::newRow("missing") << int(eMissing) << false << 1 << false;
    QTest::newRow("other content of the same size") << int(eOtherContent) << false << 1 << false;
    QTest::newRow("cut at a block boundary") << int(eCutAtBlockBoundary) << false << 1 << false;
    // A damaged blob is fetched again (not retried as a failed copy, not flagged at once).
    QTest::newRow("cut inside a block") << int(eCutInsideBlock) << false << 1 << false;
    QTest::newRow("made under another key") << int(eWrongKey) << false << 1 << false;
}

// A blob that is not the version never reaches the folder: the local file stays as it was, the
// temporary file is gone, and the blob is asked for again, retried later or marked corrupted.
void TstSyncExchange::badBlobNeverSwappedIn()
{
    QFETCH(int, blob);
    QFETCH(bool, retry);
    QFETCH(int, reDownloads);
    QFETCH(bool, corrupted);
    const SFile file = makeFile(EBlob(blob));
    QVERIFY(file.spaceID);
    const QStringList folderBefore = tree(file.root);
    const QString inFSBefore = inFSRow(file);
    QSignalSpy reDownload(&m_Fixture->worker(), &CFSJobSynchronizer::doReDownloadBlob);

    bool delay = !retry;
    CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
    QVERIFY(!exchange(file, delay, error));
    QCOMPARE(delay, retry);
    QCOMPARE(tree(file.root), folderBefore);
    QCOMPARE(readFile(filePath(file)), cOldContent);
    QCOMPARE(inFSRow(file), inFSBefore);
    QCOMPARE(reDownload.count(), reDownloads);
    if (reDownloads) {
        QCOMPARE(reDownload.first().at(1).toString(), cNewID);
        // Asked for again: no longer archived, and the damaged blob is out of the new one's way.
        QCOMPARE(m_Fixture->versionFlags(file.spaceID, cNewID.toLatin1()) & 8, 0);
        QVERIFY(!QFileInfo::exists(blobPath(file)));
    }
    if (blob == eMissing)
        QCOMPARE(int(error), int(CBlobConverter::eSourceFileNotExists));
    const int flags = m_Fixture->versionFlags(file.spaceID, cNewID.toLatin1());
    QCOMPARE((flags & 16) != 0, corrupted);
    if (blob == eWrongKey || blob == eCutInsideBlock)
        QVERIFY(error == CBlobConverter::eDecryptionFailed || error == CBlobConverter::eDecompressionFailed);
    if (corrupted) {
        QCOMPARE(flags & 8, 0);
        QVERIFY(QFileInfo::exists(blobPath(file) + QStringLiteral("_corrupted")));
        QCOMPARE(m_Fixture->history().m_ClassTypes.size(), 1);
    } else {
        QCOMPARE(m_Fixture->history().m_ClassTypes.size(), 0);
    }
    QCOMPARE(m_Scans->m_Folders, QStringList());
}

void TstSyncExchange::damagedBlobGivenUpAfterBoundedCopies_data()
{
    QTest::addColumn<int>("blob");
    QTest::newRow("another blob of the same size") << int(eOtherContent);
    QTest::newRow("cut at a block boundary") << int(eCutAtBlockBoundary);
    QTest::newRow("cut inside a block") << int(eCutInsideBlock);
    QTest::newRow("one byte flipped") << int(eFlippedByte);
    QTest::newRow("made under another key") << int(eWrongKey);
    QTest::newRow("length prefix hit") << int(eLengthHit);
}

// Every kind of damaged blob is one road: fetched again a bounded number of times (each copy
// refused, set aside, never delayed as a failed copy), then given up: the version flagged
// corrupted once, one history entry; later copies and held events asking again change nothing,
// raise nothing and fetch nothing. No Critical line: the depot's fault, not the program's.
void TstSyncExchange::damagedBlobGivenUpAfterBoundedCopies()
{
    QFETCH(int, blob);
    const SFile file = makeFile(EBlob(blob));
    QVERIFY(file.spaceID);
    const QByteArray damaged = readFile(blobPath(file));
    QVERIFY(damaged != "<missing>");
    const QStringList folderBefore = tree(file.root);
    QSignalSpy reDownload(&m_Fixture->worker(), &CFSJobSynchronizer::doReDownloadBlob);
    TestSupport::LogCapture capture(TestSupport::LogCapture::eThisThread);

    const int copies = DamagedBlobs::cMaxFetches;
    for (int copy = 1; copy <= copies + 2; ++copy) {
        // Each fetch brings the same damaged blob into the archive again.
        QVERIFY(TestSupport::writeFile(blobPath(file), damaged));
        m_Fixture->db().exec(QStringLiteral("UPDATE tbl_version SET Flags = Flags | 8 WHERE ID = %1")
                                 .arg(file.seeded.versionId(cNewID.toLatin1())));
        bool delay = true;
        CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
        bool done = true;
        QString thrown;
        try {
            done = exchange(file, delay, error);
        } catch (CException *e) {
            thrown = QString::fromUtf8(e->what());
            delete e;
        }
        QVERIFY2(thrown.isEmpty(), qPrintable(QStringLiteral("copy %1: %2").arg(copy).arg(thrown)));
        QVERIFY(!done);
        QVERIFY2(!delay, qPrintable(QStringLiteral("copy %1 delayed as a failed copy").arg(copy)));
        QVERIFY(m_Fixture->worker().context().exchange().lastRefusedDamaged());
        QCOMPARE(reDownload.count(), qMin(copy, copies - 1));
        const int flags = m_Fixture->versionFlags(file.spaceID, cNewID.toLatin1());
        QCOMPARE((flags & 16) != 0, copy >= copies);
        QCOMPARE(flags & 8, 0);
        QCOMPARE(m_Fixture->history().m_ClassTypes.size(), copy >= copies ? 1 : 0);
        QVERIFY(!QFileInfo::exists(blobPath(file)));
        QVERIFY(QFileInfo::exists(blobPath(file) + QStringLiteral("_corrupted")));
    }
    QCOMPARE(tree(file.root).filter(QStringLiteral("docs/")), folderBefore.filter(QStringLiteral("docs/")));
    QCOMPARE(readFile(filePath(file)), cOldContent);
    QVERIFY2(capture.lines(QtCriticalMsg).isEmpty(), qPrintable(capture.text()));
}

void TstSyncExchange::localChangeKept_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<qint64>("modifiedMs");
    QTest::addColumn<bool>("kept");
    QTest::newRow("size differs") << QByteArray("changed here, longer") << cCreatedMs << true;
    QTest::newRow("time differs") << QByteArray("RECORDED CONTENT") << cCreatedMs + 5000 << true;
    QTest::newRow("same size and second, other content")
        << QByteArray("RECORDED CONTENT") << cCreatedMs + 400 << true;
    QTest::newRow("same size, second and content") << cOldContent << cCreatedMs + 400 << false;
    // Only touched: nothing of the user's is lost when the new content takes its place.
    QTest::newRow("time differs, same content") << cOldContent << cCreatedMs + 5000 << false;
}

// A file that is not the version recorded in the folder (size or content; the whole-second time
// where no content was recorded) is the user's edit of it: it stays, nothing is recorded, a scan is
// asked for, and the call counts as done.
void TstSyncExchange::localChangeKept()
{
    QFETCH(QByteArray, local);
    QFETCH(qint64, modifiedMs);
    QFETCH(bool, kept);
    const SFile file = makeFile(eGood);
    QVERIFY(file.spaceID);
    QVERIFY(m_Fixture->archiver().writeFile(
        file.spaceID, cPath, cName, local, QDateTime::fromMSecsSinceEpoch(modifiedMs, Qt::UTC)));
    const QString inFSBefore = inFSRow(file);

    bool delay = true;
    CBlobConverter::_ConvertError_ error = CBlobConverter::_ConvertError_(13);
    QVERIFY(exchange(file, delay, error));
    QCOMPARE(delay, true);
    QCOMPARE(int(error), 13);
    QCOMPARE(QDir(file.root + QStringLiteral(".quorvex/.xchgIn"))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
    if (kept) {
        QCOMPARE(readFile(filePath(file)), local);
        QCOMPARE(inFSRow(file), inFSBefore);
        QCOMPARE(m_Scans->m_Folders.size(), 1);
        QVERIFY(QFileInfo::exists(blobPath(file)));
    } else {
        QCOMPARE(readFile(filePath(file)), newContent());
        QCOMPARE(m_Scans->m_Folders, QStringList());
    }
}

void TstSyncExchange::symlinkedFolderNotFollowed_data()
{
    QTest::addColumn<QString>("linked");
    QTest::newRow("the file's folder") << QStringLiteral("docs");
    QTest::newRow("the exchange-in folder") << QStringLiteral(".quorvex/.xchgIn");
    QTest::newRow("the exchange-out folder") << QStringLiteral(".quorvex/.xchgOut");
}

// A folder on the way that was replaced by a link out of the space never takes a write outside.
void TstSyncExchange::symlinkedFolderNotFollowed()
{
    QFETCH(QString, linked);
    const SFile file = makeFile(eGood);
    QVERIFY(file.spaceID);
    const QString outside = m_Fixture->archiver().tempPath(QStringLiteral("outside-%1").arg(file.spaceID));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(TestSupport::writeFile(outside + QLatin1Char('/') + cName, cOldContent));
    const QString linkPath = file.root + linked;
    QVERIFY(QDir(linkPath).removeRecursively());
    QVERIFY(QFile::link(outside, linkPath));
    const QStringList outsideBefore = tree(outside);
    const QStringList spaceBefore = tree(file.root);
    const QString inFSBefore = inFSRow(file);

    bool delay = true;
    CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
    QVERIFY(!exchange(file, delay, error));
    QCOMPARE(delay, false);
    QCOMPARE(tree(outside), outsideBefore);
    QCOMPARE(tree(file.root), spaceBefore);
    QCOMPARE(inFSRow(file), inFSBefore);
}

void TstSyncExchange::hostileIdsRefused_data()
{
    QTest::addColumn<QString>("versionID");
    QTest::addColumn<QString>("spaceID");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("version id climbing up") << QStringLiteral("../../GV-NEW") << QString() << cPath << cName;
    QTest::newRow("version id with a separator") << QStringLiteral("GV/NEW") << QString() << cPath << cName;
    QTest::newRow("version id too long") << QString(65, QLatin1Char('A')) << QString() << cPath << cName;
    QTest::newRow("empty version id") << QStringLiteral("") << QString() << cPath << cName;
    QTest::newRow("space id climbing up") << cNewID << QStringLiteral("..") << cPath << cName;
    QTest::newRow("name climbing up") << cNewID << QString() << cPath << QStringLiteral("..");
    QTest::newRow("path climbing up") << cNewID << QString() << QStringLiteral("/docs/../../") << cName;
}

// Ids and names that could name another place are refused before anything is touched.
void TstSyncExchange::hostileIdsRefused()
{
    QFETCH(QString, versionID);
    QFETCH(QString, spaceID);
    QFETCH(QString, path);
    QFETCH(QString, name);
    const SFile file = makeFile(eGood);
    QVERIFY(file.spaceID);
    const QString above = QFileInfo(file.root + QStringLiteral("..")).canonicalFilePath();
    const QStringList aboveBefore = tree(above);
    const QString inFSBefore = inFSRow(file);
    QSignalSpy reDownload(&m_Fixture->worker(), &CFSJobSynchronizer::doReDownloadBlob);

    bool delay = true;
    CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
    QVERIFY(!exchange(file, delay, error, true, versionID, spaceID, false, path, name));
    QCOMPARE(delay, false);
    QCOMPARE(int(error), 0);
    QCOMPARE(tree(above), aboveBefore);
    QCOMPARE(inFSRow(file), inFSBefore);
    QCOMPARE(reDownload.count(), 0);
    QCOMPARE(m_Fixture->versionFlags(file.spaceID, cNewID.toLatin1()), 8);
}

void TstSyncExchange::parkedFileRestored_data()
{
    QTest::addColumn<QString>("parkedName");
    QTest::addColumn<bool>("targetThere");
    QTest::addColumn<int>("restored");
    QTest::newRow("target missing") << cNewID << false << 1;
    QTest::newRow("target there") << cNewID << true << 0;
    QTest::newRow("unknown version") << QStringLiteral("GV-UNKNOWN") << false << 0;
    QTest::newRow("not an id") << QStringLiteral("some name.txt") << false << 0;
}

// A file parked by an exchange that was cut off goes back to its place, and only where nothing
// has taken that place since. Putting it back is our own move: its report makes no archive job.
void TstSyncExchange::parkedFileRestored()
{
    QFETCH(QString, parkedName);
    QFETCH(bool, targetThere);
    QFETCH(int, restored);
    const SFile file = makeFile(eGood, targetThere);
    QVERIFY(file.spaceID);
    const QString parked = file.root + QStringLiteral(".quorvex/.xchgOut/") + parkedName;
    QVERIFY(TestSupport::writeFile(parked, cOldContent));
    SyncTest::CLiveReports live(file.spaceID, file.root);
    QVERIFY(live.isValid());

    QCOMPARE(CExchangeLeftovers::restore(file.spaceID, file.root, m_Fixture->worker().context().dataBase()),
        restored);
    QCOMPARE(live.jobs(), QStringList());
    QCOMPARE(live.reports().size(), restored);
    QCOMPARE(QFileInfo::exists(parked), restored == 0);
    if (restored || targetThere)
        QCOMPARE(readFile(filePath(file)), cOldContent);
    else
        QVERIFY(!QFileInfo::exists(filePath(file)));
}

void TstSyncExchange::keptItemsPutBackAtStart_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("placeTaken");
    QTest::addColumn<int>("restored");
    QTest::addColumn<QStringList>("docs");
    // A clash name ("report (...).txt") sorts before the name it clashes with.
    const QStringList clash {QStringLiteral("report*"), QStringLiteral("report.txt")};
    QTest::newRow("file, place free") << cFileID + QStringLiteral("-kept1") << false << false << 1
                                      << QStringList {QStringLiteral("report.txt")};
    QTest::newRow("file, place taken") << cFileID + QStringLiteral("-kept2") << false << true << 1 << clash;
    QTest::newRow("folder into the folder at its place")
        << QStringLiteral("GD-DOCS-kept1") << true << true << 1
        << QStringList {QStringLiteral("mine.txt"), QStringLiteral("report.txt")};
    QTest::newRow("folder whose entry meets a name")
        << QStringLiteral("GD-DOCS-kept3") << true << true << 1
        << QStringList {QStringLiteral("mine.txt"), QStringLiteral("report*"), QStringLiteral("report.txt")};
    QTest::newRow("unknown entry") << QStringLiteral("GD-UNKNOWN-kept1") << true << true << 0
                                   << QStringList {QStringLiteral("report.txt")};
    QTest::newRow("not a kept name") << cFileID + QStringLiteral("-other") << false << false << 0
                                     << QStringList();
    // A removal cut off by a kill after the database let the entry go leaves it under its plain id.
    QTest::newRow("file parked under its id, place free")
        << cFileID << false << false << 1 << QStringList {QStringLiteral("report.txt")};
    QTest::newRow("file parked under its id, place taken") << cFileID << false << true << 1 << clash;
    QTest::newRow("folder parked under its id")
        << QStringLiteral("GD-DOCS") << true << true << 1
        << QStringList {QStringLiteral("mine.txt"), QStringLiteral("report.txt")};
}

// What a removal kept in the exchange folder, its place taken, goes back into the space folder at
// the next start: at its place, into the folder standing there, a clash name where names meet.
// Each of those moves is our own: its report makes no archive job (the start's scan records them).
void TstSyncExchange::keptItemsPutBackAtStart()
{
    QFETCH(QString, kept);
    QFETCH(bool, folder);
    QFETCH(bool, placeTaken);
    QFETCH(int, restored);
    QFETCH(QStringList, docs);
    const SFile file = makeFile(eGood, placeTaken);
    QVERIFY(file.spaceID);
    const QString item = file.root + QStringLiteral(".quorvex/.xchgOut/") + kept;
    if (folder) {
        QVERIFY(TestSupport::writeFile(item + QStringLiteral("/mine.txt"), "kept mine"));
        if (kept.endsWith(QLatin1String("3")))
            QVERIFY(TestSupport::writeFile(item + QStringLiteral("/report.txt"), "kept report"));
    } else {
        QVERIFY(TestSupport::writeFile(item, "kept report"));
    }
    SyncTest::CLiveReports live(file.spaceID, file.root);
    QVERIFY(live.isValid());

    QCOMPARE(
        CExchangeLeftovers::restoreKept(file.spaceID, file.root, m_Fixture->worker().context().dataBase()),
        restored);
    QCOMPARE(live.jobs(), QStringList());
    QCOMPARE(live.reports().isEmpty(), restored == 0);
    QCOMPARE(QFileInfo::exists(item), restored == 0);
    QStringList names
        = QDir(file.root + QStringLiteral("docs")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // A clash name carries a time: only its start is compared.
    for (QString &name : names)
        if (name != QLatin1String("report.txt") && name.startsWith(QLatin1String("report")))
            name = QStringLiteral("report*");
    QCOMPARE(names, docs);
    if (placeTaken)
        QCOMPARE(readFile(filePath(file)), cOldContent);
    else if (restored)
        QCOMPARE(readFile(filePath(file)), QByteArray("kept report"));
    if (restored && folder)
        QCOMPARE(readFile(file.root + QStringLiteral("docs/mine.txt")), QByteArray("kept mine"));
}

void TstSyncExchange::putBackBeforeTheWatchTakesNoChangeForOurs_data()
{
    QTest::addColumn<QString>("parkedName");
    QTest::addColumn<bool>("kept");
    QTest::newRow("file an interrupted exchange parked") << cNewID << false;
    QTest::newRow("file a removal kept") << cFileID + QStringLiteral("-kept1") << true;
}

// The start puts back what an earlier run left in the exchange folder before the space is watched,
// so no report of it ever comes: once the watch stands, the user's move of that file out of the
// space and in again is a change like any other, each part with its job.
void TstSyncExchange::putBackBeforeTheWatchTakesNoChangeForOurs()
{
    QFETCH(QString, parkedName);
    QFETCH(bool, kept);
    const SFile file = makeFile(eGood, false);
    QVERIFY(file.spaceID);
    QVERIFY(
        TestSupport::writeFile(file.root + QStringLiteral(".quorvex/.xchgOut/") + parkedName, cOldContent));
    CDBFileSystemAPI *db = m_Fixture->worker().context().dataBase();
    QCOMPARE(kept ? CExchangeLeftovers::restoreKept(file.spaceID, file.root, db)
                  : CExchangeLeftovers::restore(file.spaceID, file.root, db),
        1);
    QVERIFY(QFileInfo::exists(filePath(file)));
    SyncTest::CLiveReports live(file.spaceID, file.root);
    QVERIFY(live.isValid());

    TestSupport::TempDir outside;
    const QString away = outside.filePath(cName);
    QVERIFY(QFile::rename(filePath(file), away));
    QCOMPARE(live.jobs(), QStringList {QStringLiteral("10 /docs/|") + cName + QStringLiteral(" > |")});
    QVERIFY(QFile::rename(away, filePath(file)));
    QCOMPARE(live.jobs(), QStringList {QStringLiteral("8 | > /docs/|") + cName});
}

void TstSyncExchange::keptItemOfARemovedFolder_data()
{
    QTest::addColumn<QString>("stand");
    QTest::addColumn<int>("restored");
    QTest::newRow("folder gone") << QString() << 1;
    QTest::newRow("a file stands at the folder's place") << QStringLiteral("file") << 0;
    QTest::newRow("a link stands at the folder's place") << QStringLiteral("link") << 0;
}

// A kept item whose folder went meanwhile is not left hidden: the folder is made again; nothing is
// made through a link or in place of a file.
void TstSyncExchange::keptItemOfARemovedFolder()
{
    QFETCH(QString, stand);
    QFETCH(int, restored);
    const SFile file = makeFile(eGood, false);
    QVERIFY(file.spaceID);
    const QString docs = file.root + QStringLiteral("docs");
    QVERIFY(QDir(docs).removeRecursively());
    TestSupport::TempDir elsewhere;
    if (stand == QLatin1String("file"))
        QVERIFY(TestSupport::writeFile(docs, "user's file"));
    else if (stand == QLatin1String("link"))
        QVERIFY(QFile::link(elsewhere.path(), docs));
    const QString item
        = file.root + QStringLiteral(".quorvex/.xchgOut/") + cFileID + QStringLiteral("-kept1");
    QVERIFY(TestSupport::writeFile(item, "kept report"));

    QCOMPARE(
        CExchangeLeftovers::restoreKept(file.spaceID, file.root, m_Fixture->worker().context().dataBase()),
        restored);
    QCOMPARE(QFileInfo::exists(item), restored == 0);
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    if (restored)
        QCOMPARE(readFile(filePath(file)), QByteArray("kept report"));
    else if (stand == QLatin1String("file"))
        QCOMPARE(readFile(docs), QByteArray("user's file"));
}

void TstSyncExchange::keptItemTakesNoNameTheDatabaseHolds_data()
{
    QTest::addColumn<int>("held");
    QTest::newRow("no clash name held") << 0;
    QTest::newRow("the first clash name held") << 1;
    QTest::newRow("the first two clash names held") << 2;
}

// At start-up a kept item whose place is taken goes back under a clash name that neither the disk
// nor the folder's entries in the database hold: an entry the database knows under that name (its
// file not on disk yet) keeps its name.
void TstSyncExchange::keptItemTakesNoNameTheDatabaseHolds()
{
    QFETCH(int, held);
    const SFile file = makeFile(eGood, true);
    QVERIFY(file.spaceID);
    const QString docs = file.root + QStringLiteral("docs/");
    const QString item
        = file.root + QStringLiteral(".quorvex/.xchgOut/") + cFileID + QStringLiteral("-kept1");
    QVERIFY(TestSupport::writeFile(item, "kept report"));
    struct stat st = {};
    QCOMPARE(::lstat(QFile::encodeName(item).constData(), &st), 0);
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(
        qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);

    // The clash names in the order they are tried, as the disk alone gives them: each one found
    // stands on disk for a moment so that the next is found.
    const CSyncParking::TClashNamer diskOnly = CSyncParking::clashNamer(nullptr, file.spaceID, file.root);
    QStringList candidates;
    for (int i = 0; i <= held; ++i) {
        const QString name = diskOnly(docs, cName, modified);
        QVERIFY(!name.isEmpty() && !candidates.contains(name));
        candidates << name;
        QVERIFY(TestSupport::writeFile(docs + name, "stand-in"));
    }
    for (const QString &name : qAsConst(candidates))
        QVERIFY(QFile::remove(docs + name));
    QList<DBAPITest::SSeed> rows;
    for (int i = 0; i < held; ++i)
        rows << DBAPITest::file(cPath, candidates.at(i), QByteArray("GF-HELD-") + QByteArray::number(i));
    if (!rows.isEmpty())
        m_Fixture->db().seed(rows, file.spaceID);

    QCOMPARE(
        CExchangeLeftovers::restoreKept(file.spaceID, file.root, m_Fixture->worker().context().dataBase()),
        1);
    QVERIFY(!QFileInfo::exists(item));
    const QStringList names = QDir(docs).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(names, (QStringList {candidates.last(), cName}));
    QCOMPARE(readFile(docs + candidates.last()), QByteArray("kept report"));
    QCOMPARE(readFile(filePath(file)), cOldContent);
}

// The temporary files of writes a kill cut off go at the next start, from both exchange folders,
// however soon the restart comes (they were written this very second); a temporary this run holds
// open, another name, and a file of the same form in the user's folders stay.
void TstSyncExchange::interruptedWritesRemovedAtStart()
{
    const SFile file = makeFile(eGood);
    QVERIFY(file.spaceID);
    const QString in = file.root + QStringLiteral(".quorvex/.xchgIn/");
    const QString out = file.root + QStringLiteral(".quorvex/.xchgOut/");
    const QStringList leftovers {in + cNewID + QStringLiteral(".qvtmp.0123456789ab"),
        out + cFileID + QStringLiteral(".qvtmp.abcdef012345")};
    const QStringList others {in + cNewID + QStringLiteral(".qvtmp.xyz"), in + cNewID,
        file.root + QStringLiteral("docs/report.txt.qvtmp.0123456789ab")};
    for (const QString &path : leftovers + others)
        QVERIFY(TestSupport::writeFile(path, "plain content"));
    // A write of this run, still open.
    CAtomicTargetFile running(in + cFileID);
    QVERIFY(running.open());
    QVERIFY(running.device()->write("half written") > 0);
    QVERIFY(running.device()->flush());
    const QString held = running.temporaryName();

    QCOMPARE(CExchangeLeftovers::removeInterruptedWrites(file.root), 2);
    for (const QString &path : leftovers)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString &path : others + QStringList {held})
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));

    // Finished, it is no temporary any more; nothing is left to remove.
    QVERIFY(running.commit());
    QCOMPARE(CExchangeLeftovers::removeInterruptedWrites(file.root), 0);
    QCOMPARE(readFile(in + cFileID), QByteArray("half written"));
}

void TstSyncExchange::targetKeptUnlessOurs_data()
{
    QTest::addColumn<int>("stand");
    QTest::addColumn<int>("moment");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("scanned");
    const struct
    {
        const char *name;
        int stand;
        bool written;
        bool inPlace;
        bool scanned;
    } before[] = {
        {"nothing", eStandNothing, true, false, false},
        {"empty placeholder", eStandPlaceholder, true, false, false},
        {"non-empty file with the placeholder's name", eStandFullPlaceholder, true, false, true},
        {"file where only the placeholder is recorded", eStandUnrecordedFile, true, false, true},
        {"recorded version", eStandRecorded, true, false, false},
        {"same-size same-second edit", eStandSameSecondEdit, false, true, true},
        {"different size", eStandOtherSize, false, true, true},
        {"same-size edit, version time unknown", eStandUnknownTimeEdit, false, true, true},
        {"recorded content, version time unknown", eStandUnknownTimeSame, true, false, false},
        {"link", eStandLink, true, false, true},
        {"FIFO", eStandFifo, true, false, true},
        {"folder", eStandFolder, true, false, true},
    };
    for (const auto &row : before)
        QTest::newRow(row.name) << row.stand << int(eBefore) << row.written << row.inPlace << row.scanned;
    // Saved or made while the content was decrypted, after the last check before the swap, or once
    // the file it replaces is out of the way: an edit of the recorded version is the person's newest
    // and keeps the name (the content is not written); anything else moves aside for the content.
    const struct
    {
        const char *name;
        int stand;
        bool edit;
    } racing[] = {
        {"same-size same-second edit", eStandSameSecondEdit, true},
        {"different size", eStandOtherSize, true},
        {"new file where nothing stood", eStandUnrecordedFile, false},
        {"link", eStandLink, false},
        {"FIFO", eStandFifo, false},
    };
    const struct
    {
        const char *name;
        int moment;
    } moments[] = {
        {"while decrypting: ", eContentReady},
        {"at the swap: ", eSwapping},
        {"as the content moves in: ", eMovingIn},
    };
    for (const auto &moment : moments) {
        for (const auto &row : racing)
            QTest::newRow(qPrintable(QLatin1String(moment.name) + QLatin1String(row.name)))
                << row.stand << moment.moment << !row.edit << row.edit << true;
    }
}

// Only nothing, an empty placeholder or the version recorded in the folder (by content) is
// replaced. A local edit of the recorded version stays in place, whenever it is saved; anything
// else moves aside under a clash name. Either way the user's entry is still in the space folder
// and a scan is asked for; the exchange folders are left empty.
void TstSyncExchange::targetKeptUnlessOurs()
{
    QFETCH(int, stand);
    QFETCH(int, moment);
    QFETCH(bool, written);
    QFETCH(bool, inPlace);
    QFETCH(bool, scanned);
    const SFile file = makeFile(eGood, true);
    QVERIFY(file.spaceID);
    const QString target = filePath(file);
    const bool unrecorded = nothingRecorded(stand);
    if (unrecorded) {
        m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE ID = %1")
                                 .arg(file.seeded.fileId(cFileID.toLatin1())));
        QVERIFY(makeStand(eStandNothing, target));
    }
    if (stand == eStandUnknownTimeEdit || stand == eStandUnknownTimeSame)
        m_Fixture->db().exec(QStringLiteral("UPDATE tbl_version SET Created = 0 WHERE ID = %1")
                                 .arg(file.seeded.versionId(cOldID.toLatin1())));
    bool made = moment == eBefore && makeStand(stand, target);
    if (moment == eBefore)
        QVERIFY(made);
    m_Fixture->worker().m_OnExchangeMoment
        = [&](CTestJobSynchronizer::EExchangeMoment now, const QString &at) {
              const bool due = moment == eContentReady ? now == CTestJobSynchronizer::eExchangeContentReady
                  : moment == eSwapping                ? now == CTestJobSynchronizer::eExchangeSwapping
                                                       : now == CTestJobSynchronizer::eExchangeMovingIn;
              if (moment != eBefore && due && !made && at == target)
                  made = makeStand(stand, target);
          };
    const QString inFSBefore = inFSRow(file);

    bool delay = false;
    CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
    const bool exchanged = exchange(file, delay, error, true, cNewID, QString(), unrecorded);
    m_Fixture->worker().m_OnExchangeMoment = nullptr;
    QVERIFY(exchanged);
    QVERIFY(made);

    const QStringList entries = SyncTest::userEntries(file.root);
    const QString user = userEntry(stand);
    if (!user.isEmpty())
        QVERIFY2(entries.contains(user), qPrintable(entries.join(QLatin1Char(' '))));
    if (written) {
        QCOMPARE(readFile(target), newContent());
        QCOMPARE(inFSRow(file),
            QStringLiteral("%1|%2")
                .arg(file.seeded.versionId(cNewID.toLatin1()))
                .arg(ArchiverTest::fsId(target)));
    } else {
        QCOMPARE(inFSRow(file), inFSBefore);
    }
    if (inPlace)
        QCOMPARE(fileEntry(readFile(target)), user);
    // Nothing the user made keeps a name the filter hides, and no placeholder outlives the content.
    for (const QString &name : entriesOf(file.root + QStringLiteral("docs")))
        QVERIFY2(!name.endsWith(QStringLiteral(".quorvex")), qPrintable(name));
    QCOMPARE(m_Scans->m_Folders.isEmpty(), !scanned);
    QCOMPARE(entriesOf(file.root + QStringLiteral(".quorvex/.xchgIn")), QStringList());
    QCOMPARE(entriesOf(file.root + QStringLiteral(".quorvex/.xchgOut")), QStringList());
}

namespace {

// How the file at the target is being written, or was, when its exchange comes.
enum EBusy
{
    eBusyHeldOpen,
    eBusyWrittenJustNow,
    // Its time ten minutes ahead of the clock (a copy's, a device's clock that ran ahead); the
    // file itself was last changed a second before the exchange comes, or ten seconds before.
    eBusyAheadJustChanged,
    eBusyAheadSettled
};

// The time the kernel gave the file's last change (its change time).
QDateTime changedAt(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(
        qint64(status.st_ctim.tv_sec) * 1000 + status.st_ctim.tv_nsec / 1000000, Qt::UTC);
}

} // namespace

void TstSyncExchange::busyFileWaits_data()
{
    QTest::addColumn<int>("busy");
    QTest::newRow("held open for writing") << int(eBusyHeldOpen);
    QTest::newRow("written within the last seconds") << int(eBusyWrittenJustNow);
    QTest::newRow("its time ahead, changed a second ago") << int(eBusyAheadJustChanged);
    QTest::newRow("its time ahead, unchanged for seconds") << int(eBusyAheadSettled);
}

// The recorded version while it is being written is not swapped: the exchange asks to wait and
// leaves everything as it was; tried again, it keeps what the writer saved (an edit) or, once the
// file has settled, writes the version. A file time ahead of the clock says nothing of a writer:
// such a file is being written only while it changed within the last few seconds.
void TstSyncExchange::busyFileWaits()
{
    QFETCH(int, busy);
    const bool heldOpen = busy == eBusyHeldOpen;
    const SFile file = makeFile(eGood, true);
    QVERIFY(file.spaceID);
    const QString target = filePath(file);
    const QString inFSBefore = inFSRow(file);
    QFile writer(target);
    QDateTime changed;
    if (busy == eBusyAheadJustChanged || busy == eBusyAheadSettled) {
        QVERIFY(ArchiverTest::setModified(target, QDateTime::currentDateTimeUtc().addSecs(600)));
        changed = changedAt(target);
        QVERIFY(changed.isValid());
    }
    switch (busy) {
    case eBusyHeldOpen:
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append));
        break;
    case eBusyWrittenJustNow:
        m_Fixture->worker().setClock(
            [] { return QDateTime::fromMSecsSinceEpoch(cCreatedMs + 1000, Qt::UTC); });
        break;
    case eBusyAheadJustChanged:
        m_Fixture->worker().setClock([changed] { return changed.addSecs(1); });
        break;
    case eBusyAheadSettled:
        m_Fixture->worker().setClock([changed] { return changed.addSecs(10); });
        break;
    }

    bool delay = false;
    CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
    if (busy != eBusyAheadSettled) {
        QVERIFY(!exchange(file, delay, error));
        QCOMPARE(delay, true);
        QCOMPARE(readFile(target), cOldContent);
        QCOMPARE(inFSRow(file), inFSBefore);
        QCOMPARE(entriesOf(file.root + QStringLiteral(".quorvex/.xchgIn")), QStringList());
        QCOMPARE(entriesOf(file.root + QStringLiteral(".quorvex/.xchgOut")), QStringList());
    }

    if (heldOpen) {
        QVERIFY(writer.write(" and the writer's save") > 0);
        writer.close();
    } else if (busy == eBusyWrittenJustNow) {
        m_Fixture->worker().setClock(
            [] { return QDateTime::fromMSecsSinceEpoch(cCreatedMs + 60000, Qt::UTC); });
    } else {
        m_Fixture->worker().setClock([changed] { return changed.addSecs(10); });
    }
    delay = false;
    QVERIFY(exchange(file, delay, error));
    if (heldOpen) {
        QCOMPARE(readFile(target), cOldContent + " and the writer's save");
        QCOMPARE(inFSRow(file), inFSBefore);
        QCOMPARE(m_Scans->m_Folders.size(), 1);
    } else {
        QCOMPARE(readFile(target), newContent());
        QCOMPARE(m_Scans->m_Folders, QStringList());
    }
}

void TstSyncExchange::replacedFileWrittenMeanwhileKeepsTheName_data()
{
    // A save at the name into the new content right after the swap, and how its time lies
    // against the writer's save into the replaced file (0: no such save).
    QTest::addColumn<int>("saveAtTheName");
    QTest::newRow("the writer's save alone") << 0;
    QTest::newRow("and an older save into the new content") << -1;
    QTest::newRow("and a newer save into the new content") << 1;
}

// A writer held the recorded file open and writes into it right after the new content took its
// name (the file it writes into is the replaced one, parked). The person's save is the newest: it
// takes the name back and the new content goes (it is a version, kept in the archive). Where the
// person also saved into the new content at the name, both saves stay in the folder: the newer one
// at the name, the other beside it under a clash name. Nothing is recorded in the folder, a scan is
// asked for, and the exchange folders are empty.
void TstSyncExchange::replacedFileWrittenMeanwhileKeepsTheName()
{
    QFETCH(int, saveAtTheName);
    const SFile file = makeFile(eGood, true);
    QVERIFY(file.spaceID);
    const QString target = filePath(file);
    const QString inFSBefore = inFSRow(file);
    const QByteArray writersSave = cOldContent + " and the writer's save";
    const QByteArray atTheName = "saved into the new content at the name";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QFile writer(target);
    bool saved = false;
    m_Fixture->worker().m_OnExchangeMoment = [&](CTestJobSynchronizer::EExchangeMoment moment,
                                                 const QString &) {
        if (moment == CTestJobSynchronizer::eExchangeSwapping && !writer.isOpen())
            writer.open(QIODevice::WriteOnly | QIODevice::Append);
        if (moment != CTestJobSynchronizer::eExchangeSwapped || saved || !writer.isOpen())
            return;
        saved = writer.write(" and the writer's save") > 0 && writer.flush()
            && writer.setFileTime(now, QFileDevice::FileModificationTime);
        writer.close();
        if (saveAtTheName != 0) {
            QFile inPlace(target);
            saved = saved && inPlace.open(QIODevice::ReadWrite) && inPlace.resize(0)
                && inPlace.write(atTheName) == atTheName.size() && inPlace.flush()
                && inPlace.setFileTime(now.addSecs(saveAtTheName * 3600), QFileDevice::FileModificationTime);
        }
    };

    bool delay = false;
    CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
    const bool exchanged = exchange(file, delay, error);
    m_Fixture->worker().m_OnExchangeMoment = nullptr;
    QVERIFY(saved);
    QVERIFY(exchanged);

    const QByteArray newest = saveAtTheName > 0 ? atTheName : writersSave;
    QCOMPARE(readFile(target), newest);
    QStringList expected {fileEntry(newest)};
    if (saveAtTheName != 0)
        expected << fileEntry(saveAtTheName > 0 ? writersSave : atTheName);
    QStringList entries = SyncTest::userEntries(file.root);
    entries.sort();
    expected.sort();
    QCOMPARE(entries, expected);
    QCOMPARE(inFSRow(file), inFSBefore);
    QVERIFY(!m_Scans->m_Folders.isEmpty());
    QCOMPARE(entriesOf(file.root + QStringLiteral(".quorvex/.xchgIn")), QStringList());
    QCOMPARE(entriesOf(file.root + QStringLiteral(".quorvex/.xchgOut")), QStringList());
}

namespace {

// What is wrong with the copy decoded on the way in, or with what it was made of.
enum ECopy
{
    eCopyRight,
    eCopyOtherSize,
    eCopyOtherFingerprint,
    eCopyBlobRewritten,
    eCopyOtherArchiveFingerprint,
    eCopyNoArchiveFingerprint,
    eCopyMissing,
    eCopyCutOnDisk,
    eCopyOfAnotherBlobPath
};

} // namespace

void TstSyncExchange::decodedCopyTakenOnlyWhenItIsTheVersion_data()
{
    QTest::addColumn<int>("copy");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the version's copy of the archived blob") << int(eCopyRight) << true;
    QTest::newRow("another size") << int(eCopyOtherSize) << false;
    QTest::newRow("another fingerprint") << int(eCopyOtherFingerprint) << false;
    QTest::newRow("blob written again since") << int(eCopyBlobRewritten) << false;
    QTest::newRow("blob not the one the archive fingerprint names")
        << int(eCopyOtherArchiveFingerprint) << false;
    QTest::newRow("no archive fingerprint recorded") << int(eCopyNoArchiveFingerprint) << false;
    QTest::newRow("copy gone") << int(eCopyMissing) << false;
    QTest::newRow("copy cut on disk") << int(eCopyCutOnDisk) << false;
    QTest::newRow("copy of another blob file") << int(eCopyOfAnotherBlobPath) << false;
}

// A copy of the new version's content decoded while its blob was downloaded is moved into place
// instead of decoding the blob again, only when every check passes; otherwise it is removed and
// the blob is decoded as before. Either way the folder gets the version's content, and no copy
// is left behind.
void TstSyncExchange::decodedCopyTakenOnlyWhenItIsTheVersion()
{
    QFETCH(int, copy);
    QFETCH(bool, taken);
    const SFile file = makeFile(eGood);
    QVERIFY(file.spaceID);
    CDecodedSideFiles::instance().clear();
    const QByteArray content = newContent();
    const QString blob = blobPath(file);
    const QByteArray blobBytes = readFile(blob);
    const QByteArray blobDigest = QCryptographicHash::hash(blobBytes, QCryptographicHash::Sha256);
    const QByteArray archiveFingerprint = copy == eCopyOtherArchiveFingerprint
        ? QCryptographicHash::hash("another blob", QCryptographicHash::Sha256)
        : blobDigest;
    if (copy != eCopyNoArchiveFingerprint)
        m_Fixture->db().exec(QStringLiteral("UPDATE tbl_version SET ArchiveFingerprint = X'%1' WHERE ID = %2")
                                 .arg(QString::fromLatin1(archiveFingerprint.toHex()))
                                 .arg(file.seeded.versionId(cNewID.toLatin1())));

    const QString folder = CArchiveManager::getLocalTempArchiveFolder(true, true);
    const QString side = CDecodedSideFiles::pathFor(folder, cNewID);
    QVERIFY(
        TestSupport::writeFile(side, copy == eCopyCutOnDisk ? content.left(content.size() - 1) : content));
    // A second name keeps the copy's node alive: a file written anew never takes its number.
    const QString witness = m_Fixture->archiver().tempPath(QStringLiteral("copy-witness"));
    QFile::remove(witness);
    QCOMPARE(::link(QFile::encodeName(side).constData(), QFile::encodeName(witness).constData()), 0);
    const quint64 sideNode = ArchiverTest::fsId(side);
    CDecodedSideFiles::SEntry entry;
    QVERIFY(CDecodedSideFiles::readBlobIdentity(blob, entry));
    entry.path = side;
    entry.size = content.size() + (copy == eCopyOtherSize ? 1 : 0);
    entry.fingerprint = QCryptographicHash::hash(
        copy == eCopyOtherFingerprint ? QByteArray("other") : content, QCryptographicHash::Md5);
    entry.blobDigest = blobDigest;
    if (copy == eCopyOfAnotherBlobPath)
        entry.blob = blob + QStringLiteral("_corrupted");
    CDecodedSideFiles::instance().add(file.spaceID, cNewID, entry);
    if (copy == eCopyBlobRewritten) {
        // The same bytes written anew and put in its place: not the file the copy was made beside.
        QVERIFY(TestSupport::writeFile(blob + QStringLiteral(".new"), blobBytes));
        QCOMPARE(::rename(QFile::encodeName(blob + QStringLiteral(".new")).constData(),
                     QFile::encodeName(blob).constData()),
            0);
    }
    if (copy == eCopyMissing)
        QVERIFY(QFile::remove(side));

    bool delay = false;
    CBlobConverter::_ConvertError_ error = CBlobConverter::eNoError;
    QVERIFY(exchange(file, delay, error));
    QCOMPARE(readFile(filePath(file)), content);
    QCOMPARE(QFileInfo(filePath(file)).lastModified().toSecsSinceEpoch(), cNewCreatedMs / 1000);
    // Moved into place, not written again.
    QCOMPARE(ArchiverTest::fsId(filePath(file)) == sideNode, taken);
    QVERIFY(QFile::remove(witness));
    QVERIFY(!QFileInfo::exists(side));
    QCOMPARE(CDecodedSideFiles::instance().count(), 0);
    QCOMPARE(readFile(blob), blobBytes);
    QCOMPARE(QDir(file.root + QStringLiteral(".quorvex/.xchgIn"))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
    QCOMPARE(inFSRow(file),
        QStringLiteral("%1|%2")
            .arg(file.seeded.versionId(cNewID.toLatin1()))
            .arg(ArchiverTest::fsId(filePath(file))));
}

QTEST_GUILESS_MAIN(TstSyncExchange)
#include "tst_syncexchange.moc"
