/*
 * Keeps the transfer job queue in step with the network state and publishes how many transfers
 * run. A start, a change to online and a restart all go through reloadAll, which queues the
 * recorded jobs in the shared CJobContainer again. Reports of started and ended commands then
 * reach onNewTransferCount, which adjusts the counters, drops ended commands and sends the new
 * totals. getSpaceURL supplies a command's address from m_SpaceEntries, which onSpaceSyncActiv
 * updates and onRestart empties. The slots here hold m_Mutex while they touch this state; helpers
 * such as getSpaceURL, dataBase and sendNewTransferState take no lock themselves.
 */
#include "CJobManager.h"

#include "CJobContainer.h"
#include "EventsAndMessages/AEvent.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CBlobPartRelay.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>
#include <QTimer>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

} // namespace

void CJobManager::registerMetaTypes()
{
    // Qt looks up a queued argument's type by its name, so the text has to spell the type just as
    // the signals and slots do.
    qRegisterMetaType<QSharedPointer<CTransferCommandSendMessages>>(
        "QSharedPointer<CTransferCommandSendMessages>");
    qRegisterMetaType<QSharedPointer<CTransferCommandUploadBlob>>(
        "QSharedPointer<CTransferCommandUploadBlob>");
    qRegisterMetaType<QSharedPointer<CTransferCommandDeleteBlob>>(
        "QSharedPointer<CTransferCommandDeleteBlob>");
    qRegisterMetaType<CNetworkState::ESyncState>("CNetworkState::ESyncState");
    qRegisterMetaType<AEvent *>("AEvent*");
}

// m_Online starts from the current state because the signal connected below tells only of later
// changes.
CJobManager::CJobManager(QObject *parent, const QString &dataBaseName)
    : QObject(parent)
    , m_State(0)
    , m_Online(CNetworkState::instance()->getSyncState() != CNetworkState::eStopped)
    , m_DataBaseName(dataBaseName)
{
    registerMetaTypes();
    CBlobPartRelay *relay = CBlobPartRelay::instance();
    const Qt::ConnectionType queued = Qt::QueuedConnection;
    // The && chain stops at the first connect that fails, so one false result covers all four. The
    // relay's signals are queued: their slots run from this object's own event loop, not inside
    // the packer's call.
    const bool connectRes = bool(connect(CNetworkState::instance(), &CNetworkState::doSyncStateChanged, this,
                                &CJobManager::onSyncStateChanged))
        && connect(relay, &CBlobPartRelay::doPartPacked, this, &CJobManager::onBlobPartPacked, queued)
        && connect(relay, &CBlobPartRelay::doPartFinished, this, &CJobManager::onBlobPartFinished, queued)
        && connect(relay, &CBlobPartRelay::doPartAbandoned, this, &CJobManager::onBlobPartAbandoned, queued);
    if (!connectRes)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
}

CJobManager::~CJobManager()
{
    // Still null when dataBase() was never called, and deleting null does nothing.
    delete m_DataBase;
}

// Opens the database at the first call and keeps that one object until the destructor.
CDBSpaceModelAPI *CJobManager::dataBase()
{
    if (!m_DataBase) {
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("CJobManager"), m_DataBaseName);
        m_DataBase->initialize();
    }
    return m_DataBase;
}

QString CJobManager::packageIDOf(const QString &globalID)
{
    const int underscore = globalID.indexOf(QLatin1Char('_'));
    // "17_4_9" gives "17", an id without an underscore is returned whole, and "_4" gives an empty
    // string.
    return underscore < 0 ? globalID : globalID.left(underscore);
}

QString CJobManager::archiveFileOf(const QString &globalSpaceID, const QString &globalID)
{
    return CArchiveManager::getPathToBlobInArchive(globalSpaceID, globalID, true);
}

QString CJobManager::packageFileOf(quint32 spaceID, const QString &globalID)
{
    // Nothing is put between the folder text and the space id, so the folder must bring its own
    // separator: space 7 with id "12_3" gives the folder text followed by "7/12_3".
    return QV2GlobalData()->localTransferOutFolder(true) + QString::number(spaceID) + QLatin1Char('/')
        + globalID;
}

void CJobManager::reloadAll(bool withMessageDownloads)
{
    if (withMessageDownloads)
        getAllMessageDownloads();
    getAllUploads();
    getAllDownloads();
    getAllDeletes();
}

void CJobManager::onJobManagerStarted()
{
    QMutexLocker locker(&m_Mutex);
    // Has to come before reloadAll: it writes the missing download rows, and the rebuild then
    // queues them from the table.
    askForUnfetchedVersions();
    startGivenUpLooks();
    reloadAll(true);
    sendNewTransferState();
    emit doNewJobs();
}

void CJobManager::onTermination()
{
    QMutexLocker locker(&m_Mutex);
    // Set under the lock, so a slot that is still running ends first. The release pairs with the
    // acquire in getState(), which reads without the lock.
    m_State.storeRelease(1);
    // The timer exists only once the start slot has run.
    if (m_GivenUpLook)
        m_GivenUpLook->stop();
    QV_LOG_DEBUG << "job manager terminated";
}

void CJobManager::onSyncStateChanged(CNetworkState::ESyncState state)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Online State changed: " << int(state);
    // Every state but eStopped counts as online for queueing, yet only eOnline rebuilds the queue
    // below.
    m_Online = state != CNetworkState::eStopped;
    if (state == CNetworkState::eOnline) {
        // The old commands must go before the rebuild, or jobs would be queued beside their own
        // earlier copies. The counters restart at 0 with them.
        CJobContainer::instance()->abortAll();
        m_DownloadCount = 0;
        m_LogTransferActive = 0;
        m_BlobUploadCount = 0;
        m_MessageUploadCount = 0;
        reloadAll(true);
    }
    sendNewTransferState();
}

void CJobManager::onRestart()
{
    QMutexLocker locker(&m_Mutex);
    // Addresses and online flags are read afresh by the next getSpaceURL of each space.
    m_SpaceEntries.clear();
    reloadAll(false);
    // Unlike the change to online, nothing is aborted here, so the counts come from what the
    // container holds instead of being set to 0.
    recountFromContainer();
    sendNewTransferState();
    emit doNewJobs();
}

void CJobManager::recountFromContainer()
{
    CJobContainer *container = CJobContainer::instance();
    m_DownloadCount = quint64(container->getBlobDownloadCount());
    m_BlobUploadCount = quint64(container->getBlobUploadCount());
    m_MessageUploadCount = quint64(container->getMessageUploadCount());
}

void CJobManager::onNewTransferCount(qint16 kind, bool started, quint64 commandID)
{
    QMutexLocker locker(&m_Mutex);
    CJobContainer *container = CJobContainer::instance();
    // Stops at 0: an end reported after the counters were reset would otherwise wrap the unsigned
    // value to its maximum and show transfers for ever.
    auto lower = [](quint64 &counter) {
        if (counter > 0)
            --counter;
    };
    switch (kind) {
    case 1:
    case 4: {
        quint64 &counter = kind == 1 ? m_BlobUploadCount : m_MessageUploadCount;
        if (started) {
            ++counter;
        } else {
            lower(counter);
            // An ended command is looked for in the garbage first; only when it is not there is it
            // taken out of the live list by its id.
            if (!container->deleteFromGarbage(commandID))
                container->getAndRemoveUploadByID(commandID);
        }
        break;
    }
    case 2:
        if (started) {
            ++m_DownloadCount;
        } else {
            lower(m_DownloadCount);
            if (!container->deleteFromGarbage(commandID))
                container->getAndRemoveDownload(commandID);
        }
        break;
    case 8:
        // A flag and not a count: one end clears it, however many starts came before.
        m_LogTransferActive = started ? 1 : 0;
        break;
    case 16:
        // Deletes have no counter, so a start changes nothing and an end only removes the command.
        if (!started && !container->deleteFromGarbage(commandID))
            container->getAndRemoveDelete(commandID);
        break;
    default:
        break;
    }
    sendNewTransferState();
    emit doNewJobs();
}

void CJobManager::sendNewTransferState()
{
    QFlags<CNetworkState::ETransferFlag> flags;
    if (m_BlobUploadCount)
        flags |= CNetworkState::eBlobUpload;
    if (m_DownloadCount)
        flags |= CNetworkState::eDownload;
    if (m_MessageUploadCount)
        flags |= CNetworkState::eMessageUpload;
    if (m_LogTransferActive)
        flags |= CNetworkState::eLogRead;
    CNetworkState::instance()->setTransferFlags(flags);
    // With 2 blob uploads, 1 message upload, no download and an active log read, the flags are
    // eBlobUpload, eMessageUpload and eLogRead, and the signal carries 3 uploads and 1 download.
    emit doTransferCounts(quint32(m_BlobUploadCount) + quint32(m_MessageUploadCount),
        quint32(m_DownloadCount) + quint32(m_LogTransferActive));
}

void CJobManager::onRemoveTransfersForSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Remove Transfers for Space " << spaceID;
    // Removes no job itself; it only brings the counters back in line with the container.
    recountFromContainer();
    sendNewTransferState();
}

void CJobManager::onSpaceSyncActiv(bool state, quint32 spaceID)
{
    {
        QMutexLocker locker(&m_Mutex);
        QV_LOG_DEBUG << "Sync State changed (" << state << "): " << spaceID;
        // A space not cached yet needs no update, since getSpaceURL reads its enabled state when
        // it first caches it.
        auto it = m_SpaceEntries.find(spaceID);
        if (it != m_SpaceEntries.end())
            it->setOnline(state);
    }
    // The re-feed is delivered blocking: never while holding the lock (the
    // reader-writer main reads the state while it waits for our end), and not
    // at all once terminated (it may no longer serve us).
    if (state && getState() == 0)
        emit doProcceedOldEventIns(spaceID);
}

void CJobManager::tellNoSpaceURL(quint32 spaceID)
{
    // The caller's job is not queued: its space went meanwhile (told by getSpaceURL), or the
    // space's address is unusable (told there as the fault it is).
    if (int held = 0; m_SpellLog.admit(QStringLiteral("url:%1").arg(spaceID), &held))
        QV_LOG_WARNING << "could not get SpaceURL" << THeldBack {held};
}

bool CJobManager::getSpaceURL(ATransferCommand *command, CTransferUrl2 &transferURL)
{
    if (!command) {
        qvPrintAssert("command", __FILE__, __LINE__);
        return false;
    }
    const quint32 spaceID = command->getSpaceID();
    auto cached = m_SpaceEntries.constFind(spaceID);
    if (cached != m_SpaceEntries.constEnd()) {
        transferURL = cached->getSpaceURL();
        // An offline space still yields its address and true: the job can be queued, but is marked
        // offline along with its space.
        if (!cached->isOnline()) {
            CJobContainer::instance()->setSpaceOffline(spaceID);
            command->setTransferOffline(true);
        }
        return true;
    }
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QString urlText;
    QString globalSpaceID;
    bool enabled = false;
    // A space that went meanwhile (left, deleted) is asked for by every job still queued for it.
    const QString gone = QStringLiteral("gone:%1").arg(spaceID);
    int held = 0;
    if (!spaces->getSpaceURLForSpace(spaceID, urlText)) {
        if (m_SpellLog.admit(gone, &held))
            QV_LOG_WARNING << "getSpaceURLForSpace failed. SpaceID:" << spaceID << THeldBack {held};
        return false;
    }
    if (!spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        if (m_SpellLog.admit(gone, &held))
            QV_LOG_WARNING << "getGlobalIDForSpace failed. SpaceID:" << spaceID << THeldBack {held};
        return false;
    }
    if (!spaces->getTransferEnabledForSpace(spaceID, enabled)) {
        if (m_SpellLog.admit(gone, &held))
            QV_LOG_WARNING << "getTransferEnabledForSpace failed. SpaceID:" << spaceID << THeldBack {held};
        return false;
    }
    if (!enabled) {
        CJobContainer::instance()->setSpaceOffline(spaceID);
        command->setTransferOffline(true);
    }
    transferURL.setUrl(urlText);
    // Checked before the insert below, so an unusable address is never cached and the next job
    // asks again.
    if (!transferURL.isValidSpaceUrl()) {
        qvPrintAssert("transferURL.isValidSpaceUrl()", __FILE__, __LINE__);
        return false;
    }
    const int type = int(transferURL.getType());
    if (type == CTransferUrl2::eQV2 || type == CTransferUrl2::eQVP) {
        unsigned long long restoreID = 0;
        // A failed read is no error: the address is then used without a restore id.
        if (spaces->getRestoreIDForSpace(spaceID, restoreID))
            transferURL.setRestoreID(qint64(restoreID));
    }
    // Comes last so that the cached copy carries the restore id too; later jobs of the space
    // return early with it.
    m_SpaceEntries.insert(spaceID, CTransferSpaceEntry(spaceID, transferURL, globalSpaceID, enabled));
    return true;
}
