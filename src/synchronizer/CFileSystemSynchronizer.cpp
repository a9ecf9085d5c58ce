#include "synchronizer/CFileSystemSynchronizer.h"

#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IEventProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QMutexLocker>

CSynchronizerDeamonThread::CSynchronizerDeamonThread(QObject *parent)
    : CBasicThread(true, parent, "CSynchronizerDeamonThread")
{
}

CSynchronizerDeamonThread::~CSynchronizerDeamonThread() = default;

CFileSystemSynchronizer::CFileSystemSynchronizer()
    : QObject(nullptr)
    , m_Synchronizer()
    , m_DeamonThread(nullptr)
    , m_Wired(false)
{
    registerInterfacePayloadMetaTypes();
}

CFileSystemSynchronizer::~CFileSystemSynchronizer()
{
    stopDeamon();
}

bool CFileSystemSynchronizer::startUp()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    // A second run of the module uses the connections of the first: made again, they would start
    // and stop the queue twice.
    if (!m_Wired) {
        bool connres = bool(
            connect(&m_DeamonThread, &CBasicThread::threadStarted, &m_Synchronizer, &CSynchronizer::startUp));
        if (!connres)
            qvThrowAssert("connres", __FILE__, __LINE__);
        connres = bool(connect(&m_DeamonThread, &CBasicThread::threadFinished, &m_Synchronizer,
            qOverload<>(&CSynchronizer::shutDown)));
        if (!connres)
            qvThrowAssert("connres", __FILE__, __LINE__);
        connres = bool(connect(&m_DeamonThread, &CBasicThread::threadTerminated, &m_Synchronizer,
            qOverload<>(&CSynchronizer::shutDown)));
        if (!connres)
            qvThrowAssert("connres", __FILE__, __LINE__);
        m_Wired = true;
    }
    return startDeamon();
}

bool CFileSystemSynchronizer::startDeamon()
{
    QV_LOG_DEBUG;
    if (m_DeamonThread.isRunning() || m_DeamonThread.isStartingUp())
        return false;
    return m_DeamonThread.startThread(&m_Synchronizer, QThread::InheritPriority);
}

bool CFileSystemSynchronizer::shutDown()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    return stopDeamon();
}

bool CFileSystemSynchronizer::stopDeamon()
{
    QV_LOG_DEBUG;
    // A thread still starting up is stopped as well: it would otherwise run on unstopped.
    if (!m_DeamonThread.isRunning() && !m_DeamonThread.isStartingUp())
        return true;
    m_DeamonThread.exitThread(0, 1000, true);
    const bool stopped = m_DeamonThread.wait(1000);
    if (!stopped) {
        QV_LOG_WARNING;
        m_DeamonThread.terminateThread(-1, true);
    }
    deliverThreadEnd();
    return stopped;
}

void CFileSystemSynchronizer::deliverThreadEnd()
{
    // The thread's end reaches the queue's shutDown() as a queued call. Delivered here, the worker
    // is stopped before the stop returns: nothing of the module runs on after the module was
    // stopped.
    if (QThread::currentThread() == m_DeamonThread.thread())
        QCoreApplication::sendPostedEvents(&m_DeamonThread, QEvent::MetaCall);
}

bool CFileSystemSynchronizer::isStarted() const
{
    return m_DeamonThread.isRunning() || m_DeamonThread.isStartingUp();
}

bool CFileSystemSynchronizer::isSpaceActive(quint32 spaceID) const
{
    return !m_Synchronizer.isSpaceDeactivated(spaceID);
}

bool CFileSystemSynchronizer::isSpaceReadOnly(quint32 spaceID) const
{
    return m_Synchronizer.isReadOnlySpace(spaceID);
}

#define QV_SYNC_FACADE_SPACE(name)                                                                           \
    void CFileSystemSynchronizer::name(quint32 spaceID)                                                      \
    {                                                                                                        \
        QV_LOG_DEBUG;                                                                                        \
        QMutexLocker locker(&m_Mutex);                                                                       \
        m_Synchronizer.name(spaceID);                                                                        \
    }
QV_SYNC_FACADE_SPACE(addReadOnlySpace)
QV_SYNC_FACADE_SPACE(removeReadOnlySpace)
QV_SYNC_FACADE_SPACE(removeAllJobs)
QV_SYNC_FACADE_SPACE(activateSpace)
QV_SYNC_FACADE_SPACE(deactivateSpace)
#undef QV_SYNC_FACADE_SPACE

#define QV_SYNC_FACADE_CONSUMER(name, type)                                                                  \
    bool CFileSystemSynchronizer::name(type *consumer)                                                       \
    {                                                                                                        \
        QV_LOG_DEBUG;                                                                                        \
        if (!consumer)                                                                                       \
            return false;                                                                                    \
        QMutexLocker locker(&m_Mutex);                                                                       \
        return m_Synchronizer.name(consumer);                                                                \
    }
QV_SYNC_FACADE_CONSUMER(registerEventConsumer, IEventConsumer)
QV_SYNC_FACADE_CONSUMER(unregisterEventConsumer, IEventConsumer)
QV_SYNC_FACADE_CONSUMER(registerHistoryEventConsumer, IHistoryEventConsumer)
QV_SYNC_FACADE_CONSUMER(unregisterHistoryEventConsumer, IHistoryEventConsumer)
QV_SYNC_FACADE_CONSUMER(registerGuiNotificationConsumer, IGuiNotificationConsumer)
QV_SYNC_FACADE_CONSUMER(unregisterGuiNotificationConsumer, IGuiNotificationConsumer)
QV_SYNC_FACADE_CONSUMER(registerScanJobConsumer, IScanJobConsumer)
QV_SYNC_FACADE_CONSUMER(unregisterScanJobConsumer, IScanJobConsumer)
QV_SYNC_FACADE_CONSUMER(registerDelayedFileEventInfoConsumer, IDelayedFileEventInfoConsumer)
QV_SYNC_FACADE_CONSUMER(unregisterDelayedFileEventInfoConsumer, IDelayedFileEventInfoConsumer)
#undef QV_SYNC_FACADE_CONSUMER

namespace {

// A producer that keeps the incoming events stored hands a space's waiting ones in again through
// the first slot (the reader-writer does at every start), takes the events it holds back again
// through the second, and tells through its signal that a feed did not go out.
const char *const cFeedStoredEventsAgainSlot = "onProcceedOldEventIns(quint32)";
const char *const cRetryHeldBackSlot = "onRetryExchanges()";
const char *const cFeedFailedSignal = "doStoredEventsFeedFailed(quint32)";

// The producer's object when it has the method, else null.
QObject *storedEventsFeeder(IEventProducer *producer, const char *method, bool isSignal)
{
    QObject *object = producer ? producer->getIEventProducer() : nullptr;
    if (!object)
        return nullptr;
    const QByteArray normalized = QMetaObject::normalizedSignature(method);
    const int index = isSignal ? object->metaObject()->indexOfSignal(normalized.constData())
                               : object->metaObject()->indexOfSlot(normalized.constData());
    return index < 0 ? nullptr : object;
}

// The links between the queue and the producer that stores the events (connect or disconnect).
void linkStoredEventsFeeder(CSynchronizer &queue, IEventProducer *producer, bool link)
{
    const auto wire = [link](const QObject *sender, const QByteArray &signal, const QObject *receiver,
                          const QByteArray &slot) {
        if (link)
            QObject::connect(sender, signal.constData(), receiver, slot.constData(), Qt::UniqueConnection);
        else
            QObject::disconnect(sender, signal.constData(), receiver, slot.constData());
    };
    // Rows the worker kept are fed again in this run by the producer that stores them.
    if (QObject *feeder = storedEventsFeeder(producer, cFeedStoredEventsAgainSlot, false))
        wire(&queue, SIGNAL(doFeedStoredEventsAgain(quint32)), feeder,
            QByteArray("1") + cFeedStoredEventsAgainSlot);
    // Room again for the exchange: the held-back events go on at once.
    if (QObject *feeder = storedEventsFeeder(producer, cRetryHeldBackSlot, false))
        wire(&queue, SIGNAL(doRetryHeldBackEvents()), feeder, QByteArray("1") + cRetryHeldBackSlot);
    // A feed that failed is asked for again.
    if (QObject *feeder = storedEventsFeeder(producer, cFeedFailedSignal, true))
        wire(feeder, QByteArray("2") + cFeedFailedSignal, &queue, SLOT(onStoredEventsFeedFailed(quint32)));
}

} // namespace

bool CFileSystemSynchronizer::registerEventProducer(IEventProducer *producer)
{
    QMutexLocker locker(&m_Mutex);
    if (!static_cast<IEventConsumer &>(m_Synchronizer).registerIEventProducer(producer))
        return false;
    linkStoredEventsFeeder(m_Synchronizer, producer, true);
    return true;
}

bool CFileSystemSynchronizer::unregisterEventProducer(IEventProducer *producer)
{
    QMutexLocker locker(&m_Mutex);
    linkStoredEventsFeeder(m_Synchronizer, producer, false);
    return static_cast<IEventConsumer &>(m_Synchronizer).unregisterIEventProducer(producer);
}

bool CFileSystemSynchronizer::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return static_cast<IStatusInfoProducer &>(m_Synchronizer).registerIStatusInfoConsumer(consumer);
}

bool CFileSystemSynchronizer::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    QMutexLocker locker(&m_Mutex);
    return static_cast<IStatusInfoProducer &>(m_Synchronizer).unregisterIStatusInfoConsumer(consumer);
}
