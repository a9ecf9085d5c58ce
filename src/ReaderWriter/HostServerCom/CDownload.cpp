#include "CDownload.h"

#include "ATransferObject.h"
#include "CHostServerTransferData.h"
#include "cryptography/CStreamingDecoder.h"
#include "cryptography/CStreamingDigest.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

CDownload::CDownload(ATransferObject *object, AProtocol *protocol, const CTransferUrl2 &url,
    quint64 blockSize, quint64 commandId, quint64 downloaded, bool plain)
    : m_Object(object)
    , m_Protocol(protocol)
    , m_Url(url)
    , m_BlockSize(blockSize)
    , m_CommandId(commandId)
    , m_Downloaded(downloaded)
    , m_Plain(plain)
    , m_Outcome(this, commandId)
{
    AProtocol::registerMetaTypes();
    if (!m_Protocol || !m_Object) {
        if (!m_Protocol)
            QV_LOG_CRITICAL << "No Protocol!";
        if (!m_Object)
            QV_LOG_CRITICAL << "No Transfer-Object!";
        return;
    }
    m_FinalPath = m_Object->getPathName();
    m_TempPath = temporaryPathFor(m_FinalPath);
    m_ExpectedSize = m_Object->getSize();
    m_StartSeekPos = m_Object->getSeekPos();

    const auto queued = Qt::QueuedConnection;
    const bool connRes
        = connect(m_Protocol, &AProtocol::doDownloadComplete, this, &CDownload::onFinished, queued)
        && connect(m_Protocol, &AProtocol::doInternalError, this, &CDownload::onInternalError)
        && connect(m_Protocol, &AProtocol::doCorrectRestoreID, this, &CDownload::onCorrectRestoreID, queued)
        && connect(m_Protocol, &AProtocol::doTimeOut, this, &CDownload::onTimeOut)
        // A proxy that asks for a login: the depot cannot be reached through it (see CUpload).
        && connect(m_Protocol, &AProtocol::doProxyAuthenticationFailed, this,
            [this] { onInternalError(AProtocol::eProxyNotReachable); })
        && connect(m_Protocol, &AProtocol::doShowInBrowser, this, &ITransfer::doShowInBrowser)
        && connect(m_Object, &ATransferObject::doErrorWritingDestination, this,
            &CDownload::onErrorWritingDestination);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

CDownload::CDownload(quint64 commandId)
    : m_Object(nullptr)
    , m_Protocol(nullptr)
    , m_BlockSize(0)
    , m_CommandId(commandId)
    , m_Downloaded(0)
    , m_Plain(false)
    , m_Outcome(this, commandId)
{
    AProtocol::registerMetaTypes();
}

CDownload::~CDownload()
{
    if (m_Protocol)
        m_Protocol->disconnect(this);
    if (m_Object)
        m_Object->disconnect(this);
    delete m_Protocol;
    delete m_Object;
    m_ReplyBuffer.clear();
}

QString CDownload::temporaryPathFor(const QString &finalPath)
{
    return finalPath + QStringLiteral(".part");
}

void CDownload::setExpectedFingerprint(const QByteArray &digest, QCryptographicHash::Algorithm algorithm)
{
    m_Fingerprint = digest;
    m_FingerprintAlgorithm = algorithm;
}

bool CDownload::isLogMessage() const
{
    return m_Object && m_Object->getPrototypeType() == 3 && m_Object->isLoadBlobFromLog();
}

// ---- Operations --------------------------------------------------------------------------

void CDownload::processObject()
{
    if (!m_Outcome.start())
        return;
    if (!m_Protocol || !m_Object) {
        // Nothing can be requested; the run still ends with its one outcome.
        QV_LOG_CRITICAL << (m_Protocol ? "No Transfer-Object!" : "No Protocol!");
        m_Outcome.failed();
        return;
    }
    m_FirstReplyPending = true;
    m_RangeRetries = 0;
    m_ContentDigest.clear();
    m_CheapLookFound = eNoLook;
    m_AnsweredCopy = CDepotCopy();
    m_Looking = false;
    if (m_CheapLook && !isLogMessage()) {
        startCheapLook();
        return;
    }
    m_StreamingDigest.reset(isLogMessage() ? nullptr : new CStreamingDigest(CHasher::eSHA256));
    m_SideDecoded.reset();
    m_RunDecoder = isLogMessage() ? nullptr : std::move(m_SideDecoder);
    m_SideDecoder.reset();
    if (!prepareTemporaryFile())
        return;
    if (m_Protocol->hostDontSupportRangeRequest(m_Url.getHost(), m_Url.getScheme())) {
        // Such a host always sends the whole object.
        discardTemporaryFile();
        m_Object->init(isLogMessage() ? m_Object->getSeekPos() : 0, m_TempPath, m_Object->getSize());
        m_Downloaded = 0;
    }
    if (!isLogMessage() && m_ExpectedSize != 0 && m_Object->getSeekPos() == m_ExpectedSize) {
        // Everything is here from an earlier run: check it without asking the depot. From the
        // event loop, so that the caller hears the outcome after this call has returned.
        m_InProgress = true;
        QMetaObject::invokeMethod(this, &CDownload::checkWithoutRequest, Qt::QueuedConnection);
        return;
    }
    requestRange();
}

void CDownload::setCheapLook(const CDepotCopy &refused)
{
    m_CheapLook = true;
    m_RefusedCopy = refused;
}

void CDownload::startCheapLook()
{
    m_InProgress = true;
    if (hostDontSupportRangeRequest()) {
        // Such a host sends the whole object whatever is asked: it cannot be looked at cheaply.
        QMetaObject::invokeMethod(
            this, [this] { endCheapLook(eOtherCopy); }, Qt::QueuedConnection);
        return;
    }
    // Into memory from the object's start: the temporary file (what an earlier run of a whole
    // fetch left) is not touched.
    m_Looking = true;
    m_RequestedLength = cLookBytes;
    m_Protocol->download(0, cLookBytes, m_Url, m_Plain);
}

void CDownload::endCheapLook(ECheapLook found)
{
    if (!m_Outcome.isRunning())
        return;
    m_InProgress = false;
    m_Looking = false;
    m_CheapLook = false;
    m_CheapLookFound = found;
    QV_LOG_DEBUG << "download" << m_CommandId << "looked at:"
                 << (found == eSameCopy ? "the depot still holds the copy refused before"
                                        : "the depot's copy is not the one refused before");
    m_Outcome.failedInternal(AProtocol::eDamagedObject);
}

void CDownload::lookReplied(const QByteArray &length, const QByteArray &body)
{
    quint64 total = 0;
    // What the depot holds is told by its whole size and its first bytes, all of them asked for.
    if (length.isEmpty() || !CHostServerTransferData::parseLength(length, total)
        || quint64(body.size()) != qMin<quint64>(total, cLookBytes)) {
        endCheapLook(eOtherCopy);
        return;
    }
    m_AnsweredCopy = CDepotCopy::fromFirstBytes(qint64(total), body);
    endCheapLook(m_RefusedCopy.sameAs(m_AnsweredCopy) ? eSameCopy : eOtherCopy);
}

void CDownload::checkWithoutRequest()
{
    if (!m_Outcome.isRunning())
        return;
    m_InProgress = false;
    completeRun(0, m_ExpectedSize);
}

bool CDownload::prepareTemporaryFile()
{
    const QFileInfo temp(m_TempPath);
    if (temp.exists() && !temp.isFile()) {
        QV_LOG_WARNING << "Could not use" << m_TempPath;
        m_Outcome.failedInternal(AProtocol::eWritingDestination);
        return false;
    }
    quint64 seekPos = m_Object->getSeekPos();
    if (isLogMessage()) {
        // A log entry is judged in memory; a file left from an earlier run means nothing.
        discardTemporaryFile();
    } else {
        // The temporary file is what an earlier run received and is continued from.
        seekPos = temp.exists() ? quint64(temp.size()) : 0;
        const quint64 bound = m_ExpectedSize == cUnknownSize ? cUnknownSizeLimit : m_ExpectedSize;
        if (seekPos > bound) {
            QV_LOG_DEBUG << "Removing" << m_TempPath;
            discardTemporaryFile();
            seekPos = 0;
        }
        m_Downloaded = seekPos;
    }
    if (!m_Object->init(seekPos, m_TempPath, isLogMessage() ? m_Object->getSize() : m_ExpectedSize)) {
        QV_LOG_WARNING << "Could not use" << m_TempPath;
        m_Outcome.failedInternal(AProtocol::eWritingDestination);
        return false;
    }
    return true;
}

void CDownload::requestRange()
{
    m_InProgress = true;
    quint64 length = m_BlockSize;
    if (m_Protocol->isDAV() && m_BlockSize >= m_Object->getSize())
        length = m_Object->getSize();
    request(length);
}

void CDownload::request(quint64 maxLength)
{
    // A host without ranges sends the whole object whatever is asked: only the expected
    // size bounds its reply then.
    m_RequestedLength = hostDontSupportRangeRequest() ? 0 : maxLength;
    m_Protocol->download(m_Object->getSeekPos(), maxLength, m_Url, m_Plain);
}

void CDownload::abort()
{
    m_InProgress = false;
    m_RunDecoder.reset();
    if (m_Protocol)
        m_Protocol->abort();
    else
        QV_LOG_CRITICAL << "No Protocol!";
    if (m_Outcome.isRunning()) {
        QV_LOG_DEBUG << "Download aborted:" << m_CommandId;
        m_Outcome.failed();
    }
}

void CDownload::reset()
{
    // A download asked for again from its start: what its object holds of the last run goes.
    if (m_Object)
        m_Object->reset();
}

bool CDownload::hostDontSupportRangeRequest() const
{
    return m_Protocol && m_Protocol->hostDontSupportRangeRequest(m_Url.getHost(), m_Url.getScheme());
}

bool CDownload::isDAV() const
{
    if (!m_Protocol) {
        QV_LOG_CRITICAL << "No Protocol!";
        return true;
    }
    return m_Protocol->isDAV();
}

void CDownload::changeToLastLog()
{
    CPath path = m_Url.getPath();
    // A numbered page is replaced by the open page of the same folder.
    if (!path.isDir())
        path = path.parent();
    path.append(CPath(QStringLiteral("last.log")));
    m_Url.setPath(path.toString());
    if (!m_Url.isValid())
        qvThrowAssert("m_TransferURL.isValid()", __FILE__, __LINE__);
    QV_LOG_DEBUG << m_Url;
    // Only re-pointed: the scheduler starts the next run when it hands the command out again,
    // so one change never runs the download twice.
}

// ---- Replies -----------------------------------------------------------------------------

void CDownload::onFinished(ITransferData *data)
{
    if (!m_Outcome.takesReply(data, "No Data!"))
        return;
    m_InProgress = false;
    const ITransferData::EDataType type = data->getType();
    if (type != ITransferData::eHostServer && type != ITransferData::eWebDAVServer) {
        QV_LOG_CRITICAL << "Unknown Transferdata-Type!";
        IGuardedEmit::deleteEvent(data);
        m_Outcome.failed();
        return;
    }
    // A reply without any length header leaves the total to what is expected; a length that
    // is there must be a number.
    const QByteArray length = data->getReplyLength();
    const bool totalGiven = !length.isEmpty();
    quint64 total = 0;
    if (totalGiven && !CHostServerTransferData::parseLength(length, total)) {
        QV_LOG_WARNING << "Invalid total length in the reply:" << length.left(40);
        IGuardedEmit::deleteEvent(data);
        m_Outcome.failed();
        return;
    }
    m_ReplyBuffer = data->getReplyBody();
    IGuardedEmit::deleteEvent(data);
    if (m_Looking) {
        const QByteArray body = m_ReplyBuffer;
        m_ReplyBuffer.clear();
        lookReplied(length, body);
        return;
    }
    // The copy this run reads is named by its first bytes, as a later look names the depot's.
    if (m_FirstReplyPending && totalGiven && !isLogMessage() && m_Object->getSeekPos() == 0
        && quint64(m_ReplyBuffer.size()) >= qMin<quint64>(total, cLookBytes))
        m_AnsweredCopy = CDepotCopy::fromFirstBytes(qint64(total), m_ReplyBuffer.left(int(cLookBytes)));

    // Only the own protocol reads a message out of a log file.
    const bool logMessage = type == ITransferData::eHostServer && isLogMessage();
    if (logMessage) {
        // The total is the log file's; the entry checks itself.
        if (totalGiven)
            m_Object->setSize(total);
        else
            total = m_Object->getSize();
    } else if (m_ExpectedSize == cUnknownSize) {
        // Nobody told us the size: the depot's announcement decides, within the limit.
        if (!totalGiven || total > cUnknownSizeLimit || total < m_Object->getSeekPos()) {
            QV_LOG_WARNING << "Depot announces no usable size for an object of unknown size:"
                           << length.left(40);
            m_ReplyBuffer.clear();
            discardTemporaryFile();
            m_Outcome.failedInternal(AProtocol::eExpectationFailed);
            return;
        }
        m_ExpectedSize = total;
        m_Object->init(m_Object->getSeekPos(), m_TempPath, total);
    } else if (!totalGiven) {
        total = m_ExpectedSize;
    } else if (total != m_ExpectedSize) {
        // The depot's object is not the one expected (and it must not fill the disk): damaged,
        // not a lost connection.
        QV_LOG_WARNING << "Depot reports" << (total > m_ExpectedSize ? "more" : "less")
                       << "than expected:" << total << "expected:" << m_ExpectedSize;
        m_ReplyBuffer.clear();
        discardTemporaryFile();
        m_Outcome.failedInternal(AProtocol::eDamagedObject);
        return;
    }
    m_FirstReplyPending = false;
    m_RangeRetries = 0;

    if (totalGiven && quint64(m_ReplyBuffer.size()) > total) {
        QV_LOG_WARNING << "Too much Data, resize!";
        m_ReplyBuffer.truncate(int(total));
    }
    const quint64 received = quint64(m_ReplyBuffer.size());
    if (m_RequestedLength != 0 && received > m_RequestedLength) {
        // Bytes beyond the range asked for are from an unknown offset.
        QV_LOG_WARNING << "Reply longer than requested:" << received << "requested:" << m_RequestedLength;
        m_ReplyBuffer.clear();
        m_Outcome.failed();
        return;
    }
    if (!logMessage && m_Object->getSeekPos() + received > m_ExpectedSize) {
        QV_LOG_WARNING << "Depot sends more than expected:" << m_Object->getSeekPos() + received
                       << "expected:" << m_ExpectedSize;
        m_ReplyBuffer.clear();
        discardTemporaryFile();
        m_Outcome.failedInternal(AProtocol::eDamagedObject);
        return;
    }
    const quint64 offset = m_Object->getSeekPos();
    const bool written = m_Object->addToBuffer(m_ReplyBuffer) && m_Object->flush();
    if (written && m_StreamingDigest && !logMessage)
        m_StreamingDigest->add(qint64(offset), m_ReplyBuffer.constData(), m_ReplyBuffer.size());
    if (written && m_RunDecoder && !logMessage)
        m_RunDecoder->add(qint64(offset), m_ReplyBuffer.constData(), m_ReplyBuffer.size());
    m_ReplyBuffer.clear();
    if (!written) {
        // The object has logged it (and may have ended the run through its signal already).
        m_Outcome.failedInternal(AProtocol::eWritingDestination);
        return;
    }
    if (!m_Outcome.isRunning())
        return;

    if (received == m_BlockSize && !logMessage) {
        m_Downloaded += received;
        if (m_Object->getSize() < m_Downloaded)
            QV_LOG_CRITICAL << "Blob too big! " << m_Downloaded << m_Object->getSize() << received;
        emit doTransferProgress(m_CommandId, qint64(m_Downloaded), qint64(total));
        if (m_Outcome.isRunning())
            requestRange();
        return;
    }
    completeRun(received, total);
}

void CDownload::completeRun(quint64 received, quint64 total)
{
    bool damaged = false;
    bool complete = m_Object->isComplete(damaged);
    if (complete && !isLogMessage()) {
        // Judged by what is expected, whatever the object's own size says.
        const QFileInfo temp(m_TempPath);
        complete = temp.isFile() && quint64(temp.size()) == m_ExpectedSize;
    }
    // A decode not finished with the blob placed is given up with its file.
    std::unique_ptr<CStreamingDecoder> decoder = std::move(m_RunDecoder);
    if (!complete) {
        QV_LOG_DEBUG << "Object downloaded not sucessfully. " << m_CommandId;
        if (damaged) {
            // The next attempt starts from nothing.
            QV_LOG_DEBUG << "Removing " << m_TempPath;
            m_Object->removeOnSource();
            m_Downloaded = 0;
        }
        m_Outcome.failed();
        return;
    }
    if (!isLogMessage() && m_StreamingDigest)
        m_ContentDigest = m_StreamingDigest->finish(qint64(m_ExpectedSize));
    m_StreamingDigest.reset();
    const bool decoded = decoder && !isLogMessage() && decoder->finish(qint64(m_ExpectedSize));
    if (!isLogMessage() && !matchesFingerprint()) {
        QV_LOG_WARNING << "Fingerprint of the download differs:" << m_TempPath;
        m_ContentDigest.clear();
        discardTemporaryFile();
        m_Outcome.failedInternal(AProtocol::eDamagedObject);
        return;
    }
    // Only now does the object appear under its name, whole and checked.
    if (std::rename(QFile::encodeName(m_TempPath).constData(), QFile::encodeName(m_FinalPath).constData())
        != 0) {
        m_ContentDigest.clear();
        QV_LOG_WARNING << "Could not rename" << m_TempPath << "to" << m_FinalPath;
        m_Outcome.failedInternal(AProtocol::eWritingDestination);
        return;
    }
    m_Object->init(m_Object->getSeekPos(), m_FinalPath, m_Object->getSize());
    m_Downloaded += received;
    if (m_Object->getSize() < m_Downloaded)
        QV_LOG_WARNING << "Blob too big! " << m_Downloaded << m_Object->getSize() << received;
    emit doTransferProgress(m_CommandId, qint64(m_Downloaded), qint64(total));
    if (m_Object->getSize() == 0)
        QV_LOG_WARNING << "0-Blob!";
    QV_LOG_DEBUG << "Object downloaded sucessfully. " << m_CommandId;
    if (decoded)
        m_SideDecoded = std::move(decoder);
    m_Outcome.finished();
}

void CDownload::setSideDecoder(std::unique_ptr<CStreamingDecoder> decoder)
{
    m_SideDecoder = std::move(decoder);
}

bool CDownload::joinSideDecoder(std::unique_ptr<CStreamingDecoder> &decoder)
{
    if (!decoder || !m_Outcome.isRunning() || isLogMessage() || !m_Object || m_RunDecoder
        || m_TempPath.isEmpty())
        return false;
    // Every piece is flushed as it is written: the file holds all before the seek position.
    decoder->catchUp(m_TempPath, qint64(m_Object->getSeekPos()));
    m_RunDecoder = std::move(decoder);
    return true;
}

std::unique_ptr<CStreamingDecoder> CDownload::takeSideDecoded()
{
    return std::move(m_SideDecoded);
}

bool CDownload::matchesFingerprint()
{
    if (m_Fingerprint.isEmpty())
        return true;
    if (m_FingerprintAlgorithm == QCryptographicHash::Sha256 && !m_ContentDigest.isEmpty())
        return m_Fingerprint == m_ContentDigest || m_Fingerprint.toLower() == m_ContentDigest.toHex();
    QFile file(m_TempPath);
    if (!file.open(QIODevice::ReadOnly)) {
        QV_LOG_WARNING << "Could not open" << m_TempPath;
        return false;
    }
    QCryptographicHash hash(m_FingerprintAlgorithm);
    if (!hash.addData(&file))
        return false;
    const QByteArray digest = hash.result();
    // Stored either as the raw digest or in hexadecimal.
    return m_Fingerprint == digest || m_Fingerprint.toLower() == digest.toHex();
}

void CDownload::discardTemporaryFile()
{
    if (QFileInfo(m_TempPath).isFile() && !QFile::remove(m_TempPath))
        QV_LOG_WARNING << "Could not remove" << m_TempPath;
}

void CDownload::onInternalError(AProtocol::TInternalErrorType error)
{
    if (!m_Outcome.isRunning())
        return;
    if (m_Looking) {
        m_Looking = false;
        m_InProgress = false;
        // An empty object has no range to look at: another copy than any refused. Missing, it is
        // missing; any other failure leaves the look to the next run.
        if (error == AProtocol::eRequestRangeNotSatisfiable) {
            endCheapLook(eOtherCopy);
            return;
        }
        if (error == AProtocol::eNotFound)
            m_CheapLook = false;
        m_Outcome.failedInternal(error);
        return;
    }
    if (error != AProtocol::eRequestRangeNotSatisfiable) {
        m_InProgress = false;
        m_Outcome.failedInternal(error);
        return;
    }
    // A depot that refuses every range it is offered must not keep us asking.
    if (++m_RangeRetries > 1) {
        m_InProgress = false;
        QV_LOG_WARNING << "Range not satisfiable again:" << m_Url;
        // What lies in the temporary file does not fit the depot's object: the next try starts
        // from nothing instead of asking past the object's end again.
        if (!isLogMessage())
            discardTemporaryFile();
        m_Outcome.failedInternal(error);
        return;
    }
    if (m_FirstReplyPending) {
        request(0);
        return;
    }
    const quint64 size = m_Object->getSize();
    const quint64 seekPos = m_Object->getSeekPos();
    const quint64 remaining = size > seekPos ? size - seekPos : 0;
    if (remaining != 0) {
        request(remaining);
        return;
    }
    m_InProgress = false;
    completeRun(0, size);
}

void CDownload::onCorrectRestoreID(quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    m_InProgress = false;
    m_Outcome.correctRestoreID(restoreID, logNumber, logPosition);
}

void CDownload::onTimeOut()
{
    m_InProgress = false;
    endTimeOut();
}

void CDownload::onErrorWritingDestination()
{
    m_InProgress = false;
    m_Outcome.failedInternal(AProtocol::eWritingDestination);
}

// ---- Outcomes ----------------------------------------------------------------------------

void CDownload::endTimeOut()
{
    // The protocol only reports its time-out; the request is given up here.
    if (m_Outcome.isRunning())
        m_Protocol->abort();
    m_Outcome.timeOut();
}
