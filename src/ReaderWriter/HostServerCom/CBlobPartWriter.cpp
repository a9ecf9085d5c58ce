/*
 * Drives the WebDAV requests that measure, extend, complete or delete a blob part, one at a time.
 * The public calls update the plan or note a wish and then call next(), which picks the following
 * request unless m_Busy, m_Done or an interruption holds it back. Answers come back as queued
 * signals to handlers that clear m_Busy, let the plan judge the size, report to the owner and call
 * next() again. A failure stops the writing until retry(). giveUp() is the one way to the deletion
 * of the part, after which fellBack() is reported.
 */
#include "CBlobPartWriter.h"

#include "CNetworkSettings.h"
#include "CWebDAV.h"
#include "CWebDAV2.h"
#include "CWebDAVUserSettingsFile.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QTimer>

CBlobPartWriter::CBlobPartWriter(
    const QString &sourcePath, const CTransferUrl2 &partUrl, qint64 resumeAt, qint64 step, QObject *parent)
    : QObject(parent)
    , m_SourcePath(sourcePath)
    , m_PartUrl(partUrl)
    , m_Plan(step)
{
    // Queued connections store copies of their arguments, so the types have to be registered
    // before a signal is delivered.
    AProtocol::registerMetaTypes();
    m_Plan.resume(resumeAt);
    m_Protocol.reset(CProtocolFactory::getProtocol(partUrl));
    m_Dav = qobject_cast<CWebDAV *>(m_Protocol.get());
    if (!m_Dav) {
        // Only WebDAV depots take parts: the blob goes whole.
        QV_LOG_WARNING << "no blob part on this depot:" << partUrl.toLogString();
        // Nothing can be connected to this object yet, so no signal goes out here: the owner's
        // first packed(), finished() or discard() reaches giveUp() through next() and brings
        // fellBack() then.
        m_Plan.fallBack();
        return;
    }
    // Queued: every step runs after the protocol's report has returned.
    const auto queued = Qt::QueuedConnection;
    const bool ok = connect(m_Dav, &CWebDAV::doBlobPartStored, this, &CBlobPartWriter::onStored, queued)
        && connect(m_Dav, &CWebDAV::doBlobPartRefused, this, &CBlobPartWriter::onRefused, queued)
        && connect(m_Dav, &CWebDAV::doBlobPartCompleted, this, &CBlobPartWriter::onCompleted, queued)
        && connect(m_Dav, &AProtocol::doFileExists, this, &CBlobPartWriter::onMeasured, queued)
        && connect(
            m_Dav, &AProtocol::doDeleted, this, [this] { onDeleted(true); }, queued)
        && connect(
            m_Dav, &AProtocol::doInternalError, this,
            [this](AProtocol::TInternalErrorType error) { onFailed(false, error); }, queued)
        && connect(
            m_Dav, &AProtocol::doTimeOut, this, [this] { onFailed(true, AProtocol::eUnknownError); }, queued)
        && connect(
            m_Dav, &AProtocol::doProxyAuthenticationFailed, this,
            [this] { onFailed(false, AProtocol::eProxyNotReachable); }, queued);
    if (!ok)
        qvThrowAssert("ok", __FILE__, __LINE__);
}

CBlobPartWriter::~CBlobPartWriter()
{
    if (m_Protocol) {
        // Disconnected first, so that nothing abort() emits starts another step here.
        m_Protocol->disconnect(this);
        m_Protocol->abort();
    }
}

void CBlobPartWriter::setSleepInterval(unsigned ms)
{
    if (m_Dav && m_Dav->engine())
        m_Dav->engine()->setSleepInterval(ms);
}

void CBlobPartWriter::packed(qint64 bytes)
{
    m_Plan.packed(bytes);
    next();
}

void CBlobPartWriter::finished(qint64 total)
{
    m_Plan.finished(total);
    next();
}

void CBlobPartWriter::complete(const CTransferUrl2 &blobUrl)
{
    m_BlobUrl = blobUrl;
    m_CompleteWanted = true;
    next();
}

void CBlobPartWriter::retry()
{
    if (!m_Interrupted || m_Done)
        return;
    m_Interrupted = false;
    // A completion is not measured first: if the move had succeeded, the part would be gone, count
    // as 0 bytes and be written again from the start.
    if (m_CompletionInterrupted) {
        // A completion whose answer was lost ends as success when it had moved the part.
        m_CompletionInterrupted = false;
        next();
        return;
    }
    // Busy during the wait as well, so that a packer's report only updates the plan and starts no
    // range before the part is measured.
    m_Busy = true;
    const int failures = m_Plan.failures();
    // With a first wait of 1000 ms, one failure waits 1000, two wait 1000 << 1 = 2000, and six
    // would give 32000, cut to 30000. The shift stops at 16, so that a high count cannot overflow.
    if (failures <= 0 || m_FirstRetryWaitMs <= 0) {
        measureAgain();
        return;
    }
    // A range that failed again waits longer each time: a depot that closes the connection on
    // every range never sees a fixed beat of them.
    const qint64 wait = qMin<qint64>(cMaxRetryWaitMs, qint64(m_FirstRetryWaitMs) << qMin(failures - 1, 16));
    const int generation = ++m_RetryGeneration;
    QV_LOG_DEBUG << "blob part retried in" << wait << "ms after" << failures << "failed ranges"
                 << m_PartUrl.toLogString();
    QTimer::singleShot(int(wait), this, [this, generation] {
        if (generation == m_RetryGeneration && !m_Done)
            measureAgain();
    });
}

void CBlobPartWriter::measureAgain()
{
    m_Busy = true;
    m_Measuring = true;
    m_Dav->fileExists(m_PartUrl);
}

void CBlobPartWriter::resumeMeasured(qint64 recorded)
{
    if (m_Done || m_Busy || m_Interrupted || !m_Dav)
        return;
    if (depotWritesNoRanges()) {
        giveUp();
        return;
    }
    m_MeasureCap = qMax<qint64>(0, recorded);
    m_Busy = true;
    m_Measuring = true;
    m_Dav->fileExists(m_PartUrl);
}

void CBlobPartWriter::discard()
{
    // The protocol takes the deletion once the request in flight is answered.
    m_DiscardWanted = true;
    next();
}

void CBlobPartWriter::onMeasured(bool exists, qint64 size)
{
    if (m_Done || !m_Measuring)
        return;
    m_Busy = false;
    m_Measuring = false;
    qint64 holds = exists ? size : 0;
    // The recorded size caps one answer only: with 100 bytes recorded, 80 stored give 80 and 120
    // stored give 100. A missing part holds 0.
    if (m_MeasureCap >= 0) {
        holds = CBlobPartPlan::resumeOffset(m_MeasureCap, holds);
        m_MeasureCap = -1;
    }
    m_Plan.measured(holds);
    if (m_Plan.fellBack()) {
        giveUp();
        return;
    }
    // Sent even when the size is unchanged: a finished blob found whole on the depot gets no
    // further range, and this signal lets the owner end the run.
    emit confirmed(m_Plan.confirmed());
    next();
}

void CBlobPartWriter::abort()
{
    // Nothing more is sent or reported; what the part holds stays for a later writer.
    m_Done = true;
    m_Busy = false;
    // The answer to a deletion under way, even one already queued, is dropped from here on, and
    // fellBack() does not follow.
    m_Deleting = false;
    ++m_RetryGeneration;
    if (m_Protocol) {
        m_Protocol->disconnect(this);
        m_Protocol->abort();
    }
}

bool CBlobPartWriter::openSource()
{
    if (m_Source)
        return true;
    auto file = QSharedPointer<QFile>::create(m_SourcePath);
    if (!file->open(QIODevice::ReadOnly)) {
        QV_LOG_WARNING << "could not read the blob being packed" << m_SourcePath << file->errorString();
        return false;
    }
    m_Source = file;
    return true;
}

void CBlobPartWriter::next()
{
    // The order of the tests matters: a wanted discard comes before the test for an interruption,
    // since the part has to go even when the last request failed and no retry() comes.
    if (m_Done || m_Busy)
        return;
    if (m_DiscardWanted) {
        giveUp();
        return;
    }
    if (m_Interrupted)
        return;
    if (m_Plan.fellBack()) {
        giveUp();
        return;
    }
    if (m_CompleteWanted && m_Plan.readyToComplete()) {
        if (!openSource()) {
            giveUp();
            return;
        }
        m_Busy = true;
        m_CompleteInFlight = true;
        m_Dav->completeBlobPart(m_Source, m_PartUrl, m_BlobUrl);
        return;
    }
    // A depot not known to write ranges shows it with a few bytes before a range of the blob goes.
    if (!m_Plan.probing() && !m_Plan.provedRanges()
        && !CNetworkSettings::instance()->knownToTakeRangedWrites(m_PartUrl.getUrl()))
        m_Plan.probe();
    qint64 offset = 0;
    qint64 length = 0;
    if (!m_Plan.nextRange(offset, length))
        return;
    // Looked up only when a range is due, and again for each one, because another writer may have
    // learnt it from this depot meanwhile.
    if (depotWritesNoRanges()) {
        QV_LOG_DEBUG << "the depot writes no ranges: the blob goes whole" << m_PartUrl.toLogString();
        giveUp();
        return;
    }
    if (!openSource()) {
        giveUp();
        return;
    }
    m_Busy = true;
    m_Dav->appendBlobPart(m_Source, offset, length, m_PartUrl);
}

void CBlobPartWriter::giveUp()
{
    if (m_Done)
        return;
    // From here on reports and answers are ignored, except those to the deletion, which
    // onDeleted() and onFailed() recognise by m_Deleting.
    m_Done = true;
    m_Busy = false;
    if (m_Plan.showedNoRanges())
        noteNoRanges();
    m_Plan.fallBack();
    if (!m_Dav) {
        emit fellBack();
        return;
    }
    // What the part holds is of no use now; it never gets the blob's name.
    m_Deleting = true;
    m_Dav->del(m_PartUrl, nullptr);
}

bool CBlobPartWriter::depotWritesNoRanges() const
{
    return m_Dav && !CNetworkSettings::instance()->takesRangedWrites(m_PartUrl.getUrl());
}

void CBlobPartWriter::noteNoRanges()
{
    const QUrl server = m_PartUrl.getUrl();
    const QString depot = server.scheme() + QStringLiteral("://") + CWebDAVUserSettingsFile::hostKey(server);
    if (CNetworkSettings::instance()->noteNoRangedWrites(server))
        QV_LOG_WARNING << "the depot" << depot
                       << "writes no ranges (a range appended to a blob part did not land behind it):"
                       << "this blob and the large files after it go to that depot whole";
    else
        QV_LOG_DEBUG << "the depot" << depot << "writes no ranges, as known already";
}

void CBlobPartWriter::onDeleted(bool removed)
{
    if (!m_Deleting)
        return;
    m_Deleting = false;
    m_PartRemoved = removed;
    if (!removed)
        QV_LOG_WARNING << "blob part left on the depot:" << m_PartUrl.toLogString();
    // Sent whether or not the deletion worked, because the owner waits for it before the blob goes
    // whole.
    emit fellBack();
}

void CBlobPartWriter::onStored(qint64 size)
{
    if (m_Done)
        return;
    m_Busy = false;
    // Read before stored(), which may end the probe: its last range, 8 bytes behind the head of
    // 16, must still count as probe below. A finished blob that the probe covers entirely is
    // reported all the same, or the owner would not learn that it is whole.
    const bool probe = m_Plan.probing();
    m_Plan.stored(size);
    if (m_Plan.fellBack()) {
        giveUp();
        return;
    }
    if (probe && m_Plan.provedRanges()) {
        QV_LOG_DEBUG << "the depot writes ranges:" << m_PartUrl.toLogString();
        CNetworkSettings::instance()->noteRangedWritesProven(m_PartUrl.getUrl());
    }
    // The probe's few bytes are not worth a record (a restart sends them again).
    if (!probe || m_Plan.readyToComplete())
        emit confirmed(m_Plan.confirmed());
    next();
}

void CBlobPartWriter::onRefused(qint64 size)
{
    if (m_Done)
        return;
    m_Busy = false;
    if (m_CompleteInFlight) {
        // A refused completion says nothing about ranges, so the plan is not asked and the size is
        // not used.
        m_CompleteInFlight = false;
        QV_LOG_WARNING << "blob part is not the blob, sent whole:" << m_PartUrl.toLogString();
        giveUp();
        return;
    }
    const bool probe = m_Plan.probing();
    m_Plan.refused(size, m_Dav->engine() && m_Dav->engine()->partRangeWritten());
    if (m_Plan.fellBack()) {
        giveUp();
        return;
    }
    if (!probe)
        emit confirmed(m_Plan.confirmed());
    next();
}

void CBlobPartWriter::onFailed(bool timedOut, AProtocol::TInternalErrorType error)
{
    // Tested before m_Done, which giveUp() has set by now. A part that was not found counts as
    // deleted.
    if (m_Deleting) {
        onDeleted(!timedOut && error == AProtocol::eNotFound);
        return;
    }
    if (m_Done)
        return;
    m_Busy = false;
    m_Measuring = false;
    m_MeasureCap = -1;
    if (m_DiscardWanted) {
        giveUp();
        return;
    }
    m_CompletionInterrupted = m_CompleteInFlight;
    m_CompleteInFlight = false;
    // The plan has only ranges in flight, so a failed measuring or completion does not use up one
    // of the allowed failures.
    if (m_Plan.inFlight()) {
        // Every failed range counts, whatever its form: after a few the blob goes whole.
        m_Plan.failed();
        if (m_Plan.fellBack()) {
            giveUp();
            return;
        }
    }
    // Set before the signal: a retry() called straight from the owner's slot would otherwise
    // return without doing anything.
    m_Interrupted = true;
    emit interrupted(timedOut, error);
}

void CBlobPartWriter::onCompleted()
{
    if (m_Done)
        return;
    m_Busy = false;
    m_CompleteInFlight = false;
    m_Done = true;
    emit completed();
}
