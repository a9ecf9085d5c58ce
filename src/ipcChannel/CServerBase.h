#pragma once

#include "CSocketBase.h"
#include "threading/CLogThrottle.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QLocalServer>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A local server that admits only processes of our own user: the peer's credentials are
// checked as the connection is accepted, before anything reads from it.
class CSameUserLocalServer : public QLocalServer
{
    Q_OBJECT

public:
    explicit CSameUserLocalServer(QObject *parent = nullptr);
    int refusedPeers() const { return m_Refused; }

signals:
    // A connection from another user was closed unread.
    void peerRefused(qint64 userId);

protected:
    void incomingConnection(quintptr socketDescriptor) override;

private:
    int m_Refused;
    // A stranger's flood of connections is logged once per interval, with its count.
    CLogThrottle m_RefusalLog;
    QElapsedTimer m_Clock;
};

// The listening end of a channel link for every socket kind; it hands every accepted connection
// out as a new CSocketBase. A local socket is only ever made at an absolute path inside a private
// folder of ours, owner-only, and replaces nothing but a stale socket of ours. An SSL server
// needs an identity before it listens. A UDP server only binds: no connection arises on it.
class CServerBase : public QObject
{
    Q_OBJECT

public:
    CServerBase(CSocketBase::TSocketType type, QObject *parent = nullptr);
    ~CServerBase() override;

    bool isValid() const;
    CSocketBase::TSocketType getType() const { return m_Type; }

    bool listen(const QString &name);
    bool listen(const QHostAddress &address, quint16 port);
    bool setSslIdentity(const QSslCertificate &certificate, const QSslKey &key);
    bool isListening() const;
    void close();
    quint16 serverPort() const;

    QString errorString() const;
    CSocketBase::TSocketError serverError() const;

    bool hasPendingConnection() const;
    CSocketBase *nextPendingConnection();

signals:
    void newConnection();

private:
    QObject *m_Server;
    CSocketBase::TSocketType m_Type;
    QString m_RefusalText;
};
