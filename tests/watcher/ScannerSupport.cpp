/*
 * Builds the tree, the database rows and the jobs that scanner tests work with, and records what a
 * worker emits. The disk walk in listDisk() feeds both seedFromDisk(), which turns its entries
 * into rows, and diskPlaces(), whose lines can be compared with those rowPlaces() reads back from
 * the database. A space has to be added first, since the other steps take its id, and a tree has
 * to exist before it is seeded. The collector's slot runs in the emitting thread, so a mutex
 * guards its job list and a wait condition wakes waiting tests.
 */
#include "ScannerSupport.h"

#include "DBAPITestSupport.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "jobs/CArchiveJob.h"
#include "scanner/CScanJobWorker.h"
#include "threading/CBasicThread.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutexLocker>
#include <QRegExp>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sys/stat.h>

#include <atomic>

namespace ScannerTest {

namespace {

// Paths as the rows hold them: "/" for the root, else "/a/b/".
QString rowPath(const QString &relativeFolder)
{
    // Slashes are added freely and runs of them collapsed afterwards: "a/b/" becomes "/a/b//" and
    // then "/a/b/", while an empty folder gives "//" and then "/".
    QString path = QStringLiteral("/") + relativeFolder + QStringLiteral("/");
    path.replace(QRegExp(QStringLiteral("/+")), QStringLiteral("/"));
    return path;
}

QString quoted(const QString &text)
{
    // Backslashes are doubled because MySQL reads them as escapes by default, and a quote inside
    // the text is doubled so that it does not end the literal: it's becomes 'it''s'. The inner
    // QString is a copy, as replace() changes its object in place.
    return QStringLiteral("'")
        + QString(text)
              .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
              .replace(QLatin1Char('\''), QStringLiteral("''"))
        + QStringLiteral("'");
}

struct SDiskEntry
{
    bool folder = false;
    QString path;
    QString name;
    quint64 fsid = 0;
    qint64 size = 0;
    qint64 modifiedSecs = 0;
    QString absolute;
};

// Folders and regular files below `root` as the scan sees them: no links, no FIFOs and the like,
// not the space's own ".quorvex/" folder and no marker files.
bool listDisk(const QString &root, QList<SDiskEntry> &entries)
{
    // A queue of folders relative to `root`, each either empty (the root itself) or ending in "/",
    // so plain concatenation gives valid paths as long as `root` ends in "/" too. Taking from the
    // front walks level by level, and a folder's entry comes before those of its contents.
    QList<QString> pending {QString()};
    while (!pending.isEmpty()) {
        const QString relative = pending.takeFirst();
        QDir dir(root + relative);
        if (!dir.exists())
            return false;
        const QStringList names = dir.entryList(
            QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            if (relative.isEmpty() && name == QLatin1String(".quorvex"))
                continue;
            // This applies at every depth and to folders as well, whose contents are then not
            // walked.
            if (name.endsWith(QLatin1String(".quorvex")))
                continue;
            SDiskEntry entry;
            entry.absolute = root + relative + name;
            // lstat() reports a link as a link, so the type check below drops it. Following links
            // could list items from outside the space or walk in circles. An item that vanishes
            // after entryList() makes the whole listing fail instead of giving a partial one.
            struct stat st;
            if (::lstat(QFile::encodeName(entry.absolute).constData(), &st) != 0)
                return false;
            if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
                continue;
            entry.folder = S_ISDIR(st.st_mode);
            entry.path = rowPath(relative);
            entry.name = name;
            entry.fsid = quint64(st.st_ino);
            entry.size = entry.folder ? 0 : qint64(st.st_size);
            // The fraction of a second is dropped, so two changes within one second look alike
            // here.
            entry.modifiedSecs = qint64(st.st_mtim.tv_sec);
            entries.append(entry);
            if (entry.folder)
                pending.append(relative + name + QStringLiteral("/"));
        }
    }
    return true;
}

bool run(QSqlDatabase db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        // Only the start of the statement is logged, since a batched INSERT can hold hundreds of
        // rows.
        qWarning() << "scanner fixture:" << query.lastError().text() << statement.left(200);
        return false;
    }
    return true;
}

// An empty result means that the file could not be opened or read. An empty file still has a
// digest of 16 bytes, so the two cases stay apart.
QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result();
}

class CFunctionThread : public CBasicThread
{
public:
    explicit CFunctionThread(const std::function<void()> &work)
        : CBasicThread(false, nullptr, "CScannerTestRun")
        , m_Work(work)
    {
    }
    // The thread has to end before m_Work is destroyed, because runMethod() may still be executing
    // it.
    ~CFunctionThread() override { wait(); }

protected:
    int runMethod() override
    {
        m_Work();
        return 0;
    }

private:
    std::function<void()> m_Work;
};

} // namespace

QDateTime treeTime()
{
    // Fixed in UTC so that the value does not depend on the machine's time zone: 1772359200
    // seconds since the epoch, which seedFromDisk() stores as 1772359200000.
    return QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0), Qt::UTC);
}

QString jobLine(const CArchiveJob &job)
{
    QString line = CFSJobTypes::toString(job.m_JobType);
    const QString source = job.m_SourcePath + job.m_SourceName;
    const QString target = job.m_TargetPath + job.m_TargetName;
    if (!source.isEmpty())
        line += QStringLiteral(" ") + source;
    // The arrow appears only between two places. A job with just a target reads "<Type> /b/y", one
    // with both reads "<Type> /a/x -> /b/y".
    if (!target.isEmpty())
        line += (source.isEmpty() ? QStringLiteral(" ") : QStringLiteral(" -> ")) + target;
    if (job.m_SourceFSID)
        line += QStringLiteral(" src:%1").arg(job.m_SourceFSID);
    if (job.m_TargetFSID)
        line += QStringLiteral(" tgt:%1").arg(job.m_TargetFSID);
    if (job.m_FileID)
        line += QStringLiteral(" id:%1").arg(job.m_FileID);
    // Size 0 is printed, since an empty file is a valid case; a negative size counts as not set,
    // and jobs that are not file jobs show no size at all.
    if (job.m_Size >= 0 && job.isFileJob())
        line += QStringLiteral(" size:%1").arg(job.m_Size);
    return line;
}

// ---- Collector ----------------------------------------------------------------------------------

CJobCollector::CJobCollector(QObject *parent)
    : QObject(parent)
{
}

CJobCollector::~CJobCollector() = default;

QObject *CJobCollector::getIArchiveJobConsumer() const
{
    return const_cast<CJobCollector *>(this);
}

void CJobCollector::attach(CScanJobWorker &worker)
{
    // With a direct connection the collector's own thread needs no event loop, so a test may block
    // in waitForCount() while jobs keep arriving.
    CGuardedHandOver::connect(
        &worker, &CScanJobWorker::newArchiveJob, this, &CJobCollector::onNewArchiveJob, Qt::DirectConnection);
}

void CJobCollector::onNewArchiveJob(CArchiveJob *job)
{
    if (!job)
        return;
    SJob copy;
    copy.type = job->m_JobType;
    copy.spaceID = job->m_SpaceID;
    copy.sourcePath = job->m_SourcePath;
    copy.sourceName = job->m_SourceName;
    copy.targetPath = job->m_TargetPath;
    copy.targetName = job->m_TargetName;
    copy.sourceFSID = job->m_SourceFSID;
    copy.targetFSID = job->m_TargetFSID;
    copy.fileID = job->m_FileID;
    copy.size = job->m_Size;
    copy.creator = int(job->m_Creator);
    copy.afterFailure = job->m_IsScanAfterFailure;
    copy.diskPath = job->m_DiskPath;
    copy.diskName = job->m_DiskName;
    copy.line = jobLine(*job);
    // The job is released only after its last field and its text form have been taken. This
    // happens before locking, so the mutex covers nothing but the list.
    IGuardedEmit::deleteEvent(job);
    QMutexLocker locker(&m_Mutex);
    m_Jobs.append(copy);
    // Woken with the mutex held: a waiter has either not checked the size yet or is already
    // waiting, so it cannot miss this job.
    m_Arrived.wakeAll();
}

QList<CJobCollector::SJob> CJobCollector::jobs() const
{
    QMutexLocker locker(&m_Mutex);
    // The returned list is a snapshot; jobs that arrive later do not change it.
    return m_Jobs;
}

QStringList CJobCollector::lines() const
{
    QMutexLocker locker(&m_Mutex);
    QStringList out;
    for (const SJob &job : m_Jobs)
        out.append(job.line);
    return out;
}

int CJobCollector::count() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Jobs.size();
}

void CJobCollector::clear()
{
    QMutexLocker locker(&m_Mutex);
    m_Jobs.clear();
}

bool CJobCollector::waitForCount(int count, unsigned long timeoutMs) const
{
    QMutexLocker locker(&m_Mutex);
    // The deadline is fixed once, outside the loop. A timeout restarted at each wake-up would grow
    // with every job that arrives.
    const QDeadlineTimer deadline {qint64(timeoutMs)};
    while (m_Jobs.size() < count) {
        // The mutex is held again when wait() returns, so the size is checked a last time: a job
        // may have arrived just as the time ran out.
        if (!m_Arrived.wait(&m_Mutex, deadline))
            return m_Jobs.size() >= count;
    }
    return true;
}

// ---- Fixture ------------------------------------------------------------------------------------

CScannerFixture::CScannerFixture(const char *testName)
    : m_Base(testName)
{
}

CScannerFixture::~CScannerFixture() = default;

quint32 CScannerFixture::addSpace(const QString &name, const QString &fileSystemName)
{
    ArchiverTest::SSpace space;
    space.name = name;
    // Names should stay within Latin-1 and differ from each other, as the global id is derived
    // from the name alone: "one" gives "SCAN-one".
    space.globalId = QByteArray("SCAN-") + name.toLatin1();
    space.fileSystemName = fileSystemName;
    const quint32 spaceID = m_Base.addSpace(space);
    if (spaceID)
        m_GlobalIds.insert(spaceID, space.globalId);
    return spaceID;
}

QByteArray CScannerFixture::globalId(quint32 spaceID) const
{
    // An id that addSpace() did not return gives an empty array.
    return m_GlobalIds.value(spaceID);
}

QString CScannerFixture::absolutePath(quint32 spaceID, const QString &path, const QString &name) const
{
    // Accepts all the path forms by adding a slash and collapsing runs: "/t/s/" with "/a/b/" and
    // "x" becomes "/t/s//a/b//x" and then "/t/s/a/b/x". Without a name the result ends in "/".
    QString joined = spaceRoot(spaceID) + path + QStringLiteral("/") + name;
    joined.replace(QRegExp(QStringLiteral("/+")), QStringLiteral("/"));
    return joined;
}

bool CScannerFixture::makeFolder(quint32 spaceID, const QString &path)
{
    // Missing parents are created as well, and a folder that already exists counts as success.
    return QDir().mkpath(absolutePath(spaceID, path));
}

bool CScannerFixture::writeFile(quint32 spaceID, const QString &path, const QString &name,
    const QByteArray &data, const QDateTime &modified)
{
    return m_Base.writeFile(spaceID, path, name, data, modified.isValid() ? modified : treeTime());
}

bool CScannerFixture::buildTree(quint32 spaceID, int folders, int filesPerFolder, int fileSize)
{
    // Runs on across folders, so file names are unique in the whole tree: with 3 files per folder,
    // d0001 starts at f00003.dat.
    int number = 0;
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("d%1").arg(f, 4, 10, QLatin1Char('0'));
        if (!makeFolder(spaceID, folder))
            return false;
        for (int i = 0; i < filesPerFolder; ++i, ++number) {
            QByteArray data(fileSize, 'x');
            const QByteArray tag = QByteArray::number(number);
            // The number overwrites the start of the filler: file 12 with 4 bytes holds "12xx".
            // Contents differ only while `fileSize` has room for all digits; with 1 byte, files 1
            // and 10 both hold "1".
            for (int k = 0; k < data.size() && k < tag.size(); ++k)
                data[k] = tag[k];
            if (!writeFile(
                    spaceID, folder, QStringLiteral("f%1.dat").arg(number, 5, 10, QLatin1Char('0')), data))
                return false;
        }
    }
    return true;
}

quint64 CScannerFixture::fsId(quint32 spaceID, const QString &path, const QString &name) const
{
    QString full = absolutePath(spaceID, path, name);
    // absolutePath() leaves a trailing slash when no name is given, and with it the system would
    // resolve a link to a folder instead of looking at the link itself. The root "/" keeps its
    // slash.
    if (full.size() > 1 && full.endsWith(QLatin1Char('/')))
        full.chop(1);
    return ArchiverTest::fsId(full);
}

bool CScannerFixture::seedFromDisk(quint32 spaceID, bool fingerprints)
{
    QList<SDiskEntry> entries;
    QString root = spaceRoot(spaceID);
    // Listed before anything is deleted, so a failed listing leaves the earlier rows in place.
    if (!listDisk(root, entries))
        return false;
    QSqlDatabase admin = db().admin();
    // The space's root row (empty Path, Name "/") is kept, because the listing holds only items
    // below the root and would not bring it back.
    if (!run(admin, QStringLiteral("DELETE FROM tbl_version WHERE SpaceID = %1").arg(spaceID))
        || !run(admin,
            QStringLiteral("DELETE FROM tbl_file WHERE SpaceID = %1 AND NOT (Path = '' AND Name = '/')")
                .arg(spaceID)))
        return false;
    admin.transaction();
    // Rows per INSERT, which spares a round trip per row and bounds the statement's length: 1201
    // entries go out as 500, 500 and 201.
    const int batch = 500;
    // Folder and file rows; a file's global id names it for its version below.
    QStringList values;
    // Shared by both passes, which differ only in the head. With nothing collected it succeeds
    // without a statement, so an empty tree or an exactly filled last batch is no error. It
    // empties `values`, which the second pass relies on.
    auto flush = [&](const QString &head) {
        if (values.isEmpty())
            return true;
        const bool ok = run(admin, head + values.join(QStringLiteral(",")));
        values.clear();
        return ok;
    };
    const QString fileHead = QStringLiteral("INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, "
                                            "GlobalID, Created, Flags, NameConfirmed, "
                                            "Permissions, CurrentVersionID, CurrentVersionInFSID) VALUES ");
    // The index i becomes the global id "G<i>" and is used again to find the row in the second
    // pass, so `entries` must keep its order until then. Files start with version 0 and get the
    // real one from the UPDATE at the end; folders keep 4294967295, since that UPDATE skips them.
    for (int i = 0; i < entries.size(); ++i) {
        const SDiskEntry &e = entries.at(i);
        // Milliseconds since the epoch, printed below with format 'f' and no decimals, as the
        // default format would switch to an exponent for numbers this large.
        const double created = double(e.modifiedSecs) * 1000.0;
        // Joined part by part: a name may hold "%".
        values.append(QStringLiteral("(") + QString::number(spaceID) + QStringLiteral(", 'DEVICE', ")
            + quoted(e.name) + QStringLiteral(", ") + quoted(e.path) + QStringLiteral(", ")
            + QString::number(e.fsid) + QStringLiteral(", 'G") + QString::number(i) + QStringLiteral("', ")
            + QString::number(created, 'f', 0) + QStringLiteral(", ") + QString::number(e.folder ? 1 : 0)
            + QStringLiteral(", 0, 0, ")
            + (e.folder ? QStringLiteral("4294967295, 4294967295)") : QStringLiteral("0, 0)")));
        if (values.size() >= batch && !flush(fileHead))
            return false;
    }
    if (!flush(fileHead))
        return false;
    // The server assigns the row ids and a batched INSERT does not report them one by one, so they
    // are read back by global id.
    QHash<QString, quint32> ids;
    {
        QSqlQuery query(admin);
        if (!query.exec(QStringLiteral("SELECT ID, GlobalID FROM tbl_file WHERE SpaceID = %1 AND Flags = 0")
                            .arg(spaceID)))
            return false;
        while (query.next())
            ids.insert(query.value(1).toString(), query.value(0).toUInt());
    }
    const QString versionHead = QStringLiteral(
        "INSERT INTO tbl_version (SpaceID, FileID, CreatorID, GlobalID, Created, Size, VersionNo, Flags, "
        "AddedToSpace, Fingerprint) VALUES ");
    for (int i = 0; i < entries.size(); ++i) {
        const SDiskEntry &e = entries.at(i);
        if (e.folder)
            continue;
        const quint32 fileID = ids.value(QStringLiteral("G%1").arg(i));
        // 0 is what the hash gives for a missing key: the file's row was not found.
        if (!fileID)
            return false;
        const double created = double(e.modifiedSecs) * 1000.0;
        const QByteArray digest = fingerprints ? md5Of(e.absolute) : QByteArray();
        // Chained arg() calls work here, unlike for the file rows, because only numbers and hex
        // digits are filled in and none can bring a "%" of its own. %4 stands twice, so Created
        // and AddedToSpace are equal. The 0x literal stores the raw 16 bytes of the digest, and a
        // file that could not be read gets an empty fingerprint.
        values.append(
            QStringLiteral("(%1, %2, 'DEVICE', 'V%3', %4, %5, 1, 8, %4, %6)")
                .arg(spaceID)
                .arg(fileID)
                .arg(i)
                .arg(created, 0, 'f', 0)
                .arg(e.size)
                .arg(digest.isEmpty() ? QStringLiteral("''")
                                      : QStringLiteral("0x") + QString::fromLatin1(digest.toHex())));
        if (values.size() >= batch && !flush(versionHead))
            return false;
    }
    if (!flush(versionHead))
        return false;
    // Version ids exist only after their INSERT, so the files are linked last. Each file has
    // exactly one version at this point, which makes the join unambiguous.
    if (!run(admin,
            QStringLiteral(
                "UPDATE tbl_file f JOIN tbl_version v ON v.FileID = f.ID AND v.SpaceID = f.SpaceID "
                "SET f.CurrentVersionID = v.ID, f.CurrentVersionInFSID = v.ID "
                "WHERE f.SpaceID = %1 AND f.Flags = 0")
                .arg(spaceID)))
        return false;
    return admin.commit();
}

QStringList CScannerFixture::diskPlaces(quint32 spaceID)
{
    QList<SDiskEntry> entries;
    QStringList places;
    // A failed listing gives one line without any "|", which matches no row line. An empty list
    // would wrongly equal that of a space without rows.
    if (!listDisk(spaceRoot(spaceID), entries))
        return {QStringLiteral("(disk not listed)")};
    for (const SDiskEntry &e : qAsConst(entries))
        places.append(QStringLiteral("%1%2|%3|%4").arg(e.path, e.name).arg(e.fsid).arg(e.folder ? 1 : 0));
    places.sort();
    return places;
}

QStringList CScannerFixture::rowPlaces(quint32 spaceID) const
{
    QStringList places = db().rows(QStringLiteral(
        "SELECT CONCAT(Path, Name, '|', FSID, '|', Flags & 1) FROM tbl_file WHERE SpaceID = %1 AND "
        "(Flags & 2) = 0 AND NOT (Path = '' AND Name = '/')")
                                       .arg(spaceID));
    // Sorted here and not by the server, whose collation may order names differently from the
    // QString order used in diskPlaces().
    places.sort();
    return places;
}

int CScannerFixture::folderRows(quint32 spaceID) const
{
    // Flags is compared as a whole, so a folder row with any further bit set is not counted,
    // whereas rowPlaces() tests single bits.
    return int(db().count(QStringLiteral(
        "SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Flags = 1 AND NOT (Path = '' AND "
        "Name = '/')")
                              .arg(spaceID)));
}

int CScannerFixture::fileRows(quint32 spaceID) const
{
    return int(db().count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Flags = 0").arg(spaceID)));
}

void CScannerFixture::prepareWorker(CScanJobWorker &worker) const
{
    worker.setDataBaseName(dataBaseName());
}

CFileSystemScanJob *CScannerFixture::equalizeJob(quint32 spaceID, bool afterFailure) const
{
    // The root is passed both as the folder to scan and as the space's root, which makes the job
    // cover the whole space; readInJob() passes a folder below it as the first of the two.
    const QString root = spaceRoot(spaceID);
    return new CFileSystemScanJob(CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
        CFileSystemScanJob::ManualTrigger, root, root, globalId(spaceID), spaceID, afterFailure);
}

CFileSystemScanJob *CScannerFixture::readInJob(quint32 spaceID, const QString &path) const
{
    return new CFileSystemScanJob(CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::ReadIn,
        CFileSystemScanJob::Archiver, absolutePath(spaceID, path), spaceRoot(spaceID), globalId(spaceID),
        spaceID, false);
}

bool runInWorkerThread(const std::function<void()> &work, unsigned long timeoutMs)
{
    CFunctionThread thread(work);
    // A thread that could not be started also gives false, so the result alone does not tell this
    // from a timeout.
    if (!thread.startThread())
        return false;
    if (thread.wait(timeoutMs))
        return true;
    // The destructor of `thread` waits again on the way out, so the call can take longer than
    // `timeoutMs`. What `work` captures by reference must live until this function returns.
    thread.exitThread(0, 10000, true);
    return false;
}

} // namespace ScannerTest
