#pragma once

// What the tests of the core's system-state slots, space check and user and device check share:
// a core built without GUI over fresh model controllers, access to its protocol, URL and
// database members, and a small HTTP server on 127.0.0.1 that plays the balance endpoint.
#include "ReaderWriter/HostServerCom/AProtocol.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <memory>

class CCore;
class CDBSpaceModelAPI;
class CSpaceController;
class CFileModelController;
class CHistoryModelController;
class CRegServerThreads;
class CUserModelController;

// The core's members the tests reach (the core names this class its friend).
class CCoreTestAccess
{
public:
    // A core without GUI over new model controllers (the core owns them). The supervisor's start,
    // which the constructor queues, is taken back: these tests drive the core alone.
    static std::unique_ptr<CCore> makeCore();
    // The space controller the core was given.
    static CSpaceController *spaceController(CCore *core);
    // Gives the core its database access object before its first use (the core deletes it).
    static void setDataBase(CCore *core, CDBSpaceModelAPI *dataBase);
    // A server deletion of the own protocol waiting for the protocol's login answer; the URL it
    // deletes, empty once the login has been answered (or when there is none).
    static void addServerDeletion(CCore *core, AProtocol *protocol, const QString &url);
    static QString serverDeletionURL(CCore *core, AProtocol *protocol);
    static quint32 balanceRequestCount(CCore *core);
    static quint32 logLevel(CCore *core);
    static CRegServerThreads *regServerThreads(CCore *core);
    static CFileModelController *fileModelController(CCore *core);
    static CUserModelController *userModelController(CCore *core);
    static CHistoryModelController *historyModelController(CCore *core);
    // The balance protocol in use (null before the first request).
    static AProtocol *balanceProtocol(CCore *core, bool repoll);
    static void setLogLevel(CCore *core, quint32 level);
};

// One HTTP/1.1 server on 127.0.0.1: answers every GET with 200 and the body set last, closes the
// connection, and keeps the request targets (path and query) it was asked for.
class CTestHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    CTestHttpServer();
    bool start();
    quint16 port() const { return serverPort(); }
    void setReply(const QByteArray &body) { m_Body = body; }
    QList<QByteArray> targets() const { return m_Targets; }
    void clearTargets() { m_Targets.clear(); }

signals:
    void requestServed();

private:
    void onNewConnection();

    QByteArray m_Body;
    QList<QByteArray> m_Targets;
};

// The own HTTP protocol's download for the balance request, done for real against the test
// server: the request keeps the path and query of the asked-for URL and goes to 127.0.0.1 on the
// server's port; the body (at most the asked-for length) comes back as host-server transfer data.
class CTestHttpProtocol : public CPrototype<CTestHttpProtocol, 0, AProtocol, AProtocol>
{
    Q_OBJECT

public:
    // A new object talks to the port of the last install().
    CTestHttpProtocol();
    CTestHttpProtocol(const CTestHttpProtocol &other);
    explicit CTestHttpProtocol(quint16 port, QObject *parent = nullptr);
    void download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool plainRange) override;
    void deleteDirectory(const CTransferUrl2 &url, ITransferData *data) override;

    // The last deleteDirectory call: the URL and the key code the data carried.
    QString deletedUrl() const { return m_DeletedUrl; }
    QByteArray deletedKeyCode() const { return m_DeletedKeyCode; }
    int deleteCalls() const { return m_DeleteCalls; }

    // Makes prototype 0 of the protocol factory this protocol, talking to the given port.
    static void install(quint16 port);

private:
    static inline quint16 s_InstalledPort = 0;

    quint16 m_Port;
    QNetworkAccessManager m_Network;
    QString m_DeletedUrl;
    QByteArray m_DeletedKeyCode;
    int m_DeleteCalls = 0;
};
