#pragma once

#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageThread.h"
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

// The event-loop thread of the message builder.
class CEventListenerThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CEventListenerThread(QObject *parent = nullptr);
    ~CEventListenerThread() override;
};

// Wakes the message builders on every local event. The builders are not built yet: the outgoing
// events stay stored in the database until they exist.
class CLocalEventListener : public QObject
{
    Q_OBJECT

public:
    CLocalEventListener(int threads, long maxInlineBlobKB, long maxInlineTotalKB, ITransferMessageListener *listener);
    ~CLocalEventListener() override;
    // 0 listening, 1 stopped.
    int getState() const { return m_State.loadAcquire(); }
    int wakeUps() const { return m_WakeUps.loadAcquire(); }

public slots:
    void startListening();
    // Any event is a wake-up; the event is released unread.
    void onNewEvent(AEvent *event);
    void onTermination();

signals:
    void doStartMessages();

private:
    int m_Threads;
    long m_MaxInlineBlobKB;
    long m_MaxInlineTotalKB;
    ITransferMessageListener *m_Listener;
    QAtomicInt m_State {1};
    QAtomicInt m_WakeUps {0};
};
