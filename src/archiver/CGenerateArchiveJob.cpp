/*
 * Builds one archive job per reported file or folder change and sends a copy of it out through the
 * newArchiveJob signal. Every slot takes the mutex first and holds it to the end, because the
 * lazily made database object and its name are shared state. Creations, new versions and moves
 * that come without an FS id get it from the disk by readFSID; a new version also needs the id the
 * file had before, which comes from the database. The flags are set on the job before emitJob,
 * since the receivers get a copy made there and the original is gone afterwards.
 */
#include "CGenerateArchiveJob.h"

#include "EventsAndMessages/CGuardedHandOver.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "jobs/CArchiveJob.h"
#include "misc/CPathOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

CGenerateArchiveJob::CGenerateArchiveJob()
    : QObject(nullptr)
    , m_DataBase(nullptr)
{
    // Qt can carry a signal's argument across threads in a queued connection only when its type is
    // registered, so this happens before anyone can connect.
    registerInterfacePayloadMetaTypes();
}

CGenerateArchiveJob::~CGenerateArchiveJob()
{
    delete m_DataBase;
    m_DataBase = nullptr;
}

QObject *CGenerateArchiveJob::getIArchiveJobProducer() const
{
    // The getter is const, but a receiver needs a plain QObject pointer to connect to, hence the
    // cast. The object returned is the generator itself and stays owned by it.
    return const_cast<CGenerateArchiveJob *>(this);
}

CModuleTypes::_ModuleType_ CGenerateArchiveJob::creator()
{
    return CModuleTypes::_ModuleType_(cCreator);
}

CDBFileSystemAPI *CGenerateArchiveJob::dataBase()
{
    // The connection name is asked for at the first look-up, in the thread that makes it, and not
    // in the constructor, which may run in another thread. The object is then kept until the name
    // changes or the generator ends.
    if (!m_DataBase)
        m_DataBase = new CDBFileSystemAPI(CDBFileSystemAPI::threadConnectionName(), m_DataBaseName);
    return m_DataBase;
}

void CGenerateArchiveJob::setDataBaseName(const QString &dataBaseName)
{
    // Waits for a running slot to finish, so the database object is not deleted in the middle of a
    // look-up. The mutex is not recursive: code that already holds it must not call this or a
    // slot.
    QMutexLocker locker(&m_Mutex);
    m_DataBaseName = dataBaseName;
    delete m_DataBase;
    m_DataBase = nullptr;
}

// Called with the mutex held. For space 0 the path is used as it stands; otherwise it is put below
// the space's root. A result of 0 means "unknown" and does not stop the job.
quint64 CGenerateArchiveJob::readFSID(quint32 spaceID, const QString &path, const QString &name)
{
    QString folder = path;
    if (spaceID != 0) {
        QString root;
        CSingleton<CExternalSpaceController>::instance()->getSpacePathForSpace(spaceID, root);
        // Without a root the path would be read below "/", and an unrelated item's id would
        // end up in the job.
        if (root.isEmpty()) {
            QV_LOG_WARNING << "no root folder for space" << spaceID << "; fsid not read for" << path << name;
            return 0;
        }
        folder = CPathOperations::makeAbsolutePath(root, path, false);
    }
    // Stays 0 unless getFSID fills it in. No separator is put between folder and name, so the
    // folder has to end in one: "/data/" and "a.txt" give "/data/a.txt", while "/data" would give
    // "/dataa.txt".
    unsigned long long fsID = 0;
    // A failure is logged by the platform layer; the job goes out without the id.
    m_FSOperations.getFSID(folder + name, fsID);
    return quint64(fsID);
}

void CGenerateArchiveJob::onFileCreated(quint32 spaceID, const QString &path, const QString &name,
    const QDateTime &created, bool force, bool isScanAfterFailure, quint64 fsID)
{
    QMutexLocker locker(&m_Mutex);
    // An id passed by the caller is taken as it is; only 0 leads to a look at the disk.
    if (fsID == 0)
        fsID = readFSID(spaceID, path, name);
    CArchiveJob *job = CArchiveJob::mkCreateFileJob(spaceID, fsID, creator(), path, name, created, -1);
    job->m_IsScanAfterFailure = isScanAfterFailure;
    job->m_Force = force;
    emitJob(job);
}

void CGenerateArchiveJob::onFileVersionCreated(quint32 spaceID, const QString &path, const QString &name,
    const QDateTime &created, bool force, bool isScanAfterFailure, quint64 fsID, quint64 newFsID)
{
    QMutexLocker locker(&m_Mutex);
    // The file on the disk is already the new version, so its inode is the new id. The previous id
    // can no longer be read there and is looked up in the database below.
    if (newFsID == 0)
        newFsID = readFSID(spaceID, path, name);
    if (fsID == 0) {
        // A database error must not lose the job: an exception ends only this look-up, fsID stays
        // 0, and the job is still built and sent. A file the database doesn't know is handled
        // alike, with a log entry.
        qvExceptionGuard(__FUNCTION__, "Failed fileExistsEx!", "Unkown exception.", [&] {
            QString storedName;
            quint64 storedFSID = 0;
            unsigned int fileID = 0;
            unsigned int versionID = 0;
            if (dataBase()->fileExistsEx(
                    spaceID, path, name, storedName, storedFSID, fileID, versionID, false))
                fsID = storedFSID;
            else
                QV_LOG_CRITICAL << "fileExistsEx failed with" << spaceID << path << name;
        });
    }
    CArchiveJob *job
        = CArchiveJob::mkCreateFileVersionJob(spaceID, fsID, creator(), path, name, newFsID, -1, created);
    job->m_IsScanAfterFailure = isScanAfterFailure;
    job->m_Force = force;
    emitJob(job);
}

void CGenerateArchiveJob::onFileDeleted(quint32 spaceID, const QString &path, const QString &name,
    const QDateTime &deleted, bool isScanAfterFailure)
{
    QMutexLocker locker(&m_Mutex);
    // The id goes out as 0 without a look-up, because a deleted item has no inode left to read at
    // its path.
    CArchiveJob *job = CArchiveJob::mkDeleteFileJob(spaceID, 0, creator(), path, name, deleted);
    job->m_IsScanAfterFailure = isScanAfterFailure;
    emitJob(job);
}

void CGenerateArchiveJob::onDirectoryCreated(quint32 spaceID, const QString &path, const QString &name,
    const QDateTime &created, bool isScanAfterFailure, quint64 fsID)
{
    QMutexLocker locker(&m_Mutex);
    if (fsID == 0)
        fsID = readFSID(spaceID, path, name);
    CArchiveJob *job = CArchiveJob::mkCreateDirectoryJob(spaceID, fsID, creator(), path, name, created);
    job->m_IsScanAfterFailure = isScanAfterFailure;
    emitJob(job);
}

void CGenerateArchiveJob::onDirectoryMovedCreated(quint32 spaceID, const QString &path, const QString &name,
    const QDateTime &created, bool isScanAfterFailure, quint64 fsID)
{
    QMutexLocker locker(&m_Mutex);
    if (fsID == 0)
        fsID = readFSID(spaceID, path, name);
    CArchiveJob *job = CArchiveJob::mkCreateMovedDirectoryJob(spaceID, fsID, creator(), path, name, created);
    job->m_IsScanAfterFailure = isScanAfterFailure;
    emitJob(job);
}

void CGenerateArchiveJob::onDirectoryDeleted(quint32 spaceID, const QString &path, const QString &name,
    const QDateTime &deleted, bool isScanAfterFailure)
{
    QMutexLocker locker(&m_Mutex);
    CArchiveJob *job = CArchiveJob::mkDeleteDirectoryJob(spaceID, 0, creator(), path, name, deleted);
    job->m_IsScanAfterFailure = isScanAfterFailure;
    emitJob(job);
}

void CGenerateArchiveJob::onFileMovedAndOrRenamed(quint32 spaceID, const QString &oldPath,
    const QString &newPath, const QString &oldName, const QString &newName, bool isScanAfterFailure,
    quint64 fsID)
{
    QMutexLocker locker(&m_Mutex);
    // Null means that neither folder nor name changed, so there is nothing to archive and no job
    // to free.
    CArchiveJob *job = mkMoveJob(false, spaceID, oldPath, newPath, oldName, newName, fsID);
    if (!job)
        return;
    job->m_IsScanAfterFailure = isScanAfterFailure;
    emitJob(job);
}

void CGenerateArchiveJob::onDiretoryMovedAndOrRenamed(quint32 spaceID, const QString &oldPath,
    const QString &newPath, const QString &oldName, const QString &newName, bool isScanAfterFailure,
    quint64 fsID)
{
    QMutexLocker locker(&m_Mutex);
    CArchiveJob *job = mkMoveJob(true, spaceID, oldPath, newPath, oldName, newName, fsID);
    if (!job)
        return;
    job->m_IsScanAfterFailure = isScanAfterFailure;
    emitJob(job);
}

CArchiveJob *CGenerateArchiveJob::mkMoveJob(bool directory, quint32 spaceID, const QString &oldPath,
    const QString &newPath, const QString &oldName, const QString &newName, quint64 fsID)
{
    // The move has already happened, so the item is found under its new folder and name, not the
    // old ones.
    if (fsID == 0)
        fsID = readFSID(spaceID, newPath, newName);
    // Names on this platform differ when their bytes differ: a change of letter case alone is a
    // rename, and only the very same folder and name is no change.
    const bool samePath = oldPath == newPath;
    // The two comparisons pick the job: "/a/x" to "/a/X" is a rename, "/a/x" to "/b/x" a move, and
    // "/a/x" to "/b/y" a move with rename.
    const bool sameName = oldName == newName;
    if (samePath && sameName)
        return nullptr;
    if (samePath) {
        return directory
            ? CArchiveJob::mkRenameDirectoryJob(spaceID, fsID, creator(), oldPath, oldName, newName)
            : CArchiveJob::mkRenameFileJob(spaceID, fsID, creator(), oldPath, oldName, newName);
    }
    if (!sameName) {
        return directory ? CArchiveJob::mkMoveAndRenameDirectoryJob(
                   spaceID, fsID, creator(), oldPath, newPath, oldName, newName)
                         : CArchiveJob::mkMoveAndRenameFileJob(
                             spaceID, fsID, creator(), oldPath, newPath, oldName, newName);
    }
    return directory ? CArchiveJob::mkMoveDirectoryJob(spaceID, fsID, creator(), oldPath, newPath, oldName)
                     : CArchiveJob::mkMoveFileJob(spaceID, fsID, creator(), oldPath, newPath, oldName);
}

// Takes over the job, so a caller must not touch it afterwards. It runs under the slot's mutex,
// which a receiver called directly in the same thread would lock again if it called back into a
// slot.
void CGenerateArchiveJob::emitJob(CArchiveJob *job)
{
    // The receivers share the copy; with none it goes at once.
    CGuardedHandOver::emitCopy(this, &CGenerateArchiveJob::newArchiveJob, job);
    IGuardedEmit::deleteEvent(job);
}
