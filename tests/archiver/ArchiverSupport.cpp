/*
 * Gives archiver tests a controlled environment: a clock the test moves, threads that run a
 * worker's passes, and a fixture with its own settings file, database and space folders. The
 * fixture's constructor sets up the shared singletons before any space exists. addSpace() then
 * creates a space on disk and in the database, reloads the model and registers the space with
 * filter, observer and watchdog. A worker gets the database name through prepareWorker() and runs
 * either once on a short-lived thread or repeatedly through CWorkerHost. Teardown detaches the
 * spaces and the controller before the database goes.
 */
#include "ArchiverSupport.h"

#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSpaceCookie.h"
#include "IniFile/CSpaceCookieFile.h"
#include "archiver/CFSJobArchiver.h"
#include "core/CWatchDog.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsFilter/CFileSystemFilter.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSemaphore>
#include <QtDebug>

#include <sys/stat.h>
#include <sys/time.h>

namespace ArchiverTest {

const char *const C_TEST_DEVICE_ID = "DEVICE-ARCHIVER-TEST";

namespace {

using DBAPITest::execBound;

// Used when SSpace brings no key: 32 characters, the length of an AES-256 key.
const QByteArray cDefaultKey = QByteArray("0123456789abcdef0123456789ABCDEF");

// Joins root, path and name with single separators.
QString joined(const QString &root, const QString &path, const QString &name)
{
    // Root "/a", path "/b/c/" and name "x" give "/a/b/c/x"; path "/" is stripped to nothing and
    // gives "/a/x". Separators doubled inside the path stay as they are.
    QString out = root;
    if (!out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    QString rel = path;
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    while (rel.endsWith(QLatin1Char('/')))
        rel.chop(1);
    if (!rel.isEmpty())
        out += rel + QLatin1Char('/');
    return out + name;
}

} // namespace

// ---- Clock --------------------------------------------------------------------------------------

CTestClock::CTestClock(const QDateTime &start)
    : m_State(std::make_shared<SState>())
{
    // Times are kept in UTC here and in set(), so readers get UTC whatever zone the test passes
    // in.
    m_State->now = start.toUTC();
}

QDateTime CTestClock::now() const
{
    QMutexLocker locker(&m_State->mutex);
    return m_State->now;
}

void CTestClock::set(const QDateTime &now)
{
    QMutexLocker locker(&m_State->mutex);
    m_State->now = now.toUTC();
}

void CTestClock::advance(qint64 seconds)
{
    QMutexLocker locker(&m_State->mutex);
    // A negative number of seconds turns the clock back.
    m_State->now = m_State->now.addSecs(seconds);
}

CArchiver::TClock CTestClock::clock() const
{
    // The returned function shares the state rather than pointing to this object: it sees later
    // set() and advance() calls and stays valid after the CTestClock is gone. The mutex covers
    // reads from a worker thread while the test moves the time.
    std::shared_ptr<SState> state = m_State;
    return [state] {
        QMutexLocker locker(&state->mutex);
        return state->now;
    };
}

// ---- One pass of a worker ----------------------------------------------------------------------

CWorkerRunThread::CWorkerRunThread()
    : CBasicThread(false, nullptr, "CArchiverTestRun")
{
}

CWorkerRunThread::~CWorkerRunThread()
{
    // The run uses the worker handed in; it must be over before this object goes.
    wait(60000);
}

int CWorkerRunThread::runMethod()
{
    // An object of another class fails the cast, and the thread ends without doing any work.
    if (CFSJobArchiver *worker = qobject_cast<CFSJobArchiver *>(getImpl()))
        worker->startProcessing();
    return 0;
}

// False means that the thread did not start or the pass outlasted the timeout. In the latter case
// the thread's destructor waits up to another 60 seconds before this function returns, as the pass
// still uses the worker.
bool runWorkerOnce(CFSJobArchiver &worker, unsigned long timeoutMs)
{
    CWorkerRunThread thread;
    if (!thread.startThread(&worker))
        return false;
    return thread.wait(timeoutMs);
}

CWorkerHost::CWorkerHost(CFSJobArchiver &worker)
    : m_Worker(worker)
    , m_Thread(true, nullptr, "CArchiverTestHost")
{
    m_Started = m_Thread.startThread(&m_Worker);
    // The worker is moved in by the start; wait until the thread serves calls.
    m_Started = m_Started && call([] {});
}

CWorkerHost::~CWorkerHost()
{
    if (!m_Started)
        return;
    // Queued like a pass, so stopProcessing() runs on the worker's own thread after earlier queued
    // work, and the thread is asked to exit only afterwards.
    call([this] { m_Worker.stopProcessing(); });
    m_Thread.exitThread(0, C_PASS_BOUND_MS, true);
}

bool CWorkerHost::call(const std::function<void()> &work, unsigned long timeoutMs)
{
    // Both lambda and caller hold the semaphore, so a late release after a timeout still finds it
    // alive. Whatever `work` refers to must live that long too. Calling this from the worker's own
    // thread would block the very event loop that has to run the work, until the timeout ends the
    // wait.
    auto done = std::make_shared<QSemaphore>(0);
    if (!QMetaObject::invokeMethod(
            &m_Worker,
            [work, done] {
                work();
                done->release();
            },
            Qt::QueuedConnection))
        return false;
    return done->tryAcquire(1, int(timeoutMs));
}

bool CWorkerHost::runPass(unsigned long timeoutMs)
{
    return call([this] { m_Worker.startProcessing(); }, timeoutMs);
}

bool CWorkerHost::runPass(const std::function<qint64()> &progress)
{
    // Shared for the same reason as in call(): the pass may end after the wait has given up.
    auto done = std::make_shared<QSemaphore>(0);
    if (!QMetaObject::invokeMethod(
            &m_Worker,
            [this, done] {
                m_Worker.startProcessing();
                done->release();
            },
            Qt::QueuedConnection))
        return false;
    // available() only looks at the semaphore and takes nothing, so the condition can be polled
    // repeatedly and stays true once the pass is over.
    return TestSupport::waitWhileProgressing(
        [done] { return done->available() > 0; }, progress, int(C_PASS_BOUND_MS), 60 * 60000);
}

// ---- Fixture ------------------------------------------------------------------------------------

CArchiverFixture::CArchiverFixture(const char *testName)
{
    // An early return here or below leaves the fixture invalid, and addSpace() then answers 0.
    if (!m_Dir.isValid())
        return;
    m_Db = std::make_unique<DBAPITest::CFixture>(testName);
    if (!m_Db->isValid() || !m_Db->clear())
        return;
    // The settings file and the archive folders of this run are its own: the fixture's home is
    // shared by every test of the run.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir.filePath(QStringLiteral("config"))));
    // The variable has to be set before the settings singleton is first created. If something
    // created it earlier, its file lies outside the temporary folder and the following check stops
    // the setup before any setting is changed.
    CIniFileSettings *settings = CIniFileSettings::instance();
    if (!settings || !settings->fileName().startsWith(m_Dir.path())) {
        qWarning() << "archiver fixture: the settings file is not private to the test";
        return;
    }
    const QString archiveGroup = m_Dir.filePath(QStringLiteral("archive/"));
    QDir().mkpath(archiveGroup);
    settings->setDefaultArchivGroupPath(archiveGroup);
    settings->setScanOnFailure(2);
    settings->setAlwaysCreateVersionForReplacedFiles(2);
    QV2GlobalData()->setGlobalDeviceID(QString::fromLatin1(C_TEST_DEVICE_ID));
    QV2GlobalData()->setLocalUserName(QStringLiteral("tester"));

    // The model must know the test database before reloadSpaces() makes it load spaces.
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Db->dataBaseName());
    m_SpaceController = std::make_unique<CSpaceController>();
    // The space facade lives above the database layer: events of local changes take the space's
    // global id through it.
    CDBFileSystemAPI::setSpaceGlobalIDLookup([](unsigned int spaceID, QString &globalID) {
        return CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalID);
    });
    // Filters and the supervisor exist before any space is added.
    CFileSystemFilter::instance();
    CWatchDog::instance();
    // Set last, so that it stands for a completed setup.
    m_Valid = true;
}

CArchiverFixture::~CArchiverFixture()
{
    // Observation ends first, while the controller and the database still exist.
    for (auto it = m_Roots.cbegin(); it != m_Roots.cend(); ++it)
        CFSSpaceObserver::instance()->removeSpace(it.key());
    // An empty function replaces the lambda, so the database layer no longer reaches into the
    // space facade.
    CDBFileSystemAPI::setSpaceGlobalIDLookup(CDBFileSystemAPI::SpaceGlobalIDLookup());
    // Missing when the constructor returned early.
    if (m_SpaceController) {
        m_SpaceController->finalize();
        m_SpaceController.reset();
    }
    // Goes after the controller, which was set up to work on this database.
    m_Db.reset();
}

// The cookie ties the folder to a space through the global ID; addSpace() passes the same ID to
// the cookie and to the tbl_space row, and the two have to agree.
bool writeSpaceCookie(const QString &root, const QByteArray &globalSpaceID)
{
    const QString folder = QDir(root).filePath(QStringLiteral(".quorvex"));
    if (!QDir().mkpath(folder))
        return false;
    CSpaceCookieFile file(folder + QStringLiteral("/.quorvex.spacecookie"));
    CSpaceCookie::_SpaceCookieIdentification_ identification;
    identification.m_GlobalDeviceID = QStringLiteral("DEVICE");
    identification.m_GlobalSpaceID = QString::fromLatin1(globalSpaceID);
    const CSpaceCookie cookie(0, 2, 0, QDateTime::currentDateTimeUtc(), CSpaceCookie::currentPlatform(),
        identification, CSpaceCookie::_SpaceCookieVolumeDescription_());
    // The cookie is first added in memory, then saved; success needs both.
    return file.addCookie(cookie) && file.saveFile();
}

// Returns the new space's ID, or 0 as soon as one step fails; the steps after it are then skipped.
quint32 CArchiverFixture::addSpace(const SSpace &space)
{
    if (!m_Valid)
        return 0;
    const QString root = m_Dir.filePath(QStringLiteral("spaces/%1/").arg(space.name));
    if (!QDir().mkpath(root + QStringLiteral(".quorvex")) || !writeSpaceCookie(root, space.globalId))
        return 0;
    const QByteArray key = space.key.isEmpty() ? cDefaultKey : space.key;
    const quint32 spaceID = m_Db->addSpace(space.name, space.globalId, root);
    if (!spaceID)
        return 0;
    // Each entry becomes an UPDATE of its own, because a placeholder can bind a value but not a
    // column name. A further column needs just another entry here.
    const QVariantMap columns {{QStringLiteral("Priority"), 1}, {QStringLiteral("SpaceVersion"), 1},
        {QStringLiteral("TransferEnabled"), space.transferEnabled ? 1 : 0}, {QStringLiteral("SyncStatus"), 0},
        {QStringLiteral("SpaceError"), 0}, {QStringLiteral("DownloadContent"), 4},
        {QStringLiteral("PollInterval"), 30}, {QStringLiteral("VersionCount"), 10},
        {QStringLiteral("DepotType"), 0}, {QStringLiteral("RestoreID"), 0},
        {QStringLiteral("SpaceKey"), key}};
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        // Column names come from this table only.
        if (!execBound(m_Db->admin(),
                QStringLiteral("UPDATE tbl_space SET %1 = :v WHERE ID = :id").arg(it.key()),
                {{QStringLiteral(":v"), it.value()}, {QStringLiteral(":id"), spaceID}}))
            return 0;
    }
    // Space and user refer to each other: the user row needs the space ID, and LocalUser needs the
    // ID the insert returns. Hence the space comes first, then the user, then the update, which
    // the || runs only if the insert succeeded.
    QVariant userID;
    if (!execBound(m_Db->admin(),
            QStringLiteral(
                "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                "UserType, UserStatus) VALUES (:sid, 'tester', 'reg', 1, :gid, :type, 1)"),
            {{QStringLiteral(":sid"), spaceID},
                {QStringLiteral(":gid"), QByteArray("USER-" + space.globalId)},
                {QStringLiteral(":type"), 1 | 1024}},
            &userID)
        || !execBound(m_Db->admin(), QStringLiteral("UPDATE tbl_space SET LocalUser = :u WHERE ID = :id"),
            {{QStringLiteral(":u"), userID.toUInt()}, {QStringLiteral(":id"), spaceID}}))
        return 0;
    // Without a file system name no SPACE_FS row is written.
    if (!space.fileSystemName.isEmpty()
        && !execBound(m_Db->admin(),
            QStringLiteral("INSERT INTO tbl_spacemeta (SpaceID, Type, Name, Value) "
                           "VALUES (:sid, 'QV2_INTERNAL_FILESYSTEM', 'SPACE_FS', :v)"),
            {{QStringLiteral(":sid"), spaceID}, {QStringLiteral(":v"), space.fileSystemName}}))
        return 0;

    // Recorded before the filter is loaded, so the destructor calls removeSpace() for this ID even
    // if addSpace() still fails below.
    m_Roots.insert(spaceID, root);
    m_Keys.insert(spaceID, key);
    // Has to follow the updates above, so the model loads the finished row with its key and local
    // user.
    reloadSpaces();
    if (!CFileSystemFilter::instance()->loadSpaceFilter(spaceID, root)) {
        qWarning() << "archiver fixture: no filter for space" << spaceID;
        return 0;
    }
    // Observation starts only with the space's filter in place.
    CFSSpaceObserver::instance()->addSpace(spaceID, root);
    // Makes the space known to the supervisor, so that workers may lock it.
    CWatchDog::instance()->onTryJoinSpace(spaceID);
    return spaceID;
}

void CArchiverFixture::reloadSpaces()
{
    // Does nothing when the setup ended before the controller was created.
    if (m_SpaceController)
        m_SpaceController->onInitModel();
}

QString CArchiverFixture::absolutePath(quint32 spaceID, const QString &path, const QString &name) const
{
    return joined(spaceRoot(spaceID), path, name);
}

bool CArchiverFixture::writeFile(quint32 spaceID, const QString &path, const QString &name,
    const QByteArray &data, const QDateTime &modified)
{
    const QString target = absolutePath(spaceID, path, name);
    if (!TestSupport::writeFile(target, data))
        return false;
    // An invalid date, by contrast with a failed setModified(), is no error: the file keeps the
    // time it got from being written.
    return !modified.isValid() || setModified(target, modified);
}

bool CArchiverFixture::makeFolder(quint32 spaceID, const QString &path, const QString &name)
{
    return QDir().mkpath(absolutePath(spaceID, path, name));
}

bool CArchiverFixture::isLiveEntry(quint32 spaceID, const QString &path, const QString &name) const
{
    // Paths are stored with leading and trailing separators ("/" for the root).
    QString stored = QStringLiteral("/") + path + QStringLiteral("/");
    // Runs of separators shrink to one: "a/b" becomes "/a/b/", while "" and "/" both end as "/".
    stored.replace(QRegExp(QStringLiteral("/+")), QStringLiteral("/"));
    // The query is built as text, so single quotes in path and name are doubled: O'Neil is sent as
    // O''Neil. Only the bit 2 is tested, so a row with flags 4 counts as live and one with 6 does
    // not.
    const QStringList found
        = m_Db->rows(QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 AND "
                                    "(Flags & 2) = 0 AND Path = '%2' AND Name = '%3'")
                         .arg(spaceID)
                         .arg(QString(stored).replace(QLatin1Char('\''), QStringLiteral("''")))
                         .arg(QString(name).replace(QLatin1Char('\''), QStringLiteral("''"))));
    return !found.isEmpty();
}

int CArchiverFixture::trashedEntries(quint32 spaceID) const
{
    // Counts the rows isLiveEntry() leaves out, over the whole space and without regard to path.
    return int(
        m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND (Flags & 2) <> 0")
                        .arg(spaceID)));
}

void CArchiverFixture::prepareWorker(CFSJobArchiver &worker) const
{
    // Worker and fixture must use the same database, or the worker would not see the spaces added
    // here.
    worker.setDataBaseName(m_Db->dataBaseName());
}

// ---- Files ----------------------------------------------------------------------------------------

bool setModified(const QString &path, const QDateTime &modified)
{
    // Milliseconds are split into seconds and microseconds: 1500 ms gives tv_sec 1 and tv_usec
    // 500000.
    const qint64 ms = modified.toMSecsSinceEpoch();
    struct timeval times[2];
    times[0].tv_sec = time_t(ms / 1000);
    times[0].tv_usec = suseconds_t((ms % 1000) * 1000);
    // Index 0 is the access time and index 1 the modification time; both get the same value.
    times[1] = times[0];
    // lutimes() does not follow symbolic links, so a link gets the time itself and its target
    // keeps its own.
    return ::lutimes(QFile::encodeName(path).constData(), times) == 0;
}

quint64 fsId(const QString &path)
{
    // lstat() likewise describes the link and not its target. The result 0 stands for a path that
    // cannot be examined, such as a missing file.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_ino);
}

} // namespace ArchiverTest
