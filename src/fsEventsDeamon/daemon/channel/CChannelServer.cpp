/*
 * Accepts connections, pairs each with a processor, and moves frames between the two until the
 * channel ends. The objects and the bookkeeping of a connection sit in several maps keyed by the
 * same channel ID, filled in establishConnection and emptied in onDeleteChannel. Requests run
 * through onChannelDataReceived, wait at the login gate while the channel has not switched, and
 * are answered in answer. Notifications run the other way: the processor announces a packet, and
 * onProcessorNewDataToSend fetches and sends it or defers the announcement until there is room.
 * Ending takes two steps: finalizeChannel stops the channel at once, and the queued
 * onDeleteChannel removes it.
 */
#include "fsEventsDeamon/daemon/channel/CChannelServer.h"

#include "QV2Interfaces/CModuleTypes.h"
#include "fsEventsDeamon/daemon/channel/CApiProcessor.h"
#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CChannel.h"
#include "ipcChannel/CChannelFilterManagement.h"
#include "ipcChannel/CServerBase.h"
#include "system/linux/CLocalSocketGuard.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QTimer>

namespace Daemon {

namespace {
const unsigned int cMaxPendingReceived = 5000;

QString peerPrefix(quint32 id)
{
    return QStringLiteral("[ChannelID:%1]\t").arg(id);
}
} // namespace

// Uses the default login policy and clock; the other constructor lets the caller supply both.
CChannelServer::CChannelServer(unsigned int peerID, CApiConfig *config, QObject *parent)
    : CChannelServer(peerID, config, parent, CLoginGate::TPolicy(), CLoginGate::TClock())
{
}

CChannelServer::CChannelServer(unsigned int peerID, CApiConfig *config, QObject *parent,
    const CLoginGate::TPolicy &loginPolicy, const CLoginGate::TClock &clock)
    : QObject(parent)
    , m_PeerID(peerID)
    , m_Config(config)
    , m_ServerBase(nullptr)
    , m_LoginGate(new CLoginGate(loginPolicy, clock, this))
    , m_ShuttingDown(false)
{
    // Qt needs the type registered under this name to carry the channel's error signal over a
    // queued connection.
    qRegisterMetaType<CSocketBase::TSocketError>("CSocketBase::TSocketError");
    const bool connected
        = bool(connect(m_LoginGate, &CLoginGate::released, this, &CChannelServer::onLoginFrameReleased));
    QV_THROW_ASSERT(connected);
    // The daemon's handlers take the consumer's role (see the notification handler).
    if (m_Config)
        m_Config->m_IsServer = false;
    // Without a configuration, or with a UDP one, m_ServerBase stays null. onStartUp then has
    // nothing to listen with and emits abort.
    if (m_Config && m_Config->m_SocketType != CSocketBase::eUdpSocket) {
        m_ServerBase = new CServerBase(m_Config->m_SocketType, this);
        const bool result = bool(
            connect(m_ServerBase, &CServerBase::newConnection, this, &CChannelServer::onNewConnection));
        QV_THROW_ASSERT(result);
    }
}

// Processors are created without a parent, so they are deleted here by hand, as are the filters.
// Signals raised by abort or finalize may reach finalizeChannel, but that only queues the removal,
// so the maps do not change under these loops.
CChannelServer::~CChannelServer()
{
    for (CChannel *channel : qAsConst(m_Channels))
        channel->abort();
    for (CApiProcessor *processor : qAsConst(m_Processors)) {
        processor->finalize();
        delete processor;
    }
    qDeleteAll(m_Filters);
}

QObject *CChannelServer::getIStatusInfoProducer() const
{
    return const_cast<CChannelServer *>(this);
}

bool CChannelServer::isListening() const
{
    return m_ServerBase && m_ServerBase->isListening();
}

quint16 CChannelServer::serverPort() const
{
    return m_ServerBase && m_Config && m_Config->m_SocketType != CSocketBase::eLocalSocket
        ? m_ServerBase->serverPort()
        : quint16(0);
}

// Emits startingUp first, then exactly one of started and abort, before it returns.
void CChannelServer::onStartUp()
{
    emit startingUp(CModuleTypes::eSocketApi, m_PeerID);
    bool listening = false;
    QString target;
    if (m_ServerBase && m_Config) {
        if (m_Config->m_SocketType == CSocketBase::eLocalSocket) {
            target = m_Config->m_LocalPipeName;
            listening = m_ServerBase->listen(target);
        } else {
            // The daemon serves this machine only.
            const QHostAddress address = m_Config->m_ServerHostAddress.isLoopback()
                ? m_Config->m_ServerHostAddress
                : QHostAddress(QHostAddress::LocalHost);
            // An address that is not loopback has been replaced by IPv4 localhost by now, so the
            // log names the address really used, not the configured one. The port is narrowed to
            // 16 bits here and in listen alike.
            target = address.toString() + QLatin1Char(':') + QString::number(quint16(m_Config->m_ServerPort));
            listening = m_ServerBase->listen(address, quint16(m_Config->m_ServerPort));
        }
    }
    if (listening) {
        QV_LOG_DEBUG << peerPrefix(m_PeerID) << "listening on" << target;
        emit started(CModuleTypes::eSocketApi, m_PeerID);
        return;
    }
    QV_LOG_CRITICAL << peerPrefix(m_PeerID) << "failed to listen to" << target
                    << (m_ServerBase ? m_ServerBase->errorString() : QStringLiteral("Invailed Server"));
    emit abort(CModuleTypes::eSocketApi, m_PeerID);
}

// Ends every channel after flushing what it has queued. The channels leave the maps only when the
// event loop runs the queued onDeleteChannel calls, so receivers of shutDown may still find them
// there.
void CChannelServer::onShutDown()
{
    // Set first: from here on onNewConnection refuses sockets, and removing the last channel no
    // longer emits allClientsDisconnected.
    m_ShuttingDown = true;
    emit shuttingDown(CModuleTypes::eSocketApi, m_PeerID);
    if (m_ServerBase)
        m_ServerBase->close();
    // Replies already queued (the answer to "ShutDown" among them) go out before the channels end.
    for (CChannel *channel : qAsConst(m_Channels)) {
        // The socket is tested on each round because sending may end the channel, and queued data
        // could then never drain.
        while (channel->hasDataToBeSend() && channel->getSocket())
            channel->onSendNextData();
        if (CSocketBase *socket = channel->getSocket()) {
            // Blocks for up to a second per channel, so three clients that take nothing can hold
            // this thread for about three seconds.
            if (socket->getDevice())
                socket->getDevice()->waitForBytesWritten(1000);
        }
    }
    // keys() returns a copy, so the loop does not depend on the map staying unchanged.
    for (quint32 id : m_Channels.keys())
        finalizeChannel(id);
    emit shutDown(CModuleTypes::eSocketApi, m_PeerID);
}

// Counts over m_Processors, so a channel that ended before its login still takes up a place until
// onDeleteChannel has removed it.
int CChannelServer::unauthenticatedCount() const
{
    int count = 0;
    for (CApiProcessor *processor : m_Processors)
        count += processor->hasSwitched() ? 0 : 1;
    return count;
}

void CChannelServer::onNewConnection()
{
    // One signal may stand for several waiting sockets, so the queue is drained. A refused socket
    // does not stop the loop.
    while (m_ServerBase && m_ServerBase->hasPendingConnection()) {
        CSocketBase *socket = m_ServerBase->nextPendingConnection();
        if (!socket)
            break;
        // Counted anew for each socket, because every accepted one adds a waiting channel. With a
        // limit of 8, the eighth is accepted at a count of 7 and the ninth refused at 8.
        if (m_ShuttingDown || quint32(unauthenticatedCount()) >= m_Config->m_MaxUnauthenticatedChannels) {
            logRefusal(m_LoginGate->peerOf(socket),
                QStringLiteral("too many connections waiting for their login; refusing one"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        establishConnection(socket);
    }
}

// Builds channel, processor and filters for one socket. Signals are connected and the maps filled
// before the processor is initialized, so an error raised during initialize finds its channel and
// can end it.
void CChannelServer::establishConnection(CSocketBase *socket)
{
    auto *filters = new CChannelFilterManagement;
    auto *channel = new CChannel(this, socket, true, filters, QIODevice::ReadWrite, cMaxPendingReceived);
    // The channel owns the socket from here on, so deleting the channel deletes the socket too.
    socket->setParent(channel);
    auto *processor = new CApiProcessor(channel->getChannelID(), nullptr, m_Config, this, nullptr);
    bool result
        = bool(connect(channel, &CChannel::dataReceived, this, &CChannelServer::onChannelDataReceived));
    QV_THROW_ASSERT(result);
    result = bool(connect(channel, &CChannel::error, this, &CChannelServer::onChannelError));
    QV_THROW_ASSERT(result);
    result = bool(connect(channel, &CChannel::closed, this, &CChannelServer::onChannelClosed));
    QV_THROW_ASSERT(result);
    result = bool(connect(channel, &CChannel::roomToSend, this, &CChannelServer::onChannelRoomToSend));
    QV_THROW_ASSERT(result);
    result = bool(connect(processor, &CApiProcessor::error, this, &CChannelServer::onProcessorError));
    QV_THROW_ASSERT(result);
    result = bool(
        connect(processor, &CApiProcessor::dataAvailable, this, &CChannelServer::onProcessorNewDataToSend));
    QV_THROW_ASSERT(result);
    // The small frame limit holds until answer sees the login succeed and raises it.
    channel->setMaxIncomingFrameSize(CChannel::cMaxFrameSizeBeforeLogin);
    channel->setSendLimit(cSendLimit);
    const quint32 channelID = channel->getChannelID();
    const QString peer = m_LoginGate->peerOf(socket);
    const bool stranger = !m_LoginGate->isOwnPeer(peer);
    if (stranger) {
        m_Quiet.insert(channelID);
        channel->setQuiet(true);
    }
    // Covers the rest of this function, including initialize. Later work for the channel opens its
    // own scope, as the timer below does.
    const QVLogGate::CQuietScope quiet(stranger);
    m_PeerKeys.insert(channelID, peer);
    m_PeerProcesses.insert(channelID,
        socket->getType() == CSocketBase::eLocalSocket
            ? CLocalSocketGuard::peerProcessId(socket->socketDescriptor())
            : qint64(-1));
    m_Filters.insert(channelID, filters);
    m_Channels.insert(channelID, channel);
    m_Processors.insert(channelID, processor);
    processor->initialize();
    QV_LOG_DEBUG << peerPrefix(channelID) << "new channel";
    // The timer holds the ID, not a pointer, because the channel may be gone when it fires; the
    // lookup then gives null and nothing happens. The configured value is in seconds: 30 becomes
    // 30000 ms.
    QTimer::singleShot(int(m_Config->m_AuthenticationTimeout) * 1000, this, [this, channelID] {
        const QVLogGate::CQuietScope quiet(isQuiet(channelID));
        CApiProcessor *waiting = m_Processors.value(channelID);
        if (waiting && !waiting->hasSwitched()) {
            logRefusal(m_PeerKeys.value(channelID), QStringLiteral("no login in time; closing the channel"));
            finalizeChannel(channelID);
        }
    });
}

// Drains all frames the channel has received. getReceivedData hands over ownership, so each frame
// is copied and its original deleted before anything can leave the loop.
void CChannelServer::onChannelDataReceived(qint64, quint32 channelID)
{
    const QVLogGate::CQuietScope quiet(isQuiet(channelID));
    CChannel *channel = m_Channels.value(channelID);
    CApiProcessor *processor = m_Processors.value(channelID);
    if (!channel || !processor)
        return;
    while (QByteArray *received = channel->getReceivedData()) {
        const QByteArray packet = *received;
        delete received;
        // Tested before the frame is offered to the gate, so a client that keeps writing without
        // waiting for its login cannot pile up frames there.
        if (!processor->hasSwitched() && m_LoginGate->heldFor(channelID) >= CLoginGate::cMaxHeldPerChannel) {
            logRefusal(m_PeerKeys.value(channelID),
                QStringLiteral("writes on before its login is answered; closing the channel"));
            finalizeChannel(channelID);
            return;
        }
        // Before the login every frame waits for the peer's turn (keep-alives only for their channel's).
        if (!processor->hasSwitched()
            && !m_LoginGate->admit(
                channelID, m_PeerKeys.value(channelID), packet, !CApiProcessor::isKeepAlive(packet, "ping")))
            continue;
        // Frames the gate keeps back skip this and return through onLoginFrameReleased. False
        // means the channel ended, so its remaining frames must not be answered.
        if (!answer(channelID, packet))
            return;
    }
}

void CChannelServer::onLoginFrameReleased(quint32 channelID, const QByteArray &frame)
{
    const QVLogGate::CQuietScope quiet(isQuiet(channelID));
    CChannel *channel = m_Channels.value(channelID);
    // The channel may have ended while the frame waited; the frame is then dropped.
    if (channel && channel->getSocket())
        answer(channelID, frame);
}

bool CChannelServer::answer(quint32 channelID, const QByteArray &packet)
{
    CChannel *channel = m_Channels.value(channelID);
    CApiProcessor *processor = m_Processors.value(channelID);
    if (!channel || !processor)
        return false;
    // Taken before the processor runs, because process may switch the channel. The limits and the
    // login outcome below both refer to the state in which the frame arrived.
    const bool beforeLogin = !processor->hasSwitched();
    // A keep-alive is not XML, so it skips the bounds check, and it does not count as a login
    // attempt either.
    const bool keepAlive = CApiProcessor::isKeepAlive(packet, "ping");
    const QString peer = m_PeerKeys.value(channelID);
    QString reason;
    if (!keepAlive
        && !CXmlBounds::check(
            packet, beforeLogin ? TXmlLimits::beforeLogin() : TXmlLimits::afterLogin(), &reason)) {
        // The kind is the text before the first quote: a reason reading unknown tag "x" would be
        // filed under unknown tag, so changing the quoted part does not open a new kind.
        if (beforeLogin) {
            // A quoted part is what the peer wrote: not part of the kind.
            logRefusal(peer, reason.section(QLatin1Char('"'), 0, 0).trimmed(),
                reason + QStringLiteral("; closing the channel"));
            // A frame beyond the XML limits counts like a failed login, so it also delays the
            // peer's next attempts.
            m_LoginGate->recordFailure(peer, m_LoginGate->now());
        } else {
            QV_LOG_WARNING << peerPrefix(channelID) << reason << "; closing the channel";
        }
        finalizeChannel(channelID);
        return false;
    }
    QByteArray reply;
    // The handler may end the channel in here. Both pointers outlive that, since finalizeChannel
    // leaves the deletion to a queued call.
    processor->process(packet, reply);
    if (beforeLogin && !keepAlive) {
        const bool loggedIn = processor->hasSwitched();
        // Any frame but a keep-alive that leaves the channel unswitched is recorded as a failure,
        // whatever it asked for.
        m_LoginGate->recordOutcome(peer, loggedIn);
        if (loggedIn) {
            channel->setMaxIncomingFrameSize(CChannel::cMaxFrameSize);
            m_Quiet.remove(channelID);
            channel->setQuiet(false);
        }
    }
    // The processor may have ended the channel while it answered.
    if (m_Channels.value(channelID) != channel || !channel->getSocket())
        return false;
    if (!channel->sendData(reply)) {
        onProcessorError(QStringLiteral("cannot shedule send Data"), channelID);
        return false;
    }
    return true;
}

// The signal only announces a packet; the packet itself is fetched with process(packet). Each
// announcement must therefore lead to one fetch, now or after its deferral.
void CChannelServer::onProcessorNewDataToSend(qint64 bytes, quint32 channelID)
{
    CChannel *channel = m_Channels.value(channelID);
    CApiProcessor *processor = m_Processors.value(channelID);
    if (!channel || !processor)
        return;
    // A consumer that does not read: the packet stays with its handler, whose queue is bounded.
    QList<qint64> &deferred = m_Deferred[channelID];
    // While older announcements wait, new ones queue behind them even if there is room again,
    // which keeps the order. Only the first deferral writes the warning.
    if (!deferred.isEmpty() || !channel->hasRoomToSend()) {
        if (deferred.isEmpty())
            QV_LOG_WARNING << peerPrefix(channelID) << "the consumer is not reading;"
                           << channel->pendingSendBytes() << "bytes wait; holding notifications back";
        deferred.append(bytes);
        return;
    }
    QByteArray packet;
    processor->process(packet);
    if (packet.isEmpty() && bytes != 0) {
        QV_LOG_WARNING << peerPrefix(channelID) << "no Data";
        return;
    }
    // With 120 bytes announced and 118 fetched, the packet is logged and dropped while the channel
    // stays open. An announcement of 0 passes both checks, and whatever was fetched is sent.
    if (bytes > 0 && bytes != packet.size()) {
        QV_LOG_WARNING << peerPrefix(channelID) << "Wrong data package" << bytes << "bytes expected, but got"
                       << packet.size() << "bytes";
        return;
    }
    if (!channel->sendData(packet))
        onProcessorError(QStringLiteral("cannot shedule send Data"), channelID);
}

void CChannelServer::onChannelRoomToSend(quint32 channelID)
{
    // Taken out of the map first; otherwise onProcessorNewDataToSend would see a non-empty list
    // and defer everything again.
    QList<qint64> waiting = m_Deferred.take(channelID);
    QV_LOG_DEBUG << peerPrefix(channelID) << "the consumer reads again;" << waiting.size()
                 << "packets follow";
    while (!waiting.isEmpty() && m_Channels.value(channelID)) {
        // With 100, 200 and 300 waiting and room for the first only, 100 is sent, 200 puts itself
        // back into m_Deferred, and 300 is appended here, leaving 200, 300 in order.
        if (!m_Deferred.value(channelID).isEmpty()) {
            // Full again: the rest waits for the next room.
            m_Deferred[channelID].append(waiting);
            return;
        }
        onProcessorNewDataToSend(waiting.takeFirst(), channelID);
    }
}

void CChannelServer::onChannelClosed(quint32 channelID)
{
    finalizeChannel(channelID);
}

void CChannelServer::onChannelError(
    const QString &message, CSocketBase::TSocketError error, quint32 channelID)
{
    // Silences the debug line below for a quiet channel; logRefusal lifts the silence for its own
    // line.
    const QVLogGate::CQuietScope quiet(isQuiet(channelID));
    QV_LOG_DEBUG << peerPrefix(channelID) << message << CSocketBase::SocketErrorToString(error);
    // A stranger that goes is no refusal; a frame its channel refused is.
    if (isQuiet(channelID) && error != CSocketBase::ePeerClosed)
        logRefusal(m_PeerKeys.value(channelID), CChannel::refusalKind(message),
            CRefusalLog::shown(message, 96) + QStringLiteral("; closing the channel"));
    finalizeChannel(channelID);
}

void CChannelServer::onProcessorError(const QString &message, quint32 channelID)
{
    const QVLogGate::CQuietScope quiet(isQuiet(channelID));
    // The kind is fixed while the message varies, so different messages from one peer are still
    // counted together.
    if (isQuiet(channelID))
        logRefusal(m_PeerKeys.value(channelID), QStringLiteral("login refused"),
            QStringLiteral("login refused (%1)").arg(CRefusalLog::shown(message, 64)));
    else
        QV_LOG_WARNING << peerPrefix(channelID) << message;
    finalizeChannel(channelID);
}

void CChannelServer::logRefusal(const QString &peer, const QString &kind, const QString &what)
{
    // The one line of the refusals of a peer, also from inside the quiet work for it.
    const QVLogGate::CQuietLift told;
    // An empty line means the refusal was only counted. The time comes from the gate's clock, so a
    // clock passed to the constructor drives both.
    const QString line = m_Refusals.admit(peer, kind, what, m_LoginGate->now());
    // Carries the server's ID, not a channel's, because a socket refused in onNewConnection never
    // gets a channel.
    if (!line.isEmpty())
        QV_LOG_WARNING << peerPrefix(m_PeerID) << qPrintable(line);
}

// Stops the channel and its processor now and leaves the removal to the event loop, because
// callers are often inside a signal of one of them or in a loop over the maps. Calling it twice
// for a channel is allowed.
void CChannelServer::finalizeChannel(quint32 channelID)
{
    if (CChannel *channel = m_Channels.value(channelID))
        channel->abort();
    if (CApiProcessor *processor = m_Processors.value(channelID))
        processor->finalize();
    // Called by name, so onDeleteChannel must remain a slot taking one quint32.
    QMetaObject::invokeMethod(this, "onDeleteChannel", Qt::QueuedConnection, Q_ARG(quint32, channelID));
}

// Removes every trace of a channel. The entries leave the maps before anything is aborted, so a
// signal raised on the way finds no channel under this ID.
void CChannelServer::onDeleteChannel(quint32 channelID)
{
    m_LoginGate->forget(channelID);
    m_PeerKeys.remove(channelID);
    m_Quiet.remove(channelID);
    m_PeerProcesses.remove(channelID);
    m_Deferred.remove(channelID);
    CChannel *channel = m_Channels.take(channelID);
    CApiProcessor *processor = m_Processors.take(channelID);
    CChannelFilterManagement *filters = m_Filters.take(channelID);
    // A second queued call for the same channel ends here, so allClientsDisconnected is not
    // emitted again.
    if (!channel && !processor && !filters)
        return;
    if (channel) {
        // Deleted through deleteLater, as is the processor, so events still being handled for them
        // can finish first.
        channel->abort();
        channel->deleteLater();
    }
    if (processor) {
        processor->finalize();
        processor->deleteLater();
    }
    if (filters) {
        filters->removeAllFilter();
        delete filters;
    }
    // During a shutdown shutDown has told the end already, so this signal is left out.
    if (m_Channels.isEmpty() && !m_ShuttingDown) {
        QV_LOG_DEBUG << peerPrefix(m_PeerID) << "all clients disconnected";
        emit allClientsDisconnected(m_PeerID);
    }
}

} // namespace Daemon
