#pragma once

// Test peers of the WebDAV depot protocol: private WebDAV servers on 127.0.0.1
// (Apache 2 with mod_dav, lighttpd with mod_webdav, nginx with dav and dav_ext;
// never the system services), and a fault proxy in front of them.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpSocket;

// A WebDAV server of one kind with its own configuration, pid and log files in
// a temporary folder, on 127.0.0.1 at a free port (never the system service),
// started by the test program and stopped with it (also when the test program
// dies: a watchdog shell ends the server when its parent is gone). Each kind
// is set up as its package ships it, plus what a depot needs (bodies of any
// size, locks on). Locations, each a folder under the document root:
//   /open/     WebDAV, no authentication                      (every kind)
//   /basic/    WebDAV behind Basic authentication (cUser / cPassword)   (every kind)
//   /digest/   WebDAV behind Digest authentication (same credentials, realm cRealm)
//   /deflate/  WebDAV whose answers are compressed when the client accepts it
//   /limited/  WebDAV refusing request bodies above cBodyLimit bytes (413)
// The last three, and a TLS port that serves the same tree with a self-signed
// certificate, only on Apache.
class CDavServer
{
public:
    enum EKind
    {
        eApache, // Apache 2 with mod_dav and mod_dav_fs: lock-null resources (RFC 2518)
        eLighttpd, // lighttpd with mod_webdav (locks and properties in SQLite): LOCK creates (RFC 4918)
        eNginx, // nginx with its dav module and dav_ext (PROPFIND, LOCK): LOCK creates (RFC 4918)
        // rclone's WebDAV server over a local folder, /open/ only: it answers a ranged PUT with 201
        // and keeps the range as the whole file; no access log (count through CFaultProxy)
        eRclone
    };

    static const char *const cUser;
    static const char *const cPassword;
    static const char *const cRealm;
    static const qint64 cBodyLimit = 64 * 1024;

    explicit CDavServer(EKind kind);
    virtual ~CDavServer();

    EKind kind() const { return m_Kind; }
    // "mod_dav", "lighttpd", "nginx" or "rclone".
    static QString kindName(EKind kind);
    QString name() const { return kindName(m_Kind); }
    // Whether the kind serves the location ("digest", "deflate", "limited" and TLS: Apache only).
    bool serves(const QString &location) const;
    bool hasTls() const { return m_Kind == eApache; }

    // False (with the reason in errorText) when the server could not be started.
    bool start();
    void stop();
    QString errorText() const { return m_Error; }

    quint16 port() const { return m_Port; }
    // 0 when the kind has no TLS port.
    quint16 tlsPort() const { return m_TlsPort; }
    // http(s)://127.0.0.1:<port>/<location>/ with optional credentials.
    QUrl url(const QString &location, bool tls = false, const QString &user = QString(),
        const QString &password = QString()) const;
    // The folder behind a location ("open", "basic", ...).
    QString folder(const QString &location) const;
    QString certificatePath() const;
    QString errorLog() const;
    // One line per request. Apache: "<method> <path> <status> <bytes in> <bytes out> <ms since the
    // epoch> <µs taken>"; the other kinds start with "<method> <path> <status>" too.
    QString accessLogPath() const;
    QString pidFilePath() const;
    // Files a test wrote below a location's folder become the server's (when run as root).
    bool handOver(const QString &path) const;
    // Empties every location's folder and drops Apache's locks (the server keeps running).
    void clean();
    // The password /basic/ takes from now on (the server reads its password file at every
    // request): a depot whose password was changed while the program ran.
    bool setBasicPassword(const QByteArray &password);

private:
    QStringList locations() const;
    bool writeConfig();
    bool writeApacheConfig(const QByteArray &digestLine);
    bool writeLighttpdConfig();
    bool writeNginxConfig();
    QString command() const;
    bool makeCertificate();

    EKind m_Kind;
    QTemporaryDir m_Dir;
    QProcess m_Process;
    quint16 m_Port = 0;
    quint16 m_TlsPort = 0;
    QString m_Error;
};

// The Apache mod_dav server most tests run against.
class CApacheDav : public CDavServer
{
public:
    CApacheDav()
        : CDavServer(eApache)
    {
    }
};

// A request as the proxy received it.
struct CRecordedRequest
{
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

// What the proxy does with a matching request.
struct CFaultRule
{
    enum EAction
    {
        eStatus, // answer `status` without forwarding (body `to` when given)
        eStall, // never answer
        eCloseMidBody, // forward, then send the head and half the body and close
        eDropReply, // forward, then close without any answer
        eIgnoreRange, // forward without the Range header
        eStripSizeHeaders, // forward, drop Content-Length and Content-Range from the answer
        eRewriteBody, // forward, replace `from` by `to` in the answer body
        eRedirect, // answer `status` (3xx) with Location `location` + the request path
        eHugeBody, // answer `status` with a body of `size` bytes
        eEntityBody, // answer 207 with a document declaring nested entities
        eHold, // hold the first `size` matching requests until all arrived, then forward them
        eForwardAs, // forward, then answer with `status` in place of the server's own
        eLockCreates, // a LOCK of an unmapped URL first creates an empty resource there and is
                      // answered 201, as servers that follow RFC 4918 do (no lock-null resources)
        eChunkedBody, // forward without the Range header, answer chunked without Content-Length and
                      // Content-Range, `size` more bytes ('x') after the body
        eDropRequestHeader, // forward without the request header named `from`
        eCloseUnforwarded, // close the connection without forwarding or answering (a front that
                           // refuses a request before its body and closes)
        eAddRequestHeader // forward with the request header `from` set to `to` (a server of its own
                          // that reaches the files with access of its own)
    };

    QByteArray method; // empty: any
    QByteArray pathPart; // empty: any; else the path must contain it
    int nth = 0; // 0: every matching request; N: only the N-th
    EAction action = eStatus;
    int status = 500;
    QByteArray from;
    QByteArray to;
    QByteArray location;
    qint64 size = 0;
    // More answer headers of eStatus (a challenge, say).
    QList<QPair<QByteArray, QByteArray>> headers;
    // eStatus: answer with no body at all (Content-Length: 0), as for an empty resource.
    bool emptyBody = false;

    // Filled in by the proxy.
    int seen = 0;
    int fired = 0;
};

// A QTcpServer on 127.0.0.1 that forwards every request to the upstream port,
// one request per connection (answers carry "Connection: close"), records every
// request and applies the first matching rule.
class CFaultProxy : public QObject
{
    Q_OBJECT

public:
    explicit CFaultProxy(quint16 upstreamPort, QObject *parent = nullptr);
    ~CFaultProxy() override;

    bool listen();
    // On another address of the loopback (127.0.0.2: a second host of this machine).
    bool listen(const QHostAddress &address);
    quint16 port() const;
    QUrl url(const QString &location) const;

    int addRule(const CFaultRule &rule);
    // A rule that is looked at before the ones at and behind `index`.
    void insertRule(int index, const CFaultRule &rule) { m_Rules.insert(index, rule); }
    void clearRules();
    const CFaultRule &rule(int index) const { return m_Rules.at(index); }
    QList<CRecordedRequest> requests() const { return m_Requests; }
    void clearRequests() { m_Requests.clear(); }
    // Requests with that method (and path part).
    int count(const QByteArray &method, const QByteArray &pathPart = QByteArray()) const;

private slots:
    void onNewConnection();

private:
    struct CConnection;
    void onReadable(CConnection *c);
    void handle(CConnection *c);
    void forward(CConnection *c, int ruleIndex);
    void answer(CConnection *c, const QByteArray &reply);

    QTcpServer m_Server;
    quint16 m_Upstream;
    QList<CFaultRule> m_Rules;
    QList<CRecordedRequest> m_Requests;
    QList<CConnection *> m_Connections;
    QHash<int, QList<CConnection *>> m_Held;
};

namespace TestSupport {
class TempDir;
}

namespace WebDavTest {

// What a WebDAV test program sets up once: a home folder of its own (so the settings
// live there), the server and the proxy in front of it. False with the reason in `error`.
bool startBed(std::unique_ptr<TestSupport::TempDir> &dir, std::unique_ptr<CApacheDav> &apache,
    std::unique_ptr<CFaultProxy> &proxy, QString &error);

// One request straight to a server on 127.0.0.1 (a connection of its own, "Connection:
// close"), waited for; its status, 0 without answer. `answer` gets the raw answer.
int rawRequest(quint16 port, const QByteArray &method, const QByteArray &path,
    const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
    QByteArray *answer = nullptr);
// An exclusive write lock that another writer holds on `path` for `seconds`; its token, empty
// when refused.
QByteArray lockAsAnother(quint16 port, const QByteArray &path, int seconds);
// Whether a lock is active on `path`.
bool isLocked(quint16 port, const QByteArray &path);

// The space folder "sp" below a server's "open" location, made and handed to the server.
bool openSpace(const CDavServer &server, QString &folder);
// The dav: URL of `relative` in the space folder "sp" below `location` (a server's or a proxy's
// "open" URL).
QString spaceDavUrl(const QUrl &location, const QString &relative);

// A whole raw HTTP answer.
QByteArray rawReply(int status, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body);
// Files below a folder, relative, sorted (folders end with "/"), the lock database left out.
QStringList tree(const QString &folder);

} // namespace WebDavTest
