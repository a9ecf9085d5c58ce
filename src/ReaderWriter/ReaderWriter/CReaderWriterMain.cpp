#include "CReaderWriterMain.h"

#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "threading/LogMessageTemplate.h"

CReaderWriterMain::CReaderWriterMain()
    : QObject(nullptr)
    , m_State(eNotStarted)
{
    registerInterfacePayloadMetaTypes();
    qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
    CTransferManager::registerMetaTypes();
}

CReaderWriterMain::~CReaderWriterMain() { }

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
    setState(eStarting);
    // The job queue, transfer scheduler, message builder and download listener do not exist yet:
    // there are no stored events to feed again and no exchanges to retry, and "all components
    // run" holds at once.
    QV_LOG_DEBUG << "reader-writer components are not available yet; nothing is sent or received";
    setState(eReady);
    emit doReady();
}

void CReaderWriterMain::onTermination()
{
    emit doTermination();
    setState(eEnded);
    QV_LOG_DEBUG << "reader-writer ended";
}

void CReaderWriterMain::onNewEvent(AEvent *event)
{
    // The producer counted this receiver: release the event once, unsent.
    QV_LOG_DEBUG << "sending events is not available yet; event released unsent";
    IGuardedEmit::deleteEvent(event);
}

void CReaderWriterMain::onActivateSpace(quint32 spaceID)
{
    QV_LOG_DEBUG << "activate space" << spaceID;
}

void CReaderWriterMain::onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID)
{
    QV_LOG_DEBUG << "final deletion is not available yet; space" << spaceID << "version" << globalVersionID;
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
