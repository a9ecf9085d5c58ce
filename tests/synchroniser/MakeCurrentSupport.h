#pragma once

// Helpers of the make-current and conflict-resolution tests: a file seeded with versions whose
// blobs are made by the project's blob converter (whole, or damaged), its content in the space
// folder, the two event classes as another member or this program's GUI sends them, a worker whose
// file creation records what it was handed, and a recorder of history, scans and version-list
// refreshes.

#include "ArchiverSupport.h"
#include "synchronizer/CFSJobSynchronizer.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class AEvent;
class CEventFileCreated;
class CEventFirstFileCreated;
class CFileSystemScanJob;

namespace MakeCurrentTest {

enum EBlob
{
    eBlobWhole,
    eBlobMissing,
    eBlobCutAtBlockBoundary,
    eBlobOtherContent
};

struct SVersionSeed
{
    QByteArray globalId;
    int number = 1;
    bool archived = true;
    QByteArray content;
    QDateTime created;
};

struct SSeededFile
{
    quint32 spaceId = 0;
    QByteArray globalSpaceId;
    QString root;
    QByteArray key;
    QString path;
    QString name;
    QByteArray globalId;
    unsigned int fileId = 0;
    QHash<QByteArray, unsigned int> versionIds;
    QHash<QByteArray, QByteArray> fingerprints;
    QHash<QByteArray, QByteArray> contents;
    QHash<QByteArray, QDateTime> created;
    // Whether the converter compressed the version's blob.
    QHash<QByteArray, bool> compressed;
    // The file's absolute path.
    QString file() const;
};

// The plain content's fingerprint as the converter records it.
QByteArray fingerprintOf(const QByteArray &content);
// Writes the archive blob of a version with the space key; false on failure. A missing blob
// writes nothing.
bool writeBlob(const QByteArray &globalSpaceId, const QByteArray &versionId, const QByteArray &key,
    const QByteArray &content, EBlob blob = eBlobWhole);

// Seeds the file (folders included) with the versions in order (each the child of the one
// before), the last current and in the folder, every archived version's blob written; the file is
// written with the last version's content and time unless `onDisk` is false. `fileFlags` 2 marks
// the file deleted.
bool seedFile(ArchiverTest::CArchiverFixture &fixture, quint32 spaceId, const QByteArray &globalSpaceId,
    const QString &path, const QString &name, const QByteArray &globalId, const QList<SVersionSeed> &versions,
    SSeededFile &out, bool onDisk = true, unsigned int fileFlags = 0);

// A make-current (`resolving` false) or conflict-resolution event for `file`: new version
// `newId`, clone of `clonedId`, previous version `previousId`; content, size and fingerprint those
// of the clone, modification time `modified`. Another member's (creator type 0) unless `gui`
// (creator type 6, this device). One reference, the caller's.
CEventFileCreated *cloneEvent(bool resolving, const SSeededFile &file, const QByteArray &newId,
    const QByteArray &clonedId, const QByteArray &previousId, bool archived, const QDateTime &modified,
    bool gui = false);

// The worker under test; its file creation records what it was handed and ends it as applied.
class CMakeCurrentWorker : public CFSJobSynchronizer
{
    Q_OBJECT

public:
    CMakeCurrentWorker(ArchiverTest::CArchiverFixture &fixture, CSynchronizer *queue);

    struct SCreated
    {
        quint32 eventID = 0;
        QString globalID;
        QString relatedFileGlobalID;
        QString creatorID;
        bool archived = false;
        // "EventStatus|Flags" of the row the event was tied to, "" when none.
        QString row;
    };
    QList<SCreated> created;

    bool processCreateFileEvent(CEventFirstFileCreated *event) override;

private:
    ArchiverTest::CArchiverFixture &m_Fixture;
};

// Takes what the worker reports and lets every guarded payload go.
class CRecorder : public QObject
{
    Q_OBJECT

public:
    explicit CRecorder(CFSJobSynchronizer *worker);

    QList<int> history;
    QStringList versionRefreshes;
    QStringList scans;
    QList<quint32> started;

public slots:
    void onHistory(AEvent *event);
    void onScan(CFileSystemScanJob *job);
};

} // namespace MakeCurrentTest
