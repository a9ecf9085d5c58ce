// The slow looks at blobs given up on the depot, as the ledger keeps them: at every start and, in a
// run, once each one's doubling pause has passed, its download is asked for again. A look is one
// small request where that can tell whether the depot still holds the copy refused (a HEAD on
// WebDAV, a range of its first bytes on the own protocol): the same copy counts as a look that
// found it damaged, another copy waits for a whole fetch. A whole fetch goes to the synchroniser
// like any other (damaged or missing again, the transfer manager records the next look). A start
// and a pass look at a bounded number of rows and fetch a bounded number of bytes whole (counting
// those still on their way), so that rows that fell due while the program was off never come at
// once. One the synchroniser has taken in since came after all: told once, its row gone.
#include "CJobContainer.h"
#include "CJobManager.h"
#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CDepotCopy.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CHistoryText.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>
#include <QTimer>

#include <limits>

#include <memory>

namespace {

const char cLooksUnknown[] = " Unkown exception.";
const int cTellWithinSeconds = 60;
// Rows of blobs taken in told in one pass at most; the rest at the next.
const int cToldPerPass = 1000;

QString versionIDOf(const QByteArray &key)
{
    const int end = key.indexOf('\0');
    return QString::fromLatin1(end < 0 ? key : key.left(end));
}

} // namespace

bool CJobManager::givenUpLookIsCheap(const CDBAPI::SLedgerRow &row)
{
    // A copy damaged on its way here with the depot's own headers intact looks like the copy
    // refused to every small request: it is fetched whole at every so many looks all the same.
    if ((row.looks + 1) % cWholeLookEvery == 0)
        return false;
    // A small request tells whether the depot still holds the copy refused, or still has none.
    return CDepotCopy(row.copy.tag, row.copy.size, row.copy.modifiedMs).identifies()
        || row.cause == CDBAPI::cGivenUpMissing;
}

qint64 CJobManager::givenUpFirstPauseMs()
{
    const CIniFileSettings *settings = CIniFileSettings::instance();
    return settings ? settings->ledgerSchedule(ELedgerKind::eGivenUpBlob).firstPauseMs()
                    : CLedgerSchedule(ELedgerKind::eGivenUpBlob).firstPauseMs();
}

int CJobManager::lookAgainAtGivenUpBlobs(qint64 nowMs, bool start)
{
    QMutexLocker locker(&m_Mutex);
    const ELedgerKind kind = ELedgerKind::eGivenUpBlob;
    CLedgerBudget budget = start ? CLedgerBudget::forStart(kind) : CLedgerBudget::forPass(kind);
    // The whole fetches of earlier looks still on their way count first.
    for (auto it = m_GivenUpFetches.begin(); it != m_GivenUpFetches.end();) {
        if (!CJobContainer::instance()->getDownloadByGlobalID(it.key().first, it.key().second)) {
            it = m_GivenUpFetches.erase(it);
            continue;
        }
        budget.countFetch(it.value());
        ++it;
    }
    const SLedgerKind &row = CLedgerSchedule::kindOf(kind);
    const int looks = start ? row.looksPerStart : row.looksPerPass;
    QList<CDBAPI::SLedgerRow> blobs;
    if (!qvExceptionGuard(__FUNCTION__, "find the blobs given up", cLooksUnknown, [&] {
            // A blob the synchroniser gave up has no row yet: its first look waits the first pause
            // from now, as one the transfer manager gave up does (a start looks at every row).
            // (A clock at its end, as a test hands in, stays there.)
            const qint64 pause = givenUpFirstPauseMs();
            const qint64 firstLook = nowMs > std::numeric_limits<qint64>::max() - pause
                ? std::numeric_limits<qint64>::max()
                : nowMs + pause;
            dataBase()->settleGivenUpBlobs(nowMs, firstLook);
            tellTakenIn();
            // A start looks at each one (as many as it may), the longest due first.
            dataBase()->getDueGivenUpBlobs(
                start ? std::numeric_limits<qint64>::max() : nowMs, looks > 0 ? looks : cToldPerPass, blobs);
        }))
        return 0;
    int asked = 0;
    int cheap = 0;
    int held = 0;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    for (const CDBAPI::SLedgerRow &blob : qAsConst(blobs)) {
        const QString globalID = versionIDOf(blob.key);
        QString globalSpaceID;
        if (globalID.isEmpty() || CJobContainer::instance()->getDownloadByGlobalID(blob.spaceID, globalID)
            || !spaces->getGlobalIDForSpace(blob.spaceID, globalSpaceID))
            continue;
        const bool whole = !givenUpLookIsCheap(blob);
        if (!budget.hasLook() || (whole && !budget.fetchFits(blob.size))) {
            // Looked at by a later pass: it stays due.
            ++held;
            continue;
        }
        qvExceptionGuard(__FUNCTION__, "ask for a blob given up", cLooksUnknown, [&] {
            // A row written meanwhile (its request came after all) is no failure: it is skipped.
            if (!dataBase()->insertTransferLoad(blob.spaceID, globalID, 0, blob.name, blob.size, false))
                return;
            budget.takeLook();
            ++asked;
            if (whole) {
                budget.takeFetch(blob.size);
                m_GivenUpFetches.insert(qMakePair(blob.spaceID, globalID), blob.size);
            } else {
                ++cheap;
            }
            if (!start)
                queueRequestedDownload(blob.spaceID, globalID, blob.name, blob.size, 0);
        });
    }
    if (asked > 0 || held > 0)
        QV_LOG(QtInfoMsg) << asked << "blob(s) given up on the depot are looked at again," << cheap
                          << "with one small request each;" << held << "wait for a later look";
    return asked;
}

void CJobManager::tellTakenIn()
{
    QList<CDBAPI::SLedgerRow> blobs;
    dataBase()->getGivenUpBlobsTakenIn(cToldPerPass, blobs);
    for (const CDBAPI::SLedgerRow &blob : qAsConst(blobs)) {
        // Told once: the row goes first.
        if (!dataBase()->ledgerRemove(blob.spaceID, ELedgerKind::eGivenUpBlob, blob.key))
            continue;
        const QString globalID = versionIDOf(blob.key);
        QV_LOG(QtInfoMsg) << "blob" << globalID << "of" << blob.name
                          << "given up before came sound after all";
        QString globalSpaceID;
        if (!CExternalSpaceController::instance()->getGlobalIDForSpace(blob.spaceID, globalSpaceID))
            continue;
        std::unique_ptr<CEventBlobError, IGuardedEmit::Releaser> event(new CEventBlobError());
        auto *info = new CEventFileInfo();
        info->setFileName(blob.name);
        event->setFileInfo(info);
        event->setGlobalSpaceID(globalSpaceID);
        event->setGlobalID(globalID);
        event->setSpaceID(blob.spaceID);
        event->setErrorMessage(CHistoryText::source(CHistoryText::cArrivedAfterAll));
        CGuardedHandOver::emitCopy(
            this, &CJobManager::doNewEventForHistory, static_cast<AEvent *>(event.get()));
    }
}

void CJobManager::onContentTakenIn()
{
    if (m_TellTakenInQueued)
        return;
    m_TellTakenInQueued = true;
    // After what is queued already: the content of a burst is taken in, then told in one pass.
    QTimer::singleShot(0, this, [this] {
        m_TellTakenInQueued = false;
        if (m_State.loadAcquire() != 0)
            return;
        QMutexLocker locker(&m_Mutex);
        qvExceptionGuard(__FUNCTION__, "tell the blobs taken in", cLooksUnknown, [&] { tellTakenIn(); });
    });
}

void CJobManager::onGivenUpLookDue()
{
    if (m_State.loadAcquire() != 0)
        return;
    lookAgainAtGivenUpBlobs(m_LedgerClock());
}

void CJobManager::startGivenUpLooks()
{
    if (!m_GivenUpLook) {
        m_GivenUpLook = new QTimer(this);
        connect(m_GivenUpLook, &QTimer::timeout, this, &CJobManager::onGivenUpLookDue);
    }
    // The first pause is the shortest a blob waits for its next look: no look is due sooner. What
    // came after all is told within a minute of the synchroniser taking it in.
    m_GivenUpLook->start(int(qMin<qint64>(givenUpFirstPauseMs(), 1000 * cTellWithinSeconds)));
}
