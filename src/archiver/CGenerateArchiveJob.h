#pragma once

#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/IArchiveJobProducer.h"
#include "fsapi/CFSOperations.h"
#include "threading/CSingleton.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>

class CArchiveJob;
class CDBFileSystemAPI;

// Turns a change that the program itself wants archived (the user asks to archive a locked file
// at once, say) into an archive job and hands a copy of it to the archiver, like a job found by a
// scan. Missing FS ids are read from the disk, the id a known file had from the database.
class CGenerateArchiveJob : public QObject, public IArchiveJobProducer, public CSingleton<CGenerateArchiveJob>
{
    Q_OBJECT
    friend class CSingleton<CGenerateArchiveJob>;

public:
    // Every job made here carries this creator; it names no module.
    static const int cCreator = 8192;

    ~CGenerateArchiveJob() override;

    QObject *getIArchiveJobProducer() const override;

    // The generator's own database object, made on the first call in the calling thread.
    CDBFileSystemAPI *dataBase();
    // The database the generator's object opens (empty: the configured one); an object already
    // made is let go, so that the next look-up opens the named database.
    void setDataBaseName(const QString &dataBaseName);

public slots:
    // Paths are space-relative folders when spaceID is not 0, else absolute folders; a time left
    // out is the time of the call in UTC.
    void onFileCreated(quint32 spaceID, const QString &path, const QString &name,
        const QDateTime &created = QDateTime::currentDateTimeUtc(), bool force = false,
        bool isScanAfterFailure = false, quint64 fsID = 0);
    void onFileVersionCreated(quint32 spaceID, const QString &path, const QString &name,
        const QDateTime &created = QDateTime::currentDateTimeUtc(), bool force = false,
        bool isScanAfterFailure = false, quint64 fsID = 0, quint64 newFsID = 0);
    void onFileDeleted(quint32 spaceID, const QString &path, const QString &name,
        const QDateTime &deleted = QDateTime::currentDateTimeUtc(), bool isScanAfterFailure = false);
    void onDirectoryCreated(quint32 spaceID, const QString &path, const QString &name,
        const QDateTime &created = QDateTime::currentDateTimeUtc(), bool isScanAfterFailure = false,
        quint64 fsID = 0);
    void onDirectoryMovedCreated(quint32 spaceID, const QString &path, const QString &name,
        const QDateTime &created = QDateTime::currentDateTimeUtc(), bool isScanAfterFailure = false,
        quint64 fsID = 0);
    void onDirectoryDeleted(quint32 spaceID, const QString &path, const QString &name,
        const QDateTime &deleted = QDateTime::currentDateTimeUtc(), bool isScanAfterFailure = false);
    void onFileMovedAndOrRenamed(quint32 spaceID, const QString &oldPath, const QString &newPath,
        const QString &oldName, const QString &newName, bool isScanAfterFailure = false, quint64 fsID = 0);
    void onDiretoryMovedAndOrRenamed(quint32 spaceID, const QString &oldPath, const QString &newPath,
        const QString &oldName, const QString &newName, bool isScanAfterFailure = false, quint64 fsID = 0);

signals:
    void newArchiveJob(CArchiveJob *job);

private:
    CGenerateArchiveJob();

    // The inode number of path + name on the disk, below the space's root when spaceID is not 0;
    // 0 when it cannot be read.
    quint64 readFSID(quint32 spaceID, const QString &path, const QString &name);
    // Moves and renames of files (directory false) and folders alike.
    CArchiveJob *mkMoveJob(bool directory, quint32 spaceID, const QString &oldPath, const QString &newPath,
        const QString &oldName, const QString &newName, quint64 fsID);
    // Sends a copy of the job to the archiver and lets go of the job.
    void emitJob(CArchiveJob *job);

    static CModuleTypes::_ModuleType_ creator();

    CDBFileSystemAPI *m_DataBase;
    QString m_DataBaseName;
    CFSOperations m_FSOperations;
    QMutex m_Mutex;
};
