#pragma once

#include "scanner/CScanner.h"
#include "scanner/CScannerDeamonThread.h"
#include "threading/CSingleton.h"

#include <QMutex>
#include <QObject>

class IArchiveJobConsumer;
class IScanJobConsumer;
class IScanJobProducer;
class IStatusInfoConsumer;

// The scanner as one module of the program. It lives in the GUI thread, owns the queue of scan jobs
// and the event-loop thread the queue runs in, starts and stops that thread, and forwards
// everything else to the queue. The module's status signals come from the queue, never while this
// object's lock is held.
class CFileSystemScanner : public QObject, public CSingleton<CFileSystemScanner>
{
    Q_OBJECT
    friend class CSingleton<CFileSystemScanner>;

public:
    ~CFileSystemScanner() override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    // What scan-job producers (the archiver, the synchroniser) register with: the queue itself.
    IScanJobConsumer *getScanJobConsumer();
    bool registerArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool registerScanJobProducer(IScanJobProducer *producer);
    bool unregisterScanJobProducer(IScanJobProducer *producer);

    // Whether the scanner may work on the space: every space may until it is deactivated.
    bool isSpaceActive(quint32 spaceID) const;
    // Whether the module thread runs (started and not yet stopped).
    bool isStarted() const;

    // The queue itself, for diagnostics and tests.
    CScanner &scanner() { return m_Scanner; }

public slots:
    bool startUp();
    bool shutDown();
    void activateSpace(quint32 spaceID);
    void deactivateSpace(quint32 spaceID);

private:
    CFileSystemScanner();

    bool startDeamon();
    bool stopDeamon();
    // Hands the end of the module thread to the queue at once; never under m_Mutex, since the
    // queue reports its shut-down from there.
    void deliverThreadEnd();

    QMutex m_Mutex;
    CScanner m_Scanner;
    CScannerDeamonThread m_ScannerDeamonThread;
    bool m_Wired;
};
