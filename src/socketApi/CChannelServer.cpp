/*
 * Accepts connections on a TCP, SSL or local socket, makes channels of them and hands received
 * frames to the channel's processor, whose reply goes back on the same channel. A frame travels
 * from onChannelDataReceived through the login gate to answer, either at once or later by way of
 * onLoginFrameReleased. Until its login succeeds a channel stands in m_WaitingForLogin, which
 * drives the table limit, the deadline and the handling of refusals. m_PeerKeys keeps its entry
 * until channelDeleted, so a refusal told late still finds its peer. Construction creates the
 * listener, onStartUp makes it listen, and finalize closes it before the channels end.
 */
#include "socketApi/CChannelServer.h"

#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CChannel.h"
#include "ipcChannel/CServerBase.h"
#include "ipcChannel/CSslIdentity.h"
#include "ipcChannel/SocketApiLog.h"
#include "socketApi/CApiProcessor.h"
#include "threading/CXmlBounds.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

#include <sys/stat.h>

// For lines about the server as a whole: the peer ID takes the place that a channel's ID has in
// QV_CHANNELID_LOG.
#define QV_PEER_LOG(type) QV_CHANNELID_LOG(type, m_PeerID)

namespace {

// Makes the folder of a local socket when it does not exist yet, closed to everybody else.
// An existing folder is left as it is: the server refuses one that is not private.
void makeSocketFolder(const QString &socketPath)
{
    const QString folder = QFileInfo(socketPath).absolutePath();
    if (QFileInfo::exists(folder))
        return;
    // The mode is set only on a folder made here: 0700 lets its owner list, change and enter it
    // and gives group and others nothing. When mkpath fails nothing is reported here; the listen
    // that follows has to fail and tell it.
    if (QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
}

} // namespace

CChannelServer::CChannelServer(unsigned int peerID, CApiConfig *config, QObject *parent)
    : CChannelServer(peerID, config, parent, CLoginGate::TPolicy(), CLoginGate::TClock())
{
}

// The gate exists before the body runs, so its signal can be connected ahead of the first
// connection. A null config ends in the assertion, before anything is written to it.
CChannelServer::CChannelServer(unsigned int peerID, CApiConfig *config, QObject *parent,
    const CLoginGate::TPolicy &loginPolicy, const CLoginGate::TClock &clock)
    : AChannelPeer(peerID, config, parent)
    , m_LoginGate(new CLoginGate(loginPolicy, clock, this))
    , m_ServerBase(nullptr)
    , m_ShuttingDown(false)
{
    QV_THROW_ASSERT(config != 0);
    const bool result
        = bool(connect(m_LoginGate, &CLoginGate::released, this, &CChannelServer::onLoginFrameReleased));
    QV_THROW_ASSERT(result);
    // This changes the caller's object. The flag selects the serving role elsewhere too: the
    // fsnotification handler registers as consumer or as producer by the m_IsServer of its own
    // configuration.
    config->m_IsServer = true;
    initialize();
}

// Safe to reach after onShutDown: finalize has set m_ServerBase to null by then and skips the
// listener. The flag is set first so that channels ending from here on count as part of the
// shutdown.
CChannelServer::~CChannelServer()
{
    m_ShuttingDown = true;
    finalize();
}

// Creates the listener and wires its signal, without listening yet. A second call returns false
// and leaves the existing listener in place, so its connections are not lost.
bool CChannelServer::initialize()
{
    QMutexLocker locker(&m_Mutex);
    if (m_ServerBase)
        return false;
    m_ServerBase = new CServerBase(m_Config->m_SocketType, this);
    QV_THROW_ASSERT(m_ServerBase);
    const bool result
        = bool(connect(m_ServerBase, &CServerBase::newConnection, this, &CChannelServer::onNewConnection));
    QV_THROW_ASSERT(result);
    return true;
}

// Every way out emits either started or abort, except for a missing configuration, which ends in
// the printed assertion. Both branches below only set listening and target; success and failure
// are then reported in one place at the end.
void CChannelServer::onStartUp()
{
    emit startingUp(CModuleTypes::eSocketApi, m_PeerID);
    if (!m_Config) {
        qvPrintAssert("m_ChannelConfig", __FILE__, __LINE__);
        return;
    }
    if (!m_ServerBase) {
        QV_PEER_LOG(QtCriticalMsg) << "failed to listen: Invailed Server";
        onChannelError(QStringLiteral("failed to Listen"), CSocketBase::eUnknownError, 0);
        emit abort(CModuleTypes::eSocketApi, m_PeerID);
        return;
    }
    bool listening = false;
    QString target;
    if (m_Config->m_SocketType != CSocketBase::eLocalSocket) {
        QHostAddress address = m_Config->m_ServerHostAddress;
        // A null address counts as "any", like the IPv4, IPv6 and dual-stack wildcards. Without
        // m_ListenBeyondLoopback such an address is narrowed to IPv4 loopback, while a specific
        // address of a network card is not rewritten: it fails the isLoopback test further down
        // and the server does not listen.
        const bool anyAddress = address.isNull() || address == QHostAddress(QHostAddress::AnyIPv4)
            || address == QHostAddress(QHostAddress::AnyIPv6) || address == QHostAddress(QHostAddress::Any);
        // Other machines reach a listener only when the file asks for it.
        if (!m_Config->m_ListenBeyondLoopback && anyAddress)
            address = QHostAddress(QHostAddress::LocalHost);
        target = address.toString() + QLatin1Char(':') + QString::number(quint16(m_Config->m_ServerPort));
        QSslCertificate certificate;
        QSslKey key;
        QString reason;
        // The order inside the condition matters: loadOrCreate fills certificate and key, and only
        // then may setSslIdentity take them. A failure of either leaves listening false, so an SSL
        // server without an identity never gets as far as listen.
        if (m_Config->m_SocketType == CSocketBase::eSslSocket
            && (!CSslIdentity::loadOrCreate(
                    m_Config->sslCertificatePath(), m_Config->sslKeyPath(), certificate, key, &reason)
                || !m_ServerBase->setSslIdentity(certificate, key)))
            // The identity's files cannot be read or made, or the configuration asks for what is
            // refused: told here, the module's failure to listen follows.
            QV_PEER_LOG(QtWarningMsg) << "no SSL identity:" << reason;
        else if (!m_Config->m_ListenBeyondLoopback && !address.isLoopback())
            QV_PEER_LOG(QtWarningMsg)
                << "a listener beyond loopback needs listenBeyondLoopback=true" << target;
        else
            listening = m_ServerBase->listen(address, quint16(m_Config->m_ServerPort));
        QV_PEER_LOG(QtDebugMsg) << "listning tcp socket" << (listening ? "true" : "false");
    } else {
        target = m_Config->m_LocalPipeName;
        // Must come before listen: the socket's file can only be made in a folder that exists.
        makeSocketFolder(target);
        listening = m_ServerBase->listen(target);
        QV_PEER_LOG(QtDebugMsg) << "listning local socket" << target << (listening ? "true" : "false");
    }
    if (listening) {
        emit started(CModuleTypes::eSocketApi, m_PeerID);
        return;
    }
    QV_PEER_LOG(QtCriticalMsg) << "failed to listen to" << target << m_ServerBase->errorString();
    onChannelError(QStringLiteral("failed to Listen"), CSocketBase::eUnknownError, 0);
    emit abort(CModuleTypes::eSocketApi, m_PeerID);
}

int CChannelServer::unauthenticatedChannelCount() const
{
    return m_WaitingForLogin.size();
}

// New channels are appended to m_WaitingForLogin, so the first match is the oldest. With 4 (our
// own user's), 7 and 9 (another user's) waiting, the result is 7. The caller reads 0 as "refuse
// the newcomer instead".
quint32 CChannelServer::channelToDrop() const
{
    // The oldest of another user's channels; our own user's are never pushed out.
    for (quint32 channelID : m_WaitingForLogin)
        if (!m_LoginGate->isOwnPeer(m_PeerKeys.value(channelID)))
            return channelID;
    return 0;
}

// For fixed texts, where the line itself can serve as the kind. A text that holds anything the
// peer sent needs the other overload, or each variation would count as a kind of its own.
void CChannelServer::logRefusal(const QString &peer, const QString &what)
{
    logRefusal(peer, what, what);
}

void CChannelServer::logRefusal(const QString &peer, const QString &kind, const QString &what)
{
    // The one line of the refusals of a peer, also from inside the quiet work for it.
    const QVLogGate::CQuietLift told;
    // Repeats are matched by peer and kind, not by the full text: "login refused (a)" and "login
    // refused (b)" share the kind "login refused". An empty line means that this one was counted
    // and is not to be written. The time comes from the gate's clock, so an injected clock governs
    // this interval as well.
    const QString line = m_Refusals.admit(peer, kind, what, m_LoginGate->now());
    if (!line.isEmpty())
        QV_PEER_LOG(QtWarningMsg) << qPrintable(line);
}

// Takes one pending connection. False makes onNewConnection log a failure, so it is kept for real
// ones; a connection turned away by the limit returns true.
bool CChannelServer::establishConnection()
{
    QMutexLocker locker(&m_Mutex);
    if (!m_ServerBase || !m_ServerBase->hasPendingConnection())
        return false;
    CSocketBase *socket = nullptr;
    {
        // Whose connection it is shows only once it is taken.
        const QVLogGate::CQuietScope quiet;
        socket = m_ServerBase->nextPendingConnection();
    }
    if (!socket)
        return false;
    const QString peer = m_LoginGate->peerOf(socket);
    // Another user's work before its login writes no lines of its own (its refusals are told).
    const bool stranger = !m_LoginGate->isOwnPeer(peer);
    const QVLogGate::CQuietScope quiet(stranger);
    if (!stranger)
        QV_PEER_LOG(QtDebugMsg) << "connection of" << peer;
    // The test comes before the new channel is added, so the limit is never passed. With a limit
    // of 8 and 8 waiting, one is dropped to make 7 and the newcomer makes 8 again; if none may be
    // dropped, the newcomer's socket is aborted before a channel exists for it.
    if (quint32(unauthenticatedChannelCount()) >= m_Config->m_MaxUnauthenticatedChannels) {
        const quint32 dropped = channelToDrop();
        if (dropped == 0) {
            logRefusal(peer, QStringLiteral("too many connections waiting for their login; refusing one"));
            socket->abort();
            socket->deleteLater();
            // Refused on purpose: no failure to report.
            return true;
        }
        logRefusal(m_PeerKeys.value(dropped),
            QStringLiteral("too many connections waiting for their login; closing the oldest for a new one"));
        // Taken off the list before the channel is ended, so that the count is right at once and
        // whatever ending the channel calls back no longer sees it as waiting.
        m_WaitingForLogin.removeAll(dropped);
        finalizeChannel(dropped);
    }
    unsigned int channelID = 0;
    if (!AChannelPeer::establishConnection(socket, QString(), channelID))
        return false;
    // The channel's ID is known only now, so the quiet mark and the peer key are entered here.
    // Until this point the local scope above keeps a stranger's work out of the log.
    if (stranger)
        m_Quiet.insert(channelID);
    m_PeerKeys.insert(channelID, peer);
    m_WaitingForLogin.append(channelID);
    if (CChannel *channel = m_Channels.value(channelID)) {
        // Set before the peer's frames are handled, so that an unknown peer cannot make the
        // channel gather a large frame. The answer to a successful login raises it to
        // cMaxFrameSize.
        channel->setMaxIncomingFrameSize(CChannel::cMaxFrameSizeBeforeLogin);
        channel->setQuiet(stranger);
    }
    // A failed login is told once per peer and interval here, not by the processor every time.
    if (CApiProcessor *processor = m_ApiProcessors.value(channelID))
        processor->setRefusalsLoggedByServer(true);
    // The setting is in seconds, the timer in milliseconds: 30 becomes 30000. With this as context
    // the timer is dropped when the server is destroyed. It is not stopped by a login, so the slot
    // checks the channel's state itself.
    QTimer::singleShot(int(m_Config->m_AuthenticationTimeout) * 1000, this,
        [this, channelID] { onAuthenticationDeadline(channelID); });
    return true;
}

void CChannelServer::onAuthenticationDeadline(quint32 channelID)
{
    const QVLogGate::CQuietScope quiet(isQuiet(channelID));
    CApiProcessor *processor = m_ApiProcessors.value(channelID);
    // The timer fires for every accepted channel. One that has logged in, has been ended or was
    // pushed out of the table meanwhile no longer meets these conditions and is left alone.
    if (!processor || processor->hasSwitchedToProvider() || !isWaitingForLogin(channelID))
        return;
    logRefusal(m_PeerKeys.value(channelID), QStringLiteral("no login in time; closing the channel"));
    m_WaitingForLogin.removeAll(channelID);
    finalizeChannel(channelID);
}

// Before the login an error ends the channel here and counts as a refused login; afterwards the
// base class deals with it. The peer's key is read before finalizeChannel, since channelDeleted
// removes it.
void CChannelServer::onProcessorError(const QString &message, quint32 channelID)
{
    const QVLogGate::CQuietScope quiet(isQuiet(channelID));
    // A refused login: its line is the server's, once per peer and interval.
    if (isWaitingForLogin(channelID)) {
        QV_CHANNELID_LOG(QtDebugMsg, channelID) << message;
        // The kind stays fixed while the shown text carries the processor's message, limited to
        // 64, so differing messages of one peer still merge into one line.
        logRefusal(m_PeerKeys.value(channelID), QStringLiteral("login refused"),
            QStringLiteral("login refused (%1)").arg(CRefusalLog::shown(message, 64)));
        m_WaitingForLogin.removeAll(channelID);
        finalizeChannel(channelID);
        return;
    }
    AChannelPeer::onProcessorError(message, channelID);
}

void CChannelServer::onNewConnection()
{
    // Every connection that is waiting is taken now: one signal may stand for several.
    while (m_ServerBase && m_ServerBase->hasPendingConnection()) {
        if (!establishConnection())
            QV_PEER_LOG(QtCriticalMsg) << "failed to establish connection ...";
    }
}

// Decides whether a received frame is answered now, held or refused. takeReceived hands over the
// packet and looks up the channel and its processor; without them there is nothing to answer.
void CChannelServer::onChannelDataReceived(qint64 bytes, quint32 channelID)
{
    QMutexLocker locker(&m_Mutex);
    const QVLogGate::CQuietScope quiet(isQuiet(channelID));
    QV_PEER_LOG(QtDebugMsg) << bytes << channelID;
    CChannel *channel = nullptr;
    CApiProcessor *processor = nullptr;
    std::unique_ptr<QByteArray> packet;
    if (!takeReceived(channelID, channel, processor, packet))
        return;
    // The signal's byte count and the packet taken must belong together. On a mismatch the packet
    // is not processed, but an empty frame is still sent, which keeps one reply for each request.
    if (packet->size() != bytes) {
        QV_PEER_LOG(QtCriticalMsg) << "channel:" << channelID << "wrong package." << bytes
                                   << "bytes expected, got" << packet->size() << "bytes";
        onChannelError(QStringLiteral("Internal Error: wrong Package"), CSocketBase::eUnknownError, 0);
        if (m_Channels.value(channelID) && channel->getSocket() && !channel->sendData(QByteArray()))
            onProcessorError(QStringLiteral("cannot shedule send Data"), channelID);
        return;
    }
    // Checked before admit, which may hold the frame: a peer that keeps sending without waiting
    // for its answers would otherwise make the gate store more and more. Reaching
    // cMaxHeldPerChannel held frames ends the channel with the next one.
    if (!processor->hasSwitchedToProvider()
        && m_LoginGate->heldFor(channelID) >= CLoginGate::cMaxHeldPerChannel) {
        logRefusal(m_PeerKeys.value(channelID),
            QStringLiteral("writes on before its login is answered; closing the channel"));
        m_WaitingForLogin.removeAll(channelID);
        finalizeChannel(channelID);
        return;
    }
    // Before the login every frame waits for the peer's turn (keep-alives only for their channel's).
    if (!processor->hasSwitchedToProvider()
        && !m_LoginGate->admit(
            channelID, m_PeerKeys.value(channelID), *packet, !CApiProcessor::isKeepAlive(*packet, "ping")))
        return;
    answer(channelID, *packet);
}

// The second way into answer, for frames that admit held back. The channel may have ended or lost
// its socket while the frame waited, in which case the frame is dropped.
void CChannelServer::onLoginFrameReleased(quint32 channelID, const QByteArray &frame)
{
    QMutexLocker locker(&m_Mutex);
    const QVLogGate::CQuietScope quiet(isQuiet(channelID));
    if (m_Channels.value(channelID) && m_Channels.value(channelID)->getSocket())
        answer(channelID, frame);
}

void CChannelServer::answer(quint32 channelID, const QByteArray &packet)
{
    CChannel *channel = nullptr;
    CApiProcessor *processor = nullptr;
    if (!lookUp(channelID, channel, processor))
        return;
    // Read before process runs, because a successful login switches the processor and the two
    // states must be compared afterwards.
    const bool beforeLogin = !processor->hasSwitchedToProvider();
    const bool keepAlive = CApiProcessor::isKeepAlive(packet, "ping");
    const QString peer = m_PeerKeys.value(channelID);
    QString reason;
    // The XML bounds are checked before the processor parses anything, with the limits that fit
    // the login state. A keep-alive is let through unchecked.
    if (!keepAlive
        && !CXmlBounds::check(
            packet, beforeLogin ? TXmlLimits::beforeLogin() : TXmlLimits::afterLogin(), &reason)) {
        if (beforeLogin) {
            // A quoted part is what the peer wrote: not part of the kind.
            logRefusal(peer, reason.section(QLatin1Char('"'), 0, 0).trimmed(),
                reason + QStringLiteral("; closing the channel"));
            // The processor does not see this frame, so no outcome would be recorded for it;
            // counting it as a failure here makes malformed frames slow the peer down like wrong
            // logins.
            m_LoginGate->recordFailure(peer, m_LoginGate->now());
            m_WaitingForLogin.removeAll(channelID);
        } else {
            // A logged-in client's request past the bounds is refused.
            QV_PEER_LOG(QtWarningMsg) << "channel:" << channelID << reason << "; closing the channel";
        }
        finalizeChannel(channelID);
        return;
    }
    QByteArray reply;
    processor->process(packet, reply);
    // Keep-alives are left out: they are no attempt to log in and must count neither as a failure
    // nor as a success.
    if (beforeLogin && !keepAlive) {
        const bool loggedIn = processor->hasSwitchedToProvider();
        m_LoginGate->recordOutcome(peer, loggedIn);
        // A stranger's frame answered without a login (a refused login ended the channel and
        // was told).
        if (!loggedIn && isWaitingForLogin(channelID) && isQuiet(channelID))
            logRefusal(peer, QStringLiteral("a frame before the login did not log in"));
        if (loggedIn) {
            // The login lifts all the restrictions of the waiting state together: the place in the
            // limited table, the silence in the log and the small frame size.
            m_WaitingForLogin.removeAll(channelID);
            m_Quiet.remove(channelID);
            channel->setQuiet(false);
            channel->setMaxIncomingFrameSize(CChannel::cMaxFrameSize);
        }
    }
    // The processor may have ended the channel while it answered.
    if (!m_Channels.value(channelID) || !m_Channels.value(channelID)->getSocket())
        return;
    if (!channel->sendData(reply)) {
        // The reply may hold a digest or a login answer: its size only.
        QV_PEER_LOG(QtCriticalMsg) << "channel:" << channelID
                                   << "cannot shedule send Data(hex):" << reply.size() << "bytes";
        onProcessorError(QStringLiteral("cannot shedule send Data"), channelID);
    }
}

void CChannelServer::onShutDown()
{
    m_ShuttingDown = true;
    emit shuttingDown(CModuleTypes::eSocketApi, m_PeerID);
    QV_PEER_LOG(QtDebugMsg) << "shutting down";
    finalize();
}

// The listener is closed first, so no connection can arrive while the channels end. deleteLater
// lets a signal of the listener that is still being handled finish. When finalizeAllChannels
// returns false, allChannelsDeleted is called directly, so that the shutdown is still announced.
bool CChannelServer::finalize()
{
    m_ShuttingDown = true;
    if (m_ServerBase) {
        m_ServerBase->close();
        m_ServerBase->deleteLater();
        m_ServerBase = nullptr;
    }
    if (!finalizeAllChannels())
        allChannelsDeleted();
    return true;
}

// The same event has two meanings: during a shutdown it completes it with shutDown, otherwise the
// last client has left and the server goes on listening.
void CChannelServer::allChannelsDeleted()
{
    if (m_ShuttingDown) {
        if (m_ServerBase) {
            m_ServerBase->close();
            m_ServerBase->deleteLater();
            m_ServerBase = nullptr;
        }
        emit shutDown(CModuleTypes::eSocketApi, m_PeerID);
        return;
    }
    QV_PEER_LOG(QtDebugMsg) << "all clients disconnected";
    emit allClientsDisconnected(m_PeerID);
}

void CChannelServer::onChannelClosed(quint32 channelID)
{
    const QVLogGate::CQuietScope quiet(isQuiet(channelID));
    AChannelPeer::onChannelClosed(channelID);
}

void CChannelServer::onChannelError(
    const QString &message, CSocketBase::TSocketError error, quint32 channelID)
{
    const QVLogGate::CQuietScope quiet(isQuiet(channelID));
    // A stranger that goes is no refusal; a frame its channel refused is.
    if (isQuiet(channelID) && error != CSocketBase::ePeerClosed)
        logRefusal(m_PeerKeys.value(channelID), CChannel::refusalKind(message),
            CRefusalLog::shown(message, 96) + QStringLiteral("; closing the channel"));
    AChannelPeer::onChannelError(message, error, channelID);
}

void CChannelServer::onDeleteChannel(quint32 channelID)
{
    // A channel ended twice (refused, then closed) is deleted twice: the second time nothing of
    // it is left to tell.
    const bool gone = !m_Channels.contains(channelID) && !m_ApiProcessors.contains(channelID)
        && !m_FilterManagement.contains(channelID);
    const QVLogGate::CQuietScope quiet(isQuiet(channelID) || gone);
    AChannelPeer::onDeleteChannel(channelID);
}

// The last step of a channel's life: everything kept under its ID goes, including frames the gate
// may still hold. A new per-channel container needs its removal here too.
void CChannelServer::channelDeleted(quint32 channelID)
{
    m_Quiet.remove(channelID);
    m_LoginGate->forget(channelID);
    m_PeerKeys.remove(channelID);
    m_WaitingForLogin.removeAll(channelID);
}

// Logs the size only, as the text may hold login data.
void CChannelServer::onAuthenticate(const QString &text, quint32 channelID)
{
    QV_CHANNELID_LOG(QtDebugMsg, channelID) << "onAuthenticate" << text.size();
}

void CChannelServer::onChannelAuthenticationReceived(const QByteArray &bytes, quint32 channelID)
{
    QV_CHANNELID_LOG(QtDebugMsg, channelID) << "onChannelAuthenticationReceived" << bytes.size();
}
