/*
 * Logs each message file handed to the download listener and records its termination; the slots
 * emit no signal and keep nothing of their arguments.
 */
#include "CReaderWriterComponents.h"

#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "threading/LogMessageTemplate.h"

CDownLoadMessageThread::CDownLoadMessageThread(QObject *parent)
    : CBasicThread(true, parent, "CDownLoadMessageThread")
{
}

CDownLoadMessageThread::~CDownLoadMessageThread() { }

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
    // A release store, so a thread that reads the state with acquire also sees what was written
    // before. The engine's stop of this listener does not wait for the value, as
    // deleteDownLoadListener passes no terminated check.
    m_State.storeRelease(1);
}
