#pragma once

#include "CMessageBuilder.h"
#include "CMessageBuilderThread.h"
#include "fsapi/CRoomWatch.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

class CMessageBuilderDB;
class ITransferMessageListener;

// One entry of the builder pool: a builder and the one-shot thread that lends
// it a run.
class CThreadReference : public QObject
{
    Q_OBJECT

public:
    CThreadReference(long maxSmallBlobSize, long maxPackageSize, const ITransferMessageListener *listener,
        const QString &dataBaseName = QString());
    ~CThreadReference() override;

    bool startThread(unsigned int spaceID);
    void setSpaceID(unsigned int spaceID);
    unsigned int getSpaceID() const { return m_SpaceID; }
    bool isRunning();
    // Stops the builder: its stop flag, 10000 ms for the run to end, then a forced end.
    void onTerminate();
    CMessageBuilder &builder() { return m_Builder; }

signals:
    void threadFinished();

public slots:
    void onThreadFinished();

private slots:
    // Runs after the thread's own end handling, so that the thread no longer
    // counts as running when the pool dispatches again.
    void onThreadEnded();

private:
    // The builder outlives the thread that borrows it (members go in reverse order).
    CMessageBuilder m_Builder;
    CMessageBuilderThread m_Thread;
    unsigned int m_SpaceID = 0;
    QRecursiveMutex m_Mutex;
};

// The pool of message builders. It holds no events: each dispatch reads which
// spaces have waiting outgoing events, highest priority first, and gives every
// idle builder the next space that no builder works on. A dispatch runs on
// every new local event and whenever a builder's run ends.
class CMessageBuilderDeamon : public QObject
{
    Q_OBJECT

public:
    CMessageBuilderDeamon(long maxPackageSize, long maxSmallBlobSize, ITransferMessageListener *listener,
        int builders, QObject *parent = nullptr, const QString &dataBaseName = QString());
    ~CMessageBuilderDeamon() override;

    // Options for tests: each builder's start delay, and the pause before the
    // events of a run that could not send its package are offered again.
    void setStartDelay(int milliseconds);
    void setQuietPeriod(int milliseconds);
    void setRetryInterval(int milliseconds) { m_RetryTimer.setInterval(milliseconds); }
    const QList<CThreadReference *> &builders() const { return m_Threads; }
    // What a run that could not write its package for want of room waits for, in place of the
    // fixed pause (tests follow it and set its steps).
    CRoomWatch &roomWatch() { return m_RoomWatch; }

    QMap<unsigned int, int> *readInSpaceOrder();
    unsigned int getNextSpaceInPrio(QMap<unsigned int, int> *iSpaces);
    bool spaceAlreadyInProgress(unsigned int spaceID) const;
    bool allBuilderThreadsInProgress() const;
    CThreadReference *getIdleThread() const;

    // Package files a crash left behind that were never recorded for upload:
    // their events are still waiting, so the files go (as do half-written ones).
    void removeUnrecordedPackages();

public slots:
    void startCreatingMessages();
    // A new local event of the space: a builder still in its start delay for that
    // space waits for the burst to end; then a dispatch.
    void onLocalEvent(quint32 spaceID);
    void onTermination();

protected slots:
    void onBuilderThreadFinished();

private slots:
    void onRetry();

private:
    CMessageBuilderDB *dataBase();
    // Arms what a failed run's space waits for: room, after a full disk; else the fixed pause.
    void waitForRetry();
    void resetEventsTable();
    // Offers a space's claimed events again now (false: not done, the space waits for the retry).
    bool releaseClaimsAtOnce(unsigned int spaceID);
    int createThreads(int count);
    void cleanUpThreads();

    CMessageBuilderDB *m_DataBase = nullptr;
    QMutex m_Mutex;
    QList<CThreadReference *> m_Threads;
    bool m_Terminated = false;
    long m_MaxPackageSize;
    long m_MaxSmallBlobSize;
    ITransferMessageListener *m_Listener;
    QString m_DataBaseName;
    // Spaces whose last run could not send its package.
    QSet<unsigned int> m_FailedSpaces;
    // Runs in a row of a space that met another connection's locks and went again at once.
    QHash<unsigned int, int> m_ConflictRuns;
    QTimer m_RetryTimer;
    CRoomWatch m_RoomWatch;
};
