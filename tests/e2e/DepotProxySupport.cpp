/*
 * Stands on a loopback port between a client and the depot, and either passes the bytes through or
 * answers in the depot's place as a troublesome network would. accept() decides by the current
 * mode: forward() pairs the client with an upstream socket, refuse() reads the request's head and
 * sends a made-up answer. On a forwarded pair the client's bytes go through pass() and record(),
 * the depot's through answered() or, in eHalfBody, through cut(). The sockets are listed in m_Open
 * and the reading state of each forwarded client is kept in m_Reading until that client is
 * destroyed. start() has to come first, as it sets the depot's port and begins listening.
 */
#include "DepotProxySupport.h"

#include "TestSupport.h"

#include "OwnServerSupport.h"

#include <QHostAddress>
#include <QUrl>
#include <QVariant>

namespace {

QByteArray signInPageReply()
{
    return OwnServer::rawReply(200, {{"Content-Type", "text/html; charset=utf-8"}, {"Connection", "close"}},
        OwnServer::signInPage());
}

// Where the network sends every request in eSignIn302, and serves its sign-in page.
const char *const cSignInPath = "/network/sign-in";

// A header's value in a request's head (empty: none).
QByteArray headerOf(const QByteArray &head, const QByteArray &name)
{
    // The first line is skipped as the request or status line. The name must be given in lower
    // case, as only the header's side is lowered. The split is at the first colon, so "Host:
    // localhost:8080" gives "localhost:8080", and trimming takes off the carriage return.
    for (const QByteArray &line : head.split('\n').mid(1)) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QByteArray redirectReply(int status, const QByteArray &location)
{
    return OwnServer::rawReply(
        status, {{"Location", location}, {"Content-Type", "text/plain"}, {"Connection", "close"}}, "Moved");
}

// What the proxy answers in the depot's place in a mode other than passing or stalling.
QByteArray refusalReply(CDepotProxy::EMode mode)
{
    // Modes whose answer depends on the request, such as the redirects, are handled in refusal(),
    // which comes here for the rest.
    switch (mode) {
    case CDepotProxy::ePage:
        return signInPageReply();
    case CDepotProxy::eText200:
        return OwnServer::rawReply(
            200, {{"Content-Type", "text/plain"}, {"Connection", "close"}}, "Please wait a moment.\n");
    case CDepotProxy::eUntyped200:
        return OwnServer::rawReply(200, {{"Connection", "close"}}, "OK");
    case CDepotProxy::e511:
        return OwnServer::rawReply(511, {{"Content-Type", "text/plain"}, {"Connection", "close"}},
            "Network Authentication Required");
    case CDepotProxy::e429:
        return OwnServer::rawReply(429,
            {{"Content-Type", "text/plain"}, {"Retry-After", "30"}, {"Connection", "close"}}, "Slow down");
    case CDepotProxy::e503Wait:
        return OwnServer::rawReply(
            503, {{"Content-Type", "text/plain"}, {"Retry-After", "30"}, {"Connection", "close"}}, "Busy");
    case CDepotProxy::eJson200:
        return OwnServer::rawReply(200, {{"Content-Type", "application/json"}, {"Connection", "close"}},
            "{\"status\":\"ok\",\"portal\":true}\n");
    // The length is given explicitly because the text begins with a zero byte, at which a plain C
    // string would end: 3 bytes, the 7 of the word and 2 more make 12.
    case CDepotProxy::eOctet200:
        return OwnServer::rawReply(200,
            {{"Content-Type", "application/octet-stream"}, {"Connection", "close"}},
            QByteArray("\x00\x01\x02network\xff\xfe", 12));
    case CDepotProxy::e407:
        return OwnServer::rawReply(407,
            {{"Content-Type", "text/plain"}, {"Proxy-Authenticate", "Basic realm=\"network proxy\""},
                {"Connection", "close"}},
            "Proxy Authentication Required");
    // Unlike e503Wait, this answer names no time to wait and has no body.
    default:
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
}

} // namespace

CDepotProxy::CDepotProxy()
{
    connect(&m_Server, &QTcpServer::newConnection, this, &CDepotProxy::accept);
}

CDepotProxy::~CDepotProxy()
{
    // The sockets are closed here, while the members that their handlers use still exist.
    dropAll();
}

bool CDepotProxy::start(quint16 upstreamPort)
{
    m_Upstream = upstreamPort;
    // Port 0 lets the system choose a free port, so several proxies can run side by side. False
    // means that listening failed.
    return m_Server.listen(QHostAddress::LocalHost, 0);
}

void CDepotProxy::setMode(EMode mode)
{
    // The mode changes before the sockets are dropped, so a client that connects again at once
    // meets the new one. Dropping also keeps refuse(), which remembers the mode at accept, in step
    // with refusal(), which reads the current one.
    m_Mode = mode;
    dropAll();
}

void CDepotProxy::dropAll()
{
    // abort() runs the sockets' handlers straight away, so the list is emptied first and walked as
    // a local copy. Entries may be null by then: a client deletes itself once disconnected, and
    // its upstream socket goes with it.
    std::vector<QPointer<QTcpSocket>> open;
    open.swap(m_Open);
    for (const QPointer<QTcpSocket> &socket : open)
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
}

int CDepotProxy::openSocketCount() const
{
    // Both ends count, so one forwarded connection adds two once its upstream socket is connected,
    // and a refused one adds one.
    int open = 0;
    for (const QPointer<QTcpSocket> &socket : m_Open)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

int CDepotProxy::lowDelaySocketCount() const
{
    int lowDelay = 0;
    for (const QPointer<QTcpSocket> &socket : m_Open)
        if (socket && socket->state() == QAbstractSocket::ConnectedState
            && socket->socketOption(QAbstractSocket::LowDelayOption).toInt() != 0)
            ++lowDelay;
    return lowDelay;
}

void CDepotProxy::accept()
{
    // One signal can stand for several waiting connections, hence the loop until none is left.
    while (QTcpSocket *client = m_Server.nextPendingConnection()) {
        ++m_Connections;
        // The owner of the connection is looked up by the client's port, and only when there are
        // processes to tell apart.
        if (!m_CountedProcesses.isEmpty())
            ++m_ConnectionsOf[TestSupport::processOfLoopbackClient(client->peerPort(), m_CountedProcesses)];
        m_Open.emplace_back(client);
        if (m_Mode == ePass || m_Mode == eHalfBody)
            forward(client);
        else
            refuse(client);
    }
}

void CDepotProxy::holdAfter(qint64 bytes)
{
    // A negative number counts as 0, which means no hold. The counters are then reset, so the
    // allowance runs from this call and not from the start of the connection.
    m_Hold = qMax<qint64>(0, bytes);
    for (const QPointer<QTcpSocket> &socket : m_Open)
        if (socket)
            socket->setProperty("passed", 0);
    if (m_Hold > 0)
        return;
    // Released: what the held clients sent meanwhile goes on.
    for (const QPointer<QTcpSocket> &socket : std::vector<QPointer<QTcpSocket>>(m_Open)) {
        // Only a forwarded client has this property; upstream sockets and refused clients are
        // passed over.
        if (!socket || !socket->property("upstream").value<QObject *>())
            continue;
        // Size 0 lifts the limit that pass() set. The call after it is needed because bytes
        // already waiting in the socket don't raise readyRead again.
        socket->setReadBufferSize(0);
        pass(socket, static_cast<QTcpSocket *>(socket->property("upstream").value<QObject *>()));
    }
}

void CDepotProxy::pass(QTcpSocket *client, QTcpSocket *upstream)
{
    // Nothing is read before the depot's side stands; the upstream socket's connected signal calls
    // this again for what has gathered.
    if (upstream->state() != QAbstractSocket::ConnectedState)
        return;
    qint64 allowed = client->bytesAvailable();
    if (m_Hold > 0) {
        const qint64 passed = client->property("passed").toLongLong();
        // With a hold of 1000 and 900 already passed, 300 waiting bytes give min(300, 100) = 100;
        // the other 200 stay in the socket until the hold is released.
        allowed = qMin(allowed, qMax<qint64>(0, m_Hold - passed));
        // The client's further bytes stay in the system's buffers: its sending stands still.
        client->setReadBufferSize(64 * 1024);
    }
    if (allowed <= 0)
        return;
    const QByteArray data = client->read(allowed);
    client->setProperty("passed", client->property("passed").toLongLong() + data.size());
    // Recording happens here and not on arrival, so a request counts only the bytes that were
    // really sent on, not those being held.
    record(client, data);
    upstream->write(data);
}

void CDepotProxy::clearRequests()
{
    m_Requests.clear();
    // A request still sending its body loses its index, or its further bytes would be added to a
    // new request at the same place in the list. The rest of the reading state stays, so the next
    // head is still found where that body ends.
    for (SReading &reading : m_Reading)
        reading.request = -1;
}

void CDepotProxy::record(QTcpSocket *client, const QByteArray &data)
{
    // Data comes in pieces cut anywhere, so the state between calls is either a partial head or
    // the number of body bytes still to come. One piece can also hold the end of one request and
    // the start of the next.
    SReading &reading = m_Reading[client];
    QByteArray rest = data;
    while (!rest.isEmpty()) {
        if (reading.bodyLeft > 0) {
            // A body of 10 bytes that comes as 4 and 6 takes bodyLeft from 10 to 6 to 0 and passed
            // from 0 to 4 to 10. Bytes beyond the body go round the loop again as the next head.
            const qint64 taken = qMin<qint64>(reading.bodyLeft, rest.size());
            if (reading.request >= 0 && reading.request < m_Requests.size())
                m_Requests[reading.request].passed += taken;
            reading.bodyLeft -= taken;
            rest = rest.mid(int(taken));
            continue;
        }
        reading.head += rest;
        rest.clear();
        const int end = reading.head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // What follows the blank line is body or a further request, and is kept for the next
        // round.
        rest = reading.head.mid(end + 4);
        const QList<QByteArray> lines = reading.head.left(end).split('\n');
        reading.head.clear();
        SRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (const QByteArray &line : lines.mid(1)) {
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "content-length")
                request.declared = line.mid(colon + 1).trimmed().toLongLong();
            else if (name == "content-range")
                request.ranged = true;
            else if (name == "authorization")
                request.credentialed = true;
        }
        m_Requests << request;
        // cut() needs the method to know that the answer to a HEAD has no body, whatever length it
        // declares.
        if (reading.firstMethod.isEmpty())
            reading.firstMethod = request.method;
        // An index is kept and not a pointer, because the list can grow or be cleared while the
        // body is still coming in.
        reading.request = m_Requests.size() - 1;
        reading.bodyLeft = request.declared;
        // The queue is filled only where answered() will empty it. Each pair says whether the
        // request was a HEAD, and whether it was a GET whose answer is to be passed off as a page.
        if (!reading.answers.tail.isEmpty())
            reading.answers.asked << qMakePair(request.method == "HEAD",
                request.method == "GET" && request.path.endsWith(reading.answers.tail));
    }
}

QByteArray CDepotProxy::answered(QTcpSocket *client, const QByteArray &data)
{
    const auto found = m_Reading.find(client);
    // Without a name to look for, the depot's bytes go on untouched and unparsed.
    if (found == m_Reading.end() || found->answers.tail.isEmpty())
        return data;
    SAnswers &answers = found->answers;
    // Whatever can't be understood yet, such as half a head or half a chunk-size line, waits here
    // for the next piece.
    answers.pending += data;
    QByteArray out;
    QByteArray &in = answers.pending;
    // Passes on the first `n` bytes of what came.
    const auto take = [&](int n) {
        out += in.left(n);
        in.remove(0, n);
    };
    for (;;) {
        if (answers.state == SAnswers::eToClose) {
            take(in.size());
            break;
        }
        if (answers.state == SAnswers::eLength || answers.state == SAnswers::eChunkData) {
            if (in.isEmpty())
                break;
            // Body bytes go on as they come, without waiting for the rest, so a large answer isn't
            // gathered in memory.
            const int n = int(qMin<qint64>(answers.left, in.size()));
            take(n);
            answers.left -= n;
            if (answers.left == 0)
                answers.state = answers.state == SAnswers::eLength ? SAnswers::eHead : SAnswers::eChunkSize;
            continue;
        }
        if (answers.state == SAnswers::eChunkSize || answers.state == SAnswers::eTrailer) {
            const int end = in.indexOf("\r\n");
            if (end < 0)
                break;
            const QByteArray line = in.left(end);
            take(end + 2);
            // After the last chunk come optional trailer lines; the empty line ends them, and the
            // next answer's head may follow.
            if (answers.state == SAnswers::eTrailer) {
                if (line.isEmpty())
                    answers.state = SAnswers::eHead;
                continue;
            }
            bool ok = false;
            // The size is hexadecimal and may carry an extension after a semicolon: "1a;x" gives
            // 26.
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok) {
                // Not what this reader understands: the rest goes on as it came.
                answers.state = SAnswers::eToClose;
                continue;
            }
            // The two extra bytes are the line break after the chunk's data, so a chunk of 26
            // passes 28 bytes before the next size line is read. Size 0 is the last chunk and has
            // no data.
            answers.left = size + 2;
            answers.state = size == 0 ? SAnswers::eTrailer : SAnswers::eChunkData;
            continue;
        }
        // An answer's head.
        const int end = in.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QList<QByteArray> lines = in.left(end).split('\n');
        in.remove(0, end + 4);
        // Answers come in the order of their requests, so the oldest entry in the queue belongs to
        // this one.
        const int status = lines.value(0).trimmed().split(' ').value(1).toInt();
        // An interim answer (100 Continue) leaves its request waiting for the real one.
        const QPair<bool, bool> request = status >= 100 && status < 200
            ? answers.asked.value(0)
            : (answers.asked.isEmpty() ? qMakePair(false, false) : answers.asked.takeFirst());
        // Only a successful answer is retyped; an error or a redirect goes on with the type the
        // depot gave it.
        const bool retype = request.second && status >= 200 && status < 300;
        QByteArray head = lines.value(0).trimmed() + "\r\n";
        if (retype) {
            head += "Content-Type: text/html\r\n";
            ++m_PageTypedAnswers;
        }
        bool chunked = false;
        qint64 length = -1;
        // The same pass copies the headers and learns how the body is delimited. The depot's own
        // content type is left out when retyping, so that the client sees just the one put in
        // above.
        for (const QByteArray &raw : lines.mid(1)) {
            const QByteArray line = raw.trimmed();
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                chunked = true;
            else if (name == "content-length")
                length = value.toLongLong();
            if (!(retype && name == "content-type"))
                head += line + "\r\n";
        }
        out += head + "\r\n";
        // These answers have no body even if they declare a length, so a head follows next.
        // Otherwise chunked coding counts before a length, and an answer with neither runs until
        // the connection closes.
        if (request.first || (status >= 100 && status < 200) || status == 204 || status == 304)
            answers.state = SAnswers::eHead;
        else if (chunked)
            answers.state = SAnswers::eChunkSize;
        else if (length >= 0) {
            answers.left = length;
            answers.state = length > 0 ? SAnswers::eLength : SAnswers::eHead;
        } else
            answers.state = SAnswers::eToClose;
    }
    return out;
}

void CDepotProxy::forward(QTcpSocket *client)
{
    // The upstream socket is the client's child, so deleting the client takes it along.
    QTcpSocket *upstream = new QTcpSocket(client);
    m_Open.emplace_back(upstream);
    // Bytes are passed on in the pieces they come in: with Nagle's algorithm a piece that
    // follows an unacknowledged one waits for the receiver's delayed acknowledgement (about
    // 40 ms), a delay that no depot has.
    client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(upstream, &QTcpSocket::connected, upstream,
        [upstream]() { upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    // holdAfter() finds the pair again through this property and casts it back to a QTcpSocket, so
    // nothing else may be stored under that name.
    client->setProperty("upstream", QVariant::fromValue<QObject *>(upstream));
    // What the client sends before the upstream connection stands waits in the client socket.
    connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream]() { pass(client, upstream); });
    connect(upstream, &QTcpSocket::connected, client, [this, client, upstream]() { pass(client, upstream); });
    // The leading slash makes the name match a whole last part of the path: "abc" fits "/x/abc"
    // but not "/x/zabc". It is read once per connection, so a later change reaches new connections
    // only.
    if (!m_PageTyped.isEmpty())
        m_Reading[client].answers.tail = '/' + m_PageTyped;
    connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream]() {
        if (m_Mode == eHalfBody)
            cut(client, upstream, upstream->readAll(), false);
        else
            client->write(answered(client, upstream->readAll()));
    });
    // Either side closing closes the other once what it sent has been passed on.
    connect(upstream, &QTcpSocket::disconnected, client, [this, client, upstream]() {
        if (m_Mode == eHalfBody) {
            cut(client, upstream, upstream->readAll(), true);
            return;
        }
        const QByteArray rest = answered(client, upstream->readAll());
        // The client may have closed first. If not, disconnectFromHost() still sends what has been
        // written before it closes.
        if (client->state() == QAbstractSocket::ConnectedState)
            client->write(rest);
        client->disconnectFromHost();
    });
    connect(client, &QTcpSocket::disconnected, upstream, [upstream]() { upstream->disconnectFromHost(); });
    // A close by the depot is an ordinary end and is left to the disconnected handler. Other
    // errors, such as a refused connection, break off the client, which would otherwise wait for
    // an answer.
    connect(upstream, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            client->abort();
    });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    // The pointer serves only as a key here. Without the removal, a later socket at the same
    // address would take over a stale reading state.
    connect(client, &QObject::destroyed, this, [this, client]() { m_Reading.remove(client); });
    upstream->connectToHost(QHostAddress::LocalHost, m_Upstream);
}

void CDepotProxy::refuse(QTcpSocket *client)
{
    const EMode mode = m_Mode;
    // The head is gathered over several calls of the handler after this function has returned, so
    // the handler shares its ownership.
    auto head = std::make_shared<QByteArray>();
    connect(client, &QTcpSocket::readyRead, client, [this, client, mode, head]() {
        const QByteArray data = client->readAll();
        // The bytes have been read by now in either case: a stalled client can go on sending and
        // never gets an answer, and what follows an answered head is thrown away.
        if (mode == eStall || head->contains("\r\n\r\n"))
            return;
        head->append(data);
        // Answered once the request's head is in; its body (if any) is not waited for.
        if (head->contains("\r\n\r\n")) {
            // Refusals are counted by method, the text before the first space: "PUT /x HTTP/1.1"
            // counts under PUT.
            ++m_Refused[head->left(head->indexOf(' '))];
            client->write(refusal(*head));
            client->disconnectFromHost();
        }
    });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
}

QByteArray CDepotProxy::refusal(const QByteArray &head)
{
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray path = first.value(1);
    const QByteArray host = headerOf(head, "host");
    switch (m_Mode) {
    // The target is the address just asked for, so a client that follows it gets the same answer
    // again without end.
    case eLoop302:
        return redirectReply(302, "http://" + host + path);
    case eSignIn302:
        // The sign-in page itself must be served, or following the redirect would lead to the next
        // redirect and never to a page.
        if (path.startsWith(cSignInPath))
            return signInPageReply();
        // The path is percent-encoded, slashes included, so "/a/b" arrives as from=%2Fa%2Fb and
        // can't break up the query.
        return redirectReply(302, "http://" + host + cSignInPath + "?from=" + QUrl::toPercentEncoding(path));
    case eHttps301:
    case eHttps308:
        // The port is cut off at the last colon, "localhost:8080" becoming "localhost", so the
        // target is the default HTTPS port and not this proxy. A host without a port stays whole.
        return redirectReply(m_Mode == eHttps301 ? 301 : 308,
            "https://" + host.left(host.lastIndexOf(':') > 0 ? host.lastIndexOf(':') : host.size()) + path);
    case eElsewhere307:
        return redirectReply(307, m_Elsewhere + path);
    // The realm's number goes up with every answer, so no two of them ask for credentials for the
    // same realm.
    case eRealm401:
        return OwnServer::rawReply(401,
            {{"Content-Type", "text/plain"},
                {"WWW-Authenticate", "Basic realm=\"network " + QByteArray::number(++m_Realm) + '"'},
                {"Connection", "close"}},
            "Unauthorized");
    default:
        return refusalReply(m_Mode);
    }
}

void CDepotProxy::cut(QTcpSocket *client, QTcpSocket *upstream, const QByteArray &data, bool closed)
{
    SReading &reading = m_Reading[client];
    // The first answer is the only one sent; whatever the depot still delivers is dropped.
    if (reading.cutDone)
        return;
    // Nothing goes to the client until the cut can be worked out, which takes the whole head and,
    // unless the depot closes early, half the body.
    reading.cutAnswer += data;
    const QByteArray &answer = reading.cutAnswer;
    const int headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd < 0 && !closed)
        return;
    const int bodyStart = headEnd < 0 ? answer.size() : headEnd + 4;
    const QByteArray head = answer.left(bodyStart);
    const int status = head.left(head.indexOf("\r\n")).split(' ').value(1).toInt();
    const QByteArray length = headerOf(head, "content-length");
    const bool chunked = headerOf(head, "transfer-encoding").toLower().contains("chunked");
    // Stays -1 while the length isn't known. The search for the last chunk starts two bytes before
    // the body, so that the line break ending the head can serve as the one before the "0" of an
    // answer with no other chunk.
    qint64 body = -1;
    if (reading.firstMethod == "HEAD" || status == 204 || status == 304)
        body = 0;
    else if (!chunked && !length.isEmpty())
        body = length.toLongLong();
    else if (closed || (chunked && answer.indexOf("\r\n0\r\n\r\n", bodyStart - 2) >= 0))
        // A chunked answer's bytes, or those up to the close: all of it is in.
        body = answer.size() - bodyStart;
    // With a declared length of 1000 this waits until 500 bytes of the body are in. After a close
    // there is nothing more to wait for, and what came is used.
    if (body < 0 || (answer.size() - bodyStart < body / 2 && !closed))
        return;
    // Set before the abort below, which reports the disconnection at once and so calls this method
    // again from inside itself.
    reading.cutDone = true;
    // An answer without a body loses half its head instead: none of the depot's answers comes
    // whole.
    const qint64 kept = body > 0 ? bodyStart + body / 2 : qMax(1, bodyStart / 2);
    // A head of 200 bytes with a body of 1000 sends 200 + 500 = 700 bytes; the same head without a
    // body sends 100. If the depot closed before that much came, all that did come is sent.
    client->write(answer.left(int(qMin<qint64>(answer.size(), kept))));
    // Every answer is cut: one answer a connection, and the depot's connection goes too.
    upstream->abort();
    // This close is orderly, so the bytes just written still reach the client, which then sees the
    // answer end too soon.
    client->disconnectFromHost();
}
