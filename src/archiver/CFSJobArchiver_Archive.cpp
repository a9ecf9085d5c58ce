// The file step of the job archiver: a settled CreateFile or ModifyFile job becomes a file with
// its first version, or a new version, together with its blob in the space's pre-archive, its
// fingerprints and its stored outgoing event.
//
// A version is recorded completely or not at all. The blob is made first, under a temporary
// name in the pre-archive, and forced to disk; the row, the fingerprints, the compressed flag and
// the outgoing event are then written in one transaction, and the blob is renamed to the
// version's local id just before that transaction commits, the pre-archive forced with its new
// name before the commit. A failed copy, a failed statement or a crash anywhere on the way (a
// power cut too) leaves no version behind without its whole blob (at most an unused blob file,
// which a later version of the same id overwrites), and the job is delayed and tried again.
//
// In a group (the delayed worker's due small files of one space) the versions made ready wait for
// the group's end and are then recorded in one transaction the same way: their blobs forced
// together before it, each blob placed after its version's statements, the pre-archive forced
// once, all before the one commit. A failure anywhere rolls the whole group back, and each of its
// jobs is then worked on its own.

#include "CFSJobArchiver.h"

#include "CArchiver.h"
#include "CFSJobArchiver_Group.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CBlobPartPlan.h"
#include "ReaderWriter/HostServerCom/CBlobPartRelay.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CAtomicTargetFile.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CHistoryText.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/CFSLock.h"
#include "fsapi/CFSOperations.h"
#include "jobs/CArchiveJob.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

using TEventHolder = std::unique_ptr<AEvent, IGuardedEmit::Releaser>;

// The archive size events carry, in KiB: 0 for an empty blob, 1 for any blob shorter than
// 1 KiB, otherwise the whole KiB it holds.
qint64 archiveSizeInKiB(qint64 bytes)
{
    if (bytes <= 0)
        return 0;
    if (bytes < 1024)
        return 1;
    return bytes / 1024;
}

// Two modification times, milliseconds dropped; FAT volumes keep times to two seconds, so there
// they count as equal while less than three seconds apart.
bool sameVersionTime(const QDateTime &first, const QDateTime &second, bool fat)
{
    if (!first.isValid() || !second.isValid())
        return false;
    const qint64 a = first.toSecsSinceEpoch();
    const qint64 b = second.toSecsSinceEpoch();
    return fat ? qAbs(a - b) < 3 : a == b;
}

// The local version id a version event stands for; 0 for every other event.
unsigned int versionIDOf(AEvent *event)
{
    if (!event)
        return 0;
    switch (event->getClassTypeID()) {
    case C_EVENTTYPE_FIRST_FILE_CREATED:
        return static_cast<CEventFirstFileCreated *>(event)->getRelatedVersionLocalID();
    case C_EVENTTYPE_VERSION_CREATED:
        return static_cast<CEventVersionCreated *>(event)->getLocalID();
    default:
        return 0;
    }
}

// The temporary blobs of this process, by path: a name is held from the moment it is made (before
// its file exists) until its blob is placed under its version's id or removed, so the look for an
// earlier run's leftovers never takes a blob of this run, however young or old the others are.
class CHeldBlobs
{
public:
    // A new temporary blob path in `preArchive`, held from now on.
    static QString make(const QString &preArchive)
    {
        QMutexLocker locker(&s_Mutex);
        const QString path = preArchive + CArchiveManager::newTemporaryBlobName();
        s_Held.insert(path);
        return path;
    }
    static void release(const QString &path)
    {
        if (path.isEmpty())
            return;
        QMutexLocker locker(&s_Mutex);
        s_Held.remove(path);
    }
    // Removes the temporary blob (or the converter's temporary file of one) `name` in `folder`
    // (open as `folderFd`) unless this process holds it: its blob's name, or the converter's file
    // open for writing. Under the lock that making a name takes. True when it was removed.
    static bool removeUnlessHeld(int folderFd, const QString &folder, const QString &name)
    {
        QString blobName = name;
        const int mark = name.lastIndexOf(QLatin1String(".qvtmp."));
        if (mark > 0 && CAtomicTargetFile::isTemporaryName(name))
            blobName = name.left(mark);
        QMutexLocker locker(&s_Mutex);
        if (s_Held.contains(folder + blobName))
            return false;
        return CAtomicTargetFile::removeUnlessOpen(folderFd, QFile::encodeName(name).constData());
    }

private:
    static QMutex s_Mutex;
    static QSet<QString> s_Held;
};

QMutex CHeldBlobs::s_Mutex;
QSet<QString> CHeldBlobs::s_Held;

// A blob made before its version exists: never a name of digits only, so it is never taken for
// the blob of a version; unique per attempt, so two workers on one space never share one.
QString temporaryBlobPath(const QString &preArchive)
{
    return CHeldBlobs::make(preArchive);
}

void removeQuietly(const QString &path);

// A blob made under a temporary name is renamed or removed within its one attempt, so one that
// this process does not hold was left in the pre-archive by an earlier run (a kill), and so is
// the converter's temporary file of one (a kill while the blob was written): they go at the
// first look, whatever their times say (a restart soon after the kill finds them too). The folder
// is looked through once per space and process, since it may hold many blobs.
void removeLeftOverBlobs(quint32 spaceID, const QString &preArchive)
{
    static QMutex mutex;
    static QSet<quint32> done;
    {
        QMutexLocker locker(&mutex);
        if (done.contains(spaceID))
            return;
        done.insert(spaceID);
    }
    const QByteArray native = QFile::encodeName(preArchive);
    const int folderFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        QV_LOG_WARNING << "could not look for left-over blobs in" << preArchive << ":"
                       << QString::fromLocal8Bit(strerror(errno));
        return;
    }
    const QStringList names
        = QDir(preArchive).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    int removed = 0;
    for (const QString &name : names) {
        if (CArchiveManager::isTemporaryBlobName(name)
            && CHeldBlobs::removeUnlessHeld(folderFd, preArchive, name))
            ++removed;
    }
    ::close(folderFd);
    if (removed > 0)
        QV_LOG_WARNING << "removed" << removed << "blob(s) an interrupted run left in" << preArchive;
}

void removeQuietly(const QString &path)
{
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        QV_LOG_WARNING << "could not remove unused blob" << path;
    // Gone or not, it is no longer this attempt's: a file that could not be removed is left to
    // the next run's look.
    CHeldBlobs::release(path);
}

// The blob of one attempt until it belongs to a recorded version: removed unless kept.
class CPendingBlob
{
public:
    CPendingBlob() = default;
    ~CPendingBlob() { removeQuietly(m_Path); }
    CPendingBlob(const CPendingBlob &) = delete;
    CPendingBlob &operator=(const CPendingBlob &) = delete;

    QString m_Path;
    QPair<QByteArray, QByteArray> m_Fingerprints;
    qint64 m_Size = 0;
    bool m_Compressed = false;
};

// A large file of a WebDAV space is written up while it is packed, into a part of its own (see
// CBlobPartRelay): its row is committed before the packing, so that a crash on the way leaves a
// row that tells the restart which part to delete; the row gets its version in the recording's
// transaction. Unless kept (the version recorded), the part is given up when this ends.
class CPendingPart
{
public:
    CPendingPart() = default;
    ~CPendingPart()
    {
        if (m_RowID != 0 && !m_Kept)
            CBlobPartRelay::instance()->abandoned(m_SpaceID, m_RowID);
    }
    CPendingPart(const CPendingPart &) = delete;
    CPendingPart &operator=(const CPendingPart &) = delete;

    // A part row for a file of `size` bytes, when the space's depot takes parts; false: the
    // blob goes whole, as every blob.
    bool begin(CDBFileSystemAPI *db, quint32 spaceID, qint64 size)
    {
        if (!CBlobPartPlan::isForParts(size) || db->dbConnection().isInTransaction())
            return false;
        QString url;
        if (!CExternalSpaceController::instance()->getSpaceURLForSpace(spaceID, url)
            || CTransferUrl2(url).getType() != CTransferUrl2::eDAV)
            return false;
        // A depot that has shown that it writes no ranges gets the blob whole, at once.
        if (!CNetworkSettings::instance()->takesRangedWrites(CTransferUrl2(url).getUrl()))
            return false;
        unsigned int rowID = 0;
        bool inserted = false;
        qvExceptionGuard(__FUNCTION__, "insertBlobPart", "Unkown exception.",
            [&] { inserted = db->insertBlobPart(spaceID, CWebDAVLayout::newBlobPartName(), rowID); });
        if (!inserted || rowID == 0)
            return false;
        m_SpaceID = spaceID;
        m_RowID = rowID;
        CBlobPartRelay::instance()->started(spaceID, rowID);
        return true;
    }
    unsigned int rowID() const { return m_RowID; }
    // The version is committed with the part's row: the blob of `total` bytes is finished.
    void keep(qint64 total, const QString &file)
    {
        if (m_RowID == 0)
            return;
        m_Kept = true;
        CBlobPartRelay::instance()->finished(m_SpaceID, m_RowID, total, file);
    }

private:
    quint32 m_SpaceID = 0;
    unsigned int m_RowID = 0;
    bool m_Kept = false;
};

// Writes `source` as a blob to `target` (replacing what is there) with the worker's converter.
bool convertToBlob(CBlobConverter &converter, QByteArray key, const QString &source, const QString &target,
    QPair<QByteArray, QByteArray> &fingerprints, qint64 &archiveSize, bool &compressed, bool hashPlainData,
    bool hashBlobData)
{
    // The vector is written into the blob; nothing here keeps it.
    QByteArray iv;
    return converter.fileToBlob(
        source, target, key, iv, compressed, archiveSize, fingerprints, hashPlainData, hashBlobData, true);
}

// Puts the finished blob in its place, replacing a left-over file of the same name in one step.
bool placeBlob(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        CHeldBlobs::release(from);
        return true;
    }
    QV_LOG_WARNING << "could not move blob to" << to << ":" << QString::fromLocal8Bit(strerror(errno));
    return false;
}

// Fills a version event with its blob's values and serialises it for the outgoing queue.
QByteArray completedVersionEventBytes(ASerializeFactory &factory, AEvent *event,
    const QPair<QByteArray, QByteArray> &fingerprints, qint64 blobSize, bool compressed)
{
    CEventFileInfo *info = event->getFileInfo();
    if (!info)
        qvThrowAssert("event->getFileInfo()", __FILE__, __LINE__);
    info->setArchiveSizeInBytes(blobSize);
    info->setArchiveSize(archiveSizeInKiB(blobSize));
    info->setFingerPrint(fingerprints.first);
    event->setCreatorType(2);
    if (!compressed)
        info->setCompressed(false);
    QByteArray bytes;
    if (!factory.writeToByteArray(event, bytes) || bytes.isEmpty())
        qvThrowAssert("event serialised", __FILE__, __LINE__);
    return bytes;
}

// Completes a version event from its blob inside the recording's transaction and stores it in
// the outgoing queue.
void completeVersionEvent(CDBFileSystemAPI *db, ASerializeFactory &factory, unsigned int spaceID,
    unsigned int versionID, AEvent *event, const QPair<QByteArray, QByteArray> &fingerprints, qint64 blobSize,
    bool compressed)
{
    db->setBlobValues(spaceID, versionID, fingerprints.first, fingerprints.second, compressed);
    const QByteArray bytes = completedVersionEventBytes(factory, event, fingerprints, blobSize, compressed);
    unsigned int eventID = 0;
    if (!db->insertEventOut(spaceID, bytes, eventID, 1) || eventID == 0)
        qvThrowAssert("event stored in the outgoing queue", __FILE__, __LINE__);
    event->setEventID(eventID);
}

// After a failed recording: rolls back, and removes the placed blob unless the version it
// belongs to was committed after all (a commit that failed on a lost connection may have
// happened). When that cannot be told, the blob stays: an unused blob is harmless, a version
// without one is not.
void rollbackQuietly(
    CDBFileSystemAPI *db, unsigned int spaceID, unsigned int versionID, const QString &blobPath)
{
    CDBConnection &connection = db->dbConnection();
    if (connection.isInTransaction())
        qvExceptionGuard(
            __FUNCTION__, "rollback", "Unkown exception.", [&] { connection.rollbackTransaction(); });
    if (blobPath.isEmpty())
        return;
    try {
        CDBVersionEntry entry;
        if (!db->getVersionEntryByLocalID(spaceID, versionID, entry))
            removeQuietly(blobPath);
    } catch (CException *e) {
        QV_LOG_WARNING << "kept blob of version" << versionID << "whose recording is unknown:" << e->what();
        delete e;
    }
}

// Commits what the transaction holds; a failure is logged and left to the rollback.
void commitQuietly(CDBFileSystemAPI *db)
{
    qvExceptionGuard(
        __FUNCTION__, "commit", "Unkown exception.", [&] { db->dbConnection().commitTransaction(); });
}

} // namespace

bool CFSJobArchiver::processInternalCreateFileOrVersion()
{
    QV_LOG_DEBUG << "processing InternalCreateFileOrVersion ...";
    if (!m_CurrentJob)
        return false;
    // A worker thread told to finish ends its conversion after the current block.
    m_BlobConverter.setStopCondition([] { return !CBasicThread::selfRunning(); });
    const CFSJobTypes::_TFSJobType_ type = m_CurrentJob->m_JobType;
    if (type != CFSJobTypes::eCreateFile && type != CFSJobTypes::eModifyFile)
        qvThrowAssert("m_CurrentJob->isCreateJob() && !m_CurrentJob->isDir()", __FILE__, __LINE__);

    CArchiveJob *const job = m_CurrentJob;
    const quint32 spaceID = job->m_SpaceID;
    const bool modify = type == CFSJobTypes::eModifyFile;
    const QString targetPath = job->m_TargetPath;
    const QString targetName = job->m_TargetName;
    const quint64 targetFSID = job->m_TargetFSID;
    const QString deviceID = QV2GlobalData()->getGlobalDeviceID();

    QString root;
    QByteArray key;
    bool fat = false;
    QString folder;
    QString fullPath;

    bool result = false;
    unsigned int previousVersionID = 0;

    runGuardedStep(__FUNCTION__, "processInternalCreateFileOrVersion", [&]() -> bool {
        const bool spaceKnown = m_SpaceDataCache.getSpaceData(spaceID, root, key, fat, dataBase());
        folder = CPathOperations::makeAbsolutePath(root, targetPath, false);
        fullPath = folder + targetName;
        // Without its root the file would be looked for below the working folder: wait for
        // the space instead of recording anything.
        if (!spaceKnown || !CSpacePathGuard::isSpaceAvailable(root)) {
            QV_LOG_WARNING << "space data not available, space" << spaceID << "-> delay";
            delayCurrentJob();
            return false;
        }

        if (job->m_DelayCount == 0) {
            QV_LOG_DEBUG << "new Job. delay!";
            delayCurrentJob();
            return false;
        }
        // Reported changed again while it waited: the values read now are the fresh snapshot the
        // next look compares against (a forced job is archived as it stands).
        if (job->m_ChangedWhileDelayed && !job->m_Force) {
            QV_LOG_DEBUG << "changed again while delayed -> delay";
            delayCurrentJob();
            return false;
        }

        if (!fileSystem()->fileExists(fullPath)) {
            QV_LOG_WARNING << "file no longer exists in space! -> skip job";
            result = true;
            return true;
        }

        if (!job->m_Force) {
            bool settled
                = job->m_LastModified == job->m_DelayedLastModified && job->m_Size == job->m_DelayedSize;
            if (modify) {
                // One probe per attempt: it asks the system who holds the file open.
                settled = settled && CFSLock(fullPath).lockExclusive();
            } else {
                settled = settled && job->m_Created == job->m_DelayedCreated;
            }
            if (!settled) {
                QV_LOG_WARNING << "operation seems to be unfinshed -> delay";
                delayCurrentJob();
                return false;
            }
        }

        if (modify
            && holdsCurrentVersion(spaceID, job->m_FileID, folder, targetName, job->m_Size,
                job->m_LastModified, fat, previousVersionID)) {
            QV_LOG_DEBUG << "version already exists, skipping ...";
            result = true;
            return true;
        }
        // A creation whose commit lost its answer while no server answered: recorded after all
        // when its row holds the file as the disk has it, and then done.
        if (!modify && m_Archiver && m_Archiver->takeOutcomeUnknown(spaceID, targetPath, targetName)) {
            unsigned int fileID = 0;
            unsigned int versionID = 0;
            if (dataBase()->fileExists(spaceID, targetPath, targetName, fileID, false)
                && holdsCurrentVersion(
                    spaceID, fileID, folder, targetName, job->m_Size, job->m_LastModified, fat, versionID)) {
                QV_LOG_DEBUG << "the creation whose outcome was not known was recorded:" << fullPath;
                result = true;
                return true;
            }
        }

        // The blob first, so that the version is only recorded together with it.
        CPendingBlob blob;
        // Declared after the blob: given up before the blob file goes.
        CPendingPart part;
        const QString preArchive = CArchiveManager::getLocalPreArchive(spaceID, true, true);
        bool copied = !key.isEmpty() && QFileInfo(preArchive).isDir();
        int writeError = 0;
        if (copied) {
            removeLeftOverBlobs(spaceID, preArchive);
            blob.m_Path = temporaryBlobPath(preArchive);
            if (part.begin(dataBase(), spaceID, job->m_Size)) {
                const unsigned int partRowID = part.rowID();
                m_BlobConverter.setPackedProgress(
                    CBlobPartPlan::cStep, [spaceID, partRowID](const QString &file, qint64 written) {
                        CBlobPartRelay::instance()->packed(spaceID, partRowID, file, written);
                    });
            }
            copied = convertToBlob(m_BlobConverter, key, fullPath, blob.m_Path, blob.m_Fingerprints,
                blob.m_Size, blob.m_Compressed, true, true);
            // The converter keeps the cause of a failed write; errno may have changed since.
            writeError
                = m_BlobConverter.getLastWriteError() != 0 ? m_BlobConverter.getLastWriteError() : errno;
            m_BlobConverter.setPackedProgress(0, CBlobConverter::TPackedProgress());
        }
        if (!copied) {
            // A stop of the worker ends the conversion halfway: no fault, the file waits.
            if (m_BlobConverter.getLastError() == CBlobConverter::eCopyFailed && !CBasicThread::selfRunning())
                QV_LOG_WARNING << "archiving stopped, the file waits for the next run:" << targetPath
                               << targetName;
            // A full disk: the half-written blob goes with `blob`, the file waits like any delayed
            // job and is archived on a later pass once there is room (the person is told once).
            else if (!preArchive.isEmpty()
                && CDiskFull::failedForWantOfRoom(preArchive, writeError, qMax<qint64>(job->m_Size, 1)))
                CDiskFull::instance()->report(CDiskFull::eArchiver, preArchive, qMax<qint64>(job->m_Size, 1));
            else
                QV_LOG_WARNING << "could not copy Blob to prearchiv" << targetPath << targetName;
            delayCurrentJob();
            return false;
        }
        // A whole blob was written: whatever full disk held the archiver up has room again.
        CDiskFull::instance()->wrote(CDiskFull::eArchiver, qMax<qint64>(job->m_Size, 1));
        // The blob must hold what the version records: a file changed while it was read is
        // tried again once it has settled.
        const QFileInfo after(fullPath);
        if (!after.exists() || after.size() != job->m_Size
            || !sameVersionTime(after.lastModified().toUTC(), job->m_LastModified, false)) {
            QV_LOG_WARNING << "operation seems to be unfinshed -> delay";
            delayCurrentJob();
            return false;
        }

        // A small file of a group is forced with the group's other blobs, before their recording.
        const bool toGroup = m_Group && m_Group->collecting && job->m_Size <= C_GROUP_MAX_FILE_BYTES;
        if (!toGroup && !CDiskFlush::file(blob.m_Path)) {
            QV_LOG_WARNING << "could not force the blob to disk, the file waits:" << targetPath << targetName;
            delayCurrentJob();
            return false;
        }

        auto version = std::make_unique<SPendingVersion>();
        version->job = job;
        version->modify = modify;
        version->spaceID = spaceID;
        version->path = targetPath;
        version->name = targetName;
        version->fsID = targetFSID;
        version->deviceID = deviceID;
        version->created = job->m_Created;
        version->modified = job->m_LastModified;
        version->size = job->m_Size;
        version->previousVersionID = previousVersionID;
        version->fullPath = fullPath;
        version->preArchive = preArchive;
        version->blobTemporary = blob.m_Path;
        version->fingerprints = blob.m_Fingerprints;
        version->blobSize = blob.m_Size;
        version->compressed = blob.m_Compressed;
        blob.m_Path.clear();

        // In a group a small file's version waits for the group's one transaction; the group holds
        // the job from here.
        if (toGroup) {
            m_Group->versions.push_back(std::move(version));
            m_CurrentJob = nullptr;
            result = true;
            return true;
        }

        CDBFileSystemAPI *const db = dataBase();
        CDBConnection &connection = db->dbConnection();
        connection.startTransaction();
        try {
            if (!recordVersion(*version, nullptr)) {
                rollbackQuietly(db, spaceID, version->versionID, QString());
                cleanUpEvents(version->events);
                QV_LOG_WARNING << "could not copy Blob to prearchiv" << targetPath << targetName;
                delayCurrentJob();
                return false;
            }
            // The blob's new name is on disk before the version that names it.
            if (!version->blobPath.isEmpty() && !CDiskFlush::folder(version->preArchive)) {
                rollbackQuietly(db, spaceID, version->versionID, version->blobPath);
                cleanUpEvents(version->events);
                QV_LOG_WARNING << "could not force the pre-archive to disk, the file waits:" << targetPath
                               << targetName;
                delayCurrentJob();
                return false;
            }
            // The part belongs to the version from the same commit on; a part without one is
            // given up (its blob goes whole).
            bool partRecorded = false;
            if (version->versionID != 0 && part.rowID() != 0)
                partRecorded = db->setBlobPartVersion(part.rowID(), version->versionID);
            connection.commitTransaction();
            result = version->recorded || version->versionID != 0;
            if (partRecorded)
                part.keep(version->blobSize, version->blobPath);
        } catch (Exceptions::CDBFileSystemException *e) {
            // An unchanged file still keeps its new file-system id, as the recording intends.
            if (version->versionID == 0 && e->getSubException()
                && qstrcmp(e->getSubException(), "The specified Version already exists in Database") == 0) {
                commitQuietly(db);
            }
            rollbackQuietly(db, spaceID, version->versionID, version->blobPath);
            cleanUpEvents(version->events);
            throw;
        } catch (...) {
            rollbackQuietly(db, spaceID, version->versionID, version->blobPath);
            cleanUpEvents(version->events);
            throw;
        }
        finishVersion(*version);
        return result;
    });
    QV_LOG_DEBUG << "finished InternalCreateFileVersion ...";
    return result;
}

CFSJobArchiver::SPendingVersion::~SPendingVersion()
{
    removeQuietly(blobTemporary);
    while (!events.isEmpty()) {
        AEvent *event = events.takeFirst();
        if (event)
            IGuardedEmit::deleteEvent(event);
    }
}

bool CFSJobArchiver::recordVersion(SPendingVersion &version, QHash<QString, unsigned int> *folderIDs)
{
    CDBFileSystemAPI *const db = dataBase();
    const QByteArray deviceIDBytes = version.deviceID.toLatin1();
    if (version.modify) {
        version.recorded = db->createFileVersion(version.spaceID, version.path, version.name, version.fsID,
            deviceIDBytes, version.modified, version.size, version.events, version.conflicted,
            version.fingerprints.first);
    } else {
        unsigned int folderID = folderIDs ? folderIDs->value(version.path, 0) : 0;
        version.recorded = db->createFile(version.spaceID, version.path, version.name, version.fsID,
            deviceIDBytes, version.created, version.modified, version.size, version.events, true,
            folderIDs ? &folderID : nullptr);
        if (folderIDs && folderID != 0)
            folderIDs->insert(version.path, folderID);
    }
    for (AEvent *event : qAsConst(version.events)) {
        const unsigned int id = versionIDOf(event);
        if (id == 0)
            continue;
        if (version.versionID != 0)
            qvThrowAssert("one version event per recording", __FILE__, __LINE__);
        version.versionID = id;
        completeVersionEvent(db, m_SerializeFactory, version.spaceID, id, event, version.fingerprints,
            version.blobSize, version.compressed);
    }
    if (version.versionID != 0) {
        const QString blobPath = version.preArchive + QString::number(version.versionID);
        // The last step before the commit: from here a crash leaves at most a blob nobody uses,
        // never a version without its blob.
        if (!placeBlob(version.blobTemporary, blobPath))
            return false;
        version.blobTemporary.clear();
        version.blobPath = blobPath;
    }
    return true;
}

void CFSJobArchiver::keepRecordedTime(const SPendingVersion &version)
{
    if (!version.modify || version.fullPath.isEmpty())
        return;
    for (AEvent *event : version.events) {
        auto *created = dynamic_cast<CEventVersionCreated *>(event);
        CEventFileInfo *info = created ? created->getFileInfo() : nullptr;
        if (!info)
            continue;
        const QDateTime recorded = info->getModifiactionTimeStamp().toUTC();
        if (!recorded.isValid() || recorded == version.modified.toUTC())
            return;
        // Only the file that was read takes it: a save since is a change of its own.
        const QFileInfo now(version.fullPath);
        if (!now.exists() || now.size() != version.size
            || !sameVersionTime(now.lastModified().toUTC(), version.modified, false)) {
            QV_LOG_DEBUG << "changed since it was read, its time kept:" << version.path << version.name;
            return;
        }
        qvExceptionGuard(__FUNCTION__, "setTimeStamps", "Unkown exception.", [&] {
            if (!fileSystem()->setTimeStamps(version.fullPath, QDateTime(), recorded, QDateTime(), false))
                QV_LOG_WARNING << "could not give the edit its recorded time:" << version.path
                               << version.name;
        });
        return;
    }
}

void CFSJobArchiver::finishVersion(SPendingVersion &version)
{
    // The edit was recorded later than its file's time (it ranks above the version the device
    // showed): the file takes that time, so that it still is the version recorded in the folder.
    keepRecordedTime(version);
    // Recorded: hand the events on in order.
    while (!version.events.isEmpty()) {
        TEventHolder event(version.events.takeFirst());
        if (!event)
            continue;
        event->setCreatorType(2);
        if (versionIDOf(event.get()) != 0) {
            bool transferEnabled = false;
            if (CExternalSpaceController::instance()->getTransferEnabledForSpace(
                    version.spaceID, transferEnabled)
                && transferEnabled)
                emit eventOutStarted(quint32(event->getClassTypeID()));
        }
        CGuardedHandOver::emitCopy(this, &CFSJobArchiver::newEvent, event.get());
        event.reset();
        emit refreshDBPathInfo(version.spaceID, version.path);
    }
    if (version.modify && version.conflicted) {
        QV_LOG_DEBUG << "Versions are conflicted!!" << version.path << version.name;
        emit conflictDetected(version.spaceID, version.path, version.name);
        // Stored in the source language; the history window shows it translated.
        createBlobErrorEventAndEmitToHistory(version.spaceID, version.previousVersionID, version.path,
            version.name, version.deviceID, CHistoryText::source(CHistoryText::cConflicted));
    }
}

void CFSJobArchiver::recordGroup()
{
    if (!m_Group)
        return;
    SVersionGroup &group = *m_Group;
    group.collecting = false;
    if (group.versions.empty())
        return;

    // The group's blobs are on disk before any of their versions is recorded: forced together,
    // one wait for all of them.
    QStringList blobs;
    for (const std::unique_ptr<SPendingVersion> &version : group.versions) {
        if (!version->blobTemporary.isEmpty())
            blobs << version->blobTemporary;
    }
    const bool forced = CDiskFlush::files(blobs);
    if (!forced)
        QV_LOG_WARNING << "could not force the blobs of a group to disk, each file is archived on its own";

    bool committed = false;
    qvExceptionGuard(__FUNCTION__, "record a group of versions", "Unkown exception.", [&] {
        if (!forced)
            return;
        CDBConnection &connection = dataBase()->dbConnection();
        connection.startTransaction();
        // Creations side by side go together in one statement per kind; a change of a recorded
        // file between them is recorded on its own at its place, so that the rows and events keep
        // the jobs' order.
        for (std::size_t i = 0; i < group.versions.size();) {
            if (group.versions.at(i)->modify) {
                SPendingVersion &version = *group.versions.at(i);
                if (!recordVersion(version, &group.folderIDs)) {
                    QV_LOG_WARNING << "could not copy Blob to prearchiv" << version.path << version.name;
                    return;
                }
                ++i;
                continue;
            }
            QVector<SPendingVersion *> creations;
            for (; i < group.versions.size() && !group.versions.at(i)->modify; ++i)
                creations.append(group.versions.at(i).get());
            if (!recordCreationsTogether(creations, group.folderIDs))
                return;
        }
        // The blobs' new names are on disk before the versions that name them.
        QSet<QString> folders;
        for (const std::unique_ptr<SPendingVersion> &version : group.versions) {
            if (!version->blobPath.isEmpty())
                folders.insert(version->preArchive);
        }
        for (const QString &folder : qAsConst(folders)) {
            if (!CDiskFlush::folder(folder)) {
                QV_LOG_WARNING << "could not force the pre-archive to disk, each file is archived on its own";
                return;
            }
        }
        connection.commitTransaction();
        committed = true;
    });

    if (!committed) {
        // Nothing of the group stays: no version, no blob of one (unless its commit happened after
        // all on a lost connection, which the look-up tells), no event handed on. Each job is then
        // worked on its own, as without a group.
        QV_LOG_WARNING << "group of" << group.versions.size()
                       << "versions rolled back, each is recorded on its own";
        CDBFileSystemAPI *const db = dataBase();
        for (const std::unique_ptr<SPendingVersion> &version : group.versions) {
            rollbackQuietly(db, version->spaceID, version->versionID, version->blobPath);
            cleanUpEvents(version->events);
        }
        while (!group.versions.empty()) {
            // The job passes into hand before its version goes: a forced end finds it there.
            m_CurrentJob = group.versions.front()->job;
            group.versions.front()->job = nullptr;
            group.versions.erase(group.versions.begin());
            if (!qvExceptionGuard(
                    __FUNCTION__, "startProcessing", "Unkown exception.", [&] { processJobMarkingRetry(); }))
                settleCurrentJobAfterFailure();
        }
        return;
    }

    // The members kept out of the group's recording were written nothing for: each is worked on
    // its own after the others, as the jobs of a group rolled back are.
    QList<CArchiveJob *> keptOut;
    while (!group.versions.empty()) {
        SPendingVersion &version = *group.versions.front();
        if (version.keptOut) {
            keptOut.append(version.job);
            version.job = nullptr;
            group.versions.erase(group.versions.begin());
            continue;
        }
        m_CurrentJob = version.job;
        version.job = nullptr;
        qvExceptionGuard(__FUNCTION__, "hand on the events of a version", "Unkown exception.",
            [&] { finishVersion(version); });
        group.versions.erase(group.versions.begin());
        cleanUpCurrentJob();
    }
    for (CArchiveJob *job : qAsConst(keptOut)) {
        m_CurrentJob = job;
        if (!qvExceptionGuard(
                __FUNCTION__, "startProcessing", "Unkown exception.", [&] { processJobMarkingRetry(); }))
            settleCurrentJobAfterFailure();
    }
}

bool CFSJobArchiver::recordCreationsTogether(
    const QVector<SPendingVersion *> &creations, QHash<QString, unsigned int> &folderIDs)
{
    CDBFileSystemAPI *const db = dataBase();
    QVector<CDBFileSystemAPI::SGroupNewFile> files;
    QVector<SPendingVersion *> asked;
    for (SPendingVersion *version : creations) {
        version->keptOut = false;
        // A file changed under us since its blob was made is archived again on its own.
        const QFileInfo now(version->fullPath);
        if (!version->fullPath.isEmpty()
            && (!now.exists() || now.size() != version->size
                || !sameVersionTime(now.lastModified().toUTC(), version->modified, false))) {
            QV_LOG_DEBUG << "changed since its blob was made, archived on its own:" << version->path
                         << version->name;
            version->keptOut = true;
            continue;
        }
        CDBFileSystemAPI::SGroupNewFile file;
        file.path = version->path;
        file.name = version->name;
        file.fsID = version->fsID;
        file.creatorID = version->deviceID.toLatin1();
        file.created = version->created;
        file.modified = version->modified;
        file.size = version->size;
        file.fingerprint = version->fingerprints.first;
        file.archiveFingerprint = version->fingerprints.second;
        file.compressed = version->compressed;
        files.append(file);
        asked.append(version);
    }
    if (files.isEmpty())
        return true;
    const quint32 spaceID = asked.first()->spaceID;
    db->createFilesTogether(spaceID, files);

    QList<QByteArray> events;
    QVector<SPendingVersion *> recorded;
    QVector<SPendingVersion *> inNewFolders;
    for (int i = 0; i < files.size(); ++i) {
        SPendingVersion &version = *asked.at(i);
        CDBFileSystemAPI::SGroupNewFile &file = files[i];
        if (file.keptOut && file.folderMissing) {
            inNewFolders.append(&version);
            continue;
        }
        if (file.keptOut || !file.event) {
            QV_LOG_DEBUG << "kept out of the group's recording, archived on its own:" << version.path
                         << version.name;
            version.keptOut = true;
            continue;
        }
        // The version's own from here: a later failure's roll-back releases it.
        version.events.append(file.event);
        file.event = nullptr;
        version.recorded = true;
        version.versionID = file.versionID;
        recorded.append(&version);
    }
    if (recorded.isEmpty())
        return recordInNewFolders(inNewFolders, folderIDs);
    for (SPendingVersion *version : qAsConst(recorded))
        events.append(completedVersionEventBytes(m_SerializeFactory, version->events.last(),
            version->fingerprints, version->blobSize, version->compressed));
    QVector<unsigned int> eventIDs;
    if (!db->insertEventsOut(spaceID, events, 1, eventIDs) || eventIDs.size() != recorded.size())
        qvThrowAssert("events stored in the outgoing queue", __FILE__, __LINE__);
    for (int k = 0; k < recorded.size(); ++k)
        recorded.at(k)->events.last()->setEventID(eventIDs.at(k));
    // The last step before the commit, as for a single version: a crash leaves at most a blob
    // nobody uses, never a version without its blob.
    for (SPendingVersion *version : qAsConst(recorded)) {
        const QString blobPath = version->preArchive + QString::number(version->versionID);
        if (!placeBlob(version->blobTemporary, blobPath)) {
            QV_LOG_WARNING << "could not copy Blob to prearchiv" << version->path << version->name;
            return false;
        }
        version->blobTemporary.clear();
        version->blobPath = blobPath;
    }
    return recordInNewFolders(inNewFolders, folderIDs);
}

bool CFSJobArchiver::recordInNewFolders(
    const QVector<SPendingVersion *> &versions, QHash<QString, unsigned int> &folderIDs)
{
    // A file whose folder is not recorded yet goes in the group's transaction as before: its own
    // recording records the folders first.
    for (SPendingVersion *version : versions) {
        if (!recordVersion(*version, &folderIDs)) {
            QV_LOG_WARNING << "could not copy Blob to prearchiv" << version->path << version->name;
            return false;
        }
    }
    return true;
}

bool CFSJobArchiver::isRecordedContent(const QString &folder, const QString &name, qint64 size,
    const QDateTime &modified, qint64 recordedSize, const QDateTime &recordedTime,
    const QByteArray &fingerprint, bool fat)
{
    if (size != recordedSize)
        return false;
    // An empty file is the empty version, whatever its time.
    if (size == 0)
        return true;
    const bool sameTime = sameVersionTime(modified, recordedTime, fat);
    // Nothing to compare the content with: size and second are all there is.
    if (fingerprint.isEmpty())
        return sameTime;
    // Size and second do not prove the content: an edit that keeps the size within the same second
    // shows neither, and a file the program itself wrote carries its version's time. So equal ones
    // are always checked by content; without digests a new time alone tells a change.
    if (!m_HashCompareBlobs && !sameTime)
        return false;
    QByteArray digest;
    if (!hashBlob(folder, name, digest)) {
        QV_LOG_WARNING << "failed to hash blob ...";
        return false;
    }
    return digest == fingerprint;
}

bool CFSJobArchiver::holdsCurrentVersion(quint32 spaceID, unsigned int fileID, const QString &folder,
    const QString &name, qint64 size, const QDateTime &modified, bool fat, unsigned int &versionID)
{
    qint64 recordedSize = 0;
    QDateTime recordedTime;
    QByteArray creator;
    QByteArray globalID;
    QByteArray fingerprint;
    return dataBase()->getCurrentVersionInFSInfo(
               spaceID, fileID, versionID, recordedSize, recordedTime, creator, globalID, fingerprint)
        && isRecordedContent(folder, name, size, modified, recordedSize, recordedTime, fingerprint, fat);
}

bool CFSJobArchiver::hashBlob(const QString &folder, const QString &name, QByteArray &digest)
{
    return m_BlobConverter.hashFile(folder + name, digest);
}

void CFSJobArchiver::createBlobErrorEventAndEmitToHistory(unsigned int spaceID, unsigned int localID,
    const QString &path, const QString &name, const QString &globalCreatorID, const QString &errorMessage)
{
    TEventHolder event(new CEventBlobError());
    CEventFileInfo *info = new CEventFileInfo();
    info->setFileName(name);
    info->setFilePath(path);
    event->setFileInfo(info);
    event->setCreatorType(3);
    event->setGlobalCreatorID(globalCreatorID);
    event->setSpaceID(spaceID);
    static_cast<CEventBlobError *>(event.get())->setLocalID(localID);
    static_cast<CEventBlobError *>(event.get())->setErrorMessage(errorMessage);
    CGuardedHandOver::emitCopy(this, &CFSJobArchiver::newHistoryEvent, event.get());
}
