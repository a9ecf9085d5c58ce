#include "CReaderWriterMain.h"

#include "CJobManager.h"
#include "CJobManagerThread.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "ReaderWriter/EventsAndMessages/CGuardedHandOver.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>

namespace {

// How long the end of the job manager is waited for before its thread is stopped.
const int cJobManagerEndWaitMs = 10000;
const char cJobManagerComponent[] = "CJobManagerThread";

} // namespace

CReaderWriterMain::CReaderWriterMain(const QString &dataBaseName)
    : QObject(nullptr)
    , m_State(eNotStarted)
    , m_DataBaseName(dataBaseName)
{
    registerInterfacePayloadMetaTypes();
    qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
    CTransferManager::registerMetaTypes();
    CJobManager::registerMetaTypes();
}

CReaderWriterMain::~CReaderWriterMain()
{
    deleteJobManager();
}

int CReaderWriterMain::state() const
{
    return m_State.loadAcquire();
}

void CReaderWriterMain::setState(_State_ state)
{
    m_State.storeRelease(int(state));
}

QObject *CReaderWriterMain::getIEventProducer() const
{
    return const_cast<CReaderWriterMain *>(this);
}

QObject *CReaderWriterMain::getIEventConsumer() const
{
    return const_cast<CReaderWriterMain *>(this);
}

void CReaderWriterMain::onStart()
{
    if (state() == eReady)
        return;
    if (state() == eStarting && m_JobManagerThread)
        return;
    setState(eStarting);
    // The transfer scheduler, message builder and download listener do not exist yet: the job
    // queue records and rebuilds the transfers, and nothing is sent or received.
    initJobManager();
}

void CReaderWriterMain::initJobManager()
{
    if (m_JobManagerThread) {
        QV_LOG_CRITICAL << "Thread already exists!";
        deleteJobManager();
    }
    m_JobManagerThread = new CJobManagerThread(this);
    if (m_JobManager) {
        QV_LOG_CRITICAL << "Impl already exists!";
        delete m_JobManager;
    }
    m_JobManager = new CJobManager(nullptr, m_DataBaseName);
    CJobManager *jm = m_JobManager;
    bool connectionResult = true;
    auto check = [&connectionResult](const QMetaObject::Connection &c) { connectionResult = connectionResult && bool(c); };
    check(connect(m_JobManagerThread, &CBasicThread::threadStarted, jm, &CJobManager::onJobManagerStarted));
    check(connect(m_JobManagerThread, &CBasicThread::threadStarted, this, &CReaderWriterMain::onJobManagerStarted));
    check(connect(m_JobManagerThread, &CBasicThread::threadFinished, this, &CReaderWriterMain::onJobManagerEnded));
    connectionResult = connectionResult
        && CGuardedHandOver::connect(jm, &CJobManager::doNewEvent, this, &CReaderWriterMain::onLoadedNewEvent);
    check(connect(jm, &CJobManager::doTransferCounts, this, &CReaderWriterMain::doTransferCounts));
    check(connect(jm, &CJobManager::doNewBlobInProgress, this, &CReaderWriterMain::doNewBlobInProgress));
    check(connect(jm, &CJobManager::doNewJobs, this, &CReaderWriterMain::doNewJobs));
    check(connect(jm, &CJobManager::doRefreshDBPathInfo, this, &CReaderWriterMain::doRefreshDBPathInfo));
    check(connect(jm, &CJobManager::doRestart, this, &CReaderWriterMain::doRestart));
    check(connect(this, &CReaderWriterMain::doDownLoadBlob, jm, &CJobManager::onAddBlobForDownload));
    check(connect(this, &CReaderWriterMain::doDownLoadMessage, jm, &CJobManager::onAddMessageForDownload));
    check(connect(this, &CReaderWriterMain::doDeleteFileFin, jm, &CJobManager::onDeleteFinally));
    check(connect(this, &CReaderWriterMain::doActivateSpace, jm, &CJobManager::onActivateSpace));
    check(connect(this, &CReaderWriterMain::doDownloadVersionsBulk, jm, &CJobManager::onDownloadVersionsBulk));
    check(connect(this, &CReaderWriterMain::doRemoveTransfersForSpace, jm, &CJobManager::onRemoveTransfersForSpace));
    check(connect(this, &CReaderWriterMain::doTermination, jm, &CJobManager::onTermination));
    check(connect(this, &CReaderWriterMain::doNewTransferCount, jm, &CJobManager::onNewTransferCount));
    check(connect(this, &CReaderWriterMain::doReInit, jm, &CJobManager::onRestart));
    check(connect(this, &CReaderWriterMain::spaceSyncActiv, jm, &CJobManager::onSpaceSyncActiv));
    check(connect(this, &CReaderWriterMain::doNewBlobForUpload, jm, &CJobManager::onBlobPreparedForUpload));
    check(connect(this, &CReaderWriterMain::doDeletePublicVersion, jm, &CJobManager::onDeletePublicVersion));
    check(connect(jm, &CJobManager::doRemoveTransferEntry, this, &CReaderWriterMain::doRemoveTransferEntry));
    check(connect(jm, &CJobManager::doEventInStarted, this, &CReaderWriterMain::doEventInStarted));
    check(connect(jm, &CJobManager::doEventOutFinished, this, &CReaderWriterMain::doEventOutFinished));
    check(connect(jm, &CJobManager::doProcceedOldEventIns, this, &CReaderWriterMain::onProcceedOldEventIns,
        Qt::BlockingQueuedConnection));
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    m_JobManagerThread->startThread(jm, QThread::InheritPriority);
}

void CReaderWriterMain::onJobManagerStarted()
{
    if (!m_Components.contains(QLatin1String(cJobManagerComponent)))
        m_Components.append(QLatin1String(cJobManagerComponent));
    // The job queue is the one component that exists so far.
    if (state() == eStarting) {
        setState(eReady);
        emit doReady();
    }
}

void CReaderWriterMain::onJobManagerEnded()
{
    m_Components.removeAll(QLatin1String(cJobManagerComponent));
}

void CReaderWriterMain::deleteJobManager()
{
    if (m_JobManagerThread && (m_JobManagerThread->isRunning() || m_JobManagerThread->isStartingUp())) {
        // Bounded: the job manager may be inside a slot that waits for us (the blocking re-feed of
        // a space's incoming events), so the calls it waits in are served meanwhile.
        QDeadlineTimer deadline(cJobManagerEndWaitMs);
        while (m_JobManager && m_JobManager->getState() != 1 && m_JobManagerThread->isRunning()
            && !deadline.hasExpired()) {
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
            m_JobManagerThread->wait(20);
        }
        if (m_JobManager && m_JobManager->getState() != 1 && deadline.hasExpired())
            QV_LOG_CRITICAL << "the job manager did not end in time; its thread is stopped";
        QV_LOG_DEBUG << "m_JobManagerThread running. Closing... ";
        m_JobManagerThread->exitThread(0, 1000, true);
    }
    if (m_JobManager) {
        disconnect(m_JobManager, nullptr, this, nullptr);
        disconnect(this, nullptr, m_JobManager, nullptr);
        delete m_JobManager;
        m_JobManager = nullptr;
    }
    if (m_JobManagerThread) {
        disconnect(m_JobManagerThread, nullptr, this, nullptr);
        m_Components.removeAll(QLatin1String(cJobManagerComponent));
        delete m_JobManagerThread;
        m_JobManagerThread = nullptr;
        QV_LOG_DEBUG << "Ending Job Manager";
    }
}

void CReaderWriterMain::onTermination()
{
    emit doTermination();
    deleteJobManager();
    setState(eEnded);
    QV_LOG_DEBUG << "reader-writer ended";
}

void CReaderWriterMain::onLoadedNewEvent(AEvent *event)
{
    CGuardedHandOver::emitShared(this, &CReaderWriterMain::newEvent, event);
    IGuardedEmit::deleteEvent(event);
}

void CReaderWriterMain::onProcceedOldEventIns(const quint32 spaceID)
{
    // The stored incoming events stay in their table; the synchroniser reads them again itself.
    QV_LOG_DEBUG << "stored incoming events of space" << spaceID << "stay queued for the synchroniser";
}

void CReaderWriterMain::onNewEvent(AEvent *event)
{
    // The producer counted this receiver: release the event once, unsent.
    QV_LOG_DEBUG << "sending events is not available yet; event released unsent";
    IGuardedEmit::deleteEvent(event);
}

void CReaderWriterMain::onActivateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "from syncronizer sending activation" << spaceID;
    emit doActivateSpace(spaceID);
}

void CReaderWriterMain::onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID)
{
    emit doDeleteFileFin(spaceID, globalVersionID);
}

void CReaderWriterMain::onReDownloadBlob(
    quint32 spaceID, const QString &globalVersionID, const QString &fileName)
{
    QV_LOG_DEBUG << "downloads are not available yet; space" << spaceID << "version" << globalVersionID
                 << fileName;
}

void CReaderWriterMain::onDownloadBlob(quint32 spaceID, quint32 localVersionID)
{
    QV_LOG_DEBUG << "downloads are not available yet; space" << spaceID << "version" << localVersionID;
}

void CReaderWriterMain::onRetryExchanges()
{
    QV_LOG_DEBUG << "exchanges are not available yet; nothing to retry";
}

void CReaderWriterMain::onUploadPublicVersion(quint32 spaceID, quint32 versionID,
    const QString &globalVersionID, const QString &fileName, const QString &password)
{
    Q_UNUSED(password) // never logged
    QV_LOG_DEBUG << "publishing is not available yet; space" << spaceID << "version" << versionID
                 << globalVersionID << fileName;
}

void CReaderWriterMain::onDeletePublicVersion(quint32 spaceID, const QString &globalVersionID)
{
    QV_LOG_DEBUG << "publishing is not available yet; space" << spaceID << "version" << globalVersionID;
}
