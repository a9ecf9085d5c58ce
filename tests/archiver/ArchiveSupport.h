#pragma once

// Helpers of the tests of the file step (a settled file job becomes a version with its blob,
// fingerprints and stored outgoing event): a space on the test database with a real folder, known
// to the space facade and observed; a job worker whose job in hand the test sets; jobs filled from
// the disk as the create step fills them; and readers of what a run left behind.

#include "ArchiverSupport.h"
#include "DBAPITestSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "TestSupport.h"
#include "archiver/CArchiver.h"
#include "archiver/CFSJobArchiver.h"
#include "jobs/CArchiveJob.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace ArchiveTest {

// A job worker whose job in hand is set by the test.
class CStepArchiver : public CFSJobArchiver
{
public:
    explicit CStepArchiver(const CArchiver *archiver)
        : CFSJobArchiver(nullptr, archiver, false)
    {
    }
    // Takes the caller's reference of `job`.
    void take(CArchiveJob *job)
    {
        cleanUpCurrentJob();
        m_CurrentJob = job;
    }
    CArchiveJob *job() const { return m_CurrentJob; }
    void setHashCompare(bool on) { m_HashCompareBlobs = on; }
    // Whether a retryable failure marked the job in hand for another try.
    bool retryMarked() const { return m_RetryCurrentJob; }
    void clearRetry() { m_RetryCurrentJob = false; }
    // What the worker's loop does with the job in hand after a step escaped with an exception.
    using CFSJobArchiver::settleCurrentJobAfterFailure;
    CBlobConverter &converter() { return m_BlobConverter; }
    // The cache is per run; a test that changes a space starts a new one.
    void newRun() { m_SpaceDataCache.reset(); }
};

// The space's pre-archive folder (made on the way).
QString preArchive(unsigned int spaceID);
// Changes the key the space facade hands out for the space; false on failure.
bool setSpaceKey(ArchiverTest::CArchiverFixture &fixture, unsigned int spaceID, const QByteArray &key);
// A new space of the fixture with a name of its own; 0 on failure.
unsigned int newSpace(ArchiverTest::CArchiverFixture &fixture);

// Writes `content` to root + relPath + name (folders made) with the modification time given
// (to the second); false on failure.
bool writeFile(const QString &root, const QString &relPath, const QString &name, const QByteArray &content,
    const QDateTime &modified);
// `size` bytes that compress poorly.
QByteArray randomBytes(qint64 size, quint32 seed);

// A CreateFile (type 8) or ModifyFile (type 9) job for the file as the create step fills it
// from the disk: size, modification time (UTC, also as the creation time), FS ID and `fileID`.
// `settled` gives it one delay whose snapshot equals what the disk shows now.
CArchiveJob *fileJob(unsigned int spaceID, const QString &root, const QString &relPath, const QString &name,
    bool modify, unsigned int fileID, bool settled = true);

// Every version of the space: "<ID>|<FileID>|<Size>|<Flags>|<fingerprint hex>|<archive fp hex>".
QStringList versionRows(DBAPITest::CFixture &fixture, unsigned int spaceID);
// The local id of the live file at path and name, 0 for none.
unsigned int fileID(
    DBAPITest::CFixture &fixture, unsigned int spaceID, const QString &path, const QString &name);

// One stored outgoing event, decoded (null when unreadable).
struct SStored
{
    unsigned int id = 0;
    unsigned int status = 0;
    std::unique_ptr<AEvent, IGuardedEmit::Releaser> event;
};
std::vector<SStored> storedEvents(DBAPITest::CFixture &fixture, unsigned int spaceID);
// The local version id a version event stands for, 0 for other events.
unsigned int versionIDOf(const AEvent *event);

// What makes a version of the space incomplete, "" when every one is whole: each version has
// its blob in the pre-archive (decrypting to `contents` of its id when given), its
// fingerprints, and exactly one stored outgoing event naming it, whose sizes match the blob.
QString incompleteVersions(DBAPITest::CFixture &fixture, unsigned int spaceID, const QByteArray &key);

// Decrypts the blob of a version; false when it cannot be read.
bool readBlob(unsigned int spaceID, unsigned int versionID, const QByteArray &key, bool compressed,
    QByteArray &content);

// Releases the events a spy caught (first argument, an AEvent pointer).
void releaseSpied(QList<QList<QVariant>> &spied);

} // namespace ArchiveTest
