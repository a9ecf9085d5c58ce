#include "CReaderWriterComponents.h"

#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "threading/LogMessageTemplate.h"

CDownLoadMessageThread::CDownLoadMessageThread(QObject *parent)
    : CBasicThread(true, parent, "CDownLoadMessageThread")
{
}

CDownLoadMessageThread::~CDownLoadMessageThread() { }

CEventListenerThread::CEventListenerThread(QObject *parent)
    : CBasicThread(true, parent, "CEventListenerThread")
{
}

CEventListenerThread::~CEventListenerThread() { }

CDownLoadMessageListener::CDownLoadMessageListener(const QString &dataBaseName)
    : QObject(nullptr)
{
    // The stand-in reads no database.
    Q_UNUSED(dataBaseName)
}

CDownLoadMessageListener::~CDownLoadMessageListener() { }

void CDownLoadMessageListener::onNewMessageFile(
    quint32 msgID, quint32 spaceID, const QString &fileName, bool isManualBlobFromMessage)
{
    QV_LOG_DEBUG << "message file waits for unpacking:" << msgID << spaceID << fileName << isManualBlobFromMessage;
}

void CDownLoadMessageListener::onMessageFileUploaded(quint32 msgID, quint32 spaceID, const QString &fileName)
{
    QV_LOG_DEBUG << "uploaded message package waits for its completion:" << msgID << spaceID << fileName;
}

void CDownLoadMessageListener::onInitExcludeList()
{
    QV_LOG_DEBUG << "download listener: exclude list";
}

void CDownLoadMessageListener::onTermination()
{
    m_State.storeRelease(1);
}

CLocalEventListener::CLocalEventListener(int threads, long maxInlineBlobKB, long maxInlineTotalKB,
    ITransferMessageListener *listener, const QString &dataBaseName)
    : QObject(nullptr)
    , m_Threads(threads)
    , m_MaxInlineBlobKB(maxInlineBlobKB)
    , m_MaxInlineTotalKB(maxInlineTotalKB)
    , m_Listener(listener)
{
    // The stand-in reads no database.
    Q_UNUSED(dataBaseName)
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
