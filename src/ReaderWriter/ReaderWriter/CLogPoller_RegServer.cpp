#include "CLogPoller.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/RegServerCom/CGetInvitations.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

// The registration server's message poll and the media update it may ask
// for. The operation composes, encrypts and reads the exchange; the poller
// times it, keeps it from running beside the log and statistic polls, and
// relays every result.

namespace {

// Answers that say more messages wait are followed at once, but not without
// end: a server that always says so is asked at the normal rhythm after this many.
constexpr int cRegMaxFollowUps = 50;

// The settings' poll interval in milliseconds, bounded like every other wait.
quint64 regPollInterval()
{
    return CServerList::pollIntervallFromSeconds(CIniFileSettings::instance()->getPollIntervall());
}

template <typename Signal, typename Relay>
void regRelay(CGetInvitations *poll, Signal signal, CLogPoller *poller, Relay relay,
    Qt::ConnectionType type = Qt::AutoConnection)
{
    const bool connectionResult = bool(QObject::connect(poll, signal, poller, relay, type));
    QV_THROW_ASSERT(connectionResult);
}

} // namespace

void CLogPoller::makeInvitationPoll()
{
    m_GetInvitations = new CGetInvitations(dataBase());
    CGetInvitations *poll = m_GetInvitations;
    regRelay(poll, &CGetInvitations::doTimeOut, this, &CLogPoller::onInvitationPollFinished);
    regRelay(poll, &CGetInvitations::doInternalError, this, &CLogPoller::onInternalInvitationError);
    regRelay(poll, &CGetInvitations::doInvitationPollFinished, this, &CLogPoller::onInvitationPollFinished);
    regRelay(poll, &CGetInvitations::doPollForStatistic, this, &CLogPoller::onPollForStatistic);
    regRelay(poll, &CGetInvitations::doPollForMedia, this, &CLogPoller::onPollForMedia);
    regRelay(poll, &CGetInvitations::doProxyAuthenticationFailed, this,
        &CLogPoller::doProxyAuthenticationFailed, Qt::QueuedConnection);
    regRelay(poll, &CGetInvitations::doGotInvitation, this, &CLogPoller::doGotInvitation);
    regRelay(
        poll, &CGetInvitations::doNoNewMessagesOnRegServer, this, &CLogPoller::doNoNewMessagesOnRegServer);
    regRelay(poll, &CGetInvitations::doGotDeclination, this, &CLogPoller::doGotDeclination);
    regRelay(poll, &CGetInvitations::doGotSpaceOnServerDeleted, this, &CLogPoller::doGotSpaceOnServerDeleted);
    regRelay(poll, &CGetInvitations::doGotDepotDataChanged, this, &CLogPoller::doGotDepotDataChanged);
    regRelay(poll, &CGetInvitations::doGotUserKicked, this, &CLogPoller::doGotUserKicked);
    regRelay(poll, &CGetInvitations::doEmailChangeSuccess, this, &CLogPoller::doEmailChangeSuccess);
    regRelay(poll, &CGetInvitations::doVersionExpired, this, &CLogPoller::doVersionExpired);
    regRelay(poll, &CGetInvitations::doPasswordIncorrect, this, &CLogPoller::doPasswordIncorrect);
    regRelay(poll, &CGetInvitations::doUpdateAvailable, this, &CLogPoller::doUpdateAvailable);
    regRelay(poll, &CGetInvitations::doDebugLevelChanged, this, &CLogPoller::doDebugLevelChanged);
    regRelay(poll, &CGetInvitations::doDeviceNotFound, this, &CLogPoller::doDeviceNotFound);
    regRelay(poll, &CGetInvitations::doAccountNotActive, this, &CLogPoller::doAccountNotActive);
    regRelay(
        poll, &CGetInvitations::doAutomaticDepotFileChanged, this, &CLogPoller::doAutomaticDepotFileChanged);
}

void CLogPoller::onPollForInvitations()
{
    saveKillTimer(m_InvitationTimer, "m_InvitationTimer");
    if (!m_InvitationPollNow)
        m_InvitationPollRunning = true;
    if (!m_GetInvitations)
        makeInvitationPoll();
    if (m_GetInvitations->getInvitations(m_InvitationPollNow))
        return;
    // Nothing was posted. While an earlier request runs, its end continues
    // the rhythm; otherwise no end would ever come, and the regular poll
    // would hold the log and statistic polls back for good.
    if (!m_GetInvitations->isRunning()) {
        QV_LOG_WARNING << "message poll of the registration server could not be sent";
        onInvitationPollFinished(false);
    }
}

void CLogPoller::onInvitationPollNow()
{
    QMutexLocker locker(&m_Mutex);
    if (getState() != ePolling) {
        QV_LOG_WARNING << "LogPoller not ready!";
        return;
    }
    QV_LOG_DEBUG << "onInvitationPollNow";
    saveKillTimer(m_InvitationTimer, "m_InvitationTimer");
    m_InvitationPollNow = true;
    if (!m_InvitationPollRunning)
        m_InvitationPollPending = true;
    onPollForInvitations();
    onPollForStatistic();
}

void CLogPoller::onInvitationPollFinished(bool gotInvitation)
{
    if (gotInvitation && m_InvitationFollowUps < cRegMaxFollowUps) {
        ++m_InvitationFollowUps;
        m_InvitationPollNow = true;
        onPollForInvitations();
        return;
    }
    if (gotInvitation)
        QV_LOG_WARNING << "registration server keeps announcing messages; asked again at the poll interval";
    m_InvitationFollowUps = 0;
    // Whether the poll that ends held the others back: the regular poll does, also when it
    // was followed up or a poll now was refused beside it (both leave the poll-now mark set);
    // a poll now alone does not. Whoever held them back hands over, else they wait for good.
    const bool heldOthersBack = m_InvitationPollRunning || !m_InvitationPollNow;
    m_InvitationPollRunning = false;
    m_InvitationPollNow = false;
    saveStartTimer(m_InvitationTimer, regPollInterval(), "m_InvitationTimer");
    if (heldOthersBack) {
        if (m_StatisticPollPending) {
            m_StatisticPollPending = false;
            onPollForStatistic();
        } else if (m_LogPollPending) {
            m_LogPollPending = false;
            onPollLogs(false);
        }
    }
}

void CLogPoller::onInternalInvitationError(AProtocol::TInternalErrorType error)
{
    QV_LOG_CRITICAL << "Error while getting invitations " << int(error);
    if (error == AProtocol::eServiceUnavailable)
        emit doGetNewBalancedRegServerURL();
    onInvitationPollFinished(false);
}

void CLogPoller::onPollForMedia()
{
    m_PollForMedia.update();
}
