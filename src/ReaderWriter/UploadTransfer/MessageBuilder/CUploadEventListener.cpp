/*
 * Turns each local event into a signal that wakes the builder pool. Starting creates the pool and
 * connects the signal to it; termination cuts the connection and deletes the pool. One mutex
 * serialises these steps, while the atomic state and counter are read without it.
 */
#include "CUploadEventListener.h"

#include "CMessageBuilderDeamon.h"
#include "EventsAndMessages/AEvent.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

CEventListenerThread::CEventListenerThread(QObject *parent)
    : CBasicThread(true, parent, "CEventListenerThread")
{
}

CEventListenerThread::~CEventListenerThread() { }

CLocalEventListener::CLocalEventListener(int threads, long maxSmallBlobSize, long maxPackageSize,
    ITransferMessageListener *listener, const QString &dataBaseName)
    : QObject(nullptr)
    , m_Listener(listener)
    , m_BuilderCount(threads)
    , m_MaxSmallBlobSize(maxSmallBlobSize)
    , m_MaxPackageSize(maxPackageSize)
    , m_DataBaseName(dataBaseName)
{
}

CLocalEventListener::~CLocalEventListener()
{
    onTermination();
}

void CLocalEventListener::createNewBuilderDeamon()
{
    m_BuilderDeamon = new CMessageBuilderDeamon(
        m_MaxPackageSize, m_MaxSmallBlobSize, m_Listener, m_BuilderCount, nullptr, m_DataBaseName);
}

void CLocalEventListener::startListening()
{
    QMutexLocker locker(&m_Mutex);
    if (m_BuilderDeamon)
        return;
    createNewBuilderDeamon();
    const bool connectionResult = connect(
        this, &CLocalEventListener::doStartMessages, m_BuilderDeamon, &CMessageBuilderDeamon::onLocalEvent);
    QV_THROW_ASSERT(connectionResult);
    m_State.fetchAndStoreOrdered(0);
}

void CLocalEventListener::onNewEvent(AEvent *event)
{
    // The mutex is not recursive and stays held during the emit, so a directly connected slot must
    // not call back into these methods.
    QMutexLocker locker(&m_Mutex);
    // Read before the event is deleted; a null event gives space 0.
    const quint32 spaceID = event ? quint32(event->getSpaceID()) : 0;
    IGuardedEmit::deleteEvent(event);
    m_WakeUps.fetchAndAddOrdered(1);
    emit doStartMessages(spaceID);
}

void CLocalEventListener::onTermination()
{
    QMutexLocker locker(&m_Mutex);
    if (m_BuilderDeamon) {
        // Both directions are cut before the shutdown: no signal of the pool gets out and no new
        // wake-up reaches it while it stops.
        disconnect(m_BuilderDeamon, nullptr, nullptr, nullptr);
        disconnect(this, &CLocalEventListener::doStartMessages, m_BuilderDeamon, nullptr);
        m_Listener = nullptr;
        m_BuilderDeamon->onTermination();
        delete m_BuilderDeamon;
        m_BuilderDeamon = nullptr;
    }
    m_State.fetchAndStoreOrdered(1);
}
