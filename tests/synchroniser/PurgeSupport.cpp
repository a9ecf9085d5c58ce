#include "PurgeSupport.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "archiveManager/CArchiveManager.h"
#include "jobs/CFileSystemScanJob.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CFSJobSynchronizer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace PurgeTest {

namespace {

const qint64 cVersionMSecs = 1600000000000LL;

QString blobOf(const QByteArray &globalSpaceId, const QByteArray &versionGlobalId)
{
    return CArchiveManager::getPathToFileInArchive(
               QString::fromLatin1(globalSpaceId), QString::fromLatin1(versionGlobalId), true, true)
        + QString::fromLatin1(versionGlobalId);
}

bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QDateTime versionTime()
{
    return QDateTime::fromMSecsSinceEpoch(cVersionMSecs, Qt::UTC);
}

bool seedFile(ArchiverTest::CArchiverFixture &fixture, quint32 spaceId, const QByteArray &globalSpaceId,
    const QString &path, const QString &name, const QByteArray &globalId, int versions, SPurgeFile &out,
    bool onDisk)
{
    out = SPurgeFile();
    out.spaceId = spaceId;
    out.globalSpaceId = globalSpaceId;
    out.path = path;
    out.name = name;
    out.globalId = globalId;
    out.content = "content of " + name.toUtf8();

    QList<DBAPITest::SSeed> rows;
    QString parent = QStringLiteral("/");
    const QStringList folders = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        const QString known
            = QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Path = '%2' "
                             "AND Name = '%3'")
                  .arg(spaceId)
                  .arg(parent, folder);
        if (fixture.db().count(known) == 0)
            rows << DBAPITest::dir(parent, folder, "DIR-" + globalId + "-" + folder.toLatin1());
        parent += folder + QLatin1Char('/');
    }
    rows << DBAPITest::file(path, name, globalId);
    for (int i = 1; i <= versions; ++i) {
        const QByteArray versionId = globalId + "-V" + QByteArray::number(i);
        out.versionGlobalIds << versionId;
        rows << DBAPITest::version(globalId, versionId, i, 8, out.content.size(),
            QCryptographicHash::hash(out.content, QCryptographicHash::Md5));
    }
    rows << DBAPITest::current(globalId, out.versionGlobalIds.last());
    const DBAPITest::SSeeded seeded = fixture.db().seed(rows, spaceId);
    out.fileId = seeded.fileId(globalId);
    if (!out.fileId)
        return false;
    for (const QByteArray &versionId : qAsConst(out.versionGlobalIds))
        out.versionIds << seeded.versionId(versionId);

    const QString root = fixture.spaceRoot(spaceId);
    out.file = CPathOperations::makeAbsolutePath(root, path, false) + name;
    out.marker = CPathOperations::placeholderPath(out.file);
    out.parked = root + QStringLiteral(".quorvex/.xchgOut/") + QString::fromLatin1(globalId);
    for (const QByteArray &versionId : qAsConst(out.versionGlobalIds)) {
        out.blobs << blobOf(globalSpaceId, versionId);
        if (!writeBytes(out.blobs.last(), "blob of " + versionId))
            return false;
    }
    if (!QDir().mkpath(CPathOperations::makeAbsolutePath(root, path, false)))
        return false;
    return !onDisk
        || (writeBytes(out.file, out.content) && ArchiverTest::setModified(out.file, versionTime()));
}

CEventFileDeletedLocally *purgeEvent(ArchiverTest::CArchiverFixture &fixture, const SPurgeFile &file,
    unsigned char creatorType, const QString &creatorId)
{
    auto *event = new CEventFileDeletedLocally();
    auto *info = new CEventFileInfo();
    info->setFilePath(file.path);
    info->setFileName(file.name);
    event->setFileInfo(info);
    event->setSpaceID(file.spaceId);
    event->setGlobalSpaceID(QString::fromLatin1(file.globalSpaceId));
    event->setGlobalID(QString::fromLatin1(file.globalId));
    event->setLocalID(file.fileId);
    event->setCreatorType(creatorType);
    event->setGlobalCreatorID(
        creatorId.isEmpty() ? QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID) : creatorId);
    QStringList versions;
    for (const QByteArray &id : file.versionGlobalIds)
        versions << QString::fromLatin1(id);
    event->setGlobalVersionIDs(versions);
    unsigned int eventId = 0;
    if (!fixture.db().api().insertEventIn(file.spaceId, QByteArray("purge ") + file.globalId, eventId, 0,
            event->getGlobalCreatorID().toLatin1(), 1))
        eventId = 0;
    event->setEventID(eventId);
    return event;
}

bool eventInRowExists(ArchiverTest::CArchiverFixture &fixture, quint32 eventId)
{
    return fixture.db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE ID = %1").arg(eventId))
        > 0;
}

int eventOutRows(ArchiverTest::CArchiverFixture &fixture)
{
    return int(fixture.db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")));
}

unsigned int currentVersionInFS(ArchiverTest::CArchiverFixture &fixture, unsigned int fileId)
{
    return unsigned(fixture.db().count(
        QStringLiteral("SELECT IFNULL(CurrentVersionInFSID, 0) FROM tbl_file WHERE ID = %1").arg(fileId)));
}

bool isArchived(ArchiverTest::CArchiverFixture &fixture, unsigned int versionId)
{
    return fixture.db().count(
               QStringLiteral("SELECT Flags & 8 FROM tbl_version WHERE ID = %1").arg(versionId))
        != 0;
}

int versionRows(ArchiverTest::CArchiverFixture &fixture, unsigned int fileId)
{
    return int(
        fixture.db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE FileID = %1").arg(fileId)));
}

bool setImmutable(const QString &path, bool immutable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

QString consistency(ArchiverTest::CArchiverFixture &fixture, const SPurgeFile &file, bool *purged)
{
    const unsigned int inFS = currentVersionInFS(fixture, file.fileId);
    const bool present = QFile::exists(file.file);
    if (purged)
        *purged = inFS == 0;
    if (QFile::exists(file.parked))
        return QStringLiteral("the file was left parked");
    if (inFS != 0) {
        if (!present)
            return QStringLiteral("the database says the file is in the folder, but it is gone");
        if (readBytes(file.file) != file.content)
            return QStringLiteral("the file's content changed");
        if (QFile::exists(file.marker))
            return QStringLiteral("a marker stands beside the file");
    } else {
        if (present)
            return QStringLiteral("the database says no version is in the folder, but the file is there");
        if (!QFile::exists(file.marker))
            return QStringLiteral("the purged file has no marker");
    }
    for (int i = 0; i < file.versionIds.size(); ++i) {
        if (isArchived(fixture, file.versionIds.at(i)) && !QFile::exists(file.blobs.at(i)))
            return QStringLiteral("version %1 is marked archived without its blob").arg(i + 1);
    }
    return QString();
}

CScanJobCatcher::CScanJobCatcher(CFSJobSynchronizer *worker)
{
    CGuardedHandOver::connect(worker, &CFSJobSynchronizer::newFileSystemScanJob, this,
        &CScanJobCatcher::onScanJob, Qt::DirectConnection);
}

bool CScanJobCatcher::recordingScanAsked() const
{
    for (const SScan &scan : scans) {
        if (!scan.afterFailure)
            return true;
    }
    return false;
}

void CScanJobCatcher::onScanJob(CFileSystemScanJob *job)
{
    if (!job)
        return;
    SScan scan;
    scan.spaceId = job->getSpaceID();
    scan.directory = job->getDirectory();
    scan.afterFailure = job->isScanAfterFailure();
    scans << scan;
    IGuardedEmit::deleteEvent(job);
}

} // namespace PurgeTest
