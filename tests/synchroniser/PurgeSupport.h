#pragma once

// Helpers of the purge tests: a file of a space seeded in the database with its versions, its
// content in the space folder and its versions' blobs in the archive; the user's "delete only
// locally" event for it with its incoming row; a catcher of the scan jobs the worker asks for; and
// read-backs of the rows a purge changes.

#include "ArchiverSupport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class CEventFileDeletedLocally;
class CFSJobSynchronizer;
class CFileSystemScanJob;

namespace PurgeTest {

// The modification time (and the creation time of every seeded version).
QDateTime versionTime();

struct SPurgeFile
{
    quint32 spaceId = 0;
    QByteArray globalSpaceId;
    QString path;
    QString name;
    QByteArray globalId;
    QList<QByteArray> versionGlobalIds;
    unsigned int fileId = 0;
    QList<unsigned int> versionIds;
    QByteArray content;
    // Absolute paths: the file, its marker, the file's safe-delete place, each version's blob.
    QString file;
    QString marker;
    QString parked;
    QStringList blobs;
};

// Seeds `name` in folder `path` ("/" or "/a/" ...; missing folder rows are added) with `versions`
// archived versions, the last current and present in the folder; writes the file (unless
// `onDisk` is false) with the version's size and time, and every blob.
bool seedFile(ArchiverTest::CArchiverFixture &fixture, quint32 spaceId, const QByteArray &globalSpaceId,
    const QString &path, const QString &name, const QByteArray &globalId, int versions, SPurgeFile &out,
    bool onDisk = true);

// The event of the user's purge of `file`, its incoming row written (status 1); one reference,
// the caller's. `creatorType` 6 with this device's id is this program's GUI.
CEventFileDeletedLocally *purgeEvent(ArchiverTest::CArchiverFixture &fixture, const SPurgeFile &file,
    unsigned char creatorType = 6, const QString &creatorId = QString());

// Read-backs on the test's own connection.
bool eventInRowExists(ArchiverTest::CArchiverFixture &fixture, quint32 eventId);
int eventOutRows(ArchiverTest::CArchiverFixture &fixture);
unsigned int currentVersionInFS(ArchiverTest::CArchiverFixture &fixture, unsigned int fileId);
bool isArchived(ArchiverTest::CArchiverFixture &fixture, unsigned int versionId);
int versionRows(ArchiverTest::CArchiverFixture &fixture, unsigned int fileId);

// Sets or clears the file's immutable flag (nothing, not even root, may then delete or rename it);
// false where the file system or the user's rights do not allow it.
bool setImmutable(const QString &path, bool immutable);

// Whether the file is wholly present (content, database says in the folder, no marker made by us
// needed) or wholly purged (gone, marker there, database says not in the folder); and for each
// version, that a version marked archived still has its blob. "" when sound, else what is wrong.
QString consistency(ArchiverTest::CArchiverFixture &fixture, const SPurgeFile &file, bool *purged = nullptr);

// Takes every scan job the worker asks for and releases it.
class CScanJobCatcher : public QObject
{
    Q_OBJECT

public:
    explicit CScanJobCatcher(CFSJobSynchronizer *worker);

    struct SScan
    {
        quint32 spaceId = 0;
        QString directory;
        bool afterFailure = false;
    };
    QList<SScan> scans;

    // Whether a scan was asked for to record what was found (not one after a failure).
    bool recordingScanAsked() const;

public slots:
    void onScanJob(CFileSystemScanJob *job);
};

} // namespace PurgeTest
