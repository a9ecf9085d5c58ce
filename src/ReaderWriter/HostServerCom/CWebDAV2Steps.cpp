#include "CWebDAV2Steps.h"
#include "CDepotFailure.h"

#include "CWebDAVLayout.h"
#include "IniFile/CIniFileSettings.h"
#include "threading/CSingleton.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QFinalState>
#include <QSignalTransition>
#include <algorithm>
#include <limits>

namespace {

// Statuses no repetition of the request mends: credentials, rights, size and quota limits.
bool webDavHopelessStatus(int status)
{
    return status == 401 || status == 403 || status == 407 || status == 413 || status == 507;
}

// Page folders a message may skip in one upload before it is given up.
const int cWebDavMaxPageSkips = 1000;

} // namespace

// ---- Helpers --------------------------------------------------------------------------------

QFinalState *finalState(QState *parent, QObject *receiver, const char *member, Qt::ConnectionType type)
{
    auto *state = new QFinalState(parent);
    if (!QObject::connect(state, SIGNAL(entered()), receiver, member, type))
        qvThrowAssert("ok", __FILE__, __LINE__);
    return state;
}

QFinalState *finalState(QState *parent, const char *signal)
{
    return finalState(parent, parent, signal, Qt::AutoConnection);
}

void webDavTransition(QState *from, const QObject *sender, const char *signal, QAbstractState *to)
{
    if (!from->addTransition(sender, signal, to))
        qvThrowAssert("ok", __FILE__, __LINE__);
}

bool trunkateDevice(QIODevice *dev)
{
    if (!dev) {
        qvPrintAssert("dev", __FILE__, __LINE__);
        return false;
    }
    dev->close();
    return dev->open(QIODevice::WriteOnly | QIODevice::Truncate);
}

// ---- Step bases ---------------------------------------------------------------------------------

CWebDavStep::CWebDavStep(QSharedPointer<CWebDAVImpl> impl, QState *parent)
    : QState(parent)
    , m_WebDav(impl)
{
}

void CWebDavStep::onEntry(QEvent *event)
{
    QState::onEntry(event);
    if (!connect(m_WebDav.data(), SIGNAL(requestFinished(bool)), this, SLOT(onRequestAnswered(bool))))
        qvThrowAssert("connectRes", __FILE__, __LINE__);
}

void CWebDavStep::onRequestAnswered(bool error)
{
    // A server that asks to wait is not asked again by this operation: the depot is away until
    // the wait it asked for is over.
    const int status = m_WebDav->getLastStatusCode();
    if (m_WebDav->foreignAnswer() || status == 429 || status == 503)
        onForeignAnswer();
    else
        onFinished(error);
}

void CWebDavStep::onExit(QEvent *event)
{
    m_WebDav->disconnect(this);
    QState::onExit(event);
}

CWebDavTransferStep::CWebDavTransferStep(
    CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl, QState *parent)
    : CWebDavStep(impl, parent)
    , m_Owner(owner)
    , m_Path(path)
{
}

void CWebDavTransferStep::onEntry(QEvent *event)
{
    CWebDavStep::onEntry(event);
    m_WebDav->setRequestURL(url().getUrl());
    start();
}

int CWebDavTransferStep::status() const
{
    return m_WebDav->getLastStatusCode();
}

bool CWebDavTransferStep::answered2xx(bool error) const
{
    const int s = status();
    return !error && s >= 200 && s <= 299;
}

void CWebDavTransferStep::emitFatal()
{
    m_Owner->noteFailure();
    emit fatal();
}

void CWebDavTransferStep::defaultOutcome(bool error)
{
    const int s = status();
    if (answered2xx(error))
        resetRetries(&CWebDavTransferStep::succeeded);
    else if (webDavHopelessStatus(s) || m_WebDav->authenticationFailed()
        || m_WebDav->proxyAuthenticationFailed() || m_WebDav->certificateRefused())
        emitFatal();
    // A refusal whose answer broke off is a depot that cannot be reached: tried again at once, it
    // meets the same cut before the depot's back-off would let it ask again.
    else if ((s >= 400 && s <= 499 && m_WebDav->error() != QNetworkReply::RemoteHostClosedError)
        || m_WebDav->error() == QNetworkReply::TimeoutError)
        maxRetries(&CWebDavTransferStep::error);
    else {
        --m_Retries;
        emitFatal();
    }
}

void CWebDavTransferStep::onFinished(bool error)
{
    defaultOutcome(error);
}

void CWebDavTransferStep::onForeignAnswer()
{
    --m_Retries;
    emitFatal();
}

CWebDavTransferStage::CWebDavTransferStage(QState *parent)
    : QState(parent)
{
}

void CWebDavTransferStage::reset()
{
    for (CWebDavTransferStep *step : findChildren<CWebDavTransferStep *>())
        step->reset();
    for (CWebDavTransferStage *stage : findChildren<CWebDavTransferStage *>()) {
        if (auto *sleep = qobject_cast<CWebDavSleepStage *>(stage))
            sleep->reset();
    }
}

CWebDavSleepStage::CWebDavSleepStage(unsigned interval, QState *parent, int maxEntries)
    : CWebDavTransferStage(parent)
    , m_Interval(interval)
    , m_MaxEntries(maxEntries)
{
    m_Timer.setSingleShot(true);
    if (!connect(&m_Timer, &QTimer::timeout, this, &CWebDavSleepStage::succeeded))
        qvThrowAssert("ok", __FILE__, __LINE__);
}

void CWebDavSleepStage::reset()
{
    m_Timer.stop();
    m_Count = 0;
}

unsigned CWebDavSleepStage::nextWait() const
{
    const quint64 wait = quint64(m_Count) * quint64(m_Count) * m_Interval;
    return unsigned(qMin<quint64>(wait, CWebDAV2::cMaxSleepMs));
}

void CWebDavSleepStage::onEntry(QEvent *event)
{
    QState::onEntry(event);
    if (m_MaxEntries > 0 && m_Count >= m_MaxEntries) {
        QV_LOG_WARNING << "given up after" << m_Count << "polls";
        emit error();
        return;
    }
    m_Timer.start(int(nextWait()));
    ++m_Count;
}

// ---- Steps ------------------------------------------------------------------------------------

void CWebDavGet::start()
{
    m_WebDav->get(range());
}

void CWebDavGet::onFinished(bool error)
{
    if (answered2xx(error))
        resetRetries(&CWebDavGet::succeeded);
    else if (status() == 404) {
        --m_Retries;
        emitFatal();
    } else
        defaultOutcome(error);
}

void CWebDavGetBlob::start()
{
    QIODevice *dev = device();
    if (!dev || !dev->isOpen()) {
        QV_PRINT_ASSERT(dev && dev->isOpen());
        emitFatal();
        return;
    }
    CWebDAVImpl::CDownloadRange r = range();
    CIniFileSettings *settings = CSingleton<CIniFileSettings>::instance();
    if (settings->getUseBlocks()) {
        const qint64 blockSize = qint64(settings->getBlocksize());
        r.blocksize = (r.blocksize != 0 && r.blocksize < blockSize) ? r.blocksize : blockSize;
    }
    r.seekpos = dev->size();
    // The recorded size, or the limit of a blob of unknown size: a server cannot fill the disk.
    const qint64 bound = m_Owner->downloadBound();
    if (r.seekpos > bound) {
        QV_LOG_WARNING << "target holds more than expected, starting again";
        if (!trunkateDevice(dev)) {
            emitFatal();
            return;
        }
        r.seekpos = 0;
    }
    // Never more than the bound (one byte beyond tells a larger blob).
    const qint64 left = qMax<qint64>(1, bound - r.seekpos + 1);
    r.blocksize = r.blocksize > 0 ? qMin(r.blocksize, left) : left;
    m_SizeBefore = r.seekpos;
    // Bytes kept from an earlier attempt came with an answer this engine never saw.
    if (r.seekpos > 0 && m_Owner->copyAnswers() == 0)
        m_Owner->loseCopy();
    setRange(r);
    m_WebDav->setExpectedObjectSize(m_Owner->expectedSize());
    m_WebDav->get(r, dev);
}

void CWebDavGetBlob::restartFromZero()
{
    if (!trunkateDevice(device())) {
        emitFatal();
        return;
    }
    setRange(CWebDAVImpl::CDownloadRange::ALL);
    maxRetries(&CWebDavGetBlob::retry);
}

void CWebDavGetBlob::onFinished(bool error)
{
    QIODevice *dev = device();
    if (!dev || !dev->isOpen()) {
        emitFatal();
        return;
    }
    // What arrived could not be written (a full disk, say): asking again now would meet the same.
    if (m_WebDav->localWriteFailed()) {
        emitFatal();
        return;
    }
    const CWebDAVImpl::CDownloadRange r = range();
    const qint64 size = dev->size();
    bool ok = false;
    qint64 total = m_Owner->getCompleteSizeFromHeaders(&ok);
    const qint64 expected = m_Owner->expectedSize();
    const int s = status();
    // The copy each answer names, also of one refused below: a blob given up keeps it.
    if (s >= 200 && s <= 299)
        m_Owner->noteAnsweredCopy();
    if (expected > 0 && s >= 200 && s <= 299) {
        // The server cannot make a blob larger (or smaller) than the one recorded.
        if (ok && total != expected) {
            QV_LOG_WARNING << "server size" << total << "differs from the expected" << expected;
            m_Owner->noteDamaged(QStringLiteral("The depot's object has %1 bytes, not the %2 recorded.")
                                     .arg(total)
                                     .arg(expected));
            emitFatal();
            return;
        }
        total = expected;
        ok = true;
    } else if (s >= 200 && s <= 299) {
        const qint64 bound = m_Owner->downloadBound();
        if ((ok && total > bound) || size > bound) {
            QV_LOG_WARNING << "blob of unknown size larger than the bound of" << bound
                           << "bytes, refused:" << (ok ? total : size) << "bytes";
            // Refused by this program's own bound: a damaged object, not the depot away.
            m_Owner->noteDamaged(
                QStringLiteral("The depot's object is larger than the bound of %1 bytes.").arg(bound));
            emitFatal();
            return;
        }
    }
    if (r != CWebDAVImpl::CDownloadRange::ALL)
        QV_LOG_DEBUG << "target: " << (ok ? "true" : "false") << total << "current:" << size;
    if (s < 200 || s > 299) {
        if (s < 400 || s > 499 || s == 404 || webDavHopelessStatus(s)) {
            --m_Retries;
            emitFatal();
            return;
        }
        if (s == 416) {
            // Nothing left to fetch of a blob whose recorded size is already here.
            if (expected > 0 && size == expected) {
                resetRetries(&CWebDavGetBlob::succeeded);
                return;
            }
            bool fullOk = false;
            const qint64 full = m_Owner->getCompleteSizeFromHeaders(&fullOk);
            if (fullOk && expected > 0 && full != expected) {
                emitFatal();
                return;
            }
            if (fullOk && size == full) {
                resetRetries(&CWebDavGetBlob::succeeded);
                return;
            }
            if (fullOk && size < full) {
                setRange(CWebDAVImpl::CDownloadRange {size, full - size});
                maxRetries(&CWebDavGetBlob::retry);
                return;
            }
        }
        restartFromZero();
        return;
    }
    // Asked from an offset and answered with the whole resource: what was appended is wrong.
    if (r.seekpos > 0 && s != 206) {
        QV_LOG_DEBUG << "range not honoured, starting again";
        restartFromZero();
        return;
    }
    if (s == 206) {
        const QString contentRange = m_WebDav->getLastStatusHeader(QByteArrayLiteral("Content-Range"));
        const QString expectedStart = QStringLiteral("bytes %1-").arg(r.seekpos);
        if (!contentRange.startsWith(expectedStart)) {
            QV_LOG_WARNING << "answer for another range:" << contentRange.left(80);
            restartFromZero();
            return;
        }
    }
    if (ok) {
        if (size == total) {
            resetRetries(&CWebDavGetBlob::succeeded);
        } else if (size > total) {
            QV_LOG_DEBUG << "more data, than expected";
            restartFromZero();
        } else {
            QV_LOG_DEBUG << "will rety";
            setRange(CWebDAVImpl::CDownloadRange {size, total - size});
            // A continuation that brought bytes does not use up a retry: the size bounds them.
            if (size > m_SizeBefore)
                resetRetries(&CWebDavGetBlob::retry);
            else
                maxRetries(&CWebDavGetBlob::retry);
        }
        return;
    }
    // Without any size the whole answer is the blob, unless it filled all that was asked for.
    if (!error && r.seekpos == 0
        && (r == CWebDAVImpl::CDownloadRange::ALL || (s == 200 && size < r.blocksize))) {
        resetRetries(&CWebDavGetBlob::succeeded);
        return;
    }
    restartFromZero();
}

void CWebDavPut::start()
{
    QIODevice *dev = device();
    if (dev) {
        if (!dev->isOpen()) {
            qvPrintAssert("dev->isOpen()", __FILE__, __LINE__);
            --m_Retries;
            emitFatal();
            return;
        }
        dev->seek(0);
        m_WebDav->put(dev, true);
        return;
    }
    QV_PRINT_ASSERT(data().length());
    m_WebDav->put(data(), true);
}

void CWebDavPut::onFinished(bool error)
{
    QIODevice *dev = device();
    if (dev && !dev->isOpen())
        qvPrintAssert("dev->isOpen()", __FILE__, __LINE__);
    // The depot's limits, which its keeper mends: told once a while, not at every upload.
    if (status() == 413) {
        const CDepotLine told(m_WebDav->getUrl(), "413");
        QV_LOG(told.level()) << "The depot refuses a request body of this size (HTTP 413)" << told.more();
    } else if (status() == 507) {
        const CDepotLine told(m_WebDav->getUrl(), "507");
        QV_LOG(told.level()) << "The depot has no space left (HTTP 507)" << told.more();
    }
    // Some servers answer a write into a missing folder with 500 rather than 409: the folder
    // is looked at (and made) as for a conflict, within the step's retries.
    if (!error && status() == 500) {
        maxRetries(&CWebDavPut::error);
        return;
    }
    defaultOutcome(error);
}

void CWebDavPutAt::start()
{
    QIODevice *window = m_Owner->partWindow();
    if (!window || !window->isOpen() || !window->seek(0)) {
        qvPrintAssert("window", __FILE__, __LINE__);
        --m_Retries;
        emitFatal();
        return;
    }
    m_WebDav->putAt(window, m_Owner->partOffset());
}

void CWebDavPutAt::onFinished(bool error)
{
    const int s = status();
    if (answered2xx(error) && m_Owner->partOffset() > 0)
        m_Owner->setPartRangeWritten();
    if (!error && m_Owner->partOffset() > 0
        && (s == 400 || s == 405 || s == 411 || s == 415 || s == 416 || s == 501)) {
        QV_LOG_DEBUG << "the depot refuses a ranged write with" << s << "\"" << path().toString() << "\"";
        --m_Retries;
        emitFatal();
        return;
    }
    CWebDavPut::onFinished(error);
}

CWebDavPartSize::CWebDavPartSize(EWhen when, CWebDAV2 *owner, CWebDAV2::ETransferPath path,
    QSharedPointer<CWebDAVImpl> impl, QState *parent)
    : CWebDavTransferStep(owner, path, impl, parent)
    , m_When(when)
{
}

void CWebDavPartSize::start()
{
    m_WebDav->propfind(CWebDAVImpl::eQuerySlot, 0);
}

void CWebDavPartSize::onFinished(bool error)
{
    if (!error && status() == 404) {
        judge(0);
        return;
    }
    if (!answered2xx(error)) {
        defaultOutcome(error);
        return;
    }
    qint64 stored = 0;
    const QByteArray body = m_WebDav->getData();
    if (body.isEmpty() || !readPropfindContentLength(body, stored) || stored < 0) {
        QV_LOG_WARNING << "the depot names no size of the blob part"
                       << "\"" << path().toString() << "\"";
        --m_Retries;
        emitFatal();
        return;
    }
    judge(stored);
}

void CWebDavPartSize::judge(qint64 stored)
{
    m_Owner->setPartStoredSize(stored);
    const QIODevice *window = m_Owner->partWindow();
    const qint64 expected = m_Owner->partOffset() + (m_When == eAfter && window ? window->size() : 0);
    if (stored == expected) {
        if (m_When == eAfter)
            m_Owner->notePartConfirmed(path(), stored);
        resetRetries(&CWebDavPartSize::succeeded);
        return;
    }
    // A refusal the part's plan judges and tells itself (once, where it gives the ranges up).
    if (m_When == eAfter)
        QV_LOG_DEBUG << "the depot holds" << stored << "bytes of the blob part after a write up to"
                     << expected << ": refused"
                     << "\"" << path().toString() << "\"";
    else
        QV_LOG_DEBUG << "the blob part holds" << stored << "bytes, not the" << expected << "written before"
                     << "\"" << path().toString() << "\"";
    --m_Retries;
    emitFatal();
}

void CWebDavMove::start()
{
    m_WebDav->setLockToken(m_Owner->lockToken());
    // Never over another's file: only an empty resource held under this writer's lock.
    m_WebDav->move(m_Owner->url(CWebDAV2::eSecond).getUrl(),
        m_Owner->slotHoldsEmpty() && !m_Owner->lockToken().isEmpty());
    m_WebDav->setLockToken(QByteArray());
}

void CWebDavMove::onFinished(bool error)
{
    const int s = status();
    if (answered2xx(error)) {
        m_Owner->setMessageMoved();
        resetRetries(&CWebDavMove::succeeded);
    }
    // No answer, or the source is gone (the network layer repeats a request whose connection
    // closed without an answer): whether the move happened is read back from the server.
    else if (s == 0 || s == 404)
        maxRetries(&CWebDavMove::unanswered);
    else if (webDavHopelessStatus(s) || m_WebDav->authenticationFailed())
        emitFatal();
    else if ((s == 412 || s == 423) && m_Owner->slotHoldsEmpty() && !m_Owner->lockToken().isEmpty())
        resetRetries(&CWebDavMove::refusedOntoOwn);
    else if ((s >= 400 && s <= 499) || s == 500)
        maxRetries(&CWebDavMove::error);
    else {
        --m_Retries;
        emitFatal();
    }
}

void CWebDavPutInSlot::start()
{
    m_WebDav->setLockToken(m_Owner->lockToken());
    QIODevice *dev = device();
    if (dev && dev->isOpen()) {
        dev->seek(0);
        m_WebDav->put(dev, true);
    } else {
        m_WebDav->put(data(), true);
    }
    m_WebDav->setLockToken(QByteArray());
}

void CWebDavPutInSlot::onFinished(bool error)
{
    const int s = status();
    if (answered2xx(error)) {
        m_Owner->setMessageMoved();
        resetRetries(&CWebDavPutInSlot::succeeded);
    } else if (!error && s >= 400 && s <= 499 && !webDavHopelessStatus(s)) {
        // The slot is refused: the slot attempts bound the next ones.
        resetRetries(&CWebDavPutInSlot::error);
    } else {
        defaultOutcome(error);
    }
}

void CWebDavDelete::start()
{
    m_WebDav->del();
}

void CWebDavDelete::onFinished(bool error)
{
    if (answered2xx(error))
        resetRetries(&CWebDavDelete::succeeded);
    else if (!error && status() == 404)
        maxRetries(&CWebDavDelete::notFound);
    else
        defaultOutcome(error);
}

void CWebDavExists::start()
{
    m_WebDav->propfind(CWebDAVImpl::eQueryAll, 0);
}

void CWebDavExists::onFinished(bool error)
{
    if (answered2xx(error)) {
        if (path().isDir()) {
            resetRetries(&CWebDavExists::succeeded);
            return;
        }
        const QByteArray body = m_WebDav->getData();
        qint64 size = 0;
        if (!body.isEmpty() && readPropfindContentLength(body, size)) {
            QV_LOG_DEBUG << m_WebDav.data() << size;
            m_Owner->setPropfindResult(size);
        }
        resetRetries(&CWebDavExists::succeeded);
    } else if (!error && status() == 404)
        resetRetries(&CWebDavExists::notFound);
    else
        defaultOutcome(error);
}

void CWebDavParentFolderExists::start()
{
    CTransferUrl2 parent = url();
    parent.setPath(path().parent());
    m_WebDav->setRequestURL(parent.getUrl());
    m_WebDav->propfind(CWebDAVImpl::eQueryAll, 0);
}

CWebDavMkCol::CWebDavMkCol(int levels, CWebDAV2 *owner, CWebDAV2::ETransferPath path,
    QSharedPointer<CWebDAVImpl> impl, QState *parent)
    : CWebDavTransferStep(owner, path, impl, parent)
    , m_Levels(levels)
{
}

void CWebDavMkCol::start()
{
    CPath folder = path();
    for (int i = 0; i < m_Levels; ++i)
        folder = folder.parent();
    CTransferUrl2 target = url();
    target.setPath(folder);
    m_WebDav->setRequestURL(target.getUrl());
    if (!target.getUrl().toEncoded().endsWith('/')) {
        // The request object would send nothing: end the step here.
        qvPrintAssert("m_RequestURL.toEncoded().endsWith('/')", __FILE__, __LINE__);
        emitFatal();
        return;
    }
    m_WebDav->mkcol();
}

void CWebDavMkCol::onFinished(bool error)
{
    // The folder exists (made by another writer meanwhile, or refused as such): looked at again.
    const int s = status();
    if (!error && (s == 405 || s == 403))
        maxRetries(&CWebDavMkCol::alreadyThere);
    else
        defaultOutcome(error);
}

qint64 CWebDavCheckHeader::localSize() const
{
    QIODevice *dev = device();
    return dev ? dev->size() : data().size();
}

QByteArray CWebDavCheckHeader::localStart(qint64 n) const
{
    QIODevice *dev = device();
    if (!dev)
        return data().left(int(n));
    if (!dev->isOpen()) {
        qvPrintAssert("dev->isOpen()", __FILE__, __LINE__);
        return QByteArray();
    }
    dev->seek(0);
    return dev->read(n);
}

void CWebDavCheckHeader::start()
{
    const qint64 n = localSize();
    if (device()) {
        QV_PRINT_ASSERT(device()->isOpen());
        QV_PRINT_ASSERT(device()->size() > 0);
    } else {
        QV_PRINT_ASSERT(data().length());
    }
    m_Asked = (!device() && n <= CWebDAV2::cFullCheckLimit) ? n : qMin<qint64>(50, n);
    m_Owner->setStoredVerified(false);
    m_WebDav->get(CWebDAVImpl::CDownloadRange {0, qMax<qint64>(1, m_Asked)});
}

void CWebDavCheckHeader::onFinished(bool error)
{
    const int s = status();
    if (!answered2xx(error)) {
        if (s == 0 || (error && s >= 200 && s <= 299))
            maxRetries(&CWebDavCheckHeader::unanswered);
        else if (s >= 400 && s <= 499 && !webDavHopelessStatus(s))
            maxRetries(&CWebDavCheckHeader::error);
        else {
            --m_Retries;
            emitFatal();
        }
        return;
    }
    const QByteArray remote = m_WebDav->getData().left(int(m_Asked));
    const QByteArray local = localStart(m_Asked);
    QV_PRINT_ASSERT(local.length());
    const qint64 size = localSize();
    bool ok = false;
    const qint64 remoteSize = m_Owner->getCompleteSizeFromHeaders(&ok);
    if (!ok)
        QV_LOG_WARNING << "unable to get complete remote size";
    if (remote != local || (ok && remoteSize != size)) {
        QV_LOG_WARNING << m_WebDav.data() << "Check Header Failed.\nexpected:"
                       << "\"" << local.left(50).toHex() << "\""
                       << "\ngot:"
                       << "\"" << remote.left(50).toHex() << "\""
                       << "\nlength: exp:" << size << "got" << remoteSize;
        maxRetries(&CWebDavCheckHeader::error);
        return;
    }
    // The whole message compared: what the server stores is exactly what was written, once its
    // size is confirmed too (here, or by the listing after).
    m_Owner->setStoredVerified(m_Asked == size && !device());
    if (!ok) {
        // The stored size is read by a listing instead.
        resetRetries(&CWebDavCheckHeader::sizeUnknown);
        return;
    }
    resetRetries(&CWebDavCheckHeader::succeeded);
}

void CWebDavUpdateLogPos::start()
{
    CTransferUrl2 page = url();
    page.setPath(path().parent());
    m_WebDav->setRequestURL(page.getUrl());
    m_WebDav->propfind(CWebDAVImpl::eQueryDisplayName, 1);
}

void CWebDavUpdateLogPos::onFinished(bool error)
{
    if (!answered2xx(error)) {
        if (!error && status() == 404)
            maxRetries(&CWebDavUpdateLogPos::missing);
        else
            defaultOutcome(error);
        return;
    }
    const QByteArray body = m_WebDav->getData();
    QList<CPath> entries;
    if (body.isEmpty()
        || !parseListDirContent(body, CPath(m_WebDav->getUrl().path()), entries, m_WebDav->getUrl().host())) {
        const int l = qMin(body.length() - 1, 250);
        const CDepotLine told(m_WebDav->getUrl(), "log page listing");
        QV_LOG(told.level()) << m_WebDav.data() << "unable to get log Page content"
                             << "\"" << body.left(qMax(0, l)) << "\"" << told.more();
        entries.clear();
    }
    QList<uint> numbers = extractIntsFromLogNames(entries);
    std::sort(numbers.begin(), numbers.end());
    const QPair<uint, uint> ps = getLogMessageNumber(url());
    const uint free = getNextFreeSlot(numbers, ps.second);
    const CPath logFolder = path().parent().parent();
    const uint pageSize = m_Owner->getLogPageSize();
    if (pageSize > 0 && free < pageSize) {
        setPath(CPath(logFolder.toString() + QStringLiteral("%1L/%2M").arg(ps.first).arg(free)));
        resetRetries(&CWebDavUpdateLogPos::succeeded);
        return;
    }
    // The page is full: message 0 of the next page. The number of pages skipped is bounded.
    if (ps.first >= std::numeric_limits<uint>::max() - 1
        || property("skips").toInt() >= cWebDavMaxPageSkips) {
        emitFatal();
        return;
    }
    setProperty("skips", property("skips").toInt() + 1);
    setPath(CPath(logFolder.toString() + QStringLiteral("%1L/%2M").arg(ps.first + 1).arg(0)));
    resetRetries(&CWebDavUpdateLogPos::logPageIncremented);
}

void CWebDavPostMultipart::start()
{
    m_WebDav->post(CMultipartFormData::fromData(m_Owner->multipart()));
}

void CWebDavLock::reset()
{
    CWebDavTransferStep::reset();
    m_Discovering = false;
}

QByteArray CWebDavLock::ownerName() const
{
    return m_Owner->url(CWebDAV2::eFirst).getPath().toString().toUtf8();
}

void CWebDavLock::start()
{
    if (!m_Discovering && !m_Owner->takeSlotAttempt()) {
        emitFatal();
        return;
    }
    if (m_Owner->lockUnsupported()) {
        resetRetries(&CWebDavLock::unsupported);
        return;
    }
    if (m_Discovering)
        m_WebDav->propfind(CWebDAVImpl::eQueryLocks, 0);
    else
        m_WebDav->lock(CWebDAV2::cSlotLockSeconds, ownerName());
}

void CWebDavLock::onFinished(bool error)
{
    const int s = status();
    if (m_Discovering) {
        m_Discovering = false;
        QByteArray token;
        if (answered2xx(error) && findOwnLockToken(m_WebDav->getData(), ownerName(), token)) {
            QV_LOG_DEBUG << "the slot's lock is this writer's own";
            m_Owner->setLockToken(token);
            resetRetries(&CWebDavLock::succeeded);
        } else {
            m_Owner->noteSlotWasted();
            maxRetries(&CWebDavLock::locked);
        }
        return;
    }
    if (s == 0 && error && !m_WebDav->authenticationFailed() && !m_WebDav->proxyAuthenticationFailed()
        && !m_WebDav->certificateRefused()) {
        // No answer: the lock may be held in this writer's name now.
        maxRetries(&CWebDavLock::retry);
        return;
    }
    // The network layer repeats a request that lost its connection by itself: a refused lock
    // may be this writer's own from the first attempt.
    if (!error && s == 423) {
        m_Discovering = true;
        start();
        return;
    }
    if (answered2xx(error)) {
        const QByteArray token = m_WebDav->lastLockToken();
        if (token.isEmpty()) {
            m_Owner->setLockUnsupported();
            resetRetries(&CWebDavLock::unsupported);
            return;
        }
        m_Owner->setLockToken(token);
        // RFC 4918 servers create a locked empty resource; RFC 2518 ones keep a lock alone.
        m_Owner->setSlotCreated(s == 201);
        resetRetries(&CWebDavLock::succeeded);
    } else if (!error && s == 423) {
        m_Owner->noteSlotWasted();
        maxRetries(&CWebDavLock::locked);
    } else if (!error && (s == 400 || s == 405 || s == 501)) {
        QV_LOG_DEBUG << "the server offers no locks:" << s;
        m_Owner->setLockUnsupported();
        resetRetries(&CWebDavLock::unsupported);
    } else {
        defaultOutcome(error);
    }
}

CWebDavUnlock::CWebDavUnlock(EMode mode, CWebDAV2 *owner, CWebDAV2::ETransferPath path,
    QSharedPointer<CWebDAVImpl> impl, QState *parent)
    : CWebDavTransferStep(owner, path, impl, parent)
    , m_Mode(mode)
{
}

void CWebDavUnlock::done()
{
    // A slot another message already fills is passed, not spent: an upload that starts behind
    // the log's end (its own earlier packages not yet read back) walks over them for free.
    if (m_Mode != eKeep && !m_Owner->messageMoved() && !m_Owner->slotHoldsMessage())
        m_Owner->noteSlotWasted();
    m_Owner->setLockToken(QByteArray());
    m_Owner->setSlotCreated(false);
    m_Owner->setSlotHoldsEmpty(false);
    m_Owner->setSlotHoldsMessage(false);
    if (!m_Owner->nextSlot().isEmpty()) {
        setPath(m_Owner->nextSlot());
        m_Owner->setNextSlot(CPath());
    }
    emit succeeded();
}

void CWebDavUnlock::onEntry(QEvent *event)
{
    m_Deleting = false;
    m_DeleteTried = false;
    if (m_Owner->lockToken().isEmpty()) {
        QState::onEntry(event);
        done();
        return;
    }
    CWebDavTransferStep::onEntry(event);
}

void CWebDavUnlock::start()
{
    // The empty file this writer's lock made and that took no message goes with the lock.
    if (m_Mode != eKeep && m_Owner->slotCreated() && !m_Owner->messageMoved() && !m_DeleteTried) {
        m_Deleting = true;
        m_DeleteTried = true;
        m_WebDav->setLockToken(m_Owner->lockToken());
        m_WebDav->del();
        m_WebDav->setLockToken(QByteArray());
        return;
    }
    m_Deleting = false;
    m_WebDav->unlock(m_Owner->lockToken());
}

void CWebDavUnlock::onFinished(bool error)
{
    if (m_Deleting) {
        if (answered2xx(error) || (!error && status() == 404)) {
            done();
            return;
        }
        QV_LOG_WARNING << "the empty slot this writer made could not be removed:" << status();
        m_Deleting = false;
        m_WebDav->setRequestURL(url().getUrl());
        start();
        return;
    }
    // A lock not released runs out by itself.
    done();
}

void CWebDavTargetFree::onEntry(QEvent *event)
{
    m_Listing = false;
    CWebDavTransferStep::onEntry(event);
}

void CWebDavTargetFree::start()
{
    if (m_Listing)
        m_WebDav->propfind(CWebDAVImpl::eQueryAll, 0);
    else
        m_WebDav->head();
}

void CWebDavTargetFree::judge(qint64 length)
{
    if (length == 0 && !m_Owner->lockToken().isEmpty()) {
        // Empty and locked by this writer now: made by its own LOCK, or left by one that died.
        m_Owner->setSlotHoldsEmpty(true);
        resetRetries(&CWebDavTargetFree::succeeded);
    } else {
        resetRetries(&CWebDavTargetFree::taken);
    }
}

void CWebDavTargetFree::onFinished(bool error)
{
    const int s = status();
    if (m_Listing) {
        m_Listing = false;
        qint64 length = -1;
        if (answered2xx(error) && !readPropfindContentLength(m_WebDav->getData(), length))
            length = -1;
        if (answered2xx(error) && length > 0)
            m_Owner->setSlotHoldsMessage(true);
        if (answered2xx(error) || (!error && s == 404))
            judge(s == 404 ? -1 : length);
        else
            defaultOutcome(error);
        return;
    }
    // A HEAD answer has no body to be cut short: its status alone tells.
    if (s == 404) {
        resetRetries(&CWebDavTargetFree::succeeded);
    } else if (s >= 200 && s <= 299) {
        const QString text = m_WebDav->getLastStatusHeader(QByteArrayLiteral("Content-Length")).trimmed();
        if (text.isEmpty() && !m_Owner->lockToken().isEmpty()) {
            m_Listing = true;
            start();
            return;
        }
        bool known = false;
        if (text.toLongLong(&known) > 0 && known)
            m_Owner->setSlotHoldsMessage(true);
        judge(text == QLatin1String("0") ? 0 : -1);
    } else {
        defaultOutcome(error);
    }
}

void CWebDavReadBack::start()
{
    m_WebDav->propfind(CWebDAVImpl::eQueryAll, 0);
}

void CWebDavReadBack::onFinished(bool error)
{
    if (!error && status() == 404) {
        m_Owner->setMessageMoved();
        resetRetries(&CWebDavReadBack::moved);
    } else if (answered2xx(error))
        resetRetries(&CWebDavReadBack::notMoved);
    else
        defaultOutcome(error);
}

CWebDavLaterMessage::CWebDavLaterMessage(bool retarget, CWebDAV2 *owner, CWebDAV2::ETransferPath path,
    QSharedPointer<CWebDAVImpl> impl, QState *parent)
    : CWebDavTransferStep(owner, path, impl, parent)
    , m_Retarget(retarget)
{
}

void CWebDavLaterMessage::onEntry(QEvent *event)
{
    m_Phase = ePage;
    m_LaterPage = 0;
    m_AskedAt = -1;
    if (m_Owner->logPageSize() == 0) {
        // Without the page's size nothing is known of later slots.
        QState::onEntry(event);
        resetRetries(&CWebDavLaterMessage::succeeded);
        return;
    }
    if (m_Retarget && m_Owner->laterCheckSpared()) {
        QV_LOG_DEBUG << "nothing lay behind the message before" << path().toString() << "a moment ago";
        QState::onEntry(event);
        resetRetries(&CWebDavLaterMessage::succeeded);
        return;
    }
    CWebDavTransferStep::onEntry(event);
}

void CWebDavLaterMessage::nothingBehind()
{
    // Only a listing of this very look counts (the first page's, when the next page is asked too).
    if (m_Retarget && m_AskedAt >= 0)
        m_Owner->noteNothingBehind(m_AskedAt);
    resetRetries(&CWebDavLaterMessage::succeeded);
}

void CWebDavLaterMessage::start()
{
    if (m_AskedAt < 0)
        m_AskedAt = CWebDAV2::checkClock();
    const QPair<uint, uint> ps = getLogMessageNumber(url());
    const QString logFolder = path().parent().parent().toString();
    CTransferUrl2 page = url();
    if (m_Phase == eLogFolder) {
        page.setPath(CPath(logFolder));
        m_WebDav->setRequestURL(page.getUrl());
        m_WebDav->propfind(CWebDAVImpl::eQueryDisplayName, 1);
        return;
    }
    if (m_Phase == eNextPage)
        page.setPath(CPath(logFolder + QStringLiteral("%1L/").arg(ps.first + 1)));
    else if (m_Phase == eLaterPage)
        page.setPath(CPath(logFolder + QStringLiteral("%1L/").arg(m_LaterPage)));
    else
        page.setPath(path().parent());
    m_WebDav->setRequestURL(page.getUrl());
    m_WebDav->propfind(CWebDAVImpl::eQuerySlotListing, 1);
}

bool CWebDavLaterMessage::laterPageListed()
{
    QList<CPath> entries;
    if (!parseListDirContent(
            m_WebDav->getData(), CPath(m_WebDav->getUrl().path()), entries, m_WebDav->getUrl().host())) {
        const CDepotLine told(m_WebDav->getUrl(), "log folder listing");
        QV_LOG(told.level()) << m_WebDav.data() << "unable to get the log's pages" << told.more();
        return false;
    }
    const quint32 current = getLogMessageNumber(url()).first;
    bool any = false;
    for (const CPath &entry : entries) {
        quint32 page = 0;
        if (CWebDAVLayout::isPageName(entry.toString(), page) && page > current
            && (!any || page < m_LaterPage)) {
            m_LaterPage = page;
            any = true;
        }
    }
    return any;
}

void CWebDavLaterMessage::found(quint32 page, quint32 highest)
{
    QV_LOG_DEBUG << "a message lies behind slot" << path().toString() << "in page" << page << "slot"
                 << highest;
    if (!m_Retarget)
        m_Owner->noteMessageBehind(page, highest);
    if (m_Retarget) {
        const uint pageSize = m_Owner->logPageSize();
        const CPath logFolder = path().parent().parent();
        if (pageSize > 0 && highest + 1 < pageSize)
            m_Owner->setNextSlot(
                CPath(logFolder.toString() + QStringLiteral("%1L/%2M").arg(page).arg(highest + 1)));
        else
            m_Owner->setNextSlot(
                CPath(logFolder.toString() + QStringLiteral("%1L/%2M").arg(page + 1).arg(0)));
    }
    resetRetries(&CWebDavLaterMessage::later);
}

void CWebDavLaterMessage::onFinished(bool error)
{
    const uint pageSize = m_Owner->logPageSize();
    const QPair<uint, uint> ps = getLogMessageNumber(url());
    if (!error && status() == 404) {
        // No such page: nothing behind the slot there.
        resetRetries(&CWebDavLaterMessage::succeeded);
        return;
    }
    if (!answered2xx(error)) {
        defaultOutcome(error);
        return;
    }
    if (m_Phase == eLogFolder) {
        // The first page behind the slot's own: a run the depot lost may reach into it, or past it.
        if (!laterPageListed()) {
            nothingBehind();
            return;
        }
        m_Phase = eLaterPage;
        start();
        return;
    }
    QMap<quint32, CWebDAVSlotEntry> listing;
    if (!parseSlotListing(
            m_WebDav->getData(), CPath(m_WebDav->getUrl().path()), listing, m_WebDav->getUrl().host())) {
        // Readers cannot read it either, so none of them passes the slot on its account.
        const CDepotLine told(m_WebDav->getUrl(), "slot listing");
        QV_LOG(told.level()) << m_WebDav.data() << "unable to get log Page content" << told.more();
        resetRetries(&CWebDavLaterMessage::succeeded);
        return;
    }
    const quint32 page = m_Phase == eNextPage ? ps.first + 1 : m_Phase == eLaterPage ? m_LaterPage : ps.first;
    const quint32 after = m_Phase == ePage ? ps.second + 1 : 0;
    // The server's clock tells how long a later message has been there: a reader gives a
    // slot up only once a message behind it has been there for its bound, so a writer that
    // holds the slot's lock before half that bound has passed still owns the slot.
    const QDateTime serverNow = parseHttpDate(m_WebDav->getLastStatusHeader(QByteArrayLiteral("Date")));
    const qint64 freshMs = m_Owner->staleSlotLockMs() / 2;
    qint64 highest = -1;
    bool old = false;
    for (auto it = listing.constBegin(); it != listing.constEnd(); ++it) {
        if (it.key() < after || it.value().length <= 0 || it.key() >= pageSize)
            continue;
        highest = it.key();
        const bool known = serverNow.isValid() && it.value().modified.isValid();
        // Both times have whole seconds: a second more is taken.
        if (!m_Retarget || !known || it.value().modified.msecsTo(serverNow) + 1000 >= freshMs)
            old = true;
    }
    if (highest >= 0 && old) {
        found(page, quint32(highest));
        return;
    }
    if (highest >= 0) {
        // Only messages that are too fresh for any reader to have passed this slot.
        resetRetries(&CWebDavLaterMessage::succeeded);
        return;
    }
    if (m_Phase != ePage || pageSize == 0) {
        if (pageSize == 0)
            resetRetries(&CWebDavLaterMessage::succeeded);
        else
            nothingBehind();
        return;
    }
    if (!m_Retarget) {
        // A reader: whatever the page's later slots, the log's later pages tell.
        m_Phase = eLogFolder;
        start();
        return;
    }
    // Writers go on to the next page only once every slot of this one is listed.
    bool full = true;
    for (quint32 k = after; k < pageSize && full; ++k)
        full = listing.contains(k);
    if (!full || ps.first == std::numeric_limits<uint>::max()) {
        if (full)
            resetRetries(&CWebDavLaterMessage::succeeded);
        else
            nothingBehind();
        return;
    }
    m_Phase = eNextPage;
    start();
}

void CWebDavNextSlot::onEntry(QEvent *event)
{
    if (m_Owner->logPageSize() == 0) {
        // Without the page's size nothing is known of later slots.
        QState::onEntry(event);
        resetRetries(&CWebDavNextSlot::succeeded);
        return;
    }
    if (m_Owner->messageKnownBehind()) {
        // A run of slots the depot lost: each is passed on what was seen behind the first.
        QState::onEntry(event);
        resetRetries(&CWebDavNextSlot::later);
        return;
    }
    CWebDavTransferStep::onEntry(event);
}

void CWebDavNextSlot::start()
{
    const uint pageSize = m_Owner->logPageSize();
    const QPair<uint, uint> ps = getLogMessageNumber(url());
    const QString logFolder = path().parent().parent().toString();
    QString next;
    if (ps.second + 1 < pageSize)
        next = QStringLiteral("%1L/%2M").arg(ps.first).arg(ps.second + 1);
    else if (ps.first < std::numeric_limits<uint>::max())
        next = QStringLiteral("%1L/0M").arg(ps.first + 1);
    if (next.isEmpty() || ps.second >= pageSize) {
        // The layout names no next slot: the listing decides.
        resetRetries(&CWebDavNextSlot::unsure);
        return;
    }
    CTransferUrl2 slot = url();
    slot.setPath(CPath(logFolder + next));
    m_WebDav->setRequestURL(slot.getUrl());
    m_WebDav->propfind(CWebDAVImpl::eQuerySlot, 0);
}

void CWebDavNextSlot::onFinished(bool error)
{
    if (!error && status() == 404) {
        if (m_Owner->emptySlotListingDue()) {
            QV_LOG_DEBUG
                << "the slot" << path().toString()
                << "is empty, the next one missing, first seen so or for the bound: its page is listed";
            resetRetries(&CWebDavNextSlot::unsure);
        } else {
            resetRetries(&CWebDavNextSlot::succeeded);
        }
        return;
    }
    if (!answered2xx(error)) {
        defaultOutcome(error);
        return;
    }
    qint64 length = -1;
    QByteArray token;
    if (parseSlotState(m_WebDav->getData(), length, token) && length > 0) {
        const QPair<uint, uint> ps = getLogMessageNumber(url());
        const uint pageSize = m_Owner->logPageSize();
        if (ps.second + 1 < pageSize)
            m_Owner->noteMessageBehind(ps.first, ps.second + 1);
        else if (ps.first < std::numeric_limits<uint>::max())
            m_Owner->noteMessageBehind(ps.first + 1, 0);
        resetRetries(&CWebDavNextSlot::later);
        return;
    }
    // An empty resource, a lock, or an answer without a length: more may lie further on.
    resetRetries(&CWebDavNextSlot::unsure);
}

void CWebDavGetSlot::onEntry(QEvent *event)
{
    if (m_Owner->takeHandedSlot()) {
        QV_LOG_DEBUG << "the slot" << path().toString()
                     << "holds the message this program stored and checked";
        QState::onEntry(event);
        m_Owner->setSlotRead(CWebDAV2::eSlotMessage);
        m_Owner->forgetEmptySlot();
        resetRetries(&CWebDavGetSlot::succeeded);
        return;
    }
    CWebDavTransferStep::onEntry(event);
}

void CWebDavGetSlot::start()
{
    m_WebDav->get(CWebDAVImpl::CDownloadRange::ALL);
}

void CWebDavGetSlot::onFinished(bool error)
{
    if (answered2xx(error)) {
        if (m_WebDav->getData().isEmpty()) {
            // An empty resource is a slot a writer holds (or held), never a message.
            m_Owner->setSlotUnreadable(false);
            resetRetries(&CWebDavGetSlot::empty);
            return;
        }
        if (m_Owner->slotBodyRefused(m_WebDav->getData())) {
            m_Owner->setSlotUnreadable(true);
            resetRetries(&CWebDavGetSlot::unreadable);
            return;
        }
        m_Owner->setSlotUnreadable(false);
        m_Owner->setSlotRead(CWebDAV2::eSlotMessage);
        m_Owner->forgetEmptySlot();
        resetRetries(&CWebDavGetSlot::succeeded);
    } else if (!error && status() == 404) {
        m_Owner->setSlotUnreadable(false);
        resetRetries(&CWebDavGetSlot::empty);
    } else if (m_WebDav->bodyTooLarge() && status() >= 200 && status() <= 299) {
        // More than a message may be (this program's own bound): the slot holds no message it can
        // read, a damaged one, never a lost connection. Whether a writer is at work on it is
        // looked at as for any body the check refuses.
        m_Owner->setSlotUnreadable(true);
        resetRetries(&CWebDavGetSlot::unreadable);
    } else {
        defaultOutcome(error);
    }
}

void CWebDavSlotState::reset()
{
    CWebDavTransferStep::reset();
    m_SeenToken.clear();
    m_Seen.invalidate();
    m_Breaking = false;
    m_Broken = false;
    m_ReadAgain = false;
}

void CWebDavSlotState::start()
{
    if (m_Breaking) {
        m_WebDav->unlock(m_SeenToken);
        return;
    }
    m_WebDav->propfind(CWebDAVImpl::eQuerySlot, 0);
}

void CWebDavSlotState::skip()
{
    QV_LOG_WARNING << "Skip Slot! The empty message slot" << path().toString()
                   << "has a message behind it and no writer at work";
    m_Owner->setSlotRead(CWebDAV2::eSlotSkipped);
    m_Owner->forgetEmptySlot();
    resetRetries(&CWebDavSlotState::succeeded);
}

void CWebDavSlotState::onFinished(bool error)
{
    if (m_Breaking) {
        m_Breaking = false;
        if (answered2xx(error)) {
            QV_LOG_WARNING << "the lock of a writer that died was broken on" << path().toString();
            m_Broken = true;
            m_WebDav->setRequestURL(url().getUrl());
            start();
            return;
        }
        // Not ours to break (another account's, say): it runs out by itself; read again later.
        QV_LOG_WARNING << "the stale lock on" << path().toString() << "could not be broken:" << status();
        resetRetries(&CWebDavSlotState::succeeded);
        return;
    }
    qint64 length = -1;
    QByteArray token;
    if (!error && status() == 404) {
        // Nothing there, not even a lock.
    } else if (!answered2xx(error)) {
        defaultOutcome(error);
        return;
    } else if (!parseSlotState(m_WebDav->getData(), length, token)) {
        maxRetries(&CWebDavSlotState::error);
        return;
    }
    if (m_Owner->slotUnreadable()) {
        if (!error && status() == 404) {
            // Gone meanwhile: read as whatever it is now.
            maxRetries(&CWebDavSlotState::content);
            return;
        }
        unreadableState(token);
        return;
    }
    if (length > 0) {
        // Written meanwhile.
        maxRetries(&CWebDavSlotState::content);
        return;
    }
    // A message has lain behind this slot since before the first look: a writer that locks it
    // later sees that message and leaves the slot, one whose lock is broken cannot move onto
    // it, and one without locks moves within moments of its own look. So once the slot stayed
    // empty for the bound, whoever held it is taken for dead.
    if (m_Broken) {
        skip();
        return;
    }
    if (!error && status() == 404) {
        // The depot answers the slot as missing, no writer's lock on it, a message behind it: it
        // is passed at once (a writer that was late and fills it after all is taken in by the
        // looks at passed entries).
        QV_LOG_DEBUG << "the slot" << path().toString() << "is missing with a message behind it: passed";
        m_Owner->setSlotRead(CWebDAV2::eSlotMissing);
        m_Owner->forgetEmptySlot();
        resetRetries(&CWebDavSlotState::succeeded);
        return;
    }
    if (!m_Seen.isValid())
        m_Seen.start();
    if (m_Seen.elapsed() < m_Owner->staleSlotLockMs()) {
        resetRetries(&CWebDavSlotState::wait);
        return;
    }
    if (token.isEmpty()) {
        skip();
        return;
    }
    if (token == "?") {
        QV_LOG_WARNING << "the stale lock on" << path().toString() << "names no token: waited for";
        resetRetries(&CWebDavSlotState::succeeded);
        return;
    }
    m_SeenToken = token;
    m_Breaking = true;
    start();
}

void CWebDavSlotState::unreadableState(const QByteArray &token)
{
    if (!token.isEmpty()) {
        // A writer at work on its locked slot, or one that died there: waited for up to the bound.
        if (!m_Seen.isValid())
            m_Seen.start();
        if (m_Seen.elapsed() < m_Owner->staleSlotLockMs()) {
            resetRetries(&CWebDavSlotState::wait);
            return;
        }
    } else if (m_Seen.isValid() && !m_ReadAgain) {
        // The lock went: what its writer left is read once more.
        m_ReadAgain = true;
        maxRetries(&CWebDavSlotState::content);
        return;
    }
    QV_LOG_DEBUG << "the slot" << path().toString() << "holds no message and no writer is at work on it";
    m_Owner->setSlotRead(CWebDAV2::eSlotUnreadable);
    m_Owner->forgetEmptySlot();
    resetRetries(&CWebDavSlotState::succeeded);
}

// ---- Stages ----------------------------------------------------------------------------------

CWebDavDeleteStage::CWebDavDeleteStage(
    CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl, QState *parent)
    : CWebDavTransferStage(parent)
{
    auto *d = new CWebDavDelete(owner, path, impl, this);
    auto *w = new CWebDavSleepStage(CWebDAV2::cSleepIntervalMs, this, CWebDAV2::cMaxDeletePolls);
    auto *e = new CWebDavExists(owner, path, impl, this);
    QFinalState *ok = finalState(this, SIGNAL(succeeded()));
    QFinalState *err = finalState(this, SIGNAL(error()));
    QFinalState *fat = finalState(this, SIGNAL(fatal()));
    setInitialState(d);
    webDavTransition(d, d, SIGNAL(succeeded()), w);
    webDavTransition(d, d, SIGNAL(notFound()), ok);
    webDavTransition(d, d, SIGNAL(error()), err);
    webDavTransition(d, d, SIGNAL(fatal()), fat);
    webDavTransition(w, w, SIGNAL(succeeded()), e);
    webDavTransition(w, w, SIGNAL(error()), err);
    webDavTransition(e, e, SIGNAL(succeeded()), w);
    webDavTransition(e, e, SIGNAL(notFound()), ok);
    webDavTransition(e, e, SIGNAL(error()), err);
    webDavTransition(e, e, SIGNAL(fatal()), fat);
}

CWebDavCheckFolderStage::CWebDavCheckFolderStage(CWebDAV2 *owner, CWebDAV2::ETransferPath path,
    QSharedPointer<CWebDAVImpl> impl, int levels, QState *parent)
    : CWebDavTransferStage(parent)
{
    auto *f = new CWebDavParentFolderExists(owner, path, impl, this);
    QFinalState *ok = finalState(this, SIGNAL(succeeded()));
    QFinalState *made = finalState(this, SIGNAL(created()));
    QFinalState *err = finalState(this, SIGNAL(error()));
    QFinalState *fat = finalState(this, SIGNAL(fatal()));
    QList<CWebDavMkCol *> m;
    for (int i = 1; i <= levels; ++i)
        m << new CWebDavMkCol(i, owner, path, impl, this);
    setInitialState(f);
    webDavTransition(f, f, SIGNAL(succeeded()), ok);
    webDavTransition(f, f, SIGNAL(error()), m.isEmpty() ? static_cast<QAbstractState *>(err) : m.first());
    webDavTransition(f, f, SIGNAL(fatal()), fat);
    for (int i = 0; i < m.size(); ++i) {
        webDavTransition(m[i], m[i], SIGNAL(alreadyThere()), f);
        webDavTransition(
            m[i], m[i], SIGNAL(succeeded()), i == 0 ? static_cast<QAbstractState *>(made) : m[i - 1]);
        webDavTransition(
            m[i], m[i], SIGNAL(error()), i + 1 < m.size() ? static_cast<QAbstractState *>(m[i + 1]) : err);
        webDavTransition(m[i], m[i], SIGNAL(fatal()), fat);
    }
}

CWebDavEndOfLogStage::CWebDavEndOfLogStage(
    CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl, QState *parent)
    : CWebDavTransferStage(parent)
{
    auto *u = new CWebDavUpdateLogPos(owner, path, impl, this);
    auto *c = new CWebDavCheckFolderStage(owner, path, impl, 2, this);
    QFinalState *ok = finalState(this, SIGNAL(succeeded()));
    QFinalState *err = finalState(this, SIGNAL(error()));
    QFinalState *fat = finalState(this, SIGNAL(fatal()));
    setInitialState(u);
    webDavTransition(u, u, SIGNAL(succeeded()), ok);
    webDavTransition(u, u, SIGNAL(logPageIncremented()), u);
    webDavTransition(u, u, SIGNAL(missing()), c);
    webDavTransition(u, u, SIGNAL(error()), err);
    webDavTransition(u, u, SIGNAL(fatal()), fat);
    webDavTransition(c, c, SIGNAL(succeeded()), ok);
    webDavTransition(c, c, SIGNAL(created()), ok);
    webDavTransition(c, c, SIGNAL(error()), err);
    webDavTransition(c, c, SIGNAL(fatal()), fat);
}

CWebDavCheckUploadStage::CWebDavCheckUploadStage(
    CWebDAV2 *owner, CWebDAV2::ETransferPath path, QSharedPointer<CWebDAVImpl> impl, QState *parent)
    : CWebDavTransferStage(parent)
    , m_Owner(owner)
{
    auto *h = new CWebDavCheckHeader(owner, path, impl, this);
    auto *e = new CWebDavExists(owner, path, impl, this);
    QFinalState *ok = finalState(this, SIGNAL(succeeded()));
    QFinalState *err = finalState(this, SIGNAL(error()));
    QFinalState *fat = finalState(this, SIGNAL(fatal()));
    QFinalState *sized = finalState(this, this, SLOT(onPropfindFinished()), Qt::AutoConnection);
    setInitialState(h);
    webDavTransition(h, h, SIGNAL(succeeded()), ok);
    webDavTransition(h, h, SIGNAL(error()), err);
    webDavTransition(h, h, SIGNAL(fatal()), fat);
    webDavTransition(e, e, SIGNAL(succeeded()), sized);
    webDavTransition(e, e, SIGNAL(error()), e);
    webDavTransition(e, e, SIGNAL(notFound()), err);
    webDavTransition(e, e, SIGNAL(fatal()), fat);
    // A server that reports no total size in its ranged answer: the listing's size decides.
    webDavTransition(h, h, SIGNAL(sizeUnknown()), e);
    // A check without answer says nothing about what is stored: it is made again.
    webDavTransition(h, h, SIGNAL(unanswered()), h);
}

void CWebDavCheckUploadStage::onPropfindFinished()
{
    const qint64 remote = m_Owner->getLastExistsResultSize();
    const qint64 local = m_Owner->device() ? m_Owner->device()->size() : m_Owner->data().size();
    if (remote == local && remote > 0)
        emit succeeded();
    else {
        QV_LOG_WARNING << "stored size" << remote << "differs from" << local;
        emit error();
    }
}
