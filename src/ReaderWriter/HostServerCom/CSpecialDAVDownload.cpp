/*
 * Runs one download through a CDAV2 object and turns the status it ends with into a single
 * outcome. processObject starts either a fetch or, for a blob refused before, a look that only
 * compares the depot's copy with the refused one. onRequestFinished takes the answer to either and
 * passes it on to endLook, to success or to endFailed. Signals that arrive while no outcome is
 * running are ignored, so a late answer changes nothing.
 */
#include "CSpecialDAVDownload.h"

#include "ATransferObject.h"
#include "CWebDAV.h"
#include "cryptography/CStreamingDecoder.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

CSpecialDAVDownload::CSpecialDAVDownload(ATransferObject *object, AProtocol *protocol,
    const CTransferUrl2 &url, quint64 kept, quint64 transferID, quint64, bool)
    : CDownload(transferID)
    , m_Dav(new CDAV2)
    , m_DavUrl(url)
    , m_TransferID(transferID)
    , m_Kept(kept)
{
    Q_UNUSED(m_Kept)
    m_Url = url;
    // Both the protocol and the object are taken over and given up here; the transfer itself runs
    // through m_Dav.
    if (protocol)
        protocol->deleteLater();
    if (!object) {
        qvPrintAssert("transferObject", __FILE__, __LINE__);
        return;
    }
    // Path, size and kind are copied out because the object is released at the end of the
    // constructor. A size above the signed 64-bit maximum is capped, since the cast would
    // otherwise make it negative.
    m_LocalPath = CPath(object->getPathName());
    // The WebDAV job layer takes 0 for a size nobody knows.
    m_Size = object->getSize() == cUnknownSize
        ? 0
        : qint64(qMin<quint64>(object->getSize(), quint64(std::numeric_limits<qint64>::max())));
    switch (object->getPrototypeType()) {
    case 0:
        m_Kind = eBlob;
        break;
    case 2:
        m_Kind = eLogMessage;
        break;
    default:
        QV_LOG_CRITICAL << "don't know how to handle" << object->getPrototypeType();
        break;
    }
    object->deleteLater();
    const bool ok = connect(m_Dav.get(), &CDAV2::doProgress, this, &CSpecialDAVDownload::onProgress)
        && connect(m_Dav.get(), &CDAV2::doRequestFinished, this, &CSpecialDAVDownload::onRequestFinished);
    if (!ok)
        qvThrowAssert("ok", __FILE__, __LINE__);
}

CSpecialDAVDownload::~CSpecialDAVDownload()
{
    // Cuts the connections first, so no signal of m_Dav reaches this object while it is being torn
    // down.
    if (m_Dav)
        m_Dav->disconnect(this);
}

void CSpecialDAVDownload::processObject()
{
    // A start that is refused returns before the resets, so it leaves the state of a look in
    // progress alone.
    if (!m_Outcome.start())
        return;
    m_CheapLookFound = eNoLook;
    m_Looking = false;
    switch (m_Kind) {
    case eBlob:
        if (m_CheapLook) {
            // Set before the request goes out, so that its answer is taken for a look even if it
            // comes at once.
            m_Looking = true;
            m_Dav->lookAtBlob(m_DavUrl);
            return;
        }
        m_Dav->getBlob(m_DavUrl, m_LocalPath, m_Size);
        return;
    case eLogMessage:
        m_Dav->getLog(m_DavUrl, m_LocalPath);
        return;
    case eNone:
        break;
    }
    qvPrintAssert("false", __FILE__, __LINE__);
    m_Outcome.failedInternal(AProtocol::eReadingSource);
}

void CSpecialDAVDownload::setCheapLook(const CDepotCopy &refused)
{
    if (m_Kind != eBlob)
        return;
    m_CheapLook = true;
    m_RefusedCopy = refused;
}

// A look ends the run with a failure even when it succeeds, because no blob was fetched. What it
// learned stays in m_CheapLookFound, and clearing m_CheapLook makes the next run fetch the blob.
void CSpecialDAVDownload::endLook(const CDAV2::CStatus &status)
{
    m_Looking = false;
    const int http = status.second.second;
    const CWebDAV2 *engine = m_Dav->getWebDav2();
    // An answer that is not the depot's (a page of its own) tells nothing: the depot is away.
    const bool foreign = engine && engine->lastFailure().error == AProtocol::eRedirectedToUnknownWebsite;
    // A server that does not serve the look (refuses it, has no HEAD, fails at it) cannot tell: the
    // blob is fetched whole. One that asks to wait, or times out, is asked again by the next run.
    const bool cannotTell
        = !foreign && http >= 400 && http <= 501 && http != 404 && http != 407 && http != 408 && http != 429;
    // A 405 or 501 gives up the look for a whole fetch, while a 429 or 503 leaves m_CheapLook set
    // and the run ends as an ordinary failure.
    if (status.first == CDAV2::eNoLogicalError || cannotTell) {
        m_CheapLook = false;
        // A server that cannot tell has given no copy to compare, so it counts as another copy.
        const bool same
            = status.first == CDAV2::eNoLogicalError && m_RefusedCopy.sameAs(m_Dav->answeredCopy());
        m_CheapLookFound = same ? eSameCopy : eOtherCopy;
        QV_LOG_DEBUG << "download" << m_TransferID << "looked at:" << status.second
                     << (same ? "- the depot still holds the copy refused before"
                              : "- the depot's copy is not the one refused before");
        // Both findings end with the same error; only m_CheapLookFound tells them apart.
        m_Outcome.failedInternal(AProtocol::eDamagedObject);
        return;
    }
    if (http == 404) {
        m_CheapLook = false;
        m_Outcome.failedInternal(AProtocol::eNotFound);
        return;
    }
    // No answer of the depot's: the next run looks again.
    endFailed(status);
}

// For a kind other than a blob the decoder is destroyed on return, as it was passed by value.
void CSpecialDAVDownload::setSideDecoder(std::unique_ptr<CStreamingDecoder> decoder)
{
    // Only a blob goes through a decoder.
    if (m_Kind == eBlob)
        m_Dav->setSideDecoder(std::move(decoder));
}

bool CSpecialDAVDownload::joinSideDecoder(std::unique_ptr<CStreamingDecoder> &decoder)
{
    // The tests run from left to right, so m_Dav sees the decoder only for a blob whose download
    // is still running.
    return m_Kind == eBlob && m_Outcome.isRunning() && m_Dav->joinSideDecoder(decoder);
}

std::unique_ptr<CStreamingDecoder> CSpecialDAVDownload::takeSideDecoded()
{
    return m_Dav->takeSideDecoded();
}

void CSpecialDAVDownload::abort()
{
    // Should the abort deliver doRequestFinished at once, the outcome may already be settled here;
    // the test below then keeps it from being reported twice.
    m_Dav->abort();
    if (m_Outcome.isRunning()) {
        QV_LOG_DEBUG << "Download aborted:" << m_TransferID;
        m_Outcome.failed();
    }
}

void CSpecialDAVDownload::onProgress(qint64 done, qint64 total)
{
    if (m_Outcome.isRunning())
        emit doTransferProgress(m_TransferID, done, total);
}

void CSpecialDAVDownload::onRequestFinished(CDAV2::CStatus status)
{
    if (!m_Outcome.isRunning())
        return;
    // Must come before the test for success, or a look that went well would be reported as a
    // finished download.
    if (m_Looking) {
        endLook(status);
        return;
    }
    if (status.first == CDAV2::eNoLogicalError) {
        m_Outcome.finished();
        return;
    }
    endFailed(status);
}

// Works in two steps: errors in the message format or at the destination settle the outcome at
// once, and the rest are told apart by what the engine and the network report.
void CSpecialDAVDownload::endFailed(const CDAV2::CStatus &status)
{
    const QNetworkReply::NetworkError network = status.second.first;
    switch (status.first) {
    case CDAV2::eNoLogicalError:
        break;
    case CDAV2::eMessageFormatError:
        m_Outcome.failed();
        return;
    case CDAV2::eDestinationError:
        m_Outcome.failedInternal(AProtocol::eWritingDestination);
        return;
    case CDAV2::eSourceError:
    case CDAV2::eSlotSkipped:
    case CDAV2::eSlotMissing:
    case CDAV2::eRequestFailed:
        break;
    }
    const CWebDAV2 *engine = m_Dav->getWebDav2();
    // Asked before the network error, which would otherwise hide the damage behind a more general
    // cause.
    if (engine && engine->lastFailure().error == AProtocol::eDamagedObject) {
        // The depot answered with another object than the one recorded: damaged, not away.
        m_Outcome.failedInternal(AProtocol::eDamagedObject);
    } else if (network == QNetworkReply::ContentNotFoundError) {
        m_Outcome.failedInternal(AProtocol::eNotFound);
    } else if (status.second.second == 407) {
        // The depot cannot be reached through the proxy: its cause is told with its state.
        m_Outcome.failedInternal(AProtocol::eProxyNotReachable);
    } else if (network == QNetworkReply::TimeoutError) {
        QV_LOG_WARNING << "download timed out:" << m_TransferID;
        m_Outcome.timeOut();
    } else {
        // Whatever the tests above did not name is mapped from the network error and HTTP code
        // together.
        m_Outcome.failedInternal(CWebDAV::getInternalError(status.second, m_Dav->getWebDav2()));
    }
}
