#include "CRegServerPoll.h"

#include "CGetInvitations.h"
#include "RegServerCom/CHosting.h"
#include "RegServerCom/CRegServerAccess.h"
#include "RegServerCom/CRegistration.h"
#include "cryptography/keystore/KVLM.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

namespace {

template <typename Signal, typename Relay>
void regForward(CGetInvitations *poll, Signal signal, CRegServerPoll *side, Relay relay)
{
    // Direct: the relay is emitted in the thread the operation reports in, as it was.
    const bool connectionResult = bool(QObject::connect(poll, signal, side, relay, Qt::DirectConnection));
    QV_THROW_ASSERT(connectionResult);
}

} // namespace

CRegServerPoll::CRegServerPoll(QObject *parent)
    : ARegServerPoll(parent)
    , m_Registration(new CRegistration())
{
    // A member, but a child as well: it moves with its owner into the poller's thread.
    m_PollForMedia.setParent(this);
}

CRegServerPoll::~CRegServerPoll()
{
    m_PollForMedia.abort();
    releaseMessagePoll();
}

void CRegServerPoll::makeMessagePoll(CDBAPI *dataBase)
{
    m_GetInvitations = new CGetInvitations(dataBase);
    CGetInvitations *poll = m_GetInvitations;
    regForward(poll, &CGetInvitations::doTimeOut, this, &ARegServerPoll::doTimeOut);
    const bool connectionResult = bool(connect(
        poll, &CGetInvitations::doInternalError, this,
        [this](AProtocol::TInternalErrorType error) { emit doInternalError(int(error)); },
        Qt::DirectConnection));
    QV_THROW_ASSERT(connectionResult);
    regForward(
        poll, &CGetInvitations::doInvitationPollFinished, this, &ARegServerPoll::doInvitationPollFinished);
    regForward(poll, &CGetInvitations::doPollForStatistic, this, &ARegServerPoll::doPollForStatistic);
    regForward(poll, &CGetInvitations::doPollForMedia, this, &ARegServerPoll::doPollForMedia);
    regForward(poll, &CGetInvitations::doProxyAuthenticationFailed, this,
        &ARegServerPoll::doProxyAuthenticationFailed);
    regForward(poll, &CGetInvitations::doGotInvitation, this, &ARegServerPoll::doGotInvitation);
    regForward(poll, &CGetInvitations::doNoNewMessagesOnRegServer, this,
        &ARegServerPoll::doNoNewMessagesOnRegServer);
    regForward(poll, &CGetInvitations::doGotDeclination, this, &ARegServerPoll::doGotDeclination);
    regForward(
        poll, &CGetInvitations::doGotSpaceOnServerDeleted, this, &ARegServerPoll::doGotSpaceOnServerDeleted);
    regForward(poll, &CGetInvitations::doGotDepotDataChanged, this, &ARegServerPoll::doGotDepotDataChanged);
    regForward(poll, &CGetInvitations::doGotUserKicked, this, &ARegServerPoll::doGotUserKicked);
    regForward(poll, &CGetInvitations::doEmailChangeSuccess, this, &ARegServerPoll::doEmailChangeSuccess);
    regForward(poll, &CGetInvitations::doVersionExpired, this, &ARegServerPoll::doVersionExpired);
    regForward(poll, &CGetInvitations::doPasswordIncorrect, this, &ARegServerPoll::doPasswordIncorrect);
    regForward(poll, &CGetInvitations::doUpdateAvailable, this, &ARegServerPoll::doUpdateAvailable);
    regForward(poll, &CGetInvitations::doDebugLevelChanged, this, &ARegServerPoll::doDebugLevelChanged);
    regForward(poll, &CGetInvitations::doDeviceNotFound, this, &ARegServerPoll::doDeviceNotFound);
    regForward(poll, &CGetInvitations::doAccountNotActive, this, &ARegServerPoll::doAccountNotActive);
    regForward(poll, &CGetInvitations::doAutomaticDepotFileChanged, this,
        &ARegServerPoll::doAutomaticDepotFileChanged);
}

bool CRegServerPoll::getInvitations(CDBAPI *dataBase, bool isFollowUpPoll)
{
    if (!m_GetInvitations)
        makeMessagePoll(dataBase);
    return m_GetInvitations->getInvitations(isFollowUpPoll);
}

bool CRegServerPoll::isMessagePollRunning() const
{
    return m_GetInvitations && m_GetInvitations->isRunning();
}

void CRegServerPoll::abortMessagePoll()
{
    if (m_GetInvitations)
        m_GetInvitations->abort();
}

void CRegServerPoll::releaseMessagePoll()
{
    if (m_GetInvitations) {
        m_GetInvitations->abort();
        delete m_GetInvitations;
        m_GetInvitations = nullptr;
    }
}

void CRegServerPoll::updateMedia()
{
    m_PollForMedia.update();
}

void CRegServerPoll::abortMedia()
{
    m_PollForMedia.abort();
}

QString CRegServerPoll::extractPublicKey(unsigned int deviceID)
{
    return m_Registration->extractPublicKey(deviceID);
}

QByteArray CRegServerPoll::encrypt(const QString &text, const QString &keyName, int *error)
{
    return m_Registration->encrypt(text, keyName, error);
}

QString CRegServerPoll::decrypt(const QString &block)
{
    return m_Registration->decrypt(block);
}

QString CRegServerPoll::hostingServiceUrl(const QString &host) const
{
    return CRegistration::joinUrl(
        QStringLiteral("https://") + host, QString::fromLatin1(CHosting::cHostingServicePath));
}

bool CRegServerPoll::installServerKey(const QString &keyName, const QString &serviceUrl)
{
    CRegServerAccess access(keyName, serviceUrl, QString::fromStdString(KVLM::getDefaultPrivatePassPhrase()));
    return access.installServerKey();
}
