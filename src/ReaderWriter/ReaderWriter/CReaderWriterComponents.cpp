#include "CReaderWriterComponents.h"

#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "threading/LogMessageTemplate.h"

CTransferListThread::CTransferListThread(QObject *parent)
    : CBasicThread(true, parent, "CTransferListThread")
{
}

CTransferListThread::~CTransferListThread() { }

CEventListenerThread::CEventListenerThread(QObject *parent)
    : CBasicThread(true, parent, "CEventListenerThread")
{
}

CEventListenerThread::~CEventListenerThread() { }

CLocalEventListener::CLocalEventListener(
    int threads, long maxInlineBlobKB, long maxInlineTotalKB, ITransferMessageListener *listener)
    : QObject(nullptr)
    , m_Threads(threads)
    , m_MaxInlineBlobKB(maxInlineBlobKB)
    , m_MaxInlineTotalKB(maxInlineTotalKB)
    , m_Listener(listener)
{
}

CLocalEventListener::~CLocalEventListener() { }

void CLocalEventListener::startListening()
{
    QV_LOG_DEBUG << "message builder listening:" << m_Threads << "builders," << m_MaxInlineBlobKB << "KB per blob,"
                 << m_MaxInlineTotalKB << "KB per message," << (m_Listener ? "with" : "without") << "job queue";
    m_State.storeRelease(0);
}

void CLocalEventListener::onNewEvent(AEvent *event)
{
    IGuardedEmit::deleteEvent(event);
    m_WakeUps.fetchAndAddOrdered(1);
    emit doStartMessages();
}

void CLocalEventListener::onTermination()
{
    m_State.storeRelease(1);
}
