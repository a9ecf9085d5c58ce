/*
 * Runs the writer of one blob part as a transfer of the scheduler: the first processObject()
 * starts it in one of three modes, later calls retry it after an interruption. While writing, the
 * relay's reports come in through slots and go on to the writer, and the sizes it confirms are
 * recorded in the database. A run that finishes passes through end(), which keeps the first
 * outcome. An interruption leaves the outcome at eRunning, so the same object goes on with the
 * next processObject().
 */
#include "CBlobPartTransfer.h"

#include "CBlobPartRelay.h"
#include "dbapi/CDBAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

CBlobPartTransfer::CBlobPartTransfer(EMode mode, quint64 commandID, quint32 spaceID, quint32 partRowID,
    const QString &source, const CTransferUrl2 &partUrl, qint64 recorded, qint64 packed, qint64 total,
    CDBAPI *database, const CTransferUrl2 &blobUrl)
    : m_Mode(mode)
    , m_CommandID(commandID)
    , m_SpaceID(spaceID)
    , m_PartRowID(partRowID)
    , m_BlobUrl(blobUrl)
    , m_Recorded(qMax<qint64>(0, recorded))
    , m_Packed(packed)
    , m_Total(total)
    , m_Database(database)
{
    // A completion starts from a part that holds the whole blob.
    const qint64 resumeAt = mode == eComplete ? qMax<qint64>(0, total) : 0;
    m_Writer = std::make_unique<CBlobPartWriter>(source, partUrl, resumeAt);
    // The relay keeps the count across writers: one made anew after two failures in a row falls
    // back at the next, the third, instead of counting from 0.
    m_Writer->setFailures(CBlobPartRelay::instance()->rangeFailures(partRowID));
    const bool ok
        = connect(m_Writer.get(), &CBlobPartWriter::confirmed, this, &CBlobPartTransfer::onConfirmed)
        && connect(m_Writer.get(), &CBlobPartWriter::interrupted, this, &CBlobPartTransfer::onInterrupted)
        && connect(m_Writer.get(), &CBlobPartWriter::fellBack, this,
            [this] { end(m_Mode == eDiscard || m_Abandoned ? eDiscarded : eFellBack); })
        && connect(m_Writer.get(), &CBlobPartWriter::completed, this, [this] { end(eCompleted); });
    if (!ok)
        qvThrowAssert("ok", __FILE__, __LINE__);
    if (mode == eWrite) {
        CBlobPartRelay *relay = CBlobPartRelay::instance();
        // Connected before the state is read, so that a report arriving in between is not lost.
        // Seeing it both ways does no harm, because qMax merges the sizes and the total is the
        // same.
        const bool wired
            = connect(relay, &CBlobPartRelay::doPartPacked, this, &CBlobPartTransfer::onPartPacked)
            && connect(relay, &CBlobPartRelay::doPartFinished, this, &CBlobPartTransfer::onPartFinished)
            && connect(relay, &CBlobPartRelay::doPartAbandoned, this, &CBlobPartTransfer::onPartAbandoned);
        if (!wired)
            qvThrowAssert("wired", __FILE__, __LINE__);
        // Reports that came before these connections.
        CBlobPartRelay::SState state;
        m_Live = relay->stateOf(partRowID, state);
        if (m_Live) {
            m_Packed = qMax(m_Packed, state.packed);
            if (state.total >= 0)
                m_Total = state.total;
        }
    }
}

CBlobPartTransfer::~CBlobPartTransfer()
{
    // The writer is destroyed with this object and aborts its protocol then; none of its signals
    // may reach a half destroyed transfer.
    if (m_Writer)
        m_Writer->disconnect(this);
}

void CBlobPartTransfer::setSleepInterval(unsigned ms)
{
    m_Writer->setSleepInterval(ms);
}

void CBlobPartTransfer::processObject()
{
    if (m_Outcome != eRunning) {
        // A run that ended has nothing more to do: it reports its end again.
        emit doTransferFinished(m_CommandID);
        return;
    }
    if (m_Started) {
        m_Writer->retry();
        return;
    }
    m_Started = true;
    switch (m_Mode) {
    case eDiscard:
        m_Writer->discard();
        return;
    case eComplete:
        // The writer was made with the total as its confirmed size, so finished() leaves no range
        // to send and complete() can move the part at once.
        m_Writer->finished(m_Total);
        m_Writer->complete(m_BlobUrl);
        return;
    case eWrite:
        break;
    }
    if (m_Live && m_Total >= 0 && nothingWritten()) {
        giveUpUnwritten();
        return;
    }
    // A part that may hold bytes already is measured before it is written on (the reports
    // below only wait behind the measuring then).
    if (m_Recorded > 0)
        m_Writer->resumeMeasured(m_Recorded);
    // The answer to the measuring is delivered queued, so these reports reach the plan before it.
    // The plan needs them by then, because it falls back when the depot holds more than was
    // packed.
    if (m_Total >= 0)
        m_Writer->finished(m_Total);
    else if (m_Packed > 0)
        m_Writer->packed(m_Packed);
}

void CBlobPartTransfer::abort()
{
    // Nothing more is sent; what the part holds stays for the next writer.
    if (m_Writer)
        m_Writer->abort();
}

void CBlobPartTransfer::onPartPacked(quint32, quint32 partRowID, QString, qint64 bytes)
{
    if (partRowID != m_PartRowID || m_Outcome != eRunning)
        return;
    m_Packed = qMax(m_Packed, bytes);
    if (m_Started)
        m_Writer->packed(bytes);
}

void CBlobPartTransfer::onPartFinished(quint32, quint32 partRowID, qint64 total)
{
    if (partRowID != m_PartRowID || m_Outcome != eRunning)
        return;
    m_Total = total;
    CBlobPartRelay::SState state;
    // Done before finished(), which may open the file: a writer that has not opened it yet must
    // look in the new place, one that has keeps its descriptor.
    if (CBlobPartRelay::instance()->stateOf(partRowID, state))
        m_Writer->setSourcePath(state.file);
    if (!m_Started)
        return;
    if (nothingWritten()) {
        giveUpUnwritten();
        return;
    }
    m_Writer->finished(total);
    // When everything was confirmed before the total was known, for example 128 MiB stored and
    // then a total of 128 MiB, no range and no confirmed() follows, so the end is noticed here.
    if (m_Writer->plan().readyToComplete())
        end(eWhole);
}

void CBlobPartTransfer::onPartAbandoned(quint32, quint32 partRowID)
{
    if (partRowID != m_PartRowID || m_Outcome != eRunning)
        return;
    // Set before discard(), which reports fellBack() at once on a depot without WebDAV; the flag
    // turns that into eDiscarded instead of eFellBack.
    m_Abandoned = true;
    m_Writer->discard();
}

bool CBlobPartTransfer::nothingWritten() const
{
    // A request in flight counts as written: its bytes may stand on the depot although none is
    // confirmed yet.
    return m_Recorded == 0 && m_Writer->plan().confirmed() == 0 && !m_Writer->isBusy();
}

void CBlobPartTransfer::giveUpUnwritten()
{
    // Packed before a range went: nothing to overlap, the blob goes whole like any other (and
    // is never read from a file the packer's next owner may move meanwhile).
    QV_LOG_DEBUG << "blob part" << m_PartRowID << "packed before its first range: sent whole";
    m_Writer->discard();
}

void CBlobPartTransfer::onConfirmed(qint64 size)
{
    if (m_Outcome != eRunning)
        return;
    CBlobPartRelay::instance()->setRangeFailures(m_PartRowID, m_Writer->plan().failures());
    // The size can also shrink, when the depot lost bytes, hence a test for a difference and not
    // for growth.
    if (m_Mode == eWrite && m_Database && size != m_Recorded) {
        m_Recorded = size;
        qvExceptionGuard(__FUNCTION__, "updateTransferOutPosition failed.", "Unkown exception.",
            [&] { m_Database->updateTransferOutPosition(qulonglong(size), m_PartRowID); });
    }
    if (m_Mode == eWrite && m_Writer->plan().readyToComplete())
        end(eWhole);
}

void CBlobPartTransfer::onInterrupted(bool timedOut, AProtocol::TInternalErrorType error)
{
    if (m_Outcome != eRunning)
        return;
    CBlobPartRelay::instance()->setRangeFailures(m_PartRowID, m_Writer->plan().failures());
    if (timedOut)
        emit doTimeOut(m_CommandID);
    else
        emit doTransferFailedInternal(m_CommandID, error);
}

void CBlobPartTransfer::end(EOutcome outcome)
{
    if (m_Outcome != eRunning)
        return;
    m_Outcome = outcome;
    if (m_Mode == eComplete && outcome == eFellBack) {
        // The part is not the blob: gone with its row, the next try sends the blob whole.
        if (m_Database)
            qvExceptionGuard(__FUNCTION__, "deleteTransferOut failed.", "Unkown exception.",
                [&] { m_Database->deleteTransferOut(m_SpaceID, m_PartRowID); });
        emit doTransferFailedInternal(m_CommandID, AProtocol::eExpectationFailed);
        return;
    }
    emit doTransferFinished(m_CommandID);
}
