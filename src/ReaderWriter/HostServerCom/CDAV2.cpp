#include "CDAV2.h"

#include "CDepotFailure.h"
#include "CDigestingFile.h"

#include "CDownload.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/COwnerOnlyFile.h"
#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <limits>

const char *const CDAV2::cMessagePrefix = "1.0,XX,";
const char *const CDAV2::cMessageVersion = "1.0";

CDAV2::CDAV2(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<CDAV2::CStatus>("CDAV2::CStatus");
    bool ok = connect(&m_Engine, &CWebDAV2::requestFinished, this, &CDAV2::onRequestFinished);
    ok = ok && connect(&m_Engine, &CWebDAV2::downloadProgress, this, &CDAV2::doProgress);
    ok = ok && connect(&m_Engine, &CWebDAV2::uploadProgress, this, &CDAV2::doProgress);
    if (!ok)
        qvThrowAssert("ok", __FILE__, __LINE__);
}

CDAV2::~CDAV2()
{
    // A job still running reports nothing once its owner is gone.
    m_Engine.disconnect(this);
}

CDAV2::CStatus CDAV2::makeError(ELogicalError error)
{
    return CStatus(error, qMakePair(QNetworkReply::UnknownNetworkError, 0));
}

bool CDAV2::isUsableMessageID(const QByteArray &globalID)
{
    if (globalID.size() < cMinGlobalIDLength || globalID.size() > cMaxGlobalIDLength)
        return false;
    for (const char c : globalID) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

QByteArray CDAV2::makeMessage(const QByteArray &globalID, const QByteArray &package, qint64 lostSlot)
{
    // The head's second field is free (readers take the third): a package written again names the
    // slot its lost entry lay in there ("R<slot>"), so that a reader that passed that slot can tell.
    if (lostSlot >= 0)
        return QByteArray(cMessageVersion) + ",R" + QByteArray::number(lostSlot) + ',' + globalID + ';'
            + package;
    return QByteArray(cMessagePrefix) + globalID + ';' + package;
}

bool CDAV2::parseMessage(
    const QByteArray &body, QByteArray &globalID, QByteArray &package, QByteArray &why, qint64 *lostSlot)
{
    globalID.clear();
    package.clear();
    if (lostSlot)
        *lostSlot = -1;
    if (body.isEmpty()) {
        why = "got empty message";
        return false;
    }
    const int semicolon = body.left(cMaxHeaderLength + 1).indexOf(';');
    const QByteArray header = semicolon < 0 ? body.left(cMaxHeaderLength + 1) : body.left(semicolon);
    const QList<QByteArray> fields = header.split(',');
    if (fields.size() != 3) {
        why = "wrong Message-Format! " + header.left(50).toPercentEncoding();
        return false;
    }
    if (semicolon < 0 || semicolon + 1 >= body.size()) {
        why = "no content in message " + header.left(50).toPercentEncoding();
        return false;
    }
    QByteArray id = fields.at(2);
    if (!id.endsWith('M'))
        id += 'M';
    // The id goes on into file names and the database: only the depot-name form is taken.
    if (!isUsableMessageID(id)) {
        why = "global id of the message refused: " + fields.at(2).left(80).toPercentEncoding();
        return false;
    }
    globalID = id;
    package = body.mid(semicolon + 1);
    // What a writer's head names beyond that is only believed in the form it writes.
    const QByteArray mark = fields.at(1);
    if (lostSlot && mark.size() >= 2 && mark.size() <= 19 && mark.at(0) == 'R') {
        bool ok = false;
        const qint64 slot = mark.mid(1).toLongLong(&ok);
        *lostSlot = ok && slot >= 0 && QByteArray::number(slot) == mark.mid(1) ? slot : -1;
    }
    return true;
}

QPair<QNetworkReply::NetworkError, int> CDAV2::engineStatus() const
{
    // The request that ended the operation, not a clean-up request after it.
    const CWebDAVFailure failure = m_Engine.lastFailure();
    const QPair<QNetworkReply::NetworkError, int> last = m_Engine.getLastStatus();
    if (!failure.failed)
        return last;
    if (failure.timeOut)
        return qMakePair(QNetworkReply::TimeoutError, 0);
    if (failure.status == 0)
        return qMakePair(
            last.first == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : last.first, 0);
    if (failure.status == 404 || failure.status == 410)
        return qMakePair(QNetworkReply::ContentNotFoundError, failure.status);
    return qMakePair(QNetworkReply::UnknownContentError, failure.status);
}

bool CDAV2::endedByOutage() const
{
    const CWebDAVFailure failure = m_Engine.lastFailure();
    // The network's own page in the depot's place is the depot away as well (the engine told it).
    return failure.failed && failure.error != AProtocol::eWritingDestination
        && (failure.error == AProtocol::eRedirectedToUnknownWebsite
            || CDepotFailure::isOutage(failure.status, m_Engine.getLastStatus().first, failure.timeOut));
}

QtMsgType CDAV2::failureLevel(bool toldAlready, const char *line, QByteArray *more) const
{
    more->clear();
    return toldAlready ? QtDebugMsg
                       : CDepotFailure::repeatLevel(m_Engine.transferUrl().getRequestUrl(), line, more);
}

void CDAV2::finish(ELogicalError error, const QPair<QNetworkReply::NetworkError, int> &status)
{
    reset();
    emit doRequestFinished(CStatus(error, status));
}

void CDAV2::finishLater(ELogicalError error)
{
    reset();
    QPointer<CDAV2> self(this);
    QTimer::singleShot(0, this, [self, error]() {
        if (self)
            emit self->doRequestFinished(makeError(error));
    });
}

bool CDAV2::makeParentFolder()
{
    const QString parent = QFileInfo(m_LocalPath.toString()).absolutePath();
    if (CFolderTrust::makeFolders(parent))
        return true;
    QV_LOG_WARNING << "Could not create " << m_LocalPath.toString() << ".parent()";
    return false;
}

void CDAV2::beginJob(EJob job, const CPath &localPath)
{
    // One job at a time; a new one starts anyway.
    if (m_CurrentJob != eNoJob)
        qvPrintAssert("m_CurrentJob == eNoJob", __FILE__, __LINE__);
    if (m_File) {
        qvPrintAssert("false", __FILE__, __LINE__);
        m_File.reset();
    }
    reset();
    m_CurrentJob = job;
    m_LocalPath = localPath;
    m_BlobDigest.clear();
    m_SideDecoded.reset();
}

void CDAV2::setSideDecoder(std::unique_ptr<CStreamingDecoder> decoder)
{
    m_SideDecoder = std::move(decoder);
}

bool CDAV2::joinSideDecoder(std::unique_ptr<CStreamingDecoder> &decoder)
{
    auto *digesting = m_CurrentJob == eGetBlobJob ? dynamic_cast<CDigestingFile *>(m_File.get()) : nullptr;
    return digesting && digesting->joinDecoder(decoder);
}

std::unique_ptr<CStreamingDecoder> CDAV2::takeSideDecoded()
{
    return std::move(m_SideDecoded);
}

void CDAV2::getLog(const CTransferUrl2 &url, const CPath &localPath, quint64 pageSize)
{
    beginJob(eGetLogJob, localPath);
    if (!makeParentFolder()) {
        finishLater(eDestinationError);
        return;
    }
    // A body that is no message file is looked at for a writer at work before it is called damaged.
    m_Engine.setSlotCheck([](const QByteArray &body) {
        QByteArray globalID;
        QByteArray package;
        QByteArray why;
        return parseMessage(body, globalID, package, why);
    });
    m_Engine.readLogSlot(url, pageSize <= std::numeric_limits<uint>::max() ? uint(pageSize) : 0u);
}

void CDAV2::getBlob(const CTransferUrl2 &url, const CPath &localPath, qint64 expectedSize)
{
    beginJob(eGetBlobJob, localPath);
    m_ExpectedSize = qMax<qint64>(0, expectedSize);
    if (!makeParentFolder()) {
        finishLater(eDestinationError);
        return;
    }
    const QString part = CDownload::temporaryPathFor(localPath.toString());
    // The blob's archive fingerprint is taken on the way in, and the blob decoded when asked.
    auto *digesting = new CDigestingFile(part, CHasher::eSHA256);
    m_File.reset(digesting);
    if (m_SideDecoder)
        digesting->setDecoder(std::move(m_SideDecoder));
    // A part longer than the blob can never become it: it starts again.
    if (m_ExpectedSize > 0 && m_File->size() > m_ExpectedSize) {
        QV_LOG_WARNING << "partial download longer than the blob, started again:" << part;
        QFile::remove(part);
    }
    // A download goes into the program's own folders (the archive's, the transfers'): the user's alone.
    if (!COwnerOnlyFile::open(*m_File, QIODevice::WriteOnly | QIODevice::Append)) {
        QV_LOG_WARNING << "Could not open" << part << m_File->errorString();
        finishLater(eDestinationError);
        return;
    }
    m_Engine.download(url, m_File.get(), m_ExpectedSize);
}

void CDAV2::putLog(const CPath &localPath, const CTransferUrl2 &url, quint64 messageNumber, quint64 pageSize,
    qint64 lostSlot)
{
    beginJob(ePutLogJob, localPath);
    const QStringList segments = url.getPath().segments();
    const QByteArray globalID = segments.isEmpty() ? QByteArray() : segments.last().toLatin1();
    if (globalID.size() < cMinGlobalIDLength) {
        QV_LOG_CRITICAL << "globalID.size() < 30" << globalID.left(80);
        finishLater(eSourceError);
        return;
    }
    if (!isUsableMessageID(globalID) || segments.last().toLatin1() != segments.last().toUtf8()) {
        QV_LOG_CRITICAL << "upload name not usable as a global id, refused:" << segments.last().left(80);
        finishLater(eSourceError);
        return;
    }
    if (pageSize == 0 || pageSize > std::numeric_limits<uint>::max() || messageNumber >= pageSize) {
        QV_LOG_CRITICAL << "message number" << messageNumber << "not within a page of" << pageSize;
        finishLater(eSourceError);
        return;
    }
    QFile file(localPath.toString());
    if (!file.open(QIODevice::ReadOnly)) {
        QV_LOG_WARNING << "Could not open " << localPath.toString();
        finishLater(eSourceError);
        return;
    }
    // Every reader keeps a slot's answer in memory up to its bound and refuses more: a message
    // beyond it would be one no reader takes. The builder closes a package long before (a hundred
    // events, small blobs of a few KiB), so one this large is a fault of the program's.
    if (file.size() + qint64(cMaxHeaderLength) + 1 > CWebDAVImpl::cMaxMemoryBody) {
        QV_LOG_CRITICAL << "Message" << localPath.toString() << "of" << file.size()
                        << "bytes is larger than a log slot may be";
        finishLater(eSourceError);
        return;
    }
    const QByteArray data = file.readAll();
    if (data.isEmpty()) {
        // An empty package would be refused by every reader.
        qvPrintAssert("!data.isEmpty()", __FILE__, __LINE__);
        finishLater(eSourceError);
        return;
    }
    CTransferUrl2 destination(url);
    CPath path = url.getPath();
    path.last() = QStringLiteral("%1M").arg(messageNumber);
    destination.setPath(path);
    m_Engine.uploadMessage(makeMessage(globalID, data, lostSlot), destination, url, uint(pageSize));
}

void CDAV2::putBlob(const CPath &localPath, const CTransferUrl2 &url)
{
    beginJob(ePutBlobJob, localPath);
    if (!QFileInfo::exists(localPath.toString())) {
        QV_LOG_WARNING << "Src does not exists" << localPath.toString();
        finishLater(eSourceError);
        return;
    }
    m_File.reset(new QFile(localPath.toString()));
    if (!m_File->open(QIODevice::ReadOnly)) {
        QV_LOG_WARNING << "Could not open " << localPath.toString();
        finishLater(eSourceError);
        return;
    }
    m_Engine.uploadBlob(m_File.get(), url);
}

void CDAV2::lookAtBlob(const CTransferUrl2 &url)
{
    beginJob(eLookJob, CPath());
    m_Engine.look(url);
}

void CDAV2::abort()
{
    m_Engine.abort();
}

void CDAV2::reset()
{
    m_CurrentJob = eNoJob;
    if (m_File) {
        m_File->close();
        m_File.reset();
    }
    m_LocalPath = CPath();
    m_ExpectedSize = 0;
}

void CDAV2::onRequestFinished(bool error)
{
    switch (m_CurrentJob) {
    case eGetLogJob:
        finishGetLog(error);
        return;
    case ePutLogJob:
    case ePutBlobJob:
        if (error) {
            QByteArray more;
            QV_LOG(failureLevel(endedByOutage(), "upload failed", &more))
                << "upload failed" << engineStatus() << more.constData();
            finish(eRequestFailed, engineStatus());
        } else {
            finish(eNoLogicalError, engineStatus());
        }
        return;
    case eGetBlobJob:
        finishGetBlob(error);
        return;
    case eLookJob:
        // Told by the caller, which fetches the blob whole after any failure.
        finish(error ? eRequestFailed : eNoLogicalError, engineStatus());
        return;
    case eNoJob:
        QV_LOG_CRITICAL << "unkown jobtype";
        reset();
        return;
    }
}

void CDAV2::finishGetLog(bool error)
{
    const QPair<QNetworkReply::NetworkError, int> status = engineStatus();
    if (error) {
        // A slot not written yet, or a read this side ended itself (a sync request restarts
        // the poll), is no failure of the depot.
        QByteArray more;
        if (status.second != 404)
            QV_LOG(failureLevel(m_Engine.wasAborted() || endedByOutage(), "message read failed", &more))
                << "reading the message failed" << status << more.constData();
        finish(eRequestFailed, status);
        return;
    }
    if (m_Engine.slotRead() == CWebDAV2::eSlotSkipped) {
        finish(eSlotSkipped, status);
        return;
    }
    if (m_Engine.slotRead() == CWebDAV2::eSlotMissing) {
        finish(eSlotMissing, status);
        return;
    }
    if (m_Engine.slotRead() == CWebDAV2::eSlotEmpty) {
        // No message yet: read as the missing file it stands for.
        finish(eRequestFailed, qMakePair(QNetworkReply::ContentNotFoundError, 404));
        return;
    }
    QByteArray globalID;
    QByteArray package;
    QByteArray why;
    qint64 lostSlot = -1;
    m_LastLostSlot = -1;
    if (m_Engine.slotRead() == CWebDAV2::eSlotUnreadable
        || !parseMessage(m_Engine.getLastContent(), globalID, package, why, &lostSlot)) {
        // The depot's damage: the poller reads the slot again a few times and then passes it, and
        // tells that once.
        if (why.isEmpty())
            parseMessage(m_Engine.getLastContent(), globalID, package, why);
        QV_LOG_DEBUG << "the log slot holds no message:" << why << status;
        finish(eMessageFormatError, status);
        return;
    }
    // The package replaces the file whole or not at all.
    const QString target = m_LocalPath.toString();
    const QString part = CDownload::temporaryPathFor(target);
    const QString folder = QFileInfo(target).absolutePath();
    // A message that finds no room is the local disk's state, not the depot's: told as a full disk
    // (once to the person), and the poll goes on once there is room.
    const auto failedForRoom = [&](int cause) {
        if (!CDiskFull::failedForWantOfRoom(folder, cause, qMax<qint64>(package.size(), 1)))
            return false;
        CDiskFull::instance()->report(CDiskFull::eMessages, folder, qMax<qint64>(package.size(), 1));
        return true;
    };
    QFile file(part);
    errno = 0;
    if (!COwnerOnlyFile::open(file, QIODevice::WriteOnly | QIODevice::Truncate)) {
        const int openError = errno;
        if (!failedForRoom(openError))
            QV_LOG_WARNING << "Could not open " << part
                           << CDiskFull::writeErrorText(openError, file.errorString());
        finish(eDestinationError, status);
        return;
    }
    errno = 0;
    const qint64 written = file.write(package);
    // A short write sets no error of the file's own: the cause is the errno of the write.
    int writeError = written == package.size() ? 0 : errno;
    errno = 0;
    // On disk before it takes its name: the message is recorded, and the log read past it, next.
    const bool flushed = file.flush() && CDiskFlush::descriptor(file.handle(), part);
    if (!flushed && writeError == 0)
        writeError = errno;
    file.close();
    if (written != package.size() || !flushed) {
        if (!failedForRoom(writeError))
            QV_LOG_WARNING << "message not completly written" << written << "of expected" << package.size()
                           << CDiskFull::writeErrorText(writeError, file.errorString());
        QFile::remove(part);
        finish(eDestinationError, status);
        return;
    }
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QV_LOG_WARNING << "message not completly written: could not rename" << part;
        QFile::remove(part);
        finish(eDestinationError, status);
        return;
    }
    // Its name too, before the record that says it waits to be read.
    if (!CDiskFlush::folderOf(target)) {
        QV_LOG_WARNING << "message not completly written: its folder could not be forced to disk" << target;
        QFile::remove(target);
        finish(eDestinationError, status);
        return;
    }
    CDiskFull::instance()->wrote(CDiskFull::eMessages, qMax<qint64>(package.size(), 1));
    m_LastGlobalID = globalID;
    m_LastLostSlot = lostSlot;
    finish(eNoLogicalError, status);
}

void CDAV2::finishGetBlob(bool error)
{
    const QPair<QNetworkReply::NetworkError, int> status = engineStatus();
    if (!m_File) {
        QV_LOG_CRITICAL << "no dest file";
        finish(eDestinationError, status);
        return;
    }
    const QString part = m_File->fileName();
    const bool flushed = m_File->flush();
    m_File->close();
    const qint64 size = QFileInfo(part).size();
    auto *digesting = dynamic_cast<CDigestingFile *>(m_File.get());
    const QByteArray digest = digesting && !error && flushed ? digesting->finishDigest(size) : QByteArray();
    // A decode that is not finished here is given up with its file when it goes.
    std::unique_ptr<CStreamingDecoder> decoder = digesting ? digesting->takeDecoder() : nullptr;
    const bool decoded = decoder && !error && flushed && m_ExpectedSize > 0 && size == m_ExpectedSize
        && decoder->finish(size);
    m_File.reset();
    if (error && m_Engine.lastFailure().error == AProtocol::eWritingDestination) {
        // What was written stays in the part file (whole bytes, nothing behind a gap), so that the
        // next attempt continues behind it; the destination is at fault, not the depot.
        QV_LOG_WARNING << "Could not write" << part << "- the blob download stops";
        finish(eDestinationError, status);
        return;
    }
    if (error) {
        // What arrived stays in the part file, so that the next attempt continues behind it,
        // unless it is already longer than the blob.
        QByteArray more;
        QV_LOG(failureLevel(endedByOutage(), "blob download failed", &more))
            << "blob download failed" << status << more.constData();
        // A blob larger than it may be leaves nothing behind, nor does a damaged one (the next
        // fetch starts from nothing).
        if (size > (m_ExpectedSize > 0 ? m_ExpectedSize : m_Engine.unknownSizeLimit())
            || m_Engine.lastFailure().error == AProtocol::eDamagedObject)
            QFile::remove(part);
        finish(eRequestFailed, status);
        return;
    }
    if (!flushed) {
        QV_LOG_WARNING << "Could not write" << part;
        finish(eDestinationError, status);
        return;
    }
    if (m_ExpectedSize > 0 && size != m_ExpectedSize) {
        // The engine checks the server's size; this is the last guard before the rename.
        QV_LOG_WARNING << "blob has" << size << "bytes, expected" << m_ExpectedSize << part;
        if (size > m_ExpectedSize)
            QFile::remove(part);
        finish(eRequestFailed, qMakePair(QNetworkReply::UnknownContentError, 0));
        return;
    }
    if (size == 0)
        QV_LOG_WARNING << "dest file is empty" << part;
    const QString target = m_LocalPath.toString();
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QV_LOG_WARNING << "Could not rename" << part << "to" << target;
        finish(eDestinationError, status);
        return;
    }
    m_BlobDigest = digest;
    if (decoded)
        m_SideDecoded = std::move(decoder);
    finish(eNoLogicalError, status);
}
