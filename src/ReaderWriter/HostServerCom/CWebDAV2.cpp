#include "CWebDAV2.h"

#include "CDepotFailure.h"
#include "CDeviceWindow.h"
#include "CWebDAV2Steps.h"
#include "CWebDAVLayout.h"
#include "CWebDavLookStep.h"

#include "CDownload.h"
#include "CWebDAV.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QElapsedTimer>
#include <QFinalState>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

// ---- Status policy ------------------------------------------------------------------------------

CWebDAVFailure CWebDAVFailure::classify(int status, QNetworkReply::NetworkError networkError, bool timedOut,
    bool authenticationFailed, bool proxyAuthenticationFailed)
{
    CWebDAVFailure f;
    f.status = status;
    if (proxyAuthenticationFailed || status == 407) {
        // A proxy's login, not the depot's: the depot cannot be reached through that proxy.
        f.failed = true;
        f.proxyAuthentication = true;
        f.error = AProtocol::eProxyNotReachable;
        return f;
    }
    if (authenticationFailed || status == 401) {
        f.failed = true;
        f.error = AProtocol::eAuthenticationFailed;
        return f;
    }
    if (timedOut || (status == 0 && networkError == QNetworkReply::TimeoutError)) {
        f.failed = true;
        f.timeOut = true;
        return f;
    }
    // The head came and the connection broke off in the body: no answer of the depot's, whatever
    // its status (a refusal's as much as a success's), but a depot that cannot be reached.
    const bool cutOff = networkError == QNetworkReply::RemoteHostClosedError;
    if (status >= 200 && status <= 299 && !cutOff)
        return f;
    f.failed = true;
    if (cutOff && status != 0) {
        f.status = 0;
        f.error = AProtocol::eHostNotReachable;
        return f;
    }
    if (status == 0) {
        switch (networkError) {
        // The server closed the connection before its answer was whole (no answer, half a head, a
        // body short of its length or last chunk): Qt sends the request again first and, failing,
        // drops what head it had read. No answer of the depot's, as for a status with a body cut.
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
            f.error = AProtocol::eHostNotReachable;
            break;
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            f.error = AProtocol::eProxyNotReachable;
            break;
        default:
            f.error = AProtocol::eUnknownError;
            break;
        }
        return f;
    }
    if (status >= 300 && status <= 399) {
        f.error = AProtocol::eWebDAVRedirect;
        return f;
    }
    switch (status) {
    case 400:
        f.error = AProtocol::eBadRequest;
        break;
    case 403:
        f.error = AProtocol::eForbidden;
        break;
    case 404:
    case 410:
        f.error = AProtocol::eNotFound;
        break;
    case 405:
        f.error = AProtocol::eMethodNotAllowed;
        break;
    case 409:
    case 412:
    case 423:
        f.error = AProtocol::eConflict;
        break;
    // A body larger than the depot takes and a full quota are both limits of the depot.
    case 413:
    case 507:
        f.error = AProtocol::eRepositoryDiskLimitReached;
        break;
    case 416:
        f.error = AProtocol::eRequestRangeNotSatisfiable;
        break;
    case 500:
        f.error = AProtocol::eInternalServerError;
        break;
    case 502:
    case 504:
        f.error = AProtocol::eBadGateway;
        break;
    // The server asks to wait (the wait it names is noted by the request).
    case 429:
    case 503:
        f.error = AProtocol::eServiceUnavailable;
        break;
    default:
        f.error = status < 500 ? AProtocol::eBadRequest : AProtocol::eInternalServerError;
        break;
    }
    return f;
}

QDebug operator<<(QDebug dbg, const QPair<QNetworkReply::NetworkError, int> &status)
{
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "Status(\"" << enumToString<QNetworkReply>(int(status.first), "NetworkError") << "\", "
                  << status.second << ")";
    return dbg;
}

// ---- Engine -------------------------------------------------------------------------------------

CWebDAV2::CWebDAV2(QObject *parent)
    : QObject(parent)
    , m_WebDav(new CWebDAVImpl)
    , m_UnknownSizeLimit(qint64(CDownload::cUnknownSizeLimit))
{
    m_Range = CWebDAVImpl::CDownloadRange::ALL;
    bool ok = connect(m_WebDav.data(), &CWebDAVImpl::uploadProgress, this, &CWebDAV2::uploadProgress);
    if (!ok)
        qvThrowAssert("ok", __FILE__, __LINE__);
    ok = connect(m_WebDav.data(), &CWebDAVImpl::downloadProgress, this, &CWebDAV2::onDownloadProgress);
    if (!ok)
        qvThrowAssert("ok", __FILE__, __LINE__);
    createTransferSteps();
}

CWebDAV2::~CWebDAV2()
{
    if (!m_Running)
        return;
    m_WebDav->disconnect(this);
    m_WebDav->blockSignals(true);
    // An operation between two of its requests (before its first, or a slot read answered from
    // the writer's bytes) has nothing out to end.
    if (!m_WebDav->hasRequestInFlight()) {
        QV_LOG_DEBUG << m_WebDav.data() << "operation ended with its engine, no request out";
        return;
    }
    // A request still out when its engine goes (a quit or a sync now with a poll in flight):
    // it is ended here and asked again by the next run; nothing is lost.
    QV_LOG_WARNING << m_WebDav.data() << "killing current network request to"
                   << "\"" << m_Url << "\"";
    m_WebDav->abort();
}

void CWebDAV2::createTransferSteps()
{
    QFinalState *ok = finalState(&m_StateMachine, this, SLOT(success()), Qt::QueuedConnection);
    QFinalState *failed = finalState(&m_StateMachine, this, SLOT(fail()), Qt::QueuedConnection);
    createExists(ok, failed);
    createDelete(ok, failed);
    createUploadBlob(ok, failed);
    createUploadMessage(ok, failed);
    createDownload(ok, failed);
    createDownloadBlob(ok, failed);
    createCreateDirectory(ok, failed);
    createMove(ok, failed);
    createPostMultipart(ok, failed);
    createReadLogSlot(ok, failed);
    createBlobPart(ok, failed);
    createCompleteBlobPart(ok, failed);
    createLook(ok, failed);
}

void CWebDAV2::createExists(QAbstractState *success, QAbstractState *failure)
{
    auto *e = new CWebDavExists(this, eFirst, m_WebDav, &m_StateMachine);
    webDavTransition(e, e, SIGNAL(succeeded()), success);
    webDavTransition(e, e, SIGNAL(notFound()), failure);
    webDavTransition(e, e, SIGNAL(error()), e);
    webDavTransition(e, e, SIGNAL(fatal()), failure);
    m_InitialSteps[eExists] = e;
}

void CWebDAV2::createLook(QAbstractState *success, QAbstractState *failure)
{
    auto *l = new CWebDavLookStep(this, eFirst, m_WebDav, &m_StateMachine);
    webDavTransition(l, l, SIGNAL(succeeded()), success);
    webDavTransition(l, l, SIGNAL(notFound()), failure);
    webDavTransition(l, l, SIGNAL(error()), failure);
    webDavTransition(l, l, SIGNAL(fatal()), failure);
    m_InitialSteps[eLook] = l;
}

void CWebDAV2::createDelete(QAbstractState *success, QAbstractState *failure)
{
    auto *s = new CWebDavDeleteStage(this, eFirst, m_WebDav, &m_StateMachine);
    webDavTransition(s, s, SIGNAL(succeeded()), success);
    webDavTransition(s, s, SIGNAL(error()), failure);
    webDavTransition(s, s, SIGNAL(fatal()), failure);
    m_InitialSteps[eDelete] = s;
}

void CWebDAV2::createDownload(QAbstractState *success, QAbstractState *failure)
{
    auto *g = new CWebDavGet(this, eFirst, m_WebDav, &m_StateMachine);
    webDavTransition(g, g, SIGNAL(succeeded()), success);
    webDavTransition(g, g, SIGNAL(error()), g);
    webDavTransition(g, g, SIGNAL(fatal()), failure);
    m_InitialSteps[eDownload] = g;
}

void CWebDAV2::createDownloadBlob(QAbstractState *success, QAbstractState *failure)
{
    auto *b = new CWebDavGetBlob(this, eFirst, m_WebDav, &m_StateMachine);
    webDavTransition(b, b, SIGNAL(succeeded()), success);
    webDavTransition(b, b, SIGNAL(retry()), b);
    webDavTransition(b, b, SIGNAL(error()), failure);
    webDavTransition(b, b, SIGNAL(fatal()), failure);
    m_InitialSteps[eDownloadBlob] = b;
}

void CWebDAV2::createCreateDirectory(QAbstractState *success, QAbstractState *failure)
{
    auto *m = new CWebDavMkCol(0, this, eFirst, m_WebDav, &m_StateMachine);
    webDavTransition(m, m, SIGNAL(succeeded()), success);
    webDavTransition(m, m, SIGNAL(alreadyThere()), failure);
    webDavTransition(m, m, SIGNAL(error()), failure);
    webDavTransition(m, m, SIGNAL(fatal()), failure);
    m_InitialSteps[eCreateDirectory] = m;
}

void CWebDAV2::createMove(QAbstractState *success, QAbstractState *failure)
{
    auto *v = new CWebDavMove(this, eFirst, m_WebDav, &m_StateMachine);
    webDavTransition(v, v, SIGNAL(succeeded()), success);
    webDavTransition(v, v, SIGNAL(error()), failure);
    webDavTransition(v, v, SIGNAL(unanswered()), failure);
    webDavTransition(v, v, SIGNAL(fatal()), failure);
    m_InitialSteps[eMove] = v;
}

void CWebDAV2::createPostMultipart(QAbstractState *success, QAbstractState *failure)
{
    auto *p = new CWebDavPostMultipart(this, eFirst, m_WebDav, &m_StateMachine);
    webDavTransition(p, p, SIGNAL(succeeded()), success);
    webDavTransition(p, p, SIGNAL(error()), p);
    webDavTransition(p, p, SIGNAL(fatal()), failure);
    m_InitialSteps[ePostMultipart] = p;
}

void CWebDAV2::createUploadBlob(QAbstractState *success, QAbstractState *failure)
{
    auto *f = new CWebDavCheckFolderStage(this, eFirst, m_WebDav, 2, &m_StateMachine);
    auto *d1 = new CWebDavDeleteStage(this, eFirst, m_WebDav, &m_StateMachine);
    auto *d2 = new CWebDavDeleteStage(this, eSecond, m_WebDav, &m_StateMachine);
    auto *d3 = new CWebDavDeleteStage(this, eThird, m_WebDav, &m_StateMachine);
    auto *p = new CWebDavPut(this, eFirst, m_WebDav, &m_StateMachine);
    auto *w = new CWebDavSleepStage(cSleepIntervalMs, &m_StateMachine);
    auto *v = new CWebDavMove(this, eFirst, m_WebDav, &m_StateMachine);
    auto *k = new CWebDavCheckUploadStage(this, eSecond, m_WebDav, &m_StateMachine);
    webDavTransition(f, f, SIGNAL(succeeded()), d1);
    webDavTransition(f, f, SIGNAL(created()), p);
    webDavTransition(f, f, SIGNAL(error()), failure);
    webDavTransition(f, f, SIGNAL(fatal()), failure);
    webDavTransition(d1, d1, SIGNAL(succeeded()), d2);
    webDavTransition(d1, d1, SIGNAL(error()), failure);
    webDavTransition(d1, d1, SIGNAL(fatal()), failure);
    webDavTransition(d2, d2, SIGNAL(succeeded()), p);
    webDavTransition(d2, d2, SIGNAL(error()), failure);
    webDavTransition(d2, d2, SIGNAL(fatal()), failure);
    webDavTransition(p, p, SIGNAL(succeeded()), w);
    webDavTransition(p, p, SIGNAL(error()), f);
    webDavTransition(p, p, SIGNAL(fatal()), failure);
    webDavTransition(w, w, SIGNAL(succeeded()), v);
    webDavTransition(v, v, SIGNAL(succeeded()), k);
    // Whether an unanswered move happened is read from what the server stores.
    webDavTransition(v, v, SIGNAL(unanswered()), k);
    webDavTransition(v, v, SIGNAL(error()), d3);
    webDavTransition(v, v, SIGNAL(fatal()), failure);
    webDavTransition(d3, d3, SIGNAL(succeeded()), d1);
    webDavTransition(d3, d3, SIGNAL(error()), d1);
    webDavTransition(d3, d3, SIGNAL(fatal()), failure);
    webDavTransition(k, k, SIGNAL(succeeded()), success);
    webDavTransition(k, k, SIGNAL(error()), d1);
    webDavTransition(k, k, SIGNAL(fatal()), failure);
    m_InitialSteps[eUploadBlob] = f;
}

void CWebDAV2::createUploadMessage(QAbstractState *success, QAbstractState *failure)
{
    auto *p = new CWebDavPut(this, eFirst, m_WebDav, &m_StateMachine);
    auto *w = new CWebDavSleepStage(cSleepIntervalMs, &m_StateMachine);
    auto *lk = new CWebDavLock(this, eSecond, m_WebDav, &m_StateMachine);
    auto *tf = new CWebDavTargetFree(this, eSecond, m_WebDav, &m_StateMachine);
    auto *lc = new CWebDavLaterMessage(true, this, eSecond, m_WebDav, &m_StateMachine);
    auto *v = new CWebDavMove(this, eFirst, m_WebDav, &m_StateMachine);
    auto *rb = new CWebDavReadBack(this, eFirst, m_WebDav, &m_StateMachine);
    auto *ulMoved = new CWebDavUnlock(CWebDavUnlock::eKeep, this, eSecond, m_WebDav, &m_StateMachine);
    auto *ulTaken = new CWebDavUnlock(CWebDavUnlock::eLeft, this, eSecond, m_WebDav, &m_StateMachine);
    auto *ulLater = new CWebDavUnlock(CWebDavUnlock::eLeft, this, eSecond, m_WebDav, &m_StateMachine);
    auto *ulFatal = new CWebDavUnlock(CWebDavUnlock::eLeft, this, eSecond, m_WebDav, &m_StateMachine);
    auto *l = new CWebDavEndOfLogStage(this, eSecond, m_WebDav, &m_StateMachine);
    auto *k = new CWebDavCheckUploadStage(this, eSecond, m_WebDav, &m_StateMachine);
    auto *f = new CWebDavCheckFolderStage(this, eSecond, m_WebDav, 2, &m_StateMachine);
    auto *d1 = new CWebDavDeleteStage(this, eFirst, m_WebDav, &m_StateMachine);
    auto *d9 = new CWebDavDeleteStage(this, eFirst, m_WebDav, &m_StateMachine);
    auto *ps = new CWebDavPutInSlot(this, eSecond, m_WebDav, &m_StateMachine);
    auto *dt = new CWebDavDeleteStage(this, eFirst, m_WebDav, &m_StateMachine);

    webDavTransition(p, p, SIGNAL(succeeded()), w);
    webDavTransition(p, p, SIGNAL(error()), f);
    webDavTransition(p, p, SIGNAL(fatal()), d9);
    webDavTransition(w, w, SIGNAL(succeeded()), lk);
    // The slot is locked before the move: two writers never move onto one slot.
    webDavTransition(lk, lk, SIGNAL(succeeded()), tf);
    webDavTransition(lk, lk, SIGNAL(locked()), l);
    webDavTransition(lk, lk, SIGNAL(retry()), lk);
    webDavTransition(lk, lk, SIGNAL(unsupported()), lc);
    webDavTransition(lk, lk, SIGNAL(error()), l);
    webDavTransition(lk, lk, SIGNAL(fatal()), d9);
    // Free (no resource) or an empty resource under this writer's lock: the slot is ours.
    webDavTransition(tf, tf, SIGNAL(succeeded()), lc);
    webDavTransition(tf, tf, SIGNAL(taken()), ulTaken);
    webDavTransition(tf, tf, SIGNAL(error()), ulTaken);
    webDavTransition(tf, tf, SIGNAL(fatal()), ulFatal);
    // A slot below a later message is a gap readers may have passed: never filled.
    webDavTransition(lc, lc, SIGNAL(succeeded()), v);
    webDavTransition(lc, lc, SIGNAL(later()), ulLater);
    webDavTransition(lc, lc, SIGNAL(error()), lc);
    webDavTransition(lc, lc, SIGNAL(fatal()), ulFatal);
    webDavTransition(ulLater, ulLater, SIGNAL(succeeded()), lk);
    webDavTransition(v, v, SIGNAL(succeeded()), ulMoved);
    webDavTransition(v, v, SIGNAL(error()), ulTaken);
    // No answer: the temporary file tells whether the message was moved.
    webDavTransition(v, v, SIGNAL(unanswered()), rb);
    webDavTransition(v, v, SIGNAL(fatal()), ulFatal);
    // A server that moves nothing onto a locked resource: the message is written into it.
    webDavTransition(v, v, SIGNAL(refusedOntoOwn()), ps);
    webDavTransition(ps, ps, SIGNAL(succeeded()), dt);
    webDavTransition(ps, ps, SIGNAL(error()), ulTaken);
    webDavTransition(ps, ps, SIGNAL(fatal()), ulFatal);
    webDavTransition(dt, dt, SIGNAL(succeeded()), ulMoved);
    webDavTransition(dt, dt, SIGNAL(error()), ulMoved);
    webDavTransition(dt, dt, SIGNAL(fatal()), ulMoved);
    webDavTransition(rb, rb, SIGNAL(moved()), ulMoved);
    webDavTransition(rb, rb, SIGNAL(notMoved()), ulTaken);
    webDavTransition(rb, rb, SIGNAL(error()), ulTaken);
    webDavTransition(rb, rb, SIGNAL(fatal()), ulFatal);
    webDavTransition(ulMoved, ulMoved, SIGNAL(succeeded()), k);
    webDavTransition(ulTaken, ulTaken, SIGNAL(succeeded()), l);
    webDavTransition(ulFatal, ulFatal, SIGNAL(succeeded()), d9);
    webDavTransition(l, l, SIGNAL(succeeded()), lk);
    webDavTransition(l, l, SIGNAL(error()), f);
    webDavTransition(l, l, SIGNAL(fatal()), d9);
    webDavTransition(k, k, SIGNAL(succeeded()), success);
    webDavTransition(k, k, SIGNAL(error()), f);
    webDavTransition(k, k, SIGNAL(fatal()), d9);
    webDavTransition(f, f, SIGNAL(succeeded()), d1);
    webDavTransition(f, f, SIGNAL(created()), p);
    webDavTransition(f, f, SIGNAL(error()), d9);
    webDavTransition(f, f, SIGNAL(fatal()), d9);
    webDavTransition(d1, d1, SIGNAL(succeeded()), p);
    webDavTransition(d1, d1, SIGNAL(error()), f);
    webDavTransition(d1, d1, SIGNAL(fatal()), d9);
    webDavTransition(d9, d9, SIGNAL(succeeded()), failure);
    webDavTransition(d9, d9, SIGNAL(error()), failure);
    webDavTransition(d9, d9, SIGNAL(fatal()), failure);
    m_InitialSteps[eUploadMessage] = p;
}

void CWebDAV2::createReadLogSlot(QAbstractState *success, QAbstractState *failure)
{
    auto *g = new CWebDavGetSlot(this, eFirst, m_WebDav, &m_StateMachine);
    auto *p = new CWebDavNextSlot(this, eFirst, m_WebDav, &m_StateMachine);
    auto *n = new CWebDavLaterMessage(false, this, eFirst, m_WebDav, &m_StateMachine);
    auto *x = new CWebDavSlotState(this, eFirst, m_WebDav, &m_StateMachine);
    auto *s = new CWebDavSleepStage(cSleepIntervalMs, &m_StateMachine);
    webDavTransition(g, g, SIGNAL(succeeded()), success);
    webDavTransition(g, g, SIGNAL(empty()), p);
    // A body that is no message: no writer writes into a slot that holds one, unless it holds
    // the slot's lock; the slot's state tells.
    webDavTransition(g, g, SIGNAL(unreadable()), x);
    webDavTransition(g, g, SIGNAL(error()), g);
    webDavTransition(g, g, SIGNAL(fatal()), failure);
    // The next slot by name, not the page's listing, which grows with the page: the listing
    // only where the next slot cannot tell, or once the slot stayed empty for the bound.
    webDavTransition(p, p, SIGNAL(succeeded()), success);
    webDavTransition(p, p, SIGNAL(later()), x);
    webDavTransition(p, p, SIGNAL(unsure()), n);
    webDavTransition(p, p, SIGNAL(error()), p);
    webDavTransition(p, p, SIGNAL(fatal()), failure);
    // Nothing behind the empty slot: it is the end of the log for now.
    webDavTransition(n, n, SIGNAL(succeeded()), success);
    webDavTransition(n, n, SIGNAL(later()), x);
    webDavTransition(n, n, SIGNAL(error()), n);
    webDavTransition(n, n, SIGNAL(fatal()), failure);
    webDavTransition(x, x, SIGNAL(content()), g);
    webDavTransition(x, x, SIGNAL(succeeded()), success);
    webDavTransition(x, x, SIGNAL(wait()), s);
    webDavTransition(x, x, SIGNAL(error()), x);
    webDavTransition(x, x, SIGNAL(fatal()), failure);
    webDavTransition(s, s, SIGNAL(succeeded()), x);
    m_InitialSteps[eReadLogSlot] = g;
}

void CWebDAV2::createBlobPart(QAbstractState *success, QAbstractState *failure)
{
    // Offset 0: the folder is made when missing, the part written (a leftover replaced).
    auto *f = new CWebDavCheckFolderStage(this, eFirst, m_WebDav, 2, &m_StateMachine);
    // Later ranges: the part must hold exactly what went before.
    auto *b = new CWebDavPartSize(CWebDavPartSize::eBefore, this, eFirst, m_WebDav, &m_StateMachine);
    auto *p0 = new CWebDavPutAt(this, eFirst, m_WebDav, &m_StateMachine);
    auto *p = new CWebDavPutAt(this, eFirst, m_WebDav, &m_StateMachine);
    auto *a = new CWebDavPartSize(CWebDavPartSize::eAfter, this, eFirst, m_WebDav, &m_StateMachine);
    webDavTransition(f, f, SIGNAL(succeeded()), p0);
    webDavTransition(f, f, SIGNAL(created()), p0);
    webDavTransition(f, f, SIGNAL(error()), failure);
    webDavTransition(f, f, SIGNAL(fatal()), failure);
    webDavTransition(p0, p0, SIGNAL(succeeded()), a);
    // Refused as a write into a missing folder (409, or 500 from some servers).
    webDavTransition(p0, p0, SIGNAL(error()), f);
    webDavTransition(p0, p0, SIGNAL(fatal()), failure);
    webDavTransition(b, b, SIGNAL(succeeded()), p);
    webDavTransition(b, b, SIGNAL(error()), b);
    webDavTransition(b, b, SIGNAL(fatal()), failure);
    webDavTransition(p, p, SIGNAL(succeeded()), a);
    // A refused write is looked at again from what the part holds.
    webDavTransition(p, p, SIGNAL(error()), b);
    webDavTransition(p, p, SIGNAL(fatal()), failure);
    webDavTransition(a, a, SIGNAL(succeeded()), success);
    webDavTransition(a, a, SIGNAL(error()), a);
    webDavTransition(a, a, SIGNAL(fatal()), failure);
    m_InitialSteps[eStartBlobPart] = f;
    m_InitialSteps[eAppendBlobPart] = b;
    m_InitialSteps[eAppendConfirmedBlobPart] = p;
}

void CWebDAV2::createCompleteBlobPart(QAbstractState *success, QAbstractState *failure)
{
    auto *k1 = new CWebDavCheckUploadStage(this, eFirst, m_WebDav, &m_StateMachine);
    // The part grows in a folder of its own: the blob's folder may not exist yet (a move into a
    // missing folder is refused, by mod_dav with 500).
    auto *c = new CWebDavCheckFolderStage(this, eSecond, m_WebDav, 2, &m_StateMachine);
    auto *v = new CWebDavMove(this, eFirst, m_WebDav, &m_StateMachine);
    auto *k2 = new CWebDavCheckUploadStage(this, eSecond, m_WebDav, &m_StateMachine);
    auto *k3 = new CWebDavCheckUploadStage(this, eSecond, m_WebDav, &m_StateMachine);
    auto *d = new CWebDavDeleteStage(this, eFirst, m_WebDav, &m_StateMachine);
    // A refused move is judged by its own answer, not by the look at the blob's name after it:
    // a server error leaves the part for another try, only a refusal gives it up. Connected
    // before the transitions, so that it reads the move's answer.
    connect(v, &CWebDavMove::error, this, [this] { noteFailure(); });
    // A part that is not the blob never reaches the blob's name.
    webDavTransition(k1, k1, SIGNAL(succeeded()), c);
    webDavTransition(c, c, SIGNAL(succeeded()), v);
    webDavTransition(c, c, SIGNAL(created()), v);
    webDavTransition(c, c, SIGNAL(error()), failure);
    webDavTransition(c, c, SIGNAL(fatal()), failure);
    webDavTransition(k1, k1, SIGNAL(error()), k3);
    webDavTransition(k1, k1, SIGNAL(fatal()), failure);
    webDavTransition(v, v, SIGNAL(succeeded()), k2);
    // Whether an unanswered move happened is read from what the server stores.
    webDavTransition(v, v, SIGNAL(unanswered()), k2);
    // Refused (the name is taken): by this blob only if an earlier attempt moved it there.
    webDavTransition(v, v, SIGNAL(error()), k3);
    webDavTransition(v, v, SIGNAL(fatal()), failure);
    webDavTransition(k2, k2, SIGNAL(succeeded()), success);
    webDavTransition(k2, k2, SIGNAL(error()), failure);
    webDavTransition(k2, k2, SIGNAL(fatal()), failure);
    webDavTransition(k3, k3, SIGNAL(succeeded()), d);
    webDavTransition(k3, k3, SIGNAL(error()), failure);
    webDavTransition(k3, k3, SIGNAL(fatal()), failure);
    // The blob is in place: a part left beside it is only a leftover.
    webDavTransition(d, d, SIGNAL(succeeded()), success);
    webDavTransition(d, d, SIGNAL(error()), success);
    webDavTransition(d, d, SIGNAL(fatal()), success);
    m_InitialSteps[eCompleteBlobPart] = k1;
}

// ---- Operations ---------------------------------------------------------------------------------

void CWebDAV2::reset()
{
    for (CWebDavTransferStep *step : m_StateMachine.findChildren<CWebDavTransferStep *>()) {
        step->reset();
        step->setProperty("skips", 0);
    }
    for (CWebDavSleepStage *stage : m_StateMachine.findChildren<CWebDavSleepStage *>())
        stage->reset();
}

void CWebDAV2::init(const CTransferUrl2 &url, const CPath &first, const CPath &second, QIODevice *device,
    const QByteArray *bytes, ERequestType request)
{
    reset();
    QV_LOG_DEBUG << m_WebDav.data() << "\"" << enumToString<CWebDAV2>(int(request), "ERequestType") << "\""
                 << "\"" << url << "\"";
    m_WebDav->setRequestURL(url.getUrl());
    m_WebDav->addAuthorization(url.getUserName(), url.getPassword());
    QV_PRINT_ASSERT(!first.isEmpty());
    m_Paths[eFirst] = first;
    if (second.isEmpty())
        m_Paths.remove(eSecond);
    else
        m_Paths[eSecond] = second;
    m_Paths.remove(eThird);
    m_Url = url;
    QV_PRINT_ASSERT(!device || device->isOpen());
    m_Device = device;
    m_Range = CWebDAVImpl::CDownloadRange::ALL;
    m_LogPageSize = 0;
    m_PropfindResult = 0;
    m_PartStored = -1;
    m_PartRangeWritten = false;
    m_PartOffset = 0;
    m_PartWindow.reset();
    m_ConfirmedPart = CPath();
    m_ExpectedSize = 0;
    m_LockToken.clear();
    m_LockUnsupported = false;
    m_SlotCreated = false;
    m_SlotHoldsEmpty = false;
    m_SlotHoldsMessage = false;
    m_SlotAttempts = 0;
    m_NextSlot = CPath();
    m_SlotRead = eSlotEmpty;
    m_SlotUnreadable = false;
    m_Moved = false;
    m_StoredVerified = false;
    m_NothingBehindSlot = CPath();
    m_NothingBehindSince = -1;
    m_ContentHanded = false;
    m_HandedContent.clear();
    m_Failure = CWebDAVFailure();
    m_FailureText.clear();
    m_Copy = CDepotCopy();
    m_CopyAnswers = 0;
    m_CopyLost = false;
    m_Request = request;
    if (bytes)
        m_Data = *bytes;
    QState *first_state = m_InitialSteps.value(request);
    if (!first_state) {
        qvPrintAssert("m_InitialSteps[request]", __FILE__, __LINE__);
        return;
    }
    if (m_StateMachine.isRunning()) {
        qvPrintAssert("!m_StateMachine.isRunning()", __FILE__, __LINE__);
        return;
    }
    m_StateMachine.setInitialState(first_state);
    m_WebDav->cancelPendingAbort();
    m_StateMachine.start();
    m_Running = true;
}

void CWebDAV2::uploadBlob(QIODevice *src, const CTransferUrl2 &dest)
{
    QV_PRINT_ASSERT(src);
    QV_PRINT_ASSERT(!src || src->isOpen());
    QV_PRINT_ASSERT(!src || !src->isSequential());
    QV_PRINT_ASSERT(!dest.getPath().isDir());
    init(dest, dest.getPath() + CPath(QStringLiteral("_part")), dest.getPath(), src, nullptr, eUploadBlob);
    m_Paths[eThird] = dest.getPath() + CPath(QStringLiteral(".part"));
}

void CWebDAV2::uploadBlob(const QByteArray &src, const CTransferUrl2 &dest)
{
    QV_PRINT_ASSERT(src.length());
    QV_PRINT_ASSERT(!dest.getPath().isDir());
    init(dest, dest.getPath() + CPath(QStringLiteral("_part")), dest.getPath(), nullptr, &src, eUploadBlob);
    m_Paths[eThird] = dest.getPath() + CPath(QStringLiteral(".part"));
}

void CWebDAV2::uploadMessage(
    QIODevice *src, const CTransferUrl2 &dest, const CTransferUrl2 &temp, uint logPageSize)
{
    QV_PRINT_ASSERT(src);
    QV_PRINT_ASSERT(!src || src->isOpen());
    QV_PRINT_ASSERT(!src || !src->isSequential());
    QV_PRINT_ASSERT(!dest.getPath().isDir());
    init(dest, temp.getPath(), dest.getPath(), src, nullptr, eUploadMessage);
    m_LogPageSize = logPageSize;
    startBehindLanded();
}

void CWebDAV2::uploadMessage(
    const QByteArray &src, const CTransferUrl2 &dest, const CTransferUrl2 &temp, uint logPageSize)
{
    QV_PRINT_ASSERT(src.length());
    QV_PRINT_ASSERT(!dest.getPath().isDir());
    init(dest, temp.getPath(), dest.getPath(), nullptr, &src, eUploadMessage);
    m_LogPageSize = logPageSize;
    startBehindLanded();
}

void CWebDAV2::appendBlobPart(QIODevice *src, qint64 offset, qint64 length, const CTransferUrl2 &part)
{
    const bool usable = src && src->isOpen() && !src->isSequential() && offset >= 0 && length > 0
        && part.getPath().toString().endsWith(QLatin1String("_part")) && !part.getPath().isDir();
    if (!usable) {
        qvPrintAssert("usable", __FILE__, __LINE__);
        m_Failure = CWebDAVFailure();
        m_Failure.failed = true;
        emit requestFinished(true);
        return;
    }
    const bool confirmed = offset > 0 && part.getPath() == m_ConfirmedPart && offset == m_ConfirmedPartSize;
    init(part, part.getPath(), CPath(), src, nullptr,
        offset == 0 ? eStartBlobPart : (confirmed ? eAppendConfirmedBlobPart : eAppendBlobPart));
    // The machine takes its first step from the event loop: the range is in place by then.
    m_PartOffset = offset;
    // What the last range left there is what the part holds, unless a look says otherwise.
    if (confirmed)
        m_PartStored = offset;
    m_PartWindow.reset(new CDeviceWindow(src, offset, length));
    m_PartWindow->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void CWebDAV2::notePartConfirmed(const CPath &part, qint64 size)
{
    m_ConfirmedPart = part;
    m_ConfirmedPartSize = size;
}

void CWebDAV2::completeBlobPart(QIODevice *src, const CTransferUrl2 &part, const CTransferUrl2 &dest)
{
    const bool usable = src && src->isOpen() && !src->isSequential() && src->size() > 0
        && part.getPath().toString().endsWith(QLatin1String("_part")) && !dest.getPath().isDir()
        && part.getPath() != dest.getPath();
    if (!usable) {
        qvPrintAssert("usable", __FILE__, __LINE__);
        m_Failure = CWebDAVFailure();
        m_Failure.failed = true;
        emit requestFinished(true);
        return;
    }
    init(part, part.getPath(), dest.getPath(), src, nullptr, eCompleteBlobPart);
}

void CWebDAV2::readLogSlot(const CTransferUrl2 &src, uint logPageSize)
{
    QV_PRINT_ASSERT(!src.getPath().isDir());
    init(src, src.getPath(), CPath(), nullptr, nullptr, eReadLogSlot);
    m_LogPageSize = logPageSize;
}

void CWebDAV2::download(const CTransferUrl2 &src, const CWebDAVImpl::CDownloadRange &range)
{
    QV_PRINT_ASSERT(!src.getPath().isDir());
    init(src, src.getPath(), CPath(), nullptr, nullptr, eDownload);
    m_Range = range;
}

void CWebDAV2::download(const CTransferUrl2 &src)
{
    download(src, CWebDAVImpl::CDownloadRange::ALL);
}

void CWebDAV2::download(const CTransferUrl2 &src, QIODevice *dest, qint64 expectedSize)
{
    QV_PRINT_ASSERT(!src.getPath().isDir());
    if (!dest) {
        QV_LOG_CRITICAL << "dest must me nonzero";
        emit requestFinished(true);
        qvPrintAssert("dest", __FILE__, __LINE__);
        return;
    }
    init(src, src.getPath(), CPath(), dest, nullptr, eDownloadBlob);
    m_ExpectedSize = qMax<qint64>(0, expectedSize);
}

void CWebDAV2::move(const CTransferUrl2 &src, const CTransferUrl2 &dest)
{
    init(src, src.getPath(), dest.getPath(), nullptr, nullptr, eMove);
}

void CWebDAV2::del(const CTransferUrl2 &src)
{
    init(src, src.getPath(), CPath(), nullptr, nullptr, eDelete);
}

void CWebDAV2::createDirectory(const CTransferUrl2 &url)
{
    QV_PRINT_ASSERT(url.getPath().isDir());
    init(url, url.getPath(), CPath(), nullptr, nullptr, eCreateDirectory);
}

void CWebDAV2::exists(const CTransferUrl2 &url)
{
    init(url, url.getPath(), CPath(), nullptr, nullptr, eExists);
}

void CWebDAV2::look(const CTransferUrl2 &url)
{
    QV_PRINT_ASSERT(!url.getPath().isDir());
    init(url, url.getPath(), CPath(), nullptr, nullptr, eLook);
}

void CWebDAV2::noteAnsweredCopy()
{
    bool sized = false;
    const qint64 size = getCompleteSizeFromHeaders(&sized);
    const CDepotCopy copy
        = CDepotCopy::fromAnswer(m_WebDav->getLastStatusHeader(QByteArrayLiteral("ETag")).toUtf8(),
            m_WebDav->getLastStatusHeader(QByteArrayLiteral("Last-Modified")).toLatin1(),
            m_WebDav->getLastStatusHeader(QByteArrayLiteral("Date")).toLatin1(), sized ? size : -1);
    if (m_CopyAnswers++ == 0)
        m_Copy = copy;
    else if (!m_Copy.sameAs(copy))
        m_CopyLost = true;
}

void CWebDAV2::uploadSupportForm(const CMultipartFormData &data, const CTransferUrl2 &dest)
{
    init(dest, dest.getPath(), CPath(), nullptr, nullptr, ePostMultipart);
    m_MultipartData = data.data();
}

void CWebDAV2::abort()
{
    if (!m_Running && m_ContentHanded) {
        // Ended without a request: there is nothing to end.
        QV_LOG_DEBUG << m_WebDav.data() << "abort after a slot read without request";
        return;
    }
    // Between the start of an operation and its first request (and between two of its requests)
    // nothing is in flight: the operation still ends, as aborted, with its next request.
    if (m_Running && !m_WebDav->hasRequestInFlight()) {
        QV_LOG_DEBUG << m_WebDav.data() << "abort before the next request";
        m_WebDav->abortNextRequest();
        return;
    }
    m_WebDav->abort();
}

bool CWebDAV2::wasAborted() const
{
    return m_WebDav->wasAborted();
}

void CWebDAV2::success()
{
    QV_PRINT_ASSERT(!m_StateMachine.isRunning());
    QV_PRINT_ASSERT(m_Running);
    m_Running = false;
    int quiet = 0;
    if (CDepotFailure::outageEnded(m_Url.getRequestUrl(), &quiet)) {
        const QString meanwhile = quiet > 0
            ? QStringLiteral("(%1 more failed requests while it was away)").arg(quiet)
            : QString();
        QV_LOG_WARNING << "the depot" << CDepotFailure::serverText(m_Url.getRequestUrl()) << "answers again"
                       << qUtf8Printable(meanwhile);
    }
    if (m_Request == eUploadMessage)
        noteLanded(m_StoredVerified);
    emit requestFinished(false);
}

void CWebDAV2::fail()
{
    QV_PRINT_ASSERT(!m_StateMachine.isRunning());
    QV_PRINT_ASSERT(m_Running);
    // Not faults: a request its owner ended (a poll restarted, say), an existence check
    // answered "not there" (a new space's folder is looked for before it is made), and a blob
    // part the depot refused (the part's writer judges that and tells what it does about it). A
    // look's 404 is the blob missing, told by its caller.
    noteFailure();
    if (!m_Failure.failed) {
        // Ended by a pass limit after answers that were each acceptable.
        m_Failure.failed = true;
        m_Failure.error = AProtocol::eUnknownError;
    }
    const bool partRequest = m_Request == eStartBlobPart || m_Request == eAppendBlobPart
        || m_Request == eAppendConfirmedBlobPart || m_Request == eCompleteBlobPart;
    const bool answered = m_WebDav->wasAborted()
        || ((m_Request == eExists || m_Request == eLook) && !m_WebDav->getUrl().isEmpty()
            && m_WebDav->getLastStatusCode() == 404)
        || (partRequest && CWebDAV::isBlobPartRefusal(m_Failure));
    // A depot that is away for a while is expected: that is told once a spell, not at every try;
    // a refusal that comes again at every try once a minute.
    const bool foreign = m_Failure.error == AProtocol::eRedirectedToUnknownWebsite;
    const bool outage = !m_WebDav->localWriteFailed()
        && (foreign || CDepotFailure::isOutage(m_Failure.status, m_WebDav->error(), m_Failure.timeOut));
    QByteArray more;
    const QtMsgType level = answered
        ? QtDebugMsg
        : CDepotFailure::failureLogLevel(m_Url.getRequestUrl(), outage, "failed", &more);
    if (!outage || level == QtDebugMsg)
        QV_LOG(level) << m_WebDav.data() << "failed"
                      << "\"" << m_Paths.value(eFirst).toString() << "\"" << more.constData();
    else if (foreign && !m_WebDav->movedTo().isEmpty())
        QV_LOG(level) << m_WebDav.data() << "failed"
                      << "\"" << m_Paths.value(eFirst).toString() << "\""
                      << "- the depot" << CDepotFailure::serverText(m_Url.getRequestUrl()) << "moved to"
                      << CDepotFailure::serverText(m_WebDav->movedTo())
                      << "; further failures until it answers are logged at debug level";
    else if (foreign)
        QV_LOG(level) << m_WebDav.data() << "failed"
                      << "\"" << m_Paths.value(eFirst).toString() << "\""
                      << "- something answers in place of the depot"
                      << CDepotFailure::serverText(m_Url.getRequestUrl()) << ":" << m_FailureText
                      << "; further failures until the depot answers are logged at debug level";
    else
        QV_LOG(level) << m_WebDav.data() << "failed"
                      << "\"" << m_Paths.value(eFirst).toString() << "\""
                      << "- the depot" << CDepotFailure::serverText(m_Url.getRequestUrl()) << "is away ("
                      << m_Failure.status
                      << enumToString<QNetworkReply>(int(m_WebDav->error()), "NetworkError")
                      << "); further failures until it answers are logged at debug level";
    m_Running = false;
    // Stored, though the check after the move failed: the slot is taken all the same.
    if (m_Request == eUploadMessage && m_Moved)
        noteLanded(false);
    emit requestFinished(true);
}

void CWebDAV2::noteFailure()
{
    if (m_Failure.failed)
        return;
    const int status = m_WebDav->getUrl().isEmpty() ? 0 : m_WebDav->getLastStatusCode();
    m_Failure = CWebDAVFailure::classify(status, m_WebDav->error(), m_WebDav->timedOut(),
        m_WebDav->authenticationFailed(), m_WebDav->proxyAuthenticationFailed());
    m_FailureText = m_WebDav->lastErrorText();
    if (m_WebDav->foreignAnswer()) {
        // Not the depot's answer: the depot cannot be reached through this network for now.
        m_Failure.failed = true;
        m_Failure.timeOut = false;
        m_Failure.error = AProtocol::eRedirectedToUnknownWebsite;
    }
    if (!m_WebDav->storageNotReachable().isEmpty()) {
        // The depot sent the request on to a server that gave no answer: as a depot away.
        m_Failure = CWebDAVFailure();
        m_Failure.failed = true;
        m_Failure.error = AProtocol::eHostNotReachable;
    }
    if (m_WebDav->localWriteFailed()) {
        // The server answered; this side could not keep what it sent.
        m_Failure.failed = true;
        m_Failure.timeOut = false;
        m_Failure.error = AProtocol::eWritingDestination;
        m_FailureText = QStringLiteral("The received data could not be written.");
    }
    if (m_FailureText.isEmpty() && status != 0)
        m_FailureText = QStringLiteral("The server answered %1.").arg(status);
}

void CWebDAV2::noteDamaged(const QString &why)
{
    if (m_Failure.failed)
        return;
    m_Failure = CWebDAVFailure();
    m_Failure.failed = true;
    m_Failure.error = AProtocol::eDamagedObject;
    m_Failure.status = m_WebDav->getUrl().isEmpty() ? 0 : m_WebDav->getLastStatusCode();
    m_FailureText = why;
}

// ---- Results ------------------------------------------------------------------------------------

QPair<QNetworkReply::NetworkError, int> CWebDAV2::getLastStatus() const
{
    // A slot read from what this program's writer handed over made no request.
    if (m_ContentHanded)
        return qMakePair(QNetworkReply::NoError, 200);
    return qMakePair(m_WebDav->error(), m_WebDav->getLastStatusCode());
}

QByteArray CWebDAV2::getLastContent()
{
    if (m_ContentHanded)
        return m_HandedContent;
    return m_WebDav->getData();
}

QVariant CWebDAV2::header(QNetworkRequest::KnownHeaders header) const
{
    return m_WebDav->getLastStatusHeader(header);
}

QString CWebDAV2::header(const QByteArray &name) const
{
    return m_WebDav->getLastStatusHeader(name);
}

qint64 CWebDAV2::getCompleteSizeFromHeaders(bool *ok) const
{
    bool local = false;
    bool &result = ok ? *ok : local;
    result = false;
    auto digitsOnly = [](const QString &text) {
        if (text.isEmpty() || text.size() > 18)
            return false;
        for (const QChar c : text) {
            if (!c.isDigit() || c.unicode() > 127)
                return false;
        }
        return true;
    };
    const QString range = m_WebDav->getLastStatusHeader(QByteArrayLiteral("Content-Range")).trimmed();
    if (!range.isEmpty()) {
        const int slash = range.indexOf(QLatin1Char('/'));
        const QString total = slash < 0 ? QString() : range.mid(slash + 1).trimmed();
        if (!digitsOnly(total))
            return 0;
        result = true;
        return total.toLongLong();
    }
    const QString length = m_WebDav->getLastStatusHeader(QByteArrayLiteral("Content-Length")).trimmed();
    if (!digitsOnly(length))
        return 0;
    result = true;
    return length.toLongLong();
}

uint CWebDAV2::getLogPageSize() const
{
    if (m_LogPageSize == 0)
        qvPrintAssert("m_LogPageSize != 0", __FILE__, __LINE__);
    return m_LogPageSize;
}

CTransferUrl2 CWebDAV2::url(ETransferPath path) const
{
    CTransferUrl2 result(m_Url);
    result.setPath(m_Paths.value(path));
    return result;
}

namespace {

// Slots each log cost without a message, within the last hour, for this program run.
struct CWebDAVSlotBudgets
{
    QMutex mutex;
    QElapsedTimer clock;
    QHash<QString, QList<qint64>> wasted;
};

CWebDAVSlotBudgets &webDavSlotBudgets()
{
    static CWebDAVSlotBudgets budgets;
    return budgets;
}

QList<qint64> &webDavRecentWaste(CWebDAVSlotBudgets &b, const QString &key)
{
    if (!b.clock.isValid())
        b.clock.start();
    QList<qint64> &list = b.wasted[key];
    const qint64 now = b.clock.elapsed();
    while (!list.isEmpty() && now - list.first() > 3600 * 1000)
        list.removeFirst();
    return list;
}

// Empty log slots readers found, for this program run: when each was first seen empty and
// when its page was last listed on its account.
struct CWebDAVEmptySlots
{
    struct SSeen
    {
        qint64 firstEmpty = 0;
        qint64 listed = -1;
        int listings = 0;
    };
    QMutex mutex;
    QElapsedTimer clock;
    QHash<QString, SSeen> seen;
};

CWebDAVEmptySlots &webDavEmptySlots()
{
    static CWebDAVEmptySlots seenSlots;
    return seenSlots;
}

// Readers wait at the end of a few logs at a time; more than this are forgotten together,
// which only puts a listing off by one bound.
const int cMaxEmptySlotsSeen = 1024;
const int cMaxListingDoublings = 5;

} // namespace

bool CWebDAV2::emptySlotListingDue()
{
    const QString key = url(eFirst).getUrl().adjusted(QUrl::RemoveUserInfo).toString();
    CWebDAVEmptySlots &e = webDavEmptySlots();
    QMutexLocker locker(&e.mutex);
    if (!e.clock.isValid())
        e.clock.start();
    const qint64 now = e.clock.elapsed();
    auto it = e.seen.find(key);
    if (it == e.seen.end()) {
        if (e.seen.size() >= cMaxEmptySlotsSeen)
            e.seen.clear();
        // Two missing slots in a row look the same at the log's end and before a run of slots
        // the depot lost (one restored from an older copy): the first sight of each end lists
        // its page once, so that a run is passed in the read that meets it.
        CWebDAVEmptySlots::SSeen first;
        first.firstEmpty = now;
        first.listed = now;
        e.seen.insert(key, first);
        return true;
    }
    // An idle log's end stays empty for good: each listing that found nothing doubles the wait
    // for the next one, up to 32 bounds.
    const qint64 wait = qint64(m_StaleSlotLockMs) << qMin(it->listings, cMaxListingDoublings);
    if (now - it->firstEmpty < m_StaleSlotLockMs || (it->listed >= 0 && now - it->listed < wait))
        return false;
    it->listed = now;
    ++it->listings;
    return true;
}

namespace {

// The furthest message readers saw in each log, for this program run.
struct CWebDAVSeenBehind
{
    QMutex mutex;
    QHash<QString, quint64> furthest;
};

CWebDAVSeenBehind &webDavSeenBehind()
{
    static CWebDAVSeenBehind seen;
    return seen;
}

} // namespace

void CWebDAV2::noteMessageBehind(quint32 page, quint32 slot)
{
    QString log;
    QPair<quint32, quint32> read;
    if (m_LogPageSize == 0 || slot >= m_LogPageSize || !slotOf(m_Paths.value(eFirst), log, read))
        return;
    const quint64 position = CWebDAVLayout::positionOf(page, slot, m_LogPageSize);
    CWebDAVSeenBehind &s = webDavSeenBehind();
    QMutexLocker locker(&s.mutex);
    if (!s.furthest.contains(log) && s.furthest.size() >= cMaxEmptySlotsSeen)
        s.furthest.clear();
    // A log made anew under the same name only costs a look at its slot state.
    s.furthest[log] = qMax(s.furthest.value(log), position);
}

bool CWebDAV2::messageKnownBehind() const
{
    QString log;
    QPair<quint32, quint32> read;
    if (m_LogPageSize == 0 || !slotOf(m_Paths.value(eFirst), log, read) || read.second >= m_LogPageSize)
        return false;
    const quint64 position = CWebDAVLayout::positionOf(read.first, read.second, m_LogPageSize);
    CWebDAVSeenBehind &s = webDavSeenBehind();
    QMutexLocker locker(&s.mutex);
    const auto it = s.furthest.constFind(log);
    return it != s.furthest.constEnd() && *it > position;
}

void CWebDAV2::forgetEmptySlot()
{
    const QString key = url(eFirst).getUrl().adjusted(QUrl::RemoveUserInfo).toString();
    CWebDAVEmptySlots &e = webDavEmptySlots();
    QMutexLocker locker(&e.mutex);
    e.seen.remove(key);
}

QString CWebDAV2::slotBudgetKey() const
{
    // The log folder: the message's page folder's parent.
    CTransferUrl2 log(m_Url);
    log.setPath(m_Paths.value(eSecond, m_Paths.value(eFirst)).parent().parent());
    return log.getUrl().adjusted(QUrl::RemoveUserInfo).toString();
}

bool CWebDAV2::takeSlotAttempt()
{
    bool spent = false;
    if (m_SlotAttempts >= cMaxSlotAttempts) {
        spent = true;
    } else if (m_SlotAttempts > 0) {
        // The first slot of every upload is tried; further ones only while the log's
        // budget lasts, so a server that refuses every slot cannot fill the depot.
        CWebDAVSlotBudgets &b = webDavSlotBudgets();
        QMutexLocker locker(&b.mutex);
        spent = webDavRecentWaste(b, slotBudgetKey()).size() >= cMaxWastedSlotsPerHour;
    }
    if (spent) {
        // Other writers of the log hold the slots: the upload waits for its next try.
        const CDepotLine told(m_Url.getRequestUrl(), "no free slot");
        QV_LOG(told.level()) << "No free message slot in the space's log after" << m_SlotAttempts
                             << "attempts: the upload is given up for now"
                             << "\"" << slotBudgetKey() << "\"" << told.more();
        if (!m_Failure.failed) {
            m_Failure = CWebDAVFailure();
            m_Failure.failed = true;
            m_Failure.status = 409;
            m_Failure.error = AProtocol::eConflict;
            m_FailureText = QStringLiteral("No free message slot found in the space's log after %1 attempts.")
                                .arg(m_SlotAttempts);
        }
        return false;
    }
    ++m_SlotAttempts;
    return true;
}

void CWebDAV2::noteSlotWasted()
{
    CWebDAVSlotBudgets &b = webDavSlotBudgets();
    QMutexLocker locker(&b.mutex);
    QList<qint64> &list = webDavRecentWaste(b, slotBudgetKey());
    list << b.clock.elapsed();
}

namespace {

// Where this program's messages landed last in each log, and the messages its writers saw
// stored whole, for the reader that reaches their slots; for this program run only (a restart
// reads them from the depot). Both bounded: the oldest go first.
struct CWebDAVLanded
{
    using TSlot = QPair<quint32, quint32>;
    struct SLanded
    {
        TSlot slot;
        // When a writer's check last found nothing behind the slot (-1: not known).
        qint64 nothingBehindSince = -1;
    };
    QMutex mutex;
    QElapsedTimer clock;
    QHash<QString, SLanded> landed;
    QHash<QString, QMap<TSlot, QByteArray>> handed;
    qint64 handedBytes = 0;
    int handedCount = 0;
    quint64 order = 0;
    QMap<quint64, QPair<QString, TSlot>> handedOrder;
};

CWebDAVLanded &webDavLanded()
{
    static CWebDAVLanded landed;
    return landed;
}

// Logs written to within one run.
const int cMaxLandedLogs = 1024;

void dropHanded(CWebDAVLanded &l, const QString &log, const CWebDAVLanded::TSlot &slot)
{
    auto it = l.handed.find(log);
    if (it == l.handed.end())
        return;
    auto entry = it->find(slot);
    if (entry == it->end())
        return;
    l.handedBytes -= entry->size();
    --l.handedCount;
    it->erase(entry);
    if (it->isEmpty())
        l.handed.erase(it);
}

} // namespace

bool CWebDAV2::slotOf(const CPath &slot, QString &logKey, QPair<quint32, quint32> &pageSlot) const
{
    const QStringList segments = slot.segments();
    if (segments.size() < 3 || segments.at(segments.size() - 3) != QLatin1String("log")
        || !CWebDAVLayout::isPageName(segments.at(segments.size() - 2), pageSlot.first)
        || !CWebDAVLayout::isSlotName(segments.last(), pageSlot.second))
        return false;
    CTransferUrl2 log(m_Url);
    log.setPath(slot.parent().parent());
    logKey = log.getUrl()
                 .adjusted(QUrl::RemoveUserInfo | QUrl::NormalizePathSegments | QUrl::StripTrailingSlash)
                 .toString();
    return true;
}

void CWebDAV2::startBehindLanded()
{
    QString log;
    QPair<quint32, quint32> target;
    if (m_LogPageSize == 0 || !slotOf(m_Paths.value(eSecond), log, target))
        return;
    QPair<quint32, quint32> landed;
    {
        CWebDAVLanded &l = webDavLanded();
        QMutexLocker locker(&l.mutex);
        auto it = l.landed.constFind(log);
        if (it == l.landed.constEnd())
            return;
        landed = it->slot;
    }
    // Every slot up to the last landing is taken or a gap no writer may fill: the device's
    // read position trails its own messages not read back yet, and starting there costs a
    // slot found taken and the page's listing. A landing more than a page ahead of the read
    // position is not trusted (a log made anew under the same name).
    const quint64 from = CWebDAVLayout::positionOf(target.first, target.second, m_LogPageSize);
    const quint64 last = CWebDAVLayout::positionOf(landed.first, landed.second, m_LogPageSize);
    if (landed.second >= m_LogPageSize || last < from || last - from >= m_LogPageSize)
        return;
    const QPair<quint32, quint32> next = CWebDAVLayout::pageAndSlot(last + 1, m_LogPageSize);
    const CPath logFolder = m_Paths.value(eSecond).parent().parent();
    m_Paths[eSecond]
        = CPath(logFolder.toString() + QStringLiteral("%1L/%2M").arg(next.first).arg(next.second));
    QV_LOG_DEBUG << "the message starts behind the last one landed:" << m_Paths.value(eSecond).toString();
}

void CWebDAV2::noteLanded(bool verified)
{
    QString log;
    QPair<quint32, quint32> slot;
    if (!slotOf(m_Paths.value(eSecond), log, slot))
        return;
    CWebDAVLanded &l = webDavLanded();
    QMutexLocker locker(&l.mutex);
    if (!l.landed.contains(log) && l.landed.size() >= cMaxLandedLogs)
        l.landed.clear();
    // Writers of one log may finish out of order: the record only moves on.
    CWebDAVLanded::SLanded entry;
    entry.slot = slot;
    if (m_NothingBehindSince >= 0 && m_NothingBehindSlot == m_Paths.value(eSecond))
        entry.nothingBehindSince = m_NothingBehindSince;
    auto it = l.landed.find(log);
    if (it == l.landed.end())
        l.landed.insert(log, entry);
    else if (it->slot < slot)
        *it = entry;
    if (!verified || m_Device || m_Data.isEmpty() || m_Data.size() > CWebDAV2::cMaxHandedBytes)
        return;
    dropHanded(l, log, slot);
    l.handed[log].insert(slot, m_Data);
    l.handedBytes += m_Data.size();
    ++l.handedCount;
    l.handedOrder.insert(++l.order, qMakePair(log, slot));
    // The oldest go first; an entry already taken or dropped costs nothing here.
    while ((l.handedCount > CWebDAV2::cMaxHandedSlots || l.handedBytes > CWebDAV2::cMaxHandedBytes)
        && !l.handedOrder.isEmpty()) {
        const QPair<QString, CWebDAVLanded::TSlot> oldest = l.handedOrder.first();
        l.handedOrder.erase(l.handedOrder.begin());
        dropHanded(l, oldest.first, oldest.second);
    }
}

bool CWebDAV2::takeHandedSlot()
{
    QString log;
    QPair<quint32, quint32> slot;
    if (!slotOf(m_Paths.value(eFirst), log, slot))
        return false;
    CWebDAVLanded &l = webDavLanded();
    QMutexLocker locker(&l.mutex);
    auto it = l.handed.find(log);
    if (it == l.handed.end())
        return false;
    // The reader has passed every earlier slot: what was handed for them is never asked for.
    while (!it->isEmpty() && it->firstKey() < slot) {
        l.handedBytes -= it->first().size();
        --l.handedCount;
        it->erase(it->begin());
    }
    auto entry = it->find(slot);
    const bool found = entry != it->end();
    if (found) {
        m_HandedContent = *entry;
        m_ContentHanded = true;
        l.handedBytes -= entry->size();
        --l.handedCount;
        it->erase(entry);
    }
    if (it->isEmpty())
        l.handed.erase(it);
    if (l.handed.isEmpty()) {
        l.handedOrder.clear();
        l.handedBytes = 0;
        l.handedCount = 0;
    }
    return found;
}

qint64 CWebDAV2::checkClock()
{
    CWebDAVLanded &l = webDavLanded();
    QMutexLocker locker(&l.mutex);
    if (!l.clock.isValid())
        l.clock.start();
    return l.clock.elapsed();
}

void CWebDAV2::noteNothingBehind(qint64 since)
{
    m_NothingBehindSlot = m_Paths.value(eSecond);
    m_NothingBehindSince = since;
}

bool CWebDAV2::laterCheckSpared()
{
    QString log;
    QPair<quint32, quint32> slot;
    if (m_LogPageSize == 0 || !slotOf(m_Paths.value(eSecond), log, slot) || slot.second >= m_LogPageSize)
        return false;
    const qint64 now = checkClock();
    CWebDAVLanded::SLanded landed;
    {
        CWebDAVLanded &l = webDavLanded();
        QMutexLocker locker(&l.mutex);
        auto it = l.landed.constFind(log);
        if (it == l.landed.constEnd())
            return false;
        landed = *it;
    }
    if (landed.nothingBehindSince < 0 || landed.slot.second >= m_LogPageSize
        || now - landed.nothingBehindSince >= qint64(m_StaleSlotLockMs) / 2)
        return false;
    const quint64 last = CWebDAVLayout::positionOf(landed.slot.first, landed.slot.second, m_LogPageSize);
    if (CWebDAVLayout::positionOf(slot.first, slot.second, m_LogPageSize) != last + 1)
        return false;
    // Nothing behind the landed slot then is nothing behind this one then: the fact goes on
    // with the message that lands here, but never beyond its first time.
    noteNothingBehind(landed.nothingBehindSince);
    return true;
}

void CWebDAV2::forgetLandedSlots()
{
    CWebDAVLanded &l = webDavLanded();
    QMutexLocker locker(&l.mutex);
    l.landed.clear();
    l.handed.clear();
    l.handedOrder.clear();
    l.handedBytes = 0;
    l.handedCount = 0;
}

void CWebDAV2::resetSlotBudgets()
{
    forgetLandedSlots();
    {
        CWebDAVSlotBudgets &b = webDavSlotBudgets();
        QMutexLocker locker(&b.mutex);
        b.wasted.clear();
    }
    {
        CWebDAVSeenBehind &s = webDavSeenBehind();
        QMutexLocker locker(&s.mutex);
        s.furthest.clear();
    }
    CWebDAVEmptySlots &e = webDavEmptySlots();
    QMutexLocker locker(&e.mutex);
    e.seen.clear();
}

void CWebDAV2::setLockToken(const QByteArray &token)
{
    m_LockToken = token;
}

void CWebDAV2::setRequestTimeout(int ms)
{
    m_WebDav->setTimeoutInterval(ms);
}

void CWebDAV2::setSleepInterval(unsigned ms)
{
    for (CWebDavSleepStage *stage : m_StateMachine.findChildren<CWebDavSleepStage *>())
        stage->setInterval(ms);
}

void CWebDAV2::onDownloadProgress(qint64 bytes, qint64 total)
{
    bool ok = false;
    const qint64 full = getCompleteSizeFromHeaders(&ok);
    if (ok)
        emit downloadProgress(bytes + m_Range.seekpos, full);
    else
        emit downloadProgress(bytes, total);
}
