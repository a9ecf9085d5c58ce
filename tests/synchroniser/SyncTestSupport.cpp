#include "SyncTestSupport.h"

#include "ArchiverSupport.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileMoved.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventFolderRenamed.h"
#include "EventsAndMessages/CEventsError.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "jobs/CFileSystemScanJob.h"
#include "misc/CPathOperations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace SyncTest {

quint32 addSpace(
    ArchiverTest::CArchiverFixture &fixture, const QString &name, const QByteArray &globalSpaceID)
{
    ArchiverTest::SSpace space;
    space.name = name;
    space.globalId = globalSpaceID;
    return fixture.addSpace(space);
}

quint32 addSpaceWithDocs(ArchiverTest::CArchiverFixture &fixture, const QString &name,
    const QByteArray &globalSpaceID, quint32 *docsID)
{
    const quint32 spaceID = addSpace(fixture, name, globalSpaceID);
    if (!spaceID)
        return 0;
    const quint32 docs
        = fixture.db()
              .seed({DBAPITest::dir(QStringLiteral("/"), QStringLiteral("docs"), "DOCS-1")}, spaceID)
              .fileId("DOCS-1");
    if (docsID)
        *docsID = docs;
    return docs ? spaceID : 0;
}

QSqlError injectedFault()
{
    return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"), QSqlError::StatementError,
        QStringLiteral("1064"));
}

void failStatementAt(
    CFSJobSynchronizer &worker, int n, const std::shared_ptr<int> &calls, const std::shared_ptr<bool> &fired)
{
    worker.setDataBaseHook([n, calls, fired](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([n, calls, fired](const QString &, int) {
            if ((*calls)++ != n)
                return QSqlError();
            *fired = true;
            return injectedFault();
        });
    });
}

void failPlannedStatement(CFSJobSynchronizer &worker, const int &failing, int &calls, bool &fired)
{
    worker.setDataBaseHook([&failing, &calls, &fired](CDBFileSystemAPI *api) {
        api->dbConnection().setFaultHook([&failing, &calls, &fired](const QString &, int) {
            if (failing < 0 || calls++ != failing)
                return QSqlError();
            fired = true;
            return injectedFault();
        });
    });
}

CDBConnection *freshWorkerConnection(CFSJobSynchronizer &worker)
{
    CDBFileSystemAPI *api = nullptr;
    worker.setDataBaseHook([&api](CDBFileSystemAPI *db) { api = db; });
    worker.context().dataBase();
    worker.setDataBaseHook(CFSJobSynchronizer::TDataBaseHook());
    return api ? &api->dbConnection() : nullptr;
}

void failConnectionStatementAt(CDBConnection &connection, const int &failing, int &calls, bool &fired)
{
    connection.setFaultHook([&failing, &calls, &fired](const QString &, int) {
        if (calls++ != failing)
            return QSqlError();
        fired = true;
        return injectedFault();
    });
}

std::unique_ptr<CFSJobSynchronizer> newPlannedFaultWorker(const ArchiverTest::CArchiverFixture &fixture,
    CSynchronizer *queue, const int &failing, int &calls, bool &fired)
{
    auto worker = std::make_unique<CFSJobSynchronizer>(nullptr, queue);
    worker->setDataBaseName(fixture.dataBaseName());
    failPlannedStatement(*worker, failing, calls, fired);
    return worker;
}

bool makeExchangeFolders(const QString &root)
{
    return QDir().mkpath(root + QStringLiteral(".quorvex/.xchgIn"))
        && QDir().mkpath(root + QStringLiteral(".quorvex/.xchgOut"));
}

namespace {

// "<path><name> > <new path><new name>" of a rename or a move; empty for any other event.
QString relocationOf(AEvent *event)
{
    auto *fileEvent = dynamic_cast<CEventsFile *>(event);
    CEventFileInfo *info = fileEvent ? fileEvent->getFileInfo() : nullptr;
    if (!info)
        return QString();
    QString path = info->getFilePath();
    QString name = info->getFileName();
    if (auto *e = dynamic_cast<CEventFileRenamed *>(event)) {
        name = e->getNewFileName();
    } else if (auto *e = dynamic_cast<CEventFolderRenamed *>(event)) {
        name = e->getNewFileName();
    } else if (auto *e = dynamic_cast<CEventFileMoved *>(event)) {
        path = e->getNewPath();
        if (auto *both = dynamic_cast<CEventFileMovedAndRenamed *>(event))
            name = both->getNewName();
    } else if (auto *e = dynamic_cast<CEventFolderMoved *>(event)) {
        path = e->getNewPath();
        if (auto *both = dynamic_cast<CEventFolderMovedAndRenamed *>(event))
            name = both->getNewName();
    } else {
        return QString();
    }
    return info->getFilePath() + info->getFileName() + QStringLiteral(" > ") + path + name;
}

} // namespace

void CHistoryCounter::onNewHistoryEvent(AEvent *event)
{
    if (!event)
        return;
    classTypes.append(event->getClassTypeID());
    if (const CEventsError *error = dynamic_cast<const CEventsError *>(event))
        errors.append(error->getErrorMessage());
    const QString relocation = relocationOf(event);
    if (!relocation.isEmpty())
        relocations.append(relocation);
    IGuardedEmit::deleteEvent(event);
}

void connectHistory(CFSJobSynchronizer &worker, CHistoryCounter &counter)
{
    CGuardedHandOver::connect(&worker, &CFSJobSynchronizer::newHistoryEvent, &counter,
        &CHistoryCounter::onNewHistoryEvent, Qt::DirectConnection);
}

CPlainWorkerBench::~CPlainWorkerBench() = default;

bool CPlainWorkerBench::openFixture(const char *name)
{
    registerInterfacePayloadMetaTypes();
    m_Fix = std::make_unique<ArchiverTest::CArchiverFixture>(name);
    return m_Fix->isValid();
}

bool CPlainWorkerBench::openSpace(const QString &name, const QByteArray &globalPrefix)
{
    m_LiveAtStart = IGuardedEmit::liveObjects();
    m_GlobalSpace = globalPrefix + QByteArray::number(++m_Counter);
    m_Space = addSpace(*m_Fix, name + QString::number(m_Counter), m_GlobalSpace);
    return m_Space != 0;
}

void CPlainWorkerBench::openWorker()
{
    m_Queue = std::make_unique<CSynchronizer>(false);
    m_Failing = -1;
    m_Worker = newPlannedFaultWorker(*m_Fix, m_Queue.get(), m_Failing, m_Calls, m_Fired);
}

void CPlainWorkerBench::closeWorker()
{
    m_Worker.reset();
    m_Queue.reset();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList userEntries(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status;
        if (path.mid(root.size()).startsWith(QLatin1String(".quorvex"))
            || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        if (S_ISLNK(status.st_mode))
            entries << QStringLiteral("link:") + QFile::symLinkTarget(path).section(QLatin1Char('/'), -1);
        else if (S_ISFIFO(status.st_mode))
            entries << QStringLiteral("fifo");
        else if (S_ISREG(status.st_mode))
            entries << QStringLiteral("file:") + QString::fromLatin1(readBytes(path).toHex());
    }
    return entries;
}

void CWorkerSink::clear()
{
    history.clear();
    sent = 0;
    scans.clear();
}

void CWorkerSink::onNewHistoryEvent(AEvent *event)
{
    if (!event)
        return;
    history.append(event->getClassTypeID());
    IGuardedEmit::deleteEvent(event);
}

void CWorkerSink::onNewEvent(AEvent *event)
{
    if (!event)
        return;
    ++sent;
    IGuardedEmit::deleteEvent(event);
}

void CWorkerSink::onScanJob(CFileSystemScanJob *job)
{
    if (!job)
        return;
    scans.append(job->getDirectory());
    IGuardedEmit::deleteEvent(job);
}

void connectSink(CFSJobSynchronizer &worker, CWorkerSink &sink, bool outgoing)
{
    CGuardedHandOver::connect(&worker, &CFSJobSynchronizer::newHistoryEvent, &sink,
        &CWorkerSink::onNewHistoryEvent, Qt::DirectConnection);
    if (outgoing)
        CGuardedHandOver::connect(
            &worker, &CFSJobSynchronizer::newEvent, &sink, &CWorkerSink::onNewEvent, Qt::DirectConnection);
    CGuardedHandOver::connect(&worker, &CFSJobSynchronizer::newFileSystemScanJob, &sink,
        &CWorkerSink::onScanJob, Qt::DirectConnection);
}

void seedFileWithVersion(ArchiverTest::CArchiverFixture &fixture, quint32 spaceID, const QString &folder,
    const QString &name, const QByteArray &globalID, bool current, bool inFolder, const QString &disk,
    const QByteArray &content, const QDateTime &modified, unsigned int flags)
{
    const QByteArray versionID = globalID + "-V1";
    QList<DBAPITest::SSeed> rows {DBAPITest::file(folder, name, globalID, flags),
        DBAPITest::version(globalID, versionID, 1, 0, content.size(),
            QCryptographicHash::hash(content, QCryptographicHash::Md5))};
    if (current)
        rows.append(DBAPITest::current(globalID, versionID));
    QVERIFY(fixture.db().seed(rows, spaceID).fileId(globalID));
    if (!inFolder)
        QVERIFY(fixture.db().exec(QStringLiteral(
            "UPDATE tbl_file SET CurrentVersionInFSID = 0 WHERE SpaceID = %1 AND GlobalID = '%2'")
                                      .arg(spaceID)
                                      .arg(QString::fromLatin1(globalID))));
    const QString relative = folder.mid(1);
    if (disk == QLatin1String("same"))
        QVERIFY(fixture.writeFile(spaceID, relative, name, content, modified));
    else if (disk == QLatin1String("size"))
        QVERIFY(fixture.writeFile(spaceID, relative, name, content + "more", modified));
    else if (disk == QLatin1String("time"))
        QVERIFY(fixture.writeFile(spaceID, relative, name, content, modified.addSecs(3600)));
    else if (disk == QLatin1String("placeholder"))
        QVERIFY(fixture.writeFile(spaceID, relative, CPathOperations::placeholderName(name), QByteArray()));
}

} // namespace SyncTest
