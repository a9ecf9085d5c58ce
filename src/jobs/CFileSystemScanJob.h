#pragma once

#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A request to the scanner to bring one folder of one space into line with the database: compare
// it and produce archive jobs for every difference (Equalize), or read its whole content in as new
// folders and files (ReadIn). It is immutable from construction to release and travels between
// threads under the guarded hand-over: every holder releases its reference with
// IGuardedEmit::deleteEvent, and a receiver never changes the shared object.
class CFileSystemScanJob : public IGuardedEmit
{
public:
    // Only one strategy exists; every producer passes it.
    enum _ScanStrategy_ : qint32
    {
        DefaultStrategy = 1
    };

    enum _ScanType_ : qint32
    {
        // Compare the folder (for every Equalize job the space root) with the database.
        Equalize = 1,
        // Make a create job for every folder and file below the folder.
        ReadIn = 2
    };

    enum _JobCreatorType_ : qint32
    {
        PeriodicTimer = 0,
        Archiver = 1,
        DelayedArchiver = 2,
        Synchronizer = 3,
        ManualTrigger = 4,
        InitialTrigger = 5
    };

    CFileSystemScanJob(_ScanStrategy_ strategy, _ScanType_ scanType, _JobCreatorType_ creatorType,
        const QString &directory, const QString &rootPath, const QByteArray &globalID, quint32 spaceID,
        bool scanAfterFailure);
    ~CFileSystemScanJob() override;

    // A new job with the same members and a count of its own of 1.
    CFileSystemScanJob *copyEvent() override;

    // The same space, the same folder (exact, case-sensitive) and the same scan type; who made the
    // job and why play no part, so the scanner's queue drops a second request for the same scan.
    virtual bool operator==(const CFileSystemScanJob &other) const;
    bool operator!=(const CFileSystemScanJob &other) const { return !(*this == other); }

    _ScanStrategy_ getStrategy() const { return m_Strategy; }
    _ScanType_ getScanType() const { return m_ScanType; }
    _JobCreatorType_ getCreatorType() const { return m_CreatorType; }
    // Absolute path of the folder to scan; the space root for a whole-space scan.
    const QString &getDirectory() const { return m_Directory; }
    // Absolute path of the space root; the paths of the resulting archive jobs are relative to it.
    const QString &getRootPath() const { return m_RootPath; }
    // The space's global ID as the Latin-1 bytes of its text.
    const QByteArray &getGlobalID() const { return m_GlobalID; }
    quint32 getSpaceID() const { return m_SpaceID; }
    // The job follows a failed operation on the disk: archive jobs of this scan carry the mark, so
    // that a second failure does not ask for yet another scan.
    bool isScanAfterFailure() const { return m_ScanAfterFailure; }

    // Texts used in the worker's log lines: "Equalize"/"ReadIn", "PeriodicTimer" ... "InitialTrigger";
    // "unknown" for any other value.
    static QString scanTypeName(int scanType);
    static QString creatorTypeName(int creatorType);

    // Number of live scan jobs (diagnostics and leak checks in tests).
    static int getCount();

protected:
    CFileSystemScanJob(const CFileSystemScanJob &other);

private:
    CFileSystemScanJob &operator=(const CFileSystemScanJob &) = delete;

    _ScanStrategy_ m_Strategy;
    _ScanType_ m_ScanType;
    _JobCreatorType_ m_CreatorType;
    QString m_Directory;
    QString m_RootPath;
    QByteArray m_GlobalID;
    quint32 m_SpaceID;
    bool m_ScanAfterFailure;

    static QAtomicInt s_Count;
};
