#include "CFileSystemArchiver.h"

#include "QV2Interfaces/CSwitchBoard.h"
#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IDelayedFileInfoProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>

CFileSystemArchiver::CFileSystemArchiver()
    : QObject(nullptr)
    , m_Archiver()
    , m_ArchiverThread(nullptr)
    , m_WorkerWired(false)
{
    registerInterfacePayloadMetaTypes();
    // The user's sync-now request forces every delayed job of every space, whatever it carries.
    const bool connectResult = bool(connect(CSingleton<CSwitchBoard>::instance(), &CSwitchBoard::doSyncNow,
        this, [this](bool) { forceAllDelayedJobs(0); }));
    if (!connectResult)
        qvThrowAssert("connect_result", __FILE__, __LINE__);
}

CFileSystemArchiver::~CFileSystemArchiver()
{
    stopDeamon();
}

bool CFileSystemArchiver::startUp()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    wireWorker();
    return startDeamon();
}

void CFileSystemArchiver::wireWorker()
{
    // A second run of the module uses the connections of the first: made again, they would start
    // and stop the worker twice.
    if (m_WorkerWired)
        return;
    bool connres
        = bool(connect(&m_ArchiverThread, &CBasicThread::threadStarted, &m_Archiver, &CArchiver::startUp));
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    connres = bool(connect(
        &m_ArchiverThread, &CBasicThread::threadFinished, &m_Archiver, qOverload<>(&CArchiver::shutDown)));
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    connres = bool(connect(
        &m_ArchiverThread, &CBasicThread::threadTerminated, &m_Archiver, qOverload<>(&CArchiver::shutDown)));
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    connres = bool(connect(&m_Archiver, &CArchiver::doStartDelayed, &m_Archiver, &CArchiver::onStartDelayed));
    if (!connres)
        qvThrowAssert("connres", __FILE__, __LINE__);
    m_WorkerWired = true;
}

bool CFileSystemArchiver::startDeamon()
{
    QV_LOG_DEBUG;
    if (m_ArchiverThread.isRunning())
        return false;
    return m_ArchiverThread.startThread(&m_Archiver, QThread::InheritPriority);
}

bool CFileSystemArchiver::shutDown()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return stopDeamon();
}

bool CFileSystemArchiver::stopDeamon()
{
    QV_LOG_DEBUG;
    // A thread still starting up is stopped as well: it would otherwise run on unstopped.
    if (!m_ArchiverThread.isRunning() && !m_ArchiverThread.isStartingUp())
        return true;
    m_ArchiverThread.exitThread(0, 1000, true);
    const bool stopped = m_ArchiverThread.wait(1000);
    if (!stopped) {
        QV_LOG_WARNING;
        m_ArchiverThread.terminateThread(-1, true);
    }
    deliverThreadEnd();
    return stopped;
}

void CFileSystemArchiver::deliverThreadEnd()
{
    // The thread's end reaches the worker's shutDown() as a queued call. Delivered here, the job
    // workers are stopped before the stop returns: nothing of the module runs on after the module
    // was stopped, and the threads they were started from never end before them.
    if (QThread::currentThread() == m_ArchiverThread.thread())
        QCoreApplication::sendPostedEvents(&m_ArchiverThread, QEvent::MetaCall);
}

bool CFileSystemArchiver::isStarted() const
{
    return m_ArchiverThread.isRunning() || m_ArchiverThread.isStartingUp();
}

bool CFileSystemArchiver::isSpaceActive(quint32 spaceID) const
{
    return !m_Archiver.isSpaceExcluded(spaceID);
}

void CFileSystemArchiver::setClock(const std::function<QDateTime()> &clock)
{
    QMutexLocker locker(&m_Mutex);
    m_Archiver.setClock(clock);
}

void CFileSystemArchiver::activateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    m_Archiver.activateSpace(spaceID);
}

void CFileSystemArchiver::deactivateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    m_Archiver.deactivateSpace(spaceID);
}

void CFileSystemArchiver::removeAllJobs(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    m_Archiver.removeAllJobs(spaceID);
}

void CFileSystemArchiver::forceAllDelayedJobs(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    m_Archiver.forceAllDelayedJobs(spaceID);
}

IArchiveJobConsumer *CFileSystemArchiver::getArchiveJobConsumer()
{
    return &m_Archiver;
}

IDelayedFileInfoProducer *CFileSystemArchiver::getDelayedFileInfoProducer()
{
    return &m_Archiver;
}

bool CFileSystemArchiver::registerArchiveJobProducer(IArchiveJobProducer *producer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return static_cast<IArchiveJobConsumer &>(m_Archiver).registerIArchiveJobProducer(producer);
}

bool CFileSystemArchiver::unregisterArchiveJobProducer(IArchiveJobProducer *producer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return static_cast<IArchiveJobConsumer &>(m_Archiver).unregisterIArchiveJobProducer(producer);
}

bool CFileSystemArchiver::registerEventConsumer(IEventConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return m_Archiver.registerEventConsumer(consumer);
}

bool CFileSystemArchiver::unregisterEventConsumer(IEventConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return m_Archiver.unregisterEventConsumer(consumer);
}

bool CFileSystemArchiver::registerGuiNotificationConsumer(IGuiNotificationConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return m_Archiver.registerGuiNotificationConsumer(consumer);
}

bool CFileSystemArchiver::unregisterGuiNotificationConsumer(IGuiNotificationConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return m_Archiver.unregisterGuiNotificationConsumer(consumer);
}

bool CFileSystemArchiver::registerScanJobConsumer(IScanJobConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return m_Archiver.registerScanJobConsumer(consumer);
}

bool CFileSystemArchiver::unregisterScanJobConsumer(IScanJobConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return m_Archiver.unregisterScanJobConsumer(consumer);
}

bool CFileSystemArchiver::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return static_cast<IStatusInfoProducer &>(m_Archiver).registerIStatusInfoConsumer(consumer);
}

bool CFileSystemArchiver::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return static_cast<IStatusInfoProducer &>(m_Archiver).unregisterIStatusInfoConsumer(consumer);
}

bool CFileSystemArchiver::registerDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return static_cast<IDelayedFileInfoProducer &>(m_Archiver).registerIDelayedFileInfoConsumer(consumer);
}

bool CFileSystemArchiver::unregisterDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return static_cast<IDelayedFileInfoProducer &>(m_Archiver).unregisterIDelayedFileInfoConsumer(consumer);
}

bool CFileSystemArchiver::registerHistoryEventConsumer(IHistoryEventConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return m_Archiver.registerHistoryEventConsumer(consumer);
}

bool CFileSystemArchiver::unregisterHistoryEventConsumer(IHistoryEventConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    return m_Archiver.unregisterHistoryEventConsumer(consumer);
}
