#include "CWebDAVImpl.h"
#include "CDepotAnswerJudge.h"
#include "CDepotFailure.h"

#include "IniFile/CIniFileSettings.h"
#include "fsapi/CDiskFull.h"
#include "threading/CSingleton.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVDeferredDelete.h"

#include <QBuffer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QSet>

#include <cerrno>

const CWebDAVImpl::CDownloadRange CWebDAVImpl::CDownloadRange::ALL = {0, 0};
const char *const CMultipartFormData::cBoundary = "---------------------------7da292a20dc";

namespace {

const char *const cWebDavPropfindDisplayName = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind "
                                               "xmlns:D=\"DAV:\"><D:prop><D:displayname/></D:prop>"
                                               "</D:propfind>";
const char *const cWebDavPropfindAll
    = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname/>"
      "<D:getcontentlength/><D:getcontenttype/><D:getlastmodified/><D:resourcetype/></D:prop></D:propfind>";
const char *const cWebDavPropfindLocks
    = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:lockdiscovery/>"
      "</D:prop></D:propfind>";
// A slot's state in one answer: its size and who holds a lock on it.
const char *const cWebDavPropfindSlot
    = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getcontentlength/>"
      "<D:resourcetype/><D:lockdiscovery/></D:prop></D:propfind>";
const char *const cWebDavPropfindSlotListing
    = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getcontentlength/>"
      "<D:getlastmodified/></D:prop></D:propfind>";
const char *const cWebDavXmlContentType = "text/xml; charset=\"utf-8\"";
const char *const cWebDavLockInfo
    = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
      "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";

int webDavDefaultPort(const QUrl &url)
{
    return url.scheme().toLower() == QLatin1String("https") ? 443 : 80;
}

bool webDavSameOrigin(const QUrl &a, const QUrl &b)
{
    return CWebDAVBasicOrigins::sameOrigin(a, b);
}

struct CWebDAVBasicOriginStore
{
    QMutex mutex;
    // origin -> user -> realm
    QHash<QString, QHash<QString, QString>> accepted;
    // Origins that challenged with another scheme than Basic alone.
    QSet<QString> layerRoad;
};

CWebDAVBasicOriginStore &webDavBasicOriginStore()
{
    static CWebDAVBasicOriginStore store;
    return store;
}

// Splits a header value at commas outside quoted strings.
QList<QByteArray> webDavSplitChallengeItems(const QByteArray &value)
{
    QList<QByteArray> items;
    QByteArray item;
    bool quoted = false;
    for (int i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (quoted && c == '\\' && i + 1 < value.size()) {
            item += c;
            item += value.at(++i);
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            items << item.trimmed();
            item.clear();
            continue;
        }
        item += c;
    }
    items << item.trimmed();
    return items;
}

bool webDavTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

QString webDavUnquote(const QByteArray &value)
{
    QByteArray v = value.trimmed();
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) {
        QByteArray out;
        for (int i = 1; i < v.size() - 1; ++i) {
            if (v.at(i) == '\\' && i + 1 < v.size() - 1)
                ++i;
            out += v.at(i);
        }
        v = out;
    }
    return QString::fromUtf8(v);
}

} // namespace

// ---- CWebDAVBasicOrigins ------------------------------------------------------------------

QString CWebDAVBasicOrigins::originKey(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(webDavDefaultPort(url)));
}

bool CWebDAVBasicOrigins::sameOrigin(const QUrl &a, const QUrl &b)
{
    return !a.host().isEmpty() && originKey(a) == originKey(b);
}

void CWebDAVBasicOrigins::remember(const QUrl &url, const QString &realm, const QString &user)
{
    CWebDAVBasicOriginStore &store = webDavBasicOriginStore();
    QMutexLocker lock(&store.mutex);
    store.accepted[originKey(url)].insert(user, realm);
}

bool CWebDAVBasicOrigins::contains(const QUrl &url, const QString &user)
{
    CWebDAVBasicOriginStore &store = webDavBasicOriginStore();
    QMutexLocker lock(&store.mutex);
    return store.accepted.value(originKey(url)).contains(user);
}

void CWebDAVBasicOrigins::forget(const QUrl &url, const QString &user)
{
    CWebDAVBasicOriginStore &store = webDavBasicOriginStore();
    QMutexLocker lock(&store.mutex);
    const QString key = originKey(url);
    auto it = store.accepted.find(key);
    if (it == store.accepted.end())
        return;
    it->remove(user);
    if (it->isEmpty())
        store.accepted.erase(it);
}

void CWebDAVBasicOrigins::rememberOtherScheme(const QUrl &url)
{
    CWebDAVBasicOriginStore &store = webDavBasicOriginStore();
    QMutexLocker lock(&store.mutex);
    store.layerRoad.insert(originKey(url));
}

bool CWebDAVBasicOrigins::otherScheme(const QUrl &url)
{
    CWebDAVBasicOriginStore &store = webDavBasicOriginStore();
    QMutexLocker lock(&store.mutex);
    return store.layerRoad.contains(originKey(url));
}

void CWebDAVBasicOrigins::clear()
{
    CWebDAVBasicOriginStore &store = webDavBasicOriginStore();
    QMutexLocker lock(&store.mutex);
    store.accepted.clear();
    store.layerRoad.clear();
}

QString CWebDAVBasicOrigins::basicOnlyRealm(const QList<QByteArray> &wwwAuthenticate)
{
    int schemes = 0;
    bool basic = false;
    QString realm;
    for (const QByteArray &value : wwwAuthenticate) {
        for (const QByteArray &item : webDavSplitChallengeItems(value)) {
            if (item.isEmpty())
                continue;
            int end = 0;
            while (end < item.size() && webDavTokenChar(item.at(end)))
                ++end;
            int next = end;
            while (next < item.size() && (item.at(next) == ' ' || item.at(next) == '\t'))
                ++next;
            // "name=value" continues the current challenge; a token followed by blank or
            // nothing starts a new one.
            const bool parameter = end > 0 && next < item.size() && item.at(next) == '=';
            QByteArray param = item;
            if (!parameter) {
                if (end == 0)
                    return QString(); // not a challenge this code understands
                ++schemes;
                basic = item.left(end).toLower() == "basic";
                param = item.mid(next);
                if (param.isEmpty())
                    continue;
            }
            const int eq = param.indexOf('=');
            if (basic && schemes == 1 && eq > 0 && param.left(eq).trimmed().toLower() == "realm")
                realm = webDavUnquote(param.mid(eq + 1));
        }
    }
    if (schemes != 1 || !basic)
        return QString();
    return realm.isNull() ? QStringLiteral("") : realm;
}

namespace {

// Errors the network layer derives from an HTTP status it received: the request was answered.
bool webDavStatusDerivedError(QNetworkReply::NetworkError e)
{
    const int v = int(e);
    return (v >= 201 && v <= 299) || v == 302 || (v >= 401 && v <= 499)
        || e == QNetworkReply::ProxyAuthenticationRequiredError;
}

} // namespace

// ---- CWebDAVProxyFactory -------------------------------------------------------------------

QList<QNetworkProxy> CWebDAVProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(query);
    if (query.queryType() != QNetworkProxyQuery::UrlRequest
        || query.protocolTag().toLower() != QLatin1String("http"))
        return proxies;
    if (proxies.isEmpty() || proxies.first().type() != QNetworkProxy::NoProxy)
        return proxies;
    // The connection's socket asks the application again, for a plain socket to the host: the
    // default stands in for "none" only where that answer is "none" too.
    const QNetworkProxyQuery socketQuery(
        query.peerHostName(), query.peerPort(), QString(), QNetworkProxyQuery::TcpSocket);
    const QList<QNetworkProxy> socketProxies = QNetworkProxyFactory::proxyForQuery(socketQuery);
    if (socketProxies.isEmpty() || socketProxies.first().type() != QNetworkProxy::NoProxy)
        return proxies;
    return {QNetworkProxy(QNetworkProxy::DefaultProxy)};
}

// ---- CMultipartFormData -------------------------------------------------------------------

CMultipartFormData CMultipartFormData::fromData(const QByteArray &data)
{
    CMultipartFormData form;
    form.m_Data = data;
    return form;
}

void CMultipartFormData::appendFormInput(const QString &name, const QString &value)
{
    m_Data += QStringLiteral("--%1\r\nContent-Disposition: form-data; name=\"%2\"\r\n\r\n%3\r\n")
                  .arg(QString::fromLatin1(cBoundary), name, value)
                  .toUtf8();
}

void CMultipartFormData::appendFile(
    const QString &name, const QString &fileName, const QString &contentType, const QByteArray &data)
{
    m_Data += QStringLiteral("--%1\r\nContent-Disposition: form-data; name=\"%2\"; filename=\"%3\"\r\n"
                             "Content-Type: %4\r\n\r\n")
                  .arg(QString::fromLatin1(cBoundary), name, fileName, contentType)
                  .toUtf8();
    m_Data += data;
    m_Data += QStringLiteral("\r\n--%1--").arg(QString::fromLatin1(cBoundary)).toUtf8();
}

// ---- CWebDAVImpl ---------------------------------------------------------------------------

CWebDAVImpl::CWebDAVImpl(QObject *parent)
    : QObject(parent)
{
    m_Timeout.setSingleShot(true);
    m_Timeout.setInterval(m_TimeoutInterval);
    if (!connect(&m_Timeout, &QTimer::timeout, this, &CWebDAVImpl::onTimeout))
        qvThrowAssert("connectRes", __FILE__, __LINE__);
    m_BufferBytes = new QByteArray;
    m_Buffer = new QBuffer(m_BufferBytes, this);
    m_Manager = new QNetworkAccessManager;
    m_BodyManager = new QNetworkAccessManager;
    // Requests without a body read their answers through a buffer (owned by the manager). Those
    // with one stay on the unbuffered road: a server may answer before the body is out and
    // close (a refused range, say); the buffered connection takes that close for a lost
    // connection, sends the request again and reports no answer, where this one reads it.
    m_Manager->setProxyFactory(new CWebDAVProxyFactory);
    for (QNetworkAccessManager *manager : {m_Manager, m_BodyManager}) {
        // Redirects are decided here, never by the network layer.
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        if (!connect(manager, &QNetworkAccessManager::authenticationRequired, this,
                &CWebDAVImpl::onAuthenticationRequired))
            qvThrowAssert("connectRes", __FILE__, __LINE__);
    }
}

CWebDAVImpl::~CWebDAVImpl()
{
    m_Manager->disconnect(this);
    m_BodyManager->disconnect(this);
    deleteReply();
    // A protocol object released after its thread ended takes its managers along at once.
    qvDeleteInItsThread(m_Manager);
    qvDeleteInItsThread(m_BodyManager);
    m_Buffer->close();
    delete m_Buffer;
    m_Buffer = nullptr;
    delete m_BufferBytes;
}

void CWebDAVImpl::setRequestURL(const QUrl &url)
{
    if (url.isEmpty())
        qvThrowAssert("!url.isEmpty()", __FILE__, __LINE__);
    m_RequestURL = url;
}

void CWebDAVImpl::addAuthorization(const QString &user, const QString &password)
{
    if (user.isEmpty() && password.isEmpty())
        return;
    if (user != m_User || password != m_Password) {
        // Credentials the network layer cached for other ones must not be sent instead.
        m_Manager->clearAccessCache();
        m_BodyManager->clearAccessCache();
    }
    m_User = user;
    m_Password = password;
}

QByteArray CWebDAVImpl::hostHeader(const QUrl &url)
{
    const int port = url.port();
    QByteArray host = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePort
        | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (host.startsWith('/'))
        host.remove(0, 1);
    if (port >= 0 && port != webDavDefaultPort(url))
        host += ':' + QByteArray::number(port);
    return host;
}

void CWebDAVImpl::setTimeoutInterval(int ms)
{
    m_TimeoutInterval = qMax(1, ms);
}

QString CWebDAVImpl::urlForLog() const
{
    return m_RequestURL.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

QNetworkRequest CWebDAVImpl::initRequest(const QString &verb)
{
    m_Method = verb;
    QV_PRINT_ASSERT(!m_RequestURL.isEmpty());
    QV_PRINT_ASSERT(m_RequestURL.isValid());
    QV_PRINT_ASSERT(!m_Timeout.isActive());
    m_DownloadBuffer = nullptr;
    m_Buffer->close();
    m_BufferBytes->clear();
    m_Done = false;
    m_TimedOut = false;
    m_Aborted = false;
    m_AuthFailed = false;
    m_CertificateRefused = false;
    m_CertificateErrors.clear();
    m_TlsFailure = CDepotFailure();
    m_BodyTooLarge = false;
    m_ForeignAnswer = false;
    m_WriteFailed = false;
    m_BodyJudged = false;
    m_ObjectSize = m_NextObjectSize;
    m_NextObjectSize = 0;
    m_MovedTo.clear();
    m_Elsewhere = false;
    m_ElsewhereEveryRequest = false;
    m_StorageUnreachable.clear();
    m_Challenges = 0;
    m_ErrorText.clear();
    m_ExpectedRemaining = 0;
    m_Memory.clear();
    m_Body.clear();
    m_BodyDevice = nullptr;
    m_BodyDeviceHold.clear();
    m_Redirects = 0;
    m_SelfRedirects = 0;
    m_BodyStart = 0;
    m_ChallengeAnswered = false;
    m_BasicRealm.clear();
    m_PreAuthorised = hasCredentials() && CWebDAVBasicOrigins::contains(m_RequestURL, m_User);
    m_BasicSent = m_PreAuthorised;
    m_LayerChallengeRoad = CWebDAVBasicOrigins::otherScheme(m_RequestURL);
    deleteReply();

    // Credentials never travel inside the URL.
    QNetworkRequest request(m_RequestURL.adjusted(QUrl::RemoveUserInfo));
    request.setRawHeader("Host", hostHeader(m_RequestURL));
    const QByteArray agent = CSingleton<CIniFileSettings>::instance()->userAgent();
    if (!agent.isEmpty())
        request.setRawHeader("User-Agent", agent);
    // Bodies are stored and compared byte for byte: no transfer compression.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_Verb = verb.toLatin1();
    resetTimeout();
    return request;
}

void CWebDAVImpl::resetTimeout()
{
    if (m_Timeout.isActive())
        m_Timeout.stop();
    noteProgress();
    m_Timeout.start(m_TimeoutInterval);
}

void CWebDAVImpl::sendCurrent()
{
    QNetworkReply *reply = nullptr;
    // A request with a body goes on a connection of its own, closed after the reply: on a
    // kept-alive connection the network layer sends such a body apart from its header, and
    // the small second segment waits for the server's delayed acknowledgement (about 40 ms
    // per request); a fresh connection is acknowledged at once. Its own manager keeps it off
    // the connections that requests without a body keep alive.
    // Basic credentials go only to the depot's own origin (a followed redirect stays there).
    if (m_BasicSent && hasCredentials() && webDavSameOrigin(m_Request.url(), m_RequestURL)) {
        m_Request.setRawHeader("Authorization", basicAuthorization());
    } else {
        m_BasicSent = false;
        m_Request.setRawHeader("Authorization", QByteArray());
    }
    QNetworkAccessManager *manager = m_Manager;
    if (m_BodyDevice || !m_Body.isEmpty()) {
        manager = m_BodyManager;
        m_Request.setRawHeader("Connection", "close");
    }
    // A HEAD answer has no body whatever its Content-Length says: sent as a
    // custom verb, the network layer would wait for one until the server closes.
    if (m_Verb == "HEAD" && !m_BodyDevice && m_Body.isEmpty())
        reply = manager->head(m_Request);
    else if (m_BodyDevice)
        reply = manager->sendCustomRequest(m_Request, m_Verb, m_BodyDevice);
    else if (!m_Body.isEmpty())
        reply = manager->sendCustomRequest(m_Request, m_Verb, m_Body);
    else
        reply = manager->sendCustomRequest(m_Request, m_Verb);
    send(reply);
    if (m_AbortNext) {
        // Its owner ended the operation before this request was made: it ends at once, before
        // the network layer sends anything, the way an aborted request ends.
        m_AbortNext = false;
        QV_LOG_DEBUG << "aborted before sending";
        m_Aborted = true;
        m_Reply->abort();
    }
}

bool CWebDAVImpl::hasRequestInFlight() const
{
    return m_Reply && m_Reply->isRunning();
}

void CWebDAVImpl::send(QNetworkReply *reply)
{
    m_Reply = reply;
    reply->setReadBufferSize(cReadBufferSize);
    bool ok = connect(reply, &QNetworkReply::downloadProgress, this, &CWebDAVImpl::onDownloadProgress);
    ok = ok && connect(reply, &QNetworkReply::uploadProgress, this, &CWebDAVImpl::onUploadProgress);
    ok = ok && connect(reply, &QNetworkReply::finished, this, &CWebDAVImpl::onRequestFinished);
    ok = ok && connect(reply, &QNetworkReply::sslErrors, this, &CWebDAVImpl::onSSLErrors);
    ok = ok && connect(reply, &QNetworkReply::readyRead, this, &CWebDAVImpl::onReadyRead);
    if (!ok)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
}

void CWebDAVImpl::deleteReply()
{
    if (!m_Reply)
        return;
    QNetworkReply *reply = m_Reply;
    m_Reply = nullptr;
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

// ---- Requests --------------------------------------------------------------------------------

void CWebDAVImpl::get(const CDownloadRange &range, QIODevice *dest)
{
    QV_PRINT_ASSERT(!dest || dest->isOpen());
    m_Request = initRequest(QStringLiteral("GET"));
    if (range.blocksize > 0) {
        m_Request.setRawHeader("Range",
            QStringLiteral("bytes=%1-%2")
                .arg(quint64(range.seekpos))
                .arg(quint64(range.seekpos + range.blocksize - 1))
                .toLatin1());
        m_ExpectedRemaining = quint64(range.blocksize);
    } else if (range.seekpos > 0) {
        m_Request.setRawHeader("Range", QStringLiteral("bytes=%1-").arg(quint64(range.seekpos)).toLatin1());
    }
    if (dest) {
        m_DownloadBuffer = dest;
    } else {
        m_Buffer->open(QIODevice::ReadWrite);
        m_DownloadBuffer = m_Buffer;
    }
    QV_PRINT_ASSERT(m_DownloadBuffer->isOpen());
    sendCurrent();
}

void CWebDAVImpl::get(qint64 seekpos, qint64 blocksize, QIODevice *dest)
{
    get(CDownloadRange {seekpos, blocksize}, dest);
}

void CWebDAVImpl::put(const QByteArray &content, bool overwrite)
{
    QV_PRINT_ASSERT(!content.isEmpty());
    m_Request = initRequest(QStringLiteral("PUT"));
    m_Request.setRawHeader("Overwrite", overwrite ? "T" : "F");
    // Stored as opaque bytes: a server must not guess a type from the body.
    m_Request.setRawHeader("Content-Type", "application/octet-stream");
    if (!m_LockToken.isEmpty())
        m_Request.setRawHeader("If",
            "<" + m_RequestURL.adjusted(QUrl::RemoveUserInfo).toEncoded() + "> (<" + m_LockToken + ">)");
    m_Body = content;
    sendCurrent();
}

void CWebDAVImpl::put(QIODevice *content, bool overwrite)
{
    putDevice(content, overwrite, 0);
}

void CWebDAVImpl::putAt(QIODevice *content, qint64 offset)
{
    if (content && content->isSequential()) {
        // The network layer would read a sequential body whole into memory to learn its length.
        qvPrintAssert("!content->isSequential()", __FILE__, __LINE__);
        return;
    }
    putDevice(content, true, qMax<qint64>(0, offset));
}

void CWebDAVImpl::putDevice(QIODevice *content, bool overwrite, qint64 offset)
{
    if (!content) {
        qvPrintAssert("content", __FILE__, __LINE__);
        return;
    }
    QV_PRINT_ASSERT(content->isOpen());
    m_Request = initRequest(QStringLiteral("PUT"));
    m_Request.setRawHeader("Overwrite", overwrite ? "T" : "F");
    // Stored as opaque bytes: a server must not guess a type from the body.
    m_Request.setRawHeader("Content-Type", "application/octet-stream");
    if (!m_LockToken.isEmpty())
        m_Request.setRawHeader("If",
            "<" + m_RequestURL.adjusted(QUrl::RemoveUserInfo).toEncoded() + "> (<" + m_LockToken + ">)");
    if (!content->isSequential()) {
        const qint64 length = content->size() - content->pos();
        m_Request.setHeader(QNetworkRequest::ContentLengthHeader, length);
        if (offset > 0 && length > 0)
            m_Request.setRawHeader("Content-Range",
                "bytes " + QByteArray::number(offset) + '-' + QByteArray::number(offset + length - 1) + "/*");
    }
    m_BodyDevice = content;
    m_BodyStart = content->isSequential() ? 0 : content->pos();
    // A body read only once cannot be sent again here: the network layer keeps its copy.
    if (content->isSequential())
        m_LayerChallengeRoad = true;
    sendCurrent();
}

void CWebDAVImpl::put(QSharedPointer<QIODevice> content, bool overwrite)
{
    QSharedPointer<QIODevice> hold = content;
    put(content.data(), overwrite);
    if (m_BodyDevice == content.data())
        m_BodyDeviceHold = hold;
}

void CWebDAVImpl::post(const QByteArray &content)
{
    QV_PRINT_ASSERT(!content.isEmpty());
    m_Request = initRequest(QStringLiteral("POST"));
    m_Body = content;
    sendCurrent();
}

void CWebDAVImpl::post(QIODevice *content)
{
    if (!content) {
        qvPrintAssert("content", __FILE__, __LINE__);
        return;
    }
    QV_PRINT_ASSERT(content->isOpen());
    m_Request = initRequest(QStringLiteral("POST"));
    m_BodyDevice = content;
    m_BodyStart = content->isSequential() ? 0 : content->pos();
    if (content->isSequential())
        m_LayerChallengeRoad = true;
    sendCurrent();
}

void CWebDAVImpl::post(QSharedPointer<QIODevice> content)
{
    QSharedPointer<QIODevice> hold = content;
    post(content.data());
    if (m_BodyDevice == content.data())
        m_BodyDeviceHold = hold;
}

void CWebDAVImpl::post(const CMultipartFormData &multipart)
{
    m_Request = initRequest(QStringLiteral("POST"));
    m_Request.setRawHeader(
        "Content-Type", QByteArrayLiteral("multipart/form-data; boundary=") + CMultipartFormData::cBoundary);
    m_Body = multipart.data();
    sendCurrent();
}

void CWebDAVImpl::mkcol()
{
    if (!m_RequestURL.toEncoded().endsWith('/')) {
        qvPrintAssert("m_RequestURL.toEncoded().endsWith('/')", __FILE__, __LINE__);
        return;
    }
    m_Request = initRequest(QStringLiteral("MKCOL"));
    sendCurrent();
}

void CWebDAVImpl::propfind(CPropfindQuery content, int depth)
{
    if (depth != 0 && depth != 1)
        qvThrowAssert("depth == 0 || depth == 1", __FILE__, __LINE__);
    m_Request = initRequest(QStringLiteral("PROPFIND"));
    m_Request.setRawHeader("Depth", QByteArray::number(depth));
    // Some servers refuse an XML body that does not say what it is (415).
    m_Request.setRawHeader("Content-Type", cWebDavXmlContentType);
    m_Body = QByteArray(content == eQueryDisplayName ? cWebDavPropfindDisplayName
            : content == eQueryLocks                 ? cWebDavPropfindLocks
            : content == eQuerySlot                  ? cWebDavPropfindSlot
            : content == eQuerySlotListing           ? cWebDavPropfindSlotListing
                                                     : cWebDavPropfindAll);
    sendCurrent();
}

void CWebDAVImpl::move(const QUrl &url, bool overwrite)
{
    QV_PRINT_ASSERT(url.authority() == m_RequestURL.authority());
    QV_PRINT_ASSERT(url != m_RequestURL);
    m_Request = initRequest(QStringLiteral("MOVE"));
    const QByteArray destination = url.adjusted(QUrl::RemoveUserInfo).toEncoded();
    m_Request.setRawHeader("Destination", destination);
    m_Request.setRawHeader("Overwrite", overwrite ? "T" : "F");
    // A lock held on the target slot is named for the target.
    if (!m_LockToken.isEmpty())
        m_Request.setRawHeader("If", "<" + destination + "> (<" + m_LockToken + ">)");
    sendCurrent();
}

void CWebDAVImpl::del()
{
    m_Request = initRequest(QStringLiteral("DELETE"));
    // A locked resource is deleted only by the holder of its lock.
    if (!m_LockToken.isEmpty())
        m_Request.setRawHeader("If",
            "<" + m_RequestURL.adjusted(QUrl::RemoveUserInfo).toEncoded() + "> (<" + m_LockToken + ">)");
    sendCurrent();
}

void CWebDAVImpl::head()
{
    m_Request = initRequest(QStringLiteral("HEAD"));
    sendCurrent();
}

void CWebDAVImpl::lock(int seconds, const QByteArray &owner)
{
    m_Request = initRequest(QStringLiteral("LOCK"));
    m_Request.setRawHeader("Timeout", "Second-" + QByteArray::number(qMax(1, seconds)));
    m_Request.setRawHeader("Depth", "0");
    m_Request.setRawHeader("Content-Type", cWebDavXmlContentType);
    m_Body = QByteArray(cWebDavLockInfo);
    if (!owner.isEmpty()) {
        const QString escaped = QString::fromUtf8(owner).toHtmlEscaped();
        m_Body.replace(
            "</D:lockinfo>", "<D:owner><D:href>" + escaped.toUtf8() + "</D:href></D:owner></D:lockinfo>");
    }
    sendCurrent();
}

void CWebDAVImpl::unlock(const QByteArray &token)
{
    m_Request = initRequest(QStringLiteral("UNLOCK"));
    m_Request.setRawHeader("Lock-Token", "<" + token + ">");
    sendCurrent();
}

void CWebDAVImpl::abort()
{
    if (!m_Reply) {
        QV_LOG_CRITICAL << "abort without request";
        return;
    }
    QV_LOG_DEBUG << "aborted";
    m_Aborted = true;
    m_Reply->abort();
}

// ---- Results ----------------------------------------------------------------------------------

int CWebDAVImpl::getLastStatusCode() const
{
    if (!m_Reply) {
        qvPrintAssert("m_Reply", __FILE__, __LINE__);
        return 0;
    }
    const QVariant status = m_Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

QVariant CWebDAVImpl::getLastStatusHeader(QNetworkRequest::KnownHeaders header) const
{
    if (!m_Reply) {
        qvPrintAssert("m_Reply", __FILE__, __LINE__);
        return QVariant();
    }
    return m_Reply->header(header);
}

QString CWebDAVImpl::getLastStatusHeader(const QByteArray &name) const
{
    if (!m_Reply) {
        qvPrintAssert("m_Reply", __FILE__, __LINE__);
        return QString();
    }
    return QString::fromUtf8(m_Reply->rawHeader(name));
}

QByteArray CWebDAVImpl::getData()
{
    if (m_DownloadBuffer) {
        if (m_DownloadBuffer != m_Buffer && m_DownloadBuffer->size() > cMaxMemoryBody)
            return QByteArray();
        if (!m_DownloadBuffer->isReadable())
            return QByteArray();
        m_DownloadBuffer->seek(0);
        return m_DownloadBuffer->readAll();
    }
    if (m_Reply)
        readIntoMemory();
    return m_Memory;
}

QByteArray CWebDAVImpl::lastLockToken() const
{
    QByteArray token = m_Reply ? m_Reply->rawHeader("Lock-Token").trimmed() : QByteArray();
    if (token.startsWith('<') && token.endsWith('>'))
        token = token.mid(1, token.size() - 2);
    // Sent back in a header: printable ASCII only, bounded.
    if (token.size() > 256)
        return QByteArray();
    for (const char c : token) {
        if (c <= 0x20 || c >= 0x7f || c == '<' || c == '>')
            return QByteArray();
    }
    return token;
}

QNetworkReply::NetworkError CWebDAVImpl::error() const
{
    if (!m_Reply)
        return QNetworkReply::UnknownNetworkError;
    const QNetworkReply::NetworkError e = m_Reply->error();
    if (e == QNetworkReply::OperationCanceledError) {
        if (m_TimedOut)
            return QNetworkReply::TimeoutError;
        // Ended here: all that was wanted came, or what came was the network's page.
        if (m_Done || m_ForeignAnswer)
            return QNetworkReply::NoError;
    }
    return e;
}

bool CWebDAVImpl::proxyAuthenticationFailed() const
{
    if (!m_Reply)
        return false;
    // Through an https tunnel the network layer reports no status, only the error.
    return m_Reply->error() == QNetworkReply::ProxyAuthenticationRequiredError
        || m_Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 407;
}

// ---- Reply handling ---------------------------------------------------------------------------

void CWebDAVImpl::readIntoMemory()
{
    const qint64 available = m_Reply->bytesAvailable();
    if (available <= 0)
        return;
    if (!m_ForeignAnswer && bodyStartPending())
        return;
    if (m_ForeignAnswer || noteForeignPage()) {
        m_Reply->read(available);
        return;
    }
    const int status = m_Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 limit = (status >= 200 && status < 300) ? cMaxMemoryBody : cMaxErrorBody;
    if (m_Memory.size() + available <= limit) {
        m_Memory += m_Reply->read(available);
        return;
    }
    if (status >= 200 && status < 300) {
        const CDepotLine told(m_RequestURL, "answer too large");
        QV_LOG(told.level()) << "Answer of" << urlForLog() << "is larger than" << limit << "bytes: refused"
                             << told.more();
        m_BodyTooLarge = true;
        m_Reply->abort();
        return;
    }
    // An error body is only logged: keep its start.
    m_Memory += m_Reply->read(qMax<qint64>(0, limit - m_Memory.size()));
    m_Reply->read(m_Reply->bytesAvailable());
}

void CWebDAVImpl::onReadyRead()
{
    if (!m_Reply) {
        qvPrintAssert("m_Reply", __FILE__, __LINE__);
        return;
    }
    if (sender() && sender() != m_Reply)
        return;
    if (!m_DownloadBuffer) {
        readIntoMemory();
        return;
    }
    if (!m_DownloadBuffer->isOpen()) {
        qvPrintAssert("m_DownloadBuffer->isOpen()", __FILE__, __LINE__);
        return;
    }
    const int status = getLastStatusCode();
    if (status < 200 || status > 299) {
        if (m_DownloadBuffer != m_Buffer)
            QV_LOG_WARNING << "won't write anything into external buffer" << status;
        // Kept (bounded) for the log, never written into the target.
        readIntoMemory();
        return;
    }
    if (!m_ForeignAnswer && bodyStartPending())
        return;
    if (m_Done || m_WriteFailed || m_ForeignAnswer || noteForeignPage()) {
        m_Reply->abort();
        return;
    }
    // Read through one reused block: no allocation per arrival of body bytes.
    if (m_ReadBlock.size() != cReadBlockSize)
        m_ReadBlock.resize(cReadBlockSize);
    while (m_Reply->bytesAvailable() > 0) {
        if (m_Done) {
            QV_LOG_DEBUG << "more data than expected";
            m_Reply->abort();
            return;
        }
        qint64 n = m_Reply->read(m_ReadBlock.data(), m_ReadBlock.size());
        if (n <= 0)
            break;
        if (m_ExpectedRemaining > 0) {
            if (quint64(n) >= m_ExpectedRemaining) {
                n = qint64(m_ExpectedRemaining);
                m_Done = true;
            }
            m_ExpectedRemaining -= quint64(n);
        } else if (m_DownloadBuffer == m_Buffer && m_BufferBytes->size() + n > cMaxMemoryBody) {
            const CDepotLine told(m_RequestURL, "answer too large");
            QV_LOG(told.level()) << "Answer of" << urlForLog() << "is larger than" << cMaxMemoryBody
                                 << "bytes: refused" << told.more();
            m_BodyTooLarge = true;
            m_Reply->abort();
            return;
        }
        errno = 0;
        const qint64 written = m_DownloadBuffer->write(m_ReadBlock.constData(), n);
        if (written != n) {
            // A short write sets no error of the device's own: the errno of the write names it.
            const int error = errno;
            // The local disk's state (full, or taken away): told once a while, the transfer waits.
            const CDepotLine told(m_RequestURL, "local write");
            QV_LOG(told.level()) << "error writing to device:" << written << "of" << n << "bytes written,"
                                 << CDiskFull::writeErrorText(error, m_DownloadBuffer->errorString())
                                 << told.more();
            // Nothing more is written behind the bytes that went missing, and the rest of the body
            // is not fetched for nothing: the request ends here.
            m_WriteFailed = true;
            m_Reply->abort();
            return;
        }
    }
}

bool CWebDAVImpl::bodyStartPending() const
{
    if (m_BodyJudged || !m_Reply->isRunning() || !CDepotAnswerJudge::carriesDepotData(m_Verb))
        return false;
    const int status = getLastStatusCode();
    if (status < 200 || status > 299)
        return false;
    return m_Reply->bytesAvailable() < 64 && CDepotAnswerJudge::mayBecomeHtmlDocument(m_Reply->peek(64));
}

bool CWebDAVImpl::noteForeignPage()
{
    if (m_ForeignAnswer)
        return true;
    const int status = getLastStatusCode();
    // The network's own answer by its definition: sign in to the network first.
    if (status == 511) {
        m_ForeignAnswer = true;
        const CDepotLine told(m_RequestURL, "page of its own");
        QV_LOG(told.level()) << "\"" << m_Method << "\"" << urlForLog()
                             << "was answered 511: the network asks to sign in to it first" << told.more();
        CDepotFailure::noteCause(m_RequestURL, CDepotFailure(CDepotFailure::ePageOfItsOwn, status));
        return true;
    }
    if (status < 200 || status > 299)
        return false;
    const bool ranged = !m_Request.rawHeader("Range").isEmpty();
    QByteArray start;
    if (CDepotAnswerJudge::carriesDepotData(m_Verb)) {
        if (m_BodyJudged && CDepotAnswerJudge::expectedSuccess(m_Verb, status, ranged))
            return false;
        start = m_Reply->peek(512);
        m_BodyJudged = true;
    }
    bool lengthKnown = false;
    const qint64 length = m_Reply->rawHeader("Content-Length").trimmed().toLongLong(&lengthKnown);
    const QByteArray type = m_Reply->rawHeader("Content-Type").split(';').value(0).trimmed().toLower();
    if (CDepotAnswerJudge::isDepotSuccess(
            m_Verb, status, ranged, start, m_ObjectSize, lengthKnown ? length : -1, type))
        return false;
    m_ForeignAnswer = true;
    const CDepotLine told(m_RequestURL, "page of its own");
    QV_LOG(told.level()) << "\"" << m_Method << "\"" << urlForLog() << "was answered" << status
                         << (type.isEmpty() ? QByteArray("without a type")
                                            : QByteArray("typed ") + type.left(64))
                         << "with what is not the depot's answer to it: the network answers in its place"
                         << told.more();
    CDepotFailure::noteCause(m_RequestURL, CDepotFailure(CDepotFailure::ePageOfItsOwn, status));
    return true;
}

void CWebDAVImpl::noteAskedWait(int status)
{
    const qint64 wait
        = CDepotFailure::retryAfterMs(m_Reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
    if (wait > 0)
        CDepotFailure::noteAskedWait(m_RequestURL, wait);
    CDepotFailure::noteCause(m_RequestURL,
        CDepotFailure::asksToWait(
            status, wait > 0 ? QDateTime::currentDateTimeUtc().addMSecs(wait) : QDateTime()));
}

bool CWebDAVImpl::followRedirect()
{
    const int status = getLastStatusCode();
    if (status < 300 || status > 399 || m_Aborted || m_TimedOut)
        return false;
    const QUrl location = m_Reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (location.isEmpty())
        return false;
    const QUrl target = m_Reply->url().resolved(location);
    const QString where = target.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery);
    switch (CDepotAnswerJudge::redirect(m_Verb, m_Reply->url(), target, m_RequestURL)) {
    case CDepotAnswerJudge::eRefused: {
        const CDepotLine told(m_RequestURL, "redirect refused");
        QV_LOG(told.level()) << "Redirect of" << urlForLog() << "not followed (never from https to http, "
                             << "only to http or https):" << where << told.more();
        return false;
    }
    case CDepotAnswerJudge::eForeign: {
        // Another host never serves the depot's own requests. A redirect that keeps the request's
        // method (307, 308) and the object's name is the depot's set-up sending its files to a
        // storage server (writes and listings too); any other one is the network's own page.
        m_ForeignAnswer = true;
        const bool storage
            = (status == 307 || status == 308) && CDepotAnswerJudge::keepsObjectName(m_Reply->url(), target);
        const CDepotLine told(m_RequestURL, "redirect elsewhere");
        QV_LOG(told.level()) << "Redirect of" << urlForLog() << "to another server not followed:" << where
                             << (storage ? "the depot sends its files there" : "") << told.more();
        CDepotFailure::noteCause(m_RequestURL,
            storage ? CDepotFailure::otherServer(CDepotFailure::eUploadsElsewhere, target)
                    : CDepotFailure(CDepotFailure::ePageOfItsOwn, status));
        if (storage)
            m_ErrorText = QStringLiteral("The depot sends its files to another server (%1), whose redirects "
                                         "of uploads are not followed.")
                              .arg(where);
        return false;
    }
    case CDepotAnswerJudge::eMoved: {
        m_MovedTo = target.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
        // The depot's address: the request's own path below it is not part of where it went.
        QUrl depot = m_RequestURL.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
        if (target.path() == m_Reply->url().path()) {
            depot.setScheme(target.scheme());
            depot.setHost(target.host());
            depot.setPort(target.port());
        } else {
            depot = m_MovedTo;
        }
        // Not the depot's answer either: its requests end as for the network's page.
        m_ForeignAnswer = true;
        const CDepotLine told(m_RequestURL, "depot moved");
        QV_LOG(told.level()) << "Redirect of" << urlForLog() << "not followed: the depot moved to" << where
                             << told.more();
        CDepotFailure::noteCause(m_RequestURL, CDepotFailure::moved(depot));
        return false;
    }
    case CDepotAnswerJudge::eFollowElsewhere:
    case CDepotAnswerJudge::eFollow:
        break;
    }
    // A second redirect to the very URL asked for (a server may send one, to set something up
    // first), or a chain longer than any depot's, never comes to the depot's answer: something
    // answers in its place, as with the network's page, and the request ends rather than being
    // taken for the depot's answer and tried again at once.
    const bool toItself
        = target.adjusted(QUrl::RemoveUserInfo) == m_Reply->url().adjusted(QUrl::RemoveUserInfo)
        && m_SelfRedirects++ > 0;
    if (toItself || m_Redirects >= cMaxRedirects) {
        m_ForeignAnswer = true;
        const CDepotLine told(m_RequestURL, "redirects");
        QV_LOG(told.level()) << (toItself ? "Redirect to the same URL for" : "Too many redirects for")
                             << urlForLog() << ": not the depot's answer" << told.more();
        CDepotFailure::noteCause(m_RequestURL, CDepotFailure(CDepotFailure::ePageOfItsOwn, status));
        return false;
    }
    if (!rewindBody()) {
        const CDepotLine told(m_RequestURL, "redirect of a stream");
        QV_LOG(told.level()) << "Redirect of" << urlForLog() << "with a streamed body not followed"
                             << told.more();
        return false;
    }
    ++m_Redirects;
    m_Elsewhere = !webDavSameOrigin(target, m_RequestURL);
    m_ElsewhereEveryRequest = m_Elsewhere && (status == 307 || status == 308)
        && CDepotAnswerJudge::keepsObjectName(m_Reply->url(), target);
    QV_LOG_DEBUG << "following redirect" << m_Redirects << "to" << (m_Elsewhere ? where : QString())
                 << target.path();
    m_Request.setUrl(target.adjusted(QUrl::RemoveUserInfo));
    // Another server is named by its own host; it gets no credentials of the depot (sendCurrent).
    m_Request.setRawHeader("Host", hostHeader(target));
    sendAgain();
    return true;
}

bool CWebDAVImpl::hasCredentials() const
{
    return !(m_User.isEmpty() && m_Password.isEmpty());
}

QByteArray CWebDAVImpl::basicAuthorization() const
{
    return "Basic " + (m_User.toUtf8() + ':' + m_Password.toUtf8()).toBase64();
}

bool CWebDAVImpl::rewindBody()
{
    if (!m_BodyDevice)
        return true;
    return !m_BodyDevice->isSequential() && m_BodyDevice->seek(m_BodyStart);
}

void CWebDAVImpl::sendAgain()
{
    QNetworkReply *old = m_Reply;
    m_Reply = nullptr;
    old->disconnect(this);
    old->deleteLater();
    m_Memory.clear();
    if (m_DownloadBuffer == m_Buffer) {
        m_BufferBytes->clear();
        m_Buffer->seek(0);
    }
    resetTimeout();
    sendCurrent();
}

// A 401 of the depot's own origin that this object answers itself: Basic (the only
// scheme offered) once per request with the credentials in the header; any other
// scheme goes back to the network layer, which answers it. A pre-authorised request
// refused (changed password or realm) forgets the origin and takes this road once.
bool CWebDAVImpl::answerAuthentication()
{
    if (getLastStatusCode() != 401 || m_Aborted || m_TimedOut || m_LayerChallengeRoad || !hasCredentials())
        return false;
    if (!webDavSameOrigin(m_Reply->url(), m_RequestURL))
        return false;
    if (m_PreAuthorised) {
        CWebDAVBasicOrigins::forget(m_RequestURL, m_User);
        m_PreAuthorised = false;
    }
    QList<QByteArray> challenges;
    for (const auto &header : m_Reply->rawHeaderPairs()) {
        if (header.first.toLower() == "www-authenticate")
            challenges << header.second;
    }
    if (m_ChallengeAnswered) {
        const QString realm = CWebDAVBasicOrigins::basicOnlyRealm(challenges);
        if (m_BasicSent && !realm.isNull() && realm != m_BasicRealm) {
            // The credentials went to one realm and the answer asks for another: no refusal of
            // the depot's password, something answers in the depot's place (a front that names a
            // new realm at every answer). The depot cannot be reached through it for now.
            m_ForeignAnswer = true;
            const CDepotLine told(m_RequestURL, "realm changes");
            QV_LOG(told.level()) << "\"" << m_Method << "\"" << urlForLog()
                                 << "was answered 401 for another realm than the one answered:"
                                 << "the server answers in the depot's place" << told.more();
            CDepotFailure::noteCause(m_RequestURL, CDepotFailure(CDepotFailure::eRealmChanges, 401));
            m_ErrorText = QStringLiteral("The server asks for a login in another realm at every answer.");
            return false;
        }
        QV_LOG_DEBUG << "wrong credentials supplied";
        m_AuthFailed = true;
        m_ErrorText = QStringLiteral("The server refused the user name or password of the depot.");
        return false;
    }
    if (challenges.isEmpty())
        return false;
    if (!rewindBody()) {
        const CDepotLine told(m_RequestURL, "challenge of a stream");
        QV_LOG(told.level()) << "Authentication of" << urlForLog() << "with a streamed body not answered"
                             << told.more();
        m_AuthFailed = true;
        return false;
    }
    const QString realm = CWebDAVBasicOrigins::basicOnlyRealm(challenges);
    m_ChallengeAnswered = true;
    if (realm.isNull()) {
        CWebDAVBasicOrigins::rememberOtherScheme(m_RequestURL);
        m_LayerChallengeRoad = true;
        m_BasicSent = false;
    } else {
        m_BasicRealm = realm;
        m_BasicSent = true;
    }
    sendAgain();
    return true;
}

void CWebDAVImpl::onRequestFinished()
{
    if (sender() && sender() != m_Reply)
        return;
    if (!m_Reply)
        return;
    if (!m_DownloadBuffer || getLastStatusCode() < 200 || getLastStatusCode() > 299)
        readIntoMemory();
    else
        onReadyRead();
    // Also an answer without a body: its status tells.
    noteForeignPage();
    if (answerAuthentication() || followRedirect())
        return;
    const QNetworkReply::NetworkError e = error();
    const int status = getLastStatusCode();
    m_Timeout.stop();
    if (status == 429 || status == 503)
        noteAskedWait(status);
    if (m_Elsewhere && !m_Aborted && !m_ForeignAnswer && !m_WriteFailed && !m_BodyTooLarge
        && (status == 0 || status == 401 || status == 403 || status == 407 || status >= 500)) {
        // The server the depot sent the request to gave no answer of its own (its 401 asks for
        // credentials, which it never gets): the object cannot be fetched from there.
        m_StorageUnreachable = m_Reply->url().adjusted(
            QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        const CDepotLine told(m_RequestURL, "storage server");
        QV_LOG(told.level()) << "\"" << m_Method << "\"" << urlForLog() << "was sent on to"
                             << m_StorageUnreachable.toString() << "which gave no answer (" << status
                             << enumToString<QNetworkReply>(int(e), "NetworkError") << ")" << told.more();
        // The depot's own host under https (or another port): the depot moved there, and that
        // is what the person is told, not a storage server of its own. A server of another
        // host, or of the same scheme, that asks for a login wants one of its own.
        const bool sameHost = m_StorageUnreachable.host().toLower() == m_RequestURL.host().toLower();
        const bool asksLogin = status == 401
            && (!sameHost || m_StorageUnreachable.scheme().toLower() == m_RequestURL.scheme().toLower());
        // A login asked there after a 307 or 308 of the object's own name: the uploads are sent
        // there too, and no login of that server would let them through.
        if (asksLogin) {
            CDepotFailure::noteCause(m_RequestURL,
                CDepotFailure::otherServer(m_ElsewhereEveryRequest ? CDepotFailure::eUploadsElsewhere
                                                                   : CDepotFailure::eStorageAsksLogin,
                    m_StorageUnreachable));
        } else if (sameHost) {
            QUrl depot
                = m_RequestURL.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
            depot.setScheme(m_StorageUnreachable.scheme());
            depot.setPort(m_StorageUnreachable.port());
            CDepotFailure::noteCause(m_RequestURL, CDepotFailure::moved(depot));
        } else {
            CDepotFailure::noteCause(m_RequestURL, CDepotFailure::storageNotReachable(m_StorageUnreachable));
        }
    }
    if (proxyAuthenticationFailed())
        CDepotFailure::noteCause(m_RequestURL, CDepotFailure(CDepotFailure::eProxyAsksLogin, 407));
    const bool answered = status != 0 && !m_TimedOut && !m_BodyTooLarge && !m_WriteFailed && !m_ForeignAnswer
        && m_StorageUnreachable.isEmpty() && (e == QNetworkReply::NoError || webDavStatusDerivedError(e));
    // Credentials accepted in answer to a Basic challenge: later requests there send them at once.
    if (answered && m_BasicSent && !m_PreAuthorised && status != 401 && status != 407) {
        CWebDAVBasicOrigins::remember(m_RequestURL, m_BasicRealm, m_User);
        QV_LOG_DEBUG << "Basic credentials accepted by" << CWebDAVBasicOrigins::originKey(m_RequestURL)
                     << "realm" << m_BasicRealm;
    }
    if (e == QNetworkReply::SslHandshakeFailedError)
        m_TlsFailure = CDepotFailure::fromTlsHandshake(m_CertificateErrors);
    if (!answered && m_ErrorText.isEmpty()) {
        if (m_TimedOut)
            m_ErrorText = QStringLiteral("The server did not answer within %1 seconds.")
                              .arg(m_TimeoutInterval / 1000.0);
        else if (m_BodyTooLarge)
            m_ErrorText = QStringLiteral("The server's answer is larger than this client accepts.");
        else if (!m_MovedTo.isEmpty())
            m_ErrorText = QStringLiteral("The depot moved to %1.").arg(m_MovedTo.toString());
        else if (m_ForeignAnswer)
            m_ErrorText = QStringLiteral("The network answers with a page of its own (a sign-in page, say), "
                                         "not the depot.");
        else if (!m_StorageUnreachable.isEmpty())
            m_ErrorText = QStringLiteral("The server %1 that the depot sends its files to cannot be reached.")
                              .arg(m_StorageUnreachable.toString());
        else
            m_ErrorText = m_Reply->errorString();
    }
    QV_LOG_DEBUG << this << "\"" << m_Method << "\"" << status << "\""
                 << enumToString<QNetworkReply>(int(e), "NetworkError") << "\""
                 << "\"" << urlForLog() << "\"";
    if (!answered && !m_Memory.isEmpty())
        QV_LOG_DEBUG << "answer body:" << m_Memory.left(512).toPercentEncoding(" /<>=\":.-_");
    emit requestFinished(!answered);
}

void CWebDAVImpl::onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    if (!authenticator) {
        qvPrintAssert("authenticator", __FILE__, __LINE__);
        return;
    }
    if (!reply) {
        qvPrintAssert("reply", __FILE__, __LINE__);
        return;
    }
    if (reply != m_Reply)
        return;
    // Leaving the authenticator empty ends the request with its 401 answer.
    if (!webDavSameOrigin(reply->url(), m_RequestURL)) {
        // The request's end tells the server and its 401.
        QV_LOG_DEBUG << "Authentication challenge of another server not answered";
        m_AuthFailed = true;
        return;
    }
    if (m_User.isEmpty() && m_Password.isEmpty()) {
        QV_LOG_DEBUG << "no credentials supplied";
        m_AuthFailed = true;
        return;
    }
    // Left empty, the 401 comes back with its challenge, answered in answerAuthentication().
    if (!m_LayerChallengeRoad)
        return;
    ++m_Challenges;
    if (m_Challenges > 1) {
        QV_LOG_DEBUG << "wrong credentials supplied";
        m_AuthFailed = true;
        m_ErrorText = QStringLiteral("The server refused the user name or password of the depot.");
        return;
    }
    authenticator->setUser(m_User);
    authenticator->setPassword(m_Password);
}

void CWebDAVImpl::onSSLErrors(const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &error : errors)
        texts << error.errorString();
    m_CertificateRefused = true;
    m_CertificateErrors = texts;
    // Never ignored: the handshake fails and the request reports its error.
    m_ErrorText
        = QStringLiteral("The certificate of %1 is not trusted (%2). Use a certificate from an authority "
                         "this computer trusts, or add the server's certificate authority to the "
                         "system's trusted certificates.")
              .arg(m_RequestURL.host(), texts.join(QLatin1String("; ")));
    // The server's set-up, which the person mends: no fault of the program, told once a while
    // although every request meets it.
    const CDepotLine told(m_RequestURL, "certificate");
    QV_LOG(told.level()) << m_ErrorText << told.more();
}

void CWebDAVImpl::onTimeout()
{
    if (!m_Reply)
        return;
    const qint64 quiet = m_SinceProgress.isValid() ? m_SinceProgress.elapsed() : qint64(m_TimeoutInterval);
    if (quiet < m_TimeoutInterval) {
        m_Timeout.start(int(m_TimeoutInterval - quiet));
        return;
    }
    QV_LOG_WARNING << "no progress for" << m_TimeoutInterval << "ms:"
                   << "\"" << m_Method << "\"" << urlForLog();
    m_TimedOut = true;
    m_Reply->abort();
}

void CWebDAVImpl::onDownloadProgress(qint64 bytes, qint64 total)
{
    if (sender() && sender() != m_Reply)
        return;
    noteProgress();
    emit downloadProgress(bytes, total);
}

void CWebDAVImpl::onUploadProgress(qint64 bytes, qint64 total)
{
    if (sender() && sender() != m_Reply)
        return;
    noteProgress();
    emit uploadProgress(bytes, total);
}
