#include "CDownLoadMessageListener.h"

#include "IniFile/CGlobalData.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "cryptography/CCompressionSettings.h"
#include "cryptography/CEncryptionSettings.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "history/CHistoryFactory.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFile>
#include <QMutexLocker>
#include <QTimer>

CDownLoadMessageListener::CDownLoadMessageListener(const QString &dataBaseName)
    : QObject(nullptr)
    , m_DataBaseName(dataBaseName)
    , m_DataBase(nullptr)
    , m_BlobConverter(0x400000,
          CCompressionSettings(0x500000, 1, QV2GlobalData()->localCompressionFilterFile(true)),
          CEncryptionSettings(CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
          CHasher::eMD5)
{
    qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
}

CDownLoadMessageListener::~CDownLoadMessageListener()
{
    finalize();
}

void CDownLoadMessageListener::setRetryPolicy(int firstDelayMs, int maxDelayMs, int maxRetries)
{
    m_RetryFirstDelayMs = qBound(1, firstDelayMs, 3600000);
    m_RetryMaxDelayMs = qBound(m_RetryFirstDelayMs, maxDelayMs, 3600000);
    m_RetryMax = qMax(0, maxRetries);
}

CDBSpaceModelAPI *CDownLoadMessageListener::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("DownLoadMessageListener"), m_DataBaseName);
    return m_DataBase;
}

void CDownLoadMessageListener::setParserError(quint32 spaceID)
{
    m_IgnoreList.insert(spaceID);
    emit fatalParserVersion(spaceID);
}

void CDownLoadMessageListener::removeTransferFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        // Already gone (the space's deletion took its transfer folder): nothing left to remove.
        QV_LOG_WARNING << "message file does not exists:" << path;
        return;
    }
    if (!file.remove())
        QV_LOG_CRITICAL << "failed to delete message file:" << path;
    else
        QV_LOG_DEBUG << "deleted: " << path;
}

void CDownLoadMessageListener::finalize()
{
    if (m_PackageOpen)
        rollbackPackage(0);
    m_SpaceEntryBuffers = QMap<quint32, CSpaceEntryBuffer>();
    m_HistoryEntries.reset();
    delete m_DataBase;
    m_DataBase = nullptr;
}

void CDownLoadMessageListener::onInitExcludeList()
{
    QMutexLocker locker(&m_Mutex);
    m_IgnoreList = CExternalSpaceController::instance()->getSpacesWithParserError();
}

void CDownLoadMessageListener::onTermination()
{
    QMutexLocker locker(&m_Mutex);
    finalize();
    m_State.storeRelease(eFinalized);
}

void CDownLoadMessageListener::onNewMessageFile(
    quint32 msgID, quint32 spaceID, const QString &fileName, bool isManualBlobFromMessage)
{
    QMutexLocker locker(&m_Mutex);
    if (m_State.loadAcquire() == eFinalized)
        return;
    const bool ignored = m_IgnoreList.contains(spaceID);
    if (ignored)
        QV_LOG_DEBUG << "isInIgnoreList SpaceID:" << spaceID;

    // The name comes from a depot's log: it becomes a path only when it is a plain global id.
    if (!CSpacePathGuard::isSafeGlobalID(fileName)) {
        QV_LOG_CRITICAL << "refused message file name of space" << spaceID << ":" << fileName.left(80);
        if (!isManualBlobFromMessage)
            removeDataBaseEntryTransferIn(spaceID, msgID);
        return;
    }

    const QString path = QStringLiteral("%1%2/%3").arg(QV2GlobalData()->localTransferInFolder(true)).arg(spaceID).arg(fileName);
    // The start-up's reload and the log poller can both offer a message just recorded: the
    // second offer finds it handled in this run (its row mostly gone already) and writes nothing.
    if (!isManualBlobFromMessage && !ignored) {
        const auto seen = m_ProcessedMessageFiles.constFind(fileName);
        if (seen != m_ProcessedMessageFiles.constEnd() && seen.value() == spaceID) {
            QV_LOG_DEBUG << "offered again, already handled:" << fileName;
            removeTransferFile(path);
            removeFinishedTransferIn(spaceID, msgID);
            return;
        }
    }

    if (!isManualBlobFromMessage)
        updateInDB(spaceID, msgID, ignored ? cTransferInParserError : cTransferInReading);
    if (ignored)
        return;

    QV_LOG_DEBUG << "toRestore:" << fileName;

    const bool ok = qvExceptionGuard(__FUNCTION__, "onNewMessageFile failed.", "Unkown exception.", [&]() {
        if (isManualBlobFromMessage) {
            // The copy was fetched for its blobs alone: only a refused one stays for a look.
            if (extractVersionFromMessage(fileName, fileName, spaceID, msgID) != eRefused)
                removeTransferFile(path);
            return;
        }
        m_ProcessedMessageFiles.insert(fileName, spaceID);
        const int result = extractVersionFromMessage(QString(), fileName, spaceID, msgID);
        switch (result) {
        case eRefused:
            updateInDB(spaceID, msgID, cTransferInParserError);
            break;
        case eKept:
            // Offered again later: in this run after a pause, or at the next start.
            m_ProcessedMessageFiles.remove(fileName);
            updateInDB(spaceID, msgID, cTransferInWaiting);
            scheduleRetry(msgID, spaceID, fileName);
            break;
        default:
            m_Retries.remove(QStringLiteral("%1/%2").arg(spaceID).arg(fileName));
            removeTransferFile(path);
            removeDataBaseEntryTransferIn(spaceID, msgID);
            break;
        }
    });
    if (!ok && m_PackageOpen)
        rollbackPackage(spaceID);
    QV_LOG_DEBUG << "Ended restoring: " << fileName << msgID;
}

void CDownLoadMessageListener::scheduleRetry(quint32 msgID, quint32 spaceID, const QString &fileName)
{
    scheduleAgain(QStringLiteral("%1/%2").arg(spaceID).arg(fileName), fileName, spaceID,
        [this, msgID, spaceID, fileName]() { onNewMessageFile(msgID, spaceID, fileName, false); });
}

void CDownLoadMessageListener::scheduleAgain(
    const QString &key, const QString &fileName, quint32 spaceID, const std::function<void()> &again)
{
    const int done = m_Retries.value(key, 0);
    if (done >= m_RetryMax) {
        QV_LOG_WARNING << "package kept for the next start:" << fileName << "space" << spaceID;
        return;
    }
    m_Retries.insert(key, done + 1);
    qint64 delay = m_RetryFirstDelayMs;
    for (int i = 0; i < done && delay < m_RetryMaxDelayMs; ++i)
        delay *= 2;
    delay = qMin<qint64>(delay, m_RetryMaxDelayMs);
    QV_LOG_DEBUG << "package kept, offered again in" << delay << "ms:" << fileName << "space" << spaceID;
    QTimer::singleShot(int(delay), this, again);
}
