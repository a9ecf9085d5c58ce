#include "CReaderWriterComponents.h"

#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "threading/LogMessageTemplate.h"

CTransferListThread::CTransferListThread(QObject *parent)
    : CBasicThread(true, parent, "CTransferListThread")
{
}

CTransferListThread::~CTransferListThread() { }


