#include "CTcpSslServer.h"

#include "threading/LogMessageTemplate.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include <unistd.h>

CTcpSslServer::CTcpSslServer(CSocketBase::TSocketType type, QObject *parent)
    : QTcpServer(parent)
    , m_Type(type)
{
    if (type != CSocketBase::eTcpSocket && type != CSocketBase::eSslSocket)
        QV_LOG_CRITICAL << "cannot handle type: " << int(type);
}

bool CTcpSslServer::setIdentity(const QSslCertificate &certificate, const QSslKey &key)
{
    if (certificate.isNull() || key.isNull() || key.type() != QSsl::PrivateKey || key.length() < 2048) {
        // The identity's files hold what is refused: its caller tells that it does not listen.
        QV_LOG_WARNING
            << "refusing an SSL identity: a certificate and a private key of at least 2048 bits are needed";
        return false;
    }
    m_Certificate = certificate;
    m_Key = key;
    return true;
}

void CTcpSslServer::closeAndDropPending()
{
    while (hasPendingConnections())
        delete nextPendingConnection();
    close();
}

void CTcpSslServer::incomingConnection(qintptr socketDescriptor)
{
    if (m_Type == CSocketBase::eTcpSocket) {
        QTcpServer::incomingConnection(socketDescriptor);
        return;
    }
    if (m_Type != CSocketBase::eSslSocket || !hasIdentity()) {
        QV_LOG_CRITICAL << "cannot handle type: " << int(m_Type);
        ::close(int(socketDescriptor));
        return;
    }
    auto *socket = new QSslSocket(this);
    QSslConfiguration configuration = socket->sslConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setLocalCertificate(m_Certificate);
    configuration.setPrivateKey(m_Key);
    // Clients show no certificate; who they are is settled by the login on the channel.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(configuration);
    if (!socket->setSocketDescriptor(
            socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        delete socket;
        return;
    }
    socket->startServerEncryption();
    addPendingConnection(socket);
}
