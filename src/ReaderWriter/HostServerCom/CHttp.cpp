#include "CHttp.h"

#include "CHostServerTransferData.h"
#include "IniFile/CIniFileSettings.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVDeferredDelete.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QTimerEvent>
#include <QUrlQuery>

#include <limits>

namespace {

const char *const cRestoreIdItem = "K1RID";
const char *const cSeekPosItem = "SeekPos";
const char *const cMaximumLengthItem = "MaximumLength";
const char *const cRequestIdItem = "kv-id";

void setUrlQueryItem(QUrl &url, const QString &key, const QString &value)
{
    QUrlQuery query(url);
    query.removeAllQueryItems(key);
    query.addQueryItem(key, value);
    url.setQuery(query);
}

// A request with a body goes on a connection of its own, closed after the reply. On a
// kept-alive connection the network layer sends such a body apart from its header, and
// the small second segment waits for the server's delayed acknowledgement (about 40 ms
// per request here); a fresh connection is acknowledged at once.
void closeBodiedConnection(QNetworkRequest &request)
{
    request.setRawHeader("Connection", "close");
}

// A window of a shared source device: the bytes [start, start + length) and
// nothing else, so that a later block never sends the source from its start.
class CHttpUploadWindow : public QIODevice
{
public:
    CHttpUploadWindow(QSharedPointer<QIODevice> source, qint64 start, qint64 length, QObject *parent)
        : QIODevice(parent)
        , m_Source(std::move(source))
        , m_Start(start)
        , m_Length(length)
    {
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_Length; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 left = m_Length - pos();
        if (left <= 0)
            return 0;
        if (!m_Source->seek(m_Start + pos()))
            return -1;
        const qint64 got = m_Source->read(data, qMin(maxSize, left));
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QSharedPointer<QIODevice> m_Source;
    qint64 m_Start;
    qint64 m_Length;
};

} // namespace

CHttp::CHttp() = default;

CHttp::CHttp(const CHttp &other)
    : CPrototype<CHttp, 0, AProtocol, AProtocol>(other)
{
}

CHttp::~CHttp()
{
    finalize();
}

bool CHttp::initialize()
{
    createManager();
    m_TimeOut = CIniFileSettings::instance()->getTimeOut();
    return true;
}

void CHttp::createManager()
{
    m_NetworkManager = new QNetworkAccessManager;
    // Redirects are followed by hand (origin and chain checks); credentials are never
    // answered on a challenge: the own protocol authenticates with its key codes.
    m_NetworkManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (m_ProxySet)
        m_NetworkManager->setProxy(m_Proxy);
    const bool connRes
        = bool(connect(m_NetworkManager, &QNetworkAccessManager::finished, this, &CHttp::onFinish));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

void CHttp::finalize()
{
    saveKillTimer();
    IGuardedEmit::deleteEvent(m_ActualTransferData);
    m_ActualTransferData = nullptr;
    if (m_NetworkManager)
        m_NetworkManager->disconnect(this);
    for (EOperation op :
        {eLoginOp, eDownloadOp, eUploadOp, ePingOp, eRemoveOp, eDeleteOp, eCreateSpaceOp, eMoveOp, ePostOp}) {
        QNetworkReply *&field = replyField(op);
        if (field) {
            QNetworkReply *reply = field;
            field = nullptr;
            dropReply(reply);
        }
    }
    if (m_NetworkManager) {
        m_NetworkManager->disconnect(this);
        qvDeleteInItsThread(m_NetworkManager);
        m_NetworkManager = nullptr;
    }
}

void CHttp::setProxy(const QNetworkProxy &proxy)
{
    m_Proxy = proxy;
    m_ProxySet = true;
    if (m_NetworkManager)
        m_NetworkManager->setProxy(proxy);
}

bool CHttp::setActualTransferData(ITransferData *transferData)
{
    if (!transferData) {
        qvPrintAssert("transferData", __FILE__, __LINE__);
        return false;
    }
    if (transferData->getType() != ITransferData::eHostServer) {
        qvPrintAssert("(transferData->getType() == ITransferData::eHostServer)", __FILE__, __LINE__);
        IGuardedEmit::deleteEvent(transferData);
        return false;
    }
    if (transferData != m_ActualTransferData)
        IGuardedEmit::deleteEvent(m_ActualTransferData);
    m_ActualTransferData = transferData;
    return true;
}

bool CHttp::hostDontSupportRangeRequest(const QString &, const QString &) const
{
    return false;
}

void CHttp::resetRedirect()
{
    m_Redirected = false;
    m_RedirectURL.clear();
    m_RedirectCount = 0;
}

// ---- Key codes, restore ids, request ids ----------------------------------------------

bool CHttp::checkAndCorrectRestoreID(QUrl &url, int type, bool required)
{
    QUrlQuery query(url);
    if (required && (type == CTransferUrl2::eQV2 || type == CTransferUrl2::eQVP)) {
        bool ok = false;
        const qint64 restoreId = query.queryItemValue(QLatin1String(cRestoreIdItem)).toLongLong(&ok);
        return ok && restoreId > 0;
    }
    if (query.hasQueryItem(QLatin1String(cRestoreIdItem))) {
        query.removeAllQueryItems(QLatin1String(cRestoreIdItem));
        url.setQuery(query);
    }
    return true;
}

QString CHttp::makeRequestId()
{
    // "tt", the time plus a random number, and the time of the process's first id.
    static const qint64 constPart = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 randVal = now + qint64(QRandomGenerator::global()->bounded(1 << 30));
    return QStringLiteral("tt%1%2").arg(randVal).arg(constPart).left(32);
}

QString CHttp::logExcerpt(const QByteArray &body, int limit)
{
    QString text;
    const int shown = qMin(body.size(), limit);
    text.reserve(shown + 32);
    for (int i = 0; i < shown; ++i) {
        const uchar c = uchar(body.at(i));
        if (c >= 0x20 && c < 0x7f && c != '\\')
            text.append(QLatin1Char(char(c)));
        else if (c == '\\')
            text.append(QLatin1String("\\\\"));
        else if (c == '\n')
            text.append(QLatin1String("\\n"));
        else if (c == '\r')
            text.append(QLatin1String("\\r"));
        else
            text.append(QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0')));
    }
    if (body.size() > shown)
        text.append(QStringLiteral(" ... (%1 bytes)").arg(body.size()));
    return text;
}

// ---- Issuing a request ------------------------------------------------------------------

void CHttp::beginOperation(const CTransferUrl2 &url)
{
    ++m_OperationSerial;
    m_Failed = false;
    m_Aborted = false;
    // A call of the caller is a new operation, never the repetition of an older redirect.
    m_Redirected = false;
    m_InternalRedirect = false;
    m_RedirectChain = 0;
    m_TransferURL = url;
}

bool CHttp::prepareUrl(QUrl &url, bool restoreIdRequired)
{
    if (!checkAndCorrectRestoreID(url, m_TransferURL.getType(), restoreIdRequired)) {
        refuse(restoreIdRequired ? "checkAndCorrectRestoreID(url, true)"
                                 : "checkAndCorrectRestoreID(url, false)");
        return false;
    }
    setUrlQueryItem(url, QLatin1String(cRequestIdItem), makeRequestId());
    if (!CTransferUrl2::isValid(url)) {
        refuse("url.isValid()");
        return false;
    }
    return true;
}

QNetworkRequest CHttp::buildRequest(const QUrl &url, bool alwaysNetwork) const
{
    // User name and password never travel in a request URL.
    QUrl target(url);
    target.setUserInfo(QString());
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (alwaysNetwork)
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A compressed reply would not match the lengths and positions of the protocol.
    request.setRawHeader("Accept-Encoding", "identity");
    const QByteArray agent = CIniFileSettings::instance()->userAgent();
    if (!agent.isEmpty())
        request.setRawHeader("User-Agent", agent);
    return request;
}

void CHttp::addSessionHeaders(QNetworkRequest &request) const
{
    auto *data = static_cast<CHostServerTransferData *>(m_ActualTransferData);
    request.setRawHeader("K1Session", data->getSession());
    request.setRawHeader("K1KeyCode", data->getKeyCode());
}

void CHttp::send(EOperation operation, QNetworkReply *reply)
{
    replyField(operation) = reply;
    m_Body.clear();
    m_BodyTooLarge = false;
    reply->setReadBufferSize(cReadBufferSize);
    bool connRes = bool(connect(reply, &QNetworkReply::readyRead, this, &CHttp::onReadyRead));
    if (operation == ePingOp)
        connRes = connRes && bool(connect(reply, &QNetworkReply::errorOccurred, this, &CHttp::onPingError));
    else
        connRes = connRes && bool(connect(reply, &QNetworkReply::errorOccurred, this, &CHttp::onError));
    connRes = connRes && bool(connect(reply, &QNetworkReply::sslErrors, this, &CHttp::onSslErrors));
    if (operation == eDownloadOp || operation == eUploadOp) {
        connRes = connRes
            && bool(connect(reply, &QNetworkReply::uploadProgress, this, &CHttp::onTransferProgress));
        // A download that keeps receiving is not timed out.
        connRes = connRes
            && bool(connect(reply, &QNetworkReply::downloadProgress, this, &CHttp::onTransferProgress));
    }
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    saveStartTimer(m_TimeOut);
}

void CHttp::refuse(const char *assertion, AProtocol::TInternalErrorType error)
{
    qvPrintAssert(assertion, __FILE__, __LINE__);
    saveKillTimer();
    const quint64 serial = m_OperationSerial;
    QPointer<CHttp> self(this);
    // From the event loop: the caller has returned from its call before it hears the outcome.
    QTimer::singleShot(0, this, [self, serial, error]() {
        if (!self || self->m_OperationSerial != serial || self->m_Aborted)
            return;
        emit self->doInternalError(error);
    });
}

void CHttp::download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool plainRange)
{
    beginOperation(url);
    m_SeekPosition = seekPos;
    m_TransferLength = maxLength;
    m_PlainRange = plainRange;
    startDownload(url.getUrl());
}

void CHttp::startDownload(QUrl url)
{
    const bool external = m_Redirected && !m_InternalRedirect;
    const bool ownRange = !m_PlainRange && !external;
    if (ownRange) {
        setUrlQueryItem(url, QLatin1String(cSeekPosItem), QString::number(m_SeekPosition));
        setUrlQueryItem(url, QLatin1String(cMaximumLengthItem), QString::number(m_TransferLength));
    }
    if (!prepareUrl(url, ownRange))
        return;
    QV_LOG_DEBUG << "download" << url.toString(QUrl::RemoveUserInfo);

    QNetworkRequest request = buildRequest(url, true);
    if (!m_PlainRange) {
        request.setRawHeader("Seek-Pos", QByteArray::number(m_SeekPosition));
        request.setRawHeader("Maximum-Length", QByteArray::number(m_TransferLength));
    }
    if (m_PlainRange || external) {
        // Maximum length 0 asks for the rest of the object.
        QByteArray range = "bytes=" + QByteArray::number(m_SeekPosition) + '-';
        if (m_TransferLength > 0)
            range += QByteArray::number(m_SeekPosition + m_TransferLength - 1);
        request.setRawHeader("Range", range);
    }
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    if (m_RedirectCount <= 2)
        request.setRawHeader("Redirect", "T");
    request.setRawHeader("Connection", "keep-alive");
    send(eDownloadOp, m_NetworkManager->get(request));
}

void CHttp::login(const CTransferUrl2 &url)
{
    beginOperation(url);
    QUrl target = url.getUrl();
    if (!prepareUrl(target, true))
        return;
    QV_LOG_DEBUG << "login" << target.toString(QUrl::RemoveUserInfo);
    QNetworkRequest request = buildRequest(target, true);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    closeBodiedConnection(request);
    send(eLoginOp, m_NetworkManager->post(request, QByteArrayLiteral("LOGIN")));
}

void CHttp::uploadPerPost(const CTransferUrl2 &url, QByteArray &body)
{
    beginOperation(url);
    m_UploadData = body;
    startPost(url.getUrl());
}

void CHttp::startPost(QUrl url)
{
    if (!prepareUrl(url, false))
        return;
    QV_LOG_DEBUG << "uploadPerPost" << url.toString(QUrl::RemoveUserInfo);
    QNetworkRequest request = buildRequest(url, true);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    closeBodiedConnection(request);
    send(ePostOp, m_NetworkManager->post(request, m_UploadData));
}

void CHttp::ping(const CTransferUrl2 &url, const QByteArray &body)
{
    beginOperation(url);
    QUrl target = url.getUrl();
    checkAndCorrectRestoreID(target, url.getType(), false);
    setUrlQueryItem(target, QLatin1String(cRequestIdItem), makeRequestId());
    if (!CTransferUrl2::isValid(target)) {
        qvPrintAssert("url.isValid()", __FILE__, __LINE__);
        // A ping reports through the proxy signals only.
        const quint64 serial = m_OperationSerial;
        QPointer<CHttp> self(this);
        QTimer::singleShot(0, this, [self, serial]() {
            if (self && self->m_OperationSerial == serial && !self->m_Aborted)
                emit self->doProxyError(QNetworkReply::ProtocolInvalidOperationError);
        });
        return;
    }
    QV_LOG_DEBUG << "ping" << target.toString(QUrl::RemoveUserInfo);
    QNetworkReply *reply = nullptr;
    if (body.isEmpty()) {
        reply = m_NetworkManager->get(buildRequest(target, false));
    } else {
        QNetworkRequest request = buildRequest(target, true);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        closeBodiedConnection(request);
        reply = m_NetworkManager->post(request, body);
    }
    send(ePingOp, reply);
}

void CHttp::createSpace(const CTransferUrl2 &url, ITransferData *data, const QByteArray &body)
{
    IGuardedEmit::deleteEvent(data);
    beginOperation(url);
    QUrl target = url.getUrl();
    if (!prepareUrl(target, false))
        return;
    QV_LOG_DEBUG << "createSpace" << target.toString(QUrl::RemoveUserInfo);
    QNetworkRequest request = buildRequest(target, true);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    closeBodiedConnection(request);
    send(eCreateSpaceOp, m_NetworkManager->post(request, body));
}

bool CHttp::beginWrite(const CTransferUrl2 &url, ITransferData *data)
{
    beginOperation(url);
    if (!setActualTransferData(data)) {
        refuse("res");
        return false;
    }
    return true;
}

void CHttp::postWithSession(EOperation operation, const QUrl &url, const QByteArray &body)
{
    QNetworkRequest request = buildRequest(url, true);
    addSessionHeaders(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    closeBodiedConnection(request);
    send(operation, m_NetworkManager->post(request, body));
}

void CHttp::del(const CTransferUrl2 &url, ITransferData *data)
{
    if (beginWrite(url, data))
        startDelete(url.getUrl());
}

void CHttp::startDelete(QUrl url)
{
    if (!prepareUrl(url, true))
        return;
    QV_LOG_DEBUG << "del" << url.toString(QUrl::RemoveUserInfo);
    postWithSession(eDeleteOp, url, QByteArrayLiteral("REMOVE"));
}

void CHttp::deleteDirectory(const CTransferUrl2 &url, ITransferData *data)
{
    if (beginWrite(url, data))
        startRemove(url.getUrl());
}

void CHttp::startRemove(QUrl url)
{
    if (!prepareUrl(url, false))
        return;
    QV_LOG_DEBUG << "deleting directory ..." << url.toString(QUrl::RemoveUserInfo);
    postWithSession(eRemoveOp, url, QByteArrayLiteral("DELETE"));
}

void CHttp::move(const CTransferUrl2 &source, const CTransferUrl2 &target, bool, bool, ITransferData *data)
{
    if (!beginWrite(source, data))
        return;
    m_DestURL = target;
    startMove(source.getUrl());
}

void CHttp::startMove(QUrl url)
{
    if (!m_DestURL.isValid()) {
        refuse("destURL.isValid()");
        return;
    }
    const QString path = m_DestURL.getPathText();
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) {
        refuse("(!path.isEmpty() && !path.endsWithSlash())");
        return;
    }
    const QString destName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QV_LOG_DEBUG << destName;
    if (!destName.endsWith(QLatin1String(".log"))) {
        refuse("destPath.endsWith(\".log\")");
        return;
    }
    if (!prepareUrl(url, true))
        return;
    QV_LOG_DEBUG << "moving ..." << url.toString(QUrl::RemoveUserInfo) << m_DestURL;
    postWithSession(eMoveOp, url, QByteArrayLiteral("RENAME\r\n") + destName.toUtf8());
}

void CHttp::upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
    QByteArray &body, bool, bool)
{
    if (!beginWrite(url, data))
        return;
    m_SeekPosition = seekPos;
    m_TransferLength = length;
    m_UploadData = body;
    m_UploadDevice.reset();
    startUpload(url.getUrl());
}

void CHttp::upload(quint64 seekPos, quint64 length, const CTransferUrl2 &url, ITransferData *data,
    QSharedPointer<QIODevice> source, bool, bool)
{
    if (!beginWrite(url, data))
        return;
    m_SeekPosition = seekPos;
    m_TransferLength = length;
    m_UploadData.clear();
    m_UploadDevice = source;
    startUpload(url.getUrl());
}

void CHttp::startUpload(QUrl url)
{
    if (!prepareUrl(url, true))
        return;
    QIODevice *window = nullptr;
    if (m_UploadDevice) {
        // The block's bytes from the seek position on; length 0 sends the rest of the source.
        const qint64 size
            = m_UploadDevice->isOpen() && !m_UploadDevice->isSequential() ? m_UploadDevice->size() : -1;
        const quint64 start = m_SeekPosition;
        if (size < 0 || start > quint64(size)
            || (m_TransferLength > 0 && m_TransferLength > quint64(size) - start)) {
            QV_LOG_WARNING << "upload source holds" << size << "bytes, not the block at" << start << "of"
                           << m_TransferLength;
            refuse("source", eReadingSource);
            return;
        }
        const qint64 length = m_TransferLength > 0 ? qint64(m_TransferLength) : size - qint64(start);
        window = new CHttpUploadWindow(m_UploadDevice, qint64(start), length, nullptr);
        window->open(QIODevice::ReadOnly);
    }
    QV_LOG_DEBUG << "upload" << url.toString(QUrl::RemoveUserInfo);
    QNetworkRequest request = buildRequest(url, true);
    addSessionHeaders(request);
    const QByteArray digest = static_cast<CHostServerTransferData *>(m_ActualTransferData)->getMD5Check();
    if (!digest.isEmpty()) {
        QV_LOG_DEBUG << "Hash " << digest.toHex();
        request.setRawHeader("K1MD5Check", digest.toHex());
    }
    if (m_SeekPosition != 0)
        request.setRawHeader("Seek-Pos", QByteArray::number(m_SeekPosition));
    else if (m_TransferLength == 0)
        request.setRawHeader("Seek-Pos", "EOF");
    closeBodiedConnection(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    QNetworkReply *reply = nullptr;
    if (window) {
        reply = m_NetworkManager->put(request, window);
        window->setParent(reply);
    } else {
        reply = m_NetworkManager->put(request, m_UploadData);
    }
    send(eUploadOp, reply);
}

// ---- Time-out and abort -----------------------------------------------------------------

void CHttp::saveKillTimer()
{
    if (m_ActualTimerID != 0)
        killTimer(m_ActualTimerID);
    m_ActualTimerID = 0;
}

void CHttp::saveStartTimer(quint64 ms)
{
    saveKillTimer();
    m_ActualTimerID = startTimer(
        int(quint32(ms) > quint32(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                   : int(quint32(ms))));
}

void CHttp::onTransferProgress(qint64 sent, qint64 total)
{
    if (sent <= 0 || m_ActualTimerID == 0)
        return;
    saveStartTimer(sent == total ? 3 * m_TimeOut : m_TimeOut);
}

void CHttp::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_ActualTimerID) {
        QV_LOG_DEBUG << QStringLiteral("Timer event - received: %1 , actual: %2")
                            .arg(event->timerId())
                            .arg(m_ActualTimerID);
        saveKillTimer();
        // The request ends here: a reply that comes later would be a second outcome.
        for (EOperation op : {eLoginOp, eDownloadOp, eUploadOp, ePingOp, eRemoveOp, eDeleteOp, eCreateSpaceOp,
                 eMoveOp, ePostOp}) {
            if (replyField(op))
                releaseReply(op);
        }
        m_Failed = true;
        emit doTimeOut();
        return;
    }
    if (m_ActualTimerID != 0)
        qvPrintAssert("!m_ActualTimerID", __FILE__, __LINE__);
    QV_LOG_CRITICAL << QStringLiteral("Ivalid timerID - received: %1 , actual: %2")
                           .arg(event->timerId())
                           .arg(m_ActualTimerID);
    killTimer(event->timerId());
}

void CHttp::abort()
{
    QV_LOG_DEBUG << "Aborting ...";
    saveKillTimer();
    if (m_Failed || m_Aborted) {
        QV_LOG_DEBUG << "cannot abort.";
        return;
    }
    m_Aborted = true;
    for (EOperation op :
        {eLoginOp, eDownloadOp, eUploadOp, ePingOp, eRemoveOp, eDeleteOp, eCreateSpaceOp, eMoveOp, ePostOp}) {
        if (replyField(op))
            releaseReply(op);
    }
}
