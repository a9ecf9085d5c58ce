/*
 * Runs the scan queue in a thread of its own and passes registrations and space switches on to it.
 * startUp() connects the thread's start and end signals to the queue and starts the thread;
 * shutDown() asks a running scan to stop, ends the thread and then delivers its end to the queue.
 * m_Mutex serialises start, stop and the forwarded changes, and is released before that delivery.
 */
#include "scanner/CFileSystemScanner.h"

#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IScanJobProducer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>

CFileSystemScanner::CFileSystemScanner()
    : QObject(nullptr)
    , m_Scanner()
    , m_ScannerDeamonThread(nullptr)
    , m_Wired(false)
{
    registerInterfacePayloadMetaTypes();
}

// No lock is taken here. Members go in reverse order of declaration, so the thread object is
// destroyed before the queue it was started with.
CFileSystemScanner::~CFileSystemScanner()
{
    stopDeamon();
    deliverThreadEnd();
}

bool CFileSystemScanner::startUp()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    // A second run of the module uses the connections of the first: made again, they would start
    // and stop the queue twice.
    if (!m_Wired) {
        bool connres = bool(connect(
            &m_ScannerDeamonThread, &CBasicThread::threadStarted, &m_Scanner, &CScanner::startUp));
        if (!connres)
            qvThrowAssert("connres", __FILE__, __LINE__);
        // Both ways the thread can end, finished and terminated, must shut the queue down;
        // qOverload<>() picks the shutDown() without arguments.
        connres = bool(connect(&m_ScannerDeamonThread, &CBasicThread::threadFinished, &m_Scanner,
            qOverload<>(&CScanner::shutDown)));
        if (!connres)
            qvThrowAssert("connres", __FILE__, __LINE__);
        connres = bool(connect(&m_ScannerDeamonThread, &CBasicThread::threadTerminated, &m_Scanner,
            qOverload<>(&CScanner::shutDown)));
        if (!connres)
            qvThrowAssert("connres", __FILE__, __LINE__);
        m_Wired = true;
    }
    return startDeamon();
}

bool CFileSystemScanner::startDeamon()
{
    QV_LOG_DEBUG;
    if (m_ScannerDeamonThread.isRunning() || m_ScannerDeamonThread.isStartingUp())
        return false;
    return m_ScannerDeamonThread.startThread(&m_Scanner, QThread::InheritPriority);
}

bool CFileSystemScanner::shutDown()
{
    QV_LOG_DEBUG;
    bool stopped = true;
    {
        // The inner block frees the lock before deliverThreadEnd(): a consumer told of the stop
        // may call back into this object, and the non-recursive mutex would then block its own
        // thread.
        QMutexLocker locker(&m_Mutex);
        stopped = stopDeamon();
    }
    deliverThreadEnd();
    return stopped;
}

bool CFileSystemScanner::stopDeamon()
{
    QV_LOG_DEBUG;
    if (!m_ScannerDeamonThread.isRunning() && !m_ScannerDeamonThread.isStartingUp())
        return true;
    // The scan in progress is asked to stop before its module thread ends: the worker leaves its
    // loops at its next check, and no new run starts from here on.
    if (CScanThreadManagement *management = m_Scanner.threadManagement())
        management->shutDown();
    m_ScannerDeamonThread.exitThread(0, 1000, true);
    // False means that the thread had not ended within this second and terminateThread() was
    // called; shutDown() passes that on. A thread that was not running counts as stopped.
    const bool stopped = m_ScannerDeamonThread.wait(1000);
    if (!stopped) {
        QV_LOG_WARNING;
        m_ScannerDeamonThread.terminateThread(-1, true);
    }
    return stopped;
}

// Qt lets only the thread a receiver lives in send its posted events, so from elsewhere the call
// stays queued for the event loop. The MetaCall filter delivers queued slot calls to the thread
// object and leaves its other events alone.
void CFileSystemScanner::deliverThreadEnd()
{
    // The end of the module thread reaches the queue's shutDown() as a queued call; delivered here
    // the module has reported its stop when shutDown() returns.
    if (QThread::currentThread() == m_ScannerDeamonThread.thread())
        QCoreApplication::sendPostedEvents(&m_ScannerDeamonThread, QEvent::MetaCall);
}

bool CFileSystemScanner::isStarted() const
{
    return m_ScannerDeamonThread.isRunning() || m_ScannerDeamonThread.isStartingUp();
}

bool CFileSystemScanner::isSpaceActive(quint32 spaceID) const
{
    return !m_Scanner.isSpaceExcluded(spaceID);
}

void CFileSystemScanner::activateSpace(quint32 spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    m_Scanner.activateSpace(spaceID);
}

void CFileSystemScanner::deactivateSpace(quint32 spaceID)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    m_Scanner.deactivateSpace(spaceID);
}

IScanJobConsumer *CFileSystemScanner::getScanJobConsumer()
{
    // The queue is a member: the pointer is good only while this object lives and must not be
    // deleted.
    return &m_Scanner;
}

bool CFileSystemScanner::registerArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Scanner.registerArchiveJobConsumer(consumer);
}

bool CFileSystemScanner::unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return m_Scanner.unregisterArchiveJobConsumer(consumer);
}

bool CFileSystemScanner::registerScanJobProducer(IScanJobProducer *producer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    // The cast picks the base class whose registration is meant, since the queue is both a job
    // consumer and a status producer.
    return static_cast<IScanJobConsumer &>(m_Scanner).registerIScanJobProducer(producer);
}

bool CFileSystemScanner::unregisterScanJobProducer(IScanJobProducer *producer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return static_cast<IScanJobConsumer &>(m_Scanner).unregisterIScanJobProducer(producer);
}

bool CFileSystemScanner::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return static_cast<IStatusInfoProducer &>(m_Scanner).registerIStatusInfoConsumer(consumer);
}

bool CFileSystemScanner::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return static_cast<IStatusInfoProducer &>(m_Scanner).unregisterIStatusInfoConsumer(consumer);
}
