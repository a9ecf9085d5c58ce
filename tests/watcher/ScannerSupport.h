#pragma once

// The shared frame of the scanner tests: a space of this test alone on the shared private server
// with a real temporary folder holding ".quorvex/" (the archiver tests' fixture underneath),
// helpers that build a tree in it and seed the database rows so that they match the tree
// (file-system ids, sizes, times, MD5 fingerprints), a collector of the archive jobs a worker
// emits, and a one-shot worker thread to run scan steps in.

#include "ArchiverSupport.h"
#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "jobs/CFileSystemScanJob.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>

class CArchiveJob;
class CScanJobWorker;

namespace ScannerTest {

// The modification time every tree helper gives by default (whole seconds, UTC).
QDateTime treeTime();

// The text form of a job that the tests compare whole lists with:
// "<Type> <source path><source name> -> <target path><target name> src:<fsid> tgt:<fsid> id:<file id>
// size:<size>" with the parts that are not set left out ("CreateFile /a/x.txt tgt:12 size:3").
QString jobLine(const CArchiveJob &job);

// Collects the archive jobs a worker emits, in order, as copies of their fields; releases each
// job it receives. Any thread may emit to it.
class CJobCollector : public QObject, public IArchiveJobConsumer
{
    Q_OBJECT

public:
    struct SJob
    {
        int type = 0;
        quint32 spaceID = 0;
        QString sourcePath;
        QString sourceName;
        QString targetPath;
        QString targetName;
        quint64 sourceFSID = 0;
        quint64 targetFSID = 0;
        quint32 fileID = 0;
        qint64 size = -1;
        int creator = 0;
        bool afterFailure = false;
        // The item's place on disk of a step through a temporary name; empty otherwise.
        QString diskPath;
        QString diskName;
        // jobLine() of the job.
        QString line;
    };

    explicit CJobCollector(QObject *parent = nullptr);
    ~CJobCollector() override;

    QObject *getIArchiveJobConsumer() const override;
    // Connects the worker's newArchiveJob directly (the slot runs in the emitting thread).
    void attach(CScanJobWorker &worker);

    QList<SJob> jobs() const;
    // jobLine() of every job, in order.
    QStringList lines() const;
    int count() const;
    void clear();
    // Waits until at least `count` jobs arrived; false after `timeoutMs`.
    bool waitForCount(int count, unsigned long timeoutMs = 60000) const;

public slots:
    void onNewArchiveJob(CArchiveJob *job) override;

private:
    mutable QMutex m_Mutex;
    mutable QWaitCondition m_Arrived;
    QList<SJob> m_Jobs;
};

class CScannerFixture
{
public:
    // `testName` names the test's database.
    explicit CScannerFixture(const char *testName);
    ~CScannerFixture();
    CScannerFixture(const CScannerFixture &) = delete;
    CScannerFixture &operator=(const CScannerFixture &) = delete;

    bool isValid() const { return m_Base.isValid(); }
    ArchiverTest::CArchiverFixture &base() { return m_Base; }
    DBAPITest::CFixture &db() const { return m_Base.db(); }
    QString dataBaseName() const { return m_Base.dataBaseName(); }
    QString tempPath(const QString &name) const { return m_Base.tempPath(name); }

    // A space with its folder "<temp>/spaces/<name>/" holding ".quorvex/", its filter loaded, known
    // to the space facade and lockable; `fileSystemName` is recorded as the space's volume type.
    // The local id, 0 on failure.
    quint32 addSpace(const QString &name, const QString &fileSystemName = QString());
    // Root folder of the space, ending with "/".
    QString spaceRoot(quint32 spaceID) const { return m_Base.spaceRoot(spaceID); }
    QByteArray globalId(quint32 spaceID) const;
    // Absolute path of root + path + name ("a/b", "/a/b/" or "" for path).
    QString absolutePath(quint32 spaceID, const QString &path, const QString &name = QString()) const;

    // ---- The tree -----------------------------------------------------------------------------
    bool makeFolder(quint32 spaceID, const QString &path);
    // Writes a file, creating its folders; its modification time becomes `modified` (treeTime()
    // when invalid).
    bool writeFile(quint32 spaceID, const QString &path, const QString &name, const QByteArray &data,
        const QDateTime &modified = QDateTime());
    // `folders` folders "d0000"... directly below the root with `filesPerFolder` files
    // "f00000.dat"... each of `fileSize` bytes (content differs per file).
    bool buildTree(quint32 spaceID, int folders, int filesPerFolder, int fileSize);
    // The file-system id (inode number) of root + path + name, not following links; 0 on failure.
    quint64 fsId(quint32 spaceID, const QString &path, const QString &name = QString()) const;

    // ---- The database -------------------------------------------------------------------------
    // Seeds the space's rows so that they match the tree on disk now: one folder row per folder,
    // one file row with one current version per regular file (file-system id, creation time equal
    // to the modification time, size, and the MD5 digest as fingerprint when `fingerprints`),
    // ".quorvex/" left out. Rows of an earlier seeding are removed first. False on failure.
    bool seedFromDisk(quint32 spaceID, bool fingerprints = true);
    // Number of folder and of file rows of the space (the root excluded).
    int folderRows(quint32 spaceID) const;
    int fileRows(quint32 spaceID) const;
    // "<full path>|<file-system id>|<folder 1, file 0>" of every item on disk (as seedFromDisk
    // sees them) and of every live row (the root excluded), sorted: equal lists mean the rows
    // stand for the disk.
    QStringList diskPlaces(quint32 spaceID);
    QStringList rowPlaces(quint32 spaceID) const;

    // ---- Workers and jobs ---------------------------------------------------------------------
    // Points a worker at the test's database.
    void prepareWorker(CScanJobWorker &worker) const;
    // A whole-space Equalize job made by the manual trigger; the caller owns the reference.
    CFileSystemScanJob *equalizeJob(quint32 spaceID, bool afterFailure = false) const;
    // A ReadIn job of the folder root + path.
    CFileSystemScanJob *readInJob(quint32 spaceID, const QString &path) const;

private:
    ArchiverTest::CArchiverFixture m_Base;
    QHash<quint32, QByteArray> m_GlobalIds;
};

// Runs `work` in a fresh one-shot worker thread (so that it sees a running worker thread and
// opens its own database connection) and waits up to `timeoutMs` for it to end; false when it did
// not end in time (the thread is then told to stop).
bool runInWorkerThread(const std::function<void()> &work, unsigned long timeoutMs = 300000);

} // namespace ScannerTest
