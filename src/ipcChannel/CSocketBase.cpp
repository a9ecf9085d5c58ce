#include "CSocketBase.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QUdpSocket>

namespace {
const char *const C_INVALID_SOCKET = "internal Error: Socket invailed";
}

CSocketBase::CSocketBase(QIODevice *device, TSocketType type, QObject *parent)
    : QObject(parent)
    , m_Device(device)
    , m_Type(type)
{
    qRegisterMetaType<CSocketBase::TSocketError>("CSocketBase::TSocketError");
    qRegisterMetaType<CSocketBase::TSocketState>("CSocketBase::TSocketState");
    qRegisterMetaType<QList<CSocketBase::TSslError>>("QList<CSocketBase::TSslError>");
    qRegisterMetaType<QLocalSocket::LocalSocketState>("QLocalSocket::LocalSocketState");
    qRegisterMetaType<QLocalSocket::LocalSocketError>("QLocalSocket::LocalSocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    initialize();
}

CSocketBase::~CSocketBase()
{
    finalize();
}

void CSocketBase::reportInvalid() const
{
    emit error(QString::fromLatin1(C_INVALID_SOCKET), eUnknownError);
}

bool CSocketBase::isValid() const
{
    if (!m_Device) {
        QV_LOG_CRITICAL << "Device == 0 type=" << int(m_Type);
        reportInvalid();
        return false;
    }
    switch (m_Type) {
    case eLocalSocket: {
        auto *socket = qobject_cast<QLocalSocket *>(m_Device);
        if (!socket) {
            QV_LOG_CRITICAL << "Type does not match Pointer" << int(m_Type);
            reportInvalid();
            return false;
        }
        return socket->state() == QLocalSocket::ConnectedState ? socket->isValid() : true;
    }
    case eTcpSocket:
    case eSslSocket:
    case eUdpSocket: {
        auto *socket = qobject_cast<QAbstractSocket *>(m_Device);
        if (!socket) {
            QV_LOG_CRITICAL << "Type does not match Pointer" << int(m_Type);
            reportInvalid();
            return false;
        }
        return socket->state() == QAbstractSocket::ConnectedState ? socket->isValid() : true;
    }
    }
    QV_LOG_CRITICAL << "unknown TSocketType";
    reportInvalid();
    return false;
}

bool CSocketBase::initialize()
{
    if (!isValid()) {
        QV_LOG_CRITICAL << "invalid";
        return false;
    }
    if (m_Type == eLocalSocket) {
        auto *socket = qobject_cast<QLocalSocket *>(m_Device);
        QV_LOG_DEBUG << "initializing Local Socket " << socket;
        bool result = bool(connect(socket, &QLocalSocket::errorOccurred, this,
            qOverload<QLocalSocket::LocalSocketError>(&CSocketBase::onError)));
        QV_THROW_ASSERT(result);
        result = bool(connect(socket, &QLocalSocket::stateChanged, this,
            qOverload<QLocalSocket::LocalSocketState>(&CSocketBase::onStateChanged)));
        QV_THROW_ASSERT(result);
        result = bool(connect(socket, &QLocalSocket::connected, this, &CSocketBase::connected));
        QV_THROW_ASSERT(result);
        result = bool(connect(socket, &QLocalSocket::disconnected, this, &CSocketBase::disconnected));
        QV_THROW_ASSERT(result);
        result = bool(connect(socket, &QObject::destroyed, this, &CSocketBase::onDeviceDestroyed));
        QV_THROW_ASSERT(result);
        return true;
    }

    auto *socket = qobject_cast<QAbstractSocket *>(m_Device);
    QV_LOG_DEBUG << "initializing Remote Socket " << socket;
    bool result = false;
    if (m_Type == eSslSocket) {
        if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
            result = bool(connect(ssl, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), this,
                &CSocketBase::onSslErrors));
            QV_THROW_ASSERT(result);
            result = bool(connect(ssl, &QSslSocket::encrypted, this, &CSocketBase::encrypted));
            QV_THROW_ASSERT(result);
            result = bool(
                connect(ssl, &QSslSocket::encryptedBytesWritten, this, &CSocketBase::encryptedBytesWritten));
            QV_THROW_ASSERT(result);
        }
    }
    result = bool(connect(socket, &QAbstractSocket::errorOccurred, this,
        qOverload<QAbstractSocket::SocketError>(&CSocketBase::onError)));
    QV_THROW_ASSERT(result);
    result = bool(connect(socket, &QAbstractSocket::stateChanged, this,
        qOverload<QAbstractSocket::SocketState>(&CSocketBase::onStateChanged)));
    QV_THROW_ASSERT(result);
    result = bool(connect(socket, &QAbstractSocket::connected, this, &CSocketBase::connected));
    QV_THROW_ASSERT(result);
    result = bool(connect(socket, &QAbstractSocket::disconnected, this, &CSocketBase::disconnected));
    QV_THROW_ASSERT(result);
    result = bool(connect(socket, &QObject::destroyed, this, &CSocketBase::onDeviceDestroyed));
    QV_THROW_ASSERT(result);
    return true;
}

bool CSocketBase::finalize()
{
    if (!m_Device) {
        QV_LOG_WARNING << "device already gone";
        return true;
    }
    if (!disconnect(m_Device, nullptr, this, nullptr)) {
        QV_LOG_DEBUG << "disconnected.";
        return false;
    }
    m_Device->deleteLater();
    m_Device = nullptr;
    return true;
}

CSocketBase::TSocketState CSocketBase::getState() const
{
    if (!isValid()) {
        QV_LOG_CRITICAL << "invalied";
        return eUnconnected;
    }
    if (m_Type == eLocalSocket)
        return fromLocalSocketState(static_cast<QLocalSocket *>(m_Device)->state());
    return fromAbstractSocketState(static_cast<QAbstractSocket *>(m_Device)->state());
}

qintptr CSocketBase::socketDescriptor() const
{
    if (auto *local = qobject_cast<QLocalSocket *>(m_Device))
        return local->socketDescriptor();
    if (auto *remote = qobject_cast<QAbstractSocket *>(m_Device))
        return remote->socketDescriptor();
    return -1;
}

void CSocketBase::connectToServer(const QString &name, QIODevice::OpenMode mode, quint16 port)
{
    if (!isValid()) {
        QV_LOG_CRITICAL << "invalid";
        return;
    }
    switch (m_Type) {
    case eLocalSocket:
        static_cast<QLocalSocket *>(m_Device)->connectToServer(name, mode);
        break;
    case eTcpSocket:
        QV_THROW_ASSERT(port != 0);
        static_cast<QAbstractSocket *>(m_Device)->connectToHost(name, port, mode);
        break;
    case eSslSocket:
        // The handshake starts with the connection; the socket keeps what is written until then.
        QV_THROW_ASSERT(port != 0);
        static_cast<QSslSocket *>(m_Device)->connectToHostEncrypted(name, port, mode);
        break;
    case eUdpSocket:
        break;
    }
}

void CSocketBase::disconnectFromServer()
{
    if (!isValid()) {
        QV_LOG_CRITICAL << "invalid";
        return;
    }
    switch (m_Type) {
    case eLocalSocket:
        static_cast<QLocalSocket *>(m_Device)->disconnectFromServer();
        break;
    case eTcpSocket:
    case eSslSocket:
        static_cast<QAbstractSocket *>(m_Device)->disconnectFromHost();
        break;
    case eUdpSocket:
        break;
    }
}

void CSocketBase::abort()
{
    // Not isValid() alone: a link whose other end has closed reads as invalid, and aborting
    // is exactly what ends it on this side. Only a missing or mistyped device is a fault here.
    auto *local = m_Type == eLocalSocket ? qobject_cast<QLocalSocket *>(m_Device) : nullptr;
    auto *socket = m_Type != eLocalSocket ? qobject_cast<QAbstractSocket *>(m_Device) : nullptr;
    if (!local && !socket) {
        isValid(); // says what is wrong with the device, and reports it
        QV_LOG_CRITICAL << "invalid";
        return;
    }
    if (local)
        local->abort();
    else
        socket->abort();
}

void CSocketBase::flush()
{
    if (!isValid()) {
        QV_LOG_CRITICAL << "invalid";
        return;
    }
    switch (m_Type) {
    case eLocalSocket:
        static_cast<QLocalSocket *>(m_Device)->flush();
        break;
    case eTcpSocket:
    case eSslSocket:
        static_cast<QAbstractSocket *>(m_Device)->flush();
        break;
    case eUdpSocket:
        break;
    }
}

QString CSocketBase::SocketErrorToString(int error)
{
    static const char *const texts[] = {"eConnectionRefused", "ePeerClosed", "eServerNotFound",
        "eOutOfResources", "eTimeout", "eConnectionError", "eUnknownError", "eProxyError",
        "eProxyAuthenticationRequired", "eSslError", "eAddressInUse"};
    if (error < 0 || error > 10)
        return QStringLiteral("eUnknownError");
    return QString::fromLatin1(texts[error]);
}

CSocketBase::TSocketState CSocketBase::fromLocalSocketState(QLocalSocket::LocalSocketState state)
{
    switch (state) {
    case QLocalSocket::ConnectingState:
        return eConnecting;
    case QLocalSocket::ConnectedState:
        return eConnected;
    case QLocalSocket::ClosingState:
        return eClosing;
    default:
        return eUnconnected;
    }
}

CSocketBase::TSocketState CSocketBase::fromAbstractSocketState(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::HostLookupState:
        return eHostLookup;
    case QAbstractSocket::ConnectingState:
        return eConnecting;
    case QAbstractSocket::ConnectedState:
        return eConnected;
    case QAbstractSocket::BoundState:
        return eBound;
    case QAbstractSocket::ClosingState:
        return eClosing;
    default:
        return eUnconnected;
    }
}

CSocketBase::TSocketError CSocketBase::fromLocalSocketError(QLocalSocket::LocalSocketError error)
{
    switch (error) {
    case QLocalSocket::ConnectionRefusedError:
        return eConnectionRefused;
    case QLocalSocket::PeerClosedError:
        return ePeerClosed;
    case QLocalSocket::ServerNotFoundError:
        return eServerNotFound;
    case QLocalSocket::SocketResourceError:
        return eOutOfResources;
    case QLocalSocket::SocketTimeoutError:
        return eTimeout;
    case QLocalSocket::ConnectionError:
        return eConnectionError;
    default:
        return eUnknownError;
    }
}

CSocketBase::TSocketError CSocketBase::fromAbstractSocketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return eConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        return ePeerClosed;
    case QAbstractSocket::HostNotFoundError:
        return eServerNotFound;
    case QAbstractSocket::SocketResourceError:
        return eOutOfResources;
    case QAbstractSocket::SocketTimeoutError:
        return eTimeout;
    case QAbstractSocket::NetworkError:
        return eConnectionError;
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return eProxyError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return eProxyAuthenticationRequired;
    case QAbstractSocket::SslHandshakeFailedError:
        return eSslError;
    case QAbstractSocket::AddressInUseError:
        return eAddressInUse;
    default:
        return eUnknownError;
    }
}

CSocketBase::TSslError CSocketBase::fromSslError(QSslError::SslError error)
{
    const int value = int(error);
    if (value >= 0 && value <= int(QSslError::HostNameMismatch))
        return TSslError(value);
    if (error == QSslError::NoSslSupport)
        return eSslNoSslSupport;
    return eSslUnspecifiedError;
}

CSocketBase::TSslSocketMode CSocketBase::fromSslMode(QSslSocket::SslMode mode)
{
    switch (mode) {
    case QSslSocket::SslClientMode:
        return eSslClient;
    case QSslSocket::SslServerMode:
        return eSslServer;
    default:
        return eUnencrypted;
    }
}

void CSocketBase::onError(QLocalSocket::LocalSocketError code)
{
    emit error(m_Device ? m_Device->errorString() : QString(), fromLocalSocketError(code));
}

void CSocketBase::onError(QAbstractSocket::SocketError code)
{
    emit error(m_Device ? m_Device->errorString() : QString(), fromAbstractSocketError(code));
}

void CSocketBase::onStateChanged(QLocalSocket::LocalSocketState state)
{
    emit stateChanged(fromLocalSocketState(state));
}

void CSocketBase::onStateChanged(QAbstractSocket::SocketState state)
{
    emit stateChanged(fromAbstractSocketState(state));
}

void CSocketBase::onSslErrors(const QList<QSslError> &errors)
{
    QList<TSslError> codes;
    codes.reserve(errors.size());
    for (const QSslError &e : errors)
        codes.append(fromSslError(e.error()));
    emit sslErrors(codes);
}

void CSocketBase::onModeChanged(QSslSocket::SslMode mode)
{
    emit sslModeChanged(fromSslMode(mode));
}

void CSocketBase::onDeviceDestroyed(QObject *object)
{
    if (object == m_Device) {
        QV_LOG_DEBUG << "device destroyed";
        m_Device = nullptr;
        return;
    }
    QV_LOG_WARNING << "unknown object destroyed";
}
