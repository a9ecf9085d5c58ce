/*
 * Opens one channel per configured group to a single server and keeps them as a unit. onStartUp()
 * checks serverReady(), then openAll() creates and connects the sockets; channels report back
 * through the onChannel... slots. A loss reaches channelLost(), which takes the rest down, and
 * allChannelsDeleted() then either plans another attempt or emits shutDown. m_WaitingForServer,
 * m_RetryPending and m_Stopping steer that choice, while m_Round makes attempts from an earlier
 * start harmless. They must be set before channels are finalized, because finalizing can lead
 * straight to allChannelsDeleted().
 */
#include "CChannelClient.h"

#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CChannel.h"
#include "ipcChannel/CSslIdentity.h"
#include "ipcChannel/SocketApiLog.h"
#include "socketApi/CApiProcessor.h"
#include "threading/QVAssert.h"

#include <QLocalSocket>
#include <QMutexLocker>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

CChannelClient::CChannelClient(unsigned int peerID, CApiConfig *config, QObject *parent)
    : CChannelClient(peerID, config, parent, Options())
{
}

CChannelClient::CChannelClient(
    unsigned int peerID, CApiConfig *config, QObject *parent, const Options &options)
    : AChannelPeer(peerID, config, parent)
    , m_Options(options)
{
    QV_THROW_ASSERT(config != 0);
    // The first pause is at least 1 ms because doubling 0 would stay 0 and retry without rest. The
    // last pause is raised to the first if it is smaller, so 200 and 50 become 200 and 200.
    m_Options.firstPauseMs = qMax(1, m_Options.firstPauseMs);
    m_Options.lastPauseMs = qMax(m_Options.firstPauseMs, m_Options.lastPauseMs);
    m_NextPauseMs = m_Options.firstPauseMs;
    // Changes the caller's configuration object, which must outlive this client as it is read
    // again at every start.
    config->m_IsServer = false;
    initialize();
}

CChannelClient::~CChannelClient()
{
    // Only what is left; nothing is reported from a peer being destroyed.
    blockSignals(true);
    // Keeps finalize() from planning another attempt through allChannelsDeleted() on an object
    // that is going away.
    m_Stopping = true;
    ++m_Round;
    finalize();
}

bool CChannelClient::initialize()
{
    QMutexLocker locker(&m_Mutex);
    return true;
}

// Resets all retry state first, so a restart begins with the short pause and a full count of
// attempts. With retrying on, `started` is emitted even though no channel may stand yet; without
// it, a missing server ends in `abort` followed by the shut-down.
void CChannelClient::onStartUp()
{
    QV_LOG_DEBUG << "Starting Client";
    emit startingUp(CModuleTypes::eSocketApi, m_PeerID);
    ++m_Round;
    m_Stopping = false;
    m_RetryPending = false;
    m_WaitingForServer = m_Options.retryUntilUp;
    m_NextPauseMs = m_Options.firstPauseMs;
    m_Retries = 0;
    if (!serverReady()) {
        if (m_WaitingForServer) {
            // Nothing to connect to yet: no channel is opened to fail, the tries go on.
            emit started(CModuleTypes::eSocketApi, m_PeerID);
            waitForServer();
            return;
        }
        // The server is not up (or the configuration names none): the module does not start.
        QV_LOG_WARNING << "no server to connect to:" << m_Config->m_FileName;
        emit abort(CModuleTypes::eSocketApi, m_PeerID);
        onShutDown();
        return;
    }
    if (openAll()) {
        emit started(CModuleTypes::eSocketApi, m_PeerID);
        // A channel refused while the later ones were still to be opened (a server just coming
        // up listens for these only) takes them down too, once they are all there.
        if (!m_Lost.isEmpty())
            channelLost(*m_Lost.constBegin());
        return;
    }
    // A channel that could not even be set up is a local failure that waiting will not cure, so
    // retrying ends here. onShutDown() removes the channels that did open.
    QV_LOG_CRITICAL << "not all channels open";
    m_WaitingForServer = false;
    emit abort(CModuleTypes::eSocketApi, m_PeerID);
    onShutDown();
}

// Goes on after a failed name, so several failures are logged in one pass. With no groups
// configured it returns true, as 0 of 0 were opened. True means only that connecting has begun;
// onChannelOpened() reports success. The sets are cleared first because a channel may already be
// lost while the loop runs.
bool CChannelClient::openAll()
{
    m_Lost.clear();
    m_Opened.clear();
    const QStringList names = m_Config->m_ChannelConfigs.keys();
    int opened = 0;
    for (const QString &name : names)
        if (onStartUp(name))
            ++opened;
    return opened == names.size();
}

void CChannelClient::scheduleRetry()
{
    // The current pause is used before it grows. The defaults give 100, 200, 400, 800, 1600 and
    // 3200 ms, then 5000 for good, since 6400 is cut to the limit.
    const int pause = m_NextPauseMs;
    m_NextPauseMs = qMin(m_NextPauseMs * 2, m_Options.lastPauseMs);
    QV_LOG_DEBUG << "server not up yet; trying again in" << pause << "ms";
    const quint64 round = m_Round;
    if (m_Options.schedule)
        m_Options.schedule(pause, [this, round] { retry(round); });
    else
        QTimer::singleShot(pause, Qt::CoarseTimer, this, [this, round] { retry(round); });
}

// Does not emit `started` again, as onStartUp() did so before the first wait.
void CChannelClient::retry(quint64 round)
{
    // An attempt cannot be cancelled once handed out, so it checks here whether it still applies:
    // same round, not stopping, still waiting, and no channels left from before.
    if (round != m_Round || m_Stopping || !m_WaitingForServer || !m_Channels.isEmpty())
        return;
    if (!serverReady()) {
        waitForServer();
        return;
    }
    if (!openAll()) {
        QV_LOG_CRITICAL << "not all channels open";
        m_WaitingForServer = false;
        emit abort(CModuleTypes::eSocketApi, m_PeerID);
        onShutDown();
        return;
    }
    if (!m_Lost.isEmpty())
        channelLost(*m_Lost.constBegin());
}

// The UDP type counts as local because establishConnection() gives it a local socket too. TCP and
// SSL depend on `serverUp` alone, and without that function the server is taken to be up.
bool CChannelClient::serverReady() const
{
    const bool local = m_Config->m_SocketType == CSocketBase::eLocalSocket
        || m_Config->m_SocketType == CSocketBase::eUdpSocket;
    if (local && m_Config->m_LocalPipeName.isEmpty())
        return false;
    return !m_Options.serverUp || m_Options.serverUp();
}

void CChannelClient::waitForServer()
{
    // Zero or less means no limit. With a limit of 3, the calls that find m_Retries at 0, 1 and 2
    // each plan an attempt, and the fourth emits shutDown. Only onStartUp() sets the count back.
    if (m_Options.maxRetries <= 0 || m_Retries < m_Options.maxRetries) {
        ++m_Retries;
        scheduleRetry();
        return;
    }
    QV_LOG_WARNING << "server still not up after" << m_Retries << "attempts";
    m_WaitingForServer = false;
    emit shutDown(CModuleTypes::eSocketApi, m_PeerID);
}

bool CChannelClient::onStartUp(const QString &channelName)
{
    const CChannelConfig *channelConfig = m_Config->channelConfig(channelName);
    if (!channelConfig) {
        QV_LOG_CRITICAL << "Channel name " << channelName << "not found.";
        return false;
    }
    unsigned int channelID = 0;
    if (!establishConnection(channelConfig, channelID)) {
        QV_CHANNELID_LOG(QtCriticalMsg, channelID) << "failed to establish connection ...";
        return false;
    }
    if (!openConnection(channelID)) {
        QV_CHANNELID_LOG(QtCriticalMsg, channelID) << "failed to open connection ...";
        return false;
    }
    QV_LOG_DEBUG << "Starting " << channelName << "with id " << channelID;
    return true;
}

bool CChannelClient::establishConnection(const CChannelConfig *channelConfig, unsigned int &channelID)
{
    QMutexLocker locker(&m_Mutex);
    // Set before any return, so the caller can log the id even when no channel was made.
    channelID = 0;
    if (!channelConfig)
        return false;
    QIODevice *device = nullptr;
    switch (m_Config->m_SocketType) {
    case CSocketBase::eTcpSocket:
        device = new QTcpSocket(this);
        break;
    case CSocketBase::eSslSocket: {
        // Only the pinned certificate is trusted: the server is this installation's own.
        const QSslCertificate pinned = CSslIdentity::readCertificate(m_Config->sslPinnedCertificatePath());
        // Without the certificate there is nothing to check the server against, so the channel
        // fails instead of connecting unverified.
        if (pinned.isNull()) {
            QV_LOG_CRITICAL << "no certificate to pin for the SSL channel"
                            << m_Config->sslPinnedCertificatePath();
            return false;
        }
        auto *ssl = new QSslSocket(this);
        QSslConfiguration configuration = ssl->sslConfiguration();
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        // Replaces the system's list of authorities, so a certificate signed by a public one does
        // not pass.
        configuration.setCaCertificates({pinned});
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        ssl->setSslConfiguration(configuration);
        // The certificate names no host: a name mismatch is the only error let pass, and only
        // for the pinned certificate itself.
        const bool result = bool(connect(ssl, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors),
            ssl, [ssl, pinned](const QList<QSslError> &errors) {
                if (ssl->peerCertificate() != pinned)
                    return;
                // One other error rejects the whole list: a name mismatch together with an expired
                // certificate ignores nothing, and QSslSocket then ends the handshake.
                for (const QSslError &e : errors)
                    if (e.error() != QSslError::HostNameMismatch)
                        return;
                ssl->ignoreSslErrors(errors);
            }));
        QV_THROW_ASSERT(result);
        device = ssl;
        break;
    }
    default:
        device = new QLocalSocket(this);
        break;
    }
    // The type must agree with the device made above, where the UDP type fell into the default
    // branch and got a QLocalSocket.
    const CSocketBase::TSocketType type = m_Config->m_SocketType == CSocketBase::eUdpSocket
        ? CSocketBase::eLocalSocket
        : m_Config->m_SocketType;
    auto *socket = new CSocketBase(device, type, this);
    return AChannelPeer::establishConnection(socket, channelConfig->m_Name, channelID);
}

bool CChannelClient::openConnection(unsigned int channelID)
{
    QMutexLocker locker(&m_Mutex);
    CChannel *channel = m_Channels.value(channelID);
    if (!channel) {
        QV_CHANNELID_LOG(QtCriticalMsg, channelID) << "invalid connetion id ...";
        return false;
    }
    if (m_Config->m_SocketType != CSocketBase::eLocalSocket
        && m_Config->m_SocketType != CSocketBase::eUdpSocket)
        channel->open(m_Config->clientHostAddress(), quint16(m_Config->m_ServerPort));
    else
        channel->open(m_Config->m_LocalPipeName, 0);
    return true;
}

void CChannelClient::onChannelOpened(quint32 channelID)
{
    // Opened on its way down, taken down with a lost one.
    if (m_Lost.contains(channelID))
        return;
    m_Opened.insert(channelID);
    // Counting ids in a set makes a repeated signal harmless. With three groups the third distinct
    // id ends the waiting, and from then on a loss leads to shutDown instead of a retry.
    if (m_WaitingForServer && m_Opened.size() == m_Config->m_ChannelConfigs.size()) {
        // All stand: a later loss is the server going away, which the module handles.
        m_WaitingForServer = false;
        m_NextPauseMs = m_Options.firstPauseMs;
    }
    CApiProcessor *processor = m_ApiProcessors.value(channelID);
    if (!processor) {
        qvPrintAssert("processor != 0", __FILE__, __LINE__);
        return;
    }
    processor->connectedToServer();
}

void CChannelClient::onChannelClosed(quint32 channelID)
{
    AChannelPeer::onChannelClosed(channelID);
    channelLost(channelID);
}

void CChannelClient::onChannelError(
    const QString &message, CSocketBase::TSocketError error, quint32 channelID)
{
    AChannelPeer::onChannelError(message, error, channelID);
    channelLost(channelID);
}

// Each id enters m_Lost before its channel is finalized, because finalizing may report a closed
// channel and come back here; the nested call then finds the id and skips it. The ids are copied
// first, as m_Channels may shrink during the loop. If channel 2 of 1, 2 and 3 is lost, 1 and 3 are
// finalized once each.
void CChannelClient::channelLost(quint32 channelID)
{
    if (m_WaitingForServer && !m_Stopping)
        m_RetryPending = true;
    m_Lost.insert(channelID);
    const QList<quint32> open = m_Channels.keys();
    for (quint32 id : open) {
        if (m_Lost.contains(id))
            continue;
        m_Lost.insert(id);
        QV_CHANNELID_LOG(QtWarningMsg, id) << "taken down with channel" << channelID;
        finalizeChannel(id);
    }
}

void CChannelClient::onChannelDataReceived(qint64 bytes, quint32 channelID)
{
    QMutexLocker locker(&m_Mutex);
    CChannel *channel = nullptr;
    CApiProcessor *processor = nullptr;
    std::unique_ptr<QByteArray> packet;
    if (!takeReceived(channelID, channel, processor, packet))
        return;
    // A packet whose size differs from the announced one is logged and dropped. The unique_ptr
    // frees it in either case.
    if (packet->size() != bytes)
        QV_CHANNELID_LOG(QtCriticalMsg, channelID) << "wrong package";
    else
        processor->process(static_cast<const QByteArray &>(*packet));
}

void CChannelClient::onShutDown()
{
    // These must precede finalize(): with m_Stopping unset, the last channel to go could start a
    // retry instead of reporting the end.
    m_Stopping = true;
    m_RetryPending = false;
    ++m_Round;
    emit shuttingDown(CModuleTypes::eSocketApi, m_PeerID);
    QV_LOG_DEBUG << "shutting down" << m_PeerID;
    finalize();
}

bool CChannelClient::finalize()
{
    QV_LOG_DEBUG << "finalize" << m_PeerID;
    // With no channels to wait for, the final step is called directly; otherwise it follows once
    // the last channel is deleted.
    if (!finalizeAllChannels())
        allChannelsDeleted();
    return true;
}

void CChannelClient::allChannelsDeleted()
{
    // The flag is cleared before waiting, so however many channels went down together, they cost
    // one attempt.
    if (m_RetryPending && !m_Stopping) {
        m_RetryPending = false;
        waitForServer();
        return;
    }
    emit shutDown(CModuleTypes::eSocketApi, m_PeerID);
}

void CChannelClient::onAuthenticate(const QString &text, quint32 channelID)
{
    // Only the length is logged, here and in the next slot, never the content.
    QV_CHANNELID_LOG(QtDebugMsg, channelID) << "onAuthenticate" << text.size();
}

void CChannelClient::onChannelAuthenticationResultReceived(const QByteArray &bytes, quint32 channelID)
{
    QV_CHANNELID_LOG(QtDebugMsg, channelID) << "onChannelAuthenticationResultReceived" << bytes.size();
}
