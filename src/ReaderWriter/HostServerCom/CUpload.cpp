/*
 * Drives one upload as a chain of signal replies: processObject() logs in, the login reply sends
 * the first block (own protocol) or the whole stream (WebDAV), and each confirmed block triggers
 * the next. Once everything is read and confirmed, m_Verifying switches to a second phase, in
 * which late block replies are dropped and the measuring replies decide. Both phases share the
 * error and time-out slots, which read m_Verifying to choose between rolling the source back and
 * repeating the measurement. The slots consult m_Outcome before they act, so a reply that arrives
 * after the run has ended changes nothing.
 */
#include "CUpload.h"

#include "ATransferObject.h"
#include "CHostServerTransferData.h"
#include "CKeyCode.h"
#include "CNetworkSettings.h"
#include "dbapi/CDBAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>

#include <new>

CUpload::CUpload(ATransferObject *object, AProtocol *protocol, const CTransferUrl2 &url, quint64 blockSize,
    quint64 commandId, quint64 transferOutId, CDBAPI *database)
    : m_Object(object)
    , m_Protocol(protocol)
    , m_Url(url)
    , m_BlockSize(blockSize)
    , m_CommandId(commandId)
    , m_TransferOutId(transferOutId)
    , m_Database(database)
    , m_Outcome(this, commandId)
{
    // Queued connections copy their arguments, which Qt can do only for types its meta-type system
    // knows, so the registration comes before the connects.
    AProtocol::registerMetaTypes();
    // Queued throughout: a slot runs after the protocol call that reported has returned.
    const auto queued = Qt::QueuedConnection;
    if (m_Protocol) {
        const bool connRes
            = connect(m_Protocol, &AProtocol::doDownloadComplete, this, &CUpload::onFinishedDEBUG, queued)
            && connect(m_Protocol, &AProtocol::doLoginSuccessful, this, &CUpload::onLoginSuccessful, queued)
            && connect(m_Protocol, &AProtocol::doUploadComplete, this, &CUpload::onFinished, queued)
            && connect(m_Protocol, &AProtocol::doUploadAllComplete, this, &CUpload::onAllFinished, queued)
            && connect(m_Protocol, &AProtocol::doUploadProgress, this, &CUpload::onUploadProgress, queued)
            && connect(
                m_Protocol, &AProtocol::doInternalError, this, &CUpload::onUploadFailedInternal, queued)
            && connect(m_Protocol, &AProtocol::doCorrectRestoreID, this, &CUpload::onCorrectRestoreID, queued)
            && connect(m_Protocol, &AProtocol::doTimeOut, this, &CUpload::onTimeOut, queued)
            // A proxy that asks for a login: the depot cannot be reached through it, the command
            // waits on its depot's back-off and the cause is told with the depot's state.
            && connect(
                m_Protocol, &AProtocol::doProxyAuthenticationFailed, this,
                [this] { onUploadFailedInternal(AProtocol::eProxyNotReachable); }, queued)
            && connect(m_Protocol, &AProtocol::doFileExists, this, &CUpload::onFileExists, queued);
        // The && chain stops at the first connect that fails. A missing connection would leave a
        // run waiting for a reply that cannot arrive, hence the hard assertion.
        if (!connRes)
            qvThrowAssert("connRes", __FILE__, __LINE__);
    } else {
        QV_LOG_CRITICAL << "No Protocol!";
    }
    if (m_Object) {
        if (!connect(m_Object, &ATransferObject::doErrorReadingSource, this, &CUpload::onErrorReadingSource,
                queued))
            qvThrowAssert("connRes", __FILE__, __LINE__);
    } else {
        QV_LOG_CRITICAL << "No Transfer-Object!";
    }
}

CUpload::~CUpload()
{
    // Disconnected before deletion, so that nothing these objects emit while they are being
    // destroyed reaches a slot of this half-destroyed one.
    if (m_Protocol)
        m_Protocol->disconnect(this);
    if (m_Object)
        m_Object->disconnect(this);
    delete m_Protocol;
    delete m_Object;
    m_Session.clear();
    m_Block.clear();
}

void CUpload::processObject()
{
    // The resets come after this check: when start() declines, the state of the current run must
    // stay as it is.
    if (!m_Outcome.start())
        return;
    m_Aborted = false;
    // A flag left over from an earlier run's measuring would make onFinished() drop the
    // confirmations of the new run's blocks.
    m_Verifying = false;
    m_VerificationRetries = 0;
    if (!m_Protocol || !m_Object) {
        // Nothing can be sent; the run still ends with its one outcome.
        QV_LOG_CRITICAL << (m_Protocol ? "No Transfer-Object!" : "No Protocol!");
        m_Outcome.failed();
        return;
    }
    m_Protocol->login(m_Url);
}

void CUpload::abort()
{
    m_Aborted = true;
    // The protocol is stopped even when no run is active; only the rollback and the outcome depend
    // on a running upload.
    if (m_Protocol)
        m_Protocol->abort();
    if (!m_Outcome.isRunning())
        return;
    // The block in flight is unconfirmed. The object goes back before failed() reports the end,
    // because the receiver may start the next attempt from that signal.
    if (m_Object)
        m_Object->rollBack();
    QV_LOG_DEBUG << "Upload aborted:" << m_CommandId;
    m_Outcome.failed();
}

void CUpload::reset()
{
    if (m_Object)
        m_Object->reset();
}

bool CUpload::isDAV() const
{
    return m_Protocol && m_Protocol->isDAV();
}

// ---- Replies -----------------------------------------------------------------------------

void CUpload::onLoginSuccessful(ITransferData *data)
{
    if (!m_Outcome.takesReply(data, "No Data!"))
        return;
    // A resumed upload whose every byte the depot had already confirmed: measure it.
    if (m_Object->isAllRead() && m_Object->getSize() != 0) {
        // The size test keeps an empty file out of this shortcut: it counts as read from the
        // start, yet still has to be sent once, as one empty block.
        startVerification();
        IGuardedEmit::deleteEvent(data);
        return;
    }
    auto *hostData = dynamic_cast<CHostServerTransferData *>(data);
    if (data->getType() == ITransferData::eHostServer && hostData) {
        // Kept for the whole run: sendBlock() puts this session into every request, and later
        // replies supply only a new key code.
        m_Session = hostData->getSession();
        QByteArray keyCode;
        if (nextKeyCode(hostData->getKeyCode(), keyCode))
            sendBlock(keyCode);
    } else if (data->getType() == ITransferData::eWebDAVServer) {
        const quint64 seekPos = m_Object->getSeekPos();
        QSharedPointer<QIODevice> source = m_Object->getSource();
        if (!source) {
            // The object has logged it; its signal arrives after this run has ended.
            m_Outcome.failedInternal(AProtocol::eReadingSource);
        } else {
            // The stream needs no session or key code, hence the null data. Its end arrives in
            // onAllFinished(); onFinished() treats a WebDAV reply as an error.
            m_Protocol->upload(seekPos, m_BlockSize, m_Url, nullptr, source, true, uploadOverwrite());
        }
    } else {
        QV_LOG_CRITICAL << "Unknown Transferdata-Type!";
        m_Outcome.failed();
    }
    IGuardedEmit::deleteEvent(data);
}

void CUpload::onFinished(ITransferData *data)
{
    if (m_Verifying) {
        // A block's late answer: the measuring decides now.
        IGuardedEmit::deleteEvent(data);
        return;
    }
    if (!m_Outcome.takesReply(data, "No data!"))
        return;
    if (m_Object->isAllRead()) {
        // The last block is confirmed: only the measured copy decides.
        startVerification();
        IGuardedEmit::deleteEvent(data);
        return;
    }
    auto *hostData = dynamic_cast<CHostServerTransferData *>(data);
    if (data->getType() == ITransferData::eHostServer && hostData) {
        QByteArray keyCode;
        // A reply without a usable next code ends the run here, before the position is reported or
        // recorded.
        if (nextKeyCode(hostData->getKeyCode(), keyCode)) {
            // Read before sendBlock() moves on, so it is the end of the confirmed block. With a
            // block size of 4 and a file of 10 bytes the blocks start at 0, 4 and 8: the first two
            // replies record 4 and 8, the third finds everything read and goes to the measuring
            // instead.
            const quint64 position = m_Object->getSeekPos();
            emit doTransferProgress(m_CommandId, qint64(position), qint64(m_Object->getSize()));
            recordPosition(position);
            // A directly connected receiver of doTransferProgress runs inside the emit and may
            // abort the upload; no further block may go out then.
            if (m_Outcome.isRunning())
                sendBlock(keyCode);
        }
    } else if (data->getType() == ITransferData::eWebDAVServer) {
        QV_LOG_CRITICAL << "WebDAV should not send this signal!";
        m_Outcome.failed();
    } else {
        QV_LOG_CRITICAL << "Unknown Transferdata-Type!";
        m_Outcome.failed();
    }
    IGuardedEmit::deleteEvent(data);
}

void CUpload::onAllFinished()
{
    if (!m_Outcome.isRunning() || m_Verifying)
        return;
    startVerification();
}

void CUpload::onFinishedDEBUG(ITransferData *data)
{
    // Only a measuring request is answered here; anything else is stale.
    if (!m_Verifying) {
        IGuardedEmit::deleteEvent(data);
        return;
    }
    if (!m_Outcome.takesReply(data, "No data!"))
        return;
    const ITransferData::EDataType type = data->getType();
    if (type != ITransferData::eHostServer && type != ITransferData::eWebDAVServer) {
        QV_LOG_CRITICAL << "Unknown Transferdata-Type!";
        IGuardedEmit::deleteEvent(data);
        m_Outcome.failed();
        return;
    }
    quint64 total = 0;
    // Held by value, so the text is still there for the warning and the parsing whatever becomes
    // of data.
    const QByteArray length = data->getReplyLength();
    if (!CHostServerTransferData::parseLength(length, total)) {
        // The server's text decides nothing: a copy that cannot be measured is not finished.
        QV_LOG_WARNING << "Invalid total length in the reply:" << length.left(40);
        IGuardedEmit::deleteEvent(data);
        m_Outcome.failed();
        return;
    }
    IGuardedEmit::deleteEvent(data);
    const qint64 local = localFileSize();
    QV_LOG_DEBUG << "Erwartet: " << local;
    QV_LOG_DEBUG << "Tatsaechlich: " << total;
    // The sign is tested before the cast: quint64(-1) would be 18446744073709551615, not a
    // recognisable "no file". The total must be the whole length, so a 5000-byte file needs 5000
    // here although one byte was requested.
    if (local < 0 || total != quint64(local)) {
        QV_LOG_WARNING << "Blob unvollstaendig!";
        m_Outcome.failedInternal(AProtocol::eExpectationFailed);
        return;
    }
    m_Outcome.finished();
}

void CUpload::onFileExists(bool exists, qint64 size)
{
    if (!m_Outcome.isRunning() || !m_Verifying)
        return;
    const qint64 local = localFileSize();
    // A missing copy and one of the wrong size both end the run without a retry: the server did
    // answer, and retries are for measuring requests that failed.
    if (!exists) {
        QV_LOG_WARNING << "Blob nicht vorhanden!";
        m_Outcome.failedInternal(AProtocol::eExpectationFailed);
    } else if (local < 0 || size != local) {
        QV_LOG_WARNING << "Blob unvollstaendig! actual:" << size << "expected:" << local;
        m_Outcome.failedInternal(AProtocol::eExpectationFailed);
    } else {
        m_Outcome.finished();
    }
}

void CUpload::onErrorReadingSource()
{
    if (!m_Outcome.isRunning())
        return;
    m_Outcome.failedInternal(AProtocol::eReadingSource);
}

void CUpload::onUploadFailedInternal(AProtocol::TInternalErrorType error)
{
    if (!m_Outcome.isRunning())
        return;
    if (!m_Verifying) {
        // A new attempt sends the unconfirmed block again.
        m_Object->rollBack();
        m_Outcome.failedInternal(error);
        return;
    }
    // While measuring, the source is not rolled back, since all of it has been read and confirmed.
    // "Not found" is a definite answer and ends the run; other errors are worth another attempt.
    if (error == AProtocol::eNotFound) {
        QV_LOG_WARNING << "FEHLER! Upload nicht vollstaendig!";
        m_Outcome.failedInternal(AProtocol::eFatalServerError);
        return;
    }
    if (!retryVerification("Error bei Verifikation. Versuche nochmal!"))
        m_Outcome.failedInternal(error);
}

void CUpload::onCorrectRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    if (!m_Outcome.isRunning())
        return;
    QV_LOG_DEBUG << "onCorrectRestoreID" << restoreID << logNumber << logPosition;
    m_Outcome.correctRestoreID(restoreID, logNumber, logPosition);
}

void CUpload::onTimeOut()
{
    if (!m_Outcome.isRunning())
        return;
    // Same split as for errors: before the measuring the unconfirmed block is taken back, during
    // it the request is repeated.
    if (!m_Verifying) {
        m_Object->rollBack();
        endTimeOut();
        return;
    }
    if (!retryVerification("Timeout bei Verifikation. Versuche nochmal!"))
        endTimeOut();
}

void CUpload::onUploadProgress(qint64 done, qint64 total)
{
    if (!m_Outcome.isRunning())
        return;
    emit doTransferProgress(m_CommandId, done, total);
}

// ---- Steps -------------------------------------------------------------------------------

void CUpload::sendBlock(const QByteArray &keyCode)
{
    // Taken before getBuffer(), which moves the position past the block; the request has to name
    // where the block begins.
    const quint64 seekPos = m_Object->getSeekPos();
    // The block lives in a member because upload() takes it by reference, so the bytes outlast
    // this call.
    m_Block.clear();
    m_Object->getBuffer(m_BlockSize, m_Block);
    if (m_Block.isEmpty() && !m_Object->isAllRead()) {
        // Unreadable, or shorter than when the upload began: an empty block would never end.
        QV_LOG_WARNING << "Could not read" << m_Object->getPathName() << "at" << seekPos;
        m_Outcome.failedInternal(AProtocol::eReadingSource);
        return;
    }
    // The depot checks the whole file's digest, which travels with the last block only.
    const QByteArray digest = m_Object->isAllRead() ? m_Object->getHash() : QByteArray();
    auto *request = new (std::nothrow) CHostServerTransferData;
    if (!request) {
        QV_LOG_CRITICAL << "out of memory for the upload request";
        m_Object->rollBack();
        m_Outcome.failedInternal(AProtocol::eUnknownError);
        return;
    }
    request->setSession(m_Session);
    request->setKeyCode(keyCode);
    request->setMD5Check(digest);
    m_Protocol->upload(seekPos, m_BlockSize, m_Url, request, m_Block, true, uploadOverwrite());
}

void CUpload::startVerification()
{
    // Set before the request goes out, as the reply slots choose their branch by it. It stays set
    // until the next processObject().
    m_Verifying = true;
    requestVerification();
}

void CUpload::requestVerification()
{
    // The own protocol has no existence query; a WebDAV copy is measured by its size.
    if (m_Protocol->isDAV())
        m_Protocol->fileExists(m_Url);
    else
        m_Protocol->download(0, 1, m_Url, false);
}

bool CUpload::retryVerification(const char *warning)
{
    // Errors and time-outs share this counter. It lets the failures at 0, 1 and 2 be followed by a
    // new request and refuses at 3, so a copy is measured at most four times: once and three
    // retries.
    if (m_VerificationRetries > 2) {
        m_VerificationRetries = 0;
        return false;
    }
    ++m_VerificationRetries;
    QV_LOG_WARNING << warning;
    // The stale request must not answer the new one.
    m_Protocol->abort();
    requestVerification();
    return true;
}

bool CUpload::nextKeyCode(const QByteArray &nextCode, QByteArray &keyCode)
{
    if (CKeyCode::compute(nextCode, m_Url.getPassword(), keyCode))
        return true;
    QV_LOG_WARNING << "next code from" << m_Url.toLogString()
                   << "gives no key code (no depot password, or a shorter next code)";
    m_Object->rollBack();
    m_Outcome.failed();
    return false;
}

void CUpload::recordPosition(quint64 position)
{
    // Without a database the upload still works, but no resume position is stored.
    if (!m_Database)
        return;
    qvExceptionGuard(__FUNCTION__, "updateTransferOutPosition failed.", "Unkown exception.",
        [&] { m_Database->updateTransferOutPosition(position, m_TransferOutId); });
}

bool CUpload::uploadOverwrite() const
{
    // Under the key the compatibility test filed the server by: a server on a port of its own
    // is found as "host:port".
    return CNetworkSettings::instance()->isUploadOverwriteEnabled(m_Url.getUrl());
}

qint64 CUpload::localFileSize() const
{
    // Asked of the file system anew for each measurement, so a file that changed size during the
    // upload does not pass. A missing file or a directory gives -1, which callers test before
    // comparing.
    const QFileInfo info(m_Object->getPathName());
    return info.isFile() ? info.size() : -1;
}

// ---- Outcomes ----------------------------------------------------------------------------

void CUpload::endTimeOut()
{
    // The protocol only reports its time-out; the request is given up here.
    if (m_Outcome.isRunning())
        m_Protocol->abort();
    // Reported after the abort: a receiver that starts a new attempt from this signal would
    // otherwise have its fresh request aborted.
    m_Outcome.timeOut();
}
