#pragma once

#include "QV2Interfaces/IArchiveJobProducer.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CQVFileInfo.h"
#include "misc/CPath.h"
#include "scanner/CPathChanges.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class CArchiveJob;
class CBlobConverter;
class CDigestPrefetch;
class CHasher;
class CDBFileSystemAPI;
class CFSFilter;
class CFSOperations;
class CFileSystemScanJob;
class CScanner;

// The scanner's worker. In its one-shot thread it takes scan jobs from the scanner's queue one at
// a time, holds the space's lock for the scanner while it works on one, and turns it into archive
// jobs: a ReadIn job makes a create job for every folder and file below its folder; an Equalize
// job compares the whole space folder with the database (the folder pass, then the file pass) and
// hands every difference to the archiver in a fixed order. The database rows of an Equalize job
// are read on a short-lived helper thread over a second connection while the worker walks the
// folder; with digests on, the file pass's small files are read and digested ahead of it on a
// few threads (CDigestPrefetch); the walk, its hook, the passes' decisions and everything else
// stay on the worker's thread.
//
// A scan changes nothing in the space folder or in the database. A scan that cannot see the whole
// space (root unavailable, a folder that cannot be listed, an entry that cannot be described) or
// that is told to stop emits nothing at all: an unseen folder must never read as deleted files.
class CScanJobWorker : public QObject, public IArchiveJobProducer
{
    Q_OBJECT

public:
    // The data of one Equalize scan, built by equalize() and handed to the passes. The record lists
    // are sorted by CQVFileInfo::fsIDNamePathSortLessThan; the passes consume them. The fifteen job
    // lists belong to this object until the jobs are emitted; the destructor releases what is left.
    struct SScanData
    {
        SScanData() = default;
        ~SScanData();
        SScanData(const SScanData &) = delete;
        SScanData &operator=(const SScanData &) = delete;

        // Releases every job still in the fifteen lists and empties them.
        void releaseJobs();
        // Number of jobs in the fifteen lists.
        int jobCount() const;

        // Absolute path of the space root (the passes may correct it when the root has moved).
        QString spacePath;
        // The folder to compare: for every Equalize job the space root.
        QString scanDirectory;
        QByteArray globalSpaceID;
        QByteArray spaceKey;
        // The space's volume is a FAT volume: modification times within 2 s count as equal.
        bool isFAT = false;

        QList<CQVFileInfo> fsDirs;
        QList<CQVFileInfo> fsFiles;
        QList<CQVFileInfo> dbDirs;
        QList<CQVFileInfo> dbFiles;

        QSet<CPathChanges> changedPaths;
        QSet<CPath> deletedPaths;
        // Every item's full path ("/a/b.txt"), in lower case, as the disk and the rows hold them
        // when the scan ran: a temporary name of the folder jobs avoids them all.
        QSet<QString> takenPlaces;

        QList<CArchiveJob *> dirsCreated;
        QList<CArchiveJob *> dirsDeleted;
        QList<CArchiveJob *> dirsRenamed;
        QList<CArchiveJob *> dirsMoved;
        QList<CArchiveJob *> dirsMovedAndRenamed;
        // The three lists above once settled (settleFolderChanges): one order that the archiver can
        // follow job by job.
        QList<CArchiveJob *> dirsMovedOrRenamed;
        QList<CArchiveJob *> replacedDirs;

        QList<CArchiveJob *> filesCreated;
        QList<CArchiveJob *> filesModified;
        QList<CArchiveJob *> filesDeleted;
        QList<CArchiveJob *> filesRenamed;
        QList<CArchiveJob *> filesMoved;
        QList<CArchiveJob *> filesMovedAndRenamed;
        // File renames and moves whose target lies in a folder that the folder jobs first put in
        // place (placeFileChangesAfterFolders): emitted after them.
        QList<CArchiveJob *> filesAfterFolders;
        // Folder deletions that something of the folder left through the jobs above: emitted after
        // them, so that what left is not deleted with the folder first.
        QList<CArchiveJob *> dirsDeletedAfterMoves;
    };

    // How a walk of a space folder ended.
    enum EWalkResult
    {
        // Every folder below the scan folder was listed.
        eWalkComplete = 0,
        // The worker was told to stop.
        eWalkStopped = 1,
        // A folder could not be opened or read to its end: the listing is incomplete.
        eWalkListingFailed = 2,
        // An entry could not be described (gone between listing and reading, no file-system id).
        eWalkEntryFailed = 3
    };

    // Called with the absolute path of every folder the walk is about to list; false makes the walk
    // treat the folder as unreadable. Lets a test stand in for a folder that cannot be listed
    // (tests run as root, for whom permissions do not stop a listing).
    typedef std::function<bool(const QString &folder)> TListingHook;
    // Called by the byte comparison before each block (numbered from 0), ahead of its stop check.
    // Lets a test ask for a stop at a known block.
    typedef std::function<void(qint64 block)> TCompareBlockHook;
    // "Now" for the time stamps of deletion jobs.
    typedef std::function<QDateTime()> TClock;
    // The pause after a job went back to the queue because its space was locked (milliseconds).
    typedef std::function<void(unsigned int milliseconds)> TPause;

    // The shares in which an Equalize scan reads the space's file rows, each on a connection and a
    // thread of its own beside the walk.
    static constexpr unsigned int cFileRowParts = 2;

    CScanJobWorker(QObject *parent, const CScanner *scanner);
    ~CScanJobWorker() override;

    QObject *getIArchiveJobProducer() const override;

    // ---- Set-up (before a run) --------------------------------------------------------------
    // The database the worker reads; empty (the default) for the configured one. Takes effect when
    // the worker next opens its connection.
    void setDataBaseName(const QString &dataBaseName);
    void setListingHook(const TListingHook &hook);
    void setCompareBlockHook(const TCompareBlockHook &hook);
    void setClock(const TClock &clock);
    // Replaces the sleep after a refused lock (tests observe the retry without sleeping).
    void setPause(const TPause &pause);
    // The threads that digest small files ahead of the file pass (0: the pass reads every file
    // itself); min(4, cores) by default.
    void setDigestThreads(unsigned int threads);
    unsigned int digestThreads() const { return m_DigestThreads; }

    // ---- Stop -------------------------------------------------------------------------------
    // Asks a scan in progress to end at its next check (the walk checks every entry, the passes
    // every record, the digest every block); any thread. The flag stays set until clearStop().
    void requestStop();
    void clearStop();
    bool isStopRequested() const { return m_StopRequested.load(); }
    // Whether the work may go on: the calling thread still runs and no stop was asked for.
    bool keepRunning() const;

    // ---- Job loop ---------------------------------------------------------------------------
    // Takes jobs from the queue until none is left or the thread is told to stop; true at a normal
    // end, false when an exception ended the run.
    bool startProcessing();
    CDBFileSystemAPI *dataBase();
    CFSOperations *fileSystem();
    // The converter the content comparisons share for one run: making one per compared file
    // costs more than digesting a small file.
    CBlobConverter *compareConverter();
    // Deletes the database access, the file-operation object and the comparison's converter.
    void finalize();

    // ---- The two kinds of job (each takes ownership of the job) ------------------------------
    // Emits a create job for every folder, then every file below the job's folder; false.
    bool readInSpace(quint32 spaceID, CFileSystemScanJob *job);
    // Compares the space folder with the database and emits the differences; true when the scan
    // ran to its end (a null job counts as such), false when it stopped without emitting anything.
    bool equalize(quint32 spaceID, CFileSystemScanJob *job);

    // ---- Steps of the driver ------------------------------------------------------------------
    // Lists the scan folder below the space root: regular files and folders only (no links, FIFOs,
    // sockets or devices), not into other volumes, the space filter applied (null: only the
    // space's own ".quorvex/" folder is left out). Records as CQVFileInfo::fromQFileInfoList
    // makes them, unsorted. `mountPoints` receives the full space-relative path ("/a/b/") of every
    // folder that is the root of another volume; neither it nor what lies below it is listed.
    EWalkResult walkFolder(const QString &spacePath, const QString &scanDirectory, CFSFilter *filter,
        QList<CQVFileInfo> &dirs, QList<CQVFileInfo> &files, QStringList &mountPoints);
    // Takes every record at or below one of the full paths out of the list (the database rows of a
    // volume mounted inside the space: the walk does not see them, so they must not read as gone).
    static void dropRecordsBelow(QList<CQVFileInfo> &records, const QStringList &fullPaths);
    // Sorts the folder create and delete lists and turns a folder deleted and created again at the
    // same place into one job in replacedDirs (its delete job is released, its path leaves
    // deletedPaths).
    static void pairReplacedDirectories(SScanData &data);
    // A file deleted and created again at the same place becomes one ModifyFile job carrying the
    // old file-system id, the new one and the old file id.
    static void pairReplacedFiles(quint32 spaceID, SScanData &data);
    // Puts the folder renames and moves of the folder pass into one order the archiver can follow
    // (dirsMovedOrRenamed; the three lists are empty afterwards). The archiver moves a folder's
    // rows with everything below them, so each job's source is where the jobs before it leave the
    // folder's row: a subfolder that only went along with its moved or renamed parent needs no job
    // and is dropped; one that was moved or renamed as well keeps its own move, now from its
    // parent's new place (a rename when that is the folder it stands in). Jobs are ordered by the
    // depth of their target folder, so the folders a target lies in are in place before it, and a
    // job whose target is still held by a folder that moves away comes after that folder's job.
    // Where the jobs wait for each other (folders swapped names, a cycle of moves), one folder
    // first takes a temporary name in the rows (a rename carrying its place on disk) and its own
    // job later takes it on from there.
    static void settleFolderChanges(SScanData &data);
    // After the file pass: a folder created inside a folder that moves (or where a moved folder
    // stood) joins dirsMovedOrRenamed after the jobs it needs; a file rename or move whose target
    // lies in such a folder or in a moved or renamed one goes to filesAfterFolders, its source
    // read where the folder jobs leave it (retyped to match, dropped when it only went along). A
    // folder deletion that a moved subfolder or such a file leaves goes to dirsDeletedAfterMoves,
    // read where the folder jobs leave it, unless a folder job puts something at its place.
    // Everything else keeps its place in the fixed order.
    static void placeFileChangesAfterFolders(SScanData &data);
    // After that: the file renames and moves before the folder jobs, and those after them, each
    // put into an order in which every target is free when the archiver records it (through a
    // temporary name where files swapped names or their renames form a cycle); the ones before
    // the folder jobs all in filesRenamed. A file that goes where a folder job takes a folder
    // away, or where a file after the folder jobs still stands, joins filesAfterFolders.
    static void settleFileChanges(SScanData &data);
    // Fills takenPlaces from the four record lists (before the passes consume them).
    static void collectTakenPlaces(SScanData &data);
    // Emits the fifteen lists in the fixed order, each job marked with the after-failure flag; the
    // lists are empty afterwards. False (with nothing emitted) when the space was excluded or the
    // worker was told to stop.
    bool emitScanResult(quint32 spaceID, SScanData &data, bool afterFailure);

    // ---- The passes --------------------------------------------------------------------------
    // The folder pass: decides for every folder whether it is unchanged, new, gone, renamed, moved
    // or moved and renamed; consumes both lists.
    void equalizeDirectories(quint32 spaceID, const QByteArray &globalSpaceID, QString &spacePath,
        QList<CQVFileInfo> &fsDirs, QList<CQVFileInfo> &dbDirs, QList<CArchiveJob *> &created,
        QList<CArchiveJob *> &deleted, QList<CArchiveJob *> &renamed, QList<CArchiveJob *> &moved,
        QList<CArchiveJob *> &movedAndRenamed, QSet<CPathChanges> &changedPaths, QSet<CPath> &deletedPaths);
    // The file pass: decides for every file whether it is unchanged, new, gone, changed, renamed,
    // moved or moved and renamed; consumes both lists.
    void equalizeFiles(quint32 spaceID, const QByteArray &globalSpaceID, QString &spacePath,
        const QByteArray &spaceKey, const QSet<CPathChanges> &changedPaths, const QSet<CPath> &deletedPaths,
        QList<CQVFileInfo> &fsFiles, QList<CQVFileInfo> &dbFiles, QList<CArchiveJob *> &created,
        QList<CArchiveJob *> &modified, QList<CArchiveJob *> &deleted, QList<CArchiveJob *> &renamed,
        QList<CArchiveJob *> &moved, QList<CArchiveJob *> &movedAndRenamed, bool isFAT);
    // Content comparisons of the file pass: the disk file's MD5 digest against the stored
    // fingerprint, and the disk file against the decrypted archived version, block by block. Both
    // answer false on every failure; both may correct spacePath when the space root has moved.
    bool hashCompareFiles(
        quint32 spaceID, const CQVFileInfo &disk, const CQVFileInfo &db, QString &spacePath);
    bool byteCompareFiles(quint32 spaceID, const QByteArray &globalSpaceID, const QByteArray &spaceKey,
        QString &spacePath, const QString &compareFolder, const CQVFileInfo &disk, const CQVFileInfo &db);

    // Whether the space's root is available and is the space's own folder: its hidden folder holds
    // the space's cookie (its global id; looked up when `globalSpaceID` is empty). Another
    // space's folder in its place is reported (the space shows a root-folder error).
    bool isOwnSpaceFolder(quint32 spaceID, const QString &spacePath, const QByteArray &globalSpaceID);

    // "Now" in UTC from the clock (the system clock when none is set).
    QDateTime currentTimeUtc() const;

signals:
    void newArchiveJob(CArchiveJob *job);
    void jobFinished(quint32 spaceID);
    // The folder at the space's root is another space's, or holds no cookie of this one.
    void spaceRootRefused(quint32 spaceID, const QString &spacePath);

private:
    // How the database half of an Equalize scan ended.
    enum ERowsRead
    {
        eRowsComplete = 0,
        // `keepReading` said no: the scan stops or its walk failed.
        eRowsStopped = 1,
        // The read failed (logged).
        eRowsFailed = 2
    };
    // The database half of an Equalize scan, run on a helper thread beside the walk: every folder
    // and file row of the space into data.dbDirs and data.dbFiles, over a connection of its own
    // (named `connection`, carrying the worker connection's fault hook).
    ERowsRead readRows(quint32 spaceID, SScanData &data, const QString &connection,
        const CDBConnection::FaultHook &faults, const std::function<bool()> &keepReading);
    // One share of the file rows into `files` (the folders as well with share 0), over a connection
    // of its own named `connection`.
    ERowsRead readRowsPart(quint32 spaceID, unsigned int part, SScanData &data, QList<CQVFileInfo> &files,
        const QString &connection, const CDBConnection::FaultHook &faults,
        const std::function<bool()> &keepReading);
    // The MD5 digest of the regular file at `path` of `size` bytes, read and digested here when it
    // is small (`CDigestPrefetch::cSmallFileBytes` at most), through the compare converter otherwise; false
    // when it is no regular file of that size or cannot be read through.
    bool fileDigest(const QString &path, qint64 size, QByteArray &digest);
    // Emits a guarded copy of the job and releases the worker's reference.
    void emitArchiveJob(CArchiveJob *job);
    // The queue, for the operations the worker calls on it from its thread.
    CScanner *queue() const;

    const CScanner *m_Scanner;
    CDBFileSystemAPI *m_DataBase;
    CFSOperations *m_FileSystem;
    CBlobConverter *m_CompareConverter;
    // The small files' digest, set up once per run, and the buffer they are read into.
    CHasher *m_SmallFileHasher;
    QByteArray m_SmallFileBuffer;
    // While a file pass runs with digests: the files read ahead of it (owned by the pass).
    CDigestPrefetch *m_DigestPrefetch;
    unsigned int m_DigestThreads;

    QString m_DataBaseName;
    TListingHook m_ListingHook;
    TCompareBlockHook m_CompareBlockHook;
    TClock m_Clock;
    TPause m_Pause;
    std::atomic<bool> m_StopRequested;
};
