#include "synchronizer/CSyncExchange.h"

#include "dbapi/SyncVersionOnDisk.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/CSyncParking.h"

#include "IniFile/CGlobalData.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CDecodedSideFiles.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBOperationLoop.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CHistoryText.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/CFSOperations.h"
#include "history/CHistoryRelay.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "misc/DamagedBlobs.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Writing a version of a file from its blob in the archive into the space folder. The blob is
// turned into a file inside the space's hidden exchange-in folder, checked against the version's
// recorded fingerprint and size, stamped with the file's times and swapped into place.
//
// Whatever stands at the target is the user's unless it is proven ours: nothing, an empty
// placeholder, or exactly the version the database records in the folder (by content). The user's
// entry is never replaced: a file where a version is recorded that is not that version is the
// person's edit of it, the newest there is, and keeps its name whenever it was saved (before the
// content is made, at the last look, while the old file is parked, or into the parked file once
// the new content stands there); the new content stays a version and a scan records the edit.
// Anything else (a link, a FIFO, a folder, a file where nothing is recorded) is moved aside under a
// clash name and a scan records it. The swap itself parks the old file first and compares the
// parked file with what was proven, and a file still being written is not swapped at all.

namespace {

using namespace SyncVersionOnDisk;

// Times the target is cleared and the swap tried before the exchange waits for a later attempt.
const int cSwapAttempts = 3;
// Tries of the exchange's record when the server rolled it back for another connection's lock.
const int cRecordAttempts = 3;

// Runs `read` in a transaction of its own when the caller has none open (the reads take row locks).
template <typename Read> bool readInTransaction(CDBFileSystemAPI *db, Read &&read)
{
    CDBConnection &connection = db->dbConnection();
    const bool owner = !connection.isInTransaction();
    if (owner)
        connection.startTransaction();
    bool found = false;
    try {
        found = read();
        if (owner)
            connection.commitTransaction();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
        if (owner)
            connection.rollbackTransaction();
        throw;
    }
    return found;
}

// A read of one statement. Outside the caller's transaction it runs in autocommit, where the
// statement is a transaction of its own: its row locks are taken and let go as an owned
// transaction around it would, without the two extra round trips (and the commit) per read.
template <typename Read> bool readOneStatement(Read &&read)
{
    return read();
}

// The version's recorded fingerprint and size, and the fingerprint of its archived blob.
bool readRecordedContent(CDBFileSystemAPI *db, quint32 spaceID, const QString &globalVersionID,
    QByteArray &fingerprint, qint64 &size, QByteArray &archiveFingerprint)
{
    CDBVersionEntry version;
    if (!readOneStatement(
            [&] { return db->getVersionEntryByGlobalID(spaceID, globalVersionID.toLatin1(), version); }))
        return false;
    fingerprint = version.getFingerprint();
    size = version.getSize();
    archiveFingerprint = version.getArchiveFingerprint();
    return true;
}

// The copy of the version's content decoded while its blob was downloaded, taken in place of
// decoding the archived blob once more: only when it is exactly what the version records (size
// and MD5), was made of the blob that lies in the archive now (the same file, and the SHA-256 it
// arrived with is the archive fingerprint recorded for the version), and moves into the exchange
// folder without a copy. Otherwise it is removed and the blob is decoded as before. True with
// `temporary` holding the content and `fingerprints` its MD5.
bool adoptDecodedCopy(quint32 spaceID, const QString &globalVersionID, const QString &blob,
    const QString &temporary, qint64 recordedSize, const QByteArray &recordedFingerprint,
    const QByteArray &archiveFingerprint, CBlobConverter::TFingerprints &fingerprints)
{
    CDecodedSideFiles::SEntry copy;
    if (!CDecodedSideFiles::instance().take(spaceID, globalVersionID, copy))
        return false;
    struct stat status;
    const bool isFile
        = ::lstat(QFile::encodeName(copy.path).constData(), &status) == 0 && S_ISREG(status.st_mode);
    const char *refused = nullptr;
    if (recordedFingerprint.isEmpty())
        refused = "no fingerprint recorded";
    else if (copy.size != recordedSize || copy.fingerprint != recordedFingerprint)
        refused = "its content is not the version's";
    else if (copy.blob != blob || !CDecodedSideFiles::isSameBlob(copy))
        refused = "the archived blob is another file now";
    else if (archiveFingerprint.isEmpty()
        || (copy.blobDigest != archiveFingerprint && copy.blobDigest.toHex() != archiveFingerprint.toLower()))
        refused = "its blob is not the one the archive fingerprint names";
    else if (!isFile || qint64(status.st_size) != recordedSize)
        refused = "the copy changed";
    if (!refused) {
        if (::rename(QFile::encodeName(copy.path).constData(), QFile::encodeName(temporary).constData())
            == 0) {
            QV_LOG_DEBUG << "taking the content decoded on the way in:" << globalVersionID;
            fingerprints.second = copy.fingerprint;
            return true;
        }
        QV_LOG_WARNING << "the content decoded on the way in could not be moved (" << std::strerror(errno)
                       << "), the blob is decoded:" << globalVersionID;
    } else {
        QV_LOG_WARNING << "the content decoded on the way in is not taken (" << refused
                       << "), the blob is decoded:" << globalVersionID;
    }
    if (isFile && !QFile::remove(copy.path))
        QV_LOG_WARNING << "could not remove the decoded file" << copy.path;
    return false;
}

// The version the database records in the folder for the file: what may stand at the target as
// ours. The caller's size and time stand in when the row cannot be read (no fingerprint then: only
// an empty version can be proven).
struct SRecordedInFolder
{
    bool known = false;
    qint64 size = -1;
    QDateTime time;
    QByteArray fingerprint;
};

SRecordedInFolder recordedInFolder(CDBFileSystemAPI *db, quint32 spaceID, const QString &globalFileID,
    const QDateTime &inFSCreated, qint64 inFSSize, bool noneInFolder)
{
    SRecordedInFolder recorded;
    CDBFileEntry file;
    CDBVersionEntry version;
    const bool found = !noneInFolder && SyncHandler::found([&] {
        // Most files received have no version in the folder yet: that takes the file row alone.
        // Otherwise the file row and its version are read again together, in one transaction.
        if (!readOneStatement(
                [&] { return db->getFileEntryByGlobalID(spaceID, globalFileID.toLatin1(), file); })
            || file.getCurrentVersionInFSID() == 0)
            return false;
        return readInTransaction(db, [&] {
            return db->getFileEntryByGlobalID(spaceID, globalFileID.toLatin1(), file)
                && file.getCurrentVersionInFSID() != 0
                && db->getVersionEntryByLocalID(spaceID, file.getCurrentVersionInFSID(), version);
        });
    });
    if (found) {
        recorded.known = true;
        recorded.size = version.getSize();
        recorded.time = version.getCreated();
        recorded.fingerprint = version.getFingerprint();
    } else if (inFSCreated.isValid() && inFSSize >= 0) {
        recorded.known = true;
        recorded.size = inFSSize;
        recorded.time = inFSCreated;
    }
    return recorded;
}

// An empty regular file: what a placeholder of ours is.
bool isEmptyPlaceholderStamp(const SFileStamp &stamp)
{
    return stamp.regular && stamp.size == 0;
}

// Renames without ever replacing what stands at `to`; errno tells why not. No way round a file
// system without the flag: the exchange then waits, the folder as it was.
bool renameNoReplaceOnly(const QString &from, const QString &to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
               QFile::encodeName(to).constData(), RENAME_NOREPLACE)
        == 0;
}

// Removes a left-over temporary file; only a plain file, never through a link.
void removeTemporary(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    if (!QFile::remove(path))
        QV_LOG_WARNING << "could not remove temporary file" << path;
}

} // namespace

namespace {

// The blob converter of the worker: 4 MiB blocks, compressed in 5 MiB blocks at level 1 unless the
// file type is listed in the compression filter, AES-256/CBC/PKCS7 under the space key, md5 digests.
const quint64 cBlobBlockSize = 4194304;
const quint64 cCompressionBlockSize = 5242880;
const int cCompressionLevel = 1;

CCompressionSettings compressionSettings()
{
    const CGlobalData *data = QV2GlobalData();
    return CCompressionSettings(
        cCompressionBlockSize, cCompressionLevel, data ? data->localCompressionFilterFile(true) : QString());
}

} // namespace

CSyncExchange::CSyncExchange(CSyncContext &context)
    : ASyncPart(context)
    , m_BlobConverter(cBlobBlockSize, compressionSettings(),
          CEncryptionSettings(
              CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
          CHasher::eMD5)
{
    // Every file it restores is forced to disk before it takes its place.
    m_BlobConverter.setEarlyWriteback(true);
}

CSyncExchange::~CSyncExchange() = default;

bool CSyncExchange::refuseDamagedBlob(quint32 spaceID, const QString &globalSpaceID,
    const QString &globalFileID, const QString &globalVersionID, const QString &creatorID,
    const QString &path, const QString &name, const QString &blob, const char *why, bool &delay)
{
    // A damaged blob is the depot's fault, not a failed copy: nothing waits for it in this run's
    // retry, and the event that brought it ends.
    delay = false;
    m_LastRefusedDamaged = true;
    // The damaged blob leaves its name, so that the next download finds its place free.
    if (QFileInfo::exists(blob)) {
        const QString corrupted = blob + QStringLiteral("_corrupted");
        QFile::remove(corrupted);
        if (!QFile::rename(blob, corrupted))
            QV_LOG_WARNING << "could not set the damaged blob aside:" << blob;
    }
    CDBFileSystemAPI *db = dataBase();
    CDBVersionEntry version;
    const bool known = db->getVersionEntryByGlobalID(spaceID, globalVersionID.toLatin1(), version);
    if (known && version.isArchived())
        db->unsetArchived(spaceID, globalVersionID.toLatin1());
    if (known && version.isCorrupted()) {
        // Given up before: told then, not again.
        QV_LOG_DEBUG << "damaged blob of a version given up before:" << globalVersionID;
        return false;
    }
    int copies = 0;
    qint64 pause = 0;
    CDamagedObjectTries &damaged = DamagedBlobs::shared();
    if (damaged.noteDamaged(
            DamagedBlobs::key(spaceID, globalVersionID), CDamagedObjectTries::nowMs(), pause, &copies)
        == CDamagedObjectTries::eFetchAgain) {
        QV_LOG_WARNING << "damaged blob of" << path + name << "(" << why
                       << "), fetched again:" << globalVersionID << copies << "of" << damaged.maxFetches();
        delays().startReDownloadBlob(spaceID, globalFileID, name);
        return false;
    }
    QV_LOG_WARNING << "damaged blob of" << path + name << "(" << why << ") given up after" << copies
                   << "copies, its version is flagged corrupted:" << globalVersionID;
    if (known)
        db->setCorrupted(spaceID, globalVersionID.toLatin1());
    bookkeeping().createBlobErrorEventAndEmitToHistory(
        spaceID, globalVersionID, path, name, creatorID, CHistoryText::source(CHistoryText::cCorrupted));
    Q_UNUSED(globalSpaceID)
    return false;
}

bool CSyncExchange::clearNext()
{
    const bool historyTaken = !m_HistoryEvent;
    m_EndsEventID = 0;
    m_HistoryEvent = nullptr;
    m_CreatedRows = SCreatedRows();
    return historyTaken;
}

void CSyncExchange::exchangeMoment(EExchangeMoment, const QString &) { }

bool CSyncExchange::exchangeCurrentVersionInFS(const quint32 &spaceID, const QString &globalSpaceID,
    const QString &globalFileID, const QString &globalVersionID, const QString &creatorID, bool &delay,
    CBlobConverter::_ConvertError_ &error, QString &spaceRoot, const QString &path, const QString &name,
    const QByteArray &spaceKey, const bool &compressed, const QDateTime &fileCreated,
    const QDateTime &versionCreated, const QDateTime &inFSCreated, const qint64 &inFSSize, bool safe)
{
    m_LastRefusedDamaged = false;
    // The ids become file names (the blob, the temporary file, the parked file) and the path and
    // name come from another member: anything that could name another place is refused before
    // any disk step.
    if (!CSpacePathGuard::isSafeGlobalID(globalVersionID)
        || !CSpacePathGuard::isSafeGlobalID(globalSpaceID)) {
        QV_LOG_WARNING << "refusing exchange with unsafe ids - space:" << globalSpaceID
                       << "version:" << globalVersionID;
        delay = false;
        return false;
    }
    if (!CSpacePathGuard::isSafeRelativePath(path) || !CSpacePathGuard::isSafeName(name)) {
        QV_LOG_WARNING << "refusing exchange outside the space folder:" << path << name;
        delay = false;
        return false;
    }

    const QString absoluteFolder = CPathOperations::makeAbsolutePath(spaceRoot, path, false);
    const QString absoluteFile = CPathOperations::concatPath(absoluteFolder, name, QString(), false, false);
    const QString placeholder = CSyncFrame::placeholderPath(absoluteFile);
    const CGlobalData *data = QV2GlobalData();
    const QString xchgInRelative = data ? data->localXChangeInFolder() : QStringLiteral(".quorvex/.xchgIn/");
    const QString xchgOutRelative
        = data ? data->localXChangeOutFolder() : QStringLiteral(".quorvex/.xchgOut/");
    const QString xchgIn = CPathOperations::makeAbsolutePath(spaceRoot, xchgInRelative, false);
    const QString xchgOut = CPathOperations::makeAbsolutePath(spaceRoot, xchgOutRelative, false);
    const QString temporary = xchgIn + globalVersionID;
    // The name the start of a space looks for when a crash left a parked file behind.
    const QString parked = xchgOut + globalVersionID;
    bool fat = false;
    spaceDataCache().isFat32(spaceID, fat, dataBase());

    // Every disk step first makes sure that the folders it writes in really lie in the space: a
    // folder replaced by a link cannot redirect a write.
    auto insideSpace = [&]() {
        if (CSpacePathGuard::isInsideSpace(spaceRoot, xchgInRelative, QString())
            && CSpacePathGuard::isInsideSpace(spaceRoot, xchgOutRelative, QString())
            && CSpacePathGuard::isInsideSpace(spaceRoot, path, name))
            return true;
        QV_LOG_WARNING << "refusing exchange: a folder on the way leads out of the space folder"
                       << absoluteFile;
        return false;
    };
    // The failure ends of the steps below; the temporary file never outlives a failure.
    auto fail = [&](bool retry) {
        if (insideSpace())
            removeTemporary(temporary);
        delay = retry;
        return false;
    };
    // A write that failed for want of room: told as a full disk (once to the person), and waited out
    // like any delay; what stands in the folder stays.
    auto failedForRoom = [&](const QString &where, int writeError, qint64 needed) {
        if (!CDiskFull::failedForWantOfRoom(where, writeError, needed))
            return false;
        CDiskFull::instance()->report(CDiskFull::eExchange, where, needed);
        return true;
    };
    bool scanRequested = false;
    auto requestScan = [&]() {
        if (!scanRequested)
            bookkeeping().generateScanJob(
                spaceID, globalSpaceID.toLatin1(), spaceRoot, absoluteFolder, false);
        scanRequested = true;
    };
    // A local edit of the version recorded in the folder stays where it is, and a scan records it
    // (it conflicts with the received version).
    auto keepLocalChange = [&]() {
        QV_LOG_WARNING << "newer Version in FS found" << absoluteFile;
        // This content does not go into the folder: its decoded copy is of no use.
        CDecodedSideFiles::instance().discard(spaceID, globalVersionID);
        if (insideSpace())
            removeTemporary(temporary);
        requestScan();
        return true;
    };

    // What may be replaced at the target, and the stamp of the entry last proven ours there.
    // A file its handler has just created in the held transaction is taken as it was written.
    const SCreatedRows created = m_CreatedRows;
    m_CreatedRows = SCreatedRows();
    const bool createdHere = bookkeeping().isTransactionHeld() && !created.globalVersionID.isEmpty()
        && created.globalVersionID == globalVersionID;
    const SRecordedInFolder recorded
        = recordedInFolder(dataBase(), spaceID, globalFileID, inFSCreated, inFSSize, createdHere);
    SFileStamp proven;

    enum EClear
    {
        eClearOurs,
        eClearLocalEdit,
        eClearFailed
    };
    // Makes the target ours: nothing stands there, or the recorded version does (proven by its
    // content). A regular file where a version is recorded is the user's edit of it and stays
    // (eClearLocalEdit); any other entry is moved aside under a clash name.
    auto clearTarget = [&]() {
        for (int attempt = 0; attempt < cSwapAttempts; ++attempt) {
            if (!insideSpace())
                return eClearFailed;
            const SFileStamp now = stampOf(absoluteFile);
            if (!now.exists) {
                proven = now;
                return eClearOurs;
            }
            // Proven before and untouched since: the change time shows a rename over it or a time
            // put back.
            if (proven.exists && sameWrittenState(proven, now) && proven.changedNs == now.changedNs)
                return eClearOurs;
            // Proven by its content alone: a file only touched (its time set, its content the
            // recorded version's) holds nothing of the user's that the new content would lose.
            if (now.regular && recorded.known
                && isUnchangedOnDisk(absoluteFile, recorded.size,
                    recorded.fingerprint.isEmpty() ? recorded.time : QDateTime(), recorded.fingerprint,
                    fat)) {
                const SFileStamp after = stampOf(absoluteFile);
                if (sameWrittenState(now, after) && now.changedNs == after.changedNs) {
                    proven = after;
                    return eClearOurs;
                }
                continue;
            }
            if (now.regular && recorded.known)
                return eClearLocalEdit;
            QV_LOG_WARNING << "the entry at the target is the user's, moved aside:" << absoluteFile;
            if (!options().moveDiskEntryAside(spaceID, spaceRoot, path, name, name))
                return eClearFailed;
            requestScan();
            proven = SFileStamp();
        }
        return eClearFailed;
    };
    // A file with the placeholder's name that is not empty is the user's (such names are filtered,
    // so it was never archived): it goes aside under a clash name of the file's own name, where a
    // scan sees it.
    auto clearPlaceholder = [&]() {
        const SFileStamp stamp = stampOf(placeholder);
        if (!stamp.exists || isEmptyPlaceholderStamp(stamp))
            return true;
        QV_LOG_WARNING << "a file with the placeholder's name is the user's, moved aside:" << placeholder;
        if (!options().moveDiskEntryAside(spaceID, spaceRoot, path, CSyncFrame::placeholderName(name), name))
            return false;
        requestScan();
        return true;
    };
    // Looks at the target (and the placeholder's name) before the content is made and again right
    // before the swap: true when the exchange ends there, with its result in `result` (the
    // person's edit kept, or a failure); false when the target is ours to replace.
    auto endsAtTheTarget = [&](bool &result) {
        switch (clearTarget()) {
        case eClearLocalEdit:
            result = keepLocalChange();
            return true;
        case eClearFailed:
            result = fail(true);
            return true;
        case eClearOurs:
            break;
        }
        if (clearPlaceholder())
            return false;
        result = fail(true);
        return true;
    };
    // Our own moves out of and into the folder: their reports make no job (the version is recorded
    // here, what is the user's by a scan). Expected before the move, taken back when it failed.
    auto ownMove = [&](const QString &from, const QString &to, bool cameBack, const QString &place) {
        const CParkingMoves::SItem item = CParkingMoves::itemAt(from);
        CSyncParking::ownMoveReport(spaceID, spaceRoot, place, false, cameBack, item);
        if (renameNoReplaceOnly(from, to))
            return true;
        const int failure = errno;
        CSyncParking::ownMoveReport(spaceID, spaceRoot, place, false, cameBack, item, false);
        errno = failure;
        return false;
    };
    auto moveIn = [&](const QString &from, const QString &to) { return ownMove(from, to, true, to); };
    // Brings a parked file back into the folder: at its place when that is free, else under a clash
    // name. False when it could not be brought back (it stays parked, logged).
    auto bringBack = [&]() {
        if (moveIn(parked, absoluteFile))
            return true;
        QString clashName;
        if (options().pickDiskEntryClashName(spaceID, absoluteFolder, path, name, name, clashName)
            && moveIn(parked, absoluteFolder + clashName))
            return true;
        QV_LOG_WARNING << "could not bring a parked file back into the folder:" << parked;
        return false;
    };

    // Sets the person's file at `from` aside in the exchange-out folder under a kept name (the
    // start puts such items back into the folder); its new path, empty when it could not be moved.
    auto keepAside = [&](const QString &from) {
        const bool inFolder = from == absoluteFile;
        for (int n = 1; n < 1000; ++n) {
            const QString kept = xchgOut + globalFileID + QStringLiteral("-kept%1").arg(n);
            if (inFolder ? ownMove(from, kept, false, absoluteFile) : renameNoReplaceOnly(from, kept))
                return kept;
            if (errno != EEXIST && errno != ENOTEMPTY)
                break;
        }
        QV_LOG_WARNING << "could not keep the user's file aside:" << from << std::strerror(errno);
        return QString();
    };
    // The person's saves the exchange holds in its folders (`held`) go back into the folder: the
    // newest of them and of what stands at the name takes the name, every other one a clash name
    // beside it. What stands at the name and is still the content this exchange placed there
    // (`placed`) goes: it is a version, kept in the archive. Nothing is replaced, and whatever
    // could not be put back stays kept in the exchange folder (logged), where the start finds it.
    auto keepThePersonsSaves = [&](const QStringList &held, const SFileStamp &placed) {
        requestScan();
        QStringList kept;
        for (const QString &item : held) {
            const QString aside = keepAside(item);
            if (aside.isEmpty())
                return false;
            kept << aside;
        }
        const auto newestFirst = [](QStringList &items) {
            std::stable_sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
                return stampOf(a).modifiedNs > stampOf(b).modifiedNs;
            });
        };
        newestFirst(kept);
        const SFileStamp atName = stampOf(absoluteFile);
        if (atName.exists && placed.exists && !kept.isEmpty() && sameWrittenState(placed, atName)) {
            const QString ours = keepAside(absoluteFile);
            if (ours.isEmpty())
                return false;
            if (sameWrittenState(placed, stampOf(ours))) {
                if (::unlink(QFile::encodeName(ours).constData()) != 0)
                    QV_LOG_WARNING << "could not remove the content taken back" << ours;
            } else {
                QV_LOG_WARNING << "the new content was saved into meanwhile, kept:" << absoluteFile;
                kept << ours;
            }
        } else if (atName.exists && atName.regular && !kept.isEmpty()
            && stampOf(kept.first()).modifiedNs > atName.modifiedNs) {
            const QString older = keepAside(absoluteFile);
            if (older.isEmpty())
                return false;
            kept << older;
        }
        newestFirst(kept);
        bool all = true;
        for (const QString &item : qAsConst(kept)) {
            if (!CSyncParking::putKeptBack(spaceID, spaceRoot, item, absoluteFile,
                    CSyncParking::clashNamer(dataBase(), spaceID, spaceRoot))) {
                QV_LOG_WARNING << "the user's save stays kept in the exchange folder:" << item;
                all = false;
            }
        }
        return all;
    };

    enum ESwap
    {
        eSwapDone,
        eSwapAgain,
        // The person's saves keep the name; the new content is not placed.
        eSwapKept,
        eSwapBusy,
        eSwapFailed
    };
    // The swap. A proven file is parked first and compared with what was proven: a save made
    // after the check goes back and is the user's. The new content never replaces a new entry at
    // the target: a file where a version is recorded is the person's save and keeps the name,
    // anything else moves aside.
    auto swapIn = [&]() {
        if (proven.exists && isBusy(absoluteFile, context().currentTime())) {
            QV_LOG_WARNING << "file is being written, its exchange waits:" << absoluteFile;
            return eSwapBusy;
        }
        exchangeMoment(eExchangeSwapping, absoluteFile);
        if (!insideSpace())
            return eSwapFailed;
        if (proven.exists) {
            // The last look, the change time included: a save that put the old time back shows.
            const SFileStamp last = stampOf(absoluteFile);
            if (!sameWrittenState(proven, last) || proven.changedNs != last.changedNs) {
                proven = SFileStamp();
                return eSwapAgain;
            }
            if (!ownMove(absoluteFile, parked, false, absoluteFile)) {
                if (errno == ENOENT) {
                    proven = SFileStamp();
                    return eSwapAgain;
                }
                QV_LOG_WARNING << "could not park the file to replace:" << absoluteFile << "at" << parked;
                return eSwapFailed;
            }
            if (!sameWrittenState(proven, stampOf(parked))) {
                QV_LOG_WARNING << "file saved while its exchange was prepared, kept:" << absoluteFile;
                proven = SFileStamp();
                return keepThePersonsSaves({parked}, SFileStamp()) ? eSwapKept : eSwapFailed;
            }
        }
        exchangeMoment(eExchangeMovingIn, absoluteFile);
        // What moves in, as it stands: a rename keeps it, so the name shows later whether it is
        // still ours.
        const SFileStamp placing = stampOf(temporary);
        bool placed = moveIn(temporary, absoluteFile);
        if (!placed && errno == EEXIST) {
            const SFileStamp made = stampOf(absoluteFile);
            if (made.regular && recorded.known) {
                // Saved at the name once the old file was out of the way: the person's newest.
                QV_LOG_WARNING << "a file was saved at the target meanwhile, kept:" << absoluteFile;
                QStringList held;
                if (proven.exists) {
                    if (sameWrittenState(proven, stampOf(parked))) {
                        if (::unlink(QFile::encodeName(parked).constData()) != 0)
                            QV_LOG_WARNING << "could not remove the replaced file" << parked;
                    } else {
                        held << parked;
                    }
                }
                return keepThePersonsSaves(held, SFileStamp()) ? eSwapKept : eSwapFailed;
            }
            QV_LOG_WARNING << "an entry was made at the target meanwhile, moved aside:" << absoluteFile;
            placed = options().moveDiskEntryAside(spaceID, spaceRoot, path, name, name)
                && moveIn(temporary, absoluteFile);
            requestScan();
        }
        if (!placed) {
            QV_LOG_WARNING << "failed to exchange file" << absoluteFile;
            if (proven.exists)
                bringBack();
            return eSwapFailed;
        }
        exchangeMoment(eExchangeSwapped, absoluteFile);
        if (proven.exists) {
            // A writer that still had the file open wrote into the parked file: that save is the
            // person's newest and takes the name back from the new content.
            if (sameWrittenState(proven, stampOf(parked))) {
                if (::unlink(QFile::encodeName(parked).constData()) != 0)
                    QV_LOG_WARNING << "could not remove the replaced file" << parked;
            } else {
                QV_LOG_WARNING << "the replaced file was written meanwhile, kept:" << absoluteFile;
                return keepThePersonsSaves({parked}, placing) ? eSwapKept : eSwapFailed;
            }
        }
        return eSwapDone;
    };

    try {
        if (!insideSpace()) {
            delay = false;
            return false;
        }
        bool ended = false;
        if (endsAtTheTarget(ended))
            return ended;

        QByteArray recordedFingerprint;
        qint64 recordedSize = -1;
        QByteArray archiveFingerprint;
        if (createdHere) {
            recordedFingerprint = created.fingerprint;
            recordedSize = created.size;
        } else if (!readRecordedContent(dataBase(), spaceID, globalVersionID, recordedFingerprint,
                       recordedSize, archiveFingerprint)) {
            QV_LOG_WARNING << "no version information found for" << globalVersionID;
            delay = true;
            return false;
        }

        const QString blobFolder
            = CArchiveManager::getPathToFileInArchive(globalSpaceID, globalVersionID, true, true);
        if (blobFolder.isEmpty()) {
            QV_LOG_WARNING << "no archive folder for version" << globalVersionID;
            delay = true;
            return false;
        }
        const QString blob = blobFolder + globalVersionID;

        if (!QDir().mkpath(xchgIn)) {
            const int mkdirError = errno;
            if (!failedForRoom(xchgIn, mkdirError, 1))
                QV_LOG_WARNING << "failed to create exchange folder" << xchgIn;
            return fail(true);
        }
        if (!insideSpace())
            return fail(false);

        CBlobConverter::TFingerprints fingerprints;
        // Decoded while it was downloaded, when it was; otherwise the archived blob is decoded now.
        if (!adoptDecodedCopy(spaceID, globalVersionID, blob, temporary, recordedSize, recordedFingerprint,
                archiveFingerprint, fingerprints)
            && !m_BlobConverter.blobToFile(
                blob, temporary, spaceKey, fingerprints, false, true, compressed, true)) {
            // The converter keeps the cause of a failed write; errno may have changed since.
            const int writeError
                = m_BlobConverter.getLastWriteError() != 0 ? m_BlobConverter.getLastWriteError() : errno;
            error = m_BlobConverter.getLastError();
            // A failed write of the target reports no error of its own: it is a failed copy.
            if (error == CBlobConverter::eNoError)
                error = CBlobConverter::eCopyFailed;
            // What follows tells other threads of the version's rows: a held creation commits first.
            bookkeeping().settleHeldTransaction();
            switch (error) {
            case CBlobConverter::eDecompressionFailed:
            case CBlobConverter::eDecryptionFailed:
                removeTemporary(temporary);
                return refuseDamagedBlob(spaceID, globalSpaceID, globalFileID, globalVersionID, creatorID,
                    path, name, blob, "it cannot be decrypted, decompressed or read as a blob", delay);
            case CBlobConverter::eSourceFileNotExists:
                QV_LOG_WARNING << "blob doesn't exists in archive -> reload" << globalVersionID;
                removeTemporary(temporary);
                delay = false;
                dataBase()->unsetArchived(spaceID, globalVersionID.toLatin1());
                delays().startReDownloadBlob(spaceID, globalFileID, name);
                return false;
            default:
                // The partial temporary still takes its room here: what is free is less than the
                // version needs whenever the disk ran full on the way.
                if (!failedForRoom(xchgIn, writeError, qMax<qint64>(recordedSize, 1)))
                    QV_LOG_WARNING << "convert blob error:" << int(error);
                return fail(true);
            }
        }

        // The blob format cannot tell a blob cut at a block boundary from a whole one: the content
        // must be the version's before it goes anywhere near the folder.
        const qint64 writtenSize = QFileInfo(temporary).size();
        const bool fingerprintKnown = !recordedFingerprint.isEmpty();
        if (!fingerprintKnown)
            QV_LOG_WARNING << "no fingerprint recorded for version, checking its size only"
                           << globalVersionID;
        if (writtenSize != recordedSize || (fingerprintKnown && fingerprints.second != recordedFingerprint)) {
            QV_LOG_WARNING << "content of blob does not match its version -> reload" << globalVersionID
                           << "size:" << writtenSize << "recorded:" << recordedSize;
            bookkeeping().settleHeldTransaction();
            removeTemporary(temporary);
            return refuseDamagedBlob(spaceID, globalSpaceID, globalFileID, globalVersionID, creatorID, path,
                name, blob, "its content is not the version's", delay);
        }

        if (!insideSpace())
            return fail(false);
        if (!fileSystem()->setTimeStamps(temporary, fileCreated, versionCreated, versionCreated, false)) {
            QV_LOG_WARNING << "failed to set timestamps" << globalVersionID;
            return fail(true);
        }
        // On disk before it takes the file's place: after a power cut the folder never holds a
        // short or zeroed file under a name the database records as this version.
        if (!CDiskFlush::file(temporary)) {
            failedForRoom(xchgIn, errno, 1);
            return fail(true);
        }
        exchangeMoment(eExchangeContentReady, absoluteFile);

        if (!QDir().mkpath(xchgOut)) {
            const int mkdirError = errno;
            if (!failedForRoom(xchgOut, mkdirError, 1))
                QV_LOG_WARNING << "failed to create exchange folder" << xchgOut;
            return fail(true);
        }
        // Checked again right before the swap: whatever the user saved or made meanwhile is theirs.
        bool swapped = false;
        for (int attempt = 0; attempt < cSwapAttempts && !swapped; ++attempt) {
            if (endsAtTheTarget(ended))
                return ended;
            switch (swapIn()) {
            case eSwapDone:
                swapped = true;
                break;
            case eSwapAgain:
                break;
            case eSwapKept:
                return keepLocalChange();
            case eSwapBusy:
            case eSwapFailed:
                return fail(true);
            }
        }
        if (!swapped)
            return fail(true);
        // Room on this file system; a folder full on another waits on.
        CDiskFull::instance()->wrote(CDiskFull::eExchange, qMax<qint64>(writtenSize, 1), absoluteFile);
        // The new name survives a power cut before the database records it. The content is on
        // disk already; a folder that cannot be forced is a disk failure, told and not undone.
        if (!CDiskFlush::folder(absoluteFolder))
            QV_LOG_WARNING << "the exchanged file's folder could not be forced to disk:" << absoluteFolder;
        // The placeholder goes once the content stands in its place; only an empty one is ours.
        if (clearPlaceholder() && stampOf(placeholder).exists
            && ::unlink(QFile::encodeName(placeholder).constData()) != 0)
            QV_LOG_WARNING << "could not remove the placeholder" << placeholder;

        if (!safe)
            return true;

        unsigned long long fsID = 0;
        if (!fileSystem()->getFSID(absoluteFile, fsID)) {
            QV_LOG_WARNING << "failed to get FSID for file" << globalFileID;
            delay = true;
            return false;
        }
        // The version now in the folder and the entry's file-system id are recorded together (one
        // write to disk instead of two): a crash never leaves the one without the other. When the
        // exchange ends its event, the event's incoming row goes in the same transaction: a crash
        // leaves the event to apply again, which takes over the content already in place.
        // The download's history entry (when the handler gave one) is stored in the same
        // transaction: it is there exactly when the content is recorded, never twice after a replay.
        CDBFileSystemAPI *db = dataBase();
        const quint32 endsEventID = m_EndsEventID;
        m_EndsEventID = 0;
        AEvent *const historyEvent = m_HistoryEvent;
        m_HistoryEvent = nullptr;
        // In a group of received files the row goes with the group's other rows, in its commit.
        const quint32 groupDefersRow = bookkeeping().takeGroupDefersRow();
        const bool rowToGroup
            = endsEventID != 0 && endsEventID == groupDefersRow && bookkeeping().isTransactionHeld();
        bool rowDeleted = false;
        QList<CHistoryItem> historyEntries;
        const auto record = [&] {
            return db->inTransactionAllOrNothing([&] {
                rowDeleted = false;
                historyEntries.clear();
                // A file of the received group: its row is written with the group's others at its commit.
                SReceivedGroupFile *const inGroup
                    = createdHere ? bookkeeping().groupFile(created.groupFileID) : nullptr;
                if (inGroup) {
                    inGroup->inFolder = true;
                    inGroup->fsID = quint64(fsID);
                } else if (!db->setInFolder(
                               spaceID, globalFileID.toLatin1(), globalVersionID.toLatin1(), quint64(fsID))) {
                    QV_LOG_CRITICAL << "failed to update current version in fs entry and FSID for file"
                                    << globalFileID;
                    return false;
                }
                // A row that is not deleted here is left to the event's own end.
                if (rowToGroup)
                    rowDeleted = true;
                else if (endsEventID != 0)
                    rowDeleted = db->deleteEventIn(spaceID, endsEventID);
                bookkeeping().historyEntryInTransaction(historyEvent, historyEntries);
                return true;
            });
        };
        // The content stands in its place already: a record the server rolled back for another
        // connection's lock (the download's history entry written at the same moment) is made
        // again, or the next look would take the written file for the user's edit. Inside a
        // handler's held transaction the handler's own retry decides.
        const bool recordedBoth = CDBOperationLoop::repeatWhile(
            cRecordAttempts, "the exchange's record",
            [this](const CException *e) {
                return !bookkeeping().isTransactionHeld() && CSyncBookkeeping::isTransientFailure(e);
            },
            record);
        if (!recordedBoth) {
            // Inside a handler's held transaction the part already written cannot be taken back
            // alone: the whole transaction goes, the event is applied again.
            if (bookkeeping().isTransactionHeld())
                Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDBFileSystemException(__FUNCTION__, __FILE__,
                    __LINE__, "the exchange's record failed inside the held transaction", -1, -1, nullptr);
            delay = true;
            return false;
        }
        bookkeeping().announceHistoryEntries(historyEntries);
        if (rowToGroup) {
            bookkeeping().addGroupRow(spaceID, endsEventID);
        }
        if (rowDeleted)
            bookkeeping().noteRowDeletedWithExchange(endsEventID);
        return true;
    } catch (Exceptions::FileSystemException *e) {
        if (e)
            QV_LOG_WARNING << e->what();
        else
            QV_LOG_CRITICAL << "catched FileSystemException (null pointer)";
        delete e;
        error = CBlobConverter::eCopyFailed;
        return fail(true);
    }
}
