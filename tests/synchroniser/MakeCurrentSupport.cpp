/*
 * Builds files with real encrypted blobs, rows and disk content, then the events that clone one of
 * their versions. seedFile() fills an SSeededFile with the ids, fingerprints and contents it
 * produced, and cloneEvent() reads them back, so the file must be seeded before an event is made
 * for it. writeBlob() can afterwards replace an archived version's blob with a damaged one. The
 * worker and the recorder turn what they are handed into plain values, so tests can compare them
 * after the events are gone.
 */
#include "MakeCurrentSupport.h"

#include "FrameSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "EventsAndMessages/QVEvents.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "jobs/CFileSystemScanJob.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSyncBookkeeping.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ArchiverTest;

namespace MakeCurrentTest {

namespace {

// Small blocks, so that a content spans several of them.
const quint64 cBlockSize = 1024;

CBlobConverter *newConverter()
{
    return new CBlobConverter(cBlockSize, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file looks the same as an empty one; makeBlob() treats both as a failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The blob of `content` under `key`, the plain content's fingerprint, and whether the converter
// chose to compress it.
bool makeBlob(const QByteArray &key, const QByteArray &content, QByteArray &blob, QByteArray &fingerprint,
    bool *compressedOut = nullptr)
{
    // The directory and both files in it vanish on return, so the blob is read into memory before
    // that.
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString plain = dir.filePath(QStringLiteral("plain"));
    const QString target = dir.filePath(QStringLiteral("blob"));
    if (!writeBytes(plain, content))
        return false;
    std::unique_ptr<CBlobConverter> converter(newConverter());
    // The converter works on a copy, so the caller's key stays as it was.
    QByteArray usedKey = key;
    QByteArray iv;
    bool compressed = false;
    qint64 blobSize = 0;
    CBlobConverter::TFingerprints fingerprints;
    if (!converter->fileToBlob(
            plain, target, usedKey, iv, compressed, blobSize, fingerprints, true, false, true))
        return false;
    blob = readBytes(target);
    fingerprint = fingerprints.first;
    if (compressedOut)
        *compressedOut = compressed;
    return !blob.isEmpty();
}

} // namespace

QString SSeededFile::file() const
{
    return CPathOperations::makeAbsolutePath(root, path, false) + name;
}

QByteArray fingerprintOf(const QByteArray &content)
{
    QByteArray blob;
    QByteArray fingerprint;
    // The fingerprint is that of the plain content, so any key of 32 bytes, the AES-256 length,
    // will do. If the blob cannot be made, the result stays empty.
    makeBlob(QByteArray(32, 'k'), content, blob, fingerprint);
    return fingerprint;
}

bool writeBlob(const QByteArray &globalSpaceId, const QByteArray &versionId, const QByteArray &key,
    const QByteArray &content, EBlob kind)
{
    if (kind == eBlobMissing)
        return true;
    QByteArray source = content;
    // Changes the first byte only, so "abc" becomes "xbc" and "xbc" becomes "ybc": the size stays
    // the same while the fingerprint no longer fits the version's row. The blob itself is well
    // formed. Empty content has no byte to change and gives an ordinary blob.
    if (kind == eBlobOtherContent && !source.isEmpty())
        source[0] = source.at(0) == 'x' ? 'y' : 'x';
    QByteArray blob;
    QByteArray fingerprint;
    if (!makeBlob(key, source, blob, fingerprint))
        return false;
    if (kind == eBlobCutAtBlockBoundary) {
        // Items: the IV, then one per block, each a length and its bytes.
        QDataStream stream(blob);
        stream.setVersion(12);
        QByteArray item;
        // The first read skips the IV and the second the first block, which leaves the device
        // position at the end of a complete item. Cutting there gives a blob whose remaining items
        // all read without error: of uncompressed content of 2500 bytes, at 1024 a block, only the
        // first of three blocks is left. Content that fits in one block loses nothing.
        stream >> item;
        stream >> item;
        blob.truncate(int(stream.device()->pos()));
    }
    // The archive names the blob after the version id. An empty folder path counts as a failure.
    const QString folder = CArchiveManager::getPathToFileInArchive(
        QString::fromLatin1(globalSpaceId), QString::fromLatin1(versionId), true, true);
    return !folder.isEmpty() && writeBytes(folder + QString::fromLatin1(versionId), blob);
}

bool seedFile(CArchiverFixture &fixture, quint32 spaceId, const QByteArray &globalSpaceId,
    const QString &path, const QString &name, const QByteArray &globalId, const QList<SVersionSeed> &versions,
    SSeededFile &out, bool onDisk, unsigned int fileFlags)
{
    out = SSeededFile();
    out.spaceId = spaceId;
    out.globalSpaceId = globalSpaceId;
    out.root = fixture.spaceRoot(spaceId);
    out.key = fixture.spaceKey(spaceId);
    out.path = path;
    out.name = name;
    out.globalId = globalId;

    QList<DBAPITest::SSeed> rows;
    QString parent = QStringLiteral("/");
    // Walks down the path, so "/docs/a/" asks for "docs" in "/" and then for "a" in "/docs/".
    // Folders that already have a row are skipped, which lets several files be seeded into the
    // same folder. The file's global id is part of the folder's, which keeps folders made for
    // different files apart.
    for (const QString &folder : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const qlonglong known = fixture.db().count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Path = '%2' AND Name = '%3'")
                .arg(spaceId)
                .arg(parent, folder));
        if (known == 0)
            rows << DBAPITest::dir(parent, folder, "DIR-" + globalId + "-" + folder.toLatin1());
        parent += folder + QLatin1Char('/');
    }
    rows << DBAPITest::file(path, name, globalId, fileFlags);
    QByteArray previous;
    for (const SVersionSeed &v : versions) {
        QByteArray blob;
        QByteArray fingerprint;
        bool compressed = false;
        // The blob is made for unarchived versions too, because the row needs its fingerprint and
        // compressed flag; only archived ones are written to the archive below.
        if (!makeBlob(out.key, v.content, blob, fingerprint, &compressed))
            return false;
        out.fingerprints.insert(v.globalId, fingerprint);
        out.compressed.insert(v.globalId, compressed);
        out.contents.insert(v.globalId, v.content);
        out.created.insert(v.globalId, v.created);
        // Bit 8 marks an archived version and bit 4 a compressed one, so a version that is both
        // gets 12.
        DBAPITest::SSeed row = DBAPITest::version(globalId, v.globalId, v.number,
            (v.archived ? 8u : 0u) | (compressed ? 4u : 0u), v.content.size(), fingerprint);
        row.created = double(v.created.toMSecsSinceEpoch());
        rows << row;
        // Links the version to the one seeded just before it. For the first version the parent id
        // is still empty.
        rows << DBAPITest::parent(v.globalId, previous, 0, previous);
        previous = v.globalId;
        if (v.archived && !writeBlob(globalSpaceId, v.globalId, out.key, v.content))
            return false;
    }
    // The list must hold at least one version, since its last entry becomes the current one.
    rows << DBAPITest::current(globalId, versions.last().globalId);
    const DBAPITest::SSeeded seeded = fixture.db().seed(rows, spaceId);
    out.fileId = seeded.fileId(globalId);
    if (!out.fileId)
        return false;
    // The local ids exist only once the rows are in the database, so this map is filled last.
    for (const SVersionSeed &v : versions)
        out.versionIds.insert(v.globalId, seeded.versionId(v.globalId));
    // The folder is made even when the file is not wanted on disk, so a test can start with the
    // file alone absent.
    if (!QDir().mkpath(CPathOperations::makeAbsolutePath(out.root, path, false)))
        return false;
    if (!onDisk)
        return true;
    const SVersionSeed &last = versions.last();
    // The modification time is set to the version's creation time, so the file on disk agrees with
    // the row of the current version.
    return writeBytes(out.file(), last.content) && setModified(out.file(), last.created);
}

CEventFileCreated *cloneEvent(bool resolving, const SSeededFile &file, const QByteArray &newId,
    const QByteArray &clonedId, const QByteArray &previousId, bool archived, const QDateTime &modified,
    bool gui)
{
    // The two classes take the previous version differently, one as a list and the other as a
    // single id, so each branch fills its own type. Everything after the branches goes through the
    // common base.
    CEventFileCreated *event = nullptr;
    if (resolving) {
        auto *typed = new CEventVersionCreatedResolvingConflict();
        typed->setRelatedFileGlobalID(QString::fromLatin1(file.globalId));
        typed->setRelatedFileLocalID(file.fileId);
        typed->setClonedVersionGlobalID(QString::fromLatin1(clonedId));
        typed->setClonedVersionLocalID(file.versionIds.value(clonedId));
        typed->setPrevVersionGlobalIDs({QString::fromLatin1(previousId)});
        // The previous version's local id is given only in the GUI's event; a received one names
        // it by global id alone.
        if (gui)
            typed->setPrevVersionLocalIDs({file.versionIds.value(previousId)});
        event = typed;
    } else {
        auto *typed = new CEventVersionMakeCurrent();
        typed->setRelatedFileGlobalID(QString::fromLatin1(file.globalId));
        typed->setRelatedFileLocalID(file.fileId);
        typed->setClonedVersionGlobalID(QString::fromLatin1(clonedId));
        typed->setClonedVersionLocalID(file.versionIds.value(clonedId));
        typed->setPrevVersionGlobalID(QString::fromLatin1(previousId));
        event = typed;
    }
    event->setSpaceID(file.spaceId);
    event->setGlobalSpaceID(QString::fromLatin1(file.globalSpaceId));
    // With `gui` set, `newId` is ignored and the event has no global id yet.
    event->setGlobalID(gui ? QString() : QString::fromLatin1(newId));
    event->setParentGlobalID(QStringLiteral("PARENT-OF-") + QString::fromLatin1(file.globalId));
    event->setArchived(archived);
    event->setEventTimeStamp(QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC));
    if (gui) {
        event->setCreatorType(6);
        event->setGlobalCreatorID(QString::fromLatin1(C_TEST_DEVICE_ID));
    } else {
        event->setCreatorType(0);
        event->setGlobalCreatorID(QString::fromLatin1(FrameTest::C_OTHER_DEVICE_ID));
    }
    auto *info = new CEventFileInfo();
    info->setFilePath(file.path);
    info->setFileName(file.name);
    // The file info describes the clone, not the previous version: making version 1 current over
    // version 2 announces version 1's size and fingerprint. An id that was never seeded gives
    // empty values instead of an error.
    const QByteArray content = file.contents.value(clonedId);
    info->setFileSize(content.size());
    info->setFingerPrint(file.fingerprints.value(clonedId));
    info->setCompressed(file.compressed.value(clonedId));
    info->setFileTimeStamp(file.created.value(clonedId));
    info->setModificationTimeStamp(modified);
    event->setFileInfo(info);
    return event;
}

CMakeCurrentWorker::CMakeCurrentWorker(CArchiverFixture &fixture, CSynchronizer *queue)
    : CFSJobSynchronizer(nullptr, queue)
    , m_Fixture(fixture)
{
    setDataBaseName(fixture.dataBaseName());
}

bool CMakeCurrentWorker::processCreateFileEvent(CEventFirstFileCreated *event)
{
    if (!event)
        return false;
    SCreated record;
    record.eventID = event->getEventID();
    record.globalID = event->getGlobalID();
    record.relatedFileGlobalID = event->getRelatedFileGlobalID();
    record.creatorID = event->getGlobalCreatorID();
    record.archived = event->getArchived();
    // Read before the clean-up below, so the record shows the row as it was when the event
    // arrived. An event without a row leaves the text empty.
    record.row = m_Fixture.db()
                     .rows(QStringLiteral("SELECT EventStatus, Flags FROM tbl_eventin WHERE ID = %1")
                               .arg(record.eventID))
                     .value(0);
    created << record;
    context().bookkeeping().cleanUpEventIn(event, true, true);
    return true;
}

CRecorder::CRecorder(CFSJobSynchronizer *worker)
{
    // Direct connections fill the lists before the worker's emitting call returns. The events and
    // scan jobs are guarded objects and go through the hand-over; the other two signals carry
    // plain values and use an ordinary connect.
    CGuardedHandOver::connect(
        worker, &CFSJobSynchronizer::newHistoryEvent, this, &CRecorder::onHistory, Qt::DirectConnection);
    CGuardedHandOver::connect(
        worker, &CFSJobSynchronizer::newFileSystemScanJob, this, &CRecorder::onScan, Qt::DirectConnection);
    connect(
        worker, &CFSJobSynchronizer::doUpdateVersionsByPath, this,
        [this](quint32, const QString &path) { versionRefreshes << path; }, Qt::DirectConnection);
    connect(
        worker, &CFSJobSynchronizer::eventInStarted, this, [this](quint32 type) { started << type; },
        Qt::DirectConnection);
}

void CRecorder::onHistory(AEvent *event)
{
    if (!event)
        return;
    // The type id is taken before the event is released.
    history << int(event->getClassTypeID());
    IGuardedEmit::deleteEvent(event);
}

void CRecorder::onScan(CFileSystemScanJob *job)
{
    if (!job)
        return;
    scans << job->getDirectory();
    IGuardedEmit::deleteEvent(job);
}

} // namespace MakeCurrentTest
