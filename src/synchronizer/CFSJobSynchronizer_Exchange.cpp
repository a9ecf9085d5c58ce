#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/SyncVersionOnDisk.h"

#include "IniFile/CGlobalData.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>

// Writing a version of a file from its blob in the archive into the space folder. The blob is
// turned into a file inside the space's hidden exchange-in folder, checked against the version's
// recorded fingerprint and size, stamped with the file's times and swapped into place; a file in
// the folder that is not the version recorded there is the user's and is never replaced.

namespace {

using namespace SyncVersionOnDisk;

// Whether the file in the folder differs from the version recorded as being there. Nothing there,
// or no version recorded, is no local change.
bool localFileChanged(const QString &absoluteFile, const QDateTime &inFSCreated, qint64 inFSSize, bool fat)
{
    if (inFSCreated.isNull())
        return false;
    const QFileInfo onDisk(absoluteFile);
    if (!onDisk.exists() && !onDisk.isSymLink())
        return false;
    return onDisk.isSymLink() || !onDisk.isFile() || onDisk.size() != inFSSize
        || !sameVersionTime(onDisk.lastModified(), inFSCreated, fat);
}

// The version's recorded fingerprint and size, read in a transaction of its own when the caller
// has none open (the read takes row locks).
bool readRecordedContent(CDBFileSystemAPI *db, quint32 spaceID, const QString &globalVersionID,
    QByteArray &fingerprint, qint64 &size)
{
    CDBConnection &connection = db->dbConnection();
    const bool owner = !connection.isInTransaction();
    if (owner)
        connection.startTransaction();
    CDBVersionEntry version;
    bool found = false;
    try {
        found = db->getVersionEntryByGlobalID(spaceID, globalVersionID.toLatin1(), version);
        if (owner)
            connection.commitTransaction();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
        if (owner)
            connection.rollbackTransaction();
        throw;
    }
    if (!found)
        return false;
    fingerprint = version.getFingerprint();
    size = version.getSize();
    return true;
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

bool CFSJobSynchronizer::exchangeCurrentVersionInFS(const quint32 &spaceID, const QString &globalSpaceID,
    const QString &globalFileID, const QString &globalVersionID, const QString &creatorID, bool &delay,
    CBlobConverter::_ConvertError_ &error, QString &spaceRoot, const QString &path, const QString &name,
    const QByteArray &spaceKey, const bool &compressed, const QDateTime &fileCreated,
    const QDateTime &versionCreated, const QDateTime &inFSCreated, const qint64 &inFSSize, bool safe)
{
    // The ids become file names (the blob, the temporary file, the parked file) and the path and
    // name come from another member: anything that could name another place is refused before
    // any disk step.
    if (!CSpacePathGuard::isSafeGlobalID(globalVersionID) || !CSpacePathGuard::isSafeGlobalID(globalSpaceID)) {
        QV_LOG_CRITICAL << "refusing exchange with unsafe ids - space:" << globalSpaceID
                        << "version:" << globalVersionID;
        delay = false;
        return false;
    }
    if (!CSpacePathGuard::isSafeRelativePath(path) || !CSpacePathGuard::isSafeName(name)) {
        QV_LOG_CRITICAL << "refusing exchange outside the space folder:" << path << name;
        delay = false;
        return false;
    }

    const QString absoluteFolder = CPathOperations::makeAbsolutePath(spaceRoot, path, false);
    const QString absoluteFile = CPathOperations::concatPath(absoluteFolder, name, QString(), false, false);
    const CGlobalData *data = QV2GlobalData();
    const QString xchgInRelative = data ? data->localXChangeInFolder() : QStringLiteral(".quorvex/.xchgIn/");
    const QString xchgOutRelative = data ? data->localXChangeOutFolder() : QStringLiteral(".quorvex/.xchgOut/");
    const QString xchgIn = CPathOperations::makeAbsolutePath(spaceRoot, xchgInRelative, false);
    const QString xchgOut = CPathOperations::makeAbsolutePath(spaceRoot, xchgOutRelative, false);
    const QString temporary = xchgIn + globalVersionID;
    bool fat = false;
    m_SpaceDataCache.isFat32(spaceID, fat, dataBase());

    // Every disk step first makes sure that the folders it writes in really lie in the space: a
    // folder replaced by a link cannot redirect a write.
    auto insideSpace = [&]() {
        if (CSpacePathGuard::isInsideSpace(spaceRoot, xchgInRelative, QString())
            && CSpacePathGuard::isInsideSpace(spaceRoot, xchgOutRelative, QString())
            && CSpacePathGuard::isInsideSpace(spaceRoot, path, name))
            return true;
        QV_LOG_CRITICAL << "refusing exchange: a folder on the way leads out of the space folder" << absoluteFile;
        return false;
    };
    // The failure ends of the steps below; the temporary file never outlives a failure.
    auto fail = [&](bool retry) {
        if (insideSpace())
            removeTemporary(temporary);
        delay = retry;
        return false;
    };
    // A file in the folder that is not the version recorded there was changed here: it stays, and
    // a scan records it.
    auto keepLocalChange = [&]() {
        QV_LOG_WARNING << "newer Version in FS found" << absoluteFile;
        if (insideSpace())
            removeTemporary(temporary);
        generateScanJob(spaceID, globalSpaceID.toLatin1(), spaceRoot, absoluteFolder, false);
        return true;
    };

    try {
        if (!insideSpace()) {
            delay = false;
            return false;
        }
        if (localFileChanged(absoluteFile, inFSCreated, inFSSize, fat))
            return keepLocalChange();

        QByteArray recordedFingerprint;
        qint64 recordedSize = -1;
        if (!readRecordedContent(dataBase(), spaceID, globalVersionID, recordedFingerprint, recordedSize)) {
            QV_LOG_CRITICAL << "no version information found for" << globalVersionID;
            delay = true;
            return false;
        }

        const QString blobFolder = CArchiveManager::getPathToFileInArchive(globalSpaceID, globalVersionID, true, true);
        if (blobFolder.isEmpty()) {
            QV_LOG_CRITICAL << "no archive folder for version" << globalVersionID;
            delay = true;
            return false;
        }
        const QString blob = blobFolder + globalVersionID;

        if (!QDir().mkpath(xchgIn)) {
            QV_LOG_CRITICAL << "failed to create exchange folder" << xchgIn;
            return fail(true);
        }
        if (!insideSpace())
            return fail(false);

        CBlobConverter::TFingerprints fingerprints;
        if (!m_BlobConverter.blobToFile(blob, temporary, spaceKey, fingerprints, false, true, compressed, true)) {
            error = m_BlobConverter.getLastError();
            switch (error) {
            case CBlobConverter::eDecompressionFailed:
            case CBlobConverter::eDecryptionFailed:
                QV_LOG_CRITICAL << "failed to decrypt/uncompress file:" << globalVersionID;
                removeTemporary(temporary);
                delay = false;
                if (QFileInfo::exists(blob)) {
                    QV_LOG_CRITICAL << "renaming broken blob in archive" << globalVersionID;
                    const QString corrupted = blob + QStringLiteral("_corrupted");
                    QFile::remove(corrupted);
                    QFile::rename(blob, corrupted);
                }
                dataBase()->unsetArchived(spaceID, globalVersionID.toLatin1());
                dataBase()->setCorrupted(spaceID, globalVersionID.toLatin1());
                createBlobErrorEventAndEmitToHistory(spaceID, globalVersionID, path, name, creatorID,
                    QCoreApplication::translate("CFSJobSynchronizer", "corrupted."));
                return false;
            case CBlobConverter::eSourceFileNotExists:
                QV_LOG_CRITICAL << "blob doesn't exists in archive -> reload" << globalVersionID;
                removeTemporary(temporary);
                delay = false;
                dataBase()->unsetArchived(spaceID, globalVersionID.toLatin1());
                startReDownloadBlob(spaceID, globalFileID, name);
                return false;
            default:
                QV_LOG_CRITICAL << "convert blob error:" << int(error);
                return fail(true);
            }
        }

        // The blob format cannot tell a blob cut at a block boundary from a whole one: the content
        // must be the version's before it goes anywhere near the folder.
        const qint64 writtenSize = QFileInfo(temporary).size();
        const bool fingerprintKnown = !recordedFingerprint.isEmpty();
        if (!fingerprintKnown)
            QV_LOG_WARNING << "no fingerprint recorded for version, checking its size only" << globalVersionID;
        if (writtenSize != recordedSize || (fingerprintKnown && fingerprints.second != recordedFingerprint)) {
            QV_LOG_CRITICAL << "content of blob does not match its version -> reload" << globalVersionID
                            << "size:" << writtenSize << "recorded:" << recordedSize;
            removeTemporary(temporary);
            delay = false;
            // The damaged blob leaves its name so that the next download finds its place free.
            if (QFileInfo::exists(blob)) {
                const QString corrupted = blob + QStringLiteral("_corrupted");
                QFile::remove(corrupted);
                QFile::rename(blob, corrupted);
            }
            dataBase()->unsetArchived(spaceID, globalVersionID.toLatin1());
            startReDownloadBlob(spaceID, globalFileID, name);
            return false;
        }

        if (!insideSpace())
            return fail(false);
        if (!fileSystem()->setTimeStamps(temporary, fileCreated, versionCreated, versionCreated, false)) {
            QV_LOG_CRITICAL << "failed to set timestamps" << globalVersionID;
            return fail(true);
        }

        // Checked again right before the swap: the user may have saved the file meanwhile.
        if (!insideSpace())
            return fail(false);
        if (localFileChanged(absoluteFile, inFSCreated, inFSSize, fat))
            return keepLocalChange();
        if (!QDir().mkpath(xchgOut)) {
            QV_LOG_CRITICAL << "failed to create exchange folder" << xchgOut;
            return fail(true);
        }
        if (!fileSystem()->safeExchangeFile(
                xchgIn, xchgOut, absoluteFolder, globalVersionID, name, fileCreated, versionCreated)) {
            QV_LOG_CRITICAL << "failed to exchange file" << absoluteFile;
            return fail(true);
        }

        if (!safe)
            return true;

        if (!dataBase()->setCurrentVersionInFS(spaceID, globalFileID.toLatin1(), globalVersionID.toLatin1())) {
            QV_LOG_CRITICAL << "failed to update current version in fs entry for file" << globalFileID;
            delay = true;
            return false;
        }
        unsigned long long fsID = 0;
        if (!fileSystem()->getFSID(absoluteFile, fsID)) {
            QV_LOG_CRITICAL << "failed to get FSID for file" << globalFileID;
            delay = true;
            return false;
        }
        if (!dataBase()->setFSID(spaceID, globalFileID.toLatin1(), quint64(fsID))) {
            QV_LOG_CRITICAL << "failed to update FSID for file" << globalFileID;
            delay = true;
            return false;
        }
        return true;
    } catch (Exceptions::FileSystemException *e) {
        if (e)
            QV_LOG_CRITICAL << e->what();
        else
            QV_LOG_CRITICAL << "catched FileSystemException (null pointer)";
        delete e;
        error = CBlobConverter::eCopyFailed;
        return fail(true);
    }
}
