/*
 * Translates the protocol's calls into requests on one CWebDAV2 engine and its single finish
 * signal back into the protocol's signals. initialize() has to create the engine first. Each
 * operation then passes its refusal checks, notes its kind in m_CurrentJob through startJob() and
 * starts the engine; onRequestFinished() reads that kind to decide which signal to emit. A failure
 * that is a plain "no" for its job becomes that job's negative answer, and the rest goes through
 * emitGenericError(). There is one job slot, so operations must not overlap.
 */
#include "CWebDAV.h"

#include "CDepotFailure.h"
#include "CWebDAVLayout.h"
#include "CWebDAVServerTransferData.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QPointer>
#include <QTimer>

CWebDAV::CWebDAV() = default;

// Copies the base only. The engine, the current job and the upload device are not taken from the
// other object, so a copy needs its own initialize() before it can send.
CWebDAV::CWebDAV(const CWebDAV &other)
    : CPrototype<CWebDAV, 1, AProtocol, AProtocol>(other)
{
}

CWebDAV::~CWebDAV()
{
    m_UploadDevice.clear();
    delete m_Impl;
}

bool CWebDAV::initialize()
{
    if (m_Impl) {
        qvPrintAssert("!m_Impl", __FILE__, __LINE__);
        delete m_Impl;
    }
    m_Impl = new CWebDAV2;
    // Queued, so the result is handled after the engine's emitting call has returned and a
    // receiver may start the next request on the same engine.
    bool ok = connect(
        m_Impl, &CWebDAV2::requestFinished, this, &CWebDAV::onRequestFinished, Qt::QueuedConnection);
    // Both directions are passed on as doUploadProgress, so a receiver has to know from its own
    // request which one it sees.
    ok = ok && connect(m_Impl, &CWebDAV2::uploadProgress, this, &AProtocol::doUploadProgress);
    ok = ok && connect(m_Impl, &CWebDAV2::downloadProgress, this, &AProtocol::doUploadProgress);
    if (!ok)
        qvThrowAssert("ok", __FILE__, __LINE__);
    return true;
}

// Has to be the last check before the engine call: it overwrites m_CurrentJob, and an operation
// refused after it would leave a job noted for which no request runs. On false the caller just
// returns, as the error is already on its way.
bool CWebDAV::startJob(EJob job)
{
    if (!m_Impl) {
        QV_LOG_CRITICAL << "WebDAV protocol used before its initialisation";
        QPointer<CWebDAV> self(this);
        // The zero timer emits from the event loop, so the caller's own call has returned before
        // the error arrives. The other refusals here work the same way.
        QTimer::singleShot(0, this, [self]() {
            if (self)
                emit self->doInternalError(eUnknownError);
        });
        return false;
    }
    m_CurrentJob = job;
    return true;
}

bool CWebDAV::refusedLogUpload(const CTransferUrl2 &url)
{
    // A log message file ("log/<page>L/<slot>M") is written only by the logical protocol,
    // which claims its slot; a plain upload there could overwrite another member's message.
    const QStringList segments = url.getPath().segments();
    quint32 page = 0;
    // Counted from the end, so the depot's own folder depth does not matter: in "a/b/log/0L/5M"
    // the third last segment is "log" and the second last the page. The last segment is not
    // examined, so any name below a page folder is refused. The size test keeps the indexes from
    // going negative.
    if (segments.size() < 3 || segments.at(segments.size() - 3) != QLatin1String("log")
        || !CWebDAVLayout::isPageName(segments.at(segments.size() - 2), page))
        return false;
    qvPrintAssert("!transferURL.getPath().toString().contains(\"/log/0L\")", __FILE__, __LINE__);
    QPointer<CWebDAV> self(this);
    QTimer::singleShot(0, this, [self]() {
        if (self)
            emit self->doInternalError(eBadRequest);
    });
    return true;
}

void CWebDAV::download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool)
{
    if (!startJob(eDownloadJob))
        return;
    // The engine's range is signed, so both values must fit into a qint64.
    m_Impl->download(url, CWebDAVImpl::CDownloadRange {qint64(seekPos), qint64(maxLength)});
}

// Since nothing is sent, wrong credentials or an unreachable server show up only with the first
// real request. This also works without an engine.
void CWebDAV::login(const CTransferUrl2 &)
{
    // WebDAV has no session: the login succeeds at once, without a request.
    emitTransferData(new CWebDAVServerTransferData, SIGNAL(doLoginSuccessful(ITransferData *)),
        [this](ITransferData *copy) { emit doLoginSuccessful(copy); });
}

void CWebDAV::upload(
    quint64, quint64, const CTransferUrl2 &url, ITransferData *data, QByteArray &body, bool, bool)
{
    // Released before any check, so that the refusal paths do not leak it. Session, key code and
    // digest have no use here, and the position and block size are ignored: the body goes up as a
    // whole.
    IGuardedEmit::deleteEvent(data);
    // The path is checked first, so a refused upload leaves m_CurrentJob untouched.
    if (refusedLogUpload(url) || !startJob(eUploadJob))
        return;
    m_Impl->uploadBlob(body, url);
}

void CWebDAV::upload(quint64, quint64, const CTransferUrl2 &url, ITransferData *data,
    QSharedPointer<QIODevice> source, bool, bool)
{
    IGuardedEmit::deleteEvent(data);
    if (refusedLogUpload(url))
        return;
    if (!source) {
        QV_LOG_CRITICAL << "unable to upload anything to"
                        << "\"" << url << "\"";
        QPointer<CWebDAV> self(this);
        QTimer::singleShot(0, this, [self]() {
            if (self)
                emit self->doInternalError(eReadingSource);
        });
        return;
    }
    if (!startJob(eUploadJob))
        return;
    // The engine gets a bare pointer. This shared reference keeps the device alive until
    // onRequestFinished() drops it.
    m_UploadDevice = source;
    m_Impl->uploadBlob(source.data(), url);
}

bool CWebDAV::refusedBlobPart(const QSharedPointer<QIODevice> &source, const CTransferUrl2 &part)
{
    const QStringList segments = part.getPath().segments();
    // The source must be seekable because a part is read from an offset, which a sequential device
    // cannot do. The empty test has to precede last(), which is undefined on an empty list.
    const bool usable = source && source->isOpen() && !source->isSequential() && !part.getPath().isDir()
        && !segments.isEmpty() && CWebDAVLayout::isUsableBlobPartName(segments.last());
    if (usable)
        return false;
    // A bad part name is reported as eReadingSource too, so receivers cannot tell it from an
    // unreadable source.
    QV_LOG_CRITICAL << "blob part operation refused: no readable source or no part name"
                    << "\"" << part << "\"";
    QPointer<CWebDAV> self(this);
    QTimer::singleShot(0, this, [self]() {
        if (self)
            emit self->doInternalError(eReadingSource);
    });
    return true;
}

void CWebDAV::appendBlobPart(
    QSharedPointer<QIODevice> source, qint64 offset, qint64 length, const CTransferUrl2 &part)
{
    // Ends in doBlobPartStored with the size the server holds, in doBlobPartRefused, or in a
    // general error.
    if (refusedBlobPart(source, part) || !startJob(eAppendBlobPartJob))
        return;
    m_UploadDevice = source;
    m_Impl->appendBlobPart(source.data(), offset, length, part);
}

void CWebDAV::completeBlobPart(
    QSharedPointer<QIODevice> source, const CTransferUrl2 &part, const CTransferUrl2 &blob)
{
    // The final address is checked as well as the part: completing writes the blob there, which
    // must not get round the rule for log message files.
    if (refusedBlobPart(source, part) || refusedLogUpload(blob) || !startJob(eCompleteBlobPartJob))
        return;
    m_UploadDevice = source;
    m_Impl->completeBlobPart(source.data(), part, blob);
}

bool CWebDAV::isBlobPartRefusal(const CWebDAVFailure &failure)
{
    // These are tested before the status, because such a failure may carry a status from the list
    // below: a time-out after a 200 is still a time-out. By status alone, 404 or 416 is a refusal,
    // while 403, 423, 429 and 507 go to emitGenericError().
    if (!failure.failed || failure.timeOut || failure.proxyAuthentication
        || failure.error == eAuthenticationFailed)
        return false;
    const int s = failure.status;
    // Answered, and what the answers showed was not what the operation needs.
    if (s >= 200 && s <= 299)
        return true;
    // The part is not there, or a ranged write the server does not take; access, locks, quotas
    // and rate limits are failures of their own.
    return s == 400 || s == 404 || s == 405 || s == 409 || s == 410 || s == 411 || s == 412 || s == 415
        || s == 416 || s == 501;
}

void CWebDAV::uploadPerPost(const CTransferUrl2 &, QByteArray &)
{
    refuseOperation("uploadPerPost", nullptr);
}

void CWebDAV::uploadPerPost(const CTransferUrl2 &url, const CMultipartFormData &form)
{
    // Shares the job of the blob uploads, so a form that was accepted is also reported by
    // doUploadAllComplete.
    if (!startJob(eUploadJob))
        return;
    m_Impl->uploadSupportForm(form, url);
}

void CWebDAV::abort()
{
    // Owners stop all their protocols at once (the log poller on a restart, with a checker
    // per scheme of which one is often never used): an idle one has nothing to end.
    if (m_Impl && !m_Impl->isRunning()) {
        QV_LOG_DEBUG << "abort without request";
        return;
    }
    if (m_Impl)
        m_Impl->abort();
}

void CWebDAV::ping(const CTransferUrl2 &, const QByteArray &)
{
    refuseOperation("ping", nullptr);
}

void CWebDAV::del(const CTransferUrl2 &url, ITransferData *data)
{
    IGuardedEmit::deleteEvent(data);
    if (!startJob(eDeleteJob))
        return;
    m_Impl->del(url);
}

void CWebDAV::createSpace(const CTransferUrl2 &, ITransferData *data, const QByteArray &)
{
    refuseOperation("createSpace", data);
}

void CWebDAV::move(
    const CTransferUrl2 &source, const CTransferUrl2 &target, bool, bool isDirectory, ITransferData *data)
{
    // A mismatch is only logged as an assertion; isDirectory wins, and both paths are brought into
    // its form below, so source and target agree on being a folder or a file.
    if (source.getPath().isDir() != isDirectory)
        qvPrintAssert("source.getPath().endsWithSlash() == isDir", __FILE__, __LINE__);
    IGuardedEmit::deleteEvent(data);
    CTransferUrl2 from(source);
    CTransferUrl2 to(target);
    CPath fromPath = from.getPath();
    CPath toPath = to.getPath();
    fromPath.setIsDir(isDirectory);
    toPath.setIsDir(isDirectory);
    from.setPath(fromPath);
    to.setPath(toPath);
    if (!startJob(eMoveJob))
        return;
    m_Impl->move(from, to);
}

void CWebDAV::createDirectory(const CTransferUrl2 &url)
{
    if (!startJob(eCreateDirectoryJob))
        return;
    m_Impl->createDirectory(url);
}

void CWebDAV::directoryExists(const CTransferUrl2 &url)
{
    // The address is put into folder form on a copy, so callers may pass it either way.
    // fileExists() does the reverse.
    CTransferUrl2 folder(url);
    CPath path = folder.getPath();
    path.setIsDir(true);
    folder.setPath(path);
    if (!startJob(eDirectoryExistsJob))
        return;
    m_Impl->exists(folder);
}

void CWebDAV::fileExists(const CTransferUrl2 &url)
{
    CTransferUrl2 file(url);
    CPath path = file.getPath();
    path.setIsDir(false);
    file.setPath(path);
    if (!startJob(eFileExistsJob))
        return;
    // CUpload measures its finished WebDAV copy with this query; the size arrives with
    // doFileExists.
    m_Impl->exists(file);
}

void CWebDAV::deleteDirectory(const CTransferUrl2 &, ITransferData *data)
{
    refuseOperation("deleteDirectory", data);
}

bool CWebDAV::hostDontSupportRangeRequest(const QString &, const QString &) const
{
    return false;
}

AProtocol::TInternalErrorType CWebDAV::getInternalError(
    const QPair<QNetworkReply::NetworkError, int> &status, CWebDAV2 *engine)
{
    // Whatever status the network's own page came with, the depot gave no answer. Nor did it
    // where the request went on to another server that gave none of its own (a storage server
    // that asks for its own login, the depot's address under https where nothing speaks TLS):
    // that server's status, or its lack of one, is not the depot's.
    if (engine && engine->lastFailure().error == eRedirectedToUnknownWebsite)
        return eRedirectedToUnknownWebsite;
    if (engine && engine->lastFailure().failed && engine->lastFailure().status == 0
        && engine->lastFailure().error == eHostNotReachable)
        return eHostNotReachable;
    if (status.second == 403) {
        // The status alone cannot tell a used-up traffic allowance from a plain refusal, so the
        // body decides. The search is case-sensitive: "traffic limit" matches, "Traffic" does not.
        // Without an engine it is eForbidden.
        if (engine && engine->getLastContent().contains("traffic"))
            return eRepositoryTrafficLimitReached;
        return eForbidden;
    }
    const CWebDAVFailure failure = CWebDAVFailure::classify(status.second, status.first, false, false, false);
    // Called for requests that have failed, so a status that classifies as no failure still yields
    // an error.
    return failure.failed ? failure.error : eUnknownError;
}

void CWebDAV::emitGenericError()
{
    const CWebDAVFailure failure = m_Impl->lastFailure();
    // The network error is used only when there was no HTTP status. Otherwise NoError goes in, so
    // that the classification rests on the server's status.
    const QPair<QNetworkReply::NetworkError, int> status(
        failure.status == 0 ? m_Impl->getLastStatus().first : QNetworkReply::NoError, failure.status);
    // A body this side could not write is the destination's fault, whatever the server answered.
    AProtocol::TInternalErrorType error
        = failure.status == 0 ? failure.error : getInternalError(status, m_Impl);
    // These causes outrank the status: a download answered with 200 whose body could not be
    // written would otherwise be judged by its 200.
    if (failure.error == eWritingDestination || failure.error == eDamagedObject
        || failure.error == eRedirectedToUnknownWebsite)
        error = failure.error;
    // The engine told of an outage already, once a spell.
    const bool outage = error != eWritingDestination && error != eDamagedObject
        && (error == eRedirectedToUnknownWebsite
            || CDepotFailure::isOutage(failure.status, m_Impl->getLastStatus().first, failure.timeOut));
    // The engine's line of the same request opened the spell and counts it.
    const QUrl depot = m_Impl->transferUrl().getRequestUrl();
    // Filled only when failureLogLevel() is called; in a spell already open it stays empty and
    // adds nothing to the line.
    QByteArray more;
    QV_LOG(outage && CDepotFailure::inOutage(depot)
            ? QtDebugMsg
            : CDepotFailure::failureLogLevel(depot, outage, "request failed", &more))
        << "WebDAV request failed:" << failure.status
        << enumToString<QNetworkReply>(int(status.first), "NetworkError")
        << enumToString<AProtocol>(int(error), "_InternalErrorType_") << m_Impl->lastErrorText()
        << more.constData();
    // The order matters: a failed local write that ended in a cancelled request would otherwise be
    // reported as a time-out, since OperationCanceledError counts as one.
    if (failure.proxyAuthentication)
        emit doProxyAuthenticationFailed();
    else if (error == eWritingDestination)
        emit doInternalError(error);
    else if (failure.timeOut || m_Impl->getLastStatus().first == QNetworkReply::OperationCanceledError)
        emit doTimeOut();
    else
        emit doInternalError(error);
}

void CWebDAV::onRequestFinished(bool error)
{
    if (m_CurrentJob == eInvalid)
        qvPrintAssert("m_CurrentJob != eInvalid", __FILE__, __LINE__);
    m_UploadDevice.clear();
    const EJob job = m_CurrentJob;
    // Cleared before any signal goes out. A receiver may start the next operation from within the
    // emit, and clearing afterwards would wipe that new job.
    m_CurrentJob = eInvalid;
    // Part operations have a third result beside success and error: a refusal, which tells the
    // owner that this way of uploading does not work here. It carries the stored size for an
    // append and -1 for a completion.
    if (job == eAppendBlobPartJob || job == eCompleteBlobPartJob) {
        const CWebDAVFailure failure = m_Impl->lastFailure();
        if (!error && job == eAppendBlobPartJob)
            emit doBlobPartStored(m_Impl->partStoredSize());
        else if (!error)
            emit doBlobPartCompleted();
        else if (isBlobPartRefusal(failure))
            emit doBlobPartRefused(job == eAppendBlobPartJob ? m_Impl->partStoredSize() : -1);
        else
            emitGenericError();
        return;
    }
    if (!error) {
        switch (job) {
        case eDownloadJob: {
            bool ok = false;
            const qint64 size = m_Impl->getCompleteSizeFromHeaders(&ok);
            // An unknown size becomes an empty text, not "0", so it cannot be mistaken for an
            // empty file.
            const QByteArray sizeText = ok ? QByteArray::number(size) : QByteArray();
            emitTransferData(new CWebDAVServerTransferData(m_Impl->getLastContent(), sizeText),
                SIGNAL(doDownloadComplete(ITransferData *)),
                [this](ITransferData *copy) { emit doDownloadComplete(copy); });
            return;
        }
        case eUploadJob:
            emit doUploadAllComplete();
            return;
        case eMoveJob:
            emit doMoveFinished();
            return;
        case eCreateDirectoryJob:
            emit doDirectoryCreated(true);
            return;
        case eDirectoryExistsJob:
            emit doDirectoryExists(true);
            return;
        case eFileExistsJob:
            emit doFileExists(true, m_Impl->getLastExistsResultSize());
            return;
        case eDeleteJob:
            emit doDeleted();
            return;
        // The part jobs have returned above. eInvalid gets here when a finish arrives with no job
        // noted, and still ends in a signal.
        case eAppendBlobPartJob:
        case eCompleteBlobPartJob:
        case eInvalid:
            emit doInternalError(eUnknownError);
            return;
        }
        return;
    }
    const int status = m_Impl->lastFailure().status;
    // Statuses that answer the question asked are no errors: a file query met by 404 gives
    // doFileExists(false, 0), while a 500 goes to emitGenericError(). For a new folder, 405 is
    // WebDAV's answer when the path already exists.
    if (job == eMoveJob && (status == 403 || status == 412)) {
        emit doMoveFailed();
    } else if (job == eCreateDirectoryJob && (status == 403 || status == 405)) {
        emit doDirectoryCreated(false);
    } else if (job == eDirectoryExistsJob && (status == 404 || status == 405)) {
        emit doDirectoryExists(false);
    } else if (job == eFileExistsJob && (status == 404 || status == 405)) {
        emit doFileExists(false, 0);
    } else {
        emitGenericError();
    }
}
