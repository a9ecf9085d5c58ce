#include "WebDavSupport.h"

#include "TestSupport.h"
#include "UserHome.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

const char *const CApacheDav::cUser = "depotuser";
const char *const CApacheDav::cPassword = "s3cret pass";
const char *const CApacheDav::cRealm = "quorvex-test";

namespace {

const char *const cModuleDir = "/usr/lib/apache2/modules";
const char *const cLocations[] = {"open", "basic", "digest", "deflate", "limited"};

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool waitForPort(quint16 port, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool writeText(const QString &path, const QByteArray &text, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

// Data folders belong to the server's user when the tests run as root.
bool giveToServer(const QString &path)
{
    if (geteuid() != 0)
        return true;
    QProcess chown;
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("www-data:www-data"), path});
    return chown.waitForFinished(30000) && chown.exitCode() == 0;
}

} // namespace

CApacheDav::CApacheDav()
    : m_Dir(TestSupport::tempRoot() + QStringLiteral("/apache-XXXXXX"))
{
}

CApacheDav::~CApacheDav()
{
    stop();
}

QString CApacheDav::folder(const QString &location) const
{
    return m_Dir.path() + QStringLiteral("/htdocs/") + location;
}

QString CApacheDav::certificatePath() const
{
    return m_Dir.path() + QStringLiteral("/server.crt");
}

QString CApacheDav::accessLogPath() const
{
    return m_Dir.path() + QStringLiteral("/access.log");
}

QString CApacheDav::errorLog() const
{
    return QString::fromUtf8(TestSupport::readFile(m_Dir.path() + QStringLiteral("/error.log")));
}

QUrl CApacheDav::url(const QString &location, bool tls, const QString &user, const QString &password) const
{
    QUrl url;
    url.setScheme(tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(tls ? m_TlsPort : m_Port);
    url.setPath(QLatin1Char('/') + location + QLatin1Char('/'));
    if (!user.isEmpty())
        url.setUserName(user);
    if (!password.isEmpty())
        url.setPassword(password);
    return url;
}

bool CApacheDav::makeCertificate()
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
            m_Dir.path() + QStringLiteral("/server.key"), QStringLiteral("-out"), certificatePath()});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_Error = QStringLiteral("openssl: ") + QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    return true;
}

bool CApacheDav::writeConfig()
{
    const QString root = m_Dir.path();
    const QByteArray user(cUser);
    const QByteArray password(cPassword);
    const QByteArray realm(cRealm);
    const QByteArray sha = QCryptographicHash::hash(password, QCryptographicHash::Sha1).toBase64();
    const QByteArray digest =
        QCryptographicHash::hash(user + ':' + realm + ':' + password, QCryptographicHash::Md5).toHex();
    const QFile::Permissions readable =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (!writeText(root + QStringLiteral("/basic.passwd"), user + ":{SHA}" + sha + '\n', readable)
        || !writeText(root + QStringLiteral("/digest.passwd"), user + ':' + realm + ':' + digest + '\n', readable))
        return false;

    QString conf;
    const QString modules = QString::fromLatin1(cModuleDir);
    auto load = [&](const char *name, const char *file) {
        conf += QStringLiteral("LoadModule %1 %2/%3\n").arg(QString::fromLatin1(name), modules, QString::fromLatin1(file));
    };
    conf += QStringLiteral("ServerRoot %1\nServerName 127.0.0.1\nListen 127.0.0.1:%2\nListen 127.0.0.1:%3 https\n"
                           "PidFile %1/run/httpd.pid\nDefaultRuntimeDir %1/run\nErrorLog %1/error.log\n"
                           "LogLevel warn\n"
                           // One line per request: method, path, status, bytes received and sent
                           // (headers included), when it came (ms since the epoch) and how long it
                           // took (µs), for counting what a client costs on the wire.
                           "LogFormat \"%m %U %>s %I %O %{msec}t %D\" wire\nCustomLog %1/access.log wire\n")
                .arg(root)
                .arg(m_Port)
                .arg(m_TlsPort);
    load("mpm_event_module", "mod_mpm_event.so");
    load("authz_core_module", "mod_authz_core.so");
    load("authn_core_module", "mod_authn_core.so");
    load("authn_file_module", "mod_authn_file.so");
    load("authz_user_module", "mod_authz_user.so");
    load("auth_basic_module", "mod_auth_basic.so");
    load("auth_digest_module", "mod_auth_digest.so");
    load("dav_module", "mod_dav.so");
    load("dav_fs_module", "mod_dav_fs.so");
    load("filter_module", "mod_filter.so");
    load("deflate_module", "mod_deflate.so");
    load("headers_module", "mod_headers.so");
    load("socache_shmcb_module", "mod_socache_shmcb.so");
    load("ssl_module", "mod_ssl.so");
    if (geteuid() == 0)
        conf += QStringLiteral("User www-data\nGroup www-data\n");
    conf += QStringLiteral(
        "StartServers 1\nServerLimit 2\nThreadsPerChild 16\nMaxRequestWorkers 32\n"
        "KeepAlive On\nTimeout 30\n"
        // Bodies of any size (the server's own default refuses more than 1 GiB); /limited/ keeps its bound.
        "LimitRequestBody 0\n"
        "DavLockDB %1/lock/DavLock\nDocumentRoot %1/htdocs\n"
        "<Directory %1/htdocs>\n  Require all granted\n  Dav On\n  Options None\n  AllowOverride None\n"
        "</Directory>\n"
        "<Location /basic/>\n  AuthType Basic\n  AuthName \"%2\"\n  AuthBasicProvider file\n"
        "  AuthUserFile %1/basic.passwd\n  Require valid-user\n</Location>\n"
        "<Location /digest/>\n  AuthType Digest\n  AuthName \"%2\"\n  AuthDigestDomain /digest/\n"
        "  AuthDigestProvider file\n  AuthUserFile %1/digest.passwd\n  Require valid-user\n</Location>\n"
        "<Location /deflate/>\n  SetOutputFilter DEFLATE\n</Location>\n"
        "<Location /limited/>\n  LimitRequestBody %3\n</Location>\n"
        "SSLSessionCache shmcb:%1/run/ssl_scache(512000)\n"
        "<VirtualHost 127.0.0.1:%4>\n  SSLEngine on\n  SSLCertificateFile %1/server.crt\n"
        "  SSLCertificateKeyFile %1/server.key\n</VirtualHost>\n")
                .arg(root, QString::fromLatin1(cRealm))
                .arg(cBodyLimit)
                .arg(m_TlsPort);
    return writeText(root + QStringLiteral("/httpd.conf"), conf.toUtf8(), readable);
}

bool CApacheDav::start()
{
    if (!m_Dir.isValid()) {
        m_Error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!QFile::exists(QStringLiteral("/usr/sbin/apache2"))) {
        m_Error = QStringLiteral("apache2 is not installed");
        return false;
    }
    // The server's user must reach its files.
    QFile::setPermissions(m_Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QDir dir(m_Dir.path());
    dir.mkpath(QStringLiteral("run"));
    dir.mkpath(QStringLiteral("lock"));
    for (const char *location : cLocations)
        dir.mkpath(QStringLiteral("htdocs/") + QString::fromLatin1(location));
    if (!makeCertificate())
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_Port = freePort();
        m_TlsPort = freePort();
        if (m_Port == 0 || m_TlsPort == 0 || m_Port == m_TlsPort)
            continue;
        if (!writeConfig() || !giveToServer(m_Dir.path() + QStringLiteral("/htdocs"))
            || !giveToServer(m_Dir.path() + QStringLiteral("/lock"))) {
            m_Error = QStringLiteral("cannot prepare the server's folders");
            return false;
        }
        // The shell ends the server when the test program is gone.
        const QString script = QStringLiteral(
            "/usr/sbin/apache2 -f '%1/httpd.conf' -DFOREGROUND & a=$!; "
            "trap 'kill -TERM $a 2>/dev/null; wait $a; exit 0' TERM INT; "
            "while kill -0 %2 2>/dev/null && kill -0 $a 2>/dev/null; do sleep 0.2; done; "
            "kill -TERM $a 2>/dev/null; wait $a")
                                   .arg(m_Dir.path())
                                   .arg(QCoreApplication::applicationPid());
        m_Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_Process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        if (!m_Process.waitForStarted(10000)) {
            m_Error = QStringLiteral("cannot start the server");
            return false;
        }
        if (waitForPort(m_Port, 15000) && waitForPort(m_TlsPort, 5000))
            return true;
        stop();
    }
    m_Error = QStringLiteral("the server did not start: ") + errorLog();
    return false;
}

void CApacheDav::stop()
{
    if (m_Process.state() == QProcess::NotRunning)
        return;
    m_Process.terminate();
    if (!m_Process.waitForFinished(15000)) {
        m_Process.kill();
        m_Process.waitForFinished(5000);
    }
}

bool CApacheDav::handOver(const QString &path) const
{
    return giveToServer(path);
}

void CApacheDav::clean()
{
    for (const char *location : cLocations) {
        QDir dir(folder(QString::fromLatin1(location)));
        for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.isDir())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
    }
}

// ---- Fault proxy ----------------------------------------------------------------------------------

QByteArray CRecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

struct CFaultProxy::CConnection
{
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    QByteArray in;
    QByteArray out;
    CRecordedRequest request;
    QByteArray rawHead;
    bool complete = false;
    int rule = -1;
};

namespace {

bool proxySplitHead(const QByteArray &data, QByteArray &head, QByteArray &rest)
{
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    head = data.left(end);
    rest = data.mid(end + 4);
    return true;
}

QList<QPair<QByteArray, QByteArray>> proxyHeaders(const QList<QByteArray> &lines)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            headers << qMakePair(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }
    return headers;
}

QByteArray proxyJoin(const QByteArray &first, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray head = first + "\r\n";
    for (const auto &h : headers)
        head += h.first + ": " + h.second + "\r\n";
    return head + "\r\n";
}

void proxyRemove(QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (int i = headers.size() - 1; i >= 0; --i) {
        if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0)
            headers.removeAt(i);
    }
}

QByteArray proxyReasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 207: return "Multi-Status";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 423: return "Locked";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return "Status";
    }
}

} // namespace

QByteArray WebDavTest::rawReply(int status, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QList<QPair<QByteArray, QByteArray>> all = headers;
    all << qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size()));
    all << qMakePair(QByteArray("Connection"), QByteArray("close"));
    return proxyJoin("HTTP/1.1 " + QByteArray::number(status) + ' ' + proxyReasonFor(status), all) + body;
}

bool WebDavTest::startBed(std::unique_ptr<TestSupport::TempDir> &dir, std::unique_ptr<CApacheDav> &apache,
    std::unique_ptr<CFaultProxy> &proxy, QString &error)
{
    dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*dir);
    apache.reset(new CApacheDav);
    if (!apache->start()) {
        error = apache->errorText();
        return false;
    }
    proxy.reset(new CFaultProxy(apache->port()));
    if (!proxy->listen()) {
        error = QStringLiteral("the proxy cannot listen");
        return false;
    }
    return true;
}

QStringList WebDavTest::tree(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QString relative = QDir(folder).relativeFilePath(it.filePath());
        if (relative.startsWith(QLatin1String(".DAV")) || relative.contains(QLatin1String("/.DAV")))
            continue;
        if (it.fileInfo().isDir())
            relative += QLatin1Char('/');
        entries << relative;
    }
    entries.sort();
    return entries;
}

CFaultProxy::CFaultProxy(quint16 upstreamPort, QObject *parent)
    : QObject(parent)
    , m_Upstream(upstreamPort)
{
    connect(&m_Server, &QTcpServer::newConnection, this, &CFaultProxy::onNewConnection);
}

CFaultProxy::~CFaultProxy()
{
    for (CConnection *c : qAsConst(m_Connections)) {
        if (c->client)
            c->client->abort();
        if (c->upstream)
            c->upstream->abort();
        delete c;
    }
}

bool CFaultProxy::listen()
{
    return m_Server.listen(QHostAddress::LocalHost, 0);
}

quint16 CFaultProxy::port() const
{
    return m_Server.serverPort();
}

QUrl CFaultProxy::url(const QString &location) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(QLatin1Char('/') + location + QLatin1Char('/'));
    return url;
}

int CFaultProxy::addRule(const CFaultRule &rule)
{
    m_Rules << rule;
    return m_Rules.size() - 1;
}

void CFaultProxy::clearRules()
{
    m_Rules.clear();
}

int CFaultProxy::count(const QByteArray &method, const QByteArray &pathPart) const
{
    int n = 0;
    for (const CRecordedRequest &r : m_Requests) {
        if (r.method == method && (pathPart.isEmpty() || r.path.contains(pathPart)))
            ++n;
    }
    return n;
}

void CFaultProxy::onNewConnection()
{
    while (QTcpSocket *socket = m_Server.nextPendingConnection()) {
        auto *c = new CConnection;
        c->client = socket;
        m_Connections << c;
        connect(socket, &QTcpSocket::readyRead, this, [this, c]() { onReadable(c); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void CFaultProxy::onReadable(CConnection *c)
{
    if (!c->client || c->complete)
        return;
    c->in += c->client->readAll();
    QByteArray head;
    QByteArray rest;
    if (!proxySplitHead(c->in, head, rest))
        return;
    const QList<QByteArray> lines = head.split('\n');
    QList<QByteArray> trimmed;
    for (const QByteArray &l : lines)
        trimmed << l.trimmed();
    CRecordedRequest request;
    const QList<QByteArray> first = trimmed.value(0).split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    request.headers = proxyHeaders(trimmed);
    const qint64 length = request.header("Content-Length").toLongLong();
    if (rest.size() < length)
        return;
    request.body = rest.left(int(length));
    c->complete = true;
    c->request = request;
    m_Requests << request;
    handle(c);
}

void CFaultProxy::handle(CConnection *c)
{
    int matched = -1;
    for (int i = 0; i < m_Rules.size(); ++i) {
        CFaultRule &r = m_Rules[i];
        if (!r.method.isEmpty() && r.method != c->request.method)
            continue;
        if (!r.pathPart.isEmpty() && !c->request.path.contains(r.pathPart))
            continue;
        ++r.seen;
        if (r.nth != 0 && r.seen != r.nth)
            continue;
        ++r.fired;
        matched = i;
        break;
    }
    c->rule = matched;
    if (matched < 0) {
        forward(c, -1);
        return;
    }
    const CFaultRule &r = m_Rules.at(matched);
    switch (r.action) {
    case CFaultRule::eStatus:
        answer(c, WebDavTest::rawReply(r.status, r.headers,
                      r.to.isEmpty() ? QByteArray("<html>injected ") + QByteArray::number(r.status) + "</html>" : r.to));
        return;
    case CFaultRule::eStall:
        return;
    case CFaultRule::eRedirect:
        answer(c, WebDavTest::rawReply(r.status, {qMakePair(QByteArray("Location"), r.location + c->request.path)}, QByteArray()));
        return;
    case CFaultRule::eHugeBody:
        answer(c, WebDavTest::rawReply(r.status, {qMakePair(QByteArray("Content-Type"), QByteArray("text/xml"))},
                      QByteArray(int(r.size), 'x')));
        return;
    case CFaultRule::eEntityBody: {
        QByteArray body = "<?xml version=\"1.0\"?>\n<!DOCTYPE m [\n<!ENTITY a \"aaaaaaaaaa\">\n";
        QByteArray previous = "a";
        for (int i = 0; i < 8; ++i) {
            const QByteArray name = "e" + QByteArray::number(i);
            body += "<!ENTITY " + name + " \"" + QByteArray("&" + previous + ";").repeated(10) + "\">\n";
            previous = name;
        }
        body += "]>\n<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>&" + previous
            + ";</D:href></D:response></D:multistatus>";
        answer(c, WebDavTest::rawReply(207, {qMakePair(QByteArray("Content-Type"), QByteArray("text/xml"))}, body));
        return;
    }
    case CFaultRule::eHold: {
        // Only the first `size` matching requests are held together.
        if (r.fired > r.size) {
            forward(c, -1);
            return;
        }
        QList<CConnection *> &held = m_Held[matched];
        held << c;
        if (held.size() >= r.size) {
            const QList<CConnection *> all = held;
            held.clear();
            for (CConnection *h : all)
                forward(h, matched);
        }
        return;
    }
    default:
        forward(c, matched);
        return;
    }
}

void CFaultProxy::forward(CConnection *c, int ruleIndex)
{
    const CFaultRule::EAction action = ruleIndex >= 0 ? m_Rules.at(ruleIndex).action : CFaultRule::eHold;
    QList<QPair<QByteArray, QByteArray>> headers = c->request.headers;
    proxyRemove(headers, "Connection");
    proxyRemove(headers, "Keep-Alive");
    headers << qMakePair(QByteArray("Connection"), QByteArray("close"));
    if (action == CFaultRule::eIgnoreRange || action == CFaultRule::eChunkedBody)
        proxyRemove(headers, "Range");
    const QByteArray request =
        proxyJoin(c->request.method + ' ' + c->request.path + " HTTP/1.1", headers) + c->request.body;
    auto *upstream = new QTcpSocket(this);
    c->upstream = upstream;
    connect(upstream, &QTcpSocket::readyRead, this, [c, upstream]() { c->out += upstream->readAll(); });
    connect(upstream, &QTcpSocket::disconnected, this, [this, c, upstream, ruleIndex, action]() {
        c->out += upstream->readAll();
        upstream->deleteLater();
        if (!c->client)
            return;
        QByteArray head;
        QByteArray body;
        if (!proxySplitHead(c->out, head, body)) {
            c->client->abort();
            return;
        }
        QList<QByteArray> lines;
        for (const QByteArray &l : head.split('\n'))
            lines << l.trimmed();
        QList<QPair<QByteArray, QByteArray>> replyHeaders = proxyHeaders(lines);
        proxyRemove(replyHeaders, "Connection");
        proxyRemove(replyHeaders, "Keep-Alive");
        replyHeaders << qMakePair(QByteArray("Connection"), QByteArray("close"));
        switch (action) {
        case CFaultRule::eDropReply:
            c->client->abort();
            return;
        case CFaultRule::eCloseMidBody: {
            c->client->write(proxyJoin(lines.value(0), replyHeaders) + body.left(body.size() / 2));
            c->client->flush();
            c->client->waitForBytesWritten(1000);
            c->client->abort();
            return;
        }
        case CFaultRule::eStripSizeHeaders:
            proxyRemove(replyHeaders, "Content-Length");
            proxyRemove(replyHeaders, "Content-Range");
            break;
        case CFaultRule::eChunkedBody: {
            proxyRemove(replyHeaders, "Content-Length");
            proxyRemove(replyHeaders, "Content-Range");
            proxyRemove(replyHeaders, "Transfer-Encoding");
            replyHeaders << qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked"));
            const QByteArray whole = body + QByteArray(int(m_Rules.at(ruleIndex).size), 'x');
            body.clear();
            for (int at = 0; at < whole.size(); at += 4096) {
                const QByteArray chunk = whole.mid(at, 4096);
                body += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
            }
            body += "0\r\n\r\n";
            break;
        }
        case CFaultRule::eRewriteBody: {
            body.replace(m_Rules.at(ruleIndex).from, m_Rules.at(ruleIndex).to);
            proxyRemove(replyHeaders, "Content-Length");
            replyHeaders << qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size()));
            break;
        }
        default:
            break;
        }
        answer(c, proxyJoin(lines.value(0), replyHeaders) + body);
    });
    connect(upstream, &QTcpSocket::connected, this, [upstream, request]() { upstream->write(request); });
    upstream->connectToHost(QHostAddress::LocalHost, m_Upstream);
}

void CFaultProxy::answer(CConnection *c, const QByteArray &reply)
{
    if (!c->client)
        return;
    c->client->write(reply);
    c->client->disconnectFromHost();
}
