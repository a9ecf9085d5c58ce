#pragma once

#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageThread.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CUploadEventListener.h"
#include "threading/CBasicThread.h"

#include <QAtomicInt>
#include <QObject>
#include <QString>

class AEvent;
class ITransferMessageListener;

// The event-loop thread of the transfer scheduler.
class CTransferListThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CTransferListThread(QObject *parent = nullptr);
    ~CTransferListThread() override;
};
