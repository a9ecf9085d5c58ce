#pragma once

// A hosting server of the own protocol on 127.0.0.1 at a free port, holding its
// spaces in a temporary folder. It speaks what the client sends: login with a
// session and a next code, the key code checked on every write, downloads by
// seek position and maximum length (or a plain byte range), uploads by seek
// position, truncation and append ("EOF") with the final MD5 check, remove,
// rename and delete, space creation and ping, the error documents, redirects
// of every kind, and faults on the N-th request. Every request is recorded.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

class QTcpSocket;

// The listening socket: plain, or TLS with the given certificate and key.
class COwnTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;
    QByteArray m_Certificate;
    QByteArray m_Key;

protected:
    void incomingConnection(qintptr descriptor) override;
};

namespace OwnServer {

// The key code the server expects for a next code (raw bytes) and a password (hex).
QByteArray expectedKeyCode(const QByteArray &nextCode, const QByteArray &passwordHex);

// An error reply document of the protocol.
QByteArray errorDocument(
    uint status, int errorCode, quint64 restoreId = 0, quint64 lastLog = 0, quint64 logOffset = 0);

// A whole raw HTTP reply.
QByteArray rawReply(int status, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body);
// The page a network answers every request with until one signs in (a hotel's, say).
QByteArray signInPage();

} // namespace OwnServer

class COwnServer : public QObject
{
    Q_OBJECT

public:
    enum EFault
    {
        eStall, // the request is never answered
        eCloseMidBody, // headers and half the body, then the connection closes
        eShortBody, // a download answers half of what it could, with the full length announced
        eBadLength, // a download's "K1Length" is no number
        e401, // answered 401 without doing anything
        e403, // answered 403 without doing anything
        e503, // answered 503 without doing anything
        eDropAfterWrite, // the request is carried out, then the connection closes without a reply
        ePage, // answered "200 OK" with a web page of the network's (a sign-in page) without doing anything
        eText200, // answered "200 OK" with one line typed text/plain (a proxy's "please wait")
        eUntyped200, // answered "200 OK" with a short body and no Content-Type
        e511, // answered "511 Network Authentication Required"
        e429, // answered "429 Too Many Requests" with Retry-After: 30
        e503Wait // answered "503 Service Unavailable" with Retry-After: 30
    };

    enum ERedirect
    {
        eAbsolute, // full URL on the same origin
        eRelative, // an absolute path without scheme and host
        eInternal, // full URL with the header "InternalRedirect: T"
        eHtmlPage, // to a web page of this server
        eLoop, // to the very same URL
        eOtherHost, // the same server under the name "localhost": another origin
        eNonWeb // to a target whose scheme is not http or https
    };

    struct SRequest
    {
        int index = 0;
        int connection = 0;
        QByteArray method;
        QByteArray target; // path and query as sent
        QString path; // decoded path without the redirect prefixes
        QMap<QByteArray, QByteArray> headers; // names in lower case
        qint64 bodyLength = 0;
        QByteArray bodyMD5; // hex
        QByteArray body; // the first 64 KiB
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
        QString queryItem(const QString &key) const;
    };

    explicit COwnServer(QObject *parent = nullptr);
    ~COwnServer() override;

    bool start();
    // The same on TLS with the certificate and key (PEM); URLs then use https.
    bool startTls(const QByteArray &certificatePem, const QByteArray &keyPem);
    quint16 port() const { return m_Server.serverPort(); }
    QString rootPath() const { return m_Root.path(); }

    // A space with its password (hex) and restore id (0: none checked).
    void addSpace(const QString &name, const QByteArray &passwordHex, qint64 restoreId = 0);
    // From now on a request with another restore id is answered with status 512.
    void setRestoreState(const QString &space, qint64 restoreId, quint64 lastLog, quint64 logOffset);
    // A depot URL of the space: "<scheme>://user:<password>@127.0.0.1:<port>/<space>/<path>", with
    // "K1RID" when the space has a restore id.
    QString url(const QString &scheme, const QString &space, const QString &path = QString()) const;
    QString baseUrl() const;

    // Published content of a file of a space; a null array when it does not exist.
    QByteArray fileContent(const QString &space, const QString &path) const;
    bool putFile(const QString &space, const QString &path, const QByteArray &data);
    bool fileExists(const QString &space, const QString &path) const;
    bool spaceExists(const QString &space) const;

    // The request of this index (0 for the first the server receives) meets the fault.
    void addFault(int requestIndex, EFault fault);
    // Every request meets the fault until endOutage(): a depot unreachable for a while.
    void beginOutage(EFault fault);
    // Requests are served again; connections stalled by the outage are dropped, so that their
    // clients see an error and try again.
    void endOutage();
    bool inOutage() const { return m_Outage; }
    // The clients hand the server at most `bytes` more of what they send, counted over every
    // connection (a client that sends each block on a new connection would pass a per-connection
    // count); they then wait (their sending stands still, as on a slow line) until release()
    // (0: no hold).
    void holdAfter(qint64 bytes);
    qint64 takenSinceHold() const { return m_HoldReceived; }
    void release() { holdAfter(0); }
    // The request of this index is redirected.
    void addRedirect(int requestIndex, ERedirect kind);
    // The request of this index gets this raw reply and nothing is done.
    void addScriptedReply(int requestIndex, const QByteArray &rawReply);
    // Writes without a session are taken too (a benchmark's plain HTTP client), the space from the path.
    void setOpenWrites(bool open) { m_OpenWrites = open; }
    // Bytes of every next code handed out.
    void setNextCodeLength(int bytes) { m_NextCodeLength = bytes; }

    QList<SRequest> requests() const { return m_Requests; }
    int requestCount() const { return m_Requests.size(); }
    // From now on, the requests of each of `processes` are counted by process (the client
    // processes on this machine it tells apart; 0 counts those of any other).
    void countBy(const QList<qint64> &processes) { m_CountedProcesses = processes; }
    int requestCountOf(qint64 process) const { return m_RequestsOf.value(process); }
    void clearRequests() { m_Requests.clear(); }
    // Sessions handed out so far.
    int loginCount() const { return m_LoginCount; }

signals:
    void requestReceived(int index);

private:
    struct SSpace
    {
        QByteArray passwordHex;
        qint64 restoreId = 0;
        quint64 lastLog = 0;
        quint64 logOffset = 0;
        bool restoreRefusal = false;
    };
    struct SSession
    {
        QString space;
        QByteArray nextCode; // raw bytes
    };
    struct SConnection
    {
        int id = 0;
        qint64 process = 0; // of countBy()'s processes, the client's (0: another or none)
        QByteArray buffer;
        bool continued = false; // "100 Continue" sent for the request being received
    };
    struct SReply
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool close = false;
        void add(const QByteArray &name, const QByteArray &value) { headers.append(qMakePair(name, value)); }
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, SRequest &request, const QByteArray &body);
    SReply serve(const SRequest &request, const QByteArray &body);
    SReply serveDownload(const SRequest &request, const QString &space, const QString &file);
    SReply serveUpload(
        const SRequest &request, const QByteArray &body, const QString &space, const QString &file);
    SReply servePost(
        const SRequest &request, const QByteArray &body, const QString &space, const QString &file);
    SReply redirectReply(const SRequest &request, ERedirect kind);
    // Checks session and key code of a write; rotates the next code. Fills the refusal when false.
    bool checkKeyCode(const SRequest &request, QString &space, SReply &refusal);
    bool checkRestoreId(const SRequest &request, const QString &space, SReply &refusal) const;
    QByteArray newNextCode();
    QString filePath(const QString &space, const QString &path) const;
    QString stagingPath(const QString &space, const QString &path) const;
    static bool splitPath(const QString &path, QString &space, QString &file);
    void write(QTcpSocket *socket, const SReply &reply, const SRequest &request);

    COwnTcpServer m_Server;
    bool m_Tls = false;
    QTemporaryDir m_Root;
    QMap<QString, SSpace> m_Spaces;
    QHash<QByteArray, SSession> m_Sessions;
    QHash<QTcpSocket *, SConnection> m_Connections;
    QMap<int, EFault> m_Faults;
    QMap<int, ERedirect> m_Redirects;
    QMap<int, QByteArray> m_Scripted;
    QList<SRequest> m_Requests;
    QList<qint64> m_CountedProcesses;
    QHash<qint64, int> m_RequestsOf;
    QSet<QTcpSocket *> m_Stalled;
    int m_NextConnection = 0;
    int m_LoginCount = 0;
    int m_NextCodeLength = 16;
    bool m_OpenWrites = false;
    bool m_Outage = false;
    qint64 m_Hold = 0;
    qint64 m_HoldReceived = 0; // bytes taken on all connections since the hold began
    EFault m_OutageFault = e503;
    // A loop redirect sends every later request of this path to itself.
    QString m_LoopPath;
};

class AProtocol;
class ITransferData;
class CHostServerTransferData;
class CHttp;

// Records every outcome signal of a protocol in order, with what its data carried;
// releases the data it receives. Pages sent to the browser are kept apart: they
// come beside an outcome, never instead of one.
class COutcomeRecorder : public QObject
{
    Q_OBJECT

public:
    struct SOutcome
    {
        QString name;
        int error = -1; // the error of doInternalError and doProxyError; 0 or 1 for a bool answer
        QByteArray session;
        QByteArray keyCode;
        QByteArray data;
        QByteArray length;
        quint64 numbers[3] = {0, 0, 0};
    };

    explicit COutcomeRecorder(AProtocol *protocol);

    QList<SOutcome> outcomes() const { return m_Outcomes; }
    int count() const { return m_Outcomes.size(); }
    SOutcome last() const { return m_Outcomes.value(m_Outcomes.size() - 1); }
    QStringList names() const;
    QStringList browserPages() const { return m_Pages; }
    void clear();
    // Runs the event loop until `n` outcomes are there (false after the time limit).
    bool waitFor(int n = 1, int timeoutMs = 20000);

private:
    void add(const QString &name, int error = -1);
    void addData(const QString &name, ITransferData *data);

    QList<SOutcome> m_Outcomes;
    QStringList m_Pages;
    class QEventLoop *m_Loop = nullptr;
    int m_WaitTarget = 0;
};

namespace OwnServer {

// Runs an event loop until `done` holds (checked at the start and when `slot`'s loop is
// quit by the caller's recorder) or the time limit passes; answers `done`.
bool waitInLoop(class QEventLoop *&slot, int timeoutMs, const std::function<bool()> &done);
// Writes a key of the user's settings file, as the program reads it.
void setSetting(const QString &key, const QVariant &value);
// Request data of a write: session, key code and digest.
CHostServerTransferData *writeData(
    const QByteArray &session, const QByteArray &keyCode, const QByteArray &md5 = QByteArray());
// A new own-protocol instance from the factory, talking to the test servers without a proxy.
std::unique_ptr<CHttp> makeHttp();
// Logs in through `http` and answers the session and the key code of the first write.
bool login(CHttp *http, COutcomeRecorder &recorder, const QString &url, const QByteArray &passwordHex,
    QByteArray &session, QByteArray &keyCode);

} // namespace OwnServer
