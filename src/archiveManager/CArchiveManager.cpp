#include "CArchiveManager.h"

#include "CArchiveCacheWorker.h"
#include "CArchiveCacheWorkerThread.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/IArchiveCacheProgressInfoConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "cryptography/CAtomicTargetFile.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CDiskFlush.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimerEvent>
#include <QUuid>

#include <limits>

namespace {

const QLatin1String cTemporaryBlobPrefix("incoming-");
const QLatin1String cTemporaryBlobSuffix(".part");

// A period of 0 would fire without pause; a value beyond int wraps.
int cleanupInterval(quint32 milliseconds)
{
    const quint32 cDefault = 3600000;
    const quint32 cLongest = quint32(std::numeric_limits<int>::max());
    return int(milliseconds == 0 ? cDefault : qMin(milliseconds, cLongest));
}

void createFolder(const QString &path)
{
    // A folder that cannot be made is not reported here: the caller's file operation fails later.
    // A new folder's name is forced to disk with it: the blobs recorded in it must survive a
    // power cut together with their folder.
    if (!QDir(path).exists() && !CDiskFlush::makeFolder(path))
        QV_LOG_WARNING << "failed to create folder" << path;
}

} // namespace

CArchiveManager::CArchiveManager()
    : QObject(nullptr)
    , m_Started(false)
    , m_ArchiveCacheSize(CIniFileSettings::instance()->getArchiveCacheSize())
    , m_ArchiveCacheEnabled(CIniFileSettings::instance()->isArchiveCacheEnabled())
    , m_ArchiveCacheCleanupInterval(
          cleanupInterval(CIniFileSettings::instance()->getArchiveCacheCleanupInterval()))
    , m_ArchiveCacheSizes(
          {-1, 0, 524288000, 1073741824, 1610612736, 2147483648LL, 5368709120LL, 10737418240LL})
    , m_Worker(nullptr)
    , m_WorkerThread(nullptr)
    , m_TimerId(0)
    , m_JobType(CArchiveCacheWorker::eNone)
    , m_RunningJobType(CArchiveCacheWorker::eNone)
    , m_AccessRequested(false)
    , m_AccessStopped(false)
    , m_DataBase(nullptr)
{
    // The worker has no parent: its thread takes it in for each run.
    m_Worker = new CArchiveCacheWorker(this);
    m_WorkerThread = new CArchiveCacheWorkerThread(this);
    bool connres = connect(
        m_WorkerThread, &CBasicThread::threadStarted, this, &CArchiveManager::onWorkerThreadStarted);
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    connres = connect(
        m_WorkerThread, &CBasicThread::threadFinished, this, &CArchiveManager::onWorkerThreadFinished);
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    connres = connect(
        m_WorkerThread, &CBasicThread::threadTerminated, this, &CArchiveManager::onWorkerThreadTerminated);
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    // The supervisor makes the manager before the reader-writer exists, so no download of this
    // run is in the temporary folder yet. The folders themselves are made by their getters when
    // first needed.
    CArchiveCacheWorker::cleanUpTempArchiveFolderAtStartUp();
}

CArchiveManager::~CArchiveManager()
{
    if (m_TimerId) {
        killTimer(m_TimerId);
        m_TimerId = 0;
    }
    stopWorkerThread();
    // The worker is deleted only once its run is over: a job is never cut off inside a file.
    m_WorkerThread->requestStop();
    m_WorkerThread->QThread::wait();
    delete m_DataBase;
    m_DataBase = nullptr;
    delete m_WorkerThread;
    m_WorkerThread = nullptr;
    delete m_Worker;
    m_Worker = nullptr;
}

QObject *CArchiveManager::getIStatusInfoProducer() const
{
    return const_cast<CArchiveManager *>(this);
}
QObject *CArchiveManager::getIArchiveManagerStatusProducer() const
{
    return const_cast<CArchiveManager *>(this);
}

bool CArchiveManager::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return registerIStatusInfoConsumer(consumer);
}

bool CArchiveManager::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return unregisterIStatusInfoConsumer(consumer);
}

bool CArchiveManager::registerArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return m_Worker->registerIArchiveCacheProgressInfoConsumer(consumer);
}

bool CArchiveManager::unregisterArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return m_Worker->unregisterIArchiveCacheProgressInfoConsumer(consumer);
}

bool CArchiveManager::isStarted() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Started;
}

void CArchiveManager::setArchiveCacheCleanupInterval(int milliseconds)
{
    QMutexLocker locker(&m_Mutex);
    m_ArchiveCacheCleanupInterval = cleanupInterval(quint32(qMax(milliseconds, 0)));
    // A running timer takes the new period from now.
    if (m_TimerId) {
        killTimer(m_TimerId);
        m_TimerId = startTimer(m_ArchiveCacheCleanupInterval);
    }
}

void CArchiveManager::setDataBaseName(const QString &name)
{
    QMutexLocker locker(&m_Mutex);
    m_DataBaseName = name;
    m_Worker->setDataBaseName(name);
    delete m_DataBase;
    m_DataBase = nullptr;
}

CDBFileSystemAPI *CArchiveManager::dataBase()
{
    // Named apart from the other connections of the calling thread, which has its own.
    if (!m_DataBase)
        m_DataBase = new CDBFileSystemAPI(
            CDBFileSystemAPI::threadConnectionName() + QStringLiteral("_archiveManager"), m_DataBaseName);
    return m_DataBase;
}

bool CArchiveManager::getArchiveSize(qint64 &size)
{
    QMutexLocker locker(&m_Mutex);
    bool result = false;
    qvExceptionGuard(__FUNCTION__, "getArchiveSize", "! Unkown exception.",
        [&] { result = dataBase()->getArchiveSize(size); });
    return result;
}

bool CArchiveManager::startUp()
{
    QV_LOG_DEBUG << "starting archive manager ...";
    QMutexLocker locker(&m_Mutex);
    if (m_Started)
        return true;
    m_Started = true;
    // The first clean-up comes one period after the start, whether or not the cache is enabled.
    if (!m_TimerId)
        m_TimerId = startTimer(m_ArchiveCacheCleanupInterval);
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit startingUp(CModuleTypes::eArchiveManager, 0);
            emit started(CModuleTypes::eArchiveManager, 0);
        },
        Qt::QueuedConnection);
    return true;
}

bool CArchiveManager::shutDown()
{
    QV_LOG_DEBUG << "shutting down archive manager ...";
    QMutexLocker locker(&m_Mutex);
    if (m_TimerId) {
        killTimer(m_TimerId);
        m_TimerId = 0;
    }
    // A request still waiting for archive access is withdrawn; the supervisor starts the modules
    // again itself, or is shutting them down anyway.
    if (m_AccessRequested) {
        m_AccessRequested = false;
        emit doAbortStopArchiveAccess();
    }
    clearNotedJob();
    stopWorkerThread();
    if (!m_Started)
        return true;
    m_Started = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit shuttingDown(CModuleTypes::eArchiveManager, 0);
            emit shutDown(CModuleTypes::eArchiveManager, 0);
        },
        Qt::QueuedConnection);
    return true;
}

void CArchiveManager::timerEvent(QTimerEvent *event)
{
    if (!event || event->timerId() != m_TimerId || !m_TimerId)
        return;
    killTimer(m_TimerId);
    m_TimerId = 0;
    if (m_ArchiveCacheEnabled.load()) {
        QV_LOG_DEBUG << "trigger cleanup archive cache ...";
        if (!cleanUpArchiveCache())
            QV_LOG_WARNING << "failed to cleanup archive cache ...";
    }
    // The next period counts from here.
    m_TimerId = startTimer(m_ArchiveCacheCleanupInterval);
}

bool CArchiveManager::checkArchive()
{
    QV_LOG_DEBUG << "check archive requested ...";
    QMutexLocker locker(&m_Mutex);
    return startWorkerThread(CArchiveCacheWorker::eCheckArchive, QString(), QString());
}

bool CArchiveManager::cleanUpArchiveCache()
{
    QV_LOG_DEBUG << "clean up archive cache requested ...";
    QMutexLocker locker(&m_Mutex);
    return startWorkerThread(CArchiveCacheWorker::eCleanUpArchiveCache, QString(), QString());
}

bool CArchiveManager::moveArchive(const QString &sourcePath, const QString &targetPath)
{
    return requestExclusiveJob(CArchiveCacheWorker::eMoveArchive, sourcePath, targetPath);
}

bool CArchiveManager::safeMoveArchive(const QString &sourcePath, const QString &targetPath)
{
    return requestExclusiveJob(CArchiveCacheWorker::eSafeMoveArchive, sourcePath, targetPath);
}

bool CArchiveManager::importArchive(const QString &sourcePath, const QString &targetPath)
{
    return requestExclusiveJob(CArchiveCacheWorker::eImportArchive, sourcePath, targetPath);
}

bool CArchiveManager::exportArchive(const QString &sourcePath, const QString &targetPath)
{
    return requestExclusiveJob(CArchiveCacheWorker::eExportArchive, sourcePath, targetPath);
}

bool CArchiveManager::deleteArchive(const QString &sourcePath)
{
    return requestExclusiveJob(CArchiveCacheWorker::eDeleteArchive, sourcePath, QString());
}

bool CArchiveManager::isWorkerBusy() const
{
    settleWorker();
    return m_WorkerThread->isBusy();
}

void CArchiveManager::settleWorker() const
{
    // A run that has ended has queued its end reports to the thread object; they must be heard
    // before the next decision, or an old report would end the next run's bookkeeping.
    if (!m_WorkerThread->isBusy() && QThread::currentThread() == thread())
        QCoreApplication::sendPostedEvents(m_WorkerThread, QEvent::MetaCall);
}

bool CArchiveManager::requestExclusiveJob(int jobType, const QString &sourcePath, const QString &targetPath)
{
    QV_LOG_DEBUG << "archive job requested:" << jobType << sourcePath << targetPath;
    QMutexLocker locker(&m_Mutex);
    if (isWorkerBusy()) {
        QV_LOG_WARNING << "worker already running, skipping job ...";
        return false;
    }
    // A request made while an earlier one still waits replaces it; access is asked for once.
    m_JobType = jobType;
    m_SourcePath = sourcePath;
    m_TargetPath = targetPath;
    if (m_AccessStopped) {
        runNotedJobOrGiveBackAccess();
        return true;
    }
    if (!m_AccessRequested) {
        m_AccessRequested = true;
        emit doStopArchiveAccess();
    }
    return true;
}

void CArchiveManager::onStoppedArchiveAccess()
{
    QV_LOG_DEBUG << "archive access stopped";
    QMutexLocker locker(&m_Mutex);
    if (m_AccessStopped && !m_AccessRequested) {
        // A second answer to one stop: access is ours already.
        QV_LOG_DEBUG << "archive access was stopped already";
        return;
    }
    m_AccessRequested = false;
    m_AccessStopped = true;
    settleWorker();
    if (m_WorkerThread->isBusy() && m_RunningJobType != CArchiveCacheWorker::eNone) {
        // A check or clean-up took the worker meanwhile: the noted job follows when it ends.
        QV_LOG_DEBUG << "waiting for the running job" << m_RunningJobType << "before job" << m_JobType;
        return;
    }
    runNotedJobOrGiveBackAccess();
}

void CArchiveManager::runNotedJobOrGiveBackAccess()
{
    const int job = m_JobType;
    if (job < CArchiveCacheWorker::eMoveArchive || job > CArchiveCacheWorker::eDeleteArchive) {
        // Withdrawn meanwhile: nothing needs the archive to itself.
        clearNotedJob();
        giveBackArchiveAccess();
        return;
    }
    const QString source = m_SourcePath;
    const QString target = m_TargetPath;
    clearNotedJob();
    if (!startWorkerThread(job, source, target))
        giveBackArchiveAccess();
}

void CArchiveManager::giveBackArchiveAccess()
{
    if (!m_AccessStopped)
        return;
    m_AccessStopped = false;
    QV_LOG_DEBUG << "giving back archive access ...";
    emit doStartArchiveAccess();
}

void CArchiveManager::clearNotedJob()
{
    m_JobType = CArchiveCacheWorker::eNone;
    m_SourcePath.clear();
    m_TargetPath.clear();
}

bool CArchiveManager::startWorkerThread(int jobType, const QString &sourcePath, const QString &targetPath)
{
    if (isWorkerBusy()) {
        QV_LOG_WARNING << "worker already running, skipping job ...";
        return false;
    }
    // Kinds 3 to 7 rewrite the archive folders: never without archive access stopped.
    if (jobType >= CArchiveCacheWorker::eMoveArchive && jobType <= CArchiveCacheWorker::eDeleteArchive
        && !m_AccessStopped) {
        QV_LOG_CRITICAL << "archive access is not stopped, skipping job" << jobType;
        return false;
    }
    m_Worker->setJob(jobType, sourcePath, targetPath);
    QV_LOG_DEBUG << "starting archive cache worker ...";
    m_RunningJobType = jobType;
    if (!m_WorkerThread->startThread(m_Worker, QThread::InheritPriority)) {
        m_RunningJobType = CArchiveCacheWorker::eNone;
        return false;
    }
    return true;
}

bool CArchiveManager::stopWorkerThread()
{
    settleWorker();
    if (!m_WorkerThread->isBusy())
        return false;
    QV_LOG_DEBUG << "stopping archive cache worker ...";
    // Never killed: a job stops between two files or rows, and one that still holds a file or
    // a connection after the bounded waits ends on its own; its end report gives access back.
    m_WorkerThread->requestStop();
    if (!m_WorkerThread->QThread::wait(cShutDownTimeOut) && !m_WorkerThread->QThread::wait(cShutDownTimeOut))
        QV_LOG_WARNING << "archive cache worker still finishing its current step ...";
    return true;
}

void CArchiveManager::stopArchiveProcessing(bool startArchiveAccess)
{
    QV_LOG_DEBUG << "stop archive processing requested ...";
    QMutexLocker locker(&m_Mutex);
    const bool waiting = m_AccessRequested;
    clearNotedJob();
    if (stopWorkerThread()) {
        // The end report of the run gives archive access back when it was stopped; a request
        // still waiting is withdrawn here.
        if (waiting) {
            m_AccessRequested = false;
            emit doAbortStopArchiveAccess();
            if (startArchiveAccess)
                emit doStartArchiveAccess();
        }
        return;
    }
    // No job ran; a request to stop archive access may still be under way.
    m_AccessRequested = false;
    m_AccessStopped = false;
    emit doAbortStopArchiveAccess();
    if (startArchiveAccess)
        emit doStartArchiveAccess();
}

void CArchiveManager::onWorkerThreadStarted()
{
    QV_LOG_DEBUG << "archive cache worker started";
}

void CArchiveManager::onWorkerThreadFinished()
{
    QV_LOG_DEBUG << "archive cache worker finished";
    onWorkerThreadEnded();
}

void CArchiveManager::onWorkerThreadTerminated()
{
    QV_LOG_DEBUG << "archive cache worker terminated";
    onWorkerThreadEnded();
}

void CArchiveManager::onWorkerThreadEnded()
{
    QMutexLocker locker(&m_Mutex);
    // A forced end reports twice; the second report finds the run already accounted for.
    if (m_RunningJobType == CArchiveCacheWorker::eNone)
        return;
    m_RunningJobType = CArchiveCacheWorker::eNone;
    if (!m_AccessStopped)
        return;
    // The thread's own end bookkeeping is queued behind this report: the next job (or the
    // return of archive access) follows it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QMutexLocker locker(&m_Mutex);
            if (m_AccessStopped && m_RunningJobType == CArchiveCacheWorker::eNone && !isWorkerBusy())
                runNotedJobOrGiveBackAccess();
        },
        Qt::QueuedConnection);
}

QString CArchiveManager::getLocalArchiveGroupPath(bool create)
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    QString group = settings->getDefaultArchivGroupPath();
    if (group.isEmpty()) {
        group = QV2GlobalData()->getUserAppPath();
        settings->setDefaultArchivGroupPath(group);
    }
    // The folder names are appended directly, so a group path must end with a separator.
    if (!group.endsWith(QLatin1Char('/')))
        group += QLatin1Char('/');
    if (create)
        createFolder(group);
    return group;
}

QString CArchiveManager::groupFolder(const QString &name, bool absolute, bool create)
{
    if (!absolute)
        return name;
    const QString path = getLocalArchiveGroupPath(true) + name;
    if (create)
        createFolder(path);
    return path;
}

QString CArchiveManager::getLocalArchiveFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_ARCHIV_FOLDER), absolute, create);
}

QString CArchiveManager::archiveSubFolder(const char *name, bool absolute, bool create)
{
    if (!absolute)
        return QLatin1String(name);
    const QString path = getLocalArchiveFolder(true, true) + QLatin1String(name);
    if (create)
        createFolder(path);
    return path;
}

QString CArchiveManager::getLocalTempArchiveFolder(bool absolute, bool create)
{
    return archiveSubFolder(C_ARCHIV_TEMP_FOLDER, absolute, create);
}

QString CArchiveManager::getLocalHeldBlobFolder(bool absolute, bool create)
{
    return archiveSubFolder(C_ARCHIV_HELD_FOLDER, absolute, create);
}

QString CArchiveManager::getLocalTempUpdateFolder(bool absolute, bool create)
{
    return archiveSubFolder(C_ARCHIV_TEMP_UPDATE, absolute, create);
}

QString CArchiveManager::getLocalPreArchiveFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_PRE_ARCHIV_FOLDER), absolute, create);
}

QString CArchiveManager::getLocalPreArchive(quint32 spaceID, bool absolute, bool create)
{
    // A relative name is only a name: nothing is created for it (never under the working folder).
    return groupFolder(QString::fromLatin1(C_PREPARED_PRE_ARCHIV_FOLDER).arg(spaceID), absolute, create);
}

QString CArchiveManager::getPathToFileInArchive(
    const QString &globalSpaceID, const QString &globalVersionID, bool absolute, bool create)
{
    // Ids come from other members and depots: one that could climb out of the archive or name a
    // folder instead of a blob is refused before any path is built from it.
    if (!CSpacePathGuard::isSafeGlobalID(globalSpaceID)
        || !CSpacePathGuard::isSafeGlobalID(globalVersionID)) {
        QV_LOG_WARNING << "refusing unsafe global id - space:" << globalSpaceID
                       << "version:" << globalVersionID;
        return QString();
    }
    const QString prefix = globalVersionID.left(2).toUpper();
    QString path = QStringLiteral("%1%2/%3").arg(
        getLocalArchiveFolder(absolute, true), globalSpaceID.toUpper(), prefix);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (create && absolute)
        createFolder(path);
    return path;
}

QString CArchiveManager::getPathToBlobInArchive(
    const QString &globalSpaceID, const QString &globalVersionID, bool create)
{
    const QString folder = getPathToFileInArchive(globalSpaceID, globalVersionID, true, create);
    // A refused id names no folder: never fall back to a relative path.
    return folder.isEmpty() ? QString() : folder + globalVersionID;
}

QString CArchiveManager::getSpaceArchiveFolder(const QString &globalSpaceID, bool absolute, bool create)
{
    if (!CSpacePathGuard::isSafeGlobalID(globalSpaceID)) {
        QV_LOG_WARNING << "refusing unsafe global space id:" << globalSpaceID;
        return QString();
    }
    const QString path = getLocalArchiveFolder(absolute, true) + globalSpaceID.toUpper() + QLatin1Char('/');
    if (create && absolute)
        createFolder(path);
    return path;
}

bool CArchiveManager::blobExistsInArchive(
    quint32 spaceID, const QByteArray &globalVersionID, QFileInfo &fileInfo)
{
    // Bytes are text up to the first zero byte.
    const int zero = globalVersionID.indexOf('\0');
    const QString versionID = QString::fromLatin1(zero < 0 ? globalVersionID : globalVersionID.left(zero));
    QString globalSpaceID;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    if (!spaces || !spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        QV_LOG_CRITICAL << "getGlobalIDForSpace failed" << spaceID << "version: " << versionID;
        return false;
    }
    const QString blob = getPathToBlobInArchive(globalSpaceID, versionID, true);
    if (blob.isEmpty())
        return false;
    fileInfo.setFile(blob);
    return fileInfo.exists();
}

void CArchiveManager::refreshPaths()
{
    getLocalArchiveGroupPath(true);
    getLocalArchiveFolder(true, true);
    getLocalPreArchiveFolder(true, true);
    getLocalTempArchiveFolder(true, true);
    getLocalTempUpdateFolder(true, true);
    getLocalPublishFolder(true, true);
    getLocalRestoredVersionsFolder(true, true);
    getLocalToDeleteFolder(true, true);
    getLocalTempCompareFolder(true, true);
}

QString CArchiveManager::newTemporaryBlobName()
{
    return cTemporaryBlobPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + cTemporaryBlobSuffix;
}

bool CArchiveManager::isTemporaryBlobName(const QString &name)
{
    if (!name.startsWith(cTemporaryBlobPrefix))
        return false;
    if (name.endsWith(cTemporaryBlobSuffix))
        return true;
    // The converter writes the blob through a temporary file of its own beside it.
    const int mark = name.lastIndexOf(QLatin1String(".qvtmp."));
    return mark > 0 && name.leftRef(mark).endsWith(cTemporaryBlobSuffix)
        && CAtomicTargetFile::isTemporaryName(name);
}

QString CArchiveManager::getLocalToDeleteFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_TO_DELETE_FOLDER), absolute, create);
}

QString CArchiveManager::getLocalPublishFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_PUBLISH_FOLDER), absolute, create);
}

QString CArchiveManager::getLocalRestoredVersionsFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_RESTORED_VERSIONS_FOLDER), absolute, create);
}

QString CArchiveManager::getLocalTempCompareFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_TEMP_COMPARE_FOLDER), absolute, create);
}
