#pragma once

// Shared pieces of the tests of the poller's tasks beside the log poll: the
// process set-up (user folder, settings, the private database server), a
// poller whose inner state a test may set and read, and a hosting server's
// statistics service on 127.0.0.1 with scripted answers.

#include "ReaderWriter/ReaderWriter/CLogPoller.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class CGetInvitations;

class QTcpSocket;

namespace PollerTest {

// Moves the user folder into `home`, points the settings at plain http with
// the given time-out and makes a fresh database `dataBase` on the shared
// server, reachable through the program's own socket path. False when a step
// failed (the reason is logged).
bool prepareProcess(const QString &home, const QString &dataBase, int timeoutMs = 3000);
void dropDataBase(const QString &dataBase);
// The rows "Name|Value" of a space's meta rows of one type, by name.
QStringList spaceMeta(const QString &dataBase, quint32 spaceID, const QString &type);

} // namespace PollerTest

// The poller with its inner state open to the test and a clock it sets.
class CTestPoller : public CLogPoller
{
    Q_OBJECT

public:
    explicit CTestPoller(const QString &dataBase, qint64 *clock);
    // With the spaces to poll and the sync switch given by the test.
    CTestPoller(const QString &dataBase, qint64 *clock, const QMap<unsigned int, QString> *spaces,
        const bool *online);

    // The registration side's message poll, or null before the first poll.
    CGetInvitations *messagePoll() const;

    using CLogPoller::checkNextSpace;
    using CLogPoller::checkWebDAVCompatibility;
    using CLogPoller::checkWebDAVExistence;
    using CLogPoller::getHostServerName;
    using CLogPoller::installHostServerKeyFrom;
    using CLogPoller::m_CheckedSpaces;
    using CLogPoller::m_CompatibilityTest;
    using CLogPoller::m_DAVChecker;
    using CLogPoller::m_DAVSChecker;
    using CLogPoller::m_ExistenceRecheck;
    using CLogPoller::m_FirstServerStatusPending;
    using CLogPoller::m_HostNameAskedAt;
    using CLogPoller::m_HostNameFailed;
    using CLogPoller::m_HostNameServer;
    using CLogPoller::m_HostServerNames;
    using CLogPoller::m_InvitationPollNow;
    using CLogPoller::m_InvitationPollPending;
    using CLogPoller::m_InvitationPollRunning;
    using CLogPoller::m_InvitationTimer;
    using CLogPoller::m_LogPollPending;
    using CLogPoller::m_LogPollRunning;
    using CLogPoller::m_LogRequestTime;
    using CLogPoller::m_LogTimer;
    using CLogPoller::m_LogTransfer;
    using CLogPoller::m_Online;
    using CLogPoller::m_PollCurrentSpaceTimer;
    using CLogPoller::m_PollNow;
    using CLogPoller::m_PollRound;
    using CLogPoller::m_ServerList;
    using CLogPoller::m_SlotRetryPending;
    using CLogPoller::m_StatisticPollPending;
    using CLogPoller::m_StatisticPollRunning;
    using CLogPoller::m_StatisticTimer;
    using CLogPoller::m_StatisticURLs;
    using CLogPoller::m_SyncNowRunning;
    using CLogPoller::m_WebDAVSpacesToCheck;
    using CLogPoller::onDirectoryExists;
    using CLogPoller::onHostnameSuccessful;
    using CLogPoller::onStatisticSuccessful;
    using CLogPoller::onTestFinished;
    using CLogPoller::onTimeOut;
    using CLogPoller::recheckExistence;

    void setState(EState state) { m_State.storeRelease(state); }
    // Adds a space to the server list under the server of its URL.
    void addSpace(quint32 spaceID, const QString &url, const QString &position = QStringLiteral("0:0"));
    // Whether the existence check is between its start and its end.
    bool existenceCheckRunning() const { return m_ExistenceCheckRunning; }
    quint32 existenceAsked() const { return m_ExistenceAsked; }
};

// The statistics service of a hosting server ("/kvas/k1_as/k1a/service.htm"),
// one request per connection. Answers "getServerName" with the name it is
// given and every other request with the next scripted answer (or the
// default one). Records each request's body.
class CHostStatServer : public QObject
{
    Q_OBJECT

public:
    explicit CHostStatServer(QObject *parent = nullptr);
    bool start();
    quint16 port() const { return m_Server.serverPort(); }

    void setServerName(const QByteArray &name) { m_ServerName = name; }
    void pushAnswer(const QByteArray &body) { m_Script.append(body); }
    void setDefaultAnswer(const QByteArray &body) { m_Default = body; }
    // Requests whose body contains `part` are never answered.
    void setStallOn(const QByteArray &part) { m_StallOn = part; }

    QList<QByteArray> bodies() const { return m_Bodies; }
    QList<QByteArray> paths() const { return m_Paths; }
    int count() const { return m_Bodies.size(); }
    void clear()
    {
        m_Bodies.clear();
        m_Paths.clear();
    }

signals:
    void requestServed(int index);

private:
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_Server;
    QByteArray m_ServerName;
    QList<QByteArray> m_Script;
    QByteArray m_Default;
    QByteArray m_StallOn;
    QList<QByteArray> m_Bodies;
    QList<QByteArray> m_Paths;
    QHash<QTcpSocket *, QByteArray> m_Buffers;
};
