// The reply side of the own hosting protocol: redirects, success per operation,
// error replies and their documents.
#include "CDepotAnswerJudge.h"
#include "CDepotFailure.h"
#include "CHttp.h"
#include "CKeyCode.h"

#include "CHostServerTransferData.h"
#include "IniFile/CXMLReader.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslError>
#include <QUrlQuery>

#include <limits>

namespace {

// The body as text up to its first zero byte.
QByteArray textUpToZero(const QByteArray &body)
{
    // indexOf gives -1 when no zero byte is found, and then the whole body counts; a zero at index
    // 0 gives an empty text.
    const int zero = body.indexOf('\0');
    return zero < 0 ? body : body.left(zero);
}

// Compares letter by letter, case included, so callers pass the scheme in lower case.
bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    // One default serves both sides, because the result is true only if the schemes are equal. An
    // https URL without a port thus matches the same host with port 443 written out, and an http
    // URL matches port 80.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == b.scheme().toLower() && a.host().toLower() == b.host().toLower()
        && a.port(defaultPort) == b.port(defaultPort);
}

// A session goes back to the server as a header: printable ASCII, bounded.
bool isAcceptableSession(const QByteArray &session)
{
    if (session.isEmpty() || session.size() > CHttp::cMaxSessionLength)
        return false;
    for (const char c : session) {
        // Space, line breaks and other control bytes fail the first test. Bytes above 0x7f fail on
        // every platform: where char is signed they are negative and fail the first test, where it
        // is unsigned they fail the second.
        if (c <= 0x20 || c >= 0x7f)
            return false;
    }
    return true;
}

// Hexadecimal digits in pairs, bounded; empty is allowed (no next code sent).
bool isAcceptableNextCode(const QByteArray &hex)
{
    // Two digits make one byte, so an odd count cannot be whole: "0a1f" passes and later gives two
    // bytes, "0a1" is refused. The check has to come before QByteArray::fromHex, which skips
    // characters that are no digits instead of failing and would give a wrong code without notice.
    if (hex.size() > CHttp::cMaxNextCodeLength || hex.size() % 2 != 0)
        return false;
    for (const char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

// ---- Reply bookkeeping ---------------------------------------------------------------

QNetworkReply *&CHttp::replyField(EOperation operation)
{
    // The function returns a reference, so callers can read and clear a field through it. For
    // eNoOperation there is no field, and this variable stands in; it is set back to null below,
    // so that nothing written through an earlier reference is seen again.
    thread_local QNetworkReply *none = nullptr;
    switch (operation) {
    case eLoginOp:
        return m_LoginReply;
    case eDownloadOp:
        return m_DownloadReply;
    case eCreateSpaceOp:
        return m_CreateSpaceReply;
    case ePingOp:
        return m_PingReply;
    case ePostOp:
        return m_PostReply;
    case eUploadOp:
        return m_UploadReply;
    case eRemoveOp:
        return m_RemoveReply;
    case eDeleteOp:
        return m_DeleteReply;
    case eMoveOp:
        return m_MoveReply;
    case eNoOperation:
        break;
    }
    none = nullptr;
    return none;
}

CHttp::EOperation CHttp::operationOf(const QNetworkReply *reply) const
{
    // The null check must come first: the field of an idle operation is null too, and a null reply
    // would be taken for the login's. After that only pointers are compared, the reply itself is
    // not touched.
    if (!reply)
        return eNoOperation;
    if (reply == m_LoginReply)
        return eLoginOp;
    if (reply == m_DownloadReply)
        return eDownloadOp;
    if (reply == m_CreateSpaceReply)
        return eCreateSpaceOp;
    if (reply == m_PingReply)
        return ePingOp;
    if (reply == m_PostReply)
        return ePostOp;
    if (reply == m_UploadReply)
        return eUploadOp;
    if (reply == m_RemoveReply)
        return eRemoveOp;
    if (reply == m_DeleteReply)
        return eDeleteOp;
    if (reply == m_MoveReply)
        return eMoveOp;
    return eNoOperation;
}

void CHttp::releaseReply(EOperation operation)
{
    QNetworkReply *&field = replyField(operation);
    QNetworkReply *reply = field;
    // The field is emptied before the reply is dropped. abort() can bring the finished signal at
    // once, and operationOf must by then answer eNoOperation for this reply.
    field = nullptr;
    if (reply)
        dropReply(reply);
}

void CHttp::dropReply(QNetworkReply *reply)
{
    // Nothing of this reply reaches the instance again; the manager's finished signal of an
    // aborted reply finds no operation and is ignored.
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    // Often this runs inside a slot that the reply's own end has called, so the object has to live
    // until control is back in the event loop.
    reply->deleteLater();
}

bool CHttp::cleanUpReply(QNetworkReply *reply, QByteArray &body)
{
    // False tells the caller to emit no success. The text is copied from m_Body, where readBody
    // has gathered it, and not read from the reply, whose buffer is already empty by now.
    saveKillTimer();
    if (m_Aborted)
        return false;
    if (!reply) {
        qvPrintAssert("reply", __FILE__, __LINE__);
        return false;
    }
    body = m_Body;
    releaseReply(operationOf(reply));
    return true;
}

qint64 CHttp::bodyLimit(EOperation operation) const
{
    switch (operation) {
    case eDownloadOp:
        // With a transfer length of zero there is no size to hold the answer to, so a fixed cap
        // applies. Otherwise the body may be as long as m_TransferLength and no longer.
        if (m_TransferLength == 0)
            return cMaxOpenDownloadBody;
        // The comparison is made unsigned, before the conversion: a very large quint64 turned into
        // qint64 could become negative and refuse every body. A length of 5000000000, for example,
        // gives the limit 2147483647.
        return m_TransferLength > quint64(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : qint64(m_TransferLength);
    case ePostOp:
        return cMaxPostBody;
    default:
        return cMaxSmallBody;
    }
}

void CHttp::readBody(QNetworkReply *reply)
{
    // Called from onReadyRead while data arrives and once more from onFinish for the rest. All
    // operations gather in the same m_Body. Once the body was found too large, later data is no
    // longer looked at.
    const qint64 available = reply->bytesAvailable();
    if (available <= 0 || m_BodyTooLarge)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer was recognised, and this counts as an error reply.
    // Redirects count as one too, since their status is 300 or more, so their bodies get the small
    // cap as well.
    const bool errorReply = !status.isValid() || status.toInt() >= 300;
    const EOperation operation = operationOf(reply);
    const qint64 limit = errorReply ? cMaxErrorBody : bodyLimit(operation);
    // Tested before reading, so the limit also bounds the memory used. With a limit of 100 and 80
    // bytes held, 20 more are taken, while 21 more lead to the branches below.
    if (m_Body.size() + available <= limit) {
        m_Body += reply->read(available);
        return;
    }
    if (errorReply) {
        // An error body is only looked at: keep its start, drop the rest.
        m_Body += reply->read(qMax<qint64>(0, limit - m_Body.size()));
        reply->read(reply->bytesAvailable());
        return;
    }
    // Set before abort(), which can run onFinish at once: onFinish looks at this flag first, and
    // without it the aborted reply would be handled as an ordinary network failure. If onFinish
    // itself made this call, it reads the flag right afterwards.
    m_BodyTooLarge = true;
    const CDepotLine told(reply->url(), "reply too large");
    QV_LOG(told.level()) << "Reply of" << reply->url().toString(QUrl::RemoveUserInfo) << "is larger than"
                         << limit << "bytes: refused" << told.more();
    reply->abort();
}

void CHttp::onReadyRead()
{
    // A sender that is no reply gives null here, and operationOf turns null as well as an already
    // released reply into eNoOperation, so neither adds anything to the body of the current
    // request.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (operationOf(reply) == eNoOperation)
        return;
    readBody(reply);
}

void CHttp::onSslErrors(const QList<QSslError> &errors)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    QStringList texts;
    for (const QSslError &error : errors)
        texts << error.errorString();
    // Never ignored: the connection fails and the request reports its error. The server's set-up,
    // which the person mends: no fault of the program, told once a while at every try.
    const CDepotLine told(reply ? reply->url() : QUrl(), "certificate");
    QV_LOG(told.level()) << "The certificate of" << (reply ? reply->url().host() : QString())
                         << "is not trusted:" << texts.join(QLatin1String("; "))
                         << "- the depot must present a certificate this system trusts." << told.more();
}

void CHttp::onError(QNetworkReply::NetworkError code)
{
    if (operationOf(qobject_cast<QNetworkReply *>(sender())) == eNoOperation)
        return;
    // Decided when the reply has finished (onFinish), from its HTTP status first.
    QV_LOG_DEBUG << "Network error" << int(code);
    m_Failed = true;
}

void CHttp::onPingError(QNetworkReply::NetworkError code)
{
    onError(code);
}

// ---- Finished replies -------------------------------------------------------------------

void CHttp::onFinish(QNetworkReply *reply)
{
    if (!reply)
        return;
    const EOperation operation = operationOf(reply);
    if (operation == eNoOperation) {
        // A reply of a request that has already ended (aborted, timed out).
        reply->disconnect(this);
        reply->deleteLater();
        return;
    }
    saveKillTimer();
    if (m_Aborted) {
        releaseReply(operation);
        return;
    }
    // The last bytes may not have been taken by onReadyRead yet. They must be in m_Body before the
    // checks below and the operation's own handler judge it.
    readBody(reply);
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 stands for no HTTP answer at all. It is below 200, so such a reply goes to handleFailure,
    // which then decides by the network error.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;

    // Comes before the status checks, because the abort in readBody leaves an error on the reply
    // that would send it to handleFailure.
    if (m_BodyTooLarge) {
        m_Failed = true;
        releaseReply(operation);
        // A ping tells its failures through doProxyError, the other operations through
        // doInternalError; the same split returns in redirectNotFollowed and handleFailure.
        if (operation == ePingOp)
            emit doProxyError(QNetworkReply::UnknownContentError);
        else
            reportError(eUnknownError);
        return;
    }
    if (status >= 300 && status < 400) {
        // The target may be relative and is resolved against the URL that answered: "/new" in an
        // answer to "/old/x" becomes "/new" on the same host. A 3xx status without a target, such
        // as 304, is no redirect here and ends as a failure below.
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!target.isEmpty()) {
            handleRedirect(operation, reply, reply->url().resolved(target));
            return;
        }
    }
    // Both the status and the error are needed: a reply can carry the status 200 and still have
    // broken off with a network error.
    if (status < 200 || status >= 300 || reply->error() != QNetworkReply::NoError) {
        handleFailure(operation, reply, status);
        return;
    }
    // A page reached through a redirect to another site is shown by the operation's own road.
    if (isPageInPlaceOfAnswer(operation, reply) && !isHtmlAfterExternalRedirect(m_Body)) {
        const CDepotLine told(m_TransferURL.getRequestUrl(), "page of its own");
        QV_LOG(told.level()) << "Reply of" << reply->url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                             << "is" << status
                             << "without what the depot's answer carries: the network answers in its place"
                             << told.more();
        // Noted before the error is emitted, since a directly connected slot runs inside
        // reportError and could otherwise not find the cause yet.
        CDepotFailure::noteCause(
            m_TransferURL.getRequestUrl(), CDepotFailure(CDepotFailure::ePageOfItsOwn, status));
        releaseReply(operation);
        reportError(eRedirectedToUnknownWebsite);
        return;
    }
    // The reply is still held at this point. Each handler first takes what it needs from it and
    // then releases it.
    switch (operation) {
    case eLoginOp:
        onLoginFinished(reply);
        break;
    case eDownloadOp:
        onDownloadFinished(reply);
        break;
    case eCreateSpaceOp:
        onCreateSpaceFinished(reply);
        break;
    case ePingOp:
        onPingFinished(reply);
        break;
    case ePostOp:
        onPostFinished(reply);
        break;
    case eUploadOp:
        onUploadFinished(reply);
        break;
    case eRemoveOp:
        onDeleteDirectoryFinished(reply);
        break;
    case eDeleteOp:
        onDeleteFileFinished(reply);
        break;
    case eMoveOp:
        onMoveFinished(reply);
        break;
    case eNoOperation:
        break;
    }
}

void CHttp::reportError(AProtocol::TInternalErrorType error)
{
    // The flag is set before the emit, so slots already see the request as failed. Callers release
    // their reply before they come here; a slot that starts the next request then finds the
    // operation's field empty.
    m_Failed = true;
    emit doInternalError(error);
}

void CHttp::emitHostData(EOperation operation, CHostServerTransferData *data)
{
    switch (operation) {
    case eLoginOp:
        // The signal is given twice, once as a name and once as a lambda that emits it. Both must
        // name the same signal, here and in the cases below.
        emitTransferData(data, SIGNAL(doLoginSuccessful(ITransferData *)),
            [this](ITransferData *copy) { emit doLoginSuccessful(copy); });
        break;
    case eDownloadOp:
        emitTransferData(data, SIGNAL(doDownloadComplete(ITransferData *)),
            [this](ITransferData *copy) { emit doDownloadComplete(copy); });
        break;
    case eUploadOp:
        emitTransferData(data, SIGNAL(doUploadComplete(ITransferData *)),
            [this](ITransferData *copy) { emit doUploadComplete(copy); });
        break;
    case eCreateSpaceOp:
        emitTransferData(data, SIGNAL(doCreateSpaceComplete(ITransferData *)),
            [this](ITransferData *copy) { emit doCreateSpaceComplete(copy); });
        break;
    default:
        // No signal of the remaining operations carries host data, so the object ends here. The
        // callers do not touch data after this call, whichever case is taken.
        IGuardedEmit::deleteEvent(data);
        break;
    }
}

bool CHttp::isPageInPlaceOfAnswer(EOperation operation, QNetworkReply *reply) const
{
    // Judged by what the operation's answer must carry, never by its type: a framework may type
    // every answer of the depot as a web page, and a page of the network may name any type.
    switch (operation) {
    // The session is the whole point of a login answer. A status of 200 without it means that
    // something other than the depot has replied.
    case eLoginOp:
        return reply->rawHeader("K1Session").isEmpty();
    case eUploadOp:
        // A write with a session is answered with the next code of the session.
        return !reply->request().rawHeader("K1Session").isEmpty() && reply->rawHeader("K1NextCode").isEmpty();
    case eDownloadOp:
        // Log and blob bytes are never an HTML document (a fragment, "<p ...", is a damaged
        // object of the depot's, judged by its own check).
        return CDepotAnswerJudge::isHtmlDocument(m_Body.left(512));
    // The answers of the other operations have no mark that is tested here, so a 2xx reply of
    // theirs is taken as the depot's own.
    default:
        return false;
    }
}

bool CHttp::isHtmlAfterExternalRedirect(const QByteArray &body) const
{
    // A redirect that the server marked with the header InternalRedirect "T" is exempt, because
    // its target belongs to the depot. The text ends at the first zero byte, so a "<body" further
    // back in binary data does not turn a download into a web page.
    return m_Redirected && !m_InternalRedirect
        && textUpToZero(body).toLower().contains(QByteArrayLiteral("<body"));
}

void CHttp::showInBrowser()
{
    // Only a web page goes to the browser; any other scheme a server names is not opened.
    if (isWebScheme(QUrl(m_RedirectURL).scheme().toLower())) {
        // handleRedirect has stored this address without user name and password, so neither gets
        // into the browser or the log line below.
        emit doShowInBrowser(m_RedirectURL);
        return;
    }
    const CDepotLine told(m_TransferURL.getRequestUrl(), "redirect target");
    QV_LOG(told.level()) << "Redirect target is no web page, not shown:" << m_RedirectURL << told.more();
}

void CHttp::onLoginFinished(QNetworkReply *reply)
{
    if (reply != m_LoginReply)
        qvPrintAssert("reply == m_LoginReply", __FILE__, __LINE__);
    // Both headers are copied before the reply is released, and only the copies are used from here
    // on.
    const QByteArray session = reply->rawHeader("K1Session");
    const QByteArray nextCode = reply->rawHeader("K1NextCode");
    releaseReply(eLoginOp);
    // onFinish has already turned away login answers without a session, except for an HTML page
    // reached through a redirect to another site; such a page ends here.
    if (session.isEmpty()) {
        const CDepotLine told(m_TransferURL.getRequestUrl(), "empty session");
        QV_LOG(told.level()) << "Empty Session!" << told.more();
        reportError(eUnknownError);
        return;
    }
    if (!isAcceptableSession(session) || !isAcceptableNextCode(nextCode)) {
        const CDepotLine told(m_TransferURL.getRequestUrl(), "login reply");
        QV_LOG(told.level()) << "Login reply of" << m_TransferURL
                             << "with a malformed session or next code: refused" << told.more();
        reportError(eUnknownError);
        return;
    }
    auto *data = new CHostServerTransferData;
    data->setSession(session);
    // An empty next code has passed the check and gives an empty key code, which means that the
    // server sent none.
    data->setKeyCode(QByteArray::fromHex(nextCode));
    emitHostData(eLoginOp, data);
}

void CHttp::onDownloadFinished(QNetworkReply *reply)
{
    if (reply != m_DownloadReply)
        qvPrintAssert("reply == m_DownloadReply", __FILE__, __LINE__);
    auto *data = new CHostServerTransferData;
    // The result is kept and judged only after the check for a cut body. A lost connection is thus
    // reported as such, even if the length headers are damaged too.
    const bool lengthOk = data->setLengthFromHeaders(
        reply->rawHeader("K1Length"), reply->rawHeader("Content-Range"), reply->rawHeader("Content-Length"));
    const QByteArray body = m_Body;
    // A connection closed in the middle of the body can end the reply without an error: a body
    // shorter than the length its head announced is a lost connection, never a complete download.
    // (A body the network layer decoded has another length than the encoded one it announced.)
    bool announced = false;
    // A missing or unreadable header leaves announced false. Then there is nothing to compare
    // with, and the body is not taken for cut.
    const qint64 announcedLength = reply->rawHeader("Content-Length").trimmed().toLongLong(&announced);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    // With an announced length of 1000 and 600 bytes received, the download is cut. If the reply
    // names an encoding such as gzip, the comparison is skipped. A body longer than announced is
    // not caught by this test.
    const bool cut
        = announced && (encoding.isEmpty() || encoding == "identity") && body.size() < announcedLength;
    releaseReply(eDownloadOp);
    if (cut) {
        // Until emitHostData is called the object belongs to this function, so every early return
        // has to delete it.
        IGuardedEmit::deleteEvent(data);
        const CDepotLine told(m_TransferURL.getRequestUrl(), "download cut");
        QV_LOG(told.level()) << "Download reply of" << m_TransferURL << "ended after" << body.size() << "of"
                             << announcedLength << "bytes: the connection was lost" << told.more();
        reportError(eHostNotReachable);
        return;
    }
    if (!lengthOk) {
        IGuardedEmit::deleteEvent(data);
        const CDepotLine told(m_TransferURL.getRequestUrl(), "download length");
        QV_LOG(told.level()) << "Download reply of" << m_TransferURL << "with a damaged length: refused"
                             << told.more();
        reportError(eUnknownError);
        return;
    }
    // The page of another site must not be handed on as log or blob data. It is shown to the
    // person instead, and the request still ends with an error.
    if (isHtmlAfterExternalRedirect(body)) {
        IGuardedEmit::deleteEvent(data);
        showInBrowser();
        reportError(eRedirectedToUnknownWebsite);
        return;
    }
    data->setData(body);
    emitHostData(eDownloadOp, data);
}

void CHttp::onUploadFinished(QNetworkReply *reply)
{
    if (reply != m_UploadReply)
        qvPrintAssert("reply == m_UploadReply", __FILE__, __LINE__);
    const QByteArray nextCode = reply->rawHeader("K1NextCode");
    const QByteArray body = m_Body;
    releaseReply(eUploadOp);
    // An empty code passes here. For a request with a session, onFinish has already required one,
    // so a code can be missing only from an upload without a session.
    if (!isAcceptableNextCode(nextCode)) {
        const CDepotLine told(m_TransferURL.getRequestUrl(), "upload next code");
        QV_LOG(told.level()) << "Upload reply of" << m_TransferURL << "with a malformed next code: refused"
                             << told.more();
        reportError(eUnknownError);
        return;
    }
    auto *data = new CHostServerTransferData;
    data->setKeyCode(QByteArray::fromHex(nextCode));
    data->setData(body);
    emitHostData(eUploadOp, data);
}

void CHttp::onCreateSpaceFinished(QNetworkReply *reply)
{
    if (reply != m_CreateSpaceReply)
        qvPrintAssert("reply == m_CreateSpaceReply", __FILE__, __LINE__);
    const QByteArray length = reply->rawHeader("Content-Length");
    const QByteArray body = m_Body;
    releaseReply(eCreateSpaceOp);
    if (isHtmlAfterExternalRedirect(body)) {
        showInBrowser();
        reportError(eRedirectedToUnknownWebsite);
        return;
    }
    auto *data = new CHostServerTransferData;
    data->setData(body);
    // The header goes in as the server sent it, empty if there was none; unlike a download, the
    // body is not compared with it.
    data->setLength(length);
    emitHostData(eCreateSpaceOp, data);
}

// Shared end of the operations whose answer is a body at most. A null assertion switches off both
// the check against the held reply and the log line. On false the caller must not emit its success
// signal, because the request was aborted or there is no reply.
bool CHttp::finishSmallReply(
    QNetworkReply *reply, QNetworkReply *held, const char *assertion, QByteArray &body)
{
    if (assertion && reply != held)
        qvPrintAssert(assertion, __FILE__, __LINE__);
    if (!cleanUpReply(reply, body))
        return false;
    if (assertion)
        QV_LOG_DEBUG << qPrintable(logExcerpt(body));
    return true;
}

void CHttp::onPingFinished(QNetworkReply *reply)
{
    QByteArray body;
    if (finishSmallReply(reply, m_PingReply, "reply == m_PingReply", body))
        emit doPingSuccessful(body);
}

void CHttp::onPostFinished(QNetworkReply *reply)
{
    // A post is the registration server's: neither checked against its field nor logged.
    QByteArray body;
    if (finishSmallReply(reply, m_PostReply, nullptr, body))
        emit doPostSuccessful(body);
}

void CHttp::onDeleteFileFinished(QNetworkReply *reply)
{
    // The body is only logged. The 2xx status that brought the reply this far is the whole answer,
    // so the signal carries no data; the same holds for removing a directory and for a move.
    QByteArray body;
    if (finishSmallReply(reply, m_DeleteReply, "reply == m_DeleteReply", body))
        emit doDeleted();
}

void CHttp::onDeleteDirectoryFinished(QNetworkReply *reply)
{
    // Directories belong to eRemoveOp and m_RemoveReply, single files to eDeleteOp and
    // m_DeleteReply. The two are easily mixed up, as both handlers speak of deleting.
    QByteArray body;
    if (finishSmallReply(reply, m_RemoveReply, "reply == m_RemoveReply", body))
        emit doDeleteDirectorySuccessful();
}

void CHttp::onMoveFinished(QNetworkReply *reply)
{
    QByteArray body;
    if (finishSmallReply(reply, m_MoveReply, "reply == m_MoveReply", body))
        emit doMoveFinished();
}

// ---- Redirects ------------------------------------------------------------------------

bool CHttp::setNextCode(const QNetworkReply *reply, ITransferData *data)
{
    // Prepares data for repeating a request at the redirect's target: the next code in the
    // redirect answer and the password of the space give the new key code. On every false return
    // data keeps its old key code, and the request must not be repeated.
    if (!reply) {
        qvPrintAssert("reply", __FILE__, __LINE__);
        return false;
    }
    if (!data) {
        qvPrintAssert("transferData", __FILE__, __LINE__);
        return false;
    }
    if (m_TransferURL.getPassword().isEmpty()) {
        qvPrintAssert("!m_TransferURL.getPassword().isEmpty()", __FILE__, __LINE__);
        return false;
    }
    const QByteArray old = reply->rawHeader("K1NextCode");
    // isAcceptableNextCode lets an empty code pass, but here there would be nothing to compute
    // from, so emptiness is tested separately.
    if (old.isEmpty() || !isAcceptableNextCode(old)) {
        qvPrintAssert("!old.isEmpty()", __FILE__, __LINE__);
        return false;
    }
    QByteArray newNextCode;
    if (!CKeyCode::compute(QByteArray::fromHex(old), m_TransferURL.getPassword(), newNextCode)
        || newNextCode.isEmpty()) {
        qvPrintAssert("!newNextCode.isEmpty()", __FILE__, __LINE__);
        return false;
    }
    // The cast is not checked at run time: the caller must pass an object that really is a
    // CHostServerTransferData.
    static_cast<CHostServerTransferData *>(data)->setKeyCode(newNextCode);
    return true;
}

void CHttp::redirectNotFollowed(EOperation operation, const char *reason)
{
    const CDepotLine told(m_TransferURL.getRequestUrl(), reason);
    QV_LOG(told.level()) << "Redirect of" << m_TransferURL << "to" << m_RedirectURL
                         << "not followed:" << reason << told.more();
    m_Failed = true;
    // Whatever the reason, exactly one signal leaves this function: doProxyError for a ping,
    // doInternalError for anything else.
    if (operation == ePingOp) {
        emit doProxyError(QNetworkReply::ProtocolInvalidOperationError);
        return;
    }
    // The depot's address leads to another scheme or port of its host now: the depot moved there,
    // and the person is told where.
    const QUrl depot = m_TransferURL.getRequestUrl();
    const QUrl target(m_RedirectURL);
    // It counts as a move only if the host stays the same while scheme or port differ, for example
    // from http to https. A step from https down to http is left out, so such an address is never
    // offered as the new one.
    if (target.isValid() && target.host().toLower() == depot.host().toLower() && !isSameOrigin(target, depot)
        && isWebScheme(target.scheme().toLower())
        && !(depot.scheme().toLower() == QLatin1String("https")
            && target.scheme().toLower() == QLatin1String("http"))) {
        // The new address keeps the depot's own path and takes only scheme and port from the
        // target. A depot at http with the path /d, redirected to https on port 8443 with the path
        // /login, gives https, 8443 and /d. If the target names no port, port() is -1 and setPort
        // removes the old one.
        QUrl moved = depot.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
        moved.setScheme(target.scheme());
        moved.setPort(target.port());
        CDepotFailure::noteCause(depot, CDepotFailure::moved(moved));
        reportError(eRedirectedToUnknownWebsite);
        return;
    }
    reportError(eUnknownError);
}

void CHttp::handleRedirect(EOperation operation, QNetworkReply *reply, const QUrl &target)
{
    const QUrl current = reply->url();
    m_Redirected = true;
    m_InternalRedirect = reply->rawHeader("InternalRedirect") == "T";
    m_RedirectURL = target.toString(QUrl::RemoveUserInfo);
    QV_LOG_DEBUG << "Redirect to: " << m_RedirectURL
                 << " InternalRedirect: " << (m_InternalRedirect ? "true" : "false");

    // These operations send a body or a session. A download is missing from the list because it
    // may be sent on to another host.
    const bool needsSameOrigin = operation == ePostOp || operation == eUploadOp || operation == eRemoveOp
        || operation == eDeleteOp || operation == eMoveOp;
    bool nextCodeSet = true;
    // Must run before releaseReply, as it reads a header of the redirect answer. The result is
    // looked at only after the target has passed all other checks. A post needs no next code and
    // keeps the value true.
    if (needsSameOrigin && operation != ePostOp && target.isValid())
        nextCodeSet = setNextCode(reply, m_ActualTransferData);
    releaseReply(operation);

    // Counted first and compared afterwards: with a limit of n, the n-th redirect is still
    // followed and the next one is refused. This ends a loop of servers that point at each other.
    if (++m_RedirectChain > cMaxRedirects)
        return redirectNotFollowed(operation, "too many redirects");
    // A target without a host ends here, before its scheme is looked at. This includes schemes
    // that have no host by nature, such as mailto.
    if (!target.isValid() || target.host().isEmpty()) {
        qvPrintAssert("redirectUrl.isValid()", __FILE__, __LINE__);
        return redirectNotFollowed(operation, "invalid target");
    }
    const QString scheme = target.scheme().toLower();
    if (!isWebScheme(scheme)) {
        if (operation == ePingOp) {
            // With such a scheme showInBrowser opens nothing and only writes a log line. The ping
            // then ends as a time-out.
            showInBrowser();
            m_Failed = true;
            emit doTimeOut();
            return;
        }
        return redirectNotFollowed(operation, "not an http or https target");
    }
    // Holds for every operation, pings and downloads included: what began encrypted is not
    // continued in plain text.
    if (current.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http"))
        return redirectNotFollowed(operation, "from https to http");

    switch (operation) {
    case eLoginOp:
    // Neither of these is sent a second time, not even if the target has the same origin.
    case eCreateSpaceOp:
        return redirectNotFollowed(operation, "the request is not repeated");
    // A redirected ping did not reach its goal, whatever the target answers. The person gets to
    // see the page, and the caller gets a time-out instead of a success.
    case ePingOp:
        showInBrowser();
        m_Failed = true;
        emit doTimeOut();
        return;
    case eDownloadOp:
        // The only operation that may go on to another origin, so it leaves before the origin
        // check below.
        return startDownload(target);
    default:
        break;
    }
    // A body or a session goes to its own origin only.
    if (!isSameOrigin(current, target))
        return redirectNotFollowed(operation, "another origin");
    // For everything but a post the old key code is used up with the first request; without a new
    // one the repeated request could not be answered for.
    if (!nextCodeSet) {
        qvPrintAssert("result", __FILE__, __LINE__);
        return redirectNotFollowed(operation, "no next code");
    }
    switch (operation) {
    case ePostOp:
        return startPost(target);
    case eUploadOp:
        return startUpload(target);
    case eRemoveOp:
        return startRemove(target);
    case eDeleteOp:
        return startDelete(target);
    case eMoveOp:
        return startMove(target);
    default:
        return;
    }
}

// ---- Failures -----------------------------------------------------------------------------

void CHttp::replaceManager()
{
    if (m_NetworkManager) {
        // Disconnected first, so that late signals of the old manager no longer arrive beside
        // those of the new one. It is deleted later because its finished signal may be the one
        // being handled right now.
        m_NetworkManager->disconnect(this);
        m_NetworkManager->deleteLater();
        m_NetworkManager = nullptr;
    }
    createManager();
}

void CHttp::handlePingFailure(QNetworkReply *reply, int httpStatus)
{
    // Read before the release, like every value that is still needed from a reply.
    QNetworkReply::NetworkError code = reply->error();
    releaseReply(ePingOp);
    m_Failed = true;
    QV_LOG_DEBUG << "Ping error" << int(code) << "HTTP status" << httpStatus;
    if (code == QNetworkReply::ProxyAuthenticationRequiredError || httpStatus == 407) {
        emit doProxyAuthenticationFailed();
        return;
    }
    // A reply can get here by its status alone, for example a 3xx without a target, while the
    // network layer reports no error. doProxyError must not carry NoError, so a general protocol
    // error takes its place.
    if (code == QNetworkReply::NoError)
        code = QNetworkReply::ProtocolUnknownError;
    emit doProxyError(code);
}

void CHttp::handleFailure(EOperation operation, QNetworkReply *reply, int httpStatus)
{
    // The member is reset at once, so that the redirect does not colour the next request; the
    // checks below use the copy.
    const bool wasRedirected = m_Redirected;
    m_Failed = true;
    if (wasRedirected)
        ++m_RedirectCount;
    m_Redirected = false;
    if (operation == ePingOp)
        return handlePingFailure(reply, httpStatus);

    const QNetworkReply::NetworkError code = reply->error();
    const QString errorText = reply->errorString();
    const QByteArray body = m_Body;
    const QByteArray retryAfter = reply->rawHeader("Retry-After");
    const QUrl answeredBy = reply->url();
    releaseReply(operation);
    // Only answers that say nothing about the object count as no answer: no HTTP status, 401, 403,
    // or 500 and above. A 404 or 416 of the same server is a real answer and goes on below. The
    // return here also keeps a failing storage server from adding to m_ErrorCount.
    if (wasRedirected && !isSameOrigin(answeredBy, m_TransferURL.getRequestUrl())
        && (httpStatus == 0 || httpStatus == 401 || httpStatus == 403 || httpStatus >= 500)) {
        // The server the depot sent the read on to gave no answer of its own.
        const QUrl server = answeredBy.adjusted(
            QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        const CDepotLine told(m_TransferURL.getRequestUrl(), "storage server");
        QV_LOG(told.level()) << "Reply of" << m_TransferURL << "was sent on to" << server.toString()
                             << "which gave no answer (" << httpStatus << int(code) << ")" << told.more();
        CDepotFailure::noteCause(m_TransferURL.getRequestUrl(), CDepotFailure::storageNotReachable(server));
        return reportError(eHostNotReachable);
    }

    // When the counter reaches three, the network manager is replaced and counting starts anew.
    // The failed reply has been released above, so nothing of the old manager is used any more in
    // this function.
    if (++m_ErrorCount >= 3) {
        replaceManager();
        m_ErrorCount = 0;
    }
    const bool notFound = httpStatus == 404 || code == QNetworkReply::ContentNotFoundError;
    if (!notFound)
        QV_LOG_DEBUG << qPrintable(logExcerpt(body));
    // The document is more exact than the HTTP status and goes first: a 403 whose document has the
    // status 2 is reported as eDisabledByOwner, not as eForbidden.
    if (handleErrorDocument(body))
        return;

    if (httpStatus >= 300) {
        switch (httpStatus) {
        case 401:
            // The depot refused the space's credentials: an answer, and one a person must mend.
            return reportError(eAuthenticationFailed);
        case 403:
        case 405:
            QV_LOG_DEBUG << "Forbidden!";
            return reportError(eForbidden);
        case 404:
            return reportError(eNotFound);
        case 407:
            QV_LOG_DEBUG << "Proxy Authentication failed!";
            m_Failed = true;
            emit doProxyAuthenticationFailed();
            return;
        case 416:
            QV_LOG_DEBUG << "Range not satisfiable";
            return reportError(eRequestRangeNotSatisfiable);
        case 429:
        case 503: {
            // The server asks to wait, for as long as it says (bounded).
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // The same now is used for reading the header and for the time of day noted below, so
            // the two agree: at 12:00:00 a wait of 30000 ms gives 12:00:30. Without a positive
            // wait no waiting time is noted, and the cause gets an empty time.
            const qint64 wait = CDepotFailure::retryAfterMs(retryAfter, now);
            const QUrl depot = m_TransferURL.getRequestUrl();
            if (wait > 0)
                CDepotFailure::noteAskedWait(depot, wait);
            CDepotFailure::noteCause(
                depot, CDepotFailure::asksToWait(httpStatus, wait > 0 ? now.addMSecs(wait) : QDateTime()));
            return reportError(eServiceUnavailable);
        }
        case 511: {
            const CDepotLine told(m_TransferURL.getRequestUrl(), "page of its own");
            QV_LOG(told.level()) << "Reply of" << m_TransferURL
                                 << "is 511: the network asks to sign in to it first" << told.more();
            CDepotFailure::noteCause(
                m_TransferURL.getRequestUrl(), CDepotFailure(CDepotFailure::ePageOfItsOwn, httpStatus));
            return reportError(eRedirectedToUnknownWebsite);
        }
        default:
            break;
        }
        // Every other client error and 500 is an unknown content error of the network layer,
        // which the protocol reads as a failed expectation; the server errors above 500 are not.
        if (httpStatus >= 400 && httpStatus <= 500) {
            // A 409 or a 500 ends here. A 502 goes on to the check of the body's text and, if that
            // finds nothing, ends as eUnknownError.
            QV_LOG_DEBUG << "UnknownContentError, interpretiert als Expectation Failed!" << httpStatus;
            return reportError(eExpectationFailed);
        }
    } else {
        // Reached without an HTTP status, or with one below 300 beside a network error. The
        // numbers are values of QNetworkReply::NetworkError: 1 to 4 concern the connection to the
        // host, 101 to 104 the same for the proxy, and 105 its sign-in.
        switch (int(code)) {
        case 1:
        case 2:
        case 3:
        case 4:
            QV_LOG_DEBUG << "Host not reachable!";
            return reportError(eHostNotReachable);
        case 101:
        case 102:
        case 103:
        case 104:
            QV_LOG_DEBUG << "Proxy not reachable!";
            return reportError(eProxyNotReachable);
        case 105:
            QV_LOG_DEBUG << "Proxy Authentication failed!";
            m_Failed = true;
            emit doProxyAuthenticationFailed();
            return;
        default:
            break;
        }
    }
    if (body.indexOf("Expectation") > 0) {
        QV_LOG_DEBUG << "eExpectationFailed";
        return reportError(eExpectationFailed);
    }
    QV_LOG_DEBUG << "Network Error: " << int(code) << errorText << qPrintable(logExcerpt(body));
    if (httpStatus == 503)
        return reportError(eServiceUnavailable);
    reportError(eUnknownError);
}

bool CHttp::handleErrorDocument(const QByteArray &rawBody)
{
    // True means that the error has been reported and the caller has to stop. False means that the
    // body is no readable XML, nothing was emitted, and the caller decides by HTTP status and
    // network error.
    QByteArray body = textUpToZero(rawBody);
    // A document that ends with an opening tag instead of the closing one is not well-formed, and
    // the parser would refuse it. The missing slash is put in before parsing; bodies with another
    // end stay as they are.
    if (body.endsWith("<korvalintepa>"))
        body.replace("</errorcode><korvalintepa>", "</errorcode></korvalintepa>");
    if (body.left(5).toLower() != "<?xml")
        return false;
    // The declaration is read whatever its letter case; the XML parser takes only "<?xml".
    body.replace(0, 5, "<?xml");
    CXMLReader reader;
    if (!reader.loadInXMLByString(QString::fromUtf8(body)))
        return false;

    bool ok = false;
    // toUInt also fails on an empty text, a negative number or one beyond 32 bits. All of these
    // become 0, which means that no bit is set and the error code further down decides.
    uint status = reader.getValueByTag(QStringLiteral("status")).toUInt(&ok);
    if (!ok) {
        // The server's document, refused as far as it goes: no fault of the program.
        const CDepotLine told(m_TransferURL.getRequestUrl(), "status");
        QV_LOG(told.level()) << "Error reply with a status that is no number: taken as none" << told.more();
        status = 0;
    }
    if (status != 0) {
        struct SBit
        {
            uint bit;
            const char *text;
            AProtocol::TInternalErrorType error;
        };
        // The order of the rows is the order of precedence, because the loop stops at the first
        // bit that matches. The status 130 is 128 + 2 and is reported as eDisabledByOwner, not as
        // eSpaceReadOnly.
        static const SBit bits[] = {
            {1, "The space has been disabled by system for maintenance.", eDisabledForMaintenance},
            {2, "The space has been disabled by the owner.", eDisabledByOwner},
            {4, "The space has been deleted by the owner or provider.", eSpaceDeleted},
            {8, "The disk limit of the repository has been reached (physical).", ePhysicalDiskLimitReached},
            {16, "The disk limit of the repository has been reached.", eRepositoryDiskLimitReached},
            {32, "The traffic limit for this month has been reached.", eRepositoryTrafficLimitReached},
            {64, "General disable flag.", eGeneralDisableFlag},
            {128, "The space is set to READONLY (no more uploads allowed).", eSpaceReadOnly},
            {256, "The space has been disabled by the host provider.", eDisabledByProvider},
            {512, "The space has been temporarily disabled due to restore.", eDisabledToRestore},
            {1024, "The space has no more host (it has been physically deleted).", eSpaceHasNoMoreHost},
        };
        for (const SBit &entry : bits) {
            if (!(status & entry.bit))
                continue;
            QV_LOG_DEBUG << entry.text;
            // A restore is more than an error code: the document also carries the numbers needed
            // to continue, and these are read from the same reader.
            if (entry.bit == 512)
                handleRestoreCorrection(reader);
            else
                reportError(entry.error);
            return true;
        }
        // Only bits missing from the table are set, for example the status 2048.
        const CDepotLine told(m_TransferURL.getRequestUrl(), "unknown status");
        QV_LOG(told.level()) << "Error reply with the unknown status" << status << told.more();
        reportError(eUnknownError);
        return true;
    }

    int errorCode = reader.getValueByTag(QStringLiteral("errorcode")).toInt(&ok);
    if (!ok) {
        const CDepotLine told(m_TransferURL.getRequestUrl(), "error code");
        QV_LOG(told.level()) << "Error reply with an error code that is no number: taken as none"
                             << told.more();
        errorCode = 0;
    }
    switch (errorCode) {
    case -5: {
        const CDepotLine told(m_TransferURL.getRequestUrl(), "panic");
        QV_LOG(told.level()) << "Server-Panic alle Mann von Bord!!!" << told.more();
        reportError(eServerPanic);
        break;
    }
    case -4: {
        const CDepotLine told(m_TransferURL.getRequestUrl(), "storage");
        QV_LOG(told.level()) << "S3 Access failed!!!" << told.more();
        reportError(eS3AccessFailed);
        break;
    }
    case -3:
    case -2: {
        const CDepotLine told(m_TransferURL.getRequestUrl(), "expectation");
        QV_LOG(told.level()) << "eExpectationFailed" << told.more();
        reportError(eExpectationFailed);
        break;
    }
    case -1: {
        const CDepotLine told(m_TransferURL.getRequestUrl(), "error code -1");
        QV_LOG(told.level()) << "Error reply with the error code -1" << told.more();
        reportError(eUnknownError);
        break;
    }
    // Takes 0, which also stands for a missing or unreadable number, as well as positive codes and
    // those below -5.
    default:
        reportError(eUnknownError);
        break;
    }
    // Any XML that could be parsed counts as the server's answer, even with neither number in it.
    // The HTTP status is then no longer consulted.
    return true;
}

void CHttp::handleRestoreCorrection(CXMLReader &reader)
{
    // The place in this list is the index into values, so the constants read out below depend on
    // this order.
    const char *const names[] = {"restoreid", "logoffset", "lastlog"};
    quint64 values[3] = {0, 0, 0};
    bool bounded = true;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = reader.getValueByTag(QLatin1String(names[i])).toULongLong(&ok);
        if (!ok) {
            const CDepotLine told(m_TransferURL.getRequestUrl(), "restore value");
            QV_LOG(told.level()) << "Restore reply without a number for" << names[i] << ": taken as 0"
                                 << told.more();
            values[i] = 0;
        }
        // Restore ids, log numbers and offsets are signed 64-bit wherever they are used.
        if (values[i] > quint64(std::numeric_limits<qint64>::max()))
            bounded = false;
    }
    const quint64 restoreId = values[0];
    const quint64 logOffset = values[1];
    const quint64 lastLog = values[2];
    QV_LOG_DEBUG << QUrlQuery(m_TransferURL.getUrl()).queryItemValue(QStringLiteral("K1RID")) << restoreId;
    QV_LOG_DEBUG << lastLog << ":" << logOffset;
    // A single value above 9223372036854775807 refuses the whole reply. Passing on the other two
    // would combine numbers that do not belong together.
    if (!bounded) {
        const CDepotLine told(m_TransferURL.getRequestUrl(), "restore reply");
        QV_LOG(told.level()) << "Restore reply out of range: refused" << told.more();
        reportError(eUnknownError);
        return;
    }
    // Also the case when the number was missing, since that was taken as 0. Without an id there is
    // nothing to correct, and only the disabled state is reported.
    if (restoreId == 0) {
        reportError(eDisabledToRestore);
        return;
    }
    // This way does not lead through reportError, so the flag has to be set here. Note the order
    // of the arguments: lastLog comes before logOffset, the reverse of the list above, and as both
    // are quint64 the compiler would not notice a swap.
    m_Failed = true;
    emit doCorrectRestoreID(restoreId, lastLog, logOffset);
}
