#pragma once

#include "threading/CBasicThread.h"

#include <QAtomicInt>
#include <QMutex>
#include <QObject>
#include <QString>

class AEvent;
class CMessageBuilderDeamon;
class ITransferMessageListener;

// The event-loop thread of the local event listener.
class CEventListenerThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CEventListenerThread(QObject *parent = nullptr);
    ~CEventListenerThread() override;
};

// The upload side's dispatcher: owns the builder pool and wakes it for every
// new local event. What is to be built is always read from the outgoing-event
// table, so an event is only a wake-up and is released unread.
class CLocalEventListener : public QObject
{
    Q_OBJECT

public:
    CLocalEventListener(int threads, long maxSmallBlobSize, long maxPackageSize,
        ITransferMessageListener *listener, const QString &dataBaseName = QString());
    ~CLocalEventListener() override;
    // 0 listening, 1 not listening.
    int getState() const { return m_State.loadAcquire(); }
    // How many wake-ups arrived (events and the reader-writer main's own).
    int wakeUps() const { return m_WakeUps.loadAcquire(); }
    // The pool while listening (for tests), null otherwise.
    CMessageBuilderDeamon *builderDeamon() const { return m_BuilderDeamon; }

public slots:
    void startListening();
    void onNewEvent(AEvent *event);
    void onTermination();

signals:
    // A wake-up for the pool; `spaceID` is the new event's space (0: none known).
    void doStartMessages(quint32 spaceID);

private:
    void createNewBuilderDeamon();

    QMutex m_Mutex;
    ITransferMessageListener *m_Listener;
    CMessageBuilderDeamon *m_BuilderDeamon = nullptr;
    int m_BuilderCount;
    long m_MaxSmallBlobSize;
    long m_MaxPackageSize;
    QString m_DataBaseName;
    QAtomicInt m_State {1};
    QAtomicInt m_WakeUps {0};
};
