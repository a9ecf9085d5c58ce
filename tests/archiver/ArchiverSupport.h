#pragma once

// The shared frame of the archiver tests: a database of this test alone on the shared private
// server, real temporary space folders (each holding ".quorvex/"), the spaces known to the space
// facade (root, key, global id, transfer flag), observed by the space observer, with their filter
// loaded and lockable at the supervisor; a settable clock; a one-shot thread that runs one pass of
// a job worker; and helpers that write files with given times and read their file-system ids.
//
// Settings, the archive folders and the device id of the run are private to the test: the
// settings file and the archive group live in the fixture's temporary folder.

#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "archiver/CArchiver.h"
#include "threading/CBasicThread.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

class CFSJobArchiver;
class CSpaceController;

namespace ArchiverTest {

// The device id the fixture gives this installation.
extern const char *const C_TEST_DEVICE_ID;

// Writes the space cookie file of the space `globalSpaceID` into the hidden folder of `root`, as
// the program keeps it in every space folder; whether it was written.
bool writeSpaceCookie(const QString &root, const QByteArray &globalSpaceID);

struct SSpace
{
    QString name;
    QByteArray globalId;
    // The space key; a fixed 32-byte key when empty.
    QByteArray key;
    bool transferEnabled = true;
    // File-system name recorded for the space ("vfat", "ext4", ...); none when empty.
    QString fileSystemName;
};

// A clock the test sets and moves; hand clock() to CArchiver::setClock. Any thread.
class CTestClock
{
public:
    explicit CTestClock(const QDateTime &start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    QDateTime now() const;
    void set(const QDateTime &now);
    void advance(qint64 seconds);
    CArchiver::TClock clock() const;

private:
    struct SState
    {
        QMutex mutex;
        QDateTime now;
    };
    std::shared_ptr<SState> m_State;
};

// A one-shot thread that runs one pass of a job worker's loop (startProcessing) and ends.
class CWorkerRunThread : public CBasicThread
{
    Q_OBJECT

public:
    CWorkerRunThread();
    ~CWorkerRunThread() override;

protected:
    int runMethod() override;
};

// How long a pass of a few small jobs may take before it counts as hung. Only time can tell that
// it never ends; this is wide enough for a 2-core machine with every core busy.
constexpr unsigned long C_PASS_BOUND_MS = 5 * 60000;

// Runs one pass of `worker` (no parent, living in the calling thread) in a fresh worker thread and
// waits up to `timeoutMs` for it to end; false when it did not end in time.
bool runWorkerOnce(CFSJobArchiver &worker, unsigned long timeoutMs = C_PASS_BOUND_MS);

// An event-loop worker thread hosting a job worker, as the delayed worker lives: passes and checks
// run in the worker's own thread, one after the other with its retry timer. The destructor stops
// the worker there (its timer included) and ends the thread within bounded waits.
class CWorkerHost
{
public:
    explicit CWorkerHost(CFSJobArchiver &worker);
    ~CWorkerHost();
    CWorkerHost(const CWorkerHost &) = delete;
    CWorkerHost &operator=(const CWorkerHost &) = delete;

    bool isValid() const { return m_Started; }
    // Runs `work` in the worker's thread and waits up to `timeoutMs`; false when it did not run.
    bool call(const std::function<void()> &work, unsigned long timeoutMs = C_PASS_BOUND_MS);
    // One pass of the worker's loop (startProcessing) in its thread.
    bool runPass(unsigned long timeoutMs = C_PASS_BOUND_MS);
    // One pass that may be long (every commit of it watched by a power cut): waited for as long as
    // `progress` keeps changing, false only when it stood still for C_PASS_BOUND_MS.
    bool runPass(const std::function<qint64()> &progress);

private:
    CFSJobArchiver &m_Worker;
    CBasicThread m_Thread;
    bool m_Started = false;
};

class CArchiverFixture
{
public:
    // `testName` names the test's database.
    explicit CArchiverFixture(const char *testName);
    ~CArchiverFixture();
    CArchiverFixture(const CArchiverFixture &) = delete;
    CArchiverFixture &operator=(const CArchiverFixture &) = delete;

    bool isValid() const { return m_Valid; }
    DBAPITest::CFixture &db() const { return *m_Db; }
    QString dataBaseName() const { return m_Db->dataBaseName(); }
    // A path in the fixture's temporary folder.
    QString tempPath(const QString &name) const { return m_Dir.filePath(name); }

    // A space: its row (with the local user), its folder "<temp>/spaces/<name>/" holding
    // ".quorvex/", known to the space facade, observed, its filter loaded and joined at the
    // supervisor. The space's local id, 0 on failure.
    quint32 addSpace(const SSpace &space);
    // Reloads the space facade from the database (after a test changed space rows).
    void reloadSpaces();
    // Root folder of a space added here, ending with "/".
    QString spaceRoot(quint32 spaceID) const { return m_Roots.value(spaceID); }
    QByteArray spaceKey(quint32 spaceID) const { return m_Keys.value(spaceID); }
    // root + path + name as the archiver joins them (path may be "", "/" or "a/b").
    QString absolutePath(quint32 spaceID, const QString &path, const QString &name = QString()) const;

    // Writes a file below the space, creating its folders; sets the modification time when given.
    bool writeFile(quint32 spaceID, const QString &path, const QString &name, const QByteArray &data,
        const QDateTime &modified = QDateTime());
    bool makeFolder(quint32 spaceID, const QString &path, const QString &name);

    // Whether the space still holds a recorded live file or folder at path and name.
    bool isLiveEntry(quint32 spaceID, const QString &path, const QString &name) const;
    // Number of trashed entries of the space.
    int trashedEntries(quint32 spaceID) const;

    // Points a job worker at the test's database.
    void prepareWorker(CFSJobArchiver &worker) const;

private:
    TestSupport::TempDir m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Db;
    std::unique_ptr<CSpaceController> m_SpaceController;
    QHash<quint32, QString> m_Roots;
    QHash<quint32, QByteArray> m_Keys;
    bool m_Valid = false;
};

// Sets a file's modification (and access) time; false on failure.
bool setModified(const QString &path, const QDateTime &modified);
// The file-system id (inode number) of an item, not following a link; 0 on failure.
quint64 fsId(const QString &path);

} // namespace ArchiverTest
