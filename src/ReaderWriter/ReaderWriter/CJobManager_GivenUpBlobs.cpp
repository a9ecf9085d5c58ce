// The slow looks at blobs given up on the depot: at every start and, in a run, once each one's
// doubling pause has passed, its download is asked for again (one fetch: whole, it goes to the
// synchroniser like any other; damaged or missing again, the transfer manager records the next
// look). In a run the transfer manager takes a cheap look first where the depot offers one, and
// fetches nothing while the depot still holds the copy refused; the start's look fetches whole.
// One the synchroniser has taken in since came after all: told once, its row gone.
#include "CJobContainer.h"
#include "CJobManager.h"
#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CIniFileSettings.h"
#include "cryptography/DamagedBlobs.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CHistoryText.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>
#include <QTimer>

#include <memory>

namespace {

const char cLooksUnknown[] = " Unkown exception.";
// Looked at in one pass at most; the rest at the next.
const int cLooksPerPass = 1000;
const int cTellWithinSeconds = 60;

} // namespace

int CJobManager::lookAgainAtGivenUpBlobs(qint64 nowMs, bool queue)
{
    QMutexLocker locker(&m_Mutex);
    QList<CDBAPI::SGivenUpBlob> blobs;
    if (!qvExceptionGuard(__FUNCTION__, "find the blobs given up", cLooksUnknown, [&] {
            // The start's look fetches each one whole: a copy damaged on its way here with the
            // depot's own headers (which a cheap look takes for the copy refused) is judged again
            // at every start, and the whole fetch keeps the copy it finds for the looks after it.
            if (!queue)
                dataBase()->forgetGivenUpBlobCopies();
            dataBase()->settleGivenUpBlobs();
            tellTakenIn();
            dataBase()->getDueGivenUpBlobs(nowMs, cLooksPerPass, blobs);
        }))
        return 0;
    int asked = 0;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    for (const CDBAPI::SGivenUpBlob &blob : qAsConst(blobs)) {
        const int end = blob.globalID.indexOf('\0');
        const QString globalID = QString::fromLatin1(end < 0 ? blob.globalID : blob.globalID.left(end));
        QString globalSpaceID;
        if (globalID.isEmpty() || CJobContainer::instance()->getDownloadByGlobalID(blob.spaceID, globalID)
            || !spaces->getGlobalIDForSpace(blob.spaceID, globalSpaceID))
            continue;
        qvExceptionGuard(__FUNCTION__, "ask for a blob given up", cLooksUnknown, [&] {
            // A row written meanwhile (its request came after all) is no failure: it is skipped.
            if (!dataBase()->insertTransferLoad(blob.spaceID, globalID, 0, blob.fileName, blob.size, false))
                return;
            ++asked;
            if (queue)
                queueRequestedDownload(blob.spaceID, globalID, blob.fileName, blob.size, 0);
        });
    }
    if (asked > 0)
        QV_LOG(QtInfoMsg) << asked << "blob(s) given up on the depot are looked at again";
    return asked;
}

void CJobManager::tellTakenIn()
{
    QList<CDBAPI::SGivenUpBlob> blobs;
    dataBase()->getGivenUpBlobsTakenIn(cLooksPerPass, blobs);
    for (const CDBAPI::SGivenUpBlob &blob : qAsConst(blobs)) {
        // Told once: the row goes first.
        if (!dataBase()->deleteGivenUpBlob(blob.spaceID, blob.globalID))
            continue;
        const int end = blob.globalID.indexOf('\0');
        const QString globalID = QString::fromLatin1(end < 0 ? blob.globalID : blob.globalID.left(end));
        QV_LOG(QtInfoMsg) << "blob" << globalID << "of" << blob.fileName
                          << "given up before came sound after all";
        QString globalSpaceID;
        if (!CExternalSpaceController::instance()->getGlobalIDForSpace(blob.spaceID, globalSpaceID))
            continue;
        std::unique_ptr<CEventBlobError, IGuardedEmit::Releaser> event(new CEventBlobError());
        auto *info = new CEventFileInfo();
        info->setFileName(blob.fileName);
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
    lookAgainAtGivenUpBlobs(DamagedBlobs::wallNowMs());
}

void CJobManager::startGivenUpLooks()
{
    if (!m_GivenUpLook) {
        m_GivenUpLook = new QTimer(this);
        connect(m_GivenUpLook, &QTimer::timeout, this, &CJobManager::onGivenUpLookDue);
    }
    // The first pause is the shortest a blob waits for its next look: no look is due sooner. What
    // came after all is told within a minute of the synchroniser taking it in.
    const CIniFileSettings *settings = CIniFileSettings::instance();
    const int seconds
        = settings ? settings->getGivenUpLookSeconds() : CIniFileSettings::C_DEFAULT_GIVEN_UP_LOOK_SECONDS;
    m_GivenUpLook->start(1000 * qMin(seconds, cTellWithinSeconds));
}
