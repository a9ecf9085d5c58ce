#include "CFileVersionControler.h"

#include "CArchiveManager.h"
#include "QV2DataModules/CExternalSpaceController.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "core/CWatchDogSpaceLocker.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CFileEntry.h"
#include "fsapi/CFSLock.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include <memory>

namespace {

// Releases the target folder's platform lock however the restore ends.
struct SRestoreFolderLockRelease
{
    CFSLock &lock;
    ~SRestoreFolderLockRelease()
    {
        const bool released = lock.releaseLock();
        QV_LOG_DEBUG << "releaseLock :" << (released ? "true" : "false");
    }
};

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

QString CFileVersionControler::placeRestoredCopy(const QString &temporary, const QString &folder, const QString &name)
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
                if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0)
                    return target;
                QV_LOG_CRITICAL << "failed to replace the earlier copy" << target;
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
        if ((errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) && ::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return target;
        }
        if (errno == EEXIST)
            continue;
        QV_LOG_CRITICAL << "failed to place the restored copy at" << target << ":"
                        << QString::fromLocal8Bit(strerror(errno));
        return QString();
    }
    QV_LOG_CRITICAL << "no free name for the restored copy" << folder + name;
    return QString();
}

bool CFileVersionControler::sameFileContent(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    const qint64 cChunk = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray x = a.read(cChunk);
        if (x.isEmpty() || x != b.read(cChunk))
            return false;
    }
    return b.atEnd();
}

QString CFileVersionControler::versionedFileName(const QString &name, int versionNumber)
{
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    return base + QLatin1Char('[') + QString::number(qAbs(qint64(versionNumber))) + QStringLiteral("].")
        + suffix;
}

bool CFileVersionControler::restoreFileVersionFromArchive(quint32 spaceID, quint32 versionID, quint32 fileID,
    const QString &globalSpaceID, QString &restoredPath, const QString &targetFolder, const QString &fileName,
    bool setReadOnly, bool versionedName)
{
    if (!m_DataBase)
        return false;
    // The restore catches its own errors and answers false after them.
    auto restore = [&]() -> bool {
        CDBVersionEntry version;
        if (!m_DataBase->getVersionEntryByLocalID(spaceID, versionID, version)) {
            QV_LOG_CRITICAL << "no version" << versionID << "in space" << spaceID;
            return false;
        }
        QString name = fileName;
        std::unique_ptr<CFileEntry> file(m_DataBase->getFileByID(spaceID, fileID));
        if (name.isEmpty() && file)
            name = file->getName();
        // The name came from another member: it names one file in our folder, nothing else.
        if (!CSpacePathGuard::isSafeName(name)) {
            QV_LOG_CRITICAL << "refused to restore under an unsafe name, version" << versionID;
            return false;
        }
        const QString globalVersionID = QString::fromLatin1(version.getGlobalID());
        const QString blobFolder = CArchiveManager::getPathToFileInArchive(globalSpaceID, globalVersionID, true, false);
        if (blobFolder.isEmpty())
            return false;
        const QString blob = blobFolder + globalVersionID;

        QString folder = targetFolder.isEmpty() ? CArchiveManager::getLocalRestoredVersionsFolder(true, true)
                                                : targetFolder;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        // Inside a space folder, the scanner or the synchroniser could delete or move the folder
        // while the copy is written into it: the space's lock keeps them out until the copy is
        // in place (taken before the folder is made, released last).
        std::unique_ptr<CWatchDogSpaceLocker> spaceLock;
        if (const quint32 holder = spaceHoldingFolder(folder, spaceID)) {
            bool locked = false;
            spaceLock = std::make_unique<CWatchDogSpaceLocker>(
                IStatusInfoProducer::moduleToInt(CModuleTypes::eArchiveManager), holder, false, &locked);
            if (!locked) {
                QV_LOG_CRITICAL << "can't lock path for delete accecss" << folder << "space" << holder;
                return false;
            }
        }
        if (!QDir().mkpath(folder)) {
            QV_LOG_CRITICAL << "failed to create path" << folder;
            return false;
        }
        const std::unique_ptr<CFSLock> lock = m_FolderLockFactory
            ? std::make_unique<CFSLock>(folder, m_FolderLockFactory())
            : std::make_unique<CFSLock>(folder);
        if (!lock->lockDelete()) {
            QV_LOG_CRITICAL << "can't lock path for delete accecss" << folder;
            return false;
        }
        const SRestoreFolderLockRelease release {*lock};

        QByteArray spaceKey;
        if (!CExternalSpaceController::instance()->getSpaceKeyForSpace(spaceID, spaceKey)) {
            QV_LOG_CRITICAL << "failed to restore file:" << globalVersionID << "(no space key)";
            return false;
        }
        const QString finalName = versionedName ? versionedFileName(name, version.getVersionNo()) : name;
        // Decrypted beside the target and renamed: a failed restore leaves no half file and
        // never touches an earlier copy. Unique per restore, so two restores never share it.
        const QString temporary = folder + QStringLiteral(".restore-") + globalVersionID + QLatin1Char('-')
            + QUuid::createUuid().toString(QUuid::Id128);
        // Decryption needs only the key; the block sizes are those the archiver writes with.
        CBlobConverter converter(4194304, CCompressionSettings(5242880, 1, QString()),
            CEncryptionSettings(CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
            CHasher::eMD5);
        if (!converter.blobToFile(blob, temporary, spaceKey, version.isCompressed(), true)) {
            QV_LOG_CRITICAL << "failed to restore file:" << globalVersionID;
            QFile::remove(temporary);
            return false;
        }
        QFile copy(temporary);
        const QDateTime created = version.getCreated();
        if (created.isValid() && !copy.setFileTime(created, QFileDevice::FileModificationTime))
            QV_LOG_WARNING << "failed to set timestamps for file:" << temporary;
        if (setReadOnly
            && !copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
            QV_LOG_WARNING << "failed to set file readonly:" << temporary;
        const QString target = placeRestoredCopy(temporary, folder, finalName);
        if (target.isEmpty()) {
            QV_LOG_CRITICAL << "failed to rename the restored copy to" << folder + finalName;
            QFile::remove(temporary);
            return false;
        }
        restoredPath = target;
        return true;
    };
    bool restored = false;
    qvExceptionGuard(__FUNCTION__, "restoreFileVersionFromArchive", " Unkown exception.",
        [&] { restored = restore(); });
    return restored;
}
