#include "CLogPoller.h"

#include "ReaderWriter/HostServerCom/CDepotFailure.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QTimer>

// Whether the folders of the WebDAV spaces still exist on their servers,
// asked one space at a time before polling starts. A "not found" answer alone
// proves little (a server restarting, a mount missing for a moment, a proxy
// answering for it): a space counts as gone only after "not found" answers
// spread over time (CServerList::noteSpaceNotFound). Until then it is asked
// again on a timer, and polled meanwhile. The verdict only ends polling of the
// space; nothing local is removed here.

namespace {

// Prototype ids of the two checkers: WebDAV over http, and over TLS.
constexpr int cExistsDAVPrototype = 1;
constexpr int cExistsDAVSPrototype = 2;

} // namespace

void CLogPoller::checkWebDAVExistence()
{
    m_ServerList.resetIndex();
    CLogSpaceEntry space;
    while (m_ServerList.getNextWebDAVSpace(space))
        m_WebDAVSpacesToCheck.insert(space.getSpaceID(), space.getSpaceURL());
    if (m_ExistenceAsked != 0) {
        // A request of an earlier start still runs: its answer would be
        // taken for whichever space is asked next.
        for (AProtocol *checker : {m_DAVChecker, m_DAVSChecker}) {
            if (checker)
                checker->abort();
        }
        m_ExistenceAsked = 0;
    }
    m_ExistenceRetries = 0;
    m_ExistenceCheckRunning = true;
    m_ExistenceCheckStartsPolling = true;
    checkNextSpace();
}

AProtocol *CLogPoller::makeExistenceChecker(int prototype)
{
    AProtocol *checker = CPrototypeFactory<AProtocol, false>::instance()->make(prototype);
    if (!checker) {
        QV_LOG_CRITICAL << "Could not get a WebDAV-Object!" << prototype;
        return nullptr;
    }
    bool connectionResult = bool(connect(
        checker, &AProtocol::doInternalError, this, &CLogPoller::onInternalError, Qt::QueuedConnection));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(connect(checker, &AProtocol::doProxyAuthenticationFailed, this,
        &CLogPoller::onProxyAuthenticationFailed, Qt::QueuedConnection));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(connect(checker, &AProtocol::doTimeOut, this,
        static_cast<void (CLogPoller::*)()>(&CLogPoller::onTimeOut), Qt::QueuedConnection));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(connect(
        checker, &AProtocol::doDirectoryExists, this, &CLogPoller::onDirectoryExists, Qt::QueuedConnection));
    QV_THROW_ASSERT(connectionResult);
    return checker;
}

void CLogPoller::checkNextSpace()
{
    if (!m_ExistenceCheckRunning)
        return;
    // One request at a time: the running one's answer continues the walk.
    if (m_ExistenceAsked != 0)
        return;
    while (!m_WebDAVSpacesToCheck.isEmpty()) {
        const quint32 spaceID = m_WebDAVSpacesToCheck.firstKey();
        const CTransferUrl2 url = m_WebDAVSpacesToCheck.first();
        if (!m_DAVChecker)
            m_DAVChecker = makeExistenceChecker(cExistsDAVPrototype);
        if (!m_DAVSChecker)
            m_DAVSChecker = makeExistenceChecker(cExistsDAVSPrototype);
        if (m_CheckedSpaces.contains(spaceID) || !m_ServerList.containsSpace(spaceID)) {
            m_WebDAVSpacesToCheck.remove(spaceID);
            continue;
        }
        AProtocol *checker = url.getScheme() == QLatin1String("http") ? m_DAVChecker : m_DAVSChecker;
        if (!checker) {
            // Without a checker there is no answer: the space stays unproven, not gone.
            m_WebDAVSpacesToCheck.remove(spaceID);
            continue;
        }
        m_ExistenceAsked = spaceID;
        checker->directoryExists(url);
        return;
    }

    m_ExistenceCheckRunning = false;
    if (!m_ExistenceRecheck.isEmpty())
        startExistenceRecheckTimer();
    if (!m_ExistenceCheckStartsPolling)
        return;
    m_ExistenceCheckStartsPolling = false;
    m_State.fetchAndStoreOrdered(ePolling);
    onPollForInvitations();
    onPollLogs(false);
    onPollForStatistic();
    armLookTimer();
}

quint32 CLogPoller::takeExistenceAnswer()
{
    const quint32 spaceID = m_ExistenceAsked;
    m_ExistenceAsked = 0;
    if (spaceID == 0 || !m_WebDAVSpacesToCheck.contains(spaceID))
        return 0;
    m_WebDAVSpacesToCheck.remove(spaceID);
    return spaceID;
}

void CLogPoller::endExistenceCheck(quint32 spaceID)
{
    m_ExistenceRetries = 0;
    m_ExistenceRecheck.remove(spaceID);
    if (!m_CheckedSpaces.contains(spaceID))
        m_CheckedSpaces.append(spaceID);
}

void CLogPoller::onDirectoryExists(bool exists)
{
    const CTransferUrl2 url = m_WebDAVSpacesToCheck.value(m_ExistenceAsked);
    const quint32 spaceID = takeExistenceAnswer();
    // Found or not, the depot answered.
    if (spaceID != 0)
        CNetworkState::instance()->setDepotReachable(spaceID, true);
    if (spaceID == 0) {
        QV_LOG_DEBUG << "Space nicht laenger in der Liste!";
    } else if (exists) {
        m_ServerList.clearSpaceNotFound(spaceID);
        endExistenceCheck(spaceID);
        QV_LOG_DEBUG << "Space ok!";
    } else {
        ++m_ExistenceRetries;
        if (m_ServerList.noteSpaceNotFound(spaceID, now())) {
            endExistenceCheck(spaceID);
            // The depot no longer holds the space: it is removed here, as its owner did there.
            QV_LOG_WARNING << "Space ist weg!" << spaceID;
            emit doSpaceDeleted(spaceID);
            m_ServerList.remove(spaceID);
            CNetworkState::instance()->forgetDepot(spaceID);
        } else {
            // Asked again after a pause, not at once: answers in one burst
            // say nothing more than the first.
            QV_LOG_DEBUG << "Space not found. Retry: "
                         << m_ServerList.getEntryForSpaceID(spaceID).getNotFoundCount();
            m_ExistenceRetries = 0;
            m_ExistenceRecheck.insert(spaceID, url);
        }
    }
    checkNextSpace();
}

void CLogPoller::onTimeOut()
{
    QV_LOG_DEBUG << "Timeout!";
    const quint32 spaceID = takeExistenceAnswer();
    if (spaceID != 0) {
        endExistenceCheck(spaceID);
        m_ServerList.setServerReachableBySpaceID(spaceID, false);
        CNetworkState::instance()->setDepotReachable(spaceID, false);
    }
    checkNextSpace();
}

void CLogPoller::onProxyAuthenticationFailed()
{
    QV_LOG_DEBUG << "Proxy failed!";
    // Not listed as done: the next start asks again.
    if (takeExistenceAnswer() != 0)
        m_ExistenceRetries = 0;
    emit doProxyAuthenticationFailed();
    checkNextSpace();
}

void CLogPoller::onInternalError(AProtocol::TInternalErrorType error)
{
    const CTransferUrl2 url = m_WebDAVSpacesToCheck.value(m_ExistenceAsked);
    const quint32 spaceID = takeExistenceAnswer();
    if (spaceID != 0) {
        endExistenceCheck(spaceID);
        // The space's own folder refused (401, or 403 there): the login is refused, which says
        // nothing of whether the space is there.
        const int answer = CDepotFailure::depotAnswerOfOwnFolder(error);
        if (answer != CDepotFailure::eAnswered && answer != CDepotFailure::eSaysNothing)
            CDepotFailure::note(url.getRequestUrl(), CDepotFailure::fromInternalError(error));
        if (answer == CDepotFailure::eRefusesLogin)
            CNetworkState::instance()->setDepotLoginRefused(spaceID);
        else if (answer != CDepotFailure::eSaysNothing)
            CNetworkState::instance()->setDepotReachable(spaceID, answer > 0);
    }
    checkNextSpace();
}

void CLogPoller::startExistenceRecheckTimer()
{
    if (!m_ExistenceRecheckTimer) {
        m_ExistenceRecheckTimer = new QTimer(this);
        m_ExistenceRecheckTimer->setSingleShot(true);
        const bool connectionResult = bool(connect(m_ExistenceRecheckTimer, &QTimer::timeout, this, [this]() {
            QMutexLocker locker(&m_Mutex);
            recheckExistence();
        }));
        QV_THROW_ASSERT(connectionResult);
    }
    if (!m_ExistenceRecheckTimer->isActive())
        m_ExistenceRecheckTimer->start(int(CLogServerEntry::cNotFoundMinGap));
}

void CLogPoller::recheckExistence()
{
    if (m_ExistenceRecheck.isEmpty())
        return;
    // Only while polling: a start in between asks every space anew.
    if (m_State.loadAcquire() != ePolling || m_ExistenceCheckRunning) {
        startExistenceRecheckTimer();
        return;
    }
    for (auto it = m_ExistenceRecheck.constBegin(); it != m_ExistenceRecheck.constEnd(); ++it) {
        if (m_ServerList.containsSpace(it.key()))
            m_WebDAVSpacesToCheck.insert(it.key(), it.value());
    }
    m_ExistenceRecheck.clear();
    m_ExistenceCheckRunning = true;
    m_ExistenceCheckStartsPolling = false;
    checkNextSpace();
}
