/*
 * Carries packets over one CSocketBase as length-prefixed frames, in a text or binary layout
 * chosen separately for each direction. sendData() queues a packet, and onSendNextData() filters,
 * frames and writes one per pass through the event loop; onReadData() collects one frame, reverses
 * the filters and queues the result for getReceivedData(). initializeChannel() has to run before
 * initialize(), which needs the socket that the first one stored. finalizeChannel() cuts the
 * signal connections before it ends the link, so code that calls it must itself emit what the
 * owner should hear.
 */
#include "CChannel.h"

#include "CChannelFilterManagement.h"
#include "system/linux/CLocalSocketGuard.h"
#include "threading/CLogThrottle.h"
#include "threading/CRefusalLog.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

#include <cctype>

#define QV_CHANNEL_LOG(type) QV_LOG(type) << "[ChannelID:" << m_ChannelID << "]\t"

namespace {
const int C_TEXT_HEADER_SIZE = 10;
// Length of the binary size field and also of the array length that follows it: a payload of 5
// bytes travels as 13, with 9 in the first field and 5 in the second.
const int C_BINARY_HEADER_SIZE = 4;
// QDataStream writes this length for a null QByteArray, with no bytes after it, which sets null
// apart from an empty array of length 0.
const quint32 C_NULL_ARRAY = 0xFFFFFFFFu;

// One counted pass of a pending mode switch: the mode flips when the countdown runs out.
void countDownModeSwitch(int *countdown, bool *textMode)
{
    // A negative countdown means that no switch is pending. A countdown of 2 goes to 1, then 0,
    // and the mode flips on the third pass, leaving -1.
    if (*countdown < 0)
        return;
    const int c = *countdown;
    *countdown = c - 1;
    if (c == 0)
        *textMode = !*textMode;
}

// Whether the refusal of another user's server at `path` is told now: a client that tries again
// meets it at every try, and it is told once a spell. `heldBack` gets the tries not told.
bool tellsStrangerServer(const QString &path, int *heldBack)
{
    static QMutex mutex;
    static CLogThrottle throttle;
    static QElapsedTimer clock;
    QMutexLocker locker(&mutex);
    if (!clock.isValid())
        clock.start();
    return throttle.admit(path, clock.elapsed(), heldBack);
}
} // namespace

const quint32 CChannel::cMaxFrameSize = 16u * 1024u * 1024u;
const quint32 CChannel::cMaxFrameSizeBeforeLogin = 4u * 1024u;
QAtomicInteger<quint32> CChannel::s_Count(0);

// Without a socket the channel stays unconnected until open() makes one. `filters` is required
// because sending and reading call it unchecked.
CChannel::CChannel(QObject *parent, CSocketBase *socket, bool textMode, CChannelFilterManagement *filters,
    QIODevice::OpenMode mode, unsigned int maxPendingReceived)
    : QObject(parent)
    , m_ChannelID(++s_Count)
    , m_Socket(nullptr)
    , m_State(CSocketBase::eUnconnected)
    , m_OpenMode(mode)
    , m_ExpectedSize(0)
    , m_MaxPendingReceived(maxPendingReceived)
    , m_IncomingText(textMode)
    , m_OutgoingText(textMode)
    , m_IncomingCountdown(-1)
    , m_OutgoingCountdown(-1)
    , m_Filters(filters)
    , m_MaxIncomingFrameSize(cMaxFrameSize)
    , m_QueuedBytes(0)
    , m_SendLimit(0)
    , m_WaitingForRoom(false)
{
    QV_THROW_ASSERT(m_Filters != nullptr);
    if (socket) {
        initializeChannel(socket);
        m_State = m_Socket->getState();
        initialize();
    }
}

CChannel::~CChannel()
{
    finalize();
    finalizeChannel();
}

bool CChannel::initializeChannel(CSocketBase *socket)
{
    if (!socket)
        return false;
    finalizeChannel();
    m_Socket = socket;
    bool result = bool(connect(m_Socket, &CSocketBase::error, this, &CChannel::onError));
    QV_THROW_ASSERT(result);
    result = bool(connect(m_Socket, &CSocketBase::sslErrors, this, &CChannel::onSslErrors));
    QV_THROW_ASSERT(result);
    result = bool(connect(m_Socket, &CSocketBase::stateChanged, this, &CChannel::onStateChanged));
    QV_THROW_ASSERT(result);
    result = bool(connect(m_Socket, &CSocketBase::connected, this, &CChannel::onConnected));
    QV_THROW_ASSERT(result);
    // The owner learns of the end of the link through `closed`.
    result = bool(connect(m_Socket, &CSocketBase::disconnected, this, &CChannel::onDisconnected));
    QV_THROW_ASSERT(result);
    return true;
}

void CChannel::finalizeChannel()
{
    if (m_Socket) {
        // Disconnecting comes before abort(), so the signals of the abort do not reach this
        // channel and neither `closed` nor `error` goes out. The socket object is not deleted
        // here; a caller that wants it gone keeps a pointer and calls deleteLater().
        disconnect(m_Socket, nullptr, this, nullptr);
        if (QIODevice *device = m_Socket->getDevice())
            disconnect(device, nullptr, this, nullptr);
        m_Socket->abort();
    }
    m_Socket = nullptr;
    m_State = CSocketBase::eUnconnected;
}

bool CChannel::initialize()
{
    if (!m_Socket)
        return false;
    // Both queues start empty for the new link, so packets queued while there was no socket are
    // dropped when open() makes one.
    clearAllDataToBeSend();
    clearAllReceivedData();
    QIODevice *device = m_Socket->getDevice();
    if (!device)
        return false;
    bool result = bool(connect(device, &QIODevice::readyRead, this, &CChannel::onReadData));
    QV_THROW_ASSERT(result);
    result = bool(connect(device, &QIODevice::bytesWritten, this, &CChannel::onBytesWritten));
    QV_THROW_ASSERT(result);
    return true;
}

void CChannel::finalize()
{
    clearAllDataToBeSend();
    clearAllReceivedData();
    finalizeChannel();
}

void CChannel::open(const QString &name, quint16 port)
{
    if (!m_Socket) {
        auto *local = new QLocalSocket(this);
        initializeChannel(new CSocketBase(local, CSocketBase::eLocalSocket, this));
        initialize();
        if (!m_Socket)
            return;
    }
    m_State = m_Socket->getState();
    if (m_State != CSocketBase::eUnconnected)
        return;
    m_Socket->connectToServer(name, QIODevice::ReadWrite, port);
}

void CChannel::close()
{
    // The signal connections stay, unlike in finalizeChannel(), so the socket's disconnected
    // signal still leads to `closed`.
    if (m_Socket)
        m_Socket->disconnectFromServer();
    m_Socket = nullptr;
}

void CChannel::abort()
{
    finalize();
    finalizeChannel();
}

// Copies the packet into the queue; true does not mean that it has been written. A pass is posted
// only when the queue was empty, since onSendNextData() posts its own successor while packets are
// left.
bool CChannel::sendData(const QByteArray &packet)
{
    if (quint64(packet.size()) > cMaxFrameSize) {
        QV_CHANNEL_LOG(QtCriticalMsg) << "packet too large to send:" << packet.size();
        return false;
    }
    m_ToSend.append(new QByteArray(packet));
    m_QueuedBytes += packet.size();
    if (m_ToSend.size() == 1)
        return QMetaObject::invokeMethod(this, "onSendNextData", Qt::QueuedConnection);
    return true;
}

// The caller owns the returned packet and has to delete it; null means that nothing is waiting.
// Taking a packet makes room under m_MaxPendingReceived.
QByteArray *CChannel::getReceivedData()
{
    if (m_Received.isEmpty())
        return nullptr;
    return m_Received.takeFirst();
}

void CChannel::clearAllReceivedData()
{
    qDeleteAll(m_Received);
    m_Received.clear();
}

void CChannel::clearAllDataToBeSend()
{
    qDeleteAll(m_ToSend);
    m_ToSend.clear();
    m_QueuedBytes = 0;
}

qint64 CChannel::pendingSendBytes() const
{
    const QIODevice *device = m_Socket ? m_Socket->getDevice() : nullptr;
    return m_QueuedBytes + (device ? device->bytesToWrite() : 0);
}

bool CChannel::hasRoomToSend()
{
    // A limit of 0 or less means no limit. With a limit of 1000, 999 pending bytes still count as
    // room, whatever the next packet's size; at 1000 the answer is no, and onBytesWritten()
    // announces room later.
    if (m_SendLimit <= 0 || pendingSendBytes() < m_SendLimit)
        return true;
    m_WaitingForRoom = true;
    return false;
}

// A count of 0 switches at once. Otherwise onReadData() counts complete frames, including the
// current one when this is called from a directly connected dataReceived handler: there, a count
// of 1 leaves one more frame in the old mode. A request for the current mode, or made while
// another is pending, is ignored.
void CChannel::switchIncomingStreamModeTo(bool textMode, unsigned int count)
{
    if (count == 0) {
        m_IncomingText = textMode;
        return;
    }
    if (textMode == m_IncomingText || m_IncomingCountdown >= 0)
        return;
    m_IncomingCountdown = int(count);
}

// Here the passes of onSendNextData() count: called between passes with a count of 1, two more
// packets leave in the old mode.
void CChannel::switchOutgoingStreamModeTo(bool textMode, unsigned int count)
{
    if (count == 0) {
        m_OutgoingText = textMode;
        return;
    }
    if (textMode == m_OutgoingText || m_OutgoingCountdown >= 0)
        return;
    m_OutgoingCountdown = int(count);
}

bool CChannel::setMode(QIODevice::OpenMode mode)
{
    if (mode != m_OpenMode)
        m_OpenMode = mode;
    return true;
}

void CChannel::onSendNextData()
{
    if (m_Socket && m_Socket->isValid() && m_Socket->getDevice()) {
        if (m_ToSend.isEmpty())
            return;
        QByteArray *packet = m_ToSend.takeFirst();
        if (!packet)
            return;
        m_QueuedBytes -= packet->size();
        const QByteArray payload = m_Filters->filter(*packet);
        delete packet;
        if (quint64(payload.size()) > cMaxFrameSize) {
            // Our own filters grew it past what the other side accepts: drop it, not the link.
            QV_CHANNEL_LOG(QtCriticalMsg) << "filtered packet too large to send:" << payload.size();
            emit error(QStringLiteral("packet too large"), CSocketBase::eUnknownError, m_ChannelID);
        } else {
            m_State = CSocketBase::eWriting;
            m_SendBuffer.clear();
            if (m_OutgoingText) {
                // The length is right-aligned with blanks: 5 becomes nine blanks and "5", which
                // readTextFrame() trims.
                m_SendBuffer = QStringLiteral("%1")
                                   .arg(payload.size(), C_TEXT_HEADER_SIZE, 10, QLatin1Char(' '))
                                   .toUtf8();
                m_SendBuffer.append(payload);
            } else {
                m_SendBuffer.reserve(payload.size() + 8);
                QDataStream stream(&m_SendBuffer, QIODevice::WriteOnly);
                // Pins the stream layout, so that a newer Qt does not change the bytes the other
                // end reads.
                stream.setVersion(QDataStream::Qt_4_7);
                stream << qint32(0) << payload;
                stream.device()->seek(0);
                stream << qint32(m_SendBuffer.size() - C_BINARY_HEADER_SIZE);
            }
            m_Socket->getDevice()->write(m_SendBuffer);
            m_Socket->flush();
            m_SendBuffer.clear();
            m_State = CSocketBase::eConnected;
        }
        if (!m_ToSend.isEmpty())
            QMetaObject::invokeMethod(this, "onSendNextData", Qt::QueuedConnection);
    }
    countDownModeSwitch(&m_OutgoingCountdown, &m_OutgoingText);
}

// Gives the fixed part of a refusal, which is the same whatever bytes were sent: "frame too large:
// 99999999" gives "frame too large".
QString CChannel::refusalKind(const QString &message)
{
    // What the other end sent follows the first ": " of the channel's refusals.
    return message.section(QStringLiteral(": "), 0, 0).left(64);
}

void CChannel::refuseFrame(const QString &message)
{
    // What the other end sent cannot be framed: refused, and the link ends.
    QV_CHANNEL_LOG(QtWarningMsg) << message;
    m_ExpectedSize = 0;
    m_ReceiveBuffer.clear();
    emit error(message, CSocketBase::eUnknownError, m_ChannelID);
    // Nothing after an unreadable header can be framed again: end the link.
    CSocketBase *socket = m_Socket;
    // Clears m_Socket, hence the copy, which is null if the owner ended the channel in its `error`
    // handler. The socket's own disconnected signal is cut as well, so `closed` is emitted by hand
    // below.
    finalizeChannel();
    if (socket)
        socket->deleteLater();
    emit closed(m_ChannelID);
}

bool CChannel::readTextFrame(QIODevice *device)
{
    // 0 means that no header has been read yet; another value is kept over calls until the whole
    // body has arrived. A text frame of length 0 has nothing to wait for and completes in the same
    // call.
    if (m_ExpectedSize == 0) {
        if (device->bytesAvailable() < C_TEXT_HEADER_SIZE)
            return false;
        const QByteArray header = device->read(C_TEXT_HEADER_SIZE);
        bool ok = false;
        const QByteArray digits = header.trimmed();
        const qulonglong size = digits.toULongLong(&ok);
        // The digit test refuses a leading "+", which the conversion would let through; the cast
        // is needed because isdigit() is undefined for negative values.
        if (!ok || digits.isEmpty() || !std::isdigit(static_cast<unsigned char>(digits.at(0)))) {
            refuseFrame(
                QStringLiteral("invalid blocksize, cannot convert to int: ") + CRefusalLog::shown(header));
            return false;
        }
        if (size > m_MaxIncomingFrameSize) {
            QV_CHANNEL_LOG(QtWarningMsg)
                << "this channel accepts frames of at most" << m_MaxIncomingFrameSize << "bytes";
            refuseFrame(QStringLiteral("frame too large: ") + QString::number(size));
            return false;
        }
        m_ExpectedSize = quint32(size);
    }
    if (quint64(device->bytesAvailable()) < quint64(m_ExpectedSize))
        return false;
    m_ReceiveBuffer = device->read(m_ExpectedSize);
    return true;
}

bool CChannel::readBinaryFrame(QIODevice *device)
{
    if (m_ExpectedSize == 0) {
        if (device->bytesAvailable() < C_BINARY_HEADER_SIZE)
            return false;
        const QByteArray header = device->read(C_BINARY_HEADER_SIZE);
        const qint32 count = qFromBigEndian<qint32>(header.constData());
        // The lower bound ensures that the array length can be read from the body and that
        // m_ExpectedSize does not become 0 here. The upper one adds 4 because the count includes
        // that length field.
        if (count < C_BINARY_HEADER_SIZE
            || quint64(count) > quint64(m_MaxIncomingFrameSize) + C_BINARY_HEADER_SIZE) {
            refuseFrame(QStringLiteral("invalid binary frame size: ") + QString::number(count));
            return false;
        }
        m_ExpectedSize = quint32(count);
    }
    if (quint64(device->bytesAvailable()) < quint64(m_ExpectedSize))
        return false;
    const QByteArray body = device->read(m_ExpectedSize);
    const quint32 length = qFromBigEndian<quint32>(body.constData());
    if (length == C_NULL_ARRAY && body.size() == C_BINARY_HEADER_SIZE) {
        m_ReceiveBuffer = QByteArray();
        return true;
    }
    if (quint64(length) != quint64(body.size()) - C_BINARY_HEADER_SIZE) {
        refuseFrame(
            QStringLiteral("binary frame length disagrees with its header: ") + QString::number(length));
        return false;
    }
    m_ReceiveBuffer = body.mid(C_BINARY_HEADER_SIZE);
    return true;
}

void CChannel::onReadData()
{
    const QVLogGate::CQuietScope quiet(m_Quiet);
    if (!m_Socket || !m_Socket->isValid() || !m_Socket->getDevice())
        return;
    QIODevice *device = m_Socket->getDevice();
    m_State = CSocketBase::eReading;
    const bool complete = m_IncomingText ? readTextFrame(device) : readBinaryFrame(device);
    if (!complete)
        return;
    m_ExpectedSize = 0;
    const QByteArray packet = m_Filters->defilter(m_ReceiveBuffer);
    m_ReceiveBuffer.clear();
    addReceivedData(packet);
    // The owner may have ended the channel from its signal handler.
    if (m_Socket) {
        m_State = CSocketBase::eConnected;
        // readyRead is not repeated for bytes that have already arrived, so a second frame that
        // came along with this one needs a pass of its own.
        if (m_Socket->getDevice() && m_Socket->getDevice()->bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, "onReadData", Qt::QueuedConnection);
    }
    countDownModeSwitch(&m_IncomingCountdown, &m_IncomingText);
}

// The packet is queued before dataReceived goes out, so a handler can take it at once. At the
// limit the new packet is lost, the older ones stay and the link goes on.
bool CChannel::addReceivedData(const QByteArray &packet)
{
    if (qint64(m_Received.size()) < qint64(m_MaxPendingReceived)) {
        m_Received.append(new QByteArray(packet));
        emit dataReceived(packet.size(), m_ChannelID);
        return true;
    }
    emit overflow();
    QV_CHANNEL_LOG(QtWarningMsg) << "too many pending data packets, skipping new data packet ...";
    return false;
}

void CChannel::onBytesWritten(qint64)
{
    // Room is announced at half the limit, which keeps a sender from stopping and starting every
    // few bytes: with a limit of 1000, hasRoomToSend() refuses at 1000 and the signal comes at 500
    // or less.
    if (!m_WaitingForRoom || pendingSendBytes() > m_SendLimit / 2)
        return;
    m_WaitingForRoom = false;
    emit roomToSend(m_ChannelID);
}

void CChannel::onError(const QString &message, CSocketBase::TSocketError code)
{
    const QVLogGate::CQuietScope quiet(m_Quiet);
    // The other end closing its side is how a link ends (a client done with its requests, a
    // program or daemon stopping); the owner learns of it through `closed` too. A server that is
    // not there or refuses, a link lost, a time-out, the system's resources: what a running
    // program meets. Only an error the socket cannot name may be the program's own.
    const QtMsgType level = code == CSocketBase::ePeerClosed ? QtInfoMsg
        : code == CSocketBase::eUnknownError                 ? QtCriticalMsg
                                                             : QtWarningMsg;
    QV_CHANNEL_LOG(level) << "Socket Error:" << message << CSocketBase::SocketErrorToString(code)
                          << int(code);
    emit error(message, code, m_ChannelID);
}

// Only logs the codes: the errors are neither ignored on the socket nor passed to the owner.
void CChannel::onSslErrors(const QList<CSocketBase::TSslError> &errors)
{
    QList<int> codes;
    for (CSocketBase::TSslError e : errors)
        codes.append(int(e));
    QV_CHANNEL_LOG(QtWarningMsg) << "SSL errors:" << codes;
}

void CChannel::onStateChanged(CSocketBase::TSocketState state)
{
    m_State = state;
}

void CChannel::onConnected()
{
    // Checked before `opened` goes out, so an owner that starts sending at that signal sends
    // nothing to a stranger. Other socket types skip the check.
    if (m_Socket && m_Socket->getType() == CSocketBase::eLocalSocket
        && !CLocalSocketGuard::isSameUserPeer(m_Socket->socketDescriptor())) {
        // A server of another user at our socket path gets nothing from us.
        const QString message = QStringLiteral("the server runs as another user");
        const auto *local = qobject_cast<QLocalSocket *>(m_Socket->getDevice());
        int heldBack = 0;
        if (tellsStrangerServer(local ? local->fullServerName() : QString(), &heldBack)) {
            if (heldBack > 0)
                QV_CHANNEL_LOG(QtWarningMsg) << message << heldBack << "more since";
            else
                QV_CHANNEL_LOG(QtWarningMsg) << message;
        }
        // The owner gets `error` and then neither `opened` nor `closed`, as finalizeChannel() cuts
        // the signals.
        emit error(message, CSocketBase::eConnectionRefused, m_ChannelID);
        // Still inside the socket's own connect handling: let go of it there, end it after.
        CSocketBase *socket = m_Socket;
        finalizeChannel();
        socket->deleteLater();
        return;
    }
    m_State = CSocketBase::eConnected;
    emit opened(m_ChannelID);
}

void CChannel::onDisconnected()
{
    const QVLogGate::CQuietScope quiet(m_Quiet);
    m_State = CSocketBase::eUnconnected;
    // Emitted before the socket is let go; a handler may end the channel itself, and
    // onDeleteLater() copes with a null socket. Packets already received can still be fetched
    // after this.
    emit closed(m_ChannelID);
    onDeleteLater();
}

// Deletes the socket, not the channel, and defers it because onDisconnected() calls this from
// within the socket's own signal.
void CChannel::onDeleteLater()
{
    if (m_Socket) {
        disconnect(m_Socket, nullptr, this, nullptr);
        m_Socket->deleteLater();
    }
    m_Socket = nullptr;
}

void CChannel::onEncrypted()
{
    QV_CHANNEL_LOG(QtDebugMsg) << "now encrypted";
}
