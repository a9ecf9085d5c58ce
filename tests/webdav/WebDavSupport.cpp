/*
 * Runs real WebDAV servers for tests and puts a proxy in front of them that spoils chosen requests
 * or replies. CDavServer builds a temporary tree with configuration, password files and logs,
 * starts one of four server programs under a shell watchdog and waits for its port. The WebDavTest
 * helpers speak raw HTTP over blocking sockets, so a test can lock or inspect a path without the
 * client it is testing. CFaultProxy takes one request per connection, records it, picks the first
 * rule that fires, and then answers itself or passes the request upstream. Its replies are
 * collected whole before they are altered and sent, and everything in it runs from socket signals,
 * so it needs a running event loop.
 */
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

const char *const CDavServer::cUser = "depotuser";
const char *const CDavServer::cPassword = "s3cret pass";
// The realm goes into the digest hash as well as into each server's authentication settings. If
// the two differed, a correct digest password would be refused.
const char *const CDavServer::cRealm = "quorvex-test";

namespace {

const char *const cModuleDir = "/usr/lib/apache2/modules";
const char *const cApacheLocations[] = {"open", "basic", "digest", "deflate", "limited"};
const char *const cPlainLocations[] = {"open", "basic"};
const char *const cRcloneLocations[] = {"open"};

// Lets the system pick a port by binding to port 0. The probe closes on return, so another process
// may take the port before the server binds it; start() therefore tries again with new ports.
// Returns 0 when even the probe cannot listen.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// False as soon as the server's process has ended.
bool waitForPort(quint16 port, int ms, QProcess &process)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && process.state() != QProcess::NotRunning) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Replaces the whole file and counts a short write as a failure. The file is closed before its
// permissions are set, so the buffered text has been handed to the system by then.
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
    // Without root the server runs as the user who runs the tests and already owns the files, so
    // there is nothing to change and the answer is true.
    if (geteuid() != 0)
        return true;
    QProcess chown;
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("www-data:www-data"), path});
    return chown.waitForFinished(30000) && chown.exitCode() == 0;
}

// Readable by everybody because, under root, the tests write these files while the server's worker
// reads them as www-data.
const QFile::Permissions cReadable
    = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

const char *serverBinary(CDavServer::EKind kind)
{
    switch (kind) {
    case CDavServer::eLighttpd:
        return "/usr/sbin/lighttpd";
    case CDavServer::eNginx:
        return "/usr/sbin/nginx";
    case CDavServer::eRclone:
        return "/usr/bin/rclone";
    case CDavServer::eApache:
        break;
    }
    return "/usr/sbin/apache2";
}

} // namespace

// The underscore is taken out of the folder name, so kind mod_dav gets a folder starting with
// "moddav-". An unusable folder is not reported here but by start().
CDavServer::CDavServer(EKind kind)
    : m_Kind(kind)
    , m_Dir(
          TestSupport::tempRoot() + QStringLiteral("/%1-XXXXXX").arg(kindName(kind).remove(QLatin1Char('_'))))
{
}

// The server must end before the members go, since the temporary folder it serves and logs to is
// one of them.
CDavServer::~CDavServer()
{
    stop();
}

QString CDavServer::kindName(EKind kind)
{
    switch (kind) {
    case eLighttpd:
        return QStringLiteral("lighttpd");
    case eNginx:
        return QStringLiteral("nginx");
    case eRclone:
        return QStringLiteral("rclone");
    case eApache:
        break;
    }
    return QStringLiteral("mod_dav");
}

// This list decides which folders start() creates and clean() empties, so a location added to a
// configuration has to be added to the matching array too. Only Apache has the digest, deflate and
// limited ones.
QStringList CDavServer::locations() const
{
    QStringList names;
    if (m_Kind == eApache) {
        for (const char *location : cApacheLocations)
            names << QString::fromLatin1(location);
    } else if (m_Kind == eRclone) {
        for (const char *location : cRcloneLocations)
            names << QString::fromLatin1(location);
    } else {
        for (const char *location : cPlainLocations)
            names << QString::fromLatin1(location);
    }
    return names;
}

bool CDavServer::serves(const QString &location) const
{
    return locations().contains(location);
}

// The path has no slash at its end, while url() gives the same location with one. Callers that
// append a name here must bring their own separator.
QString CDavServer::folder(const QString &location) const
{
    return m_Dir.path() + QStringLiteral("/htdocs/") + location;
}

QString CDavServer::certificatePath() const
{
    return m_Dir.path() + QStringLiteral("/server.crt");
}

// Apache, lighttpd and nginx write this file. The rclone command line names only an error log, so
// for that kind no requests can be counted from here.
QString CDavServer::accessLogPath() const
{
    return m_Dir.path() + QStringLiteral("/log/access.log");
}

QString CDavServer::pidFilePath() const
{
    return m_Dir.path() + QStringLiteral("/run/server.pid");
}

QString CDavServer::errorLog() const
{
    return QString::fromUtf8(TestSupport::readFile(m_Dir.path() + QStringLiteral("/log/error.log")));
}

// An empty user or password is left out of the URL altogether. The host is always the numeric
// loopback address, which is also the name the certificate carries.
QUrl CDavServer::url(const QString &location, bool tls, const QString &user, const QString &password) const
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

// Makes a self-signed certificate valid for two days. The key has no passphrase, so the server can
// start unattended, and the address stands in subjectAltName as an IP entry because clients check
// a numeric host against that. A missing openssl program also ends in the error branch, since
// waitForFinished() then returns false.
bool CDavServer::makeCertificate()
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
            m_Dir.path() + QStringLiteral("/server.key"), QStringLiteral("-out"), certificatePath()});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_Error = QStringLiteral("openssl: ") + QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    return true;
}

// Replaces the single line of the Basic file and leaves the digest file alone, so /digest/ still
// expects cPassword. A later start() writes cPassword back through writeConfig().
bool CDavServer::setBasicPassword(const QByteArray &password)
{
    // Every kind reads the SHA-1 form of an htpasswd file.
    const QByteArray sha = QCryptographicHash::hash(password, QCryptographicHash::Sha1).toBase64();
    return writeText(
        m_Dir.path() + QStringLiteral("/basic.passwd"), QByteArray(cUser) + ":{SHA}" + sha + '\n', cReadable);
}

// Called for every start attempt, because the chosen ports are written into the configuration or,
// for rclone, onto the command line. The Basic password file is written for all kinds before the
// kind's own configuration.
bool CDavServer::writeConfig()
{
    const QString root = m_Dir.path();
    const QByteArray user(cUser);
    const QByteArray password(cPassword);
    const QByteArray realm(cRealm);
    // Every kind reads the SHA-1 form of an htpasswd file.
    const QByteArray sha = QCryptographicHash::hash(password, QCryptographicHash::Sha1).toBase64();
    const QByteArray shaLine = user + ":{SHA}" + sha + '\n';
    // A digest password file stores the MD5 of "user:realm:password" in hex, not the password. The
    // line handed to Apache is then user, realm and this hash, separated by colons.
    const QByteArray digest
        = QCryptographicHash::hash(user + ':' + realm + ':' + password, QCryptographicHash::Md5).toHex();
    if (!writeText(root + QStringLiteral("/basic.passwd"), shaLine, cReadable))
        return false;
    switch (m_Kind) {
    case eLighttpd:
        return writeLighttpdConfig();
    case eNginx:
        return writeNginxConfig();
    case eRclone:
        // Options only (see command()); an empty configuration of its own, never the user's.
        return writeText(root + QStringLiteral("/rclone.conf"), QByteArray(), cReadable);
    case eApache:
        break;
    }
    return writeApacheConfig(user + ':' + realm + ':' + digest + '\n');
}

bool CDavServer::writeApacheConfig(const QByteArray &digestLine)
{
    const QString root = m_Dir.path();
    if (!writeText(root + QStringLiteral("/digest.passwd"), digestLine, cReadable))
        return false;
    // Only a percent sign followed by a digit is a place marker for arg(), so the log format's %m,
    // %U or %D pass through unchanged.
    QString conf;
    const QString modules = QString::fromLatin1(cModuleDir);
    // Appends one line, for example "LoadModule dav_module /usr/lib/apache2/modules/mod_dav.so".
    auto load = [&](const char *name, const char *file) {
        conf += QStringLiteral("LoadModule %1 %2/%3\n")
                    .arg(QString::fromLatin1(name), modules, QString::fromLatin1(file));
    };
    conf += QStringLiteral(
        "ServerRoot %1\nServerName 127.0.0.1\nListen 127.0.0.1:%2\nListen 127.0.0.1:%3 https\n"
        "PidFile %4\nDefaultRuntimeDir %1/run\nErrorLog %1/log/error.log\n"
        "LogLevel warn\n"
        // One line per request: method, path, status, bytes received and sent
        // (headers included), when it came (ms since the epoch) and how long it
        // took (µs), for counting what a client costs on the wire.
        "LogFormat \"%m %U %>s %I %O %{msec}t %D\" wire\nCustomLog %1/log/access.log wire\n")
                .arg(root)
                .arg(m_Port)
                .arg(m_TlsPort)
                .arg(pidFilePath());
    load("mpm_event_module", "mod_mpm_event.so");
    load("authz_core_module", "mod_authz_core.so");
    load("authn_core_module", "mod_authn_core.so");
    load("authn_file_module", "mod_authn_file.so");
    load("authz_user_module", "mod_authz_user.so");
    load("auth_basic_module", "mod_auth_basic.so");
    load("auth_digest_module", "mod_auth_digest.so");
    load("dav_module", "mod_dav.so");
    // mod_dav only speaks the protocol; this module stores the resources on disk and provides the
    // DavLockDB setting used below.
    load("dav_fs_module", "mod_dav_fs.so");
    load("filter_module", "mod_filter.so");
    load("deflate_module", "mod_deflate.so");
    load("headers_module", "mod_headers.so");
    // Provides the shmcb store that SSLSessionCache names below.
    load("socache_shmcb_module", "mod_socache_shmcb.so");
    load("ssl_module", "mod_ssl.so");
    // Must name the same account as giveToServer(), or the workers could not write to htdocs and
    // lock.
    if (geteuid() == 0)
        conf += QStringLiteral("User www-data\nGroup www-data\n");
    // /open/ has no block of its own and lives by the htdocs settings alone. The virtual host adds
    // only TLS and inherits the rest from the main server, so each location answers on both ports.
    // The body bound cBodyLimit applies to /limited/ only.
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
    return writeText(root + QStringLiteral("/httpd.conf"), conf.toUtf8(), cReadable);
}

bool CDavServer::writeLighttpdConfig()
{
    // As the package ships mod_webdav, enabled read-write for the whole tree, with its
    // SQLite database for locks and properties (without it there are no locks).
    const QString root = m_Dir.path();
    // The numbers are filled from the lowest up: the folder, the port, then the pid file and the
    // realm together. Only /basic/ asks for a login; the WebDAV settings hold for the whole tree.
    QString conf = QStringLiteral(
        "server.document-root = \"%1/htdocs\"\n"
        "server.bind = \"127.0.0.1\"\nserver.port = %2\n"
        "server.pid-file = \"%3\"\nserver.errorlog = \"%1/log/error.log\"\n"
        "server.upload-dirs = ( \"%1/upload\" )\n"
        "server.modules = ( \"mod_webdav\", \"mod_auth\", \"mod_authn_file\", \"mod_accesslog\" )\n"
        "accesslog.filename = \"%1/log/access.log\"\naccesslog.format = \"%m %U %>s %I %O %{msec}t %D\"\n"
        "webdav.activate = \"enable\"\nwebdav.is-readonly = \"disable\"\n"
        "webdav.sqlite-db-name = \"%1/lock/webdav.sqlite\"\n"
        "auth.backend = \"htpasswd\"\nauth.backend.htpasswd.userfile = \"%1/basic.passwd\"\n"
        "auth.require = ( \"/basic/\" => ( \"method\" => \"basic\", \"realm\" => \"%4\", "
        "\"require\" => \"valid-user\" ) )\n")
                       .arg(root)
                       .arg(m_Port)
                       .arg(pidFilePath(), QString::fromLatin1(cRealm));
    if (geteuid() == 0)
        conf += QStringLiteral("server.username = \"www-data\"\nserver.groupname = \"www-data\"\n");
    return writeText(root + QStringLiteral("/lighttpd.conf"), conf.toUtf8(), cReadable);
}

bool CDavServer::writeNginxConfig()
{
    // The dav module (PUT, DELETE, MKCOL, COPY, MOVE) and dav_ext (PROPFIND, OPTIONS, LOCK,
    // UNLOCK) as their documentation sets them up, with create_full_put_path as in its
    // example: without it a PUT into a missing folder is answered 500 (not 409), which no
    // client can tell from a failing server. Bodies of any size (the default refuses more
    // than 1 MiB, smaller than a transfer block).
    const QString root = m_Dir.path();
    // Inserted into both locations below, so they differ only in the login. The lock zone named
    // here must be the one that dav_ext_lock_zone declares in the http block.
    const QString dav = QStringLiteral("      dav_methods PUT DELETE MKCOL COPY MOVE;\n"
                                       "      create_full_put_path on;\n"
                                       "      dav_ext_methods PROPFIND OPTIONS LOCK UNLOCK;\n"
                                       "      dav_ext_lock zone=qvlocks;\n"
                                       "      dav_access user:rw group:rw all:r;\n");
    // The markers stay unfilled until all pieces are joined, so %1 means the same folder
    // throughout. "daemon off" keeps nginx in the foreground, which the watchdog in start()
    // depends on.
    QString conf
        = QStringLiteral("daemon off;\nworker_processes 1;\npid %2;\nerror_log %1/log/error.log warn;\n"
                         "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n");
    if (geteuid() == 0)
        conf += QStringLiteral("user www-data www-data;\n");
    // The log has the same order of fields as the other servers' but not the same units: nginx
    // writes $msec and $request_time in seconds with a fraction, where Apache's format gives
    // milliseconds and microseconds.
    conf += QStringLiteral(
        "events { worker_connections 256; }\n"
        "http {\n"
        "  log_format wire '$request_method $uri $status $request_length $bytes_sent $msec $request_time';\n"
        "  access_log %1/log/access.log wire;\n"
        "  client_body_temp_path %1/upload/body;\n  proxy_temp_path %1/upload/proxy;\n"
        "  fastcgi_temp_path %1/upload/fastcgi;\n  uwsgi_temp_path %1/upload/uwsgi;\n"
        "  scgi_temp_path %1/upload/scgi;\n"
        "  dav_ext_lock_zone zone=qvlocks:1m;\n"
        "  server {\n    listen 127.0.0.1:%3;\n    root %1/htdocs;\n    client_max_body_size 0;\n"
        "    location /open/ {\n%4    }\n"
        "    location /basic/ {\n%4      auth_basic \"%5\";\n      auth_basic_user_file %1/basic.passwd;\n   "
        " }\n"
        "  }\n}\n");
    // Filled in three steps: folder and pid file as %1 and %2, the port as %3, then the WebDAV
    // block and the realm as %4 and %5. A marker used twice, such as the block, is replaced at
    // each place.
    conf = conf.arg(root, pidFilePath()).arg(m_Port).arg(dav, QString::fromLatin1(cRealm));
    return writeText(root + QStringLiteral("/nginx.conf"), conf.toUtf8(), cReadable);
}

// Gives a shell command line, hence the quotes around the paths. Each kind has to stay in the
// foreground (-D, -DFOREGROUND, nginx by its configuration), because start() takes the background
// job's process id for the server's and watches and ends it by that id.
QString CDavServer::command() const
{
    const QString root = m_Dir.path();
    switch (m_Kind) {
    case eLighttpd:
        return QStringLiteral("%1 -D -f '%2/lighttpd.conf'").arg(QLatin1String(serverBinary(m_Kind)), root);
    case eNginx:
        // -e: the start-up log goes to the own folder too, never to the system's.
        return QStringLiteral("%1 -p '%2' -c '%2/nginx.conf' -e '%2/log/error.log'")
            .arg(QLatin1String(serverBinary(m_Kind)), root);
    case eRclone:
        // The folder as it is on disk at every request (tests write into it directly).
        return QStringLiteral("%1 serve webdav '%2/htdocs' --addr 127.0.0.1:%3 --config '%2/rclone.conf' "
                              "--dir-cache-time 0s --log-file '%2/log/error.log'")
            .arg(QLatin1String(serverBinary(m_Kind)), root)
            .arg(m_Port);
    case eApache:
        break;
    }
    return QStringLiteral("%1 -f '%2/httpd.conf' -DFOREGROUND")
        .arg(QLatin1String(serverBinary(m_Kind)), root);
}

// Returns true once the server accepts connections, on both ports where the kind has TLS. On
// failure errorText() tells the reason: a missing program or folder fails at once, while a server
// that does not come up is tried three times on new ports.
bool CDavServer::start()
{
    if (!m_Dir.isValid()) {
        m_Error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!QFile::exists(QLatin1String(serverBinary(m_Kind)))) {
        m_Error = QStringLiteral("%1 is not installed (scripts/install-deps.sh)")
                      .arg(QLatin1String(serverBinary(m_Kind)));
        return false;
    }
    // The server's user must reach its files.
    QFile::setPermissions(m_Dir.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther);
    QDir dir(m_Dir.path());
    dir.mkpath(QStringLiteral("run"));
    dir.mkpath(QStringLiteral("lock"));
    dir.mkpath(QStringLiteral("upload"));
    // Written by the server's user: lighttpd opens its logs after it gave up root.
    dir.mkpath(QStringLiteral("log"));
    for (const QString &location : locations())
        dir.mkpath(QStringLiteral("htdocs/") + location);
    // Made once before the attempts, since the certificate names the address and not a port.
    if (hasTls() && !makeCertificate())
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_Port = freePort();
        m_TlsPort = hasTls() ? freePort() : 0;
        // The two probes run one after the other and may be given the same port, which the server
        // could not bind twice. Such a draw uses up an attempt.
        if (m_Port == 0 || (hasTls() && (m_TlsPort == 0 || m_Port == m_TlsPort)))
            continue;
        // Ownership is passed on only after the folders exist. The run folder is left out: what
        // goes there is not handed to the server's user.
        if (!writeConfig() || !giveToServer(m_Dir.path() + QStringLiteral("/htdocs"))
            || !giveToServer(m_Dir.path() + QStringLiteral("/lock"))
            || !giveToServer(m_Dir.path() + QStringLiteral("/upload"))
            || !giveToServer(m_Dir.path() + QStringLiteral("/log"))) {
            m_Error = QStringLiteral("cannot prepare the server's folders");
            return false;
        }
        // The shell ends the server when the test program is gone.
        const QString script
            = QStringLiteral("%1 & a=$!; "
                             "trap 'kill -TERM $a 2>/dev/null; wait $a; exit 0' TERM INT; "
                             "while kill -0 %2 2>/dev/null && kill -0 $a 2>/dev/null; do sleep 0.2; done; "
                             "kill -TERM $a 2>/dev/null; wait $a")
                  .arg(command())
                  .arg(QCoreApplication::applicationPid());
        m_Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The shell runs the server in the background and looks every 0.2 seconds whether both the
        // test program and the server still live. When either is gone, or on TERM, it sends TERM
        // to the server and waits for it, so a crashed test leaves no server behind.
        m_Process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        if (!m_Process.waitForStarted(10000)) {
            m_Error = QStringLiteral("cannot start the server");
            return false;
        }
        // waitForStarted() only told that the shell runs; whether the server is up shows in its
        // port. TLS gets a shorter wait because the plain port has already answered.
        if (waitForPort(m_Port, 15000, m_Process) && (!hasTls() || waitForPort(m_TlsPort, 5000, m_Process)))
            return true;
        // The same QProcess is used for the next attempt and cannot be started while it still
        // runs.
        stop();
    }
    m_Error = QStringLiteral("the %1 server did not start: ").arg(name()) + errorLog();
    return false;
}

// Does nothing when no server runs, so it may be called twice. terminate() sends the TERM that the
// shell's trap passes on to the server; kill() cannot be trapped and comes only after 15 seconds
// without an end.
void CDavServer::stop()
{
    if (m_Process.state() == QProcess::NotRunning)
        return;
    m_Process.terminate();
    if (!m_Process.waitForFinished(15000)) {
        m_Process.kill();
        m_Process.waitForFinished(5000);
    }
}

// For files a test puts into the tree directly: under root they would belong to root, and the
// server could not change them. Works on whole folders, and changes nothing when not root.
bool CDavServer::handOver(const QString &path) const
{
    return giveToServer(path);
}

void CDavServer::clean()
{
    // Locks a test left behind go with the files (mod_dav keeps them in its own database,
    // which it opens for each request).
    if (m_Kind == eApache) {
        QDir lock(m_Dir.path() + QStringLiteral("/lock"));
        for (const QString &name : lock.entryList({QStringLiteral("DavLock*")}, QDir::Files))
            lock.remove(name);
    }
    for (const QString &location : locations()) {
        QDir dir(folder(location));
        for (const QFileInfo &info :
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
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
    // Names are compared without regard to case, as HTTP requires, and the first match wins. A
    // missing header and one with an empty value both give an empty array.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

// State of one client connection, created by onNewConnection() and deleted only by the proxy's
// destructor, so the signal handlers may keep the bare pointer. The sockets delete themselves when
// they disconnect; the guarded pointers then turn null, and each later use has to test for that.
struct CFaultProxy::CConnection
{
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    // Everything received from the client so far. It is parsed again from the start at each
    // arrival until the request is whole.
    QByteArray in;
    QByteArray out;
    CRecordedRequest request;
    QByteArray rawHead;
    // Set once the request is whole. Later bytes on the same connection are ignored, as each
    // connection serves a single request.
    bool complete = false;
    int rule = -1;
    // eLockCreates made the resource before the LOCK went on.
    bool created = false;
};

namespace {

// One request of its own to the upstream server, answered before the proxy goes on: the
// method on the path of `like`, with its credentials and an empty body; the status.
int proxyUpstreamStatus(quint16 port, const QByteArray &method, const CRecordedRequest &like)
{
    // The credentials are copied because the location may ask for a login, and a 401 would hide
    // whether the resource exists. The call goes to the upstream port directly, so it is neither
    // recorded nor matched against rules. It blocks until the server answers.
    QList<QPair<QByteArray, QByteArray>> headers;
    const QByteArray authorization = like.header("Authorization");
    if (!authorization.isEmpty())
        headers << qMakePair(QByteArray("Authorization"), authorization);
    return WebDavTest::rawRequest(port, method, like.path, headers, QByteArray());
}

// Splits at the first empty line, which belongs to neither part. False means that the head is not
// complete yet, and the outputs are then untouched.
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
    // Runs backwards so that removing an entry does not shift those still to be looked at. All
    // headers of that name go, not just the first.
    for (int i = headers.size() - 1; i >= 0; --i) {
        if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0)
            headers.removeAt(i);
    }
}

QByteArray proxyReasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 207:
        return "Multi-Status";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 401:
        return "Unauthorized";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 423:
        return "Locked";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    default:
        return "Status";
    }
}

} // namespace

// Sends one request and returns the status, or 0 when there was no connection or no readable
// status line. "Connection: close" makes the server end the connection, which marks the end of the
// answer; 5 seconds of silence end the wait as well, and what came so far is used.
int WebDavTest::rawRequest(quint16 port, const QByteArray &method, const QByteArray &path,
    const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body, QByteArray *answer)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return 0;
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nConnection: close\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    // A PUT states its length even when it is empty, so the server knows that no body follows.
    if (!body.isEmpty() || method == "PUT")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    QByteArray received;
    while (socket.state() == QAbstractSocket::ConnectedState) {
        if (!socket.waitForReadyRead(5000))
            break;
        received += socket.readAll();
    }
    received += socket.readAll();
    if (answer)
        *answer = received;
    // From "HTTP/1.1 207 Multi-Status" the second word, 207, is taken. value() gives an empty word
    // when nothing came, which turns into 0.
    const QList<QByteArray> first = received.left(received.indexOf('\r')).split(' ');
    return first.value(1).toInt();
}

// Takes an exclusive write lock on the path alone (depth 0) and returns its token without the
// angle brackets, or an empty array on failure. No credentials are sent, so the path must lie in a
// location without a login.
QByteArray WebDavTest::lockAsAnother(quint16 port, const QByteArray &path, int seconds)
{
    const QByteArray body
        = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope>"
          "<D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype><D:owner><D:href>"
          "another-writer</D:href></D:owner></D:lockinfo>";
    QByteArray answer;
    const int status = rawRequest(port, "LOCK", path,
        {qMakePair(QByteArray("Timeout"), "Second-" + QByteArray::number(seconds)),
            qMakePair(QByteArray("Depth"), QByteArray("0")),
            qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""))},
        body, &answer);
    // 200 means an existing resource was locked, 201 that the LOCK also created it.
    if (status != 200 && status != 201)
        return QByteArray();
    const int at = answer.indexOf("Lock-Token: <");
    if (at < 0)
        return QByteArray();
    const int start = at + int(qstrlen("Lock-Token: <"));
    return answer.mid(start, answer.indexOf('>', start) - start);
}

// Asks for the lockdiscovery property of the path itself. The server lists an activelock element
// there for each lock and leaves the property empty otherwise, so finding the word is enough. A
// failed request also gives false.
bool WebDavTest::isLocked(quint16 port, const QByteArray &path)
{
    QByteArray answer;
    const int status = rawRequest(port, "PROPFIND", path,
        {qMakePair(QByteArray("Depth"), QByteArray("0")),
            qMakePair(QByteArray("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""))},
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:lockdiscovery/>"
        "</D:prop></D:propfind>",
        &answer);
    return status == 207 && answer.contains("activelock");
}

// Content-Length is added here from the body, so callers must not pass one. "Connection: close"
// matches answer(), which ends the connection after the reply.
QByteArray WebDavTest::rawReply(
    int status, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QList<QPair<QByteArray, QByteArray>> all = headers;
    all << qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size()));
    all << qMakePair(QByteArray("Connection"), QByteArray("close"));
    return proxyJoin("HTTP/1.1 " + QByteArray::number(status) + ' ' + proxyReasonFor(status), all) + body;
}

// The folder is created on disk behind the server's back, so it has to be handed over before the
// server can write into it. An existing folder is no failure.
bool WebDavTest::openSpace(const CDavServer &server, QString &folder)
{
    folder = server.folder(QStringLiteral("open")) + QStringLiteral("/sp");
    return QDir().mkpath(folder) && server.handOver(folder);
}

// Relies on the slash that url() puts at the end: location path /open/ and "a/b.txt" give
// /open/sp/a/b.txt. Port and credentials of the location are kept.
QString WebDavTest::spaceDavUrl(const QUrl &location, const QString &relative)
{
    QUrl url = location;
    url.setScheme(QStringLiteral("dav"));
    url.setPath(url.path() + QStringLiteral("sp/") + relative);
    return url.toString();
}

// The order matters: the home folder is redirected before anything else starts, and the proxy
// needs the port that the server only has once it runs. On failure the objects made so far stay
// with the caller.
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

// Lists what lies on disk, relative to the folder and with a slash after folder names, for example
// "a/" and "a/b.txt". mod_dav's own .DAV entries are left out, and sorting makes the result
// comparable, as the iterator promises no order.
QStringList WebDavTest::tree(const QString &folder)
{
    QStringList entries;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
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

// Aborting a socket can emit disconnected at once, and the upstream handler still reads the
// connection then. The delete therefore comes after both aborts.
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

bool CFaultProxy::listen(const QHostAddress &address)
{
    return m_Server.listen(address, 0);
}

// Known only after listen(), which asks for port 0 and lets the system choose; before that it is
// 0.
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

// The returned index names the rule from then on. Order counts, since handle() takes the first
// rule that fires.
int CFaultProxy::addRule(const CFaultRule &rule)
{
    m_Rules << rule;
    return m_Rules.size() - 1;
}

// A request passed on under a rule looks it up by index again when the reply arrives, so call this
// only when no such request is on its way. Recorded requests are kept.
void CFaultProxy::clearRules()
{
    m_Rules.clear();
}

// Counts what clients sent, including requests the proxy answered, dropped or stalled, because
// they are recorded before any rule is applied. The method must match exactly; an empty path part
// matches every path.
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
    // One signal may stand for several waiting connections, so all of them are taken.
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
    // Splitting at the line feed leaves a carriage return on each line, which trimming removes.
    for (const QByteArray &l : lines)
        trimmed << l.trimmed();
    CRecordedRequest request;
    const QList<QByteArray> first = trimmed.value(0).split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    request.headers = proxyHeaders(trimmed);
    const qint64 length = request.header("Content-Length").toLongLong();
    // With a Content-Length of 10 and 4 bytes here, the method returns and the next arrival tries
    // again. A request without that header counts as 0 and is complete with its head.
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
        // Each request that fits the method and path is counted, whether or not the rule fires.
        // With nth 2 the first one falls through to the later rules and the second fires; nth 0
        // fires each time. Rules after the one that fires do not see the request, so their counts
        // stay.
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
    // emptyBody wins over the rule's own text in `to`; with neither, a small HTML page naming the
    // status is sent.
    case CFaultRule::eStatus:
        answer(c,
            WebDavTest::rawReply(r.status, r.headers,
                r.emptyBody ? QByteArray()
                            : (r.to.isEmpty()
                                    ? QByteArray("<html>injected ") + QByteArray::number(r.status) + "</html>"
                                    : r.to)));
        return;
    // Neither answered nor closed: the client is left to its own timeout.
    case CFaultRule::eStall:
        return;
    case CFaultRule::eCloseUnforwarded:
        c->client->abort();
        return;
    case CFaultRule::eRedirect:
        // The rule's location is put in front of the unchanged request path, so it should hold
        // scheme and host without a final slash.
        answer(c,
            WebDavTest::rawReply(
                r.status, {qMakePair(QByteArray("Location"), r.location + c->request.path)}, QByteArray()));
        return;
    case CFaultRule::eHugeBody:
        answer(c,
            WebDavTest::rawReply(r.status, {qMakePair(QByteArray("Content-Type"), QByteArray("text/xml"))},
                QByteArray(int(r.size), 'x')));
        return;
    case CFaultRule::eEntityBody: {
        QByteArray body = "<?xml version=\"1.0\"?>\n<!DOCTYPE m [\n<!ENTITY a \"aaaaaaaaaa\">\n";
        QByteArray previous = "a";
        // Each entity refers ten times to the one before. The first has 10 characters, e0 then
        // stands for 100 and e7 for 1,000,000,000, while the document itself stays under a few
        // kilobytes.
        for (int i = 0; i < 8; ++i) {
            const QByteArray name = "e" + QByteArray::number(i);
            body += "<!ENTITY " + name + " \"" + QByteArray("&" + previous + ";").repeated(10) + "\">\n";
            previous = name;
        }
        body += "]>\n<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>&" + previous
            + ";</D:href></D:response></D:multistatus>";
        answer(c,
            WebDavTest::rawReply(207, {qMakePair(QByteArray("Content-Type"), QByteArray("text/xml"))}, body));
        return;
    }
    case CFaultRule::eLockCreates:
        // Nothing is created unless the LOCK names a missing resource: HEAD must say 404 first.
        // Only a PUT answered 201 sets the mark that forward() later uses to turn the LOCK's 200
        // into 201.
        if (c->request.method == "LOCK" && proxyUpstreamStatus(m_Upstream, "HEAD", c->request) == 404)
            c->created = proxyUpstreamStatus(m_Upstream, "PUT", c->request) == 201;
        forward(c, matched);
        return;
    case CFaultRule::eHold: {
        // Only the first `size` matching requests are held together.
        if (r.fired > r.size) {
            forward(c, -1);
            return;
        }
        // With size 2 the first request waits here, the second completes the group and both go on
        // together, and a third passes straight through. If fewer than `size` requests come, those
        // held are never answered.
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

// Sends the request upstream with the rule's changes and alters the reply on its way back. An
// index of -1 stands for no rule.
void CFaultProxy::forward(CConnection *c, int ruleIndex)
{
    // eHold serves as the neutral value: no branch below treats it, so such a request passes
    // without a rule's changes.
    const CFaultRule::EAction action = ruleIndex >= 0 ? m_Rules.at(ruleIndex).action : CFaultRule::eHold;
    QList<QPair<QByteArray, QByteArray>> headers = c->request.headers;
    proxyRemove(headers, "Connection");
    proxyRemove(headers, "Keep-Alive");
    // Makes the upstream server close after its reply. That close is the only sign the proxy uses
    // for the end of the reply, so a connection kept alive would delay the answer.
    headers << qMakePair(QByteArray("Connection"), QByteArray("close"));
    // Without the Range header the server sends the whole resource, so the client meets a server
    // that ignores ranges.
    if (action == CFaultRule::eIgnoreRange || action == CFaultRule::eChunkedBody)
        proxyRemove(headers, "Range");
    // The header to be added is removed first too, so the new value replaces an old one instead of
    // standing beside it.
    if (action == CFaultRule::eDropRequestHeader || action == CFaultRule::eAddRequestHeader)
        proxyRemove(headers, m_Rules.at(ruleIndex).from);
    if (action == CFaultRule::eAddRequestHeader)
        headers << qMakePair(m_Rules.at(ruleIndex).from, m_Rules.at(ruleIndex).to);
    const QByteArray request
        = proxyJoin(c->request.method + ' ' + c->request.path + " HTTP/1.1", headers) + c->request.body;
    auto *upstream = new QTcpSocket(this);
    c->upstream = upstream;
    connect(upstream, &QTcpSocket::readyRead, this, [c, upstream]() { c->out += upstream->readAll(); });
    // Runs when the reply is complete. The rule is read through its index here, and the last bytes
    // are fetched first because they may arrive together with the close.
    connect(upstream, &QTcpSocket::disconnected, this, [this, c, upstream, ruleIndex, action]() {
        c->out += upstream->readAll();
        upstream->deleteLater();
        if (!c->client)
            return;
        QByteArray head;
        QByteArray body;
        // The upstream closed before a full head came, so there is no status to pass on and the
        // client sees a broken connection.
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
        // The server has carried out the request by now; only the client never learns of it. That
        // is the difference from eCloseUnforwarded.
        case CFaultRule::eDropReply:
            c->client->abort();
            return;
        case CFaultRule::eCloseMidBody: {
            // The head still promises the full length: of a body of 10 bytes 5 are sent. The bytes
            // have to be written out first, as abort() throws away what is still buffered.
            c->client->write(proxyJoin(lines.value(0), replyHeaders) + body.left(body.size() / 2));
            c->client->flush();
            c->client->waitForBytesWritten(1000);
            c->client->abort();
            return;
        }
        case CFaultRule::eForwardAs: {
            // Only the status line changes; headers and body stay those of the real reply.
            const int status = m_Rules.at(ruleIndex).status;
            lines[0] = "HTTP/1.1 " + QByteArray::number(status) + ' ' + proxyReasonFor(status);
            break;
        }
        case CFaultRule::eLockCreates:
            if (c->created && lines.value(0).contains(" 200 "))
                lines[0] = "HTTP/1.1 201 Created";
            break;
        case CFaultRule::eStripSizeHeaders:
            // With no length given, the client can tell the end of the body only by the close of
            // the connection.
            proxyRemove(replyHeaders, "Content-Length");
            proxyRemove(replyHeaders, "Content-Range");
            break;
        case CFaultRule::eChunkedBody: {
            proxyRemove(replyHeaders, "Content-Length");
            proxyRemove(replyHeaders, "Content-Range");
            proxyRemove(replyHeaders, "Transfer-Encoding");
            replyHeaders << qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked"));
            // The rule's size adds that many filler bytes behind the real body. A total of 5000
            // bytes becomes chunks of 4096 and 904, announced in hex as 1000 and 388, and then the
            // closing chunk of length 0.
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
            // The replacement may change the size, so the length is stated anew; with the old one
            // the client would cut the body or wait for more.
            proxyRemove(replyHeaders, "Content-Length");
            replyHeaders << qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size()));
            break;
        }
        default:
            break;
        }
        answer(c, proxyJoin(lines.value(0), replyHeaders) + body);
    });
    // The request is written once the connection stands. It is captured by value because this runs
    // after forward() has returned.
    connect(upstream, &QTcpSocket::connected, this, [upstream, request]() { upstream->write(request); });
    upstream->connectToHost(QHostAddress::LocalHost, m_Upstream);
}

// The client may have gone while the upstream worked, and the reply is then dropped.
// disconnectFromHost() closes only after the buffered reply is written, unlike abort().
void CFaultProxy::answer(CConnection *c, const QByteArray &reply)
{
    if (!c->client)
        return;
    c->client->write(reply);
    c->client->disconnectFromHost();
}
