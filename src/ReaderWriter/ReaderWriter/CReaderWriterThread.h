#pragma once

#include "threading/CBasicThread.h"

// The event-loop thread that hosts the reader-writer main.
class CReaderWriterThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CReaderWriterThread(QObject *parent = nullptr);
    ~CReaderWriterThread() override;
};
