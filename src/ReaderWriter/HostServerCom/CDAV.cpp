/*
 * Turns one read or one append of a space's log into a job of CDAV2 and its result into the
 * signals of the logical protocol. The object needs initialize() for the job layer, init() for
 * path, URL and position, and the page size before getLog() or putLog() is called. Both pass
 * beginRun(), which uses up the object, and hand over to the job layer; its doRequestFinished then
 * reaches the matching finish slot, which translates the status and reports through complexEmit().
 * The static helpers convert between log positions and depot URLs and share the page size bound.
 */
#include "CDAV.h"

#include "ATransferObject.h"
#include "CWebDAV.h"
#include "CWebDAVLayout.h"
#include "dbapi/CDBAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>

CDAV::CDAV() = default;

// The job layer is a child of the object it was made for, so it is not carried over: a copy needs
// its own initialize() and init() before beginRun() lets it work.
CDAV::CDAV(const CDAV &other)
    : CPrototype<CDAV, 2, ALogicalProtocol, ALogicalProtocol>(other)
    , m_Initialised(other.m_Initialised)
{
}

CDAV::~CDAV() = default;

bool CDAV::initialize()
{
    // A repeated call keeps the existing job layer, so the progress signal is not connected twice.
    if (m_Dav)
        return true;
    // Qt's parent ownership deletes the job layer along with this object.
    m_Dav = new CDAV2(this);
    if (!connect(m_Dav, &CDAV2::doProgress, this, &CDAV::onUploadProgress))
        qvThrowAssert("ok", __FILE__, __LINE__);
    m_Initialised = true;
    return true;
}

qint64 CDAV::parseLogPosition(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // The largest qint64 has 19 digits, so 18 digits fit whatever they are and the conversion
    // below cannot overflow.
    if (text.size() > 18)
        return -1;
    // toLongLong() would also take a sign or surrounding blanks; "-5" or " 5" has to end as -1
    // here, not as a position.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    return text.toLongLong();
}

CTransferUrl2 CDAV::messageUrl(const CTransferUrl2 &spaceUrl, quint64 position, quint64 pageSize)
{
    if (pageSize == 0 || pageSize > cMaxLogPageSize) {
        QV_LOG_WARNING << "log page size out of range:" << pageSize;
        return CTransferUrl2();
    }
    CTransferUrl2 url(spaceUrl);
    CPath folder = spaceUrl.getPath();
    folder.setIsDir(true);
    // The bound checked above keeps the narrowing to quint32 lossless. Position 1234 with a page
    // size of 100 lies in page 12, slot 34.
    url.setPath(folder + CWebDAVLayout::logMessagePath(position, quint32(pageSize)));
    return url;
}

CTransferUrl2 CDAV::tempUrl(
    const CTransferUrl2 &spaceUrl, quint64 position, quint64 pageSize, const QString &packageGlobalID)
{
    if (pageSize == 0 || pageSize > cMaxLogPageSize) {
        QV_LOG_WARNING << "log page size out of range:" << pageSize;
        return CTransferUrl2();
    }
    // The id is tested with its "M", since CDAV2::putLog() takes the last URL segment, "M"
    // included, as the message's global id and applies the same test.
    const QByteArray name = packageGlobalID.toLatin1() + 'M';
    if (!CDAV2::isUsableMessageID(name) || packageGlobalID.toLatin1() != packageGlobalID.toUtf8()) {
        QV_LOG_CRITICAL << "Package id not usable as a depot name, refused:" << packageGlobalID.left(80);
        return CTransferUrl2();
    }
    const CPath temp = CWebDAVLayout::logTempPath(position, quint32(pageSize), packageGlobalID);
    if (temp.isEmpty())
        return CTransferUrl2();
    CTransferUrl2 url(spaceUrl);
    CPath folder = spaceUrl.getPath();
    folder.setIsDir(true);
    url.setPath(folder + temp);
    return url;
}

qint64 CDAV::positionOfUrl(const CTransferUrl2 &url, quint64 pageSize)
{
    const QStringList segments = url.getPath().segments();
    quint32 page = 0;
    quint32 slot = 0;
    // The size test must precede the accesses from the end of the list. A slot beyond its page is
    // refused because it would alias another position: with a page size of 100, page 2 and slot
    // 150 would give 350, which is page 3, slot 50.
    if (pageSize == 0 || pageSize > cMaxLogPageSize || segments.size() < 3
        || segments.at(segments.size() - 3) != QLatin1String("log")
        || !CWebDAVLayout::isPageName(segments.at(segments.size() - 2), page)
        || !CWebDAVLayout::isSlotName(segments.last(), slot) || slot >= pageSize)
        return -1;
    return qint64(CWebDAVLayout::positionOf(page, slot, quint32(pageSize)));
}

qint64 CDAV::readPosition() const
{
    return positionOfUrl(m_Url, m_LogPageSize);
}

void CDAV::init(AProtocol *protocol, ATransferObject *object, const CTransferUrl2 &url, const QString &,
    const QString &, quint64, quint64 id, quint64 spaceID, CDBAPI *dbapi)
{
    // The requests go through the own job layer.
    if (protocol)
        protocol->deleteLater();
    if (!object) {
        qvPrintAssert("transferObject", __FILE__, __LINE__);
        return;
    }
    // The path is taken over now because the object is deleted once control returns to the event
    // loop.
    m_LocalPath = object->getPathName();
    object->deleteLater();
    m_Url = url;
    m_TransferID = id;
    // Reset first, so that a failed lookup leaves the position unknown and putLog() refuses. A
    // caller that supplies the position itself must therefore call setLogPosition() after init().
    m_LogPosition = -1;
    if (!dbapi)
        return;
    qvExceptionGuard(__FUNCTION__, "getLogPosition failed.", "Unkown exception.", [&] {
        QString text;
        if (!dbapi->getLogPositionForSpace(uint(spaceID), text))
            return;
        m_LogPosition = parseLogPosition(text);
        if (m_LogPosition < 0)
            QV_LOG_CRITICAL << "failed to get LogPosition" << spaceID << "\"" << text.left(80) << "\"";
    });
}

void CDAV::abort()
{
    // The running state stays set, so an outcome the job layer reports after the abort is still
    // passed on by the finish slot.
    if (m_Dav)
        m_Dav->abort();
}

void CDAV::reset()
{
    // A log protocol serves one run, and the transfer manager gives a package whose append has run
    // an append of its own: there is nothing to rewind here, as with the own protocol's.
}

bool CDAV::beginRun(const char *what, bool read)
{
    if (m_Used) {
        QV_LOG_CRITICAL << what << "refused: this log protocol has already served its run";
        // The caller hears of it once, like of any run; the run that is going keeps its own outcome.
        if (!m_Running)
            complexEmit(eTransferFailed, read, AProtocol::eUnknownError);
        return false;
    }
    // Set before the checks: a first call refused for lack of a path, URL or job layer uses up the
    // object too.
    m_Used = true;
    if (!m_Dav || m_LocalPath.isEmpty() || m_Url.isEmpty()) {
        QV_LOG_CRITICAL << what << "refused: not initialised";
        // The error names the local side of the transfer, and passing the direction as the second
        // argument lets doNextTransfer follow a refused read but not a refused append.
        complexEmit(
            eTransferFailedInternal, read, read ? AProtocol::eWritingDestination : AProtocol::eReadingSource);
        return false;
    }
    m_Running = true;
    return true;
}

void CDAV::getLog()
{
    if (!beginRun("getLog", true))
        return;
    // The job layer has one finish signal for its jobs, so the slot is connected per run and
    // disconnected again when the result arrives.
    if (!connect(m_Dav, &CDAV2::doRequestFinished, this, &CDAV::onGetLogFinished, Qt::UniqueConnection))
        qvThrowAssert("ok", __FILE__, __LINE__);
    // A read finds its slot by the URL, so an out-of-range page size does not stop it as it stops
    // an append; it is handed on as 0.
    m_Dav->getLog(m_Url, CPath(m_LocalPath), m_LogPageSize <= cMaxLogPageSize ? m_LogPageSize : 0);
}

void CDAV::putLog()
{
    if (!beginRun("putLog", false))
        return;
    if (m_LogPosition < 0) {
        QV_LOG_CRITICAL << "Could not get Log-Position!";
        // No job was started, so no finish slot will end this run; the flag is cleared here before
        // the failure is told.
        m_Running = false;
        complexEmit(eTransferFailed, false, AProtocol::eUnknownError);
        return;
    }
    if (m_LogPageSize == 0 || m_LogPageSize > cMaxLogPageSize) {
        QV_LOG_WARNING << "No usable log page size:" << m_LogPageSize;
        m_Running = false;
        complexEmit(eTransferFailed, false, AProtocol::eUnknownError);
        return;
    }
    if (!connect(m_Dav, &CDAV2::doRequestFinished, this, &CDAV::onPutLogFinished, Qt::UniqueConnection))
        qvThrowAssert("ok", __FILE__, __LINE__);
    // The page comes from the URL and just the slot from the position, so both must belong to the
    // same page. Position 1234 with a page size of 100 gives 34, and the job layer replaces the
    // temporary name by "34M".
    const quint64 m = quint64(m_LogPosition) % m_LogPageSize;
    m_Dav->putLog(CPath(m_LocalPath), m_Url, m, m_LogPageSize, m_LostSlot);
}

void CDAV::onUploadProgress(qint64 done, qint64 total)
{
    // Serves reads as well, since the job layer forwards download and upload progress through the
    // same signal.
    emit doTransferProgress(m_TransferID, done, total);
}

AProtocol::TInternalErrorType CDAV::errorOf(const CDAV2::CStatus &status) const
{
    return CWebDAV::getInternalError(status.second, m_Dav ? m_Dav->getWebDav2() : nullptr);
}

void CDAV::onGetLogFinished(CDAV2::CStatus status)
{
    if (!disconnect(m_Dav, &CDAV2::doRequestFinished, this, &CDAV::onGetLogFinished))
        qvThrowAssert("ok", __FILE__, __LINE__);
    if (!m_Running)
        return;
    m_Running = false;
    const CDAV2::ELogicalError logical = status.first;
    const QNetworkReply::NetworkError network = status.second.first;
    const int http = status.second.second;
    // The logical result is tested before the network status, because a skipped, missing or
    // damaged slot can come with a request that itself succeeded.
    if (logical == CDAV2::eNoLogicalError) {
        // A message headed "R34" replaces the entry lost in slot 34; this is told before the
        // message itself is announced.
        if (m_Dav->lastReadLostSlot() >= 0)
            emit doEntrySentAgain(quint32(m_TransferID), QByteArray::number(m_Dav->lastReadLostSlot()));
        emit doNewMessage(quint32(m_TransferID), QFileInfo(m_LocalPath).fileName(), cMessageOffset,
            m_Dav->getNewLogGlobalID());
        complexEmit(eTransferFinished, true, AProtocol::eUnknownError);
    } else if (logical == CDAV2::eSlotSkipped) {
        // The slot's writer died and later messages exist: the log goes on behind it.
        QV_LOG_WARNING << "Skip Slot! An empty message slot of the log was given up" << m_TransferID;
        // An empty file name tells that there is nothing to read. The empty id marks a slot given
        // up, while a missing slot carries cMissingEntryID instead.
        emit doNewMessage(quint32(m_TransferID), QString(), cMessageOffset, QByteArray());
        complexEmit(eTransferFinished, true, AProtocol::eUnknownError);
    } else if (logical == CDAV2::eSlotMissing) {
        // The depot lost the slot (or its writer is late): the log goes on behind it at once.
        emit doNewMessage(
            quint32(m_TransferID), QString(), cMessageOffset, QByteArray(ALogicalProtocol::cMissingEntryID));
        complexEmit(eTransferFinished, true, AProtocol::eUnknownError);
    } else if (logical == CDAV2::eMessageFormatError) {
        // A slot that cannot be read is the depot's damage, not a failed request: the poller reads
        // it again a few times, then passes it as a slot given up.
        complexEmit(eTransferFailedInternal, true, AProtocol::eDamagedLogEntry);
    } else if (logical == CDAV2::eDestinationError) {
        complexEmit(eTransferFailedInternal, true, AProtocol::eWritingDestination);
    } else if (network == QNetworkReply::ContentNotFoundError) {
        // No message in the slot yet: the read is finished without one.
        complexEmit(eTransferFinished, true, AProtocol::eUnknownError);
    } else if (http == 407) {
        // A proxy on the way asks for a login: the depot cannot be reached through it, and the
        // cause is told with the depot's state (no box per read).
        complexEmit(eTransferFailedInternal, true, AProtocol::eProxyNotReachable);
    } else if (network == QNetworkReply::TimeoutError) {
        complexEmit(eTransferFailedInternal, true, AProtocol::eUnknownError);
    } else {
        const AProtocol::TInternalErrorType e = errorOf(status);
        if (e == AProtocol::eRequestRangeNotSatisfiable)
            qvPrintAssert("iError != AProtocol::eRequestRangeNotSatisfiable", __FILE__, __LINE__);
        complexEmit(eTransferFailedInternal, true, e);
    }
}

void CDAV::onPutLogFinished(CDAV2::CStatus status)
{
    if (!disconnect(m_Dav, &CDAV2::doRequestFinished, this, &CDAV::onPutLogFinished))
        qvThrowAssert("ok", __FILE__, __LINE__);
    if (!m_Running)
        return;
    m_Running = false;
    const CDAV2::ELogicalError logical = status.first;
    // A message the engine saw stored is appended, whatever the check after it said.
    const bool moved = m_Dav->getWebDav2()->messageMoved() || logical == CDAV2::eNoLogicalError;
    // Taken from the URL the message ended at, as the append may have moved on from the slot it
    // began with, and set before the outcome is emitted so that receivers can read
    // storedPosition().
    if (moved)
        m_StoredPosition = positionOfUrl(m_Dav->storedMessageUrl(), m_LogPageSize);
    // Reporting a failure for a message already stored would invite a second append of the same
    // package.
    if (logical == CDAV2::eNoLogicalError || (logical == CDAV2::eRequestFailed && moved)) {
        complexEmit(eTransferFinished, false, AProtocol::eUnknownError);
    } else if (logical == CDAV2::eSourceError) {
        complexEmit(eTransferFailedInternal, false, AProtocol::eReadingSource);
    } else if (status.second.second == 407) {
        complexEmit(eTransferFailedInternal, false, AProtocol::eProxyNotReachable);
    } else if (status.second.first == QNetworkReply::TimeoutError) {
        // The one outcome of an append that is followed by doNextTransfer.
        complexEmit(eTimeOut, true, AProtocol::eUnknownError);
    } else {
        complexEmit(eTransferFailedInternal, false, errorOf(status));
    }
}

// The error reaches receivers with eTransferFailedInternal; for the other outcomes it is just
// logged.
void CDAV::complexEmit(EEmit outcome, bool next, AProtocol::TInternalErrorType error)
{
    QV_LOG_DEBUG << m_TransferID << QStringLiteral("EEmit(%1)").arg(int(outcome))
                 << enumToString<AProtocol>(int(error), "_InternalErrorType_");
    switch (outcome) {
    case eTransferFailed:
        emit doTransferFailed(m_TransferID);
        break;
    case eTransferFailedInternal:
        emit doTransferFailedInternal(m_TransferID, error);
        break;
    case eTimeOut:
        emit doTimeOut(m_TransferID);
        break;
    case eTransferFinished:
        emit doTransferFinished(m_TransferID);
        break;
    case eProxyAuthenticationFailed:
        emit doProxyAuthenticationFailed();
        break;
    case eNoEmit:
        break;
    default:
        qvPrintAssert("false", __FILE__, __LINE__);
        return;
    }
    // Comes after the outcome and still uses this object, so a receiver called directly must not
    // delete it at once but use deleteLater().
    if (next)
        emit doNextTransfer(false);
}
