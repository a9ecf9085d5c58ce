#pragma once

#include "CSocketBase.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

// The TCP server behind the TCP and SSL kinds. For SSL every accepted connection becomes a
// server-side TLS socket (TLS 1.2 or later) that presents this installation's certificate and
// starts its handshake at once; it is handed out while the handshake runs, and the socket keeps
// what is written until it is encrypted.
class CTcpSslServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit CTcpSslServer(CSocketBase::TSocketType type, QObject *parent = nullptr);

    // The identity an SSL server presents; without one no SSL connection is accepted.
    bool setIdentity(const QSslCertificate &certificate, const QSslKey &key);
    bool hasIdentity() const { return !m_Certificate.isNull() && !m_Key.isNull(); }
    // Drops the connections that were accepted and not handed out, then stops listening.
    void closeAndDropPending();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    CSocketBase::TSocketType m_Type;
    QSslCertificate m_Certificate;
    QSslKey m_Key;
};
