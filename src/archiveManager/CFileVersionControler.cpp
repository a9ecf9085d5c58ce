#include "CFileVersionControler.h"

#include "CArchiveManager.h"
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "QV2Interfaces/ISpaceScanRequest.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CFileEntry.h"
#include "dbapi/SyncVersionOnDisk.h"
#include "fsapi/CFSLock.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// The name under which a copy is written before it is put in place.
const char *const cRestoreTemporaryPrefix = ".restore-";

// Whether the file at target is exactly the version the database records in the folder for the
// file, and the stamp it had when that was proven. A file without such a record, or whose size,
// time or content differ, holds a change of the user's that no restore may overwrite.
bool holdsRecordedVersion(CDBSpaceModelAPI *dataBase, quint32 spaceID, quint32 fileID, const QString &target,
    SyncVersionOnDisk::SFileStamp &proven)
{
    using namespace SyncVersionOnDisk;
    unsigned int versionID = 0;
    qint64 size = -1;
    QDateTime created;
    QByteArray creatorID;
    QByteArray globalID;
    QByteArray fingerprint;
    if (!dataBase->getCurrentVersionInFSInfo(
            spaceID, fileID, versionID, size, created, creatorID, globalID, fingerprint))
        return false;
    const SFileStamp before = stampOf(target);
    // The folder's file system is not known here: times are compared exactly, so a doubtful
    // file on a coarse volume is kept rather than replaced.
    if (!before.regular || !isUnchangedOnDisk(target, size, created, fingerprint, false))
        return false;
    proven = stampOf(target);
    return sameWrittenState(before, proven) && before.changedNs == proven.changedNs;
}

// Renames without ever replacing what stands at `to`; errno tells why not.
bool renameNoReplace(const QString &from, const QString &to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
               QFile::encodeName(to).constData(), RENAME_NOREPLACE)
        == 0;
}

} // namespace

quint32 CFileVersionControler::spaceHoldingFolder(const QString &folder, quint32 preferred)
{
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    if (folder.isEmpty() || !spaces)
        return 0;
    QList<unsigned int> ids = spaces->getAllSpaceIDs();
    if (ids.removeAll(preferred) > 0)
        ids.prepend(preferred);
    for (unsigned int id : ids) {
        QString root;
        if (!spaces->getSpacePathForSpace(id, root) || root.isEmpty())
            continue;
        if (CSpacePathGuard::liesUnder(folder, root))
            return id;
    }
    return 0;
}

CFileVersionControler::CFileVersionControler(CDBSpaceModelAPI *dataBase, QObject *parent)
    : QObject(parent)
    , m_DataBase(dataBase)
{
}

QString CFileVersionControler::distinctFileName(const QString &name, int number)
{
    if (number <= 1)
        return name;
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString mark = QStringLiteral(" (%1)").arg(number);
    return dot < 0 ? name + mark : name.left(dot) + mark + name.mid(dot);
}

QString CFileVersionControler::placeRestoredCopy(
    const QString &temporary, const QString &folder, const QString &name)
{
    const int cMaxNames = 1000;
    for (int number = 1; number <= cMaxNames; ++number) {
        const QString target = folder + distinctFileName(name, number);
        const QFileInfo existing(target);
        if (existing.exists() || existing.isSymLink()) {
            // An earlier restore of the same content under this name is that copy again; anything
            // else there (another version, the user's own file, a link) stays as it is.
            if (!existing.isSymLink() && existing.isFile() && sameFileContent(temporary, target)) {
                QFile old(target);
                old.setPermissions(old.permissions() | QFileDevice::WriteOwner);
                if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData())
                    == 0)
                    return target;
                QV_LOG_WARNING << "failed to replace the earlier copy" << target;
                return QString();
            }
            continue;
        }
        // Never over a file that appeared meanwhile.
        const QByteArray from = QFile::encodeName(temporary);
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return target;
        // A file system without the flag (FUSE volumes): a hard link never replaces either.
        if ((errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
            && ::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return target;
        }
        if (errno == EEXIST)
            continue;
        QV_LOG_WARNING << "failed to place the restored copy at" << target << ":"
                       << QString::fromLocal8Bit(strerror(errno));
        return QString();
    }
    QV_LOG_WARNING << "no free name for the restored copy" << folder + name;
    return QString();
}

bool CFileVersionControler::sameFileContent(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
        || !b.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // Read into buffers of our own: no allocation per block, no copy through Qt's buffer.
    const qint64 cChunk = 4 << 20;
    std::vector<char> x(static_cast<size_t>(cChunk));
    std::vector<char> y(static_cast<size_t>(cChunk));
    for (;;) {
        const qint64 n = a.read(x.data(), cChunk);
        if (n < 0)
            return false;
        qint64 m = 0;
        while (m < n) {
            const qint64 r = b.read(y.data() + m, n - m);
            if (r <= 0)
                return false;
            m += r;
        }
        if (n == 0)
            return b.read(y.data(), 1) == 0;
        if (std::memcmp(x.data(), y.data(), size_t(n)) != 0)
            return false;
    }
}

QString CFileVersionControler::versionedFileName(const QString &name, int versionNumber)
{
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    return base + QLatin1Char('[') + QString::number(qAbs(qint64(versionNumber))) + QStringLiteral("].")
        + suffix;
}

struct CFileVersionControler::SVersionToRestore
{
    QString globalVersionID;
    QString blob;
    QString finalName;
    QDateTime created;
    bool compressed = false;
};

struct CFileVersionControler::SRestoreTarget
{
    QString folder;
    std::unique_ptr<CWatchDogSpaceLocker> spaceLock;
    std::unique_ptr<CFSLock> lock;
    // Set once the delete lock was granted: released then, whatever the platform's answer.
    bool locked = false;

    ~SRestoreTarget()
    {
        if (lock && locked) {
            const bool released = lock->releaseLock();
            QV_LOG_DEBUG << "releaseLock :" << (released ? "true" : "false");
        }
    }
};

bool CFileVersionControler::isRestoreTemporaryName(const QString &name)
{
    return name.startsWith(QLatin1String(cRestoreTemporaryPrefix));
}

bool CFileVersionControler::readVersionToRestore(quint32 spaceID, quint32 versionID, quint32 fileID,
    const QString &globalSpaceID, const QString &fileName, bool versionedName, SVersionToRestore &out)
{
    CDBVersionEntry version;
    if (!m_DataBase->getVersionEntryByLocalID(spaceID, versionID, version)) {
        QV_LOG_CRITICAL << "no version" << versionID << "in space" << spaceID;
        return false;
    }
    QString name = fileName;
    if (name.isEmpty()) {
        std::unique_ptr<CFileEntry> file(m_DataBase->getFileByID(spaceID, fileID));
        if (file)
            name = file->getName();
    }
    // The name came from another member: it names one file in our folder, nothing else.
    if (!CSpacePathGuard::isSafeName(name)) {
        QV_LOG_WARNING << "refused to restore under an unsafe name, version" << versionID;
        return false;
    }
    out.globalVersionID = QString::fromLatin1(version.getGlobalID());
    const QString blobFolder
        = CArchiveManager::getPathToFileInArchive(globalSpaceID, out.globalVersionID, true, false);
    if (blobFolder.isEmpty())
        return false;
    out.blob = blobFolder + out.globalVersionID;
    out.finalName = versionedName ? versionedFileName(name, version.getVersionNo()) : name;
    out.created = version.getCreated();
    out.compressed = version.isCompressed();
    return true;
}

bool CFileVersionControler::openRestoreTarget(
    quint32 spaceID, const QString &targetFolder, SRestoreTarget &target)
{
    QString folder
        = targetFolder.isEmpty() ? CArchiveManager::getLocalRestoredVersionsFolder(true, true) : targetFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    target.folder = folder;
    // Inside a space folder, the scanner or the synchroniser could delete or move the folder
    // while the copy is written into it: the space's lock keeps them out until the copy is
    // in place (taken before the folder is made, released last).
    if (const quint32 holder = spaceHoldingFolder(folder, spaceID)) {
        bool locked = false;
        target.spaceLock = std::make_unique<CWatchDogSpaceLocker>(
            IStatusInfoProducer::moduleToInt(CModuleTypes::eArchiveManager), holder, false, &locked);
        if (!locked) {
            QV_LOG_WARNING << "can't lock path for delete accecss" << folder << "space" << holder;
            return false;
        }
    }
    if (!QDir().mkpath(folder)) {
        QV_LOG_WARNING << "failed to create path" << folder;
        return false;
    }
    target.lock = m_FolderLockFactory ? std::make_unique<CFSLock>(folder, m_FolderLockFactory())
                                      : std::make_unique<CFSLock>(folder);
    if (!target.lock->lockDelete()) {
        QV_LOG_WARNING << "can't lock path for delete accecss" << folder;
        return false;
    }
    target.locked = true;
    return true;
}

bool CFileVersionControler::restoreInto(const SRestoreTarget &target, quint32 spaceID,
    const SVersionToRestore &version, bool setReadOnly, QString &restoredPath)
{
    QByteArray spaceKey;
    if (!CExternalSpaceController::instance()->getSpaceKeyForSpace(spaceID, spaceKey)) {
        QV_LOG_CRITICAL << "failed to restore file:" << version.globalVersionID << "(no space key)";
        return false;
    }
    const QString &folder = target.folder;
    // Decrypted beside the target and renamed: a failed restore leaves no half file and
    // never touches an earlier copy. Unique per restore, so two restores never share it.
    const QString temporary = folder + QLatin1String(cRestoreTemporaryPrefix) + version.globalVersionID
        + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128);
    // Decryption needs only the key; the block sizes are those the archiver writes with.
    CBlobConverter converter(4194304, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    if (!converter.blobToFile(version.blob, temporary, spaceKey, version.compressed, true)) {
        QV_LOG_CRITICAL << "failed to restore file:" << version.globalVersionID;
        QFile::remove(temporary);
        return false;
    }
    QFile copy(temporary);
    // The times are set through an open file, before the copy may become read-only.
    if (version.created.isValid()
        && !(copy.open(QIODevice::ReadWrite)
            && copy.setFileTime(version.created, QFileDevice::FileModificationTime)
            && copy.setFileTime(version.created, QFileDevice::FileAccessTime)))
        QV_LOG_WARNING << "failed to set timestamps for file:" << temporary;
    copy.close();
    if (setReadOnly
        && !copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
        QV_LOG_WARNING << "failed to set file readonly:" << temporary;
    const QString placed = placeRestoredCopy(temporary, folder, version.finalName);
    if (placed.isEmpty()) {
        QV_LOG_WARNING << "failed to rename the restored copy to" << folder + version.finalName;
        QFile::remove(temporary);
        return false;
    }
    restoredPath = placed;
    return true;
}

bool CFileVersionControler::restoreFileVersionFromArchive(quint32 spaceID, quint32 versionID, quint32 fileID,
    const QString &globalSpaceID, QString &restoredPath, const QString &targetFolder, const QString &fileName,
    bool setReadOnly, bool versionedName)
{
    if (!m_DataBase)
        return false;
    bool restored = false;
    qvExceptionGuard(__FUNCTION__, "restoreFileVersionFromArchive", " Unkown exception.", [&] {
        SVersionToRestore version;
        if (!readVersionToRestore(
                spaceID, versionID, fileID, globalSpaceID, fileName, versionedName, version))
            return;
        SRestoreTarget target;
        if (!openRestoreTarget(spaceID, targetFolder, target))
            return;
        restored = restoreInto(target, spaceID, version, setReadOnly, restoredPath);
    });
    return restored;
}

bool CFileVersionControler::restoreFileVersionsFromArchive(quint32 spaceID, QList<unsigned int> versionIDs,
    quint32 fileID, const QString &globalSpaceID, QList<QString> &restoredPathsAndNames,
    const QString &targetFolder, const QString &fileName, bool setReadOnly)
{
    if (!restoredPathsAndNames.isEmpty()) {
        qvPrintAssert("restoredPathsAndNames.isEmpty()", __FILE__, __LINE__);
        return false;
    }
    if (!m_DataBase)
        return false;
    bool restored = false;
    qvExceptionGuard(__FUNCTION__, "restoreFileVersionsFromArchive", " Unkown exception.", [&] {
        if (versionIDs.isEmpty())
            return;
        // One target, held for the whole list; every copy carries its version number, so the
        // versions of one file never take each other's names.
        SRestoreTarget target;
        if (!openRestoreTarget(spaceID, targetFolder, target))
            return;
        for (unsigned int versionID : qAsConst(versionIDs)) {
            SVersionToRestore version;
            QString path;
            if (!readVersionToRestore(spaceID, versionID, fileID, globalSpaceID, fileName, true, version)
                || !restoreInto(target, spaceID, version, setReadOnly, path)) {
                // What was restored before stays, with its path in the list.
                restored = false;
                return;
            }
            restoredPathsAndNames.append(path);
        }
        restored = true;
    });
    return restored;
}

namespace {
// Local data comes first: what the user changed at a place a restore meant to write, and what a
// restore put there, is recorded at once by a scan of the space, the supervisor's usual road,
// not left until the next periodic one.
void askForScan(quint32 spaceID)
{
    if (ISpaceScanRequest *scans = ISpaceScanRequest::current())
        scans->requestSpaceScan(spaceID);
}
} // namespace

bool CFileVersionControler::archiveFileVersion(
    quint32 spaceID, quint32 fileID, const QString &pathAndName, bool updateTimeStamps)
{
    if (!m_DataBase)
        return false;
    bool copied = false;
    qvExceptionGuard(__FUNCTION__, "archiveFileVersion", " Unkown exception.", [&] {
        QString root;
        CExternalSpaceController *spaces = CExternalSpaceController::instance();
        if (!spaces || !spaces->getSpacePathForSpace(spaceID, root) || root.isEmpty()) {
            QV_LOG_CRITICAL << "no folder for space" << spaceID;
            return;
        }
        const QFileInfo source(pathAndName);
        if (!source.isFile()) {
            QV_LOG_WARNING << "file does not exist:" << pathAndName;
            return;
        }
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        // An unavailable space is never written into: its folder may be an empty mount point.
        if (!CSpacePathGuard::isSpaceAvailable(root)) {
            QV_LOG_WARNING << "space folder not available:" << root;
            return;
        }
        std::unique_ptr<CFileEntry> file(m_DataBase->getFileByID(spaceID, fileID));
        if (!file) {
            QV_LOG_CRITICAL << "no file" << fileID << "in space" << spaceID;
            return;
        }
        // Folder and name came from other members: the copy goes to that file's place inside the
        // space and nowhere else, and never through a link.
        const QString relative = file->getPath();
        const QString name = file->getName();
        if (!CSpacePathGuard::isSafeName(name) || !CSpacePathGuard::isSafeRelativePath(relative)
            || !CSpacePathGuard::isInsideSpace(root, relative, name)) {
            QV_LOG_WARNING << "refused to copy into an unsafe place of space" << spaceID << "file" << fileID;
            return;
        }
        QString folder = CPathOperations::makeAbsolutePath(root, relative, false);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        const QString target = folder + name;
        // Parent folders are not made: a folder that is gone was removed by the user.
        if (!QFileInfo(folder).isDir()) {
            QV_LOG_WARNING << "failed to copy file back in space:" << target;
            return;
        }
        const QFileInfo existing(target);
        if (existing.isSymLink() || (existing.exists() && !existing.isFile())) {
            QV_LOG_WARNING << "failed to copy file back in space:" << target << "(not a plain file)";
            return;
        }
        bool locked = false;
        const CWatchDogSpaceLocker spaceLock(
            IStatusInfoProducer::moduleToInt(CModuleTypes::eArchiveManager), spaceID, false, &locked);
        if (!locked) {
            QV_LOG_WARNING << "can't lock path for delete accecss" << folder << "space" << spaceID;
            return;
        }
        SRestoreTarget held;
        held.folder = folder;
        held.lock = m_FolderLockFactory ? std::make_unique<CFSLock>(folder, m_FolderLockFactory())
                                        : std::make_unique<CFSLock>(folder);
        if (!held.lock->lockDelete()) {
            QV_LOG_WARNING << "can't lock path for delete accecss" << folder;
            return;
        }
        held.locked = true;
        // Looked at again under the locks: only the user can change the place now. What stands
        // there is replaced only when it is the recorded version; a change of the user's stays as
        // it is, for the watcher and the scanner to record, and the restore fails.
        const SyncVersionOnDisk::SFileStamp found = SyncVersionOnDisk::stampOf(target);
        SyncVersionOnDisk::SFileStamp proven;
        if (found.exists && !found.regular) {
            QV_LOG_WARNING << "failed to copy file back in space:" << target << "(not a plain file)";
            return;
        }
        if (found.exists && !holdsRecordedVersion(m_DataBase, spaceID, fileID, target, proven)) {
            QV_LOG_WARNING
                << "refused to copy file back in space: the file there is not the recorded version,"
                << "kept as it is until a scan records it:" << target;
            askForScan(spaceID);
            return;
        }
        // Copied beside the file and renamed over it: the file is the old or the new content,
        // never half of one.
        const QString temporary
            = folder + QLatin1String(cRestoreTemporaryPrefix) + QUuid::createUuid().toString(QUuid::Id128);
        if (!QFile::copy(pathAndName, temporary) || !sameFileContent(pathAndName, temporary)) {
            QV_LOG_WARNING << "failed to copy file back in space:" << target;
            QFile::remove(temporary);
            return;
        }
        QFile copy(temporary);
        copy.setPermissions(copy.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        // The user may have written the place while the copy was made: a file that came since is
        // never replaced, one proven before only while it is untouched.
        bool inPlace = false;
        if (!found.exists) {
            inPlace = renameNoReplace(temporary, target);
        } else {
            const SyncVersionOnDisk::SFileStamp now = SyncVersionOnDisk::stampOf(target);
            if (!SyncVersionOnDisk::sameWrittenState(proven, now) || proven.changedNs != now.changedNs) {
                QV_LOG_WARNING
                    << "refused to copy file back in space: the file there changed meanwhile, kept:"
                    << target;
                QFile::remove(temporary);
                askForScan(spaceID);
                return;
            }
            inPlace
                = ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData())
                == 0;
        }
        if (!inPlace) {
            QV_LOG_WARNING << "failed to copy file back in space:" << target << ":"
                           << QString::fromLocal8Bit(strerror(errno));
            QFile::remove(temporary);
            return;
        }
        copied = true;
        askForScan(spaceID);
        if (updateTimeStamps) {
            QFile placed(target);
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // Linux cannot set a creation time: access and modification times only.
            const bool stamped = placed.open(QIODevice::ReadWrite)
                && placed.setFileTime(now, QFileDevice::FileModificationTime)
                && placed.setFileTime(now, QFileDevice::FileAccessTime);
            if (!stamped) {
                QV_LOG_WARNING << "failed to set timestamps for file:" << pathAndName;
                copied = false;
            }
        }
    });
    return copied;
}

bool CFileVersionControler::cleanUpLocalRestoredVersionsFolder(const QDateTime &now)
{
    bool cleaned = false;
    qvExceptionGuard(__FUNCTION__, "cleanUpLocalRestoredVersionsFolder", " Unkown exception.", [&] {
        const QString folder = CArchiveManager::getLocalRestoredVersionsFolder(true, true);
        const QFileInfo info(CPathOperations::withoutTrailingSeparators(folder));
        if (!info.isDir()) {
            QV_LOG_WARNING << "directory does not exist:" << folder;
            return;
        }
        // Emptying a link would empty whatever folder it leads to.
        if (info.isSymLink()) {
            QV_LOG_WARNING << "refusing to clean a linked folder:" << folder;
            return;
        }
        const QDateTime writesBefore = (now.isValid() ? now : QDateTime::currentDateTimeUtc())
                                           .addSecs(-CArchiveManager::C_LEFTOVER_GRACE_SECONDS);
        bool all = true;
        const QStringList names
            = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            const QString path = folder + name;
            const QFileInfo entry(path);
            // A restore writing now has its copy under a temporary name: left until it is stale.
            if (isRestoreTemporaryName(name) && entry.lastModified().toUTC() >= writesBefore)
                continue;
            const bool removed
                = entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
            if (!removed) {
                QV_LOG_WARNING << "failed to delete:" << path;
                all = false;
            }
        }
        cleaned = all;
    });
    return cleaned;
}

QString CFileVersionControler::getDefaultRestorePath() const
{
    QMutexLocker locker(&m_Mutex);
    return m_DefaultRestorePath;
}

void CFileVersionControler::setDefaultRestorePath(const QString &path)
{
    QMutexLocker locker(&m_Mutex);
    m_DefaultRestorePath = path;
}
