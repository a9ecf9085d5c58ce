#include "CLogPoller.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/IRegServerPoll.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

// The registration server's message poll and the media update it may ask
// for. The operation composes, encrypts and reads the exchange; the poller
// times it, keeps it from running beside the log and statistic polls, and
// relays every result.

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

// Answers that say more messages wait are followed at once, but not without
// end: a server that always says so is asked at the normal rhythm after this many.
constexpr int cRegMaxFollowUps = 50;

// The settings' poll interval in milliseconds, bounded like every other wait.
quint64 regPollInterval()
{
    return CServerList::pollIntervallFromSeconds(CIniFileSettings::instance()->getPollIntervall());
}

template <typename Signal, typename Relay>
void regRelay(ARegServerPoll *poll, Signal signal, CLogPoller *poller, Relay relay,
    Qt::ConnectionType type = Qt::AutoConnection)
{
    const bool connectionResult = bool(QObject::connect(poll, signal, poller, relay, type));
    QV_THROW_ASSERT(connectionResult);
}

} // namespace

void CLogPoller::connectRegServerPoll()
{
    ARegServerPoll *poll = m_RegServer;
    regRelay(poll, &ARegServerPoll::doTimeOut, this, &CLogPoller::onInvitationPollFinished);
    const bool connectionResult = bool(connect(poll, &ARegServerPoll::doInternalError, this,
        [this](int error) { onInternalInvitationError(AProtocol::TInternalErrorType(error)); }));
    QV_THROW_ASSERT(connectionResult);
    regRelay(poll, &ARegServerPoll::doInvitationPollFinished, this, &CLogPoller::onInvitationPollFinished);
    regRelay(poll, &ARegServerPoll::doPollForStatistic, this, &CLogPoller::onPollForStatistic);
    regRelay(poll, &ARegServerPoll::doPollForMedia, this, &CLogPoller::onPollForMedia);
    regRelay(poll, &ARegServerPoll::doProxyAuthenticationFailed, this,
        &CLogPoller::doProxyAuthenticationFailed, Qt::QueuedConnection);
    regRelay(poll, &ARegServerPoll::doGotInvitation, this, &CLogPoller::doGotInvitation);
    regRelay(
        poll, &ARegServerPoll::doNoNewMessagesOnRegServer, this, &CLogPoller::doNoNewMessagesOnRegServer);
    regRelay(poll, &ARegServerPoll::doGotDeclination, this, &CLogPoller::doGotDeclination);
    regRelay(poll, &ARegServerPoll::doGotSpaceOnServerDeleted, this, &CLogPoller::doGotSpaceOnServerDeleted);
    regRelay(poll, &ARegServerPoll::doGotDepotDataChanged, this, &CLogPoller::doGotDepotDataChanged);
    regRelay(poll, &ARegServerPoll::doGotUserKicked, this, &CLogPoller::doGotUserKicked);
    regRelay(poll, &ARegServerPoll::doEmailChangeSuccess, this, &CLogPoller::doEmailChangeSuccess);
    regRelay(poll, &ARegServerPoll::doVersionExpired, this, &CLogPoller::doVersionExpired);
    regRelay(poll, &ARegServerPoll::doPasswordIncorrect, this, &CLogPoller::doPasswordIncorrect);
    regRelay(poll, &ARegServerPoll::doUpdateAvailable, this, &CLogPoller::doUpdateAvailable);
    regRelay(poll, &ARegServerPoll::doDebugLevelChanged, this, &CLogPoller::doDebugLevelChanged);
    regRelay(poll, &ARegServerPoll::doDeviceNotFound, this, &CLogPoller::doDeviceNotFound);
    regRelay(poll, &ARegServerPoll::doAccountNotActive, this, &CLogPoller::doAccountNotActive);
    regRelay(
        poll, &ARegServerPoll::doAutomaticDepotFileChanged, this, &CLogPoller::doAutomaticDepotFileChanged);
}

void CLogPoller::onPollForInvitations()
{
    saveKillTimer(m_InvitationTimer, "m_InvitationTimer");
    if (!m_InvitationPollNow)
        m_InvitationPollRunning = true;
    // A local account holds no device at a registration server: nothing is asked (the built-in
    // address would reach out to a server that knows nothing of it), and the rhythm and the
    // polls the regular poll holds back go on as after an answer without messages. So it goes
    // for a poller made without the registration side.
    if (!QV2GlobalData()->hasRegistrationServer() || !m_RegServer) {
        onInvitationPollFinished(false);
        return;
    }
    if (m_RegServer->getInvitations(dataBase(), m_InvitationPollNow))
        return;
    // Nothing was posted. While an earlier request runs, its end continues
    // the rhythm; otherwise no end would ever come, and the regular poll
    // would hold the log and statistic polls back for good.
    if (!m_RegServer->isMessagePollRunning()) {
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
    // The registration server away or refusing: the next poll asks again; told once a spell.
    if (int held = 0; tellsOnce(QStringLiteral("invitations:%1").arg(int(error)), &held))
        QV_LOG_WARNING << "Error while getting invitations " << int(error) << THeldBack {held};
    if (error == AProtocol::eServiceUnavailable)
        emit doGetNewBalancedRegServerURL();
    onInvitationPollFinished(false);
}

void CLogPoller::onPollForMedia()
{
    if (m_RegServer)
        m_RegServer->updateMedia();
}
