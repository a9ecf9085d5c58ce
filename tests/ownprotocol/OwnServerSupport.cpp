/*
 * Runs a small HTTP/1.1 server on the loopback address, plain or over TLS, together with the
 * client-side aids that drive a CHttp against it. Bytes arrive in onReadyRead, which cuts complete
 * requests out of a per-connection buffer and records them; handle then applies scripted replies,
 * faults and redirects by request index, and serve acts on the files below m_Root. Writes with a
 * session form a chain: LOGIN hands out a session and a next code, and an accepted write spends
 * that code and gets the following one. COutcomeRecorder turns a protocol's signals into a list
 * that a test can wait on. Since the server works from socket signals, it answers only while an
 * event loop runs in its thread.
 */
#include "OwnServerSupport.h"
#include "OwnServerLogSupport.h"
#include "ReaderWriter/HostServerCom/CKeyCode.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "TestSupport.h"
#include "misc/CPrototypeFactory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSettings>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

// A larger announced length is answered with 411 before the body is awaited. The limit, 536870912
// bytes, also keeps the length within int, to which onReadyRead casts it.
const qint64 cMaxRequestBody = 512LL * 1024 * 1024;
// A recorded request keeps at most this many leading bytes of its body; its bodyLength and bodyMD5
// still cover the whole body.
const int cRecordedBody = 64 * 1024;

// Besides the status line, the text serves as the body of the 401, 403 and 503 faults in handle. A
// status without a case, such as 405 or 429, is sent as "Status".
QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Tells whether a name can stand as one path component. Accepted names are put straight into file
// paths, so the two dot names, slashes and NUL are refused here for request paths, new spaces and
// renamed pages alike.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// On unreadable text the value becomes 0 and the result is false, so a caller that ignores the
// result, as serveDownload does, goes on with 0.
bool parseNumber(const QByteArray &text, quint64 &value)
{
    bool ok = false;
    value = text.trimmed().toULongLong(&ok);
    return ok;
}

} // namespace

// ---- Helpers ---------------------------------------------------------------------------

QByteArray OwnServer::expectedKeyCode(const QByteArray &nextCode, const QByteArray &passwordHex)
{
    // XORs each password byte with the next-code byte at the same place, then takes the MD5 as
    // upper-case hex. Code bytes beyond the password's length play no part. An empty password or a
    // code shorter than the password gives an empty result, which checkKeyCode treats as a
    // refusal.
    const QByteArray password = QByteArray::fromHex(passwordHex);
    if (password.isEmpty() || nextCode.size() < password.size())
        return QByteArray();
    QByteArray mixed;
    for (int i = 0; i < password.size(); ++i) {
        const uchar x = uchar(nextCode[i]) ^ uchar(password[i]);
        // A zero byte is replaced by 1: code 0x41 with password 0x41 would give 0 and becomes 1,
        // while 0x43 with 0x41 gives 2 and stays.
        mixed.append(char(x == 0 ? 1 : x));
    }
    return QCryptographicHash::hash(mixed, QCryptographicHash::Md5).toHex().toUpper();
}

QByteArray OwnServer::errorDocument(
    uint status, int errorCode, quint64 restoreId, quint64 lastLog, quint64 logOffset)
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><korvalintepa><status>"
        + QByteArray::number(status) + "</status><errorcode>" + QByteArray::number(errorCode)
        + "</errorcode>";
    // Bit 512 of the status announces the three restore fields; with status 0 the document ends
    // after the error code. checkRestoreId is the caller here that sets the bit.
    if (status & 512) {
        doc += "<restoreid>" + QByteArray::number(restoreId) + "</restoreid><lastlog>"
            + QByteArray::number(lastLog) + "</lastlog><logoffset>" + QByteArray::number(logOffset)
            + "</logoffset>";
    }
    return doc + "</korvalintepa>";
}

// Joins status line, headers and body into the bytes to send. Content-Length is added only when
// the given headers hold none in any letter case, so a caller may announce a length that differs
// from the body.
QByteArray OwnServer::rawReply(
    int status, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    bool hasLength = false;
    for (const auto &header : headers) {
        raw += header.first + ": " + header.second + "\r\n";
        hasLength = hasLength || header.first.toLower() == "content-length";
    }
    if (!hasLength)
        raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return raw + "\r\n" + body;
}

QByteArray OwnServer::signInPage()
{
    return "<!DOCTYPE html><html><head><title>Welcome to the hotel network</title></head><body>"
           "<form action=\"/login\">Room number <input name=\"room\"/></form></body></html>";
}

QString COwnServer::SRequest::queryItem(const QString &key) const
{
    // A target without a query and a query without the key both give an empty string, so callers
    // test isEmpty() and cannot tell a missing item from an empty one.
    const int question = target.indexOf('?');
    if (question < 0)
        return QString();
    return QUrlQuery(QString::fromUtf8(target.mid(question + 1))).queryItemValue(key, QUrl::FullyDecoded);
}

// ---- Set-up ------------------------------------------------------------------------------

COwnServer::COwnServer(QObject *parent)
    : QObject(parent)
    , m_Server(this)
{
    connect(&m_Server, &QTcpServer::newConnection, this, &COwnServer::onNewConnection);
}

COwnServer::~COwnServer()
{
    // keys() gives a separate list, which the loop needs: abort() emits disconnected() at once,
    // and its handler removes the socket from m_Connections.
    for (QTcpSocket *socket : m_Connections.keys())
        socket->abort();
}

// Without a certificate the base class makes a plain socket. With one, the descriptor goes into a
// QSslSocket that starts the handshake as the server side; queued by addPendingConnection, it
// reaches onNewConnection like a plain socket, and reading from it yields decrypted bytes.
void COwnTcpServer::incomingConnection(qintptr descriptor)
{
    if (m_Certificate.isEmpty()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(QSslCertificate(m_Certificate));
    socket->setPrivateKey(QSslKey(m_Key, QSsl::Rsa));
    socket->startServerEncryption();
    addPendingConnection(socket);
}

// The certificate must be in place before listening starts, because incomingConnection chooses TLS
// by its being non-empty. m_Tls only decides the scheme that baseUrl gives.
bool COwnServer::startTls(const QByteArray &certificatePem, const QByteArray &keyPem)
{
    m_Server.m_Certificate = certificatePem;
    m_Server.m_Key = keyPem;
    m_Tls = true;
    return start();
}

// Port 0 lets the system pick a free port, so servers can run side by side; URLs have to be asked
// for after the start. False when the root folder is not usable or listening fails.
bool COwnServer::start()
{
    return m_Root.isValid() && m_Server.listen(QHostAddress::LocalHost, 0);
}

// Adding a name again replaces its entry, which resets the restore state, but leaves files already
// in the folder. The restore id given here goes into URLs; it is not enforced until
// setRestoreState is called.
void COwnServer::addSpace(const QString &name, const QByteArray &passwordHex, qint64 restoreId)
{
    SSpace space;
    space.passwordHex = passwordHex;
    space.restoreId = restoreId;
    m_Spaces.insert(name, space);
    QDir().mkpath(m_Root.filePath(QStringLiteral("spaces/") + name));
}

void COwnServer::setRestoreState(const QString &space, qint64 restoreId, quint64 lastLog, quint64 logOffset)
{
    // An unknown name gets a new entry here, without password or folder, so the space should be
    // added first.
    SSpace &entry = m_Spaces[space];
    entry.restoreId = restoreId;
    entry.lastLog = lastLog;
    entry.logOffset = logOffset;
    // From here on checkRestoreId answers 409 to a request that names another restore id.
    entry.restoreRefusal = true;
}

QString COwnServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_Tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port());
}

// Builds a depot URL with the hex password as user info. For space "s", path "a/b" and restore id
// 7 it ends in "/s/a/b?K1RID=7"; with scheme "http", or without a positive restore id, the query
// is left off. An unknown space gives an empty password.
QString COwnServer::url(const QString &scheme, const QString &space, const QString &path) const
{
    const SSpace entry = m_Spaces.value(space);
    QString text = QStringLiteral("%1://user:%2@127.0.0.1:%3/%4")
                       .arg(scheme, QString::fromLatin1(entry.passwordHex))
                       .arg(port())
                       .arg(space);
    if (!path.isEmpty())
        text += QLatin1Char('/') + path;
    if (entry.restoreId > 0 && scheme != QLatin1String("http"))
        text += QStringLiteral("?K1RID=%1").arg(entry.restoreId);
    return text;
}

// With an empty path this is the space's own folder, which spaceExists and a DELETE of the whole
// space rely on.
QString COwnServer::filePath(const QString &space, const QString &path) const
{
    return m_Root.filePath(
        QStringLiteral("spaces/") + space + (path.isEmpty() ? QString() : QLatin1Char('/') + path));
}

// Staged uploads lie in a tree beside "spaces", so an unfinished one shows up neither in downloads
// nor in fileContent.
QString COwnServer::stagingPath(const QString &space, const QString &path) const
{
    return m_Root.filePath(QStringLiteral("staging/") + space + QLatin1Char('/') + path);
}

// A null result means that the file could not be opened; an existing empty file gives an empty but
// non-null array, so a test can tell the two apart with isNull().
QByteArray COwnServer::fileContent(const QString &space, const QString &path) const
{
    QFile file(filePath(space, path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray data = file.readAll();
    if (data.isNull())
        data = QByteArray("");
    return data;
}

// Writes straight into the space's folder, past sessions and staging, and creates missing parent
// folders. A short write counts as failure.
bool COwnServer::putFile(const QString &space, const QString &path, const QByteArray &data)
{
    const QString target = filePath(space, path);
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

bool COwnServer::fileExists(const QString &space, const QString &path) const
{
    return QFileInfo(filePath(space, path)).isFile();
}

bool COwnServer::spaceExists(const QString &space) const
{
    return QFileInfo(filePath(space, QString())).isDir();
}

// The index is the request's place in m_Requests, counted over the connections together, so the
// fault has to be set before that request arrives. A second fault for the same index replaces the
// first.
void COwnServer::addFault(int requestIndex, EFault fault)
{
    m_Faults.insert(requestIndex, fault);
}

// While the outage lasts, its fault applies to any request without a scripted reply and takes the
// place of faults set for single indexes.
void COwnServer::beginOutage(EFault fault)
{
    m_Outage = true;
    m_OutageFault = fault;
}

// Stalled connections are aborted rather than resumed: their requests have already been taken out
// of the buffer and will not be answered. This covers stalls from single faults as well.
void COwnServer::endOutage()
{
    m_Outage = false;
    // abort() emits disconnected(), which takes the socket out of the set.
    const QList<QTcpSocket *> stalled = m_Stalled.values();
    for (QTcpSocket *socket : stalled)
        socket->abort();
    m_Stalled.clear();
}

// Lets the server read this many more bytes, counted from this call over the connections together,
// and then stops reading. Zero or less releases the hold.
void COwnServer::holdAfter(qint64 bytes)
{
    m_Hold = qMax<qint64>(0, bytes);
    m_HoldReceived = 0;
    if (m_Hold > 0)
        return;
    // Released: what the held clients sent meanwhile is read on.
    const QList<QTcpSocket *> sockets = m_Connections.keys();
    for (QTcpSocket *socket : sockets) {
        // Zero lifts the limit that onReadyRead set. The sockets are then read by a direct call,
        // since bytes that have already arrived need not raise another readyRead.
        socket->setReadBufferSize(0);
        if (m_Connections.contains(socket))
            onReadyRead(socket);
    }
}

void COwnServer::addRedirect(int requestIndex, ERedirect kind)
{
    m_Redirects.insert(requestIndex, kind);
}

// The bytes are sent exactly as given, ahead of any fault, outage or redirect, and the connection
// stays open. The reply must therefore frame its own end, for instance with a Content-Length.
void COwnServer::addScriptedReply(int requestIndex, const QByteArray &rawReply)
{
    m_Scripted.insert(requestIndex, rawReply);
}

// Random bytes, used for next codes and also for session names and the passwords of created
// spaces. If m_NextCodeLength is below a space's password length, no key code can match there.
QByteArray COwnServer::newNextCode()
{
    QByteArray code(m_NextCodeLength, '\0');
    for (char &c : code)
        c = char(QRandomGenerator::global()->bounded(256));
    return code;
}

// "/s/a/b" gives space "s" and file "a/b"; "/s" gives an empty file, which stands for the space
// itself. Repeated slashes count as one, and a path without parts or with a part that is no plain
// name is refused.
bool COwnServer::splitPath(const QString &path, QString &space, QString &file)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString &part : parts) {
        if (!isPlainName(part))
            return false;
    }
    space = parts.first();
    file = parts.mid(1).join(QLatin1Char('/'));
    return true;
}

// ---- Connections and parsing ----------------------------------------------------------------

void COwnServer::onNewConnection()
{
    // One newConnection signal may stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket *socket = m_Server.nextPendingConnection()) {
        SConnection connection;
        connection.id = ++m_NextConnection;
        if (!m_CountedProcesses.isEmpty())
            connection.process = TestSupport::processOfLoopbackClient(socket->peerPort(), m_CountedProcesses);
        m_Connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        // This can run inside a call on the same socket, such as abort() in handle, so the socket
        // is deleted later and not here.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_Connections.remove(socket);
            m_Stalled.remove(socket);
            socket->deleteLater();
        });
    }
}

// Adds the new bytes to the connection's buffer and serves each complete request in it, so
// requests sent back to back are answered in order. An incomplete one stays in the buffer and is
// parsed again from its start when more arrives.
void COwnServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_Connections.find(socket);
    if (it == m_Connections.end())
        return;
    qint64 allowed = socket->bytesAvailable();
    if (m_Hold > 0) {
        // With a hold of 1000 and 900 bytes received, 500 waiting bytes are cut to 100; after that
        // nothing more is read until the hold is released.
        allowed = qMin(allowed, qMax<qint64>(0, m_Hold - m_HoldReceived));
        // The client's further bytes stay in the system's buffers: its sending stands still.
        socket->setReadBufferSize(64 * 1024);
    }
    const QByteArray data = socket->read(allowed);
    m_HoldReceived += data.size();
    it->buffer += data;
    while (!m_Stalled.contains(socket)) {
        // Looked up again in each round: handle or a receiver of requestReceived may have closed
        // the connection, which removes the entry and leaves the old iterator invalid.
        it = m_Connections.find(socket);
        if (it == m_Connections.end())
            return;
        QByteArray &buffer = it->buffer;
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        SRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        // Splitting at line feeds leaves a carriage return that trimmed() removes. Names are
        // stored in lower case, a repeated header keeps its last value, and a line without a name
        // before the colon is passed over.
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        quint64 length = 0;
        // Bodies are delimited by Content-Length alone. With a transfer encoding or an unusable
        // length the end of the body is unknown, so no next request could be found and the
        // connection is closed. A request with neither header has no body.
        if (request.hasHeader("transfer-encoding")
            || (request.hasHeader("content-length")
                && (!parseNumber(request.header("content-length"), length)
                    || length > quint64(cMaxRequestBody)))) {
            socket->write(OwnServer::rawReply(411, {{"Connection", "close"}}, QByteArray()));
            socket->disconnectFromHost();
            return;
        }
        // The 4 bytes are the blank line after the headers: with the headers ending at 100 and a
        // length of 50, the buffer must hold 154 bytes.
        if (buffer.size() - end - 4 < qint64(length)) {
            // A client that waits for leave to send its body gets it at once.
            if (!it->continued && request.header("expect").toLower() == "100-continue") {
                // Remembered because the same headers are parsed again with each further piece of
                // the body, and the leave must be given once. It is reset when the request is
                // complete.
                it->continued = true;
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        it->continued = false;
        const QByteArray body = buffer.mid(end + 4, int(length));
        // Taken out before handle runs: buffer and it point into m_Connections, and the entry may
        // be gone afterwards.
        buffer.remove(0, end + 4 + int(length));

        request.index = m_Requests.size();
        request.connection = it->id;
        request.bodyLength = body.size();
        request.bodyMD5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
        request.body = body.left(cRecordedBody);
        QString path = QUrl::fromPercentEncoding(request.target.left(request.target.indexOf('?')));
        // Undoes the "/r" that redirectReply puts before a target, however often: "/r/r/s/a"
        // becomes "/s/a". A redirected repetition thus meets the same file, and a space named "r"
        // cannot be reached.
        while (path.startsWith(QLatin1String("/r/")))
            path = path.mid(2);
        request.path = path;
        // Recorded before it is handled, so stalled, refused and dropped requests count too and
        // the indexes run on without gaps.
        m_Requests.append(request);
        if (!m_CountedProcesses.isEmpty())
            ++m_RequestsOf[it->process];
        handle(socket, request, body);
        // Emitted after handle, so a receiver finds the request's effect on the files already
        // done.
        emit requestReceived(request.index);
    }
}

// ---- Serving ------------------------------------------------------------------------------

void COwnServer::handle(QTcpSocket *socket, SRequest &request, const QByteArray &body)
{
    // The order decides which rule wins: scripted reply, outage, single fault, redirect, then real
    // service. Faults answered above serve leave files and sessions untouched; those below it
    // first do the work and then spoil the reply.
    const int index = request.index;
    if (m_Scripted.contains(index)) {
        socket->write(m_Scripted.value(index));
        return;
    }
    const bool faulty = m_Outage || m_Faults.contains(index);
    const EFault fault = m_Outage ? m_OutageFault : m_Faults.value(index);
    if (faulty && fault == eStall) {
        m_Stalled.insert(socket);
        return;
    }
    if (faulty && (fault == e401 || fault == e403 || fault == e503)) {
        const int status = fault == e401 ? 401 : fault == e403 ? 403 : 503;
        SReply reply;
        reply.status = status;
        reply.body = reasonOf(status);
        write(socket, reply, request);
        return;
    }
    if (faulty && fault == ePage) {
        SReply reply;
        reply.add("Content-Type", "text/html");
        reply.body = OwnServer::signInPage();
        write(socket, reply, request);
        return;
    }
    if (faulty
        && (fault == eText200 || fault == eUntyped200 || fault == e511 || fault == e429
            || fault == e503Wait)) {
        // What the network or a busy server answers in the depot's place; nothing is done.
        SReply reply;
        reply.status = fault == e511 ? 511 : fault == e429 ? 429 : fault == e503Wait ? 503 : 200;
        if (fault != eUntyped200)
            reply.add("Content-Type", "text/plain");
        if (fault == e429 || fault == e503Wait)
            reply.add("Retry-After", "30");
        reply.body = fault == eUntyped200 ? QByteArray("OK") : QByteArray("Please wait a moment.\n");
        write(socket, reply, request);
        return;
    }
    if (m_Redirects.contains(index) || (!m_LoopPath.isEmpty() && request.path == m_LoopPath)) {
        // A request caught by m_LoopPath has no entry of its own, so it falls back to eLoop and is
        // redirected to itself once more.
        write(socket, redirectReply(request, m_Redirects.value(index, eLoop)), request);
        return;
    }
    SReply reply = serve(request, body);
    // The work is done by now, and for a write with a session its code is spent, but the client
    // sees just a broken connection.
    if (faulty && fault == eDropAfterWrite) {
        socket->abort();
        return;
    }
    if (faulty && fault == eBadLength) {
        for (auto &header : reply.headers) {
            if (header.first == "K1Length")
                header.second = "12x";
        }
    }
    // Halves the body, and write() announces the halved length: of 1000 bytes 500 arrive with a
    // Content-Length of 500. As Content-Range is emptied, K1Length is what still tells the file's
    // full size.
    if (faulty && fault == eShortBody) {
        reply.body.truncate(reply.body.size() / 2);
        for (auto &header : reply.headers) {
            if (header.first == "Content-Range")
                header.second.clear();
        }
    }
    if (faulty && fault == eCloseMidBody) {
        QByteArray raw = OwnServer::rawReply(reply.status, reply.headers, reply.body);
        // Here the announced length stays that of the whole body: for 1000 bytes, 501 are cut off
        // and 499 arrive before the close. For an empty body the cut takes the last byte of the
        // headers.
        socket->write(raw.left(raw.size() - reply.body.size() / 2 - 1));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    write(socket, reply, request);
}

void COwnServer::write(QTcpSocket *socket, const SReply &reply, const SRequest &request)
{
    const bool close = reply.close || request.header("connection").toLower() == "close";
    QList<QPair<QByteArray, QByteArray>> headers = reply.headers;
    // Said in the reply, so that the client does not send its next request on this connection.
    if (close)
        headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    socket->write(OwnServer::rawReply(reply.status, headers, reply.body));
    // disconnectFromHost() sends what is still waiting before it closes, unlike abort(), so the
    // reply gets through.
    if (close)
        socket->disconnectFromHost();
}

// Answers 302 with a Location of the wanted kind. The "/r" prefix makes the new URL differ from
// the requested one, and onReadyRead takes it off again.
COwnServer::SReply COwnServer::redirectReply(const SRequest &request, ERedirect kind)
{
    SReply reply;
    reply.status = 302;
    const QByteArray origin = baseUrl().toLatin1();
    QByteArray location;
    switch (kind) {
    case eAbsolute:
        location = origin + "/r" + request.target;
        break;
    case eRelative:
        location = "/r" + request.target;
        break;
    case eInternal:
        location = origin + "/r" + request.target;
        reply.add("InternalRedirect", "T");
        break;
    case eHtmlPage:
        location = origin + "/page.html";
        break;
    case eLoop:
        location = origin + request.target;
        // From the first loop redirect on, handle redirects any later request for this path,
        // whatever its index.
        m_LoopPath = request.path;
        break;
    case eOtherHost:
        location = "http://localhost:" + QByteArray::number(port()) + "/r" + request.target;
        break;
    case eNonWeb:
        location = "ftp://127.0.0.1/page.html";
        break;
    }
    reply.add("Location", location);
    // A redirected write hands out the next code its repetition needs.
    if (request.hasHeader("K1Session")) {
        QString space;
        SReply refusal;
        // The check spends the key code that was sent and renews the next code, so the repetition
        // must be signed with the code from this reply. A wrong key code gets 403 in place of the
        // redirect.
        if (!checkKeyCode(request, space, refusal))
            return refusal;
        reply.add("K1NextCode", m_Sessions.value(request.header("K1Session")).nextCode.toHex());
    }
    return reply;
}

// Checks a write's session and key code and gives the space the session belongs to, which callers
// still compare with the requested one. The 403 is filled in beforehand, so a caller can return it
// on false but must reset the reply on true.
bool COwnServer::checkKeyCode(const SRequest &request, QString &space, SReply &refusal)
{
    refusal = SReply();
    refusal.status = 403;
    refusal.body = "Forbidden";
    // With open writes a request without a session passes, its space taken from the path; one that
    // names a session is still checked.
    if (m_OpenWrites && !request.hasHeader("K1Session")) {
        QString file;
        return splitPath(request.path, space, file);
    }
    const auto it = m_Sessions.find(request.header("K1Session"));
    if (it == m_Sessions.end())
        return false;
    const QByteArray expected
        = OwnServer::expectedKeyCode(it->nextCode, m_Spaces.value(it->space).passwordHex);
    if (expected.isEmpty() || request.header("K1KeyCode") != expected)
        return false;
    space = it->space;
    // Renewed on success only: a key code works once, while a refused attempt leaves the expected
    // code as it was.
    it->nextCode = newNextCode();
    return true;
}

bool COwnServer::checkRestoreId(const SRequest &request, const QString &space, SReply &refusal) const
{
    const SSpace entry = m_Spaces.value(space);
    const QString sent = request.queryItem(QStringLiteral("K1RID"));
    // A request without K1RID passes, and so does any request before setRestoreState. With 7 in
    // force, "7" passes and "6" gets 409 with the current id and log position; text that is no
    // number reads as 0.
    if (!entry.restoreRefusal || sent.isEmpty() || sent.toLongLong() == entry.restoreId)
        return true;
    refusal = SReply();
    refusal.status = 409;
    refusal.body = OwnServer::errorDocument(512, 0, quint64(entry.restoreId), entry.lastLog, entry.logOffset);
    return false;
}

COwnServer::SReply COwnServer::serve(const SRequest &request, const QByteArray &body)
{
    SReply reply;
    if (request.path == QLatin1String("/page.html")) {
        reply.add("Content-Type", "text/html");
        reply.body = "<html><head><title>Moved</title></head><BODY>Please log in.</BODY></html>";
        return reply;
    }
    if (request.path == QLatin1String("/ping")) {
        reply.body = "PONG";
        return reply;
    }
    QString space;
    QString file;
    // The fixed pages above come before this split, so "/ping" and "/page.html" are answered
    // whatever spaces exist.
    if (!splitPath(request.path, space, file)) {
        reply.status = 400;
        reply.body = "Bad path";
        return reply;
    }
    // "create" and "post" are taken here before the lookup of spaces, and neither needs a session.
    // A name with a slash, or one already in use, gets 409.
    if (request.method == "POST" && space == QLatin1String("create")) {
        if (!isPlainName(file) || m_Spaces.contains(file)) {
            reply.status = 409;
            reply.body = OwnServer::errorDocument(0, -1);
            return reply;
        }
        const QByteArray password = newNextCode().toHex();
        addSpace(file, password);
        reply.add("Content-Type", "text/xml");
        reply.body = "<?xml version=\"1.0\"?><space><name>" + file.toUtf8() + "</name><password>" + password
            + "</password></space>";
        return reply;
    }
    if (request.method == "POST" && space == QLatin1String("post")) {
        reply.body = "ECHO:" + body;
        return reply;
    }
    if (!m_Spaces.contains(space)) {
        reply.status = 404;
        reply.body = "No such space";
        return reply;
    }
    SReply refusal;
    // Comes before the methods are told apart, so downloads and LOGIN are refused for a stale
    // restore id as well, and a refused write does not spend its key code.
    if (!checkRestoreId(request, space, refusal))
        return refusal;
    if (request.method == "GET")
        return serveDownload(request, space, file);
    if (request.method == "PUT")
        return serveUpload(request, body, space, file);
    if (request.method == "POST")
        return servePost(request, body, space, file);
    reply.status = 405;
    return reply;
}

// Serves a file or a part of it, without a session. The part is given by Seek-Pos and
// Maximum-Length headers, else by query items, else by a Range header; the first form found
// counts, and a maximum length of 0 means up to the end.
COwnServer::SReply COwnServer::serveDownload(
    const SRequest &request, const QString &space, const QString &file)
{
    SReply reply;
    QFile source(filePath(space, file));
    if (file.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        reply.status = 404;
        reply.body = "Not Found";
        return reply;
    }
    const quint64 size = quint64(source.size());
    quint64 seek = 0;
    quint64 maxLength = 0;
    bool plain = false;
    if (request.hasHeader("Seek-Pos")) {
        parseNumber(request.header("Seek-Pos"), seek);
        parseNumber(request.header("Maximum-Length"), maxLength);
    } else if (!request.queryItem(QStringLiteral("SeekPos")).isEmpty()) {
        seek = request.queryItem(QStringLiteral("SeekPos")).toULongLong();
        maxLength = request.queryItem(QStringLiteral("MaximumLength")).toULongLong();
    } else if (request.hasHeader("Range")) {
        plain = true;
        // Skips the 6 characters of "bytes=". "100-199" gives seek 100 and length 100; "100-" has
        // no readable last position, so the length stays 0 and the rest of the file is sent.
        const QByteArray range = request.header("Range").mid(6);
        const int dash = range.indexOf('-');
        parseNumber(range.left(dash), seek);
        quint64 last = 0;
        if (dash >= 0 && parseNumber(range.mid(dash + 1), last) && last >= seek)
            maxLength = last - seek + 1;
    }
    // Beyond the end is refused, and so is exactly at the end unless the file is one that answers
    // empty there. An empty file read from 0 passes with an empty body.
    if (seek > size || (seek == size && size > 0 && !OwnServerLog::answersEmptyAtEnd(file))) {
        reply.status = 416;
        reply.add("Content-Range", "bytes */" + QByteArray::number(size));
        reply.body = "Range Not Satisfiable";
        return reply;
    }
    source.seek(qint64(seek));
    const quint64 rest = size - seek;
    const quint64 count = maxLength == 0 ? rest : qMin(rest, maxLength);
    reply.body = source.read(qint64(count));
    // 206 belongs to the plain Range form; a part asked for in the protocol's own way keeps the
    // normal status and is described by K1Length and Content-Range.
    if (plain)
        reply.status = 206;
    reply.add("K1Length", QByteArray::number(size));
    // With no bytes to send, seek + count - 1 has no meaning and from seek 0 would wrap around, so
    // the header is left out.
    if (count > 0) {
        reply.headers.append({"Content-Range",
            "bytes " + QByteArray::number(seek) + '-' + QByteArray::number(seek + count - 1) + '/'
                + QByteArray::number(size)});
    }
    return reply;
}

// Stores a body either as an append to the published file or as a block of a staged copy. A
// K1MD5Check header on a block marks the upload's end: then the whole copy is checked and
// published.
COwnServer::SReply COwnServer::serveUpload(
    const SRequest &request, const QByteArray &body, const QString &space, const QString &file)
{
    SReply reply;
    QString sessionSpace;
    if (!checkKeyCode(request, sessionSpace, reply))
        return reply;
    // Read after checkKeyCode, which has just renewed it, so this is the code for the client's
    // following write.
    const QByteArray nextCode = m_Sessions.value(request.header("K1Session")).nextCode.toHex();
    if (sessionSpace != space || file.isEmpty()) {
        reply.status = 403;
        reply.body = "Forbidden";
        return reply;
    }
    const QByteArray seekText = request.header("Seek-Pos");
    const QByteArray md5 = request.header("K1MD5Check").toLower();
    // Clears the 403 that checkKeyCode filled in. From here on replies carry the next code,
    // failures too, so the client can go on in its session.
    reply = SReply();
    reply.add("K1NextCode", nextCode);
    if (seekText == "EOF") {
        // An append: checked by its own bytes, never de-duplicated.
        if (!md5.isEmpty() && QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() != md5) {
            reply.status = 417;
            reply.body = OwnServer::errorDocument(0, -3);
            return reply;
        }
        const QString target = filePath(space, file);
        QDir().mkpath(QFileInfo(target).path());
        QFile out(target);
        if (!out.open(QIODevice::Append) || out.write(body) != body.size()) {
            reply.status = 503;
            return reply;
        }
        reply.body = "OK";
        return reply;
    }
    // Blocks go to a staging copy; only a copy whose MD5 matches is published.
    const QString staging = stagingPath(space, file);
    QDir().mkpath(QFileInfo(staging).path());
    quint64 seek = 0;
    if (!seekText.isEmpty() && !parseNumber(seekText, seek)) {
        reply.status = 400;
        return reply;
    }
    QFile out(staging);
    const quint64 staged = QFileInfo(staging).exists() ? quint64(QFileInfo(staging).size()) : 0;
    // A block may continue or overwrite the staged copy but not leave a gap: with 300 bytes
    // staged, seek 300 is taken and 301 is refused.
    if (seek > staged) {
        reply.status = 416;
        reply.body = "Range Not Satisfiable";
        return reply;
    }
    // Shortening to the seek position drops what lay behind it: 300 staged bytes, seek 200 and a
    // block of 50 leave 250. Sending a block again is therefore harmless, and seek 0 starts
    // afresh.
    if (!out.open(QIODevice::ReadWrite) || !out.resize(qint64(seek)) || !out.seek(qint64(seek))
        || out.write(body) != body.size()) {
        reply.status = 503;
        return reply;
    }
    if (!md5.isEmpty()) {
        out.seek(0);
        const QByteArray whole = out.readAll();
        // Closed before the copy is removed or renamed, which Windows refuses for an open file.
        out.close();
        if (QCryptographicHash::hash(whole, QCryptographicHash::Md5).toHex() != md5) {
            // The staged copy is gone after a mismatch, so the client has to send the file again
            // from 0.
            QFile::remove(staging);
            reply.status = 417;
            reply.body = OwnServer::errorDocument(0, -3);
            return reply;
        }
        const QString target = filePath(space, file);
        QDir().mkpath(QFileInfo(target).path());
        // QFile::rename does not overwrite, so an earlier version has to go first.
        QFile::remove(target);
        QFile::rename(staging, target);
    }
    reply.body = "OK";
    return reply;
}

// Handles the commands that come as a POST body. LOGIN needs no key code and opens a further
// session without ending earlier ones; the others spend a key code and must stay in the session's
// own space.
COwnServer::SReply COwnServer::servePost(
    const SRequest &request, const QByteArray &body, const QString &space, const QString &file)
{
    SReply reply;
    if (body == "LOGIN") {
        const QByteArray session = "S" + newNextCode().toHex();
        SSession entry;
        entry.space = space;
        entry.nextCode = newNextCode();
        m_Sessions.insert(session, entry);
        ++m_LoginCount;
        reply.add("K1Session", session);
        reply.add("K1NextCode", entry.nextCode.toHex());
        reply.body = "OK";
        return reply;
    }
    QString sessionSpace;
    if (!checkKeyCode(request, sessionSpace, reply))
        return reply;
    const QByteArray nextCode = m_Sessions.value(request.header("K1Session")).nextCode.toHex();
    if (sessionSpace != space) {
        reply.status = 403;
        reply.body = "Forbidden";
        return reply;
    }
    reply = SReply();
    reply.add("K1NextCode", nextCode);
    const QString target = filePath(space, file);
    if (body == "REMOVE") {
        if (file.isEmpty() || !QFile::remove(target)) {
            reply.status = 404;
            reply.body = "Not Found";
            return reply;
        }
        reply.body = "REMOVED";
        return reply;
    }
    // Removes a folder with all it holds. An empty path means the space itself, which is then
    // forgotten too, so later requests for it get 404.
    if (body == "DELETE") {
        QDir dir(target);
        if (!dir.exists() || !dir.removeRecursively()) {
            reply.status = 404;
            reply.body = "Not Found";
            return reply;
        }
        if (file.isEmpty())
            m_Spaces.remove(space);
        reply.body = "DELETED";
        return reply;
    }
    // The body is "RENAME", CR LF and the new name, as in "RENAME\r\n3.log"; mid(8) skips the
    // first 8 bytes. Being a plain name, the new one stays in the same folder.
    if (body.startsWith("RENAME\r\n")) {
        const QString name = QString::fromUtf8(body.mid(8));
        if (!isPlainName(name) || !name.endsWith(QLatin1String(".log"))) {
            reply.status = 400;
            reply.body = "Bad name";
            return reply;
        }
        const QString destination = QFileInfo(target).dir().filePath(name);
        if (!QFileInfo(target).isFile()) {
            reply.status = 404;
            reply.body = "Not Found";
            return reply;
        }
        // An existing page is kept and the request gets 409, so when two clients close under the
        // same number, the second one learns of it.
        if (QFileInfo::exists(destination)) {
            reply.status = 409;
            reply.body = "Exists";
            return reply;
        }
        QFile::rename(target, destination);
        reply.body = "RENAMED";
        return reply;
    }
    reply.status = 400;
    reply.body = "Unknown request";
    return reply;
}

// ---- Outcome recorder ----------------------------------------------------------------------

COutcomeRecorder::COutcomeRecorder(AProtocol *protocol)
{
    // Each connected signal except doShowInBrowser adds one outcome. Handlers with extra values
    // call add() first and then fill the entry through last().
    connect(protocol, &AProtocol::doDownloadComplete, this,
        [this](ITransferData *d) { addData(QStringLiteral("doDownloadComplete"), d); });
    connect(protocol, &AProtocol::doLoginSuccessful, this,
        [this](ITransferData *d) { addData(QStringLiteral("doLoginSuccessful"), d); });
    connect(protocol, &AProtocol::doUploadComplete, this,
        [this](ITransferData *d) { addData(QStringLiteral("doUploadComplete"), d); });
    connect(protocol, &AProtocol::doCreateSpaceComplete, this,
        [this](ITransferData *d) { addData(QStringLiteral("doCreateSpaceComplete"), d); });
    connect(protocol, &AProtocol::doInternalError, this,
        [this](AProtocol::TInternalErrorType e) { add(QStringLiteral("doInternalError"), int(e)); });
    connect(protocol, &AProtocol::doTimeOut, this, [this]() { add(QStringLiteral("doTimeOut")); });
    connect(protocol, &AProtocol::doPingSuccessful, this, [this](const QByteArray &body) {
        add(QStringLiteral("doPingSuccessful"));
        m_Outcomes.last().data = body;
    });
    connect(protocol, &AProtocol::doPostSuccessful, this, [this](const QByteArray &body) {
        add(QStringLiteral("doPostSuccessful"));
        m_Outcomes.last().data = body;
    });
    connect(protocol, &AProtocol::doProxyError, this,
        [this](QNetworkReply::NetworkError e) { add(QStringLiteral("doProxyError"), int(e)); });
    connect(protocol, &AProtocol::doProxyAuthenticationFailed, this,
        [this]() { add(QStringLiteral("doProxyAuthenticationFailed")); });
    connect(protocol, &AProtocol::doMoveFinished, this, [this]() { add(QStringLiteral("doMoveFinished")); });
    connect(protocol, &AProtocol::doMoveFailed, this, [this]() { add(QStringLiteral("doMoveFailed")); });
    connect(protocol, &AProtocol::doDeleted, this, [this]() { add(QStringLiteral("doDeleted")); });
    connect(protocol, &AProtocol::doDeleteDirectorySuccessful, this,
        [this]() { add(QStringLiteral("doDeleteDirectorySuccessful")); });
    connect(protocol, &AProtocol::doUploadAllComplete, this,
        [this]() { add(QStringLiteral("doUploadAllComplete")); });
    connect(protocol, &AProtocol::doDirectoryCreated, this,
        [this](bool ok) { add(QStringLiteral("doDirectoryCreated"), int(ok)); });
    connect(protocol, &AProtocol::doDirectoryExists, this,
        [this](bool ok) { add(QStringLiteral("doDirectoryExists"), int(ok)); });
    // The signal's second value is dropped; the outcome tells only whether the file exists.
    connect(protocol, &AProtocol::doFileExists, this,
        [this](bool ok, qint64) { add(QStringLiteral("doFileExists"), int(ok)); });
    connect(protocol, &AProtocol::doCorrectRestoreID, this, [this](quint64 a, quint64 b, quint64 c) {
        add(QStringLiteral("doCorrectRestoreID"));
        m_Outcomes.last().numbers[0] = a;
        m_Outcomes.last().numbers[1] = b;
        m_Outcomes.last().numbers[2] = c;
    });
    // Kept apart from the outcomes, so a browser page does not end a waitFor.
    connect(protocol, &AProtocol::doShowInBrowser, this, [this](const QString &url) { m_Pages.append(url); });
}

void COutcomeRecorder::add(const QString &name, int error)
{
    SOutcome outcome;
    outcome.name = name;
    outcome.error = error;
    m_Outcomes.append(outcome);
    // quit() only lets exec() return after the running handler has finished, so values that the
    // handler fills in after add() are there when waitFor returns.
    if (m_Loop && m_Outcomes.size() >= m_WaitTarget)
        m_Loop->quit();
}

void COutcomeRecorder::addData(const QString &name, ITransferData *data)
{
    add(name);
    // For data of another type, or null, the cast gives null and just the name is recorded.
    if (auto *host = dynamic_cast<CHostServerTransferData *>(data)) {
        m_Outcomes.last().session = host->getSession();
        m_Outcomes.last().keyCode = host->getKeyCode();
        m_Outcomes.last().data = host->getData();
        m_Outcomes.last().length = host->getLength();
    }
    // Comes last, since the values above are read out of the data object.
    IGuardedEmit::deleteEvent(data);
}

QStringList COutcomeRecorder::names() const
{
    QStringList list;
    for (const SOutcome &outcome : m_Outcomes)
        list << outcome.name;
    return list;
}

void COutcomeRecorder::clear()
{
    m_Outcomes.clear();
    m_Pages.clear();
}

// n is the total number of outcomes since the last clear(), not the number of further ones;
// login() therefore passes the count before plus one. The target is set before the loop starts,
// because add() compares with it.
bool COutcomeRecorder::waitFor(int n, int timeoutMs)
{
    m_WaitTarget = n;
    return OwnServer::waitInLoop(m_Loop, timeoutMs, [this, n]() { return m_Outcomes.size() >= n; });
}

bool OwnServer::waitInLoop(QEventLoop *&slot, int timeoutMs, const std::function<bool()> &done)
{
    // Asked first, since a quit() before exec() would be lost and the wait would run to its time
    // limit. While the loop runs, slot lets the signal handlers end it; asking again at the end
    // tells success from time-out.
    if (done())
        return true;
    // An event loop of its own rather than polling with pauses: the network layer hands
    // upload data over between threads, and every pause would hold that up.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    slot = &loop;
    timer.start(timeoutMs);
    loop.exec();
    slot = nullptr;
    return done();
}

// ---- Client helpers -----------------------------------------------------------------------

void OwnServer::setSetting(const QString &key, const QVariant &value)
{
    // The temporary QSettings is destroyed at the end of the statement, which writes the value out
    // to the ini file.
    QSettings(CIniFileSettings::instance()->fileName(), QSettings::IniFormat).setValue(key, value);
}

CHostServerTransferData *OwnServer::writeData(
    const QByteArray &session, const QByteArray &keyCode, const QByteArray &md5)
{
    // The caller gets a bare pointer and has to pass it on or delete it.
    auto *data = new CHostServerTransferData;
    data->setSession(session);
    data->setKeyCode(keyCode);
    data->setMD5Check(md5);
    return data;
}

std::unique_ptr<CHttp> OwnServer::makeHttp()
{
    // The cast is unchecked, so the prototype registered under 0 must be a CHttp. Null when the
    // factory makes nothing.
    std::unique_ptr<CHttp> http(
        static_cast<CHttp *>(CPrototypeFactory<AProtocol, false>::instance()->make(0)));
    // Keeps requests to the loopback server from going through a proxy set for the application or
    // the system.
    if (http)
        http->setProxy(QNetworkProxy::NoProxy);
    return http;
}

// Logs in and turns the next code of the reply into the key code for the first write. The recorder
// must already be attached to this http, and another outcome or a time-out gives false with
// session and keyCode unchanged.
bool OwnServer::login(CHttp *http, COutcomeRecorder &recorder, const QString &url,
    const QByteArray &passwordHex, QByteArray &session, QByteArray &keyCode)
{
    const int before = recorder.count();
    http->login(CTransferUrl2(url));
    if (!recorder.waitFor(before + 1) || recorder.last().name != QLatin1String("doLoginSuccessful"))
        return false;
    session = recorder.last().session;
    return CKeyCode::compute(recorder.last().keyCode, QString::fromLatin1(passwordHex), keyCode);
}
