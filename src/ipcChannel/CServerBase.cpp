/*
 * Puts local, TCP, SSL and UDP listening behind one interface. The type given at construction
 * picks the Qt object kept in m_Server, and later calls cast it back by that type once isValid has
 * found that the two agree. Callers listen, react to newConnection and fetch each connection
 * through nextPendingConnection as a CSocketBase. Local connections of other users are turned away
 * before Qt makes a socket for them.
 */
#include "CServerBase.h"

#include "CTcpSslServer.h"
#include "system/linux/CLocalSocketGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QLocalSocket>
#include <QTcpSocket>
#include <QUdpSocket>

#include <unistd.h>

CSameUserLocalServer::CSameUserLocalServer(QObject *parent)
    : QLocalServer(parent)
    , m_Refused(0)
{
    m_Clock.start();
}

// A refused descriptor never reaches the base class, so it has to be closed here. No newConnection
// follows for it; peerRefused and the counter are its only trace besides the log.
void CSameUserLocalServer::incomingConnection(quintptr socketDescriptor)
{
    const qintptr descriptor = qintptr(socketDescriptor);
    if (!CLocalSocketGuard::isSameUserPeer(descriptor)) {
        const qint64 uid = CLocalSocketGuard::peerUserId(descriptor);
        int heldBack = 0;
        // The log decides per uid whether to write a line; refusals it held back appear as a count
        // in a later one.
        if (m_RefusalLog.admit(QString::number(uid), m_Clock.elapsed(), &heldBack))
            QV_LOG_WARNING << "refusing a local connection of another user, uid" << uid
                           << (heldBack > 0 ? QStringLiteral("(%1 more refused meanwhile)").arg(heldBack)
                                            : QString());
        ::close(int(descriptor));
        ++m_Refused;
        emit peerRefused(uid);
        return;
    }
    QLocalServer::incomingConnection(socketDescriptor);
}

CServerBase::CServerBase(CSocketBase::TSocketType type, QObject *parent)
    : QObject(parent)
    , m_Server(nullptr)
    , m_Type(type)
{
    bool result = true;
    switch (type) {
    case CSocketBase::eLocalSocket: {
        auto *server = new CSameUserLocalServer(this);
        // Has to be set before listen, because Qt applies the option when it creates the socket.
        server->setSocketOptions(QLocalServer::UserAccessOption);
        m_Server = server;
        result = bool(connect(server, &QLocalServer::newConnection, this, &CServerBase::newConnection));
        break;
    }
    case CSocketBase::eTcpSocket:
    case CSocketBase::eSslSocket: {
        auto *server = new CTcpSslServer(type, this);
        m_Server = server;
        result = bool(connect(server, &QTcpServer::newConnection, this, &CServerBase::newConnection));
        break;
    }
    case CSocketBase::eUdpSocket:
        // Bound, but no connection ever arises on it.
        m_Server = new QUdpSocket(this);
        break;
    // An unlisted type leaves m_Server null; isValid then fails, and the other methods return
    // their failure values.
    default:
        break;
    }
    QV_THROW_ASSERT(result);
}

CServerBase::~CServerBase()
{
    // A deleted child leaves its parent's list, so QObject's own clean-up does not delete it a
    // second time.
    delete m_Server;
}

// The static_casts in the other methods rest on this check, so it has to come before them. A null
// server fails it too, as qobject_cast gives null for null.
bool CServerBase::isValid() const
{
    const bool valid = (m_Type == CSocketBase::eLocalSocket && qobject_cast<QLocalServer *>(m_Server))
        || ((m_Type == CSocketBase::eTcpSocket || m_Type == CSocketBase::eSslSocket)
            && qobject_cast<CTcpSslServer *>(m_Server))
        || (m_Type == CSocketBase::eUdpSocket && qobject_cast<QUdpSocket *>(m_Server));
    if (!valid)
        QV_LOG_CRITICAL << "server not valid";
    return valid;
}

bool CServerBase::listen(const QString &name)
{
    if (!isValid() || m_Type != CSocketBase::eLocalSocket)
        return false;
    auto *server = static_cast<QLocalServer *>(m_Server);
    // The folder check comes first and ends the condition when it fails, so nothing is cleared in
    // a folder that was refused.
    QString reason;
    // The folder is checked as every runtime folder is (ours alone, mode 0700, no link); it is
    // never made here.
    if (!CLocalSocketGuard::isPrivateSocketPath(name, &reason)
        || !CLocalSocketGuard::clearStaleSocket(name, &reason)) {
        QV_LOG_WARNING << "refusing to listen at" << name << reason;
        m_RefusalText = reason;
        return false;
    }
    // Emptied once the checks have passed, so that errorString shows Qt's own text if the listen
    // below fails.
    m_RefusalText.clear();
    if (!server->listen(name))
        return false;
    // The socket file exists only after listen, so its mode can be restricted only now; if that
    // fails, the server stops listening again.
    if (!CLocalSocketGuard::restrictToOwner(name, &reason)) {
        QV_LOG_WARNING << "chmod failed" << name << reason;
        m_RefusalText = reason;
        server->close();
        return false;
    }
    return true;
}

bool CServerBase::setSslIdentity(const QSslCertificate &certificate, const QSslKey &key)
{
    if (!isValid() || m_Type != CSocketBase::eSslSocket)
        return false;
    return static_cast<CTcpSslServer *>(m_Server)->setIdentity(certificate, key);
}

bool CServerBase::listen(const QHostAddress &address, quint16 port)
{
    if (!isValid() || m_Type == CSocketBase::eLocalSocket)
        return false;
    // UDP has no listen step, so binding takes its place; DontShareAddress keeps other sockets
    // from binding the same address and port.
    if (m_Type == CSocketBase::eUdpSocket)
        return static_cast<QUdpSocket *>(m_Server)->bind(address, port, QUdpSocket::DontShareAddress);
    auto *server = static_cast<CTcpSslServer *>(m_Server);
    // setSslIdentity has to succeed before this call; otherwise the port is not opened and
    // errorString gives the reason.
    if (m_Type == CSocketBase::eSslSocket && !server->hasIdentity()) {
        m_RefusalText = QStringLiteral("no SSL identity");
        return false;
    }
    m_RefusalText.clear();
    return server->listen(address, port);
}

bool CServerBase::isListening() const
{
    if (!isValid())
        return false;
    switch (m_Type) {
    case CSocketBase::eLocalSocket:
        return static_cast<QLocalServer *>(m_Server)->isListening();
    case CSocketBase::eUdpSocket:
        return static_cast<QUdpSocket *>(m_Server)->state() == QAbstractSocket::BoundState;
    default:
        return static_cast<QTcpServer *>(m_Server)->isListening();
    }
}

void CServerBase::close()
{
    if (!isValid())
        return;
    switch (m_Type) {
    case CSocketBase::eLocalSocket:
        static_cast<QLocalServer *>(m_Server)->close();
        break;
    case CSocketBase::eUdpSocket:
        break;
    default:
        static_cast<CTcpSslServer *>(m_Server)->closeAndDropPending();
        break;
    }
}

// After listening on port 0 this tells the port the system chose. A local or invalid server gives
// 0.
quint16 CServerBase::serverPort() const
{
    if (!isValid())
        return 0;
    if (m_Type == CSocketBase::eUdpSocket)
        return static_cast<QUdpSocket *>(m_Server)->localPort();
    if (m_Type != CSocketBase::eLocalSocket)
        return static_cast<QTcpServer *>(m_Server)->serverPort();
    return 0;
}

QString CServerBase::errorString() const
{
    if (!m_Server)
        return QStringLiteral("Server invalid");
    if (!isValid())
        return QStringLiteral("Server invalid");
    if (m_Type == CSocketBase::eUdpSocket)
        return QStringLiteral("UDP sErver not supported");
    // Qt's server knows nothing of a refusal made by the checks in listen, so that text goes
    // before Qt's.
    if (!m_RefusalText.isEmpty())
        return m_RefusalText;
    if (m_Type == CSocketBase::eLocalSocket)
        return static_cast<QLocalServer *>(m_Server)->errorString();
    return static_cast<QTcpServer *>(m_Server)->errorString();
}

CSocketBase::TSocketError CServerBase::serverError() const
{
    if (!isValid() || m_Type == CSocketBase::eUdpSocket)
        return CSocketBase::eUnknownError;
    // Codes come from Qt's server alone: a listen refused by the checks here shows in errorString,
    // not in this value.
    if (m_Type == CSocketBase::eLocalSocket)
        return CSocketBase::fromAbstractSocketError(static_cast<QLocalServer *>(m_Server)->serverError());
    return CSocketBase::fromAbstractSocketError(static_cast<QTcpServer *>(m_Server)->serverError());
}

bool CServerBase::hasPendingConnection() const
{
    // A datagram socket has no connections to hand out: its own socket stays the server's.
    if (!isValid() || m_Type == CSocketBase::eUdpSocket)
        return false;
    if (m_Type == CSocketBase::eLocalSocket)
        return static_cast<QLocalServer *>(m_Server)->hasPendingConnections();
    return static_cast<QTcpServer *>(m_Server)->hasPendingConnections();
}

// Each call takes one waiting connection and wraps it in a new CSocketBase. Null means that none
// waits or that the server has none to give, so a caller can loop until null.
CSocketBase *CServerBase::nextPendingConnection()
{
    if (!isValid() || m_Type == CSocketBase::eUdpSocket)
        return nullptr;
    QIODevice *device = nullptr;
    if (m_Type == CSocketBase::eLocalSocket)
        device = static_cast<QLocalServer *>(m_Server)->nextPendingConnection();
    else
        device = static_cast<QTcpServer *>(m_Server)->nextPendingConnection();
    if (!device)
        return nullptr;
    return new CSocketBase(device, m_Type, this);
}
