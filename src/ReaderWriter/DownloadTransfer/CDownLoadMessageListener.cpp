/*
 * Takes in downloaded message packages, one at a time under m_Mutex. onNewMessageFile checks the
 * name, marks the transfer-in row, has the package read and settles it by the result: taken,
 * refused or kept. Kept packages stand in m_KeptPackages and are offered again by a timer whose
 * pauses grow, or at once when the database server answers again. m_ProcessedMessageFiles
 * remembers the packages handled in this run, so a second offer just tidies up. After
 * onTermination further offers return without doing anything.
 */
#include "CDownLoadMessageListener.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventSkippedError.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "cryptography/CCompressionSettings.h"
#include "cryptography/CEncryptionSettings.h"
#include "dbapi/CDBServerState.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBTransferInEntry.h"
#include "dbapi/CHistoryText.h"
#include "history/CHistoryFactory.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

namespace {

// Made at first use, so the hook can be set whatever the order in which static objects are built.
QMutex &packageStepHookMutex()
{
    static QMutex mutex;
    return mutex;
}

// Shared by the listeners; to be touched only while holding the mutex above.
CDownLoadMessageListener::TPackageStepHook &packageStepHook()
{
    static CDownLoadMessageListener::TPackageStepHook hook;
    return hook;
}

// Names a package across spaces: space 7 and file abc give "7/abc", so the same file name in two
// spaces stays apart.
QString keptKey(quint32 spaceID, const QString &fileName)
{
    return QStringLiteral("%1/%2").arg(spaceID).arg(fileName);
}

} // namespace

void CDownLoadMessageListener::setPackageStepHook(const TPackageStepHook &hook)
{
    QMutexLocker locker(&packageStepHookMutex());
    packageStepHook() = hook;
}

void CDownLoadMessageListener::packageStep(quint32 spaceID, const QString &fileName, int taken, int count)
{
    // The hook is copied under the lock and run after it, so a hook that itself calls
    // setPackageStepHook does not block on the mutex.
    TPackageStepHook hook;
    {
        QMutexLocker locker(&packageStepHookMutex());
        hook = packageStepHook();
    }
    if (hook)
        hook(spaceID, fileName, taken, count);
}

// Makes no database object yet: dataBase() does that at its first call.
CDownLoadMessageListener::CDownLoadMessageListener(const QString &dataBaseName)
    : QObject(nullptr)
    , m_DataBaseName(dataBaseName)
    , m_DataBase(nullptr)
    , m_BlobConverter(0x400000,
          CCompressionSettings(0x500000, 1, QV2GlobalData()->localCompressionFilterFile(true)),
          CEncryptionSettings(
              CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
          CHasher::eMD5)
{
    qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
    // Queued, so the slot runs from the event loop of the listener's own thread and not inside the
    // code that emits the signal.
    connect(CDBServerState::instance(), &CDBServerState::doServerAnswering, this,
        &CDownLoadMessageListener::onDataBaseAnswering, Qt::QueuedConnection);
}

CDownLoadMessageListener::~CDownLoadMessageListener()
{
    finalize();
}

void CDownLoadMessageListener::setRetryPolicy(int firstDelayMs, int maxDelayMs, int maxRetries)
{
    // Values out of range are drawn in, not refused: first 5000, maximum 1000 and retries -1
    // become 5000, 5000 and 0, and 0 means no timed retry. The first delay is set before the
    // second because it is that one's lower bound.
    m_RetryFirstDelayMs = qBound(1, firstDelayMs, 3600000);
    m_RetryMaxDelayMs = qBound(m_RetryFirstDelayMs, maxDelayMs, 3600000);
    m_RetryMax = qMax(0, maxRetries);
}

// Made on demand and owned here until finalize() deletes it; a later call would make a new one.
CDBSpaceModelAPI *CDownLoadMessageListener::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("DownLoadMessageListener"), m_DataBaseName);
    return m_DataBase;
}

void CDownLoadMessageListener::setParserError(quint32 spaceID)
{
    // From now on packages of this space are marked as a parser error and not read.
    // onInitExcludeList replaces the whole set with what the space controller knows.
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
        QV_LOG_WARNING << "failed to delete message file:" << path;
    else
        QV_LOG_DEBUG << "deleted: " << path;
}

void CDownLoadMessageListener::finalize()
{
    // An open package is rolled back first, while the database object still exists.
    if (m_PackageOpen)
        rollbackPackage(0);
    m_SpaceEntryBuffers = QMap<quint32, CSpaceEntryBuffer>();
    m_HistoryEntries.reset();
    delete m_DataBase;
    // Null again, so the destructor's call after onTermination does not delete the object twice.
    m_DataBase = nullptr;
}

void CDownLoadMessageListener::onInitExcludeList()
{
    QMutexLocker locker(&m_Mutex);
    m_IgnoreList = CExternalSpaceController::instance()->getSpacesWithParserError();
}

void CDownLoadMessageListener::onTermination()
{
    // Waits for a package being read, since onNewMessageFile holds the same mutex for its whole
    // run.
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
    // An ignored space still goes through the name check and gets its row's status below; the
    // reading is what is left out.
    const bool ignored = m_IgnoreList.contains(spaceID);
    if (ignored)
        QV_LOG_DEBUG << "isInIgnoreList SpaceID:" << spaceID;

    // The name comes from a depot's log: it becomes a path only when it is a plain global id.
    if (!CSpacePathGuard::isSafeGlobalID(fileName)) {
        // The foreign text is cut to 80 characters for the log. Its row is removed so that it is
        // not offered again, and as no path is built from the name, no file is touched.
        QV_LOG_WARNING << "refused message file name of space" << spaceID << ":" << fileName.left(80);
        if (!isManualBlobFromMessage)
            removeDataBaseEntryTransferIn(spaceID, msgID);
        return;
    }

    // The folder text is joined to the space number without a separator, so it must end in one:
    // "in/" with space 7 and file abc gives "in/7/abc".
    const QString path = QStringLiteral("%1%2/%3")
                             .arg(QV2GlobalData()->localTransferInFolder(true))
                             .arg(spaceID)
                             .arg(fileName);
    // The start-up's reload and the log poller can both offer a message just recorded: the
    // second offer finds it handled in this run (its row mostly gone already) and writes nothing.
    if (!isManualBlobFromMessage && !ignored) {
        // The name alone is the key, so the space is compared too: the same name recorded for
        // another space does not count as handled.
        const auto seen = m_ProcessedMessageFiles.constFind(fileName);
        if (seen != m_ProcessedMessageFiles.constEnd() && seen.value() == spaceID) {
            QV_LOG_DEBUG << "offered again, already handled:" << fileName;
            removeTransferFile(path);
            removeFinishedTransferIn(spaceID, msgID);
            return;
        }
    }

    // Written before the reading, so a run cut off half way leaves a row in the reading status,
    // which offerLeftRows looks for.
    if (!isManualBlobFromMessage)
        updateInDB(spaceID, msgID, ignored ? cTransferInParserError : cTransferInReading);
    if (ignored)
        return;

    QV_LOG_DEBUG << "toRestore:" << fileName;

    // Dropping the handled mark is what makes a later offer work: with the mark left, that offer
    // would take the path above and delete the file unread.
    const auto keep = [&]() {
        // Offered again later: in this run after a pause (at once when the database server answers
        // again after it was gone), or at the next start.
        m_ProcessedMessageFiles.remove(fileName);
        updateInDB(spaceID, msgID, cTransferInWaiting);
        m_KeptPackages.insert(keptKey(spaceID, fileName), SKeptPackage {msgID, spaceID, fileName});
        scheduleRetry(msgID, spaceID, fileName);
    };
    // Tells a failure of the reading itself from one in the steps after it: once
    // extractVersionFromMessage has returned, its result counts and a later exception does not
    // cause the package to be kept.
    bool settled = false;
    const bool ok = qvExceptionGuard(__FUNCTION__, "onNewMessageFile failed.", "Unkown exception.", [&]() {
        if (isManualBlobFromMessage) {
            // The copy was fetched for its blobs alone: only a refused one stays for a look.
            if (extractVersionFromMessage(fileName, fileName, spaceID, msgID) != eRefused)
                removeTransferFile(path);
            settled = true;
            return;
        }
        // Marked before the reading; keep() and giveUpDamagedPackage take the mark back when the
        // package was not taken.
        m_ProcessedMessageFiles.insert(fileName, spaceID);
        const int result = extractVersionFromMessage(QString(), fileName, spaceID, msgID);
        settled = true;
        switch (result) {
        case eRefused:
            // With the count cleared here, a package that goes back to keep() below starts again
            // with the first pause.
            m_KeptPackages.remove(keptKey(spaceID, fileName));
            m_Retries.remove(keptKey(spaceID, fileName));
            // A newer program's package waits for an update with its space; a damaged one goes.
            if (m_IgnoreList.contains(spaceID))
                updateInDB(spaceID, msgID, cTransferInParserError);
            else if (!giveUpDamagedPackage(msgID, spaceID, path))
                keep();
            break;
        case eKept:
            keep();
            break;
        default:
            // The package was taken. Should its row outlive this step, the handled mark set above
            // remains and the next offer just tidies up.
            m_Retries.remove(keptKey(spaceID, fileName));
            m_KeptPackages.remove(keptKey(spaceID, fileName));
            removeTransferFile(path);
            removeDataBaseEntryTransferIn(spaceID, msgID);
            break;
        }
    });
    // Comes before keep(), so the row's waiting status is written after the rollback and is not
    // part of what it undoes.
    if (!ok && m_PackageOpen)
        rollbackPackage(spaceID);
    // A package whose reading failed on the way (the database gone under it) was not taken: it is
    // kept like one that said so, never left marked as handled.
    if (!ok && !settled && !isManualBlobFromMessage)
        keep();
    QV_LOG_DEBUG << "Ended restoring: " << fileName << msgID;
}

// Passes the log entry first and does the rest only once that has succeeded. False leaves the
// file, the handled mark and m_LastRefused as they were, and the caller then keeps the package.
bool CDownLoadMessageListener::giveUpDamagedPackage(quint32 msgID, quint32 spaceID, const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    QByteArray position;
    bool passed = false;
    qvExceptionGuard(
        __FUNCTION__, "passing the log entry of a damaged package failed.", "Unkown exception.", [&]() {
            passed = dataBase()->passRefusedLogMessage(spaceID, fileName, msgID,
                CIniFileSettings::instance()->ledgerSchedule(ELedgerKind::ePassedLogEntry),
                CLedgerSchedule::wallNowMs(), position);
        });
    if (!passed) {
        if (int held = 0; m_SpellLog.admit(QStringLiteral("pass:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "could not pass the log entry of the damaged package" << fileName << "of space"
                           << spaceID << ": it is read again later" << CSpaceSpellLog::THeldBack {held};
        return false;
    }
    // Taken out and cleared at once, so these details cannot turn up in the report on a later
    // package.
    const SRefusedPackage refused = m_LastRefused;
    m_LastRefused = SRefusedPackage();
    m_ProcessedMessageFiles.remove(fileName);
    removeTransferFile(path);
    if (position.isEmpty()) {
        QV_LOG_WARNING << "the damaged package" << fileName << "of space" << spaceID
                       << "has no record of its log entry: it is not looked at again";
    } else {
        QV_LOG_WARNING << "the log entry of space" << spaceID << "at" << position
                       << "holds a package refused as damaged: it is passed, and looked at again later";
    }
    QString space;
    CExternalSpaceController::instance()->getSpaceNameForSpace(spaceID, space);
    // Without a name the number stands in: space 7 is shown as "7".
    if (space.isEmpty())
        space = QString::number(spaceID);
    // The sender's name is an extra: when the lookup throws, it stays empty and the history event
    // goes out all the same.
    QString member;
    qvExceptionGuard(__FUNCTION__, "reading the sender of a damaged package failed.", "Unkown exception.",
        [&]() { member = CMemberEventTrust::creatorInSpace(dataBase(), spaceID, refused.creator).userName; });
    auto *entry = new CEventSkippedError;
    entry->setCreatorType(3);
    entry->setSpaceID(spaceID);
    entry->setGlobalCreatorID(refused.creator);
    entry->setErrorMessage(CHistoryText::damagedMessage(
        false, space, QFileInfo(path).fileName(), member, refused.creator, refused.time, refused.files));
    emitEventCopy(&CDownLoadMessageListener::doNewEventForHistory, entry);
    IGuardedEmit::deleteEvent(entry);
    return true;
}

void CDownLoadMessageListener::onDataBaseAnswering()
{
    if (m_State.loadAcquire() == eFinalized)
        return;
    if (!m_KeptPackages.isEmpty()) {
        // A copy of the values, because onNewMessageFile adds to and removes from the map while
        // the loop runs.
        const QList<SKeptPackage> kept = m_KeptPackages.values();
        QV_LOG_WARNING << "the database answers again: offering" << kept.size() << "kept packages again";
        for (const SKeptPackage &package : kept) {
            // Earlier failures are forgotten, so the package gets its full number of timed tries
            // again. A timer already running is not stopped; when it fires, a package taken
            // meanwhile is found handled.
            m_Retries.remove(keptKey(package.spaceID, package.fileName));
            onNewMessageFile(package.msgID, package.spaceID, package.fileName, false);
        }
    }
    offerLeftRows();
    // Own uploaded packages whose finish was not known done are settled now.
    const QList<SKeptPackage> uploads = m_UploadsAwaitingServer.values();
    // Emptied before the loop, so an upload entered anew during it is not lost.
    m_UploadsAwaitingServer.clear();
    for (const SKeptPackage &upload : uploads) {
        // The prefix keeps uploads apart from downloads in the shared retry map: "uploaded 7/abc"
        // against "7/abc".
        m_Retries.remove(QStringLiteral("uploaded %1/%2").arg(upload.spaceID).arg(upload.fileName));
        onMessageFileUploaded(upload.msgID, upload.spaceID, upload.fileName);
    }
}

void CDownLoadMessageListener::offerLeftRows()
{
    // While the server was gone, a row may have been recorded whose offer never came (the answer
    // to the recording was lost, and the message read again was found recorded), or a package was
    // taken whose row the server could not remove. Both are taken up now, as at a start: a package
    // taken in this run is only tidied away.
    QList<CDBTransferInEntry *> rows;
    // If the second status cannot be read, the rows found for the first are still offered.
    qvExceptionGuard(__FUNCTION__, "reading the transfer-in rows failed.", "Unkown exception.", [&]() {
        for (const unsigned int status : {cTransferInWaiting, cTransferInReading}) {
            QList<CDBTransferInEntry *> some;
            dataBase()->getNewMessagesDownload(some, status);
            rows += some;
        }
    });
    int offered = 0;
    for (const CDBTransferInEntry *row : qAsConst(rows)) {
        // A package still kept was offered above and waits for its own next try.
        if (!row || m_KeptPackages.contains(keptKey(row->SpaceID, row->File)))
            continue;
        ++offered;
        onNewMessageFile(row->ID, row->SpaceID, row->File, false);
    }
    // Deleted after the loop: the entries belong to this method, and their values are used during
    // the offers.
    qDeleteAll(rows);
    if (offered > 0)
        QV_LOG_WARNING << "the database answers again: offering" << offered
                       << "transfer-in rows left on the way";
}

void CDownLoadMessageListener::scheduleRetry(quint32 msgID, quint32 spaceID, const QString &fileName)
{
    // The lambda holds copies of its values, since it runs after this call has returned.
    scheduleAgain(keptKey(spaceID, fileName), fileName, spaceID,
        [this, msgID, spaceID, fileName]() { onNewMessageFile(msgID, spaceID, fileName, false); });
}

// The pause doubles with the tries already done, up to the limit. With a first pause of 1000 ms
// and a limit of 5000 ms, 0, 1, 2 and 3 tries done give 1000, 2000, 4000 and, cut from 8000, 5000
// ms.
void CDownLoadMessageListener::scheduleAgain(
    const QString &key, const QString &fileName, quint32 spaceID, const std::function<void()> &again)
{
    const int done = m_Retries.value(key, 0);
    if (done >= m_RetryMax) {
        // No timer is set any more, but a download stays in m_KeptPackages, so the database
        // server's return still brings it back in this run.
        QV_LOG_WARNING << "package kept for the next start:" << fileName << "space" << spaceID;
        return;
    }
    m_Retries.insert(key, done + 1);
    qint64 delay = m_RetryFirstDelayMs;
    for (int i = 0; i < done && delay < m_RetryMaxDelayMs; ++i)
        delay *= 2;
    delay = qMin<qint64>(delay, m_RetryMaxDelayMs);
    QV_LOG_DEBUG << "package kept, offered again in" << delay << "ms:" << fileName << "space" << spaceID;
    // With this object as context the call runs in the listener's thread and is dropped if the
    // listener is destroyed first.
    QTimer::singleShot(int(delay), this, again);
}
