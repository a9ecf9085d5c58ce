#pragma once

#include "QV2Interfaces/IArchiveJobProducer.h"
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "threading/CSingleton.h"

#include <QMutex>
#include <QObject>
#include <QSet>

class IStatusInfoConsumer;
class IArchiveJobConsumer;
class IScanJobProducer;

// The least the program needs of the scanner until that module is built: it reports its status,
// records the spaces it may work on and takes part in the wiring; it scans nothing.
class CFileSystemScanner : public QObject,
                           public IStatusInfoProducer,
                           public IArchiveJobProducer,
                           public IScanJobConsumer,
                           public CSingleton<CFileSystemScanner>
{
    Q_OBJECT
    friend class CSingleton<CFileSystemScanner>;

public:
    ~CFileSystemScanner() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIArchiveJobProducer() const override;
    QObject *getIScanJobConsumer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    IScanJobConsumer *getScanJobConsumer();
    bool registerArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool registerScanJobProducer(IScanJobProducer *producer);
    bool unregisterScanJobProducer(IScanJobProducer *producer);

    void activateSpace(quint32 spaceID);
    void deactivateSpace(quint32 spaceID);
    // Whether the scanner may work on the space: every space may until it is deactivated.
    bool isSpaceActive(quint32 spaceID) const;
    bool isStarted() const;

public slots:
    void startUp();
    void shutDown();
    void onNewFileSystemScanJob(CFileSystemScanJob *job) override;

signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);

    void newArchiveJob(CArchiveJob *job);

private:
    CFileSystemScanner();

    mutable QMutex m_Mutex;
    bool m_Started;
    QSet<quint32> m_InactiveSpaces;
};
